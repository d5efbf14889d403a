/*
 * Turns pairs of moving points into fading, textured strips, using a pool in the caller's memory.
 * A ribbon moves from the free list to the active list on allocation; its owner stores two points
 * and requests a sample, and the pool's task then pushes that sample into the history, scrolls the
 * textures and draws. Drawing smooths the history into one shared scratch array and sends it
 * twice, subtracting first and adding second. Release is a handshake: the owner asks, further
 * samples shorten the history to its minimum, and the owner then frees the ribbon. Without a pool,
 * allocation and drawing do nothing.
 */
#include "graphics/ribbon/WeaponAura.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/Log.h"
#include "graphics/effect/EffectHost.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/math/HalfFloat.h"
#include "graphics/math/Spline.h"
#include "graphics/prim/Prim.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

constexpr const char* kWeaponAuraTaskName = "WEAPON_AURA";
constexpr float kDuplicate = 1e-4f;
constexpr int32_t kStepsPerSegment = 20;
constexpr int32_t kDepthLess = 2;

WeaponAuraPool* gPool = nullptr;

// Rounds up to a multiple of 16: 20 gives 35 / 16 = 2, so 32, while 16 stays 16.
size_t alignUp(size_t n) { return (n + 15) / 16 * 16; }

// Three entries are the fewest curvePoint can work with, and 32 is the most that leaves room for
// the extra entry a shift writes at index n.
int32_t heldLength(int32_t length) {
  return std::clamp(length, kWeaponAuraMinLength, kWeaponAuraMaxLength);
}

// Leaves the list links alone. Flags of 0 mean not started, which keeps the zeroed history from
// being drawn.
void clearRibbon(WeaponAuraRibbon& r) {
  r.core = r.outer = nullptr;
  r.frozen = 0;
  r.samplePending = 0;
  r.flags = 0;
  r.interval = 1.0f;
  r.timer = 0.0f;
  r.length = kWeaponAuraMinLength;
  r.r = r.g = r.b = r.a = 1.0f;
  r.coreScroll = r.outerScroll = 0.0f;
  r.pendingA = r.pendingB = Vector3{0, 0, 0};
  for (int32_t i = 0; i <= kWeaponAuraMaxLength; ++i) r.historyA[i] = r.historyB[i] = Vector3{0, 0, 0};
}

bool near(const Vector3& p, const Vector3& q) {
  const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
  return dx * dx + dy * dy + dz * dz <= kDuplicate * kDuplicate;
}

// Point at t on the segment from h[d] to h[d + 1]. The end segments have a neighbour on one side
// only and use three points. Inner segments run from 1 to n - 3, so their four points stay within
// the n entries.
Vector3 curvePoint(const Vector3* h, int32_t n, int32_t d, float t) {
  Vector3 out{};
  if (d == 0) {
    JS_SplineInterp3(&out, h[0], h[1], h[2], t);
  } else if (d == n - 2) {
    JS_SplineInterp3b(&out, h[n - 3], h[n - 2], h[n - 1], t);
  } else {
    JS_SplineInterp4(&out, h[d - 1], h[d], h[d + 1], h[d + 2], t);
  }
  return out;
}

// One pass of the strip: 2c vertices of 32 bytes (position, colour as halves, u, v) as a strip.
void drawPass(const WeaponAuraPair* pairs, int32_t c, TextureRecord* texture, float scroll, const float color[3],
              float alpha) {
  void* memory = nullptr;
  uint16_t* indices = nullptr;
  if (!primReserve(kLibWinPrimTriangleStrip, 2 * c, 2 * c, texture, &memory, &indices)) return;
  // Has to be read before the last loop overwrites it: the strip's indices count up from this
  // value.
  const uint16_t base = indices[0];
  auto* out = static_cast<uint8_t*>(memory);
  // c must be at least 2 or the divisions below are by zero; drawRibbon sees to that. For c = 5, k
  // is 4 and the alpha factor runs 1, 0.75, 0.5, 0.25, 0 from the newest end to the tail.
  const float k = static_cast<float>(c - 1);
  for (int32_t i = 0; i < c; ++i) {
    const float v = static_cast<float>(i) / k + scroll;
    const float rgba[4] = {color[0], color[1], color[2], (1.0f - static_cast<float>(i) / k) * alpha};
    uint16_t halves[4];
    floatToHalf4(rgba, halves);
    const Vector3* points[2] = {&pairs[i].b, &pairs[i].a};
    for (int side = 0; side < 2; ++side) {
      const float position[4] = {points[side]->x, points[side]->y, points[side]->z, 1.0f};
      const float uv[2] = {side == 0 ? 1.0f : 0.0f, v};
      std::memcpy(out, position, 16);
      std::memcpy(out + 16, halves, 8);
      std::memcpy(out + 24, uv, 8);
      out += 32;
    }
  }
  for (int32_t j = 0; j < 2 * c; ++j) indices[j] = static_cast<uint16_t>(base + j);
}

void drawRibbon(const WeaponAuraRibbon& r) {
  if ((r.flags & kWeaponAuraStarted) == 0 || gPool == nullptr) return;
  const int32_t c = weaponAuraBuildStrip(&r, gPool->scratch, kWeaponAuraScratchPairs);
  // A ribbon whose samples all coincide gives at most one pair, because duplicates are dropped,
  // and one pair makes no triangle.
  if (c < 2) return;
  weaponAuraSetupDrawState();
  primSetBlendMode(kPrimBlendSubtract);
  // Red (1, 0, 0) gives (0.5, 1, 1), so the first pass takes away more of the channels the ribbon
  // lacks.
  const float complement[3] = {1.0f - r.r / 2.0f, 1.0f - r.g / 2.0f, 1.0f - r.b / 2.0f};
  drawPass(gPool->scratch, c, r.outer, r.outerScroll, complement, r.a);
  primFlush();
  primSetBlendMode(kPrimBlendAdd);
  const float color[3] = {r.r, r.g, r.b};
  drawPass(gPool->scratch, c, r.core, r.coreScroll, color, r.a);
  primFlush();
}

int weaponAuraTaskCallback(PruvTaskManager*, int type, PruvTask*) {
  if (type < kPruvTaskRun || gPool == nullptr) return kPruvRunChildren;
  for (ListNode* node = gPool->activeList.GetHead(); node != nullptr;) {
    ListNode* next = node->next;
    weaponAuraUpdateAndDraw(static_cast<WeaponAuraRibbon*>(node));
    node = next;
  }
  // What follows in the phase draws with its usual state.
  primSetBlendMode(kPrimBlendAlpha);
  primSetDepthTest(4, true);
  return kPruvRunChildren;
}

bool owned(const WeaponAuraRibbon* ribbon) {
  if (gPool == nullptr || ribbon == nullptr) return false;
  const WeaponAuraRibbon* first = gPool->ribbons;
  return ribbon >= first && ribbon < first + gPool->ribbonCount;
}

}  // namespace

// The layout is header, scratch pairs, ribbons. weaponAuraInit computes the same offsets, so the
// two must change together.
size_t weaponAuraPoolSize(int32_t n) {
  if (n < 1) return 0;
  return alignUp(sizeof(WeaponAuraPool)) + alignUp(sizeof(WeaponAuraPair) * kWeaponAuraScratchPairs) +
         sizeof(WeaponAuraRibbon) * static_cast<size_t>(n);
}

bool weaponAuraInit(void* memory, int32_t n) {
  if (gPool != nullptr || memory == nullptr || n < 1) return false;
  auto* bytes = static_cast<uint8_t*>(memory);
  auto* pool = new (bytes) WeaponAuraPool();
  pool->freeList.Init();
  pool->activeList.Init();
  pool->scratch = reinterpret_cast<WeaponAuraPair*>(bytes + alignUp(sizeof(WeaponAuraPool)));
  pool->ribbons = reinterpret_cast<WeaponAuraRibbon*>(
      bytes + alignUp(sizeof(WeaponAuraPool)) + alignUp(sizeof(WeaponAuraPair) * kWeaponAuraScratchPairs));
  pool->ribbonCount = n;
  for (int32_t i = 0; i < n; ++i) {
    auto* r = new (&pool->ribbons[i]) WeaponAuraRibbon();
    clearRibbon(*r);
    pool->freeList.PushBack(r);
  }
  pool->paused = 0;
  pool->speed = 1.0f;
  pool->coreScrollSpeed = -0.06f;
  pool->outerScrollSpeed = -0.1f;
  gPool = pool;
  pool->task = effAddDrawEffectTask(kWeaponAuraTaskName, 0, weaponAuraTaskCallback, pool);
  return true;
}

// The memory is not freed here; the caller may free it afterwards, and ribbon pointers still held
// by owners must not be used from then on.
void weaponAuraTerm() {
  if (gPool == nullptr) return;
  while (ListNode* node = gPool->activeList.GetHead()) {
    gPool->activeList.Remove(node);
    gPool->freeList.PushBack(node);
  }
  if (effTaskIsLive(gPool->task, kWeaponAuraTaskName)) gtfGetManager()->KillTask(gPool->task);
  gPool->task = nullptr;
  gPool = nullptr;
}

WeaponAuraPool* weaponAuraGetPool() { return gPool; }

// Takes the head of the free list, while freed ribbons join its back, so the one freed last is
// reused last. The colour is opaque white until weaponAuraSetup.
WeaponAuraRibbon* weaponAuraAlloc(TextureRecord* core, TextureRecord* outer, int32_t length) {
  if (gPool == nullptr) return nullptr;
  auto* r = static_cast<WeaponAuraRibbon*>(gPool->freeList.GetHead());
  if (r == nullptr) return nullptr;
  gPool->freeList.Remove(r);
  clearRibbon(*r);
  r->core = core;
  r->outer = outer;
  r->length = heldLength(length);
  gPool->activeList.PushBack(r);
  return r;
}

void weaponAuraSetup(WeaponAuraRibbon* ribbon, float r, float g, float b, float a) {
  if (ribbon == nullptr) return;
  ribbon->r = r;
  ribbon->g = g;
  ribbon->b = b;
  ribbon->a = a;
}

void weaponAuraSetPoints(WeaponAuraRibbon* ribbon, float ax, float ay, float az, float bx, float by, float bz) {
  if (ribbon == nullptr) return;
  ribbon->pendingA = Vector3{ax, ay, az};
  ribbon->pendingB = Vector3{bx, by, bz};
}

void weaponAuraRequestSample(WeaponAuraRibbon* ribbon) {
  if (ribbon != nullptr) ribbon->samplePending = 1;
}

void weaponAuraRequestRelease(WeaponAuraRibbon* ribbon) {
  if (ribbon != nullptr) ribbon->flags |= kWeaponAuraReleasing;
}

bool weaponAuraIsReleasing(const WeaponAuraRibbon* ribbon) {
  return ribbon != nullptr && (ribbon->flags & kWeaponAuraReleasing) != 0 && ribbon->length < 4;
}

// The owner check makes a second free of the same ribbon do nothing instead of linking it twice.
void weaponAuraFree(WeaponAuraRibbon* ribbon) {
  if (!owned(ribbon) || ribbon->owner == &gPool->freeList) return;
  ribbon->Unlink();
  gPool->freeList.PushBack(ribbon);
}

void weaponAuraSetSpeed(float factor) {
  if (gPool != nullptr) gPool->speed = factor;
}

float weaponAuraGetSpeed() { return gPool != nullptr ? gPool->speed : 1.0f; }

void weaponAuraSetPaused(bool paused) {
  if (gPool != nullptr) gPool->paused = paused ? 1 : 0;
}

bool weaponAuraIsPaused() { return gPool != nullptr && gPool->paused != 0; }

void weaponAuraSetFrozen(WeaponAuraRibbon* ribbon, bool frozen) {
  if (ribbon != nullptr) ribbon->frozen = frozen ? 1 : 0;
}

bool weaponAuraIsFrozen(const WeaponAuraRibbon* ribbon) { return ribbon != nullptr && ribbon->frozen != 0; }

void weaponAuraSetScrollSpeeds(float core, float outer) {
  if (gPool == nullptr) return;
  gPool->coreScrollSpeed = core;
  gPool->outerScrollSpeed = outer;
}

void weaponAuraGetScrollSpeeds(float* core, float* outer) {
  if (core != nullptr) *core = gPool != nullptr ? gPool->coreScrollSpeed : 0.0f;
  if (outer != nullptr) *outer = gPool != nullptr ? gPool->outerScrollSpeed : 0.0f;
}

void weaponAuraSetTextures(WeaponAuraRibbon* ribbon, TextureRecord* core, TextureRecord* outer) {
  if (ribbon == nullptr) return;
  ribbon->core = core;
  ribbon->outer = outer;
}

// Clearing the flags also withdraws a release request. Old entries stay in the arrays but are not
// drawn, and the next sample overwrites entries 0 .. length.
void weaponAuraResetHistory(WeaponAuraRibbon* ribbon, int32_t length) {
  if (ribbon == nullptr) return;
  ribbon->flags = 0;
  ribbon->timer = 0.0f;
  ribbon->interval = 1.0f;
  ribbon->length = heldLength(length);
}

void weaponAuraPushSample(WeaponAuraRibbon* ribbon, const Vector3& a, const Vector3& b) {
  if (ribbon == nullptr || gPool == nullptr || gPool->paused != 0 || ribbon->frozen != 0) return;
  WeaponAuraRibbon& r = *ribbon;
  const int32_t n = r.length;
  if ((r.flags & kWeaponAuraStarted) == 0) {
    // The first sample fills the whole history, so the ribbon grows out of that point and not out
    // of the origin.
    for (int32_t i = 0; i <= n; ++i) {
      r.historyA[i] = a;
      r.historyB[i] = b;
    }
    r.flags |= kWeaponAuraStarted;
    return;
  }
  // The timer counts in 1/60 s. At 120 frames per second and speed 1 it gains 0.5 a push, so every
  // second push shifts; at 30 it gains 2, and after the first two pushes each one shifts. It
  // restarts from 0, so one push never shifts twice.
  if (r.timer >= r.interval) {
    r.timer = 0.0f;
    // Runs from the old end, so that no entry is overwritten before it is copied.
    for (int32_t i = n; i >= 1; --i) {
      r.historyA[i] = r.historyA[i - 1];
      r.historyB[i] = r.historyB[i - 1];
    }
  }
  r.historyA[0] = a;
  r.historyB[0] = b;
  r.timer += (60.0f / frameRateGet()) * gPool->speed;
  // One entry goes per push: length 10 takes seven pushes to reach 3. Without samples, or while
  // paused or frozen, a release makes no progress.
  if ((r.flags & kWeaponAuraReleasing) != 0 && r.length >= 4) r.length -= 1;
}

// n entries make n - 1 segments of 20 steps: at most 40 pairs for n = 3 and 620 for n = 32, which
// fits the pool's scratch. When the capacity runs out, the tail is what gets cut.
int32_t weaponAuraBuildStrip(const WeaponAuraRibbon* ribbon, WeaponAuraPair* out, int32_t capacity) {
  if (ribbon == nullptr || out == nullptr) return 0;
  const int32_t n = heldLength(ribbon->length);
  Vector3 lastA{0, 0, 0}, lastB{0, 0, 0};
  int32_t count = 0;
  for (int32_t d = 0; d <= n - 2; ++d) {
    // Starting at 1 leaves out t = 0, which is the end of the segment before.
    for (int32_t step = 1; step <= kStepsPerSegment; ++step) {
      const float t = std::min(static_cast<float>(step) * 0.05f, 1.0f);
      const Vector3 a = curvePoint(ribbon->historyA, n, d, t);
      const Vector3 b = curvePoint(ribbon->historyB, n, d, t);
      // Both edges must stand still for a pair to be dropped; a blade turning about its base still
      // gives pairs.
      if (near(a, lastA) && near(b, lastB)) continue;
      if (count >= capacity) return count;
      out[count++] = WeaponAuraPair{b, a};
      lastA = a;
      lastB = b;
    }
  }
  return count;
}

void weaponAuraSetupDrawState() {
  primSetDepthTest(kDepthLess, false);
  primSetCullMode(0);
}

void weaponAuraUpdateAndDraw(WeaponAuraRibbon* ribbon) {
  if (ribbon == nullptr || gPool == nullptr) return;
  WeaponAuraRibbon& r = *ribbon;
  if (weaponAuraIsReleasing(&r)) return;  // its owner frees it
  if (r.samplePending != 0) {
    weaponAuraPushSample(&r, r.pendingA, r.pendingB);
    // Cleared even when a pause or freeze made the push do nothing, so that sample is dropped, not
    // delayed.
    r.samplePending = 0;
  }
  if (gPool->paused == 0 && r.frozen == 0) {
    const float step = 60.0f / frameRateGet();
    r.coreScroll += step * gPool->coreScrollSpeed * gPool->speed;
    r.outerScroll += step * gPool->outerScrollSpeed * gPool->speed;
  }
  drawRibbon(r);
}
