#pragma once
// RD_Collision, the dungeon's collision task. While the part opens it turns the four collision models
// into triangle sets one piece a frame, builds walls and a jump set on RD_CollisionWallThread when
// the part has no wall model, and the flat ground buffer of the maps; then it suspends itself. Once
// enabled it picks the player's target object, keeps the field enemies on the ground and records the
// player's position. Its entry points give the player, field enemies, battle and event scenes ground
// height, wall slide with enemy push-out and encounter start, slope slide and per-enemy cut sets.
// Every query answers false, null or 0 without a dungeon or a collision work.

#include <atomic>
#include <cstdint>

#include "game/dungeon/CollisionClimb.h"
#include "game/dungeon/CollisionSet.h"

struct PruvTask;
class PruvTaskManager;
struct RpgActor;
struct RdEnemyWork;
struct RbTriangleSet;

// Thread flag bits.
constexpr uint32_t kRdCollisionThreadStarted = 0x1;
constexpr uint32_t kRdCollisionThreadFinished = 0x2;

// Wall quads stand this far above and reach this far below an open ground edge.
constexpr float kRdCollisionWallUp = 24.0f;
constexpr float kRdCollisionWallDown = 1.0f;
// Open edges shorter than this in x and z give no wall.
constexpr float kRdCollisionWallMinEdge = 0.1f;
// Steeper than 35 degrees (n.y below its cosine) or facing down.
constexpr float kRdCollisionSteepCos = 0.81915f;

// The battle reads the sets by their place: keep the order.
struct CollisionWork {
  PruvTask** handleSlot;
  int32_t state;  // 0 building, 1 running
  // Bit 1 is set last by the wall thread (release); the main thread reads it with acquire.
  std::atomic<uint32_t> threadFlags;
  CollisionTriangleSet ground;
  CollisionTriangleSet wall;
  CollisionTriangleSet roof;
  CollisionTriangleSet camera;
  int32_t jumpCountCopy;
  CollisionTriangleSet jump;
  CollisionColorSet colors;
  ClimbSet climb;
  CrawlPath* crawlList;
  int32_t crawlCount;
  RopePath* ropeList;
  int32_t ropeCount;
  float* guideMap;  // 30 floats (three 40-byte vertices) per ground triangle
  // After the stored fields: build progress, the wall thread's kernel slot (-1 none) and what it
  // hands over (walls and jump set, moved into the sets on the main thread).
  uint8_t crawlDone;
  uint8_t ropeDone;
  int32_t wallThread;
  void* wallStage;
};

// Cache flag bits.
constexpr uint32_t kRdEnemyCutGround = 0x1;
constexpr uint32_t kRdEnemyCutWall = 0x2;

struct EnemyCollisionCache {
  uint32_t flags;
  float x, y, z;
  float radius;
  CollisionTriangleSet ground;
  CollisionTriangleSet wall;
  CollisionColorSet colors;
};

// Floats per ground triangle in the guide-map buffer (three vertices of x, 0, z, 1, rgba, 0, 0).
constexpr int32_t kRdGuideMapFloats = 30;

// ---- Task ----
PruvTask* rdCollisionCreate(PruvTask** slot, CollisionWork* work);
int rdCollisionTaskProc(PruvTaskManager* manager, int type, PruvTask* task);
// One frame: the build in state 0 (state 1 and self-disable once done), the field step in state 1.
void rdCollisionStep(CollisionWork* work, PruvTask* task);
// 1 once everything is built, else 0 (one piece of work a frame).
int32_t rdCollisionBuild(CollisionWork* work);
// Waits for a running wall thread, then frees every set and buffer.
void rdCollisionRelease(CollisionWork* work);
bool rdCollisionStartWallThread(CollisionWork* work);
// The wall thread's work, callable directly: walls of open ground edges and the jump set.
void rdCollisionBuildWalls(CollisionWork* work);
bool rdCollisionIsSteep(const CollisionTriangle& t);
// What the wall thread would make of a ground: its open edges, wall triangles and steep triangles.
struct RdWallSummary {
  int32_t openEdges;
  int32_t wallTriangles;
  int32_t steep;
};
RdWallSummary rdCollisionSummariseGround(const CollisionTriangle* ground, int32_t count);
// Two triangles of a wall quad over p->q.
void rdCollisionWallQuad(const Vector3& p, const Vector3& q, CollisionTriangle out[2]);

// ---- Queries ----
CollisionWork* rdCollisionGetWork();
bool rdCollisionIsReady();
bool rdCollisionGetGroundHeight(float x, float z, float* height);
int32_t rdCollisionFindGroundTriangle(float x, float z, float* height);
// The actor's wall slide and enemy push-out (null set: the work's walls); true when a wall or an
// enemy was touched. The player passes (player, true, false, null).
bool rdCollisionMoveActor(RpgActor* actor, bool encounter, bool pushBack, const CollisionTriangleSet* walls);
bool rdCollisionSlideWalls(RpgActor* actor, bool player, bool pushBack, const CollisionTriangleSet* walls);
RdEnemyWork* rdCollisionPushFromEnemies(RpgActor* actor, bool pushBack);
bool rdCollisionEnemyStep(RdEnemyWork* enemy);
bool rdCollisionSlideOffSlopes(RpgActor* actor);
bool rdCollisionStartEncounter(RdEnemyWork* enemy);
void rdCollisionRaiseActor(RpgActor* actor);
void rdCollisionLowerActor(RpgActor* actor);
void rdCollisionSnapEnemies();
// Contact kind of a touched field enemy: 1 from behind (cosine below -0.5) or in motion 7, 0 once plan
// 9 is done, 2 (and the first strike off) once plan 10 is done.
uint32_t rdCollisionEncounterKind(bool motion7, const Vector3& player, float yaw, const Vector3& enemy, bool plan9,
                                  bool plan10, bool* firstStrikeOff);

// ---- The battle field's copies ----
// Set `kind` (0 ground, 1 walls, 2 roof, 3 camera) cut to the triangles whose three corners lie within
// `radius` of the centre horizontally, moved by -centre, into an interface-heap block the battle frees.
// No materials (null). False without a built collision or for an unknown kind.
bool rdCollisionCutForBattle(int32_t kind, float cx, float cy, float cz, float radius, RbTriangleSet* out,
                             int32_t** materials);
// The eye distance the battle's copied ground and camera sets (b: camera, a: roof) allow the game
// camera, measured from its target along its view line: the camera's distance when nothing is hit.
// False when all three sets are empty.
bool rdCollisionBattleCameraDistance(const RbTriangleSet* ground, const RbTriangleSet* b, const RbTriangleSet* a,
                                     float* distance);
// Hands the battle field its collision queries.
void rdCollisionRegisterBattle();

// ---- Target pick ----
// What the pick needs of one dungeon object.
struct RdTargetCandidate {
  bool present;  // exists and in state 2
  int32_t kind;
  Vector3 position;
  float radius;
  bool markerActive;
  int32_t markerKind;
  bool markerHasData;
  bool markerHeld;  // a location whose event was asked while the leader stands on it
  float markerValue;
  const void* marker;
};
// The object the player may act on (-1 none): touched ones always, faced ones within 1.5, the nearest
// first found. A touched flag object is reported in flagObject instead (and -1 returned), unless its
// marker is held; a held one is chosen like any other object.
int32_t rdCollisionChooseTarget(const RdTargetCandidate* candidates, int32_t count, const Vector3& player, float yaw,
                                float playerRadius, bool specialMotion, int32_t* flagObject);
// Runs first each frame: hands the choice to the objects, or a touched flag object's event to the mode
// switch; lets go of each held location the leader no longer touches.
void rdCollisionPickTarget();
struct RdCollisionObjectHooks {
  int32_t (*candidates)(RdTargetCandidate* out, int32_t capacity) = nullptr;
  void (*setTarget)(int32_t object) = nullptr;  // -1 none
  void (*releaseHeld)(int32_t object) = nullptr;
};
void rdCollisionSetObjectHooks(const RdCollisionObjectHooks& hooks);

// ---- Field-enemy cut sets ----
bool rdCollisionUpdateEnemyGroundCut(EnemyCollisionCache* cache, float x, float y, float z, float radius);
bool rdCollisionUpdateEnemyWallCut(EnemyCollisionCache* cache, float x, float y, float z, float radius);
void rdCollisionReleaseEnemyCache(EnemyCollisionCache* cache);
void rdCollisionReleaseEnemyGround(EnemyCollisionCache* cache);
void rdCollisionReleaseEnemyWall(EnemyCollisionCache* cache);
// A null cache counts as valid for the single tests.
bool rdCollisionEnemyGroundValid(const EnemyCollisionCache* cache);
bool rdCollisionEnemyWallValid(const EnemyCollisionCache* cache);
bool rdCollisionEnemyCutsValid(const EnemyCollisionCache* cache);

// ---- Flag words and vertex raising ----
void rdCollisionFlagSet(uint32_t* flags, uint32_t bit);
void rdCollisionFlagClear(uint32_t* flags, uint32_t bit);
bool rdCollisionFlagTest(uint32_t flags, uint32_t bit);
bool rdCollisionFlagsEmpty(uint32_t flags);
void rdCollisionFlagsReset(uint32_t* flags);
// Raises y of the first corner equal to the point (1e-4 in each coordinate) by the amount.
bool rdCollisionRaiseVertex(CollisionTriangle* t, const Vector3& p, float amount);
bool rdCollisionRaiseVertex2(CollisionTriangle* t, const Vector3& p, const Vector3& q, float amount);

// What the player layer answers for the collision (empty: no special motion, not motion 7).
struct RdCollisionPlayerHooks {
  bool (*isSpecialMotion)() = nullptr;
  bool (*isSpecialMotionCommitted)() = nullptr;
  bool (*isInMotion7)() = nullptr;
  void (*requestStop)(int32_t value) = nullptr;
};
void rdCollisionSetPlayerHooks(const RdCollisionPlayerHooks& hooks);
