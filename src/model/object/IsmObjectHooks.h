#pragma once
// What model objects need from above and below them. The game core, built above the model layer, owns
// the frame's phases, the 3D-model and shadow-caster counters, the camera and the battle's deferred
// toon list: it registers them as IsmGameCoreHooks (until it exists, ismPhasesCreate stands in). The
// face animation, also above, registers IsmFaceOps. The GPU calls of the draw callbacks go through
// IsmDrawHost, which defaults to the model renderer and the GPU layer; tests record it instead.

#include <cstddef>
#include <cstdint>

#include "runtime/task/PruvTask.h"

struct CIsm2RuntimeDB;
struct IsmObject;
struct Matrix44;
struct TextureRecord;

// Objects whose toon draw waits for the battle's own pass (highlighted ones): at most 4 a frame.
constexpr int32_t kIsmDeferredToonMax = 4;
struct IsmDeferredToonList {
  int32_t count;
  IsmObject* objects[kIsmDeferredToonMax];
};

using IsmPhaseAdder = PruvTask* (*)(const char* name, int32_t priority, PruvTaskCallback callback, void* work);

struct IsmGameCoreHooks {
  // Children of the phases with task flags 24 (no creation or destruction call).
  IsmPhaseAdder addIsmAnmStartTask = nullptr;
  IsmPhaseAdder addDrawSolidDungeonTask = nullptr;
  IsmPhaseAdder addDrawSolidTask = nullptr;
  IsmPhaseAdder addDrawEffectTask = nullptr;
  IsmPhaseAdder addDrawSolidEdgeTask = nullptr;
  IsmPhaseAdder addDrawShadowTask = nullptr;
  // The counters clamp at 0.
  void (*addModelCount)(int32_t delta) = nullptr;
  void (*addShadowCasterCount)(int32_t delta) = nullptr;
  // The camera of the frame: view-projection and view (row vectors), eye and yaw (radians).
  const Matrix44* (*viewProjection)() = nullptr;
  const Matrix44* (*view)() = nullptr;
  void (*cameraEye)(float out[3]) = nullptr;
  float (*cameraYaw)() = nullptr;
  // The battle's list; null outside battle.
  IsmDeferredToonList* (*deferredToonList)() = nullptr;
  // The save image's plan 13 (the toon outline shows once it is done).
  bool (*plan13Done)() = nullptr;
  // The database's global texture of a slot (the body effect's particles).
  TextureRecord* (*globalTexture)(int32_t slot) = nullptr;
};

void ism2SetGameCoreHooks(const IsmGameCoreHooks& hooks);
const IsmGameCoreHooks& ism2GetGameCoreHooks();

struct IsmFaceOps {
  void* (*create)(const void* data, size_t size) = nullptr;
  void (*release)(void* face) = nullptr;
  void (*update)(void* face, float frameRate) = nullptr;
  void (*draw)(void* face) = nullptr;
  int32_t (*textureCount)(const void* face) = nullptr;
  const char* (*textureName)(const void* face, int32_t i) = nullptr;
  bool (*setTexture)(void* face, int32_t i, TextureRecord* texture) = nullptr;
  bool (*setPattern)(void* face, int32_t pattern) = nullptr;
  TextureRecord* (*surface)(const void* face) = nullptr;
  TextureRecord* (*blowSurface)(const void* face) = nullptr;
  // The face phases (FaceAnmStart, FaceAnmEnd).
  IsmPhaseAdder addStartTask = nullptr;
  IsmPhaseAdder addEndTask = nullptr;
};

void ism2SetFaceOps(const IsmFaceOps& ops);
const IsmFaceOps& ism2GetFaceOps();

struct IsmDrawHost {
  void (*drawModel)(CIsm2RuntimeDB* handle, int32_t blend, const Matrix44* modelViewProjection,
                    const Matrix44* modelView, const Matrix44* modelWorld, const Matrix44* root);
  void (*cullMode)(uint32_t code);  // 0 off, 1 back faces, 2 front faces
  void (*frontDepthFunc)(uint32_t compare);
  void (*backDepthFunc)(uint32_t compare);
  void (*frontDepthWrite)(uint32_t code);  // 0 enables, 0x100000 disables
  void (*backDepthWrite)(uint32_t code);
  bool (*shadowPassOpen)();
  const Matrix44* (*lightViewProjection)();
};

// The model renderer and the GPU layer.
const IsmDrawHost& ism2DefaultDrawHost();
// Null restores the defaults; the host must outlive its use.
void ism2SetDrawHost(const IsmDrawHost* host);
const IsmDrawHost& ism2DrawHost();
