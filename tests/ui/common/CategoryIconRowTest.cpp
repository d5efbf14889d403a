// The category icon row: its centred geometry and the layout it reports for hit tests, the 20-icon
// limit, the cursor rule, and the arrows' bounce by frame rate as drawn.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../UiFixture.h"
#include "../sprite/SpriteRecorder.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/common/UiCategoryIconSelect.h"
#include "ui/common/UiCommon.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndSystemWork.h"
#include "ui/pass/WndPass.h"

namespace {

float g_rate = 60.0f;
float frameRate() { return g_rate; }

class CategoryIconRow : public spritetest::SpriteRecorderTest {
 protected:
  void SetUp() override {
    SpriteRecorderTest::SetUp();
    system_ = std::make_unique<uitest::WindowSystem>(true);
    ASSERT_TRUE(system_->ok());
    g_rate = 60.0f;
    frameRateSetSource(frameRate);
  }
  void TearDown() override {
    frameRateSetSource(nullptr);
    wndDestroyAll();
    system_.reset();
    SpriteRecorderTest::TearDown();
  }
  static void frame() {
    drawn().clear();
    wndTickAll();
    wndUpdateAll(g_rate);
    wndDrawAll(g_rate);
  }
  // Frames until the row has faded in; nothing of it is drawn by its own procedure before.
  static void open(const WndObject* row) {
    // The transition starts with the first update after creation.
    frame();
    for (int i = 0; i < 100 && (row->style & kWndStyleInTransition) != 0; ++i) frame();
    ASSERT_EQ(row->style & kWndStyleInTransition, 0u);
  }
  static const CategoryIconSelectData* block(const WndObject* row) {
    return static_cast<const CategoryIconSelectData*>(uiCommonData(row));
  }
  // Left edges of the quads drawn from sprite n, in draw order.
  std::vector<float> lefts(int32_t n) const {
    std::vector<float> out;
    for (const spritetest::Drawn& d : of(n))
      if (!d.isSprite) out.push_back(d.left());
    return out;
  }
  static std::vector<spritetest::Drawn> icons() {
    std::vector<spritetest::Drawn> out;
    for (const spritetest::Drawn& d : drawn())
      if (d.isSprite) out.push_back(d);
    return out;
  }
  std::unique_ptr<uitest::WindowSystem> system_;
};

TEST_F(CategoryIconRow, FiveIconsMakeA172PixelRowCentredInTheAreaWhereverTheCursorIs) {
  WndObject* row = uiCategoryIconSelectCreate(100, 80, 400, 0);
  ASSERT_NE(row, nullptr);
  for (uint32_t icon = 205; icon < 210; ++icon) uiCategoryIconSelectAdd(row, icon);
  for (uint32_t cursor : {0u, 3u}) {
    uiCategoryIconSelectSetCursor(row, cursor);
    CategoryIconLayout l;
    ASSERT_TRUE(uiCategoryIconSelectGetLayout(row, &l));
    EXPECT_EQ(l.count, 5);
    EXPECT_EQ(l.cursor, static_cast<int32_t>(cursor));
    // Centre 300: edges 214 and 386.
    EXPECT_FLOAT_EQ(l.leftArrowX, 214.0f - 16.5f);
    EXPECT_FLOAT_EQ(l.rightArrowX, 386.0f);
    EXPECT_FLOAT_EQ(l.rightArrowX - (l.leftArrowX + 16.5f), 172.0f);
    EXPECT_FLOAT_EQ(l.y, 80.0f);
    EXPECT_FLOAT_EQ(l.width, 400.0f);
  }
  // An odd half pixel is cut off both edges: centre 300.5.
  WndObject* odd = uiCategoryIconSelectCreate(100, 80, 401, 0);
  uiCategoryIconSelectAdd(odd, 205);
  float left = 0, right = 0;
  ASSERT_TRUE(uiCategoryIconSelectGetLayout(odd, nullptr, nullptr, &left, &right, nullptr, nullptr));
  EXPECT_FLOAT_EQ(left + 16.5f, 280.0f);
  EXPECT_FLOAT_EQ(right, 320.0f);

  // The plates are laid from the left edge: 40 after the current one, 33 after the others.
  uiCategoryIconSelectSetCursor(row, 1);
  open(row);
  open(odd);
  frame();
  EXPECT_EQ(lefts(273), (std::vector<float>{247.0f, 280.0f})) << "the second row's one plate at its left edge";
  EXPECT_EQ(lefts(274), (std::vector<float>{214.0f, 287.0f, 320.0f, 353.0f}));
  const auto drawnIcons = icons();
  ASSERT_EQ(drawnIcons.size(), 5u + 1u) << "the second row's one icon too";
  EXPECT_FLOAT_EQ(drawnIcons[1].x, 251.0f);
  EXPECT_FLOAT_EQ(drawnIcons[1].y, 80.0f - 30.0f);
  EXPECT_FLOAT_EQ(drawnIcons[1].sprite.scaleX, 1.0f);
  EXPECT_FLOAT_EQ(drawnIcons[0].x, 219.0f);
  EXPECT_FLOAT_EQ(drawnIcons[0].sprite.scaleX, 0.75f);
}

// A plate lies behind its icon: the icon, whole for the current one and at three quarters for the
// others, keeps inside the plate drawn for it (the current icon rises one pixel over its plate's top),
// and the plates fill the row's cells, so they read as tabs rather than dots beside the icons.
TEST_F(CategoryIconRow, EveryIconStandsOnItsPlate) {
  // The game's window icons are 32 x 32.
  wndGetWork()->registry.textures[0] = fakeTexture(256, 256);
  for (int32_t icon = 205; icon < 210; ++icon) ASSERT_TRUE(wndResRegisterIcon(icon, 0, 0, 0, 32, 32));
  WndObject* row = uiCategoryIconSelectCreate(100, 80, 400, 0);
  ASSERT_NE(row, nullptr);
  for (uint32_t icon = 205; icon < 210; ++icon) uiCategoryIconSelectAdd(row, icon);
  uiCategoryIconSelectSetCursor(row, 2);
  open(row);
  frame();
  std::vector<spritetest::Drawn> plates;
  for (const spritetest::Drawn& d : drawn())
    if (!d.isSprite && (d.slot() == 273 || d.slot() == 274)) plates.push_back(d);
  const std::vector<spritetest::Drawn> drawnIcons = icons();
  ASSERT_EQ(plates.size(), 5u);
  ASSERT_EQ(drawnIcons.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    const spritetest::Drawn& p = plates[i];
    const spritetest::Drawn& icon = drawnIcons[i];
    const float w = icon.sprite.width * icon.sprite.scaleX, h = icon.sprite.height * icon.sprite.scaleY;
    ASSERT_GT(w, 20.0f) << i;
    EXPECT_EQ(p.slot(), i == 2 ? 273 : 274) << i;
    EXPECT_LE(p.left(), icon.x) << i;
    EXPECT_GE(p.right(), icon.x + w) << i;
    EXPECT_LE(p.top(), icon.y + 1.0f) << i;
    EXPECT_GE(p.bottom(), icon.y + h) << i;
    EXPECT_GE(p.right() - p.left(), i == 2 ? 40.0f : 33.0f) << "the plate spans its cell, " << i;
  }
}

TEST_F(CategoryIconRow, TheTwentyFirstIconAndACursorPastTheCountAreIgnored) {
  WndObject* row = uiCategoryIconSelectCreate(0, 100, 960, 0);
  for (uint32_t i = 0; i < 21; ++i) uiCategoryIconSelectAdd(row, 205 + i);
  EXPECT_EQ(block(row)->count, 20u);
  EXPECT_EQ(block(row)->icons[19], 224u);
  uiCategoryIconSelectSetCursor(row, 20);
  EXPECT_EQ(block(row)->cursor, 20u) << "the count itself: no icon is current";
  uiCategoryIconSelectSetCursor(row, 21);
  EXPECT_EQ(block(row)->cursor, 20u);
  open(row);
  frame();
  EXPECT_TRUE(lefts(273).empty());
  EXPECT_EQ(lefts(274).size(), 20u);

  // Neutral answers for a null row.
  uiCategoryIconSelectAdd(nullptr, 1);
  uiCategoryIconSelectSetCursor(nullptr, 0);
  uiCategoryIconSelectReset(nullptr, true);
  CategoryIconLayout l;
  EXPECT_FALSE(uiCategoryIconSelectGetLayout(nullptr, &l));
  EXPECT_EQ(uiCategoryIconSelectClose(nullptr), nullptr);
  EXPECT_EQ(uiCategoryIconSelectClose(row), nullptr);
}

TEST_F(CategoryIconRow, AnArrowBouncesEightPixelsOutOnceAndARestartBouncesOnlyItsSide) {
  for (float rate : {60.0f, 30.0f}) {
    g_rate = rate;
    WndObject* row = uiCategoryIconSelectCreate(100, 80, 400, 0);
    uiCategoryIconSelectAdd(row, 205);  // edges 280 and 320
    EXPECT_FLOAT_EQ(block(row)->leftAngle, 0.0f) << "both arrows bounce as the row opens";
    EXPECT_FLOAT_EQ(block(row)->rightAngle, 0.0f);
    open(row);
    // A bounce lasts 6 ticks at 60 frames a second, 3 at 30.
    uiCategoryIconSelectReset(row, true);
    uiCategoryIconSelectReset(row, false);
    int ticks = 0;
    while ((block(row)->leftAngle < 180.0f || block(row)->rightAngle < 180.0f) && ticks < 20) {
      frame();
      ++ticks;
    }
    EXPECT_EQ(ticks, rate == 60.0f ? 6 : 3) << rate;
    ASSERT_EQ(lefts(271).size(), 1u);
    EXPECT_NEAR(lefts(271)[0], 260.0f, 1e-3f) << "at rest";
    EXPECT_NEAR(lefts(272)[0], 323.0f, 1e-3f);

    uiCategoryIconSelectReset(row, true);
    for (int i = 0; i < (rate == 60.0f ? 3 : 1); ++i) frame();
    if (rate == 60.0f) {
      // Half way: sin 90 = 1.
      EXPECT_NEAR(lefts(271)[0], 252.0f, 1e-3f);
      EXPECT_NEAR(lefts(272)[0], 323.0f, 1e-3f) << "the right arrow stays";
      uiCategoryIconSelectReset(row, true);  // restarts from 0
      EXPECT_FLOAT_EQ(block(row)->leftAngle, 0.0f);
    }
    EXPECT_FLOAT_EQ(block(row)->rightAngle, 180.0f);
    uiCategoryIconSelectClose(row);
    for (int i = 0; i < 30; ++i) frame();
  }
}

TEST_F(CategoryIconRow, FlagOneHidesTheArrowsButNotTheIcons) {
  WndObject* row = uiCategoryIconSelectCreate(0, 100, 960, kCategoryIconNoArrows);
  uiCategoryIconSelectAdd(row, 205);
  uiCategoryIconSelectAdd(row, 206);
  open(row);
  frame();

  EXPECT_TRUE(lefts(271).empty());
  EXPECT_TRUE(lefts(272).empty());
  EXPECT_EQ(lefts(273).size(), 1u);
  EXPECT_EQ(lefts(274).size(), 1u);
  EXPECT_EQ(icons().size(), 2u);
}

// The window pass's depth test keeps what is drawn later only where it lies no nearer than what is
// there: the row's arrows, plates and icons take the depth every window primitive takes, or the
// list drawn after the row (its frame, rows and cursor) would be cut where they meet the row.
TEST_F(CategoryIconRow, TheRowLiesAtTheDepthOfTheWindowsPrimitives) {
  std::vector<float> windowDepths;
  wndSetTextPrimSink(
      [](const WndTextPrim& p, void* user) {
        for (int32_t i = 0; i < p.vertexCount; ++i) static_cast<std::vector<float>*>(user)->push_back(p.vertices[i].z);
      },
      &windowDepths);
  WndObject* row = uiCategoryIconSelectCreate(100, 80, 400, 0);
  ASSERT_NE(row, nullptr);
  for (uint32_t icon = 205; icon < 208; ++icon) uiCategoryIconSelectAdd(row, icon);
  // A framed window drawn after the row, as the item list and the monster list are.
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "after";
  desc.frameType = 1;
  desc.x = 100.0f;
  desc.y = 60.0f;
  desc.w = 400.0f;
  desc.h = 200.0f;
  ASSERT_NE(wndCreate(&desc), nullptr);
  open(row);
  frame();
  wndSetTextPrimSink(nullptr, nullptr);
  ASSERT_FALSE(windowDepths.empty());
  for (const float z : windowDepths) ASSERT_FLOAT_EQ(z, windowDepths[0]);
  size_t pieces = 0;
  for (const spritetest::Drawn& d : drawn()) {
    ++pieces;
    if (d.isSprite) {
      EXPECT_FLOAT_EQ(d.z, windowDepths[0]) << "icon";
    } else {
      for (const PrimVertex& v : d.v) EXPECT_FLOAT_EQ(v.z, windowDepths[0]) << "sprite " << d.slot();
    }
  }
  EXPECT_GE(pieces, 2u + 3u + 3u) << "arrows, plates and icons";
}

}  // namespace
