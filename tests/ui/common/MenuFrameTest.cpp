// The menu screen banner: repeated title and mode changes, the plates a mode slides in, the close
// that ends on the tick the slide passes below zero (at any frame rate), where the strip, titles and
// plates are drawn, the plate texts, and a full window pool part-way through creation.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "MenuFixture.h"
#include "database/state/DbInventory.h"
#include "database/state/DbSaveImage.h"
#include "ui/common/UiMenuFrame.h"

namespace {

using menutest::rate;

class MenuFrame : public menutest::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    strings(kDbStrMenu, {{250, "Gallery"}});
    bindTables();
  }
  void TearDown() override {
    uiMenuFrameSetHooks({});
    MenuTest::TearDown();
  }
  static const MenuFrameResource& res(const WndObject* frame) { return *uiMenuFrameGetResource(frame); }
  static std::string compose(WndObject* plate) {
    static char buf[kWndMarkupSize];
    buf[0] = '\0';
    wndSendMessage(plate, kWndMsgComposeText, 0, reinterpret_cast<intptr_t>(buf));
    return buf;
  }
  void openFully(WndObject* frame) {
    for (int i = 0; i < 40 && res(frame).openProgress < 1.0f; ++i) frame_();
    ASSERT_EQ(res(frame).openProgress, 1.0f);
  }
  void frame_() { frame(); }
};

TEST_F(MenuFrame, SettingTheCurrentTitleOrModeAgainChangesNothing) {
  WndObject* f = uiMenuFrameCreate(3, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(res(f).titleId[res(f).currentTitle], 3);
  EXPECT_EQ(res(f).titleProgress[res(f).currentTitle], 1.0f);
  EXPECT_EQ(res(f).titleId[res(f).currentTitle ^ 1], -1);

  uiMenuFrameSetTitle(f, 5, false);
  uiMenuFrameSetMode(f, 2, false);
  for (int i = 0; i < 5; ++i) frame_();  // both slides under way
  const MenuFrameResource before = res(f);
  ASSERT_GT(before.titleProgress[before.currentTitle], 0.0f);
  ASSERT_LT(before.titleProgress[before.currentTitle], 1.0f);
  for (bool instant : {false, true}) {
    uiMenuFrameSetTitle(f, 5, instant);
    uiMenuFrameSetMode(f, 2, instant);
    EXPECT_EQ(std::memcmp(&before, &res(f), sizeof before), 0) << "instant " << instant;
  }
  EXPECT_EQ(uiMenuFrameGetTitle(f), 5);
  EXPECT_EQ(uiMenuFrameGetMode(f), 2);

  // A new mode with instant set snaps every plate.
  uiMenuFrameSetMode(f, 4, true);
  const float want[4] = {0, 0, 0, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(res(f).plateProgress[i], want[i]) << i;
  // A new title with instant set replaces the shown one at once.
  uiMenuFrameSetTitle(f, 7, true);
  EXPECT_EQ(res(f).titleProgress[res(f).currentTitle], 1.0f);
  EXPECT_EQ(res(f).titleProgress[res(f).currentTitle ^ 1], 0.0f);

  EXPECT_EQ(uiMenuFrameGetTitle(nullptr), 0);
  EXPECT_EQ(uiMenuFrameGetMode(nullptr), 1);
  uiMenuFrameSetTitle(nullptr, 1, true);
  EXPECT_EQ(uiMenuFrameClose(nullptr), nullptr);
}

TEST_F(MenuFrame, ModeTwoSlidesInTheNameTimeAndMoneyPlatesTogether) {
  WndObject* f = uiMenuFrameCreate(0, 1);
  ASSERT_NE(f, nullptr);
  openFully(f);
  EXPECT_TRUE(of(239).empty() && of(240).empty() && of(241).empty()) << "mode 1 shows no plates";

  uiMenuFrameSetMode(f, 2, false);
  frame_();
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(res(f).plateProgress[i], 0.05f) << i;
  EXPECT_EQ(res(f).plateProgress[3], 0.0f);
  // A plate comes down from 40 pixels above its place.
  ASSERT_EQ(of(239).size(), 1u);
  EXPECT_NEAR(of(239)[0].top(), 9.0f - 40.0f * 0.95f, 1e-3f);
  EXPECT_NEAR(of(240)[0].left(), 598.0f, 1e-3f);
  EXPECT_NEAR(of(241)[0].left(), 752.0f, 1e-3f);
  EXPECT_EQ(of(245).size(), 1u) << "the money plate's third piece";
  for (int i = 0; i < 19; ++i) frame_();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(res(f).plateProgress[i], 1.0f) << i;
  EXPECT_NEAR(of(239)[0].top(), 9.0f, 1e-3f);

  // Created with a plate mode, the plates stand at once and only the common slide moves them.
  WndObject* g = uiMenuFrameCreate(0, 3);
  EXPECT_EQ(res(g).plateProgress[2], 1.0f);
  EXPECT_EQ(res(g).plateProgress[0], 0.0f);
}

TEST_F(MenuFrame, ClosingFromFullyOpenEndsOnTheTickTheSlidePassesBelowZero) {
  struct Case {
    float fps;
    int ticks;
  };
  for (const Case c : {Case{60.0f, 20}, Case{30.0f, 10}}) {
    rate() = c.fps;
    WndObject* f = uiMenuFrameCreate(1, 2);
    ASSERT_NE(f, nullptr);
    WndObject* plates[4];
    std::memcpy(plates, res(f).plates, sizeof plates);
    openFully(f);
    uiMenuFrameClose(f);
    int ticks = 0;
    float last = 1.0f;
    while (wndIsAlive(f) && ticks < 100) {
      last = res(f).openProgress;
      frame_();
      ++ticks;
    }
    EXPECT_EQ(ticks, c.ticks) << c.fps << " fps";
    EXPECT_GE(last, 0.0f) << "still open on the tick before";
    for (WndObject* p : plates) EXPECT_FALSE(wndIsAlive(p)) << c.fps << " fps";
  }
}

TEST_F(MenuFrame, TheStripSlidesDownAndANewTitleSlidesInOverTheOld) {
  WndObject* f = uiMenuFrameCreate(2, 0);
  ASSERT_NE(f, nullptr);
  frame_();
  // After one tick at 60 fps the strip is 0.95 x 64 above its place and 5 % opaque.
  const float y0 = -1.0f - 64.0f * 0.95f;
  ASSERT_EQ(of(238).size(), 2u);
  ASSERT_EQ(of(237).size(), 2u);
  EXPECT_NEAR(of(238)[0].top(), y0, 1e-3f);
  EXPECT_NEAR(of(238)[0].left(), -3.0f, 1e-3f);
  EXPECT_NEAR(of(237)[0].left(), 348.0f, 1e-3f);
  EXPECT_NEAR(of(237)[1].right(), 612.0f, 1e-3f) << "mirrored to the left of its x";
  EXPECT_NEAR(of(238)[1].right(), 963.0f, 1e-3f);
  EXPECT_NEAR(of(448)[0].left(), 368.0f, 1e-3f);
  EXPECT_NEAR(of(448)[0].v[0].a, 0.05f, 1e-3f);
  openFully(f);

  uiMenuFrameSetTitle(f, 9, false);
  for (int i = 0; i < 10; ++i) frame_();  // half way
  ASSERT_EQ(of(448).size(), 1u);
  ASSERT_EQ(of(455).size(), 1u);
  EXPECT_NEAR(of(448)[0].top(), -1.0f - 32.0f, 1e-3f);
  EXPECT_NEAR(of(455)[0].top(), -1.0f - 32.0f, 1e-3f);
  size_t oldAt = 0, newAt = 0;
  for (size_t i = 0; i < drawn().size(); ++i) {
    if (drawn()[i].slot() == 448) oldAt = i;
    if (drawn()[i].slot() == 455) newAt = i;
  }
  EXPECT_LT(oldAt, newAt) << "the incoming title lies over the outgoing one";
}

TEST_F(MenuFrame, PlatesComposeTheNameClocksMoneyAndRate) {
  ASSERT_TRUE(dbSetSaveTitle("Rowan"));
  dbAddMoney(1234567);
  uiMenuFrameSetHooks({[] { return 7; }});
  WndObject* f = uiMenuFrameCreate(0, 2);
  ASSERT_NE(f, nullptr);
  openFully(f);
  const MenuFrameResource& r = res(f);
  EXPECT_EQ(compose(r.plates[0]), "#FontColor[7]#FontPos[38,15]Rowan");
  EXPECT_EQ(compose(r.plates[1]), "#FontColor[7]#FontPos[648,8]    0:00:00#FontPos[648,24]    0:00:00");
  EXPECT_EQ(compose(r.plates[2]), "#FontColor[7]#FontPos[793,16]    1234567");
  EXPECT_EQ(compose(r.plates[3]), "") << "a hidden plate composes nothing";
  uiMenuFrameSetMode(f, 4, true);
  const std::string rate = compose(r.plates[3]);
  EXPECT_NE(rate.find("Gallery  7%"), std::string::npos) << rate;
}

TEST_F(MenuFrame, AFullWindowPoolLetsGoOfTheWindowsMadeAndTheBlock) {
  int32_t stats[6];
  wndGetPoolStats(stats);
  // Room for the frame window and two plates only.
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "Filler";
  for (int32_t i = 0; i < stats[2] - 3; ++i) ASSERT_NE(wndCreate(&desc), nullptr);
  wndGetPoolStats(stats);
  ASSERT_EQ(stats[2], 3);
  const int32_t windows = wndCountWindows();
  EXPECT_EQ(uiMenuFrameCreate(1, 2), nullptr);
  wndGetPoolStats(stats);
  EXPECT_EQ(stats[2], 3) << "the windows made are given back";
  EXPECT_EQ(wndCountWindows(), windows);
  frame_();  // nothing left reads the freed block (checked under the address sanitiser)
}

}  // namespace
