// The gallery's 2D-animation view without files: panning held inside the content or centring it, the
// 1:1 id range, and the reaction motion at most once per 90 frames.

#include <gtest/gtest.h>

#include <cstring>

#include "game/library/GalleryMa.h"

namespace {

GalleryMaView playing(uint32_t id, float left, float top, float right, float bottom) {
  GalleryMaView v;
  std::memset(static_cast<void*>(&v), 0, sizeof v);
  v.id = id;
  v.state = 5;
  v.object.rect[0] = left;
  v.object.rect[1] = top;
  v.object.rect[2] = right;
  v.object.rect[3] = bottom;
  return v;
}

TEST(GalleryMa, PanningStaysInsideLargeContentAndCentresSmallContent) {
  struct Case {
    float offset, delta, start, extent, screen, expected;
  };
  const Case cases[] = {
      {0, 50, 0, 2000, 960, 50},        {0, -100, 0, 2000, 960, 0},     {1000, 100, 0, 2000, 960, 1040},
      {0, 10, 100, 2000, 960, 100},     {0, 0, 100, 400, 960, -180},    {30, 25, 0, 544, 544, -0},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(galleryMaPanAxis(c.offset, c.delta, c.start, c.extent, c.screen), c.expected)
        << c.offset << " + " << c.delta << " in " << c.start << ".." << c.start + c.extent;

  // Id 180 is drawn 1:1, so its 1000 x 600 content pans; id 200 is scaled to 750 x 453 and centres.
  EXPECT_TRUE(galleryMaUnscaled(161));
  EXPECT_TRUE(galleryMaUnscaled(199));
  EXPECT_FALSE(galleryMaUnscaled(160));
  EXPECT_FALSE(galleryMaUnscaled(200));
  GalleryMaView big = playing(180, 0, 0, 1000, 600);
  galleryMaInput(&big, false, 500, 500, 1.0f);
  EXPECT_FLOAT_EQ(big.object.origin[0], 40.0f);
  EXPECT_FLOAT_EQ(big.object.origin[1], 56.0f);
  GalleryMaView scaled = playing(200, 0, 0, 1000, 600);
  galleryMaInput(&scaled, false, 500, 500, 1.0f);
  EXPECT_FLOAT_EQ(scaled.object.origin[0], 375.0f - 480.0f);
  EXPECT_NEAR(scaled.object.origin[1], 600.0f * 0.7555557f / 2.0f - 272.0f, 1e-3);
}

TEST(GalleryMa, TwoDecidesWithinNinetyFramesReactOnce) {
  GalleryMaView v = playing(5, 0, 0, 100, 100);
  galleryMaInput(&v, true, 0, 0, 1.0f);
  EXPECT_EQ(v.reactions, 1);
  for (int32_t frame = 0; frame < 89; ++frame) galleryMaInput(&v, frame == 40, 0, 0, 1.0f);
  EXPECT_EQ(v.reactions, 1) << "still cooling down";
  galleryMaInput(&v, false, 0, 0, 1.0f);  // the 90th frame ends the cooldown
  galleryMaInput(&v, true, 0, 0, 1.0f);
  EXPECT_EQ(v.reactions, 2);
  // Neither reactions nor panning while the animation loads.
  GalleryMaView loading = playing(5, 0, 0, 100, 100);
  loading.state = 3;
  galleryMaInput(&loading, true, 0, 0, 1.0f);
  EXPECT_EQ(loading.reactions, 0);
  EXPECT_FLOAT_EQ(loading.object.origin[0], 0.0f);
}

}  // namespace
