#pragma once
// The one block that holds all window-system state (internal to src/ui): the window and letter
// pools, font slots, markup tags, the window list, colour and per-frame-type tables, the registry of
// window art and the frame-wide values. wndInit builds it in memory the caller allocated.

#include <cstdint>

#include "ui/core/WndRes.h"
#include "ui/core/WndTypes.h"
#include "ui/font/WndFontSlot.h"

class CLibKelt;

// A markup tag handler: gets the text just after the tag name, returns where parsing goes on.
using WndTagFn = const char* (*)(const char* text, WndObject* win, WndTextState* state);
using WndInputFn = uint32_t (*)(WndObject* win);
using WndSoundHook = int32_t (*)(int32_t id, int32_t arg);

struct WndTextTag {
  const char* name = nullptr;  // null: a free entry
  int32_t nameLength = 0;
  WndTagFn handler = nullptr;
};

// What the procedure sees of the row or page being composed (message 9).
struct WndRowContext {
  float x = 0.0f;
  float y = 0.0f;
  int32_t row = 0;      // 1-based item number
  int32_t visible = 0;  // 0-based visible row
  WndTextLine* line = nullptr;
};

struct WndSystemWork {
  WndObject pool[kWndPoolSize];
  WndLetterList freeLetters;
  WndLetter letters[kWndLetterPoolSize];
  WndFontSlot fonts[kWndFontSlots];
  WndTextTag tags[kWndTextTags];
  WndObject* head = nullptr;
  float colourA[kWndFrameColours][4] = {};
  float colourB[kWndFrameColours][4] = {};
  float textColours[kWndTextColours][2][4] = {};  // main, second
  float shadowColour[4] = {};
  float linePresets[kWndFrameTypes][4] = {};
  float borders[kWndFrameTypes][4] = {};  // left, top, right, bottom
  float scrollBarWidths[kWndFrameTypes] = {};
  float contentOffsets[kWndFrameTypes][4] = {};
  float byteToFloat[256] = {};
  WndRegistry registry;
  WndCursorBarFn cursorBarDraw = nullptr;
  char markup[kWndMarkupSize] = {};
  WndRowDraw rowDraw;
  WndRowContext rowContext;
  float blinkPhase = 0.0f;
  float cursorLevel = 0.0f;
  float cycleTimer = 0.0f;
  CLibKelt* interfaceHeap = nullptr;
  CLibKelt* resourceHeap = nullptr;
  float depthNear = 0.0f;
  float depthMid = 0.0f;
  float depthFar = 0.0f;
  float depthStep = 0.0f;
  float depthCurrent = 0.0f;
  float screenWidth = 0.0f;
  float screenHeight = 0.0f;
  WndInputFn defaultInput = nullptr;
  WndSoundHook soundHook = nullptr;
  uint8_t fontOption = 0;
  float openTime = 0.0f;
  float openFrames = 0.0f;
  float closeTime = 0.0f;
  float closeFrames = 0.0f;
};

// The block between wndInit and wndTerm, else null.
WndSystemWork* wndGetWork();
// The border (left, top, right, bottom) and content offset of a frame type; zeros for a type outside
// the tables or before wndInit.
const float* wndFrameBorders(uint32_t type);
const float* wndFrameContentOffset(uint32_t type);
