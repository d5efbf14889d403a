// The talk window: an avatar steps in with its own animation, its name plate opens, its lines follow
// one message window at a time (with the system voice a line names), and a message set heard for the
// first time may hand over a reward in a window of its own.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "anim2d/ssa/SsaGame.h"
#include "base/Log.h"
#include "database/paths/DbLookups.h"
#include "database/paths/DbPaths.h"
#include "database/state/DbInventory.h"
#include "database/state/DbProgress.h"
#include "database/state/DbRecordRules.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbUnlocks.h"
#include "database/tables/DbTables.h"
#include "game/world/SlgBaseInternal.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "sources/ctrl/MouseState.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndRes.h"
#include "ui/pass/WndList.h"
#include "ui/sprite/UiDraw.h"

namespace {

// Runs a talk as a state machine driven from outside: slgTalkOpen builds the record and an
// invisible-content main window, and each slgTalkRun sends that window input, which mainProc turns
// into at most one step of talkSteps. The name and message windows advance their own stage
// counters on ticks; the steps set a stage, then wait for the counter to reach another one. Window
// procedures find the shared record through window user data, so that link is cut before the
// record is freed. The panel, cursor and balloon resources belong to the base and are requested,
// polled and set up apart from a single talk.
constexpr int32_t kTalkLines = 5;
constexpr int32_t kTalkText = 512;
constexpr int32_t kTalkPath = 96;
constexpr int32_t kTalkFallbackPicture = 201;
constexpr int32_t kTalkTrophyAllMessages = 33;
constexpr int32_t kTalkBackSprite = 329;
constexpr int32_t kTalkNameColour = 35;
constexpr int32_t kTalkMessageColour = 36;
constexpr int32_t kTalkVoiceKind = 1;
constexpr uint32_t kFormationName = 4;  // stFormation text
// The sets that must have been heard for the trophy; -1 ends the list, so new ids go before it.
const int32_t kTalkMessageIds[] = {50, 63, 56, 69, 80, 81, 77, 75, 82, 90, 84, 87, 92, 103, 101, 106, -1};

enum : int32_t { kRewardItem = 3, kRewardNone = 4, kRewardGallery = 5, kRewardMuseum = 6, kRewardFormation = 8,
                 kRewardGuildPoints = 9 };

// Steps of the talk window, in order.
enum TalkStep : int32_t {
  kStepLoad,
  kStepWaitTexture,
  kStepName,
  kStepMessage,
  kStepWaitKey,
  kStepNextLine,
  kStepCloseName,
  kStepWaitClosed,
  kStepReward,
  kStepWaitReward,
  kStepDone,
};

}  // namespace

// One open talk window; lives in the interface heap until the window goes.
struct SlgTalkRecord {
  WndObject* name;
  WndObject* message;
  WndObject* closing;  // the last message window, in its closing transition
  WndObject* reward;
  // A copy, so the talk does not depend on the symbol entry it was opened from.
  SlgMapSymbol symbol;
  // Borrowed from the base: talkDestroy leaves these resources alone, and the next talk uses the
  // same players again.
  SlgTalkRes* res;
  SsaPlayer* motion;  // the base's shared symbol motion, copied for the avatar
  const stAvatar* avatar;
  const stAvtMsg* set;
  int32_t step;
  // 0 is off, 1 to 4 bring in the avatar, panel and cursor, 5 is fully open, 6 starts the closing
  // and 7 waits for it to end. talkSteps writes 1 and 6; nameTick does the rest.
  int32_t nameStage;
  float fade;
  float nameAlpha;
  float timer;
  // 0 is idle, 1 to 3 prepare the voice, 4 and 5 fade the line in, 6 holds it, 7 and 8 fade it
  // out. talkSteps writes 1 and 7 and waits for the return to 0.
  int32_t messageStage;
  int32_t rewardKind;
  int32_t rewardValue;
  int32_t lineCount;
  // Counts non-empty lines, not slots of the set; talkLineSlot turns it into a slot.
  int32_t line;
  float messageAlpha;
  int32_t voiceId;
  mmPlayHandle* voice;
  char text[kTalkText];
  char rewardText[kTalkText];
  float baseX, baseY;
  // Owned by the talk, as is the avatar player below; talkDestroy frees both.
  TextureRecord* symbolTexture;
  SsaPlayer* avatarPlayer;
};

namespace {

const char* talkText(const char* s) { return s != nullptr ? s : ""; }

// Text fields lie four bytes apart from offset 8: slot 0 is at 8 and slot 4 at 24.
const char* talkLine(const stAvtMsg* m, int32_t i) { return dbRecordText(m, 8 + 4 * static_cast<uint32_t>(i)); }

// The n-th non-empty line among the first five and its slot.
int32_t talkLineSlot(const stAvtMsg* m, int32_t n) {
  for (int32_t i = 0; i < kTalkLines; ++i) {
    const char* line = talkLine(m, i);
    if (line == nullptr || line[0] == '\0') continue;
    // Only non-empty lines use up n. With slots "A", "", "B", n = 1 passes slot 0, skips slot 1
    // and returns 2; n = 2 runs out and returns -1.
    if (n-- == 0) return i;
  }
  return -1;
}

int32_t talkLineCount(const stAvtMsg* m) {
  int32_t n = 0;
  while (n < kTalkLines && talkLineSlot(m, n) >= 0) ++n;
  return n;
}

SlgTalkRecord* talkOf(WndObject* win) { return win != nullptr ? static_cast<SlgTalkRecord*>(wndGetUserData(win)) : nullptr; }

// A missing player, an unready bank or a failed query counts as ended, so a stage that waits for
// an animation moves on when there is nothing to play.
bool playerEnded(const SsaPlayer* p) {
  uint32_t bank = 0;
  if (p == nullptr || p->GetAnimation(&bank) != kSsaDone || !slgBankReady(p, bank)) return true;
  uint8_t end = 1;
  return p->IsEnd(&end) != kSsaDone || end != 0;
}

// Restarts the bank from frame 0. Loop state stays with the player, so it is set or cleared each
// time; otherwise a one-shot bank could inherit the loop of the one before.
void playBank(SsaPlayer* p, uint32_t bank, bool loop) {
  if (p == nullptr || !slgBankReady(p, bank)) return;
  p->SetAnimation(bank, false);
  p->SetFrame(0.0f);
  if (loop) {
    p->SetLoop();
  } else {
    p->ClearLoop();
  }
}

void drawPlayer(SsaPlayer* p, float x, float y, float alpha) {
  uint32_t bank = 0;
  if (p == nullptr || p->GetAnimation(&bank) != kSsaDone || !slgBankReady(p, bank)) return;
  p->SetAlpha(alpha);
  // The figure, panel and cursor lie under the name and line drawn after them at the same depth; what
  // the batcher holds goes first so its own depth state does not come back.
  primFlush();
  grSetDepthWrite(0);
  // Inside a window's draw the projection is already the logical screen's.
  ssaGameDrawOnScreen(p, x, y);
}

// Clearing the handle makes repeated calls harmless: it is called before a new line's voice, after
// a line's fade-out and when the talk is destroyed.
void stopVoice(SlgTalkRecord* r) {
  if (r->voice == nullptr) return;
  mmHandleStop(r->voice);
  mmHandleRelease(r->voice);
  r->voice = nullptr;
}

// ---- Name window ----

void nameTick(SlgTalkRecord* r) {
  // Fades and waits are scaled by the frame step, so they last equally long at different frame
  // rates: a step of 1 gives a rate of 60, a step of 2 gives 30.
  const float step = slgFrameStep();
  const float rate = 60.0f / step;
  for (SsaPlayer* p : {r->avatarPlayer, r->res->window, r->res->cursor})
    if (p != nullptr && !playerEnded(p)) p->Update(rate);
  switch (r->nameStage) {
    case 1:
      // If the shared motion's bank 4 is not ready, avatarPlayer stays null; playBank, playerEnded
      // and drawPlayer accept that, and the name plate opens without the figure.
      if (r->motion != nullptr && slgBankReady(r->motion, 4)) {
        // A copy is needed because the sheet and the bank set here would otherwise change the
        // motion the base shares.
        r->avatarPlayer = slgCopyPlayer(r->motion);
        slgSetSheet(r->avatarPlayer, r->symbolTexture);
        playBank(r->avatarPlayer, 4, false);
      }
      r->nameStage = 2;
      break;
    case 2:
      r->fade = std::min(1.0f, r->fade + step / 6.0f);
      // Entry bank 4 must have finished as well as the fade before the looping bank 0 replaces it.
      if (r->fade >= 1.0f && playerEnded(r->avatarPlayer)) {
        playBank(r->avatarPlayer, 0, true);
        r->nameStage = 3;
      }
      break;
    case 3:
      // The panel player is shared between talks, so its sheet is set and its opening bank 0
      // restarted for this one.
      slgSetSheet(r->res->window, r->res->windowTexture);
      playBank(r->res->window, 0, false);
      r->timer = 0.0f;
      r->nameStage = 4;
      break;
    case 4:
      r->timer += step;
      // The cursor follows the panel by 12 units of frame step: 12 ticks at a step of 1, 6 ticks
      // at a step of 2.
      if (r->timer >= 12.0f) {
        slgSetSheet(r->res->cursor, r->res->cursorTexture);
        playBank(r->res->cursor, 0, true);
        r->nameStage = 5;
      }
      break;
    case 5:
      r->nameAlpha = std::min(1.0f, r->nameAlpha + step / 6.0f);
      break;
    case 6:
      // The avatar leaves with bank 5 and the panel closes with bank 1; the cursor's bank restarts
      // without its loop and simply fades with the name.
      playBank(r->avatarPlayer, 5, false);
      playBank(r->res->window, 1, false);
      playBank(r->res->cursor, 0, false);
      r->nameStage = 7;
      break;
    case 7:
      r->nameAlpha = std::max(0.0f, r->nameAlpha - step / 6.0f);
      r->fade = std::max(0.0f, r->fade - step / 8.0f);
      // The window is closed only when the backdrop has faded and both animations have ended. The
      // cursor is not waited for, since nameAlpha falls faster (a sixth per unit against an
      // eighth) and has already hidden it.
      if (r->fade <= 0.0f && playerEnded(r->avatarPlayer) && playerEnded(r->res->window)) {
        r->nameStage = 0;
        wndClose(r->name);
      }
      break;
    default:
      break;
  }
  wndSetAlpha(r->name, r->nameAlpha);
}

void nameDraw(SlgTalkRecord* r) {
  if (r->nameStage == 0) return;
  uiDrawSpriteA(kTalkBackSprite, r->baseX + 195.0f, r->baseY + 335.0f, 0.0f, r->fade);
  drawPlayer(r->avatarPlayer, r->baseX + 268.0f, r->baseY + 493.0f, 1.0f);
  // Before stage 3 the shared panel player may still hold the state an earlier talk left in it, so
  // it is not drawn yet. The cursor needs no such test, as its alpha is 0 until stage 5.
  if (r->nameStage >= 3 && r->nameStage <= 7) drawPlayer(r->res->window, r->baseX + 312.0f, r->baseY + 415.0f, 1.0f);
  drawPlayer(r->res->cursor, r->baseX + 751.0f + static_cast<float>(dbGetGameVar(0)),
             r->baseY + 455.0f + static_cast<float>(dbGetGameVar(1)), r->nameAlpha);
}

int32_t nameProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  SlgTalkRecord* r = talkOf(win);
  if (r != nullptr) {
    if (msg == kWndMsgTick) nameTick(r);
    if (msg == kWndMsgDrawBeforeBack) nameDraw(r);
    // kStepWaitClosed waits for this pointer to become null, so it is cleared on unlinking and not
    // when the close is requested.
    if (msg == kWndMsgUnlinked && r->name == win) r->name = nullptr;
  }
  return wndDefProc(win, msg, a, b);
}

// ---- Message window ----

void messageTick(SlgTalkRecord* r) {
  // A quarter per unit of frame step: at a step of 1 the line fades in or out in four ticks.
  const float d = slgFrameStep() * 0.25f;
  switch (r->messageStage) {
    case 1: {
      // The voice is looked up by slot, not by line number, so a blank slot in the middle does not
      // shift the voices of the lines after it.
      const int32_t slot = talkLineSlot(r->set, r->line);
      const int32_t voice = slot >= 0 ? dbAvtMsgGetByte29(r->set, slot) : 0;
      // Values below 100 mean no voice here: 99 becomes 0 and the line appears silently, 100 is
      // used as the voice id.
      r->voiceId = voice >= 100 ? voice : 0;
      stopVoice(r);
      r->messageStage = 2;
      break;
    }
    case 2: {
      int32_t archive = 0;
      char path[kTalkPath];
      // The file size is checked before playing, so a voice without a file goes straight to stage
      // 4 and the text still appears.
      const bool file = r->voiceId != 0 && pathVoiceSystemAt9(static_cast<uint32_t>(r->voiceId), &archive, path, sizeof path) &&
                        fsoGetFileSize(archive, path) > 0;
      // Started as a loop so that it can be held; stage 3 ends the loop once playback is reported.
      r->voice = file ? mmVoicePlayLoop(archive, path, -1, kTalkVoiceKind, 0) : nullptr;
      r->messageStage = r->voice != nullptr ? 3 : 4;
      break;
    }
    case 3:
      if (mmHandleIsLoopPlaying(r->voice) != 0) {
        // Held until here so that the line shows and speaks together.
        mmHandleEndLoop(r->voice, 0);
        r->messageStage = 4;
      }
      break;
    case 4:
      r->messageAlpha = 0.0f;
      r->messageStage = 5;
      break;
    case 5:
      r->messageAlpha = std::min(1.0f, r->messageAlpha + d);
      if (r->messageAlpha >= 1.0f) r->messageStage = 6;
      break;
    case 7:
      // A key can bring the stage here from any earlier one, even before the line is fully
      // visible. The fade-out starts from the current alpha, and a voice already started is
      // stopped at its end.
      r->messageStage = 8;
      break;
    case 8:
      r->messageAlpha = std::max(0.0f, r->messageAlpha - d);
      if (r->messageAlpha <= 0.0f) {
        stopVoice(r);
        r->messageStage = 0;
      }
      break;
    default:
      break;
  }
  wndSetAlpha(r->message, r->messageAlpha);
}

int32_t messageProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  SlgTalkRecord* r = talkOf(win);
  if (r != nullptr) {
    // Two message windows can exist at once, the current one and the one closing, and both share
    // this record. Without the window test the closing one would also advance the stages, running
    // the new line's fade at double speed.
    if (msg == kWndMsgTick && r->message == win) messageTick(r);
    if (msg == kWndMsgUnlinked && r->message == win) r->message = nullptr;
    if (msg == kWndMsgUnlinked && r->closing == win) r->closing = nullptr;
  }
  return wndDefProc(win, msg, a, b);
}

// ---- Reward window ----

uint32_t talkInput(WndObject*) {
  const PadState* pad = padGet(0);
  uint32_t bits = 0;
  if (pad != nullptr && padGetTrigger(pad, padDecideMask) != 0) bits |= kWndInDecide;
  if (pad != nullptr && padGetTrigger(pad, padCancelMask) != 0) bits |= kWndInCancel;
  if (mouseState().click[kMouseButtonLeft] != 0) bits |= kWndInDecide;
  return bits;
}

// Closing is signalled through r->reward: once it is null, kStepWaitReward ends the talk and
// talkDestroy no longer destroys the window, which is left to finish its own closing.
int32_t rewardProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  SlgTalkRecord* r = talkOf(win);
  if (msg == kWndMsgCreated) wndSetAlpha(win, 0.0f);
  if (r != nullptr && msg == kWndMsgUnlinked && r->reward == win) r->reward = nullptr;
  if (r != nullptr && msg == kWndMsgInput && (static_cast<uint32_t>(a) & (kWndInDecide | kWndInCancel)) != 0) {
    slgSound(kSlgSoundDecide);
    // The closing window outlives the talk record.
    wndSetUserData(win, nullptr);
    wndClose(win);
    r->reward = nullptr;
  }
  return wndDefProc(win, msg, a, b);
}

WndObject* talkWindow(const char* name, uint32_t style, int32_t frame, float x, float y, float w, float h, WndProc proc,
                      SlgTalkRecord* r) {
  // The record goes in as the last argument; the window procedures get it back through talkOf.
  return wndCreateBox(name, style, frame, x, y, w, h, proc, nullptr, r);
}

void openReward(SlgTalkRecord* r) {
  r->reward = talkWindow("wndProcItemGet", 480, 5, 480.0f, 272.0f, 0.0f, 0.0f, rewardProc, r);
  // On failure r->reward stays null and kStepWaitReward ends at once. Nothing is lost, since
  // finishSet has already granted the reward.
  if (r->reward == nullptr) return;
  wndSetAlpha(r->reward, 0.0f);
  wndSetFont(r->reward, 0, 18, 22);
  wndSetTextSpacing(r->reward, 0.0f, 5.0f);
  wndSetTextPos(r->reward, 5.0f, 5.0f);
  wndSetTextString(r->reward, r->rewardText);
  wndSetAlpha(r->reward, 1.0f);
}

// Marks the set heard; true when its reward is still to be handed over.
bool finishSet(SlgTalkRecord* r) {
  const int32_t id = r->set != nullptr ? dbAvtMsgGetId(r->set) : 0;
  if (id == 0 || dbIsAvtMsgSeen(id)) return false;  // a set heard before gives nothing again
  // Marked before the trophy check so that the set just heard counts towards it.
  dbSetAvtMsgSeen(id);
  bool all = true;
  for (const int32_t* m = kTalkMessageIds; *m != -1; ++m) all = all && dbIsAvtMsgSeen(*m);
  if (all) dbUnlockTrophy(kTalkTrophyAllMessages);
  // Guild points are paid here and return false, so the talk ends without a reward window.
  if (r->rewardKind == kRewardGuildPoints) {
    dbAddGuildPoints(r->rewardValue);
    QV_LOG_INFO("world base: talk reward of %d guild points", r->rewardValue);
    return false;
  }
  return slgTalkRewardText(r->rewardKind, r->rewardValue, true, r->rewardText, sizeof r->rewardText);
}

bool keyPressed(uint32_t bits) { return (bits & (kWndInDecide | kWndInCancel)) != 0; }

// Runs the steps; true when the talk is over.
bool talkSteps(WndObject* main, SlgTalkRecord* r, uint32_t bits) {
  switch (r->step) {
    case kStepLoad: {
      r->symbolTexture = slgLoadNumbered(pathSymbolTextureTid, r->symbol.pictureId);
      // A symbol without a loadable picture of its own falls back to picture 201.
      if (r->symbolTexture == nullptr) r->symbolTexture = slgLoadNumbered(pathSymbolTextureTid, kTalkFallbackPicture);
      // These write the two colour entries that the name and message windows select by index when
      // they are created below.
      wndSetTextColourRGB(kTalkNameColour, 0.6117647f, 0.13333334f, 0.9137255f);
      wndSetTextColourRGB(kTalkMessageColour, 0.10980392f, 0.10196079f, 0.15686275f);
      r->step = kStepWaitTexture;
      return false;
    }
    case kStepWaitTexture:
      if (!slgTexDone(r->symbolTexture)) return false;
      r->name = talkWindow("wndProcWindow", 64, 4, r->baseX + 345.0f, r->baseY + 369.0f, kSlgScreenW, kSlgScreenH,
                           nameProc, r);
      if (r->name != nullptr) {
        wndSetColourIndex(r->name, 8);
        // The name takes the colour set up for it above; the default light text fades into the panel.
        wndSetTextColour(r->name, kTalkNameColour);
        wndSetTextSpacing(r->name, 0.0f, 0.0f);
        wndSetFont(r->name, 0, 19, 25);
        wndSetNoCursorPos(r->name);
        wndSetAlpha(r->name, 0.0f);
        wndSetTextString(r->name, talkText(dbRecordText(r->avatar, 12)));
        wndBringToFront(main);
      }
      r->line = 0;
      r->nameStage = r->name != nullptr ? 1 : 0;
      r->step = kStepName;
      return false;
    case kStepName:
      // Without a name window there is nothing to wait for.
      if (r->name != nullptr && r->nameStage != 5) return false;
      // With no lines, or without a name window, the talk goes straight to closing. It still
      // passes through finishSet, so the set is marked heard and its reward given.
      r->step = r->lineCount > 0 && r->name != nullptr ? kStepMessage : kStepCloseName;
      return false;
    case kStepMessage:
      // The text is cut to 511 bytes plus the terminator.
      std::snprintf(r->text, sizeof r->text, "%s", talkText(talkLine(r->set, talkLineSlot(r->set, r->line))));
      r->message = talkWindow("wndProcMessage", 64, 4, r->baseX + 345.0f, r->baseY + 404.0f, kSlgScreenW, kSlgScreenH,
                              messageProc, r);
      if (r->message == nullptr) {
        r->step = kStepCloseName;
        return false;
      }
      wndSetTextColour(r->message, kTalkMessageColour);
      wndSetFont(r->message, 0, 19, 25);
      wndSetTextSpacing(r->message, 0.0f, -1.0f);
      wndSetAlpha(r->message, 0.0f);
      wndSetTextString(r->message, r->text);
      r->messageAlpha = 0.0f;
      r->messageStage = 1;
      QV_LOG_INFO("world base: talk line %d of %d: %s", r->line + 1, r->lineCount, r->text);
      r->step = kStepWaitKey;
      return false;
    case kStepWaitKey:
      if (!keyPressed(bits)) return false;
      slgSound(kSlgSoundOver);
      // Only starts the fade-out; kStepNextLine waits until messageTick has brought the stage back
      // to 0.
      r->messageStage = 7;
      r->step = kStepNextLine;
      return false;
    case kStepNextLine:
      if (r->messageStage != 0) return false;
      // There is one slot for a closing window. If the previous line's window is still in
      // transition, it is destroyed now, detached from the record first.
      if (r->closing != nullptr) {
        wndSetUserData(r->closing, nullptr);
        wndDestroy(r->closing);
      }
      // The window closes with its transition; the talk ends only once it is gone.
      r->closing = r->message;
      // The pointer moves to closing before wndClose, so messageProc finds the window there
      // whenever the unlink comes. It also stops its ticks and frees message for the next line.
      r->message = nullptr;
      if (r->closing != nullptr) wndClose(r->closing);
      // With two lines, line goes 0 to 1 and opens the next message, then 1 to 2 and closes the
      // name.
      r->step = ++r->line < r->lineCount ? kStepMessage : kStepCloseName;
      return false;
    case kStepCloseName:
      // Stage 0 means the name window was never opened or has already gone, so there is no closing
      // to start.
      if (r->nameStage != 0) r->nameStage = 6;
      r->step = kStepWaitClosed;
      return false;
    case kStepWaitClosed:
      if (r->name != nullptr || r->message != nullptr || r->closing != nullptr) return false;
      if (!finishSet(r)) return true;
      r->step = kStepReward;
      return false;
    case kStepReward:
      openReward(r);
      r->step = kStepWaitReward;
      return false;
    case kStepWaitReward:
      if (r->reward != nullptr) wndInput(r->reward, talkInput);
      // Tested again after wndInput, because rewardProc clears the pointer during that call when a
      // key is pressed.
      if (r->reward != nullptr) return false;
      r->step = kStepDone;
      return true;
    default:
      return true;
  }
}

// Frees the talk exactly once although two messages lead here: the user data is cleared first, so
// a second call finds no record. The child windows are detached before they are destroyed, so
// their procedures cannot reach into the record while it is being taken down.
void talkDestroy(WndObject* win) {
  SlgTalkRecord* r = talkOf(win);
  if (r == nullptr) return;
  wndSetUserData(win, nullptr);
  for (WndObject** w : {&r->name, &r->message, &r->closing, &r->reward}) {
    if (*w != nullptr) {
      wndSetUserData(*w, nullptr);
      wndDestroy(*w);
    }
    *w = nullptr;
  }
  stopVoice(r);
  slgFreePlayer(r->avatarPlayer);
  slgFreeTexture(r->symbolTexture);
  mlMemory::FreeInterface(r);
}

int32_t mainProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  SlgTalkRecord* r = talkOf(win);
  // The kStepDone test keeps further input from running the steps again. The finished mark is what
  // makes slgTalkRun return false; the record stays until the window goes.
  if (r != nullptr && msg == kWndMsgInput && r->step != kStepDone && talkSteps(win, r, static_cast<uint32_t>(a))) {
    r->step = kStepDone;
    wndSetFinished(win);
  }
  if (msg == kWndMsgTick) wndSetAlpha(win, 1.0f);
  if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) talkDestroy(win);
  return wndDefProc(win, msg, a, b);
}

}  // namespace

// ---- Rewards ----

bool slgTalkRewardText(int32_t kind, int32_t value, bool give, char* out, int32_t size) {
  if (out == nullptr || size < 1) return false;
  out[0] = '\0';
  const size_t n = static_cast<size_t>(size);
  switch (kind) {
    case kRewardItem: {
      const stItem* item = dbSearchItem(value);
      if (item == nullptr) {
        QV_LOG_WARN("world base: talk reward item %d has no record", value);
        // Out has already been set to an empty string, so the caller never sees old text after a
        // failure.
        return false;
      }
      std::snprintf(out, n, "%s#Icon[%u]%s%s", talkText(dbGetStrSystem(339)),
                    static_cast<unsigned>(dbGetItemCategoryIcon(dbItemGetCategory(item))), talkText(dbItemGetName(item)),
                    talkText(dbGetStrSystem(340)));
      if (give) dbAddItem(value, 1, 1);
      break;
    }
    case kRewardGallery: {
      const stGallery* g = dbSearchGallery(value);
      // A missing gallery record only leaves the title blank; the entry is still opened by its
      // number.
      std::snprintf(out, n, "%s%s%s", talkText(dbGetStrSystem(343)), g != nullptr ? talkText(dbGalleryGetTitle(g)) : "",
                    talkText(dbGetStrSystem(344)));
      if (give) dbSetGalleryOpen(value, true);
      break;
    }
    case kRewardMuseum: {
      const char* name = "";
      for (uint32_t i = 0; i < dbGetMuseumNum(); ++i) {
        const stMuseum* m = dbGetMuseum(i);
        // The search goes on after a match, so the last record with this flag supplies the name.
        if (m != nullptr && dbMuseumGetFlag(m) == value) name = talkText(dbMuseumGetText(m));
      }
      std::snprintf(out, n, "%s%s%s", talkText(dbGetStrSystem(345)), name, talkText(dbGetStrSystem(346)));
      if (give) dbSetMuseumFlag(value, 1);
      break;
    }
    case kRewardFormation: {
      const stFormation* f = dbSearchFormation(value);
      const char* name = f != nullptr ? dbRecordText(f, kFormationName) : nullptr;
      // A formation without a name shows a single space between the two texts.
      std::snprintf(out, n, "%s%s%s", talkText(dbGetStrSystem(348)), name != nullptr && name[0] != '\0' ? talkText(name) : " ",
                    talkText(dbGetStrSystem(349)));
      if (give && f != nullptr) dbUnlockFormation(value);
      break;
    }
    case kRewardNone:
      break;
    default:
      return false;
  }
  if (give) QV_LOG_INFO("world base: talk reward of kind %d (%d)", kind, value);
  return true;
}

// ---- Resources ----

void slgTalkRequest(SlgBaseSystem* base) {
  SlgTalkRes& res = base->talk.res;
  int32_t volume = 1;
  char path[kTalkPath];
  if (res.window == nullptr) {
    res.window = slgNewPlayer(2, 1);
    // Bank 0 is the panel's opening and bank 1 its closing, as nameTick plays them. A bank without
    // a path is marked failed, since no load will ever be started for it.
    for (int32_t bank = 0; res.window != nullptr && bank < 2; ++bank) {
      if (pathSymbolTalkwinSsa(bank, &volume, path, sizeof path)) {
        slgLoadBank(base, res.window, volume, path, static_cast<uint32_t>(bank));
      } else {
        res.window->MarkBankFailed(static_cast<uint32_t>(bank));
      }
    }
  }
  if (res.cursor == nullptr) {
    res.cursor = slgNewPlayer(1, 1);
    if (res.cursor != nullptr && pathSymbolTalkCursorSsa(&volume, path, sizeof path)) {
      slgLoadBank(base, res.cursor, volume, path, 0);
    } else if (res.cursor != nullptr) {
      res.cursor->MarkBankFailed(0);
    }
  }
  if (res.windowTexture == nullptr && pathSymbolTalkwinTid(&volume, path, sizeof path))
    res.windowTexture = gptLoad(volume, path, nullptr, 2, false, false);
  if (res.cursorTexture == nullptr && pathSymbolTalkCursorTid(&volume, path, sizeof path))
    res.cursorTexture = gptLoad(volume, path, nullptr, 2, false, false);
  if (res.balloon == nullptr) {
    res.balloon = slgNewPlayer(1, 1);
    if (res.balloon != nullptr && pathSymbolBalloonSsa(&volume, path, sizeof path)) {
      slgLoadBank(base, res.balloon, volume, path, 0);
    } else if (res.balloon != nullptr) {
      res.balloon->MarkBankFailed(0);
    }
  }
  if (res.balloonTexture == nullptr && pathSymbolBalloonTid(&volume, path, sizeof path))
    res.balloonTexture = gptLoad(volume, path, nullptr, 2, false, false);
}

// Meant for polling after slgTalkRequest; true once the four banks and three textures are all
// done.
bool slgTalkLoaded(const SlgBaseSystem* base) {
  const SlgTalkRes& res = base->talk.res;
  return slgBankDone(res.window, 0) && slgBankDone(res.window, 1) && slgBankDone(res.cursor, 0) &&
         slgBankDone(res.balloon, 0) && slgTexDone(res.windowTexture) && slgTexDone(res.cursorTexture) &&
         slgTexDone(res.balloonTexture);
}

// Prepares only the balloon, which then loops from bank 0. The panel and cursor get their sheets
// in nameTick at each talk.
void slgTalkSetup(SlgBaseSystem* base) {
  SlgTalkRes& res = base->talk.res;
  if (!slgBankReady(res.balloon, 0)) return;
  slgSetSheet(res.balloon, res.balloonTexture);
  res.balloon->SetColor(1.0f, 1.0f, 1.0f);
  res.balloon->SetAlpha(1.0f);
  res.balloon->SetScale(1.0f, 1.0f);
  res.balloon->SetAnimation(0, false);
  res.balloon->SetLoop();
}

void slgTalkRelease(SlgBaseSystem* base) {
  // The open talk goes first, because its record points at the players freed below.
  slgTalkClose(base);
  SlgTalkRes& res = base->talk.res;
  slgFreePlayer(res.window);
  slgFreePlayer(res.cursor);
  slgFreePlayer(res.balloon);
  slgFreeTexture(res.windowTexture);
  slgFreeTexture(res.cursorTexture);
  slgFreeTexture(res.balloonTexture);
}

// ---- Opening, running, closing ----

bool slgTalkOpen(SlgBaseSystem* base, const SlgSymbolEntry* e) {
  SlgTalk& t = base->talk;
  // Any talk in progress ends here, even when the checks below then refuse the new one.
  slgTalkClose(base);
  if (e == nullptr || e->symbol == nullptr || e->symbol->sourceKind != kSlgSourceAvatar) return false;
  const stAvatar* self = e->symbol->avatar.placement.avatar;
  const int32_t type = dbAvatarGetSymbolKind(self);
  const int32_t talker = static_cast<int32_t>(dbAvatarGetValue16(self));
  // An avatar may speak through another one's name and picture, chat avatars never.
  const stAvatar* other = type != 12 && talker != 0 ? dbSearchAvatar(talker) : nullptr;
  void* mem = mlMemory::AllocInterface(sizeof(SlgTalkRecord), "TalkResource");
  if (mem == nullptr) return false;
  std::memset(mem, 0, sizeof(SlgTalkRecord));
  auto* r = static_cast<SlgTalkRecord*>(mem);
  r->symbol = *e->symbol;
  r->res = &t.res;
  r->motion = base->table.motion;
  r->avatar = other != nullptr ? other : self;
  // The lines come from the avatar's own placement, even when another avatar lends its name.
  r->set = dbAvatarPlacementGetMessage(&e->symbol->avatar.placement, 0);
  r->rewardKind = r->set != nullptr ? dbAvtMsgGetByte34(r->set) : 0;
  r->rewardValue = r->set != nullptr ? static_cast<int32_t>(dbAvtMsgGetValue4(r->set)) : 0;
  r->lineCount = r->set != nullptr ? talkLineCount(r->set) : 0;
  r->step = kStepLoad;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "slgTalkMainWindowProc";
  desc.frameType = 0;
  desc.w = wndScaleScreenW(1.0f);
  desc.h = wndScaleScreenH(1.0f);
  desc.proc = mainProc;
  t.window = wndCreate(&desc);
  if (t.window == nullptr) {
    // No window holds the record yet, so talkDestroy will not run for it and it must be freed
    // here.
    mlMemory::FreeInterface(r);
    return false;
  }
  // From here on the window owns the record; t.record is only a second pointer to it for
  // slgTalkGetView.
  wndSetUserData(t.window, r);
  wndBringToFront(t.window);
  t.record = r;
  QV_LOG_INFO("world base: talk with \"%s\" (%d lines)", talkText(dbRecordText(r->avatar, 12)), r->lineCount);
  return true;
}

// Returns true while the talk goes on. The window may have been destroyed elsewhere, so it is
// checked before use, and the finished mark is read again after the input so that the call that
// ends the talk already returns false.
bool slgTalkRun(SlgBaseSystem* base, PadState*) {
  SlgTalk& t = base->talk;
  if (t.window == nullptr || !wndIsAlive(t.window)) {
    t.window = nullptr;
    t.record = nullptr;
    return false;
  }
  if (wndIsFinished(t.window)) return false;
  wndInput(t.window, talkInput);
  return !wndIsFinished(t.window);
}

// Does nothing harmful when no talk is open. Destroying the window frees the record through
// mainProc, so it is not freed here.
void slgTalkClose(SlgBaseSystem* base) {
  SlgTalk& t = base->talk;
  if (t.window != nullptr && wndIsAlive(t.window)) wndDestroy(t.window);
  t.window = nullptr;
  t.record = nullptr;
}

// Without a live talk it returns false and leaves out untouched.
bool slgTalkGetView(const SlgBaseSystem* base, SlgTalkView* out) {
  const SlgTalkRecord* r = base->talk.window != nullptr && wndIsAlive(base->talk.window) ? base->talk.record : nullptr;
  if (r == nullptr || out == nullptr) return false;
  *out = SlgTalkView{r->nameStage, r->messageStage, r->line, r->lineCount, r->voiceId, r->name, r->message, r->reward};
  return true;
}
