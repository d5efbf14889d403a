// The line-table holder on tables made by the GBN writer: which tables it takes, the stages a line
// runs through (recorded by fake operations) in the full and the dungeon form, and keys with no line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EventTestKit.h"
#include "GbnWriter.h"
#include "game/event/AdvBin.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

using Strings = std::vector<std::string>;

// These tests build small line tables, hand them to the holder, start a line by its key and run
// frames until the holder is idle. The operations the holder calls are fakes that append a string
// here when their stage is done, so comparing this log with an expected list checks the stages,
// their arguments and their order together. The fakes capture nothing, so what they record and the
// answers they give sit in globals, which SetUp resets before each test.
Strings g_ops;
int32_t g_motionWaits = 0;  // frames the motion operation asks for before it is done
// What the fake dungeon voice answers; false sends the holder on to the ordinary voice operation.
bool g_dungeonVoicePlays = true;

AdvBinOps recordingOps() {
  AdvBinOps o{};
  o.swapPortrait = [](int32_t id, int32_t file) { g_ops.push_back("portrait " + std::to_string(id) + " " + std::to_string(file)); };
  // The step counter belongs to the caller and must start at 0 for a line. With g_motionWaits at
  // 2, the calls see 0 and 1 and return 0 (not done), then see 2, log "after 2" and return 1. The
  // waiting calls log nothing.
  o.motion = [](int32_t* step, int32_t id, int32_t m) -> int32_t {
    if ((*step)++ < g_motionWaits) return 0;
    g_ops.push_back("motion " + std::to_string(id) + " " + std::to_string(m) + " after " + std::to_string(*step - 1));
    return 1;
  };
  o.stopMotion = [](int32_t id) { g_ops.push_back("stop " + std::to_string(id)); };
  o.expression = [](int32_t*, int32_t id, int32_t e) -> int32_t {
    g_ops.push_back("expression " + std::to_string(id) + " " + std::to_string(e));
    return 1;
  };
  o.voice = [](int32_t*, int32_t id, int32_t v) -> int32_t {
    g_ops.push_back("voice " + std::to_string(id) + " " + std::to_string(v));
    return 1;
  };
  o.dungeonVoice = [](int32_t id, int32_t v) {
    g_ops.push_back("dungeon voice " + std::to_string(id) + " " + std::to_string(v));
    return g_dungeonVoicePlays;
  };
  o.line = [](int32_t*, int32_t name, int32_t face, const char* text, int32_t id) -> int32_t {
    g_ops.push_back("line " + std::to_string(name) + " " + std::to_string(face) + " " + text + " " + std::to_string(id));
    return 1;
  };
  o.playMode = []() -> uint32_t { return 0; };
  return o;
}

// Lines {key, speaker, portrait, motion, expression, name, face, voice, text}.
std::vector<uint8_t> lineTable(const std::vector<std::vector<qvtools::GbnCell>>& lines, char byteOrder = 'L') {
  // Eight number columns, four bytes apart at offsets 0 to 28, so the text column follows at 32. A
  // row must give its cells in this order, the text last.
  qvtools::GbnDocument d;
  d.byteOrder = byteOrder;
  for (int16_t i = 0; i < 8; ++i) d.fields.push_back({0, static_cast<int16_t>(i * 4)});
  d.fields.push_back({5, 32});
  d.records = lines;
  return qvtools::writeGbn(d);
}

class EventBin : public eventtest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    g_ops.clear();
    g_motionWaits = 0;
    g_dungeonVoicePlays = true;
    const AdvBinOps ops = recordingOps();
    // The fakes are in place before the holder is created, so no stage can run without them.
    advBinSetOps(&ops);
    bin_ = advBinCreate(nullptr, 12);
    ASSERT_NE(advBinGetWork(bin_), nullptr);
  }
  void TearDown() override {
    advBinSetOps(nullptr);
    EventTest::TearDown();
  }
  AdvBinWork* work() { return advBinGetWork(bin_); }
  // Frames until the holder has no line playing; -1 when one still plays after 10. How many depends
  // on the task tree's scheduling; only that a line ends counts.
  int framesUntilIdle() {
    // Busy is tested before each frame, so 0 means idle without running a frame and 9 is the
    // highest count returned. Tests compare with 0 to ask merely that the line did not hang.
    for (int i = 0; i < 10; ++i) {
      if (!advBinIsBusy(bin_)) return i;
      frame();
    }
    return -1;
  }
  PruvTask* bin_ = nullptr;
};

TEST_F(EventBin, TakesOnlyALittleEndianTableAndKeepsTheFirstWithoutReplace) {
  const std::vector<uint8_t> first = lineTable({{1, 0, 0, -1, -1, 0, -1, 0, "first"}});
  const std::vector<uint8_t> second = lineTable({{1, 0, 0, -1, -1, 0, -1, 0, "second"}});
  const std::vector<uint8_t> big = lineTable({{1, 0, 0, -1, -1, 0, -1, 0, "big"}}, 'B');
  const std::vector<uint8_t> junk(100, 0x5a);
  // Five refusals in a row: wrong byte order, zero size, null data, bytes that are no table, and a
  // good table under another kind. None may leave a table behind.
  EXPECT_FALSE(advBinHandOver(work(), 1, big.data(), static_cast<uint32_t>(big.size()), 0));
  EXPECT_FALSE(advBinHandOver(work(), 1, first.data(), 0, 0));
  EXPECT_FALSE(advBinHandOver(work(), 1, nullptr, 10, 0));
  EXPECT_FALSE(advBinHandOver(work(), 1, junk.data(), static_cast<uint32_t>(junk.size()), 0));
  EXPECT_FALSE(advBinHandOver(work(), 2, first.data(), static_cast<uint32_t>(first.size()), 0)) << "kind 1 only";
  EXPECT_FALSE(advBinHasTable(work()));

  ASSERT_TRUE(advBinHandOver(work(), 1, first.data(), static_cast<uint32_t>(first.size()), 0));
  EXPECT_FALSE(advBinHandOver(work(), 1, second.data(), static_cast<uint32_t>(second.size()), 0));
  // Replace gives up the held table before the new one is accepted, so after this refusal key 1 is
  // not found, and the first table can be handed over again without replace.
  EXPECT_FALSE(advBinHandOver(work(), 1, big.data(), static_cast<uint32_t>(big.size()), 1))
      << "a refused table with replace leaves none";
  AdvBinRecord r{};
  EXPECT_FALSE(advBinFindRecord(work(), 1, &r));
  ASSERT_TRUE(advBinHandOver(work(), 1, first.data(), static_cast<uint32_t>(first.size()), 0));
  ASSERT_TRUE(advBinFindRecord(work(), 1, &r));
  EXPECT_STREQ(r.text, "first");
  ASSERT_TRUE(advBinHandOver(work(), 1, second.data(), static_cast<uint32_t>(second.size()), 1));
  ASSERT_TRUE(advBinFindRecord(work(), 1, &r));
  EXPECT_STREQ(r.text, "second");
  // Building the same table again gives a byte-for-byte reference to show that the holder did not
  // write into the buffer handed to it.
  EXPECT_EQ(first, lineTable({{1, 0, 0, -1, -1, 0, -1, 0, "first"}})) << "the script's bytes stay as they are";
}

TEST_F(EventBin, ALineRunsItsStagesInOrderAndTheDungeonFormOnlyVoiceAndLine) {
  const std::vector<uint8_t> table = lineTable({
      {7, 3, 12, 5, 2, 4, 6, 99, "Hello"},
      {8, 3, 0, -1, -1, 0, -1, 0, "Only a line"},
      {9, 5, 0, 0, -1, -1, 0, 0, "Stop first"},
  });
  ASSERT_TRUE(advBinHandOver(work(), 1, table.data(), static_cast<uint32_t>(table.size()), 0));
  // Two unfinished motion calls plus the one that finishes make the three frames expected below.
  g_motionWaits = 2;
  ASSERT_TRUE(advBinStartProc(work(), 1, 7, false));
  EXPECT_TRUE(advBinIsBusy(bin_));
  EXPECT_GE(framesUntilIdle(), 3) << "the motion holds the line for three frames";
  EXPECT_EQ(g_ops, (Strings{"portrait 3 12", "motion 3 5 after 2", "expression 3 2", "voice 3 99", "line 4 6 Hello 3"}));

  // Key 8 has portrait 0, motion and expression -1 and voice 0, so those stages are passed over
  // and the line alone is logged. Key 9 differs in its motion: 0 is a request to stop the
  // speaker's motion, where -1 leaves it alone.
  for (int32_t key : {8, 9}) {
    ASSERT_TRUE(advBinStartProc(work(), 1, key, false));
    EXPECT_GE(framesUntilIdle(), 0);
  }
  // The first five entries are those of key 7, still in the log, so the comparison starts after
  // them.
  EXPECT_EQ(Strings(g_ops.begin() + 5, g_ops.end()), (Strings{"line 0 -1 Only a line 3", "stop 5", "line -1 0 Stop first 5"}));

  g_ops.clear();
  // Key 7 again, now in the dungeon form: its portrait, motion and expression are set but must not
  // reach the log.
  ASSERT_TRUE(advBinStartProc(work(), 1, 7, true));
  EXPECT_GE(framesUntilIdle(), 0);
  // With the dungeon voice refusing, the same line logs the attempt, then the ordinary voice, then
  // the text.
  g_dungeonVoicePlays = false;
  ASSERT_TRUE(advBinStartProc(work(), 1, 7, true));
  EXPECT_GE(framesUntilIdle(), 0);
  EXPECT_EQ(g_ops, (Strings{"dungeon voice 3 99", "line 4 6 Hello 3", "dungeon voice 3 99", "voice 3 99",
                            "line 4 6 Hello 3"}));
}

TEST_F(EventBin, AKeyWithoutALineEndsAtOnce) {
  EXPECT_FALSE(advBinStartProc(work(), 1, 7, false)) << "no table";
  // A refused start must not leave the holder busy, or whoever waits for the line would wait for
  // ever.
  EXPECT_GE(framesUntilIdle(), 0);
  const std::vector<uint8_t> table = lineTable({{7, 3, 0, -1, -1, 0, -1, 0, "x"}});
  ASSERT_TRUE(advBinHandOver(work(), 1, table.data(), static_cast<uint32_t>(table.size()), 0));
  EXPECT_FALSE(advBinStartProc(work(), 1, 70, false));
  // Key 7 is in the table, so here it is the kind that is refused.
  EXPECT_FALSE(advBinStartProc(work(), 3, 7, false)) << "kind 1 only";
  EXPECT_GE(framesUntilIdle(), 0);
  EXPECT_TRUE(g_ops.empty());
}

}  // namespace
