// The batcher's programs: five vertex programs read the ring's vertex formats, six fragment programs
// each have one instance per output mask and blend mode; one more pair draws plainly textured batches
// of several textures.

#include <cstring>

#include "base/Log.h"
#include "graphics/device/BuiltinPrograms.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/prim/PrimInternal.h"

namespace {

// Entry 0 is the untextured program; the textured ones follow in variant order, so variant v is
// read at 1 + v (variant 3 at entry 4).
constexpr const char* kPrimShadersVertexPaths[5] = {
    "custom_shader/primitive/prim_dv.cg",    "custom_shader/primitive/prim_pv0.cg",
    "custom_shader/primitive/prim_ex_v0.cg", "custom_shader/primitive/prim_ex_v1.cg",
    "custom_shader/primitive/prim_ex_v2.cg",
};

// Indexed by PrimFragmentProgram, so the order here has to follow that enum.
constexpr const char* kPrimShadersFragmentPaths[kPrimFragmentPrograms] = {
    "custom_shader/primitive/prim_df.cg",    "custom_shader/primitive/prim_dtf.cg",
    "custom_shader/primitive/prim_ex_f0.cg", "custom_shader/primitive/prim_ex_f1.cg",
    "custom_shader/primitive/prim_ex_f2.cg", "custom_shader/primitive/prim_dtf_alpha_render.cg",
};

constexpr const char* kUnitsVertexPath = "custom_shader/primitive/prim_pv_units.cg";
constexpr const char* kUnitsFragmentPath = "custom_shader/primitive/prim_dtf_units.cg";

constexpr uint16_t kFormatByte = 0;
constexpr uint16_t kFormatHalf = 8;
constexpr uint16_t kPrimShadersFormatFloat = 9;

// Where one named shader input lies: its vertex stream and its byte offset from the start of a
// vertex in that stream.
struct InputSpec {
  const char* name;
  uint16_t stream;
  uint16_t offset;
  uint16_t format;
  uint8_t components;
};
// The offsets give the three vertex sizes: four floats (16) and four halves (8) make 24 bytes, the
// first texture coordinates make 32 and the second 40. A new row also needs a place in the
// attribute array of vertexInstance, which has five.
constexpr InputSpec kInputs[] = {
    {"in_position", 0, 0, kPrimShadersFormatFloat, 4},
    {"in_color", 0, 16, kFormatHalf, 4},
    {"in_texcoord", 0, 24, kPrimShadersFormatFloat, 2},
    {"in_texcoord_a", 0, 32, kPrimShadersFormatFloat, 2},
    {"in_unit", 1, 0, kFormatByte, 1},  // the low byte of the unit ring's 4-byte entries
};

// An instance reading the inputs the program has from vertices of `stride` bytes (and unit entries).
LibWinVertexProgram* vertexInstance(LibWinProgramId* id, uint16_t stride) {
  // The program is read without a check, so callers pass an id only after compiled() has accepted
  // it.
  LibWinProgram* program = sceGxmShaderPatcherGetProgramFromId(id);
  LibWinVertexAttribute attributes[5];
  int32_t count = 0, streams = 1;
  for (const InputSpec& input : kInputs) {
    const LibWinParameter* p = libWinProgramFindParameter(program, input.name);
    // Inputs the program does not declare are left out, which lets one table serve every vertex
    // program here.
    if (p == nullptr) continue;
    attributes[count++] = {input.stream, input.offset, input.format, input.components, 0,
                           static_cast<uint16_t>(p->index)};
    // Only a program that reads in_unit gets the second stream; the others are drawn from the
    // vertex ring alone.
    if (input.stream == 1) streams = 2;
  }
  const LibWinVertexStream stream[2] = {{stride, 1}, {4, 1}};
  // Starts null because the result of the call is not looked at: callers recognise a failed
  // instance by the null pointer.
  LibWinVertexProgram* out = nullptr;
  libWinCreateVertexProgram(grGetShaderPatcher(), id, attributes, count, stream, streams, &out);
  return out;
}

// The mask and the mode index the tables unchecked, so they must lie in 0..2 and 0..4, as the
// loops that call this keep them.
LibWinBlendInfo blendOf(int32_t mask, int32_t blend) {
  // Factor codes: 0 zero, 1 one, 4 source alpha, 5 one minus source alpha, 8 destination alpha.
  static constexpr uint8_t kMasks[kPrimOutputMasks] = {0xF, 0xE, 0x1};
  static constexpr uint8_t kFunction[kPrimBlendModes] = {1, 3, 1, 3, 1};
  // Each byte packs two factor codes of four bits, and the shift binds tighter than the or: mode 0
  // is 4 | 5 << 4 = 0x54. Modes 2 and 3 have equal factors and differ only in kFunction.
  static constexpr uint8_t kFactors[kPrimBlendModes] = {4 | 5 << 4, 4 | 8 << 4, 4 | 1 << 4, 4 | 1 << 4, 1 | 0 << 4};
  return {kMasks[mask], kFunction[blend], kFactors[blend], 4 | 8 << 4};
}

// The only test of a grCompileProgram call, whose result is not used: an id can exist without a
// program, and a program without a handle, so all three are looked at in turn.
bool compiled(const LibWinProgramId* id) {
  const LibWinProgram* p = id != nullptr ? id->program : nullptr;
  return p != nullptr && p->handle != nullptr;
}

}  // namespace

// The first call for a variant compiles and fills its entries; later calls only judge the stored
// pointers, so this is cheap enough to ask before a batch.
bool primShaderEnsureVariant(PrimShaderSet& set, int32_t variant) {
  if (variant < 0 || variant >= kPrimVariants) return false;
  if (!set.variantTried[variant]) {
    // Set before compiling, so a program that fails is neither compiled nor logged again at each
    // batch; primShaderTerm clears it.
    set.variantTried[variant] = true;
    LibWinProgramId* id = nullptr;
    grCompileProgram(grGetShaderPatcher(), kPrimShadersVertexPaths[1 + variant], false, &id);
    if (!compiled(id)) {
      QV_LOG_ERROR("prim: %s cannot be used", kPrimShadersVertexPaths[1 + variant]);
      return false;
    }
    // Variants 2 and 3 get no 32-byte instance, so their first entry stays null and the return
    // below must not count that as a failure.
    if (variant < 2) set.textured[variant][0] = vertexInstance(id, 32);
    set.textured[variant][1] = vertexInstance(id, 40);
    set.texturedMvp[variant] = libWinProgramFindParameter(id->program, "model_view_proj");
  }
  return set.textured[variant][1] != nullptr && (variant >= 2 || set.textured[variant][0] != nullptr);
}

// Works like primShaderEnsureVariant, but one compiled program yields 3 x 5 = 15 instances, as the
// output mask and blend mode are fixed when an instance is made.
bool primShaderEnsureFragment(PrimShaderSet& set, int32_t program) {
  if (program < 0 || program >= kPrimFragmentPrograms) return false;
  if (!set.fragmentTried[program]) {
    set.fragmentTried[program] = true;
    LibWinShaderPatcher* patcher = grGetShaderPatcher();
    LibWinProgramId* id = nullptr;
    grCompileProgram(patcher, kPrimShadersFragmentPaths[program], true, &id);
    if (!compiled(id)) {
      QV_LOG_ERROR("prim: %s cannot be used", kPrimShadersFragmentPaths[program]);
      return false;
    }
    for (int m = 0; m < kPrimOutputMasks; ++m) {
      for (int b = 0; b < kPrimBlendModes; ++b) {
        const LibWinBlendInfo blend = blendOf(m, b);
        libWinCreateFragmentProgram(patcher, id, 1, 0, &blend, nullptr, &set.fragments[program][m][b]);
      }
    }
  }
  // One missing instance of the 15 makes the whole program unusable, so after a true result any
  // valid mask and blend mode can be drawn with.
  for (const auto& mask : set.fragments[program])
    for (const LibWinFragmentProgram* p : mask)
      if (p == nullptr) return false;
  return true;
}

// Makes the vertex and fragment program as a pair, since neither is of use alone. A false result
// leaves the one-texture programs untouched, so batches can still be drawn with those.
bool primShaderEnsureUnits(PrimShaderSet& set) {
  if (!set.unitsTried) {
    set.unitsTried = true;
    LibWinShaderPatcher* patcher = grGetShaderPatcher();
    LibWinProgramId* vertex = nullptr;
    LibWinProgramId* fragment = nullptr;
    grCompileProgram(patcher, kUnitsVertexPath, false, &vertex);
    grCompileProgram(patcher, kUnitsFragmentPath, true, &fragment);
    if (!compiled(vertex) || !compiled(fragment)) {
      // If the vertex program compiled, the fragment program must be the one that failed; when
      // both fail, the vertex program is named.
      QV_LOG_ERROR("prim: %s cannot be used; batches keep one texture", compiled(vertex) ? kUnitsFragmentPath
                                                                                          : kUnitsVertexPath);
      return false;
    }
    // Only the 32-byte format is made, as the unit ring has entries for vertices of that size
    // alone.
    set.unitsVertex = vertexInstance(vertex, 32);
    set.unitsMvp = libWinProgramFindParameter(vertex->program, "model_view_proj");
    for (int m = 0; m < kPrimOutputMasks; ++m) {
      for (int b = 0; b < kPrimBlendModes; ++b) {
        const LibWinBlendInfo blend = blendOf(m, b);
        libWinCreateFragmentProgram(patcher, fragment, 1, 0, &blend, nullptr, &set.unitsFragments[m][b]);
      }
    }
  }
  if (set.unitsVertex == nullptr || set.unitsMvp == nullptr) return false;
  for (const auto& mask : set.unitsFragments)
    for (const LibWinFragmentProgram* p : mask)
      if (p == nullptr) return false;
  return true;
}

// Expects an empty set. On failure it returns at once and leaves what it has made so far in the
// set, where primShaderTerm finds it.
bool primShaderInit(PrimShaderSet& set) {
  LibWinProgramId* untextured = nullptr;
  grCompileProgram(grGetShaderPatcher(), kPrimShadersVertexPaths[0], false, &untextured);
  if (!compiled(untextured)) {
    QV_LOG_ERROR("prim: %s cannot be used", kPrimShadersVertexPaths[0]);
    return false;
  }
  // One program over three strides: the attributes keep their offsets and only the step to the
  // next vertex changes, so untextured draws can also take vertices that carry texture
  // coordinates.
  set.untextured[0] = vertexInstance(untextured, 24);
  set.untextured[1] = vertexInstance(untextured, 32);
  set.untextured[2] = vertexInstance(untextured, 40);
  set.untexturedMvp = libWinProgramFindParameter(untextured->program, "model_view_proj");
  for (LibWinVertexProgram* p : set.untextured)
    if (p == nullptr) return false;
  // What every scene draws with: untextured and plainly textured batches.
  return set.untexturedMvp != nullptr && primShaderEnsureVariant(set, 0) &&
         primShaderEnsureFragment(set, kPrimFragUntextured) && primShaderEnsureFragment(set, kPrimFragTextured);
}

// Returns the set to its initial state, so that a later primShaderInit and the ensure functions
// build everything again. The loops also pass over entries of programs that were never drawn with.
void primShaderTerm(PrimShaderSet& set) {
  LibWinShaderPatcher* patcher = grGetShaderPatcher();
  for (LibWinVertexProgram*& p : set.untextured) {
    libWinReleaseVertexProgram(patcher, p);
    p = nullptr;
  }
  for (auto& variant : set.textured) {
    for (LibWinVertexProgram*& p : variant) {
      libWinReleaseVertexProgram(patcher, p);
      p = nullptr;
    }
  }
  for (auto& program : set.fragments) {
    for (auto& mask : program) {
      for (LibWinFragmentProgram*& p : mask) {
        libWinReleaseFragmentProgram(patcher, p);
        p = nullptr;
      }
    }
  }
  libWinReleaseVertexProgram(patcher, set.unitsVertex);
  set.unitsVertex = nullptr;
  for (auto& mask : set.unitsFragments) {
    for (LibWinFragmentProgram*& p : mask) {
      libWinReleaseFragmentProgram(patcher, p);
      p = nullptr;
    }
  }
  // The parameter pointers were looked up in the programs and are not owned here, so they are
  // cleared without a release.
  set.unitsMvp = nullptr;
  set.unitsTried = false;
  set.untexturedMvp = nullptr;
  for (const LibWinParameter*& p : set.texturedMvp) p = nullptr;
  // Without this the ensure functions would take the cleared entries for an earlier failure and
  // never compile again.
  for (bool& t : set.variantTried) t = false;
  for (bool& t : set.fragmentTried) t = false;
}
