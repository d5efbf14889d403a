/*
 * Runs a screen transition on one global state, gEffect: a captured picture is resampled between
 * off-screen surfaces and laid over the target. Start and stop set targets, capture flags and a
 * timer and play a cue; the draw call does the captures, steps the tweens and runs the passes, so
 * nothing moves without it. Surfaces 0 and 1 carry the picture from the start, 2 and 3 the one
 * taken after the stop, which is blended into surface 0. Init makes the surfaces and the geometry
 * and has to come before the first draw.
 */
#include "graphics/effect/TimeLeap.h"

#include <algorithm>
#include <new>

#include "base/Log.h"
#include "graphics/device/BuiltinPrograms.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/gpu/LibWinTexture.h"
#include "graphics/gpu/Surface.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/sound/MmPlay.h"

namespace {

constexpr int32_t kSurfaceCount = 4;
constexpr int32_t kSurfaceWidth = 1 + 2 * 480;
constexpr int32_t kSurfaceHeight = 1 + 2 * 272;
constexpr int32_t kSoundBank = 1;
constexpr int32_t kStartCue = 42;
constexpr int32_t kStopCue = 43;
constexpr uint16_t kTimeLeapFormatFloat = 9;
constexpr int32_t kBlendIndicesSemantic = 4;
// All channels; source alpha over one minus source alpha (used), and source alpha added.
constexpr LibWinBlendInfo kBlendOver{0x0F, 1, 0x54, 0x54};
constexpr LibWinBlendInfo kBlendAdd{0x0F, 1, 0x14, 0x14};

enum ProgramKind : int32_t { kCopy = 0, kSampling = 1, kFinal = 2, kProgramKinds = 3 };
constexpr const char* kVertexPaths[kProgramKinds] = {"effect_timeleap_copy_vp.cg", "effect_timeleap_sampling_vp.cg",
                                                     "effect_timeleap_final_vp.cg"};
constexpr const char* kFragmentPaths[kProgramKinds] = {"effect_timeleap_copy_fp.cg", "effect_timeleap_sampling_fp.cg",
                                                       "effect_timeleap_final_fp.cg"};

// The parameter pointers stay null for the copy program, which takes positions and texture
// coordinates from its vertex stream instead of uniforms.
struct ProgramRecord {
  LibWinProgramId* vertexId = nullptr;
  LibWinProgram* vertexProgram = nullptr;
  LibWinVertexProgram* vertex = nullptr;
  LibWinProgramId* fragmentId = nullptr;
  LibWinProgram* fragmentProgram = nullptr;
  LibWinFragmentProgram* fragment[2] = {};  // over (drawn with), add
  const LibWinParameter* positions = nullptr;
  const LibWinParameter* colors = nullptr;
  const LibWinParameter* texcoords = nullptr;
  const LibWinParameter* maskTexcoords = nullptr;
  const LibWinParameter* maskWeight = nullptr;
};

struct TimeLeap {
  ProgramRecord programs[kProgramKinds];
  bool programsBuilt = false;
  CSurface surfaces[kSurfaceCount];
  float* cornerValues = nullptr;  // 0, 1, 2, 3
  float* quad = nullptr;          // x, y, u, v per corner
  uint16_t* indices = nullptr;    // 0 .. 3
  // -1 marks no block. A refused allocation leaves its id untouched, so the release can tell which
  // blocks exist.
  int32_t blocks[3] = {-1, -1, -1};
  TimeLeapParams params{};
  TimeLeapStopParams stop{};
  bool captureOnDraw = false;
  bool captureAtStop = false;
  float stopTimer = 0.0f;
  // Set once the picture after the stop is in surfaces 2 and 3. From then on the level is the
  // alpha of the final pass; before that the alpha is 1.
  bool captured = false;
  TimeLeapTween level;
  TimeLeapTween maskScale;
  bool built = false;
};

TimeLeap gEffect;
TimeLeapSoundFn gSound = nullptr;

// The sound manager plays the cue unless a test listens instead; without a loaded bank in slot 1 it
// plays nothing.
void play(int32_t cue) {
  if (gSound != nullptr) {
    gSound(kSoundBank, cue);
  } else if (mmSePlayUnique(kSoundBank, cue) == nullptr) {
    QV_LOG_DEBUG("time leap: sound effect %d of bank slot %d gave no new player", cue, kSoundBank);
  }
}

// A failure leaves r.vertex or r.fragment[0] null. The passes check both before they draw, so a
// missing shader costs its own passes and not the frame.
void buildProgram(ProgramKind kind, ProgramRecord& r) {
  LibWinShaderPatcher* patcher = grGetShaderPatcher();
  r.vertexProgram = grCompileProgram(patcher, kVertexPaths[kind], false, &r.vertexId);
  r.fragmentProgram = grCompileProgram(patcher, kFragmentPaths[kind], true, &r.fragmentId);
  if (r.vertexProgram == nullptr || r.fragmentProgram == nullptr) return;
  if (kind == kCopy) {
    r.vertex = grMakeQuadVertexInstance(patcher, r.vertexId, true);
  } else {
    // The stream holds just the corner number, 0 to 3, as one float. Everything else about a
    // corner goes in as uniform tables of four entries, so the draws of one frame can differ while
    // sharing the same buffers.
    const LibWinParameter* corner = libWinProgramFindParameterBySemantic(r.vertexProgram, kBlendIndicesSemantic, 0);
    if (corner != nullptr) {
      LibWinVertexAttribute attribute{0, 0, kTimeLeapFormatFloat, 1, 0, static_cast<uint16_t>(corner->index)};
      const LibWinVertexStream stream{4, 0};
      libWinCreateVertexProgram(patcher, r.vertexId, &attribute, 1, &stream, 1, &r.vertex);
    }
    r.positions = libWinProgramFindParameter(r.vertexProgram, "s_VertexPositionTable");
    r.colors = libWinProgramFindParameter(r.vertexProgram, "s_VertexColorTable");
    r.texcoords = libWinProgramFindParameter(r.vertexProgram, "s_VertexTexcoordTable");
    r.maskTexcoords = libWinProgramFindParameter(r.vertexProgram, "s_VertexMaskTexcoordTable");
    r.maskWeight = libWinProgramFindParameter(r.fragmentProgram, "MaskWeight");
  }
  libWinCreateFragmentProgram(patcher, r.fragmentId, 0, 0, &kBlendOver, r.vertexProgram, &r.fragment[0]);
  libWinCreateFragmentProgram(patcher, r.fragmentId, 0, 0, &kBlendAdd, r.vertexProgram, &r.fragment[1]);
  if (r.vertex == nullptr || r.fragment[0] == nullptr)
    QV_LOG_ERROR("time leap: the programs %s and %s are not usable", kVertexPaths[kind], kFragmentPaths[kind]);
}

// The programs are compiled for the first pass that draws: a run that never shows the effect keeps
// none of their compiled code.
const ProgramRecord& programOf(ProgramKind kind) {
  if (!gEffect.programsBuilt) {
    // Set before the build, so programs that fail are not compiled again on every pass;
    // effTimeLeapTerm clears it.
    gEffect.programsBuilt = true;
    for (int32_t k = 0; k < kProgramKinds; ++k) buildProgram(static_cast<ProgramKind>(k), gEffect.programs[k]);
  }
  return gEffect.programs[kind];
}

void releaseProgram(ProgramRecord& r) {
  libWinReleaseVertexProgram(nullptr, r.vertex);
  libWinReleaseFragmentProgram(nullptr, r.fragment[0]);
  libWinReleaseFragmentProgram(nullptr, r.fragment[1]);
  r = ProgramRecord{};
}

void linear(const GpuTexture* texture) {
  if (texture == nullptr) return;
  GpuTexture slot = *texture;
  libWinTextureSetMinFilter(&slot, 1);
  libWinTextureSetMagFilter(&slot, 1);
}

// Binds buffer 0 of the surface with viewport and region clip over all of it.
void bindPass(CSurface& target) {
  target.Bind(0, false, 0);
  grSetRegionClip(0, 0, target.GetWidth(), target.GetHeight());
}

// Draws the source over the whole target and turns it over: the scene lands in surface 0 upside
// down, and the copy from 0 to 1 is upright again. A null source leaves the target as it was.
void copyPass(const GpuTexture* source, CSurface& target) {
  const ProgramRecord& r = programOf(kCopy);
  if (source == nullptr || r.vertex == nullptr || r.fragment[0] == nullptr || gEffect.quad == nullptr) return;
  bindPass(target);
  LibWinContext* context = grGetContext();
  linear(source);
  libWinSetVertexProgram(context, r.vertex);
  libWinSetFragmentProgram(context, r.fragment[0]);
  libWinSetFragmentTexture(context, 0, source);
  libWinSetVertexStream(context, 0, gEffect.quad);
  libWinDraw(context, kLibWinPrimTriangleStrip, kLibWinIndex16, gEffect.indices, 4);
}

// One textured pass of the sampling or final program. The picture keeps its orientation when the
// source and the target are stored the same way up; otherwise the pass turns it over (`flip`). The
// focus is found in the source's own storage (`sourceFlipped`: its first row is the picture's top).
struct PassShape {
  float scaleU, scaleV;
  float alpha;
  float maskOffset;
  bool flip;
  bool sourceFlipped;
};

// Draws into whatever target and viewport the caller has bound. The coordinates are scaled about
// the focus, so the focus stays in place and a scale below 1 reads a smaller part of the source,
// which enlarges the picture.
void samplingPass(ProgramKind kind, const GpuTexture* source, const PassShape& shape) {
  const ProgramRecord& r = programOf(kind);
  if (source == nullptr || r.vertex == nullptr || r.fragment[0] == nullptr || gEffect.cornerValues == nullptr) return;
  const TimeLeapParams& p = gEffect.params;
  // Focus pixels become texture coordinates: focusX 240 gives 720 / 960 = 0.75, and focusY 136
  // gives 408 / 544 = 0.75 from the picture's top. An upright source counts v from the bottom, so
  // there it becomes 0.25.
  const float cu = (p.focusX + 480.0f) / 960.0f;
  const float cvDown = (p.focusY + 272.0f) / 544.0f;
  const float cv = shape.sourceFlipped ? cvDown : 1.0f - cvDown;
  const float maskScale = gEffect.maskScale.current;
  // At mask scale 1 both would be negative (1 - 1.067 and 1 - 1.059) and are held at 0, so all
  // four corners read the mask at one point. At scale 0 they are 1, and at -10 they reach about
  // 11.67 and 11.59, so the mask shrinks on the screen as the scale falls.
  const float mu = std::max(0.0f, 1.0f - maskScale * 1024.0f / 960.0f);
  const float mv = std::max(0.0f, 1.0f - maskScale * 1024.0f * 0.5625f / 544.0f);
  // Corners in strip order: bottom left, bottom right, top left, top right.
  const float positions[12] = {-1, -1, 1, 1, -1, 1, -1, 1, 1, 1, 1, 1};
  const float upright[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  const float turned[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
  const float(&base)[4][2] = shape.flip ? turned : upright;
  float texcoords[12], maskTexcoords[12], colors[16];
  for (int i = 0; i < 4; ++i) {
    // With the focus in the centre and scaleU 0.9667, the left edge reads u = -0.5 * 0.9667 + 0.5
    // = 0.0167 and the right edge 0.9833: 16 of 960 pixels fall away on each side.
    texcoords[i * 3 + 0] = (base[i][0] - cu) * shape.scaleU + cu;
    texcoords[i * 3 + 1] = (base[i][1] - cv) * shape.scaleV + cv;
    texcoords[i * 3 + 2] = 0.0f;
    maskTexcoords[i * 3 + 0] = (base[i][0] - cu) * mu + shape.maskOffset;
    maskTexcoords[i * 3 + 1] = (base[i][1] - cv) * mv + shape.maskOffset;
    maskTexcoords[i * 3 + 2] = 0.0f;
    colors[i * 4 + 0] = colors[i * 4 + 1] = colors[i * 4 + 2] = 1.0f;
    colors[i * 4 + 3] = shape.alpha;
  }
  // A mask that is not ready counts as no mask: the weight is 0 and unit 1 is not bound. It is
  // asked for again on every pass, so it takes effect as soon as it is ready.
  const GpuTexture* mask = p.mask != nullptr ? texPoolGetReadyTexture(p.mask) : nullptr;
  const float maskWeight = mask != nullptr ? 1.0f : 0.0f;
  LibWinContext* context = grGetContext();
  libWinSetVertexProgram(context, r.vertex);
  libWinSetFragmentProgram(context, r.fragment[0]);
  libWinSetUniformData(nullptr, r.positions, 0, 12, positions);
  libWinSetUniformData(nullptr, r.colors, 0, 16, colors);
  libWinSetUniformData(nullptr, r.texcoords, 0, 12, texcoords);
  libWinSetUniformData(nullptr, r.maskTexcoords, 0, 12, maskTexcoords);
  libWinSetUniformData(nullptr, r.maskWeight, 0, 1, &maskWeight);
  libWinSetFragmentTexture(context, 0, source);
  if (mask != nullptr) {
    GpuTexture slot = *mask;
    libWinTextureSetUAddrMode(&slot, 2);
    libWinTextureSetVAddrMode(&slot, 2);
    libWinSetFragmentTexture(context, 1, mask);
  }
  libWinSetVertexStream(context, 0, gEffect.cornerValues);
  // The plain draw sets the viewport every time: the indexed-ex draw keeps a viewport it set before,
  // which the reduced passes in between have changed under it.
  libWinDraw(context, kLibWinPrimTriangleStrip, kLibWinIndex16, gEffect.indices, 4);
}

// The two surfaces must differ, or the pass would read what it is drawing to. shape.flip has to be
// set exactly when they are stored opposite ways up, and shape.sourceFlipped when `from` is 0 or
// 2.
void sampleInto(int32_t from, int32_t to, const PassShape& shape) {
  bindPass(gEffect.surfaces[to]);
  samplingPass(kSampling, gEffect.surfaces[from].GetTexture(0), shape);
}

}  // namespace

// Tween -------------------------------------------------------------------------------------------------------

void TimeLeapTween::SetTarget(float value, float frames) {
  target = value;
  // Ending here also keeps the division below from a frame count of zero or less.
  if (frames <= 0.0f || current == value) {
    current = value;
    rate = 0.0f;
    remaining = 0.0f;
    return;
  }
  // The rate starts from the current value, so a new target in the middle of a move continues
  // without a jump. From 1 to -10 in 300 frames it is -11 / 300, about -0.037 a frame.
  rate = (value - current) / frames;
  remaining = frames;
}

void TimeLeapTween::Step(float frames) {
  if (remaining <= 0.0f) return;
  current += rate * frames;
  remaining -= frames;
  // A step can pass the end, say 1 frame with 0.5 remaining. Taking the target itself removes the
  // overshoot and the rounding error of the additions.
  if (remaining <= 0.0f) {
    remaining = 0.0f;
    current = target;
  }
}

void TimeLeapTween::Reset(float value) {
  current = target = value;
  rate = remaining = 0.0f;
}

// Effect ------------------------------------------------------------------------------------------------------

bool effTimeLeapInit() {
  if (gEffect.built) return true;
  // Set before anything can fail: a second call does not try missing parts again until
  // effTimeLeapTerm has run.
  gEffect.built = true;
  for (CSurface& s : gEffect.surfaces) {
    if (!s.Create(1, 1, 1, 0, kSurfaceWidth, kSurfaceHeight, 1)) {
      QV_LOG_ERROR("time leap: no %d x %d surface; the effect draws less", kSurfaceWidth, kSurfaceHeight);
      continue;
    }
    GpuTexture* t = s.GetTexture(0);
    libWinTextureSetUAddrMode(t, 2);
    libWinTextureSetVAddrMode(t, 2);
    libWinTextureSetMagFilter(t, 1);
  }
  gEffect.cornerValues = static_cast<float*>(grMemAllocBuffer(4 * sizeof(float), 1, &gEffect.blocks[0]));
  gEffect.quad = static_cast<float*>(grMemAllocBuffer(16 * sizeof(float), 1, &gEffect.blocks[1]));
  gEffect.indices = static_cast<uint16_t*>(grMemAllocBuffer(4 * sizeof(uint16_t), 1, &gEffect.blocks[2]));
  // The geometry is all or nothing, as a pass needs the indices together with its vertex stream.
  // The ids stay in blocks, so effTimeLeapTerm still frees the buffers that were made.
  if (gEffect.cornerValues == nullptr || gEffect.quad == nullptr || gEffect.indices == nullptr) {
    QV_LOG_ERROR("time leap: no graphics memory for its geometry; the effect draws nothing");
    gEffect.cornerValues = gEffect.quad = nullptr;
    gEffect.indices = nullptr;
  } else {
    // Corners in strip order: bottom left, bottom right, top left, top right. v is 1 at the bottom
    // and 0 at the top, which is what turns a copied picture over.
    const float quad[16] = {-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0};
    std::copy(quad, quad + 16, gEffect.quad);
    for (uint16_t i = 0; i < 4; ++i) {
      gEffect.cornerValues[i] = static_cast<float>(i);
      gEffect.indices[i] = i;
    }
  }
  effTimeLeapDefaultParams(&gEffect.params);
  gEffect.stop = TimeLeapStopParams{60.0f, 0.0f, 0.0f};
  gEffect.level.Reset(0.0f);
  gEffect.maskScale.Reset(1.0f);
  gEffect.captureOnDraw = gEffect.captureAtStop = gEffect.captured = false;
  gEffect.stopTimer = 0.0f;
  return true;
}

// Leaves gEffect ready for another effTimeLeapInit. The level goes to 0, so a draw that still
// comes finds the effect idle. The sound listener stays set.
bool effTimeLeapTerm() {
  if (!gEffect.built) return true;
  for (CSurface& s : gEffect.surfaces) {
    s.Release();
    // A released surface is not made again: fresh ones for the next start-up.
    s.~CSurface();
    new (&s) CSurface();
  }
  for (ProgramRecord& r : gEffect.programs) releaseProgram(r);
  gEffect.programsBuilt = false;
  for (int32_t& block : gEffect.blocks) {
    // A frame already issued may still read these buffers, so they go through the deferred queue.
    if (block >= 0) grMemFreeDeferred(block);
    block = -1;
  }
  gEffect.cornerValues = gEffect.quad = nullptr;
  gEffect.indices = nullptr;
  gEffect.level.Reset(0.0f);
  gEffect.built = false;
  return true;
}

void effTimeLeapDefaultParams(TimeLeapParams* params) {
  if (params == nullptr) return;
  *params = TimeLeapParams{10.0f, 0.0f, 0.0f, 6, 32.0f, 0.1f, nullptr, nullptr};
}

// Null keeps the last parameters, including a focus that effTimeLeapStop has replaced. The mask
// pointer is stored and looked up on each sampling pass, so its record has to outlive the run.
bool effTimeLeapStart(const TimeLeapParams* params) {
  if (params != nullptr) gEffect.params = *params;
  gEffect.level.SetTarget(1.0f, gEffect.params.fadeFrames);
  // Set first, because SetTarget derives the rate from the current value. The level above is not
  // reset, so a restart during a fade-out climbs from where it was.
  gEffect.maskScale.current = 1.0f;
  gEffect.maskScale.SetTarget(-10.0f, 300.0f);
  gEffect.captureOnDraw = true;
  gEffect.captured = false;
  play(kStartCue);
  return true;
}

bool effTimeLeapStop(const TimeLeapStopParams* stop) {
  // The target tells whether the effect runs, not the current level: an accepted stop sets it to
  // 0, so a second stop during the fade-out is refused.
  if (!(gEffect.level.target > 0.0f)) return false;
  if (stop != nullptr) gEffect.stop = *stop;
  // The sampling passes read the focus from params, so the streaks still running zoom towards the
  // new centre from the next draw on.
  gEffect.params.focusX = gEffect.stop.focusX;
  gEffect.params.focusY = gEffect.stop.focusY;
  gEffect.level.SetTarget(0.0f, gEffect.stop.fadeFrames);
  gEffect.maskScale.SetTarget(1.0f, gEffect.stop.fadeFrames);
  // Holds the second capture back. With a frame step of 1 the first draw counts this down to 0 and
  // the second captures; with a step of 0.5 it is the third.
  gEffect.stopTimer = 1.0f;
  gEffect.captureAtStop = true;
  play(kStopCue);
  return true;
}

bool effTimeLeapIsFading() { return gEffect.level.IsRunning(); }

// After the fade-in the tween rests but its target stays 1; during the fade-out the target is 0
// but the tween runs. Either one alone would miss a phase.
bool effTimeLeapIsBusy() { return gEffect.level.IsRunning() || gEffect.level.target > 0.0f; }

bool effTimeLeapDraw(CSurface* source, CSurface* target, float frames) {
  if (!effTimeLeapIsBusy()) return true;
  LibWinContext* context = grGetContext();
  grFullScreenPassState(context);
  const GpuTexture* picture = source != nullptr ? source->GetTexture(0) : nullptr;
  CSurface* s = gEffect.surfaces;

  // The flag is cleared even when there is no source picture, so a later draw does not make up for
  // a missing one.
  if (gEffect.captureOnDraw) {
    for (CSurface& surface : gEffect.surfaces) {
      surface.Bind(0, true, 3);
    }
    copyPass(picture, s[0]);
    copyPass(s[0].GetTexture(0), s[1]);
    gEffect.captureOnDraw = false;
  }
  if (gEffect.captureAtStop) {
    if (gEffect.stopTimer <= 0.0f) {
      copyPass(picture, s[2]);
      copyPass(s[2].GetTexture(0), s[3]);
      gEffect.captureAtStop = false;
      gEffect.captured = true;
    }
    gEffect.stopTimer = std::max(gEffect.stopTimer - frames, 0.0f);
  }

  gEffect.level.Step(frames);
  gEffect.maskScale.Step(frames);

  // The copies turn the picture over: surfaces 0 and 2 hold it upside down, 1 and 3 upright. Every
  // pass between them keeps the picture's way up, so the streaks of both pairs add up in place.
  const float length = gEffect.params.streakLength, weight = gEffect.params.blendWeight;
  // The share of the source that one pass reads. With length 32 the pair scales are 1 - 32 / 960 =
  // 0.9667 and 1 - 18 / 544 = 0.9669; the slow ones use a tenth of the length and give about
  // 0.9967.
  const float pairU = 1.0f - length / 960.0f, pairV = 1.0f - length * 0.5625f / 544.0f;
  const float slowU = 1.0f - length * 0.1f / 960.0f, slowV = 1.0f - length * 0.1f * 0.5625f / 544.0f;
  // Each block ends in surface 0, which the final pass reads. The passes blend a slightly enlarged
  // picture over the old one, and the repetition draws the streaks. 6 iterations make 12 passes,
  // or 30 once the second picture is captured.
  for (int32_t i = 0; i < gEffect.params.iterations; ++i) {
    if (gEffect.captured) {
      sampleInto(2, 3, PassShape{slowU, slowV, weight, 1.0f, true, true});
      sampleInto(3, 2, PassShape{slowU, slowV, weight, 1.0f, true, false});
      // Feeds the second picture into the first pair, so surface 0 turns to it gradually. The
      // default weight gives 0.1 - 0.05 = 0.05; a blendWeight below 0.05 would make this alpha
      // negative. Both surfaces are upside down, hence no flip.
      sampleInto(2, 0, PassShape{pairU, pairV, weight - 0.05f, 0.5f, false, true});
    }
    sampleInto(0, 1, PassShape{pairU, pairV, weight, 0.5f, true, true});
    sampleInto(1, 0, PassShape{pairU, pairV, weight, 0.5f, true, false});
  }

  if (target != nullptr) {
    target->Bind(0, false, 0);
  } else {
    grBindBackBuffer(960, 544);
  }
  grSetCoordScaling(0);
  grSetViewport(0, 0, 960, 544);
  grSetRegionClip(0, 0, 960, 544);
  // The streaks cover the scene fully until the second capture, then fade with the level, which
  // has been falling since the stop. With 60 frames and a step of 1 the first faded alpha is 58 /
  // 60.
  const float alpha = gEffect.captured ? gEffect.level.current : 1.0f;
  samplingPass(kFinal, s[0].GetTexture(0), PassShape{1.0f, 1.0f, alpha, 0.5f, true, true});
  libWinResetState(context);
  // Viewport and clip go back to the whole screen, so later drawing does not inherit the fixed 960
  // x 544 of this pass.
  grSetCoordScaling(1);
  grSetViewport(0, 0, grGetScreenWidth(), grGetScreenHeight());
  grSetRegionClip(0, 0, grGetScreenWidth(), grGetScreenHeight());
  return true;
}

void effTimeLeapSetSound(TimeLeapSoundFn play) { gSound = play; }

float effTimeLeapGetLevel() { return gEffect.level.current; }

float effTimeLeapGetMaskScale() { return gEffect.maskScale.current; }

bool effTimeLeapIsCaptured() { return gEffect.captured; }

CSurface* effTimeLeapGetSurface(int32_t n) { return n >= 0 && n < kSurfaceCount ? &gEffect.surfaces[n] : nullptr; }
