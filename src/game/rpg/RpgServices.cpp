/*
 * Binds a table of function pointers to the file, texture, model, face animation and sound layers,
 * so that callers reach them through one replaceable record. Functions whose signatures already
 * fit are stored directly; the small wrappers fix arguments the record does not expose, reshape
 * results or add null checks. defaults() builds the complete table, and one global copy of it
 * serves every caller through rpgServices(). Replacing the table fills its gaps from defaults()
 * first, then overwrites the global in place.
 */
#include "game/rpg/RpgServices.h"

#include <cstring>

#include "anim2d/face/FaceAnime.h"
#include "graphics/math/VectorMath.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/sound/MmClip.h"
#include "middleware/sound/MmCore.h"
#include "middleware/sound/MmPlay.h"
#include "model/object/IsmDraw.h"
#include "model/object/IsmObject.h"
#include "model/object/IsmObjectSystem.h"
#include "model/runtime/Ism2RuntimeDB.h"

namespace {

// Key n is looked up in whatever motion is current at the time of the call, so the same n can give
// another frame after a motion change. The null test has to be here because currentMotion is read
// from the model before the call.
int32_t rsvMotionKeyFrame(const IsmObject* model, int32_t n) {
  return model != nullptr ? ism2ObjGetMotionKeyFrame(model, model->currentMotion, n) : 0;
}

bool rsvLoad(FileLoadRequest** slot, int32_t volume, const char* path, void* buffer, const FileLoadParams* params,
             int32_t priority) {
  return fsoLoad(slot, volume, path, buffer, params, priority);
}
// The null test lets a caller cancel a slot that holds no request.
void rsvCancel(FileLoadRequest* request) {
  if (request != nullptr) fsoRelease(request, false);
}
TextureRecord* rsvLoadTexture(int32_t volume, const char* path, int32_t priority) {
  return gptLoadTid(volume, path, nullptr, priority, false, false, false);
}
TextureRecord* rsvAddRef(TextureRecord* t) { return gptAddRef(t, nullptr); }
// True means there is nothing left to wait for, not that there is something to draw: null and
// failed textures pass too. A caller that waits on this must still expect null from rsvTextureGpu.
bool rsvTextureUsable(const TextureRecord* t) {
  return t == nullptr || texPoolGetState(t) == 2 || gptIsLoadFailed(t);
}
// refCount counts the holders beyond the first, hence the + 1: a stored 0 is one holder, 2 is
// three holders, and -1 gives 0.
int32_t rsvTextureRefs(const TextureRecord* t) { return t != nullptr ? t->refCount + 1 : 0; }
const char* rsvTextureName(const TextureRecord* t) { return t != nullptr ? t->texture.name : nullptr; }
// Either size pointer may be null when the caller wants only the texture.
GpuTexture* rsvTextureGpu(const TextureRecord* t, int32_t* width, int32_t* height) {
  if (t == nullptr || texPoolGetState(t) != 2) return nullptr;
  if (width != nullptr) *width = t->texture.width;
  if (height != nullptr) *height = t->texture.height;
  return grTextureGetGpu(&t->texture);
}

// The image wraps the caller's buffer without copying it here, and rsvRelease later hands the data
// back for freeing, so the buffer must outlive the model. The last argument is ignored.
IsmObject* rsvCreate(void* data, size_t size, int32_t motions, int32_t attaches, bool start, int32_t) {
  return ism2ObjCreate(Ism2Image{static_cast<uint8_t*>(data), size}, motions, attaches, start, false);
}
// Only the data pointer of the returned image is passed on; its size is dropped.
void* rsvRelease(IsmObject* model) { return ism2ObjRelease(model).data; }
bool rsvTextureFileName(const IsmObject* m, int32_t i, char* buffer, size_t size) {
  return ism2ObjGetTextureFileName(m, i, buffer, size, "tid");
}
bool rsvNodeLocal(const IsmObject* m, const char* name, float pos[3], float axis[3]) {
  return ism2ObjGetNodeLocalPos(m, name, &pos[0], &pos[1], &pos[2], &axis[0], &axis[1], &axis[2]) != nullptr;
}
// Copies the sixteen floats out, so the caller's matrix does not follow later movement of the
// node. On false the output is left as it was.
bool rsvNodeWorld(const IsmObject* m, const char* name, float out[16]) {
  const Matrix44* w = ism2ObjGetNodeWorldMatrix(m, name);
  if (w == nullptr) return false;
  std::memcpy(out, w->m, sizeof(float) * 16);
  return true;
}
bool rsvBounds(const IsmObject* m, float mn[3], float mx[3]) {
  return ism2ObjGetBounds(m, &mn[0], &mn[1], &mn[2], &mx[0], &mx[1], &mx[2]);
}
bool rsvAttach(IsmObject* m, const char* node, IsmObject* partner, const char* partnerNode) {
  return ism2ObjAttach(m, node, partner, 1, partnerNode);
}
bool rsvSetAttachFlags(IsmObject* m, const char* node, uint8_t bits, bool on) {
  return on ? ism2ObjSetAttachFlags(m, node, bits) : ism2ObjClearAttachFlags(m, node, bits);
}
bool rsvBindMotion(IsmObject* m, int32_t slot, void* motion, size_t motionSize, void* scope, size_t scopeSize) {
  return ism2ObjBindMotion(m, slot, Ism2Image{static_cast<uint8_t*>(motion), motionSize}, scope, scopeSize);
}
// The motion and side data handed back by the unbind are dropped with these locals. Whoever gave
// the buffers to rsvBindMotion must have kept its own pointers in order to free them.
bool rsvUnbindMotion(IsmObject* m, int32_t slot) {
  Ism2Image motion;
  Ism2SideData side;
  return ism2ObjUnbindMotion(m, slot, &motion, &side);
}
bool rsvMotionEvent(const IsmObject* m, int32_t channel, int32_t* value, float* speed) {
  return ism2ObjGetMotionEvent(m, channel, value, speed);
}
bool rsvSetVisible(IsmObject* m, bool on) { return ism2ObjSetVisible(m, on, 0xFFFFFFFFu); }
bool rsvStartDraw(IsmObject* m, bool toon) { return toon ? ism2ObjStartDrawToon(m, 0, nullptr) : ism2ObjStartDraw(m, 0, nullptr); }
bool rsvSetShadow(IsmObject* m, bool on) { return on ? ism2ObjStartDrawShadow(m, 0) : ism2ObjStopDrawShadow(m); }

// Makes the same toon or plain choice as rsvStartDraw, which passes a null parent.
bool rsvStartDrawUnder(IsmObject* m, bool toon, PruvTask* parent) {
  return toon ? ism2ObjStartDrawToon(m, 0, parent) : ism2ObjStartDraw(m, 0, parent);
}
// The output is initialised before the model and node are tested, so a false result still leaves a
// defined transform in it, not the caller's earlier values.
bool rsvNodeTransform(const IsmObject* m, const char* node, AdvIsmTransform* out) {
  if (out == nullptr) return false;
  advIsmTransformInit(out);
  const CIsm2RuntimeDB* runtime = ism2ObjGetRuntime(m);
  // The getters below report nothing that is checked here, so the node's existence is settled
  // first; this test alone decides between true and false.
  if (runtime == nullptr || node == nullptr || ism2ObjFindNode(m, node) == nullptr) return false;
  runtime->GetNodeBaseTrans(node, out->position);
  runtime->GetNodeBaseRot(node, out->rotation);
  runtime->GetNodeBaseScale(node, out->scale);
  return true;
}

// Faces travel through the record as void pointers. The casts in the functions below check
// nothing, so they must be given only what this function returned.
void* rsvFaceCreate(const void* data, size_t size) { return faceAnimeCreate(data, size); }
void rsvFaceRelease(void* face) { faceAnimeRelease(static_cast<FaceAnime*>(face)); }
int32_t rsvFaceTextureCount(const void* face) { return faceAnimeGetTextureCount(static_cast<const FaceAnime*>(face)); }
const char* rsvFaceTextureName(const void* face, int32_t i) {
  return faceAnimeGetTextureName(static_cast<const FaceAnime*>(face), i);
}
bool rsvFaceSetTexture(void* face, int32_t i, TextureRecord* t) {
  return faceAnimeSetTexture(static_cast<FaceAnime*>(face), i, t);
}
bool rsvFaceSetEye(void* face, float x, float y) { return faceAnimeSetEyeOffset(static_cast<FaceAnime*>(face), x, y); }
// Both setters run even when the first fails: with a refused shape the level is still applied and
// the result is false. Moving the first call's result in front of the && would skip the second
// call.
bool rsvFaceSetLip(void* face, int32_t shape, int32_t level) {
  auto* f = static_cast<FaceAnime*>(face);
  const bool a = faceAnimeSetLipShape(f, shape);
  return faceAnimeSetLipValue(f, level) && a;
}
// As in rsvFaceSetLip, the step is set even when the on/off control was refused, and true needs
// both to succeed.
bool rsvFaceSetPart(void* face, int32_t part, bool on, int32_t step) {
  auto* f = static_cast<FaceAnime*>(face);
  const bool a = faceAnimeSetPartControl(f, part, on);
  return faceAnimeSetPartStep(f, part, step) && a;
}

// Cues and voices begin held: the caller polls rsvHandleReady and then lets the sound go with
// rsvHandleStart.
mmPlayHandle* rsvCuePlay(mmAcbRecord* record, int32_t cue) { return mmSePlayAcbHeld(record, cue, 1, 0, 2); }
mmPlayHandle* rsvVoicePlay(int32_t volume, const char* path) { return mmVoicePlayHeld(volume, path, 0, 0, 0); }
bool rsvHandleReady(mmPlayHandle* h) { return mmHandleIsHeldReady(h) != 0; }
void rsvHandleStart(mmPlayHandle* h) { mmHandleStartHeld(h, 0); }
void rsvHandlePause(mmPlayHandle* h, bool pause) { mmHandlePause(h, pause ? 1 : 0); }
void rsvLipDestroy(LipSyncData* lip) { mmClipDestroy(lip); }

// Must assign every field of RpgServices. rpgSetServices takes its fallbacks from here, so a field
// added to the struct without a line here would stay null in the record in use and crash its first
// caller.
RpgServices defaults() {
  RpgServices s;
  s.fileSize = fsoGetFileSize;
  s.load = rsvLoad;
  s.cancel = rsvCancel;
  s.param = fsoGetParam;
  s.user = fsoGetUserData;
  s.loadedSize = fsoGetLoadedSize;
  s.loadTexture = rsvLoadTexture;
  s.addRef = rsvAddRef;
  s.releaseTexture = gptRelease;
  s.textureUsable = rsvTextureUsable;
  s.textureRefs = rsvTextureRefs;
  s.textureName = rsvTextureName;
  s.textureGpu = rsvTextureGpu;
  s.create = rsvCreate;
  s.clone = ism2ObjClone;
  s.release = rsvRelease;
  s.textureCount = ism2ObjGetTextureCount;
  s.textureFileName = rsvTextureFileName;
  s.setTexture = ism2ObjSetTexture;
  s.nodeLocal = rsvNodeLocal;
  s.nodeWorld = rsvNodeWorld;
  s.bounds = rsvBounds;
  s.altBounds = ism2ObjGetAltBounds;
  s.attach = rsvAttach;
  s.detachAll = ism2ObjDetachAll;
  s.setAttachFlags = rsvSetAttachFlags;
  s.bindMotion = rsvBindMotion;
  s.unbindMotion = rsvUnbindMotion;
  s.setMotionMode = ism2ObjSetMotionMode;
  s.playMotion = ism2ObjPlayMotion;
  s.motionEvent = rsvMotionEvent;
  s.motionFrame = ism2ObjGetFrame;
  s.motionEnded = ism2ObjIsMotionEnd;
  s.motionKeyCount = ism2ObjGetMotionKeyCount;
  s.motionKeyFrame = rsvMotionKeyFrame;
  s.motionSwitch = ism2ObjGetMotionSwitch;
  s.motionValue = ism2ObjGetMotionValue;
  s.motionPair = ism2ObjGetMotionPair;
  s.setTransform = ism2ObjSetTransform;
  s.setExtraMatrix = ism2ObjSetExtraMatrix;
  s.setVisible = rsvSetVisible;
  s.startDraw = rsvStartDraw;
  s.setShadow = rsvSetShadow;
  s.setShadowPower = ism2ObjSetShadowPower;
  s.setStencilRef = ism2ObjSetStencilRef;
  s.setRenderStateWord = ism2ObjSetRenderStateWord;
  s.setKindFlag = ism2ObjSetKindFlag;
  s.setCullFace = ism2ObjSetCullFace;
  s.setCullRadius = ism2ObjSetCullRadius;
  s.setNoLod = ism2ObjSetNoLod;
  s.setTrail = ism2ObjSetTrail;
  s.clearTrails = ism2ObjClearTrails;
  s.setBodyFx = ism2ObjSetBodyFx;
  s.setPowerupFx = ism2ObjSetPowerupFx;
  // The power is set only when the colour was accepted, unlike the face wrappers, which always
  // make both calls. The lambda must stay without captures to convert to a plain function pointer.
  s.setPowerupRim = [](IsmObject* model, const float colour[3], const float power[3]) {
    return ism2ObjSetPowerupRimColor(model, colour[0], colour[1], colour[2]) &&
           ism2ObjSetPowerupRimPower(model, power[0], power[1], power[2]);
  };
  s.bodyFxFade = ism2ObjSetBodyFxFade;
  s.setFace = ism2ObjSetFace;
  s.getFace = ism2ObjGetFace;
  s.setFacePattern = ism2ObjSetFacePattern;
  s.detach = ism2ObjDetach;
  s.rewindMotion = ism2ObjRewindMotion;
  s.setRotOrder = ism2ObjSetRotOrder;
  s.isDrawing = ism2ObjIsDrawing;
  s.startDrawUnder = rsvStartDrawUnder;
  s.nodeTransform = rsvNodeTransform;
  s.triangleBytes = ism2ObjGetTriangleBufferSize;
  s.readTriangles = ism2ObjGetTriangles;
  s.colourBytes = ism2ObjGetTriangleColorBufferSize;
  s.readColours = ism2ObjGetTriangleColors;
  s.faceCreate = rsvFaceCreate;
  s.faceRelease = rsvFaceRelease;
  s.faceTextureCount = rsvFaceTextureCount;
  s.faceTextureName = rsvFaceTextureName;
  s.faceSetTexture = rsvFaceSetTexture;
  s.faceSetEye = rsvFaceSetEye;
  s.faceSetLip = rsvFaceSetLip;
  s.faceSetPart = rsvFaceSetPart;
  s.bankCreate = mmAcbCreate;
  s.bankRelease = mmAcbRelease;
  s.cuePlay = rsvCuePlay;
  s.voicePlay = rsvVoicePlay;
  s.seUnique = mmSePlayUnique;
  s.handlePlaying = mmHandleIsPlaying;
  s.handleReady = rsvHandleReady;
  s.handleStart = rsvHandleStart;
  s.handleRelease = mmHandleRelease;
  s.handlePause = rsvHandlePause;
  s.handlePosition = mm3dSourceSetPosition;
  s.voiceTime = mmVoiceGetTime;
  s.lipCreate = mmClipCreate;
  s.lipDestroy = rsvLipDestroy;
  s.lipShape = mmClipGetShapeAtTime;
  s.lipLevel = mmClipGetLevelAtTime;
  return s;
}

// Initialised before main, but C++ does not fix the order across source files, so static
// initialisers elsewhere should not depend on it.
RpgServices g_rpgServices = defaults();

template <typename T>
void rsvFill(T& field, T fallback) {
  if (field == nullptr) field = fallback;
}

}  // namespace

// The reference is to the live global, so one kept by a caller sees later replacements. A function
// pointer copied out of it does not.
const RpgServices& rpgServices() { return g_rpgServices; }

// Gaps are filled from the defaults, not from the record set before, so calls do not add up:
// setting a fake with only load and then one with only cancel leaves the real load in place.
void rpgSetServices(const RpgServices& services) {
  const RpgServices d = defaults();
  RpgServices s = services;
  // Every field, one by one: a partial fake keeps the real layer for what it leaves out.
  auto* out = reinterpret_cast<void**>(&s);
  auto* in = reinterpret_cast<void* const*>(&d);
  // Treats the struct as an array of pointers, so each member must remain a function pointer of
  // void pointer size. With 8-byte pointers, a struct of 24 bytes would give three rounds. A bool
  // or int member would break this walk.
  for (size_t i = 0; i < sizeof(RpgServices) / sizeof(void*); ++i) {
    if (out[i] == nullptr) out[i] = in[i];
  }
  // Assigned only once the copy is complete, so the global never holds the caller's null fields.
  g_rpgServices = s;
}

// Goes back to the real layers whatever was set before; an earlier fake is not restored.
void rpgResetServices() { g_rpgServices = defaults(); }
