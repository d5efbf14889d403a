// Model event characters on the real file manager (textures on the fakes): the staged loader from
// the body file to the fitted, running model with its face and first motion; texture and motion
// rules of the holders; the model commands; and loads that fail without holding the scene.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../model/runtime/RuntimeSupport.h"
#include "Cl3Writer.h"
#include "EventScriptBuilder.h"
#include "EventTestKit.h"
#include "FaceAnimeWriter.h"
#include "FakeFileManager.h"
#include "Ism2Writer.h"
#include "LogCapture.h"
#include "TempDataFolder.h"
#include "database/paths/DbLookups.h"
#include "database/paths/DbPaths.h"
#include "game/event/AdvCharaManage.h"
#include "game/event/AdvIsmModel.h"
#include "game/event/AdvUtil.h"
#include "middleware/fileload/FileLoadManager.h"
#include "platform/os/Clock.h"
#include "model/object/IsmObject.h"
#include "model/object/IsmObjectSystem.h"
#include "model/render/Ism2Draw.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

constexpr uint32_t kRigJoints = 4;
constexpr int32_t kAttachVolume = 14;  // the attachments' archive

std::string modelPath(const char* format, uint32_t a, uint32_t b = 0) {
  char path[96];
  std::snprintf(path, sizeof path, format, a, b);
  return path;
}

// A rig with the given texture names and an "adjust" node that places it.
qvtools::Ism2Document bodyDocument(const std::vector<std::string>& textures) {
  qvtools::Ism2Document d = qvtools::ism2RigModel(qv::Endian::Little, kRigJoints);
  for (size_t i = 0; i < textures.size(); ++i)
    d.textures.push_back({static_cast<uint32_t>(i + 1), textures[i], textures[i] + ".tid"});
  qvtools::Ism2WNode adjust;
  adjust.name = "adjust";
  adjust.parent = 0;
  adjust.transformLists = {{qvtools::ism2Translation(0.0f, 0.25f, 0.0f), qvtools::ism2Scale(2.0f, 2.0f, 2.0f)}};
  d.nodes.push_back(adjust);
  d.nodes[0].children.push_back(static_cast<int32_t>(d.nodes.size()) - 1);
  return d;
}

std::vector<uint8_t> motionContainer(uint32_t pairs) {
  qvtools::Cl3Document doc;
  for (uint32_t i = 0; i < pairs; ++i)
    doc.members.push_back({"m" + std::to_string(i) + ".ism2", static_cast<int32_t>(40 + i),
                           qvtools::writeIsm2(qvtools::ism2RigAnimation(qv::Endian::Little, kRigJoints, i)), {}, {}});
  for (uint32_t i = 0; i < pairs; ++i) doc.members.push_back({"s" + std::to_string(i) + ".bin", 0, {}, {}, {}});
  return qvtools::writeCl3(doc);
}

class EventModel : public eventtest::EventTest {
 protected:
  void SetUp() override {
    eventtest::EventTest::SetUp();
    if (HasFatalFailure()) return;
    qvtest::FakeEventServices::Options options;
    options.fakeFiles = false;
    fake_ = nullptr;
    fake_ = std::make_unique<qvtest::FakeEventServices>(options);
    frameRateSetSource([] { return 60.0f; });
    ASSERT_TRUE(CIsm2Runtime::InitializeWithoutShaders(8));

    qvtest::PackFiles files;
    // Model 1: a face-marked texture, a body texture, a face animation and motions 1 and 184.
    files.push_back({modelPath("MODEL/CHARA/%03u/%03u.ism2", 1, 1),
                     qvtools::writeIsm2(bodyDocument({"body", "face_c01"}))});
    files.push_back({modelPath("MODEL/CHARA/%03u/face.anm", 1),
                     qvtools::writeFaceAnime(qvtools::faceAnimeExampleDocument())});
    for (int32_t index : {1, kAdvIsmEventMotionFirst})
      files.push_back({modelPath("MODEL/CHARA/%03u/MOTION/%03u.cl3", 1, static_cast<uint32_t>(dbGetMotionFileNo(index))),
                       motionContainer(1)});
    // Model 2: a body file that is no model. Model 3: a body without a face or any motion.
    files.push_back({modelPath("MODEL/CHARA/%03u/%03u.ism2", 2, 1), std::vector<uint8_t>(64, 0x5A)});
    files.push_back({modelPath("MODEL/CHARA/%03u/%03u.ism2", 3, 1), qvtools::writeIsm2(bodyDocument({"body"}))});
    ASSERT_TRUE(data_.writePack("data/GAME2", files));
    ASSERT_TRUE(data_.writePack("data/ATTACH", {{"EVENT/ATTACH/001/six.cl3", motionContainer(3)}}));
    // Portrait 1's motions 1..33 (their bytes only matter once they are read).
    qvtest::PackFiles portrait;
    for (uint32_t m = 1; m <= 33; ++m)
      portrait.push_back({modelPath("EVENT/MP/%04u/anm/%04u.amb", 1, m), std::vector<uint8_t>(16, 1)});
    ASSERT_TRUE(data_.writePack("data/GAME", portrait));
    ASSERT_TRUE(fsoInit(nullptr, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeGame, "app0:/data/GAME.CPK", 0, 0, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeGame2, "app0:/data/GAME2.CPK", 0, 0, 0));
    ASSERT_TRUE(fsoBindArchive(kAttachVolume, "app0:/data/ATTACH.CPK", 0, 0, 0));

    task_ = advCharaManageCreate(nullptr, 0, 0);
    manager_ = static_cast<AdvCharaManageWork*>(advTaskWork(task_));
    ASSERT_NE(manager_, nullptr);
  }
  void TearDown() override {
    advTaskKill(&task_);
    fsoUpdate();
    fsoTerm();
    CIsm2Runtime::Finalize();
    frameRateSetSource(nullptr);
    eventtest::EventTest::TearDown();
  }
  // One frame after every read started so far has completed, so the loader's frame bound never
  // races the reading threads.
  static void drain() {
    fsoUpdate();
    for (int i = 0; i < 200000 && fsoIsBusy(); ++i) {
      platform::os::sleepMicros(100);
      fsoUpdate();
    }
  }
  void step() {
    drain();
    frame();
  }
  // Frames until the character settles or its loader ends (two thousand at most).
  void settle(AdvCharacter* c) {
    for (int i = 0; i < 2000 && c->state != kAdvCharaSettled; ++i) step();
  }

  rttest::RecordingGpu gpu_;  // models build their buffers on it
  qvtest::TempDataFolder data_;
  PruvTask* task_ = nullptr;
  AdvCharaManageWork* manager_ = nullptr;
};

TEST_F(EventModel, AModelLoadsItsBodyFaceAndFirstMotionThenStands) {
  qvtest::LogCapture log;
  AdvCharacter* c = advCharaCreate(manager_, kAdvCharaModel, 4, 1, 0);
  ASSERT_NE(c, nullptr);
  advCharaAppear(c, 2, 0, 0.0f);
  settle(c);
  ASSERT_EQ(c->state, kAdvCharaSettled);
  AdvIsmCharaWork& w = c->ism;
  EXPECT_EQ(w.state, kAdvIsmCharaRunning);
  ASSERT_NE(w.body.object, nullptr);
  EXPECT_EQ(w.body.faceTexture, 1);
  EXPECT_EQ(w.body.textures[1], nullptr) << "the face canvas is no plain texture";
  EXPECT_NE(w.body.textures[0], nullptr);
  ASSERT_NE(w.face.face, nullptr);
  EXPECT_EQ(ism2ObjGetFace(w.body.object), w.face.face);
  EXPECT_NE(w.requested[kAdvIsmEventMotionFirst], 0);
  EXPECT_NE(w.body.object->motions[1].motion.data, nullptr) << "event motion 1 stands in slot 1";
  EXPECT_FLOAT_EQ(w.baseScale[0], 2.0f) << "the adjust node scales";
  EXPECT_EQ(advCharaManageGetBusy(manager_) & 0x10, 0);
  EXPECT_TRUE(log.contains("events: character 4 ready"));

  // Motion 1 shares slot 1 with event motion 184: the later file replaces the earlier one.
  const void* before = w.body.object->motions[1].motion.data;
  ASSERT_TRUE(advIsmMotionSlot(&w, 1));
  EXPECT_FALSE(advIsmMotionSlot(&w, 1)) << "each index is requested once";
  for (int i = 0; i < 200 && w.motions[1].request != nullptr; ++i) step();
  EXPECT_NE(w.body.object->motions[1].motion.data, nullptr);
  EXPECT_NE(w.body.object->motions[1].motion.data, before);

  EXPECT_GT(fake_->textureLoads.size(), 1u) << "the body's and the face's";
  advTaskKill(&task_);
  EXPECT_EQ(fake_->textureReleases, static_cast<int32_t>(fake_->textureLoads.size()))
      << "the release gives back every texture of the body and the face";
}

// The same loader as a task of its own: "AdvIsmCharacter" under the task root loads model 1 to its
// running state by the frames, and killing the task gives back what it loaded.
TEST_F(EventModel, TheModelCharacterTaskLoadsOnItsOwnAndReleasesOnItsEnd) {
  PruvTask* task = advIsmCharaCreate(1, 0);
  ASSERT_NE(task, nullptr);
  PruvTaskManager* tm = gtfGetManager();
  EXPECT_STREQ(tm->GetTaskName(task), "AdvIsmCharacter");
  EXPECT_EQ(tm->GetParent(task), gtfWork());
  auto* w = static_cast<AdvIsmCharaWork*>(tm->GetTaskWork(task));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->body.modelId, 1);
  EXPECT_EQ(w->body.textureId, 2);
  EXPECT_EQ(w->body.textureSet, 0);
  EXPECT_EQ(w->state, 2);
  for (int i = 0; i < 2000 && w->state != kAdvIsmCharaRunning && w->state != kAdvIsmCharaFailed; ++i) step();
  ASSERT_EQ(w->state, kAdvIsmCharaRunning);
  ASSERT_NE(w->body.object, nullptr);
  EXPECT_NE(w->face.face, nullptr);
  EXPECT_FALSE(fake_->textureLoads.empty());
  tm->KillTask(task);
  frame();
  EXPECT_EQ(fake_->textureReleases, static_cast<int32_t>(fake_->textureLoads.size()));
}

TEST_F(EventModel, FailedLoadsEndNotBusyAndTheNextCharacterStarts) {
  // No body file, a body that gives no object, a body without face or motions; then a picture.
  AdvCharacter* missing = advCharaCreate(manager_, kAdvCharaModel, 1, 9, 0);
  AdvCharacter* broken = advCharaCreate(manager_, kAdvCharaModel, 2, 2, 0);
  AdvCharacter* plain = advCharaCreate(manager_, kAdvCharaModel, 3, 3, 0);
  AdvCharacter* last = advCharaCreate(manager_, kAdvCharaPicture, 5, 0, 0);
  for (AdvCharacter* c : {missing, broken, plain, last}) {
    ASSERT_NE(c, nullptr);
    advCharaAppear(c, 0, 0, 0.0f);
  }
  settle(last);
  EXPECT_EQ(last->state, kAdvCharaSettled);
  EXPECT_EQ(missing->ism.state, kAdvIsmCharaFailed);
  EXPECT_EQ(broken->ism.state, kAdvIsmCharaFailed);
  EXPECT_EQ(plain->ism.state, kAdvIsmCharaRunning) << "no face and no motion files only leave them out";
  EXPECT_EQ(plain->ism.face.face, nullptr);
  EXPECT_EQ(advCharaManageGetBusy(manager_) & 0x10, 0);
}

// A holder that gave its read up (the owner released it, or went and its memory was used again)
// takes nothing from a completion that still comes, whatever the cancel answers, and the file's
// buffer is freed; a read that was not given up still makes its model.
TEST_F(EventModel, AReadGivenUpTakesNothingFromItsLateCompletion) {
  qvtest::FakeFileManager files;
  files.serveEventFiles();
  int32_t archive = 0;
  char path[128];
  ASSERT_TRUE(pathModelCharaIsm2(1, 1, &archive, path, sizeof path));
  files.addFile(archive, path, qvtools::writeIsm2(bodyDocument({"body"})));
  ASSERT_TRUE(pathModelCharaFaceAnm(1, &archive, path, sizeof path));
  files.addFile(archive, path, qvtools::writeFaceAnime(qvtools::faceAnimeExampleDocument()));

  AdvIsmModel kept;
  advIsmModelInit(&kept);
  kept.modelId = 1;
  AdvIsmFace keptFace{};
  ASSERT_TRUE(advIsmModelLoadChara(&kept, 2, 32, 1));
  ASSERT_TRUE(advIsmFaceLoad(&keptFace, 1));
  files.completeAll();
  EXPECT_NE(kept.object, nullptr);
  EXPECT_NE(keptFace.face, nullptr);
  advIsmModelFree(&kept);
  advIsmModelRelease(&keptFace);

  using Reply = qvtest::FakeFileManager::CancelReply;
  for (Reply reply : {Reply::NullAtOnce, Reply::NullLater, Reply::DataLater}) {
    SCOPED_TRACE(static_cast<int>(reply));
    files.setCancelReply(reply);
    AdvIsmModel model;
    advIsmModelInit(&model);
    model.modelId = 1;
    AdvIsmFace face{};
    ASSERT_TRUE(advIsmModelLoadChara(&model, 2, 32, 1));
    ASSERT_TRUE(advIsmFaceLoad(&face, 1));
    advIsmModelFree(&model);
    advIsmModelRelease(&face);
    EXPECT_EQ(model.request, nullptr);
    advIsmModelInit(&model);  // the owner's memory in use again
    face = AdvIsmFace{};
    files.completeAll();
    EXPECT_EQ(model.object, nullptr) << "no model made into a holder that gave its read up";
    EXPECT_EQ(face.face, nullptr);
  }
  EXPECT_EQ(files.liveBuffers(), 0) << "every model file's buffer freed";
  EXPECT_EQ(files.badFrees(), 0);
}

TEST_F(EventModel, TexturesFaceMarkAndTheLimitOfTwenty) {
  struct Case {
    std::vector<std::string> names;
    int32_t face;
    int32_t loads;
  };
  std::vector<std::string> many;
  for (int i = 0; i < 25; ++i) many.push_back("t" + std::to_string(i));
  std::vector<std::string> marked = {"a", "b", "c", "Face_c01", "e"};
  std::vector<std::string> twice = {"face_c01", "b", "Face_c02"};
  const Case cases[] = {{many, -1, 20}, {marked, 3, 4}, {twice, 2, 1}};
  for (const Case& k : cases) {
    const std::vector<uint8_t> bytes = qvtools::writeIsm2(bodyDocument(k.names));
    auto* copy = static_cast<uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(copy, bytes.data(), bytes.size());
    AdvIsmModel m;
    advIsmModelInit(&m);
    m.object = ism2ObjCreate(Ism2Image{copy, bytes.size()}, 2, 1, false, false);
    ASSERT_NE(m.object, nullptr);
    fake_->textureLoads.clear();
    advIsmModelLoadTextures(&m);
    EXPECT_EQ(m.faceTexture, k.face) << k.names.size();
    EXPECT_EQ(static_cast<int32_t>(fake_->textureLoads.size()), k.loads) << k.names.size();
    if (k.face >= 0) {
      EXPECT_EQ(m.textures[k.face], nullptr);
    }
    for (TextureRecord*& t : m.textures) t = nullptr;
    const Ism2Image file = ism2ObjRelease(m.object);
    std::free(file.data);
  }
}

TEST_F(EventModel, AnAttachmentMotionCollectionBindsItsHalvesToSlotsFromOne) {
  const std::vector<uint8_t> bytes = qvtools::writeIsm2(bodyDocument({}));
  auto* copy = static_cast<uint8_t*>(std::malloc(bytes.size()));
  std::memcpy(copy, bytes.data(), bytes.size());
  IsmObject* object = ism2ObjCreate(Ism2Image{copy, bytes.size()}, 4, 1, false, false);
  ASSERT_NE(object, nullptr);
  int32_t ids[8] = {};
  AdvIsmMotionHolder holder{nullptr, object, ids, 8};
  ASSERT_TRUE(advIsmLoadAttachMotions(&holder, kAttachVolume, "/EVENT/ATTACH/001/six.cl3", 2));
  drain();
  ASSERT_EQ(holder.request, nullptr);
  EXPECT_EQ(ids[0], 40);
  EXPECT_EQ(ids[2], 42);
  EXPECT_EQ(ids[3], 0) << "six files are three motions";
  EXPECT_EQ(object->motions[0].motion.data, nullptr);
  for (int s = 1; s <= 3; ++s) EXPECT_NE(object->motions[s].motion.data, nullptr) << s;
  advIsmObjUnbindMotions(object, 4);
  const Ism2Image file = ism2ObjRelease(object);
  std::free(file.data);
}

// A portrait's motion table and queue: one entry per motion id (a second request of an id reuses
// it), the 33rd id refused; a queued motion waits until the face takes it, a flush empties the queue.
TEST_F(EventModel, APortraitHoldsThirtyTwoMotionsAndQueuesOne) {
  AdvMpChara mp{};
  advMpCharaInit(&mp, 880, 880);
  mp.faceId = 1;
  ASSERT_NE(mp.work.motionTable, nullptr);
  EXPECT_EQ(mp.work.motionCount, 32);
  EXPECT_TRUE(advMpAnimeManageInit(&mp.work, 8)) << "a table that exists is kept";
  EXPECT_EQ(mp.work.motionCount, 32);
  for (int32_t m = 1; m <= 32; ++m) ASSERT_TRUE(advMpLoadAnime(&mp.work, 1, m)) << m;
  EXPECT_TRUE(advMpLoadAnime(&mp.work, 1, 5)) << "an id already held";
  EXPECT_FALSE(advMpLoadAnime(&mp.work, 1, 33));

  EXPECT_FALSE(advMpQueueBusy(&mp.work));
  mp.flags = kAdvMpHoldMotion;
  ASSERT_TRUE(advMpQueueRequest(&mp, 7, 1));
  EXPECT_TRUE(advMpQueueBusy(&mp.work));
  EXPECT_EQ(mp.flags & kAdvMpHoldMotion, 0u) << "a queued motion lets the face move again";
  ASSERT_TRUE(advMpQueueRequest(&mp, 8, 0));
  int32_t waiting = 0;
  for (int32_t i = 0; i < mp.work.motionCount; ++i) waiting += mp.work.motionTable[i].state == kMpEntryRequested;
  EXPECT_EQ(waiting, 1) << "a new motion takes the place of the one still waiting";
  advMpQueueFlush(&mp.work);
  EXPECT_FALSE(advMpQueueBusy(&mp.work));
  advMpCharaRelease(&mp);
  EXPECT_EQ(mp.work.motionTable, nullptr);
  drain();
}

TEST(EventModelRules, LiftHopAndMotionTable) {
  struct Lift {
    float top, lift;
  } lifts[] = {{1.2f, 0.32f}, {1.6f, 0.0f}, {0.0f, 0.0f}, {1.52f, 0.0f}};
  for (const Lift& l : lifts) EXPECT_NEAR(advIsmCharaLift(l.top), l.lift, 1e-6f) << l.top;

  frameRateSetSource([] { return 60.0f; });
  AdvTween turn;
  advTweenInit(&turn, 0.0f);
  advTweenStart(&turn, 90.0f, 1.0f);
  float hopHalf = -1.0f;
  for (int i = 0; i < 60; ++i) {
    advTweenStep(&turn);
    if (i == 29) hopHalf = advIsmCharaHop(&turn);
  }
  EXPECT_NEAR(hopHalf, 0.015f, 1e-4f);
  EXPECT_FLOAT_EQ(advIsmCharaHop(&turn), 0.0f) << "back down once the turn ends";
  frameRateSetSource(nullptr);

  const int32_t n = dbGetMotionFileNo(kAdvIsmEventMotionFirst);
  struct Motion {
    int32_t m, entry, play;
  } motions[] = {{1, 184, 1}, {n - 1, n + 182, n - 1}, {n, 184, 1}, {n + 99, 283, 100}};
  for (const Motion& m : motions) {
    EXPECT_EQ(advIsmScriptMotionEntry(m.m), m.entry) << m.m;
    EXPECT_EQ(advIsmScriptMotionPlayIndex(m.m), m.play) << m.m;
  }
  EXPECT_EQ(advIsmMotionSlotOf(184), 1);
  EXPECT_EQ(advIsmMotionSlotOf(1), 1);
  EXPECT_EQ(advIsmMotionSlotOf(283), 100);
  EXPECT_EQ(advIsmMotionSlotOf(284), -1);
  EXPECT_EQ(advIsmMotionSlotOf(-1), -1);
}

}  // namespace
