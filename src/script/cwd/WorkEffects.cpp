/*
 * Animates the joints of works and draws what is attached to them. Each attach function reserves a
 * sub-work, fills the record in it and leaves a callback that later works from that record. Motion
 * callbacks add a time step to their elapsed count, work out a value and write it to a joint.
 * Object callbacks answer commands instead: start resets, advance moves time on, and draw turns
 * the record into primitives under the matrix, colour and alpha of a draw record. Effect models
 * and sprite sheets are decoded from their raw bytes at each draw, through range-checked reads,
 * and handed triangle by triangle or quad by quad to a sink.
 */
#include "script/cwd/WorkEffects.h"

#include <cmath>
#include <cstring>

#include "base/ByteReader.h"
#include "base/Log.h"
#include "graphics/cl3/GraphicsCl3.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/cl3/Cl3Upload.h"
#include "script/cwd/CwdPlayer.h"
#include "script/cwd/WorkShaders.h"
#include "script/work/JsSchedule.h"
#include "script/work/JsTransform.h"

namespace {


// Motion records ------------------------------------------------------------------------------------------

struct Tween {
  int32_t reserved;
  int32_t ease;
  int32_t absolute;
  // Counted in frames from -1, so at a step of 1 the first update reaches 0 and writes nothing. A
  // 10-frame linear tween therefore lands on its target at the eleventh update.
  float elapsed;
  // At least 1, because attachTween raises smaller values; the updates divide by it.
  int32_t frames;
  int32_t unscaled;
  float start[3];
  // A component at or above kWorkKeep is not driven: the updates skip it and the joint keeps
  // whatever value it has at that moment.
  float target[3];
  float height;  // arc tweens
};

// Blends between a and b without end. Despite its name, a nonzero smooth gives a straight ramp
// from b to a that jumps back, while zero gives a cosine swing that starts at a, passes b half way
// and returns.
struct Oscillation {
  int32_t smooth;
  float a[3];
  float b[3];
  float period;
  float elapsed;
  int32_t unscaled;
};

// Adds a per-frame velocity to a channel. The velocity goes from v0 to v1 over the given frames
// and then stays at v1, so the motion does not finish by itself.
struct Velocity {
  float v0[3];
  float v1[3];
  float frames;
  float elapsed;
  int32_t unscaled;
};

// Turns one joint towards the direction in which another moves. Angles are in radians here, unlike
// in TurnToPoint, whose speed and targets are in degrees.
struct FaceMotion {
  int32_t pitchMode;
  float rate;
  Vector3 rotation;
  // Last position that counted as movement. It is replaced only after a move of more than 0.05, so
  // slow drift adds up until it is large enough to give a direction.
  Vector3 sample;
  int32_t work;
  int32_t target;  // joint of the same work
};

struct TurnToPoint {
  float speed;
  float pitchStep;
  float yawStep;
  Vector3 point;
  int32_t pitchMode;
  float pitchTarget;
  float yawTarget;
  int32_t work;
};

struct Advance {
  int32_t work;
  int32_t guide;
  float elapsed;
  float frames;
  float speedStart;
  float speedEnd;
  int32_t unscaled;
};

// Attached-object records --------------------------------------------------------------------------------

struct SpriteQuad {
  float x, y, kept, width, height;
  TextureRecord* texture;
  float u[4], v[4];
};

struct BillboardQuad {
  TextureRecord* texture;
  float u[4], v[4];
};

// The state holds the edge points a and b in the space of the joint and the trail of their
// transformed copies; only the trail is drawn.
struct Ribbon {
  WorkRibbonState state;
  TextureRecord* texture;
  float kept;
  int32_t unscaled;
};

struct EffectModel {
  int32_t ownerKey;
  Cl3MemberCopy* model;
  float frame;
  int32_t reserved;
  float speed;
};

struct Sheet {
  int32_t value;
  void* sheet;
  int32_t part;  // -1 none
  float scaleX, scaleY;
};

// Time added per update, in frames: exactly 1 for unscaled work, otherwise the global time scale,
// so 0.5 runs a motion at half speed.
float stepFor(int32_t unscaled) { return unscaled != 0 ? 1.0f : JS_GetTimeScale(); }

// The motions copy this flag when they are attached, so a later change of the work does not reach
// a running motion. The ribbon and model objects read it from the work at each advance instead. A
// missing work counts as scaled.
int32_t workUnscaled(int32_t n) {
  const JsWork* w = JS_GetWork(n);
  return w != nullptr ? w->unscaled : 0;
}

// A range test, which relies on the channel constants being consecutive from position to texture
// offset.
bool validChannel(int32_t c) { return c >= kJsChannelPosition && c <= kJsChannelTexOffset; }

// Returns the record inside the new sub-work, typed as T, or null when no sub-work could be
// attached. T must be the type the callback reads, since nothing checks that the two agree.
template <typename T>
T* attachMotion(int32_t n, int32_t joint, int32_t slot, JsMotionFn fn) {
  const int32_t index = JS_SubWorkAttachMotion(n, joint, slot, fn, 0);
  if (index < 0) return nullptr;
  return jsSubWorkData<T>(JS_SubWorkAt(index));
}

template <typename T>
T* attachObject(int32_t n, int32_t joint, int32_t type, JsObjectFn fn) {
  const int32_t index = JS_SubWorkAttachObject(n, joint, type, fn, 0);
  if (index < 0) return nullptr;
  return jsSubWorkData<T>(JS_SubWorkAt(index));
}

int32_t channelValues(int32_t channel) {
  if (channel == kJsChannelAlpha) return 1;
  if (channel == kJsChannelTexOffset) return 2;
  return 3;
}

// Reads the channel first and replaces just the components it has: one for alpha, two for the
// texture offset, three otherwise. Callers may therefore pass a full three-value array for any
// channel.
void writeChannel(JsJoint* joint, int32_t channel, const float v[3]) {
  float out[3];
  JS_JointGetChannel(joint, channel, out);
  for (int32_t i = 0; i < channelValues(channel); ++i) out[i] = v[i];
  JS_JointSetChannel(joint, channel, out);
}

// One half of a split tween: components from `from` towards `to` at fraction t; true when done.
bool tweenTowards(const float from[3], const float to[3], float elapsed, float frames, float t, float out[3]) {
  const bool done = elapsed >= frames;
  for (int32_t i = 0; i < 3; ++i) {
    // Leaves the value the caller read from the joint, so a kept component survives even if
    // something else changed it during the tween.
    if (to[i] >= kWorkKeep) continue;
    out[i] = done ? to[i] : from[i] * (1.0f - t) + to[i] * t;
  }
  return done;
}

// Single eases run straight from start to target. The two combined eases run as two tweens that
// meet at the midpoint, each with its own single ease. Returns 1 once the target has been written
// and 0 before that.
int32_t tweenUpdate(int32_t slot, JsSubWork* sub, Matrix44*, JsJoint* joint) {
  auto* t = jsSubWorkData<Tween>(sub);
  const float step = stepFor(t->unscaled);
  t->elapsed += step;
  if (t->elapsed <= 0.0f) return 0;
  float v[3];
  JS_JointGetChannel(joint, slot, v);
  const float frames = static_cast<float>(t->frames);
  int32_t result = 0;
  if (t->ease == kWorkEaseInOut || t->ease == kWorkEaseOutIn) {
    // An odd length gives its spare frame to the second half. With 5 frames firstFrames is 2 and
    // firstSpan 3: at a step of 1, elapsed 1 to 3 use the first half, which already sits on the
    // midpoint at 3, and elapsed 4 and 5 cover two and three thirds of the second half.
    const int32_t firstFrames = t->frames / 2;
    const int32_t firstSpan = (t->frames + 1) / 2;
    float mid[3];
    for (int32_t i = 0; i < 3; ++i)
      mid[i] = t->target[i] >= kWorkKeep ? kWorkKeepMark : (t->start[i] + t->target[i]) * 0.5f;
    const int32_t firstEase = t->ease == kWorkEaseInOut ? kWorkEaseIn : kWorkEaseOut;
    const int32_t secondEase = t->ease == kWorkEaseInOut ? kWorkEaseOut : kWorkEaseIn;
    // Tests the time before this step, so the update that crosses the boundary still belongs to
    // the first half. That half leaves result at 0; only reaching the end of the second half
    // completes the tween.
    if (t->elapsed - step < static_cast<float>(firstSpan)) {
      const float span = static_cast<float>(firstFrames > 0 ? firstFrames : 1);
      const float f = t->elapsed / span;
      tweenTowards(t->start, mid, t->elapsed, span, workEase(firstEase, f > 1.0f ? 1.0f : f), v);
    } else {
      const float span = static_cast<float>(t->frames - firstFrames > 0 ? t->frames - firstFrames : 1);
      const float e = t->elapsed - static_cast<float>(firstFrames);
      const float f = e / span;
      result = tweenTowards(mid, t->target, e, span, workEase(secondEase, f > 1.0f ? 1.0f : f), v) ? 1 : 0;
    }
  } else {
    const float f = t->elapsed / frames;
    result = tweenTowards(t->start, t->target, t->elapsed, frames, workEase(t->ease, f), v) ? 1 : 0;
  }
  writeChannel(joint, slot, v);
  return result;
}

// Both halves joined into one curve through 0.5 at t = 0.5. At t = 0.25 ease-in-out gives about
// 0.146 and ease-out-in about 0.354. Input outside 0 to 1 is clamped.
float inOutCurve(int32_t ease, float t) {
  if (t >= 1.0f) return 1.0f;
  if (t <= 0.0f) return 0.0f;
  if (ease == kWorkEaseInOut)
    return t <= 0.5f ? (1.0f - std::sin(t * kWorkPi + kWorkHalfPi)) * 0.5f : std::sin((t - 0.5f) * kWorkPi) * 0.5f + 0.5f;
  return t <= 0.5f ? std::sin(t * kWorkPi) * 0.5f
                   : (1.0f - std::sin((t - 0.5f) * kWorkPi + kWorkHalfPi)) * 0.5f + 0.5f;
}

// A tween whose second component is also lifted by height, at its fullest midway. With y going
// from 0 to 10, a height of 4 and linear ease, y is 9 half way and exactly 10 at the end.
int32_t arcUpdate(int32_t slot, JsSubWork* sub, Matrix44*, JsJoint* joint) {
  auto* t = jsSubWorkData<Tween>(sub);
  t->elapsed += stepFor(t->unscaled);
  if (t->elapsed <= 0.0f) return 0;
  float v[3];
  JS_JointGetChannel(joint, slot, v);
  const float frames = static_cast<float>(t->frames);
  const bool done = t->elapsed >= frames;
  const float raw = t->elapsed / frames;
  for (int32_t i = 0; i < 3; ++i) {
    if (t->target[i] >= kWorkKeep) continue;
    if (done) {
      v[i] = t->target[i];
      continue;
    }
    // The combined eases travel in two straight legs through a raised midpoint, timed by
    // inOutCurve. The other eases add a half sine wave instead, which is zero at both ends and so
    // does not disturb start or target.
    if (t->ease == kWorkEaseInOut || t->ease == kWorkEaseOutIn) {
      const float p = inOutCurve(t->ease, raw);
      const float peak = (t->start[i] + t->target[i]) * 0.5f + (i == 1 ? t->height : 0.0f);
      v[i] = p <= 0.5f ? t->start[i] + (peak - t->start[i]) * (p / 0.5f)
                       : peak + (t->target[i] - peak) * ((p - 0.5f) / 0.5f);
    } else {
      const float f = workEase(t->ease, raw);
      v[i] = t->start[i] * (1.0f - f) + t->target[i] * f;
      if (i == 1) v[i] += std::sin(f * kWorkPi) * t->height;
    }
  }
  writeChannel(joint, slot, v);
  return done ? 1 : 0;
}

int32_t oscillateUpdate(int32_t slot, JsSubWork* sub, Matrix44*, JsJoint* joint) {
  auto* o = jsSubWorkData<Oscillation>(sub);
  o->elapsed += stepFor(o->unscaled);
  if (o->elapsed <= 0.0f) return 0;
  // Restarts from zero and drops any overshoot, so a cycle begins at the same value each time. It
  // also covers a period of zero or less, where elapsed stays at 0 and the division below is
  // skipped.
  if (o->elapsed >= o->period) o->elapsed = 0.0f;
  float d = o->period > 0.0f ? o->elapsed / o->period : 0.0f;
  // 6.28 rather than 2 pi: the authored periods are tuned to the slightly short cycle.
  if (o->smooth == 0) d = (std::cos(d * 6.28f) + 1.0f) * 0.5f;
  float v[3];
  for (int32_t i = 0; i < 3; ++i) v[i] = o->b[i] * (1.0f - d) + o->a[i] * d;
  writeChannel(joint, slot, v);
  return 0;
}

int32_t velocityUpdate(int32_t slot, JsSubWork* sub, Matrix44*, JsJoint* joint) {
  auto* r = jsSubWorkData<Velocity>(sub);
  const float step = stepFor(r->unscaled);
  float v[3];
  if (r->elapsed >= r->frames) {
    // Parks the count just past the ramp so it does not keep growing; JS_EffectSetElapsed can
    // still move it back into the ramp.
    r->elapsed = r->frames + 1.0f;
    std::memcpy(v, r->v1, sizeof v);
  } else {
    const float t = r->frames > 0.0f ? std::trunc(r->elapsed) / r->frames : 1.0f;
    for (int32_t i = 0; i < 3; ++i) v[i] = r->v0[i] * (1.0f - t) + r->v1[i] * t;
    r->elapsed += step;
  }
  float c[3];
  JS_JointGetChannel(joint, slot, c);
  for (int32_t i = 0; i < 3; ++i) c[i] += v[i] * step;
  writeChannel(joint, slot, c);
  return 0;
}

// Uses w = 1 so that translation applies, and drops the resulting w without dividing by it.
Vector3 transformPoint(const Matrix44& m, const Vector3& p) {
  Vector4 in{p.x, p.y, p.z, 1.0f}, out{};
  m.Transform(&out, in);
  return {out.x, out.y, out.z};
}

// Derives a heading from how far the joint has moved since the last sample, then turns the target
// joint by a fraction, rate, of the remaining angle at each update. The turn goes on while the
// joint stands still, because the heading is remembered. The target is looked up afresh each time
// and a missing one is skipped.
int32_t faceMotionUpdate(int32_t, JsSubWork* sub, Matrix44* matrix, JsJoint* joint) {
  auto* f = jsSubWorkData<FaceMotion>(sub);
  JsJoint* target = JS_JointGet(f->work, f->target);
  if (target == nullptr) return 0;
  const Vector3 p = transformPoint(*matrix, joint->position);
  const float dx = p.x - f->sample.x, dy = p.y - f->sample.y, dz = p.z - f->sample.z;
  if (std::sqrt(dx * dx + dy * dy + dz * dz) > 0.05f) {
    // The half turn makes the negative z axis point along the movement: travel towards -z gives
    // atan2(0, -1) + pi, a full turn, which equals yaw 0. advanceUpdate moves along the same axis.
    const float yaw = std::atan2(dx, dz) + kWorkPi;
    f->rotation.y = yaw;
    // The second argument works out to the horizontal length of the move, so the pitch is the
    // climb angle whatever the heading.
    if (f->pitchMode == 1) f->rotation.x = std::atan2(dy, std::sin(-yaw) * dx - std::cos(-yaw) * dz);
    f->sample = p;
  }
  Vector3 r = target->rotation;
  // Going through workAngleDifference takes the short way round; a plain subtraction would spin
  // the joint almost a full turn when the two angles lie on either side of pi.
  r.y = workAngleReduce(r.y + workAngleDifference(r.y, f->rotation.y) * f->rate);
  if (f->pitchMode == 1) r.x = workAngleReduce(r.x + workAngleDifference(r.x, f->rotation.x) * f->rate);
  JS_JointSetRotation(target, r.x, r.y, r.z);
  return 0;
}

int32_t faceCameraUpdate(int32_t, JsSubWork*, Matrix44*, JsJoint* joint) {
  const Vector3& a = JS_GetCameraAngles();
  JS_JointSetRotation(joint, a.x, a.y, a.z);
  return 0;
}

// Moves an angle in degrees by at most speed along the shorter way, and lands on the target once
// within reach. From 170 towards -170 at speed 5 the difference of -340 becomes 20, giving 175.
// The result may pass 180, so it needs reducing before it is used as an angle again.
float turnToward(float current, float target, float speed) {
  float d = target - current;
  while (d > 180.0f) d -= 360.0f;
  while (d < -180.0f) d += 360.0f;
  if (std::fabs(d) <= speed) return target;
  return current + (d > 0.0f ? speed : -speed);
}

// Rounds to hundredths, so 1 radian becomes 57.3, then wraps into -180 to 180. Since the current
// angle comes through here at each update, a turn step under 0.005 degrees is rounded away again.
float degreesReduced(float radians) {
  float d = std::round(radians * 180.0f / kWorkPi * 100.0f) / 100.0f;
  while (d > 180.0f) d -= 360.0f;
  while (d < -180.0f) d += 360.0f;
  return d;
}

// Turns the joint's negative z axis towards a fixed point at no more than speed degrees per
// update, regardless of the time scale. Pitch follows only in pitch mode 1 and is otherwise
// written back as it was; roll is set to zero.
int32_t turnToPointUpdate(int32_t, JsSubWork* sub, Matrix44* matrix, JsJoint* joint) {
  auto* t = jsSubWorkData<TurnToPoint>(sub);
  const Vector3 p = transformPoint(*matrix, joint->position);
  // The x and z differences run from the point to the joint and y the other way, which is what
  // makes the negative z axis the facing side: a point straight ahead at -z gives direction 0.
  const float dx = p.x - t->point.x, dy = t->point.y - p.y, dz = p.z - t->point.z;
  // Practically on the point there is no meaningful direction, so the joint keeps its rotation.
  if (std::sqrt(dx * dx + dy * dy + dz * dz) <= 0.03f) return 0;
  const float direction = std::atan2(dx, dz);
  // 360 / 6.28 rather than 180 / pi: the authored turn speeds are tuned to it.
  t->yawTarget = direction * 360.0f / 6.28f;
  const float yaw = turnToward(degreesReduced(joint->rotation.y), t->yawTarget, t->speed);
  float pitch = joint->rotation.x * 180.0f / kWorkPi;
  if (t->pitchMode == 1) {
    t->pitchTarget = std::atan2(dy, std::cos(direction) * dz + std::sin(direction) * dx) * 360.0f / 6.28f;
    pitch = turnToward(degreesReduced(joint->rotation.x), t->pitchTarget, t->speed);
  }
  JS_JointSetRotation(joint, pitch * kWorkPi / 180.0f, yaw * kWorkPi / 180.0f, 0.0f);
  return 0;
}

// Moves a joint along the negative z axis of a guide joint in the same work, at a speed going from
// speedStart to speedEnd on whole frames. With speeds 2 and 4 over 10 frames, elapsed 5 gives 3
// units per frame, or 1.5 at a step of 0.5. Turning the guide steers the movement.
int32_t advanceUpdate(int32_t, JsSubWork* sub, Matrix44*, JsJoint* joint) {
  auto* a = jsSubWorkData<Advance>(sub);
  const JsJoint* guide = JS_JointGet(a->work, a->guide);
  if (guide == nullptr) return 0;
  const float step = stepFor(a->unscaled);
  const float t = a->frames > 0.0f ? std::trunc(a->elapsed) / a->frames : 1.0f;
  const float speed = -((1.0f - t) * a->speedStart + t * a->speedEnd);
  Matrix44 r;
  mtxComposeTRS(&r, 0, 0, 0, guide->rotation.x, guide->rotation.y, guide->rotation.z, 1, 1, 1);
  // w = 0 makes this a direction, which the matrix rotates without translating.
  Vector4 in{0.0f, 0.0f, speed, 0.0f}, d{};
  r.Transform(&d, in);
  JS_JointSetPosition(joint, joint->position.x + d.x * step, joint->position.y + d.y * step,
                      joint->position.z + d.z * step);
  a->elapsed += step;
  // Held at frames so that the ramp fraction stays at 1 and the joint goes on at speedEnd.
  if (a->elapsed > a->frames) a->elapsed = a->frames;
  return 0;
}

// Drawing helpers ----------------------------------------------------------------------------------------

PrimVertex vertexAt(const Matrix44& m, float x, float y, float z, const float colour[3], float alpha, float u, float v) {
  const Vector3 p = transformPoint(m, {x, y, z});
  return PrimVertex{p.x, p.y, p.z, 1.0f, colour[0], colour[1], colour[2], alpha, u, v};
}

// Transforms the four corners here, so the primitives are queued in already transformed
// coordinates. The third argument of primDraw counts primitives, not vertices: a fan of four
// corners makes two triangles.
void drawQuad(const JsDrawRecord* r, const float corners[4][2], const float u[4], const float v[4],
              TextureRecord* texture) {
  PrimVertex q[4];
  for (int32_t i = 0; i < 4; ++i)
    q[i] = vertexAt(*r->matrix, corners[i][0], corners[i][1], 0.0f, r->colour, *r->alpha, u[i], v[i]);
  primDraw(kPrimTriangleFan, q, 2, texture);
}

int32_t spriteObject(JsWork*, JsSubWork* sub, int32_t command, void* argument, intptr_t) {
  if (command != kJsCmdDraw || argument == nullptr) return 0;
  const auto* r = static_cast<const JsDrawRecord*>(argument);
  const auto* s = jsSubWorkData<SpriteQuad>(sub);
  // Negative flags mean the work chose none, and each object has its own default. Here 0x20000
  // gives additive blending with bits 2 and 4 clear; quadObject uses 0x6, which sets both of those
  // and blends by alpha.
  workApplyRenderFlags(r->renderFlags < 0 ? 0x20000 : r->renderFlags);
  const float corners[4][2] = {{s->x, s->y}, {s->x + s->width, s->y}, {s->x + s->width, s->y + s->height}, {s->x, s->y + s->height}};
  drawQuad(r, corners, s->u, s->v, s->texture);
  return 0;
}

int32_t quadObject(JsWork*, JsSubWork* sub, int32_t command, void* argument, intptr_t) {
  if (command != kJsCmdDraw || argument == nullptr) return 0;
  const auto* r = static_cast<const JsDrawRecord*>(argument);
  const auto* q = jsSubWorkData<BillboardQuad>(sub);
  workApplyRenderFlags(r->renderFlags < 0 ? 0x6 : r->renderFlags);
  // A unit square around the joint; its size on screen comes entirely from the matrix.
  const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  drawQuad(r, corners, q->u, q->v, q->texture);
  return 0;
}

// Advance records where the edge from a to b is now and lets older samples trail after it; draw
// joins the samples into a strip. Advance finds the joint's matrix in the extra argument, whereas
// draw receives its record through the ordinary argument.
int32_t ribbonObject(JsWork* w, JsSubWork* sub, int32_t command, void* argument, intptr_t extra) {
  auto* rb = jsSubWorkData<Ribbon>(sub);
  WorkRibbonState& s = rb->state;
  if (command == kJsCmdAdvance) {
    const auto* m = reinterpret_cast<const Matrix44*>(extra);
    if (m == nullptr) return 0;
    const float step = stepFor(w != nullptr ? w->unscaled : 0);
    const Vector3 a = transformPoint(*m, s.a), b = transformPoint(*m, s.b);
    // A counter this high marks a ribbon without samples, as JS_RibbonAttach leaves it. Filling
    // the whole trail with the current edge makes the ribbon grow from its starting place rather
    // than stretch in from stale points, and draw does nothing until this has happened.
    if (s.counter >= 9999.0f) {
      s.counter = 0.0f;
      for (int32_t n = 0; n <= kWorkRibbonSamples; ++n) {
        s.samplesA[n] = a;
        s.samplesB[n] = b;
      }
    } else {
      const float k = s.lag > 0.0f ? step / s.lag : 1.0f;
      // Runs from the oldest sample to the newest, so each follows its neighbour's position from
      // the previous update. The other direction would carry new movement down the whole trail at
      // once. With a lag of 4 and a step of 1 a sample closes a quarter of the gap.
      for (int32_t n = kWorkRibbonSamples; n >= 1; --n) {
        Vector3& pa = s.samplesA[n];
        Vector3& pb = s.samplesB[n];
        const Vector3& qa = s.samplesA[n - 1];
        const Vector3& qb = s.samplesB[n - 1];
        pa = {pa.x + (qa.x - pa.x) * k, pa.y + (qa.y - pa.y) * k, pa.z + (qa.z - pa.z) * k};
        pb = {pb.x + (qb.x - pb.x) * k, pb.y + (qb.y - pb.y) * k, pb.z + (qb.z - pb.z) * k};
      }
      s.samplesA[0] = a;
      s.samplesB[0] = b;
      if (s.counter >= s.lag) s.counter -= s.lag;
    }
    s.counter += step;
    return 0;
  }
  if (command != kJsCmdDraw || argument == nullptr || s.counter >= 9999.0f || s.segments < 1) return 0;
  const auto* r = static_cast<const JsDrawRecord*>(argument);
  primFlush();
  workApplyRenderFlags(r->renderFlags < 0 ? 0x20000 : r->renderFlags);
  PrimVertex strip[2 * (kWorkRibbonSamples + 1)];
  // The samples were transformed when they were taken, so the matrix of the draw record is not
  // applied again. Across the ribbon u runs from edge a to edge b, and v goes from 0 at the newest
  // sample to 1 at the last one drawn.
  for (int32_t n = 0; n <= s.segments; ++n) {
    const float v = static_cast<float>(n) / static_cast<float>(s.segments);
    const Vector3& a = s.samplesA[n];
    const Vector3& b = s.samplesB[n];
    strip[2 * n] = PrimVertex{a.x, a.y, a.z, 1.0f, r->colour[0], r->colour[1], r->colour[2], *r->alpha, 0.0f, v};
    strip[2 * n + 1] = PrimVertex{b.x, b.y, b.z, 1.0f, r->colour[0], r->colour[1], r->colour[2], *r->alpha, 1.0f, v};
  }
  primDraw(kPrimTriangleStrip, strip, 2 * s.segments, rb->texture);
  primFlush();
  return 0;
}

// MGP2 effect models --------------------------------------------------------------------------------------

constexpr uint32_t kBlendFlags[8] = {0x10006, 0x20002, 0x40002, 0x10006, 0x10006, 0x10006, 0x10002, 0x10002};

// A read outside the data yields 0. Offsets are 64-bit so that sums of a record position and a
// field offset do not wrap before the check.
uint32_t rd32(const uint8_t* d, uint32_t size, uint64_t at) {
  return qv::rangeInside(at, 4, size) ? qv::loadU32(d + at, qv::Endian::Little) : 0;
}
uint16_t rd16(const uint8_t* d, uint32_t size, uint64_t at) {
  return qv::rangeInside(at, 2, size) ? qv::loadU16(d + at, qv::Endian::Little) : 0;
}
float rdf(const uint8_t* d, uint32_t size, uint64_t at) {
  const uint32_t bits = rd32(d, size, at);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Checked table positions within a model's bytes. It borrows the bytes, so it must not outlive the
// model copy.
struct Mgp2View {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t meshCount = 0, meshOffset = 0;
  uint32_t triangleCount = 0, triangleOffset = 0;
  uint32_t positionCount = 0, positionOffset = 0;
  uint32_t weightCount = 0, weightOffset = 0;
  bool perspective = false;
};

// Tables that do not fit the data count as empty, so nothing is read outside it.
uint32_t tableCount(const uint8_t* d, uint32_t size, uint32_t countAt, uint32_t recordSize, uint32_t* offset) {
  const uint32_t count = rd32(d, size, countAt);
  *offset = rd32(d, size, countAt + 4);
  // The product is taken in 64 bits: 0x10000000 records of 64 bytes would wrap to 0 in 32 bits and
  // pass the check.
  if (count == 0 || !qv::rangeInside(*offset, static_cast<uint64_t>(count) * recordSize, size)) return 0;
  return count;
}

bool mgp2View(const Cl3MemberCopy* copy, Mgp2View* v) {
  // 1056 bytes is the smallest size that holds the last header word read below, at 1052.
  if (copy == nullptr || copy->bytes == nullptr || copy->size < 1056) return false;
  v->data = copy->bytes;
  v->size = copy->size;
  v->meshCount = tableCount(v->data, v->size, 568, kMgp2MeshSize, &v->meshOffset);
  v->triangleCount = tableCount(v->data, v->size, 600, kMgp2TriangleSize, &v->triangleOffset);
  v->positionCount = tableCount(v->data, v->size, 632, 12, &v->positionOffset);
  v->weightCount = tableCount(v->data, v->size, 1016, 64, &v->weightOffset);
  // The word at 1052 is an offset to a further record, followed only when the word at 1048 is
  // nonzero; bit 0 of that record's first word turns on the 2D perspective.
  if (rd32(v->data, v->size, 1048) != 0) v->perspective = (rd32(v->data, v->size, rd32(v->data, v->size, 1052)) & 1) != 0;
  return true;
}

// Mesh 0 of a 3D effect model from its geometry in graphics memory, with work program 0. False when
// the programs, the geometry or a drawable texture are missing (the batcher draws it then).
bool drawMeshGpu(const Cl3MemberCopy* model, const JsDrawRecord* r, int32_t flags, TextureRecord* texture, float u,
                 float v) {
  const Mgp2Geometry* g = cl3Mgp2GetGeometry(model);
  const WorkShaderProgram* p = JS_WorkShaderProgram(0);
  LibWinContext* context = grGetContext();
  GpuTexture* drawable = texture != nullptr ? texPoolGetReadyTexture(texture) : nullptr;
  if (g == nullptr || g->indices == nullptr || g->vertices == nullptr || g->indexCount == 0 || p == nullptr ||
      p->vertex == nullptr || context == nullptr || drawable == nullptr)
    return false;
  // The fragment program follows the blend: 2 for additive, 3 for subtractive, 0 otherwise.
  // Additive wins when both bits are set, as it does in applyRenderFlags.
  const int32_t variant = (flags & 0x20000) != 0 ? 2 : ((flags & 0x40000) != 0 ? 3 : 0);
  if (p->fragments[variant] == nullptr) return false;
  // Queued primitives go out first, because this draw bypasses the batch and would otherwise
  // overtake them. A false return after this point has not yet touched the programs, so the caller
  // can still draw the mesh through the batcher.
  primFlush();
  Matrix44 viewProjection;
  if (!primGetMvpMatrix(&viewProjection.m[0][0], sizeof viewProjection)) return false;
  Matrix44 wvp;
  viewProjection.Multiply(&wvp, *r->matrix);  // the world matrix first
  libWinSetVertexProgram(context, p->vertex);
  libWinSetFragmentProgram(context, p->fragments[variant]);
  libWinSetFragmentTexture(context, 0, drawable);
  void* uniforms = nullptr;
  libWinGetVertexUniformBuffer(context, &uniforms);
  const float colour[4] = {r->colour[0], r->colour[1], r->colour[2], *r->alpha};
  const float offset[2] = {u, v};
  const float reverse[2] = {0.0f, 0.0f};
  // A program need not have every uniform; those it lacks are null and are skipped.
  if (p->world != nullptr) libWinSetUniformData(uniforms, p->world, 0, 16, &r->matrix->m[0][0]);
  if (p->viewProjection != nullptr) libWinSetUniformData(uniforms, p->viewProjection, 0, 16, &viewProjection.m[0][0]);
  if (p->worldViewProjection != nullptr) libWinSetUniformData(uniforms, p->worldViewProjection, 0, 16, &wvp.m[0][0]);
  if (p->colour != nullptr) libWinSetUniformData(uniforms, p->colour, 0, 4, colour);
  if (p->texOffset != nullptr) libWinSetUniformData(uniforms, p->texOffset, 0, 2, offset);
  if (p->texReverse != nullptr) libWinSetUniformData(uniforms, p->texReverse, 0, 2, reverse);
  libWinSetVertexStream(context, 0, g->vertices);
  libWinDraw(context, kLibWinPrimTriangles, kLibWinIndex16, g->indices, g->indexCount);
  libWinSetVertexProgram(context, nullptr);
  libWinSetFragmentProgram(context, nullptr);
  return true;
}

void sinkFlags(int32_t flags, bool is2d, void*) { workApplyModelRenderFlags(flags, is2d); }
void sinkTriangle(const PrimVertex* v, TextureRecord* texture, void*) { primDraw(kPrimTriangles, v, 1, texture); }
// Switches culling off after a mesh, so that the mesh's choice does not carry over to what is
// drawn next.
void sinkMeshEnd(void*) { primSetCullMode(0); }

}  // namespace

// Decodes the visible meshes of a model and passes their triangles to the sink, transformed and
// coloured. Returns the number of triangles that went this way; a mesh drawn by drawMeshGpu is not
// included. Missing input, data that is too short or a nearly transparent 3D model gives 0.
int32_t workModelWalk(const Cl3MemberCopy* model, const JsDrawRecord* r, bool is2d, float frame,
                      const WorkModelSink& sink) {
  Mgp2View v;
  if (r == nullptr || !mgp2View(model, &v)) return 0;
  int32_t emitted = 0;
  Matrix44 m = *r->matrix;
  const JsWork* w = r->work;
  // Keyframed 2D works pass through the view of their file work, then its scale, then a shift that
  // puts the origin at 640, 360, in that order. A point at x = 10 after the view, with scale 2,
  // ends at 660; shifting before scaling would move the centre itself.
  if (is2d && w != nullptr && w->runMode == kJsRunKeyframe && w->fileWork != nullptr) {
    const CwFileWork* fw = w->fileWork;
    Matrix44 s, t, a, b, c;
    mtxScaling(&s, {fw->scaleX, fw->scaleY, 1.0f});
    mtxIdentity(&t);
    t.m[3][0] = 640.0f;
    t.m[3][1] = 360.0f;
    fw->view.Multiply(&a, m);  // m, then the view
    s.Multiply(&b, a);
    t.Multiply(&c, b);
    m = c;
  }
  if (!is2d && *r->alpha < 0.01f) return 0;
  int32_t lastFlags = -1;
  for (uint32_t i = 0; i < v.meshCount; ++i) {
    const uint64_t mesh = v.meshOffset + static_cast<uint64_t>(i) * kMgp2MeshSize;
    if ((v.data[mesh + 1100] & 1) == 0) continue;
    const uint32_t first = rd32(v.data, v.size, mesh + 524), count = rd32(v.data, v.size, mesh + 528);
    if (count == 0) continue;
    // Summed in 64 bits so that a huge first or count cannot wrap. Once this passes, the 32-bit
    // loop bound further down cannot wrap either.
    if (static_cast<uint64_t>(first) + count > v.triangleCount) {
      QV_LOG_WARN("work: an effect model's mesh names triangles past its %u; the mesh is not drawn", v.triangleCount);
      continue;
    }
    int32_t flags = r->renderFlags;
    // The mesh decides only when the draw record gives no flags. For example, blend 1 starts as
    // 0x20002, a zero word at 1070 adds 0x100 for culling, and a 1 at 1088 clears bit 2, leaving
    // 0x20100.
    if (flags < 0) {
      const uint16_t blend = rd16(v.data, v.size, mesh + 1080);
      flags = static_cast<int32_t>(kBlendFlags[blend & 7]);
      if (rd16(v.data, v.size, mesh + 1070) == 0) flags |= 0x100;
      if (rd16(v.data, v.size, mesh + 1088) == 1) flags &= ~2;
    }
    if (flags != lastFlags && sink.meshFlags != nullptr) sink.meshFlags(flags, is2d, sink.user);
    lastFlags = flags;
    TextureRecord* texture =
        model->slots != nullptr && i < model->slotCount ? static_cast<TextureRecord*>(model->slots[i].object) : nullptr;
    float uOff = r->texOffset[0], vOff = r->texOffset[1];
    // Texture scrolling by time: the two floats are periods in units of 60 frames, so a period of
    // 2 covers the texture in 120 frames and frame 30 stands at 0.25. A period of zero leaves its
    // axis alone.
    if (rd16(v.data, v.size, mesh + 1090) == 1) {
      const float up = rdf(v.data, v.size, mesh + 1092), vp = rdf(v.data, v.size, mesh + 1096);
      if (up != 0.0f) uOff += frame / (up * 60.0f);
      if (vp != 0.0f) vOff = frame / (vp * 60.0f);
    }
    if (!is2d && i == 0 && sink.gpu && drawMeshGpu(model, r, flags, texture, uOff, vOff)) {
      if (sink.meshEnd != nullptr) sink.meshEnd(sink.user);
      continue;
    }
    const uint16_t shade = rd16(v.data, v.size, mesh + 1104);
    const uint16_t kind = rd16(v.data, v.size, mesh + 1112);
    for (uint32_t t = first; t < first + count; ++t) {
      const uint64_t tri = v.triangleOffset + static_cast<uint64_t>(t) * kMgp2TriangleSize;
      PrimVertex out[3];
      for (uint32_t j = 0; j < 3; ++j) {
        const uint16_t corner = rd16(v.data, v.size, tri + 2 + 2 * j);
        float p[3] = {0.0f, 0.0f, 0.0f};
        // A corner past the position table stays at the model's origin instead of reading outside
        // the table.
        if (corner < v.positionCount) {
          for (int32_t k = 0; k < 3; ++k) p[k] = rdf(v.data, v.size, v.positionOffset + corner * 12ull + 4ull * k);
        }
        float col[3];
        for (int32_t k = 0; k < 3; ++k) col[k] = rdf(v.data, v.size, tri + 44 + 12ull * j + 4ull * k);
        // Scales the alpha of a vertex. Shade 1 takes the mean of its colour, so 0.6, 0.3 and 0
        // give about 0.3; shade 2 takes the first float of the corner's weight record; otherwise,
        // or with a corner past that table, it stays 1.
        float weight = 1.0f;
        if (shade == 1)
          weight = (col[0] + col[1] + col[2]) * 0.33333f;
        else if (shade == 2 && corner < v.weightCount)
          weight = rdf(v.data, v.size, v.weightOffset + corner * 64ull);
        const float u = rdf(v.data, v.size, tri + 16 + 8ull * j), vv = rdf(v.data, v.size, tri + 20 + 8ull * j);
        Vector3 q = transformPoint(m, {p[0], p[1], is2d ? -p[2] : p[2]});
        PrimVertex& o = out[j];
        if (is2d) {
          if (v.perspective) {
            // A simple perspective around the screen centre: at z = 200 the factor is 1.1, which
            // moves x = 740 to 750 and leaves 640 where it is.
            const float k = q.z * 0.0005f + 1.0f;
            q.x = (q.x - 640.0f) * k + 640.0f;
            q.y = (q.y - 360.0f) * k + 360.0f;
          }
          float a = *r->alpha * weight;
          float c[3];
          // The record's colour goes in twice: the authored 2D colours are tuned to the square.
          for (int32_t k = 0; k < 3; ++k) c[k] = col[k] * r->colour[k] * r->colour[k];
          float tu = u + uOff, tv = vv + vOff;
          // These two kinds take texture coordinates from the screen position, pushed aside along
          // the vertex normal, instead of the stored ones. With normal (0.6, 0, 0.8) and alpha 1
          // the push is 0.8 * 128 * 0.6, about 61 pixels to the right.
          if (kind == 1 || kind == 2) {
            Vector4 nin{rdf(v.data, v.size, tri + 92 + 12ull * j), rdf(v.data, v.size, tri + 96 + 12ull * j),
                        rdf(v.data, v.size, tri + 100 + 12ull * j), 0.0f};
            Vector4 n{};
            m.Transform(&n, nin);
            const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            // A zero normal is left as it is, which gives no displacement and avoids dividing by
            // zero.
            if (len > 0.0f) n = {n.x / len, n.y / len, n.z / len, 0.0f};
            const float k = n.z * a * 128.0f;
            tu = (n.x * k + q.x) / 1280.0f;
            tv = (n.y * k + q.y) / 720.0f;
            // Fades the vertex colour towards white as alpha falls: a colour of 0.2 at alpha 0.25
            // becomes 0.05 + 0.75 = 0.8.
            if (kind == 2)
              for (int32_t kk = 0; kk < 3; ++kk) c[kk] = (col[kk] * a + (1.0f - a)) * r->colour[kk] * r->colour[kk];
            // Alpha has already set the strength of the displacement, so the vertex itself is
            // drawn opaque.
            a = 1.0f;
          }
          o = PrimVertex{q.x, q.y, q.z * 0.000025f, 1.0f, c[0], c[1], c[2], a, tu, tv};
        } else {
          o = PrimVertex{q.x, q.y, q.z, 1.0f, col[0] * r->colour[0], col[1] * r->colour[1], col[2] * r->colour[2],
                         *r->alpha * weight, u + uOff, 1.0f - (vv + vOff)};
        }
      }
      if (sink.triangle != nullptr) sink.triangle(out, texture, sink.user);
      ++emitted;
    }
    if (sink.meshEnd != nullptr) sink.meshEnd(sink.user);
  }
  return emitted;
}

namespace {

void drawModel(const EffectModel* em, const JsDrawRecord* r, bool is2d) {
  const WorkModelSink sink = {sinkFlags, sinkTriangle, sinkMeshEnd, nullptr, true};
  workModelWalk(em->model, r, is2d, em->frame, sink);
}

// Keeps the playback frame of a model, which the walk uses for scrolling textures. Start must come
// before the first advance, since it sets the speed to 1. Advance multiplies the model's own speed
// by the time step and the root's speed, so 2 at half time scale moves one frame per update.
int32_t modelObject(JsWork* w, JsSubWork* sub, int32_t command, void* argument, intptr_t) {
  auto* em = jsSubWorkData<EffectModel>(sub);
  switch (command) {
    case kJsCmdStart:
      em->frame = 0.0f;
      em->speed = 1.0f;
      return 0;
    case kJsCmdSpeed:
      if (argument != nullptr) {
        float s;
        std::memcpy(&s, argument, sizeof s);
        // Negative speeds and NaN both become 0, so playback can stop but not run backwards.
        em->speed = s > 0.0f ? s : 0.0f;
      }
      return 0;
    case kJsCmdAdvance: {
      const float rootSpeed = w != nullptr && w->root != nullptr ? w->root->speed : 1.0f;
      em->frame += em->speed * stepFor(w != nullptr ? w->unscaled : 0) * rootSpeed;
      return 0;
    }
    case kJsCmdDraw:
      if (argument != nullptr) drawModel(em, static_cast<const JsDrawRecord*>(argument), sub->type == kJsSubObject2d);
      return 0;
    default:
      return 0;
  }
}

// Sprite sheets ------------------------------------------------------------------------------------

constexpr uint32_t kSheetExplicitCorners = 0x10000;

// Texture names of a sheet lose their extensions when it is attached, so they read as binding names.
void cutSheetExtensions(Cl3MemberCopy* sheet) {
  if (sheet == nullptr) return;
  for (uint32_t i = 0; i < sheet->slotCount; ++i) {
    uint8_t* entry = cl3TiEntry(sheet, i);
    if (entry == nullptr) break;
    char* name = reinterpret_cast<char*>(entry + kCl3TiEntryNameOffset);
    // Bounded by the end of the entry, because a name that fills it need not have a terminator.
    const size_t length = strnlen(name, kCl3TiEntrySize - kCl3TiEntryNameOffset);
    for (size_t k = length; k-- > 0;) {
      if (name[k] == '.') {
        name[k] = '\0';
        break;
      }
      // Stops at a path separator, so a dot in a folder name is not mistaken for an extension. The
      // cut is made in the sheet's own bytes.
      if (name[k] == '/' || name[k] == '\\') break;
    }
  }
}

// Shared by the whole recursive walk, so quads and parts count across all parts visited. It holds
// pointers to the arguments of workSheetWalk and is valid only during that call.
struct SheetWalk {
  const Cl3MemberCopy* sheet;
  const Matrix44* matrix;
  const float* colour;
  float alpha;
  float du, dv;
  int32_t renderFlags;
  const WorkSheetSink* sink;
  int32_t quads = 0;
  int32_t parts = 0;
};

// Draws the cells of one part, then its children, each placed relative to the summed origins of
// its parents. kWorkSheetParts limits the parts visited in a walk and kWorkSheetDepth the nesting,
// so child references that form a loop still come to an end.
void walkSheetPart(SheetWalk& w, uint32_t part, float ox, float oy, int32_t depth) {
  const uint8_t* d = w.sheet->bytes;
  const uint32_t size = w.sheet->size;
  const uint8_t* p = cl3GetRecord208(d, size, part);
  if (p == nullptr || ++w.parts > kWorkSheetParts) return;
  const uint64_t at = static_cast<uint64_t>(p - d);
  ox += rdf(d, size, at + 80);
  oy += rdf(d, size, at + 84);
  const uint32_t firstCell = rd32(d, size, at + 72), cellCount = rd32(d, size, at + 76);
  // The 64-bit index keeps first plus count from wrapping, and the UINT32_MAX test keeps the cast
  // below from cutting it short. The loop stops at the first cell outside the data, however large
  // the stored count is.
  for (uint64_t c = firstCell; c < static_cast<uint64_t>(firstCell) + cellCount && c <= UINT32_MAX; ++c) {
    const uint8_t* cell = cl3GetRecord148(d, size, static_cast<uint32_t>(c));
    if (cell == nullptr) break;
    const uint64_t k = static_cast<uint64_t>(cell - d);
    const uint32_t texture = rd32(d, size, k + 80);
    if (texture >= w.sheet->slotCount) {
      QV_LOG_WARN("work: a sprite-sheet cell names texture %u of %u; the cell is not drawn", texture,
                  w.sheet->slotCount);
      continue;
    }
    auto* record = static_cast<TextureRecord*>(w.sheet->slots[texture].object);
    const float ax = rdf(d, size, k + 72) + ox, ay = rdf(d, size, k + 76) + oy;
    float x[4], y[4];
    // Explicit corners are floats placed from the origin of the part, with corner 0 at the cell's
    // own anchor. Otherwise the corners are integers and only their distance from corner 0 counts:
    // with corner 0 at (100, 50), corner 2 at (164, 82) and the anchor at (10, 20), corner 2 lands
    // at (74, 52).
    if ((rd32(d, size, k) & kSheetExplicitCorners) != 0) {
      x[0] = ax, y[0] = ay;
      for (int32_t i = 1; i < 4; ++i) {
        x[i] = rdf(d, size, k + 88 + 8ull * (i - 1)) + ox;
        y[i] = rdf(d, size, k + 92 + 8ull * (i - 1)) + oy;
      }
    } else {
      const auto corner = [&](int32_t i, int32_t axis) {
        return static_cast<float>(static_cast<int32_t>(rd32(d, size, k + 8 + 8ull * i + 4ull * axis)));
      };
      for (int32_t i = 0; i < 4; ++i) {
        x[i] = ax + (corner(i, 0) - corner(0, 0));
        y[i] = ay + (corner(i, 1) - corner(0, 1));
      }
    }
    const bool surface = record != nullptr && record->surface != nullptr;
    PrimVertex q[4];
    for (int32_t i = 0; i < 4; ++i) {
      const float u = rdf(d, size, k + 40 + 8ull * i) + w.du;
      float v = rdf(d, size, k + 44 + 8ull * i) + w.dv;
      // Textures backed by a surface are read with v turned over, so 0.25 becomes 0.75.
      if (surface) v = 1.0f - v;
      q[i] = vertexAt(*w.matrix, x[i], y[i], 0.1f, w.colour, w.alpha, u, v);
    }
    int32_t flags = w.renderFlags;
    // Without flags from the draw record each cell picks its own blend: 1 adds, 2 subtracts and
    // other values blend by alpha.
    if (flags < 0) {
      const uint32_t blend = rd32(d, size, k + 112);
      flags = blend == 1 ? 0x20000 : (blend == 2 ? 0x40000 : 0);
    }
    if (w.sink->quad != nullptr) w.sink->quad(q, record, flags, w.sink->user);
    ++w.quads;
  }
  if (depth + 1 >= kWorkSheetDepth) return;
  const uint32_t firstChild = rd32(d, size, at + 88), childCount = rd32(d, size, at + 92);
  for (uint64_t c = firstChild; c < static_cast<uint64_t>(firstChild) + childCount && c <= UINT32_MAX; ++c)
    walkSheetPart(w, static_cast<uint32_t>(c), ox, oy, depth + 1);
}

// Uses just the blend bits of the flags. Depth test and culling are set once by sheetObject before
// the walk, so they hold for the whole sheet.
void sheetQuad(const PrimVertex* c, TextureRecord* texture, int32_t flags, void*) {
  primSetBlendMode((flags & 0x20000) != 0 ? kPrimBlendAdd : ((flags & 0x40000) != 0 ? kPrimBlendSubtract : kPrimBlendAlpha));
  const PrimVertex triangles[6] = {c[0], c[2], c[1], c[0], c[3], c[2]};
  primDraw(kPrimTriangles, triangles, 2, texture);
}

// Shows one selected part of a sheet. After start the selection is -1 and nothing is drawn until a
// select command names a part; an alpha of 0.05 or less also draws nothing.
int32_t sheetObject(JsWork* w, JsSubWork* sub, int32_t command, void* argument, intptr_t) {
  auto* s = jsSubWorkData<Sheet>(sub);
  switch (command) {
    case kJsCmdStart:
      s->part = -1;
      cutSheetExtensions(static_cast<Cl3MemberCopy*>(s->sheet));
      return 0;
    case kJsCmdSelect:
      if (argument != nullptr) std::memcpy(&s->part, argument, sizeof s->part);
      return 0;
    case kJsCmdDraw: {
      const auto* r = static_cast<const JsDrawRecord*>(argument);
      if (r == nullptr || s->part < 0 || *r->alpha <= 0.05f || s->sheet == nullptr) return 0;
      Matrix44 m = *r->matrix;
      // The same steps as for keyframed 2D models, view, scale and shift to the centre, but with
      // the scale given when the sheet was attached.
      if (w != nullptr && w->fileWork != nullptr) {
        Matrix44 sc, t, a, b, c;
        mtxScaling(&sc, {s->scaleX, s->scaleY, 1.0f});
        mtxIdentity(&t);
        t.m[3][0] = 640.0f;
        t.m[3][1] = 360.0f;
        w->fileWork->view.Multiply(&a, m);
        sc.Multiply(&b, a);
        t.Multiply(&c, b);
        m = c;
      }
      primSetDepthTest(8, false);
      primSetCullMode(0);
      WorkSheetSink sink{sheetQuad, nullptr};
      workSheetWalk(static_cast<const Cl3MemberCopy*>(s->sheet), s->part, m, r->colour, *r->alpha, r->texOffset,
                    r->renderFlags, sink);
      return 0;
    }
    default:
      return 0;
  }
}

// Common start of both tweens. The joint and channel are checked and the start value read before a
// sub-work is taken, so a refused call attaches nothing. Returns 1, or -1 on failure.
int32_t attachTween(int32_t n, int32_t joint, int32_t channel, int32_t ease, int32_t absolute, float x, float y,
                    float z, float height, int32_t frames, JsMotionFn fn) {
  JsJoint* j = JS_JointGet(n, joint);
  if (j == nullptr || !validChannel(channel)) return -1;
  float start[3];
  JS_JointGetChannel(j, channel, start);
  auto* t = attachMotion<Tween>(n, joint, channel, fn);
  if (t == nullptr) return -1;
  t->ease = ease;
  t->absolute = absolute;
  t->elapsed = -1.0f;
  t->frames = frames < 1 ? 1 : frames;
  t->unscaled = workUnscaled(n);
  t->height = height;
  const float given[3] = {x, y, z};
  for (int32_t i = 0; i < 3; ++i) {
    t->start[i] = start[i];
    // Relative values are added to the start: 3 from a start of 5 aims at 8. A kept component gets
    // the mark explicitly, since adding a negative start to it could drop it below kWorkKeep and
    // turn it into a real target.
    if (absolute != 0)
      t->target[i] = given[i];
    else
      t->target[i] = given[i] >= kWorkKeep ? kWorkKeepMark : start[i] + given[i];
  }
  return 1;
}

}  // namespace

// Maps progress to eased progress: at 0.5 ease-in gives about 0.293 and ease-out about 0.707.
// Other values pass through as linear. The input is not clamped, so callers must keep it within 0
// to 1 or ignore the result beyond that.
float workEase(int32_t ease, float t) {
  switch (ease) {
    case kWorkEaseIn:
      return 1.0f - std::sin(t * kWorkHalfPi + kWorkHalfPi);
    case kWorkEaseOut:
      return std::sin(t * kWorkHalfPi);
    default:
      return t;
  }
}

// Brings an angle into -pi to pi by whole turns, for example 7 to about 0.717. The limit of 64
// turns keeps an infinite value from looping forever, so a larger angle comes back only partly
// reduced.
float workAngleReduce(float angle) {
  for (int32_t guard = 0; guard < 64 && angle > kWorkPi; ++guard) angle -= 2.0f * kWorkPi;
  for (int32_t guard = 0; guard < 64 && angle < -kWorkPi; ++guard) angle += 2.0f * kWorkPi;
  return angle;
}

// Signed shortest turn between two angles. From 3.0 to -3.0 the plain difference is -6, which
// becomes 2 pi - 6, about +0.283.
float workAngleDifference(float from, float to) {
  float d = workAngleReduce(to) - workAngleReduce(from);
  if (std::fabs(d) > kWorkPi) d = d > 0.0f ? -(2.0f * kWorkPi - std::fabs(d)) : 2.0f * kWorkPi - std::fabs(d);
  return d;
}

namespace {

// Sets depth, culling and blending together on each call, so nothing is left over from the
// previous object. Bit 0x80 wins over 0x100, and additive blending wins over subtractive.
void applyRenderFlags(int32_t flags, int32_t cullBit7, int32_t cullBit8) {
  primSetDepthTest((flags & 2) != 0 ? 4 : 8, (flags & 4) != 0);
  int32_t cull = 0;
  if ((flags & 0x80) != 0)
    cull = cullBit7;
  else if ((flags & 0x100) != 0)
    cull = cullBit8;
  primSetCullMode(cull);
  int32_t blend = kPrimBlendAlpha;
  if ((flags & 0x20000) != 0)
    blend = kPrimBlendAdd;
  else if ((flags & 0x40000) != 0)
    blend = kPrimBlendSubtract;
  primSetBlendMode(blend);
}

}  // namespace

void workApplyRenderFlags(int32_t flags) { applyRenderFlags(flags, 1, 2); }

// The effect model's 3D meshes face the other way round, so it alone swaps the two culling bits there.
void workApplyModelRenderFlags(int32_t flags, bool is2d) { applyRenderFlags(flags, is2d ? 1 : 2, is2d ? 2 : 1); }

int32_t JS_TweenAttach(int32_t n, int32_t joint, int32_t channel, int32_t ease, int32_t absolute, float x, float y,
                       float z, int32_t frames) {
  return attachTween(n, joint, channel, ease, absolute, x, y, z, 0.0f, frames, tweenUpdate);
}

// Shares the Tween record with the plain tween; just the update function and the height differ.
int32_t JS_ArcTweenAttach(int32_t n, int32_t joint, int32_t channel, int32_t ease, int32_t absolute, float x,
                          float y, float z, float height, int32_t frames) {
  return attachTween(n, joint, channel, ease, absolute, x, y, z, height, frames, arcUpdate);
}

int32_t JS_OscillateAttach(int32_t n, int32_t joint, int32_t channel, int32_t smooth, const float a[3],
                           const float b[3], float period) {
  if (!validChannel(channel)) return -1;
  auto* o = attachMotion<Oscillation>(n, joint, channel, oscillateUpdate);
  if (o == nullptr) return -1;
  o->smooth = smooth;
  std::memcpy(o->a, a, sizeof o->a);
  std::memcpy(o->b, b, sizeof o->b);
  o->period = period;
  o->elapsed = -1.0f;
  o->unscaled = workUnscaled(n);
  return 1;
}

int32_t JS_VelocityAttach(int32_t n, int32_t joint, int32_t channel, const float v0[3], const float v1[3], float frames) {
  if (!validChannel(channel)) return -1;
  auto* r = attachMotion<Velocity>(n, joint, channel, velocityUpdate);
  if (r == nullptr) return -1;
  std::memcpy(r->v0, v0, sizeof r->v0);
  std::memcpy(r->v1, v1, sizeof r->v1);
  r->frames = frames;
  // With one frame or less there is no ramp: the count starts past the end and the first update
  // already uses v1.
  r->elapsed = frames <= 1.0f ? frames + 1.0f : 0.0f;
  r->unscaled = workUnscaled(n);
  return 1;
}

int32_t JS_FaceMotionAttach(int32_t n, int32_t joint, int32_t pitchMode, int32_t target, float rate) {
  JsJoint* t = JS_JointGet(n, target);
  if (t == nullptr) return -1;
  const Vector3 rotation = t->rotation, position = t->position;
  auto* f = attachMotion<FaceMotion>(n, joint, kJsChannelRotation, faceMotionUpdate);
  if (f == nullptr) return -1;
  f->pitchMode = pitchMode;
  f->rate = rate;
  f->rotation = rotation;
  f->sample = position;
  f->work = n;
  f->target = target;
  return 1;
}

int32_t JS_FaceCameraAttach(int32_t n, int32_t joint, int32_t) {
  // This motion keeps no state of its own; int32_t merely gives the template a record type.
  return attachMotion<int32_t>(n, joint, kJsChannelRotation, faceCameraUpdate) != nullptr ? 1 : -1;
}

int32_t JS_TurnToPointAttach(int32_t n, int32_t joint, float speed, float x, float y, float z, int32_t pitchMode) {
  auto* t = attachMotion<TurnToPoint>(n, joint, kJsChannelRotation, turnToPointUpdate);
  if (t == nullptr) return -1;
  t->speed = speed;
  t->point = {x, y, z};
  t->pitchMode = pitchMode;
  t->work = n;
  return 1;
}

int32_t JS_AdvanceAttach(int32_t n, int32_t joint, int32_t guide, float speedStart, float speedEnd, float frames) {
  // Checks only the range of the guide. Whether that joint exists is asked at each update, which
  // skips the movement while it does not.
  if (guide < 0 || guide >= kJsJointCount) return -1;
  auto* a = attachMotion<Advance>(n, joint, kJsChannelPosition, advanceUpdate);
  if (a == nullptr) return -1;
  a->work = n;
  a->guide = guide;
  a->frames = frames;
  a->speedStart = speedStart;
  a->speedEnd = speedEnd;
  a->unscaled = workUnscaled(n);
  return 1;
}

// Recognises a motion by its callback: 1 to 5 for those with an elapsed count, 0 for another
// sub-work, -1 for none. The elapsed getter and setter choose the record type from this number, so
// a new kind must be added to all three.
int32_t JS_EffectKind(int32_t n, int32_t joint, int32_t channel) {
  JsSubWork* s = JS_SubWorkGet(n, joint, channel);
  if (s == nullptr) return -1;
  if (s->type != kJsSubMotion) return 0;
  if (s->motion == tweenUpdate) return 1;
  if (s->motion == arcUpdate) return 2;
  if (s->motion == oscillateUpdate) return 3;
  if (s->motion == velocityUpdate) return 4;
  if (s->motion == advanceUpdate) return 5;
  return 0;
}

float JS_EffectGetElapsed(int32_t n, int32_t joint, int32_t channel) {
  JsSubWork* s = JS_SubWorkGet(n, joint, channel);
  switch (JS_EffectKind(n, joint, channel)) {
    case 1:
    case 2:
      return jsSubWorkData<Tween>(s)->elapsed;
    case 3:
      return jsSubWorkData<Oscillation>(s)->elapsed;
    case 4:
      return jsSubWorkData<Velocity>(s)->elapsed;
    case 5:
      return jsSubWorkData<Advance>(s)->elapsed;
    default:
      return 0.0f;
  }
}

// The value is in frames, and the next update adds its step before using it. Setting a tween to
// its full length therefore makes that update land on the target. Kinds without a count are left
// alone.
void JS_EffectSetElapsed(int32_t n, int32_t joint, int32_t channel, float value) {
  JsSubWork* s = JS_SubWorkGet(n, joint, channel);
  switch (JS_EffectKind(n, joint, channel)) {
    case 1:
    case 2:
      jsSubWorkData<Tween>(s)->elapsed = value;
      return;
    case 3:
      jsSubWorkData<Oscillation>(s)->elapsed = value;
      return;
    case 4:
      jsSubWorkData<Velocity>(s)->elapsed = value;
      return;
    case 5:
      jsSubWorkData<Advance>(s)->elapsed = value;
      return;
    default:
      return;
  }
}

int32_t JS_SpriteAttach(int32_t n, int32_t joint, float x, float y, float kept, float width, float height,
                        TextureRecord* texture, float sx, float sy, float sw, float sh, int32_t background) {
  auto* s = attachObject<SpriteQuad>(n, joint, kJsSubObject2d, spriteObject);
  if (s == nullptr) return -1;
  *s = SpriteQuad{x, y, kept, width, height, texture, {}, {}};
  // The source rectangle is in pixels and is divided by the texture size: 64 and 128 wide on a
  // 256-pixel texture give u from 0.25 to 0.75. Without a usable texture size the size of the
  // sprite itself stands in.
  float tw = width, th = height;
  if (texture != nullptr && gptGetWidth(texture) > 0 && gptGetHeight(texture) > 0) {
    tw = static_cast<float>(gptGetWidth(texture));
    th = static_cast<float>(gptGetHeight(texture));
  }
  const float left = tw != 0.0f ? sx / tw : 0.0f, right = tw != 0.0f ? (sx + sw) / tw : 0.0f;
  const float top = th != 0.0f ? sy / th : 0.0f, bottom = th != 0.0f ? (sy + sh) / th : 0.0f;
  const float u[4] = {left, right, right, left}, v[4] = {top, top, bottom, bottom};
  std::memcpy(s->u, u, sizeof u);
  std::memcpy(s->v, v, sizeof v);
  JS_WorkSetRow(n, background != 0 ? 3 : 1);
  JS_SubWorkCommand(n, joint, 0, kJsCmdStart, nullptr, 0);
  return 1;
}

int32_t JS_QuadAttach(int32_t n, int32_t joint, TextureRecord* texture, float left, float top, float width, float height) {
  auto* q = attachObject<BillboardQuad>(n, joint, kJsSubObject3d, quadObject);
  if (q == nullptr) return -1;
  q->texture = texture;
  // These coordinates arrive as fractions of the texture, so unlike in JS_SpriteAttach they are
  // not divided by its size.
  const float u[4] = {left, left + width, left + width, left}, v[4] = {top, top, top + height, top + height};
  std::memcpy(q->u, u, sizeof u);
  std::memcpy(q->v, v, sizeof v);
  JS_WorkSetRow(n, 2);
  JS_SubWorkCommand(n, joint, 0, kJsCmdStart, nullptr, 0);
  return 1;
}

int32_t JS_RibbonAttach(int32_t n, int32_t joint, TextureRecord* texture, float kept, float lag, int32_t segments,
                        const Vector3& a, const Vector3& b) {
  auto* r = attachObject<Ribbon>(n, joint, kJsSubObject3d, ribbonObject);
  if (r == nullptr) return -1;
  r->texture = texture;
  r->kept = kept;
  r->state.lag = lag;
  // Above the 9999 limit that ribbonObject tests, which makes the first advance fill the trail.
  r->state.counter = 99999.0f;
  // Clamped to the number of samples kept, since draw indexes the sample and vertex arrays up to
  // this value.
  r->state.segments = segments < 0 ? 0 : (segments > kWorkRibbonSamples ? kWorkRibbonSamples : segments);
  r->state.a = a;
  r->state.b = b;
  JS_WorkSetRow(n, 2);
  JS_SubWorkCommand(n, joint, 0, kJsCmdStart, nullptr, 0);
  return 1;
}

int32_t JS_ModelAttach(int32_t n, int32_t joint, Cl3MemberCopy* model, int32_t ownerKey, int32_t type) {
  // Any type other than the 2D one becomes 3D. modelObject later reads the type back from the
  // sub-work to choose the drawing path.
  auto* em = attachObject<EffectModel>(n, joint, type == kJsSubObject2d ? kJsSubObject2d : kJsSubObject3d, modelObject);
  if (em == nullptr) return -1;
  em->ownerKey = ownerKey;
  em->model = model;
  JS_SubWorkCommand(n, joint, 0, kJsCmdStart, model, 0);
  return 1;
}

int32_t JS_SheetAttach(int32_t n, int32_t joint, void* sheet, int32_t value, float scaleX, float scaleY) {
  auto* s = attachObject<Sheet>(n, joint, kJsSubObject2d, sheetObject);
  if (s == nullptr) return -1;
  *s = Sheet{value, sheet, -1, scaleX, scaleY};
  JS_SubWorkCommand(n, joint, 0, kJsCmdStart, nullptr, 0);
  return 1;
}

// Draws a part by its identity rather than its index and returns the number of quads produced.
// Negative render flags leave the blend to each cell. Only the fraction of the texture offset is
// used, so -0.25 becomes 0.75 and large offsets do not cost precision.
int32_t workSheetWalk(const Cl3MemberCopy* sheet, int32_t part, const Matrix44& matrix, const float colour[3],
                      float alpha, const float texOffset[2], int32_t renderFlags, const WorkSheetSink& sink) {
  if (sheet == nullptr || sheet->bytes == nullptr || colour == nullptr || texOffset == nullptr) return 0;
  SheetWalk w{sheet,
              &matrix,
              colour,
              alpha,
              texOffset[0] - std::floor(texOffset[0]),
              texOffset[1] - std::floor(texOffset[1]),
              renderFlags,
              &sink};
  // Every part whose identity word is the selection draws, each with its children.
  for (uint32_t i = 0;; ++i) {
    const uint8_t* p = cl3GetRecord208(sheet->bytes, sheet->size, i);
    if (p == nullptr) break;
    if (static_cast<int32_t>(rd32(sheet->bytes, sheet->size, static_cast<uint64_t>(p - sheet->bytes) + 64)) == part)
      walkSheetPart(w, i, 0.0f, 0.0f, 0);
  }
  return w.quads;
}

// Checks the callback before treating the record as a ribbon, so another object on the joint gives
// null. The pointer leads into the sub-work's own record and must not be kept beyond it.
const WorkRibbonState* JS_RibbonState(int32_t n, int32_t joint) {
  JsSubWork* s = JS_SubWorkGet(n, joint, 0);
  return s != nullptr && s->object == ribbonObject ? &jsSubWorkData<Ribbon>(s)->state : nullptr;
}

// Gives -1 when the joint holds no model, a value that playback cannot reach, since it starts at 0
// and its own speed is not negative unless the root's speed or the time scale is.
float JS_ModelFrame(int32_t n, int32_t joint) {
  JsSubWork* s = JS_SubWorkGet(n, joint, 0);
  return s != nullptr && s->object == modelObject ? jsSubWorkData<EffectModel>(s)->frame : -1.0f;
}

