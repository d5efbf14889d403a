// The players of the multimedia core against a recording fake of the sound middleware.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FakeSoundMiddleware.h"
#include "middleware/sound/Atom3d.h"
#include "middleware/sound/MmCore.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/memory/LibKelt.h"
#include "runtime/memory/MlMemory.h"

namespace {

using qvtest::FakeAtomPlayer;

// The rate passed to each update, so 60 calls make one second of fade time.
constexpr float kFps = 60.0f;

// Slots 1 to 3 hold small banks loaded straight from memory, so neither files nor tasks are
// involved. The fake records what each player is told, and a test sets a player's status by hand
// to play the middleware's part.
class MmPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(2 << 20, 256, 8 << 20, 256), 0);
    ASSERT_TRUE(mmCoreInit(mlMemory::GetInterfaceAllocator(), mlMemory::GetResourceAllocator(), nullptr));
    for (int32_t slot : {1, 2, 3}) {
      const std::string bank = "bank" + std::to_string(slot);
      ASSERT_TRUE(mmBankLoadAcbData(slot, bank.data(), static_cast<uint32_t>(bank.size()), nullptr, nullptr));
    }
  }
  void TearDown() override {
    mmCoreTerm();
    mlMemory::Release();
  }

  // Leads from a handle to the fake's record of its player, which shows what the middleware was
  // told rather than what the core believes.
  FakeAtomPlayer& of(const mmPlayHandle* h) { return fake_.of(h->player); }
  static void frames(int n) {
    for (int i = 0; i < n; ++i) mmUpdate(kFps);
  }
  MmSePlayer* se() { return mmCoreGetSePlayers(); }
  MmBgmPlayer* bgm() { return mmCoreGetBgmPlayers(); }
  MmVoicePlayer* voice() { return mmCoreGetVoicePlayers(); }

  qvtest::FakeSoundMiddleware fake_;
};

TEST_F(MmPlayTest, AFullSetOfEffectsGivesWayOnlyToAHigherPriority) {
  struct Case {
    int lowIndex;  // one effect at priority 4, or -1
    int32_t newPriority;
    int taken;  // the player the new effect takes, or -1 for none
  };
  // The lowest priority gives way, and only to a strictly higher one. With all at 5, a new 5 gets
  // nothing and a new 6 takes the first player. With player 10 at 4, a new 5 takes that player,
  // but a new 4 gets nothing.
  const Case cases[] = {{-1, 5, -1}, {-1, 6, 0}, {10, 5, 10}, {10, 4, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "low " << c.lowIndex << " new priority " << c.newPriority);
    for (int i = 0; i < kMmSePlayers; ++i) {
      // Effects fill free players in order, so effect i must land on player i; the later checks by
      // index depend on it.
      mmPlayHandle* h = mmSePlaySimple(1, i, 0, 0, i == c.lowIndex ? 4 : 5);
      ASSERT_EQ(h, &se()[i]);
    }
    ASSERT_EQ(mmSePlaySimple(1, 100, 0, 0, 1), nullptr) << "all players busy with higher priorities";
    // Cleared so that the first recorded call is the new effect's doing, which proves the old
    // sound is cut before anything else happens.
    fake_.calls.clear();
    mmPlayHandle* h = mmSePlaySimple(1, 200, 0, 0, c.newPriority);
    if (c.taken < 0) {
      EXPECT_EQ(h, nullptr);
      EXPECT_TRUE(fake_.calls.empty());
    } else {
      ASSERT_EQ(h, &se()[c.taken]);
      EXPECT_EQ(fake_.calls.front(), "stopNow " + std::to_string(of(h).index)) << "the old sound is cut";
      EXPECT_EQ(of(h).cueId, 200);
    }
    mmSeStopAll(1);
    // A stopped player becomes free only in a later update, and the next case needs every player
    // free.
    frames(1);
    for (int i = 0; i < kMmSePlayers; ++i) ASSERT_EQ(se()[i].active, 0);
  }
}

TEST_F(MmPlayTest, AKeptEffectIsNeitherStolenNorStoppedByStopAll) {
  mmPlayHandle* kept = mmSePlay(1, 0, 0, 0, 1.0f, 1.0f, 0, /*held*/ 1, 0, 0);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->keep, 1);
  for (int i = 1; i < kMmSePlayers; ++i) ASSERT_NE(mmSePlaySimple(1, i, 0, 0, 0), nullptr);
  // Priority 9 beats all the others, so a player is certainly taken; it must not be the kept one.
  mmPlayHandle* h = mmSePlaySimple(1, 99, 0, 0, 9);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h, kept);
  mmSeStopAll(0);
  EXPECT_EQ(of(kept).stops, 0);
  // This includes the player just taken: its cut was an immediate stop, which the fake counts
  // apart in stopsNow.
  for (int i = 1; i < kMmSePlayers; ++i) EXPECT_EQ(of(&se()[i]).stops, 1) << i;
  frames(1);
  EXPECT_EQ(kept->active, 1);
  // -1 matches any bank and any cue, so the kept effect is the only one left.
  EXPECT_EQ(mmSeCountPlaying(-1, -1), 1);
}

TEST_F(MmPlayTest, ARestartFirstEffectRestartsTheSameCueInsteadOfTakingAPlayer) {
  mmPlayHandle* first = mmSePlayUnique(1, 42);
  ASSERT_NE(first, nullptr);
  // The null result does not mean failure here: the cue was restarted on the first handle, which
  // stays the one to use.
  EXPECT_EQ(mmSePlayUnique(1, 42), nullptr);
  EXPECT_EQ(of(first).starts, 2);
  EXPECT_EQ(of(first).stops, 1);
  EXPECT_EQ(mmSeCountPlaying(1, 42), 1);
}

TEST_F(MmPlayTest, EveryPlayerStartsSilentAndPausedAndSoundsOnceTheMiddlewareReportsPlaying) {
  // This is the status the fake gives to newly started sounds: 1 is preparing, 2 playing and 0
  // stopped.
  fake_.startStatus = 1;  // preparing
  mmPlayHandle* h = mmSePlay(1, 5, 0, 0, 0.5f, 0.5f, 0, 0, 0, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(of(h).paused, 1);
  EXPECT_EQ(of(h).volume, 0.0f);
  mmSetSeVolume(0.5f);
  frames(1);
  EXPECT_EQ(of(h).paused, 1) << "still preparing";
  of(h).status = 2;
  frames(1);
  EXPECT_EQ(of(h).paused, 0);
  EXPECT_FLOAT_EQ(of(h).volume, 0.25f);  // own volume x the effects' volume
  of(h).status = 0;
  frames(1);
  EXPECT_EQ(h->active, 0) << "a stopped sound is released";
}

TEST_F(MmPlayTest, AHeldSoundWaitsUntilTheCallerStartsIt) {
  fake_.startStatus = 1;
  mmPlayHandle* h = mmSePlay(1, 3, 0, 0, 1.0f, 1.0f, 0, /*held*/ 1, 0, 0);
  ASSERT_NE(h, nullptr);
  // The answer is 0 while the sound prepares, 1 once it can be started and -1 when it is no longer
  // held.
  EXPECT_EQ(mmHandleIsHeldReady(h), 0);
  EXPECT_FALSE(mmHandleStartHeld(h, 0));
  of(h).status = 2;
  frames(1);
  EXPECT_EQ(of(h).paused, 1) << "held sounds stay paused";
  EXPECT_EQ(mmHandleIsHeldReady(h), 1);
  EXPECT_TRUE(mmHandleStartHeld(h, 0));
  // Starting a held sound only lifts the hold; the next update unpauses it and sets its volume.
  frames(1);
  EXPECT_EQ(of(h).paused, 0);
  EXPECT_FLOAT_EQ(of(h).volume, 1.0f);
  EXPECT_EQ(mmHandleIsHeldReady(h), -1);
}

TEST_F(MmPlayTest, EndingALoopLetsAHeldPlayerSoundOnlyOnceItIsReady) {
  EXPECT_EQ(mmHandleIsLoopPlaying(nullptr), -1);
  EXPECT_EQ(mmHandleEndLoop(nullptr, 0), -1);
  fake_.startStatus = 1;
  mmPlayHandle* h = mmSePlay(1, 3, 0, 0, 1.0f, 1.0f, 0, /*held*/ 1, 0, 0);
  ASSERT_NE(h, nullptr);
  // The result is 0 whether the end came too early or took effect, so only mmHandleIsLoopPlaying
  // tells the two apart.
  EXPECT_EQ(mmHandleEndLoop(h, 0), 0);
  EXPECT_EQ(mmHandleIsLoopPlaying(h), 0) << "an early end changes nothing";
  of(h).status = 2;
  frames(1);
  EXPECT_EQ(mmHandleIsLoopPlaying(h), 1);
  EXPECT_EQ(mmHandleEndLoop(h, 0), 0);
  frames(1);
  EXPECT_EQ(of(h).paused, 0);
  EXPECT_EQ(mmHandleIsLoopPlaying(h), -1);
}

TEST_F(MmPlayTest, NewNormalMusicFadesTheOldOutOverTheFadeTime) {
  mmPlayHandle* a = mmBgmPlayBankSimple(2, 0, 0, 0);
  ASSERT_EQ(a, &bgm()[0]);
  // One second is longer than the 0.8 s fade, so the first music is at full volume before the
  // second begins.
  frames(60);
  ASSERT_FLOAT_EQ(a->volume, 1.0f) << "music fades in from silence";
  mmPlayHandle* b = mmBgmPlayBankSimple(3, 0, 0, 0);
  ASSERT_EQ(b, &bgm()[1]);
  frames(1);
  EXPECT_EQ(a->state, kMmFadingOut);
  EXPECT_FLOAT_EQ(b->volume, 0.0f);
  frames(24);  // 0.4 s: half way
  // Half of the 48 fade frames have passed; the tolerance of 0.03 allows for one step of 1/48,
  // about 0.021.
  EXPECT_NEAR(a->volume, 0.5f, 0.03f);
  EXPECT_NEAR(b->volume, 0.5f, 0.03f);
  EXPECT_NEAR(of(a).volume, a->volume, 1e-6) << "the middleware hears the faded volume";
  frames(24);
  EXPECT_NEAR(a->volume, 0.0f, 1e-6);
  // Silence comes before the stop: 49 frames after the change the old music is at zero but still
  // running.
  EXPECT_EQ(of(a).stops, 0);
  frames(3);  // the last step, the stop once silent, the release once the middleware reports it
  EXPECT_EQ(of(a).stops, 1);
  EXPECT_EQ(a->active, 0);
  EXPECT_NEAR(b->volume, 1.0f, 0.05f);
}

TEST_F(MmPlayTest, AVoiceDucksTheMusicToHalfWithinAFifthOfASecondTimesTwoAndItRecovers) {
  mmPlayHandle* music = mmBgmPlayBankSimple(2, 0, 0, 0);
  frames(60);
  ASSERT_FLOAT_EQ(mmGetBgmDuckFactor(), 1.0f);
  mmPlayHandle* v = mmVoicePlayBank(3, 0, -1, 0, 0);
  ASSERT_EQ(v, &voice()[0]);
  int ducked = 0;
  // The frame limit keeps a factor that never falls from hanging the test.
  while (mmGetBgmDuckFactor() > 0.5f && ducked < 100) {
    frames(1);
    ++ducked;
  }
  EXPECT_LE(ducked, 24 + 2) << "0.4 s and the frame the voice starts in";
  EXPECT_FLOAT_EQ(mmGetBgmDuckFactor(), 0.5f);
  // The music's own volume stays 1.0 and is multiplied by the duck factor of 0.5.
  EXPECT_FLOAT_EQ(of(music).volume, 0.5f);
  of(v).status = 0;  // the voice ends
  int recovered = 0;
  while (mmGetBgmDuckFactor() < 1.0f && recovered < 200) {
    frames(1);
    ++recovered;
  }
  // The recovery is about three times slower than the fall: the same 0.5 takes 75 frames instead
  // of 24.
  EXPECT_NEAR(recovered, 75, 3) << "about 1.25 s back to full";
  EXPECT_FLOAT_EQ(of(music).volume, 1.0f);
}

TEST_F(MmPlayTest, AVoiceUnderAPriorityVoiceIsHeardAtTheDuckLevel) {
  mmPlayHandle* plain = mmVoicePlayBank(1, 0, 0, 0, 0);
  mmPlayHandle* priority = mmVoicePlayBank(2, 0, 1, 1, 0);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(priority, nullptr);
  frames(2);
  // No music is involved: a priority voice lowers the other voice to the same level that music is
  // ducked to.
  EXPECT_FLOAT_EQ(of(plain).volume, 0.5f);
  EXPECT_FLOAT_EQ(of(priority).volume, 1.0f);
}

TEST_F(MmPlayTest, AVoiceForABusyPlayerWaitsForItsSoundToEnd) {
  mmPlayHandle* first = mmVoicePlayBank(1, 0, 2, 0, 0);
  ASSERT_EQ(first, &voice()[2]);
  frames(1);
  // The third argument names the player, where -1 lets the core choose. The same handle comes
  // back, so it now stands for the queued request too.
  EXPECT_EQ(mmVoicePlayBank(2, 0, 2, 0, 0), first) << "queued on the same player";
  EXPECT_EQ(of(first).stops, 1);
  frames(1);  // released, then the queued request starts
  EXPECT_EQ(first->active, 1);
  // The handle is the same, so the bank's data pointer is what shows that the second request is
  // playing.
  EXPECT_EQ(first->data, mmCoreGetBanks()[2].data);
  EXPECT_EQ(mmVoiceIsPlaying(2), 1);
  EXPECT_EQ(mmVoiceIsPlaying(-1), 1);
  EXPECT_EQ(mmVoiceIsPlaying(4), 0);
}

TEST_F(MmPlayTest, StopAllWaitsForEveryPlayerAndNeverStartsQueuedMusic) {
  mmPlayHandle* normal = mmBgmPlayBankSimple(1, 0, 0, 0);
  mmPlayHandle* jingle = mmBgmPlayBankSimple(2, 0, 1, 0);
  ASSERT_NE(normal, nullptr);
  ASSERT_NE(jingle, nullptr);
  mmPlayHandle* kept = mmSePlay(1, 0, 0, 0, 1.0f, 1.0f, 0, 1, 0, 0);
  frames(2);
  // Both players sound: the jingle is cut and the new music waits for it.
  EXPECT_EQ(mmBgmPlayBankSimple(3, 0, 0, 0), nullptr);
  // The waiting music is stored in the jingle's player and would start when that player is
  // released.
  EXPECT_EQ(bgm()[1].pending.used, 1);
  const int jingleStarts = of(jingle).starts;
  // No update is run by the test before the checks, so the call itself must see every player
  // through to its release.
  EXPECT_EQ(mmCoreStopAll(), 0);
  EXPECT_EQ(normal->active, 0);
  EXPECT_EQ(jingle->active, 0);
  EXPECT_EQ(kept->active, 0) << "kept sounds stop too";
  EXPECT_EQ(of(jingle).starts, jingleStarts) << "the queued music never started";
  frames(3);
  EXPECT_EQ(jingle->active, 0) << "nor afterwards: queuing stays off";
}

TEST_F(MmPlayTest, ReleasingABankReleasesEveryPlayerThatPlaysFromIt) {
  mmPlayHandle* e = mmSePlaySimple(2, 0, 0, 0, 0);
  mmPlayHandle* v = mmVoicePlayBank(2, 0, -1, 0, 0);
  mmPlayHandle* m = mmBgmPlayBankSimple(2, 0, 0, 0);
  mmPlayHandle* other = mmSePlaySimple(1, 0, 0, 0, 0);
  // The players must be free when this returns, with no frame in between, because their bank goes
  // away with it. They are therefore stopped immediately rather than in the normal way.
  EXPECT_TRUE(mmBankRelease(2));
  for (mmPlayHandle* h : {e, v, m}) {
    EXPECT_EQ(h->active, 0);
    EXPECT_EQ(of(h).stopsNow, 1);
  }
  EXPECT_EQ(other->active, 1);
  EXPECT_FALSE(mmBankIsLoaded(2));
  EXPECT_EQ(mmSePlaySimple(2, 0, 0, 0, 0), nullptr) << "an empty slot plays nothing";
  EXPECT_FALSE(mmBankRelease(256));
  EXPECT_FALSE(mmBankRelease(-1));
}

TEST_F(MmPlayTest, MixSettingsAreClampedAndTypesComeFromTheExtension) {
  const std::pair<float, float> volumes[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.3f, 0.3f}};
  for (const auto& [in, out] : volumes) {
    mmSetSeVolume(in);
    EXPECT_FLOAT_EQ(mmGetSeVolume(), out) << in;
  }
  // The level is 1 minus the amount, with the amount clamped to 0 to 1: 0.25 gives 0.75, -1 counts
  // as 0 and gives 1, and 2 counts as 1 and gives 0.
  const std::pair<float, float> ducks[] = {{0.25f, 0.75f}, {-1.0f, 1.0f}, {2.0f, 0.0f}};
  for (const auto& [amount, level] : ducks) {
    mmSetDuckAmount(amount);
    EXPECT_FLOAT_EQ(mmGetDuckLevel(), level) << amount;
  }
  const std::pair<const char*, int32_t> types[] = {
      {"/se/SystemSE.acb", 1}, {"a.AWB", 2},       {"x.adx", 3},   {"voice.hca", 4}, {"BGM_mx.HCA", 5},
      {"bgmMX.hca", 5},        {"movie.usm", 6},   {"v.at9", 7},   {"noext", 8},     {"a.wav", 8},
      {"dir.acb/file", 8},     {"mix.hca", 4},
  };
  // Extensions match in either case. An hca name ending in mx is type 5, so mix.hca stays 4, and
  // the dot in dir.acb/file belongs to a folder, so that path has no extension and gets 8.
  for (const auto& [path, type] : types) EXPECT_EQ(mmDataTypeOfPath(path), type) << path;
}

// 3D ------------------------------------------------------------------------------------------------------

TEST_F(MmPlayTest, OnlyTheLastListenerValueOfAFrameReachesTheMiddleware) {
  // One frame passes first so that listener updates left from the setup are not counted.
  frames(1);
  fake_.calls.clear();
  mm3dListenerSetPosition(1, 2, 3, 0);
  mm3dListenerSetPosition(4, 5, 6, 0);
  mm3dListenerSetPosition(7, 8, 9, 1);  // only listener 0 exists
  frames(1);
  frames(1);  // nothing changed: no update
  std::vector<std::string> listener;
  for (const std::string& c : fake_.calls)
    if (c.rfind("listener", 0) == 0) listener.push_back(c);
  // Exactly one entry shows that the first position was overwritten before the update and that the
  // second frame sent nothing.
  EXPECT_EQ(listener, std::vector<std::string>{"listener 4 5 6"});
}

TEST_F(MmPlayTest, PositionedEffectsGetOneSourceAndFlushItWhenChanged) {
  // The third argument asks for a 3D source, which is attached before the call returns.
  mmPlayHandle* placed = mmSePlaySimple(1, 0, 1, 0, 0);
  mmPlayHandle* plain = mmSePlaySimple(1, 1, 0, 0, 0);
  ASSERT_TRUE(mmHandleHas3d(placed));
  EXPECT_TRUE(of(placed).has3d);
  EXPECT_FALSE(mmHandleHas3d(plain));
  EXPECT_EQ(mm3dAttachSource(placed), -1) << "one source per player";
  mm3dSourceSetPosition(placed, 10, 0, 0);
  mm3dSourceSetPosition(plain, 10, 0, 0);  // marks values nothing uses
  fake_.calls.clear();
  frames(1);
  // Only the placed effect has a source to flush, so the position given to the plain one adds no
  // update.
  EXPECT_EQ(fake_.sourceUpdates, 1);
  EXPECT_EQ(placed->source3d->position.x, 10.0f);
  frames(1);
  EXPECT_EQ(fake_.sourceUpdates, 1) << "unchanged sources are not flushed";
  mmHandleRelease(placed);
  EXPECT_FALSE(mmHandleHas3d(placed));
}

}  // namespace
