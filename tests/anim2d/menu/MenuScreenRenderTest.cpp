// A menu screen painted on the headless GL context: the banner with its title and plates, the command
// wheel and the animated backdrop behind it, over the project's sample interface sheets and example
// sprite animation, compared with the stored reference picture made by this project.
// QV_UPDATE_GOLDEN=1 writes this run's picture as the reference instead.

#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../graphics/prim/PrimFixture.h"
#include "PngRead.h"
#include "SampleInterfaceArt.h"
#include "SsaWriter.h"
#include "anim2d/menu/UiMenuDetail.h"
#include "anim2d/ssa/SsaData.h"
#include "anim2d/ssa/SsaPlayer.h"
#include "anim2d/ssa/SsaPrograms.h"
#include "anim2d/ssa/SsaSystem.h"
#include "anim2d/ssa/SsaWork.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/Surface.h"
#include "graphics/matrix/MatrixStack.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TextureObject.h"
#include "graphics/texture/TexturePool.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/common/UiMenuCommand.h"
#include "ui/common/UiMenuFrame.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiSprite.h"

namespace {

constexpr int kW = 960, kH = 544, kScale = 2;

std::map<int32_t, TextureRecord*>& sheets() {
  static std::map<int32_t, TextureRecord*> s;
  return s;
}
TextureRecord* sheetOf(int32_t n) {
  auto it = sheets().find(n);
  return it != sheets().end() ? it->second : nullptr;
}
float rate60() { return 60.0f; }

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

bool writePng(const std::string& path, const Picture& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(p.width);
  image.height = static_cast<png_uint_32>(p.height);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, p.rgba.data(), 0, nullptr) != 0;
}

// Every channel within `tolerance`, except at most `outliers` of the pixels (edges that land on a
// half texel under another driver).
::testing::AssertionResult matchesReference(const Picture& picture, const std::string& name, int tolerance,
                                            double outliers) {
  const std::string golden = std::string(QV_MENU_GOLDEN_DIR) + "/" + name + ".png";
  const char* update = std::getenv("QV_UPDATE_GOLDEN");
  if (update != nullptr && update[0] == '1') {
    if (!writePng(golden, picture)) return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess();
  }
  const std::string actual = (std::filesystem::temp_directory_path() / (name + ".actual.png")).string();
  qvtest::PngImage expected;
  if (!qvtest::readPng(golden, expected)) {
    writePng(actual, picture);
    return ::testing::AssertionFailure() << "no reference " << golden << "; this run's is " << actual;
  }
  if (expected.width != static_cast<uint32_t>(picture.width) ||
      expected.height != static_cast<uint32_t>(picture.height))
    return ::testing::AssertionFailure() << name << ": the reference has another size";
  size_t bad = 0;
  int worst = 0;
  for (size_t i = 0; i < picture.rgba.size(); i += 4) {
    int d = 0;
    for (size_t c = 0; c < 4; ++c) d = std::max(d, std::abs(int(picture.rgba[i + c]) - int(expected.rgba[i + c])));
    worst = std::max(worst, d);
    if (d > tolerance) ++bad;
  }
  const size_t pixels = picture.rgba.size() / 4;
  if (static_cast<double>(bad) > outliers * static_cast<double>(pixels)) {
    writePng(actual, picture);
    return ::testing::AssertionFailure() << name << ": " << bad << " of " << pixels << " pixels differ (worst "
                                         << worst << "); this run's is " << actual;
  }
  return ::testing::AssertionSuccess();
}

class MenuScreenRender : public primtest::PrimTest {
 protected:
  void SetUp() override {
    PrimTest::SetUp();
    ASSERT_EQ(mlMemory::Setup(4u << 20, 256, 8u << 20, 256), 0);
    const size_t size = wndGetWorkSize();
    storage_.reset(new uint8_t[size + 64]);
    WndInitParams params;
    params.block = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(storage_.get()) + 63) & ~uintptr_t{63});
    params.size = size;
    params.interfaceHeap = mlGetInterfaceHeap();
    params.resourceHeap = mlGetResourceHeap();
    ASSERT_TRUE(wndInit(params));
    // The sprite animations draw through the matrix stacks, as the game's 2D phase sets them.
    grMatrixInit();
    grMatrixSetupStack(kGrMatrixProjection, stacks_[0], 8);
    grMatrixSetupStack(kGrMatrixModelView, stacks_[1], 8);
    frameRateSetSource(rate60);
    loadSheets();
    SsaSystemConfig config;
    ssaSystemConfigInit(&config);
    ASSERT_TRUE(ssaWorkBlockInit(kSsaWorkBlockSize, true));
    ssaWorkBlockConfigure(&config);
    ssaSystemUseGpu(&config, grGetContext(), grGetShaderPatcher());
    ASSERT_EQ(ssaSystemInit(&config), kSsaDone);
    ssaStarted_ = true;
    const std::vector<uint8_t> texels = qvtools::ssaExampleTexture();
    ASSERT_EQ(grTextureCreateRaw(&ssaTexture_, "menu", 64, 64, texels.data(), kGrMemKindTexture), 0);
    // The example circles its origin; a menu backdrop is laid out in screen space, so its top parts
    // are moved to (600, 300).
    qvtools::SsaWriterDocument doc = qvtools::ssaExampleAnimation();
    for (qvtools::SsaWriterPart& part : doc.parts) {
      if (part.parentId.value_or(-2) != -1) continue;
      for (auto [track, offset] : {std::pair{kSsaPosX, 600}, std::pair{kSsaPosY, 300}}) {
        auto& keys = part.values[track].keys;
        if (keys.empty()) keys.push_back({});
        for (auto& key : keys) key.value += offset * static_cast<int32_t>(doc.scale);
      }
    }
    ssaBytes_ = qvtools::writeSsa(doc);
    ASSERT_EQ(player_.Setup(1, 1), kSsaDone);
    ASSERT_EQ(player_.LoadBank(0, ssaBytes_.data(), static_cast<uint32_t>(ssaBytes_.size())), kSsaDone);
    player_.SetTexture(0, grTextureGetGpu(&ssaTexture_), 64, 64);
    uiMenuDetailSetPlayer(&player_);
  }
  void TearDown() override {
    uiMenuDetailSetPlayer(nullptr);
    wndDestroyAll();
    wndTerm();
    player_.Release();
    if (ssaStarted_) {
      ssaSystemTerm();
      ssaWorkBlockTerm();
    }
    grTextureDestroy(&ssaTexture_);
    uiSpriteSetHost(UiSpriteHost{});
    uiSpriteTableReset();
    for (auto& [n, t] : sheets()) gptRelease(t);
    sheets().clear();
    frameRateSetSource(nullptr);
    mlMemory::Release();
    PrimTest::TearDown();
  }

  // The sheets the banner, plate, wheel and title sprites lie on.
  void loadSheets() {
    for (int32_t n = 235; n <= 460; ++n) {
      int32_t texture = 0;
      float x = 0, y = 0, w = 0, h = 0;
      if (!uiSpriteLayout(n, 0, &texture, &x, &y, &w, &h) || sheets().count(texture) != 0) continue;
      const std::vector<uint8_t> tid = qvtools::sampleInterfaceSheet(texture);
      if (tid.empty()) continue;
      TextureRecord* t = gptSetupTidFromMemory("sheet", tid.data(), static_cast<uint32_t>(tid.size()));
      ASSERT_NE(t, nullptr) << texture;
      sheets()[texture] = t;
    }
    for (auto& [n, t] : sheets()) {
      for (int i = 0; i < 5000 && texPoolGetState(t) != 2; ++i) {
        gptUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_EQ(texPoolGetState(t), 2) << n;
    }
    UiSpriteHost host;
    host.globalTexture = sheetOf;
    uiSpriteSetHost(host);
    uiSpriteTableReset();
    uiSpriteTableInit();
  }

  std::unique_ptr<uint8_t[]> storage_;
  Matrix44 stacks_[2][8];
  bool ssaStarted_ = false;
  TextureObject ssaTexture_{};
  std::vector<uint8_t> ssaBytes_;
  SsaPlayer player_;
};

TEST_F(MenuScreenRender, TheBannerWheelAndBackdropMatchTheReference) {
  WndObject* backdrop = uiMenuDetailCreate();
  WndObject* wheel = uiMenuCommandCreate();
  ASSERT_NE(backdrop, nullptr);
  ASSERT_NE(wheel, nullptr);
  wndPlaceAfter(wheel, backdrop);
  uiMenuCommandClear(wheel);
  for (int32_t id : {6, 7, 15, 16, 17}) uiMenuCommandAdd(wheel, id);
  uiMenuCommandOpen(wheel, 15, true);
  WndObject* frame = uiMenuFrameCreate(2, 2);
  ASSERT_NE(frame, nullptr);
  for (int i = 0; i < 25; ++i) {
    wndTickAll();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);  // ends the frame: the next tick is taken
    primFlush();
  }
  wndTickAll();
  wndUpdateAll(60.0f);
  const float black[4] = {0.1f, 0.1f, 0.15f, 1};
  TextureRecord* canvas = beginCanvas(kW, kH, black);
  ASSERT_NE(canvas, nullptr);
  grMatrixMode(kGrMatrixProjection);
  grMatrixLoadIdentity();
  grMatrixOrtho(0.0f, static_cast<float>(kW), static_cast<float>(kH), 0.0f, -1.0f, 1.0f);
  grMatrixMode(kGrMatrixModelView);
  grMatrixLoadIdentity();
  wndDrawAll(60.0f);
  endCanvas();

  // Read back once, box-averaged down, rows put top first (the surface is drawn y up).
  const LibWinTexture* t = canvas->surface->GetTexture(0)->texture;
  const std::vector<uint8_t> pixels = gputest::readTexture(t);
  const int tw = static_cast<int>(t->width), th = static_cast<int>(t->height);
  Picture picture;
  picture.width = kW / kScale;
  picture.height = kH / kScale;
  picture.rgba.assign(static_cast<size_t>(picture.width) * picture.height * 4, 0);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int dy = 0; dy < kScale; ++dy)
          for (int dx = 0; dx < kScale; ++dx)
            sum += pixels[(static_cast<size_t>(th - 1 - (y * kScale + dy)) * tw + x * kScale + dx) * 4 + c];
        picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4 + c] = static_cast<uint8_t>(sum / (kScale * kScale));
      }
  gptRelease(canvas);
  EXPECT_TRUE(matchesReference(picture, "menu_screen", 24, 0.01));
}

}  // namespace
