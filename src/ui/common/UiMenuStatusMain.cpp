/*
 * Keeps an explanation bar and an optional detail panel in step with the cursor of a skill list.
 * uiMenuStatusMainCreate builds the list first, because the skill under its cursor provides the
 * first content of the other two; from then on the screen's tick hands them the current skill. The
 * panel is reached only through hooks, so its calls are guarded by a test of the hook they need.
 * uiMenuStatusMainClose shuts these windows down while the block that holds their handles still
 * exists.
 */
#include "ui/common/UiMenuStatusMain.h"

#include <atomic>
#include <cstring>

#include "base/Log.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiSkillList.h"
#include "ui/common/UiUnderExp.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndList.h"

namespace {

constexpr const char* kMenuStatusMainName = "MenuStatusMainWindow";
constexpr uint32_t kBarFlags = kUnderExpDescription | kUnderExpPriority;
constexpr float kBarX = 480.0f;
// Ends at 441, where the battle's party panels begin.
constexpr float kBarY = 409.0f;
// Shown when there is no skill or the skill has no text, so descriptionOf never returns null.
const char kNoText[] = " ";

UiMenuStatusMainHooks g_menuStatusMainHooks;
std::atomic<bool> g_detailReported{false};

MenuStatusMainResource* menuStatusMainDataOf(const WndObject* win) {
  return static_cast<MenuStatusMainResource*>(uiCommonData(win));
}

// The caller passes the test of the hook it is about to use. The three hooks share one flag, so
// whichever is missed first is logged and the others stay quiet.
bool detailAvailable(bool present) {
  if (present) return true;
  if (!g_detailReported.exchange(true))
    QV_LOG_WARN("skill screen: the camp menus' skill detail panel is not available; the screen goes on without it");
  return false;
}

const stSkill* skillUnderCursor(const MenuStatusMainResource& d) {
  return uiSkillListGetCurrent(d.list, nullptr, nullptr);
}

const char* descriptionOf(const stSkill* skill) {
  const char* text = skill != nullptr ? dbSkillGetText(skill) : nullptr;
  return text != nullptr ? text : kNoText;
}

// Runs on each tick without checking whether the cursor moved, so a change made by any route
// reaches the bar and the panel.
void followCursor(MenuStatusMainResource& d) {
  const stSkill* skill = skillUnderCursor(d);
  // The panel is tested first: a screen that has none never asks for detailSet.
  if (d.detail != nullptr && detailAvailable(g_menuStatusMainHooks.detailSet != nullptr))
    g_menuStatusMainHooks.detailSet(d.detail, d.chara, skill, nullptr);
  uiSkillListShowText(d.list, d.bar);
}

}  // namespace

int32_t uiMenuStatusMainProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  MenuStatusMainResource* d = menuStatusMainDataOf(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // Releases the block only; the list, the bar and the panel are closed by
      // uiMenuStatusMainClose.
      uiCommonRelease(win);
      break;
    case kWndMsgTick:
      followCursor(*d);
      break;
    default:
      break;
  }
  return 0;
}

WndObject* uiMenuStatusMainCreate(const stChara* chara, const WndListState* state) {
  auto* d = static_cast<MenuStatusMainResource*>(mlMemory::AllocInterfaceHigh(sizeof(MenuStatusMainResource), "Resource"));
  if (d == nullptr) {
    QV_LOG_WARN("skill screen: no room for its block");
    return nullptr;
  }
  // Handles must read as null until their window is made: input, the getters and the close test
  // them.
  std::memset(d, 0, sizeof *d);
  d->chara = chara;

  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = kMenuStatusMainName;
  desc.style = 0;
  desc.frameType = 0;
  desc.x = 0.0f;
  desc.y = 0.0f;
  desc.w = wndScaleScreenW(1.0f);
  desc.h = wndScaleScreenH(1.0f);
  desc.proc = uiMenuStatusMainProc;
  WndObject* screen = uiCommonCreate(&desc, d, 0);  // frees the block when it fails
  if (screen == nullptr) {
    QV_LOG_WARN("skill screen: its window cannot be made");
    return nullptr;
  }
  float cellW = 0.0f, cellH = 0.0f;
  // Takes over the cell size of font slot 0; if the slot has none, the window keeps the font it
  // was created with.
  if (wndGetFontSlotCell(0, &cellW, &cellH)) wndSetFontF(screen, 0, cellW, cellH);
  wndSetKerning(screen, false);
  wndSetEdging(screen, false);
  wndSetTextClip(screen, false);
  wndSetLetterInterval(screen, 0);
  d->screen = screen;

  // `state` puts the list back at its kept position, so the skill read on the next line is the one
  // the player left the cursor on.
  d->list = uiSkillListCreate(chara, state);
  const stSkill* skill = skillUnderCursor(*d);
  // The bar takes its text only from its first frame on, so the first description goes in here.
  d->bar = uiUnderExpCreate(descriptionOf(skill), nullptr, kBarFlags, kBarX, kBarY);
  if (detailAvailable(g_menuStatusMainHooks.detailCreate != nullptr))
    d->detail = g_menuStatusMainHooks.detailCreate(chara, skill, nullptr, kMenuStatusDetailX, kMenuStatusDetailY);
  return screen;
}

// The screen's own input runs even without a list; the result then is false.
bool uiMenuStatusMainInput(WndObject* screen) {
  MenuStatusMainResource* d = menuStatusMainDataOf(screen);
  if (d == nullptr) return false;
  wndInput(screen, nullptr);
  return d->list != nullptr && uiSkillListInput(d->list);
}

// `state` is passed on before the usable test, so a grey row reports its position too. Without a
// list it stays untouched.
const stSkill* uiMenuStatusMainGetEntry(const WndObject* screen, WndListState* state) {
  const MenuStatusMainResource* d = menuStatusMainDataOf(screen);
  if (d == nullptr || d->list == nullptr) return nullptr;
  bool usable = false;
  const stSkill* skill = uiSkillListGetCurrent(d->list, state, &usable);
  if (usable) return skill;
  // Record 0 stands for "no skill" only when it is the empty record; a table that starts with a real
  // skill must not hand that skill out for a grey row.
  const stSkill* none = dbGetSkill(0);
  return dbSkillIsEmpty(none) ? none : nullptr;
}

WndObject* uiMenuStatusMainGetList(const WndObject* screen) {
  const MenuStatusMainResource* d = menuStatusMainDataOf(screen);
  return d != nullptr ? d->list : nullptr;
}

bool uiMenuStatusMainHasList(const WndObject* screen) { return uiMenuStatusMainGetList(screen) != nullptr; }

WndObject* uiMenuStatusMainClose(WndObject* screen) {
  MenuStatusMainResource* d = menuStatusMainDataOf(screen);
  // Without a block there are no handles to follow, but the window itself still has to go.
  if (d == nullptr) {
    wndClose(screen);
    return nullptr;
  }
  d->list = uiSkillListClose(d->list);
  if (d->detail != nullptr && detailAvailable(g_menuStatusMainHooks.detailClose != nullptr)) g_menuStatusMainHooks.detailClose(d->detail);
  d->detail = nullptr;
  d->bar = uiUnderExpClose(d->bar);
  // Comes after the last use of `d`; nothing below may read the block.
  uiCommonRelease(screen);
  wndClose(screen);
  return nullptr;
}

void uiMenuStatusMainSetHooks(const UiMenuStatusMainHooks& hooks) {
  g_menuStatusMainHooks = hooks;
  // New hooks get their own warning if an entry is missing.
  g_detailReported = false;
}
