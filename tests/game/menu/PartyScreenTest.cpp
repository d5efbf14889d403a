// The party submenu's rules over a small save image: which text refuses leaving the arrangement, the
// leader moved into the formation on leaving, the formation list of unlocked formations, and the Bond
// view's levels and rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../../ui/common/MenuFixture.h"
#include "database/core/DbCoreBlock.h"
#include "database/state/DbChara.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbParty.h"
#include "database/state/DbProgress.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbField.h"
#include "game/menu/MenuBond.h"
#include "game/menu/MenuParty.h"
#include "game/menu/MenuPartyGrid.h"
#include "game/core/GameWindowHooks.h"
#include "game/menu/MenuStatusPages.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/pass/WndList.h"
#include "LogCapture.h"
#include "sources/ctrl/PadSample.h"
#include "ui/core/Wnd.h"
#include "ui/common/UiTransitions.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndTransition.h"

namespace {

class PartyScreenTest : public menutest::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    std::vector<qvtools::DbRecordDraft> players, formations;
    for (int32_t id = 1; id <= 8; ++id)
      players.push_back(qvtools::dbDraft(kDbCharaPlayer).set("flags", 4).set("charaId", id).setText("name", "H" + std::to_string(id)));
    records(kDbCharaPlayer, players);
    for (int32_t id = 1; id <= 14; ++id)
      formations.push_back(qvtools::dbDraft(kDbFormation).set("id", id));
    // Formation 15: slots 1 to 3 across the front row two cells apart, slot 4 below slot 2; slot 1
    // linked to the rest.
    qvtools::DbRecordDraft line = qvtools::dbDraft(kDbFormation).set("id", 15).set("linkCount", 3);
    const int32_t columns[4] = {1, 3, 5, 3}, rows[4] = {0, 0, 0, 1};
    for (int32_t slot = 0; slot < 4; ++slot) line.set("rangeA", columns[slot], slot).set("rangeB", rows[slot], slot);
    for (int32_t link = 0; link < 3; ++link) line.set("slotA", 1, link).set("slotB", link + 2, link);
    formations.push_back(line);
    records(kDbFormation, formations);
    strings(kDbStrMenu, {{127, "Party"}, {128, "Formation"}, {43, "MAX"}, {51, "Abilities"}, {53, "Pair with %s"},
                         {54, "%s's pair abilities"}});
    bindTables();
  }
  // Presses BUTTONS for one frame, then lets the arranging screen answer for 20 more.
  void tap(WndObject* screen, uint32_t buttons) {
    const auto poll = [&] { menuPartyArrangeIsOpen(screen); };
    pad_.setButtons(buttons);
    frame(poll);
    pad_.setButtons(0);
    for (int32_t f = 0; f < 20; ++f) frame(poll);
  }
  // Exactly these members, the first four in slots 0..3.
  void party(const std::vector<int32_t>& ids) {
    for (int32_t i = 0; i < 8; ++i) dbPutU16(dbGetRosterRecord(i), dbchara::kId, 0);
    for (int32_t slot = 0; slot < 4; ++slot) dbSetFormationSlotId(slot, 0);
    int32_t index = 0;
    for (int32_t id : ids) {
      stChara* c = dbGetRosterRecord(index);
      dbPutU32(c, dbchara::kFlags, kCharaPlayer);
      dbPutU16(c, dbchara::kId, static_cast<uint16_t>(id));
      dbPutU32(c, dbchara::kBaseParams, 100);
      dbPutU32(c, dbchara::kHp, 100);
      if (index < 4) {
        ASSERT_TRUE(dbSetFormationSlot(id, index));
      }
      ++index;
    }
  }
  void unlock(int32_t id) { dbGetFormationFlags(id)[0] |= 0x1; }
};

TEST_F(PartyScreenTest, LeavingWithoutCharacterOneOrSixIsRefusedWithTheTextOfTheCase) {
  struct Case {
    std::vector<int32_t> ids;  // the first four stand in the formation
    bool mayLeave;
    int32_t text;
  };
  const Case cases[] = {
      {{2, 3, 4, 5, 1}, false, 131},     // 1 on the bench, 6 not in the party
      {{2, 3, 4, 5, 1, 6}, false, 133},  // both on the bench
      {{2, 3, 4, 5, 6}, false, 132},     // 1 not in the party
      {{2, 6, 4, 5, 1}, true, 133},     // 6 stands in the formation: leaving is allowed
  };
  for (const Case& c : cases) {
    party(c.ids);
    EXPECT_EQ(menuPartyHasMainCharacter(), c.mayLeave) << c.ids.size();
    EXPECT_EQ(menuPartyRefusalText(), c.text) << c.ids.size();
  }
}

TEST_F(PartyScreenTest, AValidLeaveMovesTheLeaderIntoTheFormation) {
  party({2, 6, 4, 5, 1});
  ASSERT_EQ(dbGetFormationSlot(1), 4);
  dbSetLeaderId(1);  // the leader stands on the bench
  menuPartyFixLeader();
  EXPECT_EQ(dbGetLeader(), 6);
  dbSetLeaderId(4);  // a placed leader stays
  menuPartyFixLeader();
  EXPECT_EQ(dbGetLeader(), 4);
}

TEST_F(PartyScreenTest, TheListHoldsTheUnlockedFormationsAndDecidingNeedsAnUnlockedOne) {
  party({1, 2, 3, 4});
  for (int32_t id = 1; id <= 13; ++id) unlock(id);
  WndObject* list = menuFormationListCreate();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(menuFormationListCount(list), 13);  // more than the rows shown: the list scrolls
  // Its rows and its foot stand above the key guide's band.
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
  wndGetPos(list, &x, &y);
  wndGetSize(list, &w, &h);
  EXPECT_LE(y + h, kKeyAssignBandTop);
  EXPECT_EQ(menuFormationListGetCurrent(list), 1);
  EXPECT_TRUE(menuFormationSelect(13));
  EXPECT_EQ(dbGetFormationChoice(), 13);
  EXPECT_FALSE(menuFormationSelect(14));  // locked
  EXPECT_FALSE(menuFormationSelect(64));
  EXPECT_EQ(dbGetFormationChoice(), 13);
  wndClose(list);
  list = menuFormationListCreate();
  EXPECT_EQ(menuFormationListGetCurrent(list), 13);  // the cursor starts on the current formation
  wndClose(list);
}

// The window at (x, y) with that frame type, made after `after` windows existed.
WndObject* windowAt(float x, float y, uint32_t frameType) {
  for (int32_t i = 0; i < wndCountWindows(); ++i) {
    WndObject* w = wndGetWindowAt(i);
    float wx = 0.0f, wy = 0.0f;
    wndGetPos(w, &wx, &wy);
    if (wx == x && wy == y && w->frame.frameType == frameType) return w;
  }
  return nullptr;
}

std::string composed(WndObject* win) {
  std::string markup(kWndMarkupSize, '\0');
  wndSendMessage(win, kWndMsgComposeText, 0, reinterpret_cast<intptr_t>(markup.data()));
  return markup.c_str();
}

TEST_F(PartyScreenTest, TheFormationListAndItsHeaderUnfold) {
  party({1, 2, 3, 4});
  unlock(1);
  WndObject* list = menuFormationListCreate();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->transProc, &uiTransUnfold);
  WndObject* header = windowAt(55.0f, 80.0f, 4);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->transProc, &uiTransUnfold);
  // Its frame grows from the middle while it opens and then stands still.
  for (int32_t f = 0; f < 30; ++f) frame();
  EXPECT_EQ(uiTransUnfold(list, 0), 1);
  wndClose(list);
}

TEST_F(PartyScreenTest, TheArrangementsPartyListIsAListWithItsHeader) {
  party({1, 2, 3, 4});
  const WndInputFn savedInput = wndGetDefaultInput();
  wndSetDefaultInput(gameCoreWindowPadCallback);
  MenuFrameSet frames{};
  WndObject* screen = menuPartyArrangeOpen(frames, nullptr);
  ASSERT_NE(screen, nullptr);
  for (int32_t f = 0; f < 20; ++f) frame([&] { menuPartyArrangeIsOpen(screen); });
  WndObject* list = windowAt(42.0f, 81.0f, 6);
  WndObject* header = windowAt(42.0f, 81.0f, 4);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(list->style & 18u, 18u) << "a list with its cursor";
  EXPECT_EQ(composed(header), "#FontPos[16,1]Party");
  EXPECT_FLOAT_EQ(wndGetAlpha(header), wndGetAlpha(list)) << "they fade in together";
  EXPECT_GT(wndGetAlpha(header), 0.9f);
  menuPartyArrangeClose(screen);
  for (int32_t f = 0; f < 20; ++f) frame();
  EXPECT_EQ(windowAt(42.0f, 81.0f, 4), nullptr) << "the header goes with the list";
  wndSetDefaultInput(savedInput);
}

std::string mainPage(int32_t page, const stChara* unit) {
  std::string markup(kWndMarkupSize, '\0');
  menuStatusComposeMainPage(page, unit, markup.data(), kWndMarkupSize);
  return markup.c_str();
}

TEST_F(PartyScreenTest, TheStatusPagesShowTheNameHpByItsStateExperienceResistancesAndThePartner) {
  party({1, 2, 3, 4});
  stChara* hero = dbGetRosterRecord(0);
  struct Case {
    int32_t hp;
    const char* colour;
  } cases[] = {{100, "#FontColor[17]  100/  100"}, {40, "#FontColor[18]   40/  100"}, {0, "#FontColor[19]    0/  100"}};
  for (const Case& c : cases) {
    dbPutU32(hero, dbchara::kHp, static_cast<uint32_t>(c.hp));
    const std::string status = mainPage(1, hero);
    EXPECT_NE(status.find(c.colour), std::string::npos) << status;
  }
  const std::string status = mainPage(1, hero);
  EXPECT_NE(status.find("H1#FontSize[18,22]"), std::string::npos) << "the name first: " << status;
  EXPECT_NE(status.find("#FontColor[20]"), std::string::npos) << "SP in its colour";
  EXPECT_NE(status.find("NEXT"), std::string::npos);
  EXPECT_NE(status.find("EXP"), std::string::npos);
  const std::string resist = mainPage(3, hero);
  for (int32_t icon = 83; icon <= 86; ++icon)
    EXPECT_NE(resist.find("#Icon[" + std::to_string(icon) + "]"), std::string::npos) << resist;
  EXPECT_EQ(mainPage(4, hero).find("pair abilities"), std::string::npos) << "no partner, no pair lines";
  dbPutU16(hero, dbchara::kPartner, 2);
  const std::string ability = mainPage(4, hero);
  EXPECT_NE(ability.find("Pair with H2"), std::string::npos) << ability;
  EXPECT_NE(ability.find("H2's pair abilities"), std::string::npos) << ability;
}

// The first page writes "HP", "SP" and "EXP" beside its gauges, so the gauges draw their bars alone:
// no HP or SP label cap over the values, no level label on the experience gauge. The parameter page
// lays each parameter's word over its badge at one point, as every parameter label does.
TEST_F(PartyScreenTest, TheStatusPagesNameEachGaugeOnceAndLayEachParameterWordOverItsBadge) {
  party({1, 2, 3, 4});
  stChara* hero = dbGetRosterRecord(0);
  dbPutU32(hero, dbchara::kHp, 60);
  WndObject* pages = menuStatusMainCreate(hero, 300.0f, 0.0f);
  ASSERT_NE(pages, nullptr);
  for (int32_t f = 0; f < 20; ++f) frame();
  EXPECT_FALSE(of(7).empty()) << "the HP and SP gauges' frames";
  EXPECT_FALSE(of(5).empty()) << "the HP gauge's fill";
  EXPECT_FALSE(of(251).empty()) << "the experience gauge's frame";
  for (const int32_t cap : {3, 4, 249}) EXPECT_TRUE(of(cap).empty()) << "label cap " << cap;
  wndClose(pages);
  for (int32_t f = 0; f < 5; ++f) frame();

  const std::string params = mainPage(2, hero);
  EXPECT_NE(params.find("#FontPos[4,4]#Icon[62]#FontPos[4,4]#Icon[73]"), std::string::npos) << params;
  EXPECT_NE(params.find("#FontPos[104,97]#Icon[70]#FontPos[104,97]#Icon[81]"), std::string::npos) << params;
}

// The figures that end the first page's NEXT row and the resistance page's rows stand clear of the
// page's right rim, measured in the page's own font (they are padded to their full width).
TEST_F(PartyScreenTest, TheNextAndResistanceFiguresKeepInsideTheirPages) {
  party({1, 2, 3, 4});
  float borders[4] = {};
  ASSERT_TRUE(wndGetFrameBorder(5, borders));
  ASSERT_TRUE(wndSetFrameBorder(5, 16.0f, 16.0f, 16.0f, 16.0f));  // the pages' rim, as the game's art has it
  stChara* hero = dbGetRosterRecord(0);
  WndObject* pages = menuStatusMainCreate(hero, 300.0f, 0.0f);
  ASSERT_NE(pages, nullptr);
  for (int32_t f = 0; f < 20; ++f) frame();
  int32_t checked = 0;
  for (int32_t i = 0; i < wndCountWindows(); ++i) {
    WndObject* w = wndGetWindowAt(i);
    const std::string name = wndGetName(w);
    if (name != "Status01" && name != "Status03") continue;
    const std::string markup = composed(w);
    // Every piece written after a position tag whose last letter is a digit is a figure.
    for (size_t at = markup.find("#FontPos["); at != std::string::npos; at = markup.find("#FontPos[", at + 1)) {
      int x = 0, y = 0;
      ASSERT_EQ(std::sscanf(markup.c_str() + at, "#FontPos[%d,%d]", &x, &y), 2) << markup;
      const size_t from = markup.find(']', at) + 1, to = markup.find('#', from);
      const std::string piece = markup.substr(from, to == std::string::npos ? std::string::npos : to - from);
      if (piece.empty() || piece.back() < '0' || piece.back() > '9') continue;
      ++checked;
      EXPECT_LE(static_cast<float>(x) + wndTextWidth(w, piece.c_str()), wndGetClientW(w))
          << name << " \"" << piece << "\" at " << x << " of " << wndGetClientW(w);
    }
  }
  EXPECT_GE(checked, 5) << "the NEXT figure and the four resistances";
  wndClose(pages);
  for (int32_t f = 0; f < 5; ++f) frame();
  wndSetFrameBorderV(5, borders);
}

TEST_F(PartyScreenTest, TriangleShowsTheMembersInASelectListBesideTheChosenOnesStatusPages) {
  party({1, 2, 3, 4});
  ASSERT_TRUE(wndResSetFrameMargins(1, 16, 10, 16, 10));  // the pages' frame, as the game registers it
  qvtest::LogCapture log;
  const WndInputFn savedInput = wndGetDefaultInput();
  wndSetDefaultInput(gameCoreWindowPadCallback);
  MenuFrameSet frames{};
  WndObject* screen = menuPartyArrangeOpen(frames, nullptr);
  ASSERT_NE(screen, nullptr);
  const auto poll = [&] { menuPartyArrangeIsOpen(screen); };
  for (int32_t f = 0; f < 10; ++f) frame(poll);
  tap(screen, 0x1000);
  const auto named = [](const char* name) {
    int32_t n = 0;
    for (int32_t i = 0; i < wndCountWindows(); ++i) n += std::string(wndGetName(wndGetWindowAt(i))) == name ? 1 : 0;
    return n;
  };
  EXPECT_TRUE(log.contains("party: status view of 4 members"));
  EXPECT_EQ(named("MenuSelectListWindow"), 1);
  EXPECT_EQ(named("Main"), 1);
  EXPECT_EQ(named("Status01"), 1);
  // The pages stand between the menu banner and the key guide's band (from 496 down).
  for (int32_t i = 0; i < wndCountWindows(); ++i) {
    WndObject* w = wndGetWindowAt(i);
    const std::string name = wndGetName(w);
    if (name == "Status02" || name == "Status03") {
      EXPECT_LE(wndGetClientY(w) + wndGetClientH(w), 496.0f) << name << " from " << wndGetClientY(w);
    }
  }
  EXPECT_TRUE(log.contains("party: status of character 1 shown"));
  tap(screen, kPadDown);
  EXPECT_TRUE(log.contains("party: status of character 2 shown"));
  EXPECT_EQ(named("Main"), 1) << "one set of pages at a time";
  tap(screen, padCancelMask);
  for (int32_t f = 0; f < 20; ++f) frame(poll);
  EXPECT_EQ(named("MenuSelectListWindow"), 0);
  EXPECT_EQ(named("Main"), 0);
  EXPECT_TRUE(menuPartyArrangeIsOpen(screen)) << "back to arranging";
  menuPartyArrangeClose(screen);
  for (int32_t f = 0; f < 20; ++f) frame();
  wndSetDefaultInput(savedInput);
}

// The status pages' frames let what is under them show: the formation board, its captions and tabs
// fade out while the pages stand over them and come back when the view is left.
TEST_F(PartyScreenTest, TheStatusViewHidesTheFormationBoardUnderItsPages) {
  party({1, 2, 3, 4});
  const WndInputFn savedInput = wndGetDefaultInput();
  wndSetDefaultInput(gameCoreWindowPadCallback);
  WndObject* grid = menuPartyGridCreate(0, 0, 0);
  ASSERT_NE(grid, nullptr);
  WndObject* screen = menuPartyArrangeOpen(MenuFrameSet{}, grid);
  ASSERT_NE(screen, nullptr);
  const auto poll = [&] { menuPartyArrangeIsOpen(screen); };
  for (int32_t f = 0; f < 20; ++f) frame(poll);
  const MenuPartyGridData* board = menuPartyGridGetData(grid);
  ASSERT_NE(board, nullptr);
  for (WndObject* w : {grid, board->nameCaption, board->tabBar}) EXPECT_FLOAT_EQ(wndGetAlpha(w), 1.0f);
  tap(screen, 0x1000);
  EXPECT_FLOAT_EQ(wndGetAlpha(grid), 0.0f) << "the board under the pages";
  EXPECT_FLOAT_EQ(wndGetAlpha(board->nameCaption), 0.0f) << "its caption";
  EXPECT_FLOAT_EQ(wndGetAlpha(board->tabBar), 0.0f) << "its tabs";
  tap(screen, padCancelMask);
  for (WndObject* w : {grid, board->nameCaption, board->tabBar})
    EXPECT_FLOAT_EQ(wndGetAlpha(w), 1.0f) << "back to arranging on the board";
  menuPartyArrangeClose(screen);
  wndClose(grid);
  for (int32_t f = 0; f < 20; ++f) frame();
  wndSetDefaultInput(savedInput);
}

// The party list's bar stands under the row of the member the board's cursor is on and moves with the
// cursor; on a cell without a member of the formation there is none.
TEST_F(PartyScreenTest, ThePartyListsBarFollowsTheBoardsCursorFromMemberToMember) {
  party({1, 2, 3, 4});
  dbSetFormationChoice(15);
  const WndInputFn savedInput = wndGetDefaultInput();
  wndSetDefaultInput(gameCoreWindowPadCallback);
  WndObject* grid = menuPartyGridCreate(0, 0, 15);
  ASSERT_NE(grid, nullptr);
  WndObject* screen = menuPartyArrangeOpen(MenuFrameSet{}, grid);
  ASSERT_NE(screen, nullptr);
  for (int32_t f = 0; f < 20; ++f) frame([&] { menuPartyArrangeIsOpen(screen); });
  // The bar's left piece, drawn at the list's left edge (42).
  const auto barTops = [this] {
    std::vector<float> tops;
    for (const spritetest::Drawn& d : of(500))
      if (d.left() > 40.0f && d.left() < 44.0f) tops.push_back(d.top());
    return tops;
  };
  std::vector<float> first = barTops();
  ASSERT_EQ(first.size(), 1u) << "one bar, on the first member's row";
  ASSERT_EQ(menuPartyGridGetCursorChara(grid), 1);
  tap(screen, kPadRight);  // the empty cell between members 1 and 2
  EXPECT_TRUE(barTops().empty()) << "no member under the cursor, no bar";
  tap(screen, kPadRight);
  ASSERT_EQ(menuPartyGridGetCursorChara(grid), 2);
  std::vector<float> second = barTops();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_FLOAT_EQ(second[0] - first[0], 32.0f) << "one row lower, on the second member's";
  menuPartyArrangeClose(screen);
  wndClose(grid);
  for (int32_t f = 0; f < 20; ++f) frame();
  wndSetDefaultInput(savedInput);
}

// A link whose middle falls on the cell of the member between its two ends shows its badge and level
// between that member and the far end, not on the member's face; other links keep their middle.
TEST_F(PartyScreenTest, ALinkBadgeStandsClearOfTheMemberBetweenTheLinkedPair) {
  party({1, 2, 3, 4});
  dbSetFormationChoice(15);
  WndObject* grid = menuPartyGridCreate(0, 0, 15);
  ASSERT_NE(grid, nullptr);
  for (int32_t f = 0; f < 20; ++f) frame();
  // Cells are 80 wide from the board's left (374) and top (235); a level is written 6 left and 11 above
  // its badge's centre.
  const std::string levels = composed(grid);
  EXPECT_NE(levels.find("#FontPos[568,264]"), std::string::npos) << "link 1-2 at its middle: " << levels;
  EXPECT_NE(levels.find("#FontPos[568,304]"), std::string::npos) << "link 1-4 at its middle: " << levels;
  EXPECT_NE(levels.find("#FontPos[728,264]"), std::string::npos) << "link 1-3 between members 2 and 3: " << levels;
  EXPECT_EQ(levels.find("#FontPos[648,264]"), std::string::npos) << "nothing on member 2's face: " << levels;
  wndClose(grid);
  for (int32_t f = 0; f < 20; ++f) frame();
}

// With room for the list but not for its header, nothing is handed out and the list does not stay
// behind on a block that is gone.
TEST_F(PartyScreenTest, AFormationListWithoutItsHeaderIsClosedAndNotHandedOut) {
  party({1, 2, 3, 4});
  unlock(1);
  std::vector<WndObject*> fillers;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.transProc = wndTransNone;
  while (wndCountWindows() < kWndPoolSize - 1) {
    WndObject* w = wndCreate(&desc);
    ASSERT_NE(w, nullptr);
    fillers.push_back(w);
  }
  const int32_t before = wndCountWindows();
  EXPECT_EQ(menuFormationListCreate(), nullptr);
  for (int32_t f = 0; f < 30; ++f) frame();
  EXPECT_EQ(wndCountWindows(), before);
  for (WndObject* w : fillers) wndClose(w);
}

TEST_F(PartyScreenTest, BondLevelsAndRowsFollowTheValuesAndThePartnerCount) {
  for (const auto& [value, level] : {std::pair{0u, 1}, {100u, 1}, {101u, 2}, {401u, 5}, {1000u, 5}})
    EXPECT_EQ(bondLevel(value), level) << value;
  for (const auto& [partners, offset] : {std::pair{0, 124.0f}, {3, 124.0f}, {4, 66.0f}, {6, 66.0f}, {7, 8.0f}})
    EXPECT_EQ(bondRowOffset(partners), offset) << partners;

  party({1, 2, 3, 4, 5});
  dbAddBond(1, 3, 150);
  WndObject* view = BondMainWindow(dbGetRosterRecord(0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(bondPartnerCount(view), 4);
  EXPECT_EQ(bondRowCount(view), 2);
  EXPECT_FALSE(BondMainWindowInput(view));  // two rows: nothing to scroll
  char card[256];
  bondCardCompose(dbGetRosterRecord(2), 1, card, sizeof(card));
  EXPECT_NE(std::string(card).find("#FontPos[119,42]2"), std::string::npos) << card;
  wndClose(view);
}

// A partner's card shows the middle band of its face picture (global slot 67 + id) over the card's
// top; a partner without a picture, or whose slot lies past the table, shows none.
TEST_F(PartyScreenTest, TheBondCardShowsTheMiddleBandOfThePartnersFace) {
  party({1, 2, 3});
  TextureRecord* face = fakeTexture(128, 128);
  dbCore()->globalTextures[67 + 2] = face;
  drawn().clear();
  bondCardDrawFace(dbSearchPartyMember(2), 100.0f, 50.0f, 0.5f);
  ASSERT_EQ(drawn().size(), 1u);
  const spritetest::Drawn& d = drawn()[0];
  EXPECT_EQ(d.texture, face);
  EXPECT_FLOAT_EQ(d.left(), 100.0f);
  EXPECT_FLOAT_EQ(d.top(), 60.0f);
  EXPECT_NEAR(d.right() - d.left(), 97.14f, 0.01f);
  EXPECT_NEAR(d.bottom() - d.top(), 90.43f, 0.01f);
  float vMin = 1.0f, vMax = 0.0f;
  for (const PrimVertex& v : d.v) {
    vMin = std::min(vMin, v.v);
    vMax = std::max(vMax, v.v);
    EXPECT_FLOAT_EQ(v.a, 0.5f);
  }
  EXPECT_FLOAT_EQ(vMin, 0.2f);
  EXPECT_FLOAT_EQ(vMax, 0.8f);
  drawn().clear();
  bondCardDrawFace(dbSearchPartyMember(3), 100.0f, 50.0f, 1.0f);  // no picture in slot 70
  stChara far = *dbSearchPartyMember(3);
  dbPutU16(&far, dbchara::kId, 182);  // slot 249: past the table
  bondCardDrawFace(&far, 100.0f, 50.0f, 1.0f);
  bondCardDrawFace(nullptr, 100.0f, 50.0f, 1.0f);
  EXPECT_TRUE(drawn().empty());
  dbCore()->globalTextures[67 + 2] = nullptr;
}

}  // namespace
