/*
 * Shows one chosen record once the game data can be read. unitPreviewStartRegister parses the
 * target into g_ps and puts psGameStart in place of the GameStart step, so it has to be called
 * before that step runs. psGameStart runs the replaced step and creates a task, which polls until
 * the windows and the database are ready, opens the matching viewer and watches for it to appear.
 * The functions share the single g_ps, so there is one preview at a time.
 */
#include "game/library/PreviewStart.h"

#include <cstdlib>
#include <cstring>

#include "base/Log.h"
#include "database/core/DbCore.h"
#include "database/state/DbChara.h"
#include "database/state/DbParty.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/library/LibraryUnitWnd.h"
#include "game/menu/EquipUnit.h"
#include "game/menu/MenuItemIsm.h"
#include "graphics/device/GrFunctions.h"
#include "runtime/system/AppStart.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/window/LibWin.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTask.h"
#include "runtime/task/PruvTaskManager.h"
#include "ui/core/Wnd.h"

namespace {

constexpr int32_t kPsTaskKey = 80000;
// Counted in runs of psTask: while the data is missing, runs 1 to 599 wait and the 600th gives up.
constexpr int32_t kPsWaitFrames = 600;

enum class PsKind { None, Chara, Item, Monster };
enum class PsPhase { Waiting, Open, Shown, Done };

// kind and id come from registration; phase and waited are reset at each GameStart and then
// advanced by psTask.
struct PsState {
  PsKind kind = PsKind::None;
  int32_t id = 0;
  PsPhase phase = PsPhase::Waiting;
  int32_t waited = 0;
  // Set for an item or a monster only; a character's viewer is reached through equipUnitGet(), so
  // this stays null for it.
  WndObject* window = nullptr;
};

PsState g_ps;
// The step psGameStart took the place of; null when there was none, which counts as a successful
// start.
SysStepFn g_psGameStart = nullptr;

const char* psKindName() {
  switch (g_ps.kind) {
    case PsKind::Chara: return "chara";
    case PsKind::Item: return "item";
    case PsKind::Monster: return "monster";
    case PsKind::None: break;
  }
  return "";
}

// A party member of that id when one is in the party, else the player table's record.
const stChara* psCharaRecord(int32_t id) {
  for (int32_t n = 0; n < dbGetPartyNum(); ++n) {
    const stChara* c = dbGetPartyMember(n);
    if (dbCharaGetId(c) == id) return c;
  }
  return dbSearchCharaPlayer(id);
}

// The equipment screen draws the preview's picture at the screen centre; here nothing else does. The
// screen phase draws in the screen's own units, not in the 960 x 544 layout the picture is sized for.
int psDrawPicture(PruvTaskManager*, int type, PruvTask*) {
  if (type < kPruvTaskRun) return kPruvRunChildren;
  EquipUnit* p = equipUnitGet();
  if (p == nullptr) return kPruvRunChildren;
  const float w = static_cast<float>(grGetScreenWidth()), h = static_cast<float>(grGetScreenHeight());
  EquipUnitView& view = p->view;
  for (SpriteDrawParam* sprite : {&view.picture, &view.fadePicture}) {
    // On a 1920 x 1088 screen both factors are 2. Each axis is scaled on its own, so another
    // screen shape stretches the picture with the layout.
    sprite->scaleX = w / 960.0f;
    sprite->scaleY = h / 544.0f;
  }
  equipUnitViewDraw(&view, w * 0.5f, h * 0.5f, 0.0f, 1.0f);
  // The sprites belong to the viewer and outlive this draw, so the temporary scale must not stay
  // in them.
  for (SpriteDrawParam* sprite : {&view.picture, &view.fadePicture}) sprite->scaleX = sprite->scaleY = 1.0f;
  return kPruvRunChildren;
}

// Tried once per start. A missing record breaks out to the warning at the end, while a window that
// could not be made returns false without it; psTask answers either with a quit request.
bool psOpen() {
  switch (g_ps.kind) {
    case PsKind::Chara: {
      const stChara* record = psCharaRecord(g_ps.id);
      // The record is looked up first, so an unknown id creates no equipment viewer.
      if (record == nullptr || !equipUnitCreate()) break;
      equipUnitSetChara(equipUnitGet(), record);
      gameCoreAddDrawScreenTask("UnitPreviewPicture", 0, psDrawPicture, nullptr);
      return true;
    }
    case PsKind::Item: {
      const stItem* item = dbSearchItem(g_ps.id);
      // The record's own id must match too, so that a different item is never shown in place of
      // the one asked for.
      if (item == nullptr || dbItemGetId(item) != g_ps.id) break;
      g_ps.window = menuItemIsmCreateDefault();
      menuItemIsmSetItem(g_ps.window, item);
      return g_ps.window != nullptr;
    }
    case PsKind::Monster: {
      const stChara* record = dbSearchCharaMonster(g_ps.id);
      if (record == nullptr) break;
      g_ps.window = libraryUnitWndCreate();
      libraryUnitSetChara(g_ps.window, record);
      return g_ps.window != nullptr;
    }
    case PsKind::None:
      break;
  }
  QV_LOG_WARN("unit preview: %s %d cannot be shown", psKindName(), g_ps.id);
  return false;
}

// Reads the viewer's own state rather than counting time. Window data that is not there counts as
// not shown yet, and psTask asks again on its next run.
bool psShown() {
  switch (g_ps.kind) {
    case PsKind::Chara:
      return equipUnitIsState(equipUnitGet(), kEquipUnitShown);
    case PsKind::Item: {
      const MenuItemIsmData* d = menuItemIsmGetData(g_ps.window);
      return d != nullptr && d->state == kMenuItemIsmOrbit;
    }
    case PsKind::Monster: {
      const LibraryUnitViewData* d = libraryUnitGetData(g_ps.window);
      return d != nullptr && d->state == 7;
    }
    case PsKind::None:
      break;
  }
  return false;
}

int psTask(PruvTaskManager*, int type, PruvTask*) {
  if (type < kPruvTaskRun) return kPruvRunChildren;
  switch (g_ps.phase) {
    case PsPhase::Waiting:
      // The game data is being read in; the preview opens once it and the windows are there.
      if (!wndIsInitialised() || !dbCoreExists() || !dbCoreIsReady()) {
        if (++g_ps.waited < kPsWaitFrames) return kPruvRunChildren;
        QV_LOG_WARN("unit preview: the game data did not come; nothing is shown");
        // Running out of time only ends the task and the program carries on; a failed psOpen below
        // asks the program to quit.
        g_ps.phase = PsPhase::Done;
        return kPruvKill;
      }
      g_ps.phase = psOpen() ? PsPhase::Open : PsPhase::Done;
      if (g_ps.phase == PsPhase::Done) {
        QV_LOG_ERROR("unit preview: nothing to show; quitting");
        libWinRequestQuitWithStatus(kAppExitPreview);
        return kPruvKill;
      }
      QV_LOG_INFO("unit preview: %s %d opened", psKindName(), g_ps.id);
      return kPruvRunChildren;
    case PsPhase::Open:
      if (psShown()) {
        QV_LOG_INFO("unit preview: %s %d shown", psKindName(), g_ps.id);
        g_ps.phase = PsPhase::Shown;
      }
      return kPruvRunChildren;
    case PsPhase::Shown:
      return kPruvRunChildren;
    case PsPhase::Done:
      break;
  }
  return kPruvKill;
}

// Returns the replaced step's result unchanged: a preview task that cannot be created is logged
// but does not fail the game's start.
bool psGameStart(const EngineConfig& config) {
  const bool ok = g_psGameStart == nullptr || g_psGameStart(config);
  PruvTaskManager* manager = gtfGetManager();
  g_ps.phase = PsPhase::Waiting;
  g_ps.waited = 0;
  if (manager == nullptr || gtfWork() == nullptr ||
      manager->CreateTask(gtfWork(), 0, "UnitPreviewStart", kPsTaskKey, -2, psTask, nullptr) == nullptr)
    QV_LOG_WARN("unit preview: no task; nothing is shown");
  return ok;
}

}  // namespace

bool unitPreviewStartRegister(const std::string& target, std::string& error) {
  if (target.empty()) return true;
  const size_t colon = target.find(':');
  const std::string kind = colon != std::string::npos ? target.substr(0, colon) : "";
  // For "monster:12" the colon is at index 7, so the kind is "monster" and the number is read from
  // index 8. Without a colon the kind is empty and the id 0, which the check below refuses.
  const long id = colon != std::string::npos ? std::strtol(target.c_str() + colon + 1, nullptr, 10) : 0;
  g_ps.kind = kind == "chara" ? PsKind::Chara : kind == "item" ? PsKind::Item : kind == "monster" ? PsKind::Monster
                                                                                                  : PsKind::None;
  if (g_ps.kind == PsKind::None || id <= 0 || id > 65535) {
    error = "--preview takes chara:ID, item:ID or monster:ID, not \"" + target + "\"";
    return false;
  }
  g_ps.id = static_cast<int32_t>(id);
  // A second registration must not store psGameStart as its own predecessor, or it would call
  // itself without end. It then only changes the kind and id.
  if (sysGetStep(SysStep::GameStart) != psGameStart) {
    g_psGameStart = sysGetStep(SysStep::GameStart);
    sysSetStep(SysStep::GameStart, psGameStart);
  }
  return true;
}
