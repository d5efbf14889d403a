// Unit assets on the fake model layer: motion containers bind motion and scope, attachment motion
// files split into 128-aligned blocks, "face_c" textures are left to the face, failed loads end the
// wait instead of holding it, unsafe texture names are refused, and a weapon's attachment motions.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Cl3Writer.h"
#include "FakeDungeon.h"
#include "RpgTestWorld.h"
#include "database/paths/DbLookups.h"
#include "database/state/DbChara.h"
#include "database/state/DbParty.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "game/rpg/RpgCore.h"
#include "runtime/memory/MlMemory.h"

namespace {

// Bytes count up from `first`, wrapping past 255, so a buffer's content tells where it came from:
// assetBytes(12, 100) is 100 to 111. Tests give each member another start or length to see which
// one ended up where.
std::vector<uint8_t> assetBytes(size_t n, uint8_t first) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
  return v;
}

// Packs the members in the given order under ids 10, 20, 30 and so on. The order decides each
// member's role as motion or scope, and the ids come back as the keys of attachment motions, so
// the 10 and 20 expected further down come from here.
std::vector<uint8_t> assetContainer(const std::vector<std::vector<uint8_t>>& members) {
  qvtools::Cl3Document d;
  int32_t id = 1;
  for (const auto& m : members) d.members.push_back({"m" + std::to_string(id), id * 10, m, {}, {}}), ++id;
  return qvtools::writeCl3(d);
}

// Without the world fixture the test sets the heaps up itself and releases them at the end. The
// split hands out two separate resource blocks that the caller owns, which is why both are freed
// before the refused inputs are tried.
TEST(RpgUnitFiles, AMotionContainerGivesItsFirstEntryAsMotionAndItsSecondAsScope) {
  const std::vector<uint8_t> file = assetContainer({assetBytes(40, 1), assetBytes(12, 100)});
  uint8_t* motion = nullptr;
  uint8_t* scope = nullptr;
  uint32_t ms = 0;
  uint32_t ss = 0;
  ASSERT_EQ(mlMemory::Setup(1u << 20, 256, 4u << 20, 256), 0);
  ASSERT_TRUE(rpgSplitMotionFile(file.data(), file.size(), &motion, &ms, &scope, &ss));
  EXPECT_EQ(std::vector<uint8_t>(motion, motion + ms), assetBytes(40, 1));
  EXPECT_EQ(std::vector<uint8_t>(scope, scope + ss), assetBytes(12, 100));
  mlMemory::FreeResource(motion);
  mlMemory::FreeResource(scope);
  const std::vector<uint8_t> one = assetContainer({assetBytes(40, 1)});
  // Motion and scope are both required, so a single entry is refused rather than returned with an
  // empty scope.
  EXPECT_FALSE(rpgSplitMotionFile(one.data(), one.size(), &motion, &ms, &scope, &ss)) << "a container of one";
  const std::vector<uint8_t> junk(64, 7);
  EXPECT_FALSE(rpgSplitMotionFile(junk.data(), junk.size(), &motion, &ms, &scope, &ss));
  mlMemory::Release();
}

// All motions come first and all scopes after them, so with n pairs entry i belongs with entry n +
// i. Each pair shares one allocation, the scope starting at the motion's size rounded up to 128.
TEST(RpgUnitFiles, AttachmentEntriesPairUpIn128AlignedBlocksUpToSixteen) {
  ASSERT_EQ(mlMemory::Setup(1u << 20, 256, 8u << 20, 256), 0);
  auto* part = new RpgUnitModelPart{};
  // Two pairs: the 5-byte motion goes with the 9-byte scope and the 200-byte motion with the
  // 3-byte one. The scope offsets are then 128 and 256.
  const std::vector<uint8_t> two = assetContainer({assetBytes(5, 1), assetBytes(200, 2), assetBytes(9, 50), assetBytes(3, 60)});
  ASSERT_TRUE(rpgFillAttachMotions(part, two.data(), two.size()));
  ASSERT_EQ(part->attachMotionCount, 2u);
  EXPECT_EQ(part->attachMotions[0].key, 10);
  EXPECT_EQ(part->attachMotions[0].scope - part->attachMotions[0].motion, 128);
  EXPECT_EQ(part->attachMotions[1].scope - part->attachMotions[1].motion, 256) << "200 rounds up to 256";
  EXPECT_EQ(std::vector<uint8_t>(part->attachMotions[1].scope, part->attachMotions[1].scope + 3), assetBytes(3, 60));
  EXPECT_EQ(part->attachMotionFlags & 0x1u, 1u);
  // One free for each pair is enough: the scope lies inside the block that starts at the motion.
  for (uint32_t i = 0; i < part->attachMotionCount; ++i) mlMemory::FreeResource(part->attachMotions[i].motion);

  *part = RpgUnitModelPart{};
  // Three entries cannot be halved into motions and scopes, so the whole file is refused and the
  // part's list stays empty.
  const std::vector<uint8_t> odd = assetContainer({assetBytes(5, 1), assetBytes(6, 2), assetBytes(7, 3)});
  EXPECT_FALSE(rpgFillAttachMotions(part, odd.data(), odd.size()));
  EXPECT_EQ(part->attachMotionCount, 0u);

  std::vector<std::vector<uint8_t>> many;
  // 36 members make 18 pairs, two more than the list holds. Member i starts with byte i, so a
  // scope's first byte names the entry it was read from.
  for (int32_t i = 0; i < 2 * 18; ++i) many.push_back(assetBytes(4, static_cast<uint8_t>(i)));
  const std::vector<uint8_t> big = assetContainer(many);
  ASSERT_TRUE(rpgFillAttachMotions(part, big.data(), big.size()));
  EXPECT_EQ(part->attachMotionCount, 16u) << "the list holds sixteen";
  // The halves are found from the file's full count before the limit applies: pair 15 takes entry
  // 18 + 15 = 33. Pairing from the capped count would give 16 + 15 = 31, which is a motion.
  EXPECT_EQ(part->attachMotions[15].scope[0], 18 + 15) << "scopes follow all 18 motions";
  for (uint32_t i = 0; i < part->attachMotionCount; ++i) mlMemory::FreeResource(part->attachMotions[i].motion);
  delete part;
  mlMemory::Release();
}

TEST(RpgUnitFiles, TextureNamesFromModelsMayNotClimbOutOrStartAtTheRoot) {
  // Two dots are refused only as a whole path component, so "a..b.tid" passes while
  // "a/../../x.tid" does not.
  for (const char* ok : {"body.tid", "sub/arm.tid", "a..b.tid"}) EXPECT_TRUE(rpgIsSafeTextureName(ok)) << ok;
  for (const char* bad : {"../x.tid", "a/../../x.tid", "/etc/x.tid", "\\x.tid", "c:x.tid", "..", ""})
    EXPECT_FALSE(rpgIsSafeTextureName(bad)) << bad;
}

class RpgUnitAssets : public qvtest::RpgTestWorld {
 protected:
  // Leaves bindDb() to each test, so a test can still change what the fakes answer before any unit
  // is made.
  void SetUp() override {
    RpgTestWorld::SetUp();
    db->monster(101);
    // Player 1's first equipment entry is item 500, whose model id 7 leads to the files under
    // /MODEL/WEAPON/007 that the weapon tests register.
    db->player(1).set("equipment", 500, 0);
    db->item(0);
    db->item(500).set("modelId", 7).set("textureId", 0);
    // Monster 101: a body with a face texture and a body texture, its face and one motion.
    qvtest::FakeModelSpec body;
    // The order matters: the face texture is entry 0, the index the face is later expected to
    // hold. The third name is one the loader has to refuse.
    body.textures = {"face_c01.tid", "body.tid", "../../secret.tid"};
    body.nodes["adjust"] = qvtest::FakeNode{{0, 0.5f, 0}, {0, 0, 2}};
    models->addModel("/MODEL/CHARA/101/002.ism2", body);
    models->addFace("/MODEL/CHARA/101/face.anm", {"eye.tid"});
    char path[64];
    // The file number is looked up for motion 1 instead of written out, so the path stays right if
    // the numbering changes.
    std::snprintf(path, sizeof path, "/MODEL/CHARA/101/MOTION/%03d.cl3", dbGetMotionFileNo(1));
    motionPath = path;
    models->addFile(motionPath, assetContainer({assetBytes(32, 1), assetBytes(8, 200)}));
  }
  // Takes the unit straight from the pool, past the sharing that rpgWorldCreateFieldUnit does, so
  // this unit loads its own files. The result is null when the pool has no free unit.
  RpgUnit* unitOf(int32_t monster) {
    RpgWorld* w = rpgCoreGetWorld();
    return rpgWorldTakeUnit(w, &w->fieldList, const_cast<stChara*>(dbSearchCharaMonster(monster)),
                            kRpgLoadFieldMotions, nullptr, 3);
  }
  // Alternates attach attempts with finished loads, since one finished load can lead to further
  // requests. The bound of 20 rounds keeps a unit that never gets ready from hanging the test, so
  // callers must check the outcome themselves.
  void settle(RpgUnit* u) {
    for (int32_t i = 0; i < 20 && !rpgUnitAttachEquipment(u); ++i) models->completeAll();
  }
  std::string motionPath;
};

TEST_F(RpgUnitAssets, ABodyLoadsItsTexturesMotionAndFaceButLeavesTheFaceTextureToTheFace) {
  bindDb();
  RpgUnit* u = unitOf(101);
  ASSERT_NE(u, nullptr);
  EXPECT_TRUE(rpgUnitIsLoading(u));
  settle(u);
  ASSERT_TRUE(rpgUnitAttachEquipment(u));
  EXPECT_FALSE(rpgUnitIsLoading(u));
  IsmObject* model = rpgUnitGetModel(u, 2);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(models->textureLoadsOf("/MODEL/CHARA/101/TEXTURE/000/body.tid"), 1);
  for (const std::string& p : models->textureLoads()) {
    EXPECT_EQ(p.find("face_c"), std::string::npos) << p;
    EXPECT_EQ(p.find(".."), std::string::npos) << p;
  }
  EXPECT_EQ(u->face[0].faceTextureIndex, 0);
  // Entry 0 must stay unbound on the body, not merely unloaded.
  EXPECT_EQ(qvtest::FakeModelLayer::model(model)->textures.count(0), 0u) << "the face draws over entry 0";
  EXPECT_NE(rpgUnitGetFace(u, 2), nullptr);
  EXPECT_EQ(models->textureLoadsOf("/MODEL/CHARA/101/TEXTURE/000/eye.tid"), 1);
  ASSERT_TRUE(rpgUnitIsMotionReady(u, 1, 2));
  const auto& bound = qvtest::FakeModelLayer::model(model)->motions.at(1);
  EXPECT_EQ(bound.first, assetBytes(32, 1));
  EXPECT_EQ(bound.second, assetBytes(8, 200));
  EXPECT_EQ(qvtest::FakeModelLayer::model(model)->stencil, u->poolIndex + 10);
  // The adjust node moves and scales the body.
  EXPECT_FLOAT_EQ(u->scale[0], 2.0f);
  // The adjustment shows only in the stored position: height 1 goes in, 0.5 is stored, and the
  // getter gives 1 back.
  rpgUnitSetPosition(u, 1, 1, 1);
  float x = 0, y = 0, z = 0;
  rpgUnitGetPosition(u, &x, &y, &z);
  EXPECT_FLOAT_EQ(y, 1.0f);
  EXPECT_FLOAT_EQ(u->position[1], 0.5f);
}

TEST_F(RpgUnitAssets, AFailedBodyOrPartLoadEndsTheWait) {
  models->failPath("/MODEL/CHARA/101/002.ism2");
  bindDb();
  RpgUnit* u = unitOf(101);
  // No attach call is made here: finishing the loads must by itself clear the loading state after
  // a failure.
  models->completeAll();
  EXPECT_FALSE(rpgUnitIsLoading(u)) << "a body that will never come is not waited for";
  EXPECT_EQ(u->loadState, 0u);

  // A hero whose weapon fails: the body attaches without it.
  qvtest::FakeModelSpec hero;
  // The body does have the weapon's node, so the empty attachment list below can only come from
  // the rejected weapon.
  hero.nodes["R_weapon"] = qvtest::FakeNode{};
  models->addModel("/MODEL/CHARA/001/002.ism2", hero);
  models->addModel("/MODEL/WEAPON/007/R_weapon.ism2", qvtest::FakeModelSpec{});
  models->rejectModel("/MODEL/WEAPON/007/R_weapon.ism2");
  db->addMember(1, 0);
  RpgUnit* h = rpgWorldFindOrCreateUnit(dbSearchPartyMember(1), 0, 3);
  ASSERT_NE(h, nullptr);
  settle(h);
  EXPECT_TRUE(rpgUnitAttachEquipment(h));
  EXPECT_EQ(h->parts[1].flags, 0u);
  EXPECT_TRUE(qvtest::FakeModelLayer::model(rpgUnitGetModel(h, 0))->attached.empty());
}

TEST_F(RpgUnitAssets, AWeaponWithAnAttachmentFileBindsItsMotionsAndPlaysThemByEvent) {
  bindDb();
  qvtest::FakeModelSpec hero;
  hero.nodes["R_weapon"] = qvtest::FakeNode{};
  models->addModel("/MODEL/CHARA/001/002.ism2", hero);
  models->addModel("/MODEL/WEAPON/007/R_weapon.ism2", qvtest::FakeModelSpec{});
  // Four entries give two pairs, the motions keyed 10 and 20; ids 30 and 40 belong to the scopes.
  models->addFile("/MODEL/WEAPON/007/R_Motion.cl3", assetContainer({assetBytes(16, 1), assetBytes(16, 2), assetBytes(4, 3), assetBytes(4, 4)}));
  db->addMember(1, 0);
  RpgUnit* h = rpgWorldFindOrCreateUnit(dbSearchPartyMember(1), 0, 3);
  settle(h);
  ASSERT_TRUE(rpgUnitAttachEquipment(h));
  const RpgUnitModelPart& weapon = h->parts[1];
  ASSERT_NE(weapon.model, nullptr);
  EXPECT_EQ(weapon.attachMotionCount, 2u);
  qvtest::FakeModel* w = qvtest::FakeModelLayer::model(weapon.model);
  EXPECT_EQ(w->motions.size(), 2u);
  ASSERT_EQ(qvtest::FakeModelLayer::model(rpgUnitGetModel(h, 0))->attached.size(), 1u);
  EXPECT_EQ(qvtest::FakeModelLayer::model(rpgUnitGetModel(h, 0))->attachFlags["R_weapon"] & kIsmAttachHidden,
            kIsmAttachHidden) << "weapons start hidden";
  // An event of channel 1 with the second entry's key switches the right weapon to it.
  qvtest::FakeModelLayer::model(rpgUnitGetModel(h, 0))->events[1] = 20;
  rpgUnitPlayMotion(h, 3, 0, 1.0f, 0.0f);
  EXPECT_EQ(w->playing, 2);
}

// A record whose model changes brings its set up to date: only the body (with its motions), the face
// and the sound bank are loaded anew; the equipment stays and is attached to the new body.
TEST_F(RpgUnitAssets, ANewModelForTheSetReplacesItsBodyAndKeepsItsEquipment) {
  bindDb();
  qvtest::FakeModelSpec hero;
  hero.nodes["R_weapon"] = qvtest::FakeNode{};
  models->addModel("/MODEL/CHARA/001/002.ism2", hero);
  // Both bodies carry the R_weapon node; without it on the second one the kept weapon would have
  // nowhere to go.
  models->addModel("/MODEL/CHARA/003/002.ism2", hero);
  models->addModel("/MODEL/WEAPON/007/R_weapon.ism2", qvtest::FakeModelSpec{});
  stChara* rec = db->addMember(1, 0);
  RpgUnit* h = rpgWorldFindOrCreateUnit(rec, 0, 3);
  ASSERT_NE(h, nullptr);
  settle(h);
  ASSERT_TRUE(rpgUnitAttachEquipment(h));
  ASSERT_NE(h->parts[1].model, nullptr);
  ASSERT_EQ(models->requestsOf("/MODEL/WEAPON/007/R_weapon.ism2"), 1);

  // Only the record changes here. The unit notices at the next rpgWorldFindOrCreateUnit, which
  // returns the same unit and starts the load of the new body.
  dbPutU16(rec, dbchara::kModelId, 3);
  ASSERT_EQ(rpgWorldFindOrCreateUnit(rec, 0, 3), h) << "found, and its set brought up to date";
  settle(h);
  ASSERT_TRUE(rpgUnitAttachEquipment(h));
  EXPECT_EQ(h->parts[0].modelId, 3);
  EXPECT_EQ(models->requestsOf("/MODEL/CHARA/003/002.ism2"), 1);
  EXPECT_EQ(models->requestsOf("/MODEL/WEAPON/007/R_weapon.ism2"), 1) << "the weapon is kept, not loaded again";
  ASSERT_NE(h->parts[1].model, nullptr);
  EXPECT_EQ(qvtest::FakeModelLayer::model(rpgUnitGetModel(h, 0))->attached.size(), 1u) << "on the new body";
}

// The second unit requests no model of its own: it remembers the first as its source, cannot
// attach while that one loads, and drops the link once it has its copy.
TEST_F(RpgUnitAssets, FieldEnemiesOfOneModelCopyTheFirstOnceItHasLoaded) {
  bindDb();
  RpgUnit* first = rpgWorldCreateFieldUnit(const_cast<stChara*>(dbSearchCharaMonster(101)), kRpgLoadFieldMotions);
  RpgUnit* second = rpgWorldCreateFieldUnit(const_cast<stChara*>(dbSearchCharaMonster(101)), kRpgLoadFieldMotions);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->cloneSource, first);
  EXPECT_FALSE(rpgUnitAttachEquipment(second)) << "the source still loads";
  // The source is settled first, as the copy depends on it.
  settle(first);
  settle(second);
  EXPECT_TRUE(rpgUnitAttachEquipment(second));
  EXPECT_EQ(second->cloneSource, nullptr);
  EXPECT_EQ(qvtest::FakeModelLayer::model(rpgUnitGetModel(second, 2))->source,
            qvtest::FakeModelLayer::model(rpgUnitGetModel(first, 2)));
  EXPECT_EQ(models->requestsOf("/MODEL/CHARA/101/002.ism2"), 1) << "the model is read once";
}

}  // namespace
