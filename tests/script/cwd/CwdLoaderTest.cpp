// The CWD loader pool over containers written by the project's writers, unpacked by the CL3 upload.

#include <gtest/gtest.h>

#include "CwdFixture.h"
#include "Cl3Writer.h"
#include "Mgp2Writer.h"
#include "graphics/cl3/GraphicsCl3.h"
#include "middleware/cl3/Cl3Upload.h"
#include "runtime/memory/MlMemory.h"
#include "script/cwd/CwdCl3.h"
#include "script/cwd/CwdLoader.h"

namespace {

// Loads containers into the loader's slot pool and follows a slot from loading through start and
// stop to its return to the pool. cwlLoadFromMemory hands out a slot that cannot start until
// cwlCollect has run; cwlStart then spawns works whose owner key is the slot's own work, which is
// how worksOf counts them. Release also completes in a collection, so the pool counts are read
// after one. The pool has eight slots, and a free count of 8 means that none is held.
class CwdLoaderTest : public qvtest::CwdTest {
 protected:
  void SetUp() override {
    // Memory comes up first and is released last in TearDown, so the work system and the loader
    // live entirely inside its lifetime.
    ASSERT_EQ(mlMemory::Setup(1 << 20, 256, 16 << 20, 256), 0);
    qvtest::CwdTest::SetUp();
    ASSERT_TRUE(cwlInit(8));
    cwdRegisterCl3Handler();
    graphicsCl3RegisterHandlers();
  }
  void TearDown() override {
    // The loader ends before the base TearDown, while the work system its slots depend on still
    // exists. This also covers slots that a test leaves loaded.
    cwlTerm();
    qvtest::CwdTest::TearDown();
    cl3UploadRegisterHandler(kCl3TypeCwd, nullptr);
    mlMemory::Release();
  }

  // A container with a scene of two start-up entries (one more that only spawns by name) and an
  // effect model linked into its resource 0.
  std::vector<uint8_t> container() {
    qvtools::CwdDocument doc;
    for (const char* name : {"one", "two", "named"}) {
      qvtools::CwdWriterEntry e;
      e.name = name;
      // Without the start-up flag, "named" is left out of a plain start and has to be asked for by
      // name. That is why the tests expect two works at first and three after the named start.
      e.flags = name[0] == 'n' ? 0 : kCwdEntryStartUp;
      e.tracks[0] = {key(0, 1.0f)};
      doc.entries.push_back(e);
    }
    doc.resources.push_back({"effects/spark.mgp2", 0});
    qvtools::Mgp2Document model;
    model.meshes.push_back({"", 0, 1});
    model.triangles.push_back({});
    model.positions = {0, 0, 0};
    qvtools::Cl3Document c;
    // The pair {1, 0} ties member 1, the model, to resource 0 of the scene.
    c.members.push_back({"scene/dance.cwd", 0, qvtools::writeCwd(doc), {{1, 0}}, {}});
    c.members.push_back({"scene/spark.mgp2", 1, qvtools::writeMgp2(model), {}, {}});
    return qvtools::writeCl3(c);
  }

  static int32_t worksOf(int32_t key) {
    int32_t n = 0;
    // Liveness is tested before the owner key, so a work that has ended is not counted for its old
    // owner.
    for (int32_t i = 0; i < JS_GetWorkCount(); ++i) n += JS_WorkIsLive(i) && JS_WorkGetOwnerKey(i) == key ? 1 : 0;
    return n;
  }
};

TEST_F(CwdLoaderTest, StartSpawnsTheStartUpEntriesUnderTheSlotsGroupAndStopThenStartSpawnsThemAgain) {
  std::vector<uint8_t> bytes = container();
  CwdLoaderSlot* slot = cwlLoadFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, false);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(cwlStart(slot, nullptr), -1) << "not ready before the collection";
  cwlCollect();
  EXPECT_TRUE(cwlIsSettled(slot));
  EXPECT_EQ(cwlGetState(slot), 1);
  CwFileWork* fw = cwlFindCwd(slot, nullptr);
  ASSERT_NE(fw, nullptr);
  // The file work's group key is the slot's work, the same key the spawned works carry as owner,
  // so killing by that owner ends the whole group.
  EXPECT_EQ(fw->groupKey, cwlGetWork(slot));
  ASSERT_EQ(fw->file.resourceCount, 1u);
  EXPECT_EQ(fw->resources[0].kind, kCwdResourceModel);
  EXPECT_NE(fw->resources[0].object, nullptr);
  // The resource was written as "effects/spark.mgp2"; the loaded image holds the bare stem,
  // without directory or extension.
  EXPECT_STREQ(reinterpret_cast<const char*>(cwdResource(fw->file, 0) + kCwdResourceNameAt), "spark");

  ASSERT_EQ(cwlStart(slot, nullptr), 0);
  EXPECT_EQ(cwlGetRunState(slot), 2);
  EXPECT_EQ(worksOf(cwlGetWork(slot)), 2);
  // The count alone would miss a work spawned under another key, so each work with a player is
  // checked for its owner too.
  for (int32_t i = 0; i < JS_GetWorkCount(); ++i) {
    if (cwpWorkPlayer(i) != nullptr) {
      EXPECT_EQ(JS_WorkGetOwnerKey(i), cwlGetWork(slot));
    }
  }
  EXPECT_FALSE(cwlIsFinished(slot));

  cwlStop(slot, false);
  EXPECT_EQ(worksOf(cwlGetWork(slot)), 0);
  EXPECT_EQ(cwlGetRunState(slot), 3);
  ASSERT_EQ(cwlStart(slot, nullptr), 0);
  EXPECT_EQ(worksOf(cwlGetWork(slot)), 2) << "the kept data spawns again";
  ASSERT_EQ(cwlStartNamed(slot, "named", nullptr), 0);
  EXPECT_EQ(worksOf(cwlGetWork(slot)), 3);

  // Without auto-release the slot stays ready once its works are gone.
  JS_WorkKillByOwner(cwlGetWork(slot));
  EXPECT_TRUE(cwlIsFinished(slot));
  EXPECT_EQ(cwlGetActiveCount(), 1);
  // Having no works left does not free this slot, because it was loaded without auto-release. It
  // takes an explicit release and then a collection to return it and drop its file work.
  cwlRelease(slot);
  cwlCollect();
  EXPECT_EQ(cwlGetActiveCount(), 0);
  EXPECT_EQ(cwlGetFreeCount(), 8);
  EXPECT_EQ(cwpFileWorkCount(), 0) << "the file work went with the container";
}

TEST_F(CwdLoaderTest, AnAutoReleasedSlotGoesWhenItsWorksHaveEnded) {
  std::vector<uint8_t> bytes = container();
  CwdLoaderSlot* slot = cwlLoadFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, true);
  ASSERT_NE(slot, nullptr);
  cwlCollect();
  ASSERT_EQ(cwlStart(slot, nullptr), 0);
  JS_WorkKillByOwner(cwlGetWork(slot));
  // This is asked before the collection, since the slot is back in the pool afterwards and the
  // pointer no longer stands for this load.
  EXPECT_TRUE(cwlIsFinished(slot));
  cwlCollect();
  EXPECT_EQ(cwlGetFreeCount(), 8);
}

TEST_F(CwdLoaderTest, DataThatIsNotAContainerOrHoldsABrokenSceneFails) {
  std::vector<uint8_t> junk(64, 0x41);
  EXPECT_EQ(cwlLoadFromMemory(junk.data(), 64, 0, false), nullptr);
  EXPECT_EQ(cwlLoadFromMemory(nullptr, 0, 0, false), nullptr);

  qvtools::CwdDocument doc = positionScene({key(0, 1.0f)});
  // Only the scene inside is in the other byte order. Loading therefore still yields a slot, and
  // the failure appears later as a missing file work and a start result of -1.
  doc.byteOrder = 'B';
  qvtools::Cl3Document c;
  c.members.push_back({"scene/other.cwd", 0, qvtools::writeCwd(doc), {}, {}});
  std::vector<uint8_t> bytes = qvtools::writeCl3(c);
  CwdLoaderSlot* slot = cwlLoadFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, false);
  ASSERT_NE(slot, nullptr) << "the container itself unpacks";
  cwlCollect();
  EXPECT_EQ(cwlFindCwd(slot, nullptr), nullptr);
  EXPECT_EQ(cwlStart(slot, nullptr), -1) << "no file work to start";
  EXPECT_EQ(cwlGetWork(nullptr), -1);
  EXPECT_TRUE(cwlIsFinished(nullptr));
  EXPECT_EQ(cwlGetState(nullptr), 2);
}

TEST_F(CwdLoaderTest, PathsBecomeNamesAndUserValuesStayInRange) {
  // Eight bytes leave room for seven characters and the terminator, which cuts "scene_long" to
  // "scene_l".
  char name[8];
  cwlPathToName("a/b/scene_long.CL3", name, sizeof name);
  EXPECT_STREQ(name, "scene_l");
  JsWorkRoot root;
  JS_WorkResetTransform(&root);
  EXPECT_EQ(cwlSetUserValue(&root, 3, 42), 1);
  EXPECT_EQ(cwlGetUserValue(&root, 3), 42);
  // Index 4 is out of range: writing gives -1 and reading gives 0, the same as a stored zero.
  EXPECT_EQ(cwlSetUserValue(&root, 4, 1), -1);
  EXPECT_EQ(cwlGetUserValue(&root, 4), 0);
  root.position = {1.0f, 2.0f, 3.0f};
  Matrix44 parent;
  mtxIdentity(&parent);
  parent.m[3][0] = 10.0f;
  JS_WorkApplyTransform(&root, &parent.m[0][0]);
  // Translation sits in row 3 of the matrix, so the parent's 10 is added to the local x of 1, and
  // z stays 3.
  EXPECT_FLOAT_EQ(root.matrix.m[3][0], 11.0f);
  EXPECT_FLOAT_EQ(root.matrix.m[3][2], 3.0f);
}

}  // namespace
