/*
 * Passes file requests to the store by name under one lock. Each call that names a file first
 * turns the wide name into the store's form with nameOf, then reads, writes or measures it there.
 * The plain read gives up at once and returns 0, while the retrying read waits between tries and
 * tells a missing file from an unreadable one. The availability, generation and retry setting
 * calls do not take the lock.
 */
#include "runtime/store/CloudFiles.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "base/Log.h"
#include "platform/os/Clock.h"
#include "platform/store/Store.h"
#include "runtime/store/WideText.h"
#include "sources/kernel/KernelFile.h"

namespace store = platform::store;

namespace {

std::recursive_mutex g_cloudLock;
std::atomic<int32_t> g_retryAttempts{10};
std::atomic<uint32_t> g_retryDelayMillis{100};

// Cloud names are code page 932 names, as the kernel's "savedata0:" ones are: a wide name goes
// through that code page to the store's UTF-8, so both reach the same file. A name with no code page
// 932 form (or too long for one) reaches none.
std::string nameOf(const wchar_t* name) {
  if (name == nullptr || *name == 0) return std::string();
  char cp932[kKernelWideNameSize];
  std::string host;
  const std::string wanted = wideToUtf8(name);
  // A cut or unconvertible name comes back different.
  if (!kernelCp932ToHost(kernelWideToCp932(cp932, name), host) || host != wanted) {
    QV_LOG_WARN("cloud: \"%s\" has no code page 932 form; no file goes by it", wanted.c_str());
    return std::string();
  }
  return host;
}

}  // namespace

bool cloudOpen() {
  std::lock_guard<std::recursive_mutex> lock(g_cloudLock);
  return store::storeOpen();
}

void cloudClose() {
  std::lock_guard<std::recursive_mutex> lock(g_cloudLock);
  store::storeClose();
}

bool cloudIsAvailable() { return store::storeIsOpen(); }

uint32_t cloudGeneration() { return store::storeGeneration(); }

void cloudSetReadRetry(int32_t attempts, uint32_t delayMillis) {
  // At least one attempt, so the retrying read always tries the store.
  g_retryAttempts.store(std::max<int32_t>(attempts, 1));
  g_retryDelayMillis.store(delayMillis);
}

bool cloudFileExists(const wchar_t* name) {
  std::lock_guard<std::recursive_mutex> lock(g_cloudLock);
  // An empty file exists, with size 0; only a negative size means none.
  return store::storeFileSize(nameOf(name)) >= 0;
}

int32_t cloudGetFileSize(const wchar_t* name) {
  std::lock_guard<std::recursive_mutex> lock(g_cloudLock);
  const int64_t size = store::storeFileSize(nameOf(name));
  return size > 0 ? static_cast<int32_t>(size) : 0;
}

int32_t cloudReadFile(const wchar_t* name, void* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return 0;
  std::lock_guard<std::recursive_mutex> lock(g_cloudLock);
  std::vector<uint8_t> data;
  if (store::storeReadFile(nameOf(name), data) != store::StoreRead::Ok) return 0;
  // A longer file is cut: 10 bytes read into a buffer of 4 copy 4 and return 4.
  const size_t count = std::min(data.size(), static_cast<size_t>(size));
  std::memcpy(buffer, data.data(), count);
  return static_cast<int32_t>(count);
}

bool cloudReadFileRetry(const wchar_t* name, std::vector<uint8_t>& data, CloudRead* status) {
  std::lock_guard<std::recursive_mutex> lock(g_cloudLock);
  const std::string narrow = nameOf(name);
  const int32_t attempts = g_retryAttempts.load();
  CloudRead result = CloudRead::Unreadable;
  for (int32_t attempt = 0; attempt < attempts; ++attempt) {
    // No wait before the first try; the defaults of 10 attempts and 100 ms add up to at most 9
    // waits, 900 ms, with the lock held throughout.
    if (attempt > 0) platform::os::sleepMicros(uint64_t{g_retryDelayMillis.load()} * 1000);
    const store::StoreRead read = store::storeReadFile(narrow, data);
    if (read == store::StoreRead::Ok) {
      // An empty file counts as missing, so Ok always comes with content.
      result = data.empty() ? CloudRead::Missing : CloudRead::Ok;
      break;
    }
    if (read == store::StoreRead::Missing) {
      result = CloudRead::Missing;
      break;
    }
    if (read == store::StoreRead::NotAFile) break;  // a folder stays a folder: no point in waiting
  }
  if (result == CloudRead::Unreadable) {
    QV_LOG_ERROR("cloud: \"%s\" is there but could not be read", narrow.c_str());
  }
  // Leftovers of a failed try are not handed to the caller.
  if (result != CloudRead::Ok) data.clear();
  if (status != nullptr) *status = result;
  return result == CloudRead::Ok;
}

bool cloudWriteFile(const wchar_t* name, const void* data, int32_t size) {
  // A null pointer is accepted only with size 0, which asks for an empty file.
  if (size < 0 || (data == nullptr && size > 0)) return false;
  std::lock_guard<std::recursive_mutex> lock(g_cloudLock);
  return store::storeWriteFile(nameOf(name), data, static_cast<size_t>(size));
}
