// The game's window art registered over real textures on the headless GL context: icons from the
// sample icon sheet with the extra-picture fallback, the frames and list cursor on the frame sheet,
// the trademark tags, and the selection bar's extent.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../graphics/prim/PrimFixture.h"
#include "../graphics/texture/TextureFixtures.h"
#include "../ui/UiFixture.h"
#include "SampleInterfaceArt.h"
#include "SampleWindowArt.h"
#include "game/core/GameWndRes.h"
#include "graphics/texture/Tid.h"
#include "graphics/texture/TidDecode.h"
#include "graphics/texture/TexturePool.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndSystemWork.h"
#include "ui/sprite/UiDraw.h"
#include "ui/sprite/UiSprite.h"
#include "ui/text/WndText.h"
#include "TextureWait.h"

namespace {

// A sample sheet's texels as RGBA rows; its width in texels, or 0 when it does not decode.
uint32_t decodeSheet(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& rgba) {
  TidImage tid;
  if (!tidOpen(tid, bytes.data(), bytes.size()) || !tidDecodeRgba(tid, rgba)) return 0;
  return tidGetWidth(tid);
}

class WndResRegister : public primtest::PrimTest {
 protected:
  void SetUp() override {
    PrimTest::SetUp();
    if (HasFatalFailure()) return;
    system_ = std::make_unique<uitest::WindowSystem>();
    ASSERT_TRUE(system_->ok());
    const std::vector<uint8_t> icons = qvtools::sampleIconSheet();
    const std::vector<uint8_t> frames = texturetest::solidTid(1024, 512, {200, 200, 220, 255}, "frame01");
    iconSheet_ = gptSetupTidFromMemory(nullptr, icons.data(), static_cast<uint32_t>(icons.size()));
    frameSheet_ = gptSetupTidFromMemory(nullptr, frames.data(), static_cast<uint32_t>(frames.size()));
    ASSERT_NE(iconSheet_, nullptr);
    ASSERT_NE(frameSheet_, nullptr);
    install(kGameWndIconSheet, iconSheet_);
    install(kGameWndFrameSheet, frameSheet_);
  }
  void TearDown() override {
    if (system_) {
      for (TextureRecord*& t : wndGetWork()->registry.textures) t = nullptr;
      system_.reset();
    }
    for (TextureRecord* t : {iconSheet_, frameSheet_, extra_})
      if (t != nullptr) gptRelease(t);
    PrimTest::TearDown();
  }
  static void install(int32_t slot, TextureRecord* t) { wndGetWork()->registry.textures[slot] = t; }
  // The icon's pixel rectangle on its texture, in the layout pixels the table speaks in.
  static void expectIcon(int32_t n, TextureRecord* texture, float x, float y, float w, float h) {
    const WndIconRes* icon = wndResIconRec(n);
    ASSERT_NE(icon, nullptr) << n;
    ASSERT_EQ(icon->texture, texture) << n;
    const float halfW = static_cast<float>(gptGetWidth(texture)) / 2, halfH = static_cast<float>(gptGetHeight(texture)) / 2;
    EXPECT_FLOAT_EQ(icon->uL * halfW, x) << n;
    EXPECT_FLOAT_EQ(icon->vT * halfH, y) << n;
    EXPECT_FLOAT_EQ(icon->width, w) << n;
    EXPECT_FLOAT_EQ(icon->height, h) << n;
  }

  std::unique_ptr<uitest::WindowSystem> system_;
  TextureRecord* iconSheet_ = nullptr;
  TextureRecord* frameSheet_ = nullptr;
  TextureRecord* extra_ = nullptr;
};

TEST_F(WndResRegister, IconsLieWhereTheTableSaysAndTheGapsStayEmpty) {
  ASSERT_TRUE(wndResRegister());
  struct Case {
    int32_t n;
    float x, y, w, h;
  };
  const Case cases[] = {
      {3, 0, 0, 32, 32},      {23, 640, 0, 32, 32},    {28, 928, 0, 32, 32},    {29, 992, 0, 32, 32},
      {50, 1, 470, 56, 41},   {59, 514, 470, 56, 41},  {140, 0, 32, 32, 32},    {151, 352, 32, 32, 32},
      {218, 320, 320, 96, 32}, {222, 704, 320, 96, 32}, {258, 0, 288, 32, 32},  {279, 672, 288, 32, 32},
      {296, 896, 350, 32, 32}, {302, 448, 344, 96, 40}, {353, 544, 512, 32, 32},
  };
  for (const Case& c : cases) expectIcon(c.n, iconSheet_, c.x, c.y, c.w, c.h);
  for (int32_t n : {0, 164, 171, 214, 215, 354}) {
    const WndIconRes* icon = wndResIconRec(n);
    EXPECT_TRUE(icon == nullptr || icon->texture == nullptr) << n;
  }
}

TEST_F(WndResRegister, AnExtraIconPictureReplacesItsCellWhenItsSlotHoldsOne) {
  const std::vector<uint8_t> tid = texturetest::solidTid(64, 64, {250, 40, 40, 255}, "extra");
  extra_ = gptSetupTidFromMemory(nullptr, tid.data(), static_cast<uint32_t>(tid.size()));
  ASSERT_NE(extra_, nullptr);
  install(3, extra_);  // icon 151 = slot 151 - 148
  ASSERT_TRUE(wndResRegister());
  expectIcon(151, extra_, 0, 0, 32, 32);
  expectIcon(150, iconSheet_, 320, 32, 32, 32);  // slot 2 is empty: the sheet's cell
}

TEST_F(WndResRegister, FramesListCursorAndRuleComeFromTheFrameSheet) {
  ASSERT_TRUE(wndSetScrollBarWidth(5, 12.0f));
  ASSERT_TRUE(wndResRegister());
  for (int32_t type = 4; type <= 6; ++type) EXPECT_FLOAT_EQ(wndGetScrollBarWidth(type), 0.0f) << type;
  EXPECT_FLOAT_EQ(wndGetScrollBarWidth(0), 16.0f);
  const WndFrameRes* f0 = wndResFrameRec(0);
  ASSERT_NE(f0, nullptr);
  EXPECT_EQ(f0->texture, nullptr);
  const struct {
    int32_t n;
    float margins[4];
  } raw[] = {{1, {16, 16, 16, 16}}, {2, {16, 24, 16, 16}}, {3, {96, 32, 96, 32}}, {5, {46, 20, 32, 20}},
             {6, {136, 64, 136, 64}}};
  for (const auto& r : raw) {
    const WndFrameRes* f = wndResFrameRec(r.n);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->texture, frameSheet_) << r.n;
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(f->margins[k], r.margins[k]) << r.n << " " << k;
    EXPECT_EQ(f->borderOrder, 0u) << r.n;
  }
  // Frame 1's top-right corner (24, 0, 16, 16) on a 512-layout-pixel-wide sheet.
  EXPECT_FLOAT_EQ(wndResFrameRec(1)->corners[1].uL, 24.0f / 512.0f);
  EXPECT_EQ(wndResFrameRec(1)->cursorDraw, gameWndSelectionBarDraw);
  EXPECT_EQ(wndResFrameRec(3)->cursorDraw, nullptr);
  const WndListCursorRes* cursor = wndResGetListCursor();
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ(cursor->texture, frameSheet_);
  EXPECT_FLOAT_EQ(cursor->y, 56.0f);
  EXPECT_FLOAT_EQ(cursor->offsetX, -40.0f);
  EXPECT_EQ(wndResGetRuleTexture(), frameSheet_);
}

TEST_F(WndResRegister, TrademarkTagsPrintTheirIcons) {
  ASSERT_TRUE(wndResRegister());
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "tags";
  desc.frameType = 0;
  desc.w = 400;
  desc.h = 60;
  WndObject* win = wndCreate(&desc);
  ASSERT_NE(win, nullptr);
  wndSetFont(win, 0, 20, 20);
  wndSetText(win, "A#TMB#(R)C#_TM", 0, 0, nullptr);
  wndTextUpdate(win, 60.0f);
  std::vector<int32_t> icons;
  std::string letters;
  for (WndLetter* l = wndGetLetter(win, 1); l != nullptr; l = l->next) {
    if ((l->flags & kWndLetterSpecial) != 0) {
      icons.push_back(l->value);
      letters += '*';
    } else {
      letters += static_cast<char>(l->bytes[0]);
    }
  }
  EXPECT_EQ(letters, "A*B*C*");
  EXPECT_EQ(icons, (std::vector<int32_t>{28, 29, 28}));
  wndDestroy(win);
}

// The sample's frame sheet in place of the plain one: the captioned list frame (frame type 6, the
// result's item list, help and the base windows) draws a border round its body and a caption band on
// top, and the plain list frame (type 5), which shares its box, a border all round.
class SampleArtFrames : public WndResRegister {
 protected:
  void SetUp() override {
    WndResRegister::SetUp();
    if (HasFatalFailure()) return;
    const std::vector<uint8_t> bytes = qvtools::sampleInterfaceSheet(kUiSpriteFrameTexture);
    sample_ = gptSetupTidFromMemory("frame01", bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(qvtest::waitTextureReady(sample_));
    install(kGameWndFrameSheet, sample_);
    ASSERT_TRUE(wndResRegister());
    wndTextUseBatcher();
  }
  void TearDown() override {
    wndSetTextPrimSink(nullptr, nullptr);
    if (system_) install(kGameWndFrameSheet, nullptr);
    if (sample_ != nullptr) gptRelease(sample_);
    sample_ = nullptr;
    WndResRegister::TearDown();
  }
  // A window of the frame type, past its opening transition, painted alone on a black canvas; the
  // caller releases the canvas and destroys the window.
  TextureRecord* paintFramed(int32_t type, float x, float y, float w, float h, WndObject** win,
                             const float (&ground)[4] = kBlack) {
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.name = "framed";
    desc.frameType = type;
    desc.x = x;
    desc.y = y;
    desc.w = w;
    desc.h = h;
    *win = wndCreate(&desc);
    if (*win == nullptr) return nullptr;
    for (int i = 0; i < 30; ++i) {
      wndUpdateAll(60.0f);
      wndDrawAll(60.0f);
    }
    TextureRecord* canvas = beginCanvas(320, 240, ground);
    if (canvas == nullptr) return nullptr;
    wndDrawAll(60.0f);
    endCanvas();
    return canvas;
  }
  static constexpr float kBlack[4] = {0, 0, 0, 1};
  TextureRecord* sample_ = nullptr;
};

TEST_F(SampleArtFrames, ListFramesDrawTheirBorderBodyAndCaptionBand) {
  const auto light = [](const gputest::Rgba& p) { return p.r > 150 && p.g > 150 && p.b > 150; };
  const auto body = [](const gputest::Rgba& p) { return p.b > 50 && p.b > p.r + 20 && p.r < 100; };
  const auto cyan = [](const gputest::Rgba& p) { return p.g > 150 && p.b > 150 && p.r < 100; };
  for (int32_t type : {5, 6}) {
    SCOPED_TRACE(type);
    WndObject* win = nullptr;
    TextureRecord* canvas = paintFramed(type, 40, 40, 240, 160, &win);
    ASSERT_NE(win, nullptr);
    ASSERT_NE(canvas, nullptr);
    for (const auto& [x, y] : {std::pair{41, 120}, std::pair{278, 120}, std::pair{160, 198}, std::pair{41, 198},
                               std::pair{278, 198}, std::pair{41, 41}, std::pair{160, 41}, std::pair{278, 41}})
      EXPECT_TRUE(light(canvasPixel(canvas, x, y))) << "border at " << x << "," << y;
    for (const auto& [x, y] : {std::pair{160, 120}, std::pair{50, 120}, std::pair{270, 190}, std::pair{160, 70}})
      EXPECT_TRUE(body(canvasPixel(canvas, x, y))) << "body at " << x << "," << y;
    // Only the captioned frame carries the band's rule, at the band's foot.
    EXPECT_EQ(cyan(canvasPixel(canvas, 160, 62)), type == 6);
    for (const auto& [x, y] : {std::pair{20, 20}, std::pair{300, 120}, std::pair{160, 220}})
      EXPECT_EQ(canvasPixel(canvas, x, y).r + canvasPixel(canvas, x, y).b, 0) << "outside at " << x << "," << y;
    gptRelease(canvas);
    wndDestroy(win);
  }
}

// A long list's scroll bar (the save slots' plain frame, type 5) shows its thumb as a light knob in the
// dark track: at the top of the bar for the list's first page, at its foot for the last.
TEST_F(SampleArtFrames, AListsScrollBarShowsItsThumbWhereTheListStands) {
  const auto light = [](const gputest::Rgba& p) { return p.r > 150 && p.g > 150 && p.b > 150; };
  const auto dark = [](const gputest::Rgba& p) { return p.b > 50 && p.b > p.r + 20 && p.r < 100; };
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "slots";
  desc.style = kWndStyleList | kWndStyleScrollBar;
  desc.frameType = 5;
  desc.x = 40;
  desc.y = 40;
  desc.w = 240;
  desc.h = 160;
  WndObject* win = wndCreate(&desc);
  ASSERT_NE(win, nullptr);
  for (int i = 0; i < 30; ++i) {
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
  }
  // The bar stands at the window's right (x 269 to 279) from y 41 to 199; its thumb covers a fifth of
  // the track between y 48 and 192.
  for (const auto& [top, thumbY, trackY] : {std::tuple{0, 60, 150}, std::tuple{40, 180, 80}}) {
    SCOPED_TRACE(top);
    win->list.itemCount = 50;
    win->list.visibleRows = 10;
    win->list.topItem = top;
    TextureRecord* canvas = beginCanvas(320, 240, kBlack);
    ASSERT_NE(canvas, nullptr);
    wndDrawAll(60.0f);
    endCanvas();
    EXPECT_TRUE(light(canvasPixel(canvas, 274, thumbY))) << "the thumb";
    EXPECT_TRUE(dark(canvasPixel(canvas, 274, trackY))) << "the track";
    gptRelease(canvas);
  }
  wndDestroy(win);
}

// The scroll bars' caps and thumb have pixels of their own on the frame sheet: no UI sprite lies over
// them (a slider piece painted there cut a notch into a cap), and each cap's outline runs unbroken
// along its outer edge and down both sides.
TEST_F(SampleArtFrames, ScrollBarCapsAndThumbShareNoPixelsWithOtherPieces) {
  const float halfW = static_cast<float>(gptGetWidth(sample_)) / 2, halfH = static_cast<float>(gptGetHeight(sample_)) / 2;
  struct Rect {
    float x0, y0, x1, y1;
  };
  const WndScrollRes* scroll = wndResScrollRec(0);
  ASSERT_NE(scroll, nullptr);
  std::vector<Rect> parts;
  for (const int k : {0, 1, 2, 3, 5}) {
    const WndUv& uv = scroll->rects[k];
    parts.push_back({uv.uL * halfW, uv.vT * halfH, uv.uR * halfW, uv.vB * halfH});
  }
  for (int32_t n = 0; n <= kUiSpriteLast; ++n) {
    int32_t texture = 0;
    float x = 0, y = 0, w = 0, h = 0;
    if (!uiSpriteLayout(n, 0, &texture, &x, &y, &w, &h) || texture != kUiSpriteFrameTexture) continue;
    for (const Rect& p : parts)
      EXPECT_FALSE(x < p.x1 && p.x0 < x + w && y < p.y1 && p.y0 < y + h)
          << "piece " << n << " over the scroll part at " << p.x0 << "," << p.y0;
  }
  const std::vector<uint8_t> bytes = qvtools::sampleInterfaceSheet(kUiSpriteFrameTexture);
  std::vector<uint8_t> rgba;
  const uint32_t width = decodeSheet(bytes, rgba);
  ASSERT_NE(width, 0u);
  const auto light = [&](int32_t sx, int32_t sy) {
    const uint8_t* p = &rgba[(static_cast<size_t>(sy) * width + static_cast<size_t>(sx)) * 4];
    return p[3] == 255 && std::min({p[0], p[1], p[2]}) > 150;
  };
  // Sheet texels: the outer edge's first row (top of an upper cap, foot of a lower one) and both sides.
  for (size_t k = 0; k < 4; ++k) {
    const Rect& c = parts[k];
    const int32_t x0 = static_cast<int32_t>(c.x0 * 2), x1 = static_cast<int32_t>(c.x1 * 2) - 1;
    const int32_t y0 = static_cast<int32_t>(c.y0 * 2), y1 = static_cast<int32_t>(c.y1 * 2) - 1;
    const int32_t outer = k < 2 ? y0 : y1;
    for (int32_t sx = x0; sx <= x1; ++sx) EXPECT_TRUE(light(sx, outer)) << "cap " << k << " edge at " << sx;
    for (int32_t sy = y0; sy <= y1; ++sy)
      EXPECT_TRUE(light(x0, sy) && light(x1, sy)) << "cap " << k << " sides at row " << sy;
  }
}

// The equipment skill list's section bars (pieces 497 to 499) are light bands under their dark heads,
// unlike the blue of the row under the cursor (500 to 502).
TEST(SampleArtSheet, SectionBarsAreLightBandsUnlikeTheCursorRow) {
  const std::vector<uint8_t> bytes = qvtools::sampleInterfaceSheet(kUiSpriteFrameTexture);
  std::vector<uint8_t> rgba;
  const uint32_t width = decodeSheet(bytes, rgba);
  ASSERT_NE(width, 0u);
  // The middle of a piece given in layout pixels (the sheet stores two pixels a layout pixel).
  const auto middle = [&](int32_t piece) {
    int32_t texture = 0;
    float x = 0, y = 0, w = 0, h = 0;
    EXPECT_TRUE(uiSpriteLayout(piece, 0, &texture, &x, &y, &w, &h)) << piece;
    const auto px = static_cast<uint32_t>((x + w / 2) * 2), py = static_cast<uint32_t>((y + h / 2) * 2);
    return &rgba[(static_cast<size_t>(py) * width + px) * 4];
  };
  for (const int32_t piece : {497, 498, 499}) {
    const uint8_t* p = middle(piece);
    EXPECT_GT(std::min({p[0], p[1], p[2]}), 180) << "piece " << piece << " is light";
  }
  const uint8_t* cursor = middle(501);
  EXPECT_GT(cursor[2], cursor[0] + 60) << "the cursor row stays blue";
}

// A window's body hides what lies behind it: the title's logo must not show through the save list
// or a question (type 5), a captioned list (6), the explanation strip (7) or the talk window (10).
TEST_F(SampleArtFrames, WindowBodiesHideWhatLiesBehindThem) {
  const float light[4] = {1.0f, 0.9f, 0.5f, 1.0f};
  for (int32_t type : {5, 6, 7, 10}) {
    SCOPED_TRACE(type);
    WndObject* win = nullptr;
    TextureRecord* onBlack = paintFramed(type, 20, 40, 280, 160, &win);
    ASSERT_NE(onBlack, nullptr);
    wndDestroy(win);
    TextureRecord* onLight = paintFramed(type, 20, 40, 280, 160, &win, light);
    ASSERT_NE(onLight, nullptr);
    wndDestroy(win);
    for (const auto& [x, y] : {std::pair{160, 120}, std::pair{100, 150}}) {
      const gputest::Rgba a = canvasPixel(onBlack, x, y), b = canvasPixel(onLight, x, y);
      EXPECT_TRUE(a.b > 50 && a.b > a.r + 20) << "body at " << x << "," << y;
      EXPECT_LE(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), 3) << "at " << x << "," << y;
    }
    gptRelease(onBlack);
    gptRelease(onLight);
  }
}

// The lists' cursor is a gold arrow which, swaying 3 pixels either way, points at the cursor row from
// outside the list's frame and stays on the screen: the place list's frame (type 6) stands 18 from the
// screen's edge, its rows at the frame's content edge.
TEST_F(SampleArtFrames, TheListCursorIsAGoldArrowLeftOfTheListsBorderAndOnTheScreen) {
  const WndListCursorRes* cursor = wndResGetListCursor();
  ASSERT_NE(cursor, nullptr);
  const std::vector<uint8_t> bytes = qvtools::sampleInterfaceSheet(kUiSpriteFrameTexture);
  std::vector<uint8_t> rgba;
  const auto width = static_cast<int32_t>(decodeSheet(bytes, rgba));
  ASSERT_NE(width, 0);
  // The painted columns of the cursor's cell (stored at twice the layout pixels), and its colours.
  float first = 1e9f, last = -1e9f;
  size_t painted = 0, gold = 0, magenta = 0;
  for (auto sy = static_cast<int32_t>(cursor->y * 2); sy < static_cast<int32_t>((cursor->y + cursor->h) * 2); ++sy)
    for (auto sx = static_cast<int32_t>(cursor->x * 2); sx < static_cast<int32_t>((cursor->x + cursor->w) * 2); ++sx) {
      const uint8_t* p = &rgba[(static_cast<size_t>(sy) * width + sx) * 4];
      if (p[3] < 40) continue;
      ++painted;
      first = std::min(first, sx * 0.5f - cursor->x);
      last = std::max(last, sx * 0.5f + 0.5f - cursor->x);
      gold += p[0] > 200 && p[1] > 170 && p[2] < 120;
      magenta += p[0] > 200 && p[2] > 200 && p[1] < 100;
    }
  ASSERT_GT(painted, 0u);
  EXPECT_GT(gold, painted / 3) << "a gold arrow";
  EXPECT_EQ(magenta, 0u);
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.frameType = 6;
  desc.x = 18.0f;
  desc.w = 288.0f;
  desc.h = 200.0f;
  WndObject* list = wndCreate(&desc);
  ASSERT_NE(list, nullptr);
  const float client = wndGetContentX(list);
  EXPECT_GE(client + cursor->offsetX + first - 3.0f, 0.0f) << "on the screen";
  EXPECT_LE(client + cursor->offsetX + last + 3.0f, 18.0f) << "left of the frame's border";
  wndDestroy(list);
}

// The frames cut from boxes far out on the sheet: the explanation strip (type 7), the speaker's name
// plate (9) and the talk window (10) draw an outline round their body.
// The screens write their heads on the captioned frame's band in text colour 13, a dark blue: the
// band is light, so they read.
TEST_F(SampleArtFrames, TheCaptionBandIsLightUnderTheDarkHeads) {
  WndObject* win = nullptr;
  TextureRecord* canvas = paintFramed(6, 40, 40, 240, 160, &win);
  ASSERT_NE(win, nullptr);
  ASSERT_NE(canvas, nullptr);
  const int head[3] = {37, 42, 100};
  for (const int x : {60, 160, 260})
    for (const int y : {46, 52, 58}) {
      const gputest::Rgba p = canvasPixel(canvas, x, y);
      EXPECT_GT(p.r + p.g + p.b, 3 * 170) << "band at " << x << "," << y;
      EXPECT_GT(std::abs(p.r - head[0]) + std::abs(p.g - head[1]) + std::abs(p.b - head[2]), 300);
    }
  gptRelease(canvas);
  wndDestroy(win);
}

TEST_F(SampleArtFrames, FramesFarOnTheSheetDrawAnOutlineRoundTheirBody) {
  using Point = std::pair<int, int>;
  const auto edge = [](const gputest::Rgba& p) { return p.r > 150 && p.b > 150 && p.b + 5 >= p.r; };
  const auto body = [](const gputest::Rgba& p) { return p.b > 50 && p.b > p.r + 20 && p.r < 100; };
  const auto plate = [](const gputest::Rgba& p) { return p.r > 200 && p.r > p.b + 20; };
  const struct {
    int32_t type;
    float x, y, w, h;
    std::vector<Point> edges, bodies;
    bool lightBody;
  } cases[] = {
      // The strip's outline stands 8 rows above its foot (the key guide's icons reach up there).
      {7, 40, 40, 240, 160, {{41, 120}, {278, 120}, {160, 190}}, {{160, 120}, {50, 182}, {270, 60}}, false},
      {9, 40, 40, 120, 40, {{41, 60}, {158, 60}, {100, 79}}, {{100, 60}, {50, 50}, {150, 70}}, true},
      {10, 20, 40, 280, 160, {{21, 120}, {298, 120}, {160, 41}, {30, 41}, {160, 198}}, {{160, 120}, {60, 60}, {280, 180}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    WndObject* win = nullptr;
    TextureRecord* canvas = paintFramed(c.type, c.x, c.y, c.w, c.h, &win);
    ASSERT_NE(win, nullptr);
    ASSERT_NE(canvas, nullptr);
    for (const auto& [x, y] : c.edges) EXPECT_TRUE(edge(canvasPixel(canvas, x, y))) << "outline at " << x << "," << y;
    for (const auto& [x, y] : c.bodies)
      EXPECT_TRUE(c.lightBody ? plate(canvasPixel(canvas, x, y)) : body(canvasPixel(canvas, x, y)))
          << "body at " << x << "," << y;
    const Point outside{static_cast<int>(c.x + c.w) + 8, static_cast<int>(c.y) + 10};
    EXPECT_EQ(canvasPixel(canvas, outside.first, outside.second).b, 0) << "outside";
    gptRelease(canvas);
    wndDestroy(win);
  }
}

// The selected row's bar: its three pieces cut from the strip on the frame sheet, blue with a cyan rim.
TEST_F(SampleArtFrames, SelectionBarDrawsItsStripBehindTheRow) {
  const auto blue = [](const gputest::Rgba& p) { return p.b > 200 && p.r < 100 && p.g < 130; };
  const auto cyan = [](const gputest::Rgba& p) { return p.g > 150 && p.b > 150 && p.r < 100; };
  const float black[4] = {0, 0, 0, 1};
  TextureRecord* canvas = beginCanvas(320, 240, black);
  ASSERT_NE(canvas, nullptr);
  ASSERT_EQ(gameWndSelectionBarDraw(nullptr, 20, 100, 0, 280, 0, 1.0f), 1);
  endCanvas();
  // Rows 96 to 128, from x 21 to 299: left cap, stretched middle, right cap.
  for (int x : {40, 160, 250, 290}) {
    EXPECT_TRUE(blue(canvasPixel(canvas, x, 112))) << "bar at " << x;
    EXPECT_TRUE(cyan(canvasPixel(canvas, x, 97))) << "rim at " << x;
  }
  EXPECT_EQ(canvasPixel(canvas, 160, 90).b, 0) << "above the bar";
  EXPECT_EQ(canvasPixel(canvas, 160, 132).b, 0) << "below the bar";
  gptRelease(canvas);
}

// The explanation strip (type 7) is its light outline round a plain body: no other piece's rule
// crosses it, and its last 8 rows are clear, where the key guide's icons under it reach up. Its page
// windows (type 8) draw no frame.
TEST_F(SampleArtFrames, TheExplanationStripIsPlainInsideItsOutlineAndItsPagesDrawNoFrame) {
  const auto light = [](const gputest::Rgba& p) { return p.r > 150 && p.g > 150 && p.b > 150; };
  const auto body = [](const gputest::Rgba& p) { return p.b > 50 && p.b > p.r + 20 && p.r < 100 && p.g < 150; };
  WndObject* win = nullptr;
  TextureRecord* canvas = paintFramed(7, 20, 40, 280, 64, &win);
  ASSERT_NE(win, nullptr);
  ASSERT_NE(canvas, nullptr);
  const CanvasImage strip = readCanvas(canvas);
  gptRelease(canvas);
  wndDestroy(win);
  // Window rows: outline 0-3 and 53-56, clear 56-64.
  enum Kind { kLight, kBody, kClear };
  const struct {
    int x, y;
    Kind kind;
  } points[] = {{160, 41, kLight}, {160, 46, kBody}, {160, 52, kBody},  {160, 62, kBody},
                {160, 74, kBody},  {160, 90, kBody}, {160, 94, kLight}, {21, 62, kLight},
                {243, 62, kBody},  {270, 74, kBody}, {270, 62, kBody},   {298, 62, kLight},
                {160, 98, kClear}, {160, 102, kClear}, {21, 100, kClear}};
  for (const auto& p : points) {
    const gputest::Rgba c = strip.at(p.x, p.y);
    if (p.kind == kClear) {
      EXPECT_EQ(c.r + c.g + c.b, 0) << "clear at " << p.x << "," << p.y;
      continue;
    }
    EXPECT_TRUE(p.kind == kLight ? light(c) : body(c)) << (p.kind == kLight ? "outline" : "body") << " at " << p.x << ","
                                                     << p.y;
  }

  canvas = paintFramed(8, 20, 40, 280, 64, &win);
  ASSERT_NE(win, nullptr);
  ASSERT_NE(canvas, nullptr);
  const CanvasImage page = readCanvas(canvas);
  gptRelease(canvas);
  wndDestroy(win);
  for (const auto& [x, y] : {std::pair{21, 41}, std::pair{160, 72}, std::pair{298, 102}}) {
    const gputest::Rgba p = page.at(x, y);
    EXPECT_EQ(p.r + p.g + p.b, 0) << "page window at " << x << "," << y;
  }
}

// The list bars as the lists draw them: the world map's row bar is a dark band with a cyan rule along
// its foot and a short cyan tick rising at its left end, no outline; the standard bar, the cursor's
// row, is a blue plate outlined all round its 32 rows, its fill centred on the row's middle where the
// row's letters stand.
TEST_F(SampleArtFrames, TheListBarsArePlatesAndTheCursorRowsFillsItsWholeRow) {
  const auto light = [](const gputest::Rgba& p) { return p.r > 150 && p.g > 150 && p.b > 150; };
  const auto blue = [](const gputest::Rgba& p) { return p.b > 200 && p.r < 90 && p.g < 130; };
  uiSpriteTableReset();
  uiSpriteTableInit();
  const float black[4] = {0, 0, 0, 1};
  TextureRecord* canvas = beginCanvas(320, 240, black);
  ASSERT_NE(canvas, nullptr);
  EXPECT_TRUE(uiDrawBar3C(20, 120, 0, 1.0f, 280));
  EXPECT_TRUE(uiDrawBar3Std(20, 170, 0, 1.0f, 280));
  endCanvas();
  const CanvasImage bars = readCanvas(canvas);
  gptRelease(canvas);
  uiSpriteTableReset();
  // The row bar, rows 120 to 144 from x 20 to 300.
  const auto cyan = [](const gputest::Rgba& p) { return p.g > 150 && p.b > 150 && p.r < 100; };
  const auto band = [](const gputest::Rgba& p) { return p.b >= 20 && p.b > p.r + 5 && p.r < 60 && p.g < 60; };
  EXPECT_FALSE(light(bars.at(21, 132))) << "an outline at the row bar's left end";
  EXPECT_TRUE(cyan(bars.at(23, 140))) << "row bar's tick";
  for (const int x : {40, 160, 290}) EXPECT_TRUE(cyan(bars.at(x, 143))) << "row bar's rule at " << x;
  for (const auto& [x, y] : {std::pair{21, 132}, std::pair{160, 121}, std::pair{160, 132}, std::pair{299, 132}})
    EXPECT_TRUE(band(bars.at(x, y))) << "row bar's inside at " << x << "," << y;
  // The standard bar, rows 170 to 202.
  for (const auto& [x, y] : {std::pair{160, 171}, std::pair{160, 200}, std::pair{280, 200}, std::pair{21, 186},
                             std::pair{299, 186}})
    EXPECT_TRUE(light(bars.at(x, y))) << "standard bar's edge at " << x << "," << y;
  for (const int x : {40, 160, 290}) {
    int first = -1, last = -1;
    for (int y = 168; y < 205; ++y) {
      if (!blue(bars.at(x, y))) continue;
      if (first < 0) first = y;
      last = y;
    }
    EXPECT_LE(first, 175) << "standard bar's fill from its top at " << x;
    EXPECT_GE(last, 196) << "standard bar's fill to its foot at " << x;
    EXPECT_NEAR((first + last) * 0.5, 185.5, 1.0) << "standard bar's fill centred at " << x;
  }
}

// The window icons the sample's runs draw (the camp menu's log lists most of them; the battles add
// the enemies' category marks, the status icons of the pop-ups and the level change's arrows, the
// world map its badges, the settings the slider's ends): none is a tile that only carries its number
// or its colour, each shows a mark on its face, and no two of them look alike. The link badge the
// formation board writes a bond level on is a gold ring round a dark middle, with no digits of its own
// under the level.
TEST(SampleArtIcons, EveryIconTheSampleShowsIsDrawnAsWhatItStandsForAndNoTwoLookAlike) {
  const std::pair<int32_t, int32_t> used[] = {
      {1, 2},     {5, 27},    {30, 59},   {60, 97},   {103, 107}, {108, 138}, {139, 144},
      {182, 182}, {186, 186}, {193, 193}, {201, 213}, {216, 217}, {232, 235}, {241, 242}, {280, 290}, {292, 296},
      {298, 299}, {301, 301}, {303, 303}, {307, 307}, {313, 313}, {318, 318}, {325, 333},
      {352, 353}};
  std::vector<int32_t> icons;
  for (const auto& [first, last] : used)
    for (int32_t n = first; n <= last; ++n) {
      icons.push_back(n);
      const std::string art = qvtools::sampleIconArt(n);
      EXPECT_FALSE(art.empty()) << n;
      EXPECT_NE(art, "numbered tile") << n;
      EXPECT_NE(art, "colour tile") << n;
    }
  EXPECT_EQ(qvtools::sampleIconArt(62), "attack badge");
  EXPECT_EQ(qvtools::sampleIconArt(73), "attack word");
  EXPECT_EQ(qvtools::sampleIconArt(103), "status: poison");
  EXPECT_EQ(qvtools::sampleIconArt(233), "formation slot 2");
  const std::vector<uint8_t> bytes = qvtools::sampleIconSheet();
  std::vector<uint8_t> rgba;
  ASSERT_NE(decodeSheet(bytes, rgba), 0u);
  // An icon's stored pixels, RGBA packed into one word each.
  const auto cell = [&](int32_t n) {
    GameWndIconPlace place;
    std::vector<uint32_t> px;
    if (!gameWndIconPlace(n, &place)) return px;
    for (auto y = static_cast<size_t>(place.y * 2); y < static_cast<size_t>((place.y + place.h) * 2); ++y)
      for (auto x = static_cast<size_t>(place.x * 2); x < static_cast<size_t>((place.x + place.w) * 2); ++x) {
        const uint8_t* p = &rgba[(y * qvtools::kSampleIconSheetWidth + x) * 4];
        px.push_back(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | p[2] << 8 | p[3]);
      }
    return px;
  };
  std::map<int32_t, std::vector<uint32_t>> cells;
  for (const int32_t n : icons) {
    cells[n] = cell(n);
    std::map<uint32_t, size_t> colours;
    for (const uint32_t c : cells[n]) ++colours[c];
    size_t most = 0;
    for (const auto& [c, count] : colours) most = std::max(most, count);
    // A mark on the face: no single colour (the clear corners included) covers nine tenths of it.
    EXPECT_LT(most * 10, cells[n].size() * 9) << "icon " << n << " is one flat colour";
  }
  for (size_t i = 0; i < icons.size(); ++i)
    for (size_t j = i + 1; j < icons.size(); ++j) {
      const std::vector<uint32_t>&a = cells[icons[i]], &b = cells[icons[j]];
      if (a.size() != b.size()) continue;
      size_t differ = 0;
      for (size_t k = 0; k < a.size(); ++k) differ += a[k] != b[k] ? 1 : 0;
      EXPECT_GT(differ * 50, a.size()) << "icons " << icons[i] << " and " << icons[j] << " look alike";
    }
  EXPECT_EQ(qvtools::sampleIconArt(313), "link badge");
  GameWndIconPlace place;
  ASSERT_TRUE(gameWndIconPlace(313, &place));
  const auto at = [&](float lx, float ly) {
    const size_t x = static_cast<size_t>((place.x + lx) * 2), y = static_cast<size_t>((place.y + ly) * 2);
    return &rgba[(y * qvtools::kSampleIconSheetWidth + x) * 4];
  };
  // The middle, where the level's digit stands, is dark all over; the ring is gold.
  for (float ly = 10; ly < 22; ly += 1)
    for (float lx = 10; lx < 22; lx += 1) {
      const uint8_t* p = at(lx, ly);
      EXPECT_LT(p[0] + p[1] + p[2], 200) << lx << "," << ly;
    }
  const uint8_t* ring = at(16, 3.5f);
  EXPECT_GT(ring[0], 180);
  EXPECT_GT(ring[1], 140);
  EXPECT_LT(ring[2], 120);
  EXPECT_EQ(at(0.5f, 0.5f)[3], 0) << "clear outside the ring";
}

// The icons no screen shows stay plain tiles, dim and grey, not the loud colours that would catch the
// eye if one ever strayed onto a screen.
TEST(SampleArtIcons, AnIconNoScreenShowsIsADimGreyTile) {
  const std::vector<uint8_t> bytes = qvtools::sampleIconSheet();
  std::vector<uint8_t> rgba;
  ASSERT_NE(decodeSheet(bytes, rgba), 0u);
  int32_t plain = 0;
  for (int32_t n = 1; n <= kGameWndIconCount; ++n) {
    GameWndIconPlace place;
    if (!gameWndIconPlace(n, &place) || qvtools::sampleIconArt(n) != "colour tile") continue;
    ++plain;
    const size_t x = static_cast<size_t>((place.x + place.w / 2) * 2), y = static_cast<size_t>((place.y + place.h / 2) * 2);
    const uint8_t* p = &rgba[(y * qvtools::kSampleIconSheetWidth + x) * 4];
    EXPECT_LT(std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}), 30) << "icon " << n << " is grey";
    EXPECT_LT(p[0] + p[1] + p[2], 240) << "icon " << n << " is dim";
  }
  EXPECT_GT(plain, 50) << "most of the sheet's places are shown by no screen";
}

TEST(WndSelectionBar, EndsShortOfAScrollBar) {
  WndObject plain;
  EXPECT_FLOAT_EQ(gameWndSelectionBarRight(&plain, 100, 300), 399.0f);
  WndObject list;
  list.style = kWndStyleList | kWndStyleScrollBar;
  EXPECT_FLOAT_EQ(gameWndSelectionBarRight(&list, 100, 300), 389.0f);
  WndObject bar;
  bar.style = kWndStyleScrollBar;
  EXPECT_FLOAT_EQ(gameWndSelectionBarRight(&bar, 100, 300), 399.0f) << "a scroll bar without a list";
  bar.frame.linkedList = &list;
  EXPECT_FLOAT_EQ(gameWndSelectionBarRight(&bar, 100, 300), 389.0f);
}

struct GaugeQuad {
  float x0, x1, r, a;
};
std::vector<GaugeQuad> gGaugeQuads;
bool recordGauge(int32_t, const PrimVertex* v, int32_t, TextureRecord*) {
  gGaugeQuads.push_back({v[0].x, v[2].x, v[0].r, v[0].a});
  return true;
}
bool gaugeNoDrawEx(int32_t, const PrimVertexEx*, int32_t, TextureRecord*) { return true; }
int32_t gaugeNoSprite(const PrimSprite*, float, float, float) { return 1; }
void gaugeIgnore(int32_t) {}

// The track takes the empty colour over the whole width, the filled part the full colour over the
// fraction; a fraction out of 0..1 or not a number stays inside the track.
TEST(WndGauge, FillsItsFractionOverTheTrackInTheTwoColours) {
  const UiPrimOps recorder = {recordGauge, gaugeNoDrawEx, gaugeNoSprite, gaugeIgnore, gaugeIgnore, gaugeIgnore};
  uiSetPrimOps(&recorder);
  const GameWndColour full{1, 0, 0, 1}, empty{0, 0, 1, 0.5f};
  struct Case {
    float fraction;
    size_t quads;
    float filled;
  };
  for (const Case& c : {Case{0.25f, 2, 50}, Case{2.0f, 2, 200}, Case{-1.0f, 1, 0}, Case{std::nanf(""), 1, 0}}) {
    gGaugeQuads.clear();
    EXPECT_TRUE(gameWndGaugeDraw(10, 20, 0, 200, 8, c.fraction, full, empty, 0.5f)) << c.fraction;
    ASSERT_EQ(gGaugeQuads.size(), c.quads) << c.fraction;
    EXPECT_FLOAT_EQ(gGaugeQuads[0].x1 - gGaugeQuads[0].x0, 200.0f);
    EXPECT_FLOAT_EQ(gGaugeQuads[0].r, 0.0f);
    EXPECT_FLOAT_EQ(gGaugeQuads[0].a, 0.25f);
    if (c.quads == 2) {
      EXPECT_FLOAT_EQ(gGaugeQuads[1].x0, 10.0f);
      EXPECT_FLOAT_EQ(gGaugeQuads[1].x1 - gGaugeQuads[1].x0, c.filled) << c.fraction;
      EXPECT_FLOAT_EQ(gGaugeQuads[1].r, 1.0f);
      EXPECT_FLOAT_EQ(gGaugeQuads[1].a, 0.5f);
    }
  }
  EXPECT_FALSE(gameWndGaugeDraw(10, 20, 0, 0, 8, 0.5f, full, empty, 1.0f));
  uiSetPrimOps(nullptr);
}

}  // namespace
