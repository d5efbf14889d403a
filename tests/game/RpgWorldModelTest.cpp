// World models on the fake model layer: the shared texture table (one load for a name two map models
// use, eviction only of textures the table alone holds), the collision models of a part and their
// markers, the colour balance of "CBUnit", and the operations refused while the world loads.

#include <gtest/gtest.h>

#include "RpgTestWorld.h"
#include "database/tables/DbTables.h"
#include "game/rpg/RpgCore.h"

namespace {

class RpgWorldModels : public qvtest::RpgTestWorld {
 protected:
  void SetUp() override {
    RpgTestWorld::SetUp();
    qvtest::FakeModelSpec map;
    map.textures = {"rock.tid", "moss.tid"};
    models->addModel("/MODEL/DUNGEON/MAP/0001/map_a.ism2", map);
    models->addModel("/MODEL/DUNGEON/MAP/0001/map_b.ism2", map);
  }
  bool loadMap(int32_t slot, const char* path) {
    RpgWorld* w = rpgCoreGetWorld();
    w->dungeon = dbSearchDungeon(1);
    return rpgWorldLoadModel(w, slot, kRpgWorldKindMap, slot, 2, path, 2);
  }
};

TEST_F(RpgWorldModels, TwoMapModelsSharingATextureLoadItOnce) {
  bindDb();
  ASSERT_TRUE(loadMap(0, "/MODEL/DUNGEON/MAP/0001/map_a.ism2"));
  ASSERT_TRUE(loadMap(1, "/MODEL/DUNGEON/MAP/0001/map_b.ism2"));
  EXPECT_TRUE(rpgCoreIsWorldLoading());
  EXPECT_FALSE(rpgCoreSetWorldOffset(1, 2, 3)) << "refused while the world loads";
  models->completeAll();
  EXPECT_FALSE(rpgCoreIsWorldLoading());
  EXPECT_EQ(models->textureLoadsOf("/MODEL/DUNGEON/MAP/0001/TEXTURE/rock.tid"), 1);
  EXPECT_EQ(models->textureLoadsOf("/MODEL/DUNGEON/MAP/0001/TEXTURE/moss.tid"), 1);
  RpgWorld* w = rpgCoreGetWorld();
  EXPECT_EQ(rpgWorldGetSharedTextureCount(w), 2);
  EXPECT_EQ(rpgWorldGetMapModelCount(w), 2);
  EXPECT_TRUE(rpgCoreSetWorldOffset(1, 2, 3));
  EXPECT_FLOAT_EQ(qvtest::FakeModelLayer::model(w->slots[1].model)->position[2], 3.0f);
  rpgWorldRelease(w);
  EXPECT_EQ(models->liveTextures(), 0) << "every reference given back";
  EXPECT_EQ(models->badReleases(), 0);
}

// A map model arrives before its textures are read: the world is still loading (and its map not set
// up to draw) until they are, else the map would bind them empty and draw without them.
TEST_F(RpgWorldModels, AMapModelWhoseTexturesStillLoadKeepsTheWorldLoading) {
  bindDb();
  ASSERT_TRUE(loadMap(0, "/MODEL/DUNGEON/MAP/0001/map_a.ism2"));
  models->completeAll();
  RpgWorld* w = rpgCoreGetWorld();
  ASSERT_NE(w->slots[0].textures[1], nullptr);
  qvtest::FakeModelLayer::texture(w->slots[0].textures[1])->ready = false;
  EXPECT_TRUE(rpgCoreIsWorldLoading()) << "a texture still being read";
  qvtest::FakeModelLayer::texture(w->slots[0].textures[1])->ready = true;
  EXPECT_FALSE(rpgCoreIsWorldLoading());
  rpgWorldRelease(w);
}

// An event or a battle that draws the part before the field has set its map up (a dungeon's entry
// event) draws it with its textures: the part's draw set-up binds them, read by then, again.
TEST_F(RpgWorldModels, ThePartsDrawSetUpBindsTheMapTexturesReadSinceTheModelCame) {
  bindDb();
  ASSERT_TRUE(loadMap(0, "/MODEL/DUNGEON/MAP/0001/map_a.ism2"));
  models->completeAll();
  const qvtest::FakeModel* map = qvtest::FakeModelLayer::model(rpgCoreGetWorld()->slots[0].model);
  ASSERT_NE(map, nullptr);
  ASSERT_FALSE(map->textureReadWhenBound.at(0)) << "the model came before its textures were read";
  ASSERT_TRUE(rpgCoreSetupPartDraw());
  EXPECT_TRUE(map->drawing);
  EXPECT_TRUE(map->textureReadWhenBound.at(0));
  EXPECT_TRUE(map->textureReadWhenBound.at(1));
  rpgWorldRelease(rpgCoreGetWorld());
}

TEST_F(RpgWorldModels, AFullTableEvictsOnlyTexturesItAloneHolds) {
  bindDb();
  RpgWorld* w = rpgCoreGetWorld();
  const RpgServices& s = rpgServices();
  std::vector<TextureRecord*> held;
  for (int32_t i = 0; i < kRpgSharedTextures; ++i) {
    TextureRecord* t = s.loadTexture(2, ("/t" + std::to_string(i)).c_str(), 2);
    held.push_back(t);
    ASSERT_TRUE(rpgWorldShareTexture(w, ("t" + std::to_string(i)).c_str(), s.addRef(t)));
  }
  // Every entry is also held by its loader: nothing may go.
  TextureRecord* extra = s.loadTexture(2, "/extra", 2);
  EXPECT_FALSE(rpgWorldShareTexture(w, "extra", s.addRef(extra)));
  EXPECT_EQ(qvtest::FakeModelLayer::texture(extra)->refs, 1) << "the table's reference went back";
  // Entry 5's loader lets go: that entry alone may be replaced.
  s.releaseTexture(held[5]);
  EXPECT_TRUE(rpgWorldShareTexture(w, "extra", s.addRef(extra)));
  EXPECT_EQ(qvtest::FakeModelLayer::texture(held[5])->refs, 0);
  EXPECT_EQ(rpgWorldFindSharedTexture(w, "extra"), extra);
  EXPECT_EQ(rpgWorldFindSharedTexture(w, "t5"), nullptr);
  EXPECT_EQ(models->badReleases(), 0) << "no texture released past zero";
}

TEST_F(RpgWorldModels, APartGetsItsCollisionModelsAndTheColourBalanceOfCBUnit) {
  qvtest::FakeModelSpec ground = groundSpec();
  ground.nodes["CBUnit"] = qvtest::FakeNode{{0.5f, 0.75f, 1.0f}, {0, 0, 1}};
  models->addModel(kGroundPath, ground);
  models->addModel("/MODEL/DUNGEON/MAP/0001/001/col_wall.ism2", qvtest::FakeModelSpec{});
  bindDb();
  ASSERT_TRUE(rpgCoreEnterDungeon(1, 0, 0, 0));
  EXPECT_TRUE(rpgCoreIsSceneLoading());
  EXPECT_EQ(rpgCoreGetPartScene(0), nullptr);
  models->completeAll();
  EXPECT_NE(rpgCoreGetPartScene(0), nullptr);
  EXPECT_NE(rpgCoreGetPartScene(1), nullptr);
  EXPECT_EQ(rpgCoreGetPartScene(2), nullptr) << "no roof file";
  EXPECT_EQ(rpgCoreGetPartScene(4), nullptr);
  ASSERT_TRUE(rpgCoreSetColorBalanceFromPart());
  float r = 1, g = 1, b = 1;
  rpgCoreApplyColorBalance(&r, &g, &b);
  EXPECT_FLOAT_EQ(r, 0.5f);
  EXPECT_FLOAT_EQ(g, 0.75f);
  ASSERT_TRUE(rpgCoreSetWorldVisible(false));
  r = g = b = 1;
  rpgCoreApplyColorBalance(&r, &g, &b);
  EXPECT_FLOAT_EQ(r, 1.0f) << "hiding the world resets the balance";
  rpgCoreLeaveDungeon(true);
  EXPECT_EQ(models->liveModels(), 0);
}

}  // namespace
