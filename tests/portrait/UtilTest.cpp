// Byte-order conversion, the model matrix with its pivot rotations, and the contour sampler.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PortraitFixture.h"
#include "portrait/core/MpUtil.h"

namespace portraittest {
namespace {

TEST(PortraitSwap, WordsAndHalvesAreReversed) {
  uint8_t word[4] = {1, 2, 3, 4};
  mpSwap32(word);
  EXPECT_EQ(std::vector<uint8_t>(word, word + 4), (std::vector<uint8_t>{4, 3, 2, 1}));
  uint8_t half[2] = {1, 2};
  mpSwap16(half);
  EXPECT_EQ(half[0], 2);
  uint8_t record[4 + 48] = {0xAA, 0xBB, 0, 0, 1, 2, 3, 4};
  mpSwapHalfAndQuads(record);
  EXPECT_EQ(record[0], 0xBB);
  EXPECT_EQ(record[4], 4);
}

// The character block as a big-endian file would hold it: every word of it swapped.
std::vector<uint8_t> swappedCopy(const MpChara& c) {
  std::vector<uint8_t> bytes(sizeof c);
  std::memcpy(bytes.data(), &c, sizeof c);
  mpSwap32Array(bytes.data(), static_cast<int32_t>(sizeof c / 4));
  return bytes;
}

TEST(PortraitSwap, TheCharacterBlockConvertsEachEyeWordOnce) {
  MpChara c = qvtools::portraitExampleChara();
  // 28 contour points run into the eye values from word 49: those words are contour and eye alike.
  c.segment[kMpSegLeftEyeFine].num = 28;
  for (int32_t i = 0; i < 56; ++i) c.segment[kMpSegLeftEyeFine].v[i] = 0.01f * static_cast<float>(i + 1);
  std::vector<uint8_t> bytes = swappedCopy(c);
  ASSERT_TRUE(mpSwapCharaBlock(bytes.data()));
  MpChara back;
  std::memcpy(&back, bytes.data(), sizeof back);
  for (int32_t s = 0; s < 18; ++s) EXPECT_EQ(std::memcmp(&back.segment[s], &c.segment[s], sizeof(MpSegment)), 0) << s;
  EXPECT_EQ(std::memcmp(back.rEyeCenter, c.rEyeCenter, 64), 0);
  const MpSegment& left = back.segment[kMpSegLeftEyeFine];
  EXPECT_EQ(left.num, 28);
  for (int32_t i = 0; i < 59; ++i) EXPECT_EQ(left.v[i], c.segment[kMpSegLeftEyeFine].v[i]) << "word " << i + 1;
  // The right contour has 8 points: its unused words between them and word 49 stay as stored.
  const MpSegment& right = back.segment[kMpSegRightEyeFine];
  EXPECT_EQ(right.v[kMpFinePupilScale], 0.43f);
  EXPECT_EQ(std::memcmp(&right.v[20], &bytes[kMpSegRightEyeFine * 260 + 4 + 80], 4), 0);

  // A count above 32 is refused after the count word.
  std::vector<uint8_t> damaged = swappedCopy(c);
  const uint32_t bad = 0x21000000;  // 33, as the big-endian file holds it
  std::memcpy(&damaged[kMpSegRightEyeFine * 260], &bad, 4);
  EXPECT_FALSE(mpSwapContour(&damaged[kMpSegRightEyeFine * 260]));
  EXPECT_EQ(mpGetError(), MP_ERR_DATA);
}

TEST(PortraitSwap, RecordsWithCountsStayInsideTheirSize) {
  // A track record: 2 pairs, 1 + 2 halves, extra count 1.
  std::vector<uint8_t> record(16 + 16 + 8 + 16, 0);
  const uint32_t header[4] = {0x02000000, 0x01000000, 0x02000000, 0x01000000};
  std::memcpy(record.data(), header, 16);
  record[32] = 0x12;
  record[33] = 0x34;
  EXPECT_TRUE(mpSwapTrackRecord(record.data(), record.size()));
  EXPECT_EQ(record[0], 2);
  EXPECT_EQ(record[32], 0x34);
  std::vector<uint8_t> shortRecord(record.begin(), record.begin() + 40);
  std::memcpy(shortRecord.data(), header, 16);
  EXPECT_FALSE(mpSwapTrackRecord(shortRecord.data(), shortRecord.size()));
  std::vector<uint8_t> key(8 + 4 + 16 + 20, 0);
  const uint32_t keyHeader[2] = {0x01000000, 0x01000000};
  std::memcpy(key.data(), keyHeader, 8);
  key[12 + 12 + 3] = 1;  // count of the fourth word: 1, big-endian
  EXPECT_TRUE(mpSwapKeyRecord(key.data(), key.size()));
  EXPECT_FALSE(mpSwapKeyRecord(key.data(), 10));
}

class PortraitMatrix : public ::testing::Test {
 protected:
  static void transform(const float m[16], const float in[3], float out[3]) {
    for (int j = 0; j < 3; ++j) out[j] = in[0] * m[j] + in[1] * m[4 + j] + in[2] * m[8 + j] + m[12 + j];
  }
};

TEST_F(PortraitMatrix, NoRotationAtTheCameraDistanceIsTheIdentity) {
  mpMatrixSetPivotRotation(0.3f, -0.2f, 0.1f, 0, 0, 0, 0, 0, kMpCameraDistance);
  float m[16];
  mpMatrixGet(m);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
  // Multiplying in a rotation of nothing changes nothing.
  mpMatrixPreRotate(0.5f, 0.5f, 0, 0, 0, 0, 0, 0, 0);
  float n[16];
  mpMatrixGet2(n);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(n[i], m[i]) << i;
}

TEST_F(PortraitMatrix, RotationsTurnAboutThePivot) {
  float m[16], out[3];
  mpMatrixPivotRotation(0, 0, 0, 0, 0, 90, 0, 0, 0, m);
  const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
  transform(m, x, out);
  EXPECT_NEAR(out[0], 0.0f, 1e-6f);
  EXPECT_NEAR(out[1], -1.0f, 1e-6f);
  transform(m, y, out);
  EXPECT_NEAR(out[0], 1.0f, 1e-6f);
  EXPECT_NEAR(out[1], 0.0f, 1e-6f);
  // About a pivot, the pivot stays and the move is added.
  mpMatrixPivotRotation(1, 2, 0, 30, 40, 50, 0.5f, 0, 0, m);
  const float pivot[3] = {1, 2, 0};
  transform(m, pivot, out);
  EXPECT_NEAR(out[0], 1.5f, 1e-5f);
  EXPECT_NEAR(out[1], 2.0f, 1e-5f);
  // Save and restore keep one copy; the product runs B x A.
  mpMatrixSetPivotRotation(0, 0, 0, 0, 0, 90, 0, 0, kMpCameraDistance);
  mpMatrixSave();
  mpMatrixPreRotate(0, 0, 0, 0, 0, 90, 0, 0, 0);
  mpMatrixGet(m);
  transform(m, x, out);
  EXPECT_NEAR(out[0], -1.0f, 1e-5f);
  mpMatrixRestore();
  mpMatrixGet(m);
  transform(m, x, out);
  EXPECT_NEAR(out[1], -1.0f, 1e-5f);
}

// A diamond from the top: down the left side, up the right.
std::vector<uint8_t> contour(std::vector<std::pair<float, float>> points) {
  std::vector<uint8_t> bytes(4 + points.size() * 8);
  const int32_t n = static_cast<int32_t>(points.size());
  std::memcpy(bytes.data(), &n, 4);
  for (size_t i = 0; i < points.size(); ++i) {
    std::memcpy(&bytes[4 + i * 8], &points[i].first, 4);
    std::memcpy(&bytes[8 + i * 8], &points[i].second, 4);
  }
  return bytes;
}

TEST(PortraitContour, CrossingsAreFoundDownOneSideAndUpTheOther) {
  const std::vector<uint8_t> diamond = contour({{0.5f, 1.0f}, {0.0f, 0.5f}, {0.5f, 0.0f}, {1.0f, 0.5f}});
  float a = -9, b = -9, c = -9, d = -9;
  ASSERT_TRUE(mpContourCrossings(diamond.data(), 0.25f, 0.75f, &a, &b, &c, &d));
  EXPECT_LT(d, 0.5f);  // yHigh on the way down, on the left
  EXPECT_LT(b, 0.5f);  // yLow on the way down
  EXPECT_GT(a, 0.5f);  // yLow on the way up, on the right
  EXPECT_GT(c, 0.5f);
  EXPECT_LT(d, b + 0.5f);
  EXPECT_NEAR(a - 0.5f, 0.5f - b, 0.05f);

  // A contour that never dips below yHigh writes nothing.
  const std::vector<uint8_t> high = contour({{0, 0.9f}, {1, 0.9f}, {0.5f, 1.0f}});
  a = b = c = d = -9;
  ASSERT_TRUE(mpContourCrossings2(high.data(), 0.2f, 0.5f, &a, &b, &c, &d));
  EXPECT_EQ(a + b + c + d, -36.0f);
  // No points, or more than a contour holds, are refused.
  EXPECT_FALSE(mpContourCrossings(contour({}).data(), 0.2f, 0.5f, &a, &b, &c, &d));
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);
  std::vector<uint8_t> many = contour(std::vector<std::pair<float, float>>(33, {0.5f, 0.5f}));
  EXPECT_FALSE(mpContourCrossings(many.data(), 0.2f, 0.5f, &a, &b, &c, &d));
}

TEST(PortraitMaps, TheBaseDepthLookupStaysInsideTheMap) {
  MpFace face{};
  uint8_t map[4 * 2] = {1, 2, 3, 4, 5, 6, 7, 8};
  face.depthMap[0] = map;
  face.mapWidth = 4;
  face.mapHeight = 2;
  EXPECT_EQ(mpMapSize(&face), 4);
  EXPECT_EQ(mpBaseDepthAt(&face, 1, 1), 6);
  EXPECT_EQ(mpBaseDepthAt(&face, -5, 9), 5);  // the last row of a map that is not square
  EXPECT_EQ(mpBaseDepthAt(&face, 9, 0), 4);
}

}  // namespace
}  // namespace portraittest
