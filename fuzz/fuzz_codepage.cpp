// Feeds arbitrary bytes to both code-page conversions, through the OS layer and through the console
// calls, with destinations of every small size, and checks that nothing lands past a destination and
// that every result is terminated inside it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/Log.h"
#include "platform/os/CodePage.h"
#include "sources/kernel/ConsoleServices.h"

namespace {

void quiet(qv::LogLevel, const char*, void*) {}

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 8;

void checkBounded(const std::vector<char>& buffer, size_t size, size_t written) {
  for (size_t i = size; i < buffer.size(); ++i) {
    if (static_cast<uint8_t>(buffer[i]) != kGuard) std::abort();  // wrote past the destination
  }
  if (size > 0 && (written >= size || buffer[written] != '\0')) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  const auto* text = reinterpret_cast<const char*>(data);
  (void)platform::os::isValidUtf8(text, size);

  for (size_t room : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size / 2, size * 3 + 1}) {
    std::vector<char> buffer(room + kGuardBytes, static_cast<char>(kGuard));
    size_t written = 0;
    platform::os::cp932ToUtf8(text, size, room > 0 ? buffer.data() : nullptr, room, &written);
    if (room > 0) checkBounded(buffer, room, written);
    std::fill(buffer.begin(), buffer.end(), static_cast<char>(kGuard));
    platform::os::utf8ToCp932(text, size, room > 0 ? buffer.data() : nullptr, room, &written);
    if (room > 0) checkBounded(buffer, room, written);

    // The console calls read up to a terminator or the given size.
    std::fill(buffer.begin(), buffer.end(), static_cast<char>(kGuard));
    uint32_t length = 0;
    const auto room32 = static_cast<uint32_t>(room);
    if (room == 0) continue;
    cesMbcsStrToUtf8Str(nullptr, text, static_cast<uint32_t>(size), buffer.data(), room32, &length);
    checkBounded(buffer, room, length);
    std::fill(buffer.begin(), buffer.end(), static_cast<char>(kGuard));
    sceCesUtf8StrToMbcsStr(nullptr, text, static_cast<uint32_t>(size), buffer.data(), room32, &length);
    checkBounded(buffer, room, length);
  }
  return 0;
}
