// The flag window (an icon shown while the dungeon's flag is held) and the unit-status panel's hint
// window with the gate the actor layer's mini-status requests pass through.

#include <cstdio>
#include <cstring>

#include "database/core/DbCore.h"
#include "database/state/DbDungeon.h"
#include "database/tables/DbTables.h"
#include "game/dungeon/DungeonDraw.h"
#include "game/dungeon/DungeonMain.h"
#include "game/rpg/RpgCore.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "ui/core/Wnd.h"

namespace {

// Top-left corner of the icon window. The second y value replaces the first while a notice is
// open, which moves the icon down by 45 units.
constexpr float kRdfwFlagX = 154.0f;
constexpr float kRdfwFlagY = 17.0f;
constexpr float kRdfwFlagYUnderNotice = 62.0f;

// When set, this callback answers in place of the object scan in rdfwPartHasFlag; null brings the
// scan back.
bool (*g_rdfwHasFlag)() = nullptr;

int32_t rdfwFlagProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  // The record must not keep a window that is gone.
  if (msg == 14) {
    auto* r = static_cast<RdFlagWindowWork*>(wndGetUserData(win));
    // The comparison keeps a late message from a former window from clearing a pointer that
    // already names another one.
    if (r != nullptr && r->window == win) r->window = nullptr;
  }
  return 0;
}

// A flag object counts only while its slot still holds a task; an entry left in the array without
// one is skipped.
bool rdfwPartHasFlag() {
  if (g_rdfwHasFlag != nullptr) return g_rdfwHasFlag();
  DungeonShared* s = rdMainGetShared();
  if (s == nullptr) return false;
  for (const RdObjectWork& o : s->objects) {
    if (o.slot != nullptr && *o.slot != nullptr && o.kind == kRdObjFlag) return true;
  }
  return false;
}

bool rdfwFlagHeld() {
  const stDungeon* d = dbSearchDungeon(rpgCoreGetOpenDungeonId());
  return d != nullptr && dbIsDungeonFlag6(d);
}

}  // namespace

void rdFlagWindowSetSource(bool (*hasFlag)()) { g_rdfwHasFlag = hasFlag; }

// The window exists only while the part has a flag object and the flag is held; otherwise it is
// destroyed here. A failed creation returns false and leaves the pointer null, so the next call
// tries again.
bool rdFlagWindowUpdate(RdFlagWindowWork* r, bool flagHeld, bool noticeOpen) {
  if (r == nullptr) return false;
  if (!rdfwPartHasFlag() || !flagHeld) {
    rdFlagWindowDestroy(r);
    return false;
  }
  std::snprintf(r->text, sizeof r->text, "#Icon[%u]", 318u);
  if (r->window == nullptr) {
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.name = "RD_FlagWindow";
    desc.style = 0x60;
    desc.x = kRdfwFlagX;
    desc.y = kRdfwFlagY;
    desc.proc = rdfwFlagProc;
    r->window = wndCreate(&desc);
    if (r->window == nullptr) return false;
    wndSetUserData(r->window, r);
    wndSetTextSpacing(r->window, 0.0f, 0.0f);
    wndSetEdging(r->window, true);
  }
  wndSetTextString(r->window, r->text);
  float border = 0.0f, vertical = 0.0f;
  wndGetFrameBorderSize(4, &border, &vertical);
  if (noticeOpen) {
    // Under a notice the icon also shifts right by half the frame border: a border of 12 gives x =
    // 154 + 6 = 160.
    wndSetPos(r->window, kRdfwFlagX + border * 0.5f, kRdfwFlagYUnderNotice, false);
  } else {
    wndSetPos(r->window, kRdfwFlagX, kRdfwFlagY, false);
  }
  return true;
}

bool rdFlagWindowUpdate(RdFlagWindowWork* r) { return rdFlagWindowUpdate(r, rdfwFlagHeld(), rdMainIsNoticeOpen()); }

void rdFlagWindowDestroy(RdFlagWindowWork* r) {
  if (r == nullptr || r->window == nullptr) return;
  WndObject* w = r->window;
  // Cleared before the destroy call, so the window procedure finds nothing left to clear.
  r->window = nullptr;
  wndDestroy(w);
}

bool rdFlagWindowIsOpen(const RdFlagWindowWork* r) { return r != nullptr && r->window != nullptr; }
