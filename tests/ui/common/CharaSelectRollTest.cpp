// The character select roll: visible slots by party size, faces and arrows where they belong, rolling
// with wrap-around by shoulder buttons, repeat and arrow clicks, the bounce and fade, the wear marks
// and the start member.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CharaWindowFixture.h"
#include "database/state/DbChara.h"
#include "database/tables/DbTables.h"
#include "sources/ctrl/MouseState.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiCharaSelectRoll.h"
#include "ui/core/Wnd.h"

namespace {

using charatest::kRing;
using charatest::kSword;
using charatest::kPotion;

// Tests set up the party first and create the roll after it. Later roster changes are shown by an
// explicit relist, as the last test does.
class CharaRoll : public charatest::CharaWindowTest {
 protected:
  // Party of the given ids, in this order.
  void party(std::vector<int32_t> ids) {
    // The list index is both the roster record and the formation slot, so members appear in the
    // order of ids. Places past the end of the list get id 0, an empty slot.
    for (size_t i = 0; i < ids.size(); ++i) put(static_cast<int32_t>(i), ids[i]);
    formation(ids.size() > 0 ? ids[0] : 0, ids.size() > 1 ? ids[1] : 0, ids.size() > 2 ? ids[2] : 0,
              ids.size() > 3 ? ids[3] : 0);
  }
  // Roll at (100, 200): centre (240, 271).
  WndObject* roll(uint32_t options = 0, int32_t id = 0, const stItem* item = nullptr) {
    WndObject* w = uiCharaSelectRollCreate(100, 200, options, id, item);
    EXPECT_NE(w, nullptr);
    return w;
  }
  // The face id whose (alternative) icon a recorded quad shows; 0 for none.
  int32_t faceOf(const spritetest::Drawn& d, bool* alt) const {
    // Entry 0 of both arrays stays null, so the search starts at 1. The null check keeps a quad
    // without a texture from matching. The comma expressions set *alt and then return n; on a
    // result of 0, *alt is left alone.
    for (int32_t n = 1; n <= 4; ++n) {
      if (d.texture == faces[n] && d.texture != nullptr) return *alt = false, n;
      if (d.texture == altFaces[n] && d.texture != nullptr) return *alt = true, n;
    }
    return 0;
  }
  struct Face {
    int32_t id;
    bool alt;
    float centreX;
  };
  std::vector<Face> drawnFaces() const {
    std::vector<Face> out;
    // Keeps the order in which the quads were recorded, so tests can check what is drawn over
    // what. The centre comes from the edges, which makes 48 and 36 pixel faces comparable.
    for (const spritetest::Drawn& d : drawn()) {
      bool alt = false;
      if (const int32_t id = faceOf(d, &alt)) out.push_back({id, alt, (d.left() + d.right()) / 2.0f});
    }
    return out;
  }
  // The first frame lets the pad see the button before the roll is asked. The second makes the
  // release count, so the next call is a new press. It also moves the arrow's bounce on by one
  // tick, which callers must allow for when they read an angle.
  bool pressRight(WndObject* w, const stChara** out) {
    pad_.hold(kPadR);
    frame();
    const bool moved = uiCharaSelectRollInput(w, out);
    pad_.release(kPadR);
    frame();
    return moved;
  }
};

TEST_F(CharaRoll, VisibleSlotsGrowWithThePartyUpToThree) {
  const int32_t counts[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}, {32, 3}};
  // The result counts the centre and the neighbours on one side. Two members give 2, which the
  // two-member test sees as three faces.
  for (const auto& c : counts) EXPECT_EQ(uiCharaSelectRollSlots(c[0]), c[1]) << c[0];
  // Offsets are signed and not multiples of one step: the first slot is 38 away, the second 75
  // rather than 76.
  EXPECT_FLOAT_EQ(uiCharaSelectRollSlotOffset(-2), -75.0f);
  EXPECT_FLOAT_EQ(uiCharaSelectRollSlotOffset(0), 0.0f);
  EXPECT_FLOAT_EQ(uiCharaSelectRollSlotOffset(1), 38.0f);
}

TEST_F(CharaRoll, OneMemberShowsOnlyItsFaceAndNeverMoves) {
  party({3});
  WndObject* w = roll();
  frame();
  const std::vector<Face> shown = drawnFaces();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].id, 3);
  EXPECT_FALSE(shown[0].alt) << "the centre shows the normal mini face";
  EXPECT_FLOAT_EQ(shown[0].centreX, 240.0f);
  EXPECT_TRUE(of(kUiRollLeftArrowSprite).empty());
  EXPECT_TRUE(of(kUiRollRightArrowSprite).empty());

  const stChara* out = nullptr;
  // out starts as null and must still be null, so a refused roll hands no member to the caller.
  EXPECT_FALSE(pressRight(w, &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(dbCharaGetId(uiCharaSelectRollGetChara(w)), 3);
  EXPECT_FLOAT_EQ(uiCharaSelectRollGetData(w)->rightAngle, 180.0f) << "no bounce without a move";
}

TEST_F(CharaRoll, TwoMembersShowArrowsAndTheOtherMemberOnBothSides) {
  party({1, 2});
  ASSERT_NE(roll(), nullptr);
  frame();
  std::vector<Face> shown = drawnFaces();
  // With two members, one step left and one step right from index 0 both wrap to index 1, so
  // member 2 is drawn twice.
  ASSERT_EQ(shown.size(), 3u);
  // Outside in: left neighbour, right neighbour, centre last.
  EXPECT_EQ(shown[0].id, 2);
  EXPECT_TRUE(shown[0].alt);
  EXPECT_FLOAT_EQ(shown[0].centreX, 240.0f - 38.0f);
  EXPECT_EQ(shown[1].id, 2);
  EXPECT_FLOAT_EQ(shown[1].centreX, 240.0f + 38.0f);
  EXPECT_EQ(shown[2].id, 1);
  EXPECT_FALSE(shown[2].alt);

  const std::vector<spritetest::Drawn> left = of(kUiRollLeftArrowSprite), right = of(kUiRollRightArrowSprite);
  ASSERT_EQ(left.size(), 1u);
  ASSERT_EQ(right.size(), 1u);
  // Resting arrows (angle 180: no bounce) at the outermost slots, 11 above the middle.
  EXPECT_NEAR(left[0].left(), 240.0f - 75.0f - 4.0f, 0.01f);
  // The arrows are not mirrored exactly: their left edges are at 240 - 75 - 4 = 161 and 240 + 75 -
  // 14 = 301.
  EXPECT_NEAR(right[0].left(), 240.0f + 75.0f - 14.0f, 0.01f);
  EXPECT_NEAR(left[0].top(), 271.0f - 11.0f, 0.01f);
}

TEST_F(CharaRoll, RollingWrapsBothWaysAndBouncesTheArrowOfItsSide) {
  party({1, 2, 3, 4});
  // Starting on id 4 puts the roll at index 3, the last one, so a single step to the right has to
  // wrap.
  WndObject* w = roll(0, 4);
  EXPECT_EQ(uiCharaSelectRollGetIndex(w), 3);
  const stChara* out = nullptr;
  ASSERT_TRUE(pressRight(w, &out));
  EXPECT_EQ(dbCharaGetId(out), 1) << "right from the last gives the first";
  EXPECT_EQ(uiCharaSelectRollGetChara(w), out);
  const UiCharaSelectRollData* d = uiCharaSelectRollGetData(w);
  EXPECT_FLOAT_EQ(d->leftAngle, 180.0f);
  EXPECT_FLOAT_EQ(d->rightAngle, 30.0f) << "restarted, then one tick of 30 degrees";

  pad_.hold(kPadL);
  // No frame follows this input, so the left angle still reads its restart value of 0, where
  // pressRight would have left it at 30.
  frame();
  ASSERT_TRUE(uiCharaSelectRollInput(w, &out));
  EXPECT_EQ(dbCharaGetId(out), 4) << "left from the first gives the last";
  EXPECT_FLOAT_EQ(d->leftAngle, 0.0f);
  pad_.release(kPadL);

  // At 30 frames per second the bounce runs in half the ticks.
  rate_ = 30.0f;
  frame();
  EXPECT_FLOAT_EQ(d->leftAngle, 60.0f);
  // After 60 come 120 and 180. The third frame shows that the angle stops at 180 instead of
  // running on.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FLOAT_EQ(d->leftAngle, 180.0f);
}

TEST_F(CharaRoll, AHeldShoulderButtonRollsAtTheRepeatRate) {
  party({1, 2, 3});
  WndObject* w = roll();
  pad_.hold(kPadR);
  int moves = 0;
  // 120 frames are two seconds at the fixture's 60 per second. The bounds are wide on purpose:
  // they prove that repeats happen, not their exact timing.
  for (int i = 0; i < 120; ++i) {
    frame();
    if (uiCharaSelectRollInput(w, nullptr)) ++moves;
  }
  EXPECT_GT(moves, 2) << "auto-repeat after the first press";
  EXPECT_LT(moves, 60) << "not once per frame";
}

TEST_F(CharaRoll, AClickOnAnArrowRolls) {
  party({1, 2, 3});
  WndObject* w = roll();
  frame();
  MouseState& m = mouseState();
  m.x = 240.0f + 75.0f;  // the right arrow's slot at mid-height
  m.y = 271.0f;
  // Set after frame(), because frame() clears the click at its end. A frame between this line and
  // the input call would lose the click.
  m.click[kMouseButtonLeft] = 1;
  const stChara* out = nullptr;
  ASSERT_TRUE(uiCharaSelectRollInput(w, &out));
  EXPECT_EQ(dbCharaGetId(out), 2);
  m.x = 240.0f - 75.0f;
  m.click[kMouseButtonLeft] = 1;
  ASSERT_TRUE(uiCharaSelectRollInput(w, &out));
  EXPECT_EQ(dbCharaGetId(out), 1);
  // 71 pixels above the middle, while the arrows begin only 11 above it. The x is still that of
  // the left arrow, so the height alone makes this a miss.
  m.y = 200.0f;  // above the arrows
  m.click[kMouseButtonLeft] = 1;
  EXPECT_FALSE(uiCharaSelectRollInput(w, &out));
}

TEST_F(CharaRoll, TheWornMarkWinsOverCanWear) {
  // The sword's character mask is 0x3, which admits characters 1 and 2 and leaves out 3.
  put(0, 1, kSword, 0);  // wears it and may wear it
  put(1, 2);             // may wear it
  put(2, 3);             // may not
  formation(1, 2, 3);
  struct Case {
    uint32_t options;
    int32_t item;
    // Expected value for list members 0 to 2: 2 is worn, 1 is can wear, 0 is no mark. With both
    // options set, member 0 qualifies for both and must give 2.
    uint32_t marks[3];
  };
  const Case cases[] = {
      {kUiRollMarkCanWear | kUiRollMarkWorn, kSword, {2, 1, 0}},
      {kUiRollMarkCanWear, kSword, {1, 1, 0}},
      {kUiRollMarkWorn, kSword, {2, 0, 0}},
      {kUiRollMarkCanWear | kUiRollMarkWorn, kPotion, {0, 0, 0}},  // not equipment
      {kUiRollMarkCanWear | kUiRollMarkWorn, 0, {0, 0, 0}},        // the empty item
      {0, kSword, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Item 0 is a real record in the fixture's table, so its case passes an item with nothing to
    // wear, unlike the null item tried further down.
    WndObject* w = roll(c.options, 0, item(c.item));
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(uiCharaSelectRollMarks(*uiCharaSelectRollGetData(w), uiCharaSelectRollMemberAt(w, i)), c.marks[i])
          << "options " << c.options << " item " << c.item << " member " << i;
    }
    uiCharaSelectRollClose(w);
  }

  // Drawn: the centre (character 1) carries the worn overlay 234, its neighbours 233 or nothing.
  uiGetSprite(233)->texture = fakeTexture(8, 8);
  uiGetSprite(234)->texture = fakeTexture(8, 8);
  WndObject* w = roll(kUiRollMarkCanWear | kUiRollMarkWorn, 1, nullptr);
  frame();
  EXPECT_TRUE(of(233).empty() && of(234).empty()) << "no item, no marks";
  uiCharaSelectRollSetItem(w, item(kSword));
  // Recorded quads pile up over frames, so the list is emptied to count only what the next frame
  // draws.
  drawn().clear();
  frame();
  EXPECT_EQ(of(234).size(), 1u);
  EXPECT_EQ(of(233).size(), 1u) << "character 2 to the right; character 3 to the left may not wear it";
}

TEST_F(CharaRoll, TheStartMemberIsChosenByIdOrFallsBackToTheFirst) {
  party({2, 3, 1});
  const struct {
    int32_t id;
    // Id 4 is a valid player but not in this party, so it falls back to index 0 just like 0 and
    // -5.
    int32_t index;
  } cases[] = {{3, 1}, {1, 2}, {4, 0}, {0, 0}, {-5, 0}};
  for (const auto& c : cases) {
    WndObject* w = roll(0, c.id);
    EXPECT_EQ(uiCharaSelectRollGetIndex(w), c.index) << c.id;
    EXPECT_EQ(uiCharaSelectRollGetChara(w), uiCharaSelectRollMemberAt(w, c.index));
    uiCharaSelectRollClose(w);
  }
}

TEST_F(CharaRoll, AnEmptyPartyAndDeadHandlesFallBackToTheFirstPlayer) {
  WndObject* w = roll();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(uiCharaSelectRollGetCount(w), 0);
  EXPECT_EQ(uiCharaSelectRollGetChara(w), dbSearchCharaPlayer(0));
  // Only the current member has a fallback. Asking for a neighbour in an empty list gives null,
  // which callers have to expect.
  EXPECT_EQ(uiCharaSelectRollMemberAtOffset(w, 1), nullptr);
  frame();
  EXPECT_TRUE(drawnFaces().size() <= 1u);

  EXPECT_EQ(uiCharaSelectRollGetChara(nullptr), dbGetCharaPlayer(0));
  EXPECT_FALSE(uiCharaSelectRollInput(nullptr, nullptr));
  uiCharaSelectRollSetItem(nullptr, item(kRing));
  EXPECT_EQ(uiCharaSelectRollClose(nullptr), nullptr);
  uiCharaSelectRollClose(w);
  // The handle is checked only after some frames have run; the test does not expect the window to
  // be gone as soon as close returns.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FALSE(wndIsAlive(w));
}

TEST_F(CharaRoll, TheRollFadesInAndItsHelpersWrap) {
  party({1, 2, 3});
  WndObject* w = roll();
  EXPECT_FLOAT_EQ(wndGetAlpha(w), 0.0f);
  frame();
  EXPECT_NEAR(wndGetAlpha(w), 0.05f, 1e-5f);
  // At 0.05 a frame the fade takes 20 frames. These 30 more run past that and show that alpha is
  // capped at 1.
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_FLOAT_EQ(wndGetAlpha(w), 1.0f);

  EXPECT_EQ(dbCharaGetId(uiCharaSelectRollMemberAt(w, -1)), 3);
  // Offsets may exceed the party size: 4 steps from index 0 among 3 members land on index 1, which
  // is id 2.
  EXPECT_EQ(dbCharaGetId(uiCharaSelectRollMemberAtOffset(w, 4)), 2);
  uiCharaSelectRollMoveIndex(w, -1);
  EXPECT_EQ(uiCharaSelectRollGetIndex(w), 2);
  EXPECT_EQ(dbCharaGetId(uiCharaSelectRollGetChara(w)), 1) << "moving the index keeps the current member";
  // The index wraps as well: 7 among 3 members becomes 1.
  uiCharaSelectRollSetIndex(w, 7);
  EXPECT_EQ(uiCharaSelectRollGetIndex(w), 1);
  // Only the roster grows here; the fourth formation slot is still 0 from party(). The relist
  // counts the new member all the same, so the formation orders the list but does not limit it.
  put(3, 4);
  uiCharaSelectRollRelist(w);
  EXPECT_EQ(uiCharaSelectRollGetCount(w), 4);
}

}  // namespace
