#pragma once
// Our stand-in for the shader runtime the renderer was written against. Programs are compiled from
// the GLSL sources built into the executable (shaders/EmbeddedShaders.h), one stage per program, and
// each gets a parameter table walked from the GL program's active vertex inputs and uniforms. Every
// program is a separable GL program bound into one pipeline object, so either stage can be bound,
// and its uniforms written, on its own, as the renderer expects.
//
// Parameter table order. Two passes: first the vertex inputs in ascending location, then the
// uniforms in ascending location (an array is one parameter). GL promises no order of its own, so
// every embedded source gives each input and uniform an explicit `layout(location = N)` in
// declaration order; samplers are therefore counted in source order. The per-category semantic
// counters start again at 0 in each pass. Uniform blocks follow the uniforms, one parameter each under
// the block's name (category 1, type GL_UNIFORM_BLOCK, no location); a block holding one row-major
// mat4 array takes matrix-array writes (arraySize is its element count), so large matrix palettes live
// in uniform buffers. Each write goes to a fresh range of one mapped ring shared by all programs
// (a buffer of the block's own where the driver has no such mapping); binding the program binds each
// block's latest range. registryNextFrame() ends the ring's frame.
//
// Includes. A line `#include "name"` is replaced by the built-in source of that name in the including
// source's folder, or by nothing when there is none; `#extension GL_GOOGLE_include_directive` lines
// (which let glslangValidator read such sources) are dropped.
//
// Semantics. GLSL inputs carry none, so an input's name gives it: the name in capitals, underscores
// removed, is searched for these words in this order, and the first one found is the semantic:
//   "DUMMY" (category 0), "POSITION" (1), "NORMAL" (2), "COLOR" (3), "TANGENT" (4),
//   "BLENDWEIGHT" (5), "BLENDINDICES" (6), "TEXCOORD" (7).
// None found gives the empty semantic (category 0). aPosition -> POSITION, in_texcoord_a -> TEXCOORD,
// aBlendIndices -> BLENDINDICES. Uniforms have no semantic. An input's semantic index is the number
// of parameters of its category before it in the same pass (aTexcoord0, aTexcoord1 -> 0, 1).
//
// Everything here runs on the thread whose GL context is current (the main thread).

#include <cstdint>
#include <string>
#include <vector>

namespace platform::gpu {

enum class Stage : uint8_t { Vertex = 0, Fragment = 1 };

// The GLSL version every embedded program is written in.
constexpr int kGlslMajor = 4;
constexpr int kGlslMinor = 30;

struct Program;

struct ProgramParameter {
  const Program* program = nullptr;  // owner
  std::string name;                  // without "[0]" for arrays
  int32_t index = 0;                 // position in the table
  int32_t location = -1;
  uint32_t glType = 0;    // GL_FLOAT_VEC2, GL_SAMPLER_2D ...
  int32_t arraySize = 1;  // elements of an array, 1 otherwise
  bool uniform = false;   // false: a vertex input
  int32_t category = 0;   // 1 numeric, 2 sampler, 0 anything else
  int32_t typeCode = 0;   // 1 float, 2 vec2, 3 vec3, 4 vec4, 5 mat4, 6 to 10 samplers 1D, 2D, 3D, RECT, CUBE
  std::string semantic;   // the word found by the naming rule, empty for none
  int32_t semanticCategory = 0;
  int32_t semanticIndex = 0;
  int32_t block = -1;  // a uniform block's ordinal in its program, -1 for anything else
  // What the program holds from the last write (raw bits; empty before the first): a write of the
  // same value is skipped, as the driver would otherwise take it as a state change.
  mutable std::vector<uint32_t> held;
};

// Creates the pipeline object the stages are bound into. False (logged) without a current GL context
// that has separable programs. A second call while up does nothing and succeeds.
bool registryInit();
// Unbinds both stages and destroys every program still alive.
void registryShutdown();
// Once a frame, after its last draw: fences the frame's palette writes and waits, if it must, until
// the driver is through with the part of the ring the next frame writes into.
void registryNextFrame();
bool registryIsUp();

// The "latest profile" question: does the context offer the GLSL version above with separable
// programs?
bool latestGlslAvailable();

// Called on every compile or link failure with the reason and the compiler's listing.
using ErrorHandler = void (*)(const char* error, const char* listing, void* context);
void setErrorHandler(ErrorHandler handler, void* context);
// The listing of the last failed compile or link (empty when none failed yet).
const std::string& lastListing();

// Compiles the built-in source of that resource name ("IDR_CLEAR_V.CG", any case). Null when no such
// source is built in, when the entry is not "main" (GLSL has no other), or when the registry is down.
// A source that does not compile or link still gives a Program, which is not usable.
Program* programCreateFromResource(Stage stage, const char* resourceName, const char* entry);
// The same from source text; `label` names it in messages.
Program* programCreateFromSource(Stage stage, const char* source, const char* label);
// Unbinds it from its stage first when bound. Null is ignored.
void programDestroy(Program* program);

bool programUsable(const Program* program);
Stage programStage(const Program* program);
uint32_t programGlName(const Program* program);
int programParameterCount(const Program* program);
// Null outside 0..count-1.
const ProgramParameter* programParameter(const Program* program, int index);
// Exact name, first match.
const ProgramParameter* programFindParameter(const Program* program, const char* name);

// Binds the program to its stage; null, or an unusable program, leaves `stage` unbound. With both
// stages unbound the fixed pipeline is back. Binding only records the choice: programsApply() makes
// the context's pipeline match it, setting only the stages that differ, and must come before a draw.
void programBind(Stage stage, const Program* program);
void programsApply();
const Program* programBound(Stage stage);

// Uniform writes; false (nothing written) for a null parameter, an input, or a type that cannot take
// the data. A write of the value the program already holds succeeds without reaching GL. `count` floats set a vector (1 to 4; missing components are 0, extra ones dropped).
bool parameterSetFloats(const ProgramParameter* parameter, const float* values, int count);
// `count` floats given row by row: 16 for a mat4, 12 for a mat3x4 (4 rows of 3) or mat4x3 (3 rows
// of 4); vector arrays take them as consecutive elements.
bool parameterSetRows(const ProgramParameter* parameter, const float* values, int count);
// `elements` row-major 4x4 matrices into a mat4 array or a matrix-palette block (at most its size).
bool parameterSetMatrixArrayRows(const ProgramParameter* parameter, const float* values, int elements);
bool parameterSetSampler(const ProgramParameter* parameter, int unit);

// Vertex inputs as arrays: the pointer is client memory, or an offset into the bound array buffer.
// Integer types are not normalised.
bool parameterEnableArray(const ProgramParameter* parameter);
bool parameterDisableArray(const ProgramParameter* parameter);
bool parameterSetPointer(const ProgramParameter* parameter, int components, uint32_t glType, int stride,
                         const void* pointer);

}  // namespace platform::gpu
