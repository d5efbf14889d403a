// Name plates over a small database: the item and skill lines as other windows compose them, and the
// plates of all five kinds through the real window passes (creation, recomposition every frame, the
// setters, closing).

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../UiFixture.h"
#include "DbTableWriter.h"
#include "FakeDbFiles.h"
#include "FakePad.h"
#include "GstWriter.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbDecision.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbInventory.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbProgress.h"
#include "database/state/DbRecordRules.h"
#include "database/state/DbState.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTableDefs.h"
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "sources/ctrl/MouseState.h"
#include "sources/kernel/Kernel.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiNamePlate.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

// Checks the markup lines that name plates show for items, skills, characters, areas and dungeons.
// The fixture builds a small database in memory, binds it, and runs a real window system over it.
// The line tests call the compose functions directly and compare whole strings, so each flag's
// text, column and icon is pinned down. The plate tests create windows, change them through the
// setters or change the database state behind them, and then ask the plate for its line again.
// Everything rests on the bound tables, so they must outlast the plates.
constexpr int32_t kNamePlatePotion = 5;
constexpr int32_t kPotionIcon = 139 + 12;  // category 12
constexpr int32_t kNamePlateEther = 6;
constexpr int32_t kHerb = 4;

class NamePlateFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    mouseState() = MouseState();
    // Memory is set up before the window system and the database core and released after both are
    // gone, so nothing they hold outlives the pools.
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    system_ = std::make_unique<uitest::WindowSystem>(false);
    ASSERT_TRUE(system_->ok());
    ASSERT_TRUE(padInit(0, 32));
    dbHookMissingReset();
    dbStateRegisterHooks();
    ASSERT_TRUE(dbCoreCreate());
    // Record 0 is what a plate falls back to when it has no item. The herb's name is two
    // characters of three bytes each, for the cutting test, and the ether's name carries format
    // signs that have to come out as plain text.
    load(kDbItem, {item(0, "Nothing", 0), item(kHerb, "\xe8\x96\xac\xe8\x8d\x89", 1), item(kNamePlatePotion, "Potion", 12), item(kNamePlateEther, "Ether %s%d", 3)});
    // Each skill exercises a different branch of the line: Fire has a second name and two costs,
    // Ward a one-digit count, Seal a two-digit count and Slash no count. Record 0 is the empty
    // skill.
    load(kDbSkill, {skill(0, "None"), skill(7, "Fire").setText("displayName", "Fire II").set("cost", 25)
                                          .set("iconClass", 2).set("slotCost", 4).set("value21", 12)
                                          .set("attackKind", 1).set("element", 1),
                    skill(8, "Ward").set("group", 2).set("type", 7).set("value21", 5).set("iconClass", 9),
                    skill(9, "Seal").set("type", 10).set("value21", 12), skill(10, "Slash").set("type", 3)});
    load(kDbArea, {qvtools::dbDraft(kDbArea).set("id", 1).setText("name", "Harbour")});
    load(kDbDungeon, {qvtools::dbDraft(kDbDungeon).set("id", 1).setText("name", "Old Mine")});
    load(kDbCharaPlayer, {chara(1, "Ash", 2), chara(2, "Bartholomew Longfellow", 0)});
    strings(kDbStrMenu, {{41, "(no skill)"}});
    strings(kDbStrSystem, {{12, "G"}});
    // The set is finished once the last part is in and bound only then, because lookups such as
    // dbSearchItem need the bound tables.
    set_.finish();
    dbTablesBind(&set_);
  }
  void TearDown() override {
    // Windows go before the tables are unbound, since a plate composes its line from table records
    // for as long as it lives.
    wndDestroyAll();
    dbTablesBind(nullptr);
    dbCoreDestroy();
    files_.completeAll();
    dbSetStateOps({});
    dbSetStateHooks({});
    padTerm();
    system_.reset();
    mlMemory::Release();
  }

  // Both prices derive from the id and differ, so a line shows which one was used: the potion, id
  // 5, costs 50 to buy and sells for 15.
  static qvtools::DbRecordDraft item(int32_t id, const char* name, int32_t category) {
    return qvtools::dbDraft(kDbItem).set("id", id).setText("name", name).set("category", category).set("stackMax", 99)
        .set("price", 10 * id).set("sellPrice", 3 * id);
  }
  static qvtools::DbRecordDraft skill(int32_t id, const char* name) {
    return qvtools::dbDraft(kDbSkill).set("id", id).setText("name", name);
  }
  static qvtools::DbRecordDraft chara(int32_t id, const char* name, int32_t category) {
    return qvtools::dbDraft(kDbCharaPlayer).set("charaId", id).setText("name", name).set("category", category);
  }
  void load(int32_t table, const std::vector<qvtools::DbRecordDraft>& records) {
    tables_.push_back(qvtools::writeDbTable(table, records));
    ASSERT_TRUE(set_.addTablePart(table, 0, tables_.back().data(), tables_.back().size()));
  }
  void strings(int32_t file, const std::vector<std::pair<int32_t, std::string>>& texts) {
    qvtools::GstDocument doc;
    for (const auto& [id, text] : texts) doc.entries.push_back({"s" + std::to_string(id), id, text});
    tables_.push_back(qvtools::writeGst(doc));
    ASSERT_TRUE(set_.addStrings(file, tables_.back().data(), tables_.back().size()));
  }
  static void frame() {
    wndTickAll();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
  }
  // The check is EXPECT and not ASSERT because ASSERT returns without a value, which a function
  // returning a string cannot do.
  static std::string itemLine(const stItem* item, uint32_t flags, int32_t x = 0) {
    char out[256];
    EXPECT_TRUE(uiComposeItemName(out, sizeof(out), item, flags, x));
    return out;
  }
  static std::string skillLine(const stSkill* skill, uint32_t flags, int32_t x = 0) {
    char out[256];
    EXPECT_TRUE(uiComposeSkillName(out, sizeof(out), skill, flags, x, nullptr));
    return out;
  }
  // What the plate hands the text pass this frame.
  static std::string shown(WndObject* plate) {
    // The message carries only the buffer's address and no length, so the buffer needs the full
    // markup size. Asking the plate directly also shows a change without running a frame first.
    std::vector<char> markup(kWndMarkupSize, '\0');
    wndSendMessage(plate, kWndMsgComposeText, 0, reinterpret_cast<intptr_t>(markup.data()));
    return markup.data();
  }
  // The cast is unchecked, so pass only windows made by the name plate create functions.
  static const UiSimpleNameData* block(const WndObject* plate) {
    return static_cast<const UiSimpleNameData*>(uiCommonData(plate));
  }

  qvtest::FakeDbFiles files_;
  qvtest::FakePad pad_;
  // Holds the bytes whose addresses go to set_. When this vector grows, the inner vectors are
  // moved and their bytes stay where they are, so addresses handed out earlier remain valid. It is
  // declared before set_ and therefore destroyed after it.
  std::vector<std::vector<uint8_t>> tables_;
  DbTableSet set_;
  std::unique_ptr<uitest::WindowSystem> system_;
};

using ItemLine = NamePlateFixture;
using SkillLine = NamePlateFixture;
using NamePlate = NamePlateFixture;

TEST_F(ItemLine, IconNameCountAndNewMarkFollowTheFlagsAndTheBag) {
  const stItem* potion = dbSearchItem(kNamePlatePotion);
  ASSERT_TRUE(dbAddItem(kNamePlatePotion, 3, true));
  const std::string icon = "#Icon[" + std::to_string(kPotionIcon) + "]";
  struct Case {
    uint32_t flags;
    int32_t x;
    std::string line;
  };
  // Flag 0x1 adds the icon, 0x2 the new mark, 0x4 the count, 0x10 colour 12 and 0x800 the selling
  // price. The count is padded to two places and the price to ten, followed by system text 12, the
  // G. A start of x 40 moves only the head of the line; the new mark stays at 268.
  const Case cases[] = {
      {0x1 | 0x2 | 0x4, 0, "#FontPos[0,@]" + icon + "Potion#FontPos[261,@] 3#FontPos[268,@]#Icon[296]"},
      {0x2 | 0x4, 0, "#FontPos[0,@]Potion#FontPos[261,@] 3"},  // the new mark needs the icon flag
      {0x1 | 0x2 | 0x10, 40, "#FontPos[40,@]#FontColor[12]" + icon + "Potion#FontPos[268,@]#Icon[296]"},
      {0x800, 0, "#FontPos[0,@]Potion#FontPos[291,@]        15G"},
  };
  for (const Case& c : cases) EXPECT_EQ(itemLine(potion, c.flags, c.x), c.line) << c.flags;

  ASSERT_TRUE(dbClearItemNewMark(kNamePlatePotion));
  EXPECT_EQ(itemLine(potion, 0x1 | 0x2 | 0x4), "#FontPos[0,@]" + icon + "Potion#FontPos[261,@] 3");
  EXPECT_EQ(itemLine(dbSearchItem(kNamePlateEther), 0x4), "#FontPos[0,@]Ether %s%d#FontPos[261,@] 0")
      << "a name is text, never a format; an item not held counts 0";
  EXPECT_EQ(itemLine(nullptr, 0x1 | 0x2 | 0x4 | 0x400), "#FontPos[0,@]Nothing")
      << "no item: record 0's name, nothing else";
}

TEST_F(ItemLine, TheBuyingPlateTakesItsNewMarkFromTheShopStock) {
  const stItem* potion = dbSearchItem(kNamePlatePotion);
  const std::string head = "#FontPos[0,@]#Icon[" + std::to_string(kPotionIcon) + "]Potion#FontPos[291,@]        50G";
  const uint32_t flags = 0x1 | 0x2 | 0x400;
  ASSERT_TRUE(dbAddItem(kNamePlatePotion, 1, true));  // new in the bag
  EXPECT_EQ(itemLine(potion, flags), head) << "not in the shop's stock";
  // Adding the potion to the shop's stock with the new mark set is what brings the icon in. The
  // bag's own mark, set above, stays set throughout and changes nothing.
  ASSERT_TRUE(dbSetShopItem(kNamePlatePotion, true));
  EXPECT_EQ(itemLine(potion, flags), head + "#FontPos[268,@]#Icon[296]");
  ASSERT_TRUE(dbClearShopItemNewMark(kNamePlatePotion));
  EXPECT_EQ(itemLine(potion, flags), head) << "the bag's mark does not count in the shop";
}

TEST_F(ItemLine, ABufferTooSmallIsCutAtACharacterAndNullIsRefused) {
  const int32_t language = kernelGetLanguage();
  kernelSetLanguage(2);
  // The position tag takes 13 bytes and the first character 3, which with the terminator makes 17
  // of the 18. The second character needs 3 more, so it is dropped whole and no broken byte
  // sequence is left at the end.
  char out[18];
  const stItem* potion = dbSearchItem(kNamePlatePotion);
  ASSERT_TRUE(uiComposeItemName(out, sizeof(out), dbSearchItem(kHerb), 0, 0));
  EXPECT_STREQ(out, "#FontPos[0,@]\xe8\x96\xac") << "the second character does not fit whole";
  EXPECT_FALSE(uiComposeItemName(nullptr, 64, potion, 0x7, 0));
  EXPECT_FALSE(uiComposeSkillName(nullptr, 64, nullptr, 0x20, 0, nullptr));
  kernelSetLanguage(language);
}

TEST_F(SkillLine, MarksAndNumbersFollowTheFlags) {
  const stSkill* fire = dbSearchSkill(7);
  const std::string fireIcon = "#Icon[" + std::to_string(dbSkillGetIcon(fire)) + "]";
  struct Case {
    const stSkill* skill;
    uint32_t flags;
    int32_t x;
    std::string line;
  };
  // With flag 0x1 the name gets its own position, 32 pixels past the start for each icon: from x
  // 10 with two icons it lands at 74. Without 0x1 the name simply follows the mark. Unlike the
  // item line, the right-hand columns move with x: Seal starts at 20, so its frame icon is at 318,
  // its two-digit count at 324 and its grade icon at 350. Fire has the same value21 as Seal but
  // gets no count.
  const Case cases[] = {
      {fire, 0x1 | 0x8000, 0, "#FontPos[0,@]" + fireIcon + "#FontPos[32,@]Fire#FontPos[300,@]   25"},
      {fire, 0x10 | 0x100000 | 0x1 | 0x80000, 10,
       "#FontPos[10,@]#FontColor[12]#Icon[202]" + fireIcon + "#FontPos[74,@]Fire II"},
      {fire, 0x100000, 0, "#FontPos[0,@]#Icon[202]Fire"},
      {fire, 0x2000, 0, "#FontPos[0,@]Fire#FontPos[300,@]    4"},
      // Special use: the count moves right when it has two digits; the grade icon always follows.
      {fire, 0x4000, 0, "#FontPos[0,@]Fire#FontPos[330,@]#Icon[202]"},
      {dbSearchSkill(8), 0x4000, 0,
       "#FontPos[0,@]Ward#FontPos[298,@]#Icon[313]#FontColor[7]#FontPos[300,@] 5#FontColorB#FontPos[330,@]#Icon[204]"},
      {dbSearchSkill(9), 0x4000, 20,
       "#FontPos[20,@]Seal#FontPos[318,@]#Icon[313]#FontColor[7]#FontPos[324,@]12#FontColorB#FontPos[350,@]#Icon[139]"},
      {dbSearchSkill(10), 0x4000, 0, "#FontPos[0,@]Slash#FontPos[330,@]#Icon[139]"},
      // The empty skill shows its name alone.
      {dbSearchSkill(0), 0xffffffffu & ~0x20u, 0, "#FontPos[0,@]None"},
      {nullptr, 0x1 | 0x8000, 0, "#FontPos[0,@]None"},
      {nullptr, 0x20 | 0x1, 0, "#FontPos[0,@](no skill)"},
  };
  for (const Case& c : cases) EXPECT_EQ(skillLine(c.skill, c.flags, c.x), c.line) << c.flags;
}

TEST_F(NamePlate, EachKindHasItsWindowHeadLineAndFont) {
  struct Case {
    WndObject* plate;
    const char* name;
    int32_t kind;
    int32_t colour;
    float headY, cellW, cellH;
  };
  float defaultW = 0, defaultH = 0;
  WndObject* area = uiSimpleAreaNameCreate(10, 10, 200, 39, dbSearchArea(1), 0, 1);
  ASSERT_NE(area, nullptr);
  // The area plate is created ahead of the table because its cell size is the expected value for
  // the dungeon plate as well; neither kind sets a font cell of its own.
  wndGetFontCell(area, &defaultW, &defaultH);
  // Flag 0x100 means different things by kind: it turns a character plate's colour from 7 to 25
  // but leaves a skill plate at 7. Character plates also use a larger cell, 20 by 24, and start 2
  // pixels higher.
  const Case cases[] = {
      {uiSimpleItemNameCreate(10, 10, 200, 39, nullptr, 0, 1), "SimpleItemNameWindow", 1, 7, 0, 18, 22},
      {uiSimpleCharaNameCreate(10, 10, 200, 39, nullptr, 0x100, 1), "SimpleCharaNameWindow", 3, 25, -2, 20, 24},
      {uiSimpleCharaNameCreate(10, 10, 200, 39, nullptr, 0, 1), "SimpleCharaNameWindow", 3, 7, -2, 20, 24},
      {uiSimpleSkillNameCreate(10, 10, 200, 39, nullptr, 0x100, 1, nullptr), "SimpleSkillNameWindow", 4, 7, 0, 18, 22},
      {area, "SimpleAreaNameWindow", 6, 7, 0, defaultW, defaultH},
      {uiSimpleDungeonNameCreate(10, 10, 200, 39, nullptr, 0, 1), "SimpleDungeonNameWindow", 7, 7, 0, defaultW, defaultH},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.plate, nullptr) << c.name;
    EXPECT_STREQ(wndGetName(c.plate), c.name);
    EXPECT_EQ(block(c.plate)->kind, c.kind);
    EXPECT_EQ(c.plate->head.colourIndex, c.colour) << c.name;
    EXPECT_FLOAT_EQ(c.plate->head.y, c.headY) << c.name;
    float w = 0, h = 0;
    ASSERT_TRUE(wndGetFontCell(c.plate, &w, &h));
    EXPECT_FLOAT_EQ(w, c.cellW) << c.name;
    EXPECT_FLOAT_EQ(h, c.cellH) << c.name;
    EXPECT_EQ(c.plate->transProc, wndTransNone) << "no transition without 0x80";
    EXPECT_EQ(c.plate->style & (kWndStyleAutoWidth | kWndStyleRules), 0u);
  }
  // A width of -1 asks for a plate as wide as its line, while the fixed width of 200 above leaves
  // the automatic style off.
  WndObject* styled = uiSimpleItemNameCreate(10, 10, -1, 39, nullptr, 0x40 | 0x80, 1);
  ASSERT_NE(styled, nullptr);
  EXPECT_NE(styled->style & kWndStyleAutoWidth, 0u);
  EXPECT_NE(styled->style & kWndStyleRules, 0u);
  EXPECT_NE(styled->transProc, wndTransNone);
  frame();
}

TEST_F(NamePlate, TheLineIsRecomposedEveryFrameSoChangesShowAtOnce) {
  WndObject* plate = uiSimpleItemNameCreate(100, 100, -1, 39, dbSearchItem(kNamePlatePotion), 0x4, 1);
  ASSERT_NE(plate, nullptr);
  frame();
  EXPECT_EQ(shown(plate), "#FontPos[0,@]Potion#FontPos[261,@] 0");
  // Only the bag changes here and the plate is not told. The new count can appear only because the
  // line is built afresh from the database.
  ASSERT_TRUE(dbAddItem(kNamePlatePotion, 12, true));
  frame();
  EXPECT_EQ(shown(plate), "#FontPos[0,@]Potion#FontPos[261,@]12");
  uiSimpleNameSetItem(plate, dbSearchItem(kNamePlateEther));
  uiSimpleNameSetFlags(plate, 0);
  frame();
  EXPECT_EQ(shown(plate), "#FontPos[0,@]Ether %s%d");

  // The pass lays out what the plate composes: a plate that fits its line widens by one letter.
  WndObject* fitted = uiSimpleItemNameCreate(100, 200, -1, 39, dbSearchItem(kNamePlatePotion), 0, 1);
  frame();
  WndRect potion{}, nothing{};
  ASSERT_TRUE(wndGetRect(fitted, &potion));
  uiSimpleNameSetItem(fitted, nullptr);
  frame();
  ASSERT_TRUE(wndGetRect(fitted, &nothing));
  // Nothing has seven letters and Potion six. One letter takes 9 pixels, half of the item plate's
  // 18-pixel cell, so the plate grows by exactly that much. The frames are needed because the
  // width is set while the windows are updated.
  EXPECT_FLOAT_EQ((nothing.x1 - nothing.x0) - (potion.x1 - potion.x0), 9.0f) << "Potion, then Nothing";
}

TEST_F(NamePlate, SettersSwitchTheKindAndNullsAreIgnored) {
  WndObject* plate = uiSimpleCharaNameCreate(0, 0, 300, 39, dbSearchCharaPlayer(1), 0, 1);
  ASSERT_NE(plate, nullptr);
  uiSimpleNameSetItem(plate, dbSearchItem(kNamePlatePotion));
  EXPECT_EQ(block(plate)->kind, kUiNameKindItem);
  EXPECT_EQ(shown(plate), "#FontPos[0,@]Potion");
  // The character is stored along with the skill, so a skill plate can refer to its owner later.
  uiSimpleNameSetSkill(plate, dbSearchSkill(7), dbSearchCharaPlayer(1));
  EXPECT_EQ(block(plate)->chara, dbSearchCharaPlayer(1));
  uiSimpleNameSetFlags(plate, 0x80000);
  EXPECT_EQ(shown(plate), "#FontPos[0,@]Fire II");
  uiSimpleNameSetArea(plate, dbSearchArea(1));
  EXPECT_EQ(shown(plate), "Harbour");
  // Flag 0x10000 puts a space before the area name. It belongs to the plate and not to the area,
  // so it still applies when the area is cleared below.
  uiSimpleNameSetFlags(plate, 0x10000);
  EXPECT_EQ(shown(plate), " Harbour");
  uiSimpleNameSetArea(plate, nullptr);
  EXPECT_EQ(shown(plate), " Nothing") << "no area: record 0 of the items";
  // Unlike the other setters used here, this one takes flags, so the 0x10000 set earlier is lost
  // and the leading space goes with it.
  uiSimpleNameSetDungeon(plate, dbSearchDungeon(1), 0x1000);
  EXPECT_EQ(block(plate)->flags, 0x1000u) << "the dungeon setter replaces the flags";
  EXPECT_EQ(shown(plate), "Old Mine");

  for (WndObject* none : {static_cast<WndObject*>(nullptr)}) {
    uiSimpleNameSetItem(none, nullptr);
    uiSimpleNameSetChara(none, nullptr);
    uiSimpleNameSetSkill(none, nullptr, nullptr);
    uiSimpleNameSetArea(none, nullptr);
    uiSimpleNameSetDungeon(none, nullptr, 0);
    uiSimpleNameSetFlags(none, 0);
    EXPECT_EQ(uiSimpleNameClose(none), nullptr);
    char out[8] = "x";
    EXPECT_FALSE(uiSimpleNameCompose(none, out, sizeof(out)));
  }
  // Close returns null even for a live plate, so a caller can assign the result back to its
  // pointer. This plate was created without 0x80 and has no closing transition, so two frames are
  // enough for it to disappear.
  EXPECT_EQ(uiSimpleNameClose(plate), nullptr);
  frame();
  frame();
  EXPECT_FALSE(wndIsAlive(plate));
}

TEST_F(NamePlate, TheDungeonLineShowsItsEffectAndFlagIcons) {
  const stDungeon* mine = dbSearchDungeon(1);
  WndObject* plate = uiSimpleDungeonNameCreate(0, 0, 400, 39, mine, 0x1000 | 0x100000, 1);
  ASSERT_NE(plate, nullptr);
  EXPECT_EQ(shown(plate), "Old Mine");
  ASSERT_TRUE(dbApplyModifierC(mine, 1.5f, 3));
  ASSERT_TRUE(dbSetDungeonFlag6(mine, true));
  // Flag 0x1000 shows icon 285 for the modifier at 350, and 0x100000 shows icon 318 for the
  // dungeon flag at 320. Each needs both its plate flag and the state behind it, which is why the
  // same plate showed the bare name before.
  EXPECT_EQ(shown(plate), "Old Mine#FontPos[350,@]#Icon[285]#FontPos[320,@]#Icon[318]");
  uiSimpleNameSetFlags(plate, 0x100000);
  // The columns are fixed: with the first icon gone, the second stays at 320 and does not move
  // into the free place.
  EXPECT_EQ(shown(plate), "Old Mine#FontPos[320,@]#Icon[318]");
  uiSimpleNameSetDungeon(plate, nullptr, 0x1000 | 0x100000);
  EXPECT_EQ(shown(plate), "Nothing") << "a cleared dungeon shows record 0 of the items";
}

TEST_F(NamePlate, ACharacterNameWiderThanTheColumnIsDrawnNarrower) {
  WndObject* plate = uiSimpleCharaNameCreate(0, 0, -1, 39, dbSearchCharaPlayer(1), 0x1, 1);
  ASSERT_NE(plate, nullptr);
  EXPECT_EQ(shown(plate), "#Icon[32]#FontPos[32,@]#FontSize[20,24]Ash#FontSize[20,24]") << "short names keep the cell";
  uiSimpleNameSetFlags(plate, 0x10000);
  EXPECT_EQ(shown(plate), " #FontSize[20,24]Ash#FontSize[20,24] ");

  const char* longName = "Bartholomew Longfellow";
  uiSimpleNameSetChara(plate, dbSearchCharaPlayer(2));
  // Clearing the flags also removes the spaces that 0x10000 adds. With a space in front, the line
  // would not start with the size tag and the scan below would read nothing.
  uiSimpleNameSetFlags(plate, 0);
  const std::string line = shown(plate);
  int32_t narrow = 0, h = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "#FontSize[%d,%d]", &narrow, &h), 2) << line;
  EXPECT_EQ(h, 24);
  EXPECT_LT(narrow, 20);
  EXPECT_EQ(line, "#FontSize[" + std::to_string(narrow) + ",24]" + longName + "#FontSize[20,24]")
      << "the cell is restored after the name";
  // At the narrowed cell the name fits the 150-pixel column; one pixel wider would not.
  const float natural = wndTextWidth(plate, longName);
  // The natural width is measured at the plate's own 20-pixel cell, so a cell of n scales it by n
  // / 20. Together the two checks say that n is the largest whole cell that fits. A name 220
  // pixels wide, for example, would get 13, as 143 fits and 14 would give 154. The extra half
  // pixel allows for rounding.
  EXPECT_LE(natural * narrow / 20.0f, 150.5f);
  EXPECT_GT(natural * (narrow + 1) / 20.0f, 150.0f);

  uiSimpleNameSetChara(plate, nullptr);
  EXPECT_EQ(shown(plate), "") << "no character and no first-player flag: nothing";
  uiSimpleNameSetFlags(plate, 0x20000);
  EXPECT_EQ(shown(plate), "#FontSize[20,24]Ash#FontSize[20,24]") << "the first player character";
  frame();
}

TEST_F(NamePlate, AFullWindowPoolGivesNullAndKeepsNothing) {
  std::vector<WndObject*> all;
  WndCreateDesc plain;
  wndDescInit(&plain);
  while (WndObject* w = wndCreate(&plain)) all.push_back(w);
  // Taken once the pool is full, so whatever the plain windows used is already counted and any
  // difference comes from the plates. A failed create has to give back a block it took.
  const size_t free0 = mlMemory::GetInterfaceFree();
  EXPECT_EQ(uiSimpleItemNameCreate(0, 0, 100, 39, nullptr, 0, 1), nullptr);
  EXPECT_EQ(uiSimpleSkillNameCreate(0, 0, 100, 39, nullptr, 0, 1, nullptr), nullptr);
  EXPECT_EQ(mlMemory::GetInterfaceFree(), free0);
  for (WndObject* w : all) wndDestroy(w);

  WndObject* plate = uiSimpleAreaNameCreate(0, 0, 100, 39, nullptr, 0, 1);
  ASSERT_NE(plate, nullptr);
  wndDestroy(plate);
  // The plain windows are gone by now, yet the free size is still compared with the value taken
  // while they existed. That works only as long as a plain window takes nothing from interface
  // memory.
  EXPECT_EQ(mlMemory::GetInterfaceFree(), free0) << "the block goes with the plate";
}

}  // namespace
