#include "ByteWriter.h"

#include <cstdio>
#include <cstring>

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
  if (alignment == 0) return;
  while (bytes_.size() % alignment != 0) bytes_.push_back(fill);
}

void ByteWriter::patchU16(size_t offset, uint16_t v) {
  if (offset + 2 > bytes_.size()) return;
  ByteWriter w(endian_);
  w.u16(v);
  std::memcpy(bytes_.data() + offset, w.bytes().data(), 2);
}

void ByteWriter::patchU32(size_t offset, uint32_t v) {
  if (offset + 4 > bytes_.size()) return;
  ByteWriter w(endian_);
  w.u32(v);
  std::memcpy(bytes_.data() + offset, w.bytes().data(), 4);
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "cannot create %s\n", path.c_str());
    return false;
  }
  const bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed) std::fprintf(stderr, "cannot write %s\n", path.c_str());
  return ok && closed;
}

bool readFile(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return false;
  }
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  if (!ok) std::fprintf(stderr, "cannot read %s\n", path.c_str());
  return ok;
}

}  // namespace qvtools
