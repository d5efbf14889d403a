// The per-frame work of the thirteen draw phases.

#include <cmath>
#include <cstring>

#include "game/core/GameCore.h"
#include "game/core/GameCoreHooks.h"
#include "game/core/GameCoreInternal.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/device/PostEffect.h"
#include "graphics/effect/ScrEff.h"
#include "graphics/gpu/Surface.h"
#include "graphics/math/Frustum.h"
#include "graphics/prim/Prim.h"
#include "model/object/IsmDraw.h"
#include "model/object/IsmObjectSystem.h"
#include "model/render/Ism2Draw.h"
#include "model/render/Ism2Params.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/task/PruvTaskManager.h"



namespace {

constexpr int32_t kComposeWidth = 960;
constexpr int32_t kComposeHeight = 544;

// The record is copied byte for byte below, but this checks only the size. Reordering or retyping
// fields in either struct can still pass, so change both together.
static_assert(sizeof(GameFrustum) == sizeof(ViewFrustum), "the frustum record is the culling record");

// Task calls below the run value do no phase work; the callbacks return at once for them.
bool running(int type) { return type >= kPruvTaskRun; }

// Both counts must be non-zero: three models with no shadow caster still give false, which skips
// the model frustum test and the whole shadow pass.
bool drawsModels(const GameCore& core) { return core.modelCount != 0 && core.shadowCasterCount != 0; }

// Camera, model frustum test and the shared frustum, as the animation start and the dungeon pass need.
void cameraAndCulling(GameCore& core) {
  // Must come first, since it rebuilds the basis vectors that are read below from the camera's
  // current values.
  gameCoreUpdateCamera();
  const GameCamera& c = core.camera;
  if (drawsModels(core)) {
    const Vector3 eye{c.basis[0].x, c.basis[0].y, c.basis[0].z};
    const Vector3 up{c.basis[1].x, c.basis[1].y, c.basis[1].z};
    const Vector3 forward{c.basis[2].x, c.basis[2].y, c.basis[2].z};
    const Vector3 left{c.basis[3].x, c.basis[3].y, c.basis[3].z};
    // The factor is pi / 180, so a 60 degree field of view is passed as about 1.047 radians.
    CIsm2Runtime::FrustumTest(eye, up, forward, left, c.nearClip, c.farClip, c.fovDeg * 0.017453292f, c.aspect,
                              Vector3{c.cullOrigin[0], c.cullOrigin[1], c.cullOrigin[2]});
  }
  // Rebuilt even when no models are drawn, with factor 1 so that the field of view stays unscaled.
  GameFrustum* f = gameCoreFrustumRecord();
  gameCoreBuildFrustum(f, 1.0f);
  ViewFrustum view;
  std::memcpy(&view, f, sizeof view);
  ism2SetCullFrustum(&view);
}

void screenState() {
  primSetBlendMode(kPrimBlendAlpha);
  primSetCullMode(0);
  primSetDepthTest(4, true);
  // Left 0, right width, bottom height, top 0: one unit is one pixel, with the origin at the top
  // left and y growing downwards.
  primSetOrtho(0.0f, static_cast<float>(grGetScreenWidth()), static_cast<float>(grGetScreenHeight()), 0.0f, -1.0f,
               1.0f);
  primSetViewIdentity();
  primUpdateMvp();
}

void fullViewport() { grSetViewport(0, 0, grGetScreenWidth(), grGetScreenHeight()); }

void presentThroughBackBuffer(bool opaque) {
  grBindBackBuffer(kComposeWidth, kComposeHeight);
  // Scaling goes off before the fixed 960 x 544 viewport is set, and comes back on before the
  // full-screen viewport is restored; keep that order on both sides of the present.
  grSetCoordScaling(0);
  grSetViewport(0, 0, kComposeWidth, kComposeHeight);
  if (opaque)
    grPresentSceneOpaque();
  else
    grPresentScene(0);
  grSetCoordScaling(1);
  fullViewport();
}

// The plain composition again, from the held scene surface (ScrEffRecompose).
bool presentHeldThroughBackBuffer() {
  grBindBackBuffer(kComposeWidth, kComposeHeight);
  grSetCoordScaling(0);
  grSetViewport(0, 0, kComposeWidth, kComposeHeight);
  // The result is kept until scaling and viewport are restored, so the caller gets the same state
  // back whether or not anything was drawn.
  const bool drawn = grPresentHeldScene(0);
  grSetCoordScaling(1);
  fullViewport();
  return drawn;
}

}  // namespace

int gameCorePhaseIsmAnmStart(PruvTaskManager* manager, int type, PruvTask* task) {
  GameCore* core = gameCoreBlock();
  if (!running(type) || core == nullptr) return kPruvRunChildren;
  cameraAndCulling(*core);
  // The children are run from here, not left to the return value, because BeginFrame has to follow
  // the poses they queue.
  manager->Run(task, type);
  // The poses queued by the children are computed before anything draws them.
  CIsm2Runtime::BeginFrame();
  return kPruvRunChildren;
}

int gameCorePhaseIsmAnmEnd(PruvTaskManager*, int type, PruvTask*) {
  if (!running(type)) return kPruvRunChildren;
  gameCoreCheckJingleEnd();
  CIsm2Runtime::EndFrame();
  return kPruvRunChildren;
}

int gameCorePhaseFaceAnmEnd(PruvTaskManager* manager, int type, PruvTask* task) {
  if (!running(type)) return kPruvRunChildren;
  // Flushing before each mode change keeps primitives already queued from being drawn under the
  // next mode: earlier ones go out before mode 2, the children's before mode 3.
  primFlush();
  primSetDrawMode(2);
  manager->Run(task, type);
  primFlush();
  primSetDrawMode(3);
  return kPruvRunChildren;
}

int gameCorePhaseDrawShadow(PruvTaskManager* manager, int type, PruvTask* task) {
  GameCore* core = gameCoreBlock();
  if (!running(type) || core == nullptr) return kPruvRunChildren;
  GameLightBlock& l = core->lights;
  // Written anew every frame, so a box set earlier does not reach this pass. This and the clear
  // colour come before the model test and so apply on screens without models too.
  const float box[4] = {50.0f, 50.0f, 50.0f, 60.0f};
  std::memcpy(l.shadowBox, box, sizeof box);
  grSetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  if (!drawsModels(*core)) return kPruvRunChildren;
  grBeginShadowPass();
  const float i = l.shadowColour[3];
  if (CIsm2ShaderContainer* shaders = CIsm2Runtime::GetShaderContainer())
    Ism2SetShadowColor(shaders, l.shadowColour[0] * i, l.shadowColour[1] * i, l.shadowColour[2] * i);
  // Shrinking x and z steepens the light, which shortens the shadows. For example (0.6, -0.8, 0)
  // becomes (0.24, -0.8, 0), and about (0.29, -0.96, 0) once normalised. A zero direction skips
  // the division.
  float dir[3] = {l.lightDir[0] * 0.4f, l.lightDir[1], l.lightDir[2] * 0.4f};
  const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  if (len > 0.0f)
    for (float& d : dir) d /= len;
  const float* t = core->camera.target;
  // The light's eye sits 50 units back from the camera target against the light direction. With
  // the range ending at 60, about 10 units beyond the target are still covered.
  const float eye[3] = {t[0] - dir[0] * l.shadowBox[2], t[1] - dir[1] * l.shadowBox[2], t[2] - dir[2] * l.shadowBox[2]};
  grSetLightOrtho(-l.shadowBox[0], l.shadowBox[0], -l.shadowBox[1], l.shadowBox[1], 0.1f, l.shadowBox[3]);
  grSetLightLookAt(eye, dir);
  manager->Run(task, type);
  grEndShadowPass();
  return kPruvRunChildren;
}

int gameCorePhaseDrawSolidEdge(PruvTaskManager*, int type, PruvTask*) {
  if (running(type)) grBeginSceneSurface(1);
  return kPruvRunChildren;
}

int gameCorePhaseDrawSolidBG(PruvTaskManager*, int type, PruvTask*) {
  if (!running(type)) return kPruvRunChildren;
  // Primitives queued so far must go out before screenState changes their blending, depth test and
  // matrices.
  primFlush();
  screenState();
  return kPruvRunChildren;
}

int gameCorePhaseDrawSolidDungeon(PruvTaskManager*, int type, PruvTask*) {
  GameCore* core = gameCoreBlock();
  if (!running(type) || core == nullptr) return kPruvRunChildren;
  primFlush();
  primSetDrawMode(8);
  grClear(2);
  // The camera is rebuilt a second time in the frame, so changes made since the animation start
  // reach the values handed to the renderer below.
  cameraAndCulling(*core);
  const GameCamera& c = core->camera;
  grSetDofParam1(c.dofFocus);
  grSetDofParam2(c.dofRange);
  grSetDepthRange(c.nearClip, c.farClip);
  grSetDofFocus(c.distance);
  grSetPostExtra1(c.bloom[0]);
  // The first bloom value went out separately above, so indices shift by one: bloom[1] becomes
  // parameter 0 and bloom[4] parameter 3.
  for (int32_t n = 0; n < 4; ++n) grSetPostParam(n, c.bloom[n + 1]);
  grSetPostExtra2(c.glare);
  grSetRenderFlags(c.postFlags);

  const GameLightBlock& l = core->lights;
  // Into the renderer's own light values, which every shape's draw writes into its programs (a
  // global program write would be overwritten by the next shape).
  const float ambient[3] = {l.ambientColour[0] * l.ambientColour[3], l.ambientColour[1] * l.ambientColour[3],
                            l.ambientColour[2] * l.ambientColour[3]};
  // The stored direction is the way the light travels, as the shadow pass uses it; negated, it
  // points towards the light.
  const float direction[3] = {-l.lightDir[0], -l.lightDir[1], -l.lightDir[2]};
  const float colour[3] = {l.lightColour[0] * l.lightColour[3], l.lightColour[1] * l.lightColour[3],
                           l.lightColour[2] * l.lightColour[3]};
  CIsm2Runtime::SetLights(ambient, direction, colour);
  CIsm2Runtime::SetLight0Position(0.0f, 70.0f, 0.0f);
  CIsm2Runtime::SetLight0Color(0.0f, 0.0f, 0.0f);

  float eye[3];
  gameCoreGetCameraEye(&eye[0], &eye[1], &eye[2]);
  CIsm2Runtime::SetEyePos(eye[0], eye[1], eye[2]);
  // Unit vector from the target to the eye: eye (0, 0, 10) and target at the origin give (0, 0,
  // 1). It stays zero when the two coincide.
  float d[3] = {eye[0] - c.target[0], eye[1] - c.target[1], eye[2] - c.target[2]};
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (len > 0.0f)
    for (float& v : d) v /= len;
  CIsm2Runtime::SetEyeDir(d[0], d[1], d[2]);
  CIsm2Runtime::SetFieldOfView(c.fovDeg);
  CIsm2Runtime::SetCameraLightFactor(1.0f);
  return kPruvRunChildren;
}

int gameCorePhaseDrawMode5(PruvTaskManager*, int type, PruvTask*) {
  if (!running(type)) return kPruvRunChildren;
  primFlush();
  primSetDrawMode(5);
  return kPruvRunChildren;
}

int gameCorePhaseDrawSolid(PruvTaskManager*, int type, PruvTask*) {
  if (running(type)) {
    grBeginSceneSurface(0);
    ism2SetRenderPassWord(0);
  }
  return kPruvRunChildren;
}

int gameCorePhaseDrawPostEffect(PruvTaskManager*, int type, PruvTask*) {
  if (!running(type)) return kPruvRunChildren;
  primFlush();
  primSetDrawMode(3);
  return kPruvRunChildren;
}

// The first bloom value must be strictly below 1: 0.8 with the flag set gives true, 1.0 gives
// false. The alternative surface alone is enough, whatever the other two are.
bool gameCoreScreenUsesPostChain(float firstBloom, uint32_t renderFlagBit1, bool altSurface) {
  return altSurface || (firstBloom < 1.0f && renderFlagBit1 != 0);
}

int gameCorePhaseDrawScreen(PruvTaskManager*, int type, PruvTask*) {
  GameCore* core = gameCoreBlock();
  if (!running(type) || core == nullptr) return kPruvRunChildren;
  primFlush();
  const bool alt = grGetSceneSurfaceFlag();
  CSurface* scene = alt ? grGetAltSceneSurface() : grGetSceneSurface();
  grSetDefaultState();
  const auto battle = gameCoreGetSceneHooks().rpgCoreIsBattleActive;
  // A hook that was never set counts as no battle.
  const bool inBattle = battle != nullptr && battle();
  const GameCamera& c = core->camera;
  bool plain = true;
  // A battle takes the other branch even while the model count is 0.
  if (core->modelCount == 0 && !inBattle) {
    // Nothing in 3D: the plain picture made opaque as it is presented (the shadow pass clears with
    // alpha 0), without the post chain; a fill pass over the whole scene first would cost every frame.
    presentThroughBackBuffer(true);
  } else {
    PostEffect* post = postEffectGet();
    // False is passed for the alternative surface so that chain reflects bloom alone. The level is
    // then set only for bloom, and the surface is tested separately below.
    const bool chain = gameCoreScreenUsesPostChain(c.bloom[0], grGetFlagBit1(), false);
    if (post != nullptr && chain) post->SetLevel(c.bloom[0], 1.0f);
    // The chain needs a built post effect, a scene surface and a reason to run. If any is absent,
    // the picture is presented plainly instead of being lost.
    plain = !(post != nullptr && post->IsBuilt() && scene != nullptr && (alt || chain));
    if (plain)
      presentThroughBackBuffer(false);
    else
      post->Render(scene->GetTexture(0), kComposeWidth, kComposeHeight, nullptr, false, false);
  }
  // Only the plain composition of the scene surface itself is drawn again as it was.
  ScrEff_Update(plain && !alt ? presentHeldThroughBackBuffer : nullptr);
  ScrEff_SetFrameRate(frameRateGet());
  // Composition and screen effects are finished here, so pixel coordinates and blending are set up
  // again for the children, which draw over the composed picture.
  grSetCoordScaling(1);
  fullViewport();
  screenState();
  return kPruvRunChildren;
}
