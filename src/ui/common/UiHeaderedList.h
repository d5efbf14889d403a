#pragma once
// The pop-up list with a header plate above it that the battle item list and the mission sort list
// share: a frame-6 list with scroll bar and cursor sprite and a frame-4 header, both sliding down from
// their top edge, the standard 18 x 22 font, rows 32 pixels apart from 16 down. The header shares the
// list's data block.

#include <cstdint>

#include "ui/core/WndTypes.h"

constexpr float kUiHeaderedRowPitch = 32.0f;
constexpr float kUiHeaderedRowTop = 16.0f;
constexpr float kUiHeaderedFrameRoom = 40.0f;  // list height beyond its rows

struct UiHeaderedListDesc {
  float x = 0.0f;
  float centreY = 0.0f;  // the list is centred on it
  float width = 0.0f;
  float height = 0.0f;
  WndProc listProc = nullptr;
  WndProc headerProc = nullptr;
  int32_t textColour = 7;
  int32_t headerColour = 13;
};

// Both windows around `block`. Null when either cannot be made; nothing is left then and the block is
// freed (the list lets go of it first).
WndObject* uiHeaderedListCreate(const UiHeaderedListDesc& desc, void* block, WndObject** header);
// Row tops 16 + 32 i for n rows, installed as the list's row table (the array must outlive the list).
void uiHeaderedListSetRows(WndObject* list, float* rowTops, int32_t n);
// The cursor bar on the cursor row while the list takes input and has items; 10 pixels narrower when
// the scroll bar shows.
void uiHeaderedListDrawCursorBar(WndObject* list, const float* rowTops, int32_t rows, int32_t items, bool scrollBar);
// Lets go of the header and closes it; *header becomes null.
void uiHeaderedListCloseHeader(WndObject** header);
// The list's unlink: the header goes with it, the row table is dropped, the block freed.
void uiHeaderedListUnlinked(WndObject* list, WndObject** listSlot, WndObject** header);
// The header's unlink (also when closed on its own): the block no longer points at it.
void uiHeaderedListHeaderUnlinked(WndObject* header, WndObject** headerSlot);
