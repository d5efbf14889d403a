// The concise character information: the paging steps over a row of faces, the panel's windows and
// lifecycle, the values after a change that the grid compares against (with the item's effect), the
// face row with its wear marks and the change marks drawn from the owner's mark sheet.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CharaWindowFixture.h"
#include "database/state/DbChara.h"
#include "database/state/DbParty.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiConciseInfo.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndPass.h"

namespace {

using charatest::kBaseHp;
using charatest::kPotion;
using charatest::kRing;
using charatest::kRingHp;
using charatest::kSword;
using charatest::kSwordAttack;

// These tests drive the concise unit panel through its free functions and check its state,
// composed markup and drawn sprites. There is one panel at a time, reached through
// conciseUnitInfoGetData, so the fixture prepares a party of three in SetUp and ends the panel,
// the sound hook and the mark sheet in TearDown. Opening spreads over frames: the child windows
// exist only after a frame, so tests call frame() or settle() before reading them and drawFrame()
// before looking at sprites. Paging is tested both as bare arithmetic and through the shoulder
// buttons.
constexpr int32_t kBaseAttack = 30;  // the fixture's base parameter 3

// Filled by the sound hook below and emptied in SetUp. Tests that compare it clear it again just
// before the presses they measure.
std::vector<int32_t> g_sounds;
int32_t conciseInfoRecordSound(int32_t id, int32_t) {
  g_sounds.push_back(id);
  return 0;
}

TEST(ConciseStep, PagesWrapOnPressAndStopOnRepeat) {
  // The selected member is top + cursor: top is the first member shown and cursor the column
  // within the visible ones. The two want fields are the same pair after the step.
  struct Case {
    int32_t top, cursor, count, visible, direction;
    bool wrap, moved;
    int32_t wantTop, wantCursor;
  };
  // Wrapping back from the first of nine with six visible selects index 8: top becomes 9 - 6 = 3
  // and cursor 5. With only four members the row cannot scroll, so top stays 0 and cursor becomes
  // 3. A step at the edge of the row keeps the cursor and moves top by one.
  const Case cases[] = {
      {0, 2, 4, 6, 1, true, true, 0, 3},      // a step within the row
      {0, 3, 4, 6, 1, true, true, 0, 0},      // past the last member: back to the first
      {0, 3, 4, 6, 1, false, false, 0, 3},    // a repeat stops there
      {0, 0, 4, 6, -1, true, true, 0, 3},     // before the first of a short party: the last
      {0, 0, 9, 6, -1, true, true, 3, 5},     // ... of a long one: the last six shown
      {0, 0, 9, 6, -1, false, false, 0, 0},   // a repeat stops at the first
      {0, 5, 9, 6, 1, true, true, 1, 5},      // the cursor at the right edge scrolls the row
      {3, 5, 9, 6, 1, true, true, 0, 0},      // the last of nine
      {2, 0, 9, 6, -1, false, true, 1, 0},    // the cursor at the left edge scrolls back
      {0, 4, 8, 5, 1, false, true, 1, 4},     // the narrow row shows five
  };
  for (const Case& k : cases) {
    // The step writes through both pointers, so it works on copies and the table row keeps the
    // starting values for the failure messages.
    int32_t top = k.top, cursor = k.cursor;
    EXPECT_EQ(conciseUnitInfoStep(&top, &cursor, k.count, k.visible, k.direction, k.wrap), k.moved)
        << k.top << "," << k.cursor << " of " << k.count << " dir " << k.direction;
    EXPECT_EQ(top, k.wantTop) << k.top << "," << k.cursor << " of " << k.count << " dir " << k.direction;
    EXPECT_EQ(cursor, k.wantCursor) << k.top << "," << k.cursor << " of " << k.count << " dir " << k.direction;
  }
  // An empty party must be refused even with wrapping on, as there is no last member to wrap to.
  int32_t top = 0, cursor = 0;
  EXPECT_FALSE(conciseUnitInfoStep(&top, &cursor, 0, 6, 1, true)) << "no members, no step";
}

class Concise : public charatest::CharaWindowTest {
 protected:
  void SetUp() override {
    CharaWindowTest::SetUp();
    put(0, 1);
    put(1, 2);
    put(2, 3);
    // The party order matches the face numbers, so member 1 is the first face and member 3 the
    // last.
    formation(1, 2, 3);
    g_sounds.clear();
    wndSetSoundHook(conciseInfoRecordSound);
  }
  // The panel is ended before the base fixture is taken down, so one that a test left open still
  // has the windows and database it was built on. Term also runs after tests whose panel has
  // already closed and whose block is gone.
  void TearDown() override {
    wndSetSoundHook(nullptr);
    conciseUnitInfoSetMarkTexture(nullptr);
    conciseUnitInfoTerm();
    CharaWindowTest::TearDown();
  }
  static std::string compose() {
    // Filled with zeros and sized to the full markup limit, so the returned string ends at the
    // first zero after the composed text.
    std::vector<char> out(kWndMarkupSize, '\0');
    EXPECT_TRUE(conciseUnitInfoCompose(out.data(), static_cast<uint32_t>(out.size())));
    return out.data();
  }
  // Dereferences the panel's block, so it may be called only between an open or init and the
  // moment the block is released. Tests that expect the block to be gone compare the pointer from
  // conciseUnitInfoGetData instead.
  static const ConciseUnitInfoData& data() { return *conciseUnitInfoGetData(); }
  // Frames until both windows have opened.
  void settle() {
    // The face pointer is tested first because the child windows do not exist right after the
    // open. Reaching the limit of 120 frames is not reported here; the checks that follow in the
    // test will show it.
    for (int i = 0; i < 120 && !(data().face != nullptr && wndIsTransitionDone(data().face, 0) &&
                                 wndIsTransitionDone(data().ability, 0));
         ++i)
      frame();
  }
  void drawFrame() {
    drawn().clear();
    frame();
  }
  bool press(uint32_t button) {
    // The button is held over one frame so that the pad sample contains it before the input call
    // reads it. The release gets a frame of its own, which makes the next press() a new press and
    // not a repeat; that matters for wrapping, which a repeat does not do.
    pad_.hold(button);
    frame();
    const bool moved = conciseUnitInfoInput();
    pad_.release(button);
    frame();
    return moved;
  }
  // Face sprites drawn this frame, in drawing order: which face and its colour.
  std::vector<std::pair<int32_t, float>> drawnFaces() const {
    std::vector<std::pair<int32_t, float>> out;
    for (const spritetest::Drawn& d : drawn()) {
      for (int32_t n = 1; n <= 4; ++n) {
        // A face is recognised by its texture pointer, and the red component stands for the whole
        // brightness: 1.0 for the lit face, less for the others.
        if (d.isSprite && d.sprite.texture == faces[n]) out.emplace_back(n, d.sprite.r);
      }
    }
    return out;
  }
};

TEST_F(Concise, OpensItsThreeWindowsAndClosesThemInTurn) {
  // The open answers 1 when it had to make the block itself, 0 when init had made one, and -1 when
  // a panel is already there.
  ASSERT_EQ(conciseUnitInfoOpen(100, 50, kConciseLayoutWide), 1) << "a block made by the open";
  EXPECT_EQ(conciseUnitInfoOpen(100, 50, kConciseLayoutWide), -1) << "only one panel";
  EXPECT_EQ(conciseUnitInfoGetState(), kConciseOpening);
  frame();
  EXPECT_EQ(conciseUnitInfoGetState(), kConciseShown);
  // This reference points into the panel's block, which the close frees at the end of the test, so
  // it must not be used after the closing loop.
  const ConciseUnitInfoData& d = data();
  ASSERT_NE(d.face, nullptr);
  ASSERT_NE(d.ability, nullptr);
  EXPECT_STREQ(wndGetName(d.main), "ConcCharaInfo_Main");
  EXPECT_STREQ(wndGetName(d.face), "ConcCharaInfo_Face");
  EXPECT_STREQ(wndGetName(d.ability), "ConcCharaInfo_Ability");
  WndRect main{}, face{}, ability{};
  ASSERT_TRUE(wndGetRect(d.main, &main));
  ASSERT_TRUE(wndGetRect(d.face, &face));
  ASSERT_TRUE(wndGetRect(d.ability, &ability));
  EXPECT_FLOAT_EQ(main.x1 - main.x0, 458.0f);
  EXPECT_FLOAT_EQ(face.x0, main.x0);
  EXPECT_FLOAT_EQ(face.y1 - face.y0, 104.0f);
  EXPECT_FLOAT_EQ(ability.y0, face.y1 + 2.0f);
  EXPECT_EQ(d.count, 3u);

  EXPECT_EQ(conciseUnitInfoClose(), 0);
  EXPECT_EQ(conciseUnitInfoClose(), -1) << "already closing";
  EXPECT_EQ(conciseUnitInfoGetState(), kConciseFolding);
  // The wait is on the data pointer, since a block made by the open disappears with the last of
  // the close.
  for (int i = 0; i < 120 && conciseUnitInfoGetData() != nullptr; ++i) frame();
  EXPECT_EQ(conciseUnitInfoGetData(), nullptr) << "the open's own block goes with the close";
  EXPECT_EQ(conciseUnitInfoGetState(), kConciseClosed);
}

TEST_F(Concise, ABlockFromInitOutlivesTheCloseUntilTerm) {
  ASSERT_EQ(conciseUnitInfoInit(), 0);
  EXPECT_EQ(conciseUnitInfoInit(), -1);
  ASSERT_EQ(conciseUnitInfoOpen(0, 0, kConciseLayoutNarrow), 0);
  frame();
  WndRect main{};
  ASSERT_TRUE(wndGetRect(data().main, &main));
  EXPECT_FLOAT_EQ(main.y1 - main.y0, 388.0f);
  conciseUnitInfoClose();
  // The wait is on the state here: the block came from init, so its pointer stays valid and would
  // not show the end of the close.
  for (int i = 0; i < 120 && conciseUnitInfoGetState() != kConciseClosed; ++i) frame();
  ASSERT_NE(conciseUnitInfoGetData(), nullptr);
  EXPECT_EQ(data().main, nullptr);
  // Both flags have to be down, or the open that follows would be taken for a second panel.
  EXPECT_EQ(data().flags & (kConciseOpen | kConciseClosing), 0u);
  ASSERT_EQ(conciseUnitInfoOpen(0, 0, kConciseLayoutWide), 0) << "opens again on the kept block";
  frame();
  // Term is called with the panel open, so the block may outlive the call while the windows close.
  // The loop gives it the frames for that.
  conciseUnitInfoTerm();
  for (int i = 0; i < 120 && conciseUnitInfoGetData() != nullptr; ++i) frame();
  EXPECT_EQ(conciseUnitInfoGetData(), nullptr);
}

TEST_F(Concise, AClosedAllPanelLetsGoOfItsWindows) {
  ASSERT_EQ(conciseUnitInfoInit(), 0);
  ASSERT_EQ(conciseUnitInfoOpen(0, 0, kConciseLayoutWide), 0);
  settle();
  // This closes the windows without conciseUnitInfoClose. The panel has to notice the loss by
  // itself and clear its three pointers, otherwise they would refer to dead windows and the next
  // open would be refused.
  wndCloseAll();
  for (int i = 0; i < 120 && wndCountWindows() > 0; ++i) frame();
  ASSERT_NE(conciseUnitInfoGetData(), nullptr) << "the kept block stays";
  EXPECT_EQ(conciseUnitInfoGetState(), kConciseClosed);
  EXPECT_EQ(data().main, nullptr);
  EXPECT_EQ(data().face, nullptr);
  EXPECT_EQ(data().ability, nullptr);
  EXPECT_EQ(conciseUnitInfoClose(), -1);
  EXPECT_EQ(conciseUnitInfoOpen(0, 0, kConciseLayoutWide), 0) << "and opens again";
  settle();
  EXPECT_NE(data().face, nullptr);
}

TEST_F(Concise, ValuesAfterShowTheItemsEffectOnlyForMembersWhoCanWearIt) {
  ASSERT_EQ(conciseUnitInfoOpen(0, 0, kConciseLayoutWide), 1);
  frame();
  EXPECT_EQ(data().values[0], kBaseHp);
  EXPECT_EQ(data().values[2], kBaseAttack);
  std::string text = compose();
  // Numbers are padded on the left to five characters, so 30 has three blanks before it and 120
  // has two. Colour 7 is used for the current value.
  EXPECT_NE(text.find("#FontColor[7]#FontPos[46,82]   30"), std::string::npos) << text;
  EXPECT_EQ(text.find("#FontColor[10]"), std::string::npos) << "nothing to compare without an item";
  EXPECT_EQ(text.find("#FontColor[11]"), std::string::npos) << "no row compares with 0";

  conciseUnitInfoSetItem(item(kSword));
  EXPECT_EQ(data().valuesAfter[2], kBaseAttack + kSwordAttack);
  EXPECT_EQ(data().valuesAfter[0], kBaseHp);
  text = compose();
  // The sword raises 30 to 50. The new value stands on the same line, 82, in a second column at x
  // 120 and in colour 10.
  EXPECT_NE(text.find("#FontColor[7]#FontPos[46,82]   30#FontPos[120,82]#FontColor[10]   50"), std::string::npos)
      << text;
  EXPECT_NE(text.find("#FontColor[7]#FontPos[46,42]  120#FontPos[0,82]"), std::string::npos)
      << "HP unchanged: one value only\n"
      << text;
  EXPECT_EQ(text.find("#FontColor[11]"), std::string::npos) << text;

  // The item stays set while the member changes, so equal values here come from the member and not
  // from a missing item.
  conciseUnitInfoSetCurrent(dbSearchPartyMember(3));  // may not wear the sword
  EXPECT_EQ(conciseUnitInfoGetMember(0), dbSearchPartyMember(3));
  EXPECT_EQ(data().valuesAfter[2], data().values[2]);
  EXPECT_EQ(compose().find("#FontColor[10]"), std::string::npos);

  // Back to the member who may wear the sword, so that the potion alone is the reason for
  // unchanged values.
  conciseUnitInfoSetCurrent(dbSearchPartyMember(1));
  conciseUnitInfoSetItem(item(kPotion));
  for (int32_t i = 0; i < kConciseValueCount; ++i) EXPECT_EQ(data().valuesAfter[i], data().values[i]) << i;
}

TEST_F(Concise, ShoulderButtonsPageThroughTheFacesAndRelightThem) {
  ASSERT_EQ(conciseUnitInfoOpen(0, 0, kConciseLayoutWide), 1);
  settle();
  drawFrame();
  std::vector<std::pair<int32_t, float>> faces = drawnFaces();
  ASSERT_EQ(faces.size(), 3u);
  EXPECT_EQ(faces[0], std::make_pair(1, 1.0f));
  // Faces that are not selected are drawn at 105 / 255, about 0.41 of full brightness.
  EXPECT_NEAR(faces[1].second, 105.0f / 255.0f, 1e-6f);

  // Sounds from the opening are dropped, so the three presses below must account for the whole
  // list.
  g_sounds.clear();
  EXPECT_TRUE(press(kPadR));
  EXPECT_EQ(conciseUnitInfoGetMember(0), dbSearchPartyMember(2));
  EXPECT_EQ(conciseUnitInfoGetMember(1), dbSearchPartyMember(1));
  drawFrame();
  faces = drawnFaces();
  ASSERT_EQ(faces.size(), 3u);
  EXPECT_EQ(faces[1], std::make_pair(2, 1.0f));
  EXPECT_NEAR(faces[0].second, 105.0f / 255.0f, 1e-6f);
  // From member 2 the first press goes to member 1 and the second wraps to member 3.
  EXPECT_TRUE(press(kPadL));
  EXPECT_TRUE(press(kPadL));
  EXPECT_EQ(conciseUnitInfoGetMember(0), dbSearchPartyMember(3)) << "wraps to the last";
  EXPECT_EQ(conciseUnitInfoGetMember(2), dbSearchPartyMember(1));
  EXPECT_EQ(g_sounds, (std::vector<int32_t>{4, 4, 4}));
  EXPECT_FALSE(conciseUnitInfoInput()) << "nothing pressed";
}

TEST_F(Concise, MarksAndChangeMarksComeFromTheSheetKeptUntilTheyAreSetUp) {
  TextureRecord* sheet = fakeTexture(128, 64);
  // Set while no panel block exists; the open has to pick the sheet up, which the check of
  // markTexture below confirms.
  conciseUnitInfoSetMarkTexture(sheet);
  put(0, 1, kRing, 2);  // the first member already wears the ring
  ASSERT_EQ(conciseUnitInfoOpen(0, 0, kConciseLayoutWide), 1);
  settle();
  // Member 2 does not wear the ring yet, so previewing it raises HP and produces the one change
  // mark.
  conciseUnitInfoSetCurrent(dbSearchPartyMember(2));
  conciseUnitInfoSetItem(item(kRing));
  drawFrame();
  const ConciseUnitInfoData& d = data();
  EXPECT_EQ(d.markTexture, sheet);
  std::vector<spritetest::Drawn> marks;
  for (const spritetest::Drawn& x : drawn()) {
    if (x.isSprite && x.sprite.texture == sheet) marks.push_back(x);
  }
  // Two arrows, the worn mark on face 1, the can-wear mark on faces 2 and 3, one change mark (HP).
  ASSERT_EQ(marks.size(), 6u);
  WndRect face{}, ability{};
  ASSERT_TRUE(wndGetClientRect(d.face, &face));
  ASSERT_TRUE(wndGetClientRect(d.ability, &ability));
  EXPECT_FLOAT_EQ(marks[0].x, face.x0 - 4.0f);
  EXPECT_FLOAT_EQ(marks[1].x, face.x1 - marks[1].sprite.width + 4.0f);
  // Marks follow the faces at a spacing of 60: 67 over the first and 67 + 60 = 127 over the
  // second. The texture coordinates tell the pieces of the sheet apart, 36 for worn and 1 for
  // can-wear.
  EXPECT_FLOAT_EQ(marks[2].x, face.x0 + 67.0f) << "worn mark over the first face";
  EXPECT_FLOAT_EQ(marks[2].sprite.texcoord[0], 36.0f);
  EXPECT_FLOAT_EQ(marks[3].x, face.x0 + 127.0f) << "can-wear mark over the second face";
  EXPECT_FLOAT_EQ(marks[3].sprite.texcoord[0], 1.0f);
  EXPECT_FLOAT_EQ(marks[5].x, ability.x0 + 95.0f);
  EXPECT_FLOAT_EQ(marks[5].y, ability.y0 + 41.0f);
  EXPECT_FLOAT_EQ(marks[5].sprite.texcoord[0], 0.0f) << "the rise piece";
  EXPECT_EQ(d.valuesAfter[0], kBaseHp + kRingHp);

  conciseUnitInfoSetCurrent(dbSearchPartyMember(1));  // wears it already: nothing changes
  drawFrame();
  int32_t n = 0;
  for (const spritetest::Drawn& x : drawn()) n += x.isSprite && x.sprite.texture == sheet ? 1 : 0;
  // The arrows and the three face marks remain; only the change mark is missing, 6 - 1 = 5.
  EXPECT_EQ(n, 5);
}

}  // namespace
