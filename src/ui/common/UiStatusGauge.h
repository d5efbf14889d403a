#pragma once
// A character's vital numbers for the camp status screens: "StatusGaugeWindow" shows HP (coloured by
// the HP state), SP, the experience still needed for the next level (or the maximum-level text) and,
// with flag 0x1, the experience held. "StatusExGaugeWindow" is the frameless holder of one extra gauge.
// Neither takes input.

#include <cstdint>

#include "ui/core/WndTypes.h"

struct stChara;

constexpr uint32_t kUiStatusGaugeTotalExp = 0x1;
constexpr uint32_t kUiIconHp = 292, kUiIconSp = 293, kUiIconExp = 294, kUiIconNextLevel = 295;

struct UiStatusGaugeData {
  const stChara* character;
  uint32_t flags;
};
struct UiStatusExGaugeData {
  int32_t value;
};

WndObject* uiStatusGaugeCreate(const stChara* character, float x, float y, uint32_t flags);
void uiStatusGaugeSet(WndObject* win, const stChara* character, uint32_t flags);
int32_t uiStatusGaugeClose(WndObject* win);
// The window's lines as message 9 composes them (empty without a character); false when out is null.
bool uiStatusGaugeCompose(const WndObject* win, char* out, uint32_t size);
int32_t uiStatusGaugeProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);

WndObject* uiStatusExGaugeCreate(float x, float y, int32_t value);
int32_t uiStatusExGaugeClose(WndObject* win);
int32_t uiStatusExGaugeProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t uiStatusExGaugeTrans(WndObject* win, int32_t phase);
