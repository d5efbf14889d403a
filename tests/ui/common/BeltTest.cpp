// The message belt: its panel grows with an attached choice list, the count-down runs 500 units a
// second whatever the frame rate, long timers saturate, progress glides toward its target, and the
// list goes with the belt. The custom scroll window moves only when its content overflows.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../UiFixture.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/common/UiBelt.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiDraw.h"

namespace {

struct BeltQuad {
  float y0, y1;
};
std::vector<BeltQuad> gBeltQuads;
float gRate = 60.0f;

bool beltRecordDraw(int32_t, const PrimVertex* v, int32_t, TextureRecord*) {
  gBeltQuads.push_back({v[0].y, v[2].y});
  return true;
}
bool noDrawEx(int32_t, const PrimVertexEx*, int32_t, TextureRecord*) { return true; }
int32_t noSprite(const PrimSprite*, float, float, float) { return 1; }
void beltIgnore(int32_t) {}
const UiPrimOps kBeltRecorder = {beltRecordDraw, noDrawEx, noSprite, beltIgnore, beltIgnore, beltIgnore};
float beltRate() { return gRate; }

class Belt : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = std::make_unique<uitest::WindowSystem>(true);
    ASSERT_TRUE(system_->ok());
    uiSetPrimOps(&kBeltRecorder);
    gRate = 60.0f;
    frameRateSetSource(beltRate);
  }
  void TearDown() override {
    wndDestroyAll();
    frameRateSetSource(nullptr);
    uiSetPrimOps(nullptr);
    system_.reset();
  }
  // The panel's three bands drawn by the belt before its frame: top to bottom.
  static float panelHeight(WndObject* belt) {
    gBeltQuads.clear();
    wndSendMessage(belt, kWndMsgDrawBeforeBack, 0, 0);
    EXPECT_GE(gBeltQuads.size(), 3u);
    return gBeltQuads.size() >= 3 ? gBeltQuads[2].y1 - gBeltQuads[0].y0 : 0.0f;
  }
  static int32_t framesUntilTimeUp(WndObject* belt) {
    int32_t n = 0;
    while (!uiBeltIsTimeUp(belt) && n < 10000) {
      wndSendMessage(belt, kWndMsgInput, 0, 0);
      ++n;
    }
    return n;
  }
  std::unique_ptr<uitest::WindowSystem> system_;
};

TEST_F(Belt, ThePanelIsTheClientPlus24AndWithAListOf64TheClientPlus98) {
  WndObject* belt = uiBeltWindowCreate("CheckedChapSave", "Save your progress?", 0.5f);
  ASSERT_NE(belt, nullptr);
  const float client = wndGetClientH(belt);
  EXPECT_FLOAT_EQ(panelHeight(belt), client + 24.0f);
  EXPECT_EQ(gBeltQuads.size(), 3u) << "no gauge with value 0";

  WndObject* list = uiAttachBeltSelect(belt);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(uiBeltGetSelect(belt), list);
  EXPECT_EQ(wndGetUserData(list), belt);
  wndSetSize(list, 200.0f, 64.0f);
  EXPECT_FLOAT_EQ(panelHeight(belt), client + 98.0f) << "the list, 10 between, and the two edges";

  // Closing keeps the list's height for the roll-up and takes the list down at once.
  wndClose(belt);
  EXPECT_FALSE(wndIsAlive(list));
  EXPECT_EQ(wndGetValue(belt), 64);
  EXPECT_EQ(uiBeltGetSelect(belt), nullptr);
}

TEST_F(Belt, ACountDownOfTwoSecondsLasts125FramesAt60And63At30) {
  WndObject* belt = uiBeltWindowCreate("SystemLoading", "Saving", 0.5f);
  ASSERT_NE(belt, nullptr);
  EXPECT_FALSE(uiBeltIsTimeUp(belt)) << "value 0: owners wait for decide";
  uiBeltSetTimer(belt, 2.0f);
  EXPECT_EQ(static_cast<uint32_t>(wndGetValue(belt)), (1000u << 16) | 1000u);
  gBeltQuads.clear();
  wndSendMessage(belt, kWndMsgDrawBeforeBack, 0, 0);
  EXPECT_EQ(gBeltQuads.size(), 6u) << "the panel and the gauge's three quads";
  EXPECT_EQ(framesUntilTimeUp(belt), 125);
  EXPECT_TRUE(wndIsFinished(belt));

  gRate = 30.0f;
  uiBeltSetTimer(belt, 2.0f);
  EXPECT_EQ(framesUntilTimeUp(belt), 63);

  uiBeltSetTimer(belt, 600.0f);
  EXPECT_EQ(static_cast<uint32_t>(wndGetValue(belt)) >> 16, 0xFFFEu) << "saturated, not wrapped";
  EXPECT_EQ(static_cast<uint32_t>(wndGetValue(belt)) & 0xFFFFu, 0xFFFEu) << "and not taken for progress mode";
  EXPECT_FALSE(uiBeltIsTimeUp(belt));
}

TEST_F(Belt, ProgressGlidesTowardItsTargetOrJumps) {
  WndObject* belt = uiBeltWindowCreate("SystemLoading", "Loading", 0.5f);
  ASSERT_NE(belt, nullptr);
  uiBeltSetFraction(belt, 0.0f, true);
  EXPECT_FLOAT_EQ(uiBeltGetFraction(belt), 0.0f);
  uiBeltSetFraction(belt, 1.0f, false);
  wndSendMessage(belt, kWndMsgInput, 0, 0);
  EXPECT_NEAR(uiBeltGetFraction(belt), 0.1f, 1e-4f);
  for (int i = 0; i < 200; ++i) wndSendMessage(belt, kWndMsgInput, 0, 0);
  EXPECT_NEAR(uiBeltGetFraction(belt), 1.0f, 1e-3f);
  EXPECT_FALSE(uiBeltIsTimeUp(belt)) << "progress is no count-down";
  uiBeltSetFraction(belt, 0.25f, true);
  wndSendMessage(belt, kWndMsgInput, 0, 0);
  EXPECT_NEAR(uiBeltGetFraction(belt), 0.25f, 1e-4f);
}

TEST_F(Belt, TheCustomScrollWindowKeepsStillWhileItsContentFits) {
  WndObject* win = uiCustomScrollCreate(10, 10, 200, 100);
  ASSERT_NE(win, nullptr);
  EXPECT_TRUE(uiCustomScrollSetHeight(win, 50.0f));
  EXPECT_TRUE(uiCustomScrollSetSpeed(win, 8.0f));
  for (int i = 0; i < 10; ++i) wndSendMessage(win, kWndMsgTick, 0, 0);
  EXPECT_FLOAT_EQ(uiCustomScrollGetPos(win), 0.0f);
  ASSERT_NE(uiCustomScrollPosRef(win), nullptr);
  EXPECT_FALSE(uiCustomScrollSetHeight(nullptr, 10.0f));
  EXPECT_EQ(uiCustomScrollPosRef(nullptr), nullptr);
}

}  // namespace
