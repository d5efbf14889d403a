// Script models driven by assembled scripts: the 12-slot table, motions played by the script task
// under the global factor, group unloads, refused releases, the handles scripts name objects by, and
// the camera commands.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../../script/ScriptFixture.h"
#include "ModelTaskFixture.h"
#include "model/object/IsmDraw.h"
#include "model/object/IsmObject.h"
#include "model/object/IsmObjectHooks.h"
#include "model/object/IsmPhases.h"
#include "model/object/IsmScript.h"
#include "model/object/WorkCamera.h"
#include "script/host/ScriptHost.h"

namespace {

using ism2test::Bytes;
using ism2test::imageOf;

// A data object holding a file's bytes, padded to whole words.
std::string dataObject(const char* name, Bytes bytes) {
  while (bytes.size() % 4 != 0) bytes.push_back(0);
  // The first value follows the equals sign after a space and later ones after a comma, so the
  // text is one assembler data line; an empty file would leave it without a value.
  std::string s = std::string(".data ") + name + " int =";
  char word[16];
  for (size_t i = 0; i < bytes.size(); i += 4) {
    // Bytes are packed little-endian, so 01 02 03 04 becomes 0x4030201 and lies in memory in file
    // order again on a little-endian machine. The top byte is widened to unsigned first, as
    // shifting a byte of 0x80 or more by 24 would reach the sign bit of an int.
    const uint32_t v = bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (static_cast<uint32_t>(bytes[i + 3]) << 24);
    // The longest piece is a comma, a space, 0x and eight digits: 12 characters and the
    // terminator, which fit in the 16 of word.
    std::snprintf(word, sizeof word, "%s0x%x", i == 0 ? " " : ", ", v);
    s += word;
  }
  return s + "\n";
}

// Writes n copies of one value, so filled("out", 3, 99) ends in "= 99, 99, 99".
std::string filled(const char* name, int n, int value) {
  std::string s = std::string(".data ") + name + " int =";
  for (int i = 0; i < n; ++i) s += (i == 0 ? " " : ", ") + std::to_string(value);
  return s + "\n";
}

// Fixture that puts a script host and the model commands on top of the model tasks. A test runs
// scripts through run(), which only schedules threads, and calls frame() itself when the tasks
// should do their part; keeping the two apart lets a test look at the state between a command and
// the frame that acts on it.
class IsmScriptTest : public objtest::ModelTaskTest {
 protected:
  // The order matters: the commands are registered in the host's VM, so the host has to exist
  // first, and the camera task checked below is made by that registration.
  void SetUp() override {
    ModelTaskTest::SetUp();
    Stcm2HostConfig config;
    config.threadCount = 16;
    config.priorityCount = 100;
    ASSERT_TRUE(stcm2HostInit(config));
    host_ = stcm2HostGet();
    ASSERT_TRUE(ism2ScriptInit(stcm2HostGetVm(host_)));
    ASSERT_NE(workCameraGetWork(), nullptr) << "the camera task comes with the commands";
    // Tasks made outside a pass join the walk on the next one.
    frame();
    frame();
  }
  // The script side ends while the host is still there. The base teardown calls ism2ScriptTerm
  // once more, so that call has to bear being repeated.
  void TearDown() override {
    ism2ScriptTerm(nullptr);
    EXPECT_EQ(ism2ScriptGetObject(0), nullptr);
    stcm2HostTerm();
    ModelTaskTest::TearDown();
  }
  // The script's header: the model and motion files and an out array of 16 words set to 99.
  static std::string header() {
    // The arrays start at 99 so that a word no command wrote can be told from a written 0 or -1. M
    // supplies the motion indexes -1 and 48, and JUNK is data that is no model file.
    return ".export main main\n.export out out\n.export more more\n" +
           dataObject("MODEL", qvtools::writeIsm2(objtest::cameraRig({{"EYE", 0, 0, 4}, {"LOOK", 1, 2, 3}}))) +
           dataObject("ANIM", qvtools::writeIsm2(qvtools::ism2ExampleAnimation(qv::Endian::Little))) +
           ".data JUNK int = 7, 7, 7, 7, 7, 7, 7, 7\n.data ZERO int = 0\n" +
           ".data F float = 1.0, 0.5, 0.0, 2.0\n.data M int = -1, 48\n" + filled("out", 16, 99) +
           filled("more", 16, 99) + ".text NODE \"LOOK\" 8\n.text NONODE \"NOPE\" 8\n";
  }
  // Runs `body` (instructions of label main) on a thread of `group` until it ends.
  // The script stays alive with the fixture: models made from its data refer to it.
  qvtest::ScriptImage* run(const std::string& body, int32_t group = 5) {
    // Each run assembles its own image, so out and more start at 99 again and nothing is carried
    // over from an earlier script except through the model table and the camera.
    scripts_.push_back(std::make_unique<qvtest::ScriptImage>(header() + "main:\n" + body + "    return\n"));
    qvtest::ScriptImage* script = scripts_.back().get();
    EXPECT_EQ(script->status, 0);
    EXPECT_GE(stcm2HostStartThread(host_, &script->image, "main", group, 10), 0);
    // A command may yield, so one schedule is not always enough. The limit of ten keeps a script
    // that waits for a frame from hanging the test; it fails the count check instead.
    for (int i = 0; i < 10 && stcm2HostCountThreads() > 0; ++i) stcm2HostSchedule(host_);
    EXPECT_EQ(stcm2HostCountThreads(), 0) << "the script ran to its end";
    return script;
  }

  ScriptHost* host_ = nullptr;
  // Held by pointer so that an image keeps its address when the vector grows. As a member it is
  // destroyed after TearDown, when the models that refer to its data are gone.
  std::vector<std::unique_ptr<qvtest::ScriptImage>> scripts_;
};

// Thirteen creations meet twelve slots, so out[0] to out[11] receive 0 to 11 and out[12] receives
// -1.
TEST_F(IsmScriptTest, TheThirteenthModelIsNotCreatedAndFailuresWriteMinusOne) {
  std::string body;
  for (int i = 0; i < 13; ++i) body += "    cmd 1801 MODEL, 2, 1, 0, out[" + std::to_string(i) + "]\n";
  // Slot 3 is freed before the junk file is tried. The failed creation must not use up that slot,
  // or the last command would find the table full and write -1 instead of 3.
  body += "    cmd 1802 3\n    cmd 1801 JUNK, 2, 1, 0, more[0]\n    cmd 1801 MODEL, 2, 1, 0, more[1]\n";
  auto s = run(body);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(s->intAt("out", i), i);
  EXPECT_EQ(s->intAt("out", 12), -1) << "full table";
  EXPECT_EQ(s->intAt("more", 0), -1) << "not a model file";
  EXPECT_EQ(s->intAt("more", 1), 3) << "the freed slot is taken again";
  for (int i = 0; i < 12; ++i) EXPECT_NE(ism2ScriptGetObject(i), nullptr);
  EXPECT_EQ(ism2ScriptGetObject(12), nullptr);
  EXPECT_EQ(ism2ScriptGetModel(0)->ownerGroup, 5);
}

TEST_F(IsmScriptTest, CreatedModelsAreDrawnOnlyWhenShownAtOnceAndCameraRigsNever) {
  ASSERT_TRUE(ismPhasesCreate()) << "draw tasks need phases to hang under";
  // The setting counts at the moment of creation: slots 0 and 1 are made while it is on, slot 2
  // after it is off again.
  ism2ScriptShowCreatedModels(true);
  run("    cmd 1801 MODEL, 2, 1, 0, out[0]\n    cmd 1803 MODEL, 2, 1, 0, out[1]\n");
  ism2ScriptShowCreatedModels(false);
  run("    cmd 1801 MODEL, 2, 1, 0, out[2]\n");
  frame();
  frame();
  EXPECT_TRUE(ism2ObjIsDrawing(ism2ScriptGetObject(0)));
  EXPECT_FALSE(ism2ObjIsDrawing(ism2ScriptGetObject(1))) << "a camera rig is never seen";
  EXPECT_FALSE(ism2ObjIsDrawing(ism2ScriptGetObject(2))) << "waits for game code to turn it on";
  // Group 5 is the default of run(), so this releases the models of both scripts.
  ism2ScriptUnloadGroup(5);
  ism2SetGameCoreHooks(IsmGameCoreHooks{});
}

// The factor F[1] is 0.5 and is set after both motions have started. Model 0 plays at 1.0 and ends
// at 0.5, model 1 plays at 2.0 and ends at 1.0; the speeds are read after a frame has passed.
TEST_F(IsmScriptTest, TheGlobalFactorScalesEveryPlayingModel) {
  auto s = run(R"(
    cmd 1801 MODEL, 2, 1, 0, out[0]
    cmd 1801 MODEL, 2, 1, 0, out[1]
    cmd 1806 out[0], 0, ANIM, ZERO
    cmd 1806 out[1], 0, ANIM, ZERO
    cmd 1818 out[0], 0, F[0], F[2]
    cmd 1818 out[1], 0, F[3], F[2]
    cmd 1819 out[0], out[2]
    cmd 1836 F[1]
)");
  EXPECT_EQ(s->intAt("out", 2), 1) << "played in this frame";
  frame();
  EXPECT_FLOAT_EQ(ism2ScriptGetObject(0)->speed, 0.5f);
  EXPECT_FLOAT_EQ(ism2ScriptGetObject(1)->speed, 1.0f);
  EXPECT_EQ(ism2ScriptGetModel(0)->playedFlag, 0) << "cleared by the task's frame";
  EXPECT_EQ(ism2ScriptGetModel(0)->boundMotions, 1u);
}

// The model gets 49 motion slots, so slot 48 exists in the object and can be read below. Index 48
// is therefore turned away by the script's own limit, not by the size of the object.
TEST_F(IsmScriptTest, MotionIndexesOutsideTheBitsAreIgnored) {
  auto s = run(R"(
    cmd 1801 MODEL, 49, 1, 0, out[0]
    cmd 1806 out[0], 47, ANIM, ZERO
    cmd 1806 out[0], M[1], ANIM, ZERO
    cmd 1806 out[0], M[0], ANIM, ZERO
)");
  const Ism2ScriptModel* m = ism2ScriptGetModel(s->intAt("out", 0));
  ASSERT_NE(m, nullptr);
  // Equality, not a bit test, shows that neither 48 nor -1 left a mark. The 1 has to be 64 bits
  // wide, since a shift by 47 does not fit an int.
  EXPECT_EQ(m->boundMotions, uint64_t{1} << 47);
  EXPECT_NE(m->object->motions[47].motion.data, nullptr);
  EXPECT_EQ(m->object->motions[48].motion.data, nullptr);
}

// Slots 0 and 1 belong to group 7 and slot 2 to group 8, because the table is shared by all
// scripts. Command 1803 also binds its model to the camera, so unloading group 7 has to let the
// camera go as well.
TEST_F(IsmScriptTest, UnloadingAGroupReleasesExactlyItsModelsAndResetsItsCamera) {
  run("    cmd 1801 MODEL, 2, 1, 0, out[0]\n    cmd 1803 MODEL, 2, 1, 0, out[1]\n", 7);
  run("    cmd 1801 MODEL, 2, 1, 0, out[0]\n", 8);
  ASSERT_NE(ism2ScriptGetObject(2), nullptr);
  EXPECT_EQ(workCameraGetWork()->bound, ism2ScriptGetObject(1));
  EXPECT_EQ(ism2ScriptGetModel(1)->cameraFlag, 1);
  ism2ScriptUnloadGroup(9);
  EXPECT_NE(ism2ScriptGetObject(0), nullptr) << "another group's unload";
  ism2ScriptUnloadGroup(7);
  EXPECT_EQ(ism2ScriptGetObject(0), nullptr);
  EXPECT_EQ(ism2ScriptGetObject(1), nullptr);
  EXPECT_NE(ism2ScriptGetObject(2), nullptr);
  EXPECT_EQ(workCameraGetWork()->bound, nullptr);
  EXPECT_EQ(workCameraGetWork()->state, kWorkCameraIdle);
}

// Motion 0 is bound by the script and motion 1 directly on the object. The release command undoes
// the first but not the second, and the object stays in its slot until motion 1 is unbound and the
// command is given again.
TEST_F(IsmScriptTest, AReleaseThatWouldBeRefusedKeepsTheSlot) {
  run("    cmd 1801 MODEL, 2, 1, 0, out[0]\n    cmd 1806 out[0], 0, ANIM, ZERO\n");
  IsmObject* obj = ism2ScriptGetObject(0);
  Bytes anim = ism2test::prepared(qvtools::ism2ExampleAnimation(qv::Endian::Little));
  ASSERT_TRUE(ism2ObjBindMotion(obj, 1, imageOf(anim), nullptr, 0)) << "bound by other code";
  run("    cmd 1802 0\n");
  EXPECT_EQ(ism2ScriptGetObject(0), obj) << "kept, not lost";
  EXPECT_EQ(obj->motions[0].motion.data, nullptr) << "the script's own motion was unbound";
  ASSERT_TRUE(ism2ObjUnbindMotion(obj, 1, nullptr, nullptr));
  run("    cmd 1802 0\n");
  EXPECT_EQ(ism2ScriptGetObject(0), nullptr);
}

// The model's handle goes to out[1], and adding 1 gives a number that names nothing. A refused
// handle leaves the outputs at 99, while a live model without the node writes zeros.
TEST_F(IsmScriptTest, HandlesNameLiveObjectsOnly) {
  auto s = run(R"(
    cmd 1801 MODEL, 2, 1, 0, out[0]
    cmd 1826 out[0], out[1]
    cmd 1821 out[0], F[3], F[2], F[2]
    cmd 1828 out[1], @NODE, out[2], out[3], out[4]
    cmd 1811 out[0], @NONODE, more[0], more[1], more[2]
    add out[5], out[1], 1
    cmd 1828 out[5], @NODE, more[3], more[4], more[5]
)");
  const int32_t handle = s->intAt("out", 1);
  EXPECT_GT(handle, 0);
  EXPECT_EQ(ism2ScriptFindObject(handle), ism2ScriptGetObject(0));
  // LOOK still reads x = 1, although the script had already moved the model to x = 2: no frame has
  // run between the move and the query.
  EXPECT_FLOAT_EQ(s->floatAt("out", 2), 1.0f) << "world position of LOOK";
  EXPECT_FLOAT_EQ(s->floatAt("out", 3), 2.0f);
  EXPECT_FLOAT_EQ(ism2ScriptGetObject(0)->transform.position[0], 2.0f);
  EXPECT_FLOAT_EQ(s->floatAt("more", 0), 0.0f) << "a missing node writes zeros";
  EXPECT_EQ(s->intAt("more", 3), 99) << "a forged handle is refused";

  // Once released, the handle is stale: neither the node query nor the camera follows it.
  std::string body = "    cmd 1802 0\n    cmd 1828 " + std::to_string(handle) + ", @NODE, out[6], out[7], out[8]\n" +
                     "    cmd 1850 0, " + std::to_string(handle) + ", 0, 0\n";
  // The handle is written into the text as a number, because the second script has its own out
  // array.
  auto t = run(body);
  EXPECT_EQ(t->intAt("out", 6), 99);
  EXPECT_EQ(ism2ScriptFindObject(handle), nullptr);
  EXPECT_EQ(workCameraGetWork()->bound, nullptr);
  EXPECT_EQ(workCameraGetWork()->state, kWorkCameraIdle);
}

TEST_F(IsmScriptTest, CameraCommandsBindWaitAndMoveOn) {
  auto s = run(R"(
    cmd 1801 MODEL, 2, 1, 0, out[0]
    cmd 1826 out[0], out[1]
    cmd 1850 0, out[1], 0, 0
    cmd 1853 M[0]
    set out[2], 1
)");
  EXPECT_EQ(s->intAt("out", 2), 1) << "1853 moves on";
  EXPECT_EQ(workCameraGetWork()->bound, ism2ScriptGetObject(0));
  // No frame has run since the bind, so the camera is still loading even though the script has
  // ended.
  EXPECT_TRUE(workCameraIsLoading());

  // 1851 waits while the camera loads; the task's frame ends the wait.
  scripts_.push_back(std::make_unique<qvtest::ScriptImage>(header() + "main:\n    cmd 1851\n    set out[0], 1\n"
                                                                      "    cmd 1854 1, 1\n    return\n"));
  // Started by hand, because run() expects the thread to end and this one cannot until a frame has
  // passed.
  qvtest::ScriptImage* w = scripts_.back().get();
  ASSERT_GE(stcm2HostStartThread(host_, &w->image, "main", 5, 10), 0);
  stcm2HostSchedule(host_);
  // Still 99: the thread stands at 1851 and has not reached the set.
  EXPECT_EQ(w->intAt("out", 0), 99);
  frame();
  stcm2HostSchedule(host_);
  EXPECT_EQ(w->intAt("out", 0), 1);
  EXPECT_TRUE(workCameraIsPaused());

  // A rig made from script data, then a motion bound to it: one yield, then on.
  auto r = run(R"(
    cmd 1850 0, MODEL, 4, 0
    cmd 1852 1, ANIM, ZERO
    set out[0], 5
)");
  // Here 1850 was given model data instead of a handle, so the camera owns a rig of its own.
  ASSERT_NE(workCameraGetWork()->rig, nullptr);
  EXPECT_NE(workCameraGetWork()->rig->motions[1].motion.data, nullptr);
  EXPECT_EQ(r->intAt("out", 0), 5);
  run("    cmd 1853 1\n");
  EXPECT_EQ(workCameraGetWork()->rig->motions[1].motion.data, nullptr);
  // An index of -1 makes 1850 drop the rig; its file stays in the image held by scripts_.
  run("    cmd 1850 M[0], 0, 0, 0\n");
  EXPECT_EQ(workCameraGetWork()->rig, nullptr) << "the script's file is not freed, only the rig";
}

}  // namespace
