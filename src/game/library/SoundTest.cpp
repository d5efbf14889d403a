/*
 * Runs the track screen by polling. uiSoundTest collects the museum entries and creates the
 * window, whose first tick makes the key guide and the list. The opener then keeps calling
 * uiSoundTestIsOpen, which handles the input and starts the music, until it returns false, and
 * ends with uiSoundTestClose; soundTestProc lets go of what the screen holds. soundTestRegister
 * passes these three functions to the bases.
 */
#include "game/library/SoundTest.h"

#include "base/Log.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "database/state/DbUnlocks.h"
#include "database/state/DbSaveImage.h"
#include "game/core/GameCoreHooks.h"
#include "game/library/MuseumList.h"
#include "game/world/SlgBase.h"
#include "runtime/pad/Pad.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"

namespace {

constexpr int32_t kStHelpCategory = 15;

struct SoundTestData {
  // Owned by the screen and freed in soundTestProc. capacity is the room in the array, listed the
  // number of entries dbListMuseum reported.
  DbMuseumEntry* tracks;
  int32_t capacity;
  int32_t listed;
  WndObject* list;
  WndObject* keyGuide;
  bool built;
  MuseumHelpHook help;
};

SoundTestData* stData(const WndObject* w) { return static_cast<SoundTestData*>(uiCommonData(w)); }

void stMakeKeyGuide(SoundTestData* d) {
  // Does nothing while a guide exists, so uiSoundTestIsOpen can call this on every pass; that call
  // also brings the guide back after the help browser had it closed.
  if (d->keyGuide != nullptr) return;
  d->keyGuide = ifKeyAssignCreateDefault(0.0f, 0.0f);
  if (d->keyGuide == nullptr) return;
  ifKeyAssignSetHelp(d->keyGuide, 0);
  if (dbIsHelpCategoryOpen(kStHelpCategory)) ifKeyAssignSetHelp(d->keyGuide, 28);
  ifKeyAssignSetHelp(d->keyGuide, 5);
}

void stBuildList(SoundTestData* d) {
  const char* caption = dbGetStrMenu(36);
  d->list = uiMuseumWndList(40.0f, 70.0f, caption != nullptr ? caption : "");
  if (d->list == nullptr) return;
  if (d->listed > 0 && museumListAllocRows(d->list, d->listed)) {
    for (int32_t i = 0; i < d->listed; ++i) {
      const DbMuseumEntry& t = d->tracks[i];
      // The first entry without text ends the filling; the rows allocated after it stay empty.
      if (t.text == nullptr) break;
      // The museum bit doubles as the music id: bit 12 gives a row with id 12 in colour 7, which
      // can be played, while bit 0 gives id -1 in colour 12, a locked row.
      museumListSetRow(d->list, i, t.text, t.bit > 0 ? t.bit : -1, t.bit > 0 ? 7 : 12, nullptr);
    }
  }
  if (WndObject* inner = museumListInner(d->list)) {
    wndSetMouseOffsetY(inner, -4.0f);
    wndSetMouseWidth(inner, 400.0f);
    wndSetScrollBarMouseOffset(inner, 120.0f);
  }
  // Comes after the rows because the height follows their number: 3 tracks give a box of 3 * 32 +
  // 7 = 103 pixels without borders, 20 tracks stop at 12 rows and 391.
  museumListLayout(d->list, MuseumListSize{292.0f, 396.0f, 7.0f, 3.0f});
  QV_LOG_INFO("sound test: %d tracks listed", museumListRowCount(d->list));
}

int32_t soundTestProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  SoundTestData* d = stData(win);
  switch (msg) {
    case kWndMsgTick:
      if (d != nullptr && !d->built) {
        // Keeps the building to the first tick. Testing the list alone could build a new one on a
        // tick that arrives after cancel has closed it.
        d->built = true;
        stMakeKeyGuide(d);
        if (d->list == nullptr) stBuildList(d);
      }
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      if (d != nullptr) {
        // All of this is reached through d, so it goes before uiCommonRelease.
        museumHelpHookClose(&d->help);
        if (d->keyGuide != nullptr) d->keyGuide = wndDestroy(d->keyGuide);
        if (d->list != nullptr) d->list = wndDestroy(d->list);
        if (d->tracks != nullptr) uiFreeData(d->tracks);
        d->tracks = nullptr;
      }
      uiCommonRelease(win);
      return 0;
    default:
      break;
  }
  return wndDefProc(win, msg, a, b);
}

}  // namespace

WndObject* uiSoundTest() {
  auto* d = static_cast<SoundTestData*>(uiAllocData(sizeof(SoundTestData), "uiSoundTest"));
  if (d == nullptr) return nullptr;
  d->help = MuseumHelpHook{nullptr, kStHelpCategory, 3u, nullptr};
  d->capacity = static_cast<int32_t>(dbGetMuseumNum());
  if (d->capacity > 0) {
    d->tracks = static_cast<DbMuseumEntry*>(
        uiAllocData(sizeof(DbMuseumEntry) * static_cast<size_t>(d->capacity), "UiSoundTestListup"));
    // The entries are gathered once per opening, so a track first heard while the screen is up
    // does not change its rows.
    if (d->tracks != nullptr) d->listed = dbListMuseum(d->tracks, d->capacity);
  }
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "uiSoundTest";
  desc.frameType = 0;
  desc.proc = soundTestProc;
  desc.transProc = wndTransNone;
  WndObject* win = uiCommonCreate(&desc, d, 0);
  if (win != nullptr) QV_LOG_INFO("sound test: open");
  return win;
}

bool uiSoundTestIsOpen(WndObject* win) {
  SoundTestData* d = stData(win);
  if (d == nullptr || wndIsFinished(win)) return false;
  // While the browser is up it has the input to itself: the guide is closed and neither cancel nor
  // the list is looked at.
  if (museumHelpHookRun(&d->help)) {
    if (d->keyGuide != nullptr) d->keyGuide = wndClose(d->keyGuide);
    return true;
  }
  stMakeKeyGuide(d);
  PadState* pad = padGet(0);
  // Tested before the list, so the screen can be left even when no list could be made. The music
  // is not stopped here.
  if (padGetTrigger(pad, padCancelMask) != 0) {
    wndPlaySystemSound(2);
    if (d->list != nullptr) d->list = wndClose(d->list);
    wndSetFinished(win);
    QV_LOG_INFO("sound test: closed with music %d playing", gameCoreGetBgmId());
    return false;
  }
  if (d->list == nullptr) return true;
  if (wndGetAlpha(d->list) < 0.1f) wndSetAlpha(d->list, 1.0f);
  wndInput(d->list, nullptr);
  if (padGetTrigger(pad, padDecideMask) != 0) {
    const MuseumListRow* row = museumListSelectedRow(d->list);
    if (row != nullptr && row->id > 0) {
      // Read before the play call, after which the ids could no longer tell a repeat from a
      // change. It only affects the log; the play call is made either way.
      const bool same = gameCoreGetBgmId() == row->id;
      gameCorePlayBgm(row->id);
      wndPlaySystemSound(0);
      QV_LOG_INFO("sound test: track %d %s", row->id, same ? "already playing" : "played");
    } else if (row != nullptr && row->id < 0) {
      wndPlaySystemSound(6);
    }
  }
  return true;
}

int32_t uiSoundTestClose(WndObject* win) {
  if (win != nullptr) wndDestroy(win);
  return 0;
}

// Null before the first tick has built the list, and for a window without data.
WndObject* uiSoundTestGetList(WndObject* win) {
  const SoundTestData* d = stData(win);
  return d != nullptr ? d->list : nullptr;
}

void soundTestRegister() {
  // The current hooks are copied, changed and set again, so those installed by others stay in
  // place.
  SlgBaseHooks slg = slgBaseGetHooks();
  slg.soundTest.open = uiSoundTest;
  slg.soundTest.isOpen = uiSoundTestIsOpen;
  slg.soundTest.close = [](WndObject* w) { uiSoundTestClose(w); };
  slgBaseSetHooks(slg);
  // A track counts as heard once the game has played it; its museum bit lists it here.
  GameCoreSceneHooks core = gameCoreGetSceneHooks();
  // Takes the music id as the museum bit, the same pairing stBuildList relies on for its rows.
  core.bgmHeard = [](int32_t id) { dbSetMuseumFlag(id, 1); };
  gameCoreSetSceneHooks(core);
}
