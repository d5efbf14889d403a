/*
 * Shows the save slots in a list with a title and a detail box, and runs two question windows
 * beside it: the overwrite question and the failure message. Opening reads the slots into
 * g_dialog, and row text, detail text and the starting row are then all made from that snapshot.
 * Each step hands over to the overwrite question while one is open; otherwise it moves the cursor,
 * acts on decide or cancel and refreshes the detail box. A step reports its result but leaves the
 * windows up, so the owner has to call close afterwards. The failure message has its own handle
 * and outlives the dialog.
 */
#include "ui/common/UiSaveDialog.h"

#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "database/tables/DbTables.h"
#include "runtime/pad/Pad.h"
#include "runtime/save/SaveDataService.h"
#include "runtime/save/SaveSlots.h"
#include "runtime/save/SlotFile.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiAnswerCheck.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiTransitions.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndRes.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

constexpr int32_t kSoundDecide = 1;
constexpr int32_t kSoundCancel = 2;
constexpr int32_t kSoundSide = 3;
constexpr uint32_t kSaveDialogListStyle = 0x90000a;  // list, scroll bar, counted, lines centred
constexpr uint32_t kSideBlockedState = 0x20;
// The game's own window art, as its questions wear it: the built-in frames are flat grey boxes whose
// letters start on their very edge.
constexpr int32_t kDialogFrame = 5;
constexpr int32_t kConfirmText = 486;       // menu text
constexpr int32_t kConfirmYesText = 3;      // system text
constexpr int32_t kConfirmNoText = 5;       // system text
constexpr int32_t kConfirmYes = 1;
constexpr int32_t kConfirmNo = 2;
constexpr size_t kDetailSize = 1024;
constexpr int32_t kGuideDecide = 0;  // key-guide items
constexpr int32_t kGuideCancel = 5;

struct DialogState {
  bool open = false;
  bool saveMode = false;
  // Both arrays are indexed by slot from 0, while the rows handed around below count from 1: row 7
  // is present[6].
  bool present[kSaveSlotCount] = {};
  uint8_t info[kSaveSlotCount][kSlotInfoSize] = {};
  WndObject* title = nullptr;
  WndObject* detail = nullptr;
  WndObject* list = nullptr;
  WndObject* keyGuide = nullptr;
  int32_t detailRow = -1;  // the row the detail text was made for; 0 = none
  char detailText[kDetailSize] = {};
};

DialogState g_dialog;
// Kept outside DialogState because it has to survive closing: the next opening puts the cursor
// back on this row.
int32_t g_lastChoice = -1;
WndObject* g_confirm = nullptr;
WndObject* g_message = nullptr;
constexpr int32_t kMessageOk = 1;

// Seconds since year 0 by the dialog's own calendar; only the order matters.
int64_t saveKey(const KernelDateTime& t) {
  // Mixed-radix count that treats a month as 31 days. Real dates still sort properly because no
  // day 0 or month 0 occurs: 2024/01/31 gives 24289 * 31 + 31 = 752990 and 2024/02/01 gives 24290
  // * 31 + 1 = 752991. The final count of seconds is far beyond 32 bits, hence the 64-bit
  // arithmetic from the first step on.
  int64_t k = static_cast<int64_t>(t.year) * 12 + t.month;
  k = k * 31 + t.day;
  k = k * 24 + t.hour;
  k = k * 60 + t.minute;
  return k * 60 + t.second;
}

// Row 1 when nothing is present; the earliest row wins a tie.
int32_t latestRow() {
  int32_t best = 0;
  int64_t bestKey = 0;
  for (int32_t s = 0; s < kSaveSlotCount; ++s) {
    if (!g_dialog.present[s]) continue;
    const int64_t key = saveKey(slotInfoSaveTime(g_dialog.info[s]));
    // best holds a row, so 0 can stand for "nothing found yet"; that test lets the first present
    // slot in whatever its key is. The strict comparison is what keeps the earlier row when two
    // keys are equal.
    if (best == 0 || key > bestKey) {
      best = s + 1;
      bestKey = key;
    }
  }
  return best == 0 ? 1 : best;
}

// Returns a pointer into the slot's info bytes, not a copy, so the text changes when the next
// opening reads the slots again.
const char* textField(const uint8_t* info, SlotText which) {
  // The read-back terminates every field inside its bytes.
  return reinterpret_cast<const char*>(info + slotTextField(which).offset);
}

// Runs on nearly every step, so it returns early while the cursor stays on the same row and sets
// the text again only after a move.
void showDetail(int32_t row) {
  if (g_dialog.detail == nullptr || row == g_dialog.detailRow) return;
  g_dialog.detailRow = row;
  // The range test has to come first: a list without a selection may give a row below 1, which
  // must not reach present[row - 1].
  if (row >= 1 && row <= kSaveSlotCount && g_dialog.present[row - 1]) {
    const uint8_t* info = g_dialog.info[row - 1];
    wndSnprintf(g_dialog.detailText, kDetailSize, "%s\n%s", textField(info, SlotText::Subtitle),
                textField(info, SlotText::Detail));
  } else {
    std::strcpy(g_dialog.detailText, "NONE");
  }
  wndSetText(g_dialog.detail, g_dialog.detailText, 0.0f, 0.0f, nullptr);
}

// Gives the three dialog windows the same frame and transition. wndDescInit runs first so that the
// fields not set here hold their defaults. The caller checks the result for null.
WndObject* makeWindow(const char* name, uint32_t style, float x, float y, float w, float h, WndProc proc) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = name;
  desc.style = style;
  desc.frameType = kDialogFrame;
  desc.x = x;
  desc.y = y;
  desc.w = w;
  desc.h = h;
  desc.proc = proc;
  // Their words open with them rather than after the frames have faded in.
  desc.transProc = uiTransWithText;
  return wndCreate(&desc);
}

// Each path on which the step reports a chosen row goes through here, so the remembered row and
// the reported one cannot differ. Cancelling bypasses it and leaves the earlier choice in place.
int32_t choose(int32_t row) {
  g_lastChoice = row;
  return row;
}

bool hostOpen(bool isSave) { return saveDialogUiOpen(isSave); }
int32_t hostStep() { return saveDialogUiStep(); }
void hostClose() { saveDialogUiClose(); }

}  // namespace

void saveDialogUiComposeRow(char* buf, size_t size, int32_t row) {
  if (buf == nullptr || size == 0 || row < 1 || row > kSaveSlotCount) return;
  // The scan stops at size, so a buffer without a terminator ends with len == size and is turned
  // away by the next test. That test also returns when the text fills the buffer: with size 8 and
  // 7 letters there is no room for even one more.
  size_t len = 0;
  while (len < size && buf[len] != '\0') ++len;
  if (len + 1 >= size) return;
  char when[32] = "NONE";
  if (g_dialog.present[row - 1]) {
    const KernelDateTime t = slotInfoSaveTime(g_dialog.info[row - 1]);
    wndSnprintf(when, sizeof when, "%04d/%02d/%02d", t.year, t.month, t.day);
  }
  // Only the space that remains is offered to the formatter. Row 3 saved on 7 May 2024 adds "FILE
  // 03   2024/05/07" after the position markup; without a usable save it adds "FILE 03   NONE".
  wndSnprintf(buf + len, static_cast<int32_t>(size - len), "#FontPos[0,@]FILE %02d   %s", row, when);
}

int32_t saveDialogListProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  switch (msg) {
    case kWndMsgCreated:
      wndSetKerning(win, false);
      wndSetTextClip(win, false);
      wndSetEdging(win, true);
      wndSetUserData(win, nullptr);
      wndSetItemCount(win, kSaveSlotCount);
      // The list index counts from 0, so row 7 becomes index 6. latestRow reads the slot snapshot,
      // which is why opening must fill it before it creates this window.
      wndListSetIndex(win, (g_lastChoice >= 1 ? g_lastChoice : latestRow()) - 1);
      break;
    case kWndMsgComposeText:
      saveDialogUiComposeRow(reinterpret_cast<char*>(b), kWndMarkupSize, wndComposeRow());
      break;
    default:
      break;
  }
  return 0;
}

bool saveDialogUiOpen(bool isSave) {
  // Opening over an open dialog closes the old one first; otherwise its window handles would be
  // overwritten and the windows left behind.
  if (g_dialog.open) saveDialogUiClose();
  if (!wndIsInitialised()) {
    QV_LOG_WARN("save dialog: the window system is not running; the slot list cannot be shown");
    return false;
  }
  g_dialog.saveMode = isSave;
  for (int32_t s = 0; s < kSaveSlotCount; ++s) {
    // Any state other than Usable counts as absent. The info is then zeroed so that nothing from a
    // failed read or an earlier opening stays in the snapshot.
    g_dialog.present[s] = saveReadSlot(s, g_dialog.info[s]) == SlotState::Usable;
    if (!g_dialog.present[s]) std::memset(g_dialog.info[s], 0, kSlotInfoSize);
  }
  // -1 differs from any valid row, so the first step fills the detail box even if the cursor is
  // where it was last time.
  g_dialog.detailRow = -1;
  g_dialog.detailText[0] = '\0';
  g_dialog.title = makeWindow("SaveDialogTitleWindow", kWndStyleCentreLines, 405, 15, 150, 45, nullptr);
  g_dialog.detail = makeWindow("SaveDialogDetailWindow", kWndStyleAutoHeight, 215, 360, 530, 160, nullptr);
  g_dialog.list = makeWindow("SaveDialogListWindow", kSaveDialogListStyle, 215, 75, 530, 270, saveDialogListProc);
  g_dialog.open = true;
  // Close copes with a partly made set: it skips null handles, closes the windows that do exist
  // and puts open back to false.
  if (g_dialog.title == nullptr || g_dialog.detail == nullptr || g_dialog.list == nullptr) {
    QV_LOG_WARN("save dialog: the slot list windows cannot be made (window pool full)");
    saveDialogUiClose();
    return false;
  }
  wndSetText(g_dialog.title, isSave ? "SAVE" : "LOAD", 0.0f, 0.0f, nullptr);
  wndSetText(g_dialog.detail, g_dialog.detailText, 0.0f, 0.0f, nullptr);
  // The guide is a help, not a part the list needs: the dialog works without it.
  g_dialog.keyGuide = ifKeyAssignCreateDefault(0.0f, 0.0f);
  ifKeyAssignSetHelp(g_dialog.keyGuide, kGuideDecide);
  ifKeyAssignSetHelp(g_dialog.keyGuide, kGuideCancel);
  return true;
}

int32_t saveDialogUiStep() {
  if (!g_dialog.open || g_dialog.list == nullptr) return kSaveDialogRowCancelled;
  WndObject* list = g_dialog.list;
  const int32_t row = wndListGetSelection(list);

  // While the question is up the list gets no input here, so the row taken above is still the one
  // that was asked about. Only answer 2 (yes) chooses it; after a no (3) the dialog stays open and
  // the next step goes back to the list.
  if (uiSaveConfirmIsOpen()) {
    const int32_t answer = uiSaveConfirmPoll();
    return answer == 2 ? choose(row) : kSaveDialogRowOpen;
  }

  const PadState* pad = padGet(0);
  // A left or right press replaces list input for this step: the cursor stays put and the side
  // sound plays.
  if (padGetTrigger(pad, kPadLeft | kPadRight) != 0) {
    wndSetState(list, kSideBlockedState);
    wndPlaySystemSound(kSoundSide);
  } else {
    wndInput(list, nullptr);
  }
  // Read again because wndInput may have moved the cursor; decide and the detail box must use the
  // new row.
  const int32_t current = wndListGetSelection(list);
  const bool present = current >= 1 && current <= kSaveSlotCount && g_dialog.present[current - 1];
  // In save mode an empty slot is chosen at once and an occupied one opens the question. In load
  // mode only a present slot can be chosen; decide on an empty one makes no sound and leaves the
  // dialog open. Decide is tested before cancel, so it wins when both are pressed on a valid row.
  if (padGetTrigger(pad, padDecideMask) != 0 && current >= 1) {
    if (g_dialog.saveMode) {
      wndPlaySystemSound(kSoundDecide);
      if (!present) return choose(current);
      uiSaveConfirmOpen();
      return kSaveDialogRowOpen;
    }
    if (present) {
      wndPlaySystemSound(kSoundDecide);
      return choose(current);
    }
  } else if (padGetTrigger(pad, padCancelMask) != 0) {
    wndPlaySystemSound(kSoundCancel);
    return kSaveDialogRowCancelled;
  }
  showDetail(current);
  return kSaveDialogRowOpen;
}

// Works from the handles rather than from the open flag, which lets a failed opening use it too. A
// second call finds only nulls and closes nothing.
void saveDialogUiClose() {
  uiSaveConfirmClose();
  if (g_dialog.keyGuide != nullptr && wndIsAlive(g_dialog.keyGuide)) {
    // Its icons must stop answering clicks once it is gone.
    ifKeyAssignClear(g_dialog.keyGuide);
    wndClose(g_dialog.keyGuide);
  }
  g_dialog.keyGuide = nullptr;
  for (WndObject** w : {&g_dialog.list, &g_dialog.detail, &g_dialog.title}) {
    // A window may already have been closed from elsewhere, so it is closed only while alive, but
    // the handle is dropped either way.
    if (*w != nullptr && wndIsAlive(*w)) wndClose(*w);
    *w = nullptr;
  }
  g_dialog.open = false;
}

bool saveDialogUiIsOpen() { return g_dialog.open; }
bool saveDialogUiArtReady() {
  // Custom frames have their own table counted from 0, so the first custom frame number is
  // subtracted. The record can be there without its texture, hence both tests.
  const WndFrameRes* frame = wndResFrameRec(kDialogFrame - kWndFirstCustomFrame);
  return frame != nullptr && frame->texture != nullptr;
}
int32_t saveDialogUiLastChoice() { return g_lastChoice; }
void saveDialogUiForgetChoice() { g_lastChoice = -1; }
WndObject* saveDialogUiTitleWindow() { return g_dialog.title; }
WndObject* saveDialogUiDetailWindow() { return g_dialog.detail; }
WndObject* saveDialogUiListWindow() { return g_dialog.list; }
WndObject* saveDialogUiKeyGuide() { return g_dialog.keyGuide; }

void uiSaveConfirmOpen() {
  // A question already open is kept as it is, with its cursor where the player left it.
  if (g_confirm != nullptr) return;
  QV_LOG_INFO("save dialog: asks before saving over a save");
  g_confirm = uiAnswerCheckWindowCreate(dbGetStrMenu(kConfirmText), kUiAuto, kUiAuto, kUiAuto, kUiAuto, 0.0f, 0.0f);
  uiAnswerCheckWindowAddChoice(g_confirm, dbGetStrSystem(kConfirmYesText), kConfirmYes);
  uiAnswerCheckWindowAddChoice(g_confirm, dbGetStrSystem(kConfirmNoText), kConfirmNo);
  // Cursor 0 is the first choice added, so yes has to be added before no for the cursor to start
  // on it.
  uiAnswerCheckWindowSetCursor(g_confirm, 0);
}

int32_t uiSaveConfirmPoll() {
  if (g_confirm == nullptr) return 0;
  // Until the window is ready, pad presses are not looked at, so a cancel made that early does not
  // answer the question.
  if (!uiAnswerCheckWindowIsReady(g_confirm)) return 1;
  int32_t value = -1;
  const bool decided = uiAnswerCheckWindowGetResult(g_confirm, &value);
  // Backing out of the question is a no.
  const bool cancelled = !decided && padGetTrigger(padGet(0), padCancelMask) != 0;
  // A decided value that is neither yes nor no leaves the question open.
  if ((decided && value == kConfirmYes) || (decided && value == kConfirmNo) || cancelled) {
    const bool yes = decided && value == kConfirmYes;
    wndPlaySystemSound(yes ? kSoundDecide : kSoundCancel);
    // Closing clears the handle, so 2 or 3 is reported once and the next poll gives 0. A caller
    // must act on the answer when it gets it.
    uiSaveConfirmClose();
    return yes ? 2 : 3;
  }
  return 1;
}

void uiSaveConfirmClose() { g_confirm = g_confirm != nullptr ? uiAnswerCheckWindowClose(g_confirm) : nullptr; }

bool uiSaveConfirmIsOpen() { return g_confirm != nullptr; }

bool uiSaveMessageOpen(const char* text) {
  // Only one message is held at a time; a new one replaces the old.
  uiSaveMessageClose();
  QV_LOG_INFO("save dialog: shows \"%s\"", text != nullptr ? text : "");
  if (!wndIsInitialised()) return false;
  g_message = uiAnswerCheckWindowCreate(text, kUiAuto, kUiAuto, kUiAuto, kUiAuto, 0.0f, 0.0f);
  if (g_message == nullptr) {
    QV_LOG_WARN("save dialog: the message window cannot be made");
    return false;
  }
  uiAnswerCheckWindowAddChoice(g_message, "OK", kMessageOk);
  uiAnswerCheckWindowSetCursor(g_message, 0);
  return true;
}

int32_t uiSaveMessagePoll() {
  if (g_message == nullptr) return 0;
  if (!uiAnswerCheckWindowIsReady(g_message)) return 1;
  int32_t value = -1;
  const bool decided = uiAnswerCheckWindowGetResult(g_message, &value);
  // The value is not examined, since OK is the only choice: a decision or a cancel press closes
  // the message, and the two differ only in sound.
  if (!decided && padGetTrigger(padGet(0), padCancelMask) == 0) return 1;
  wndPlaySystemSound(decided ? kSoundDecide : kSoundCancel);
  uiSaveMessageClose();
  QV_LOG_INFO("save dialog: the message was closed");
  return 2;
}

void uiSaveMessageClose() { g_message = g_message != nullptr ? uiAnswerCheckWindowClose(g_message) : nullptr; }

bool uiSaveMessageIsOpen() { return g_message != nullptr; }

WndObject* uiSaveMessageWindow() { return g_message; }

void uiSaveFailureText(bool isSave, int32_t code, uint64_t neededBytes, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  // Printed as unsigned so that a negative code shows its 32-bit pattern: -1 reads 0xFFFFFFFF.
  const auto hex = static_cast<unsigned>(code);
  // Loading is tested first, so a failed load gets the general text whatever its code. neededBytes
  // is used only for a save that ran out of space.
  if (!isSave) {
    std::snprintf(out, size, "The save could not be loaded (error 0x%08X).", hex);
  } else if (code == kSaveErrNoSpace) {
    std::snprintf(out, size,
                  "There is not enough free space. The game was not saved.\nThe save needs %llu bytes (error "
                  "0x%08X).",
                  static_cast<unsigned long long>(neededBytes), hex);
  } else {
    std::snprintf(out, size, "The game could not be saved (error 0x%08X).\nAny earlier save in this slot is kept.", hex);
  }
}

void saveDialogUiRegister() {
  SaveSlotListHost host;
  host.open = hostOpen;
  host.step = hostStep;
  host.close = hostClose;
  saveSetSlotListHost(host);
}
