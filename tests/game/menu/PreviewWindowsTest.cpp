// The windows built on the unit preview: the library unit viewer (cross-fades only for a new model,
// hands the camera back) and the item model window (centres and enlarges tiny models).

#include <gtest/gtest.h>

#include <cstring>

#include "PreviewTestWorld.h"
#include "database/state/DbChara.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/library/LibraryUnitWnd.h"
#include "game/menu/MenuItemIsm.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTypes.h"

namespace qvtest {
namespace {

class PreviewWindowsTest : public PreviewTestWorld {
 protected:
  // The window gets its tick message before the world's frame, so loads it requests while handling
  // the message are delivered by the end of the same round and acted on in the next one.
  void tick(WndObject* win, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
      wndSendMessage(win, kWndMsgTick, 0, 0);
      settle(1);
    }
  }
};

TEST_F(PreviewWindowsTest, TheLibraryViewerCrossFadesOnlyForANewModelAndGivesTheCameraBack) {
  bindWorld();
  // The distance of 42 and the enabled bloom differ from what the viewer sets (25 and off, checked
  // below), so the comparisons at the end pass only if the old values are put back.
  gameCoreSetCameraDistance(42.0f);
  gameCoreSetBloomEnable(true);
  gameCoreSetLightColor(0.5f, 0.5f, 0.5f, 3.0f);
  GameCamera before{};
  GameLightBlock lightsBefore{};
  ASSERT_TRUE(gameCoreSaveCamera(&before));
  ASSERT_TRUE(gameCoreSaveLights(&lightsBefore));
  const uint32_t postBefore = gameCoreGetPostFlags();

  WndObject* win = libraryUnitWndCreate();
  ASSERT_NE(win, nullptr);
  LibraryUnitViewData* d = libraryUnitGetData(win);
  ASSERT_NE(d, nullptr);
  EXPECT_FLOAT_EQ(gameCoreGetCameraDistance(), 25.0f);
  EXPECT_EQ(gameCoreIsBloomEnabled(), 0);

  const stChara* monster = dbSearchCharaMonster(101);
  ASSERT_NE(monster, nullptr);
  libraryUnitSetChara(win, monster);
  // The request is visible at once, before any tick; the ticks then carry the viewer to state 7,
  // where the model is present and the pad has control.
  EXPECT_EQ(d->state, 1);
  tick(win, 60);
  ASSERT_EQ(d->state, 7);
  EXPECT_NE(d->view.model, nullptr);
  EXPECT_EQ(d->padControl, 1);

  // The viewer needs a non-null picture to have something to fade, and a static variable gives the
  // pointer an address that outlives the window.
  static int32_t picture;
  d->view.picture.texture = reinterpret_cast<TextureRecord*>(&picture);
  // An unchanged request count after the repeated call proves that nothing was loaded again.
  const size_t reads = models->requested().size();
  libraryUnitSetChara(win, monster);
  tick(win, 1);
  EXPECT_EQ(d->state, 7) << "the same unit does not cross-fade";
  EXPECT_FALSE(advTweenIsMoving(&d->view.fadeAlpha));
  EXPECT_EQ(models->requested().size(), reads);

  libraryUnitSetChara(win, hero);
  tick(win, 120);  // the one-second fade-out of the monster's picture included
  ASSERT_EQ(d->state, 7);
  // A picture is planted again so that the next change also has an old one to fade out.
  d->view.picture.texture = reinterpret_cast<TextureRecord*>(&picture);
  // The same hero pointer is passed again, so comparing pointers would miss the change. Item 110
  // in slot 5 names body 50 for character 1, which is the modelId expected at the end.
  dbCharaSetTransformed(hero, true);
  libraryUnitSetChara(win, hero);
  EXPECT_EQ(d->state, 1) << "the transformed record of the same character is another model";
  tick(win, 1);
  EXPECT_TRUE(advTweenIsMoving(&d->view.fadeAlpha)) << "the old picture fades out";
  tick(win, 120);
  EXPECT_EQ(d->state, 7);
  EXPECT_EQ(d->body.modelId, 50);

  wndDestroy(win);
  GameCamera after{};
  GameLightBlock lightsAfter{};
  ASSERT_TRUE(gameCoreSaveCamera(&after));
  ASSERT_TRUE(gameCoreSaveLights(&lightsAfter));
  // Whole blocks are compared, so a field added to either struct later is covered without a change
  // here.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(std::memcmp(&lightsBefore, &lightsAfter, sizeof lightsBefore), 0);
  EXPECT_EQ(gameCoreGetPostFlags(), postBefore);
  EXPECT_EQ(models->liveModels(), 0);
}

TEST_F(PreviewWindowsTest, NullWindowsAndRecordsAreIgnored) {
  libraryUnitSetChara(nullptr, nullptr);
  EXPECT_EQ(libraryUnitStep(nullptr), 0);
  EXPECT_EQ(libraryUnitGetData(nullptr), nullptr);
  menuItemIsmSetItem(nullptr, nullptr);
  menuItemIsmClear(nullptr);
  menuItemIsmTick(nullptr);
  EXPECT_EQ(menuItemIsmClose(nullptr), nullptr);
  bindWorld();
  WndObject* win = libraryUnitWndCreate();
  ASSERT_NE(win, nullptr);
  libraryUnitSetChara(win, nullptr);
  // A live window given a null record stays in state 0 and starts no load.
  EXPECT_EQ(libraryUnitGetData(win)->state, 0);
  wndDestroy(win);
}

TEST_F(PreviewWindowsTest, TheLibraryCameraCorrectionTable) {
  struct Case {
    int32_t modelId;
    float x, y, z;
  };
  for (const Case& c : {Case{325, 0, -0.9f, 0}, Case{468, 0, -0.9f, 0}, Case{426, -0.4f, 0, 28}, Case{428, 0, 1.5f, 35},
                        Case{101, 0, 0, 0}, Case{0, 0, 0, 0}}) {
    // The array starts uninitialised, so the function must write all three values even for ids
    // such as 101 and 0 that have no correction.
    float out[3];
    libraryUnitCameraAdjust(c.modelId, out);
    EXPECT_FLOAT_EQ(out[0], c.x) << c.modelId;
    EXPECT_FLOAT_EQ(out[1], c.y) << c.modelId;
    EXPECT_FLOAT_EQ(out[2], c.z) << c.modelId;
  }
}

TEST_F(PreviewWindowsTest, TheItemWindowCentresATinyModelAtScale74AndShowsNothingForOtherKinds) {
  bindWorld();
  FakeModelSpec tiny;
  // The box starts at the origin, so its centre lies off it and the window has to move the model
  // to centre it.
  tiny.min = {0.0f, 0.0f, 0.0f};
  tiny.max = {0.05f, 0.02f, 0.01f};
  // This is the path SetUp already registered; item 105 has modelId 2 and leads here, so the tiny
  // model must be added before the item is set.
  models->addModel("/MODEL/ACCESSORY/002/head.ism2", tiny);
  WndObject* win = menuItemIsmCreateDefault();
  ASSERT_NE(win, nullptr);
  MenuItemIsmData* d = menuItemIsmGetData(win);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->hidden, 1);
  EXPECT_FLOAT_EQ(gameCoreGetCameraDistance(), 2.0f);

  menuItemIsmSetItem(win, dbSearchItem(105));
  EXPECT_EQ(d->state, kMenuItemIsmNewItem);
  tick(win, 30);
  ASSERT_EQ(d->state, kMenuItemIsmOrbit);
  EXPECT_EQ(d->hidden, 0);
  FakeModel* head = FakeModelLayer::model(d->gear.slots[2].holder.model);
  ASSERT_NE(head, nullptr);
  EXPECT_FLOAT_EQ(head->scale[0], 74.0f);
  // The centre of the box is at x 0.025, which at scale 74 becomes 1.85, so the model moves to
  // -1.85; in y, 0.01 becomes 0.74 and the move is -0.74.
  EXPECT_NEAR(head->position[0], -0.05f * 74.0f * 0.5f, 1e-4f) << "centred on the origin";
  EXPECT_NEAR(head->position[1], -0.02f * 74.0f * 0.5f, 1e-4f);
  EXPECT_TRUE(head->drawing);

  // Slot kind 11 has no model: the head piece goes and the window starts again with nothing.
  menuItemIsmSetItem(win, dbSearchItem(130));
  EXPECT_EQ(d->state, kMenuItemIsmNewItem);
  // The old model is gone as soon as the item is set, without waiting for a tick.
  EXPECT_EQ(d->gear.slots[2].holder.model, nullptr);
  menuItemIsmClose(win);
  wndDestroy(win);
}

}  // namespace
}  // namespace qvtest
