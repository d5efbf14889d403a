#pragma once
// The texture table of MA layered-animation data: entry i names a texture file (at 512) and holds the
// texture object that fills it (the CL3 upload binds a sibling member's texture there by link). Read
// in place from the data, which stays owned by its caller.

#include <cstdint>

constexpr uint32_t kMawTextureEntrySize = 780;
constexpr uint32_t kMawTextureEntryNameOffset = 512;
constexpr uint32_t kMawTextureEntryObjectOffset = 648;

// Texture entries of the data: the count in the word at 20, cut to the entries that lie inside the
// data (the table starts at the offset in the word at 16).
uint32_t mawDataGetTextureCount(const uint8_t* data, uint32_t size);
// Entry i, or null when i is not below that count.
const uint8_t* mawDataGetTextureEntry(const uint8_t* data, uint32_t size, uint32_t i);
