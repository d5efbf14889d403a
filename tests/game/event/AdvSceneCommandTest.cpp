// The scene-flow and system commands inside a running event on the fakes: waits (time, busy
// managers, decide), fade settings, the scene's end, the replay backdrop and the help topic.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../../script/ScriptFixture.h"
#include "../../model/runtime/RuntimeSupport.h"
#include "../../ui/UiFixture.h"
#include "EventTestKit.h"
#include "FakeDb.h"
#include "Ism2Writer.h"
#include "LogCapture.h"
#include "TempDataFolder.h"
#include "base/LogWatch.h"
#include "game/event/AdvBgManage.h"
#include "game/event/AdvCharaManage.h"
#include "game/event/AdvCmdScene.h"
#include "game/event/AdvCommand.h"
#include "game/event/AdvFade.h"
#include "game/event/AdvManage.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvResource.h"
#include "game/event/AdvSystem.h"
#include "game/event/AdvUtil.h"
#include "anim2d/face/FaceAnimeSteps.h"
#include "game/core/GameCore.h"
#include "graphics/effect/EffectHost.h"
#include "model/object/IsmObjectHooks.h"
#include "middleware/fileload/FileLoadManager.h"
#include "database/paths/DbLookups.h"
#include "model/object/IsmObject.h"
#include "model/render/Ism2Draw.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/task/GameTaskFramework.h"
#include "ui/pass/WndPass.h"

namespace {

// Runs short scripts, built as text, against an event that SetUp has started and put into its
// running state. Each time a command yields, the helpers play one frame of the game, so the number
// of yields is the time a command held the script, at 60 frames a second. The tests then read the
// result from the part work, the resource root, the fade or the characters, which the commands and
// the fixture share. Tests that need a model runtime, a game core or a file system set it up and
// take it down themselves.
std::vector<std::string> g_warnings;

class EventSceneCommands : public eventtest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    windows_ = std::make_unique<uitest::WindowSystem>(false);
    ASSERT_TRUE(windows_->ok());
    db_ = std::make_unique<qvtest::FakeDb>();
    ASSERT_TRUE(db_->bind());
    // A fixed rate makes seconds countable as frames: 0.2 s is 12 frames, 0.5 s is 30 and 30 s is
    // 1800.
    frameRateSetSource([] { return 60.0f; });
    g_warnings.clear();
    // The watcher is a plain function pointer, so the lambda cannot capture and collects into the
    // file-level list. It keeps only the busy-wait lines, so other log output does not disturb the
    // count.
    qv::logSetWatcher(
        [](qv::LogLevel, const char* text, void*) {
          if (std::string(text).find("busy wait") != std::string::npos) g_warnings.emplace_back(text);
        },
        nullptr);
    qvtest::FakeEventScript script;
    script.runFrames = 1000000;
    fake_->addScript(1, script);
    ASSERT_TRUE(advStartEvent(1));
    for (int i = 0; i < 20 && advGetPartWork()->state != kAdvPartWaiting; ++i) frame();
    part_ = advGetPartWork();
    ASSERT_EQ(part_->state, kAdvPartWaiting);
    // The state is set by hand once the part waits, so that the commands of the test's own runner
    // find a running event.
    part_->state = kAdvPartRunning;
    ASSERT_NE(advGetResourceWork(), nullptr);
  }
  // The watcher and the screen hooks go first, then the event shuts down while the database and
  // the windows still exist. The windows outlive even the base TearDown.
  void TearDown() override {
    qv::logSetWatcher(nullptr, nullptr);
    advSetScreenHooks(nullptr);
    advShutdown();
    db_.reset();
    frameRateSetSource(nullptr);
    EventTest::TearDown();
    windows_.reset();
  }
  // Runs the script one instruction run per frame; the runs that yielded (at most `limit`).
  int run(qvtest::VmRunner& r, int limit = 100) {
    advRegisterCommands(r.vm.get());
    EXPECT_TRUE(r.start());
    return more(r, limit);
  }
  // Goes on where the thread stands.
  int more(qvtest::VmRunner& r, int limit) {
    // The limit is tested before the step, so a run that reaches it leaves the thread where it
    // last yielded and a later call can go on from there. A result equal to the limit therefore
    // means the command still holds, and 0 means the script ended without yielding once.
    int yields = 0;
    while (yields < limit && r.step() == 1) {
      ++yields;
      frame();
    }
    return yields;
  }
  // Wraps the body in a main with shared data. The export of out lets a test read it back through
  // intAt, all is -1 and so has every bit set as a mask, and the named floats serve as operands.
  // The closing return is added here, so a body does not bring its own.
  static std::string script(const std::string& body) {
    return ".export main main\n.export out out\n.data out int = 0\n.data all int = -1\n"
           ".data half float = 0.5\n.data one float = 1.0\n.data zero float = 0.0\n.data keep float = -1.0\n"
           "main:\n" + body + "    return\n";
  }
  // Goes through the resource root, so it may only be called while the root exists; the scene's
  // end removes it.
  AdvFadeWork* fade() { return static_cast<AdvFadeWork*>(advTaskWork(advGetResourceWork()->fade)); }

  std::unique_ptr<uitest::WindowSystem> windows_;
  std::unique_ptr<qvtest::FakeDb> db_;
  AdvPartWork* part_ = nullptr;
};

TEST_F(EventSceneCommands, ATimedWaitLastsItsSecondsAndNoneIsDoneAtOnce) {
  struct Case {
    const char* what;
    const char* seconds;
    uint32_t modes;
    uint32_t partMode;
    int low, high;
  };
  // Half a second is 30 frames, allowed one either way for rounding. Skip mode halves it to 15,
  // hence 14 to 16, and skip together with a dungeon part drops the wait altogether.
  const Case cases[] = {{"0 s", "zero", 0, 0, 0, 0},
                        {"0.5 s", "half", 0, 0, 29, 31},
                        {"0.5 s in skip mode: twice as fast", "half", kAdvPlaySkip, 0, 14, 16},
                        {"skip in a dungeon part: none", "half", kAdvPlaySkip | kAdvPlayDungeon, 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both modes are assigned whole, not or-ed in, so no flag is carried from one case to the
    // next.
    part_->playMode = c.modes;
    part_->partMode = c.partMode;
    qvtest::VmRunner r(script(std::string("    cmd 3005 1, 0, 0, 0, 0, ") + c.seconds + ", 0, 0, 0\n"));
    const int yields = run(r);
    EXPECT_GE(yields, c.low);
    EXPECT_LE(yields, c.high);
  }
}

TEST_F(EventSceneCommands, ABusyWaitWaitsForEveryKindOrOnlyReportsThem) {
  AdvResourceWork* res = advGetResourceWork();
  res->state = kAdvResourceWaiting;
  // Together with the resource state set above, this makes two kinds busy at the same time, and
  // the report has to name both. The fade lasts one second, 60 frames, so it outlasts the 30
  // frames of the wait below.
  advFadeSetPattern(fade(), 0, 1.0f, 1.0f);
  qvtest::VmRunner report(script("    cmd 3005 2, all, 0, out, 0, 0, 0, 0, 0\n"));
  EXPECT_EQ(run(report), 0) << "a2 = 0 only reports";
  EXPECT_EQ(report.intAt("out"), static_cast<int32_t>(kAdvBusyResource | kAdvBusyFade));

  qvtest::VmRunner wait(script("    cmd 3005 2, all, 1, out, 0, 0, 0, 0, 0\n"));
  EXPECT_EQ(run(wait, 30), 30) << "the fade still moves";
  res->state = kAdvResourceReady;
  // Setting the level directly stops the tween. With the root ready as well, the same waiting
  // thread finishes on its next step.
  advTweenInit(&fade()->level, 1.0f);
  EXPECT_EQ(wait.step(), 0) << "nothing busy: done";

  // The mask is 1 here and not all bits. The root is busy again, but its bit is not in the mask,
  // so the wait ends without a yield.
  qvtest::VmRunner onlyBg(script("    cmd 3005 2, 1, 1, out, 0, 0, 0, 0, 0\n"));
  res->state = kAdvResourceWaiting;
  EXPECT_EQ(run(onlyBg), 0) << "kinds that are not asked for do not hold it";
  res->state = kAdvResourceReady;
}

TEST_F(EventSceneCommands, ABusyWaitStillHeldAfterThirtySecondsSaysSoOnce) {
  // A fade of 100 s keeps the wait held through the whole test, which plays 1990 frames, about 33
  // s.
  advFadeSetPattern(fade(), 0, 1.0f, 100.0f);
  qvtest::VmRunner wait(script("    cmd 3005 2, all, 1, out, 0, 0, 0, 0, 0\n"));
  EXPECT_EQ(run(wait, 1790), 1790);
  EXPECT_TRUE(g_warnings.empty()) << "not yet 30 s";
  // The first run stopped 10 frames short of the 1800 that make 30 s. These 200 cross that mark
  // and go on for about 190 more, in which a repeated warning would show up as a second entry.
  EXPECT_EQ(more(wait, 200), 200);
  ASSERT_EQ(g_warnings.size(), 1u);
  EXPECT_NE(g_warnings[0].find("0x20"), std::string::npos) << g_warnings[0];
}

TEST_F(EventSceneCommands, FadeColourKeepsNegativeComponentsAndAPatternAboveFiveStartsNoTween) {
  qvtest::VmRunner r(script("    cmd 3005 101, 0, 0, 0, 0, one, keep, half, 0\n"
                            "    cmd 3005 102, 6, 0, 0, 0, one, one, 0, 0\n"));
  // Gives green a value that differs from what the command passes. The operand keep is -1, so 0.25
  // has to survive, while red and blue take 1 and 0.5.
  fade()->green = 0.25f;
  EXPECT_EQ(run(r), 0);
  EXPECT_FLOAT_EQ(fade()->red, 1.0f);
  EXPECT_FLOAT_EQ(fade()->green, 0.25f);
  EXPECT_FLOAT_EQ(fade()->blue, 0.5f);
  EXPECT_EQ(fade()->pattern, 6);
  EXPECT_FALSE(advTweenIsMoving(&fade()->level));
  // Pattern 5 is the other side of the limit: it is stored like 6 was, but it also sets the level
  // moving.
  qvtest::VmRunner five(script("    cmd 3005 102, 5, 0, 0, 0, one, one, 0, 0\n"));
  EXPECT_EQ(run(five), 0);
  EXPECT_EQ(fade()->pattern, 5);
  EXPECT_TRUE(advTweenIsMoving(&fade()->level));
}

TEST_F(EventSceneCommands, TheEndWaitsForTheBacklogThenTakesFourFramesAndEndsTheScene) {
  // The backlog flag is what holds the command. The auto and dungeon flags, and the request below,
  // are set so that the end can be seen to clear them.
  part_->playMode |= kAdvPlayBacklog | kAdvPlayAuto | kAdvPlayDungeon;
  advGetSystemWork()->requests = kAdvRequestAuto;
  // The set after the command shows that the script itself goes on once the scene has ended; out
  // stays 0 until then.
  qvtest::VmRunner r(script("    cmd 3002\n    set out, 1\n"));
  advRegisterCommands(r.vm.get());
  ASSERT_TRUE(r.start());
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(r.step(), 1);
    frame();
  }
  EXPECT_NE(advGetResourceWork(), nullptr) << "held while the backlog is shown";
  advLogClose(&advGetSystemWork()->log);  // the player closes it
  part_->playMode &= ~kAdvPlayBacklog;
  int yields = 0;
  // Steps the thread by hand, as above, because the backlog had to be closed between two steps.
  // The bound of 20 keeps a command that never ends from hanging the test.
  while (r.step() == 1 && yields < 20) {
    ++yields;
    frame();
  }
  EXPECT_GE(yields, 4) << "at least four frames";
  EXPECT_LE(yields, 5) << "one more while the closed backlog's overlay lifts";
  EXPECT_EQ(r.intAt("out"), 1);
  EXPECT_EQ(advGetResourceWork(), nullptr);
  EXPECT_EQ(part_->playMode & (kAdvPlayAuto | kAdvPlayDungeon), 0u);
  EXPECT_EQ(advGetSystemWork()->requests, 0u);
}

TEST_F(EventSceneCommands, InAReplayPartModeZeroFadesABlackBackdropIn) {
  part_->playMode |= kAdvPlayReplay;
  qvtest::VmRunner r(script("    cmd 3003 0\n"));
  // The command yields nothing: the backdrop is only started here, and its alpha goes on rising in
  // the frames counted below.
  EXPECT_EQ(run(r), 0);
  ASSERT_NE(part_->backdropTask, nullptr);
  const auto* bg = static_cast<const AdvBgRecord*>(advTaskWork(part_->backdropTask));
  ASSERT_NE(bg, nullptr);
  EXPECT_FLOAT_EQ(bg->red.current, 0.0f);
  int frames = 0;
  // 0.2 s at 60 frames a second is 12 frames. The bound of 30 ends the loop if the alpha never
  // gets to 1.
  for (; frames < 30 && bg->alpha.current < 1.0f; ++frames) frame();
  EXPECT_GE(frames, 12) << "0.2 s";
  EXPECT_LE(frames, 14) << "0.2 s, give or take a frame of start and of rounding";
  part_->playMode &= ~kAdvPlayReplay;
  PruvTask* before = part_->backdropTask;
  // Going through mode 1 first makes the second 0 a real change of mode, so an unchanged task
  // shows that it is the missing replay flag that counts.
  qvtest::VmRunner again(script("    cmd 3003 1\n    cmd 3003 0\n"));
  EXPECT_EQ(run(again), 0);
  EXPECT_EQ(part_->backdropTask, before) << "outside a replay no second backdrop";
}

// Kept at file level because the hook below is a lambda without captures, yet the test has to
// compare and destroy the window it made.
WndObject* g_help = nullptr;

TEST_F(EventSceneCommands, AHelpTopicHoldsTheScriptWithEveryKeyLockedAndOneThatCannotOpenEndsAtOnce) {
  // A value other than 0 shows that the command puts back the earlier locks instead of simply
  // clearing them: 0x2 becomes 0xF while the help is open and 0x2 again after it.
  part_->inputLocks = 0x2;
  qvtest::VmRunner none(script("    cmd 3067 5\n"));
  EXPECT_EQ(run(none), 0) << "no help browser";
  EXPECT_EQ(part_->inputLocks, 0x2u);

  AdvScreenHooks hooks{};
  hooks.openHelp = [](int32_t) {
    WndCreateDesc d;
    wndDescInit(&d);
    d.name = "help";
    g_help = wndCreate(&d);
    return g_help;
  };
  advSetScreenHooks(&hooks);
  qvtest::VmRunner shown(script("    cmd 3067 5\n"));
  advRegisterCommands(shown.vm.get());
  ASSERT_TRUE(shown.start());
  ASSERT_EQ(shown.step(), 1);
  EXPECT_EQ(part_->inputLocks, 0xFu);
  EXPECT_EQ(advGetResourceWork()->help, g_help);
  ASSERT_EQ(shown.step(), 1);
  // The command waits for this pointer to become null. It is cleared before the window is
  // destroyed, so it does not point at a dead window in between.
  advGetResourceWork()->help = nullptr;  // the player closed it
  wndDestroy(g_help);
  EXPECT_EQ(shown.step(), 0);
  EXPECT_EQ(part_->inputLocks, 0x2u);
}

}  // namespace

namespace {

// The character commands in a running scene: create, show (waiting for the turn), colour, move to an
// unknown slot, remove; an id nobody carries is done at once, and skip removes without a slide.
TEST_F(EventSceneCommands, CharacterCommandsMakeShowMoveAndRemoveACharacter) {
  AdvCharaManageWork* charas = advResourceGetCharaWork();
  ASSERT_NE(charas, nullptr);
  // The six commands run as one script: create with picture 9, a second create for the same id
  // with 3, show, colour, move, and a show for id 8, which does not exist. The colour bytes 255, 0
  // and -1 end as targets 1, 0 and 0.
  qvtest::VmRunner make(script("    cmd 3100 5, 0, 0, 9, 0, 0, zero, zero, zero, zero\n"   // picture 9
                               "    cmd 3100 5, 0, 1, 3, 0, 0, zero, zero, zero, zero\n"   // same id: kept
                               "    cmd 3100 5, 1, 1, 201, 0, 0, zero, zero, zero, zero\n"  // left, from left and bottom
                               "    cmd 3100 5, 131, 255, 0, all, 0, zero, zero, zero, zero\n"
                               "    cmd 3100 5, 100, 5, 0, 0, 0, zero, zero, zero, zero\n"
                               "    cmd 3100 8, 1, 0, 0, 0, 0, zero, zero, zero, zero\n"));
  EXPECT_GE(run(make), 1) << "the show waits for the character's turn";
  AdvCharacter* c = advCharaFindById(charas, 5);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->kind, kAdvCharaPicture);
  // Still 9 and not 3: the second create found id 5 taken and left the character as it was.
  EXPECT_EQ(c->picture, 9);
  EXPECT_NE(c->flags & kAdvCharaShown, 0);
  EXPECT_FLOAT_EQ(c->red.target, 1.0f);
  EXPECT_FLOAT_EQ(c->green.target, 0.0f);
  EXPECT_FLOAT_EQ(c->blue.target, 0.0f) << "a negative byte counts as 0";
  EXPECT_FLOAT_EQ(c->x.current, 0.0f) << "slot 5 is x 0";

  part_->playMode |= kAdvPlaySkip;
  qvtest::VmRunner remove(script("    cmd 3100 5, all, 1, 0, 0, 0, zero, zero, zero, zero\n"));
  run(remove);
  frame();
  EXPECT_EQ(advCharaFindById(charas, 5), nullptr);
  EXPECT_EQ(gtfGetManager()->GetChildCount(charas->base.task), 0) << "a removal in skip mode kills at once";
  part_->playMode &= ~kAdvPlaySkip;
}

// The model commands on a model whose files do not come: a turn, a motion number outside the table,
// a play and a wait whose motion read gave nothing, and an attachment that cannot load all end.
TEST_F(EventSceneCommands, ModelCommandsEndWhenTheirLoadsGiveNothing) {
  rttest::RecordingGpu gpu;
  ASSERT_TRUE(CIsm2Runtime::InitializeWithoutShaders(4));
  AdvCharaManageWork* charas = advResourceGetCharaWork();
  AdvCharacter* c = advCharaCreate(charas, kAdvCharaModel, 6, 1, 0);
  ASSERT_NE(c, nullptr);
  const std::vector<uint8_t> bytes = qvtools::writeIsm2(qvtools::ism2RigModel(qv::Endian::Little, 4));
  std::vector<uint8_t> image = bytes;
  // The body is put in by hand and the state set to running, so the commands find a usable model
  // although no file was loaded. The object borrows the image, which therefore has to outlive it.
  c->ism.body.object = ism2ObjCreate(Ism2Image{image.data(), image.size()}, kAdvIsmMotionEntries, 5, false, false);
  ASSERT_NE(c->ism.body.object, nullptr);
  c->ism.state = kAdvCharaIsmRunning;
  // The motion file exists for the size check, but its read brings nothing.
  char path[64];
  std::snprintf(path, sizeof path, "/MODEL/CHARA/001/MOTION/%03d.cl3", dbGetMotionFileNo(kAdvIsmEventMotionFirst));
  fake_->setFileSize(2, path, 100);

  qvtest::LogCapture log;
  // The far number of -500 lies outside the motion table, and the name of 70 characters is longer
  // than the attachment can keep: 63 of them remain, as checked below.
  const std::string data = ".data ninety float = 90.0\n.data far int = -500\n.text name \"" + std::string(70, 'n') + "\"\n";
  qvtest::VmRunner r(data + script("    cmd 3151 6, ninety, one\n"
                                   "    cmd 3152 6, far\n"
                                   "    cmd 3153 6, 1, zero, 0\n"
                                   "    cmd 3154 6, 1, 1\n"
                                   "    cmd 3155 6, 0, 7, 0, @name\n"
                                   "    cmd 3155 6, 5, 7, 0, @name\n"));
  EXPECT_LE(run(r), 8) << "every command ends";
  EXPECT_FLOAT_EQ(c->ism.turn.target, 90.0f);
  // Only the first event motion may be marked as requested. A mark anywhere else would mean that
  // the number -500 had reached the table.
  for (int32_t i = 0; i < kAdvIsmMotionEntries; ++i)
    EXPECT_EQ(c->ism.requested[i], i == kAdvIsmEventMotionFirst ? 1 : 0) << i;
  EXPECT_TRUE(log.contains("has no motion 1 to play"));
  EXPECT_EQ(std::string(c->ism.attaches[0].name), std::string(63, 'n'));
  EXPECT_EQ(c->ism.attaches[0].state, 0) << "a failed attachment";
  EXPECT_EQ(c->ism.attaches[0].model.modelId, 7);

  ism2ObjRelease(c->ism.body.object);  // the object borrows the test's image
  // Cleared after the release so that the later teardown of the character does not find the object
  // again. The release also comes before the runtime is finalized.
  c->ism.body.object = nullptr;
  CIsm2Runtime::Finalize();
  // The fake never completes the motion read: its buffer goes as a completion would free it.
  ASSERT_EQ(fake_->loads(), 1);
  advFree(fake_->lastBuffer);
}

// The scene (0) and every part mode from 4 up reset the view; modes 1 to 3 keep it. Outside a
// replay the camera, post effects and lights come back to the event's own; in a replay the black
// backdrop comes as it does for the scene.
TEST_F(EventSceneCommands, PartModesFromFourUpResetTheViewAsTheSceneDoes) {
  // The order matters: a backdrop stays once it is made, so mode 2, which must not make one, has
  // to run before mode 4.
  for (const int32_t mode : {2, 4}) {
    SCOPED_TRACE(mode);
    part_->playMode |= kAdvPlayReplay;
    part_->partMode = 3;
    qvtest::VmRunner r(script("    cmd 3003 " + std::to_string(mode) + "\n"));
    EXPECT_EQ(run(r), 0);
    EXPECT_EQ(part_->backdropTask != nullptr, mode == 4) << "the replay's black backdrop";
    part_->playMode &= ~kAdvPlayReplay;
  }

  ASSERT_TRUE(gameCoreSetup());
  struct Case {
    int32_t mode;
    bool resets;
  };
  for (const Case c : {Case{0, true}, Case{1, false}, Case{2, false}, Case{3, false}, Case{4, true}, Case{7, true}}) {
    SCOPED_TRACE(c.mode);
    // Each case starts from mode 3, one of those that keep the view, so what the command does
    // depends on its target mode alone.
    part_->partMode = 3;
    // The distance of 123 is a marker that a reset replaces. Bloom and depth of field are switched
    // on again for every case, because a case that resets leaves both off.
    gameCoreSetCameraDistance(123.0f);
    gameCoreEnableBloom();
    gameCoreEnableDof();
    qvtest::VmRunner r(script("    cmd 3003 " + std::to_string(c.mode) + "\n"));
    EXPECT_EQ(run(r), 0);
    EXPECT_EQ(part_->partMode, static_cast<uint32_t>(c.mode));
    EXPECT_EQ(gameCoreGetCameraDistance() != 123.0f, c.resets) << "the camera";
    EXPECT_EQ(gameCoreIsBloomEnabled() == 0 && gameCoreIsDofEnabled() == 0, c.resets) << "the post effects";
  }
  gameCoreTerminate();
  // The rest of this program runs without a core: the lower layers make their own phases again.
  ism2SetGameCoreHooks(IsmGameCoreHooks{});
  effSetGameCoreHooks(EffectGameCoreHooks{});
  faceAnimeSetGameCoreHooks(FaceAnimeGameCoreHooks{});
}

// Sub-code 301 on a portrait queues its motion at once and goes on; 300 waits until the face takes
// it. Motion 0 of 301 empties the queue.
TEST_F(EventSceneCommands, APortraitMotionWithoutWaitingIsQueuedAtOnce) {
  qvtest::TempDataFolder data;
  qvtest::PackFiles files;
  // The two motion files hold 16 filler bytes each. They give motions 1 and 2 an entry in the
  // pack; the content is not looked at, since the face never loads.
  for (int32_t m : {1, 2}) {
    char path[64];
    std::snprintf(path, sizeof path, "EVENT/MP/0001/anm/%04d.amb", m);
    files.push_back({path, std::vector<uint8_t>(16, 1)});
  }
  ASSERT_TRUE(data.writePack("data/GAME", files));
  ASSERT_TRUE(fsoInit(nullptr, 0));
  ASSERT_TRUE(fsoBindArchive(kFsoVolumeGame, "app0:/data/GAME.CPK", 0, 0, 0));
  AdvCharaManageWork* charas = advResourceGetCharaWork();
  AdvCharacter* c = advCharaCreate(charas, kAdvCharaPortrait, 7, 1, 0);
  ASSERT_NE(c, nullptr);
  c->mp.state = 0;  // its face never loads here: only its queue is looked at
  // True only for an entry that has the motion's id and is still in the requested state, so an
  // entry left over in another state does not count.
  auto queued = [c](int32_t motion) {
    for (int32_t i = 0; i < c->mp.work.motionCount; ++i)
      if (c->mp.work.motionTable[i].id == motion && c->mp.work.motionTable[i].state == kMpEntryRequested) return true;
    return false;
  };

  qvtest::VmRunner now(script("    cmd 3100 7, 301, 1, 1, 0, 0, zero, zero, zero, zero\n"));
  EXPECT_EQ(run(now), 0) << "no wait";
  EXPECT_TRUE(queued(1));
  EXPECT_EQ(c->mp.motion, 1);

  qvtest::VmRunner clear(script("    cmd 3100 7, 301, 0, 0, 0, 0, zero, zero, zero, zero\n"));
  EXPECT_EQ(run(clear), 0);
  EXPECT_FALSE(advMpQueueBusy(&c->mp.work)) << "motion 0 empties the queue";

  qvtest::VmRunner waits(script("    cmd 3100 7, 300, 2, 1, 0, 0, zero, zero, zero, zero\n"));
  // Five yields are the whole limit, so the command is still holding. The motion is in the queue
  // all the same: waiting comes on top of queuing and does not replace it.
  EXPECT_EQ(run(waits, 5), 5) << "300 waits for the face to take it";
  EXPECT_TRUE(queued(2));

  PruvTaskManager* tm = gtfGetManager();
  // The character is killed and a frame played while the file system is still up. Only then is the
  // file system updated and ended, and the temporary folder goes last, as the test returns.
  for (PruvTask* t = tm->GetFirstChild(charas->base.task); t != nullptr; t = tm->GetNext(t))
    if (tm->GetTaskWork(t) == c) tm->KillTask(t);
  frame();
  fsoUpdate();
  fsoTerm();
}

}  // namespace
