// The formation row drawn on the headless GL context over the sample interface sheet and a written
// character picture, compared with the project's stored reference picture. Setting
// QV_WRITE_REFERENCE writes the picture anew.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../graphics/prim/PrimFixture.h"
#include "../../graphics/texture/TextureFixtures.h"
#include "../UiFixture.h"
#include "DbTableWriter.h"
#include "FakeDbFiles.h"
#include "FakePad.h"
#include "PngRead.h"
#include "SampleInterfaceArt.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbChara.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbState.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTableDefs.h"
#include "database/tables/DbTables.h"
#include "graphics/gpu/Surface.h"
#include "graphics/texture/TexturePool.h"
#include "platform/display/Picture.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "sources/ctrl/MouseState.h"
#include "ui/common/UiMiniStatus.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiSprite.h"
#include "TextureWait.h"

namespace {

// Draws the party's formation row off screen and compares the result, pixel by pixel, with a
// stored PNG. The fixture builds the window system, a small character table and two in-memory
// textures, and gives the sprite code a host that hands those textures out by number. The test
// fills roster records and formation slots, runs the windows for sixty frames, polls the row once
// and renders it into a canvas. A few direct colour checks come before the comparison, so a wrong
// reference picture cannot hide a badly wrong row.
constexpr int kMiniStatusPictureWidth = 960;
constexpr int kMiniStatusPictureHeight = 544;
constexpr int kTolerance = 40;  // per channel, for differences in rasterisation between drivers
// Share of the picture's pixels that may exceed the tolerance: 1% of 960 x 544 is 5222 once cut to
// a whole number.
constexpr double kAllowedOff = 0.01;

// Kept at file scope because the captureless globalTexture lambda reads them. TearDown tests both
// for null, since it also runs when SetUp stopped at a failed assertion.
TextureRecord* gSheet = nullptr;
TextureRecord* gPicture = nullptr;
float miniStatusPictureFrameRate() { return 60.0f; }

bool waitReady(TextureRecord* t) { return qvtest::waitTextureReady(t); }

class MiniStatusPicture : public primtest::PrimTest {
 protected:
  void SetUp() override {
    PrimTest::SetUp();
    mouseState() = MouseState();
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    system_ = std::make_unique<uitest::WindowSystem>(false);
    ASSERT_TRUE(system_->ok());
    ASSERT_TRUE(padInit(0, 32));
    dbHookMissingReset();
    dbStateRegisterHooks();
    ASSERT_TRUE(dbCoreCreate());
    std::vector<qvtools::DbRecordDraft> players;
    for (int32_t id = 1; id <= 4; ++id)
      players.push_back(qvtools::dbDraft(kDbCharaPlayer).set("flags", 4).set("charaId", id));
    table_ = qvtools::writeDbTable(kDbCharaPlayer, players);
    ASSERT_TRUE(set_.addTablePart(kDbCharaPlayer, 0, table_.data(), table_.size()));
    set_.finish();
    dbTablesBind(&set_);
    frameRateSetSource(miniStatusPictureFrameRate);

    sheet_ = qvtools::sampleInterfaceSheet(235);
    ASSERT_FALSE(sheet_.empty());
    gSheet = gptSetupTidFromMemory("parts00", sheet_.data(), static_cast<uint32_t>(sheet_.size()));
    ASSERT_NE(gSheet, nullptr);
    ASSERT_TRUE(waitReady(gSheet));
    // Character 1's menu picture: a vertical blue-to-orange gradient.
    picture_ = texturetest::directTid(64, 96, false, [](uint32_t, uint32_t y) {
      // Maps the 96 rows onto 0..255: row 0 gives k = 0 and the colour (0, 90, 255), row 47 gives
      // 126, and row 95 gives 255 and (255, 90, 0).
      const auto k = static_cast<uint8_t>(y * 255 / 95);
      return std::vector<uint8_t>{k, 90, static_cast<uint8_t>(255 - k), 255};
    }, "chara01");
    gPicture = gptSetupTidFromMemory("chara01", picture_.data(), static_cast<uint32_t>(picture_.size()));
    ASSERT_NE(gPicture, nullptr);
    ASSERT_TRUE(waitReady(gPicture));
    UiSpriteHost host;
    // Any number other than 235 and 68 yields null, so character 2 has no picture here.
    host.globalTexture = [](int32_t n) { return n == 235 ? gSheet : (n == 68 ? gPicture : nullptr); };
    uiSpriteSetHost(host);
    uiSpriteTableReset();
    uiSpriteTableInit();
  }
  void TearDown() override {
    // The windows go first, while the textures, tables, database and memory they were built on
    // still exist; the memory set up near the start of SetUp is released near the end.
    wndDestroyAll();
    uiSpriteSetHost(UiSpriteHost{});
    uiSpriteTableReset();
    if (gSheet != nullptr) gptRelease(gSheet);
    if (gPicture != nullptr) gptRelease(gPicture);
    gSheet = gPicture = nullptr;
    frameRateSetSource(nullptr);
    dbTablesBind(nullptr);
    dbCoreDestroy();
    files_.completeAll();
    dbSetStateOps({});
    dbSetStateHooks({});
    padTerm();
    system_.reset();
    mlMemory::Release();
    PrimTest::TearDown();
  }

  // Writes the fields straight into the roster record. Maximum HP is 120 and maximum SP 40, so an
  // hp of 120 is a full bar and 0 a fallen character, with SP at half.
  void member(int32_t index, int32_t id, int32_t hp) {
    stChara* c = dbGetRosterRecord(index);
    if (c == nullptr) {
      ADD_FAILURE() << "no roster record " << index;
      return;
    }
    dbPutU32(c, dbchara::kFlags, kCharaPlayer);
    dbPutU16(c, dbchara::kId, static_cast<uint16_t>(id));
    dbPutU16(c, dbchara::kLevel, 12);
    dbPutU32(c, dbchara::kBaseParams, 120);
    dbPutU32(c, dbchara::kBaseParams + 8, 40);
    dbPutU32(c, dbchara::kHp, static_cast<uint32_t>(hp));
    dbPutU32(c, dbchara::kSp, 20);
  }

  std::vector<uint8_t> render() {
    const float clear[4] = {0.1f, 0.1f, 0.15f, 1.0f};
    TextureRecord* canvas = beginCanvas(kMiniStatusPictureWidth, kMiniStatusPictureHeight, clear);
    EXPECT_NE(canvas, nullptr);
    // The empty result makes the caller's size assertion stop the test before any pixel is
    // indexed.
    if (canvas == nullptr) return {};
    // The windows' own drawing in list order, without the frame pass's depth set-up.
    for (WndObject* w = wndGetFirstWindow(); w != nullptr; w = w->next)
      wndSendMessage(w, kWndMsgDrawAfterBack, 0, 0);
    endCanvas();
    const LibWinTexture* t = canvas->surface->GetTexture(0)->texture;
    const std::vector<uint8_t> bottomUp = gputest::readTexture(t);
    std::vector<uint8_t> out(bottomUp.size());
    const size_t row = static_cast<size_t>(kMiniStatusPictureWidth) * 4;
    // The texture is read back bottom row first, so row 0 of the output is copied from row 543.
    // Without the flip the blue and orange checks would be reversed.
    for (int y = 0; y < kMiniStatusPictureHeight; ++y)
      std::copy_n(&bottomUp[static_cast<size_t>(kMiniStatusPictureHeight - 1 - y) * row], row, &out[static_cast<size_t>(y) * row]);
    gptRelease(canvas);
    return out;
  }

  qvtest::FakeDbFiles files_;
  qvtest::FakePad pad_;
  std::vector<uint8_t> table_, sheet_, picture_;
  DbTableSet set_;
  std::unique_ptr<uitest::WindowSystem> system_;
};

TEST_F(MiniStatusPicture, TheFormationRowMatchesTheReferencePicture) {
  member(0, 1, 120);
  member(1, 2, 0);
  dbSetFormationSlotId(0, 1);
  dbSetFormationSlotId(2, 2);
  dbSetLeaderId(1);
  WndObject* row = uiMenuMiniStatusCreate(kMiniStatusFormation, 1, -1);
  ASSERT_NE(row, nullptr);
  for (int i = 0; i < 60; ++i) {
    wndTickAll();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);  // ends the frame: the next tick reaches every window again
  }
  // Polled after the last frame and directly before render(), because the highlight is shown for a
  // poll and does not last into later unpolled frames.
  uiMenuMiniStatusInput(row, false);  // the selected card shows its highlight
  const std::vector<uint8_t> pixels = render();
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kMiniStatusPictureWidth) * kMiniStatusPictureHeight * 4);

  // The picture fills character 1's card: blue at its top, orange at its bottom.
  const auto at = [&](int x, int y) { return &pixels[(static_cast<size_t>(y) * kMiniStatusPictureWidth + x) * 4]; };
  const float x0 = uiMiniStatusSlotX(0);
  // 63 is the top of the formation cards, so the samples lie 40 and 200 rows down the card. Bytes
  // 0 and 2 of a pixel are red and blue.
  const uint8_t* top = at(static_cast<int>(x0) + 100, 63 + 40);
  const uint8_t* bottom = at(static_cast<int>(x0) + 100, 63 + 200);
  EXPECT_GT(top[2], top[0]) << "blue above";
  EXPECT_GT(bottom[0], bottom[2]) << "orange below";
  // The empty slots 1 and 3 show their cards; nothing is drawn left of the first card.
  for (int32_t slot : {1, 3}) {
    const uint8_t* p = at(static_cast<int>(uiMiniStatusSlotX(slot)) + 2, 63 + 2);
    EXPECT_GT(p[0] + p[1] + p[2], 200) << "empty card " << slot;
  }
  const uint8_t* outside = at(200, 200);
  // The clear colour adds up to about 89 over the three channels (0.35 x 255), which leaves room
  // below 120, while the empty cards must exceed 200.
  EXPECT_LT(outside[0] + outside[1] + outside[2], 120);

  const std::string reference = std::string(QV_UI_TEST_DATA) + "/mini_status_row.png";
  // Writing the picture does not end the test: the new file is read back and compared as well.
  if (std::getenv("QV_WRITE_REFERENCE") != nullptr) {
    platform::display::Picture picture;
    picture.width = kMiniStatusPictureWidth;
    picture.height = kMiniStatusPictureHeight;
    picture.rgba = pixels;
    ASSERT_TRUE(platform::display::writePng(reference, picture));
  }
  qvtest::PngImage want;
  ASSERT_TRUE(qvtest::readPng(reference, want)) << reference;
  // Both dimensions must match before the loop, which uses the same byte index for the two
  // pictures.
  ASSERT_EQ(want.width, static_cast<uint32_t>(kMiniStatusPictureWidth));
  ASSERT_EQ(want.height, static_cast<uint32_t>(kMiniStatusPictureHeight));
  int off = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    for (size_t k = 0; k < 3; ++k) {
      // A pixel counts once however many channels differ, hence the break. A difference of 40
      // passes and 41 counts; alpha is not compared.
      if (std::abs(static_cast<int>(pixels[i + k]) - static_cast<int>(want.rgba[i + k])) > kTolerance) {
        ++off;
        break;
      }
    }
  }
  EXPECT_LE(off, static_cast<int>(kAllowedOff * kMiniStatusPictureWidth * kMiniStatusPictureHeight)) << "pixels differing from " << reference;
}

}  // namespace
