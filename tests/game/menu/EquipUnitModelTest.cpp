// The unit preview's models on the fake model layer: the body's load order and what it sets on the
// model, motion entries, the gear by form, weapon switches, reloads only for what changed, and loads
// that fail without holding anything up.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Cl3Writer.h"
#include "PreviewTestWorld.h"
#include "SampleUnits.h"
#include "database/state/DbChara.h"
#include "database/tables/DbTables.h"
#include "game/menu/EquipUnit.h"
#include "game/menu/EquipUnitModel.h"
#include "game/rpg/RpgServices.h"
#include "runtime/memory/MlMemory.h"

namespace qvtest {
namespace {

// Steps one body record and one gear record through their update functions against the fake model
// layer, then checks the records and the fake models behind their holders. A test sets ids on the
// body, the gear or both, and run() advances them together, handing the body's model to the gear
// once the body has settled. Loads are delivered at the end of a frame, so a result can be acted
// on in the next frame at the earliest. Tests of pure lookups or of id selection run no frames,
// and so look at what the setters alone leave behind.
class EquipUnitModelTest : public PreviewTestWorld {
 protected:
  void SetUp() override {
    PreviewTestWorld::SetUp();
    // The records are raw memory cast to their type and no constructor runs, so the init calls
    // below must come before any other use. The asserts stand between the two steps because a
    // failed one leaves SetUp; gtest then skips the test body but still calls TearDown, so the
    // release functions must accept null.
    body = static_cast<EquipUnitBody*>(mlMemory::AllocInterfaceHigh(sizeof(EquipUnitBody), "test"));
    gear = static_cast<EquipUnitGear*>(mlMemory::AllocInterfaceHigh(sizeof(EquipUnitGear), "test"));
    ASSERT_NE(body, nullptr);
    ASSERT_NE(gear, nullptr);
    equipUnitBodyInit(body);
    equipUnitGearInit(gear);
  }
  void TearDown() override {
    // The gear goes first because run() may have given it the body's model, which releasing the
    // body would take from under it. Both records let go of what they hold before their own memory
    // is freed.
    equipUnitGearRelease(gear);
    equipUnitBodyRelease(body);
    mlMemory::FreeInterface(body);
    mlMemory::FreeInterface(gear);
    PreviewTestWorld::TearDown();
  }
  // Body and gear frames, each with the loads delivered.
  void run(int32_t frames) {
    // The order within a frame matters: the body updates first, so a body that settles in this
    // frame can be handed over and used by the gear update straight away. completeAll comes last,
    // so loads that depend on earlier ones take a frame each, which is why tests run 30 or 40
    // frames.
    for (int32_t i = 0; i < frames; ++i) {
      equipUnitBodyUpdate(body);
      // Passed over once the gear holds a body model, so the handover isn't repeated every frame.
      // Without the busy check the gear could attach to a body that is still loading.
      if (gear->bodyModel == nullptr && body->holder.model != nullptr && !equipUnitBodyIsBusy(body))
        equipUnitGearSetBody(gear, body->holder.model, body->modelId);
      equipUnitGearUpdate(gear);
      models->completeAll();
    }
  }
  // Looks the model up through the holder on every call. Fetch it again after changing the body's
  // ids, since an earlier pointer belongs to the previous model.
  FakeModel* bodyModel() const { return FakeModelLayer::model(body->holder.model); }
  FakeModel* slotModel(int32_t i) const { return FakeModelLayer::model(gear->slots[i].holder.model); }

  EquipUnitBody* body = nullptr;
  EquipUnitGear* gear = nullptr;
};

TEST_F(EquipUnitModelTest, ABodyLoadsMotionsTexturesAndFaceAndSettlesStanding) {
  bindWorld();
  equipUnitBodySetIds(body, 1, 0, 1);
  run(30);
  ASSERT_EQ(body->state, kEquipUnitBodyReady);
  FakeModel* m = bodyModel();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->motionSlots, 32);
  EXPECT_EQ(m->attachSlots, 20);
  EXPECT_EQ(m->motions.count(1), 1u);
  EXPECT_EQ(m->motions.count(9), 1u);
  EXPECT_EQ(m->playing, 9) << "the standing motion";
  // A count of exactly 1 also shows that the remaining frames of the run don't load the texture
  // again.
  EXPECT_EQ(models->textureLoadsOf("/MODEL/CHARA/001/TEXTURE/000/body_c.tid"), 1);
  EXPECT_EQ(models->textureLoadsOf("/MODEL/CHARA/001/TEXTURE/000/face_c01.tid"), 0) << "the face supplies it";
  EXPECT_EQ(models->textureLoadsOf("/MODEL/CHARA/001/TEXTURE/000/eye.tid"), 1);
  EXPECT_NE(m->face, nullptr);
  EXPECT_EQ(body->holder.faceTexture, 0);
  EXPECT_EQ(body->holder.bodyTexture, 1);
  // One value feeds the next checks: the scale of 2 is kept as baseScale, reaches the model
  // unchanged and lifts it by 2 / 2 = 1.
  EXPECT_FLOAT_EQ(body->baseScale[1], 2.0f) << "the adjust node's scale";
  EXPECT_FLOAT_EQ(m->scale[1], 2.0f);
  EXPECT_FLOAT_EQ(m->position[1], 1.0f) << "raised by half its scale";
  EXPECT_FLOAT_EQ(body->boundsMax[1], 3.0f) << "bounds at the transform's scale";
}

TEST_F(EquipUnitModelTest, FacePatternsCullingAndRenderStateFollowTheModel) {
  struct Case {
    int32_t modelId;
    bool cullFaceOff;
    int32_t pattern;
  };
  // The pattern is looked up from the model id alone, so this needs no loaded body and comes
  // before bindWorld.
  for (const Case& c : {Case{1, false, 1}, Case{95, true, 2}, Case{181, false, 0}})
    EXPECT_EQ(equipUnitFacePattern(c.modelId), c.pattern) << c.modelId;
  addBody(95, {"cullFaceOff"});
  models->addFace("/MODEL/CHARA/095/face.anm", {});
  bindWorld();
  equipUnitBodySetIds(body, 95, 0, 95);
  run(30);
  ASSERT_NE(bodyModel(), nullptr);
  EXPECT_EQ(bodyModel()->cullFace, 0) << "the marker node turns culling off";
  EXPECT_EQ(bodyModel()->facePattern, 2);
  // The same record takes a second body, so culling and face pattern must be set for each model
  // and not carried over from body 95.
  equipUnitBodySetIds(body, 1, 0, 1);
  run(30);
  ASSERT_NE(bodyModel(), nullptr);
  EXPECT_EQ(bodyModel()->cullFace, 1) << "without it back faces are culled";
  EXPECT_EQ(bodyModel()->facePattern, 1);
}

TEST_F(EquipUnitModelTest, MotionIndicesMapToTheirEntriesAndOutOfRangeOnesAreIgnored) {
  struct Case {
    int32_t index;
    int32_t entry;
  };
  // The cases sit on the edges of the ranges. 183 is the last index that keeps its own number;
  // from 184 on, 183 is subtracted, so 190 gives 7 and 283 gives 100, the last valid one. Indices
  // 7 and 190 therefore share an entry.
  for (const Case& c : {Case{1, 1}, Case{183, 183}, Case{184, 1}, Case{190, 7}, Case{283, 100}, Case{284, -1},
                        Case{300, -1}, Case{-1, -1}})
    EXPECT_EQ(equipUnitMotionEntry(c.index), c.entry) << c.index;
  bindWorld();
  models->addFile(motionPath(1, 190), qvtools::sampleMotionContainer(1));
  equipUnitBodySetIds(body, 1, 0, 1);
  run(30);
  // The returned entry is where the request is kept, while the file path still uses the full index
  // 190.
  EXPECT_EQ(equipUnitBodyLoadMotion(body, 190), 7);
  EXPECT_NE(body->motions[7].request, nullptr);
  EXPECT_EQ(models->requestsOf(motionPath(1, 190)), 1);
  const size_t before = models->requested().size();
  EXPECT_EQ(equipUnitBodyLoadMotion(body, 300), -1);
  EXPECT_EQ(models->requested().size(), before) << "nothing is requested for 300";
  // The first frame ends by delivering the load, and the second lets the body update put it on the
  // model.
  run(2);
  EXPECT_EQ(bodyModel()->motions.count(7), 1u);
}

TEST_F(EquipUnitModelTest, GearFollowsTheFormOfTheUnit) {
  bindWorld();
  struct Case {
    bool transformed;
    int32_t weaponModel, weaponTexture;
    int32_t headModel;
    int32_t boneModel;  // slot 5 (EQUIP_02_L, equipment slot 8)
  };
  // Both passes use the same gear, normal form first, so the transformed pass also proves that the
  // head slots go from model 2 back to 0.
  for (const Case& c : {Case{false, 1, 0, 2, 0}, Case{true, 7, 3, 0, 9}}) {
    SCOPED_TRACE(c.transformed ? "transformed" : "normal");
    dbCharaSetTransformed(hero, c.transformed);
    // The form is held both on the unit and on the gear, so both are set to agree.
    gear->transformed = c.transformed ? 1 : 0;
    ASSERT_TRUE(equipUnitGearSetUnitWeapon(gear, hero));
    // Each form releases the other form's pieces before setting its own; otherwise their ids would
    // stay in the slots. No frame has run here, so the release has to work without a body to
    // detach from.
    if (c.transformed) {
      equipUnitGearReleaseHead(gear, gear->bodyModel);
      equipUnitGearSetUnitBones(gear, hero);
    } else {
      equipUnitGearReleaseBones(gear, gear->bodyModel);
      equipUnitGearSetUnitHead(gear, hero);
    }
    EXPECT_EQ(gear->slots[0].modelId, c.weaponModel);
    EXPECT_EQ(gear->slots[0].textureId, c.weaponTexture);
    EXPECT_EQ(gear->slots[2].modelId, c.headModel);
    EXPECT_EQ(gear->slots[3].modelId, c.headModel);
    // Bone slots start at gear slot 4, so slot 5 is bone 1, the index passed to equipUnitBoneName
    // below.
    EXPECT_EQ(gear->slots[5].modelId, c.boneModel);
    EXPECT_EQ(gear->slots[6].modelId, c.boneModel);
    EXPECT_EQ(gear->slots[4].modelId, 0) << "nothing in equipment slot 6 leaves the head bone slot empty";
    EXPECT_EQ(gear->state, kEquipUnitGearBind);
  }
  EXPECT_STREQ(equipUnitBoneName(1), "EQUIP_02_L");
  EXPECT_STREQ(equipUnitBoneName(11), "");
  EXPECT_EQ(equipUnitBoneEquipSlot(0), 6);
  EXPECT_EQ(equipUnitBoneEquipSlot(11), 11);
}

TEST_F(EquipUnitModelTest, TheNormalFormAttachesTheWeaponAndTheHeadPieceAtTheirBones) {
  bindWorld();
  equipUnitBodySetIds(body, 1, 0, 1);
  // The gear gets its ids before the body has loaded, so attaching has to wait for the handover in
  // run().
  equipUnitGearSetUnitWeapon(gear, hero);
  equipUnitGearSetUnitHead(gear, hero);
  run(40);
  ASSERT_EQ(gear->state, kEquipUnitGearAttached);
  FakeModel* b = bodyModel();
  ASSERT_NE(slotModel(0), nullptr);
  ASSERT_NE(slotModel(2), nullptr);
  EXPECT_EQ(slotModel(1), nullptr) << "no L_weapon model";
  EXPECT_EQ(slotModel(3), nullptr) << "nor EQUIP_06";
  bool weapon = false;
  bool headPiece = false;
  // Searches all attachments, so the test depends neither on their order nor on there being no
  // others.
  for (const auto& [node, partner] : b->attached) {
    weapon = weapon || (node == "R_weapon" && partner == slotModel(0));
    headPiece = headPiece || (node == "head" && partner == slotModel(2));
  }
  EXPECT_TRUE(weapon);
  EXPECT_TRUE(headPiece);
  EXPECT_EQ(slotModel(0)->motions.size(), 2u) << "the weapon's own motion bank";
  EXPECT_EQ(gear->slots[0].motionBank.keys[1], 41);
  EXPECT_EQ(models->textureLoadsOf("/MODEL/WEAPON/001/TEXTURE/000/blade.tid"), 1);
  EXPECT_EQ(models->textureLoadsOf("/MODEL/ACCESSORY/002/TEXTURE/000/hat.tid"), 1);

  // The body's motion names a weapon motion by key: the weapon plays it at the event's speed.
  b->events[1] = 41;
  b->eventSpeed = 0.5f;
  run(1);
  EXPECT_EQ(slotModel(0)->playing, 2);
  EXPECT_FLOAT_EQ(gear->slots[0].holder.motionSpeed, 0.5f);
}

TEST_F(EquipUnitModelTest, WeaponsShowOnlyWhileTheMotionSwitchIsOn) {
  bindWorld();
  equipUnitBodySetIds(body, 1, 0, 1);
  run(30);
  FakeModel* b = bodyModel();
  ASSERT_NE(b, nullptr);
  struct Case {
    int32_t motionSwitch;
    uint8_t before;
    uint8_t after;
  };
  // The first two cases start from the opposite of the expected flag, so a call that did nothing
  // would fail. With -1 the flag must stay as it was.
  for (const Case& c : {Case{1, kIsmAttachHidden, 0}, Case{0, 0, kIsmAttachHidden},
                        Case{-1, kIsmAttachHidden, kIsmAttachHidden}}) {
    b->motionSwitch = c.motionSwitch;
    b->attachFlags["R_weapon"] = c.before;
    equipUnitApplyWeaponSwitch(body->holder.model);
    EXPECT_EQ(b->attachFlags["R_weapon"] & kIsmAttachHidden, c.after) << "switch " << c.motionSwitch;
  }
}

TEST_F(EquipUnitModelTest, AnEquipmentChangeReloadsOnlyTheChangedSlot) {
  bindWorld();
  equipUnitBodySetIds(body, 1, 0, 1);
  equipUnitGearSetUnitWeapon(gear, hero);
  equipUnitGearSetUnitHead(gear, hero);
  run(40);
  // Taken once everything is attached, so any later growth comes from the repeated setters.
  const size_t before = models->requested().size();
  equipUnitGearSetUnitWeapon(gear, hero);
  equipUnitGearSetUnitHead(gear, hero);
  run(40);
  EXPECT_EQ(models->requested().size(), before) << "the same equipment again reads nothing";
  EXPECT_EQ(gear->state, kEquipUnitGearAttached);

  models->addModel("/MODEL/ACCESSORY/003/head.ism2", FakeModelSpec{});
  // Item 106 in equipment slot 4 leads to accessory model 003, while the weapon's ids stay the
  // same.
  dbCharaSetEquip(hero, 4, 106, false);
  equipUnitGearSetUnitWeapon(gear, hero);
  equipUnitGearSetUnitHead(gear, hero);
  run(40);
  EXPECT_EQ(models->requestsOf("/MODEL/ACCESSORY/003/head.ism2"), 1);
  EXPECT_EQ(models->requestsOf("/MODEL/WEAPON/001/R_weapon.ism2"), 1) << "the weapon is not read again";
  EXPECT_EQ(models->requested().size(), before + 1);
  EXPECT_EQ(gear->state, kEquipUnitGearAttached);
}

TEST_F(EquipUnitModelTest, LoadsThatFailEndTheirWaits) {
  bindWorld();
  // No body file at all: the body settles idle at once.
  equipUnitBodySetIds(body, 77, 0, 77);
  run(10);
  EXPECT_EQ(body->state, kEquipUnitBodyIdle);
  // A body whose read fails: it settles idle instead of waiting for a model.
  addBody(78, {"R_weapon"});
  // Unlike body 77, this one has a file, so the read is started and then fails, which tests the
  // way out of the wait.
  models->failPath("/MODEL/CHARA/078/002.ism2");
  equipUnitBodySetIds(body, 78, 0, 78);
  run(12);
  EXPECT_EQ(body->state, kEquipUnitBodyIdle);
  EXPECT_FALSE(equipUnitBodyIsBusy(body));
  // A weapon whose model is missing: the slot is ready with nothing and the gear attaches the rest.
  equipUnitBodySetIds(body, 1, 0, 1);
  gear->transformed = 0;
  equipUnitGearSetSlotIds(gear, 0, 66, 0);
  // The ids are set directly on the slot and not through the unit, so the test also puts the gear
  // in its bind state itself.
  gear->state = kEquipUnitGearBind;
  run(40);
  // Ready means the slot has finished loading, not that it holds a model; the attach step has to
  // allow for an empty one.
  EXPECT_EQ(gear->slots[0].state, kEquipUnitSlotReady);
  EXPECT_EQ(slotModel(0), nullptr);
  EXPECT_EQ(gear->state, kEquipUnitGearAttached);
}

// A model naming 25 textures, a face naming 20 and a weapon bank of 20 motions: the preview keeps to
// its 20 textures, 16 face textures and 16 bank motions.
TEST_F(EquipUnitModelTest, DataFromFilesStaysInItsArrays) {
  bindWorld();
  std::vector<std::string> textures = {"face_c01.tid"};
  // With the face canvas first, the list is face_c01 and t1 to t24. The first 20 entries end at
  // t19, and the canvas isn't loaded from here, which leaves 19 loads.
  for (int i = 1; i < 25; ++i) textures.push_back("t" + std::to_string(i) + ".tid");
  addBody(60, {"R_weapon"}, textures);
  std::vector<std::string> faceTextures;
  for (int i = 0; i < 20; ++i) faceTextures.push_back("f" + std::to_string(i) + ".tid");
  models->addFace("/MODEL/CHARA/060/face.anm", faceTextures);
  qvtools::Cl3Document bank;
  for (int32_t key = 0; key < 20; ++key) bank.members.push_back({"m" + std::to_string(key), key, {1, 2, 3, 4}, {}, {}});
  for (int32_t key = 0; key < 20; ++key) bank.members.push_back({"s" + std::to_string(key), key, {5, 6}, {}, {}});
  models->addFile("/MODEL/WEAPON/001/R_Motion.cl3", qvtools::writeCl3(bank));

  equipUnitBodySetIds(body, 60, 0, 60);
  equipUnitGearSetUnitWeapon(gear, hero);
  run(40);
  ASSERT_EQ(body->state, kEquipUnitBodyReady);
  const auto loadsUnder = [&](const std::string& prefix) {
    int32_t n = 0;
    // rfind with position 0 matches only at the start of the path, so this counts paths that begin
    // with the prefix.
    for (const std::string& path : models->textureLoads()) n += path.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  };
  EXPECT_EQ(loadsUnder("/MODEL/CHARA/060/TEXTURE/000/t"), 19) << "20 entries, the face canvas among them";
  // The prefix would also match face_c01.tid, so 16 means f0 to f15 and no load of the canvas.
  EXPECT_EQ(loadsUnder("/MODEL/CHARA/060/TEXTURE/000/f"), 16);
  ASSERT_NE(slotModel(0), nullptr);
  EXPECT_EQ(gear->slots[0].motionBank.count, kEquipUnitBankMotionMax);
  // Keys equal their positions here, so 15 in the last place shows that the first 16 motions were
  // kept in order.
  EXPECT_EQ(gear->slots[0].motionBank.keys[15], 15);
}

TEST_F(EquipUnitModelTest, NullRecordsAreIgnored) {
  // The void calls have no result to check; they pass by returning.
  equipUnitModelInit(nullptr);
  equipUnitModelRelease(nullptr);
  equipUnitModelHoldMotion(nullptr);
  equipUnitModelApplyTransform(nullptr);
  equipUnitBodyInit(nullptr);
  equipUnitBodyRelease(nullptr);
  equipUnitBodySetIds(nullptr, 1, 0, 1);
  equipUnitBodyMeasure(nullptr, true);
  equipUnitGearInit(nullptr);
  equipUnitGearRelease(nullptr);
  equipUnitGearReleaseHead(nullptr, nullptr);
  equipUnitApplyWeaponSwitch(nullptr);
  // With a result, null gives the value for nothing done: 0 from the updates, -1 where an entry is
  // expected, and false from the setters and queries.
  EXPECT_EQ(equipUnitBodyUpdate(nullptr), 0);
  EXPECT_EQ(equipUnitGearUpdate(nullptr), 0);
  EXPECT_EQ(equipUnitBodySetItem(nullptr, nullptr, false), -1);
  EXPECT_EQ(equipUnitBodyLoadMotion(nullptr, 1), -1);
  EXPECT_FALSE(equipUnitGearSetWeapon(nullptr, nullptr));
  EXPECT_FALSE(equipUnitGearSetUnitBones(gear, nullptr));
  EXPECT_FALSE(equipUnitModelIsReady(nullptr));
  EXPECT_FALSE(equipUnitBodyIsBusy(nullptr));
  EXPECT_EQ(equipUnitSetChara(nullptr, nullptr), 0);
  EXPECT_FALSE(equipUnitHasModel(nullptr));
}

}  // namespace
}  // namespace qvtest
