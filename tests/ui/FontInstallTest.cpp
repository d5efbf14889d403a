// Font slots on the headless GL context: installation with its atlases and half-width texture from
// the texture pool, glyphs reaching the textures, refused fonts, and loading a font from a pack
// archive through the file manager, with the heap given back on every way out.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../graphics/device/DeviceFixture.h"
#include "FfuWriter.h"
#include "TempDataFolder.h"
#include "UiFixture.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "platform/os/Clock.h"
#include "runtime/memory/MlMemory.h"
#include "ui/font/FuzFont.h"
#include "ui/font/WndFont.h"

namespace {

using qvtools::ffuSolidGlyph;

// Installs fonts into the window system's slots and checks what is left behind afterwards. The
// fixture brings up the graphics device, the texture pool and the window system in that order, and
// builds one font in memory: 20 x 20 cells, 'A' to 'Z' 12 wide and 0x82A0 to 0x82F1 19 wide. Some
// tests hand that buffer straight to wndFontInstall; the last writes it into a pack and pumps the
// file and texture managers until the load completes. Free-heap figures taken beforehand are
// compared at the end, so a way out that keeps memory shows up.
std::vector<uint8_t> testFont() {
  qvtools::FfuDocument doc;
  doc.cellWidth = doc.cellHeight = 20;
  for (uint32_t c = 'A'; c <= 'Z'; ++c) doc.glyphs.push_back(ffuSolidGlyph(c, 12, 20, 15));
  for (uint32_t c = 0x82A0; c <= 0x82F1; ++c) doc.glyphs.push_back(ffuSolidGlyph(c, 19, 18, 15));
  return qvtools::writeFfu(doc);
}

class FontSlots : public devicetest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(start());
    ASSERT_TRUE(gptInit(kGptRecordCount, nullptr));
    system_ = std::make_unique<uitest::WindowSystem>(true);
    ASSERT_TRUE(system_->ok());
    font_ = testFont();
  }
  // Undoes SetUp in reverse: fonts leave their slots first, then file loading ends, then the
  // window system goes, and the texture pool is the last before the device. The wndFontUninstall
  // after the loop covers a font that a test installed straight from font_ and left in slot 0.
  void TearDown() override {
    for (int32_t slot = 0; slot < kWndFontSlots; ++slot) wndInstFontUnload(slot);
    wndFontUninstall(0);
    if (files_) {
      frames([] { return false; }, 20000);  // let stopped loads call back
      fsoTerm();
    }
    system_.reset();
    EXPECT_TRUE(gptTerm());
    DeviceTest::TearDown();
  }

  void mountSystem(const qvtest::PackFiles& files) {
    ASSERT_TRUE(data_.writePack("data/SYSTEM", files));
    ASSERT_TRUE(fsoInit(nullptr, 0));
    // Set as soon as fsoInit has succeeded, so that TearDown still calls fsoTerm when the bind
    // below fails.
    files_ = true;
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeSystem, "app0:/data/SYSTEM.CPK", 0, 0, 0));
  }

  // Plays the part of the game's frame loop, since loads and textures advance through these two
  // updates. The condition is tested before the clock, and the default limit is 10 seconds; on a
  // timeout the result is false, which the tests wrap in ASSERT_TRUE.
  template <typename F>
  bool frames(F done, uint64_t micros = 10000000) {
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
  std::vector<uint8_t> font_;
  qvtest::TempDataFolder data_;
  bool files_ = false;
};

TEST_F(FontSlots, ZerosGiveThreeAtlasesOf512AndAHalfWidthTextureOf128) {
  ASSERT_TRUE(wndFontInstall(0, font_.data(), font_.size(), 0, 0, 0));
  EXPECT_TRUE(wndFontIsInstalled(0));
  ASSERT_EQ(wndFontGetAtlasCount(0), 3);
  for (int k = 0; k < 3; ++k) {
    TextureRecord* atlas = wndFontGetAtlas(0, k);
    ASSERT_NE(atlas, nullptr) << k;
    EXPECT_EQ(gptGetWidth(atlas), 512);
    EXPECT_EQ(gptGetHeight(atlas), 512);
    EXPECT_STREQ(atlas->texture.name, "TexFullFont");
  }
  TextureRecord* half = wndFontGetAtlas(0, 3);
  ASSERT_NE(half, nullptr);
  EXPECT_STREQ(half->texture.name, "TexHalfFont");
  EXPECT_EQ(gptGetHeight(half), 128);
  EXPECT_EQ(wndFontGetHalfHeight(0), 128);
  EXPECT_EQ(wndFontGetAtlas(0, 4), nullptr);
  EXPECT_EQ(wndFontGetAtlas(1, 0), nullptr);
  // Cells are 20 plus a spare texel, so 512 / 21 = 24 fit each way; the cache allows one row more
  // than that, giving 25 x 24 x 3 = 1800 entries.
  EXPECT_EQ(wndFontGet(0)->Capacity(), (512 / 21 + 1) * (512 / 21) * 3);

  // A window asking for slot 2 falls back to the installed slot 0 and takes its cell.
  WndCreateDesc desc;
  wndDescInit(&desc);
  WndObject* win = wndCreate(&desc);
  wndSetFont(win, 2, 0, 0);
  EXPECT_EQ(win->text.fontSlot, 0);
  EXPECT_FLOAT_EQ(win->text.cellWidth, 20.0f);
  wndSetFontFit(win, 0, 40.0f);
  EXPECT_FLOAT_EQ(win->text.cellWidth, 40.0f);

  // Both lists are summed so that a texture moving from loading to ready does not change the
  // figure. The drop of 4 is three atlases and the half-width texture, counted after a gptUpdate.
  const int32_t used = gptGetListCount(GptList::Ready) + gptGetListCount(GptList::Loading);
  EXPECT_EQ(wndFontUninstall(0), font_.data()) << "the file is handed back to its owner";
  EXPECT_FALSE(wndFontIsInstalled(0));
  EXPECT_EQ(wndFontGetAtlas(0, 0), nullptr);
  gptUpdate();
  EXPECT_EQ(gptGetListCount(GptList::Ready) + gptGetListCount(GptList::Loading), used - 4);
  EXPECT_TRUE(wndFontInstall(0, font_.data(), font_.size(), 256, 256, 1)) << "installed again";
}

TEST_F(FontSlots, RefusedFontsLeaveTheSlotEmptyAndAtlasCountsStopAtSeven) {
  std::vector<uint8_t> broken = font_;
  broken[0] = 0x56;  // not the signature
  const size_t freeBefore = mlMemory::GetInterfaceFree();
  EXPECT_FALSE(wndFontInstall(0, broken.data(), broken.size(), 0, 0, 0));
  EXPECT_FALSE(wndFontIsInstalled(0));
  EXPECT_EQ(wndFontGetAtlas(0, 0), nullptr);
  EXPECT_FALSE(wndFontInstall(0, nullptr, 0, 0, 0, 0));
  EXPECT_FALSE(wndFontInstall(3, font_.data(), font_.size(), 0, 0, 0));
  // The font itself is good here, so the refusal comes from the atlas size, and the heap check
  // below shows that whatever was taken until then is returned.
  EXPECT_FALSE(wndFontInstall(0, font_.data(), font_.size(), -4, 64, 1)) << "an atlas that cannot be made";
  EXPECT_FALSE(wndFontIsInstalled(0));
  EXPECT_EQ(mlMemory::GetInterfaceFree(), freeBefore);

  // Eight atlases are asked for and seven are made, at indexes 0 to 6; index 7 then answers with
  // the half-width texture.
  ASSERT_TRUE(wndFontInstall(1, font_.data(), font_.size(), 128, 128, 8));
  EXPECT_EQ(wndFontGetAtlasCount(1), 7);
  EXPECT_NE(wndFontGetAtlas(1, 6), nullptr);
  EXPECT_NE(wndFontGetAtlas(1, 7), nullptr) << "the half-width texture after the seventh atlas";
  EXPECT_STREQ(wndFontGetAtlas(1, 7)->texture.name, "TexHalfFont");
  EXPECT_FALSE(wndFontInstall(1, font_.data(), font_.size(), 0, 0, 0)) << "the slot is in use";
  wndFontUninstall(1);
  EXPECT_EQ(mlMemory::GetInterfaceFree(), freeBefore);
}

TEST_F(FontSlots, GlyphsRasterisedInAFrameReachTheirTextureWhenTheDrawPassBegins) {
  ASSERT_TRUE(wndFontInstall(0, font_.data(), font_.size(), 128, 128, 1));
  CFuzFont* font = wndFontGet(0);
  int32_t slot = -9, width = 0;
  ASSERT_EQ(font->Lookup(0x82A5, &slot, &width), 0);
  ASSERT_EQ(slot, 0);
  EXPECT_EQ(width, 19);
  ASSERT_EQ(font->Lookup(0x82A6, &slot, &width), 0);
  FuzDrawInfo info;
  ASSERT_EQ(font->GetDrawInfo(0x82A6, 1, &info), 0);
  // The first glyph takes 19 texels and a spare column, so the second starts at 20 and covers
  // columns 20 to 38 and rows 0 to 17.
  EXPECT_EQ(info.x, 20);
  wndFontBeginAll();
  const LibWinTexture* atlas = wndFontGetAtlas(0, 0)->texture.gpu->texture;
  EXPECT_EQ(devicetest::texel(atlas, 20, 0), (gputest::Rgba{255, 255, 255, 255}));
  EXPECT_EQ(devicetest::texel(atlas, 38, 17), (gputest::Rgba{255, 255, 255, 255}));
  EXPECT_EQ(devicetest::texel(atlas, 38, 18).a, 0) << "below the glyph's rows";
  EXPECT_EQ(devicetest::texel(atlas, 39, 0).a, 0) << "the spare column";

  ASSERT_EQ(font->Lookup('C', &slot, &width), 0);
  EXPECT_EQ(slot, kFuzSlotHalf);
  ASSERT_EQ(font->GetDrawInfo('C', slot, &info), 1);
  const LibWinTexture* half = wndFontGetAtlas(0, 1)->texture.gpu->texture;
  EXPECT_EQ(devicetest::texel(half, info.x, 19), (gputest::Rgba{255, 255, 255, 255}));
  // Half-width glyphs are 12 wide with a spare column, so 'C', the third, starts at 2 x 13 = 26.
  EXPECT_EQ(info.x, 26);

  // Three draw passes without a lookup free the slot for another glyph.
  for (int i = 0; i < 3; ++i) wndFontFlushAll();
  EXPECT_EQ(font->Entry(0)->age, 0);
}

TEST_F(FontSlots, AFontLoadsFromItsArchiveAndUnloadsWithItsMemory) {
  std::vector<uint8_t> broken = font_;
  broken[0] = 'X';
  mountSystem({{"window/font/sysfont.ffu", font_}, {"window/font/broken.ffu", broken}});
  const size_t before = mlMemory::GetResourceFree();

  EXPECT_FALSE(wndInstFontLoad(0, 512, 768, 1, kFsoVolumeSystem, "/window/font/missing.ffu"));
  ASSERT_TRUE(wndInstFontLoad(0, 512, 768, 1, kFsoVolumeSystem, kWndSystemFontPath));
  EXPECT_TRUE(wndFontIsLoading(0));
  EXPECT_FALSE(wndInstFontLoad(0, 512, 768, 1, kFsoVolumeSystem, kWndSystemFontPath)) << "already loading";
  ASSERT_TRUE(frames([] { return wndFontIsInstalled(0); }));
  EXPECT_FALSE(wndFontIsLoading(0));
  EXPECT_EQ(wndFontGetAtlasCount(0), 1);
  EXPECT_EQ(gptGetHeight(wndFontGetAtlas(0, 0)), 768);
  EXPECT_LT(mlMemory::GetResourceFree(), before);
  EXPECT_TRUE(wndInstFontUnload(0));
  EXPECT_EQ(mlMemory::GetResourceFree(), before);

  // A broken file arrives, is refused, and its memory goes back.
  ASSERT_TRUE(wndInstFontLoad(2, 1024, 1024, 1, kFsoVolumeSystem, "/window/font/broken.ffu"));
  ASSERT_TRUE(frames([] { return !wndFontIsLoading(2); }));
  EXPECT_FALSE(wndFontIsInstalled(2));
  EXPECT_EQ(mlMemory::GetResourceFree(), before);

  // Unloaded while on its way: the late completion frees the buffer itself.
  ASSERT_TRUE(wndInstFontLoad(2, 0, 0, 0, kFsoVolumeSystem, kWndSystemFontPath));
  // The call returns false as no font was installed yet. The slot stops loading at once, but the
  // buffer is still tied to the read, so the heap is polled until it comes back.
  EXPECT_FALSE(wndInstFontUnload(2));
  EXPECT_FALSE(wndFontIsLoading(2));
  ASSERT_TRUE(frames([&] { return mlMemory::GetResourceFree() == before; }));
  EXPECT_FALSE(wndFontIsInstalled(2));
}

}  // namespace
