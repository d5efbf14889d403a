#pragma once
// Growable byte buffer with endian-aware writes: the writer side of qv::ByteReader, used by every
// format writer that builds fixtures and sample data.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/ByteReader.h"

namespace qvtools {

class ByteWriter {
 public:
  explicit ByteWriter(qv::Endian endian = qv::Endian::Little) : endian_(endian) {}

  qv::Endian endian() const { return endian_; }
  void setEndian(qv::Endian endian) { endian_ = endian; }
  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> take() { return std::move(bytes_); }

  void u8(uint8_t v);
  void u16(uint16_t v);
  void u32(uint32_t v);
  void u64(uint64_t v);
  void i8(int8_t v) { u8(static_cast<uint8_t>(v)); }
  void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void i64(int64_t v) { u64(static_cast<uint64_t>(v)); }
  void f32(float v);
  void f64(double v);
  void bytes(const void* data, size_t count);
  void bytes(const std::vector<uint8_t>& data) { bytes(data.data(), data.size()); }
  // Exactly `count` bytes: the text cut to fit, the rest NUL.
  void fixedString(std::string_view text, size_t count);
  // The text and its NUL terminator.
  void cString(std::string_view text);
  void zeros(size_t count);
  void alignTo(size_t alignment, uint8_t fill = 0);

  // Overwrite an earlier field (offsets come from size() taken before writing it).
  void patchU16(size_t offset, uint16_t v);
  void patchU32(size_t offset, uint32_t v);

 private:
  std::vector<uint8_t> bytes_;
  qv::Endian endian_;
};

// Overwrites a field of finished bytes in place (fixtures damage images this way); a field that does
// not lie inside `bytes` is left out.
void patchU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t v, qv::Endian endian = qv::Endian::Little);

// Writes a whole file; false with a message on stderr when it cannot.
bool writeFile(const std::string& path, const std::vector<uint8_t>& data);

}  // namespace qvtools
