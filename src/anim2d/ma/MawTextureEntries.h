#pragma once
// The texture table of MA layered-animation data: entry i names a texture file (at 512) and holds the
// texture object that fills it (the CL3 upload binds a sibling member's texture there by link). Read
// in place from the data, which stays owned by its caller.

#include <cstddef>
#include <cstdint>

constexpr uint32_t kMawTextureEntrySize = 780;
constexpr uint32_t kMawTextureEntryNameOffset = 512;
constexpr uint32_t kMawTextureEntryObjectOffset = 648;
constexpr size_t kMawTextureNameMax = 64;   // characters of a name, its NUL included
constexpr size_t kMawTexturePathMax = 128;  // of the path it loads from

// Texture entries of the data: the count in the word at 20, cut to the entries that lie inside the
// data (the table starts at the offset in the word at 16).
uint32_t mawDataGetTextureCount(const uint8_t* data, uint32_t size);
// Entry i, or null when i is not below that count.
const uint8_t* mawDataGetTextureEntry(const uint8_t* data, uint32_t size, uint32_t i);
// The file a texture entry named `name` loads from: "<directory>/<name>" with the name's extension
// (from its last ".") replaced by ".tid"; a name without one stays as it is. The name comes from the
// data, so names with "/" or "..", empty ones and paths that do not fit are refused (false).
bool mawTextureFilePath(const char* directory, const char* name, char* out, size_t size);
