// The battle skill list and the screen that holds it, over a live save image: the display order by
// group and id, scrolling with the narrower cursor bar, the row texts (grey names, no number for a
// free skill), the usability rules, the empty list, the screen's detail panel and explanation bar
// following the cursor, a grey row deciding the empty skill, and the windows' lifetimes.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "DbWindowFixture.h"
#include "LogCapture.h"
#include "SampleDatabase.h"
#include "database/state/DbChara.h"
#include "database/state/DbInventory.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbParty.h"
#include "database/state/DbProgress.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbSkills.h"
#include "database/tables/DbField.h"
#include "database/tables/DbLayouts.h"
#include "database/tables/DbTableDefs.h"
#include "database/tables/DbTables.h"
#include "sources/ctrl/MouseState.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiMenuStatusMain.h"
#include "ui/common/UiSkillList.h"
#include "ui/common/UiUnderExp.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndSystemWork.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndList.h"

namespace {

using qvtools::dbDraft;

constexpr int32_t kHero = 3;
constexpr int32_t kClass = 5;
constexpr int32_t kClassLevel = 4;  // the costly special skill needs 4,000

// Skills by display group: transformation kinds, fever skills, special skills, types 3, 8, 5, others.
enum : int32_t {
  kTransform = 101,   // attack kind 9, cost 200
  kTransformB = 102,  // attack kind 10
  kFever = 201,       // group 0, type 6
  kFeverB = 202,      // group 3, type 9
  kSpecial1 = 7001,   // special skill 1
  kCostly = 7009,     // special skill 8
  kType3 = 30,
  kType8 = 40,
  kType5 = 50,
  kFree = 5,  // type 0, cost 0
  kOther = 60,
  kOtherB = 61,
};
const std::vector<int32_t> kDisplayOrder = {kTransform, kTransformB, kFever, kFeverB, kSpecial1, kCostly,
                                            kType3,     kType8,      kType5, kFree,   kOther,    kOtherB};

struct PanelCall {
  const stChara* chara;
  const stSkill* skill;
  float x, y;
};
struct PanelLog {
  std::vector<PanelCall> created;
  std::vector<const stSkill*> set;
  int32_t closed = 0;
  WndObject* panel = nullptr;
};
PanelLog gPanel;
uint32_t gTurnFlags = 0;
uint32_t gInput = 0;  // what the lists read this frame

size_t countContaining(const qvtest::LogCapture& log, const std::string& fragment) {
  size_t n = 0;
  for (const std::string& line : log.lines()) n += line.find(fragment) != std::string::npos ? 1 : 0;
  return n;
}

class SkillList : public commontest::DbWindowTest {
 protected:
  void SetUp() override {
    DbWindowTest::SetUp();
    gPanel = PanelLog{};
    gTurnFlags = 0;
    gInput = 0;
    wndSetDefaultInput([](WndObject*) { return gInput; });
    std::vector<qvtools::DbRecordDraft> skills;
    auto skill = [&](int32_t id, const char* name, int32_t cost) -> qvtools::DbRecordDraft& {
      skills.push_back(dbDraft(kDbSkill).set("id", id).setText("name", name).set("cost", cost).setText(
          "description", "About " + std::string(name)));
      return skills.back();
    };
    skills.push_back(dbDraft(kDbSkill).set("id", 0));
    skill(kFree, "Guard", 0);
    skill(kType3, "Fire", 12).set("type", 3).set("attackKind", 1).set("element", 1);
    skill(kType8, "Mend", 8).set("type", 8);
    skill(kType5, "Scan", 3).set("type", 5);
    skill(kOther, "Slash", 4);
    skill(kOtherB, "Thrust%s", 4);
    skill(kTransform, "Shift", 0).set("attackKind", 9);
    skill(kTransformB, "Shift II", 0).set("attackKind", 10);
    skill(kFever, "Rush", 10).set("type", 6);
    skill(kFeverB, "Storm", 10).set("group", 3).set("type", 9);
    skill(kSpecial1, "Call", 5).set("attackKind", 6);
    skill(kCostly, "Bribe", 5).set("attackKind", 6);
    load(kDbSkill, skills);
    load(kDbCharaPlayer, {dbDraft(kDbCharaPlayer)
                              .set("flags", 4)
                              .set("charaId", kHero)
                              .set("classId", kClass)
                              .set("baseParam", 100, 0)
                              .set("baseParam", 500, 2)
                              .set("level", 5)});
    load(kDbClassHeader, {dbDraft(kDbClassHeader).set("id", kClass)});
    std::vector<qvtools::DbRecordDraft> levels(10, qvtools::dbClassParamDraft());
    classParams_ = qvtools::writeDbTable(dbClassParamLayout(), levels);
    ASSERT_TRUE(set_.addClassParam(kClass, classParams_.data(), classParams_.size()));
    strings(kDbStrMenu, {{3, "Skill"}, {55, "Cost"}, {67, "No skills"}});
    finish();

    // Transformation and fever skills are listed in battle once their system flags are set.
    dbSetSystemFlag(24, 1);
    dbSetSystemFlag(28, 1);
    uint8_t* record = dbGetClassRecord(kClass);
    ASSERT_NE(record, nullptr);
    dbPutU32(record, dbclass::kValid, 1);
    dbPutU32(record, dbclass::kLevel, kClassLevel);
    // The list frame's art leaves 40 pixels around the rows, so nine 31-pixel rows fit its 328.
    ASSERT_TRUE(wndSetFrameBorder(6, 12.0f, 20.0f, 12.0f, 20.0f));
    hero_ = dbGetRosterRecord(0);
    dbCharaCopyRecord(hero_, dbSearchCharaPlayer(kHero));
  }
  void TearDown() override {
    uiSkillListSetHooks({});
    uiMenuStatusMainSetHooks({});
    DbWindowTest::TearDown();
  }

  // The hero knows these skills, in this order, with the SP given.
  void know(const std::vector<int32_t>& ids, int32_t sp = 500) {
    for (uint32_t i = 0; i < 90; ++i) dbPutU32(hero_, dbchara::kSkills + 8 * i, 0);
    for (uint32_t i = 0; i < ids.size(); ++i) dbPutU32(hero_, dbchara::kSkills + 8 * i, static_cast<uint32_t>(ids[i]));
    dbCharaApplySkillSet(hero_, dbGetSkillSet(kHero));
    dbCharaSetSp(hero_, sp);
  }
  static SkillListResource* block(const WndObject* list) { return static_cast<SkillListResource*>(uiCommonData(list)); }
  static std::vector<int32_t> order(const WndObject* list) {
    std::vector<int32_t> ids;
    const SkillListResource* d = block(list);
    for (int32_t i = 0; d != nullptr && i < d->entryCount; ++i) ids.push_back(static_cast<int32_t>(d->entries[i].skillId));
    return ids;
  }
  static const SkillListEntry* entryOf(const WndObject* list, int32_t id) {
    const SkillListResource* d = block(list);
    for (int32_t i = 0; d != nullptr && i < d->entryCount; ++i)
      if (static_cast<int32_t>(d->entries[i].skillId) == id) return &d->entries[i];
    return nullptr;
  }
  void open(WndObject* list) {
    for (int i = 0; i < 30; ++i) frame([&] { uiSkillListInput(list); });
  }
  std::vector<spritetest::Drawn> bar() const {
    std::vector<spritetest::Drawn> pieces;
    for (int32_t n : {500, 501, 502})
      for (const spritetest::Drawn& d : of(n)) pieces.push_back(d);
    return pieces;
  }
  static void installPanel() {
    UiMenuStatusMainHooks hooks;
    hooks.detailCreate = [](const stChara* c, const stSkill* s, const void*, float x, float y) -> WndObject* {
      gPanel.created.push_back({c, s, x, y});
      WndCreateDesc desc;
      wndDescInit(&desc);
      desc.name = "detail";
      gPanel.panel = wndCreate(&desc);
      return gPanel.panel;
    };
    hooks.detailSet = [](WndObject*, const stChara*, const stSkill* s, const void*) {
      gPanel.set.push_back(s);
      return true;
    };
    hooks.detailClose = [](WndObject* panel) -> WndObject* {
      ++gPanel.closed;
      return wndClose(panel);
    };
    uiMenuStatusMainSetHooks(hooks);
  }

  std::vector<uint8_t> classParams_;
  stChara* hero_ = nullptr;
};

TEST_F(SkillList, SkillsAreGroupedByKindThenOrderedByIdAndTwelveScrollWithANarrowerBar) {
  // Known in a shuffled order; the list lays them out by group and id.
  know({kOtherB, kCostly, kType8, kTransformB, kFree, kType3, kFeverB, kOther, kTransform, kType5, kFever, kSpecial1});
  WndObject* list = uiSkillListCreate(hero_, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(order(list), kDisplayOrder);
  EXPECT_EQ(wndCountLines(list, nullptr), 12);
  WndRect r{};
  ASSERT_TRUE(wndGetRect(list, &r));
  EXPECT_FLOAT_EQ(r.x0, 196.0f);
  EXPECT_FLOAT_EQ(r.y0, 47.0f);
  EXPECT_FLOAT_EQ(r.x1, 521.0f);
  EXPECT_FLOAT_EQ(r.y1, 375.0f) << "nine rows: 9 x 32 + 40";
  open(list);
  WndListState shown;
  wndListGetState(list, &shown);
  EXPECT_EQ(shown.visibleRows, 9);

  // The caption and the first rows: names at 24, costs at 260 ("%3u"), no number for a free skill.
  EXPECT_NE(composed(block(list)->header).find("#FontPos[282,1]Cost#FontPos[16,1]Skill"), std::string::npos);
  std::string rows = composed(list);
  EXPECT_NE(rows.find("#FontPos[24,12]#FontColor[7]Shift#FontPos[260,12]#FontColor[7]200"), std::string::npos) << rows;
  EXPECT_NE(rows.find("#FontPos[24,204]#FontColor[7]Fire#FontPos[260,204]#FontColor[7] 12"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("Slash"), std::string::npos) << "past the ninth row";

  // Each visible row draws its skill's icon at (x + 8, y + 15 + row offset).
  TextureRecord* sheet = fakeTexture(128, 128);
  wndGetWork()->registry.textures[0] = sheet;
  for (int32_t icon : {87, 93, 97}) ASSERT_TRUE(wndResRegisterIcon(icon, 0, 0, 0, 16, 16));
  drawn().clear();
  frame([&] { uiSkillListInput(list); });
  std::vector<float> iconRows;
  for (const spritetest::Drawn& d : drawn())
    if (d.isSprite && d.texture == sheet && d.x == 204.0f) iconRows.push_back(d.y);
  std::vector<float> wantRows;
  for (int32_t i = 0; i < 9; ++i) wantRows.push_back(78.0f + 32.0f * static_cast<float>(i));
  EXPECT_EQ(iconRows, wantRows);
  wndGetWork()->registry.textures[0] = nullptr;  // the test owns the sheet

  // Scrolled to the last skill: the last nine show, the cursor bar sits on the ninth row, 10 pixels
  // narrower than the list for the scroll bar.
  wndListSetIndex(list, 11);
  drawn().clear();
  frame([&] { uiSkillListInput(list); });
  auto pieces = bar();
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_FLOAT_EQ(pieces[0].left(), 196.0f);
  EXPECT_FLOAT_EQ(pieces[2].right(), 511.0f);
  EXPECT_FLOAT_EQ(pieces[0].top(), 47.0f + 16.0f + 16.0f + 32.0f * 8);
  rows = composed(list);
  EXPECT_EQ(rows.find("Shift"), std::string::npos) << rows;
  const std::string guard = "#FontPos[24,204]#FontColor[7]Guard#FontPos[260,204]#FontColor[7] ";
  const size_t at = rows.find(guard);
  ASSERT_NE(at, std::string::npos) << rows;
  EXPECT_TRUE(at + guard.size() == rows.size() || !std::isdigit(static_cast<unsigned char>(rows[at + guard.size()])))
      << "no number for a free skill";
  // A name is copied in as text, never taken as a format.
  EXPECT_NE(rows.find("#FontPos[24,268]#FontColor[7]Thrust%s#FontPos[260,268]"), std::string::npos) << rows;
  uiSkillListClose(list);
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_EQ(wndCountWindows(), 0) << "the caption goes with the list";

  // Nine or fewer: the bar is as wide as the list.
  know({kType3, kFree, kOther});
  list = uiSkillListCreate(hero_, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(order(list), (std::vector<int32_t>{kType3, kFree, kOther}));
  open(list);
  drawn().clear();
  frame([&] { uiSkillListInput(list); });
  pieces = bar();
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_FLOAT_EQ(pieces[2].right(), 521.0f);
}

TEST_F(SkillList, UsabilityGreysRowsByStatusTurnMoneyAndSp) {
  UiSkillListHooks hooks;
  hooks.turnFlags = [] { return gTurnFlags; };
  uiSkillListSetHooks(hooks);
  know({kTransform, kCostly, kType3, kFever});
  dbAddMoney(3999);
  struct Case {
    const char* what;
    int32_t id;
    void (*arrange)(stChara* hero);
    bool usable;
  };
  const Case cases[] = {
      {"costly special below 1,000 x class level", kCostly, [](stChara*) {}, false},
      {"costly special at 1,000 x class level", kCostly, [](stChara*) { dbAddMoney(1); }, true},
      {"costly special barred by flag 23", kCostly,
       [](stChara* h) { dbPutU32(h, dbchara::kFlags, dbCharaGetFlags(h) | (1u << 23)); }, false},
      {"transformation while free", kTransform, [](stChara*) {}, true},
      {"transformation under status 4", kTransform, [](stChara* h) { dbCharaSetStatusCount(h, 4, 1); }, false},
      {"transformation in a turn with flag 0x10", kTransform, [](stChara*) { gTurnFlags = 0x10; }, false},
      {"transformation in a turn without it", kTransform, [](stChara*) { gTurnFlags = 0x2F; }, true},
      {"transformation short of SP", kTransform, [](stChara* h) { dbCharaSetSp(h, 199); }, false},
      {"ordinary skill with the SP", kType3, [](stChara*) {}, true},
      {"fever skill outside fever", kFever, [](stChara*) {}, false},
  };
  for (const Case& c : cases) {
    c.arrange(hero_);
    WndObject* list = uiSkillListCreate(hero_, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(uiSkillEntryIsUsable(entryOf(list, c.id)), c.usable) << c.what;
    // Undo what the case changed.
    dbCharaSetStatusCount(hero_, 4, 0);
    dbPutU32(hero_, dbchara::kFlags, dbCharaGetFlags(hero_) & ~(1u << 23));
    dbCharaSetSp(hero_, 500);
    gTurnFlags = 0;
    uiSkillListClose(list);
    for (int i = 0; i < 60; ++i) frame();
  }
  EXPECT_FALSE(uiSkillEntryIsUsable(nullptr));

  // A grey row shows its name in colour 12.
  WndObject* list = uiSkillListCreate(hero_, nullptr);
  open(list);
  const std::string rows = composed(list);
  EXPECT_NE(rows.find("#FontColor[12]Rush"), std::string::npos) << rows;
  EXPECT_NE(rows.find("#FontColor[7]Fire"), std::string::npos) << rows;
}

TEST_F(SkillList, ACharacterWithoutSkillsGetsTheEmptyLineAndNoCursorBar) {
  know({});
  WndObject* list = uiSkillListCreate(hero_, nullptr);
  ASSERT_NE(list, nullptr);
  open(list);
  EXPECT_NE(composed(list).find("#FontPos[24,12]#FontColor[7]No skills"), std::string::npos);
  drawn().clear();
  frame([&] { uiSkillListInput(list); });
  EXPECT_TRUE(bar().empty());
  WndListState state;
  bool usable = true;
  EXPECT_EQ(uiSkillListGetCurrent(list, &state, &usable), nullptr);
  EXPECT_FALSE(usable);
}

TEST_F(SkillList, TheScreenFollowsTheCursorAndAGreyRowDecidesTheEmptySkill) {
  installPanel();
  know({kType3, kFever, kType8, kOther});  // order: Rush (grey outside fever), Fire, Mend, Slash
  WndObject* screen = uiMenuStatusMainCreate(hero_, nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_STREQ(wndGetName(screen), "MenuStatusMainWindow");
  WndRect r{};
  ASSERT_TRUE(wndGetRect(screen, &r));
  EXPECT_FLOAT_EQ(r.x1 - r.x0, 960.0f);
  EXPECT_FLOAT_EQ(r.y1 - r.y0, 544.0f);
  ASSERT_TRUE(uiMenuStatusMainHasList(screen));
  WndObject* list = uiMenuStatusMainGetList(screen);
  ASSERT_EQ(gPanel.created.size(), 1u);
  EXPECT_EQ(gPanel.created[0].chara, hero_);
  EXPECT_EQ(dbSkillGetId(gPanel.created[0].skill), kFever);
  EXPECT_FLOAT_EQ(gPanel.created[0].x, 525.0f);
  EXPECT_FLOAT_EQ(gPanel.created[0].y, 47.0f);
  for (int i = 0; i < 30; ++i) frame([&] { uiMenuStatusMainInput(screen); });

  // Row 0 is grey: deciding on it picks the empty skill record.
  WndListState state;
  const stSkill* chosen = uiMenuStatusMainGetEntry(screen, &state);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(dbSkillGetId(chosen), 0);

  // Down one row: the usable skill itself, and the panel and the bar follow on the next tick.
  gInput = kWndInDown | kWndInDownFirst;
  bool moved = false;
  frame([&] { moved = uiMenuStatusMainInput(screen); });
  gInput = 0;
  EXPECT_TRUE(moved);
  frame([&] { uiMenuStatusMainInput(screen); });
  chosen = uiMenuStatusMainGetEntry(screen, &state);
  EXPECT_EQ(dbSkillGetId(chosen), kType3);
  ASSERT_FALSE(gPanel.set.empty());
  EXPECT_EQ(dbSkillGetId(gPanel.set.back()), kType3);
  const UnderExpResource* bar = nullptr;
  WndObject* barWindow = nullptr;
  for (int32_t i = 0; i < wndCountWindows(); ++i) {
    WndObject* w = wndGetWindowAt(i);
    if (std::string(wndGetName(w)) == "UnderExpWindow") {
      barWindow = w;
      bar = static_cast<const UnderExpResource*>(uiCommonData(w));
    }
  }
  ASSERT_NE(bar, nullptr);
  EXPECT_STREQ(bar->text, "About Fire");
  // The battle's party panels stand from y 441 down: the bar must end above them, not cover their top.
  WndRect barRect{};
  ASSERT_TRUE(wndGetRect(barWindow, &barRect));
  EXPECT_LE(barRect.y1, 441.0f);
  EXPECT_FLOAT_EQ(barRect.y1 - barRect.y0, 64.0f);
  // The list's frame ends above the bar (not with its bottom edge under it), and the detail panel
  // stands level with the list.
  WndRect listRect{};
  ASSERT_TRUE(wndGetRect(uiMenuStatusMainGetList(screen), &listRect));
  EXPECT_LT(listRect.y1, barRect.y0) << "the list's bottom under the bar";
  EXPECT_FLOAT_EQ(gPanel.created[0].y, listRect.y0) << "the panel level with the list";

  // The battle takes a click on the cursor row as a decision; other rows only move the cursor. Row
  // hit areas start 9 below the client top (67) and are 32 high.
  struct Click {
    float y;
    bool decides;
  };
  for (const Click c : {Click{76.0f + 32.0f + 16.0f, true}, Click{76.0f + 16.0f, false},
                        Click{76.0f + 32.0f * 3 + 16.0f, false}}) {
    mouseState().x = 300.0f;
    mouseState().y = c.y;
    mouseState().click[kMouseButtonLeft] = 1;
    EXPECT_EQ(uiMouseClickedCursorRow(uiMenuStatusMainGetList(screen)), c.decides) << c.y;
    mouseState().click[kMouseButtonLeft] = 0;
  }

  // The kept position brings the cursor back to the same skill next time.
  EXPECT_EQ(uiMenuStatusMainClose(screen), nullptr);
  EXPECT_EQ(gPanel.closed, 1);
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_EQ(wndCountWindows(), 0) << "list, caption, bar, panel and screen are gone";
  screen = uiMenuStatusMainCreate(hero_, &state);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(dbSkillGetId(gPanel.created.back().skill), kType3);
  EXPECT_EQ(dbSkillGetId(uiMenuStatusMainGetEntry(screen, nullptr)), kType3);
  EXPECT_EQ(uiMenuStatusMainGetList(screen), uiMenuStatusMainGetList(screen));
  (void)list;
  uiMenuStatusMainClose(screen);
}

TEST_F(SkillList, WithoutThePanelHooksTheScreenGoesOnAndSaysSoOnce) {
  know({kType3});
  qvtest::LogCapture log;
  WndObject* screen = uiMenuStatusMainCreate(hero_, nullptr);
  ASSERT_NE(screen, nullptr);
  for (int i = 0; i < 5; ++i) frame([&] { uiMenuStatusMainInput(screen); });
  EXPECT_EQ(dbSkillGetId(uiMenuStatusMainGetEntry(screen, nullptr)), kType3);
  uiMenuStatusMainClose(screen);
  EXPECT_EQ(countContaining(log, "detail panel"), 1u);
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_EQ(wndCountWindows(), 0);
}

TEST_F(SkillList, AFullPoolLeavesNothingBehindAndNullWindowsAnswerNeutrally) {
  know({kType3, kOther});
  std::vector<WndObject*> filler;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "filler";
  while (wndCountWindows() < kWndPoolSize - 1) filler.push_back(wndCreate(&desc));
  EXPECT_EQ(uiSkillListCreate(hero_, nullptr), nullptr);
  EXPECT_EQ(wndCountWindows(), kWndPoolSize - 1) << "the list made first is gone again";
  // The screen itself fits, its list does not: the screen goes on without one.
  WndObject* screen = uiMenuStatusMainCreate(hero_, nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(uiMenuStatusMainHasList(screen));
  EXPECT_EQ(uiMenuStatusMainGetEntry(screen, nullptr), nullptr);
  EXPECT_FALSE(uiMenuStatusMainInput(screen));
  uiMenuStatusMainClose(screen);
  for (WndObject* w : filler) wndDestroy(w);

  EXPECT_EQ(uiSkillListClose(nullptr), nullptr);
  EXPECT_FALSE(uiSkillListInput(nullptr));
  EXPECT_EQ(uiSkillListGetCurrent(nullptr, nullptr, nullptr), nullptr);
  uiSkillListShowText(nullptr, nullptr);
  uiSkillListRefill(nullptr);
  EXPECT_EQ(uiMenuStatusMainClose(nullptr), nullptr);
  EXPECT_FALSE(uiMenuStatusMainInput(nullptr));
  EXPECT_EQ(uiMenuStatusMainGetEntry(nullptr, nullptr), nullptr);
  EXPECT_EQ(uiMenuStatusMainGetList(nullptr), nullptr);
  EXPECT_FALSE(uiMenuStatusMainHasList(nullptr));
}

// The sample data set's own database: the hero who transforms finds its form first in the list and
// deciding on it takes the form skill itself, as the sample battle's skill list must.
class SampleSkillList : public commontest::DbWindowTest {
 protected:
  void SetUp() override {
    DbWindowTest::SetUp();
    for (auto& [path, bytes] : qvtools::sampleDatabaseFiles()) {
      tables_.push_back(std::move(bytes));
      std::vector<uint8_t>& b = tables_.back();
      for (int32_t t = 0; t < kDbTableCount; ++t) {
        if (path == "database/" + qvtools::dbTablePartName(t, 0)) {
          ASSERT_TRUE(set_.addTablePart(t, 0, b.data(), b.size()));
        }
      }
      for (int32_t c = 1; c <= 6; ++c) {
        if (path == "database/" + qvtools::dbClassParamName(c)) {
          ASSERT_TRUE(set_.addClassParam(c, b.data(), b.size()));
        }
      }
      for (int32_t k = 0; k < kDbStringFileCount; ++k) {
        if (path == std::string("database/") + dbStringFileName(k)) {
          ASSERT_TRUE(set_.addStrings(k, b.data(), b.size()));
        }
      }
    }
    finish();
  }
};

// What the sample battle's skill list shows hero 1: a caption that names the list, and each skill by
// a name of its own rather than a stand-in number.
TEST_F(SampleSkillList, TheSampleHerosListIsCaptionedAndEverySkillNamed) {
  ASSERT_TRUE(dbAddPartyMember(1));
  stChara* hero = dbSearchPartyMember(1);
  ASSERT_NE(hero, nullptr);
  WndObject* list = uiSkillListCreate(hero, nullptr);
  ASSERT_NE(list, nullptr);
  const auto* d = static_cast<SkillListResource*>(uiCommonData(list));
  ASSERT_NE(d, nullptr);
  EXPECT_NE(composed(d->header).find("#FontPos[16,1]Skills"), std::string::npos) << composed(d->header);
  const std::string rows = composed(list);
  EXPECT_NE(rows.find("#FontColor["), std::string::npos) << "the list has rows";
  for (size_t at = rows.find("Skill "); at != std::string::npos; at = rows.find("Skill ", at + 1))
    EXPECT_FALSE(at + 6 < rows.size() && std::isdigit(static_cast<unsigned char>(rows[at + 6]))) << rows;
  uiSkillListClose(list);
}

TEST_F(SampleSkillList, TheSampleHeroDecidesItsFormOutsideFeverAndAGreyRowNoRealSkill) {
  // As the sample battle's script: the heroes join, then transformations are offered.
  ASSERT_TRUE(dbAddPartyMember(1));
  ASSERT_TRUE(dbAddPartyMember(2));
  dbSetSystemFlag(24, 1);
  stChara* hero = dbSearchPartyMember(2);
  ASSERT_NE(hero, nullptr);
  ASSERT_FALSE(dbIsFeverActive());
  WndObject* screen = uiMenuStatusMainCreate(hero, nullptr);
  ASSERT_NE(screen, nullptr);
  for (int i = 0; i < 30; ++i) frame([&] { uiMenuStatusMainInput(screen); });
  WndListState state;
  const stSkill* chosen = uiMenuStatusMainGetEntry(screen, &state);
  ASSERT_NE(chosen, nullptr);
  EXPECT_STREQ(dbSkillGetName(chosen), "Blaze Form") << "the first entry is taken, not the empty skill";
  EXPECT_EQ(dbSkillGetAttackKind(chosen), 9);
  EXPECT_EQ(dbCharaGetSkillCost(hero, chosen, nullptr), 0) << "the hero's forms are free";
  EXPECT_NE(composed(uiMenuStatusMainGetList(screen)).find("#FontColor[7]Blaze Form"), std::string::npos);
  uiMenuStatusMainClose(screen);

  // Held back from transforming (status 4), the row is grey: deciding on it must not hand out the
  // table's first record, which in this data set is a real skill.
  ASSERT_STRNE(dbSkillGetName(dbGetSkill(0)), "");
  dbCharaSetStatusCount(hero, 4, 1);
  screen = uiMenuStatusMainCreate(hero, nullptr);
  ASSERT_NE(screen, nullptr);
  for (int i = 0; i < 30; ++i) frame([&] { uiMenuStatusMainInput(screen); });
  chosen = uiMenuStatusMainGetEntry(screen, &state);
  EXPECT_TRUE(chosen == nullptr || dbSkillIsEmpty(chosen)) << dbSkillGetName(chosen);
  uiMenuStatusMainClose(screen);
}

}  // namespace
