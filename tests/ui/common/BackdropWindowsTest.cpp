// The full-screen windows under a screen's dialogs: the flat veil that dims what lies behind, and the
// facility backdrop that loads its picture from the game archive, fades in once it has arrived, sits
// as a strip or fills the screen, and never holds the screen up when its picture cannot load.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../graphics/device/DeviceFixture.h"
#include "../UiFixture.h"
#include "LogCapture.h"
#include "TempDataFolder.h"
#include "TidWriter.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "platform/os/Clock.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/common/UiBgWindow.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiScreenFade.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiDraw.h"

namespace {

// A recording set of drawing functions stands in for the real one, so the quads and sprites of a
// frame land in global lists that are emptied before the next. The tests read place, size and
// alpha from these lists instead of from pixels. The veil needs just the window system. The
// backdrop also needs a graphics device, the texture pool and a game archive written to a
// temporary folder, and its loads advance when the test pumps them, apart from the window frames.
struct Quad {
  float x0, y0, x1, y1;
  float r, g, b, a;
};
// The sprite is copied as it was at the call, so it can still be examined after the drawing is
// over.
struct Sprite {
  PrimSprite s;
  float x, y;
};
std::vector<Quad> gQuads;
std::vector<Sprite> gSprites;
// -1 stands for no blend mode set yet. Unlike the lists it is not reset by frame, so it keeps the
// last mode set.
int32_t gBlend = -1;

bool recordDraw(int32_t, const PrimVertex* v, int32_t, TextureRecord*) {
  // Vertices 0 and 2 are taken as opposite corners, and the colour of vertex 0 stands for the
  // whole quad.
  gQuads.push_back({v[0].x, v[0].y, v[2].x, v[2].y, v[0].r, v[0].g, v[0].b, v[0].a});
  return true;
}
// Such draws are accepted but not kept, so they do not show up in the quad counts.
bool recordDrawEx(int32_t, const PrimVertexEx*, int32_t, TextureRecord*) { return true; }
int32_t recordSprite(const PrimSprite* s, float x, float y, float) {
  gSprites.push_back({*s, x, y});
  return 1;
}
void recordBlend(int32_t mode) { gBlend = mode; }
void ignore(int32_t) {}
const UiPrimOps kRecorder = {recordDraw, recordDrawEx, recordSprite, recordBlend, ignore, ignore};

void frame() {
  // Emptying the lists first means that whatever they hold afterwards was drawn by this frame
  // alone.
  gQuads.clear();
  gSprites.clear();
  wndTickAll();
  wndUpdateAll(60.0f);
  wndDrawAll(60.0f);
}

class ScreenFade : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = std::make_unique<uitest::WindowSystem>(true);
    ASSERT_TRUE(system_->ok());
    uiSetPrimOps(&kRecorder);
  }
  void TearDown() override {
    // The windows go first, then the recorder is taken out, and the window system is shut down
    // last.
    wndDestroyAll();
    uiSetPrimOps(nullptr);
    system_.reset();
  }
  std::unique_ptr<uitest::WindowSystem> system_;
};

TEST_F(ScreenFade, TheVeilCoversTheScreenRisesWithTheOpeningAndFallsWithTheClosing) {
  WndObject* veil = uiScreenFadeWindowCreate(0.5f, 0.0f, 0.0f, 0.0f);
  ASSERT_NE(veil, nullptr);
  std::vector<float> opening;
  // One quad is expected in each frame, the first included, so the veil has no gap while it opens.
  for (int i = 0; i < 40; ++i) {
    frame();
    ASSERT_EQ(gQuads.size(), 1u) << "frame " << i;
    opening.push_back(gQuads[0].a);
  }
  EXPECT_EQ(gBlend, kPrimBlendAlpha);
  const Quad& q = gQuads[0];
  EXPECT_FLOAT_EQ(q.x0, 0.0f);
  EXPECT_FLOAT_EQ(q.y0, 0.0f);
  EXPECT_FLOAT_EQ(q.x1, wndScaleScreenW(1.0f));
  EXPECT_FLOAT_EQ(q.y1, wndScaleScreenH(1.0f));
  EXPECT_LT(opening.front(), 0.5f) << "the opening starts faint";
  // Equal neighbours are allowed because the alpha stays level once the opening is done; a drop
  // would be a flicker.
  for (size_t i = 1; i < opening.size(); ++i) EXPECT_GE(opening[i], opening[i - 1]);
  EXPECT_FLOAT_EQ(opening.back(), 0.5f) << "open: the stored alpha";

  EXPECT_EQ(uiScreenFadeWindowClose(veil), nullptr);
  float last = 0.5f;
  int frames = 0;
  // The loop ends when the window is gone, or after 120 frames if it never goes. Frames that draw
  // nothing are skipped, and each recorded alpha may not exceed the one before it.
  for (; frames < 120 && wndIsAlive(veil); ++frames) {
    frame();
    if (!gQuads.empty()) {
      EXPECT_LE(gQuads[0].a, last);
      last = gQuads[0].a;
    }
  }
  EXPECT_LT(last, 0.5f);
  EXPECT_FALSE(wndIsAlive(veil)) << "gone once the closing transition is done";
}

TEST_F(ScreenFade, ValuesAreClampedToTheUnitRange) {
  // Creation clamps each value by itself: 2.0 becomes 1, -1.0 becomes 0, 3.0 becomes 1, and 0.25
  // is kept.
  WndObject* veil = uiScreenFadeWindowCreate(2.0f, -1.0f, 0.25f, 3.0f);
  ASSERT_NE(veil, nullptr);
  auto* d = static_cast<UiScreenFadeData*>(uiCommonData(veil));
  ASSERT_NE(d, nullptr);
  EXPECT_FLOAT_EQ(uiScreenFadeGetAlpha(d), 1.0f);
  EXPECT_FLOAT_EQ(uiScreenFadeGetRed(d), 0.0f);
  EXPECT_FLOAT_EQ(uiScreenFadeGetGreen(d), 0.25f);
  EXPECT_FLOAT_EQ(uiScreenFadeGetBlue(d), 1.0f);
  uiScreenFadeSetAlpha(d, -0.5f);
  uiScreenFadeSetColour(d, 0.1f, 7.0f, 0.2f);
  EXPECT_FLOAT_EQ(uiScreenFadeGetAlpha(d), 0.0f);
  EXPECT_FLOAT_EQ(uiScreenFadeGetGreen(d), 1.0f);
  // Setting through a null pointer does nothing, and reading through one gives 0.
  uiScreenFadeSetAlpha(nullptr, 1.0f);
  EXPECT_FLOAT_EQ(uiScreenFadeGetAlpha(nullptr), 0.0f);
}

// A picture of one flat colour as a 32-bit TID.
std::vector<uint8_t> flatTid(uint32_t width, uint32_t height) {
  qvtools::TidDocument doc;
  qvtools::TidWriterImage image;
  image.name = "bg";
  image.width = width;
  image.height = height;
  // Each pixel takes four bytes, so a 960 by 200 picture has 768000. The cast comes first so that
  // the product is worked out in size_t.
  image.data.assign(static_cast<size_t>(width) * height * 4, 0x80);
  doc.images.push_back(image);
  return qvtools::writeTid(doc);
}

// Pictures become textures, so this fixture brings up the device, then the texture pool, then the
// windows, and takes them down in the opposite order. The file system joins in when a test mounts
// an archive.
class Backdrop : public devicetest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(start());
    ASSERT_TRUE(gptInit(kGptRecordCount, nullptr));
    system_ = std::make_unique<uitest::WindowSystem>(true);
    ASSERT_TRUE(system_->ok());
    uiSetPrimOps(&kRecorder);
    frameRateSetSource(nullptr);
  }
  void TearDown() override {
    wndDestroyAll();
    uiSetPrimOps(nullptr);
    // Tests that mounted no archive have no file system to stop. The pump's condition is never
    // met, so it runs for its full 20 milliseconds, and its false result is expected.
    if (files_) {
      pump([] { return false; }, 20000);  // let stopped loads call back
      fsoTerm();
    }
    system_.reset();
    EXPECT_TRUE(gptTerm());
    DeviceTest::TearDown();
  }

  // Call this before creating a backdrop whose picture should load. The flag is set as soon as the
  // file system has started, so TearDown stops it even if binding the archive fails.
  void mountGame(const qvtest::PackFiles& files) {
    ASSERT_TRUE(data_.writePack("data/GAME", files));
    ASSERT_TRUE(fsoInit(nullptr, 0));
    files_ = true;
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeGame, "app0:/data/GAME.CPK", 0, 0, 0));
  }

  // The condition is tested first, so one that already holds costs no update. Texture and file
  // work advance here but the windows do not tick, so a fade cannot start while a test waits. The
  // result is false once the time limit, ten seconds by default, has passed.
  template <typename F>
  bool pump(F done, uint64_t micros = 10000000) {
    const uint64_t limit = platform::os::monotonicMicros() + micros;
    while (!done()) {
      if (platform::os::monotonicMicros() > limit) return false;
      gptUpdate();
      fsoUpdate();
      platform::os::sleepMicros(200);
    }
    return true;
  }

  std::unique_ptr<uitest::WindowSystem> system_;
  qvtest::TempDataFolder data_;
  bool files_ = false;
};

TEST_F(Backdrop, NumbersWithoutAPictureAreReadyAtOnceAndOutOfRangeIsNone) {
  EXPECT_TRUE(uiBgWindowIsReady(nullptr));
  EXPECT_STREQ(uiBgWindowGetPath(1), "/SHOP/bg.tid");
  EXPECT_STREQ(uiBgWindowGetPath(10), "/MENU/LIB/bg.tid");
  // These numbers have no path, yet a window is still made and counts as ready at once, so a
  // screen that waits for its backdrop is not stuck.
  for (int32_t n : {0, 3, 4, 11, 12, -1}) {
    EXPECT_EQ(uiBgWindowGetPath(n), nullptr) << n;
    WndObject* bg = uiBgWindowCreate(n, 0, 0);
    ASSERT_NE(bg, nullptr) << n;
    EXPECT_TRUE(uiBgWindowIsReady(bg)) << n;
    EXPECT_EQ(uiBgWindowGetTexture(bg), nullptr) << n;
    frame();
    EXPECT_TRUE(gSprites.empty()) << n;
    EXPECT_EQ(uiBgWindowClose(bg), 0);
  }
}

TEST_F(Backdrop, AStripPictureSitsAtTheBottomAndFadesInOverTenFrames) {
  mountGame({{"SHOP/bg.tid", flatTid(960, 200)}, {"MISSION/bg.tid", flatTid(1024, 512)}});
  WndObject* strip = uiBgWindowCreate(1, 0, 0);
  WndObject* full = uiBgWindowCreate(2, 0, 0);
  ASSERT_NE(strip, nullptr);
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(uiBgWindowIsReady(strip)) << "the picture is still on its way";
  // Both pictures are waited for before the first frame runs, so the fade can be counted from its
  // very first step.
  ASSERT_TRUE(pump([&] { return uiBgWindowIsReady(strip) && uiBgWindowIsReady(full); }));

  // The fade runs on the ticks, also while the window opens (which draws nothing).
  const auto* d = static_cast<const UiBgWindowData*>(uiCommonData(strip));
  ASSERT_NE(d, nullptr);
  std::vector<float> alphas;
  for (int i = 0; i < 12; ++i) {
    frame();
    // The alpha is read from the window's data because nothing is drawn yet. After frame i it
    // should be (i + 1) / 10: 0.1 at index 0, 0.9 at index 8 and 1 at index 9.
    alphas.push_back(d->alpha);
  }
  EXPECT_NEAR(alphas[0], 0.1f, 1e-5f);
  EXPECT_NEAR(alphas[8], 0.9f, 1e-5f);
  EXPECT_FLOAT_EQ(alphas[9], 1.0f) << "ten frames at 60 frames per second";
  EXPECT_EQ(d->fadedIn, 1);
  for (int i = 0; i < 60 && gSprites.size() < 2; ++i) frame();
  ASSERT_EQ(gSprites.size(), 2u) << "both drawn once open";
  EXPECT_FLOAT_EQ(gSprites[0].s.a, 1.0f);

  const Sprite& s = gSprites[0];
  EXPECT_FLOAT_EQ(s.s.width, 960.0f);
  EXPECT_FLOAT_EQ(s.s.height, 200.0f);
  EXPECT_FLOAT_EQ(s.x, 0.0f);
  // A strip keeps its own height and rests on the bottom edge: 544 - 200 = 344.
  EXPECT_FLOAT_EQ(s.y, 344.0f);
  const Sprite& f = gSprites[1];
  // The 1024 by 512 picture is drawn at 960 by 544, so neither side keeps its own size.
  EXPECT_FLOAT_EQ(f.s.width, 960.0f);
  EXPECT_FLOAT_EQ(f.s.height, 544.0f) << "stretched to the screen";
  EXPECT_FLOAT_EQ(f.y, 0.0f);

  // An alpha set by the caller has to stay: if the fade-in started again, the next frame would
  // raise it above 0.
  uiBgWindowSetAlpha(strip, 0.0f);
  frame();
  EXPECT_FLOAT_EQ(gSprites[0].s.a, 0.0f) << "hidden, and the finished fade-in does not run again";

  // The strip is still open and drawn with alpha 0, so the texture pointer, taken before the
  // close, is what picks out the closing window's sprite.
  TextureRecord* picture = uiBgWindowGetTexture(full);
  ASSERT_NE(picture, nullptr);
  const int32_t readyBefore = gptGetListCount(GptList::Ready);
  uiBgWindowClose(full);
  float last = 1.0f;
  for (int i = 0; i < 120 && wndIsAlive(full); ++i) {
    frame();
    for (const Sprite& drawn : gSprites)
      if (drawn.s.texture == picture) {
        EXPECT_LE(drawn.s.a, last);
        last = drawn.s.a;
      }
  }
  EXPECT_FALSE(wndIsAlive(full));
  EXPECT_LT(last, 1.0f) << "the picture fades out with the closing";
  // The pool gets an update before the count so that the release can go through.
  gptUpdate();
  EXPECT_EQ(gptGetListCount(GptList::Ready), readyBefore - 1) << "released with the window";
}

TEST_F(Backdrop, APictureThatCannotLoadDoesNotHoldTheScreenUp) {
  mountGame({{"SHOP/bg.tid", qvtest::bytesOf("not a picture")}});
  // The capture starts before the windows are made, so a warning from any point of the load is
  // caught.
  qvtest::LogCapture log;
  WndObject* broken = uiBgWindowCreate(1, 0, 0);
  WndObject* missing = uiBgWindowCreate(9, 0, 0);
  ASSERT_NE(broken, nullptr);
  ASSERT_NE(missing, nullptr);
  // No pump has run yet, so this readiness comes from creation itself. The broken picture does
  // exist, so its failure shows after it has been read.
  EXPECT_TRUE(uiBgWindowIsReady(missing)) << "a file that is not there is never requested";
  ASSERT_TRUE(pump([&] { return uiBgWindowIsReady(broken); }));
  EXPECT_TRUE(log.contains("did not load", qv::LogLevel::Warn));
  frame();
  EXPECT_TRUE(gSprites.empty());
}

}  // namespace
