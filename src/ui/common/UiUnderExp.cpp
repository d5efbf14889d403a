/*
 * Runs a help bar with one page window over it: a text, an item's parameters or its ability. The
 * bar owns the data block, and the pages carry the same pointer as user data without owning it, so
 * either side must let go of the other when it closes. Creation makes only the bar; its first tick
 * makes the text page and sets kUnderExpChildrenMade, which changes of subject and page wait for.
 * After that, rebuild matches the open page window to the page number and the subject, and the
 * pages read the block when they compose their text.
 */
#include "ui/common/UiUnderExp.h"

#include "database/tables/DbTables.h"
#include "runtime/pad/Pad.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

constexpr uint32_t kCentred = kWndStyleCentreX | kWndStyleCentreY;
constexpr int32_t kUnderExpChildFrame = 8;
constexpr int32_t kUnderExpTextColour = 7;
constexpr int32_t kUnderExpWindowPriority = 8;
constexpr float kUnderExpWidth = 960.0f;
constexpr float kUnderExpHeight = 64.0f;
constexpr float kHeadY = -3.0f;
constexpr float kUnderExpCellW = 18.5f;
constexpr float kUnderExpCellH = 23.0f;
constexpr uint32_t kFirstConsumableKind = 11;
constexpr float kColumnStep = 90.0f;
constexpr float kUnderExpRowStep = 26.0f;
constexpr int32_t kAbilityLabel = 48;  // menu text before the ability's name

UnderExpResource* underExpDataOf(const WndObject* win) { return static_cast<UnderExpResource*>(uiCommonData(win)); }

bool isEquipment(const UnderExpResource& d) {
  // The mode is tested before the cast because subject is an untyped pointer that may be a skill.
  return d.mode == kUnderExpItemMode && d.subject != nullptr &&
         dbItemGetSlotKind(static_cast<const stItem*>(d.subject)) < kFirstConsumableKind;
}

bool hasAbility(const UnderExpResource& d) {
  return isEquipment(d) && dbItemGetAbilityKey(static_cast<const stItem*>(d.subject)) != 0;
}

// Gives the address of the field, so the caller can clear it; null when the block does not hold
// this window.
WndObject** slotOf(UnderExpResource* d, const WndObject* child) {
  if (d->messageWindow == child) return &d->messageWindow;
  if (d->paramWindow == child) return &d->paramWindow;
  if (d->abilityWindow == child) return &d->abilityWindow;
  return nullptr;
}

// The page window no longer reads the block once it is let go, so it may outlive the bar.
void closeChild(WndObject** child) {
  if (*child == nullptr) return;
  // Both links are cut before wndClose, so a closing message that reaches the page finds no block
  // and childGone has nothing to clear.
  WndObject* win = *child;
  *child = nullptr;
  wndSetUserData(win, nullptr);
  wndClose(win);
}

void closeChildren(UnderExpResource* d) {
  closeChild(&d->messageWindow);
  closeChild(&d->paramWindow);
  closeChild(&d->abilityWindow);
}

// Null when the window cannot be had; the bar is closed then (and its block freed).
WndObject* makeChild(WndObject* bar, UnderExpResource* d, const char* name, WndProc proc, WndTransProc trans) {
  WndRect r{};
  wndGetRect(bar, &r);
  const bool ordered = (d->flags & kUnderExpPriority) != 0;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = name;
  desc.style = kCentred | (ordered ? kWndStylePriority : 0u);
  desc.frameType = kUnderExpChildFrame;
  // The page uses the centred style, so it gets the middle of the bar: edges 100 and 1060 give x
  // 580.
  desc.x = (r.x0 + r.x1) / 2.0f;
  desc.y = (r.y0 + r.y1) / 2.0f;
  desc.w = kUnderExpWidth;
  desc.h = kUnderExpHeight;
  desc.proc = proc;
  // Pages swapped into an open bar pass null and get wndTransNone; only the first text page brings
  // a transition of its own.
  desc.transProc = trans != nullptr ? trans : wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    wndClose(bar);
    return nullptr;
  }
  wndSetTextColour(win, kUnderExpTextColour);
  wndSetUserData(win, d);
  wndSetText(win, "", 0.0f, kHeadY, nullptr);
  wndPlaceAfter(win, bar);
  if (ordered) wndSetPriority(win, kUnderExpWindowPriority);
  return win;
}

bool makeMessage(WndObject* bar, UnderExpResource* d, WndTransProc trans) {
  d->messageWindow = makeChild(bar, d, "UnderExpWindowMessage", uiUnderExpMessageProc, trans);
  return d->messageWindow != nullptr;
}
bool makeParams(WndObject* bar, UnderExpResource* d) {
  d->paramWindow = makeChild(bar, d, "UnderExpWindowStatus", uiUnderExpParamProc, nullptr);
  return d->paramWindow != nullptr;
}
bool makeAbility(WndObject* bar, UnderExpResource* d) {
  d->abilityWindow = makeChild(bar, d, "UnderExpWindowStatus", uiUnderExpAbilityProc, nullptr);
  return d->abilityWindow != nullptr;
}

// False when a page window could not be made (the bar is closing then).
bool rebuild(WndObject* bar, UnderExpResource* d) {
  bool ok = true;
  // A window that still suits the subject is kept and only invalidated; otherwise all pages are
  // closed and a fitting one is made. d->page is left alone when the subject cannot fill it: on
  // the parameter page a consumable shows the text window, and the next piece of equipment brings
  // the parameters back.
  switch (d->page) {
    case kUnderExpPageParams:
      if (d->paramWindow != nullptr && isEquipment(*d)) {
        closeChild(&d->messageWindow);
        closeChild(&d->abilityWindow);
        wndInvalidate(d->paramWindow);
      } else {
        closeChildren(d);
        ok = isEquipment(*d) ? makeParams(bar, d) : makeMessage(bar, d, nullptr);
      }
      break;
    case kUnderExpPageAbility:
      if (d->abilityWindow != nullptr && hasAbility(*d)) {
        closeChild(&d->messageWindow);
        closeChild(&d->paramWindow);
        wndInvalidate(d->abilityWindow);
      } else {
        closeChildren(d);
        // Falls back step by step: equipment without an ability shows its parameters, and anything
        // else shows the text.
        ok = hasAbility(*d) ? makeAbility(bar, d) : isEquipment(*d) ? makeParams(bar, d) : makeMessage(bar, d, nullptr);
      }
      break;
    default:
      closeChild(&d->paramWindow);
      closeChild(&d->abilityWindow);
      if (d->messageWindow != nullptr) {
        wndInvalidate(d->messageWindow);
      } else {
        ok = makeMessage(bar, d, nullptr);
      }
      break;
  }
  if (!ok) return false;
  // Above everything opened since, the shown page on top.
  wndBringToFront(bar);
  // One page window is open by now, so the order of these three calls does not matter; raising the
  // bar first does, or it would cover the page.
  if (d->abilityWindow != nullptr) wndBringToFront(d->abilityWindow);
  if (d->paramWindow != nullptr) wndBringToFront(d->paramWindow);
  if (d->messageWindow != nullptr) wndBringToFront(d->messageWindow);
  return true;
}

// Runs for the closing as well as the unlinked message, so it returns early when there is no
// block. The pages are closed before the release because they still point to the block.
void teardown(WndObject* bar) {
  UnderExpResource* d = underExpDataOf(bar);
  if (d == nullptr) return;
  closeChildren(d);
  uiCommonRelease(bar);
}

void pageFont(WndObject* win) {
  wndSetEdging(win, true);
  wndSetFontF(win, 0, kUnderExpCellW, kUnderExpCellH);
}

// A page window forgets the block when it goes first (its pointer in the block would dangle).
bool childGone(WndObject* win, uint32_t msg) {
  // A true result tells the page procedures to stop, so a window that is going away composes
  // nothing.
  if (msg != kWndMsgUnlinked && msg != kWndMsgClosing) return false;
  if (UnderExpResource* d = underExpDataOf(win)) {
    // The field is cleared only when it still names this window, so a page replaced in the
    // meantime does not wipe its successor.
    if (WndObject** slot = slotOf(d, win)) *slot = nullptr;
    wndSetUserData(win, nullptr);
  }
  return true;
}

void appendPos(char* out, size_t size, float x, float y) {
  // The longest tag, with two eleven-character numbers, takes 33 characters, so it fits. The casts
  // drop any fraction of a pixel.
  char tag[48];
  wndSprintf(tag, "#FontPos[%d,%d]", static_cast<int>(x), static_cast<int>(y));
  uiAppendRaw(out, size, tag);
}

// One parameter in the grid: its icon numbers and the index passed to dbItemGetParam. The indices
// follow the layout on screen, not a plain count; 1, 9 and 12 are not shown.
struct ParamCell {
  uint16_t icon1, icon2;  // icon2 0: one icon
  int32_t param;
};
// Two rows of seven columns.
constexpr ParamCell kCells[2][7] = {
    {{60, 71, 0}, {62, 73, 3}, {64, 75, 5}, {66, 77, 7}, {69, 80, 10}, {83, 0, 13}, {85, 0, 15}},
    {{61, 72, 2}, {63, 74, 4}, {65, 76, 6}, {67, 78, 8}, {70, 81, 11}, {84, 0, 14}, {86, 0, 16}},
};

}  // namespace

WndObject* uiUnderExpCreate(const char* text, const void* item, uint32_t flags, float x, float y) {
  return uiUnderExpCreateEx(text, item, kUnderExpItemMode, flags, x, y);
}

WndObject* uiUnderExpCreateAlt(const char* text, const void* skill, uint32_t flags, float x, float y) {
  return uiUnderExpCreateEx(text, skill, kUnderExpSkillMode, flags, x, y);
}

// The mode must match what subject points to, since it decides the later casts. Text and subject
// are kept as pointers and read when a page composes, so both must stay valid while the bar shows
// them. The result is null when the block or the window cannot be made.
WndObject* uiUnderExpCreateEx(const char* text, const void* subject, uint32_t mode, uint32_t flags, float x,
                              float y) {
  auto* d = static_cast<UnderExpResource*>(uiAllocData(sizeof(UnderExpResource), "Resource"));
  if (d == nullptr) return nullptr;
  d->text = text;
  d->subject = subject;
  d->mode = mode;
  d->flags = flags;
  const bool ordered = (flags & kUnderExpPriority) != 0;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "UnderExpWindow";
  // The priority flag is applied twice, as a style bit here and as a value after creation;
  // makeChild does the same for the pages, so they rank with their bar.
  desc.style = kCentred | (ordered ? kWndStylePriority : 0u);
  desc.frameType = (flags & kUnderExpFrame8) != 0 ? 8 : 7;
  desc.x = x;
  desc.y = y;
  desc.w = kUnderExpWidth;
  desc.h = kUnderExpHeight;
  desc.proc = uiUnderExpProc;
  desc.transProc = wndTransStretchX;
  WndObject* bar = uiCommonCreate(&desc, d, 0);
  if (bar != nullptr && ordered) wndSetPriority(bar, kUnderExpWindowPriority);
  return bar;
}

WndObject* uiUnderExpClose(WndObject* bar) { return uiCommonClose(bar); }

UnderExpResource* uiUnderExpSetSubject(WndObject* bar, const char* text, const void* item) {
  return uiUnderExpSetSubjectEx(bar, text, item, kUnderExpItemMode);
}

UnderExpResource* uiUnderExpSetSubjectAlt(WndObject* bar, const char* text, const void* skill) {
  return uiUnderExpSetSubjectEx(bar, text, skill, kUnderExpSkillMode);
}

UnderExpResource* uiUnderExpSetSubjectEx(WndObject* bar, const char* text, const void* subject, uint32_t mode) {
  UnderExpResource* d = underExpDataOf(bar);
  if (d == nullptr) return nullptr;
  // The subject can be changed only after the first tick has made the text page; an earlier call
  // returns the block with its old text and subject.
  if ((d->state & kUnderExpChildrenMade) == 0) return d;
  // Pages of the other mode are dropped while the block still describes them, so rebuild starts
  // with none and makes a new window even for the text.
  if (mode != d->mode) closeChildren(d);
  d->subject = subject;
  d->mode = mode;
  d->text = text;
  // Null here means that the page could not be made and the bar is closing, so the caller should
  // drop its pointer.
  return rebuild(bar, d) ? d : nullptr;
}

void uiUnderExpNextPage(WndObject* bar) {
  UnderExpResource* d = underExpDataOf(bar);
  if (d == nullptr || (d->state & kUnderExpChildrenMade) == 0 || (d->flags & kUnderExpLocked) != 0) return;
  // Equipment with an ability goes text, parameters, ability and back to text. Without an ability
  // the parameters lead straight back to the text, and other subjects stay on the text.
  switch (d->page) {
    case kUnderExpPageText:
      d->page = isEquipment(*d) ? kUnderExpPageParams : kUnderExpPageText;
      break;
    case kUnderExpPageParams:
      d->page = hasAbility(*d) ? kUnderExpPageAbility : kUnderExpPageText;
      break;
    default:
      d->page = kUnderExpPageText;
      break;
  }
  rebuild(bar, d);
}

bool uiUnderExpHasPages(const WndObject* bar) {
  const UnderExpResource* d = underExpDataOf(bar);
  if (d == nullptr || (d->state & kUnderExpChildrenMade) == 0 || (d->flags & kUnderExpLocked) != 0) return false;
  if (d->mode != kUnderExpItemMode || d->subject == nullptr) return false;
  // The page number counts as well as the subject: a consumable reached on the parameter page
  // still has pages, so the player can step back to the text page.
  return d->page == kUnderExpPageParams || d->page == kUnderExpPageAbility || isEquipment(*d);
}

bool uiUnderExpInput(WndObject* bar) {
  if (underExpDataOf(bar) == nullptr || !uiUnderExpHasPages(bar)) return false;
  // The window's own input runs before the page button is read, and it runs even when the button
  // is not pressed.
  wndInput(bar, nullptr);
  if (padGetTrigger(padGet(0), kUnderExpPageButton) == 0) return false;
  // The window input may have run an owner hook that changed the bar.
  const UnderExpResource* d = underExpDataOf(bar);
  if (d == nullptr || !uiUnderExpHasPages(bar) || (d->flags & kUnderExpLocked) != 0) return false;
  wndPlaySystemSound(kUnderExpPageSound);
  uiUnderExpNextPage(bar);
  wndInvalidate(bar);
  return true;
}

WndObject* uiUnderExpGetMessageWindow(const WndObject* bar) {
  const UnderExpResource* d = underExpDataOf(bar);
  return d != nullptr ? d->messageWindow : nullptr;
}

int32_t uiUnderExpGetPage(const WndObject* bar) {
  const UnderExpResource* d = underExpDataOf(bar);
  // -1 stands for a bar without a block, as the page numbers are otherwise taken from the block.
  return d != nullptr ? d->page : -1;
}

int32_t uiUnderExpProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  switch (msg) {
    case kWndMsgClosing:
    case kWndMsgUnlinked:
      teardown(win);
      break;
    case kWndMsgTick: {
      UnderExpResource* d = underExpDataOf(win);
      // The bit makes this a one-time step. It is set only once the page exists, and makeChild
      // centres the page on the bar's rectangle as it is at this tick.
      if (d == nullptr || (d->state & kUnderExpChildrenMade) != 0) break;
      // The text page opens together with the bar.
      if (makeMessage(win, d, wndTransStretchX)) d->state |= kUnderExpChildrenMade;
      break;
    }
    default:
      break;
  }
  return 0;
}

int32_t uiUnderExpMessageProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  // childGone comes first because it must see the closing messages, which the second test would
  // discard.
  if (childGone(win, msg) || msg != kWndMsgComposeText) return 0;
  auto* markup = reinterpret_cast<char*>(b);
  const UnderExpResource* d = underExpDataOf(win);
  if (markup == nullptr || d == nullptr) return 0;
  pageFont(win);
  const char* shown = d->text;
  // The owner's text is the default; with the description flag and a subject, the database text
  // replaces it, chosen by mode because the two record types have different getters.
  if (d->subject != nullptr && (d->flags & kUnderExpDescription) != 0) {
    shown = d->mode == kUnderExpSkillMode ? dbSkillGetText(static_cast<const stSkill*>(d->subject))
                                          : dbItemGetText(static_cast<const stItem*>(d->subject));
  }
  char text[kUnderExpTextSize];
  // "%%" is folded once here, and the raw append that follows leaves the result alone; folding
  // again would eat a percent sign from text that should show two.
  uiCopyText(text, sizeof text, shown);
  uiAppendRaw(markup, kWndMarkupSize, text);
  return 0;
}

int32_t uiUnderExpParamProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  if (childGone(win, msg)) return 0;
  if (msg == kWndMsgValueChanged || msg == kWndMsgUserDataChanged) {
    wndInvalidate(win);
    return 0;
  }
  auto* markup = reinterpret_cast<char*>(b);
  const UnderExpResource* d = underExpDataOf(win);
  if (msg != kWndMsgComposeText || markup == nullptr || d == nullptr) return 0;
  pageFont(win);
  // The cast holds because rebuild opens or keeps this page only for equipment, and a change of
  // mode closes it first.
  const auto* item = static_cast<const stItem*>(d->subject);
  const float x0 = win->head.x, y0 = win->head.y;
  for (int32_t row = 0; row < 2; ++row) {
    for (int32_t col = 0; col < 7; ++col) {
      const ParamCell& c = kCells[row][col];
      // The cell in the second row and third column lies 180 to the right of the head position and
      // 26 below it.
      const float x = x0 + kColumnStep * static_cast<float>(col), y = y0 + kUnderExpRowStep * static_cast<float>(row);
      // Room for the longest cell: two position tags of 33 characters, two icon tags of 12, the
      // colour tag of 13 and an eleven-character value make 114.
      char cell[128];
      if (c.icon2 != 0) {
        // Both icons get the same position, so the second is drawn over the first, and the value
        // follows them.
        wndSprintf(cell, "#FontPos[%d,%d]#Icon[%u]#FontPos[%d,%d]#Icon[%u]#FontColor[%d]%5d", static_cast<int>(x),
                   static_cast<int>(y), static_cast<unsigned>(c.icon1), static_cast<int>(x), static_cast<int>(y),
                   static_cast<unsigned>(c.icon2), kUnderExpTextColour, static_cast<int>(dbItemGetParam(item, c.param)));
      } else {
        wndSprintf(cell, "#FontPos[%d,%d]#Icon[%u]#FontColor[%d]%5d", static_cast<int>(x), static_cast<int>(y),
                   static_cast<unsigned>(c.icon1), kUnderExpTextColour, static_cast<int>(dbItemGetParam(item, c.param)));
      }
      uiAppendRaw(markup, kWndMarkupSize, cell);
    }
  }
  return 0;
}

int32_t uiUnderExpAbilityProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  if (childGone(win, msg)) return 0;
  if (msg == kWndMsgValueChanged || msg == kWndMsgUserDataChanged) {
    wndInvalidate(win);
    return 0;
  }
  auto* markup = reinterpret_cast<char*>(b);
  const UnderExpResource* d = underExpDataOf(win);
  if (msg != kWndMsgComposeText || markup == nullptr || d == nullptr) return 0;
  pageFont(win);
  // rebuild opens this page only when the item's ability key is not 0, so the search starts from a
  // real key.
  const stAbility* ability = dbSearchAbility(dbItemGetAbilityKey(static_cast<const stItem*>(d->subject)));
  const float x0 = win->head.x, y0 = win->head.y;
  char line[kUnderExpTextSize] = {};
  appendPos(line, sizeof line, x0, y0);
  // Table texts go in with "%%" folded, while the tags made here are appended raw.
  uiAppendText(line, sizeof line, dbGetStrMenu(kAbilityLabel));
  char icon[24];
  wndSprintf(icon, "#Icon[%u]", static_cast<unsigned>(dbAbilityGetIcon(ability)));
  uiAppendRaw(line, sizeof line, icon);
  uiAppendText(line, sizeof line, dbItemGetName(ability));
  uiAppendRaw(markup, kWndMarkupSize, line);
  // The buffer is used again for the second line. It must be emptied first, because the append
  // functions continue after the text they find and the first line would appear twice.
  line[0] = '\0';
  appendPos(line, sizeof line, x0, y0 + kUnderExpRowStep);
  uiAppendText(line, sizeof line, dbItemGetText(ability));
  uiAppendRaw(markup, kWndMarkupSize, line);
  return 0;
}
