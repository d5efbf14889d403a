/*
 * Keeps the camera out of geometry and fades whatever its eye has entered. Each update follows the
 * player, blends in the camera overrides, sweeps a sphere from target to eye against ground,
 * camera-model and roof triangles in that order, shortens the result further for gimmick
 * cylinders, and only then judges the fades by the eye that results. The triangle work goes down
 * from the distance function through one pass per set to jobs on up to three threads, which write
 * to a shared static job array. Gimmicks and dungeon objects are reached only through the hooks,
 * and a null hook skips that part.
 */
#include "game/dungeon/CameraCollision.h"

#include <cmath>

#include "game/battle/OrbitCamera.h"
#include "game/core/GameCore.h"
#include "game/dungeon/CollisionGeometry.h"
#include "game/dungeon/DungeonCamera.h"
#include "game/dungeon/DungeonCollision.h"
#include "game/dungeon/DungeonMain.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgDungeon.h"
#include "runtime/util/Tween.h"
#include "sources/kernel/ConsoleServices.h"

namespace camcol {

RdCameraHooks g_hooks;

// Static like the jobs of one pass: passes never overlap.
CameraMapJob g_jobs[3];

Vector3 sub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 add(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 mul(const Vector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float len(const Vector3& a) { return static_cast<float>(std::sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z)); }

Vector3 cameraTarget() { return {gameCoreGetCameraTargetX(), gameCoreGetCameraTargetY(), gameCoreGetCameraTargetZ()}; }
Vector3 cameraEye() {
  Vector3 e{};
  gameCoreGetCameraEye(&e.x, &e.y, &e.z);
  return e;
}

// The eye on the line from the target through the old eye, at distance d.
Vector3 eyeAt(const Vector3& target, const Vector3& eye, float d) {
  // With the eye exactly on the target there is no direction to scale, so the eye is returned as
  // it is instead of dividing by zero.
  const Vector3 v = sub(eye, target);
  const float l = len(v);
  return l > 0.0f ? add(target, mul(v, d / l)) : eye;
}

}  // namespace camcol

void rdCollisionSetCameraHooks(const RdCameraHooks& hooks) { camcol::g_hooks = hooks; }
const RdCameraHooks& rdCollisionGetCameraHooks() { return camcol::g_hooks; }

int32_t rpgCollisionCameraMapJob(void* arg) {
  auto* job = static_cast<CameraMapJob*>(arg);
  if (job == nullptr || job->triangles == nullptr) return 0;
  // Target and eye are copied before the loop because a hit overwrites job->eye; every triangle
  // must be tested against the full original sweep, not the shortened one.
  const Vector3 t = job->target;
  const Vector3 e = job->eye;
  const Vector3 motion = camcol::sub(e, t);
  for (int32_t i = 0; i < job->count; ++i) {
    const CollisionTriangle& tri = job->triangles[i];
    Vector3 n{};
    if (!geoTriangleNormal(tri, &n)) continue;
    Vector3 centre{};
    if (geoSweepSphereTriangle(0, t, e, motion, kCameraSweepRadius, tri, n, kRpgCollisionSkin, 0, 0.0f, &centre,
                               nullptr, nullptr, nullptr, nullptr) == kGeoContactNone)
      continue;
    // The distance runs from the target to the sphere's centre at contact, not to the surface, so
    // the eye can sit at that centre without touching the triangle. On a tie the later triangle
    // wins.
    const float w = camcol::len(camcol::sub(centre, t));
    if (w <= job->distance) {
      job->distance = w;
      job->eye = centre;
    }
  }
  return 0;
}

// Both `eye` and `best` are read and written: a hit replaces them only when it is no farther than
// the best so far, so one call's result can feed the next set's.
int32_t rpgCollisionCameraPass(const Vector3& target, Vector3* eye, float* best, const CollisionTriangle* triangles,
                               int32_t count, bool split) {
  using namespace camcol;
  if (eye == nullptr || best == nullptr || triangles == nullptr || count < 1) return 0;
  for (CameraMapJob& j : g_jobs) j = CameraMapJob{};
  // The last job takes the remainder: 10 triangles go out as 3, 3 and 4. With fewer than three the
  // share would be 0, so the first job takes them all and the loop ends at the second.
  int32_t share = split ? count / 3 : count;
  if (share < 1) share = count;
  int32_t run = 0;
  UltThread threads[3];
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t first = k * share;
    if (first >= count) break;
    const int32_t n = k == 2 ? count - 2 * share : share;
    if (k == 2 && n < 1) break;
    CameraMapJob& j = g_jobs[k];
    j.target = target;
    j.eye = *eye;
    j.triangles = triangles + first;
    j.count = first + n > count ? count - first : n;
    j.distance = kCameraMapNone;
    if (ultThreadCreate(&threads[k], "collision camera map", rpgCollisionCameraMapJob, &j, nullptr, 0, nullptr,
                        nullptr) < 0) {
      // A job the thread layer refuses runs here: the result must not depend on how jobs are run.
      rpgCollisionCameraMapJob(&j);
    }
    j.threadId = k + 1;
    ++run;
  }
  // Every job must be finished before the merge reads its distance and eye, and before the static
  // array is used again.
  for (int32_t k = 0; k < run; ++k) ultThreadJoin(&threads[k], nullptr);
  for (int32_t k = 0; k < run; ++k) {
    const CameraMapJob& j = g_jobs[k];
    if (j.distance != kCameraMapNone && j.distance <= *best) {
      *best = j.distance;
      *eye = j.eye;
    }
  }
  return run;
}

// Distances from 1000 up count as no hit, which covers the 10000 "none" value. Example: a ground
// hit at 4.0 makes the current distance 3.999 and restarts the search from there; a roof hit at
// 2.5 then returns 2.499, while no further hit returns 3.999.
float rpgCollisionCameraDistance(const Vector3& target, const Vector3& eye, float current,
                                 const CollisionTriangleSet sets[3], bool split, float* groundHit) {
  using namespace camcol;
  Vector3 e = eye;
  float best = kCameraMapNone;
  for (int32_t s = 0; s < 3; ++s) {
    if (sets[s].triangles == nullptr || sets[s].count < 1) continue;
    rpgCollisionCameraPass(target, &e, &best, sets[s].triangles, sets[s].count, split);
    if (s == 0 && best < 1000.0f) {
      // The ground pulls the camera in at once; the other sets start from there.
      current = best - 0.001f;
      if (groundHit != nullptr) *groundHit = current;
      // The new eye is placed on the original line, not at the contact centre, so the later sweeps
      // keep the camera's direction. Best is reset so that it holds only hits of the later sets.
      e = eyeAt(target, eye, current);
      best = kCameraMapNone;
    }
  }
  return best < 1000.0f ? best - 0.001f : current;
}

void rpgCollisionCameraMap(RpgCamera* camera, const CollisionTriangle* ground, int32_t groundCount,
                           const CollisionTriangle* cameraSet, int32_t cameraCount, const CollisionTriangle* roof,
                           int32_t roofCount, float* out) {
  (void)camera;
  using namespace camcol;
  // The casts only satisfy the set type's non-const pointer; the pass and its jobs read the
  // triangles and never write them.
  const CollisionTriangleSet sets[3] = {{groundCount, const_cast<CollisionTriangle*>(ground)},
                                        {cameraCount, const_cast<CollisionTriangle*>(cameraSet)},
                                        {roofCount, const_cast<CollisionTriangle*>(roof)}};
  // The negative start value tells "ground not hit" apart from a distance, so the game camera is
  // written at once only after a ground hit. The final distance goes to `out` and is left to the
  // caller to apply.
  float groundHit = -1.0f;
  const float d =
      rpgCollisionCameraDistance(cameraTarget(), cameraEye(), gameCoreGetCameraDistance(), sets, true, &groundHit);
  if (groundHit >= 0.0f) gameCoreSetCameraDistance(groundHit);
  if (out != nullptr) *out = d;
}

bool rpgCollisionEyeInCylinder(const Vector3& base, float radius, float height, const Vector3& target,
                               const Vector3& eye) {
  (void)target;
  const float dx = eye.x - base.x, dz = eye.z - base.z;
  const float r = radius + 0.5f;
  // Comparing squares saves a root. With radius 0.5 the limit is 1.0, and an eye exactly 1.0 away
  // counts as outside.
  return dx * dx + dz * dz < r * r && eye.y >= base.y && eye.y <= base.y + height + 0.5f;
}

int32_t rpgCollisionOccluderRule(const Vector3& eye, const Vector3& p, float radius, float height,
                                 const Vector3* player, bool battle) {
  // The body test comes first, so an actor around the eye reports inside even when it is also out
  // of range. The range test is skipped in battle or without a player position.
  const float dx = eye.x - p.x, dz = eye.z - p.z;
  const float r = radius + 0.5f;
  if (dx * dx + dz * dz < r * r && eye.y >= p.y && eye.y <= p.y + height + 0.5f) return kOccluderInside;
  if (player != nullptr && !battle && camcol::len(camcol::sub(p, *player)) > kCameraEnemyShowRange)
    return kOccluderFar;
  return kOccluderShown;
}

bool rpgCollisionFadeOccluder(const Vector3& target, const Vector3& eye, RpgActor* actor) {
  (void)target;
  if (actor == nullptr) return false;
  RpgActor* player = rdPlayerGetActor();
  Vector3 at{};
  if (player != nullptr && player != actor) at = rpgCollisionActorPos(player);
  // The player is passed as null when he is the actor himself, so he can be hidden only by the eye
  // entering him, not by range. The return value is true for that case alone, although a far actor
  // is faded out too.
  const int32_t rule = rpgCollisionOccluderRule(eye, rpgCollisionActorPos(actor), actor->radius, actor->height,
                                                player != nullptr && player != actor ? &at : nullptr,
                                                rpgCoreIsBattleActive());
  rpgActorFade(actor, rule == kOccluderShown, false);
  return rule == kOccluderInside;
}

float rdCameraGimmickDistance(const Vector3& target, const Vector3& eye, float dist, const Vector3& base, float radius,
                              float height) {
  using namespace camcol;
  // Height only switches the test off when it is zero; the cylinder itself has no top or bottom
  // here.
  if (!(radius > 0.0f) || height == 0.0f) return dist;
  // Ray E + D t against the infinite upright cylinder through the base (x and z only).
  const Vector3 d = sub(target, eye);
  const float ox = eye.x - base.x, oz = eye.z - base.z;
  const float a = d.x * d.x + d.z * d.z;
  const float b = 2.0f * (ox * d.x + oz * d.z);
  const float c = ox * ox + oz * oz - radius * radius;
  // A target straight above or below the eye gives a ray without x and z extent, and the quadratic
  // would divide by zero.
  if (!(a > 0.0f)) return dist;
  const float disc = b * b - 4.0f * a * c;
  if (disc < 0.0f) return dist;
  const float root = std::sqrt(disc);
  // The near root is the entry point. It is negative when the eye already stands inside, and then
  // the exit point is used. Example: eye x 10, target x 0, base x 4, radius 1 give a 100, b -120,
  // c 35 and root 20, so t is 0.5, the hit lies at x 5 and the distance becomes 5.
  float t = (-b - root) / (2.0f * a);
  if (t < 0.0f) t = (-b + root) / (2.0f * a);
  if (t < 0.0f) return dist;
  // t counts in units of the eye-to-target vector, and is compared with that vector's length.
  const float l = len(d);
  if (t > l) return dist;
  const Vector3 h = add(eye, mul(d, t));
  // The result is taken only when it is shorter than `dist`, so running several gimmicks in turn
  // can shorten the camera but never lengthen it.
  if (len(sub(h, eye)) <= dist && len(sub(target, h)) < dist) return len(sub(target, h));
  return dist;
}

void rdCollisionObjectFade(TweenCurve* fade, bool shown) {
  if (fade == nullptr) return;
  // The new curve starts from the present value, so a reversal halfway does not jump. Testing the
  // curve's end instead of its value lets this be called every frame without restarting a fade
  // already under way.
  const float v = tweenGetValue(*fade);
  if (!shown && fade->end > 0.5f) {
    *fade = TweenCurve{kTweenEaseOut, v, 0.0f, 0.0f, 6.0f, 0.0f};
  } else if (shown && fade->end < 0.5f) {
    *fade = TweenCurve{kTweenEaseOut, v, 1.0f, 0.0f, 15.0f, 0.0f};
  }
}

void rdCollisionUpdateCamera(CollisionWork* w) {
  using namespace camcol;
  RpgActor* player = rdPlayerGetActor();
  RdCameraWork* cw = rdCameraGetWork();
  if (w == nullptr || player == nullptr || cw == nullptr) return;
  rdCameraFollowActor(player);
  RpgCamera& cam = cw->camera;
  const float v = tweenGetValue(cam.overrideBlend);
  if (v > 0.0f) {
    if (cam.overrideTarget != 0) {
      const Vector3 t = cameraTarget();
      gameCoreSetCameraTarget(t.x + (cam.override[0] - t.x) * v, t.y + (cam.override[1] - t.y) * v,
                              t.z + (cam.override[2] - t.z) * v);
    }
    if (cam.overrideAngles != 0) {
      const float now[3] = {gameCoreGetCameraPitch(), gameCoreGetCameraYaw(), gameCoreGetCameraRoll()};
      float blended[3];
      for (int i = 0; i < 3; ++i) {
        // Example: now -3.0 and stored 3.0 differ by 6.0, so stored becomes -3.283 and the camera
        // turns by -0.283 instead of nearly a full circle.
        float stored = cam.override[3 + i];
        // Blend the short way round.
        if (stored - now[i] > 3.14159265f) stored -= 6.2831853f;
        if (now[i] - stored > 3.14159265f) stored += 6.2831853f;
        blended[i] = now[i] + (stored - now[i]) * v;
      }
      gameCoreSetCameraPitch(blended[0]);
      gameCoreSetCameraYaw(blended[1]);
      gameCoreSetCameraRoll(blended[2]);
    }
    if (cam.overrideDistance != 0) {
      const float d = gameCoreGetCameraDistance();
      gameCoreSetCameraDistance(d + (cam.override[6] - d) * v);
    }
  }
  if (cam.collisionOff == 0) {
    float dist = gameCoreGetCameraDistance();
    rpgCollisionCameraMap(&cam, w->ground.triangles, w->ground.count, w->camera.triangles, w->camera.count,
                          w->roof.triangles, w->roof.count, &dist);
    if (g_hooks.gimmicks != nullptr) {
      RdCameraCylinder g[32];
      const int32_t n = g_hooks.gimmicks(g, 32);
      // Target and eye are read after the triangle passes, because a ground hit has already
      // changed the camera's distance.
      const Vector3 t = cameraTarget(), e = cameraEye();
      for (int32_t i = 0; i < n && i < 32; ++i) dist = rdCameraGimmickDistance(t, e, dist, g[i].base, g[i].radius, g[i].height);
    }
    rdCameraSetDistance(dist);
  }
  // The fades run even with collision switched off, and read the camera again after the distance
  // was set.
  const Vector3 t = cameraTarget(), e = cameraEye();
  for (int32_t i = 0; i < kRdEnemySlots; ++i)
    if (RpgActor* a = rdEnemyGetActor(i)) rpgCollisionFadeOccluder(t, e, a);
  if (g_hooks.object != nullptr) {
    for (int32_t i = 0; i <= 100; ++i) {
      RdCameraCylinder shape{};
      TweenCurve* fade = nullptr;
      if (!g_hooks.object(i, &shape, &fade) || fade == nullptr) continue;
      // Objects are tested with a fixed height of 2.5; the height their hook fills in is not used.
      rdCollisionObjectFade(fade, !rpgCollisionEyeInCylinder(shape.base, shape.radius, 2.5f, t, e));
    }
  }
}
