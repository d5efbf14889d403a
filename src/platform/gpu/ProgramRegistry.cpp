/*
 * Builds one-stage separable GLSL programs from text or embedded sources, lists their inputs,
 * uniforms and uniform blocks as parameters, and writes values to them. Binding is lazy:
 * programBind records the wanted program, and programsApply, run before a draw, sends GL what
 * differs from the pipeline object's contents. Plain uniform writes go straight to the program
 * object, bound or not, and are dropped when the bits repeat the last write. Matrix palettes in
 * blocks keep a CPU copy and pass through a mapped ring that registryNextFrame must advance once a
 * frame. The shared state sits in one Registry, which registryInit must bring up before programs
 * can be created.
 */
#include "platform/gpu/ProgramRegistry.h"

#include <GL/glew.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "base/Log.h"
#include "platform/display/Display.h"
#include "platform/gpu/GlCallCounts.h"
#include "platform/gpu/GlDriverTime.h"
#include "platform/gpu/GlSync.h"
#include "shaders/EmbeddedShaders.h"

namespace platform::gpu {

// One linked stage with its reflected parameters. The five block vectors run in parallel and are
// indexed by ProgramParameter::block. The block bookkeeping is mutable because parameter writes
// and draws reach the program through const pointers.
struct Program {
  Stage stage = Stage::Vertex;
  GLuint gl = 0;
  // Stays false after a failed compile or link; the object is still registered and can be
  // destroyed, but programBind treats it as no program.
  bool usable = false;
  std::string label;
  // Filled once after the link and not resized later, so pointers handed out by programParameter
  // hold until the program is destroyed.
  std::vector<ProgramParameter> parameters;
  // One buffer per uniform block, bound to its binding point whenever the program is bound.
  std::vector<GLuint> blockBuffers;
  std::vector<GLuint> blockBindings;
  // What each block holds: every write puts it whole into the palette ring (see the palette write).
  mutable std::vector<std::vector<uint8_t>> blockBytes;
  // Where each block's bytes last went into the ring: the frame (0 for never) and the offset.
  mutable std::vector<uint64_t> blockRingFrame;
  // Counted from the start of the whole ring, not of the slot, so it can go to glBindBufferRange
  // unchanged.
  mutable std::vector<GLintptr> blockRingOffset;
};

namespace {

// Matrix palettes change at every skinned draw. Renewing a block buffer's storage each time costs
// the driver an allocation, a copy and a free per draw, and writing into storage an earlier draw
// still reads makes it finish that draw first. So palettes go into one persistently mapped ring, a
// slot a frame, each write at a fresh offset bound as the block's range; a slot is written again
// three frames later, once the fence set at the end of its frame has passed.
constexpr int kRingSlots = 3;
// 4 << 20 is 4194304 bytes, so the three slots map 12582912 bytes together.
constexpr GLsizeiptr kRingSlotBytes = GLsizeiptr{4} << 20;

// A null memory pointer means there is no ring, either not created yet or refused by the driver;
// users test that pointer, not the buffer name.
struct PaletteRing {
  bool tried = false;  // creation is tried once, at the first palette write
  GLuint buffer = 0;
  uint8_t* memory = nullptr;
  // Replaced by the driver's figure in ringCreate; GL rejects a uniform range whose offset is not
  // a multiple of it.
  GLintptr alignment = 256;
  int slot = 0;
  GLintptr used = 0;       // bytes written into the current slot
  // Starts at 1 so that 0 in blockRingFrame can mean "not in the ring".
  uint64_t frame = 1;      // the current frame's serial
  // One per slot; null when the slot's last frame wrote nothing or its fence has been waited for.
  GLsync fences[kRingSlots] = {};
  bool overflowLogged = false;
};

// The two-element arrays are indexed by the integer value of Stage, so Vertex and Fragment must
// stay 0 and 1.
struct Registry {
  bool up = false;
  PaletteRing ring;
  GLuint pipeline = 0;
  const Program* bound[2] = {nullptr, nullptr};  // as the renderer asked
  // What the pipeline object holds, and whether it is the context's. A renderer that unbinds a stage
  // and binds the same program again before drawing changes nothing the driver sees: binding only
  // records, and programsApply() before a draw sets what differs.
  const Program* applied[2] = {nullptr, nullptr};
  bool pipelineBound = false;
  // Owns the programs. The unique_ptr keeps each address fixed while the vector grows, which the
  // handles given to callers and the parameters' back pointers depend on.
  std::vector<std::unique_ptr<Program>> programs;
  ErrorHandler errorHandler = nullptr;
  void* errorContext = nullptr;
  // Holds the log of the latest failure; a later successful build does not clear it.
  std::string lastListing;
};

Registry& registry() {
  static Registry r;
  return r;
}

// Uniform-block binding points: vertex blocks from 0, fragment blocks from 8, so that the two stages of
// the pipeline never share one.
constexpr GLuint kBlockBindingsPerStage = 8;

// The position in this table is the semantic category stored in a parameter, so reordering the
// words changes the numbers callers see.
constexpr const char* kSemanticWords[] = {"DUMMY",   "POSITION",    "NORMAL",       "COLOR",
                                          "TANGENT", "BLENDWEIGHT", "BLENDINDICES", "TEXCOORD"};

// GLEW leaves a function pointer null when the driver lacks the function, so the pointers are
// tested instead of a version number.
bool entryPointsLoaded() {
  return glCreateShader != nullptr && glCreateProgram != nullptr && glProgramParameteri != nullptr &&
         glGenProgramPipelines != nullptr && glUseProgramStages != nullptr &&
         glProgramUniform4fv != nullptr && glProgramUniformMatrix4fv != nullptr &&
         glProgramUniformMatrix3x4fv != nullptr && glProgramUniformMatrix4x3fv != nullptr &&
         glVertexAttribPointer != nullptr;
}

// glGetString returns null when no context is current, which makes it a usable probe before other
// GL work.
bool contextCurrent() { return glGetString(GL_VERSION) != nullptr; }

// The listing is stored before the handler runs, so a handler that calls lastListing() already
// sees this failure.
void reportFailure(const char* error, const std::string& listing) {
  Registry& r = registry();
  r.lastListing = listing;
  if (r.errorHandler != nullptr) r.errorHandler(error, listing.c_str(), r.errorContext);
}

// Gives a parameter category 2, which parameterSetSampler demands; a sampler type absent from this
// list falls into category 0 and cannot be given a unit.
bool isSamplerType(GLenum type) {
  switch (type) {
    case GL_SAMPLER_1D:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_2D_RECT:
    case GL_SAMPLER_1D_SHADOW:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_2D_RECT_SHADOW:
    case GL_SAMPLER_1D_ARRAY:
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_CUBE_SHADOW:
    case GL_SAMPLER_2D_MULTISAMPLE:
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
      return true;
    default:
      return false;
  }
}

// Wider than what the setters accept: an int or mat2 uniform counts as numeric, yet the float
// setters refuse it.
bool isNumericType(GLenum type) {
  switch (type) {
    case GL_FLOAT:
    case GL_FLOAT_VEC2:
    case GL_FLOAT_VEC3:
    case GL_FLOAT_VEC4:
    case GL_FLOAT_MAT2:
    case GL_FLOAT_MAT3:
    case GL_FLOAT_MAT4:
    case GL_FLOAT_MAT2x3:
    case GL_FLOAT_MAT2x4:
    case GL_FLOAT_MAT3x2:
    case GL_FLOAT_MAT3x4:
    case GL_FLOAT_MAT4x2:
    case GL_FLOAT_MAT4x3:
    case GL_INT:
    case GL_INT_VEC2:
    case GL_INT_VEC3:
    case GL_INT_VEC4:
    case GL_UNSIGNED_INT:
    case GL_BOOL:
      return true;
    default:
      return false;
  }
}

// Code 0 only means that the type has no code here. A mat3x4 uniform gets 0 and is still writable
// through parameterSetRows.
int32_t typeCodeOf(GLenum type) {
  switch (type) {
    case GL_FLOAT:
      return 1;
    case GL_FLOAT_VEC2:
      return 2;
    case GL_FLOAT_VEC3:
      return 3;
    case GL_FLOAT_VEC4:
      return 4;
    case GL_FLOAT_MAT4:
      return 5;
    case GL_SAMPLER_1D:
      return 6;
    case GL_SAMPLER_2D:
      return 7;
    case GL_SAMPLER_3D:
      return 8;
    case GL_SAMPLER_2D_RECT:
      return 9;
    case GL_SAMPLER_CUBE:
      return 10;
    default:
      return 0;
  }
}

// 0 marks a type that is not a float scalar or vector; parameterSetFloats and parameterSetRows
// turn that into a refusal.
int vectorComponents(GLenum type) {
  switch (type) {
    case GL_FLOAT:
      return 1;
    case GL_FLOAT_VEC2:
      return 2;
    case GL_FLOAT_VEC3:
      return 3;
    case GL_FLOAT_VEC4:
      return 4;
    default:
      return 0;
  }
}

// The naming rule of the header: the first semantic word inside the name.
int32_t semanticOf(const std::string& name, std::string& word) {
  // Underscores are dropped and ASCII letters raised before the search, so "blend_Weight0" becomes
  // "BLENDWEIGHT0" and yields category 5.
  std::string key;
  for (char c : name) {
    if (c == '_') continue;
    key += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  // The table's order decides, not the position in the name: "colorNormal" contains both COLOR and
  // NORMAL and yields NORMAL, category 2.
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kSemanticWords)); ++i) {
    if (key.find(kSemanticWords[i]) != std::string::npos) {
      word = kSemanticWords[i];
      return i;
    }
  }
  // No match shares category 0 with DUMMY; the empty word tells the two apart.
  word.clear();
  return 0;
}

// GL reports an array as "bones[0]", while callers look it up as "bones". A name that is nothing
// but the suffix is left as it is.
std::string stripArraySuffix(const char* name) {
  std::string s = name;
  if (s.size() > 3 && s.compare(s.size() - 3, 3, "[0]") == 0) s.resize(s.size() - 3);
  return s;
}

// Each uniform block becomes one parameter after the plain uniforms, named after the block. Only a
// block holding one row-major mat4 array in std140 (a matrix palette) takes writes: its arraySize is
// the element count; any other block is listed with arraySize 0.
void collectBlocks(Program& p, std::vector<ProgramParameter>& uniforms) {
  GLint blocks = 0;
  glGetProgramiv(p.gl, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
  for (GLint b = 0; b < blocks; ++b) {
    const GLuint block = static_cast<GLuint>(b);
    // A ninth block would take a binding point beyond the stage's eight, and for a vertex program
    // that point belongs to the fragment stage. The blocks from there on get no parameter.
    if (p.blockBuffers.size() >= kBlockBindingsPerStage) {
      QV_LOG_WARN("gpu programs: %s: more than %u uniform blocks", p.label.c_str(), kBlockBindingsPerStage);
      break;
    }
    GLint nameLength = 0, dataSize = 0, members = 0;
    glGetActiveUniformBlockiv(p.gl, block, GL_UNIFORM_BLOCK_NAME_LENGTH, &nameLength);
    glGetActiveUniformBlockiv(p.gl, block, GL_UNIFORM_BLOCK_DATA_SIZE, &dataSize);
    glGetActiveUniformBlockiv(p.gl, block, GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &members);
    // At least two zeroed bytes, so the name is terminated even when the driver reports a length
    // of 0.
    std::vector<char> name(static_cast<size_t>(std::max(nameLength, 1)) + 1, '\0');
    glGetActiveUniformBlockName(p.gl, block, static_cast<GLsizei>(name.size()), nullptr, name.data());

    int32_t elements = 0;
    if (members == 1) {
      GLint member = 0;
      glGetActiveUniformBlockiv(p.gl, block, GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES, &member);
      const GLuint m = static_cast<GLuint>(member);
      // The offset starts at -1 so that a query that writes nothing cannot pass the test for
      // offset 0.
      GLint type = 0, size = 0, offset = -1, arrayStride = 0, matrixStride = 0, rowMajor = 0;
      glGetActiveUniformsiv(p.gl, 1, &m, GL_UNIFORM_TYPE, &type);
      glGetActiveUniformsiv(p.gl, 1, &m, GL_UNIFORM_SIZE, &size);
      glGetActiveUniformsiv(p.gl, 1, &m, GL_UNIFORM_OFFSET, &offset);
      glGetActiveUniformsiv(p.gl, 1, &m, GL_UNIFORM_ARRAY_STRIDE, &arrayStride);
      glGetActiveUniformsiv(p.gl, 1, &m, GL_UNIFORM_MATRIX_STRIDE, &matrixStride);
      glGetActiveUniformsiv(p.gl, 1, &m, GL_UNIFORM_IS_ROW_MAJOR, &rowMajor);
      // These strides mean rows packed without gaps, 16 bytes a row and 64 a matrix, so a palette
      // can be copied in with one memcpy. The array stride is not asked of a single matrix,
      // because a member that is not an array reports 0 there.
      if (type == GL_FLOAT_MAT4 && offset == 0 && (arrayStride == 64 || size == 1) && matrixStride == 16 &&
          rowMajor != 0)
        elements = size;
    }
    if (elements == 0)
      QV_LOG_WARN("gpu programs: %s: block \"%s\" is not a row-major matrix array; it takes no writes",
                  p.label.c_str(), name.data());

    // The next free point of the stage's own range: a fragment program's third block gets 8 + 2 =
    // 10.
    const GLuint binding =
        (p.stage == Stage::Vertex ? 0u : kBlockBindingsPerStage) + static_cast<GLuint>(p.blockBuffers.size());
    glUniformBlockBinding(p.gl, block, binding);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_UNIFORM_BUFFER, buffer);
    {
      platform::gpu::GlDriverScope driverTime;
      glBufferData(GL_UNIFORM_BUFFER, std::max(dataSize, 16), nullptr, GL_DYNAMIC_DRAW);
    }
    glBindBuffer(GL_UNIFORM_BUFFER, 0);

    ProgramParameter q;
    q.name = name.data();
    // A location of -1 makes writableUniform refuse the block, which leaves the block path of
    // parameterSetMatrixArrayRows as its only way in.
    q.location = -1;
    q.glType = GL_UNIFORM_BLOCK;
    q.arraySize = elements;
    q.uniform = true;
    // Taken before the pushes below, so it names the entries they add. The five vectors must grow
    // together or this index stops matching.
    q.block = static_cast<int32_t>(p.blockBuffers.size());
    p.blockBuffers.push_back(buffer);
    p.blockBindings.push_back(binding);
    // Same size as the GL buffer. The zeros matter when a first palette is shorter than the block:
    // the elements it leaves out go to the ring as zeros.
    p.blockBytes.emplace_back(static_cast<size_t>(std::max(dataSize, 16)), uint8_t{0});
    p.blockRingFrame.push_back(0);
    p.blockRingOffset.push_back(0);
    uniforms.push_back(std::move(q));
  }
}

// Needs a linked program, since GL lists active names only after a link. The result holds the
// inputs by location, then the uniforms by location, then the blocks.
void collectParameters(Program& p) {
  std::vector<ProgramParameter> inputs;
  std::vector<ProgramParameter> uniforms;
  GLint count = 0, maxLength = 0;
  std::vector<char> name;

  glGetProgramiv(p.gl, GL_ACTIVE_ATTRIBUTES, &count);
  glGetProgramiv(p.gl, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
  name.assign(static_cast<size_t>(std::max(maxLength, 1)) + 1, '\0');
  for (GLint i = 0; i < count; ++i) {
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveAttrib(p.gl, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), &length, &size, &type,
                      name.data());
    // Built-in inputs such as gl_VertexID have no location that a caller could feed.
    if (std::strncmp(name.data(), "gl_", 3) == 0) continue;
    ProgramParameter q;
    q.name = stripArraySuffix(name.data());
    q.location = glGetAttribLocation(p.gl, name.data());
    q.glType = type;
    q.arraySize = size;
    inputs.push_back(std::move(q));
  }

  glGetProgramiv(p.gl, GL_ACTIVE_UNIFORMS, &count);
  glGetProgramiv(p.gl, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
  name.assign(static_cast<size_t>(std::max(maxLength, 1)) + 1, '\0');
  for (GLint i = 0; i < count; ++i) {
    const GLuint index = static_cast<GLuint>(i);
    GLint block = -1;
    glGetActiveUniformsiv(p.gl, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
    // Members of a block have no location; the block as a whole becomes a parameter in
    // collectBlocks.
    if (block != -1) continue;  // block members are not parameters of their own
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(p.gl, index, static_cast<GLsizei>(name.size()), &length, &size, &type, name.data());
    if (std::strncmp(name.data(), "gl_", 3) == 0) continue;
    ProgramParameter q;
    q.name = stripArraySuffix(name.data());
    q.location = glGetUniformLocation(p.gl, name.data());
    q.glType = type;
    q.arraySize = size;
    q.uniform = true;
    uniforms.push_back(std::move(q));
  }

  // The sort is stable, so entries that share a location, such as several at -1, keep the driver's
  // order.
  auto byLocation = [](const ProgramParameter& a, const ProgramParameter& b) {
    return a.location < b.location;
  };
  std::stable_sort(inputs.begin(), inputs.end(), byLocation);
  std::stable_sort(uniforms.begin(), uniforms.end(), byLocation);

  // Must follow the sort: blocks carry location -1 and would otherwise move ahead of the plain
  // uniforms.
  collectBlocks(p, uniforms);

  p.parameters.clear();
  p.parameters.reserve(inputs.size() + uniforms.size());
  for (std::vector<ProgramParameter>* pass : {&inputs, &uniforms}) {
    // Restarted for each pass. Inputs are numbered within their category by location, not by
    // digits in their names: TEXCOORD inputs at locations 3 and 5 get semantic indices 0 and 1.
    // Uniforms are all category 0, so theirs is a plain running count.
    int32_t counters[std::size(kSemanticWords)] = {};
    for (ProgramParameter& q : *pass) {
      q.program = &p;
      q.index = static_cast<int32_t>(p.parameters.size());
      q.category = isSamplerType(q.glType) ? 2 : isNumericType(q.glType) || q.block >= 0 ? 1 : 0;
      q.typeCode = typeCodeOf(q.glType);
      q.semanticCategory = q.uniform ? 0 : semanticOf(q.name, q.semantic);
      q.semanticIndex = counters[q.semanticCategory]++;
      p.parameters.push_back(std::move(q));
    }
  }
}

// GL counts the terminating null in the log length, so the string is cut back to its text; the
// minimum of one byte keeps the buffer valid when there is no log.
std::string shaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
  glGetShaderInfoLog(shader, length, nullptr, log.data());
  log.resize(std::strlen(log.c_str()));
  return log;
}

std::string programLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
  glGetProgramInfoLog(program, length, nullptr, log.data());
  log.resize(std::strlen(log.c_str()));
  return log;
}

// Compiles and links one separable stage; false leaves p.gl 0.
bool build(Program& p, const char* source) {
  const GLuint shader = glCreateShader(p.stage == Stage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
  if (shader == 0) {
    reportFailure("cannot create a shader object", "");
    return false;
  }
  // With a null length array GL reads up to the terminating null, so the source must have one.
  glShaderSource(shader, 1, &source, nullptr);
  {
    platform::gpu::GlDriverScope driverTime;
    glCompileShader(shader);
  }
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    // The log belongs to the shader object and has to be read before the object is deleted.
    const std::string log = shaderLog(shader);
    glDeleteShader(shader);
    reportFailure(("compile error in " + p.label).c_str(), log);
    return false;
  }
  const GLuint program = glCreateProgram();
  // Must precede the link, which is when the flag takes effect; glUseProgramStages refuses a
  // program linked without it.
  glProgramParameteri(program, GL_PROGRAM_SEPARABLE, GL_TRUE);
  glAttachShader(program, shader);
  {
    platform::gpu::GlDriverScope driverTime;
    glLinkProgram(program);
  }
  // The linked program keeps its own code, so the shader object can go; while attached, it would
  // only be marked for deletion.
  glDetachShader(program, shader);
  glDeleteShader(shader);
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    const std::string log = programLog(program);
    glDeleteProgram(program);
    reportFailure(("link error in " + p.label).c_str(), log);
    return false;
  }
  p.gl = program;
  return true;
}

// True when `count` floats are the bits the parameter already holds; otherwise they become its held
// value. Bits, not values: -0 and NaN payloads reach the program as written.
// A plain loop: the values are a few floats, not worth a call into the C library per write.
bool holdsAlready(const ProgramParameter* parameter, const float* values, size_t count) {
  // Empty until the first write, so that write differs in size and goes through, even when it is
  // all zeros.
  std::vector<uint32_t>& held = parameter->held;
  bool same = held.size() == count;
  for (size_t i = 0; same && i < count; ++i) same = held[i] == std::bit_cast<uint32_t>(values[i]);
  if (same) return true;
  // The new bits are recorded before GL has them. A caller that gets false must therefore send the
  // values, or the next identical write would be dropped.
  held.resize(count);
  for (size_t i = 0; i < count; ++i) held[i] = std::bit_cast<uint32_t>(values[i]);
  return false;
}

// Called only once a write is known to go out, so a repeated plain uniform value does not mark the
// fragment state as changed.
void countUniformWrite(const Program& program) {
  ++glCalls().uniformWrites;
  if (program.stage == Stage::Fragment) glFragmentStateChanged(kGlFragmentUniform);
}

// `elements` vectors of 1 to 4 floats each.
void setVectors(const ProgramParameter* parameter, int components, GLsizei elements, const float* values) {
  if (holdsAlready(parameter, values, static_cast<size_t>(components) * static_cast<size_t>(elements))) return;
  // The glProgramUniform calls name their program, so a write needs no bind and leaves the
  // pipeline as it is.
  const GLuint program = parameter->program->gl;
  const GLint location = parameter->location;
  countUniformWrite(*parameter->program);
  switch (components) {
    case 1:
      glProgramUniform1fv(program, location, elements, values);
      break;
    case 2:
      glProgramUniform2fv(program, location, elements, values);
      break;
    case 3:
      glProgramUniform3fv(program, location, elements, values);
      break;
    default:
      glProgramUniform4fv(program, location, elements, values);
      break;
  }
}

GLbitfield stageBit(Stage stage) {
  return stage == Stage::Vertex ? GL_VERTEX_SHADER_BIT : GL_FRAGMENT_SHADER_BIT;
}

// Location -1 covers uniform blocks, and a GL name of 0 covers a program that failed to build.
bool writableUniform(const ProgramParameter* parameter) {
  return parameter != nullptr && parameter->uniform && parameter->program != nullptr &&
         parameter->program->gl != 0 && parameter->location >= 0;
}

void deleteBlockBuffers(Program& p) {
  if (!p.blockBuffers.empty())
    glDeleteBuffers(static_cast<GLsizei>(p.blockBuffers.size()), p.blockBuffers.data());
  p.blockBuffers.clear();
  p.blockBindings.clear();
  p.blockBytes.clear();
  p.blockRingFrame.clear();
  p.blockRingOffset.clear();
}

bool ringCreate(PaletteRing& ring) {
  // Set before the checks, so that a driver without support is asked once and not at each palette
  // write.
  ring.tried = true;
  if (glFenceSync == nullptr || glClientWaitSync == nullptr || glBindBufferRange == nullptr) return false;
  GLint alignment = 0;
  glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
  if (alignment > 0) ring.alignment = alignment;
  void* memory = nullptr;
  // The result is not needed, since a failure leaves memory null. The mapping is write-only, so
  // blockBytes, not the ring, is where a block's contents can be read back.
  mapPersistentBuffer(kRingSlots * kRingSlotBytes, false, &ring.buffer, &memory);
  ring.memory = static_cast<uint8_t*>(memory);
  if (ring.memory == nullptr) {
    QV_LOG_WARN("gpu programs: no mapped palette ring; palettes renew their block's storage at each write");
    return false;
  }
  return true;
}

void ringDestroy(PaletteRing& ring) {
  for (GLsync& f : ring.fences) {
    if (f != nullptr) glDeleteSync(f);
    f = nullptr;
  }
  if (ring.buffer != 0) {
    glBindBuffer(GL_COPY_WRITE_BUFFER, ring.buffer);
    glUnmapBuffer(GL_COPY_WRITE_BUFFER);
    glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    glDeleteBuffers(1, &ring.buffer);
  }
  // Also clears tried and restarts the frame serial, so a ring can be created again after a new
  // registryInit.
  ring = PaletteRing{};
}

// Puts the block's bytes at a fresh offset of the current slot; false when the ring is missing or the
// slot is full (the caller then renews the block's own storage).
bool ringPut(const Program& p, size_t block) {
  PaletteRing& ring = registry().ring;
  if (!ring.tried) ringCreate(ring);
  if (ring.memory == nullptr) return false;
  const std::vector<uint8_t>& bytes = p.blockBytes[block];
  const GLintptr size = static_cast<GLintptr>(bytes.size());
  // Rounds up to the alignment: with 256, a fill of 100 gives (100 + 255) / 256 * 256 = 256, while
  // 0 and 256 stay put.
  const GLintptr at = (ring.used + ring.alignment - 1) / ring.alignment * ring.alignment;
  // Tested before anything is changed, so a palette that does not fit leaves the slot's fill alone
  // and a smaller one may still go in.
  if (at + size > kRingSlotBytes) {
    if (!ring.overflowLogged)
      QV_LOG_WARN("gpu programs: a frame's palettes pass the ring's %lld bytes a frame",
                  static_cast<long long>(kRingSlotBytes));
    ring.overflowLogged = true;
    return false;
  }
  // Slot 2 with a position of 256 gives 2 * 4194304 + 256 = 8388864.
  const GLintptr offset = ring.slot * kRingSlotBytes + at;
  // The mapping is coherent, so draws issued afterwards see these bytes without a flush or a
  // barrier.
  std::memcpy(ring.memory + offset, bytes.data(), bytes.size());
  ring.used = at + size;
  p.blockRingFrame[block] = ring.frame;
  p.blockRingOffset[block] = offset;
  return true;
}

// The block's buffer as the next draw must read it: its range of the ring when it went there this
// frame, else its own buffer, which then holds its bytes.
void bindBlock(const Program& p, size_t block) {
  const PaletteRing& ring = registry().ring;
  // An older frame number means the recorded offset lies in a slot that is no longer current, so
  // it is not used.
  if (ring.memory != nullptr && p.blockRingFrame[block] == ring.frame) {
    glBindBufferRange(GL_UNIFORM_BUFFER, p.blockBindings[block], ring.buffer, p.blockRingOffset[block],
                      static_cast<GLsizeiptr>(p.blockBytes[block].size()));
  } else {
    glBindBufferBase(GL_UNIFORM_BUFFER, p.blockBindings[block], p.blockBuffers[block]);
  }
}

// Leading blanks are skipped, but the word must match exactly from there, so "# include" with a
// space does not count as an include.
bool lineStartsWith(const std::string& line, const char* word) {
  const size_t first = line.find_first_not_of(" \t");
  return first != std::string::npos && line.compare(first, std::strlen(word), word) == 0;
}

// The header's include rule. Each replaced line leaves a newline behind so that compiler messages
// keep the source's line numbers (an included text shifts the lines after it).
std::string resolveIncludes(const char* source, const char* path) {
  const std::string text = source;
  const std::string pathText = path != nullptr ? path : "";
  const size_t slash = pathText.find_last_of('/');
  // Keeps the trailing slash: "a/b.vert" gives "a/". Without a slash the folder is empty, and the
  // quoted name is looked up as it stands.
  const std::string folder = slash == std::string::npos ? "" : pathText.substr(0, slash + 1);
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    // For the last line this passes the end of the text and stops the loop. A last line without a
    // newline gains one.
    at = end + 1;
    if (lineStartsWith(line, "#extension GL_GOOGLE_include_directive")) {
      out += '\n';
      continue;
    }
    if (!lineStartsWith(line, "#include")) {
      out += line;
      out += '\n';
      continue;
    }
    const size_t open = line.find('"');
    // Without an opening quote this stays npos, so an include line without quotes becomes a blank
    // line.
    const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close != std::string::npos) {
      const std::string name = folder + line.substr(open + 1, close - open - 1);
      // The included text is appended as stored and not scanned again, so include lines inside it
      // would not be resolved.
      if (const qvshaders::EmbeddedShader* included = qvshaders::embeddedShaderByPath(name.c_str()))
        out.append(reinterpret_cast<const char*>(included->source), included->size);
    }
    out += '\n';
  }
  return out;
}

bool writableInput(const ProgramParameter* parameter) {
  return parameter != nullptr && !parameter->uniform && parameter->location >= 0;
}

}  // namespace

bool registryInit() {
  Registry& r = registry();
  if (r.up) return true;
  if (!contextCurrent()) {
    QV_LOG_ERROR("gpu programs: no GL context is current");
    return false;
  }
  if (!entryPointsLoaded()) {
    QV_LOG_ERROR("gpu programs: the GL driver has no separable programs");
    return false;
  }
  glGenProgramPipelines(1, &r.pipeline);
  // A program set with glUseProgram takes precedence over a bound pipeline, so it must be cleared
  // for the pipeline to have effect. The records below are then reset to match GL.
  glUseProgram(0);
  glBindProgramPipeline(0);
  r.bound[0] = r.bound[1] = nullptr;
  r.applied[0] = r.applied[1] = nullptr;
  r.pipelineBound = false;
  r.up = true;
  return true;
}

void registryShutdown() {
  Registry& r = registry();
  if (!r.up) return;
  // Asking for no program in both stages makes programsApply unbind the pipeline object before the
  // programs and the object itself are deleted.
  programBind(Stage::Vertex, nullptr);
  programBind(Stage::Fragment, nullptr);
  programsApply();
  for (const std::unique_ptr<Program>& p : r.programs) {
    deleteBlockBuffers(*p);
    if (p->gl != 0) glDeleteProgram(p->gl);
  }
  r.programs.clear();
  // Comes after the programs are gone, because it restarts the frame serial that their blocks
  // compare against.
  ringDestroy(r.ring);
  glDeleteProgramPipelines(1, &r.pipeline);
  r.pipeline = 0;
  // Cleared last: programBind and programsApply return at once when it is false, which would skip
  // the unbinding above.
  r.up = false;
}

bool registryIsUp() { return registry().up; }

// Works before registryInit, needing only a current context. A higher major version passes
// whatever its minor; an equal major needs at least the minor.
bool latestGlslAvailable() {
  if (!contextCurrent() || !entryPointsLoaded()) return false;
  const char* text = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
  int major = 0, minor = 0;
  if (!display::parseGlVersion(text, major, minor)) return false;
  return major > kGlslMajor || (major == kGlslMajor && minor >= kGlslMinor);
}

// Can be called before registryInit, and the handler stays set across a shutdown. There is one
// handler, so a second call replaces the first.
void setErrorHandler(ErrorHandler handler, void* context) {
  registry().errorHandler = handler;
  registry().errorContext = context;
}

const std::string& lastListing() { return registry().lastListing; }

// Belongs after the last draw of a frame, because the fence set here covers only the commands
// issued before it.
void registryNextFrame() {
  PaletteRing& ring = registry().ring;
  if (ring.memory == nullptr) return;
  // A slot without writes has nothing the GPU could still be reading, so it gets no fence.
  if (ring.used > 0) {
    if (ring.fences[ring.slot] != nullptr) glDeleteSync(ring.fences[ring.slot]);
    ring.fences[ring.slot] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  }
  // Slots go 0, 1, 2, 0, so frame 4 enters the slot of frame 1.
  ring.slot = (ring.slot + 1) % kRingSlots;
  ring.used = 0;
  // Makes the ring offsets recorded so far stale at once; programsApply copies a block again when
  // its program is next used.
  ++ring.frame;
  // Waits on the slot being entered, before its first write. The CPU stalls here only if the GPU
  // has not finished the frame three back. finishFence deletes the fence, hence the null.
  if (GLsync fence = ring.fences[ring.slot]; fence != nullptr) {
    finishFence(fence);
    ring.fences[ring.slot] = nullptr;
  }
}

Program* programCreateFromResource(Stage stage, const char* resourceName, const char* entry) {
  const qvshaders::EmbeddedShader* shader = qvshaders::embeddedShaderByResource(resourceName);
  if (shader == nullptr) {
    QV_LOG_WARN("gpu programs: no built-in source \"%s\"", resourceName != nullptr ? resourceName : "");
    return nullptr;
  }
  if (entry != nullptr && std::strcmp(entry, "main") != 0) {
    QV_LOG_ERROR("gpu programs: %s: entry \"%s\" (GLSL programs start at main)", shader->path, entry);
    return nullptr;
  }
  const char* source = reinterpret_cast<const char*>(shader->source);
  // A source without includes goes on uncopied. The search reads to a terminating null, which the
  // embedded text must have.
  if (std::strstr(source, "#include") == nullptr) return programCreateFromSource(stage, source, shader->path);
  const std::string resolved = resolveIncludes(source, shader->path);
  return programCreateFromSource(stage, resolved.c_str(), shader->path);
}

// Returns null only when the registry is down or there is no source. A failed build still returns
// a program, so callers must ask programUsable.
Program* programCreateFromSource(Stage stage, const char* source, const char* label) {
  Registry& r = registry();
  if (!r.up || source == nullptr) return nullptr;
  auto p = std::make_unique<Program>();
  p->stage = stage;
  p->label = label != nullptr ? label : "";
  p->usable = build(*p, source);
  if (p->usable) collectParameters(*p);
  r.programs.push_back(std::move(p));
  return r.programs.back().get();
}

void programDestroy(Program* program) {
  Registry& r = registry();
  if (program == nullptr) return;
  // Compares addresses without reading through the pointer, so one that is not in the list is not
  // dereferenced.
  auto it = std::find_if(r.programs.begin(), r.programs.end(),
                         [program](const std::unique_ptr<Program>& p) { return p.get() == program; });
  if (it == r.programs.end()) {
    QV_LOG_WARN("gpu programs: destroy of an unknown program ignored");
    return;
  }
  const int stage = static_cast<int>(program->stage);
  if (r.bound[stage] == program) programBind(program->stage, nullptr);
  // Cleared at once and not left to programsApply: a later Program allocated at the same address
  // would compare equal to the stale record and be taken as already set.
  if (r.applied[stage] == program) {
    ++glCalls().programBinds;
    glUseProgramStages(r.pipeline, stageBit(program->stage), 0);
    r.applied[stage] = nullptr;
  }
  deleteBlockBuffers(*program);
  if (program->gl != 0) glDeleteProgram(program->gl);
  // Ends the life of the program's parameters too, so pointers obtained from programParameter must
  // not be used after this.
  r.programs.erase(it);
}

bool programUsable(const Program* program) { return program != nullptr && program->usable; }

Stage programStage(const Program* program) { return program != nullptr ? program->stage : Stage::Vertex; }

uint32_t programGlName(const Program* program) { return program != nullptr ? program->gl : 0; }

int programParameterCount(const Program* program) {
  return program != nullptr ? static_cast<int>(program->parameters.size()) : 0;
}

const ProgramParameter* programParameter(const Program* program, int index) {
  if (program == nullptr || index < 0 || index >= static_cast<int>(program->parameters.size()))
    return nullptr;
  return &program->parameters[static_cast<size_t>(index)];
}

// An exact, case-sensitive match on the name without its array suffix. Inputs come first in the
// list, so an input wins over a uniform of the same name.
const ProgramParameter* programFindParameter(const Program* program, const char* name) {
  if (program == nullptr || name == nullptr) return nullptr;
  for (const ProgramParameter& q : program->parameters) {
    if (q.name == name) return &q;
  }
  return nullptr;
}

void programBind(Stage stage, const Program* program) {
  Registry& r = registry();
  if (!r.up) return;
  // An unusable program, or one of the other stage, is recorded as none instead of leaving the
  // earlier program bound.
  const Program* p = (program != nullptr && program->usable && program->stage == stage) ? program : nullptr;
  r.bound[static_cast<int>(stage)] = p;
}

void programsApply() {
  Registry& r = registry();
  if (!r.up) return;
  if (r.bound[0] == nullptr && r.bound[1] == nullptr) {
    // The fixed pipeline; the pipeline object keeps its stages for the next programs.
    if (r.pipelineBound) {
      glFragmentStateChanged(kGlFragmentProgram);
      glBindProgramPipeline(0);
    }
    r.pipelineBound = false;
    return;
  }
  if (!r.pipelineBound) {
    glFragmentStateChanged(kGlFragmentProgram);
    glBindProgramPipeline(r.pipeline);
  }
  r.pipelineBound = true;
  for (const Stage stage : {Stage::Vertex, Stage::Fragment}) {
    const int s = static_cast<int>(stage);
    const Program* p = r.bound[s];
    const bool changed = r.applied[s] != p;
    if (changed) {
      ++glCalls().programBinds;
      if (stage == Stage::Fragment) glFragmentStateChanged(kGlFragmentProgram);
      // Name 0 empties the stage, so that a program left from an earlier draw does not run beside
      // the other stage's.
      glUseProgramStages(r.pipeline, stageBit(stage), p != nullptr ? p->gl : 0);
      r.applied[s] = p;
    }
    if (p == nullptr) continue;
    for (size_t b = 0; b < p->blockBuffers.size(); ++b) {
      // A block last written in an earlier frame goes into this frame's slot again: its old range may
      // be rewritten before this frame's draws are done.
      const bool stale = p->blockRingFrame[b] != 0 && p->blockRingFrame[b] != r.ring.frame;
      // A block written in frame 7 and drawn in frame 8 is copied to the new slot from blockBytes;
      // frame 0, the mark for its own buffer, is not stale.
      if (stale) ringPut(*p, b);
      // Otherwise the binding still holds: a write to a program already in the pipeline binds its
      // block itself.
      if (changed || stale) bindBlock(*p, b);
    }
  }
}

// Answers with the program asked for, which reaches the pipeline only at the next programsApply.
const Program* programBound(Stage stage) { return registry().bound[static_cast<int>(stage)]; }

bool parameterSetFloats(const ProgramParameter* parameter, const float* values, int count) {
  if (!writableUniform(parameter) || values == nullptr || count < 1) return false;
  const int components = vectorComponents(parameter->glType);
  if (components == 0) return false;
  float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Missing components become 0 and surplus ones are ignored: two floats (1, 2) sent to a vec4
  // arrive as (1, 2, 0, 0).
  std::copy_n(values, std::min(count, components), v);
  setVectors(parameter, components, 1, v);
  return true;
}

bool parameterSetRows(const ProgramParameter* parameter, const float* values, int count) {
  if (!writableUniform(parameter) || values == nullptr) return false;
  const GLuint gl = parameter->program->gl;
  const GLint at = parameter->location;
  // GL_TRUE: the data is row by row, which is how the renderer keeps its matrices.
  const bool matrix = (parameter->glType == GL_FLOAT_MAT4 && count == 16) ||
                      (parameter->glType == GL_FLOAT_MAT3x4 && count == 12) ||
                      (parameter->glType == GL_FLOAT_MAT4x3 && count == 12);
  // A matrix needs its exact float count. GLSL's mat3x4 has 3 columns of 4 rows, so its 12 floats
  // are read as 4 rows of 3.
  if (matrix) {
    if (holdsAlready(parameter, values, static_cast<size_t>(count))) return true;
    countUniformWrite(*parameter->program);
    if (parameter->glType == GL_FLOAT_MAT4) glProgramUniformMatrix4fv(gl, at, 1, GL_TRUE, values);
    else if (parameter->glType == GL_FLOAT_MAT3x4) glProgramUniformMatrix3x4fv(gl, at, 1, GL_TRUE, values);
    else glProgramUniformMatrix4x3fv(gl, at, 1, GL_TRUE, values);
    return true;
  }
  const int components = vectorComponents(parameter->glType);
  if (components == 0 || count < components) return false;
  // Whole vectors only, capped at the array: 22 floats for a vec4 array of 3 give min(22 / 4, 3) =
  // 3 elements, and the rest is dropped.
  setVectors(parameter, components, std::min(count / components, parameter->arraySize), values);
  return true;
}

bool parameterSetMatrixArrayRows(const ProgramParameter* parameter, const float* values, int elements) {
  if (parameter != nullptr && parameter->block >= 0 && parameter->program != nullptr && values != nullptr) {
    // A block that is not a plain matrix palette has arraySize 0, so n is at most 0 and the write
    // is refused.
    const GLsizei n = std::min(elements, parameter->arraySize);
    if (n <= 0) return false;
    // Row-major std140 storage: the rows go in as they are; the elements not written keep their
    // values. Each draw writes its own palette: into the ring (see PaletteRing), or, without one, into
    // fresh storage filled whole, which needs no wait for the draws that read the old.
    const Program& p = *parameter->program;
    const auto block = static_cast<size_t>(parameter->block);
    std::vector<uint8_t>& bytes = p.blockBytes[block];
    // Two matrices copy 2 * 64 = 128 bytes; the block's own size caps the copy.
    const size_t written = std::min(bytes.size(), static_cast<size_t>(n) * 64);
    std::memcpy(bytes.data(), values, written);
    // Palettes are not compared with their last value, so each write counts, even one with the
    // same bytes.
    countUniformWrite(p);
    if (!ringPut(p, block)) {
      // Marks the bytes as being in the block's own buffer, so bindBlock picks that buffer and
      // programsApply does not treat the block as stale.
      p.blockRingFrame[block] = 0;
      glBindBuffer(GL_UNIFORM_BUFFER, p.blockBuffers[block]);
      {
        platform::gpu::GlDriverScope driverTime;
        ++glCalls().bufferStorage;
        glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_DYNAMIC_DRAW);
      }
      glBindBuffer(GL_UNIFORM_BUFFER, 0);
    }
    // The data has moved to a new offset or buffer, so a program already in the pipeline needs its
    // binding point updated now. For other programs programsApply does it when they are put in.
    if (registry().applied[static_cast<int>(p.stage)] == &p) bindBlock(p, block);
    return true;
  }
  if (!writableUniform(parameter) || values == nullptr || parameter->glType != GL_FLOAT_MAT4) return false;
  const GLsizei n = std::min(elements, parameter->arraySize);
  if (n <= 0) return false;
  // Sixteen floats a matrix. A write with another element count differs in size from the held
  // value, so it is sent.
  if (holdsAlready(parameter, values, static_cast<size_t>(n) * 16)) return true;
  countUniformWrite(*parameter->program);
  glProgramUniformMatrix4fv(parameter->program->gl, parameter->location, n, GL_TRUE, values);
  return true;
}

bool parameterSetSampler(const ProgramParameter* parameter, int unit) {
  if (!writableUniform(parameter) || parameter->category != 2 || unit < 0) return false;
  // The unit's bits are carried in a float only to share the comparison in holdsAlready; no
  // numeric conversion takes place, and GL gets the integer itself.
  const float bits = std::bit_cast<float>(unit);
  if (holdsAlready(parameter, &bits, 1)) return true;
  countUniformWrite(*parameter->program);
  glProgramUniform1i(parameter->program->gl, parameter->location, unit);
  return true;
}

// Acts on the vertex array state bound at the time, not on the program, so an array stays enabled
// when another program is bound.
bool parameterEnableArray(const ProgramParameter* parameter) {
  if (!writableInput(parameter)) return false;
  glEnableVertexAttribArray(static_cast<GLuint>(parameter->location));
  return true;
}

bool parameterDisableArray(const ProgramParameter* parameter) {
  if (!writableInput(parameter)) return false;
  glDisableVertexAttribArray(static_cast<GLuint>(parameter->location));
  return true;
}

bool parameterSetPointer(const ProgramParameter* parameter, int components, uint32_t glType, int stride,
                         const void* pointer) {
  if (!writableInput(parameter) || components < 1 || components > 4 || stride < 0) return false;
  // GL_FALSE leaves integer data unscaled, so a byte of 255 reaches the shader as 255.0. A stride
  // of 0 means tightly packed, and with an array buffer bound GL reads the pointer as an offset
  // into it.
  glVertexAttribPointer(static_cast<GLuint>(parameter->location), components, glType, GL_FALSE, stride,
                        pointer);
  return true;
}

}  // namespace platform::gpu
