/*
 * Moves the vertices of one layer for one evaluation, by the method its kind selects: rest pose,
 * whole-layer sway, edge-linked cloth, travelling wave, or one spring per vertex. mawEvalSizes
 * gives the state each kind needs and mawEvalSetup seeds it from the rest positions, so both come
 * before the first mawEvaluate. That call gathers the layer's values into a Ctx, and the chosen
 * method writes positions into the work's shared vertex array, starting at the layer's own first
 * vertex. Springs and phases carry over between calls in fixedState or vertexState, so results
 * depend on earlier evaluations. Vertices weighing 0.01 or less stay at rest.
 */
#include "anim2d/ma/MawEval.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "anim2d/ma/MawData.h"
#include "anim2d/ma/MawPlay.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

struct Vec {
  float x = 0, y = 0, z = 0;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float length(Vec a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
Vec load(const float* p) { return {p[0], p[1], p[2]}; }
void store(float* p, Vec v) {
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
}

// Everything one evaluation reads about its layer.
struct Ctx {
  MawPlayWork* work;
  MawLayerState* state;
  const uint8_t* layer;
  const uint8_t* vertices;
  uint32_t count;
  float amplitude;  // S
  float size;       // T
  float width, height;
  float depth;
  float stiffness, damping, gravity;
  float maxForce;
  uint32_t flags;
  int32_t steps;  // n
  float k, q;

  float weight(uint32_t v) const { return mawFloat(vertices, v * kMawVertexSize + 20); }
  Vec rest(uint32_t v) const { return load(state->rest + 3 * v); }
  MawVertex& out(uint32_t v) const { return work->vertices[state->vertexStart + static_cast<int32_t>(v)]; }
  // Depth never follows a spring except in cloth with 3D springs; a rest z of 2 at layer depth 0.5
  // comes out as 30.
  float restZ(uint32_t v) const { return state->rest[3 * v + 2] * depth * 30.0f; }
  void place(uint32_t v, float x, float y) const {
    MawVertex& o = out(v);
    o.x = x;
    o.y = y;
    o.z = restZ(v);
  }
};

Ctx context(MawPlayWork* work, MawLayerState* state, const float params[3][16]) {
  Ctx c{};
  c.work = work;
  c.state = state;
  c.layer = state->layer;
  c.vertices = mawTable(work->data, mawWord(state->layer, 300), state->vertexCount);
  c.count = state->vertexCount;
  c.amplitude = params[1][0];
  // Without a texture entry width, height and size stay 0, which leaves sway, wave and the
  // per-vertex springs with no visible displacement, since they scale by size.
  if (state->textureEntry != nullptr) {
    c.width = static_cast<float>(mawWord(state->textureEntry, 640));
    c.height = static_cast<float>(mawWord(state->textureEntry, 644));
  }
  c.size = std::max(c.width, c.height);
  c.depth = mawFloat(c.layer, 32);
  c.stiffness = mawFloat(c.layer, 44);
  c.damping = mawFloat(c.layer, 48);
  c.gravity = mawFloat(c.layer, 52);
  c.maxForce = mawFloat(c.layer, 384);
  c.flags = mawWord(c.layer, 336);
  // Steps that make up for a low frame rate: 60 gives 1, 30 gives 2, 20 gives 3. The division
  // truncates, so 45 also gives 1, and rates above 60 are held at 1.
  c.steps = std::max(1, static_cast<int32_t>(60.0f / work->frameRate));
  // k acts as a mass, from 1000 at stiffness 0 to 100000 at stiffness 1, so a higher value answers
  // more slowly. q is the share of velocity kept per step, from 0.9 at damping 0 to 1 at damping
  // 1, where nothing is lost.
  c.k = (1.0f - c.stiffness) * 1000.0f + c.stiffness * 100000.0f;
  c.q = (1.0f - c.damping) * 0.9f + c.damping;
  return c;
}

Vec forceVector(const MawForcePoint& f) { return {f.force[0], f.force[1], f.force[2]}; }

Vec offsets(const Ctx& c) { return load(c.state->sequenceForce) + load(c.state->channelForce); }

// Shortens v to the maximum and keeps its direction: (6, 8, 0) with maximum 5 is scaled by 0.5 to
// (3, 4, 0). The test for l > 0 keeps the division defined.
Vec limit(Vec v, float maximum) {
  const float l = length(v);
  return l > maximum && l > 0 ? v * (maximum / l) : v;
}

// Sum of the collected forces and the layer's offsets, cut to the layer's largest force.
Vec sumForces(const Ctx& c) {
  Vec sum = offsets(c);
  for (int32_t i = 0; i < c.work->collectedCount; ++i) sum = sum + forceVector(c.work->collected[i]);
  if (length(sum) < 0.01f) return sum;
  return limit(sum, c.maxForce);
}

// Cuts every collected force to the layer's largest in place; the constant push is the offsets alone.
Vec clampForces(const Ctx& c) {
  for (int32_t i = 0; i < c.work->collectedCount; ++i) {
    MawForcePoint& f = c.work->collected[i];
    const Vec v = forceVector(f);
    // This overwrites the work's collected list, so anything that reads the list afterwards sees
    // the cut forces. Unlike in sumForces, each force is cut alone and the offsets are not cut.
    if (length(v) >= 0.01f) store(f.force, limit(v, c.maxForce));
  }
  return offsets(c);
}

// One step of a damped spring of displacement d, force f, velocity v.
void springStep(const Ctx& c, float* d, float* f, float* v, Vec push) {
  Vec disp = load(d);
  const float l = length(disp);
  // Under 0.01 the displacement is not normalised, which avoids dividing by almost zero; the pull
  // back is then negligible.
  const Vec direction = l > 0.01f ? disp * (1.0f / l) : disp;
  const Vec force = push - direction * (l * 1000.0f);
  Vec velocity = load(v) + force * (1.0f / c.k);
  // The displacement moves by the undamped velocity and damping applies to what is carried into
  // the next step. A constant push settles at push / 1000.
  disp = disp + velocity;
  velocity = velocity * c.q;
  store(d, disp);
  store(f, force);
  store(v, velocity);
}

void plain(const Ctx& c) {
  for (uint32_t v = 0; v < c.count; ++v) c.place(v, c.state->rest[3 * v], c.state->rest[3 * v + 1]);
}

void sway(const Ctx& c) {
  float* s = c.state->fixedState;  // displacement, force, velocity
  // A summed force of length 1 becomes a push of 500 and settles at displacement 0.5; with size
  // 512, amplitude 1 and weight 1 that moves a vertex by 0.5 * 51.2 = 25.6.
  for (int32_t step = 0; step < c.steps; ++step) springStep(c, s, s + 4, s + 8, sumForces(c) * 500.0f);
  const float a = c.size * 0.1f * c.amplitude;
  for (uint32_t v = 0; v < c.count; ++v) {
    const float w = c.weight(v);
    const Vec r = c.rest(v);
    if (w <= 0.01f) {
      c.place(v, r.x, r.y);
      continue;
    }
    c.place(v, r.x + w * s[0] * a, r.y + w * s[1] * a);
  }
}

// Runs once per evaluation and ignores c.steps. Edge forces are added to the force stored by the
// previous evaluation, then the vertex loop consumes the total and stores the external push for
// the next one, so collected forces and gravity act one evaluation late.
void cloth(const Ctx& c) {
  float* s = c.state->vertexState;  // position, velocity, force per vertex
  const bool is3d = (c.flags & kMawLayerSprings3d) != 0;
  const Vec g = sumForces(c) * 2560.0f;
  // The edge constant runs from 3000 at stiffness 0 down to 100 at stiffness 1.
  const float k2 = (1.0f - c.stiffness) * 3000.0f + c.stiffness * 100.0f;
  const float gravity = c.gravity * 2560.0f;
  const uint8_t* edges = mawTable(c.work->data, mawWord(c.layer, 324), c.state->edgeCount);
  for (uint32_t e = 0; e < c.state->edgeCount; ++e) {
    const uint32_t ends[2] = {mawWord(edges, e * kMawEdgeSize), mawWord(edges, e * kMawEdgeSize + 4)};
    Vec restDiff = c.rest(ends[0]) - c.rest(ends[1]);
    if (!is3d) restDiff.z = 0;
    const float restLength = length(restDiff);
    // Positions do not change during the edge pass, so the two ends get opposite forces and the
    // order of edges does not affect which positions are read.
    for (int side = 0; side < 2; ++side) {
      float* a = s + 12 * ends[side];
      float* b = s + 12 * ends[1 - side];
      const Vec d = load(a) - load(b);
      float l = length(d);
      Vec direction = d;
      if (l > 0.01f) {
        direction = d * (1.0f / l);
      } else {
        l = 0;
      }
      store(a + 8, load(a + 8) + direction * ((restLength - l) * k2));
    }
  }
  for (uint32_t v = 0; v < c.count; ++v) {
    float* p = s + 12 * v;
    const Vec r = c.rest(v);
    const float restZ = c.restZ(v);
    const float w = c.weight(v);
    // Pinned vertices return to the current rest position, and their force is cleared because the
    // edge pass adds to it every time.
    if (w <= 0.01f) {
      store(p, {r.x, r.y, restZ});
      store(p + 8, {});
    } else {
      const float m = c.amplitude * w;
      // With amplitude and weight 1 the divisor is 10000, so an external force of length 1, scaled
      // to 2560, adds 0.256 to the velocity. The clamp below bounds what a badly stretched edge
      // can add in one evaluation.
      const float divisor = m * 5000.0f + 5000.0f;
      Vec f = load(p + 8);
      f = {std::clamp(f.x, -99999.0f, 99999.0f), std::clamp(f.y, -99999.0f, 99999.0f),
           std::clamp(f.z, -99999.0f, 99999.0f)};
      Vec velocity = load(p + 4) + f * (1.0f / divisor);
      Vec position = load(p) + velocity;
      const Vec target{r.x, r.y, is3d ? restZ : position.z};
      // Pulls the vertex towards rest by the share 1 - q: a tenth of the way at damping 0, not at
      // all at damping 1.
      position = position + (target - position) * (1.0f - c.q);
      if (!is3d) position.z = restZ;
      Vec next = g * m;
      next.y += m * gravity;
      if (is3d) next.z += m * 5.0f;
      store(p, position);
      store(p + 4, velocity * c.q);
      store(p + 8, next);
    }
    MawVertex& o = c.out(v);
    o.x = p[0];
    o.y = p[1];
    o.z = p[2];
  }
}

// Here the stiffness and damping fields serve as phase speeds and gravity as the frequency along
// y. The summed force only shifts the wave by a constant.
void wave(const Ctx& c) {
  float* phase = c.state->fixedState;
  const Vec g = sumForces(c) * 0.05f;
  // Keeps a phase within -pi to pi by one turn at most, so 3.3 becomes about -2.98. This is enough
  // while a single step is no larger than a full turn.
  const auto wrap = [](float p) {
    if (p > kPi) return p - 2.0f * kPi;
    if (p < -kPi) return p + 2.0f * kPi;
    return p;
  };
  for (int32_t step = 0; step < c.steps; ++step) {
    phase[0] = wrap(phase[0] + c.stiffness);
    phase[1] = wrap(phase[1] + c.damping);
  }
  const float frequencyY = c.gravity, frequencyX = mawFloat(c.layer, 56);
  const float amplitudeX = mawFloat(c.layer, 60), amplitudeY = mawFloat(c.layer, 64);
  const float aspect = c.height > 0 ? c.width / c.height : 1.0f;
  const float scale = c.amplitude * c.size;
  for (uint32_t v = 0; v < c.count; ++v) {
    const float w = c.weight(v);
    const Vec r = c.rest(v);
    if (w <= 0.01f) {
      c.place(v, r.x, r.y);
      continue;
    }
    // The wave is sampled at the image's own vertex coordinates, not at the rest positions, so its
    // pattern stays fixed to the mesh when those move.
    const float vx = mawFloat(c.vertices, v * kMawVertexSize), vy = mawFloat(c.vertices, v * kMawVertexSize + 4);
    const float dx = amplitudeX * std::cos(vy * frequencyY * 50.0f + phase[0]) + g.x;
    const float dy = amplitudeY * std::sin(vx * aspect * frequencyX * 50.0f + phase[1]) + g.y;
    c.place(v, r.x + w * dx * scale, r.y + w * dy * scale);
  }
}

// Springs per vertex: displacement 0, force 4, velocity 8, previous rest 12.
void vertexSpring(const Ctx& c, uint32_t v, Vec push) {
  float* s = c.state->vertexState + 16 * v;
  const Vec r = c.rest(v);
  const float w = c.weight(v);
  if (w <= 0.01f) {
    c.place(v, r.x, r.y);
    return;
  }
  // Movement of the rest position pushes the spring the other way, making the vertex lag: a shift
  // of 3 in x gives a push of -30. Storing the new rest below makes this act only in the first
  // step after the shift.
  springStep(c, s, s + 4, s + 8, push + (load(s + 12) - r) * 10.0f);
  const float a = c.size * 0.1f * c.amplitude;
  c.place(v, s[0] * a * w + r.x, s[1] * a * w + r.y);
  store(s + 12, r);
}

// The push of one collected force on a point: full at its position, nothing at its radius.
bool reach(const MawForcePoint& f, Vec at, float* falloff) {
  const float dx = at.x - f.position[0], dy = at.y - f.position[1];
  const float d = std::sqrt(dx * dx + dy * dy);
  // Passing this test means the radius is greater than 0, so the division is defined. A distance
  // of 25 in a radius of 100 gives 0.75; falloff is left unset when the result is false.
  if (!(d < f.radius)) return false;
  *falloff = 1.0f - d / f.radius;
  return true;
}

void springs(const Ctx& c) {
  const Vec g = clampForces(c);
  const bool pushed = (c.flags & kMawLayerForces) != 0;
  for (int32_t step = 0; step < c.steps; ++step) {
    for (uint32_t v = 0; v < c.count; ++v) {
      Vec f{};
      if (pushed && c.weight(v) > 0.01f) {
        for (int32_t i = 0; i < c.work->collectedCount; ++i) {
          float falloff;
          const MawForcePoint& point = c.work->collected[i];
          if (reach(point, c.rest(v), &falloff)) f = f + forceVector(point) * (falloff * 500.0f);
        }
      }
      vertexSpring(c, v, f + g);
    }
  }
}

// Takes a single step per evaluation, whatever c.steps says. The force slots are cleared first and
// used to add up pushes; springStep later overwrites them with the resulting spring force.
void hitSprings(const Ctx& c) {
  const Vec g = clampForces(c);
  float* s = c.state->vertexState;
  for (uint32_t v = 0; v < c.count; ++v) store(s + 16 * v + 4, {});
  const uint8_t* table = mawLayerHitTable(c.work->data, c.layer);
  if ((c.flags & kMawLayerForces) != 0 && table != nullptr) {
    const uint8_t* data = c.work->data;
    for (int32_t i = 0; i < c.work->collectedCount; ++i) {
      const MawForcePoint& point = c.work->collected[i];
      const Vec push = forceVector(point) * 500.0f;
      for (uint32_t e = 0; const uint8_t* entry = mawHitEntry(data, table, e); ++e) {
        if ((mawWord(entry, 12) & 0x1) != 0) continue;
        const uint32_t length = mawWord(entry, 8);
        const uint8_t* list = mawTable(data, mawWord(entry, 4), length);
        bool hit = false;
        float falloff;
        // Only the first 50 vertices of a group are tested, and one within reach is enough. The
        // whole group then gets the full push without falloff, so it moves together; a vertex
        // listed in several hit groups is pushed by each.
        for (uint32_t k = 0; k < length && k < 50 && !hit; ++k) hit = reach(point, c.rest(mawWord(list, 4 * k)), &falloff);
        if (!hit) continue;
        for (uint32_t k = 0; k < length; ++k) {
          float* f = s + 16 * mawWord(list, 4 * k) + 4;
          store(f, load(f) + push);
        }
      }
      // Vertices in this second list are tested one by one and pushed according to their own
      // distance.
      const uint8_t* free = mawTable(data, mawWord(table, 16), mawWord(table, 12));
      for (uint32_t k = 0; k < mawWord(table, 12); ++k) {
        const uint32_t v = mawWord(free, 4 * k);
        float falloff;
        if (c.weight(v) > 0.01f && reach(point, c.rest(v), &falloff)) {
          float* f = s + 16 * v + 4;
          store(f, load(f) + push * falloff);
        }
      }
    }
  }
  for (uint32_t v = 0; v < c.count; ++v) vertexSpring(c, v, load(s + 16 * v + 4) + g);
}

}  // namespace

// Sizes in bytes, which must match the float strides used above: 48 is 12 floats, 8 is the two
// wave phases, 64 is 16 floats per vertex.
MawEvalSizes mawEvalSizes(uint32_t kind) {
  switch (kind) {
    case 1:
      return {48, 0};
    case 2:
      return {0, 48};
    case 3:
      return {8, 0};
    case 4:
    case 5:
      return {0, 64};
    default:
      return {0, 0};
  }
}

// Needs the rest positions filled in. Cloth starts on them, and the per-vertex springs take them
// as the previous rest, so the first evaluation sees no false movement. Other state is left
// untouched.
void mawEvalSetup(MawPlayWork* /*work*/, MawLayerState* layer) {
  if (layer->kind == 2) {
    for (uint32_t v = 0; v < layer->vertexCount; ++v) store(layer->vertexState + 12 * v, load(layer->rest + 3 * v));
  } else if (layer->kind == 4 || layer->kind == 5) {
    for (uint32_t v = 0; v < layer->vertexCount; ++v) store(layer->vertexState + 16 * v + 12, load(layer->rest + 3 * v));
  }
}

void mawEvaluate(MawPlayWork* work, MawLayerState* layer, const float params[3][16]) {
  const Ctx c = context(work, layer, params);
  switch (layer->kind) {
    case 0:
      return plain(c);
    case 1:
      return sway(c);
    case 2:
      return cloth(c);
    case 3:
      return wave(c);
    case 4:
      return springs(c);
    case 5:
      return hitSprings(c);
    // An unknown kind leaves the layer's output vertices as they were.
    default:
      return;
  }
}
