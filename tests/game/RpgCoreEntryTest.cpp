// The RPG core's scene entries on a fake dungeon: a battle started without a dungeon opens part 0
// quietly and its end leaves quietly, a defeat revives or ends the game by flag 0x40, the encounter
// cue and the first strike, the scenario result counters, and the resume into a saved dungeon.

#include <gtest/gtest.h>

#include "FakeDungeon.h"
#include "FakeRandom.h"
#include "LogCapture.h"
#include "RpgTestWorld.h"
#include "database/state/DbChara.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbParty.h"
#include "database/state/DbPlayStats.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/rpg/RpgCore.h"
#include "runtime/task/PruvTask.h"

namespace {

using qvtest::makeEncounter;

// The tests drive the core through its public entries and read the outcome from the fake dungeon's
// call list, the captured log, the database counters and the game-over count. SetUp resets the
// counts, installs the hooks and drafts players and monsters; each test then binds the database
// before it uses the core. A battle is started from a record built by makeEncounter and has to be
// ended before another can start. Nothing fights in between: a test sets HP or a result itself,
// then checks what the core makes of it.
int g_gameOvers = 0;
int g_battleMains = 0;

int idleTask(PruvTaskManager*, int, PruvTask*) { return kPruvRunChildren; }

class RpgEntries : public qvtest::RpgTestWorld {
 protected:
  void SetUp() override {
    RpgTestWorld::SetUp();
    // The counts are globals that outlive the fixture object, so without the reset one test's game
    // over would show up in the next.
    g_gameOvers = 0;
    g_battleMains = 0;
    RpgCoreHooks h;
    h.battleMainCreate = [](void* work) {
      ++g_battleMains;
      return gameCoreCreateRootTask(0, "BattleMain", 0, 5, idleTask, work);
    };
    h.gameOverStart = [] { ++g_gameOvers; };
    rpgCoreSetHooks(h);
    db->player(1, 100);
    db->player(2, 100);
    db->monster(101);
    // Rank 2 is what the boss row of the cue table relies on; 101 gets no rank and serves as the
    // ordinary enemy.
    db->monster(150).set("bossRank", 2);
  }
  void party(int32_t hp1, int32_t hp2) {
    db->addMember(1, 0, hp1);
    db->addMember(2, 1, hp2);
  }
  qvtest::FakeDungeon dungeon;
  qvtest::LogCapture log;
};

TEST_F(RpgEntries, ABattleWithoutADungeonOpensPartZeroQuietlyAndItsEndLeavesQuietly) {
  bindDb();
  party(100, 100);
  // The counter is checked against this earlier value, so whatever it held before the battle does
  // not matter.
  const uint64_t entries = dbGetStat(DbStat::DungeonEntries);
  BattleParam p = makeEncounter({{{101, 1, 1, 0}}});
  ASSERT_TRUE(rpgCoreStartBattle(1, 1, &p, 0, false));
  // The shorter text matches a load of this part with whatever mode and flags, the longer one only
  // the quiet load. Both giving 1 means there was a single load and it was the quiet one.
  EXPECT_EQ(dungeon.count("load 1 0 mode"), 1);
  EXPECT_EQ(dungeon.count("load 1 0 mode 0 flags 0x200000"), 1) << dungeon.calls.size();
  EXPECT_EQ(dungeon.count("bgm"), 0) << "a battle-only dungeon plays no music of its own";
  EXPECT_EQ(dbGetStat(DbStat::DungeonEntries), entries + 1);
  EXPECT_TRUE(rpgCoreIsBattleActive());
  EXPECT_TRUE(rpgCoreIsDungeonOpen());
  EXPECT_FALSE(rpgCoreStartBattle(1, 1, &p, 0, false)) << "one battle at a time";
  ASSERT_TRUE(rpgCoreEndBattle());
  EXPECT_FALSE(rpgCoreIsBattleActive());
  EXPECT_FALSE(rpgCoreIsDungeonOpen()) << "the battle's dungeon closes with it";
  EXPECT_EQ(rpgCoreGetSavedSceneMode(), kGameSceneTornDown);
  EXPECT_EQ(g_gameOvers, 0);
  // A total of 68 with 68 on the free list means every unit taken for the battle or the dungeon
  // was given back.
  EXPECT_EQ(rpgWorldTotalUnits(rpgCoreGetWorld()), 68u);
  EXPECT_EQ(rpgCoreGetWorld()->freeList.GetCount(), 68u);
}

TEST_F(RpgEntries, ADefeatRevivesTheFormationWithFlag40AndEndsTheGameWithout) {
  bindDb();
  party(100, 100);
  ASSERT_TRUE(rpgCoreEnterDungeon(1, 0, 0, 0));  // entering heals; the members fall afterwards
  dbCharaSetHp(dbSearchPartyMember(1), 0);
  dbCharaSetHp(dbSearchPartyMember(2), 0);
  BattleParam safe = makeEncounter({{{101, 1, 1, 0}}}, kBattleFlagDefeatSafe);
  ASSERT_TRUE(rpgCoreStartBattle(1, 1, &safe, 0, false));
  // No result is set before the end: with both members at 0 HP, ending the battle is enough to be
  // treated as a defeat.
  rpgCoreEndBattle();
  EXPECT_EQ(g_gameOvers, 0);
  EXPECT_EQ(dbCharaGetHp(dbSearchPartyMember(1)), 1);
  EXPECT_EQ(dbCharaGetHp(dbSearchPartyMember(2)), 1);
  EXPECT_TRUE(rpgCoreIsDungeonOpen()) << "play returns to the field";

  // The revival left both at 1 HP, so they have to fall again. The dungeon is still open, and the
  // second battle differs from the first only in lacking the flag.
  dbCharaSetHp(dbSearchPartyMember(1), 0);
  dbCharaSetHp(dbSearchPartyMember(2), 0);
  BattleParam lost = makeEncounter({{{101, 1, 1, 0}}});
  ASSERT_TRUE(rpgCoreStartBattle(1, 1, &lost, 0, false));
  rpgCoreEndBattle();
  EXPECT_EQ(g_gameOvers, 1);
  EXPECT_FALSE(rpgCoreIsDungeonOpen());
}

struct CueCase {
  const char* name;
  // These flags go into the encounter record, while startFlags is passed to rpgCoreStartBattle.
  // They are not interchangeable: the scenario flag gives cue 30 from the record, but cue 31 and a
  // defeat-safe battle as an argument.
  uint16_t recordFlags;
  int32_t startFlags;
  int32_t leader;
  bool ability37;
  const char* cue;
  bool defeatSafe;
};

TEST_F(RpgEntries, TheEncounterCueFollowsTheStartFlagsTheBossAndTheFirstStrike) {
  bindDb();
  party(100, 100);
  const CueCase cases[] = {
      {"plain", 0, 0, 101, false, "cue 30", false},
      {"scenario flag in the record only", kBattleFlagScenario, 0, 101, false, "cue 30", false},
      {"scenario flag as a start argument", 0, kBattleFlagScenario, 101, false, "cue 31", true},
      {"boss of rank 2", 0, 0, 150, false, "cue 33", false},
      {"party first", kBattleFlagPartyFirst, 0, 101, false, "cue 28", false},
      {"enemy first", kBattleFlagEnemyFirst, 0, 101, false, "cue 29", false},
      {"enemy first against ability 37", kBattleFlagEnemyFirst, 0, 101, true, "cue 30", false},
  };
  for (const CueCase& c : cases) {
    // Written for each row, 0 included, because the rows share one database and an ability left at
    // 1 would cancel a later enemy first strike.
    db->setAbility(2, 37, c.ability37 ? 1 : 0);
    log.clear();
    BattleParam p = makeEncounter({{{static_cast<uint16_t>(c.leader), 1, 1, 0}}}, c.recordFlags);
    ASSERT_TRUE(rpgCoreStartBattle(1, 1, &p, c.startFlags, false)) << c.name;
    // The closing bracket ends the number, so "cue 30" cannot match a longer one such as 300.
    EXPECT_TRUE(log.contains(std::string(c.cue) + ")")) << c.name;
    EXPECT_EQ(rpgCoreIsDefeatSafe(), c.defeatSafe) << c.name;
    if ((c.recordFlags & kBattleFlagEnemyFirst) != 0) {
      EXPECT_EQ(rpgCoreIsEnemyFirstStrike(), !c.ability37) << c.name;
    }
    // A battle left running would make the next row's start refuse.
    rpgCoreEndBattle();
  }
}

TEST_F(RpgEntries, AScenarioResultCountsAWinOrALoss) {
  bindDb();
  party(100, 100);
  const uint64_t wins = dbGetStat(DbStat::SpecialBattleWins);
  const uint64_t others = dbGetStat(DbStat::SpecialBattleOthers);
  BattleParam p = makeEncounter({{{101, 1, 1, 0}}}, kBattleFlagScenario);
  // The scenario flag is only in the record here, which is enough for the counters although the
  // cue ignores it there.
  ASSERT_TRUE(rpgCoreStartBattle(1, 1, &p, 0, false));
  rpgCoreSetBattleResult(kBattleResultVictory);
  EXPECT_EQ(dbGetStat(DbStat::SpecialBattleWins), wins + 1);
  // A second result in the same battle is counted at once as well, and replaces the first as the
  // stored one.
  rpgCoreSetBattleResult(kBattleResultDefeat);
  EXPECT_EQ(dbGetStat(DbStat::SpecialBattleOthers), others + 1);
  EXPECT_EQ(rpgCoreGetBattleResult(), kBattleResultDefeat);
  rpgCoreEndBattle();
  rpgCoreSetBattleResult(kBattleResultEscaped);
  EXPECT_EQ(rpgCoreGetBattleResult(), kBattleResultDefeat) << "ignored without a battle";
}

TEST_F(RpgEntries, ResumingASavedDungeonNeitherHealsNorCountsAndMissingGroundRefuses) {
  bindDb();
  party(40, 100);
  // Recorded before the counter is read, so that only the resume itself could raise it.
  ASSERT_TRUE(dbRecordDungeonEntry(0, dbSearchDungeon(1), 0));
  const uint64_t entries = dbGetStat(DbStat::DungeonEntries);
  // Id 0 asks for the recorded dungeon, which is why the open id reads back as 1 below.
  ASSERT_TRUE(rpgCoreEnterDungeon(0, 0, 0, 0));
  EXPECT_EQ(dungeon.count("ground 1"), 1);
  EXPECT_EQ(dbGetStat(DbStat::DungeonEntries), entries);
  EXPECT_EQ(dbCharaGetHp(dbSearchPartyMember(1)), 40);
  EXPECT_EQ(rpgCoreGetOpenDungeonId(), 1);
  rpgCoreLeaveDungeon(true);

  dungeon.groundExists = false;
  // Drops the calls of the resume above, so a load found afterwards could only come from the
  // refused entry.
  dungeon.calls.clear();
  EXPECT_FALSE(rpgCoreEnterDungeon(1, 0, 0, 0));
  EXPECT_EQ(dungeon.count("load"), 0) << "nothing changes";
  EXPECT_FALSE(rpgCoreIsDungeonOpen());
}

TEST_F(RpgEntries, MarkerTablesAnswerNullAtAndPastTheirCount) {
  bindDb();
  RpgWorld* w = rpgCoreGetWorld();
  // With a count of 2 the valid indices are 0 and 1, so 2 and -1 both answer null.
  w->markerCount[static_cast<int32_t>(RpgMarkerTable::Save)] = 2;
  EXPECT_NE(rpgCoreGetSaveMarker(1), nullptr);
  EXPECT_EQ(rpgCoreGetSaveMarker(2), nullptr);
  EXPECT_EQ(rpgCoreGetSaveMarker(-1), nullptr);
  w->markerCount[static_cast<int32_t>(RpgMarkerTable::Out)] = 5000;  // a damaged count
  EXPECT_EQ(rpgCoreGetOutMarkerCount(), kRpgMarkerMax);
  // This index is below the stored 5000, so a lookup that trusted the raw count would let it
  // through.
  EXPECT_EQ(rpgCoreGetOutMarker(kRpgMarkerMax), nullptr);
}

}  // namespace
