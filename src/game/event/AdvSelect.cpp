// The choice list and the yes/no question.

#include "game/event/AdvSelect.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "runtime/pad/Pad.h"
#include "runtime/util/Random.h"
#include "sources/kernel/Kernel.h"
#include "ui/common/UiAnswerCheck.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

constexpr uint32_t kSelectStyle = 0x10089a;
constexpr int32_t kSelectFrameType = 0;
constexpr int32_t kSelectRowFrameType = 5;
constexpr int32_t kSelectWidthFrameType = 4;
constexpr float kSelectRowText = 22.0f;
constexpr float kSelectRowGap = 2.0f;
// The list window stops growing in height after this many rows.
constexpr int32_t kSelectRowsShown = 10;
constexpr int32_t kSelectHelpDecide = 0;
constexpr int32_t kSelectHelpChoose = 13;
constexpr uint32_t kSelectKeyUp = 0x10;
constexpr uint32_t kSelectKeyDown = 0x40;
constexpr float kAskX = 480.0f;
constexpr float kAskY = 272.0f;
constexpr float kAskFit = -9999.0f;
constexpr int32_t kSelectDrawMax = 1000;

// Copies up to the terminator or size - 1 bytes, never ending inside a multi-byte character.
void selectCopy(char* out, size_t size, const char* text) {
  if (size == 0) return;
  const char* s = text != nullptr ? text : "";
  // The length scan stops after size bytes, so an overlong text is not read to its end. Null text
  // is copied as an empty string.
  size_t n = strnlen(s, size);
  if (n >= size) {
    // Steps back while the first byte left out is a continuation byte. With size 4 and the bytes
    // 61 62 C3 A9, the cut starts at 3, finds A9, moves to 2, finds the lead byte C3 and stops, so
    // "ab" is copied instead of half a character.
    n = size - 1;
    while (n > 0 && (static_cast<uint8_t>(s[n]) & 0xC0u) == 0x80u) --n;
  }
  std::memcpy(out, s, n);
  out[n] = '\0';
}

// Takes the handle by reference, so the caller's copy is nulled even when the window is already
// gone.
void selectDestroy(WndObject*& win) {
  if (win != nullptr && wndIsAlive(win)) wndDestroy(win);
  win = nullptr;
}

void selectClose(WndObject*& win) {
  if (win != nullptr && wndIsAlive(win)) wndClose(win);
  win = nullptr;
}

// One row is the border height of its frame plus the text height: a border of 10 gives 10 + 22 =
// 32. The list's font, the row windows and the list's total height all have to agree on this.
float selectRowHeight() {
  float bw = 0.0f, bh = 0.0f;
  wndGetFrameBorderSize(kSelectRowFrameType, &bw, &bh);
  return bh + kSelectRowText;
}

// The choice of list row n (1-based): rows stand for the non-empty choices in slot order.
AdvSelectChoice* selectRowChoice(AdvSelect* select, int32_t n) {
  // With slots 0, 2 and 5 filled, row 2 is slot 2 and row 3 is slot 5. A row below 1 or past the
  // last filled slot gives null. advSelectOpen adds its lines in the same slot order, so filling
  // or emptying a slot while the list is open would shift this mapping.
  if (select == nullptr) return nullptr;
  for (AdvSelectChoice& c : select->choices)
    if (c.text[0] != '\0' && --n == 0) return &c;
  return nullptr;
}

int32_t selectContentProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  if (msg == kWndMsgCreated) {
    wndSetFontF(win, 0, kSelectRowText, kSelectRowText);
    wndSetTextSpacing(win, 0.0f, 0.0f);
    wndSetKerning(win, true);
    wndSetTextClip(win, false);
    wndSetEdging(win, false);
    wndSetShadow(win, false);
  } else if (msg == kWndMsgUnlinked) {
    // The user data points into the AdvSelect, so the window drops it when it is unlinked.
    wndSetUserData(win, nullptr);
  }
  return 0;
}

WndObject* selectContentCreate(AdvSelectChoice* choice, float x, float y, float w, float h) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "AdvWndSelectContent";
  desc.frameType = kSelectRowFrameType;
  desc.x = x;
  desc.y = y;
  desc.w = w;
  desc.h = h;
  desc.proc = selectContentProc;
  // The row windows have no transition of their own; selectTick gives them the list's alpha
  // instead.
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) return nullptr;
  wndSetUserData(win, choice);
  wndSetText(win, choice->text, 0.0f, 0.0f, nullptr);
  wndInvalidate(win);
  return win;
}

// Each laid-out row shows its choice in a window of its own that slides 20 pixels right while the row
// is highlighted.
void selectTick(WndObject* win, AdvSelect* select) {
  // Rows count from 1, so 0 stands for no highlighted row while the list is not taking input.
  const int32_t highlighted = wndIsInputTaken(win) ? wndListGetSelection(win) : 0;
  float w = 0.0f, h = 0.0f, bw = 0.0f, bh = 0.0f;
  wndGetSize(win, &w, &h);
  wndGetFrameBorderSize(kSelectRowFrameType, &bw, &bh);
  const int32_t rows = wndCountLines(win, nullptr);
  // English rows are wider than the list, all of it to the right: they start where the list's rows do.
  const float extra = kernelGetLanguage() == 1 ? 50.0f : 0.0f;
  for (int32_t n = 1; n <= rows; ++n) {
    AdvSelectChoice* c = selectRowChoice(select, n);
    if (c == nullptr) continue;
    const bool live = c->content != nullptr && wndIsAlive(c->content);
    // laidOut is set by the list's row message and used up here. A row laid out since the last
    // tick gets a window if it has none; a row that was not, such as one scrolled out of view,
    // loses its window.
    if (c->laidOut != 0 && !live) {
      c->content = selectContentCreate(c, c->line.x, c->line.y, w + extra, bh + kSelectRowText);
    } else if (c->laidOut == 0 && live) {
      wndClose(c->content);
      c->content = nullptr;
    }
    if (c->content != nullptr && wndIsAlive(c->content)) {
      // Copying the alpha lets the rows follow the list's transition and advResourceSetAlpha.
      wndSetAlpha(c->content, wndGetAlpha(win));
      wndSetFrameColour(c->content, 1.0f, 1.0f, 1.0f, 1.0f);
      float x = 0.0f, y = 0.0f;
      wndGetPos(c->content, &x, &y);
      const float target = c->line.x + (n == highlighted ? 20.0f : 0.0f);
      // Each tick covers a quarter of the distance left. A newly highlighted row moves from 0 to
      // 5, then 8.75, then 11.5625, and so on towards 20; it slides back the same way when the
      // highlight leaves.
      wndSetPos(c->content, x + (target - x) * 0.25f, c->line.y, false);
    }
    // Cleared on each tick, so the row message has to report the row again for its window to stay.
    c->laidOut = 0;
  }
}

int32_t selectProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  // Null for messages that arrive while wndCreate is still running, since advSelectOpen attaches
  // the AdvSelect afterwards. The cases that use it have to allow for that.
  auto* select = static_cast<AdvSelect*>(wndGetUserData(win));
  switch (msg) {
    case kWndMsgCreated: {
      float cw = 0.0f, ch = 0.0f;
      wndGetFontSlotCell(0, &cw, &ch);
      wndSetKerning(win, false);
      wndSetTextClip(win, false);
      // The font height is set to a whole framed row, so the list spaces its empty lines far
      // enough apart for the row windows placed over them.
      wndSetFontF(win, 0, cw, selectRowHeight());
      wndSetTextSpacing(win, 0.0f, 0.0f);
      return 0;
    }
    case kWndMsgLayoutBegin:
      // The list counts its own items (style 0x100000): one per row.
      wndSetItemCount(win, wndCountLines(win, nullptr));
      return 0;
    case kWndMsgRow: {
      auto* rec = reinterpret_cast<WndRowDraw*>(b);
      if (rec == nullptr || rec->row == 0) return 0;
      WndTextLine* line = wndGetLine(win, rec->row);
      rec->line = line;
      AdvSelectChoice* c = selectRowChoice(select, rec->row);
      if (line == nullptr || c == nullptr) return 0;
      // The row's position is relative to the client area. Adding the client origin gives the
      // position at which selectTick places a separate window.
      line->x = rec->x + wndGetClientX(win);
      line->y = rec->y + wndGetClientY(win);
      c->laidOut = 1;
      return 0;
    }
    case kWndMsgComposeText:
      // The rows' texts are drawn by their content windows; the list itself shows none.
      if (auto* buf = reinterpret_cast<char*>(b)) std::snprintf(buf, kWndMarkupSize, "%s", "#FontPos[0,0]");
      return 0;
    // The removed line is matched by address, because each choice owns the line record it handed
    // to the list. Its row window closes with it.
    case kWndMsgLineRemove:
      if (select != nullptr)
        for (AdvSelectChoice& c : select->choices)
          if (reinterpret_cast<WndTextLine*>(b) == &c.line) selectClose(c.content);
      return 0;
    case kWndMsgTick:
      if (select != nullptr) selectTick(win, select);
      return 0;
    default:
      return 0;
  }
}

int32_t selectPromptProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  switch (msg) {
    case kWndMsgCreated:
      // Kept invisible until the tick has measured and placed it, so it is not seen jumping into
      // position.
      wndSetAlpha(win, 0.0f);
      wndSetValue(win, 0);
      wndSetTextColour(win, 7);
      wndSetKerning(win, true);
      wndSetTextClip(win, false);
      wndSetEdging(win, false);
      wndSetShadow(win, false);
      return 0;
    case kWndMsgTick: {
      // The window value serves as a flag for having been placed: 0 before, 1 after. Without it
      // the tick would reset position and alpha each time and undo a later wndSetAlpha.
      if (wndGetValue(win) != 0) return 0;
      float w = 0.0f, h = 0.0f, bw = 0.0f, bh = 0.0f;
      wndGetSize(win, &w, &h);
      wndGetBorderSize(win, &bw, &bh);
      if (w <= bw) return 0;  // the text is not laid out yet
      // Puts the bottom edge 16 above the y at which advSelectOpen places the list. If the scaled
      // half height is 360, the list is at 272 and a prompt 40 high goes to 272 - 40 - 16 = 216.
      wndSetPos(win, 0.75f * wndScaleScreenW(0.5f), 0.75555557f * wndScaleScreenH(0.5f) - h - 16.0f, false);
      wndSetAlpha(win, 1.0f);
      wndSetValue(win, 1);
      return 0;
    }
    default:
      return 0;
  }
}

WndObject* selectPromptCreate(const char* text) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "AdvWndSelectMsg";
  desc.style = kWndStyleCentreX | kWndStyleAutoWidth | kWndStyleAutoHeight;
  desc.frameType = kSelectRowFrameType;
  desc.proc = selectPromptProc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win != nullptr) wndSetText(win, text, 0.0f, 0.0f, nullptr);
  return win;
}

}  // namespace

// Empty text is what marks a slot as unused. Each value falls back to its slot number, while the
// prompt and any open windows are left alone.
void advSelectClear(AdvSelect* select) {
  if (select == nullptr) return;
  for (int32_t i = 0; i < kAdvSelectChoices; ++i) {
    select->choices[i].text[0] = '\0';
    select->choices[i].value = i;
  }
}

int32_t advSelectSet(AdvSelect* select, int32_t slot, const char* text, int32_t value) {
  if (select == nullptr || slot >= kAdvSelectChoices) return -1;
  // A negative slot asks for a random free one. Each free slot draws a number from 1 to 1000 and
  // the highest wins, the earlier slot on a tie: draws of 200, 900 and 900 for slots 0, 1 and 3
  // choose slot 1. As the best starts at 0, the first free slot's draw is always accepted, so -1
  // comes back only when no slot is free.
  if (slot < 0) {
    int32_t best = 0;
    for (int32_t i = 0; i < kAdvSelectChoices; ++i) {
      if (select->choices[i].text[0] != '\0') continue;
      if (const int32_t draw = randGetRange(1, kSelectDrawMax); draw > best) {
        best = draw;
        slot = i;
      }
    }
    if (slot < 0) return -1;
  }
  // A slot named by the caller is overwritten, whatever it held. Empty text leaves it unused, so
  // it gets no row.
  selectCopy(select->choices[slot].text, sizeof select->choices[slot].text, text);
  select->choices[slot].value = value;
  return slot;
}

void advSelectSetPrompt(AdvSelect* select, const char* text) {
  if (select != nullptr) selectCopy(select->prompt, sizeof select->prompt, text);
}

bool advSelectIsOpen(const AdvSelect* select) {
  return select != nullptr && select->choiceWindow != nullptr && wndIsAlive(select->choiceWindow);
}

void advSelectOpen(AdvSelect* select) {
  if (select == nullptr) return;
  uint32_t style = kSelectStyle;
  // The prompt takes the space above the list. Without one, the list is centred vertically
  // instead.
  if (select->prompt[0] != '\0') {
    select->promptWindow = selectPromptCreate(select->prompt);
  } else {
    style |= kWndStyleCentreY;
  }
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "AdvWndSelect";
  desc.style = style;
  desc.frameType = kSelectFrameType;
  desc.x = 0.75f * wndScaleScreenW(0.5f);
  desc.y = 0.75555557f * wndScaleScreenH(0.5f);
  desc.w = 200.0f;
  desc.h = 100.0f;
  desc.proc = selectProc;
  desc.transProc = wndDefTransition;
  WndObject* win = wndCreate(&desc);
  select->choiceWindow = win;
  if (win == nullptr) return;
  wndSetUserData(win, select);
  int32_t rows = 0;
  size_t longest = 0;
  for (AdvSelectChoice& c : select->choices) {
    c.laidOut = 0;
    // The list links to the line record inside the choice, not to one of its own, so the AdvSelect
    // must stay in place for as long as the list window exists.
    c.line = WndTextLine{};
    if (c.text[0] == '\0') continue;
    // The line carries the choice's value in its user pointer, where advSelectInput reads it back
    // once a row is picked.
    wndAddLine(win, &c.line, 0.0f, 0.0f, "", 0, reinterpret_cast<void*>(static_cast<intptr_t>(c.value)));
    ++rows;
    longest = std::max(longest, std::strlen(c.text));
  }
  float cw = 0.0f, ch = 0.0f, fw = 0.0f, fh = 0.0f, ww = 0.0f, wh = 0.0f;
  wndGetFontSlotCell(0, &cw, &ch);
  wndGetFrameBorderSize(kSelectWidthFrameType, &fw, &fh);
  wndGetBorderSize(win, &ww, &wh);
  // The width comes from bytes, not characters, at half a font cell each: 20 bytes in a cell 24
  // wide give 20 * 24 * 0.5 = 240 plus the frame.
  const float width = static_cast<float>(longest) * cw * 0.5f + fw;
  // With rows 32 high, three choices need (32 + 2) * 3 = 102 plus the border, and twelve choices
  // get the height of ten.
  const float height = (selectRowHeight() + kSelectRowGap) * static_cast<float>(std::min(rows, kSelectRowsShown)) + wh;
  wndSetSize(win, width, height);
  wndInvalidate(win);
  // Input stays locked until advSelectInput sees the first key or mouse activity. The state of -1
  // set below marks that same sleep, so the two must change together.
  wndLockInput(win);
  if (select->keyGuide == nullptr) {
    select->keyGuide = ifKeyAssignCreateDefault(0.0f, 0.0f);
    ifKeyAssignClear(select->keyGuide);
    ifKeyAssignSetHelp(select->keyGuide, kSelectHelpChoose);
  }
  select->state = -1;
  QV_LOG_INFO("events: choice list of %d", rows);
}

// The row windows are closed explicitly because they are separate windows, not parts of the list.
// The texts and values stay until advSelectClear or new ones replace them.
void advSelectCloseAll(AdvSelect* select) {
  if (select == nullptr) return;
  for (AdvSelectChoice& c : select->choices) selectClose(c.content);
  selectClose(select->keyGuide);
  selectClose(select->promptWindow);
  selectClose(select->choiceWindow);
}

// Meant to be called each frame: -1 means no list is open, 0 that nothing is picked yet, and 1
// that a row was picked and its value is in chosen.
int32_t advSelectInput(AdvSelect* select) {
  if (!advSelectIsOpen(select)) return -1;
  const PadState* pad = padGet(0);
  const uint32_t trigger = pad != nullptr ? padGetTrigger(pad, 0xFFFFFFFFu) : 0u;
  // A decide press does not wake the list, so the press that ended the last message cannot pick a
  // row by accident.
  if (select->state < 0) {
    if ((trigger & (kSelectKeyDown | kSelectKeyUp)) != 0 || uiMouseGetState(0, nullptr, nullptr, nullptr)) {
      select->state = 0;
      wndUnlockInput(select->choiceWindow);
      ifKeyAssignClear(select->keyGuide);
      ifKeyAssignSetHelp(select->keyGuide, kSelectHelpDecide);
      ifKeyAssignSetHelp(select->keyGuide, kSelectHelpChoose);
    }
    return 0;  // the first key only wakes the list
  }
  // The list handles this frame's input first, so a decide press acts on the row that is
  // highlighted after any move.
  wndInput(select->choiceWindow, nullptr);
  if ((trigger & padDecideMask) == 0) return 0;
  const int32_t row = wndListGetSelection(select->choiceWindow);
  if (row < 1) return 0;
  select->state = row;
  // Read before advSelectCloseAll, which nulls the window handle the value is fetched through.
  select->chosen = static_cast<int32_t>(reinterpret_cast<intptr_t>(wndGetLineUser(select->choiceWindow, row)));
  wndPlaySystemSound(1);
  advSelectCloseAll(select);
  QV_LOG_INFO("events: choice %d picked (value %d)", row, select->chosen);
  return 1;
}

bool advAskOpen(AdvAsk* ask, const char* text) {
  if (ask == nullptr) return false;
  // A question still open is closed first, so its window is not left behind when the handle is
  // replaced.
  if (ask->dialog != nullptr && wndIsAlive(ask->dialog)) uiAnswerCheckWindowClose(ask->dialog);
  ask->choiceCount = 0;
  ask->dialog = uiAnswerCheckWindowCreate(text != nullptr ? text : "", kAskX, kAskY, kAskFit, kAskFit, 0.0f, 0.0f);
  ask->x = kAskX;
  ask->y = kAskY;
  if (ask->dialog == nullptr) return false;
  wndSetPos(ask->dialog, kAskX, kAskY, false);
  QV_LOG_INFO("events: question \"%s\"", text != nullptr ? text : "");
  return true;
}

void advAskAddChoice(AdvAsk* ask, const char* text, int32_t value) {
  if (ask == nullptr || ask->dialog == nullptr || ask->choiceCount >= kAdvAskChoices) return;
  // The text is copied into the question's own buffer and the dialog is given that copy, so the
  // caller's buffer need not last. Choices past the limit are ignored without a message.
  char* copy = ask->choiceTexts[ask->choiceCount++];
  selectCopy(copy, kAdvAskTextSize, text);
  uiAnswerCheckWindowAddChoice(ask->dialog, copy, value);
}

// True means that there is nothing left to wait for, which is not always an answer: when the
// dialog is missing or has died, ask->answer keeps its earlier value.
bool advAskPoll(AdvAsk* ask) {
  if (ask == nullptr || ask->dialog == nullptr) return true;
  if (!wndIsAlive(ask->dialog)) {
    ask->dialog = nullptr;
    return true;
  }
  int32_t value = 0;
  if (!uiAnswerCheckWindowIsReady(ask->dialog) || !uiAnswerCheckWindowGetResult(ask->dialog, &value)) return false;
  ask->answer = value;
  wndPlaySystemSound(0);
  ask->dialog = uiAnswerCheckWindowClose(ask->dialog);
  return true;
}

int32_t advAskInput(AdvAsk* ask, int32_t* out) {
  if (ask == nullptr || ask->dialog == nullptr) return -1;
  if (ask->state < 0) {
    // This branch runs on each call until a key wakes the question, so the guide is made only the
    // first time.
    if (ask->keyGuide == nullptr) {
      ask->keyGuide = ifKeyAssignCreateDefault(0.0f, 0.0f);
      ifKeyAssignClear(ask->keyGuide);
      ifKeyAssignSetHelp(ask->keyGuide, kSelectHelpChoose);
    }
    const PadState* pad = padGet(0);
    if (pad != nullptr && padGetTrigger(pad, kSelectKeyDown | kSelectKeyUp) != 0) {
      ask->state = 0;
      ifKeyAssignClear(ask->keyGuide);
      ifKeyAssignSetHelp(ask->keyGuide, kSelectHelpDecide);
      ifKeyAssignSetHelp(ask->keyGuide, kSelectHelpChoose);
    }
    return 0;
  }
  // The call that wakes the question returns before this point, so an answer is collected on a
  // later call at the earliest.
  if (!advAskPoll(ask)) return 0;
  selectDestroy(ask->keyGuide);
  ask->dialog = nullptr;
  // Puts the question back to sleep, so the next one waits for an up or down key again.
  ask->state = -1;
  if (out != nullptr) *out = ask->answer;
  QV_LOG_INFO("events: question answered (value %d)", ask->answer);
  return 1;
}
