/*
 * Fills sprite draw records and writes quad corners into vertex buffers that the caller owns.
 * Building a record from a pooled texture first asks for the texture's readiness and passes that
 * code back, leaving the record untouched until the texture is drawable, so the call can be
 * repeated while a picture loads. The quad builders read the buffer before rewriting it, which
 * makes its earlier contents part of the result.
 */
#include "graphics/sprite/SpriteParam.h"

#include <cstring>

#include "graphics/texture/TexturePool.h"

void sprDrawParamInit(SpriteDrawParam* record, float w, float h) {
  if (record == nullptr) return;
  record->width = w;
  record->height = h;
  record->pivotX = w * 0.5f;
  record->pivotY = h * 0.5f;
  record->scaleX = record->scaleY = 1.0f;
  record->rotationX = record->rotationY = record->rotationZ = 0.0f;
  record->r = record->g = record->b = record->a = 1.0f;
  record->texture = nullptr;
  record->texcoordMode = 0;
  record->blend = 1;
  record->halfSize = 0;
}

void sprDrawParamSetTexture(SpriteDrawParam* record, TextureRecord* texture, int32_t x, int32_t y, int32_t w,
                            int32_t h) {
  if (record == nullptr) return;
  record->texture = texture;
  if (texture == nullptr) {
    record->texcoordMode = 0;
    return;
  }
  // A rectangle at 0, 0 with a non-zero width or height still goes on to mode 2. Mode 1 stores
  // fractions of the texture and mode 2 stores texels, so the four floats mean nothing without the
  // mode.
  if (x == 0 && y == 0 && w == 0 && h == 0) {
    record->texcoordMode = 1;
    record->texcoord[0] = 0.0f;
    record->texcoord[1] = 0.0f;
    record->texcoord[2] = 1.0f;
    record->texcoord[3] = 1.0f;
    return;
  }
  record->texcoordMode = 2;
  record->texcoord[0] = static_cast<float>(x);
  record->texcoord[1] = static_cast<float>(y);
  record->texcoord[2] = static_cast<float>(w);
  record->texcoord[3] = static_cast<float>(h);
}

int32_t advTexReadyCode(const TextureRecord* record) {
  if (record == nullptr) return kTexReadyNull;
  // State 2 is tested first, so the failure query runs only for a texture that is not drawable;
  // whatever is neither drawable nor failed counts as loading.
  if (texPoolGetState(record) == 2) return kTexReadyDone;
  return gptIsLoadFailed(record) ? kTexReadyFailed : kTexReadyLoading;
}

void sprDrawParamReset(SpriteDrawParamTex* record) {
  if (record == nullptr) return;
  SpriteDrawParam& p = record->param;
  p.width = p.height = 0.0f;
  p.pivotX = p.pivotY = 0.0f;
  p.scaleX = p.scaleY = 1.0f;
  p.rotationX = p.rotationY = p.rotationZ = 0.0f;
  p.r = p.g = p.b = p.a = 1.0f;
  p.texture = nullptr;
  p.texcoordMode = 0;
  p.blend = 1;
  p.halfSize = 0;
  record->candidate = nullptr;
}

int32_t sprDrawParamFromTexture(SpriteDrawParam* record, TextureRecord* texture) {
  const int32_t code = advTexReadyCode(texture);
  if (code != kTexReadyDone || record == nullptr) return code;
  // The initialiser clears texture and mode, so it must run before the setter. A 64 x 32 texture
  // gives pivot 32, 16 and, through the four zeros, mode 1.
  sprDrawParamInit(record, static_cast<float>(gptGetWidth(texture)), static_cast<float>(gptGetHeight(texture)));
  sprDrawParamSetTexture(record, texture, 0, 0, 0, 0);
  return kTexReadyDone;
}

int32_t sprDrawParamFromTexture(SpriteDrawParamTex* record) {
  if (record == nullptr) return kTexReadyNull;
  return sprDrawParamFromTexture(&record->param, record->candidate);
}

namespace {

void corner(PrimVertex& v, float x, float y, float z) {
  v.x = x;
  v.y = y;
  v.z = z;
  v.w = 1.0f;
}

}  // namespace

int32_t sprSlotBuildQuad(void* buffer, uint32_t size, float x, float y, float z, const UiSpriteSlot* slot) {
  if (buffer == nullptr || slot == nullptr || size < kSpriteQuadBytes) return -1;
  PrimVertex v[4];
  // Working on a local copy also means the buffer needs no particular alignment.
  std::memcpy(v, buffer, sizeof(v));  // the colour words stay the caller's
  const float left = x + slot->offsetX;
  const float top = y + slot->offsetY;
  corner(v[0], left, top, z);
  corner(v[1], left + slot->width, top, z);
  corner(v[2], left + slot->width, top + slot->height, z);
  corner(v[3], left, top + slot->height, z);
  v[0].u = slot->uMin;
  v[0].v = slot->vMin;
  v[1].u = slot->uMax;
  v[1].v = slot->vMin;
  v[2].u = slot->uMax;
  v[2].v = slot->vMax;
  v[3].u = slot->uMin;
  v[3].v = slot->vMax;
  std::memcpy(buffer, v, sizeof(v));
  return kPrimTriangleFan;
}

int32_t sprBuildRectQuad(void* buffer, uint32_t size, float x, float y, float z, float w, float h) {
  if (buffer == nullptr || size < kSpriteQuadBytes) return -1;
  PrimVertex v[4];
  // Only the corners change below, so colours and texture coordinates must be in the buffer before
  // the call.
  std::memcpy(v, buffer, sizeof(v));
  corner(v[0], x, y, z);
  corner(v[1], x + w, y, z);
  corner(v[2], x + w, y + h, z);
  corner(v[3], x, y + h, z);
  std::memcpy(buffer, v, sizeof(v));
  return kPrimTriangleFan;
}
