/*
 * Takes an MA picture from file to screen. A queued read fills a plain buffer, loadDone passes the
 * bytes on to maObjAcceptFile, and maObjBuildWork sets up the play work over the kept copy;
 * maObjSetData and maObjSetCl3Copy join the same path with bytes the caller keeps. Textures sit in
 * two arrays: ownTextures holds what has to be released, drawTextures what is drawn and waited
 * for. Memory and textures go through the current host. maObjInit has to come first, since the
 * other calls test the pointers it clears, and maObjRelease ends the cycle.
 */
#include "anim2d/ma/MaObject.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Log.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/math/HalfFloat.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/cl3/Cl3Upload.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/memory/MlMemory.h"
#include "ui/core/Wnd.h"

namespace {

TextureRecord* poolLoad(int32_t volume, const char* path, int32_t priority) {
  return gptLoadTid(volume, path, nullptr, priority, false, false, false);
}
void poolRelease(TextureRecord* texture) { gptRelease(texture); }
void* heapAlloc(size_t bytes, const char* name) {
  return mlMemory::IsSetUp() ? mlMemory::AllocResourceHigh(bytes, name) : nullptr;
}
void heapFree(void* block) {
  if (block != nullptr) mlMemory::FreeResource(block);
}

constexpr MaObjHost kDefaultHost = {poolLoad, poolRelease, texPoolGetState, gptGetWidth, gptGetHeight, heapAlloc,
                                    heapFree};
const MaObjHost* gMaObjectHost = &kDefaultHost;

// Layer blend kinds 0, 1, 2: alpha, additive, subtractive.
constexpr int32_t kBlendTable[3] = {kPrimBlendAlpha, kPrimBlendAdd, kPrimBlendSubtract};
// Triangles per reservation, well inside the batcher's limits.
constexpr int32_t kChunkVertices = 3 * 4096;

// Ends a queued read. User word 0 is the object, or 0 once maObjRelease has detached it, in which
// case only the plain buffer is freed. A file that is refused and a read that brings no data both
// end without building a play work, which maObjIsLoadFailed reports.
int32_t loadDone(void* buffer, FileLoadRequest* request) {
  auto* object = reinterpret_cast<MaObject*>(fsoGetUserData(request, 0));
  // The plain buffer travels in user word 1 as well, so a load whose object has gone still frees it.
  void* plain = reinterpret_cast<void*>(fsoGetUserData(request, 1));
  if (buffer != nullptr && object != nullptr) {
    char path[kFsoPathMax];
    fsoGetPath(request, path, sizeof(path));
    if (!maObjAcceptFile(object, buffer, fsoGetLoadedSize(request), path))
      QV_LOG_ERROR("MA object: \"%s\" cannot be used", path);
    else if (object->loadTexturesAfter)
      maObjLoadTextures(object, object->textureVolume, object->textureDirectory, kFsoDefaultPriority);
  } else if (buffer == nullptr && object != nullptr) {
    QV_LOG_WARN("MA object: the load of \"%s\" ended without data", object->filePath);
  }
  std::free(plain);
  if (object != nullptr) object->loadBuffer = nullptr;
  return 1;
}

void setForcePoint(MaObject* object, float x, float y, float forceX, float forceY, float radius) {
  MawForcePoint* f = mawGetForcePoint(object->work, 0);
  if (f == nullptr) return;
  *f = MawForcePoint{};
  f->position[0] = x;
  f->position[1] = y;
  f->force[0] = forceX;
  f->force[1] = forceY;
  f->radius = radius;
  f->hit = -1;
}

// Drops bands without area, which lets maObjDrawMask pass negative sizes when the picture reaches
// past a screen edge. The zeroed sprite colour with alpha 1 makes the band black.
void blackBand(float x, float y, float w, float h) {
  if (w <= 0 || h <= 0) return;
  PrimSprite s{};
  s.width = w;
  s.height = h;
  s.scaleX = s.scaleY = 1.0f;
  s.a = 1.0f;
  s.blend = 1;
  primDrawSprite(&s, x, y, 0);
}

}  // namespace

// The pointer is kept, not the struct, so a host has to outlive its use. Blocks and textures are
// given back through whichever host is current, so change it only while no object holds any.
void maObjSetHost(const MaObjHost* host) { gMaObjectHost = host != nullptr ? host : &kDefaultHost; }

// Clears the pointers without freeing what they pointed to, so an object in use goes through
// maObjRelease first. Unit scale and a white, opaque colour leave the drawn picture unchanged.
void maObjInit(MaObject* object) {
  *object = MaObject{};
  object->scale[0] = object->scale[1] = object->scale[2] = 1.0f;
  for (float& c : object->color) c = 1.0f;
}

// Allows one request per object: the handle stays set after the read has ended, so a second load
// needs maObjRelease before it. Sizes above 32 bits are refused because the image check and
// dataSize hold 32-bit sizes.
bool maObjLoad(MaObject* object, int32_t volume, const char* path, int32_t priority) {
  if (object == nullptr || path == nullptr || object->request != nullptr) return false;
  const uint64_t size = fsoGetFileSize(volume, path);
  if (size == 0 || size > 0xFFFFFFFFull) return false;
  void* buffer = std::malloc(static_cast<size_t>(size));
  if (buffer == nullptr) return false;
  // maObjLoadWithTextures passes the object's own filePath, and snprintf must not copy a buffer
  // onto itself.
  if (object->filePath != path) std::snprintf(object->filePath, sizeof(object->filePath), "%s", path);
  object->fileVolume = volume;
  FileLoadParams params;
  params.user[0] = reinterpret_cast<intptr_t>(object);
  params.user[1] = reinterpret_cast<intptr_t>(buffer);
  params.capacity = size;
  params.callback = loadDone;
  // Set before queuing, because loadDone clears it; set afterwards, it could hide a read that has
  // already ended.
  object->loadBuffer = buffer;
  if (!fsoLoad(&object->request, volume, path, buffer, &params, priority)) {
    std::free(buffer);
    object->loadBuffer = nullptr;
    object->request = nullptr;
    return false;
  }
  return true;
}

bool maObjLoadDefault(MaObject* object, int32_t volume, const char* path) {
  return maObjLoad(object, volume, path, kFsoDefaultPriority);
}

// The volumes, path and texture directory have to be in the object already. The flag is set before
// the request so that loadDone finds it, and it stays set for later loads.
bool maObjLoadWithTextures(MaObject* object, int32_t priority) {
  if (object == nullptr) return false;
  object->loadTexturesAfter = true;
  return maObjLoad(object, object->fileVolume, object->filePath, priority);
}

bool maObjAcceptFile(MaObject* object, const void* bytes, uint64_t size, const char* name) {
  if (object == nullptr || bytes == nullptr || size == 0 || size > 0xFFFFFFFFull) return false;
  // Checked before anything is kept, so a broken file leaves the object as if the load had failed.
  if (!mawDataValidate(static_cast<const uint8_t*>(bytes), static_cast<uint32_t>(size))) return false;
  auto* block = static_cast<uint8_t*>(gMaObjectHost->alloc(static_cast<size_t>(size), name != nullptr ? name : "MA"));
  if (block == nullptr) return false;
  std::memcpy(block, bytes, static_cast<size_t>(size));
  object->data = block;
  object->dataSize = static_cast<uint32_t>(size);
  object->ownsData = true;
  if (!maObjBuildWork(object)) return false;
  // One update comes before measuring, since maObjCalcRect reads the play work's vertices; rect is
  // not measured again here as the picture moves.
  mawUpdate(object->work);
  maObjCalcRect(object, object->rect);
  return true;
}

bool maObjSetData(MaObject* object, const uint8_t* data, uint32_t size) {
  if (object == nullptr || !mawDataValidate(data, size)) return false;
  object->data = const_cast<uint8_t*>(data);
  object->dataSize = size;
  object->ownsData = false;
  return maObjBuildWork(object);
}

// The slots are read once, so objects bound to the copy later do not reach this one. The textures
// go into drawTextures only, which keeps maObjReleaseTextures from releasing what the object does
// not own.
bool maObjSetCl3Copy(MaObject* object, const Cl3MemberCopy* copy) {
  if (object == nullptr || copy == nullptr || !maObjSetData(object, copy->bytes, copy->size)) return false;
  for (uint32_t i = 0; i < copy->slotCount && i < static_cast<uint32_t>(kMaObjTextureSlots); ++i)
    object->drawTextures[i] = static_cast<TextureRecord*>(copy->slots[i].object);
  return true;
}

// Overwrites the work pointers, so an earlier work has to be freed with maObjFreePlayWork first.
bool maObjBuildWork(MaObject* object) {
  if (object == nullptr || object->data == nullptr) return false;
  object->textureCount = static_cast<int32_t>(mawDataGetTextureCount(object->data, object->dataSize));
  const uint32_t size = mawGetWorkSize(object->data, object->dataSize, nullptr, 0, 1);
  if (size == 0) return false;
  void* block = gMaObjectHost->alloc(size, "MAW_PLAY_WORK");
  if (block == nullptr) return false;
  MawPlayWork* work = mawSetup(object->data, object->dataSize, block, size, 0, 1);
  if (work == nullptr) {
    gMaObjectHost->free(block);
    return false;
  }
  object->workBlock = block;
  object->work = work;
  return true;
}

bool maObjLoadTexture(MaObject* object, int32_t i, int32_t volume, const char* directory, int32_t priority) {
  if (object == nullptr || object->data == nullptr || i < 0 || i >= kMaObjTextureSlots) return false;
  const uint8_t* entry = mawDataGetTextureEntry(object->data, object->dataSize, static_cast<uint32_t>(i));
  if (entry == nullptr) return false;
  char path[kMaObjPathMax];
  if (!mawTextureFilePath(directory, reinterpret_cast<const char*>(entry + kMawTextureEntryNameOffset), path,
                        sizeof(path)))
    return false;
  // Reached only once the name has been accepted, so a refused name keeps the old texture. A
  // failed load leaves both slots null.
  if (object->ownTextures[i] != nullptr) gMaObjectHost->releaseTexture(object->ownTextures[i]);
  TextureRecord* texture = gMaObjectHost->loadTexture(volume, path, priority);
  object->ownTextures[i] = texture;
  object->drawTextures[i] = texture;
  return texture != nullptr;
}

int32_t maObjLoadTextures(MaObject* object, int32_t volume, const char* directory, int32_t priority) {
  if (object == nullptr) return 0;
  int32_t loaded = 0;
  const int32_t count = std::min(object->textureCount, kMaObjTextureSlots);
  for (int32_t i = 0; i < count; ++i) loaded += maObjLoadTexture(object, i, volume, directory, priority) ? 1 : 0;
  return loaded;
}

int32_t maObjLoadTexturesDefault(MaObject* object, int32_t volume, const char* directory) {
  return maObjLoadTextures(object, volume, directory, kFsoDefaultPriority);
}

// Waits for every texture in drawTextures, but an empty slot does not hold it back, so a texture
// whose load returned null still lets the state become 1. A file that failed to load stays at 0,
// and maObjIsLoadFailed tells it from a slow one.
int32_t maObjGetState(const MaObject* object) {
  if (object == nullptr || (object->request == nullptr && object->data == nullptr)) return -1;
  if (object->work == nullptr) return 0;
  for (TextureRecord* t : object->drawTextures)
    if (t != nullptr && gMaObjectHost->textureState(t) != 2) return 0;
  return 1;
}

// Reads the state loadDone leaves: handle kept, buffer pointer cleared, no work. While the read is
// pending, loadBuffer is still set.
bool maObjIsLoadFailed(const MaObject* object) {
  return object != nullptr && object->request != nullptr && object->loadBuffer == nullptr && object->work == nullptr;
}

void maObjGetMaxTextureSize(const MaObject* object, float* width, float* height) {
  float w = 0.0f;
  float h = 0.0f;
  if (object != nullptr) {
    for (const TextureRecord* t : object->drawTextures) {
      if (t == nullptr) continue;
      w = std::max(w, static_cast<float>(static_cast<uint32_t>(gMaObjectHost->textureWidth(t))));
      h = std::max(h, static_cast<float>(static_cast<uint32_t>(gMaObjectHost->textureHeight(t))));
    }
  }
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
}

void maObjFitScreen(MaObject* object, float a, float b) {
  if (object == nullptr || object->work == nullptr) return;
  float w = 0.0f;
  maObjGetMaxTextureSize(object, &w, nullptr);
  MawForcePoint* f = mawGetForcePoint(object->work, 0);
  if (f == nullptr) return;
  *f = MawForcePoint{};
  f->force[0] = a;
  f->force[1] = b;
  f->position[0] = w / 2.0f;
  f->position[1] = b / 2.0f;
  f->radius = 1000.0f;
  f->hit = -1;
}

void maObjFreePlayWork(MaObject* object) {
  if (object == nullptr) return;
  // Released while the block still exists, because mawSetup built the work in it.
  mawRelease(object->work);
  if (object->workBlock != nullptr) gMaObjectHost->free(object->workBlock);
  object->workBlock = nullptr;
  object->work = nullptr;
}

void maObjReleaseTextures(MaObject* object) {
  if (object == nullptr) return;
  for (int32_t i = 0; i < kMaObjTextureSlots; ++i) {
    if (object->ownTextures[i] != nullptr) gMaObjectHost->releaseTexture(object->ownTextures[i]);
    object->ownTextures[i] = nullptr;
    // Textures set by the caller or taken from a CL3 copy are only forgotten, not released.
    object->drawTextures[i] = nullptr;
  }
}

// Detaches the object before the request is released, since loadDone may still run and would write
// to it. Path, scale, position and colour survive, so the object can be loaded again without
// maObjInit.
void maObjRelease(MaObject* object) {
  if (object == nullptr) return;
  if (object->request != nullptr) {
    // The completion still frees the plain buffer (user word 1) when it runs without its object.
    fsoSetUserData(object->request, 0, 0);
    fsoSetUserData(object->request, 2, 0);
    fsoSetUserData(object->request, 3, 0);
    FileLoadRequest* request = object->request;
    object->request = nullptr;
    fsoRelease(request, true);
    object->loadBuffer = nullptr;
  }
  maObjFreePlayWork(object);
  if (object->ownsData && object->data != nullptr) gMaObjectHost->free(object->data);
  object->data = nullptr;
  object->dataSize = 0;
  object->ownsData = false;
  maObjReleaseTextures(object);
}

bool maObjSetDrawTexture(MaObject* object, int32_t i, TextureRecord* texture) {
  if (object == nullptr || i < 0 || i >= kMaObjTextureSlots) return false;
  object->drawTextures[i] = texture;
  return true;
}

void maObjSetForceX(MaObject* object, float x) {
  if (MawForcePoint* f = object != nullptr ? mawGetForcePoint(object->work, 0) : nullptr) f->force[0] = x;
}

void maObjSetForceY(MaObject* object, float y) {
  if (MawForcePoint* f = object != nullptr ? mawGetForcePoint(object->work, 0) : nullptr) f->force[1] = y;
}

void maObjSetForce(MaObject* object, float x, float y, float forceX, float forceY, float radius) {
  if (object != nullptr) setForcePoint(object, x, y, forceX, forceY, radius);
}

// Applies the force at the middle of texture 0: a size of 512 by 256 gives the point (256, 128),
// and no texture gives (0, 0).
void maObjSetMoveForce(MaObject* object, float forceX, float forceY, float radius) {
  if (object == nullptr) return;
  const TextureRecord* t = object->drawTextures[0];
  const float x = t != nullptr ? static_cast<float>(gMaObjectHost->textureWidth(t)) / 2.0f : 0.0f;
  const float y = t != nullptr ? static_cast<float>(gMaObjectHost->textureHeight(t)) / 2.0f : 0.0f;
  setForcePoint(object, x, y, forceX, forceY, radius);
}

void maObjSetMoveForceFar(MaObject* object, float forceX, float forceY) {
  maObjSetMoveForce(object, forceX, forceY, 1000.0f);
}

void maObjCalcRect(const MaObject* object, float out[4]) {
  out[0] = out[1] = 9999.0f;
  out[2] = out[3] = -9999.0f;
  if (object == nullptr || object->work == nullptr || object->work->layerCount == 0) return;
  const MawLayerState& first = object->work->layers[0];
  for (uint32_t v = 0; v < first.vertexCount; ++v) {
    const MawVertex& p = object->work->vertices[first.vertexStart + static_cast<int32_t>(v)];
    out[0] = std::min(out[0], p.x);
    out[1] = std::min(out[1], p.y);
    out[2] = std::max(out[2], p.x);
    out[3] = std::max(out[3], p.y);
  }
}

void maObjDraw(const MaObject* object) {
  if (object == nullptr || object->work == nullptr) return;
  const MawPlayWork* work = object->work;
  primSetOutputMask(0);
  for (int32_t n = 0; n < work->layerCount; ++n) {
    const MawNodeState& node = work->nodes[n];
    primSetBlendMode(node.blendKind < 3 ? kBlendTable[node.blendKind] : kPrimBlendAlpha);
    // Rounds down to whole triangles: 10 indices give 9.
    const int32_t total = node.indexCount / 3 * 3;
    // Last slot first, so slot 0 is blended over the others.
    for (int32_t slot = node.slotCount - 1; slot >= 0; --slot) {
      const MawTextureSlot& s = node.slot[slot];
      // Written as a negated test so that a NaN alpha is skipped too.
      if (!(s.alpha >= 0.01f)) continue;
      TextureRecord* texture = s.texture >= 0 && s.texture < kMaObjTextureSlots ? object->drawTextures[s.texture] : nullptr;
      const float rgba[4] = {object->color[0], object->color[1], object->color[2], object->color[3] * s.alpha};
      uint16_t halves[4];
      floatToHalf4(rgba, halves);
      // Chunks are a multiple of 3, so no triangle is split: 30000 indices go out as 12288, 12288
      // and 5424.
      for (int32_t start = 0; start < total; start += kChunkVertices) {
        const int32_t count = std::min(kChunkVertices, total - start);
        void* memory = nullptr;
        uint16_t* indices = nullptr;
        if (!primReserve(kLibWinPrimTriangles, count, count, texture, &memory, &indices)) break;
        // Read before the loop overwrites it: the reservation's first index gives the number of
        // its first vertex. Each corner then writes a vertex of its own.
        const uint16_t base = indices[0];
        auto* out = static_cast<uint8_t*>(memory);
        for (int32_t i = 0; i < count; ++i) {
          const MawVertex& v = work->vertices[work->indices[node.indexStart + start + i]];
          // The origin is the point that lands on position and stays put when the scale changes: x
          // 100 with origin 50, scale 2 and position 10 gives 110.
          const float position[4] = {(v.x - object->origin[0]) * object->scale[0] + object->position[0],
                                     (v.y - object->origin[1]) * object->scale[1] + object->position[1],
                                     v.z + object->position[2], 1.0f};
          const float uv[2] = {v.u + s.offsetU, v.v + s.offsetV};
          std::memcpy(out, position, 16);
          std::memcpy(out + 16, halves, 8);
          std::memcpy(out + 24, uv, 8);
          out += 32;
          indices[i] = static_cast<uint16_t>(base + i);
        }
      }
    }
    primFlush();
    // Later layers keep the alpha the first one wrote.
    primSetOutputMask(1);
  }
  primSetOutputMask(0);
  primSetBlendMode(kPrimBlendAlpha);
}

// The picture's edges are pulled in by one pixel so that the bands overlap it and leave no seam.
// With scale 1, origin 0, position 100, x0 0, x1 512 and a screen 1280 wide, the left band is 101
// wide and the right one, 669 wide, starts at 611. The locals right and bottom are band sizes, not
// coordinates.
void maObjDrawMask(const MaObject* object, float x0, float y0, float x1, float y1) {
  if (object == nullptr) return;
  const float left = object->position[0] - object->origin[0] * object->scale[0];
  const float top = object->position[1] - object->origin[1] * object->scale[1];
  const float a = object->scale[0] * x0 + 1.0f, b = object->scale[1] * y0 + 1.0f;
  const float c = object->scale[0] * x1 - 1.0f, d = object->scale[1] * y1 - 1.0f;
  const float screenW = wndScaleScreenW(1.0f), screenH = wndScaleScreenH(1.0f);
  blackBand(0, 0, left + a, screenH);
  const float right = screenW - c - left;
  blackBand(screenW - right, 0, right, screenH);
  blackBand(0, 0, screenW, top + b);
  const float bottom = screenH - d - top;
  blackBand(0, screenH - bottom, screenW, bottom);
}

// Without texture 0 the rectangle is 0 by 0 and the bands together cover the whole screen.
void maObjDrawMaskWhole(const MaObject* object) {
  if (object == nullptr) return;
  const TextureRecord* t = object->drawTextures[0];
  const float w = t != nullptr ? static_cast<float>(gMaObjectHost->textureWidth(t)) : 0.0f;
  const float h = t != nullptr ? static_cast<float>(gMaObjectHost->textureHeight(t)) : 0.0f;
  maObjDrawMask(object, 0, 0, w, h);
}
