// RD_UnitStatus: makes the party mini status on its first frame and keeps it for the dungeon's life,
// so the field and the battle interface share one row of member windows.

#include "game/battle/hud/BattleHud.h"
#include "game/dungeon/DungeonMain.h"
#include "runtime/task/PruvTaskManager.h"

namespace {

// One dungeon runs at a time; its mini status keeps its work here.
SimpleUnitStatusWork g_rdusWork;

}  // namespace

int rdUnitStatusTask(PruvTaskManager* m, int type, PruvTask* task) {
  auto* w = static_cast<RdSubWork*>(m->GetTaskWork(task));
  DungeonWork* dw = rdMainGetDungeonWork();
  if (w == nullptr) return kPruvRunChildren;
  if (type == kPruvTaskDestroy) {
    if (dw != nullptr && dw->shared.unitStatusTask != nullptr) {
      simpleUnitStatusKill(dw->shared.unitStatusTask);
      dw->shared.unitStatusTask = nullptr;
    }
    if (w->slot != nullptr && *w->slot == task) *w->slot = nullptr;
  } else if (type >= kPruvTaskRun && w->setUp == 0) {
    w->setUp = 1;
    // Starts hidden: the field and the battle slide it in when they want it.
    if (dw != nullptr && dw->shared.unitStatusTask == nullptr)
      dw->shared.unitStatusTask = SimpleUnitStatusTask(m->GetParent(task), 2, &g_rdusWork, false, 0);
    m->DisableTask(task);
  }
  return kPruvRunChildren;
}
