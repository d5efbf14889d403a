#pragma once
// Model shader programs and shader sets. Each model program is compiled from its embedded source and
// wrapped in a program object that knows its parameters by slot code and name; a shader set links one
// vertex and one fragment program with one blend mode and colour-write mask. The container holds the
// sets of every (kind, group, mask mode, blend mode) and the one set that is current.

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/gpu/LibWinTypes.h"
#include "model/render/Ism2ParamNames.h"

// The slot code of a parameter name (kIsm2SlotByName for a name outside the table or null).
int32_t ism2ParameterSlotCode(const char* name);

enum : int32_t { kIsm2ParamUniform = 1, kIsm2ParamSampler = 2 };

struct Ism2ShaderParameter {
  int32_t kind = 0;  // kIsm2ParamUniform or kIsm2ParamSampler
  int32_t slot = kIsm2SlotByName;
  const LibWinParameter* handle = nullptr;
  int32_t row = -1;  // row of the named-parameter table, -1 when absent
  // Samplers: the ordinal among the program's GPU samplers, which the GPU layer binds by.
  int32_t resourceIndex = 0;
  // Samplers: the texture unit the program fixes for it (the ordinal where the program fixes none).
  int32_t unit = -1;
  char name[116] = {};
  // Of `name`: draws look parameters up by name, most of them absent from the program, every frame.
  uint32_t nameHash = 0;
};

class CIsm2ShaderProgram {
 public:
  CIsm2ShaderProgram() = default;
  virtual ~CIsm2ShaderProgram();
  CIsm2ShaderProgram(const CIsm2ShaderProgram&) = delete;
  CIsm2ShaderProgram& operator=(const CIsm2ShaderProgram&) = delete;

  // Registers the compiled program and builds the parameter buffer; false for a null program.
  virtual bool Create(const char* name, LibWinProgram* compiled);
  virtual void Release();
  virtual bool IsUsable() const { return false; }

  // Uniforms by slot code first (unless the slot is kIsm2SlotByName), then by name; samplers by name.
  const Ism2ShaderParameter* FindParameter(int32_t kind, int32_t slot, const char* name) const;
  // The GPU sampler ordinal of the sampler on that fixed texture unit; -1 when none is.
  int32_t SamplerOrdinalOfUnit(int32_t unit) const;

  const char* GetName() const { return name_; }
  int32_t GetParameterCount() const { return static_cast<int32_t>(parameters_.size()); }
  const Ism2ShaderParameter* GetParameter(int32_t n) const;
  LibWinProgramId* GetRegistered() const { return registered_; }
  LibWinProgram* GetCompiled() const { return compiled_; }
  int32_t GetUseCount() const { return useCount_; }
  void AddUse() { ++useCount_; }
  void DropUse() {
    if (useCount_ > 0) --useCount_;
  }

 private:
  char name_[64] = {};
  std::vector<Ism2ShaderParameter> parameters_;
  LibWinProgramId* registered_ = nullptr;
  LibWinProgram* compiled_ = nullptr;
  int32_t useCount_ = 0;
};

constexpr int kIsm2AttributeSlots = 20;
constexpr uint16_t kIsm2NoResource = 0xFFFF;

class CIsm2VertexProgram : public CIsm2ShaderProgram {
 public:
  ~CIsm2VertexProgram() override;
  // Base Create, the twenty attribute slots, then the linked program with the two stream layouts.
  bool Create(const char* name, LibWinProgram* compiled) override;
  void Release() override;
  bool IsUsable() const override { return true; }

  uint16_t GetSlotResource(int slot) const;
  LibWinVertexProgram* GetLinked() const { return linked_; }
  // The attribute records and streams the program was linked with (formats as given, before the
  // GPU layer turned them into GL types).
  const std::vector<LibWinVertexAttribute>& GetAttributes() const { return attributes_; }
  const LibWinVertexStream* GetStreams() const { return streams_; }

 private:
  uint16_t slots_[kIsm2AttributeSlots] = {};
  std::vector<LibWinVertexAttribute> attributes_;
  LibWinVertexStream streams_[2] = {};
  LibWinVertexProgram* linked_ = nullptr;
};

class CIsm2FragmentProgram : public CIsm2ShaderProgram {
 public:
  bool IsUsable() const override { return true; }
  LibWinFragmentProgram* lastLinked = nullptr;  // written by every set built on this program
};

// Six-word state record of a set build: 0 multisample mode, 1 blend descriptor, 4 output format.
struct Ism2ShaderSetState {
  uint32_t words[6] = {0, 0, 0, 0, 1, 0};
};

struct CIsm2ShaderSet {
  bool valid = false;
  int32_t kind = -1;
  char name[128] = {};
  CIsm2VertexProgram* vertexProgram = nullptr;
  CIsm2FragmentProgram* fragmentProgram = nullptr;
  LibWinVertexProgram* vertexLinked = nullptr;
  LibWinFragmentProgram* fragmentLinked = nullptr;
  void* vertexUniforms = nullptr;  // null while unbound
  void* fragmentUniforms = nullptr;
  uint32_t stateWord0 = 0;
  uint32_t blend = 0;
  uint16_t counters[2] = {};
  uint8_t area200[200] = {};
  uint8_t area32[32] = {};
  // Binding state of the material texture handlers.
  const char* currentSampler = nullptr;
  int32_t currentUnit = -1;
  const GpuTexture* currentTexture = nullptr;
};

// True when the GPU layer linked the fragment program.
bool Ism2ShaderSetBuild(CIsm2ShaderSet* set, int32_t kind, const char* name, CIsm2VertexProgram* vertexProgram,
                        CIsm2FragmentProgram* fragmentProgram, const Ism2ShaderSetState& state);
bool Ism2ShaderSetIsValid(const CIsm2ShaderSet* set);
bool Ism2ShaderSetBind(CIsm2ShaderSet* set);
void Ism2ShaderSetUnbind(CIsm2ShaderSet* set);
void Ism2ShaderSetSetVertexValue(CIsm2ShaderSet* set, int32_t slot, const char* name, uint32_t count,
                                 uint32_t byteSize, const float* values);
void Ism2ShaderSetSetFragmentValue(CIsm2ShaderSet* set, int32_t slot, const char* name, uint32_t count,
                                   uint32_t byteSize, const float* values);
// Matrices are 16 floats each, row by row (row vectors, translation in the last row).
void Ism2ShaderSetSetVertexMatrices(CIsm2ShaderSet* set, int32_t slot, const char* name, const float* matrices);
void Ism2ShaderSetSetVertexMatrixRange(CIsm2ShaderSet* set, int32_t slot, const char* name,
                                       const float* matrices, int32_t count);
void Ism2ShaderSetSetFragmentTexture(CIsm2ShaderSet* set, int32_t slot, const char* name, const GpuTexture* texture);
// The GPU layer has no vertex textures and no model vertex program samples one: a sampler found in
// the vertex program is reported as unsupported and left unbound.
void Ism2ShaderSetSetVertexTexture(CIsm2ShaderSet* set, int32_t slot, const char* name, const GpuTexture* texture);
// `unit` is the texture unit as the programs fix them (material binders name units so); null unbinds.
void Ism2ShaderSetSetFragmentTextureUnit(CIsm2ShaderSet* set, int32_t unit, const GpuTexture* texture);
// Operations kept for their callers that change nothing: a fragment uniform buffer of nothing, a
// sampler lookup whose result nobody reads, and the vertex-texture feature switch, which reports the
// missing feature when asked to turn it on.
void Ism2ShaderSetSetFragmentUniformBufferNone(CIsm2ShaderSet* set);
void Ism2ShaderSetLookUpSampler(CIsm2ShaderSet* set, const char* name);
void Ism2ShaderSetEnableVertexTextures(CIsm2ShaderSet* set, int32_t flag);
void Ism2ShaderSetRelease(CIsm2ShaderSet* set);

constexpr int kIsm2SetKinds = 16;
constexpr int kIsm2MaskModes = 3;
constexpr int kIsm2BlendModes = 4;
constexpr int kIsm2SetLists = 2 * kIsm2MaskModes * kIsm2BlendModes;

struct Ism2SetKindRow {
  const char* name;
  int32_t vertexProgram;
  int32_t fragmentProgram;
};
// Row of a set kind in group 0 (plain) or 1 (skinned); null out of range.
const Ism2SetKindRow* ism2SetKindRow(int32_t group, int32_t kind);
// "%s_AbMix" ... and the blend descriptor before the mask byte; false out of range.
bool ism2BlendMode(int32_t blendMode, const char** suffix, uint32_t* descriptor);
// Colour-write mask of a mask mode: 15, 14, 0.
uint32_t ism2MaskBits(int32_t maskMode);

struct Ism2ProgramRow {
  const char* name;
  const char* path;
  const char* softwarePath;
  int32_t marker;  // 0: nothing is created
};
constexpr int kIsm2VertexPrograms = 10;
constexpr int kIsm2FragmentPrograms = 16;
int32_t ism2VertexProgramCount();
const Ism2ProgramRow* ism2VertexProgramRow(int32_t index);
int32_t ism2FragmentProgramCount();
const Ism2ProgramRow* ism2FragmentProgramRow(int32_t index);

class CIsm2ShaderContainer {
 public:
  CIsm2ShaderContainer() = default;
  ~CIsm2ShaderContainer() { Release(); }
  CIsm2ShaderContainer(const CIsm2ShaderContainer&) = delete;
  CIsm2ShaderContainer& operator=(const CIsm2ShaderContainer&) = delete;

  // Appends a valid set (the container takes it); its position, or 0 (the set is then destroyed).
  int32_t AddSet(CIsm2ShaderSet* set, int32_t group, int32_t maskMode, int32_t blendMode);
  // Searches the list from the last set to the first; null when none. A container building on demand
  // builds the set (and the programs it links) the first time it is asked for.
  CIsm2ShaderSet* FindSet(int32_t kind, int32_t group, int32_t maskMode, int32_t blendMode);
  bool BindSet(int32_t kind, int32_t group, int32_t maskMode, int32_t blendMode);
  void Unbind();
  void AddVertexProgram(CIsm2VertexProgram* program) { vertexPrograms_.push_back(program); }
  void AddFragmentProgram(CIsm2FragmentProgram* program) { fragmentPrograms_.push_back(program); }
  int32_t CountSets(int32_t group, int32_t maskMode, int32_t blendMode) const;
  // Model programs compiled so far.
  int32_t CountPrograms() const { return static_cast<int32_t>(vertexPrograms_.size() + fragmentPrograms_.size()); }
  CIsm2ShaderSet* GetCurrent() const { return current_; }
  // Calls `fn` on the current set, or on every set of every list when none is current.
  template <typename Fn>
  void ForTargets(Fn fn) {
    if (current_ != nullptr) {
      fn(current_);
      return;
    }
    for (auto& list : lists_)
      for (CIsm2ShaderSet* set : list) fn(set);
  }
  // A value written to every program while no set is current: programs built later get it too, so
  // they start from what an eager build would have held.
  void KeepGlobalValue(bool vertex, int32_t slot, const char* name, uint32_t count, const float* values);
  void Release();

  // Compiles every model program and builds all 384 sets; false (logged) on the first failure.
  bool Build(bool software);
  // Builds nothing now. Each linked program holds its compiler's state (megabytes each), and many
  // scenes draw no model, so sets are built when first looked up. The first failure is logged as an
  // eager build logs it and stops every later lookup: models are then not drawn.
  void BuildOnDemand(bool software);
  bool HasFailed() const { return failed_; }

 private:
  struct GlobalValue {
    bool vertex = false;
    int32_t slot = 0;
    std::string name;
    uint32_t count = 0;
    float values[16] = {};
  };

  CIsm2VertexProgram* VertexProgram(int32_t index);
  CIsm2FragmentProgram* FragmentProgram(int32_t index);
  CIsm2ShaderSet* BuildSet(int32_t kind, int32_t group, int32_t maskMode, int32_t blendMode);
  void ApplyGlobalValues(const CIsm2ShaderProgram* program, bool vertex) const;

  std::vector<CIsm2ShaderSet*> lists_[kIsm2SetLists];
  CIsm2ShaderSet* current_ = nullptr;
  std::vector<CIsm2VertexProgram*> vertexPrograms_;
  std::vector<CIsm2FragmentProgram*> fragmentPrograms_;
  CIsm2VertexProgram* vertexByRow_[kIsm2VertexPrograms] = {};
  CIsm2FragmentProgram* fragmentByRow_[kIsm2FragmentPrograms] = {};
  bool software_ = false;
  bool onDemand_ = false;
  bool failed_ = false;
  bool tried_[kIsm2SetLists][kIsm2SetKinds] = {};
  std::vector<GlobalValue> globals_;
};
