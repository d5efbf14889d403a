#pragma once
// "BigCharaWindow": the large standing picture of one party member across the right part of the
// screen, with a guest mark for members who only travel with the party. The picture loads on its
// own and fades in once it is ready; the owner drives the overall alpha every frame.

#include <cstdint>

#include "database/tables/DbRecords.h"
#include "ui/core/WndTypes.h"

struct TextureRecord;

constexpr float kUiBigCharaPictureW = 568.0f;
constexpr float kUiBigCharaPictureH = 544.0f;
constexpr float kUiBigCharaPictureX = 392.0f;  // from the window's left edge
constexpr int32_t kUiBigCharaGuestSprite = 487;
constexpr float kUiBigCharaGuestX = 803.0f;
constexpr float kUiBigCharaGuestY = 8.0f;

struct UiBigCharaWindowData {
  const stChara* unit;
  TextureRecord* picture;  // the requested picture, null when the request failed
  float fade;              // the picture's own fade-in, 0..1
  uint32_t shown;          // 1 once the current picture has faded in
  float frameStep;
  void* ownerValue;
  float alphaFactor;  // set by the owner; 0 after creation
};

// Null on failure.
WndObject* uiBigCharaWindowCreate(const stChara* unit, float x, float y, void* ownerValue);
// Shows another member: its picture is requested and fades in from 0.
void uiBigCharaWindowSetChara(WndObject* win, const stChara* unit);
void uiBigCharaWindowSetAlpha(WndObject* win, float alpha);
WndObject* uiBigCharaWindowClose(WndObject* win);
const UiBigCharaWindowData* uiBigCharaWindowGetData(const WndObject* win);

int32_t uiBigCharaWindowProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
