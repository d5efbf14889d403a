#pragma once
// "SimpleFaceWindow": a character's face strip, greyed out when the character is down, with an
// optional name plate hung beside it that follows the window and its alpha.

#include <cstdint>

#include "database/tables/DbRecords.h"
#include "ui/core/WndTypes.h"

// Face flags.
constexpr uint8_t kUiFaceGreyWhenDown = 0x1;
constexpr uint8_t kUiFacePlateColour25 = 0x2;

constexpr float kUiFaceDownBrightness = 0.3f;
constexpr int32_t kUiFaceFullSizeFrame = 4;  // this frame type shows the strip at full size

struct UiSimpleFaceData {
  const stChara* chara;
  uint8_t flags;
  WndObject* plate;
  float plateX, plateY;  // from the face window's centre
  uint8_t nameShift;
};

// Centred on (x, y), 297 x 128; linked right after placeAfter when given. Null on failure.
WndObject* uiSimpleFaceCreate(const stChara* chara, float x, float y, int32_t frameType, uint8_t flags,
                              WndObject* placeAfter);
// Null windows (and windows without block) are ignored by the setters.
void uiSimpleFaceSetChara(WndObject* win, const stChara* chara);
// Replaces the plate; with nameShift the plate moves left by 9 pixels per character of the name and
// the name gets no surrounding spaces.
void uiSimpleFaceAttachName(WndObject* win, float dx, float dy, int32_t plateFrameType, bool nameShift);
WndObject* uiSimpleFacePlate(const WndObject* win);
// Closes the plate with the window. Always null.
WndObject* uiSimpleFaceWindowClose(WndObject* win);

int32_t uiSimpleFaceProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
