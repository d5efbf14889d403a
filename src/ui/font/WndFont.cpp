// Font slots of the window system: installation with the atlases and the half-width texture from the
// texture pool, the per-frame unmapping and ageing, and asynchronous loading from the archives.

#include "ui/font/WndFont.h"

#include <algorithm>

#include "base/Log.h"
#include "graphics/gpu/Surface.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/memory/LibKelt.h"
#include "runtime/memory/Kelt.h"
#include "ui/core/WndSystemWork.h"

namespace {

// Keeps fonts in numbered slots and moves each slot between empty, loading and installed.
// wndInstFontLoad queues a request, wndFontLoadDone passes the result to wndFontInstall, and
// wndInstFontUnload undoes either stage. A slot is occupied while its file pointer is set and
// waiting while its loading pointer is set, so failure paths must reset both. The glyph cache
// reaches its textures through callbacks that look them up in the slot. The draw pass calls
// wndFontBeginAll before the windows and wndFontFlushAll after them.
constexpr uint32_t kEntryAllocFlags = kKeltFixed | kKeltHigh | kKeltZeroFill;  // 0x1A
constexpr int32_t kLoadPriority = 2;
constexpr int32_t kAtlasDepth = 32;
constexpr uint32_t kWrapClamp = 2;
constexpr uint32_t kFilterLinear = 1;

// User words of a font load: the slot's system, the heap the buffer came from, the buffer.
constexpr int32_t kUserWork = 1;
constexpr int32_t kUserHeap = 2;
constexpr int32_t kUserBuffer = 3;

// Null means a bad index or that the window system is not running, so a non-null result also
// proves that wndGetWork returned a block.
WndFontSlot* slotOf(int32_t slot) {
  WndSystemWork* w = wndGetWork();
  return w != nullptr && slot >= 0 && slot < kWndFontSlots ? &w->fonts[slot] : nullptr;
}

// Turns an atlas handle into a texture of the slot. The half-width texture sits right behind the
// atlases, so with three atlases kFuzHalfAtlas gives textures[3].
TextureRecord* textureFor(const WndFontSlot& s, int32_t index) {
  if (index == kFuzHalfAtlas) return s.atlasCount < kFuzMaxAtlases ? s.textures[s.atlasCount] : nullptr;
  return index >= 0 && index < s.atlasCount ? s.textures[index] : nullptr;
}

// Receives the slot as user pointer, as wndFontInstall registered it. A texture with a surface is
// locked through that surface, and unlockAtlas must make the same choice so that a lock ends on
// the object that took it.
uint8_t* lockAtlas(int32_t index, void* user) {
  TextureRecord* t = textureFor(*static_cast<WndFontSlot*>(user), index);
  if (t == nullptr) return nullptr;
  if (t->surface != nullptr) return static_cast<uint8_t*>(t->surface->Lock(0));
  return static_cast<uint8_t*>(grTextureLock(&t->texture));
}

void unlockAtlas(int32_t index, void* user) {
  TextureRecord* t = textureFor(*static_cast<WndFontSlot*>(user), index);
  if (t == nullptr) return;
  if (t->surface != nullptr)
    t->surface->Unlock(0);
  else
    grTextureUnlock(&t->texture);
}

TextureRecord* makeTexture(const char* name, int32_t w, int32_t h, uint32_t kind) {
  TextureRecord* t = gptCreateRaw(name, w, h, 0, kind);
  if (t == nullptr) return nullptr;
  grTextureSetWrap(&t->texture, kWrapClamp, kWrapClamp);
  if (t->surface != nullptr)
    grTextureSetFilter(t->surface->GetTexture(0), kFilterLinear, kFilterLinear);
  else
    grTextureObjSetFilter(&t->texture, kFilterLinear, kFilterLinear);
  return t;
}

// Releases what an installation made and empties the slot; the file is the caller's.
void clear(WndFontSlot& s) {
  // Walks the whole array instead of stopping at atlasCount, so it also cleans up a half-finished
  // installation and catches the half-width texture. The loading and loadedBlock fields are left
  // alone because the loading functions manage them.
  for (TextureRecord*& t : s.textures) {
    if (t != nullptr) gptRelease(t);
    t = nullptr;
  }
  WndSystemWork* w = wndGetWork();
  if (s.entries != nullptr && w != nullptr && w->interfaceHeap != nullptr) w->interfaceHeap->Free(s.entries);
  s.entries = nullptr;
  s.font.Close();
  s.file = nullptr;
  s.fileSize = 0;
  s.atlasCount = 0;
  s.halfHeight = 0;
}

void freeBlock(CLibKelt* heap, void* block) {
  if (heap != nullptr && block != nullptr && heap->Free(block) != 0)
    QV_LOG_WARN("font: a loaded font file was not a block of its heap");
}

}  // namespace

bool wndFontInstall(int32_t slot, const uint8_t* data, size_t size, int32_t width, int32_t height, int32_t count) {
  WndFontSlot* s = slotOf(slot);
  if (s == nullptr) {
    QV_LOG_WARN("font: slot %d refused (0 to %d, after the window system starts)", slot, kWndFontSlots - 1);
    return false;
  }
  if (s->file != nullptr) {
    QV_LOG_WARN("font: slot %d already holds a font", slot);
    return false;
  }
  if (s->font.Open(data, size) != 0) {
    QV_LOG_ERROR("font: slot %d: the font file (%zu bytes) cannot be used", slot, size);
    return false;
  }
  s->font.SetLockCallbacks(lockAtlas, s);
  s->font.SetUnlockCallback(unlockAtlas);
  const int32_t w = width != 0 ? width : kWndFontDefaultAtlasSide;
  const int32_t h = height != 0 ? height : kWndFontDefaultAtlasSide;
  // The half-width texture takes the handle after the last atlas, so at most seven atlases fit.
  const int32_t n = std::clamp(count != 0 ? count : kWndFontDefaultAtlasCount, 1, kWndFontMaxAtlases);
  // A count of 0 becomes 3, 9 is cut to 7 and -2 is raised to 1; only the cut is logged.
  if (count > kWndFontMaxAtlases) QV_LOG_WARN("font: slot %d: %d atlases cut to %d", slot, count, n);
  // From here on the slot counts as occupied, so each later failure must go through clear. The
  // atlas count has to be set before anything locks a texture, because textureFor checks handles
  // against it.
  s->file = data;
  s->fileSize = size;
  s->atlasCount = n;
  s->font.SetAtlas(w, h, kAtlasDepth, n);
  for (int32_t i = 0; i < n; ++i) {
    s->textures[i] = makeTexture("TexFullFont", w, h, kWndFontFullMemoryKind);
    if (s->textures[i] == nullptr) {
      QV_LOG_ERROR("font: slot %d: glyph atlas %d (%d x %d) cannot be made", slot, i, w, h);
      clear(*s);
      return false;
    }
    // Handle and array index are the same number, which textureFor relies on when a handle comes
    // back through the callbacks.
    s->font.SetAtlasId(i, i);
  }
  WndSystemWork* work = wndGetWork();
  const size_t bytes = s->font.EntryBufferSize();
  if (work->interfaceHeap != nullptr && bytes != 0)
    s->entries = static_cast<FuzCacheEntry*>(work->interfaceHeap->AllocNamed(kEntryAllocFlags, bytes, "wndFontInstall"));
  if (s->entries == nullptr) {
    QV_LOG_ERROR("font: slot %d: no room for %zu bytes of glyph cache", slot, bytes);
    clear(*s);
    return false;
  }
  s->font.SetEntryBuffer(s->entries);
  const int32_t half = s->font.MeasureHalf(w, kAtlasDepth);
  s->halfHeight = half;
  // The half-width texture is optional, and the installation succeeds without it. With atlases 512
  // high, a half height of 300 makes a texture of that height, while 0 or 600 makes none.
  if (half != 0 && half <= h) {
    s->textures[n] = makeTexture("TexHalfFont", w, half, kWndFontHalfMemoryKind);
    if (s->textures[n] == nullptr || !s->font.BuildHalf(n)) {
      // Single-byte glyphs then go through the cache like any other.
      QV_LOG_WARN("font: slot %d: no half-width texture", slot);
      if (s->textures[n] != nullptr) gptRelease(s->textures[n]);
      s->textures[n] = nullptr;
    }
  }
  QV_LOG_INFO("font: slot %d installed: cell %d x %d, %u glyphs, %d atlases of %d x %d, %d cache entries%s", slot,
              s->font.CellWidth(), s->font.CellHeight(), ffuNamedGlyphCount(s->font.File()), n, w, h,
              s->font.Capacity(), s->font.HasHalf() ? ", half-width texture" : "");
  return true;
}

const uint8_t* wndFontUninstall(int32_t slot) {
  WndFontSlot* s = slotOf(slot);
  if (s == nullptr || s->file == nullptr) return nullptr;
  const uint8_t* file = s->file;
  // Must come before clear, because the unlock callback finds its textures through the slot fields
  // that clear wipes.
  s->font.UnlockAtlases();
  clear(*s);
  return file;
}

bool wndFontIsInstalled(int32_t slot) {
  const WndFontSlot* s = slotOf(slot);
  return s != nullptr && s->file != nullptr;
}

CFuzFont* wndFontGet(int32_t slot) {
  WndFontSlot* s = slotOf(slot);
  return s != nullptr && s->file != nullptr ? &s->font : nullptr;
}

TextureRecord* wndFontGetAtlas(int32_t slot, int32_t k) {
  const WndFontSlot* s = slotOf(slot);
  if (s == nullptr || s->file == nullptr || k < 0 || k > s->atlasCount) return nullptr;
  return s->textures[k];
}

int32_t wndFontGetAtlasCount(int32_t slot) {
  const WndFontSlot* s = slotOf(slot);
  return s != nullptr ? s->atlasCount : 0;
}

int32_t wndFontGetHalfHeight(int32_t slot) {
  const WndFontSlot* s = slotOf(slot);
  return s != nullptr ? s->halfHeight : 0;
}

void wndFontBeginAll() {
  for (int32_t slot = 0; slot < kWndFontSlots; ++slot)
    if (CFuzFont* font = wndFontGet(slot)) font->UnlockAtlases();
}

void wndFontFlushAll() {
  for (int32_t slot = 0; slot < kWndFontSlots; ++slot)
    if (CFuzFont* font = wndFontGet(slot)) font->AgeEntries();
}

// Loading -------------------------------------------------------------------------------------------------

bool wndInstFontLoad(int32_t slot, int32_t p1, int32_t p2, int32_t p3, int32_t archive, const char* path) {
  WndFontSlot* s = slotOf(slot);
  WndSystemWork* w = wndGetWork();
  if (s == nullptr || path == nullptr) return false;
  // A second load would overwrite the loading pointer that wndFontLoadDone compares against, so a
  // slot takes one at a time.
  if (s->file != nullptr || s->loading != nullptr) {
    QV_LOG_WARN("font: slot %d is %s; \"%s\" not loaded", slot, s->file != nullptr ? "in use" : "loading", path);
    return false;
  }
  const uint64_t size = fsoGetFileSize(archive, path);
  if (size == 0) {
    QV_LOG_ERROR("font: \"%s\" not found in archive %d", path, archive);
    return false;
  }
  void* buffer = w->resourceHeap != nullptr ? w->resourceHeap->AllocNamed(kKeltFixed, size, "wndInstFontLoad") : nullptr;
  if (buffer == nullptr) {
    QV_LOG_ERROR("font: no room for \"%s\" (%llu bytes)", path, static_cast<unsigned long long>(size));
    return false;
  }
  FileLoadParams params;
  params.params[0] = slot;
  params.params[1] = p1;
  params.params[2] = p2;
  params.params[3] = p3;
  params.user[kUserWork] = reinterpret_cast<intptr_t>(w);
  // The callback may run after the window system has stopped or restarted. The heap and buffer
  // travel with the request so that the memory can still be freed without the slot.
  params.user[kUserHeap] = reinterpret_cast<intptr_t>(w->resourceHeap);
  params.user[kUserBuffer] = reinterpret_cast<intptr_t>(buffer);
  params.capacity = size;
  params.callback = wndFontLoadDone;
  s->loading = fsoCreateRequest(archive, path, buffer, &params, kLoadPriority);
  if (s->loading == nullptr) {
    QV_LOG_ERROR("font: the load of \"%s\" cannot be queued", path);
    freeBlock(w->resourceHeap, buffer);
    return false;
  }
  return true;
}

// Is responsible for the buffer until wndFontInstall succeeds: each early exit frees it, and the
// successful one hands it to the slot as loadedBlock. The result is 1 in either case.
int32_t wndFontLoadDone(void* data, FileLoadRequest* request) {
  auto* heap = reinterpret_cast<CLibKelt*>(fsoGetUserData(request, kUserHeap));
  void* buffer = reinterpret_cast<void*>(fsoGetUserData(request, kUserBuffer));
  char path[kFsoPathMax];
  fsoGetPath(request, path, sizeof path);
  const int32_t slot = fsoGetParam(request, 0);
  WndSystemWork* w = wndGetWork();
  WndFontSlot* s = slotOf(slot);
  // A load the slot no longer waits for (unloaded, or the window system went away) frees its buffer.
  if (w == nullptr || reinterpret_cast<WndSystemWork*>(fsoGetUserData(request, kUserWork)) != w || s == nullptr ||
      s->loading != request) {
    freeBlock(heap, buffer);
    return 1;
  }
  // Cleared before the outcome is known, so that a failed read or installation leaves the slot
  // free for another load.
  s->loading = nullptr;
  if (data == nullptr) {
    QV_LOG_ERROR("font: \"%s\" could not be read; slot %d stays empty", path, slot);
    freeBlock(heap, buffer);
    return 1;
  }
  const size_t size = static_cast<size_t>(fsoGetLoadedSize(request));
  if (!wndFontInstall(slot, static_cast<const uint8_t*>(data), size, fsoGetParam(request, 1),
                      fsoGetParam(request, 2), fsoGetParam(request, 3))) {
    QV_LOG_ERROR("font: \"%s\" not installed; slot %d stays empty", path, slot);
    freeBlock(heap, buffer);
    return 1;
  }
  // Set only for fonts loaded this way. A font installed directly leaves it null, which tells
  // wndInstFontUnload that the file is not its to free.
  s->loadedBlock = buffer;
  return 1;
}

bool wndFontIsLoading(int32_t slot) {
  const WndFontSlot* s = slotOf(slot);
  return s != nullptr && s->loading != nullptr;
}

bool wndInstFontUnload(int32_t slot) {
  WndFontSlot* s = slotOf(slot);
  if (s == nullptr) return false;
  if (s->loading != nullptr) {
    // The request ends with a callback that no longer matches the slot and frees its own buffer.
    FileLoadRequest* request = s->loading;
    // The pointer is cleared before the release, so that even a callback running inside fsoRelease
    // fails the match and leaves the slot alone.
    s->loading = nullptr;
    fsoRelease(request, false);
  }
  // The font is taken down before its file is freed, because the data must outlive the
  // installation. loadedBlock survives this call, since clear does not touch it.
  const uint8_t* file = wndFontUninstall(slot);
  void* block = s->loadedBlock;
  s->loadedBlock = nullptr;
  if (file == nullptr || block == nullptr) return false;
  freeBlock(wndGetWork()->resourceHeap, block);
  return true;
}
