// Event characters on a real task tree: the manager's one-at-a-time start, removal and freeze, the
// skip flag, placement by entry code and slot, a model's colour at half fade, and loads that fail.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EventTestKit.h"
#include "game/event/AdvCharaManage.h"
#include "game/event/AdvManage.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

// The tests create characters under a manager task, tell them to appear or leave, run frames and
// read the state straight from their work structures. The manager is made afresh for each test and
// is reached through its task; characters are its child tasks, so counting children shows which
// are still alive. Tweens take seconds, so the frame rate is fixed at 60 to make frame counts
// predictable. Where a single step matters, a test calls the update or draw function itself and
// runs no frame.
class EventChara : public eventtest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    frameRateSetSource([] { return 60.0f; });
    task_ = advCharaManageCreate(nullptr, 0, 0);
    ASSERT_NE(task_, nullptr);
    manager_ = static_cast<AdvCharaManageWork*>(advTaskWork(task_));
    ASSERT_NE(manager_, nullptr);
  }
  void TearDown() override {
    // The fixed rate is taken away again so that it does not carry over into other tests.
    frameRateSetSource(nullptr);
    EventTest::TearDown();
  }
  int children() { return gtfGetManager()->GetChildCount(task_); }

  PruvTask* task_ = nullptr;
  AdvCharaManageWork* manager_ = nullptr;
};

TEST_F(EventChara, CharactersMadeInOneFrameStartOneAfterAnother) {
  AdvCharacter* a = advCharaCreate(manager_, kAdvCharaPicture, 1, 5, 0);
  AdvCharacter* b = advCharaCreate(manager_, kAdvCharaPicture, 2, 6, 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Id 1 is refused even though kind and number differ from the first character's, and the lookup
  // below still gives the first.
  EXPECT_EQ(advCharaCreate(manager_, kAdvCharaMa, 1, 3, 0), nullptr) << "an id that exists keeps the old one";
  EXPECT_EQ(advCharaFindById(manager_, 1), a);
  advCharaAppear(a, 1, 0, 0.25f);
  advCharaAppear(b, 2, 0, 0.25f);
  bool bWaited = false;
  for (int i = 0; i < 60 && b->state != kAdvCharaSettled; ++i) {
    frame();
    // While the first is in states 2 to 4 the second must stay in state 1, though both were told
    // to appear in the same frame.
    if (a->state >= 2 && a->state <= 4) {
      EXPECT_EQ(b->state, 1) << "frame " << i;
      bWaited = true;
    }
  }
  // Without this the test would also pass if the loop never caught the first character in those
  // states, since the check inside would not have run.
  EXPECT_TRUE(bWaited);
  EXPECT_EQ(a->state, kAdvCharaSettled);
  EXPECT_EQ(b->state, kAdvCharaSettled);
  EXPECT_FLOAT_EQ(a->alpha.current, 1.0f);
  EXPECT_EQ(advCharaManageGetBusy(manager_), 0);
}

TEST_F(EventChara, RemovalKillsAtOnceOrFreezesOnScreen) {
  AdvCharacter* a = advCharaCreate(manager_, kAdvCharaPicture, 1, 0, 0);
  AdvCharacter* b = advCharaCreate(manager_, kAdvCharaPicture, 2, 0, 0);
  advCharaAppear(a, 0, 0, 0.0f);
  advCharaAppear(b, 0, 0, 0.0f);
  for (int i = 0; i < 10; ++i) frame();
  PruvTask* ta = nullptr;
  PruvTask* tb = nullptr;
  ASSERT_TRUE(advManageFindById(&manager_->base, 1, &ta, nullptr));
  ASSERT_TRUE(advManageFindById(&manager_->base, 2, &tb, nullptr));

  // Removal takes the address of the task pointer so that it can clear it; the caller is not left
  // holding a task that is gone.
  advCharaRemove(&ta, 0, 0.0f, false);
  EXPECT_EQ(ta, nullptr);
  // The last argument asks for the freeze: the task stays, which is why one child remains after 30
  // frames.
  advCharaRemove(&tb, 0, 0.0f, true);
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_EQ(children(), 1);
  EXPECT_EQ(b->state, kAdvCharaLeaving);
  EXPECT_NE(b->flags & kAdvCharaShown, 0) << "a frozen character stays on screen";
  EXPECT_EQ(advCharaFindById(manager_, 2), nullptr) << "a leaving character is no longer found";
  // The frozen character still counts as work in progress: its bit stays set, so the manager does
  // not report 0.
  EXPECT_NE(advCharaManageGetBusy(manager_) & 0x20, 0);
}

TEST_F(EventChara, AnExitSlidesHidesAndEnds) {
  AdvCharacter* a = advCharaCreate(manager_, kAdvCharaPicture, 1, 0, 0);
  advCharaAppear(a, 0, 0, 0.0f);
  for (int i = 0; i < 5; ++i) frame();
  PruvTask* t = nullptr;
  ASSERT_TRUE(advManageFindById(&manager_->base, 1, &t, nullptr));
  advCharaRemove(&t, 2, 0.1f, false);
  // Exit code 2 slides to the right: the target is the full screen width, set as soon as removal
  // is asked for.
  EXPECT_FLOAT_EQ(a->x.target, advCharaScreenW());
  int frames = 0;
  while (children() > 0 && frames < 60) {
    frame();
    ++frames;
  }
  EXPECT_EQ(children(), 0);
  // 0.1 seconds at 60 frames a second is 6 frames for the slide alone. This is a lower bound, so
  // the steps after it may take more; the loop stops at 60 if the task never ends.
  EXPECT_GE(frames, 6) << "the slide, then hidden, paused and dead a frame apart";
}

TEST_F(EventChara, SkipJumpsEveryTweenOnTheNextUpdate) {
  AdvCharacter* a = advCharaCreate(manager_, kAdvCharaMa, 1, 0, 0);
  advCharaAppear(a, 2, 201, 3.0f);
  // At 3 seconds these would run for 180 frames, so finding them at rest after one update can only
  // come from the skip flag.
  advTweenStart(&a->red, 0.2f, 3.0f);
  advTweenStart(&a->scale, 2.0f, 3.0f);
  advTweenStart(&a->slideZ, 0.5f, 3.0f);
  a->flags |= kAdvCharaSkip;
  // Called directly rather than through a frame, so exactly one update lies between setting the
  // flag and the checks.
  advCharaUpdate(a);
  for (const AdvTween* t : {&a->x, &a->y, &a->red, &a->scale, &a->alpha, &a->slideZ})
    EXPECT_FALSE(advTweenIsMoving(t)) << t->current << " " << t->target;
  // Skipping lands on the target, not where the tween happened to be: slot 2 is three quarters of
  // the width.
  EXPECT_FLOAT_EQ(a->x.current, advCharaScreenW() * 0.75f);
}

TEST_F(EventChara, EntryCodesAndSlotsPlaceTheCharacter) {
  AdvCharacter* a = advCharaCreate(manager_, kAdvCharaMa, 1, 0, 0);
  const float w = advCharaScreenW();
  const float h = advCharaScreenH();
  struct Case {
    int32_t slot, entry;
    float startX, startY, x;
  } cases[] = {
      {1, 0, w * 0.25f, h * 0.5f, w * 0.25f},  // at once
      {0, 101, 0.0f, 0.0f, w * 0.5f},          // from the top left
      {2, 201, 0.0f, h, w * 0.75f},            // from the left and the bottom
      {7, 2, w, h * 0.5f, w * 0.5f},           // an unknown slot keeps the centre
  };
  // One character serves all the cases, so each call must override the position and targets left
  // by the one before.
  for (const Case& c : cases) {
    advCharaSetSlot(a, c.slot, c.entry, 1.0f);
    EXPECT_FLOAT_EQ(a->x.current, c.startX) << c.entry;
    EXPECT_FLOAT_EQ(a->y.current, c.startY) << c.entry;
    EXPECT_FLOAT_EQ(a->x.target, c.x) << c.entry;
    EXPECT_FLOAT_EQ(a->y.target, h * 0.5f) << c.entry;
    // Entry 0 must leave both axes at rest. Others need one moving axis: entry 2 starts at half
    // the height, already its target, so x alone moves.
    EXPECT_EQ(advTweenIsMoving(&a->x) || advTweenIsMoving(&a->y), c.entry != 0) << c.entry;
  }

  advCharaSetModelSlot(a, 1, 0.0f);
  EXPECT_FLOAT_EQ(a->slotOffset, -0.35f);
  advCharaSetModelSlot(a, 2, 1.0f);
  // The slide starts at the old offset less the new one, so the model does not jump: -0.35 - 0.35
  // = -0.7 for a slot 2 offset of 0.35, easing to 0.
  EXPECT_FLOAT_EQ(a->slideX.current, -0.7f) << "the model glides from its old slot";
  EXPECT_FLOAT_EQ(a->slideX.target, 0.0f);
  // Slot 5 is unknown here too, but x and the offset go to 0, whereas advCharaSetSlot sent unknown
  // slot 7 to the centre.
  advCharaSetModelSlotById(manager_, 1, 5, 0.0f);
  EXPECT_FLOAT_EQ(a->x.current, 0.0f);
  EXPECT_FLOAT_EQ(a->slotOffset, 0.0f);
}

TEST_F(EventChara, AFadingModelVanishesBelowHalfAlpha) {
  // A bare structure without task or manager is enough, as applying the draw values needs no
  // frame.
  AdvCharacter c{};
  advCharaReset(&c);
  advCharaSetModel(&c, 1, 0);
  for (float alpha : {0.49f, 0.5f, 1.0f}) {
    advTweenInit(&c.alpha, alpha);
    advCharaApplyDraw(&c);
    EXPECT_FLOAT_EQ(c.ism.body.transform.color[0], alpha);
    // The limit itself is still visible: 0.49 gives channel 3 a 0, while 0.5 passes through as
    // 0.5. Channel 0 follows the fade on both sides of it.
    EXPECT_FLOAT_EQ(c.ism.body.transform.color[3], alpha < 0.5f ? 0.0f : alpha);
  }
}

TEST_F(EventChara, FailedLoadsEndNotBusyAndTheNextCharacterStarts) {
  // An MA file that is not there, an MA without a number, a model and a portrait that cannot load.
  AdvCharacter* missing = advCharaCreate(manager_, kAdvCharaMa, 1, 77, 0);
  AdvCharacter* none = advCharaCreate(manager_, kAdvCharaMa, 2, 0, 0);
  AdvCharacter* model = advCharaCreate(manager_, kAdvCharaModel, 3, 1, 0);
  AdvCharacter* portrait = advCharaCreate(manager_, kAdvCharaPortrait, 4, 1, 0);
  AdvCharacter* last = advCharaCreate(manager_, kAdvCharaPicture, 5, 0, 0);
  EXPECT_EQ(advCharaCreate(manager_, kAdvCharaPortrait, 6, 0, 0), nullptr) << "a portrait needs a number";
  // Kind 4 is refused at creation, unlike the failures above, which are created and fail later
  // while loading.
  EXPECT_EQ(advCharaCreate(manager_, 4, 7, 1, 0), nullptr);
  for (AdvCharacter* c : {missing, none, model, portrait, last}) {
    ASSERT_NE(c, nullptr);
    advCharaAppear(c, 0, 0, 0.0f);
  }
  // The picture was created last and characters start one at a time, so it settles only if each
  // failure before it gives up its turn. The limit of 200 frames keeps a stuck queue from hanging
  // the test.
  for (int i = 0; i < 200 && last->state != kAdvCharaSettled; ++i) frame();
  EXPECT_EQ(last->state, kAdvCharaSettled);
  EXPECT_EQ(missing->maState, kAdvCharaMaFailed);
  EXPECT_EQ(none->maState, kAdvCharaMaFailed);
  EXPECT_EQ(model->ism.state, kAdvCharaIsmFailed);
  EXPECT_EQ(advCharaFindById(manager_, 4), nullptr) << "a failed portrait leaves";
  // Further frames let the failed portrait's task end before the children are counted.
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(advCharaManageGetBusy(manager_), 0);
  // Five were created and the portrait left; the failed MA characters and the failed model stay as
  // children.
  EXPECT_EQ(children(), 4);
}

// The old face of a swap waits frozen for its replacement; a replacement whose load fails leaves, and
// the old face must then leave too rather than stay on screen for ever.
TEST_F(EventChara, ASwapWhoseNewPortraitFailsLetsTheOldOneGo) {
  AdvCharacter* old = advCharaCreate(manager_, kAdvCharaPortrait, 4, 1, 0);
  ASSERT_NE(old, nullptr);
  // Both faces now share id 4, so lookup must prefer the replacement; the old one is frozen and
  // passed over.
  AdvCharacter* next = advCharaMpSwapStart(manager_, old, 2);
  ASSERT_NE(next, nullptr);
  EXPECT_NE(old->flags & kAdvCharaFrozen, 0);
  EXPECT_EQ(advCharaFindById(manager_, 4), next);
  advCharaAppear(next, 0, 0, 0.0f);
  // The loop needs both tasks gone. If the old face stayed frozen, a child would remain and the
  // count below would fail after 200 frames.
  for (int i = 0; i < 200 && children() > 0; ++i) frame();
  EXPECT_EQ(children(), 0) << "the failed face left, and the old one with it";
  EXPECT_EQ(advCharaManageGetBusy(manager_), 0);
}

}  // namespace
