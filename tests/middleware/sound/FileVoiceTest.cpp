// Voice files that are no cue of the sound core: found in the sound archive beside the cues, decoded
// and played to the end on an output stream of their own, paused and stopped like cues; unreadable or
// damaged files end in the error status with the reason logged.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "At9Writer.h"
#include "FakeSoundEngine.h"
#include "LogCapture.h"
#include "SoundProjectFixture.h"
#include "middleware/cri/CriFs.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/sound/AtomLayer.h"
#include "middleware/sound/FileVoice.h"
#include "middleware/sound/MmCore.h"
#include "middleware/sound/MmPlay.h"
#include "middleware/sound/XactCore.h"
#include "platform/os/Clock.h"
#include "runtime/memory/LibKelt.h"
#include "runtime/memory/MlMemory.h"

namespace {

constexpr const char* kVoice = "/VOICE/BATTLE/00128901.at9";
constexpr const char* kDamaged = "/VOICE/BATTLE/00128902.at9";
constexpr const char* kSecond = "/VOICE/BATTLE/00128501.at9";

std::unique_ptr<platform::audio::VoiceDecoder> nullDecoder() {
  return platform::audio::createVoiceDecoder(platform::audio::DecoderBackend::Null);
}

// The core on a fake engine with the test project, and two ".at9" voices beside it in the archive:
// 0.1 s of sound and one cut short.
class FileVoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtools::At9Draft d;
    d.totalSamples = 4800;
    std::vector<uint8_t> damaged = qvtools::writeAt9(d);
    damaged.resize(damaged.size() - 100);
    ASSERT_TRUE(qvtest::writeSoundArchive(data_, {{std::string(kVoice + 1), qvtools::writeAt9(d)},
                                                  {std::string(kSecond + 1), qvtools::writeAt9(d)},
                                                  {std::string(kDamaged + 1), damaged}}));
    ASSERT_TRUE(atomLayerStart());
    XactCore::Instance()->Update();
    ASSERT_EQ(binderCreate(&binder_), 0);
    uint32_t bindId = 0;
    ASSERT_EQ(criFsBinder_BindCpk(binder_, nullptr, "app0:/data/SOUND.CPK", nullptr, 0, &bindId), 0);
    fileVoiceSetDecoder(nullDecoder);
    player_ = criAtomExPlayer_Create(nullptr, nullptr, 0);
    ASSERT_NE(player_, nullptr);
  }
  void TearDown() override {
    fileVoiceSetDecoder(nullptr);
    atomLayerStop();
    binderDestroy(binder_);
  }
  // Runs the frame steps until the status leaves `from` (at most five seconds); the status then.
  int32_t runWhile(int32_t from) {
    for (int i = 0; i < 2500 && atomPlayerGetStatus(player_) == from; ++i) {
      atomExecuteMain();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return atomPlayerGetStatus(player_);
  }

  qvtest::FakeSoundEngineScope engine_;
  qvtest::TempDataFolder data_;
  CriFsBinderHn binder_ = nullptr;
  AtomPlayer* player_ = nullptr;
};

TEST_F(FileVoiceTest, AVoiceFileBesideTheCuesIsFoundWithItsOwnSize) {
  CriFsBinderFileInfo info{};
  bool found = false;
  binderFindFile(binder_, kVoice, &info, &found);
  EXPECT_TRUE(found);
  EXPECT_GT(info.size, 1u) << "the pack's size, not a cue's";
  binderFindFile(binder_, "/VOICE/BATTLE/00128903.at9", &info, &found);
  EXPECT_FALSE(found);
  binderFindFile(binder_, "/VOICE_EN/EVENT/x.wav", &info, &found);
  EXPECT_TRUE(found) << "cues still answer first";
  EXPECT_EQ(info.size, 1u);
}

TEST_F(FileVoiceTest, WithASilentCoreEverySoundIsThereButOnlyThePacksOwnFilesAreVoices) {
  atomLayerStop();
  qvtest::fakeSoundEngine().failInitialize = true;
  ASSERT_TRUE(atomLayerStart());
  ASSERT_FALSE(XactCore::Instance()->IsInitialised());
  player_ = criAtomExPlayer_Create(nullptr, nullptr, 0);
  ASSERT_NE(player_, nullptr);
  constexpr const char* kMusic = "/BGM/001.at9";  // no cue, no file: played without a sound
  CriFsBinderFileInfo info{};
  bool found = false;
  binderFindFile(binder_, kMusic, &info, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(info.size, 1u);
  qvtest::LogCapture log;
  criAtomExPlayer_SetFile(player_, binder_, kMusic);
  EXPECT_FALSE(fileVoiceOwns(player_));
  criAtomExPlayer_Start(player_);
  EXPECT_EQ(atomPlayerGetStatus(player_), kAtomStatusStopped);
  EXPECT_FALSE(log.contains("cannot be read"));
  // A voice the pack holds still plays on its own output.
  criAtomExPlayer_SetFile(player_, binder_, kVoice);
  ASSERT_TRUE(fileVoiceOwns(player_));
  criAtomExPlayer_Start(player_);
  EXPECT_EQ(atomPlayerGetStatus(player_), kAtomStatusPlaying);
}

TEST_F(FileVoiceTest, ItPlaysToTheEndAndHoldsWhilePaused) {
  atomPlayerPause(player_, 1);  // players start paused, as the sound interface starts them
  criAtomExPlayer_SetFile(player_, binder_, kVoice);
  ASSERT_TRUE(fileVoiceOwns(player_));
  criAtomExPlayer_Start(player_);
  EXPECT_EQ(atomPlayerGetStatus(player_), kAtomStatusPlaying);
  for (int i = 0; i < 100; ++i) {
    atomExecuteMain();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(atomPlayerGetStatus(player_), kAtomStatusPlaying) << "0.2 s paused and not over";
  EXPECT_EQ(fileVoicePlayedMs(player_), 0);
  atomPlayerPause(player_, 0);
  EXPECT_EQ(runWhile(kAtomStatusPlaying), kAtomStatusStopped);
  EXPECT_GE(fileVoicePlayedMs(player_), 100);

  // It plays again from the start, and a stop ends it at once.
  criAtomExPlayer_Start(player_);
  EXPECT_EQ(atomPlayerGetStatus(player_), kAtomStatusPlaying);
  atomPlayerStopNoRelease(player_);
  EXPECT_EQ(atomPlayerGetStatus(player_), kAtomStatusStopped);

  // Choosing a cue takes the player off the file.
  criAtomExPlayer_SetFile(player_, binder_, "/VOICE_EN/EVENT/x.wav");
  EXPECT_FALSE(fileVoiceOwns(player_));
}

// On the frame-driven clock a voice ends when its length of game time has passed, not when the device
// has played it: frames slower than the device still see all of it, faster ones see it end in time.
TEST_F(FileVoiceTest, OnTheFrameClockAVoiceLastsItsLengthOfGameTime) {
  platform::os::setFrameDrivenClock(true);
  criAtomExPlayer_SetFile(player_, binder_, kVoice);
  criAtomExPlayer_Start(player_);
  for (int i = 0; i < 150; ++i) {  // 0.3 s of the device's time, none of the game's
    atomExecuteMain();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(atomPlayerGetStatus(player_), kAtomStatusPlaying) << "0.1 s long, no game time passed";
  for (int frame = 0; frame < 5; ++frame) platform::os::advanceFrameDrivenClock(60.0f);
  EXPECT_EQ(atomPlayerGetStatus(player_), kAtomStatusPlaying) << "83 ms";
  platform::os::advanceFrameDrivenClock(60.0f);
  EXPECT_EQ(atomPlayerGetStatus(player_), kAtomStatusStopped) << "100 ms";
  platform::os::setFrameDrivenClock(false);
}

// A bank cue that ends by itself follows the same rule: the sample's voices are cues, and what waits for
// them (a speaker's mouth, a line) sees all of each however fast the device plays it. Music that loops
// plays on.
TEST_F(FileVoiceTest, OnTheFrameClockACueLastsItsLengthOfGameTime) {
  platform::os::setFrameDrivenClock(true);
  criAtomExPlayer_SetFile(player_, binder_, "/VOICE_EN/EVENT/x.wav");  // 0.3 s
  ASSERT_FALSE(fileVoiceOwns(player_));
  criAtomExPlayer_Start(player_);
  for (int i = 0; i < 300 && atomPlayerGetStatus(player_) != kAtomStatusPlaying; ++i) {
    atomExecuteMain();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (int i = 0; i < 250; ++i) {  // 0.5 s of the device's time, none of the game's
    atomExecuteMain();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(atomPlayerGetStatus(player_), kAtomStatusPlaying) << "0.3 s long, no game time passed";
  for (int frame = 0; frame < 17; ++frame) platform::os::advanceFrameDrivenClock(60.0f);
  EXPECT_EQ(atomPlayerGetStatus(player_), kAtomStatusPlaying) << "283 ms";
  platform::os::advanceFrameDrivenClock(60.0f);
  EXPECT_EQ(atomPlayerGetStatus(player_), kAtomStatusStopped) << "300 ms";
  atomPlayerStopNoRelease(player_);

  criAtomExPlayer_SetFile(player_, binder_, "/BGM/music.wav");  // loops
  criAtomExPlayer_Start(player_);
  for (int i = 0; i < 300 && atomPlayerGetStatus(player_) != kAtomStatusPlaying; ++i) {
    atomExecuteMain();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (int frame = 0; frame < 120; ++frame) platform::os::advanceFrameDrivenClock(60.0f);
  EXPECT_EQ(atomPlayerGetStatus(player_), kAtomStatusPlaying) << "music loops on";
  atomPlayerStopNoRelease(player_);
  platform::os::setFrameDrivenClock(false);
}

TEST_F(FileVoiceTest, DamagedAndUndecodableFilesEndInTheErrorStatus) {
  qvtest::LogCapture log;
  criAtomExPlayer_SetFile(player_, binder_, kDamaged);
  criAtomExPlayer_Start(player_);
  EXPECT_EQ(atomPlayerGetStatus(player_), kAtomStatusError);
  EXPECT_TRUE(log.contains("cannot be decoded", qv::LogLevel::Warn));

  // The codec cannot decode the writer's filler superframes.
  fileVoiceSetDecoder(nullptr);
  log.clear();
  criAtomExPlayer_SetFile(player_, binder_, kVoice);
  criAtomExPlayer_Start(player_);
  EXPECT_EQ(atomPlayerGetStatus(player_), kAtomStatusError);
  EXPECT_TRUE(log.contains("superframe 0", qv::LogLevel::Warn));
  // Asked for again (the next scene plays it again), it is not reported again this run.
  log.clear();
  for (int i = 0; i < 3; ++i) {
    criAtomExPlayer_SetFile(player_, binder_, kVoice);
    criAtomExPlayer_Start(player_);
    EXPECT_EQ(atomPlayerGetStatus(player_), kAtomStatusError);
  }
  EXPECT_FALSE(log.contains("cannot be decoded"));

  // Neither a cue nor a file: nothing to play, as before.
  criAtomExPlayer_SetFile(player_, binder_, "/VOICE/BATTLE/00128903.at9");
  EXPECT_FALSE(fileVoiceOwns(player_));
  criAtomExPlayer_Start(player_);
  EXPECT_EQ(atomPlayerGetStatus(player_), kAtomStatusStopped);
}

}  // namespace

namespace {

// The game's voice players over the real middleware and the sound archive.
class FileVoicePlayers : public FileVoiceTest {
 protected:
  void SetUp() override {
    FileVoiceTest::SetUp();
    ASSERT_EQ(mlMemory::Setup(2 << 20, 256, 8 << 20, 256), 0);
    ASSERT_TRUE(fsoInit(nullptr, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeSound, "app0:/data/SOUND.CPK", 0, 0, 0));
    ASSERT_TRUE(mmCoreInit(mlMemory::GetInterfaceAllocator(), mlMemory::GetResourceAllocator(), nullptr));
  }
  void TearDown() override {
    mmCoreTerm();
    fsoTerm();
    mlMemory::Release();
    FileVoiceTest::TearDown();
  }
  static void frames(int n) {
    for (int i = 0; i < n; ++i) {
      mmUpdate(60.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
};

TEST_F(FileVoicePlayers, ANewVoiceCutsTheOneSpeakingAndEachEndsOnItsOwn) {
  ASSERT_GT(fsoGetFileSize(kFsoVolumeSound, kVoice), 1u);
  mmPlayHandle* first = mmVoicePlay(kFsoVolumeSound, kVoice, -1, 0, 0);
  ASSERT_NE(first, nullptr);
  frames(3);
  EXPECT_EQ(mmHandleGetState(first), kMmPlaying);
  EXPECT_EQ(mmVoiceIsPlaying(-1), 1);

  mmVoiceStopAll(0);
  mmPlayHandle* second = mmVoicePlay(kFsoVolumeSound, kSecond, -1, 0, 0);
  ASSERT_NE(second, nullptr);
  frames(3);
  EXPECT_EQ(mmVoiceIsPlaying(-1), 1) << "only the new voice speaks";
  EXPECT_STREQ(mmHandleGetPath(second), kSecond);

  for (int i = 0; i < 1000 && mmVoiceIsPlaying(-1) != 0; ++i) frames(1);
  EXPECT_EQ(mmVoiceIsPlaying(-1), 0) << "0.1 s of voice ends and frees its player";
}

}  // namespace
