/*
 * Turns offsets stored in an image into block handles and reads or updates the header's words.
 * Lookups end in ism2BlockAt, which yields the null block (offset 0) for an offset it rejects, so
 * calls can be chained and tested once at the end. Section search works only after
 * ism2FileIsPrepared accepts the image.
 */
#include "model/file/Ism2Image.h"

#include <bit>

// Prepared images hold their words in the machine's order, read and written with plain copies.
static_assert(std::endian::native == std::endian::little);

namespace {

uint32_t headerWord(Ism2Image image, uint32_t at) {
  uint32_t v = 0;
  if (image.data && image.size >= kIsm2HeaderSize) std::memcpy(&v, image.data + at, 4);
  return v;
}

}  // namespace

// Only the first word is checked here, so a non-null block does not promise that its later fields
// lie inside the image.
Ism2Block ism2BlockAt(Ism2Image image, uint32_t offset) {
  Ism2Block b{image, offset};
  return offset != 0 && image.data && b.has(0, 4) ? b : Ism2Block{image, 0};
}

Ism2Block ism2BlockFollow(Ism2Block block, uint32_t at) {
  if (!block) return block;
  return ism2BlockAt(block.image, block.u32(at));
}

Ism2Block ism2BlockEntry(Ism2Block block, uint32_t at, uint32_t count, uint32_t i) {
  if (!block || i >= count) return Ism2Block{block.image, 0};
  return ism2BlockFollow(block, at + 4u * i);
}

uint32_t ism2ValueSize(uint32_t valueType) {
  switch (valueType) {
    case kIsm2TypeU8:
    case kIsm2TypeU8b:
      return 1;
    case kIsm2TypeU16:
    case kIsm2TypeHalf:
      return 2;
    default:
      return 4;
  }
}

uint64_t ism2AlignUp(uint64_t position, uint32_t alignment) {
  // Zero would divide by zero below; otherwise 20 aligned to 16 gives 35 / 16 * 16 = 32.
  if (alignment == 0) return position;
  return (position + alignment - 1) / alignment * alignment;
}

bool ism2FileIsIsm2(Ism2Image image) {
  return image.data && image.size >= kIsm2HeaderSize && std::memcmp(image.data, "ISM2", 4) == 0;
}

bool ism2FileCheckVersion(Ism2Image image) {
  if (!ism2FileIsIsm2(image)) return false;
  const uint8_t* v = image.data + 4;
  return v[0] == 1 || (v[0] == 0 && v[1] == 1 && v[2] == 0);
}

bool ism2FileTestFlags(Ism2Image image, uint8_t bits) {
  if (!ism2FileIsIsm2(image)) return false;
  return (image.data[8] & bits) == bits;
}

uint32_t ism2FileGetState(Ism2Image image) { return ism2FileIsIsm2(image) ? headerWord(image, 24) : 0; }

// With bits 0 this is true even for an image that is not ISM2.
bool ism2FileTestState(Ism2Image image, uint32_t bits) { return (ism2FileGetState(image) & bits) == bits; }

void ism2FileSetState(Ism2Image image, uint32_t bits) {
  if (!ism2FileIsIsm2(image)) return;
  // Bits are only added, so earlier state survives.
  const uint32_t state = headerWord(image, 24) | bits;
  std::memcpy(image.data + 24, &state, 4);
}

Ism2Block ism2FileFindSection(Ism2Image image, uint32_t kind) {
  if (!ism2FileIsPrepared(image)) return Ism2Block{image, 0};
  const uint64_t count = headerWord(image, 20);
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t at = kIsm2HeaderSize + 8 * i;
    // The count comes from the data, so the table also ends where the image does; 64-bit
    // arithmetic keeps 8 * i from wrapping.
    if (at + 8 > image.size) break;
    uint32_t entryKind, offset;
    std::memcpy(&entryKind, image.data + at, 4);
    std::memcpy(&offset, image.data + at + 4, 4);
    // The first entry of the kind decides, even when its offset gives a null block.
    if (entryKind == kind) return ism2BlockAt(image, offset);
  }
  return Ism2Block{image, 0};
}
