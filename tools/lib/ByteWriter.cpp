/*
 * Appends numbers, text and padding to a byte vector in the writer's current byte order, then
 * overwrites earlier fields or saves finished bytes to disk. Wider integers are split into halves
 * down to u8, so the order is settled by which half goes first at each level, and floats take the
 * same path as raw bits. Patches build their bytes in a temporary writer and copy them over the
 * old ones, so the size never changes.
 */
#include "ByteWriter.h"

#include <cstdio>
#include <cstring>

#include "platform/os/File.h"

namespace qvtools {

void ByteWriter::u8(uint8_t v) { bytes_.push_back(v); }

void ByteWriter::u16(uint16_t v) {
  if (endian_ == qv::Endian::Little) {
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
  } else {
    u8(static_cast<uint8_t>(v >> 8));
    u8(static_cast<uint8_t>(v));
  }
}

void ByteWriter::u32(uint32_t v) {
  // 0x11223344 comes out as 44 33 22 11 in little-endian order and as 11 22 33 44 in big-endian.
  if (endian_ == qv::Endian::Little) {
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
  } else {
    u16(static_cast<uint16_t>(v >> 16));
    u16(static_cast<uint16_t>(v));
  }
}

void ByteWriter::u64(uint64_t v) {
  if (endian_ == qv::Endian::Little) {
    u32(static_cast<uint32_t>(v));
    u32(static_cast<uint32_t>(v >> 32));
  } else {
    u32(static_cast<uint32_t>(v >> 32));
    u32(static_cast<uint32_t>(v));
  }
}

void ByteWriter::f32(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  u32(bits);
}

void ByteWriter::f64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  u64(bits);
}

void ByteWriter::bytes(const void* data, size_t count) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (count > 0) bytes_.insert(bytes_.end(), p, p + count);
}

void ByteWriter::fixedString(std::string_view text, size_t count) {
  const size_t n = text.size() < count ? text.size() : count;
  bytes(text.data(), n);
  zeros(count - n);
}

void ByteWriter::cString(std::string_view text) {
  bytes(text.data(), text.size());
  u8(0);
}

void ByteWriter::zeros(size_t count) { bytes_.insert(bytes_.end(), count, 0); }

void ByteWriter::alignTo(size_t alignment, uint8_t fill) {
  // The modulo below would divide by zero.
  if (alignment == 0) return;
  while (bytes_.size() % alignment != 0) bytes_.push_back(fill);
}

void ByteWriter::patchU16(size_t offset, uint16_t v) {
  if (offset + 2 > bytes_.size()) return;
  ByteWriter w(endian_);
  w.u16(v);
  std::memcpy(bytes_.data() + offset, w.bytes().data(), 2);
}

void ByteWriter::patchU32(size_t offset, uint32_t v) { qvtools::patchU32(bytes_, offset, v, endian_); }

void patchU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t v, qv::Endian endian) {
  // The first test keeps the subtraction from wrapping when the offset lies past the end.
  if (offset > bytes.size() || bytes.size() - offset < 4) return;
  ByteWriter w(endian);
  w.u32(v);
  std::memcpy(bytes.data() + offset, w.bytes().data(), 4);
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& data) {
  platform::os::File file;
  if (!file.open(path, platform::os::FileMode::Write)) {
    std::fprintf(stderr, "cannot create %s\n", path.c_str());
    return false;
  }
  // A short write counts as a failure too; whatever reached the disk is not removed here.
  if (file.write(data.data(), data.size()) != static_cast<int64_t>(data.size())) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace qvtools
