#pragma once
// Collision triangle sets and the actor queries on them: ground height, the ground snap, the
// horizontal wall slide, sliding off steep slopes, pushing actors apart, keeping an actor in a circle
// and local cut copies around a centre. Every query takes its triangle array and count, so the
// dungeon's own sets, the field enemies' cut sets and the battle field's copies serve alike.

#include <cstdint>

#include "graphics/math/VectorMath.h"

struct RpgActor;
struct IsmObject;

struct CollisionTriangle {
  Vector3 a, b, c;
  // Sets read from a model store the unit normal ((0, 1, 0) for a degenerate triangle); built walls
  // leave it zero, so queries compute normals from the corners unless stated otherwise.
  Vector3 n;
};
static_assert(sizeof(CollisionTriangle) == 48);

struct CollisionTriangleSet {
  int32_t count;
  CollisionTriangle* triangles;
};

// Colours of corners A, B and C, four components each (0..1).
struct CollisionColor {
  float a[4];
  float b[4];
  float c[4];
};
static_assert(sizeof(CollisionColor) == 48);

struct CollisionColorSet {
  int32_t count;
  CollisionColor* colors;
};

// Model kinds of a part's four collision models.
constexpr int32_t kRpgCollisionGround = 0;
constexpr int32_t kRpgCollisionWall = 1;
constexpr int32_t kRpgCollisionRoof = 2;
constexpr int32_t kRpgCollisionCamera = 3;

// Build step results.
constexpr int32_t kRpgCollisionLoading = 1;
constexpr int32_t kRpgCollisionBuilt = 2;
constexpr int32_t kRpgCollisionDone = 3;

// Skin kept between a swept sphere and what it touches.
constexpr float kRpgCollisionSkin = 0.01f;
// Cut sets grow by this many records.
constexpr int32_t kRpgCollisionCutStep = 64;

// ---- Loading and freeing ----
// 3 when the set has an array already, nothing can be read or reading fails (set left empty); 1 while
// a part scene loads; 2 when built in this call.
int32_t rpgCollisionLoadSet(CollisionTriangleSet* set, int32_t kind);
int32_t rpgCollisionLoadColors(CollisionColorSet* set, int32_t kind);
// The same from a given model (the part's scene model of that kind in the calls above).
int32_t rpgCollisionReadSet(CollisionTriangleSet* set, const IsmObject* model, const char* name);
int32_t rpgCollisionReadColors(CollisionColorSet* set, const IsmObject* model, const char* name);
// 2 and `count` zeroed records; 3 for a null set, count < 1, a set with an array, or no memory.
int32_t rpgCollisionAllocSet(CollisionTriangleSet* set, int32_t count, const char* name);
void rpgCollisionFreeSet(CollisionTriangleSet* set);
void rpgCollisionFreeColors(CollisionColorSet* set);
void* rpgCollisionAlloc(int64_t size, const char* name);
void rpgCollisionFree(void* block);

// Climbable ground: int(third colour component of corner A x 11) == 1.
bool rpgCollisionIsClimbMark(const CollisionColor& color);

// ---- Ground ----
// Index of the first triangle (set order) whose vertical projection holds (x, z), -1 when none.
int32_t rpgCollisionFindGround(float x, float z, const CollisionTriangle* triangles, int32_t count, float* height);
bool rpgCollisionHasGround(float x, float z, const CollisionTriangle* triangles, int32_t count, float* height);
// Puts the actor on the triangle under it (the last one found is tried first).
bool rpgCollisionSnapToGround(RpgActor* actor, const CollisionTriangle* triangles, int32_t count);
// Snap at the current position, else at the stored one; unmoved when neither has ground.
bool rpgCollisionTestActorMove(RpgActor* actor, const CollisionTriangle* triangles, int32_t count);

// ---- Walls and slopes ----
// Horizontal wall slide from the stored to the current position; true when something was hit.
bool rpgCollisionSlideActor(RpgActor* actor, const CollisionTriangle* walls, int32_t wallCount,
                            const CollisionTriangle* jumps, int32_t jumpCount, bool recursion, float jumpScale);
bool rpgCollisionSlideActorWalls(RpgActor* actor, const CollisionTriangle* walls, int32_t wallCount, bool recursion,
                                 float jumpScale);
// The sweep slide itself: from start to end with motion m, at most three levels deep.
bool rpgCollisionSweepSlide(const Vector3& end, const Vector3& start, const Vector3& motion, float radius,
                            const CollisionTriangle* walls, int32_t wallCount, const CollisionTriangle* jumps,
                            int32_t jumpCount, Vector3* out, int32_t depth, bool recursion, float jumpScale);
// Moves an actor that sank into a steep triangle off it; false only without an actor or jump triangles.
bool rpgCollisionSlideOffSlopes(RpgActor* actor, const CollisionTriangle* walls, int32_t wallCount,
                                const CollisionTriangle* jumps, int32_t jumpCount);

// ---- Circles ----
bool rpgCollisionPushCircle(RpgActor* actor, float cx, float cz, float radius, bool push, bool pushBack);
bool rpgCollisionPushActor(RpgActor* actor, const RpgActor* other, bool push, bool pushBack);
// False when the actor's circle lies inside; else pulls it back in (y = the centre's) and true.
bool rpgCollisionKeepInCircle(float cx, float cy, float cz, RpgActor* actor, float radius);

// ---- Cut sets ----
// The source triangles reaching the circle (x and z only), with their colours when `outColors` is set.
void rpgCollisionCutArea(CollisionTriangleSet* out, const CollisionTriangleSet* source, float x, float y, float z,
                         float radius, CollisionColorSet* outColors, const CollisionColorSet* sourceColors);
void rpgCollisionCutWalls(CollisionTriangleSet* out, const CollisionTriangleSet* source, float x, float y, float z,
                          float radius);

// ---- Actor position helpers (through the unit, relative to the origin) ----
Vector3 rpgCollisionActorPos(const RpgActor* actor);
void rpgCollisionSetActorPos(RpgActor* actor, const Vector3& p);
