#pragma once
// The painted figures of the sample's units: each hero a small figure whose right hand holds the
// weapon model (hero 3's staff is painted behind it too), each monster its creature, on a square
// picture whose corners are the unit body's box. The body is cut to the figure's outline, so around
// the figure nothing is drawn at all.

#include <cstdint>
#include <string>
#include <vector>

namespace qvtools {

struct UnitArt {
  static constexpr uint32_t kSize = 64;
  static constexpr uint32_t kWidth = 2 * kSize;
  // kWidth x kSize RGBA texels, top row first, every texel opaque (the outline colour around the
  // figure): the figure from the front in the left square, from behind in the right one, drawn as
  // seen through the card so that it has the front's outline.
  std::vector<uint8_t> rgba;
  // The figure's cells, kCells x kCells, top row first: the parts of the card that are kept.
  static constexpr uint32_t kCells = 32;
  std::vector<bool> cells;
  // The cells of what the hand holds (hero 3's staff and its orb), which move with the hand alone;
  // no others, and none of a figure that holds nothing painted.
  std::vector<bool> held;
};

// The art of unit `id`: heroes 1..4, hero 2's transformed form 12, the monsters 101 and up; `golden`
// paints the golden form that hero 1's special form wears on model 101.
UnitArt sampleUnitArt(int32_t id, bool golden = false);
// The art as a one-picture TID named `name`.
std::vector<uint8_t> sampleUnitArtTid(const UnitArt& art, const std::string& name);

// The outfit and hair colours hero `id`'s figure wears (or its form's), as RGB bytes, for the other
// pictures of the hero to match.
void sampleHeroColours(int32_t id, bool transformed, uint8_t cloth[3], uint8_t hair[3]);

// Hero `id`'s face picture (head and shoulders) at width x height, RGBA rows top first, in the looks
// of its painted figure; id 0 is the empty place of the formation, a dim bust without a face. The head's
// middle stands at `headX` of the width.
std::vector<uint8_t> sampleHeroFaceRgba(int32_t id, uint32_t width, uint32_t height, float headX = 0.5f);
std::vector<uint8_t> sampleHeroFaceTid(const std::string& name, int32_t id, uint32_t width, uint32_t height,
                                       float headX = 0.5f);
// Hero `id`'s head and shoulders in its face's looks (or its form's) on a clear ground, the head's
// middle at `headAt` of the height and the body running on to the bottom edge.
std::vector<uint8_t> sampleHeroBustRgba(int32_t id, bool transformed, uint32_t width, uint32_t height, float headAt);
// Hero `id`'s face once transformed, as the battle and the menus show it during its form: hero 2 in its
// form's armour under a horned helm, the others with hair of flame gold; embers burn behind each.
std::vector<uint8_t> sampleHeroTransformedFaceRgba(int32_t id, uint32_t width, uint32_t height, float headX = 0.5f);
std::vector<uint8_t> sampleHeroTransformedFaceTid(const std::string& name, int32_t id, uint32_t width, uint32_t height,
                                                  float headX = 0.5f);

}  // namespace qvtools
