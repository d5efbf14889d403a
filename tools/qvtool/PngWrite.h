#pragma once
// Writes 8-bit RGBA pixels (rows top to bottom) as a PNG file.

#include <cstdint>
#include <string>
#include <vector>

namespace qvtool {

// False with a reason when the file cannot be written.
bool writePngRgba(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba,
                  std::string& reason);

}  // namespace qvtool
