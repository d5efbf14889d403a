#pragma once
// The battle field's small sub-tasks around the actors:
//  - "RB_Draw" holds the battle's scene object list (actors, scripts, work files, the field world),
//    through which they are shown, hidden, advanced and released together, and brackets script scenes;
//  - "RB_GroundArea" runs the ground display script: up to four circles or block grids on the ground
//    (the move range, skill areas);
//  - "RB_Cursor" marks the acting unit and up to 14 targets;
//  - "RB_Collision" cuts the dungeon's collision around the arena, keeps the standing actors on the
//    ground, out of the walls and apart, shows the arena-edge marker and keeps the camera out of the
//    geometry.

#include <cstdint>

#include "game/rpg/RpgSceneObjects.h"
#include "runtime/util/Tween.h"
#include "script/work/JsWork.h"

struct BattleWork;
struct CwdLoaderSlot;
struct DbSkillArea;
struct PruvTask;
struct RbCharaWork;
struct RpgActor;
struct Stcm2LoaderSlot;

// ---- RB_Draw ----
constexpr int32_t kRbDrawObjects = 51;

struct RbDrawWork {
  PruvTask** handleSlot;
  RpgSceneObjectEntry entries[kRbDrawObjects];
  RpgSceneObjectList list;
};

PruvTask* rbDrawCreate(BattleWork* battle, PruvTask** slot);
RbDrawWork* rbDrawGetWork();
bool rbDrawAdd(RbCharaWork* actor);
// Registers a script slot as a scene object (held by battle scenes, stopped with the list).
bool rbDrawAddScript(Stcm2LoaderSlot* script);
// label's thread through the list; priority -1 means 200. The thread id or -1.
int32_t rbDrawStartThread(Stcm2LoaderSlot* script, const char* label, int32_t priority);
// Registers the work file and starts its works on `transform`; a file already registered starts
// another set of works on the new transform.
bool rbDrawAddWork(CwdLoaderSlot* file, JsWorkRoot* transform);
bool rbDrawAddWorld();
void rbDrawForget(const void* object);
bool rbDrawContains(const void* object);
void rbDrawSetVisible(bool show);
void rbDrawBeginScene(int32_t mode);
void rbDrawEndScene(int32_t mode);

// ---- RB_GroundArea ----
constexpr int32_t kRbGroundDisplays = 4;
constexpr int32_t kRbGroundGrid = 15;

struct RbGroundWork {
  PruvTask** handleSlot;
  int32_t ready;
  Stcm2LoaderSlot* script;
  int32_t threads[kRbGroundDisplays];  // -1: not shown
};

PruvTask* rbGroundCreate(BattleWork* battle, PruvTask** slot);
bool rbGroundIsReady();
bool rbGroundShowCircle(int32_t display, float x, float y, float z, float radius, bool blockMode);
bool rbGroundShowBlocks(int32_t display, float x, float y, float z, float radius, float rotation,
                        const DbSkillArea* area);
void rbGroundSetCentre(int32_t display, float x, float y, float z);
bool rbGroundIsShown(int32_t display);
// mode 1 asks the script for its second way of ending.
void rbGroundHide(int32_t display, int32_t mode);

// ---- RB_Cursor ----
constexpr int32_t kRbCursorTargets = 14;

struct RbCursorWork {
  PruvTask** handleSlot;
  int32_t state;  // 0 hidden, 1 showing, 2 shown
  TweenCurve fade;
  CwdLoaderSlot* selectFile;
  JsWorkRoot select;
  CwdLoaderSlot* targetFile;
  JsWorkRoot targets[kRbCursorTargets];
};

PruvTask* rbCursorCreate(BattleWork* battle, PruvTask** slot);
RbCursorWork* rbCursorGetWork();
void rbCursorShow(bool show);

// ---- RB_Collision ----
// A triangle set: `count` triangles of 12 floats (three corners, then the normal).
struct RbTriangleSet {
  int32_t count;
  float* triangles;
};

// What the dungeon's collision gives the battle; the dungeon registers it. Without it the sets stay
// empty, the ground answers nothing and the actors keep the heights they are given. Sets and material
// tables that `cutSet` fills come from the interface heap; the battle frees them.
struct RbCollisionQueries {
  // The triangles of the dungeon's set `kind` (0 ground, 1 walls, 2 and 3 camera) that lie within
  // `radius` of the centre, moved by -centre; for kind 0 also their materials (one word a triangle).
  bool (*cutSet)(int32_t kind, float cx, float cy, float cz, float radius, RbTriangleSet* out,
                 int32_t** materials) = nullptr;
  bool (*groundHeight)(const RbTriangleSet* set, float x, float z, float* y) = nullptr;
  // Puts the actor on the ground of the set (trying its stored position when that fails).
  bool (*testActorMove)(RpgActor* actor, const RbTriangleSet* set) = nullptr;
  bool (*pushOutOfWalls)(RpgActor* actor, const RbTriangleSet* set) = nullptr;
  // The largest eye distance the three sets (ground, camera B, camera A) allow, into `distance`.
  bool (*cameraDistance)(const RbTriangleSet* ground, const RbTriangleSet* b, const RbTriangleSet* a,
                         float* distance) = nullptr;
};
void rbCollisionSetQueries(const RbCollisionQueries& queries);

constexpr uint32_t kRbCollisionNoSeparation = 0x1;
constexpr uint32_t kRbCollisionGroundCopied = 0x2;
constexpr uint32_t kRbCollisionWallsCopied = 0x4;
constexpr uint32_t kRbCollisionCameraACopied = 0x8;
constexpr uint32_t kRbCollisionCameraBCopied = 0x10;
constexpr uint32_t kRbCollisionFixedFocus = 0x20;
constexpr uint32_t kRbCollisionFocusApplied = 0x40;

struct RbCollisionWork {
  PruvTask** handleSlot;
  int32_t state;  // 0 building, 1 running
  uint32_t flags;
  RbTriangleSet ground, walls, cameraA, cameraB;
  int32_t materialCount;
  int32_t* materials;
  TweenCurve fade;  // the arena-wall marker's alpha
  CwdLoaderSlot* wallMarker;
  JsWorkRoot wallTransform;
  void* focusObject;
  float focusPoint[3];
};

PruvTask* rbCollisionCreate(BattleWork* battle, PruvTask** slot);
RbCollisionWork* rbCollisionGetWork();
void rbCollisionSetFlags(uint32_t bits, bool on);
bool rbCollisionGround(float x, float z, float* y);
bool rbCollisionTestAt(RbCharaWork* actor, float x, float z);
bool rbCollisionPushActors(RbCharaWork* actor, bool clamped);
bool rbCollisionIsFree(float x, float y, float z, float margin);
void rbCollisionSetFocusObject(void* object, const float* position);
void rbCollisionSetFocusPoint(float x, float y, float z);
void rbCollisionClearFocus();
void rbCollisionAreaFade(bool show);
// The acting unit's actor: the turn's, else the first of the action order.
RbCharaWork* rbFieldActingActor();
// Fills the battle's parts table with the field modules.
struct BattleParts;
void rbFieldFillParts(BattleParts* parts);
