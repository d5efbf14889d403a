/*
 * Lip-sync text is parsed into clips and queried by frame and by time, and then a task plays a
 * voice together with such a clip. The parser tests need only the heap. The task tests also pack a
 * voice and a lip file into an archive and step the file manager, the tasks and the players once
 * per frame, in that order. The fake player's time and status drive the task: the time selects the
 * clip frame whose shape and level are reported, and a stopped status ends it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeSoundMiddleware.h"
#include "SoundTableWriter.h"
#include "TempDataFolder.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/sound/MmClip.h"
#include "middleware/sound/MmCore.h"
#include "middleware/sound/MmPlay.h"
#include "platform/os/Clock.h"
#include "runtime/memory/LibKelt.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

using qvtools::LipShape;

// 90 frames: shape cycles A I U E O, level = 10 x frame.
qvtools::LipSyncDocument sampleDocument() {
  qvtools::LipSyncDocument doc;
  doc.title = "v001";
  doc.speaker = "hero";
  doc.rate = 59.94f;
  doc.startTime[1] = 12;
  doc.note = "note";
  for (int f = 0; f < 90; ++f) {
    qvtools::LipSyncFrame frame;
    // The cast relies on the first five shapes being numbered 0 to 4, which is why the tests can
    // expect frame % 5.
    frame.shape = static_cast<LipShape>(f % 5);
    // Shapes repeat every five frames but levels do not, so a level identifies its frame: 600 can
    // only be frame 60.
    frame.level = 10 * f;
    doc.frames.push_back(frame);
  }
  return doc;
}

class MmClipTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mlMemory::Setup(1 << 20, 256, 4 << 20, 256), 0); }
  void TearDown() override { mlMemory::Release(); }

  static LipSyncData* parse(const std::string& text) { return mmClipCreate(text.data(), text.size()); }
};

TEST_F(MmClipTest, ShapesAndLevelsComeFromTheFrameOfTheTime) {
  LipSyncData* clip = parse(qvtools::writeLipSync(sampleDocument()));
  ASSERT_NE(clip, nullptr);
  EXPECT_STREQ(clip->title, "v001");
  EXPECT_STREQ(clip->speaker, "hero");
  EXPECT_NEAR(clip->rate, 59.94f, 1e-4);
  EXPECT_EQ(clip->time[1], 12);
  EXPECT_EQ(clip->frameCount, 90);
  struct Case {
    int64_t ms;
    int32_t frame;
  };
  // The data runs 100 ms ahead of the voice.
  const Case cases[] = {{0, 6}, {900, 60}, {16, 6}, {17, 7}, {1399, 89}};
  // The frame is (ms + 100) * 60 / 1000 rounded down: 16 ms gives 6.96, so 6, and 17 ms gives
  // 7.02, so 7. The clip is not an argument of mmClipFrameAt, so its own rate of 59.94 plays no
  // part.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(mmClipFrameAt(c.ms), c.frame);
    EXPECT_EQ(mmClipGetShapeAtTime(clip, c.ms), c.frame % 5);
    EXPECT_EQ(mmClipGetLevelAtTime(clip, c.ms), 10 * c.frame);
  }
  // Valid frames are 0 to 89; one past the end, far past it and negative all answer silence
  // instead of reading outside the data.
  for (int32_t frame : {90, 1000, -1}) {
    EXPECT_EQ(mmClipGetShape(clip, frame), kLipShapeSilence) << frame;
    EXPECT_EQ(mmClipGetLevel(clip, frame), kLipSilentLevel) << frame;
  }
  // 1400 ms is frame 90, the first one past the end.
  EXPECT_EQ(mmClipGetShapeAtTime(clip, 1400), kLipShapeSilence);
  EXPECT_TRUE(mmClipDestroy(clip));
  EXPECT_FALSE(mmClipDestroy(nullptr));
  EXPECT_EQ(mmClipGetShape(nullptr, 0), kLipShapeSilence);
  EXPECT_EQ(mmClipGetLevel(nullptr, 0), kLipSilentLevel);
}

TEST_F(MmClipTest, OddFrameLinesAreReadSafely) {
  qvtools::LipSyncDocument doc;
  doc.frames.resize(3);
  doc.frames[0].shapeText = "  a";  // lower case is no shape
  doc.frames[0].level = 300;
  doc.frames[1].shape = LipShape::O;
  doc.frames[1].level = 77;
  doc.frames[2].shapeText = "  I";
  doc.declaredCount = 6;  // more frames than lines
  std::string text = qvtools::writeLipSync(doc);
  text += "00:00:0\n";  // a line that ends before the shape and level columns
  text += "00:00:04   E";  // the shape but no level, and no line feed
  LipSyncData* clip = parse(text);
  ASSERT_NE(clip, nullptr);
  // An unknown shape gives 5 but keeps its level, as in frame 0. The line cut short gives 5 and 0,
  // the line without a level keeps its shape, and frame 5, which has no line at all, reads as 0
  // and 0.
  const std::pair<int32_t, int32_t> expected[] = {{5, 300}, {4, 77}, {1, 0}, {5, 0}, {3, 0}, {0, 0}};
  for (int32_t f = 0; f < 6; ++f) {
    EXPECT_EQ(mmClipGetShape(clip, f), expected[f].first) << "frame " << f;
    EXPECT_EQ(mmClipGetLevel(clip, f), expected[f].second) << "frame " << f;
  }
  mmClipDestroy(clip);

  // Headers without ';' count whole; a file without frames answers silence.
  clip = parse("title only\nspeaker\n60\n00:01:02\nnote\n0\n");
  ASSERT_NE(clip, nullptr);
  EXPECT_STREQ(clip->title, "title only");
  EXPECT_EQ(clip->time[1], 1);
  EXPECT_EQ(clip->time[2], 2);
  EXPECT_EQ(mmClipGetShape(clip, 0), kLipShapeSilence);
  EXPECT_EQ(mmClipGetLevel(clip, 0), kLipSilentLevel);
  mmClipDestroy(clip);

  // A count the heap cannot hold fails the parse.
  EXPECT_EQ(parse("a;\nb;\n1;\n00:00:00;\nc;\n2000000000;\n"), nullptr);
}

// The task that loads a lip file, starts the voice and follows it.
class ClipPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(1 << 20, 256, 4 << 20, 256), 0);
    ASSERT_EQ(gtfInit(), 0);
    const std::string lip = qvtools::writeLipSync(sampleDocument());
    ASSERT_TRUE(data_.writePack("data/SOUND", {{"VOICE_EN/EVENT/v.wav", qvtest::bytesOf("voice")},
                                               {"VOICE_EN/EVENT/lip/v.lip", qvtest::bytesOf(lip)}}));
    ASSERT_TRUE(fsoInit(nullptr, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeSound, "app0:/data/SOUND.CPK", 0, 0, 0));
    ASSERT_TRUE(mmCoreInit(mlMemory::GetInterfaceAllocator(), mlMemory::GetResourceAllocator(), nullptr));
  }
  // Tasks end first, while the players and the file manager they use are still there; the heap
  // goes last.
  void TearDown() override {
    gtfTerm();
    mmCoreTerm();
    fsoTerm();
    mlMemory::Release();
  }

  // One game frame: loads finish, tasks run, players update.
  static void frame() {
    // The order lets a task see a load in the frame that finishes it, and lets a voice the task
    // starts be updated in that same frame.
    fsoUpdate();
    gtfGetManager()->Run(nullptr, kPruvTaskRun);
    mmUpdate(60.0f);
  }
  // Frames until the voice player has started (or a limit).
  bool untilVoiceStarts() {
    for (int i = 0; i < 500; ++i) {
      frame();
      // No other voice plays in these tests, so the task's voice takes player 0.
      if (mmCoreGetVoicePlayers()[0].active != 0) return true;
      platform::os::sleepMicros(1000);
    }
    return false;
  }

  qvtest::FakeSoundMiddleware fake_;
  qvtest::TempDataFolder data_;
};

TEST_F(ClipPlayTest, TheTaskStartsTheVoiceWhenTheLipFileIsReadAndFollowsIt) {
  PruvTask* task = mmClipPlayStart(kFsoVolumeSound, "/VOICE_EN/EVENT/v.wav", kFsoVolumeSound,
                                   "/VOICE_EN/EVENT/lip/v.lip", 0, 0, 0);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(mmClipPlayGetShape(task), kLipShapeSilence) << "before the voice starts";
  ASSERT_TRUE(untilVoiceStarts());
  MmVoicePlayer& voice = mmCoreGetVoicePlayers()[0];
  EXPECT_EQ(fake_.of(voice.player).file, "/VOICE_EN/EVENT/v.wav");
  fake_.of(voice.player).timeMs = 400;  // frame 30
  frame();
  // Time 400 plus the 100 ms lead is frame 30: shape 30 % 5 = 0 and level 10 * 30 = 300.
  EXPECT_EQ(mmClipPlayGetShape(task), 0);
  EXPECT_EQ(mmClipPlayGetLevel(task), 300);
  EXPECT_FALSE(mmClipPlayIsDone(task));
  fake_.of(voice.player).status = 0;  // the voice ends
  // Tasks run before the players update, so the first frame releases the stopped player and the
  // task can notice that only in the second.
  frame();
  frame();
  EXPECT_TRUE(mmClipPlayIsDone(task));
  EXPECT_EQ(mmClipPlayGetShape(task), kLipShapeSilence);
  EXPECT_EQ(mmClipPlayGetShape(nullptr), kLipShapeSilence);
  EXPECT_EQ(mmClipPlayGetLevel(nullptr), kLipSilentLevel);
}

TEST_F(ClipPlayTest, AMissingLipFileStillLetsTheVoicePlay) {
  PruvTask* task = mmClipPlayStart(kFsoVolumeSound, "/VOICE_EN/EVENT/v.wav", kFsoVolumeSound,
                                   "/VOICE_EN/EVENT/lip/none.lip", 0, 0, 0);
  ASSERT_TRUE(untilVoiceStarts());
  // With a clip this time would give level 300, so the silent answer shows that none was loaded.
  fake_.of(mmCoreGetVoicePlayers()[0].player).timeMs = 400;
  frame();
  EXPECT_EQ(mmClipPlayGetShape(task), kLipShapeSilence);
  EXPECT_EQ(mmClipPlayGetLevel(task), kLipSilentLevel);
}

TEST_F(ClipPlayTest, ATaskEndedWhileItsLipFileLoadsLeavesTheLoadHarmless) {
  PruvTask* task = mmClipPlayStart(kFsoVolumeSound, "/VOICE_EN/EVENT/v.wav", kFsoVolumeSound,
                                   "/VOICE_EN/EVENT/lip/v.lip", 0, 0, 0);
  // Only the tasks run here; a whole frame() could let the load finish before the task is killed.
  gtfGetManager()->Run(nullptr, kPruvTaskRun);  // the load is queued
  gtfGetManager()->KillTask(task);
  for (int i = 0; i < 50; ++i) {
    frame();
    platform::os::sleepMicros(1000);
  }
  EXPECT_EQ(mmCoreGetVoicePlayers()[0].active, 0) << "no voice for an ended task";
}

}  // namespace
