// CWD files from the writer: the checks at upload, the keyframe player's tracks and lifetime, spawning,
// and the 2D view.

#include <gtest/gtest.h>

#include <cstring>

#include "CwdFixture.h"

namespace {

using qvtools::CwdDocument;
using qvtools::CwdWriterEntry;

// Checks CWD files from the byte level up: which images are refused, what the keyframe player
// computes from good ones, and how works are spawned from their entries and end. Player tests
// build a file work from a document, initialise a player on entry 0 and sample it through xAt or a
// plain step. Lifetime and view tests go through cwpSpawn instead and find their works by scanning
// the work table, because the spawn call returns a count and not a work number. cwdCheck reports
// success as null, so a non-null result means refusal.
class CwdPlayerTest : public qvtest::CwdTest {
 protected:
  // Position x the player gives at a frame.
  static float xAt(CwdPlayer& p, float frame) {
    float out[kCwdOutputFloats] = {};
    p.frame = frame;
    // The rate is 0, so the step evaluates the frame just set without moving on. Callers can then
    // ask for frames in any order, including backwards.
    cwpPlayerStep(&p, out, -1, 0.0f, 1, 3);
    return out[0];
  }
};

TEST_F(CwdPlayerTest, FilesInTheOtherByteOrderAndDamagedFilesAreRefused) {
  CwdDocument doc = positionScene({key(0, 1.0f)});
  doc.byteOrder = 'B';
  const std::vector<uint8_t> big = qvtools::writeCwd(doc);
  EXPECT_EQ(cwdCheckMagic(big.data(), big.size()), 2);
  EXPECT_EQ(fileWork(doc), nullptr);
  EXPECT_EQ(cwdCheckMagic("CWX", 3), 1);

  const std::vector<uint8_t> good = qvtools::writeCwd(positionScene({key(0, 1.0f), key(5, 2.0f)}));
  CwdFile file;
  ASSERT_EQ(cwdCheck(good.data(), good.size(), &file), nullptr);
  const uint32_t keys = qvtools::cwdSectionOffset(good, 1);
  struct Damage {
    const char* what;
    size_t at;
    int32_t value;
  };
  // The good file has two keys, 0 and 1, so links to key 9 or key 2 point at nothing. Setting key
  // 1's next link to 0 makes the list 0, 1, 0, which a walk without a cycle check would never
  // leave.
  const Damage cases[] = {
      {"entry count past the end", qvtools::kCwdSectionAt + 32, 1000},
      {"key section offset past the end", qvtools::kCwdSectionAt + 44 + 40, 0x7ffffff0},
      {"next link to a missing key", keys + 20, 9},
      {"key list in a circle", keys + qvtools::kCwdKeyBytes + 20, 0},
      {"first key that is not there", qvtools::cwdSectionOffset(good, 0) + 112, 2},
  };
  for (const Damage& d : cases) {
    // Each case damages a fresh copy, so a refusal can be put down to that one value.
    std::vector<uint8_t> bad = good;
    std::memcpy(bad.data() + d.at, &d.value, 4);
    EXPECT_NE(cwdCheck(bad.data(), bad.size(), &file), nullptr) << d.what;
  }
  std::vector<uint8_t> cut(good.begin(), good.begin() + 400);
  EXPECT_NE(cwdCheck(cut.data(), cut.size(), &file), nullptr) << "shorter than the header";
}

TEST_F(CwdPlayerTest, AnEventPayloadOutsideTheFileIsRefused) {
  CwdDocument doc = positionScene({key(0, 1.0f)});
  qvtools::CwdWriterEvent ev;
  ev.number = 14;
  ev.args.size(20);
  doc.entries[0].events.push_back(ev);
  std::vector<uint8_t> bytes = qvtools::writeCwd(doc);
  CwdFile file;
  ASSERT_EQ(cwdCheck(bytes.data(), bytes.size(), &file), nullptr);
  // The payload's size word claims more than the file holds.
  const uint32_t payload = static_cast<uint32_t>(bytes.size()) - 28;
  const uint32_t huge = 0x10000;
  std::memcpy(bytes.data() + payload + 4, &huge, 4);
  EXPECT_NE(cwdCheck(bytes.data(), bytes.size(), &file), nullptr);
}

TEST_F(CwdPlayerTest, ASingleKeyHoldsForEveryFrame) {
  CwFileWork* fw = fileWork(positionScene({key(10, 7.0f, 8.0f, 9.0f)}));
  ASSERT_NE(fw, nullptr);
  CwdPlayer p;
  cwpPlayerInit(&p, fw, 0);
  // Frames 0 and 9.5 lie before the key at 10, so its value has to reach backwards as well as
  // forwards.
  for (float frame : {0.0f, 9.5f, 10.0f, 200.0f}) EXPECT_FLOAT_EQ(xAt(p, frame), 7.0f) << frame;
}

TEST_F(CwdPlayerTest, KeysInterpolateLinearlyHoldOrFollowASpline) {
  // The hold flag sits on the key at frame 20 and governs the stretch that leads up to it: from 10
  // to 20 the value stays 100, then drops to 0. The stretch before it is linear, so frame 2.5
  // gives 100 * 2.5 / 10 = 25.
  CwFileWork* fw = fileWork(positionScene({key(0, 0.0f), key(10, 100.0f), key(20, 0.0f, 0, 0, kCwdKeyHold)}));
  ASSERT_NE(fw, nullptr);
  CwdPlayer p;
  cwpPlayerInit(&p, fw, 0);
  EXPECT_FLOAT_EQ(xAt(p, 2.5f), 25.0f);
  EXPECT_FLOAT_EQ(xAt(p, 19.9f), 100.0f) << "the hold keeps the earlier value";
  EXPECT_FLOAT_EQ(xAt(p, 20.0f), 0.0f);
  EXPECT_FLOAT_EQ(xAt(p, 5.0f), 50.0f) << "going back restarts from the first key";

  CwFileWork* spline = fileWork(positionScene(
      {key(0, 0.0f, 0, 0, kCwdKeySpline), key(10, 10.0f, 0, 0, kCwdKeySpline), key(20, 40.0f, 0, 0, kCwdKeySpline)}));
  ASSERT_NE(spline, nullptr);
  cwpPlayerInit(&p, spline, 0);
  // The parabola through (0, 0), (10, 10), (20, 40): x^2 / 10.
  EXPECT_NEAR(xAt(p, 5.0f), 2.5f, 1e-4);
  EXPECT_NEAR(xAt(p, 15.0f), 22.5f, 1e-4);
}

TEST_F(CwdPlayerTest, TracksWithoutKeysGiveTheirDefaults) {
  CwFileWork* fw = fileWork(positionScene({key(0, 3.0f)}));
  ASSERT_NE(fw, nullptr);
  CwdPlayer p;
  cwpPlayerInit(&p, fw, 0);
  float out[kCwdOutputFloats];
  // The fill pattern matches none of the expected values, so an output the player fails to write
  // shows up as a mismatch.
  std::memset(out, 0x7f, sizeof out);
  cwpPlayerStep(&p, out, -1, 1.0f, 1, 0);
  const float expected[kCwdOutputFloats] = {3, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0};
  for (int i = 0; i < kCwdOutputFloats; ++i) EXPECT_FLOAT_EQ(out[i], expected[i]) << i;
  EXPECT_FLOAT_EQ(p.frame, 1.0f);
}

TEST_F(CwdPlayerTest, OnlyEntriesWithTheEndFlagEndTheirWorkAfterTheLastKey) {
  for (uint32_t flags : {1u, 1u | kCwdEntryEndWithAnimation}) {
    CwFileWork* fw = fileWork(positionScene({key(0, 0.0f), key(3, 30.0f)}, flags));
    ASSERT_NE(fw, nullptr);
    ASSERT_EQ(cwpSpawn(0, fw, 5, nullptr, nullptr, nullptr, -1), 1);
    int32_t n = -1;
    for (int32_t i = 0; i < JS_GetWorkCount(); ++i)
      if (JS_WorkIsLive(i) && JS_WorkGetOwnerKey(i) == 5) n = i;
    ASSERT_GE(n, 0);
    EXPECT_EQ(JS_GetWork(n)->row, 2);
    int32_t frames = 0;
    // The limit of 20 updates is what ends the loop for the entry without the end flag, whose work
    // goes on living and holds the last key's 30.
    while (JS_WorkIsLive(n) && frames < 20) {
      JS_WorkUpdate(n);
      ++frames;
    }
    if ((flags & kCwdEntryEndWithAnimation) != 0) {
      EXPECT_FALSE(JS_WorkIsLive(n));
      EXPECT_EQ(frames, 4) << "frames 0 to 2 play; the step that reaches the last key ends it";
    } else {
      EXPECT_TRUE(JS_WorkIsLive(n));
      EXPECT_FLOAT_EQ(JS_JointGet(n, 1)->position.x, 30.0f);
      // The surviving work is removed because the next pass looks for its own work under the same
      // owner key, 5, and could pick this one.
      JS_WorkKillAndRelease(n);
    }
  }
}

TEST_F(CwdPlayerTest, SpawnMakesStartUpOrNamedEntriesAndRefusesAnOwnerInUseInMode1) {
  CwdDocument doc;
  for (const char* name : {"a", "b", "c"}) {
    CwdWriterEntry e;
    e.name = name;
    e.flags = name[0] == 'b' ? 0 : kCwdEntryStartUp;
    e.kind = name[0] == 'c' ? kCwdKind2d : kCwdKind3d;
    e.layer = 2;
    e.priority = 40;
    doc.entries.push_back(e);
  }
  CwFileWork* fw = fileWork(doc);
  ASSERT_NE(fw, nullptr);
  const Vector3 at{1.0f, 2.0f, 3.0f};
  // Mode 1 starts the two start-up entries, "a" and "c", and then refuses owner 9 while they live.
  // Mode 0 still adds "b" under the same owner, which makes the three works counted below.
  EXPECT_EQ(cwpSpawn(1, fw, 9, nullptr, nullptr, &at, -1), 2);
  EXPECT_EQ(cwpSpawn(1, fw, 9, nullptr, nullptr, nullptr, -1), -1) << "the owner has live works";
  EXPECT_EQ(cwpSpawn(0, fw, 9, "b", nullptr, nullptr, -1), 1);
  EXPECT_EQ(cwpSpawn(0, nullptr, 9, nullptr, nullptr, nullptr, -1), 0);
  int32_t seen = 0;
  for (int32_t n = 0; n < JS_GetWorkCount(); ++n) {
    const CwdPlayer* p = cwpWorkPlayer(n);
    if (p == nullptr) continue;
    ++seen;
    const JsWork* w = JS_GetWork(n);
    EXPECT_EQ(w->ownerKey, 9);
    EXPECT_EQ(w->priority, 40);
    CwdEntry entry;
    ASSERT_TRUE(cwdReadEntry(fw->file, p->entry, &entry));
    EXPECT_EQ(w->row, cwpEntryRow(entry.kind, 2));
    // "b" was spawned without a position, so the y of 2 from the given point is expected on joint
    // 0 of the other two only.
    if (entry.name[0] != 'b') {
      EXPECT_FLOAT_EQ(w->joints[0].position.y, 2.0f);
    }
  }
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(cwpEntryRow(kCwdKind2d, 2), 5);
  EXPECT_EQ(cwpEntryRow(kCwdKindView, 1), 3);
  EXPECT_EQ(cwpEntryRow(kCwdKindCamera, 0), 2);
}

TEST_F(CwdPlayerTest, ATwoDimensionalViewAtACanvasPointMapsThatPointToTheOrigin) {
  CwdDocument doc;
  doc.width = 400.0f;
  doc.height = 200.0f;
  CwdWriterEntry view;
  view.kind = kCwdKindView;
  view.name = "view";
  view.flags = kCwdEntryStartUp;
  // View positions are fractions of the canvas.
  view.tracks[0] = {key(0, 100.0f / 400.0f, 50.0f / 200.0f)};
  doc.entries.push_back(view);
  CwFileWork* fw = fileWork(doc);
  ASSERT_NE(fw, nullptr);
  EXPECT_FLOAT_EQ(fw->scaleX, 1280.0f / 400.0f);
  ASSERT_EQ(cwpSpawn(0, fw, 3, nullptr, nullptr, nullptr, -1), 1);
  int32_t n = -1;
  for (int32_t i = 0; i < JS_GetWorkCount(); ++i)
    if (cwpWorkPlayer(i) != nullptr) n = i;
  ASSERT_GE(n, 0);
  EXPECT_EQ(JS_GetWork(n)->row, 1);
  // The view matrix is kept in the file work and filled when the view's work updates, so it is
  // read only after this call.
  JS_WorkUpdate(n);
  Vector4 p{100.0f, 50.0f, 0.0f, 1.0f}, q{};
  fw->view.Transform(&q, p);
  EXPECT_NEAR(q.x, 0.0f, 1e-4);
  EXPECT_NEAR(q.y, 0.0f, 1e-4);
}

TEST_F(CwdPlayerTest, NamesAreNormalisedAndTheNameTableStaysInsideItsCapacity) {
  char out[16];
  cwpPathBaseName("dir\\sub/effect.mgp2", out, sizeof out);
  EXPECT_STREQ(out, "effect.MGP2");
  cwpPathStem("dir/sub/effect.mgp2", out, sizeof out);
  EXPECT_STREQ(out, "effect");
  // The capacity includes the terminator: 6 leaves five characters, and 1 leaves an empty string.
  cwpPathBaseName("a/verylongname.ext", out, 6);
  EXPECT_STREQ(out, "veryl");
  cwpPathStem("x.y", out, 1);
  EXPECT_STREQ(out, "");

  char entries[3][128];
  CwpNameTable table{entries, 0, 3};
  const std::string longName(200, 'n');
  ASSERT_NE(cwpNameTableAdd(&table, longName.c_str()), nullptr);
  // Cutting the name to 121 characters leaves six of the 127 usable ones for a suffix. The
  // duplicate's "_(1)" takes four, so it still fits at 125.
  EXPECT_EQ(std::strlen(entries[0]), 121u);
  const char* second = cwpNameTableAdd(&table, longName.c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_LE(std::strlen(second), 127u);
  EXPECT_EQ(std::string(second).substr(std::strlen(second) - 4), "_(1)");
  EXPECT_STREQ(cwpNameTableAdd(&table, "plain"), "plain");
  EXPECT_EQ(cwpNameTableAdd(&table, "more"), nullptr) << "the table is full";
}

}  // namespace
