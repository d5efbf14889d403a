// The MA operations beside the play work: the 512-byte header table, yaw and pitch, eased keys and
// tweens, value removal and the cubic B-spline.

#include "anim2d/ma/MawMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ByteWriter.h"
#include "MaWriter.h"
#include "anim2d/ma/MawData.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// The test appends room for exactly two entries after the written image, then patches the table's
// offset in at byte 40 and its count at byte 44. An entry is returned only if its index is below
// the count and all its bytes lie inside the given size.
TEST(MawMath, HeaderTableEntriesLieInsideTheData) {
  std::vector<uint8_t> image = qvtools::writeMa(qvtools::MaWriterDocument{});
  const uint32_t table = static_cast<uint32_t>(image.size());
  image.resize(table + 2 * kMawHeaderEntrySize, 0);
  qvtools::patchU32(image, 40, table);
  qvtools::patchU32(image, 44, 3);  // one more than the data holds
  const uint8_t* d = image.data();
  const auto size = static_cast<uint32_t>(image.size());
  EXPECT_EQ(mawDataGetHeaderEntry(d, size, 0), d + table);
  EXPECT_EQ(mawDataGetHeaderEntry(d, size, 1), d + table + kMawHeaderEntrySize);
  EXPECT_EQ(mawDataGetHeaderEntry(d, size, 2), nullptr) << "counted but outside the data";
  EXPECT_EQ(mawDataGetHeaderEntry(d, size - 1, 1), nullptr) << "one byte short";
  EXPECT_EQ(mawDataGetHeaderEntry(d, size, 3), nullptr) << "beyond the count";
  // Adding an entry's 512 bytes to this offset in 32 bits wraps round to 256, which would look
  // like a place inside the data. The lookup has to refuse it all the same.
  qvtools::patchU32(image, 40, 0xFFFFFF00u);
  EXPECT_EQ(mawDataGetHeaderEntry(d, size, 0), nullptr);
  EXPECT_EQ(mawDataGetHeaderEntry(nullptr, size, 0), nullptr);
  // Twenty bytes end before the offset and count fields at 40 and 44, so neither may be read.
  EXPECT_EQ(mawDataGetHeaderEntry(d, 20, 0), nullptr) << "shorter than the header";
}

// The angles turn +z into the direction through the same rotation the bones use.
TEST(MawMath, YawAndPitchPointTheRotatedZAxisAlongTheDirection) {
  // The directions are not unit length, and they include straight back along z and straight up,
  // where x and z are both zero and give no heading.
  const float directions[][3] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -2}, {3, -4, 5}, {-1, 2, -0.5f}, {0, 7, 0}};
  for (const auto& dir : directions) {
    SCOPED_TRACE(::testing::Message() << dir[0] << "," << dir[1] << "," << dir[2]);
    float yaw = 0, pitch = 0;
    mawYawPitch(dir, &yaw, &pitch);
    float m[9];
    mawRotationFromEuler(pitch, yaw, 0, m);
    const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    // Row vectors: +z maps to the third row.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[6 + c], dir[c] / length, 1e-5f) << c;
  }
  // Both angles start at 1, so the zeros expected below prove that a zero direction writes its
  // outputs.
  float yaw = 1, pitch = 1;
  const float zero[3] = {0, 0, 0};
  mawYawPitch(zero, &yaw, &pitch);
  EXPECT_EQ(yaw, 0.0f);
  EXPECT_EQ(pitch, 0.0f);
  // The difference is (1, 0, 0), a quarter turn from +z towards +x, so the yaw is half of pi.
  const float from[3] = {5, 5, 5}, to[3] = {6, 5, 5};
  mawYawPitchBetween(from, to, &yaw, &pitch);
  EXPECT_NEAR(yaw, kPi / 2, 1e-6f);
  EXPECT_NEAR(pitch, 0.0f, 1e-6f);
}

// Easing follows a quarter sine: in is 1 - cos(t pi/2), out is sin(t pi/2), and both together are
// (1 - cos(t pi)) / 2. At t = 0.25 the last gives about 0.146.
TEST(MawMath, EasedKeysAndTweens) {
  EXPECT_FLOAT_EQ(mawEase(0.5f, 0), 0.5f);
  EXPECT_NEAR(mawEase(0.5f, kMawEaseIn), 1.0f - std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(mawEase(0.5f, kMawEaseOut), std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(mawEase(0.5f, kMawEaseIn | kMawEaseOut), 0.5f, 1e-6f);
  EXPECT_NEAR(mawEase(0.25f, kMawEaseIn | kMawEaseOut), (1.0f - std::sqrt(0.5f)) / 2.0f, 1e-6f);
  // The ends must be exact under each easing value, times below zero clamp to 0, and NaN counts as
  // 0 instead of spreading into the result.
  for (uint32_t e = 0; e < 4; ++e) {
    EXPECT_EQ(mawEase(-1.0f, e), 0.0f);
    EXPECT_EQ(mawEase(1.0f, e), 1.0f);
    EXPECT_EQ(mawEase(std::nanf(""), e), 0.0f);
  }

  const MawEaseKey keys[] = {{0, {0, 1, 2, 3}, 0}, {10, {10, 1, 2, 3}, kMawEaseIn}, {20, {20, 0, 0, 0}, 0}};
  float v[4];
  ASSERT_TRUE(mawEaseSample(keys, 3, 5, v));
  EXPECT_FLOAT_EQ(v[0], 5.0f);
  EXPECT_FLOAT_EQ(v[3], 3.0f);
  // Time 15 is halfway from key 10 to key 20. Easing in turns 0.5 into about 0.293, so v[0] is
  // about 12.93 and v[1] falls from 1 to about 0.707.
  ASSERT_TRUE(mawEaseSample(keys, 3, 15, v));
  EXPECT_NEAR(v[0], 10.0f + 10.0f * (1.0f - std::sqrt(0.5f)), 1e-4f) << "the segment takes its start key's easing";
  EXPECT_NEAR(v[1], 1.0f - (1.0f - std::sqrt(0.5f)), 1e-5f);
  // Times before the first key or after the last hold that key's values; nothing is extrapolated.
  ASSERT_TRUE(mawEaseSample(keys, 3, -4, v));
  EXPECT_FLOAT_EQ(v[0], 0.0f);
  ASSERT_TRUE(mawEaseSample(keys, 3, 25, v));
  EXPECT_FLOAT_EQ(v[0], 20.0f);
  ASSERT_TRUE(mawEaseSample(keys, 3, 10, v));
  EXPECT_FLOAT_EQ(v[0], 10.0f);
  // With no keys the call fails but still clears the output, which held 10 from the sample before.
  EXPECT_FALSE(mawEaseSample(keys, 0, 5, v));
  EXPECT_EQ(v[0], 0.0f);

  MawTween t;
  mawTweenInit(&t, 0, 10, 4, 0);
  EXPECT_FLOAT_EQ(mawTweenValue(&t), 0.0f);
  // The fifth step goes past the four the tween has and must stay on the end value.
  const float linear[] = {2.5f, 5.0f, 7.5f, 10.0f, 10.0f};
  for (float want : linear) EXPECT_FLOAT_EQ(mawTweenStep(&t), want);
  EXPECT_TRUE(mawTweenDone(&t));
  mawTweenInit(&t, 10, 20, 4, kMawEaseOut);
  EXPECT_FALSE(mawTweenDone(&t));
  EXPECT_NEAR(mawTweenStep(&t), 10.0f + 10.0f * std::sin(kPi / 8), 1e-5f);
  mawTweenInit(&t, 3, 8, 0, 0);
  EXPECT_TRUE(mawTweenDone(&t));
  EXPECT_FLOAT_EQ(mawTweenValue(&t), 8.0f) << "no steps: already at the end";
}

// The array is compacted in place and the new count is returned, so only that many leading entries
// mean anything afterwards. A value that is absent leaves the count as it was, and a null array
// gives 0 whatever count is passed.
TEST(MawMath, RemovalKeepsTheOrderOfTheRest) {
  int32_t values[] = {1, 2, 1, 3, 1, 4};
  EXPECT_EQ(mawRemoveValue(values, 6, 1), 3);
  EXPECT_EQ(values[0], 2);
  EXPECT_EQ(values[1], 3);
  EXPECT_EQ(values[2], 4);
  EXPECT_EQ(mawRemoveValue(values, 3, 9), 3);
  EXPECT_EQ(mawRemoveValue(values, 0, 2), 0);
  EXPECT_EQ(mawRemoveValue(nullptr, 4, 2), 0);
}

TEST(MawMath, TheBSplineBlendsItsFourControlValues) {
  // Its ends are the knot values (a + 4b + c) / 6 and (b + 4c + d) / 6.
  EXPECT_FLOAT_EQ(mawBSpline(6, 12, 0, 30, 0, 4), (6 + 48 + 0) / 6.0f);
  // At the last step t is 1 and the blend has moved on to b, c and d: 42 / 6 = 7. At step 0 it was
  // 54 / 6 = 9.
  EXPECT_FLOAT_EQ(mawBSpline(6, 12, 0, 30, 4, 4), (12 + 0 + 30) / 6.0f);
  // It reproduces straight lines: control values on a line give b + (c - b) t.
  for (int32_t step = 0; step <= 8; ++step) EXPECT_NEAR(mawBSpline(0, 1, 2, 3, step, 8), 1.0f + step / 8.0f, 1e-6f);
  EXPECT_NEAR(mawBSpline(0, 0, 6, 0, 1, 2), 23.0f / 8.0f, 1e-5f);  // c weighs 23/48 halfway
  EXPECT_FLOAT_EQ(mawBSpline(6, 12, 0, 30, 3, 0), 9.0f) << "no steps: t = 0";
}

}  // namespace
