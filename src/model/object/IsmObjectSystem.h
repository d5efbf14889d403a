#pragma once
// The model-object module: its set-up and tear-down, the state every object's draw shares (culling
// frustum and switch, toon outline switch, rim parameters), the task and heap forwarders the game
// layer reaches through it, faces and the body-joint effect.

#include <cstddef>
#include <cstdint>

#include "runtime/task/PruvTask.h"

struct IsmBodyFx;
struct IsmObject;
struct TextureRecord;
struct ViewFrustum;

// Installs the instance memory of the resource heap (once the heaps exist), starts the model renderer
// with 256 draw-order entries, resets the rim parameters and the animation speed factor and sets up
// the model script module. The renderer's result.
bool ism2ObjSystemInit();
// Tears the model script module down. True.
bool ism2ObjSystemTerm();
// The model script module, which registers itself with the object system.
void ism2ObjSetScriptModule(bool (*init)(), void (*term)());

// ---- Forwarders ----------------------------------------------------------------------------------------
PruvTask* ism2ObjCreateTask(PruvTask* parent, uint32_t flags, const char* name, int32_t key, int32_t priority,
                            PruvTaskCallback callback, void* work);
bool ism2ObjKillTask(PruvTask* task);
bool ism2ObjEnableTask(PruvTask* task);
bool ism2ObjDisableTask(PruvTask* task);
bool ism2ObjSetTaskPriority(PruvTask* task, int32_t priority);
// 0 for a null or unknown task, else the task manager's state (4 runnable).
int ism2ObjGetTaskState(const PruvTask* task);
void* ism2ObjAlloc(size_t bytes, const char* tag);

// ---- Shared draw state ---------------------------------------------------------------------------------
// Copies the record; objects are culled against it from then on (null: nothing is culled by frustum).
void ism2SetCullFrustum(const ViewFrustum* frustum);
const ViewFrustum* ism2GetCullFrustum();
void ism2SetCulling(bool on);
bool ism2GetCulling();
bool ism2GetOutline();
void ism2SetRimParams(const float power[3], const float color[3]);
void ism2GetRimParams(float power[3], float color[3]);

// ---- Faces ---------------------------------------------------------------------------------------------
// A face of its own made from the data (freed with the object), shown through model texture
// `textureSlot`; false when the object already has a face or none can be made.
bool ism2ObjCreateFace(IsmObject* obj, const void* data, size_t size, int32_t ignored, int32_t textureSlot);
// The same with the caller's face, which the object does not free.
bool ism2ObjSetFace(IsmObject* obj, void* face, int32_t textureSlot);
void* ism2ObjGetFace(const IsmObject* obj);
int32_t ism2ObjGetFaceTextureCount(const IsmObject* obj);
// Copies name i (always terminated); false when there is none.
bool ism2ObjGetFaceTextureName(const IsmObject* obj, int32_t i, char* buffer, size_t length);
bool ism2ObjSetFaceTexture(IsmObject* obj, int32_t i, TextureRecord* texture);
bool ism2ObjSetFacePattern(IsmObject* obj, int32_t pattern);

// ---- Body-joint effect ---------------------------------------------------------------------------------
// Stores the caller's effect (null removes it) and binds it to the first joint-name scheme the model
// fits; a model that fits none shows nothing. True.
bool ism2ObjSetBodyFx(IsmObject* obj, IsmBodyFx* effect);
// With `immediate` the level jumps to 1 (fade in) or 0.
bool ism2ObjSetBodyFxFade(IsmObject* obj, bool fadeIn, bool immediate);
