// Scene pictures on the event fakes and a real task tree: backgrounds (keys, fades, underlay, tint,
// zoom-bounded shakes, failed pictures), the fade's wipe geometry by vertex alpha, stills (busy test,
// animated loading, failed files), effects (start, lifetime, links, SSA end), the mode icon while
// paused, and the picture commands run from assembled scripts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../script/ScriptFixture.h"
#include "DbTableWriter.h"
#include "EventTestKit.h"
#include "MaWriter.h"
#include "SsaWriter.h"
#include "WindowSystemScope.h"
#include "anim2d/ssa/SsaGame.h"
#include "database/core/DbTableSet.h"
#include "database/tables/DbTables.h"
#include "anim2d/ssa/SsaPlayer.h"
#include "game/event/AdvBgManage.h"
#include "game/event/AdvCharaManage.h"
#include "game/event/AdvCommand.h"
#include "game/event/AdvEffectManage.h"
#include "game/event/AdvFade.h"
#include "game/event/AdvIcon.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvResource.h"
#include "game/event/AdvStillManage.h"
#include "graphics/texture/TexturePool.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/task/GameTaskFramework.h"
#include "ui/core/Wnd.h"

namespace {

// Drives the event pictures frame by frame on faked services and checks the records, child tasks
// and draw plans they leave. Some tests open a picture through its manager, let settle() bring the
// new task into the tree's passes and then step frames. Others fill a record by hand and call its
// update or draw builder directly, so that no task steps it as well. The frame rate is pinned to
// 60, which turns durations in seconds into frame counts. The command tests at the end reach the
// same managers through assembled scripts.
class ScenePictures : public eventtest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    // At a fixed 60 frames a second, 0.5 s is 30 frames, and the frame counts in the tests rest on
    // that. The source outlives the test object, so TearDown takes it away again.
    frameRateSetSource([] { return 60.0f; });
  }
  void TearDown() override {
    frameRateSetSource(nullptr);
    EventTest::TearDown();
  }
  // The cast is unchecked: pass only a task made by one of the manage-create functions, whose work
  // is an AdvManageWork.
  AdvManageWork* manager(PruvTask* task) { return static_cast<AdvManageWork*>(advTaskWork(task)); }
  // Asks the task tree rather than the records, so a picture that ended itself drops out of the
  // count without its record being read.
  int children(const AdvManageWork* m) { return gtfGetManager()->GetChildCount(m->task); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Tasks made between frames join the tree's passes a few frames later.
  void settle() { frames(4); }
};

// ---- Backgrounds ----

TEST_F(ScenePictures, AnExistingKeyIsReplacedAtOnceWhileCloseAllLetsTheOthersFadeOut) {
  AdvManageWork* bgs = manager(advBgManageCreate(nullptr));
  ASSERT_NE(bgs, nullptr);
  AdvBgRecord* first = advBgOpen(bgs, 0, 1, 1.0f, 0.0f);
  ASSERT_NE(first, nullptr);
  settle();
  frames(3);
  EXPECT_EQ(first->state, kAdvBgShown);
  // Opening key 0 again removes its old background inside the call, before a frame runs. `first`
  // is not read from here on.
  AdvBgRecord* second = advBgOpen(bgs, 0, 2, 1.0f, 0.0f);
  EXPECT_EQ(children(bgs), 1) << "the old background with key 0 is gone at once";
  frames(3);
  // Closing takes the key away (-1) and leaves the record fading for 0.5 s. Key 0 is therefore
  // free, and the next open adds a second child instead of replacing this one.
  advBgCloseAll(bgs, 0.5f);
  EXPECT_EQ(second->key, -1);
  EXPECT_EQ(second->state, kAdvBgClosing);
  AdvBgRecord* third = advBgOpen(bgs, 0, 3, 1.0f, 0.5f);
  EXPECT_EQ(children(bgs), 2) << "the closing one is no longer found by key 0";
  EXPECT_EQ(advBgGetRecord(advChildFindByWord1(bgs, 0)), third);
  // Both fades last 0.5 s, or 30 frames: the closing one and the third's opening one. The other
  // ten frames cover the late start of a new task.
  frames(40);
  EXPECT_EQ(children(bgs), 1) << "the faded background ended itself";
  EXPECT_FLOAT_EQ(third->alpha.current, 1.0f);
  EXPECT_EQ(advBgManageGetBusy(bgs), 0);
}

TEST_F(ScenePictures, TheReplayBackdropIsABlackFillThatFadesIn) {
  PruvTask* task = advBgCreateBackdrop(nullptr);
  AdvBgRecord* bg = advBgGetRecord(task);
  ASSERT_NE(bg, nullptr);
  EXPECT_STREQ(gtfGetManager()->GetTaskName(task), "AdvBg-Work");
  EXPECT_EQ(bg->key, 0);
  EXPECT_EQ(bg->picture, 0u);
  settle();
  // The fade of 0.2 s is 12 frames; the four settling frames and these 15 leave room for the task
  // to join the passes late.
  frames(15);
  EXPECT_EQ(bg->state, kAdvBgShown);
  EXPECT_EQ(bg->texture, nullptr) << "a fill asks for no picture";
  EXPECT_FLOAT_EQ(bg->alpha.current, 1.0f) << "0.2 s are over";
  // One sum checks for black, which works as long as no component is negative.
  EXPECT_EQ(bg->red.current + bg->green.current + bg->blue.current, 0.0f);
  advTaskKill(&task);
}

// Builds the plan from a bare record with no manager and no frames, so the sprites follow from
// nothing but the alpha, the texture pointer and the colour set here.
TEST_F(ScenePictures, APictureIsUnderlaidAboveAlphaPointNineAndNeverTinted) {
  static TextureRecord texture;
  AdvBgRecord bg{};
  advBgReset(&bg);
  bg.flags = kAdvBgFlagShown;
  // Three different components make a tint visible if it reached the picture. The time of 0 puts
  // the colour in place at once, as no step runs before the plan is built.
  advBgSetColour(&bg, 0.2f, 0.4f, 0.6f, 0.0f);
  struct Case {
    float alpha;
    bool picture;
    int sprites;
  };
  // The second case sits exactly on 0.9 and gets one sprite, so the underlay needs an alpha above
  // it. The third has the alpha but no picture, and a plain fill needs no underlay.
  for (const Case& c : {Case{0.95f, true, 2}, Case{0.9f, true, 1}, Case{0.95f, false, 1}}) {
    SCOPED_TRACE(c.alpha);
    bg.sprite.texture = c.picture ? &texture : nullptr;
    advTweenInit(&bg.alpha, c.alpha);
    AdvBgDrawPlan plan{};
    advBgBuildDraw(&bg, 100.0f, 50.0f, &plan);
    ASSERT_EQ(plan.count, c.sprites);
    // The picture or fill is the last sprite of the plan, so a black underlay takes index 0 and
    // comes before it.
    const SpriteDrawParam& top = plan.sprites[plan.count - 1];
    if (c.sprites == 2) {
      EXPECT_EQ(plan.sprites[0].r + plan.sprites[0].g + plan.sprites[0].b, 0.0f) << "a black underlay";
      EXPECT_FLOAT_EQ(plan.sprites[0].a, c.alpha);
    }
    EXPECT_FLOAT_EQ(top.a, c.alpha);
    if (c.picture) {
      EXPECT_EQ(top.r, 1.0f);
      EXPECT_EQ(top.b, 1.0f);
    } else {
      EXPECT_FLOAT_EQ(top.r, 0.2f);
      EXPECT_FLOAT_EQ(top.b, 0.6f);
    }
  }
}

TEST_F(ScenePictures, AShakeIsBoundByTheZoomMarginAndEndsWhereItStood) {
  AdvManageWork* bgs = manager(advBgManageCreate(nullptr));
  AdvBgRecord* bg = advBgOpen(bgs, 0, 1, 1.0f, 0.0f);
  settle();
  frames(3);
  ASSERT_EQ(bg->state, kAdvBgShown);
  // These margins are the room the opening zoom leaves on each axis, and they cap the shake
  // started next: 100 asked for across becomes 64, and 200 down becomes 36.
  EXPECT_FLOAT_EQ(bg->marginX, 64.0f);
  EXPECT_FLOAT_EQ(bg->marginY, 36.0f);
  advBgShakeStart(bgs, 3, 100.0f, 200.0f, 0.05f, 0.0f);
  EXPECT_FLOAT_EQ(bg->shakeX.upper, 64.0f);
  EXPECT_FLOAT_EQ(bg->shakeY.upper, 36.0f) << "vertical starts from the horizontal clamp";
  frames(30);
  EXPECT_TRUE(advBgIsShaking(bgs)) << "no duration: until stopped";
  EXPECT_NE(bg->shakeX.offset, 0.0f);
  // Stopping puts the offset back to 0 within the call, as no frame runs before it is read.
  advBgShakeStopAll(bgs);
  EXPECT_EQ(bg->shakeX.offset, 0.0f);

  // Amplitudes of 10 and 20 would fit the earlier margins of 64 and 36. Zoom 1.0 leaves a margin
  // of 0, so both are cut to nothing although the shake itself is started.
  ASSERT_TRUE(advBgSetZoom(bg, 1.0f));
  advBgShakeStart(bgs, 3, 10.0f, 20.0f, 0.05f, 0.0f);
  float moved = 0.0f;
  for (int i = 0; i < 30; ++i) {
    frame();
    // Adds magnitudes, so swings to opposite sides cannot cancel out and a single moved frame
    // shows in the sum.
    moved += std::abs(bg->shakeX.offset) + std::abs(bg->shakeY.offset);
  }
  EXPECT_EQ(moved, 0.0f) << "at zoom 1.0 there is no margin to shake in";

  // NaN makes each ordered comparison false, so a clamp built on comparisons alone could pass it
  // on into the offsets. It has to be turned into 0 before that.
  advBgShakeStart(bgs, 1, std::nanf(""), -3.0f, 0.05f, -1.0f);
  EXPECT_EQ(bg->shakeX.lower, 0.0f) << "script values that are no amplitude count as 0";
}

TEST_F(ScenePictures, APictureThatCannotBeHadEndsItsBackgroundAndItsBusyWait) {
  // The request can be turned down at once or be accepted and fail later; both ways must end the
  // background. textureFrames stays -1 in both runs, and only the refusal changes.
  for (bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "refused request" : "failed load");
    fake_->textureRefused = refused;
    fake_->textureFrames = -1;
    AdvManageWork* bgs = manager(advBgManageCreate(nullptr));
    advBgOpen(bgs, 0, 9, 1.0f, 1.0f);
    // Read before any frame has run, so the busy value comes from the open call itself. A script
    // that waits straight after opening therefore does wait.
    EXPECT_EQ(advBgManageGetBusy(bgs), 5);
    settle();
    frames(3);
    EXPECT_EQ(children(bgs), 0);
    EXPECT_EQ(advBgManageGetBusy(bgs), 0);
    // Each run makes a manager of its own, so this one goes before the next is created.
    advTaskKill(&bgs->task);
  }
}

// ---- Fades ----

TEST_F(ScenePictures, FadeLevelsZeroAndOneAreClearAndCoveredInEveryPattern) {
  AdvFadeWork fade{};
  for (int pattern = 0; pattern < kAdvFadePatterns; ++pattern) {
    for (float level : {0.0f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << "pattern " << pattern << " level " << level);
      // A time of 0 puts the level in place within the call, so the plan can be built without
      // stepping the fade.
      advFadeSetPattern(&fade, pattern, level, 0.0f);
      AdvFadeDrawPlan plan{};
      advFadeBuildDraw(&fade, 960.0f, 544.0f, &plan);
      // Pattern 0 covers the screen with one sprite and carries the level in its alpha. The other
      // patterns are triangles with an alpha at each vertex, 8 for pattern 1 and 2 for the rest,
      // so 24 or 6 vertices are checked.
      if (pattern == 0) {
        ASSERT_TRUE(plan.sprite);
        EXPECT_EQ(plan.cover.a, level);
        continue;
      }
      ASSERT_EQ(plan.triangles, pattern == 1 ? 8 : 2);
      for (int v = 0; v < plan.triangles * 3; ++v) EXPECT_EQ(plan.vertices[v].a, level) << v;
    }
  }
}

TEST_F(ScenePictures, ATopFirstWipeLeadsAtTheTopAndOtherPatternsAreOnlyStored) {
  AdvFadeWork fade{};
  // The expected values fit a wipe in which the top edge takes twice the level, capped at 1, and
  // the bottom edge twice the level less 1, held at 0. Level 0.25 gives 0.5 and 0, level 0.75
  // gives 1.0 and 0.5, so the top is covered before the bottom is full.
  advFadeSetPattern(&fade, 2, 0.25f, 0.0f);
  AdvFadeDrawPlan plan{};
  advFadeBuildDraw(&fade, 960.0f, 544.0f, &plan);
  ASSERT_EQ(plan.triangles, 2);
  for (int v = 0; v < 6; ++v) EXPECT_FLOAT_EQ(plan.vertices[v].a, plan.vertices[v].y == 0.0f ? 0.5f : 0.0f) << v;
  advFadeSetPattern(&fade, 2, 0.75f, 0.0f);
  advFadeBuildDraw(&fade, 960.0f, 544.0f, &plan);
  for (int v = 0; v < 6; ++v) EXPECT_FLOAT_EQ(plan.vertices[v].a, plan.vertices[v].y == 0.0f ? 1.0f : 0.5f) << v;

  // Pattern 6 is stored, but the level of 0 passed with it is not taken. It draws nothing, so it
  // must lie outside the range that kAdvFadePatterns counts in the test above.
  advFadeSetPattern(&fade, 6, 0.0f, 0.0f);
  EXPECT_EQ(fade.pattern, 6);
  EXPECT_FLOAT_EQ(fade.level.current, 0.75f) << "the level stays where it was";
  // The plan still holds the two triangles of the last build, so the builder has to clear it even
  // for a pattern it does not draw.
  advFadeBuildDraw(&fade, 960.0f, 544.0f, &plan);
  EXPECT_FALSE(plan.sprite);
  EXPECT_EQ(plan.triangles, 0);
}

TEST_F(ScenePictures, TheFastFlagHalvesAFade) {
  // The fade has a task, but the test calls advFadeStep itself and runs no frames. Otherwise the
  // tree would step the fade too and the count would come out short.
  PruvTask* task = advFadeCreate(nullptr);
  auto* fade = static_cast<AdvFadeWork*>(advTaskWork(task));
  ASSERT_NE(fade, nullptr);
  for (bool fast : {false, true}) {
    advFadeSetFast(task, fast);
    // The normal run goes from 0 to 1 and the fast one back to 0, so each has the full way to go.
    // One second is 60 steps, or 30 with the fast flag.
    advFadeSetPattern(fade, 0, fast ? 0.0f : 1.0f, 1.0f);
    int n = 0;
    // The cap of 200 turns a fade that does not end into a failed count instead of a hang.
    for (; advFadeIsBusy(fade) && n < 200; ++n) advFadeStep(fade);
    EXPECT_NEAR(n, fast ? 30 : 60, 1) << (fast ? "fast" : "normal");  // a frame's rounding either way
  }
  // The fast run left the level at 0. One step towards 1.0 would lift it, so a level still at 0
  // shows that the pause holds the step back.
  fade->flags |= kAdvFadePaused;
  advFadeSetPattern(fade, 0, 1.0f, 1.0f);
  advFadeStep(fade);
  EXPECT_EQ(fade->level.current, 0.0f) << "paused";
}

// ---- Stills ----

TEST_F(ScenePictures, TheStillBusyTestIgnoresColourAndDepth) {
  AdvStillRecord still{};
  advStillInit(&still);
  EXPECT_EQ(advStillGetBusy(&still), 0u);
  // No step runs in this test, so these two tweens stay under way to its end. The exact value 1
  // further down shows that they still add no bit once an anchor moves.
  advTweenStart(&still.control.red, 0.0f, 1.0f);
  advTweenStart(&still.control.posZ, 5.0f, 1.0f);
  EXPECT_EQ(advStillGetBusy(&still), 0u);
  advTweenStart(&still.control.anchorY, 5.0f, 1.0f);
  EXPECT_EQ(advStillGetBusy(&still), 1u);
  still.kind = kAdvStillAnimated;
  // Any state but idle would not do here: this one is in the middle of loading. Its bit is added
  // to that of the moving anchor and does not replace it.
  still.ma.state = kAdvStillMaLoadFile;
  EXPECT_EQ(advStillGetBusy(&still), 1u | kAdvStillBusyState);
}

// The callbacks below capture nothing, so what they record is kept in globals. A test clears this
// list first, because its length also picks the texture handed out.
std::vector<std::string> g_maLoads;
TextureRecord g_maTextures[kMaObjTextureSlots];

// Hands out records from g_maTextures and derives their width from their place in the array: 100,
// 110 and 120 for the first three, each 64 high. Different widths let a test tell which texture
// was found to be the widest.
const MaObjHost kRecordingMaHost = {
    [](int32_t, const char* path, int32_t) -> TextureRecord* {
      g_maLoads.emplace_back(path);
      // The path was added just before, so load n returns record n - 1. This holds for up to
      // kMaObjTextureSlots loads between two clears.
      return &g_maTextures[g_maLoads.size() - 1];
    },
    [](TextureRecord*) {},
    [](const TextureRecord*) { return 2; },
    [](const TextureRecord* t) { return static_cast<int32_t>(100 + (t - g_maTextures) * 10); },
    [](const TextureRecord*) { return 64; },
    [](size_t bytes, const char*) -> void* {
      // aligned_alloc wants a size that is a multiple of the alignment, so the request is rounded
      // up to 16: 20 bytes become 32. The memset clears just the bytes asked for.
      void* p = std::aligned_alloc(16, (bytes + 15) / 16 * 16);
      if (p != nullptr) std::memset(p, 0, bytes);
      return p;
    },
    [](void* p) { std::free(p); },
};

TEST_F(ScenePictures, AnAnimatedStillRequestsOneTextureAFrameThenPlaysWithItsRange) {
  g_maLoads.clear();
  maObjSetHost(&kRecordingMaHost);
  const std::vector<uint8_t> bytes = qvtools::writeMa(qvtools::maSamplePicture(3));
  AdvStillMa part{};
  advStillMaInit(&part);
  part.number = 7;
  ASSERT_TRUE(maObjSetData(&part.object, bytes.data(), static_cast<uint32_t>(bytes.size())));
  ASSERT_EQ(part.object.textureCount, 3) << "the count the MA reader found";
  // The file stage is skipped: the data was set by hand above, so the part starts where the
  // textures are requested.
  part.state = kAdvStillMaLoadTextures;
  std::vector<size_t> perFrame;
  for (int i = 0; i < 6 && part.state != kAdvStillMaIdle; ++i) {
    const size_t before = g_maLoads.size();
    advStillMaUpdate(&part);
    perFrame.push_back(g_maLoads.size() - before);
  }
  // Three updates request one texture each, and two more without a request bring the part to idle.
  // The loop thus ends after five of its six turns.
  EXPECT_EQ(perFrame, (std::vector<size_t>{1, 1, 1, 0, 0}));
  EXPECT_EQ(part.state, kAdvStillMaIdle);
  ASSERT_EQ(g_maLoads.size(), 3u);
  // rfind with position 0 can match only at the start, which makes this a prefix test. The number
  // 7 is written with four digits in the folder name.
  EXPECT_EQ(g_maLoads[0].rfind("/EVENT/MA/0007/", 0), 0u) << g_maLoads[0];
  EXPECT_FLOAT_EQ(part.range[2], 120.0f) << "the widest part texture";
  EXPECT_FLOAT_EQ(part.range[3], 64.0f);
  // The two arguments come back unchanged as the force, while the x position is taken from the
  // textures: 120 / 2 = 60.
  maObjFitScreen(&part.object, 5.0f, 8.0f);
  const MawForcePoint* f = mawGetForcePoint(part.object.work, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->force[0], 5.0f);
  EXPECT_EQ(f->force[1], 8.0f);
  EXPECT_EQ(f->position[0], 60.0f) << "half the widest part texture";
  EXPECT_EQ(f->position[1], 4.0f);
  EXPECT_EQ(f->radius, 1000.0f);
  // Released while the host that supplied its textures is still set; the host is taken away at the
  // end of the test.
  advStillMaRelease(&part);
  // Starting from -1 shows that the call writes 0 to both and does not just leave them alone.
  float w = -1.0f, h = -1.0f;
  maObjGetMaxTextureSize(&part.object, &w, &h);
  EXPECT_EQ(w + h, 0.0f) << "no textures: 0 and 0";
  // Null outputs are allowed; the call only has to come back.
  maObjGetMaxTextureSize(&part.object, nullptr, nullptr);
  maObjSetHost(nullptr);
}

TEST_F(ScenePictures, AnAnimatedStillWhoseFileIsMissingEndsAndStopsCountingBusy) {
  AdvManageWork* stills = manager(advStillManageCreate(nullptr));
  // The missing file does not show yet: creation succeeds and the still counts as busy. Only the
  // frames below find the failure, end the task and clear the busy value.
  ASSERT_NE(advStillCreate(stills, 3, kAdvStillAnimated, 42, false), nullptr);
  EXPECT_NE(advStillManageGetBusy(stills), 0u);
  settle();
  frames(4);
  EXPECT_EQ(children(stills), 0);
  EXPECT_EQ(advStillManageGetBusy(stills), 0u);
  EXPECT_EQ(advStillCreate(stills, 3, 2, 1, false), nullptr) << "kinds other than 0 and 1 make nothing";
}

TEST_F(ScenePictures, AStillCarriedByAWindowIsLetGoWhenTheWindowGoes) {
  qvtest::WindowSystemScope windows;
  ASSERT_TRUE(windows.ok());
  AdvManageWork* stills = manager(advStillManageCreate(nullptr));
  AdvStillRecord* still = advStillCreate(stills, 2, kAdvStillPicture, 5, true);
  ASSERT_NE(still, nullptr);
  ASSERT_NE(still->window, nullptr);
  EXPECT_EQ(wndGetUserData(still->window), still);
  // The handle is copied out first, because the record is not to be read once its task has been
  // killed.
  WndObject* window = still->window;
  // Killing the manager takes the still below it along, and the window has to follow although
  // nobody closes it directly.
  advTaskKill(&stills->task);
  frames(2);
  EXPECT_FALSE(wndIsAlive(window)) << "the still's end destroys its window";
}

// ---- Effects ----

TEST_F(ScenePictures, AContainerNeverStartedWaitsLoadedAndTheLifetimeTimerEndsIt) {
  AdvManageWork* effects = manager(advEffectManageCreate(nullptr));
  AdvEffectRecord* e = advEffectCreate(effects, 5, kAdvEffectContainer, 1, 0, 0);
  ASSERT_NE(e, nullptr);
  // As a settled container load leaves it (the fakes have no container pool).
  e->cw.state = kAdvCwWaitStart;
  frames(100);
  EXPECT_EQ(e->cw.state, kAdvCwWaitStart);
  EXPECT_EQ(children(effects), 1);
  // The lifetime runs from 0 to 2.0 in 0.5 s, which is 30 frames. After 29 the effect is still
  // there, and two more take it past the end.
  advTweenStartFrom(&e->lifetime, 0.0f, 2.0f, 0.5f);
  frames(29);
  EXPECT_EQ(children(effects), 1);
  frames(2);
  EXPECT_EQ(children(effects), 0) << "half a second after the timer command";
}

TEST_F(ScenePictures, AnSsaEffectEndsOnItsThirdFrameAndANumberOutsideTheRangeNamesNoFile) {
  AdvManageWork* effects = manager(advEffectManageCreate(nullptr));
  AdvEffectRecord* e = advEffectCreate(effects, 1, kAdvEffectSsa, 4, 1, 1);
  ASSERT_NE(e, nullptr);
  // Counts the calls including the one that ends the effect: two return 0 and raise n from 1 to 3,
  // and the third stops the loop. No frame() runs, so the tree adds no updates.
  int n = 1;
  while (advEffectUpdate(e) == 0 && n < 10) ++n;
  EXPECT_EQ(n, 3);
  // Clears the manager, so that the child count at the end speaks only for the container made
  // next.
  advEffectKillAll(effects);
  // The record is created even though no file can be named for 1000. The path stays empty, and the
  // effect ends once its task runs.
  AdvEffectRecord* c = advEffectCreate(effects, 2, kAdvEffectContainer, 1000, 0, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->cw.path[0], '\0');
  settle();
  frames(2);
  EXPECT_EQ(children(effects), 0) << "no file: released and ended";
}

TEST_F(ScenePictures, APortraitLinkIsCentredForContainersOnly) {
  qvtest::WindowSystemScope windows;
  ASSERT_TRUE(windows.ok());
  AdvCharacter chara{};
  chara.x = AdvTween{300.0f, 300.0f, 0.0f, 0.0f};
  chara.y = AdvTween{200.0f, 200.0f, 0.0f, 0.0f};
  // The shake offset counts towards the link point, which makes x 300 + 4 = 304 in all the cases
  // below; y has no shake and stays 200.
  chara.shakeX.offset = 4.0f;
  AdvEffectRecord effect{};
  advEffectInit(&effect);
  struct Case {
    int8_t charaKind;
    int32_t effectKind;
    bool centred;
  };
  for (const Case& c :
       {Case{kAdvCharaPortrait, kAdvEffectContainer, true}, Case{kAdvCharaPortrait, kAdvEffectSsa, false},
        Case{kAdvCharaPicture, kAdvEffectContainer, false}, Case{kAdvCharaMa, kAdvEffectContainer, false}}) {
    chara.kind = c.charaKind;
    effect.kind = c.effectKind;
    float x = 0, y = 0, z = 0;
    ASSERT_TRUE(advEffectCharaPoint(&effect, &chara, &x, &y, &z));
    const float dx = c.centred ? wndScaleScreenW(0.5f) : 0.0f;
    const float dy = c.centred ? wndScaleScreenH(0.5f) : 0.0f;
    EXPECT_FLOAT_EQ(x, 304.0f - dx) << int(c.charaKind) << " " << c.effectKind;
    EXPECT_FLOAT_EQ(y, 200.0f - dy);
  }
  // If this were 0, the centred and uncentred cases above would expect the same numbers and the
  // loop would prove nothing.
  EXPECT_GT(wndScaleScreenW(0.5f), 0.0f);

  // With its expression record known (portrait 125 -> group 12, the motion it plays as the key), a
  // portrait's link moves to the record's face point.
  qvtools::DbRecordDraft record = qvtools::dbDraft(kDbFacePortrait);
  record.set("group", 12, 0).set("key", 3);
  record.setFloat("x", 700.0f).setFloat("y", 300.0f);
  std::vector<uint8_t> table = qvtools::writeDbTable(kDbFacePortrait, {record});
  DbTableSet set;
  ASSERT_TRUE(set.addTablePart(kDbFacePortrait, 0, table.data(), table.size()));
  set.finish();
  dbTablesBind(&set);
  chara.kind = kAdvCharaPortrait;
  chara.mp.faceId = 125;
  // An SSA effect was not centred in the loop above, so any shift seen now comes from the face
  // record.
  effect.kind = kAdvEffectSsa;
  float x = 0, y = 0, z = 0;
  chara.mp.motion = 2;
  ASSERT_TRUE(advEffectCharaPoint(&effect, &chara, &x, &y, &z));
  EXPECT_FLOAT_EQ(x, 304.0f) << "no record for motion 2";
  chara.mp.motion = 3;
  ASSERT_TRUE(advEffectCharaPoint(&effect, &chara, &x, &y, &z));
  // The record's point is added to the portrait's and the half screen is taken off, here for an
  // SSA effect too: x is 1004 and y 500, each less its half.
  EXPECT_FLOAT_EQ(x, 304.0f + 700.0f - wndScaleScreenW(0.5f));
  EXPECT_FLOAT_EQ(y, 200.0f + 300.0f - wndScaleScreenH(0.5f));
  // The bound set and its table bytes are locals of this test, so the binding is undone before
  // they go.
  dbTablesBind(nullptr);
}

// ---- The mode icon ----

TEST_F(ScenePictures, AnIconShownWhilePausedDoesNotAdvance) {
  ASSERT_TRUE(ssaGameInit());
  const std::vector<uint8_t> bank = qvtools::writeSsa(qvtools::ssaExampleAnimation());
  // The running pass is the control: with the same steps and only the flag missing, the animation
  // does advance.
  for (bool paused : {true, false}) {
    SCOPED_TRACE(paused ? "paused" : "running");
    AdvIconWork icon{};
    advSsaWorkInit(&icon.ssa);
    ASSERT_TRUE(advSsaBlockSetup(&icon.ssa.block, 3, 1));
    ASSERT_EQ(icon.ssa.block.player->LoadBank(0, bank.data(), static_cast<uint32_t>(bank.size())), 0);
    // The bank was loaded directly, so the state is set by hand. With nothing pending, a single
    // update moves the work on to running.
    icon.ssa.state = kAdvSsaLoading;
    advIconUpdate(&icon);
    EXPECT_EQ(icon.ssa.state, kAdvSsaRunning) << "no texture or bank pending";
    if (paused) icon.ssa.flags |= kAdvSsaPaused;
    advIconShow(&icon, kAdvIconStop);
    for (int i = 0; i < 5; ++i) advIconUpdate(&icon);
    // A ratio of -1 fails both checks below, so a call that writes nothing cannot pass for a
    // paused animation.
    float ratio = -1.0f;
    icon.ssa.block.player->GetFrameRatio(&ratio);
    if (paused)
      EXPECT_EQ(ratio, 0.0f);
    else
      EXPECT_GT(ratio, 0.0f);
    // Holds in both passes: showing the icon places it even while its animation is paused.
    EXPECT_FLOAT_EQ(icon.ssa.offsetX, 1220.0f);
    advSsaBlockRelease(&icon.ssa.block);
  }
  ssaGameTerm();
}

TEST_F(ScenePictures, AnSsaWorkWaitsOnlyForLoadsStillUnderWay) {
  TextureRecord loading, failed;
  failed.flags = kGptFlagLoadFailed;
  // The block borrows these local arrays, so it must not be handed to advSsaBlockRelease.
  TextureRecord* textures[1] = {&loading};
  FileLoadRequest* banks[1] = {nullptr};
  AdvSsaWork work{};
  advSsaWorkInit(&work);
  work.block.textures = textures;
  work.block.textureCount = 1;
  work.block.banks = banks;
  work.block.bankCount = 1;
  work.state = kAdvSsaLoading;
  EXPECT_TRUE(advSsaBlockIsLoading(&work.block));
  advSsaWorkUpdate(&work);
  EXPECT_EQ(work.state, kAdvSsaLoading);
  textures[0] = &failed;
  EXPECT_FALSE(advSsaBlockIsLoading(&work.block)) << "a texture that failed holds nothing up";
  // Only a non-null pointer is needed to count as pending. It does not point at a real request, so
  // it is cleared again before the work is updated.
  banks[0] = reinterpret_cast<FileLoadRequest*>(&loading);
  EXPECT_TRUE(advSsaBlockIsLoading(&work.block)) << "a bank request pending";
  banks[0] = nullptr;
  advSsaWorkUpdate(&work);
  EXPECT_EQ(work.state, kAdvSsaRunning) << "no player: nothing to bind, ready all the same";
  work.end = AdvTween{0.0f, 1.0f, 0.0f, 0.0f};
  advTweenStart(&work.end, 1.0f, 0.0f);
  EXPECT_EQ(advSsaWorkUpdate(&work), 1) << "an end tween at 1.0 ends it";
}

// ---- Commands ----

class PictureCommands : public ScenePictures {
 protected:
  void SetUp() override {
    ScenePictures::SetUp();
    part_ = advPartCreate();
    // A failed ASSERT in SetUp makes gtest skip the test body, so the tests use part_ and res_
    // without checking them.
    ASSERT_NE(part_, nullptr);
    ASSERT_TRUE(advResourceCreate(nullptr));
    res_ = advGetResourceWork();
  }
  // Runs `body` (after the float and int data NAMEs it uses) to its end; the runs that yielded.
  int run(const std::string& data, const std::string& body) {
    // Each call assembles a new script, so the data lines have to be passed again. What carries
    // over between calls is the state of the managers, not of the script.
    qvtest::VmRunner r(".export main main\n" + data + "main:\n" + body + "    return\n");
    advRegisterCommands(r.vm.get());
    EXPECT_TRUE(r.start());
    int yields = 0;
    // A step that returns 1 has yielded, and one frame runs before the next. A wait that does not
    // end gives 200 here instead of hanging, so expecting 0 means the script ran through without
    // waiting.
    while (yields < 200 && r.step() == 1) {
      ++yields;
      frame();
    }
    return yields;
  }
  AdvPartWork* part_ = nullptr;
  AdvResourceWork* res_ = nullptr;
};

TEST_F(PictureCommands, BackgroundChangeAndColourFromScripts) {
  AdvManageWork* bgs = advResourceGetManager(res_->bg);
  const std::string data = ".data f float = 1.0, 0.5, 0.0\n.data neg int = -1, -5\n";
  EXPECT_EQ(run(data, "    cmd 3051 1, f[0], f[2]\n"), 0);
  settle();
  frames(3);
  ASSERT_EQ(children(bgs), 1);
  // The colour goes in as 0 to 255 and is stored as 0 to 1 after clamping: 300 gives 1.0, -5 gives
  // 0 and 128 gives about 0.502. The time f[2] is 0, so it applies without a frame.
  EXPECT_EQ(run(data, "    cmd 3050 0, 302, 300, neg[1], 128, 0, f[2], 0, 0, 0\n"), 0);
  const AdvBgRecord* bg = advBgGetRecord(advChildFindByWord1(bgs, 0));
  ASSERT_NE(bg, nullptr);
  EXPECT_FLOAT_EQ(bg->red.current, 1.0f) << "300 is clamped to 255";
  EXPECT_FLOAT_EQ(bg->green.current, 0.0f) << "-5 is clamped to 0";
  EXPECT_FLOAT_EQ(bg->blue.current, 128.0f / 255.0f);
  // Picture -1 closes the current background over f[1] = 0.5 s and opens none. Its key is gone at
  // once, while the task lives on for the 30 frames of the fade.
  EXPECT_EQ(run(data, "    cmd 3051 neg[0], f[0], f[1]\n"), 0);
  EXPECT_EQ(children(bgs), 1) << "fading out, none opened";
  EXPECT_EQ(advChildFindByWord1(bgs, 0), nullptr);
  frames(40);
  EXPECT_EQ(children(bgs), 0);
}

TEST_F(PictureCommands, StillAnchorsMoveOnlyOnTheAxesGivenAndAWaitForNoStillEnds) {
  const AdvManageWork* stills = advResourceGetManager(res_->stills);
  const std::string data = ".data f float = 0.0, 12.0\n";
  // The first command makes still 1, the second gives 12 for the x anchor and the third 12 for the
  // y anchor. The third also passes 0.0 for x, which must not pull that anchor back to 0.
  EXPECT_EQ(run(data,
                "    cmd 3220 1, 0, 0, 3, 0, 0, f[0], f[0], f[0], f[0], f[0]\n"
                "    cmd 3220 1, 401, 0, 0, 0, 0, f[1], f[0], f[0], f[0], f[0]\n"
                "    cmd 3220 1, 420, 0, 0, 0, 0, f[0], f[1], f[0], f[0], f[0]\n"),
            0);
  const AdvStillRecord* still = advStillGetRecord(advChildFindByWord0(stills, 1));
  ASSERT_NE(still, nullptr);
  EXPECT_FLOAT_EQ(still->control.anchorX.current, 12.0f) << "a6 = 0 leaves the x anchor";
  EXPECT_FLOAT_EQ(still->control.anchorY.current, 12.0f);
  EXPECT_EQ(run(data, "    cmd 3240 9, 0, 0, 0, 0\n"), 0) << "no still 9 exists: the wait ends";
  // Still 1 does exist, but nothing on it is moving, so this wait ends without a yield as well.
  EXPECT_EQ(run(data, "    cmd 3240 1, 0, 0, 0, 0\n"), 0);
}

TEST_F(PictureCommands, FadeColourAndPatternFromTheWaitCommand) {
  auto* fade = static_cast<AdvFadeWork*>(advTaskWork(res_->fade));
  ASSERT_NE(fade, nullptr);
  const std::string data = ".data f float = 1.0, 0.5, -1.0, 0.0\n";
  // The colour takes 0.5, -1.0 and 1.0 from the data, and -1.0 leaves green as it was. The second
  // command sets pattern 3 to level 1.0 in no time, so even the wait does not yield.
  EXPECT_EQ(run(data,
                "    cmd 3005 101, 0, 0, 0, 0, f[1], f[2], f[0], 0\n"
                "    cmd 3010 102, 3, 0, 0, 0, f[0], f[3], 0, 0\n"),
            0);
  EXPECT_FLOAT_EQ(fade->red, 0.5f);
  EXPECT_FLOAT_EQ(fade->green, 0.0f) << "a negative component keeps its value";
  EXPECT_FLOAT_EQ(fade->blue, 1.0f);
  EXPECT_EQ(fade->pattern, 3);
  EXPECT_FLOAT_EQ(fade->level.current, 1.0f);
}

}  // namespace
