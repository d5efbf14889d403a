// A replay that enters a dungeon plays with the leader alone, and its end puts the player's formation,
// leader and couples back, on a live save image over a small player table.

#include <gtest/gtest.h>

#include <vector>

#include "DbTableWriter.h"
#include "EventTestKit.h"
#include "FakeDbFiles.h"
#include "database/core/DbCore.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbChara.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbParty.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbState.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvSystem.h"

namespace {

using V = std::vector<int32_t>;

// Builds a six-row player table in memory, binds it as the live database and runs event 20 as a
// replay over it. The test records formation and partners, lets the replay swap the party, runs
// the event to its end and compares the same lists again. The snapshot in the part work carries
// the player's party across the replay, so it has to be taken before the party is cut down. SetUp
// and TearDown bind and unbind the table around each test.
class ReplayParty : public eventtest::EventTest {
 protected:
  void SetUp() override {
    eventtest::EventTest::SetUp();
    // A fatal failure inside the base SetUp only returns from that call, so it has to be checked
    // here before the database is built on top.
    if (HasFatalFailure()) return;
    dbStateRegisterHooks();
    ASSERT_TRUE(dbCoreCreate());
    std::vector<qvtools::DbRecordDraft> players;
    for (int32_t id = 1; id <= 6; ++id) {
      qvtools::DbRecordDraft d = qvtools::dbDraft(kDbCharaPlayer);
      d.set("flags", 4).set("charaId", id).set("baseParam", 100, 0).set("level", 1);
      players.push_back(d);
    }
    table_ = qvtools::writeDbTable(kDbCharaPlayer, players);
    ASSERT_TRUE(set_.addTablePart(kDbCharaPlayer, 0, table_.data(), table_.size()));
    set_.finish();
    dbTablesBind(&set_);
  }
  void TearDown() override {
    // The binding holds the address of set_, a member of this fixture, so it is dropped before the
    // fixture goes away.
    dbTablesBind(nullptr);
    dbCoreDestroy();
    files_.completeAll();
    eventtest::EventTest::TearDown();
  }
  // Fills a roster place from the table row of the same id, then writes the fields the test
  // depends on. The copy comes first, since it would otherwise overwrite them. A partner of 0
  // means none; a couple needs both sides set, as 4 and 5 do below.
  void put(int32_t index, int32_t id, int32_t partner) {
    stChara* c = dbGetRosterRecord(index);
    dbCharaCopyRecord(c, dbSearchCharaPlayer(id));
    dbPutU32(c, dbchara::kFlags, kCharaPlayer);
    dbPutU16(c, dbchara::kId, static_cast<uint16_t>(id));
    dbPutU16(c, dbchara::kPartner, static_cast<uint16_t>(partner));
    dbPutU32(c, dbchara::kHp, 100);
  }
  static V formation() {
    V ids;
    for (int32_t s = 0; s < 4; ++s) ids.push_back(dbGetFormationSlotId(s));
    return ids;
  }
  // Asks by character id, not by roster index, so the list compares equal only if each id still
  // has its partner.
  static V partners() {
    V ids;
    for (int32_t id = 1; id <= 6; ++id) ids.push_back(dbCharaGetPartnerId(dbSearchPartyMember(id)));
    return ids;
  }

  qvtest::FakeDbFiles files_;
  std::vector<uint8_t> table_;
  DbTableSet set_;
};

TEST_F(ReplayParty, TheFormationTheReplayPutAsideComesBackAtItsEnd) {
  // Formation 3, 1, 4 led by 3; 4 and 5 are a couple, 5 standing out of the formation.
  put(0, 1, 0);
  put(1, 2, 0);
  put(2, 3, 0);
  put(3, 4, 5);
  put(4, 5, 4);
  put(5, 6, 0);
  const int32_t ids[4] = {3, 1, 4, 0};
  for (int32_t s = 0; s < 4; ++s) dbSetFormationSlotId(s, static_cast<uint16_t>(ids[s]));
  ASSERT_TRUE(dbSetLeader(3, false));
  const V formationBefore = formation();
  const V partnersBefore = partners();

  fake_->addScript(20, {1, false, true, 5});
  fake_->sceneMode = 12;
  ASSERT_TRUE(advStartEventReplay(20));
  while (advGetPartWork() != nullptr && advGetPartWork()->state != kAdvPartWaiting && fake_->frameNumber() < 50)
    frame();
  AdvPartWork* w = advGetPartWork();
  ASSERT_NE(w, nullptr);
  // What the set-up command does before a replay enters a dungeon.
  advPartySnapshotTake(&w->snapshot);
  // Has to follow the snapshot: taken after this call, it would hold the lone leader and the end
  // would bring that back.
  advFixReplayParty();
  // The scene mode was 12 at the start. Moving it to 7 gives the end something to undo, and the
  // last check expects exactly one set, back to 12.
  fake_->sceneMode = 7;
  EXPECT_EQ(dbGetLeader(), 1) << "character 1 leads the replay";
  int32_t placed = 0;
  for (int32_t id : formation()) placed += id != 0 ? 1 : 0;
  EXPECT_EQ(placed, 1) << "alone";

  runToEnd();
  EXPECT_EQ(formation(), formationBefore);
  EXPECT_EQ(dbGetLeader(), 3);
  EXPECT_EQ(partners(), partnersBefore);
  EXPECT_EQ(fake_->sceneModeSets, (V{12}));
}

}  // namespace
