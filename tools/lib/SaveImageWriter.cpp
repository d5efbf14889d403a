/*
 * Fills a zeroed buffer of spec.size bytes, each number little-endian at a fixed offset. A field
 * that would cross the end is left out whole, so a small size gives a cut-off image and not a
 * write past the buffer.
 */
#include "SaveImageWriter.h"

#include <cstring>

namespace qvtools {
namespace {

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  if (at + 2 > b.size()) return;
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  if (at + 4 > b.size()) return;
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> writeSaveImage(const SaveImageSpec& spec) {
  std::vector<uint8_t> b(spec.size, 0);
  put16(b, 0, spec.status);
  put16(b, 2, spec.lastSlot);
  put32(b, 8, static_cast<uint32_t>((878576 - 24) / 4));
  put32(b, 12, spec.saveCount);
  put32(b, 20, spec.sizeWord);
  put32(b, 24, static_cast<uint32_t>(spec.sceneMode));
  for (const auto& [index, value] : spec.gameVars) {
    if (index >= 0 && index < 512) put32(b, 28 + static_cast<size_t>(index) * 4, static_cast<uint32_t>(value));
  }
  const size_t title = 3948;
  // Stopping at 47 keeps the last of the field's 48 bytes zero, which ends the string.
  const size_t n = spec.title.size() < 47 ? spec.title.size() : 47;
  if (title + 48 <= b.size()) std::memcpy(b.data() + title, spec.title.data(), n);
  for (size_t i = 0; i < spec.roster.size() && i < 32; ++i) {
    const size_t at = 4016 + 1528 * i;
    const SaveImageSpec::RosterEntry& r = spec.roster[i];
    put32(b, at, r.flags);
    put16(b, at + 8, r.id);
    const size_t len = r.name.size() < 33 ? r.name.size() : 33;
    if (at + 14 + 34 <= b.size()) std::memcpy(b.data() + at + 14, r.name.data(), len);
  }
  put32(b, 69168, spec.leader);
  put16(b, 69180, static_cast<uint16_t>(spec.inventoryCount));
  // Comes after the fields above so that an entry can replace one of them, such as the leader at
  // 69168; the settings below in turn overwrite what they overlap.
  for (const auto& [offset, value] : spec.counts32) put32(b, offset, value);
  // Default settings, as a new block holds them.
  const size_t s = 878548;
  // 878548 + 28 is exactly 878576, so an image even one byte shorter gets none of these settings.
  if (s + 28 <= b.size()) {
    put32(b, s, 1);
    const uint8_t bytes[] = {70, 50, 80, 70};
    std::memcpy(b.data() + s + 4, bytes, 4);
    put32(b, s + 8, 1);
    b[s + 16] = b[s + 17] = b[s + 18] = 255;
    b[s + 20] = 0x10;
    b[s + 21] = 60;
    b[s + 22] = 50;
    b[s + 23] = 50;
    b[s + 26] = 100;
  }
  return b;
}

}  // namespace qvtools
