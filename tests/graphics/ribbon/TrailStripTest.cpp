// The trail strip: buffer sizes, edges across the direction of travel, the mitre at sharp turns and
// the body sliding between shifts.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/ribbon/TrailStrip.h"

namespace {

class TrailStripTest : public ::testing::Test {
 protected:
  void start(uint32_t interval, uint32_t segments, float width) {
    const uint32_t size = trailInit(&strip_, interval, segments, width);
    buffer_.assign(size, 0);
    ASSERT_TRUE(trailSetBuffer(&strip_, buffer_.data(), size));
  }
  const Vector3& a(uint32_t i) const { return trailEdgeA(&strip_)[i]; }
  const Vector3& b(uint32_t i) const { return trailEdgeB(&strip_)[i]; }

  TrailStrip strip_{};
  std::vector<uint8_t> buffer_;
};

TEST_F(TrailStripTest, TheBufferSizeFollowsTheSegments) {
  TrailStrip s{};
  EXPECT_EQ(trailInit(&s, 1, 32, 5.0f), 792u);
  EXPECT_EQ(trailInit(&s, 1, 500, 5.0f), 3096u);
  EXPECT_EQ(s.segments, 128u);
  EXPECT_EQ(trailInit(nullptr, 1, 32, 5.0f), 0u);
  std::vector<uint8_t> small(3095);
  EXPECT_FALSE(trailSetBuffer(&s, small.data(), 3095));
  std::vector<uint8_t> enough(3096);
  EXPECT_TRUE(trailSetBuffer(&s, enough.data(), 3096));
  EXPECT_FALSE(trailSetBuffer(&s, enough.data(), 3096)) << "one buffer at a time";
  EXPECT_EQ(trailTerm(&s), enough.data());
  EXPECT_EQ(s.buffer, nullptr);
  EXPECT_EQ(trailTerm(nullptr), nullptr);
  trailUpdate(&s, 1, 2, 3, 0, 1);  // without a buffer: nothing
  EXPECT_EQ(s.counter, 0u);
}

TEST_F(TrailStripTest, AStraightMoveKeepsTheEdgesEitherSide) {
  start(1, 8, 10.0f);
  // The heading given after the first point is not used: the direction of travel is.
  for (int i = 0; i < 6; ++i) trailUpdate(&strip_, 10.0f * static_cast<float>(i), 50.0f, 0.0f, i == 0 ? 0.0f : 2.0f, 1);
  for (uint32_t i = 0; i <= 5; ++i) {
    EXPECT_FLOAT_EQ(a(i).y, 45.0f) << i;
    EXPECT_FLOAT_EQ(b(i).y, 55.0f) << i;
    EXPECT_NEAR(a(i).x, 50.0f - 10.0f * static_cast<float>(i), 1e-4f) << i;
  }
  EXPECT_FLOAT_EQ(strip_.heading, 0.0f);
  // The first point's heading is the caller's; a new start takes it again.
  trailReset(&strip_);
  trailUpdate(&strip_, 0, 0, 0, 1.5707964f, 1);
  EXPECT_NEAR(a(8).x, 5.0f, 1e-4f);
  EXPECT_NEAR(a(8).y, 0.0f, 1e-4f);
}

TEST_F(TrailStripTest, ASharpTurnMitresTheFirstBodyEntry) {
  const struct {
    float degrees;
    bool mitred;
  } cases[] = {{90, true}, {20, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degrees);
    start(1, 4, 10.0f);
    trailAddPoint(&strip_, 0.0f, 0, 0, 0);
    trailUpdate(&strip_, 20, 0, 0, 0, 1);
    const float t = c.degrees * 3.14159265f / 180.0f;
    trailUpdate(&strip_, 20 + 20 * std::cos(t), 20 * std::sin(t), 0, 0, 1);
    // Entry 1 is where the head was: on the outer (right) edge it moves out to the corner of the old
    // and the new edge line.
    const float cornerX = 20.0f + 5.0f * std::tan(t / 2.0f);
    EXPECT_NEAR(a(1).x, c.mitred ? cornerX : 20.0f, 1e-3f);
    EXPECT_NEAR(a(1).y, -5.0f, 1e-3f);
  }
}

struct Quad {
  Vector3 corners[4];
  float alpha[4];
  float v[4];
};

void collect(int32_t, int32_t triangles, const float colors[4][4], const Vector3 corners[4], const float texcoords[4][2],
             void* argument) {
  EXPECT_EQ(triangles, 2);
  Quad q{};
  for (int i = 0; i < 4; ++i) {
    q.corners[i] = corners[i];
    q.alpha[i] = colors[i][3];
    q.v[i] = texcoords[i][1];
  }
  static_cast<std::vector<Quad>*>(argument)->push_back(q);
}

TEST_F(TrailStripTest, BetweenShiftsTheBodySlidesTowardsTheHead) {
  start(4, 4, 2.0f);
  trailAddPoint(&strip_, 0, 0, 0, 0);
  for (int i = 1; i <= 4; ++i) trailUpdate(&strip_, 8.0f * static_cast<float>(i), 0, 0, 0, 0);
  // Shifted on the fourth point; now step through one interval.
  const float want[4] = {0.0f, 0.25f, 0.5f, 0.75f};
  for (int step = 0; step < 4; ++step) {
    if (step > 0) trailUpdate(&strip_, 32.0f + 8.0f * static_cast<float>(step), 0, 0, 0, 0);
    std::vector<Quad> quads;
    trailDraw(&strip_, collect, &quads);
    ASSERT_EQ(quads.size(), 4u);
    const float f = want[step], g = 1.0f - f;
    EXPECT_EQ(strip_.counter, static_cast<uint32_t>(step + 1));
    EXPECT_NEAR(quads[1].corners[0].x, a(0).x * f + a(1).x * g, 1e-4f) << step;
    EXPECT_NEAR(quads[0].corners[3].x, a(0).x * f + a(1).x * g, 1e-4f) << step;
  }
  std::vector<Quad> quads;
  trailDraw(&strip_, collect, &quads);
  EXPECT_FLOAT_EQ(quads[0].alpha[0], 1.0f);
  EXPECT_FLOAT_EQ(quads[3].alpha[3], 0.0f) << "fades out at the tail";
  EXPECT_FLOAT_EQ(quads[2].v[2], 0.75f);
  trailReset(&strip_);
  quads.clear();
  trailDraw(&strip_, collect, &quads);
  EXPECT_TRUE(quads.empty());
}

}  // namespace
