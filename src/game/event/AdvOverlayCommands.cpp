// The chapter card and caption commands.

#include "anim2d/ssa/SsaPlayer.h"
#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "game/event/AdvCommand.h"
#include "game/event/AdvLog.h"
#include "game/event/AdvOverlay.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvResource.h"
#include "game/event/AdvSound.h"
#include "game/event/AdvSsaBlock.h"
#include "game/event/AdvSystem.h"
#include "game/event/AdvTelop.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/pad/Pad.h"
#include "script/vm/Stcm2Vm.h"

namespace {

constexpr int kOvDone = kStcm2ResultAdvance;
constexpr int kOvAgain = kStcm2ResultYield;
constexpr uint32_t kOvChapterLocks = kAdvLockBacklog | kAdvLockHide | kAdvLockAuto;
// The caption locks skipping as well, which the card leaves open: advCmdChapterWait ends the card
// in skip mode.
constexpr uint32_t kOvCaptionLocks = kOvChapterLocks | kAdvLockSkip;
constexpr uint32_t kOvCaptionSkipButton = 0x8000;
constexpr int32_t kOvRowTextures = 10;
constexpr int32_t kOvLoadPriority = 3;

// Held by value, so the caller's record need not outlive the call. Any pointer in it may be null
// and is tested before use.
AdvOverlayHooks g_ovHooks{};

// Null stands both for "no hook" and for "no card", so the commands need a single test.
AdvChapterWork* ovChapter() { return g_ovHooks.chapter != nullptr ? g_ovHooks.chapter() : nullptr; }

// The card rests in one of these states; in any other one the commands yield and look again.
bool ovChapterSettled(const AdvChapterWork* c) {
  return c->state == kAdvChapterIdle || c->state == kAdvChapterDismissed || c->state == kAdvChapterShown;
}

// The hook's answer is dropped because the callers ask ovChapter() afterwards whether a card is
// there.
void ovCreateChapter(int32_t chapter) {
  if (g_ovHooks.chapterCreate != nullptr) g_ovHooks.chapterCreate(chapter);
}

// The overlay takes the input locks and shows the scene; its end gives the locks back.
void ovTakeScene(AdvPartWork* p, uint32_t locks) {
  if (p == nullptr) return;
  // Saved before the new bits go in, so bits that were set already survive the give-back. There is
  // one saved copy: each take needs its give-back before the next take.
  p->savedInputLocks = p->inputLocks;
  p->inputLocks |= locks;
  advPartClearModes(p);
  advPartResumeScene();
  advPartSetSceneVisible(true);
}

void ovGiveLocksBack() {
  if (AdvPartWork* p = advGetPartWork(); p != nullptr) p->inputLocks = p->savedInputLocks;
}

}  // namespace

// Null installs an empty record, after which the commands find neither card nor caption.
void advSetOverlayHooks(const AdvOverlayHooks* hooks) { g_ovHooks = hooks != nullptr ? *hooks : AdvOverlayHooks{}; }

AdvTelopData* advOverlayCaption() { return g_ovHooks.caption != nullptr ? g_ovHooks.caption() : nullptr; }

void advOverlayChapterPause(bool pause) {
  if (g_ovHooks.chapterPause != nullptr) g_ovHooks.chapterPause(pause);
}

// Without the end-of-animation hook the card is never busy, so a wait cannot hang on an answer
// that nobody gives.
bool advOverlayChapterBusy() {
  const AdvChapterWork* c = ovChapter();
  if (c == nullptr || c->state != kAdvChapterShown) return false;
  return g_ovHooks.chapterAnimEnded != nullptr && !g_ovHooks.chapterAnimEnded();
}

// One loading row is enough to hold the wait; without a caption there is nothing to wait for.
bool advOverlayCaptionBusy() {
  const AdvTelopData* caption = advOverlayCaption();
  if (caption == nullptr) return false;
  for (const AdvTelopRow& row : caption->rows)
    if (advSsaBlockIsLoading(&row.block)) return true;
  return false;
}

// Makes the card and waits until it settles. The step is 0 before the card is made, 1 while it
// changes and 2 once it has settled. A card that is settled at once still costs one yield: the
// first call stores 2, the second finishes.
int advCmdChapterOpen(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3260)) return kOvDone;
  int32_t* step = stcm2GetCommandState(vm);
  const int32_t chapter = stcm2ArgInt(vm, 0);
  if (step == nullptr) return kOvDone;
  if (chapter < 0) {
    // Nothing would ever come of it: the command would wait for ever.
    QV_LOG_WARN("events: chapter card %d: no such chapter", chapter);
    return kOvDone;
  }
  if (*step == 0) ovCreateChapter(chapter);
  if (*step >= 2) return kOvDone;
  const AdvChapterWork* c = ovChapter();
  if (c == nullptr) return kOvDone;
  *step = ovChapterSettled(c) ? 2 : 1;
  return kOvAgain;
}

// Shows the card, making it first if advCmdChapterOpen has not. A negative chapter closes it
// instead, gives the input locks back and clears the staged log entry.
int advCmdChapter(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3261)) return kOvDone;
  int32_t* step = stcm2GetCommandState(vm);
  const int32_t chapter = stcm2ArgInt(vm, 0);
  if (step == nullptr) return kOvDone;
  if (chapter < 0) {
    if (g_ovHooks.chapterKill != nullptr) g_ovHooks.chapterKill();
    ovGiveLocksBack();
    if (AdvSystemWork* sys = advSystemExists() ? advGetSystemWork() : nullptr; sys != nullptr)
      advLogEntryClear(&sys->log.staged);
    return kOvDone;
  }
  if (*step == 0) {
    if (ovChapter() == nullptr) ovCreateChapter(chapter);
    if (AdvChapterWork* c = ovChapter(); c != nullptr) {
      // The card is made without a dismiss button; from here on the decide button works in
      // advCmdChapterWait.
      c->dismissMask = padDecideMask;
      // A card already shown is left out: taking the scene again would save the overlay's own
      // locks as the ones to give back.
      if (c->state != kAdvChapterShown) ovTakeScene(advGetPartWork(), kOvChapterLocks);
    }
  }
  if (*step > 1) return kOvDone;
  AdvChapterWork* c = ovChapter();
  if (c == nullptr) return kOvDone;
  if (ovChapterSettled(c)) {
    if (g_ovHooks.chapterPlay != nullptr) g_ovHooks.chapterPlay();
    // advCmdChapterWait and the busy test act on a card in this state only, so it is set as the
    // animation starts.
    c->state = kAdvChapterShown;
    return kOvDone;
  }
  *step = 1;
  return kOvAgain;
}

// Each way out sets the card to dismissed and yields once more; the next call finds it no longer
// shown and finishes. The log line is written only on the first call, by way of the step.
int advCmdChapterWait(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3262)) return kOvDone;
  AdvChapterWork* c = ovChapter();
  const AdvPartWork* p = advGetPartWork();
  if (c == nullptr || p == nullptr || c->state != kAdvChapterShown) return kOvDone;
  if (int32_t* step = stcm2GetCommandState(vm); step != nullptr && *step == 0) {
    QV_LOG_INFO("events: the chapter card waits to be dismissed");
    *step = 1;
  }
  if ((p->playMode & kAdvPlaySkip) != 0) {
    c->state = kAdvChapterDismissed;
    return kOvAgain;
  }
  const bool autoMode = (p->playMode & kAdvPlayAuto) != 0;
  if (!autoMode) {
    const PadState* pad = padGet(0);
    // A zero mask means that no button dismisses the card.
    if (pad != nullptr && c->dismissMask != 0 && padGetTrigger(pad, c->dismissMask) != 0) {
      QV_LOG_INFO("events: the chapter card is dismissed");
      c->state = kAdvChapterDismissed;
      return kOvAgain;
    }
  }
  // With argument 0 and no auto mode, only the button or skip mode ends the card. Otherwise the
  // end of the title animation does it as well.
  if (stcm2ArgInt(vm, 0) == 0 && !autoMode) return kOvAgain;
  if (g_ovHooks.chapterAnimEnded != nullptr && g_ovHooks.chapterAnimEnded()) c->state = kAdvChapterDismissed;
  return kOvAgain;
}

// The first argument picks the action: 1 makes the caption, 2 plays a voice on it, 3 takes its
// skip buttons away, -1 closes it. No action yields.
int advCmdTelop(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3265)) return kOvDone;
  const int32_t a1 = stcm2ArgInt(vm, 1), a2 = stcm2ArgInt(vm, 2);
  AdvTelopData* caption = advOverlayCaption();
  switch (stcm2ArgInt(vm, 0)) {
    case 1: {
      if (a1 <= 0) return kOvDone;
      AdvResourceWork* r = advGetResourceWork();
      AdvTelopData* made = g_ovHooks.captionCreate != nullptr ? g_ovHooks.captionCreate(r != nullptr ? r->task : nullptr)
                                                              : nullptr;
      // Without a caption nothing would ever give the locks back.
      if (made == nullptr) return kOvDone;
      ovTakeScene(advGetPartWork(), kOvCaptionLocks);
      made->skipButtons |= kOvCaptionSkipButton;
      // advCmdTelopSsa builds its animation and texture paths from this id, so the caption has to
      // be made before its rows are loaded.
      made->captionId = a1;
      return kOvDone;
    }
    case 2: {
      // A missing caption gives slot -1 as well, so the next test covers both cases.
      const int32_t slot = caption != nullptr ? advFindFreeVoiceSlot() : -1;
      if (slot < 0 || a1 <= 0) return kOvDone;
      caption->voice = advEventVoicePlay(a1, slot);
      // The slot is noted only for a voice that really started.
      if (caption->voice != nullptr) caption->voiceSlot = slot;
      return kOvDone;
    }
    case 3:
      if (caption != nullptr && a1 < 0 && a2 < 0) caption->skipButtons = 0;
      return kOvDone;
    case -1:
      // The locks go back only with a caption to close; without one there was no take to undo.
      if (caption != nullptr) {
        if (g_ovHooks.captionClose != nullptr) g_ovHooks.captionClose(caption);
        ovGiveLocksBack();
      }
      return kOvDone;
    default:
      return kOvDone;
  }
}

// Works on one row of the caption: 0 prepares its player, 1 loads an animation bank, 2 loads a
// texture, 3 plays, 4 waits for the end, 5 drops a texture, 6 releases the row. Only 4 yields.
int advCmdTelopSsa(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3266)) return kOvDone;
  AdvTelopData* caption = advOverlayCaption();
  const int32_t rowIndex = stcm2ArgInt(vm, 1);
  // Rows and entries come from the script: anything outside the caption's tables does nothing.
  if (caption == nullptr || rowIndex < 0 || rowIndex >= kAdvTelopRows) return kOvDone;
  AdvTelopRow& row = caption->rows[rowIndex];
  AdvSsaBlock& block = row.block;
  // Their meaning changes with the action: the bank or texture slot is the last argument for 1 and
  // 2, but a2 for 5.
  const int32_t a2 = stcm2ArgInt(vm, 2), a3 = stcm2ArgInt(vm, 3), a4 = stcm2ArgInt(vm, 4);
  int32_t archive = 0;
  char path[128];
  switch (stcm2ArgInt(vm, 0)) {
    case 0:
      // A row released before comes back at its natural size.
      if (block.player == nullptr && block.scaleX == 0.0f && block.scaleY == 0.0f) block.scaleX = block.scaleY = 1.0f;
      advSsaBlockEnsure(&block, a2, kOvRowTextures);
      return kOvDone;
    case 1:
      // Banks need the player from action 0 and a slot within the count the block was made with.
      if (block.player != nullptr && a4 >= 0 && a4 < block.bankCount && a2 >= 0 && a3 >= 0 &&
          pathEventTelopAnmSsa(static_cast<uint32_t>(caption->captionId), static_cast<uint32_t>(a2),
                               static_cast<uint32_t>(a3), &archive, path, sizeof path))
        advSsaLoadBank(advSsaBlockBankSlot(&block, a4), archive, path, kOvLoadPriority, a4, block.player);
      return kOvDone;
    case 2: {
      TextureRecord** slot = advSsaBlockTextureSlot(&block, a4);
      if (slot == nullptr || a2 < 0 || a3 < 0) return kOvDone;
      // The player lets go of the texture before the record is released, or it would go on drawing
      // from a released one. The slot is then emptied, so a path that cannot be built leaves it
      // null.
      if (block.player != nullptr) block.player->SetTexture(static_cast<uint32_t>(a4), nullptr, 0, 0);
      if (*slot != nullptr) gptRelease(*slot);
      *slot = nullptr;
      if (pathEventTelopTexTid(static_cast<uint32_t>(caption->captionId), static_cast<uint32_t>(a2),
                               static_cast<uint32_t>(a3), &archive, path, sizeof path))
        *slot = gptLoadTid(archive, path, "", kOvLoadPriority, false, true, false);
      return kOvDone;
    }
    case 3:
      if (block.player == nullptr) return kOvDone;
      // Action 2 fills the slot but leaves the player without that texture, so the binding is done
      // at each start.
      advSsaBlockBindTextures(&block, block.player);
      // An index outside the banks does not play; it puts the row's state back to 0.
      if (a2 < 0 || a2 >= block.bankCount) {
        row.state = 0;
      } else {
        row.state = 1;
        block.player->SetAnimation(static_cast<uint32_t>(a2), false);
        QV_LOG_INFO("events: caption row %d plays", rowIndex);
      }
      return kOvDone;
    case 4:
      return advSsaIsFinished(block.player) ? kOvDone : kOvAgain;
    case 5:
      // The same order as in action 2, without loading anything new.
      if (TextureRecord** slot = advSsaBlockTextureSlot(&block, a2); slot != nullptr) {
        if (block.player != nullptr) block.player->SetTexture(static_cast<uint32_t>(a2), nullptr, 0, 0);
        if (*slot != nullptr) gptRelease(*slot);
        *slot = nullptr;
      }
      return kOvDone;
    case 6:
      advSsaBlockRelease(&block);
      return kOvDone;
    default:
      return kOvDone;
  }
}
