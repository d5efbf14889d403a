#pragma once
// The sample cave's surfaces: tiling pictures for its floor (flagstones in packed earth), its rock
// walls and the battle arena's sand, each seamless on both axes so the map repeats them across its
// quads.

#include <cstdint>
#include <vector>

namespace qvtools {

enum class CaveSurface { Floor, Rock, Sand };

struct CavePicture {
  static constexpr uint32_t kSize = 128;
  std::vector<uint8_t> rgba;  // kSize x kSize, top row first, opaque
};

CavePicture sampleCavePicture(CaveSurface surface);
// The picture's file name in the map's texture folder, without ".tid" (also its texture name).
const char* sampleCaveTextureName(CaveSurface surface);
std::vector<uint8_t> sampleCaveTextureTid(CaveSurface surface);

}  // namespace qvtools
