#pragma once
// The surface of a unit body's front half: a height over the figure's cells, thinned to the triangles
// that keep its shape. The back half mirrors it.

#include <cstdint>
#include <utility>
#include <vector>

namespace qvtools {

struct BodySurface {
  // Grid corners (column, row; rows run downward), each once per part that holds it.
  std::vector<std::pair<uint32_t, uint32_t>> corners;
  // The part each corner belongs to.
  std::vector<uint8_t> parts;
  // Triangles over `corners`, counter-clockwise seen from the front (from above the height).
  std::vector<uint32_t> indices;
};

// The surface over the filled ones of `n` x `n` cells (rows first), `height` and the unit `normals`
// (three floats each) given at each of the (n + 1) x (n + 1) corners, the height zero along the
// figure's outline. Every filled cell starts as two triangles; corners then merge into neighbours,
// cheapest first, while at every corner merged away the surface keeps within `heightTolerance` (in the
// height's units) of its height and the normal its corners blend there within `normalTolerance` (the
// length of the difference) of its own: the shading stays where it was. The outline keeps its shape:
// corners on it merge only along its straight runs. With `weights` (`weightCount` floats at each corner:
// the skin weights of its joints), a corner merges away only where the weights its triangle's corners
// blend there stay within `weightTolerance` of its own, so the surface bends at its joints as before.
// With `parts` (a part number, below `partCount`, for each cell) the surface is cut where cells of two
// parts meet: each part has its own corners there, so each can follow joints of its own, and those
// corners stay as they are, so that at rest the cut closes. `weights` then holds every corner's weights
// once per part, part 0's first.
BodySurface thinBodySurface(const std::vector<bool>& cells, uint32_t n, const std::vector<float>& height,
                            const std::vector<float>& normals, float heightTolerance, float normalTolerance,
                            const std::vector<float>& weights = {}, uint32_t weightCount = 0, float weightTolerance = 1.0f,
                            const std::vector<uint8_t>& parts = {}, uint32_t partCount = 1);

}  // namespace qvtools
