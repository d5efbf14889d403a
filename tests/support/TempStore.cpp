/*
 * Runs the store service on a fresh folder: the constructor stops it, switches the folder and
 * starts it again, while the destructor stops it and goes back to the default folder without a
 * restart.
 */
#include "TempStore.h"

#include <fstream>
#include <iterator>

#include "platform/store/Store.h"
#include "runtime/settings/Settings.h"
#include "runtime/store/CloudFiles.h"
#include "runtime/store/StoreService.h"

namespace qvtest {

TempStore::TempStore() : folder_(dir_.file("store")) {
  steamShutdown();
  platform::store::storeSetFolder(folder_);
  // Unreadable files are retried; tests need not wait the full second for each.
  cloudSetReadRetry(2, 1);
  // Dropped before the start, so that settings cached from the former folder are not taken for
  // this one's.
  iniDropCache();
  steamStart();
}

TempStore::~TempStore() {
  steamShutdown();
  platform::store::storeSetFolder("");
  cloudSetReadRetry(10, 100);
  iniDropCache();
}

void TempStore::put(const std::string& name, const std::string& bytes) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempStore::get(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qvtest
