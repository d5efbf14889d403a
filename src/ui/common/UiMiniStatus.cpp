/*
 * Shows a row of character cards that slides in, scrolls and follows a selection. An anchor window
 * owns the block, and its tick works out the position and alpha of the cards; a card is a window
 * of its own that draws from its entry in that block. Input changes only the selection and the
 * scroll, and the next tick turns the scroll into target positions and eases the cards toward
 * them. Closing uses the same tick until openProgress falls below 0, after which the anchor's
 * teardown destroys the cards and then releases the block.
 */
#include "ui/common/UiMiniStatus.h"

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbGrowth.h"
#include "database/state/DbParty.h"
#include "database/state/DbProgress.h"
#include "database/tables/DbTables.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "sources/ctrl/MouseState.h"
#include "sources/ctrl/PadSample.h"
#include "sources/kernel/Kernel.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiDraw.h"
#include "ui/sprite/UiDrawInternal.h"
#include "ui/sprite/UiSprite.h"
#include "ui/text/WndText.h"

namespace {

constexpr float kSlot0X = 388.0f;
constexpr float kSlotStep = 136.0f;
constexpr float kBeforeViewX = -272.0f;
constexpr float kAfterViewX = 1340.0f;
constexpr float kRightEdgeX = 932.0f;  // view slot 4, the partly visible card
constexpr float kFormationY = 63.0f;
constexpr float kPartyY = 56.0f;
constexpr float kCardW = 136.0f;
constexpr float kCardH = 208.0f;
constexpr float kOpenRate = 0.05f;
// At 60 fps the pulse climbs from 0.6 to 2.0 in 56 frames and falls back in 70. The highlight
// clamps it to 1, so it stays at full strength for about 90 of those 126 frames.
constexpr float kPulseRise = 0.025f, kPulseFall = 0.02f, kPulseMax = 2.0f, kPulseMin = 0.6f;
constexpr float kSliderShown = 392.0f, kSliderHidden = 1060.0f;
constexpr int32_t kMiniStatusMoveSound = 3;
constexpr int32_t kPictureBase = 67;  // global texture of character k's menu picture: k + 67
constexpr int32_t kDigitSheet = 235;
constexpr int32_t kMiniStatusEnglish = 1, kChinese = 2;
constexpr int32_t kNameCells = 16;
constexpr uint32_t kClassNameField = 4;  // the class header's name text

// Sprites.
constexpr int32_t kSpriteHighlight = 246, kSpriteBack = 247, kSpriteEmpty = 248, kSpriteLeaderA = 252,
                  kSpriteLeaderB = 253, kSpriteSlotDigit = 254, kSpriteSlotBadge = 258, kSpriteFrame = 259,
                  kSpriteGuest = 260;


MiniStatusResource* miniStatusDataOf(const WndObject* win) { return static_cast<MiniStatusResource*>(uiCommonData(win)); }

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

float miniStatusFrameStep() {
  const float fps = frameRateGet();
  return fps > 1.0f ? 60.0f / fps : 1.0f;
}

float cardY(const MiniStatusResource& d) { return d.kind == kMiniStatusFormation ? kFormationY : kPartyY; }

// Which cards may be scrolled past: never below 0, even with fewer members than the view holds.
int32_t scrollLimit(const MiniStatusResource& d, int32_t view) { return std::max(0, d.memberCount - view); }

// Selection leads and the scroll follows by the smallest move that brings the card into view. With
// a view of 4 and a scroll of 0, selecting index 5 gives a scroll of 5 - 4 + 1 = 2.
void selectMember(MiniStatusResource& d, int32_t n) {
  d.selection = n;
  const int32_t view = std::min(d.memberCount, kMiniStatusInView);
  if (n < d.scroll) d.scroll = n;
  if (n > d.scroll + view - 1) d.scroll = n - view + 1;
  // Also brings a scroll given by the creator of the row into range.
  d.scroll = std::clamp(d.scroll, 0, scrollLimit(d, view));
}

// The reverse of selectMember: the scroll leads, and a selection that would fall out of view is
// pulled to the nearest visible card.
void setScroll(MiniStatusResource& d, int32_t n) {
  d.scroll = std::clamp(n, 0, scrollLimit(d, kMiniStatusInView));
  d.selection = std::clamp(d.selection, d.scroll, d.scroll + kMiniStatusInView - 1);
}

// The selected card draws above all others; among the others a lower index draws above a higher.
void orderCards(MiniStatusResource& d) {
  const auto place = [&](int32_t i) {
    if (i >= 0 && i < d.cardCount && d.cards[i].window != nullptr) wndPlaceAfter(d.cards[i].window, d.anchor);
  };
  // A card placed later slips in between the anchor and those placed before it, so the first one
  // placed ends up last and on top. With selection 2 of four cards, the order after the anchor
  // becomes 3, 1, 0, 2.
  place(d.selection);
  for (int32_t i = 0; i < d.cardCount; ++i)
    if (i != d.selection) place(i);
}

// The entry is cleared before the window is destroyed, so a second pass, or the card's own closing
// message, finds nothing left to do.
void destroyCards(MiniStatusResource& d) {
  for (int32_t i = 0; i < d.cardCount; ++i) {
    WndObject* w = d.cards[i].window;
    d.cards[i].window = nullptr;
    if (w != nullptr) wndDestroy(w);
  }
}

bool makeCards(MiniStatusResource& d) {
  // A party smaller than the view is filled up with cards whose member is null, so the row has no
  // gaps.
  d.cardCount = std::max(d.memberCount, kMiniStatusInView);
  if (d.kind == kMiniStatusFormation) d.cardCount = kMiniStatusInView;
  for (int32_t i = 0; i < d.cardCount; ++i) {
    MiniStatusCard& card = d.cards[i];
    // The card's procedure receives only its window; the entry it finds there leads back to the
    // row through this pointer. Entries must therefore stay where they are as long as the windows
    // live.
    card.owner = &d;
    card.member = i < d.memberCount ? d.members[i] : nullptr;
    card.index = i;
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.name = "Status01";
    desc.frameType = 0;
    desc.proc = uiMiniStatusCardProc;
    desc.transProc = wndTransNone;
    WndObject* w = wndCreate(&desc);
    // Cards made so far stay in their entries; the caller destroys the anchor, whose teardown
    // removes them.
    if (w == nullptr) return false;
    card.window = w;
    wndSetUserData(w, &card);
    wndSetFont(w, 0, 18, 22);
    // Invisible until the first tick gives the card the opening progress as its alpha.
    wndSetAlpha(w, 0.0f);
    wndSetText(w, "", 0.0f, 0.0f, nullptr);
    wndSetEdging(w, true);
    wndPlaceAfter(w, d.anchor);
    card.x = card.targetX = uiMiniStatusSlotX(std::clamp(i - d.scroll, -1, 4));
  }
  for (int32_t i = 0; i < d.cardCount; ++i) {
    if (d.kind == kMiniStatusParty) {
      // Party cards start together at the right edge and spread out to their slots, while
      // formation cards come in from beyond the screen.
      if (i >= d.scroll && i <= d.scroll + 3) d.cards[i].x = kRightEdgeX;
    } else if (i >= d.scroll - 1 && i <= d.scroll + 4) {
      d.cards[i].x = kAfterViewX;
    }
  }
  // Puts the windows at their starting places, so nothing is shown at a default position before
  // the first tick.
  for (int32_t i = 0; i < d.cardCount; ++i) wndSetPos(d.cards[i].window, d.cards[i].x, cardY(d), false);
  return true;
}

void tick(WndObject* anchor, MiniStatusResource& d) {
  const float step = miniStatusFrameStep();
  // A card covers 1/ease of its remaining way per frame: about 22 percent at 60 fps and 44 percent
  // at 30. The lower bound of 1 stops it from overshooting its target when the rate falls below
  // about 13 fps.
  const float ease = std::max(4.5f / step, 1.0f);
  if (d.state == kMiniStatusOpen) {
    for (int32_t i = 0; i < d.cardCount; ++i) {
      // Cards before the view share one parking place at -272, and those from view slot 5 on share
      // another at 1340, so a long party does not spread out over the hidden area.
      const int32_t s = std::clamp(i - d.scroll, -1, 5);
      d.cards[i].targetX = uiMiniStatusSlotX(s == 5 ? 6 : s);
    }
    d.openProgress = std::min(d.openProgress + kOpenRate * step, 1.0f);
  } else if (d.state == kMiniStatusClosing) {
    // Only the cards in and just behind the view are sent out to the right; those before it stay
    // parked on the left.
    for (int32_t i = 0; i < d.cardCount; ++i)
      if (i >= d.scroll && i <= d.scroll + 5) d.cards[i].targetX = kAfterViewX;
    d.openProgress -= kOpenRate * step;
    if (d.openProgress < 0.0f) {
      wndClose(anchor);  // the teardown destroys the cards and frees the block
      return;
    }
  }
  for (int32_t i = 0; i < d.cardCount; ++i) {
    MiniStatusCard& card = d.cards[i];
    // At 60 fps a card at 932 bound for 388 moves 544 / 4.5, about 121, in its first frame and
    // ever less after that.
    card.x += (card.targetX - card.x) / ease;
    // The position above is updated even without a window, because the mouse test in
    // uiMenuMiniStatusInput reads card.x.
    if (card.window == nullptr) continue;
    wndSetPos(card.window, card.x, cardY(d), false);
    // Both parking places lie outside these limits. An alpha of 0 makes drawCard and composeCard
    // return early, so parked cards cost no drawing.
    const bool offScreen = card.x < -200.0f || card.x > 960.0f;
    wndSetAlpha(card.window, offScreen ? 0.0f : d.openProgress);
  }
  const float sliderTarget =
      d.state == kMiniStatusOpen ? kSliderShown : (d.state == kMiniStatusClosing ? kSliderHidden : 0.0f);
  d.sliderX += (sliderTarget - d.sliderX) / ease;
  // The pulse swings between its two limits; landing exactly on a limit before turning keeps a
  // long frame from carrying it past.
  if (d.pulseFalling == 0) {
    d.pulse += kPulseRise * step;
    if (d.pulse >= kPulseMax) {
      d.pulse = kPulseMax;
      d.pulseFalling = 1;
    }
  } else {
    d.pulse -= kPulseFall * step;
    if (d.pulse <= kPulseMin) {
      d.pulse = kPulseMin;
      d.pulseFalling = 0;
    }
  }
}

// The menu picture as one quad stretched over the card.
void drawPicture(int32_t charaId, float x, float y, float alpha) {
  const UiSpriteHost& host = uiSpriteGetHost();
  TextureRecord* texture = host.globalTexture != nullptr ? host.globalTexture(charaId + kPictureBase) : nullptr;
  // A character whose texture is not there gets a card without a picture.
  if (texture == nullptr) return;
  SpriteQuad q{};
  // The four arrays share one corner order: top left, top right, bottom right, bottom left.
  // Changing one alone would twist or flip the picture.
  const float xs[4] = {x, x + kCardW, x + kCardW, x};
  const float ys[4] = {y, y, y + kCardH, y + kCardH};
  const float us[4] = {0, 1, 1, 0};
  const float vs[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) q.v[i] = PrimVertex{xs[i], ys[i], 0.0f, 1.0f, 1, 1, 1, alpha, us[i], vs[i]};
  uidraw::ops().setBlendMode(kPrimBlendAlpha);
  uidraw::drawQuad(q, texture);
}

// `full` is tested before `empty`, so a value of 0 out of 0 takes the full tint.
void drawNumber(int32_t value, bool full, bool empty, float x, float y, float alpha) {
  const UiSpriteHost& host = uiSpriteGetHost();
  TextureRecord* sheet = host.globalTexture != nullptr ? host.globalTexture(kDigitSheet) : nullptr;
  float r = 1, g = 1, b = 1;
  if (full) {
    r = 193.0f / 255.0f;
    b = 246.0f / 255.0f;
  } else if (empty) {
    g = 39.0f / 255.0f;
    b = 17.0f / 255.0f;
  }
  SpriteDrawParam digits[5];
  if (!uiDigitsSetup(digits, sheet, 5, value, 333, 84, 14, 14, 1, false, r, g, b, alpha)) return;
  uiDigitsDraw(digits, 5, x, y, 0.0f, 1.0f, 1);
}

// `slot` must be 0..3: the digits are sprites 254 to 257, and 258 is already the badge itself.
void drawSlotBadge(int32_t slot, float x, float y, float alpha) {
  uiDrawSpriteA(kSpriteSlotBadge, x + 5, y + 5, 0, alpha);
  uiDrawSpriteA(kSpriteSlotDigit + slot, x + 10, y + 5, 0, alpha);
}

void drawCard(WndObject* win, MiniStatusCard& card) {
  const float a = wndGetAlpha(win);
  if (a <= 0.01f) return;
  float x = 0, y = 0;
  // Drawing starts from the window's position, which tick has set from card.x.
  wndGetPos(win, &x, &y);
  MiniStatusResource& d = *card.owner;
  const stChara* c = card.member;
  if (c == nullptr) {
    uiDrawSpriteA(kSpriteEmpty, x, y, 0, a);
    // Only the formation row has slots to show; the party row's padding cards stay bare.
    if (d.kind == kMiniStatusFormation && card.index < 4) drawSlotBadge(card.index, x, y, a);
    return;
  }
  const int32_t id = dbCharaGetId(c);
  uiDrawSpriteA(kSpriteBack, x, y, 0, a);
  drawPicture(id, x, y, a);
  uiDrawSpriteA(kSpriteFrame, x + 4, y + 140, 0, a);
  const int32_t slot = dbGetFormationSlot(id);
  // A member outside the formation has no slot in 0..3 and gets no badge.
  if (slot >= 0 && slot < 4) drawSlotBadge(slot, x, y, a);
  if (dbCharaIsGuest(c)) uiDrawSpriteA(kSpriteGuest, x + 75, y + 5, 0, a);
  if (id == dbGetLeader()) {
    // The additive sprite goes first, so the plain one lies over its glow.
    uiDrawSprite(kSpriteLeaderB, x + 30, y + 8, 0, a, kPrimBlendAdd);
    uiDrawSpriteA(kSpriteLeaderA, x + 30, y + 8, 0, a);
  }
  uiDrawGauge58(x + 12, y + 223, 0, a, dbCharaGetLevelProgress(c), 1.0f);
  uiDrawDigits3(dbCharaGetLevel(c), x + 91, y + 224, 0, a);
  const int32_t classId = dbCharaGetClassId(c);
  uiDrawGauge58(x + 12, y + 351, 0, a, dbGetClassExpRate(classId), 1.0f);
  uiDrawDigits3(dbGetClassLevel(classId), x + 91, y + 352, 0, a);
  const int32_t hp = dbCharaGetHp(c), maxHp = dbCharaGetMaxHp(c);
  const int32_t sp = dbCharaGetSp(c), maxSp = dbCharaGetMaxSp(c);
  // A maximum of 0 gives an empty bar in place of a division by zero.
  const auto fraction = [](int32_t v, int32_t max) {
    return max != 0 ? static_cast<float>(v) / static_cast<float>(max) : 0.0f;
  };
  // Each number's cell ends a little above its bar: any lower and the digits sit on the bar's top edge.
  uiDrawGauge(0, x + 12, y + 253, 0, a, fraction(hp, maxHp), 1.0f, 0, false);
  drawNumber(hp, hp == maxHp, hp == 0, x + 127, y + 244, a);
  uiDrawGauge(1, x + 12, y + 283, 0, a, fraction(sp, maxSp), 1.0f, 0, false);
  drawNumber(sp, sp == maxSp, false, x + 127, y + 274, a);
  // uiMenuMiniStatusInput sets inputSeen and drawing clears it, so the highlight shows only while
  // the owner keeps feeding input and disappears once it stops.
  if (card.index == d.selection && d.inputSeen != 0) {
    uiDrawSpriteA(kSpriteHighlight, x, y, 0, clamp01(d.pulse) * a);
    d.inputSeen = 0;
  }
}

// Names are copied into our own markup: "#" is doubled so a name cannot start a tag.
void appendEscaped(char* out, size_t size, const char* text, size_t limit) {
  size_t n = std::strlen(out);
  // The test leaves room for a doubled "#" and the terminator: with 256 bytes the last character
  // may start at 253, fill 253 and 254, and leave 255 for the zero.
  for (size_t i = 0; i < limit && text[i] != '\0' && n + 2 < size; ++i) {
    if (text[i] == '#') out[n++] = '#';
    out[n++] = text[i];
  }
  out[n] = '\0';
}

// Cells a name takes: bytes for Japanese and English, two per character for Chinese.
int32_t nameCells(const char* text) {
  if (kernelGetLanguage() == kChinese) return kernelCountUtf8Chars(text) * 2;
  return static_cast<int32_t>(std::strlen(text));
}

void appendLine(char* markup, const char* head, int32_t colour, int32_t y, const char* text, int32_t factor,
                int32_t base) {
  // One byte longer than the field and filled with zeros, so the copy is terminated even when the
  // name uses the whole field.
  char name[dbchara::kNameSize + 1] = {};
  if (text != nullptr) std::strncpy(name, text, dbchara::kNameSize);  // the record field need not end
  int32_t size = 0, x = 0;
  uiMiniStatusNameFit(nameCells(name), factor, base, &size, &x);
  char line[256];
  wndSprintf(line, "%s#FontColor[%d]#FontPos[%d,%d]#FontSize[%d,19]", head, colour, x, y, size);
  appendEscaped(line, sizeof line, name, sizeof name);
  // Sets the cell back to the size the card was created with, so the squeeze applies to this name
  // only.
  uiAppendRaw(line, sizeof line, "#FontSize[18,22]");
  uiAppendRaw(markup, kWndMarkupSize, line);
}

void composeCard(WndObject* win, const MiniStatusCard& card, char* markup) {
  const stChara* c = card.member;
  // The same alpha limit as in drawCard, so text and picture vanish together.
  if (c == nullptr || markup == nullptr || wndGetAlpha(win) <= 0.01f) return;
  appendLine(markup, "#EdgingOff", 13, 182, dbCharaGetName(c), 15, 64);
  const bool english = kernelGetLanguage() == kMiniStatusEnglish;
  const stClassHeader* header = dbSearchClassHeader(dbCharaGetClassId(c));
  // Switches the edging on again after the character's name turned it off.
  appendLine(markup, "#EdgingOn", 7, 317, dbRecordText(header, kClassNameField), english ? 18 : 15,
             english ? 68 : 64);
}

// The result says only that there are members. The selection may be unchanged at an end without
// `wrap`, so uiMenuMiniStatusInput compares it with the earlier one.
bool moveSelection(MiniStatusResource& d, int32_t dir, bool wrap) {
  if (d.memberCount <= 0) return false;
  int32_t n = d.selection + dir;
  if (n < 0) n = wrap ? d.memberCount - 1 : 0;
  if (n > d.memberCount - 1) n = wrap ? 0 : d.memberCount - 1;
  selectMember(d, n);
  return true;
}

}  // namespace

// Slot 2 gives 388 + 2 * 136 = 660; the slots -1 and 5 stand for the two parking places.
float uiMiniStatusSlotX(int32_t s) {
  if (s < 0) return kBeforeViewX;
  if (s > 4) return kAfterViewX;
  return kSlot0X + kSlotStep * static_cast<float>(s);
}

// Up to 16 cells the name keeps the full size; a longer one is squeezed to about the same width. A
// cell is taken as half the size, in whole numbers, and x centres the name on `base`. With factor
// 15 and base 64, 10 cells give size 15 and x = 64 - 7 * 10 / 2 = 29, while 32 cells give size 7
// and x = 64 - 3 * 32 / 2 = 16.
void uiMiniStatusNameFit(int32_t cells, int32_t factor, int32_t base, int32_t* size, int32_t* x) {
  const float squeeze = cells > kNameCells ? static_cast<float>(kNameCells) / static_cast<float>(cells) : 1.0f;
  const auto s = static_cast<int32_t>(squeeze * static_cast<float>(factor));
  if (size != nullptr) *size = s;
  if (x != nullptr) *x = base - (s / 2 * cells) / 2;
}

// The card's hit area is a leaning strip. Its left edge runs from d + 20 at y 150 to d + 2 at y
// 460 and its right edge from d + 133 to d + 115; the signs of the two cross products tell on
// which side of them the point lies. At y 305 the strip spans d + 11 to d + 124, and points on an
// edge miss.
bool uiMiniStatusHitCard(float d, float x, float y) {
  if (!(y > 150.0f && y < 460.0f)) return false;
  const float left = (d + 20 - x) * (460 - y) - (d + 2 - x) * (150 - y);
  const float right = (d + 133 - x) * (460 - y) - (d + 115 - x) * (150 - y);
  return left < 0.0f && right > 0.0f;
}

WndObject* uiMenuMiniStatusCreate(int32_t kind, int32_t charaId, int32_t scroll) {
  auto* d = static_cast<MiniStatusResource*>(uiAllocData(sizeof(MiniStatusResource), "Resource"));
  if (d == nullptr) return nullptr;
  d->kind = kind == kMiniStatusParty ? kMiniStatusParty : kMiniStatusFormation;
  if (d->kind == kMiniStatusFormation) {
    for (int32_t slot = 0; slot < kMiniStatusInView; ++slot)
      d->members[slot] = dbSearchPartyMember(dbGetFormationMember(slot));
    // An empty formation slot still counts as a member, with a null entry, so it can be selected.
    d->memberCount = kMiniStatusInView;
  } else {
    stChara* list[kMiniStatusMaxMembers] = {};
    // The count is limited to the size of `members`, whatever the party list answers.
    d->memberCount = std::clamp(dbListPartyMembers(list, kMiniStatusMaxMembers), 0, kMiniStatusMaxMembers);
    for (int32_t i = 0; i < d->memberCount; ++i) d->members[i] = list[i];
  }
  for (int32_t i = 0; i < d->memberCount; ++i) {
    if (d->members[i] != nullptr && dbCharaGetId(d->members[i]) == charaId) {
      d->selection = i;
      break;
    }
  }
  // A scroll of -1 asks for the selected card to come first, and selectMember then limits it: with
  // 10 members, a view of 4 and selection 9, the scroll ends at 6.
  d->scroll = scroll == -1 ? d->selection : scroll;
  selectMember(*d, d->selection);
  d->pulse = kPulseMin;
  d->sliderX = kSliderHidden;

  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "VirtualWindow MenuMiniStatus";
  desc.frameType = 0;
  desc.proc = uiMiniStatusAnchorProc;
  desc.transProc = wndTransNone;
  WndObject* anchor = uiCommonCreate(&desc, d, 0);
  if (anchor == nullptr) return nullptr;
  // makeCards needs the anchor, since it places the new windows after it.
  d->anchor = anchor;
  wndSetNoCursorPos(anchor);
  wndHideCursor(anchor);
  if (!makeCards(*d)) {
    QV_LOG_WARN("party cards: no window left for a card, the row is not shown");
    // Destroying the anchor runs its teardown, which removes the cards made so far and releases
    // the block.
    wndDestroy(anchor);
    return nullptr;
  }
  orderCards(*d);
  d->state = kMiniStatusOpen;
  return anchor;
}

WndObject* uiMenuMiniStatusClose(WndObject* anchor) {
  // The row stays alive while it slides out; tick closes the anchor at the end.
  if (MiniStatusResource* d = miniStatusDataOf(anchor); d != nullptr) d->state = kMiniStatusClosing;
  return nullptr;
}

// With `decide` the result tells whether a choice was made, without it whether the selection
// changed. Either way the selection, its sound and the card order are updated.
bool uiMenuMiniStatusInput(WndObject* anchor, bool decide) {
  MiniStatusResource* d = miniStatusDataOf(anchor);
  if (d == nullptr) return false;
  d->inputSeen = 1;
  const int32_t before = d->selection;
  const PadState* pad = padGet(0);
  // A fresh press wraps around at the ends, while a held key stops there. Triggers are tested
  // first so that a press is not taken for a repeat, and the slider is looked at only when no
  // direction key acts.
  if (padGetTrigger(pad, kPadLeft) != 0) {
    moveSelection(*d, -1, true);
  } else if (padGetTrigger(pad, kPadRight) != 0) {
    moveSelection(*d, 1, true);
  } else if (padGetRepeat(pad, kPadLeft) != 0) {
    moveSelection(*d, -1, false);
  } else if (padGetRepeat(pad, kPadRight) != 0) {
    moveSelection(*d, 1, false);
  } else if (d->memberCount > 0) {
    const bool party = d->kind == kMiniStatusParty;
    const int32_t hit = uiMouseSlider(party ? 504.0f : 934.0f, d->sliderX, party ? 437.0f : 466.0f, d->memberCount,
                                      kMiniStatusInView, d->scroll);
    if (hit == 1) setScroll(*d, d->scroll - 1);
    if (hit == 2) setScroll(*d, d->scroll + 1);
  }
  bool mouseDecide = false;
  float mx = 0, my = 0;
  bool moved = false;
  uiMouseGetState(kMouseButtonLeft, &mx, &my, &moved);
  for (int32_t i = 0; i < d->cardCount; ++i) {
    // Tests the card's current, possibly still moving, position, so the mouse hits what is on
    // screen. The first match ends the search.
    if (!uiMiniStatusHitCard(d->cards[i].x, mx, my)) continue;
    // The party row's padding cards stand for nobody.
    if (moved && i < d->memberCount) selectMember(*d, i);
    mouseDecide = uiMouseGetState(kMouseButtonLeft, nullptr, nullptr, nullptr);
    break;
  }
  const bool changed = d->selection != before;
  if (changed) {
    wndPlaySystemSound(kMiniStatusMoveSound);
    orderCards(*d);
  }
  if (!decide) return changed;
  return padGetTrigger(pad, padDecideMask) != 0 || mouseDecide;
}

int32_t uiMenuMiniStatusGetScroll(const WndObject* anchor) {
  const MiniStatusResource* d = miniStatusDataOf(anchor);
  return d != nullptr ? d->scroll : 0;
}

int32_t uiMenuMiniStatusGetSelection(const WndObject* anchor) {
  const MiniStatusResource* d = miniStatusDataOf(anchor);
  return d != nullptr ? d->selection : 0;
}

// Null also for an empty formation slot, so a caller has to test the result even when the row has
// a selection.
const stChara* uiMenuMiniStatusGetChara(const WndObject* anchor) {
  const MiniStatusResource* d = miniStatusDataOf(anchor);
  if (d == nullptr || d->selection < 0 || d->selection >= d->memberCount) return nullptr;
  return d->members[d->selection];
}

int32_t uiMiniStatusAnchorProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  MiniStatusResource* d = miniStatusDataOf(win);
  switch (msg) {
    case kWndMsgTick:
      if (d != nullptr) tick(win, *d);
      break;
    case kWndMsgDrawAfterBack:
      if (d != nullptr && d->kind == kMiniStatusParty)
        uiDrawSliderBar(536.0f, d->sliderX, 432.0f, 0.0f, clamp01(d->openProgress), d->memberCount,
                        kMiniStatusInView, d->scroll);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // The cards go first, because their user data points into the block that the next call
      // releases.
      if (d != nullptr) destroyCards(*d);
      uiCommonRelease(win);
      break;
    default:
      break;
  }
  return 0;
}

int32_t uiMiniStatusCardProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  auto* card = static_cast<MiniStatusCard*>(wndGetUserData(win));
  switch (msg) {
    case kWndMsgDrawAfterBack:
      if (card != nullptr) drawCard(win, *card);
      break;
    case kWndMsgComposeText:
      if (card != nullptr) composeCard(win, *card, reinterpret_cast<char*>(b));
      break;
    case kWndMsgValueChanged:
    case kWndMsgUserDataChanged:
    case kWndMsgTick:
      // Composing again on each tick keeps level, HP and SP current while the row is open.
      wndInvalidate(win);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // A card closed on its own (a close of all windows) must not be destroyed again by the row:
      // its pooled record may already serve another window.
      if (card != nullptr) card->window = nullptr;
      // Messages that still arrive find no entry, so they neither draw nor compose from the block.
      wndSetUserData(win, nullptr);
      break;
    default:
      break;
  }
  return 0;
}
