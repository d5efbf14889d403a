/*
 * Converts text between code page 932 and UTF-8 through the console's conversion service.
 * strConvInit prepares one lock and one code page profile for the process, then raises a ready
 * flag that the other calls test first. Both public converters run through one helper, which takes
 * the service function as an argument and sets up a new context for each call.
 */
#include "runtime/util/StrConv.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

#include "base/Log.h"
#include "runtime/util/SafeObject.h"
#include "sources/kernel/ConsoleServices.h"

namespace {

struct StrConvState {
  mtSafeObject lock;
  int32_t nesting = 0;
  uint8_t profileBuffer[16] = {};
  void* profile = nullptr;
};

StrConvState gState;
// Raised with release order after the profile is written, so a thread that reads true with acquire
// order also sees the finished profile.
std::atomic<bool> gReady{false};

using ConvertFn = int32_t (*)(void*, const char*, uint32_t, char*, uint32_t, uint32_t*);

bool convert(const char* what, ConvertFn fn, char* destination, size_t size, const char* source) {
  if (!gReady.load(std::memory_order_acquire)) return false;
  if (destination == nullptr || size == 0) return false;
  // Cleared before the source is tested, so a null source still leaves an empty text.
  std::memset(destination, 0, size);
  if (source == nullptr) return false;

  constexpr size_t kMax = std::numeric_limits<uint32_t>::max();
  // The terminator is counted in: "abc" is passed as 4 bytes. The cap keeps the size within the
  // service's 32-bit parameter.
  const size_t sourceSize = std::min(std::strlen(source) + 1, kMax);
  uint8_t context[64] = {};
  cesUcsContextInit(context);
  cesMbcsUcsContextInit(context, gState.profile);
  uint32_t length = 0;
  const int32_t result = fn(context, source, static_cast<uint32_t>(sourceSize), destination,
                            static_cast<uint32_t>(std::min(size, kMax)), &length);
  // Terminated whatever the service left there.
  destination[size - 1] = '\0';
  // A cut text stays in the destination, but the caller still gets false.
  if (result == kCesTruncated) {
    QV_LOG_WARN("%s: text of %zu bytes cut to fit %zu bytes", what, sourceSize - 1, size);
  } else if (result != kCesOk) {
    QV_LOG_WARN("%s: conversion failed (%d)", what, result);
  }
  return result == kCesOk;
}

}  // namespace

bool strConvInit() {
  if (gReady.load(std::memory_order_acquire)) return false;
  if (!gState.lock.Init()) {
    QV_LOG_ERROR("strConvInit: cannot create the lock");
    return false;
  }
  gState.nesting = 0;
  gState.profile = sceCesUcsProfileInitSJis1997Cp932(gState.profileBuffer);
  gReady.store(true, std::memory_order_release);
  return true;
}

bool strConvTerm() {
  // The exchange lets just one of several callers go on to delete the lock.
  if (!gReady.exchange(false, std::memory_order_acq_rel)) return false;
  gState.lock.Term();
  gState.nesting = 0;
  return true;
}

bool strConvBegin() {
  if (!gReady.load(std::memory_order_acquire)) return false;
  mtSafeObjectGuard guard(gState.lock);
  // Counts as unsigned and sticks at the top (-1) instead of wrapping back to 0.
  if (gState.nesting != -1) gState.nesting = static_cast<int32_t>(static_cast<uint32_t>(gState.nesting) + 1);
  return true;
}

bool strConvEnd() {
  if (!gReady.load(std::memory_order_acquire)) return false;
  mtSafeObjectGuard guard(gState.lock);
  // An unmatched end leaves 0 alone, and a count stuck at -1 is not positive, so it stays until
  // init or term resets it.
  if (gState.nesting > 0) --gState.nesting;
  return true;
}

int32_t strConvGetNesting() {
  if (!gReady.load(std::memory_order_acquire)) return 0;
  mtSafeObjectGuard guard(gState.lock);
  return gState.nesting;
}

bool strConvMbcsToUtf8(char* destination, size_t size, const char* source) {
  return convert("strConvMbcsToUtf8", cesMbcsStrToUtf8Str, destination, size, source);
}

bool strConvUtf8ToMbcs(char* destination, size_t size, const char* source) {
  return convert("strConvUtf8ToMbcs", sceCesUtf8StrToMbcsStr, destination, size, source);
}
