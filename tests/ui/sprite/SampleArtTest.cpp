// The sample data's interface sheets, drawn through the UI sprite table on the headless context: the
// pieces land where the table looks for them.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "../../graphics/prim/PrimFixture.h"
#include "SampleBattleAssist.h"
#include "SampleBattleHudArt.h"
#include "SampleDatabase.h"
#include "SampleExtras.h"
#include "SampleInterfaceArt.h"
#include "SampleMenuArt.h"
#include "SampleRoomArt.h"
#include "SampleTexts.h"
#include "SampleWindowArt.h"
#include "SampleWorld.h"
#include "game/core/GameWndRes.h"
#include "database/tables/DbTableDefs.h"
#include "anim2d/ssa/SsaData.h"
#include "graphics/texture/Tid.h"
#include "middleware/gst/Gst.h"
#include "graphics/texture/TidDecode.h"
#include "graphics/texture/TexturePool.h"
#include "ui/sprite/UiDraw.h"
#include "ui/sprite/UiSprite.h"
#include "TextureWait.h"

namespace {

TextureRecord* gParts = nullptr;
TextureRecord* gParts1 = nullptr;
TextureRecord* gTitles = nullptr;
TextureRecord* gLabels = nullptr;

// A sample sheet's TID bytes as RGBA, `w` texels wide.
bool decodeSheet(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& rgba, uint32_t& w) {
  TidImage tid;
  if (!tidOpen(tid, bytes.data(), bytes.size()) || !tidDecodeRgba(tid, rgba)) return false;
  w = tidGetWidth(tid);
  return true;
}

TextureRecord* loadSheet(const char* name, const std::vector<uint8_t>& sheet) {
  TextureRecord* t = gptSetupTidFromMemory(name, sheet.data(), static_cast<uint32_t>(sheet.size()));
  qvtest::waitTextureReady(t);
  return t;
}

class SampleArt : public primtest::PrimTest {
 protected:
  void SetUp() override {
    PrimTest::SetUp();
    sheet_ = qvtools::sampleInterfaceSheet(235);
    ASSERT_FALSE(sheet_.empty());
    sheet1_ = qvtools::sampleInterfaceSheet(236);
    ASSERT_FALSE(sheet1_.empty());
    gParts = loadSheet("parts00", sheet_);
    gParts1 = loadSheet("parts01", sheet1_);
    ASSERT_EQ(texPoolGetState(gParts), 2);
    ASSERT_EQ(texPoolGetState(gParts1), 2);
    UiSpriteHost host;
    host.globalTexture = [](int32_t n) {
      return n == 235 ? gParts : n == 236 ? gParts1 : n == 246 ? gTitles : n == 247 ? gLabels : nullptr;
    };
    uiSpriteSetHost(host);
    uiSpriteTableReset();
    uiSpriteTableInit();
  }
  void TearDown() override {
    uiSpriteSetHost(UiSpriteHost{});
    uiSpriteTableReset();
    if (gParts != nullptr) gptRelease(gParts);
    if (gParts1 != nullptr) gptRelease(gParts1);
    if (gTitles != nullptr) gptRelease(gTitles);
    if (gLabels != nullptr) gptRelease(gLabels);
    gParts = gParts1 = gTitles = gLabels = nullptr;
    PrimTest::TearDown();
  }
  std::vector<uint8_t> sheet_, sheet1_;
};

bool lit(const gputest::Rgba& p) { return p.r + p.g > 300; }

TEST_F(SampleArt, PopUpDigitsShowTheirGlyphBlocks) {
  ASSERT_EQ(uiGetSprite(39)->texture, gParts);
  constexpr float kScale = 3, kCellW = 26 * kScale, kCellH = 24 * kScale;
  const float black[4] = {0, 0, 0, 1};
  TextureRecord* canvas = beginCanvas(10 * 80, 80, black);
  ASSERT_NE(canvas, nullptr);
  for (int32_t d = 0; d < 10; ++d)
    ASSERT_TRUE(uiDrawSpritePart(39 + d, 80.0f * d, 0, 0, kScale, kScale, 1, kPrimBlendAlpha));
  endCanvas();
  // Each glyph is 3 x 5 blocks inside an eighth of margin on every side.
  for (int32_t d = 0; d < 10; ++d)
    for (int32_t r = 0; r < 5; ++r)
      for (int32_t c = 0; c < 3; ++c) {
        const int x = static_cast<int>(80.0f * d + kCellW * (0.125f + 0.25f * (c + 0.5f)));
        const int y = static_cast<int>(kCellH * (0.125f + 0.15f * (r + 0.5f)));
        EXPECT_EQ(lit(canvasPixel(canvas, x, y)), qvtools::sampleDigitBlock(d, c, r))
            << "digit " << d << " block " << c << "," << r;
      }
  EXPECT_FALSE(lit(canvasPixel(canvas, 79, 40)));  // between cells
  gptRelease(canvas);
}

TEST_F(SampleArt, HalfFullGaugeShowsItsFillInsideTheHollowFrame) {
  const float black[4] = {0, 0, 0, 1};
  TextureRecord* canvas = beginCanvas(160, 48, black);
  ASSERT_NE(canvas, nullptr);
  ASSERT_TRUE(uiDrawGauge(0, 40, 16, 0, 1, 0.5f, 1, 0, true));
  endCanvas();
  const auto green = [&](int x, int y) {
    const gputest::Rgba p = canvasPixel(canvas, x, y);
    return p.g > 180 && p.r < 100 && p.b < 120;
  };
  // Lead 3 + half of 106: the fill ends 56 pixels in.
  EXPECT_TRUE(green(40 + 10, 24));
  EXPECT_TRUE(green(40 + 52, 24));
  EXPECT_FALSE(green(40 + 62, 24));
  EXPECT_LT(canvasPixel(canvas, 40 + 90, 24).g, 40);  // empty inside the frame
  EXPECT_GT(canvasPixel(canvas, 40 + 90, 16).r, 150);  // the frame's top edge
  EXPECT_GT(canvasPixel(canvas, 40 + 111, 24).r, 150);  // and its right edge
  gptRelease(canvas);
}

// Each command button shows the mark of the pad button that works its command (the orange circle,
// the cyan cross, the green triangle), lit or not: the attack (117) and the target confirmation's
// decide (120) the circle, the jump (114) and the confirmation's cancel (121) the cross, the skill
// list (116) the triangle; not letters of buttons that do nothing there, nor another command's mark.
TEST_F(SampleArt, EachCommandButtonShowsThePadButtonThatWorksIt) {
  const float black[4] = {0, 0, 0, 1};
  enum Mark { kCircle, kCross, kTriangle };
  const auto has = [](Mark m, const gputest::Rgba& c) {
    switch (m) {
      case kCircle: return c.r > 200 && c.g > 90 && c.g < 180 && c.b < 80;
      case kCross: return c.r < 100 && c.g > 150 && c.b > 180;
      default: return c.g > 150 && c.r < 120 && c.b < 120;
    }
  };
  const struct {
    int32_t sprite;
    Mark mark;
  } kButtons[] = {{117, kCircle}, {120, kCircle}, {114, kCross}, {121, kCross}, {116, kTriangle}};
  for (const auto& b : kButtons) {
    for (const int32_t sprite : {b.sprite, b.sprite + 9}) {
      SCOPED_TRACE(sprite);
      const UiSpriteSlot* slot = uiGetSprite(sprite);
      ASSERT_NE(slot, nullptr);
      // The round button stands at the strip's left, as high as the strip.
      const int h = static_cast<int>(slot->height);
      TextureRecord* canvas = beginCanvas(h, h, black);
      ASSERT_NE(canvas, nullptr);
      ASSERT_TRUE(uiDrawSpritePart(sprite, 0, 0, 0, 1, 1, 1, kPrimBlendAlpha));
      endCanvas();
      const CanvasImage img = readCanvas(canvas);
      int own[3] = {0, 0, 0};
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < h; ++x)
          for (const Mark m : {kCircle, kCross, kTriangle}) own[m] += has(m, img.at(x, y)) ? 1 : 0;
      EXPECT_GT(own[b.mark], 20) << "its own mark";
      for (const Mark m : {kCircle, kCross, kTriangle}) {
        if (m != b.mark) {
          EXPECT_LT(own[m], 5) << "another mark " << m;
        }
      }
      gptRelease(canvas);
    }
  }
}

// The equipment screen's status part puts the EXP gauge at (81, 33) and the HP and SP gauges at (55, 58)
// and (55, 78); their labels (the caps) then stand at (23, 33), (53, 42) and (53, 62). Each label's
// drawn pixels stay clear of the other labels and of the gauge above it.
TEST_F(SampleArt, TheStatusPanesGaugeLabelsStandClearOfEachOtherAndOfTheGaugeAbove) {
  struct Piece {
    const char* name;
    int32_t sprite;
    float x, y;
  };
  const Piece pieces[] = {{"EXP label", 509, 23, 33}, {"HP label", 3, 53, 42},  {"SP label", 4, 53, 62},
                          {"EXP gauge", 511, 81, 33}, {"HP gauge", 7, 55, 58}};
  const float black[4] = {0, 0, 0, 1};
  std::vector<std::vector<bool>> masks;
  for (const Piece& p : pieces) {
    TextureRecord* canvas = beginCanvas(200, 110, black);
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(uiDrawSpriteA(p.sprite, p.x, p.y, 0, 1)) << p.name;
    endCanvas();
    const CanvasImage image = readCanvas(canvas);
    std::vector<bool> mask(200 * 110);
    size_t drawn = 0;
    for (int y = 0; y < 110; ++y)
      for (int x = 0; x < 200; ++x) {
        const gputest::Rgba c = image.at(x, y);
        mask[y * 200 + x] = c.r + c.g + c.b > 60;
        drawn += mask[y * 200 + x] ? 1 : 0;
      }
    EXPECT_GT(drawn, 40u) << p.name << " shows something";
    masks.push_back(std::move(mask));
    gptRelease(canvas);
  }
  const std::pair<int, int> apart[] = {{0, 1}, {1, 2}, {0, 2}, {1, 3}, {2, 4}};
  for (const auto& [a, b] : apart) {
    size_t shared = 0;
    for (size_t i = 0; i < masks[a].size(); ++i) shared += masks[a][i] && masks[b][i] ? 1 : 0;
    EXPECT_EQ(shared, 0u) << pieces[a].name << " and " << pieces[b].name;
  }
}

// The HP and SP tabs are 12 layout pixels high: their white capitals stand at least three quarters
// of that, so the words read at the size the screens draw them.
TEST_F(SampleArt, TheHpAndSpTabsWordsFillTheirTabs) {
  TidImage tid;
  ASSERT_TRUE(tidOpen(tid, sheet_.data(), sheet_.size()));
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(tidDecodeRgba(tid, rgba));
  const auto width = static_cast<int32_t>(tidGetWidth(tid));
  for (const int32_t n : {3, 4}) {
    int32_t texture = 0;
    float x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(uiSpriteLayout(n, 0, &texture, &x, &y, &w, &h));
    int32_t top = -1, bottom = -1;
    for (auto sy = static_cast<int32_t>(y * 2); sy < static_cast<int32_t>((y + h) * 2); ++sy)
      for (auto sx = static_cast<int32_t>(x * 2); sx < static_cast<int32_t>((x + w) * 2); ++sx) {
        const uint8_t* p = &rgba[(static_cast<size_t>(sy) * width + sx) * 4];
        if (p[0] > 230 && p[1] > 230 && p[2] > 230 && p[3] > 200) {
          if (top < 0) top = sy;
          bottom = sy;
        }
      }
    ASSERT_GE(top, 0) << "piece " << n << " has white words";
    EXPECT_GE(bottom - top + 1, 18) << "piece " << n << ": the words' height in stored pixels";
  }
}

// The HP and SP figures of the party's status cards (14 x 14 cells from y 84) and of the battle's mini
// status (the same places cut from y 88): each digit keeps to the ten rows both cuts show whole, fills
// them, and spans at least 12 of its 14 columns (all but the narrow 1), so it reads at the cell's size.
TEST_F(SampleArt, TheStatusFiguresDigitsFillTheRowsBothCutsShow) {
  std::vector<uint8_t> rgba;
  uint32_t sheetW = 0;
  ASSERT_TRUE(decodeSheet(sheet_, rgba, sheetW));
  const auto width = static_cast<int32_t>(sheetW);
  for (int32_t d = 0; d < 10; ++d) {
    int32_t left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
    for (int32_t sy = 84 * 2; sy < 102 * 2; ++sy)
      for (int32_t sx = (333 + 15 * d) * 2; sx < (347 + 15 * d) * 2; ++sx) {
        if (rgba[(static_cast<size_t>(sy) * width + sx) * 4 + 3] < 128) continue;
        left = std::min(left, sx);
        right = std::max(right, sx);
        top = std::min(top, sy);
        bottom = std::max(bottom, sy);
      }
    ASSERT_GE(right, 0) << "digit " << d << " has ink";
    EXPECT_EQ(top, 88 * 2) << "digit " << d;
    EXPECT_EQ(bottom, 98 * 2 - 1) << "digit " << d;
    if (d != 1) {
      EXPECT_GE(right - left + 1, 24) << "digit " << d << ": its width in stored pixels";
    }
  }
}

// The equipment screen's tabs stand 69 apart, and its cursor points at the current tab from 13 before
// the tab's cell, its arrow reaching back 5 more: that strip is clear of the tab before.
TEST_F(SampleArt, ATabLeavesRoomForTheCursorOfTheTabAfterIt) {
  const float blue[4] = {0, 0, 1, 1};
  TextureRecord* canvas = beginCanvas(200, 64, blue);
  ASSERT_NE(canvas, nullptr);
  ASSERT_TRUE(uiDrawSpriteA(480, 0, 0, 0, 1));
  ASSERT_TRUE(uiDrawSpriteA(481, 69, 0, 0, 1));
  endCanvas();
  const CanvasImage image = readCanvas(canvas);
  const auto clear = [&](int x, int y) {
    const gputest::Rgba p = image.at(x, y);
    return p.b > 240 && p.r < 15 && p.g < 15;
  };
  EXPECT_FALSE(clear(20, 32)) << "the first tab's plate";
  EXPECT_FALSE(clear(69 + 20, 32)) << "the second tab's plate";
  int covered = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 69 - 18; x < 69; ++x) covered += clear(x, y) ? 0 : 1;
  EXPECT_EQ(covered, 0) << "pixels of the first tab where the cursor of the second stands";
  gptRelease(canvas);
}

TEST_F(SampleArt, CornerMapFrameLetsTheMapShowThroughItsMiddle) {
  // Every piece the maps draw has its picture.
  for (int32_t n = 285; n <= 328; ++n) EXPECT_NE(uiGetSprite(n)->texture, nullptr) << "slot " << n;
  const float green[4] = {0, 1, 0, 1};
  TextureRecord* canvas = beginCanvas(320, 160, green);
  ASSERT_NE(canvas, nullptr);
  ASSERT_TRUE(uiDrawSpriteA(327, 0, 0, 0, 1));    // the backing, which is also the map's mask
  ASSERT_TRUE(uiDrawSpriteA(328, 160, 0, 0, 1));  // the frame over the map
  endCanvas();
  const auto isGreen = [&](int x, int y) {
    const gputest::Rgba p = canvasPixel(canvas, x, y);
    return p.g > 200 && p.r < 60 && p.b < 60;
  };
  EXPECT_FALSE(isGreen(72, 72));        // the backing is solid
  EXPECT_TRUE(isGreen(160 + 72, 72));   // the frame is open in the middle
  EXPECT_FALSE(isGreen(160 + 2, 72));   // and drawn at its rim
  gptRelease(canvas);
}

// The order column draws its current actor's backing (21) and each actor's plate (22), and renders a
// member's face into its face cell (23), which the face covers only to its 73rd column: beyond that
// every one of its pieces is clear, so nothing stands beside a face (the arena shows there), while
// the plate backs the face, or an enemy's icon, solidly.
TEST_F(SampleArt, TheOrderColumnsPiecesLeaveNothingBesideTheFace) {
  const float green[4] = {0, 1, 0, 1};
  TextureRecord* canvas = beginCanvas(128, 400, green);
  ASSERT_NE(canvas, nullptr);
  const int32_t pieces[] = {21, 22, 23, 24};
  for (int32_t i = 0; i < 4; ++i) ASSERT_TRUE(uiDrawSpriteA(pieces[i], 0, static_cast<float>(100 * i), 0, 1)) << pieces[i];
  endCanvas();
  const auto isGreen = [&](int x, int y) {
    const gputest::Rgba p = canvasPixel(canvas, x, y);
    return p.g > 200 && p.r < 60 && p.b < 60;
  };
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(pieces[i]);
    EXPECT_FALSE(isGreen(36, 100 * i + 33)) << "under the face";
    for (const int x : {84, 90, 95}) EXPECT_TRUE(isGreen(x, 100 * i + 33)) << "beside the face, column " << x;
  }
  gptRelease(canvas);
}

TEST_F(SampleArt, ParticleSparklesAreWhiteOnAClearCell) {
  // The bursts tint them with their own colour, so the middle must be white and the corners clear.
  for (int32_t n : {285, 286}) {
    SCOPED_TRACE(n);
    ASSERT_NE(uiGetSprite(n)->texture, nullptr);
    const float w = uiGetSprite(n)->width, h = uiGetSprite(n)->height;
    ASSERT_GE(w, 8.0f);
    const float blue[4] = {0, 0, 1, 1};
    TextureRecord* canvas = beginCanvas(static_cast<int>(w), static_cast<int>(h), blue);
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(uiDrawSpriteA(n, 0, 0, 0, 1));
    endCanvas();
    const gputest::Rgba mid = canvasPixel(canvas, static_cast<int>(w / 2), static_cast<int>(h / 2));
    EXPECT_GT(mid.r, 200);
    EXPECT_GT(mid.g, 200);
    const gputest::Rgba corner = canvasPixel(canvas, 1, 1);
    EXPECT_LT(corner.r, 40) << "the corner lets the scene through";
    EXPECT_GT(corner.b, 200);
    gptRelease(canvas);
  }
}

// The menu's titles and command labels are words: ink inside each sprite's rectangle, none outside
// it, left-aligned labels and centred titles, and a long word spans more than a short one.
TEST_F(SampleArt, MenuWordsLandInTheirSpritesRectangles) {
  gTitles = loadSheet("menu_title", qvtools::sampleInterfaceSheet(246));
  gLabels = loadSheet("menu_command", qvtools::sampleInterfaceSheet(247));
  ASSERT_EQ(texPoolGetState(gTitles), 2);
  ASSERT_EQ(texPoolGetState(gLabels), 2);
  uiSpriteTableReset();
  uiSpriteTableInit();
  struct Placed {
    int32_t sprite;
    int x, y;
  };
  // Titles 1 "Items", 10 "Characters", 14 "Help"; labels of the selected group (330 + u) for the
  // same commands (u 0, 9, 13) and of the other group (359 + u) for "System" and "Save".
  const Placed placed[] = {{446 + 1, 8, 8},   {446 + 10, 8, 58},  {446 + 14, 8, 108},
                           {330 + 0, 300, 8}, {330 + 9, 300, 58}, {330 + 13, 300, 108},
                           {359 + 4, 480, 8}, {359 + 14, 480, 58}};
  const float black[4] = {0, 0, 0, 1};
  TextureRecord* canvas = beginCanvas(640, 160, black);
  ASSERT_NE(canvas, nullptr);
  for (const Placed& p : placed)
    ASSERT_TRUE(uiDrawSpriteA(p.sprite, static_cast<float>(p.x), static_cast<float>(p.y), 0, 1)) << p.sprite;
  endCanvas();
  const CanvasImage image = readCanvas(canvas);
  struct Ink {
    int count = 0, left = 1 << 20, right = -1;
  };
  const auto inkOf = [&](const Placed& p) {
    Ink ink;
    const int w = static_cast<int>(uiGetSprite(p.sprite)->width), h = static_cast<int>(uiGetSprite(p.sprite)->height);
    for (int y = p.y; y < p.y + h; ++y)
      for (int x = p.x; x < p.x + w; ++x)
        if (lit(image.at(x, y))) {
          ++ink.count;
          ink.left = std::min(ink.left, x - p.x);
          ink.right = std::max(ink.right, x - p.x);
        }
    return ink;
  };
  Ink ink[std::size(placed)];
  for (size_t i = 0; i < std::size(placed); ++i) {
    ink[i] = inkOf(placed[i]);
    EXPECT_GT(ink[i].count, 40) << "sprite " << placed[i].sprite;
  }
  // Between the rows and right of the labels nothing is lit.
  for (int x = 0; x < 640; ++x) {
    EXPECT_FALSE(lit(image.at(x, 4))) << x;
    EXPECT_FALSE(lit(image.at(x, 154))) << x;
  }
  for (int y = 0; y < 160; ++y) EXPECT_FALSE(lit(image.at(636, y))) << y;
  // Titles stand centred in their 224 pixels; labels start near their left edge.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR((ink[i].left + ink[i].right) / 2, 112, 8) << placed[i].sprite;
  for (int i = 3; i < 8; ++i) EXPECT_LT(ink[i].left, 12) << placed[i].sprite;
  // "Characters" is wider than "Items", which is wider than "Help", as titles and as labels.
  for (int base : {0, 3}) {
    const int items = ink[base].right - ink[base].left, characters = ink[base + 1].right - ink[base + 1].left,
              help = ink[base + 2].right - ink[base + 2].left;
    EXPECT_GT(characters, items * 3 / 2) << base;
    EXPECT_GT(items, help) << base;
  }
  gptRelease(canvas);
}

// The level-up page's pieces as the page draws them over its 424 x 176 face window: the plate under
// the whole window (the name at 144, the levels from 160 to the new level's digits at 292 + 3 digits),
// the face's frame open over the face (136 wide at the left) and clear beyond it, and the arrow kept to
// the strip before the new level's digits (42 pixels in).
TEST_F(SampleArt, LevelUpPiecesCoverTheFaceWindowAndLeaveTheDigitsClear) {
  for (int32_t n : {288, 289, 290}) ASSERT_EQ(uiGetSprite(n)->texture, gParts1) << n;
  const float blue[4] = {0, 0, 1, 1};
  TextureRecord* canvas = beginCanvas(1100, 200, blue);
  ASSERT_NE(canvas, nullptr);
  ASSERT_TRUE(uiDrawSpriteA(289, 0, 0, 0, 1));
  ASSERT_TRUE(uiDrawSpriteA(290, 440, 0, 0, 1));
  ASSERT_TRUE(uiDrawSpriteA(288, 660, 0, 0, 1));
  endCanvas();
  const CanvasImage image = readCanvas(canvas);
  const auto yellow = [&](int x, int y) {
    const gputest::Rgba p = image.at(x, y);
    return p.r > 200 && p.g > 180 && p.b < 100;
  };
  const auto count = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += yellow(x, y) ? 1 : 0;
    return n;
  };
  const auto background = [&](int x, int y) { return image.at(x, y).b > 240 && image.at(x, y).r < 15; };
  int uncovered = 0;
  for (int y = 4; y < 172; y += 4)
    for (int x = 140; x < 360; x += 4) uncovered += background(x, y) ? 1 : 0;
  EXPECT_EQ(uncovered, 0) << "the plate under the name and the levels";
  EXPECT_EQ(count(0, 0, 424, 176), 0) << "the plate carries no words of its own";
  EXPECT_GT(count(440 + 14, 17, 440 + 40, 41), 60) << "the arrow";
  EXPECT_EQ(count(440 + 42, 0, 440 + 200, 100), 0) << "the new level's digits stand on a clear strip";
  EXPECT_TRUE(background(440 + 100, 60)) << "the arrow's piece is clear around it";
  EXPECT_TRUE(background(660 + 67, 88)) << "the face shows through its frame";
  EXPECT_FALSE(background(660 + 1, 88)) << "the frame's edge";
  EXPECT_TRUE(background(660 + 250, 88)) << "the names and levels beside the face stay clear of the frame";
  gptRelease(canvas);
}

// The result screen's rows (619 + 40 r down from 80, 341 x 38) on the panel drawn at (616, 0): each
// row's plate, drawn 2 left of the row, lies light across the row within the panel, and the record
// mark, drawn 74 left of the row and 7 above it, reaches onto the plate.
TEST_F(SampleArt, ResultRowsLieOnTheirPanelAndTheRecordMarkOnItsRow) {
  const float blue[4] = {0, 0, 1, 1};
  TextureRecord* canvas = beginCanvas(960, 320, blue);
  ASSERT_NE(canvas, nullptr);
  ASSERT_TRUE(uiDrawSpriteA(287, 616, 0, 0, 1));
  const float rowX = 619, rowY = 200;
  ASSERT_TRUE(uiDrawSpriteA(136, rowX - 2, rowY, 0, 1));
  ASSERT_TRUE(uiDrawSpriteA(137, rowX - 74, rowY - 7, 0, 1));
  endCanvas();
  const CanvasImage image = readCanvas(canvas);
  const auto light = [&](int x, int y) {
    const gputest::Rgba p = image.at(x, y);
    return p.r > 200 && p.g > 200 && p.b > 170;
  };
  int dark = 0;
  for (int x = static_cast<int>(rowX) + 24; x < 950; ++x) dark += light(x, static_cast<int>(rowY) + 19) ? 0 : 1;
  EXPECT_EQ(dark, 0) << "pixels across the row's middle that are not its light plate";
  // The light rows of the panel above the first row and below the last, under the heading band.
  EXPECT_TRUE(light(800, 75)) << "the panel above the first row";
  EXPECT_TRUE(light(800, 285)) << "the panel below the last row";
  int mark = 0;
  for (int y = static_cast<int>(rowY); y < static_cast<int>(rowY) + 20; ++y)
    for (int x = static_cast<int>(rowX); x < static_cast<int>(rowX) + 16; ++x) {
      const gputest::Rgba p = image.at(x, y);
      mark += p.r < 120 && p.g < 120 && p.b < 160 ? 1 : 0;  // the mark's dark body
    }
  EXPECT_GT(mark, 40) << "the record mark over the plate's left end";
  gptRelease(canvas);
}

// The world bases' facility plates carry their names: light ink in the middle band of each cell,
// centred, a longer name wider, and the plates' rims kept clear of it.
TEST(SampleArtPlates, FacilityPlatesAndPlaceStripsCarryTheirNames) {
  const std::vector<uint8_t> bytes = qvtools::sampleWorldFrameSheet();
  TidImage tid;
  ASSERT_TRUE(tidOpen(tid, bytes.data(), bytes.size()));
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(tidDecodeRgba(tid, rgba));
  constexpr int kW = qvtools::kSampleWorldFrameWidth, kH = qvtools::kSampleWorldFrameHeight;
  ASSERT_EQ(rgba.size(), static_cast<size_t>(kW) * kH * 4u);
  const auto light = [&](int x, int y) {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * kW + static_cast<size_t>(x)) * 4];
    return p[0] > 200 && p[1] > 200 && p[2] > 180;
  };
  struct Ink {
    int count = 0, left = 1 << 20, right = -1;
  };
  // Light ink inside the cell less its rim; the rim's inner row stays clear of it.
  const auto inkIn = [&](int x0, int y0, int w, int h) {
    Ink ink;
    for (int y = y0 + 4; y < y0 + h - 4; ++y)
      for (int x = x0 + 4; x < x0 + w - 4; ++x)
        if (light(x, y)) {
          ++ink.count;
          ink.left = std::min(ink.left, x - x0);
          ink.right = std::max(ink.right, x - x0);
        }
    for (int x = x0 + 4; x < x0 + w - 4; ++x) EXPECT_FALSE(light(x, y0 + 1)) << "rim at " << x0 << "," << y0;
    return ink;
  };
  // Cells by column and row: "Guild", "Time Leap", "Class Change", "Archive", "Library", "Shop".
  int span[6] = {};
  for (int k = 0; k < 6; ++k) {
    const Ink ink = inkIn(1 + 187 * (k % 2), 285 + 47 * (k / 2), 186, 46);
    EXPECT_GT(ink.count, 60) << "plate " << k;
    EXPECT_NEAR((ink.left + ink.right) / 2, 93, 6) << "plate " << k;
    span[k] = ink.right - ink.left;
  }
  EXPECT_GT(span[2], span[5] * 2) << "\"Class Change\" against \"Shop\"";
  EXPECT_GT(span[1], span[0]) << "\"Time Leap\" against \"Guild\"";
  // The place strips where the map frame reads them: the world base's, and area 1's in row 1 of the
  // area column, which lies wholly on the sheet.
  const int areaY = qvtools::kSampleAreaStripY + qvtools::kSampleAreaStripStep;
  ASSERT_LE(qvtools::kSampleAreaStripX + qvtools::kSampleStripW, kW);
  for (const auto& [x, y] : {std::pair{qvtools::kSampleWorldStripX, qvtools::kSampleWorldStripY},
                             std::pair{qvtools::kSampleAreaStripX, areaY}}) {
    const Ink ink = inkIn(x, y, qvtools::kSampleStripW, qvtools::kSampleStripH);
    EXPECT_GT(ink.count, 60) << "strip at " << x << "," << y;
    EXPECT_NEAR((ink.left + ink.right) / 2, qvtools::kSampleStripW / 2, 8) << "strip at " << x << "," << y;
  }
  EXPECT_EQ(inkIn(qvtools::kSampleAreaStripX, qvtools::kSampleAreaStripY, qvtools::kSampleStripW, qvtools::kSampleStripH).count, 0)
      << "no area of the sample takes row 0";
}

// Where the sample's world symbols stand, their facility plates keep apart: the base hangs a
// facility's 186 x 46 plate 99.2 pixels left of its foot and 15.5 below it, and draws the symbol's
// picture (its 64-texel sheet at motion scale 1.6, 0.95 when lit) standing on the foot. No plate
// overlaps another, nor the picture of another symbol; the map shows them a pixel a map pixel.
TEST(SampleArtPlates, TheWorldMapsFacilityPlatesStandClearOfEachOtherAndOfTheSymbols) {
  struct Box {
    float x0, y0, x1, y1;
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  };
  const auto hasPlate = [](int32_t type) { return type == 1 || (type >= 15 && type <= 19); };
  struct Symbol {
    std::string what;
    Box picture;
    bool plate;
    Box plateBox;
  };
  std::vector<Symbol> symbols;
  const auto add = [&](const std::string& what, float x, float y, float half, float high, bool plate) {
    symbols.push_back({what, {x - half, y - high, x + half, y}, plate, {x - 99.2f, y + 15.5f, x - 99.2f + 186, y + 61.5f}});
  };
  for (const qvtools::SampleWorldSymbol& s : qvtools::sampleWorldAvatars()) {
    const float side = 64 * 1.6f * 0.95f;
    add("avatar " + std::to_string(s.avatarId), static_cast<float>(s.x), static_cast<float>(s.y), side / 2, side, hasPlate(s.type));
  }
  // The dungeon's picture: scale 1.2 when lit, raised by 6.
  const float dungeonSide = 64 * 1.6f * 1.2f;
  add("dungeon", qvtools::kSampleWorldDungeonX, qvtools::kSampleWorldDungeonY - 6.0f, dungeonSide / 2, dungeonSide, false);
  int plates = 0;
  for (const Symbol& a : symbols) {
    if (!a.plate) continue;
    ++plates;
    for (const Symbol& b : symbols) {
      if (&a == &b) continue;
      EXPECT_FALSE(b.plate && a.plateBox.overlaps(b.plateBox)) << a.what << "'s plate over " << b.what << "'s plate";
      EXPECT_FALSE(a.plateBox.overlaps(b.picture)) << a.what << "'s plate over " << b.what << "'s picture";
    }
  }
  EXPECT_EQ(plates, 6) << "the shop, the guild, the library, the archive, the class change and the time leap";
}

// An equipment list's icon column rules its rows with the line strip, drawn 8 pixels high at the top
// of each 32-pixel row whose item icon starts a few pixels down: the rule keeps above the icon's first
// inked row, in the gap between two icons, rather than lying over the lower icon's rim.
TEST(SampleArtPlates, TheIconColumnsRuleFallsBetweenTheIcons) {
  const auto rgbaOf = [](const std::vector<uint8_t>& bytes, uint32_t* width) {
    TidImage tid;
    std::vector<uint8_t> rgba;
    EXPECT_TRUE(tidOpen(tid, bytes.data(), bytes.size()) && tidDecodeRgba(tid, rgba));
    *width = tidGetWidth(tid);
    return rgba;
  };
  std::vector<uint8_t> line;
  for (const auto& [path, bytes] : qvtools::sampleInterfaceSheets("SYSTEM"))
    if (path == "window/line.tid") line = bytes;
  ASSERT_FALSE(line.empty());
  uint32_t lineW = 0;
  const std::vector<uint8_t> strip = rgbaOf(line, &lineW);
  ASSERT_GT(lineW, 0u);
  const uint32_t lineH = static_cast<uint32_t>(strip.size() / 4 / lineW);
  float ruleFoot = 0;  // in layout pixels of the 8-pixel strip
  for (uint32_t y = 0; y < lineH; ++y)
    for (uint32_t x = 0; x < lineW; ++x)
      if (strip[(size_t{y} * lineW + x) * 4 + 3] > 0) ruleFoot = std::max(ruleFoot, 8.0f * (y + 1) / lineH);
  ASSERT_GT(ruleFoot, 0.0f) << "the strip draws a rule";

  uint32_t iconsW = 0;
  const std::vector<uint8_t> icons = rgbaOf(qvtools::sampleIconSheet(), &iconsW);
  std::vector<int32_t> shown;
  for (int32_t n = 139; n <= 191; ++n) shown.push_back(n);
  shown.push_back(193);  // the transformation row's
  int32_t checked = 0;
  for (const int32_t n : shown) {
    GameWndIconPlace place;
    if (!gameWndIconPlace(n, &place)) continue;  // a category the sample's items never take
    ++checked;
    float top = place.h;  // the first inked row, in layout pixels below the cell's top
    const auto x0 = static_cast<uint32_t>(place.x * 2), y0 = static_cast<uint32_t>(place.y * 2);
    for (uint32_t y = y0; y < y0 + static_cast<uint32_t>(place.h * 2) && top == place.h; ++y)
      for (uint32_t x = x0; x < x0 + static_cast<uint32_t>(place.w * 2); ++x)
        if (icons[(size_t{y} * iconsW + x) * 4 + 3] > 0) {
          top = static_cast<float>(y - y0) / 2.0f;
          break;
        }
    EXPECT_LT(ruleFoot, top) << "icon " << n << ", " << qvtools::sampleIconArt(n);
  }
  EXPECT_GT(checked, 10);
}

// The maps' north marker says which way is north: an arrowhead, narrow at its tip and wide at its
// foot, pointing at the letter beyond its tip, not a plain tile. The maps turn it whole, so the
// letter must lie the way the arrow points, or turned about it would name the opposite way.
TEST(SampleArtPlates, TheNorthMarkerPointsNorthAtItsLetter) {
  EXPECT_EQ(qvtools::sampleInterfaceCellArt(299), "north marker");
  int32_t texture = 0;
  float x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(uiSpriteLayout(299, 1, &texture, &x, &y, &w, &h));
  const std::vector<uint8_t> bytes = qvtools::sampleInterfaceSheet(texture);
  TidImage tid;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(tidOpen(tid, bytes.data(), bytes.size()) && tidDecodeRgba(tid, rgba));
  const uint32_t sheetW = tidGetWidth(tid);
  const int x0 = static_cast<int>(x * 2), y0 = static_cast<int>(y * 2), cw = static_cast<int>(w * 2),
            ch = static_cast<int>(h * 2);
  // Inked stored pixels of the row `r` of the cell.
  const auto inkOfRow = [&](int r) {
    int n = 0;
    for (int i = 0; i < cw; ++i) n += rgba[(static_cast<size_t>(y0 + r) * sheetW + x0 + i) * 4 + 3] > 0 ? 1 : 0;
    return n;
  };
  const int tip = inkOfRow(ch * 9 / 16), foot = inkOfRow(ch * 7 / 8);
  EXPECT_GT(tip, 0) << "the arrow's tip";
  EXPECT_GT(foot, tip * 2) << "the arrow widens towards its foot";
  EXPECT_LT(foot, cw) << "and leaves the cell's sides clear";
  // The letter is white, the arrow yellow: each keeps to its own half.
  const auto count = [&](int r0, int r1, bool yellow) {
    int n = 0;
    for (int r = r0; r < r1; ++r)
      for (int i = 0; i < cw; ++i) {
        const uint8_t* p = &rgba[(static_cast<size_t>(y0 + r) * sheetW + x0 + i) * 4];
        n += p[3] > 0 && (yellow ? p[0] > 200 && p[2] < 100 : p[0] > 200 && p[2] > 200) ? 1 : 0;
      }
    return n;
  };
  EXPECT_GT(count(0, ch / 2, false), cw / 2) << "the letter beyond the arrow's tip";
  EXPECT_EQ(count(0, ch / 2, true), 0) << "no arrow there";
  EXPECT_EQ(count(ch / 2, ch, false), 0) << "no letter at the arrow's foot";
}

// The marks floating over a dungeon's exits are doorways rimmed in the colour of the exit's icon on
// the maps, a white arrow inside: not a plain tile in some colour of the cell ring.
TEST(SampleArtPlates, TheExitMarksAreDoorwaysInTheirMapIconsColourWithAnArrow) {
  struct Cell {
    int x0, y0, w, h;
    std::vector<uint8_t> rgba;
    uint32_t sheetW = 0;
    const uint8_t* at(int i, int j) const { return &rgba[(static_cast<size_t>(y0 + j) * sheetW + x0 + i) * 4]; }
  };
  const auto cell = [](int32_t n, Cell& c) {
    int32_t texture = 0;
    float x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(uiSpriteLayout(n, 1, &texture, &x, &y, &w, &h));
    const std::vector<uint8_t> bytes = qvtools::sampleInterfaceSheet(texture);
    TidImage tid;
    ASSERT_TRUE(tidOpen(tid, bytes.data(), bytes.size()) && tidDecodeRgba(tid, c.rgba));
    c.sheetW = tidGetWidth(tid);
    c.x0 = static_cast<int>(x * 2);
    c.y0 = static_cast<int>(y * 2);
    c.w = static_cast<int>(w * 2);
    c.h = static_cast<int>(h * 2);
  };
  for (const auto& [mark, icon] : {std::pair{301, 296}, std::pair{302, 297}, std::pair{303, 298}}) {
    SCOPED_TRACE(mark);
    Cell m, i;
    cell(mark, m);
    cell(icon, i);
    // The map icon's colour: the one its opaque pixels take most.
    std::map<uint32_t, int> colours;
    for (int y = 0; y < i.h; ++y)
      for (int x = 0; x < i.w; ++x)
        if (const uint8_t* p = i.at(x, y); p[3] > 0) ++colours[static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2])];
    ASSERT_FALSE(colours.empty());
    const uint32_t iconColour =
        std::max_element(colours.begin(), colours.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    int rim = 0, white = 0;
    for (int y = 0; y < m.h; ++y)
      for (int x = 0; x < m.w; ++x) {
        const uint8_t* p = m.at(x, y);
        if (p[3] == 0) continue;
        rim += static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]) == iconColour ? 1 : 0;
        white += p[0] == 255 && p[1] == 255 && p[2] == 255 ? 1 : 0;
      }
    EXPECT_GT(rim, m.w) << "the rim in the icon's colour";
    EXPECT_GT(white, m.w / 2) << "the arrow";
    EXPECT_EQ(m.at(1, 1)[3], 0) << "the doorway's round top leaves the corner clear";
  }
}

// The library and the archive are rooms of their own: the cases along their side walls differ (bound
// books in one, record boxes and ledgers in the other), and so do the cases beside their far ends.
TEST(SampleArtPlates, TheLibraryAndTheArchiveShelveTheirOwnThings) {
  const std::vector<uint8_t> library = qvtools::sampleRoomPicture(qvtools::SampleRoom::Library);
  const std::vector<uint8_t> archive = qvtools::sampleRoomPicture(qvtools::SampleRoom::Archive);
  ASSERT_EQ(library.size(), archive.size());
  ASSERT_EQ(library.size(), size_t{qvtools::kSampleRoomWidth} * qvtools::kSampleRoomHeight * 4);
  struct Area {
    const char* what;
    uint32_t x0, y0, x1, y1;
  };
  for (const Area& a : {Area{"left wall", 10, 70, 100, 170}, Area{"right wall", 380, 70, 470, 170},
                        Area{"far left case", 154, 75, 198, 170}}) {
    double apart = 0;
    for (uint32_t y = a.y0; y < a.y1; ++y)
      for (uint32_t x = a.x0; x < a.x1; ++x) {
        const size_t i = (size_t{y} * qvtools::kSampleRoomWidth + x) * 4;
        for (size_t c = 0; c < 3; ++c) apart += std::abs(library[i + c] - archive[i + c]);
      }
    EXPECT_GT(apart / (3.0 * (a.x1 - a.x0) * (a.y1 - a.y0)), 20.0) << a.what;
  }
}

}  // namespace

namespace {

// The sample's window frame sheet as RGBA, `w` texels wide (stored at twice the layout's size).
bool decodeFrameSheet(std::vector<uint8_t>& rgba, uint32_t& w) {
  return decodeSheet(qvtools::sampleInterfaceSheet(kUiSpriteFrameTexture), rgba, w);
}

// The plate under a list row: the lit one (225..227), under the cursor, stands out from the plain one
// (228..230) that the other rows show, so a yes/no question shows its choice before any key.
TEST(SampleArtPlates, TheLitChoicePlateStandsOutFromThePlainOne) {
  std::vector<uint8_t> rgba;
  uint32_t w = 0;
  ASSERT_TRUE(decodeFrameSheet(rgba, w));
  // The middle of a sprite's rectangle, on the sheet stored at twice the layout's size.
  const auto middle = [&](int32_t n) {
    int32_t texture = 0;
    float x = 0, y = 0, sw = 0, sh = 0;
    EXPECT_TRUE(uiSpriteLayout(n, 1, &texture, &x, &y, &sw, &sh));
    EXPECT_EQ(texture, kUiSpriteFrameTexture);
    const auto px = static_cast<uint32_t>((x + sw / 2) * 2), py = static_cast<uint32_t>((y + sh / 2) * 2);
    const uint8_t* p = &rgba[(static_cast<size_t>(py) * w + px) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  for (int32_t k = 0; k < 3; ++k) {
    const std::vector<int> lit = middle(225 + k), plain = middle(228 + k);
    EXPECT_EQ(lit[3], 255) << "the lit plate is opaque";
    int apart = 0;
    for (int c = 0; c < 3; ++c) apart += std::abs(lit[c] - plain[c]);
    EXPECT_GT(apart, 150) << "piece " << k;
    EXPECT_GT(lit[2], 200) << "the lit plate is blue";
  }
}

// The hit count and the total damage stand at the screen's top right, each over the plate the battle
// draws 6 pixels lower: the digits, centred on their line, keep within the plate's rim.
TEST(SampleArtPlates, TheHitCountAndDamageDigitsStandWithinTheirPlates) {
  const std::vector<uint8_t> sheet = qvtools::sampleHudSheet("hud");
  TidImage tid;
  ASSERT_TRUE(tidOpen(tid, sheet.data(), sheet.size()));
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(tidDecodeRgba(tid, rgba));
  const auto width = static_cast<int32_t>(tidGetWidth(tid));
  // The plate cell's painted rows down its middle, in sheet units (two texels) from the cell's centre.
  const std::array<int32_t, 4> cell = qvtools::hud_cell::kPlate;
  const int32_t column = cell[0] + cell[2];  // the middle, in texels
  float rimTop = 1e9f, rimBottom = -1e9f;
  for (int32_t ty = cell[1] * 2; ty < cell[3] * 2; ++ty)
    if (rgba[(static_cast<size_t>(ty) * width + column) * 4 + 3] > 40) {
      rimTop = std::min(rimTop, ty * 0.5f - (cell[1] + cell[3]) * 0.5f);
      rimBottom = std::max(rimBottom, (ty + 1) * 0.5f - (cell[1] + cell[3]) * 0.5f);
    }
  ASSERT_LT(rimTop, rimBottom);
  const struct {
    qvtools::HudAnim kind;
    int32_t firstDigit;
    float digitsY, plateY;
  } counts[] = {{qvtools::HudAnim::HitPlate, 69, 24.0f, 30.0f}, {qvtools::HudAnim::DamagePlate, 39, 72.0f, 78.0f}};
  for (const auto& c : counts) {
    const qvtools::SsaWriterDocument doc = qvtools::sampleHudAnimation(c.kind);
    const auto plate = std::find_if(doc.parts.begin(), doc.parts.end(),
                                    [](const qvtools::SsaWriterPart& p) { return p.name == std::string("plate"); });
    ASSERT_NE(plate, doc.parts.end());
    const float y = c.plateY + plate->values.at(kSsaPosY).keys.back().value / 1000.0f;
    const float scale = plate->values.at(kSsaScaY).keys.back().value / 1000.0f;
    for (int32_t d = 0; d < 10; ++d) {
      int32_t texture = 0;
      float x0 = 0, y0 = 0, w = 0, h = 0;
      ASSERT_TRUE(uiSpriteLayout(c.firstDigit + d, 1, &texture, &x0, &y0, &w, &h));
      EXPECT_GE(c.digitsY - h * 0.5f, y + rimTop * scale) << "digit " << c.firstDigit + d << " against its plate's top";
      EXPECT_LE(c.digitsY + h * 0.5f, y + rimBottom * scale) << "digit " << c.firstDigit + d << " against its plate's foot";
    }
  }
}

// Each count ends at (952, y), right-aligned, and a digit's pulse widens it leftward: the caption's
// letters stand left of as many digits as the count shows at most, each at its widest, with the plate
// under all of them.
TEST(SampleArtPlates, TheCountsCaptionsStandLeftOfTheirWidestDigits) {
  const std::vector<uint8_t> sheet = qvtools::sampleHudSheet("hud", {"HITS", "DAMAGE"});
  TidImage tid;
  ASSERT_TRUE(tidOpen(tid, sheet.data(), sheet.size()));
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(tidDecodeRgba(tid, rgba));
  const auto width = static_cast<int32_t>(tidGetWidth(tid));
  // The painted columns of a cell, in sheet units (two texels) from the cell's centre.
  const auto painted = [&](const std::array<int32_t, 4>& cell, float* left, float* right) {
    *left = 1e9f;
    *right = -1e9f;
    for (int32_t tx = cell[0] * 2; tx < cell[2] * 2; ++tx)
      for (int32_t ty = cell[1] * 2; ty < cell[3] * 2; ++ty)
        if (rgba[(static_cast<size_t>(ty) * width + tx) * 4 + 3] > 40) {
          *left = std::min(*left, tx * 0.5f - (cell[0] + cell[2]) * 0.5f);
          *right = std::max(*right, (tx + 1) * 0.5f - (cell[0] + cell[2]) * 0.5f);
        }
  };
  // The counts' pulses at their tops: the hit count's two tracks (1.35 at most together), the chain
  // damage's one (1.2).
  const struct {
    qvtools::HudAnim kind;
    int32_t firstDigit, word, digits;
    float pulse;
  } counts[] = {{qvtools::HudAnim::HitPlate, 69, 0, 2, 1.35f}, {qvtools::HudAnim::DamagePlate, 39, 1, 5, 1.2f}};
  for (const auto& c : counts) {
    const qvtools::SsaWriterDocument doc = qvtools::sampleHudAnimation(c.kind);
    const auto part = [&](const char* name) {
      return std::find_if(doc.parts.begin(), doc.parts.end(), [&](const qvtools::SsaWriterPart& p) { return p.name == std::string(name); });
    };
    const auto caption = part("caption"), plate = part("plate");
    ASSERT_NE(caption, doc.parts.end());
    ASSERT_NE(plate, doc.parts.end());
    float wordLeft = 0, wordRight = 0, plateLeft = 0, plateRight = 0;
    painted(qvtools::hud_cell::word(c.word), &wordLeft, &wordRight);
    painted(qvtools::hud_cell::kPlate, &plateLeft, &plateRight);
    ASSERT_LT(wordLeft, wordRight) << "the caption is painted";
    // The plate is drawn at x 924; the settled keys are the last.
    const float captionX = 924.0f + caption->values.at(kSsaPosX).keys.back().value / 1000.0f;
    const float captionScale = caption->values.at(kSsaScaX).keys.back().value / 1000.0f;
    const float captionRight = captionX + wordRight * captionScale;
    const float plateX = 924.0f + plate->values.at(kSsaPosX).keys.back().value / 1000.0f;
    const float plateStart = plateX + plateLeft * plate->values.at(kSsaScaX).keys.back().value / 1000.0f;
    float widest = 0.0f;
    for (int32_t d = 0; d < 10; ++d) {
      int32_t texture = 0;
      float x0 = 0, y0 = 0, w = 0, h = 0;
      ASSERT_TRUE(uiSpriteLayout(c.firstDigit + d, 1, &texture, &x0, &y0, &w, &h));
      widest = std::max(widest, w);
    }
    const float digitsLeft = 952.0f - static_cast<float>(c.digits) * widest * c.pulse;
    EXPECT_LT(captionRight, digitsLeft) << c.digits << " digits of sprite " << c.firstDigit << " run onto the caption";
    EXPECT_LT(plateStart, captionX + wordLeft * captionScale) << "the caption on its plate";
  }
}

// The element marks over a struck unit say which element it is weak to (144 to 148: an orange arrow up)
// or resists (149 to 153: a cyan arrow down) by the element's name as the texts give it, not a numbered
// badge that reads as an action order: the marks' widths follow their words, and the arrow points the
// mark's way. Element 0, the plain element of ordinary blows, is resisted and feared like the others,
// so its mark names it rather than saying "None".
TEST(SampleArtPlates, TheElementMarksNameTheirElementWithTheirArrow) {
  std::vector<uint8_t> rgba;
  uint32_t texels = 0;
  ASSERT_TRUE(decodeSheet(qvtools::sampleInterfaceSheet(235), rgba, texels));
  const auto sheetW = static_cast<int32_t>(texels);
  struct Span {
    int32_t first = 1 << 30, last = -1;
  };
  const char* const names[5] = {"Neutral", "Fire", "Water", "Wind", "Earth"};
  for (int32_t e = 0; e < 5; ++e) EXPECT_STREQ(qvtools::sampleElementName(e), names[e]) << "the texts' element " << e;
  for (int32_t n = 144; n <= 153; ++n) {
    const bool weak = n <= 148;
    const int32_t e = n - (weak ? 144 : 149);
    EXPECT_EQ(qvtools::sampleInterfaceCellArt(n),
              std::string("element mark \"") + names[e] + (weak ? "\", weak" : "\", resisted"));
  }
  // The painted columns of a mark, and the widths of the arrow's rows at its right end (texels).
  const auto painted = [&](int32_t n, std::vector<int32_t>* arrowRows) {
    int32_t texture = 0;
    float x = 0, y = 0, w = 0, h = 0;
    EXPECT_TRUE(uiSpriteLayout(n, 1, &texture, &x, &y, &w, &h));
    const int32_t x0 = static_cast<int32_t>(x * 2), y0 = static_cast<int32_t>(y * 2);
    const int32_t cw = static_cast<int32_t>(w * 2), ch = static_cast<int32_t>(h * 2);
    const bool weak = n <= 148;
    const auto ink = [&](int32_t i, int32_t j) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y0 + j) * sheetW + x0 + i) * 4];
      return p[3] > 200 && (weak ? p[0] > 200 && p[2] < 100 : p[2] > 200 && p[0] < 100);
    };
    Span span;
    for (int32_t i = 0; i < cw; ++i)
      for (int32_t j = 0; j < ch; ++j)
        if (ink(i, j)) {
          span.first = std::min(span.first, i);
          span.last = std::max(span.last, i);
        }
    if (arrowRows != nullptr && span.last >= 0)
      for (int32_t j = 0; j < ch; ++j) {
        int32_t row = 0;
        for (int32_t i = span.last - ch / 2; i <= span.last; ++i) row += ink(i, j) ? 1 : 0;
        if (row > 0) arrowRows->push_back(row);
      }
    // Clear of the cell's ends, so marks over close foes keep apart.
    EXPECT_GT(span.first, cw / 8) << n;
    EXPECT_LT(span.last, cw - cw / 8) << n;
    return span;
  };
  for (int32_t first : {144, 149}) {
    std::array<int32_t, 5> width{};
    for (int32_t e = 0; e < 5; ++e) {
      std::vector<int32_t> rows;
      const Span s = painted(first + e, &rows);
      width[e] = s.last - s.first;
      ASSERT_GT(rows.size(), 8u) << first + e;
      // Up: narrow rows first; down: wide rows first.
      const bool up = rows.front() < rows.back();
      EXPECT_EQ(up, first == 144) << "the arrow of mark " << first + e;
    }
    EXPECT_GT(width[2], width[1] * 11 / 10) << "\"Water\" is a longer word than \"Fire\"";
  }
}

// The symbol list's row bar (503..505) and the explanation strip (the framed box at (0, 192), 192 x 56,
// whose column 96 the strip stretches across its middle) each keep to pixels of their own: the strip's
// middle column is one colour between its top and bottom edges, with no row bar's rule across it, and
// the row bar's left end is its own dark band, not the strip's light outline, with its cyan rule along
// its foot through the stretched middle.
TEST(SampleArtPlates, TheRowBarAndTheExplanationStripKeepToTheirOwnArt) {
  std::vector<uint8_t> rgba;
  uint32_t w = 0;
  ASSERT_TRUE(decodeFrameSheet(rgba, w));
  const auto at = [&](int32_t x, int32_t y) {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 4];
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  constexpr int32_t kStripTop = 2 * 192, kStripBottom = 2 * 248, kStripColumn = 2 * 96, kOutline = 6;
  const std::array<int, 4> body = at(kStripColumn, kStripTop + kOutline);
  for (int32_t y = kStripTop + kOutline; y < kStripBottom - kOutline; ++y)
    EXPECT_EQ(at(kStripColumn, y), body) << "the strip's middle column, stored row " << y - kStripTop;

  for (int32_t n = 503; n <= 505; ++n) {
    int32_t texture = 0;
    float x = 0, y = 0, sw = 0, sh = 0;
    ASSERT_TRUE(uiSpriteLayout(n, 0, &texture, &x, &y, &sw, &sh));
    ASSERT_EQ(texture, kUiSpriteFrameTexture);
    const auto left = static_cast<int32_t>(x * 2), top = static_cast<int32_t>(y * 2);
    const auto middle = static_cast<int32_t>((x + sw / 2) * 2), foot = static_cast<int32_t>((y + sh) * 2) - 1;
    if (n == 503) {
      const std::array<int, 4> edge = at(left, top + static_cast<int32_t>(sh));
      EXPECT_LT(edge[0], 100) << "the bar's left end is dark, not an outline";
    }
    const std::array<int, 4> band = at(middle, top + static_cast<int32_t>(sh / 2));
    const std::array<int, 4> rule = at(middle, foot);
    EXPECT_LT(band[0] + band[1] + band[2], 200) << n << ": a dark band";
    EXPECT_GT(rule[2], 180) << n << ": the rule along the foot";
    EXPECT_GT(rule[1], 180) << n << ": the rule along the foot";
    EXPECT_LT(rule[0], 100) << n << ": the rule is cyan";
  }
}

// A choice plate's middle piece is stretched between its ends: its top and bottom edges are as thick
// as theirs, so the edge runs on unbroken along the whole plate.
TEST(SampleArtPlates, TheChoicePlatesEdgesRunUnbrokenThroughTheStretchedMiddle) {
  std::vector<uint8_t> rgba;
  uint32_t w = 0;
  ASSERT_TRUE(decodeFrameSheet(rgba, w));
  // Rows of the edge's colour from the top (or the bottom) of a piece's rectangle, down its middle
  // column, on the sheet stored at twice the layout's size.
  const auto edgeRows = [&](int32_t n, bool fromTop) {
    int32_t texture = 0;
    float x = 0, y = 0, sw = 0, sh = 0;
    EXPECT_TRUE(uiSpriteLayout(n, 0, &texture, &x, &y, &sw, &sh));
    const auto px = static_cast<uint32_t>((x + sw / 2) * 2);
    const auto top = static_cast<int32_t>(y * 2), rows = static_cast<int32_t>(sh * 2);
    const auto at = [&](int32_t row) {
      const uint8_t* p = &rgba[(static_cast<size_t>(fromTop ? top + row : top + rows - 1 - row) * w + px) * 4];
      return std::vector<int>{p[0], p[1], p[2]};
    };
    int32_t n2 = 0;
    while (n2 < rows / 2 && at(n2) == at(0)) ++n2;
    return n2;
  };
  for (int32_t first : {225, 228})
    for (bool fromTop : {true, false}) {
      const int32_t end = edgeRows(first, fromTop);
      EXPECT_GE(end, 2);
      EXPECT_EQ(edgeRows(first + 1, fromTop), end) << "middle of " << first << (fromTop ? ", top" : ", bottom");
      EXPECT_EQ(edgeRows(first + 2, fromTop), end) << "far end of " << first << (fromTop ? ", top" : ", bottom");
    }
}

// The list cursor bar (500..502) under a lit row: both the lit row's white letters and the light green
// (160, 255, 170) of the row in use (the current formation, class or skill) read on its fill, at a
// luminance contrast of at least 3 to 1.
TEST(SampleArtPlates, TheListCursorBarLetsWhiteAndGreenLettersRead) {
  std::vector<uint8_t> rgba;
  uint32_t w = 0;
  ASSERT_TRUE(decodeFrameSheet(rgba, w));
  const auto luminance = [](int r, int g, int b) {
    const auto lin = [](int c) {
      const double v = c / 255.0;
      return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  };
  const auto contrast = [](double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); };
  int32_t texture = 0;
  float x = 0, y = 0, sw = 0, sh = 0;
  ASSERT_TRUE(uiSpriteLayout(501, 1, &texture, &x, &y, &sw, &sh));
  // A quarter down the middle piece: the bar's own fill, inside its outline.
  const auto px = static_cast<uint32_t>((x + sw / 2) * 2), py = static_cast<uint32_t>((y + sh / 4) * 2);
  const uint8_t* p = &rgba[(static_cast<size_t>(py) * w + px) * 4];
  ASSERT_EQ(p[3], 255) << "the bar is opaque there";
  const double bar = luminance(p[0], p[1], p[2]);
  EXPECT_GE(contrast(bar, luminance(255, 255, 255)), 3.0) << int{p[0]} << " " << int{p[1]} << " " << int{p[2]};
  EXPECT_GE(contrast(bar, luminance(160, 255, 170)), 3.0) << int{p[0]} << " " << int{p[1]} << " " << int{p[2]};
}

// The key-guide band (513) is opaque: the lowest panes of the menu screens reach a few pixels under
// it and must not show through.
// The menu backdrop stretches its light band's width across the whole screen under the waves: the
// piece must not change across (a column of light turned into three hard-edged blocks there), only
// downwards, bright at the crest and clear towards the foot.
TEST(SampleArtPlates, TheBackdropsLightBandChangesOnlyDownwards) {
  int32_t texture = 0;
  float x = 0, y = 0, sw = 0, sh = 0;
  ASSERT_TRUE(uiSpriteLayout(231, 1, &texture, &x, &y, &sw, &sh));
  const std::vector<uint8_t> bytes = qvtools::sampleInterfaceSheet(texture);
  TidImage tid;
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(tidOpen(tid, bytes.data(), bytes.size()) && tidDecodeRgba(tid, rgba));
  const size_t w = tidGetWidth(tid);
  const auto x0 = static_cast<size_t>(x * 2), x1 = static_cast<size_t>((x + sw) * 2);
  const auto y0 = static_cast<size_t>(y * 2), y1 = static_cast<size_t>((y + sh) * 2);
  std::vector<int> alpha;
  for (size_t py = y0; py < y1; ++py) {
    const uint8_t* first = &rgba[(py * w + x0) * 4];
    for (size_t px = x0; px < x1; ++px)
      ASSERT_EQ(std::memcmp(&rgba[(py * w + px) * 4], first, 4), 0) << "row " << py - y0 << " changes across";
    alpha.push_back(first[3]);
  }
  ASSERT_FALSE(alpha.empty());
  EXPECT_GT(alpha.front(), 0) << "lit at the crest";
  EXPECT_EQ(alpha.back(), 0) << "clear at the foot";
  EXPECT_TRUE(std::is_sorted(alpha.rbegin(), alpha.rend())) << "fading downwards";
}

TEST(SampleArtPlates, TheKeyGuideBandIsOpaque) {
  std::vector<uint8_t> rgba;
  uint32_t w = 0;
  ASSERT_TRUE(decodeFrameSheet(rgba, w));
  int32_t texture = 0;
  float x = 0, y = 0, sw = 0, sh = 0;
  ASSERT_TRUE(uiSpriteLayout(513, 1, &texture, &x, &y, &sw, &sh));
  for (float at : {0.25f, 0.5f, 0.9f}) {
    const auto px = static_cast<uint32_t>((x + sw / 2) * 2), py = static_cast<uint32_t>((y + sh * at) * 2);
    EXPECT_EQ(rgba[(static_cast<size_t>(py) * w + px) * 4 + 3], 255) << at;
  }
}

// The shop wheel's Buy and Sell icons (wheel indices 25 and 26, in both groups) are pictures of money:
// gold coins in each, on an orange purse for Buy and over a light hand for Sell, not a plain sign.
TEST(SampleArtPlates, TheShopsBuyAndSellIconsShowAPurseAndCoinsInAHand) {
  std::vector<uint8_t> rgba;
  uint32_t w = 0;
  ASSERT_TRUE(decodeSheet(qvtools::sampleInterfaceSheet(248), rgba, w));
  const auto near = [](const uint8_t* p, int r, int g, int b) {
    return std::abs(p[0] - r) + std::abs(p[1] - g) + std::abs(p[2] - b) < 40;
  };
  // Shares of the icon's cell that are gold (either shade), orange and cream.
  const auto shares = [&](int32_t n) {
    int32_t texture = 0;
    float x = 0, y = 0, sw = 0, sh = 0;
    EXPECT_TRUE(uiSpriteLayout(n, 0, &texture, &x, &y, &sw, &sh));
    size_t gold = 0, orange = 0, cream = 0, all = 0;
    for (auto py = static_cast<uint32_t>(y * 2); py < static_cast<uint32_t>((y + sh) * 2); ++py)
      for (auto px = static_cast<uint32_t>(x * 2); px < static_cast<uint32_t>((x + sw) * 2); ++px, ++all) {
        const uint8_t* p = &rgba[(static_cast<size_t>(py) * w + px) * 4];
        gold += near(p, 250, 220, 40) || near(p, 125, 110, 20) ? 1 : 0;
        orange += near(p, 240, 140, 20) ? 1 : 0;
        cream += near(p, 236, 228, 200) ? 1 : 0;
      }
    return std::array<double, 3>{static_cast<double>(gold) / all, static_cast<double>(orange) / all,
                                 static_cast<double>(cream) / all};
  };
  for (const int32_t group : {388, 417}) {
    const auto buy = shares(group + 25), sell = shares(group + 26);
    EXPECT_GT(buy[0], 0.05) << "the purse's coin and cord, icon " << group + 25;
    EXPECT_GT(buy[1], 0.12) << "the purse, icon " << group + 25;
    EXPECT_GT(sell[0], 0.08) << "the coins, icon " << group + 26;
    EXPECT_GT(sell[2], 0.05) << "the hand, icon " << group + 26;
    EXPECT_LT(sell[1], 0.02) << "no purse in the Sell icon " << group + 26;
  }
}

// The mission board draws up to five rank stars (sprite 517) on its detail pane at (43 + 40 i, 392):
// every row of each star's ink lies on the dark fill of the pane's star box, none on or past its rims.
TEST(SampleArtPlates, TheMissionRankStarsStandInsideTheirBox) {
  std::vector<uint8_t> sheet;
  uint32_t sheetW = 0;
  ASSERT_TRUE(decodeSheet(qvtools::sampleInterfaceSheet(235), sheet, sheetW));
  int32_t texture = 0;
  float sx = 0, sy = 0, sw = 0, sh = 0;
  ASSERT_TRUE(uiSpriteLayout(517, 1, &texture, &sx, &sy, &sw, &sh));
  ASSERT_EQ(texture, 235);
  // The star's inked rows, in texels from its cell's top (sheet and pane are both stored at twice size).
  std::vector<uint32_t> inkRows;
  for (uint32_t ty = 0; ty < static_cast<uint32_t>(sh * 2); ++ty)
    for (uint32_t tx = 0; tx < static_cast<uint32_t>(sw * 2); ++tx)
      if (sheet[((static_cast<size_t>(sy * 2) + ty) * sheetW + static_cast<size_t>(sx * 2) + tx) * 4 + 3] > 40) {
        inkRows.push_back(ty);
        break;
      }
  ASSERT_GT(inkRows.size(), 8u);

  const std::vector<uint8_t> pane = qvtools::sampleMissionPane();
  ASSERT_EQ(pane.size(), size_t{qvtools::kSampleMissionPaneW} * qvtools::kSampleMissionPaneH * 4);
  // The box's fill darkens the pane: darker than the pane beside the box (left of its 28-pixel inset)
  // on the same row, where a rim or the bare pane is not.
  const auto sum = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = &pane[(static_cast<size_t>(y) * qvtools::kSampleMissionPaneW + x) * 4];
    return p[0] + p[1] + p[2];
  };
  const auto boxFill = [&](uint32_t x, uint32_t y) { return y < qvtools::kSampleMissionPaneH && sum(x, y) + 10 < sum(36, y); };
  for (uint32_t i = 0; i < 5; ++i) {
    const uint32_t column = static_cast<uint32_t>((43 + 40 * i) * 2 + sw);
    for (const uint32_t row : inkRows) EXPECT_TRUE(boxFill(column, 392 * 2 + row)) << "star " << i << ", row " << row;
  }
}

// The tab bar's plates (the chosen tab's 275..277, the others' 278..280) hide what lies behind the
// bar, as the window bodies do: the settings tabs stand over the title's logo.
TEST(SampleArtPlates, TheTabBarsPlatesAreOpaque) {
  std::vector<uint8_t> rgba;
  uint32_t w = 0;
  ASSERT_TRUE(decodeSheet(qvtools::sampleInterfaceSheet(235), rgba, w));
  for (int32_t n = 275; n <= 280; ++n) {
    int32_t texture = 0;
    float x = 0, y = 0, sw = 0, sh = 0;
    ASSERT_TRUE(uiSpriteLayout(n, 1, &texture, &x, &y, &sw, &sh));
    ASSERT_EQ(texture, 235);
    const auto px = static_cast<uint32_t>((x + sw / 2) * 2), py = static_cast<uint32_t>((y + sh / 2) * 2);
    EXPECT_EQ(rgba[(static_cast<size_t>(py) * w + px) * 4 + 3], 255) << "piece " << n;
  }
}

// The world map frame's big digits for the guild rank: ten 26 x 40 cells a pixel apart from (1, 203),
// each with white ink and no two alike.
TEST(SampleArtPlates, TheMapFrameCarriesTheGuildRanksBigDigits) {
  const std::vector<uint8_t> bytes = qvtools::sampleWorldFrameSheet();
  TidImage tid;
  ASSERT_TRUE(tidOpen(tid, bytes.data(), bytes.size()));
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(tidDecodeRgba(tid, rgba));
  const uint32_t w = tidGetWidth(tid);
  const auto at = [&](uint32_t x, uint32_t y) { return &rgba[(static_cast<size_t>(y) * w + x) * 4]; };
  std::vector<std::vector<bool>> inks;
  for (uint32_t d = 0; d < 10; ++d) {
    std::vector<bool> ink;
    size_t white = 0;
    for (uint32_t y = 203; y < 243; ++y)
      for (uint32_t x = 1 + 27 * d; x < 27 + 27 * d; ++x) {
        const uint8_t* p = at(x, y);
        ink.push_back(p[0] > 240 && p[1] > 240 && p[2] > 240 && p[3] > 240);
        white += ink.back() ? 1 : 0;
      }
    EXPECT_GT(white, 150u) << "digit " << d;
    for (const std::vector<bool>& other : inks) EXPECT_NE(ink, other) << "digit " << d;
    inks.push_back(ink);
  }
}

// The pieces the sample's screens asked for in a playthrough (title, opening event, world map, camp
// menu, items, equipment, time leap, cave, battle and its result), as its log listed them: each is
// drawn as what it stands for, none is a plate that only carries its number.
TEST(SampleArtCells, EveryPieceThePlaythroughDrawsShowsWhatItStandsFor) {
  const std::pair<int32_t, int32_t> used[] = {
      {1, 1},     {3, 7},     {18, 23},   {25, 26},   {28, 29},   {33, 34},   {39, 48},   {69, 78},
      {81, 92},   {105, 105}, {107, 111}, {113, 114}, {116, 117}, {119, 119}, {134, 134}, {136, 153},
      {225, 232}, {235, 245}, {247, 247}, {249, 259}, {271, 274}, {285, 292}, {294, 296}, {298, 299},
      {301, 301}, {303, 304}, {327, 328}, {330, 331}, {359, 363}, {388, 389}, {417, 421}, {446, 448},
      {476, 477}, {481, 482}, {488, 496}, {500, 505}, {509, 511}, {513, 513}};
  for (const auto& [first, last] : used)
    for (int32_t n = first; n <= last; ++n) {
      const std::string art = qvtools::sampleInterfaceCellArt(n);
      EXPECT_FALSE(art.empty()) << n;
      EXPECT_NE(art, "numbered tile") << n;
    }
  EXPECT_EQ(qvtools::sampleInterfaceCellArt(3), "label \"HP\"");
  EXPECT_EQ(qvtools::sampleInterfaceCellArt(4), "label \"SP\"");
  EXPECT_EQ(qvtools::sampleInterfaceCellArt(513), "key-guide band");
  // The battle commands' labels name what their windows do: the standard set's kinds 12, 6, 5, 2 and
  // 1 (end turn, skill list, item list, the jump that the pad's jump button works, attack) draw 105,
  // 107, 108, 109 and 110.
  const std::pair<int32_t, const char*> commands[] = {{105, "End Turn"}, {107, "Skills"}, {108, "Items"},
                                                      {109, "Jump"},     {110, "Attack"}};
  for (const auto& [n, word] : commands)
    EXPECT_EQ(qvtools::sampleInterfaceCellArt(n), std::string("command label \"") + word + "\"") << n;
  // The formation screen's boards, its cursor and the line between linked slots, and the mission
  // board's rank star.
  const std::pair<int32_t, const char*> named[] = {{154, "formation board"}, {155, "bench board"},
                                                   {156, "cell cursor"},     {157, "cell cursor, holding"},
                                                   {158, "link line"},       {159, "link line"},
                                                   {160, "link line"},       {517, "rank star"}};
  for (const auto& [n, art] : named) EXPECT_EQ(qvtools::sampleInterfaceCellArt(n), art) << n;
  // Pieces that screens outside the playthrough draw: the band under an enemy's name in battle, the
  // dungeon's place on its area map, the guest mark on a member's picture and the equipment list's
  // form mark.
  const std::pair<int32_t, const char*> elsewhere[] = {{30, "enemy name band"}, {31, "enemy name band"},
                                                       {32, "enemy name band"}, {284, "place mark"},
                                                       {487, "guest mark"},     {512, "form mark"}};
  for (const auto& [n, art] : elsewhere) EXPECT_EQ(qvtools::sampleInterfaceCellArt(n), art) << n;
  // The key guide's buttons: icons 1 to 27 each show a button of the pad.
  for (int32_t n = 1; n <= 27; ++n) EXPECT_NE(qvtools::sampleButtonIconName(n), nullptr) << n;
  EXPECT_STREQ(qvtools::sampleButtonIconName(1), "decide button");
  EXPECT_STREQ(qvtools::sampleButtonIconName(2), "cancel button");
}

// The texts the same playthrough and the camp menu's library asked for, with the key guide's labels
// (system texts 350 to 439) and the world map's questions (443 to 445): each is a sentence of the
// sample's text tables.
// In a list row the new mark sits on the text line as the other icons do, its word centred in its
// cell; on the world map a symbol's new mark is drawn 32 above its event badge, at 4/3 of its size:
// its painted rows end before the badge's first painted row.
TEST(SampleArtIcons, TheNewMarkIsCentredInItsCellAndOnTheMapEndsAboveTheEventBadgeUnderIt) {
  const std::vector<uint8_t> sheet = qvtools::sampleIconSheet();
  TidImage tid;
  ASSERT_TRUE(tidOpen(tid, sheet.data(), sheet.size()));
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(tidDecodeRgba(tid, rgba));
  const auto width = static_cast<int32_t>(tidGetWidth(tid));
  // First and last painted rows of an icon's cell, in layout pixels from its top.
  const auto paintedRows = [&](int32_t n, float* first, float* last) {
    GameWndIconPlace place;
    ASSERT_TRUE(gameWndIconPlace(n, &place)) << n;
    *first = -1.0f;
    for (auto sy = static_cast<int32_t>(place.y * 2); sy < static_cast<int32_t>((place.y + place.h) * 2); ++sy)
      for (auto sx = static_cast<int32_t>(place.x * 2); sx < static_cast<int32_t>((place.x + place.w) * 2); ++sx)
        if (rgba[(static_cast<size_t>(sy) * width + sx) * 4 + 3] > 40) {
          if (*first < 0.0f) *first = sy * 0.5f - place.y;
          *last = sy * 0.5f + 0.5f - place.y;
        }
  };
  float markTop = 0, markBottom = 0, badgeTop = 0, badgeBottom = 0;
  paintedRows(296, &markTop, &markBottom);
  paintedRows(303, &badgeTop, &badgeBottom);
  ASSERT_GE(markTop, 0.0f);
  ASSERT_GE(badgeTop, 0.0f);
  EXPECT_NEAR((markTop + markBottom) * 0.5f, 16.0f, 1.5f) << "the mark's middle against its cell's";
  EXPECT_LE(-32.0f + markBottom * (4.0f / 3.0f), badgeTop) << "the mark's foot against the badge's top";
}

// The level change's rise and fall arrows stand on the status pages' dark navy plate: each reads in a
// strong colour of its own, green up and red down, not a shade of the plate.
TEST(SampleArtIcons, TheRiseAndFallArrowsReadOnTheStatusPlate) {
  const std::vector<uint8_t> sheet = qvtools::sampleIconSheet();
  TidImage tid;
  ASSERT_TRUE(tidOpen(tid, sheet.data(), sheet.size()));
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(tidDecodeRgba(tid, rgba));
  const auto width = static_cast<size_t>(tidGetWidth(tid));
  for (const int32_t n : {241, 242}) {
    GameWndIconPlace place;
    ASSERT_TRUE(gameWndIconPlace(n, &place)) << n;
    size_t painted = 0, strong = 0;
    for (auto y = static_cast<size_t>(place.y * 2); y < static_cast<size_t>((place.y + place.h) * 2); ++y)
      for (auto x = static_cast<size_t>(place.x * 2); x < static_cast<size_t>((place.x + place.w) * 2); ++x) {
        const uint8_t* p = &rgba[(y * width + x) * 4];
        if (p[3] < 128) continue;
        ++painted;
        const int up = p[1] - std::max(p[0], p[2]), down = p[0] - std::max(p[1], p[2]);
        strong += (n == 241 ? up : down) > 60 ? 1 : 0;
      }
    EXPECT_GT(painted, 40u) << n;
    EXPECT_EQ(strong, painted) << (n == 241 ? "the rise arrow is green" : "the fall arrow is red");
  }
}

namespace {

// Each hero's hair and outfit colours, as its figure and every picture of it wear them.
struct HeroLook {
  int id;
  uint8_t hair[3], cloth[3];
};
constexpr HeroLook kHeroLooks[] = {{1, {0x70, 0x44, 0x24}, {0x40, 0x60, 0xC0}},
                                   {2, {0xF0, 0xD0, 0x60}, {0xC8, 0x3C, 0x30}},
                                   {3, {0x30, 0x28, 0x30}, {0x38, 0x90, 0x58}},
                                   {4, {0xD8, 0xDC, 0xE8}, {0x84, 0x50, 0xB8}}};

}  // namespace

// The library's character roll shows each hero in the outfit and hair its figure and its menu face
// wear, so "Hero 1" is the blue-clad one the party cards show.
TEST(SampleArtFaces, TheCharacterRollPicturesWearTheirHerosColours) {
  for (const HeroLook& look : kHeroLooks) {
    SCOPED_TRACE(look.id);
    const std::vector<uint8_t> bytes = qvtools::sampleCharacterPicture("chara", look.id, false);
    TidImage tid;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(tidOpen(tid, bytes.data(), bytes.size()) && tidDecodeRgba(tid, rgba));
    const uint32_t w = tidGetWidth(tid);
    // The share of a box (in picture pixels) within 14 of the colour.
    const auto share = [&](uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, const uint8_t* c) {
      size_t hits = 0, all = 0;
      for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x, ++all) {
          const uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
          hits += std::abs(p[0] - c[0]) <= 14 && std::abs(p[1] - c[1]) <= 14 && std::abs(p[2] - c[2]) <= 14 ? 1 : 0;
        }
      return all == 0 ? 0.0 : static_cast<double>(hits) / static_cast<double>(all);
    };
    EXPECT_GT(share(400, 560, 540, 690, look.cloth), 0.6) << "the tunic";
    EXPECT_GT(share(400, 110, 540, 160, look.hair), 0.6) << "the fringe";
  }
}

TEST(SampleArtTexts, EveryTextTheScreensAskForIsARealSentence) {
  std::map<int32_t, GstHandle*> tables;
  const qvtools::SampleFiles files = qvtools::sampleDatabaseFiles();
  for (int32_t k = 0; k < kDbStringFileCount; ++k)
    for (const auto& [path, bytes] : files)
      if (path == std::string("database/") + dbStringFileName(k)) {
        int error = 0;
        tables[k] = gstrOpen(bytes.data(), bytes.size(), &error);
        ASSERT_NE(tables[k], nullptr) << path;
      }
  struct Used {
    int32_t file, first, last;
  };
  const Used used[] = {{kDbStrSystem, 1, 2},      {kDbStrSystem, 10, 10},   {kDbStrSystem, 42, 42},
                       {kDbStrSystem, 296, 304},  {kDbStrSystem, 350, 439}, {kDbStrSystem, 443, 445},
                       {kDbStrMenu, 57, 57},      {kDbStrMenu, 376, 376},   {kDbStrShop, 15, 15},
                       {kDbStrBattle, 22, 26},    {kDbStrBattle, 31, 34},   {kDbStrTown, 9, 10},
                       {kDbStrEvent, 85, 85},     {kDbStrSystemHelp, 1, 29}, {kDbStrSystemHelp, 30, 30},
                       // The play data's head, its row labels and its play-time format; the
                       // dungeon list's head and the row of an empty library list.
                       {kDbStrMenu, 20, 20},      {kDbStrMenu, 189, 197},  {kDbStrMenu, 200, 201},
                       {kDbStrMenu, 208, 210},    {kDbStrMenu, 215, 216},  {kDbStrMenu, 25, 25},
                       {kDbStrMenu, 220, 220},    {kDbStrSystem, 45, 45},
                       // The monster information's detail heads and its drop not obtained yet.
                       {kDbStrMenu, 222, 224},    {kDbStrMenu, 226, 226}};
  for (const Used& u : used)
    for (int32_t id = u.first; id <= u.last; ++id) {
      const char* text = gstrFindString(tables[u.file], id);
      ASSERT_NE(text, nullptr) << "table " << u.file << " text " << id;
      EXPECT_NE(std::string(text).find_first_not_of(' '), std::string::npos) << "table " << u.file << " text " << id;
      EXPECT_FALSE(qvtools::sampleTextIsPlaceholder(text)) << "table " << u.file << " text " << id << ": " << text;
    }
  // No table keeps a stand-in row but the dungeon's, which its own writer fills.
  for (int32_t k = 0; k < kDbStringFileCount; ++k) {
    for (int32_t id = 0; id < 8; ++id) {
      const char* row = gstrFindString(tables[k], id);
      if (k == kDbStrDungeon || row == nullptr) continue;
      EXPECT_FALSE(qvtools::sampleTextIsPlaceholder(row)) << k << " " << id;
    }
  }
  for (auto& [k, t] : tables) gstrClose(t);
}

}  // namespace

namespace {

std::vector<uint8_t> sampleFacePicture(const std::string& path, uint32_t& width, uint32_t& height) {
  static const qvtools::SampleFiles pictures = qvtools::sampleDatabasePictures("SYSTEM");
  for (const auto& [name, bytes] : pictures) {
    if (name != path) continue;
    TidImage tid;
    std::vector<uint8_t> rgba;
    if (!tidOpen(tid, bytes.data(), bytes.size()) || !tidDecodeRgba(tid, rgba)) return {};
    width = tidGetWidth(tid);
    height = tidGetHeight(tid);
    return rgba;
  }
  return {};
}

}  // namespace

// Each hero's face pictures (battle panel, menu, formation chip, the character roll's icons) are a painted face in the hero's own
// looks, not a block of one colour with eyes on it: skin in the middle, the hero's hair above it, its
// outfit's colour along the bottom, and many colours in all. The empty formation place has no face.
TEST(SampleArtFaces, EachHeroFaceShowsSkinHairAndOutfitInManyColours) {
  const auto near = [](const uint8_t* p, const uint8_t* c, int tolerance) {
    return std::abs(p[0] - c[0]) <= tolerance && std::abs(p[1] - c[1]) <= tolerance && std::abs(p[2] - c[2]) <= tolerance;
  };
  static constexpr uint8_t kSkin[3] = {0xF0, 0xC8, 0xA0};
  for (const char* kind : {"battle/%03d", "menu/%03d", "party/%03d", "mini/%03d_00", "mini/%03d_01"}) {
    for (const HeroLook& look : kHeroLooks) {
      char path[64];
      std::snprintf(path, sizeof path, (std::string("global/face/") + kind + ".tid").c_str(), look.id);
      SCOPED_TRACE(path);
      uint32_t w = 0, h = 0;
      const std::vector<uint8_t> rgba = sampleFacePicture(path, w, h);
      ASSERT_FALSE(rgba.empty());
      const bool battle = std::string(kind).rfind("battle", 0) == 0;
      if (battle) {
        // The battle panel cuts 224 x 206 texels from the picture; a smaller one repeats in the panel.
        EXPECT_EQ(w, 224u);
        EXPECT_EQ(h, 206u);
        // Its gauges lie over the picture's right part, from texel 148 on: above the shoulders nothing
        // but the ground shows there (each row's ground is the colour at its right edge), the head
        // keeping left of them.
        size_t under = 0;
        for (uint32_t y = 0; y < h * 3 / 4; ++y)
          for (uint32_t x = 148; x < w; ++x)
            under += near(&rgba[(static_cast<size_t>(y) * w + x) * 4], &rgba[(static_cast<size_t>(y) * w + w - 1) * 4], 4) ? 0 : 1;
        EXPECT_EQ(under, 0u) << "the face under the panel's gauges";
      }
      // Counted in bands across half of the picture's width, round the head's middle.
      const float mid = battle ? qvtools::kSampleBattleFaceHeadX : 0.5f;
      const auto share = [&](float y0, float y1, const uint8_t* colour, int tolerance) {
        size_t hits = 0, all = 0;
        for (auto y = static_cast<uint32_t>(y0 * h); y < static_cast<uint32_t>(y1 * h); ++y)
          for (auto x = static_cast<uint32_t>((mid - 0.25f) * w); x < static_cast<uint32_t>((mid + 0.25f) * w); ++x, ++all)
            hits += near(&rgba[(static_cast<size_t>(y) * w + x) * 4], colour, tolerance) ? 1 : 0;
        return all == 0 ? 0.0 : static_cast<double>(hits) / static_cast<double>(all);
      };
      std::map<uint32_t, int> colours;
      for (size_t i = 0; i + 3 < rgba.size(); i += 4) ++colours[rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2]];
      EXPECT_GT(colours.size(), w < 64 ? 60u : 100u) << "a painted face, not a flat square with dots";
      // The face is laid out on the picture's width, in its middle when the picture is tall.
      const float unit = std::min(static_cast<float>(w), static_cast<float>(h) * 0.85f) / static_cast<float>(h);
      const float centre = std::min(1.0f - unit * 0.62f, 0.5f), r = unit * 0.3f;
      EXPECT_GT(share(centre + r * 0.3f, centre + r * 0.8f, kSkin, 12), 0.3) << "skin on the cheeks and chin";
      EXPECT_GT(share(centre - r * 1.0f, centre - r * 0.5f, look.hair, 12), 0.3) << "the hero's hair over the brow";
      EXPECT_GT(share(0.96f, 1.0f, look.cloth, 12), 0.5) << "the outfit along the bottom";
    }
  }
  // The assist cut-in shows the same hero, its head in the upper third of a 256 x 512 picture, on a
  // clear ground.
  for (const HeroLook& look : kHeroLooks) {
    SCOPED_TRACE(look.id);
    const std::vector<uint8_t> bytes = qvtools::sampleAssistPicture(look.id, 0);
    TidImage tid;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(tidOpen(tid, bytes.data(), bytes.size()) && tidDecodeRgba(tid, rgba));
    const uint32_t w = tidGetWidth(tid), h = tidGetHeight(tid);
    ASSERT_EQ(w, 256u);
    ASSERT_EQ(h, 512u);
    const auto share = [&](float y0, float y1, const uint8_t* colour) {
      size_t hits = 0, all = 0;
      for (auto y = static_cast<uint32_t>(y0 * h); y < static_cast<uint32_t>(y1 * h); ++y)
        for (uint32_t x = w * 3 / 8; x < w * 5 / 8; ++x, ++all) hits += near(&rgba[(static_cast<size_t>(y) * w + x) * 4], colour, 12) ? 1 : 0;
      return static_cast<double>(hits) / static_cast<double>(all);
    };
    const float centre = 0.31f, r = 0.15f;
    EXPECT_GT(share(centre + r * 0.3f, centre + r * 0.8f, kSkin), 0.3) << "skin on the cheeks and chin";
    EXPECT_GT(share(centre - r * 1.0f, centre - r * 0.5f, look.hair), 0.3) << "the hero's hair over the brow";
    EXPECT_GT(share(0.9f, 1.0f, look.cloth), 0.5) << "the outfit along the bottom";
    EXPECT_EQ(rgba[3], 0) << "a clear ground round the figure";
  }
  uint32_t w = 0, h = 0;
  const std::vector<uint8_t> empty = sampleFacePicture("global/face/party/000.tid", w, h);
  ASSERT_FALSE(empty.empty());
  size_t skin = 0;
  for (size_t i = 0; i + 3 < empty.size(); i += 4) skin += near(&empty[i], kSkin, 30) ? 1 : 0;
  EXPECT_EQ(skin, 0u) << "the empty place shows no face";
}
