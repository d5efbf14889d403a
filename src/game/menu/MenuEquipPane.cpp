// The equipment screen's comparison pane: a head window owning the status, parameter and resistance
// parts, which compose the unit's values (or the compare unit's, coloured against the unit's).

#include <algorithm>
#include <cstring>

#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbGrowth.h"
#include "database/state/DbProgress.h"
#include "database/tables/DbTables.h"
#include "game/menu/MenuEquip.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/sprite/UiDraw.h"
#include "ui/text/WndText.h"

namespace {

constexpr int32_t kMspParts = 4;
constexpr uint32_t kMspClassName = 4;  // class header text
constexpr int32_t kMspLevelLabel = 249;
constexpr int32_t kMspParamNeutral = 9;
constexpr int32_t kMspHpColour = 17;
constexpr int32_t kMspSpColour = 20;

enum MspPart : int32_t { kMspStatus = 0, kMspParams = 1, kMspResist = 2, kMspClass = 3 };

struct MenuStatusPaneData {
  const stChara* unit;
  const stChara* compare;
  float alpha;
  int32_t closing;
  WndObject* parts[kMspParts];
};

struct MenuStatusPartData {
  WndObject* head;
  int32_t part;
};

MenuStatusPaneData* mspPaneData(const WndObject* win) {
  return win != nullptr ? static_cast<MenuStatusPaneData*>(wndGetUserData(win)) : nullptr;
}

void mspAdd(char* out, size_t size, const char* text) { uiAppendRaw(out, size, text); }

void mspValue(char* out, size_t size, int32_t x, int32_t y, int32_t shown, int32_t target, bool compared, int32_t neutral) {
  char line[64];
  const int32_t colour = compared ? menuEquipCompareColour(shown, target, neutral) : neutral;
  wndSprintf(line, "#FontPos[%d,%d]#FontColor[%u]%4d", x, y, static_cast<unsigned>(colour), target);
  mspAdd(out, size, line);
}

// A long name is drawn narrower so that it stays within 152 pixels.
void mspName(char* out, size_t size, const char* name) {
  const size_t length = name != nullptr ? std::strlen(name) : 0;
  const int32_t width = length > 0 ? static_cast<int32_t>(18.0f * std::min(1.0f, 152.0f / (9.0f * length))) : 18;
  char line[160];
  wndSprintf(line, "#FontPos[%d,%d]#FontSize[%d,22]", 9, -2, width);
  mspAdd(out, size, line);
  uiAppendText(out, size, name != nullptr ? name : "");
  mspAdd(out, size, "#FontSize[18,22]");
}

// "To next" at (x, y): the amount right-aligned in ten places, or strMenu 43 at the last level.
void mspToNext(char* out, size_t size, int32_t x, int32_t y, bool last, int64_t needed) {
  char line[96];
  if (last) {
    const char* text = dbGetStrMenu(43);
    wndSprintf(line, "#FontPos[%d,%d]%10s", x, y, text != nullptr ? text : "");
  } else {
    wndSprintf(line, "#FontPos[%d,%d]%10u", x, y, static_cast<unsigned>(std::clamp<int64_t>(needed, 0, 0xffffffffLL)));
  }
  mspAdd(out, size, line);
}

void mspDraw(WndObject* win, const MenuStatusPaneData* d, int32_t part) {
  if (d->unit == nullptr) return;
  float x = 0.0f, y = 0.0f;
  wndGetPos(win, &x, &y);
  const float a = wndGetAlpha(win);
  const stChara* target = d->compare != nullptr ? d->compare : d->unit;
  if (part == kMspStatus) {
    uiDrawSpriteA(kMspLevelLabel, x + 186.0f, y + 10.0f, 0.0f, a);
    uiDrawDigits3(dbCharaGetLevel(d->unit), x + 236.0f, y + 21.0f, 0.0f, a);
    uiDrawGaugeWide(x + 81.0f, y + 33.0f, 0.0f, a, dbCharaGetLevelProgress(d->unit), 1.0f, 1.0f);
    const int32_t maxHp = dbCharaGetMaxHp(target), maxSp = dbCharaGetMaxSp(target);
    uiDrawGauge(0, x + 55.0f, y + 58.0f, 0.0f, a, maxHp > 0 ? static_cast<float>(dbCharaGetHp(target)) / maxHp : 0.0f,
                1.0f, 1.0f, false);
    uiDrawGauge(1, x + 55.0f, y + 78.0f, 0.0f, a, maxSp > 0 ? static_cast<float>(dbCharaGetSp(target)) / maxSp : 0.0f,
                1.0f, 1.0f, false);
  } else if (part == kMspClass) {
    const int32_t classId = dbCharaGetClassId(target);
    if (dbSearchClassHeader(classId) == nullptr) return;
    const int32_t next = dbGetClassNextExp(classId);
    uiDrawGaugeWide(x + 81.0f, y + 38.0f, 0.0f, a, next > 0 ? dbGetClassExpRate(classId) : 1.0f, 1.0f, 1.0f);
    uiDrawSpriteA(kMspLevelLabel, x + 186.0f, y + 10.0f, 0.0f, a);
    uiDrawDigits3(dbGetClassLevel(classId), x + 236.0f, y + 21.0f, 0.0f, a);
  }
}

void mspResist(const stChara* unit, const stChara* compare, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  const stChara* target = compare != nullptr ? compare : unit;
  for (int32_t n = 0; n < 4; ++n)
    mspValue(out, size, 30, -3 + 32 * n, dbCharaGetResist(unit, n + 1), dbCharaGetResist(target, n + 1),
             compare != nullptr, kMspParamNeutral);
}

int32_t mspPartProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  auto* p = static_cast<MenuStatusPartData*>(wndGetUserData(win));
  if (p == nullptr) return 0;
  if (msg == kWndMsgComposeText && b != 0) {
    const MenuStatusPaneData* d = mspPaneData(p->head);
    if (d == nullptr) return 0;
    char* out = reinterpret_cast<char*>(b);
    if (p->part == kMspStatus) menuStatusPaneComposeStatus(d->unit, d->compare, out, kWndMarkupSize);
    if (p->part == kMspParams) menuStatusPaneComposeParams(d->unit, d->compare, out, kWndMarkupSize);
    if (p->part == kMspResist) mspResist(d->unit, d->compare, out, kWndMarkupSize);
    if (p->part == kMspClass) menuStatusPaneComposeClass(d->unit, d->compare, out, kWndMarkupSize);
  } else if (msg == kWndMsgDrawAfterBack) {
    if (const MenuStatusPaneData* d = mspPaneData(p->head)) mspDraw(win, d, p->part);
  } else if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) {
    uiCommonRelease(win);
  }
  return 0;
}

WndObject* mspPart(WndObject* head, int32_t part, float x, float y, float w, float h) {
  auto* p = static_cast<MenuStatusPartData*>(uiAllocData(sizeof(MenuStatusPartData), "Resource"));
  if (p == nullptr) return nullptr;
  *p = MenuStatusPartData{head, part};
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "VirtualWindow MenuCategory";
  desc.frameType = 5;
  desc.x = x;
  desc.y = y;
  desc.w = w;
  desc.h = h;
  desc.proc = mspPartProc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    uiFreeData(p);
    return nullptr;
  }
  wndSetUserData(win, p);
  wndSetFont(win, 0, 18, 22);
  wndSetTextColour(win, 7);
  wndSetText(win, "", 0.0f, 0.0f, nullptr);
  wndSetAlpha(win, 0.0f);
  return win;
}

void mspInvalidate(MenuStatusPaneData* d) {
  for (WndObject* part : d->parts)
    if (part != nullptr) wndInvalidate(part);
}

int32_t mspHeadProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  MenuStatusPaneData* d = mspPaneData(win);
  if (d == nullptr) return 0;
  if (msg == kWndMsgTick) {
    const float fps = frameRateGet();
    const float step = fps > 1.0f ? 60.0f / fps : 1.0f;
    if (d->closing != 0) {
      d->alpha -= 0.1f * step;
      if (d->alpha < 0.0f) {
        wndClose(win);
        return 0;
      }
    } else {
      d->alpha = std::min(1.0f, d->alpha + 0.05f * step);
    }
    for (WndObject* part : d->parts)
      if (part != nullptr) wndSetAlpha(part, std::clamp(d->alpha, 0.0f, 1.0f));
  } else if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) {
    for (WndObject*& part : d->parts)
      if (part != nullptr) part = wndClose(part);
    uiCommonRelease(win);
  }
  return 0;
}

}  // namespace

void menuStatusPaneComposeStatus(const stChara* unit, const stChara* compare, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  if (unit == nullptr) return;
  const stChara* target = compare != nullptr ? compare : unit;
  mspName(out, size, dbCharaGetName(target));
  mspToNext(out, size, 158, 23, dbCharaIsMaxLevel(unit),
            static_cast<int64_t>(dbCharaGetNextLevelExp(unit)) - static_cast<int64_t>(dbCharaGetExp(unit)));
  char line[160];
  auto gauge = [&](int32_t y, int32_t cur, int32_t max, int32_t shownMax, int32_t plain) {
    int32_t colour = plain;
    if (compare != nullptr) {
      colour = menuEquipCompareColour(shownMax, max, plain);
    } else if (plain == kMspHpColour) {
      colour = cur == 0 ? 19 : (cur < max / 4 ? 18 : kMspHpColour);
    }
    wndSprintf(line, "#FontPos[%d,%d]#FontColor[%u]%5d#FontColor[%u]/#FontColor[%u]%5d#FontColorB", 150, y,
               static_cast<unsigned>(colour), cur, static_cast<unsigned>(kMspHpColour), static_cast<unsigned>(colour), max);
    mspAdd(out, size, line);
  };
  gauge(43, dbCharaGetHp(target), dbCharaGetMaxHp(target), dbCharaGetMaxHp(unit), kMspHpColour);
  gauge(63, dbCharaGetSp(target), dbCharaGetMaxSp(target), dbCharaGetMaxSp(unit), kMspSpColour);
}

void menuStatusPaneComposeClass(const stChara* unit, const stChara* compare, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  const stChara* target = compare != nullptr ? compare : unit;
  const int32_t classId = dbCharaGetClassId(target);
  const stClassHeader* header = target != nullptr ? dbSearchClassHeader(classId) : nullptr;
  if (header == nullptr) return;
  mspName(out, size, dbRecordText(header, kMspClassName));
  mspToNext(out, size, 158, 27, dbIsClassMaxed(classId), dbGetClassExpToNext(classId));
}

void menuStatusPaneComposeParams(const stChara* unit, const stChara* compare, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  if (unit == nullptr) return;
  const stChara* target = compare != nullptr ? compare : unit;
  static constexpr int32_t kLeft[4] = {kParamAttack, kParamMagicAttack, kParamSpeed, kParamAccuracy2};
  static constexpr int32_t kRight[4] = {kParamDefense, kParamMagicDefense, kParamAccuracy, kParamMove};
  for (int32_t row = 0; row < 4; ++row) {
    mspValue(out, size, 30, -3 + 32 * row, dbCharaGetParam(unit, kLeft[row]), dbCharaGetParam(target, kLeft[row]),
             compare != nullptr, kMspParamNeutral);
    mspValue(out, size, 124, -3 + 32 * row, dbCharaGetParam(unit, kRight[row]), dbCharaGetParam(target, kRight[row]),
             compare != nullptr, kMspParamNeutral);
  }
}

WndObject* menuStatusPaneCreate(const stChara* unit, float x, float y) {
  auto* d = static_cast<MenuStatusPaneData*>(uiAllocData(sizeof(MenuStatusPaneData), "Resource"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  d->unit = unit;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "VirtualWindow MenuCategory";
  desc.frameType = 0;
  desc.x = x;
  desc.y = y;
  desc.proc = mspHeadProc;
  desc.transProc = wndTransNone;
  WndObject* head = wndCreate(&desc);
  if (head == nullptr) {
    uiFreeData(d);
    return nullptr;
  }
  wndSetUserData(head, d);
  d->parts[kMspStatus] = mspPart(head, kMspStatus, x + 32.0f, y + 124.0f, 290.0f, 106.0f);
  d->parts[kMspClass] = mspPart(head, kMspClass, x + 32.0f, y + 239.0f, 290.0f, 66.0f);
  d->parts[kMspParams] = mspPart(head, kMspParams, x + 32.0f, y + 312.0f, 189.0f, 131.0f);
  d->parts[kMspResist] = mspPart(head, kMspResist, x + 228.0f, y + 312.0f, 95.0f, 131.0f);
  return head;
}

void menuStatusPaneSetChara(WndObject* pane, const stChara* unit) {
  MenuStatusPaneData* d = mspPaneData(pane);
  if (d == nullptr) return;
  d->unit = unit;
  mspInvalidate(d);
}

void menuStatusPaneSetCompare(WndObject* pane, const stChara* compare) {
  MenuStatusPaneData* d = mspPaneData(pane);
  if (d == nullptr) return;
  d->compare = compare;
  mspInvalidate(d);
}

WndObject* menuStatusPaneClose(WndObject* pane) {
  MenuStatusPaneData* d = mspPaneData(pane);
  if (d == nullptr) return nullptr;
  // The compare unit belongs to the caller, which may go before the fade-out ends.
  d->compare = nullptr;
  d->closing = 1;
  mspInvalidate(d);
  return nullptr;
}
