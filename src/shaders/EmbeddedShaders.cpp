/*
 * Looks up built-in shader programs by index, path or resource name in one constant table. Both
 * name lookups scan from the front, so the first match wins, and the pointers returned refer to
 * the table itself and are not to be freed.
 */
#include "shaders/EmbeddedShaders.h"

#include <cstring>

namespace qvshaders {

// Without extern, a const at namespace scope would be private to this source file.
extern const EmbeddedShader kEmbeddedShaders[];
extern const size_t kEmbeddedShaderCount;

namespace {

bool equalsIgnoringCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    const char ca = (*a >= 'a' && *a <= 'z') ? static_cast<char>(*a - 'a' + 'A') : *a;
    const char cb = (*b >= 'a' && *b <= 'z') ? static_cast<char>(*b - 'a' + 'A') : *b;
    if (ca != cb) return false;
  }
  // True only if both strings ended together: "IDR_A" against "IDR_AB" stops with a terminator
  // facing 'B' and fails.
  return *a == *b;
}

}  // namespace

size_t embeddedShaderCount() { return kEmbeddedShaderCount; }

const EmbeddedShader* embeddedShaderAt(size_t index) {
  return index < kEmbeddedShaderCount ? &kEmbeddedShaders[index] : nullptr;
}

const EmbeddedShader* embeddedShaderByPath(const char* path) {
  if (path == nullptr) return nullptr;
  for (size_t i = 0; i < kEmbeddedShaderCount; ++i) {
    if (std::strcmp(kEmbeddedShaders[i].path, path) == 0) return &kEmbeddedShaders[i];
  }
  return nullptr;
}

const EmbeddedShader* embeddedShaderByResource(const char* resourceName) {
  if (resourceName == nullptr) return nullptr;
  for (size_t i = 0; i < kEmbeddedShaderCount; ++i) {
    if (equalsIgnoringCase(kEmbeddedShaders[i].resourceName, resourceName)) return &kEmbeddedShaders[i];
  }
  return nullptr;
}

}  // namespace qvshaders
