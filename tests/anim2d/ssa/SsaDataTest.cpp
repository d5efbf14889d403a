// The ".ssa" reader on writer-made files: header checks, chunk walking, clamps, user keys and the loop
// marker, inheritance settings, deep copies and releases.

#include "anim2d/ssa/SsaData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "LogCapture.h"
#include "SsaFixture.h"
#include "SsaWriter.h"

namespace {

using qvtools::SsaWriterDocument;
using qvtools::SsaWriterPart;
using qvtools::ssaWriterConstant;
using ssatest::parse;
using ssatest::SsaRuntime;

struct Released {
  void operator()(SsaAnimData* d) const { ssaDataRelease(d); }
};
using Anim = std::unique_ptr<SsaAnimData, Released>;

qvtools::SsaWriterUserKey userKey(int32_t frame, const std::string& text) {
  qvtools::SsaWriterUserKey k;
  k.frame = frame;
  k.text = text;
  return k;
}

TEST(SsaData, HeaderChecksGiveTheirStatus) {
  SsaRuntime runtime;
  const struct {
    const char* name;
    void (*change)(SsaWriterDocument&);
    int32_t status;
  } cases[] = {
      {"valid", [](SsaWriterDocument&) {}, kSsaStatusValid},
      {"lowest version", [](SsaWriterDocument& d) { d.version = 0x00031500; }, kSsaStatusValid},
      {"outdated", [](SsaWriterDocument& d) { d.version = 0x00031400; }, kSsaStatusOutdated},
      {"too new", [](SsaWriterDocument& d) { d.version = 0x00040000; }, kSsaStatusInvalid},
      {"frame count 9999", [](SsaWriterDocument& d) { d.frameCount = 9999; }, kSsaStatusInvalid},
      {"flag 2", [](SsaWriterDocument& d) { d.flag = 2; }, kSsaStatusInvalid},
      {"no parts", [](SsaWriterDocument& d) { d.partCount = 0; }, kSsaStatusInvalid},
      {"1000 parts", [](SsaWriterDocument& d) { d.partCount = 1000; }, kSsaStatusInvalid},
      {"fps 0", [](SsaWriterDocument& d) { d.fps = 0; }, kSsaStatusInvalid},
      {"fps 1001", [](SsaWriterDocument& d) { d.fps = 1001; }, kSsaStatusInvalid},
      {"scale 0", [](SsaWriterDocument& d) { d.scale = 0; }, kSsaStatusInvalid},
      {"scale 65537", [](SsaWriterDocument& d) { d.scale = 65537; }, kSsaStatusInvalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SsaWriterDocument d = ssatest::flatDocument(1);
    c.change(d);
    int32_t status = 99;
    Anim anim(parse(d, &status));
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(anim != nullptr, c.status == kSsaStatusValid);
  }

  std::vector<uint8_t> bytes = qvtools::writeSsa(ssatest::flatDocument(1));
  int32_t status = 99;
  EXPECT_EQ(ssaDataCreate(nullptr, 100, &status), nullptr);
  EXPECT_EQ(status, kSsaStatusInvalid);
  status = 99;
  EXPECT_EQ(ssaDataCreate(bytes.data(), 0, &status), nullptr);
  EXPECT_EQ(status, kSsaStatusInvalid);
  // Exactly the header: its last word ends on the data's last byte and reads as nothing.
  status = 99;
  EXPECT_EQ(ssaDataCreate(bytes.data(), 32, &status), nullptr);
  EXPECT_EQ(status, kSsaStatusInvalid);
  bytes[0] = 'X';
  EXPECT_EQ(parse(bytes, &status), nullptr);
  EXPECT_EQ(status, kSsaStatusInvalid);
}

TEST(SsaData, BodiesThatCannotBeReadGiveNullWithAValidHeader) {
  SsaRuntime runtime;
  const struct {
    const char* name;
    void (*change)(SsaWriterDocument&);
  } cases[] = {
      {"first chunk not a part",
       [](SsaWriterDocument& d) {
         // A chunk before the first "PART": written as the root's extra chunk of a part-less prefix.
         d.parts.insert(d.parts.begin(), SsaWriterPart{});
         d.parts[0].extra.push_back({"MYID", {1, 0, 0, 0}, {}});
       }},
      {"size not a multiple of 4", [](SsaWriterDocument& d) { d.parts[1].extra.push_back({"JUNK", {1, 2, 3}, {}}); }},
      {"chunk past the end", [](SsaWriterDocument& d) { d.parts[1].extra.push_back({"JUNK", {}, 4000}); }},
      {"root of type 0", [](SsaWriterDocument& d) { d.parts[0].type = 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SsaWriterDocument d = ssatest::flatDocument(2);
    c.change(d);
    std::vector<uint8_t> bytes = qvtools::writeSsa(d);
    if (std::string(c.name) == "first chunk not a part") {
      // Drop the empty prefix part's own "PART" chunk (12 bytes after the header).
      bytes.erase(bytes.begin() + 32, bytes.begin() + 44);
    }
    int32_t status = 99;
    qvtest::LogCapture log;
    Anim anim(parse(bytes, &status));
    EXPECT_EQ(anim, nullptr);
    EXPECT_EQ(status, kSsaStatusValid);
    EXPECT_GT(log.count(qv::LogLevel::Warn), 0u);
  }
}

TEST(SsaData, AttributesAreReadAndClamped) {
  SsaRuntime runtime;
  SsaWriterDocument d = ssatest::flatDocument(3);
  SsaWriterPart& p = d.parts[1];
  p.name = std::string(40, 'n');
  p.area = std::array<int32_t, 4>{50, 60, 40, 70};
  p.originX = 20000;
  p.originY = -20000;
  p.blendType = 3;
  p.texture = 2;
  p.children = std::vector<int32_t>{4, 5};
  p.values[kSsaPosX] = {1, 5000, {{0, 20000000, 1, {}}, {5, -20000000, 7, {}}}};
  p.values[kSsaPrio] = {0, 10000, {{0, 200000, 0, {}}, {1, -200000, 0, {}}}};
  p.values[kSsaScaX] = {0, 10000, {{0, 100000, 0, {}}}};
  p.values[kSsaTran] = {0, 10000, {{0, 1500, 0, {}}, {1, -5, 0, {}}}};
  p.values[kSsaImgX] = {0, 10000, {{0, 123456789, 0, {}}}};
  d.parts[2].area = std::array<int32_t, 4>{-5, 12000, 3, 2};
  d.parts[2].parentId.reset();
  d.parts[3].type = 3;
  d.parts[3].children = std::vector<int32_t>{1};

  Anim anim(parse(d));
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->partCount, 4u);
  EXPECT_EQ(anim->frameCount, 10u);
  const SsaPart& a = anim->parts[1];
  EXPECT_EQ(std::string(a.name), std::string(31, 'n'));
  EXPECT_EQ(a.area[0], 50);
  EXPECT_EQ(a.area[1], 60);
  EXPECT_EQ(a.area[2], 50);
  EXPECT_EQ(a.area[3], 70);
  EXPECT_EQ(a.originX, 9999);
  EXPECT_EQ(a.originY, -9999);
  EXPECT_EQ(a.blendType, 3);
  EXPECT_EQ(a.texture, 2);
  ASSERT_EQ(a.childCount, 2);
  EXPECT_EQ(a.children[1], 5);
  const SsaTrack& x = a.tracks[kSsaPosX];
  ASSERT_EQ(x.count, 2);
  EXPECT_EQ(x.inherit, 1);
  EXPECT_EQ(x.rate, 5000);
  EXPECT_EQ(ssaValueKeys(x)[0].value, 9999990);
  EXPECT_EQ(ssaValueKeys(x)[1].value, -9999990);
  EXPECT_EQ(ssaValueKeys(x)[0].interpolation, kSsaLinear);
  EXPECT_EQ(ssaValueKeys(x)[1].interpolation, kSsaHold) << "unknown interpolations read as none";
  EXPECT_EQ(ssaValueKeys(a.tracks[kSsaPrio])[0].value, 127000);
  EXPECT_EQ(ssaValueKeys(a.tracks[kSsaPrio])[1].value, -128000);
  EXPECT_EQ(ssaValueKeys(a.tracks[kSsaScaX])[0].value, 99990);
  EXPECT_EQ(ssaValueKeys(a.tracks[kSsaTran])[0].value, 1000);
  EXPECT_EQ(ssaValueKeys(a.tracks[kSsaTran])[1].value, 0);
  EXPECT_EQ(ssaValueKeys(a.tracks[kSsaImgX])[0].value, 123456789) << "offsets are not clamped";
  // Clamped to 0..9999, then right and bottom raised to left and top.
  const SsaPart& b = anim->parts[2];
  EXPECT_EQ(b.area[0], 0);
  EXPECT_EQ(b.area[1], 9999);
  EXPECT_EQ(b.area[2], 3);
  EXPECT_EQ(b.area[3], 9999);
  EXPECT_EQ(b.parentId, 0) << "a part without PAID hangs under id 0";
  EXPECT_EQ(anim->parts[3].childCount, 0) << "only ordinary parts keep child lists";
}

TEST(SsaData, ChunksEndTheWalkWhereTheySay) {
  SsaRuntime runtime;
  {
    // Surplus parts: parsing stops at the first one past the header's count.
    SsaWriterDocument d = ssatest::flatDocument(3);
    d.partCount = 2;
    Anim anim(parse(d));
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->partCount, 2u);
    EXPECT_STREQ(anim->parts[1].name, "part0");
  }
  {
    // A 16-byte name ends the parse there; what was read stays, the rest of the parts stay zero.
    SsaWriterDocument d = ssatest::flatDocument(3);
    d.parts[2].extra.push_back({"NAME", std::vector<uint8_t>(16, 'x'), {}});
    Anim anim(parse(d));
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->parts[2].id, 1);
    EXPECT_EQ(anim->parts[3].id, 0);
    EXPECT_EQ(anim->parts[3].tracks[kSsaHide].count, 0);
  }
  {
    // Unknown tags and unread counted bytes are skipped; a second track replaces the first.
    SsaWriterDocument d = ssatest::flatDocument(1);
    d.parts[1].extra.push_back({"ZZZZ", std::vector<uint8_t>(12, 7), {}});
    d.parts[1].extra.push_back({"MYID", {9, 0, 0, 0, 1, 2, 3, 4}, {}});
    qvtools::ByteWriter posx;
    posx.i32(0);
    posx.i32(0);
    posx.i32(1);
    for (int32_t v : {3, 4000, 0, 0, 0, 0, 0}) posx.i32(v);
    d.parts[1].values[kSsaPosX] = ssaWriterConstant(1000);
    d.parts[1].extra.push_back({"POSX", posx.take(), 32});
    Anim anim(parse(d));
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->parts[1].id, 9);
    ASSERT_EQ(anim->parts[1].tracks[kSsaPosX].count, 1);
    EXPECT_EQ(ssaValueKeys(anim->parts[1].tracks[kSsaPosX])[0].frame, 3);
    EXPECT_EQ(ssaValueKeys(anim->parts[1].tracks[kSsaPosX])[0].value, 4000);
  }
}

// Child lists belong to parts of types 0 and 2; on every other type a "CHID" chunk is skipped whole,
// unread, like a chunk of an unknown tag. Each case ends with a "MYID" of 77 after the child chunk
// and a third part, so a walk that went on from the right place reads both.
TEST(SsaData, ChildChunksAreReadOnlyForOrdinaryParts) {
  SsaRuntime runtime;
  qvtools::ByteWriter one;
  one.i32(1);
  qvtools::ByteWriter listed;
  for (int32_t v : {2, 5, 6}) listed.i32(v);
  qvtools::ByteWriter huge;
  for (int32_t v : {1000, 1, 2}) huge.i32(v);
  const struct {
    const char* name;
    int32_t type;
    std::vector<uint8_t> body;
    std::optional<uint32_t> size;
    bool accepted;
    int32_t children;  // of part 1
    int32_t id;        // of part 1: 77 once the walk went past the child chunk
    const char* stop;  // the reason of a chunk that ended the walk, or null
  } cases[] = {
      {"type 3, size 0", 3, {}, {}, true, 0, 77, nullptr},
      {"type 3, a list", 3, listed.bytes(), {}, true, 0, 77, nullptr},
      {"type 1, a list", 1, listed.bytes(), {}, true, 0, 77, nullptr},
      {"type 0, a list", 0, listed.bytes(), {}, true, 2, 77, nullptr},
      {"type 2, a list", 2, listed.bytes(), {}, true, 2, 77, nullptr},
      {"type 0, size 0", 0, {}, {}, true, 0, 0, "shorter than its field"},
      {"type 2, count 1000", 2, huge.bytes(), {}, true, 0, 0, "its child count is outside 0..999"},
      {"type 0, ids beyond the size", 0, listed.bytes(), 8u, true, 0, 0, "its child ids do not fit its size"},
      // Skipping a chunk that claims more than the data holds runs past the end.
      {"type 3, size past the data", 3, one.bytes(), 4000u, false, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SsaWriterDocument d = ssatest::flatDocument(2);
    d.parts[1].type = c.type;
    d.parts[1].extra.push_back({"CHID", c.body, c.size});
    d.parts[1].extra.push_back({"MYID", {77, 0, 0, 0}, {}});
    const std::vector<uint8_t> bytes = qvtools::writeSsa(d);
    int32_t status = 0;
    SsaParseEnd end;
    Anim anim(ssaDataCreate(bytes.data(), static_cast<uint32_t>(bytes.size()), &status, &end));
    EXPECT_EQ(status, kSsaStatusValid);
    ASSERT_EQ(anim != nullptr, c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(anim->parts[1].childCount, c.children);
    EXPECT_EQ(anim->parts[1].id, c.id) << "part 1 has its own id 0 before the child chunk";
    EXPECT_EQ(end.stopped, c.stop != nullptr);
    if (c.stop != nullptr) {
      EXPECT_STREQ(end.reason, c.stop);
      EXPECT_EQ(end.part, 1);
      EXPECT_STREQ(end.tag, "CHID");
      EXPECT_EQ(anim->parts[2].id, 0) << "nothing after the stop is read";
    } else {
      EXPECT_STREQ(anim->parts[2].name, "part1");
      EXPECT_EQ(end.partsRead, 3u);
    }
  }

  // A type-3 part whose child chunk is the file's last, cut right after its count: the chunk's size
  // runs past the end, so the file is refused rather than taken with the count read as 0.
  SsaWriterDocument cut = ssatest::flatDocument(1);
  cut.parts[1].type = 3;
  cut.parts[1].extra.push_back({"CHID", one.bytes(), 8});
  cut.padEnd = false;
  int32_t status = 0;
  qvtest::LogCapture log;
  EXPECT_EQ(parse(cut, &status), nullptr);
  EXPECT_EQ(status, kSsaStatusValid);
  EXPECT_TRUE(log.contains("ssa: a chunk runs past the end of the data"));
}

TEST(SsaData, TheParseSaysWhereItsWalkEnded) {
  SsaRuntime runtime;
  // The data ends after two of the header's four parts: no chunk failed, two parts read.
  SsaWriterDocument shortFile = ssatest::flatDocument(1);
  shortFile.partCount = 4;
  std::vector<uint8_t> bytes = qvtools::writeSsa(shortFile);
  SsaParseEnd end;
  Anim anim(ssaDataCreate(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, &end));
  ASSERT_NE(anim, nullptr);
  EXPECT_FALSE(end.stopped);
  EXPECT_EQ(end.partsRead, 2u);

  // A 16-byte name in part 2: the walk stops at its header, which is logged.
  SsaWriterDocument named = ssatest::flatDocument(3);
  named.parts[2].extra.push_back({"NAME", std::vector<uint8_t>(16, 'x'), {}});
  bytes = qvtools::writeSsa(named);
  qvtest::LogCapture log;
  anim.reset(ssaDataCreate(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, &end));
  ASSERT_NE(anim, nullptr);
  EXPECT_TRUE(end.stopped);
  EXPECT_EQ(end.part, 2);
  EXPECT_STREQ(end.tag, "NAME");
  EXPECT_STREQ(end.reason, "shorter than its field");
  EXPECT_EQ(end.partsRead, 3u);
  ASSERT_LT(end.offset + 8, bytes.size());
  EXPECT_EQ(std::memcmp(&bytes[end.offset], "NAME", 4), 0);
  EXPECT_EQ(bytes[end.offset + 4], 16);
  EXPECT_TRUE(log.contains("chunk \"NAME\" of part 2"));
}

TEST(SsaData, AValueOnTheLastByteReadsAsZeroSoTheWriterPads) {
  SsaRuntime runtime;
  SsaWriterDocument d = ssatest::flatDocument(1);
  // FLPH is the part's last track, and its key's value the last word written.
  d.parts[1].flags[kSsaFlph] = {0, 10000, {{0, 1}}};
  Anim padded(parse(d));
  ASSERT_NE(padded, nullptr);
  EXPECT_EQ(ssaFlagKeys(padded->parts[1].tracks[kSsaFlph])[0].value, 1);
  // Without padding the file ends on that value's last byte: the reader keeps the track with 0.
  d.padEnd = false;
  Anim bare(parse(d));
  ASSERT_NE(bare, nullptr);
  ASSERT_EQ(bare->parts[1].tracks[kSsaFlph].count, 1);
  EXPECT_EQ(ssaFlagKeys(bare->parts[1].tracks[kSsaFlph])[0].value, 0);
}

TEST(SsaData, TracksThatClaimMoreThanTheDataAreRefusedWithoutTheirMemory) {
  SsaRuntime runtime;
  SsaWriterDocument d = ssatest::flatDocument(1);
  qvtools::ByteWriter body;
  body.i32(0);
  body.i32(0);
  body.i32(9999);  // keys of 28 bytes each that are not there
  d.parts[1].extra.push_back({"POSX", body.take(), 4 + 9999 * 28});
  const int64_t before = SsaRuntime::keyAllocations();
  int32_t status = 0;
  Anim anim(parse(d, &status));
  EXPECT_EQ(anim, nullptr);
  EXPECT_EQ(status, kSsaStatusValid);
  EXPECT_EQ(SsaRuntime::keyAllocations() - before, 2) << "only the two HIDE tracks' keys";

  // Counts inside the chunk but a chunk size too small for them: the parse ends at that chunk.
  SsaWriterDocument small = ssatest::flatDocument(2);
  qvtools::ByteWriter keys;
  keys.i32(0);
  keys.i32(0);
  keys.i32(2);
  keys.zeros(56);
  small.parts[1].extra.push_back({"POSX", keys.take(), 4 + 28});
  Anim cut(parse(small));
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->parts[1].tracks[kSsaPosX].count, 0);
  EXPECT_EQ(cut->parts[2].id, 0) << "nothing after the failed chunk was read";
}

TEST(SsaData, NoMemoryForATrackEndsTheParseWithThePartsSoFar) {
  SsaRuntime runtime;
  SsaWriterDocument d = ssatest::flatDocument(3);
  for (size_t i = 1; i < d.parts.size(); ++i) d.parts[i].values[kSsaPosX] = ssaWriterConstant(100);
  // The object, the part array, the root's HIDE keys and part 1's POSX keys; its HIDE keys fail.
  SsaRuntime::failAfter(4);
  Anim anim(parse(d));
  SsaRuntime::failAfter(-1);
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->parts[1].tracks[kSsaPosX].count, 1);
  EXPECT_EQ(anim->parts[2].tracks[kSsaHide].count, 0);
  EXPECT_EQ(anim->parts[3].id, 0);
}

TEST(SsaData, UserKeysAndTheLoopMarker) {
  SsaRuntime runtime;
  const struct {
    int32_t frame;
    const char* text;
    uint32_t frames;
    int32_t start, end;
  } cases[] = {
      {60, "#frame-jump[10]", 120, 10, 60},
      {30, "#frame-jump[200]", 120, 30, 120},
      {30, "go #frame-jump[-5] now", 120, 0, 30},
      {30, "#frame-jump[99999999999999]", 50, 30, 50},
      {30, "no marker", 120, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SsaWriterDocument d = ssatest::flatDocument(1, c.frames);
    d.parts[0].user = qvtools::SsaWriterTrack<qvtools::SsaWriterUserKey>{0, 10000, {userKey(c.frame, c.text)}};
    Anim anim(parse(d));
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->loopStart, c.start);
    EXPECT_EQ(anim->loopEnd, c.end);
  }

  SsaWriterDocument d = ssatest::flatDocument(1);
  qvtools::SsaWriterUserKey full;
  full.frame = 4;
  full.number = 7;
  full.rect = std::array<int32_t, 4>{1, 2, 3, 4};
  full.point = std::array<int32_t, 2>{5, 6};
  full.text = std::string(300, 't');
  qvtools::SsaWriterUserKey bare;
  bare.number = 3;
  d.parts[1].user = qvtools::SsaWriterTrack<qvtools::SsaWriterUserKey>{0, 10000, {full, bare}};
  // Other sub-chunks between the keys are skipped.
  Anim anim(parse(d));
  ASSERT_NE(anim, nullptr);
  const SsaTrack& t = anim->parts[1].tracks[kSsaUdat];
  ASSERT_EQ(t.count, 2);
  const SsaUserKey& k = ssaUserKeys(t)[0];
  EXPECT_EQ(k.frame, 4);
  EXPECT_EQ(k.number, 7);
  EXPECT_EQ(k.rect[3], 4);
  EXPECT_EQ(k.point[1], 6);
  EXPECT_EQ(std::strlen(k.text), 255u);
  EXPECT_EQ(ssaUserKeys(t)[1].frame, 0);
  EXPECT_EQ(ssaUserKeys(t)[1].number, 3);

  int seen = 0;
  EXPECT_EQ(ssaPartForEachUserKey(&anim->parts[1], [](const SsaUserKey*, void* n) { return ++*static_cast<int*>(n) == 1; },
                                  &seen),
            kSsaScanStopped);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(ssaPartForEachUserKey(&anim->parts[1], [](const SsaUserKey*, void*) { return false; }, nullptr),
            kSsaScanFinished);
  EXPECT_EQ(ssaPartForEachUserKey(nullptr, [](const SsaUserKey*, void*) { return false; }, nullptr), 0);

  // A body of 1 to 7 bytes fails the chunk; an empty one means no keys.
  SsaWriterDocument shortBody = ssatest::flatDocument(2);
  qvtools::ByteWriter udat;
  udat.i32(0);
  udat.i32(0);
  udat.i32(0);
  shortBody.parts[1].extra.push_back({"UDAT", udat.take(), 4});
  Anim cut(parse(shortBody));
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->parts[2].id, 0);
}

TEST(SsaData, InheritanceSettingsComeFromTheNearestOwningAncestor) {
  SsaRuntime runtime;
  SsaWriterDocument d = ssatest::flatDocument(5);
  // part0 (mode 1, POSX inherits at 2500) <- part1 (mode 0) <- part2 (mode 0)
  d.parts[1].values[kSsaPosX] = {1, 2500, {{0, 0, 0, {}}}};
  d.parts[2].parentId = 0;
  d.parts[2].inheritMode = 0;
  d.parts[3].parentId = 1;
  d.parts[3].inheritMode = 0;
  d.parts[3].values[kSsaPosY] = {1, 7000, {}};
  d.parts[3].user = qvtools::SsaWriterTrack<qvtools::SsaWriterUserKey>{1, 1234, {}};
  // A cycle of mode-0 parts (ids 3 and 4 name each other) keeps its own settings.
  d.parts[4].parentId = 4;
  d.parts[4].inheritMode = 0;
  d.parts[4].values[kSsaPosX] = {1, 9000, {}};
  d.parts[5].parentId = 3;
  d.parts[5].inheritMode = 0;
  d.parts[5].values[kSsaPosX] = {1, 8000, {}};
  Anim anim(parse(d));
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->parts[2].tracks[kSsaPosX].rate, 2500);
  EXPECT_EQ(anim->parts[3].tracks[kSsaPosX].inherit, 1);
  EXPECT_EQ(anim->parts[3].tracks[kSsaPosX].rate, 2500);
  EXPECT_EQ(anim->parts[3].tracks[kSsaPosY].inherit, 0) << "taken from part0, which has none";
  EXPECT_EQ(anim->parts[3].tracks[kSsaUdat].rate, 1234) << "other tracks keep their own";
  EXPECT_EQ(anim->parts[4].tracks[kSsaPosX].rate, 9000);
  EXPECT_EQ(anim->parts[5].tracks[kSsaPosX].rate, 8000);
}

TEST(SsaData, CopiesAreDeepAndEveryArrayIsFreed) {
  SsaRuntime runtime;
  const std::vector<uint8_t> bytes = qvtools::writeSsa(qvtools::ssaExampleAnimation());
  Anim anim(parse(bytes));
  ASSERT_NE(anim, nullptr);
  Anim copy(ssaDataClone(anim.get()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->loopEnd, anim->loopEnd);
  EXPECT_EQ(copy->partCount, anim->partCount);
  for (uint32_t i = 0; i < anim->partCount; ++i) {
    const SsaPart& a = anim->parts[i];
    const SsaPart& b = copy->parts[i];
    EXPECT_STREQ(a.name, b.name);
    EXPECT_EQ(a.childCount, b.childCount);
    EXPECT_NE(b.keyBlock, nullptr);
    for (int32_t t = 0; t < kSsaTrackCount; ++t) {
      ASSERT_EQ(a.tracks[t].count, b.tracks[t].count);
      if (a.tracks[t].count == 0) continue;
      EXPECT_NE(a.tracks[t].keys, b.tracks[t].keys);
      EXPECT_EQ(std::memcmp(a.tracks[t].keys, b.tracks[t].keys, ssaKeySize(t) * a.tracks[t].count), 0);
    }
  }
  anim.reset();
  EXPECT_EQ(copy->parts[2].childCount, 3);
  EXPECT_EQ(copy->parts[2].children[2], 4) << "the copy outlives its source";
  copy.reset();
  EXPECT_EQ(SsaRuntime::liveBlocks(), 0);
  EXPECT_EQ(ssaDataClone(nullptr), nullptr);
  ssaDataRelease(nullptr);
}

TEST(SsaData, PartsAreFoundByNamePrefix) {
  SsaRuntime runtime;
  Anim anim(parse(qvtools::ssaExampleAnimation()));
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(ssaDataFindPart(anim.get(), nullptr), &anim->parts[0]);
  EXPECT_STREQ(ssaDataFindPart(anim.get(), "dot_g")->name, "dot_green");
  EXPECT_STREQ(ssaDataFindPart(anim.get(), "dot")->name, "dot_red");
  EXPECT_EQ(ssaDataFindPart(anim.get(), "nothing"), nullptr);
  Anim still(parse(ssatest::flatDocument(1, 0)));
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(ssaDataFindPart(still.get(), nullptr), nullptr) << "an animation of frame count 0";
}

}  // namespace
