// The light camera and the shadow pass: the view built from a light direction, the cached
// view-projection, and the filtered map with its border.

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <random>
#include <vector>

#include "../math/MathExpect.h"
#include "DeviceFixture.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/device/PSGLGraphics.h"
#include "graphics/gpu/Surface.h"
#include "platform/gpu/GlCallCounts.h"

namespace {

using devicetest::DeviceTest;
using devicetest::Rgba;

bool finite(const Matrix44& m) {
  for (const auto& row : m.m)
    for (float f : row)
      if (!std::isfinite(f)) return false;
  return true;
}

// Rotation rows of a view: the camera's x, y (up) and z axes are its columns.
Vector3 axis(const Matrix44& view, int column) {
  return {view.m[0][column], view.m[1][column], view.m[2][column]};
}

float dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

constexpr int kMap = 1024;

// What a horizontal 1-4-6-4-1 pass into an 8-bit buffer and a vertical one from it make of casters
// that light whole texels (`lit`, rows from the bottom), one channel, edges repeated: the horizontal
// sums are exact and round half to even; the vertical pass reads each byte as byte * (1 / 255) and
// sums the taps in order in single precision. The left and right columns and the top row are the
// border.
std::vector<uint8_t> twoPassFilter(const std::vector<uint8_t>& lit) {
  const int w[5] = {1, 4, 6, 4, 1};
  auto at = [](int v) { return v < 0 ? 0 : v >= kMap ? kMap - 1 : v; };
  std::vector<int> rows(lit.size());
  for (int y = 0; y < kMap; ++y)
    for (int x = 0; x < kMap; ++x) {
      int m = 0;
      for (int i = 0; i < 5; ++i) m += w[i] * lit[y * kMap + at(x + i - 2)];
      const int whole = 255 * m / 16, rest = 255 * m % 16;
      rows[y * kMap + x] = rest < 8 ? whole : rest > 8 ? whole + 1 : whole + whole % 2;
    }
  std::vector<uint8_t> out(lit.size());
  for (int y = 0; y < kMap; ++y)
    for (int x = 0; x < kMap; ++x) {
      if (x == 0 || x == kMap - 1 || y == kMap - 1) continue;  // black
      float sum = 0.0f;
      for (int j = 0; j < 5; ++j) {
        const float tap = static_cast<float>(rows[at(y + 2 - j) * kMap + x]) * (1.0f / 255.0f);
        sum = sum + tap * static_cast<float>(w[j]);
      }
      out[y * kMap + x] = static_cast<uint8_t>(std::nearbyint(sum / 16.0f * 255.0f));
    }
  return out;
}

TEST(LightCamera, TheViewLooksAlongTheLightWithAnUpright) {
  CPSGLGraphics device;  // the light camera needs no GPU
  const struct {
    Vector3 direction;
    bool checkUp;
    Vector3 up;
  } cases[] = {
      {{0, 0, -1}, true, {0, -1, 0}},                           // horizontal: up points downwards
      {{2, 0, 0}, true, {0, -1, 0}},  {{0, -1, 0}, false, {}},  // straight down
      {{0, 3, 0}, false, {}},                                   // straight up
      {{0, -1, 1e-7f}, false, {}},                              // as good as straight down
  };
  const float eye[3] = {1, 2, 3};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.direction.x + 10 * c.direction.y + 100 * c.direction.z);
    const float direction[3] = {c.direction.x, c.direction.y, c.direction.z};
    EXPECT_EQ(device.SetLightLookAt(eye, direction), 4);
    const Matrix44& view = device.GetLightView();
    ASSERT_TRUE(finite(view));
    const Vector3 x = axis(view, 0), y = axis(view, 1), z = axis(view, 2);
    // An orthonormal frame whatever the direction.
    EXPECT_NEAR(dot(x, x), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(y, y), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(z, z), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(x, y), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(y, z), 0.0f, 1e-5f);
    if (c.checkUp) {
      EXPECT_NEAR(y.x, c.up.x, 1e-6f);
      EXPECT_NEAR(y.y, c.up.y, 1e-6f);
      EXPECT_NEAR(y.z, c.up.z, 1e-6f);
    }
    // The eye goes to the origin and a point along the light to -z.
    const float length = std::sqrt(dot(c.direction, c.direction));
    const Vector4 e = apply(view, {eye[0], eye[1], eye[2], 1});
    const Vector4 t =
        apply(view, {eye[0] + direction[0], eye[1] + direction[1], eye[2] + direction[2], 1});
    EXPECT_NEAR(std::fabs(e.x) + std::fabs(e.y) + std::fabs(e.z), 0.0f, 1e-5f);
    EXPECT_NEAR(t.x, 0.0f, 1e-5f);
    EXPECT_NEAR(t.y, 0.0f, 1e-5f);
    EXPECT_NEAR(t.z, -length, 1e-5f);
  }

  // A missing or zero argument leaves the view as it was.
  const Matrix44 before = device.GetLightView();
  const float zero[3] = {0, 0, 0};
  device.SetLightLookAt(nullptr, zero);
  device.SetLightLookAt(eye, zero);
  EXPECT_EQ(std::vector<float>(&before.m[0][0], &before.m[0][0] + 16),
            std::vector<float>(&device.GetLightView().m[0][0], &device.GetLightView().m[0][0] + 16));
}

TEST(LightCamera, TheViewProjectionIsKeptUntilASetterRuns) {
  CPSGLGraphics device;
  const float eye[3] = {0, 10, 0}, direction[3] = {0, 0, -1};
  device.SetLightOrtho(-5, 5, -5, 5, 0.1f, 50);
  device.SetLightLookAt(eye, direction);
  EXPECT_TRUE(device.IsLightDirty());
  const Matrix44 first = device.GetLightViewProjection();
  EXPECT_FALSE(device.IsLightDirty());
  // The view applies first: the eye lands in the middle of the box, at the near plane.
  const Vector4 p = apply(first, {0, 10, -0.1f, 1});
  EXPECT_NEAR(p.x, 0.0f, 1e-5f);
  EXPECT_NEAR(p.y, 0.0f, 1e-5f);
  EXPECT_NEAR(p.z, -1.0f, 1e-4f);
  EXPECT_EQ(&device.GetLightViewProjection(), &device.GetLightViewProjection());
  EXPECT_FALSE(device.IsLightDirty());

  EXPECT_EQ(device.SetLightPerspective(3.14159265f / 2, 1.0f, 1.0f, 3.0f), 4);
  EXPECT_TRUE(device.IsLightDirty());
  const Matrix44& second = device.GetLightViewProjection();
  // The projection's first column holds only f / aspect = cot(45 degrees) = 1.
  EXPECT_FLOAT_EQ(second.m[0][0], device.GetLightView().m[0][0]);
  EXPECT_NE(second.m[3][3], first.m[3][3]);
}

TEST_F(DeviceTest, TheShadowMapIs1024Square) {
  EXPECT_EQ(grGetShadowMapWidth(), 0.0f);  // no device yet
  ASSERT_EQ(grInit(1920, 1088, 1280, 720, 0, 5), 0);
  EXPECT_EQ(grGetShadowMapWidth(), 0.0f);  // no shadow surface before the renderer set-up
  EXPECT_EQ(grGetShadowTexture(), nullptr);
  ASSERT_EQ(grSetupRenderer(nullptr, 768, 768), 0);
  EXPECT_EQ(grGetShadowMapWidth(), 1024.0f);
  EXPECT_EQ(grGetShadowMapHeight(), 1024.0f);
  ASSERT_NE(grGetShadowTexture(), nullptr);
  EXPECT_EQ(grGetShadowTexture()->texture->width, 1024u);
}

TEST_F(DeviceTest, ClosingThePassFiltersTheCastersAndDrawsTheBorder) {
  ASSERT_TRUE(start());
  CPSGLGraphics* device = grGetDevice();
  EXPECT_EQ(device->BeginShadowPass(), 0);
  EXPECT_EQ(device->BeginShadowPass(), 1);
  EXPECT_EQ(grGetCurrentSurface(), device->GetShadowSurface());
  // The casters light the whole map.
  grSetClearColor(1, 1, 1, 1);
  grClear(1);
  grEndShadowPass();
  EXPECT_FALSE(device->IsShadowPassOpen());
  EXPECT_EQ(grGetCurrentSurface(), nullptr);  // back to the back buffer

  const LibWinTexture* map = grGetShadowTexture()->texture;
  EXPECT_EQ(devicetest::texel(map, 512, 512), (Rgba{255, 255, 255, 255}));
  // Black lines through the first column and the top row.
  EXPECT_EQ(devicetest::texel(map, 0, 512), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(devicetest::texel(map, 512, 1023), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(devicetest::texel(map, 1, 512), (Rgba{255, 255, 255, 255}));
}

TEST_F(DeviceTest, TheFilterSpreadsACasterOverItsNeighbours) {
  ASSERT_TRUE(start());
  CPSGLGraphics* device = grGetDevice();
  device->BeginShadowPass();
  // One lit 2 x 2 block in the middle of buffer 0, drawn as a cleared corner of a small viewport.
  grSetClearColor(1, 1, 1, 1);
  grSetViewport(511, 511, 2, 2);
  grClear(1);
  grEndShadowPass();
  const LibWinTexture* map = grGetShadowTexture()->texture;
  const Rgba centre = devicetest::texel(map, 511, 511);
  const Rgba beside = devicetest::texel(map, 509, 511);
  const Rgba far = devicetest::texel(map, 505, 511);
  EXPECT_GT(centre.r, beside.r);
  EXPECT_GT(beside.r, 0);
  EXPECT_EQ(far.r, 0);
  EXPECT_GT(devicetest::texel(map, 511, 509).r, 0);  // spread vertically as well
  EXPECT_EQ(devicetest::texel(map, 511, 508).r, 0);
}

TEST_F(DeviceTest, TheMapIsTheTwoPassFilterToTheLastBit) {
  ASSERT_TRUE(start());
  CPSGLGraphics* device = grGetDevice();
  // Scattered casters with a lit block, so sums of every size and the rounding ties all occur.
  std::mt19937 random(7);
  std::vector<uint8_t> lit(kMap * kMap), casters(lit.size() * 4);
  for (int y = 0; y < kMap; ++y)
    for (int x = 0; x < kMap; ++x) {
      const bool on = (x > 600 && x < 700 && y > 300 && y < 400) || random() % 3 == 0;
      lit[y * kMap + x] = on ? 1 : 0;
      for (int c = 0; c < 4; ++c) casters[(y * kMap + x) * 4 + c] = on ? 255 : 0;
    }
  device->BeginShadowPass();
  glBindTexture(GL_TEXTURE_2D, device->GetShadowSurface()->GetTexture(0)->texture->glName);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kMap, kMap, GL_RGBA, GL_UNSIGNED_BYTE, casters.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  grEndShadowPass();

  const std::vector<uint8_t> want = twoPassFilter(lit);
  const std::vector<uint8_t> map = gputest::readTexture(grGetShadowTexture()->texture);
  int wrong = 0;
  for (int y = 0; y < kMap; ++y)
    for (int x = 0; x < kMap; ++x) {
      const uint8_t* got = &map[(y * kMap + x) * 4];
      const bool border = x == 0 || x == kMap - 1 || y == kMap - 1;
      const uint8_t v = want[y * kMap + x];
      const Rgba expected = border ? Rgba{0, 0, 0, 255} : Rgba{v, v, v, v};
      if (Rgba{got[0], got[1], got[2], got[3]} != expected && ++wrong <= 5)
        ADD_FAILURE() << "texel (" << x << ", " << y << ") is " << Rgba{got[0], got[1], got[2], got[3]} << ", not "
                      << expected;
    }
  EXPECT_EQ(wrong, 0);
}

// Every target a frame binds hands a pass to the driver's rasterizer threads, and the pass after it
// waits for that one: the filter and its border take one target and one draw.
TEST_F(DeviceTest, ResolvingTheMapTakesOneTargetAndOneDraw) {
  ASSERT_TRUE(start());
  CPSGLGraphics* device = grGetDevice();
  device->BeginShadowPass();
  grSetClearColor(1, 1, 1, 1);
  grClear(1);
  const platform::gpu::GlCallCounts before = platform::gpu::glCalls();
  device->ResolveShadowMap();
  EXPECT_EQ(platform::gpu::glCalls().targetBinds - before.targetBinds, 1u);
  EXPECT_EQ(platform::gpu::glCalls().draws - before.draws, 1u);
  grEndShadowPass();
}

}  // namespace
