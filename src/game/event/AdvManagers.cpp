// The scene managers whose parts are still to come (characters, info windows and the
// message window), with the records the resource root keeps for the windows that belong
// to no manager. Until its part comes a manager is its task and an empty child list, never busy; the
// backgrounds, stills, effects, fade and mode icon have files of their own.

#include <cstring>
#include <initializer_list>

#include "base/Log.h"
#include "game/event/AdvCharaManage.h"
#include "game/event/AdvDungeon.h"
#include "game/event/AdvInfoManage.h"
#include "game/event/AdvManage.h"
#include "game/event/AdvResource.h"
#include "game/event/AdvSelect.h"
#include "game/event/AdvTalk.h"
#include "game/event/AdvTelop.h"
#include "middleware/sound/MmPlay.h"
#include "ui/core/Wnd.h"

namespace {

// Managers whose work is not a child list (icon, fade, frame, message window) take the task handle
// word only while being made; their record is laid out afresh.
template <typename Work>
Work* advMgrFreshWork(PruvTask* task) {
  auto* w = static_cast<Work*>(advTaskWork(task));
  if (w != nullptr) std::memset(static_cast<void*>(w), 0, sizeof(Work));
  return w;
}

template <typename Work>
constexpr int32_t advMgrBytes() {
  return static_cast<int32_t>(sizeof(Work) < sizeof(AdvManageWork) ? sizeof(AdvManageWork) : sizeof(Work));
}

void advMgrDestroyWindow(WndObject*& win) {
  if (win != nullptr && wndIsAlive(win)) wndDestroy(win);
  win = nullptr;
}

}  // namespace

PruvTask* advInfoManageCreate(PruvTask* parent) {
  return advManageCreate(parent, "AdvInfoManage", advMgrBytes<AdvManageWork>());
}

void advInfoRecordReset(AdvInfo* record) {
  if (record == nullptr) return;
  record->id = -1;
  record->window = nullptr;
  record->text[0] = '\0';
  record->x = record->y = 0.0f;
  record->flags = 0;
}

void advInfoRecordRelease(AdvInfo* record) {
  if (record == nullptr) return;
  advMgrDestroyWindow(record->window);
  advInfoRecordReset(record);
}

void advSelectInit(AdvSelect* select) {
  if (select == nullptr) return;
  std::memset(static_cast<void*>(select), 0, sizeof(AdvSelect));
  for (AdvSelectChoice& c : select->choices) c.line = WndTextLine{};
  select->state = -1;
  select->chosen = 0;
}

void advSelectReset(AdvSelect* select) {
  if (select == nullptr) return;
  advMgrDestroyWindow(select->choiceWindow);
  advMgrDestroyWindow(select->keyGuide);
  advMgrDestroyWindow(select->promptWindow);
  for (AdvSelectChoice& c : select->choices) {
    advMgrDestroyWindow(c.content);
    c.text[0] = '\0';
    c.value = 0;
    c.laidOut = 0;
  }
  select->prompt[0] = '\0';
}

void advCloseChoiceWindows(AdvSelect* select) {
  if (select == nullptr) return;
  advMgrDestroyWindow(select->choiceWindow);
  advMgrDestroyWindow(select->keyGuide);
  advMgrDestroyWindow(select->promptWindow);
}

void advAskRelease(AdvAsk* ask) {
  if (ask == nullptr) return;
  advMgrDestroyWindow(ask->keyGuide);
  advMgrDestroyWindow(ask->dialog);
  ask->state = -1;
}

void advTelopSetFast(AdvTelopData* caption) {
  if (caption == nullptr) return;
  caption->flags |= kAdvTelopFading;
  advTweenStart(&caption->veil, 1.0f, 0.5f);
  if (caption->voiceSlot >= 0 && caption->voiceSlot < kAdvVoiceSlots) mmVoiceStop(1, caption->voiceSlot);
}
