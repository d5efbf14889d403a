// The scene camera, lights, post-effect switches, the backdrop effect and the free camera of the game
// core block.

#include <climits>
#include <cmath>
#include <cstring>

#include "game/core/GameCore.h"
#include "game/core/GameCoreInternal.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/effect/ScrEff.h"
#include "graphics/effect/ScrEffTasks.h"
#include "graphics/math/VectorMath.h"
#include "graphics/matrix/ViewMatrix.h"
#include "graphics/prim/Prim.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/pad/Pad.h"
#include "runtime/system/SysAccessors.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegToRad = kPi / 180.0f;
constexpr float kMinCameraDistance = 0.01f;
constexpr int32_t kBackdropCurve = 2;  // sine ease-out
constexpr float kBackdropFrames = 15.0f;

// gameCoreUpdateCamera does not refresh this record. It changes when a caller hands it to
// gameCoreBuildFrustum or writes to it through gameCoreFrustumRecord.
GameFrustum g_frustum{};
// g_view and g_viewProj are rebuilt by gameCoreUpdateCamera alone. The setters below change the
// camera block, so a projection made between a setter and the next update still uses the previous
// picture.
Matrix44 g_view{};
Matrix44 g_viewProj{};

// Null before gameCoreSetup and after gameCoreTerminate, which is why the setters here do nothing
// at those times and the float getters answer 0.
GameCamera* cam() {
  GameCore* core = gameCoreBlock();
  return core != nullptr ? &core->camera : nullptr;
}

GameLightBlock* lights() {
  GameCore* core = gameCoreBlock();
  return core != nullptr ? &core->lights : nullptr;
}

struct V3 {
  float x, y, z;
};

// A vector of length 0 comes back unchanged instead of being divided by zero, so a caller cannot
// count on a result of length 1.
V3 normalised(V3 v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return len > 0.0f ? V3{v.x / len, v.y / len, v.z / len} : v;
}

// The eye sits on a sphere of radius distance around the target. With the reset values (target at
// the origin, yaw 0, pitch about -20 degrees, distance 100) it is at about (0, 34.2, 94.0), so a
// negative pitch raises the camera. Roll has no part in it.
V3 eyeOf(const GameCamera& c) {
  const float cp = std::cos(c.pitch), sp = std::sin(c.pitch);
  return V3{c.target[0] + c.distance * cp * std::sin(c.yaw), c.target[1] - c.distance * sp,
            c.target[2] + c.distance * cp * std::cos(c.yaw)};
}

// v times Rz(roll) Rx(pitch) Ry(yaw), row vectors: (0, 0, -1) turns into the view direction.
V3 rotate(const GameCamera& c, V3 v) {
  const float cr = std::cos(c.roll), sr = std::sin(c.roll);
  V3 a{v.x * cr - v.y * sr, v.x * sr + v.y * cr, v.z};
  const float cp = std::cos(c.pitch), sp = std::sin(c.pitch);
  V3 b{a.x, a.y * cp - a.z * sp, a.y * sp + a.z * cp};
  // At a yaw of 90 degrees, with no pitch or roll, (0, 0, -1) becomes (-1, 0, 0). eyeOf puts the
  // eye on the +x side of the target at that yaw, so the two agree; a sign changed in one must be
  // changed in the other.
  const float cy = std::cos(c.yaw), sy = std::sin(c.yaw);
  return V3{b.x * cy + b.z * sy, b.y, -b.x * sy + b.z * cy};
}

void setBasis(GameVec4& out, V3 v) { out = GameVec4{v.x, v.y, v.z, 0.0f}; }

// The cotangent of half the angle: 45 degrees gives 1 / tan(22.5 degrees), about 2.414, and 90
// degrees gives 1. A narrower field means a larger scale and a bigger picture.
float fovScale(float fovDeg) { return 1.0f / std::tan(fovDeg * kDegToRad * 0.5f); }

void setPostBit(uint32_t bit, bool on) {
  if (GameCamera* c = cam()) c->postFlags = on ? (c->postFlags | bit) : (c->postFlags & ~bit);
}

int32_t postBit(uint32_t bit) {
  const GameCamera* c = cam();
  return c != nullptr && (c->postFlags & bit) != 0 ? 1 : 0;
}

// Multiplies the row vector (x, y, z, 1) by g_viewProj, so m[12] to m[15] are the translation row.
// out[3] is the w that gameCoreProjectNormalized divides by.
void clip(float x, float y, float z, float out[4]) {
  const float* m = &g_viewProj.m[0][0];
  for (int i = 0; i < 4; ++i) out[i] = x * m[i] + y * m[4 + i] + z * m[8 + i] + m[12 + i];
}

void startBackdrop(float r, float g, float b, bool fast) {
  GameCore* core = gameCoreBlock();
  // One backdrop at a time: while backdropTask is set a further start is ignored, its colour
  // included. The backdrop must be ended or dropped before another can begin.
  if (core == nullptr || core->backdropTask != nullptr) return;
  PruvTask* task = AntiAlias_Create(INT32_MAX);
  if (task == nullptr) return;
  // The fast form differs in two numbers: a strength of 0 instead of 2, and a tween length of 1
  // instead of 15.
  AntiAlias_SetStrength(task, fast ? 0.0f : 2.0f);
  ScrEff_SetActive(task, true);
  ScrEff_SetTween(task, kBackdropCurve, 1.0f, fast ? 1.0f : kBackdropFrames, 0.0f);
  ScrEff_SetColor(task, r, g, b);
  core->backdropTask = task;
}

void endBackdrop(float frames) {
  GameCore* core = gameCoreBlock();
  if (core == nullptr || core->backdropTask == nullptr) return;
  // A fade-out, not a plain tween to 0: only a fading task ends when its tween is done. Otherwise
  // the backdrop would stay, invisible, running its passes over every later frame.
  ScrEff_FadeOut(core->backdropTask, kBackdropCurve, frames);
  ScrEff_SetEndWhenDone(core->backdropTask);
  // The pointer is given up at once while the task fades and ends by itself. A new backdrop can
  // therefore start during the old one's fade, and gameCoreDropColorOverlay no longer reaches the
  // fading one.
  core->backdropTask = nullptr;
}

}  // namespace

const Matrix44* gameCoreViewMatrix() { return &g_view; }
const Matrix44* gameCoreViewProjectionMatrix() { return &g_viewProj; }

// ---- Camera ----

bool gameCoreSaveCamera(GameCamera* buffer) {
  const GameCamera* c = cam();
  if (buffer == nullptr || c == nullptr) return false;
  *buffer = *c;
  return true;
}

// Replaces the whole record, the derived basis and viewProj included. g_view and g_viewProj are
// not part of it and keep the old picture until the next gameCoreUpdateCamera.
bool gameCoreRestoreCamera(const GameCamera* buffer) {
  GameCamera* c = cam();
  if (buffer == nullptr || c == nullptr) return false;
  *c = *buffer;
  return true;
}

// Restores the settings only. cullOrigin, projOffset and the derived basis and viewProj are left
// as they were, so a picture offset survives a reset and has to be cleared through
// gameCoreSetProjectionOffset.
void gameCoreResetCamera() {
  GameCamera* c = cam();
  if (c == nullptr) return;
  // A negative size is stored as 0. Cast straight to unsigned, -1 would become 4294967295.
  c->screenWidth = static_cast<uint32_t>(grGetScreenWidth() > 0 ? grGetScreenWidth() : 0);
  c->screenHeight = static_cast<uint32_t>(grGetScreenHeight() > 0 ? grGetScreenHeight() : 0);
  const int32_t sw = sysGetScreenWidth(), sh = sysGetScreenHeight();
  // The ratio comes from the system's screen size, not from the two fields above. If either side
  // is not positive, 16:9 stands in, so the projection gets a usable ratio even before a size is
  // known.
  c->aspect = sw > 0 && sh > 0 ? static_cast<float>(sw) / static_cast<float>(sh) : 16.0f / 9.0f;
  c->target[0] = c->target[1] = c->target[2] = 0.0f;
  c->pitch = -0.34906578f;
  c->yaw = 0.0f;
  c->roll = 0.0f;
  c->distance = 100.0f;
  c->fovDeg = 45.0f;
  c->nearClip = 0.1f;
  c->farClip = 1000.0f;
  c->spareFactor = 1.0f;
  c->listenerFactor = 1.0f;
  // An assignment rather than an OR: these three bits are set and any other bit in postFlags is
  // cleared.
  c->postFlags = kGamePostDof | kGamePostBloom | kGamePostGlare;
  c->dofFocus = 1.2f;
  c->dofRange = 2.0f;
  const float bloom[5] = {0.8f, 0.0f, 0.5f, 0.5f, 0.0f};
  std::memcpy(c->bloom, bloom, sizeof bloom);
  c->glare = 1.0f;
}

void gameCoreSetScreenSize(uint32_t width, uint32_t height) {
  GameCamera* c = cam();
  if (c == nullptr) return;
  c->screenWidth = width;
  c->screenHeight = height;
  // A zero height would make the projection divide by zero; the ratio stays as it was.
  if (height != 0) c->aspect = static_cast<float>(width) / static_cast<float>(height);
}
uint32_t gameCoreGetScreenWidth() { return cam() != nullptr ? cam()->screenWidth : 0; }
uint32_t gameCoreGetScreenHeight() { return cam() != nullptr ? cam()->screenHeight : 0; }

void gameCoreSetFov(float degrees) {
  if (GameCamera* c = cam()) c->fovDeg = degrees;
}
float gameCoreGetFov() { return cam() != nullptr ? cam()->fovDeg : 0.0f; }
// The inverse of fovScale: a scale of 1 gives 2 * atan(1), which is 90 degrees, and 2.414 gives
// back about 45. The scale must not be 0.
void gameCoreSetFovFromScale(float scale) {
  if (GameCamera* c = cam()) c->fovDeg = 2.0f * std::atan(1.0f / scale) / kDegToRad;
}
float gameCoreGetProjectionScale() { return cam() != nullptr ? fovScale(cam()->fovDeg) : 0.0f; }

void gameCoreSetCameraTarget(float x, float y, float z) {
  if (GameCamera* c = cam()) {
    c->target[0] = x;
    c->target[1] = y;
    c->target[2] = z;
  }
}
float gameCoreGetCameraTargetX() { return cam() != nullptr ? cam()->target[0] : 0.0f; }
float gameCoreGetCameraTargetY() { return cam() != nullptr ? cam()->target[1] : 0.0f; }
float gameCoreGetCameraTargetZ() { return cam() != nullptr ? cam()->target[2] : 0.0f; }

// Each line below expands to a setter that stores its value without a range check and a getter
// that gives 0 without a core block. The DOF range setter made here leaves the DOF switch alone,
// while gameCoreSetDofFocus turns it on.
#define QV_CAMERA_FLOAT(set, get, field)          \
  void set(float v) {                             \
    if (GameCamera* c = cam()) c->field = v;      \
  }                                               \
  float get() { return cam() != nullptr ? cam()->field : 0.0f; }
QV_CAMERA_FLOAT(gameCoreSetCameraPitch, gameCoreGetCameraPitch, pitch)
QV_CAMERA_FLOAT(gameCoreSetCameraYaw, gameCoreGetCameraYaw, yaw)
QV_CAMERA_FLOAT(gameCoreSetCameraRoll, gameCoreGetCameraRoll, roll)
QV_CAMERA_FLOAT(gameCoreSetCameraDistance, gameCoreGetCameraDistance, distance)
QV_CAMERA_FLOAT(gameCoreSetNearClip, gameCoreGetNearClip, nearClip)
QV_CAMERA_FLOAT(gameCoreSetFarClip, gameCoreGetFarClip, farClip)
QV_CAMERA_FLOAT(gameCoreSetDofRange, gameCoreGetDofRange, dofRange)
QV_CAMERA_FLOAT(gameCoreSetSpareFactor, gameCoreGetSpareFactor, spareFactor)
QV_CAMERA_FLOAT(gameCoreSetListenerFactor, gameCoreGetListenerFactor, listenerFactor)
#undef QV_CAMERA_FLOAT

void gameCoreGetCameraEye(float* x, float* y, float* z) {
  // Worked out from the current target, angles and distance, so it already reflects setters called
  // since the last gameCoreUpdateCamera. basis[0] holds the eye as of that update.
  const GameCamera* c = cam();
  const V3 e = c != nullptr ? eyeOf(*c) : V3{0.0f, 0.0f, 0.0f};
  if (x != nullptr) *x = e.x;
  if (y != nullptr) *y = e.y;
  if (z != nullptr) *z = e.z;
}

// The angles are taken from the camera target, not from the eye, and use the same convention as
// eyeOf: a camera given them has its eye on the ray from the target through the point. Without a
// core block the outputs are not written.
void gameCoreGetAnglesToPoint(float x, float y, float z, float* pitch, float* yaw) {
  const GameCamera* c = cam();
  if (c == nullptr) return;
  const float dx = x - c->target[0], dz = z - c->target[2];
  const float a = std::atan2(dx, dz);
  if (yaw != nullptr) *yaw = a;
  // sin(a) * dx + cos(a) * dz is the horizontal distance. For an offset of (3, 5, 4) it is 0.6 * 3
  // + 0.8 * 4 = 5, so the pitch is -atan2(5, 5), or -45 degrees, and the yaw is about 36.9
  // degrees.
  if (pitch != nullptr) *pitch = -std::atan2(y - c->target[1], std::sin(a) * dx + std::cos(a) * dz);
}

void gameCoreProjectNormalized(float x, float y, float z, float* outX, float* outY, float* outZ) {
  float v[4];
  clip(x, y, z, v);
  // A point in the eye plane has no projection; it is reported at the centre.
  const float w = v[3] != 0.0f ? v[3] : 1.0f;
  if (outX != nullptr) *outX = v[0] / w;
  if (outY != nullptr) *outY = v[1] / w;
  // Depth is the clip-space z as it stands, not divided by w as x and y are.
  // gameCoreProjectToScreen compares this same value with the clip distances.
  if (outZ != nullptr) *outZ = v[2];
}

bool gameCoreProjectToScreen(float x, float y, float z, float* outX, float* outY, float* outDepth) {
  float nx = 0.0f, ny = 0.0f, depth = 0.0f;
  gameCoreProjectNormalized(x, y, z, &nx, &ny, &depth);
  // Maps -1..1 to the system's screen size, with y turned over because screen rows count
  // downwards. At 1280 by 720 the point (0.5, 0.5) lands at (960, 180). The outputs are written
  // for points outside the picture too; only the return value tells them apart.
  if (outX != nullptr) *outX = static_cast<float>(sysGetScreenWidth()) * (nx + 1.0f) * 0.5f;
  if (outY != nullptr) *outY = static_cast<float>(sysGetScreenHeight()) * (1.0f - ny) * 0.5f;
  if (outDepth != nullptr) *outDepth = depth;
  const GameCamera* c = cam();
  if (c == nullptr) return false;
  return nx >= -1.0f && nx <= 1.0f && ny >= -1.0f && ny <= 1.0f && depth >= c->nearClip && depth <= c->farClip;
}

void gameCoreSetSceneCenter(float x, float y, float z) {
  if (GameCamera* c = cam()) {
    c->cullOrigin[0] = x;
    c->cullOrigin[1] = y;
    c->cullOrigin[2] = z;
  }
}

void gameCoreSetProjectionOffset(float x, float y, float z) {
  if (GameCamera* c = cam()) {
    c->projOffset[0] = x;
    c->projOffset[1] = y;
    c->projOffset[2] = z;
  }
}

// The factor scales the angle, not its tangent: 45 degrees with a factor of 2 gives 90 degrees, so
// tanHalf is 1 and aspectTanHalf equals the aspect. The basis is the one left by the last
// gameCoreUpdateCamera, so that has to run first for the frustum to match new angles.
void gameCoreBuildFrustum(GameFrustum* record, float factor) {
  const GameCamera* c = cam();
  if (record == nullptr || c == nullptr) return;
  std::memcpy(record->basis, c->basis, sizeof record->basis);
  record->nearClip = c->nearClip;
  record->farClip = c->farClip;
  record->fovRad = c->fovDeg * kDegToRad * factor;
  record->aspect = c->aspect;
  const float t = std::tan(record->fovRad * 0.5f);
  record->aspectTanHalf = c->aspect * t;
  record->tanHalf = t;
}

const GameFrustum* gameCoreGetFrustum() { return &g_frustum; }
GameFrustum* gameCoreFrustumRecord() { return &g_frustum; }

// Turns the settings into everything derived from them: basis, viewport, matrices and the sound
// listener. It belongs after the frame's camera changes and before anything that projects points
// or reads the basis.
void gameCoreUpdateCamera() {
  GameCamera* c = cam();
  if (c == nullptr) return;
  const V3 eye = eyeOf(*c);
  const V3 up = normalised(rotate(*c, V3{0.0f, 1.0f, 0.0f}));
  const V3 forward = normalised(rotate(*c, V3{0.0f, 0.0f, -1.0f}));
  const V3 left = normalised(rotate(*c, V3{-1.0f, 0.0f, 0.0f}));
  // The order eye, up, forward, left is relied on elsewhere: gameCoreFreeCameraControl reads index
  // 1 as up and negates index 3 to get right.
  setBasis(c->basis[0], eye);
  setBasis(c->basis[1], up);
  setBasis(c->basis[2], forward);
  setBasis(c->basis[3], left);

  const auto w = static_cast<int32_t>(c->screenWidth), h = static_cast<int32_t>(c->screenHeight);
  grSetViewport(0, 0, w, h);
  grSetRegionClip(0, 0, w, h);

  Matrix44 perspective;
  mtxPerspective(&perspective, c->fovDeg * kDegToRad, c->aspect, c->nearClip, c->farClip);
  // The offset moves the picture on the screen: a translation after the projection, scaled by w.
  Matrix44 offset;
  mtxIdentity(&offset);
  // As the offset is multiplied by w and then divided out again, it is in normalised units: an x
  // of 0.5 moves the picture by 0.5 of the range -1..1, a quarter of the screen width, at every
  // depth.
  offset.m[3][0] = c->projOffset[0];
  offset.m[3][1] = c->projOffset[1];
  offset.m[3][2] = c->projOffset[2];
  Matrix44 projection;
  offset.Multiply(&projection, perspective);
  mtxLookAt(&g_view, Vector3{eye.x, eye.y, eye.z}, Vector3{c->target[0], c->target[1], c->target[2]},
            Vector3{up.x, up.y, up.z});
  // clip uses row vectors, so the matrix given as the argument acts first: the view, then the
  // perspective, then the offset.
  projection.Multiply(&g_viewProj, g_view);
  primSetProjectionMatrix(&projection.m[0][0], false);
  primSetViewMatrix(&g_view.m[0][0], true);

  const V3 view = normalised(V3{c->target[0] - eye.x, c->target[1] - eye.y, c->target[2] - eye.z});
  mm3dListenerSetFront(view.x, view.y, view.z, 0);
  mm3dListenerSetPosition(eye.x, eye.y, eye.z, 0);
  mm3dListenerSetTop(up.x, up.y, up.z, 0);
  mm3dListenerSetFactor(c->listenerFactor, 0);

  std::memcpy(c->viewProj, &g_viewProj.m[0][0], sizeof c->viewProj);
}

bool gameCoreFreeCameraControl(float frameRate) {
  GameCamera* c = cam();
  const PadState* pad = padGet(0);
  if (c == nullptr || pad == nullptr || frameRate <= 0.0f) return true;
  // Steps are tuned for 60 frames a second. At 30, k is 2, so a stick value of 1 turns the camera
  // 4 degrees a frame instead of 2, which is 120 degrees a second either way.
  const float k = 60.0f / frameRate;
  const float lx = padGetAnalog(pad, 1, 0), ly = padGetAnalog(pad, 1, 1);
  const float rx = padGetAnalog(pad, 0, 0), ry = padGetAnalog(pad, 0, 1);
  c->pitch += ly * 2.0f * kDegToRad * k;
  c->yaw += lx * 2.0f * kDegToRad * k;
  // Pitch and yaw have already been applied, whatever is held. The masks are tested in order and
  // exclude each other: with 0x100 and 0x200 both held, only the zoom changes.
  if (padGetHold(pad, 0x100) != 0) {
    // The stick moves the projection scale rather than the angle. From 45 degrees, one full step
    // at k = 1 takes the scale from about 2.414 to 2.514, which is about 43.4 degrees.
    const float s = ry * 0.1f * k + fovScale(c->fovDeg);
    // A scale through 0 would flip the view; the angle stays where it was.
    if (s > 0.0f) c->fovDeg = 2.0f * std::atan(1.0f / s) / kDegToRad;
  } else if (padGetHold(pad, 0x200) != 0) {
    c->distance = std::fmin(std::fmax(c->distance + ry * k, 1.0f), 1000.0f);
  } else if (padGetHold(pad, 0x8000) != 0) {
    // These axes date from the last gameCoreUpdateCamera, so the pan does not yet follow the pitch
    // and yaw changed a few lines above.
    const V3 right{-c->basis[3].x, -c->basis[3].y, -c->basis[3].z};
    const V3 up{c->basis[1].x, c->basis[1].y, c->basis[1].z};
    c->target[0] += right.x * rx * k + up.x * ry * k;
    c->target[1] += right.y * rx * k + up.y * ry * k;
    c->target[2] += right.z * rx * k + up.z * ry * k;
  } else {
    // Moves the target along the view direction. The eye is derived from the target, so both
    // travel together and the distance stays the same.
    const V3 eye = eyeOf(*c);
    const V3 view = normalised(V3{c->target[0] - eye.x, c->target[1] - eye.y, c->target[2] - eye.z});
    c->target[0] += view.x * ry * k;
    c->target[1] += view.y * ry * k;
    c->target[2] += view.z * ry * k;
  }
  return true;
}

bool gameCoreCameraAnglesCallback(float* eye, float* angles) {
  const GameCamera* c = cam();
  if (c == nullptr) return false;
  if (eye != nullptr) gameCoreGetCameraEye(&eye[0], &eye[1], &eye[2]);
  if (angles != nullptr) {
    angles[0] = c->pitch;
    angles[1] = c->yaw;
    angles[2] = c->roll;
  }
  return true;
}

// The form gameCoreSetup hands to JS_SetUserCallbacks; it differs only in dropping the bool
// result.
void gameCoreCameraSetCallbackHook(const float* target, const float* angles, const float* extra) {
  gameCoreCameraSetCallback(target, angles, extra);
}

// A null pointer leaves its part of the camera as it was. extra must have at least three floats,
// of which only the third is read, as the distance.
bool gameCoreCameraSetCallback(const float* target, const float* angles, const float* extra) {
  GameCamera* c = cam();
  if (c == nullptr) return false;
  if (target != nullptr) gameCoreSetCameraTarget(target[0], target[1], target[2]);
  if (angles != nullptr) {
    c->pitch = angles[0];
    c->yaw = angles[1];
    c->roll = angles[2];
  }
  // A zero distance puts the eye on the target and leaves the view direction undefined.
  if (extra != nullptr) c->distance = std::fmax(extra[2], kMinCameraDistance);
  return true;
}

// ---- Post effects ----

void gameCoreSetDofFocus(float value) {
  if (GameCamera* c = cam()) c->dofFocus = value;
  // Setting the value also turns the effect on, as the bloom and glare setters do. To change it
  // and keep the effect off, call gameCoreSetDofEnable(false) afterwards.
  setPostBit(kGamePostDof, true);
}
float gameCoreGetDofFocus() { return cam() != nullptr ? cam()->dofFocus : 0.0f; }

void gameCoreSetBloom(float a, float b, float c, float d, float e) {
  if (GameCamera* cm = cam()) {
    const float v[5] = {a, b, c, d, e};
    std::memcpy(cm->bloom, v, sizeof v);
  }
  setPostBit(kGamePostBloom, true);
}
float gameCoreGetBloomParam0() { return cam() != nullptr ? cam()->bloom[0] : 0.0f; }
float gameCoreGetBloomParam1() { return cam() != nullptr ? cam()->bloom[1] : 0.0f; }
float gameCoreGetBloomParam2() { return cam() != nullptr ? cam()->bloom[2] : 0.0f; }
float gameCoreGetBloomParam3() { return cam() != nullptr ? cam()->bloom[3] : 0.0f; }
float gameCoreGetBloomParam4() { return cam() != nullptr ? cam()->bloom[4] : 0.0f; }

void gameCoreSetGlare(float value) {
  if (GameCamera* c = cam()) c->glare = value;
  setPostBit(kGamePostGlare, true);
}
float gameCoreGetGlare() { return cam() != nullptr ? cam()->glare : 0.0f; }

void gameCoreSetDofEnable(bool on) { setPostBit(kGamePostDof, on); }
void gameCoreSetBloomEnable(bool on) { setPostBit(kGamePostBloom, on); }
void gameCoreSetGlareEnable(bool on) { setPostBit(kGamePostGlare, on); }
void gameCoreSetPostFlag100(bool on) { setPostBit(kGamePostFlag100, on); }
void gameCoreSetPostFlag200(bool on) { setPostBit(kGamePostFlag200, on); }
void gameCoreSetPostFlag400(bool on) { setPostBit(kGamePostFlag400, on); }
void gameCoreEnableDof() { setPostBit(kGamePostDof, true); }
void gameCoreEnableBloom() { setPostBit(kGamePostBloom, true); }
void gameCoreEnableGlare() { setPostBit(kGamePostGlare, true); }
void gameCoreDisableDof() { setPostBit(kGamePostDof, false); }
void gameCoreDisableBloom() { setPostBit(kGamePostBloom, false); }
void gameCoreDisableGlare() { setPostBit(kGamePostGlare, false); }
int32_t gameCoreIsDofEnabled() { return postBit(kGamePostDof); }
int32_t gameCoreIsBloomEnabled() { return postBit(kGamePostBloom); }
int32_t gameCoreIsGlareEnabled() { return postBit(kGamePostGlare); }
int32_t gameCoreIsPostFlag100() { return postBit(kGamePostFlag100); }
int32_t gameCoreIsPostFlag200() { return postBit(kGamePostFlag200); }
int32_t gameCoreIsPostFlag400() { return postBit(kGamePostFlag400); }
uint32_t gameCoreGetPostFlags() { return cam() != nullptr ? cam()->postFlags : 0; }

// ---- Lights ----

void gameCoreInitLights() {
  // The braces fill GameLightBlock in the order of its fields, so reordering fields of the same
  // shape would swap these defaults without a compile error.
  GameLightBlock* l = lights();
  if (l == nullptr) return;
  *l = GameLightBlock{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 0.1f}, {0, -1, 0}, {30, 25, 50, 100}};
}

bool gameCoreSaveLights(GameLightBlock* record) {
  const GameLightBlock* l = lights();
  if (record == nullptr || l == nullptr) return false;
  *record = *l;
  return true;
}

bool gameCoreRestoreLights(const GameLightBlock* record) {
  GameLightBlock* l = lights();
  if (record == nullptr || l == nullptr) return false;
  *l = *record;
  return true;
}

namespace {
void set4(float* dst, float a, float b, float c, float d) {
  dst[0] = a;
  dst[1] = b;
  dst[2] = c;
  dst[3] = d;
}
void get4(const float* src, float* a, float* b, float* c, float* d) {
  if (a != nullptr) *a = src[0];
  if (b != nullptr) *b = src[1];
  if (c != nullptr) *c = src[2];
  if (d != nullptr) *d = src[3];
}
// Multiplies the colour by its fourth number, the intensity: (1, 0.5, 0) at 0.1 gives (0.1, 0.05,
// 0). Null outputs are skipped.
void getScaled(const float* src, float* r, float* g, float* b) {
  if (r != nullptr) *r = src[0] * src[3];
  if (g != nullptr) *g = src[1] * src[3];
  if (b != nullptr) *b = src[2] * src[3];
}
// Read in place of the light block when there is no core, so the colour and shadow-box getters
// write zeros instead of leaving the caller's variables unset.
constexpr float kZero4[4] = {0, 0, 0, 0};
}  // namespace

void gameCoreSetLightColor(float r, float g, float b, float intensity) {
  if (GameLightBlock* l = lights()) set4(l->lightColour, r, g, b, intensity);
}
void gameCoreGetLightColor(float* r, float* g, float* b, float* intensity) {
  get4(lights() != nullptr ? lights()->lightColour : kZero4, r, g, b, intensity);
}
void gameCoreGetLightColorScaled(float* r, float* g, float* b) {
  getScaled(lights() != nullptr ? lights()->lightColour : kZero4, r, g, b);
}
void gameCoreSetAmbientColor(float r, float g, float b, float intensity) {
  if (GameLightBlock* l = lights()) set4(l->ambientColour, r, g, b, intensity);
}
void gameCoreGetAmbientColor(float* r, float* g, float* b, float* intensity) {
  get4(lights() != nullptr ? lights()->ambientColour : kZero4, r, g, b, intensity);
}
void gameCoreGetAmbientColorScaled(float* r, float* g, float* b) {
  getScaled(lights() != nullptr ? lights()->ambientColour : kZero4, r, g, b);
}

void gameCoreSetLightDirection(float x, float y, float z) {
  // The stored direction has length 1, so the getter may return other numbers than were set: (0,
  // -5, 0) reads back as (0, -1, 0).
  GameLightBlock* l = lights();
  if (l == nullptr) return;
  // A zero vector has no direction: kept as given rather than turned into NaNs.
  const V3 d = normalised(V3{x, y, z});
  l->lightDir[0] = d.x;
  l->lightDir[1] = d.y;
  l->lightDir[2] = d.z;
}
void gameCoreGetLightDirection(float* x, float* y, float* z) {
  const GameLightBlock* l = lights();
  if (x != nullptr) *x = l != nullptr ? l->lightDir[0] : 0.0f;
  if (y != nullptr) *y = l != nullptr ? l->lightDir[1] : 0.0f;
  if (z != nullptr) *z = l != nullptr ? l->lightDir[2] : 0.0f;
}
void gameCoreSetShadowBox(float halfWidth, float halfHeight, float depth, float farDistance) {
  if (GameLightBlock* l = lights()) set4(l->shadowBox, halfWidth, halfHeight, depth, farDistance);
}
void gameCoreGetShadowBox(float* halfWidth, float* halfHeight, float* depth, float* farDistance) {
  get4(lights() != nullptr ? lights()->shadowBox : kZero4, halfWidth, halfHeight, depth, farDistance);
}

// ---- Backdrop ----

void gameCoreStartColorOverlay(float r, float g, float b) { startBackdrop(r, g, b, false); }
void gameCoreStartColorOverlayFast(float r, float g, float b) { startBackdrop(r, g, b, true); }
void gameCoreEndColorOverlay() { endBackdrop(kBackdropFrames); }
void gameCoreEndColorOverlayNow() { endBackdrop(0.0f); }

void gameCoreDropColorOverlay() {
  GameCore* core = gameCoreBlock();
  if (core == nullptr || core->backdropTask == nullptr) return;
  // Ends the task at once without a fade. gameCoreTerminate uses this form, since a fade would
  // need further frames to finish.
  ScrEff_Kill(core->backdropTask);
  core->backdropTask = nullptr;
}

// Asks about capturing by the screen effects in general, not about backdropTask, so a backdrop
// that is up does not by itself decide the answer.
bool gameCoreIsColorOverlayIdle() { return !ScrEff_IsCapturing(); }
