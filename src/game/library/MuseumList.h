#pragma once
// The list window shared by the sound test and the event viewer: a frame box with a caption and a
// scroll bar holding the inner list "uiMuseumListInside" of at most 12 visible rows of 32 pixels, each
// row in view drawn as a small framed text box of its own and the selection marked by the list's
// cursor sprite. The caller allocates the rows, fills each (text, id: a music or event id, -1 for a
// locked entry), sizes the window and reads the selected row.

#include <cstdint>

#include "ui/core/WndTypes.h"
#include "ui/text/WndText.h"

constexpr int32_t kMuseumRowText = 256;
constexpr int32_t kMuseumVisibleRows = 12;

struct MuseumListRow {
  WndTextLine line;
  WndObject* box;  // the row's frame while it is in view
  char text[kMuseumRowText];
  int32_t id;
  const void* record;
  uint8_t flags;  // bit 0 laid out this frame, bit 1 holds the selection
};

// The caller's sizes: the inner list's width, the box's width and its height beyond the rows (both
// without the frame's borders), and the window's offset right of the box.
struct MuseumListSize {
  float listWidth;
  float boxWidth;
  float boxExtraHeight;
  float windowShiftX;
};

WndObject* uiMuseumWndList(float x, float y, const char* caption);
// n rows, all empty; false for n <= 0 or without memory. Replaces earlier rows.
bool museumListAllocRows(WndObject* list, int32_t n);
int32_t museumListRowCount(WndObject* list);
// Row i's text (cut at a character boundary), id and colour; the row is then inserted into the list.
bool museumListSetRow(WndObject* list, int32_t i, const char* text, int32_t id, int32_t colour, const void* record);
// Sizes the list to its rows (at most 12 visible, one without rows, whose cursor is hidden) and centres
// the box across the screen.
void museumListLayout(WndObject* list, const MuseumListSize& size);
// The inner list (the caller sets its mouse hit area) and the frame box; null without them.
WndObject* museumListInner(WndObject* list);
WndObject* museumListBox(WndObject* list);
MuseumListRow* museumListSelectedRow(WndObject* list);
int32_t museumListVisibleRows(WndObject* list);
// Row i's frame box: made for the rows in view on each tick, closed when they scroll out.
WndObject* museumListRowBox(WndObject* list, int32_t i);

// The help browser the event viewer and the sound test may put over their list. The game's help-key
// question always answers no, so the browser is not opened from here today; the hook still closes
// one it finds open. `helpKey` replaces that question (tests).
struct MuseumHelpHook {
  WndObject* help = nullptr;
  int32_t category = 0;
  uint32_t flags = 0;  // bit 0 enabled, bit 1 dims the screen under the browser
  bool (*helpKey)() = nullptr;
};
// True while the help browser is up (the caller then skips its own input).
bool museumHelpHookRun(MuseumHelpHook* hook);
void museumHelpHookClose(MuseumHelpHook* hook);
