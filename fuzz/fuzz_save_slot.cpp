// Feeds arbitrary bytes to the save slot reader through a store folder: the input decides which of a
// slot's four files (slot file, data file and their pending copies) exist and what they hold; the
// reader then checks, finishes or drops the pair and loads the slot.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "FuzzOptions.h"
#include "base/Log.h"
#include "platform/store/Store.h"
#include "runtime/save/SaveSlots.h"
#include "runtime/save/SlotFile.h"
#include "runtime/store/CloudFiles.h"

namespace {

void quiet(qv::LogLevel, const char*, void*) {}

std::string g_folder;

const char* localise(const char* name) { return std::strlen(name) % 2 == 0 ? "A localised name that is long" : ""; }

bool detail(const uint8_t* summary, char* text, size_t size) {
  if (summary[0] != 0) return false;
  std::memset(text, 'd', size);  // no terminator: the reader must add one
  return true;
}

void put(const char* name, const uint8_t* bytes, size_t size) {
  std::ofstream(g_folder + "/" + name, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzUseOptionsFile(argc, argv);
  qv::logSetSink(quiet, nullptr);
  // Every input rewrites and syncs the slot files: on a disk each sync costs milliseconds, in memory
  // next to nothing.
  std::error_code error;
  const std::filesystem::path base =
      std::filesystem::is_directory("/dev/shm", error) ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
  g_folder = (base / ("qv-fuzz-save-" + std::to_string(std::random_device{}()))).string();
  platform::store::storeSetFolder(g_folder);
  if (!platform::store::storeOpen()) std::abort();
  std::atexit([] { std::filesystem::remove_all(g_folder); });
  cloudSetReadRetry(1, 0);
  SaveHost host;
  host.localiseName = localise;
  host.makeDetail = detail;
  saveSetHost(host);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* names[] = {"data0000.savslot", "data0000.sav", "data0000.savslot.new", "data0000.sav.new"};
  for (const char* name : names) std::filesystem::remove(g_folder + "/" + name);
  // Byte 0: which files exist; then each present file as a 2-byte length and its bytes.
  const uint8_t present = data[0];
  size_t at = 1;
  for (int i = 0; i < 4; ++i) {
    if ((present & (1 << i)) == 0) continue;
    size_t length = 0;
    if (at + 2 <= size) {
      length = static_cast<size_t>(data[at]) | (static_cast<size_t>(data[at + 1]) << 8);
      at += 2;
    }
    if (length > size - at) length = size - at;
    put(names[i], data + at, length);
    at += length;
  }
  std::vector<uint8_t> info(kSlotInfoSize, 0xCC);
  std::vector<uint8_t> image;
  const SlotState state = saveLoadSlot(0, info.data(), image);
  if (state == SlotState::Usable) {
    for (SlotText t : {SlotText::Title, SlotText::Subtitle, SlotText::Detail, SlotText::IconPath}) {
      const SlotTextField f = slotTextField(t);
      if (std::memchr(info.data() + f.offset, 0, f.size) == nullptr) std::abort();
    }
  } else if (!image.empty()) {
    std::abort();  // a slot that is not usable is never loaded
  }
  return 0;
}
