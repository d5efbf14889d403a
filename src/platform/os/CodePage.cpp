#include "platform/os/CodePage.h"

#include <errno.h>
#include <iconv.h>

#include <cstdint>

#include "base/Log.h"

namespace platform::os {
namespace {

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

ConvertStatus convert(const char* to, const char* from, const char* src, size_t srcLen, char* dst,
                      size_t dstSize, size_t* written) {
  size_t ignored;
  if (written == nullptr) written = &ignored;
  *written = 0;
  const bool measuring = dst == nullptr || dstSize == 0;
  if (!measuring) dst[0] = '\0';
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
    const size_t room = measuring ? sizeof scratch : dstSize - 1 - total;
    size_t outLeft = room;
    const size_t result = iconv(converter.handle(), &in, &inLeft, &out, &outLeft);
    total += room - outLeft;
    if (result != static_cast<size_t>(-1)) break;
    if (errno == E2BIG && measuring) continue;
    if (errno == E2BIG) {
      // iconv stops before a character that does not fit, so the text ends on a whole character.
      dst[total] = '\0';
      *written = total;
      return ConvertStatus::Truncated;
    }
    QV_LOG_WARN("code page: text from %s is not valid or has no %s form (byte %zu of %zu)", from, to,
                srcLen - inLeft, srcLen);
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
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  size_t i = 0;
  while (i < length) {
    const uint8_t b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t extra;
    uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      cp = b & 0x07;
    } else {
      return false;  // continuation byte in lead position, overlong lead C0/C1, or F5..FF
    }
    if (length - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    static constexpr uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace platform::os
