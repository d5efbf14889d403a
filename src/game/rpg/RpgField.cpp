/*
 * Runs shared services through one global set of hooks, g_fieldHooks, where a missing hook turns
 * its service off instead of failing. The prompt is opened into a slot owned elsewhere, polled
 * until it gives an answer, and closed by the poll that reports it. Quick help opens a list window
 * and starts a dimming tween; its task then advances the tween, notices when the window is gone
 * and removes the background once it has faded out. The mini status functions forward to the
 * dungeon's task after checking that it is enabled and present.
 */
#include "game/rpg/RpgField.h"

#include <cstring>

#include "base/Log.h"
#include "database/state/DbUnlocks.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "ui/common/UiAnswerCheck.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiDraw.h"

namespace {

constexpr const char* kQuickHelpTaskName = "QuickHelpTask";
constexpr const char* kQuickHelpBgName = "RPG_QuickHelpBgWnd";
constexpr float kQuickHelpDimFrames = 20.0f;

RpgFieldHooks g_fieldHooks;
bool (*g_quickHelpRequest)() = nullptr;

// The slot belongs to whoever registered the hook. Callers have to test both the returned address
// and the pointer stored in it.
WndObject** fieldPromptSlot() { return g_fieldHooks.promptSlot != nullptr ? g_fieldHooks.promptSlot() : nullptr; }

// Frame length in sixtieths of a second: 30 fps gives 2.0, 60 fps gives 1.0. A rate of zero or
// less also gives 1.0, which avoids the division.
float fieldFrameStep() {
  const float r = frameRateGet();
  return r > 0.0f ? 60.0f / r : 1.0f;
}

TweenCurve fieldCurve(uint32_t kind, float start, float end, float duration) {
  TweenCurve t;
  t.type = kind;
  t.start = start;
  t.end = end;
  t.time = 0.0f;
  t.duration = duration;
  return t;
}

// A curve with zero duration counts as finished, so a zero-filled record has no tween running.
bool fieldTweenRunning(const TweenCurve& t) { return t.time < t.duration; }

// Clears the slot even when the window has already died, so that no stale pointer is polled later.
// The slot itself must not be null.
void fieldCloseDialog(WndObject** slot) {
  if (*slot != nullptr && wndIsAlive(*slot)) uiAnswerCheckWindowClose(*slot);
  *slot = nullptr;
}

// ---- Quick help background ----

int32_t quickHelpBgProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  if (msg == kWndMsgDrawAfterBack) {
    const auto* q = static_cast<const QuickHelp*>(wndGetUserData(win));
    const float dim = q != nullptr ? tweenGetValue(q->dim) : 0.0f;
    // Below 0.01 nothing is drawn. The value is scaled by 0.75, so a finished fade-in of 1.0 still
    // lets the scene show through.
    if (dim >= 0.01f)
      uiDrawRect(0.0f, 0.0f, wndGetDrawDepth(win), wndScaleScreenW(1.0f), wndScaleScreenH(1.0f), 0.0f, 0.0f, 0.0f,
                 dim * 0.75f);
  } else if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) {
    // If the window goes away by itself, the record lets go of it, but only when it still points
    // at this window and not at a newer one.
    auto* q = static_cast<QuickHelp*>(wndGetUserData(win));
    if (q != nullptr && q->background == win) q->background = nullptr;
    wndSetUserData(win, nullptr);
  }
  return wndDefProc(win, msg, a, b);
}

void quickHelpCloseBackground(QuickHelp* q) {
  if (q->background != nullptr && wndIsAlive(q->background)) {
    WndObject* bg = q->background;
    // The user data is cleared before closing, so the window's own closing message finds no record
    // and leaves it alone.
    wndSetUserData(bg, nullptr);
    wndClose(bg);
  }
  q->background = nullptr;
}

// Per-frame work for one QuickHelp record, passed as the task's work pointer. A null work pointer
// means the record has been detached, and nothing is touched.
int quickHelpTask(PruvTaskManager*, int type, PruvTask* task) {
  auto* q = static_cast<QuickHelp*>(task->work);
  if (q == nullptr) return kPruvRunChildren;
  if (type == kPruvTaskDestroy) {
    // Dropping the pointer here keeps rpgQuickHelpDestroy from killing a task that is already
    // being destroyed.
    if (q->task == task) q->task = nullptr;
    return kPruvRunChildren;
  }
  if (type != kPruvTaskRun) return kPruvRunChildren;
  const RpgFieldHooks& h = g_fieldHooks;
  // Without a helpIsOpen hook the window counts as closed. The pointer is cleared first, so
  // rpgQuickHelpClose only starts the fade and does not call helpClose on a closed window.
  if (q->helpWindow != nullptr && (h.helpIsOpen == nullptr || !h.helpIsOpen(q->helpWindow))) {
    q->helpWindow = nullptr;
    rpgQuickHelpClose(q);
  }
  if (q->background != nullptr) {
    if (fieldTweenRunning(q->dim)) q->dim.time += fieldFrameStep();
    // The end value tells the fades apart: 1 when fading in, 0 when fading out. Only a finished
    // fade-out removes the background; with 20 frames at 30 fps that takes ten runs of step 2.
    if (!fieldTweenRunning(q->dim) && q->dim.end < 0.5f) {
      q->dim = fieldCurve(kTweenLinear, 0.0f, 0.0f, 0.0f);
      quickHelpCloseBackground(q);
    }
  }
  return kPruvRunChildren;
}

// Closes the unit status window, if asked, before showing or hiding the mini status. Does nothing
// unless the layer is enabled and its task exists.
void miniStatus(bool closeOwn, bool show, bool atOnce) {
  const RpgFieldHooks& h = g_fieldHooks;
  if (h.unitStatusEnabled == nullptr || !h.unitStatusEnabled() || h.unitStatusTask == nullptr) return;
  PruvTask* task = h.unitStatusTask();
  if (task == nullptr) return;
  if (closeOwn && h.unitStatusCloseWindow != nullptr) h.unitStatusCloseWindow();
  if (h.miniStatusShow != nullptr) h.miniStatusShow(task, show, atOnce);
}

}  // namespace

// Replaces the whole set by copy, so a default-constructed RpgFieldHooks switches the services off
// again.
void rpgFieldSetHooks(const RpgFieldHooks& hooks) { g_fieldHooks = hooks; }
const RpgFieldHooks& rpgFieldGetHooks() { return g_fieldHooks; }

// ---- Field prompt ----

void rpgPromptOpen(const char* text) { rpgPromptOpenAt(text, kRpgPromptDefaultPos, kRpgPromptDefaultPos); }

void rpgPromptOpenAt(const char* text, float x, float y) {
  WndObject** slot = fieldPromptSlot();
  if (slot == nullptr) return;
  // Only one prompt exists at a time: an older dialog is closed and its answer is lost.
  fieldCloseDialog(slot);
  // The default position 9999 passes this test and both coordinates become -9999; the y given by
  // the caller is then ignored.
  if (x > 9990.0f) {
    x = -9999.0f;
    y = -9999.0f;
  }
  WndObject* dialog = uiAnswerCheckWindowCreate(text != nullptr ? text : "", x, y, -9999.0f, -9999.0f, 0.0f, 0.0f);
  if (dialog == nullptr) {
    QV_LOG_WARN("field prompt: the dialog cannot be made");
    return;
  }
  const char* yes = dbGetStrSystem(1);
  const char* no = dbGetStrSystem(2);
  // These values are what rpgPromptPoll reads back, yes 1 and no 0. They run opposite to the
  // cursor positions, where 0 is the first choice and 1 the second.
  uiAnswerCheckWindowAddChoice(dialog, yes != nullptr ? yes : "", 1);
  uiAnswerCheckWindowAddChoice(dialog, no != nullptr ? no : "", 0);
  *slot = dialog;
}

void rpgPromptSetCursorSecond() {
  if (WndObject** slot = fieldPromptSlot(); slot != nullptr && *slot != nullptr) uiAnswerCheckWindowSetCursor(*slot, 1);
}

void rpgPromptSetCursorFirst() {
  if (WndObject** slot = fieldPromptSlot(); slot != nullptr && *slot != nullptr) uiAnswerCheckWindowSetCursor(*slot, 0);
}

void rpgPromptDismiss() {
  if (WndObject** slot = fieldPromptSlot()) fieldCloseDialog(slot);
}

void rpgPromptClose() { rpgPromptDismiss(); }

// An answer is reported once. The call that returns 1 also closes the dialog, so the next call
// returns 2; callers must act on the first non-zero result.
int32_t rpgPromptPoll() {
  WndObject** slot = fieldPromptSlot();
  if (slot == nullptr || *slot == nullptr || !wndIsAlive(*slot)) return 2;
  // Until the dialog is ready, a cancel press is not looked at either.
  if (!uiAnswerCheckWindowIsReady(*slot)) return 0;
  int32_t value = -1;
  if (!uiAnswerCheckWindowGetResult(*slot, &value)) {
    const PadState* pad = padGet(0);
    if (pad != nullptr && padGetTrigger(pad, padCancelMask) != 0) {
      gameCorePlaySystemSe(2);
      fieldCloseDialog(slot);
      return 2;
    }
    return 0;
  }
  int32_t answer = 0;
  if (value == 1) {
    gameCorePlaySystemSe(0);
    answer = 1;
  } else if (value == 0) {
    // The second choice counts as no, like a cancel.
    gameCorePlaySystemSe(2);
    answer = 2;
  }
  fieldCloseDialog(slot);
  return answer;
}

bool rpgPromptIsOpen() {
  WndObject** slot = fieldPromptSlot();
  return slot != nullptr && *slot != nullptr && wndIsAlive(*slot);
}

// ---- Quick help ----

PruvTask* rpgQuickHelpCreateTask(QuickHelp* q, PruvTask* parent, int32_t priority) {
  PruvTaskManager* manager = gtfGetManager();
  if (q == nullptr || manager == nullptr || parent == nullptr) return nullptr;
  // The task keeps a bare pointer to the record, so the record must outlive the task or be
  // detached through rpgQuickHelpDestroy.
  q->task = manager->CreateTask(parent, 0, kQuickHelpTaskName, 0, priority, quickHelpTask, q);
  return q->task;
}

PruvTask* rpgQuickHelpCreate(QuickHelp* q, PruvTask* parent, int32_t priority) {
  if (q == nullptr) return nullptr;
  // Zero-filling forgets any window, background or task the record held without closing them. Use
  // it on a new or already destroyed record.
  std::memset(static_cast<void*>(q), 0, sizeof *q);
  return rpgQuickHelpCreateTask(q, parent, priority);
}

void rpgQuickHelpSetRequestHook(bool (*hook)()) { g_quickHelpRequest = hook; }

int32_t rpgQuickHelpOpen(QuickHelp* q, int32_t category, bool dim) {
  if (q == nullptr) return 0;
  // An open pop-up keeps its category; asking for another one changes nothing and still returns 1.
  if (rpgQuickHelpIsOpen(q)) return 1;
  if (!dbIsHelpCategoryOpen(category)) return 0;
  // The pad's request hook answers false in this game, so the pop-up stays closed.
  const bool requested = g_quickHelpRequest != nullptr ? g_quickHelpRequest() : gameCoreNoOp();
  if (padGet(0) == nullptr || !requested) return 0;
  if (dim) {
    // A background that is still fading out is reused.
    if (q->background == nullptr) {
      WndCreateDesc desc;
      wndDescInit(&desc);
      desc.name = kQuickHelpBgName;
      desc.frameType = 0;
      desc.proc = quickHelpBgProc;
      desc.transProc = wndTransNone;
      q->background = wndCreate(&desc);
      if (q->background != nullptr) wndSetUserData(q->background, q);
    }
    // The fade starts from the current value: reopening at 0.4 runs from 0.4 to 1 without a jump
    // in brightness.
    q->dim = fieldCurve(kTweenEaseOut, tweenGetValue(q->dim), 1.0f, kQuickHelpDimFrames);
  }
  WndObject* help = g_fieldHooks.helpOpenList != nullptr ? g_fieldHooks.helpOpenList(category) : nullptr;
  if (help == nullptr) {
    // The dimming may already have started, so closing turns it back into a fade-out.
    rpgQuickHelpClose(q);
    return 0;
  }
  q->helpWindow = help;
  q->category = category;
  return 1;
}

// Closes the list at once but leaves the background to fade. The quick-help task has to keep
// running to finish that fade and remove the window.
void rpgQuickHelpClose(QuickHelp* q) {
  if (q == nullptr) return;
  if (q->helpWindow != nullptr && g_fieldHooks.helpClose != nullptr) g_fieldHooks.helpClose(q->helpWindow);
  q->helpWindow = nullptr;
  if (q->background != nullptr) q->dim = fieldCurve(kTweenEaseOut, tweenGetValue(q->dim), 0.0f, kQuickHelpDimFrames);
  q->category = 0;
}

void rpgQuickHelpDestroy(QuickHelp* q) {
  if (q == nullptr) return;
  rpgQuickHelpClose(q);
  quickHelpCloseBackground(q);
  if (q->task != nullptr) {
    PruvTask* task = q->task;
    q->task = nullptr;
    // Detaching the record before the kill makes the callback return early, so the record's memory
    // may be released afterwards.
    task->work = nullptr;
    if (PruvTaskManager* manager = gtfGetManager()) manager->KillTask(task);
  }
}

// Tests only the pointer: a list that closed by itself counts as open until the task's next run.
bool rpgQuickHelpIsOpen(const QuickHelp* q) { return q != nullptr && q->helpWindow != nullptr; }

// ---- Party mini status ----

void rpgMiniStatusShow(bool show, bool atOnce) { miniStatus(true, show, atOnce); }
void rpgMiniStatusShowKeep(bool show, bool atOnce) { miniStatus(false, show, atOnce); }

// Our party mini status marks no member as selected: the unit only names who the field follows.
void rpgMiniStatusSetUnit(int32_t unit) {
  const RpgFieldHooks& h = g_fieldHooks;
  if (h.unitStatusEnabled == nullptr || !h.unitStatusEnabled() || h.unitStatusTask == nullptr ||
      h.unitStatusTask() == nullptr)
    return;
  QV_LOG_INFO("field: the party mini status shows for unit %d", unit);
  // The unit number goes only into the log; the status slides in the same way for any unit, with
  // the unit status window left open.
  miniStatus(false, true, false);
}

void rpgMiniStatusSetHidden(bool hide) {
  const RpgFieldHooks& h = g_fieldHooks;
  if (h.unitStatusEnabled == nullptr || !h.unitStatusEnabled() || h.unitStatusTask == nullptr ||
      h.unitStatusTask() == nullptr)
    return;
  if (h.unitStatusSetHidden != nullptr) h.unitStatusSetHidden(hide);
  // Hiding the unit status layer hides the mini status too, and unhiding it shows the mini status
  // again.
  miniStatus(false, !hide, false);
}

void rpgMiniStatusHideAndSetCompact(bool compact) {
  // Hidden at once, before the layout changes below.
  miniStatus(false, false, true);
  const RpgFieldHooks& h = g_fieldHooks;
  if (h.unitStatusEnabled == nullptr || !h.unitStatusEnabled() || h.unitStatusTask == nullptr) return;
  if (PruvTask* task = h.unitStatusTask(); task != nullptr && h.miniStatusSetCompact != nullptr)
    h.miniStatusSetCompact(task, compact);
}

// Answers true when there is nothing to wait for, so code waiting for idle is not held up by a
// missing layer.
bool rpgMiniStatusIsIdle() {
  const RpgFieldHooks& h = g_fieldHooks;
  if (h.unitStatusEnabled == nullptr || !h.unitStatusEnabled() || h.unitStatusTask == nullptr) return true;
  PruvTask* task = h.unitStatusTask();
  if (task == nullptr || h.miniStatusIsAbsent == nullptr) return true;
  return h.miniStatusIsAbsent(task);
}

// ---- Task wrappers ----

PruvTask* rpgTaskCreate(PruvTask* parent, uint32_t flags, const char* name, int32_t id, int32_t priority,
                        RpgFieldTaskCallback callback, void* work) {
  PruvTaskManager* manager = gtfGetManager();
  return manager != nullptr ? manager->CreateTask(parent, flags, name, id, priority, callback, work) : nullptr;
}

void rpgTaskKill(PruvTask* task) {
  if (PruvTaskManager* m = gtfGetManager(); m != nullptr && task != nullptr) m->KillTask(task);
}

void rpgTaskEnable(PruvTask* task) {
  if (PruvTaskManager* m = gtfGetManager(); m != nullptr && task != nullptr) m->EnableTask(task);
}

void rpgTaskDisable(PruvTask* task) {
  if (PruvTaskManager* m = gtfGetManager(); m != nullptr && task != nullptr) m->DisableTask(task);
}

void* rpgFieldIdentity(void* value) { return value; }

void rpgFieldCopyFiveWords(uint32_t* out, const uint32_t* in) {
  // Copies 20 bytes. The two ranges must not overlap.
  if (out != nullptr && in != nullptr) std::memcpy(out, in, 5 * sizeof(uint32_t));
}

void rpgFieldNothing() {}
