#include "game/dungeon/CollisionWallBuild.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "game/dungeon/CollisionGeometry.h"
#include "game/dungeon/DungeonCollision.h"

namespace {

inline float rdwFlat(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x;
  const float dz = a.z - b.z;
  return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dz * dz)));
}

inline bool rdwSame(const Vector3& a, const Vector3& b) {
  return std::fabs(a.x - b.x) <= kRdCollisionVertexTolerance && std::fabs(a.y - b.y) <= kRdCollisionVertexTolerance &&
         std::fabs(a.z - b.z) <= kRdCollisionVertexTolerance;
}

bool rdwDegenerate(const CollisionTriangle& t) { return rdwSame(t.a, t.b) || rdwSame(t.b, t.c) || rdwSame(t.a, t.c); }

// Edge bits: 1 A-B, 2 C-A, 4 B-C, each as (from, to).
constexpr uint8_t kRdwEdgeBits[3] = {1, 2, 4};
void rdwEdge(const CollisionTriangle& t, int32_t e, Vector3* p, Vector3* q) {
  switch (e) {
    case 0:
      *p = t.a;
      *q = t.b;
      break;
    case 1:
      *p = t.c;
      *q = t.a;
      break;
    default:
      *p = t.b;
      *q = t.c;
      break;
  }
}

// End points quantised to cells of the tolerance: two points within it lie in the same or a
// neighbouring cell.
struct RdwCell {
  int64_t x, y, z;
};
// A damaged model's corners can be NaN, infinite or too far out for a cell number: they are held
// inside a range that leaves room for the neighbour steps (NaN in cell 0). Such points still share
// the same or a neighbouring cell with any point within the tolerance, and rdwSame decides.
int64_t rdwCellNumber(float v) {
  constexpr double kLimit = 4.0e18;
  const double c = std::floor(static_cast<double>(v) * (1.0 / static_cast<double>(kRdCollisionVertexTolerance)));
  if (std::isnan(c)) return 0;
  return static_cast<int64_t>(std::clamp(c, -kLimit, kLimit));
}
RdwCell rdwCellOf(const Vector3& p) { return RdwCell{rdwCellNumber(p.x), rdwCellNumber(p.y), rdwCellNumber(p.z)}; }
uint64_t rdwKey(int64_t x, int64_t y, int64_t z) {
  return static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^
         static_cast<uint64_t>(z) * 0x165667B19E3779F9ull;
}

struct RdwEdgeEntry {
  uint64_t key;
  int32_t triangle;
  uint8_t edge;
  uint8_t end;  // which end point the key was made from
};

// Shared-edge bits of every ground triangle, as the pairwise comparison of each non-degenerate
// triangle with all later ones gives them, in O(n) through the end-point cells.
void rdwSharedEdges(const CollisionTriangle* g, int32_t n, const std::vector<uint8_t>& degenerate,
                    std::vector<uint8_t>& shared) {
  std::vector<RdwEdgeEntry> entries;
  entries.reserve(static_cast<size_t>(n) * 6);
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t e = 0; e < 3; ++e) {
      Vector3 p;
      Vector3 q;
      rdwEdge(g[i], e, &p, &q);
      const RdwCell cp = rdwCellOf(p);
      const RdwCell cq = rdwCellOf(q);
      entries.push_back({rdwKey(cp.x, cp.y, cp.z), i, static_cast<uint8_t>(e), 0});
      entries.push_back({rdwKey(cq.x, cq.y, cq.z), i, static_cast<uint8_t>(e), 1});
    }
  }
  std::sort(entries.begin(), entries.end(), [](const RdwEdgeEntry& a, const RdwEdgeEntry& b) { return a.key < b.key; });
  std::unordered_map<uint64_t, std::pair<uint32_t, uint32_t>> ranges;
  ranges.reserve(entries.size());
  for (uint32_t i = 0; i < entries.size();) {
    uint32_t j = i;
    while (j < entries.size() && entries[j].key == entries[i].key) ++j;
    ranges.emplace(entries[i].key, std::make_pair(i, j));
    i = j;
  }
  for (int32_t i = 0; i < n; ++i) {
    if (degenerate[static_cast<size_t>(i)] != 0) continue;
    for (int32_t e = 0; e < 3; ++e) {
      const uint8_t bit = kRdwEdgeBits[e];
      if ((shared[static_cast<size_t>(i)] & bit) != 0) continue;
      Vector3 p;
      Vector3 q;
      rdwEdge(g[i], e, &p, &q);
      const RdwCell c = rdwCellOf(p);
      bool found = false;
      for (int64_t dx = -1; dx <= 1 && !found; ++dx) {
        for (int64_t dy = -1; dy <= 1 && !found; ++dy) {
          for (int64_t dz = -1; dz <= 1 && !found; ++dz) {
            const auto it = ranges.find(rdwKey(c.x + dx, c.y + dy, c.z + dz));
            if (it == ranges.end()) continue;
            for (uint32_t k = it->second.first; k < it->second.second && !found; ++k) {
              const RdwEdgeEntry& en = entries[k];
              const int32_t j = en.triangle;
              // A degenerate triangle only meets the triangles after it.
              if (j == i || (j < i && degenerate[static_cast<size_t>(j)] != 0)) continue;
              Vector3 jp;
              Vector3 jq;
              rdwEdge(g[j], en.edge, &jp, &jq);
              const Vector3& near = en.end == 0 ? jp : jq;
              const Vector3& far = en.end == 0 ? jq : jp;
              found = rdwSame(near, p) && rdwSame(far, q);
            }
          }
        }
      }
      if (found) shared[static_cast<size_t>(i)] |= bit;
    }
  }
}

}  // namespace

void rdCollisionBuildStage(const CollisionTriangle* g, int32_t n, RdWallStage* stage) {
  stage->walls.clear();
  stage->jumps.clear();
  stage->openEdges = 0;
  if (g == nullptr || n < 1) return;
  std::vector<uint8_t> degenerate(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) degenerate[static_cast<size_t>(i)] = rdwDegenerate(g[i]) ? 1 : 0;
  std::vector<uint8_t> shared(static_cast<size_t>(n), 0);
  rdwSharedEdges(g, n, degenerate, shared);
  for (int32_t i = 0; i < n; ++i) {
    if (degenerate[static_cast<size_t>(i)] != 0) continue;
    for (int32_t e = 0; e < 3; ++e) {
      if ((shared[static_cast<size_t>(i)] & kRdwEdgeBits[e]) != 0) continue;
      Vector3 p;
      Vector3 q;
      rdwEdge(g[i], e, &p, &q);
      if (rdwFlat(p, q) < kRdCollisionWallMinEdge) continue;
      CollisionTriangle quad[2];
      rdCollisionWallQuad(p, q, quad);
      stage->walls.push_back(quad[0]);
      stage->walls.push_back(quad[1]);
      ++stage->openEdges;
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    if (degenerate[static_cast<size_t>(i)] == 0 && rdCollisionIsSteep(g[i])) stage->jumps.push_back(g[i]);
  }
}


RdWallSummary rdCollisionSummariseGround(const CollisionTriangle* ground, int32_t count) {
  RdWallStage stage;
  rdCollisionBuildStage(ground, count, &stage);
  return RdWallSummary{stage.openEdges, static_cast<int32_t>(stage.walls.size()),
                       static_cast<int32_t>(stage.jumps.size())};
}

bool rdCollisionIsSteep(const CollisionTriangle& t) {
  Vector3 n;
  geoTriangleNormal(t, &n);
  return n.y < kRdCollisionSteepCos || n.y > 1.0f;
}

void rdCollisionWallQuad(const Vector3& p, const Vector3& q, CollisionTriangle out[2]) {
  const float up = kRdCollisionWallUp;
  const float down = kRdCollisionWallDown;
  out[0] = CollisionTriangle{{p.x, p.y - down, p.z}, {p.x, p.y + up, p.z}, {q.x, q.y + up, q.z}, {}};
  out[1] = CollisionTriangle{{p.x, p.y - down, p.z}, {q.x, q.y + up, q.z}, {q.x, q.y - down, q.z}, {}};
}
