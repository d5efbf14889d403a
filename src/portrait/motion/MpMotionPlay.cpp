// Motion playback on a face: starting with a cross-fade, sampling with loops, and the update that
// lays the motion over the controllers' output.

#include <cmath>
#include <cstring>

#include "portrait/control/MpControl.h"
#include "portrait/host/MpHost.h"
#include "portrait/motion/MpMotion.h"
#include "portrait/render/MpLookup.h"

namespace mp_motion_play {

// One side of the cross-fade: what the motion (or the face) gives at this update.
struct Side {
  float head[3], body[3];
  float eyeR[2], eyeL[2];
  float closure[2];
  float blinkR[4], blinkL[4];
  // Both arrays point into the player's work buffer, laid out by mpUpdateFaceMotion; a side does
  // not own them.
  float* expr;  // numExpr
  float* part;  // partNum
  int32_t variant[kMpPartKinds];
  float pose[4];
  float extra[4];
  MpSettings settings;
};

// The unsigned subtraction wraps, so the result stays right when the millisecond clock passes its
// top: from 16 before the wrap to 16 after it gives 32. A time before `since` comes out negative.
int32_t elapsedMs(uint32_t t, uint32_t since) { return static_cast<int32_t>(t - since); }

// The face's own values, with the motion's settings and extras (or the face's, `own`).
void faceValues(const MpFace* face, Side& s, const MpMotion* m) {
  // Copies what the controllers left in face->out, so mpUpdateFace must have run for this update.
  // It stands in for a motion that is absent or has ended, which lets a cross-fade lead to or from
  // the face itself.
  const FaceOutput& o = face->out;
  std::memcpy(s.head, o.headRot, 12);
  std::memcpy(s.body, o.bodyMove, 12);
  std::memcpy(s.eyeR, o.eyeR, 8);
  std::memcpy(s.eyeL, o.eyeL, 8);
  std::memcpy(s.closure, o.fade, 8);
  std::memcpy(s.blinkR, o.blinkR, 16);
  std::memcpy(s.blinkL, o.blinkL, 16);
  for (int32_t i = 0; i < face->numExpr; ++i) s.expr[i] = o.weights[i];
  for (int32_t i = 0; i < face->partNum; ++i) s.part[i] = face->part[i].weight;
  for (int32_t k = 0; k < kMpPartKinds; ++k) s.variant[k] = mpGetPartVariant(face, k);
  // The neutral pose, equal to what mpUpdateFaceMotion stores in its pose outputs before it
  // samples.
  s.pose[0] = 0.0f;
  s.pose[1] = 0.0f;
  s.pose[2] = 1.0f;
  s.pose[3] = 0.0f;
  if (m != nullptr) {
    s.settings = m->settings;
    std::memcpy(s.extra, m->extra, 16);
  } else {
    mpReadSettings(face, s.settings);
    s.extra[0] = s.extra[1] = 0.0f;
    s.extra[2] = s.extra[3] = 0.5f;
  }
}

// Tells whether expression i is one of the slots the face's clip fills; sample keeps the
// controllers' weight of such an expression in full.
bool isLayerSlot(const MpFace* face, int32_t i) {
  for (int32_t s : face->clip.layerSlot)
    if (s == i) return true;
  return false;
}

// Samples m at t into s; false when the motion has ended (s then holds the face's values).
bool sample(const MpFace* face, MpMotion* m, uint32_t t, Side& s) {
  // The position in frames: 1250 ms at 30 frames per second is 37.5, so w is 37 and a, the share
  // of frame w, is 0.5.
  double v = static_cast<double>(m->rate) * elapsedMs(t, m->startTime) / 1000.0;
  // The limits keep the conversion to a 32-bit integer defined for extreme rates and times.
  v = std::fmax(-1.0e9, std::fmin(1.0e9, v));
  int32_t w = static_cast<int32_t>(v);
  double a = 1.0 - (v - w);
  const int32_t last = m->frameNum - 2;
  int32_t second = 0;
  if (m->loop == 0) {
    // A motion without a loop ends on reaching frameNum - 2: with 100 frames, the last blend is of
    // frames 97 and 98.
    if (w < 0 || w >= last) {
      faceValues(face, s, m);
      return false;
    }
    second = w + 1;
  } else {
    if (w < 0) {  // before the start: the first frame
      w = 0;
      a = 1.0;
    }
    const int32_t length = m->loopEnd - m->loopStart + 1;
    const int32_t raw = w;
    // Folds the position back into the loop and counts the passes. With loop 10..49 the length is
    // 40, and frame 95 gives loopCount 45 / 40 + 1 = 2 and w = 45 % 40 + 10 = 15.
    if (w > m->loopEnd && m->loopReleased == 0) {
      m->loopCount = (w - m->loopEnd - 1) / length + 1;
      w = (w - m->loopEnd - 1) % length + m->loopStart;
    } else if (w > m->loopEnd && m->loopCount > 0) {
      w = w - m->loopEnd - 1 + m->loopStart - (m->loopCount - 1) * length;
    }
    if (raw != w) {
      // `base` is the unfolded position at which this pass began, 90 in that example, so the
      // fraction is taken against 90 + 15 - 10 = 95 and stays the one between the original frames.
      const double base = static_cast<double>(m->loopCount - 1) * length + m->loopEnd + 1;
      a = 1.0 - (v - (base + w - m->loopStart));
    }
    if (m->loopReleased != 0 && w > last) {
      faceValues(face, s, m);
      return false;
    }
    // Inside the loop section the second frame never passes its end; once released the motion
    // plays on past it and blends with the frame that follows.
    second = w + 1;
    if (w <= m->loopEnd && second > m->loopEnd) second = m->loopEnd;
    if (second > m->frameNum - 1) second = m->frameNum - 1;
  }
  const float fa = static_cast<float>(a), fb = 1.0f - fa;
  const MpMotionFrame& F = m->frame[w];
  const MpMotionFrame& G = m->frame[second];
  auto mix = [&](int32_t i) { return fa * F.value[i] + fb * G.value[i]; };
  // The motion's values are added to the controllers' output scaled by a mix: mix 0 leaves the
  // motion alone in charge, mix 1 puts it on top of the full controller output.
  const FaceOutput& o = face->out;
  const float poseMix = mix(kMpMvPoseMix), eyeMix = mix(kMpMvEyeMix);
  const float closureMix = mix(kMpMvClosureMix), exprMix = mix(kMpMvExprMix);
  for (int32_t i = 0; i < 3; ++i) {
    s.head[i] = o.headRot[i] * poseMix + mix(kMpMvHead + i);
    s.body[i] = o.bodyMove[i] * poseMix + mix(kMpMvBody + i);
  }
  for (int32_t i = 0; i < face->numExpr; ++i) {
    // Expressions without a track keep just the controllers' scaled weight; those in a clip layer
    // slot are not scaled down when the motion has a track for them.
    if (i < m->exprTracks)
      s.expr[i] = o.weights[i] * (isLayerSlot(face, i) ? 1.0f : exprMix) + fa * F.expr[i] + fb * G.expr[i];
    else
      s.expr[i] = o.weights[i] * exprMix;
  }
  s.eyeR[0] = o.eyeR[0] * eyeMix + 0.1f * mix(kMpMvPupilR);
  s.eyeR[1] = o.eyeR[1] * eyeMix + 0.05f * mix(kMpMvPupilR + 1);
  s.eyeL[0] = o.eyeL[0] * eyeMix + 0.1f * mix(kMpMvPupilL);
  s.eyeL[1] = o.eyeL[1] * eyeMix + 0.05f * mix(kMpMvPupilL + 1);
  s.closure[0] = o.fade[0] * closureMix + mix(kMpMvClosure);
  s.closure[1] = o.fade[1] * closureMix + mix(kMpMvClosure + 1);
  // The motion has no tracks for the blink levels, so they are the controllers' levels faded by
  // the closure mix.
  for (int32_t i = 0; i < 4; ++i) {
    s.blinkR[i] = o.blinkR[i] * closureMix;
    s.blinkL[i] = o.blinkL[i] * closureMix;
  }
  // A part the motion has no track for gets weight 0, as the empty frame values give it.
  for (int32_t i = 0; i < face->partNum; ++i) s.part[i] = i < m->partTracks ? mix(kMpMvPart + i) : 0.0f;
  // Variants are whole numbers and cannot be blended: the frame with the larger share gives them,
  // and at exactly half it is the second one.
  for (int32_t k = 0; k < kMpPartKinds; ++k) s.variant[k] = fa > 0.5f ? F.variant[k] : G.variant[k];
  for (int32_t i = 0; i < 4; ++i) s.pose[i] = mix(kMpMvPose + i);
  s.settings = m->settings;
  std::memcpy(s.extra, m->extra, 16);
  return true;
}

// One buffer serves both sides, each with an expression and a part array: 40 expressions and 20
// parts need 120 floats. It is replaced when too small, and its old contents are dropped because
// each update fills it anew. After a failure the size is 0, so the next update tries again.
bool ensureWork(MpFace* face) {
  const int32_t need = 2 * (face->numExpr + face->partNum);
  if (face->motion.work != nullptr && face->motion.workSize >= need) return true;
  mpFree(face->motion.work);
  face->motion.work = static_cast<float*>(mpAllocZero(need > 0 ? need : 1, 4));
  face->motion.workSize = face->motion.work != nullptr ? need : 0;
  if (face->motion.work == nullptr) mpSetError(MP_ERR_MEMORY);
  return face->motion.work != nullptr;
}

float lerp(float a, float b, float p) { return (1.0f - p) * a + p * b; }

// The share of a part's weight the incoming (fadeIn) or outgoing motion keeps at d ms past the
// part's delay.
float partFactor(const float lengthDelay[2], bool incoming, float elapsed, float duration) {
  // lengthDelay holds fractions of the fade duration. With duration 1000, length 0.5 and delay 0.2
  // the part starts to change at 200 ms and is done at 700 ms; at 450 ms both factors are 0.5.
  const float d = elapsed - duration * lengthDelay[1];
  const float span = lengthDelay[0] * duration;
  if (d < 0.0f) return incoming ? 0.0f : 1.0f;
  // A part without a length switches at once when its delay is over, which also avoids dividing by
  // zero.
  if (span <= 0.0f) return incoming ? 1.0f : 0.0f;
  const float x = d / span;
  return incoming ? (x < 1.0f ? x : 1.0f) : (1.0f - x > 0.0f ? 1.0f - x : 0.0f);
}

// Numbers listed here are blended; every other setting jumps from a to b once p passes 0.5.
void applySettings(MpFace* face, const MpSettings& a, const MpSettings& b, float p, bool fading) {
  if (!fading) {
    mpApplySettingsFrom(face, a);
    return;
  }
  MpSettings s = p <= 0.5f ? a : b;
  for (int32_t i = 0; i < 3; ++i) {
    s.swayIntervalScale[i] = lerp(a.swayIntervalScale[i], b.swayIntervalScale[i], p);
    s.swayAmplitude[i] = lerp(a.swayAmplitude[i], b.swayAmplitude[i], p);
  }
  s.blinkIntervalScale = lerp(a.blinkIntervalScale, b.blinkIntervalScale, p);
  s.gazeIntervalScale = lerp(a.gazeIntervalScale, b.gazeIntervalScale, p);
  s.gazeLimitX = lerp(a.gazeLimitX, b.gazeLimitX, p);
  s.gazeLimitY = lerp(a.gazeLimitY, b.gazeLimitY, p);
  s.idleSpeedDiv = lerp(a.idleSpeedDiv, b.idleSpeedDiv, p);
  s.idleBreathDiv = lerp(a.idleBreathDiv, b.idleBreathDiv, p);
  mpApplySettingsFrom(face, s);
}

void writeFace(MpFace* face, const Side& A, const Side& B, bool fading, float p, float elapsed) {
  // Without a fade q is 0 and the caller passes A as B too, so each blend below gives A.
  const float q = fading ? p : 0.0f;
  float v3[3];
  for (int32_t i = 0; i < 3; ++i) v3[i] = lerp(A.head[i], B.head[i], q);
  mpSetHeadRotation(face, v3);
  for (int32_t i = 0; i < 3; ++i) v3[i] = lerp(A.body[i], B.body[i], q);
  mpSetBodyMove(face, v3);
  // The weights are blended in place in the face's own output. This works because both sides hold
  // their copies in the work buffer, not pointers into it.
  float* weights = face->out.weights;
  for (int32_t i = 0; i < face->numExpr; ++i) weights[i] = lerp(A.expr[i], B.expr[i], q);
  mpSetWeights(face, weights);
  float xy[2] = {lerp(A.eyeR[0], B.eyeR[0], q), lerp(A.eyeR[1], B.eyeR[1], q)};
  mpSetGaze(face, 0, xy);
  xy[0] = lerp(A.eyeL[0], B.eyeL[0], q);
  xy[1] = lerp(A.eyeL[1], B.eyeL[1], q);
  mpSetGaze(face, 1, xy);
  mpSetFade(face, 0, lerp(A.closure[0], B.closure[0], q));
  mpSetFade(face, 1, lerp(A.closure[1], B.closure[1], q));
  float level[4];
  for (int32_t i = 0; i < 4; ++i) level[i] = lerp(A.blinkR[i], B.blinkR[i], q);
  mpSetBlink(face, 0, level, face->out.blinkWR);
  for (int32_t i = 0; i < 4; ++i) level[i] = lerp(A.blinkL[i], B.blinkL[i], q);
  mpSetBlink(face, 1, level, face->out.blinkWL);
  const float duration = static_cast<float>(face->motion.fadeDuration);
  for (int32_t i = 0; i < face->partNum; ++i) {
    MpPart& part = face->part[i];
    if (!fading) {
      part.weight = A.part[i];
      continue;
    }
    // A key without an entry in the fade tables uses the timing of key 0.
    const int32_t k = part.key >= 0 && part.key < kMpPartKeys ? part.key : 0;
    // Each part follows its own fade-out and fade-in timing, so the two factors need not add up to
    // 1 and a part may dip or build up during the fade.
    part.weight = A.part[i] * partFactor(face->fadeOut[k], false, elapsed, duration) +
                  B.part[i] * partFactor(face->fadeIn[k], true, elapsed, duration);
  }
  // The variants change sides at the half of the fade, like the settings that cannot be blended,
  // and mpSetPart is called just for those that differ from the face's present ones.
  const Side& v = !fading || p <= 0.5f ? A : B;
  for (int32_t k = 0; k < kMpPartKinds; ++k)
    if (v.variant[k] != mpGetPartVariant(face, k)) mpSetPart(face, k, v.variant[k]);
  applySettings(face, A.settings, B.settings, p, fading);
}

void store(float* out, float v) {
  if (out != nullptr) *out = v;
}

}  // namespace mp_motion_play

using namespace mp_motion_play;

// Just records the fade; the motion takes effect in mpUpdateFaceMotion. Start time, loop switch
// and pass count are kept in the motion itself, so two faces playing the same motion would share
// them.
int32_t mpStartMotion(MpFace* face, MpMotion* motion, uint32_t startTime, int32_t fadeDuration, int32_t loop) {
  if (face == nullptr) {
    mpSetError(MP_ERR_ARGUMENT);
    return -1;
  }
  MpMotionPlayer& pl = face->motion;
  // The comparison is with the motion playing, not the one fading in: starting the latter again
  // restarts its fade and its clock.
  if (motion == pl.cur) return 0;
  pl.fadeStart = startTime;
  pl.fadeDuration = fadeDuration;
  pl.fadeProgress = 0.0f;
  pl.fading = 1;
  pl.next = motion;
  if (motion != nullptr) {
    motion->loop = loop != 0 ? 1 : 0;
    motion->loopReleased = 0;
    motion->startTime = startTime;
    motion->loopCount = 0;
  }
  // A part that was off starts from weight 0.
  for (int32_t i = 0; i < face->partNum; ++i) {
    if (face->part[i].enabled == 0) face->part[i].weight = 0.0f;
    face->part[i].enabled = 1;
  }
  return 1;
}

// Works from the time of the last completed update, not the current clock, and reads the incoming
// motion before the one playing.
int32_t mpGetMotionState(const MpFace* face) {
  if (face == nullptr) return kMpMotionNone;
  const MpMotion* m = face->motion.next != nullptr ? face->motion.next : face->motion.cur;
  if (m == nullptr) return kMpMotionNone;
  double v = static_cast<double>(m->rate) * elapsedMs(face->motion.lastTime, m->startTime) / 1000.0;
  const int32_t n = static_cast<int32_t>(std::fmax(-1.0e9, std::fmin(1.0e9, v)));
  if (m->loop == 0) return n < m->loopStart ? kMpMotionBeforeLoop : (n >= m->loopEnd ? kMpMotionFinished : kMpMotionPlaying);
  if (m->loopReleased == 0) return n < m->loopStart ? kMpMotionBeforeLoop : kMpMotionLooping;
  if (n > m->loopEnd) {
    const int64_t length = int64_t{m->loopEnd} - m->loopStart + 1;
    const int64_t rest = int64_t{n} - (m->loopEnd + 1) - length * m->loopCount + m->loopStart;
    return rest > m->loopEnd ? kMpMotionFinished : kMpMotionPlaying;
  }
  return n < m->loopStart ? kMpMotionBeforeLoop : kMpMotionPlaying;
}

int32_t mpUpdateFaceMotion(MpFace* face, uint32_t t, float* pose1, float* pose2, float* pose3, float* extra0,
                           float* extra1) {
  if (face == nullptr) {
    mpSetError(MP_ERR_ARGUMENT);
    return -1;
  }
  MpMotionPlayer& pl = face->motion;
  // The fade start lies in the future: nothing is touched, and the controllers are not run either.
  if (elapsedMs(t, pl.fadeStart) < 0) return -1;
  // Nothing playing and nothing fading in: the face stays as its controllers left it.
  if (pl.cur == nullptr && pl.next == nullptr) return 0;
  // Taken before lastTime changes. A second call with the same time still returns the blended
  // outputs but does not write the face again.
  const bool sameTime = t == pl.lastTime;
  if (pl.lastTime == 0) pl.lastTime = t;
  // The neutral pose goes out first, so callers get it on the early returns below as well; extra0
  // and extra1 are written on the full path alone.
  store(pose1, 0.0f);
  store(pose2, 0.0f);
  store(pose3, 1.0f);
  if (!ensureWork(face)) return -1;
  // The controllers must run before the sampling, which reads their output from face->out.
  mpUpdateFace(face, t);

  const float elapsed = static_cast<float>(elapsedMs(t, pl.fadeStart));
  float p = 0.0f;
  if (pl.fading != 0) {
    // A fade of no length is over as soon as it starts.
    if (pl.fadeDuration <= 0 || elapsed > static_cast<float>(pl.fadeDuration)) {
      pl.cur = pl.next;
      pl.fading = 0;
      pl.fadeProgress = 0.0f;
      pl.next = nullptr;
      if (pl.cur == nullptr) return 0;
    } else {
      p = elapsed / static_cast<float>(pl.fadeDuration);
      pl.fadeProgress = p;
    }
  }
  const bool fading = pl.fading != 0;
  const int32_t n = face->numExpr + face->partNum;
  Side A, B;
  // The buffer holds A's expressions, A's parts, B's expressions and B's parts in this order: with
  // 40 and 20 they start at 0, 40, 60 and 100.
  A.expr = pl.work;
  A.part = pl.work + face->numExpr;
  B.expr = pl.work + n;
  B.part = pl.work + n + face->numExpr;

  if (pl.cur != nullptr) {
    // A motion that ended has filled A with the face's values, so a running fade goes on from
    // there; without a fade there is nothing to lay over the face.
    if (!sample(face, pl.cur, t, A)) {
      pl.cur = nullptr;
      if (!fading) return 0;
    }
  } else {
    faceValues(face, A, nullptr);
  }
  if (fading) {
    if (pl.next != nullptr) {
      if (!sample(face, pl.next, t, B)) {
        pl.next = nullptr;
        return 0;
      }
    } else {
      faceValues(face, B, nullptr);
    }
  }
  // B is filled during a fade and otherwise left unset, so A takes its place here and below.
  if (!sameTime) writeFace(face, A, fading ? B : A, fading, p, elapsed);

  const float q = fading ? p : 0.0f;
  const Side& b = fading ? B : A;
  store(pose1, lerp(A.pose[0], b.pose[0], q));
  store(pose2, lerp(A.pose[1], b.pose[1], q));
  store(pose3, lerp(A.pose[2], b.pose[2], q));
  store(extra0, lerp(A.extra[0], b.extra[0], q));
  store(extra1, lerp(A.extra[1], b.extra[1], q));
  const float pose4 = lerp(A.pose[3], b.pose[3], q);
  const float e2 = lerp(A.extra[2], b.extra[2], q), e3 = lerp(A.extra[3], b.extra[3], q);
  // Maps the extras from -1..2 to -4..4; the default 0.5 gives 4 - 8 * 0.5 = 0.
  mpHostPoseHook(mpHost(), pose4, 4.0f - 8.0f * (1.0f - (e2 + 1.0f) / 3.0f), 4.0f - 8.0f * (1.0f - (e3 + 1.0f) / 3.0f));
  pl.lastTime = t;
  return 1;
}

// Addresses the incoming motion before the current one, as mpGetMotionState does. The flag does
// not stop the loop at once: sample finishes the current pass and then plays on past its end.
// mpStartMotion clears it.
void mpReleaseMotionLoop(MpFace* face) {
  if (face == nullptr) return;
  MpMotion* m = face->motion.next != nullptr ? face->motion.next : face->motion.cur;
  if (m != nullptr) m->loopReleased = 1;
}

void mpReleaseMotionPlayer(MpFace* face) {
  if (face == nullptr) return;
  mpFree(face->motion.work);
  // Pointer and size are reset together, so a later update finds no buffer and allocates a new
  // one.
  face->motion.work = nullptr;
  face->motion.workSize = 0;
}
