// The battle field on fakes: the screen-effect slots, the battle camera's defaults and its keep-behind
// turn, the collision build, ground display and cursor bounds, the scene object list's nesting and
// release, and the part loaders' path tables and unit lists.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FakeRandom.h"
#include "GroundScriptKit.h"
#include "LogCapture.h"
#include "BattleRunKit.h"
#include "RpgTestWorld.h"
#include "Stcm2Assembler.h"
#include "database/state/DbRecordRules.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbCamera.h"
#include "game/battle/RbField.h"
#include "game/battle/RbParts.h"
#include "game/battle/RbScreenEffect.h"
#include "game/battle/RbSubTask.h"
#include "game/core/GameCore.h"
#include "game/dungeon/CollisionSet.h"
#include "game/dungeon/DungeonCollision.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgSceneObjects.h"
#include "game/rpg/RpgUnit.h"
#include "graphics/effect/ScrEff.h"
#include "graphics/effect/ScrEffTasks.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "script/loader/Stcm2Loader.h"

namespace bftest {

constexpr float kBfPi = 3.14159265f;
float bfRad(float degrees) { return degrees * kBfPi / 180.0f; }


// The turn hooks below read these globals instead of a real turn order. SetUp clears them, so
// actors of a finished battle are not left for the next test.
RbCharaWork* g_acting = nullptr;
std::vector<RbCharaWork*> g_targets;
int32_t g_targetCount = 0;  // what the hook reports, which may exceed what it writes
RbCharaWork* actingHook() { return g_acting; }
// Writing stops at the smaller of the caller's room and the listed actors, but the return value is
// whatever the test chose. With 14 listed and a count of 40 it fills 14 entries and still reports
// 40.
int32_t targetsHook(RbCharaWork** out, int32_t max) {
  for (int32_t i = 0; i < max && i < static_cast<int32_t>(g_targets.size()); ++i) out[i] = g_targets[i];
  return g_targetCount;
}

// Party actor n in actor order.
RbCharaWork* party(int32_t n) {
  for (int32_t i = 0; RbCharaWork* a = rbCharaGetByIndex(i); ++i) {
    // The counter goes down only for party actors, because the test before it stops the expression
    // for the others. For n = 1 the first party actor lowers it to 0 and the second is returned;
    // too large an n ends in null.
    if (rbCharaIsParty(a) && n-- == 0) return a;
  }
  return nullptr;
}

// Builds a small world of two party members and one monster type, with fake models, and runs the
// real battle on it.
class BattleField : public qvtest::RpgTestWorld {
 protected:
  // Order matters: records and models are in place before the database is bound and the game core
  // set up. The parts are only prepared here and are handed over in runBattle, so a test can still
  // change them first.
  void SetUp() override {
    RpgTestWorld::SetUp();
    g_acting = nullptr;
    g_targets.clear();
    g_targetCount = 0;
    for (int32_t id : {1, 2}) db->player(id);
    db->monster(101);
    for (const char* body : {"/MODEL/CHARA/001/002.ism2", "/MODEL/CHARA/002/002.ism2", "/MODEL/CHARA/101/002.ism2"})
      models->addModel(body, qvtest::FakeModelSpec{});
    bindDb();
    ASSERT_TRUE(gameCoreSetup());
    ScrEff_Init();  // no surface headless, but the effects run
    ScrEff_SetFrameRate(60.0f);
    db->addMember(1, 0);
    db->addMember(2, 1);
    battleRegister();
    parts = rbMainGetParts();
    // These two sub-tasks are replaced by the kit's fake ones, so the battle can reach its main
    // state without an opening sequence or a battle script.
    for (int32_t i : {kRbTaskBattleStart, kRbTaskScriptControl}) parts.create[i] = qvtest::battleKitFakeCreate;
    parts.turnCurrentActor = actingHook;
    parts.turnTargets = targetsHook;
  }
  // The battle ends while its hooks are still installed; then hooks and collision queries go back
  // to their defaults, and only after that do the core and the screen effects shut down. The log
  // is printed just for a failed test.
  void TearDown() override {
    if (HasFailure()) {
      for (const std::string& l : log.lines()) std::printf("  log: %s\n", l.c_str());
    }
    if (rpgCoreIsBattleActive()) rpgCoreEndBattle();
    rbMainSetParts(BattleParts{});
    rbCollisionSetQueries(RbCollisionQueries{});
    gameCoreTerminate();
    ScrEff_Term();
    RpgTestWorld::TearDown();
  }
  // Model loads are completed after each frame, so loading does not hold the battle up for an
  // unpredictable time.
  void step() {
    frame();
    models->completeAll();
    rdMapPlaceObjects(rpgCoreGetWorld());
  }
  // Gives up after 300 frames instead of hanging. The work is checked for null because it need not
  // exist right after the start.
  bool runBattle() {
    rbMainSetParts(parts);
    if (!rpgCoreStartBattle(1, 1, &encounter, 0, false)) return false;
    for (int32_t i = 0; i < 300; ++i) {
      if (rbMainGetWork() != nullptr && rbMainGetWork()->state == kRbMainRun) return true;
      step();
    }
    return false;
  }

  BattleParts parts;
  // The encounter uses monster 101, the one SetUp gives a record and a model; another id here
  // needs both as well.
  BattleParam encounter = qvtest::makeEncounter({{{101, 1, 1, 0}}});
  qvtest::LogCapture log;
  qvtest::FakeRandom random{{0}};
};

// Follows a slot through its life: taken, filled with an effect, released while the effect fades,
// emptied, and free again. A released slot is hidden from lookups but still occupied.
TEST_F(BattleField, ScreenEffectSlotsAreTakenReleasedAndReusedOnlyOnceTheirFadeIsDone) {
  ASSERT_TRUE(runBattle());
  EXPECT_TRUE(log.contains("battle: entry blur in screen-effect slots 0 and 1", qv::LogLevel::Info));
  // The entry blur fades out and the owner empties its slots.
  for (int32_t i = 0; i < 90; ++i) step();
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(rbScreenEffectGetWork()->slots[i].effect, nullptr) << i;

  for (int32_t want = 0; want < 4; ++want) {
    // The index starts at a value no slot has, so the check proves that the call wrote it.
    int32_t index = 99;
    RbScreenEffectSlot* s = rbScreenEffectTakeSlot(&index);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(index, want);
    s->effect = CrossFade_Create(1);
    ASSERT_NE(s->effect, nullptr);
    ScrEff_SetActive(s->effect, true);
  }
  int32_t index = 99;
  // With four effects in place there is no slot left; the caller gets null and an index of -1,
  // which must not be used.
  EXPECT_EQ(rbScreenEffectTakeSlot(&index), nullptr);
  EXPECT_EQ(index, -1) << "a fifth take";

  PruvTask* fading = rbScreenEffectGet(2);
  ASSERT_NE(fading, nullptr);
  rbScreenEffectFadeOut(2);
  EXPECT_EQ(rbScreenEffectGet(2), nullptr) << "released: no longer addressable";
  EXPECT_EQ(rbScreenEffectGetWork()->slots[2].effect, fading) << "but it holds its effect while it fades";
  EXPECT_EQ(rbScreenEffectTakeSlot(&index), nullptr) << "so it cannot be taken";
  const float tween = ScrEff_GetTask(fading)->tween.duration;
  rbScreenEffectFadeOut(2);
  EXPECT_FLOAT_EQ(ScrEff_GetTask(fading)->tween.duration, tween) << "a released slot does not fade again";
  // The wait is bounded to 40 frames, so a fade that never finishes fails the next check instead
  // of looping forever.
  for (int32_t i = 0; i < 40 && rbScreenEffectGetWork()->slots[2].effect != nullptr; ++i) step();
  EXPECT_EQ(rbScreenEffectGetWork()->slots[2].effect, nullptr) << "emptied once the fade was done";
  EXPECT_NE(rbScreenEffectTakeSlot(&index), nullptr);
  // Slots 0, 1 and 3 still hold their effects, so the emptied slot 2 is the only one that can be
  // handed out.
  EXPECT_EQ(index, 2) << "and reused";

  rbScreenEffectMarkReleased(3);
  // Killing empties the slot at once, without waiting for a fade, and works even though the slot
  // can no longer be looked up.
  rbScreenEffectKill(3);
  EXPECT_EQ(rbScreenEffectGetWork()->slots[3].effect, nullptr) << "a released slot can be killed";
  EXPECT_EQ(rbScreenEffectGet(7), nullptr);
  rbScreenEffectKill(7);  // out of range: nothing
}

TEST_F(BattleField, CameraDefaultsAndKeepBehindTurnsOnlyPastThirtyDegrees) {
  ASSERT_TRUE(runBattle());
  RbCameraWork* w = rbCameraGetWork();
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->camera.zoom, 0.75f);
  EXPECT_FLOAT_EQ(w->camera.distanceFar, 10.0f);
  while (rbCameraIsMoving() || rbCameraIsTurning()) step();  // the move from the field view

  // A frame setting of 0 means that no common duration is set, so a duration of -1 falls back to
  // each movement's own default: 15 frames for the target and 20 for a turn. With the setting at 7
  // the same -1 gives 7.
  rbCameraSetMoveFrames(0.0f);
  rbCameraMoveTarget(1.0f, 1.0f, 1.0f, true, -1.0f);
  EXPECT_FLOAT_EQ(w->camera.targetX.duration, 15.0f);
  rbCameraTurnYaw(1.0f, -1.0f);
  EXPECT_FLOAT_EQ(w->camera.yawTurn.duration, 20.0f);
  rbCameraSetMoveFrames(7.0f);
  rbCameraTurnYaw(2.0f, -1.0f);
  EXPECT_FLOAT_EQ(w->camera.yawTurn.duration, 7.0f);

  RbCharaWork* hero = party(0);
  ASSERT_NE(hero, nullptr);
  hero->actor.rotation[1] = 0.5f;
  // Behind the hero is half a turn from the way it faces.
  const float behind = 0.5f + kBfPi;
  struct Case {
    float offDegrees;
    bool turns;
  };
  // The camera tolerates 30 degrees to either side; the cases sit one degree inside and one degree
  // outside that limit, on both sides.
  for (const Case& c : {Case{29.0f, false}, Case{-29.0f, false}, Case{31.0f, true}, Case{-31.0f, true}}) {
    // The old turn is cleared so that a target left by the previous case cannot pass for this
    // one's.
    w->camera.yawTurn = TweenCurve{};
    rpgCameraSetYaw(&w->camera, behind + bfRad(c.offDegrees));
    EXPECT_EQ(rbCameraKeepBehind(hero), c.turns) << c.offDegrees;
    if (!c.turns) continue;
    const float side = c.offDegrees > 0 ? 1.0f : -1.0f;
    // The turn does not go fully behind the hero but stops just inside the limit on the side it
    // came from. From 31 degrees it ends at 30 degrees less 0.01 radians, about 29.43, a turn of
    // some 1.6 degrees, and a second call would then find nothing to do.
    EXPECT_NEAR(w->camera.yawTurn.end, behind + side * (bfRad(30.0f) - 0.01f), 1e-4f) << c.offDegrees;
    EXPECT_NEAR(bfRad(29.43f), bfRad(30.0f) - 0.01f, 1e-3f);
  }
}

// Following is called again while the camera already moves, so a restart each time would keep the
// movement from ever arriving.
TEST_F(BattleField, FollowingTheSameActorAgainOnlyMovesTheEndPoint) {
  ASSERT_TRUE(runBattle());
  RbCameraWork* w = rbCameraGetWork();
  RbCharaWork* hero = party(0);
  ASSERT_TRUE(w != nullptr && hero != nullptr);
  rbCameraFollow(hero, true, false);
  EXPECT_EQ(w->followed, hero);
  // One frame lets the movement get under way, so that a restart would show as a time set back.
  step();
  const float time = w->camera.targetX.time;
  rpgActorSetPos(&hero->actor, 2.0f, 0.0f, -1.0f);
  rbCameraFollow(hero, true, false);
  EXPECT_FLOAT_EQ(w->camera.targetX.time, time) << "not restarted";
  // Only the goal changes, to the hero's new x of 2, while the time already spent is kept.
  EXPECT_FLOAT_EQ(w->camera.targetX.end, 2.0f);
  // A big unit pushes the camera back by its radius beyond half the near distance.
  RbCharaWork* slime = rbCharaGetEnemy(0);
  ASSERT_NE(slime, nullptr);
  slime->actor.radius = 2.5f;
  rbCameraFollow(slime, true, false);
  // Half the near distance of 3 is 1.5, so a radius of 2.5 sticks out by 1.0; with the fixed extra
  // of 1.0 the camera backs off by 2.0.
  EXPECT_FLOAT_EQ(w->offsetTo, 2.5f - 1.5f + 1.0f);
  EXPECT_TRUE(log.contains("battle camera: follows character", qv::LogLevel::Info));
}

TEST_F(BattleField, TheCollisionBuildCutsOneSetAFrameAroundTheMarkerAndEndsPrepared) {
  // The list is static because the query lambda captures nothing and can reach only variables with
  // static storage. It therefore has to be cleared by hand for a repeated run.
  static std::vector<std::pair<int32_t, float>> cuts;
  cuts.clear();
  RbCollisionQueries q;
  // Reports success with an empty set, which the build must accept as a finished cut and not try
  // again.
  q.cutSet = [](int32_t kind, float, float, float, float radius, RbTriangleSet* out, int32_t**) {
    cuts.emplace_back(kind, radius);
    *out = RbTriangleSet{};
    return true;
  };
  rbCollisionSetQueries(q);
  ASSERT_TRUE(runBattle());
  // The sample-like marker has radius 3: ground 10 + 2.5 + R, walls R, camera sets 12.5 + R.
  const std::vector<std::pair<int32_t, float>> want = {{0, 15.5f}, {1, 3.0f}, {2, 15.5f}, {3, 15.5f}};
  // Comparing the whole list fixes the order of the kinds and also proves that no set is cut
  // twice.
  EXPECT_EQ(cuts, want);
  EXPECT_EQ(rbCollisionGetWork()->state, 1);
  float y = 0.0f;
  EXPECT_FALSE(rbCollisionGround(0.0f, 0.0f, &y)) << "an empty ground answers nothing";
}

// A camera wall halfway between the target and the eye, facing both ways.
std::vector<CollisionTriangle> cameraWallBetween(const Vector3& t, const Vector3& e) {
  const Vector3 v{e.x - t.x, e.y - t.y, e.z - t.z};
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  const Vector3 n{v.x / l, v.y / l, v.z / l};
  // u = n x up, w = u x n: both across the view line.
  Vector3 u{-n.z, 0.0f, n.x};
  const float ul = std::sqrt(u.x * u.x + u.z * u.z);
  // The sideways vector is scaled to 5, and its cross product with the unit view direction keeps
  // that length, so the wall reaches 5 units each way from its middle.
  u = {u.x / ul * 5.0f, 0.0f, u.z / ul * 5.0f};
  const Vector3 w{(u.y * n.z - u.z * n.y), (u.z * n.x - u.x * n.z), (u.x * n.y - u.y * n.x)};
  const Vector3 c{t.x + n.x * l / 2, t.y + n.y * l / 2, t.z + n.z * l / 2};
  auto at = [&](float a, float b) { return Vector3{c.x + u.x * a + w.x * b, c.y + u.y * a + w.y * b, c.z + u.z * a + w.z * b}; };
  const Vector3 p0 = at(-1, -1), p1 = at(1, -1), p2 = at(1, 1), p3 = at(-1, 1);
  // Two triangles make the square, and each is listed again with its corners in reverse order so
  // that the wall also faces the other way. The fourth field stays zero.
  return {{p0, p1, p2, {}}, {p0, p2, p3, {}}, {p0, p2, p1, {}}, {p0, p3, p2, {}}};
}

TEST_F(BattleField, ACameraWallBetweenTargetAndEyePullsTheEyeInFrontAndTheCameraEasesBackWhenItIsGone) {
  RbCollisionQueries q;
  // Only the camera distance uses the dungeon's real query; the sets themselves are filled by hand
  // below.
  q.cameraDistance = rdCollisionBattleCameraDistance;
  rbCollisionSetQueries(q);
  ASSERT_TRUE(runBattle());
  RbCollisionWork* w = rbCollisionGetWork();
  ASSERT_NE(w, nullptr);
  while (rbCameraIsMoving() || rbCameraIsTurning()) step();  // the move from the field view
  step();
  const float unblocked = gameCoreGetCameraDistance();
  // The distance runs from 3 to 10 and the default zoom of 0.75 picks 3 + 7 x 0.75 = 8.25.
  EXPECT_NEAR(unblocked, 3.0f + 7.0f * 0.75f, 1e-3f) << "nothing in the way";
  const Vector3 t{gameCoreGetCameraTargetX(), gameCoreGetCameraTargetY(), gameCoreGetCameraTargetZ()};
  Vector3 e{};
  gameCoreGetCameraEye(&e.x, &e.y, &e.z);
  std::vector<CollisionTriangle> wall = cameraWallBetween(t, e);
  // The camera set (set 3) alone; the others stay empty. The test's array is not the battle's to free.
  w->cameraB = RbTriangleSet{static_cast<int32_t>(wall.size()), reinterpret_cast<float*>(wall.data())};
  // Empties the borrowed set on every way out of the test. It is declared after the wall and so
  // destroyed before it, which means the battle is never left pointing at freed triangles when
  // TearDown ends it.
  struct Unlend {
    RbTriangleSet* set;
    ~Unlend() { *set = RbTriangleSet{}; }
  } unlend{&w->cameraB};
  step();
  const float held = gameCoreGetCameraDistance();
  // The wall stands at half of 8.25, about 4.13, so the eye has to settle between roughly 3.63 and
  // 4.13.
  EXPECT_LT(held, unblocked / 2.0f) << "in front of the wall";
  EXPECT_GT(held, unblocked / 2.0f - 0.5f) << "by about the eye sphere's radius";
  step();
  // A second frame with the same wall must give the same distance; otherwise the camera would
  // creep or tremble in front of it.
  EXPECT_NEAR(gameCoreGetCameraDistance(), held, 1e-3f) << "held there while the wall stands";
  // The wall moves off the view line; the set still holds it.
  for (CollisionTriangle& tri : wall)
    for (Vector3* p : {&tri.a, &tri.b, &tri.c}) p->x += 100.0f;
  step();
  const float first = gameCoreGetCameraDistance();
  // The first frame after the wall is gone lies strictly between the held distance and the full
  // one: the camera has started to move but has not arrived.
  EXPECT_LT(first, unblocked - 0.5f) << "a far move out eases, it does not jump";
  EXPECT_GT(first, held);
  // With the frame above this makes 26 frames, enough for an ease of 20 to run out.
  for (int32_t i = 0; i < 25; ++i) step();
  EXPECT_NEAR(gameCoreGetCameraDistance(), unblocked, 1e-3f) << "back out after the 20-frame ease";
}

TEST_F(BattleField, WithoutTheDungeonsCollisionTheBuildFinishesInItsFirstRunWithEmptySets) {
  // The battle is started by hand instead of through runBattle, because the test has to catch the
  // collision work as soon as it appears, before the battle reaches its main state.
  rbMainSetParts(parts);
  ASSERT_TRUE(rpgCoreStartBattle(1, 1, &encounter, 0, false));
  RbCollisionWork* w = nullptr;
  for (int32_t i = 0; i < 100 && w == nullptr; ++i) {
    step();
    w = rbCollisionGetWork();
  }
  ASSERT_NE(w, nullptr);
  step();
  // The mask 0x1e is binary 11110, one bit for each of the four sets; bit 0 is left out of the
  // comparison.
  EXPECT_EQ(w->flags & 0x1eu, 0x1eu) << "all four sets done in its first run";
  EXPECT_EQ(w->state, 1);
  EXPECT_EQ(gtfGetManager()->GetTaskState(rbMainGetSubTasks()[kRbTaskCollision]), 2) << "disabled: prepared";
  for (const RbTriangleSet* s : {&w->ground, &w->walls, &w->cameraA, &w->cameraB}) EXPECT_EQ(s->count, 0);
}

TEST_F(BattleField, ActorsArePushedApartAndASeparationOffLeavesThemOverlapping) {
  ASSERT_TRUE(runBattle());
  RbCharaWork* a = party(0);
  RbCharaWork* b = party(1);
  ASSERT_TRUE(a != nullptr && b != nullptr);
  // Two radii of 0.5 need a distance of 1.0, and the actors are placed only 0.3 apart.
  a->actor.radius = b->actor.radius = 0.5f;
  rpgActorSetPos(&b->actor, 0.0f, 0.0f, 0.0f);
  rpgActorSetPos(&a->actor, 0.3f, 0.0f, 0.0f);
  EXPECT_TRUE(rbCollisionTestAt(a, 0.3f, 0.0f));
  // While the flag is set the push reports that it moved nobody, even though the actors overlap.
  // It is cleared again before the real push.
  rbCollisionSetFlags(kRbCollisionNoSeparation, true);
  EXPECT_FALSE(rbCollisionPushActors(a, false));
  rbCollisionSetFlags(kRbCollisionNoSeparation, false);
  EXPECT_TRUE(rbCollisionPushActors(a, false));
  float x = 0.0f, y = 0.0f, z = 0.0f;
  rpgActorGetPos(&a->actor, &x, &y, &z);
  // The actor passed in is moved, from x = 0.3 out to x = 1.0 in the direction it already stood;
  // the one at the origin serves as the fixed point.
  EXPECT_NEAR(x, 1.0f, 1e-5f) << "out to the summed radii along the line between them";
  EXPECT_NEAR(z, 0.0f, 1e-5f);
  // Actors that just touch do not count as overlapping, so a pushed actor is not pushed again.
  EXPECT_FALSE(rbCollisionTestAt(a, 1.0f, 0.0f));
  EXPECT_FALSE(rbCollisionIsFree(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST_F(BattleField, GroundDisplaysBeyondTheFourthAndCursorTargetsBeyondFourteenAreIgnored) {
  ASSERT_TRUE(runBattle());
  EXPECT_TRUE(rbGroundIsReady());
  // Displays are numbered 0 to 3, so 4 is the first index past the end. The calls that return
  // nothing must simply leave such an index alone.
  EXPECT_FALSE(rbGroundShowCircle(4, 0.0f, 0.0f, 0.0f, 1.0f, false));
  EXPECT_FALSE(rbGroundIsShown(4));
  rbGroundHide(4, 1);
  rbGroundSetCentre(-1, 0.0f, 0.0f, 0.0f);

  RbCharaWork* hero = party(0);
  RbCharaWork* slime = rbCharaGetEnemy(0);
  ASSERT_TRUE(hero != nullptr && slime != nullptr);
  g_acting = hero;
  struct Case {
    int32_t listed;   // actors the turn lists
    int32_t reports;  // the count it reports
    int32_t lit;      // target cursors that show
  };
  // The last case reports 40 targets to a list with room for 14. The cursor must limit the count
  // itself, or it would read entries the hook never wrote.
  for (const Case& c : {Case{14, 14, 14}, Case{2, 2, 2}, Case{14, 40, 14}}) {
    // The same enemy fills each entry, since the cursors are counted by list entry and not by
    // distinct actor.
    g_targets.assign(static_cast<size_t>(c.listed), slime);
    g_targetCount = c.reports;
    rbCursorShow(true);
    step();
    const RbCursorWork* w = rbCursorGetWork();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->state, 2);
    EXPECT_GT(w->select.alpha, 0.0f);
    int32_t lit = 0;
    for (const JsWorkRoot& t : w->targets) lit += t.alpha > 0.0f ? 1 : 0;
    EXPECT_EQ(lit, c.lit) << c.listed << " listed, " << c.reports << " reported";
  }
  // Hiding is not immediate: the cursor fades first, and only then does its state return to 0 and
  // its sub-task become disabled.
  rbCursorShow(false);
  for (int32_t i = 0; i < 20; ++i) step();
  EXPECT_EQ(rbCursorGetWork()->state, 0) << "hidden after its fade-out";
  EXPECT_EQ(gtfGetManager()->GetTaskState(rbMainGetSubTasks()[kRbTaskCursor]), 2);
}

// A circle area shows its size plus the reach around the given centre; the arena-wide circle shows
// the arena itself around its centre; a grid shows the acting unit's circle in block mode with the
// grid's cells; no area shows nothing.
class BattleGround : public qvtest::BattleRunKit {};

TEST_F(BattleGround, SkillAreasShowAsCirclesTheArenaOrBlockGridsOnTheGround) {
  parts.hudCreate = nullptr;  // without an interface the displays show
  parts.turnCurrentActor = [] { return rbCharaGetPartyBySlot(0); };
  ASSERT_TRUE(start(qvtest::makeEncounter({{{101, 1, 1, 0}}})));
  ASSERT_TRUE(until([] { return inState(kRbMainRun); }));
  auto* ground = static_cast<RbGroundWork*>(rbSubTaskWork(kRbTaskGroundArea));
  ASSERT_NE(ground, nullptr);
  std::string why;
  // The ground script is loaded straight into the running display's work, so the checks below can
  // read the values the display hands to its script threads.
  ASSERT_TRUE(qvtest::loadGroundScript(ground, why)) << why;
  step();
  ASSERT_FALSE(stcm2LoaderIsFailed(ground->script));
  ASSERT_TRUE(stcm2LoaderIsSettled(ground->script));
  ASSERT_EQ(ground->ready, 1);
  ASSERT_NE(hero(), nullptr);
  // The hero's radius is set to a value that no area uses, so the grid case can show that its
  // circle comes from the acting unit.
  hero()->actor.radius = 0.75f;
  float mx = 0.0f, my = 0.0f, mz = 0.0f, arena = 0.0f;
  ASSERT_TRUE(rpgCoreGetBattleMarker(&mx, &my, &mz, &arena));

  DbSkillArea circle;
  circle.kind = DbSkillAreaKind::Circle;
  circle.radius = 0.5f;
  DbSkillArea wide = circle;
  wide.radius = 10.0f;
  // The radius of 10 set beside this mark must not appear in the result; the arena's own radius
  // and centre replace it.
  wide.arenaWide = 1;
  DbSkillArea grid;
  grid.kind = DbSkillAreaKind::Grid;
  // Two neighbouring cells in one row, the middle one of 15 and the next, make the pattern
  // lopsided, so a mix-up of rows and columns is noticed below.
  grid.grid[7][7] = grid.grid[7][8] = 1;
  const DbSkillArea none;
  const struct {
    const char* name;
    const DbSkillArea* area;
    bool shown;
    float radius, x, z;
    int32_t blockMode;
  } kCases[] = {{"circle", &circle, true, 2.5f, 2.0f, 1.0f, 0},
                {"arena-wide circle", &wide, true, arena, 0.0f, 0.0f, 0},
                {"grid", &grid, true, 0.75f, 2.0f, 1.0f, 1},
                {"no area", &none, false, 0.0f, 0.0f, 0.0f, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a hidden display; otherwise the last case could still see the one
    // shown before it.
    rbGroundHide(3, 0);
    step();
    // The point is (2, 0.25, 1), the reach 2 and the rotation 0.5 radians. The plain circle
    // therefore gets a radius of 0.5 + 2 = 2.5.
    EXPECT_EQ(rbGroundShowBlocks(3, 2.0f, 0.25f, 1.0f, 2.0f, 0.5f, c.area), c.shown);
    EXPECT_EQ(rbGroundIsShown(3), c.shown);
    if (!c.shown) continue;
    const int32_t t = ground->threads[3];
    ASSERT_GE(t, 0);
    auto f = [&](int32_t v) { return qvtest::groundThreadFloat(ground, t, v); };
    EXPECT_EQ(static_cast<int32_t>(*stcm2LoaderGetThreadVar(ground->script, t, 0)), 3);
    EXPECT_EQ(static_cast<int32_t>(*stcm2LoaderGetThreadVar(ground->script, t, 1)), c.blockMode);
    EXPECT_FLOAT_EQ(f(7), c.radius);
    EXPECT_FLOAT_EQ(f(4), c.x);
    EXPECT_FLOAT_EQ(f(5), 0.25f);
    EXPECT_FLOAT_EQ(f(6), c.z);
    if (c.blockMode == 0) continue;
    const auto* cells = static_cast<const int32_t*>(stcm2LoaderFindGlobal(ground->script, "RB_GroundArea_BlockData"));
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells[7 * 15 + 7], 1);
    EXPECT_EQ(cells[7 * 15 + 8], 1);
    // If rows and columns were swapped, the second cell would land here, at row 8 and column 7,
    // instead of at row 7 and column 8.
    EXPECT_EQ(cells[8 * 15 + 7], 0);
    EXPECT_EQ(*static_cast<const int32_t*>(stcm2LoaderFindGlobal(ground->script, "nWidthMax")), 15);
    float rot = 0.0f;
    // The script's global arrives as untyped memory, so its bytes are copied into a float. The
    // expected value is 0.5 radians x 180 / pi, about 28.65 degrees.
    std::memcpy(&rot, stcm2LoaderFindGlobal(ground->script, "fCharaRot"), sizeof rot);
    EXPECT_NEAR(rot, 28.647895f, 1e-4f) << "degrees";
  }
}

TEST_F(BattleField, SceneObjectsNestTheirSuspensionsAndAreReleasedByKind) {
  ASSERT_TRUE(runBattle());
  RbCharaWork* hero = party(0);
  ASSERT_NE(hero, nullptr);
  qvtest::FakeModel* body = qvtest::FakeModelLayer::model(rpgUnitGetModel(hero->actor.unit, 2));
  ASSERT_NE(body, nullptr);

  // Just three entries, so the hero, the task and one more actor fill the list and the refusal of
  // a fourth object can be tested.
  RpgSceneObjectEntry entries[3];
  RpgSceneObjectList list;
  rpgEventObjectsInit(&list, entries, 3);
  EXPECT_TRUE(rpgEventObjectsAddActorRef(&list, hero));
  // Adding a known object again counts as a success but uses no further entry; two entries would
  // hide and show the same hero twice.
  EXPECT_TRUE(rpgEventObjectsAddActorRef(&list, hero));
  int32_t used = 0;
  for (const RpgSceneObjectEntry& e : entries) used += e.object != nullptr ? 1 : 0;
  EXPECT_EQ(used, 1) << "registered twice, one entry";
  PruvTask* task = gtfGetManager()->CreateTask(nullptr, 0, "SceneTask", 0, 1, qvtest::battleKitFakeTask, nullptr);
  // The list keeps the address of the handle and not just the task, which is how the release can
  // set the caller's handle to null. The handle must outlive the list's use of it.
  EXPECT_TRUE(rpgEventObjectsAddTask(&list, &task));
  EXPECT_TRUE(body->visible);

  rpgEventSceneBegin(&list, false);
  // Two begins need two ends: objects come back only when the last open scene ends, so an inner
  // scene cannot reveal what an outer one still hides.
  rpgEventSceneBegin(&list, false);
  EXPECT_FALSE(body->visible);
  EXPECT_EQ(gtfGetManager()->GetTaskState(task), 2);
  rpgEventSceneEnd(&list, false);
  EXPECT_FALSE(body->visible) << "one end of two";
  rpgEventSceneEnd(&list, false);
  EXPECT_TRUE(body->visible);
  EXPECT_EQ(gtfGetManager()->GetTaskState(task), 4);

  int32_t other = 0;
  EXPECT_TRUE(rpgEventObjectsAddActor(&list, &party(1)->actor));
  // The address only has to differ from those already listed; with no entry free the call is
  // refused.
  EXPECT_FALSE(rpgEventObjectsAddTask(&list, reinterpret_cast<PruvTask**>(&other))) << "full";
  rpgEventSceneBegin(&list, false);
  // Releasing during an open scene does not undo the hiding: the model stays invisible, the task
  // is killed, and each entry is emptied.
  rpgEventObjectsRelease(&list);
  EXPECT_FALSE(body->visible);
  EXPECT_EQ(task, nullptr) << "the task was killed and its handle cleared";
  for (const RpgSceneObjectEntry& e : entries) EXPECT_EQ(e.object, nullptr);
}

// Hiding the actors takes the arena (the field world among the scene objects), the wall marker and
// the shadows with them; a fallen actor lying on the ground keeps its count; hides nest.
TEST_F(BattleField, HidingTheActorsTakesTheArenaAndTheirShadowsAwayAndShowingBringsThemBack) {
  ASSERT_TRUE(runBattle());
  RpgWorld* world = rpgCoreGetWorld();
  ASSERT_NE(world, nullptr);
  EXPECT_TRUE(rbDrawContains(world)) << "placed with the actors";
  RbCharaWork* hero = party(0);
  ASSERT_NE(hero, nullptr);
  qvtest::FakeModel* body = qvtest::FakeModelLayer::model(rpgUnitGetModel(hero->actor.unit, 2));
  ASSERT_NE(body, nullptr);
  RbCharaWork* foe = rbCharaGetEnemy(0);
  ASSERT_NE(foe, nullptr);
  // Both flags are set before the first hide, because they decide whether this actor's shadow
  // count is touched.
  foe->flags |= kRbCharaKnockedOut | kRbCharaLying;
  // The marker is faded in first, so that the hide has something to take back.
  rbCollisionAreaFade(true);

  rbMainShowActors(false);
  EXPECT_FALSE(rbDrawContains(world));
  EXPECT_FALSE(body->shadow);
  EXPECT_EQ(hero->shadowHide, 1);
  EXPECT_EQ(foe->shadowHide, 0) << "a fallen actor lying on the ground is left as it is";
  EXPECT_FLOAT_EQ(rbCollisionGetWork()->fade.end, 0.0f) << "the wall marker goes at once";
  rbMainShowActors(false);
  // Each hide adds one to the hero's count, and its shadow returns only when as many shows have
  // brought it back to 0.
  EXPECT_EQ(hero->shadowHide, 2);

  rbMainShowActors(true);
  // The arena returns with the first show, although the hero's count is still 1; only the shadows
  // wait for the second.
  EXPECT_TRUE(rbDrawContains(world));
  EXPECT_FALSE(body->shadow) << "one hide still stands";
  rbMainShowActors(true);
  EXPECT_EQ(hero->shadowHide, 0);
  EXPECT_TRUE(body->shadow);
}

TEST(BattleParts, PathTablesFormatValuesAndRefuseWhatLiesOutsideTheirRanges) {
  // One row asks either the animation table or the part table for a kind and a value. Values are
  // limited per kind: part kind 23 accepts 1 but refuses 2, and animation kind 2 turns its last
  // value, 2, into level3.
  struct Case {
    bool anim;
    int32_t kind;
    int32_t value;
    const char* path;  // null: refused
  };
  const Case cases[] = {
      {false, 15, 0, "/BATTLE/PARTS/VS/SGem01/main.CL3"},
      {false, 30, 71, "/BATTLE/PARTS/VS/assist/chara071.tid"},
      {false, 4, 0, "/BATTLE/PARTS/SBossM/main.CL3"},
      {false, 23, 1, "/BATTLE/PARTS/VS/escape/tex01.tid"},
      {false, 23, 2, nullptr},
      {false, 26, 37, "/BATTLE/PARTS/VS/ap_gauge37.tid"},
      {false, 31, 0, nullptr},
      {false, -1, 0, nullptr},
      {true, 2, 2, "/BATTLE/PARTS/ANM/Hit/level3.ssa"},
      {true, 2, 3, nullptr},
      {true, 8, 5, "/BATTLE/PARTS/VS/combo/battle_tdamage.ssa"},
      {true, 10, 14, "/BATTLE/PARTS/VS/assist/cutin_shikakuline02_end.ssa"},
      {true, 10, 15, nullptr},
      {true, 11, 0, nullptr},
  };
  for (const Case& c : cases) {
    char buffer[256] = "untouched";
    int32_t volume = -1;
    // A refused request returns false, and its buffer and volume are then not looked at, since
    // only a successful call promises to fill them.
    const bool ok = c.anim ? rbAnimPath(c.kind, c.value, &volume, buffer, sizeof buffer)
                           : rbPartPath(c.kind, c.value, &volume, buffer, sizeof buffer);
    EXPECT_EQ(ok, c.path != nullptr) << c.anim << " " << c.kind << " " << c.value;
    if (ok) {
      EXPECT_STREQ(buffer, c.path);
      EXPECT_EQ(volume, 1);
    }
  }
  EXPECT_EQ(rbPartLoaderOf(8), kRbPartWork);
  EXPECT_EQ(rbPartLoaderOf(11), kRbPartScript);
  EXPECT_EQ(rbPartLoaderOf(30), kRbPartTexture);
  // Kind 31 has no path in the table above either, so the load gives null.
  EXPECT_EQ(rbLoadParts(31, 0), nullptr);
}

TEST(BattleParts, AUnitListKeepsOneEntryAnActorAndNeverWritesPastItsArray) {
  // The array has four entries but the list is told of three, so the last one shows whether
  // anything was written past the limit.
  int32_t array[4] = {0, 0, 0, 0};
  int32_t guard = 12345;  // what lies after the array must stay
  (void)guard;
  int32_t count = 0;
  EXPECT_EQ(rbFxListAdd(&count, array, 3, 40), 0);
  EXPECT_EQ(rbFxListAdd(&count, array, 3, 41), 1);
  EXPECT_EQ(rbFxListAdd(&count, array, 3, 40), 0) << "the same actor again: its position";
  EXPECT_EQ(count, 2);
  EXPECT_EQ(rbFxListAdd(&count, array, 3, 42), 2);
  EXPECT_EQ(rbFxListAdd(&count, array, 3, 43), -1) << "full";
  EXPECT_EQ(array[3], 0);
  // The count lives in memory that a script can change, so it cannot be relied on as an index. A
  // count above the limit is treated as a full list and nothing is written.
  count = 1000;  // a count the script wrote past its array
  EXPECT_EQ(rbFxListAdd(&count, array, 3, 44), -1);
  EXPECT_EQ(array[3], 0);
  count = -5;
  // A negative count is taken as an empty list: the actor goes to position 0 and the count becomes
  // 1.
  EXPECT_EQ(rbFxListAdd(&count, array, 3, 45), 0);
  EXPECT_EQ(count, 1);
}

}  // namespace bftest
