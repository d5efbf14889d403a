/*
 * Builds the character status pages: a framed or empty page window that owns up to six child
 * windows and fades them in together. Page text is not stored but composed as markup from the
 * character record whenever a window asks for it. mspPage and mspChild create the windows and
 * attach their blocks, while mspPageProc and mspChildProc answer the fade, text, drawing and
 * release messages. The public functions at the end choose which children a page has and where
 * they stand. The record is kept by pointer, so it must outlive the windows.
 */
#include "game/menu/MenuStatusPages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "database/state/DbChara.h"
#include "database/state/DbGrowth.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbParty.h"
#include "database/state/DbSkills.h"
#include "database/tables/DbTables.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiEquipList.h"
#include "ui/common/UiNamePlate.h"
#include "ui/common/UiStatusGauge.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/sprite/UiDraw.h"
#include "ui/text/WndText.h"

namespace {

constexpr int32_t kMspChildren = 6;
constexpr int32_t kMspAbilityLines = 5;
// Attack, defence, magic attack, magic defence, speed, parameters 8 and 10, move: their icon pairs, the
// word laid over its badge at one point as every parameter label is.
constexpr int32_t kMspParams[8] = {kParamAttack,      kParamDefense, kParamMagicAttack,   kParamMagicDefense,
                                   kParamSpeed,       kParamAccuracy, kParamAccuracy2,    kParamMove};
// Both icon tables run parallel to kMspParams: the same index gives the parameter and its two
// icons, so the three must be changed together.
constexpr int32_t kMspIconA[8] = {62, 63, 64, 65, 66, 67, 69, 70};
constexpr int32_t kMspIconB[8] = {73, 74, 75, 76, 77, 78, 80, 81};

// Block of a page. Slots in children may be null, either unused or failed, and the page closes its
// children when it goes. The alpha is the fade's progress from 0 to 1.
struct MenuStatusPageData {
  const stChara* unit;
  const void* record;
  int32_t mode;
  float alpha;
  WndObject* children[kMspChildren];
};

MenuStatusPageData* mspData(const WndObject* win) {
  return win != nullptr ? static_cast<MenuStatusPageData*>(wndGetUserData(win)) : nullptr;
}

void mspAppend(char* markup, int32_t size, const char* text) { uiAppendRaw(markup, static_cast<size_t>(size), text); }

// A child page that composes with a function of the unit and draws underlines when asked.
struct MenuStatusChildData {
  const stChara* unit;
  void (*compose)(const stChara* unit, char* markup, int32_t size);
  // Number of rule lines. It has no effect when draw is set, because mspChildProc tests draw
  // first.
  int32_t underlines;
  void (*draw)(WndObject* win, const stChara* unit);  // over the frame, under the text
};

// A framed text window of the status pages holding `data`, which it frees when the window cannot be made.
WndObject* mspFramedWindow(const char* name, float x, float y, float w, float h, WndProc proc, void* data) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = name;
  desc.frameType = 5;
  desc.x = x;
  desc.y = y;
  desc.w = w;
  desc.h = h;
  desc.proc = proc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    uiFreeData(data);
    return nullptr;
  }
  // Attached only after the window exists; a message that comes earlier finds no block and the
  // procedures return 0.
  wndSetUserData(win, data);
  wndSetFont(win, 0, 18, 22);
  wndSetTextColour(win, 7);
  wndSetText(win, "", 0.0f, 0.0f, nullptr);
  return win;
}

// Handles one child window. A draw function takes precedence over the underlines, and a child with
// neither draws nothing extra. A null compose leaves the text empty, as in the page that has only
// lines.
int32_t mspChildProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  auto* c = static_cast<MenuStatusChildData*>(wndGetUserData(win));
  if (c == nullptr) return 0;
  if (msg == kWndMsgComposeText && b != 0 && c->compose != nullptr) {
    c->compose(c->unit, reinterpret_cast<char*>(b), kWndMarkupSize);
  } else if (msg == kWndMsgDrawAfterBack && c->draw != nullptr) {
    c->draw(win, c->unit);
  } else if (msg == kWndMsgDrawAfterBack && c->underlines > 0) {
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    // The lines are inset 8 pixels on either side and start 36 below the top. They use 0.4 of the
    // window's alpha, so they fade in with it.
    if (wndGetPos(win, &x, &y) && wndGetSize(win, &w, &h))
      uiDrawRuleLines(w - 16.0f, c->underlines, 31.0f, x + 8.0f, y + 36.0f, 0.0f, 0.4f * wndGetAlpha(win));
  } else if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) {
    uiCommonRelease(win);
  }
  return 0;
}

WndObject* mspChild(const char* name, const stChara* unit, float x, float y, float w, float h,
                    void (*compose)(const stChara*, char*, int32_t), int32_t underlines,
                    void (*draw)(WndObject*, const stChara*) = nullptr) {
  auto* c = static_cast<MenuStatusChildData*>(uiAllocData(sizeof(MenuStatusChildData), "Resource"));
  if (c == nullptr) return nullptr;
  *c = MenuStatusChildData{unit, compose, underlines, draw};
  WndObject* win = mspFramedWindow(name, x, y, w, h, mspChildProc, c);
  // The block needs no freeing here, because mspFramedWindow has already freed it on failure.
  if (win == nullptr) return nullptr;
  // Starts invisible; the owning page raises the alpha in mspFade.
  wndSetAlpha(win, 0.0f);
  return win;
}

void mspStatusLines(const stChara* unit, char* markup, int32_t size) {
  char line[96];
  wndSprintf(line, "#FontPos[%d,%d]HP#FontPos[%d,%d]%5d/%5d", 8, 40, 60, 40, dbCharaGetHp(unit), dbCharaGetMaxHp(unit));
  mspAppend(markup, size, line);
  wndSprintf(line, "#FontPos[%d,%d]SP#FontPos[%d,%d]%5d/%5d", 8, 66, 60, 66, dbCharaGetSp(unit), dbCharaGetMaxSp(unit));
  mspAppend(markup, size, line);
}

// Returns the block and gives the window through out. On failure the result and the window are
// both null, so callers need to test only one of them. The children are filled in by the caller.
MenuStatusPageData* mspPage(const char* tag, const char* name, const stChara* unit, float x, float y, float w, float h,
                            WndProc proc, WndObject** out) {
  auto* d = static_cast<MenuStatusPageData*>(uiAllocData(sizeof(MenuStatusPageData), tag));
  *out = nullptr;
  if (d == nullptr) return nullptr;
  // Zeroing starts the fade at 0 and marks all child slots empty, which mspFade depends on if some
  // are never filled.
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  d->unit = unit;
  WndObject* win = mspFramedWindow(name, x, y, w, h, proc, d);
  if (win == nullptr) return nullptr;
  *out = win;
  return d;
}

// Adds 0.15 per tick at 60 frames a second and scales the step for other rates, so the fade takes
// about the same time. At 60 it is full on the seventh tick; at 30 the step is 0.30 and the fourth
// tick completes it. A rate of zero or less counts as 60.
void mspFade(WndObject* win, MenuStatusPageData* d) {
  const float fps = frameRateGet();
  d->alpha = std::min(d->alpha + 0.15f * (fps > 0.0f ? 60.0f / fps : 1.0f), 1.0f);
  wndSetAlpha(win, d->alpha);
  for (WndObject* c : d->children)
    if (c != nullptr) wndSetAlpha(c, d->alpha);
}

// Shared by the three page kinds, which differ only in the compose function. The children have no
// fade of their own; the page's tick drives theirs.
int32_t mspPageProc(WndObject* win, uint32_t msg, intptr_t b, void (*compose)(const stChara*, char*, int32_t)) {
  MenuStatusPageData* d = mspData(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgTick:
      mspFade(win, d);
      break;
    case kWndMsgComposeText:
      if (b != 0 && compose != nullptr) compose(d->unit, reinterpret_cast<char*>(b), kWndMarkupSize);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // The children are closed before the page's block is released, since their pointers are
      // stored in it. The loop works by reference so that each slot takes the result of its close
      // call.
      for (WndObject*& c : d->children) c = wndClose(c);
      uiCommonRelease(win);
      break;
    default:
      break;
  }
  return 0;
}

// The partner section shared by the ability pages: a heading, then texts, then the two pair abilities.
const stChara* mspPartner(const stChara* unit) {
  // An id of 0 or less means no partner. The lookup can also give null, so callers check the
  // result and not the id.
  const int32_t partner = dbCharaGetPartnerId(unit);
  return partner > 0 ? dbSearchCharaPlayer(partner) : nullptr;
}

// strMenu `id` naming `name` through its one "%s" when it has exactly that, else the text alone.
void mspNamed(int32_t id, const char* name, char* out, size_t size) {
  const char* format = dbGetStrMenu(id);
  const char* s = format != nullptr ? std::strstr(format, "%s") : nullptr;
  // The text is used as a format only if its first percent sign is the one of "%s" and no other
  // follows, because exactly one argument is passed. "With %s" is filled in, whereas "100% %s"
  // fails the test and is copied as it stands.
  if (s != nullptr && std::strchr(s + 2, '%') == nullptr && std::strchr(format, '%') == s) {
    std::snprintf(out, size, format, name != nullptr ? name : "");
  } else {
    uiCopyText(out, size, format);
  }
}

// Status01: the name squeezed into 152 pixels, HP and SP with their gauges (HP coloured by its state),
// the experience still needed and the experience gauge.
constexpr int32_t kMspNameWidth = 152;

// Gives the colour index written into the #FontColor tag. States other than 0 and 3 share colour
// 18.
int32_t mspHpColour(const stChara* unit) {
  switch (dbCharaGetHpState(unit)) {
    case 0:
      return 17;
    case 3:
      return 19;
    default:
      return 18;
  }
}

// A roster record without a name of its own goes by its player record's.
const char* mspName(const stChara* unit) {
  // The result can still be null or empty when there is no player record either, so callers have
  // to allow for null.
  const char* name = dbCharaGetName(unit);
  if (name != nullptr && name[0] != '\0') return name;
  const stChara* player = dbSearchCharaPlayer(dbCharaGetId(unit));
  return player != nullptr ? dbCharaGetName(player) : name;
}

// Composes only the text; the bars beneath the figures come from mspStatus01Gauges, and the
// positions in the two functions have to be kept in step.
void mspStatus01(const stChara* unit, char* markup, int32_t size) {
  char line[160];
  const char* name = mspName(unit);
  // At least one cell, so that an empty name does not cause a division by zero below.
  const int32_t cells = std::max(uiTextCells(name != nullptr ? name : ""), 1);
  // A half-width cell is half the font's width wide.
  const int32_t width = std::clamp(2 * kMspNameWidth / cells, 8, 18);
  wndSprintf(line, "#FontPos[%d,%d]#FontSize[%d,22]", 8, 4, width);
  mspAppend(markup, size, line);
  uiAppendText(markup, static_cast<size_t>(size), name != nullptr ? name : "");
  // Back to the normal size, otherwise the figures after the name would be squeezed as well.
  mspAppend(markup, size, "#FontSize[18,22]");
  wndSprintf(line, "#FontPos[%d,%d]HP#FontPos[%d,%d]#FontColor[%u]%5d/%5d#FontColorB", 8, 34, 44, 34,
             static_cast<unsigned>(mspHpColour(unit)), dbCharaGetHp(unit), dbCharaGetMaxHp(unit));
  mspAppend(markup, size, line);
  wndSprintf(line, "#FontPos[%d,%d]SP#FontPos[%d,%d]#FontColor[%u]%5d/%5d#FontColorB", 8, 70, 44, 70, 20u,
             dbCharaGetSp(unit), dbCharaGetMaxSp(unit));
  mspAppend(markup, size, line);
  wndSprintf(line, "#FontSize[14,22]#FontPos[%d,%d]NEXT#FontSize[18,22]", 176, 34);
  mspAppend(markup, size, line);
  // The ten-cell figure ends level with the experience gauge below it, clear of the page's rim.
  constexpr int32_t kNextX = 179;
  // At the top level there is no next one to count towards, so menu text 43 stands in the same
  // ten-cell field.
  if (dbCharaIsMaxLevel(unit)) {
    const char* top = dbGetStrMenu(43);
    wndSprintf(line, "#FontPos[%d,%d]%10s", kNextX, 34, top != nullptr ? top : "");
  } else {
    const uint32_t next = dbCharaGetNextLevelExp(unit), exp = dbCharaGetExp(unit);
    // Both values are unsigned, so the comparison comes before the subtraction. A need of 500 with
    // 320 earned shows 180; with 620 earned it shows 0, where a plain subtraction would wrap to a
    // huge number.
    wndSprintf(line, "#FontPos[%d,%d]%10u", kNextX, 34, next > exp ? next - exp : 0u);
  }
  mspAppend(markup, size, line);
  wndSprintf(line, "#FontPos[%d,%d]EXP", 176, 70);
  mspAppend(markup, size, line);
}

// Draw callback of Status01, run over the frame and under the text. It adds the window's position
// itself, as the gauges are drawn in screen coordinates and not relative to the window.
void mspStatus01Gauges(WndObject* win, const stChara* unit) {
  float x = 0.0f, y = 0.0f;
  if (!wndGetPos(win, &x, &y)) return;
  const float a = wndGetAlpha(win);
  // A maximum of 0 gives an empty bar instead of a division by zero; 45 of 60 gives 0.75.
  const auto part = [](int32_t v, int32_t m) { return m > 0 ? static_cast<float>(v) / static_cast<float>(m) : 0.0f; };
  // The page writes "HP", "SP" and "EXP" itself: the gauges leave their label caps out.
  uiDrawGaugeBar(0, x + 44.0f, y + 60.0f, 0.0f, a, part(dbCharaGetHp(unit), dbCharaGetMaxHp(unit)));
  uiDrawGaugeBar(1, x + 44.0f, y + 96.0f, 0.0f, a, part(dbCharaGetSp(unit), dbCharaGetMaxSp(unit)));
  uiDrawGaugeBar(2, x + 222.0f, y + 82.0f, 0.0f, a, dbCharaGetLevelProgress(unit));
}

// Status02: the eight parameters with their icon pairs, in two columns.
void mspStatus02(const stChara* unit, char* markup, int32_t size) {
  char line[128];
  for (int32_t i = 0; i < 8; ++i) {
    // Fills the left column first, four rows to a column. Index 5 falls in the second column and
    // second row, at 104, 35.
    const int32_t x = 4 + 100 * (i / 4), y = 4 + 31 * (i % 4);
    // Both icons get the same position on purpose, as the second is laid over the first.
    wndSprintf(line, "#FontPos[%d,%d]#Icon[%u]#FontPos[%d,%d]#Icon[%u]%5d", x, y, static_cast<unsigned>(kMspIconA[i]),
               x, y, static_cast<unsigned>(kMspIconB[i]), dbCharaGetParam(unit, kMspParams[i]));
    mspAppend(markup, size, line);
  }
}

// Status03: the four element resistances. The page is narrow: the icon stands at its inner edge and
// the four-cell figure (down to -999) ends at its right one, so neither runs onto the rim.
void mspStatus03(const stChara* unit, char* markup, int32_t size) {
  char line[96];
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t y = 4 + 31 * i;
    wndSprintf(line, "#FontPos[%d,%d]#Icon[%u]#FontPos[%d,%d]%4d", 0, y, static_cast<unsigned>(83 + i), 30, y,
               dbCharaGetParam(unit, kParamResist0 + 1 + i));
    mspAppend(markup, size, line);
  }
}

// The Main set's ability page: two abilities, then the couple partner's pair abilities.
void mspMainAbilities(const stChara* unit, char* markup, int32_t size) {
  char line[128];
  // The name of item 0 stands for an empty slot, both among the unit's abilities and among the
  // pair abilities.
  const char* empty = dbItemGetName(dbGetItem(0));
  wndSprintf(line, "#FontColorD[1.00f,0.43f,0.96f]#FontPos[%d,%d]", 12, 8);
  mspAppend(markup, size, line);
  uiAppendText(markup, static_cast<size_t>(size), dbGetStrMenu(51));
  mspAppend(markup, size, "#FontColorD[1.0f,1.0f,1.0f]");
  const stAbility* abilities[2] = {};
  // Clamped at both ends, so the loop does not read past the two entries whatever count comes
  // back.
  const int32_t n = std::clamp(dbCharaListAbilities(unit, abilities, 2), 0, 2);
  for (int32_t i = 0; i < 2; ++i) {
    wndSprintf(line, "#FontPos[%d,%d]", 24, 40 + 26 * i);
    mspAppend(markup, size, line);
    const char* name = i < n ? dbItemGetName(abilities[i]) : empty;
    uiAppendText(markup, static_cast<size_t>(size), name != nullptr ? name : "");
  }
  const stChara* other = mspPartner(unit);
  // Without a partner the page ends after the two abilities, and the lower half stays blank.
  if (other == nullptr) return;
  char text[160];
  wndSprintf(line, "#FontColorD[1.00f,0.43f,0.96f]#FontPos[%d,%d]", 12, 112);
  mspAppend(markup, size, line);
  mspNamed(53, mspName(other), text, sizeof text);
  uiAppendText(markup, static_cast<size_t>(size), text);
  mspAppend(markup, size, "#FontColorD[1.0f,1.0f,1.0f]");
  wndSprintf(line, "#FontPos[%d,%d]", 24, 144);
  mspAppend(markup, size, line);
  mspNamed(54, mspName(other), text, sizeof text);
  uiAppendText(markup, static_cast<size_t>(size), text);
  for (int32_t i = 0; i < 2; ++i) {
    wndSprintf(line, "#FontPos[%d,%d]", 24, 176 + 26 * i);
    mspAppend(markup, size, line);
    // Asked of the unit and not of the partner, whose record serves only for the name in the two
    // headings.
    const char* name = dbCharaGetPairAbilityName(unit, i);
    uiAppendText(markup, static_cast<size_t>(size), name != nullptr ? name : (empty != nullptr ? empty : ""));
  }
}

}  // namespace

// One column of twelve rows, 31 pixels apart: the eight parameters from y 4, then a gap of 64,
// then four resistances starting at 4 + 248 + 64 = 316.
void menuStatusComposeIcons(const stChara* unit, char* markup, int32_t size) {
  char line[128];
  for (int32_t i = 0; i < 8; ++i) {
    const int32_t y = 4 + 31 * i;
    wndSprintf(line, "#FontPos[%d,%d]#Icon[%u]#FontPos[%d,%d]#Icon[%u]%5d", 4, y, static_cast<unsigned>(kMspIconA[i]), 4, y,
               static_cast<unsigned>(kMspIconB[i]), dbCharaGetParam(unit, kMspParams[i]));
    mspAppend(markup, size, line);
  }
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t y = 4 + 31 * 8 + 64 + 31 * i;
    wndSprintf(line, "#FontPos[%d,%d]#Icon[%u]%5d", 4, y, static_cast<unsigned>(83 + i),
               dbCharaGetParam(unit, kParamResist0 + 1 + i));
    mspAppend(markup, size, line);
  }
}

// The longer version of the ability page, with up to five abilities. The partner's section has a
// fixed place below room for five, so it does not move when fewer are listed.
void menuStatusComposeAbilities(const stChara* unit, char* markup, int32_t size) {
  char line[128];
  wndSprintf(line, "#FontColorD[0.94f,0.52f,0.82f]#FontPos[%d,%d]", 12, 8);
  mspAppend(markup, size, line);
  uiAppendText(markup, static_cast<size_t>(size), dbGetStrMenu(51));
  mspAppend(markup, size, "#FontColorD[1.0f,1.0f,1.0f]");
  const stAbility* abilities[kMspAbilityLines] = {};
  const int32_t n = std::min(dbCharaListAbilities(unit, abilities, kMspAbilityLines), kMspAbilityLines);
  // Runs at least once: a unit without abilities gets a single row with the name of item 0.
  for (int32_t i = 0; i < std::max(n, 1); ++i) {
    wndSprintf(line, "#FontPos[%d,%d]", 24, 40 + 26 * i);
    mspAppend(markup, size, line);
    uiAppendText(markup, static_cast<size_t>(size), dbItemGetName(n > 0 ? abilities[i] : dbGetItem(0)));
  }
  const int32_t partner = dbCharaGetPartnerId(unit);
  if (partner <= 0) return;
  const stChara* other = dbSearchCharaPlayer(partner);
  // The heading lies at 40 + 130 + 16 = 186, and the two pair abilities follow at 216 and 242.
  wndSprintf(line, "#FontColorD[0.94f,0.52f,0.82f]#FontPos[%d,%d]", 12, 40 + 26 * kMspAbilityLines + 16);
  mspAppend(markup, size, line);
  // strMenu 53 names the partner through its one "%s" when it has exactly that, else stands alone.
  const char* format = dbGetStrMenu(53);
  char text[128];
  const char* s = format != nullptr ? std::strstr(format, "%s") : nullptr;
  // Same test as in mspNamed: the text serves as a format only when "%s" is its single percent
  // sequence.
  if (s != nullptr && std::strchr(s + 2, '%') == nullptr && std::strchr(format, '%') == s) {
    wndSprintf(text, format, dbCharaGetName(other) != nullptr ? dbCharaGetName(other) : "");
  } else {
    uiCopyText(text, sizeof(text), format);
  }
  uiAppendText(markup, static_cast<size_t>(size), text);
  mspAppend(markup, size, "#FontColorD[1.0f,1.0f,1.0f]");
  for (int32_t i = 0; i < 2; ++i) {
    wndSprintf(line, "#FontPos[%d,%d]", 24, 40 + 26 * (kMspAbilityLines + 1) + 20 + 26 * i);
    mspAppend(markup, size, line);
    const char* name = dbCharaGetPairAbilityName(unit, i);
    uiAppendText(markup, static_cast<size_t>(size), name != nullptr ? name : dbItemGetName(dbGetItem(0)));
  }
}

// The children are positioned from the page's own x and y, since they are independent windows and
// not placed relative to the page. One that fails to open leaves a null slot, and the page works
// without it.
WndObject* MenuStatusBaseWindow(const stChara* unit, float x, float y, int32_t mode) {
  WndObject* win = nullptr;
  MenuStatusPageData* d = mspPage("UI_MenuStatusBaseWindowData", "MenuStatusBaseWindow", unit, x, y, 412, 433,
                                  menuStatusBaseProc, &win);
  if (d == nullptr) return nullptr;
  d->mode = mode;
  d->children[0] = mspChild("MenuStatusBaseIconWindow", unit, x + 300, y + 6, 106, 421, menuStatusComposeIcons, 0);
  d->children[1] = mspChild("MenuStatusBaseStatusULWindow", unit, x + 6, y + 6, 294, 260, mspStatusLines, 8);
  // Has no compose function; this window contributes just the four rule lines, while the figures
  // come from the icon column beside it.
  d->children[2] = mspChild("MenuStatusBaseTolerantULWindow", unit, x + 6, y + 300, 294, 130, nullptr, 4);
  d->children[3] = uiSimpleCharaNameCreate(x + 6, y + 12, 294, 39, unit, 0, 0);
  d->children[4] = uiStatusGaugeCreate(unit, x + 34, y + 96, 0);
  d->children[5] = uiEquipListWindowCreate(unit, nullptr, x + 6, y + 224, 293, 244, 0, nullptr);
  return win;
}

WndObject* MenuStatusAbilityWindow(const stChara* unit, float x, float y, const void* record) {
  WndObject* win = nullptr;
  MenuStatusPageData* d = mspPage("UI_MenuStatusAbilityWindowData", "MenuStatusAbilityWindow", unit, x, y, 455, 368,
                                  menuStatusAbilityProc, &win);
  if (d != nullptr) d->record = record;
  return win;
}

// The page itself has no size and carries no text. It exists to own its five children, fade them
// in and close them.
WndObject* menuStatusMainCreate(const stChara* unit, float x, float y) {
  WndObject* win = nullptr;
  MenuStatusPageData* d = mspPage("Resource", "Main", unit, x, y, 0, 0, menuStatusMainProc, &win);
  if (d == nullptr) return nullptr;
  // mspFramedWindow gives frame type 5 to each window it makes, so the frame is taken off again
  // here.
  wndSetFrameType(win, 0);
  // The pages end 523 pixels under the origin: the equipment list leaves 6 pixels of its foot to the
  // parameter pages below it, and the ability page ends with them.
  d->children[0] = uiEquipListWindowCreate(unit, nullptr, x + 31, y + 192, 305, 195, 0, nullptr);
  // The gauge function is passed as the draw callback, which is why this page asks for no
  // underlines.
  d->children[1] = mspChild("Status01", unit, x + 31, y + 71, 305, 121, mspStatus01, 0, mspStatus01Gauges);
  d->children[2] = mspChild("Status02", unit, x + 31, y + 389, 202, 134, mspStatus02, 0);
  d->children[3] = mspChild("Status03", unit, x + 237, y + 389, 99, 134, mspStatus03, 0);
  // Its foot is at 71 + 452 = 523, level with the parameter pages at 389 + 134.
  d->children[4] = mspChild("Ability", unit, x + 340, y + 71, 303, 452, mspMainAbilities, 0);
  return win;
}

// Composes the text of one Main child, numbered 1 to 4 as in the window names with the ability
// page last, without needing a window. Any other number leaves the markup untouched.
void menuStatusComposeMainPage(int32_t page, const stChara* unit, char* markup, int32_t size) {
  switch (page) {
    case 1:
      mspStatus01(unit, markup, size);
      break;
    case 2:
      mspStatus02(unit, markup, size);
      break;
    case 3:
      mspStatus03(unit, markup, size);
      break;
    case 4:
      mspMainAbilities(unit, markup, size);
      break;
    default:
      break;
  }
}

// No compose function is passed because this page's text comes from its children; the same holds
// for the Main page.
int32_t menuStatusBaseProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) { return mspPageProc(win, msg, b, nullptr); }
int32_t menuStatusAbilityProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  return mspPageProc(win, msg, b, menuStatusComposeAbilities);
}
int32_t menuStatusMainProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) { return mspPageProc(win, msg, b, nullptr); }
