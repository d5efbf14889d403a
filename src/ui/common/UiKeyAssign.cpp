/*
 * Keeps the key guide's text in a heap string owned by the bar's window, and builds a second kind
 * of window showing a copy of a text. Setting a help id turns its table entry into markup and
 * sends it to the window procedure, which appends it to the string, supplies the string when text
 * is composed and places the bar once layout has given its size. The pad layer holds a matching
 * list of items, so filling and emptying must touch both. Each procedure frees its window's string
 * on unlinking.
 */
#include "ui/common/UiKeyAssign.h"

#include <cstring>
#include <new>

#include "database/tables/DbTables.h"
#include "sources/ctrl/Controller/CtrlMouseState.h"
#include "sources/kernel/Kernel.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/sprite/UiDraw.h"
#include "ui/text/WndText.h"

namespace {

// Indexed by help id, with the trailing numbers giving the first id of each row. Id 16 is {2, 11,
// 12}: icons 11 and 12, then system text 366. Leaving an entry out would still compile, shifting
// the later ids and leaving zeros at the end.
constexpr KeyGuideEntry kGuide[kKeyAssignHelpCount] = {
    {1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0},  // 0
    {1, 2, 0}, {1, 2, 0}, {1, 2, 0}, {1, 2, 0}, {1, 2, 0},  // 5
    {1, 2, 0}, {1, 23, 0}, {1, 18, 0}, {1, 17, 0}, {1, 18, 0},  // 10
    {1, 23, 0}, {2, 11, 12}, {1, 18, 0}, {1, 18, 0}, {1, 2, 0},  // 15
    {1, 13, 0}, {1, 23, 0}, {1, 5, 0}, {1, 5, 0}, {1, 5, 0},  // 20
    {2, 11, 12}, {2, 11, 12}, {1, 6, 0}, {1, 8, 0}, {1, 7, 0},  // 25
    {1, 6, 0}, {1, 5, 0}, {1, 5, 0}, {1, 6, 0}, {1, 5, 0},  // 30
    {1, 6, 0}, {1, 5, 0}, {1, 20, 0}, {1, 7, 0}, {1, 8, 0},  // 35
    {1, 14, 0}, {1, 13, 0}, {1, 6, 0}, {1, 14, 0}, {1, 13, 0},  // 40
    {1, 14, 0}, {1, 13, 0}, {1, 5, 0}, {1, 6, 0}, {1, 6, 0},  // 45
    {1, 6, 0}, {2, 13, 14}, {1, 9, 0}, {1, 25, 0}, {1, 27, 0},  // 50
    {1, 10, 0}, {1, 7, 0}, {1, 5, 0}, {1, 23, 0}, {1, 10, 0},  // 55
    {1, 6, 0}, {1, 5, 0}, {1, 17, 0}, {1, 17, 0}, {1, 21, 0},  // 60
    {1, 22, 0}, {1, 9, 0}, {1, 27, 0}, {1, 23, 0}, {2, 11, 12},  // 65
    {1, 9, 0}, {1, 27, 0}, {1, 11, 0}, {1, 18, 0}, {1, 18, 0},  // 70
    {1, 23, 0}, {1, 2, 0}, {2, 11, 12}, {1, 5, 0}, {1, 9, 0},  // 75
    {1, 10, 0}, {1, 7, 0}, {1, 6, 0}, {1, 1, 0}, {1, 1, 0},  // 80
    {1, 1, 0}, {1, 1, 0}, {2, 11, 12}, {2, 11, 12}, {2, 11, 12},  // 85
};

constexpr int32_t kEnglish = 1;
constexpr int32_t kKeyAssignTextColour = 7;
constexpr int32_t kBarPriority = 8;
constexpr uint32_t kBarStyle = kWndStyleAutoWidth | kWndStyleAutoHeight | kWndStyleKeepOpen | kWndStylePriority;
// The row where the pad layer looks for clicks on the icons (514 .. 540): the bar's line is centred on
// it, and so are the icons, which are taller than the line.
constexpr float kIconRowMiddle = 527.0f;
constexpr float kBandStretch = 160.0f;  // a 6-pixel strip across the 960-pixel screen

char* barString(const WndObject* win) { return static_cast<char*>(wndGetUserData(win)); }

// Takes a text whole or not at all, so a full bar does not end in half an icon tag. With 1000
// characters present, 23 more fit beside the terminator and 24 are refused.
int32_t command(WndObject* win, intptr_t b) {
  char* bar = barString(win);
  if (bar == nullptr) return 0;
  const char* text = reinterpret_cast<const char*>(b);
  if (text == nullptr) {
    bar[0] = '\0';
    return 0;
  }
  if (std::strlen(bar) + std::strlen(text) >= static_cast<size_t>(kKeyAssignBarSize)) return 0;
  uiAppendRaw(bar, kKeyAssignBarSize, text);
  return 1;
}

int32_t commonProc(WndObject* win, uint32_t msg, intptr_t b) {
  // The language is read on every message so a switch moves the bar at its next layout.
  const int32_t language = kernelGetLanguage();
  switch (msg) {
    case kWndMsgCreated: {
      int32_t w = 0, h = 0;
      uiKeyAssignCell(language, &w, &h);
      wndSetFont(win, 0, w, h);
      wndSetKerning(win, true);
      wndSetEdging(win, true);
      wndSetTextClip(win, false);
      wndSetLetterInterval(win, 0);
      wndSetLetterFade(win, 1.0f);
      wndSetFrameColour(win, 1.0f, 1.0f, 1.0f, 1.0f);
      break;
    }
    case kWndMsgComposeText:
      if (auto* markup = reinterpret_cast<char*>(b); markup != nullptr) uiAppendRaw(markup, kWndMarkupSize, barString(win));
      break;
    case kWndMsgCommand:
      return command(win, b);
    case kWndMsgLayoutEnd: {
      float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
      wndGetPos(win, &x, &y);
      wndGetSize(win, &w, &h);
      // The icons, taller than the line and centred on it, would hang below the screen from the top
      // of 520: the line is centred on the row where clicks find them instead.
      y = kIconRowMiddle - h * 0.5f;
      // Subtracting the laid-out width makes the bar grow leftwards: outside English, a 300-pixel
      // bar starts at 940.8 - 300 = 640.8.
      wndSetPos(win, uiKeyAssignRightEdge(language) - w, y, false);
      wndInvalidate(win);
      break;
    }
    case kWndMsgValueChanged:
      wndInvalidate(win);
      break;
    case kWndMsgUnlinked:
      delete[] barString(win);
      // Once this is null, a later command finds no string and returns 0 instead of writing to
      // freed memory.
      wndSetUserData(win, nullptr);
      break;
    default:
      break;
  }
  return 0;
}

int32_t fadeTextProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  switch (msg) {
    case kWndMsgCreated:
      wndSetKerning(win, true);
      wndSetEdging(win, true);
      wndSetTextClip(win, false);
      wndSetLetterInterval(win, 0);
      wndSetLetterFade(win, 0.1f);
      wndSetFrameColour(win, 1.0f, 1.0f, 1.0f, 1.0f);
      wndSetValue(win, 0);
      break;
    case kWndMsgUnlinked:
      // The head line points into the copy; empty it before the copy goes.
      wndSetTextString(win, "");
      delete[] static_cast<char*>(wndGetUserData(win));
      wndSetUserData(win, nullptr);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

// Covers negative ids as well as those from 90 up, so callers test for null rather than the range.
const KeyGuideEntry* uiKeyAssignEntry(int32_t helpId) {
  return helpId >= 0 && helpId < kKeyAssignHelpCount ? &kGuide[helpId] : nullptr;
}

float uiKeyAssignRightEdge(int32_t language) { return (language == kEnglish ? 0.92f : 0.98f) * 960.0f; }

void uiKeyAssignCell(int32_t language, int32_t* w, int32_t* h) {
  const bool english = language == kEnglish;
  if (w != nullptr) *w = english ? 19 : 17;
  if (h != nullptr) *h = english ? 24 : 21;
}

WndObject* ifKeyAssignCreate(float, float, bool withBand) {
  // Comes before anything that can fail, so items of an earlier bar are no longer clickable even
  // when null is returned.
  ctrlKeyGuideClear();
  char* bar = new (std::nothrow) char[kKeyAssignBarSize];
  if (bar == nullptr) return nullptr;
  bar[0] = '\0';
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "ifKeyAssign";
  desc.style = kBarStyle;
  desc.frameType = 0;
  desc.x = 0.0f;
  desc.y = kKeyAssignTop;
  desc.w = 0.0f;
  desc.h = 0.0f;
  desc.proc = withBand ? ifKeyAssignBandProc : ifKeyAssignProc;
  desc.transProc = withBand ? ifKeyAssignBandTrans : wndTransCheck;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    delete[] bar;
    return nullptr;
  }
  // Ownership passes to the window here; until then a failure has to delete the string in this
  // function. A message handled before this line finds no string.
  wndSetUserData(win, bar);
  wndSetValue(win, 0);
  wndSetTextPos(win, 0.0f, 0.0f);
  wndSetTextColour(win, kKeyAssignTextColour);
  wndSetPriority(win, kBarPriority);
  return win;
}

WndObject* ifKeyAssignCreateDefault(float x, float y) { return ifKeyAssignCreate(x, y, false); }

// True says only that the bar and the id were usable: an item the bar had no room for also returns
// true.
bool ifKeyAssignSetHelp(WndObject* bar, int32_t helpId) {
  const KeyGuideEntry* entry = uiKeyAssignEntry(helpId);
  if (bar == nullptr || entry == nullptr) return false;
  char item[kKeyAssignItemSize] = {};
  const int32_t icons[2] = {entry->icon1, entry->icon2};
  for (int32_t i = 0; i < entry->iconCount && i < 2; ++i) {
    char tag[16];
    wndSprintf(tag, "#Icon[%u]", static_cast<unsigned>(icons[i]));
    uiAppendRaw(item, sizeof item, tag);
  }
  // The label is cut to what the item holds; the width is measured on what is shown.
  const size_t labelAt = std::strlen(item);
  // For id 16 the two tags take 18 characters, so labelAt is 18 and 45 bytes are left for the
  // label in the 64-byte item.
  uiAppendText(item, sizeof item, dbGetStrSystem(kKeyAssignFirstText + helpId));
  if (item[0] == '\0') return true;
  // A stack buffer is enough because the procedure copies it into the bar's string during the
  // call. On any answer but 1 the bar is unchanged, and registering the item would put the
  // clickable list out of step with the icons shown.
  if (wndSendCommand(bar, 0, reinterpret_cast<intptr_t>(item)) != 1) return true;
  ctrlKeyGuidePush(wndTextWidth(bar, item + labelAt), helpId);
  return true;
}

void ifKeyAssignClear(WndObject* bar) {
  if (bar == nullptr) return;
  // A zero b makes the procedure empty the string; the clickable list is emptied with it so the
  // two stay matched.
  wndSendCommand(bar, 0, 0);
  ctrlKeyGuideClear();
}

int32_t ifKeyAssignProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) { return commonProc(win, msg, b); }

// Only the band is handled here, at full alpha; other messages take the shared path, so both kinds
// of bar store and place their text alike.
int32_t ifKeyAssignBandProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  if (msg == kWndMsgDrawBeforeBack) {
    ifKeyAssignDrawBand(1.0f);
    return 0;
  }
  return commonProc(win, msg, b);
}

// In phases 2 and 3 the band's alpha is the transition rate and the answer is 0; in other phases
// the answer tells whether the transition is done.
int32_t ifKeyAssignBandTrans(WndObject* win, int32_t phase) {
  if (phase == 2 || phase == 3) {
    ifKeyAssignDrawBand(wndGetTransitionRate(win, phase));
    return 0;
  }
  return wndIsTransitionDone(win, phase) ? 1 : 0;
}

void ifKeyAssignDrawBand(float alpha) {
  // At the depth every window vertex takes: the draw counter's depth lies nearer, and the depth test
  // would then hide the bar's icons and words, drawn after the band, behind it.
  uiDrawSpritePartA(kKeyAssignBandSprite, 0.0f, kKeyAssignBandTop, 0.0f, kBandStretch, 1.0f, alpha);
}

// Null text becomes an empty string. The copy has to live as long as the window, whose text line
// points into it, so it is kept as user data and freed by fadeTextProc.
WndObject* uiFadeTextWindowCreate(const char* text, float extraWidth, uint32_t style) {
  const char* shown = text != nullptr ? text : "";
  const size_t n = std::strlen(shown);
  char* copy = new (std::nothrow) char[n + 1];
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, shown, n + 1);
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = copy;
  desc.style = style | kWndStyleKeepOpen | kWndStylePriority;
  desc.frameType = 0;
  desc.w = 512.0f + extraWidth;
  desc.h = 128.0f;
  desc.proc = fadeTextProc;
  desc.transProc = wndTransCheck;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    delete[] copy;
    return nullptr;
  }
  wndSetUserData(win, copy);
  wndSetText(win, copy, 96.0f, 54.0f, nullptr);
  wndSetTextColour(win, kKeyAssignTextColour);
  return win;
}
