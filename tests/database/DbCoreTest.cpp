// The game-data block with a fake file manager and texture pool: loading to ready, the ready test's
// counters, the class requests with late completions, destruction while the loader runs, shared
// textures that are missing or fail, players and their textures, hooks that are not there yet, the
// per-frame task, the flag word and achievements.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "DbTableWriter.h"
#include "FakeDbFiles.h"
#include "LogCapture.h"
#include "SampleDatabase.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbShared.h"
#include "database/state/DbChara.h"
#include "database/tables/DbField.h"
#include "database/tables/DbLayouts.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/trophy/Trophy.h"

namespace {

// The players the fake animation hooks hand out, behind the block's opaque player pointers (a type of
// its own: a test class named like the engine's player would be merged with it at link time).
struct FakeAnimPlayer {
  // This and the texture count are what the create hook was asked for, kept so that tests can
  // check the requested sizes.
  int32_t banks = 0;
  int32_t textures = 0;
  // Texture last set for each index; an index with no entry was never bound by an accepted call.
  std::map<int32_t, TextureRecord*> bound;
  // Bank numbers in the order they were loaded.
  std::vector<int32_t> loadedBanks;
  bool looping = false;
};
// The hooks hand out a FakeAnimPlayer under the engine's pointer type, so casting back returns to
// the type the object was created with.
FakeAnimPlayer* fake(SsaPlayer* p) { return reinterpret_cast<FakeAnimPlayer*>(p); }
const FakeAnimPlayer* fake(const SsaPlayer* p) { return reinterpret_cast<const FakeAnimPlayer*>(p); }

using qvtools::dbDraft;
using qvtools::DbRecordDraft;

// Record of what the animation hooks did. It lives outside the fixture because the hooks are
// lambdas without captures.
struct AnimLog {
  // In order of creation. A destroyed player's entry becomes null instead of being removed, so the
  // size stays the number of players made.
  std::vector<SsaPlayer*> players;
  int32_t destroyed = 0;
  int32_t failAt = -1;  // the create call (from 0) that fails
  int32_t copies = 0;
};
// Reset in SetUp, since it outlives each test.
AnimLog gAnim;

DbAnimHooks fakeAnimHooks() {
  DbAnimHooks h;
  h.create = [](int32_t banks, int32_t textures) -> SsaPlayer* {
    // The size is the number of this call because entries are never erased. A failed call adds
    // none, so later calls would fail too.
    if (static_cast<int32_t>(gAnim.players.size()) == gAnim.failAt) return nullptr;
    auto* p = new FakeAnimPlayer();
    p->banks = banks;
    p->textures = textures;
    gAnim.players.push_back(reinterpret_cast<SsaPlayer*>(p));
    return reinterpret_cast<SsaPlayer*>(p);
  };
  h.destroy = [](SsaPlayer* p) {
    ++gAnim.destroyed;
    // Clearing the entry lets TearDown find players that were never destroyed: they are the ones
    // still non-null.
    for (SsaPlayer*& q : gAnim.players)
      if (q == p) q = nullptr;
    delete fake(p);
  };
  h.loadBank = [](SsaPlayer* p, int32_t bank, const void* data, uint64_t size) {
    // Empty data still reports success but leaves no trace, so a test that expects a bank also
    // proves that bytes arrived.
    if (data != nullptr && size > 0) fake(p)->loadedBanks.push_back(bank);
    return true;
  };
  h.setTexture = [](SsaPlayer* p, int32_t index, TextureRecord* t, int32_t w, int32_t h) {
    // Only index 0 with a size of 64 by 32 is recorded; a wrong index or size shows up as a
    // missing binding.
    if (index == 0 && w == 64 && h == 32) fake(p)->bound[index] = t;
  };
  h.startLooping = [](SsaPlayer* p) { fake(p)->looping = true; };
  h.copy = [](SsaPlayer* to, const SsaPlayer* from) {
    ++gAnim.copies;
    // Bindings are the only thing copied, which is enough to tell which player a copy came from.
    fake(to)->bound = fake(from)->bound;
    return true;
  };
  return h;
}

// Runs each test against a new heap, with fake files and textures that keep count of what is
// handed out. TearDown turns those counts into checks, so every test also proves that nothing
// leaks, even if it never looks at memory itself.
class DbCore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    // Missing hooks are reported once each, so the memory of earlier reports has to go or a later
    // test would see none.
    dbHookMissingReset();
    gAnim = AnimLog{};
  }
  void TearDown() override {
    // Comes first because outstanding reads must be completed after the block has gone; only then
    // are the counts below final. Calling it when a test has already destroyed the block is fine.
    dbCoreDestroy();
    files_.completeAll();  // reads that outlived the block free their buffers
    EXPECT_EQ(files_.liveBuffers(), 0) << "every file buffer is freed";
    EXPECT_EQ(files_.badFrees(), 0);
    EXPECT_EQ(textures_.live(), 0) << "every texture is released";
    EXPECT_EQ(textures_.badReleases(), 0);
    for (SsaPlayer* p : gAnim.players) EXPECT_EQ(p, nullptr) << "every player is destroyed";
    // The hooks are global and are emptied only now because destruction still calls them to free
    // players and scripts.
    dbSetStateHooks({});
    dbSetAnimHooks({});
    dbSetUiHooks({});
    dbSetBattlePartHooks({});
    dbSetScriptHooks({});
    // Last, after the block and its buffers have been given back.
    mlMemory::Release();
  }

  void addSample() {
    // The sample's paths have no leading slash, while the requests use one.
    for (auto& [path, bytes] : qvtools::sampleDatabaseFiles()) files_.addFile("/" + path, bytes);
  }
  void addTable(int32_t table, const std::vector<DbRecordDraft>& records, uint32_t part = 0) {
    files_.addFile(qvtools::dbTablePartName(table, part), qvtools::writeDbTable(table, records));
  }
  // Frames as the start-up runs them: completions, finished textures, the ready poll.
  bool framesUntilReady(int frames = 5000) {
    // The poll is more than a test: its first call after loading asks for the shared pictures, so
    // several rounds of completing and polling are needed. The pause lets the loader thread move
    // on; 5000 rounds give it at least five seconds.
    for (int i = 0; i < frames; ++i) {
      files_.completeAll();
      textures_.finishAll();
      if (dbCoreIsReady()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Delivers everything while the loader runs, until it has finished.
  bool loaderFinished() {
    // Polls the loader's state only, never readiness, and leaves textures unfinished. The caller
    // can therefore make the first ready poll itself and see what it does.
    for (int i = 0; i < 10000; ++i) {
      files_.completeAll();
      if (dbCoreGetLoaderState() == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  qvtest::FakeDbFiles files_;
  qvtest::FakeDbTextures textures_;
};

TEST_F(DbCore, TheSampleDatabaseLoadsAndBecomesReady) {
  addSample();
  ASSERT_TRUE(dbCoreCreate());
  EXPECT_TRUE(dbCoreExists());
  EXPECT_FALSE(dbCoreIsReady());
  ASSERT_TRUE(framesUntilReady());
  // Items 0-5, the heroes' weapons 101-104, hero 1's head piece 105, the sword 106, hero 2's crest 107,
  // the shield 108.
  EXPECT_EQ(dbGetItemNum(), 14u);
  // Hero 2 transforms by skill 13 into model 12, which its crest names.
  EXPECT_EQ(dbSkillGetAttackKind(dbSearchSkill(13)), 9);
  EXPECT_EQ(dbCharaGetTransModelId(dbSearchCharaPlayer(2)), 12);
  EXPECT_EQ(dbCharaGetTransModelId(dbSearchCharaPlayer(1)), 1);
  // An id without a record reads as the empty item, whose id is 0.
  EXPECT_EQ(dbItemGetId(dbSearchItem(6000)), 0);
  EXPECT_STREQ(dbItemGetName(dbSearchItem(3)), "Copper Ring");
  EXPECT_EQ(dbGetCharaPlayerNum(), 4u);
  EXPECT_EQ(dbCountLinkedDungeons(dbSearchDungeon(2)), 1) << "dungeon 1 sits at position 0";
  EXPECT_STREQ(dbGetStrSystem(14), "%d%%");
  EXPECT_STREQ(dbGetStrSystemHelp(3), "Change the party's equipment.");
  EXPECT_EQ(dbGetLevelTableNum(0), 3u * 300 + 10);
  EXPECT_EQ(dbLevelEntryGetExp(dbGetLevelEntry(0, 10)), 5002u) << "the third level-cap part is the highest";
  // Filled in by the call below with the number of entries in the class's parameters.
  uint32_t count = 0;
  EXPECT_NE(dbGetClassParamData(2, &count), nullptr);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(dbGetClassParamPartsLoaded(2), 1u);
  EXPECT_EQ(dbGetClassParamData(7, &count), nullptr) << "no class header 7";
  // No header means no request at all, as opposed to a request that found no file.
  EXPECT_EQ(files_.requestsOf("/database/stClassParameter007.gbin"), 0);
  // Every global slot that holds a picture was asked for; the unused ones stay empty.
  EXPECT_TRUE(textures_.wasLoaded("/global/face/battle/trans/032.tid"));
  EXPECT_EQ(textures_.pathOf(dbGetGlobalTexture(134)), "/global/face/party/000.tid");
  EXPECT_EQ(textures_.pathOf(dbGetGlobalTexture(242)), "/PARTY/party_frame01.tid");
  // These slots hold no picture, so null here is the normal state and not a failed load.
  for (int32_t slot : {26, 34, 59, 67, 92, 100, 125, 133, 158, 166, 199, 232}) EXPECT_EQ(dbGetGlobalTexture(slot), nullptr) << slot;
  EXPECT_EQ(dbGetGlobalTexture(249), nullptr);
  EXPECT_NE(dbGetUiSurface(), nullptr);
  EXPECT_TRUE(dbCoreIsReady()) << "ready stays ready";
}

// Each hero's first class grants a named ability, which a new hero's skill set takes, so the status's
// ability page lists it rather than only its heading.
TEST_F(DbCore, EachSampleHerosFirstClassGrantsANamedAbility) {
  addSample();
  ASSERT_TRUE(dbCoreCreate());
  ASSERT_TRUE(framesUntilReady());
  // The field is found by its name in the table layout, so the test follows the layout if the
  // offset moves.
  const DbFieldDef* key = dbLayoutField(*dbTableLayout(kDbClassHeader), "abilityKey");
  ASSERT_NE(key, nullptr);
  for (int32_t id = 1; id <= 3; ++id) {
    // Follows the chain a new hero takes: the player record names a class, the class header names
    // an ability by key.
    const stClassHeader* header = dbSearchClassHeader(dbCharaGetClassId(dbSearchCharaPlayer(id)));
    ASSERT_NE(header, nullptr) << "hero " << id;
    const stAbility* ability = dbSearchAbility(static_cast<int32_t>(dbU32(header, key->offset)));
    // A search that finds nothing yields id 0, which counts as having no name; the name is read
    // only for a real record.
    const char* name = dbItemGetId(ability) != 0 ? dbItemGetName(ability) : nullptr;
    EXPECT_TRUE(name != nullptr && name[0] != '\0') << "hero " << id;
  }
}

TEST_F(DbCore, ReadyOnlyOnceEveryCounterIsZero) {
  addSample();
  // Keeps this one file back: completeAll passes it over until undefer is called.
  files_.defer("/database/strTown.gstr");
  ASSERT_TRUE(dbCoreCreate());
  ASSERT_TRUE(loaderFinished());
  EXPECT_FALSE(dbCoreIsReady());  // the first poll also asks for the shared pictures
  // The poll above has asked for the pictures, so this round can deliver them. Exactly one request
  // is then left, and the refusals below can have no other cause.
  files_.completeAll();
  textures_.finishAll();
  ASSERT_EQ(files_.pending(), 1) << "strTown is still on its way";
  EXPECT_EQ(dbCoreGetPendingCount(), 1);
  EXPECT_FALSE(dbCoreIsReady());
  // Polled twice to show that asking again neither lowers the count nor makes the block ready.
  EXPECT_FALSE(dbCoreIsReady());
  files_.undefer();
  files_.completeAll();
  EXPECT_EQ(dbCoreGetPendingCount(), 0);
  EXPECT_TRUE(dbCoreIsReady());
}

TEST_F(DbCore, AStillLoadingTextureHoldsReadinessBack) {
  addSample();
  ASSERT_TRUE(dbCoreCreate());
  ASSERT_TRUE(loaderFinished());
  // Leaves no file outstanding. The next poll requests the pictures and must still say no, so the
  // textures alone hold it back.
  files_.completeAll();
  EXPECT_FALSE(dbCoreIsReady()) << "the pictures asked for are still loading";
  textures_.finishAll();
  EXPECT_TRUE(dbCoreIsReady());
}

TEST_F(DbCore, ClassParameterFilesAreRequestedForEveryHeaderWhenCompletionsComeLate) {
  // A header with nothing but its id set, which is all that decides which parameter files are
  // wanted.
  auto header = [](int32_t id) {
    DbRecordDraft h = dbDraft(kDbClassHeader);
    return h.set("id", id);
  };
  addTable(kDbClassHeader, {header(3), header(7)});
  // Part 1 is left out, so class 200 is found only if the gap between parts 0 and 2 does not end
  // the search.
  addTable(kDbClassHeader, {header(200)}, 2);
  // Class 5 gets files but no header. The count of 0 requests at the end is therefore due to the
  // header and not to a missing file.
  for (int32_t c : {3, 7, 200, 5}) {
    const std::vector<uint8_t> file =
        qvtools::writeDbTable(dbClassParamLayout(), {qvtools::dbClassParamDraft().set("skillSlots", c)});
    // Two parts for each class, 0 and 1, which makes 1 the highest part expected below.
    files_.addFile(qvtools::dbClassParamName(c), file);
    files_.addFile(qvtools::dbClassParamPartName(c, 1), file);
  }
  ASSERT_TRUE(dbCoreCreate());
  // Completions trickle in on later frames while the loader goes on.
  for (int i = 0; i < 10000 && dbCoreGetLoaderState() != 0; ++i) {
    // One completion at a time with a short pause, so that header parts arrive while the loader is
    // already past their requests.
    files_.completeNext();
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  ASSERT_TRUE(framesUntilReady());
  for (int32_t c : {3, 7, 200}) {
    // Exactly 1 rules out both a class that was skipped and one that was requested again when a
    // later header part arrived.
    EXPECT_EQ(files_.requestsOf("/database/" + qvtools::dbClassParamName(c)), 1) << c;
    EXPECT_EQ(files_.requestsOf("/database/" + qvtools::dbClassParamPartName(c, 1)), 1) << c;
    EXPECT_EQ(dbGetClassParamHighestPart(c), 1) << c;
  }
  EXPECT_EQ(files_.requestsOf("/database/" + qvtools::dbClassParamName(5)), 0) << "class 5 has no header";
}

TEST_F(DbCore, DestroyWhileTheLoaderRunsWaitsForItThenReleasesEveryStringFile) {
  addSample();
  // Blocks the loader thread inside its request for this file until release is called, which fixes
  // the moment at which destruction starts.
  files_.hold("/database/strSystemHelp.gstr");
  ASSERT_TRUE(dbCoreCreate());
  // Completions are delivered on this thread, so the loop keeps serving them until the loader
  // reaches the held request.
  for (int i = 0; i < 10000 && !files_.isHolding(); ++i) {
    files_.completeAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(files_.isHolding()) << "the loader waits inside its last string request";
  // Delivers what has been requested so far, so the town strings can be read while the loader is
  // still busy.
  files_.completeAll();
  EXPECT_STREQ(dbGetStrTown(1), "Places");
  EXPECT_EQ(dbCoreGetLoaderState(), kDbLoaderLoading);

  // Atomic because one thread sets it while the other reads it.
  std::atomic<bool> destroyed{false};
  // Destruction needs its own thread: it blocks until the loader ends, and the loader ends only
  // after this thread releases the hold.
  std::thread destroyer([&] {
    dbCoreDestroy();
    destroyed = true;
  });
  // Gives a destruction that does not wait the time to finish and be noticed. A slow machine can
  // make the check miss that, but cannot make it fail wrongly.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(destroyed.load()) << "destruction waits for the loader";
  files_.release();
  destroyer.join();
  EXPECT_TRUE(destroyed.load());
  EXPECT_FALSE(dbCoreExists());
  // With the block gone the string lookup answers null instead of reading freed data.
  EXPECT_EQ(dbGetStrTown(1), nullptr);
  // The request the loader made after the hold was cancelled; its completion frees its buffer.
  EXPECT_GE(files_.cancels(), 1);
  files_.completeAll();
  EXPECT_EQ(files_.liveBuffers(), 0) << "strTown and every other file are freed";
}

TEST_F(DbCore, ReadsThatEndAfterDestructionFreeTheirBuffersWhateverTheCancelSays) {
  // The file manager may answer a cancel at once with null, later with null, or later with the
  // data. In each case the buffer has to be freed once.
  for (auto reply : {qvtest::FakeDbFiles::CancelReply::NullAtOnce, qvtest::FakeDbFiles::CancelReply::NullLater,
                     qvtest::FakeDbFiles::CancelReply::DataLater}) {
    addSample();
    files_.setCancelReply(reply);
    ASSERT_TRUE(dbCoreCreate());
    // Waits for at least one outstanding read, so that destruction has something to cancel.
    for (int i = 0; i < 200 && files_.pending() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    dbCoreDestroy();
    // These completions arrive when no block exists any more, so freeing the buffer cannot depend
    // on it.
    files_.completeAll();
    EXPECT_EQ(files_.liveBuffers(), 0) << static_cast<int>(reply);
    EXPECT_EQ(files_.badFrees(), 0) << static_cast<int>(reply);
    // Nothing of the old block may remain: creation succeeds, and the full count of 14 items shows
    // that the tables were loaded anew.
    ASSERT_TRUE(dbCoreCreate()) << "a new block after the old one";
    ASSERT_TRUE(framesUntilReady());
    EXPECT_EQ(dbGetItemNum(), 14u) << "the new block is set up again";
    EXPECT_EQ(dbItemGetId(dbGetItem(0)), 0);
    // Needed before the next round, because a second create is refused while a block exists.
    dbCoreDestroy();
  }
}

TEST_F(DbCore, MissingOrFailingSharedTexturesNeverHoldStartUp) {
  addSample();
  // Two kinds of trouble: a missing texture gives no record at all, while a failing one is handed
  // out and fails later, so it must also be released.
  textures_.missing("/global/face/mini/003_00.tid");
  textures_.failing("/global/face/menu/005.tid");
  textures_.missing("/global/menu_circle/tex00.tid");
  textures_.failing("/global/cursor/t00.tid");
  DbBattlePartHooks parts;
  parts.loadTexture = [](int32_t kind, int32_t index) -> TextureRecord* {
    // Kind 21 is missing; kind 28's second texture fails; the others load.
    if (kind == 21) return nullptr;
    const std::string path = "/BATTLE/kind" + std::to_string(kind) + "_" + std::to_string(index) + ".tid";
    // Loads through the block's own texture pool, so these pictures take part in the ready test
    // and in the leak count.
    return dbCoreTextures().load(1, path.c_str());
  };
  // Every animation load is refused as well, and start-up must still finish.
  parts.loadAnim = [](FileLoadRequest**, int32_t, int32_t, SsaPlayer*, int32_t) { return false; };
  // Hooks have to be in place before dbCoreCreate, which already makes the players.
  dbSetBattlePartHooks(parts);
  dbSetAnimHooks(fakeAnimHooks());
  textures_.failing("/BATTLE/kind28_1.tid");
  ASSERT_TRUE(dbCoreCreate());
  ASSERT_TRUE(framesUntilReady()) << "loading completes";
  EXPECT_EQ(dbGetGlobalTexture(4), nullptr) << "a missing face picture leaves its slot empty";
  EXPECT_EQ(dbGetGlobalTexture(72), nullptr) << "a face picture that failed was released";
  EXPECT_NE(dbGetGlobalTexture(73), nullptr);
  DbBattleParts* block = dbGetBattlePartsBlock();
  ASSERT_NE(block, nullptr);
  // Word 4 is the picture of kind 21, which never existed, and word 43 the second of kind 28,
  // which failed. Word 42, the first of kind 28, must survive its neighbour's failure.
  EXPECT_EQ(block->words[4].texture, nullptr);
  EXPECT_EQ(block->words[43].texture, nullptr);
  EXPECT_NE(block->words[42].texture, nullptr);
}

TEST_F(DbCore, PlayersAreMadeLoadedAndBoundToTheirTextures) {
  addSample();
  // The content does not matter, but it must not be empty: the loadBank hook records a bank only
  // when bytes arrive.
  files_.addFile("/global/menu_circle/menu_circle.ssa", std::vector<uint8_t>(40, 1));
  files_.addFile("/global/cursor/a00.ssa", std::vector<uint8_t>(30, 2));
  dbSetAnimHooks(fakeAnimHooks());
  // Static so that the lambda below can reach it without a capture, and cleared because it
  // outlives the test.
  static std::vector<std::pair<int32_t, int32_t>> animLoads;
  animLoads.clear();
  DbBattlePartHooks parts;
  parts.loadTexture = [](int32_t kind, int32_t index) -> TextureRecord* {
    const std::string path = "/BATTLE/kind" + std::to_string(kind) + "_" + std::to_string(index) + ".tid";
    return dbCoreTextures().load(1, path.c_str());
  };
  parts.loadAnim = [](FileLoadRequest** slot, int32_t kind, int32_t bank, SsaPlayer* player, int32_t index) {
    animLoads.emplace_back(kind, index);
    // Does the work of a finished load on the spot. With the request slot emptied as well, nothing
    // is left for the ready test to wait for.
    fake(player)->loadedBanks.push_back(bank);
    *slot = nullptr;  // completes at once
    return true;
  };
  dbSetBattlePartHooks(parts);
  ASSERT_TRUE(dbCoreCreate());
  // Menu circle, cursor and the 29 players the battle-part block names (words 2, 3, 9, 13, 14, 19,
  // 20, 25, 26, 37..41 and 59..73).
  ASSERT_EQ(gAnim.players.size(), 31u);
  ASSERT_TRUE(framesUntilReady());

  FakeAnimPlayer* circle = fake(dbGetMenuCirclePlayer());
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->banks, 4);
  EXPECT_EQ(circle->textures, 2);
  EXPECT_EQ(circle->loadedBanks, std::vector<int32_t>{0}) << "the animation went into bank 0";
  EXPECT_EQ(textures_.pathOf(circle->bound[0]), "/global/menu_circle/tex00.tid");
  EXPECT_TRUE(circle->looping);
  // A player outside the block and the log: it is not made by the create hook, so it does not
  // count among the 31.
  FakeAnimPlayer copy;
  EXPECT_TRUE(dbCopyCursorPlayer(reinterpret_cast<SsaPlayer*>(&copy)));
  EXPECT_EQ(textures_.pathOf(copy.bound[0]), "/global/cursor/t00.tid");

  DbBattleParts* block = dbGetBattlePartsBlock();
  // Path of the texture bound at index 0 of the player in the given word.
  auto bound = [&](int32_t playerWord) { return textures_.pathOf(fake(block->words[playerWord].player)->bound[0]); };
  EXPECT_EQ(bound(2), "/BATTLE/kind21_0.tid");
  EXPECT_EQ(bound(3), "/BATTLE/kind21_0.tid");
  EXPECT_EQ(fake(block->words[9].player)->banks, 4);
  // The only player in the block checked for four banks; each is filled by a load of its own, in
  // order.
  EXPECT_EQ(fake(block->words[9].player)->loadedBanks, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(bound(14), "/BATTLE/kind23_1.tid");
  EXPECT_EQ(fake(block->words[37].player)->textures, 2);
  EXPECT_EQ(bound(37), "/BATTLE/kind28_0.tid");
  // Players 38 to 41 share the second picture of kind 28, while 37 has the first.
  for (int32_t w = 38; w <= 41; ++w) EXPECT_EQ(bound(w), "/BATTLE/kind28_1.tid") << w;
  for (int32_t w = 59; w <= 73; ++w) EXPECT_EQ(bound(w), "/BATTLE/kind29_0.tid") << w;
  // Clamping is set for one picture of the pair only, so the neighbouring word is checked too.
  EXPECT_TRUE(textures_.isClamped(block->words[43].texture));
  EXPECT_FALSE(textures_.isClamped(block->words[42].texture));
  EXPECT_TRUE(textures_.wasLoaded("/BATTLE/kind26_1.tid"));
  EXPECT_EQ(dbBattlePartWordKind(28), DbBattlePartKind::Texture);
  EXPECT_EQ(dbBattlePartWordKind(58), DbBattlePartKind::Request);
  EXPECT_EQ(dbBattlePartWordKind(73), DbBattlePartKind::Player);
  // Loads are counted by bank, not by player: words 2 and 3 take one each, word 9 takes four, then
  // come three pairs, five for 37 to 41 and fifteen for 59 to 73. That is 32 loads for 29 players.
  ASSERT_EQ(animLoads.size(), 2u + 4 + 2 + 2 + 2 + 5 + 15);
  EXPECT_EQ(animLoads.front(), std::make_pair(4, 0));
  // The index runs from 0 within a kind, so the last of fifteen is 14.
  EXPECT_EQ(animLoads.back(), std::make_pair(10, 14));
}

TEST_F(DbCore, HooksThatAreNotThereAreLoggedOnceAndLoadingGoesOn) {
  addSample();
  // Made before the block, because creation already reports missing hooks.
  qvtest::LogCapture log;
  ASSERT_TRUE(dbCoreCreate());
  ASSERT_TRUE(framesUntilReady());
  for (const char* what : {"the sprite-animation players", "the battle-interface part loaders", "the script loader",
                           "the UI sprite table", "the save image", "the game-data script commands"}) {
    size_t n = 0;
    // Adds 1 for each log line that holds the message, so 0 means it was never reported and 2 that
    // it was repeated.
    for (const std::string& line : log.lines()) n += line.find("nothing is registered for " + std::string(what) + " yet") != std::string::npos;
    EXPECT_EQ(n, 1u) << what;
  }
  // What the missing hooks would have made reads as null, although the block is ready.
  EXPECT_EQ(dbGetMenuCirclePlayer(), nullptr);
  EXPECT_EQ(dbGetGlobalScript(0), nullptr);
}

TEST_F(DbCore, RegisteredHooksAreCalledAtTheirSteps) {
  addSample();
  static int cleared = 0, commands = 0, sprites = 0, released = 0;
  static std::vector<std::string> scripts;
  // Statics keep their values between runs of the test, so they start from zero here.
  cleared = commands = sprites = released = 0;
  scripts.clear();
  DbStateHooks state;
  state.clearSaveData = [] { ++cleared; };
  state.registerScriptCommands = [] { ++commands; };
  dbSetStateHooks(state);
  DbUiHooks ui;
  ui.spriteTableInit = [] { ++sprites; };
  dbSetUiHooks(ui);
  DbScriptHooks s;
  s.load = [](int32_t volume, const char* path, int32_t priority, uint32_t flags) {
    // Joins volume, path, priority and flags without separators, so one string comparison checks
    // all four arguments.
    scripts.push_back(std::to_string(volume) + path + std::to_string(priority) + std::to_string(flags));
    // A made-up handle that is compared but not read. The entry is already added, so the first is
    // 0x100 and not null, and the thirteenth is 0x100 * 13.
    return reinterpret_cast<Stcm2LoaderSlot*>(static_cast<uintptr_t>(0x100 * scripts.size()));
  };
  s.release = [](Stcm2LoaderSlot*) { ++released; };
  dbSetScriptHooks(s);
  ASSERT_TRUE(dbCoreCreate());
  // Save data and script commands are dealt with inside create, before any file has arrived; the
  // sprite table waits until loading has ended.
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(commands, 1);
  ASSERT_TRUE(framesUntilReady());
  EXPECT_EQ(sprites, 1);
  ASSERT_EQ(scripts.size(), 13u);
  EXPECT_EQ(scripts[0], "0/global/script/EnemyPop/main.CL332");
  EXPECT_EQ(scripts[12], "1/BATTLE/PARTS/VS/SFeverEffect/main.CL332");
  EXPECT_EQ(dbGetGlobalScript(12), reinterpret_cast<Stcm2LoaderSlot*>(0x100 * 13));
  EXPECT_EQ(dbGetGlobalScript(13), nullptr);
  EXPECT_TRUE(dbCoreIsReady());
  EXPECT_EQ(sprites, 1) << "the after-load set-up runs once";
  dbCoreDestroy();
  // One release for each of the 13 scripts, made by destruction while the hooks are still
  // registered.
  EXPECT_EQ(released, 13);
}

TEST_F(DbCore, APlayerThatCannotBeMadeLeavesNoBlock) {
  dbSetAnimHooks(fakeAnimHooks());
  // Calls count from 0, so five players exist when the sixth fails. All five must be destroyed
  // before create returns false.
  gAnim.failAt = 5;
  EXPECT_FALSE(dbCoreCreate());
  EXPECT_FALSE(dbCoreExists());
  EXPECT_EQ(gAnim.destroyed, 5);
}

TEST_F(DbCore, TheFrameTaskRunsTheNoticeStepWhileTheBlockExists) {
  // The task framework must exist before the block, since creation adds the frame task to it.
  ASSERT_EQ(gtfInit(), 0);
  static int steps = 0, closes = 0;
  steps = closes = 0;
  DbStateHooks state;
  state.missionNoticeStep = [] { ++steps; };
  // The hook itself must clear the window, because closing is what takes the notice away.
  state.missionNoticeClose = [] {
    ++closes;
    dbGetNoticeState()->window = nullptr;
  };
  dbSetStateHooks(state);
  ASSERT_TRUE(dbCoreCreate());
  EXPECT_EQ(steps, 1) << "the task's creation call runs the step too";
  PruvTaskManager* m = gtfGetManager();
  ASSERT_EQ(m->GetChildCount(gtfWork()), 1);
  EXPECT_STREQ(m->GetTaskName(m->GetFirstChild(gtfWork())), "DbCoreExec");
  EXPECT_EQ(m->GetTaskPriority(m->GetFirstChild(gtfWork())), -99);
  // Tasks made during the frame first run in the pass after their parents ran.
  for (int pass = 0; pass < 4; ++pass) m->Run(nullptr, kPruvTaskRun);
  // One step was counted at creation, so the four passes added two.
  EXPECT_EQ(steps, 3);
  // The address only has to be non-null to count as an open notice; it is not used as a window.
  dbGetNoticeState()->window = &steps;
  dbHoldMissionNotice(true);
  EXPECT_TRUE(dbIsMissionNoticeHeld());
  EXPECT_EQ(closes, 1) << "holding closes an open notice";
  dbHoldMissionNotice(false);
  EXPECT_FALSE(dbIsMissionNoticeHeld());
  dbCoreDestroy();
  // The task leaves the list during the next pass, not at the moment of destruction.
  m->Run(nullptr, kPruvTaskRun);
  EXPECT_EQ(m->GetChildCount(gtfWork()), 0);
  gtfTerm();
}

TEST_F(DbCore, FlagsAchievementsAndASecondCreate) {
  ASSERT_TRUE(dbCoreCreate());
  // Refused while a block exists; the first one stays in use for the rest of the test.
  EXPECT_FALSE(dbCoreCreate());
  EXPECT_EQ(dbGetSaveImageSize(), 878576u);
  ASSERT_NE(dbGetSaveImage(), nullptr);
  // Reads the last byte, 878576 - 1, which shows that the image is zeroed to its end.
  EXPECT_EQ(dbGetSaveImage()[878575], 0);
  dbSetSaving(true);
  EXPECT_TRUE(dbIsSaving());
  dbSetSaving(false);
  EXPECT_FALSE(dbIsSaving());
  // Valid numbers run from 1 to 37, so 0 and 38 are just outside. Number 37 is valid but fails
  // next for want of an achievement object.
  EXPECT_FALSE(dbUnlockTrophy(0));
  EXPECT_FALSE(dbUnlockTrophy(38));
  EXPECT_FALSE(dbUnlockTrophy(37)) << "no achievement object: nothing was unlocked";
  trophyCreate(160, 0);
  EXPECT_TRUE(dbUnlockTrophy(37));
  EXPECT_TRUE(dbUnlockTrophy(1));
  // Only the two successful unlocks are queued; the three refused before the object existed left
  // nothing behind.
  EXPECT_EQ(trophyGet()->GetQueuedCount(), 2);
  trophyDestroy();
  ASSERT_NE(dbGetPlayClock(), nullptr);
  ASSERT_NE(dbGetRunClock(), nullptr);
}

}  // namespace
