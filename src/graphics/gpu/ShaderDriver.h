#pragma once
// Shader drivers: small objects that own one vertex-program instance and one or two fragment-program
// instances and know how to make them current. Only one driver is current at a time: beginning a
// driver ends the previous one. The screen effects draw their textured quads through the simple
// textured-quad driver.

#include <cstdint>

#include "graphics/gpu/LibWinTypes.h"

// What the drivers take from the graphics device, which sets it before initialising them.
struct ShaderDriverEnvironment {
  LibWinContext* context = nullptr;  // null: libWinGetContext()
  LibWinShaderPatcher* patcher = nullptr;
  // Model-view top x projection top of the matrix stacks, row by row (16 floats); identity when null.
  void (*modelViewProjection)(float out[16]) = nullptr;
};
void shaderDriverSetEnvironment(const ShaderDriverEnvironment& environment);

class CShaderDriver {
 public:
  CShaderDriver() = default;
  virtual ~CShaderDriver();
  CShaderDriver(const CShaderDriver&) = delete;
  CShaderDriver& operator=(const CShaderDriver&) = delete;

  // Registers both programs with the device's shader patcher; true.
  virtual bool Init(LibWinProgram* vertexProgram, LibWinProgram* fragmentProgram);
  // As Begin, with the alternate fragment instance when `alternate` is set (the main one when the
  // driver has none).
  virtual bool BeginAlt(uint32_t a, uint32_t b, uint32_t c, bool alternate);
  // False, changing nothing, without both instances; otherwise ends the current driver, becomes
  // current and binds its instances. The three values have no effect.
  virtual bool Begin(uint32_t a, uint32_t b, uint32_t c);
  // No driver is current; both stages are unbound.
  virtual void End();

  static CShaderDriver* GetCurrent();

  LibWinVertexProgram* GetVertexInstance() const { return vertexInstance_; }
  LibWinFragmentProgram* GetFragmentInstance() const { return fragmentInstance_; }
  LibWinFragmentProgram* GetAlternateInstance() const { return alternateInstance_; }

 protected:
  bool BindInstances(bool alternate);

  LibWinVertexProgram* vertexInstance_ = nullptr;
  LibWinProgramId* vertexId_ = nullptr;
  void* vertexUniforms_ = nullptr;
  LibWinFragmentProgram* fragmentInstance_ = nullptr;
  LibWinProgramId* fragmentId_ = nullptr;
  void* fragmentUniforms_ = nullptr;
  LibWinFragmentProgram* alternateInstance_ = nullptr;
};

// Depth of field: holds its values for the setters; no program of it is ever registered.
class CDoFShaderDriver : public CShaderDriver {
 public:
  bool BeginAlt(uint32_t a, uint32_t b, uint32_t c, bool alternate) override;

  void SetNearDepth(float value) { nearDepth_ = value; }
  void SetFarDepth(float value) { farDepth_ = value; }
  void SetFocus(float value) { focus_ = value; }
  void SetBlurScale(float value) { blurScale_ = value; }
  float GetNearDepth() const { return nearDepth_; }
  float GetFarDepth() const { return farDepth_; }
  float GetFocus() const { return focus_; }
  float GetBlurScale() const { return blurScale_; }
  // 37 pairs, never filled in.
  const float* GetSampleOffsets() const { return &sampleOffsets_[0][0]; }

 private:
  float sampleOffsets_[37][2] = {};
  float nearDepth_ = 0.0f;
  float farDepth_ = 0.0f;
  float focus_ = 0.0f;
  float blurScale_ = 0.0f;
};

// One corner of a screen-space quad in the 1280 by 720 design space, v growing downwards; four make
// a quad in triangle-fan order.
struct SSQuadVertex {
  float x, y, z;
  float r, g, b, a;
  float u, v;
};
static_assert(sizeof(SSQuadVertex) == 36);

class CSSDrawBaseDriver : public CShaderDriver {
 public:
  virtual void SetTexture(const GpuTexture* texture);
  virtual void Draw(const SSQuadVertex* vertices, bool forceOpaque);
};

// Plain quads: never given programs, so it draws nothing.
class CSSDrawGDriver : public CSSDrawBaseDriver {
 public:
  bool BeginAlt(uint32_t a, uint32_t b, uint32_t c, bool alternate) override;
};

// Textured quads: keeps its texture, draws nothing.
class CSSDrawFTDriver : public CSSDrawBaseDriver {
 public:
  bool Init(LibWinProgram* vertexProgram, LibWinProgram* fragmentProgram) override;
  bool BeginAlt(uint32_t a, uint32_t b, uint32_t c, bool alternate) override;
  void End() override;
  void SetTexture(const GpuTexture* texture) override;

 private:
  const GpuTexture* texture_ = nullptr;
  const LibWinParameter* mvp_ = nullptr;
  const LibWinParameter* colorMap_ = nullptr;
  const GpuTexture* boundTexture_ = nullptr;
};

// The simple textured quad: the vertex program reads each corner's position, texture coordinate and
// colour from uniform tables by the corner number, so a draw needs no vertex memory of its own.
class CSSDrawGTDriver : public CSSDrawBaseDriver {
 public:
  CSSDrawGTDriver() = default;
  // Gives the corner buffers back; the instances belong to the GPU layer until libWinCgRelease.
  ~CSSDrawGTDriver() override;

  // The vertex program's blend-indices input takes the corner numbers; the main fragment instance
  // blends with source alpha, the alternate one does not blend. False when an input, a parameter or
  // the corner buffers are missing.
  bool Init(LibWinProgram* vertexProgram, LibWinProgram* fragmentProgram) override;
  bool BeginAlt(uint32_t a, uint32_t b, uint32_t c, bool alternate) override;
  bool Begin(uint32_t a, uint32_t b, uint32_t c) override;
  void End() override;
  void SetTexture(const GpuTexture* texture) override;
  // Design-space corners scaled to the 960 by 544 screen, v turned upwards; alpha 1 with forceOpaque.
  // A quad whose alphas sum below 0.001 collapses to a point and shows nothing.
  void Draw(const SSQuadVertex* vertices, bool forceOpaque) override;

 private:
  void AfterBegin();

  const GpuTexture* texture_ = nullptr;
  const LibWinParameter* mvp_ = nullptr;
  const LibWinParameter* positions_ = nullptr;
  const LibWinParameter* texcoords_ = nullptr;
  const LibWinParameter* colors_ = nullptr;
  const LibWinParameter* colorMap_ = nullptr;
  const GpuTexture* boundTexture_ = nullptr;
  float* cornerValues_ = nullptr;      // 0, 1, 2, 3 as floats (16 bytes)
  uint16_t* cornerIndices_ = nullptr;  // 0, 1, 2, 3 (8 bytes)
  int32_t cornerValuesBlock_ = -1;
  int32_t cornerIndicesBlock_ = -1;
};
