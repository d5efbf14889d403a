// Motion files and motion playback: loading either byte order and every version, the checks that
// refuse a damaged file, looping and release, cross-fades with per-part fade curves, and the update's
// edge times.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "PortraitFixture.h"
#include "PortraitMotionWriter.h"
#include "portrait/control/MpControl.h"
#include "portrait/motion/MpMotion.h"
#include "runtime/util/CrtRandom.h"

namespace portraittest {
namespace {

using qvtools::PortraitMotionDocument;

// Writes the document as file bytes and loads them. The bytes are gone when this returns, so the
// motion must not point into them. A refused document gives null, with the cause left in
// mpGetError; a loaded motion is the caller's to free.
MpMotion* load(const PortraitMotionDocument& d) {
  const std::vector<uint8_t> bytes = qvtools::writePortraitMotion(d);
  return mpLoadMotion(bytes.data(), bytes.size());
}

// A version-5 motion at 100 frames a second whose head x track holds the frame number, so the sampled
// position can be read off the head rotation; every mix 0 (the motion replaces the face's values).
PortraitMotionDocument counting(int32_t frames, int32_t loopStart, int32_t loopEndInFile) {
  PortraitMotionDocument d = qvtools::portraitMotionDocument(5, 16, 3, frames);
  // At 100 frames a second one frame lasts 10 ms, so 250 ms after the start is position 25.
  d.rate = 100.0f;
  d.loopStart = loopStart;
  // The file stores the end of the loop as one past its last frame; the loader keeps one less, so
  // 20 becomes 19.
  d.loopEnd = loopEndInFile;
  for (int32_t f = 0; f < frames; ++f) d.tracks[0][static_cast<size_t>(f)] = static_cast<float>(f);
  return d;
}

using MotionFile = RuntimeTest;

TEST_F(MotionFile, ByteOrderTwinsGiveIdenticalFrames) {
  MpMotion* a = load(qvtools::portraitMotionExample(qv::Endian::Little));
  MpMotion* b = load(qvtools::portraitMotionExample(qv::Endian::Big));
  ASSERT_NE(a, nullptr) << mpGetErrorReason();
  ASSERT_NE(b, nullptr) << mpGetErrorReason();
  EXPECT_EQ(a->bigEndian, 0);
  EXPECT_EQ(b->bigEndian, 1);
  EXPECT_EQ(a->frameNum, 60);
  EXPECT_EQ(a->loopStart, 10);
  EXPECT_EQ(a->loopEnd, 19);
  // Bytes are compared, not rounded values: the byte order may change nothing at all in the loaded
  // numbers.
  EXPECT_EQ(std::memcmp(&a->settings, &b->settings, sizeof a->settings), 0);
  EXPECT_EQ(std::memcmp(a->extra, b->extra, sizeof a->extra), 0);
  EXPECT_FLOAT_EQ(a->extra[1], 0.75f);
  for (int32_t f = 0; f < a->frameNum; ++f) {
    EXPECT_EQ(std::memcmp(a->frame[f].value, b->frame[f].value, sizeof a->frame[f].value), 0) << f;
    EXPECT_EQ(std::memcmp(a->frame[f].variant, b->frame[f].variant, sizeof a->frame[f].variant), 0) << f;
    EXPECT_EQ(std::memcmp(a->frame[f].expr, b->frame[f].expr, 4 * 16), 0) << f;
  }
  EXPECT_FLOAT_EQ(a->frame[40].value[kMpMvClosure], 1.0f);
  EXPECT_FLOAT_EQ(a->frame[59].expr[5], 1.0f);
  EXPECT_EQ(mpFreeMotion(a), 1);
  EXPECT_EQ(mpFreeMotion(b), 1);
  EXPECT_EQ(mpFreeMotion(nullptr), 0);
}

TEST_F(MotionFile, TracksFillTheirFrameValuesInEveryVersion) {
  struct Case {
    int32_t version;
    int32_t tracks;
  };
  // The track counts differ by version, so this list also checks that the writer produced the
  // layout meant for each one.
  for (const Case c : {Case{0, 82}, Case{1, 82}, Case{2, 80}, Case{4, 48}, Case{5, 49}}) {
    PortraitMotionDocument d = qvtools::portraitMotionDocument(c.version, 16, 3, 4);
    ASSERT_EQ(static_cast<int32_t>(d.tracks.size()), c.tracks) << c.version;
    // Every track holds its own number plus the frame / 10, so each value shows where it landed.
    for (size_t t = 0; t < d.tracks.size(); ++t)
      for (size_t f = 0; f < 4; ++f) d.tracks[t][f] = static_cast<float>(t) + 0.1f * static_cast<float>(f);
    // Variants are whole numbers, so their tracks get 100 plus the kind in place of a value with a
    // fraction; kind 9 must then read 109. The versions before 2 are left out, since they load
    // without variants.
    if (c.version >= 2)
      for (int32_t k = 0; k < kMpPartKinds; ++k)
        for (float& v : d.tracks[static_cast<size_t>(qvtools::portraitMotionVariantTrack(d, k))]) v = 100.0f + k;
    if (c.version >= 2) d.settings = qvtools::portraitDefaultSettings();
    MpMotion* m = load(d);
    ASSERT_NE(m, nullptr) << c.version << ": " << mpGetErrorReason();
    const MpMotionFrame& f = m->frame[2];
    // Twelve fixed tracks come first, then the expressions, the parts and the pose. With 16
    // expressions and 3 parts, the last expression is track 27, the last part track 30 and the
    // third pose value track 33; frame 2 adds 0.2 to each.
    const int32_t e = m->exprTracks, p = m->partTracks;
    EXPECT_FLOAT_EQ(f.value[kMpMvClosure + 1], 11.2f) << c.version;
    EXPECT_FLOAT_EQ(f.expr[e - 1], 12.0f + e - 1 + 0.2f) << c.version;
    EXPECT_FLOAT_EQ(f.value[kMpMvPart + p - 1], 12.0f + e + p - 1 + 0.2f) << c.version;
    EXPECT_FLOAT_EQ(f.value[kMpMvPose + 2], 12.0f + e + p + 2 + 0.2f) << c.version;
    if (c.version < 2) {
      // Before version 2: face-default settings, no variants, every mix 0, the whole motion loops.
      for (int32_t k = 0; k < kMpPartKinds; ++k) EXPECT_EQ(f.variant[k], 0);
      for (int32_t i = kMpMvEyeMix; i <= kMpMvExprMix; ++i) EXPECT_EQ(f.value[i], 0.0f) << i;
      EXPECT_EQ(m->loopStart, 0);
      // Four frames give 4 - 2 = 2, the last position that playback samples.
      EXPECT_EQ(m->loopEnd, 2);
      EXPECT_EQ(m->settings.blinkKindWeight[0], 5);
    } else {
      EXPECT_EQ(f.variant[9], 109) << c.version;
      // Mixes are limited to 0..1 and filled in the file's order: pose, eye, closure, expression.
      for (int32_t i = kMpMvEyeMix; i <= kMpMvExprMix; ++i) EXPECT_FLOAT_EQ(f.value[i], 1.0f) << i;
    }
    // The fourth pose value exists from version 5 on and is the one track by which 49 exceeds 48;
    // older files leave it at 0.
    EXPECT_FLOAT_EQ(f.value[kMpMvPose + 3], c.version >= 5 ? 12.0f + e + p + 3 + 0.2f : 0.0f);
    EXPECT_EQ(m->settings.swayEnabled[2], 1);
    mpFreeMotion(m);
  }
}

TEST_F(MotionFile, TheStoredLoopSectionStaysInsideTheFrames) {
  struct Case {
    int32_t start, end;  // as in the file
    int32_t wantStart, wantEnd;
  };
  // The end is lowered by one and kept within 0 to frameNum - 2, so 90 becomes 58. A start behind
  // the end is pulled back to it, as 15 with end 11, but one past the frames, as 70, becomes 0.
  // With INT32_MIN, taking one off before limiting would overflow.
  for (const Case c : {Case{10, 20, 10, 19}, Case{15, 12, 11, 11}, Case{70, 90, 0, 58}, Case{-5, 0, 0, 0},
                       Case{0, 49, 0, 48}, Case{INT32_MIN, INT32_MIN, 0, 0}}) {
    MpMotion* m = load(counting(60, c.start, c.end));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->loopStart, c.wantStart) << c.start << " " << c.end;
    EXPECT_EQ(m->loopEnd, c.wantEnd) << c.start << " " << c.end;
    mpFreeMotion(m);
  }
}

TEST_F(MotionFile, InfoGivesTheEndTheWrapperWaitsFor) {
  MpMotion* a = load(counting(60, 0, 49));
  MpMotion* b = load(counting(60, 0, 59));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(mpGetMotionInfo(a, 0), 60);
  EXPECT_EQ(mpGetMotionInfo(a, 1), 0);
  // The reported end is the stored one plus 2: the file's 49 is kept as 48 and reported as 50. For
  // the whole motion, 58 + 2 is the frame count again.
  EXPECT_EQ(mpGetMotionInfo(a, 2), 50);
  EXPECT_EQ(mpGetMotionInfo(b, 2), 60);
  EXPECT_EQ(mpGetMotionInfo(a, 3), -1);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);
  mpFreeMotion(a);
  mpFreeMotion(b);
}

TEST_F(MotionFile, DamagedFilesAreRefusedAsBadData) {
  struct Case {
    const char* what;
    void (*damage)(PortraitMotionDocument&);
  };
  // Each entry spoils one thing in a small document that would otherwise load, so a refusal can be
  // put down to that entry. The track count, for example, says 48 where the file has 49, and the
  // frame count says 5 where it has 4.
  const Case cases[] = {
      {"magic", [](PortraitMotionDocument& d) { d.magicField = 0x41424344; }},
      {"version above 5", [](PortraitMotionDocument& d) { d.version = 6; }},
      {"track count", [](PortraitMotionDocument& d) { d.trackNumField = 48; }},
      {"part tracks above 131",
       [](PortraitMotionDocument& d) { d = qvtools::portraitMotionDocument(5, 16, 132, 4); }},
      {"one frame", [](PortraitMotionDocument& d) { d = qvtools::portraitMotionDocument(5, 16, 3, 1); }},
      {"frames past the end", [](PortraitMotionDocument& d) { d.frameNumField = 5; }},
      {"rate not a number", [](PortraitMotionDocument& d) { d.rate = std::nanf(""); }},
  };
  for (const Case& c : cases) {
    PortraitMotionDocument d = qvtools::portraitMotionDocument(5, 16, 3, 4);
    c.damage(d);
    EXPECT_EQ(load(d), nullptr) << c.what;
    EXPECT_EQ(mpGetError(), MP_ERR_DATA) << c.what;
    EXPECT_NE(mpGetErrorReason()[0], '\0') << c.what;
  }
  // Cut anywhere, the example is refused, never read past its end.
  const std::vector<uint8_t> bytes = qvtools::writePortraitMotion(qvtools::portraitMotionExample());
  // The cuts run from inside the first field to the very last byte, so both the header and the
  // frame data are met incomplete.
  for (size_t cut : {size_t{1}, size_t{3}, size_t{20}, size_t{40}, size_t{100}, bytes.size() - 1}) {
    // The shortened copy has exactly the length passed on, so a read beyond it would leave the
    // vector instead of finding the rest of the file.
    const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    EXPECT_EQ(mpLoadMotion(part.data(), part.size()), nullptr) << cut;
    EXPECT_EQ(mpGetError(), MP_ERR_DATA) << cut;
  }
  // An intact file that cannot get its memory must be told apart from a damaged one, hence a
  // different error code.
  allocations().refuse = true;
  EXPECT_EQ(load(qvtools::portraitMotionExample()), nullptr);
  EXPECT_EQ(mpGetError(), MP_ERR_MEMORY);
}

// Fixture with a prepared face for playing motions on it. Tests get motions from motion(), start
// them and step the time with update(); the results are read from the face or from pose_ and
// extra_. The fixed random seed makes runs repeatable.
class MotionPlay : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    crtSrand(77);
    face_ = make(documentOf(39));
    ASSERT_NE(face_, nullptr) << mpGetErrorReason();
    ASSERT_EQ(mpPrepareFace(face_), 1);
  }
  void TearDown() override {
    // The fixture keeps every motion that motion() handed out, so tests do not free them. A failed
    // load is listed as null, which mpFreeMotion accepts.
    for (MpMotion* m : motions_) mpFreeMotion(m);
    mpDestroyFace(face_);
    RuntimeTest::TearDown();
  }
  MpMotion* motion(const PortraitMotionDocument& d) {
    MpMotion* m = load(d);
    EXPECT_NE(m, nullptr) << mpGetErrorReason();
    motions_.push_back(m);
    return m;
  }
  // Gives 1 when a motion was applied, 0 when there is none or it has ended, and -1 while the time
  // lies before the start of the fade.
  int32_t update(uint32_t t) { return mpUpdateFaceMotion(face_, t, &pose_[0], &pose_[1], &pose_[2], &extra_[0], &extra_[1]); }
  // With a counting() motion this is the sampled position in frames, since the head x track holds
  // the frame number and a mix of 0 leaves out the face's own value.
  float headX() const { return face_->out.headRot[0]; }

  static constexpr uint32_t kT0 = 10000;
  MpFace* face_ = nullptr;
  std::vector<MpMotion*> motions_;
  float pose_[3] = {};
  float extra_[2] = {};
};

TEST_F(MotionPlay, ALoopRepeatsItsSectionUntilReleasedAndThenPlaysToTheEnd) {
  // The loop covers frames 10 to 19, a section of 10 frames. Position 25 is one pass too far and
  // becomes 15; 39.5 is two passes too far and becomes 19.5.
  MpMotion* m = motion(counting(40, 10, 20));
  ASSERT_EQ(mpStartMotion(face_, m, kT0, 0, 1), 1);
  ASSERT_EQ(update(kT0), 1);
  EXPECT_FLOAT_EQ(headX(), 0.0f);
  ASSERT_EQ(update(kT0 + 250), 1);  // position 25
  EXPECT_FLOAT_EQ(headX(), 15.0f);
  EXPECT_EQ(m->loopCount, 1);
  EXPECT_EQ(mpGetMotionState(face_), kMpMotionLooping);
  ASSERT_EQ(update(kT0 + 395), 1);  // position 39.5 wraps to 19.5: the section's end blends with itself
  EXPECT_FLOAT_EQ(headX(), 19.0f);
  EXPECT_EQ(m->loopCount, 2);

  // The passes already made stay subtracted after the release, so the position goes on from 40.5 -
  // 20 = 20.5 without a jump, and no further pass is taken.
  mpReleaseMotionLoop(face_);
  ASSERT_EQ(update(kT0 + 405), 1);  // 40.5 - 20 + 10 - 10
  EXPECT_FLOAT_EQ(headX(), 20.5f);
  EXPECT_EQ(mpGetMotionState(face_), kMpMotionPlaying);
  // Two passes of 10 frames still count: 58 - 20 = 38, which is frameNum - 2.
  ASSERT_EQ(update(kT0 + 580), 1);  // frame 38, the last that is sampled
  EXPECT_FLOAT_EQ(headX(), 38.0f);
  EXPECT_EQ(update(kT0 + 590), 0);  // past frameNum - 2: ended
  // The end clears the current motion from the face, but the motion itself lives on until the
  // fixture frees it.
  EXPECT_EQ(face_->motion.cur, nullptr);
  EXPECT_EQ(mpGetMotionState(face_), kMpMotionNone);
}

TEST_F(MotionPlay, AMotionWithoutLoopEndsTwoFramesBeforeItsLast) {
  MpMotion* m = motion(counting(40, 10, 20));
  ASSERT_EQ(mpStartMotion(face_, m, kT0, 0, 0), 1);
  ASSERT_EQ(update(kT0 + 55), 1);
  // Position 5.5 is before the loop start at 10. The state refers to the stored section even
  // though this motion was started without looping.
  EXPECT_EQ(mpGetMotionState(face_), kMpMotionBeforeLoop);
  EXPECT_FLOAT_EQ(headX(), 5.5f);
  ASSERT_EQ(update(kT0 + 379), 1);
  // The finished state is already reported at position 37.9 while the update still applies the
  // motion. The return value is what tells that playback has stopped, which happens at 38.
  EXPECT_EQ(mpGetMotionState(face_), kMpMotionFinished);
  EXPECT_EQ(update(kT0 + 380), 0);
}

TEST_F(MotionPlay, ARunningMotionIsNotRestartedAndAFadeOfNoLengthEndsAtOnce) {
  MpMotion* m = motion(counting(40, 0, 39));
  EXPECT_EQ(mpStartMotion(nullptr, m, kT0, 0, 0), -1);
  ASSERT_EQ(mpStartMotion(face_, m, kT0, 0, 0), 1);
  ASSERT_EQ(update(kT0), 1);
  // With a fade length of 0 the first update makes the motion current at once, with no fade left
  // running.
  EXPECT_EQ(face_->motion.cur, m);
  EXPECT_EQ(face_->motion.fading, 0);
  // Starting the motion that already runs gives 0 and drops the new time and fade length, so
  // neither the fade start nor the motion's own start moves.
  EXPECT_EQ(mpStartMotion(face_, m, kT0 + 100, 500, 0), 0);
  EXPECT_EQ(face_->motion.fadeStart, kT0);
  EXPECT_EQ(m->startTime, kT0);
}

TEST_F(MotionPlay, AnUpdateWithoutMotionOrBeforeTheFadeChangesNothing) {
  // An ordinary update comes first, so the face has an output and a last time that the calls below
  // could disturb.
  ASSERT_EQ(mpUpdateFace(face_, kT0), 1);
  const FaceOutput before = face_->out;
  EXPECT_EQ(update(kT0 + 100), 0);
  EXPECT_EQ(face_->lastTime, kT0);  // the controllers did not run either
  EXPECT_EQ(std::memcmp(&before, &face_->out, sizeof before), 0);

  MpMotion* m = motion(counting(40, 0, 39));
  // The start lies 500 ms ahead. An update at 400 ms must leave the motion waiting in next and
  // must not run the controllers.
  ASSERT_EQ(mpStartMotion(face_, m, kT0 + 500, 100, 0), 1);
  EXPECT_EQ(update(kT0 + 400), -1);
  EXPECT_EQ(face_->lastTime, kT0);
  EXPECT_EQ(face_->motion.next, m);
}

TEST_F(MotionPlay, PosesMixesAndExtrasComeOutOfTheUpdate) {
  PortraitMotionDocument d = counting(40, 0, 39);
  // The two extras belong to the motion as a whole, not to a frame, and come out of the update
  // unchanged.
  d.extra[0] = 0.25f;
  d.extra[1] = 0.75f;
  // Each of these tracks holds the same value in all 40 frames, so the results do not depend on
  // where the update samples.
  for (int32_t f = 0; f < 40; ++f) {
    const size_t i = static_cast<size_t>(f);
    d.tracks[static_cast<size_t>(qvtools::portraitMotionPoseTrack(d, 0))][i] = 2.0f;
    d.tracks[static_cast<size_t>(qvtools::portraitMotionPoseTrack(d, 2))][i] = 0.5f;
    d.tracks[static_cast<size_t>(qvtools::portraitMotionExprTrack(d, 9))][i] = 0.25f;
    d.tracks[static_cast<size_t>(qvtools::portraitMotionVariantTrack(d, 2))][i] = 1.0f;
    d.tracks[static_cast<size_t>(qvtools::portraitMotionPartTrack(d, 2))][i] = 0.5f;
    d.tracks[11][i] = 0.75f;  // left eye closure
  }
  MpMotion* m = motion(d);
  ASSERT_EQ(mpStartMotion(face_, m, kT0, 0, 0), 1);
  ASSERT_EQ(update(kT0 + 100), 1);
  EXPECT_FLOAT_EQ(pose_[0], 2.0f);
  EXPECT_FLOAT_EQ(pose_[1], 0.0f);
  EXPECT_FLOAT_EQ(pose_[2], 0.5f);
  EXPECT_FLOAT_EQ(extra_[0], 0.25f);
  EXPECT_FLOAT_EQ(extra_[1], 0.75f);
  EXPECT_FLOAT_EQ(face_->out.weights[9], 0.25f);  // expression mix 0: the motion's weight alone
  // Track 11 is the second of the two closure values, so it arrives in fade[1].
  EXPECT_FLOAT_EQ(face_->out.fade[1], 0.75f);
  EXPECT_FLOAT_EQ(face_->part[2].weight, 0.5f);
  EXPECT_EQ(mpGetPartVariant(face_, 2), 1);  // the example face has a variant of the right iris
}

TEST_F(MotionPlay, APartFadesInAfterItsDelayOverItsLength) {
  // The outgoing motion gives the part weight 0, the incoming 1: the part's weight is the incoming
  // share.
  PortraitMotionDocument quiet = counting(200, 0, 199), loud = counting(200, 0, 199);
  for (float& v : loud.tracks[static_cast<size_t>(qvtools::portraitMotionPartTrack(loud, 2))]) v = 1.0f;
  MpMotion* a = motion(quiet);
  MpMotion* b = motion(loud);
  const int32_t key = face_->part[2].key;
  // The two halves are shares of the fade: the part waits for 500 of the 1000 ms and then fades in
  // over the other 500. At 750 ms that is (0.75 - 0.5) / 0.5 = 0.5.
  ASSERT_EQ(mpSetParamFade(face_, key, 0, 0.5f, 0.5f), 1);
  ASSERT_EQ(mpStartMotion(face_, a, kT0, 0, 0), 1);
  // This update makes the first motion current, so the second one has something to fade from.
  ASSERT_EQ(update(kT0), 1);
  ASSERT_EQ(mpStartMotion(face_, b, kT0 + 100, 1000, 0), 1);
  struct Step {
    uint32_t at;  // ms into the fade
    float share;
  };
  for (const Step s : {Step{0, 0.0f}, Step{250, 0.0f}, Step{500, 0.0f}, Step{750, 0.5f}, Step{1000, 1.0f}}) {
    ASSERT_EQ(update(kT0 + 100 + s.at), 1) << s.at;
    EXPECT_NEAR(face_->part[2].weight, s.share, 1e-5f) << s.at;
  }
  // One millisecond past the fade the incoming motion takes the current place and next is empty
  // again.
  ASSERT_EQ(update(kT0 + 1101), 1);
  EXPECT_EQ(face_->motion.cur, b);
  EXPECT_EQ(face_->motion.next, nullptr);
}

}  // namespace
}  // namespace portraittest
