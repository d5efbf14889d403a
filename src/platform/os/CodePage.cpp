/*
 * Converts text between CP932 and UTF-8 with iconv, into the caller's buffer or just to measure
 * the result. Both directions share convert, which opens its own converter for each call, so calls
 * share no conversion state. The way to CP932 first runs the whole input through isValidUtf8.
 */
#include "platform/os/CodePage.h"

#include <errno.h>
#include <iconv.h>

#include <cstdint>
#include <string_view>

#include "base/Log.h"
#include "base/Utf8.h"

namespace platform::os {
namespace {

// Owns one iconv handle; a copy would close it twice. iconv_open reports failure as -1, not null,
// so the destructor must test for that value before closing.
class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t handle() const { return handle_; }

 private:
  iconv_t handle_;
};

// A null dst or a dstSize of 0 only measures. The count in *written leaves out the terminator, so
// a buffer sized from it needs one byte more.
ConvertStatus convert(const char* to, const char* from, const char* src, size_t srcLen, char* dst,
                      size_t dstSize, size_t* written) {
  size_t ignored;
  if (written == nullptr) written = &ignored;
  *written = 0;
  const bool measuring = dst == nullptr || dstSize == 0;
  if (!measuring) dst[0] = '\0';
  // A null source of length 0 passes as empty text.
  if (src == nullptr && srcLen > 0) return ConvertStatus::Invalid;

  Converter converter(to, from);
  if (!converter.ok()) {
    QV_LOG_ERROR("code page: no converter from %s to %s", from, to);
    return ConvertStatus::Unavailable;
  }

  char* in = const_cast<char*>(src);  // iconv's interface is not const-correct
  size_t inLeft = srcLen;
  char scratch[256];
  size_t total = 0;
  for (;;) {
    // Measuring converts in pieces through a scratch buffer; otherwise one byte stays for the terminator.
    char* out = measuring ? scratch : dst + total;
    // A dstSize of 1 leaves no room, so any text that produces output ends as Truncated with an
    // empty string.
    const size_t room = measuring ? sizeof scratch : dstSize - 1 - total;
    size_t outLeft = room;
    const size_t result = iconv(converter.handle(), &in, &inLeft, &out, &outLeft);
    total += room - outLeft;
    if (result != static_cast<size_t>(-1)) break;
    // iconv has moved in and inLeft past what it converted, so the next pass resumes there. 600
    // single-byte characters are counted as 256 + 256 + 88.
    if (errno == E2BIG && measuring) continue;
    if (errno == E2BIG) {
      // iconv stops before a character that does not fit, so the text ends on a whole character.
      dst[total] = '\0';
      *written = total;
      return ConvertStatus::Truncated;
    }
    QV_LOG_WARN("code page: text from %s is not valid or has no %s form (byte %zu of %zu)", from, to,
                srcLen - inLeft, srcLen);
    // A character cut off at the end of the input lands here as well. What was already converted
    // is dropped, and *written is still 0.
    if (!measuring) dst[0] = '\0';
    return ConvertStatus::Invalid;
  }
  if (!measuring) dst[total] = '\0';
  *written = total;
  return ConvertStatus::Ok;
}

}  // namespace

ConvertStatus cp932ToUtf8(const char* src, size_t srcLen, char* dst, size_t dstSize, size_t* written) {
  return convert("UTF-8", "CP932", src, srcLen, dst, dstSize, written);
}

ConvertStatus utf8ToCp932(const char* src, size_t srcLen, char* dst, size_t dstSize, size_t* written) {
  // Checking everything first makes the result independent of the buffer size: otherwise a small
  // buffer could fill and report Truncated before iconv reached the bad byte.
  if (!isValidUtf8(src, srcLen)) {
    size_t ignored;
    if (written == nullptr) written = &ignored;
    *written = 0;
    if (dst != nullptr && dstSize > 0) dst[0] = '\0';
    QV_LOG_WARN("code page: text is not valid UTF-8");
    return ConvertStatus::Invalid;
  }
  return convert("CP932", "UTF-8", src, srcLen, dst, dstSize, written);
}

bool isValidUtf8(const char* text, size_t length) {
  if (text == nullptr) return length == 0;
  const std::string_view view(text, length);
  uint32_t codePoint = 0;
  for (size_t i = 0; i < length;) {
    const size_t n = qv::utf8Decode(view, i, codePoint);
    // A length of 0 marks a failed decode; going on would leave i in place and loop forever.
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace platform::os
