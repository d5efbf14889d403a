// The per-frame update of a face's controllers and the combination of their values into its output.

#include "portrait/control/MpControl.h"

#include <cmath>

#include "portrait/face/MpFace.h"
#include "portrait/host/MpHost.h"
#include "runtime/util/CrtRandom.h"

namespace mp_control {

// Turns one time stamp into one face output record. mpUpdateFace runs every controller in a fixed
// order; most hold a start time, a length and a from/to pair, and leave their present value in the
// face. A start of 0 means "begin at the next update", so a setter needs no clock. Some steps feed
// later ones: the look gives the blink its floor, the blink pulls the gaze, and clip state read by
// the presets is consumed afterwards by the clip. writeOutput runs last and mixes the results.
constexpr float kControlPi = 3.1415927f;
// Powers of 0.7, one for each of the four samples; the earliest sample gets the full weight.
constexpr float kBlinkSampleWeights[4] = {1.0f, 0.7f, 0.49f, 0.343f};
constexpr float kIdleSpeeds[7] = {3.5f, 3.5f, 2.7f, 2.3f, 1.9f, 3.0f, 4.7f};
constexpr int32_t kLipHistory = 60;       // loudness samples of 30 ms looked back
constexpr int32_t kLipLookAhead = 2000;   // ms scanned for the next mouth shape

// Not-a-number is held to the low end.
float clampf(float v, float lo, float hi) { return !(v >= lo) ? lo : v > hi ? hi : v; }
float sind(float degrees) { return std::sin(degrees * kControlPi / 180.0f); }

// Milliseconds from `start` to `t`, wrap-safe.
int32_t since(uint32_t t, int32_t start) { return static_cast<int32_t>(t - static_cast<uint32_t>(start)); }
// A start of 0 means the clock has not started: it takes the time of this update.
void startClock(int32_t& start, uint32_t t) {
  if (start == 0) start = static_cast<int32_t>(t);
}

// A base interval scaled by a setting, in whole ms; scales that would leave the int range (or are not
// numbers) are held to it.
int32_t scaledInterval(float base, float scale) {
  const float ms = base * scale;
  // The negated test also catches a not-a-number product. A result of 0 makes the caller's
  // interval run out at every update, so code dividing by an interval has to test it first.
  if (!(ms > 0.0f)) return 0;
  return ms >= 1.0e9f ? 1000000000 : static_cast<int32_t>(ms);
}

float lerp(const MpTweenValue& v, float k) { return v.from + (v.to - v.from) * k; }

// How far a tween of `duration` ms is after `elapsed` ms, 0..1: done at once without a duration, not
// begun before its start.
float progressOf(int32_t elapsed, int32_t duration) {
  if (duration <= 0 || elapsed >= duration) return 1.0f;
  if (elapsed <= 0) return 0.0f;
  return static_cast<float>(elapsed) / static_cast<float>(duration);
}

// Moves linearly in time, with easing, between random angles. When an interval runs out the old
// target becomes the new origin, so the next stretch starts where the last one was heading.
void updateSway(MpSway& s, uint32_t t) {
  startClock(s.start, t);
  s.elapsed = since(t, s.start);
  if (s.elapsed >= s.interval && s.enabled == 1) {
    s.start = static_cast<int32_t>(t);
    s.elapsed = 0;
    // The draw gives 600 to 2070 ms in steps of 30 before scaling.
    s.interval = scaledInterval(static_cast<float>(600 + 30 * (crtRand() % 50)), s.intervalScale);
    s.from = s.to;
    // The draw spans -1 to 0.98 times the amplitude: with 6 degrees, a draw of 0 gives -6 and 99
    // gives 5.88.
    s.to = (0.01f * static_cast<float>(crtRand() % 100) - 0.5f) * 2.0f * s.amplitude;
  }
  // An interval scaled down to 0 would divide by zero here; the value then stays as it was.
  if (s.interval > 0) {
    const float x = static_cast<float>(s.elapsed) / static_cast<float>(s.interval);
    const float e = s.easeType == 1 ? mpEase(x) : mpEase2(x);
    s.value = s.from + (s.to - s.from) * e;
  }
}

// Maps the time since a blink began to a place in its curve, held to the curve's ends. Kind 1
// keeps the eye at place 200 for 800 ms: 150 stays 150, 201 to 1000 give 200, and 1001 continues
// at 201 without a jump.
int32_t blinkIndex(int32_t kind, int32_t ms) {
  if (kind == 1) ms = ms > 1000 ? ms - 800 : ms >= 201 ? 200 : ms;
  return ms < 0 ? 0 : ms >= kMpBlinkCurveLength ? kMpBlinkCurveLength - 1 : ms;
}

// The eyelid at four moments spread over the time since the previous update.
void blinkLevels(int32_t kind, float depth, int32_t start, uint32_t t, uint32_t last, float floor, float level[4],
                 float weight[4]) {
  const float* curve = mpBlinkCurve(kind);
  const int32_t a = blinkIndex(kind, since(t, start));
  const int32_t b = blinkIndex(kind, since(last, start));
  for (int32_t i = 0; i < 4; ++i) {
    // The four places run from just after the previous update up to now: with b = 40 and a = 72
    // they are 48, 56, 64 and 72. level[3] is therefore the present eyelid. For a blink that began
    // after the previous update, b is held to 0.
    float v = curve[b + (i + 1) * (a - b) / 4];
    if (kind == 0) v *= depth;
    // The floor keeps the lids partly lowered while the face looks down, even between blinks.
    level[i] = v < floor ? floor : v;
    weight[i] = kBlinkSampleWeights[i];
  }
}

// What a blink tells the gaze: whether it began in this update, whether the eyes should also jump,
// and the lid level of a kind 1 blink.
struct BlinkResult {
  int32_t started = 0;
  int32_t second = 0;
  float value = 0.0f;
};

// Starts a random blink when the interval has run out, then samples the current one. The order of
// the random draws (depth, interval, roll) is part of the result, because the same seed must give
// the same face.
BlinkResult updateBlink(MpBlink& b, uint32_t t, uint32_t last, float floor) {
  BlinkResult r;
  startClock(b.start, t);
  b.elapsed = since(t, b.start);
  if (b.elapsed >= b.interval && b.enabled != 0) {
    // Draws 0.5 to 1.3 when kind 1 can occur and 0.8 to 1.6 otherwise. The cap below turns
    // everything above 1 into a full blink, so full depth is frequent rather than rare.
    b.depth = static_cast<float>(crtRand()) / 32767.0f * 0.8f + (b.kindWeight[1] != 0 ? 0.5f : 0.8f);
    if (b.depth > 1.0f) b.depth = 1.0f;
    b.start = static_cast<int32_t>(t);
    b.elapsed = 0;
    b.interval = scaledInterval(static_cast<float>(1200 + 30 * (crtRand() % 50)), b.intervalScale);
    const int32_t roll = crtRand();
    const int32_t sum = b.kindWeight[0] + b.kindWeight[1] + b.kindWeight[2];
    // Picks a kind in proportion to its weight. With weights 5, 1 and 1 the sum is 7: remainders 0
    // to 4 give kind 0, 5 gives kind 1 and 6 gives kind 2. A sum of 0 must not reach the remainder
    // operator.
    const int32_t m = sum > 0 ? roll % sum : 0;
    b.kind = m < b.kindWeight[0] ? 0 : m < b.kindWeight[0] + b.kindWeight[1] ? 1 : 2;
    // Three of the five remainders make the eyes jump with the blink; the roll is reused, so no
    // further number is drawn.
    r.second = roll % 5 < 3 ? 1 : 0;
    r.started = 1;
  }
  blinkLevels(b.kind, b.depth, b.start, t, last, floor, b.level, b.levelWeight);
  r.value = b.enabled == 1 && b.kind == 1 ? b.level[3] : 0.0f;
  return r;
}

BlinkResult updateBlinkShot(MpBlinkShot& s, uint32_t t, uint32_t last, float floor) {
  BlinkResult r;
  if (s.enabled == 0) return r;
  startClock(s.start, t);
  s.elapsed = since(t, s.start);
  // mpBlink leaves the start at 0, so the first update gives exactly 0 elapsed. Update times
  // strictly increase, which keeps this from happening twice for one blink.
  if (s.elapsed == 0) {
    r.started = 1;
    r.second = crtRand() % 5 < 3 ? 1 : 0;
  }
  // Clearing the flag here makes writeOutput and the gaze return to the random blink within the
  // same update; the levels computed below are then not output.
  if (s.elapsed > kMpBlinkCurveLength - 1) s.enabled = 0;
  blinkLevels(s.kind, s.depth, s.start, t, last, floor, s.level, s.levelWeight);
  r.value = s.enabled != 0 && s.kind == 1 ? s.level[3] : 0.0f;
  return r;
}

void limitGaze(MpGaze& g) {
  g.dx = clampf(g.dx, -g.limitX, g.limitX);
  g.dy = clampf(g.dy, -g.limitY, g.limitY);
}

// Whole numbers from -10 to 10.
int32_t jitter() { return crtRand() % 21 - 10; }

// Moves the eyes in small random steps: a jump to a fresh place with some blinks, and a drift from
// the present place at each interval.
void updateGaze(MpGaze& g, uint32_t t, const BlinkResult& blink, bool moving) {
  const float pull = blink.value * -0.07f;
  if (blink.started != 0) {
    // Restarting the clock at a blink puts off the next drift by a whole interval.
    g.start = static_cast<int32_t>(t);
    if (blink.second != 0 && g.enabled != 0) {
      g.dx = 0.005f * static_cast<float>(jitter());
      g.dy = 0.001f * static_cast<float>(jitter());
      limitGaze(g);
    }
  }
  startClock(g.start, t);
  g.elapsed = since(t, g.start);
  if (g.elapsed >= g.interval && g.enabled != 0) {
    g.dx += 0.002f * static_cast<float>(jitter());
    g.dy += 0.0006f * static_cast<float>(jitter());
    g.start = static_cast<int32_t>(t);
    g.interval = scaledInterval(630.0f, g.intervalScale);
    limitGaze(g);
  }
  // A kind 1 blink replaces the vertical offset outright, after the limit was applied, so it can
  // reach -0.07 although the default limit is 0.05.
  if (pull < 0.0f) g.dy = pull;
  const float step = moving ? 0.01f : 0.02f;
  // Holds the sideways move to 0.02 per update, or 0.01 while the face is turned. A jump from 0 to
  // 0.05 is therefore cut to 0.02; the limit counts updates, not milliseconds.
  g.dx = clampf(g.dx, g.prevDx - step, g.prevDx + step);
  g.dx = clampf(g.dx, -0.1f, 0.1f);
  g.prevDx = g.dx;
}

// Returns the blink floor; `moving` when the face is turned.
float updateLook(MpLook& l, uint32_t t, bool& moving) {
  startClock(l.start, t);
  l.elapsed = since(t, l.start);
  // Shifts and angles move linearly; only the weight is eased.
  MpTweenValue* linear[4] = {&l.shiftX, &l.shiftY, &l.angleX, &l.angleY};
  const float k = progressOf(l.elapsed, l.duration);
  if (k < 1.0f) {
    for (MpTweenValue* v : linear) v->cur = lerp(*v, k);
    l.weight.cur = lerp(l.weight, mpEase(k));
  } else {
    for (MpTweenValue* v : linear) v->cur = v->to;
    l.weight.cur = l.weight.to;
  }
  moving = l.angleX.cur != 0.0f || l.angleY.cur != 0.0f;
  if (l.angleX.cur > 0.0f) {
    l.eyeDown = 0.1f * l.angleX.cur;
    return 0.0f;
  }
  // The angle is 0 or below here and the default factor is negative, so looking down gives a
  // positive floor: -8 * -0.0375 = 0.3.
  return l.angleX.cur * l.downFactor;
}

// Must run after updateLook, whose shifts it overwrites. While the tween runs the target always
// wins; afterwards only with hold set, and otherwise the look's own shifts return. A later
// mpSetLookAt starts from these overwritten values, so the eyes do not jump.
void updateEyeTarget(MpEyeTarget& e, MpLook& look, uint32_t t) {
  startClock(e.start, t);
  e.elapsed = since(t, e.start);
  const float k = progressOf(e.elapsed, e.duration);
  if (k < 1.0f) {
    e.x.cur = lerp(e.x, k);
    e.y.cur = lerp(e.y, k);
    e.weight.cur = lerp(e.weight, mpEase(k));
    look.shiftX.cur = e.x.cur;
    look.shiftY.cur = e.y.cur;
    return;
  }
  e.x.cur = e.x.to;
  e.y.cur = e.y.to;
  e.weight.cur = e.weight.to;
  if (e.hold == 1) {
    look.shiftX.cur = e.x.cur;
    look.shiftY.cur = e.y.cur;
  }
}

// An idle phase in degrees. A step that overflows is not taken, and a phase that a long pause or a
// tiny divisor carried past a whole turn keeps only the part of the turn: the sines never see an
// infinity.
void advancePhase(float& phase, float step) {
  if (std::isfinite(step)) phase += step;
  if (phase >= 360.0f) phase = phase - 360.0f < 360.0f ? phase - 360.0f : std::fmod(phase, 360.0f);
  else if (phase <= -360.0f) phase = std::fmod(phase, 360.0f);
}

// Computes the idle expressions. Outputs 0 to 4 come from sines of phases 0 to 6, and expressions
// from 5 up run their own triangle waves while the animation is active.
void updateIdle(MpFace* face, uint32_t t, uint32_t last) {
  MpIdle& d = face->idle;
  // Speeds are per 30 ms, so the motion keeps its pace at any update rate: 45 ms counts as 1.5
  // steps.
  const float frames = static_cast<float>(since(t, static_cast<int32_t>(last))) / 30.0f;
  float* ph = d.phase;
  // Outputs from the phases as the previous update left them.
  d.output[0] = 0.3f * sind(ph[2]) + 0.3f;
  d.output[1] = 0.3f * sind(ph[3]) + 0.3f;
  d.output[2] = mpEase(0.3f * (sind(ph[5]) + sind(ph[6])) + 0.1f);
  d.output[3] = 0.25f * (sind(ph[1]) + sind(ph[4])) + 0.1f;
  d.output[4] = 0.5f * sind(ph[0]) + 0.5f;
  for (int32_t k = 0; k < 5; ++k) d.output[k] *= d.gain[k];
  if (d.on == 1) {
    for (int32_t k = 1; k < 7; ++k) advancePhase(ph[k], frames * kIdleSpeeds[k] / d.speedDiv);
  }
  if (d.breathOn == 1) advancePhase(ph[0], frames * kIdleSpeeds[0] / d.breathDiv);

  if (d.active == 0) return;
  // mpStopPartsValue is given no time, so the stop's clock begins at the first update that sees
  // it.
  if (d.stopping != 0 && d.stopStarted == 0) {
    d.stopStarted = 1;
    d.stopStart = static_cast<int32_t>(t);
  }
  float s = 1.0f;
  if (d.stopping != 0 && d.stopDuration > 0) {
    // Whole-number division makes a switch, not a ramp: with a duration of 400, 399 ms gives 0 and
    // keeps the full wave, 400 ms gives 1 and silences it. The visible winding down comes from the
    // phases below.
    const uint32_t whole = (t - static_cast<uint32_t>(d.stopStart)) / d.stopDuration;
    s = whole >= 1 ? 0.0f : 1.0f;
  }
  for (int32_t i = 5; i < face->numExpr; ++i) {
    if (d.animOn[i] == 0) continue;
    if (since(t, d.startTime[i]) > d.delay[i]) {
      const float move = frames * d.speed[i];
      // While stopping, a rising wave turns back towards 0 and a falling one finishes its turn.
      // Both come to rest at phase 0, which gives output 0.
      if (d.stopping != 0 && ph[i] < 180.0f) {
        ph[i] -= move;
        if (ph[i] < 0.0f) ph[i] = 0.0f;
      } else {
        ph[i] += move;
        if (ph[i] >= 360.0f) ph[i] = 0.0f;
      }
    }
    // A triangle: phase 90 gives 0.5, 180 gives 1 and 270 gives 0.5 again.
    const float f = ph[i] < 180.0f ? ph[i] / 180.0f : (360.0f - ph[i]) / 180.0f;
    d.output[i] = d.amplitude[i] * f * s;
  }
  // The outputs were just written with s = 0, so they stay at 0 once active is cleared and the
  // loop above no longer runs.
  if (d.stopping != 0 && s <= 0.0f) {
    d.active = d.stopping = d.stopStarted = 0;
    for (int32_t i = 5; i < face->numExpr; ++i)
      if (d.animOn[i] != 0) ph[i] = 0.0f;
  }
}

void updatePose(MpPoseTween& p, uint32_t t) {
  startClock(p.start, t);
  p.elapsed = since(t, p.start);
  MpTweenValue* values[4] = {&p.x, &p.y, &p.z, &p.w};
  const float k = progressOf(p.elapsed, p.duration);
  // At the end the target is copied exactly, so no rounding remains and an unchanged tween gives a
  // steady value.
  for (MpTweenValue* v : values) v->cur = k < 1.0f ? lerp(*v, mpEase(k)) : v->to;
}

void updateBlend(MpFace* face, uint32_t t) {
  MpExprBlend& b = face->exprBlend;
  startClock(b.start, t);
  b.elapsed = since(t, b.start);
  const float p = progressOf(b.elapsed, b.duration);
  const bool moving = p < 1.0f;
  const float k = mpEase(p);
  for (int32_t i = 0; i < face->numExpr; ++i) b.cur[i] = moving ? b.from[i] + (b.to[i] - b.from[i]) * k : b.to[i];
  b.weight.cur = moving ? lerp(b.weight, k) : b.weight.to;
}

void updateFade(MpFadeTween& f, uint32_t t) {
  startClock(f.start, t);
  f.elapsed = since(t, f.start);
  const float k = progressOf(f.elapsed, f.duration);
  f.cur = k < 1.0f ? f.from + (f.to - f.from) * mpEase(k) : f.to;
  f.complement = 1.0f - f.cur;
}

// Past the clip's end (and before its start) the lip track hears silence.
int32_t clipSample(const MpClip* clip, int64_t index) {
  if (clip == nullptr || clip->samples == nullptr || index < 0 || index >= clip->count) return 0;
  return clip->samples[index];
}

// Drives two mouth shapes from the clip: loudness sets how far the mouth opens, and the low two
// bits of a sample name the shape. Over each segment the current shape fades in while the previous
// one fades out.
void runLipTrack(MpClipPlayer& c, int32_t clipTime) {
  const MpClip* data = c.data;
  if (data == nullptr) return;
  MpLipTrack& lip = c.lip;
  float level = 0.0f;
  for (int32_t n = kLipHistory; n >= 0; --n) {
    const int64_t at = static_cast<int64_t>(clipTime) - 30 * n;
    // A decaying sum of one sample every 30 ms over the last 1800 ms, the newest counting most.
    // Times at or before the clip's start are skipped. Constant samples of 255 settle at 0.5 /
    // 0.3, about 1.67, before the gain.
    if (at > 0) level = 0.7f * level + 0.5f * static_cast<float>(clipSample(data, at * data->rate / 1000)) / 255.0f;
  }
  lip.elapsed = clipTime - lip.start;
  if (lip.elapsed < lip.segDuration) {
    const float e = mpEase(static_cast<float>(lip.elapsed) / static_cast<float>(lip.segDuration));
    lip.outCur = level * data->gain * e;
    lip.outPrev = level * data->gain * (1.0f - e);
    lip.mouth[lip.curShape] = lip.outCur;
    lip.mouth[lip.prevShape] = lip.outPrev;
    return;
  }
  lip.start = clipTime;
  lip.prevShape = lip.curShape;
  int32_t i = 1;
  int32_t shape = lip.prevShape;
  // Looks ahead 1 ms at a time for a shape other than the present one. The distance becomes the
  // segment's length, so the next shape is fully reached when it is heard.
  for (; i < kLipLookAhead; ++i) {
    shape = clipSample(data, (static_cast<int64_t>(clipTime) + i) * data->rate / 1000) & 3;
    if (shape != lip.prevShape) break;
  }
  if (i == kLipLookAhead) shape = clipSample(data, (static_cast<int64_t>(clipTime) + i) * data->rate / 1000) & 3;
  // There are only three mouth values, so shape 3 shares the third.
  lip.curShape = shape == 3 ? 2 : shape;
  lip.segDuration = i;
  // The shapes have changed roles while outCur and outPrev still hold the last blend, so they are
  // written crosswise. The finished shape keeps its opening and the new one starts low.
  lip.mouth[lip.curShape] = lip.outPrev;
  lip.mouth[lip.prevShape] = lip.outCur;
}

}  // namespace mp_control

using namespace mp_control;

void mpUpdateClip(MpFace* face, uint32_t t) {
  MpClipPlayer& c = face->clip;
  startClock(c.start, t);
  if (c.restart != 0) {
    // Sets the start back so that elapsed lands on the wanted progress. With fade-in 200, duration
    // 4000 and progress 0.25 the start is t - 1200, which is 1000 ms into the clip.
    c.start = static_cast<int32_t>(t - static_cast<uint32_t>(c.fadeIn + static_cast<int32_t>(static_cast<float>(c.duration) * c.progress)));
    c.lip = MpLipTrack{};
    c.restart = 0;
  }
  // A paused clip drags its start along with the clock, so elapsed stands still.
  if (c.state == kMpClipPaused) c.start = static_cast<int32_t>(t - static_cast<uint32_t>(c.elapsed));
  else c.elapsed = since(t, c.start);
  // Only the playing branch fills the mouth again, so it is closed during fades and after the end.
  for (float& m : c.lip.mouth) m = 0.0f;
  const int64_t e = c.elapsed;
  const int64_t playEnd = static_cast<int64_t>(c.fadeIn) + c.duration;
  if (e < c.fadeIn) {
    // The weight is what the other animation keeps on the mouth expressions: it sinks to 0 as the
    // clip takes over and returns to 1 in the fade-out.
    c.weight.cur = c.weight.from + (0.0f - c.weight.from) * mpEase(static_cast<float>(e) / static_cast<float>(c.fadeIn));
    c.state = kMpClipFadingIn;
  } else if (e < playEnd) {
    // Also setting the origin to 0 lets the fade-out start from where playing leaves the weight.
    c.weight.cur = c.weight.from = 0.0f;
    const int32_t clipTime = static_cast<int32_t>(e - c.fadeIn);
    runLipTrack(c, clipTime);
    c.progress = static_cast<float>(clipTime) / static_cast<float>(c.duration);
    if (c.state != kMpClipPaused) c.state = kMpClipPlaying;
  } else if (e < playEnd + c.fadeOut) {
    c.weight.cur =
        c.weight.from + (1.0f - c.weight.from) * mpEase(static_cast<float>(e - playEnd) / static_cast<float>(c.fadeOut));
    c.progress = 1.0f;
    c.state = kMpClipFadingOut;
  } else {
    c.weight.cur = c.weight.from = 1.0f;
    if (c.state != kMpClipStopped) c.state = kMpClipIdle;
  }
}

// Starts from the present values, so a blend that interrupts another does not jump. The weights
// are copied, so the caller may free its list at once; null blends everything to 0.
void mpStartBlend(MpFace* face, int32_t duration, const float* weights, float global) {
  MpExprBlend& b = face->exprBlend;
  for (int32_t i = 0; i < face->numExpr; ++i) {
    b.from[i] = b.cur[i];
    b.to[i] = weights != nullptr ? clampf(weights[i], 0.0f, 1.0f) : 0.0f;
  }
  b.weight.from = b.weight.cur;
  b.weight.to = clampf(global, 0.0f, 1.0f);
  b.duration = duration;
  b.start = 0;
  b.elapsed = 0;
}

namespace mp_control {

// Blends to one of a preset row's weight lists.
void blendPreset(MpFace* face, const MpPreset& p, const float* weights, int32_t duration, float global) {
  // The list starts at zero, so expressions the row does not name fade out. If it cannot be
  // allocated, the running blend goes on.
  float* list = static_cast<float*>(mpAllocZero(face->numExpr, 4));
  if (list == nullptr) return;
  for (int32_t i = 0; i < p.count; ++i)
    if (p.index[i] >= 0 && p.index[i] < face->numExpr && weights != nullptr) list[p.index[i]] = weights[i];
  mpStartBlend(face, duration, list, global);
  mpFree(list);
}

// Times a preset's start and end blends against the clip. It must run before mpUpdateClip, which
// clears the restart flag and fills in the start of 0 that are read here.
void updatePresets(MpFace* face, uint32_t t) {
  if (face->presetActive == 0 || face->preset.row < 0 || face->preset.row >= face->presetNum) return;
  MpPresetPlayer& pp = face->preset;
  const MpClipPlayer& c = face->clip;
  if (c.restart != 0)
    pp.start = static_cast<int32_t>(t - static_cast<uint32_t>(c.fadeIn + static_cast<int32_t>(static_cast<float>(c.duration) * c.progress)));
  if (c.start == 0) pp.start = static_cast<int32_t>(t);
  if (c.state != kMpClipPaused) pp.elapsed = since(t, pp.start);
  const MpPreset& row = face->presetRow[pp.row];
  // The lead starts the blend before the fade-in is over: fade-in 200 and lead 150 give 50 ms. A
  // lead of 300 would give -100 and is moved to 10 ms.
  int32_t startAt = c.fadeIn - row.startLead;
  if (startAt < 0) startAt = 10;
  int32_t endAt = c.fadeIn + c.duration - row.endLead;
  if (endAt < 0) endAt = 10;
  if (pp.pendingStart != 0 && pp.elapsed > startAt) {
    blendPreset(face, row, row.startWeights, row.startDuration, row.startWeight);
    pp.pendingStart = 0;
  } else if (pp.pendingEnd != 0 && pp.elapsed > endAt) {
    blendPreset(face, row, row.endWeights, row.endDuration, row.endWeight);
    pp.pendingEnd = 0;
  }
}

void writeOutput(MpFace* face) {
  FaceOutput& o = face->out;
  const bool shot = face->blinkShot.enabled != 0;
  const float* level = shot ? face->blinkShot.level : face->blink.level;
  const float* weight = shot ? face->blinkShot.levelWeight : face->blink.levelWeight;
  for (int32_t i = 0; i < 4; ++i) {
    o.blinkR[i] = o.blinkL[i] = level[i];
    o.blinkWR[i] = o.blinkWL[i] = weight[i];
  }
  const MpLook& l = face->look;
  const MpPoseTween& h = face->headTween;
  const float lookAngles[3] = {l.angleX.cur, l.angleY.cur, 0.0f};
  const float headCur[3] = {h.x.cur, h.y.cur, h.z.cur};
  for (int32_t a = 0; a < 3; ++a)
    o.headRot[a] = l.weight.cur * (face->sway[a].value * h.w.cur + headCur[a]) + lookAngles[a];
  float x, y;
  const MpEyeTarget& et = face->eyeTarget;
  if (et.hold == 0) {
    x = l.shiftX.cur + face->gaze.dx;
    y = l.shiftY.cur + face->gaze.dy;
  } else {
    // A held target shifts the eyes with the head's rotation, by 0.04 for 10 degrees of
    // headRot[1], and scales the jitter by the target's weight.
    x = l.shiftX.cur + 0.004f * o.headRot[1] + et.weight.cur * face->gaze.dx;
    y = l.shiftY.cur - 0.001f * o.headRot[0] + et.weight.cur * face->gaze.dy;
  }
  o.eyeR[0] = o.eyeL[0] = x;
  o.eyeR[1] = o.eyeL[1] = y;
  const MpExprBlend& b = face->exprBlend;
  const MpIdle& d = face->idle;
  for (int32_t i = 0; i < face->numExpr; ++i) o.weights[i] = b.weight.cur * d.output[i] + b.cur[i];
  // Breathing replaces the mix, so neither the blend's weight nor its expression value affects
  // expression 4 while it is on.
  if (d.breathOn != 0) o.weights[4] = d.output[4];
  o.weights[2] = l.weight.cur * o.weights[2] + l.eyeDown;
  const MpClipPlayer& c = face->clip;
  // Comes last so that the clip acts on the finished mix: at weight 0 only the mouth value remains
  // in its three slots.
  for (int32_t s = 0; s < 3; ++s) {
    float& w = o.weights[c.layerSlot[s]];
    w = c.weight.cur * w + c.lip.mouth[s];
  }
  o.fade[0] = o.fade[1] = face->fadeTween.cur;
  o.bodyMove[0] = face->bodyTween.x.cur;
  o.bodyMove[1] = face->bodyTween.y.cur;
  o.bodyMove[2] = face->bodyTween.z.cur;
}

}  // namespace mp_control

int32_t mpUpdateFace(MpFace* face, uint32_t t) {
  if (face == nullptr || face->idle.phase == nullptr) {
    mpSetError(MP_ERR_ARGUMENT);
    return 0;
  }
  // A lastTime of 0 means no update has happened, so time 0 itself is refused. Later times are
  // compared by signed difference, which still works when the clock wraps.
  if (face->lastTime == 0 ? t == 0 : static_cast<int32_t>(t - face->lastTime) <= 0) return 0;
  // Makes the first update cover 0 ms, so the idle phases do not leap by the clock's whole value.
  if (face->lastTime == 0) face->lastTime = t;
  const uint32_t last = face->lastTime;
  updatePresets(face, t);
  for (MpSway& s : face->sway) updateSway(s, t);
  bool moving = false;
  const float floor = updateLook(face->look, t, moving);
  updateEyeTarget(face->eyeTarget, face->look, t);
  const BlinkResult blink = updateBlink(face->blink, t, last, floor);
  const BlinkResult shot = updateBlinkShot(face->blinkShot, t, last, floor);
  updateGaze(face->gaze, t, face->blinkShot.enabled != 0 ? shot : blink, moving);
  updateIdle(face, t, last);
  updatePose(face->headTween, t);
  updateBlend(face, t);
  mpUpdateClip(face, t);
  updateFade(face->fadeTween, t);
  updatePose(face->bodyTween, t);
  writeOutput(face);
  // Stored only after all controllers have run, since they measure their step from the previous
  // time.
  face->lastTime = t;
  mpHostPoseHook(mpHost(), 0.0f, 0.0f, 0.0f);
  return 1;
}
