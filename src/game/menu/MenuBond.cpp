/*
 * Shows one character's bonds as a scrolling grid of card windows over a darkened screen.
 * BondMainWindow copies the character into a block, lists the partners and makes one window per
 * card. The main window's tick then drives both fades and places the cards by the list's scroll
 * position, while each card draws its own face and composes its own text. BondMainWindowClose only
 * starts the fade-out. When it ends the window closes, and its closing message closes the cards
 * and frees the block, so nothing may use the block after that.
 */
#include "game/menu/MenuBond.h"

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "database/core/DbShared.h"
#include "database/state/DbChara.h"
#include "graphics/prim/Prim.h"
#include "graphics/sprite/SpriteParam.h"
#include "database/state/DbParty.h"
#include "database/state/DbSaveImage.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/sprite/UiDraw.h"
#include "ui/text/WndText.h"

namespace {

// Rounds up: 32 partners need 11 rows, the last one partly filled.
constexpr int32_t kBondRows = (kBondMaxPartners + 2) / 3;

struct BondRow {
  WndObject* cards[3];
  const stChara* partners[3];
  WndTextLine line;
  float offset;
};

// unit is a copy, while partners point at the roster's own records. The rows hold the line objects
// registered with the window by address, so the block must stay in place until those lines are
// cleared.
struct BondMainData {
  stChara unit;
  stChara* partners[kBondMaxPartners];
  WndObject* window;
  int32_t fade;  // 1 in, 2 out
  float backdrop;
  BondRow rows[kBondRows];
  int32_t partnerCount;
  int32_t rowCount;
  float cardAlpha;
};

BondMainData* bmData(const WndObject* win) { return win != nullptr ? static_cast<BondMainData*>(wndGetUserData(win)) : nullptr; }

// A card carries its whole context itself: the partner as user data and the owner's id as window
// value. It starts transparent, and the main window's tick raises its alpha.
WndObject* bmCard(const stChara* partner, float x, float y, int32_t owner, WndObject* after) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "BondListMainWindow";
  desc.frameType = 0;
  desc.x = x;
  desc.y = y;
  desc.w = 160.0f;
  desc.h = 105.0f;
  desc.proc = bondCardProc;
  desc.transProc = wndTransNone;
  WndObject* card = wndCreate(&desc);
  if (card == nullptr) return nullptr;
  wndSetUserData(card, const_cast<stChara*>(partner));
  wndSetValue(card, owner);
  wndSetAlpha(card, 0.0f);
  wndSetTextColour(card, 7);
  wndSetFont(card, 0, 18, 22);
  wndSetEdging(card, true);
  wndSetText(card, "", 0.0f, 0.0f, nullptr);
  if (after != nullptr) wndPlaceAfter(card, after);
  return card;
}

void bmBuildRows(BondMainData* d) {
  wndClearLines(d->window);
  // The unit is a copy, so the roster's own record of it is dropped by id.
  stChara* listed[kBondMaxPartners] = {};
  const int32_t n = std::clamp(dbListOthersByBond(&d->unit, listed, kBondMaxPartners), 0, kBondMaxPartners);
  d->partnerCount = 0;
  for (int32_t i = 0; i < n; ++i)
    if (dbCharaGetId(listed[i]) != dbCharaGetId(&d->unit)) d->partners[d->partnerCount++] = listed[i];
  // Rounds up to whole rows: seven partners give (7 + 2) / 3 = 3.
  d->rowCount = (d->partnerCount + 2) / 3;
  float x = 0.0f, y = 0.0f;
  wndGetPos(d->window, &x, &y);
  const int32_t owner = dbCharaGetId(&d->unit);
  for (int32_t r = 0; r < d->rowCount; ++r) {
    BondRow& row = d->rows[r];
    row.offset = bondRowOffset(d->partnerCount);
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t n = 3 * r + k;
      row.partners[k] = n < d->partnerCount ? d->partners[n] : nullptr;
      // Cards are 160 wide on a pitch of 179, which leaves 19 pixels between neighbours. Slots
      // past the last partner keep a null card.
      if (row.partners[k] != nullptr)
        row.cards[k] = bmCard(row.partners[k], x + 16.0f + 179.0f * static_cast<float>(k), y + row.offset, owner, d->window);
    }
    wndAddLine(d->window, &row.line, 0.0f, 0.0f, "", 7, &row);
  }
}

void bmCloseCards(BondMainData* d) {
  for (BondRow& row : d->rows)
    for (WndObject*& card : row.cards)
      if (card != nullptr) card = wndClose(card);
}

}  // namespace

// The 1 is taken off only above 1, so 0 cannot wrap round. It makes full hundreds belong to the
// lower level: 100 gives 99 / 100 = 0 and level 1, 101 gives level 2, and 401 or more gives level
// 5.
int32_t bondLevel(uint32_t value) { return static_cast<int32_t>(std::min<uint32_t>((value - (value > 1 ? 1u : 0u)) / 100u, 4u)) + 1; }

float bondRowOffset(int32_t partners) {
  if (partners <= 3) return 8.0f + 116.0f;
  if (partners <= 6) return 8.0f + 58.0f;
  return 8.0f;
}

bool bondIsAvailable() { return dbGetSystemFlag(0x40) != 0 && dbGetPartyNum() > 2; }

// Starts from an empty string, so a null partner yields empty markup rather than old text. A
// negative bond counts as 0 and shows level 1.
void bondCardCompose(const stChara* partner, int32_t owner, char* out, uint32_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  if (partner == nullptr) return;
  char line[96];
  const char* name = dbCharaGetName(partner);
  wndSprintf(line, "#FontPos[%d,%d]%s", 5, 76, name != nullptr ? name : "");
  uiAppendRaw(out, size, line);
  const int32_t bond = dbGetBond(dbCharaGetId(partner), owner);
  wndSprintf(line, "#FontPos[%d,%d]%d", 119, 42, bondLevel(static_cast<uint32_t>(std::max(bond, 0))));
  uiAppendRaw(out, size, line);
}

WndObject* BondMainWindow(const stChara* unit) {
  if (unit == nullptr) return nullptr;
  // Until the user data is set this function owns the block and must free it on failure; from then
  // on bondMainProc frees it.
  auto* d = static_cast<BondMainData*>(mlMemory::AllocInterface(sizeof(BondMainData), "UIMEMU_VS_Bond_Data"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  d->unit = *unit;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "BondMainWindow";
  desc.style = 0x40a;
  desc.frameType = 4;
  desc.x = 222.0f;
  desc.y = 84.0f;
  desc.w = 536.0f;
  desc.h = 350.0f;
  desc.proc = bondMainProc;
  desc.transProc = wndDefTransition;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    mlMemory::FreeInterface(d);
    return nullptr;
  }
  d->window = win;
  wndSetUserData(win, d);
  wndSetNoCursorPos(win);
  wndHideCursor(win);
  wndSetFont(win, 0, 0, 114);
  wndSetText(win, "", 0.0f, 0.0f, nullptr);
  // Needs d->window and d->unit in place: the rows are added to that window and the partners are
  // looked up for that unit.
  bmBuildRows(d);
  d->fade = 1;
  QV_LOG_INFO("bond: %d partners of character %d", d->partnerCount, dbCharaGetId(unit));
  return win;
}

WndObject* BondMainWindowClose(WndObject* window) {
  BondMainData* d = bmData(window);
  // The window and its cards live on until the tick has faded them out. The null returned lets the
  // caller drop its pointer in the same statement.
  if (d != nullptr) d->fade = 2;
  return nullptr;
}

bool BondMainWindowInput(WndObject* window) {
  BondMainData* d = bmData(window);
  if (d == nullptr || d->rowCount <= 3) return false;
  // The list handles the input first, and the state read afterwards is then corrected so that a
  // press scrolls instead of walking through the visible rows.
  wndInput(window, wndGetDefaultInput());
  WndListState state{};
  wndListGetState(window, &state);
  const int32_t t = state.topItem, v = state.visibleRows;
  const int32_t s = wndListGetSelection(window);
  const PadState* pad = padGet(0);
  const bool up = padGetRepeat(pad, kPadUp) != 0;
  const bool down = padGetRepeat(pad, kPadDown) != 0;
  // With top row 2, three visible rows and the selection on 4, an up press selects row 1, just
  // above the visible ones.
  if (up && s < t + v) wndListSetIndex(window, t + 1 >= s ? t : t - 1);
  // The mirror case: top row 0 and selection 2 give row 3, just below the visible ones.
  if (down && s > t + 1) wndListSetIndex(window, t + v > s ? t + v : t + v - 1);
  return up || down;
}

int32_t bondPartnerCount(const WndObject* window) {
  const BondMainData* d = bmData(window);
  return d != nullptr ? d->partnerCount : 0;
}

int32_t bondRowCount(const WndObject* window) {
  const BondMainData* d = bmData(window);
  return d != nullptr ? d->rowCount : 0;
}

int32_t bondMainProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  BondMainData* d = bmData(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgDrawAfterBack:
      uiDrawRect(0.0f, 0.0f, 0.0f, 960.0f, 544.0f, 0.0f, 0.0f, 0.0f, d->backdrop);
      break;
    case kWndMsgTick: {
      const float fps = frameRateGet();
      // Frames at 60 fps count as 1. A rate of zero or less gives 60, which finishes either fade
      // in one tick.
      const float step = fps > 0.0f ? 60.0f / fps : 60.0f;
      if (d->fade == 1) {
        d->backdrop = std::min(0.6f, d->backdrop + 0.02f * step);
        d->cardAlpha = std::min(1.0f, d->cardAlpha + 0.2f * step);
      } else {
        d->backdrop -= 0.02f * step;
        d->cardAlpha = std::max(0.0f, d->cardAlpha - 0.2f * step);
        wndSetAlpha(win, std::max(0.0f, d->backdrop));
        if (d->backdrop < 0.0f) {
          wndClose(win);
          // Closing leads to the case below that frees d, so the code must leave here without
          // touching it again.
          return 0;
        }
      }
      // Cards follow their row as the list scrolls; rows outside the three shown stay hidden.
      WndListState state{};
      wndListGetState(win, &state);
      float x = 0.0f, y = 0.0f;
      wndGetPos(win, &x, &y);
      for (int32_t r = 0; r < d->rowCount; ++r) {
        // Row position relative to the top of the list: row 4 with top item 2 is 2, which puts the
        // card 228 pixels below the first row. Negative values lie above the view.
        const int32_t shown = r - state.topItem;
        for (int32_t k = 0; k < 3; ++k) {
          WndObject* card = d->rows[r].cards[k];
          if (card == nullptr) continue;
          wndSetPos(card, x + 16.0f + 179.0f * static_cast<float>(k), y + d->rows[r].offset + 114.0f * static_cast<float>(shown),
                    false);
          wndSetAlpha(card, shown >= 0 && shown < 3 ? d->cardAlpha : 0.0f);
          wndInvalidate(card);
        }
      }
      break;
    }
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // The lines live inside the block, so they are cleared before it is freed. Dropping the user
      // data makes bmData return null, so a later message finds nothing to release twice.
      bmCloseCards(d);
      wndClearLines(win);
      wndSetUserData(win, nullptr);
      mlMemory::FreeInterface(d);
      break;
    default:
      break;
  }
  return 0;
}

void bondCardDrawFace(const stChara* partner, float x, float y, float alpha) {
  constexpr int32_t kFaceTextures = 67;
  constexpr int32_t kGlobalSlots = 249;
  const int32_t slot = kFaceTextures + dbCharaGetId(partner);
  // Ids up to 181 stay below the limit, since 67 + 181 = 248.
  if (partner == nullptr || slot >= kGlobalSlots) return;
  TextureRecord* face = dbGetGlobalTexture(slot);
  if (face == nullptr) return;
  PrimVertex quad[4];
  if (sprBuildRectQuad(quad, sizeof quad, x, y + 10.0f, 0.0f, 97.14286f, 90.434784f) < 0) return;
  // The band between 0.2 and 0.8 of the picture's height: the face without the hair and chin.
  const float uv[4][2] = {{0.0f, 0.2f}, {1.0f, 0.2f}, {1.0f, 0.8f}, {0.0f, 0.8f}};
  for (int32_t i = 0; i < 4; ++i) {
    quad[i].r = quad[i].g = quad[i].b = 1.0f;
    quad[i].a = alpha;
    quad[i].u = uv[i][0];
    quad[i].v = uv[i][1];
  }
  uiDrawPrimitives(kPrimTriangleFan, quad, 2, face, kPrimBlendAlpha);
}

int32_t bondCardProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  const auto* partner = static_cast<const stChara*>(wndGetUserData(win));
  if (partner == nullptr) return 0;
  switch (msg) {
    case kWndMsgDrawAfterBack: {
      float x = 0.0f, y = 0.0f;
      wndGetPos(win, &x, &y);
      const float a = wndGetAlpha(win);
      uiDrawSpriteA(526, x, y, 0.0f, a);
      // Drawn between the sprites, so that 526 lies behind the face and the other two cover its
      // edges.
      bondCardDrawFace(partner, x, y, a);
      uiDrawSpriteA(524, x, y, 0.0f, a);
      uiDrawSpriteA(525, x, y + 72.0f, 0.0f, a);
      break;
    }
    case kWndMsgComposeText:
      // b carries the address of the buffer to fill, which holds kWndMarkupSize bytes.
      if (b != 0) bondCardCompose(partner, wndGetValue(win), reinterpret_cast<char*>(b), kWndMarkupSize);
      break;
    case kWndMsgValueChanged:
    case kWndMsgUserDataChanged:
      // The text depends on both the partner and the owner's id, so a change of either asks for a
      // redraw.
      wndInvalidate(win);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      wndSetUserData(win, nullptr);
      break;
    default:
      break;
  }
  return 0;
}
