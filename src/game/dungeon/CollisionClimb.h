#pragma once
// Climbable faces, crawl passages and ropes. The climbing set is built from the ground triangles that
// carry the climbing colour mark: polygons linked across bit-identical shared edges, exits where an
// open edge meets walkable ground, and a 32 x 32 grid for the face search. Crawl passages and ropes
// are pairs of "crawlA/B%02u" and "ropeA/B%02u" nodes of the ground model. Each frame the field
// movement asks which of them the actor could take, and while climbing moves a point across the faces.

#include <cstdint>

#include "game/dungeon/CollisionSet.h"

struct RpgActor;
struct TraversalProbe;

struct ClimbEdge {
  Vector3 start;
  Vector3 end;
  Vector3 direction;  // unit; left as end - start when of length 0
  float length;
};

// Exit kinds of an open edge.
constexpr int16_t kClimbExitNone = 0;  // blocked
constexpr int16_t kClimbExitTop = 1;
constexpr int16_t kClimbExitBottom = 2;

struct ClimbLink {
  int16_t polygon;  // -1 when the edge is open
  int16_t edge;
  int16_t exitKind;
};

struct ClimbPolygon {
  CollisionTriangle triangle;
  ClimbEdge edges[3];  // A->B, B->C, C->A
  ClimbLink links[3];
  float bounds[6];  // min x, y, z, max x, y, z
};

struct ClimbExit {
  int16_t polygon;
  int16_t edge;
  int16_t ground;  // the ground triangle on the other side
};

struct ClimbCell {
  int16_t first;
  int16_t count;
};

constexpr int32_t kClimbGridSize = 32;
constexpr int32_t kClimbIndexCapacity = 16384;
// The index list stops before this many entries.
constexpr int32_t kClimbIndexLimit = 0x3FFF;

struct ClimbSet {
  ClimbPolygon* polygons;
  int32_t polygonCount;
  ClimbExit* topExits;
  int32_t topExitCount;
  ClimbExit* bottomExits;
  int32_t bottomExitCount;
  Vector3 min;
  Vector3 max;
  Vector3 extent;
  Vector3 cell;
  int32_t indexCount;
  uint16_t* indices;
  ClimbCell cells[kClimbGridSize * kClimbGridSize];  // cell (x, z) at x * 32 + z
};

struct CrawlPath {
  Vector3 a;
  Vector3 b;
};

struct RopePath {
  Vector3 a;
  Vector3 b;
  uint8_t aDown;  // that end node's z axis points down
  uint8_t bDown;
  float length;
  Vector3 direction;  // unit a -> b, zero when the length is 0
  Vector3 midpoint;
};

// Probe kinds.
constexpr int32_t kTraversalNone = 0;
constexpr int32_t kTraversalClimbDown = 1;
constexpr int32_t kTraversalClimbFace = 2;
constexpr int32_t kTraversalCrawl = 4;
constexpr int32_t kTraversalRopeCatch = 5;
constexpr int32_t kTraversalRopeEnd = 6;

// Climb-move result kinds.
constexpr int32_t kClimbMoveSurface = 0;
constexpr int32_t kClimbMoveTopExit = 1;
constexpr int32_t kClimbMoveBottomExit = 2;
constexpr int32_t kClimbMoveBlocked = 3;

// Passages and ropes: node pairs 00..31.
constexpr int32_t kClimbPathSlots = 32;
constexpr float kRopeCatchRaise = 1.2f;
constexpr float kRopeCatchReach = 0.8f;
constexpr float kCrawlOvershoot = 1.5f;
// How far from a climbable face the actor may take hold of it. Without a wall model the face also
// bounds the walk (it is steep ground), and the slide holds a radius-1 actor its skin beyond 1.0.
constexpr float kClimbFaceReach = 1.0f + 2.0f * kRpgCollisionSkin;

// ---- Build ----
// 2 when built; 3 when an argument is missing, the set has polygons, no triangle is marked, memory
// runs out, or the index list overflows (the grid then stays partly filled).
int32_t rpgCollisionBuildClimb(ClimbSet* set, const CollisionTriangleSet* ground, const CollisionColorSet* colors);
// 3 when already built or there is no ground model; 2 when built (also with no passages).
int32_t rpgCollisionLoadCrawl(CrawlPath** list, int32_t* count, uint8_t* built);
int32_t rpgCollisionLoadRope(RopePath** list, int32_t* count, uint8_t* built);
void rpgCollisionFreeClimb(ClimbSet* set);
void rpgCollisionFreeCrawl(CrawlPath** list, int32_t* count);
void rpgCollisionFreeRope(RopePath** list, int32_t* count);
// A rope between two node positions with their z axes.
RopePath rpgCollisionMakeRope(const Vector3& a, const Vector3& aAxis, const Vector3& b, const Vector3& bAxis);

// ---- Queries ----
// What the probe needs of the actor.
struct ClimbProbeInput {
  Vector3 position;
  float yaw;
  float radius;
  float ropeDelay;
  bool stick;         // the stick gives a direction
  Vector3 stickUnit;  // y 0
};
void rdClimbProbe(TraversalProbe* probe, const ClimbProbeInput& in, const ClimbSet& climb, const CrawlPath* crawl,
                  int32_t crawlCount, const RopePath* ropes, int32_t ropeCount);
// Probe for the actor against the running dungeon's sets; nothing without an actor or a work.
void rdCollisionProbeTraversal(TraversalProbe* probe, RpgActor* actor);
// A climbable face the actor faces whose lowest reachable part hangs above its feet, within the
// height a jump to grab reaches (kClimbGrabJumpReach): the polygon index, or -1. `point` is where a
// level probe first meets the face; `height` how far the face's bottom lies above the feet.
constexpr float kClimbGrabJumpReach = 1.1f;
int32_t rdClimbFindRaisedFace(const ClimbSet& climb, const Vector3& feet, float yaw, Vector3* point, float* height);
// Moves F -> G across the climbing polygons, starting on `polygon` (an index into the set).
void rdClimbMove(TraversalProbe* result, const ClimbSet& climb, int32_t polygon, const Vector3& from, const Vector3& to);
void rdCollisionClimbMove(TraversalProbe* result, const ClimbPolygon* polygon, const Vector3& from, const Vector3& to);
// direction = end - start made unit (when its length is above 0), length its length.
void rdCollisionPathSegmentInit(const Vector3& start, const Vector3& end, Vector3* direction, float* length);

// The field movement's contact ray, face list and face ray, answered from the traversal data.
void rdCollisionRegisterTraversal();
