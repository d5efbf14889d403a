// The large character picture window over the real texture pool and file manager (headless GL, a
// game archive written by the pack writer): the fade-in once the picture is ready, at any frame rate,
// only under the owner's alpha; missing and broken pictures; the guest mark; switching members.

#include <gtest/gtest.h>

#include <string>

#include "../../graphics/device/DeviceFixture.h"
#include "../../graphics/texture/TextureFixtures.h"
#include "CharaWindowFixture.h"
#include "LogCapture.h"
#include "TempDataFolder.h"
#include "database/state/DbChara.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "platform/os/Clock.h"
#include "ui/common/UiBigChara.h"
#include "ui/core/Wnd.h"

namespace {

// Windows are created against a live texture pool and a pack written for the test, so a picture
// arrives through the same load path as in play. A test creates a window, pumps file and texture
// completions until its picture has settled, then steps frames and compares the recorded sprites
// with the window's own data block. Pumping runs no window frames, so the fade cannot advance
// while a load is pending and tick counts do not depend on disk speed.
class BigChara : public charatest::CharaWindowTest {
 protected:
  void SetUp() override {
    CharaWindowTest::SetUp();
    ASSERT_TRUE(gl_.up());
    ASSERT_TRUE(gptInit(kGptRecordCount, nullptr));
    // Character 1 has a file that can be read but not decoded, and character 3 has none, which
    // gives the two failure paths different inputs.
    const qvtest::PackFiles files = {
        {"PICTURE/CHARA/002.tid", texturetest::solidTid(8, 8, {200, 100, 50, 255}, "chara2")},
        {"PICTURE/CHARA/004.tid", texturetest::solidTid(8, 8, {10, 20, 30, 255}, "chara4")},
        {"PICTURE/CHARA/001.tid", qvtest::bytesOf("not a picture at all")},
    };
    ASSERT_TRUE(data_.writePack("data/GAME", files));
    ASSERT_TRUE(fsoInit(nullptr, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeGame, "app0:/data/GAME.CPK", 0, 0, 0));
  }
  // The order matters: windows go first so they let go of their pictures, and the texture update
  // then handles those releases before gptTerm is expected to succeed. The device goes down after
  // the textures that live on it.
  void TearDown() override {
    wndDestroyAll();
    gptUpdate();
    EXPECT_TRUE(gptTerm());
    fsoTerm();
    gl_.down();
    CharaWindowTest::TearDown();
  }

  // File completions and finished textures until `done` or 10 s, without window frames.
  template <typename F>
  bool pump(F done) {
    // The limit is in microseconds: 10000000 is the 10 s. The condition is tested before the
    // clock, so one that already holds returns true without pumping.
    const uint64_t limit = platform::os::monotonicMicros() + 10000000;
    while (!done()) {
      if (platform::os::monotonicMicros() > limit) return false;
      gptUpdate();
      fsoUpdate();
      platform::os::sleepMicros(200);
    }
    return true;
  }
  // Settled means that waiting longer changes nothing: no picture, ready (state 2) or failed.
  // Without the failed case a broken file would wait out the whole limit, so a test that needs the
  // picture checks the state afterwards.
  bool settled(const UiBigCharaWindowData* d) {
    return pump([&] {
      return d->picture == nullptr || texPoolGetState(d->picture) == 2 || gptIsLoadFailed(d->picture);
    });
  }
  // Selects by sprite width, which keeps the guest mark and other drawing out of the list. The
  // order is draw order, so back() is the latest picture.
  std::vector<spritetest::Drawn> pictures() const {
    std::vector<spritetest::Drawn> out;
    for (const spritetest::Drawn& d : drawn())
      if (d.isSprite && d.sprite.width == kUiBigCharaPictureW) out.push_back(d);
    return out;
  }

  devicetest::DeviceScope gl_;
  qvtest::TempDataFolder data_;
};

TEST_F(BigChara, APictureFadesInOnceLoadedUnderTheOwnersAlpha) {
  for (const float rate : {60.0f, 30.0f}) {
    const stChara* who = put(0, 2);
    WndObject* w = uiBigCharaWindowCreate(who, 45, 1, nullptr);
    ASSERT_NE(w, nullptr);
    const UiBigCharaWindowData* d = uiBigCharaWindowGetData(w);
    ASSERT_NE(d->picture, nullptr);
    ASSERT_TRUE(settled(d));
    ASSERT_EQ(texPoolGetState(d->picture), 2);

    rate_ = rate;
    drawn().clear();
    int ticks = 0;
    // Counts the ticks of the whole fade. 20 ticks at 60 frames a second and 10 at 30 are both a
    // third of a second; the cap of 100 ends the loop if the fade never completes.
    while (d->shown == 0 && ticks < 100) {
      frame();
      ++ticks;
    }
    std::vector<spritetest::Drawn> p = pictures();
    ASSERT_FALSE(p.empty()) << rate;
    for (const spritetest::Drawn& each : p) {
      EXPECT_FLOAT_EQ(each.sprite.a, 0.0f) << "nothing shows until the owner sets an alpha";
    }
    EXPECT_EQ(ticks, rate == 60.0f ? 20 : 10) << "the fade runs by time, not by frames";
    EXPECT_FLOAT_EQ(d->fade, 1.0f);

    uiBigCharaWindowSetAlpha(w, 0.5f);
    drawn().clear();
    frame();
    p = pictures();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].texture, d->picture);
    // The picture stands 392 to the right of the window's own x, here at 437.
    EXPECT_FLOAT_EQ(p[0].x, 45.0f + 392.0f);
    EXPECT_FLOAT_EQ(p[0].y, 1.0f);
    EXPECT_FLOAT_EQ(p[0].sprite.height, 544.0f);
    EXPECT_FLOAT_EQ(p[0].sprite.pivotX, 0.0f) << "placed by its top-left corner";
    EXPECT_FLOAT_EQ(p[0].sprite.a, 0.5f);
    EXPECT_EQ(p[0].sprite.texcoordMode, 1) << "the whole texture";
    EXPECT_TRUE(of(kUiBigCharaGuestSprite).empty()) << "not a guest";

    EXPECT_EQ(uiBigCharaWindowClose(w), nullptr);
    // Closing is gradual, so the window needs further frames before its handle dies. The texture
    // update after it lets the release take effect before the ready count is read.
    for (int i = 0; i < 30 && wndIsAlive(w); ++i) frame();
    EXPECT_FALSE(wndIsAlive(w));
    gptUpdate();
    EXPECT_EQ(gptGetReadyCount(), 0) << "the picture goes with the window";
  }
}

TEST_F(BigChara, MissingAndBrokenPicturesLeaveTheWindowEmpty) {
  qvtest::LogCapture log;
  const stChara* missing = put(0, 3);  // no 003.tid
  const stChara* broken = put(1, 1);   // 001.tid is not a picture
  WndObject* w = uiBigCharaWindowCreate(missing, 45, 1, nullptr);
  ASSERT_NE(w, nullptr);
  uiBigCharaWindowSetAlpha(w, 1.0f);
  const UiBigCharaWindowData* d = uiBigCharaWindowGetData(w);
  // A missing file shows at creation as a null picture, while a broken one gets a record first and
  // loses it on a later frame.
  EXPECT_EQ(d->picture, nullptr);
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_TRUE(pictures().empty());
  EXPECT_EQ(d->shown, 0u);

  uiBigCharaWindowSetChara(w, broken);
  ASSERT_NE(d->picture, nullptr);
  ASSERT_TRUE(settled(d));
  // Taken after the load has failed, so that the comparison counts just the warnings logged during
  // the next frame.
  const size_t warnings = log.count(qv::LogLevel::Warn);
  frame();
  EXPECT_EQ(d->picture, nullptr) << "a load that can never finish is let go";
  EXPECT_GT(log.count(qv::LogLevel::Warn), warnings);
  drawn().clear();
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_TRUE(pictures().empty());
  EXPECT_FLOAT_EQ(d->fade, 0.0f);
}

TEST_F(BigChara, TheGuestMarkFadesWithThePicture) {
  stChara* guest = put(0, 4);
  ASSERT_TRUE(dbCharaSetGuest(guest, true));
  WndObject* w = uiBigCharaWindowCreate(guest, 45, 1, nullptr);
  const UiBigCharaWindowData* d = uiBigCharaWindowGetData(w);
  ASSERT_TRUE(settled(d));
  uiBigCharaWindowSetAlpha(w, 0.8f);
  for (int i = 0; i < 10; ++i) frame();
  const std::vector<spritetest::Drawn> mark = of(kUiBigCharaGuestSprite);
  ASSERT_FALSE(mark.empty());
  EXPECT_FLOAT_EQ(mark.back().left(), 45.0f + 803.0f);
  EXPECT_FLOAT_EQ(mark.back().top(), 1.0f + 8.0f);
  // Compared with the current fade instead of a fixed number, so the check holds at whatever stage
  // ten frames have reached. With a fade of 0.5 the mark would have alpha 0.4.
  EXPECT_NEAR(mark.back().v[0].a, 0.8f * d->fade, 1e-5f);
  EXPECT_NEAR(mark.back().v[0].a, pictures().back().sprite.a, 1e-5f);
}

TEST_F(BigChara, ChangingTheMemberRestartsTheFadeEvenForAPooledPicture) {
  const stChara* two = put(0, 2);
  const stChara* four = put(1, 4);
  WndObject* w = uiBigCharaWindowCreate(two, 45, 1, nullptr);
  const UiBigCharaWindowData* d = uiBigCharaWindowGetData(w);
  ASSERT_TRUE(settled(d));
  for (int i = 0; i < 25; ++i) frame();
  ASSERT_EQ(d->shown, 1u);
  TextureRecord* first = d->picture;

  uiBigCharaWindowSetChara(w, four);
  // No frame runs between the change and these checks: the setter itself swaps the picture and
  // clears the fade and the shown flag.
  EXPECT_NE(d->picture, first);
  EXPECT_EQ(d->shown, 0u);
  EXPECT_FLOAT_EQ(d->fade, 0.0f);
  ASSERT_TRUE(settled(d));
  for (int i = 0; i < 25; ++i) frame();
  EXPECT_EQ(d->shown, 1u);

  // Member 2's picture was loaded earlier in this test, yet the fade starts from zero again
  // instead of showing it at once.
  uiBigCharaWindowSetChara(w, two);
  EXPECT_FLOAT_EQ(d->fade, 0.0f);
  EXPECT_EQ(d->shown, 0u);

  // Null windows are accepted by the setters, and the two calls that return a pointer answer null.
  uiBigCharaWindowSetChara(nullptr, two);
  uiBigCharaWindowSetAlpha(nullptr, 1.0f);
  EXPECT_EQ(uiBigCharaWindowGetData(nullptr), nullptr);
  EXPECT_EQ(uiBigCharaWindowClose(nullptr), nullptr);
}

}  // namespace
