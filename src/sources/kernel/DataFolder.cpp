/*
 * Holds one folder path for the process behind a mutex. Trailing slashes are trimmed when it is
 * set, but a lone "/" stays.
 */
#include "sources/kernel/DataFolder.h"

#include <mutex>

namespace {

std::mutex g_lock;
std::string g_folder;

}  // namespace

void kernelSetDataFolder(const std::string& folder) {
  std::string clean = folder;
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  std::lock_guard<std::mutex> lock(g_lock);
  g_folder = clean;
}

std::string kernelGetDataFolder() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_folder.empty() ? std::string(".") : g_folder;
}
