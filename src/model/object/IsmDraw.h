#pragma once
// Draw tasks of model objects. Starting a draw hangs tasks under the game core's phases: an
// animation-order task (IsmAnmStart) that composes the object's matrix and hands the frame's
// transform, colour and step to the runtime, then the solid, toon, edge and shadow draws. Tasks are
// made on the first start and afterwards only enabled and disabled; they die with the object. Each
// start adds to the game core's 3D-model or shadow-caster counter and each stop takes it back,
// whether or not the task was already running, so callers pair them.

#include <cstdint>

#include "runtime/task/PruvTask.h"

struct IsmDeferredToonList;
struct IsmObject;

bool ism2ObjStartDraw(IsmObject* obj, int32_t priority, PruvTask* parent);
bool ism2ObjStartDrawToon(IsmObject* obj, int32_t priority, PruvTask* parent);
bool ism2ObjStartDrawEdge(IsmObject* obj, int32_t priority);
bool ism2ObjStartDrawShadow(IsmObject* obj, int32_t priority);
bool ism2ObjStopDraw(IsmObject* obj);
bool ism2ObjStopDrawEdge(IsmObject* obj);
bool ism2ObjStopDrawShadow(IsmObject* obj);
bool ism2ObjIsDrawing(const IsmObject* obj);
bool ism2ObjIsDrawingShadow(const IsmObject* obj);
// Parts: bit 0 the draw tasks, bit 1 the shadow task, bit 2 the edge task. Only a change of a task's
// state moves its counter, so off then on leaves the counters as they were.
enum : uint32_t { kIsmPartDraw = 1, kIsmPartShadow = 2, kIsmPartEdge = 4 };
bool ism2ObjSetVisible(IsmObject* obj, bool on, uint32_t parts);
// The battle's task that toon-draws the deferred objects and empties the list.
PruvTask* ism2ObjCreateDrawToonTask(IsmDeferredToonList* list, int32_t priority);
bool ism2ObjSetDrawPriority(IsmObject* obj, int32_t priority);
// The model renderer's pass word: the scene's DrawSolid phase sets 0, the unit preview 2 for its
// off-screen pass and 1 after it. The off-screen target is bound only while the pass runs, so in pass 2
// a highlighted toon draw is drawn at once rather than deferred to the list drawn after it (which would
// put the model into the scene instead of the picture).
void ism2SetRenderPassWord(int32_t word);
int32_t ism2GetRenderPassWord();
bool ism2ObjSetShadowPriority(IsmObject* obj, int32_t priority);

// ---- Body-joint effect ---------------------------------------------------------------------------------
// A glow of particles over a character's limbs. The owner keeps the record, sets each particle's
// phase rates and texture slot (a database global texture) and hands it to ism2ObjSetBodyFx.
constexpr int32_t kIsmBodyJoints = 17;
constexpr int32_t kIsmBodyPairs = 13;
constexpr int32_t kIsmBodyPoints = kIsmBodyJoints + kIsmBodyPairs * 3;  // 56
constexpr int32_t kIsmBodyParticleCapacity = 128;

struct IsmBodyFxJoint {
  const char* name;  // null while unbound
  int32_t node;      // entry of the model's node section
  int32_t stringIndex;
  float size;
};

struct IsmBodyFxParticle {
  float position[3];
  float size;
  float phase[2];
  float rate[2];  // per frame at 60 frames per second
  int32_t textureSlot;
};

struct IsmBodyFx {
  int32_t scheme = -1;  // the joint-name scheme bound, -1 for none
  IsmBodyFxJoint joints[kIsmBodyJoints] = {};
  float lastPosition[3] = {};
  float motion[3] = {};  // this frame's movement, turned into the camera's yaw
  bool hasLast = false;
  float points[kIsmBodyPoints][4] = {};  // x, y, z, size
  int32_t particleCount = 0;
  IsmBodyFxParticle particles[kIsmBodyParticleCapacity] = {};
};
