// Mark sprites: which picture each kind draws, mirroring by swapped texture coordinates, the pairs'
// spacing, and the rectangle table of the concise panel's marks.

#include <gtest/gtest.h>

#include "SpriteRecorder.h"
#include "ui/sprite/UiMarks.h"
#include "ui/sprite/UiSprite.h"

namespace {

using spritetest::Drawn;

// Gives the three mark sprites a texture, then draws marks through the UI calls and reads back the
// quads that the recorder keeps in drawn(). The tests check quad count, position, alpha and
// texture coordinates; the rectangle test draws nothing and reads only the output arguments. Since
// drawn() accumulates, it is cleared between draws within a test.
class Marks : public spritetest::SpriteRecorderTest {
 protected:
  void SetUp() override {
    SpriteRecorderTest::SetUp();
    for (int32_t n : {271, 272, 284}) uiGetSprite(n)->texture = fakeTexture(64, 64);
  }
};

TEST_F(Marks, KindsPickTheirSpriteAndOthersDrawNothing) {
  struct Case {
    int32_t kind;
    int32_t sprite;
  };
  // Kinds 3 and 6 share sprite 284; 0 and 7 lie just outside the range, and -1 marks them as
  // drawing nothing.
  for (const Case c : {Case{1, 271}, Case{2, 272}, Case{3, 284}, Case{6, 284}, Case{0, -1}, Case{7, -1}}) {
    drawn().clear();
    EXPECT_EQ(uiDrawMark(c.kind, 10, 20, 0.5f), c.sprite >= 0) << c.kind;
    if (c.sprite < 0) {
      EXPECT_TRUE(drawn().empty()) << c.kind;
      continue;
    }
    ASSERT_EQ(drawn().size(), 1u) << c.kind;
    const Drawn& d = drawn()[0];
    // The first corner's u is expected to equal the sprite number, which tells the sprites apart.
    EXPECT_EQ(d.v[0].u, static_cast<float>(c.sprite)) << c.kind;
    EXPECT_EQ(d.blend, kPrimBlendAlpha);
    EXPECT_FLOAT_EQ(d.left(), 10);
    EXPECT_FLOAT_EQ(d.top(), 20);
    EXPECT_FLOAT_EQ(d.v[2].a, 0.5f);
    EXPECT_FLOAT_EQ(d.v[0].z, 0.0f);
  }
  // SetUp assigns the texture again before each test, so clearing it here does not leak.
  uiGetSprite(272)->texture = nullptr;
  drawn().clear();
  EXPECT_FALSE(uiDrawMark2(0, 0, 1)) << "a sprite without texture";
  EXPECT_TRUE(drawn().empty());
}

TEST_F(Marks, APairInXIsTwoMirrorImagesTwiceTheDistanceApart) {
  ASSERT_TRUE(uiDrawMarkPairX(1, 100, 50, 1.0f, 30));
  ASSERT_EQ(drawn().size(), 2u);
  const Drawn& left = drawn()[0];
  const Drawn& right = drawn()[1];
  // The distance counts from the centre to each side: 100 - 30 = 70 and 100 + 30 = 130, so 60
  // apart.
  EXPECT_FLOAT_EQ(right.left() - left.left(), 60);
  EXPECT_FLOAT_EQ(left.left(), 70);
  // Mirrored: the left corners carry the right edge's u; heights untouched.
  EXPECT_FLOAT_EQ(left.v[0].u, right.v[1].u);
  EXPECT_FLOAT_EQ(left.v[1].u, right.v[0].u);
  EXPECT_FLOAT_EQ(left.v[0].v, right.v[0].v);

  drawn().clear();
  ASSERT_TRUE(uiDrawMarkPairY(6, 100, 50, 1.0f, 10));
  ASSERT_EQ(drawn().size(), 2u);
  EXPECT_FLOAT_EQ(drawn()[1].top() - drawn()[0].top(), 20);
  EXPECT_FLOAT_EQ(drawn()[1].v[0].v, drawn()[0].v[3].v) << "the lower one is upside down";
  EXPECT_FLOAT_EQ(drawn()[1].v[0].u, drawn()[0].v[0].u);
}

TEST_F(Marks, RectanglesCoverKindsOneToSixAndLeaveOthersUntouched) {
  int32_t x0 = -1, y0 = -1, x1 = -1, y1 = -1;
  EXPECT_TRUE(uiMarkRect(5, &x0, &y0, &x1, &y1));
  EXPECT_EQ(x0, 36);
  EXPECT_EQ(y0, 25);
  EXPECT_EQ(x1, 63);
  EXPECT_EQ(y1, 63);
  for (int32_t kind : {0, 7, -3}) {
    x0 = y0 = x1 = y1 = -1;
    EXPECT_FALSE(uiMarkRect(kind, &x0, &y0, &x1, &y1)) << kind;
    // Four untouched -1 values sum to -4.
    EXPECT_EQ(x0 + y0 + x1 + y1, -4) << kind;
  }
}

}  // namespace
