// Marked-up text drawn on the headless GL context with the sample system font: two colours, an icon
// and a number, compared with the project's stored reference picture. Setting QV_WRITE_REFERENCE
// writes the picture anew.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../../graphics/prim/PrimFixture.h"
#include "../../graphics/texture/TextureFixtures.h"
#include "../UiFixture.h"
#include "PngRead.h"
#include "SampleFont.h"
#include "graphics/gpu/Surface.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "platform/display/Picture.h"
#include "ui/common/UiTransitions.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndSystemWork.h"
#include "ui/core/WndTransition.h"
#include "ui/font/WndFont.h"
#include "ui/text/WndText.h"

namespace {

// Checks drawn window text both as finished pixels and as primitives on their way to the batcher.
// The fixture sets up the graphics base, then the window system, then a font in slot 0, and routes
// text to the batcher; teardown undoes this in reverse. The picture test renders one window into a
// canvas, counts pixels by colour and compares the result with a PNG. The transition test puts a
// counting sink in the batcher's place, so it can check primitives and their alpha without reading
// a canvas back.
constexpr int kTextDrawWidth = 320;
constexpr int kTextDrawHeight = 96;
constexpr int kTextDrawTolerance = 40;  // per channel, for differences in rasterisation between drivers
// Share of the picture's pixels that may exceed the tolerance: 0.01 x 320 x 96 is 307.2, which the
// cast in the check cuts to 307.
constexpr double kTextDrawAllowedOff = 0.01;

class TextDraw : public primtest::PrimTest {
 protected:
  void SetUp() override {
    PrimTest::SetUp();
    system_ = std::make_unique<uitest::WindowSystem>(true);
    ASSERT_TRUE(system_->ok());
    std::string error;
    ASSERT_TRUE(qvtools::sampleSystemFont(font_, error)) << error;
    ASSERT_TRUE(wndFontInstall(0, font_.data(), font_.size(), 0, 0, 0));
    wndTextUseBatcher();
  }
  void TearDown() override {
    // The sink goes first, so no text output is still routed to the batcher while the font and the
    // window system are taken down.
    wndSetTextPrimSink(nullptr, nullptr);
    wndFontUninstall(0);
    system_.reset();
    PrimTest::TearDown();
  }

  // Lays the window out, draws its letters into a canvas and reads it back (rows top first).
  std::vector<uint8_t> render(WndObject* win) {
    wndTextUpdate(win, 60.0f);
    wndTextUpdate(win, 60.0f);
    wndFontBeginAll();
    const float clear[4] = {0.1f, 0.1f, 0.15f, 1.0f};
    TextureRecord* canvas = beginCanvas(kTextDrawWidth, kTextDrawHeight, clear);
    EXPECT_NE(canvas, nullptr);
    // ASSERT cannot be used in a function that returns a value, so a missing canvas gives an empty
    // vector, which then fails the caller's size check.
    if (canvas == nullptr) return {};
    wndTextDraw(win);
    endCanvas();
    wndFontFlushAll();
    const LibWinTexture* t = canvas->surface->GetTexture(0)->texture;
    const std::vector<uint8_t> bottomUp = gputest::readTexture(t);
    std::vector<uint8_t> out(bottomUp.size());
    const size_t row = static_cast<size_t>(kTextDrawWidth) * 4;
    // The read-back has its bottom row first, so output row 0 comes from row 95 and output row 95
    // from row 0.
    for (int y = 0; y < kTextDrawHeight; ++y)
      std::copy_n(&bottomUp[static_cast<size_t>(kTextDrawHeight - 1 - y) * row], row, &out[static_cast<size_t>(y) * row]);
    gptRelease(canvas);
    return out;
  }

  // Held by pointer so that TearDown can destroy it before PrimTest::TearDown, which a plain
  // member would outlive.
  std::unique_ptr<uitest::WindowSystem> system_;
  std::vector<uint8_t> font_;
};

TEST_F(TextDraw, MarkedUpTextMatchesTheReferencePicture) {
  // Icon 1: a solid 16 x 16 square from registry texture slot 0.
  const std::vector<uint8_t> tid = texturetest::solidTid(16, 16, {40, 200, 250, 255}, "icon");
  TextureRecord* iconTexture = gptSetupTidFromMemory(nullptr, tid.data(), static_cast<uint32_t>(tid.size()));
  ASSERT_NE(iconTexture, nullptr);
  // The test releases this texture itself, so it must empty the slot first; otherwise the registry
  // would be left with a stale pointer.
  wndGetWork()->registry.textures[0] = iconTexture;
  ASSERT_TRUE(wndResRegisterIcon(1, 0, 0, 0, 16, 16));
  // As bytes these are about (255, 204, 26) and (242, 51, 51), inside the gold and red ranges
  // counted below.
  ASSERT_TRUE(wndSetTextColourRGB(2, 1.0f, 0.8f, 0.1f));
  ASSERT_TRUE(wndSetTextColourRGB(3, 0.95f, 0.2f, 0.2f));

  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "reference";
  desc.frameType = 0;
  desc.x = 8;
  desc.y = 8;
  desc.w = 300;
  desc.h = 80;
  WndObject* win = wndCreate(&desc);
  ASSERT_NE(win, nullptr);
  wndSetFont(win, 0, 0, 0);
  wndSetKerning(win, true);
  // The two #FontColorB tags pop both pushed colours, so " text" is back in the base colour.
  // #FontMove[44,@] moves the pen 44 to the right and keeps its y; #Num sets its digits to the
  // left of the pen, so the move makes the room for "120".
  wndSetText(win, "#FontColor[2]Gold #FontColor[3]Red#FontColorB#FontColorB text#nIcon #Icon[1] and#FontMove[44,@]#Num[120]",
             0, 0, nullptr);
  const std::vector<uint8_t> pixels = render(win);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kTextDrawWidth) * kTextDrawHeight * 4);
  wndDestroy(win);
  wndGetWork()->registry.textures[0] = nullptr;
  gptRelease(iconTexture);

  // The picture holds both text colours and the icon's colour.
  int gold = 0, red = 0, icon = 0;
  // The three ranges exclude one another, and the clear colour, about (26, 26, 38), falls in none.
  // These counts catch a missing colour or icon even when the reference picture is being
  // rewritten.
  for (size_t i = 0; i < pixels.size(); i += 4) {
    const int r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
    gold += r > 200 && g > 150 && b < 80 ? 1 : 0;
    red += r > 200 && g < 90 && b < 90 ? 1 : 0;
    icon += r < 80 && g > 170 && b > 220 ? 1 : 0;
  }
  EXPECT_GT(gold, 20);
  EXPECT_GT(red, 20);
  EXPECT_GT(icon, 150);

  const std::string reference = std::string(QV_UI_TEST_DATA) + "/text_window.png";
  // A run that writes the picture still goes on to read it back, so the comparison below then
  // tests only the PNG round trip.
  if (std::getenv("QV_WRITE_REFERENCE") != nullptr) {
    platform::display::Picture picture;
    picture.width = kTextDrawWidth;
    picture.height = kTextDrawHeight;
    picture.rgba = pixels;
    ASSERT_TRUE(platform::display::writePng(reference, picture));
  }
  qvtest::PngImage want;
  ASSERT_TRUE(qvtest::readPng(reference, want)) << reference;
  ASSERT_EQ(want.width, static_cast<uint32_t>(kTextDrawWidth));
  ASSERT_EQ(want.height, static_cast<uint32_t>(kTextDrawHeight));
  int off = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    // Alpha is left out, and the break counts a pixel once however many of its channels are off.
    for (size_t k = 0; k < 3; ++k) {
      if (std::abs(static_cast<int>(pixels[i + k]) - static_cast<int>(want.rgba[i + k])) > kTextDrawTolerance) {
        ++off;
        break;
      }
    }
  }
  EXPECT_LE(off, static_cast<int>(kTextDrawAllowedOff * kTextDrawWidth * kTextDrawHeight)) << "pixels differing from " << reference;
}

// The prompt's opening: the default transition draws only the fading frame, so a short prompt opens
// as an empty box; the text-carrying one draws the letters with it, at the frame's alpha.
struct TransitionPrims {
  // An alpha of -1 means no textured primitive has arrived; otherwise it is that of the last one's
  // first vertex.
  int textured = 0, plain = 0;
  float letterAlpha = -1.0f;
};
// Tells frame from letters by the texture alone: primitives without one count as frame pieces.
void countPrims(const WndTextPrim& p, void* user) {
  auto* c = static_cast<TransitionPrims*>(user);
  if (p.texture == nullptr) {
    ++c->plain;
    return;
  }
  ++c->textured;
  c->letterAlpha = p.vertices[0].a;
}

TEST_F(TextDraw, AWindowOpeningWithItsTextDrawsTheLettersAtTheFramesAlpha) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "prompt";
  desc.frameType = 1;
  desc.x = 40;
  desc.y = 40;
  desc.w = 120;
  desc.h = 40;
  WndObject* win = wndCreate(&desc);
  ASSERT_NE(win, nullptr);
  wndSetFont(win, 0, 0, 0);
  wndSetText(win, "Save", 0, 0, nullptr);
  wndTextUpdate(win, 60.0f);
  wndTextUpdate(win, 60.0f);
  win->transTimer = 4.5f;  // half of the 9 opening frames
  // Both transitions run on the same window at the same timer value, so what differs in the counts
  // comes from the transition. At 4.5 of 9 frames the expected alpha is 0.5.
  for (const WndTransProc proc : {wndDefTransition, uiTransWithText}) {
    TransitionPrims seen;
    // The sink holds the address of this pass's local counter, so the next pass must replace it,
    // and the batcher is put back after the loop.
    wndSetTextPrimSink(countPrims, &seen);
    wndFontBeginAll();
    EXPECT_EQ(proc(win, 2), 0);
    wndFontFlushAll();
    EXPECT_GT(seen.plain, 0) << "the frame";
    if (proc == wndDefTransition) {
      EXPECT_EQ(seen.textured, 0) << "the default draws the frame alone";
    } else {
      EXPECT_GE(seen.textured, 4) << "a letter each";
      EXPECT_FLOAT_EQ(seen.letterAlpha, 0.5f);
    }
  }
  EXPECT_FLOAT_EQ(wndGetAlpha(win), 1.0f) << "the window keeps its alpha";
  wndTextUseBatcher();
  wndDestroy(win);
}

}  // namespace
