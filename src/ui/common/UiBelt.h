#pragma once
// The message belt: a full-width band with one centred message over a gradient panel, for save
// prompts and the save front end's notices. It can hang a choice list under its message ("Attach
// BeltSelect": belt and list hold each other as user data; the belt feeds the list its input and takes
// it down when it closes) and show a count-down or progress gauge, kept in its value: low half the
// total and high half the time left (count-down), or low half 0xFFFF and high half a fraction in
// 1/65,535 (progress). While it closes the value holds the height of the list it had.
//
// Also a custom scroll window: content taller than its client area, scrolled with up and down held,
// with a scroll bar cut from custom frame 4's pictures.

#include <cstdint>

#include "graphics/sprite/SpriteParam.h"
#include "ui/core/WndTypes.h"

constexpr uint32_t kUiBeltStyle = 0x4001E0;
constexpr uint32_t kUiBeltSelectStyle = 0x400672;
constexpr int32_t kUiBeltProgress = 0xFFFF;

// `text` is shown as the head line and must stay alive with the belt.
WndObject* uiBeltWindowCreate(const char* name, const char* text, float yFraction);
WndObject* uiAttachBeltSelect(WndObject* belt);
void uiBeltDetachSelect(WndObject* belt);
WndObject* uiBeltGetSelect(const WndObject* belt);
// A count-down of that many seconds (500 units a second), saturating at the longest the value holds.
void uiBeltSetTimer(WndObject* belt, float seconds);
bool uiBeltIsTimeUp(const WndObject* belt);
void uiBeltSetFraction(WndObject* belt, float fraction, bool jump);
float uiBeltGetFraction(const WndObject* belt);

// The belt's panel and gauge.
void uiDrawGradientPanel(const WndObject* win, float x, float y, float z, float width, float height, float topEdge,
                         float bottomEdge, float factor);
void uiDrawBeltGauge(const WndObject* win, float fraction, float x, float y, float z, float width, float height);

int32_t uiBeltProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t uiBeltTrans(WndObject* win, int32_t phase);
int32_t uiBeltSelectProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);

struct CustomScrollWindowData {
  WndObject* window;
  float position;
  float contentHeight;
  float speed;
  SpriteDrawParam topCap, track, bottomCap, thumb;
};

WndObject* uiCustomScrollCreate(float x, float y, float w, float h);
float uiCustomScrollGetPos(const WndObject* win);
float* uiCustomScrollPosRef(WndObject* win);
bool uiCustomScrollSetSpeed(WndObject* win, float speed);
bool uiCustomScrollSetHeight(WndObject* win, float height);
int32_t uiCustomScrollProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
