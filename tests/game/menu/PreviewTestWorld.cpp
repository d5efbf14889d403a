/*
 * Builds a small fake game in which unit previews can load bodies, gear, faces and motions from
 * made-up files. SetUp starts the window system, the game core and the pad and registers the model
 * files; bindWorld then writes the database records whose ids lead to those files and fills hero,
 * so it must run before hero is used. settle drives the frames and hands over pending loads after
 * each one.
 */
#include "PreviewTestWorld.h"

#include <cstdio>

#include "Cl3Writer.h"
#include "SampleUnits.h"
#include "anim2d/face/FaceAnimeSteps.h"
#include "database/paths/DbLookups.h"
#include "game/core/GameCore.h"
#include "game/core/GameWindowTask.h"
#include "game/menu/EquipUnit.h"
#include "graphics/effect/EffectHost.h"
#include "model/object/IsmObjectHooks.h"
#include "runtime/pad/Pad.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"

namespace qvtest {

void PreviewTestWorld::SetUp() {
  RpgTestWorld::SetUp();
  windows = std::make_unique<WindowSystemScope>();
  ASSERT_TRUE(windows->ok());
  ASSERT_TRUE(gameCoreSetup());
  pad = std::make_unique<FakePad>();
  ASSERT_TRUE(padInit(0, 0));
  // 128 is the middle of the 0 to 255 axis range, so both sticks start at rest.
  sticks(128, 128, 128, 128);

  addBody(1, {"R_weapon", "head"});
  // The two EQUIP_02 nodes have the same names as the PROCESSOR/009 models registered below.
  addBody(50, {"R_weapon", "head", "EQUIP_02_L", "EQUIP_02_R"});
  addBody(101, {});
  FakeModelSpec weapon;
  weapon.textures = {"blade.tid"};
  models->addModel("/MODEL/WEAPON/001/R_weapon.ism2", weapon);
  models->addModel("/MODEL/WEAPON/007/R_weapon.ism2", weapon);
  qvtools::Cl3Document bank;
  // Keys 40 and 41 each occur twice, first on the four-byte "m" members and then on the two-byte
  // "s" members, so a key alone does not identify a member of this bank.
  for (int32_t key : {40, 41}) bank.members.push_back({"m" + std::to_string(key), key, {1, 2, 3, 4}, {}, {}});
  for (int32_t key : {40, 41}) bank.members.push_back({"s" + std::to_string(key), key, {5, 6}, {}, {}});
  models->addFile("/MODEL/WEAPON/001/R_Motion.cl3", qvtools::writeCl3(bank));
  FakeModelSpec head;
  head.textures = {"hat.tid"};
  models->addModel("/MODEL/ACCESSORY/002/head.ism2", head);
  models->addModel("/MODEL/PROCESSOR/009/EQUIP_02_L.ism2", FakeModelSpec{});
  models->addModel("/MODEL/PROCESSOR/009/EQUIP_02_R.ism2", FakeModelSpec{});
  models->addFace("/MODEL/CHARA/001/face.anm", {"eye.tid"});
}

void PreviewTestWorld::TearDown() {
  // The equip unit goes first, while the game core, the pad and the fake layers still exist.
  equipUnitDestroy();
  gameCoreTerminate();
  gameCoreStopWindowTask();
  // Default hook tables replace the registered ones, so the next test does not inherit callbacks
  // from this one.
  ism2SetGameCoreHooks(IsmGameCoreHooks{});
  effSetGameCoreHooks(EffectGameCoreHooks{});
  faceAnimeSetGameCoreHooks(FaceAnimeGameCoreHooks{});
  padTerm();
  pad.reset();
  windows.reset();
  RpgTestWorld::TearDown();
}

std::string PreviewTestWorld::motionPath(int32_t modelId, int32_t index) {
  char path[96];
  // The index goes through the game's own lookup, so the file number can differ from it; numbers
  // are padded to three digits, as in 050.
  std::snprintf(path, sizeof path, "/MODEL/CHARA/%03d/MOTION/%03d.cl3", modelId, dbGetMotionFileNo(index));
  return path;
}

void PreviewTestWorld::addBody(int32_t modelId, const std::vector<std::string>& nodes,
                               const std::vector<std::string>& textures) {
  FakeModelSpec body;
  for (const std::string& n : nodes) body.nodes[n] = FakeNode{};
  body.nodes["adjust"].scale = {2, 2, 2};
  body.textures = textures;
  body.min = {-0.5f, 0.0f, -0.5f};
  body.max = {0.5f, 1.5f, 0.5f};
  body.altMin = {-0.5f, 0.0f, -0.5f};
  // Only the top differs from the first box (1.25 against 1.5), which shows which box was used.
  body.altMax = {0.5f, 1.25f, 0.5f};
  char path[64];
  std::snprintf(path, sizeof path, "/MODEL/CHARA/%03d/002.ism2", modelId);
  models->addModel(path, body);
  for (int32_t index : {1, 9}) models->addFile(motionPath(modelId, index), qvtools::sampleMotionContainer(0));
}

void PreviewTestWorld::bindWorld() {
  // The last argument is the equipment slot and equals the item's slotKind: 105 sits in slot 4 and
  // has slotKind 4.
  db->player(1).set("modelId", 1).set("equipment", 101, 0).set("equipment", 105, 4).set("equipment", 110, 5)
      .set("equipment", 120, 8);
  db->monster(101).set("modelId", 101);
  db->item(101).set("modelId", 1).set("slotKind", 0).set("charaModel", 7, 0).set("charaTexture", 3, 0);
  db->item(105).set("modelId", 2).set("slotKind", 4);
  db->item(106).set("modelId", 3).set("slotKind", 4);
  db->item(110).set("slotKind", 5).set("charaModel", 50, 0).set("charaTexture", 1, 0);
  db->item(130).set("slotKind", 11);
  db->item(120).set("slotKind", 8).set("charaModel", 9, 0).set("charaTexture", 1, 0);
  bindDb();
  hero = db->addMember(1, 0);
  ASSERT_NE(hero, nullptr);
}

void PreviewTestWorld::settle(int32_t frames) {
  for (int32_t i = 0; i < frames; ++i) {
    // The pad is read before the frame and loads arrive after it, so a load requested in one frame
    // is first seen by the next.
    padUpdateAll(60.0f, 0);
    frame();
    models->completeAll();
  }
}

void PreviewTestWorld::sticks(uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry) {
  pad->setLeftStick(lx, ly);
  pad->setRightStick(rx, ry);
}

}  // namespace qvtest
