// The scene managers whose parts are still to come (sound effects, characters, info windows, the
// frame and the message window), with the records the resource root keeps for the windows that belong
// to no manager. Until its part comes a manager is its task and an empty child list, never busy; the
// backgrounds, stills, effects, fade and mode icon have files of their own.

#include <cstring>
#include <initializer_list>

#include "base/Log.h"
#include "game/event/AdvCharaManage.h"
#include "game/event/AdvDungeon.h"
#include "game/event/AdvFrame.h"
#include "game/event/AdvInfoManage.h"
#include "game/event/AdvManage.h"
#include "game/event/AdvResource.h"
#include "game/event/AdvSeManage.h"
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

PruvTask* g_advTalkTask = nullptr;

void advMgrDestroyWindow(WndObject*& win) {
  if (win != nullptr && wndIsAlive(win)) wndDestroy(win);
  win = nullptr;
}

}  // namespace

PruvTask* advSeManageCreate(PruvTask* parent) { return advManageCreate(parent, "AdvSeManage", advMgrBytes<AdvManageWork>()); }

PruvTask* advCharaManageCreate(PruvTask* parent, int32_t draw3D, int32_t draw2D) {
  (void)draw3D;  // the draw parents come with the characters
  (void)draw2D;
  return advManageCreate(parent, "AdvCharaManage", advMgrBytes<AdvCharaManageWork>());
}

PruvTask* advInfoManageCreate(PruvTask* parent) {
  return advManageCreate(parent, "AdvInfoManage", advMgrBytes<AdvManageWork>());
}

PruvTask* advFrameCreate(PruvTask* parent) {
  PruvTask* task = advManageCreate(parent, "AdvFrameWork", advMgrBytes<AdvFrameWork>());
  advMgrFreshWork<AdvFrameWork>(task);
  return task;
}

PruvTask* advTalkCreate(PruvTask* parent) {
  if (advTaskWork(g_advTalkTask) != nullptr) return g_advTalkTask;
  g_advTalkTask = advManageCreate(parent, "AdvTalk", advMgrBytes<AdvTalkWork>());
  advTalkInit(advMgrFreshWork<AdvTalkWork>(g_advTalkTask));
  return g_advTalkTask;
}

AdvTalkWork* advTalkGetWork() { return static_cast<AdvTalkWork*>(advTaskWork(g_advTalkTask)); }

void advTalkInit(AdvTalkWork* work) {
  if (work == nullptr) return;
  work->faceId = 0;
  advVoiceSlotsReset(work->voices);
}

void advTalkKill(PruvTask** slot) { advTaskKill(slot); }

void advTalkDestroyWindows(AdvTalkWork* work) {
  if (work == nullptr) return;
  advMgrDestroyWindow(work->frame);
  advMgrDestroyWindow(work->namePlate);
  advMgrDestroyWindow(work->faceBox);
}

void advTalkSetAlpha(float alpha) {
  AdvTalkWork* w = advTalkGetWork();
  if (w == nullptr) return;
  for (WndObject* win : {w->frame, w->namePlate, w->faceBox})
    if (win != nullptr && wndIsAlive(win)) wndSetAlpha(win, alpha);
}

AdvTalkVoice* advTalkVoiceTake(AdvTalkWork* work) {
  if (work == nullptr) return nullptr;
  for (AdvTalkVoice& v : work->voices)
    if (v.slot < 0) return &v;
  return nullptr;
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

// ---- The dungeon event-scene block ----

AdvDungeonScene* advDungeonGetWork() {
  AdvResourceWork* r = advGetResourceWork();
  return r != nullptr ? &r->dungeon : nullptr;
}

bool advDungeonInit() {
  AdvDungeonScene* d = advDungeonGetWork();
  if (d == nullptr) return false;
  std::memset(static_cast<void*>(d), 0, sizeof(AdvDungeonScene));
  d->curveModel = -1;
  d->voiceSlot = -1;
  d->state = 1;
  return true;
}

bool advDungeonShutdown() {
  AdvDungeonScene* d = advDungeonGetWork();
  if (d == nullptr) return false;
  std::memset(static_cast<void*>(d), 0, sizeof(AdvDungeonScene));
  d->curveModel = -1;
  d->voiceSlot = -1;
  return true;
}

bool advDungeonIsVoiceSet() {
  const AdvDungeonScene* d = advDungeonGetWork();
  return d != nullptr && d->voiceSlot >= 0;
}

bool advDungeonPlayVoice(int32_t key, int32_t voice) {
  (void)key;  // dungeon units as speakers come with the dungeon scenes
  (void)voice;
  return false;
}

void advDungeonRegister(Stcm2Vm* vm) { (void)vm; }

// ---- Message lines ----

int32_t advTalkLine(int32_t* step, int32_t mode, int32_t name, int32_t face, const char* text, int32_t charaId) {
  (void)step;
  (void)mode;
  (void)face;
  // The message window's drawing and the wait for the player come with the event windows; until
  // then a line is logged and counts as read.
  QV_LOG_INFO("events: line of %d (name %d): %s", charaId, name, text != nullptr ? text : "");
  return 1;
}

namespace {

AdvTalkFrameData* advTalkFrameData(AdvTalkWork* work) {
  if (work == nullptr || work->frame == nullptr || !wndIsAlive(work->frame)) return nullptr;
  return static_cast<AdvTalkFrameData*>(wndGetUserData(work->frame));
}

}  // namespace

void advTalkClearTextWnd(AdvTalkFrameData* frame) {
  if (frame == nullptr) return;
  // The line hangs in the text window's list: the window's clear unlinks it before it goes.
  if (frame->textWindow != nullptr && wndIsAlive(frame->textWindow)) wndClearLines(frame->textWindow);
  frame->line = WndTextLine{};
  advMgrDestroyWindow(frame->textWindow);
}

void advTalkClearText(AdvTalkWork* work) { advTalkClearTextWnd(advTalkFrameData(work)); }

void advTalkFinishText(AdvTalkWork* work) {
  AdvTalkFrameData* frame = advTalkFrameData(work);
  if (frame == nullptr || frame->textWindow == nullptr || !wndIsAlive(frame->textWindow)) return;
  wndSetLetterInterval(frame->textWindow, 0);
}

void advTalkStepWaits(AdvTalkWork* work) {
  if (work == nullptr) return;
  const AdvTalkFrameData* frame = advTalkFrameData(work);
  if (frame != nullptr && frame->textWindow != nullptr && wndIsAlive(frame->textWindow) &&
      wndLettersPending(frame->textWindow) > 0)
    return;
  for (const AdvTalkVoice& v : work->voices)
    if (v.slot >= 0 && v.slot < kAdvVoiceSlots && mmVoiceIsPlaying(v.slot) >= 1) return;
  advTweenStep(&work->waitA);
  advTweenStep(&work->waitB);
}

void advTelopSetFast(AdvTelopData* caption) {
  if (caption == nullptr) return;
  caption->flags |= kAdvTelopFading;
  advTweenStart(&caption->veil, 1.0f, 0.5f);
  if (caption->voiceSlot >= 0 && caption->voiceSlot < kAdvVoiceSlots) mmVoiceStop(1, caption->voiceSlot);
}
