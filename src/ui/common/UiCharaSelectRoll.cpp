/*
 * Draws the party as a wrapping row of faces and lets the owner roll through it. The data block
 * holds the member list, a list position and a current member, and the last two are separate:
 * drawing follows the position, while the getter for the chosen character returns the current
 * member. Polled input moves both, but the index setters and relisting change the position alone.
 * Window messages do the drawing and advance the fade and the arrow bounces, which input starts by
 * setting an angle back to zero.
 */
#include "ui/common/UiCharaSelectRoll.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "database/state/DbChara.h"
#include "database/state/DbParty.h"
#include "database/state/DbRecordRules.h"
#include "database/tables/DbTables.h"
#include "runtime/pad/Pad.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiCommon.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndList.h"
#include "ui/sprite/UiDraw.h"

namespace {

// A bounce runs from 0 to 180 degrees, so its sine starts and ends at zero; at 30 degrees a step
// it lasts six steps.
constexpr float kBounceDone = 180.0f;
constexpr float kBouncePerStep = 30.0f;
// About 20 steps from invisible to opaque.
constexpr float kCharaSelectRollFadePerStep = 0.05f;
constexpr float kBounceReach = 8.0f;
constexpr float kCharaSelectRollDegrees = 3.14159265f / 180.0f;
constexpr uint32_t kMouseLeft = 0x100;
constexpr uint32_t kMouseRight = 0x200;
// Shares one option word with the marks 1 and 2, so its bit must stay clear of theirs.
constexpr uint32_t kFaceSmall = 0x8;
constexpr uint32_t kCharaSelectRollNotEquipment = 11;

UiCharaSelectRollData* rollData(const WndObject* win) {
  return static_cast<UiCharaSelectRollData*>(uiCommonData(win));
}

// The second remainder is needed because % keeps the sign in C++: for -1 of 5, -1 + 5 = 4, which
// stays 4, while 5 gives 0 + 5 = 5 and wraps to 0. An empty list gives 0 and avoids a division by
// zero.
int32_t wrap(int32_t n, int32_t count) { return count > 0 ? ((n % count) + count) % count : 0; }

stChara* memberAt(const UiCharaSelectRollData& d, int32_t n) {
  if (d.count <= 0) return nullptr;
  return d.members[d.count < 2 ? 0 : wrap(n, d.count)];
}

const stChara* orFirstPlayer(const stChara* c) { return c != nullptr ? c : dbGetCharaPlayer(0); }

// Clearing first leaves null behind the last member. The position is wrapped, not clamped:
// position 4 in a party shrunk to 3 becomes 1. The current member is not touched.
void listParty(UiCharaSelectRollData& d) {
  std::fill(std::begin(d.members), std::end(d.members), nullptr);
  d.count = std::clamp(dbListPartyMembers(d.members, kUiRollMaxMembers), 0, kUiRollMaxMembers);
  d.index = wrap(d.index, d.count);
}

bool centreOf(const WndObject* win, float* x, float* y) {
  WndRect r{};
  if (!wndGetRect(win, &r)) return false;
  *x = (r.x0 + r.x1) / 2.0f;
  *y = (r.y0 + r.y1) / 2.0f;
  return true;
}

bool isEquipment(const stItem* item) { return !dbItemIsEmpty(item) && dbItemGetSlotKind(item) < kCharaSelectRollNotEquipment; }

// Compares item ids, not records, so a different record with the same id counts as worn.
bool wears(const stChara* member, const stItem* item) {
  const int32_t id = dbItemGetId(item);
  for (int32_t s = 0; s < dbchara::kEquipSlots; ++s) {
    if (dbItemGetId(dbCharaGetEquipItem(member, s)) == id) return true;
  }
  return false;
}

void drawMember(const UiCharaSelectRollData& d, const stChara* member, float x, float y, float alpha, bool centre) {
  if (member == nullptr) return;
  float fx = 0, fy = 0, w = 0, h = 0;
  // The centre face and its neighbours have their own sizes, and the size is needed to centre the
  // face on (x, y).
  if (centre) {
    dbCharaGetFaceMini2(member, &fx, &fy, &w, &h);
  } else {
    dbCharaGetFaceMiniAlt(member, &fx, &fy, &w, &h);
  }
  // Marks and the small-face bit travel together as the drawing options.
  const uint32_t options = uiCharaSelectRollMarks(d, member) | (centre ? 0u : kFaceSmall);
  uiDrawCharaFaceFramed(x - w / 2.0f, y - h / 2.0f, 0.0f, alpha, member, options);
}

// Slots -k and k hold the arrows and those between them the faces. With four members k is 3, so
// five faces are drawn and the member two places away appears at both ends.
void drawSlot(const UiCharaSelectRollData& d, int32_t e, int32_t k, float cx, float cy, float alpha) {
  const float x = cx + uiCharaSelectRollSlotOffset(e);
  if (e == -k || e == k) {
    // A list of one or none has nothing to roll to, so no arrows.
    if (k < 2) return;
    if (e < 0) {
      // Moves the arrow outward, 8 pixels at most, reached at 90 degrees; the right arrow mirrors
      // it.
      const float bounce = kBounceReach * std::sin(d.leftAngle * kCharaSelectRollDegrees);
      uiDrawSpriteZoom(kUiRollLeftArrowSprite, x - bounce - 4.0f, cy - 11.0f, 0.0f, alpha, 1.0f);
    } else {
      const float bounce = kBounceReach * std::sin(d.rightAngle * kCharaSelectRollDegrees);
      uiDrawSpriteZoom(kUiRollRightArrowSprite, x + bounce - 14.0f, cy - 11.0f, 0.0f, alpha, 1.0f);
    }
    return;
  }
  drawMember(d, memberAt(d, d.index + e), x, cy, alpha, e == 0);
}

void draw(WndObject* win, const UiCharaSelectRollData& d) {
  float cx = 0, cy = 0;
  if (!centreOf(win, &cx, &cy)) return;
  // Faces and arrows take the window's alpha, so the fade set in tick covers them too.
  const float alpha = wndGetAlpha(win);
  const int32_t k = uiCharaSelectRollSlots(d.count);
  // Outside in, so that inner faces cover outer ones.
  for (int32_t e = k; e >= 1; --e) {
    drawSlot(d, -e, k, cx, cy, alpha);
    drawSlot(d, e, k, cx, cy, alpha);
  }
  drawSlot(d, 0, k, cx, cy, alpha);
}

// Progress is scaled by the frame step: a bounce takes six ticks at step 1 and three at step 2.
// The cap at 180 leaves a finished arrow at rest.
void tick(WndObject* win, UiCharaSelectRollData& d) {
  d.frameStep = uiFrameStep();
  for (float* angle : {&d.leftAngle, &d.rightAngle}) {
    if (*angle < kBounceDone) *angle = std::min(kBounceDone, *angle + kBouncePerStep * d.frameStep);
  }
  d.alpha = std::min(1.0f, d.alpha + kCharaSelectRollFadePerStep * d.frameStep);
  // Written on each tick, so an alpha set from elsewhere lasts until the next one.
  wndSetAlpha(win, d.alpha);
}

}  // namespace

// Counts 0 and 1 give 1, 2 and 3 give 2, and 4 or more give 3. The outermost slot on each side is
// the arrow's.
int32_t uiCharaSelectRollSlots(int32_t count) { return std::min(3, std::max(count, 0) / 2 + 1); }

float uiCharaSelectRollSlotOffset(int32_t e) {
  if (e == 0) return 0.0f;
  // One extra pixel away from the centre on either side: slot 2 is at 75, slot -3 at -112.
  return kUiRollSlotStep * static_cast<float>(e) + (e < 0 ? -1.0f : 1.0f);
}

uint32_t uiCharaSelectRollMarks(const UiCharaSelectRollData& d, const stChara* member) {
  if (member == nullptr || !isEquipment(d.item)) return 0;
  // Tested first, so a wearer gets this mark even if the other would apply. Without the worn
  // option the same member can still get the may-wear mark.
  if ((d.options & kUiRollMarkWorn) != 0 && wears(member, d.item)) return kUiRollMarkWorn;
  if ((d.options & kUiRollMarkCanWear) != 0 && dbItemIsEquipFor(d.item, dbCharaGetId(member))) {
    return kUiRollMarkCanWear;
  }
  return 0;
}

WndObject* uiCharaSelectRollCreate(float x, float y, uint32_t options, int32_t characterId, const stItem* item) {
  auto* d = static_cast<UiCharaSelectRollData*>(
      uiAllocData(sizeof(UiCharaSelectRollData), "UI_CharaSelectRollWindowData"));
  if (d == nullptr) return nullptr;
  listParty(*d);
  // Stays 0 when the id is not found, so the roll opens on the first member.
  d->index = 0;
  if (characterId > 0) {
    for (int32_t i = 0; i < d->count; ++i) {
      if (dbCharaGetId(d->members[i]) == characterId) {
        d->index = i;
        break;
      }
    }
  }
  // An empty party has no member to point at; should the search return null as well, the getter
  // falls back to the first player record.
  d->current = d->count > 0 ? d->members[d->index] : dbSearchCharaPlayer(0);
  d->item = item;
  d->options = options;
  // At rest, so neither arrow bounces until the first move.
  d->leftAngle = d->rightAngle = kBounceDone;
  d->frameStep = 1.0f;

  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "CharaSelectRollWindow";
  desc.style = 0;
  desc.frameType = 0;
  desc.x = x;
  desc.y = y;
  desc.w = kUiRollWidth;
  desc.h = kUiRollHeight;
  desc.proc = uiCharaSelectRollProc;
  desc.transProc = wndTransNone;
  WndObject* win = uiCommonCreate(&desc, d, 0);
  if (win == nullptr) return nullptr;
  wndSetEdging(win, true);
  // Starts invisible and is faded in by tick, which stands in for an opening transition.
  wndSetAlpha(win, 0.0f);
  return win;
}

void uiCharaSelectRollSetItem(WndObject* win, const stItem* item) {
  UiCharaSelectRollData* d = rollData(win);
  if (d == nullptr) return;
  // The pointer is kept and marks are worked out at each draw, so the item must stay valid while
  // it is set.
  d->item = item;
  wndInvalidate(win);
}

const stChara* uiCharaSelectRollGetChara(const WndObject* win) {
  const UiCharaSelectRollData* d = rollData(win);
  return orFirstPlayer(d != nullptr ? d->current : nullptr);
}

// Call once a frame. Returns false and leaves out untouched when nothing moved.
bool uiCharaSelectRollInput(WndObject* win, const stChara** out) {
  UiCharaSelectRollData* d = rollData(win);
  if (d == nullptr) return false;
  wndInput(win, nullptr);
  float cx = 0, cy = 0;
  centreOf(win, &cx, &cy);
  const int32_t k = uiCharaSelectRollSlots(d->count);
  // Uses the offsets the arrows are drawn at, so the click areas follow them as k changes.
  const uint32_t mouse = uiMouseArrowsLR(win, 0, cx + uiCharaSelectRollSlotOffset(-k),
                                         cx + uiCharaSelectRollSlotOffset(k), cy);
  const PadState* pad = padGet(0);
  const auto pressed = [pad](uint32_t button) {
    // Accepting repeats keeps the roll moving while a button is held.
    return padGetTrigger(pad, button) != 0 || padGetRepeat(pad, button) != 0;
  };
  int32_t move = 0;
  // Right is tested first and wins when both directions are given.
  if (pressed(kPadR) || (mouse & kMouseRight) != 0) {
    move = 1;
  } else if (pressed(kPadL) || (mouse & kMouseLeft) != 0) {
    move = -1;
  }
  // With fewer than two members the press is dropped and no bounce starts. Otherwise the arrow on
  // the side of the move restarts from 0.
  if (move == 0 || d->count < 2) return false;
  (move > 0 ? d->rightAngle : d->leftAngle) = 0.0f;
  // Moves on from the list position, even if an index setter has taken it away from the current
  // member; the two agree again afterwards. In a list of 4, position 3 plus 1 gives 0.
  d->index = wrap(d->index + move, d->count);
  d->current = orFirstPlayer(d->members[d->index]);
  if (out != nullptr) *out = d->current;
  return true;
}

WndObject* uiCharaSelectRollClose(WndObject* win) { return uiCommonClose(win); }

const UiCharaSelectRollData* uiCharaSelectRollGetData(const WndObject* win) { return rollData(win); }

int32_t uiCharaSelectRollGetCount(const WndObject* win) {
  const UiCharaSelectRollData* d = rollData(win);
  return d != nullptr ? d->count : 0;
}

int32_t uiCharaSelectRollGetIndex(const WndObject* win) {
  const UiCharaSelectRollData* d = rollData(win);
  // -1 tells a roll without data from one standing at position 0.
  return d != nullptr ? d->index : -1;
}

stChara* uiCharaSelectRollMemberAt(const WndObject* win, int32_t n) {
  const UiCharaSelectRollData* d = rollData(win);
  return d != nullptr ? memberAt(*d, n) : nullptr;
}

stChara* uiCharaSelectRollMemberAtOffset(const WndObject* win, int32_t offset) {
  const UiCharaSelectRollData* d = rollData(win);
  return d != nullptr ? memberAt(*d, d->index + offset) : nullptr;
}

void uiCharaSelectRollMoveIndex(WndObject* win, int32_t delta) {
  UiCharaSelectRollData* d = rollData(win);
  if (d == nullptr) return;
  // The current member stays as it was, so the centre face and uiCharaSelectRollGetChara can
  // differ until the next move by input.
  d->index = wrap(d->index + delta, d->count);
  wndInvalidate(win);
}

void uiCharaSelectRollSetIndex(WndObject* win, int32_t index) {
  UiCharaSelectRollData* d = rollData(win);
  if (d == nullptr) return;
  // Out-of-range values wrap: -1 selects the last member.
  d->index = wrap(index, d->count);
  wndInvalidate(win);
}

void uiCharaSelectRollRelist(WndObject* win) {
  UiCharaSelectRollData* d = rollData(win);
  if (d == nullptr) return;
  // The current member is kept even if it is no longer in the new list.
  listParty(*d);
  wndInvalidate(win);
}

// Drawing, ticking and release arrive here as messages; input does not and has to be polled by the
// owner.
int32_t uiCharaSelectRollProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  UiCharaSelectRollData* d = rollData(win);
  switch (msg) {
    case kWndMsgDrawAfterBack:
      if (d != nullptr) draw(win, *d);
      break;
    case kWndMsgTick:
      if (d != nullptr) tick(win, *d);
      break;
    case kWndMsgUnlinked:
      uiCommonRelease(win);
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
