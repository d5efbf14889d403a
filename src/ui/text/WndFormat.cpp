// The formatter screens compose their texts with (a fixed subset of the printf conventions, always
// bounded) and the byte-string routines beside it.

#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "ui/text/WndText.h"

namespace {

// Turns a format string and its arguments into bounded text, and offers byte-string helpers that
// tolerate null pointers. wndVsnprintf walks the format once, reads an optional zero flag, width
// and precision before each conversion letter, and hands the value to a field function. The field
// functions write through one Out, which holds the limit and the running count, so none of them
// needs to know the buffer size. wndSnprintf and wndVsprintf feed the same walk. wndStrCpy and
// wndStrCat take no size, so their caller must provide the room.
constexpr int32_t kMaxWidth = 4096;     // wider fields are cut to this
constexpr int32_t kMaxFloatSpec = 15;   // "%...f" specifications longer than this are refused
constexpr int32_t kFloatBuffer = 512;

// Counts every character and stores those within the limit.
struct Out {
  char* buf;
  int32_t limit;  // characters that may be stored; -1 unlimited
  int32_t count = 0;

  bool full() const { return limit >= 0 && count >= limit; }
  void put(char c) {
    if (full()) return;
    // A null buffer still advances the count, which is how a measuring call gets its length.
    if (buf != nullptr) buf[count] = c;
    ++count;
  }
  void repeat(char c, int32_t n) {
    // A negative n writes nothing, so callers may pass width minus length unchecked when the value
    // is wider than its field.
    for (int32_t i = 0; i < n && !full(); ++i) put(c);
  }
  void text(const char* s, int32_t n) {
    for (int32_t i = 0; i < n && !full(); ++i) put(s[i]);
  }
};

// Digits of v in the base, most significant first; the length.
int32_t digits(uint32_t v, uint32_t base, bool upper, char out[16]) {
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // 32 bits need at most 10 decimal or 8 hexadecimal digits; a base below 4 would overrun the 16
  // places.
  char tmp[16];
  int32_t n = 0;
  // The body runs before the test so that 0 yields the single digit "0".
  do {
    tmp[n++] = set[v % base];
    v /= base;
  } while (v != 0);
  for (int32_t i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

void unsignedField(Out& o, uint32_t v, uint32_t base, bool upper, int32_t width, bool zero) {
  char d[16];
  const int32_t n = digits(v, base, upper, d);
  o.repeat(zero ? '0' : ' ', width - n);
  o.text(d, n);
}

void signedField(Out& o, int32_t v, int32_t width, bool zero) {
  const bool negative = v < 0;
  // Negating in unsigned arithmetic keeps the lowest int32_t valid: its magnitude 2147483648 does
  // not fit a signed value.
  const uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  char d[16];
  const int32_t n = digits(magnitude, 10, false, d);
  const int32_t pad = width - n - (negative ? 1 : 0);
  // Zeros go between sign and digits, spaces before the sign: -42 in width 5 has a pad of 2 and
  // gives "-0042" or "  -42".
  if (zero) {
    if (negative) o.put('-');
    o.repeat('0', pad);
  } else {
    o.repeat(' ', pad);
    if (negative) o.put('-');
  }
  o.text(d, n);
}

void floatField(Out& o, double v, bool zero, int32_t width, bool hasPrecision, int32_t precision) {
  char tmp[kFloatBuffer];
  int n = 0;
  if (hasPrecision)
    n = zero ? std::snprintf(tmp, sizeof tmp, "%0*.*f", width, precision, v)
             : std::snprintf(tmp, sizeof tmp, "%*.*f", width, precision, v);
  else
    n = zero ? std::snprintf(tmp, sizeof tmp, "%0*f", width, v) : std::snprintf(tmp, sizeof tmp, "%*f", width, v);
  if (n < 0) return;
  // snprintf returns the untruncated length, so a width of 600 reports at least 600 while tmp
  // holds only 511 characters.
  if (n >= kFloatBuffer) n = kFloatBuffer - 1;
  o.text(tmp, n);
}

// Reads decimal digits, capped so that a long run cannot overflow.
int32_t readNumber(const char*& p) {
  int32_t v = 0;
  while (*p >= '0' && *p <= '9') {
    // Further digits are skipped but still consumed. The last accepted step starts from at most
    // 4095, so v stays below 40960 before the final cut.
    if (v < kMaxWidth) v = v * 10 + (*p - '0');
    ++p;
  }
  return v > kMaxWidth ? kMaxWidth : v;
}

}  // namespace

int32_t wndVsnprintf(char* buf, int32_t size, const char* fmt, va_list args) {
  if (size < 0) size = 0;
  // A buffer without a size would be written without a bound: it only measures.
  if (buf != nullptr && size == 0) buf = nullptr;
  // One place is kept back for the terminator: size 1 gives limit 0, and the result is an empty
  // string.
  Out o{buf, size > 0 ? size - 1 : -1};
  if (fmt == nullptr) fmt = "";
  va_list ap;
  // Reads from a copy, so the caller's argument list is not advanced.
  va_copy(ap, args);
  const char* p = fmt;
  while (*p != '\0' && !o.full()) {
    if (*p != '%') {
      o.put(*p++);
      continue;
    }
    const char* spec = p++;
    bool zero = false;
    if (*p == '0') {
      zero = true;
      ++p;
    }
    const int32_t width = readNumber(p);
    bool hasPrecision = false;
    int32_t precision = 0;
    if (*p == '.') {
      ++p;
      hasPrecision = true;
      precision = readNumber(p);
    }
    const char conv = *p;
    // A format that ends inside a specification drops that piece without output.
    if (conv == '\0') break;
    ++p;
    switch (conv) {
      case 'd':
        signedField(o, va_arg(ap, int32_t), width, zero);
        break;
      case 'u':
        unsignedField(o, va_arg(ap, uint32_t), 10, false, width, zero);
        break;
      case 'x':
        unsignedField(o, va_arg(ap, uint32_t), 16, false, width, zero);
        break;
      case 'X':
        unsignedField(o, va_arg(ap, uint32_t), 16, true, width, zero);
        break;
      case 'c':
        // Width and zero flag have no effect here.
        o.put(static_cast<char>(va_arg(ap, int32_t)));
        break;
      case 's': {
        const char* s = va_arg(ap, const char*);
        if (s == nullptr) s = "";
        const auto n = static_cast<int32_t>(std::strlen(s));
        // Strings are padded with spaces even when the zero flag is set, and a precision does not
        // shorten them.
        o.repeat(' ', width - n);
        o.text(s, n);
        break;
      }
      case 'f': {
        // The argument is taken before the length test, so that a refused specification does not
        // shift the arguments of those after it.
        const double v = va_arg(ap, double);
        if (p - spec > kMaxFloatSpec) {
          QV_LOG_WARN("format: \"%%...f\" specification of %d characters refused", static_cast<int>(p - spec));
          break;
        }
        floatField(o, v, zero, width, hasPrecision, precision);
        break;
      }
      default:
        // Takes no argument: "%-5d" prints "-5d", because '-' is read as the conversion and the
        // rest is plain text.
        o.put(conv);  // "%%" and anything that is no conversion
        break;
    }
  }
  va_end(ap);
  if (buf != nullptr) buf[o.count] = '\0';
  return o.count;
}

int32_t wndSnprintf(char* buf, int32_t size, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int32_t n = wndVsnprintf(buf, size, fmt, args);
  va_end(args);
  return n;
}

int32_t wndVsprintf(char* buf, int32_t size, const char* fmt, va_list args) {
  return wndVsnprintf(buf, size, fmt, args);
}

int32_t wndStrLen(const char* s) { return s != nullptr ? static_cast<int32_t>(std::strlen(s)) : 0; }

char* wndStrCpy(char* dst, const char* src) {
  if (dst == nullptr) return dst;
  if (src == nullptr) src = "";
  char* d = dst;
  while ((*d++ = *src++) != '\0') {
  }
  return dst;
}

// Stops after the terminator without padding the rest. The terminator counts towards n, so copying
// "abc" whole needs n of 4. A null src leaves dst untouched, whereas wndStrCpy treats it as empty.
char* wndStrNCpy(char* dst, const char* src, int32_t n) {
  if (dst == nullptr || src == nullptr) return dst;
  for (int32_t i = 0; i < n; ++i) {
    dst[i] = src[i];
    if (src[i] == '\0') break;
  }
  return dst;
}

char* wndStrCat(char* dst, const char* src) {
  if (dst == nullptr || src == nullptr || *src == '\0') return dst;
  wndStrCpy(dst + std::strlen(dst), src);
  return dst;
}

char* wndStrNCat(char* dst, const char* src, int32_t n) {
  if (dst == nullptr || src == nullptr || *src == '\0' || n <= 0) return dst;
  wndStrNCpy(dst + std::strlen(dst), src, n);
  return dst;
}

// Null sorts before any string. Bytes compare as signed, so those from 0x80 up sort below ASCII:
// 0x82 counts as -126 and comes before 'a'.
int32_t wndStrCmp(const char* a, const char* b) {
  if (a == b) return 0;
  if (a == nullptr || b == nullptr) return a == nullptr ? -1 : 1;
  for (;; ++a, ++b) {
    const auto x = static_cast<int8_t>(*a), y = static_cast<int8_t>(*b);
    if (x != y) return x - y;
    if (x == 0) return 0;
  }
}
