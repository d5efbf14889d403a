#include "graphics/texture/MovieTexture.h"

#include "graphics/gpu/LibWinTexture.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/movie/MmMovie.h"

namespace {

TextureRecord* create(const char* name, int32_t width, int32_t height) {
  TextureRecord* record = gptCreateRaw(name, width, height, 0, 0);
  if (record != nullptr) texPoolSetLinearFilter(record, true);
  return record;
}

uint8_t* lock(TextureRecord* texture, int32_t* width, int32_t* height) {
  GpuTexture* gpu = texPoolGetReadyTexture(texture);
  auto* pixels = static_cast<uint8_t*>(libWinTextureLock(gpu));
  if (pixels == nullptr) return nullptr;
  if (width != nullptr) *width = gptGetWidth(texture);
  if (height != nullptr) *height = gptGetHeight(texture);
  return pixels;
}

void unlock(TextureRecord* texture) { libWinTextureUnlock(texPoolGetReadyTexture(texture)); }

void release(TextureRecord* texture) { gptRelease(texture); }

constexpr MmMovieTextureOps kOps = {create, lock, unlock, release};

}  // namespace

void gptRegisterMovieTexture() { mmMovieSetTextureOps(&kOps); }
