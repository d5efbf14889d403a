/*
 * Samples keyed animation tracks at one frame number and then combines each part's samples with
 * its parent's. ssaDataEvalFrameInto drives this: `evaluate` calls ssaEvalTrack for the tracks of
 * each part, and `composeAll` rewrites the samples in place. Composition also needs frame 0,
 * composed against itself, as the rest pose from which a parent's movement is measured. Stored
 * integers are real values times the animation's `scale`, and every key starts with its frame
 * number. ssaDataEvalAll repeats the work for each frame and packs the results so that key index
 * equals frame number.
 */
#include "anim2d/ssa/SsaEval.h"

#include <cmath>
#include <cstring>

#include "anim2d/ssa/SsaData.h"
#include "anim2d/ssa/SsaSystem.h"

namespace {

constexpr float kPosLimit = 9999.99f;
constexpr float kScaleLimit = 99.99f;

float clamp01(float t) { return t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t; }

// Saturates: curve parameters in damaged data can throw a weight far outside 0..1 (NaN reads as 0).
int32_t roundAway(double v) {
  if (!(v == v)) return 0;
  const double r = v > 0.0 ? v + 0.5 : v - 0.5;
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

// Range and default (before the first key) of a value track, in real units.
void rangeOf(int32_t track, float* lo, float* hi, float* def) {
  *def = 0.0f;
  switch (track) {
    case kSsaPrio:
      *lo = -128.0f, *hi = 127.0f;
      return;
    case kSsaScaX:
    case kSsaScaY:
      *lo = -kScaleLimit, *hi = kScaleLimit, *def = 1.0f;
      return;
    case kSsaTran:
      *lo = 0.0f, *hi = 1.0f, *def = 1.0f;
      return;
    default:
      *lo = -kPosLimit, *hi = kPosLimit;
      return;
  }
}

// The scaled limit of a single-precision constant, truncated.
int64_t scaledBound(float bound, int32_t scale) {
  return static_cast<int64_t>(std::trunc(static_cast<double>(bound) * scale));
}

// Position of `frame` between two keys: frame 15 between 10 and 20 gives 0.5. The subtraction is
// done in 64 bits so that distant frame numbers can't overflow. Past the last key ssaFindKeys
// returns key 0 as the next one, so `to` is not above `from` and the result is zero or negative,
// which the curves clamp to 0.
float weight(int32_t frame, int32_t from, int32_t to) {
  if (from == to) return 0.0f;
  return static_cast<float>(static_cast<int64_t>(frame) - from) / static_cast<float>(static_cast<int64_t>(to) - from);
}

// Hold and unknown interpolation codes keep the earlier key's value until the next key is reached.
float curveValue(int32_t interpolation, const SsaCurve& curve, float t) {
  switch (interpolation) {
    case kSsaLinear:
      return ssaCurveLinear(curve, t);
    case kSsaHermite:
      return ssaCurveHermite(curve, t);
    case kSsaBezier:
      return ssaCurveBezier(curve, t);
    default:
      return curve.y0;
  }
}

// The weight of colour, palette and vertex tracks: key k's curve from 0 to 1.
float blendWeight(int32_t interpolation, const int32_t* p, int32_t frameK, int32_t frameNext, int32_t frame,
                  int32_t scale) {
  const float s = static_cast<float>(scale);
  // The key parameters are stored times `scale`, like values, and must be divided before use with
  // the 0 to 1 range.
  const SsaCurve curve{static_cast<float>(frameK), static_cast<float>(frameNext), 0.0f, 1.0f,
                       p[0] / s,
                       p[1] / s,
                       p[2] / s,
                       p[3] / s};
  if (interpolation == kSsaHold) return 0.0f;
  return curveValue(interpolation, curve, weight(frame, frameK, frameNext));
}

// A track without keys counts as before its first key, so callers fall back to their default and
// needn't test for null again. Relies on keys sorted by frame, with the frame as the first int32.
bool before(int32_t frame, const SsaTrack& t) {
  return t.count <= 0 || t.keys == nullptr || frame < *static_cast<const int32_t*>(t.keys);
}

int32_t evalFlag(const SsaTrack& t, int32_t frame, int32_t fallback) {
  if (before(frame, t)) return fallback;
  int32_t k = 0, next = 0;
  ssaFindKeys(frame, t.count, t.keys, sizeof(SsaFlagKey), &k, &next);
  return ssaFlagKeys(t)[k].value;
}

// A key on the exact frame wins; otherwise the last listed key with a lower frame is taken, and if
// there is none, the first key. With keys at 10 and 20, frame 15 and also frame 5 give the key at
// 10. The copied frame number is overwritten by ssaEvalTrack.
void evalUser(const SsaTrack& t, int32_t frame, SsaUserKey* out) {
  const SsaUserKey* keys = ssaUserKeys(t);
  if (t.count <= 0 || keys == nullptr) return;
  int32_t pick = -1;
  for (int32_t i = 0; i < t.count; ++i) {
    if (keys[i].frame == frame) {
      pick = i;
      break;
    }
  }
  if (pick < 0) {
    for (int32_t i = 0; i < t.count; ++i)
      if (keys[i].frame < frame) pick = i;
  }
  *out = keys[pick < 0 ? 0 : pick];
}

// The operation and the interpolation come from the earlier key; only colours are mixed. Before
// the first key `out` is left alone, so the caller must have cleared it, which ssaEvalTrack does.
void evalColor(const SsaTrack& t, int32_t frame, int32_t scale, SsaColorKey* out) {
  if (before(frame, t)) return;
  int32_t k = 0, n = 0;
  ssaFindKeys(frame, t.count, t.keys, sizeof(SsaColorKey), &k, &n);
  const SsaColorKey& a = ssaColorKeys(t)[k];
  const SsaColorKey& b = ssaColorKeys(t)[n];
  const float w = blendWeight(a.interpolation, a.p, a.frame, b.frame, frame, scale);
  out->operation = a.operation;
  // Kind 1 uses one colour and kind 2 uses four; other values are treated as no colour.
  const int32_t ka = a.kind == 1 || a.kind == 2 ? a.kind : 0;
  const int32_t kb = b.kind == 1 || b.kind == 2 ? b.kind : 0;
  uint32_t ca[4], cb[4];
  std::memcpy(ca, a.colors, sizeof ca);
  std::memcpy(cb, b.colors, sizeof cb);
  int32_t kindA = ka, kindB = kb;
  if (ka == 0 && kb == 0) {
    out->kind = 0;
    return;
  }
  // A key without colour fades from or to the other key's colours at strength 0.
  if (ka == 0) {
    // The top byte holds the strength, so the mask keeps the hue and the mix changes only how
    // strongly it is applied. A black start colour would darken the fade instead.
    for (int i = 0; i < 4; ++i) ca[i] = cb[i] & 0x00FFFFFFu;
    kindA = kb;
  } else if (kb == 0) {
    for (int i = 0; i < 4; ++i) cb[i] = ca[i] & 0x00FFFFFFu;
    kindB = ka;
  }
  if (kindA == 1 && kindB == 1) {
    out->kind = 1;
    out->colors[0] = ssaColorMix(ca[0], cb[0], w);
    return;
  }
  out->kind = 2;
  // When only one side has four colours, the single colour of the other side is used for each
  // corner.
  for (int i = 0; i < 4; ++i) out->colors[i] = ssaColorMix(ca[kindA == 1 ? 0 : i], cb[kindB == 1 ? 0 : i], w);
}

// Palette entries aren't mixed here: both keys' entries are passed on together with the weight in
// scaled units, so a weight of 0.25 at scale 100 is stored as 25.
void evalPalette(const SsaTrack& t, int32_t frame, int32_t scale, SsaPaletteKey* out) {
  if (before(frame, t)) return;
  int32_t k = 0, n = 0;
  ssaFindKeys(frame, t.count, t.keys, sizeof(SsaPaletteKey), &k, &n);
  const SsaPaletteKey& a = ssaPaletteKeys(t)[k];
  const SsaPaletteKey& b = ssaPaletteKeys(t)[n];
  const float w = blendWeight(a.interpolation, a.p, a.frame, b.frame, frame, scale);
  out->a = a.a;
  out->b = a.b;
  out->c = a.c;
  out->nextA = b.a;
  out->nextB = b.b;
  out->nextC = b.c;
  out->weight = roundAway(static_cast<double>(w) * scale);
}

void evalVertex(const SsaTrack& t, int32_t frame, int32_t scale, SsaVertexKey* out) {
  if (before(frame, t)) return;
  int32_t k = 0, n = 0;
  ssaFindKeys(frame, t.count, t.keys, sizeof(SsaVertexKey), &k, &n);
  const SsaVertexKey& a = ssaVertexKeys(t)[k];
  const SsaVertexKey& b = ssaVertexKeys(t)[n];
  const float w = blendWeight(a.interpolation, a.p, a.frame, b.frame, frame, scale);
  // Each offset is blended on its own and rounded to a whole number: 10 to 15 at weight 0.5 is
  // 12.5, stored as 13.
  for (int i = 0; i < 8; ++i) out->offsets[i] = roundAway(a.offsets[i] * (1.0f - w) + b.offsets[i] * w);
}

// ---- Composition --------------------------------------------------------------------------------------

struct Pose {
  double x, y, angle, sx, sy, alpha;
};

// Reads the second int32 of the first key, where value and flag keys keep their value. Use it only
// for those tracks and on evaluated frames, whose first key is the sample; a track without keys
// reads as 0.
int32_t sample(const SsaPart& p, int32_t track) {
  const SsaTrack& t = p.tracks[track];
  return t.count > 0 && t.keys != nullptr ? *(static_cast<const int32_t*>(t.keys) + 1) : 0;
}

void setSample(SsaPart& p, int32_t track, int32_t value) {
  SsaTrack& t = p.tracks[track];
  if (t.count > 0 && t.keys != nullptr) *(static_cast<int32_t*>(t.keys) + 1) = value;
}

// Converts to real units, so the angle is in radians, scale 1 means unchanged and alpha runs from
// 0 to 1.
Pose poseOf(const SsaPart& p, int32_t scale) {
  const double s = scale;
  return {sample(p, kSsaPosX) / s, sample(p, kSsaPosY) / s, sample(p, kSsaAngl) / s,
          sample(p, kSsaScaX) / s, sample(p, kSsaScaY) / s, sample(p, kSsaTran) / s};
}

// Looks the parent up by id among the non-root parts from index 1 on, and the first match wins. A
// part naming itself, or an id that isn't found, gives -1, and `compose` then uses a neutral
// parent.
int32_t findParent(const SsaAnimData& f, uint32_t i) {
  const SsaPart& p = f.parts[i];
  if (p.parentId == -1 || p.parentId == p.id) return -1;
  for (uint32_t j = 1; j < f.partCount; ++j) {
    if (f.parts[j].type != kSsaPartRoot && f.parts[j].id == p.parentId) return static_cast<int32_t>(j);
  }
  return -1;
}

// The index the hide and flip composition look the parent up by (parent id + 1), or -1 when that is
// not a part index above 0.
int64_t parentIndex(const SsaAnimData& f, const SsaPart& p) {
  const int64_t index = static_cast<int64_t>(p.parentId) + 1;
  return index > 0 && index < f.partCount ? index : -1;
}

// Hidden when the part or any ancestor reached through inheriting parts is hidden. The chain may loop
// in damaged data: it is followed for at most part-count steps.
int32_t composedHide(const SsaAnimData& f, uint32_t i) {
  const SsaPart& own = f.parts[i];
  if (own.tracks[kSsaHide].inherit == 0 || parentIndex(f, own) < 0) return sample(own, kSsaHide);
  // The part's own flag is enough to hide it, so the walk upwards starts only for a visible part.
  bool hidden = sample(own, kSsaHide) != 0;
  const SsaPart* p = &own;
  for (uint32_t steps = 0; steps < f.partCount && !hidden; ++steps) {
    if (p->tracks[kSsaHide].inherit == 0) break;
    const int64_t up = parentIndex(f, *p);
    if (up < 0) break;
    p = &f.parts[up];
    hidden = sample(*p, kSsaHide) != 0;
  }
  return hidden ? 1 : 0;
}

// An inherited flip is an exclusive or: a flipped part under a flipped parent comes out unflipped.
// Without inheritance the low byte of the part's own value is kept.
int32_t composedFlip(const SsaAnimData& f, const SsaPart& p, int32_t track) {
  const int32_t own = sample(p, track);
  if (p.tracks[track].inherit == 0) return own & 0xFF;
  const int64_t up = static_cast<int64_t>(p.parentId) + 1;
  if (up <= 0) return own & 0xFF;
  const bool parentFlip = up < f.partCount && sample(f.parts[up], track) != 0;
  return (parentFlip != (own != 0)) ? 1 : 0;
}

// Moves from the parent's rest value towards its current one by `rate`: parent 3, base 2 and rate
// 0.5 give 2.5. A zero base can't be divided by, so the scaled difference is used.
double factor(double parent, double base, double rate) {
  return base != 0.0 ? ((parent / base - 1.0) * rate + 1.0) * base : (parent - base) * rate;
}

// Clamps in real units before scaling, which keeps the conversion to an integer in range for the
// usual scales, and truncates instead of rounding.
int32_t store(double value, double lo, double hi, int32_t scale) {
  const double v = value < lo ? lo : value > hi ? hi : value;
  return static_cast<int32_t>(std::trunc(v * scale));
}

// Reads the part's own pose first and writes the results last, so no formula sees a value that is
// already composed for this part. The order for the offset matters too: it is scaled by the parent
// and then rotated, since scaling after the rotation would stretch it along the wrong axes.
void compose(SsaAnimData& f, const SsaAnimData& base, uint32_t i) {
  SsaPart& p = f.parts[i];
  const int32_t scale = f.scale;
  const int32_t parent = findParent(f, i);
  // Neutral poses: with no parent found, the formulas below reduce to the part's own values.
  Pose a{0, 0, 0, 1, 1, 1}, p0{0, 0, 0, 1, 1, 1};
  if (parent >= 0) {
    a = poseOf(f.parts[parent], scale);
    p0 = poseOf(base.parts[parent], scale);
  }
  const Pose own = poseOf(p, scale);
  const auto inherits = [&](int32_t track) { return p.tracks[track].inherit != 0; };
  // Rates are in ten-thousandths, so 10000 follows the parent fully and 0 keeps the parent's rest
  // value.
  const auto rate = [&](int32_t track) { return p.tracks[track].rate / 10000.0; };
  double ox = own.x, oy = own.y;
  // The scaled offset is rounded to a whole unit, so 5 under a parent scale of 1.5 becomes 8. At a
  // parent scale of exactly 1 the step is skipped and a fractional offset survives.
  if (parent >= 0 && a.sx != 1.0 && inherits(kSsaScaX)) ox = roundAway(a.sx * ox);
  if (parent >= 0 && a.sy != 1.0 && inherits(kSsaScaY)) oy = roundAway(a.sy * oy);
  if (parent >= 0 && a.angle != 0.0 && inherits(kSsaAngl)) {
    // The sign is turned because the stored angle runs opposite to this rotation formula: with a
    // parent angle of a quarter turn, offset (10, 0) becomes (0, -10).
    const double r = -a.angle;
    const double rx = std::cos(r) * ox - std::sin(r) * oy;
    const double ry = std::sin(r) * ox + std::cos(r) * oy;
    ox = roundAway(rx);
    oy = roundAway(ry);
  }
  // The parent's movement since frame 0 is weighted by the rate and added to its rest position.
  // With rest 100, current 140, rate 5000 and offset 7 the result is 100 + 20 + 7 = 127.
  const double x = inherits(kSsaPosX) ? p0.x + rate(kSsaPosX) * (a.x - p0.x) + ox : own.x;
  const double y = inherits(kSsaPosY) ? p0.y + rate(kSsaPosY) * (a.y - p0.y) + oy : own.y;
  const double angle = inherits(kSsaAngl) ? p0.angle + rate(kSsaAngl) * (a.angle - p0.angle) + own.angle : own.angle;
  const double sx = inherits(kSsaScaX) ? factor(a.sx, p0.sx, rate(kSsaScaX)) * own.sx : own.sx;
  const double sy = inherits(kSsaScaY) ? factor(a.sy, p0.sy, rate(kSsaScaY)) * own.sy : own.sy;
  const double alpha = inherits(kSsaTran) ? factor(a.alpha, p0.alpha, rate(kSsaTran)) * own.alpha : own.alpha;

  const int32_t hide = composedHide(f, i);
  const int32_t flipH = composedFlip(f, p, kSsaFlph);
  const int32_t flipV = composedFlip(f, p, kSsaFlpv);
  setSample(p, kSsaPosX, store(x, -kPosLimit, kPosLimit, scale));
  setSample(p, kSsaPosY, store(y, -kPosLimit, kPosLimit, scale));
  setSample(p, kSsaAngl, store(angle, -kPosLimit, kPosLimit, scale));
  setSample(p, kSsaScaX, store(sx, -kScaleLimit, kScaleLimit, scale));
  setSample(p, kSsaScaY, store(sy, -kScaleLimit, kScaleLimit, scale));
  setSample(p, kSsaTran, store(alpha, 0.0, 1.0, scale));
  setSample(p, kSsaHide, hide);
  setSample(p, kSsaFlph, flipH);
  setSample(p, kSsaFlpv, flipV);
}

// Runs in index order and in place, so a parent listed before its child is already composed when
// the child reads it. That is how movement passes down several levels; keep parents ahead of their
// children.
void composeAll(SsaAnimData& f, const SsaAnimData& base) {
  for (uint32_t i = 1; i < f.partCount; ++i) {
    if (f.parts[i].type != kSsaPartRoot && f.parts[i].parentId != -1) compose(f, base, i);
  }
}

// A root gets only position, opacity, hide and user data. Its other tracks stay zero, including
// scale, so a root's scale sample must not be used as a factor.
bool isEvaluated(int32_t track, bool root) {
  return !root || track == kSsaPosX || track == kSsaPosY || track == kSsaTran || track == kSsaHide ||
         track == kSsaUdat;
}

// One frame of every track of every part, without composition; into `reuse` (an evaluation of the same
// source, whose blocks have the sizes this one needs) when given, allocating nothing.
SsaAnimData* evaluate(const SsaAnimData& d, int32_t frame, SsaAnimData* reuse = nullptr) {
  SsaAnimData* f = reuse;
  if (f == nullptr) {
    f = static_cast<SsaAnimData*>(ssaAllocMem(sizeof(SsaAnimData)));
    if (f == nullptr) return nullptr;
    // Cleared so that a release after a failure partway finds null pointers in the parts not yet
    // filled.
    std::memset(static_cast<void*>(f), 0, sizeof(SsaAnimData));
    const size_t partBytes = sizeof(SsaPart) * d.partCount;
    f->parts = static_cast<SsaPart*>(ssaAllocMem(partBytes));
    if (f->parts == nullptr) {
      ssaFreeMem(f);
      return nullptr;
    }
    std::memset(static_cast<void*>(f->parts), 0, partBytes);
  }
  f->partCount = d.partCount;
  f->scale = d.scale;
  f->fps = d.fps;
  // The result holds a single frame, so its own frame count is 0 and `frameNumber` says which
  // frame it is.
  f->frameCount = 0;
  f->frameNumber = frame;
  const int32_t scale = d.scale;

  for (uint32_t i = 0; i < d.partCount; ++i) {
    const SsaPart& src = d.parts[i];
    SsaPart& p = f->parts[i];
    // The block pointer is saved before the record is cleared, because it is the one thing carried
    // over; the other pointers are set again below.
    auto* reused = static_cast<uint8_t*>(p.keyBlock);
    if (reused != nullptr) std::memset(static_cast<void*>(&p), 0, sizeof p);
    p.type = src.type;
    std::memcpy(p.name, src.name, sizeof p.name);
    std::memcpy(p.area, src.area, sizeof p.area);
    p.originX = src.originX;
    p.originY = src.originY;
    p.id = src.id;
    p.parentId = src.parentId;
    p.texture = src.texture;
    p.inheritMode = src.inheritMode;
    p.blendType = src.blendType;
    for (int32_t t = 0; t < kSsaInheritedTracks; ++t) {
      p.tracks[t].inherit = src.tracks[t].inherit;
      p.tracks[t].rate = src.tracks[t].rate;
    }
    const int32_t children = src.children != nullptr && src.childCount > 0 ? src.childCount : 0;
    size_t bytes = sizeof(int32_t) * children;
    // One block per part holds the child list followed by room for two keys per track. Only the
    // first key is filled and counted; the second stays zero.
    for (int32_t t = 0; t < kSsaTrackCount; ++t) bytes += 2 * ssaKeySize(t);
    auto* block = reused != nullptr ? reused : static_cast<uint8_t*>(ssaAllocMem(bytes));
    if (block == nullptr) {
      if (reuse == nullptr)
        ssaDataRelease(f);
      else
        f->frameNumber = -1;  // half written: no frame number matches it
      return nullptr;
    }
    std::memset(block, 0, bytes);
    // Keeps the start of the block, since `block` itself moves forward as pieces are handed out.
    p.keyBlock = block;
    if (children > 0) {
      std::memcpy(block, src.children, sizeof(int32_t) * children);
      p.children = reinterpret_cast<int32_t*>(block);
      p.childCount = children;
      block += sizeof(int32_t) * children;
    }
    for (int32_t t = 0; t < kSsaTrackCount; ++t) {
      SsaTrack& out = p.tracks[t];
      out.count = 1;
      out.keys = block;
      block += 2 * ssaKeySize(t);
      ssaEvalTrack(src, t, frame, scale, out.keys);
    }
  }
  return f;
}

}  // namespace

float ssaCurveLinear(const SsaCurve& c, float t) {
  t = clamp01(t);
  return c.y0 + (c.y1 - c.y0) * t;
}

// Here `b` and `d` are absolute values whose distance from `y0` and `y1` gives the slopes at the
// two ends. The curve starts at `y0` and ends at `y1`, but may overshoot in between, so
// ssaEvalValueTrack clamps afterwards.
float ssaCurveHermite(const SsaCurve& c, float t) {
  t = clamp01(t);
  const float t2 = t * t, t3 = t2 * t;
  return (2.0f * t3 - 3.0f * t2 + 1.0f) * c.y0 + (3.0f * t2 - 2.0f * t3) * c.y1 + (t3 - 2.0f * t2 + t) * (c.b - c.y0) +
         (t3 - t2) * (c.d - c.y1);
}

// Time and value are both Bezier curves over a parameter `s`, with control points given as offsets
// from the end keys. The code first searches for the `s` whose time matches the frame, then
// evaluates the value there.
float ssaCurveBezier(const SsaCurve& c, float t) {
  t = clamp01(t);
  const float target = c.t0 + (c.t1 - c.t0) * t;
  const float p1 = c.t0 + c.a, p2 = c.t1 + c.c;
  const auto timeAt = [&](float s) {
    const float u = 1.0f - s;
    return u * u * u * c.t0 + 3.0f * u * u * s * p1 + 3.0f * u * s * s * p2 + s * s * s * c.t1;
  };
  // Time at s = 0.5, which picks the half to search.
  const float half = 0.125f * c.t0 + 0.375f * p1 + 0.375f * p2 + 0.125f * c.t1;
  float s = half > target ? 0.25f : 0.75f;
  // Seven halving steps, 1/8 down to 1/512, assuming time rises with `s`. For keys at 0 and 30
  // with offsets 10 and -10, target 7.5 starts at 0.25 and ends near 0.252. The search never lands
  // exactly on 0 or 1, so values at the keys are approximate.
  for (float step = 0.125f; step >= 0.001953125f; step *= 0.5f) s += timeAt(s) > target ? -step : step;
  const float u = 1.0f - s;
  return u * u * u * c.y0 + 3.0f * u * u * s * (c.y0 + c.b) + 3.0f * u * s * s * (c.y1 + c.d) + s * s * s * c.y1;
}

// Keys must be sorted by frame. With keys at 0, 10 and 20, frame 12 gives indices 1 and 2, and
// frame 20 gives 2 and 0, because `next` stays 0 when no later key exists. Before the first key,
// or without keys, both are 0. Among keys on the same frame the last one becomes the previous key.
void ssaFindKeys(int32_t frame, int32_t count, const void* keys, size_t keySize, int32_t* previous, int32_t* next) {
  int32_t prev = 0, after = 0;
  const auto frameOf = [&](int32_t i) {
    int32_t f;
    std::memcpy(&f, static_cast<const uint8_t*>(keys) + keySize * static_cast<size_t>(i), sizeof f);
    return f;
  };
  if (count > 0 && keys != nullptr && frame >= frameOf(0)) {
    for (int32_t i = 0; i < count; ++i) {
      if (frameOf(i) > frame) {
        after = i;
        break;
      }
      prev = i;
    }
  }
  if (previous != nullptr) *previous = prev;
  if (next != nullptr) *next = after;
}

// Mixes the four bytes separately, the strength byte included, and rounds to nearest: 0 and 255 at
// weight 0.5 give 128.
uint32_t ssaColorMix(uint32_t a, uint32_t b, float w) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float ca = static_cast<float>((a >> shift) & 0xFF), cb = static_cast<float>((b >> shift) & 0xFF);
    const float v = cb * w + ca * (1.0f - w) + 0.5f;
    // Limited before the conversion: a weight from damaged curve data may be anything.
    const int32_t c = v >= 0.0f ? (v < 255.0f ? static_cast<int32_t>(v) : 255) : 0;
    out |= static_cast<uint32_t>(c) << shift;
  }
  return out;
}

// Interpolates in real units, then scales, truncates and clamps to the track's range. With scale
// 100, linear keys of 100 at frame 0 and 200 at frame 10 give 150 at frame 5.
int32_t ssaEvalValueTrack(const SsaTrack& t, int32_t trackId, int32_t frame, int32_t scale) {
  float lo, hi, def;
  rangeOf(trackId, &lo, &hi, &def);
  if (t.count <= 0 || t.keys == nullptr) return def != 0.0f ? scale : 0;
  const SsaValueKey* keys = ssaValueKeys(t);
  // Before the first key the track's default applies, not the first key's value.
  if (frame < keys[0].frame) return roundAway(static_cast<double>(def) * scale);
  int32_t k = 0, n = 0;
  ssaFindKeys(frame, t.count, keys, sizeof(SsaValueKey), &k, &n);
  const float s = static_cast<float>(scale);
  const SsaValueKey& a = keys[k];
  const SsaCurve curve{static_cast<float>(a.frame),
                       static_cast<float>(keys[n].frame),
                       static_cast<float>(a.value) / s,
                       static_cast<float>(keys[n].value) / s,
                       static_cast<float>(a.p[0]) / s,
                       static_cast<float>(a.p[1]) / s,
                       static_cast<float>(a.p[2]) / s,
                       static_cast<float>(a.p[3]) / s};
  const float v = curveValue(a.interpolation, curve, weight(frame, a.frame, keys[n].frame));
  const double scaled = std::trunc(static_cast<double>(s * v));
  const double low = static_cast<double>(scaledBound(lo, scale)), high = static_cast<double>(scaledBound(hi, scale));
  if (!(scaled >= low)) return static_cast<int32_t>(low);  // NaN from damaged curve data lands low
  return static_cast<int32_t>(scaled > high ? high : scaled);
}

// Fills one key at `out`, which must have room for ssaKeySize(track) bytes. The key is cleared
// first, so tracks that are skipped or have no key yet read as zero, and the frame number is
// written last, over anything copied from a source key.
bool ssaEvalTrack(const SsaPart& part, int32_t track, int32_t frame, int32_t scale, void* out) {
  if (track < 0 || track >= kSsaTrackCount || out == nullptr) return false;
  std::memset(out, 0, ssaKeySize(track));
  const SsaTrack& in = part.tracks[track];
  if (isEvaluated(track, part.type == kSsaPartRoot)) {
    switch (track) {
      case kSsaHide:
        // The fallback of 1 keeps a part hidden until its first hide key.
        static_cast<SsaFlagKey*>(out)->value = evalFlag(in, frame, 1);
        break;
      case kSsaFlph:
      case kSsaFlpv:
        static_cast<SsaFlagKey*>(out)->value = evalFlag(in, frame, 0);
        break;
      case kSsaUdat:
        evalUser(in, frame, static_cast<SsaUserKey*>(out));
        break;
      case kSsaPcol:
        evalColor(in, frame, scale, static_cast<SsaColorKey*>(out));
        break;
      case kSsaPalt:
        evalPalette(in, frame, scale, static_cast<SsaPaletteKey*>(out));
        break;
      case kSsaVert:
        evalVertex(in, frame, scale, static_cast<SsaVertexKey*>(out));
        break;
      default:
        static_cast<SsaValueKey*>(out)->value = ssaEvalValueTrack(in, track, frame, scale);
        break;
    }
  }
  *static_cast<int32_t*>(out) = frame;
  return true;
}

SsaAnimData* ssaDataEvalFrame(const SsaAnimData* source, int32_t frame) {
  return ssaDataEvalFrameInto(source, frame, nullptr, nullptr);
}

// Frames 0 to `frameCount` are accepted, both ends included. `base` caches the composed frame 0
// between calls: start with a null pointer, pass the same variable again for the same source only,
// and release it yourself. Without `base` that frame is built and released on each call. A failed
// call doesn't release `into`.
SsaAnimData* ssaDataEvalFrameInto(const SsaAnimData* source, int32_t frame, SsaAnimData* into, SsaAnimData** base) {
  if (source == nullptr || source->partCount == 0 || source->parts == nullptr || source->frameCount == 0 ||
      frame < 0 || static_cast<uint32_t>(frame) > source->frameCount)
    return nullptr;
  bool related = false;
  // Without any parent or child links composition would change nothing, so the extra evaluation of
  // frame 0 is skipped.
  for (uint32_t i = 0; i < source->partCount && !related; ++i)
    related = source->parts[i].parentId != -1 || source->parts[i].childCount != 0;
  SsaAnimData* composedBase = base != nullptr ? *base : nullptr;
  if (related && composedBase == nullptr) {
    composedBase = evaluate(*source, 0);
    if (composedBase == nullptr) return nullptr;
    // Composed against itself, each parent equals its own rest pose, so rates have no effect at
    // frame 0.
    composeAll(*composedBase, *composedBase);
  }
  SsaAnimData* f = evaluate(*source, frame, into);
  if (f != nullptr && related) composeAll(*f, *composedBase);
  if (base != nullptr)
    *base = composedBase;
  else
    ssaDataRelease(composedBase);
  return f;
}

// Other operations on animation data -------------------------------------------------------------------

SsaAnimData* ssaDataEvalAll(const SsaAnimData* source) {
  if (source == nullptr || source->partCount == 0 || source->parts == nullptr || source->frameCount == 0)
    return nullptr;
  // One more than the frame count, because the last frame is included.
  const uint32_t frames = source->frameCount + 1;
  auto* all = static_cast<SsaAnimData*>(ssaAllocMem(sizeof(SsaAnimData)));
  if (all == nullptr) return nullptr;
  std::memset(static_cast<void*>(all), 0, sizeof(SsaAnimData));
  const size_t partBytes = sizeof(SsaPart) * source->partCount;
  all->parts = static_cast<SsaPart*>(ssaAllocMem(partBytes));
  if (all->parts == nullptr) {
    ssaFreeMem(all);
    return nullptr;
  }
  std::memset(static_cast<void*>(all->parts), 0, partBytes);
  all->partCount = source->partCount;
  all->scale = source->scale;
  all->fps = source->fps;
  all->frameCount = source->frameCount;
  all->loopEnd = source->loopEnd;
  all->loopStart = source->loopStart;
  for (int32_t f = 0; f <= static_cast<int32_t>(source->frameCount); ++f) {
    SsaAnimData* frame = ssaDataEvalFrame(source, f);
    if (frame == nullptr) {
      ssaDataRelease(all);
      return nullptr;
    }
    for (uint32_t i = 0; i < all->partCount; ++i) {
      const SsaPart& from = frame->parts[i];
      SsaPart& to = all->parts[i];
      if (f == 0) {
        // The frame's record with its own arrays, then one block with room for every frame's sample.
        to = from;
        // The copied record still points into the temporary frame's memory, which is released at
        // the end of the pass; its own block replaces these pointers.
        to.keyBlock = nullptr;
        to.children = nullptr;
        size_t bytes = sizeof(int32_t) * static_cast<size_t>(from.childCount);
        for (int32_t t = 0; t < kSsaTrackCount; ++t) bytes += ssaKeySize(t) * frames;
        auto* block = static_cast<uint8_t*>(ssaAllocMem(bytes));
        if (block == nullptr) {
          // Drops the track pointers into `frame`, which is released before `all`.
          for (SsaTrack& t : to.tracks) t = SsaTrack{};
          to.childCount = 0;
          ssaDataRelease(frame);
          ssaDataRelease(all);
          return nullptr;
        }
        std::memset(block, 0, bytes);
        to.keyBlock = block;
        if (from.childCount > 0) {
          std::memcpy(block, from.children, sizeof(int32_t) * static_cast<size_t>(from.childCount));
          to.children = reinterpret_cast<int32_t*>(block);
          block += sizeof(int32_t) * static_cast<size_t>(from.childCount);
        }
        for (int32_t t = 0; t < kSsaTrackCount; ++t) {
          to.tracks[t].count = static_cast<int32_t>(frames);
          to.tracks[t].keys = block;
          block += ssaKeySize(t) * frames;
        }
      }
      for (int32_t t = 0; t < kSsaTrackCount; ++t) {
        const size_t size = ssaKeySize(t);
        std::memcpy(static_cast<uint8_t*>(to.tracks[t].keys) + size * static_cast<size_t>(f), from.tracks[t].keys, size);
      }
    }
    ssaDataRelease(frame);
  }
  return all;
}

// Copies samples `first` to `last`, both included, at the same indices: 2 to 4 copies three. All
// tracks are checked before the first write, so a false result leaves `to` unchanged. Only keys
// are copied, not the part's other fields.
bool ssaCopySamples(SsaPart* to, const SsaPart* from, int32_t first, int32_t last) {
  if (to == nullptr || from == nullptr || first < 0 || last < first) return false;
  for (int32_t t = 0; t < kSsaTrackCount; ++t) {
    if (to->tracks[t].keys == nullptr || from->tracks[t].keys == nullptr || to->tracks[t].count <= last ||
        from->tracks[t].count <= last)
      return false;
  }
  if (to == from) return true;
  for (int32_t t = 0; t < kSsaTrackCount; ++t) {
    const size_t size = ssaKeySize(t);
    std::memmove(static_cast<uint8_t*>(to->tracks[t].keys) + size * static_cast<size_t>(first),
                 static_cast<const uint8_t*>(from->tracks[t].keys) + size * static_cast<size_t>(first),
                 size * static_cast<size_t>(last - first + 1));
  }
  return true;
}

void ssaRectOffset(int32_t rect[4], int32_t dx, int32_t dy) {
  rect[0] += dx;
  rect[1] += dy;
  rect[2] += dx;
  rect[3] += dy;
}

// Turns by the negative angle, the same direction as the offsets in `compose`, but without
// rounding: (10, 0) at a quarter turn gives (0, -10).
void ssaRotatePoint(float x, float y, float angle, float* outX, float* outY) {
  const float c = std::cos(-angle), s = std::sin(-angle);
  const float rx = c * x - s * y, ry = s * x + c * y;
  *outX = rx;
  *outY = ry;
}

void ssaRotatedBounds(const int32_t rect[4], float angle, int32_t out[4]) {
  const float xs[2] = {static_cast<float>(rect[0]) + 0.5f, static_cast<float>(rect[2]) + 0.5f};
  const float ys[2] = {static_cast<float>(rect[1]) + 0.5f, static_cast<float>(rect[3]) + 0.5f};
  float lo[2] = {0, 0}, hi[2] = {0, 0};
  // Bit 0 of `i` picks the x side and bit 1 the y side, which visits the four corners. The first
  // corner sets the limits, so the zeros they start with never widen the box.
  for (int i = 0; i < 4; ++i) {
    float x, y;
    ssaRotatePoint(xs[i & 1], ys[i >> 1], angle, &x, &y);
    if (i == 0 || x < lo[0]) lo[0] = x;
    if (i == 0 || y < lo[1]) lo[1] = y;
    if (i == 0 || x > hi[0]) hi[0] = x;
    if (i == 0 || y > hi[1]) hi[1] = y;
  }
  out[0] = roundAway(lo[0]);
  out[1] = roundAway(lo[1]);
  out[2] = roundAway(hi[0]);
  out[3] = roundAway(hi[1]);
}

// `t` isn't clamped: 10 to 20 at 1.5 gives 25.
float ssaLerp(float a, float b, float t) { return a + (b - a) * t; }
