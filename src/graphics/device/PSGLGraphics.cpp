/*
 * Implements the one graphics device: a ring of back buffers that share a depth/stencil surface,
 * the currently selected target, and the scene open on it. Drawing goes to the current target
 * between OpenScene and CloseScene; FlipBuffers then closes the scene, presents the buffer, queues
 * it for display and selects the next one. While coordinate scaling is on, viewports are converted
 * from a 1280 by 720 design space to the target size. Initialize must succeed before drawing,
 * because it makes the context and patcher; Terminate releases surfaces, programs and buffers
 * before grDestroyDevice runs the destructor.
 */
#include "graphics/device/PSGLGraphics.h"

#include <cstdlib>
#include <new>

#include "base/Log.h"
#include "graphics/device/PostEffect.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/gpu/LibWinTexture.h"
#include "graphics/matrix/MatrixStack.h"
#include "sources/kernel/ConsoleServices.h"

namespace {

// The logical screen: the target size while a back buffer is selected.
constexpr int32_t kLogicalWidth = 960;
constexpr int32_t kLogicalHeight = 544;
// The display space viewports are given in.
constexpr int64_t kDesignWidth = 1280;
constexpr int64_t kDesignHeight = 720;

constexpr uint32_t kDepthStencilFormat = 0x01266000;
constexpr uint32_t kDepthStencilType = 0x00011000;

// One process-wide device in static storage: never freed behind the GL context's back at exit, and
// made afresh after grTerm.
alignas(CPSGLGraphics) unsigned char gDeviceStorage[sizeof(CPSGLGraphics)];
// Points into gDeviceStorage while a device exists. The storage itself never goes away, so null
// here is what tells that there is no device.
CPSGLGraphics* gDevice = nullptr;

// Handed to the shader drivers through their environment, so they read the matrix stacks at the
// time of the call. The copy goes row by row: m[1][2] lands in out[6].
void modelViewProjection(float out[16]) {
  Matrix44 mvp;
  grMatrixGetMVP(&mvp);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[r * 4 + c] = mvp.m[r][c];
}

}  // namespace

// Creates the device on first use, whereas grPeekDevice never does. Code that only asks or shuts
// down should peek, or it would bring a device into being.
CPSGLGraphics* grGetDevice() {
  if (gDevice == nullptr) gDevice = new (gDeviceStorage) CPSGLGraphics();
  return gDevice;
}

CPSGLGraphics* grPeekDevice() { return gDevice; }

void grDestroyDevice() {
  if (gDevice == nullptr) return;
  // The object was built with placement new in static storage, so the destructor is called by hand
  // and nothing is deleted; the next grGetDevice builds in the same bytes.
  gDevice->~CPSGLGraphics();
  gDevice = nullptr;
}

CPSGLGraphics::CPSGLGraphics() {
  mtxIdentity(&lightProjection_);
  mtxIdentity(&lightView_);
  mtxIdentity(&lightViewProjection_);
}

CPSGLGraphics::~CPSGLGraphics() {
  if (currentScreenDriver_ != nullptr) currentScreenDriver_->End();
}

int32_t CPSGLGraphics::Initialize(uint32_t backWidth, uint32_t backHeight, uint32_t displayWidth,
                                  uint32_t displayHeight, float frameRate) {
  sceneOpen_ = false;
  backWidth_ = backWidth;
  backHeight_ = backHeight;
  displayWidth_ = displayWidth;
  displayHeight_ = displayHeight;
  // The pitch is the width rounded up to a multiple of 64, so 1900 gives 1920. 960 is already such
  // a multiple and would stay 960, hence its own case of 1024.
  pitch_ = backWidth == 960 ? 1024 : static_cast<int32_t>((backWidth + 63) / 64 * 64);

  if (libWinGetContext() == nullptr) {
    QV_LOG_ERROR("device: the GPU layer has no context (libWinCgInit did not run or failed)");
    return -1;
  }
  // The render target description holds 16-bit sizes, so a width of 65536 would be cut to 0 in the
  // casts below.
  if (backWidth == 0 || backHeight == 0 || backWidth > 0xFFFF || backHeight > 0xFFFF) {
    QV_LOG_ERROR("device: back buffers of %u x %u cannot be made", backWidth, backHeight);
    return -1;
  }
  libWinInitialize(nullptr);
  swapIntervalDefault_ = 1;
  swapInterval_ = 1;
  // The GPU layer frees the host block itself.
  LibWinContextParams params{std::malloc(2048), 2048};
  libWinCreateContext(&params, &context_);

  // The first pass hands over null and the later ones pass the first buffer's target for its depth
  // buffer, so element 0 has to be made first.
  for (BackBuffer& b : backBuffers_) {
    LibWinRenderTargetDesc desc{};
    desc.width = static_cast<uint16_t>(backWidth);
    desc.height = static_cast<uint16_t>(backHeight);
    desc.scenesPerFrame = 6;
    desc.memBlock = -1;
    // Every back buffer draws with the one default depth/stencil surface: one buffer serves them all.
    libWinCreateRenderTargetSharingDepth(&desc, &b == backBuffers_ ? nullptr : backBuffers_[0].target, &b.target);
    libWinColorSurfaceInit(&b.color, 0, 1, 0, 0, backWidth, backHeight, static_cast<uint32_t>(pitch_),
                           nullptr);
    libWinCreateSyncObject(&b.sync);
    if (b.target == nullptr || b.color.texture.texture == nullptr) {
      QV_LOG_ERROR("device: no %u x %u back buffer", backWidth, backHeight);
      // Also drops the buffers made in earlier passes, and resets each entry to empty.
      ReleaseBackBuffers();
      return -1;
    }
  }
  // Rounded up to a multiple of 32: 960 stays 960, 1000 becomes 1024.
  const uint32_t roundedWidth = (backWidth + 31) / 32 * 32;
  libWinDepthStencilSurfaceInit(&defaultDepthStencil_, kDepthStencilFormat, kDepthStencilType, roundedWidth,
                                nullptr, nullptr);

  backIndex_ = 0;
  previousIndex_ = 0;
  SelectDefaultTarget();
  libWinCreateShaderPatcher(nullptr, &patcher_);
  if (!grBuildBuiltinPrograms(patcher_, programs_)) {
    ReleaseBackBuffers();
    return -1;
  }
  ShaderDriverEnvironment environment;
  environment.context = context_;
  environment.patcher = patcher_;
  environment.modelViewProjection = modelViewProjection;
  shaderDriverSetEnvironment(environment);

  frameFlag_ = 0;
  // Turned off first, so that SetViewport takes the display size as it stands instead of scaling
  // it from design units.
  coordScaling_ = false;
  SetViewport(0, 0, static_cast<int32_t>(displayWidth), static_cast<int32_t>(displayHeight));
  SetFrameRate(frameRate);
  near_ = 0.1f;
  far_ = 10.0f;
  resolutionScale_[0] = resolutionScale_[1] = 1.0f;
  mtxIdentity(&lightProjection_);
  mtxIdentity(&lightView_);
  mtxIdentity(&lightViewProjection_);
  lightDirty_ = false;
  return 0;
}

int32_t CPSGLGraphics::LoadBuiltinPrograms() {
  // The driver registers the programs itself.
  LibWinProgram* vp = libWinCreateVertexProgramFromFile("custom_shader/libs/effect/simple_gt_vp.cg", "main");
  LibWinProgram* fp =
      libWinCreateFragmentProgramFromFile("custom_shader/libs/effect/simple_gt_fp.cg", "main");
  // The order of the tests keeps Init from receiving a null program. Each failure gives -100,
  // which grSetupRenderer turns into -1.
  if (vp == nullptr || fp == nullptr || !quadDriver_.Init(vp, fp)) {
    QV_LOG_ERROR("device: the simple textured-quad driver cannot take its programs");
    return -100;
  }
  return 0;
}

void CPSGLGraphics::ReleaseBackBuffers() {
  // An open scene may be drawing into one of these buffers, so it ends before they are destroyed.
  CloseScene();
  for (BackBuffer& b : backBuffers_) {
    libWinReleaseTextureEntry(&b.color.texture);
    libWinDestroyRenderTargetDesc(b.target);
    b = BackBuffer{};
  }
  // These pointed at a target, an entry and a sync object that have just been reset, unless
  // another target was selected.
  currentTarget_ = nullptr;
  currentColor_ = nullptr;
  currentSync_ = nullptr;
}

void CPSGLGraphics::Terminate() {
  // The shadow pass, the screen driver and the scene end first, while the surfaces and programs
  // they may use still exist.
  if (shadowPassOpen_ != 0) EndShadowPass();
  EndScreenDriver();
  CloseScene();
  sceneSurface_.Release();
  shadowSurface_.Release();
  secondShadowSurface_.Release();
  altSceneSurface_.Release();
  spareSceneSurface_.Release();
  heldScene_ = nullptr;
  altSceneTried_ = true;  // a released surface is not made again
  spareSceneTried_ = true;
  useAltScene_ = false;
  sceneIsAlt_ = false;
  renderFlags_ = 0;
  savedRenderFlags_ = 0;
  postEffectRelease();
  currentScene_ = nullptr;
  shadow_ = nullptr;
  secondShadow_ = nullptr;
  grReleaseBuiltinPrograms(programs_);
  ReleaseBackBuffers();
  backWidth_ = backHeight_ = 0;
}

// Targets ----------------------------------------------------------------------------------------------

void CPSGLGraphics::SelectDefaultTarget() {
  BackBuffer& b = backBuffers_[backIndex_];
  currentTarget_ = b.target;
  currentColor_ = &b.color;
  currentSync_ = b.sync;
  currentDepthStencil_ = &defaultDepthStencil_;
  targetKind_ = 0;
  // The size used for scaling is 960 by 544 whatever size the back buffers really have.
  targetWidth_ = kLogicalWidth;
  targetHeight_ = kLogicalHeight;
}

void CPSGLGraphics::SetRenderTarget(LibWinRenderTarget* target, LibWinColorSurface* color,
                                    LibWinDepthStencilSurface* depthStencil, int32_t kind) {
  // Only records the choice: OpenScene passes it to the GPU layer, so a scene that is already open
  // keeps its old target. The target size is left alone too; scaled viewports need SetTargetSize
  // to follow.
  currentTarget_ = target;
  currentColor_ = color;
  currentDepthStencil_ = depthStencil;
  targetKind_ = kind;
  currentSync_ = nullptr;
}

void CPSGLGraphics::OpenScene(uint32_t flags) {
  // With a scene open the call does nothing, and its flags and any newly recorded target are
  // ignored until CloseScene.
  if (sceneOpen_) return;
  sceneOpen_ = true;
  libWinBeginScene(context_, flags, currentTarget_, nullptr, nullptr, nullptr, currentColor_,
                   currentDepthStencil_);
}

void CPSGLGraphics::CloseScene() {
  if (!sceneOpen_) return;
  sceneOpen_ = false;
  libWinEndScene(context_);
}

bool CPSGLGraphics::DrawsInto(const LibWinRenderTarget* target, const LibWinColorSurface* color) const {
  if (!sceneOpen_ || target == nullptr || color == nullptr || currentTarget_ != target || currentColor_ != color)
    return false;
  // The device's record can change while a scene is open, so the context is asked as well. After
  // SetRenderTarget in mid-scene the record matches the new target but the context still holds the
  // old one, and the answer is false.
  return context_ != nullptr && context_->renderTarget == target && context_->renderTexture == color->texture.texture;
}

void CPSGLGraphics::SetTargetSize(int32_t width, int32_t height) {
  targetWidth_ = width;
  targetHeight_ = height;
}

void CPSGLGraphics::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (coordScaling_) {
    // On a 960 by 544 target, x 640 becomes 480 and y 360 becomes 272. The product is taken in 64
    // bits so that it cannot overflow before the division, which drops the fraction.
    x = static_cast<int32_t>(int64_t{x} * targetWidth_ / kDesignWidth);
    width = static_cast<int32_t>(int64_t{width} * targetWidth_ / kDesignWidth);
    y = static_cast<int32_t>(int64_t{y} * targetHeight_ / kDesignHeight);
    height = static_cast<int32_t>(int64_t{height} * targetHeight_ / kDesignHeight);
  }
  // Halves in floating point: an odd size keeps its last pixel.
  const float halfWidth = static_cast<float>(width) / 2.0f;
  const float halfHeight = static_cast<float>(height) / 2.0f;
  // Passes the centre and half size on each axis. The negative y scale puts the top of clip space
  // at the top of the target: for y 0 and height 544, 272 - 272 is 0.
  libWinSetViewport(context_, static_cast<float>(x) + halfWidth, halfWidth,
                    static_cast<float>(y) + halfHeight, -halfHeight);
}

void CPSGLGraphics::SetRegionClip(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (coordScaling_) {
    x = static_cast<int32_t>(int64_t{x} * targetWidth_ / kDesignWidth);
    width = static_cast<int32_t>(int64_t{width} * targetWidth_ / kDesignWidth);
    y = static_cast<int32_t>(int64_t{y} * targetHeight_ / kDesignHeight);
  }
  libWinSetRegionClip(context_, 0, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                      static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

void CPSGLGraphics::SetClearColor(float r, float g, float b, float a) {
  clearColor_[0] = r;
  clearColor_[1] = g;
  clearColor_[2] = b;
  clearColor_[3] = a;
}

void CPSGLGraphics::GetClearColor(float* out) const {
  if (out == nullptr) return;
  for (int i = 0; i < 4; ++i) out[i] = clearColor_[i];
}

// Frame ------------------------------------------------------------------------------------------------

void CPSGLGraphics::FlipBuffers() {
  // The picture is finished: what the next frame draws must not land in the window.
  CloseScene();
  BackBuffer& b = backBuffers_[backIndex_];
  libWinPresentColorSurface(&b.color);
  // An interval requested for one flip does not carry over to the next.
  swapInterval_ = swapIntervalDefault_;
  // Takes the sync objects of the buffer shown before and of this one. On the first flip both
  // indices are 0, so the two are the same.
  libWinDisplayQueueAdd(b.pixels, backBuffers_[previousIndex_].sync, b.sync);
  // Must be saved before backIndex_ moves on, or the next flip would name the wrong buffer as the
  // previous one.
  previousIndex_ = backIndex_;
  backIndex_ = (backIndex_ + 1) % kBackBufferCount;
  // Reads the new backIndex_, so it comes last; it also undoes whatever SetRenderTarget had
  // selected.
  SelectDefaultTarget();
}

void CPSGLGraphics::EndFrame() {
  FlipBuffers();
  sceneIsAlt_ = false;
}

// Zero and negative rates fall under the limit too, so they become 60.
void CPSGLGraphics::SetFrameRate(float rate) { frameRate_ = rate < 0.00001f ? 60.0f : rate; }

void CPSGLGraphics::SetResolutionScale(float x, float y) {
  auto clamp = [](float v) { return v < 0.5f ? 0.5f : v > 2.0f ? 2.0f : v; };
  resolutionScale_[0] = clamp(x);
  resolutionScale_[1] = clamp(y);
}

// Render flags and post-effect values --------------------------------------------------------------------

void CPSGLGraphics::SetFlags(uint32_t flags) {
  // Bits 0x100 and 0x200 exclude each other and 0x100 wins: 0x313 is stored as 0x113.
  if ((flags & 0x300u) == 0x300u) flags &= ~0x200u;
  renderFlags_ = flags;
}

void CPSGLGraphics::ResetPostValues() {
  postEffectGet()->Init();
  constexpr float kMirrorDefaults[kMirrorValueCount] = {1.0f, 0.0f, 1.0f, 1.0f,  -1.0f, 1.0f, 1.0f,
                                                        0.0f, 0.0f, 0.0f, 24.0f, 1.0f,  0.5f};
  for (int32_t i = 0; i < kMirrorValueCount; ++i) mirrorValues_[i] = kMirrorDefaults[i];
  mirrorFlags_[0] = mirrorFlags_[1] = 0;
  // Added to the flags already set. SetFlags replaces the whole set, so a later call without 0x400
  // drops it again.
  renderFlags_ |= 0x400u;
}

void CPSGLGraphics::SetPostParam(int32_t n, float value) {
  // An index out of range is ignored here and reads as 0 in the getter; the other indexed values
  // below follow the same rule.
  if (n >= 0 && n < 4) postParams_[n] = value;
}

float CPSGLGraphics::GetPostParam(int32_t n) const { return n >= 0 && n < 4 ? postParams_[n] : 0.0f; }

void CPSGLGraphics::SetPostExtra(int32_t n, float value) {
  if (n == 0 || n == 1) postExtra_[n] = value;
}

float CPSGLGraphics::GetPostExtra(int32_t n) const { return n == 0 || n == 1 ? postExtra_[n] : 0.0f; }

void CPSGLGraphics::SetDofParam(int32_t n, float value) {
  if (n == 0 || n == 1) dofParams_[n] = value;
}

float CPSGLGraphics::GetDofParam(int32_t n) const { return n == 0 || n == 1 ? dofParams_[n] : 0.0f; }

void CPSGLGraphics::SetDofFocus(float distance) {
  // The focus never lies in front of the near value: with near at 1, a distance of 0.5 becomes 1.
  dofFocus_ = distance < near_ ? near_ : distance;
  dofDriver_.SetNearDepth(near_);
  dofDriver_.SetFarDepth(far_);
  dofDriver_.SetFocus(dofFocus_);
}

void CPSGLGraphics::SetDepthRange(float nearZ, float farZ) {
  // Only stored. The depth-of-field driver gets the new range when SetDofFocus is next called, and
  // a focus set earlier is not clamped again until then.
  near_ = nearZ;
  far_ = farZ;
}

float CPSGLGraphics::GetMirrorValue(int32_t n) const {
  return n >= 0 && n < kMirrorValueCount ? mirrorValues_[n] : 0.0f;
}

void DisplayQueueCallback(const GrDisplayQueueEntry* entry) {
  if (entry == nullptr) return;
  displaySetFrameBuffer(entry->pixels, 1);  // shown from the next vertical blank
  // Intervals of 2 and more wait for that many vertical blanks; everything lower, zero and
  // negative included, waits for one.
  if (entry->swapInterval >= 2) {
    displayWaitVblankMulti(static_cast<uint32_t>(entry->swapInterval));
  } else {
    displayWaitVblank();
  }
}

// Screen-space drivers -----------------------------------------------------------------------------------

void CPSGLGraphics::SelectScreenDriver(int32_t kind) {
  switch (kind) {
    case 1:
      currentScreenDriver_ = &plainDriver_;
      break;
    case 2:
      currentScreenDriver_ = &texturedDriver_;
      break;
    case 3:
      currentScreenDriver_ = &quadDriver_;
      break;
    default:
      // An unknown kind keeps the driver selected before. Switching does not call End on the
      // driver being left.
      break;
  }
}

void CPSGLGraphics::SetScreenDriverTexture(const GpuTexture* texture) {
  if (currentScreenDriver_ != nullptr) currentScreenDriver_->SetTexture(texture);
}

void CPSGLGraphics::DrawScreenQuad(const SSQuadVertex* vertices, bool alternate) {
  if (currentScreenDriver_ == nullptr) return;
  // Each quad begins the driver anew with the same alternate choice that Draw gets. End is left to
  // the caller, through EndScreenDriver.
  currentScreenDriver_->BeginAlt(0, 0, 0, alternate);
  currentScreenDriver_->Draw(vertices, alternate);
}

void CPSGLGraphics::EndScreenDriver() {
  // The selection is kept, so the driver can draw again without SelectScreenDriver, and the
  // destructor will call End on it once more.
  if (currentScreenDriver_ != nullptr) currentScreenDriver_->End();
}
