#pragma once
// Shared by the three passes of ISM2 preparation (byte order, cross-references, checks): the image
// with overflow-safe range tests, the first reason for refusing it, and a work budget. The budget
// bounds the total work at a multiple of the image size, so a file whose blocks are shared many
// times over (legal for an offset, useless for a model) is refused instead of walked for hours.

#include <cstdint>
#include <cstring>

namespace ism2prep {

// Parameters and parameter groups nest; a real model stays far below this.
constexpr int kMaxNesting = 32;

struct Context {
  uint8_t* data = nullptr;
  uint64_t size = 0;
  uint64_t budget = 0;
  // Blocks and converted data start past the header and section table: a block laid over them
  // would change the magic, version or order flag under the checks that already passed.
  uint64_t firstBlock = 0;
  const char* reason = nullptr;
  uint64_t reasonAt = 0;

  bool failed() const { return reason != nullptr; }
  bool fail(const char* why, uint64_t at) {
    if (!reason) {
      reason = why;
      reasonAt = at;
    }
    return false;
  }
  bool spend(uint64_t units) {
    if (failed()) return false;
    if (units > budget) return fail("too much work for its size (blocks shared many times over)", 0);
    budget -= units;
    return true;
  }
  bool fits(uint64_t at, uint64_t count) const { return at <= size && count <= size - at; }
  // `count` elements of `stride` bytes from `at`, without overflow.
  bool fitsArray(uint64_t at, uint64_t count, uint64_t stride) const {
    if (stride != 0 && count > size / stride) return false;
    return fits(at, count * stride);
  }
  uint32_t rd(uint64_t at) const {
    uint32_t v = 0;
    if (fits(at, 4)) std::memcpy(&v, data + at, 4);
    return v;
  }
  uint16_t rd16(uint64_t at) const {
    uint16_t v = 0;
    if (fits(at, 2)) std::memcpy(&v, data + at, 2);
    return v;
  }
  // Writes only past the header and section table, and only when the value changes.
  void wr(uint64_t at, uint32_t v) {
    if (at >= firstBlock && fits(at, 4) && rd(at) != v) std::memcpy(data + at, &v, 4);
  }
};

// Converts a big-endian image to the machine's order, field by field. Every access is range-checked
// but the structure is not judged here: the checks run afterwards on the converted words.
void swapImage(Context& c);
// Fills the cross-reference words (stored as offsets) and clears the run-time words a stored file
// must hold as 0 (channel targets, node counters, texture handles). Reads are checked; nothing here
// trusts the structure.
bool resolveReferences(Context& c);
// Checks every offset, count, stride and alignment the accessors and the run-time rely on. Reads only.
bool validateImage(Context& c);

}  // namespace ism2prep
