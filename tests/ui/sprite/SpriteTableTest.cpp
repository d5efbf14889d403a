// The UI sprite table over real texture-pool records, the face getters, and the sweep drawn on the
// headless context; the fever maximum the database gives the table.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "../../graphics/prim/PrimFixture.h"
#include "../../graphics/texture/TextureFixtures.h"
#include "../UiFixture.h"
#include "database/core/DbCoreHooks.h"
#include "database/state/DbCharaHooks.h"
#include "database/state/DbInventory.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "ui/core/WndSystemWork.h"
#include "ui/sprite/UiDraw.h"
#include "ui/sprite/UiSprite.h"
#include "ui/sprite/UiSpriteDatabase.h"

namespace {

std::map<int32_t, TextureRecord*>& globals() {
  static std::map<int32_t, TextureRecord*> g;
  return g;
}
int32_t gLanguage = 0;

TextureRecord* globalTexture(int32_t n) {
  const auto it = globals().find(n);
  return it != globals().end() ? it->second : nullptr;
}

class SpriteTable : public primtest::PrimTest {
 protected:
  void SetUp() override {
    PrimTest::SetUp();
    globals().clear();
    gLanguage = 0;
    UiSpriteHost host;
    host.globalTexture = globalTexture;
    host.textLanguage = [] { return gLanguage; };
    uiSpriteSetHost(host);
    uiSpriteTableReset();
  }
  void TearDown() override {
    uiSpriteSetHost(UiSpriteHost{});
    uiSpriteTableReset();
    PrimTest::TearDown();
  }
  // A 2048 x 2048 texture (1024 layout pixels): a slot's layout rectangle is its coordinates x 1024.
  void giveTexture(int32_t n, int32_t size = 2048) {
    globals()[n] = gptCreateRaw("sheet", size, size, 0, 0x09408060);
    ASSERT_NE(globals()[n], nullptr);
  }
  static void expectAt(int32_t n, float x, float y, float w, float h) {
    const UiSpriteSlot* s = uiGetSprite(n);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->texture, nullptr) << n;
    EXPECT_NEAR(s->uMin * 1024, x, 1e-3) << n;
    EXPECT_NEAR(s->vMin * 1024, y, 1e-3) << n;
    EXPECT_NEAR((s->uMax - s->uMin) * 1024, w, 1e-3) << n;
    EXPECT_NEAR((s->vMax - s->vMin) * 1024, h, 1e-3) << n;
    EXPECT_FLOAT_EQ(s->width, w) << n;
    EXPECT_FLOAT_EQ(s->height, h) << n;
  }
};

TEST_F(SpriteTable, EverySlotIsWrittenOnceWhereTheLayoutPutsIt) {
  for (int32_t n : {235, 236, 242, 243, 246, 247, 248}) giveTexture(n);
  uiSpriteTableInit();
  for (int32_t n = 0; n <= kUiSpriteLast; ++n) {
    EXPECT_EQ(uiSpriteTableWrites(n), 1) << n;
    EXPECT_GT(uiGetSprite(n)->width, 0) << n;
  }
  EXPECT_EQ(uiGetSprite(529), nullptr);
  EXPECT_EQ(uiGetSprite(-1), nullptr);

  const struct {
    int32_t n;
    float x, y, w, h;
  } cases[] = {
      {154, 1, 1, 560, 240},   {161, 0, 0, 64, 64},     {168, 448, 0, 64, 64},  {169, 0, 64, 64, 64},
      {224, 448, 448, 64, 64}, {354, 156, 1, 154, 24},  {359, 311, 1, 154, 24}, {387, 466, 101, 154, 24},
      {416, 142, 48, 46, 46},  {445, 377, 48, 46, 46},  {461, 1, 616, 224, 40}, {462, 226, 1, 224, 40},
      {7, 227, 33, 112, 16},   {29, 195, 106, 40, 16},  {131, 243, 124, 96, 8}, {159, 566, 194, 4, 8},
      {250, 598, 130, 64, 16}, {272, 865, 3, 17, 22},   {304, 440, 1, 32, 32},  {446, 1, 1, 224, 40},
      {484, 385, 224, 64, 21}, {47, 340 + 27 * 8, 26, 26, 24},
  };
  for (const auto& c : cases) expectAt(c.n, c.x, c.y, c.w, c.h);
  // The order column's plate, face cell and flash share one size; the face cell at four times it is the
  // 384 x 264 picture the column cuts from the face surface.
  for (int32_t n : {22, 23, 24}) {
    EXPECT_FLOAT_EQ(uiGetSprite(n)->width * 4, 384.0f) << n;
    EXPECT_FLOAT_EQ(uiGetSprite(n)->height * 4, 264.0f) << n;
  }
  // (1, 1, 560) on a 2048-wide texture.
  EXPECT_FLOAT_EQ(uiGetSprite(154)->uMin, 1.0f / 1024.0f);
  EXPECT_FLOAT_EQ(uiGetSprite(154)->uMax, 561.0f / 1024.0f);
  // The frame texture is not loaded: its pieces keep their sizes and draw untextured.
  const UiSpriteSlot* marker = uiGetSprite(270);
  EXPECT_EQ(marker->texture, nullptr);
  EXPECT_FLOAT_EQ(marker->uMax, 0);
  EXPECT_FLOAT_EQ(marker->width, 32);
}

// Interface art is drawn to this layout, so two pieces of one texture sharing pixels would show
// part of each other (the language variants of 484 included).
TEST(SpriteLayout, PiecesOfOneTextureNeverOverlap) {
  struct Piece {
    int32_t n, texture;
    float x, y, w, h;
  };
  std::vector<Piece> pieces;
  for (int32_t language : {0, 1})
    for (int32_t n = 0; n <= kUiSpriteLast; ++n) {
      Piece p{n, 0, 0, 0, 0, 0};
      ASSERT_TRUE(uiSpriteLayout(n, language, &p.texture, &p.x, &p.y, &p.w, &p.h)) << n;
      if (language == 0 || n == 484) pieces.push_back(p);
    }
  for (size_t a = 0; a < pieces.size(); ++a)
    for (size_t b = a + 1; b < pieces.size(); ++b) {
      const Piece &p = pieces[a], &q = pieces[b];
      if (p.texture != q.texture || p.n == q.n) continue;
      const bool overlap = p.x < q.x + q.w && q.x < p.x + p.w && p.y < q.y + q.h && q.y < p.y + p.h;
      EXPECT_FALSE(overlap) << "slots " << p.n << " and " << q.n;
    }
}

TEST_F(SpriteTable, LanguageChangesOnlyTheOnePiece) {
  giveTexture(235);
  gLanguage = 1;
  uiSpriteTableInit();
  expectAt(484, 508, 289, 93, 21);
  gLanguage = 2;
  uiSpriteTableInit();
  EXPECT_FLOAT_EQ(uiGetSprite(484)->width, 64);
}

TEST_F(SpriteTable, MissingTexturesLeaveSizesAndTheSlotInitUsesTheStoredSize) {
  uiSpriteTableInit();  // no textures at all
  EXPECT_EQ(uiGetSprite(7)->texture, nullptr);
  EXPECT_FLOAT_EQ(uiGetSprite(7)->width, 112);
  EXPECT_FLOAT_EQ(uiGetSprite(7)->uMin, 0);

  TextureRecord* wide = gptCreateRaw("wide", 512, 128, 0, 0x09408060);
  ASSERT_NE(wide, nullptr);
  UiSpriteSlot s;
  uiSpriteSlotInit(&s, wide, 64, 16, 32, 8, 2, 3);
  EXPECT_FLOAT_EQ(s.uMin, 0.25f);
  EXPECT_FLOAT_EQ(s.vMin, 0.25f);
  EXPECT_FLOAT_EQ(s.uMax, 0.375f);
  EXPECT_FLOAT_EQ(s.vMax, 0.375f);
  EXPECT_FLOAT_EQ(s.offsetY, 3);
  uiSpriteSlotInit(&s, nullptr, 64, 16, 32, 8, 0, 0);
  EXPECT_FLOAT_EQ(s.uMax, 0);
  EXPECT_FLOAT_EQ(s.width, 32);
}

// The game data can be in before the window frame sheet: the table filled then takes the sheet once it
// has come, and a table filled with the sheet there is left alone.
TEST_F(SpriteTable, PiecesOfTheFrameSheetTakeItWhenItComesAfterTheTableWasFilled) {
  uitest::WindowSystem windows;
  ASSERT_TRUE(windows.ok());
  EXPECT_FALSE(uiSpriteTableTakeLateFrameArt()) << "nothing filled yet";
  uiSpriteTableInit();
  EXPECT_EQ(uiGetSprite(270)->texture, nullptr);
  EXPECT_FALSE(uiSpriteTableTakeLateFrameArt()) << "the sheet is not in yet";
  TextureRecord* sheet = gptCreateRaw("frame sheet", 2048, 2048, 0, 0x09408060);
  ASSERT_NE(sheet, nullptr);
  wndGetWork()->registry.textures[1] = sheet;
  EXPECT_TRUE(uiSpriteTableTakeLateFrameArt());
  EXPECT_EQ(uiGetSprite(270)->texture, sheet);
  EXPECT_GT(uiGetSprite(270)->uMax, 0.0f);
  EXPECT_EQ(uiSpriteTableWrites(270), 1);
  EXPECT_FALSE(uiSpriteTableTakeLateFrameArt()) << "filled once the sheet is there";
  wndGetWork()->registry.textures[1] = nullptr;
}

TEST_F(SpriteTable, FaceGettersAnswerOnlyForCharactersOneToThirtyTwo) {
  giveTexture(2, 128);
  giveTexture(100 + 32, 256);
  float x = -1, y = -1, w = 0, h = 0;
  EXPECT_EQ(uiCharaFaceIconTex(0, &x, &y, &w, &h), nullptr);
  EXPECT_EQ(uiCharaFaceIconTex(33, &x, &y, &w, &h), nullptr);
  EXPECT_EQ(uiCharaFaceIconTex(1, &x, &y, &w, &h), globals()[2]);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(w, 48);
  EXPECT_EQ(h, 48);
  EXPECT_EQ(uiCharaBustTexAlt(32, &x, &y, &w, &h), globals()[132]);
  EXPECT_EQ(w, 224);
  EXPECT_EQ(h, 206);
  EXPECT_EQ(uiCharaFaceIconTexAlt(1, &x, &y, &w, &h), nullptr);  // never loaded
  EXPECT_EQ(uiPairTex(3), nullptr);
}

TEST_F(SpriteTable, SpriteRecordFromASlotAndUnregisteredIconsLeaveTheRecord) {
  giveTexture(235);
  uiSpriteTableInit();
  SpriteDrawParam s{};
  ASSERT_TRUE(uiSpriteInit(&s, 7));
  EXPECT_FLOAT_EQ(s.width, 112);
  EXPECT_FLOAT_EQ(s.pivotX, 56);
  EXPECT_EQ(s.texcoordMode, 1);
  EXPECT_EQ(s.texture, globals()[235]);
  EXPECT_FALSE(uiSpriteInit(&s, 600));

  SpriteDrawParam icon{};
  icon.width = 77;
  EXPECT_FALSE(uiSpriteFromIcon(&icon, 9999, 1, 0, 0));
  EXPECT_FLOAT_EQ(icon.width, 77);
}

// The sweep reveals what the texture's own alpha shows at coordinates turned by (1 - f) x pi.
TEST_F(SpriteTable, SweepShowsTheHalfThatTheTurnedAlphaCovers) {
  // 64 x 64 stored (32 x 32 on screen): opaque red on the left half, transparent on the right.
  const std::vector<uint8_t> image = texturetest::directTid(64, 64, false, [](uint32_t x, uint32_t) {
    return x < 32 ? std::vector<uint8_t>{255, 0, 0, 255} : std::vector<uint8_t>{255, 0, 0, 0};
  });
  TextureRecord* dial = gptSetupTidFromMemory(nullptr, image.data(), static_cast<uint32_t>(image.size()));
  ASSERT_NE(dial, nullptr);
  const struct {
    float fraction;
    bool topLeft, topRight, bottomLeft, bottomRight;
  } cases[] = {
      {1.0f, true, false, true, false},   // no turn: the left half
      {0.0f, false, true, false, true},   // a half turn: the right half
      {0.5f, false, false, true, true},   // a quarter turn: the bottom half
  };
  const float black[4] = {0, 0, 0, 1};
  for (const auto& c : cases) {
    TextureRecord* canvas = beginCanvas(64, 64, black);
    ASSERT_NE(canvas, nullptr);
    ASSERT_TRUE(uiDrawSweep(dial, 0, 0, 0, 1, 1, 1, 1, c.fraction));
    endCanvas();
    const auto red = [&](int x, int y) { return canvasPixel(canvas, x, y).r > 200; };
    EXPECT_EQ(red(8, 8), c.topLeft) << c.fraction;
    EXPECT_EQ(red(24, 8), c.topRight) << c.fraction;
    EXPECT_EQ(red(8, 24), c.bottomLeft) << c.fraction;
    EXPECT_EQ(red(24, 24), c.bottomRight) << c.fraction;
    EXPECT_LT(canvasPixel(canvas, 48, 48).r, 10) << c.fraction;  // outside the 32 x 32 quad
    gptRelease(canvas);
  }
}

TEST(SpriteDatabase, TheFeverDialReadsItsMaximumFromThePartyState) {
  uiSpriteSetHost(UiSpriteHost{});
  uiSpriteRegisterDatabase();
  const auto max = uiSpriteGetHost().feverGaugeMax;
  ASSERT_NE(max, nullptr);
  EXPECT_EQ(max(), dbGetFeverGaugeMax());
  uiSpriteSetHost(UiSpriteHost{});
  dbSetUiHooks({});
  dbSetCharaHooks({});
}

}  // namespace
