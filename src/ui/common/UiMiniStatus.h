#pragma once
// The party's row of character cards on the camp menu screens: one slanted card per member with its
// picture, name, class, level and class level with their gauges, HP and SP, and badges for the
// formation slot, the leader and guests. Kind 0 shows the four formation slots; kind 1 every party
// member in a row that scrolls four cards at a time over a slider, to pick who receives an item.
// The row is an anchor window without frame or size that owns one window per card; the selected
// card draws above the others and pulses while its owner polls the row's input.

#include <cstdint>

#include "database/tables/DbRecords.h"
#include "ui/core/WndTypes.h"

constexpr int32_t kMiniStatusFormation = 0;
constexpr int32_t kMiniStatusParty = 1;
constexpr int32_t kMiniStatusMaxMembers = 32;
constexpr int32_t kMiniStatusInView = 4;

constexpr int32_t kMiniStatusOpen = 1;
constexpr int32_t kMiniStatusClosing = 2;

struct MiniStatusResource;

struct MiniStatusCard {
  MiniStatusResource* owner;
  const stChara* member;  // null: an empty card
  int32_t index;
  WndObject* window;
  float x;
  float targetX;
};

struct MiniStatusResource {
  int32_t kind;
  WndObject* anchor;
  const stChara* members[kMiniStatusMaxMembers];
  int32_t memberCount;
  int32_t selection;
  int32_t scroll;
  int32_t inputSeen;  // set by every input call, cleared once the selected card drew its highlight
  float pulse;        // 0.6 .. 2
  int32_t pulseFalling;
  MiniStatusCard cards[kMiniStatusMaxMembers];
  int32_t cardCount;
  int32_t state;
  float openProgress;  // 0..1
  float sliderX;
};

// kind 0 or 1; the member with this character id is selected (else the first); scroll -1 starts at
// the selection. Null when the windows cannot be made.
WndObject* uiMenuMiniStatusCreate(int32_t kind, int32_t charaId, int32_t scroll);
// Slides the cards out; the row closes itself when they are gone. Always null.
WndObject* uiMenuMiniStatusClose(WndObject* anchor);
// Pad and mouse input of this frame. With decide 0: true when the selection changed; otherwise true
// when the decide button or a click on a card decided.
bool uiMenuMiniStatusInput(WndObject* anchor, bool decide);
int32_t uiMenuMiniStatusGetScroll(const WndObject* anchor);
int32_t uiMenuMiniStatusGetSelection(const WndObject* anchor);
const stChara* uiMenuMiniStatusGetChara(const WndObject* anchor);

// Card x of view slot s: 388 + 136 s for 0..4, -272 before the view, 1340 after it.
float uiMiniStatusSlotX(int32_t s);
// Name size and x on a card: a name of n cells is squeezed to 16 cells and centred on base.
void uiMiniStatusNameFit(int32_t cells, int32_t factor, int32_t base, int32_t* size, int32_t* x);
// Whether (x, y) lies on the slanted card at x d: its top edge runs from d + 20 to d + 133 at y 150, its
// bottom edge from d + 2 to d + 115 at y 460.
bool uiMiniStatusHitCard(float d, float x, float y);

int32_t uiMiniStatusAnchorProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t uiMiniStatusCardProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
