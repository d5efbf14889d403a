// World-map record reads over small avatar, message, area and dungeon tables on a live save image:
// element bounds, placements built from rule results, the pending-event tests through fake rule
// walks, and the messages a rule offers.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "DbTableWriter.h"
#include "FakeDbFiles.h"
#include "LogCapture.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbState.h"
#include "database/state/DbWorldRecords.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"

namespace {

using qvtools::DbRecordDraft;
using qvtools::dbDraft;

// Avatars: 1 and 2 walk rules (kind 0), 3 shows messages (kind 12), 4 is of another kind.
constexpr int32_t kWorldRecordsRuleAvatar = 1;
constexpr int32_t kLoopAvatar = 2;
constexpr int32_t kWorldRecordsMessageAvatar = 3;
constexpr int32_t kWorldRecordsOtherAvatar = 4;
// Messages: 10 plain, 11 gated by event 4001, 12 needs event 4002 played first, 13 gated with event 0.
constexpr int32_t kGateEvent = 4001;
constexpr int32_t kRequiredEvent = 4002;

// A rule's result block: kind, then arguments 0..4 (the last is word 5).
using Block = std::array<uint8_t, 24>;
// Each word lands at four times its index. In block(10, 3, 11, 0x00050006, 4001) the kind 10 is at
// byte 0, avatar 3 at 4, message 11 at 8, the packed pair at 12 and event 4001 at 16; the omitted
// last word stays 0.
Block block(int32_t kind, int32_t a0, int32_t a1 = 0, int32_t a2 = 0, int32_t a3 = 0, int32_t a4 = 0) {
  Block b{};
  const int32_t words[] = {kind, a0, a1, a2, a3, a4};
  for (uint32_t i = 0; i < 6; ++i) dbPutU32(b.data(), 4 * i, static_cast<uint32_t>(words[i]));
  return b;
}

// Fake avatar rules of trigger 4: key -> result blocks, walked in order.
struct FakeRules {
  // Owns the fake records. keys runs parallel to it by index, and pointers holds addresses into
  // it.
  std::vector<stAvtDec> records;
  std::vector<const stAvtDec*> pointers;
  std::vector<int32_t> keys;
  int32_t decisionResult = 0;
  // No test avatar has id -1, so until a test sets this key the fake decision finds nothing.
  int32_t decisionKey = -1;
  // Copies 20 of the block's 24 bytes to raw bytes 92 to 111, so argument 4 is dropped. An event
  // id passed as argument 3 still fits, in the last four of them.
  void add(int32_t key, const Block& result) {
    stAvtDec r{};
    for (uint32_t i = 0; i < 20; ++i) r.raw[92 + i] = result[i];  // kind and arguments 0..3
    records.push_back(r);
    keys.push_back(key);
  }
  // Call this after the last add(): a push_back may move the records and leave earlier addresses
  // dangling. Until it runs, pointers is empty and the walk finds no rule, whatever was added.
  void seal() {
    pointers.clear();
    for (const stAvtDec& r : records) pointers.push_back(&r);
  }
};
// The fake walks get no context argument, so they reach the running test's rules through this
// pointer.
FakeRules* gWorldRecordsRules = nullptr;
std::vector<const stArea*> gAreasAsked;
std::vector<int32_t> gWorldRecordsSeen;

// Returns the address of a slot in pointers, which the caller hands back as after to get the next
// match. With keys {1, 2, 2} and key 2, a null after gives slot 1, slot 1 gives slot 2, and slot 2
// gives null. The position lives only in after, so nested walks, even over the same key, do not
// disturb each other. A non-null after must point into the current pointers array.
const stAvtDec* const* fakeAvtDecFrom(int32_t kind, int32_t key, int32_t key2, const stAvtDec* const* after) {
  if (kind != 4 || key2 != 0) return nullptr;
  const size_t start = after == nullptr ? 0 : static_cast<size_t>(after - gWorldRecordsRules->pointers.data()) + 1;
  for (size_t i = start; i < gWorldRecordsRules->pointers.size(); ++i) {
    if (gWorldRecordsRules->keys[i] == key) return &gWorldRecordsRules->pointers[i];
  }
  return nullptr;
}

stDecision gDecision{};
// Gives the fake decision a pointer with static lifetime whose address it can return.
const stDecision* const gDecisionPointer = &gDecision;
// Matches a single key, and every hit returns the same shared record, so a later call overwrites
// the result word an earlier caller may still be looking at.
const stDecision* const* fakeDecision(int32_t kind, int32_t key, int32_t key2) {
  if (kind != 4 || key2 != 0 || key != gWorldRecordsRules->decisionKey) return nullptr;
  // Byte 92 is where FakeRules::add also puts the kind word. The rest of the record stays zero.
  dbPutU32(gDecision.raw, 92, static_cast<uint32_t>(gWorldRecordsRules->decisionResult));
  return &gDecisionPointer;
}

// Builds the heaps, core and tables afresh for each test. Members are destroyed in reverse order,
// so set_ goes before the table bytes in tables_ that it was given.
class WorldRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here ends SetUp and skips the test body, but TearDown still runs.
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    dbHookMissingReset();
    dbStateRegisterHooks();
    ASSERT_TRUE(dbCoreCreate());
    auto avatar = [](int32_t id, int32_t kind) {
      DbRecordDraft d = dbDraft(kDbAvatar);
      d.set("id", id).set("symbolKind", kind);
      return d;
    };
    DbRecordDraft full = avatar(5, 7);
    // The two bytes of 0xA1B2 differ, so reading the wrong half shows up: 0xA1 is expected from
    // the byte 11 getter and 0xB2 from the bgm getter.
    full.set("value2", 0x1234).set("bgmWord", 0xA1B2).set("value12", 0xDEADBEEF).set("value16", 77);
    load(kDbAvatar, {avatar(0, 0), avatar(kWorldRecordsRuleAvatar, 0), avatar(kLoopAvatar, 0), avatar(kWorldRecordsMessageAvatar, 12),
                     avatar(kWorldRecordsOtherAvatar, 6), full});
    auto message = [](int32_t id) {
      DbRecordDraft d = dbDraft(kDbAvtMsg);
      d.set("id", id);
      return d;
    };
    DbRecordDraft fields = message(20);
    // Every single-byte value equals the number in its field name, counting on through the arrays:
    // 28, 29 to 33, 34, 35 to 39. A read that is off by one therefore returns a visibly wrong
    // number.
    fields.set("value2", 2).set("value4", 4).set("byte28", 28).set("byte34", 34);
    for (uint32_t i = 0; i < 5; ++i) {
      fields.set("value8", -10 - static_cast<int32_t>(i), i).set("bytes29", 29 + i, i).set("bytes35", 35 + i, i);
    }
    // A record with id 0 is in the table, so a null answer for message id 0 cannot be put down to
    // a missing record.
    load(kDbAvtMsg, {message(0), message(10), message(11).set("textKind", 2).set("textEvent", kGateEvent),
                     message(12).set("requiredEvent", kRequiredEvent), message(13).set("textKind", 2), fields});
    DbRecordDraft area = dbDraft(kDbArea);
    area.set("id", 6).set("bgm", 9).setText("name", "Harbour");
    // Twenty distinct bytes, 100 to 119, let the accessor test check both ends of the block.
    std::vector<uint8_t> place(20);
    for (uint32_t i = 0; i < 20; ++i) place[i] = static_cast<uint8_t>(100 + i);
    area.setBytes(4, place);
    load(kDbArea, {dbDraft(kDbArea), area});
    DbRecordDraft dungeon = dbDraft(kDbDungeon);
    dungeon.set("id", 3).set("area", 6);
    load(kDbDungeon, {dbDraft(kDbDungeon), dungeon});
    set_.finish();
    dbTablesBind(&set_);
    // rules_ belongs to this test's fixture object, so the global has to be pointed at it again
    // for each test.
    gWorldRecordsRules = &rules_;
    // These vectors outlive the fixture; without clearing, calls recorded by one test would be
    // counted in the next.
    gAreasAsked.clear();
    gWorldRecordsSeen.clear();
  }
  // The fakes are unhooked and the tables unbound first, while rules_ and set_ are still alive.
  void TearDown() override {
    dbSetWorldRecordHooks({});
    dbTablesBind(nullptr);
    dbCoreDestroy();
    files_.completeAll();
    dbSetStateHooks({});
    mlMemory::Release();
    gWorldRecordsRules = nullptr;
  }
  void load(int32_t table, const std::vector<DbRecordDraft>& records) {
    // Growing tables_ moves the inner vectors but not their heap buffers, so the data() pointers
    // passed for earlier tables stay valid.
    tables_.push_back(qvtools::writeDbTable(table, records));
    // A failed ASSERT leaves only this helper and SetUp carries on, but the recorded fatal failure
    // still keeps the test body from running.
    ASSERT_TRUE(set_.addTablePart(table, 0, tables_.back().data(), tables_.back().size()));
  }
  // SetUp does not call this, so a test can first check the answers given with no hooks and then
  // install the fakes.
  static void fillHooks() {
    DbWorldRecordHooks hooks;
    hooks.runDecision = fakeDecision;
    hooks.runAvtDecFrom = fakeAvtDecFrom;
    // Says yes for any area, so a false answer while this is installed must come from a check made
    // before the hook.
    hooks.areaHasNews = [](const stArea* a) {
      gAreasAsked.push_back(a);
      return true;
    };
    hooks.setAvtMsgSeen = [](int32_t id) {
      gWorldRecordsSeen.push_back(id);
      return true;
    };
    dbSetWorldRecordHooks(hooks);
  }
  static DbAvatarPlacement placement(int32_t avatar, uint16_t event = 0, std::array<uint16_t, 3> messages = {}) {
    DbAvatarPlacement p;
    p.avatar = dbSearchAvatar(avatar);
    p.eventId = event;
    for (int i = 0; i < 3; ++i) p.messages[i] = messages[i];
    return p;
  }

  qvtest::FakeDbFiles files_;
  std::vector<std::vector<uint8_t>> tables_;
  DbTableSet set_;
  FakeRules rules_;
};

// The arrays have five elements: indexes 0 and 4 are the valid ends, and -1 and 5 must read as 0
// instead of a neighbouring field.
TEST_F(WorldRecords, AccessorsReadTheirFieldsAndCheckEveryIndex) {
  const stAvtMsg* m = dbSearchAvtMsg(20);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(dbAvtMsgGetValue2(m), 2);
  EXPECT_EQ(dbAvtMsgGetValue4(m), 4u);
  EXPECT_EQ(dbAvtMsgGetByte28(m), 28);
  EXPECT_EQ(dbAvtMsgGetByte34(m), 34);
  EXPECT_EQ(dbAvtMsgGetText(m), m->raw + 48);
  struct Element {
    int32_t i;
    int32_t value8, byte29, byte35;
  } elements[] = {{-1, 0, 0, 0}, {0, -10, 29, 35}, {4, -14, 33, 39}, {5, 0, 0, 0}};
  for (const Element& e : elements) {
    EXPECT_EQ(dbAvtMsgGetValue8(m, e.i), e.value8) << e.i;
    EXPECT_EQ(dbAvtMsgGetByte29(m, e.i), e.byte29) << e.i;
    EXPECT_EQ(dbAvtMsgGetByte35(m, e.i), e.byte35) << e.i;
  }
  const stAvatar* a = dbSearchAvatar(5);
  EXPECT_EQ(dbAvatarGetValue2(a), 0x1234);
  EXPECT_EQ(dbAvatarGetValue10(a), 0xA1B2);
  EXPECT_EQ(dbAvatarGetByte11(a), 0xA1);
  EXPECT_EQ(dbAvatarGetBgm(a), 0xB2);
  EXPECT_EQ(dbAvatarGetValue12(a), 0xDEADBEEFu);
  EXPECT_EQ(dbAvatarGetValue16(a), 77u);
  const stArea* area = dbSearchArea(6);
  ASSERT_NE(dbAreaGetPlace(area), nullptr);
  EXPECT_EQ(dbAreaGetPlace(area)[0], 100);
  EXPECT_EQ(dbAreaGetPlace(area)[19], 119);
  EXPECT_EQ(dbAreaGetBgm(area), 9);
  // Null records read as nothing.
  EXPECT_EQ(dbAreaGetPlace(nullptr), nullptr);
  EXPECT_EQ(dbAvtMsgGetText(nullptr), nullptr);
  EXPECT_EQ(dbAvtMsgGetValue8(nullptr, 0), 0);
  EXPECT_EQ(dbAvatarGetValue16(nullptr), 0u);
}

TEST_F(WorldRecords, PlacementsComeFromRuleResultsWithAnExistingAvatar) {
  DbAvatarPlacement p = placement(kWorldRecordsOtherAvatar, 0, {0, 21, 22});
  // The third argument packs two values: 0x00050006 gives 5 from the high half for valueA and 6
  // from the low half for valueB.
  ASSERT_TRUE(dbAvatarPlacementFromResult(&p, block(10, kWorldRecordsMessageAvatar, 11, 0x00050006, 4001).data()));
  EXPECT_EQ(dbAvatarPlacementGetAvatar(&p), dbSearchAvatar(kWorldRecordsMessageAvatar));
  EXPECT_EQ(p.messages[0], 11);
  EXPECT_EQ(p.valueA, 5);
  EXPECT_EQ(p.valueB, 6);
  EXPECT_EQ(p.eventId, 4001);
  EXPECT_EQ(p.messages[1], 21) << "the other two message ids are the symbol's";

  // A result that names an unknown avatar must change nothing, so the avatar, event and message
  // are all compared with their starting values.
  DbAvatarPlacement kept = placement(kWorldRecordsOtherAvatar, 9);
  EXPECT_FALSE(dbAvatarPlacementFromResult(&kept, block(10, 99, 11, 1, 2).data())) << "no such avatar";
  EXPECT_EQ(kept.avatar, dbSearchAvatar(kWorldRecordsOtherAvatar));
  EXPECT_EQ(kept.eventId, 9);
  EXPECT_EQ(kept.messages[0], 0);
  EXPECT_FALSE(dbAvatarPlacementFromResult(nullptr, block(10, kWorldRecordsRuleAvatar).data()));
  EXPECT_FALSE(dbAvatarPlacementFromResult(&kept, nullptr));
  EXPECT_EQ(dbAvatarPlacementGetAvatar(nullptr), nullptr);

  const DbAvatarPlacement m = placement(kWorldRecordsMessageAvatar, 0, {10, 0, 11});
  EXPECT_EQ(dbAvatarPlacementGetMessage(&m, 0), dbSearchAvtMsg(10));
  EXPECT_EQ(dbAvatarPlacementGetMessage(&m, 1), nullptr) << "id 0";
  EXPECT_EQ(dbAvatarPlacementGetMessage(&m, 2), dbSearchAvtMsg(11));
  EXPECT_EQ(dbAvatarPlacementGetMessage(&m, 3), nullptr);
  EXPECT_EQ(dbAvatarPlacementGetMessage(&m, -1), nullptr);
}

// Event flags stay set once written, so the order of the steps matters: each pending check comes
// before the flag that turns it off.
TEST_F(WorldRecords, AnUnplayedEventOrGatedMessageIsPendingUntilItsFlagIsSet) {
  // Its own event counts whatever the avatar's kind.
  for (int32_t avatar : {kWorldRecordsRuleAvatar, kWorldRecordsMessageAvatar, kWorldRecordsOtherAvatar}) {
    const DbAvatarPlacement p = placement(avatar, 4000);
    EXPECT_EQ(dbAvatarPlacementPendingEvent(&p), 4000) << avatar;
    EXPECT_TRUE(dbAvatarHasPending(&p)) << avatar;
  }
  dbSetEventFlag(4000, 1);
  const DbAvatarPlacement played = placement(kWorldRecordsOtherAvatar, 4000);
  EXPECT_EQ(dbAvatarPlacementPendingEvent(&played), 0);
  EXPECT_FALSE(dbAvatarHasPending(&played));

  // A message avatar waits on the first gated message with an event; others never do.
  const DbAvatarPlacement talk = placement(kWorldRecordsMessageAvatar, 0, {10, 13, 11});
  EXPECT_EQ(dbAvatarPlacementPendingMessageEvent(&talk), kGateEvent);
  EXPECT_TRUE(dbAvatarHasPending(&talk));
  // Holds the same gated message 11 while event 4001 is still unplayed, so only the avatar's kind
  // can make the answer 0.
  const DbAvatarPlacement otherTalk = placement(kWorldRecordsOtherAvatar, 0, {11, 0, 0});
  EXPECT_EQ(dbAvatarPlacementPendingMessageEvent(&otherTalk), 0);
  EXPECT_FALSE(dbAvatarHasPending(&otherTalk));
  EXPECT_EQ(dbAvtMsgPendingEvent(dbSearchAvtMsg(13)), 0) << "gated with event 0";
  EXPECT_EQ(dbAvtMsgPendingEvent(dbSearchAvtMsg(10)), 0) << "not gated";
  dbSetEventFlag(kGateEvent, 1);
  EXPECT_EQ(dbAvatarPlacementPendingMessageEvent(&talk), 0);
  EXPECT_FALSE(dbAvatarHasPending(&talk));
  EXPECT_FALSE(dbAvatarHasPending(nullptr));

  struct Pair {
    DbKindEvent pair;
    int32_t pending;
  } pairs[] = {{{2, 4003}, 4003}, {{2, kGateEvent}, 0}, {{1, 4003}, 0}, {{2, 0}, 0}};
  // Event 4001 has been played by now, which is why its pair gives 0. The other zeros come from a
  // kind other than 2 and from event id 0.
  for (const Pair& p : pairs) EXPECT_EQ(dbKindEventPending(&p.pair), p.pending) << p.pair.kind << " " << p.pair.eventId;
}

TEST_F(WorldRecords, ARuleAvatarIsPendingThroughItsRulesAndAnswersNoneWithoutThem) {
  const DbAvatarPlacement p = placement(kWorldRecordsRuleAvatar);
  dbSetWorldRecordHooks(DbWorldRecordHooks{});  // as before the rule walks are registered
  {
    qvtest::LogCapture log;
    EXPECT_FALSE(dbAvatarHasPending(&p));
    EXPECT_FALSE(dbAvatarHasPending(&p));
    // The two calls run into two missing walks, the decision and the avatar rules. Logging on
    // every call would give four warnings.
    EXPECT_EQ(log.count(qv::LogLevel::Warn), 2u) << "each missing walk is logged once";
  }
  fillHooks();
  // A decision of result kind 5 for the avatar.
  rules_.decisionKey = kWorldRecordsRuleAvatar;
  rules_.decisionResult = 5;
  EXPECT_TRUE(dbAvatarHasPending(&p));
  // No avatar rules are sealed yet, so changing the decision's result kind from 5 to 2 is enough
  // to turn the answer to false.
  rules_.decisionResult = 2;
  EXPECT_FALSE(dbAvatarHasPending(&p));
  // Avatar rules: one naming a missing avatar, one a message avatar with a gated message.
  rules_.add(kWorldRecordsRuleAvatar, block(10, 99));
  rules_.add(kWorldRecordsRuleAvatar, block(10, kWorldRecordsMessageAvatar, 11));
  rules_.seal();
  // The decision still answers 2, so this comes from the rules: the walk must go past the one
  // naming avatar 99 and reach message 11, whose event 4001 is unplayed.
  EXPECT_TRUE(dbAvatarHasPending(&p));
  dbSetEventFlag(kGateEvent, 1);
  EXPECT_FALSE(dbAvatarHasPending(&p));
  const DbPlaceSymbol symbol{kDbPlaceAvatar, nullptr, nullptr, placement(kWorldRecordsOtherAvatar, 4005)};
  EXPECT_TRUE(dbPlaceHasPending(&symbol));
}

// Avatar 1 leads to 2 and 2 back to 1, with no event of their own, so only a depth limit can stop
// the descent.
TEST_F(WorldRecords, RulesThatLeadBackToTheirAvatarEndInsteadOfRecursingForever) {
  fillHooks();
  rules_.add(kWorldRecordsRuleAvatar, block(10, kLoopAvatar));
  rules_.add(kLoopAvatar, block(10, kWorldRecordsRuleAvatar));
  rules_.add(kLoopAvatar, block(10, kWorldRecordsOtherAvatar, 0, 0, 4006));  // found once the loop gives up
  rules_.seal();
  const DbAvatarPlacement p = placement(kWorldRecordsRuleAvatar);
  qvtest::LogCapture log;
  // When the limit refuses to go deeper, that branch counts as not pending and avatar 2's walk
  // moves on to its second rule, where event 4006 is found.
  EXPECT_TRUE(dbAvatarHasPending(&p));
  EXPECT_TRUE(log.contains("places deep", qv::LogLevel::Warn));
  dbSetEventFlag(4006, 1);
  // With 4006 played nothing is left to find, so the whole looping walk has to run out and return
  // false.
  EXPECT_FALSE(dbAvatarHasPending(&p));
}

TEST_F(WorldRecords, PlaceSymbolsDispatchOnTheirKind) {
  const stArea* area = dbSearchArea(6);
  const stDungeon* dungeon = dbSearchDungeon(3);
  const DbPlaceSymbol areaSymbol{kDbPlaceArea, area, nullptr, {}};
  const DbPlaceSymbol dungeonSymbol{kDbPlaceDungeon, nullptr, dungeon, {}};
  // Every member is filled with something that would be pending under its own kind, or could be,
  // so a false answer shows that kind 7 selects none of them.
  const DbPlaceSymbol strange{7, area, dungeon, placement(kWorldRecordsOtherAvatar, 4005)};
  EXPECT_FALSE(dbPlaceHasPending(&areaSymbol)) << "no area news test yet";
  fillHooks();
  EXPECT_TRUE(dbPlaceHasPending(&areaSymbol));
  ASSERT_EQ(gAreasAsked.size(), 1u);
  EXPECT_EQ(gAreasAsked[0], area);
  EXPECT_FALSE(dbPlaceHasPending(&dungeonSymbol));
  // The dungeon becomes pending through state set at run time, not through its table record.
  ASSERT_TRUE(dbSetDungeonEvent(dungeon, 77));
  EXPECT_TRUE(dbPlaceHasPending(&dungeonSymbol));
  EXPECT_FALSE(dbPlaceHasPending(&strange));
  EXPECT_FALSE(dbPlaceHasPending(nullptr));
  // The area hook would say yes, so the false answer shows that a null area is turned away.
  const DbPlaceSymbol noArea{kDbPlaceArea, nullptr, nullptr, {}};
  EXPECT_FALSE(dbPlaceHasPending(&noArea));
}

TEST_F(WorldRecords, CollectedMessagesCarryTheRuleValueAndLeaveTheTableRecordsAlone) {
  const stAvtMsg* required = dbSearchAvtMsg(12);
  // Messages 12 (waits on its event), 99 (no record), 10 and 11; word 5 is 55.
  const Block words = block(1, 12, 99, 10, 11, 55);
  std::array<DbAvtMsgEntry, 4> out;
  // Filling the output with a real message and value 1 beforehand makes the clearing of unused
  // entries visible.
  out.fill(DbAvtMsgEntry{dbSearchAvtMsg(20), 1});
  // Message 12 is held back and 99 is skipped, and the two that remain move up to entries 0 and 1
  // without gaps.
  EXPECT_EQ(dbAvatarCollectMessages(words.data(), words.size(), out.data(), 4), 2);
  EXPECT_EQ(out[0].message, dbSearchAvtMsg(10));
  EXPECT_EQ(out[1].message, dbSearchAvtMsg(11));
  EXPECT_EQ(out[0].value, 55);
  EXPECT_EQ(out[2].message, nullptr) << "entries past the count are cleared";
  EXPECT_EQ(out[3].value, 0);
  EXPECT_EQ(dbU32(dbSearchAvtMsg(10), 68), 0u) << "the loaded record is not written";

  dbSetEventFlag(kRequiredEvent, 1);
  // With its event played, message 12 takes the first place, so the order is 12, 10, 11.
  EXPECT_EQ(dbAvatarCollectMessages(words.data(), words.size(), out.data(), 4), 3);
  EXPECT_EQ(out[0].message, required);
  EXPECT_EQ(dbAvatarCollectMessages(words.data(), words.size(), out.data(), 2), 2) << "stops when the output is full";
  EXPECT_EQ(out[1].message, dbSearchAvtMsg(10));
  // A rule's own result block ends after its fourth id: the value is not read past it.
  EXPECT_EQ(dbAvatarCollectMessages(words.data(), 20, out.data(), 4), 3);
  EXPECT_EQ(out[0].value, 0);
  // Twelve bytes hold the kind and the ids 12 and 99; 99 has no record, which leaves one message.
  EXPECT_EQ(dbAvatarCollectMessages(words.data(), 12, out.data(), 4), 1) << "ids past the block are none";

  // Differs in the first word but still carries valid ids, so the zero count comes from the kind
  // alone.
  const Block other = block(10, 12, 10, 11, 0, 5);
  out.fill(DbAvtMsgEntry{dbSearchAvtMsg(20), 1});
  EXPECT_EQ(dbAvatarCollectMessages(other.data(), other.size(), out.data(), 4), 0) << "only a first word of 1 offers messages";
  EXPECT_EQ(out[0].message, nullptr);
  EXPECT_EQ(dbAvatarCollectMessages(nullptr, 24, out.data(), 4), 0);
  EXPECT_EQ(dbAvatarCollectMessages(words.data(), words.size(), nullptr, 4), 0);
  EXPECT_EQ(dbAvatarCollectMessages(words.data(), words.size(), out.data(), 0), 0);
}

TEST_F(WorldRecords, ASeenMessageIsRecordedAndItsTextBlockReturned) {
  const stAvtMsg* m = dbSearchAvtMsg(11);
  EXPECT_EQ(dbAvatarMessageSeen(m), m->raw + 48) << "the text comes back even before the list exists";
  fillHooks();
  EXPECT_EQ(dbAvatarMessageSeen(m), m->raw + 48);
  EXPECT_EQ(dbAvatarMessageSeen(nullptr), nullptr);
  // Three calls were made but one id is recorded: the first ran before the hook was installed and
  // the last passed a null message.
  ASSERT_EQ(gWorldRecordsSeen.size(), 1u);
  EXPECT_EQ(gWorldRecordsSeen[0], 11);
  EXPECT_TRUE(dbAvtMsgIsEventGated(m));
  EXPECT_EQ(dbAvtMsgGetGateEvent(m), static_cast<uint32_t>(kGateEvent));
}

}  // namespace
