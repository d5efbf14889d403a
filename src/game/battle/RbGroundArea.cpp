// RB_GroundArea: the ground display script and its four displays.

#include <cstring>

#include "database/state/DbRecordRules.h"
#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbField.h"
#include "game/battle/RbParts.h"
#include "game/battle/RbSubTask.h"
#include "game/rpg/RpgCore.h"
#include "runtime/task/PruvTaskManager.h"
#include "script/loader/Stcm2Loader.h"
#include "script/vm/Stcm2Image.h"

namespace {

constexpr int32_t kRbgPartGroundArea = 11;
constexpr int32_t kRbgThreadPriority = 200;
// Thread variables of a display.
constexpr int32_t kRbgVarDisplay = 0;
constexpr int32_t kRbgVarBlockMode = 1;
constexpr int32_t kRbgVarEnd = 3;
// First of three consecutive variables: x, y and z go to 4, 5 and 6, and the radius follows in 7.
constexpr int32_t kRbgVarCentreX = 4;
constexpr int32_t kRbgVarRadius = 7;
constexpr int32_t kRbgHudElement = 7;

int rbgTask(PruvTaskManager* m, int mode, PruvTask* task) {
  auto* w = static_cast<RbGroundWork*>(rbSubTaskWorkOf(m, task));
  if (w == nullptr) return kPruvRunChildren;
  switch (mode) {
    case kPruvTaskCreate:
      // Ids from 0 up count as shown, so an array left at zero would read as four running
      // displays.
      for (int32_t& t : w->threads) t = -1;
      w->script = static_cast<Stcm2LoaderSlot*>(rbLoadParts(kRbgPartGroundArea, 0));
      break;
    case kPruvTaskDestroy:
      if (w->script != nullptr) {
        rbDrawForget(w->script);
        stcm2LoaderRelease(w->script);
      }
      rbSubTaskEnd(task, w);
      break;
    default:
      // A script that failed to load settles too: the battle goes on without ground displays.
      if (w->ready == 0 && (w->script == nullptr || stcm2LoaderIsSettled(w->script))) w->ready = 1;
      break;
  }
  return kPruvRunChildren;
}

RbGroundWork* rbgWork() { return static_cast<RbGroundWork*>(rbSubTaskWork(kRbTaskGroundArea)); }

bool rbgDisplay(int32_t display) { return display >= 0 && display < kRbGroundDisplays; }

// Tests nothing itself: the caller has already checked that the display is in range and has a
// thread.
void rbgSetCentre(RbGroundWork* w, int32_t display, float x, float y, float z) {
  const float c[3] = {x, y, z};
  for (int32_t i = 0; i < 3; ++i) stcm2LoaderSetThreadVarFloat(w->script, w->threads[display], kRbgVarCentreX + i, c[i]);
}

// The interface shows the ground only while it runs; without an interface module the displays show.
bool rbgHudAllows() { return rbMainHudShow(kRbgHudElement, true) || rbMainGetParts().hudCreate == nullptr; }

}  // namespace

PruvTask* rbGroundCreate(BattleWork* battle, PruvTask** slot) {
  return rbSubTaskCreate(battle, slot, "RB_GroundArea", 0, 9000, rbgTask, sizeof(RbGroundWork));
}

// Outside a battle the answer is true, so a caller that waits for it is not held up. In a battle,
// a missing sub-task answers false.
bool rbGroundIsReady() {
  if (rbMainGetWork() == nullptr) return true;
  const RbGroundWork* w = rbgWork();
  return w != nullptr && w->ready != 0;
}

// Shows a display or updates one that is already showing: a held thread is kept and only its
// variables are rewritten, so repeated calls do not pile up threads. False means that no variable
// was written.
bool rbGroundShowCircle(int32_t display, float x, float y, float z, float radius, bool blockMode) {
  RbGroundWork* w = rbgWork();
  if (!rbgDisplay(display) || w == nullptr || w->ready == 0 || w->script == nullptr || !rbgHudAllows()) return false;
  if (w->threads[display] < 0) {
    w->threads[display] = rbDrawStartThread(w->script, "main", kRbgThreadPriority);
    if (w->threads[display] < 0) return false;
  }
  const int32_t t = w->threads[display];
  stcm2LoaderSetGlobalInt(w->script, "nBlockDataFlag", 0);
  stcm2LoaderSetThreadVarInt(w->script, t, kRbgVarDisplay, display);
  stcm2LoaderSetThreadVarFloat(w->script, t, kRbgVarRadius, radius);
  rbgSetCentre(w, display, x, y, z);
  if (blockMode) stcm2LoaderSetThreadVarInt(w->script, t, kRbgVarBlockMode, 1);
  return true;
}

// A circle grows by the caller's radius: an area of 3 with a radius of 0.5 is drawn at 3.5. A grid
// goes through rbGroundShowCircle in block mode first, which also proves that the script is there,
// and then fills the script's globals. Other kinds show nothing.
bool rbGroundShowBlocks(int32_t display, float x, float y, float z, float radius, float rotation,
                        const DbSkillArea* area) {
  RbGroundWork* w = rbgWork();
  if (w == nullptr || area == nullptr || !rbgDisplay(display)) return false;
  if (area->kind == DbSkillAreaKind::Circle) {
    // An arena-wide area covers the arena circle itself, wherever the actor stands.
    float mx = 0.0f, my = 0.0f, mz = 0.0f, arena = 0.0f;
    if (dbSkillAreaIsArenaWide(area) && rpgCoreGetBattleMarker(&mx, &my, &mz, &arena))
      return rbGroundShowCircle(display, 0.0f, y, 0.0f, arena, false);
    return rbGroundShowCircle(display, x, y, z, area->radius + radius, false);
  }
  if (area->kind != DbSkillAreaKind::Grid) return false;
  const RbCharaWork* actor = rbFieldActingActor();
  const float unitRadius = actor != nullptr ? actor->actor.radius : radius;
  if (!rbGroundShowCircle(display, x, y, z, unitRadius, true)) return false;
  stcm2LoaderSetGlobalInt(w->script, "nHeightMax", kRbGroundGrid);
  stcm2LoaderSetGlobalInt(w->script, "nWidthMax", kRbGroundGrid);
  // The factor is 180 / pi, so a rotation of 1.5708 radians arrives as about 90 degrees.
  stcm2LoaderSetGlobalFloat(w->script, "fCharaRot", rotation * 57.29579f);
  auto* cells = static_cast<int32_t*>(stcm2LoaderFindGlobal(w->script, "RB_GroundArea_BlockData"));
  // The display is already showing by now, so a missing or unreadable array still returns true and
  // only leaves the cells unwritten.
  if (cells == nullptr) return true;
  // Only as many cells as the script's array holds.
  const Stcm2Image* image = stcm2LoaderGetImage(w->script);
  const int32_t n = image != nullptr ? image->findExport("RB_GroundArea_BlockData") : -1;
  uint32_t bytes = 0;
  // n is -1 when there is no image, so this test stops before the image is used.
  if (n < 0 || !image->dataObject(image->exportOffset(n), nullptr, nullptr, &bytes)) return true;
  const int32_t capacity = static_cast<int32_t>(bytes / 4u);
  // The array is flat, row after row: index 17 is row 1, column 2. If it had 400 bytes, only the
  // first 100 of the 225 grid values would be copied.
  for (int32_t i = 0; i < kRbGroundGrid * kRbGroundGrid && i < capacity; ++i)
    cells[i] = area->grid[i / kRbGroundGrid][i % kRbGroundGrid];
  return true;
}

void rbGroundSetCentre(int32_t display, float x, float y, float z) {
  RbGroundWork* w = rbgWork();
  if (w != nullptr && rbgDisplay(display) && w->threads[display] >= 0) rbgSetCentre(w, display, x, y, z);
}

// Tells whether a thread id is held, so it turns false as soon as rbGroundHide is called, even if
// the script is still ending the display.
bool rbGroundIsShown(int32_t display) {
  const RbGroundWork* w = rbgWork();
  return w != nullptr && rbgDisplay(display) && w->threads[display] >= 0;
}

void rbGroundHide(int32_t display, int32_t mode) {
  RbGroundWork* w = rbgWork();
  if (w == nullptr || !rbgDisplay(display) || w->threads[display] < 0) return;
  stcm2LoaderSetThreadVarInt(w->script, w->threads[display], kRbgVarEnd, mode == 1 ? 2 : 1);
  // Dropping the id frees the display at once: the next show starts a new thread instead of
  // writing to the one that was told to end.
  w->threads[display] = -1;
}
