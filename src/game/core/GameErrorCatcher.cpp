/*
 * Polls the file layer from a task and turns a reported reading error into a message that can end
 * the game. The catcher task checks the flag as it runs and starts one child task, whose work
 * block holds the text and the window until its destroy call gives them up. Two global pointers
 * link the tasks, and outside callers reach the message through accessors that check its pointer
 * with the task manager first. Without a window the text is still kept and logged, and a press
 * still quits.
 */
#include "game/core/GameErrorCatcher.h"

#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/system/SysAccessors.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/window/LibWin.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiSimpleTextBox.h"
#include "ui/core/Wnd.h"

namespace {

constexpr const char* kCatcherName = "errorCatcher";
constexpr const char* kMessageName = "error fso";
constexpr int32_t kCatcherPriority = 0x7fffffff;
constexpr int32_t kMessageFrame = 1;  // a built-in frame: it needs none of the window art that may be missing

struct ErrorMessage {
  char text[kErrorTextSize];
  WndObject* window;
  int frames;
};

PruvTask* g_catcher = nullptr;
PruvTask* g_message = nullptr;

// Gives null before an error, and also once the message task has been killed or is no longer owned
// by the manager, so a stale pointer is not followed.
ErrorMessage* message() {
  PruvTaskManager* m = gtfGetManager();
  if (m == nullptr || g_message == nullptr || !m->Owns(g_message) || m->IsDead(g_message)) return nullptr;
  return static_cast<ErrorMessage*>(m->GetTaskWork(g_message));
}

// The system text breaks lines with a newline; window text with "#n".
void toWindowText(const char* from, char* out, size_t size) {
  size_t o = 0;
  // A newline writes two characters and the terminator needs one more, hence the margin of three.
  // "A", newline, "B" comes out as "A#nB"; text that does not fit is cut.
  for (const char* p = from; *p != '\0' && o + 3 < size; ++p) {
    if (*p == '\n') {
      out[o++] = '#';
      out[o++] = 'n';
    } else {
      out[o++] = *p;
    }
  }
  out[o] = '\0';
}

bool confirmed() {
  const PadState* pad = padGet(0);
  return pad != nullptr && padGetTrigger(pad, padDecideMask | padCancelMask) != 0;
}

int messageTask(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type == kPruvTaskCreate) {
    auto* m = static_cast<ErrorMessage*>(uiAllocData(sizeof(ErrorMessage), "errorCatcher"));
    if (m == nullptr) return kPruvKill;
    const char* text = sysGetTextReadError();
    std::snprintf(m->text, sizeof m->text, "%s", text != nullptr ? text : "A reading error occurred.\nQuit a game.");
    manager->SetTaskWork(task, m);
    QV_LOG_ERROR("file error: %s", m->text);
    // Twice the text size because a newline doubles: even 127 of them give 254 characters, and the
    // terminator still fits in 256.
    char shown[kErrorTextSize * 2];
    toWindowText(m->text, shown, sizeof shown);
    m->window = wndIsInitialised() ? uiSimpleTextBoxCreate(shown, kMessageFrame, kUiAuto, kUiAuto, kUiAuto, kUiAuto,
                                                           16.0f, 12.0f, kWndStylePriority, kUiTextBoxNoTransition)
                                   : nullptr;
    if (m->window == nullptr) QV_LOG_WARN("file error: no message window; the error is only logged");
    return kPruvRunChildren;
  }
  auto* m = static_cast<ErrorMessage*>(manager->GetTaskWork(task));
  if (type == kPruvTaskDestroy) {
    if (m != nullptr) {
      // The window can have gone before its task, so it is closed only while still alive.
      if (m->window != nullptr && wndIsAlive(m->window)) uiSimpleTextBoxClose(m->window);
      uiFreeData(m);
    }
    manager->SetTaskWork(task, nullptr);
    if (task == g_message) g_message = nullptr;
    return kPruvRunChildren;
  }
  if (m == nullptr) return kPruvRunChildren;
  if (m->window != nullptr && wndIsAlive(m->window)) wndBringToFront(m->window);
  // The text says to quit: a confirming press does so.
  if (++m->frames > kErrorQuitDelayFrames && confirmed()) {
    QV_LOG_INFO("file error: the player quits");
    libWinRequestQuit();
  }
  return kPruvRunChildren;
}

int catcherTask(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type == kPruvTaskDestroy) {
    if (task == g_catcher) g_catcher = nullptr;
    g_message = nullptr;
    return kPruvRunChildren;
  }
  if (type < kPruvTaskRun) return kPruvRunChildren;
  // A set g_message keeps a second message from being made while the flag stays set. Once the
  // message task is destroyed, a flag that is still set brings up a new one.
  if (g_message == nullptr && fsoGetStateFlag())
    g_message = manager->CreateTask(task, 0, kMessageName, 0, 0, messageTask, nullptr);
  return kPruvRunChildren;
}

}  // namespace

PruvTask* errorCatcherStart() {
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || gtfWork() == nullptr) return nullptr;
  PruvTask* task = manager->CreateTask(gtfWork(), kPruvCreateUnique, kCatcherName, 0, kCatcherPriority, catcherTask,
                                       nullptr);
  // When creation yields nothing, g_catcher keeps pointing at the catcher that may already be
  // running, so errorCatcherStop can still reach it.
  if (task != nullptr) g_catcher = task;
  return task;
}

void errorCatcherStop() {
  PruvTaskManager* manager = gtfGetManager();
  if (manager != nullptr && g_catcher != nullptr && manager->Owns(g_catcher) && !manager->IsDead(g_catcher))
    manager->KillTask(g_catcher);
  // Both pointers are cleared here as well as in the destroy calls, so the accessors answer null
  // as soon as this returns.
  g_catcher = nullptr;
  g_message = nullptr;
}

const char* errorCatcherText() {
  const ErrorMessage* m = message();
  return m != nullptr ? m->text : nullptr;
}

WndObject* errorCatcherWindow() {
  const ErrorMessage* m = message();
  return m != nullptr && m->window != nullptr && wndIsAlive(m->window) ? m->window : nullptr;
}
