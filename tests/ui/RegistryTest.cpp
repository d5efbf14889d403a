// The looks of windows: default colour and per-frame-type tables, setters and their index checks,
// the registry's texture rectangles (frames, icons, scroll-bar parts), and the colour, rectangle and
// letter-list helpers.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "UiFixture.h"
#include "graphics/texture/TexturePool.h"
#include "ui/core/WndLetterList.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndSystemWork.h"

namespace {

using uitest::WndTest;

// Puts two texture records straight into registry slots 3 and 4, so rectangles can be checked
// without loading anything. With the empty slot 5 that gives three cases: a sized sheet, a record
// without a size and no record.
class WndArt : public WndTest {
 protected:
  void SetUp() override {
    WndTest::SetUp();
    art_.texture.width = 256;
    art_.texture.height = 128;
    wndGetWork()->registry.textures[3] = &art_;  // a 256 x 128 sheet: layout pixels are half of that
    unsized_.texture.width = 0;
    wndGetWork()->registry.textures[4] = &unsized_;  // still loading: no size yet
  }
  void TearDown() override {
    // The slots point at members of this fixture, so they are emptied while the work block is
    // still up, before the base ends the system.
    wndGetWork()->registry.textures[3] = nullptr;
    wndGetWork()->registry.textures[4] = nullptr;
    WndTest::TearDown();
  }
  TextureRecord art_;
  TextureRecord unsized_;
};

void expectUv(const WndUv& uv, float uL, float vT, float uR, float vB) {
  EXPECT_FLOAT_EQ(uv.uL, uL);
  EXPECT_FLOAT_EQ(uv.vT, vT);
  EXPECT_FLOAT_EQ(uv.uR, uR);
  EXPECT_FLOAT_EQ(uv.vB, vB);
}

TEST_F(WndTest, DefaultsAreTheStartUpTables) {
  float r, g, b, a;
  ASSERT_TRUE(wndGetTextColourMain(1, &r, &g, &b, &a));
  EXPECT_FLOAT_EQ(b, 0.6f);
  ASSERT_TRUE(wndGetTextColourSub(1, &r, &g, &b, &a));
  EXPECT_FLOAT_EQ(r, 0.23f);
  ASSERT_TRUE(wndGetTextColourMain(6, &r, &g, &b, &a));
  EXPECT_FLOAT_EQ(r, 0.11f);
  ASSERT_TRUE(wndGetTextColourMain(7, &r, &g, &b, &a));
  EXPECT_FLOAT_EQ(a, 0.0f);
  ASSERT_TRUE(wndGetShadowColour(&r, &g, &b, &a));
  EXPECT_FLOAT_EQ(a, 0.8f);
  ASSERT_TRUE(wndGetColourA(0, &r, &g, &b, &a));
  EXPECT_FLOAT_EQ(g, 0.47f);
  float border[4];
  ASSERT_TRUE(wndGetFrameBorder(3, border));
  EXPECT_EQ(std::vector<float>(border, border + 4), (std::vector<float>{0, 8, 0, 8}));
  EXPECT_FLOAT_EQ(wndGetScrollBarWidth(3), 16.0f);
  // Types 0 to 3 are built in; type 4 is the first custom one and has no scroll-bar width until
  // one is set.
  EXPECT_FLOAT_EQ(wndGetScrollBarWidth(4), 0.0f);
  ASSERT_TRUE(wndGetLinePreset(3, &r, &g, &b, &a));
  EXPECT_FLOAT_EQ(r, 0.87f);
  EXPECT_EQ(wndGetTextColourPacked(0, false), 0xFFDDDDDDu);
}

TEST_F(WndTest, SettingFrameColourAResetsTheSameEntryOfTableB) {
  // Entry 5 of table B gets other values first, so that the reset done by the table A setter can
  // be seen.
  ASSERT_TRUE(wndSetColourB(5, 0.1f, 0.2f, 0.3f, 0.4f));
  ASSERT_TRUE(wndSetColourA8(5, 255, 0, 51, 255));
  float r, g, b, a;
  ASSERT_TRUE(wndGetColourA(5, &r, &g, &b, &a));
  EXPECT_FLOAT_EQ(b, 0.2f);
  ASSERT_TRUE(wndGetColourB(5, &r, &g, &b, &a));
  EXPECT_EQ((std::vector<float>{r, g, b, a}), (std::vector<float>{0.87f, 0.87f, 0.87f, 1.0f}));
  WndObject* win = create("tinted");
  wndSetColourIndex(win, 5);
  EXPECT_FLOAT_EQ(win->frame.frameColour[0], 1.0f);
  EXPECT_FLOAT_EQ(win->frame.lineColour[3], 1.0f);
}

TEST_F(WndTest, SettersRefuseIndexesOutsideTheirTables) {
  // Lambdas without captures convert to plain function pointers, so setters with different
  // parameters share one table. The last field is the highest index accepted: 63 means 64 entries.
  const struct {
    const char* what;
    bool (*set)(int32_t n);
    int32_t last;
  } cases[] = {
      {"text colour", [](int32_t n) { return wndSetTextColourRGB(n, 1, 1, 1); }, 63},
      {"text main", [](int32_t n) { return wndSetTextColourMain(n, 1, 1, 1); }, 63},
      {"text sub", [](int32_t n) { return wndSetTextColourSub(n, 1, 1, 1); }, 63},
      {"text 8", [](int32_t n) { return wndSetTextColourRGB8(n, 1, 1, 1); }, 63},
      {"colour A", [](int32_t n) { return wndSetColourA(n, 1, 1, 1, 1); }, 31},
      {"colour B", [](int32_t n) { return wndSetColourB(n, 1, 1, 1, 1); }, 31},
      {"colour B8", [](int32_t n) { return wndSetColourB8(n, 1, 1, 1, 1); }, 31},
      {"line preset", [](int32_t n) { return wndSetLinePreset(n, 1, 1, 1, 1); }, 36},
      {"border", [](int32_t n) { return wndSetFrameBorder(n, 1, 1, 1, 1); }, 36},
      {"scroll width", [](int32_t n) { return wndSetScrollBarWidth(n, 4); }, 36},
      {"frame margins", [](int32_t n) { return wndResSetFrameMargins(n, 1, 1, 1, 1); }, 31},
      {"frame line colour", [](int32_t n) { return wndResSetFrameLineColour(n, 1, 1, 1, 1); }, 31},
      {"content offset", [](int32_t n) { return wndResSetContentOffset(n, 1, 1); }, 31},
      {"frame tint", [](int32_t n) { return wndResSetFrameParam1(n, 1); }, 31},
      {"frame scroll width", [](int32_t n) { return wndResSetScrollBarWidth(n, 1); }, 31},
      {"icon", [](int32_t n) { return wndResIconRec(n) != nullptr; }, 512},
  };
  // Each setter is tried at both ends of its range and one step past either end. A signed index
  // checked only from above would let -1 write in front of the table.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.set(0));
    EXPECT_TRUE(c.set(c.last));
    EXPECT_FALSE(c.set(c.last + 1));
    EXPECT_FALSE(c.set(-1));
  }
  // Nothing past a table was touched: the neighbouring block fields keep their defaults.
  float r, g, b, a;
  ASSERT_TRUE(wndGetShadowColour(&r, &g, &b, &a));
  EXPECT_FLOAT_EQ(a, 0.8f);
  EXPECT_FLOAT_EQ(wndGetWork()->byteToFloat[255], 1.0f);
}

TEST_F(WndTest, CustomFrameMarginsBecomeTheBordersOfTheirFrameType) {
  // Custom frames follow the built-in types, so custom frame n is frame type n + 4 and frame 0 is
  // type 4.
  ASSERT_TRUE(wndResSetFrameMargins(0, 24, 11, 24, 11));
  // The window spans 100 to 300 across and 100 to 180 down, so the margins leave 124 to 276 and
  // 111 to 169.
  WndObject* win = create("custom", 0, 100, 100, 200, 80, 4);
  WndRect client{};
  ASSERT_TRUE(wndGetClientRect(win, &client));
  EXPECT_FLOAT_EQ(client.x0, 124.0f);
  EXPECT_FLOAT_EQ(client.y0, 111.0f);
  EXPECT_FLOAT_EQ(client.x1, 276.0f);
  EXPECT_FLOAT_EQ(client.y1, 169.0f);
  ASSERT_TRUE(wndResSetFrameMarginsRaw(1, 5, 5, 5, 5));
  float border[4];
  ASSERT_TRUE(wndGetFrameBorder(5, border));
  EXPECT_FLOAT_EQ(border[0], 0.0f) << "the raw margins leave the border table alone";
  ASSERT_TRUE(wndResSetContentOffset(0, 3, 4));
  // The content offset counts from the window's corner, not from the client area: 100 + 3 = 103,
  // though the client area starts at 124.
  EXPECT_FLOAT_EQ(wndGetContentX(win), 103.0f);
  EXPECT_FLOAT_EQ(wndGetContentY(win), 104.0f);
  EXPECT_FALSE(wndIsPlainCustomFrame(create("builtin", 0, 0, 0, 10, 10, 2)));
  EXPECT_TRUE(wndIsPlainCustomFrame(win));
  wndResSetFrameParam1(0, 1);
  EXPECT_FALSE(wndIsPlainCustomFrame(win));
  ASSERT_TRUE(wndResSetFrameLineColour(0, 0.5f, 0.25f, 0.0f, 1.0f));
  wndSetLineColourPreset(win, 4);
  EXPECT_FLOAT_EQ(win->frame.lineColour[1], 0.25f);
}

TEST_F(WndArt, IconsTakeTheirRectangleFromHalfTheSheetSize) {
  WndResSprite icon;
  // Half the sheet is 128 x 64, so left is 32 / 128 = 0.25, top 16 / 64 = 0.25, right 64 / 128 =
  // 0.5 and bottom 48 / 64 = 0.75. The width stays in layout pixels.
  ASSERT_TRUE(wndResRegisterIcon(512, 3, 32, 16, 32, 32));
  ASSERT_TRUE(wndResGetIcon(512, &icon));
  EXPECT_EQ(icon.texture, &art_);
  EXPECT_FLOAT_EQ(icon.uL, 0.25f);
  EXPECT_FLOAT_EQ(icon.vT, 0.25f);
  EXPECT_FLOAT_EQ(icon.uR, 0.5f);
  EXPECT_FLOAT_EQ(icon.vB, 0.75f);
  EXPECT_FLOAT_EQ(icon.width, 32.0f);
  EXPECT_FALSE(wndResGetIcon(513, &icon));
  EXPECT_FALSE(wndResRegisterIcon(513, 3, 0, 0, 8, 8));

  ASSERT_TRUE(wndResGetIcon(7, &icon));
  EXPECT_EQ(icon.texture, nullptr) << "never registered";

  // On a slot without a texture (or one not loaded far enough to have a size) the call fails, the
  // rectangle stays and the texture is forgotten.
  ASSERT_TRUE(wndResRegisterIcon(10, 3, 0, 0, 64, 32));
  EXPECT_FALSE(wndResRegisterIcon(10, 5, 8, 8, 8, 8));
  ASSERT_TRUE(wndResGetIcon(10, &icon));
  EXPECT_EQ(icon.texture, nullptr);
  EXPECT_FLOAT_EQ(icon.uR, 0.5f);
  // The record in slot 4 is zero wide, so dividing by its size would give infinity or NaN; the
  // finite check below shows that none was stored.
  EXPECT_FALSE(wndResRegisterIcon(11, 4, 8, 8, 8, 8));
  EXPECT_FALSE(wndResRegisterIcon(12, -1, 8, 8, 8, 8));
  EXPECT_FALSE(wndResRegisterIcon(12, 16, 8, 8, 8, 8));
  EXPECT_TRUE(std::isfinite(wndResIconRec(11)->uL));
}

TEST_F(WndArt, FrameRectanglesNeedTheirTextureAndEdgesFollowTheCorners) {
  // The texture has to be bound before its rectangles are set, since they are stored as fractions
  // of its size.
  EXPECT_FALSE(wndResSetCornerUV(0, 0, 0, 0, 16, 16)) << "no frame texture bound yet";
  ASSERT_TRUE(wndResBindFrameTexture(0, 3, "wnd_res"));
  EXPECT_EQ(wndResFrameRec(0)->texture, &art_);
  // Corners go clockwise: 0 top left, 1 top right, 2 bottom right, 3 bottom left.
  ASSERT_TRUE(wndResSetCornerUV(0, 0, 0, 0, 16, 16));
  ASSERT_TRUE(wndResSetCornerUV(0, 1, 48, 0, 16, 16));
  ASSERT_TRUE(wndResSetCornerUV(0, 2, 48, 48, 16, 16));
  ASSERT_TRUE(wndResSetCornerUV(0, 3, 0, 48, 16, 16));
  EXPECT_FALSE(wndResSetCornerUV(0, 4, 0, 0, 1, 1));
  // Edges fill the gaps between the corners, in the order left, top, right, bottom, so the corners
  // must be set first. The left edge is as wide as corner 0, 16 / 128 = 0.125, and runs from that
  // corner's bottom, 16 / 64 = 0.25, to the top of corner 3, 48 / 64 = 0.75.
  ASSERT_TRUE(wndResDeriveEdges(0));
  ASSERT_TRUE(wndResDeriveCentre(0));
  const WndFrameRes* f = wndResFrameRec(0);
  expectUv(f->edges[0], 0.0f, 0.25f, 0.125f, 0.75f);
  expectUv(f->edges[1], 0.125f, 0.0f, 0.375f, 0.25f);
  expectUv(f->edges[2], 0.375f, 0.25f, 0.5f, 0.75f);
  expectUv(f->edges[3], 0.125f, 0.75f, 0.375f, 1.0f);
  expectUv(f->centre, 0.125f, 0.25f, 0.375f, 0.75f);

  // One 3 x 3 grid gives the same cut.
  ASSERT_TRUE(wndResBindFrameTexture(1, 3, nullptr));
  // The 48 x 48 area is cut into cells of 16, so corner 2 starts at 32 / 128 = 0.25 and 32 / 64 =
  // 0.5.
  ASSERT_TRUE(wndResSetFrameGrid(1, 0, 0, 48, 48));
  const WndFrameRes* g = wndResFrameRec(1);
  expectUv(g->corners[2], 0.25f, 0.5f, 0.375f, 0.75f);
  expectUv(g->edges[1], 0.125f, 0.0f, 0.25f, 0.25f);
  expectUv(g->centre, 0.125f, 0.25f, 0.25f, 0.5f);

  // The flipped form replaces v by 1 - v: the top, 16 / 64 = 0.25, becomes 0.75 and the bottom, 32
  // / 64, stays 0.5, so vT is greater than vB.
  ASSERT_TRUE(wndResSetCornerUVFlipped(1, 0, 0, 16, 16, 16));
  expectUv(g->corners[0], 0.0f, 0.75f, 0.125f, 0.5f);

  ASSERT_TRUE(wndResBindFrameTexture(2, 4, nullptr));
  EXPECT_FALSE(wndResSetCentreUV(2, 0, 0, 8, 8)) << "a texture without a size yet";
  // Slot -1 detaches the texture and counts as success, while 16 lies past the slots and is
  // refused.
  ASSERT_TRUE(wndResBindFrameTexture(2, -1, nullptr));
  EXPECT_EQ(wndResFrameRec(2)->texture, nullptr);
  EXPECT_FALSE(wndResBindFrameTexture(2, 16, nullptr));
}

TEST_F(WndArt, ScrollBarPartsAndTheCursorBar) {
  EXPECT_FALSE(wndResGetFrame(3, nullptr));
  // The six parts are three groups of two: index i of group g lands in parts[2 * g + i], so UV2
  // with index 1 fills parts[5].
  WndResSprite parts[6];
  EXPECT_FALSE(wndResGetFrame(3, parts)) << "built-in frame types have no scroll-bar parts";
  EXPECT_FALSE(wndResGetFrame(36, parts));
  EXPECT_FALSE(wndResSetScrollUV0(0, 0, 0, 0, 8, 8));
  ASSERT_TRUE(wndResBindScrollTexture(0, 3, "scroll"));
  ASSERT_TRUE(wndResSetScrollUV0(0, 1, 0, 0, 16, 8));
  ASSERT_TRUE(wndResSetScrollUV1(0, 0, 0, 56, 16, 8));
  ASSERT_TRUE(wndResSetScrollUV2(0, 1, 16, 0, 16, 16));
  EXPECT_FALSE(wndResSetScrollUV2(0, 2, 16, 0, 16, 16));
  // Sizes are set per group, apart from the rectangles. Group 1 reports 12 although its rectangle
  // is 16 wide, and group 2 gets no size, so parts[5] reports 0.
  ASSERT_TRUE(wndResSetScrollPos0(0, 16, 8));
  ASSERT_TRUE(wndResSetScrollPos1(0, 12, 6));
  ASSERT_TRUE(wndResGetFrame(4, parts));
  EXPECT_FLOAT_EQ(parts[1].width, 16.0f);
  EXPECT_FLOAT_EQ(parts[1].height, 8.0f);
  EXPECT_FLOAT_EQ(parts[1].uR, 0.125f);
  EXPECT_FLOAT_EQ(parts[2].width, 12.0f);
  EXPECT_FLOAT_EQ(parts[2].vT, 0.875f);
  EXPECT_FLOAT_EQ(parts[5].uL, 0.125f);
  EXPECT_FLOAT_EQ(parts[5].width, 0.0f);
  EXPECT_EQ(parts[4].texture, &art_);

  EXPECT_FALSE(wndResSetCursorUV(0, 0, 0, 8, 8));
  ASSERT_TRUE(wndResBindCursorTexture(0, 3));
  ASSERT_TRUE(wndResSetCursorUV(0, 0, 0, 64, 32));
  expectUv(wndResFrameRec(0)->cursor, 0.0f, 0.0f, 0.5f, 0.5f);
  ASSERT_TRUE(wndResSetScrollBarWidth(0, -5.0f));
  EXPECT_FLOAT_EQ(wndGetScrollBarWidth(4), 0.0f);

  ASSERT_TRUE(wndResSetListCursor(3, 0, 56, 32, 32, -40, -10));
  EXPECT_EQ(wndResGetListCursor()->texture, &art_);
  EXPECT_FLOAT_EQ(wndResGetListCursor()->offsetX, -40.0f);
  ASSERT_TRUE(wndResSetListCursor(-1, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(wndResGetListCursor()->texture, nullptr);
  // Setting the slot succeeds before its texture is ready; the getters return null until the pool
  // reports it so. wndResIsTextureLoaded is looser: it is true for the record in slot 3 and false
  // for the empty slot 5.
  ASSERT_TRUE(wndResSetRuleTexture(3));
  EXPECT_EQ(wndResGetRuleTexture(), nullptr) << "a record the pool does not report ready";
  EXPECT_EQ(wndResGetTexture(3), nullptr);
  EXPECT_TRUE(wndResIsTextureLoaded(3));
  EXPECT_FALSE(wndResIsTextureLoaded(5));
}

TEST(WndUtilities, ColoursPackWithRedInTheLowestByte) {
  const struct {
    float in[4];
    uint32_t packed;
  } cases[] = {
      {{1, 0, 0, 1}, 0xff0000ffu},
      {{0, 1, 0, 0}, 0x0000ff00u},
      {{0.5f, 0.25f, 1, 0.999f}, 0xfeff3f7fu},
      {{2.0f, -1.0f, 0, 1}, 0xff0000ffu},  // held to the byte's range
  };
  // The fraction is dropped, not rounded: 0.5 x 255 = 127.5 gives 0x7f, 0.25 gives 63 or 0x3f, and
  // 0.999 gives 254 or 0xfe.
  for (const auto& c : cases) EXPECT_EQ(wndColourToRGBA8(c.in), c.packed);
  float out[4];
  wndColourFromRGBA8(0x80ff0000u, out);
  EXPECT_FLOAT_EQ(out[2], 1.0f);
  EXPECT_FLOAT_EQ(out[3], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
}

TEST(WndUtilities, RectanglesClipToInsideOverlapOrOutside) {
  const WndIRect a{0, 0, 100, 50};
  const struct {
    WndIRect b;
    // 0 means that b lies inside, 1 that it was cut, and -1 that it lies outside and is left as it
    // was. The far edges belong to the rectangle: a b starting at 100, 50 is cut to that single
    // point, while one starting at 101 is outside.
    int32_t result;
    WndIRect after;
  } cases[] = {
      {{10, 10, 20, 20}, 0, {10, 10, 20, 20}},
      {{90, 10, 120, 20}, 1, {90, 10, 100, 20}},
      {{-5, -5, 200, 60}, 1, {0, 0, 100, 50}},
      {{101, 0, 120, 10}, -1, {101, 0, 120, 10}},
      {{0, 51, 10, 60}, -1, {0, 51, 10, 60}},
      {{100, 50, 120, 60}, 1, {100, 50, 100, 50}},
  };
  for (const auto& c : cases) {
    // The clip writes into its second argument, so the table row is copied.
    WndIRect b = c.b;
    EXPECT_EQ(wndRectClip(a, b), c.result);
    EXPECT_TRUE(b.x0 == c.after.x0 && b.y0 == c.after.y0 && b.x1 == c.after.x1 && b.y1 == c.after.y1);
  }
  // The bits are 1 left, 2 right, 4 above and 8 below; a point past a corner sets two.
  EXPECT_EQ(wndRectOutcode(a, WndIPoint{-1, 60}), 1 | 8);
  EXPECT_EQ(wndRectOutcode(a, WndIPoint{101, -1}), 2 | 4);

  WndIPoint p{-50, 25}, q{50, 25};
  EXPECT_EQ(wndClipLine(a, p, q), 1);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(p.y, 25);
  WndIPoint r{10, 10}, s{20, 20};
  EXPECT_EQ(wndClipLine(a, r, s), 0);
  WndIPoint t{-10, -10}, u{-5, 100};
  EXPECT_EQ(wndClipLine(a, t, u), -1) << "both ends left of the rectangle";
  // One end is to the left and the other below, so no shared outcode bit rejects the line. At x =
  // 0 it has reached y = 60, past 50, and at y = 50 it is at x = -5, so it misses the corner.
  WndIPoint v{-10, 40}, w{10, 80};
  EXPECT_EQ(wndClipLine(a, v, w), -1) << "crosses neither side within the rectangle";
  // A vertical line has no run in x, so the cut must not divide by it.
  WndIPoint x{50, -50}, y{50, 150};
  EXPECT_EQ(wndClipLine(a, x, y), 1);
  EXPECT_EQ(x.y, 0);
  EXPECT_EQ(y.y, 50);
}

TEST_F(WndTest, LetterListsAppendChainsAndThePoolGivesLettersBack) {
  WndLetter nodes[4];
  WndLetterList list;
  for (WndLetter& n : nodes) wndLetterClearLinks(&n);
  nodes[1].next = &nodes[2];  // a chain of two
  nodes[2].prev = &nodes[1];
  wndLetterListAppend(&list, &nodes[0]);
  // Appending a node takes what is linked behind it too, so the count goes from 1 to 3 and last
  // becomes the end of the chain.
  wndLetterListAppend(&list, &nodes[1]);
  EXPECT_EQ(wndLetterListCount(&list), 3);
  EXPECT_EQ(list.last, &nodes[2]);
  wndLetterListRemove(&list, &nodes[1]);
  EXPECT_EQ(nodes[0].next, &nodes[2]);
  EXPECT_EQ(wndLetterListTakeFirst(&list), &nodes[0]);
  EXPECT_EQ(wndLetterListFirst(&list), &nodes[2]);
  EXPECT_EQ(wndLetterListTakeFirst(&list), &nodes[2]);
  EXPECT_EQ(wndLetterListTakeFirst(&list), nullptr);
  EXPECT_EQ(list.last, nullptr);

  WndObject* win = create("letters");
  for (int i = 0; i < 5; ++i) wndLetterListAppend(&win->text.letters, wndLetterTake());
  int32_t stats[6];
  wndGetPoolStats(stats);
  EXPECT_EQ(stats[4], 5);
  wndDestroy(win);
  wndGetPoolStats(stats);
  EXPECT_EQ(stats[4], 0) << "unlinking returns the window's letters";
  EXPECT_EQ(stats[5], kWndLetterPoolSize);
  // Emptying the pool proves that the five letters really went back: one lost letter would leave
  // the count short.
  int taken = 0;
  while (wndLetterTake() != nullptr) ++taken;
  EXPECT_EQ(taken, kWndLetterPoolSize);
}

}  // namespace
