// The portrait work wrapper without a GPU: lip levels and expressions, voice lip sync on a fake voice
// clock, the layout mapping, the motion table over the real file manager (a pack written by the
// project's pack writer), face set-up and tear-down.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PortraitFixture.h"
#include "PortraitMotionWriter.h"
#include "SoundTableWriter.h"
#include "TempDataFolder.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/sound/MmClip.h"
#include "platform/os/Clock.h"
#include "portrait/control/MpControl.h"
#include "portrait/motion/MpMotion.h"
#include "portrait/work/MpWork.h"
#include "runtime/util/CrtRandom.h"

namespace portraittest {
namespace {

// Drives portrait work objects by hand, so that time, voice position and file arrival move only
// when a test moves them. The fake clocks read gWorkClockUs and gVoiceMs, which the tests set
// directly or step with tick(). Work installs those clocks and destroys the faces that prepared()
// hands out. WorkFiles adds a temporary pack behind the file manager, and there a test pumps
// completions before it looks at a result. In both, a face is created, given a texture and
// prepared, in that order, before updates or expressions reach it.
MpTextureBinding gWorkTexture{};
uint64_t gWorkClockUs = 0;
uint64_t workClock() { return gWorkClockUs; }
int64_t gVoiceMs = 0;
// Refuses a null voice without writing *ms. Any other handle is only compared with null, so a test
// can pass the address of a plain variable as its voice.
bool voiceClock(mmPlayHandle* voice, int64_t* ms) {
  if (voice == nullptr) return false;
  *ms = gVoiceMs;
  return true;
}

// Owns the faces listed in faces_. A face held by an MpWork is not in that list and goes with
// mpWorkRelease instead, so a face must never be in both places or it would be destroyed twice.
class Work : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    gWorkClockUs = 5'000'000'000ull;  // far from 0: the portrait clock is relative to its first reading
    mpWorkSetClock(workClock);
    mpWorkSetVoiceClock(voiceClock);
  }
  void TearDown() override {
    // Faces go first, while the runtime set up by RuntimeTest still stands.
    for (MpFace* f : faces_) mpDestroyFace(f);
    mpWorkSetClock(nullptr);
    mpWorkSetVoiceClock(nullptr);
    RuntimeTest::TearDown();
  }
  // Returns a face ready for updates, or null if creation failed, so callers assert on the result.
  // The fixed seed makes random draws repeat from run to run.
  MpFace* prepared(const PortraitFaceDocument& d) {
    crtSrand(3);
    MpFace* f = make(d);
    EXPECT_NE(f, nullptr) << mpGetErrorReason();
    if (f == nullptr) return nullptr;
    // Recorded before preparation, so TearDown destroys the face even when mpPrepareFace fails.
    faces_.push_back(f);
    mpSetFaceTexture(f, &gWorkTexture);
    EXPECT_EQ(mpPrepareFace(f), 1) << mpGetErrorReason();
    return f;
  }
  // One frame is 16,667 us, about a sixtieth of a second. Sixty of them make 1,000,020 us, which
  // is 1000 whole milliseconds.
  static void tick(int32_t frames = 1) { gWorkClockUs += 16'667ull * static_cast<uint64_t>(frames); }

  std::vector<MpFace*> faces_;
};

TEST_F(Work, LipLevelsAndExpressionWeightsFollowTheWeightRule) {
  // A level is divided by 1200 and limited to 1.0: 600 gives 0.5 and 5000 gives 1.0. A small
  // positive result is raised to 0.4, so level 1 gives 0.4 and not 1/1200. Zero stays zero, and
  // -600 gives -0.5, so the floor does not apply to that negative level.
  const std::pair<int32_t, float> cases[] = {{0, 0.0f}, {1, 0.4f}, {600, 0.5f}, {1200, 1.0f}, {5000, 1.0f},
                                              {-600, -0.5f}};
  for (const auto& [level, weight] : cases) EXPECT_FLOAT_EQ(mpLipValueToWeight(level), weight) << level;
  EXPECT_EQ(mpClampLipLevel(-3), 0);
  EXPECT_EQ(mpClampLipLevel(1300), 1200);
  EXPECT_EQ(mpWorkSwap32(0x11223344u), 0x44332211u);
}

TEST_F(Work, ExpressionNumbersOutsideOneToThirtyOneSendZeroWeights) {
  PortraitFaceDocument d = documentOf(39);
  // With 32 expressions, 31 is the last valid index and 32 the first one past the end. The masks
  // are resized to the same length.
  d.expressions.resize(32, qvtools::portraitEmptyExpression());
  for (std::vector<uint8_t>& m : d.exprMasks) m.resize(32, 0);
  MpFace* f = prepared(d);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->numExpr, 32);
  // Copies the weights the blend is heading for, not the ones currently shown, so no update has to
  // run before the comparison.
  auto sent = [f] { return std::vector<float>(f->exprBlend.to, f->exprBlend.to + f->numExpr); };
  std::vector<float> want(32, 0.0f);
  mpWorkSetExpression(f, 31, 0.2f);
  want[31] = 0.4f;  // the weight rule
  EXPECT_EQ(sent(), want);
  EXPECT_EQ(f->exprBlend.duration, 100);
  for (int32_t number : {0, 32, 77, -1}) {
    // Expression 31 is set to full weight first in each round. The zeros checked below must
    // therefore come from the refused number, not from weights that were already clear.
    mpWorkSetExpression(f, 31, 1.0f);
    mpWorkSetExpression(f, number, 1.0f);
    EXPECT_EQ(sent(), std::vector<float>(32, 0.0f)) << number;
  }
  // A face of sixteen expressions gets sixteen weights: number 20 is past them and sends zeros.
  MpFace* small = prepared(documentOf(39));
  ASSERT_NE(small, nullptr);
  mpWorkSetExpression(small, 20, 1.0f);
  EXPECT_EQ(std::vector<float>(small->exprBlend.to, small->exprBlend.to + 16), std::vector<float>(16, 0.0f));
}

TEST_F(Work, AnUnchangedMouthShapeIsAppliedOnEveryFifthFrameAndANewOneAtOnce) {
  MpFace* f = prepared(documentOf(39));
  ASSERT_NE(f, nullptr);
  qvtools::LipSyncDocument doc;
  doc.frames.resize(60);
  for (int32_t i = 0; i < 60; ++i) {
    doc.frames[i].shape = i < 30 ? qvtools::LipShape::A : qvtools::LipShape::I;
    doc.frames[i].level = i < 30 ? 600 : 1200;
  }
  const std::string text = qvtools::writeLipSync(doc);
  MpWork w;
  mpWorkInit(&w);
  MpVoiceLip& lip = w.lip.voice;
  EXPECT_FALSE(mpWorkUpdateLipSync(&lip, f));  // no voice
  lip.data = mmClipCreate(text.data(), text.size());
  ASSERT_NE(lip.data, nullptr);
  int dummyVoice = 0;
  lip.voice = reinterpret_cast<mmPlayHandle*>(&dummyVoice);
  // The voice stands still through all eleven calls, so each one sees the same shape and level.
  gVoiceMs = 0;
  std::vector<int32_t> applied;
  for (int32_t frame = 1; frame <= 11; ++frame) {
    ASSERT_TRUE(mpWorkUpdateLipSync(&lip, f));
    // The repeat count is back at 1 on a call that applies the shape. Calls 2 to 5 only count up,
    // and call 6 applies it again.
    if (lip.repeat == 1) applied.push_back(frame);
  }
  EXPECT_EQ(applied, (std::vector<int32_t>{1, 6, 11}));
  EXPECT_FLOAT_EQ(f->exprBlend.to[7], 0.5f);  // A opens mouth slot 3 (expression 7) at level 600
  EXPECT_EQ(lip.level, 600);

  gVoiceMs = 700;  // frame 48: shape I
  // This is the twelfth call, one after the shape was applied at call 11. An unchanged shape would
  // have to wait until call 16, so a count of 1 here shows that the change cut the wait short.
  ASSERT_TRUE(mpWorkUpdateLipSync(&lip, f));
  EXPECT_EQ(lip.repeat, 1u);
  EXPECT_EQ(lip.lastShape, 1);
  EXPECT_EQ(lip.prevLevel, 600);
  EXPECT_FLOAT_EQ(f->exprBlend.to[5], 1.0f);
  // The slot opened by the earlier shape gets a target of zero, so the two mouth shapes do not
  // stay open together.
  EXPECT_EQ(f->exprBlend.to[7], 0.0f);
  mmClipDestroy(lip.data);
}

TEST_F(Work, ClipDataNeedsItsSamplesInsideTheBlockAndARate) {
  std::vector<uint8_t> data(44 + 10, 0);
  auto put = [&](size_t at, uint32_t v) {
    // Writes the highest byte first: 30 is stored as 0, 0, 0, 30.
    for (int i = 0; i < 4; ++i) data[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  // The rate sits at byte 28 and the sample count at byte 40. The samples follow the 44-byte
  // header, so ten of them need exactly 54 bytes; the calls below with 53 and 43 bytes fail.
  put(28, 30);
  put(40, 10);
  MpClip clip{};
  ASSERT_TRUE(mpLipTrackInit(&clip, data.data(), static_cast<uint32_t>(data.size()), 0.6f));
  EXPECT_EQ(clip.rate, 30);
  EXPECT_EQ(clip.count, 10);
  EXPECT_EQ(clip.samples, data.data() + 44);
  EXPECT_FLOAT_EQ(clip.gain, 0.6f);
  EXPECT_FALSE(mpLipTrackInit(&clip, data.data(), static_cast<uint32_t>(data.size()) - 1, 0.6f));
  EXPECT_FALSE(mpLipTrackInit(&clip, data.data(), 43, 0.6f));
  EXPECT_FALSE(mpLipTrackInit(&clip, nullptr, 100, 0.6f));
  put(28, 0);
  EXPECT_FALSE(mpLipTrackInit(&clip, data.data(), static_cast<uint32_t>(data.size()), 0.6f));
}

TEST_F(Work, TheLayoutMapsOntoTheScreenAndTheRenderResolution) {
  MpWork w;
  mpWorkInit(&w);
  w.layoutW = 1280;
  w.layoutH = 720;
  int32_t screen[4], render[4];
  mpWorkMapRect(&w, 0, 0, 1.0f, false, screen);
  EXPECT_EQ(std::vector<int32_t>(screen, screen + 4), (std::vector<int32_t>{0, 0, 960, 544}));
  mpWorkRenderRect(screen, 2.0f, render);
  EXPECT_EQ(std::vector<int32_t>(render, render + 4), (std::vector<int32_t>{0, 0, 1920, 1088}));
  int32_t zero[4], one[4], unscaled[4];
  mpWorkMapRect(&w, 0, 0, 0.0f, true, zero);
  // A scale of 0 counts as 1, so it does not collapse the rectangle. With the flag false the scale
  // is ignored, as the call with 3.0 shows.
  mpWorkMapRect(&w, 0, 0, 1.0f, true, one);
  EXPECT_EQ(std::vector<int32_t>(zero, zero + 4), std::vector<int32_t>(one, one + 4));
  mpWorkMapRect(&w, 0, 0, 3.0f, false, unscaled);
  EXPECT_EQ(std::vector<int32_t>(unscaled, unscaled + 4), std::vector<int32_t>(screen, screen + 4));
  // Scale 2 grows about the centre (y is the lower edge, negated); the portrait's own rectangle
  // (640 x 720 at 320) lands at 240.
  int32_t twice[4];
  // The width doubles from 960 to 1920 about the centre at 480, so the left edge lies at 480 - 960
  // = -480.
  mpWorkMapRect(&w, 0, 0, 2.0f, true, twice);
  EXPECT_EQ(std::vector<int32_t>(twice, twice + 4), (std::vector<int32_t>{-480, 272, 1920, 1088}));
  w.layoutW = 640;
  // The pose and the offset add up: 20 + 300 = 320 layout units, times 960 / 1280 gives 240. The
  // width becomes 640 * 0.75 = 480.
  w.poseX = 20.0f;
  w.offsetX = 300.0f;
  mpWorkMapRect(&w, 0, 0, 1.0f, true, screen);
  EXPECT_EQ(std::vector<int32_t>(screen, screen + 4), (std::vector<int32_t>{240, 0, 480, 544}));
}

class WorkFiles : public Work {
 protected:
  void SetUp() override {
    Work::SetUp();
    qvtools::PortraitMotionDocument loop = qvtools::portraitMotionExample();
    qvtools::PortraitMotionDocument once = loop;
    // Without a loop range this copy can run to its end, which the entry test needs to reach the
    // done state.
    once.loopStart = once.loopEnd = 0;
    const qvtest::PackFiles files = {
        {"EVENT/MP/0001/face.mpb", qvtools::writePortraitFace(documentOf(39))},
        {"EVENT/MP/0001/anm/0001.amb", qvtools::writePortraitMotion(loop)},
        {"EVENT/MP/0001/anm/0002.amb", qvtools::writePortraitMotion(once)},
        {"EVENT/MP/0003/face.mpb", qvtest::bytesOf("not a face")},
    };
    // The pack must exist before the archive is bound. Entry names in it have no leading slash,
    // while the requests in the tests do.
    ASSERT_TRUE(data_.writePack("data/GAME", files));
    ASSERT_TRUE(fsoInit(nullptr, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeGame, "app0:/data/GAME.CPK", 0, 0, 0));
  }
  void TearDown() override {
    // The file manager stops before the base fixture is torn down. The folder in data_ lasts
    // longer still, since members are destroyed after TearDown.
    fsoTerm();
    Work::TearDown();
  }
  // File completions until `done`; false after 10 s (a broken file layer, not a slow one).
  template <typename F>
  bool pump(F done) {
    // The limit uses the real monotonic clock, because the fake one stands still unless a test
    // calls tick() and would never end the wait.
    const uint64_t limit = platform::os::monotonicMicros() + 10'000'000;
    while (!done()) {
      if (platform::os::monotonicMicros() > limit) return false;
      fsoUpdate();
      platform::os::sleepMicros(200);
    }
    return true;
  }
  // Loads the test face into the work through the file manager and prepares it.
  bool loadFace(MpWork& w, const char* path) {
    if (!mpWorkLoadFace(&w, kFsoVolumeGame, path, 2)) return false;
    // A cleared request only says that loading is over, not that it worked, so the caller still
    // has to check the result.
    if (!pump([&] { return w.faceRequest == nullptr; })) return false;
    return mpWorkFreeFaceData(&w);
  }

  qvtest::TempDataFolder data_;
};

TEST_F(WorkFiles, MotionEntriesRunFromRequestToDone) {
  MpWork w;
  mpWorkInit(&w);
  ASSERT_TRUE(mpWorkAllocMotionTable(&w, kMpWorkMotionEntries));
  ASSERT_TRUE(loadFace(w, "/EVENT/MP/0001/face.mpb"));
  crtSrand(3);
  mpSetFaceTexture(w.face, &gWorkTexture);
  ASSERT_EQ(mpPrepareFace(w.face), 1);

  MpWorkMotionEntry& e = w.motionTable[0];
  e.id = 2;
  ASSERT_TRUE(mpWorkLoadMotion(&e, kFsoVolumeGame, "/EVENT/MP/0001/anm/0002.amb", 2));
  EXPECT_EQ(e.loading, 1);
  e.blend = 1;
  e.loop = 0;
  e.state = kMpEntryRequested;
  mpWorkUpdate(&w);
  EXPECT_EQ(e.state, kMpEntryRequested);  // waits for its file
  ASSERT_TRUE(pump([&] { return e.loading == 0; }));
  ASSERT_NE(e.data, nullptr);
  // Requested, started and playing in one pass once the file is there.
  std::vector<int8_t> states{e.state};
  // The frame limit turns an entry that never finishes into a failed comparison instead of an
  // endless loop. Only changes of state are recorded, so the list does not depend on the length of
  // the motion.
  for (int32_t frame = 0; frame < 600 && e.state != kMpEntryDone; ++frame) {
    tick();
    mpWorkUpdate(&w);
    if (e.state != states.back()) states.push_back(e.state);
  }
  EXPECT_EQ(states, (std::vector<int8_t>{kMpEntryRequested, kMpEntryPlaying, kMpEntryEnded, kMpEntryDone}));
  EXPECT_EQ(e.counter, 0);
  EXPECT_NE(e.motion, nullptr);

  // A looping entry plays until the face's motion is replaced.
  MpWorkMotionEntry& l = w.motionTable[1];
  l.id = 1;
  ASSERT_TRUE(mpWorkLoadMotion(&l, kFsoVolumeGame, "/EVENT/MP/0001/anm/0001.amb", 2));
  l.blend = 1;
  l.loop = 1;
  l.state = kMpEntryRequested;
  ASSERT_TRUE(pump([&] { return l.loading == 0; }));
  for (int32_t frame = 0; frame < 400; ++frame) {
    tick();
    mpWorkUpdate(&w);
    ASSERT_EQ(l.state, kMpEntryPlaying) << frame;
  }
  mpWorkStopMotion(&w);
  // Stopping does not end the entry at once, so up to 60 frames are allowed for it to leave the
  // playing state. The done state then takes one more update.
  for (int32_t frame = 0; frame < 60 && l.state == kMpEntryPlaying; ++frame) {
    tick();
    mpWorkUpdate(&w);
  }
  EXPECT_EQ(l.state, kMpEntryEnded);
  mpWorkUpdate(&w);
  EXPECT_EQ(l.state, kMpEntryDone);

  mpWorkRelease(&w);
  EXPECT_EQ(w.face, nullptr);
  EXPECT_EQ(w.motionTable, nullptr);
  EXPECT_EQ(w.motionCount, 0);
  mpWorkRelease(&w);  // finds nothing left
}

TEST_F(WorkFiles, MissingAndBrokenFilesFailWithoutAFace) {
  MpWork w;
  mpWorkInit(&w);
  ASSERT_TRUE(mpWorkAllocMotionTable(&w, 4));
  EXPECT_FALSE(mpWorkLoadFace(&w, kFsoVolumeGame, "/EVENT/MP/0002/face.mpb", 2));
  EXPECT_EQ(w.faceRequest, nullptr);
  EXPECT_FALSE(mpWorkLoadMotion(&w.motionTable[0], kFsoVolumeGame, "/EVENT/MP/0002/anm/0001.amb", 2));
  EXPECT_EQ(w.motionTable[0].loading, 0);
  EXPECT_FALSE(loadFace(w, "/EVENT/MP/0003/face.mpb"));
  EXPECT_EQ(w.face, nullptr);
  EXPECT_FALSE(mpWorkSetupFace(&w));
  // A request released before it arrives is dropped with its buffer.
  ASSERT_TRUE(mpWorkLoadMotion(&w.motionTable[1], kFsoVolumeGame, "/EVENT/MP/0001/anm/0001.amb", 2));
  mpWorkResetMotionEntry(&w.motionTable[1]);
  EXPECT_EQ(w.motionTable[1].request, nullptr);
  EXPECT_EQ(w.motionTable[1].id, -1);
  // Gives a late completion twenty chances to arrive; the entry must still hold no data
  // afterwards.
  for (int32_t i = 0; i < 20; ++i) fsoUpdate();
  EXPECT_EQ(w.motionTable[1].data, nullptr);
  mpWorkRelease(&w);
}

TEST_F(Work, SetUpRemembersTheEnabledPartsByTheirKeys) {
  PortraitFaceDocument d = documentOf(39);
  d.parts[2].enabled = 0;  // key 3
  d.parts.push_back(qvtools::portraitPart(40, 0));
  MpWork w;
  mpWorkInit(&w);
  const std::vector<uint8_t> bytes = qvtools::writePortraitFace(d);
  w.face = mpWorkCreateFace(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_NE(w.face, nullptr) << mpGetErrorReason();
  // Set-up needs a drawable texture; without one it answers false and leaves the face unprepared.
  EXPECT_FALSE(mpWorkSetupFace(&w));
  crtSrand(3);
  mpSetFaceTexture(w.face, &gWorkTexture);
  ASSERT_EQ(mpPrepareFace(w.face), 1);
  mpWorkReadParamDefaults(&w);
  EXPECT_EQ(w.paramCount, 4);
  // Defaults are indexed by part key, not by position: the disabled third part clears entry 3,
  // while entry 2 stays 1. The added part lands at entry 40.
  EXPECT_EQ(w.paramDefault[0], 1);
  EXPECT_EQ(w.paramDefault[2], 1);
  EXPECT_EQ(w.paramDefault[3], 0);
  EXPECT_EQ(w.paramDefault[40], 1);
  EXPECT_EQ(w.paramDefault[1], 0);
  mpWorkRelease(&w);
  EXPECT_EQ(w.face, nullptr);
}

TEST_F(Work, ThePortraitClockStartsAtOneAndSurvivesTheWrap) {
  gWorkClockUs = 123'456'789ull;
  mpWorkSetClock(workClock);
  EXPECT_EQ(mpWorkGetTimeMs(), 1u);
  tick(60);
  EXPECT_EQ(mpWorkGetTimeMs(), 1001u);
  // 2^32 ms later the count wraps; a face's update still sees time moving on.
  MpFace* f = prepared(documentOf(39));
  ASSERT_NE(f, nullptr);
  // Moves the count from 1001 to 2^32 - 5, which is 0xFFFFFFFB. The next frame adds 16 whole
  // milliseconds and carries it past the wrap to 11.
  gWorkClockUs += ((uint64_t{1} << 32) - 1001u - 5u) * 1000ull;
  const uint32_t before = mpWorkGetTimeMs();
  EXPECT_EQ(before, 0xFFFFFFFBu);
  EXPECT_EQ(mpUpdateFace(f, before), 1);
  tick(1);
  const uint32_t after = mpWorkGetTimeMs();
  EXPECT_LT(after, before);
  EXPECT_EQ(mpUpdateFace(f, after), 1);
}

}  // namespace
}  // namespace portraittest
