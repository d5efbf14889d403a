// The resource root on the event fakes: when it reports ready (each shared load in, or failed), the
// system font standing in for a missing event font, its ten managers, and a kill and a new root in
// one event.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EventTestKit.h"
#include "game/event/AdvResource.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

using Strings = std::vector<std::string>;

class EventResource : public eventtest::EventTest {
 protected:
  // Steps of the root's state machine (one per frame of the fakes' clock) until it is ready; -1 when
  // it is not within 20. The task tree is left alone so the count does not depend on its scheduling.
  int framesUntilReady() {
    for (int i = 0; i < 20; ++i) {
      AdvResourceWork* w = advGetResourceWork();
      if (w != nullptr && w->state == kAdvResourceReady) return i;
      fake_->frame();
      advResourceStep(w);
    }
    return -1;
  }

  static Strings managerNames() {
    Strings names;
    PruvTaskManager* m = gtfGetManager();
    const AdvResourceWork* w = advGetResourceWork();
    if (w == nullptr) return names;
    for (int i = 0; i < m->GetChildCount(w->task); ++i) names.emplace_back(m->GetTaskName(m->GetChild(w->task, i)));
    return names;
  }
};

TEST_F(EventResource, ReadyOnlyOnceEverySharedLoadIsInOrHasFailed) {
  struct Case {
    const char* what;
    int32_t font, texture, cursor;
    bool systemFont, textureRefused;
    int ready;  // frames after the creation
    bool frameKept, fellBack;
  };
  const Case cases[] = {
      {"all at once", 0, 0, 0, true, false, 1, true, false},
      {"the font last", 4, 1, 2, true, false, 4, true, false},
      {"the frame texture last", 1, 3, 0, true, false, 3, true, false},
      {"the cursor last", 0, 0, 5, true, false, 5, true, false},
      {"a failed frame texture", 0, -1, 0, true, false, 1, false, false},
      {"a refused frame texture", 0, 0, 0, true, true, 1, false, false},
      {"a failed font: the system font", -1, 0, 0, true, false, 2, true, true},
      {"no font at all", -1, 0, 0, false, false, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake_->fontFrames = c.font;
    fake_->textureFrames = c.texture;
    fake_->cursorFrames = c.cursor;
    fake_->systemFont = c.systemFont;
    fake_->textureRefused = c.textureRefused;
    const int32_t releases = fake_->textureReleases;
    ASSERT_TRUE(advResourceCreate(nullptr));
    EXPECT_EQ(advGetResourceWork()->state, kAdvResourceWaiting) << "the loads start as it is made";
    EXPECT_EQ(framesUntilReady(), c.ready);
    const AdvResourceWork* w = advGetResourceWork();
    EXPECT_EQ(w->frameTexture != nullptr, c.frameKept);
    EXPECT_EQ(w->fontFallback != 0 || w->fontMissing != 0, c.fellBack);
    EXPECT_EQ(w->fontMissing != 0, c.fellBack && !c.systemFont);
    if (c.texture < 0) {
      EXPECT_EQ(fake_->textureReleases, releases + 1) << "a failed texture is let go at once";
    }
    advResourceKill();
    EXPECT_FALSE(advHasResource());
    frame();
  }
  EXPECT_EQ(fake_->fontLoads.front(), "2 /window/font/advfont.ffu");
  EXPECT_EQ(fake_->textureLoads.front(), "/EVENT/frame.tid");
  EXPECT_EQ(fake_->fontUnloads, 8);
  EXPECT_EQ(fake_->cursorReleases, 8);
}

TEST_F(EventResource, KilledAndMadeAgainItHasAllTenManagersAndLoadsAnew) {
  const Strings order{"AdvSeManage",    "AdvIcon-Work",    "AdvBgManage", "AdvCharaManage", "AdvStillManage",
                      "AdvFade-Work",   "AdvEffectManage", "AdvTalk",     "AdvInfoManage",  "AdvFrameWork"};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(advResourceCreate(nullptr));
    EXPECT_TRUE(advResourceCreate(nullptr)) << "a second call keeps the root";
    Strings names = managerNames();
    std::sort(names.begin(), names.end());
    Strings sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
    const AdvResourceWork* w = advGetResourceWork();
    for (PruvTask* t : {w->se, w->icon, w->bg, w->charas, w->stills, w->fade, w->effects, w->talk, w->infos, w->frame})
      EXPECT_NE(t, nullptr);
    EXPECT_NE(advResourceGetCharaWork(), nullptr);
    EXPECT_NE(advResourceGetSeWork(), nullptr);
    EXPECT_EQ(framesUntilReady(), 1);
    advResourceKill();
    EXPECT_EQ(advGetResourceWork(), nullptr);
    EXPECT_EQ(advResourceGetCharaWork(), nullptr);
  }
  EXPECT_EQ(fake_->fontLoads.size(), 2u);
  EXPECT_EQ(fake_->cursorInits, 2);
  EXPECT_EQ(fake_->textureReleases, 2);
}

}  // namespace
