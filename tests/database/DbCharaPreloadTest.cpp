// Character preload chains through a fetch-ahead service that answers, and voice variants picked and
// counted from the files that exist.

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "DbCharaFixture.h"
#include "FakeRandom.h"
#include "Ism2Writer.h"
#include "TempDataFolder.h"
#include "database/paths/DbPaths.h"
#include "database/state/DbCharaPreload.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/memory/MlMemory.h"

namespace {

using qvtest::DbCharaWorld;

// Records one call as it came in. The path is copied into a string, so it can be compared or
// passed on after the caller's buffer is gone.
struct Request {
  int32_t volume;
  std::string path;
  bool callback;
  const void* context;
  int32_t extra;
  DbPrefetchDoneFn done;
};

// Answers every model request with a model naming a face, a body and a hair texture.
struct FakePrefetch {
  // seen keeps all requests in order for the checks, while queue holds just those with a callback,
  // which still need an answer. delivered keeps the answered files alive, so a pointer the reader
  // holds into them stays valid.
  std::vector<Request> seen;
  std::deque<Request> queue;
  std::vector<uint8_t> model;
  std::vector<std::vector<uint8_t>> delivered;

  // The prefetch function is static and its context belongs to the requester, so it finds the
  // running test's fake through this pointer.
  static FakePrefetch* current;
  static void prefetch(int32_t volume, const char* path, int32_t, DbPrefetchDoneFn done, void* context, int32_t extra) {
    Request r{volume, path, done != nullptr, context, extra, done};
    current->seen.push_back(r);
    if (done != nullptr) current->queue.push_back(r);
  }
  // A callback may request further files, which join the end of the queue, so the loop runs until
  // nothing is left. The request is copied and removed before its callback runs, since that call
  // can change the queue. First in, first out gives the order the chain test expects.
  void deliverAll() {
    while (!queue.empty()) {
      Request r = queue.front();
      queue.pop_front();
      delivered.push_back(model);  // each file its own copy, prepared in place by its reader
      const DbPrefetchRequest request{r.volume, r.path.c_str(), const_cast<void*>(r.context), r.extra};
      EXPECT_EQ(r.done(delivered.back().data(), delivered.back().size(), &request), 1);
    }
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const Request& r : seen) out.push_back(r.path);
    return out;
  }
};
FakePrefetch* FakePrefetch::current = nullptr;

std::vector<uint8_t> texturedModel() {
  qvtools::Ism2Document d;
  d.name = "chara";
  // Two of the four names start with face_c. The character's own folder must skip both and ask for
  // body and hair, while weapons and accessories request all four.
  d.textures = {{1, "face", "face_c01.dds"}, {2, "body", "body.dds"}, {3, "hair", "hair.dds"}, {4, "eye", "face_cx.dds"}};
  return qvtools::writeIsm2(d);
}

class CharaPreload : public DbCharaWorld {
 protected:
  void SetUp() override {
    DbCharaWorld::SetUp();
    // The base SetUp has built the tables by now. TearDown goes the other way round, so the fetch
    // function is taken out while the fake it uses still exists.
    fake_.model = texturedModel();
    FakePrefetch::current = &fake_;
    dbCharaSetPrefetch(FakePrefetch::prefetch);
  }
  void TearDown() override {
    dbCharaSetPrefetch(nullptr);
    FakePrefetch::current = nullptr;
    DbCharaWorld::TearDown();
  }
  FakePrefetch fake_;
};

TEST_F(CharaPreload, TheChainRequestsTexturesAndPartsButNoFaceTextures) {
  stChara hero = player(1);
  setU16(hero, dbchara::kModelId, 11);
  setU16(hero, dbchara::kTextureId, 12);
  equip(hero, 0, qvtest::kSword);
  // Slot 4 makes the helmet an accessory with its own head models. In slot 3 its model number
  // would replace the character's model folder, as the next test shows.
  equip(hero, 4, qvtest::kHelmet);
  dbCharaPreloadModel(&hero, false);
  // Just the model is requested at first, because the texture names are known once that file has
  // arrived.
  ASSERT_EQ(fake_.seen.size(), 1u);
  EXPECT_EQ(fake_.seen[0].path, "/MODEL/CHARA/011/002.ism2");
  EXPECT_EQ(fake_.seen[0].volume, kFsoVolumeGame2);
  EXPECT_EQ(fake_.seen[0].context, &hero);
  fake_.deliverAll();
  const std::vector<std::string> expected = {
      "/MODEL/CHARA/011/002.ism2",
      "/MODEL/CHARA/011/TEXTURE/012/body.tid",
      "/MODEL/CHARA/011/TEXTURE/012/hair.tid",
      "/MODEL/WEAPON/000/R_weapon.ism2",
      "/MODEL/WEAPON/000/L_weapon.ism2",
      "/MODEL/ACCESSORY/055/head.ism2",
      "/MODEL/ACCESSORY/055/EQUIP_06.ism2",
      // The weapon's textures: the sword has no model of its own.
      "/MODEL/WEAPON/000/TEXTURE/000/face_c01.tid",
      "/MODEL/WEAPON/000/TEXTURE/000/body.tid",
      "/MODEL/WEAPON/000/TEXTURE/000/hair.tid",
      "/MODEL/WEAPON/000/TEXTURE/000/face_cx.tid",
  };
  // The list is checked as the start of what was requested, since accessory textures follow it.
  // The size check comes first so that the loop can't read past the end.
  const std::vector<std::string> got = fake_.paths();
  ASSERT_GE(got.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]) << i;
  EXPECT_EQ(fake_.seen[3].extra, qvtest::kSword);
  EXPECT_EQ(fake_.seen[3].context, nullptr) << "the normal form's weapon has no record";
  EXPECT_EQ(fake_.seen[5].context, &hero);
  size_t accessoryTextures = 0;
  // rfind with position 0 matches at the start of the string alone, so each path in the folder
  // adds 1: two head models with four textures each make 8.
  for (const std::string& p : got) accessoryTextures += p.rfind("/MODEL/ACCESSORY/055/TEXTURE/066/", 0) == 0;
  EXPECT_EQ(accessoryTextures, 8u) << "both head models name four textures each";
  for (const std::string& p : got)
    EXPECT_EQ(p.find("/MODEL/CHARA/011/TEXTURE/012/face_c"), std::string::npos) << p;
}

TEST_F(CharaPreload, FormsAndOverridesChooseTheModelFolder) {
  stChara hero = player(1);
  setU16(hero, dbchara::kModelId, 11);
  equip(hero, 3, qvtest::kHelmet);
  dbCharaPreloadModel(&hero, false);
  dbCharaPreloadMotion(&hero, 7, false);
  dbCharaPreloadModel(nullptr, false);
  // Three calls leave two requests: the null record asks for nothing.
  ASSERT_EQ(fake_.seen.size(), 2u);
  EXPECT_EQ(fake_.seen[0].path, "/MODEL/CHARA/055/002.ism2") << "the slot-3 item's model";
  EXPECT_EQ(fake_.seen[1].path, "/MODEL/CHARA/055/MOTION/007.cl3");
  EXPECT_FALSE(fake_.seen[1].callback);

  stChara monster = DbCharaWorld::monster(50);
  setU32(monster, dbchara::kExp, 3);  // borrows player 3's forms
  equip(monster, 0, qvtest::kTransGear);
  fake_.seen.clear();
  // The hero's model request is still waiting for its answer. Left in the queue, it would be
  // delivered with the monster's and mix its requests into the list.
  fake_.queue.clear();
  dbCharaPreloadModel(&monster, true);
  ASSERT_EQ(fake_.seen.size(), 1u);
  char path[64];
  // The expected folder comes from the getter, so the check holds the preload to the same model
  // choice and not to a fixed number.
  std::snprintf(path, sizeof path, "/MODEL/CHARA/%03d/002.ism2", dbCharaGetTransModelId(&monster));
  EXPECT_EQ(fake_.seen[0].path, path);
  fake_.deliverAll();
  const std::vector<std::string> got = fake_.paths();
  ASSERT_GE(got.size(), 5u);
  // Entry 0 is the model, and 1 and 2 are its body and hair textures, so the right-hand weapon
  // comes fourth. Its 903 is the gear's model entry for character 3.
  EXPECT_EQ(got[3], "/MODEL/WEAPON/903/R_weapon.ism2") << "the item's model for the borrowed character";
  EXPECT_EQ(fake_.seen[3].context, &monster);
}

// Voice files of the sound archive; variants 1, 2 and 4 of category 5 exist for voice base 12.
class CharaVoice : public DbCharaWorld {
 protected:
  void SetUp() override {
    DbCharaWorld::SetUp();
    // Memory is set up before the file system and released after it in TearDown.
    ASSERT_EQ(mlMemory::Setup(4u << 20, 256, 4u << 20, 256), 0);
    qvtest::PackFiles files;
    for (int variant : {1, 2, 4})
      for (auto build : {pathVoiceBattleHca, pathVoiceBattleAt9}) {
        // Named as the voice folder of the current voice language has them.
        char path[64];
        int32_t archive = 0;
        // A voice number is base * 10000 + category * 100 + variant, so 120501, 120502 and 120504
        // exist here. Each gets both file types, as picking is tested for both, and variant 3 is
        // the gap.
        ASSERT_TRUE(build(static_cast<uint32_t>(120500 + variant), &archive, path, sizeof path));
        files.emplace_back(path + 1, qvtest::bytesOf("voice"));
      }
    ASSERT_TRUE(data_.writePack("data/SOUND", files));
    ASSERT_TRUE(fsoInit(nullptr, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeSound, "app0:/data/SOUND.CPK", 0, 0, 0));
  }
  void TearDown() override {
    fsoTerm();
    mlMemory::Release();
    DbCharaWorld::TearDown();
  }
  qvtest::TempDataFolder data_;
};

TEST_F(CharaVoice, PickingStopsAtTheFirstGapWhileCountingSeesThemAll) {
  stChara hero = player(1);
  setU32(hero, dbchara::kVoiceBase, 12);
  EXPECT_EQ(dbCharaGetBattleVoice(&hero, 5, 4), 120504);
  EXPECT_EQ(dbCharaCountBattleVoices(&hero, 5), 3);
  EXPECT_EQ(dbCharaCountBattleVoices(&hero, 6), 0);
  qvtest::FakeRandom random({0, 1, 2, 3});
  // Picking stops before the missing variant 3 and so has two to choose from. The draws 0, 1, 2, 3
  // then give variants 1, 2, 1, 2, and variant 4 is never picked although counting includes it.
  for (int32_t expected : {120501, 120502, 120501, 120502}) {
    EXPECT_EQ(dbCharaPickBattleVoiceHca(&hero, 5), expected);
  }
  EXPECT_EQ(dbCharaPickBattleVoice(&hero, 5), 120501) << "the .at9 files alike";
  EXPECT_EQ(dbCharaPickBattleVoice(&hero, 6), 0) << "none";
  EXPECT_EQ(dbCharaGetMenuVoice(&hero, 2, 3), 3012 * 10000 + 7800 + 2);
  EXPECT_EQ(dbCharaCountSetVoices(&hero, 0, 5), 3) << "set 0 is the record's own base";
}

using CharaVoiceBase = DbCharaWorld;

TEST_F(CharaVoiceBase, TransformedFormsSpeakFromTheirOwnBase) {
  struct Case {
    int32_t id;
    bool transformed;
    uint32_t link;
    uint32_t expected;
  };
  // Transformed, character 3 moves from base 40 to 1040 and character 6 with link 3 to 740.
  // Character 6 keeps 40 with the same link while not transformed, and character 1 keeps it even
  // when transformed.
  const Case cases[] = {{3, false, 0, 40}, {3, true, 0, 1040}, {6, true, 3, 740}, {6, false, 3, 40}, {1, true, 0, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    stChara r = player(c.id);
    setU32(r, dbchara::kVoiceBase, 40);
    setU32(r, dbchara::kLink, c.link);
    dbCharaSetTransformed(&r, c.transformed);
    EXPECT_EQ(dbCharaGetFormVoiceBase(&r), c.expected);
    // Set 2 adds 2000 to the record's base of 40, and category 1 with variant 1 adds 101, which
    // makes 20400101 in all five cases.
    EXPECT_EQ(dbCharaGetSetVoice(&r, 2, 1, 1), static_cast<int32_t>(2040 * 10000 + 101)) << "sets ignore the form";
  }
}

}  // namespace
