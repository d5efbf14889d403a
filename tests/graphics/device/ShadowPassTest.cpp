// The light camera and the shadow pass: the view built from a light direction, the cached
// view-projection, and the casters' map.

#include <gtest/gtest.h>


#include <cmath>
#include <utility>
#include <vector>

#include "../math/MathExpect.h"
#include "DeviceFixture.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/device/PSGLGraphics.h"
#include "graphics/gpu/LibWinState.h"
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

// The model programs filter the casters as they read them: closing the pass draws nothing more and
// leaves the casters, border included, as the map.
TEST_F(DeviceTest, TheCastersAreTheMapAndThePassTakesOneTarget) {
  ASSERT_TRUE(start());
  CPSGLGraphics* device = grGetDevice();
  const platform::gpu::GlCallCounts before = platform::gpu::glCalls();
  EXPECT_EQ(device->BeginShadowPass(), 0);
  EXPECT_EQ(device->BeginShadowPass(), 1);
  EXPECT_EQ(grGetCurrentSurface(), device->GetShadowSurface());
  grSetClearColor(1, 1, 1, 1);
  grClear(1);
  const uint64_t drawsBeforeClosing = platform::gpu::glCalls().draws;
  grEndShadowPass();
  EXPECT_FALSE(device->IsShadowPassOpen());
  EXPECT_EQ(grGetCurrentSurface(), nullptr);  // back to the back buffer
  EXPECT_EQ(platform::gpu::glCalls().draws, drawsBeforeClosing);

  ASSERT_EQ(grGetShadowTexture(), device->GetShadowSurface()->GetTexture(0));
  const LibWinTexture* map = grGetShadowTexture()->texture;
  for (const auto& [x, y] : {std::pair{512, 512}, {0, 512}, {512, 1023}, {1023, 0}})
    EXPECT_EQ(devicetest::texel(map, x, y), (Rgba{255, 255, 255, 255})) << x << ", " << y;
  // The casters' target alone (the back buffer's is bound at its first draw): none for a filter.
  EXPECT_EQ(platform::gpu::glCalls().targetBinds - before.targetBinds, 1u);
}

// Opening the pass clears all of the last frame's casters, whatever stencil compare the frame left.
TEST_F(DeviceTest, OpeningThePassClearsTheCastersUnderAnyStencilCompare) {
  ASSERT_TRUE(start());
  CPSGLGraphics* device = grGetDevice();
  device->BeginShadowPass();
  grSetClearColor(1, 1, 1, 1);
  grClear(1);
  grEndShadowPass();
  // A compare that no fragment passes.
  libWinSetFrontStencilFunc(grGetContext(), 0, 0, 0, 0, 0xFF, 0xFF);
  device->BeginShadowPass();
  grEndShadowPass();
  const LibWinTexture* map = grGetShadowTexture()->texture;
  EXPECT_EQ(devicetest::texel(map, 512, 512), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(devicetest::texel(map, 0, 0), (Rgba{0, 0, 0, 0}));
}

}  // namespace
