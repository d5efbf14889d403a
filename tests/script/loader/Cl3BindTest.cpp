// Binding objects by name into an uploaded container's main member: a CWD scene binds into its own
// records and, through them, into the effect models and sprite sheets linked there; a script binds
// into the scenes and effect models its resources name and takes textures itself.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../ScriptFixture.h"
#include "../cwd/CwdFixture.h"
#include "Cl3Writer.h"
#include "Mgp2Writer.h"
#include "TiTableWriter.h"
#include "graphics/cl3/GraphicsCl3.h"
#include "middleware/cl3/Cl3Upload.h"
#include "runtime/memory/MlMemory.h"
#include "script/cwd/CwdCl3.h"
#include "script/loader/Stcm2Cl3.h"
#include "script/loader/Stcm2Loader.h"

namespace {

// Builds a model with one mesh, one default triangle and one position. Binding looks for the bare
// name, so a mesh path of "parts/wall.mgp" is found as "wall".
std::vector<uint8_t> effectModel(const char* meshPath) {
  qvtools::Mgp2Document model;
  model.meshes.push_back({meshPath, 0, 1});
  model.triangles.push_back({});
  model.positions = {0, 0, 0};
  return qvtools::writeMgp2(model);
}

// The second entry is there to stay unbound: a bind to "face" must fill slot 0 and leave slot 1
// null.
std::vector<uint8_t> sheet() {
  qvtools::TiTableDocument t;
  t.entryNames = {"ui/face.tid", "ui/other.tid"};
  return qvtools::writeTiTable(t);
}

// A scene with an unlinked texture record (0), an effect model (1) and a sprite sheet (2).
std::vector<uint8_t> scene() {
  qvtools::CwdDocument doc;
  qvtools::CwdWriterEntry e;
  e.name = "node";
  doc.entries.push_back(e);
  // The order is fixed, because the containers' links and the tests address these records by
  // index.
  doc.resources = {{"tex/glow.tid", 0}, {"fx/spark.mgp2", 0}, {"ui/sheet.til", 0}};
  return qvtools::writeCwd(doc);
}

class Cl3Bind : public qvtest::CwdTest {
 protected:
  void SetUp() override {
    // The memory pools come up before the base fixture and the handlers, and TearDown takes them
    // down last.
    ASSERT_EQ(mlMemory::Setup(1 << 20, 256, 16 << 20, 256), 0);
    qvtest::CwdTest::SetUp();
    cwdRegisterCl3Handler();
    graphicsCl3RegisterHandlers();
    stcm2RegisterCl3Handler();
  }
  void TearDown() override {
    // The upload is released while its handlers and the memory pools are still in place. The
    // handlers are registered globally, so they are then cleared one by one to keep them out of
    // later tests.
    cl3UploadRelease(handle_);
    for (int32_t type : {kCl3TypeCwd, kCl3TypeScript, kCl3TypeMgp2, kCl3TypeTid}) cl3UploadRegisterHandler(type, nullptr);
    stcm2LoaderSetCl3(nullptr);
    qvtest::CwdTest::TearDown();
    mlMemory::Release();
  }
  // Writes the document into bytes_, which keeps the container's bytes alive until the fixture
  // goes, and uploads it. Call it once per test, since TearDown releases just the last handle.
  Cl3Upload* upload(const qvtools::Cl3Document& d) {
    bytes_ = qvtools::writeCl3(d);
    handle_ = cl3UploadCreate(bytes_.data(), bytes_.size(), 5, &firstScript_);
    EXPECT_NE(handle_, nullptr);
    return handle_;
  }
  // The cast is unchecked, so member must be the index of an effect model or a sprite sheet.
  Cl3MemberCopy* copyOf(uint32_t member) const {
    return static_cast<Cl3MemberCopy*>(cl3UploadGetMember(handle_, member)->object);
  }

  std::vector<uint8_t> bytes_;
  Cl3Upload* handle_ = nullptr;
  void* firstScript_ = nullptr;
  // Its address is what matters: tests bind it by name and then compare pointers.
  int object_ = 0;
};

TEST_F(Cl3Bind, ASceneBindsIntoItsTextureRecordsAndIntoTheModelsAndSheetsLinkedToIt) {
  qvtools::Cl3Document d;
  // Each link pairs a member index with a record index: {1, 1} puts the model, member 1, into
  // record 1, and {2, 2} puts the sheet into record 2. Record 0 has no link and stays free for
  // "glow".
  d.members.push_back({"scene/dance.cwd", 0, scene(), {{1, 1}, {2, 2}}, {}});
  d.members.push_back({"fx/spark.mgp2", 1, effectModel("parts/wall.mgp"), {}, {}});
  d.members.push_back({"ui/sheet.til", 2, sheet(), {}, {}});
  Cl3Upload* handle = upload(d);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(cl3UploadGetEntry(handle)->type, kCl3TypeCwd);
  CwFileWork* fw = cwdUploadFileWork(handle);
  ASSERT_NE(fw, nullptr);

  // The result is the number of places bound, 0 when the name fits nowhere.
  EXPECT_EQ(cl3UploadBindResource(handle, "glow", &object_), 1);
  EXPECT_EQ(fw->resources[0].object, &object_);
  EXPECT_EQ(cl3UploadBindResource(handle, "wall", &object_), 1) << "a mesh of the linked model";
  EXPECT_EQ(copyOf(1)->slots[0].object, &object_);
  EXPECT_EQ(cl3UploadBindResource(handle, "face", &object_), 1) << "an entry of the linked sheet";
  EXPECT_EQ(copyOf(2)->slots[0].object, &object_);
  EXPECT_EQ(copyOf(2)->slots[1].object, nullptr);
  // The records of the model and the sheet keep what the links put there: a name binds into them,
  // never over them.
  EXPECT_EQ(cl3UploadBindResource(handle, "spark", &object_), 0);
  EXPECT_EQ(cl3UploadBindResource(handle, "sheet", &object_), 0);
  EXPECT_EQ(fw->resources[1].object, copyOf(1));
  EXPECT_EQ(fw->resources[2].object, copyOf(2));
  EXPECT_EQ(cl3UploadBindResource(handle, "nothing", &object_), 0);
}

TEST_F(Cl3Bind, AScriptBindsIntoTheScenesAndModelsItsResourcesNameAndTakesTexturesItself) {
  const std::vector<uint8_t> script = qvtest::assembleScript(R"(
.export main main
.resource scene "scene/dance.cwd"
.resource door "fx/door.mgp2"
.resource face "chara/face.tid"
main:
    return
)");
  qvtools::Cl3Document d;
  // Links count the script's resources from 0, while stcm2ResourceObject counts them from 1. So
  // {1, 0} links the scene as resource 1 and {4, 1} the door model as resource 2. The face
  // texture, resource 3, has no link and is left for a bind.
  d.members.push_back({"event/e01.stcm2", 0, script, {{1, 0}, {4, 1}}, {}});
  d.members.push_back({"scene/dance.cwd", 1, scene(), {{2, 1}, {3, 2}}, {}});
  d.members.push_back({"fx/spark.mgp2", 2, effectModel("parts/wall.mgp"), {}, {}});
  d.members.push_back({"ui/sheet.til", 3, sheet(), {}, {}});
  d.members.push_back({"fx/door.mgp2", 4, effectModel("parts/door.mgp"), {}, {}});
  Cl3Upload* handle = upload(d);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(cl3UploadGetEntry(handle)->type, kCl3TypeScript);
  const Stcm2Image* image = stcm2Cl3ScriptImage(firstScript_);
  ASSERT_NE(image, nullptr);
  CwFileWork* fw = cwdUploadFileWork(handle);
  ASSERT_NE(fw, nullptr);
  // Read before any bind, so that the check after the loop can tell whether "dance" replaced the
  // scene.
  void* const sceneObject = stcm2ResourceObject(image, 1);
  ASSERT_NE(sceneObject, nullptr);

  const std::pair<const char*, int32_t> kBinds[] = {
      {"wall", 1},     // the scene's model
      {"door", 1},     // the script's own model
      {"glow", 1},     // the scene's texture record
      {"face", 2},     // the scene's sheet entry and the script's texture
      {"dance", 0},    // the scene itself is not replaced by name
      {"nothing", 0},
  };
  // All the binds run before the pointers are checked, so a later name that overwrote an earlier
  // one's place would be noticed if it stored something else there.
  for (const auto& [name, count] : kBinds) EXPECT_EQ(cl3UploadBindResource(handle, name, &object_), count) << name;
  EXPECT_EQ(copyOf(2)->slots[0].object, &object_);
  EXPECT_EQ(copyOf(4)->slots[0].object, &object_);
  EXPECT_EQ(copyOf(3)->slots[0].object, &object_);
  EXPECT_EQ(fw->resources[0].object, &object_);
  EXPECT_EQ(stcm2ResourceObject(image, 3), &object_);
  EXPECT_EQ(stcm2ResourceObject(image, 1), sceneObject);
  EXPECT_EQ(stcm2ResourceObject(image, 2), copyOf(4));
}

TEST(Cl3VisitScriptExports, VisitsEveryExportWithTheLengthWordBeforeItsValue) {
  qvtest::ScriptImage s(R"(
.export main main
.export value value
.export "also main" main
main:
    set value[1], 7
    return
.data value int = 3, 4
)");
  ASSERT_EQ(s.status, 0);
  // Copied before the visit, to show afterwards that visiting changes nothing in the image.
  const std::vector<uint8_t> before = s.bytes;
  std::vector<std::pair<std::string, uint32_t>> seen;
  // The lambda captures nothing because the visitor is a plain function with a user pointer, so
  // the list travels through that pointer.
  EXPECT_EQ(cl3VisitScriptExports(&s.image,
                                  [](int32_t, const char* name, uint32_t length, void* user) {
                                    static_cast<std::vector<std::pair<std::string, uint32_t>>*>(user)->emplace_back(
                                        name, length);
                                  },
                                  &seen),
            1);
  // The data label's two four-byte ints give 8. "main" and "also main" name the same label, so
  // both are visited and both report 40.
  const std::vector<std::pair<std::string, uint32_t>> want = {{"main", 40}, {"value", 8}, {"also main", 40}};
  EXPECT_EQ(seen, want) << "a label's length word is its instruction size";
  EXPECT_EQ(s.bytes, before);
  // With neither an image nor a visitor the call still returns 1.
  EXPECT_EQ(cl3VisitScriptExports(nullptr), 1);
}

}  // namespace
