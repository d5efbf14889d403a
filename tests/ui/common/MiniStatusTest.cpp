// The party's card row over a small save image: the formation row's empty slots, the party row's
// padding cards and its scrolling, the pad and mouse selection, the highlight that needs polling,
// names squeezed onto the card, the slide-out close.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../UiFixture.h"
#include "../sprite/SpriteRecorder.h"
#include "DbTableWriter.h"
#include "FakeDbFiles.h"
#include "FakePad.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbChara.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbState.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTableDefs.h"
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "sources/ctrl/MouseState.h"
#include "sources/ctrl/PadSample.h"
#include "sources/kernel/Kernel.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiMiniStatus.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndPass.h"

namespace {

// Exercises the party's card row through its public calls, checking both its state block and the
// quads and digits it draws. A test fills roster records with member(), creates a row and runs
// frames until its movement has settled. It then clears the recorded drawing and runs one more
// frame, so that the counts belong to that frame alone. frame() does not poll the row: tests set
// the pad or mouse and call uiMenuMiniStatusInput themselves. Pad, mouse, language and hooks are
// shared global state, which SetUp and TearDown put back.
float miniStatusFrameRate() { return 60.0f; }
// Sound ids in the order they were played. SetUp empties the list, so a test sees only its own
// sounds.
std::vector<int32_t> gMiniStatusSounds;
int32_t miniStatusRecordSound(int32_t id, int32_t) {
  gMiniStatusSounds.push_back(id);
  return 0;
}

class MiniStatusFixture : public spritetest::SpriteRecorderTest {
 protected:
  void SetUp() override {
    SpriteRecorderTest::SetUp();
    mouseState() = MouseState();
    gMiniStatusSounds.clear();
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    system_ = std::make_unique<uitest::WindowSystem>(false);
    ASSERT_TRUE(system_->ok());
    wndSetSoundHook(miniStatusRecordSound);
    ASSERT_TRUE(padInit(0, 32));
    dbHookMissingReset();
    dbStateRegisterHooks();
    ASSERT_TRUE(dbCoreCreate());
    std::vector<qvtools::DbRecordDraft> players, classes;
    // Character and class records share the ids 1 to 12, and member() gives a character the class
    // of its own id, so character 3 shows "Class3".
    for (int32_t id = 1; id <= 12; ++id) {
      players.push_back(qvtools::dbDraft(kDbCharaPlayer).set("flags", 4).set("charaId", id));
      classes.push_back(qvtools::dbDraft(kDbClassHeader).set("id", id).setText("name", "Class" + std::to_string(id)));
    }
    load(kDbCharaPlayer, players);
    load(kDbClassHeader, classes);
    set_.finish();
    dbTablesBind(&set_);
    frameRateSetSource(miniStatusFrameRate);
    kernelSetLanguage(0);
  }
  void TearDown() override {
    // Windows are destroyed before the tables, database and memory behind them are taken away.
    wndDestroyAll();
    frameRateSetSource(nullptr);
    dbTablesBind(nullptr);
    dbCoreDestroy();
    files_.completeAll();
    dbSetStateOps({});
    dbSetStateHooks({});
    padTerm();
    wndSetSoundHook(nullptr);
    system_.reset();
    mlMemory::Release();
    mouseState() = MouseState();
    SpriteRecorderTest::TearDown();
  }

  void load(int32_t table, const std::vector<qvtools::DbRecordDraft>& records) {
    // The table set receives a pointer into the stored bytes. When tables_ grows, its inner
    // vectors are moved and keep their buffers, so pointers handed over earlier stay valid.
    tables_.push_back(qvtools::writeDbTable(table, records));
    ASSERT_TRUE(set_.addTablePart(table, 0, tables_.back().data(), tables_.back().size()));
  }
  // Gives the rows the interface sheet (global texture 235), lets them settle and records one frame;
  // returns the sheet the recorded sprites use.
  TextureRecord* drawWithInterfaceSheet() {
    // Static so that the captureless lambda below can read it; each call replaces it with a new
    // texture.
    static TextureRecord* gSheet;
    gSheet = fakeTexture(1024, 1024);
    host_.globalTexture = [](int32_t n) { return n == 235 ? gSheet : nullptr; };
    uiSpriteSetHost(host_);
    settle();
    drawn().clear();
    frame();
    return gSheet;
  }
  // A present roster record with full HP and SP unless told otherwise.
  stChara* member(int32_t index, int32_t id, const char* name = "Hero", int32_t hp = 100) {
    stChara* c = dbGetRosterRecord(index);
    if (c == nullptr) {
      ADD_FAILURE() << "no roster record " << index;
      return nullptr;
    }
    dbPutU32(c, dbchara::kFlags, kCharaPlayer);
    dbPutU16(c, dbchara::kId, static_cast<uint16_t>(id));
    dbPutU16(c, dbchara::kClassId, static_cast<uint16_t>(id));
    dbPutU16(c, dbchara::kLevel, 7);
    // The field is cleared first so that a shorter name leaves no old bytes behind. Longer names
    // are cut at kNameSize, and one that fills the field has no terminating zero.
    std::memset(c->raw + dbchara::kName, 0, dbchara::kNameSize);
    std::memcpy(c->raw + dbchara::kName, name, std::min<size_t>(std::strlen(name), dbchara::kNameSize));
    dbPutU32(c, dbchara::kBaseParams, 100);      // max HP
    dbPutU32(c, dbchara::kBaseParams + 8, 50);   // max SP
    dbPutU32(c, dbchara::kHp, static_cast<uint32_t>(hp));
    dbPutU32(c, dbchara::kSp, 50);
    return c;
  }
  void frame() {
    padUpdateAll(60.0f, 0);
    wndTickAll();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
    // Clicks and movement last for one frame, so they are cleared at its end. The held-button
    // state in down is left alone, and a test that calls no frame() must clear a click itself.
    mouseState().click[kMouseButtonLeft] = 0;
    mouseState().moved = 0;
  }
  void settle(int n = 60) {
    for (int i = 0; i < n; ++i) frame();
  }
  static MiniStatusResource* block(const WndObject* anchor) {
    return static_cast<MiniStatusResource*>(uiCommonData(anchor));
  }
  // Quads of sprite n drawn with their top-left corner at (x, y).
  int32_t drawnAt(int32_t n, float x, float y) const {
    // Counts only quads, not sprites, and allows less than half a pixel of difference on each
    // axis.
    int32_t count = 0;
    for (const spritetest::Drawn& d : of(n))
      if (!d.isSprite && std::abs(d.left() - x) < 0.5f && std::abs(d.top() - y) < 0.5f) ++count;
    return count;
  }
  // Samples the pad at once, so the next poll sees the change without a window frame. Tests call
  // press(0) between two presses, since a button still held is not a new press.
  void press(uint32_t buttons) {
    pad_.setButtons(buttons);
    padUpdateAll(60.0f, 0);
  }

  qvtest::FakeDbFiles files_;
  qvtest::FakePad pad_;
  std::vector<std::vector<uint8_t>> tables_;
  DbTableSet set_;
  std::unique_ptr<uitest::WindowSystem> system_;
};

using MiniStatus = MiniStatusFixture;

TEST_F(MiniStatus, AnEmptyFormationSlotShowsTheEmptyCardWithItsSlotBadge) {
  member(0, 1, "Aya");
  member(1, 2, "Bo");
  dbSetFormationSlotId(0, 1);
  dbSetFormationSlotId(2, 2);
  dbSetLeaderId(1);
  WndObject* row = uiMenuMiniStatusCreate(kMiniStatusFormation, 2, -1);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(block(row)->cardCount, 4);
  // The row is asked for character id 2 but reports a card index. Here both are 2, because that
  // character was put in slot 2.
  EXPECT_EQ(uiMenuMiniStatusGetSelection(row), 2) << "character 2 stands in slot 2";
  settle();
  drawn().clear();
  frame();
  const float y = 63;
  for (int32_t slot : {1, 3}) {
    const float x = uiMiniStatusSlotX(slot);
    EXPECT_EQ(drawnAt(248, x, y), 1) << "empty card " << slot;
    EXPECT_EQ(drawnAt(258, x + 5, y + 5), 1) << "badge plate " << slot;
    // The badge numbers are consecutive sprites, so slot 1 uses 255 and slot 3 uses 257.
    EXPECT_EQ(drawnAt(254 + slot, x + 10, y + 5), 1) << "badge number " << slot;
    EXPECT_EQ(drawnAt(247, x, y), 0);
  }
  for (int32_t slot : {0, 2}) {
    const float x = uiMiniStatusSlotX(slot);
    EXPECT_EQ(drawnAt(247, x, y), 1) << "member card " << slot;
    EXPECT_EQ(drawnAt(254 + slot, x + 10, y + 5), 1) << "its own slot badge " << slot;
    EXPECT_EQ(drawnAt(248, x, y), 0);
  }
  EXPECT_EQ(drawnAt(252, uiMiniStatusSlotX(0) + 30, y + 8), 1) << "leader badge on character 1";
  EXPECT_EQ(drawnAt(252, uiMiniStatusSlotX(2) + 30, y + 8), 0);
  // The selected card is slot 2, but character 2 was stored at roster index 1: slot and roster
  // index are separate numberings.
  EXPECT_EQ(uiMenuMiniStatusGetChara(row), dbGetRosterRecord(1));
}

// The card's back holds everything the card shows, its class level at the foot included: no gauge
// or digit hangs below it over the screen behind.
TEST_F(MiniStatus, EveryPieceOfAMembersCardLiesOnTheCardsBack) {
  member(0, 1, "Aya");
  dbSetFormationSlotId(0, 1);
  dbSetLeaderId(1);
  ASSERT_NE(uiMenuMiniStatusCreate(kMiniStatusFormation, 1, -1), nullptr);
  settle();
  drawn().clear();
  frame();
  const float x = uiMiniStatusSlotX(0);
  ASSERT_EQ(drawnAt(247, x, 63), 1);
  const spritetest::Drawn back = of(247)[0];
  int32_t pieces = 0;
  for (const spritetest::Drawn& d : drawn()) {
    // Picks pieces by their left edge, within the 136 pixels from this card to the next. The right
    // edge is left out of the filter so that a piece sticking out is still caught below.
    if (d.isSprite || d.v.empty() || d.left() < x - 0.5f || d.left() >= x + 136.0f || d.slot() == 247) continue;
    ++pieces;
    EXPECT_GE(d.top(), back.top() - 0.5f) << "piece " << d.slot();
    EXPECT_LE(d.right(), back.right() + 0.5f) << "piece " << d.slot();
    EXPECT_LE(d.bottom(), back.bottom() + 0.5f) << "piece " << d.slot() << " at " << d.left() << ", " << d.top();
  }
  // Guards against a pass with nothing checked, should the filter match no pieces.
  EXPECT_GT(pieces, 8);
}

// The HP and SP numbers stand in the gap above their own bars: a digit cell ends kGap above the bar
// below it, and only the blank rows round a glyph (kGap of them) may rest on the bar above.
TEST_F(MiniStatus, TheHpAndSpNumbersClearEveryBarOnTheCard) {
  member(0, 1, "Aya");
  dbSetFormationSlotId(0, 1);
  WndObject* row = uiMenuMiniStatusCreate(kMiniStatusFormation, 1, -1);
  ASSERT_NE(row, nullptr);
  TextureRecord* sheet = drawWithInterfaceSheet();
  constexpr float kGap = 2.0f;
  std::vector<spritetest::Drawn> bars;
  for (int32_t n : {5, 6, 250}) {
    const std::vector<spritetest::Drawn> fills = of(n);
    bars.insert(bars.end(), fills.begin(), fills.end());
  }
  ASSERT_EQ(bars.size(), 4u) << "HP, SP, level and class level bars";
  int32_t digits = 0;
  for (const spritetest::Drawn& d : drawn()) {
    if (!d.isSprite || d.texture != sheet) continue;
    // Only cells 14 high are counted, which gives three digits for 100 and two for 50. Other
    // digits from the sheet still go through the clearance check.
    if (d.sprite.height == 14.0f) ++digits;
    // A sprite's x and y give the position of its pivot, so the pivot is subtracted to reach the
    // top-left corner.
    const float left = d.x - d.sprite.pivotX, right = left + d.sprite.width;
    const float top = d.y - d.sprite.pivotY, bottom = top + d.sprite.height;
    // One of four conditions is enough: above, below, left or right of the bar. For a bar from 100
    // to 110, a cell in the same columns must end by 98 or start at 108 or later.
    for (const spritetest::Drawn& bar : bars)
      EXPECT_TRUE(bottom <= bar.top() - kGap + 0.01f || top >= bar.bottom() - kGap - 0.01f ||
                  right <= bar.left() + 0.01f || left >= bar.right() - 0.01f)
          << "digit cell " << top << ".." << bottom << " over the bar " << bar.slot() << " at " << bar.top() << ".."
          << bar.bottom();
  }
  EXPECT_EQ(digits, 5) << "HP 100 and SP 50";
}

TEST_F(MiniStatus, APartyOfTwoMakesFourCardsAndNeverScrolls) {
  member(0, 1);
  member(1, 2);
  // Asks for character 2 and a scroll of 5. With two members in four cards there is nothing to
  // scroll to, so the scroll comes back as 0.
  WndObject* row = uiMenuMiniStatusCreate(kMiniStatusParty, 2, 5);
  ASSERT_NE(row, nullptr);
  const MiniStatusResource* d = block(row);
  ASSERT_EQ(d->cardCount, 4);
  EXPECT_EQ(d->cards[2].member, nullptr);
  EXPECT_EQ(d->cards[3].member, nullptr);
  EXPECT_EQ(uiMenuMiniStatusGetScroll(row), 0) << "a scroll past the members is taken back to 0";
  EXPECT_EQ(uiMenuMiniStatusGetSelection(row), 1);
  settle();
  drawn().clear();
  frame();
  EXPECT_EQ(drawnAt(248, uiMiniStatusSlotX(2), 56), 1);
  EXPECT_EQ(drawnAt(248, uiMiniStatusSlotX(3), 56), 1);
  EXPECT_TRUE(of(258).empty()) << "padding cards and members outside the formation carry no slot badge";

  // Pad moves wrap over the two members only; the slider's end never scrolls.
  press(kPadRight);
  // The selection goes from index 1 to 0, skipping the two padding cards.
  EXPECT_TRUE(uiMenuMiniStatusInput(row, false));
  EXPECT_EQ(uiMenuMiniStatusGetSelection(row), 0);
  press(0);
  mouseState().x = 392 + 500;  // right of the knob on the slider's track
  mouseState().y = 440;
  mouseState().click[kMouseButtonLeft] = 1;
  uiMenuMiniStatusInput(row, false);
  EXPECT_EQ(uiMenuMiniStatusGetScroll(row), 0);
  // Dragging the knob a step to the right asks for scroll + 1.
  mouseState().x = 500;
  mouseState().down[kMouseButtonLeft] = 1;
  uiMenuMiniStatusInput(row, false);
  mouseState().click[kMouseButtonLeft] = 0;
  mouseState().x = 760;
  // The button went down at x = 500 and is still held at 760, so this poll is a drag, not a second
  // click.
  uiMenuMiniStatusInput(row, false);
  EXPECT_EQ(uiMenuMiniStatusGetScroll(row), 0);
  EXPECT_EQ(uiMenuMiniStatusGetSelection(row), 0);
}

// With no members, the row still has four padding cards. A slider click and a pad press must both
// report no change, play no sound and leave no character selected.
TEST_F(MiniStatus, AnEmptyPartyNeitherMovesNorDividesByZero) {
  WndObject* row = uiMenuMiniStatusCreate(kMiniStatusParty, 1, -1);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(block(row)->cardCount, 4);
  settle(5);
  mouseState().x = 500;
  mouseState().y = 440;
  mouseState().click[kMouseButtonLeft] = 1;
  EXPECT_FALSE(uiMenuMiniStatusInput(row, false));
  press(kPadRight);
  EXPECT_FALSE(uiMenuMiniStatusInput(row, false));
  EXPECT_EQ(uiMenuMiniStatusGetScroll(row), 0);
  EXPECT_EQ(uiMenuMiniStatusGetChara(row), nullptr);
  EXPECT_TRUE(gMiniStatusSounds.empty());
  frame();
}

TEST_F(MiniStatus, HoldingRightStopsOnTheLastMemberAndANewPressWrapsBack) {
  for (int32_t i = 0; i < 6; ++i) member(i, i + 1);
  WndObject* row = uiMenuMiniStatusCreate(kMiniStatusParty, 1, -1);
  ASSERT_NE(row, nullptr);
  settle(5);
  pad_.setButtons(kPadRight);
  std::vector<int32_t> seen;
  for (int i = 0; i < 240; ++i) {
    padUpdateAll(60.0f, 0);
    // The button stays down for 240 samples, four seconds at 60 a second. Only polls that report a
    // change are recorded, so the list shows the repeat walking to index 5 and stopping there.
    if (uiMenuMiniStatusInput(row, false)) seen.push_back(uiMenuMiniStatusGetSelection(row));
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(uiMenuMiniStatusGetSelection(row), 5);
  // Four cards fit, so with six members the furthest scroll is 6 - 4 = 2, which puts index 5 in
  // the fourth place.
  EXPECT_EQ(uiMenuMiniStatusGetScroll(row), 2) << "the last member brought into view at the right";
  // The parentheses matter: this is five entries of sound 3, one for each move, where braces would
  // make the list 5, 3.
  EXPECT_EQ(gMiniStatusSounds, (std::vector<int32_t>(5, 3)));
  press(0);
  press(kPadRight);
  EXPECT_TRUE(uiMenuMiniStatusInput(row, false));
  EXPECT_EQ(uiMenuMiniStatusGetSelection(row), 0);
  EXPECT_EQ(uiMenuMiniStatusGetScroll(row), 0);
  // The selected card draws above the others: last of the cards in the window list.
  WndObject* last = nullptr;
  // Keeps the last match on purpose: windows are drawn in list order, so the last card in the list
  // lies on top.
  for (WndObject* w = wndGetFirstWindow(); w != nullptr; w = w->next)
    if (std::strcmp(wndGetName(w), "Status01") == 0) last = w;
  EXPECT_EQ(last, block(row)->cards[0].window);
  // A press to the left from the first wraps to the last.
  press(0);
  press(kPadLeft);
  EXPECT_TRUE(uiMenuMiniStatusInput(row, false));
  EXPECT_EQ(uiMenuMiniStatusGetSelection(row), 5);
}

TEST_F(MiniStatus, TheHighlightShowsOnlyOnFramesWhenTheRowWasPolled) {
  member(0, 1);
  member(1, 2);
  WndObject* row = uiMenuMiniStatusCreate(kMiniStatusParty, 1, -1);
  ASSERT_NE(row, nullptr);
  settle();
  std::vector<size_t> highlights;
  for (bool poll : {false, true, false, true, true}) {
    // No button or mouse movement is set, so the poll changes no selection and affects only the
    // highlight.
    if (poll) uiMenuMiniStatusInput(row, false);
    drawn().clear();
    frame();
    highlights.push_back(of(246).size());
  }
  EXPECT_EQ(highlights, (std::vector<size_t>{0, 1, 0, 1, 1}));
}

TEST_F(MiniStatus, CardsOutsideTheScreenStayInvisibleWhileOpen) {
  for (int32_t i = 0; i < 8; ++i) member(i, i + 1);
  WndObject* row = uiMenuMiniStatusCreate(kMiniStatusParty, 1, -1);
  ASSERT_NE(row, nullptr);
  settle();
  const MiniStatusResource* d = block(row);
  EXPECT_FLOAT_EQ(d->openProgress, 1.0f);
  // 932 is 388 + 4 x 136, the next step after the four full places, so this card still starts
  // inside a 960-pixel screen. The card after it stands at 1340, wholly outside, and is kept at
  // alpha 0.
  EXPECT_NEAR(d->cards[4].x, 932.0f, 0.5f);
  EXPECT_FLOAT_EQ(wndGetAlpha(d->cards[4].window), 1.0f) << "the partly visible card at the right edge";
  EXPECT_NEAR(d->cards[5].x, 1340.0f, 0.5f);
  EXPECT_FLOAT_EQ(wndGetAlpha(d->cards[5].window), 0.0f);
  EXPECT_NEAR(d->sliderX, 392.0f, 0.5f);
}

TEST_F(MiniStatus, ClosingSlidesTheCardsOutAndRemovesEveryWindow) {
  for (int32_t i = 0; i < 3; ++i) member(i, i + 1);
  WndObject* row = uiMenuMiniStatusCreate(kMiniStatusParty, 1, -1);
  ASSERT_NE(row, nullptr);
  settle();
  // The row's own window and four cards, one of them padding for the missing fourth member.
  EXPECT_EQ(wndCountWindows(), 5);
  EXPECT_EQ(uiMenuMiniStatusClose(row), nullptr);
  int frames = 0;
  // Closing only starts the slide-out, so the row stays alive for some frames after the call. The
  // limit of 100 keeps a row that never goes away from hanging the test.
  while (wndIsAlive(row) && frames < 100) {
    frame();
    ++frames;
  }
  EXPECT_FALSE(wndIsAlive(row));
  EXPECT_GE(frames, 20) << "the fade runs 20 frames at 60 fps";
  EXPECT_LE(frames, 22);
  EXPECT_EQ(wndCountWindows(), 0);
}

TEST_F(MiniStatus, ACardClosedWithAllWindowsIsNotDestroyedTwice) {
  member(0, 1);
  WndObject* row = uiMenuMiniStatusCreate(kMiniStatusParty, 1, -1);
  ASSERT_NE(row, nullptr);
  WndObject* card = block(row)->cards[0].window;
  wndDestroy(card);
  // Destroying a card must clear the row's pointer to it. Otherwise destroying the row could hit
  // the new window that took over the same pooled record.
  EXPECT_EQ(block(row)->cards[0].window, nullptr);
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "other";
  WndObject* other = wndCreate(&desc);  // may take the card's pooled record
  ASSERT_NE(other, nullptr);
  wndDestroy(row);
  EXPECT_TRUE(wndIsAlive(other));
}

TEST_F(MiniStatus, TheSlantedCardIsHitInsideItsEdgesOnly) {
  // The card leans, its edges moving left further down. Near the top, offset 21 hits and 10
  // misses, while near the bottom offset 3 hits. On the right, 130 hits at y = 155 but 120 misses
  // at 455. The top limit lies between 150 and 152, the bottom one between 458 and 460.
  constexpr float d = 388;
  struct Case {
    float x, y;
    bool hit;
  } cases[] = {
      {d + 60, 300, true},   {d + 21, 152, true},  {d + 10, 155, false}, {d + 3, 458, true},
      {d + 120, 455, false}, {d + 130, 155, true}, {d + 60, 150, false}, {d + 60, 460, false},
  };
  for (const Case& c : cases) EXPECT_EQ(uiMiniStatusHitCard(d, c.x, c.y), c.hit) << c.x - d << "," << c.y;
}

TEST_F(MiniStatus, AClickOnACardSelectsItAndDecides) {
  for (int32_t i = 0; i < 3; ++i) member(i, i + 1);
  WndObject* row = uiMenuMiniStatusCreate(kMiniStatusParty, 1, -1);
  ASSERT_NE(row, nullptr);
  settle();
  mouseState().x = uiMiniStatusSlotX(2) + 60;
  mouseState().y = 300;
  mouseState().moved = 1;
  EXPECT_TRUE(uiMenuMiniStatusInput(row, false)) << "hovering moves the selection";
  EXPECT_EQ(uiMenuMiniStatusGetSelection(row), 2);
  mouseState().moved = 0;
  mouseState().click[kMouseButtonLeft] = 1;
  // With the second argument true, the click on the selected card is reported although the
  // selection stays put. The same click polled with false reports nothing.
  EXPECT_TRUE(uiMenuMiniStatusInput(row, true));
  EXPECT_FALSE(uiMenuMiniStatusInput(row, false)) << "no change this time";
  mouseState().click[kMouseButtonLeft] = 0;
  mouseState().x = uiMiniStatusSlotX(3) + 60;  // a padding card
  mouseState().moved = 1;
  EXPECT_FALSE(uiMenuMiniStatusInput(row, false));
  EXPECT_EQ(uiMenuMiniStatusGetSelection(row), 2);
}

// The expected values follow whole-number steps. Beyond 16 cells the size shrinks: 15 x 16 / 20 =
// 12. The text is centred on base with cells half a size wide: 20 x 6 = 120, and 64 - 60 = 4. For
// 5 cells at size 15 a cell is 7 wide, so x is 64 - 17 = 47. A long name may start left of the
// card, as -2 shows.
TEST_F(MiniStatus, NamesAreSqueezedToSixteenCellsAndCentred) {
  struct Case {
    int32_t cells, factor, base, size, x;
  } cases[] = {
      {20, 15, 64, 12, 4}, {5, 15, 64, 15, 47}, {16, 15, 64, 15, 8}, {0, 15, 64, 15, 64}, {20, 18, 68, 14, -2},
  };
  for (const Case& c : cases) {
    int32_t size = 0, x = 0;
    uiMiniStatusNameFit(c.cells, c.factor, c.base, &size, &x);
    EXPECT_EQ(size, c.size) << c.cells;
    EXPECT_EQ(x, c.x) << c.cells;
  }
}

TEST_F(MiniStatus, TheCardComposesItsNameAndClassAsText) {
  member(0, 3, "ABCDEFGHIJKLMNOPQR#T");  // 20 bytes, with a markup sign
  WndObject* row = uiMenuMiniStatusCreate(kMiniStatusParty, 3, -1);
  ASSERT_NE(row, nullptr);
  settle();
  WndObject* card = block(row)->cards[0].window;
  std::vector<char> markup(kWndMarkupSize, '\0');
  uiMiniStatusCardProc(card, kWndMsgComposeText, 0, reinterpret_cast<intptr_t>(markup.data()));
  // The 20-byte name is squeezed to size 12 at x = 4, and its # is doubled so that it reads as
  // text, not as markup. "Class3" has 6 cells and keeps size 15, giving x = 64 - 21 = 43.
  EXPECT_STREQ(markup.data(),
               "#EdgingOff#FontColor[13]#FontPos[4,182]#FontSize[12,19]ABCDEFGHIJKLMNOPQR##T#FontSize[18,22]"
               "#EdgingOn#FontColor[7]#FontPos[43,317]#FontSize[15,19]Class3#FontSize[18,22]");
  kernelSetLanguage(1);
  // The buffer is zeroed again so that the second check cannot find text from the first.
  std::fill(markup.begin(), markup.end(), '\0');
  uiMiniStatusCardProc(card, kWndMsgComposeText, 0, reinterpret_cast<intptr_t>(markup.data()));
  // In language 1 the class name uses size 18 around 68: six cells of 9 make 54, and 68 - 27 = 41.
  EXPECT_NE(std::string(markup.data()).find("#FontPos[41,317]#FontSize[18,19]Class3"), std::string::npos)
      << markup.data();
  kernelSetLanguage(0);
}

TEST_F(MiniStatus, NumbersTakeTheirColoursFromFullAndEmptyValues) {
  member(0, 1, "Full", 100);
  member(1, 2, "Down", 0);
  WndObject* row = uiMenuMiniStatusCreate(kMiniStatusParty, 1, -1);
  ASSERT_NE(row, nullptr);
  TextureRecord* sheet = drawWithInterfaceSheet();
  std::vector<spritetest::Drawn> digits;
  for (const spritetest::Drawn& d : drawn())
    if (d.isSprite && d.texture == sheet) digits.push_back(d);
  ASSERT_FALSE(digits.empty());
  bool fullHp = false, downHp = false;
  for (const spritetest::Drawn& d : digits) {
    // Looks for at least one digit in the full-value colour left of the second card. The
    // empty-value colour is looked for to the right of that card's edge, so one member's digits
    // cannot satisfy the other's check.
    fullHp |= std::abs(d.sprite.r - 193.0f / 255.0f) < 1e-3f && std::abs(d.sprite.g - 1.0f) < 1e-3f &&
              d.x < uiMiniStatusSlotX(1);
    downHp |= std::abs(d.sprite.g - 39.0f / 255.0f) < 1e-3f && d.x > uiMiniStatusSlotX(1);
  }
  EXPECT_TRUE(fullHp);
  EXPECT_TRUE(downHp);
}

}  // namespace
