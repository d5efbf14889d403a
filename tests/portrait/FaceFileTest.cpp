// Face files: both byte orders read alike at every version, the 16-byte units and the array rule,
// the conversions of old versions, the buffer sharing of every version family, the mesh block, and
// the refusal of damaged files with the section and check that failed.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "PortraitFixture.h"
#include "RunQvtool.h"
#include "TempDir.h"

namespace portraittest {
namespace {

using qvtools::PortraitMeshBlockDoc;
using qvtools::PortraitSubMeshDoc;

// Compares count elements byte by byte, so equal means the same bits, not just equal values. Two
// null pointers match and a null against a block does not. The length is taken on trust, so
// callers first assert that both faces hold the same count.
template <typename T>
bool sameBlock(const T* a, const T* b, int64_t count) {
  if ((a == nullptr) != (b == nullptr)) return false;
  return a == nullptr || std::memcmp(a, b, static_cast<size_t>(count) * sizeof(T)) == 0;
}

// Everything the file gives, compared byte for byte.
void expectSameFace(const MpFace* a, const MpFace* b) {
  // A failed ASSERT leaves this helper at once, and the calling test goes on. It guards the
  // pointers and the counts that later lines index by; plain values use EXPECT, so one run can
  // report several differences.
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->version, b->version);
  EXPECT_EQ(a->mode, b->mode);
  // The whole struct is compared, including any padding between its fields.
  EXPECT_EQ(std::memcmp(&a->chara, &b->chara, sizeof a->chara), 0);
  ASSERT_EQ(a->numExpr, b->numExpr);
  EXPECT_TRUE(sameBlock(a->expr, b->expr, a->numExpr));
  // Each expression owns kMpEffectsPerExpr effects, laid end to end in one array.
  EXPECT_TRUE(sameBlock(a->exprEffect, b->exprEffect, a->numExpr * kMpEffectsPerExpr));
  EXPECT_EQ(std::memcmp(a->animRect, b->animRect, sizeof a->animRect), 0);
  ASSERT_EQ(a->partNum, b->partNum);
  EXPECT_TRUE(sameBlock(a->part, b->part, a->partNum));
  ASSERT_EQ(a->partCount, b->partCount);
  // The rectangle table is indexed by id and runs 31 entries past partCount. With the example's
  // partCount of 4 that is 35 entries, ids 0 to 34, the same limit the refusal of id 40 names
  // below.
  EXPECT_TRUE(sameBlock(a->texRect, b->texRect, a->partCount + 31));
  ASSERT_EQ(a->variantNum, b->variantNum);
  EXPECT_TRUE(sameBlock(a->variantRect, b->variantRect, a->variantNum));
  EXPECT_EQ(std::memcmp(&a->settings, &b->settings, sizeof a->settings), 0);
  EXPECT_EQ(std::memcmp(a->partAnimTable, b->partAnimTable, sizeof a->partAnimTable), 0);
  EXPECT_EQ(std::memcmp(a->lookLimit, b->lookLimit, sizeof a->lookLimit), 0);
  EXPECT_EQ(a->texWidth, b->texWidth);
  EXPECT_EQ(a->depthMax, b->depthMax);
  EXPECT_EQ(a->eyeDepth, b->eyeDepth);
  EXPECT_EQ(a->mouthDepth, b->mouthDepth);
  ASSERT_EQ(a->presetNum, b->presetNum);
  for (int32_t i = 0; i < a->presetNum; ++i) {
    // One count gives the length of all three arrays of a preset, so it has to match before they
    // are compared.
    const MpPreset &p = a->presetRow[i], &q = b->presetRow[i];
    ASSERT_EQ(p.count, q.count);
    EXPECT_EQ(p.duration, q.duration);
    EXPECT_TRUE(sameBlock(p.index, q.index, p.count));
    EXPECT_TRUE(sameBlock(p.endWeights, q.endWeights, p.count));
    EXPECT_TRUE(sameBlock(p.startWeights, q.startWeights, p.count));
  }
  // The loop goes by gridTableNum, not gridNum, which is 0 for a version 1 file although grid[0]
  // then holds the default grid.
  ASSERT_EQ(a->gridTableNum, b->gridTableNum);
  for (int32_t i = 0; i < a->gridTableNum; ++i) {
    const MpGrid &g = a->grid[i], &h = b->grid[i];
    ASSERT_EQ(g.vertexNum, h.vertexNum);
    // Positions are x and y pairs, two values for each vertex.
    EXPECT_TRUE(sameBlock(g.pos, h.pos, 2 * g.vertexNum));
    EXPECT_TRUE(sameBlock(g.tri, h.tri, g.triNum));
    EXPECT_TRUE(sameBlock(g.colIndex, h.colIndex, kMpGridIndexEntries));
    EXPECT_TRUE(sameBlock(g.rowIndex, h.rowIndex, kMpGridIndexEntries));
  }
  ASSERT_EQ(a->exprMaskNum, b->exprMaskNum);
  for (int32_t i = 0; i < a->exprMaskNum; ++i) EXPECT_TRUE(sameBlock(a->exprMask[i], b->exprMask[i], a->numExpr));
  ASSERT_EQ(a->currentNum, b->currentNum);
  ASSERT_EQ(a->exprDispNum, b->exprDispNum);
  // A displacement table holds two values for each vertex and expression: 81 vertices with 16
  // expressions make 2592. The first factor is widened to 64 bits before the product is formed.
  for (int32_t i = 0; i < a->exprDispNum; ++i)
    EXPECT_TRUE(sameBlock(a->exprDisp[i], b->exprDisp[i], int64_t{a->exprDispVertices[i]} * a->numExpr * 2));
}

// The example's buffers (keys 0, 2, 3 and the mouth interior on one 81-vertex grid, version 39): four
// current buffers and tables, two depth buffers, one turn buffer, filled with recognisable values.
PortraitMeshBlockDoc exampleMeshBlock() {
  PortraitMeshBlockDoc m;
  m.mapWidth = 16;
  m.mapHeight = 8;
  // The two depth lists differ in sign from vertex 1 on, so a swap of them would show. Vertex 80
  // has base depth 0.8.
  for (int32_t i = 0; i < 81; ++i) {
    m.baseDepth.push_back(0.01f * static_cast<float>(i));
    m.frontDepth.push_back(-0.01f * static_cast<float>(i));
  }
  for (int32_t t = 0; t < 4; ++t) {
    // 81 vertices, 16 expressions and two values each: 2592 entries, the size the reader expects
    // for a table on this grid.
    std::vector<float> table(81 * 16 * 2);
    // The whole part tells the table and the fraction the place in it: entry 5 of table 3 is
    // 3.0005. The last entry adds 0.2591, so the ranges of two tables do not meet.
    for (size_t k = 0; k < table.size(); ++k) table[k] = static_cast<float>(t) + 0.0001f * static_cast<float>(k);
    m.displacement.push_back(table);
  }
  m.turn = {std::vector<float>(81, 0.75f)};
  // The pair names depth buffer 1 and gives its 81 values. That buffer is the front layer's, so
  // these values replace the frontDepth list above once the block has been read.
  m.depths = {{1, std::vector<float>(81, 0.5f)}};
  return m;
}

using FaceFile = RuntimeTest;

TEST_F(FaceFile, ByteOrderTwinsReadAlikeAtEveryVersion) {
  // The list takes in both ends of the accepted range, 0 and 39, and versions on either side of
  // changes tested further down, such as 5 and 7 for the part records and 36 and 37 for the turn
  // buffers.
  for (int32_t version : {0, 1, 2, 5, 7, 12, 16, 19, 21, 23, 25, 31, 32, 36, 37, 38, 39}) {
    SCOPED_TRACE("version " + std::to_string(version));
    MpFace* little = make(documentOf(version, qv::Endian::Little));
    MpFace* big = make(documentOf(version, qv::Endian::Big));
    ASSERT_NE(little, nullptr) << mpGetErrorReason();
    ASSERT_NE(big, nullptr) << mpGetErrorReason();
    // The byte order flag is the one field expected to differ. expectSameFace leaves it out, so it
    // is checked here.
    EXPECT_EQ(little->bigEndian, 0);
    EXPECT_EQ(big->bigEndian, 1);
    expectSameFace(little, big);
    mpFreeFaceData(little);
    mpFreeFaceData(big);
  }
}

TEST_F(FaceFile, TheExampleKeepsWhatItsDocumentSays) {
  // The expected values below are those of the fixture's version 39 document, so a change to that
  // document has to be followed here.
  PortraitFaceDocument d = documentOf(39);
  MpFace* face = make(d);
  ASSERT_NE(face, nullptr) << mpGetErrorReason();
  EXPECT_EQ(face->numExpr, 16);
  EXPECT_EQ(face->partNum, 3);
  EXPECT_EQ(face->partCount, 4);
  EXPECT_EQ(face->expr[4].iType, INTERPOLATE_OFF);
  EXPECT_FLOAT_EQ(face->expr[7].ctrlPoint[0].dy, -0.03f);
  // The file's (0, 0, 0.5, 0.5) is the picture's top left quarter: texture v 0.5 .. 1 (v 0 is the
  // picture's bottom row).
  EXPECT_FLOAT_EQ(face->texRect[0].atlasRect[1], 0.5f);
  EXPECT_FLOAT_EQ(face->texRect[0].atlasRect[3], 1.0f);
  EXPECT_EQ(face->variantNum, 1);
  EXPECT_EQ(face->variantRect[0].id, 201);
  EXPECT_EQ(face->variantMode[0], 1);
  EXPECT_EQ(face->presetRow[0].index[1], 7);
  EXPECT_FLOAT_EQ(face->presetRow[0].endWeights[0], 1.0f);
  EXPECT_EQ(face->gridNum, 1);
  EXPECT_EQ(face->grid[0].vertexNum, 81);
  EXPECT_EQ(face->exprMask[0][7], 1);
  EXPECT_EQ(face->partAnimTable[0].expr, 8);
  EXPECT_FLOAT_EQ(face->depthMax, 0.6f);
  EXPECT_FLOAT_EQ(face->eyeDepth, 0.3f);
  EXPECT_FLOAT_EQ(face->mouthDepth, 0.4f);
  // No mesh block: the buffers are there, empty, for the render set-up.
  EXPECT_EQ(face->meshBlock, nullptr);
  EXPECT_NE(face->baseCurrent, nullptr);
  EXPECT_NE(face->scratchUv, nullptr);
  mpFreeFaceData(face);
}

TEST_F(FaceFile, ArraysTakeTheirBytesRoundedDownToSixteenPlusSixteen) {
  // A preset's three arrays of four values (16 bytes) take 32 bytes each; of three values (12 bytes) 16.
  PortraitFaceDocument four = documentOf(39), three = documentOf(39);
  // All three arrays of a preset have to get the same length, as the face keeps a single count for
  // them.
  four.presets[0].index = {3, 7, 8, 9};
  four.presets[0].endWeights = four.presets[0].startWeights = {0.1f, 0.2f, 0.3f, 0.4f};
  three.presets[0].index = {3, 7, 8};
  three.presets[0].endWeights = three.presets[0].startWeights = {0.1f, 0.2f, 0.3f};
  const std::vector<uint8_t> a = qvtools::writePortraitFace(four), b = qvtools::writePortraitFace(three);
  // An array that fills its 16 bytes exactly still gets a whole unit more. Three arrays, each 16
  // bytes longer, make the files differ by 48 bytes.
  EXPECT_EQ(a.size() - b.size(), 3u * (32 - 16));
  // Both files are read back too, since the reader must step over the same filling as the writer
  // puts in; otherwise each later field would be read from the wrong place.
  for (const auto* bytes : {&a, &b}) {
    MpFace* face = make(*bytes);
    ASSERT_NE(face, nullptr) << mpGetErrorReason();
    const MpPreset& p = face->presetRow[0];
    // The last start weight is 0.4 for four values and 0.3 for three, so one formula serves both
    // files.
    EXPECT_FLOAT_EQ(p.startWeights[p.count - 1], 0.1f * static_cast<float>(p.count));
    // Everything after the arrays is where it should be.
    EXPECT_EQ(face->texWidth, 256);
    EXPECT_EQ(face->grid[0].cols, 8);
    mpFreeFaceData(face);
  }
}

TEST_F(FaceFile, VersionOneHasNoPartsAndTheOlderMaskNumbers) {
  PortraitFaceDocument d = documentOf(1);
  // The old numbers are renumbered on reading: stored 1 becomes 3, 2 becomes 1, 3 becomes 2, and 0
  // stays 0. Using each number once shows the whole mapping.
  const int32_t stored[4] = {1, 2, 3, 0};
  for (int32_t k = 0; k < 4; ++k) d.expressions[9].ctrlPoint[k].mask = stored[k];
  MpFace* face = make(d);
  ASSERT_NE(face, nullptr) << mpGetErrorReason();
  EXPECT_EQ(face->partNum, 0);
  EXPECT_EQ(face->part, nullptr);
  EXPECT_EQ(face->expr[9].ctrlPoint[0].mask, 3);
  EXPECT_EQ(face->expr[9].ctrlPoint[1].mask, 1);
  EXPECT_EQ(face->expr[9].ctrlPoint[2].mask, 2);
  EXPECT_EQ(face->expr[9].ctrlPoint[3].mask, 0);
  // The defaults files before parts get: eye values, segments 16 and 17, mouth scale; the default
  // grid of the open runtime (20 x 20).
  const MpSegment& fine = face->chara.segment[kMpSegRightEyeFine];
  EXPECT_FLOAT_EQ(fine.v[kMpFineLidNear], 0.2f);
  EXPECT_FLOAT_EQ(fine.v[kMpFineIrisColor], 80.0f / 255.0f);
  EXPECT_FLOAT_EQ(fine.v[kMpFinePupilScale], 0.43f);
  EXPECT_EQ(face->chara.segment[16].num, 1);
  EXPECT_FLOAT_EQ(face->chara.segment[17].v[5], 0.5f);
  EXPECT_FLOAT_EQ(face->chara.mouthScale[1], 1.0f);
  // gridNum tells what the file stored, here nothing, while grid[0] is still filled. 20 cells a
  // side need 21 vertices a side, so the default grid has 441.
  EXPECT_EQ(face->gridNum, 0);
  EXPECT_EQ(face->grid[0].cols, 20);
  EXPECT_EQ(face->grid[0].vertexNum, 21 * 21);
  mpFreeFaceData(face);
}

TEST_F(FaceFile, OldPartRecordsAreConverted) {
  struct Case {
    int32_t version;
    float weight;       // 1 before version 7
    int32_t markerOf2;  // before version 7 key 2 is the marker and eyes part
    float turnOfKey0;   // 1 before version 7 and from version 37
  };
  // One version from each span of the rules: 5 lies before version 7, 20 between the two changes,
  // and 37 at the point where the turn of key 0 is set to 1 again.
  for (const Case& c : {Case{5, 1.0f, 1, 1.0f}, Case{20, 0.5f, 0, 0.25f}, Case{37, 0.5f, 0, 1.0f}}) {
    SCOPED_TRACE("version " + std::to_string(c.version));
    PortraitFaceDocument d = documentOf(c.version);
    // Each part gets the same values, none of them equal to what a conversion puts in, so a
    // changed field can only come from the reader. For example, weight 0.5 turns into 1 at version
    // 5.
    for (MpPart& p : d.parts) {
      p.weight = 0.5f;
      p.markerAfter = p.eyesAfter = 0;
      p.turn = 0.25f;
      p.hostParam = 7;
      p.height = 0.375f;
    }
    MpFace* face = make(d);
    ASSERT_NE(face, nullptr) << mpGetErrorReason();
    EXPECT_FLOAT_EQ(face->part[0].weight, c.weight);
    // Parts are found here by their place in the file, not by key: place 0 is key 0, place 1 is
    // key 2 and place 2 is key 3.
    EXPECT_EQ(face->part[1].markerAfter, c.markerOf2);
    EXPECT_FLOAT_EQ(face->part[0].turn, c.turnOfKey0);
    // Key 3 keeps its stored turn at all three versions, which shows that the change to 1 is not
    // made to every part.
    EXPECT_FLOAT_EQ(face->part[2].turn, 0.25f);
    EXPECT_EQ(face->part[2].hostParam, 7);
    EXPECT_FLOAT_EQ(face->part[2].height, 0.375f);
    mpFreeFaceData(face);
  }
}

TEST_F(FaceFile, TheOlderSettingsBlockRepeatsSetting16AsSetting20) {
  PortraitFaceDocument d = documentOf(35);
  // The two switches get opposite values, so reading idleBreathOn as 0 shows it did not come from
  // the document's own 1. The divisors differ as well, 2 and 3, so a mix-up of the two would show.
  d.settings.idleOn = 0;
  d.settings.idleBreathOn = 1;  // not stored before version 36
  d.settings.idleSpeedDiv = 2.0f;
  d.settings.idleBreathDiv = 3.0f;
  MpFace* face = make(d);
  ASSERT_NE(face, nullptr) << mpGetErrorReason();
  EXPECT_EQ(face->settings.idleBreathOn, 0);
  EXPECT_FLOAT_EQ(face->settings.idleSpeedDiv, 2.0f);
  EXPECT_FLOAT_EQ(face->settings.idleBreathDiv, 3.0f);
  mpFreeFaceData(face);
}

// Keys 0 and 1 on grid 0 with mask bit 0, key 2 with bit 2 and depth map 2, key 3 with bit 0 and
// weight map 1, key 4 with bit 1 and weight map 1: the families of the sharing rules part ways.
TEST_F(FaceFile, BufferCountsFollowEachVersionsSharingRules) {
  // The first four numbers are how many buffers of each kind the face ends up with. The last two
  // are the current buffers that keys 1 and 3 point to, and they tell apart versions whose counts
  // agree, such as 31 and 36.
  struct Case {
    int32_t version;
    int32_t current, depth, turn, displacement;
    int32_t indexOfKey1, indexOfKey3;
  };
  const Case cases[] = {
      {1, 3, 2, 0, 4, 0, 0},   // no parts: keys 0, 131, 2 and the default table count
      {19, 3, 2, 0, 3, 0, 0},  // grid 0 and bit 0 always share; key 1 has no buffer
      {23, 4, 2, 0, 4, 0, 2},  // grid 0 and bit 0 never share
      {31, 4, 2, 0, 4, 0, 2},
      {36, 4, 2, 0, 4, 1, 1},  // they share unless one is key 0; key 1 has its buffer
      {37, 4, 2, 2, 4, 1, 1},  // turn buffers by weight map
      {39, 4, 2, 2, 4, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version));
    PortraitFaceDocument d = documentOf(c.version);
    // Version 1 has no part records, so its document stays as the fixture gives it.
    if (c.version >= 2) {
      d.parts = {qvtools::portraitPart(0, 0), qvtools::portraitPart(1, 0), qvtools::portraitPart(2, 2),
                 qvtools::portraitPart(3, 0), qvtools::portraitPart(4, 1)};
      d.parts[2].depthMapIndex = 2;
      d.parts[3].weightMapIndex = d.parts[4].weightMapIndex = 1;
    }
    MpFace* face = make(d);
    ASSERT_NE(face, nullptr) << mpGetErrorReason();
    // At version 39 the four current buffers are key 0 alone, keys 1 and 3 together as they share
    // grid 0 and bit 0, key 2 with bit 2, and key 4 with bit 1. At version 19 keys 0, 1 and 3 all
    // point to buffer 0, which leaves three.
    EXPECT_EQ(face->currentNum, c.current);
    EXPECT_EQ(face->depthNum, c.depth);
    EXPECT_EQ(face->turnNum, c.turn);
    EXPECT_EQ(face->exprDispNum, c.displacement);
    EXPECT_EQ(face->currentIndex[1], c.indexOfKey1);
    EXPECT_EQ(face->currentIndex[3], c.indexOfKey3);
    // Before version 37 every grid has its turn weights.
    EXPECT_EQ(face->turnBuffers, c.version >= 37 ? c.turn : face->gridTableNum);
    // baseCurrent and frontDepth are not buffers of their own. They point into the shared sets, at
    // key 0's current buffer and key 2's depth buffer, so a change to the sharing rules must keep
    // them in step.
    EXPECT_EQ(face->baseCurrent, face->current[face->currentIndex[0]]);
    EXPECT_EQ(face->frontDepth, face->depth[face->depthIndex[2]]);
    mpFreeFaceData(face);
  }
}

TEST_F(FaceFile, LayerTexcoordTablesHaveAnEntryPastTheLargestKey) {
  // Keys 0, 2 and 4 give 6 entries, numbered 0 to 5, so there is one past key 4. Key 0 alone gives
  // 3 entries, not 2.
  for (const auto& [keys, entries] : std::vector<std::pair<std::vector<int32_t>, int32_t>>{{{0}, 3}, {{0, 2, 4}, 6}}) {
    PortraitFaceDocument d = documentOf(39);
    d.parts.clear();
    for (int32_t k : keys) d.parts.push_back(qvtools::portraitPart(k, 0));
    d.texRects.resize(6);  // ids below 31 only
    MpFace* face = make(d);
    ASSERT_NE(face, nullptr) << mpGetErrorReason();
    EXPECT_EQ(face->layerTableNum, entries);
    // The table is indexed by the key itself, not by the part's place in the file, so keys 2 and 4
    // are looked up at 2 and 4.
    for (int32_t k : keys) EXPECT_NE(face->layerTexcoord[k], nullptr);
    mpFreeFaceData(face);
  }
}

TEST_F(FaceFile, TheMeshBlockFillsTheBuffersInEitherByteOrder) {
  // Both faces stay alive until the end, because they are compared with each other before either
  // is freed.
  MpFace* faces[2] = {};
  for (int32_t i = 0; i < 2; ++i) {
    PortraitFaceDocument d = documentOf(39, i == 0 ? qv::Endian::Little : qv::Endian::Big);
    d.meshBlock = exampleMeshBlock();
    faces[i] = make(d);
    ASSERT_NE(faces[i], nullptr) << mpGetErrorReason();
  }
  expectSameFace(faces[0], faces[1]);
  // The big-endian face is checked by value. expectSameFace covers the displacement tables, but
  // not the map size, the depths or the turn weights.
  const MpFace* f = faces[1];
  EXPECT_NE(f->meshBlock, nullptr);
  EXPECT_EQ(f->mapWidth, 16);
  EXPECT_EQ(f->mapHeight, 8);
  EXPECT_FLOAT_EQ(f->baseDepth[80], 0.8f);
  // The depth list came last and wrote the front layer's buffer again.
  EXPECT_FLOAT_EQ(f->frontDepth[3], 0.5f);
  // The mouth interior has the last of the four tables, number 3, and entry 5 of it is 3 + 5 *
  // 0.0001.
  EXPECT_FLOAT_EQ(f->exprDisp[f->exprDispIndex[kMpMouthLayerKey]][5], 3.0005f);
  EXPECT_FLOAT_EQ(f->turnWeight[0][40], 0.75f);
  EXPECT_EQ(f->meshDepthCount, 1);
  for (MpFace* face : faces) mpFreeFaceData(face);
}

TEST_F(FaceFile, AVersion36MeshBlockListsTurnWeightsGridByGrid) {
  PortraitFaceDocument d = documentOf(36);
  // 4 by 2 cells make 5 * 3 = 15 vertices, so the two grids differ in size and a list read by the
  // wrong grid would not fit.
  d.grids.push_back(qvtools::portraitGrid(4, 2));
  d.parts[2].gridIndex = 1;  // key 3 on the small grid
  PortraitMeshBlockDoc m = exampleMeshBlock();
  // Tables come in the order of keys 0, 2, 3 and the mouth interior, so number 2 is key 3's. It
  // has to shrink with its grid, to 15 * 16 * 2 = 480 values, or what follows in the block would
  // be misread.
  m.displacement[2].assign(15 * 16 * 2, 2.0f);
  // One list for each grid, in grid order and as long as that grid has vertices. From version 37
  // on the lists go by weight map instead.
  m.turn = {std::vector<float>(81, 0.25f), std::vector<float>(15, 0.5f)};
  d.meshBlock = m;
  MpFace* face = make(d);
  ASSERT_NE(face, nullptr) << mpGetErrorReason();
  // turnNum counts the buffers shared by weight map and stays 0 before version 37. turnBuffers
  // counts what is really there, one for each grid.
  EXPECT_EQ(face->turnNum, 0);
  ASSERT_EQ(face->turnBuffers, 2);
  EXPECT_FLOAT_EQ(face->turnWeight[0][80], 0.25f);
  EXPECT_FLOAT_EQ(face->turnWeight[1][14], 0.5f);
  // The last value of the small table: 15 vertices with 32 values each end at entry 479.
  EXPECT_FLOAT_EQ(face->exprDisp[face->exprDispIndex[3]][15 * 32 - 1], 2.0f);
  mpFreeFaceData(face);
}

// Keys 0 and 2 without part records read their depths by grid 0, though they share the buffer of the
// first part, here one on a larger grid; where grid 0 is the larger the buffer cannot hold them.
TEST_F(FaceFile, KeysWithoutRecordsReadTheirDepthsByGridZero) {
  PortraitFaceDocument d = documentOf(39);
  d.grids = {qvtools::portraitGrid(2, 2), qvtools::portraitGrid(4, 5)};  // 9 and 30 vertices
  // Sub-mesh entries may not pass the last vertex of their grid, so the lists made for the
  // example's 81-vertex grid are reset for these smaller ones.
  for (PortraitSubMeshDoc& s : d.subMeshes) s = PortraitSubMeshDoc{};
  // The two parts have different mask bits, 2 and 3. The first goes on the 30-vertex grid below,
  // and the second stays on grid 0 with 9.
  d.parts = {qvtools::portraitPart(3, 2), qvtools::portraitPart(4, 3)};
  d.parts[0].gridIndex = 1;
  PortraitMeshBlockDoc m;
  m.mapWidth = m.mapHeight = 4;
  // Nine values each, by grid 0, although the buffer they land in belongs to a part on the larger
  // grid and holds 30.
  m.baseDepth.assign(9, 0.25f);
  m.frontDepth.assign(9, 0.5f);
  // Keys 3, 4 and the mouth interior; turn weights of keys 3 and 4 (the interior shares key 4's).
  m.displacement = {std::vector<float>(30 * 16 * 2, 3.0f), std::vector<float>(9 * 16 * 2, 4.0f),
                    std::vector<float>(9 * 16 * 2, 5.0f)};
  m.turn = {std::vector<float>(30, 0.3f), std::vector<float>(9, 0.4f)};
  d.meshBlock = m;
  MpFace* face = make(d);
  ASSERT_NE(face, nullptr) << mpGetErrorReason();
  // Both keys share buffer 0, the first part's: the front depths came second.
  EXPECT_EQ(face->baseDepth, face->frontDepth);
  // Entry 8 is the last of the nine values read. Entry 9 lies past them in the 30-value buffer and
  // keeps its zero.
  EXPECT_FLOAT_EQ(face->frontDepth[8], 0.5f);
  EXPECT_FLOAT_EQ(face->frontDepth[9], 0.0f);
  // Key 4's table ends at entry 9 * 32 - 1 = 287. Finding 4 there and 5 at the start of the mouth
  // table shows that each table was read by its own layer's grid.
  EXPECT_FLOAT_EQ(face->exprDisp[face->exprDispIndex[4]][9 * 32 - 1], 4.0f);
  EXPECT_FLOAT_EQ(face->exprDisp[face->exprDispIndex[kMpMouthLayerKey]][0], 5.0f);
  EXPECT_FLOAT_EQ(face->turnWeight[face->turnIndex[4]][8], 0.4f);
  mpFreeFaceData(face);
  // The crafted face this was found with, its mesh block laid out by grid 0, reads whole.
  const std::string found = qvtest::readWholeFile(std::string(QV_FUZZ_SEEDS_DIR) +
                                                  "/fuzz_portrait_face/portrait-nokey0-first-part-on-grid1.mpb");
  ASSERT_FALSE(found.empty());
  face = make(std::vector<uint8_t>(found.begin(), found.end()));
  EXPECT_NE(face, nullptr) << mpGetErrorReason();
  mpFreeFaceData(face);

  std::swap(d.grids[0], d.grids[1]);  // the first part's buffer now holds 9 vertices, grid 0 has 30
  // The depth lists grow to the new grid 0, so their length is right and it is the size of the
  // buffer, 9, that the reader has to refuse.
  m.baseDepth.assign(30, 0.25f);
  m.frontDepth.assign(30, 0.5f);
  d.meshBlock = m;
  EXPECT_EQ(make(d), nullptr);
  EXPECT_NE(std::string(mpGetErrorReason()).find("mesh block: the depths of key 0 (30 vertices) do not fit its buffer of 9"),
            std::string::npos)
      << mpGetErrorReason();
}

TEST_F(FaceFile, TheMemoryFiguresAreReportedAndARefusalFailsTheFace) {
  // The callback below captures nothing and reaches these two through static storage. They outlive
  // the test body, so the list is cleared before use.
  static std::vector<int32_t> reports;
  static bool refuse = false;
  reports.clear();
  // A positive delta takes memory and a negative one gives it back. A result of -1 refuses the
  // request and 0 grants it.
  mpSetMemoryCallback([](int32_t delta) {
    reports.push_back(delta);
    return refuse ? -1 : 0;
  });
  PortraitFaceDocument d = documentOf(39);
  // The face's figure is this size plus 536, so 5000 is reported as 5536 when the face is made and
  // as -5536 when it is destroyed.
  d.memSize = 5000;
  d.memBase = 13000;
  MpFace* face = make(d);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->memSize, 5000 + 536);
  mpDestroyFace(face);
  EXPECT_EQ(reports, (std::vector<int32_t>{5536, -5536}));
  // The callback notes a request before it refuses it, so the list is cleared again ahead of the
  // next check.
  refuse = true;
  EXPECT_EQ(make(d), nullptr);
  EXPECT_EQ(mpGetError(), MP_ERR_MEMORY);
  // Left on, this would make the next face fail with the memory error before its part key was
  // looked at.
  refuse = false;
  // A face refused after its figure was taken gives the figure back.
  reports.clear();
  // Keys end at 130. The two reports below show that this check comes after the memory was taken,
  // so the way out on failure must return it.
  d.parts[0].key = 200;
  EXPECT_EQ(make(d), nullptr);
  EXPECT_EQ(reports, (std::vector<int32_t>{5536, -5536}));
}

TEST_F(FaceFile, DamagedFilesAreRefusedNamingTheirCheck) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();
  // damage changes the document before it is written, so the writer produces the faulty file.
  // Members ending in Field replace a count or mark that the writer would otherwise work out, so
  // that it can disagree with the data. reason must name the section and the check that refuses
  // the file.
  struct Case {
    const char* name;
    std::function<void(PortraitFaceDocument&)> damage;
    const char* reason;
  };
  const Case cases[] = {
      {"magic", [](PortraitFaceDocument& d) { d.magicField = 0x12345678; }, "section 1: magic 12345678"},
      {"version", [](PortraitFaceDocument& d) { d.version = 40; }, "section 2: version 40 outside 0..39"},
      {"few expressions", [](PortraitFaceDocument& d) { d.expressions.resize(7); },
       "section 7: 7 expressions, at least 8 needed"},
      {"expression count", [](PortraitFaceDocument& d) { d.numExprField = 1 << 24; },
       "section 9: 16777216 expressions past the end"},
      {"segment", [](PortraitFaceDocument& d) { d.chara.segment[3].num = 33; }, "section 6: segment 3 num 33 outside"},
      {"part key", [](PortraitFaceDocument& d) { d.parts[2].key = 131; }, "section 11: part 2 key 131 above 130"},
      {"depth map", [](PortraitFaceDocument& d) { d.parts[0].depthMapIndex = 34; },
       "section 11: part 0 depth map 34 outside 0..33"},
      {"negative grid", [](PortraitFaceDocument& d) { d.parts[1].gridIndex = -1; }, "section 11: part 1 grid -1"},
      {"part count", [](PortraitFaceDocument& d) { d.partNumField = 200; }, "section 11: 200 parts past the end"},
      {"rectangle id", [](PortraitFaceDocument& d) { d.texRects[11].id = 40; },
       "section 12: texture rectangle 11 id 40 above 34"},
      {"preset index", [](PortraitFaceDocument& d) { d.presets[0].index[1] = 16; },
       "section 20: preset 0 expression 16 outside 0..15"},
      {"grid size", [](PortraitFaceDocument& d) { d.grids[0].vertexNumField = 80; },
       "section 22: grid 0 of 8 x 8 cells has 80 vertices"},
      {"grid list", [](PortraitFaceDocument& d) { d.grids[0].list[3] = 81; }, "section 22: grid list of grid 0 entry 3 is 81, above 80"},
      {"triangles", [](PortraitFaceDocument& d) { d.grids[0].tri[5] = 200; }, "section 22: triangles of grid 0 entry 5 is 200, above 80"},
      {"column table", [](PortraitFaceDocument& d) { d.grids[0].colIndex[50] = 8; },
       "section 22: grid 0 column table entry 50 is 8, above 7"},
      {"sub-mesh", [](PortraitFaceDocument& d) { d.subMeshes[1].vertex = {0, 81}; },
       "section 22: vertices of sub-mesh 1 entry 1 is 81, above 80"},
      {"grid count", [](PortraitFaceDocument& d) { d.gridNumField = 70000; }, "section 22: 70000 grids past the end"},
      {"masks", [](PortraitFaceDocument& d) { d.exprMaskNumField = 1000; },
       "section 23: 1000 expression masks past the end"},
      {"mesh block short",
       [](PortraitFaceDocument& d) {
         // Three displacement tables are left where the version 39 example needs four, and nothing
         // follows them. The reader runs out at the fourth, which needs 81 * 16 * 2 = 2592 values.
         d.meshBlock = exampleMeshBlock();
         d.meshBlock->displacement.pop_back();
         d.meshBlock->turn.clear();
         d.meshBlock->depths.clear();
       },
       "mesh block: displacement table of 2592 values past the end"},
      {"mesh block depth",
       [](PortraitFaceDocument& d) {
         d.meshBlock = exampleMeshBlock();
         // The example face has two depth buffers, 0 and 1, so number 5 belongs to no layer.
         d.meshBlock->depths[0].first = 5;
       },
       "mesh block: depth buffer 5 is used by no layer"},
      // Not-a-number and infinities where the face is measured, moved or timed.
      {"segment point", [](PortraitFaceDocument& d) { d.chara.segment[0].v[1] = kNan; },
       "section 6: segment 0 value 1 is not a finite number"},
      {"eye centre", [](PortraitFaceDocument& d) { d.chara.rEyeCenter[0] = kInf; },
       "section 6: eye and mouth places value 0 is not a finite number"},
      {"control point", [](PortraitFaceDocument& d) {
         d.expressions[5].ctrlPoint[0].mask = 1;
         d.expressions[5].ctrlPoint[0].fy = kNan;
       },
       "section 9: control point of expression 5 value 5 is not a finite number"},
      {"part size", [](PortraitFaceDocument& d) { d.parts[2].width = -kInf; },
       "section 11: part 2 value 5 is not a finite number"},
      {"texture rectangle", [](PortraitFaceDocument& d) { d.texRects[11].srcRect[0] = kNan; },
       "section 12: texture rectangle 11 value 0 is not a finite number"},
      {"idle divisor", [](PortraitFaceDocument& d) { d.settings.idleSpeedDiv = kNan; },
       "section 14: settings value 10 is not a finite number"},
      {"look limit", [](PortraitFaceDocument& d) { d.lookLimit[2] = kInf; },
       "section 19: look limits value 2 is not a finite number"},
      {"preset weight", [](PortraitFaceDocument& d) { d.presets[0].endWeights[0] = kNan; },
       "section 20: end weights of preset 0 value 0 is not a finite number"},
      {"grid position", [](PortraitFaceDocument& d) { d.grids[0].pos[7] = kNan; },
       "section 22: positions of grid 0 value 7 is not a finite number"},
      {"tables without parts",
       [](PortraitFaceDocument& d) {
         // The rectangles are cut down along with the parts. Section 12 is read before section 13,
         // and ids that go with missing parts could be refused there before the table count is
         // reached.
         d.parts.clear();
         d.texRects.resize(6);
         d.defaultTableNum = 2;
       },
       "section 13: 2 displacement tables"},
  };
  qvtest::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh document, so one damage cannot hide or cause another.
    PortraitFaceDocument d = documentOf(39);
    c.damage(d);
    // The library and the command get the same bytes, so their answers can be compared.
    const std::vector<uint8_t> bytes = qvtools::writePortraitFace(d);
    EXPECT_EQ(make(bytes), nullptr);
    EXPECT_EQ(mpGetError(), MP_ERR_DATA);
    EXPECT_NE(std::string(mpGetErrorReason()).find(c.reason), std::string::npos) << mpGetErrorReason();
    // The command says the same, and prints nothing else.
    const std::string file = dir.file(std::string(c.name) + ".mpb");
    ASSERT_TRUE(qvtools::writeFile(file, bytes));
    const qvtest::ToolResult r = qvtest::runQvtool("portrait info " + qvtest::quoted(file), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // rfind from position 0 that returns 0 means the text starts with the given string. The reason
    // must therefore follow the command and file name directly.
    EXPECT_EQ(r.err.rfind("qvtool portrait info: " + file + ": " + c.reason, 0), 0u) << r.err;
  }
  // A file cut short anywhere is refused as well.
  const std::vector<uint8_t> whole = qvtools::writePortraitFace(documentOf(39));
  // The buffer stays whole and only the stated size shrinks, from nothing at all to one byte
  // short, so the reader has to stop by the size it was given.
  for (size_t size : {size_t{0}, size_t{8}, size_t{40}, whole.size() / 3, whole.size() / 2, whole.size() - 1}) {
    EXPECT_EQ(mpCreateFace(whole.data(), static_cast<uint32_t>(size)), nullptr) << size;
    EXPECT_EQ(mpGetError(), MP_ERR_DATA) << size;
  }
}

// A plain TEST without the RuntimeTest fixture, so the runtime has not been opened here. The bytes
// are a sound version 39 file, which leaves the closed runtime as the cause and the argument
// error, not the data error, as the answer.
TEST(FaceFileClosed, ACreationBeforeTheRuntimeOpensIsABadArgument) {
  const std::vector<uint8_t> bytes = qvtools::writePortraitFace(documentOf(39));
  EXPECT_EQ(mpCreateFace(bytes.data(), static_cast<uint32_t>(bytes.size())), nullptr);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);
}

}  // namespace
}  // namespace portraittest
