// The whole-image check of MA data and the motion channels: key search, interpolation, advance with
// loops and holds, selection rules.

#include "anim2d/ma/MawData.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "LogCapture.h"
#include "MaFixture.h"
#include "MaWriter.h"
#include "RunQvtool.h"

namespace {

using qvtools::MaWriterDocument;
using qvtools::MaWriterKey;
using matest::key;

uint32_t at(const std::vector<uint8_t>& image, const uint8_t* p) {
  return static_cast<uint32_t>(p - image.data());
}

TEST(MawData, WriterPictureIsAcceptedAndReadBack) {
  const std::vector<uint8_t> image = qvtools::writeMa(qvtools::maSamplePicture());
  const uint8_t* d = image.data();
  ASSERT_TRUE(mawDataValidate(d, static_cast<uint32_t>(image.size())));
  EXPECT_TRUE(mawDataIsMagic(d, 3));
  EXPECT_EQ(mawDataGroupCount(d), 3u);
  EXPECT_EQ(mawDataBoneCount(d), 6u);
  const uint8_t* eye = mawDataFindLayer(d, "eye");
  ASSERT_NE(eye, nullptr);
  EXPECT_EQ(mawWord(eye, 304), 15u);  // 4 x 2 quads
  EXPECT_EQ(mawDataFindLayer(d, "nose"), nullptr);
  EXPECT_NE(mawLayerMotionSet(d, eye), nullptr);
  EXPECT_EQ(mawDataGetGroup(d, 3), nullptr);
  EXPECT_EQ(mawDataGetBone(d, 6), nullptr);
}

// Each case damages one field of a valid image; the check has to refuse it and say why.
TEST(MawData, DamagedImagesAreRefused) {
  MaWriterDocument doc = qvtools::maSamplePicture(1);
  doc.groups[0].layers[1].sequences = {{{0, {{1, 3, -1, {}}, {0, 2, 0, {}}}}}};
  doc.groups[1].layers[0].hits = qvtools::MaWriterHitTable{{{7, 0, {0, 1}}}, {2}};
  const std::vector<uint8_t> good = qvtools::writeMa(doc);
  ASSERT_TRUE(mawDataValidate(good.data(), static_cast<uint32_t>(good.size())));
  const uint8_t* d = good.data();
  const uint8_t* body = mawDataFindLayer(d, "body");
  const uint8_t* eye = mawDataFindLayer(d, "eye");
  const uint8_t* hair = mawDataFindLayer(d, "hair");
  const uint8_t* cape = mawDataFindLayer(d, "cape");
  const uint8_t* sequence = d + mawWord(eye, 376);
  const uint8_t* channel = d + mawWord(sequence, 0);
  const uint8_t* frames = d + mawWord(channel, 4);
  const uint8_t* eyeSet = mawLayerMotionSet(d, eye);
  const uint8_t* motion = mawMotionGet(eyeSet, 0);
  const uint8_t* morphTrack = eyeSet + mawWord(motion, 0) + 4 * kMawTrackSize;
  const uint8_t* morphKey = eyeSet + mawWord(morphTrack, 0);
  const uint8_t* hits = mawLayerHitTable(d, hair);
  const uint8_t* hitEntry = mawHitEntry(d, hits, 0);

  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const auto word = [](uint32_t offset, uint32_t value) {
    return [=](std::vector<uint8_t>& b) { qvtools::patchU32(b, offset, value); };
  };
  const Case cases[] = {
      {"big-endian letter", [](std::vector<uint8_t>& b) { b[2] = 'B'; }},
      {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }},
      {"texture count", word(20, 100000)},
      {"group table offset", word(24, 0xFFFFFF00u)},
      {"layer count", word(at(good, mawDataGetGroup(d, 0)) + 44, 0x7FFFFFFF)},
      {"vertex offset", word(at(good, body) + 300, static_cast<uint32_t>(good.size()) - 32)},
      {"quad corner", word(mawWord(body, 312) + 8, 100000)},
      {"edge end", word(mawWord(cape, 324) + 4, mawWord(cape, 304))},
      {"bone parent after its child", word(mawWord(d, 32) + 68, 3)},
      {"vertex bone index", [&](std::vector<uint8_t>& b) { b[mawWord(body, 300) + 56] = 6; }},
      {"sequence target", word(at(good, channel), 3)},
      {"sequence next frame", word(at(good, frames) + 8, 2)},
      {"morph points", word(at(good, morphKey) + 28, 0xFFFFF000u)},
      {"motion count", word(at(good, eyeSet) + 4, 0x1000000)},
      {"channel stride", word(at(good, eyeSet) + 16, 8)},
      {"hit vertex", word(mawWord(hitEntry, 4) + 4, static_cast<uint32_t>(-1))},
      {"free vertex count", word(at(good, hits) + 12, 0x40000000)},
      {"texture name", [&](std::vector<uint8_t>& b) { std::memset(&b[mawWord(d, 16) + 512], 'a', 128); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    qvtest::LogCapture log;
    EXPECT_FALSE(mawDataValidate(bad.data(), static_cast<uint32_t>(bad.size())));
    EXPECT_TRUE(log.contains("MA data refused"));
  }
  EXPECT_FALSE(mawDataValidate(nullptr, 0));
}

// What the program never reads is not checked: the offset of a table that holds no records, and the
// texture pairs of track 5 keys outside layer motion sets (only a layer's channel 5 swaps textures).
// Each case puts an offset far outside the data where nothing reads it; the picture is accepted and
// plays.
TEST(MawData, WhatIsNeverReadIsNotChecked) {
  qvtools::MaWriterLayer grid = qvtools::maGridLayer("grid", 2, 2, 64, 64);
  MaWriterKey paired = key(0, 0.5f);
  paired.texturePair = std::array<int32_t, 2>{0, 0};
  grid.motions = matest::motionSet({{key(0, 1), key(10, 0.5f)}, {}, {}, {}, {}, {paired}}, 6, 2);
  grid.motions->motions[1].tracks.clear();  // a motion of no tracks
  grid.motions->motions[0].tracks[1].clear();  // a track of no keys
  grid.hits = qvtools::MaWriterHitTable{};
  qvtools::MaWriterLayer empty;
  empty.name = "empty";
  empty.motions = matest::motionSet({}, 6, 0);  // a set of no motions
  MaWriterDocument doc = matest::oneLayer(grid);
  doc.groups[0].layers.push_back(empty);
  doc.global = matest::motionSet({{key(0, 1)}, {}, {}, {}, {}, {paired}});
  qvtools::MaWriterBone bone;
  bone.motions = matest::motionSet({{key(0, 0)}, {}, {}, {}, {}, {paired}});
  doc.bones.push_back(bone);
  const std::vector<uint8_t> good = qvtools::writeMa(doc);
  ASSERT_TRUE(mawDataValidate(good.data(), static_cast<uint32_t>(good.size())));
  const uint8_t* d = good.data();
  const uint8_t* gridLayer = mawDataFindLayer(d, "grid");
  const uint8_t* emptyLayer = mawDataFindLayer(d, "empty");
  const uint8_t* gridSet = mawLayerMotionSet(d, gridLayer);
  const uint8_t* keyless = gridSet + mawWord(mawMotionGet(gridSet, 0), 0) + kMawTrackSize;
  const uint8_t* pairKey = [&](const uint8_t* set) {
    return set + mawWord(set + mawWord(mawMotionGet(set, 0), 0) + 5 * kMawTrackSize, 0);
  }(mawDataGlobalMotionSet(d));
  const uint8_t* bonePairKey = [&](const uint8_t* set) {
    return set + mawWord(set + mawWord(mawMotionGet(set, 0), 0) + 5 * kMawTrackSize, 0);
  }(mawBoneMotionSet(d, mawDataGetBone(d, 0)));

  constexpr uint32_t kFar = 0xFFFFFF00u;
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> words;  // offset, value
  };
  const Case cases[] = {
      {"textures", {{20, 0}, {16, kFar}}},
      {"groups", {{28, 0}, {24, kFar}}},
      {"bones", {{36, 0}, {32, kFar}}},
      {"vertices", {{at(good, emptyLayer) + 300, kFar}}},
      {"quads", {{at(good, emptyLayer) + 312, kFar}}},
      {"edges", {{at(good, gridLayer) + 324, kFar}}},
      {"sequences", {{at(good, gridLayer) + 376, kFar}}},
      {"motions", {{at(good, mawLayerMotionSet(d, emptyLayer)), kFar}}},
      {"tracks", {{at(good, mawMotionGet(gridSet, 1)), kFar}}},
      {"keys", {{at(good, keyless), kFar}}},
      {"hit-group entries", {{at(good, mawLayerHitTable(d, gridLayer)) + 4, kFar}}},
      {"texture pair of the global set", {{at(good, pairKey) + 28, kFar}}},
      {"texture pair of a bone's set", {{at(good, bonePairKey) + 28, kFar}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = good;
    for (const auto& [offset, value] : c.words) qvtools::patchU32(image, offset, value);
    qvtest::LogCapture log;
    const bool accepted = mawDataValidate(image.data(), static_cast<uint32_t>(image.size()));
    EXPECT_TRUE(accepted) << (log.lines().empty() ? "" : log.lines().front());
    if (!accepted) continue;
    matest::Work work(image);
    ASSERT_NE(work.get(), nullptr);
    mawPlay(work.get(), 0, 60);
    work.update(12);
    mawHitTest(work.get());
    if (std::string(c.name) == "groups") continue;
    // The layer still plays its motion: channel 0 fades its alpha from 1 to 0.5 over ten updates.
    EXPECT_FLOAT_EQ(work.layer(0).node->alpha, 0.5f);
  }

  // A layer's own channel 5 does read its pair: there an offset outside the data is refused.
  std::vector<uint8_t> bad = good;
  const uint8_t* layerPairKey = gridSet + mawWord(gridSet + mawWord(mawMotionGet(gridSet, 0), 0) + 5 * kMawTrackSize, 0);
  qvtools::patchU32(bad, at(good, layerPairKey) + 28, kFar);
  qvtest::LogCapture log;
  EXPECT_FALSE(mawDataValidate(bad.data(), static_cast<uint32_t>(bad.size())));
  EXPECT_TRUE(log.contains("texture pair outside the data"));
}

// A global motion set (tracks as given) inside an otherwise empty picture.
class MawMotion : public ::testing::Test {
 protected:
  void make(const std::vector<std::vector<MaWriterKey>>& tracks, int32_t loopEnd = -1, int32_t loopStart = 0,
            int32_t motions = 1, uint32_t flags = 0) {
    MaWriterDocument d;
    d.global = matest::motionSet(tracks, 6, motions);
    for (auto& m : d.global->motions) {
      m.loopEnd = loopEnd;
      m.loopStart = loopStart;
      m.flags = flags;
    }
    image_ = qvtools::writeMa(d);
    ASSERT_TRUE(mawDataValidate(image_.data(), static_cast<uint32_t>(image_.size())));
    set_ = mawDataGlobalMotionSet(image_.data());
    mawMotionInit(set_, &state_);
  }
  float sampleAt(float time, int32_t channel = 0) {
    state_.time = time;
    float v[4];
    mawMotionSample(set_, &state_, channel, v);
    return v[0];
  }

  std::vector<uint8_t> image_;
  const uint8_t* set_ = nullptr;
  MawMotionState state_;
};

TEST_F(MawMotion, SegmentIsFoundFromTheTruncatedTime) {
  make({{key(0, 0), key(2, 10), key(4, 30)}});
  ASSERT_EQ(mawMotionSelect(set_, &state_, 0), 1);
  state_.time = 2.5f;
  MawKeyHit hit;
  ASSERT_TRUE(mawMotionFindKeys(set_, &state_, 0, &hit));
  EXPECT_EQ(hit.first, 1);
  EXPECT_EQ(hit.second, 2);
  EXPECT_FLOAT_EQ(hit.fraction, 0.25f);
  EXPECT_FLOAT_EQ(sampleAt(2.5f), 15.0f);
  EXPECT_FLOAT_EQ(sampleAt(-3), 0.0f);  // before the first key: the first key alone
  EXPECT_FLOAT_EQ(sampleAt(9), 30.0f);  // past the last: the last key alone
  // No keys in a channel: its default in all four components, and no key returned.
  float v[4];
  EXPECT_EQ(mawMotionSample(set_, &state_, 2, v), nullptr);
  EXPECT_FLOAT_EQ(v[3], 1.0f);
  // Keys further apart than the int range holds: the fraction is still the share of the span.
  make({{key(-2000000000, 0), key(2000000000, 10)}});
  ASSERT_EQ(mawMotionSelect(set_, &state_, 0), 1);
  EXPECT_FLOAT_EQ(sampleAt(0), 5.0f);
}

TEST_F(MawMotion, StepCurveAndLinearSegments) {
  make({{key(0, 5), key(10, 9, 0, 0, kMawKeyStep)},
        {key(0, 0), key(10, 10, 0, 0, kMawKeyCurve)},
        {key(0, 0), key(10, 10), key(20, 40, 0, 0, kMawKeyCurve), key(30, 90), key(40, 160)}});
  mawMotionSelect(set_, &state_, 0);
  for (float t : {0.5f, 4.0f, 9.9f}) EXPECT_FLOAT_EQ(sampleAt(t, 0), 5.0f) << t;
  EXPECT_FLOAT_EQ(sampleAt(10, 0), 9.0f);
  // A curve over only two keys is the straight line between them.
  EXPECT_NEAR(sampleAt(2.5f, 1), 2.5f, 1e-5f);
  // Through the points of y = x^2 / 10 the polynomial is exact.
  EXPECT_NEAR(sampleAt(15, 2), 22.5f, 1e-3f);
}

TEST_F(MawMotion, LoopWrapRestartsWithThePartThatReachedTheEnd) {
  make({{key(0, 0), key(100, 1)}}, 60, 0);
  mawMotionSelect(set_, &state_, 0);
  state_.time = 59.5f;
  mawMotionSetRate(&state_, 2);
  EXPECT_EQ(mawMotionAdvance(set_, &state_), 0);
  EXPECT_FLOAT_EQ(state_.time, 0.5f);
  EXPECT_FLOAT_EQ(state_.rate, 2.0f);
  // Backwards the wrap always stops at the loop end.
  state_.time = 0.5f;
  mawMotionSetRate(&state_, -1);
  mawMotionAdvance(set_, &state_);
  EXPECT_FLOAT_EQ(state_.time, 60.0f);
}

TEST_F(MawMotion, EqualLoopEndAndStartHoldsOneStepShort) {
  make({{key(0, 0), key(100, 1)}}, 60, 60);
  mawMotionSelect(set_, &state_, 0);
  for (int i = 0; i < 100; ++i) mawMotionAdvance(set_, &state_);
  EXPECT_FLOAT_EQ(state_.time, 59.0f);
  EXPECT_EQ(mawMotionStatus(set_, &state_), 2);
}

TEST_F(MawMotion, FreeRunningStatusAndIdleAdvance) {
  make({{key(0, 0), key(10, 1)}});
  EXPECT_EQ(mawMotionAdvance(set_, &state_), -1);  // nothing selected
  EXPECT_EQ(mawMotionStatus(set_, &state_), 0);
  mawMotionSelect(set_, &state_, 0);
  EXPECT_EQ(mawMotionStatus(set_, &state_), 1);
  for (int i = 0; i < 10; ++i) mawMotionAdvance(set_, &state_);
  EXPECT_EQ(mawMotionStatus(set_, &state_), 3);
  mawMotionSetRate(&state_, 0.0005f);
  EXPECT_EQ(mawMotionAdvance(set_, &state_), -1);
}

TEST_F(MawMotion, SelectionRules) {
  make({{key(0, 1), key(10, 2)}}, -1, 0, 3);
  ASSERT_EQ(mawMotionSelect(set_, &state_, 1), 1);
  state_.time = 7;
  EXPECT_EQ(mawMotionSelect(set_, &state_, 1), 1);  // restarts
  EXPECT_FLOAT_EQ(state_.time, 0.0f);
  EXPECT_EQ(mawMotionSelect(set_, &state_, 9), -1);  // beyond the table: stops
  EXPECT_EQ(state_.motion, -1);
  EXPECT_EQ(mawMotionSelect(set_, &state_, -1), -1);

  make({{key(0, 1)}}, -1, 0, 3, kMawMotionNoRestart | kMawMotionSticky);
  ASSERT_EQ(mawMotionSelect(set_, &state_, 0), 1);
  state_.time = 4;
  EXPECT_EQ(mawMotionSelect(set_, &state_, 0), -1);
  EXPECT_FLOAT_EQ(state_.time, 4.0f);
  EXPECT_EQ(mawMotionSelect(set_, &state_, 5), -1);  // a sticky motion stays on an empty request
  EXPECT_EQ(state_.motion, 0);
  EXPECT_EQ(mawMotionSelect(set_, &state_, 2), 1);  // another real motion still replaces it

  make({{key(0, 1)}}, -1, 0, 1, kMawMotionHidden);
  EXPECT_EQ(mawMotionSelect(set_, &state_, 0), -1);
  EXPECT_EQ(mawMotionSelect(nullptr, &state_, 0), -1);
}

// Tracks from 16 up animate their channels too: only the per-channel state stops at 16. A motion whose
// only keys are in track 16 starts, samples that channel and runs to its last key; keys of such a track
// outside the data are refused like any other track's.
TEST_F(MawMotion, TracksFromSixteenUpCountAndAreChecked) {
  std::vector<std::vector<MaWriterKey>> tracks(17);
  MaWriterKey first, last;
  first.value = {1, 0.5f, -1, 1};
  last.frame = 10;
  last.value = {2, 1, -2, 1};
  tracks[16] = {first, last};
  make(tracks);
  ASSERT_EQ(mawMotionSelect(set_, &state_, 0), 1);
  EXPECT_EQ(mawMotionStatus(set_, &state_), 1);
  state_.time = 5;
  float v[4];
  ASSERT_NE(mawMotionSample(set_, &state_, 16, v), nullptr);
  EXPECT_FLOAT_EQ(v[0], 1.5f);
  EXPECT_FLOAT_EQ(v[1], 0.75f);
  EXPECT_FLOAT_EQ(v[2], -1.5f);
  EXPECT_FLOAT_EQ(v[3], 1.0f);
  for (int i = 0; i < 6; ++i) mawMotionAdvance(set_, &state_);
  EXPECT_EQ(mawMotionStatus(set_, &state_), 3);

  std::vector<uint8_t> bad = image_;
  const uint8_t* track16 = set_ + mawWord(mawMotionGet(set_, 0), 0) + 16 * kMawTrackSize;
  qvtools::patchU32(bad, at(image_, track16), 0xFFFFF000u);
  qvtest::LogCapture log;
  EXPECT_FALSE(mawDataValidate(bad.data(), static_cast<uint32_t>(bad.size())));
  EXPECT_TRUE(log.contains("keys outside the data"));

  // The crafted files these were found with: the first starts its global motion, the second is refused.
  const std::string seeds = std::string(QV_FUZZ_SEEDS_DIR) + "/fuzz_ma/";
  const std::string only16 = qvtest::readWholeFile(seeds + "ma-keys-only-in-track16.ma");
  const std::string outside = qvtest::readWholeFile(seeds + "ma-track16-keys-outside.ma");
  ASSERT_FALSE(only16.empty());
  ASSERT_TRUE(mawDataValidate(reinterpret_cast<const uint8_t*>(only16.data()), static_cast<uint32_t>(only16.size())));
  const uint8_t* set = mawDataGlobalMotionSet(reinterpret_cast<const uint8_t*>(only16.data()));
  MawMotionState state;
  mawMotionInit(set, &state);
  ASSERT_EQ(mawMotionSelect(set, &state, 0), 1);
  state.time = 5;
  ASSERT_NE(mawMotionSample(set, &state, 16, v), nullptr);
  EXPECT_FLOAT_EQ(v[0], 1.5f);
  EXPECT_FLOAT_EQ(v[2], -1.5f);
  EXPECT_FALSE(mawDataValidate(reinterpret_cast<const uint8_t*>(outside.data()), static_cast<uint32_t>(outside.size())));
}

TEST(MawMath, LagrangeSkipsRepeatedPointsAndRotationMatchesItsRows) {
  const float xs[3] = {0, 1, 1}, ys[3] = {2, 4, 4};
  EXPECT_TRUE(std::isfinite(mawLagrangeEval(xs, ys, 3, 0.5f)));
  const float line[2] = {0, 10}, values[2] = {1, 3};
  EXPECT_FLOAT_EQ(mawLagrangeEval(line, values, 2, 5), 2.0f);
  float m[9];
  mawRotationFromEuler(0, 0, 3.14159265f / 2, m);
  EXPECT_NEAR(m[0], 0, 1e-6f);
  EXPECT_NEAR(m[1], 1, 1e-6f);
  EXPECT_NEAR(m[3], -1, 1e-6f);
}

}  // namespace
