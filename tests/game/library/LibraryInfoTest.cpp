// The library's dungeon and monster information over a small world: monsters 101 (two drops, one
// obtained, and a slot without an item), 102 (no drops) and 103 (never met); 104 is grouped with 101
// under its library id. The Cave (area 5) lists 102, the Woods (area 1) list 104 and 103; thirteen
// fillers make the dungeon list scroll.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../ui/common/MenuFixture.h"
#include "SampleTexts.h"
#include "database/state/DbChara.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbUnlocks.h"
#include "database/tables/DbField.h"
#include "game/dungeon/DungeonMarkers.h"
#include "game/library/LibDungeonInfo.h"
#include "game/library/LibMonsterInfo.h"
#include "graphics/texture/TexturePool.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiSimpleTextBox.h"
#include "runtime/pad/Pad.h"
#include "sources/ctrl/PadSample.h"
#include "ui/core/WndRes.h"
#include "ui/pass/WndList.h"

namespace {

// These are the charaId values of the monster records; they also go into the dungeons' encounter
// lists and into the seen entries, so one number links all three.
constexpr int32_t kSlime = 101;
constexpr int32_t kBat = 102;
constexpr int32_t kGhost = 103;
constexpr int32_t kSlimeKing = 104;
// With the Cave and the Woods this makes 15 rows, one more than the 14 the dungeon list shows at
// once. Fewer fillers would leave nothing to scroll.
constexpr int32_t kFillers = 13;

// The game's pad mapping for lists, as much of it as the tests press.
uint32_t padToList(WndObject*) {
  // A held button keeps giving kWndInDown through the pad's repeat, while kWndInDownFirst is set
  // only on the press itself. Decide, cancel and the shoulder buttons are not mapped here; the
  // tests press those for the screens themselves.
  const PadState* pad = padGet(0);
  uint32_t bits = 0;
  if (padGetRepeat(pad, kPadDown) != 0) bits |= kWndInDown;
  if (padGetTrigger(pad, kPadDown) != 0) bits |= kWndInDownFirst;
  return bits;
}

// Fixture for both library screens. SetUp fills and binds the tables and puts in the list input;
// each test then chooses what is known through meet() and openDungeons(), opens a screen and
// drives it with run() and tap(). The step passed to those two is normally the screen's IsOpen
// call, which has to be polled while the screen runs.
class LibraryInfoTest : public menutest::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    records(kDbItem, {qvtools::dbDraft(kDbItem), qvtools::dbDraft(kDbItem).set("id", 5).set("category", 3).setText("name", "Fang")});
    // Every monster made here carries kCharaLibrary, so a test that finds one absent from the
    // bestiary is seeing the effect of the seen entries, not of this flag.
    auto monster = [](int32_t id, int32_t category, const std::string& name) {
      return qvtools::dbDraft(kDbCharaMonster).set("flags", kCharaLibrary).set("charaId", id).set("category", category).setText("name", name);
    };
    records(kDbCharaMonster, {monster(kSlime, 1, "Slime")
                                  .set("dropChance", 50)
                                  .set("dropItem", 5, 0)
                                  .set("dropRate", 30, 0)
                                  .set("dropItem", 5, 2)
                                  .set("dropRate", 10, 2),
                              monster(kBat, 2, "Bat"), monster(kGhost, 1, "Ghost"),
                              monster(kSlimeKing, 1, "Slime King").set("pairAbility", kSlime)});
    std::vector<qvtools::DbRecordDraft> dungeons{qvtools::dbDraft(kDbDungeon)};
    // Encounter fields are named by position. For the Woods, {104, 103} sets enc0Monster to 104
    // and enc1Monster to 103, with enc0Max and enc1Max at 1. An empty list sets no encounter
    // field, which gives a dungeon without enemies.
    auto dungeon = [](int32_t id, int32_t area, const std::string& name, std::vector<int32_t> enemies) {
      qvtools::DbRecordDraft d = qvtools::dbDraft(kDbDungeon).set("id", id).set("area", area).setText("name", name);
      for (size_t i = 0; i < enemies.size(); ++i) {
        const std::string n = std::to_string(i);
        d.set(("enc" + n + "Monster").c_str(), enemies[i], 0).set(("enc" + n + "Max").c_str(), 1, 0);
      }
      return d;
    };
    // The Woods are stored before the Cave, so a list that kept the table's order would fail the
    // sorting test.
    dungeons.push_back(dungeon(2, 1, "Woods", {kSlimeKing, kGhost}));
    dungeons.push_back(dungeon(1, 5, "Cave", {kBat}));
    for (int32_t i = 0; i < kFillers; ++i) dungeons.push_back(dungeon(10 + i, 3, "Filler", {}));
    records(kDbDungeon, dungeons);
    strings(kDbStrMenu, {{220, "Nothing yet"}, {223, "???"}, {229, "Not met yet"}, {412, "No enemies"}});
    // The sample's key-guide labels (system texts 350 + help id).
    std::vector<std::pair<int32_t, std::string>> guide;
    // Covers help ids 0 to 89, that is, system texts 350 to 439.
    for (int32_t help = 0; help < 90; ++help) guide.emplace_back(350 + help, qvtools::sampleKeyGuideLabel(help));
    strings(kDbStrSystem, guide);
    bindTables();
    // The default input function is global to the window system, so the previous one is kept here
    // and put back in TearDown before the base fixture goes.
    savedInput_ = wndGetDefaultInput();
    wndSetDefaultInput(padToList);
  }
  void TearDown() override {
    wndSetDefaultInput(savedInput_);
    MenuTest::TearDown();
  }
  // Each dbAddMonsterSeen call counts one meeting: the Slime ends at 1 and the Bat at 2, the
  // numbers the kill text is checked against. Ghost and Slime King get no entry at all. A failed
  // ASSERT in this helper ends only the helper, not the calling test.
  void meet() {
    ASSERT_TRUE(dbAddMonsterSeen(kSlime, kMonsterDrop0Seen));
    ASSERT_TRUE(dbAddMonsterSeen(kBat, 0));
    ASSERT_TRUE(dbAddMonsterSeen(kBat, 0));
  }
  // Ids are looked up as dungeon records first, because the open flag is set through the record
  // and not through the id.
  void openDungeons(std::initializer_list<int32_t> ids) {
    for (int32_t id : ids) ASSERT_TRUE(dbSetDungeonOpen(dbSearchDungeon(id), true));
  }
  template <typename Step>
  void run(int32_t n, Step step) {
    for (int32_t i = 0; i < n; ++i) frame(step);
  }
  // One frame with the buttons down and one with them up. The release matters: without it a second
  // tap of the same button, as in the two kPadL taps in a row, would be a held button and not a
  // new press.
  template <typename Step>
  void tap(uint32_t buttons, Step step) {
    pad_.setButtons(buttons);
    frame(step);
    pad_.setButtons(0);
    frame(step);
  }
  // The flags are the 16-bit value at byte 2 of the saved entry. A monster without an entry counts
  // as not new, so a false result alone does not prove that it was met.
  static bool isNew(int32_t id) {
    const uint8_t* e = dbSearchMonsterEntry(id);
    return e != nullptr && (dbU16(e, 2) & kMonsterNew) != 0;
  }
  WndInputFn savedInput_ = nullptr;
};

// Follows one screen through its states: first tab, detail hidden and shown, next tab, wrap to an
// empty tab, cancel. The steps build on each other, since each tap starts from the tab and cursor
// the last one left.
TEST_F(LibraryInfoTest, MonsterDetailShowsDropsAreaAndCountAndTheButtonHidesOnlyTheDetail) {
  meet();
  openDungeons({1, 2});
  WndObject* screen = MenuMonsterInfoMainWindow(nullptr, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  auto poll = [&] { MenuMonsterInfoMainWindowIsOpen(screen); };
  run(3, poll);
  EXPECT_EQ(monsterInfoGetCategory(screen), 1);
  ASSERT_EQ(monsterInfoRowCount(screen), 1) << "Ghost and the Slime King were never met";
  EXPECT_EQ(std::string(monsterInfoRowText(screen, 0)), "#Icon[31]Slime#FontPos[266,@]#Icon[296]");
  // The inner list composes no row text: the row is drawn by its own box.
  ASSERT_NE(monsterInfoRowBox(screen, 0), nullptr);
  EXPECT_STREQ(uiSimpleTextBoxGetText(monsterInfoRowBox(screen, 0)), monsterInfoRowText(screen, 0));
  EXPECT_EQ(monsterInfoGetCurrent(screen), kSlime);
  ASSERT_NE(monsterInfoGetDetail(screen), nullptr);
  EXPECT_NE(std::string(monsterInfoDropText(screen, 0)).find("Fang"), std::string::npos);
  EXPECT_STREQ(monsterInfoDropText(screen, 1), "-") << "a slot without an item";
  EXPECT_STREQ(monsterInfoDropText(screen, 2), "???") << "an item not obtained yet";
  EXPECT_NE(std::string(monsterInfoAreaText(screen)).find("Woods"), std::string::npos)
      << "listed there through the Slime King's library id";
  // The value matches the id of the dungeon found: 2 for the Woods here, 1 for the Cave when the
  // Bat is current, and 0 when no known dungeon lists the monster.
  EXPECT_EQ(monsterInfoAreaValue(screen), 2);
  EXPECT_STREQ(monsterInfoKillText(screen), "       1");
  WndObject* viewer = monsterInfoGetViewer(screen);
  EXPECT_NE(viewer, nullptr);

  tap(kMonsterInfoDetailButton, poll);
  EXPECT_EQ(monsterInfoGetDetail(screen), nullptr);
  EXPECT_EQ(monsterInfoGetViewer(screen), viewer) << "the viewer stays";
  EXPECT_EQ(menutest::sounds().back(), 4);
  tap(kMonsterInfoDetailButton, poll);
  ASSERT_NE(monsterInfoGetDetail(screen), nullptr);
  EXPECT_EQ(monsterInfoAreaValue(screen), 2);

  // The next tab: the Bat, with no drops at all and met only in the Cave.
  tap(kPadR, poll);
  EXPECT_EQ(monsterInfoGetCategory(screen), 2);
  EXPECT_EQ(monsterInfoGetCurrent(screen), kBat);
  for (int32_t slot = 0; slot < 3; ++slot) EXPECT_STREQ(monsterInfoDropText(screen, slot), "-");
  EXPECT_EQ(monsterInfoAreaValue(screen), 1);
  EXPECT_STREQ(monsterInfoKillText(screen), "       2");
  // Left from the first tab wraps to the last, where nothing was met.
  tap(kPadL, poll);
  // The first press goes from tab 2 back to tab 1, and only this second one wraps, from 1 to 9.
  tap(kPadL, poll);
  EXPECT_EQ(monsterInfoGetCategory(screen), 9);
  EXPECT_STREQ(monsterInfoRowText(screen, 0), "Nothing yet");
  ASSERT_NE(monsterInfoRowBox(screen, 0), nullptr) << "an empty category shows its one row";
  EXPECT_STREQ(uiSimpleTextBoxGetText(monsterInfoRowBox(screen, 0)), "Nothing yet");
  tap(padCancelMask, poll);
  EXPECT_FALSE(MenuMonsterInfoMainWindowIsOpen(screen));
  // Cancel only makes the poll return false; the screen still has to be closed by its caller.
  MenuMonsterInfoMainWindowClose(screen);
}

// The bestiary's key guide names what its buttons do there: the detail button's item (its icon 5)
// speaks of the detail it shows and hides; the sticks turn and pan the unit; cancel goes back.
TEST_F(LibraryInfoTest, TheBestiarysKeyGuideNamesTheDetailButtonsToggle) {
  meet();
  // The guide belongs to the test: the screen writes its items into it but does not close it,
  // hence the separate wndClose at the end.
  WndObject* guide = ifKeyAssignCreate(0.0f, 0.0f, true);
  ASSERT_NE(guide, nullptr);
  WndObject* screen = MenuMonsterInfoMainWindow(nullptr, nullptr, guide);
  ASSERT_NE(screen, nullptr);
  run(3, [&] { MenuMonsterInfoMainWindowIsOpen(screen); });
  std::vector<char> markup(kWndMarkupSize, '\0');
  // The guide composes its markup into the buffer whose address travels in the last message
  // argument, so the buffer needs the full kWndMarkupSize.
  wndSendMessage(guide, kWndMsgComposeText, 0, reinterpret_cast<intptr_t>(markup.data()));
  const std::string items = markup.data();
  EXPECT_NE(items.find("#Icon[5]"), std::string::npos) << items;
  // Cuts out the text between the two icons; 8 is the length of "#Icon[5]". In
  // "#Icon[5]Details#Icon[9]Turn" the icons stand at 0 and 15, so it takes 15 - 0 - 8 = 7
  // characters from position 8, "Details". This relies on icon 9 coming after icon 5 in the guide.
  const std::string detail = items.substr(items.find("#Icon[5]") + 8, items.find("#Icon[9]") - items.find("#Icon[5]") - 8);
  EXPECT_NE(detail.find("Details"), std::string::npos) << "the detail button's item reads \"" << detail << "\"";
  EXPECT_NE(items.find("#Icon[9]Turn"), std::string::npos) << items;
  EXPECT_NE(items.find("#Icon[10]Move the view"), std::string::npos) << items;
  EXPECT_NE(items.find("#Icon[2]Back"), std::string::npos) << items;
  MenuMonsterInfoMainWindowClose(screen);
  wndClose(guide);
}

TEST_F(LibraryInfoTest, AMonsterMetNowhereKnownHasNoAreaAndLeavingClearsItsNewMark) {
  meet();
  // Only the Cave is opened, and it lists just the Bat, so the Slime's one dungeon stays unknown.
  openDungeons({1});
  WndObject* screen = MenuMonsterInfoMainWindow(nullptr, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  auto poll = [&] { MenuMonsterInfoMainWindowIsOpen(screen); };
  run(3, poll);
  ASSERT_EQ(monsterInfoGetCurrent(screen), kSlime);
  EXPECT_STREQ(monsterInfoAreaText(screen), "-") << "the Woods are not known";
  EXPECT_EQ(monsterInfoAreaValue(screen), 0);
  EXPECT_TRUE(isNew(kSlime));
  tap(padCancelMask, poll);
  EXPECT_FALSE(MenuMonsterInfoMainWindowIsOpen(screen));
  MenuMonsterInfoMainWindowClose(screen);
  // The new mark is read one frame after the close. The Bat keeps its mark because its tab was
  // never shown.
  run(1, [] {});
  EXPECT_FALSE(isNew(kSlime)) << "the monster under the cursor is seen once the list goes";
  EXPECT_TRUE(isNew(kBat));
}

TEST_F(LibraryInfoTest, OpeningOnAMonsterFocusesItsTabAndAnUnmetOneLeavesNoWindow) {
  meet();
  // The count is taken beforehand so that windows already standing do not matter. The refused open
  // may still create frames, and they need many frames to fold away before the counts can be
  // compared.
  const int32_t before = wndCountWindows();
  EXPECT_EQ(menuMonsterInfoOpenAt(nullptr, nullptr, nullptr, nullptr, kGhost), nullptr);
  run(60, [] {});  // the screen's frames finish closing
  EXPECT_EQ(wndCountWindows(), before);
  WndObject* screen = menuMonsterInfoOpenAt(nullptr, nullptr, nullptr, nullptr, kBat);
  ASSERT_NE(screen, nullptr);
  run(3, [&] { MenuMonsterInfoMainWindowIsOpen(screen); });
  EXPECT_EQ(monsterInfoGetCategory(screen), 2);
  EXPECT_EQ(monsterInfoGetCurrent(screen), kBat);
  MenuMonsterInfoMainWindowClose(screen);
}

// meet() is left out on purpose: the monster table is filled, but nothing has been seen. The
// current monster is then 0, and there is nothing to build a viewer or a detail for.
TEST_F(LibraryInfoTest, NoMonsterRecordsShowThePlaceholderWithoutViewerOrDetail) {
  WndObject* screen = MenuMonsterInfoMainWindow(nullptr, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  auto poll = [&] { MenuMonsterInfoMainWindowIsOpen(screen); };
  run(3, poll);
  EXPECT_STREQ(monsterInfoRowText(screen, 0), "Nothing yet");
  EXPECT_EQ(monsterInfoGetCurrent(screen), 0);
  EXPECT_EQ(monsterInfoGetViewer(screen), nullptr);
  EXPECT_EQ(monsterInfoGetDetail(screen), nullptr);
  MenuMonsterInfoMainWindowClose(screen);
}

// Area 5 sorts as 0, so the Cave comes before the Woods (1) and the fillers (3), although 5 is the
// largest area number.
TEST_F(LibraryInfoTest, DungeonsSortByAreaWithFiveAsZeroAndScrollPastFourteen) {
  openDungeons({2, 1});
  // Opens the fillers from 22 down to 10, so the ascending ids expected below cannot come from the
  // order of opening.
  for (int32_t i = 0; i < kFillers; ++i) openDungeons({10 + kFillers - 1 - i});
  const stDungeon* listed[kDungeonInfoMax] = {};
  ASSERT_EQ(dungeonInfoListDungeons(listed, kDungeonInfoMax), 2 + kFillers);
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < 5; ++i) ids.push_back(dbDungeonGetId(listed[i]));
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 10, 11, 12}));

  WndObject* screen = MenuDungeonInfoMainWindow(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  run(3, [&] { MenuDungeonInfoMainWindowIsOpen(screen); });
  EXPECT_EQ(dungeonInfoRowCount(screen), 2 + kFillers);
  EXPECT_EQ(dungeonInfoVisibleRows(screen), 14);
  EXPECT_STREQ(dungeonInfoRowText(screen, 0), "#Icon[328]Cave");
  MenuDungeonInfoMainWindowClose(screen);
}

TEST_F(LibraryInfoTest, AllFoundObjectsMarkTheRowAndOnlyBitsInRangeCount) {
  openDungeons({1});
  DungeonState* state = dbGetDungeonState(1);
  ASSERT_NE(state, nullptr);
  // Sets bits 0 to 254 and leaves out 255, the last of the 256. The checks then cover the highest
  // set bit, the one missing, the first index past the end and a negative one.
  for (int32_t n = 0; n < 255; ++n) rdTakenSet(state->raw, kRdTakenCoin, 256, static_cast<uint32_t>(n), true);
  EXPECT_TRUE(dungeonStateTestFoundBit(state, 254));
  EXPECT_FALSE(dungeonStateTestFoundBit(state, 255));
  EXPECT_FALSE(dungeonStateTestFoundBit(state, 256));
  EXPECT_FALSE(dungeonStateTestFoundBit(state, -1));
  EXPECT_FALSE(dungeonStateAllFound(state));
  EXPECT_FALSE(dungeonStateAllFound(nullptr));
  // The one missing bit turns the answer to true, and the row then gains its extra icon at x 284
  // and a trailing line break.
  rdTakenSet(state->raw, kRdTakenCoin, 256, 255, true);
  EXPECT_TRUE(dungeonStateAllFound(state));
  WndObject* screen = MenuDungeonInfoMainWindow(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  run(3, [&] { MenuDungeonInfoMainWindowIsOpen(screen); });
  EXPECT_STREQ(dungeonInfoRowText(screen, 0), "#Icon[328]Cave#FontPos[284,0]#Icon[333]\n");
  MenuDungeonInfoMainWindowClose(screen);
}

// Needs no fixture, as the sprite is worked out from the record alone: 758 / 2 = 379 and 502 / 2 =
// 251. The sprite keeps the address of the record, and the opacity passed in arrives unchanged in
// its alpha.
TEST(DungeonInfoAreaMap, ItsPictureHangsFromTheWindowsCornerAtHalfItsTexels) {
  TextureRecord image;
  image.texture.width = 758;
  image.texture.height = 502;
  SpriteDrawParam sprite;
  dungeonInfoAreaSprite(&image, 0.25f, &sprite);
  EXPECT_FLOAT_EQ(sprite.width, 379.0f);
  EXPECT_FLOAT_EQ(sprite.height, 251.0f);
  EXPECT_FLOAT_EQ(sprite.pivotX, 0.0f) << "its left edge on the window's, where the marker counts from";
  EXPECT_FLOAT_EQ(sprite.pivotY, 0.0f);
  EXPECT_EQ(sprite.texture, &image);
  EXPECT_FLOAT_EQ(sprite.a, 0.25f);
}

TEST_F(LibraryInfoTest, NoKnownDungeonHasThePlaceholderAndNoEnemyListToEnter) {
  WndObject* screen = MenuDungeonInfoMainWindow(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  auto poll = [&] { MenuDungeonInfoMainWindowIsOpen(screen); };
  run(3, poll);
  EXPECT_STREQ(dungeonInfoRowText(screen, 0), "Nothing yet");
  EXPECT_EQ(dungeonInfoGetCurrent(screen), nullptr);
  EXPECT_EQ(dungeonInfoGetAreaMap(screen), nullptr);
  tap(kDungeonInfoEnemyButton, poll);
  EXPECT_EQ(dungeonInfoGetStep(screen), 0);
  // Without a dungeon the enemy button is ignored silently, with no refusal sound.
  EXPECT_TRUE(menutest::sounds().empty());
  tap(padCancelMask, poll);
  EXPECT_FALSE(MenuDungeonInfoMainWindowIsOpen(screen));
  MenuDungeonInfoMainWindowClose(screen);
}

// The list's highlight bar, drawn by its frame, stands on a dungeon row and never on the placeholder.
std::vector<WndObject*>& dungeonListBars() {
  // The drawing routine has no parameter for a place to record into, so it shares this list with
  // the test.
  static std::vector<WndObject*> bars;
  return bars;
}
// Notes the window and draws nothing, so the list's size is the number of bars asked for.
uint8_t recordDungeonListBar(WndObject* win, float, float, float, float, float, float) {
  dungeonListBars().push_back(win);
  return 1;
}

TEST_F(LibraryInfoTest, TheDungeonListsBarStandsOnADungeonRowOnly) {
  // The list's frame (type 6) draws the bar with its frame record's routine.
  WndFrameRes* look = wndResFrameRec(6 - kWndFirstCustomFrame);
  ASSERT_NE(look, nullptr);
  const WndCursorBarFn saved = look->cursorDraw;
  look->cursorDraw = recordDungeonListBar;
  // The unknown case has to run first, because a dungeon once opened stays open for the next pass.
  for (const bool known : {false, true}) {
    SCOPED_TRACE(known ? "a known dungeon" : "no known dungeon");
    if (known) openDungeons({1});
    WndObject* screen = MenuDungeonInfoMainWindow(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(screen, nullptr);
    run(30, [&] { MenuDungeonInfoMainWindowIsOpen(screen); });
    // Drops what was recorded while the screen unfolded, so exactly one frame is counted: one bar
    // with a dungeon, none with the placeholder.
    dungeonListBars().clear();
    frame([&] { MenuDungeonInfoMainWindowIsOpen(screen); });
    EXPECT_EQ(dungeonListBars().size(), known ? 1u : 0u);
    MenuDungeonInfoMainWindowClose(screen);
    // Gives the closed screen time to go, so that its list cannot add bars to the next pass.
    run(60, [] {});
  }
  look->cursorDraw = saved;
}

// The step tells where control is: 0 the dungeon list, 1 the enemy list, 2 the bestiary opened
// from it, 3 the notice. Dungeons 1, 2 and 10 are listed in that order, so each kPadDown in the
// dungeon list reaches the next case: a met enemy, an unmet one, and none at all.
TEST_F(LibraryInfoTest, DecidingAnEnemyOpensTheBestiaryOrTheNoticeForOneNotMet) {
  meet();
  openDungeons({1, 2, 10});
  WndObject* screen = MenuDungeonInfoMainWindow(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  auto poll = [&] { MenuDungeonInfoMainWindowIsOpen(screen); };
  run(3, poll);
  ASSERT_EQ(dbDungeonGetId(dungeonInfoGetCurrent(screen)), 1);
  ASSERT_EQ(dungeonInfoEnemyCount(screen), 1);
  EXPECT_STREQ(dungeonInfoEnemyText(screen, 0), "#Icon[32]Bat");
  ASSERT_NE(dungeonInfoGetAreaMap(screen), nullptr);
  EXPECT_EQ(wndGetFrameType(dungeonInfoGetAreaMap(screen)), 0) << "no grey panel over the area's picture";
  float ex = 0.0f, ey = 0.0f, ew = 0.0f, eh = 0.0f;
  wndGetPos(dungeonInfoGetEnemyWindow(screen), &ex, &ey);
  wndGetSize(dungeonInfoGetEnemyWindow(screen), &ew, &eh);
  EXPECT_LE(ey + eh, kKeyAssignBandTop) << "the enemy list ends above the key guide's band";

  tap(kDungeonInfoEnemyButton, poll);
  EXPECT_EQ(dungeonInfoGetStep(screen), 1);
  tap(padDecideMask, poll);
  ASSERT_EQ(dungeonInfoGetStep(screen), 2);
  WndObject* monsters = dungeonInfoGetMonsterScreen(screen);
  ASSERT_NE(monsters, nullptr);
  EXPECT_EQ(dungeonInfoGetAreaMap(screen), nullptr);
  run(3, poll);
  EXPECT_EQ(monsterInfoGetCurrent(monsters), kBat);
  // The bestiary takes this cancel, not the dungeon screen: control goes back one level, from step
  // 2 to 1.
  tap(padCancelMask, poll);
  run(3, poll);
  EXPECT_EQ(dungeonInfoGetStep(screen), 1) << "back in the enemy list";
  EXPECT_NE(dungeonInfoGetAreaMap(screen), nullptr) << "the area map is made again";

  // Cancel and decide together: the list leaves, and the notice for the Ghost still opens.
  tap(padCancelMask, poll);
  EXPECT_EQ(dungeonInfoGetStep(screen), 0);
  tap(kPadDown, poll);
  ASSERT_EQ(dbDungeonGetId(dungeonInfoGetCurrent(screen)), 2);
  ASSERT_EQ(dungeonInfoEnemyCount(screen), 2);
  EXPECT_STREQ(dungeonInfoEnemyText(screen, 1), "#Icon[31]Ghost");
  tap(kDungeonInfoEnemyButton, poll);
  // Moves from the Slime King in row 0 to the Ghost in row 1, as the Woods list them in encounter
  // order.
  tap(kPadDown, poll);
  // Cleared so that the sound checked after the double press can only come from that press or
  // later.
  menutest::sounds().clear();
  tap(padDecideMask | padCancelMask, poll);
  EXPECT_EQ(dungeonInfoGetStep(screen), 3);
  EXPECT_NE(dungeonInfoGetNotice(screen), nullptr);
  EXPECT_EQ(menutest::sounds().back(), 6);
  tap(padDecideMask, poll);
  run(1, poll);
  EXPECT_EQ(dungeonInfoGetNotice(screen), nullptr);

  // A dungeon without enemies: the button does nothing.
  tap(padCancelMask, poll);
  tap(kPadDown, poll);
  ASSERT_EQ(dbDungeonGetId(dungeonInfoGetCurrent(screen)), 10);
  tap(kDungeonInfoEnemyButton, poll);
  EXPECT_EQ(dungeonInfoGetStep(screen), 0);
  MenuDungeonInfoMainWindowClose(screen);
}

}  // namespace
