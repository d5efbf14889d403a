/*
 * Turns compiled shader programs into sets that the model draw can bind. A program wrapper records
 * the parameters of its compiled program, a vertex program also works out its stream layout and
 * links itself, and a set links one fragment program against one vertex program with a blend word.
 * The container files sets by group, mask mode and blend mode, and builds them all at once or when
 * FindSet first asks for one. Values and textures are written between bind and unbind, while the
 * set holds its uniform buffers. Registering, linking and releasing share one patcher, and
 * teardown runs backwards: sets, linked vertex programs, then registrations.
 */
#include "model/render/Ism2Shader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"

namespace {

// FNV-1a: one pass over a name instead of a string comparison per parameter.
uint32_t parameterNameHash(const char* name) {
  // The cast to uint8_t below keeps bytes above 127 from being sign-extended into the upper bits.
  // Two names can share a hash, so FindParameter still compares the text after a match.
  uint32_t h = 2166136261u;
  for (const char* c = name; *c != '\0'; ++c) h = (h ^ static_cast<uint8_t>(*c)) * 16777619u;
  return h;
}

const auto& kNamedParameters = kIsm2NamedParameters;

// Row numbers are stored as uint8_t in namedRow, so the table must not grow past 256 rows.
constexpr size_t kNamedCount = sizeof kNamedParameters / sizeof kNamedParameters[0];

// A name given at run time (a program's own parameters, other callers): the rows in name order.
int32_t namedRow(const char* name) {
  // Returns -1 for null or an unknown name; callers turn that into kIsm2SlotByName.
  if (name == nullptr) return -1;
  // Built on the first call and kept for the life of the process. Only row numbers are sorted, so
  // the table keeps its own order and a result can index it directly.
  static const auto byName = [] {
    std::array<uint8_t, kNamedCount> rows{};
    for (size_t i = 0; i < kNamedCount; ++i) rows[i] = static_cast<uint8_t>(i);
    std::sort(rows.begin(), rows.end(),
              [](uint8_t a, uint8_t b) { return std::strcmp(kNamedParameters[a].name, kNamedParameters[b].name) < 0; });
    return rows;
  }();
  // The search must use the same strcmp order as the sort above, or it would miss names that are
  // present.
  const auto at = std::lower_bound(byName.begin(), byName.end(), name, [](uint8_t row, const char* key) {
    return std::strcmp(kNamedParameters[row].name, key) < 0;
  });
  // lower_bound stops at the first name that is not less than the key, which may be a different
  // name or the end, so both are checked before the row is returned.
  return at != byName.end() && std::strcmp(kNamedParameters[*at].name, name) == 0 ? *at : -1;
}

// Cuts a name that is too long and still ends it with a zero; null becomes an empty name.
void ism2ShaderCopyName(char* out, size_t size, const char* name) {
  std::snprintf(out, size, "%s", name != nullptr ? name : "");
}

// The position of a row is its identity: kSetKinds and vertexByRow_ refer to programs by this
// index, so a new row goes at the end or the set table must be renumbered. A row with marker 0,
// such as the last, is skipped by Build and yields null from VertexProgram without a file being
// opened.
const Ism2ProgramRow kVertexPrograms[] = {
    {"DefaultVertexProgram", "custom_shader/ism2/ism2default_vp.cg", "sw_custom_shader/ism2/SW_ism2default_vp.cg", 1},
    {"ToonVertexProgram", "custom_shader/ism2/ism2toon_vp.cg", "sw_custom_shader/ism2/SW_ism2toon_vp.cg", 1},
    {"ToonEdgeVertexProgram", "custom_shader/ism2/ism2toonedge_vp.cg",
     "sw_custom_shader/ism2/SW_ism2toonedge_vp.cg", 1},
    {"ShadowVertexProgram", "custom_shader/ism2/ism2shadow_vp.cg", "sw_custom_shader/ism2/SW_ism2shadow_vp.cg", 1},
    {"DefaultDungeonVertexProgram", "custom_shader/ism2/ism2default_dungeon_vp.cg",
     "sw_custom_shader/ism2/SW_ism2default_dungeon_vp.cg", 1},
    {"SkinDefaultVertexProgram", "custom_shader/ism2/ism2default_skin_vp.cg",
     "sw_custom_shader/ism2/SW_ism2default_skin_vp.cg", 1},
    {"SkinToonVertexProgram", "custom_shader/ism2/ism2toon_skin_vp.cg",
     "sw_custom_shader/ism2/SW_ism2toon_skin_vp.cg", 1},
    {"SkinToonEdgeVertexProgram", "custom_shader/ism2/ism2toonedge_skin_vp.cg",
     "sw_custom_shader/ism2/SW_ism2toonedge_skin_vp.cg", 1},
    {"SkinShadowVertexProgram", "custom_shader/ism2/ism2shadow_skin_vp.cg",
     "sw_custom_shader/ism2/SW_ism2shadow_skin_vp.cg", 1},
    {"SkinDefaultDungeonVertexProgram", "", "", 0},
};

// Indexed by the second number of a kSetKinds row. The software path is null because
// FragmentProgram reads the same path in both modes.
const Ism2ProgramRow kFragmentPrograms[] = {
    {"DefaultFragmentProgram", "custom_shader/ism2/ism2default_fp.cg", nullptr, 1},
    {"SimpleFragmentProgram", "custom_shader/ism2/ism2simple_fp.cg", nullptr, 1},
    {"EmissionFragmentProgram", "custom_shader/ism2/ism2emission_fp.cg", nullptr, 1},
    {"LayeredFragmentProgram", "custom_shader/ism2/ism2layered_fp.cg", nullptr, 1},
    {"ShadowFragmentProgram", "custom_shader/ism2/ism2shadow_fp.cg", nullptr, 1},
    {"ToonFragmentProgram", "custom_shader/ism2/ism2toon_fp.cg", nullptr, 1},
    {"ToonEdgeFragmentProgram", "custom_shader/ism2/ism2toonedge_fp.cg", nullptr, 1},
    {"ToonEdgeTexFragmentProgram", "custom_shader/ism2/ism2toonedgetex_fp.cg", nullptr, 1},
    {"007_TE_L1_Of1S13_FragmentProgram", "custom_shader/ism2/ism2_007_TE_L1_Of1S13_fp.cg", nullptr, 1},
    {"008_TF_L1_Of1S13_FragmentProgram", "custom_shader/ism2/ism2_008_TF_L1_Of1S13_fp.cg", nullptr, 1},
    {"009_TE8_L1_Of1S13_FragmentProgram", "custom_shader/ism2/ism2_009_TE8_L1_Of1S13_fp.cg", nullptr, 1},
    {"00B_TE_Of15_FragmentProgram", "custom_shader/ism2/ism2_00B_TE_Of15_fp.cg", nullptr, 1},
    {"00A_TA_O035_FragmentProgram", "custom_shader/ism2/ism2_00A_TA_O035_fp.cg", nullptr, 1},
    {"00C_TA_O035_FragmentProgram", "custom_shader/ism2/ism2_00C_TA_O035_fp.cg", nullptr, 1},
    {"00D_TA_L11_O035_FragmentProgram", "custom_shader/ism2/ism2_00D_TA_L11_O035_fp.cg", nullptr, 1},
    {"MakerPowerupFragmentProgram", "custom_shader/ism2/ism2_maker_powerup_fp.cg", nullptr, 1},
};

// Range checks and the loops in Build use the constants, while the row accessors use the array
// sizes; these asserts keep the two in step.
static_assert(sizeof kVertexPrograms / sizeof kVertexPrograms[0] == kIsm2VertexPrograms);
static_assert(sizeof kFragmentPrograms / sizeof kFragmentPrograms[0] == kIsm2FragmentPrograms);

// The first index is the group, with the skinned sets in group 1, and the second is the set kind.
// The two numbers are rows of kVertexPrograms and kFragmentPrograms: "Skin_ShadowShaderSet" has 8
// and 4, which are SkinShadowVertexProgram and ShadowFragmentProgram. Different kinds may share a
// pair, as several skinned ones do with 5 and 1, yet each still gets its own set.
const Ism2SetKindRow kSetKinds[2][kIsm2SetKinds] = {
    {{"DefaultShaderSet", 0, 0}, {"ShadowShaderSet", 3, 4}, {"ToonShaderSet", 0, 5},
     {"ToonEdgeShaderSet", 2, 6}, {"LayeredShaderSet", 4, 3}, {"EmissionShaderSet", 0, 2},
     {"SimpleShaderSet", 0, 1}, {"ToonEdgeTexShaderSet", 2, 7}, {"Default2ShaderSet", 4, 8},
     {"Layered2ShaderSet", 4, 10}, {"Emission2ShaderSet", 4, 9}, {"Toon2ShaderSet", 0, 11},
     {"ToonHairHighlightShaderSet", 0, 12}, {"ToonHairHighlight2ShaderSet", 0, 13},
     {"ToonHairHighlight3ShaderSet", 0, 14}, {"MakerPowerupShaderSet", 0, 15}},
    {{"Skin_DefaultShaderSet", 5, 1}, {"Skin_ShadowShaderSet", 8, 4}, {"Skin_ToonShaderSet", 5, 5},
     {"Skin_ToonEdgeShaderSet", 7, 6}, {"Skin_LayeredShaderSet", 5, 1}, {"Skin_EmissionShaderSet", 5, 1},
     {"Skin_SimpleShaderSet", 5, 1}, {"Skin_ToonEdgeTexShaderSet", 7, 7}, {"Skin_Default2ShaderSet", 5, 1},
     {"Skin_Layered2ShaderSet", 5, 1}, {"Skin_Emission2ShaderSet", 5, 1}, {"Skin_Toon2ShaderSet", 5, 11},
     {"Skin_ToonHairHighlightShaderSet", 5, 12}, {"Skin_ToonHairHighlight2ShaderSet", 5, 13},
     {"Skin_ToonHairHighlight3ShaderSet", 5, 14}, {"Skin_MakerPowerupShaderSet", 5, 15}},
};

struct BlendRow {
  // A printf format, not plain text: BuildSet passes it to snprintf with the set kind's name, so
  // it must hold exactly one %s.
  const char* suffix;
  // The low byte is a placeholder here; BuildSet replaces it with the bits of the mask mode.
  uint32_t descriptor;
};
const BlendRow kBlendModes[kIsm2BlendModes] = {
    {"%s_AbMix", 0x8454010Fu}, {"%s_AbMultiple", 0x8484030Fu}, {"%s_AbAdd", 0x8414010Fu},
    {"%s_AbSubtract", 0x8414030Fu}};

// Semantic code and index of each attribute slot; code 0 marks a slot the GPU layer cannot map.
struct SlotInput {
  int32_t code;
  int32_t index;
};
// The position in this array is the attribute slot. Slots 5, 6 and 15 have code 0 and so end up
// without a resource. Slots from 16 up are looked up by name instead.
const SlotInput kSlotInputs[16] = {{11, 0}, {5, 0}, {9, 0}, {6, 0}, {6, 1}, {0, 0}, {0, 0}, {4, 0},
                                   {14, 0}, {14, 1}, {14, 2}, {14, 3}, {14, 4}, {14, 5}, {13, 0}, {0, 0}};

struct LayoutAttribute {
  // Index into the program's slot table, which tells whether the program reads this attribute and
  // from which register.
  int slot;
  uint8_t components;
  uint16_t format;
  uint16_t bytes;
};
// The model vertex as the runtime lays it out after its re-pack: every attribute has a fixed place, so
// a program that reads only some inputs still finds each at its own bytes, and every program drawing a
// mesh sees the same 32-byte vertex. (Packing only the inputs a program reads would move the colour of
// a program without texture coordinate or tangent onto other bytes.)
const LayoutAttribute kStream0[] = {{0, 3, 9, 12}, {2, 3, 8, 6}, {8, 2, 8, 4}, {14, 3, 8, 6}, {3, 4, 0, 4}};
// The second stream holds 4 + 16 = 20 bytes of attributes, which the stride rounding brings to 32.
// Its first row, slot 7, decides whether the stream is used at all.
const LayoutAttribute kStream1[] = {{7, 4, 0, 4}, {1, 4, 9, 16}};

// Texture units that the fragment programs fix for their samplers; a program missing here leaves them
// to the compiler (the sampler ordinals).
struct FixedUnit {
  const char* sampler;
  int32_t unit;
};
struct FixedUnits {
  // Places left over are null, and the search skips them. The same holds for unused sampler rows
  // below.
  const char* programs[4];
  FixedUnit units[5];
};
// A program name should appear in one row only, since the search stops at the first match.
const FixedUnits kFixedUnits[] = {
    {{"ToonFragmentProgram", "00A_TA_O035_FragmentProgram", "00B_TE_Of15_FragmentProgram",
      "00C_TA_O035_FragmentProgram"},
     {{"albedoTex1", 0}, {"normalTex1", 1}, {"specularTex1", 2}, {"shadowTex", 3}, {"ToonShadowTex", 4}}},
    {{"00D_TA_L11_O035_FragmentProgram", "MakerPowerupFragmentProgram"}, {{"albedoTex1", 0}, {"specularTex1", 2}}},
    {{"ToonEdgeTexFragmentProgram"}, {{"albedoTex1", 0}, {"ToonShadowTex", 4}}},
    {{"ToonEdgeFragmentProgram", "SimpleFragmentProgram"}, {{"albedoTex1", 0}}},
    {{"EmissionFragmentProgram", "008_TF_L1_Of1S13_FragmentProgram"},
     {{"albedoTex1", 0}, {"normalTex1", 2}, {"specularTex1", 4}, {"shadowTex", 6}, {"emissionTex1", 7}}},
    {{"LayeredFragmentProgram"},
     {{"albedoTex1", 0}, {"albedoTex2", 1}, {"normalTex1", 2}, {"specularTex1", 3}, {"shadowTex", 4}}},
    {{"009_TE8_L1_Of1S13_FragmentProgram"},
     {{"albedoTex1", 0}, {"albedoTex2", 1}, {"normalTex1", 2}, {"specularTex1", 4}, {"shadowTex", 6}}},
};

// Returns null when the program has no fixed units; its samplers then use their ordinals as units.
const FixedUnits* fixedUnitsOf(const char* program) {
  for (const FixedUnits& row : kFixedUnits)
    for (const char* name : row.programs)
      if (name != nullptr && std::strcmp(name, program) == 0) return &row;
  return nullptr;
}

// One patcher serves the whole process. Programs must be released through the same one that
// registered them, so every call in this code fetches it here.
LibWinShaderPatcher* patcher() {
  static LibWinShaderPatcher shared{};
  return &shared;
}

// Flattens the three choices into one list number, or -1 when one is out of range. Group 1, mask
// mode 1 and blend mode 2 give 12 + 4 + 2 = 18. The factors allow for 3 mask modes with 4 blend
// modes each; with more of either, different combinations would land in the same list.
int32_t listIndex(int32_t group, int32_t maskMode, int32_t blendMode) {
  if (group < 0 || group > 1 || maskMode < 0 || maskMode >= kIsm2MaskModes || blendMode < 0 ||
      blendMode >= kIsm2BlendModes)
    return -1;
  return group * 12 + maskMode * 4 + blendMode;
}

}  // namespace

int32_t ism2ParameterSlotCode(const char* name) {
  const int32_t row = namedRow(name);
  return row < 0 ? kIsm2SlotByName : kNamedParameters[row].code;
}

// Programs -------------------------------------------------------------------------------------------

CIsm2ShaderProgram::~CIsm2ShaderProgram() { CIsm2ShaderProgram::Release(); }

// Registers the compiled program and builds the parameter list that later lookups search. The
// compiled program is kept as a borrowed pointer, as are the parameter handles, and Release does
// not free it.
bool CIsm2ShaderProgram::Create(const char* name, LibWinProgram* compiled) {
  if (compiled == nullptr) return false;
  registered_ = nullptr;
  libWinRegisterProgram(patcher(), compiled, &registered_);
  compiled_ = compiled;
  // The name has to be stored before the loop, because fixedUnitsOf looks it up for each sampler.
  ism2ShaderCopyName(name_, sizeof name_, name);
  parameters_.clear();
  const int32_t count = libWinProgramGetParameterCount(compiled);
  int32_t samplers = 0;
  for (int32_t i = 0; i < count; ++i) {
    const LibWinParameter* p = libWinProgramGetParameter(compiled, i);
    // Skipped entries make the list shorter than the program's own, so an index into parameters_
    // is not a parameter number of the compiled program.
    if (p == nullptr || libWinParameterGetCategory(p) == 0) continue;
    // Texture units are counted over the program's samplers, whatever the table says of the name.
    const bool gpuSampler = libWinParameterGetCategory(p) == 2;
    Ism2ShaderParameter out;
    out.handle = p;
    out.row = namedRow(libWinParameterGetName(p));
    out.slot = out.row < 0 ? kIsm2SlotByName : kNamedParameters[out.row].code;
    // The kind follows the name table and not the category. A sampler without a row, or with a
    // slot outside 9 to 12, is filed as a uniform, so a sampler lookup by name misses it, but it
    // still has an ordinal and can be reached by unit.
    out.kind = out.row >= 0 && out.slot >= 9 && out.slot <= 12 ? kIsm2ParamSampler : kIsm2ParamUniform;
    // For a sampler this is its ordinal, the running count of samplers seen so far. For other
    // parameters it is the resource index the compiled program reports.
    out.resourceIndex = gpuSampler ? samplers++ : libWinParameterGetResourceIndex(p);
    ism2ShaderCopyName(out.name, sizeof out.name, libWinParameterGetName(p));
    // Hashed from the stored copy, so the hash and the text agree even if the name was cut.
    out.nameHash = parameterNameHash(out.name);
    if (gpuSampler) {
      out.unit = out.resourceIndex;
      if (const FixedUnits* fixed = fixedUnitsOf(name_)) {
        // Once a program has fixed units, a sampler missing from its row stays at -1 and no unit
        // reaches it. In ToonFragmentProgram "ToonShadowTex" gets unit 4, even if it is only the
        // second sampler and has ordinal 1.
        out.unit = -1;
        for (const FixedUnit& u : fixed->units)
          if (u.sampler != nullptr && std::strcmp(u.sampler, out.name) == 0) out.unit = u.unit;
      }
    }
    parameters_.push_back(out);
  }
  return true;
}

// Translates a texture unit into the ordinal that the GPU layer binds by. Negative units are
// refused first, since -1 marks samplers without a unit and would otherwise match them.
int32_t CIsm2ShaderProgram::SamplerOrdinalOfUnit(int32_t unit) const {
  if (unit < 0) return -1;
  for (const Ism2ShaderParameter& p : parameters_)
    if (p.unit == unit) return p.resourceIndex;
  return -1;
}

// Clearing the pointer makes a second call harmless, which matters because derived classes call
// this from their own Release and the base destructor calls it again.
void CIsm2ShaderProgram::Release() {
  if (registered_ != nullptr) libWinUnregisterProgram(patcher(), registered_);
  registered_ = nullptr;
}

// The pointer leads into the parameter vector and holds until the next Create or the program's
// destruction.
const Ism2ShaderParameter* CIsm2ShaderProgram::GetParameter(int32_t n) const {
  return n >= 0 && n < GetParameterCount() ? &parameters_[static_cast<size_t>(n)] : nullptr;
}

// Looks a uniform up by slot first and falls back to the name when no parameter has that slot.
// Samplers are matched by name alone, whatever slot is passed. Returns null when nothing matches,
// which the setters take as nothing to write.
const Ism2ShaderParameter* CIsm2ShaderProgram::FindParameter(int32_t kind, int32_t slot, const char* name) const {
  if (kind != kIsm2ParamSampler && slot != kIsm2SlotByName) {
    for (const Ism2ShaderParameter& p : parameters_)
      if (p.kind == kind && p.slot == slot) return &p;
  }
  if (name == nullptr) return nullptr;
  // The hash rejects nearly all other names with one integer comparison; strcmp runs only on equal
  // hashes.
  const uint32_t hash = parameterNameHash(name);
  for (const Ism2ShaderParameter& p : parameters_)
    if (p.kind == kind && p.nameHash == hash && std::strcmp(p.name, name) == 0) return &p;
  return nullptr;
}

// Runs before the base destructor, so the linked program is gone before its registration is. The
// base destructor then finds registered_ already null.
CIsm2VertexProgram::~CIsm2VertexProgram() { CIsm2VertexProgram::Release(); }

// A slot out of range reads as one that the program does not use.
uint16_t CIsm2VertexProgram::GetSlotResource(int slot) const {
  return slot >= 0 && slot < kIsm2AttributeSlots ? slots_[slot] : kIsm2NoResource;
}

// Runs in three steps: the base class registers the program, the inputs are resolved to registers,
// and the fixed vertex layout is cut down to those inputs and linked. After a failure the object
// may hold a registration, which its destructor gives back.
bool CIsm2VertexProgram::Create(const char* name, LibWinProgram* compiled) {
  if (!CIsm2ShaderProgram::Create(name, compiled)) return false;
  for (int slot = 0; slot < kIsm2AttributeSlots; ++slot) {
    const LibWinParameter* p = nullptr;
    if (slot < 16) {
      // With code 0 the lookup is skipped and p stays null, so the slot is stored as
      // kIsm2NoResource.
      if (kSlotInputs[slot].code != 0)
        p = libWinProgramFindParameterBySemantic(compiled, kSlotInputs[slot].code, kSlotInputs[slot].index);
    } else {
      char instance[32];
      // Slot 16 asks for "InstanceMatrix[0]", slot 17 for "InstanceMatrix[1]", and so on.
      std::snprintf(instance, sizeof instance, "InstanceMatrix[%d]", slot - 16);
      p = libWinProgramFindParameter(compiled, instance);
    }
    slots_[slot] = p != nullptr ? static_cast<uint16_t>(libWinParameterGetResourceIndex(p)) : kIsm2NoResource;
  }
  attributes_.clear();
  const bool dungeon = std::strcmp(GetName(), "DefaultDungeonVertexProgram") == 0;
  struct Layout {
    const LayoutAttribute* rows;
    size_t count;
  };
  const Layout layouts[2] = {{kStream0, sizeof kStream0 / sizeof kStream0[0]},
                             {kStream1, sizeof kStream1 / sizeof kStream1[0]}};
  // One more than the highest stream in use, not the number of streams in use: if only the second
  // is present the count is 2 and the first stays zeroed.
  int32_t streamCount = 0;
  for (uint16_t s = 0; s < 2; ++s) {
    streams_[s] = {};
    // The first attribute of a layout stands for the whole stream. Without slot 0, or slot 7 for
    // the second stream, none of that stream's attributes are added.
    if (slots_[layouts[s].rows[0].slot] == kIsm2NoResource) continue;
    uint16_t offset = 0;
    for (size_t a = 0; a < layouts[s].count; ++a) {
      const LayoutAttribute& row = layouts[s].rows[a];
      if (slots_[row.slot] != kIsm2NoResource)
        attributes_.push_back({s, offset, row.format, row.components, 0, slots_[row.slot]});
      // The offset moves on even when the program does not read the attribute, which is what keeps
      // the places fixed. Slot 3 sits at 12 + 6 + 4 + 6 = 28 whether or not slots 2, 8 and 14 are
      // read.
      offset = static_cast<uint16_t>(offset + row.bytes);
    }
    // Rounds up to a multiple of 16: 32 stays 32, and 20 becomes 35 with the low four bits
    // cleared, which is 32.
    streams_[s].stride = static_cast<uint16_t>((offset + 15u) & ~15u);
    streams_[s].indexSource = dungeon ? 1 : 0;
    streamCount = s + 1;
  }
  // The GPU layer rewrites formats in place; keep ours as built.
  std::vector<LibWinVertexAttribute> work = attributes_;
  // Needs the registration made by the base Create. Success takes both a zero status and a linked
  // program.
  return libWinCreateVertexProgram(patcher(), GetRegistered(), work.data(), static_cast<int32_t>(work.size()),
                                   streams_, streamCount, &linked_) == 0 &&
         linked_ != nullptr;
}

// The linked program was made from the registration, so it goes first.
void CIsm2VertexProgram::Release() {
  if (linked_ != nullptr) libWinReleaseVertexProgram(patcher(), linked_);
  linked_ = nullptr;
  CIsm2ShaderProgram::Release();
}

// Sets ---------------------------------------------------------------------------------------------

bool Ism2ShaderSetBuild(CIsm2ShaderSet* set, int32_t kind, const char* name, CIsm2VertexProgram* vertexProgram,
                        CIsm2FragmentProgram* fragmentProgram, const Ism2ShaderSetState& state) {
  // Checked before the set is reset, so a refused call leaves it untouched. The reset itself
  // releases nothing: a set that still holds programs must go through Ism2ShaderSetRelease first.
  if (set == nullptr || vertexProgram == nullptr || fragmentProgram == nullptr) return false;
  *set = CIsm2ShaderSet{};
  ism2ShaderCopyName(set->name, sizeof set->name, name);
  set->kind = kind;
  set->vertexProgram = vertexProgram;
  set->fragmentProgram = fragmentProgram;
  // Uses are counted before the link is tried, so a set that fails to build must still be released
  // to give them back, as BuildSet does.
  vertexProgram->AddUse();
  fragmentProgram->AddUse();
  set->stateWord0 = state.words[0];
  set->blend = state.words[1];
  // Borrowed from the vertex program, which releases it; the set owns only its fragment link.
  set->vertexLinked = vertexProgram->GetLinked();
  LibWinBlendInfo blend;
  // Reinterprets the packed 32-bit word as the GPU layer's blend structure; its layout has to
  // match the bits of the descriptors in kBlendModes.
  std::memcpy(&blend, &set->blend, sizeof blend);
  // The blend state and the vertex program both go into the link, so a fragment program is linked
  // anew for every set and not shared between them.
  const int32_t status = libWinCreateFragmentProgram(
      patcher(), fragmentProgram->GetRegistered(), static_cast<int32_t>(state.words[4]),
      static_cast<int32_t>(state.words[0]), &blend, vertexProgram->GetCompiled(), &set->fragmentLinked);
  fragmentProgram->lastLinked = set->fragmentLinked;
  set->valid = status == 0 && set->fragmentLinked != nullptr;
  return set->valid;
}

// A released set has kind -1 and fails here, as does one whose link failed.
bool Ism2ShaderSetIsValid(const CIsm2ShaderSet* set) { return set != nullptr && set->kind >= 0 && set->valid; }

// Makes both programs current and then fetches their uniform buffers. The order matters, because
// the buffers asked for belong to the programs just set.
bool Ism2ShaderSetBind(CIsm2ShaderSet* set) {
  if (!Ism2ShaderSetIsValid(set) || set->vertexLinked == nullptr || set->fragmentLinked == nullptr) return false;
  LibWinContext* context = libWinGetContext();
  libWinSetVertexProgram(context, set->vertexLinked);
  libWinSetFragmentProgram(context, set->fragmentLinked);
  libWinGetVertexUniformBuffer(context, &set->vertexUniforms);
  libWinGetFragmentUniformBuffer(context, &set->fragmentUniforms);
  return set->vertexUniforms != nullptr && set->fragmentUniforms != nullptr;
}

// Clears the context's programs whichever set they came from. With the buffer pointers null, later
// value and texture setters on this set do nothing.
void Ism2ShaderSetUnbind(CIsm2ShaderSet* set) {
  if (set == nullptr) return;
  LibWinContext* context = libWinGetContext();
  libWinSetVertexProgram(context, nullptr);
  libWinSetFragmentProgram(context, nullptr);
  set->vertexUniforms = nullptr;
  set->fragmentUniforms = nullptr;
}

namespace {

// A parameter the program lacks is skipped silently, so callers can write the same values to any
// set without asking what its program reads.
void setValue(void* buffer, const CIsm2ShaderProgram* program, int32_t slot, const char* name, uint32_t count,
              const float* values) {
  if (buffer == nullptr || program == nullptr || values == nullptr) return;
  const Ism2ShaderParameter* p = program->FindParameter(kIsm2ParamUniform, slot, name);
  if (p != nullptr) libWinSetUniformData(buffer, p->handle, 0, count, values);
}

}  // namespace

// The amount written follows from count alone; byteSize plays no part.
void Ism2ShaderSetSetVertexValue(CIsm2ShaderSet* set, int32_t slot, const char* name, uint32_t count,
                                 uint32_t byteSize, const float* values) {
  (void)byteSize;
  if (set != nullptr) setValue(set->vertexUniforms, set->vertexProgram, slot, name, count, values);
}

void Ism2ShaderSetSetFragmentValue(CIsm2ShaderSet* set, int32_t slot, const char* name, uint32_t count,
                                   uint32_t byteSize, const float* values) {
  (void)byteSize;
  if (set != nullptr) setValue(set->fragmentUniforms, set->fragmentProgram, slot, name, count, values);
}

// The set serves only to find the parameter. The matrices go to the context by index, so this set
// must be the one bound at the time.
void Ism2ShaderSetSetVertexMatrices(CIsm2ShaderSet* set, int32_t slot, const char* name, const float* matrices) {
  if (set == nullptr || set->vertexUniforms == nullptr || matrices == nullptr) return;
  const Ism2ShaderParameter* p = set->vertexProgram->FindParameter(kIsm2ParamUniform, slot, name);
  if (p != nullptr) libWinSetUniformMatrixArray(libWinGetContext(), p->handle->index, matrices);
}

void Ism2ShaderSetSetVertexMatrixRange(CIsm2ShaderSet* set, int32_t slot, const char* name,
                                       const float* matrices, int32_t count) {
  // A count of zero or less writes nothing.
  if (set == nullptr || set->vertexUniforms == nullptr || matrices == nullptr || count <= 0) return;
  const Ism2ShaderParameter* p = set->vertexProgram->FindParameter(kIsm2ParamUniform, slot, name);
  if (p != nullptr) libWinSetUniformMatrixArrayRange(libWinGetContext(), p->handle->index, count, matrices);
}

void Ism2ShaderSetSetFragmentTexture(CIsm2ShaderSet* set, int32_t slot, const char* name,
                                     const GpuTexture* texture) {
  if (set == nullptr || set->fragmentUniforms == nullptr) return;
  const Ism2ShaderParameter* p = set->fragmentProgram->FindParameter(kIsm2ParamSampler, slot, name);
  // Binds by ordinal, not by texture unit; the two differ for programs with fixed units.
  if (p != nullptr) libWinSetFragmentTexture(libWinGetContext(), static_cast<uint32_t>(p->resourceIndex), texture);
}

void Ism2ShaderSetSetVertexTexture(CIsm2ShaderSet* set, int32_t slot, const char* name,
                                   const GpuTexture* texture) {
  (void)texture;
  if (set == nullptr || set->vertexUniforms == nullptr || set->vertexProgram == nullptr) return;
  // The texture is not bound. A program that really has this sampler reports the call as
  // unsupported, and any other lets it pass.
  if (set->vertexProgram->FindParameter(kIsm2ParamSampler, slot, name) != nullptr) libWinUnsupported();
}

// Binds by the unit numbers the fragment program fixes, and ignores a unit it has no sampler for.
// A null texture clears the binding, unlike a missing sampler, which leaves everything as it was.
void Ism2ShaderSetSetFragmentTextureUnit(CIsm2ShaderSet* set, int32_t unit, const GpuTexture* texture) {
  if (set == nullptr || set->fragmentProgram == nullptr) return;
  const int32_t ordinal = set->fragmentProgram->SamplerOrdinalOfUnit(unit);
  if (ordinal < 0) return;
  libWinBindFragmentTexture(libWinGetContext(), static_cast<uint32_t>(ordinal),
                            texture != nullptr ? texture->texture : nullptr);
}

void Ism2ShaderSetSetFragmentUniformBufferNone(CIsm2ShaderSet* set) { (void)set; }

void Ism2ShaderSetLookUpSampler(CIsm2ShaderSet* set, const char* name) {
  (void)set;
  (void)name;
}

void Ism2ShaderSetEnableVertexTextures(CIsm2ShaderSet* set, int32_t flag) {
  (void)set;
  if (flag != 0) libWinUnsupported();
}

// Returns the set to an empty, invalid state but does not free the set itself; the caller does
// that. The programs only lose a use, since the container owns and deletes them. A second call
// finds null pointers and does nothing more.
void Ism2ShaderSetRelease(CIsm2ShaderSet* set) {
  if (set == nullptr) return;
  if (set->vertexProgram != nullptr) set->vertexProgram->DropUse();
  if (set->fragmentProgram != nullptr) set->fragmentProgram->DropUse();
  if (set->fragmentLinked != nullptr) libWinReleaseFragmentProgram(patcher(), set->fragmentLinked);
  set->fragmentLinked = nullptr;
  set->vertexProgram = nullptr;
  set->fragmentProgram = nullptr;
  set->valid = false;
  set->kind = -1;
}

// Tables -------------------------------------------------------------------------------------------

const Ism2SetKindRow* ism2SetKindRow(int32_t group, int32_t kind) {
  if (group < 0 || group > 1 || kind < 0 || kind >= kIsm2SetKinds) return nullptr;
  return &kSetKinds[group][kind];
}

// Either output may be null when the caller wants only the other. Nothing is written for a mode
// out of range.
bool ism2BlendMode(int32_t blendMode, const char** suffix, uint32_t* descriptor) {
  if (blendMode < 0 || blendMode >= kIsm2BlendModes) return false;
  if (suffix != nullptr) *suffix = kBlendModes[blendMode].suffix;
  if (descriptor != nullptr) *descriptor = kBlendModes[blendMode].descriptor;
  return true;
}

// Mode 0 gives all four low bits, mode 1 all but the lowest, and any other value none.
uint32_t ism2MaskBits(int32_t maskMode) { return maskMode == 0 ? 15u : maskMode == 1 ? 14u : 0u; }

// Counts every row, including one with marker 0, so a caller walking the rows must check the
// marker.
int32_t ism2VertexProgramCount() { return static_cast<int32_t>(sizeof kVertexPrograms / sizeof kVertexPrograms[0]); }
const Ism2ProgramRow* ism2VertexProgramRow(int32_t index) {
  return index >= 0 && index < ism2VertexProgramCount() ? &kVertexPrograms[index] : nullptr;
}
int32_t ism2FragmentProgramCount() {
  return static_cast<int32_t>(sizeof kFragmentPrograms / sizeof kFragmentPrograms[0]);
}
const Ism2ProgramRow* ism2FragmentProgramRow(int32_t index) {
  return index >= 0 && index < ism2FragmentProgramCount() ? &kFragmentPrograms[index] : nullptr;
}

// Container ----------------------------------------------------------------------------------------

int32_t CIsm2ShaderContainer::AddSet(CIsm2ShaderSet* set, int32_t group, int32_t maskMode, int32_t blendMode) {
  // Takes ownership in every case: a set that is invalid or has no list is released and deleted
  // here, so the caller must not touch it afterwards. Otherwise the result is the set's position
  // in its list.
  const int32_t list = listIndex(group, maskMode, blendMode);
  if (list < 0 || !Ism2ShaderSetIsValid(set)) {
    if (set != nullptr) Ism2ShaderSetRelease(set);
    delete set;
    return 0;
  }
  lists_[list].push_back(set);
  return static_cast<int32_t>(lists_[list].size()) - 1;
}

CIsm2ShaderSet* CIsm2ShaderContainer::FindSet(int32_t kind, int32_t group, int32_t maskMode, int32_t blendMode) {
  const int32_t list = listIndex(group, maskMode, blendMode);
  if (list < 0) return nullptr;
  // One failed build turns off every lookup in on-demand mode, including sets that were built
  // before it, until Release or a new build resets the flag.
  if (onDemand_ && failed_) return nullptr;
  // Searches from the back, so the set added last wins when a list holds two of the same kind.
  for (auto it = lists_[list].rbegin(); it != lists_[list].rend(); ++it)
    if ((*it)->kind == kind) return *it;
  // The range test on kind must come before tried_ is indexed. When everything was built up front,
  // a set not in the list is simply absent and nothing is compiled here.
  if (!onDemand_ || kind < 0 || kind >= kIsm2SetKinds || tried_[list][kind]) return nullptr;
  // Marked before the build, so each combination is attempted once and a failure is not repeated
  // on every draw.
  tried_[list][kind] = true;
  if (CountPrograms() == 0) qv::logWrite(qv::LogLevel::Info, "model shaders: the first model draw builds its sets");
  CIsm2ShaderSet* set = BuildSet(kind, group, maskMode, blendMode);
  if (set == nullptr) {
    failed_ = true;
    qv::logWrite(qv::LogLevel::Error, "model renderer: the model shader programs did not build; models are not drawn");
  }
  return set;
}

// current_ changes only after the bind has succeeded, so a failed call leaves the earlier set
// recorded.
bool CIsm2ShaderContainer::BindSet(int32_t kind, int32_t group, int32_t maskMode, int32_t blendMode) {
  CIsm2ShaderSet* set = FindSet(kind, group, maskMode, blendMode);
  if (set == nullptr || !Ism2ShaderSetBind(set)) return false;
  current_ = set;
  return true;
}

void CIsm2ShaderContainer::Unbind() {
  if (current_ != nullptr) Ism2ShaderSetUnbind(current_);
  current_ = nullptr;
}

int32_t CIsm2ShaderContainer::CountSets(int32_t group, int32_t maskMode, int32_t blendMode) const {
  const int32_t list = listIndex(group, maskMode, blendMode);
  return list < 0 ? 0 : static_cast<int32_t>(lists_[list].size());
}

void CIsm2ShaderContainer::KeepGlobalValue(bool vertex, int32_t slot, const char* name, uint32_t count,
                                           const float* values) {
  // Values are kept only in on-demand mode, where programs can appear after a value was written.
  // The limit of 16 floats, one 4x4 matrix, guards the copy into the entry below.
  if (!onDemand_ || values == nullptr || count == 0 || count > 16) return;
  const char* key = name != nullptr ? name : "";
  // One entry per parameter, in the order of their last writes, as the built programs saw them. The
  // game writes these every frame: a known entry moves to the end in place, without a new name.
  auto it = std::find_if(globals_.begin(), globals_.end(),
                         [&](const GlobalValue& g) { return g.vertex == vertex && g.slot == slot && g.name == key; });
  if (it != globals_.end()) {
    // With entries A, B, C, a write to A leaves B, C, A.
    std::rotate(it, it + 1, globals_.end());
  } else {
    GlobalValue& added = globals_.emplace_back();
    added.vertex = vertex;
    added.slot = slot;
    added.name = key;
  }
  // Both branches leave the entry at the back. Its count is replaced along with the values, so a
  // shorter write does not bring back the tail of a longer one.
  GlobalValue& v = globals_.back();
  v.count = count;
  std::memcpy(v.values, values, count * sizeof(float));
}

void CIsm2ShaderContainer::ApplyGlobalValues(const CIsm2ShaderProgram* program, bool vertex) const {
  // Replayed oldest first. Two entries can resolve to one parameter, one by slot and one by name,
  // and then the latest write has to win.
  for (const GlobalValue& v : globals_) {
    if (v.vertex != vertex) continue;
    const Ism2ShaderParameter* p = program->FindParameter(kIsm2ParamUniform, v.slot, v.name.c_str());
    if (p != nullptr) libWinSetUniformData(nullptr, p->handle, 0, v.count, v.values);
  }
}

// Sets go before programs, because releasing a set drops its uses and its link on programs that
// must still exist. Build and BuildOnDemand both start here, so either can be called again on a
// container in use.
void CIsm2ShaderContainer::Release() {
  Unbind();
  for (auto& list : lists_) {
    for (CIsm2ShaderSet* set : list) {
      Ism2ShaderSetRelease(set);
      delete set;
    }
    list.clear();
  }
  for (CIsm2VertexProgram* p : vertexPrograms_) delete p;
  for (CIsm2FragmentProgram* p : fragmentPrograms_) delete p;
  vertexPrograms_.clear();
  fragmentPrograms_.clear();
  // These point at the programs just deleted; left in place, the next build would hand them out as
  // cached.
  for (CIsm2VertexProgram*& p : vertexByRow_) p = nullptr;
  for (CIsm2FragmentProgram*& p : fragmentByRow_) p = nullptr;
  for (auto& row : tried_)
    for (bool& t : row) t = false;
  onDemand_ = false;
  failed_ = false;
  globals_.clear();
}

// Returns the cached program for a row or compiles it now. Failures are not cached, so a later
// call would try again; in on-demand mode the failed flag in FindSet prevents that.
CIsm2VertexProgram* CIsm2ShaderContainer::VertexProgram(int32_t index) {
  if (index < 0 || index >= kIsm2VertexPrograms) return nullptr;
  if (vertexByRow_[index] != nullptr) return vertexByRow_[index];
  const Ism2ProgramRow& row = kVertexPrograms[index];
  if (row.marker == 0) return nullptr;
  const char* path = software_ ? row.softwarePath : row.path;
  LibWinProgram* compiled = libWinCgCreateVertexProgramFromFile(path, "main");
  auto* program = new CIsm2VertexProgram();
  // The tests run left to right, so Create sees only a compiled program with a handle.
  if (compiled == nullptr || compiled->handle == nullptr || !program->Create(row.name, compiled)) {
    qv::logWrite(qv::LogLevel::Error, "vertex allocate error.");
    qv::logWrite(qv::LogLevel::Error, "model shaders: vertex program \"%s\" (%s) did not build", row.name, path);
    // The destructor gives back whatever Create managed to register or link before it failed.
    delete program;
    return nullptr;
  }
  AddVertexProgram(program);
  vertexByRow_[index] = program;
  // Brings a program built late up to date with the global values written before it existed.
  ApplyGlobalValues(program, true);
  return program;
}

// Works as VertexProgram does, except that software mode does not change the path.
CIsm2FragmentProgram* CIsm2ShaderContainer::FragmentProgram(int32_t index) {
  if (index < 0 || index >= kIsm2FragmentPrograms) return nullptr;
  if (fragmentByRow_[index] != nullptr) return fragmentByRow_[index];
  const Ism2ProgramRow& row = kFragmentPrograms[index];
  if (row.marker == 0) return nullptr;
  LibWinProgram* compiled = libWinCgCreateFragmentProgramFromFile(row.path, "main");
  auto* program = new CIsm2FragmentProgram();
  if (compiled == nullptr || compiled->handle == nullptr || !program->Create(row.name, compiled)) {
    qv::logWrite(qv::LogLevel::Error, "vertex allocate error.");
    qv::logWrite(qv::LogLevel::Error, "model shaders: fragment program \"%s\" (%s) did not build", row.name,
                 row.path);
    delete program;
    return nullptr;
  }
  AddFragmentProgram(program);
  fragmentByRow_[index] = program;
  ApplyGlobalValues(program, false);
  return program;
}

CIsm2ShaderSet* CIsm2ShaderContainer::BuildSet(int32_t kind, int32_t group, int32_t maskMode, int32_t blendMode) {
  const Ism2SetKindRow* row = ism2SetKindRow(group, kind);
  // Checked before blendMode indexes kBlendModes below.
  if (row == nullptr || listIndex(group, maskMode, blendMode) < 0) return nullptr;
  CIsm2VertexProgram* vertex = VertexProgram(row->vertexProgram);
  if (vertex == nullptr) return nullptr;
  CIsm2FragmentProgram* fragment = FragmentProgram(row->fragmentProgram);
  if (fragment == nullptr) return nullptr;
  char name[128];
  // The suffix is the format: "ToonShaderSet" in blend mode 2 becomes "ToonShaderSet_AbAdd".
  std::snprintf(name, sizeof name, kBlendModes[blendMode].suffix, row->name);
  Ism2ShaderSetState state;
  // Swaps the low byte for the mask bits. Blend mode 0 with mask mode 1 gives 0x84540100 | 14 =
  // 0x8454010E, and with mask mode 2 it stays 0x84540100.
  state.words[1] = (kBlendModes[blendMode].descriptor & ~0xFFu) | ism2MaskBits(maskMode);
  auto* set = new CIsm2ShaderSet();
  Ism2ShaderSetBuild(set, kind, name, vertex, fragment, state);
  if (!Ism2ShaderSetIsValid(set)) {
    qv::logWrite(qv::LogLevel::Error, "model shaders: set \"%s\" did not link", name);
    // Needed although the set is invalid, since the build has already counted a use of both
    // programs.
    Ism2ShaderSetRelease(set);
    delete set;
    return nullptr;
  }
  // The list now owns the set. The pointer stays good for the return because validity and list
  // number were both checked above.
  AddSet(set, group, maskMode, blendMode);
  return set;
}

// Only prepares the container; FindSet compiles as sets are asked for. The flag must be set after
// Release, which clears it.
void CIsm2ShaderContainer::BuildOnDemand(bool software) {
  Release();
  software_ = software;
  onDemand_ = true;
}

// Compiles all marked programs first and then links a set for every combination of group, mask
// mode, blend mode and kind. Stops at the first failure and leaves what was built until the next
// Release. On-demand mode stays off, so FindSet afterwards only searches the lists.
bool CIsm2ShaderContainer::Build(bool software) {
  Release();
  software_ = software;
  for (int32_t i = 0; i < kIsm2VertexPrograms; ++i)
    if (kVertexPrograms[i].marker != 0 && VertexProgram(i) == nullptr) return false;
  for (int32_t i = 0; i < kIsm2FragmentPrograms; ++i)
    if (kFragmentPrograms[i].marker != 0 && FragmentProgram(i) == nullptr) return false;
  for (int32_t group = 0; group < 2; ++group)
    for (int32_t mask = 0; mask < kIsm2MaskModes; ++mask)
      for (int32_t blendMode = 0; blendMode < kIsm2BlendModes; ++blendMode)
        for (int32_t kind = 0; kind < kIsm2SetKinds; ++kind)
          if (BuildSet(kind, group, mask, blendMode) == nullptr) return false;
  return true;
}
