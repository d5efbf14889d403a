/*
 * Turns a shape's material and the render globals into shader parameter writes and sends them
 * through the draw's GPU table. For each shape the order is ism2WriteShapeDefaults, the material's
 * binders, then ism2WriteShapeValues: the first opens a staging buffer for fragment values, the
 * later ones overwrite entries in it, and the last flushes and closes it. Vertex values and
 * textures skip the buffer and go out at once. The binders also record the last texture bound,
 * which the shape colour compares with the instance's face texture. The global setters are
 * separate and write to the bound set, or to the container's sets when none is bound.
 */
#include "model/render/Ism2Params.h"

#include <cmath>
#include <cstring>

#include "graphics/device/GrFunctions.h"
#include "graphics/device/PostEffect.h"
#include "graphics/gpu/LibWinProgram.h"
#include "model/file/Ism2Access.h"
#include "model/render/Ism2DrawGpu.h"
#include "model/render/Ism2Shader.h"
#include "model/runtime/Ism2RtGeometry.h"
#include "model/runtime/Ism2RtMaterialParams.h"
#include "model/runtime/Ism2Runtime.h"

namespace {

Ism2RenderGlobals gGlobals;
// Handle of the last texture a material binder bound, 0 included. The override, ramp and shadow
// textures do not pass through bindTexture and so do not change it.
uint32_t gLastBound = 0;

// Some material values are kept as raw 32-bit words; copying the bytes reinterprets them without
// breaking the aliasing rules, so 0x3F800000 becomes 1.0.
float floatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

void vertexValue(CIsm2ShaderSet* set, Ism2ParamName p, uint32_t count, const float* v) {
  ism2GetDrawGpu().vertexValue(set, p.slot, p.name, count, v);
}

// A shape's fragment values are gathered while its defaults, its material's binders and its own values
// are written, which name some parameters more than once (ambient 0, then the material's), and go to
// the program once each, with the last value, before the draw. A write that changes a fragment value
// makes a software driver store its whole fragment state again at the next draw; written this way, a
// shape whose values equal the shape's before changes nothing.
struct StagedValue {
  int32_t slot;
  // The pointer is kept, not the text, so the name must live until the flush; the staged names are
  // literals.
  const char* name;
  uint32_t count;
  float v[4];
};
struct Staging {
  CIsm2ShaderSet* set = nullptr;  // null while no shape is being set up
  StagedValue values[32];
  uint32_t count = 0;
};
Staging gStaging;

// Sends the entries in the order they were first staged and empties the buffer, but leaves the set
// in place, so staging can go on after a flush in mid-shape.
void writeStagedValues() {
  Staging& s = gStaging;
  for (uint32_t i = 0; i < s.count; ++i) {
    const StagedValue& e = s.values[i];
    ism2GetDrawGpu().fragmentValue(s.set, e.slot, e.name, e.count, e.v);
  }
  s.count = 0;
}

void startStaging(CIsm2ShaderSet* set) {
  // Anything left over belongs to the previous set and has to go out before the set pointer
  // changes.
  writeStagedValues();
  gStaging.set = set;
}

void endStaging() {
  // The flush needs the set pointer, so it comes before the reset to null.
  writeStagedValues();
  gStaging.set = nullptr;
}

// The names are the draw code's literals, a few bytes each, and names sharing a slot code mostly share
// their first bytes ("EdgeColor", "EdgeParam"): compared here, not by a C library call per staged value.
bool sameName(const char* a, const char* b) {
  if (a == b) return true;
  while (*a != '\0' && *a == *b) ++a, ++b;
  // The loop stops at the first difference or at the end of a; the names are equal only if both
  // stand at their terminator, so a name that is a prefix of the other does not match.
  return *a == *b;
}

void fragmentValue(CIsm2ShaderSet* set, int32_t slot, const char* name, uint32_t count, const float* v) {
  Staging& s = gStaging;
  // Values for another set, values outside a shape's setup and values too long for an entry's four
  // floats go straight to the GPU table.
  if (s.set == nullptr || set != s.set || count > 4) {
    ism2GetDrawGpu().fragmentValue(set, slot, name, count, v);
    return;
  }
  StagedValue* e = nullptr;
  // Slot and name must both match, because many parameters share the by-name slot 34: "rimColor"
  // and "rimPower" differ only in their text.
  for (uint32_t i = 0; i < s.count && e == nullptr; ++i)
    if (s.values[i].slot == slot && sameName(s.values[i].name, name)) e = &s.values[i];
  if (e == nullptr) {
    // A full buffer is sent early and reused. The last value still wins, since a later write of
    // the same parameter is staged again and goes out after the first; it only costs an extra
    // write.
    if (s.count == sizeof s.values / sizeof s.values[0]) writeStagedValues();
    e = &s.values[s.count++];
    e->slot = slot;
    e->name = name;
  }
  // The count follows the latest write, so a parameter staged again with fewer floats sends only
  // those.
  e->count = count;
  std::memcpy(e->v, v, sizeof(float) * count);
}

void fragmentValue(CIsm2ShaderSet* set, Ism2ParamName p, uint32_t count, const float* v) {
  fragmentValue(set, p.slot, p.name, count, v);
}

void fragmentTexture(CIsm2ShaderSet* set, Ism2ParamName p, uint32_t texture) {
  ism2GetDrawGpu().fragmentTexture(set, p.slot, p.name, texture);
}

// A set that is not bound has no uniform buffer; its programs keep their values, so a global value
// goes straight to the program's parameter.
void programValue(const CIsm2ShaderProgram* program, int32_t slot, const char* name, uint32_t count,
                  const float* v) {
  if (program == nullptr) return;
  const Ism2ShaderParameter* p = program->FindParameter(kIsm2ParamUniform, slot, name);
  if (p != nullptr) libWinSetUniformData(nullptr, p->handle, 0, count, v);
}

void globalValue(CIsm2ShaderContainer* c, bool vertex, int32_t slot, const char* name, uint32_t count,
                 const float* v) {
  if (c == nullptr) return;
  // With a set bound, only that set receives the value, directly and not through the staging
  // buffer, and the container does not keep it. To reach the container's other sets, call this
  // while none is bound.
  if (CIsm2ShaderSet* current = c->GetCurrent()) {
    if (vertex) ism2GetDrawGpu().vertexValue(current, slot, name, count, v);
    else ism2GetDrawGpu().fragmentValue(current, slot, name, count, v);
    return;
  }
  // The container gets the value to keep as well as the sets it visits now; each visited set takes
  // it in its vertex or its fragment program, as the caller chose.
  c->KeepGlobalValue(vertex, slot, name, count, v);
  c->ForTargets([&](CIsm2ShaderSet* set) {
    programValue(vertex ? static_cast<const CIsm2ShaderProgram*>(set->vertexProgram) : set->fragmentProgram, slot,
                 name, count, v);
  });
}

void globalTexture(CIsm2ShaderContainer* c, const char* name, uint32_t texture) {
  // Textures are not kept by the container, so without a bound set the call has no effect.
  if (c == nullptr || c->GetCurrent() == nullptr) return;
  ism2GetDrawGpu().fragmentTexture(c->GetCurrent(), 11, name, texture);
}

void global3(CIsm2ShaderContainer* c, bool vertex, int32_t slot, const char* name, float a, float b, float d) {
  const float v[3] = {a, b, d};
  globalValue(c, vertex, slot, name, 3, v);
}

// Binders ----------------------------------------------------------------------------------------------

const char* const kEmissionNames[4] = {"emissionTex1", "emissionTex2", "emissionTex3", "emissionTex4"};
const char* const kAlbedoNames[4] = {"albedoTex1", "albedoTex2", "albedoTex3", "albedoTex4"};
const char* const kSpecularNames[1] = {"specularTex1"};
const char* const kNormalNames[1] = {"normalTex1"};

struct BindContext {
  CIsm2ShaderSet* set;
};

// Called back while a parameter group is applied. A handle of 0 clears the unit directly, as there
// is no texture to give to the named sampler.
void bindTexture(void* context, const char* sampler, int32_t unit, uint32_t texture) {
  CIsm2ShaderSet* set = static_cast<BindContext*>(context)->set;
  if (texture != 0) {
    ism2GetDrawGpu().fragmentTexture(set, 11, sampler, texture);
  } else {
    ism2GetDrawGpu().fragmentTextureUnit(set, unit, 0);
  }
  if (set != nullptr) set->currentTexture = ism2TextureFromHandle(texture);
  // Recorded for 0 too, so a binder that clears its unit also ends an earlier match with the face
  // texture.
  gLastBound = texture;
}

void setAddressing(void* /*context*/, uint32_t texture, int axis, uint32_t mode) {
  ism2GetDrawGpu().textureAddressing(texture, axis, mode);
}

// Applies one texture group of a binder. The state and its context live on this stack frame, so
// the callbacks may use them only until ism2RtApplyParamGroup returns.
void applyTexture(CIsm2ShaderSet* set, const char* sampler, int32_t unit, Ism2Block group) {
  BindContext context{set};
  Ism2RtBindState state;
  state.sampler = sampler;
  state.unit = unit;
  state.context = &context;
  state.bindTexture = bindTexture;
  state.setAddressing = setAddressing;
  if (set != nullptr) {
    set->currentSampler = sampler;
    set->currentUnit = unit;
  }
  ism2RtApplyParamGroup(group, &state);
}

int32_t unitOf(uint32_t word) { return static_cast<int32_t>(word) - 8; }

// Chooses how many textures a binder holds from its word count m. Up to 4 words is a single
// texture whose group is asked for with index -1; a longer binder has indexed groups, of which a
// parameter with one sampler name takes just the first. With four names and m = 8, the loop runs
// for k = 0 and 1 and reads the unit words 1 and 5.
void applyTextures(Ism2Block binder, CIsm2ShaderSet* set, const char* const* names, uint32_t nameCount) {
  const uint32_t m = binder.u32(8);
  if (m <= 4) {
    applyTexture(set, names[0], unitOf(ism2BinderGetWord(binder, 1)), ism2BinderGetGroup(binder, -1));
    return;
  }
  if (nameCount == 1) {
    applyTexture(set, names[0], unitOf(ism2BinderGetWord(binder, 1)), ism2BinderGetGroup(binder, 0));
    return;
  }
  // One texture per 16-byte entry; the names run out after four.
  for (uint32_t k = 0; 4 * k < m && k < nameCount; ++k)
    applyTexture(set, names[k], unitOf(ism2BinderGetWord(binder, 4 * k + 1)),
                 ism2BinderGetGroup(binder, static_cast<int32_t>(k)));
}

// The first count words of the binder are float bits; count must not exceed 4, the size of the
// local array.
void applyValues(Ism2Block binder, CIsm2ShaderSet* set, Ism2ParamName name, uint32_t count) {
  float v[4] = {0, 0, 0, 0};
  for (uint32_t i = 0; i < count; ++i) v[i] = floatOf(ism2BinderGetWord(binder, i));
  fragmentValue(set, name, count, v);
}

// The walk calls this for each binder. The word at byte 0 chooses the parameter and the word at
// byte 4 the kind of its value, 1 for floats and 2 for textures. A pair with no case here is
// ignored, so the parameter keeps what the defaults wrote.
void applyBinder(void* context, Ism2Block binder) {
  CIsm2ShaderSet* set = static_cast<CIsm2ShaderSet*>(context);
  const uint32_t valueKind = binder.u32(4);
  switch (binder.u32(0)) {
    case 1:
      if (valueKind == 1) applyValues(binder, set, "emission", 4);
      else if (valueKind == 2) applyTextures(binder, set, kEmissionNames, 4);
      break;
    case 2:
      if (valueKind == 1) applyValues(binder, set, "ambient", 4);
      break;
    case 3:
      if (valueKind == 2) applyTextures(binder, set, kAlbedoNames, 4);
      break;
    case 4:
      if (valueKind == 2) applyTextures(binder, set, kSpecularNames, 1);
      break;
    case 5:
      if (valueKind == 1) applyValues(binder, set, "shininess", 1);
      break;
    case 7:
      if (valueKind == 1) applyValues(binder, set, "reflectivity", 1);
      break;
    case 10:
      if (valueKind == 2) applyTextures(binder, set, kNormalNames, 1);
      break;
    default:
      break;
  }
}

}  // namespace

Ism2RenderGlobals& ism2Globals() { return gGlobals; }

// Global setters ---------------------------------------------------------------------------------------

void Ism2SetLightViewProjection(CIsm2ShaderContainer* c, const float matrix[16]) {
  if (c == nullptr || matrix == nullptr) return;
  // A bound set takes the matrix through the matrix call; otherwise it travels as 16 plain floats
  // by the path that also lets the container keep it.
  if (CIsm2ShaderSet* current = c->GetCurrent()) {
    ism2GetDrawGpu().vertexMatrices(current, 3, "mtxLightViewProjection", matrix, 1);
    return;
  }
  globalValue(c, true, 3, "mtxLightViewProjection", 16, matrix);
}
void Ism2SetAlbedoTexture(CIsm2ShaderContainer* c, uint32_t texture) { globalTexture(c, "albedoTex1", texture); }
void Ism2SetAlbedoTextureN(CIsm2ShaderContainer* c, int32_t index, uint32_t texture) {
  // Indices other than 0 and 1 are ignored.
  if (index == 0 || index == 1) globalTexture(c, index == 0 ? "albedoTex1" : "albedoTex2", texture);
}
void Ism2SetNormalTexture(CIsm2ShaderContainer* c, uint32_t texture) { globalTexture(c, "normalTex1", texture); }
void Ism2SetShadowTexture(CIsm2ShaderContainer* c, uint32_t texture) { globalTexture(c, "shadowTex", texture); }
void Ism2SetToonShadowTexture(CIsm2ShaderContainer* c, uint32_t texture) {
  globalTexture(c, "ToonShadowTex", texture);
}
void Ism2SetSpecularTexture(CIsm2ShaderContainer* c, uint32_t texture) { globalTexture(c, "specularTex", texture); }
void Ism2SetShadowTexInvSize(CIsm2ShaderContainer* c, float width, float height) {
  // The shader gets the size of one texel, so 1024 x 512 becomes 1/1024 and 1/512; neither size
  // may be 0.
  const float v[2] = {1.0f / width, 1.0f / height};
  globalValue(c, false, 13, "shadowTexInvSize", 2, v);
}
void Ism2SetLightAmbientColor(CIsm2ShaderContainer* c, float r, float g, float b) {
  global3(c, false, 14, "lightAmbientColor", r, g, b);
}
void Ism2SetLightPosition(CIsm2ShaderContainer* c, float x, float y, float z) {
  global3(c, false, 18, "lightPosition", x, y, z);
}
void Ism2SetLightDirection(CIsm2ShaderContainer* c, float x, float y, float z) {
  global3(c, false, 19, "lightDirection", x, y, z);
}
void Ism2SetLightColor(CIsm2ShaderContainer* c, float r, float g, float b) {
  global3(c, false, 20, "lightColor", r, g, b);
}
void Ism2SetLight0Position(CIsm2ShaderContainer* c, float x, float y, float z) {
  global3(c, false, kIsm2SlotByName, "light0Position", x, y, z);
}
void Ism2SetLight0Direction(CIsm2ShaderContainer* c, float x, float y, float z) {
  global3(c, false, kIsm2SlotByName, "light0Direction", x, y, z);
}
void Ism2SetLight0Color(CIsm2ShaderContainer* c, float r, float g, float b) {
  global3(c, false, kIsm2SlotByName, "light0Color", r, g, b);
}
void Ism2SetFogRange(CIsm2ShaderContainer* c, float start, float end) {
  const float v[2] = {start, end};
  globalValue(c, false, 21, "fogRange", 2, v);
}
void Ism2SetFogColor(CIsm2ShaderContainer* c, float r, float g, float b) { global3(c, false, 23, "fogColor", r, g, b); }
void Ism2SetShadowColor(CIsm2ShaderContainer* c, float r, float g, float b) {
  global3(c, false, 24, "shadowColor", r, g, b);
}
void Ism2SetShadowPowerBias(CIsm2ShaderContainer* c, float value) {
  // The shader takes the complement: a value of 0.3 is written as 0.7.
  const float v = 1.0f - value;
  globalValue(c, false, 25, "shadowPowerBias", 1, &v);
}
void Ism2SetColorDepth(CIsm2ShaderContainer* c, float value) { globalValue(c, false, 27, "fColorDepth", 1, &value); }
void Ism2SetContrast(CIsm2ShaderContainer* c, float value) {
  globalValue(c, false, kIsm2SlotByName, "fContrast", 1, &value);
}
void Ism2SetModColor(CIsm2ShaderContainer* c, float r, float g, float b, float a) {
  const float v[4] = {r, g, b, a};
  globalValue(c, true, 29, "modColor", 4, v);
}
void Ism2SetEyePos(CIsm2ShaderContainer* c, float x, float y, float z) {
  global3(c, true, kIsm2SlotByName, "vecEyePos", x, y, z);
}
void Ism2SetEyeDir(CIsm2ShaderContainer* c, float x, float y, float z) {
  global3(c, true, kIsm2SlotByName, "vecEyeDir", x, y, z);
}
void Ism2SetRimPower(CIsm2ShaderContainer* c, float x, float y, float z) {
  global3(c, false, kIsm2SlotByName, "rimPower", x, y, z);
}
void Ism2SetRimColor(CIsm2ShaderContainer* c, float r, float g, float b) {
  global3(c, false, kIsm2SlotByName, "rimColor", r, g, b);
}
void Ism2SetUvOffset(CIsm2ShaderContainer* c, float u, float v) {
  const float values[2] = {u, v};
  globalValue(c, true, 26, "uvOffset", 2, values);
}
void Ism2SetEdgeColor(CIsm2ShaderContainer* c, float r, float g, float b) {
  global3(c, false, kIsm2SlotByName, "EdgeColor", r, g, b);
}

// Binders -------------------------------------------------------------------------------------------------

uint32_t Ism2ApplyEffectBinders(Ism2Block material, CIsm2ShaderSet* set) {
  // Run this between the shape defaults and the shape values: the fragment values it writes then
  // replace the staged defaults and wait for the same flush.
  return ism2RtWalkEffect(material, applyBinder, set);
}

uint32_t ism2LastBoundTexture() { return gLastBound; }
// A material that binds no texture leaves the earlier handle in place; reset it before the binders
// run if the face test should see only this material's textures.
void ism2ResetLastBoundTexture() { gLastBound = 0; }

// Per-shape values ----------------------------------------------------------------------------------------

void ism2WriteShapeDefaults(CIsm2ShaderSet* set) {
  const Ism2RenderGlobals& g = gGlobals;
  // Staging stays open when this function returns; ism2WriteShapeValues closes it. A path that
  // skips that call leaves the values unsent until the next shape starts.
  startStaging(set);
  // These go out at once, so the material's binders, which run later, replace them on the samplers
  // they name.
  fragmentTexture(set, "albedoTex1", g.overrideAlbedo);
  fragmentTexture(set, "albedoTex2", g.overrideAlbedo);
  fragmentTexture(set, "normalTex1", g.overrideNormal);
  fragmentTexture(set, "specularTex1", g.overrideNormal);
  fragmentTexture(set, "emissionTex1", g.overrideNormal);
  const float zero[4] = {0, 0, 0, 0};
  fragmentValue(set, "emission", 4, zero);
  // A material without an ambient binder takes no ambient light, rather than the last drawn shape's.
  fragmentValue(set, "ambient", 4, zero);
}

// Works out the shape's modulation colour from the instance colour. Mask draws take it unchanged,
// pass 3 scales red, green and blue but not alpha, and other passes may lower alpha for the face.
// The face test reads gLastBound, so the material's binders must have run before.
void ism2ShapeModColor(const Ism2ShapeParamInput& in, float out[4]) {
  const Ism2RenderGlobals& g = gGlobals;
  std::memcpy(out, in.colour, sizeof in.colour);
  if (in.maskDraw) return;
  if (in.pass == 3) {
    for (int i = 0; i < 3; ++i) {
      const float rim[3] = {in.first->rimColour.x, in.first->rimColour.y, in.first->rimColour.z};
      // Without the highlight a channel of 0.8 becomes 0.6; with it the channel is multiplied by
      // the rim colour of the chain's first instance.
      out[i] *= g.highlight ? rim[i] : 0.75f;
    }
    return;
  }
  // Only mask mode 0 applies, and a face handle of 0 is ruled out first, since it would otherwise
  // equal a gLastBound of 0.
  if (in.maskMode != 0 || in.instance == nullptr || in.instance->faceTexture == 0 ||
      in.instance->faceTexture != gLastBound)
    return;
  // The face lies a hair under the mask's alpha so the stencil pass can tell it apart up close.
  if ((g.distanceMode == 0 && in.viewExtent < 3.0f) || (g.distanceMode == 2 && in.viewExtent < 2.7f))
    out[3] -= 0.000015378702f;
}

// Writes the remaining values of a shape and ends its staging. The set's defaults and binders come
// before it and the draw call after it. The set, the shape and both instance pointers are read
// without a check, so they must not be null.
void ism2WriteShapeValues(const Ism2ShapeParamInput& in) {
  const Ism2RenderGlobals& g = gGlobals;
  CIsm2ShaderSet* set = in.set;
  const ISM2RUNTIME* first = in.first;
  const ISM2RUNTIME* r = in.instance;
  Ism2RtMaterialValues& mv = in.shape->values;
  const float eye[3] = {g.eyePos.x, g.eyePos.y, g.eyePos.z};
  const float dir[3] = {g.eyeDir.x, g.eyeDir.y, g.eyeDir.z};
  vertexValue(set, "vecEyePos", 3, eye);
  vertexValue(set, "vecEyeDir", 3, dir);

  const bool texturedEdge = in.pass == 3 && (mv.value49 != 0 || g.highlight);
  // A model without a ramp of its own is lit through the white override texture, a ramp that leaves
  // its colour as it is; left unbound, its ramp would be whatever texture the last draw put on that unit.
  fragmentTexture(set, "ToonShadowTex", g.highlight || in.toonShadow == 0 ? g.overrideAlbedo : in.toonShadow);
  // The value picks a row in the ramp texture, and the offset is the middle of a band four
  // thirty-seconds high: row 1 gives (4 + 2) / 32 = 0.1875, row 2 gives 0.3125. Shapes without a
  // textured edge stay at 0.
  const float row = g.highlight ? 1.0f : static_cast<float>(mv.value49);
  const float offset[2] = {0.125f, texturedEdge ? (row * 4.0f + 2.0f) * 0.03125f : 0.0f};
  fragmentValue(set, "vecToonShadowTexRefOffset", 2, offset);

  // Rim values come from the first instance of the chain, so the chain's instances share one rim
  // and one power-up pulse.
  const Vector3& rimColour = first->powerUpOn ? first->powerUpRimColour : first->rimColour;
  const float rc[3] = {rimColour.x, rimColour.y, rimColour.z};
  fragmentValue(set, "rimColor", 3, rc);
  float rp[3] = {first->rimPower.x, first->rimPower.y, first->rimPower.z};
  if (first->powerUpOn) {
    // The power-up rim pulses between half and full strength.
    rp[0] = ((std::sin(first->powerUpPhase) + 1.0f) * 0.5f * 0.5f + 0.5f) * first->powerUpRimPower.x;
    rp[1] = first->powerUpRimPower.y;
    rp[2] = first->powerUpRimPower.z;
  }
  fragmentValue(set, "rimPower", 3, rp);

  // The first two numbers form a line over distance: with start 10 and end 110 they are 1.1 and
  // -0.01, and 1.1 - 0.01 x d is 1 at the start and 0 at the end. Start and end must differ.
  const float span = g.fogEnd - g.fogStart;
  const float fog[3] = {g.fogEnd / span, -1.0f / span, floatOf(mv.value50)};
  fragmentValue(set, "fogCoord", 3, fog);
  const float fogColour[3] = {g.fogColour.x, g.fogColour.y, g.fogColour.z};
  fragmentValue(set, "fogColor", 3, fogColour);

  // This changes the shape's stored scroll state before it is read, so a second call for the same
  // shape in a frame would scroll it twice.
  ism2RtStepUvScroll(&mv, r->speed);
  const float uv[2] = {mv.u.value, mv.v.value};
  vertexValue(set, "uvOffset", 2, uv);

  // Without the highlight, opacity 200 at fade 1 becomes 150, and thickness 2 becomes 1.8.
  float edge[4] = {in.edgeOpacity * in.fade, in.edgeThickness, 0, 0};
  if (!g.highlight) {
    edge[0] *= 0.75f;
    edge[1] *= 0.9f;
  }
  // Opacity is on a 0 to 255 scale here; the software path keeps it, the other gets 0 to 1, so 150
  // becomes about 0.59.
  if (!in.software) edge[0] /= 255.0f;
  vertexValue(set, "EdgeParam", 4, edge);
  float edgeColour[3] = {mv.value30[0], mv.value30[1], mv.value30[2]};
  if (g.highlight) {
    const float pr[3] = {first->powerUpRimColour.x, first->powerUpRimColour.y, first->powerUpRimColour.z};
    // Keeps a third of the colour's distance from white: a channel of 0.4 becomes 0.8 and a
    // channel of 1 stays 1.
    for (int i = 0; i < 3; ++i) edgeColour[i] = (pr[i] - 1.0f) / 3.0f + 1.0f;
  } else if (mv.value49 != 0) {
    edgeColour[0] = edgeColour[1] = edgeColour[2] = 1.0f;
  }
  vertexValue(set, "EdgeColor", 3, edgeColour);

  const float contrast = floatOf(mv.value52), depth = floatOf(mv.value51);
  fragmentValue(set, "fContrast", 1, &contrast);
  fragmentValue(set, "fColorDepth", 1, &depth);
  fragmentValue(set, "cameraLightFactor", 4, g.cameraLight);
  // These stand for a shape without a shadow. If there is a shadow texture, the bias staged below
  // replaces this zero before anything is sent.
  const float black[3] = {0, 0, 0}, zero = 0;
  fragmentValue(set, "shadowColor", 3, black);
  fragmentValue(set, "shadowPowerBias", 1, &zero);

  float mod[4];
  ism2ShapeModColor(in, mod);
  vertexValue(set, "modColor", 4, mod);
  PostEffect* post = postEffectGet();
  // Without a post effect both factors are 1, which leaves the colour unscaled.
  const float chara = post != nullptr ? post->GetChannelParam(0) : 1.0f;
  const float bg = post != nullptr ? post->GetChannelParam(1) : 1.0f;
  vertexValue(set, "modColorChara", 1, &chara);
  vertexValue(set, "modColorBG", 1, &bg);
  fragmentValue(set, "HairHighLightBias", 1, &mv.value54);

  // Only light 0 is read. An instance without one writes nothing here, so the program keeps its
  // earlier light0 values.
  if (const Ism2RtLight* light = ism2RtGetLight(r, 0)) {
    const float pos[3] = {light->position.x, light->position.y, light->position.z};
    // The direction is negated, so the shader gets the vector pointing back against the light's
    // own direction.
    const float ldir[3] = {-light->direction.x, -light->direction.y, -light->direction.z};
    const float col[3] = {light->colour.x, light->colour.y, light->colour.z};
    fragmentValue(set, "light0Position", 3, pos);
    fragmentValue(set, "light0Direction", 3, ldir);
    fragmentValue(set, "light0Color", 3, col);
    fragmentValue(set, "light0Attenuation", 4, light->values);
  }

  if (GpuTexture* shadow = grGetShadowTexture()) {
    fragmentTexture(set, "shadowTex", ism2TextureHandle(shadow));
    const float inv[2] = {1.0f / grGetShadowMapWidth(), 1.0f / grGetShadowMapHeight()};
    fragmentValue(set, "shadowTexInvSize", 2, inv);
    const Matrix44* light = grGetLightViewProjection();
    if (light != nullptr) ism2GetDrawGpu().vertexMatrices(set, 3, "mtxLightViewProjection", &light->m[0][0], 1);
    const float sc[3] = {r->shadowColour.x, r->shadowColour.y, r->shadowColour.z};
    vertexValue(set, "shadowColor", 3, sc);
    // A complement of 0.4 gives (1 - 0.4) x 0.55 = 0.33; a complement of 1 gives no bias.
    const float bias = (1.0f - r->shadowPowerComplement) * 0.55f;
    fragmentValue(set, "shadowPowerBias", 1, &bias);
  }

  const float ambient[3] = {g.ambient.x, g.ambient.y, g.ambient.z};
  const float ld[3] = {g.lightDirection.x, g.lightDirection.y, g.lightDirection.z};
  const float lc[3] = {g.lightColour.x, g.lightColour.y, g.lightColour.z};
  fragmentValue(set, "lightAmbientColor", 3, ambient);
  fragmentValue(set, "lightDirection", 3, ld);
  fragmentValue(set, "lightColor", 3, lc);
  // The fragment values reach the program only here, so nothing may be drawn with this set before
  // this point.
  endStaging();
}
