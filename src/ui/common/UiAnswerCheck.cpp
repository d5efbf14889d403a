/*
 * Runs a dialog made of several windows that share one AnswerCheckData block: a framed parent, a
 * message, a list that shows no text of its own, and a text box per choice laid over the list's
 * rows. The parent's first tick builds the children; later ticks size them and turn added choices
 * into rows. Once rows have been drawn, the list's own tick makes their boxes and sets
 * kAnswerCheckLaidOut, and from then on the parent's ticks raise the alpha. Owners create the
 * dialog, add choices, then poll for the result. Closing must unlink whatever points into the
 * block before the block is released.
 */
#include "ui/common/UiAnswerCheck.h"

#include <algorithm>

#include "runtime/pad/Pad.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiSimpleTextBox.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/text/WndText.h"

namespace {

constexpr int32_t kTextColour = 7;
constexpr int32_t kDialogFrame = 5;
constexpr int32_t kChoiceFrame = 4;
constexpr float kRowPitch = 32.0f;
// Alpha gained per unit of frameStep. With a frameStep of 1 the alpha is 0.9 after six ticks and
// is cut to 1 on the seventh.
constexpr float kFadeStep = 0.15f;
constexpr int32_t kCellWidth = 9;  // bar width per half-width cell of the longest choice
const char kEmpty[] = "";

// Serves the dialog and its message and select windows alike, since buildChildren hands the
// dialog's block to both children.
AnswerCheckData* dialogData(const WndObject* win) { return static_cast<AnswerCheckData*>(uiCommonData(win)); }

AnswerCheckChoice* rowChoice(WndObject* select, int32_t n) {
  WndTextLine* line = wndGetLine(select, n);
  return line != nullptr ? static_cast<AnswerCheckChoice*>(line->user) : nullptr;
}

int32_t rowCount(const WndObject* select) { return wndCountLines(select, nullptr); }

// Widths follow Shift-JIS bytes, a full-width character being two of them; in UTF-8 the same cells are
// counted, so a three-byte character is not taken for a wider one.
const char* longestChoice(const AnswerCheckData& d) {
  // Starting at -1 lets even an empty text win the first comparison, and a tie keeps the earlier
  // choice. With no choices the answer is the text of slot 0, which creation has set to an empty
  // string.
  const char* best = d.choices[0].text;
  int32_t most = -1;
  for (uint32_t i = 0; i < d.choiceCount; ++i) {
    const int32_t n = uiTextCells(d.choices[i].text);
    if (n > most) {
      most = n;
      best = d.choices[i].text;
    }
  }
  return best;
}

float widthOf(const WndObject* win) {
  float w = 0.0f, h = 0.0f;
  wndGetSize(win, &w, &h);
  return w;
}

// The message window counts too, so choices are laid out at least as wide as the message. Until
// the first boxes exist, the message alone decides.
float contentWidth(const AnswerCheckData& d) {
  float widest = 0.0f;
  for (uint32_t i = 0; i < d.choiceCount; ++i) {
    if (d.choices[i].box != nullptr) widest = std::max(widest, widthOf(d.choices[i].box));
  }
  return std::max(widthOf(d.messageWindow), widest);
}

int32_t messageProc(WndObject*, uint32_t, int32_t, intptr_t) { return 0; }

// The choice list: each visible row hands its screen position to its choice, and each choice is
// shown by a text box of its own laid over the row.
int32_t selectProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  switch (msg) {
    case kWndMsgRow: {
      auto* rec = reinterpret_cast<WndRowDraw*>(b);
      if (rec == nullptr || rec->row == 0) break;
      WndTextLine* line = wndGetLine(win, rec->row);
      rec->line = line;
      if (line == nullptr || line->user == nullptr) break;
      // Marks the row as drawn since the last tick. The tick below uses the mark up, so a row that
      // stops being drawn loses its box.
      static_cast<AnswerCheckChoice*>(line->user)->flags |= kAnswerChoiceDrawn;
      line->x = rec->x + wndGetClientX(win);
      line->y = rec->y + wndGetClientY(win);
      break;
    }
    case kWndMsgComposeText:
      // The choices' texts are drawn by their boxes; the list itself shows nothing.
      if (auto* buf = reinterpret_cast<char*>(b)) uiCopyText(buf, kWndMarkupSize, "#FontPos[0,0]");
      break;
    case kWndMsgLayoutBegin:
      wndSetItemCount(win, rowCount(win));
      break;
    case kWndMsgLineRemove: {
      auto* line = reinterpret_cast<WndTextLine*>(b);
      if (line != nullptr && line->user != nullptr) {
        auto* c = static_cast<AnswerCheckChoice*>(line->user);
        // Storing the result back keeps the choice from holding on to a closed box, which the
        // sweep in tearDown would otherwise close again.
        c->box = uiSimpleTextBoxClose(c->box);
      }
      break;
    }
    case kWndMsgTick: {
      AnswerCheckData* d = dialogData(win);
      if (d == nullptr) break;
      const int32_t count = rowCount(win);
      int32_t barCells = 0;
      for (int32_t n = 1; n <= count; ++n) {
        if (const AnswerCheckChoice* c = rowChoice(win, n)) barCells = std::max(barCells, uiTextCells(c->text));
      }
      // One bar width serves all rows, so the bar does not change size as the cursor moves. A
      // longest text of 4 half-width cells gives 9 * 4 + 64 = 100.
      const int32_t bar = kCellWidth * barCells + 64;
      float measureW = 0.0f, measureH = 0.0f;
      wndGetSize(d->measureBox, &measureW, &measureH);
      const float contentW = contentWidth(*d);
      const int32_t selection = wndListGetSelection(win);
      bool created = false;
      for (int32_t n = 1; n <= count; ++n) {
        WndTextLine* line = wndGetLine(win, n);
        AnswerCheckChoice* c = rowChoice(win, n);
        if (c == nullptr) continue;
        // No draw since the last tick means the row is out of view. Its box is closed now and made
        // anew when the row is next drawn.
        if ((c->flags & kAnswerChoiceDrawn) == 0) {
          c->box = uiSimpleTextBoxClose(c->box);
          continue;
        }
        if (c->box == nullptr) {
          c->box = uiSimpleTextBoxCreate(c->text, kChoiceFrame, line->x, line->y, measureW, kUiAuto, 0.0f, 0.0f,
                                         kWndStyleCentreLines, kUiTextBoxNoTransition | kUiTextBoxBar);
          if (c->box != nullptr) {
            wndSetAlpha(c->box, 0.0f);
            wndPlaceAfter(c->box, win);
            created = true;
          }
        }
        if (c->box != nullptr) {
          // Both numbers are 1-based, so a selection of 0 lights no box.
          uiSimpleTextBoxSetFlag(c->box, kUiTextBoxBarLit, n == selection);
          uiSimpleTextBoxSetBarWidth(c->box, bar);
          wndSetPos(c->box, line->x, line->y, false);
          float boxW = 0.0f, boxH = 0.0f;
          wndGetSize(c->box, &boxW, &boxH);
          wndSetSize(c->box, contentW, boxH);
          // The box follows the dialog's alpha, so one made in the middle of the fade joins it at
          // the same level.
          wndSetAlpha(c->box, d->alpha);
          wndInvalidate(c->box);
        }
        // Resets the drawn mark for the next round of row messages. Nothing else is lost, as
        // layOut has already taken kAnswerChoiceUnlisted off a choice that has a row.
        c->flags = 0;
      }
      // Done once, on the tick that makes the first boxes. layOut waits for this state bit before
      // fading in, so the message does not appear ahead of its choices.
      if (created && (d->state & kAnswerCheckLaidOut) == 0) {
        d->state |= kAnswerCheckLaidOut;
        const float hitW = measureW + 16.0f;
        wndSetMouseOffsetY(win, -4.0f);
        wndSetMouseWidth(win, hitW);
        // Centres the mouse area on the content: a contentW of 300 and a measureW of 84 give a
        // hitW of 100 and an offset of 100.
        wndSetMouseOffsetX(win, (contentW - hitW) / 2.0f);
        wndSetMouseHeight(win, measureH / 2.0f + 8.0f);
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

// Runs once, on the dialog's first tick. The positions and sizes given here are provisional, so
// the children start at alpha 0 and layOut places them from the next tick on.
void buildChildren(WndObject* dialog, AnswerCheckData& d) {
  if (uiIsAutoPosition(d.x)) d.x = kUiScreenCentreX;
  if (uiIsAutoPosition(d.y)) d.y = kUiScreenCentreY;
  wndSetPos(dialog, d.x, d.y, false);

  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "AnserCheckMessageWindow";
  // The alignment is read when the window is made, so the option has to be set before the dialog's
  // first tick.
  desc.style = (d.options & kAnswerCheckLeftAligned) != 0 ? 0u : kWndStyleCentreLines;
  desc.frameType = 0;
  desc.x = d.x;
  desc.y = d.y;
  desc.w = d.messageW;
  desc.h = d.messageH;
  desc.proc = messageProc;
  desc.transProc = wndTransNone;
  uiResolveAutoPlacement(&desc);
  d.messageWindow = wndCreate(&desc);
  if (WndObject* m = d.messageWindow) {
    wndSetFont(m, 0, 18, 22);
    wndSetTextSpacing(m, 0.0f, 1.0f);
    wndSetTextColour(m, kTextColour);
    wndSetText(m, d.text, d.textX, d.textY, nullptr);
    wndSetUserData(m, &d);
    wndPlaceAfter(m, dialog);
    wndSetEdging(m, true);
    wndSetAlpha(m, 0.0f);
  }

  wndDescInit(&desc);
  desc.name = "AnserCheckSelectWindow";
  desc.style = kWndStyleList | kWndStyleAutoWidth | kWndStyleAutoHeight;
  desc.frameType = 0;
  desc.x = d.x;
  desc.y = d.y + 15.0f;
  desc.w = 1.0f;
  desc.h = 1.0f;
  desc.proc = selectProc;
  desc.transProc = wndTransNone;
  d.selectWindow = wndCreate(&desc);
  if (WndObject* s = d.selectWindow) {
    wndSetTextColour(s, kTextColour);
    wndSetText(s, "", 0.0f, 0.0f, nullptr);
    // The cursor stays hidden until layOut shows it along with the fade.
    wndHideCursor(s);
    wndSetNoCursorPos(s);
    wndSetTextSpacing(s, 0.0f, 8.0f);
    wndPlaceAfter(s, dialog);
    wndSetUserData(s, &d);
    wndSetAlpha(s, 0.0f);
  }

  // layOut gives this box the longest choice as its text. Its size then sets the width of new
  // choice boxes and the mouse area.
  d.measureBox = uiSimpleTextBoxCreate("", kDialogFrame, kUiAuto, kUiAuto, kUiAuto, kUiAuto, 0.0f, 0.0f,
                                       kWndStyleAutoWidth, 0);
  wndSetAlpha(d.measureBox, 0.0f);
  d.state |= kAnswerCheckBuilt;
}

// Runs on each tick after the build, so a choice or cursor given late is still taken up and the
// frame follows its content.
void layOut(WndObject* dialog, AnswerCheckData& d) {
  uiSimpleTextBoxSetText(d.measureBox, longestChoice(d));
  float mw = 0.0f, mh = 0.0f;
  wndGetSize(d.messageWindow, &mw, &mh);
  const float contentW = contentWidth(d);
  const float listH = kRowPitch * static_cast<float>(d.choiceCount) + 6.0f;
  // Rounds down to an even height so that half of it is whole for the centred dialog. Two choices
  // give a listH of 70; with a message height of 45 the sum 115 becomes 114, and the dialog is 124
  // high.
  const auto even = static_cast<int32_t>(listH + mh) & ~1;
  wndSetSize(dialog, std::max(mw, contentW) + 30.0f, static_cast<float>(even) + 10.0f);
  wndInvalidate(dialog);

  const float cx = wndGetClientX(dialog), cy = wndGetClientY(dialog);
  wndSetPos(d.messageWindow, cx, cy, false);
  wndInvalidate(d.messageWindow);
  wndSetPos(d.selectWindow, cx, cy + mh + 2.0f, false);
  wndInvalidate(d.selectWindow);

  if (d.selectWindow != nullptr) {
    bool added = false;
    for (uint32_t i = 0; i < d.choiceCount; ++i) {
      AnswerCheckChoice& c = d.choices[i];
      // The flag makes each choice a row just once; without it every tick would link the same row
      // struct again.
      if ((c.flags & kAnswerChoiceUnlisted) == 0) continue;
      wndAddLine(d.selectWindow, &c.row, 0.0f, 0.0f, "", kTextColour, &c);
      c.flags &= ~kAnswerChoiceUnlisted;
      added = true;
    }
    // The cursor below is clamped by the list, so it must already count the new rows.
    if (added) wndListLayout(d.selectWindow);
  }
  // Has to come after the rows are added. Clearing the bit also lets uiAnswerCheckWindowIsReady
  // turn true and the fade below begin.
  if ((d.options & kAnswerCheckCursorPending) != 0 && d.selectWindow != nullptr) {
    wndListSetIndex(d.selectWindow, d.initialCursor);
    d.initialCursor = 0;
    d.options &= ~kAnswerCheckCursorPending;
  }
  if ((d.state & kAnswerCheckLaidOut) != 0 && (d.options & kAnswerCheckCursorPending) == 0) {
    d.state |= kAnswerCheckFadingIn;
    d.alpha = std::min(1.0f, d.alpha + kFadeStep * d.frameStep);
    wndSetAlpha(d.messageWindow, d.alpha);
    wndSetAlpha(d.selectWindow, d.alpha);
    wndShowCursor(d.selectWindow);
  }
}

void tearDown(WndObject* dialog) {
  AnswerCheckData* d = dialogData(dialog);
  if (d == nullptr) return;
  if (WndObject* s = d->selectWindow) {
    // The rows live in the block: unlink them (closing their boxes) before the block goes.
    wndClearLines(s);
    // The block is detached before the close, so a tick that still reaches the list finds null in
    // dialogData and not released memory.
    wndSetUserData(s, nullptr);
    wndClose(s);
  }
  // Catches boxes that no row removal has closed, as when there is no select window.
  for (AnswerCheckChoice& c : d->choices) c.box = uiSimpleTextBoxClose(c.box);
  if (WndObject* m = d->messageWindow) {
    wndSetText(m, "", 0.0f, 0.0f, nullptr);  // its head line pointed into the block
    wndSetUserData(m, nullptr);
    wndClose(m);
  }
  uiSimpleTextBoxClose(d->measureBox);
  uiCommonRelease(dialog);
}

int32_t dialogProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  switch (msg) {
    case kWndMsgTick: {
      AnswerCheckData* d = dialogData(win);
      if (d == nullptr) break;
      // Stored before layOut runs, because the fade there scales with it.
      d->frameStep = uiFrameStep();
      if ((d->state & kAnswerCheckBuilt) == 0) {
        buildChildren(win, *d);
      } else {
        layOut(win, *d);
      }
      break;
    }
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      tearDown(win);
      break;
    case kWndMsgValueChanged:
    case kWndMsgUserDataChanged:
      wndInvalidate(win);
      break;
    default:
      break;
  }
  return 0;
}

// 0 when the cursor is on no row, else the 1-based row, clamped to the rows there are.
int32_t currentRow(const WndObject* select) {
  return std::min(rowCount(select), wndListGetSelection(select));
}

// Gives -1 both for no row and for a row without a choice, so a choice whose own value is -1
// cannot be told from none.
int32_t rowValue(WndObject* select, int32_t n) {
  if (n <= 0) return -1;
  const AnswerCheckChoice* c = rowChoice(select, n);
  return c != nullptr ? c->value : -1;
}

}  // namespace

// Reads pad 0 whatever window is passed. Decide is left out of the word because
// uiAnswerCheckWindowGetResult tests it on the pad itself.
uint32_t uiAnswerCheckInput(WndObject*) {
  const PadState* pad = padGet(0);
  uint32_t bits = 0;
  if (padGetTrigger(pad, padCancelMask) != 0) bits |= kWndInCancel;
  if (padGetTrigger(pad, kPadUp) != 0) bits |= kWndInUp | kWndInUpFirst;
  if (padGetTrigger(pad, kPadDown) != 0) bits |= kWndInDown | kWndInDownFirst;
  return bits;
}

WndObject* uiAnswerCheckWindowCreate(const char* text, float x, float y, float messageW, float messageH, float textX,
                                     float textY) {
  auto* d = static_cast<AnswerCheckData*>(uiAllocData(sizeof(AnswerCheckData), "UI_AnswerCheckWindowData"));
  if (d == nullptr) return nullptr;
  // Gives every slot a text and a row up front, since longestChoice reads slot 0 even when there
  // are no choices. The count, state, options and alpha are not set here, so the block has to
  // arrive zeroed.
  for (AnswerCheckChoice& c : d->choices) {
    c.text = kEmpty;
    wndLineInit(&c.row, 0.0f, 0.0f, "", kTextColour, nullptr);
  }
  uiCopyText(d->text, sizeof(d->text), text);
  d->x = x;
  d->y = y;
  d->messageW = messageW;
  d->messageH = messageH;
  d->textX = textX;
  d->textY = textY;

  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "AnswerCheckWindow";
  desc.style = kWndStyleCentreX | kWndStyleCentreY;
  desc.frameType = kDialogFrame;
  desc.x = x;
  desc.y = y;
  desc.proc = dialogProc;
  desc.transProc = wndTransFade;
  return uiCommonCreate(&desc, d, 0);
}

void uiAnswerCheckWindowAddChoice(WndObject* dialog, const char* text, int32_t value) {
  AnswerCheckData* d = dialogData(dialog);
  if (d == nullptr || d->choiceCount >= kAnswerCheckMaxChoices) return;
  AnswerCheckChoice& c = d->choices[d->choiceCount++];
  c.text = text != nullptr ? text : kEmpty;
  c.value = value;
  // Only marks the choice: the select list does not exist before the first tick, so layOut adds
  // the row. The row points back at its slot in the fixed array, which stays put as long as the
  // block lives.
  c.flags = kAnswerChoiceUnlisted;
  wndLineInit(&c.row, 0.0f, 0.0f, "", kTextColour, &c);
}

// Also makes the dialog report not ready until layOut has applied the index, even if it was ready
// before.
void uiAnswerCheckWindowSetCursor(WndObject* dialog, int32_t index) {
  AnswerCheckData* d = dialogData(dialog);
  if (d == nullptr) return;
  d->initialCursor = index;
  d->options |= kAnswerCheckCursorPending;
}

// Turns true after one tick, or after two when a starting cursor was set before the first. It does
// not wait for the fade.
bool uiAnswerCheckWindowIsReady(const WndObject* dialog) {
  const AnswerCheckData* d = dialogData(dialog);
  return d != nullptr && d->selectWindow != nullptr && (d->state & kAnswerCheckBuilt) != 0 &&
         (d->options & kAnswerCheckCursorPending) == 0;
}

bool uiAnswerCheckWindowGetResult(WndObject* dialog, int32_t* out) {
  AnswerCheckData* d = dialogData(dialog);
  if (d == nullptr || d->selectWindow == nullptr) return false;
  // From here on a false return leaves -1 in out; the early return above leaves out untouched.
  if (out != nullptr) *out = -1;
  WndObject* select = d->selectWindow;
  wndInput(select, uiAnswerCheckInput);
  if (wndIsCursorMoved(select)) return false;
  if (padGetTrigger(padGet(0), padDecideMask) == 0) return false;
  if (out != nullptr) *out = rowValue(select, currentRow(select));
  return true;
}

// Runs the list's input itself, as uiAnswerCheckWindowGetResult does, so calling both in one frame
// runs the input twice.
bool uiAnswerCheckWindowCursorMoved(WndObject* dialog) {
  AnswerCheckData* d = dialogData(dialog);
  if (d == nullptr || d->selectWindow == nullptr) return false;
  wndInput(d->selectWindow, uiAnswerCheckInput);
  return wndIsCursorMoved(d->selectWindow);
}

// Runs no input, so it can be called any number of times in a frame.
int32_t uiAnswerCheckWindowGetCurrent(const WndObject* dialog) {
  const AnswerCheckData* d = dialogData(dialog);
  if (d == nullptr || d->selectWindow == nullptr) return -1;
  return rowValue(d->selectWindow, currentRow(d->selectWindow));
}

// The order matters: each window lands in front of the one before, so the frame ends up at the
// back and the choice boxes on top.
void uiAnswerCheckWindowToFront(WndObject* dialog) {
  AnswerCheckData* d = dialogData(dialog);
  if (d == nullptr) return;
  wndBringToFront(dialog);
  wndBringToFront(d->messageWindow);
  wndBringToFront(d->selectWindow);
  const int32_t count = rowCount(d->selectWindow);
  for (int32_t n = 1; n <= count; ++n) {
    if (AnswerCheckChoice* c = rowChoice(d->selectWindow, n)) wndBringToFront(c->box);
  }
}

// The message and the choices go the moment the dialog closes, so its frame goes with them: a fade of
// the empty frame would leave a blank box over whatever the answer starts on the screen below.
WndObject* uiAnswerCheckWindowClose(WndObject* dialog) { return wndDestroy(dialog); }
