/*
 * Turns one game record into a line of text markup and keeps a small window showing it. The
 * creators fill a data block with record pointer, kind and flags, and the setters swap those
 * fields and invalidate the window. When the window asks for its text, the procedure hands the
 * block to a dispatcher that picks the composer for the kind. Item and skill lines are also public
 * functions that work without a window. Composers append to a bounded buffer and place columns
 * with position tags, so the parts of a line need not be written from left to right.
 */
#include "ui/common/UiNamePlate.h"

#include <cstdio>

#include "database/paths/DbLookups.h"
#include "database/state/DbChara.h"
#include "database/state/DbDecision.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbInventory.h"
#include "database/state/DbProgress.h"
#include "database/state/DbRecordRules.h"
#include "database/state/DbSkills.h"
#include "database/tables/DbTables.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/text/WndText.h"

namespace {

constexpr size_t kLineSize = 256;
constexpr int32_t kHeadColour = 7;
constexpr int32_t kHeadColourAlt = 25;
constexpr int32_t kMarkColour = 12;
constexpr int32_t kSpecialCountColour = 7;
// Grade icon for a null skill or one of icon class 0.
constexpr int32_t kGradeNone = 139;
constexpr int32_t kIconWidth = 32;
constexpr float kNameFitWidth = 150.0f;
// Item columns.
constexpr int32_t kCountX = 261;
constexpr int32_t kNewMarkX = 268;
constexpr int32_t kPriceX = 291;
constexpr int32_t kCurrencyText = 12;
// Skill columns, from the line's start.
constexpr int32_t kSkillNumberX = 300;
constexpr int32_t kSkillSpecialIconX = 298;
constexpr int32_t kSkillSpecialWideX = 304;
constexpr int32_t kSkillGradeX = 330;
constexpr int32_t kNoSkillText = 41;
// Dungeon columns.
constexpr int32_t kDungeonFlagX = 320;
constexpr int32_t kDungeonEffectX = 350;

UiSimpleNameData* plateData(const WndObject* plate) { return static_cast<UiSimpleNameData*>(uiCommonData(plate)); }

// Our own markup with numbers only; the game text goes through uiAppendText.
void appendf(char* out, size_t size, const char* fmt, int32_t a, int32_t b = 0, int32_t c = 0) {
  // The longest pattern used here has 35 fixed characters plus three numbers, one of them the
  // single-digit colour, so 64 bytes hold it. A longer pattern would be cut by snprintf and could
  // lose the end of a tag; enlarge the buffer with it.
  char part[64];
  std::snprintf(part, sizeof(part), fmt, a, b, c);
  uiAppendRaw(out, size, part);
}

void appendPos(char* out, size_t size, int32_t x) { appendf(out, size, "#FontPos[%d,@]", x); }
void appendIconAt(char* out, size_t size, int32_t x, int32_t icon) {
  appendf(out, size, "#FontPos[%d,@]#Icon[%d]", x, icon);
}

// Classes 1 to 3 give icons 201 to 203, and 4 or more all give 204. Class 0 must leave early,
// since 200 is not its icon.
int32_t skillGradeIcon(const stSkill* skill) {
  const int32_t grade = skill != nullptr ? dbSkillGetIconClass(skill) : 0;
  if (grade == 0) return kGradeNone;
  return 200 + (grade < 4 ? grade : 4);
}

// Type 10 counts in every group, type 7 only in group 2. The skill must not be null here.
bool isSpecialUse(const stSkill* skill) {
  const int32_t type = dbSkillGetType(skill);
  return (dbSkillGetGroup(skill) == 2 && type == 7) || type == 10;
}

// Squeezes a long name by narrowing its font cell while the height stays the same. With a cell 20
// wide and a fit factor of 0.75 the name is written in cells 15 wide. A null character leaves the
// line empty unless the flag asks for the first player.
void composeChara(const WndObject* plate, char* out, size_t size, const stChara* chara, uint32_t flags) {
  if (chara == nullptr && (flags & kUiNameFirstPlayer) != 0) chara = dbSearchCharaPlayer(0);
  if (chara == nullptr) return;
  if ((flags & kUiNameIcon) != 0) appendf(out, size, "#Icon[%d]#FontPos[%d,@]", dbCharaGetCategoryIcon(chara), kIconWidth);
  const char* name = dbCharaGetName(chara);
  float scale = wndTextFitScale(plate, kNameFitWidth, name);
  // A factor above 1 would stretch short names, so the cell is never wider than the window's own.
  if (scale > 1.0f) scale = 1.0f;
  float w = 0.0f, h = 0.0f;
  wndGetFontCell(plate, &w, &h);
  const auto cellW = static_cast<int32_t>(w), cellH = static_cast<int32_t>(h);
  const bool padded = (flags & kUiNamePadded) != 0;
  if (padded) uiAppendRaw(out, size, " ");
  appendf(out, size, "#FontSize[%d,%d]", static_cast<int32_t>(scale * w), cellH);
  uiAppendText(out, size, name);
  // Puts the normal cell back, so that the closing space and whatever follows are not narrowed
  // too.
  appendf(out, size, "#FontSize[%d,%d]", cellW, cellH);
  if (padded) uiAppendRaw(out, size, " ");
}

void composeArea(char* out, size_t size, const stArea* area, uint32_t flags) {
  if ((flags & kUiNamePadded) != 0) uiAppendRaw(out, size, " ");
  uiAppendText(out, size, area != nullptr ? dbAreaGetName(area) : dbItemGetName(dbGetItem(0)));
}

void composeDungeon(char* out, size_t size, const stDungeon* dungeon, uint32_t flags) {
  if (dungeon == nullptr) {
    uiAppendText(out, size, dbItemGetName(dbGetItem(0)));
    return;
  }
  uiAppendText(out, size, dbDungeonGetName(dungeon));
  DbDungeonModifier effect;
  // The modifier is read only after the lookup has returned true; before that, effect holds
  // nothing usable. Keep the flag and the lookup in front of the icon call.
  if ((flags & kUiNameDungeonEffect) != 0 && dbDungeonGetModifier(dungeon, &effect)) {
    appendIconAt(out, size, kDungeonEffectX, dbModifierIcon(&effect));
  }
  // Written after the effect icon although its column, 320, lies left of 350: the position tag
  // decides the place, not the order.
  if ((flags & kUiNameGrade) != 0 && dbIsDungeonFlag6(dungeon)) {
    appendIconAt(out, size, kDungeonFlagX, static_cast<int32_t>(kUiIconDungeonFlag));
  }
}

// Guards the casts in composePlate. The pointer has no type of its own, so a record whose kind
// differs from the plate's is treated as null and the composer takes its path for no record.
const void* subjectOf(const UiSimpleNameData& d) { return d.subjectKind == d.kind ? d.subject : nullptr; }

// Needs a buffer of at least one byte, because the terminator is written before anything else. An
// unknown kind leaves the line empty.
void composePlate(const WndObject* plate, const UiSimpleNameData& d, char* out, size_t size) {
  out[0] = '\0';
  const void* subject = subjectOf(d);
  switch (d.kind) {
    case kUiNameKindItem:
      uiComposeItemName(out, size, static_cast<const stItem*>(subject), d.flags, 0);
      break;
    case kUiNameKindChara:
      composeChara(plate, out, size, static_cast<const stChara*>(subject), d.flags);
      break;
    case kUiNameKindSkill:
      uiComposeSkillName(out, size, static_cast<const stSkill*>(subject), d.flags, 0, d.chara);
      break;
    case kUiNameKindArea:
      composeArea(out, size, static_cast<const stArea*>(subject), d.flags);
      break;
    case kUiNameKindDungeon:
      composeDungeon(out, size, static_cast<const stDungeon*>(subject), d.flags);
      break;
    default:
      break;
  }
}

// Per-kind settings applied once, at creation.
struct KindLook {
  const char* name;
  float headY;
  int32_t cellW, cellH;  // 0: the window's default font
};

KindLook lookOf(int32_t kind) {
  switch (kind) {
    case kUiNameKindItem: return {"SimpleItemNameWindow", 0.0f, 18, 22};
    case kUiNameKindChara: return {"SimpleCharaNameWindow", -2.0f, 20, 24};
    case kUiNameKindSkill: return {"SimpleSkillNameWindow", 0.0f, 18, 22};
    case kUiNameKindArea: return {"SimpleAreaNameWindow", 0.0f, 0, 0};
    // Dungeon plates and any unlisted kind end up here.
    default: return {"SimpleDungeonNameWindow", 0.0f, 0, 0};
  }
}

// Shared by all five creators. The block is allocated first and belongs to this function until the
// window exists; from then on the window procedure releases it. The subject and chara pointers are
// stored as they are, so both records must stay valid while the plate can still compose them.
WndObject* create(int32_t kind, float x, float y, float w, float h, const void* subject, const stChara* chara,
                  uint32_t flags, int32_t frameType) {
  auto* d = static_cast<UiSimpleNameData*>(uiAllocData(sizeof(UiSimpleNameData), "UI_SimpleNameWindowData"));
  if (d == nullptr) return nullptr;
  const KindLook look = lookOf(kind);
  // Only -1 and below ask for a fitted width; the window then starts at width 0 with the
  // auto-width style. A value such as -0.5 is passed on unchanged.
  const bool autoWidth = w <= -1.0f;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = look.name;
  desc.style = (autoWidth ? kWndStyleAutoWidth : 0) | ((flags & kUiNameRule) != 0 ? kWndStyleRules : 0);
  desc.frameType = frameType;
  desc.x = x;
  desc.y = y;
  desc.w = autoWidth ? 0.0f : w;
  desc.h = h;
  desc.proc = uiSimpleNameProc;
  desc.transProc = (flags & kUiNameTransition) != 0 ? nullptr : wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    // No window took the block over, so nobody else would free it.
    uiFreeData(d);
    return nullptr;
  }
  // The fields are filled before the block is attached, so the procedure cannot read a half-filled
  // one.
  d->flags = flags;
  d->subject = subject;
  d->subjectKind = kind;
  d->chara = chara;
  d->kind = kind;
  wndSetUserData(win, d);
  const bool altColour = kind == kUiNameKindChara && (flags & kUiNameHeadColour25) != 0;
  wndSetTextColour(win, altColour ? kHeadColourAlt : kHeadColour);
  wndSetText(win, "", 0.0f, look.headY, nullptr);
  if (look.cellW > 0) wndSetFont(win, 0, look.cellW, look.cellH);
  return win;
}

// Writes both kinds together, which keeps subjectOf from rejecting the new record. A plate can
// change kind this way, but its window name, font and head position remain those chosen at
// creation.
void setSubject(WndObject* plate, int32_t kind, const void* subject) {
  UiSimpleNameData* d = plateData(plate);
  if (d == nullptr) return;
  d->subject = subject;
  d->subjectKind = kind;
  d->kind = kind;
  wndInvalidate(plate);
}

}  // namespace

WndObject* uiSimpleItemNameCreate(float x, float y, float w, float h, const stItem* item, uint32_t flags,
                                  int32_t frameType) {
  return create(kUiNameKindItem, x, y, w, h, item, nullptr, flags, frameType);
}

WndObject* uiSimpleCharaNameCreate(float x, float y, float w, float h, const stChara* chara, uint32_t flags,
                                   int32_t frameType) {
  return create(kUiNameKindChara, x, y, w, h, chara, nullptr, flags, frameType);
}

WndObject* uiSimpleSkillNameCreate(float x, float y, float w, float h, const stSkill* skill, uint32_t flags,
                                   int32_t frameType, const stChara* chara) {
  return create(kUiNameKindSkill, x, y, w, h, skill, chara, flags, frameType);
}

WndObject* uiSimpleAreaNameCreate(float x, float y, float w, float h, const stArea* area, uint32_t flags,
                                  int32_t frameType) {
  return create(kUiNameKindArea, x, y, w, h, area, nullptr, flags, frameType);
}

WndObject* uiSimpleDungeonNameCreate(float x, float y, float w, float h, const stDungeon* dungeon, uint32_t flags,
                                     int32_t frameType) {
  return create(kUiNameKindDungeon, x, y, w, h, dungeon, nullptr, flags, frameType);
}

void uiSimpleNameSetItem(WndObject* plate, const stItem* item) { setSubject(plate, kUiNameKindItem, item); }
void uiSimpleNameSetChara(WndObject* plate, const stChara* chara) { setSubject(plate, kUiNameKindChara, chara); }
void uiSimpleNameSetArea(WndObject* plate, const stArea* area) { setSubject(plate, kUiNameKindArea, area); }

void uiSimpleNameSetSkill(WndObject* plate, const stSkill* skill, const stChara* chara) {
  // Stored before setSubject, so the block is complete when the window is invalidated. A null
  // chara returns the plate to the skill's own cost.
  if (UiSimpleNameData* d = plateData(plate)) d->chara = chara;
  setSubject(plate, kUiNameKindSkill, skill);
}

void uiSimpleNameSetDungeon(WndObject* plate, const stDungeon* dungeon, uint32_t flags) {
  if (UiSimpleNameData* d = plateData(plate)) d->flags = flags;
  setSubject(plate, kUiNameKindDungeon, dungeon);
}

// Flags read only in create, such as the rule, the transition and the head colour, have no effect
// when changed here.
void uiSimpleNameSetFlags(WndObject* plate, uint32_t flags) {
  UiSimpleNameData* d = plateData(plate);
  if (d == nullptr) return;
  d->flags = flags;
  wndInvalidate(plate);
}

WndObject* uiSimpleNameClose(WndObject* plate) {
  if (plate == nullptr) return nullptr;
  return uiCommonClose(plate);
}

bool uiSimpleNameCompose(const WndObject* plate, char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  // The buffer is emptied before the block is checked, so a false return for a missing block still
  // leaves a valid empty string.
  out[0] = '\0';
  const UiSimpleNameData* d = plateData(plate);
  if (d == nullptr) return false;
  composePlate(plate, *d, out, size);
  return true;
}

// Only the start of the line follows x. The count, mark and price columns are fixed, unlike those
// of the skill line, which all move with x.
bool uiComposeItemName(char* out, size_t size, const stItem* item, uint32_t flags, int32_t x) {
  if (out == nullptr) return false;
  if (size == 0) return true;
  out[0] = '\0';
  appendPos(out, size, x);
  // Item 0 stands for no item. Its name is written, in colour 12 if asked, but the icon, count,
  // price and mark are left out.
  if (item == nullptr) item = dbGetItem(0);
  const int32_t id = dbItemGetId(item);
  if ((flags & kUiNameColour12) != 0) appendf(out, size, "#FontColor[%d]", kMarkColour);
  if ((flags & kUiNameIcon) != 0 && id != 0) {
    appendf(out, size, "#Icon[%d]", dbGetItemCategoryIcon(dbItemGetCategory(item)));
  }
  uiAppendText(out, size, dbItemGetName(item));
  if (id == 0) return true;
  int32_t count = 0;
  bool isNew = false;
  // A failed lookup means none held and not new, whatever it left in the two outputs.
  if (!dbGetInventoryEntry(id, &count, &isNew, nullptr)) {
    count = 0;
    isNew = false;
  }
  if ((flags & kUiNameCount) != 0) appendf(out, size, "#FontPos[%d,@]%2d", kCountX, count);
  const uint32_t prices[] = {kUiNameBuyPrice, kUiNameSellPrice};
  // Both prices use column 291, so with both flags set they land on the same spot, buy price
  // first.
  for (uint32_t priceFlag : prices) {
    if ((flags & priceFlag) == 0) continue;
    const uint32_t price = priceFlag == kUiNameBuyPrice ? dbItemGetPrice(item) : dbItemGetSellPrice(item);
    char part[48];
    std::snprintf(part, sizeof(part), "#FontPos[%d,@]%10u", kPriceX, price);  // a price is never negative
    uiAppendRaw(out, size, part);
    uiAppendText(out, size, dbGetStrSystem(kCurrencyText));
  }
  // In the shop the mark is the stock's, not the bag's.
  const bool mark = (flags & kUiNameBuyPrice) != 0 ? dbIsShopItemNew(id) : isNew;
  if ((flags & kUiNameIcon) != 0 && (flags & kUiNameNewMark) != 0 && mark) {
    appendIconAt(out, size, kNewMarkX, static_cast<int32_t>(kUiIconNewMark));
  }
  return true;
}

bool uiComposeSkillName(char* out, size_t size, const stSkill* skill, uint32_t flags, int32_t x,
                        const stChara* chara) {
  if (out == nullptr) return false;
  if (size == 0) return true;
  out[0] = '\0';
  appendPos(out, size, x);
  // A null skill has three outcomes: the menu text if the flag asks for it, else skill 0, else a
  // line with nothing but the position tag.
  if (skill == nullptr) {
    if ((flags & kUiNameEmptyText) != 0) {
      uiAppendText(out, size, dbGetStrMenu(kNoSkillText));
      return true;
    }
    skill = dbGetSkill(0);
    if (skill == nullptr) return true;
  }
  // The empty skill shows its name alone.
  const bool real = dbSkillGetId(skill) != 0;
  if (real) {
    // Moves the name right by one icon width when a grade icon comes first. With x = 0, the skill
    // icon alone puts the name at 32, and both icons put it at 64. A grade icon alone sets no
    // position, so the name simply follows it.
    int32_t shift = 0;
    if ((flags & kUiNameColour12) != 0) appendf(out, size, "#FontColor[%d]", kMarkColour);
    if ((flags & kUiNameGrade) != 0) {
      appendf(out, size, "#Icon[%d]", skillGradeIcon(skill));
      shift = kIconWidth;
    }
    if ((flags & kUiNameIcon) != 0) {
      appendf(out, size, "#Icon[%d]#FontPos[%d,@]", dbSkillGetIcon(skill), x + kIconWidth + shift);
    }
  }
  uiAppendText(out, size, (flags & kUiNameDisplayName) != 0 ? dbSkillGetDisplayName(skill) : dbSkillGetName(skill));
  if (!real) return true;
  if ((flags & kUiNameCost) != 0) {
    // A given character supplies the cost, which may differ from the skill's own value.
    const int32_t cost = chara != nullptr ? dbCharaGetSkillCost(chara, skill, nullptr) : dbSkillGetCost(skill);
    appendf(out, size, "#FontPos[%d,@]%5d", x + kSkillNumberX, cost);
  }
  if ((flags & kUiNameSkillValue) != 0) {
    // Same column as the cost above; the two flags are alternatives for one place.
    appendf(out, size, "#FontPos[%d,@]%5d", x + kSkillNumberX, dbSkillGetSlotCost(skill));
  }
  if ((flags & kUiNameSpecialUse) != 0) {
    if (isSpecialUse(skill)) {
      const int32_t n = dbSkillGetValue21(skill);
      appendIconAt(out, size, x + kSkillSpecialIconX, static_cast<int32_t>(kUiIconSpecialUse));
      appendf(out, size, "#FontColor[%d]#FontPos[%d,@]%2d#FontColorB", kSpecialCountColour,
              x + (n > 9 ? kSkillSpecialWideX : kSkillNumberX), n);
    }
    // Drawn for every real skill under this flag, special use or not.
    appendIconAt(out, size, x + kSkillGradeX, skillGradeIcon(skill));
  }
  return true;
}

int32_t uiSimpleNameProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  switch (msg) {
    case kWndMsgComposeText: {
      auto* markup = reinterpret_cast<char*>(b);
      const UiSimpleNameData* d = plateData(win);
      wndSetEdging(win, true);
      if (markup == nullptr || d == nullptr) break;
      // composePlate clears its buffer first, so it gets a local one. Composing straight into
      // markup would wipe whatever is already there.
      char line[kLineSize];
      composePlate(win, *d, line, sizeof(line));
      uiAppendRaw(markup, kWndMarkupSize, line);
      break;
    }
    // Either message ends the plate's hold on its block, so later calls must be ready to find
    // none.
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      uiCommonRelease(win);
      break;
    case kWndMsgValueChanged:
    case kWndMsgUserDataChanged:
    case kWndMsgTick:
      wndInvalidate(win);
      break;
    default:
      break;
  }
  return 0;
}
