/*
 * Builds and runs a glare chain over a finished scene picture. Init compiles a table of programs,
 * makes two byte surfaces, eight float surfaces and a quad; Render then draws that quad once per
 * pass, each pass sampling what earlier ones wrote, and ends with a composite into a target or the
 * back buffer. Setters store values that Render uploads as it goes, so a change shows from the
 * next Render on. Programs are indexed by the Program enum and surfaces by a size table, and both
 * must agree with the constants at the top. Init must come before Render, which otherwise returns
 * without drawing.
 */
#include "graphics/device/PostEffect.h"

#include <cstring>
#include <new>
#include <string>

#include "base/Log.h"
#include "graphics/device/BuiltinPrograms.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/gpu/LibWinStreamBuffer.h"
#include "graphics/gpu/LibWinTexture.h"

namespace {

// Indexed by PostEffect::Program, so the order must follow that enum: entry 8 is
// kFinalCompositeAaSt and has to be hdr_final_composite_aast. The name also forms the shader path,
// with _vp.cg or _fp.cg appended.
constexpr const char* kProgramNames[PostEffect::kProgramCount] = {"hdr_clear",
                                                                  "hdr_copy",
                                                                  "hdr_blur_simple",
                                                                  "hdr_blur_cone",
                                                                  "hdr_glare_sampling",
                                                                  "hdr_glare_map",
                                                                  "hdr_final_composite",
                                                                  "hdr_final_composite_aa",
                                                                  "hdr_final_composite_aast",
                                                                  "hdr_final_composite_aass",
                                                                  "hdr_final_composite_aassst"};

// Fragment parameters by program, in the order the render sets them.
constexpr const char* kCompositeParameters[PostEffect::kMaxFragmentParameters] = {
    "s_Contrast",     "s_ColorDepth",   "s_ColorPower",   "ContrastParam0",
    "ContrastParam1", "ContrastParam2", "ContrastParam3", "ContrastParam4"};
// Slots into kCompositeParameters. The five contrast values follow kContrastParam0, so value 4
// lands in slot 3 + 4 = 7, the last one; a larger kContrastCount needs a larger
// kMaxFragmentParameters and more names.
enum CompositeParameter : int32_t { kContrast = 0, kColorDepth, kColorPower, kContrastParam0 };
// The meaning of a slot depends on the program: slot 0 is the threshold here, the rate for
// kGlareMap and the contrast for the composites.
enum GlareParameter : int32_t { kThresholdParameter = 0, kBrightnessPower = 1 };

// Output formats of the two fragment instances: 8-bit and float targets.
constexpr int32_t kOutputByte = 1;
constexpr int32_t kOutputFloat = 5;

// The size table: A, B, two entries no pass reads, then F0..F7.
enum SizeIndex : int32_t { kSizeHalf = 0, kSizeQuarter = 1, kSizeFloat = 4 };
// F4 to F6 carry the second blur scale at half the size of F0 to F3, and F7 returns to the larger
// size for the combined map. The simple-blur and cone offsets are worked out for these sizes, so a
// change here needs new offsets too.
constexpr int32_t kFloatWidths[PostEffect::kFloatSurfaceCount] = {256, 256, 256, 256, 128, 128, 128, 256};
constexpr int32_t kFloatHeights[PostEffect::kFloatSurfaceCount] = {146, 146, 146, 146, 72, 72, 72, 146};

// Cone-blur offsets (x1, y1, x2, y2) in texture coordinates, first and second scale.
constexpr float kConeFirstH[4] = {0.0108303f, 0.0f, 0.0254177f, 0.0f};
// The offsets are fixed distances in texels of the surface being sampled: 0.0108303 x 256 and
// 0.0189902 x 146 are both about 2.77, and the farther pair is about 6.51 texels on either axis.
constexpr float kConeFirstV[4] = {0.0f, 0.0189902f, 0.0f, 0.0445679f};
// The same 2.77 and 6.51 texels, now on the 128 by 72 surfaces: 0.0216607 x 128 is about 2.77. The
// blur therefore reaches twice as far across the picture for the same number of samples.
constexpr float kConeSecondH[4] = {0.0216607f, 0.0f, 0.0508353f, 0.0f};
constexpr float kConeSecondV[4] = {0.0f, 0.0385079f, 0.0f, 0.0903739f};

constexpr float kContrastValue = 0.23f;
constexpr float kColorDepthValue = 0.3f;
constexpr float kColorPowerValue = 0.85f;

// Raw storage, so construction waits for the first postEffectGet and no destructor runs by itself
// at program exit; postEffectRelease is what ends the object's life.
alignas(PostEffect) unsigned char gStorage[sizeof(PostEffect)];
PostEffect* gPostEffect = nullptr;

// Null is accepted because a surface that could not be made may have no texture. The setters need
// a writable texture while callers hold const ones, hence the local copy.
void linearFilters(const GpuTexture* texture, bool minifying) {
  if (texture == nullptr) return;
  GpuTexture slot = *texture;
  if (minifying) libWinTextureSetMinFilter(&slot, 1);
  libWinTextureSetMagFilter(&slot, 1);
}

}  // namespace

PostEffect* postEffectGet() {
  if (gPostEffect == nullptr) gPostEffect = new (gStorage) PostEffect();
  return gPostEffect;
}

// The destructor calls Release again, which returns at once because built_ is already false.
// Pointers obtained from postEffectGet are dead after this.
void postEffectRelease() {
  if (gPostEffect == nullptr) return;
  gPostEffect->Release();
  gPostEffect->~PostEffect();
  gPostEffect = nullptr;
}

PostEffect::PostEffect() = default;

PostEffect::~PostEffect() { Release(); }

void PostEffect::Init() {
  if (built_) return;
  // Set before the building and kept even when a part fails: a later Init does not retry, and
  // Release still frees whatever was made. To try again, call Release first.
  built_ = true;
  BuildPrograms();
  if (!BuildSurfaces())
    QV_LOG_ERROR("PostEffect: a surface of the glare chain is missing; the chain draws less");
  if (!BuildQuads()) QV_LOG_ERROR("PostEffect: no graphics memory for the quads; the chain draws nothing");
}

// Vertex programs come first because each fragment instance is made against the vertex program of
// the same entry. Parameter handles are looked up once here and reused by every Render.
void PostEffect::BuildPrograms() {
  LibWinShaderPatcher* patcher = grGetShaderPatcher();
  for (int32_t i = 0; i < kProgramCount; ++i) {
    Entry& e = programs_[i];
    e = Entry{};
    const std::string base = std::string("custom_shader/libs/hdr/") + kProgramNames[i];
    e.vertex.program = grCompileProgram(patcher, (base + "_vp.cg").c_str(), false, &e.vertex.id);
    e.vertex.instance = grMakeQuadVertexInstance(patcher, e.vertex.id, i != kClear);
    if (i == kBlurSimple || i == kBlurCone) {
      e.vertex.texcoordOffset = libWinProgramFindParameter(e.vertex.program, "TexcoordOffset");
    }
  }
  for (int32_t i = 0; i < kProgramCount; ++i) {
    Entry& e = programs_[i];
    const std::string base = std::string("custom_shader/libs/hdr/") + kProgramNames[i];
    e.fragment.program = grCompileProgram(patcher, (base + "_fp.cg").c_str(), true, &e.fragment.id);
    if (i == kGlareSampling) {
      e.fragment.parameters[kThresholdParameter] =
          libWinProgramFindParameter(e.fragment.program, "Threshold");
      e.fragment.parameters[kBrightnessPower] =
          libWinProgramFindParameter(e.fragment.program, "BrightnessPower");
    } else if (i == kGlareMap) {
      // The glare map has a single parameter, kept in slot 0, where Render sets it from GlareRate.
      e.fragment.parameters[0] = libWinProgramFindParameter(e.fragment.program, "Rate");
    } else if (i >= kFinalComposite) {
      for (int32_t p = 0; p < kMaxFragmentParameters; ++p) {
        e.fragment.parameters[p] = libWinProgramFindParameter(e.fragment.program, kCompositeParameters[p]);
      }
    }
    // Two instances of one fragment program, since an instance is made for one output format; Draw
    // picks between them by the kind of surface bound.
    e.byteInstance = grMakeOpaqueFragmentInstance(patcher, e.fragment.id, kOutputByte, e.vertex.program);
    e.floatInstance = grMakeOpaqueFragmentInstance(patcher, e.fragment.id, kOutputFloat, e.vertex.program);
    if (e.vertex.instance == nullptr || e.byteInstance == nullptr) {
      QV_LOG_ERROR("PostEffect: the program %s is not usable; its pass draws nothing", kProgramNames[i]);
    }
  }
}

// A failed surface does not stop the loop: the others are still made, and false only tells Init to
// log. The sizes are filled in first, as BindPass reads them from the table rather than from the
// surface.
bool PostEffect::BuildSurfaces() {
  // One texel more than half of 1920 by 1088 (960 + 1, 544 + 1); the next is one more than a
  // quarter (480 + 1, 272 + 1).
  sizes_[kSizeHalf] = {961, 545};
  sizes_[kSizeQuarter] = {481, 273};
  for (int32_t n = 0; n < kFloatSurfaceCount; ++n)
    sizes_[kSizeFloat + n] = {kFloatWidths[n], kFloatHeights[n]};
  bool all = true;
  auto make = [&all](CSurface& surface, uint8_t format, const Size& size) {
    if (!surface.Create(format, 1, 1, 0, size.width, size.height, 1)) {
      all = false;
      return;
    }
    GpuTexture* texture = surface.GetTexture(0);
    libWinTextureSetMagFilter(texture, 1);
    libWinTextureSetUAddrMode(texture, 2);
    libWinTextureSetVAddrMode(texture, 2);
  };
  make(half_, 1, sizes_[kSizeHalf]);
  make(quarter_, 1, sizes_[kSizeQuarter]);
  for (int32_t n = 0; n < kFloatSurfaceCount; ++n) make(float_[n], 8, sizes_[kSizeFloat + n]);
  return all;
}

// Returns false only when a memory block is missing. Blocks already obtained keep their ids in
// blocks_, so Release frees them even after a partial failure.
bool PostEffect::BuildQuads() {
  positionQuad_ = static_cast<float*>(grMemAllocBuffer(8 * sizeof(float), 1, &blocks_[0]));
  texturedQuad_ = static_cast<float*>(grMemAllocBuffer(16 * sizeof(float), 1, &blocks_[1]));
  quadIndices_ = static_cast<uint16_t*>(grMemAllocBuffer(4 * sizeof(uint16_t), 1, &blocks_[2]));
  if (positionQuad_ == nullptr || texturedQuad_ == nullptr || quadIndices_ == nullptr) return false;
  const float positions[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
  // Four corners of x, y, u, v in triangle-strip order, so the indices are simply 0 to 3.
  // Positions span -1 to 1 and texture coordinates 0 to 1.
  const float textured[16] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
  for (int i = 0; i < 8; ++i) positionQuad_[i] = positions[i];
  for (int i = 0; i < 16; ++i) texturedQuad_[i] = textured[i];
  for (uint16_t i = 0; i < 4; ++i) quadIndices_[i] = i;
  // The textured quad and its indices in a buffer object as well, which the passes draw from.
  uint8_t bytes[sizeof textured + 4 * sizeof(uint16_t)];
  std::memcpy(bytes, textured, sizeof textured);
  std::memcpy(bytes + sizeof textured, quadIndices_, 4 * sizeof(uint16_t));
  // The buffer object is optional: if the write fails it is deleted and quadBuffer_ becomes 0,
  // which makes Draw use the memory blocks. The result is therefore still true.
  if (libWinStreamBufferCreate(sizeof bytes, &quadBuffer_) &&
      !libWinStreamBufferWrite(quadBuffer_, 0, bytes, sizeof bytes)) {
    libWinStreamBufferDelete(quadBuffer_);
    quadBuffer_ = 0;
  }
  return true;
}

// Every handle is reset after its release, so a second call, or the destructor after an explicit
// call, finds nothing left to free.
void PostEffect::Release() {
  if (!built_) return;
  half_.Release();
  quarter_.Release();
  for (CSurface& s : float_) s.Release();
  for (Entry& e : programs_) {
    libWinReleaseVertexProgram(nullptr, e.vertex.instance);
    libWinReleaseFragmentProgram(nullptr, e.byteInstance);
    libWinReleaseFragmentProgram(nullptr, e.floatInstance);
    e = Entry{};
  }
  for (int32_t& block : blocks_) {
    // -1 marks a block that was never allocated; 0 is a valid id.
    if (block >= 0) grMemFreeDeferred(block);
    block = -1;
  }
  positionQuad_ = texturedQuad_ = nullptr;
  quadIndices_ = nullptr;
  libWinStreamBufferDelete(quadBuffer_);
  quadBuffer_ = 0;
  // A released surface is not made again: construct fresh ones for the next Init.
  half_.~CSurface();
  new (&half_) CSurface();
  quarter_.~CSurface();
  new (&quarter_) CSurface();
  for (CSurface& s : float_) {
    s.~CSurface();
    new (&s) CSurface();
  }
  built_ = false;
}

void PostEffect::SetContrastParam(int32_t n, float value) {
  if (n >= 0 && n < kContrastCount) contrast_[n] = value;
}

float PostEffect::GetContrastParam(int32_t n) const {
  return n >= 0 && n < kContrastCount ? contrast_[n] : 0.0f;
}

void PostEffect::SetLevel(float unused, float level) {
  (void)unused;
  // Stored as given and clamped only in Render: after a level of 6, GetLevel returns 6 while the
  // bright pass receives 4.
  level_ = level;
}

void PostEffect::SetChannelParam(int32_t n, float value) {
  if (n == 0 || n == 1) channels_[n] = value;
}

float PostEffect::GetChannelParam(int32_t n) const { return n == 0 || n == 1 ? channels_[n] : 0.0f; }

void PostEffect::SetBloomValue(int32_t n, float value) {
  if (n == 0 || n == 1) bloomValues_[n] = value;
}

float PostEffect::GetBloomValue(int32_t n) const { return n == 0 || n == 1 ? bloomValues_[n] : 0.0f; }

// With the initial strength 27.5 and scale 1 this gives 0.7975 x 0.24 x 27.5 x 0.0350037, about
// 0.184. The threshold is the one the bright pass uses, so raising it also lowers the rate.
float PostEffect::GlareRate() const {
  return (1.0f - kThreshold * kThreshold) * 0.24f * glareStrength_ * glareScale_ * 0.0350037f;
}

const LibWinProgram* PostEffect::GetFragmentProgram(int32_t program) const {
  return program >= 0 && program < kProgramCount ? programs_[program].fragment.program : nullptr;
}

CSurface* PostEffect::GetFloatSurface(int32_t n) {
  return n >= 0 && n < kFloatSurfaceCount ? &float_[n] : nullptr;
}

// The size must be the one the surface was created with. Half the size serves as both centre and
// extent, so for 961 texels x runs from 480.5 - 480.5 = 0 to 961; the negative height turns y
// over.
void PostEffect::BindPass(CSurface& surface, const Size& size) {
  surface.Bind(0, false, 0);
  const float w = static_cast<float>(size.width) / 2.0f, h = static_cast<float>(size.height) / 2.0f;
  libWinSetViewport(grGetContext(), w, w, h, -h);
}

// The program need not be bound yet: Render sets the values first and Draw binds the program
// afterwards. The slot must be one that BuildPrograms looked up for this program.
void PostEffect::SetFragment(int32_t program, int32_t parameter, const float* values, uint32_t count) {
  libWinSetUniformData(nullptr, programs_[program].fragment.parameters[parameter], 0, count, values);
}

// floatTarget must match the bound surface: true for F0 to F7, false for the two reduced copies
// and the final target. The array needs at least textureCount entries.
void PostEffect::Draw(int32_t program, bool floatTarget, const GpuTexture* const* textures,
                      int32_t textureCount) {
  const Entry& e = programs_[program];
  LibWinContext* context = grGetContext();
  libWinSetVertexProgram(context, e.vertex.instance);
  libWinSetFragmentProgram(context, floatTarget ? e.floatInstance : e.byteInstance);
  for (int32_t unit = 0; unit < textureCount; ++unit) {
    libWinSetFragmentTexture(context, static_cast<uint32_t>(unit), textures[unit]);
  }
  if (quadBuffer_ != 0) {
    libWinSetVertexStreamAt(context, 0, quadBuffer_, 0);
    // The indices sit right behind the 16 vertex floats in the same buffer, at byte 64; this
    // offset and the layout written in BuildQuads must change together.
    libWinDrawIndicesAt(context, kLibWinPrimTriangleStrip, kLibWinIndex16, quadBuffer_, 16 * sizeof(float), 4);
  } else {
    libWinSetVertexStream(context, 0, texturedQuad_);
    libWinDraw(context, kLibWinPrimTriangleStrip, kLibWinIndex16, quadIndices_, 4);
  }
}

void PostEffect::Render(const GpuTexture* source, int32_t width, int32_t height, CSurface* target, bool aa,
                        bool second) {
  (void)width;
  (void)height;
  if (!built_ || texturedQuad_ == nullptr || source == nullptr) return;
  LibWinContext* context = grGetContext();
  const float level = level_ < 0.0f ? 0.0f : level_ > 4.0f ? 4.0f : level_;
  // Rendered into a surface of its own, the chain gives the caller's target back afterwards: the
  // frame's later draws belong there, not in that surface.
  CSurface* const callerSurface = grGetCurrentSurface();
  // Read before the first BindPass, which replaces the current surface.
  const int32_t callerIndex = grGetCurrentSurfaceIndex();

  grFullScreenPassState(context);

  // Reduced copies of the scene.
  linearFilters(source, true);
  BindPass(half_, sizes_[kSizeHalf]);
  Draw(kCopy, false, &source, 1);
  const GpuTexture* half = half_.GetTexture(0);
  // The quarter copy is taken from the half copy, not from the source, so the picture shrinks in
  // two steps. Both copies are sampled again by the composite.
  BindPass(quarter_, sizes_[kSizeQuarter]);
  Draw(kCopy, false, &half, 1);

  // Bright pass.
  const GpuTexture* quarter = quarter_.GetTexture(0);
  linearFilters(quarter, false);
  BindPass(float_[0], sizes_[kSizeFloat + 0]);
  const float threshold = kThreshold;
  SetFragment(kGlareSampling, kThresholdParameter, &threshold, 1);
  SetFragment(kGlareSampling, kBrightnessPower, &level, 1);
  Draw(kGlareSampling, true, &quarter, 1);

  // Half a texel of F0 in each direction.
  const GpuTexture* f0 = float_[0].GetTexture(0);
  // The same texture goes on each unit the blur reads; with a count of 4, the fifth entry is not
  // bound.
  const GpuTexture* blurSources[5] = {f0, f0, f0, f0, f0};
  BindPass(float_[1], sizes_[kSizeFloat + 1]);
  const float simpleOffset[2] = {0.5f / 256.0f, 0.5f / 146.0f};
  libWinSetUniformData(nullptr, programs_[kBlurSimple].vertex.texcoordOffset, 0, 2, simpleOffset);
  Draw(kBlurSimple, true, blurSources, 4);

  // One blur step along one axis. The two indices must differ, since a surface cannot be sampled
  // while it is drawn into; a full blur is a horizontal step followed by a vertical one.
  auto cone = [&](int32_t from, int32_t to, const float(&offset)[4]) {
    const GpuTexture* t = float_[from].GetTexture(0);
    const GpuTexture* sources[5] = {t, t, t, t, t};
    BindPass(float_[to], sizes_[kSizeFloat + to]);
    libWinSetUniformData(nullptr, programs_[kBlurCone].vertex.texcoordOffset, 0, 4, offset);
    Draw(kBlurCone, true, sources, 5);
  };
  cone(1, 2, kConeFirstH);
  cone(2, 3, kConeFirstV);

  // F3 is the finished first-scale blur and also the start of the second scale. It must stay
  // untouched until the glare map below has sampled it.
  const GpuTexture* f3 = float_[3].GetTexture(0);
  linearFilters(f3, false);
  BindPass(float_[4], sizes_[kSizeFloat + 4]);
  Draw(kCopy, true, &f3, 1);
  cone(4, 5, kConeSecondH);
  cone(5, 6, kConeSecondV);

  BindPass(float_[7], sizes_[kSizeFloat + 7]);
  const float rate = GlareRate();
  SetFragment(kGlareMap, 0, &rate, 1);
  // Three widths of glare are combined: the simple blur in F1, the first cone scale in F3 and the
  // second in F6.
  const GpuTexture* glareSources[3] = {float_[1].GetTexture(0), f3, float_[6].GetTexture(0)};
  Draw(kGlareMap, true, glareSources, 3);

  // The final target, whole: the back buffer is covered by the 960 by 544 screen, a surface by its
  // own size.
  if (target != nullptr) {
    target->Bind(0, false, 0);
  } else {
    grBindBackBuffer(960, 544);
  }
  // The sizes below are already in target units. With scaling on they would be taken as 1280 by
  // 720 coordinates, and 960 by 544 would shrink to about 720 by 411.
  grSetCoordScaling(0);
  if (target != nullptr) {
    grSetViewport(0, 0, target->GetWidth(), target->GetHeight());
  } else {
    grSetViewport(0, 0, 960, 544);
  }

  // The two flags choose independently: aa adds the St part and second the Ss part. With both
  // false kFinalCompositeAa runs, not kFinalComposite; aa alone gives kFinalCompositeAaSt.
  const int32_t composite = aa ? (second ? kFinalCompositeAaSsSt : kFinalCompositeAaSt)
                               : (second ? kFinalCompositeAaSs : kFinalCompositeAa);
  const float values[3] = {kContrastValue, kColorDepthValue, kColorPowerValue};
  for (int32_t p = 0; p < 3; ++p) SetFragment(composite, p, &values[p], 1);
  for (int32_t p = 0; p < kContrastCount; ++p) SetFragment(composite, kContrastParam0 + p, &contrast_[p], 1);
  linearFilters(source, true);
  // The order is fixed by the texture units the composite programs read: the glare map on 0, the
  // full-size scene on 1 to 9, then the half copy on 10 and the quarter copy on 11.
  const GpuTexture* units[12] = {float_[7].GetTexture(0),
                                 source,
                                 source,
                                 source,
                                 source,
                                 source,
                                 source,
                                 source,
                                 source,
                                 source,
                                 half,
                                 quarter};
  Draw(composite, false, units, 12);

  // Only a target of its own needs this; with a null target the back buffer stays bound for the
  // caller. No current surface at entry is treated as the back buffer.
  if (target != nullptr) {
    if (callerSurface != nullptr)
      callerSurface->Bind(callerIndex, false, 0);
    else
      grBindBackBuffer(grGetScreenWidth(), grGetScreenHeight());
  }
  // Set to fixed values, not restored: the caller's own viewport and scaling setting are not
  // saved, so a caller that needs others must set them again.
  grSetCoordScaling(1);
  grSetViewport(0, 0, grGetScreenWidth(), grGetScreenHeight());
}
