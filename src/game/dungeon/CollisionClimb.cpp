/*
 * Turns the marked ground triangles into a linked climbing surface, reads crawl passages and ropes
 * from scene nodes, and answers the field movement's questions about them. Building comes first:
 * it copies the faces, links shared edges, records exits onto ordinary ground and fills a search
 * grid. The probe then picks one traversal for an actor's position, and the climb move walks a
 * step across the linked faces until it ends, is blocked or reaches an exit. The last part
 * translates both into the movement's own contact and face records, reading the shared collision
 * work; registering installs those functions. Results point into the built sets, so they hold only
 * while the sets do.
 */
#include "game/dungeon/CollisionClimb.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "game/dungeon/CollisionGeometry.h"
#include "game/dungeon/DungeonCollision.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgMove.h"
#include "game/rpg/RpgUnit.h"
#include "game/dungeon/DungeonMap.h"

namespace climbk {

Vector3 add(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 sub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 mul(const Vector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float len(const Vector3& a) { return static_cast<float>(std::sqrt(static_cast<double>(dot(a, a)))); }
float dist(const Vector3& a, const Vector3& b) { return len(sub(a, b)); }
// Exact comparison without tolerance: two corners that differ in the last bit count as separate
// points.
bool same(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
// A zero vector comes back unchanged, so callers get a zero direction rather than a division by
// zero.
Vector3 unit(const Vector3& a) {
  const float l = len(a);
  return l > 0.0f ? mul(a, 1.0f / l) : a;
}

const Vector3& corner(const CollisionTriangle& t, int32_t i) { return i == 0 ? t.a : (i == 1 ? t.b : t.c); }

// The normal is worked out from the corners; the stored one serves only when the triangle gives
// none.
Vector3 normalOf(const ClimbPolygon& p) {
  Vector3 n{};
  if (!geoTriangleNormal(p.triangle, &n)) n = p.triangle.n;
  return n;
}

// Positions outside the grid fall into its border cells, and an axis without size gives cell 0.
// Example: min -16, size 1 and hi 31 put -13.5 in cell 2 and 100 in cell 31.
int32_t cellOf(float v, float min, float size, int32_t hi) {
  int32_t c = 0;
  if (size > 0.0f) {
    const float f = (v - min) / size;
    c = std::isfinite(f) ? static_cast<int32_t>(f) : 0;
  }
  return c < 0 ? 0 : (c > hi ? hi : c);
}

// Does ground triangle g hold the edge e -> s (the climbing edge s -> e reversed)? Its third corner.
bool oppositeEdge(const CollisionTriangle& g, const Vector3& s, const Vector3& e, Vector3* third) {
  // Neighbours wound the same way run their common edge in opposite directions, so a climbing edge
  // from A to B is sought as B to A.
  for (int32_t k = 0; k < 3; ++k) {
    const Vector3& u = corner(g, k);
    const Vector3& v = corner(g, (k + 1) % 3);
    if (same(u, e) && same(v, s)) {
      *third = corner(g, (k + 2) % 3);
      return true;
    }
  }
  return false;
}

}  // namespace climbk

// Colours are matched to triangles by index, and only the part both lists cover is used. The set
// must be empty: one that already has polygons is refused, so free it before building again.
int32_t rpgCollisionBuildClimb(ClimbSet* set, const CollisionTriangleSet* ground, const CollisionColorSet* colors) {
  using namespace climbk;
  if (set == nullptr || ground == nullptr || colors == nullptr || set->polygons != nullptr) return kRpgCollisionDone;
  if (ground->triangles == nullptr || colors->colors == nullptr) return kRpgCollisionDone;
  const int32_t n = ground->count < colors->count ? ground->count : colors->count;
  int32_t marked = 0;
  // Counting first allows one allocation of the exact size, so pointers to faces stay valid
  // through the rest of the build.
  for (int32_t i = 0; i < n; ++i) marked += rpgCollisionIsClimbMark(colors->colors[i]) ? 1 : 0;
  // Links and exits are 16-bit indices.
  if (marked < 1 || marked > 0x7FFF) return kRpgCollisionDone;
  auto* polys = static_cast<ClimbPolygon*>(rpgCollisionAlloc(static_cast<int64_t>(marked) * sizeof(ClimbPolygon),
                                                             "Climbing"));
  if (polys == nullptr) return kRpgCollisionDone;
  std::memset(polys, 0, static_cast<size_t>(marked) * sizeof(ClimbPolygon));
  set->polygons = polys;
  set->polygonCount = marked;
  // The box starts inside out, so the first face replaces both ends on each axis.
  set->min = {10000.0f, 10000.0f, 10000.0f};
  set->max = {-10000.0f, -10000.0f, -10000.0f};
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!rpgCollisionIsClimbMark(colors->colors[i])) continue;
    ClimbPolygon& p = polys[k++];
    p.triangle = ground->triangles[i];
    for (int32_t e = 0; e < 3; ++e) {
      ClimbEdge& edge = p.edges[e];
      edge.start = corner(p.triangle, e);
      edge.end = corner(p.triangle, (e + 1) % 3);
      rdCollisionPathSegmentInit(edge.start, edge.end, &edge.direction, &edge.length);
      p.links[e] = {-1, -1, kClimbExitNone};
    }
    for (int32_t axis = 0; axis < 3; ++axis) {
      // Axes are reached by index from x, which relies on x, y and z lying next to each other.
      // Bounds hold the three lows first and then the three highs, so bounds[1] is the lowest y
      // and bounds[4] the highest.
      float lo = (&p.triangle.a.x)[axis], hi = lo;
      for (int32_t c = 1; c < 3; ++c) {
        const float v = (&corner(p.triangle, c).x)[axis];
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
      }
      p.bounds[axis] = lo;
      p.bounds[3 + axis] = hi;
      float& smin = (&set->min.x)[axis];
      float& smax = (&set->max.x)[axis];
      smin = lo < smin ? lo : smin;
      smax = hi > smax ? hi : smax;
    }
  }
  // Shared edges link only when their end points are bit-identical.
  for (int32_t j = 0; j < marked; ++j) {
    // Every face is compared with every other, nine edge pairs each time, so the cost grows with
    // the square of the marked count. When more than one face matches an edge, the last one found
    // keeps the link.
    for (int32_t m = 0; m < marked; ++m) {
      if (m == j) continue;
      for (int32_t e = 0; e < 3; ++e) {
        for (int32_t f = 0; f < 3; ++f) {
          if (same(polys[j].edges[e].start, polys[m].edges[f].end) &&
              same(polys[j].edges[e].end, polys[m].edges[f].start)) {
            polys[j].links[e].polygon = static_cast<int16_t>(m);
            polys[j].links[e].edge = static_cast<int16_t>(f);
          }
        }
      }
    }
  }
  // Only edges without a climbing neighbour can lead to ordinary ground, so their number sizes
  // both exit lists.
  int32_t open = 0;
  for (int32_t j = 0; j < marked; ++j)
    for (int32_t e = 0; e < 3; ++e) open += polys[j].links[e].polygon < 0 ? 1 : 0;
  if (open > 0) {
    set->topExits = static_cast<ClimbExit*>(rpgCollisionAlloc(open * static_cast<int64_t>(sizeof(ClimbExit)), "Climbing"));
    set->bottomExits =
        static_cast<ClimbExit*>(rpgCollisionAlloc(open * static_cast<int64_t>(sizeof(ClimbExit)), "Climbing"));
    // Freeing the whole set also clears it, so a failed allocation leaves no half-built faces and
    // a later build is not refused.
    if (set->topExits == nullptr || set->bottomExits == nullptr) {
      rpgCollisionFreeClimb(set);
      return kRpgCollisionDone;
    }
  }
  for (int32_t i = 0; i < marked && open > 0; ++i) {
    ClimbPolygon& p = polys[i];
    for (int32_t f = 0; f < 3; ++f) {
      if (p.links[f].polygon >= 0) continue;
      const Vector3& s = p.edges[f].start;
      const Vector3& e = p.edges[f].end;
      for (int32_t g = 0; g < n; ++g) {
        if (rpgCollisionIsClimbMark(colors->colors[g])) continue;
        Vector3 third{};
        if (!oppositeEdge(ground->triangles[g], s, e, &third)) continue;
        // The horizontal run over the edge's full length is the cosine of its tilt. A run of 1
        // with a rise of 1 gives 0.707 and passes; a run of 1 with a rise of 2 gives 0.447 and is
        // dropped.
        const float dy = std::fabs(e.y - s.y);
        float w = len({e.x - s.x, 0.0f, e.z - s.z});
        if (w == 0.0f) w = 1.0f;
        // No exit over an edge more than 60 degrees from the horizontal.
        if (w / std::sqrt(w * w + dy * dy) < 0.5f) continue;
        // Edge f runs from corner f to the next, so the corner left over is f + 2, wrapped: edge 1
        // joins b and c and leaves a.
        const Vector3& opposite = corner(p.triangle, (f + 2) % 3);
        const ClimbExit exit{static_cast<int16_t>(i), static_cast<int16_t>(f), static_cast<int16_t>(g)};
        // The third corners tell which way the ground lies. For a face from y 0 to 3, a ledge at
        // its upper edge has its third corner at 3, above the face's opposite corner at 0: top. A
        // floor at its lower edge compares 0 with 3: bottom. Equal heights count as bottom.
        if (!(third.y > opposite.y)) {
          // Several ground triangles can match one edge and each adds an exit, so the count is
          // checked against the capacity.
          if (set->bottomExitCount < open) set->bottomExits[set->bottomExitCount++] = exit;
          p.links[f].exitKind = kClimbExitBottom;
        } else {
          if (set->topExitCount < open) set->topExits[set->topExitCount++] = exit;
          p.links[f].exitKind = kClimbExitTop;
        }
      }
    }
  }
  // Grid over x and z, one layer in y.
  std::memset(set->cells, 0, sizeof set->cells);
  set->extent = sub(set->max, set->min);
  set->cell = {set->extent.x / kClimbGridSize, set->extent.y, set->extent.z / kClimbGridSize};
  set->indexCount = 0;
  set->indices = static_cast<uint16_t*>(rpgCollisionAlloc(kClimbIndexCapacity * sizeof(uint16_t), "PolygonGroup"));
  // The faces and exits stay in the set without a grid. The cells are already zeroed, so searches
  // through them find nothing.
  if (set->indices == nullptr) return kRpgCollisionDone;
  for (int32_t x = 0; x < kClimbGridSize; ++x) {
    for (int32_t z = 0; z < kClimbGridSize; ++z) {
      ClimbCell& cell = set->cells[x * kClimbGridSize + z];
      const int32_t first = set->indexCount;
      for (int32_t p = 0; p < marked; ++p) {
        const float* b = polys[p].bounds;
        // Cells are clamped to the grid as the probe clamps them: a face on the set's upper bound
        // (int(extent / cell) is 32) belongs to the last cell, not to none.
        const auto covers = [&](int32_t axis, int32_t c) {
          const float size = (&set->cell.x)[axis];
          const float lo = (&set->min.x)[axis];
          // A wall lying exactly across an axis has no extent on it and so a cell size of 0. Its
          // faces go into every cell there, which includes cell 0, where the probe looks.
          if (!(size > 0.0f)) return true;
          const int32_t hi = axis == 1 ? 0 : kClimbGridSize - 1;
          // A face is entered in every cell its bounding box touches, so one index can appear in
          // many cells.
          return cellOf(b[axis], lo, size, hi) <= c && c <= cellOf(b[3 + axis], lo, size, hi);
        };
        if (!covers(0, x) || !covers(1, 0) || !covers(2, z)) continue;
        // When the list is full, the cell being filled keeps what it has and the later ones stay
        // empty. The set can still be searched, though the return value is the same as for nothing
        // built.
        if (set->indexCount >= kClimbIndexLimit) {
          QV_LOG_WARN("dungeon collision: the climbing grid is full at %d entries", set->indexCount);
          cell.first = static_cast<int16_t>(first);
          cell.count = static_cast<int16_t>(set->indexCount - first);
          return kRpgCollisionDone;
        }
        set->indices[set->indexCount++] = static_cast<uint16_t>(p);
      }
      const int32_t count = set->indexCount - first;
      cell.first = static_cast<int16_t>(count > 0 ? first : 0);
      cell.count = static_cast<int16_t>(count);
    }
  }
  return kRpgCollisionBuilt;
}

// Zeroing the set also clears the polygon pointer, which is what lets the build run again.
// Pointers that probe results hold into the set are dead after this.
void rpgCollisionFreeClimb(ClimbSet* set) {
  if (set == nullptr) return;
  rpgCollisionFree(set->polygons);
  rpgCollisionFree(set->topExits);
  rpgCollisionFree(set->bottomExits);
  rpgCollisionFree(set->indices);
  std::memset(static_cast<void*>(set), 0, sizeof *set);
}

// An end counts as pointing down only when its node axis drops by more than 0.001, so rounding in
// a level axis does not matter. Such an end can be neither stepped on from nor left by. A rope of
// no length gets a zero direction.
RopePath rpgCollisionMakeRope(const Vector3& a, const Vector3& aAxis, const Vector3& b, const Vector3& bAxis) {
  using namespace climbk;
  RopePath r{};
  r.a = a;
  r.b = b;
  r.aDown = aAxis.y < -0.001f ? 1 : 0;
  r.bDown = bAxis.y < -0.001f ? 1 : 0;
  const Vector3 d = sub(b, a);
  r.length = len(d);
  r.direction = r.length > 0.0f ? mul(d, 1.0f / r.length) : Vector3{0.0f, 0.0f, 0.0f};
  r.midpoint = add(a, mul(d, 0.5f));
  return r;
}

namespace climbk {

struct NodeAt {
  Vector3 p;
  Vector3 axis;
};

bool findNode(const RdGround& g, const char* name, NodeAt* out) {
  float p[3], axis[3];
  if (g.node == nullptr || !g.node(g.ctx, name, p, axis)) return false;
  out->p = {p[0], p[1], p[2]};
  out->axis = {axis[0], axis[1], axis[2]};
  return true;
}

// Fills `out` (may be null: count only) from the node pairs "<a>%02u" / "<b>%02u"; returns the pairs.
int32_t nodePairs(const RdGround& model, const char* a, const char* b, NodeAt (*out)[2]) {
  int32_t count = 0;
  // A missing partner skips that number without leaving a gap: with pairs 00 and 02 only, 02 lands
  // in the second place. `out` therefore needs room for kClimbPathSlots pairs, but only the
  // returned number of them is filled.
  for (uint32_t i = 0; i < static_cast<uint32_t>(kClimbPathSlots); ++i) {
    char na[16], nb[16];
    std::snprintf(na, sizeof na, "%s%02u", a, i);
    std::snprintf(nb, sizeof nb, "%s%02u", b, i);
    NodeAt x{}, y{};
    if (!findNode(model, na, &x) || !findNode(model, nb, &y)) continue;
    if (out != nullptr) {
      out[count][0] = x;
      out[count][1] = y;
    }
    ++count;
  }
  return count;
}

}  // namespace climbk

// A missing scene leaves `built` at 0, so the load can be tried again later. Once the nodes have
// been searched the flag is set, whether there were none or the allocation failed, and further
// calls return at once.
int32_t rpgCollisionLoadCrawl(CrawlPath** list, int32_t* count, uint8_t* built) {
  using namespace climbk;
  if (list == nullptr || count == nullptr || built == nullptr || *built != 0) return kRpgCollisionDone;
  const IsmObject* scene = rpgCoreGetPartScene(kRpgCollisionGround);
  if (scene == nullptr) return kRpgCollisionDone;
  const RdGround model = rdGroundOfModel(scene);
  NodeAt pairs[kClimbPathSlots][2];
  const int32_t n = nodePairs(model, "crawlA", "crawlB", pairs);
  *built = 1;
  if (n < 1) return kRpgCollisionBuilt;
  auto* paths = static_cast<CrawlPath*>(rpgCollisionAlloc(n * static_cast<int64_t>(sizeof(CrawlPath)), "Crawl"));
  if (paths == nullptr) return kRpgCollisionDone;
  for (int32_t i = 0; i < n; ++i) paths[i] = {pairs[i][0].p, pairs[i][1].p};
  *list = paths;
  *count = n;
  QV_LOG_INFO("dungeon collision: %d crawl passage(s)", n);
  return kRpgCollisionBuilt;
}

// Follows the same rules for `built` as the crawl load, but also uses the node axes, which decide
// whether an end points down.
int32_t rpgCollisionLoadRope(RopePath** list, int32_t* count, uint8_t* built) {
  using namespace climbk;
  if (list == nullptr || count == nullptr || built == nullptr || *built != 0) return kRpgCollisionDone;
  const IsmObject* scene = rpgCoreGetPartScene(kRpgCollisionGround);
  if (scene == nullptr) return kRpgCollisionDone;
  const RdGround model = rdGroundOfModel(scene);
  NodeAt pairs[kClimbPathSlots][2];
  const int32_t n = nodePairs(model, "ropeA", "ropeB", pairs);
  *built = 1;
  if (n < 1) return kRpgCollisionBuilt;
  auto* ropes = static_cast<RopePath*>(rpgCollisionAlloc(n * static_cast<int64_t>(sizeof(RopePath)), "Rope"));
  if (ropes == nullptr) return kRpgCollisionDone;
  for (int32_t i = 0; i < n; ++i)
    ropes[i] = rpgCollisionMakeRope(pairs[i][0].p, pairs[i][0].axis, pairs[i][1].p, pairs[i][1].axis);
  *list = ropes;
  *count = n;
  QV_LOG_INFO("dungeon collision: %d rope(s)", n);
  return kRpgCollisionBuilt;
}

// The built flag is not among the arguments; the caller must clear it before the passages can be
// loaded again.
void rpgCollisionFreeCrawl(CrawlPath** list, int32_t* count) {
  if (list != nullptr) {
    rpgCollisionFree(*list);
    *list = nullptr;
  }
  if (count != nullptr) *count = 0;
}

void rpgCollisionFreeRope(RopePath** list, int32_t* count) {
  if (list != nullptr) {
    rpgCollisionFree(*list);
    *list = nullptr;
  }
  if (count != nullptr) *count = 0;
}

// Coinciding ends give length 0 and a zero direction.
void rdCollisionPathSegmentInit(const Vector3& start, const Vector3& end, Vector3* direction, float* length) {
  using namespace climbk;
  const Vector3 d = sub(end, start);
  const float l = len(d);
  *direction = l > 0.0f ? mul(d, 1.0f / l) : d;
  *length = l;
}

// ---- Probe ----

void rdClimbProbe(TraversalProbe* probe, const ClimbProbeInput& in, const ClimbSet& climb, const CrawlPath* crawl,
                  int32_t crawlCount, const RopePath* ropes, int32_t ropeCount) {
  using namespace climbk;
  if (probe == nullptr) return;
  rpgActorClearTraversal(probe);
  const Vector3 p = in.position;
  const Vector3 facing{std::sin(in.yaw), 0.0f, std::cos(in.yaw)};
  const auto put = [](float out[3], const Vector3& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
  };
  if (ropes == nullptr) ropeCount = 0;
  if (crawl == nullptr) crawlCount = 0;

  // Catch a rope above.
  const Vector3 r = add(p, {0.0f, kRopeCatchRaise, 0.0f});
  for (int32_t i = 0; i < ropeCount; ++i) {
    const RopePath& rope = ropes[i];
    // A cheap sphere around the whole rope rules out distant ones before the exact distance is
    // taken. The first rope in reach wins, not the nearest.
    if (!(dist(r, rope.midpoint) < rope.length * 0.5f + in.radius)) continue;
    Vector3 c{};
    if (geoClosestPointOnSegment(r, rope.a, rope.b, &c) > kRopeCatchReach) continue;
    // The grab point is moved in from either end, so the actor never hangs at the very end of a
    // rope longer than twice the reach.
    if (dist(c, rope.a) < kRopeCatchReach) c = add(rope.a, mul(rope.direction, kRopeCatchReach));
    if (dist(c, rope.b) < kRopeCatchReach) c = sub(rope.b, mul(rope.direction, kRopeCatchReach));
    probe->kind = kTraversalRopeCatch;
    put(probe->grab, c);
    probe->path = &rope;
    put(probe->segmentStart, rope.a);
    put(probe->segmentEnd, rope.b);
    put(probe->segmentDirection, rope.direction);
    probe->segmentLength = rope.length;
    probe->startEndDown = rope.aDown;
    probe->farEndDown = rope.bDown;
    return;
  }

  // Step onto a rope from an end that does not point down.
  if (in.ropeDelay <= 0.0f && in.stick) {
    const Vector3 stick = unit({in.stickUnit.x, 0.0f, in.stickUnit.z});
    float best = 10000.0f;
    const RopePath* chosen = nullptr;
    bool fromB = false;
    for (int32_t i = 0; i < ropeCount; ++i) {
      for (int32_t end = 0; end < 2; ++end) {
        const RopePath& rope = ropes[i];
        if ((end == 0 ? rope.aDown : rope.bDown) != 0) continue;
        const Vector3& at = end == 0 ? rope.a : rope.b;
        const Vector3& other = end == 0 ? rope.b : rope.a;
        const float d = dist(p, at);
        // The stick must point along the rope within about 37 degrees. The rope's direction keeps
        // its slope while the stick is level, so a rope dropping 4 over a run of 3 reaches 0.6 at
        // most and is not taken this way.
        if (d <= 1.0f && dot(unit(sub(other, at)), stick) >= 0.8f && d <= best) {
          best = d;
          chosen = &rope;
          fromB = end == 1;
        }
      }
    }
    if (chosen != nullptr) {
      // The segment is turned so that it starts at the actor's end, and the down flags are swapped
      // with it; the rope record itself keeps its a and b.
      const Vector3& s = fromB ? chosen->b : chosen->a;
      const Vector3& e = fromB ? chosen->a : chosen->b;
      Vector3 dir{};
      float l = 0.0f;
      rdCollisionPathSegmentInit(s, e, &dir, &l);
      probe->kind = kTraversalRopeEnd;
      probe->path = chosen;
      put(probe->segmentStart, s);
      put(probe->segmentEnd, e);
      put(probe->segmentDirection, dir);
      probe->segmentLength = l;
      probe->startEndDown = fromB ? chosen->bDown : chosen->aDown;
      probe->farEndDown = fromB ? chosen->aDown : chosen->bDown;
      return;
    }
  }

  // Crawl: the nearer end within reach; the far end lies a little past its node.
  {
    float best = 10000.0f;
    const CrawlPath* chosen = nullptr;
    bool fromB = false;
    for (int32_t i = 0; i < crawlCount; ++i) {
      for (int32_t end = 0; end < 2; ++end) {
        const float d = dist(p, end == 0 ? crawl[i].a : crawl[i].b);
        if (d <= 1.25f && d <= best) {
          best = d;
          chosen = &crawl[i];
          fromB = end == 1;
        }
      }
    }
    if (chosen != nullptr) {
      const Vector3 s = fromB ? chosen->b : chosen->a;
      Vector3 e = fromB ? chosen->a : chosen->b;
      Vector3 dir{};
      float l = 0.0f;
      rdCollisionPathSegmentInit(s, e, &dir, &l);
      // Lengthening the far end needs the direction first, and the second call then updates the
      // length to match the moved end.
      e = add(e, mul(dir, kCrawlOvershoot));
      rdCollisionPathSegmentInit(s, e, &dir, &l);
      probe->kind = kTraversalCrawl;
      put(probe->crawlStart, s);
      put(probe->crawlEnd, e);
      put(probe->crawlDirection, dir);
      probe->crawlLength = l;
      return;
    }
  }

  if (climb.polygons == nullptr) return;

  // Climb down over a top exit.
  {
    float best = 10000.0f;
    const ClimbExit* chosen = nullptr;
    float chosenFacing = 0.0f;
    for (int32_t i = 0; i < climb.topExitCount; ++i) {
      const ClimbExit& x = climb.topExits[i];
      if (x.polygon < 0 || x.polygon >= climb.polygonCount || x.edge < 0 || x.edge > 2) continue;
      const ClimbPolygon& poly = climb.polygons[x.polygon];
      // The actor must look out over the drop or along the edge. A value below -0.1 means he faces
      // into the wall, which is not a climb down.
      const float f = dot(facing, normalOf(poly));
      if (f < -0.1f) continue;
      const ClimbEdge& edge = poly.edges[x.edge];
      const float d = geoClosestPointOnSegment(p, edge.start, edge.end, nullptr);
      if (d <= 1.25f && d <= best) {
        Vector3 on{};
        geoProjectOnLine(&on, edge.start, edge.direction, p);
        // The projection falls on an endless line, so this checks that it lies between the ends.
        // On an edge of length 2, a point at 2.5 gives 2.5 + 0.5 = 3 and is refused; the small
        // margin absorbs rounding.
        if (dist(edge.start, on) + dist(edge.end, on) <= edge.length + 0.0005f) {
          best = d;
          chosen = &x;
          chosenFacing = f;
        }
      }
    }
    if (chosen != nullptr) {
      probe->kind = kTraversalClimbDown;
      probe->topExit = chosen;
      probe->facing = chosenFacing;
      return;
    }
  }

  // Climb a face the actor stands before; needs ground below the faces to come from.
  if (climb.bottomExitCount < 1) return;
  // Cells up to 1.0 to either side are searched, since a face in reach may be entered only in a
  // neighbouring cell.
  const auto cellRange = [&](int32_t axis, int32_t hi, int32_t* lo, int32_t* up) {
    const float v = (&p.x)[axis];
    const float mn = (&climb.min.x)[axis];
    const float size = (&climb.cell.x)[axis];
    *lo = cellOf(v - 1.0f, mn, size, hi);
    *up = cellOf(v + 1.0f, mn, size, hi);
  };
  int32_t x0, x1, z0, z1;
  cellRange(0, kClimbGridSize - 1, &x0, &x1);
  cellRange(2, kClimbGridSize - 1, &z0, &z1);
  // Raised a little, so that a face starting at floor level is met above its lower edge and not
  // right on it.
  const Vector3 raised = add(p, {0.0f, 0.1f, 0.0f});
  float best = 10000.0f;
  int32_t chosen = -1;
  Vector3 grab{};
  for (int32_t cx = x0; cx <= x1; ++cx) {
    for (int32_t cz = z0; cz <= z1; ++cz) {
      const ClimbCell& cell = climb.cells[cx * kClimbGridSize + cz];
      for (int32_t k = 0; k < cell.count; ++k) {
        const int32_t at = cell.first + k;
        if (climb.indices == nullptr || at < 0 || at >= climb.indexCount) break;
        const int32_t pi = climb.indices[at];
        if (pi >= climb.polygonCount) continue;
        const ClimbPolygon& poly = climb.polygons[pi];
        const Vector3 n = normalOf(poly);
        // The actor must face the wall, within about 75 degrees of straight on. A face listed in
        // several cells is tested again, which changes nothing but the time spent.
        if (dot(facing, n) > -0.25f) continue;
        Vector3 x{};
        geoProjectOnPlane(&x, poly.triangle, n, raised);
        if (!geoInsideTriangle(poly.triangle, x)) continue;
        const float d = dist(x, raised);
        if (d <= kClimbFaceReach && d <= best) {
          best = d;
          chosen = pi;
          // Only the level part of the normal is used, so the grab point stands 0.5 off the wall
          // without being lifted or lowered by its slope.
          const Vector3 out = unit({n.x, 0.0f, n.z});
          grab = add(x, mul(out, 0.5f));
        }
      }
    }
  }
  if (chosen >= 0) {
    probe->kind = kTraversalClimbFace;
    put(probe->grab, grab);
    probe->polygon = &climb.polygons[chosen];
  }
}

// Returns the face's index, or -1 when no probe height meets one. Both outputs may be null and are
// written only on success.
int32_t rdClimbFindRaisedFace(const ClimbSet& climb, const Vector3& feet, float yaw, Vector3* point, float* height) {
  using namespace climbk;
  if (climb.polygons == nullptr || climb.indices == nullptr) return -1;
  const Vector3 facing{std::sin(yaw), 0.0f, std::cos(yaw)};
  int32_t x0 = 0, x1 = 0, z0 = 0, z1 = 0;
  x0 = cellOf(feet.x - 1.0f, climb.min.x, climb.cell.x, kClimbGridSize - 1);
  x1 = cellOf(feet.x + 1.0f, climb.min.x, climb.cell.x, kClimbGridSize - 1);
  z0 = cellOf(feet.z - 1.0f, climb.min.z, climb.cell.z, kClimbGridSize - 1);
  z1 = cellOf(feet.z + 1.0f, climb.min.z, climb.cell.z, kClimbGridSize - 1);
  // Level probes from just above the level probe of the face climb up to the jump's reach; the lowest
  // that meets a face wins, and on it the nearest face.
  for (float up = 0.35f; up <= kClimbGrabJumpReach + 1e-4f; up += 0.25f) {
    const Vector3 raised = add(feet, {0.0f, up, 0.0f});
    float best = 10000.0f;
    int32_t chosen = -1;
    Vector3 at{};
    for (int32_t cx = x0; cx <= x1; ++cx) {
      for (int32_t cz = z0; cz <= z1; ++cz) {
        const ClimbCell& cell = climb.cells[cx * kClimbGridSize + cz];
        for (int32_t k = 0; k < cell.count; ++k) {
          const int32_t idx = cell.first + k;
          if (idx < 0 || idx >= climb.indexCount) break;
          const int32_t pi = climb.indices[idx];
          if (pi < 0 || pi >= climb.polygonCount) continue;
          const ClimbPolygon& poly = climb.polygons[pi];
          const Vector3 n = normalOf(poly);
          if (dot(facing, n) > -0.25f) continue;
          Vector3 x{};
          geoProjectOnPlane(&x, poly.triangle, n, raised);
          if (!geoInsideTriangle(poly.triangle, x)) continue;
          const float d = dist(x, raised);
          if (d <= kClimbFaceReach && d < best) {
            best = d;
            chosen = pi;
            at = x;
          }
        }
      }
    }
    if (chosen >= 0) {
      if (point != nullptr) *point = at;
      if (height != nullptr) {
        // The height is how far the face's lowest corner lies above the feet: 1.2 for a face
        // starting at y 1.2 with the feet at 0, and 0 for one that starts below them.
        const float h = climb.polygons[chosen].bounds[1] - feet.y;
        *height = h > 0.0f ? h : 0.0f;
      }
      return chosen;
    }
  }
  return -1;
}

// Gathers the actor's position, heading and stick for the probe. Without collision work the probe
// is left as it was, not cleared. An actor without a move state counts as having no rope delay.
void rdCollisionProbeTraversal(TraversalProbe* probe, RpgActor* actor) {
  const CollisionWork* w = rdCollisionGetWork();
  if (probe == nullptr || actor == nullptr || w == nullptr) return;
  ClimbProbeInput in{};
  in.position = rpgCollisionActorPos(actor);
  float rx = 0.0f, rz = 0.0f;
  rpgActorGetRot(actor, &rx, &in.yaw, &rz);
  in.radius = actor->radius;
  in.ropeDelay = actor->moveStateRef != nullptr ? actor->moveStateRef->ropeDelay : 0.0f;
  float sx = 0.0f, sz = 0.0f, mag = 0.0f;
  in.stick = rpgActorReadMoveInput(actor, &sx, &sz, &mag);
  in.stickUnit = {sx, 0.0f, sz};
  rdClimbProbe(probe, in, w->climb, w->crawlList, w->crawlCount, w->ropeList, w->ropeCount);
}

// ---- Climb move ----

namespace climbk {

bool strictlyInside(const ClimbPolygon& p, const Vector3& v) { return geoInsideTriangle(p.triangle, v); }

Vector3 onPlane(const ClimbPolygon& p, const Vector3& v) {
  Vector3 out{};
  geoProjectOnPlane(&out, p.triangle, normalOf(p), v);
  return out;
}

}  // namespace climbk

// Walks the straight step from face to face, folding it over each shared edge, through at most ten
// faces. The result gives the point reached, the face it lies on, and whether the step ended on
// the surface, at an exit or at a blocked edge. A bad polygon index leaves the result cleared.
void rdClimbMove(TraversalProbe* result, const ClimbSet& climb, int32_t polygon, const Vector3& from,
                 const Vector3& to) {
  using namespace climbk;
  if (result == nullptr) return;
  rpgActorClearTraversal(result);
  if (climb.polygons == nullptr || polygon < 0 || polygon >= climb.polygonCount) return;
  const auto finish = [&](int32_t kind, const Vector3& point, int32_t poly) {
    result->kind = kind;
    result->grab[0] = point.x;
    result->grab[1] = point.y;
    result->grab[2] = point.z;
    result->polygon = &climb.polygons[poly];
  };
  int32_t cur = polygon;
  const ClimbPolygon* cp = &climb.polygons[cur];
  // Both ends are first brought into the face's plane, since the inside and crossing tests work
  // within it. Any part of the step that points into or away from the wall is lost here.
  Vector3 s = onPlane(*cp, from);
  Vector3 e = onPlane(*cp, to);
  Vector3 dir = unit(sub(e, s));
  float remaining = len(sub(e, s));
  // A start outside the face would miss its edges, so it is moved to the nearest edge point and
  // then slightly inward. The end moves along with it, keeping the step's direction and length.
  if (!strictlyInside(*cp, s)) {
    float bestD = 0.0f;
    int32_t bestEdge = 0;
    for (int32_t k = 0; k < 3; ++k) {
      Vector3 x{};
      const float d = geoClosestPointOnSegment(s, cp->edges[k].start, cp->edges[k].end, &x);
      if (k == 0 || d <= bestD) {
        bestD = d;
        bestEdge = k;
        (void)x;
      }
    }
    Vector3 x{};
    geoClosestPointOnSegment(s, cp->edges[bestEdge].start, cp->edges[bestEdge].end, &x);
    // Off a corner: along whichever of its two edges leads less the way we go, so the point is not stuck.
    for (int32_t v = 0; v < 3; ++v) {
      if (dist(x, corner(cp->triangle, v)) > 1e-4f) continue;
      const Vector3 d1 = unit(sub(corner(cp->triangle, (v + 1) % 3), corner(cp->triangle, v)));
      const Vector3 d2 = unit(sub(corner(cp->triangle, (v + 2) % 3), corner(cp->triangle, v)));
      x = add(x, mul(dot(d2, dir) < dot(d1, dir) ? d2 : d1, 0.001f));
      break;
    }
    // The centroid of a triangle lies inside it, so a small step toward it leaves the border
    // whichever edge was nearest.
    const Vector3 centroid = mul(add(add(cp->triangle.a, cp->triangle.b), cp->triangle.c), 1.0f / 3.0f);
    s = add(x, mul(unit(sub(centroid, x)), 0.001f));
    e = add(s, mul(dir, remaining));
  }
  // The edge the walk came in by is skipped in the next face; otherwise the start, which lies on
  // it, would count as a crossing and send the walk back.
  int32_t entry = -1;
  for (int32_t pass = 0; pass < 10; ++pass) {
    cp = &climb.polygons[cur];
    if (strictlyInside(*cp, e)) {
      finish(kClimbMoveSurface, e, cur);
      return;
    }
    int32_t chosen = -1;
    Vector3 hit{};
    float far = -1.0f;
    for (int32_t k = 0; k < 3; ++k) {
      if (k == entry) continue;
      Vector3 x{};
      if (!geoSegmentsIntersect(&x, cp->edges[k].start, cp->edges[k].end, s, e)) {
        // An end lying on the border is neither inside nor surely across it. Within 0.001 of an
        // edge it counts as reaching that edge.
        if (geoClosestPointOnSegment(e, cp->edges[k].start, cp->edges[k].end, nullptr) > 0.001f) continue;
        x = e;
      }
      const float d = dist(x, s);
      // The farthest crossing is the way out of the face; a nearer one can come from the start
      // lying close to an edge.
      if (d >= far) {
        far = d;
        chosen = k;
        hit = x;
      }
    }
    // With no way out found, the actor stays at the point he came from.
    if (chosen < 0) {
      finish(kClimbMoveSurface, from, cur);
      return;
    }
    const ClimbLink& link = cp->links[chosen];
    // No face beyond this edge: the step stops at the crossing, and the exit kind recorded by the
    // build decides between top, bottom and blocked.
    if (link.polygon < 0 || link.polygon >= climb.polygonCount) {
      const int32_t kind = link.exitKind == kClimbExitTop      ? kClimbMoveTopExit
                           : link.exitKind == kClimbExitBottom ? kClimbMoveBottomExit
                                                               : kClimbMoveBlocked;
      finish(kind, hit, cur);
      return;
    }
    // Stored before crossing, so the point on the shared edge stands as the result if no length is
    // left or the passes run out.
    finish(kClimbMoveSurface, hit, cur);
    remaining -= dist(hit, s);
    const ClimbPolygon& next = climb.polygons[link.polygon];
    Vector3 turned{};
    // The direction is turned by the arc between the two normals, so a climb straight up a wall
    // goes on up the slope that follows it instead of into or off it.
    geoRotateByArc(&turned, dir, normalOf(next), normalOf(*cp));
    dir = unit(turned);
    s = onPlane(next, hit);
    e = onPlane(next, add(hit, mul(dir, remaining)));
    dir = unit(sub(e, s));
    // Projecting onto the new plane can change the length, so direction and remainder are taken
    // from the projected points.
    remaining = len(sub(e, s));
    if (!(remaining > 1e-8f)) return;
    // The link names the shared edge by its number in the neighbour, which is the edge to skip
    // there.
    entry = link.edge;
    cur = link.polygon;
  }
}

// Takes a face by pointer and turns it into an index. The pointer must come from the current climb
// set; one outside its range leaves the result cleared.
void rdCollisionClimbMove(TraversalProbe* result, const ClimbPolygon* polygon, const Vector3& from, const Vector3& to) {
  if (result == nullptr) return;
  rpgActorClearTraversal(result);
  const CollisionWork* w = rdCollisionGetWork();
  if (w == nullptr || polygon == nullptr || w->climb.polygons == nullptr) return;
  const ptrdiff_t i = polygon - w->climb.polygons;
  if (i < 0 || i >= w->climb.polygonCount) return;
  rdClimbMove(result, w->climb, static_cast<int32_t>(i), from, to);
}

// ---- The field movement's view ----

namespace climbk {

void put3(float out[3], const Vector3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// Runs the probe into the actor's own move state, where it stays after the call, and translates
// its kind into a movement contact. The contact is reset first, with face index -1, so an early
// return reports no face.
void rayContact(RpgMoveContact* c, RpgActor* actor) {
  if (c == nullptr) return;
  *c = RpgMoveContact{};
  c->faceIndex = -1;
  const CollisionWork* w = rdCollisionGetWork();
  if (w == nullptr || actor == nullptr || actor->moveStateRef == nullptr) return;
  TraversalProbe& probe = actor->moveStateRef->probe;
  rdCollisionProbeTraversal(&probe, actor);
  const Vector3 p = rpgCollisionActorPos(actor);
  switch (probe.kind) {
    case kTraversalClimbFace:
    case kTraversalClimbDown: {
      const ClimbPolygon* poly = probe.polygon;
      Vector3 point{probe.grab[0], probe.grab[1], probe.grab[2]};
      if (probe.kind == kTraversalClimbDown) {
        // The probe gives only the exit for a climb down, so the face and the nearest point on its
        // edge are looked up here.
        const ClimbExit* x = probe.topExit;
        poly = &w->climb.polygons[x->polygon];
        geoClosestPointOnSegment(p, poly->edges[x->edge].start, poly->edges[x->edge].end, &point);
      }
      // Both are walls touched from the ground, taken by pushing into them for a few frames. At a top
      // exit the actor faces the drop, so the normal it pushes against is turned round: pushing off
      // the edge climbs down.
      c->kind = kRpgContactTouchWall;
      c->faceIndex = static_cast<int32_t>(poly - w->climb.polygons);
      put3(c->faceNormal, probe.kind == kTraversalClimbDown ? mul(normalOf(*poly), -1.0f) : normalOf(*poly));
      put3(c->point, point);
      // Measured from the feet to the highest corner of this one triangle: top 3 and feet at 1
      // give 2. It does not cover faces linked above it.
      c->wallHeight = poly->bounds[4] - p.y;
      break;
    }
    case kTraversalCrawl:
      c->kind = kRpgContactPath;
      for (int i = 0; i < 3; ++i) {
        c->pathStart[i] = probe.crawlStart[i];
        c->pathDirection[i] = probe.crawlDirection[i];
      }
      c->pathLength = probe.crawlLength;
      break;
    case kTraversalRopeCatch:
    case kTraversalRopeEnd:
      // A caught rope reports the grab point on it, while stepping on reports the end where the
      // actor stands. The segment runs from that end, so the first exit flag belongs to it.
      c->kind = probe.kind == kTraversalRopeCatch ? kRpgContactLedgeBelow : kRpgContactLedgeAbove;
      for (int i = 0; i < 3; ++i) {
        c->ledgeEnds[0][i] = probe.segmentStart[i];
        c->ledgeEnds[1][i] = probe.segmentEnd[i];
        c->ledgeDirection[i] = probe.segmentDirection[i];
        c->point[i] = probe.kind == kTraversalRopeCatch ? probe.grab[i] : probe.segmentStart[i];
      }
      c->ledgeLength = probe.segmentLength;
      // A rope end whose node points down cannot be left there.
      c->ledgeExitAllowed[0] = probe.startEndDown == 0 ? 1 : 0;
      c->ledgeExitAllowed[1] = probe.farEndDown == 0 ? 1 : 0;
      break;
    default: {
      // Nothing at foot height: a face above that only a jump reaches.
      float yaw = 0.0f, rx = 0.0f, rz = 0.0f;
      // The raised search runs only after every test of the probe has failed, so a face reachable
      // from the ground is preferred to one that needs a jump.
      rpgActorGetRot(actor, &rx, &yaw, &rz);
      Vector3 at{};
      float height = 0.0f;
      const int32_t index = rdClimbFindRaisedFace(w->climb, p, yaw, &at, &height);
      if (index < 0) break;
      c->kind = kRpgContactClimbWall;
      c->faceIndex = index;
      put3(c->faceNormal, normalOf(w->climb.polygons[index]));
      put3(c->point, at);
      c->wallHeight = height;
      break;
    }
  }
}

int32_t faceCount() {
  const CollisionWork* w = rdCollisionGetWork();
  return w != nullptr && w->climb.polygons != nullptr ? w->climb.polygonCount : 0;
}

// Copies corners and normal out, so the movement holds no pointer into the climb set. A missing
// set counts as no faces, which makes every index out of range.
bool face(int32_t index, RpgMoveFace* out) {
  const CollisionWork* w = rdCollisionGetWork();
  if (w == nullptr || out == nullptr || index < 0 || index >= faceCount()) return false;
  const ClimbPolygon& p = w->climb.polygons[index];
  for (int32_t v = 0; v < 3; ++v) {
    const Vector3& c = corner(p.triangle, v);
    put3(out->v[v], c);
  }
  put3(out->normal, normalOf(p));
  return true;
}

bool rayFace(RpgMoveFaceRay* out, int32_t index, const float from[3], const float to[3]) {
  const CollisionWork* w = rdCollisionGetWork();
  if (out == nullptr || w == nullptr || index < 0 || index >= faceCount()) return false;
  TraversalProbe r{};
  rdClimbMove(&r, w->climb, index, {from[0], from[1], from[2]}, {to[0], to[1], to[2]});
  const int32_t reached = r.polygon != nullptr ? static_cast<int32_t>(r.polygon - w->climb.polygons) : index;
  *out = RpgMoveFaceRay{};
  // A move that ends on another face is reported as a hit, so the movement takes the new face.
  out->kind = r.kind == kClimbMoveSurface ? (reached != index ? 3 : 0) : r.kind;
  for (int i = 0; i < 3; ++i) out->point[i] = r.grab[i];
  out->face = reached;
  return true;
}

}  // namespace climbk

void rdCollisionRegisterTraversal() {
  // The current table is read first and only four entries are replaced, so the other movement
  // operations stay as they were set.
  RpgMoveOps ops = rpgMoveGetOps();
  ops.rayContact = climbk::rayContact;
  ops.faceCount = climbk::faceCount;
  ops.face = climbk::face;
  ops.rayFace = climbk::rayFace;
  rpgMoveSetOps(ops);
}
