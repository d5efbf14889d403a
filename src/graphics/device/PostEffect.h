#pragma once
// Post effects: the glare (bloom) chain that turns the finished 3D scene into the displayed image. A
// bright pass on a reduced copy, blurs at two scales on small float surfaces, a combined glare map,
// and a final composite that mixes the glare with the full-resolution scene and applies a contrast
// and colour curve. One process-wide object: the device initialises it (grResetPostEffects) and
// releases it at termination. Main thread only.

#include <cstdint>

#include "graphics/gpu/LibWinTypes.h"
#include "graphics/gpu/Surface.h"

class PostEffect {
 public:
  enum Program : int32_t {
    kClear = 0,
    kCopy,
    kBlurSimple,
    kBlurCone,
    kGlareSampling,
    kGlareMap,
    kFinalComposite,
    kFinalCompositeAa,
    kFinalCompositeAaSt,
    kFinalCompositeAaSs,
    kFinalCompositeAaSsSt,
    kProgramCount
  };
  static constexpr int32_t kFloatSurfaceCount = 8;
  static constexpr int32_t kContrastCount = 5;
  static constexpr int32_t kMaxFragmentParameters = 8;
  static constexpr float kThreshold = 0.45f;

  PostEffect();
  ~PostEffect();
  PostEffect(const PostEffect&) = delete;
  PostEffect& operator=(const PostEffect&) = delete;

  // Programs, surfaces and quads; a second call while built does nothing.
  void Init();
  // Surfaces, instances and quads go; Init may build them again.
  void Release();
  bool IsBuilt() const { return built_; }

  // The chain over `source` (the width and height are not used). The composite goes to `target`, all
  // of it, or to the back buffer when null. `aa` and `second` pick the composite's variant: second
  // marks a source of twice the back-buffer size. Afterwards coordinate scaling is on and the viewport
  // covers the display size.
  void Render(const GpuTexture* source, int32_t width, int32_t height, CSurface* target, bool aa,
              bool second);

  // n 0..4; larger n are ignored (0 read back).
  void SetContrastParam(int32_t n, float value);
  float GetContrastParam(int32_t n) const;
  // The first value has no effect. The level is used clamped to 0..4 as the bright pass's power.
  void SetLevel(float unused, float level);
  float GetLevel() const { return level_; }
  // Two values the model renderer reads; n 0 or 1.
  void SetChannelParam(int32_t n, float value);
  float GetChannelParam(int32_t n) const;
  // Two values callers keep here around a render (0.8 and 0.7 at first); the render does not read them.
  void SetBloomValue(int32_t n, float value);
  float GetBloomValue(int32_t n) const;
  void SetGlareStrength(float value) { glareStrength_ = value; }
  void SetGlareScale(float value) { glareScale_ = value; }
  // "Rate" of the glare map: (1 - threshold^2) x 0.24 x strength x scale x 0.0350037.
  float GlareRate() const;

  // For tests and tools: a program of the table (null before Init or when it did not compile).
  const LibWinProgram* GetFragmentProgram(int32_t program) const;
  CSurface* GetFloatSurface(int32_t n);
  CSurface* GetHalfSurface() { return &half_; }
  CSurface* GetQuarterSurface() { return &quarter_; }

 private:
  struct VertexRecord {
    LibWinProgramId* id = nullptr;
    LibWinVertexProgram* instance = nullptr;
    LibWinProgram* program = nullptr;
    const LibWinParameter* texcoordOffset = nullptr;
  };
  struct FragmentRecord {
    LibWinProgramId* id = nullptr;
    LibWinProgram* program = nullptr;
    const LibWinParameter* parameters[kMaxFragmentParameters] = {};
  };
  struct Entry {
    VertexRecord vertex;
    FragmentRecord fragment;
    LibWinFragmentProgram* byteInstance = nullptr;   // 8-bit targets
    LibWinFragmentProgram* floatInstance = nullptr;  // float targets
  };
  struct Size {
    int32_t width, height;
  };

  void BuildPrograms();
  bool BuildSurfaces();
  bool BuildQuads();
  // Binds buffer 0 of the surface and a viewport over its whole size.
  void BindPass(CSurface& surface, const Size& size);
  // Binds the program, its textures (texture n on unit n) and draws the quad.
  void Draw(int32_t program, bool floatTarget, const GpuTexture* const* textures, int32_t textureCount);
  void SetFragment(int32_t program, int32_t parameter, const float* values, uint32_t count);

  float bloomValues_[2] = {0.8f, 0.7f};
  float glareStrength_ = 27.5f;
  float glareScale_ = 1.0f;
  Entry programs_[kProgramCount];
  CSurface spare_[2];
  CSurface half_;     // A: 961 by 545
  CSurface quarter_;  // B: 481 by 273
  CSurface float_[kFloatSurfaceCount];
  Size sizes_[4 + kFloatSurfaceCount] = {};
  float* positionQuad_ = nullptr;
  float* texturedQuad_ = nullptr;
  uint16_t* quadIndices_ = nullptr;
  uint32_t quadBuffer_ = 0;  // the textured quad, then its indices; 0: drawn from the blocks
  int32_t blocks_[3] = {-1, -1, -1};
  float contrast_[kContrastCount] = {0.5f, 0.0f, 1.0f, 1.0f, 1.8f};
  float level_ = 1.25f;
  float channels_[2] = {1.0f, 1.0f};
  bool built_ = false;
};

// The process-wide post effect, made on first use.
PostEffect* postEffectGet();
// Releases and forgets it (the next postEffectGet makes a fresh one).
void postEffectRelease();
