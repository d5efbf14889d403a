#pragma once
// The GLSL programs built into the executable. Each is kept under the program path the game names
// it by ("custom_shader/libs/clear_v.cg") and under its resource name: "IDR_" followed by the file
// name in capitals ("IDR_CLEAR_V.CG"). Sources are NUL-terminated; `size` excludes the terminator.

#include <cstddef>
#include <cstdint>

namespace qvshaders {

enum class ShaderStage : uint8_t { Vertex = 0, Fragment = 1 };

struct EmbeddedShader {
  const char* path;
  const char* resourceName;
  ShaderStage stage;
  const unsigned char* source;
  size_t size;
};

size_t embeddedShaderCount();
// Null past the count.
const EmbeddedShader* embeddedShaderAt(size_t index);
// Exact path as listed; null when no such program is built in.
const EmbeddedShader* embeddedShaderByPath(const char* path);
// Resource names compare without regard to ASCII case.
const EmbeddedShader* embeddedShaderByResource(const char* resourceName);

}  // namespace qvshaders
