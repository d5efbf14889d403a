// The gallery's 2D-animation view: without files, panning held inside the content or centring it at
// the size it is drawn, the 1:1 id range, and the reaction motion at most once per 90 frames; on
// gallery records and a game archive written by the pack writer (part textures on a recording host),
// its loading states.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FakeDb.h"
#include "MaWriter.h"
#include "TempDataFolder.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTableDefs.h"
#include "database/tables/DbTables.h"
#include "game/library/GalleryMa.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "platform/os/Clock.h"
#include "runtime/memory/MlMemory.h"

namespace {

GalleryMaView playing(uint32_t id, float left, float top, float right, float bottom) {
  GalleryMaView v;
  std::memset(static_cast<void*>(&v), 0, sizeof v);
  v.id = id;
  v.state = 5;
  v.object.rect[0] = left;
  v.object.rect[1] = top;
  v.object.rect[2] = right;
  v.object.rect[3] = bottom;
  return v;
}

TEST(GalleryMa, PanningStaysInsideLargeContentAndCentresSmallContent) {
  struct Case {
    float offset, delta, start, length, scale, screen, expected;
  };
  const Case cases[] = {
      {0, 50, 0, 2000, 1, 960, 50},      {0, -100, 0, 2000, 1, 960, 0},   {1000, 100, 0, 2000, 1, 960, 1040},
      {0, 10, 100, 2000, 1, 960, 100},   {0, 0, 100, 400, 1, 960, -180},  {30, 25, 0, 544, 1, 544, -0},
      // Drawn at half size: 2000 long covers 1000 pixels, so it pans 80 units (40 pixels) at most.
      {0, 30, 0, 2000, 0.5f, 960, 60},   {70, 30, 0, 2000, 0.5f, 960, 80},
      // 400 long at half size is 200 pixels: its middle (200) lands on the screen's (480 / 0.5).
      {0, 0, 0, 400, 0.5f, 960, -760},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(galleryMaPanAxis(c.offset, c.delta, c.start, c.length, c.scale, c.screen), c.expected)
        << c.offset << " + " << c.delta << " in " << c.start << ".." << c.start + c.length << " at " << c.scale;

  // Id 180 is drawn 1:1, so its 1000 x 600 content pans; id 200 is scaled to 750 x 453 and centres.
  EXPECT_TRUE(galleryMaUnscaled(161));
  EXPECT_TRUE(galleryMaUnscaled(199));
  EXPECT_FALSE(galleryMaUnscaled(160));
  EXPECT_FALSE(galleryMaUnscaled(200));
  GalleryMaView big = playing(180, 0, 0, 1000, 600);
  galleryMaInput(&big, false, 500, 500, 1.0f);
  EXPECT_FLOAT_EQ(big.object.origin[0], 40.0f);
  EXPECT_FLOAT_EQ(big.object.origin[1], 56.0f);
  // Scaled, the content's middle is drawn in the screen's middle: the object draws (x - origin) x scale.
  GalleryMaView scaled = playing(200, 0, 0, 1000, 600);
  galleryMaInput(&scaled, false, 500, 500, 1.0f);
  EXPECT_NEAR((500.0f - scaled.object.origin[0]) * 0.75f, 480.0f, 1e-3);
  EXPECT_NEAR((300.0f - scaled.object.origin[1]) * 0.7555557f, 272.0f, 1e-3);
}

TEST(GalleryMa, TwoDecidesWithinNinetyFramesReactOnce) {
  GalleryMaView v = playing(5, 0, 0, 100, 100);
  galleryMaInput(&v, true, 0, 0, 1.0f);
  EXPECT_EQ(v.reactions, 1);
  for (int32_t frame = 0; frame < 89; ++frame) galleryMaInput(&v, frame == 40, 0, 0, 1.0f);
  EXPECT_EQ(v.reactions, 1) << "still cooling down";
  galleryMaInput(&v, false, 0, 0, 1.0f);  // the 90th frame ends the cooldown
  galleryMaInput(&v, true, 0, 0, 1.0f);
  EXPECT_EQ(v.reactions, 2);
  // Neither reactions nor panning while the animation loads.
  GalleryMaView loading = playing(5, 0, 0, 100, 100);
  loading.state = 3;
  galleryMaInput(&loading, true, 0, 0, 1.0f);
  EXPECT_EQ(loading.reactions, 0);
  EXPECT_FLOAT_EQ(loading.object.origin[0], 0.0f);
}

}  // namespace

// ---- Loading, on gallery records and files ----

namespace {

std::vector<std::string> g_galMaLoads;
TextureRecord g_galMaTextures[kMaObjTextureSlots];
int32_t g_galMaTextureState = 1;  // 1 loading, 2 drawable

const MaObjHost kGalMaHost = {
    [](int32_t, const char* path, int32_t) -> TextureRecord* {
      if (g_galMaLoads.size() >= kMaObjTextureSlots) return nullptr;
      g_galMaLoads.emplace_back(path);
      return &g_galMaTextures[g_galMaLoads.size() - 1];
    },
    [](TextureRecord*) {},
    [](const TextureRecord*) { return g_galMaTextureState; },
    [](const TextureRecord*) { return 64; },
    [](const TextureRecord*) { return 64; },
    [](size_t bytes, const char*) -> void* {
      void* p = std::aligned_alloc(16, (bytes + 15) / 16 * 16);
      if (p != nullptr) std::memset(p, 0, bytes);
      return p;
    },
    [](void* p) { std::free(p); },
};

class GalleryMaFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(4u << 20, 256, 8u << 20, 256), 0);
    db_ = std::make_unique<qvtest::FakeDb>();
    db_->draft(kDbGallery);
    // Animations 44 (an MA with two part textures), 45 (not there) and 46 (not an MA).
    for (int n = 1; n <= 3; ++n)
      db_->draft(kDbGallery).setText("title", "Animation").set("id", n).set("kind", 2).set("maNumber", 43 + n);
    ASSERT_TRUE(db_->bind());
    qvtools::MaWriterDocument ma;
    ma.textures = {{"part0.png", 64, 64}, {"part1.png", 64, 64}};
    qvtools::MaWriterGroup group;
    group.layers.push_back(qvtools::maGridLayer("body", 2, 2, 300, 200));
    ma.groups.push_back(group);
    ASSERT_TRUE(data_.writePack("data/GAME", {{"EVENT/MA/0044/main.MA", qvtools::writeMa(ma)},
                                              {"EVENT/MA/0046/main.MA", qvtest::bytesOf("not an animation")}}));
    ASSERT_TRUE(fsoInit(nullptr, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeGame, "app0:/data/GAME.CPK", 0, 0, 0));
    g_galMaLoads.clear();
    g_galMaTextureState = 1;
    maObjSetHost(&kGalMaHost);
  }
  void TearDown() override {
    maObjSetHost(nullptr);
    fsoTerm();
    db_.reset();
    mlMemory::Release();
  }
  // Ticks with the file manager's completions between them until `done`, at most 10 s.
  template <typename F>
  static void tickUntil(GalleryMaView* v, F done) {
    const uint64_t limit = platform::os::monotonicMicros() + 10'000'000;
    while (!done() && platform::os::monotonicMicros() < limit) {
      fsoUpdate();
      galleryMaTick(v);
      platform::os::sleepMicros(200);
    }
  }
  static const stGallery* record(int n) { return dbSearchGallery(n); }

  std::unique_ptr<qvtest::FakeDb> db_;
  qvtest::TempDataFolder data_;
};

// Requested, loading (not ready, nothing drawn), then its part textures one request per tick, each
// once the one before is drawable, and then it plays: ready, visible, scaled from the reference screen.
TEST_F(GalleryMaFiles, AnAnimationLoadsItsFileThenItsPartTexturesAndPlays) {
  GalleryMaView v;
  galleryMaStart(&v, record(1));
  EXPECT_EQ(v.id, 44u);
  galleryMaTick(&v);
  EXPECT_EQ(v.state, 3) << "the file is asked for at once";
  EXPECT_FALSE(galleryMaReady(v));
  EXPECT_FALSE(v.visible);
  tickUntil(&v, [] { return !g_galMaLoads.empty(); });
  EXPECT_EQ(v.state, 3) << "the first texture is still loading";
  EXPECT_FALSE(galleryMaReady(v));
  EXPECT_EQ(g_galMaLoads, (std::vector<std::string>{"/EVENT/MA/0044/part0.tid"}));
  for (int i = 0; i < 3; ++i) galleryMaTick(&v);
  EXPECT_EQ(g_galMaLoads.size(), 1u) << "the next waits for the one before";
  g_galMaTextureState = 2;
  galleryMaTick(&v);
  EXPECT_EQ(g_galMaLoads.size(), 2u);
  EXPECT_EQ(v.state, 3);
  galleryMaTick(&v);
  EXPECT_EQ(v.state, 4) << "nothing left to ask for";
  EXPECT_FALSE(galleryMaReady(v));
  galleryMaTick(&v);
  EXPECT_EQ(v.state, 5);
  EXPECT_TRUE(galleryMaReady(v));
  EXPECT_TRUE(v.visible);
  EXPECT_FLOAT_EQ(v.object.scale[0], 0.75f);
  EXPECT_FLOAT_EQ(v.object.color[3], 1.0f);
  galleryMaRelease(&v);
}

// No record, a file that is not there and a file that is no animation all end idle: ready (the viewer
// fades in an empty view), nothing shown, no texture asked for.
TEST_F(GalleryMaFiles, AMissingOrBrokenAnimationEndsIdleAndShowsNothing) {
  for (const stGallery* r : {static_cast<const stGallery*>(nullptr), record(2), record(3)}) {
    GalleryMaView v;
    galleryMaStart(&v, r);
    const uint64_t limit = platform::os::monotonicMicros() + 10'000'000;
    for (int ticks = 0; (ticks < 3 || v.state != 0) && platform::os::monotonicMicros() < limit; ++ticks) {
      fsoUpdate();
      galleryMaTick(&v);
      platform::os::sleepMicros(200);
    }
    EXPECT_EQ(v.state, 0) << (r != nullptr ? dbGalleryGetMaNumber(r) : 0);
    EXPECT_TRUE(galleryMaReady(v));
    EXPECT_FALSE(v.visible);
    galleryMaRelease(&v);
  }
  EXPECT_TRUE(g_galMaLoads.empty());
}

}  // namespace
