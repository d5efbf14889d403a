// The database of the sample data set (as `qvtool sample` writes it) loaded by the real core through
// the real file layer and texture pool on the headless GL context, until it is ready.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>
#include <set>
#include <string>

#include "LogCapture.h"
#include "TestGlWindow.h"
#include "SampleSet.h"
#include "SampleDatabase.h"
#include "SampleEvent.h"
#include "SampleStory.h"
#include "TempDataFolder.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbShared.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbDecision.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbGrowth.h"
#include "database/state/DbInventory.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinHost.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/ShaderDriver.h"
#include "graphics/gpu/Surface.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "platform/display/Display.h"
#include "platform/os/Clock.h"
#include "runtime/memory/MlMemory.h"

namespace {

class DbSampleData : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = qvtest::openTestWindow("database", 64, 48);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(libWinCgInit());
    grMemInit();
    ASSERT_EQ(grInit(1920, 1088, 1280, 720, 0, 5), 0);
    ASSERT_EQ(grSetupRenderer(nullptr, 768, 768), 0);
    ASSERT_TRUE(gptInit(kGptRecordCount, nullptr));
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 16u << 20, 256), 0);
    ASSERT_TRUE(qvtest::copySampleSet(data_.path()));
    ASSERT_TRUE(fsoInit(nullptr, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeSystem, "app0:/data/SYSTEM.CPK", 0, 0, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeGame, "app0:/data/GAME.CPK", 0, 0, 0));
  }
  void TearDown() override {
    dbCoreDestroy();
    fsoTerm();
    gptTerm();
    mlMemory::Release();
    grTerm();
    grMemFrameFlip();
    grMemFrameFlip();
    libWinCgRelease();
    libWinSetHost(LibWinHost{});
    grSetSurfaceDevice(GrSurfaceDevice{});
    grMemSetKernel(nullptr);
    shaderDriverSetEnvironment(ShaderDriverEnvironment{});
    if (window_ != nullptr) platform::display::destroyWindow(window_);
    platform::display::videoShutdown();
  }

  // Makes the core and runs the frame loop's order (finished textures, file completions, then the
  // start-up's ready poll) until it is ready, for at most 30 seconds.
  bool makeReady() {
    if (!dbCoreCreate()) return false;
    const uint64_t limit = platform::os::monotonicMicros() + 30000000;
    while (platform::os::monotonicMicros() < limit) {
      gptUpdate();
      fsoUpdate();
      if (dbCoreIsReady()) return true;
      platform::os::sleepMicros(500);
    }
    return false;
  }

  qvtest::TempDataFolder data_;
  platform::display::Window* window_ = nullptr;
};

TEST_F(DbSampleData, LoadsThroughTheFileLayerAndBecomesReady) {
  qvtest::LogCapture log;
  ASSERT_TRUE(dbCoreCreate());
  // The frame loop's order: finished textures, file completions, then the start-up's ready poll.
  const uint64_t limit = platform::os::monotonicMicros() + 30000000;
  bool ready = false;
  while (!ready && platform::os::monotonicMicros() < limit) {
    gptUpdate();
    fsoUpdate();
    ready = dbCoreIsReady();
    if (!ready) platform::os::sleepMicros(500);
  }
  ASSERT_TRUE(ready);
  // Its tables pass the field checks: every reference between them names a record.
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find("database: st"), std::string::npos) << line;
  EXPECT_EQ(dbGetItemNum(), 14u);  // items 0-5, the weapons 101-104, the head piece 105, the sword 106, the crest 107, the shield 108
  EXPECT_STREQ(dbItemGetName(dbSearchItem(2)), "Party Elixir");
  // A player reads every item's name in the lists and the shop: none is a numbered stand-in.
  for (uint32_t i = 0; i < dbGetItemNum(); ++i) {
    const stItem* item = dbGetItem(i);
    if (dbItemGetId(item) == 0) continue;  // the empty record
    const std::string name = dbItemGetName(item);
    EXPECT_FALSE(std::regex_match(name, std::regex("(Item )?[0-9]*"))) << "item " << dbItemGetId(item) << ": " << name;
  }
  // The status pages and the class lists name each learned ability: none is a numbered stand-in.
  ASSERT_GT(dbGetAbilityNum(), 1u);
  for (uint32_t i = 0; i < dbGetAbilityNum(); ++i) {
    const stAbility* ability = dbGetAbility(i);
    if (dbItemGetId(ability) == 0) continue;  // the empty record
    const std::string name = dbItemGetName(ability);
    EXPECT_FALSE(std::regex_match(name, std::regex("(Ability )?[0-9]*"))) << "ability " << dbItemGetId(ability) << ": " << name;
  }
  EXPECT_EQ(dbItemGetId(dbSearchItem(6000)), 0);
  EXPECT_STREQ(dbAreaGetName(dbSearchArea(1)), "Sample Plains");
  // Every dungeon stands in an area with a record: the library's dungeon screen shows that area's map.
  ASSERT_GT(dbGetDungeonNum(), 0u);
  for (uint32_t i = 0; i < dbGetDungeonNum(); ++i) {
    const uint8_t* place = dbDungeonGetInfo(dbGetDungeon(i));
    const int32_t area = place[4] | (place[5] << 8);
    EXPECT_NE(dbSearchArea(area), nullptr) << dbDungeonGetName(dbGetDungeon(i)) << " in area " << area;
  }
  // Fever comes within reach of the sample battle: hero 1's blows fill the 5,000 gauge in four (its
  // trait plus the base 25 every player's blow adds), two strikes on both slimes; the other heroes add
  // only the base.
  EXPECT_EQ(dbCharaGetAbility(dbSearchCharaPlayer(1), qvtools::kSampleFeverEffect) + 25, qvtools::kSampleFeverPerBlow);
  EXPECT_EQ(kDbFeverGaugeMax / qvtools::kSampleFeverPerBlow, 4);
  EXPECT_EQ(dbCharaGetAbility(dbSearchCharaPlayer(2), qvtools::kSampleFeverEffect), 0);
  // The cave's second field enemy leads a boss battle, where the party's blows take their
  // alternative hits.
  const stChara* boss = dbSearchCharaMonster(dbDungeonGetEnemyId(dbSearchDungeon(1), 1, 0));
  EXPECT_TRUE(dbCharaIsBoss(boss));
  EXPECT_EQ(dbCharaGetId(boss), qvtools::kSampleBossMonster);
  EXPECT_GT(dbSkillGetHitCount2(dbSearchSkill(10)), 0u);
  // Strikes, blows, edges and bumps reach half a unit past their user, so an attacker walks up to its
  // target first; Cure and Lull are cast across the arena.
  {
    struct Reach {
      int32_t id;
      const char* name;
      float range;
    };
    for (const Reach& c : {Reach{10, "Strike", 0.5f}, Reach{11, "Charged Blow", 0.5f}, Reach{15, "Venom Edge", 0.5f},
                           Reach{20, "Slime Bump", 0.5f}, Reach{21, "Venom Bump", 0.5f}, Reach{22, "Lord's Crush", 0.5f},
                           Reach{12, "Cure", 20.0f}, Reach{16, "Lull", 20.0f}}) {
      const stSkill* skill = dbSearchSkill(c.id);
      ASSERT_NE(skill, nullptr) << c.name;
      EXPECT_STREQ(dbSkillGetName(skill), c.name);
      EXPECT_FLOAT_EQ(dbSkillGetRange(skill), c.range) << c.name;
    }
  }
  EXPECT_STREQ(dbGetStrSystem(306), "???");
  char percent[16];
  dbFormatPercent(42, percent, sizeof percent);
  EXPECT_STREQ(percent, "42%");
  EXPECT_EQ(dbGetClassParamPartsLoaded(3), 1u);
  // Every entry a level table counts is there: the last one caps experience, so without it no
  // character could gain any.
  for (int32_t n = 0; n < 4; ++n) {
    ASSERT_GT(dbGetLevelTableNum(n), 1u) << n;
    EXPECT_NE(dbGetLevelEntry(n, dbGetLevelTableNum(n) - 1), nullptr) << "level table " << n;
  }
  // A new hero at level 1 still has its way to level 2 ahead (the status pages show what it needs and
  // an empty gauge), and the 40 experience of the sample battle take it there but not to level 3.
  {
    const stChara* hero = dbSearchCharaPlayer(1);
    ASSERT_NE(hero, nullptr);
    ASSERT_EQ(dbCharaGetLevel(hero), 1);
    EXPECT_GT(dbCharaGetNextLevelExp(hero), dbCharaGetExp(hero));
    EXPECT_FLOAT_EQ(dbCharaGetLevelProgress(hero), 0.0f);
    EXPECT_LE(dbLevelEntryGetExp(dbGetLevelEntry(0, 0)), 40u);
    EXPECT_GT(dbLevelEntryGetExp(dbGetLevelEntry(0, 1)), 40u);
  }
  for (int32_t t = 0; t < kDbTableCount; ++t) EXPECT_GT(dbTableGetNum(t), 0u) << dbTableDef(t)->name;
  // The library's character and monster screens read each one's own description, no shared stand-in.
  {
    std::set<std::string> seen;
    const auto expectOwn = [&seen](const stChara* c) {
      if (c == nullptr || dbCharaGetId(c) == 0) return;
      const char* about = dbCharaGetDescription(c);
      ASSERT_NE(about, nullptr) << dbCharaGetId(c);
      EXPECT_GT(std::strlen(about), 20u) << dbCharaGetId(c) << ": " << about;
      EXPECT_TRUE(seen.insert(about).second) << dbCharaGetId(c) << " shares \"" << about << "\"";
    };
    for (uint32_t i = 0; i < dbGetCharaPlayerNum(); ++i) expectOwn(dbGetCharaPlayer(i));
    for (uint32_t i = 0; i < dbGetCharaMonsterNum(); ++i) expectOwn(dbGetCharaMonster(i));
  }
  // Heroes and monsters go by names of their own, and the events' speakers are members of the party.
  {
    const std::regex standIn("(Hero|Slime|Monster) ?[0-9]*");
    std::set<std::string> party;
    for (uint32_t i = 0; i < dbGetCharaPlayerNum(); ++i) {
      const stChara* hero = dbGetCharaPlayer(i);
      if (dbCharaGetId(hero) == 0) continue;
      const std::string name = dbCharaGetName(hero);
      EXPECT_FALSE(std::regex_match(name, standIn)) << "hero " << dbCharaGetId(hero) << ": " << name;
      party.insert(name);
    }
    for (uint32_t i = 0; i < dbGetCharaMonsterNum(); ++i) {
      const stChara* monster = dbGetCharaMonster(i);
      if (dbCharaGetId(monster) == 0) continue;
      const std::string name = dbCharaGetName(monster);
      EXPECT_FALSE(std::regex_match(name, standIn)) << "monster " << dbCharaGetId(monster) << ": " << name;
    }
    for (int32_t speaker : {qvtools::kSampleSpeakerName, qvtools::kSampleBrenFace}) {
      const std::string name = dbGetStrSystem(qvtools::kSampleNameStringBase + speaker);
      EXPECT_EQ(party.count(name), 1u) << "speaker " << speaker << " \"" << name << "\" is not in the party";
    }
    EXPECT_STREQ(dbCharaGetName(dbSearchCharaPlayer(qvtools::kSampleAylaHero)), "Ayla");
    EXPECT_STREQ(dbCharaGetName(dbSearchCharaPlayer(qvtools::kSampleBrenHero)), "Bren");
  }
  // Help pages say what their pictures show in a sentence, not a stand-in word or two.
  for (uint32_t i = 0; i < dbGetHelpNum(); ++i) {
    const stHelp* help = dbGetHelp(i);
    for (int32_t page = 0; page < dbHelpCountPages(help); ++page) {
      const char* line = dbHelpPageGetText(dbHelpGetPage(help, page));
      const std::string text = line != nullptr ? line : "";
      EXPECT_GE(std::count(text.begin(), text.end(), ' '), 5) << "help " << i << " page " << page << ": " << text;
    }
  }
  // The archive's event viewer lists an event once its flag is set, which playing the event does: each
  // replay names an event the sample holds, so a new game's events fill the list.
  for (uint32_t i = 0; i < dbGetVideoNum(); ++i) {
    const stVideo* video = dbGetVideo(i);
    if (dbVideoGetId(video) == 0) continue;  // the empty record
    char script[64];
    std::snprintf(script, sizeof script, "/EVENT/SCRIPT/%04d/main.CL3", dbVideoGetEventId(video));
    EXPECT_GT(fsoGetFileSizeInVolume(kFsoVolumeGame, script), 0u) << "video " << dbVideoGetId(video) << ": " << script;
  }
  // The pictures the sample holds are drawable; those it lacks left their slots empty.
  EXPECT_NE(texPoolGetReadyTexture(dbGetGlobalTexture(0)), nullptr);
  EXPECT_NE(texPoolGetReadyTexture(dbGetGlobalTexture(3)), nullptr) << "/global/face/mini/002_00.tid";
  EXPECT_NE(texPoolGetReadyTexture(dbGetGlobalTexture(242)), nullptr) << "from the GAME archive";
  EXPECT_EQ(dbGetGlobalTexture(6), nullptr) << "no /global/face/mini/005_00.tid in the sample";
  EXPECT_EQ(dbGetGlobalTexture(233), nullptr);
  EXPECT_NE(dbGetUiSurface(), nullptr);
  EXPECT_EQ(gptGetWidth(dbGetUiSurface()), 2048);
}

// The story's road through the decision rules: a new game opens the opening event; the chapter end's
// key goes on at the world base; the second cave's hall plays the warden's event on entry while the
// warden stands, and that event's end leads to the last event only once the warden is beaten.
TEST_F(DbSampleData, TheStoryRulesLeadFromTheChapterEndThroughTheWardenToTheLastEvent) {
  ASSERT_TRUE(makeReady());
  struct Case {
    const char* what;
    int32_t trigger, key, key2, wardenBeaten;
    int32_t kind, event;  // the first result handed back (kind 0: none)
  };
  const Case cases[] = {
      {"a new game", 0, 0, 0, 0, 5, 1},
      {"the chapter end", 8, qvtools::kSampleChapterKey, 0, 0, 1, 0},
      {"entering the hall", 5, 2, 0, 0, 5, qvtools::kSampleWardenEventId},
      {"entering the hall once the warden is beaten", 5, 2, 0, 1, 0, 0},
      {"the warden's event ended by an escape", 7, qvtools::kSampleWardenEventId, 0, 0, 0, 0},
      {"the warden's event ended by a victory", 7, qvtools::kSampleWardenEventId, 0, 1, 5, qvtools::kSampleLastEventId},
  };
  for (const Case& c : cases) {
    dbSetGameFlag(qvtools::kSampleWardenFlag, c.wardenBeaten);
    const uint8_t* result = dbDecisionGetResult(dbRunDecision(c.trigger, c.key, c.key2));
    EXPECT_EQ(result != nullptr ? dbDecisionResultKind(result) : 0, c.kind) << c.what;
    if (result != nullptr && c.kind == 5) {
      EXPECT_EQ(dbDecisionResultArg(result, 0), c.event) << c.what;
    }
  }
  // The hall's warden leads a boss battle (its cue and the party's alternative hits), and is the one
  // monster the place list names for the hall.
  const stChara* warden = dbSearchCharaMonster(qvtools::kSampleWardenMonster);
  ASSERT_NE(warden, nullptr);
  EXPECT_TRUE(dbCharaIsBoss(warden));
  EXPECT_EQ(dbDungeonGetEnemyId(dbSearchDungeon(2), 0, 0), qvtools::kSampleWardenMonster);
  EXPECT_EQ(dbDungeonGetEnemyId(dbSearchDungeon(2), 1, 0), 0);
}

}  // namespace
