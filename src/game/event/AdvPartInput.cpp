// The player's keys while an event plays: backlog, settings screen, hiding the scene, auto and skip,
// the yes/no confirmations (skip a dungeon part, close the help, quit a replay) and the message advance.

#include <cstring>

#include "base/Log.h"
#include "database/tables/DbTables.h"
#include "game/event/AdvCharaManage.h"
#include "game/event/AdvFade.h"
#include "game/event/AdvIcon.h"
#include "game/event/AdvManage.h"
#include "game/event/AdvLog.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvOverlay.h"
#include "game/event/AdvResource.h"
#include "game/event/AdvSelect.h"
#include "game/event/AdvSound.h"
#include "game/event/AdvSystem.h"
#include "game/event/AdvTalk.h"
#include "game/event/AdvServices.h"
#include "game/event/AdvTelop.h"
#include "graphics/prim/Prim.h"
#include "graphics/sprite/SpriteParam.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/pad/Pad.h"
#include "runtime/pad/Touch.h"
#include "runtime/system/SysAccessors.h"
#include "runtime/task/GameTaskFramework.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/core/Wnd.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndPass.h"

namespace {

// The same point as the centre of the 960 by 544 dimmer made in advPartInputConfig.
constexpr float kAdvConfirmX = 480.0f;
constexpr float kAdvConfirmY = 272.0f;
constexpr int32_t kAdvReplayKeyGuideHelp = 72;

// Held by value. Each pointer may be null on its own, so it is tested before every call through
// it.
AdvScreenHooks g_advScreens{};
bool g_advNoSettingsLogged = false;

// This frame's new presses: the pad's and the mouse record's.
struct AdvKeys {
  uint32_t pad;
  uint32_t mouse;
  bool touch;  // a new touch on the front panel
  bool on;     // the input-off byte is clear
  // The touch flag is not part of this test, so a caller that accepts a touch has to check the
  // input-off state itself, as advPartAdvanceKey does.
  bool any(uint32_t padBits, uint32_t mouseBits) const { return on && ((pad & padBits) != 0 || (mouse & mouseBits) != 0); }
};

// Filled once at the start of advPartInput and read by the helpers below, so all steps of one
// frame judge the same presses. A helper called from elsewhere would see the last frame's keys.
AdvKeys g_advKeys{};

AdvKeys advReadKeys(const AdvPartWork* w) {
  AdvKeys k{};
  // With no pad or no front panel record the field keeps its zero, which reads as nothing pressed.
  if (const PadState* pad = padGet(0); pad != nullptr) k.pad = padGetTrigger(pad, 0xFFFFFFFFu);
  UiMouseInput mouse;
  uiMouseReadInput(&mouse);
  k.mouse = mouse.bits;
  if (const TouchPanelRecord* front = touchGetPanel(0); front != nullptr) k.touch = front->pressed != 0;
  k.on = w->inputOff == 0;
  return k;
}

bool advPartSuspendedOrHidden(const AdvPartWork* w) {
  return (w->playMode & (kAdvPlaySuspended | kAdvPlayHidden)) != 0;
}

bool advPartInDungeon(const AdvPartWork* w) { return (w->playMode & kAdvPlayDungeon) != 0; }

AdvIconWork* advPartIcon() {
  AdvResourceWork* r = advGetResourceWork();
  return r != nullptr ? static_cast<AdvIconWork*>(advTaskWork(r->icon)) : nullptr;
}

void advPartShowIcon(int32_t kind) {
  if (AdvIconWork* icon = advPartIcon(); icon != nullptr) {
    advIconShow(icon, kind);
    icon->shownKind = kind;
  }
}

AdvTelopData* advPartCaption() { return advOverlayCaption(); }

// The caption and its voice hold while the scene is hidden. The handle is only touched while its slot
// still plays it: a finished voice's player may already sound someone else's line.
void advPartPauseCaption(bool pause) {
  AdvTelopData* caption = advPartCaption();
  if (caption == nullptr) return;
  caption->flags = pause ? (caption->flags | kAdvTelopPaused) : (caption->flags & ~kAdvTelopPaused);
  // A negative slot means no slot is held, so only the flag changes.
  if (caption->voice != nullptr && caption->voiceSlot >= 0) advSound().pause(caption->voice, pause ? 1 : 0);
}

AdvTalkVoice* advPartLineVoices() {
  AdvTalkWork* t = advTalkGetWork();
  return t != nullptr ? t->voices : nullptr;
}

// The line voices while an overlay hides the scene: paused in a dungeon part, stopped in a scene.
void advPartSuspendVoices(const AdvPartWork* w) {
  // Runs on every covered frame, so a line voice started while the scene is covered is caught too.
  AdvTalkVoice* voices = advPartLineVoices();
  if (voices == nullptr) return;
  if (advPartInDungeon(w)) {
    advVoiceSetPaused(voices, true, advResourceGetCharaWork());
  } else {
    advVoiceStopAll(voices, advResourceGetCharaWork());
  }
}

void advPartDungeonScenePause() { advDungeonPause(); }

void advPartDungeonSceneResume() { advDungeonResume(); }

void advPartDungeonSkipFade() { advDungeonBeginSkip(); }

void advPartPauseAll(AdvPartWork* w) {
  advPartDungeonScenePause();
  advPartPauseScript(w);
}

// Restores the scene after an overlay closed: hidden stays hidden.
void advPartAfterOverlay(AdvPartWork* w) {
  // Callers clear the suspended bit first. The tasks are switched back on before the hidden bit is
  // looked at, and a scene the player had hidden himself is then hidden again.
  advPartSetSceneVisible(true);
  if ((w->playMode & kAdvPlayHidden) != 0) {
    advPartHideScene();
  } else {
    advPartResumeScene();
  }
}

// Hides the scene under an overlay once (bit 0x2), keeping it dim afterwards.
void advPartKeepUnderOverlay(AdvPartWork* w) {
  // The suspended bit marks the first covered frame: it hides the scene and sets the bit, and the
  // frames after it only keep the windows and tasks off. Whoever closes the overlay must clear the
  // bit, or the next overlay would skip the hiding.
  if ((w->playMode & kAdvPlaySuspended) == 0) {
    advPartHideScene();
    w->playMode |= kAdvPlaySuspended;
  } else {
    advPartSetSceneVisible(false);
  }
  advPartSuspendVoices(w);
}

void advPartCloseKeyGuide(AdvPartWork* w) {
  // The window may already have gone by another path, so it is closed only while alive; the
  // pointer is dropped in both cases.
  if (w->keyGuide != nullptr && wndIsAlive(w->keyGuide)) wndClose(w->keyGuide);
  w->keyGuide = nullptr;
}

void advPartOpenKeyGuide(AdvPartWork* w) {
  if (w->keyGuide != nullptr && wndIsAlive(w->keyGuide)) return;
  w->keyGuide = ifKeyAssignCreateDefault(0.0f, 0.0f);
  ifKeyAssignClear(w->keyGuide);
  ifKeyAssignSetHelp(w->keyGuide, kAdvReplayKeyGuideHelp);
}

// Opens a confirm; when the dialog cannot be made, what the caller paused for it is undone.
bool advPartOpenConfirm(AdvPartWork* w, int32_t textId, uint32_t bit) {
  advConfirmOpen(&w->confirm, dbGetStrEvent(textId), kAdvConfirmX, kAdvConfirmY);
  if (w->confirm.dialog != nullptr) {
    // The bit tells advPartPollConfirm which question the answer belongs to. It is set only once
    // the dialog exists, and on false the caller has to undo its own pauses.
    w->playMode |= bit;
    return true;
  }
  QV_LOG_WARN("events: the confirm of event text %d cannot open", textId);
  return false;
}

// Also serves the failed opening, where there is no screen yet but the dimmer must be taken down.
void advPartCloseSettings(AdvPartWork* w) {
  if (w->settings != nullptr && g_advScreens.closeSettings != nullptr) g_advScreens.closeSettings(w->settings);
  w->settings = nullptr;
  if (w->dimmer != nullptr && wndIsAlive(w->dimmer)) wndDestroy(w->dimmer);
  w->dimmer = nullptr;
}

// True means the settings screen used up the frame and advPartInput stops there; false lets the
// other keys be tried.
bool advPartInputConfig(AdvPartWork* w) {
  if (w->settings != nullptr) {
    const bool running = g_advScreens.settingsRunning != nullptr && g_advScreens.settingsRunning(w->settings);
    if (running && (g_advKeys.pad & kAdvKeySettings) == 0) {
      advPartKeepUnderOverlay(w);
      return true;
    }
    advPartCloseSettings(w);
    // Has to go before the scene returns: the bit is one of those that refuse a new opening, and
    // advPartKeepUnderOverlay would take the next screen for one already covered.
    w->playMode &= ~kAdvPlaySuspended;
    advPartAfterOverlay(w);
    wndPlaySystemSound(2);
    QV_LOG_INFO("events: settings screen closed");
    return true;
  }
  // The screen opens only over a plainly visible scene in manual advance. Any one of these bits,
  // the backlog lock or an open help refuses the key without a sound.
  const uint32_t blocking = kAdvPlayAuto | kAdvPlaySkip | kAdvPlaySuspended | kAdvPlayHidden | kAdvPlayBacklog;
  const AdvResourceWork* r = advGetResourceWork();
  const bool helpOpen = r != nullptr && r->help != nullptr;
  if ((w->playMode & blocking) != 0 || (w->inputLocks & kAdvLockBacklog) != 0 || helpOpen || !g_advKeys.on ||
      (g_advKeys.pad & kAdvKeySettings) == 0)
    return false;
  if (g_advScreens.openSettings == nullptr) {
    if (!g_advNoSettingsLogged) QV_LOG_INFO("events: there is no settings screen to open");
    // Keeps the message to one line however often the key is pressed; advSetScreenHooks arms it
    // again.
    g_advNoSettingsLogged = true;
    return false;
  }
  WndCreateDesc d;
  wndDescInit(&d);
  d.style = kWndStyleCentreX | kWndStyleCentreY;
  d.frameType = 0;
  d.x = 480.0f;
  d.y = 272.0f;
  d.w = 960.0f;
  d.h = 544.0f;
  d.proc = advBlackCoverProc;
  w->dimmer = wndCreate(&d);
  if (w->dimmer != nullptr) wndSetAlpha(w->dimmer, 0.5f);
  w->settings = g_advScreens.openSettings();
  if (w->settings == nullptr) {
    QV_LOG_WARN("events: the settings screen cannot open");
    advPartCloseSettings(w);
    return false;
  }
  wndPlaySystemSound(0);
  // The scene stays up for the opening frame. The suspended bit follows on the next frame, when
  // the running screen reaches advPartKeepUnderOverlay.
  advPartSetSceneVisible(true);
  if (advPartInDungeon(w) && (w->playMode & kAdvPlayHidden) == 0) advPartPauseAll(w);
  QV_LOG_INFO("events: settings screen opened");
  return true;
}

bool advPartInputBacklog(AdvPartWork* w) {
  // Without an event system there is no log to step, so a backlog opened then is closed again on
  // the next frame.
  AdvSystemWork* sys = advSystemExists() ? advGetSystemWork() : nullptr;
  if ((w->playMode & kAdvPlayBacklog) != 0) {
    if (sys != nullptr && advLogStep(&sys->log)) {
      advPartKeepUnderOverlay(w);
      return true;
    }
    // Both bits go together: while the backlog bit is set, advPartUpdateSuspend refuses to lift
    // the suspension.
    w->playMode &= ~(kAdvPlayBacklog | kAdvPlaySuspended);
    advPartAfterOverlay(w);
    QV_LOG_INFO("events: backlog closed");
    return true;
  }
  if (!g_advKeys.any(kAdvKeyBacklog, kAdvKeyBacklog)) return false;
  // A locked key still ends the frame's input, so the press cannot act as anything else.
  if ((w->inputLocks & kAdvLockBacklog) != 0) return true;
  // Only the bit is set here; advLogStep takes over from the next frame.
  w->playMode |= kAdvPlayBacklog;
  // A hidden dungeon part was already paused when it was hidden.
  if (advPartInDungeon(w) && (w->playMode & kAdvPlayHidden) == 0) advPartPauseAll(w);
  wndPlaySystemSound(0);
  QV_LOG_INFO("events: backlog opened");
  return true;
}

// Returns nothing on purpose of the flow: advPartInput goes on to advPartUpdateSuspend, which sees
// the changed hidden bit in the same frame.
void advPartInputHide(AdvPartWork* w) {
  if (!g_advKeys.any(padCancelMask, padCancelMask)) return;
  if ((w->playMode & kAdvPlayHidden) != 0) {
    advPartClearModes(w);
    advPartResumeScene();
    wndPlaySystemSound(2);
    QV_LOG_INFO("events: scene shown");
    return;
  }
  // The lock is tested after the branch above, so it stops hiding but not showing: a scene that is
  // already hidden can be brought back.
  if ((w->inputLocks & kAdvLockHide) != 0) return;
  // Must come before the next two steps, because it clears the hidden bit and hides the icon. Auto
  // and skip end here, so they do not run on behind a hidden scene.
  advPartClearModes(w);
  w->playMode |= kAdvPlayHidden;
  advPartShowIcon(kAdvIconStop);
  advPartHideScene();
  if (advPartInDungeon(w)) advPartPauseAll(w);
  wndPlaySystemSound(0);
  QV_LOG_INFO("events: scene hidden");
}

bool advPartInputAuto(AdvPartWork* w) {
  // A dungeon part has no auto key, since advPartInputMessage advances its lines automatically
  // anyway.
  if (advPartInDungeon(w) || !g_advKeys.any(kAdvKeyAuto, 0)) return false;
  if ((w->inputLocks & kAdvLockAuto) != 0) return true;
  if ((w->playMode & kAdvPlayAuto) != 0) {
    advPartClearModes(w);
    wndPlaySystemSound(2);
  } else {
    advPartSetAutoMode(w, true);
    wndPlaySystemSound(0);
  }
  return true;
}

bool advPartAskDungeonSkip(AdvPartWork* w, bool asked) {
  if (!asked || !advPartInDungeon(w)) return false;
  // The skip was already agreed to, so it is not asked again. Over a visible scene the key is left
  // unused; over a covered one it returns true, and advPartInput then finds one of these bits set
  // and brings the scene back.
  if ((w->playMode & (kAdvPlaySkip | kAdvPlaySkipConfirmed)) != 0) {
    if (!advPartSuspendedOrHidden(w)) return false;
    wndPlaySystemSound(0);
    return true;
  }
  // Remembers whether this call did the pausing. A scene that was already covered is not paused
  // here, and must not be resumed if the dialog fails.
  const bool paused = !advPartSuspendedOrHidden(w);
  if (paused) advPartPauseAll(w);
  AdvResourceWork* r = advGetResourceWork();
  // Sound effects are paused apart from the scene, so they need their own release: below when the
  // dialog fails, otherwise in advPartPollConfirm for either answer.
  advSeSetPaused(r != nullptr ? advResourceGetSeWork() : nullptr, true);
  if (!advPartOpenConfirm(w, kAdvTextSkipEvent, kAdvPlaySkipConfirm)) {
    // Nothing will answer: the scene, the script and the sound effects go on.
    advSeSetPaused(r != nullptr ? advResourceGetSeWork() : nullptr, false);
    if (paused) advPartResumeScene();
    return true;
  }
  wndPlaySystemSound(0);
  return true;
}

bool advPartInputSkip(AdvPartWork* w) {
  if (!g_advKeys.any(kAdvKeySkip, kAdvKeySkip)) return false;
  if ((w->inputLocks & kAdvLockSkip) != 0) return true;
  // A scene toggles skip at once, while a dungeon part asks first and skips only after a yes.
  if (advPartInDungeon(w)) return advPartAskDungeonSkip(w, true);
  if ((w->playMode & kAdvPlaySkip) != 0) {
    advPartClearModes(w);
    wndPlaySystemSound(2);
  } else {
    advPartSetSkipMode(w, true);
    wndPlaySystemSound(0);
  }
  return true;
}

bool advPartAskReplayQuit(AdvPartWork* w) {
  // Reached only from the covered branch of advPartInput, so a replay is quit from a hidden or
  // suspended scene, where the key guide is shown.
  if ((w->playMode & kAdvPlayReplay) == 0 || !g_advKeys.any(kAdvKeyReplayQuit, 0)) return false;
  if (!advPartOpenConfirm(w, kAdvTextQuitReplay, kAdvPlayQuitConfirm)) return true;
  advPartCloseKeyGuide(w);
  wndPlaySystemSound(0);
  return true;
}

void advPartConfirmSkip(AdvPartWork* w) {
  // Skip already on is switched off instead, which is why the caller must not let
  // advPartResumeScene start the skip beforehand.
  if ((w->playMode & kAdvPlaySkip) != 0) {
    advPartClearModes(w);
    return;
  }
  if (advPartInDungeon(w)) {
    advPartDungeonSceneResume();
    if (w->script != nullptr) {
      // The script is set running and its sounds are released before they are stopped, undoing
      // what advPartPauseScript did when the question was asked.
      advServices().scriptSetRunFlags(w->script, 0, 0);
      advServices().scriptPauseSounds(w->script, 0, 7);
      advServices().scriptStopSounds(w->script);
    }
    advPartDungeonSkipFade();
  }
  advPartSetSkipMode(w, true);
}

void advPartQuitReplay(AdvPartWork* w) {
  advPartClearModes(w);
  advPartResumeScene();
  QV_LOG_INFO("events: the replay is cut short");
  // A scene goes straight to its end state. A dungeon part keeps its state: its child tasks and
  // table holder are killed, the skip fade starts, and the quit bit makes advPartInput clear waits
  // and choices from then on.
  if (!advPartInDungeon(w)) {
    w->playMode |= kAdvPlayQuit;
    w->state = kAdvPartEnd;
    return;
  }
  if (AdvResourceWork* r = advGetResourceWork(); r != nullptr) advKillChildTasks(r, r->task);
  advTaskKill(&w->bin);
  if (w->script != nullptr) advServices().scriptStopSounds(w->script);
  advPartDungeonSkipFade();
  w->playMode |= kAdvPlayQuit;
}

// True while the help has the keys, which holds back hiding, skipping and the message advance.
// Only the confirm's yes or the help ending by itself lets go of it.
bool advPartInputHelp(AdvPartWork* w) {
  AdvResourceWork* r = advGetResourceWork();
  if (r == nullptr || r->help == nullptr) return false;
  const bool cancel = g_advKeys.any(padCancelMask, padCancelMask);
  bool decide = false;
  if (!cancel && g_advKeys.any(padDecideMask, padDecideMask)) {
    // Cancel may ask at any page, but decide asks only past the last one, so that it can turn
    // pages before. With no hook the topic counts as finished.
    const bool finished = g_advScreens.helpTopicFinished == nullptr || g_advScreens.helpTopicFinished(r->help);
    decide = finished && (uiMouseArrowsLR(nullptr, 0, 88.0f, 872.0f, 480.0f) & 0x100) == 0;
  }
  if (cancel || decide) {
    // If the dialog cannot open, the help simply stays and no sound is played.
    if (advPartOpenConfirm(w, kAdvTextCloseHelp, kAdvPlayHelpConfirm)) wndPlaySystemSound(2);
    return true;
  }
  const bool running = g_advScreens.helpRunning != nullptr ? g_advScreens.helpRunning(r->help) : wndIsAlive(r->help);
  if (running) return true;
  // The help ended without a question. It is released, and false lets the rest of this frame's
  // input run.
  if (g_advScreens.closeHelp != nullptr) g_advScreens.closeHelp(r->help);
  r->help = nullptr;
  return false;
}

bool advPartUpdateSuspend(AdvPartWork* w) {
  // The system being busy covers the scene like an overlay. Returns true while the scene is
  // suspended or hidden, whatever the cause.
  const bool busy = sysIsBusy();
  if (busy && (w->playMode & kAdvPlaySuspended) == 0) {
    w->playMode |= kAdvPlaySuspended;
    // An already hidden scene only takes the bit, since it was hidden and paused before. Otherwise
    // the first busy frame ends here, and the voices and the alpha follow on the next one.
    if ((w->playMode & kAdvPlayHidden) == 0) {
      advPartHideScene();
      if (advPartInDungeon(w)) advPartPauseAll(w);
      return true;
    }
  } else if (!busy && (w->playMode & kAdvPlayBacklog) == 0 && (w->playMode & kAdvPlaySuspended) != 0) {
    w->playMode &= ~kAdvPlaySuspended;
    advPartAfterOverlay(w);
  }
  if (w->partMode == kAdvPartModeScene && (w->playMode & kAdvPlaySuspended) != 0) advPartSetSceneVisible(false);
  if (!advPartSuspendedOrHidden(w)) return false;
  // Repeated on every covered frame, so the scene stays at zero alpha even if something else
  // raised it.
  advResourceSetAlpha(advGetResourceWork(), 0.0f);
  advPartSuspendVoices(w);
  return true;
}

// The choice list, the yes/no question and the game-data info line take the keys while they wait
// for the player; true while one of them still waits.
bool advPartChoiceOpen() {
  AdvResourceWork* r = advGetResourceWork();
  if (r == nullptr) return false;
  // Each of these polls returns 0 while it still waits. The first that waits ends the search, so
  // the later ones get no keys that frame.
  if (advSelectInput(&r->select) == 0) return true;
  int32_t answer = 0;
  if (advAskInput(&r->ask, &answer) == 0) return true;
  if ((r->info.flags & kAdvInfoOpened) != 0) {
    if (advInfoPollClose(&r->info, true) == 0) return true;
    // Cleared once the line has closed, so it is not polled again until it is opened anew.
    r->info.flags &= ~kAdvInfoOpened;
  }
  return false;
}

void advPartAdvanceManual(AdvPartWork* w) {
  AdvTalkWork* t = advTalkGetWork();
  WndObject* text = advTalkTextWindow(t);
  if (text == nullptr) return;
  // The first press on a line still being written shows the rest at once; the next one stops the
  // voice and clears the text. A window with no lines yet is treated as still being written.
  if (wndCountLines(text, nullptr) == 0 || wndLettersPending(text) > 0) {
    wndSetLetterInterval(text, 0);
    return;
  }
  advVoiceStopAll(t->voices, advResourceGetCharaWork());
  if (advPartInDungeon(w)) advDungeonStopVoice();
  advTalkClearText(t);
}

bool advPartAdvanceKey() {
  // A touch does not pass through any(), so the input-off state is tested for it here.
  return g_advKeys.any(padDecideMask, padDecideMask) || (g_advKeys.on && g_advKeys.touch);
}

bool advPartAnyVoicePlaying() {
  // Looks at every voice slot, not just those of the current line, so another voice can also hold
  // a dungeon line back.
  for (int32_t i = 0; i < kAdvVoiceSlots; ++i)
    if (mmVoiceIsPlaying(i) >= 1) return true;
  return false;
}

void advPartAdvanceAuto(AdvPartWork* w) {
  // A key press still works in auto mode and takes the manual path, so the player can hurry a
  // line.
  if (advPartAdvanceKey()) {
    advPartAdvanceManual(w);
    return;
  }
  AdvTalkWork* t = advTalkGetWork();
  if (!advTalkIsLineDone(t)) return;
  if (advPartInDungeon(w) && advPartAnyVoicePlaying()) return;
  advTalkClearText(t);
}

void advPartAdvanceSkip(AdvPartWork* w) {
  AdvTalkWork* t = advTalkGetWork();
  advTalkFinishText(t);
  advVoiceStopAll(t->voices, advResourceGetCharaWork());
  if (advPartInDungeon(w)) advDungeonStopVoice();
  // An empty tween drops what is left of the wait. waitB is reset only in a dungeon part; in a
  // scene it is left as it is and can go on.
  t->waitA = AdvTween{};
  if (advPartInDungeon(w)) t->waitB = AdvTween{};
  if (!advTalkIsLineDone(t)) return;
  advVoiceStopAll(t->voices, advResourceGetCharaWork());
  advTalkClearText(t);
}

void advPartInputMessage(AdvPartWork* w) {
  AdvTalkWork* t = advTalkGetWork();
  // Stepped before the window test, so the waits move on even when there is no text window.
  advTalkStepWaits(t);
  if (advTalkTextWindow(t) == nullptr) return;
  if ((w->playMode & kAdvPlaySkip) != 0) {
    advPartAdvanceSkip(w);
  } else if ((w->playMode & (kAdvPlayAuto | kAdvPlayDungeon)) != 0) {
    advPartAdvanceAuto(w);
  } else if (advPartAdvanceKey()) {
    advPartAdvanceManual(w);
  }
}

}  // namespace

void advSetScreenHooks(const AdvScreenHooks* hooks) {
  // The table is copied, so the caller's struct need not outlive the call, though the functions in
  // it must.
  g_advScreens = hooks != nullptr ? *hooks : AdvScreenHooks{};
  g_advNoSettingsLogged = false;
}

const AdvScreenHooks& advScreenHooks() { return g_advScreens; }

// ---- Modes ----

void advPartClearModes(AdvPartWork* work) {
  if (work == nullptr) return;
  if ((work->playMode & kAdvPlayAuto) != 0) QV_LOG_INFO("events: auto mode off");
  if ((work->playMode & kAdvPlaySkip) != 0) QV_LOG_INFO("events: skip mode off");
  // The other bits survive, among them backlog, dungeon, replay and the confirmed skip: 0x128
  // (confirmed, dungeon, skip) becomes 0x120. Only bits change here, so a caller that clears
  // hidden or suspended has to call advPartResumeScene to show the scene again.
  work->playMode &= ~(kAdvPlaySuspended | kAdvPlayHidden | kAdvPlaySkip | kAdvPlayAuto);
  advIconHide(advGetResourceWork());
  advCharaClearSkipFlag(advResourceGetCharaWork());
}

void advPartSetAutoMode(AdvPartWork* work, bool on) {
  if (work == nullptr) return;
  // Clearing first keeps auto and skip from being on together. It also means that switching one
  // off switches off both.
  advPartClearModes(work);
  if (!on) return;
  work->playMode |= kAdvPlayAuto;
  advPartShowIcon(kAdvIconAuto);
  QV_LOG_INFO("events: auto mode on");
}

void advPartSetSkipMode(AdvPartWork* work, bool on) {
  if (work == nullptr) return;
  advPartClearModes(work);
  if (!on) return;
  work->playMode |= kAdvPlaySkip;
  advPartShowIcon(kAdvIconSkip);
  // A caption already on screen would otherwise keep its normal pace.
  if (AdvTelopData* caption = advPartCaption(); caption != nullptr) advTelopSetFast(caption);
  QV_LOG_INFO("events: skip mode on");
}

void advPartApplyRequests(AdvPartWork* work) {
  // A scene applies the request and a dungeon part discards it. Higher part modes leave it in the
  // system for a later part.
  if (work == nullptr || work->partMode > kAdvPartModeDungeon) return;
  AdvSystemWork* sys = advSystemExists() ? advGetSystemWork() : nullptr;
  if (sys == nullptr) return;
  if (work->partMode == kAdvPartModeScene) {
    // Auto wins when both are requested; both bits are then cleared, so a request is used once.
    if ((sys->requests & kAdvRequestAuto) != 0) {
      advPartSetAutoMode(work, true);
    } else if ((sys->requests & kAdvRequestSkip) != 0) {
      advPartSetSkipMode(work, true);
    }
  }
  sys->requests &= ~(kAdvRequestAuto | kAdvRequestSkip);
}

void advStopAutoModes() {
  AdvPartWork* w = advGetPartWork();
  if (w == nullptr || (w->playMode & (kAdvPlayAuto | kAdvPlaySkip)) == 0) return;
  advPartSetAutoMode(w, false);
  advPartSetSkipMode(w, false);
}

void advClearPlayModesForMenu() {
  AdvPartWork* w = advGetPartWork();
  if (w == nullptr) return;
  // Read before the modes are cleared, since that erases both bits.
  const bool covered = (w->playMode & (kAdvPlayHidden | kAdvPlaySuspended)) != 0;
  advPartClearModes(w);
  if (covered) advPartResumeScene();
}

// ---- Scene visibility ----

void advPartHideScene() {
  AdvResourceWork* r = advGetResourceWork();
  if (r == nullptr) return;
  advResourceHideScene(r);
  // Hidden characters stop, and a model's mouth rests rather than freezing open.
  advCharaManageSetPaused(advResourceGetCharaWork(), false);
  advPartPauseCaption(true);
  advOverlayChapterPause(true);
}

void advPartResumeScene() {
  AdvResourceWork* r = advGetResourceWork();
  // Without the resource root nothing is resumed, and that includes a dungeon part's script.
  if (r == nullptr) return;
  advResourceShowScene(r);
  advCharaManageSetPaused(advResourceGetCharaWork(), true);
  if (AdvTalkVoice* voices = advPartLineVoices(); voices != nullptr)
    advVoiceSetPaused(voices, false, advResourceGetCharaWork());
  advPartPauseCaption(false);
  advOverlayChapterPause(false);
  AdvPartWork* w = advGetPartWork();
  if (w == nullptr || !advPartInDungeon(w)) return;
  advPartDungeonSceneResume();
  if (w->script != nullptr) {
    // The counterpart of advPartPauseScript: the same second argument and the same 7, with the
    // pause values back at 0.
    advServices().scriptSetRunFlags(w->script, 0, 0);
    advServices().scriptPauseSounds(w->script, 0, 7);
  }
  // The confirmed bit outlives advPartClearModes. Hiding the scene during a confirmed skip drops
  // the skip bit, and showing it again restarts the fade and the skip from here.
  if ((w->playMode & kAdvPlaySkipConfirmed) != 0) {
    advPartDungeonSkipFade();
    advPartSetSkipMode(w, true);
  }
}

void advPartPauseScript(AdvPartWork* work) {
  if (work == nullptr || work->script == nullptr) return;
  advServices().scriptSetRunFlags(work->script, 0, 1);
  advServices().scriptPauseSounds(work->script, 1, 7);
}

void advPartSetSceneVisible(bool visible) {
  const float alpha = visible ? 1.0f : 0.0f;
  if (AdvPartWork* w = advGetPartWork(); w != nullptr && w->keyGuide != nullptr && wndIsAlive(w->keyGuide))
    wndSetAlpha(w->keyGuide, alpha);
  if (AdvIconWork* icon = advPartIcon(); icon != nullptr) icon->ssa.alpha = alpha;
  PruvTaskManager* manager = gtfGetManager();
  AdvResourceWork* r = advGetResourceWork();
  if (AdvCharaManageWork* c = advResourceGetCharaWork(); c != nullptr && manager != nullptr) {
    for (PruvTask* t : {r->charas, c->draw2D, c->draw3D}) {
      // Ownership is asked first, so the manager is not questioned about a task it no longer
      // holds. The draw tasks may also be null.
      if (t == nullptr || !manager->Owns(t) || manager->IsDead(t)) continue;
      if (visible) {
        manager->EnableTask(t);
      } else {
        manager->DisableTask(t);
      }
    }
  }
  if (r != nullptr) advEffectSetSuspended(advResourceGetEffectWork(r), false, !visible, !visible);
}

bool advPartIsSceneVisible(const AdvPartWork* work) {
  // A missing part counts as visible, so callers need no null test of their own.
  return work == nullptr || (work->playMode & (kAdvPlaySuspended | kAdvPlayHidden)) == 0;
}

void advPartSetInputLock(AdvPartWork* work, uint32_t bits, int32_t mode) {
  if (work == nullptr) return;
  // With locks at 0x5 and bits 0x4, a mode of -1 leaves 0x1, 0 leaves 0x4 and 1 leaves 0x5.
  if (mode > 0) {
    work->inputLocks |= bits;
  } else if (mode < 0) {
    work->inputLocks &= ~bits;
  } else {
    work->inputLocks = bits;
  }
}

void advPartStepWait(AdvPartWork* work) {
  if (work == nullptr) return;
  const bool skip = (work->playMode & kAdvPlaySkip) != 0;
  // Skipping a dungeon part drops the wait at once, while skipping a scene only runs it at double
  // speed.
  if (skip && advPartInDungeon(work)) {
    work->waitTimer.current = work->waitTimer.target = work->waitTimer.step = 0.0f;
  }
  advTweenStepScaled(&work->waitTimer, skip ? 2.0f : 1.0f);
}

// ---- Confirms ----

int32_t advPartPollConfirm(AdvPartWork* w) {
  // -1 means no dialog and lets the frame go on. 0 covers both an undecided dialog and the frame
  // of the answer, so the key that answered cannot also act on the scene.
  if (w == nullptr) return -1;
  if (w->confirm.dialog == nullptr || !wndIsAlive(w->confirm.dialog)) {
    w->confirm.dialog = nullptr;
    return -1;
  }
  const int32_t answer = advConfirmPoll(&w->confirm, true);
  if (answer == 0) return 0;
  const bool yes = answer > 0;
  if ((w->playMode & kAdvPlaySkipConfirm) != 0) {
    if (yes) {
      advPartResumeScene();
      advPartSetSceneVisible(true);
      advPartConfirmSkip(w);
      advSeSetPaused(advResourceGetSeWork(), false);
      // Set last on purpose of the order: were it set before advPartResumeScene, that call would
      // turn skip on, and advPartConfirmSkip would then see skip running and turn it off.
      w->playMode |= kAdvPlaySkipConfirmed;
    } else {
      // A covered scene was not paused by the question, so after a no it stays covered; only the
      // sound effects are released.
      if (!advPartSuspendedOrHidden(w)) {
        advPartClearModes(w);
        advPartResumeScene();
      }
      advSeSetPaused(advResourceGetSeWork(), false);
    }
    w->playMode &= ~kAdvPlaySkipConfirm;
  } else if ((w->playMode & kAdvPlayHelpConfirm) != 0) {
    if (yes) {
      AdvResourceWork* r = advGetResourceWork();
      if (r != nullptr && r->help != nullptr) {
        if (g_advScreens.closeHelp != nullptr) g_advScreens.closeHelp(r->help);
        r->help = nullptr;
      }
    }
    w->playMode &= ~kAdvPlayHelpConfirm;
  } else if ((w->playMode & kAdvPlayQuitConfirm) != 0) {
    // After a no the replay is still covered, and the next frame opens the key guide again.
    if (yes) advPartQuitReplay(w);
    w->playMode &= ~kAdvPlayQuitConfirm;
  }
  return 0;
}

// ---- The input step ----

void advPartInput(AdvPartWork* w) {
  if (w == nullptr) return;
  g_advKeys = advReadKeys(w);
  AdvResourceWork* r = advGetResourceWork();
  if ((w->playMode & kAdvPlayQuit) != 0) {
    // Done on every frame after the quit, so that neither a running wait nor an open choice keeps
    // the replay waiting for the player.
    w->waitTimer.target = w->waitTimer.current = w->waitTimer.step = 0.0f;
    if (r != nullptr) {
      if (r->info.window != nullptr && wndIsAlive(r->info.window)) wndDestroy(r->info.window);
      r->info.window = nullptr;
      r->info.text[0] = '\0';
      advCloseChoiceWindows(&r->select);
    }
  }
  if (advPartInputConfig(w)) return;
  if (r != nullptr) {
    // Stills and fade are told the current state each frame, on and off. The character flag is
    // only set here and is taken back through advPartClearModes.
    const bool skip = (w->playMode & kAdvPlaySkip) != 0;
    advStillSetSkip(advResourceGetManager(r->stills), skip);
    if (auto* fade = static_cast<AdvFadeWork*>(advTaskWork(r->fade)); fade != nullptr) {
      if (skip) {
        fade->flags |= kAdvFadeFast;
      } else {
        fade->flags &= ~kAdvFadeFast;
      }
    }
    if (skip) advCharaSetFlagsAll(advResourceGetCharaWork(), 0x8, 1);
  }
  // The order of these steps is the priority of the keys: settings, an open question, backlog,
  // help, then hiding. Each that takes the frame keeps the ones below from seeing the press.
  if (advPartPollConfirm(w) != -1) return;
  if (advPartInputBacklog(w)) return;
  if (advPartInputHelp(w)) return;
  advPartInputHide(w);
  if (advPartUpdateSuspend(w)) {
    // While the system is busy the scene stays covered and no key can bring it back.
    if (sysIsBusy()) return;
    if ((w->playMode & kAdvPlayReplay) != 0) advPartOpenKeyGuide(w);
    bool handled = false;
    if (advPartInDungeon(w)) {
      handled = advPartInputSkip(w);
      if (!handled) {
        advPartAskReplayQuit(w);
        return;
      }
      // The press was taken but no skip is agreed yet, as when the question has just opened, so
      // the scene stays covered and only the key guide goes.
      if ((w->playMode & (kAdvPlaySkipConfirmed | kAdvPlaySkip)) == 0) {
        advPartCloseKeyGuide(w);
        return;
      }
    } else {
      handled = advPartInputAuto(w);
      if (!handled) handled = advPartInputSkip(w);
      if (!handled) {
        advPartAskReplayQuit(w);
        return;
      }
    }
    advPartResumeScene();
    advPartSetSceneVisible(true);
    return;
  }
  advPartCloseKeyGuide(w);
  // An open choice stops the wait timer and the text as well as the keys.
  if (advPartChoiceOpen()) return;
  if (advPartInDungeon(w)) advDungeonUpdate();
  if (advPartInputAuto(w)) return;
  if (advPartInputSkip(w)) return;
  // Reached only on frames where the scene is visible and nothing above took the input, so the
  // script's wait stands still under overlays, questions and choices.
  advPartStepWait(w);
  advPartInputMessage(w);
}
