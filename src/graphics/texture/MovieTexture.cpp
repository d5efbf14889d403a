/*
 * Gives the movie layer four operations on pool textures: create, lock, unlock and release. The
 * table has static storage, so the registered pointer stays valid for the whole run.
 */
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
  // Null comes back when the pool has no ready texture or the mapping fails; width and height are
  // then left untouched, so the caller must test the pointer before using them.
  GpuTexture* gpu = texPoolGetReadyTexture(texture);
  if (gpu == nullptr || gpu->texture == nullptr) return nullptr;
  auto* pixels = static_cast<uint8_t*>(libWinTextureLock(gpu));
  if (pixels == nullptr) return nullptr;
  // The size of the buffer just mapped, which is what may be written.
  if (width != nullptr) *width = static_cast<int32_t>(gpu->texture->width);
  if (height != nullptr) *height = static_cast<int32_t>(gpu->texture->height);
  return pixels;
}

void unlock(TextureRecord* texture) { libWinTextureUnlock(texPoolGetReadyTexture(texture)); }

void release(TextureRecord* texture) { gptRelease(texture); }

constexpr MmMovieTextureOps kOps = {create, lock, unlock, release};

}  // namespace

void gptRegisterMovieTexture() { mmMovieSetTextureOps(&kOps); }
