/*
 * Makes pairs of GPU programs current and draws textured quads with them. Init registers the two
 * programs with the patcher, Begin or BeginAlt ends whichever driver was current and binds this
 * one's instances, and Draw then fills the uniform buffers that the binding handed out. The
 * drivers share one environment, which must be set before Init because the patcher comes from it,
 * and one pointer to the current driver. Of the drivers here only CSSDrawGTDriver creates
 * instances, so Begin answers false on the others.
 */
#include "graphics/gpu/ShaderDriver.h"

#include "base/Log.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"

namespace {

ShaderDriverEnvironment gEnvironment;
CShaderDriver* gCurrent = nullptr;

// Looked up at each use, so a new environment's context counts from the next call on.
LibWinContext* context() {
  return gEnvironment.context != nullptr ? gEnvironment.context : libWinGetContext();
}

void shaderDriverModelViewProjection(float out[16]) {
  if (gEnvironment.modelViewProjection != nullptr) {
    gEnvironment.modelViewProjection(out);
    return;
  }
  // Without a matrix source the result is the identity: i % 5 is 0 at 0, 5, 10 and 15, the
  // diagonal of a 4 by 4 matrix.
  for (int i = 0; i < 16; ++i) out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// The blend description codes: colour mask bits 1 to 3 are red, green and blue.
constexpr uint8_t kMaskRgb = 0x0E;
constexpr uint8_t kFunctionAdd = 1;
constexpr uint8_t kFactorsSrcAlphaOneMinusSrcAlpha = 0x54;
constexpr uint8_t kFactorsSrcAlphaDstAlpha = 0x84;
constexpr uint16_t kShaderDriverFormatFloat = 9;
constexpr uint16_t kShaderDriverBlendIndicesSemantic = 4;

}  // namespace

void shaderDriverSetEnvironment(const ShaderDriverEnvironment& environment) { gEnvironment = environment; }

// A destroyed driver must not stay reachable through gCurrent, because the next BindInstances
// would call End on it.
CShaderDriver::~CShaderDriver() {
  if (gCurrent == this) gCurrent = nullptr;
}

CShaderDriver* CShaderDriver::GetCurrent() { return gCurrent; }

// Only registers the programs. The instances that Begin needs are left to a derived Init.
bool CShaderDriver::Init(LibWinProgram* vertexProgram, LibWinProgram* fragmentProgram) {
  vertexId_ = nullptr;
  fragmentId_ = nullptr;
  libWinRegisterProgram(gEnvironment.patcher, vertexProgram, &vertexId_);
  libWinRegisterProgram(gEnvironment.patcher, fragmentProgram, &fragmentId_);
  return true;
}

bool CShaderDriver::BindInstances(bool alternate) {
  // Checked first, so that a driver without instances leaves the current one running.
  if (vertexInstance_ == nullptr || fragmentInstance_ == nullptr) return false;
  // End is virtual and runs before gCurrent changes, so the old driver forgets its own bound
  // texture. When the old driver is this one, that same call makes AfterBegin bind the texture
  // again.
  if (gCurrent != nullptr) gCurrent->End();
  gCurrent = this;
  LibWinContext* ctx = context();
  // Each uniform buffer is asked for after its program is set, because it belongs to the program
  // then bound. The pointers are fetched anew at every bind.
  libWinSetVertexProgram(ctx, vertexInstance_);
  libWinGetVertexUniformBuffer(ctx, &vertexUniforms_);
  libWinSetFragmentProgram(
      ctx, alternate && alternateInstance_ != nullptr ? alternateInstance_ : fragmentInstance_);
  libWinGetFragmentUniformBuffer(ctx, &fragmentUniforms_);
  return true;
}

bool CShaderDriver::BeginAlt(uint32_t a, uint32_t b, uint32_t c, bool alternate) {
  (void)a;
  (void)b;
  (void)c;
  return BindInstances(alternate);
}

bool CShaderDriver::Begin(uint32_t a, uint32_t b, uint32_t c) {
  (void)a;
  (void)b;
  (void)c;
  return BindInstances(false);
}

// gCurrent is cleared only when it is this driver, but both stages are unbound either way.
void CShaderDriver::End() {
  if (gCurrent == this) gCurrent = nullptr;
  LibWinContext* ctx = context();
  libWinSetVertexProgram(ctx, nullptr);
  libWinSetFragmentProgram(ctx, nullptr);
}

// Drops the flag and goes through the virtual Begin, which asks for the main fragment instance.
bool CDoFShaderDriver::BeginAlt(uint32_t a, uint32_t b, uint32_t c, bool alternate) {
  (void)alternate;
  return Begin(a, b, c);
}

void CSSDrawBaseDriver::SetTexture(const GpuTexture* texture) { (void)texture; }

void CSSDrawBaseDriver::Draw(const SSQuadVertex* vertices, bool forceOpaque) {
  (void)vertices;
  (void)forceOpaque;
}

bool CSSDrawGDriver::BeginAlt(uint32_t a, uint32_t b, uint32_t c, bool alternate) {
  (void)alternate;
  return Begin(a, b, c);
}

bool CSSDrawFTDriver::Init(LibWinProgram* vertexProgram, LibWinProgram* fragmentProgram) {
  if (!CShaderDriver::Init(vertexProgram, fragmentProgram)) return false;
  mvp_ = libWinProgramFindParameter(vertexProgram, "mtxModelViewProjection");
  colorMap_ = libWinProgramFindParameter(fragmentProgram, "texColorMap");
  return true;
}

bool CSSDrawFTDriver::BeginAlt(uint32_t a, uint32_t b, uint32_t c, bool alternate) {
  (void)alternate;
  return Begin(a, b, c);
}

void CSSDrawFTDriver::End() {
  boundTexture_ = nullptr;
  CShaderDriver::End();
}

void CSSDrawFTDriver::SetTexture(const GpuTexture* texture) { texture_ = texture; }

CSSDrawGTDriver::~CSSDrawGTDriver() {
  grMemFree(cornerValuesBlock_);
  grMemFree(cornerIndicesBlock_);
}

// The order matters: registration gives the ids, the ids give the programs, and the vertex program
// gives the corner input that its instance is built around.
bool CSSDrawGTDriver::Init(LibWinProgram* vertexProgram, LibWinProgram* fragmentProgram) {
  if (!CShaderDriver::Init(vertexProgram, fragmentProgram)) return false;
  LibWinProgram* vp = sceGxmShaderPatcherGetProgramFromId(vertexId_);
  LibWinProgram* fp = sceGxmShaderPatcherGetProgramFromId(fragmentId_);
  const LibWinParameter* corner = libWinProgramFindParameterBySemantic(vp, kShaderDriverBlendIndicesSemantic, 0);
  if (corner == nullptr || fp == nullptr) {
    QV_LOG_ERROR("CSSDrawGTDriver: the programs lack the corner input");
    return false;
  }

  // One float per corner: the stream advances 4 bytes a vertex, so four corners use the 16-byte
  // buffer exactly.
  LibWinVertexAttribute attribute{0, 0, kShaderDriverFormatFloat, 1, 0, static_cast<uint16_t>(corner->index)};
  const LibWinVertexStream stream{4, 0};
  libWinCreateVertexProgram(gEnvironment.patcher, vertexId_, &attribute, 1, &stream, 1, &vertexInstance_);
  // 0x0E is 2 + 4 + 8, so bits 1 to 3 are set and bit 0 is clear. The two descriptions differ only
  // in the function: add here, 0 in the opaque one.
  const LibWinBlendInfo blend{kMaskRgb, kFunctionAdd, kFactorsSrcAlphaOneMinusSrcAlpha,
                              kFactorsSrcAlphaDstAlpha};
  const LibWinBlendInfo opaque{kMaskRgb, 0, kFactorsSrcAlphaOneMinusSrcAlpha, kFactorsSrcAlphaDstAlpha};
  libWinCreateFragmentProgram(gEnvironment.patcher, fragmentId_, 0, 0, &blend, vp, &fragmentInstance_);
  libWinCreateFragmentProgram(gEnvironment.patcher, fragmentId_, 0, 0, &opaque, vp, &alternateInstance_);

  mvp_ = libWinProgramFindParameter(vp, "mtxModelViewProjection");
  positions_ = libWinProgramFindParameter(vp, "s_VertexPositionTable");
  texcoords_ = libWinProgramFindParameter(vp, "s_VertexTexcoordTable");
  colors_ = libWinProgramFindParameter(vp, "s_VertexColorTable");
  colorMap_ = libWinProgramFindParameter(fp, "texColorMap");
  // The alternate instance is not demanded, because BindInstances falls back to the main one.
  if (vertexInstance_ == nullptr || fragmentInstance_ == nullptr || mvp_ == nullptr ||
      positions_ == nullptr || texcoords_ == nullptr || colors_ == nullptr || colorMap_ == nullptr) {
    QV_LOG_ERROR("CSSDrawGTDriver: the programs lack an instance or a parameter");
    return false;
  }

  // The corner numbers do not depend on the programs, so a second Init keeps the buffers it has.
  if (cornerValues_ == nullptr) {
    cornerValues_ = static_cast<float*>(grMemAllocBuffer(16, 1, &cornerValuesBlock_));
    cornerIndices_ = static_cast<uint16_t*>(grMemAllocBuffer(8, 1, &cornerIndicesBlock_));
    if (cornerValues_ == nullptr || cornerIndices_ == nullptr) {
      QV_LOG_ERROR("CSSDrawGTDriver: no memory for the corner buffers");
      return false;
    }
    for (int i = 0; i < 4; ++i) {
      // Value and index agree: index 2 fetches 2.0, which picks entry 2 of each uniform table.
      cornerValues_[i] = static_cast<float>(i);
      cornerIndices_[i] = static_cast<uint16_t>(i);
    }
  }
  return true;
}

// Must follow a successful bind, which supplies vertexUniforms_. The matrix is read once per
// Begin, so a later change to it shows from the next Begin.
void CSSDrawGTDriver::AfterBegin() {
  float mvp[16];
  shaderDriverModelViewProjection(mvp);
  libWinSetUniformData(vertexUniforms_, mvp_, 0, 16, mvp);
  // Textures are bound only here: SetTexture between Begin and Draw just stores the pointer, and
  // the next Begin applies it.
  if (texture_ != boundTexture_) {
    libWinSetFragmentTexture(context(), 0, texture_);
    boundTexture_ = texture_;
  }
}

bool CSSDrawGTDriver::BeginAlt(uint32_t a, uint32_t b, uint32_t c, bool alternate) {
  const bool ok = CShaderDriver::BeginAlt(a, b, c, alternate);
  if (ok) AfterBegin();
  return ok;
}

bool CSSDrawGTDriver::Begin(uint32_t a, uint32_t b, uint32_t c) {
  const bool ok = CShaderDriver::Begin(a, b, c);
  if (ok) AfterBegin();
  return ok;
}

void CSSDrawGTDriver::End() {
  // Another driver may use texture unit 0 in the meantime, so the next Begin has to set the
  // texture again.
  boundTexture_ = nullptr;
  CShaderDriver::End();
}

void CSSDrawGTDriver::SetTexture(const GpuTexture* texture) { texture_ = texture; }

void CSSDrawGTDriver::Draw(const SSQuadVertex* vertices, bool forceOpaque) {
  if (vertices == nullptr || cornerValues_ == nullptr) return;
  float positions[12], texcoords[12], colors[16];
  float alphaSum = 0.0f;
  for (int i = 0; i < 4; ++i) {
    const SSQuadVertex& v = vertices[i];
    // The factors are 960 / 1280 and 544 / 720: corner (1280, 720) becomes (960, 544), and (640,
    // 360) becomes (480, 272).
    positions[i * 3 + 0] = v.x * 0.75f;
    positions[i * 3 + 1] = v.y * 0.75555557f;
    positions[i * 3 + 2] = v.z;
    colors[i * 4 + 0] = v.r;
    colors[i * 4 + 1] = v.g;
    colors[i * 4 + 2] = v.b;
    colors[i * 4 + 3] = forceOpaque ? 1.0f : v.a;
    alphaSum += colors[i * 4 + 3];
    texcoords[i * 3 + 0] = v.u;
    texcoords[i * 3 + 1] = 1.0f - v.v;
    texcoords[i * 3 + 2] = 0.0f;
  }
  // The sum is taken after forceOpaque, so an opaque quad reaches 4 whatever its vertex alphas
  // are. Four alphas of 0.0002 give 0.0008, and all the corners move to the origin; the draw call
  // is still made.
  if (alphaSum < 0.001f) {
    for (float& p : positions) p = 0.0f;
  }
  // The counts are in floats: four corners of 3 for positions and texture coordinates, four of 4
  // for colours.
  libWinSetUniformData(vertexUniforms_, positions_, 0, 12, positions);
  libWinSetUniformData(vertexUniforms_, texcoords_, 0, 12, texcoords);
  libWinSetUniformData(vertexUniforms_, colors_, 0, 16, colors);
  LibWinContext* ctx = context();
  libWinSetVertexStream(ctx, 0, cornerValues_);
  libWinDraw(ctx, kLibWinPrimTriangleFan, kLibWinIndex16, cornerIndices_, 4);
}
