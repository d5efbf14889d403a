/*
 * Decodes numbers, text and sub-ranges out of a block of bytes that the reader only points at, so
 * the caller must keep those bytes alive. Cursor reads of a known length pass through take(),
 * which checks the length, moves the cursor and records a failure; reads at a given offset leave
 * the reader unchanged. The failure flag only records: a read after a failed one is still tried
 * from the unmoved cursor. Signed and floating-point reads fetch the unsigned value of the same
 * width and reinterpret its bits.
 */
#include "base/ByteReader.h"

#include <cstring>

namespace qv {

uint16_t loadU16(const uint8_t* p, Endian endian) {
  if (endian == Endian::Little) return static_cast<uint16_t>(p[0] | (p[1] << 8));
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t loadU32(const uint8_t* p, Endian endian) {
  // Each byte is widened before its shift, because a uint8_t is promoted to int and 0x80 or more
  // shifted by 24 would reach the sign bit.
  if (endian == Endian::Little)
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

uint64_t loadU64(const uint8_t* p, Endian endian) {
  // Both halves are loaded in the given order and only their rank differs: big-endian 00 00 00 01
  // 00 00 00 02 gives a = 1, b = 2 and 0x100000002.
  const uint64_t a = loadU32(p, endian);
  const uint64_t b = loadU32(p + 4, endian);
  return endian == Endian::Little ? (a | (b << 32)) : ((a << 32) | b);
}

// Null data forces the size to 0, so a read of one byte or more fails before the pointer is used.
ByteReader::ByteReader(const void* data, size_t size, Endian endian)
    : data_(static_cast<const uint8_t*>(data)), size_(data == nullptr ? 0 : size), endian_(endian) {}

bool ByteReader::fail() {
  failed_ = true;
  return false;
}

bool ByteReader::take(size_t count, const uint8_t*& out) {
  // pos_ never exceeds size_, so this subtraction cannot wrap, whereas pos_ + count could with a
  // huge count.
  if (count > size_ - pos_) return fail();
  out = data_ + pos_;
  pos_ += count;
  return true;
}

bool ByteReader::seek(size_t offset) {
  // An offset equal to size_ is accepted and puts the cursor at the end.
  if (offset > size_) return fail();
  pos_ = offset;
  return true;
}

bool ByteReader::skip(size_t count) {
  if (count > size_ - pos_) return fail();
  pos_ += count;
  return true;
}

bool ByteReader::align(size_t alignment) {
  if (alignment == 0) return fail();
  // Counted from the start of this view, not of an enclosing container: cursor 10 with alignment 4
  // has remainder 2 and skips 2 to reach 12.
  const size_t rem = pos_ % alignment;
  return rem == 0 ? true : skip(alignment - rem);
}

bool ByteReader::readU8(uint8_t& out) {
  const uint8_t* p;
  if (!take(1, p)) return out = 0, false;
  out = p[0];
  return true;
}

bool ByteReader::readU16(uint16_t& out) {
  const uint8_t* p;
  if (!take(2, p)) return out = 0, false;
  out = loadU16(p, endian_);
  return true;
}

bool ByteReader::readU32(uint32_t& out) {
  const uint8_t* p;
  if (!take(4, p)) return out = 0, false;
  out = loadU32(p, endian_);
  return true;
}

bool ByteReader::readU64(uint64_t& out) {
  const uint8_t* p;
  if (!take(8, p)) return out = 0, false;
  out = loadU64(p, endian_);
  return true;
}

bool ByteReader::readI8(int8_t& out) {
  // Needs no initial value, since readU8() sets it on failure too.
  uint8_t v;
  const bool r = readU8(v);
  out = static_cast<int8_t>(v);
  return r;
}

bool ByteReader::readI16(int16_t& out) {
  uint16_t v;
  const bool r = readU16(v);
  out = static_cast<int16_t>(v);
  return r;
}

bool ByteReader::readI32(int32_t& out) {
  uint32_t v;
  const bool r = readU32(v);
  out = static_cast<int32_t>(v);
  return r;
}

bool ByteReader::readI64(int64_t& out) {
  uint64_t v;
  const bool r = readU64(v);
  out = static_cast<int64_t>(v);
  return r;
}

bool ByteReader::readF32(float& out) {
  uint32_t v;
  const bool r = readU32(v);
  std::memcpy(&out, &v, sizeof out);
  return r;
}

bool ByteReader::readF64(double& out) {
  uint64_t v;
  const bool r = readU64(v);
  std::memcpy(&out, &v, sizeof out);
  return r;
}

bool ByteReader::readBytes(void* out, size_t count) {
  const uint8_t* p;
  if (!take(count, p)) return false;  // the count may be absurd, so `out` is left untouched
  // An empty view may give a null p, which memcpy must not receive even for 0 bytes.
  if (count > 0) std::memcpy(out, p, count);
  return true;
}

bool ByteReader::readFixedString(std::string& out, size_t count) {
  const uint8_t* p;
  out.clear();
  if (!take(count, p)) return false;
  // The cursor has already passed the whole field: 8 bytes holding abc, a NUL and leftovers yield
  // abc and an advance of 8.
  const void* nul = count > 0 ? std::memchr(p, 0, count) : nullptr;
  const size_t len = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : count;
  out.assign(reinterpret_cast<const char*>(p), len);
  return true;
}

bool ByteReader::readCString(std::string& out) {
  std::string_view view;
  out.clear();
  // cStringAt() marks nothing, so the failure is recorded here.
  if (!cStringAt(pos_, view)) return fail();
  out.assign(view);
  pos_ += view.size() + 1;
  return true;
}

bool ByteReader::readSub(size_t count, ByteReader& out) {
  const uint8_t* p;
  if (!take(count, p)) {
    out = ByteReader();
    return false;
  }
  // The new reader starts at its own offset 0 with its own failure flag, so errors inside it do
  // not reach this one.
  out = ByteReader(p, count, endian_);
  return true;
}

const uint8_t* ByteReader::pointerAt(size_t offset, size_t count) const {
  if (!contains(offset, count) || data_ == nullptr) return nullptr;
  return data_ + offset;
}

bool ByteReader::u8At(size_t offset, uint8_t& out) const {
  const uint8_t* p = pointerAt(offset, 1);
  out = p != nullptr ? p[0] : 0;
  return p != nullptr;
}

bool ByteReader::u16At(size_t offset, uint16_t& out) const {
  const uint8_t* p = pointerAt(offset, 2);
  out = p != nullptr ? loadU16(p, endian_) : 0;
  return p != nullptr;
}

bool ByteReader::u32At(size_t offset, uint32_t& out) const {
  const uint8_t* p = pointerAt(offset, 4);
  out = p != nullptr ? loadU32(p, endian_) : 0;
  return p != nullptr;
}

bool ByteReader::u64At(size_t offset, uint64_t& out) const {
  const uint8_t* p = pointerAt(offset, 8);
  out = p != nullptr ? loadU64(p, endian_) : 0;
  return p != nullptr;
}

bool ByteReader::i32At(size_t offset, int32_t& out) const {
  uint32_t v;
  const bool r = u32At(offset, v);
  out = static_cast<int32_t>(v);
  return r;
}

bool ByteReader::f32At(size_t offset, float& out) const {
  uint32_t v;
  const bool r = u32At(offset, v);
  std::memcpy(&out, &v, sizeof out);
  return r;
}

bool ByteReader::viewAt(size_t offset, size_t count, ByteReader& out) const {
  // Tests the range alone, so an empty range succeeds even in a reader without data, where
  // pointerAt() returns null.
  if (!contains(offset, count)) {
    out = ByteReader();
    return false;
  }
  out = ByteReader(data_ != nullptr ? data_ + offset : nullptr, count, endian_);
  return true;
}

bool ByteReader::cStringAt(size_t offset, std::string_view& out) const {
  out = {};
  // The end offset is refused here, as no byte is left for the NUL.
  if (offset >= size_ || data_ == nullptr) return false;
  const void* nul = std::memchr(data_ + offset, 0, size_ - offset);
  if (nul == nullptr) return false;
  out = std::string_view(reinterpret_cast<const char*>(data_ + offset),
                         static_cast<size_t>(static_cast<const uint8_t*>(nul) - (data_ + offset)));
  return true;
}

}  // namespace qv
