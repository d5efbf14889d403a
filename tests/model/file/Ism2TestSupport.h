#pragma once
// Shared by the ISM2 tests: writer-made images and their preparation.

#include <cstdint>
#include <vector>

#include "ByteWriter.h"
#include "Ism2Writer.h"
#include "model/file/Ism2Image.h"
#include "model/file/Ism2Prepare.h"

namespace ism2test {

using Bytes = std::vector<uint8_t>;

inline Ism2Image imageOf(Bytes& bytes) { return Ism2Image{bytes.data(), bytes.size()}; }

// Writes and prepares a document; the bytes stay empty when preparation refused them.
inline Bytes prepared(const qvtools::Ism2Document& d, qvtools::Ism2Layout* layout = nullptr) {
  Bytes bytes = qvtools::writeIsm2(d, layout);
  if (!ism2FilePrepare(bytes.data(), bytes.size())) bytes.clear();
  return bytes;
}

// Patches a 32-bit word of a written (not yet prepared) image in the image's byte order.
inline void poke(Bytes& bytes, uint64_t at, uint32_t v, qv::Endian endian) {
  qvtools::patchU32(bytes, static_cast<size_t>(at), v, endian);
}

// The offset a written image's section table gives for the first section of `kind` (0 when none).
inline uint32_t sectionOffset(const Bytes& bytes, uint32_t kind, qv::Endian endian) {
  qv::ByteReader r(bytes.data(), bytes.size(), endian);
  uint32_t count = 0;
  r.u32At(20, count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t k = 0, at = 0;
    r.u32At(32 + 8 * i, k);
    r.u32At(36 + 8 * i, at);
    if (k == kind) return at;
  }
  return 0;
}

}  // namespace ism2test
