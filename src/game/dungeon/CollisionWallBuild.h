#pragma once
// The wall build of a ground without a wall model, on the plain heap so that the wall thread needs no
// game heap: two wall triangles per open ground edge and a copy of every steep triangle. Shared edges
// are found through end points quantised to the vertex tolerance, so the work grows linearly.

#include <cstdint>
#include <vector>

#include "game/dungeon/CollisionSet.h"

struct RdWallStage {
  std::vector<CollisionTriangle> walls;
  std::vector<CollisionTriangle> jumps;
  int32_t openEdges = 0;
};

// End points closer than this in each coordinate are one point.
constexpr float kRdCollisionVertexTolerance = 1e-4f;

void rdCollisionBuildStage(const CollisionTriangle* ground, int32_t count, RdWallStage* stage);
