// A menu screen painted on the headless GL context: the banner with its title and plates, the command
// wheel and the animated backdrop behind it, over the project's sample interface sheets and example
// sprite animation, compared with the stored reference picture made by this project.
// QV_UPDATE_GOLDEN=1 writes this run's picture as the reference instead.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../graphics/prim/PrimFixture.h"
#include "DbTableWriter.h"
#include "FakeDbFiles.h"
#include "GstWriter.h"
#include "PngRead.h"
#include "SampleInterfaceArt.h"
#include "SsaWriter.h"
#include "anim2d/menu/UiMenuDetail.h"
#include "anim2d/ssa/SsaData.h"
#include "anim2d/ssa/SsaPlayer.h"
#include "anim2d/ssa/SsaPrograms.h"
#include "anim2d/ssa/SsaSystem.h"
#include "anim2d/ssa/SsaWork.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbInventory.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbState.h"
#include "database/tables/DbTableDefs.h"
#include "database/tables/DbTables.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/Surface.h"
#include "graphics/matrix/MatrixStack.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TextureObject.h"
#include "graphics/texture/TexturePool.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/common/UiItemList.h"
#include "ui/common/UiMenuCommand.h"
#include "ui/common/UiMenuFrame.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiSprite.h"
#include "TextureWait.h"

namespace {

// Painting happens at 960x544 and comparison at 480x272, so small edge differences are averaged
// out first.
constexpr int kW = 960, kH = 544, kMenuScreenRenderScale = 2;

// Loaded sheets by texture number. They live outside the fixture because sheetOf is a free
// function without access to its members; TearDown releases them and empties the map, so the next
// test loads its own.
std::map<int32_t, TextureRecord*>& sheets() {
  static std::map<int32_t, TextureRecord*> s;
  return s;
}
TextureRecord* sheetOf(int32_t n) {
  // Looking up with find keeps unknown numbers out of the map; indexing would insert null records
  // that the wait and release loops would then walk over.
  auto it = sheets().find(n);
  return it != sheets().end() ? it->second : nullptr;
}
// The same 60 is passed to the update and draw calls, so the picture does not depend on how fast
// the test runs.
float rate60() { return 60.0f; }

struct MenuScreenRenderPicture {
  int width = 0, height = 0;
  // Four bytes per pixel without padding between rows, top row first.
  std::vector<uint8_t> rgba;
};

bool menuScreenRenderWritePng(const std::string& path, const MenuScreenRenderPicture& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(p.width);
  image.height = static_cast<png_uint_32>(p.height);
  image.format = PNG_FORMAT_RGBA;
  // The row stride of 0 lets libpng work it out from the width and format, which fits because the
  // rows are tightly packed.
  return png_image_write_to_file(&image, path.c_str(), 0, p.rgba.data(), 0, nullptr) != 0;
}

// Every channel within `tolerance`, except at most `outliers` of the pixels (edges that land on a
// half texel under another driver).
::testing::AssertionResult menuScreenRenderMatchesReference(const MenuScreenRenderPicture& picture, const std::string& name, int tolerance,
                                            double outliers) {
  const std::string golden = std::string(QV_MENU_GOLDEN_DIR) + "/" + name + ".png";
  const char* update = std::getenv("QV_UPDATE_GOLDEN");
  // In this mode nothing is compared, so the test passes whatever was drawn; a value that does not
  // start with 1 leaves the comparison on.
  if (update != nullptr && update[0] == '1') {
    if (!menuScreenRenderWritePng(golden, picture)) return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess();
  }
  // A failing run's picture goes to the temporary directory, so the reference is left as it was
  // and the two can be viewed side by side.
  const std::string actual = (std::filesystem::temp_directory_path() / (name + ".actual.png")).string();
  qvtest::PngImage expected;
  if (!qvtest::readPng(golden, expected)) {
    menuScreenRenderWritePng(actual, picture);
    return ::testing::AssertionFailure() << "no reference " << golden << "; this run's is " << actual;
  }
  // This has to come before the loop, which uses the picture's indices on both buffers and would
  // read past a smaller reference.
  if (expected.width != static_cast<uint32_t>(picture.width) ||
      expected.height != static_cast<uint32_t>(picture.height))
    return ::testing::AssertionFailure() << name << ": the reference has another size";
  size_t bad = 0;
  int worst = 0;
  for (size_t i = 0; i < picture.rgba.size(); i += 4) {
    int d = 0;
    // A pixel differs by its worst channel, alpha included: (10, 20, 30, 255) against (12, 50, 30,
    // 255) gives 30, which is one bad pixel at a tolerance of 24.
    for (size_t c = 0; c < 4; ++c) d = std::max(d, std::abs(int(picture.rgba[i + c]) - int(expected.rgba[i + c])));
    worst = std::max(worst, d);
    if (d > tolerance) ++bad;
  }
  const size_t pixels = picture.rgba.size() / 4;
  // With outliers at 0.01, the 480 * 272 = 130560 pixels allow 1305.6, so 1305 bad pixels pass and
  // 1306 fail.
  if (static_cast<double>(bad) > outliers * static_cast<double>(pixels)) {
    menuScreenRenderWritePng(actual, picture);
    return ::testing::AssertionFailure() << name << ": " << bad << " of " << pixels << " pixels differ (worst "
                                         << worst << "); this run's is " << actual;
  }
  return ::testing::AssertionSuccess();
}

class MenuScreenRender : public primtest::PrimTest {
 protected:
  void SetUp() override {
    PrimTest::SetUp();
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 32u << 20, 256), 0);
    const size_t size = wndGetWorkSize();
    // The extra 64 bytes leave room to round the block up to a 64-byte boundary and still have
    // `size` bytes after it.
    storage_.reset(new uint8_t[size + 64]);
    WndInitParams params;
    params.block = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(storage_.get()) + 63) & ~uintptr_t{63});
    params.size = size;
    params.interfaceHeap = mlGetInterfaceHeap();
    params.resourceHeap = mlGetResourceHeap();
    ASSERT_TRUE(wndInit(params));
    // The sprite animations draw through the matrix stacks, as the game's 2D phase sets them.
    grMatrixInit();
    // Each stack gets eight matrices out of the fixture's own storage, so it must not be used once
    // the fixture is gone.
    grMatrixSetupStack(kGrMatrixProjection, stacks_[0], 8);
    grMatrixSetupStack(kGrMatrixModelView, stacks_[1], 8);
    frameRateSetSource(rate60);
    loadSheets();
    SsaSystemConfig config;
    ssaSystemConfigInit(&config);
    // The work block comes first, then the configuration is filled from it and given the graphics
    // context, and only then is the system started with it.
    ASSERT_TRUE(ssaWorkBlockInit(kSsaWorkBlockSize, true));
    ssaWorkBlockConfigure(&config);
    ssaSystemUseGpu(&config, grGetContext(), grGetShaderPatcher());
    ASSERT_EQ(ssaSystemInit(&config), kSsaDone);
    // Tells TearDown that there is a system and a work block to end; after an earlier failure in
    // SetUp it stays false and both calls are skipped.
    ssaStarted_ = true;
    const std::vector<uint8_t> texels = qvtools::ssaExampleTexture();
    ASSERT_EQ(grTextureCreateRaw(&ssaTexture_, "menu", 64, 64, texels.data(), kGrMemKindTexture), 0);
    // The example circles its origin; a menu backdrop is laid out in screen space, so its top parts
    // are moved to (600, 300).
    qvtools::SsaWriterDocument doc = qvtools::ssaExampleAnimation();
    for (qvtools::SsaWriterPart& part : doc.parts) {
      // Just the parts whose parent id is -1 are shifted. A part without a parent id reads as -2
      // here and is skipped, as is a part that hangs under another one.
      if (part.parentId.value_or(-2) != -1) continue;
      for (auto [track, offset] : {std::pair{kSsaPosX, 600}, std::pair{kSsaPosY, 300}}) {
        auto& keys = part.values[track].keys;
        // A track without keys has nothing to add the offset to, so it first gets one default key
        // to carry it.
        if (keys.empty()) keys.push_back({});
        // Key values are stored multiplied by the document's scale, so at a scale of 1000 a move
        // of 600 adds 600000. Shifting all keys alike keeps the motion's shape.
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
    // Windows go first, while the database, the player and the sheets they draw from still exist.
    wndDestroyAll();
    // Set only in tests that called startDatabase; the others have no core to destroy.
    if (database_) {
      // The tables are unbound before the core goes, and long before set_ and the bytes behind it
      // are destroyed with the fixture.
      dbTablesBind(nullptr);
      dbCoreDestroy();
      files_.completeAll();
      dbSetStateOps({});
      dbSetStateHooks({});
    }
    wndTerm();
    player_.Release();
    if (ssaStarted_) {
      ssaSystemTerm();
      ssaWorkBlockTerm();
    }
    grTextureDestroy(&ssaTexture_);
    // An empty host takes sheetOf out of use before the sheets it hands out are released below.
    uiSpriteSetHost(UiSpriteHost{});
    uiSpriteTableReset();
    for (auto& [n, t] : sheets()) gptRelease(t);
    sheets().clear();
    frameRateSetSource(nullptr);
    mlMemory::Release();
    PrimTest::TearDown();
    grMatrixInit();  // the stacks were this fixture's
  }

  // The sheets the banner, plate, wheel and title sprites lie on.
  void loadSheets() {
    for (int32_t n = 235; n <= 460; ++n) {
      int32_t texture = 0;
      float x = 0, y = 0, w = 0, h = 0;
      // Several sprites can lie on one sheet, so a texture number already in the map is not loaded
      // again; sprites without a layout are passed over too.
      if (!uiSpriteLayout(n, 0, &texture, &x, &y, &w, &h) || sheets().count(texture) != 0) continue;
      const std::vector<uint8_t> tid = qvtools::sampleInterfaceSheet(texture);
      // A sheet without sample art is left out, and sheetOf then answers null for its number.
      if (tid.empty()) continue;
      TextureRecord* t = gptSetupTidFromMemory("sheet", tid.data(), static_cast<uint32_t>(tid.size()));
      ASSERT_NE(t, nullptr) << texture;
      sheets()[texture] = t;
    }
    // Waiting is a pass of its own after all sheets are set up. A sheet that is not ready would be
    // missing from the picture, so it fails here under its number instead.
    for (auto& [n, t] : sheets()) ASSERT_TRUE(qvtest::waitTextureReady(t)) << n;
    UiSpriteHost host;
    host.globalTexture = sheetOf;
    uiSpriteSetHost(host);
    uiSpriteTableReset();
    uiSpriteTableInit();
  }

  // A database core with twelve held items in two categories and the texts the list shows.
  void startDatabase() {
    dbHookMissingReset();
    dbStateRegisterHooks();
    ASSERT_TRUE(dbCoreCreate());
    // Set as soon as the core exists, so TearDown destroys it even if an assertion further down
    // ends this method early.
    database_ = true;
    std::vector<qvtools::DbRecordDraft> items{qvtools::dbDraft(kDbItem).set("id", 0)};
    // Ids 1 to 8 fall in category 43 and 9 to 12 in category 5, which is where the 8 items
    // expected on the first tab come from.
    for (int32_t id = 1; id <= 12; ++id)
      items.push_back(qvtools::dbDraft(kDbItem)
                          .set("id", id)
                          .set("flags", 1)
                          .set("category", id <= 8 ? 43 : 5)
                          .set("stackMax", 99)
                          .setText("name", "Item " + std::to_string(id)));
    // The set is given pointers into these byte vectors. When tables_ grows, the inner vectors are
    // moved and keep their buffers, so pointers handed over earlier remain valid; tables_ is also
    // declared before set_ and so outlives it.
    tables_.push_back(qvtools::writeDbTable(kDbItem, items));
    ASSERT_TRUE(set_.addTablePart(kDbItem, 0, tables_.back().data(), tables_.back().size()));
    qvtools::GstDocument doc;
    // Nine texts with the ids 296 to 304, all reading "Tab".
    for (int32_t i = 0; i < 9; ++i) doc.entries.push_back({"t" + std::to_string(i), 296 + i, "Tab"});
    tables_.push_back(qvtools::writeGst(doc));
    ASSERT_TRUE(set_.addStrings(kDbStrSystem, tables_.back().data(), tables_.back().size()));
    set_.finish();
    dbTablesBind(&set_);
    // The items are added after the bind, when their records can be looked up.
    for (int32_t id = 1; id <= 12; ++id) ASSERT_TRUE(dbAddItem(id, id, true));
  }
  // Draws every window onto a fresh canvas and gives it back box-averaged to half size.
  MenuScreenRenderPicture paint() {
    const float back[4] = {0.1f, 0.1f, 0.15f, 1};
    TextureRecord* canvas = beginCanvas(kW, kH, back);
    EXPECT_NE(canvas, nullptr);
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // above and an empty picture is returned, whose size of 0 does not match a reference.
    if (canvas == nullptr) return {};
    grMatrixMode(kGrMatrixProjection);
    grMatrixLoadIdentity();
    // Top is 0 and bottom is the height, so one unit is one canvas pixel and y grows downward, as
    // the windows are laid out.
    grMatrixOrtho(0.0f, static_cast<float>(kW), static_cast<float>(kH), 0.0f, -1.0f, 1.0f);
    grMatrixMode(kGrMatrixModelView);
    grMatrixLoadIdentity();
    // Draws without a tick or update before it, so the picture shows the state that frames() left
    // behind.
    wndDrawAll(60.0f);
    endCanvas();
    // Read back once, rows put top first (the surface is drawn y up).
    const LibWinTexture* t = canvas->surface->GetTexture(0)->texture;
    const std::vector<uint8_t> pixels = gputest::readTexture(t);
    const int tw = static_cast<int>(t->width), th = static_cast<int>(t->height);
    MenuScreenRenderPicture picture;
    picture.width = kW / kMenuScreenRenderScale;
    picture.height = kH / kMenuScreenRenderScale;
    picture.rgba.assign(static_cast<size_t>(picture.width) * picture.height * 4, 0);
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x)
        for (int c = 0; c < 4; ++c) {
          // Sums one channel over a 2x2 block. Output row 0 takes texture rows th - 1 and th - 2,
          // which turns the picture over; the sum is at most 4 * 255 = 1020, so a quarter of it
          // fits a byte again.
          int sum = 0;
          for (int dy = 0; dy < kMenuScreenRenderScale; ++dy)
            for (int dx = 0; dx < kMenuScreenRenderScale; ++dx)
              sum += pixels[(static_cast<size_t>(th - 1 - (y * kMenuScreenRenderScale + dy)) * tw + x * kMenuScreenRenderScale + dx) * 4 + c];
          picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4 + c] =
              static_cast<uint8_t>(sum / (kMenuScreenRenderScale * kMenuScreenRenderScale));
        }
    // The pixels were copied out above, so the canvas is no longer needed.
    gptRelease(canvas);
    return picture;
  }
  static void frames(int n) {
    for (int i = 0; i < n; ++i) {
      wndTickAll();
      wndUpdateAll(60.0f);
      wndDrawAll(60.0f);  // ends the frame: the next tick is taken
      primFlush();
    }
    // One more tick and update without a draw, left for paint() to show: frames(25) draws 25
    // frames and takes 26 ticks.
    wndTickAll();
    wndUpdateAll(60.0f);
  }

  qvtest::FakeDbFiles files_;
  bool database_ = false;
  std::vector<std::vector<uint8_t>> tables_;
  DbTableSet set_;
  std::unique_ptr<uint8_t[]> storage_;
  // Index 0 serves the projection and index 1 the model view.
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
  // Puts the wheel after the backdrop in the window order, so that the backdrop lies behind it.
  wndPlaceAfter(wheel, backdrop);
  uiMenuCommandClear(wheel);
  for (int32_t id : {6, 7, 15, 16, 17}) uiMenuCommandAdd(wheel, id);
  uiMenuCommandOpen(wheel, 15, true);
  WndObject* frame = uiMenuFrameCreate(2, 2);
  ASSERT_NE(frame, nullptr);
  // 25 frames are more than the backdrop's fade in of 20, so the picture does not catch it half
  // transparent.
  frames(25);
  const MenuScreenRenderPicture picture = paint();
  // A channel may be off by 24 of 255, and one pixel in a hundred by more.
  EXPECT_TRUE(menuScreenRenderMatchesReference(picture, "menu_screen", 24, 0.01));
}

TEST_F(MenuScreenRender, TheBannerOverTheItemListMatchesTheReference) {
  startDatabase();
  WndObject* backdrop = uiMenuDetailCreate();
  ASSERT_NE(backdrop, nullptr);
  WndObject* frame = uiMenuFrameCreate(5, 3);
  ASSERT_NE(frame, nullptr);
  const uint32_t flags = kItemListShowHeaders | kItemListShowTabs | kItemListShowCount | kItemListShowExp;
  WndObject* list = uiItemListWindowCreate(260, 90, 442, 360, 0, kItemListItemsMenu, flags, 0, 0, nullptr, nullptr,
                                           0, 0, 0);
  ASSERT_NE(list, nullptr);
  frames(40);
  // Checked before the count, so a list that is still loading is not reported as one with the
  // wrong number of items.
  ASSERT_TRUE(uiItemListWindowIsReady(list));
  EXPECT_EQ(uiItemListWindowGetCount(list), 8) << "the first tab's items";
  EXPECT_TRUE(menuScreenRenderMatchesReference(paint(), "menu_items", 24, 0.01));
}

}  // namespace
