/*
 * Drives the cue players over a fake sound engine, whose recorded calls show what would have been
 * heard, and checks the cue tables that turn a bank into names. A loaded bank is looked up in
 * those tables by the digest of its bytes; the handle keeps the position of its first name, and a
 * cue number counts on from there. The fixture writes both archives before it starts the layer,
 * then makes one player that its tests share. Taking the recorded calls also empties the record,
 * so tests take them once before the step they want to look at alone. The last test feeds
 * hand-made bytes straight to the table reader.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeClock.h"
#include "FakeSoundEngine.h"
#include "SoundProjectFixture.h"
#include "SoundTableWriter.h"
#include "middleware/sound/AtomLayer.h"
#include "middleware/sound/CueTables.h"
#include "platform/os/Md5.h"

namespace {

std::vector<uint8_t> bankA() { return qvtools::writeStandInAcb("A", {"tone", "tone_long"}); }
std::vector<uint8_t> bankB() { return qvtools::writeStandInAcb("B", {"tone_long"}); }

// The core on a fake engine, the project in the SOUND archive and cue tables for banks A and B in the
// SYSTEM archive.
class AtomLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qvtest::writeSoundArchive(data_));
    // The name list becomes tone, tone_long, tone_long: bank A owns entries 0 and 1, bank B starts
    // at 2.
    const qvtools::CueTableFiles t =
        qvtools::writeCueTables({{bankA(), {"tone", "tone_long"}}, {bankB(), {"tone_long"}}});
    ASSERT_TRUE(data_.writePack("data/SYSTEM", {{"SeHashIndex.dat", t.hashIndex},
                                                {"SeHashList.dat", t.hashList},
                                                {"WavNameList.dat", t.wavNameList}}));
    ASSERT_TRUE(atomLayerStart());
    XactCore::Instance()->Update();  // the streaming banks report ready
    player_ = criAtomExPlayer_Create(nullptr, nullptr, 0);
    ASSERT_NE(player_, nullptr);
    // Drops what start-up recorded, so a test sees only the calls it causes.
    qvtest::fakeSoundEngine().takeCalls();
  }
  void TearDown() override { atomLayerStop(); }

  AcbHandle* load(const std::vector<uint8_t>& bytes) {
    return criAtomExAcb_LoadAcbData(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, nullptr, nullptr, 0);
  }

  // Declared before the data folder, so the fake engine is built first and destroyed last;
  // TearDown stops the layer while both still exist.
  qvtest::FakeSoundEngineScope engine_;
  qvtest::TempDataFolder data_;
  AtomPlayer* player_ = nullptr;
};

TEST_F(AtomLayerTest, CueNumbersOfAListedBankPlayTheNamesFromItsFirstEntry) {
  AcbHandle* a = load(bankA());
  AcbHandle* b = load(bankB());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->firstName, 0);
  EXPECT_EQ(b->firstName, 2);
  struct Case {
    AcbHandle* bank;
    int32_t cue;
    const char* plays;  // null: silent
  };
  // The name played is entry firstName + cue: bank B's cue 0 is entry 2, and cue 1 would be entry
  // 3 of a list of three. Cue -1 would land on 2 - 1 = 1, bank A's tone_long.
  const Case cases[] = {
      {a, 0, "play SE/tone"},
      {a, 1, "play SE/tone_long"},
      {b, 0, "play SE/tone_long"},
      {b, 1, nullptr},   // past the name list
      {b, -1, nullptr},  // a negative cue id is refused, not taken as the previous bank's last name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cue);
    criAtomExPlayer_SetCueId(player_, c.bank, c.cue);
    criAtomExPlayer_Start(player_);
    const std::vector<std::string> calls = qvtest::fakeSoundEngine().takeCalls();
    if (c.plays != nullptr) {
      ASSERT_FALSE(calls.empty());
      EXPECT_EQ(calls.front(), c.plays);
      EXPECT_EQ(atomPlayerGetStatus(player_), kAtomStatusPlaying);
    } else {
      // Other engine calls are allowed here; only one that begins with "play" fails.
      for (const std::string& call : calls) EXPECT_NE(call.rfind("play", 0), 0u) << call;
      EXPECT_EQ(atomPlayerGetStatus(player_), kAtomStatusStopped);
    }
    // Ends the cue and drops the stop it records, so the next case's first call is its own play.
    atomPlayerStopNoRelease(player_);
    qvtest::fakeSoundEngine().takeCalls();
  }
  criAtomExAcb_Release(a);
  criAtomExAcb_Release(b);
}

TEST_F(AtomLayerTest, UnknownBanksGiveSilentHandlesAndIdenticalBanksEqualOnes) {
  // The project does have a cue called tone, but this bank's digest is in no table, so no name is
  // reached.
  const std::vector<uint8_t> unknown = qvtools::writeStandInAcb("C", {"tone"});
  AcbHandle* c = load(unknown);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->firstName, -1);
  criAtomExPlayer_SetCueId(player_, c, 0);
  criAtomExPlayer_Start(player_);
  EXPECT_FALSE(qvtest::fakeSoundEngine().called("play SE/tone"));
  EXPECT_EQ(atomPlayerGetStatus(player_), kAtomStatusStopped);

  // Two buffers with the same content: the digests must agree although the addresses and handles
  // differ.
  const std::vector<uint8_t> copy1 = bankA(), copy2 = bankA();
  AcbHandle* h1 = load(copy1);
  AcbHandle* h2 = load(copy2);
  EXPECT_NE(h1, h2);
  EXPECT_EQ(h1->firstName, h2->firstName);
  EXPECT_EQ(h1->digest, h2->digest);
  for (AcbHandle* h : {c, h1, h2}) criAtomExAcb_Release(h);
}

TEST_F(AtomLayerTest, ReleasingABankStopsItsPlayersAtOnce) {
  AcbHandle* a = load(bankA());
  criAtomExPlayer_SetCueId(player_, a, 1);
  criAtomExPlayer_Start(player_);
  qvtest::fakeSoundEngine().takeCalls();
  criAtomExAcb_Release(a);
  // Exactly one call, and an immediate stop; the player must also let go of the handle, which is
  // gone after the release.
  EXPECT_EQ(qvtest::fakeSoundEngine().takeCalls(), std::vector<std::string>{"stop SE/tone_long now"});
  EXPECT_EQ(player_->handle, nullptr);
  EXPECT_EQ(player_->started, 0);
}

TEST_F(AtomLayerTest, ANewSelectionEndsACueThePlayerStillHolds) {
  criAtomExPlayer_SetFile(player_, nullptr, "tone_long");
  criAtomExPlayer_Start(player_);
  qvtest::fakeSoundEngine().takeCalls();
  // Without the stop the old cue would sound on with nothing left to stop it.
  criAtomExPlayer_SetFile(player_, nullptr, "tone");
  // The stop is the only call: selecting a file plays nothing until the player is started.
  EXPECT_EQ(qvtest::fakeSoundEngine().takeCalls(), std::vector<std::string>{"stop SE/tone_long now"});
  EXPECT_EQ(player_->xact.cue, nullptr);
}

TEST_F(AtomLayerTest, PlayingTimeLeavesPausedIntervalsOut) {
  qvtest::FakeClock clock;
  EXPECT_EQ(atomPlayerGetTime(player_), 0) << "never started";
  criAtomExPlayer_SetFile(player_, nullptr, "tone");
  criAtomExPlayer_Start(player_);
  clock.advanceMillis(1000);
  EXPECT_EQ(atomPlayerGetTime(player_), 1000);
  atomPlayerPause(player_, 1);
  clock.advanceMillis(300);
  atomPlayerPause(player_, 1);  // pausing twice starts one interval
  clock.advanceMillis(200);
  EXPECT_EQ(atomPlayerGetTime(player_), 1000);
  atomPlayerPause(player_, 0);
  clock.advanceMillis(100);
  atomPlayerPause(player_, 0);  // resuming a running player adds nothing
  clock.advanceMillis(100);
  // 1700 ms on the clock less the 300 + 200 paused. Had the second pause restarted the interval,
  // only 200 would be left out and this would read 1500.
  EXPECT_EQ(atomPlayerGetTime(player_), 1200);
}

TEST_F(AtomLayerTest, The64PlayerRecordsRunOut) {
  std::vector<AtomPlayer*> made;
  for (AtomPlayer* p = criAtomExPlayer_Create(nullptr, nullptr, 0); p != nullptr;
       p = criAtomExPlayer_Create(nullptr, nullptr, 0))
    made.push_back(p);
  EXPECT_EQ(made.size() + 1, static_cast<size_t>(kAtomPlayerCount));  // the fixture holds one
  // With every record taken, the one just freed is the only one the next create can return.
  criAtomExPlayer_Destroy(made.back());
  EXPECT_EQ(criAtomExPlayer_Create(nullptr, nullptr, 0), made.back());
}

// The tables on their own ---------------------------------------------------------------------------

TEST(CueTables, TheScanRunsToTheEndOfTheListAndPartialRecordsAreLeftOut) {
  std::array<uint8_t, 16> d{};
  d[0] = 0x00;
  d[1] = 0x01;
  d[5] = 0x55;
  // Record 0 has prefix 0x0102, record 1 is the digest; the index sends prefix 0x0001 to record 0.
  std::vector<uint8_t> list(18 * 2 + 1, 0);
  list[0] = 0x01;
  list[1] = 0x02;
  list[16] = 9;
  for (size_t i = 0; i < 16; ++i) list[18 + i] = d[i];
  list[18 + 16] = 4;
  list[36] = 0xEE;  // a partial record
  const std::vector<uint8_t> index = {0, 0, 0, 0, 0xFF};  // two entries and a stray byte
  std::vector<uint8_t> names(64 * 2 + 10, 'n');             // no terminators: 64 characters each
  const CueTables t = cueTablesFromBytes(index.data(), index.size(), list.data(), list.size(), names.data(),
                                         names.size());
  EXPECT_EQ(t.hashIndex.size(), 2u);
  EXPECT_EQ(t.listCount(), 2u);
  ASSERT_EQ(t.names.size(), 2u);
  EXPECT_EQ(t.names[0], std::string(64, 'n'));
  // The scan starts at record 0, whose prefix differs, and must go on to record 1 for its value 4.
  EXPECT_EQ(t.find(d.data()), 4);
  // Prefix 0x0002 needs a third index entry, and there are only entries 0 and 1.
  d[1] = 0x02;  // a prefix beyond the index
  EXPECT_EQ(t.find(d.data()), -1);
  EXPECT_EQ(t.name(2), nullptr);
  EXPECT_EQ(t.name(-1), nullptr);
  const CueTables empty = cueTablesFromBytes(nullptr, 0, nullptr, 0, nullptr, 0);
  EXPECT_EQ(empty.find(d.data()), -1);
}

}  // namespace
