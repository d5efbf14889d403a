/*
 * Converts text between code page 932 and UTF-8. Both conversion calls measure the source with a
 * bounded scan, then pass it to a shared routine that takes the platform converter as a function
 * pointer and maps its status to a kCes code. Without a destination they only report the size
 * needed, so a caller can measure, allocate and call again. Text that fails the UTF-8 check takes
 * a separate copying path. The context arguments are ignored and nothing is kept between calls.
 */
#include <cstring>

#include "platform/os/CodePage.h"
#include "sources/kernel/ConsoleServices.h"

namespace {

// A null source counts as empty. With sourceSize 4, "abcdef" gives 4 and "ab" gives 2.
size_t sourceLength(const char* source, uint32_t sourceSize) {
  // Byte by byte: callers pass the largest size for terminated text, so nothing may look past the end.
  size_t length = 0;
  if (source != nullptr) {
    while (length < sourceSize && source[length] != '\0') ++length;
  }
  return length;
}

int32_t toResult(platform::os::ConvertStatus status) {
  switch (status) {
    case platform::os::ConvertStatus::Ok:
      return kCesOk;
    case platform::os::ConvertStatus::Truncated:
      return kCesTruncated;
    case platform::os::ConvertStatus::Invalid:
      return kCesInvalidText;
    case platform::os::ConvertStatus::Unavailable:
      return kCesNoConverter;
  }
  // Reached only by a value outside the listed statuses, which then reads as invalid text.
  return kCesInvalidText;
}

using ConvertFn = platform::os::ConvertStatus (*)(const char*, size_t, char*, size_t, size_t*);

int32_t convertInto(ConvertFn convert, const char* source, size_t length, char* destination,
                    uint32_t destinationSize, uint32_t* lengthOut) {
  size_t written = 0;
  if (destination == nullptr) {
    const int32_t result = toResult(convert(source, length, nullptr, 0, &written));
    if (result != kCesOk) return result;
    // The converter counts without the terminator, so 3 converted bytes are reported as 4.
    if (lengthOut != nullptr) *lengthOut = static_cast<uint32_t>(written + 1);
    return kCesSizeOnly;
  }
  if (destinationSize == 0) {
    // The converter would only measure here; nothing fits, so only empty text succeeds.
    if (lengthOut != nullptr) *lengthOut = 0;
    return length == 0 ? kCesOk : kCesTruncated;
  }
  const int32_t result = toResult(convert(source, length, destination, destinationSize, &written));
  // Set on failure too; written starts at 0, so it is defined whatever the converter does.
  if (lengthOut != nullptr) *lengthOut = static_cast<uint32_t>(written);
  return result;
}

// Copies text that is already in code page 932, cut before a character that does not fit.
int32_t copyConverted(const char* source, size_t length, char* destination, uint32_t destinationSize,
                      uint32_t* lengthOut) {
  if (destination == nullptr) {
    if (lengthOut != nullptr) *lengthOut = static_cast<uint32_t>(length + 1);
    return kCesSizeOnly;
  }
  // Must come before the loop: with size 0, destinationSize - 1 would wrap to 4294967295 and the
  // limit would vanish.
  if (destinationSize == 0) {
    if (lengthOut != nullptr) *lengthOut = 0;
    return length == 0 ? kCesOk : kCesTruncated;
  }
  size_t kept = 0;
  while (kept < length) {
    size_t width = platform::os::isCp932LeadByte(static_cast<unsigned char>(source[kept])) ? 2 : 1;
    if (width > length - kept) width = length - kept;  // a lead byte at the very end stands alone
    // One byte is kept back for the terminator. Two double-byte characters into size 4: the first
    // fits (2 <= 3), the second does not (4 > 3), so 2 bytes are kept and the result is
    // kCesTruncated.
    if (kept + width > destinationSize - 1) break;
    kept += width;
  }
  std::memcpy(destination, source, kept);
  destination[kept] = '\0';
  if (lengthOut != nullptr) *lengthOut = static_cast<uint32_t>(kept);
  return kept == length ? kCesOk : kCesTruncated;
}

}  // namespace

void* sceCesUcsProfileInitSJis1997Cp932(void* profileBuffer) { return profileBuffer; }

int32_t cesUcsContextInit(void* context) {
  (void)context;
  return 0;
}

int32_t cesMbcsUcsContextInit(void* context, void* profile) {
  (void)context;
  (void)profile;
  return 0;
}

int32_t cesMbcsStrToUtf8Str(void* context, const char* source, uint32_t sourceSize, char* destination,
                            uint32_t destinationSize, uint32_t* lengthOut) {
  (void)context;
  return convertInto(platform::os::cp932ToUtf8, source, sourceLength(source, sourceSize), destination,
                     destinationSize, lengthOut);
}

int32_t sceCesUtf8StrToMbcsStr(void* context, const char* source, uint32_t sourceSize, char* destination,
                               uint32_t destinationSize, uint32_t* lengthOut) {
  (void)context;
  const size_t length = sourceLength(source, sourceSize);
  // The check covers the whole source, so a single malformed byte sends all of it down the copying
  // path. Plain ASCII is valid UTF-8 and goes through the converter.
  if (!platform::os::isValidUtf8(source, length)) {
    return copyConverted(source, length, destination, destinationSize, lengthOut);
  }
  return convertInto(platform::os::utf8ToCp932, source, length, destination, destinationSize, lengthOut);
}
