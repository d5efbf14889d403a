// The window commands: message line, name plate and face, the choice list, info windows and the
// yes/no question.

#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "game/event/AdvCommand.h"
#include "game/event/AdvInfoManage.h"
#include "game/event/AdvLog.h"
#include "game/event/AdvManage.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvResource.h"
#include "game/event/AdvSelect.h"
#include "game/event/AdvSystem.h"
#include "game/event/AdvTalk.h"
#include "game/event/AdvVoice.h"
#include "script/vm/Stcm2Vm.h"
#include "ui/core/Wnd.h"

namespace {

// A command that returns kWinAgain holds the script and is called again with its step word kept;
// kWinDone lets the script go on. Commands with bad arguments or missing work records return
// kWinDone, so they cannot hang a scene.
constexpr int kWinDone = kStcm2ResultAdvance;
constexpr int kWinAgain = kStcm2ResultYield;

// Sub-codes.
constexpr int32_t kSelectClear = 0;
constexpr int32_t kSelectSet = 1;
constexpr int32_t kSelectPrompt = 2;
constexpr int32_t kSelectRun = 3;
constexpr int32_t kInfoClose = 0;
constexpr int32_t kInfoText = 10000;
constexpr int32_t kInfoGet = 10100;
constexpr int32_t kInfoWaitClose = 20001;
constexpr int32_t kInfoMove = 30001;
constexpr int32_t kAskClose = 0;
constexpr int32_t kAskOpen = 1;
constexpr int32_t kAskChoice = 2;
constexpr int32_t kAskWait = 3;

// The line the message window shows points here until the player dismisses it.
char g_winMessage[kAdvLogTextSize];

// Without a part work the mode reads as 0, so no quit, suspend or hide is seen.
uint32_t winPlayMode() {
  const AdvPartWork* p = advGetPartWork();
  return p != nullptr ? p->playMode : 0;
}

bool winQuitting() { return (winPlayMode() & kAdvPlayQuit) != 0; }

AdvManageWork* winInfoManager() {
  AdvResourceWork* r = advGetResourceWork();
  return r != nullptr ? advResourceGetManager(r->infos) : nullptr;
}

}  // namespace

void advCmdText(Stcm2Vm* vm, int n, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  // Set before any check, so an argument of another type or a null pointer leaves an empty string
  // and not stale bytes.
  out[0] = '\0';
  const int type = stcm2GetArgType(vm, n);
  if (type != kStcm2TypeData && type != kStcm2TypeData3) return;
  const auto* data = static_cast<const char*>(stcm2GetArgInt(vm, n));
  if (data == nullptr) return;
  // Script texts carry a length, not always a terminator: the copy stops at whichever comes first.
  const size_t length = stcm2GetDataLength(vm, n);
  size_t len = strnlen(data, length);
  if (len >= size) {
    // Backs off to the start of a UTF-8 character so that none is cut in half. With size 8 and two
    // ASCII letters followed by three 3-byte characters, len starts at 7, bytes 7 and 6 are
    // continuation bytes, and the cut falls at 5: the letters and one whole character.
    len = size - 1;
    while (len > 0 && (static_cast<uint8_t>(data[len]) & 0xC0u) == 0x80u) --len;
  }
  std::memcpy(out, data, len);
  out[len] = '\0';
}

// Called once per frame until advTalkLine reports the line finished. Arguments 1 and 2 are passed
// through to it, and argument 3 is the text.
int advCmdMessage(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3060)) return kWinDone;
  AdvTalkWork* talk = advTalkGetWork();
  int32_t* step = stcm2GetCommandState(vm);
  if (talk == nullptr || step == nullptr) return kWinDone;
  // Tested before quitting, so a suspended or hidden scene holds the line even when a quit is
  // already requested.
  if ((winPlayMode() & (kAdvPlaySuspended | kAdvPlayHidden)) != 0) return kWinAgain;
  AdvSystemWork* sys = advSystemExists() ? advGetSystemWork() : nullptr;
  if (winQuitting()) {
    // A replay cut short passes its lines unseen, but they still reach the backlog.
    char text[kAdvLogTextSize];
    // Read into a local buffer, so g_winMessage, which the window may still point to, is not
    // changed under it.
    advCmdText(vm, 3, text, sizeof text);
    // Committed while the name plate still has this line's speaker; the staged entry is cleared
    // only afterwards.
    if (sys != nullptr) advLogCommitLine(&sys->log, text, advNamePlateGetText(talk->namePlate));
    advVoiceSlotsReset(talk->voices);
    if (sys != nullptr) advLogEntryClear(&sys->log.staged);
    return kWinDone;
  }
  // Copied while the step is 0; later frames pass the same buffer again, which is why it is static
  // and not local.
  if (*step == 0) advCmdText(vm, 3, g_winMessage, sizeof g_winMessage);
  return advTalkLine(step, stcm2ArgInt(vm, 1), stcm2ArgInt(vm, 2), -1, g_winMessage, -1) != 0 ? kWinDone : kWinAgain;
}

int advCmdName(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3061) || winQuitting()) return kWinDone;
  AdvTalkWork* talk = advTalkGetWork();
  if (talk == nullptr || advGetResourceWork() == nullptr) return kWinDone;
  const int32_t name = stcm2ArgInt(vm, 0);
  // The sign of argument 0 picks the source: negative blanks the plate, 0 takes the literal text
  // in argument 1, and a positive number is a name id.
  if (name < 0) {
    advTalkSetNameText(talk, "");
  } else if (name == 0) {
    char text[kAdvNameSize];
    advCmdText(vm, 1, text, sizeof text);
    advTalkSetNameText(talk, text);
  } else {
    advTalkSetNameId(talk, name);
  }
  return kWinDone;
}

int advCmdFace(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3062)) return kWinDone;
  AdvTalkWork* talk = advTalkGetWork();
  const int32_t face = stcm2ArgInt(vm, 0);
  // A negative number matches neither branch and leaves the present face as it is.
  if (face == 0) {
    advTalkFaceOff(talk);
  } else if (face > 0) {
    advTalkSetFace(talk, face);
  }
  return kWinDone;
}

// Opens the list on the first frame, then waits for it to close and writes the chosen value.
int advSelectRunStep(Stcm2Vm* vm, AdvSelect* select, int out) {
  int32_t* step = stcm2GetCommandState(vm);
  if (step == nullptr || select == nullptr) return kWinDone;
  if (*step == 0) {
    *step = 1;
    // Yields right after opening, so the list gets at least one frame before its state is tested.
    advSelectOpen(select);
    return kWinAgain;
  }
  // Quitting ends the wait although the list may still be open; the script then receives whatever
  // `chosen` holds at that moment.
  if (advSelectIsOpen(select) && !winQuitting()) return kWinAgain;
  stcm2SetArgInt(vm, out, select->chosen);
  return kWinDone;
}

int advCmdSelect(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3065)) return kWinDone;
  AdvResourceWork* r = advGetResourceWork();
  if (r == nullptr) return kWinDone;
  // The sub-code decides what the later arguments mean: argument 1 is an input number for
  // kSelectSet, the text for kSelectPrompt and the place the result is written to for kSelectRun.
  switch (stcm2ArgInt(vm, 0)) {
    case kSelectClear:
      advSelectClear(&r->select);
      return kWinDone;
    case kSelectSet: {
      char text[kAdvSelectTextSize];
      advCmdText(vm, 2, text, sizeof text);
      advSelectSet(&r->select, stcm2ArgInt(vm, 1), text, stcm2ArgInt(vm, 3));
      return kWinDone;
    }
    case kSelectPrompt: {
      char text[kAdvSelectPromptSize];
      advCmdText(vm, 1, text, sizeof text);
      advSelectSetPrompt(&r->select, text);
      return kWinDone;
    }
    case kSelectRun:
      return advSelectRunStep(vm, &r->select, 1);
    default:
      return kWinDone;
  }
}

int advCmdSelectRun(Stcm2Vm* vm) {
  if (!advCmdHasArgs(vm, 3066)) return kWinDone;
  AdvResourceWork* r = advGetResourceWork();
  // Runs the same wait as kSelectRun, but without a sub-code in front, so the result goes to
  // argument 0 and not 1.
  return r != nullptr ? advSelectRunStep(vm, &r->select, 0) : kWinDone;
}

namespace {

AdvInfo* winInfoCreate(AdvManageWork* manager, int32_t id) {
  char name[32];
  // Id 7 gives the task name "ADV_INFO_7". The longest int32 id needs 21 bytes with its
  // terminator, so 32 are enough.
  std::snprintf(name, sizeof name, "ADV_INFO_%d", id);
  PruvTask* task = advInfoTaskCreate(manager->task, name);
  AdvInfo* info = advInfoTaskRecord(task);
  // Stored at once because the later close, wait and move sub-codes find the record by this id.
  if (info != nullptr) info->id = id;
  return info;
}

void winInfoPlace(WndObject* win, float x, float y) {
  if (win == nullptr) return;
  float cx = 0.0f, cy = 0.0f;
  // Read first so that an axis without a request can be written back unchanged: a window at (480,
  // 272) asked for (120, 0) ends at (120, 272).
  wndGetPos(win, &cx, &cy);
  // A coordinate not above 0 keeps the window centred on that axis.
  wndSetPos(win, x > 0.0f ? x : cx, y > 0.0f ? y : cy, false);
}

}  // namespace

int advCmdInfo(Stcm2Vm* vm) {
  // Quitting skips every sub-code, closing included, so info windows still open at that point are
  // not closed from here.
  if (!advCmdHasArgs(vm, 3068) || winQuitting()) return kWinDone;
  AdvManageWork* manager = winInfoManager();
  int32_t* step = stcm2GetCommandState(vm);
  if (manager == nullptr || step == nullptr) return kWinDone;
  const int32_t id = stcm2ArgInt(vm, 1);
  switch (stcm2ArgInt(vm, 0)) {
    case kInfoClose:
      // A negative id addresses all windows at once, here and in kInfoWaitClose.
      if (id < 0) {
        advInfoCloseAll(manager);
      } else if (AdvInfo* info = advInfoFindById(manager, id); info != nullptr) {
        advInfoRecordRelease(info);
      }
      return kWinDone;
    case kInfoText: {
      // The first call only marks the step; the record and window are made on the second, so this
      // sub-code takes two calls.
      if (*step == 0) {
        *step = 1;
        return kWinAgain;
      }
      AdvInfo* info = winInfoCreate(manager, id);
      if (info == nullptr) return kWinDone;
      // The text goes into the record before the window is made, because the window is given the
      // record's copy and not a buffer that ends with this call.
      advCmdText(vm, 2, info->text, sizeof info->text);
      info->x = stcm2ArgFloat(vm, 6);
      info->y = stcm2ArgFloat(vm, 7);
      // Opened at (0, 0), which centres it, and moved afterwards: winInfoPlace relies on the
      // centred position for any axis the script leaves at 0.
      info->window = advInfoShowText(info->text, 0.0f, 0.0f);
      winInfoPlace(info->window, info->x, info->y);
      return kWinDone;
    }
    case kInfoGet: {
      AdvInfo* info = winInfoCreate(manager, id);
      if (info == nullptr) return kWinDone;
      // Argument 3 chooses the window: nonzero shows an item from arguments 2 and 3, zero shows
      // the money window.
      if (stcm2ArgInt(vm, 3) != 0) {
        advInfoShowItem(info, stcm2ArgInt(vm, 2), stcm2ArgInt(vm, 3));
      } else {
        advInfoShowMoneyWindow(info);
      }
      return kWinDone;
    }
    case kInfoWaitClose: {
      if (id < 0) {
        // Waits for the player's input alone, without checking that any window is open, and then
        // closes them all.
        if (!advInfoDecide(true)) return kWinAgain;
        advInfoCloseAll(manager);
        return kWinDone;
      }
      AdvInfo* info = advInfoFindById(manager, id);
      // An unknown id counts as closed, so waiting on a window that was never made ends
      // immediately.
      if (info == nullptr || advInfoIsClosed(info)) return kWinDone;
      // The suspended test comes first, so advInfoDecide is not even asked while the window is
      // suspended. Only the window is closed here; releasing the record is left to kInfoClose.
      if ((info->flags & kAdvInfoSuspended) == 0 && advInfoDecide(false)) wndClose(info->window);
      // Asked again after the close request, since the window may need further frames to go; the
      // script waits until it has.
      return advInfoIsClosed(info) ? kWinDone : kWinAgain;
    }
    case kInfoMove:
      // Coordinates are used as given, so 0 or a negative value really moves the window there,
      // unlike the placement on opening.
      if (AdvInfo* info = advInfoFindById(manager, id); info != nullptr && !advInfoIsClosed(info))
        wndSetPos(info->window, stcm2ArgFloat(vm, 6), stcm2ArgFloat(vm, 7), false);
      return kWinDone;
    default:
      return kWinDone;
  }
}

int advCmdAsk(Stcm2Vm* vm) {
  // A question cut short by quitting returns before argument 1 is written, so the script keeps the
  // value it had there.
  if (!advCmdHasArgs(vm, 3069) || winQuitting()) return kWinDone;
  AdvResourceWork* r = advGetResourceWork();
  if (r == nullptr) return kWinDone;
  AdvAsk* ask = &r->ask;
  switch (stcm2ArgInt(vm, 0)) {
    case kAskClose:
      advAskRelease(ask);
      return kWinDone;
    case kAskOpen: {
      // The question gets four times the room of a single choice; longer text is cut at a
      // character boundary by advCmdText.
      char text[kAdvAskTextSize * 4];
      advCmdText(vm, 1, text, sizeof text);
      advAskOpen(ask, text);
      return kWinDone;
    }
    case kAskChoice: {
      char text[kAdvAskTextSize];
      advCmdText(vm, 1, text, sizeof text);
      advAskAddChoice(ask, text, stcm2ArgInt(vm, 2));
      return kWinDone;
    }
    case kAskWait:
      // With no dialog open the wait is over at once and the stored answer is returned.
      if (ask->dialog != nullptr && wndIsAlive(ask->dialog)) return kWinAgain;
      // The window is gone by now, so the pointer is dropped before later code can follow it.
      ask->dialog = nullptr;
      stcm2SetArgInt(vm, 1, ask->answer);
      return kWinDone;
    default:
      return kWinDone;
  }
}
