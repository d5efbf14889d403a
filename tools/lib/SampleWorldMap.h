#pragma once
// The sample's painted maps: the world map (an island of meadows with a coast, forests, hills, a lake
// and roads between its places), area 1's map (fields and hedges, a river in the east, hills behind
// the cave and the road to it from the village) and the world's small map, all painted from the
// places the world's tables put on them.

#include <cstdint>
#include <vector>

namespace qvtools {

// RGBA rows, top first. `mapW` x `mapH` map pixels are painted onto `w` x `h` texels, so one painting
// serves a base's map (a texel a map pixel) and a small map (the library marks places on its small
// map at x / 1280 and y / 720).
std::vector<uint8_t> sampleWorldMapPicture(uint32_t w, uint32_t h, float mapW, float mapH);
std::vector<uint8_t> sampleAreaMapPicture(uint32_t w, uint32_t h);

}  // namespace qvtools
