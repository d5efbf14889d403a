#pragma once
// The painted figures of the sample's units: each hero a small figure with its weapon in its right
// hand, each monster its creature, on a square picture whose corners are the unit card's. The card is
// cut to the figure's outline, so around the figure nothing is drawn at all.

#include <cstdint>
#include <string>
#include <vector>

namespace qvtools {

struct UnitArt {
  static constexpr uint32_t kSize = 64;
  // kSize x kSize RGBA texels, top row first, every texel opaque (the outline colour around the figure).
  std::vector<uint8_t> rgba;
  // The figure's cells, kCells x kCells, top row first: the parts of the card that are kept.
  static constexpr uint32_t kCells = 32;
  std::vector<bool> cells;
};

// The art of unit `id`: heroes 1..4, hero 2's transformed form 12, the monsters 101 and up; `golden`
// paints the golden form that hero 1's special form wears on model 101.
UnitArt sampleUnitArt(int32_t id, bool golden = false);
// The art as a one-picture TID named `name`.
std::vector<uint8_t> sampleUnitArtTid(const UnitArt& art, const std::string& name);

}  // namespace qvtools
