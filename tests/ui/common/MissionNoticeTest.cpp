// The mission-clear notice window over the real window system: its place and sound, closing a
// little after five seconds of input frames, and the database forgetting it once it is unlinked.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../UiFixture.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/state/DbMissions.h"
#include "database/state/DbProgress.h"
#include "runtime/memory/MlMemory.h"
#include "ui/common/UiMissionNotice.h"
#include "ui/pass/WndPass.h"

namespace {

std::vector<int32_t> gMissionNoticeSounds;

class MissionNotice : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    ASSERT_TRUE(dbCoreCreate());
    system_ = std::make_unique<uitest::WindowSystem>();
    ASSERT_TRUE(system_->ok());
    gMissionNoticeSounds.clear();
    wndSetSoundHook([](int32_t id, int32_t) {
      gMissionNoticeSounds.push_back(id);
      return 0;
    });
    uiMissionNoticeRegister();
    DbStateHooks hooks = dbStateHooks();
    hooks.missionNoticeClose = dbMissionNoticeClose;
    dbSetStateHooks(hooks);
  }
  void TearDown() override {
    dbSetProgressHooks({});
    dbSetStateHooks({});
    wndSetSoundHook(nullptr);
    system_.reset();
    dbCoreDestroy();
    mlMemory::Release();
  }
  std::unique_ptr<uitest::WindowSystem> system_;
};

TEST_F(MissionNotice, TheWindowAnnouncesThenClosesAfterJustOverFiveSecondsAndIsForgotten) {
  auto* win = static_cast<WndObject*>(dbProgressHooks().openNotice());
  ASSERT_NE(win, nullptr);
  dbGetNoticeState()->window = win;  // what the notice step keeps
  EXPECT_STREQ(wndGetName(win), "MissionClearAnnounce");
  float x = 0, y = 0;
  ASSERT_TRUE(wndGetPos(win, &x, &y));
  EXPECT_FLOAT_EQ(x, 480.0f);
  EXPECT_FLOAT_EQ(y, 16.0f);
  EXPECT_EQ(gMissionNoticeSounds, std::vector<int32_t>{25});

  int32_t frames = 0;
  while (wndTestState(win, kWndStateClosing) == 0 && frames < 1000) {
    wndSendMessage(win, kWndMsgInput, 0, 0);  // 60 frames a second outside the system object's life
    ++frames;
  }
  EXPECT_GE(frames, 300);
  EXPECT_LE(frames, 302);
  EXPECT_TRUE(dbMissionNoticeIsOpen()) << "kept while its closing transition runs";
  wndUnlink(win);  // what the end of the transition does
  EXPECT_FALSE(dbMissionNoticeIsOpen()) << "the unlinked window is forgotten";
}

TEST_F(MissionNotice, HoldingNoticesClosesTheOpenWindow) {
  auto* win = static_cast<WndObject*>(dbProgressHooks().openNotice());
  ASSERT_NE(win, nullptr);
  dbGetNoticeState()->window = win;
  dbHoldMissionNotice(true);
  EXPECT_NE(wndTestState(win, kWndStateClosing), 0u);
  dbHoldMissionNotice(false);
}

}  // namespace
