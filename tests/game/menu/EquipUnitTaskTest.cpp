// The preview task on fakes: showing a unit, showing it again, cross-fading to another body, pad
// control and its limits, and the game camera given back when the task ends.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "FakeFileManager.h"
#include "PreviewTestWorld.h"
#include "SampleUnits.h"
#include "database/state/DbChara.h"
#include "game/core/GameCore.h"
#include "game/menu/EquipUnit.h"
#include "model/file/Ism2Access.h"
#include "model/file/Ism2Image.h"
#include "model/file/Ism2Prepare.h"
#include "runtime/pad/Pad.h"
#include "WindowSystemScope.h"

namespace qvtest {
namespace {

constexpr float kPi = 3.14159265f;

class EquipUnitTaskTest : public PreviewTestWorld {
 protected:
  EquipUnit* shownHero() {
    bindWorld();
    if (!equipUnitCreate()) return nullptr;
    EquipUnit* p = equipUnitGet();
    equipUnitSetChara(p, hero);
    settle(60);
    return p;
  }
  // One frame without delivering loads.
  void bareFrame() {
    padUpdateAll(60.0f, 0);
    frame();
  }
};

// The picture is sized in the 960 x 544 layout, which the window pass maps onto the screen: sized to the
// screen as well, a full-screen window would show it scaled twice, larger and off to the lower right.
TEST(EquipUnitPicture, ThePictureKeepsTheViewsLayoutSizeOnAnyScreen) {
  struct Case {
    float screenW, screenH;
    int32_t viewW, viewH;
  } const cases[] = {
      {960.0f, 544.0f, 960, 544},
      {1280.0f, 720.0f, 960, 544},
      {640.0f, 360.0f, 480, 272},
  };
  for (const Case& c : cases) {
    WindowSystemScope windows(c.screenW, c.screenH);
    ASSERT_TRUE(windows.ok());
    EquipUnitView view;
    equipUnitViewInit(&view, c.viewW, c.viewH);
    equipUnitViewBindScreen(&view, &view.picture, nullptr);
    EXPECT_FLOAT_EQ(view.picture.width, static_cast<float>(c.viewW)) << c.screenW << " wide, view " << c.viewW;
    EXPECT_FLOAT_EQ(view.picture.height, static_cast<float>(c.viewH)) << c.screenH << " high, view " << c.viewH;
    EXPECT_FLOAT_EQ(view.picture.pivotX, static_cast<float>(c.viewW) * 0.5f);
  }
}

TEST_F(EquipUnitTaskTest, TheSameUnitAgainReadsNothingAndKeepsThePicture) {
  EquipUnit* p = shownHero();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->state, kEquipUnitShown);
  FakeModel* body = FakeModelLayer::model(p->model);
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->drawing);
  EXPECT_TRUE(body->toon);
  EXPECT_EQ(body->drawParent, p->drawTask);
  EXPECT_EQ(body->rotOrder, 5u);
  EXPECT_EQ(p->gear.state, kEquipUnitGearAttached);
  // The body measures its plain box when it settles (top 1.5 x 2) and the preview its alternate box
  // (top 1.25 x 2) before aiming.
  EXPECT_FLOAT_EQ(p->body.boundsMax[1], 2.5f) << "the alternate box";
  EXPECT_FLOAT_EQ(gameCoreGetCameraTargetY(), 2.5f - 0.575f) << "aimed at the measured top";

  const size_t reads = models->requested().size();
  const size_t textures = models->textureLoads().size();
  EXPECT_EQ(equipUnitSetChara(p, hero), 1);
  settle(30);
  EXPECT_EQ(models->requested().size(), reads);
  EXPECT_EQ(models->textureLoads().size(), textures);
  EXPECT_EQ(p->state, kEquipUnitShown) << "no cross-fade for the same body";
  EXPECT_EQ(equipUnitSetChara(p, nullptr), -1);
}

// Every file the preview reads goes through the event layer's file service, the one the fake file
// manager answers; none through the RPG layer's.
TEST_F(EquipUnitTaskTest, TheSameUnitShownTwiceReadsNoFileAndAnEquipmentChangeReadsOnlyItsSlot) {
  bindWorld();
  FakeFileManager files;
  files.serveEventFiles();
  auto serveModelFiles = [&] {
    models->forEachFile([&](int32_t volume, const std::string& path, const std::vector<uint8_t>& bytes) {
      files.addFile(volume, path, bytes);
    });
  };
  auto frames = [&](int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      padUpdateAll(60.0f, 0);
      frame();
      files.completeAll();
      models->completeAll();
    }
  };
  serveModelFiles();
  ASSERT_TRUE(equipUnitCreate());
  EquipUnit* p = equipUnitGet();
  equipUnitSetChara(p, hero);
  frames(60);
  ASSERT_EQ(p->state, kEquipUnitShown);
  ASSERT_EQ(p->gear.state, kEquipUnitGearAttached);
  ASSERT_NE(FakeModelLayer::model(p->gear.slots[0].holder.model), nullptr) << "the weapon is worn";
  EXPECT_TRUE(models->requested().empty());
  const int32_t reads = files.loads();
  EXPECT_GT(files.loadsOf("/MODEL/CHARA/001/002.ism2"), 0);

  EXPECT_EQ(equipUnitSetChara(p, hero), 1);
  frames(30);
  EXPECT_EQ(files.loads(), reads);

  models->addModel("/MODEL/ACCESSORY/003/head.ism2", FakeModelSpec{});
  serveModelFiles();
  dbCharaSetEquip(hero, 4, 106, false);
  equipUnitSetChara(p, hero);
  frames(40);
  EXPECT_EQ(files.loadsOf("/MODEL/ACCESSORY/003/head.ism2"), 1);
  EXPECT_EQ(files.loads(), reads + 1) << "only the changed slot is read again";
  EXPECT_EQ(p->gear.state, kEquipUnitGearAttached);
  EXPECT_EQ(p->state, kEquipUnitShown);
}

// Aimed at a body's box, the preview camera keeps the whole box on the picture: bodies of a hero's
// size standing on the origin, and the sample rig's body, which must stand centred on its origin too
// (the picture puts the origin right of the middle, so a body off to its right is cut at the screen's
// edge) and whose box must have depth (a flat box measures as no box, and the camera then aims below
// the body, which shows only as a sliver at the top edge).
TEST_F(EquipUnitTaskTest, TheCameraFramesTheWholeBodyByItsBox) {
  std::vector<uint8_t> sampleBody;
  qvtools::writeSampleUnitAssets([&](const std::string& path, const std::vector<uint8_t>& bytes, const std::string&) {
    if (path == "MODEL/CHARA/001/002.ism2") sampleBody = bytes;
  });
  ASSERT_FALSE(sampleBody.empty());
  ASSERT_TRUE(ism2FilePrepare(sampleBody.data(), sampleBody.size()));
  struct Case {
    const char* what;
    float min[3], max[3];
  } cases[] = {
      {"a hero of 1.5", {-0.35f, 0.0f, -0.2f}, {0.35f, 1.5f, 0.2f}},
      {"a small hero of 1.1", {-0.3f, 0.0f, -0.15f}, {0.3f, 1.1f, 0.15f}},
      {"the sample rig", {}, {}},
  };
  ASSERT_TRUE(ism2FileGetMeshBounds(Ism2Image{sampleBody.data(), sampleBody.size()}, 0, cases[2].min, cases[2].max));
  EXPECT_GT(cases[2].max[2], cases[2].min[2]) << "the sample body's box has depth";
  for (const Case& c : cases) {
    equipUnitSetupCamera();
    EquipUnitBody body;
    equipUnitBodyInit(&body);
    body.modelId = 1;
    for (int k = 0; k < 3; ++k) {
      body.boundsMin[k] = c.min[k];
      body.boundsMax[k] = c.max[k];
    }
    equipUnitAimCamera(&body, 1.0f);
    gameCoreUpdateCamera();
    for (int corner = 0; corner < 8; ++corner) {
      const float x = (corner & 1) != 0 ? c.max[0] : c.min[0];
      const float y = (corner & 2) != 0 ? c.max[1] : c.min[1];
      const float z = (corner & 4) != 0 ? c.max[2] : c.min[2];
      float nx = 0.0f, ny = 0.0f, nz = 0.0f;
      gameCoreProjectNormalized(x, y, z, &nx, &ny, &nz);
      EXPECT_TRUE(nx > -1.0f && nx < 1.0f && ny > -1.0f && ny < 1.0f)
          << c.what << ": corner (" << x << ", " << y << ", " << z << ") at (" << nx << ", " << ny << ")";
    }
  }
}

TEST_F(EquipUnitTaskTest, ANewBodyFadesTheOldPictureOutAndTheNewOneInOnceReady) {
  EquipUnit* p = shownHero();
  ASSERT_NE(p, nullptr);
  ASSERT_FLOAT_EQ(p->view.pictureAlpha.current, 1.0f);
  static int32_t picture;
  p->view.picture.texture = reinterpret_cast<TextureRecord*>(&picture);  // something is shown
  dbCharaSetTransformed(hero, true);
  EXPECT_EQ(equipUnitSetChara(p, hero), 1);
  EXPECT_FLOAT_EQ(p->view.fadeAlpha.current, 1.0f);
  EXPECT_FLOAT_EQ(p->view.pictureAlpha.current, 0.0f);

  // Nothing is delivered: the old picture fades over 0.2 s while the new one waits at 0.
  int32_t fadeFrames = 0;
  for (int32_t i = 0; i < 30; ++i) {
    bareFrame();
    if (p->view.fadeAlpha.current > 0.0f) fadeFrames = i + 1;
    EXPECT_FLOAT_EQ(p->view.pictureAlpha.current, 0.0f);
  }
  EXPECT_NEAR(fadeFrames + 1, 12, 1) << "12 frames at 60 fps";

  int32_t start = -1;
  int32_t full = -1;
  for (int32_t i = 0; i < 120 && full < 0; ++i) {
    settle(1);
    if (start < 0 && p->state >= 4) start = i;
    if (start >= 0 && p->view.pictureAlpha.current >= 1.0f) full = i;
  }
  ASSERT_GE(start, 0);
  EXPECT_NEAR(full - start + 1, 15, 1) << "0.25 s at 60 fps once the new model is ready";
  EXPECT_EQ(FakeModelLayer::model(p->model)->key, "2:/MODEL/CHARA/050/002.ism2");
}

TEST_F(EquipUnitTaskTest, PadControlStaysInsideItsLimits) {
  EquipUnit* p = shownHero();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->state, kEquipUnitShown);
  for (uint8_t v : {uint8_t{255}, uint8_t{0}}) {
    sticks(v, v, v, v);
    for (int32_t i = 0; i < 600; ++i) {
      settle(1);
      equipUnitCameraOrbit(60.0f);
      const float d = gameCoreGetCameraDistance();
      ASSERT_GE(d, 2.3f - 1e-5f);
      ASSERT_LE(d, 8.0f + 1e-5f);
      ASSERT_GE(p->body.screenPan[0], -280.0f);
      ASSERT_LE(p->body.screenPan[0], 310.0f);
      ASSERT_GE(p->body.screenPan[1], -440.0f);
      ASSERT_LE(p->body.screenPan[1], 400.0f);
      ASSERT_GE(gameCoreGetCameraPitch(), -kPi / 4.0f - 1e-5f);
      ASSERT_LE(gameCoreGetCameraPitch(), 0.0f);
    }
  }
  EXPECT_FLOAT_EQ(p->body.screenPan[0], -280.0f) << "the limits are reached";
  EXPECT_FLOAT_EQ(p->body.screenPan[1], 400.0f);
  EXPECT_NEAR(gameCoreGetCameraDistance(), 2.3f, 1e-5f);
  EXPECT_NE(p->body.holder.transform.rotation[1], 0.0f) << "the left stick turns the model";
}

TEST_F(EquipUnitTaskTest, NothingMovesWhileThePadIsLockedOrBeforeTheUnitIsShown) {
  bindWorld();
  ASSERT_TRUE(equipUnitCreate());
  EquipUnit* p = equipUnitGet();
  equipUnitSetChara(p, hero);
  sticks(255, 255, 255, 255);
  for (int32_t i = 0; i < 30; ++i) bareFrame();  // loads are never delivered: the body waits
  EXPECT_LT(p->state, kEquipUnitShown);
  EXPECT_FLOAT_EQ(gameCoreGetCameraDistance(), 6.0f);
  EXPECT_FLOAT_EQ(p->body.screenPan[0], 0.0f);

  sticks(128, 128, 128, 128);
  settle(60);
  ASSERT_EQ(p->state, kEquipUnitShown);
  equipUnitLockPad(p);
  const float distance = gameCoreGetCameraDistance();
  const float yaw = p->body.holder.transform.rotation[1];
  sticks(255, 255, 255, 255);
  settle(60);
  EXPECT_FLOAT_EQ(gameCoreGetCameraDistance(), distance);
  EXPECT_FLOAT_EQ(p->body.holder.transform.rotation[1], yaw);
  EXPECT_FLOAT_EQ(p->body.screenPan[0], 0.0f);
  equipUnitUnlockPad(p);
  settle(1);
  EXPECT_NE(p->body.screenPan[0], 0.0f);
}

TEST_F(EquipUnitTaskTest, TheGameCameraAndLightsComeBackWhenThePreviewEnds) {
  bindWorld();
  gameCoreSetCameraTarget(1.0f, 2.0f, 3.0f);
  gameCoreSetCameraDistance(42.0f);
  gameCoreSetBloomEnable(true);
  gameCoreSetPostFlag400(false);
  gameCoreSetLightColor(0.25f, 0.5f, 0.75f, 2.0f);
  GameCamera before{};
  GameLightBlock lightsBefore{};
  ASSERT_TRUE(gameCoreSaveCamera(&before));
  ASSERT_TRUE(gameCoreSaveLights(&lightsBefore));
  ASSERT_TRUE(equipUnitCreate());
  EXPECT_FLOAT_EQ(gameCoreGetCameraDistance(), 6.0f);
  EXPECT_EQ(gameCoreIsPostFlag400(), 1);
  equipUnitSetChara(equipUnitGet(), hero);
  settle(60);
  equipUnitDestroy();
  EXPECT_EQ(equipUnitGet(), nullptr);
  GameCamera after{};
  GameLightBlock lightsAfter{};
  ASSERT_TRUE(gameCoreSaveCamera(&after));
  ASSERT_TRUE(gameCoreSaveLights(&lightsAfter));
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(std::memcmp(&lightsBefore, &lightsAfter, sizeof lightsBefore), 0);
  EXPECT_EQ(models->liveModels(), 0) << "every model went with the task";
}

}  // namespace
}  // namespace qvtest
