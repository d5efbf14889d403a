// RD_UnitStatus: makes the party mini status on its first frame and keeps it for the dungeon's life,
// so the field and the battle interface share one row of member windows; once play starts it slides
// the row in for the leader.

#include <cstdio>

#include "database/tables/DbTables.h"
#include "game/battle/hud/BattleHud.h"
#include "game/dungeon/DungeonMain.h"
#include "game/rpg/RpgField.h"
#include "runtime/task/PruvTaskManager.h"
#include "ui/core/Wnd.h"

namespace {

// One dungeon runs at a time; its mini status keeps its work here.
SimpleUnitStatusWork g_rdusWork;

// The hint panel in the lower right corner.
constexpr float kRdusRight = 1185.0f;
constexpr float kRdusY = 640.0f;
uint8_t g_rdusHidden = 1;
WndObject* g_rdusWindow = nullptr;
char g_rdusText[160];

int32_t rdusPanelProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  if (msg == 14 && g_rdusWindow == win) g_rdusWindow = nullptr;
  if (msg == 25) {
    // Kept right-aligned however long its text is.
    float w = 0.0f, h = 0.0f;
    if (wndGetSize(win, &w, &h)) wndSetPos(win, kRdusRight - w, kRdusY, false);
  }
  return 0;
}

RdSubWork* rdusWork() {
  DungeonWork* dw = rdMainGetDungeonWork();
  return dw != nullptr && dw->tasks[kRdEntryUnitStatus] != nullptr ? &dw->shared.unitStatus : nullptr;
}

}  // namespace

bool rdUnitStatusIsEnabled() {
  const RdSubWork* w = rdusWork();
  return w == nullptr || w->setUp != 0;
}

void rdUnitStatusSetHidden(bool hide) {
  if (rdusWork() == nullptr) return;
  g_rdusHidden = hide ? 1 : 0;
  if (!rdUnitStatusIsEnabled()) return;
  if (hide) {
    rdUnitStatusCloseWindow();
    return;
  }
  if (g_rdusWindow != nullptr) return;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "RD_UnitStatus";
  desc.style = 0x160;
  desc.frameType = 5;
  desc.x = kRdusRight;
  desc.y = kRdusY;
  desc.proc = rdusPanelProc;
  g_rdusWindow = wndCreate(&desc);
  if (g_rdusWindow != nullptr) wndSetTextString(g_rdusWindow, g_rdusText);
}

bool rdUnitStatusIsHidden() { return g_rdusHidden != 0; }

void rdUnitStatusCloseWindow() {
  WndObject* w = g_rdusWindow;
  g_rdusWindow = nullptr;
  if (w != nullptr) wndDestroy(w);
}

int rdUnitStatusTask(PruvTaskManager* m, int type, PruvTask* task) {
  auto* w = static_cast<RdSubWork*>(m->GetTaskWork(task));
  DungeonWork* dw = rdMainGetDungeonWork();
  if (w == nullptr) return kPruvRunChildren;
  if (type == kPruvTaskDestroy) {
    rdUnitStatusCloseWindow();
    if (dw != nullptr && dw->shared.unitStatusTask != nullptr) {
      simpleUnitStatusKill(dw->shared.unitStatusTask);
      dw->shared.unitStatusTask = nullptr;
    }
    if (w->slot != nullptr && *w->slot == task) *w->slot = nullptr;
  } else if (type >= kPruvTaskRun && w->setUp == 1) {
    // Enabled again by the dungeon: play has started.
    w->setUp = 2;
    rpgMiniStatusSetUnit(1);
  } else if (type >= kPruvTaskRun && w->setUp == 0) {
    w->setUp = 1;
    g_rdusHidden = 1;
    const char* hint = dbGetStrDungeon(16);
    std::snprintf(g_rdusText, sizeof g_rdusText, "#Icon[%d]%s", 8, hint != nullptr ? hint : "");
    // Starts hidden: the field and the battle slide it in when they want it.
    if (dw != nullptr && dw->shared.unitStatusTask == nullptr)
      dw->shared.unitStatusTask = SimpleUnitStatusTask(m->GetParent(task), 2, &g_rdusWork, false, 0);
    m->DisableTask(task);
  }
  return kPruvRunChildren;
}
