#pragma once
// GPU interface layer: programs and buffers. Programs are compiled at run time from the GLSL sources
// built into the executable (platform/gpu/ProgramRegistry.h), each with a parameter table; they are
// registered with a shader patcher under program ids; vertex-program instances bind vertex inputs
// to streams and fragment-program instances carry blend state; binding an instance makes it current
// in the context. Three tables of 512 slots hold every live program and instance: a full table
// leaves an object unregistered (it still works, but libWinCgRelease does not free it).

#include <cstddef>
#include <cstdint>

#include "graphics/gpu/LibWinTypes.h"

// Set-up -------------------------------------------------------------------------------------------
// Starts the program registry and creates the context. When the GL context lacks the GLSL version of
// the built-in programs, the software flag is set (LibWinHost.h). False (logged) without a usable GL
// context.
bool libWinCgInit();
// Resets both stages, frees every registered instance and program and the context.
bool libWinCgRelease();
// Null before libWinCgInit.
LibWinContext* libWinGetContext();
// Logs the last compiler listing after a failed compile or link.
void CheckCgError();

// Programs -----------------------------------------------------------------------------------------
// The program of the built-in source named by the path ("custom_shader/libs/clear_v.cg" loads
// "IDR_CLEAR_V.CG"), or null when there is none. A source that does not compile still gives a
// program, whose handle is null.
LibWinProgram* libWinCgCreateVertexProgramFromFile(const char* path, const char* entry);
LibWinProgram* libWinCgCreateFragmentProgramFromFile(const char* path, const char* entry);
LibWinProgram* libWinCreateVertexProgramFromFile(const char* path, const char* entry);
LibWinProgram* libWinCreateFragmentProgramFromFile(const char* path, const char* entry);
// The file part of a path: what follows the last "/" or "\" before the first "."; the whole path when
// no separator precedes the dot or the only one is the first character; empty without a dot. False
// when it does not fit `size` (the output is then empty).
bool libWinPathFileName(const char* path, char* out, size_t size);
// Takes one reference; at 0 the program is destroyed and freed (true). False when the count was not
// positive.
bool libWinCgDestroyProgram(LibWinProgram* program);

int32_t libWinRegisterProgram(LibWinShaderPatcher* patcher, LibWinProgram* program, LibWinProgramId** outId);
int32_t libWinUnregisterProgram(LibWinShaderPatcher* patcher, LibWinProgramId* id);
LibWinProgram* sceGxmShaderPatcherGetProgramFromId(const LibWinProgramId* id);

int32_t libWinProgramGetParameterCount(const LibWinProgram* program);
// Null outside 0..count-1.
const LibWinParameter* libWinProgramGetParameter(const LibWinProgram* program, int32_t n);
// Exact name, first match; null for a null program or one that did not compile.
const LibWinParameter* libWinProgramFindParameter(const LibWinProgram* program, const char* name);
// Console semantic codes: 4 blend indices, 5 blend weight, 6 colour, 9 normal, 11 position, 13 tangent,
// 14 texture coordinate, above 14 "DUMMY"; others give null. The first entry of that semantic and index.
const LibWinParameter* libWinProgramFindParameterBySemantic(const LibWinProgram* program, int32_t code,
                                                            int32_t index);
const char* libWinParameterGetName(const LibWinParameter* parameter);
int32_t libWinParameterGetCategory(const LibWinParameter* parameter);
int32_t libWinParameterGetResourceIndex(const LibWinParameter* parameter);

// Instances ----------------------------------------------------------------------------------------
// Converts the attribute formats in place to GL types (unsupported codes up to 10 are caller errors
// and stay as they are); creates the instance when the id holds a program and attributes and out are
// given. Clears the patcher's word.
int32_t libWinCreateVertexProgram(LibWinShaderPatcher* patcher, const LibWinProgramId* id,
                                  LibWinVertexAttribute* attributes, int32_t attributeCount,
                                  const LibWinVertexStream* streams, int32_t streamCount,
                                  LibWinVertexProgram** out);
// The instance with the blend state of the description (none: all channels, no blending). Programs
// whose path holds "ism" or "prim_dtf", or any of "texture_f", "texture_sf_f", "texture_uni_f",
// "texture_uni_sf_f", discard fragments of alpha 0; the rest pass every fragment.
int32_t libWinCreateFragmentProgram(LibWinShaderPatcher* patcher, const LibWinProgramId* id,
                                    int32_t outputFormat, int32_t multisampleMode,
                                    const LibWinBlendInfo* blend, const LibWinProgram* vertexProgram,
                                    LibWinFragmentProgram** out);
int32_t libWinReleaseVertexProgram(LibWinShaderPatcher* patcher, LibWinVertexProgram* instance);
int32_t libWinReleaseFragmentProgram(LibWinShaderPatcher* patcher, LibWinFragmentProgram* instance);

// Null, or an instance whose program did not compile, leaves the stage unbound. Setting a fragment
// program resets the fragment state first, so textures are set after it.
void libWinSetVertexProgram(LibWinContext* context, LibWinVertexProgram* instance);
void libWinSetFragmentProgram(LibWinContext* context, LibWinFragmentProgram* instance);
// The current instance of that stage stands in for its uniform buffer.
int32_t libWinGetVertexUniformBuffer(LibWinContext* context, void** out);
int32_t libWinGetFragmentUniformBuffer(LibWinContext* context, void** out);
void* libWinGetUniformBufferNull();

void libWinResetVertexState(LibWinContext* context);
// Unbinds the fragment program and its textures; alpha test and blending off, blend factors zero,
// colour mask all on.
void libWinResetFragmentState(LibWinContext* context);
// The alpha test, blend and colour mask the fragment program sets (and its reset) are recorded and
// reach the context here, only where they differ from what it holds; the layer calls it before each
// draw and clear. Code that sets those states itself must put them back, or call the forget below.
void libWinApplyFragmentFixedState();
void libWinForgetFragmentFixedState();
// The fragment reset, then 2D texturing off on all 32 units.
void libWinResetFragmentStateAll(LibWinContext* context);
void libWinResetState(LibWinContext* context);

// Uniforms, textures and streams -------------------------------------------------------------------
// Count 1 to 4 sets a vector, 12 or 16 a matrix given row by row; other counts do nothing. The buffer
// and the first component are not used.
int32_t libWinSetUniformData(void* uniformBuffer, const LibWinParameter* parameter, uint32_t firstComponent,
                             uint32_t componentCount, const float* data);
// The matrix-array parameter of that index of the current vertex program, row by row; the range
// variant writes at most `elementCount` elements. False without a current vertex program or for an
// index out of range.
bool libWinSetUniformMatrixArray(LibWinContext* context, int32_t parameterIndex, const float* data);
bool libWinSetUniformMatrixArrayRange(LibWinContext* context, int32_t parameterIndex, int32_t elementCount,
                                      const float* data);
// Binds a texture to the unit-th sampler of the current fragment program; applied at the next draw.
int32_t libWinSetFragmentTexture(LibWinContext* context, uint32_t unit, const GpuTexture* texture);
void libWinBindFragmentTexture(LibWinContext* context, uint32_t unit, const LibWinTexture* texture);
// Points the current vertex program's inputs of that stream at client memory (stream 0 first forgets
// every enabled input). False without a current vertex program.
bool libWinSetVertexStream(LibWinContext* context, uint32_t streamIndex, const void* data);
bool libWinSetVertexAttribs(LibWinContext* context, uint32_t streamIndex, const void* data);
// The same from a buffer object (byte offsets into it); with the vendor flag clear, as the client
// variant with `data`.
bool libWinSetVertexStreamBuffer(LibWinContext* context, uint32_t streamIndex, const void* data,
                                 uint32_t buffer);
bool libWinSetVertexAttribsBuffer(LibWinContext* context, uint32_t streamIndex, const void* data,
                                  uint32_t buffer);
// Always from the buffer object, whatever the vendor flag, starting `byteOffset` bytes into it (the
// streamed buffers of LibWinStreamBuffer.h). False without a current vertex program or buffer.
bool libWinSetVertexStreamAt(LibWinContext* context, uint32_t streamIndex, uint32_t buffer, uint32_t byteOffset);

// Buffers (nothing, and false, while the vendor flag is clear) -------------------------------------
// A static buffer of size x count bytes filled with the data; the name is written when nonzero.
bool CreateVertexBuffer(const void* data, uint32_t elementSize, uint32_t elementCount, uint32_t* outName);
bool libWinCreateVertexBuffer(const void* data, uint32_t elementSize, uint32_t elementCount,
                              uint32_t* outName);
bool CreateIndexBuffer(const void* data, uint32_t elementSize, uint32_t elementCount, uint32_t* outName);
bool libWinCreateIndexBuffer(const void* data, uint32_t elementSize, uint32_t elementCount,
                             uint32_t* outName);
bool DeleteVertexBuffer(uint32_t name);
bool libWinDeleteVertexBuffer(uint32_t name);
bool DeleteIndexBuffer(uint32_t name);
bool libWinDeleteIndexBuffer(uint32_t name);
bool libWinUpdateVertexBuffer(const void* data, uint32_t elementSize, uint32_t elementCount, uint32_t name);
bool libWinUpdateIndexBuffer(const void* data, uint32_t elementSize, uint32_t elementCount, uint32_t name);
bool libWinBindIndexBuffer(LibWinContext* context, uint32_t name);
