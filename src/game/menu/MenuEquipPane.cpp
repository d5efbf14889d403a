// The equipment screen's comparison pane: a head window owning the status, class, parameter and
// resistance parts, which compose the unit's values (or the compare unit's, coloured against the
// unit's). The pane keeps its own copies of both units and their skill sets, so a caller's preview copy
// may change or go while the pane fades.

#include <algorithm>
#include <cstring>

#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbGrowth.h"
#include "database/state/DbProgress.h"
#include "database/state/DbSkills.h"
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
// Text index handed to dbRecordText for the name shown in the class part.
constexpr uint32_t kMspClassName = 4;  // class header text
constexpr int32_t kMspLevelLabel = 249;
// Colour of a parameter or resistance value when there is nothing to compare, and the neutral
// colour given to menuEquipCompareColour when there is.
constexpr int32_t kMspParamNeutral = 9;
constexpr int32_t kMspHpColour = 17;
constexpr int32_t kMspSpColour = 20;

// These double as indices into MenuStatusPaneData::parts and as the public part numbers taken by
// menuStatusPanePart, so each has to stay below kMspParts.
constexpr int32_t kMspStatus = kMenuStatusPaneStatus;
constexpr int32_t kMspParams = kMenuStatusPaneParams;
constexpr int32_t kMspResist = kMenuStatusPaneResist;
constexpr int32_t kMspClass = kMenuStatusPaneClass;

// A unit as the pane holds it: the record with its bonus rebuilt from the skill set it came with.
struct MspUnit {
  stChara record;
  uint8_t skillSet[kMenuStatusPaneSkillSetSize];
  // Zero means the record and skill set above are stale and must not be read; go through mspHeld,
  // which then gives null.
  uint8_t held;
};

// User data of the head window. It is zeroed on creation, so a new pane has no compare unit, is
// fully transparent and is not closing.
struct MenuStatusPaneData {
  MspUnit unit;
  MspUnit compare;
  uint8_t layout;  // 0 full, else compact (no class part)
  // Runs below zero at the end of a fade-out, which is the signal to close; the parts receive it
  // clamped to 0..1.
  float alpha;
  int32_t closing;
  // Separate windows which the head closes with itself. An entry is null for the class part of the
  // compact layout or when a part could not be created, so loops over it test for null.
  WndObject* parts[kMspParts];
};

// User data of one part window. It holds no unit values, just the head to fetch them from, so a
// change made through the pane reaches the parts without copying.
struct MenuStatusPartData {
  WndObject* head;
  int32_t part;
};

MenuStatusPaneData* mspPaneData(const WndObject* win) {
  return win != nullptr ? static_cast<MenuStatusPaneData*>(wndGetUserData(win)) : nullptr;
}

const stChara* mspHeld(const MspUnit& u) { return u.held != 0 ? &u.record : nullptr; }

// Copies a unit and its skill set; false when nothing changed (the same unit was already held).
bool mspHold(MspUnit& u, const stChara* unit, const uint8_t* skillSet) {
  // A missing unit or skill set empties the holder. Clearing one that is already empty reports no
  // change, so callers can pass null repeatedly without forcing the text to be composed again.
  if (unit == nullptr || skillSet == nullptr) {
    const bool had = u.held != 0;
    u.held = 0;
    return had;
  }
  // The bytes are compared with the held copy, whose bonus has been rebuilt. A unit whose own
  // bytes differ from that rebuilt copy counts as changed and is copied again.
  if (u.held != 0 && std::memcmp(&u.record, unit, sizeof(u.record)) == 0 &&
      std::memcmp(u.skillSet, skillSet, sizeof(u.skillSet)) == 0) {
    return false;
  }
  // The copy comes first because the bonus is rebuilt inside it; the HP and maximum HP for the
  // rebuild are read from the caller's record, which stays untouched.
  std::memcpy(static_cast<void*>(&u.record), unit, sizeof(u.record));
  std::memcpy(u.skillSet, skillSet, sizeof(u.skillSet));
  u.held = 1;
  // The values shown follow the skill set given with the unit, not the one the save holds for its id.
  dbCharaRebuildBonus(&u.record, u.skillSet, dbCharaGetHp(unit), dbCharaGetMaxHp(unit));
  return true;
}

void mspAdd(char* out, size_t size, const char* text) { uiAppendRaw(out, size, text); }

// Appends one number at a position inside the part. The number printed is always target; shown
// only decides the colour. With shown 120 and target 135, the text reads 135 in whatever colour
// menuEquipCompareColour picks for going from 120 to 135.
void mspValue(char* out, size_t size, int32_t x, int32_t y, int32_t shown, int32_t target, bool compared, int32_t neutral) {
  char line[64];
  const int32_t colour = compared ? menuEquipCompareColour(shown, target, neutral) : neutral;
  wndSprintf(line, "#FontPos[%d,%d]#FontColor[%u]%4d", x, y, static_cast<unsigned>(colour), target);
  mspAdd(out, size, line);
}

// A long name is drawn narrower so that it stays within 152 pixels.
void mspName(char* out, size_t size, const char* name) {
  const size_t length = name != nullptr ? std::strlen(name) : 0;
  // A character is reckoned at 9 pixels when the font width is 18, so up to 16 bytes (144 pixels)
  // keep the full width. For 20 bytes the factor is 152 / 180 = 0.84 and the width becomes 15. The
  // length is in bytes, so a multi-byte character counts more than once. An empty name skips the
  // division.
  const int32_t width = length > 0 ? static_cast<int32_t>(18.0f * std::min(1.0f, 152.0f / (9.0f * length))) : 18;
  char line[160];
  wndSprintf(line, "#FontPos[%d,%d]#FontSize[%d,22]", 9, -2, width);
  mspAdd(out, size, line);
  uiAppendText(out, size, name != nullptr ? name : "");
  // Back to the size mspPart gives the window, otherwise the numbers appended after the name would
  // be narrowed too.
  mspAdd(out, size, "#FontSize[18,22]");
}

// "To next" at (x, y): the amount right-aligned in ten places, or strMenu 43 at the last level.
void mspToNext(char* out, size_t size, int32_t x, int32_t y, bool last, int64_t needed) {
  char line[96];
  if (last) {
    const char* text = dbGetStrMenu(43);
    wndSprintf(line, "#FontPos[%d,%d]%10s", x, y, text != nullptr ? text : "");
  } else {
    // The amount arrives as a signed 64-bit value because experience beyond the requirement makes
    // the difference negative. Clamping turns that into 0 instead of a huge unsigned number, and
    // keeps the cast within 32 bits.
    wndSprintf(line, "#FontPos[%d,%d]%10u", x, y, static_cast<unsigned>(std::clamp<int64_t>(needed, 0, 0xffffffffLL)));
  }
  mspAdd(out, size, line);
}

// The parameter and resistance parts name their rows by icons: a badge with its word laid over it,
// in a framed column ruled between the rows. The parameter part has two columns, 94 pixels apart.
constexpr int32_t kMspParamBadges[2][4] = {{62, 64, 66, 69}, {63, 65, 67, 70}};
// Indexed by column, then row, exactly like the badges; an entry here is drawn on top of the badge
// with the same indices.
constexpr int32_t kMspParamWords[2][4] = {{73, 75, 77, 80}, {74, 76, 78, 81}};
constexpr int32_t kMspResistIcons[4] = {83, 84, 85, 86};
// The composed text uses the same 32 pixel step for its rows, so a change here has to be made in
// the compose functions as well, or values drift away from their icons.
constexpr float kMspRowStep = 32.0f;
constexpr float kMspIconColumnW = 34.0f;

// Draws the frame, then rules at 32, 64 and 96 pixels between the four rows, then the icons.
// Passing null for second leaves out the word layer, as the resistance part does.
void mspIconColumn(float x, float y, float h, float a, const int32_t* first, const int32_t* second) {
  uiDrawFrame9(x, y, 0.0f, a, kMspIconColumnW, h);
  for (int32_t row = 1; row < 4; ++row) uiDrawStrip8(x + 1.0f, y + kMspRowStep * row, 0.0f, a, kMspIconColumnW - 1.0f);
  for (int32_t row = 0; row < 4; ++row) {
    uiDrawIcon(first[row], x + 1.0f, y + kMspRowStep * row, 0.0f, a, 1.0f);
    if (second != nullptr) uiDrawIcon(second[row], x + 1.0f, y + kMspRowStep * row, 0.0f, a, 1.0f);
  }
}

// Draws the graphics of a part: gauges, level digits and icons. The numbers and names are markup
// composed separately in mspPartProc, so positions here and there have to match. Position and
// alpha are read from the window at each draw, which lets the graphics follow the fade.
void mspDraw(WndObject* win, const MenuStatusPaneData* d, int32_t part) {
  const stChara* unit = mspHeld(d->unit);
  if (unit == nullptr) return;
  float x = 0.0f, y = 0.0f;
  wndGetPos(win, &x, &y);
  const float a = wndGetAlpha(win);
  const stChara* compare = mspHeld(d->compare);
  const stChara* target = compare != nullptr ? compare : unit;
  if (part == kMspStatus) {
    // Level and level progress stay those of the held unit during a comparison, while the HP and
    // SP gauges below switch to the compare unit.
    uiDrawSpriteA(kMspLevelLabel, x + 186.0f, y + 10.0f, 0.0f, a);
    uiDrawDigits3(dbCharaGetLevel(unit), x + 236.0f, y + 21.0f, 0.0f, a);
    uiDrawGaugeWide(x + 81.0f, y + 33.0f, 0.0f, a, dbCharaGetLevelProgress(unit), 1.0f, 1.0f);
    // A maximum of zero gives an empty gauge instead of a division by zero; the cast to float
    // keeps the ratio from being truncated to 0 or 1.
    const int32_t maxHp = dbCharaGetMaxHp(target), maxSp = dbCharaGetMaxSp(target);
    uiDrawGauge(0, x + 55.0f, y + 58.0f, 0.0f, a, maxHp > 0 ? static_cast<float>(dbCharaGetHp(target)) / maxHp : 0.0f,
                1.0f, 1.0f, false);
    uiDrawGauge(1, x + 55.0f, y + 78.0f, 0.0f, a, maxSp > 0 ? static_cast<float>(dbCharaGetSp(target)) / maxSp : 0.0f,
                1.0f, 1.0f, false);
  } else if (part == kMspParams || part == kMspResist) {
    float w = 0.0f, h = 0.0f;
    wndGetSize(win, &w, &h);
    if (part == kMspResist) {
      mspIconColumn(x, y, h, a, kMspResistIcons, nullptr);
    } else {
      for (int32_t column = 0; column < 2; ++column)
        mspIconColumn(x + 94.0f * column, y, h, a, kMspParamBadges[column], kMspParamWords[column]);
    }
  } else if (part == kMspClass) {
    const int32_t classId = dbCharaGetClassId(target);
    // An id without a class header draws nothing, matching menuStatusPaneComposeClass, which
    // leaves the text empty in that case.
    if (dbSearchClassHeader(classId) == nullptr) return;
    const int32_t next = dbGetClassNextExp(classId);
    // Level and experience are looked up by class id rather than read from the unit. When no
    // further experience is required, the bar is drawn full.
    uiDrawGaugeWide(x + 81.0f, y + 38.0f, 0.0f, a, next > 0 ? dbGetClassExpRate(classId) : 1.0f, 1.0f, 1.0f);
    uiDrawSpriteA(kMspLevelLabel, x + 186.0f, y + 10.0f, 0.0f, a);
    uiDrawDigits3(dbGetClassLevel(classId), x + 236.0f, y + 21.0f, 0.0f, a);
  }
}

void mspResist(const stChara* unit, const stChara* compare, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  const stChara* target = compare != nullptr ? compare : unit;
  // Resistances are numbered from 1 while rows start at 0: row 2 shows resistance 3 at y = -3 + 64
  // = 61.
  for (int32_t n = 0; n < 4; ++n)
    mspValue(out, size, 30, -3 + 32 * n, dbCharaGetResist(unit, n + 1), dbCharaGetResist(target, n + 1),
             compare != nullptr, kMspParamNeutral);
}

// Shared by the four kinds of part, with the stored part number choosing what to compose or draw.
// Messages that arrive before mspPart has attached the user data are ignored.
int32_t mspPartProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  auto* p = static_cast<MenuStatusPartData*>(wndGetUserData(win));
  if (p == nullptr) return 0;
  if (msg == kWndMsgComposeText && b != 0) {
    const MenuStatusPaneData* d = mspPaneData(p->head);
    if (d == nullptr) return 0;
    // For this message b carries the address of the text buffer, which the compose functions treat
    // as kWndMarkupSize bytes long.
    char* out = reinterpret_cast<char*>(b);
    const stChara* unit = mspHeld(d->unit);
    const stChara* compare = mspHeld(d->compare);
    if (p->part == kMspStatus) menuStatusPaneComposeStatus(unit, compare, out, kWndMarkupSize);
    if (p->part == kMspParams) menuStatusPaneComposeParams(unit, compare, out, kWndMarkupSize);
    if (p->part == kMspResist) mspResist(unit, compare, out, kWndMarkupSize);
    if (p->part == kMspClass) menuStatusPaneComposeClass(unit, compare, out, kWndMarkupSize);
  } else if (msg == kWndMsgDrawAfterBack) {
    if (const MenuStatusPaneData* d = mspPaneData(p->head)) mspDraw(win, d, p->part);
  } else if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) {
    uiCommonRelease(win);
  }
  return 0;
}

// Creates one part window at the given position. The data block is freed here if the window cannot
// be created, since no window would then hold it.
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
  // No transition of its own: the head drives the fade by setting the alpha of the parts.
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
  // Starts invisible, so the part does not show at full strength before the first tick of the
  // head.
  wndSetAlpha(win, 0.0f);
  return win;
}

// Makes the parts compose their text again after mspHold reported a change. The graphics need no
// such call for new values, as mspDraw reads the pane data directly.
void mspInvalidate(MenuStatusPaneData* d) {
  for (WndObject* part : d->parts)
    if (part != nullptr) wndInvalidate(part);
}

int32_t mspHeadProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  MenuStatusPaneData* d = mspPaneData(win);
  if (d == nullptr) return 0;
  if (msg == kWndMsgTick) {
    const float fps = frameRateGet();
    // Scales the fade to a 60 frames per second base: at 30 fps the step is 2, so each tick adds
    // 0.1 instead of 0.05. Fading in takes about a third of a second, fading out half that. A rate
    // of 1 or less falls back to a step of 1, which also avoids dividing by zero.
    const float step = fps > 1.0f ? 60.0f / fps : 1.0f;
    if (d->closing != 0) {
      d->alpha -= 0.1f * step;
      if (d->alpha < 0.0f) {
        // Return at once, because closing the window can release d and the loop below would still
        // read it.
        wndClose(win);
        return 0;
      }
    } else {
      d->alpha = std::min(1.0f, d->alpha + 0.05f * step);
    }
    for (WndObject* part : d->parts)
      if (part != nullptr) wndSetAlpha(part, std::clamp(d->alpha, 0.0f, 1.0f));
  } else if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) {
    // The parts read this data through the head, so they are closed before it is released.
    for (WndObject*& part : d->parts)
      if (part != nullptr) part = wndClose(part);
    uiCommonRelease(win);
  }
  return 0;
}

}  // namespace

// Writes the name, the experience to the next level and the HP and SP lines. Name, HP and SP come
// from the compare unit when there is one; the experience always comes from the unit. Without a
// unit the text is left empty.
void menuStatusPaneComposeStatus(const stChara* unit, const stChara* compare, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  if (unit == nullptr) return;
  const stChara* target = compare != nullptr ? compare : unit;
  mspName(out, size, dbCharaGetName(target));
  mspToNext(out, size, 158, 23, dbCharaIsMaxLevel(unit),
            static_cast<int64_t>(dbCharaGetNextLevelExp(unit)) - static_cast<int64_t>(dbCharaGetExp(unit)));
  char line[160];
  // Appends a current / maximum line. With a compare unit the colour reflects the two maxima, and
  // the low HP colours are not used. Otherwise HP changes colour below a quarter: with a maximum
  // of 1000, 0 gives 19, 249 gives 18 and 250 gives 17. SP keeps its plain colour.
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

// Takes the class from the compare unit when present, so a class preview shows the new class.
// Unlike the status part, the remaining experience follows the compared unit too, through its
// class id.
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
  // The order within each array has to match the rows of kMspParamBadges and kMspParamWords, as
  // nothing else ties a value to its icon. The text columns at x = 30 and 124 are 94 pixels apart,
  // the same as the icon columns.
  static constexpr int32_t kLeft[4] = {kParamAttack, kParamMagicAttack, kParamSpeed, kParamAccuracy2};
  static constexpr int32_t kRight[4] = {kParamDefense, kParamMagicDefense, kParamAccuracy, kParamMove};
  for (int32_t row = 0; row < 4; ++row) {
    mspValue(out, size, 30, -3 + 32 * row, dbCharaGetParam(unit, kLeft[row]), dbCharaGetParam(target, kLeft[row]),
             compare != nullptr, kMspParamNeutral);
    mspValue(out, size, 124, -3 + 32 * row, dbCharaGetParam(unit, kRight[row]), dbCharaGetParam(target, kRight[row]),
             compare != nullptr, kMspParamNeutral);
  }
}

// Returns the head window, or null when the data or the head cannot be created. A null unit or
// skill set still makes a pane, which stays blank until menuStatusPaneSetChara supplies both.
WndObject* menuStatusPaneCreate(const stChara* unit, const uint8_t* skillSet, float x, float y, int32_t layout) {
  auto* d = static_cast<MenuStatusPaneData*>(uiAllocData(sizeof(MenuStatusPaneData), "Resource"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  d->layout = layout != 0 ? 1 : 0;
  mspHold(d->unit, unit, skillSet);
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
  // The compact layout (the party screen's) sits lower and leaves the class part out; its parts stand
  // close enough that the parameter rows end above the key guide's band (496).
  if (d->layout == 0) {
    // Part positions are computed once from x and y, and the head's procedure does not move them
    // afterwards. A part that fails to be created leaves a null entry and the pane carries on
    // without it.
    d->parts[kMspStatus] = mspPart(head, kMspStatus, x + 32.0f, y + 124.0f, 290.0f, 106.0f);
    d->parts[kMspClass] = mspPart(head, kMspClass, x + 32.0f, y + 239.0f, 290.0f, 66.0f);
    d->parts[kMspParams] = mspPart(head, kMspParams, x + 32.0f, y + 312.0f, 189.0f, 131.0f);
    d->parts[kMspResist] = mspPart(head, kMspResist, x + 228.0f, y + 312.0f, 95.0f, 131.0f);
  } else {
    d->parts[kMspStatus] = mspPart(head, kMspStatus, x + 42.0f, y + 254.0f, 290.0f, 106.0f);
    d->parts[kMspParams] = mspPart(head, kMspParams, x + 42.0f, y + 364.0f, 189.0f, 131.0f);
    d->parts[kMspResist] = mspPart(head, kMspResist, x + 238.0f, y + 364.0f, 95.0f, 131.0f);
  }
  return head;
}

void menuStatusPaneSetChara(WndObject* pane, const stChara* unit, const uint8_t* skillSet) {
  MenuStatusPaneData* d = mspPaneData(pane);
  if (d != nullptr && mspHold(d->unit, unit, skillSet)) mspInvalidate(d);
}

// Passing null for either argument ends the comparison, and the parts go back to the unit's own
// values in neutral colours.
void menuStatusPaneSetCompare(WndObject* pane, const stChara* compare, const uint8_t* skillSet) {
  MenuStatusPaneData* d = mspPaneData(pane);
  if (d != nullptr && mspHold(d->compare, compare, skillSet)) mspInvalidate(d);
}

// The pointer leads into the pane's own copy: it is valid only while the pane exists, its contents
// change with the next menuStatusPaneSetChara, and its bonus is the rebuilt one.
const stChara* menuStatusPaneGetChara(const WndObject* pane) {
  const MenuStatusPaneData* d = mspPaneData(pane);
  return d != nullptr ? mspHeld(d->unit) : nullptr;
}

const stChara* menuStatusPaneGetCompare(const WndObject* pane) {
  const MenuStatusPaneData* d = mspPaneData(pane);
  return d != nullptr ? mspHeld(d->compare) : nullptr;
}

WndObject* menuStatusPanePart(const WndObject* pane, int32_t part) {
  const MenuStatusPaneData* d = mspPaneData(pane);
  return d != nullptr && part >= 0 && part < kMspParts ? d->parts[part] : nullptr;
}

// Only starts the fade-out from the current alpha; the head closes itself in a later tick. Null is
// returned so the caller can overwrite its pointer, which must not be relied on once the fade is
// running.
WndObject* menuStatusPaneClose(WndObject* pane) {
  MenuStatusPaneData* d = mspPaneData(pane);
  if (d == nullptr) return nullptr;
  d->closing = 1;
  return nullptr;
}
