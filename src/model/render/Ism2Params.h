#pragma once
// Material and shader parameters of the model draw: the renderer's global values, the global setters
// that write one parameter into the current shader set (or into every set when none is current), the
// material binders of a shape's effect, and the values every drawn shape writes after its set is
// bound. All writes go through the draw's GPU seam (Ism2DrawGpu.h).

#include <cstdint>

#include "graphics/math/VectorMath.h"
#include "model/file/Ism2Image.h"

class CIsm2ShaderContainer;
struct CIsm2ShaderSet;
struct ISM2RUNTIME;
struct ISM2RUNTIMESHAPE;

// The renderer's values that feed the parameters (one set per process; the draw owns them).
struct Ism2RenderGlobals {
  Vector3 eyePos{0, 0, 0};
  Vector3 eyeDir{0, 0, 0};
  float fieldOfView = 0;            // degrees
  float cameraLight[4] = {0, 0, 0, 0};
  Vector3 ambient{0, 0, 0};
  Vector3 lightDirection{0, 0, 0};
  Vector3 lightColour{0, 0, 0};
  float fogStart = 50.0f;
  float fogEnd = 100.0f;
  Vector3 fogColour{1, 1, 1};
  uint32_t overrideAlbedo = 0;  // texture handles
  uint32_t overrideNormal = 0;
  uint32_t distanceMode = 0;  // 0 by distance, 1 always mask mode 1, 2 (and others) mask mode 0
  uint8_t highlight = 0;
  uint8_t culling = 1;
  uint8_t stencilMask = 1;
  // Written by setters that nothing reads.
  float unusedValue = 0;
  float unusedTriple[3] = {0, 0, 0};
  float unusedMean = 0;
};
Ism2RenderGlobals& ism2Globals();

// ---- Global setters ----------------------------------------------------------------------------------
// Each writes into the container's current set, or into every set when none is current. Textures
// need a bound set (a sampler binding is part of the draw state): with none current they bind nothing.
void Ism2SetLightViewProjection(CIsm2ShaderContainer* c, const float matrix[16]);
void Ism2SetAlbedoTexture(CIsm2ShaderContainer* c, uint32_t texture);
void Ism2SetAlbedoTextureN(CIsm2ShaderContainer* c, int32_t index, uint32_t texture);
void Ism2SetNormalTexture(CIsm2ShaderContainer* c, uint32_t texture);
void Ism2SetShadowTexture(CIsm2ShaderContainer* c, uint32_t texture);
void Ism2SetToonShadowTexture(CIsm2ShaderContainer* c, uint32_t texture);
// "specularTex": no model program has a sampler of that name, so this binds nothing.
void Ism2SetSpecularTexture(CIsm2ShaderContainer* c, uint32_t texture);
void Ism2SetShadowTexInvSize(CIsm2ShaderContainer* c, float width, float height);
void Ism2SetLightAmbientColor(CIsm2ShaderContainer* c, float r, float g, float b);
void Ism2SetLightPosition(CIsm2ShaderContainer* c, float x, float y, float z);
void Ism2SetLightDirection(CIsm2ShaderContainer* c, float x, float y, float z);
void Ism2SetLightColor(CIsm2ShaderContainer* c, float r, float g, float b);
void Ism2SetLight0Position(CIsm2ShaderContainer* c, float x, float y, float z);
void Ism2SetLight0Direction(CIsm2ShaderContainer* c, float x, float y, float z);
void Ism2SetLight0Color(CIsm2ShaderContainer* c, float r, float g, float b);
void Ism2SetFogRange(CIsm2ShaderContainer* c, float start, float end);
void Ism2SetFogColor(CIsm2ShaderContainer* c, float r, float g, float b);
void Ism2SetShadowColor(CIsm2ShaderContainer* c, float r, float g, float b);
// Writes 1 - value.
void Ism2SetShadowPowerBias(CIsm2ShaderContainer* c, float value);
void Ism2SetColorDepth(CIsm2ShaderContainer* c, float value);
void Ism2SetContrast(CIsm2ShaderContainer* c, float value);
void Ism2SetModColor(CIsm2ShaderContainer* c, float r, float g, float b, float a);
void Ism2SetEyePos(CIsm2ShaderContainer* c, float x, float y, float z);
void Ism2SetEyeDir(CIsm2ShaderContainer* c, float x, float y, float z);
void Ism2SetRimPower(CIsm2ShaderContainer* c, float x, float y, float z);
void Ism2SetRimColor(CIsm2ShaderContainer* c, float r, float g, float b);
void Ism2SetUvOffset(CIsm2ShaderContainer* c, float u, float v);
void Ism2SetEdgeColor(CIsm2ShaderContainer* c, float r, float g, float b);

// ---- Binders ---------------------------------------------------------------------------------------------
// Applies every binder of the material's effect (when its apply flag is 1) to the bound set. Returns
// the number of binders applied.
uint32_t Ism2ApplyEffectBinders(Ism2Block material, CIsm2ShaderSet* set);
// The texture the binders bound last (0 after a binder cleared its unit, or before any bound one).
uint32_t ism2LastBoundTexture();
void ism2ResetLastBoundTexture();

// ---- Per-shape values -------------------------------------------------------------------------------------

struct Ism2ShapeParamInput {
  CIsm2ShaderSet* set = nullptr;
  const ISM2RUNTIME* first = nullptr;     // the chain's first instance: colour, rim, power-up
  const ISM2RUNTIME* instance = nullptr;  // the drawn one: face, hair, shadow, lights
  ISM2RUNTIMESHAPE* shape = nullptr;
  uint32_t pass = 0;
  int32_t maskMode = 0;
  bool maskDraw = false;
  bool software = false;  // the software-rendering flag
  uint32_t toonShadow = 0;  // the model's "toon_shadow" texture, 0 without one
  float colour[4] = {0, 0, 0, 0};  // the instance colour as the draw uses it
  float edgeOpacity = 1, edgeThickness = 0, fade = 1;
  float viewExtent = 0;
};

// "albedoTex1", "albedoTex2", "normalTex1", "specularTex1", "emissionTex1", "emission" and "ambient".
// Starts a shape's set-up: from here to the end of ism2WriteShapeValues, the fragment values written
// into `set` (these, the material binders', the shape's own) reach its program once each, with the
// last value written, at that end.
void ism2WriteShapeDefaults(CIsm2ShaderSet* set);
// The values from the eye position to the lights, in the draw's order (joints and the model matrices
// are the draw's own). Advances the shape's texture scroll by the instance's speed. Ends the shape's
// set-up: its fragment values go to the program.
void ism2WriteShapeValues(const Ism2ShapeParamInput& in);
// The "modColor" a shape draws with.
void ism2ShapeModColor(const Ism2ShapeParamInput& in, float out[4]);
