#pragma once
// Camera collision and see-through fades. Each running frame the eye is pulled in front of ground,
// camera-model and roof triangles (a sphere swept from the target to the eye, split over three
// user-level jobs per set) and of standing gimmicks; field enemies and dungeon objects the eye has
// entered fade out. The battle field runs the same triangle pass and enemy fade on its own sets.

#include <cstdint>

#include "game/dungeon/CollisionSet.h"

struct CollisionWork;
struct RpgActor;
struct RpgCamera;
struct TweenCurve;

// "None" for a job's distance and the pass's best.
constexpr float kCameraMapNone = 10000.0f;
constexpr float kCameraSweepRadius = 0.25f;
// Field enemies farther than this from the player are hidden outside battle.
constexpr float kCameraEnemyShowRange = 64.0f;

struct CameraMapJob {
  int32_t threadId;  // 0 when no job ran
  Vector3 target;
  Vector3 eye;  // replaced by the nearest contact centre
  const CollisionTriangle* triangles;
  int32_t count;
  float distance;
};

// One job: the sphere swept from target to eye against its triangles.
int32_t rpgCollisionCameraMapJob(void* job);
// One set's pass over three jobs (or one job over the whole set when `split` is off): best becomes
// the nearest contact distance not above it, eye its centre. Returns the jobs run.
int32_t rpgCollisionCameraPass(const Vector3& target, Vector3* eye, float* best, const CollisionTriangle* triangles,
                               int32_t count, bool split);
// The three passes against the game camera: a ground hit shortens the camera at once; the distance
// the camera should use is written to `out` (the current one when nothing was hit).
void rpgCollisionCameraMap(RpgCamera* camera, const CollisionTriangle* ground, int32_t groundCount,
                           const CollisionTriangle* cameraSet, int32_t cameraCount, const CollisionTriangle* roof,
                           int32_t roofCount, float* out);
// Pure form of the above: eye and distance in, the distance out; `groundHit` gets the distance the
// ground pass set (or stays untouched).
float rpgCollisionCameraDistance(const Vector3& target, const Vector3& eye, float current,
                                 const CollisionTriangleSet sets[3], bool split, float* groundHit);
// The eye lies within radius + 0.5 of the base in x and z (strictly) and from its y to y + height + 0.5.
bool rpgCollisionEyeInCylinder(const Vector3& base, float radius, float height, const Vector3& target,
                               const Vector3& eye);
// Fades the actor out when the eye is inside its body (true), else in, except that outside battle an
// actor other than the player more than 64 from the player is hidden.
bool rpgCollisionFadeOccluder(const Vector3& target, const Vector3& eye, RpgActor* actor);
// The rule behind it: the eye inside the body, else the actor shown or (a player given, no battle)
// hidden beyond 64 from the player.
constexpr int32_t kOccluderShown = 0;
constexpr int32_t kOccluderInside = 1;
constexpr int32_t kOccluderFar = 2;
int32_t rpgCollisionOccluderRule(const Vector3& eye, const Vector3& position, float radius, float height,
                                 const Vector3* player, bool battle);
// The gimmick ray test: the distance the camera keeps when the ray from the eye to the target meets
// the upright cylinder (base, radius, height) before `dist`; else `dist`.
float rdCameraGimmickDistance(const Vector3& target, const Vector3& eye, float dist, const Vector3& base, float radius,
                              float height);
// Restarts an object's see-through fade toward hidden (inside) or shown, unless already heading there.
void rdCollisionObjectFade(TweenCurve* fade, bool shown);
// The per-frame camera step of the running collision.
void rdCollisionUpdateCamera(CollisionWork* work);

// What the objects and placements tell the camera (empty members: none).
struct RdCameraCylinder {
  Vector3 base;
  float radius;
  float height;
};
struct RdCameraHooks {
  // Standing gimmicks (active, enabled, not solved).
  int32_t (*gimmicks)(RdCameraCylinder* out, int32_t capacity) = nullptr;
  // Objects in state 2: their cylinder and fade; false for a slot without one.
  bool (*object)(int32_t slot, RdCameraCylinder* shape, TweenCurve** fade) = nullptr;
};
void rdCollisionSetCameraHooks(const RdCameraHooks& hooks);
const RdCameraHooks& rdCollisionGetCameraHooks();
