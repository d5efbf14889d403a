// The sprite draw record's initialiser and texture setter, and the two quad builders.

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/sprite/SpriteParam.h"

namespace {

TEST(SpriteParam, InitKeepsTheRectangleAndSetTextureChoosesTheMode) {
  SpriteDrawParam s{};
  s.texcoord[2] = 42;
  s.halfSize = 1;
  sprDrawParamInit(&s, 20, 10);
  // The pivot starts at the centre, half of 20 by 10. Of the two fields set above, halfSize is
  // reset and texcoord survives.
  EXPECT_FLOAT_EQ(s.pivotX, 10);
  EXPECT_FLOAT_EQ(s.pivotY, 5);
  EXPECT_FLOAT_EQ(s.scaleX, 1);
  EXPECT_FLOAT_EQ(s.a, 1);
  EXPECT_EQ(s.blend, 1);
  EXPECT_EQ(s.halfSize, 0);
  EXPECT_FLOAT_EQ(s.texcoord[2], 42);

  auto* texture = reinterpret_cast<TextureRecord*>(&s);  // only compared, never read
  // With a texture, a rectangle of zeros selects mode 1 and the whole picture, so texcoord[2]
  // becomes 1; the other values below select mode 2 and are stored. Without a texture the four
  // nines are ignored.
  sprDrawParamSetTexture(&s, texture, 0, 0, 0, 0);
  EXPECT_EQ(s.texcoordMode, 1);
  EXPECT_FLOAT_EQ(s.texcoord[2], 1);
  sprDrawParamSetTexture(&s, texture, 3, 4, 5, 6);
  EXPECT_EQ(s.texcoordMode, 2);
  EXPECT_FLOAT_EQ(s.texcoord[3], 6);
  sprDrawParamSetTexture(&s, nullptr, 9, 9, 9, 9);
  EXPECT_EQ(s.texcoordMode, 0);
  EXPECT_FLOAT_EQ(s.texcoord[0], 3);  // the rectangle stays
}

TEST(SpriteParam, SlotQuadNeedsAWholeBufferAndLeavesTheColours) {
  const UiSpriteSlot slot{nullptr, 0.1f, 0.2f, 0.3f, 0.4f, 16, 8, 2, -1};
  PrimVertex v[4];
  std::memset(v, 0, sizeof(v));
  v[2].g = 0.75f;
  // Four vertices take 160 bytes. One byte less is refused before anything is written, which the
  // untouched w shows.
  EXPECT_EQ(sprSlotBuildQuad(v, 159, 0, 0, 0, &slot), -1);
  EXPECT_FLOAT_EQ(v[0].w, 0);
  ASSERT_EQ(sprSlotBuildQuad(v, 160, 10, 20, 0.5f, &slot), kPrimTriangleFan);
  // The slot's offset (2, -1) moves (10, 20) to (12, 19), and its size of 16 by 8 puts the
  // opposite corner at (28, 27).
  const float expected[4][4] = {{12, 19, 0.1f, 0.2f}, {28, 19, 0.3f, 0.2f}, {28, 27, 0.3f, 0.4f}, {12, 27, 0.1f, 0.4f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
    EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i;
    EXPECT_FLOAT_EQ(v[i].u, expected[i][2]) << i;
    EXPECT_FLOAT_EQ(v[i].v, expected[i][3]) << i;
    EXPECT_FLOAT_EQ(v[i].z, 0.5f);
    EXPECT_FLOAT_EQ(v[i].w, 1);
  }
  EXPECT_FLOAT_EQ(v[2].g, 0.75f);

  EXPECT_EQ(sprBuildRectQuad(v, 100, 0, 0, 0, 1, 1), -1);
  ASSERT_EQ(sprBuildRectQuad(v, 160, 5, 6, 0, 10, 4), kPrimTriangleFan);
  EXPECT_FLOAT_EQ(v[2].x, 15);
  EXPECT_FLOAT_EQ(v[2].y, 10);
}

}  // namespace
