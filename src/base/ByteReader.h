#pragma once
// The one bounded reader behind every file format: a view of bytes with a cursor, checked reads in
// either byte order, and bounded sub-views for members of a container. A read that would leave the
// view fails, zeroes its output, leaves the cursor where it was and marks the reader failed; nothing
// here can read outside the bytes it was given.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

enum class Endian : uint8_t { Little, Big };

uint16_t loadU16(const uint8_t* p, Endian endian);
uint32_t loadU32(const uint8_t* p, Endian endian);
uint64_t loadU64(const uint8_t* p, Endian endian);

// True when [offset, offset + count) lies inside a buffer of `size` bytes (no overflow).
inline bool rangeInside(uint64_t offset, uint64_t count, uint64_t size) {
  return offset <= size && count <= size - offset;
}

class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const void* data, size_t size, Endian endian = Endian::Little);

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  size_t tell() const { return pos_; }
  size_t remaining() const { return size_ - pos_; }
  bool atEnd() const { return pos_ == size_; }
  Endian endian() const { return endian_; }
  void setEndian(Endian endian) { endian_ = endian; }

  // Sticky: once any read or seek failed, stays true until clearFailure().
  bool failed() const { return failed_; }
  bool ok() const { return !failed_; }
  void clearFailure() { failed_ = false; }

  bool seek(size_t offset);
  bool skip(size_t count);
  // Moves the cursor to the next multiple of `alignment` (a power of two or any non-zero value).
  bool align(size_t alignment);

  bool readU8(uint8_t& out);
  bool readU16(uint16_t& out);
  bool readU32(uint32_t& out);
  bool readU64(uint64_t& out);
  bool readI8(int8_t& out);
  bool readI16(int16_t& out);
  bool readI32(int32_t& out);
  bool readI64(int64_t& out);
  bool readF32(float& out);
  bool readF64(double& out);
  // On failure `out` is left untouched (the count may come from damaged data).
  bool readBytes(void* out, size_t count);
  // A field of exactly `count` bytes holding text up to its first NUL (or all of it).
  bool readFixedString(std::string& out, size_t count);
  // Text up to a NUL that must lie inside the view; the cursor moves past the NUL.
  bool readCString(std::string& out);
  // Consumes `count` bytes and hands them out as a reader of their own (same byte order).
  bool readSub(size_t count, ByteReader& out);

  // Absolute reads; they never move the cursor and never mark the reader failed.
  bool u8At(size_t offset, uint8_t& out) const;
  bool u16At(size_t offset, uint16_t& out) const;
  bool u32At(size_t offset, uint32_t& out) const;
  bool u64At(size_t offset, uint64_t& out) const;
  bool i32At(size_t offset, int32_t& out) const;
  bool f32At(size_t offset, float& out) const;
  bool contains(uint64_t offset, uint64_t count) const { return rangeInside(offset, count, size_); }
  // Null when the range does not lie inside the view.
  const uint8_t* pointerAt(size_t offset, size_t count) const;
  bool viewAt(size_t offset, size_t count, ByteReader& out) const;
  // A NUL-terminated text starting at `offset`; fails when no NUL lies inside the view.
  bool cStringAt(size_t offset, std::string_view& out) const;

 private:
  bool take(size_t count, const uint8_t*& out);
  bool fail();

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  Endian endian_ = Endian::Little;
  bool failed_ = false;
};

}  // namespace qv
