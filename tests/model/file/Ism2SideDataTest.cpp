#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ByteWriter.h"
#include "FakeRandom.h"
#include "LogCapture.h"
#include "SdhWriter.h"
#include "model/file/Ism2SideData.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qvtools::SdhDocument;
using qvtools::SdhEntry;
using qvtools::SdhSection;

SdhEntry frames(int16_t a, int16_t b) {
  SdhEntry e;
  e.a = a;
  e.b = b;
  return e;
}

// Side data with every section this system reads.
SdhDocument everySection() {
  SdhDocument d;
  SdhEntry branch = frames(40, 5);
  branch.f1 = 50;
  SdhEntry ramp = frames(12, 30);
  ramp.f1 = 0.5f;
  SdhEntry trail = frames(5, 20);
  trail.nameA = "hand_r";
  trail.nameB = "sixteen_chars_ab";
  SdhEntry v1 = frames(5, 3), v2 = frames(15, 8), stop = frames(20, -1);
  v1.f1 = 0.5f;
  v1.f2 = 2.0f;
  v2.f1 = -1.0f;
  v2.f2 = 0.25f;
  SdhEntry e1 = frames(7, 0), e2 = frames(9, 0), end = frames(0, 0), after = frames(11, 0);
  e1.i1 = 100;
  e2.i1 = 200;
  after.i1 = 300;
  SdhEntry t1 = frames(10, 0), t2 = frames(20, 0), other = frames(12, 0);
  t1.i1 = t2.i1 = 4;
  other.i1 = 5;
  t1.i2 = 41;
  t2.i2 = 42;
  other.i2 = 50;
  d.sections = {
      {1, {frames(60, 20)}},
      {2, {branch}},
      {3, {frames(10, 0), frames(20, 0)}},
      {4, {ramp}},
      {5, {trail}},
      {6, {frames(10, 1), frames(30, 2)}},
      {7, {v1, v2, stop, frames(25, 9)}},
      {8, {e1, e2, end, after}},
      {9, {t1, other, t2}},
      {77, {frames(1, 2)}},
  };
  return d;
}

Ism2SideData prepare(Bytes& b) { return ism2SdPrepare(b.data(), b.size()); }

TEST(Ism2SideData, ConvertsOnceAndReadsEverySection) {
  Bytes bytes = qvtools::writeSdh(everySection());
  const Ism2SideData sd = prepare(bytes);
  ASSERT_TRUE(sd);
  EXPECT_EQ(bytes[4], 0xFF);
  // Shared side data is bound again by a second object: nothing changes.
  const Bytes once = bytes;
  EXPECT_TRUE(prepare(bytes));
  EXPECT_EQ(bytes, once);

  // A loop entry (60, 20) crossed from 59.5 to 61.5 lands 1.5 past the jump-to frame.
  float frame = 0;
  ASSERT_TRUE(ism2SdStepLoop(sd, 59.5f, 61.5f, &frame));
  EXPECT_FLOAT_EQ(frame, 21.5f);
  EXPECT_FALSE(ism2SdStepLoop(sd, 60.0f, 61.5f, &frame));  // the span is (from, to]
  EXPECT_TRUE(ism2SdIsMotionLoop(sd));
  EXPECT_FALSE(ism2SdIsMotionEnd(sd, 19.9f));
  EXPECT_TRUE(ism2SdIsMotionEnd(sd, 19.99999f));

  // A switch entry at frame 10 is on from 9.5 (rounded); the one at 30 turns it off.
  bool on = true;
  ASSERT_TRUE(ism2SdGetSwitch(sd, 9.4f, &on));
  EXPECT_FALSE(on);
  ASSERT_TRUE(ism2SdGetSwitch(sd, 9.5f, &on));
  EXPECT_TRUE(on);
  ASSERT_TRUE(ism2SdGetSwitch(sd, 30.0f, &on));
  EXPECT_FALSE(on);

  EXPECT_EQ(ism2SdGetKeyCount(sd, 15.9f), 1u);
  EXPECT_EQ(ism2SdGetKeyCount(sd, 20.0f), 2u);
  EXPECT_EQ(ism2SdGetKeyCount(sd, 1e9f), 2u);
  EXPECT_EQ(ism2SdGetKeyFrame(sd, 2), 20);
  EXPECT_EQ(ism2SdGetKeyFrame(sd, 3), 0);
  EXPECT_EQ(ism2SdGetKeyFrame(sd, 0), 0);

  Ism2SdSpeedRamp ramp;
  EXPECT_FALSE(ism2SdFindSpeedRamp(sd, 12.0f, 13.0f, &ramp));
  ASSERT_TRUE(ism2SdFindSpeedRamp(sd, 11.5f, 12.0f, &ramp));
  EXPECT_EQ(ramp.duration, 30);
  EXPECT_FLOAT_EQ(ramp.target, 0.5f);

  EXPECT_EQ(ism2SdGetTrailCount(sd), 1u);
  EXPECT_EQ(ism2SdGetTrailAction(sd, 0, 5.0f), Ism2SdTrailAction::None);
  EXPECT_EQ(ism2SdGetTrailAction(sd, 0, 5.5f), Ism2SdTrailAction::Start);
  EXPECT_EQ(ism2SdGetTrailAction(sd, 0, 20.5f), Ism2SdTrailAction::Release);
  EXPECT_EQ(ism2SdGetTrailNodeA(sd, 0), "hand_r");
  EXPECT_EQ(ism2SdGetTrailNodeB(sd, 0), "sixteen_chars_ab");  // fills its 16 bytes, no terminator
  EXPECT_EQ(ism2SdGetTrailNodeA(sd, 1), "");

  int32_t value = -5;
  ASSERT_TRUE(ism2SdGetValue(sd, 4.0f, &value));
  EXPECT_EQ(value, 0);
  ASSERT_TRUE(ism2SdGetValue(sd, 16.0f, &value));
  EXPECT_EQ(value, 8);
  ASSERT_TRUE(ism2SdGetValue(sd, 100.0f, &value));
  EXPECT_EQ(value, 8);  // the walk stops at the -1 entry
  Ism2SdPair pair;
  ASSERT_TRUE(ism2SdGetPair(sd, 6.0f, &pair));
  EXPECT_TRUE(pair.flagA);
  EXPECT_FALSE(pair.flagB);  // 2.0 is above 1
  ASSERT_TRUE(ism2SdGetPair(sd, 15.0f, &pair));
  EXPECT_TRUE(pair.flagA);  // -1.0 keeps what the earlier entry set
  EXPECT_TRUE(pair.flagB);
  EXPECT_FLOAT_EQ(pair.b, 0.25f);

  std::vector<int32_t> events;
  auto collect = [](int32_t v, void* user) { static_cast<std::vector<int32_t>*>(user)->push_back(v); };
  EXPECT_EQ(ism2SdFireEvents(sd, 6.0f, 20.0f, collect, &events), 2u);  // the frame-0 entry ends the list
  EXPECT_EQ(events, (std::vector<int32_t>{100, 200}));
  EXPECT_EQ(ism2SdFireEvents(sd, 0.0f, 100.0f, nullptr, nullptr), 0u);

  float time = 0;
  ASSERT_TRUE(ism2SdGetTimedEvent(sd, 4, 15.0f, 1.0f, 1.0f, &value, &time));
  EXPECT_EQ(value, 41);
  EXPECT_FLOAT_EQ(time, 1.0f);
  ASSERT_TRUE(ism2SdGetTimedEvent(sd, 4, 20.5f, 2.0f, 1.0f, &value, &time));
  EXPECT_EQ(value, 42);
  EXPECT_FLOAT_EQ(time, 1.0f);  // half a step past its frame at speed 2
  EXPECT_FALSE(ism2SdGetTimedEvent(sd, 4, 9.0f, 1.0f, 1.0f, &value, &time));
  EXPECT_FALSE(ism2SdGetTimedEvent(sd, 6, 99.0f, 1.0f, 1.0f, &value, &time));

  // A key this system does not read keeps its entries as stored.
  const Ism2SdSection unknown = ism2SdFindSection(sd, 77);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown.count, 1u);
  EXPECT_EQ(unknown.entries[1], 1);
}

TEST(Ism2SideData, RandomBranchesFireByTheirChance) {
  SdhDocument d;
  SdhEntry always = frames(10, 2), never = frames(10, 4);
  always.f1 = 100;
  never.f1 = 0;
  d.sections = {{2, {never, always}}};
  Bytes bytes = qvtools::writeSdh(d);
  const Ism2SideData sd = prepare(bytes);
  ASSERT_TRUE(sd);
  for (uint32_t draw : {0u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    qvtest::FakeRandom random({draw});
    float frame = 0;
    ASSERT_TRUE(ism2SdStepBranch(sd, 9.0f, 10.5f, &frame));
    EXPECT_FLOAT_EQ(frame, 2.5f);
    EXPECT_EQ(random.drawn(), 2u);  // one draw per crossed entry
  }
  float frame = 0;
  EXPECT_FALSE(ism2SdStepBranch(sd, 10.0f, 11.0f, &frame));
}

TEST(Ism2SideData, EdgeRulesOfLoopsAndValues) {
  SdhDocument d;
  d.sections = {{1, {frames(30, 30)}}, {7, {frames(0, -1), frames(5, 3)}}};
  Bytes bytes = qvtools::writeSdh(d);
  const Ism2SideData sd = prepare(bytes);
  ASSERT_TRUE(sd);
  EXPECT_FALSE(ism2SdIsMotionLoop(sd));  // jumps to its own frame: plays once
  EXPECT_FALSE(ism2SdIsMotionEnd(sd, 29.0f));
  EXPECT_TRUE(ism2SdIsMotionEnd(sd, 30.0f));
  int32_t value = 7;
  ASSERT_TRUE(ism2SdGetValue(sd, 10.0f, &value));
  EXPECT_EQ(value, 0);

  // Absent sections answer nothing; an empty loop section reads as ended and looping.
  d.sections = {{1, {}}};
  bytes = qvtools::writeSdh(d);
  const Ism2SideData empty = prepare(bytes);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(ism2SdIsMotionEnd(empty, 0.0f));
  EXPECT_TRUE(ism2SdIsMotionLoop(empty));
  bool on;
  EXPECT_FALSE(ism2SdGetSwitch(empty, 1.0f, &on));
  EXPECT_FALSE(ism2SdGetValue(empty, 1.0f, &value));
  EXPECT_EQ(ism2SdGetKeyCount(empty, 5.0f), 0u);

  // A jump-from frame of 0 (reached from a negative frame) gives a number, not NaN.
  d.sections = {{1, {frames(0, 10)}}};
  bytes = qvtools::writeSdh(d);
  float frame = 0;
  ASSERT_TRUE(ism2SdStepLoop(prepare(bytes), -0.5f, 0.25f, &frame));
  EXPECT_FLOAT_EQ(frame, 10.25f);
}

TEST(Ism2SideData, DamagedDataIsRefusedWithoutTouchingMemoryOutside) {
  struct Case {
    const char* what;
    const char* reason;
    void (*apply)(SdhDocument&, Bytes&);
  };
  const Case cases[] = {
      {"no magic", "no \"SD_H\" header", [](SdhDocument&, Bytes& b) { b[0] = 'X'; }},
      {"entries past the end", "section entries leave the data",
       [](SdhDocument& d, Bytes& b) {
         d.sections[6].countOverride = 100000;
         b = qvtools::writeSdh(d);
       }},
      {"section table past the end", "section table leaves the data",
       [](SdhDocument&, Bytes& b) { qvtools::patchU32(b, 8, 0x10000000, qv::Endian::Big); }},
      {"section laid over the header", "section overlaps the header",
       [](SdhDocument&, Bytes& b) { qvtools::patchU32(b, 16, 3, qv::Endian::Big); }},
      {"section offset past the end", "section offset outside the data",
       [](SdhDocument&, Bytes& b) { qvtools::patchU32(b, 16, static_cast<uint32_t>(b.size()), qv::Endian::Big); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SdhDocument d = everySection();
    Bytes bytes = qvtools::writeSdh(d);
    c.apply(d, bytes);
    qvtest::LogCapture log;
    EXPECT_FALSE(prepare(bytes));
    EXPECT_TRUE(log.contains(c.reason));
  }
  // Data that claims to be converted is checked all the same.
  SdhDocument claims = everySection();
  claims.marker = kIsm2SdConvertedMarker;
  claims.sections[0].countOverride = 100000;
  Bytes bytes = qvtools::writeSdh(claims);
  EXPECT_FALSE(prepare(bytes));
  EXPECT_FALSE(ism2SdPrepare(nullptr, 0));

  // Cut anywhere before the last section's entry (of a key whose entry size nobody knows).
  const Bytes whole = qvtools::writeSdh(everySection());
  for (size_t cut = 0; cut + 4 < whole.size(); ++cut) {
    Bytes part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    qvtest::LogCapture log;
    EXPECT_FALSE(prepare(part)) << cut;
  }
}

}  // namespace
