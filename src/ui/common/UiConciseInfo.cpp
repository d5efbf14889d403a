/*
 * Shows a row of party faces above the current member's parameters, and beside them the values
 * that member would have with a given item. A single block, reached through g_data, holds the
 * members, cursor, values, sprites and window handles. Opening makes just the main window; its
 * tick then builds the face and parameter windows, and after a close request it waits for the face
 * row to fold before tearing everything down. Changing the member or the item recomputes the
 * values, picks the rise and fall marks from them and has the text composed again. A block made by
 * the init call survives closing, while one made by opening is freed with the panel.
 */
#include "ui/common/UiConciseInfo.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbParty.h"
#include "database/state/DbRecordRules.h"
#include "database/tables/DbTables.h"
#include "runtime/pad/Pad.h"
#include "runtime/util/TextFormat.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiDraw.h"
#include "ui/sprite/UiMarks.h"

namespace {

constexpr uint32_t kNextButton = 0x200;
constexpr uint32_t kPreviousButton = 0x100;
constexpr int32_t kPageSound = 4;
constexpr int32_t kEquipSlots = 11;
// Slot kinds 0 to 10 are equipment, matching the eleven slots that conciseInfoWears searches.
constexpr uint32_t kConciseInfoNotEquipment = 11;
constexpr int32_t kFaceRowHeight = 104;
constexpr float kAbilityGap = 2.0f;
constexpr int32_t kPanelFrame = 5;
constexpr uint32_t kAbilityStyle = kWndStyleRules;
constexpr int32_t kConciseInfoTextColour = 7;
constexpr int32_t kRiseColour = 10;
constexpr int32_t kFallColour = 11;
constexpr int32_t kPercentText = 20;  // shop text after a resistance
constexpr float kGrey = 105.0f / 255.0f;
constexpr int32_t kNarrowFaces = 5;
constexpr int32_t kWideFaces = 6;
// Mark sheet pieces (uiMarkRect kinds) of the arrows, the wear marks and the rise and fall marks.
constexpr int32_t kLeftArrowRect = 1, kRightArrowRect = 2, kCanWearRect = 3, kRiseRect = 4, kWornRect = 5,
                  kFallRect = 6;

// One entry of the layout tables, relative to the parameter window's client area. The wide layout
// uses three columns 180 pixels apart and the narrow one two; rows are 40 pixels apart in both.
struct ConciseInfoRow {
  uint32_t icon1, icon2;  // icon2 0: a resistance row
  int32_t wideX, wideY, narrowX, narrowY;
};
// Value rows by value index (index 1, parameter 2, has no row), then the four resistances.
constexpr ConciseInfoRow kValueRows[kConciseValueCount] = {
    {60, 71, 0, 42, 0, 42},      {0, 0, 0, 0, 0, 0},          {62, 73, 0, 82, 0, 82},
    {63, 74, 180, 82, 180, 82},  {64, 75, 360, 82, 0, 122},   {65, 76, 0, 122, 180, 122},
    {66, 77, 180, 122, 0, 162},  {67, 78, 360, 122, 180, 162}, {68, 79, 0, 162, 0, 202},
    {69, 80, 180, 162, 180, 202}, {70, 81, 360, 162, 0, 242}};
constexpr ConciseInfoRow kResistRows[kConciseResistCount] = {
    {83, 0, 0, 222, 0, 302}, {84, 0, 180, 222, 180, 302}, {85, 0, 0, 262, 0, 342}, {86, 0, 180, 262, 180, 342}};
// Runs parallel to kValueRows: the same index must mean the same value in both tables. Index 1 has
// neither a drawn row nor a computed value.
constexpr int32_t kValueParams[kConciseValueCount] = {kParamMaxHp,       kParamMaxSp,       kParamAttack,
                                                      kParamDefense,     kParamMagicAttack, kParamMagicDefense,
                                                      kParamSpeed,       kParamAccuracy,    kParam9,
                                                      kParamAccuracy2,   kParamMove};
// The four resistances are read as consecutive parameter numbers from here on.
constexpr int32_t kFirstResistParam = kParamResist0 + 1;
// Size of the array the preview fills, which is indexed by parameter number. It has to cover every
// number in kValueParams and the last resistance.
constexpr int32_t kParamCount = 22;

ConciseUnitInfoData* g_data = nullptr;
// Kept outside the block so that it can be set before a panel exists; opening copies it into the
// block.
TextureRecord* g_markSheet = nullptr;

bool narrow(const ConciseUnitInfoData& d) { return (d.flags & kConciseNarrow) != 0; }
int32_t visibleFaces(const ConciseUnitInfoData& d) { return narrow(d) ? kNarrowFaces : kWideFaces; }
// An index into members. With top 5 and cursor 2 of 8 members it is 7. The test for an empty list
// also keeps the modulo from dividing by zero.
int32_t currentIndex(const ConciseUnitInfoData& d) {
  return d.count == 0 ? 0 : (d.top + d.cursor) % static_cast<int32_t>(d.count);
}
stChara* currentMember(const ConciseUnitInfoData& d) { return d.count == 0 ? nullptr : d.members[currentIndex(d)]; }
int32_t rowX(const ConciseUnitInfoData& d, const ConciseInfoRow& r) { return narrow(d) ? r.narrowX : r.wideX; }
int32_t rowY(const ConciseUnitInfoData& d, const ConciseInfoRow& r) { return narrow(d) ? r.narrowY : r.wideY; }

ConciseUnitInfoData* allocBlock() {
  auto* d = static_cast<ConciseUnitInfoData*>(uiAllocData(sizeof(ConciseUnitInfoData), "conciseUnitInfoData"));
  if (d != nullptr) d->state = kConciseClosed;
  return d;
}

// The global is cleared before the block goes, so code that checks g_data cannot reach freed
// memory. References a caller still holds are dead afterwards, so it must not touch them.
void freeBlock() {
  ConciseUnitInfoData* d = g_data;
  g_data = nullptr;
  uiFreeData(d);
}

bool conciseInfoIsEquipment(const stItem* item) {
  return item != nullptr && !dbItemIsEmpty(item) && dbItemGetSlotKind(item) < kConciseInfoNotEquipment;
}

// The values of the current member, and what they would be with the item in its slot. Without an
// item the member can wear, the values after are the values themselves, so no row shows a change.
void computeValues(ConciseUnitInfoData& d) {
  // Without a member everything stays 0, and the skipped parameter at index 1 is 0 in either case.
  std::memset(d.values, 0, sizeof d.values);
  std::memset(d.resists, 0, sizeof d.resists);
  stChara* member = currentMember(d);
  if (member != nullptr) {
    for (int32_t i = 0; i < kConciseValueCount; ++i) {
      if (kValueParams[i] != kParamMaxSp) d.values[i] = dbCharaGetParam(member, kValueParams[i]);
    }
    for (int32_t i = 0; i < kConciseResistCount; ++i) d.resists[i] = dbCharaGetParam(member, kFirstResistParam + i);
  }
  std::memcpy(d.valuesAfter, d.values, sizeof d.values);
  std::memcpy(d.resistsAfter, d.resists, sizeof d.resists);
  // Whom the item is meant for, as the status change panel asks; only a roster record can try it on.
  if (member == nullptr || !conciseInfoIsEquipment(d.item) || !dbItemIsEquipFor(d.item, dbCharaGetId(member)) ||
      !dbCharaIsWritable(member))
    return;
  // Filled by parameter number, not by value index, hence the lookup through kValueParams when
  // copying out.
  int32_t after[kParamCount] = {};
  dbCharaPreviewParams(member, static_cast<int32_t>(dbItemGetSlotKind(d.item)), d.item, after);
  for (int32_t i = 0; i < kConciseValueCount; ++i) {
    if (kValueParams[i] != kParamMaxSp) d.valuesAfter[i] = after[kValueParams[i]];
  }
  for (int32_t i = 0; i < kConciseResistCount; ++i) d.resistsAfter[i] = after[kFirstResistParam + i];
}

// Cuts one piece out of the mark sheet at its natural size. The arrows are placed by their top
// left corner and ask for that pivot; the other marks keep the one sprDrawParamInit gives them.
void markPiece(SpriteDrawParam* sprite, TextureRecord* sheet, int32_t kind, bool topLeftPivot) {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  uiMarkRect(kind, &x0, &y0, &x1, &y1);
  sprDrawParamInit(sprite, static_cast<float>(x1 - x0), static_cast<float>(y1 - y0));
  if (topLeftPivot) sprite->pivotX = sprite->pivotY = 0.0f;
  sprDrawParamSetTexture(sprite, sheet, x0, y0, x1 - x0, y1 - y0);
}

// Every change sprite takes the rise or the fall piece of its row's change.
void setChangeSprites(ConciseUnitInfoData& d) {
  if (d.markTexture == nullptr) return;
  for (int32_t i = 0; i < kConciseChangeCount; ++i) {
    // The change sprites hold the values first and the resistances after them, so with eleven
    // values index 12 is resistance 1.
    const bool value = i < kConciseValueCount;
    const int32_t now = value ? d.values[i] : d.resists[i - kConciseValueCount];
    const int32_t after = value ? d.valuesAfter[i] : d.resistsAfter[i - kConciseValueCount];
    // An unchanged row gets the rise piece too, but drawChangeMarks skips it.
    markPiece(&d.changeSprites[i], d.markTexture, after < now ? kFallRect : kRiseRect, false);
  }
}

// Tints the current face with full colour and the others with about 0.41. It has to run after each
// cursor move, because the tint is stored in the sprites.
void colourFaces(ConciseUnitInfoData& d) {
  const int32_t current = currentIndex(d);
  for (uint32_t i = 0; i < d.count && i < static_cast<uint32_t>(kConciseMaxMembers); ++i) {
    SpriteDrawParam& s = d.sprites[i];
    const float c = static_cast<int32_t>(i) == current ? 1.0f : kGrey;
    s.r = s.g = s.b = c;
  }
}

void setUpSprites(ConciseUnitInfoData& d) {
  for (uint32_t i = 0; i < d.count; ++i) {
    float x = 0, y = 0, w = 0, h = 0;
    TextureRecord* face = dbCharaGetFaceMini(d.members[i], &x, &y, &w, &h);
    SpriteDrawParam& s = d.sprites[i];
    sprDrawParamInit(&s, w, h);
    sprDrawParamSetTexture(&s, face, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(w),
                           static_cast<int32_t>(h));
  }
  // The mark sprites start out blank and are filled only when there is a sheet; drawSprite passes
  // over sprites without a texture.
  for (int32_t i = kConciseCanWearSprite; i < kConciseSpriteCount; ++i) sprDrawParamInit(&d.sprites[i], 0, 0);
  for (SpriteDrawParam& s : d.changeSprites) sprDrawParamInit(&s, 0, 0);
  if (d.markTexture != nullptr) {
    markPiece(&d.sprites[kConciseCanWearSprite], d.markTexture, kCanWearRect, false);
    markPiece(&d.sprites[kConciseWornSprite], d.markTexture, kWornRect, false);
    markPiece(&d.sprites[kConciseLeftArrow], d.markTexture, kLeftArrowRect, true);
    markPiece(&d.sprites[kConciseRightArrow], d.markTexture, kRightArrowRect, true);
    setChangeSprites(d);
  }
  colourFaces(d);
}

// The order matters: the sprites are chosen from the values just computed, and the text is
// composed from the same values.
void refresh(ConciseUnitInfoData& d) {
  computeValues(d);
  setChangeSprites(d);
  wndInvalidate(d.ability);
}

void drawSprite(const SpriteDrawParam& s, float x, float y) {
  if (s.texture != nullptr) uiDrawPrimSprite(&s, x, y, 0.0f);
}

bool conciseInfoWears(const stChara* member, const stItem* item) {
  const auto id = static_cast<uint32_t>(dbItemGetId(item));
  // Id 0 counts as no item, so it cannot match a slot that reports 0 as well.
  if (id == 0) return false;
  for (int32_t slot = 0; slot < kEquipSlots; ++slot) {
    if (dbCharaGetEquipId(member, slot) == id) return true;
  }
  return false;
}

void drawFaces(WndObject* win, const ConciseUnitInfoData& d) {
  WndRect r{};
  if (!wndGetClientRect(win, &r)) return;
  const SpriteDrawParam& right = d.sprites[kConciseRightArrow];
  drawSprite(d.sprites[kConciseLeftArrow], r.x0 - 4.0f, r.y0 + 8.0f);
  drawSprite(right, r.x1 - right.width + 4.0f, r.y0 + 8.0f);
  // Comes after the arrows, which are therefore drawn for an empty list too.
  if (d.count == 0) return;
  const int32_t v = visibleFaces(d);
  const float left = r.x0 + (narrow(d) ? 62.0f : 67.0f);
  // Also limited by the member count, so a short party is not repeated to fill the row. Faces
  // stand 60 pixels apart: in the wide layout the fourth is at 67 + 180 = 247 from the left edge.
  for (int32_t f = 0; f < v && f < static_cast<int32_t>(d.count); ++f) {
    const int32_t m = (d.top + f) % static_cast<int32_t>(d.count);
    const float x = left + 60.0f * static_cast<float>(f);
    const float y = r.y0 + 41.0f;
    drawSprite(d.sprites[m], x, y);
    if (d.item == nullptr) continue;
    // The worn mark takes precedence, so a member already wearing the item does not get the
    // can-wear mark as well.
    if (conciseInfoWears(d.members[m], d.item)) {
      drawSprite(d.sprites[kConciseWornSprite], x, y);
    } else if (dbCharaCanEquip(d.members[m], d.item)) {
      drawSprite(d.sprites[kConciseCanWearSprite], x, y);
    }
  }
}

void drawChangeMarks(WndObject* win, const ConciseUnitInfoData& d) {
  const float cx = wndGetClientX(win), cy = wndGetClientY(win);
  for (int32_t i = 0; i < kConciseChangeCount; ++i) {
    const bool value = i < kConciseValueCount;
    if (value && kValueRows[i].icon1 == 0) continue;
    const ConciseInfoRow& row = value ? kValueRows[i] : kResistRows[i - kConciseValueCount];
    const int32_t now = value ? d.values[i] : d.resists[i - kConciseValueCount];
    const int32_t after = value ? d.valuesAfter[i] : d.resistsAfter[i - kConciseValueCount];
    if (now == after) continue;
    // The mark sits at x + 95, between the present value printed from x + 46 and the new one from
    // x + 120. Both sides take their place from the same table, so moving a row there moves text
    // and mark together.
    drawSprite(d.changeSprites[i], cx + static_cast<float>(rowX(d, row) + 95), cy + static_cast<float>(rowY(d, row) - 1));
  }
}

void appendf(char* out, uint32_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void appendf(char* out, uint32_t size, const char* format, ...) {
  // One formatted piece is cut at 255 characters; text of unknown length goes through uiAppendRaw
  // or uiAppendText instead.
  char piece[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  uiAppendRaw(out, size, piece);
}

// Meant for values that differ; equal ones would get the fall colour, so the callers compare
// first.
int32_t changeColour(int32_t now, int32_t after) { return after > now ? kRiseColour : kFallColour; }

// For a change from 120 to 135 it prints 120 in the normal colour and 135 in the rise colour to
// its right; without a change just the first number appears.
void composeValueRow(char* out, uint32_t size, const ConciseUnitInfoData& d, int32_t i) {
  const ConciseInfoRow& row = kValueRows[i];
  const int32_t x = rowX(d, row), y = rowY(d, row);
  char icons[96];
  wndFormatIconPair(icons, sizeof icons, x, y, row.icon1, row.icon2);
  uiAppendRaw(out, size, icons);
  const int32_t now = d.values[i], after = d.valuesAfter[i];
  if (now == after) {
    appendf(out, size, "#FontColor[%d]#FontPos[%d,%d]%5d", kConciseInfoTextColour, x + 46, y, now);
  } else {
    appendf(out, size, "#FontColor[%d]#FontPos[%d,%d]%5d#FontPos[%d,%d]#FontColor[%d]%5d", kConciseInfoTextColour, x + 46, y,
            now, x + 120, y, changeColour(now, after), after);
  }
}

void composeResistRow(char* out, uint32_t size, const ConciseUnitInfoData& d, int32_t i, const char* unit) {
  const ConciseInfoRow& row = kResistRows[i];
  const int32_t x = rowX(d, row), y = rowY(d, row);
  const int32_t now = d.resists[i], after = d.resistsAfter[i];
  appendf(out, size, "#FontColor[%d]#FontPos[%d,%d]#Icon[%u]#FontPos[%d,%d]%3d", kConciseInfoTextColour, x, y, row.icon1,
          x + 46, y, now);
  // Appended raw and not through appendf, where a percent sign in the text would be read as part
  // of a format.
  uiAppendRaw(out, size, unit);
  if (now != after) {
    appendf(out, size, "#FontPos[%d,%d]#FontColor[%d]%3d", x + 120, y, changeColour(now, after), after);
    uiAppendRaw(out, size, unit);
  }
}

// Drops the handle of a child that has been unlinked, so the block does not keep pointing at a
// window that is gone. The block itself may already have been freed, hence the null test.
void forgetChild(const WndObject* win) {
  if (g_data == nullptr) return;
  if (g_data->face == win) g_data->face = nullptr;
  if (g_data->ability == win) g_data->ability = nullptr;
}

// The face row folds out sideways from its centre, the parameters unroll from their top; both let
// go of the block once folded away.
int32_t faceTransition(WndObject* win, int32_t phase) {
  const int32_t done = wndTransStretchX(win, phase);
  if (phase == 1 && done != 0) wndSetUserData(win, nullptr);
  return done;
}
int32_t abilityTransition(WndObject* win, int32_t phase) {
  const int32_t done = wndTransStretchYTop(win, phase);
  if (phase == 1 && done != 0) wndSetUserData(win, nullptr);
  return done;
}

WndObject* makeChild(ConciseUnitInfoData& d, const char* name, uint32_t style, float x, float y, float w, float h,
                     WndProc proc, WndTransProc trans) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = name;
  desc.style = style;
  desc.frameType = kPanelFrame;
  desc.x = x;
  desc.y = y;
  desc.w = w;
  desc.h = h;
  desc.proc = proc;
  desc.transProc = trans;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) return nullptr;
  wndSetUserData(win, &d);
  wndSetTextColour(win, kConciseInfoTextColour);
  wndSetText(win, "", 0.0f, 0.0f, nullptr);
  return win;
}

void buildChildren(ConciseUnitInfoData& d) {
  // Cleared at the start so that the next tick does not build a second set of windows.
  d.flags &= ~kConciseBuild;
  setUpSprites(d);
  float x = 0, y = 0, w = 0, h = 0;
  wndGetPos(d.main, &x, &y);
  wndGetSize(d.main, &w, &h);
  d.face = makeChild(d, "ConcCharaInfo_Face", 0, x, y, w, static_cast<float>(kFaceRowHeight),
                     conciseUnitInfoFaceProc, faceTransition);
  // Placed below the face row with a small gap: with the panel at y = 50 the faces take 50 to 154
  // and the parameters begin at 156. The main window's height goes to this child alone, not to
  // both together.
  d.ability = makeChild(d, "ConcCharaInfo_Ability", kAbilityStyle, x, y + kFaceRowHeight + kAbilityGap, w, h,
                        conciseUnitInfoAbilityProc, abilityTransition);
  if (d.ability != nullptr) wndSetFont(d.ability, 0, 18, 22);
  if (d.face == nullptr || d.ability == nullptr) QV_LOG_WARN("concise information: a window could not be made");
  d.state = kConciseShown;
}

// Leaves the handles in place: the main window still reads the face row's transition rate to learn
// when folding is over, and forgetChild clears each handle once its window is unlinked.
void closeChildren(ConciseUnitInfoData& d) {
  for (WndObject** child : {&d.face, &d.ability}) {
    if (*child != nullptr) wndClose(*child);
  }
}

// The close has run its course: every window goes; the block stays only when it was made to.
void finishClose(ConciseUnitInfoData& d) {
  WndObject* face = d.face;
  WndObject* ability = d.ability;
  WndObject* main = d.main;
  // All handles are cleared before any window is closed. A closing message to the main procedure
  // then no longer matches d.main and is ignored, so the teardown does not run a second time from
  // inside itself.
  d.face = d.ability = d.main = nullptr;
  for (WndObject* win : {face, ability, main}) {
    if (win == nullptr) continue;
    wndSetUserData(win, nullptr);
    wndClose(win);
  }
  d.flags &= ~(kConciseOpen | kConciseBuild);
  d.markTexture = nullptr;
  d.state = kConciseClosed;
  // A kept block is ready for the next opening once the closing flag is gone. Otherwise the block
  // is freed here, and d must not be used after that.
  if ((d.flags & kConciseKeep) != 0) {
    d.flags &= ~kConciseClosing;
  } else {
    freeBlock();
  }
}

bool page(ConciseUnitInfoData& d, int32_t direction, bool wrap) {
  return conciseUnitInfoStep(&d.top, &d.cursor, static_cast<int32_t>(d.count), visibleFaces(d), direction, wrap);
}

}  // namespace

// Takes effect at the next opening; a panel already open goes on with the sheet it copied.
void conciseUnitInfoSetMarkTexture(TextureRecord* sheet) { g_markSheet = sheet; }

// Past the last member the row starts again at the first; before the first it shows the last ones.
bool conciseUnitInfoStep(int32_t* top, int32_t* cursor, int32_t count, int32_t visible, int32_t direction,
                         bool wrap) {
  if (top == nullptr || cursor == nullptr || count < 1 || visible < 1) return false;
  int32_t& t = *top;
  int32_t& c = *cursor;
  if (direction > 0) {
    if (t + c + 1 >= count) {
      if (!wrap) return false;
      t = c = 0;
      return true;
    }
    // The cursor moves along the row until it reaches the last visible place, and from then on the
    // row scrolls beneath it. With 8 members and 5 visible, top 0 and cursor 4 become top 1 and
    // cursor 4.
    if (++c >= visible) {
      t = (t + 1) % count;
      c = visible - 1;
    }
    return true;
  }
  if (t + c <= 0) {
    if (!wrap) return false;
    // Going back from the first member lands on the last. Of 3 members with 5 visible that is top
    // 0, cursor 2; of 8 it is top 3, cursor 4, with the row filled.
    if (count < visible) {
      c = count - 1;
      t = 0;
    } else {
      c = visible - 1;
      t = count - visible;
    }
    return true;
  }
  // At the left end the row scrolls instead. The top is at least 1 in that case, because a sum of
  // 0 was handled above.
  if (--c < 0) {
    c = 0;
    --t;
  }
  return true;
}

// Prepares a block that outlives each closing of the panel, until conciseUnitInfoTerm. Fails when
// a block already exists, including one that an open panel made for itself.
int32_t conciseUnitInfoInit() {
  if (g_data != nullptr) return -1;
  g_data = allocBlock();
  if (g_data == nullptr) return -1;
  g_data->flags = kConciseKeep;
  return 0;
}

// Returns 0 when the block is a kept one, 1 when it will be freed with the panel, and -1 on
// failure or when a panel is already open.
int32_t conciseUnitInfoOpen(float x, float y, int32_t layout) {
  if (g_data != nullptr && (g_data->flags & kConciseOpen) != 0) return -1;
  // Remembers who made the block, so a failed window frees a block made here but leaves the one
  // from conciseUnitInfoInit alone.
  const bool madeHere = g_data == nullptr;
  if (madeHere) g_data = allocBlock();
  if (g_data == nullptr) return -1;
  ConciseUnitInfoData& d = *g_data;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "ConcCharaInfo_Main";
  desc.style = 0;
  desc.frameType = 0;
  desc.x = x;
  desc.y = y;
  desc.w = layout == kConciseLayoutNarrow ? 385.0f : (layout == kConciseLayoutBroad ? 560.0f : 458.0f);
  desc.h = layout == kConciseLayoutNarrow ? 388.0f : 308.0f;
  desc.proc = conciseUnitInfoMainProc;
  desc.transProc = wndDefTransition;
  d.main = wndCreate(&desc);
  if (d.main == nullptr) {
    QV_LOG_WARN("concise information: the panel could not be made");
    if (madeHere) freeBlock();
    return -1;
  }
  stChara* party[kConciseMaxMembers] = {};
  const int32_t listed = dbListPartyMembers(party, kConciseMaxMembers);
  d.count = 0;
  for (int32_t i = 0; i < listed; ++i) {
    if (layout == kConciseLayoutTransform && !dbCharaCanTransform(party[i])) continue;
    // Stores pointers to the character records, not copies; they are read again whenever the panel
    // computes, composes or draws. The transform layout leaves gaps out, so indices here need not
    // match the party's.
    d.members[d.count++] = party[i];
  }
  d.top = d.cursor = 0;
  // Opening forgets any earlier item, so conciseUnitInfoSetItem has to be called afterwards.
  d.item = nullptr;
  d.markTexture = g_markSheet;
  computeValues(d);
  // A kept block may still carry the layout of its last opening. The broad layout sets neither
  // layout flag and so uses the wide positions and face count.
  d.flags &= ~(kConciseNarrow | kConciseWide | kConciseClosing);
  if (layout == kConciseLayoutWide || layout == kConciseLayoutTransform) d.flags |= kConciseWide;
  if (layout == kConciseLayoutNarrow) d.flags |= kConciseNarrow;
  // The child windows are left to the main window's tick, which sees the build flag.
  d.flags |= kConciseOpen | kConciseBuild;
  d.state = kConciseOpening;
  return (d.flags & kConciseKeep) != 0 ? 0 : 1;
}

// Only starts the closing and refuses when there is no panel or it is already folding. The main
// window's tick completes it, so the block and its windows are still there on return.
int32_t conciseUnitInfoClose() {
  ConciseUnitInfoData* d = g_data;
  if (d == nullptr || d->main == nullptr || (d->flags & kConciseClosing) != 0) return -1;
  d->flags |= kConciseClosing;
  // A panel closed before its first tick must not build its children any more. It has no face row
  // then, so the next tick finishes the closing at once.
  d->flags &= ~kConciseBuild;
  closeChildren(*d);
  d->state = kConciseFolding;
  return 0;
}

void conciseUnitInfoTerm() {
  ConciseUnitInfoData* d = g_data;
  if (d == nullptr) return;
  if (d->main == nullptr) {
    freeBlock();
    return;
  }
  // With the keep flag gone, the end of the closing frees the block. This also works when a
  // closing is already under way and the call below does nothing.
  d->flags &= ~kConciseKeep;
  conciseUnitInfoClose();
}

void conciseUnitInfoSetItem(const stItem* item) {
  if (g_data == nullptr) return;
  // Only the pointer is kept, and the face row reads it at every draw, so the item must stay valid
  // until it is replaced or the panel is opened anew.
  g_data->item = item;
  refresh(*g_data);
}

// Like the command bar, a fresh press wraps round the ends while a repeat stops there. With fewer
// than two members there is nowhere to go.
bool conciseUnitInfoInput() {
  ConciseUnitInfoData* d = g_data;
  if (d == nullptr || d->count < 2) return false;
  const PadState* pad = padGet(0);
  if (pad == nullptr) return false;
  bool moved = false;
  if (padGetTrigger(pad, kNextButton) != 0) {
    moved = page(*d, 1, true);
  } else if (padGetTrigger(pad, kPreviousButton) != 0) {
    moved = page(*d, -1, true);
  } else if (padGetRepeat(pad, kNextButton) != 0) {
    moved = page(*d, 1, false);
  } else if (padGetRepeat(pad, kPreviousButton) != 0) {
    moved = page(*d, -1, false);
  }
  if (!moved) return false;
  wndPlaySystemSound(kPageSound);
  colourFaces(*d);
  refresh(*d);
  return true;
}

stChara* conciseUnitInfoGetMember(int32_t which) {
  const ConciseUnitInfoData* d = g_data;
  if (d == nullptr || d->count == 0) return nullptr;
  const int32_t count = static_cast<int32_t>(d->count);
  const int32_t current = currentIndex(*d);
  // Adding count - 1 steps back without a negative operand: from 0 of 4 members it gives 3.
  if (which == 1) return d->members[(current + count - 1) % count];
  if (which == 2) return d->members[(current + 1) % count];
  return d->members[current];
}

// Picks the position for a given member, or the first one when the member is not listed. Sprites,
// values and text are brought up to date even if the position stays the same.
void conciseUnitInfoSetCurrent(const stChara* member) {
  ConciseUnitInfoData* d = g_data;
  if (d == nullptr) return;
  const int32_t count = static_cast<int32_t>(d->count);
  int32_t index = -1;
  for (int32_t i = 0; i < count; ++i) {
    if (d->members[i] == member) index = i;
  }
  if (index < 0) {
    d->top = d->cursor = 0;
  } else if (count - index >= visibleFaces(*d)) {
    // Enough members follow to fill the row, so this one goes to its left end: with 8 members and
    // 6 visible, index 2 gives top 2 and cursor 0.
    d->top = index;
    d->cursor = 0;
  } else {
    // Near the end the row stops at its last full view and the cursor moves instead: index 5 of 8
    // with 6 visible gives top 2 and cursor 3. The lower bound of 0 serves parties shorter than
    // the row.
    d->top = std::max(count - visibleFaces(*d), 0);
    d->cursor = index - d->top;
  }
  colourFaces(*d);
  refresh(*d);
}

int32_t conciseUnitInfoGetState() { return g_data != nullptr ? g_data->state : kConciseClosed; }

// Null without a block; the pointer is good only until the block is freed, so callers should fetch
// it again and not store it.
const ConciseUnitInfoData* conciseUnitInfoGetData() { return g_data; }

bool conciseUnitInfoCompose(char* out, uint32_t size) {
  if (out == nullptr || size == 0) return false;
  out[0] = '\0';
  const ConciseUnitInfoData* d = g_data;
  if (d == nullptr) return false;
  // An invisible letter low down gives the text its height.
  appendf(out, size, "#FontPos[0,%d]#FontScale[0.0]_", narrow(*d) ? 275 : 195);
  const stChara* member = currentMember(*d);
  if (member == nullptr) return true;
  // Restores the letter size, which the height marker above set to 0.
  uiAppendRaw(out, size, "#FontPos[0,0]#FontScale[1.0]");
  uiAppendText(out, size, dbCharaGetName(member));
  for (int32_t i = 0; i < kConciseValueCount; ++i) {
    if (kValueRows[i].icon1 != 0) composeValueRow(out, size, *d, i);
  }
  char unit[32];
  uiCopyText(unit, sizeof unit, dbGetStrShop(kPercentText));
  for (int32_t i = 0; i < kConciseResistCount; ++i) composeResistRow(out, size, *d, i, unit);
  return true;
}

int32_t conciseUnitInfoMainProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  ConciseUnitInfoData* d = g_data;
  // The handle test also drops messages that arrive before opening has stored the window or after
  // the teardown has cleared it.
  if (d == nullptr || d->main != win) return 0;
  switch (msg) {
    case kWndMsgTick:
      if ((d->flags & kConciseBuild) != 0) buildChildren(*d);
      // A closing rate falls towards 0 as the row folds. A face row that was never made, or is
      // already unlinked, counts as folded.
      if ((d->flags & kConciseClosing) != 0 && (d->face == nullptr || wndGetTransitionRate(d->face, 1) <= 0.0f))
        finishClose(*d);
      break;
    case kWndMsgClosing:
    case kWndMsgUnlinked:
      // Closed from outside (a close-all): the children go with it and the panel counts as closed.
      d->main = nullptr;
      // The children are closed while their handles are still in the block. Freeing the block
      // comes last, since the steps between still write to it.
      closeChildren(*d);
      d->face = d->ability = nullptr;
      d->flags &= ~(kConciseOpen | kConciseBuild | kConciseClosing);
      d->markTexture = nullptr;
      d->state = kConciseClosed;
      if ((d->flags & kConciseKeep) == 0) freeBlock();
      break;
    default:
      break;
  }
  return 0;
}

int32_t conciseUnitInfoFaceProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  const ConciseUnitInfoData* d = g_data;
  if (msg == kWndMsgClosing || msg == kWndMsgUnlinked) {
    // The closing message alone keeps the handle, because the main window goes on asking this
    // window for its folding progress.
    if (msg == kWndMsgUnlinked) forgetChild(win);
    return 0;
  }
  // While the panel folds, the content is left out and just the shrinking frame from the
  // transition is seen.
  if (d == nullptr || d->face != win || (d->flags & (kConciseBuild | kConciseClosing)) != 0) return 0;
  if (msg == kWndMsgDrawAfterBack) drawFaces(win, *d);
  return 0;
}

int32_t conciseUnitInfoAbilityProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  const ConciseUnitInfoData* d = g_data;
  if (msg == kWndMsgUnlinked) {
    forgetChild(win);
    return 0;
  }
  if (d == nullptr || d->ability != win || (d->flags & kConciseClosing) != 0) return 0;
  if (msg == kWndMsgComposeText) {
    if (auto* markup = reinterpret_cast<char*>(b)) {
      // Composed in a buffer of its own because conciseUnitInfoCompose empties its output first,
      // which would wipe whatever the window's markup already holds.
      char lines[kWndMarkupSize];
      conciseUnitInfoCompose(lines, sizeof lines);
      uiAppendRaw(markup, kWndMarkupSize, lines);
    }
  } else if (msg == kWndMsgDrawAfterBack && (d->flags & kConciseBuild) == 0) {
    drawChangeMarks(win, *d);
  }
  return 0;
}
