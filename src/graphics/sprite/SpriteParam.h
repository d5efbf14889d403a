#pragma once
// Small shared pieces of 2D drawing: the sprite draw record that primDrawSprite draws, with its
// initialiser and texture setter; the UI sprite slot (a rectangle of a shared interface texture and
// the size it is drawn at) and the quad builders that turn a slot or a plain rectangle into four
// vertices. Plain functions on caller-owned records; nothing is allocated.

#include <cstdint>

#include "graphics/prim/Prim.h"

struct TextureRecord;

// The batcher's sprite record under the name screens use for it.
using SpriteDrawParam = PrimSprite;

// One UI sprite: the texture the piece lies on (null when it was missing when the table was built),
// its texture coordinates, its drawn size in layout pixels and an offset added where it is drawn.
struct UiSpriteSlot {
  TextureRecord* texture = nullptr;
  float uMin = 0, vMin = 0, uMax = 0, vMax = 0;
  float width = 0, height = 0;
  float offsetX = 0, offsetY = 0;
};

// A sprite record followed by a candidate texture: the form that event characters, stills and the
// message window's face box keep while their picture loads.
struct SpriteDrawParamTex {
  SpriteDrawParam param;
  TextureRecord* candidate;
};

// Bytes of a four-vertex quad buffer (four PrimVertex).
constexpr uint32_t kSpriteQuadBytes = 160;

// Size w x h, pivot at the centre, scale 1, no rotation, white, alpha 1, no texture, blend selector 1
// (blend mode 0), layout-pixel flag 0. The rectangle words keep what they held.
void sprDrawParamInit(SpriteDrawParam* record, float w, float h);
// Null texture: mode 0 (the rectangle stays). All four 0: the whole texture (mode 1). Otherwise a
// texel rectangle x, y, width, height (mode 2).
void sprDrawParamSetTexture(SpriteDrawParam* record, TextureRecord* texture, int32_t x, int32_t y, int32_t w,
                            int32_t h);
// Readiness of a texture-pool record for drawing: -1 null, 0 still loading, 1 drawable, -2 its load
// failed (it will never become drawable, so a wait on it ends).
constexpr int32_t kTexReadyNull = -1;
constexpr int32_t kTexReadyLoading = 0;
constexpr int32_t kTexReadyDone = 1;
constexpr int32_t kTexReadyFailed = -2;
int32_t advTexReadyCode(const TextureRecord* record);
// Zero size and pivot, scale 1, no rotation, white, alpha 1, no texture, mode 0, blend selector 1,
// half-size 0 and no candidate; the rectangle words stay.
void sprDrawParamReset(SpriteDrawParamTex* record);
// Once the texture is drawable: sized to it (sprDrawParamInit) with the whole texture, 1. Otherwise
// nothing changes and the readiness code comes back (0 loading, -1 null, -2 failed). The second form
// takes the record's candidate.
int32_t sprDrawParamFromTexture(SpriteDrawParam* record, TextureRecord* texture);
int32_t sprDrawParamFromTexture(SpriteDrawParamTex* record);
// The slot's quad at (x + offsetX, y + offsetY), depth z, corners top-left, top-right, bottom-right,
// bottom-left with the slot's texture coordinates; colours are left to the caller. Returns 2 (a fan),
// or -1 without writing when `size` is below 160 bytes.
int32_t sprSlotBuildQuad(void* buffer, uint32_t size, float x, float y, float z, const UiSpriteSlot* slot);
// The w x h rectangle at (x, y) in fan order; colours and texture coordinates are left to the caller.
int32_t sprBuildRectQuad(void* buffer, uint32_t size, float x, float y, float z, float w, float h);
