/*
 * Loads shader programs, makes vertex and fragment instances of them and keeps what the single
 * context has bound. A program is created from a file, registered for an id, and turned through
 * that id into instances that each hold a reference to it. Setting an instance resets its stage
 * first, so streams, index buffer, textures and uniforms are given after it. Alpha test, blending
 * and colour mask are only recorded at that point and reach GL in libWinApplyFragmentFixedState.
 * Everything hangs off one static Layer, which libWinCgInit fills and libWinCgRelease empties.
 */
#include "graphics/gpu/LibWinProgram.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/Log.h"
#include "graphics/gpu/LibWinHost.h"
#include "graphics/gpu/LibWinInternal.h"
#include "graphics/gpu/LibWinTexture.h"
#include "platform/gpu/GlCallCounts.h"
#include "platform/gpu/GlDriverTime.h"
#include "platform/gpu/ProgramRegistry.h"

namespace gpu = platform::gpu;

namespace {

// The tables let destroyProgram find the instances of a program and let libWinCgRelease find what
// callers never released. They hold plain pointers, while ids and patchers are owned through
// unique_ptr, so the addresses given to callers stay good when those vectors grow.
struct Layer {
  LibWinContext* context = nullptr;
  LibWinProgram* programs[kLibWinTableSlots] = {};
  LibWinVertexProgram* vertexInstances[kLibWinTableSlots] = {};
  LibWinFragmentProgram* fragmentInstances[kLibWinTableSlots] = {};
  std::vector<std::unique_ptr<LibWinProgramId>> ids;
  std::vector<std::unique_ptr<LibWinShaderPatcher>> patchers;
};

Layer& layer() {
  static Layer l;
  return l;
}

// Puts the object in the first empty place and returns its index, or -1 when the table is full.
// The object is usable either way; it is just not listed.
template <typename T>
int32_t takeSlot(T* (&table)[kLibWinTableSlots], T* object) {
  for (int32_t i = 0; i < kLibWinTableSlots; ++i) {
    if (table[i] == nullptr) {
      table[i] = object;
      return i;
    }
  }
  return -1;
}

// The slot is emptied only if it still holds this object, so a slot of -1, or one that has been
// given to another object, is left alone.
template <typename T>
void clearSlot(T* (&table)[kLibWinTableSlots], const T* object, int32_t slot) {
  if (slot >= 0 && slot < kLibWinTableSlots && table[slot] == object) table[slot] = nullptr;
}

void onProgramError(const char* error, const char* listing, void*) {
  QV_LOG_ERROR("!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!");
  QV_LOG_ERROR("CheckCgError");
  QV_LOG_ERROR("%s", error);
  if (listing != nullptr && listing[0] != '\0') QV_LOG_ERROR("%s", listing);
}

// Copies at most size - 1 characters and always ends the text: with a size of 8, a name of 10
// characters keeps its first 7. The size must be at least 1, since size - 1 would wrap at 0.
void copyName(char* out, size_t size, const std::string& name, const char* what) {
  if (name.size() >= size) QV_LOG_WARN("gpu: %s \"%s\" cut to %zu characters", what, name.c_str(), size - 1);
  const size_t n = std::min(name.size(), size - 1);
  std::memcpy(out, name.data(), n);
  out[n] = '\0';
}

// Copies what lookups need out of the registry's parameters and keeps a pointer to each. Those
// pointers are used for setting uniforms and streams, so the table is good only while p->handle
// exists. A parameter past the limit can be neither found nor bound.
void buildParameterTable(LibWinProgram* p) {
  const int count = gpu::programParameterCount(p->handle);
  if (count > kLibWinMaxParameters) {
    QV_LOG_ERROR("gpu: %s has %d parameters; the ones past %d are left out", p->path, count,
                 kLibWinMaxParameters);
  }
  p->parameterCount = std::min(count, kLibWinMaxParameters);
  for (int i = 0; i < p->parameterCount; ++i) {
    const gpu::ProgramParameter* q = gpu::programParameter(p->handle, i);
    LibWinParameter& e = p->parameters[i];
    e.handle = q;
    e.category = q->category;
    e.typeCode = q->typeCode;
    e.uniform = q->uniform;
    e.semanticCategory = q->semanticCategory;
    e.semanticIndex = q->semanticIndex;
    e.index = i;
    copyName(e.name, sizeof e.name, q->name, "parameter name");
  }
}

// The resource name is built from the file name alone: "shaders/a.cg" becomes "IDR_a.cg". Null
// means a bad path or no such resource. A program that was found but is not usable still gives a
// record, with no handle and no parameter table, so a non-null result does not prove that the
// program can be bound.
LibWinProgram* createFromFile(const char* path, const char* entry, bool fragment) {
  char file[kLibWinPathSize];
  if (path == nullptr || !libWinPathFileName(path, file, sizeof file)) return nullptr;
  const std::string resource = std::string("IDR_") + file;
  const gpu::Stage stage = fragment ? gpu::Stage::Fragment : gpu::Stage::Vertex;
  QV_LOG_DEBUG("START libWinCgCreate%sProgramFromFile %s", fragment ? "Fragment" : "Vertex", path);
  gpu::Program* handle = gpu::programCreateFromResource(stage, resource.c_str(), entry);
  if (handle == nullptr) return nullptr;

  auto* p = new LibWinProgram();
  p->fragment = fragment;
  copyName(p->path, sizeof p->path, path, "program path");
  if (gpu::programUsable(handle)) {
    p->handle = handle;
    buildParameterTable(p);
  } else {
    gpu::programDestroy(handle);  // reported through the error handler already
  }
  p->slot = takeSlot(layer().programs, p);
  if (p->slot < 0) QV_LOG_WARN("gpu: the program table is full; %s stays unregistered", path);
  QV_LOG_DEBUG("END libWinCgCreate%sProgramFromFile", fragment ? "Fragment" : "Vertex");
  return p;
}

// Clears every listed pointer to the program before freeing it. The order matters: the instances
// lose their program first, the context is then reset if its current instance is one of them, and
// only after that are the registry's program and the record destroyed.
void destroyProgram(LibWinProgram* p) {
  QV_LOG_DEBUG("destroy program, %s", p->path);
  // A destroy call can take the last reference while instances still use the program: they are
  // left without a program (binding them binds nothing) rather than pointing at freed memory.
  Layer& l = layer();
  for (LibWinVertexProgram* v : l.vertexInstances) {
    if (v != nullptr && v->program == p) v->program = nullptr;
  }
  for (LibWinFragmentProgram* f : l.fragmentInstances) {
    if (f != nullptr && f->program == p) f->program = nullptr;
  }
  // Relies on the loops above: a current instance whose program is now null has just lost it. The
  // reset unbinds that stage, so later calls do not reach through the instance to a null program.
  if (l.context != nullptr) {
    if (l.context->vertexProgram != nullptr && l.context->vertexProgram->program == nullptr) {
      libWinResetVertexState(l.context);
    }
    if (l.context->fragmentProgram != nullptr && l.context->fragmentProgram->program == nullptr) {
      libWinResetFragmentState(l.context);
    }
  }
  // The id records themselves stay until libWinCgRelease, so an id still held by a caller yields a
  // null program instead of a freed one.
  for (auto& id : l.ids) {
    if (id->program == p) id->program = nullptr;
  }
  gpu::programDestroy(p->handle);
  clearSlot(layer().programs, p, p->slot);
  delete p;
}

// Translates an attribute format code to a GL type. A code without a translation comes back
// unchanged with known set to false, which lets the caller tell 4 to 7 and 10 from a value that is
// a GL type already.
uint32_t glTypeOf(uint16_t format, bool& known) {
  known = true;
  switch (format) {
    case 0:
      return GL_UNSIGNED_BYTE;
    case 1:
      return GL_BYTE;
    case 2:
      return GL_UNSIGNED_SHORT;
    case 3:
      return GL_SHORT;
    case 8:
      return GL_HALF_FLOAT;
    case 9:
      return GL_FLOAT;
    default:
      known = false;
      return format;
  }
}

// Only the low four bits count. Codes 10 and 11 are logged and 12 to 15 are not, but all six end
// up as GL_ZERO.
uint32_t blendFactor(uint32_t code) {
  switch (code & 15) {
    case 0:
      return GL_ZERO;
    case 1:
      return GL_ONE;
    case 2:
      return GL_SRC_COLOR;
    case 3:
    case 5:
      return GL_ONE_MINUS_SRC_ALPHA;
    case 4:
      return GL_SRC_ALPHA;
    case 6:
      return GL_DST_COLOR;
    case 7:
      return GL_ONE_MINUS_DST_COLOR;
    case 8:
      return GL_DST_ALPHA;
    case 9:
      return GL_ONE_MINUS_DST_ALPHA;
    case 10:
    case 11:
      libWinCallerError("blend factor code %u", code & 15);
      return GL_ZERO;
    default:
      return GL_ZERO;
  }
}

// An equation of 0 stands for no blending, which is what a null description or a function code
// outside 1 to 3 gives. Each factor byte packs two codes, source in the low half: colour factors
// of 0x54 give source code 4, GL_SRC_ALPHA, and destination code 5, GL_ONE_MINUS_SRC_ALPHA.
LibWinBlendState blendStateOf(const LibWinBlendInfo* blend) {
  LibWinBlendState s{};
  s.colorMask = 15;
  if (blend == nullptr) return s;
  s.colorMask = blend->colorMask & 15u;
  switch (blend->function & 15) {
    case 1:
      s.equation = GL_FUNC_ADD;
      break;
    case 2:
      s.equation = GL_FUNC_SUBTRACT;
      break;
    case 3:
      s.equation = GL_FUNC_REVERSE_SUBTRACT;
      break;
    case 4:
    case 5:
      libWinCallerError("blend function code %u", blend->function & 15);
      break;
    default:
      break;
  }
  s.srcColor = blendFactor(blend->colorFactors & 15u);
  s.dstColor = blendFactor(blend->colorFactors >> 4);
  s.srcAlpha = blendFactor(blend->alphaFactors & 15u);
  s.dstAlpha = blendFactor(blend->alphaFactors >> 4);
  return s;
}

// Mode 0 makes the alpha test drop fragments whose alpha is 0; mode 1 lets all of them pass. The
// words are searched for anywhere in the path, directories included, so renaming or moving a
// shader file can change how it is drawn: "prism.cg" contains "ism" and gets mode 0.
int32_t alphaTestModeOf(const char* path) {
  static const char* const kDiscarding[] = {"ism",          "prim_dtf",      "texture_f",
                                            "texture_sf_f", "texture_uni_f", "texture_uni_sf_f"};
  for (const char* word : kDiscarding) {
    if (std::strstr(path, word) != nullptr) return 0;
  }
  return 1;
}

// The alpha test, blend and colour mask a fragment program brings. Setting a program first resets
// them, so each set turned blending and the alpha test off and on again: every such toggle is a real
// change to a driver, which revalidates its blend and fragment state at the next draw. They are
// recorded here and set before a draw or clear, only where they differ from what the context holds.
struct FixedFragmentState {
  // These defaults are the values a new GL context starts with, though they are not relied on:
  // until the cache is known, every value is sent.
  bool alphaTest = false;
  GLenum alphaFunc = GL_ALWAYS;
  bool blend = false;
  GLenum srcColor = GL_ONE;
  GLenum dstColor = GL_ZERO;
  GLenum equation = GL_FUNC_ADD;
  GLboolean colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
};

// Setting and resetting programs writes only the wanted side; libWinApplyFragmentFixedState alone
// copies it to the held side. Writing the held side elsewhere would make a needed GL call look
// redundant.
struct FixedFragmentCache {
  FixedFragmentState wanted;
  FixedFragmentState held;  // what the context holds, when `known`
  bool known = false;
};

FixedFragmentCache& fixedFragment() {
  static FixedFragmentCache c;
  return c;
}

// How a stream's data is given: client memory, a buffer object when the vendor flag allows one (else
// the client memory), or always a buffer object with `data` holding the byte offset into it.
enum class StreamSource { Client, VendorBuffer, Buffer };

// Points the vertex inputs fed by one stream at its data, reading the layout from the current
// vertex instance. False means there is no current instance. An attribute that cannot be bound is
// logged and skipped, and the result is still true.
bool setAttribs(LibWinContext* context, uint32_t streamIndex, const void* data, StreamSource source,
                uint32_t buffer) {
  if (context == nullptr || context->vertexProgram == nullptr) return false;
  const LibWinVertexProgram* instance = context->vertexProgram;
  const LibWinProgram* program = instance->program;
  // Stream 0 begins a new set: the arrays enabled for the previous mesh are switched off before
  // any are added. Streams must therefore be given from 0 upwards, as setting stream 0 after
  // stream 1 would disable the arrays of stream 1.
  if (streamIndex == 0) {
    for (int32_t i = 0; i < context->attributeCount; ++i) {
      glDisableVertexAttribArray(static_cast<GLuint>(context->attributes[i]));
    }
    context->attributeCount = 0;
  }
  const uint8_t* base = static_cast<const uint8_t*>(data);
  uintptr_t bufferOffset = 0;
  if (source == StreamSource::Buffer) {
    // The draw names its index buffer itself (libWinDrawIndicesAt): the layer's buffer mode, which
    // later client-memory draws read, is left as it was.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // The pointer carries a byte offset here: an offset of 256 with an attribute at 12 gives GL
    // the value 268.
    bufferOffset = reinterpret_cast<uintptr_t>(data);
    base = nullptr;
  } else if (source == StreamSource::VendorBuffer && libWinHostVendorFlag()) {
    // The data pointer plays no part on this path, as attribute offsets count from the start of
    // the buffer. The mode set here stays on until something such as libWinResetVertexState turns
    // it off.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    context->vertexBufferMode = true;
    base = nullptr;  // offsets into the buffer
  } else {
    // A client pointer with a buffer bound would be read as an offset into that buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
  // Each stream has its own stride; an instance that names one stream uses it for all.
  const size_t stream = streamIndex < instance->streams.size() ? streamIndex : 0;
  // With strides of 12 and 8, stream 1 uses 8; if the instance has only the first stream, stream 1
  // falls back to 12. With no streams at all the stride is 0.
  const int stride = instance->streams.empty() ? 0 : instance->streams[stream].stride;
  for (const LibWinVertexAttribute& a : instance->attributes) {
    if (a.streamIndex != streamIndex) continue;
    // The register index is a position in the parameter table, not a GL location; the location
    // comes from the parameter found there. Without this check an index past the table would read
    // a stale or foreign entry.
    if (a.regIndex >= program->parameterCount) {
      libWinCallerError("vertex attribute of parameter %u in %s (%d parameters)", a.regIndex, program->path,
                        program->parameterCount);
      continue;
    }
    const gpu::ProgramParameter* q = program->parameters[a.regIndex].handle;
    if (!gpu::parameterEnableArray(q)) {
      libWinCallerError("parameter %u of %s is not a vertex input", a.regIndex, program->path);
      continue;
    }
    if (context->attributeCount < kLibWinContextSlots)
      context->attributes[context->attributeCount++] = q->location;
    const void* at = base != nullptr ? static_cast<const void*>(base + a.offset)
                                     : reinterpret_cast<const void*>(bufferOffset + a.offset);
    gpu::parameterSetPointer(q, a.componentCount, a.format, stride, at);
  }
  return true;
}

// False means buffer objects are switched off and nothing was made, so the caller has to draw from
// client memory. The output name is written only when GL returned a non-zero one. Null data
// reserves the storage without filling it.
bool createBuffer(const void* data, uint32_t elementSize, uint32_t elementCount, uint32_t* outName,
                  const char* what) {
  if (!libWinHostVendorFlag()) return false;
  GLuint name = 0;
  glGenBuffers(1, &name);
  // The copy target leaves the array and element bindings that drawing relies on alone.
  glBindBuffer(GL_COPY_WRITE_BUFFER, name);
  {
    platform::gpu::GlDriverScope driverTime;
    ++platform::gpu::glCalls().bufferStorage;
    // The product is taken in 64 bits, because 65536 elements of 65536 bytes would wrap to 0 in
    // 32.
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(static_cast<uint64_t>(elementSize) * elementCount), data,
                 GL_STATIC_DRAW);
  }
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  QV_LOG_DEBUG("%s %u", what, name);
  if (name != 0 && outName != nullptr) *outName = name;
  return true;
}

// Name 0 counts as deleted already and gives true; false means only that buffer objects are
// switched off.
bool deleteBuffer(uint32_t name, const char* what) {
  if (!libWinHostVendorFlag()) return false;
  if (name == 0) return true;
  QV_LOG_DEBUG("%s %u", what, name);
  glDeleteBuffers(1, &name);
  LibWinContext* context = layer().context;
  // GL may hand a deleted name out again, so a remembered one could later refer to a different
  // buffer.
  if (context != nullptr && context->indexBuffer == name) context->indexBuffer = 0;
  return true;
}

// Replaces the whole storage, so the new size may differ from the old one and contents not
// supplied again are lost. The name stays the same, and callers can keep using it.
bool updateBuffer(const void* data, uint32_t elementSize, uint32_t elementCount, uint32_t name) {
  if (!libWinHostVendorFlag()) return false;
  glBindBuffer(GL_COPY_WRITE_BUFFER, name);
  {
    platform::gpu::GlDriverScope driverTime;
    ++platform::gpu::glCalls().bufferStorage;
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(static_cast<uint64_t>(elementSize) * elementCount), data,
                 GL_STATIC_DRAW);
  }
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  return true;
}

}  // namespace

LibWinShaderPatcher* libWinNewShaderPatcher() {
  layer().patchers.push_back(std::make_unique<LibWinShaderPatcher>());
  return layer().patchers.back().get();
}

// The context is made only after the registry has started, so a failed call leaves nothing behind
// and can be repeated. A second call after success keeps the existing context and returns true.
bool libWinCgInit() {
  Layer& l = layer();
  if (l.context != nullptr) {
    QV_LOG_WARN("gpu: libWinCgInit called twice");
    return true;
  }
  if (!gpu::registryInit()) return false;
  gpu::setErrorHandler(onProgramError, nullptr);
  // What an earlier GL context held says nothing about this one, so the first draw must send all
  // the fixed state.
  libWinForgetFragmentFixedState();
  l.context = new LibWinContext();
  const bool latest = gpu::latestGlslAvailable();
  l.context->latestVertexProfile = latest;
  l.context->latestFragmentProfile = latest;
  // Without the latest GLSL the window layer is told through the software flag; start-up still
  // succeeds.
  if (!latest) {
    libWinHostSetSoftwareFlag(true);
    QV_LOG_INFO("SetSoftwareFlag(true)");
  }
  return true;
}

// Tears down in order of dependence. Unbinding comes first, then the instances, whose release may
// destroy their programs, then the programs that are left. The registry closes after them because
// destroyProgram still calls it, and the context goes last because the release functions read it.
bool libWinCgRelease() {
  Layer& l = layer();
  if (l.context == nullptr) return true;
  libWinResetVertexState(l.context);
  libWinResetFragmentState(l.context);
  // Releasing an instance clears its own slot and can null the program of others in the table, but
  // it never removes another instance, so the walk stays valid.
  for (LibWinVertexProgram*& v : l.vertexInstances) {
    if (v != nullptr) libWinReleaseVertexProgram(nullptr, v);
    v = nullptr;
  }
  for (LibWinFragmentProgram*& f : l.fragmentInstances) {
    if (f != nullptr) libWinReleaseFragmentProgram(nullptr, f);
    f = nullptr;
  }
  // Destroys directly, whatever the reference count says: the listed instances are gone, and any
  // references still counted belong to callers that never gave them back.
  for (LibWinProgram*& p : l.programs) {
    if (p != nullptr) destroyProgram(p);
    p = nullptr;
  }
  l.ids.clear();
  l.patchers.clear();
  gpu::registryShutdown();
  delete l.context;
  l.context = nullptr;
  return true;
}

// Null before libWinCgInit and again after libWinCgRelease.
LibWinContext* libWinGetContext() { return layer().context; }

void CheckCgError() {
  if (!gpu::lastListing().empty()) onProgramError("last failed program", gpu::lastListing().c_str(), nullptr);
}

// Finds the first dot and walks back to the separator before it: "shaders/a.cg" gives "a.cg". A
// path with no dot, or a null one, gives an empty text and still returns true. A separator that is
// the very first character is kept, so "/a.cg" stays as it is. False means the result and its
// terminator do not fit; "a.cg" needs a size of 5.
bool libWinPathFileName(const char* path, char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  out[0] = '\0';
  if (path == nullptr) return true;
  const char* dot = std::strchr(path, '.');
  if (dot == nullptr) return true;
  const char* start = path;
  for (const char* p = dot; p > path;) {
    --p;
    if (*p == '/' || *p == '\\') {
      if (p != path) start = p + 1;
      break;
    }
  }
  const size_t n = std::strlen(start);
  if (n >= size) return false;
  std::memcpy(out, start, n + 1);
  return true;
}

LibWinProgram* libWinCgCreateVertexProgramFromFile(const char* path, const char* entry) {
  return createFromFile(path, entry, false);
}

LibWinProgram* libWinCgCreateFragmentProgramFromFile(const char* path, const char* entry) {
  return createFromFile(path, entry, true);
}

LibWinProgram* libWinCreateVertexProgramFromFile(const char* path, const char* entry) {
  return libWinCgCreateVertexProgramFromFile(path, entry);
}

LibWinProgram* libWinCreateFragmentProgramFromFile(const char* path, const char* entry) {
  return libWinCgCreateFragmentProgramFromFile(path, entry);
}

// Gives up one reference and returns true only when that was the last and the program is gone.
// With a count of 2 the call leaves 1 and returns false, so false is not an error. A null program
// is accepted, which the release functions need once destroyProgram has cleared an instance's
// pointer.
bool libWinCgDestroyProgram(LibWinProgram* program) {
  if (program == nullptr || program->refCount <= 0) return false;
  if (--program->refCount > 0) return false;
  destroyProgram(program);
  return true;
}

// Every call makes a new id, even for a program registered before. The id takes no reference: it
// does not keep the program alive, and only instances made from it add to the count.
int32_t libWinRegisterProgram(LibWinShaderPatcher* patcher, LibWinProgram* program, LibWinProgramId** outId) {
  Layer& l = layer();
  l.ids.push_back(std::make_unique<LibWinProgramId>(LibWinProgramId{program}));
  if (patcher != nullptr) patcher->last = program;
  if (outId != nullptr) *outId = l.ids.back().get();
  return 0;
}

// The id stays in the layer's list and remains usable until libWinCgRelease.
int32_t libWinUnregisterProgram(LibWinShaderPatcher* patcher, LibWinProgramId* id) {
  (void)patcher;
  (void)id;
  return 0;
}

LibWinProgram* sceGxmShaderPatcherGetProgramFromId(const LibWinProgramId* id) {
  QV_LOG_DEBUG("FUNC:%s", __func__);
  return id != nullptr ? id->program : nullptr;
}

int32_t libWinProgramGetParameterCount(const LibWinProgram* program) {
  return program != nullptr ? program->parameterCount : 0;
}

const LibWinParameter* libWinProgramGetParameter(const LibWinProgram* program, int32_t n) {
  if (program == nullptr || n < 0 || n >= program->parameterCount) return nullptr;
  return &program->parameters[n];
}

// Compares exact names, case included, and returns the first match. The table holds names as
// copyName cut them, so one too long for it is not found by its full text.
const LibWinParameter* libWinProgramFindParameter(const LibWinProgram* program, const char* name) {
  if (program == nullptr || program->handle == nullptr || name == nullptr) return nullptr;
  for (int32_t i = 0; i < program->parameterCount; ++i) {
    if (std::strcmp(program->parameters[i].name, name) == 0) return &program->parameters[i];
  }
  return nullptr;
}

// Translates the caller's semantic code to the table's category, then searches for that category
// and index: code 14 with index 1 looks for category 7, index 1. Codes up to 14 that are not
// listed find nothing, while 15 and above search category 0.
const LibWinParameter* libWinProgramFindParameterBySemantic(const LibWinProgram* program, int32_t code,
                                                            int32_t index) {
  if (program == nullptr) return nullptr;
  int32_t category;
  switch (code) {
    case 4:
      category = 6;
      break;  // BLENDINDICES
    case 5:
      category = 5;
      break;  // BLENDWEIGHT
    case 6:
      category = 3;
      break;  // COLOR
    case 9:
      category = 2;
      break;  // NORMAL
    case 11:
      category = 1;
      break;  // POSITION
    case 13:
      category = 4;
      break;  // TANGENT
    case 14:
      category = 7;
      break;  // TEXCOORD
    default:
      if (code <= 14) return nullptr;
      category = 0;  // DUMMY
      break;
  }
  for (int32_t i = 0; i < program->parameterCount; ++i) {
    const LibWinParameter& e = program->parameters[i];
    if (e.semanticCategory == category && e.semanticIndex == index) return &e;
  }
  return nullptr;
}

const char* libWinParameterGetName(const LibWinParameter* parameter) {
  return parameter != nullptr ? parameter->name : nullptr;
}

// The 0 given for a null parameter cannot be told from a real category 0.
int32_t libWinParameterGetCategory(const LibWinParameter* parameter) {
  return parameter != nullptr ? parameter->category : 0;
}

// The result is the position in the program's table, the number that attributes and the matrix
// calls use. A null parameter gives 0, which is also the position of the first one.
int32_t libWinParameterGetResourceIndex(const LibWinParameter* parameter) {
  return parameter != nullptr ? parameter->index : 0;
}

// Always returns 0, so failure shows only as a null output. The attribute formats are rewritten in
// the caller's own array, from codes to GL types, before the instance copies them. The new
// instance holds a reference to the program until libWinReleaseVertexProgram.
int32_t libWinCreateVertexProgram(LibWinShaderPatcher* patcher, const LibWinProgramId* id,
                                  LibWinVertexAttribute* attributes, int32_t attributeCount,
                                  const LibWinVertexStream* streams, int32_t streamCount,
                                  LibWinVertexProgram** out) {
  if (out != nullptr) *out = nullptr;
  if (attributes != nullptr) {
    for (int32_t i = 0; i < attributeCount; ++i) {
      bool known = false;
      const uint32_t type = glTypeOf(attributes[i].format, known);
      // The same array may come in twice: code 9 becomes GL_FLOAT the first time, and the second
      // time that value is not a known code but lies above 10, so it is kept without a message.
      if (known) {
        attributes[i].format = static_cast<uint16_t>(type);
      } else if (attributes[i].format <= 10) {
        libWinCallerError("vertex attribute format %u", attributes[i].format);
      }
    }
  }
  // The array must be present even when the count is 0; an instance with no attributes is then
  // allowed.
  if (id != nullptr && id->program != nullptr && attributes != nullptr && out != nullptr &&
      attributeCount >= 0) {
    auto* instance = new LibWinVertexProgram();
    instance->program = id->program;
    instance->attributes.assign(attributes, attributes + attributeCount);
    if (streams != nullptr && streamCount > 0) instance->streams.assign(streams, streams + streamCount);
    ++id->program->refCount;
    instance->slot = takeSlot(layer().vertexInstances, instance);
    *out = instance;
  }
  if (patcher != nullptr) patcher->last = nullptr;
  return 0;
}

// Like the vertex side, this returns 0 in every case and reports failure by a null output. The
// blend description is converted here, so the caller need not keep it.
int32_t libWinCreateFragmentProgram(LibWinShaderPatcher* patcher, const LibWinProgramId* id,
                                    int32_t outputFormat, int32_t multisampleMode,
                                    const LibWinBlendInfo* blend, const LibWinProgram* vertexProgram,
                                    LibWinFragmentProgram** out) {
  (void)patcher;
  (void)outputFormat;
  (void)multisampleMode;
  (void)vertexProgram;
  if (out != nullptr) *out = nullptr;
  if (id == nullptr || id->program == nullptr || out == nullptr) return 0;
  auto* instance = new LibWinFragmentProgram();
  instance->program = id->program;
  instance->blend = blendStateOf(blend);
  // Chosen by file path, not by the blend description, so it has to be filled in after
  // blendStateOf has built the rest.
  instance->blend.alphaTestMode = alphaTestModeOf(id->program->path);
  ++id->program->refCount;
  instance->slot = takeSlot(layer().fragmentInstances, instance);
  *out = instance;
  return 0;
}

// The instance must outlive the call that drops its reference: if that was the last one,
// destroyProgram walks the table and writes to this instance. Only then may the slot be cleared
// and the memory freed.
int32_t libWinReleaseVertexProgram(LibWinShaderPatcher* patcher, LibWinVertexProgram* instance) {
  (void)patcher;
  if (instance == nullptr) return 0;
  LibWinContext* context = layer().context;
  // Releasing the current instance must not leave the context pointing at freed memory.
  if (context != nullptr && context->vertexProgram == instance) libWinResetVertexState(context);
  libWinCgDestroyProgram(instance->program);
  clearSlot(layer().vertexInstances, instance, instance->slot);
  delete instance;
  return 0;
}

int32_t libWinReleaseFragmentProgram(LibWinShaderPatcher* patcher, LibWinFragmentProgram* instance) {
  (void)patcher;
  if (instance == nullptr) return 0;
  LibWinContext* context = layer().context;
  if (context != nullptr && context->fragmentProgram == instance) libWinResetFragmentState(context);
  libWinCgDestroyProgram(instance->program);
  clearSlot(layer().fragmentInstances, instance, instance->slot);
  delete instance;
  return 0;
}

// An instance that is null, has no usable program or belongs to the other stage leaves nothing
// bound, rather than keeping the previous one. Replacing a bound program also drops its streams
// and index buffer, so those have to be set again afterwards.
void libWinSetVertexProgram(LibWinContext* context, LibWinVertexProgram* instance) {
  if (context == nullptr) return;
  if (context->vertexBound) libWinResetVertexState(context);
  if (instance == nullptr || instance->program == nullptr || instance->program->handle == nullptr ||
      gpu::programStage(instance->program->handle) != gpu::Stage::Vertex) {
    return;
  }
  gpu::programBind(gpu::Stage::Vertex, instance->program->handle);
  context->vertexBound = true;
  context->vertexProgram = instance;
}

// The reset is unconditional and empties every texture slot, so textures are bound after this
// call, even when the same instance is set again.
void libWinSetFragmentProgram(LibWinContext* context, LibWinFragmentProgram* instance) {
  if (context == nullptr) return;
  libWinResetFragmentState(context);
  if (instance == nullptr || instance->program == nullptr || instance->program->handle == nullptr ||
      gpu::programStage(instance->program->handle) != gpu::Stage::Fragment) {
    return;
  }
  gpu::programBind(gpu::Stage::Fragment, instance->program->handle);
  context->fragmentBound = true;
  context->fragmentProgram = instance;

  const LibWinBlendState& b = instance->blend;
  FixedFragmentState& w = fixedFragment().wanted;
  w.alphaTest = true;
  // The reference value is 0, so GL_GEQUAL passes every fragment and GL_GREATER drops those with
  // an alpha of 0.
  w.alphaFunc = b.alphaTestMode != 0 ? GL_GEQUAL : GL_GREATER;
  if (b.equation != 0) {
    w.blend = true;
    w.srcColor = b.srcColor;
    w.dstColor = b.dstColor;
    w.equation = b.equation;
  } else {
    w.blend = false;
    w.equation = GL_FUNC_ADD;
  }
  // The mask's bits are not in GL's order: 2 is red, 4 green, 8 blue and 1 alpha. A mask of 14
  // writes colour and leaves alpha alone.
  w.colorMask[0] = (b.colorMask & 2) != 0;
  w.colorMask[1] = (b.colorMask & 4) != 0;
  w.colorMask[2] = (b.colorMask & 8) != 0;
  w.colorMask[3] = (b.colorMask & 1) != 0;
}

// Sends the recorded state to GL, one call for each group that differs. Setting the same instance
// twice costs nothing here: the reset and the second set leave the wanted values equal to the held
// ones. It has to run before a draw or clear, or that would use the state of an earlier one.
void libWinApplyFragmentFixedState() {
  FixedFragmentCache& c = fixedFragment();
  const FixedFragmentState& w = c.wanted;
  FixedFragmentState& h = c.held;
  // While the cache is unknown, the held values may match by chance, so the comparisons are
  // overruled and all six groups are sent.
  const bool all = !c.known;
  platform::gpu::GlCallCounts& calls = platform::gpu::glCalls();
  if (all || w.alphaTest != h.alphaTest) {
    ++calls.stateSets;
    if (w.alphaTest) glEnable(GL_ALPHA_TEST);
    else glDisable(GL_ALPHA_TEST);
  }
  if (all || w.alphaFunc != h.alphaFunc) {
    ++calls.stateSets;
    glAlphaFunc(w.alphaFunc, 0.0f);
  }
  if (all || w.blend != h.blend) {
    ++calls.stateSets;
    if (w.blend) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
  }
  if (all || w.srcColor != h.srcColor || w.dstColor != h.dstColor) {
    ++calls.stateSets;
    glBlendFunc(w.srcColor, w.dstColor);
  }
  if (all || w.equation != h.equation) {
    ++calls.stateSets;
    glBlendEquation(w.equation);
  }
  if (all || w.colorMask[0] != h.colorMask[0] || w.colorMask[1] != h.colorMask[1] ||
      w.colorMask[2] != h.colorMask[2] || w.colorMask[3] != h.colorMask[3]) {
    ++calls.stateSets;
    glColorMask(w.colorMask[0], w.colorMask[1], w.colorMask[2], w.colorMask[3]);
  }
  // Must be worked out before the held values are overwritten below, after which the two sides are
  // always equal.
  const bool same = w.alphaTest == h.alphaTest && w.alphaFunc == h.alphaFunc && w.blend == h.blend &&
                    w.srcColor == h.srcColor && w.dstColor == h.dstColor && w.equation == h.equation &&
                    std::equal(w.colorMask, w.colorMask + 4, h.colorMask);
  if (all || !same) platform::gpu::glFragmentStateChanged(platform::gpu::kGlFragmentState);
  h = w;
  c.known = true;
}

// To be called when GL state was changed past this layer. The wanted values are kept, so the next
// apply sends them all again.
void libWinForgetFragmentFixedState() {
  fixedFragment().known = false;
  libWinForgetDepthStencilState();
}

// The current instance stands in for the buffer; libWinSetUniformData ignores the pointer it is
// given. The output is null when no vertex program is set.
int32_t libWinGetVertexUniformBuffer(LibWinContext* context, void** out) {
  if (out != nullptr) *out = context != nullptr ? context->vertexProgram : nullptr;
  return 0;
}

int32_t libWinGetFragmentUniformBuffer(LibWinContext* context, void** out) {
  if (out != nullptr) *out = context != nullptr ? context->fragmentProgram : nullptr;
  return 0;
}

void* libWinGetUniformBufferNull() { return nullptr; }

// Both buffer bindings are dropped too, since a client pointer given while a buffer is bound would
// be taken as an offset into it. An index buffer bound before this call has to be bound again.
void libWinResetVertexState(LibWinContext* context) {
  if (context == nullptr) return;
  for (int32_t i = 0; i < context->attributeCount; ++i) {
    glDisableVertexAttribArray(static_cast<GLuint>(context->attributes[i]));
  }
  context->attributeCount = 0;
  gpu::programBind(gpu::Stage::Vertex, nullptr);
  context->vertexProgram = nullptr;
  context->vertexBound = false;
  context->vertexBufferMode = false;
  context->indexBuffer = 0;
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void libWinResetFragmentState(LibWinContext* context) {
  if (context == nullptr) return;
  // Notes the units in use before the next loop wipes the slots that name them. The units are only
  // marked, one bit each (unit 3 sets 8), so a draw that binds them again spares GL an unbind in
  // between.
  for (LibWinTextureBinding& slot : context->textures) {
    if (slot.sampler != nullptr && slot.unit >= 0 && slot.unit < kLibWinContextSlots)
      context->unitsToClear |= 1u << slot.unit;
  }
  for (LibWinTextureBinding& slot : context->textures) slot = LibWinTextureBinding{};
  context->textureCount = 0;
  gpu::programBind(gpu::Stage::Fragment, nullptr);
  context->fragmentProgram = nullptr;
  context->fragmentBound = false;
  // Changes only the record; GL keeps the old program's state until the next apply. The mask
  // returns to all channels because glClear obeys it, and a clear after the reset would otherwise
  // miss the masked ones.
  FixedFragmentState& w = fixedFragment().wanted;
  w.alphaTest = false;
  w.blend = false;
  w.srcColor = GL_ZERO;
  w.dstColor = GL_ZERO;
  w.equation = GL_FUNC_ADD;
  for (GLboolean& m : w.colorMask) m = GL_TRUE;
}

// Visits just the marked units: a mask of 5 unbinds units 0 and 2. Unit 0 is active afterwards,
// unless nothing was marked, in which case the active unit does not change.
void libWinClearReleasedUnits(LibWinContext* context) {
  if (context == nullptr || context->unitsToClear == 0) return;
  for (int32_t unit = 0; unit < kLibWinContextSlots; ++unit) {
    if ((context->unitsToClear & (1u << unit)) == 0) continue;
    libWinSelectUnit(unit);
    libWinBindTexture2D(0);
    libWinSetTexturing2D(unit, false);
  }
  context->unitsToClear = 0;
  libWinSelectUnit(0);
}

// Unbinds every unit whether or not it was marked, so the marks the reset has just made are
// dropped as already dealt with.
void libWinResetFragmentStateAll(LibWinContext* context) {
  libWinResetFragmentState(context);
  if (context != nullptr) context->unitsToClear = 0;
  for (int32_t unit = 0; unit < kLibWinContextSlots; ++unit) {
    libWinSelectUnit(unit);
    libWinBindTexture2D(0);
    libWinSetTexturing2D(unit, false);
  }
  libWinSelectUnit(0);
}

void libWinResetState(LibWinContext* context) {
  libWinResetVertexState(context);
  libWinResetFragmentState(context);
}

// One to four floats set a scalar or vector, 12 or 16 set matrix rows, and other counts are
// ignored without a message. Writing starts at the first component whatever firstComponent says,
// and the result is 0 in every case.
int32_t libWinSetUniformData(void* uniformBuffer, const LibWinParameter* parameter, uint32_t firstComponent,
                             uint32_t componentCount, const float* data) {
  (void)uniformBuffer;
  (void)firstComponent;
  if (parameter == nullptr || data == nullptr) return 0;
  if (componentCount >= 1 && componentCount <= 4) {
    gpu::parameterSetFloats(parameter->handle, data, static_cast<int>(componentCount));
  } else if (componentCount == 12 || componentCount == 16) {
    gpu::parameterSetRows(parameter->handle, data, static_cast<int>(componentCount));
  }
  return 0;
}

// Sets the first matrices of an array in the current vertex program, such as the ones a mesh
// really uses. The count is limited to the declared array size: 80 matrices for an array of 64 set
// 64. A count or size of 0 or less sets nothing and still returns true.
bool libWinSetUniformMatrixArrayRange(LibWinContext* context, int32_t parameterIndex, int32_t elementCount,
                                      const float* data) {
  if (context == nullptr || context->vertexProgram == nullptr || data == nullptr) return false;
  const LibWinProgram* program = context->vertexProgram->program;
  if (parameterIndex < 0 || parameterIndex >= program->parameterCount) return false;
  const gpu::ProgramParameter* q = program->parameters[parameterIndex].handle;
  const int32_t elements = std::min(elementCount, q->arraySize < 0 ? 0 : q->arraySize);
  if (elements > 0) gpu::parameterSetMatrixArrayRows(q, data, elements);
  return true;
}

// The count is the declared array size, so the data must hold that many matrices; with fewer at
// hand, use the range call.
bool libWinSetUniformMatrixArray(LibWinContext* context, int32_t parameterIndex, const float* data) {
  if (context == nullptr || context->vertexProgram == nullptr) return false;
  const LibWinProgram* program = context->vertexProgram->program;
  if (parameterIndex < 0 || parameterIndex >= program->parameterCount) return false;
  return libWinSetUniformMatrixArrayRange(context, parameterIndex,
                                          program->parameters[parameterIndex].handle->arraySize, data);
}

int32_t libWinSetFragmentTexture(LibWinContext* context, uint32_t unit, const GpuTexture* texture) {
  libWinBindFragmentTexture(context, unit, texture != nullptr ? texture->texture : nullptr);
  return 0;
}

// The unit counts the program's samplers in table order, not its parameters: with categories 1, 2,
// 1, 2, unit 1 is the parameter at index 3. If there are not that many samplers, nothing changes.
// The binding is only recorded here and applied by a later draw.
void libWinBindFragmentTexture(LibWinContext* context, uint32_t unit, const LibWinTexture* texture) {
  if (context == nullptr || context->fragmentProgram == nullptr || unit >= kLibWinContextSlots) return;
  const LibWinProgram* program = context->fragmentProgram->program;
  uint32_t seen = 0;
  for (int32_t i = 0; i < program->parameterCount; ++i) {
    const LibWinParameter& e = program->parameters[i];
    if (e.category != 2) continue;
    if (seen++ != unit) continue;
    LibWinTextureBinding& slot = context->textures[unit];
    // Counts a slot only when it is first filled, so changing its texture does not count it twice.
    // A null texture fills the slot as well, with name 0.
    if (slot.sampler == nullptr) ++context->textureCount;
    // A texture sampled before anything was drawn into it gets its zero level now.
    if (texture != nullptr) libWinTextureEnsureStorage(texture);
    const uint32_t name = texture != nullptr ? texture->glName : 0;
    // A different texture on a slot already applied is applied again at the next draw; otherwise
    // the draw would keep showing the old one until the program is set again.
    if (slot.glName != name) slot.applied = false;
    slot.sampler = e.handle;
    slot.unit = static_cast<int32_t>(unit);
    slot.glName = name;
    return;
  }
}

// The data is not copied here; the caller must keep it in place until the draw has read it.
bool libWinSetVertexAttribs(LibWinContext* context, uint32_t streamIndex, const void* data) {
  return setAttribs(context, streamIndex, data, StreamSource::Client, 0);
}

bool libWinSetVertexStream(LibWinContext* context, uint32_t streamIndex, const void* data) {
  return libWinSetVertexAttribs(context, streamIndex, data);
}

// With the vendor flag on, the buffer is read from its start and data is ignored; with it off,
// data is read as client memory and the buffer is ignored. A caller that has to work both ways
// passes both.
bool libWinSetVertexAttribsBuffer(LibWinContext* context, uint32_t streamIndex, const void* data,
                                  uint32_t buffer) {
  return setAttribs(context, streamIndex, data, StreamSource::VendorBuffer, buffer);
}

bool libWinSetVertexStreamBuffer(LibWinContext* context, uint32_t streamIndex, const void* data,
                                 uint32_t buffer) {
  return libWinSetVertexAttribsBuffer(context, streamIndex, data, buffer);
}

// Uses the buffer whatever the vendor flag says. Name 0 is refused because, with no buffer bound,
// GL would take the small offset for a memory address.
bool libWinSetVertexStreamAt(LibWinContext* context, uint32_t streamIndex, uint32_t buffer, uint32_t byteOffset) {
  if (buffer == 0) return false;
  return setAttribs(context, streamIndex, reinterpret_cast<const void*>(static_cast<uintptr_t>(byteOffset)),
                    StreamSource::Buffer, buffer);
}

bool CreateVertexBuffer(const void* data, uint32_t elementSize, uint32_t elementCount, uint32_t* outName) {
  return createBuffer(data, elementSize, elementCount, outName, "CreateVertexBuffer");
}

bool libWinCreateVertexBuffer(const void* data, uint32_t elementSize, uint32_t elementCount,
                              uint32_t* outName) {
  return CreateVertexBuffer(data, elementSize, elementCount, outName);
}

// Index data goes through the same path as vertex data: a GL buffer has no fixed kind, and the
// copy target used for filling leaves the current index binding untouched.
bool CreateIndexBuffer(const void* data, uint32_t elementSize, uint32_t elementCount, uint32_t* outName) {
  return createBuffer(data, elementSize, elementCount, outName, "CreateIndexBuffer");
}

bool libWinCreateIndexBuffer(const void* data, uint32_t elementSize, uint32_t elementCount,
                             uint32_t* outName) {
  return CreateIndexBuffer(data, elementSize, elementCount, outName);
}

bool DeleteVertexBuffer(uint32_t name) { return deleteBuffer(name, "DeleteVertexBuffer"); }

bool libWinDeleteVertexBuffer(uint32_t name) { return DeleteVertexBuffer(name); }

bool DeleteIndexBuffer(uint32_t name) { return deleteBuffer(name, "DeleteIndexBuffer"); }

bool libWinDeleteIndexBuffer(uint32_t name) { return DeleteIndexBuffer(name); }

bool libWinUpdateVertexBuffer(const void* data, uint32_t elementSize, uint32_t elementCount, uint32_t name) {
  return updateBuffer(data, elementSize, elementCount, name);
}

bool libWinUpdateIndexBuffer(const void* data, uint32_t elementSize, uint32_t elementCount, uint32_t name) {
  return updateBuffer(data, elementSize, elementCount, name);
}

// The name is also noted in the context, and libWinResetVertexState clears both. Bind the index
// buffer after the vertex program, since replacing a bound program runs that reset. Name 0
// unbinds.
bool libWinBindIndexBuffer(LibWinContext* context, uint32_t name) {
  if (!libWinHostVendorFlag()) return false;
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
  if (context != nullptr) context->indexBuffer = name;
  return true;
}
