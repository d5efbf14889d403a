#include "game/dungeon/CollisionSet.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "game/dungeon/CollisionGeometry.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgServices.h"
#include "runtime/memory/MlMemory.h"

namespace {

// Far more than any part holds; keeps count x 48 bytes well inside the heap and int32.
constexpr int64_t kCsMaxTriangles = int64_t{1} << 22;
constexpr int32_t kCsSlideDepth = 3;
constexpr int32_t kCsSlopePasses = 5;

inline Vector3 csV(float x, float y, float z) { return Vector3{x, y, z}; }
inline Vector3 csAdd(const Vector3& a, const Vector3& b) { return csV(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3 csSub(const Vector3& a, const Vector3& b) { return csV(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3 csMul(const Vector3& a, float s) { return csV(a.x * s, a.y * s, a.z * s); }
inline float csLen(const Vector3& a) {
  return static_cast<float>(std::sqrt(static_cast<double>(a.x * a.x + a.y * a.y + a.z * a.z)));
}
inline float csFlatLen(float x, float z) { return static_cast<float>(std::sqrt(static_cast<double>(x * x + z * z))); }

const char* const kCsKindNames[4] = {"%s Ground", "%s Wall", "%s Roof", "%s Camera"};

// Reads `unit` records of `floats` floats from the model after checking the layer's byte count.
float* csReadRaw(const IsmObject* model, const char* name, int64_t bytes, int64_t unit,
                 int32_t (*read)(const IsmObject*, float*, int64_t), int32_t* written) {
  *written = 0;
  if (bytes <= 0 || read == nullptr) return nullptr;
  const int64_t records = bytes / unit;
  if (records < 1 || records > kCsMaxTriangles) {
    if (records > kCsMaxTriangles)
      QV_LOG_WARN("collision: %s: %lld triangles is more than can be held; the set stays empty", name,
                  static_cast<long long>(records));
    return nullptr;
  }
  auto* raw = static_cast<float*>(rpgCollisionAlloc(records * unit, name));
  if (raw == nullptr) {
    QV_LOG_WARN("collision: %s: no memory for %lld triangles; the set stays empty", name,
                static_cast<long long>(records));
    return nullptr;
  }
  const int32_t n = read(model, raw, records * unit);
  *written = n < 0 ? 0 : (n > records ? static_cast<int32_t>(records) : n);
  return raw;
}

}  // namespace

// ---- Memory ----

void* rpgCollisionAlloc(int64_t size, const char* name) {
  if (size <= 0) return nullptr;
  return mlMemory::AllocInterface(static_cast<size_t>(size), name);
}

void rpgCollisionFree(void* block) {
  if (block != nullptr) mlMemory::FreeInterface(block);
}

int32_t rpgCollisionAllocSet(CollisionTriangleSet* set, int32_t count, const char* name) {
  if (set == nullptr || count < 1 || set->triangles != nullptr || count > kCsMaxTriangles) return kRpgCollisionDone;
  auto* t = static_cast<CollisionTriangle*>(
      rpgCollisionAlloc(static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(CollisionTriangle)), name));
  if (t == nullptr) {
    QV_LOG_WARN("collision: no memory for %d triangles of %s", count, name != nullptr ? name : "a set");
    return kRpgCollisionDone;
  }
  std::memset(static_cast<void*>(t), 0, sizeof(CollisionTriangle) * static_cast<size_t>(count));
  set->triangles = t;
  set->count = count;
  return kRpgCollisionBuilt;
}

void rpgCollisionFreeSet(CollisionTriangleSet* set) {
  if (set == nullptr) return;
  rpgCollisionFree(set->triangles);
  set->triangles = nullptr;
  set->count = 0;
}

void rpgCollisionFreeColors(CollisionColorSet* set) {
  if (set == nullptr) return;
  rpgCollisionFree(set->colors);
  set->colors = nullptr;
  set->count = 0;
}

// ---- Loading ----

int32_t rpgCollisionReadSet(CollisionTriangleSet* set, const IsmObject* model, const char* name) {
  if (set == nullptr || set->triangles != nullptr) return kRpgCollisionDone;
  if (model == nullptr) return kRpgCollisionDone;
  const RpgServices& s = rpgServices();
  int32_t n = 0;
  float* raw = csReadRaw(model, name, s.triangleBytes != nullptr ? s.triangleBytes(model) : 0, 36, s.readTriangles, &n);
  if (raw == nullptr) return kRpgCollisionDone;
  if (n < 1) {
    rpgCollisionFree(raw);
    return kRpgCollisionDone;
  }
  if (rpgCollisionAllocSet(set, n, name) != kRpgCollisionBuilt) {
    rpgCollisionFree(raw);
    return kRpgCollisionDone;
  }
  for (int32_t i = 0; i < n; ++i) {
    const float* f = raw + static_cast<size_t>(i) * 9;
    CollisionTriangle& t = set->triangles[i];
    t.a = csV(f[0], f[1], f[2]);
    t.b = csV(f[3], f[4], f[5]);
    t.c = csV(f[6], f[7], f[8]);
    if (!geoTriangleNormal(t, &t.n)) t.n = csV(0.0f, 1.0f, 0.0f);
  }
  rpgCollisionFree(raw);
  return kRpgCollisionBuilt;
}

int32_t rpgCollisionReadColors(CollisionColorSet* set, const IsmObject* model, const char* name) {
  if (set == nullptr || set->colors != nullptr || model == nullptr) return kRpgCollisionDone;
  const RpgServices& s = rpgServices();
  int32_t n = 0;
  float* raw = csReadRaw(model, name, s.colourBytes != nullptr ? s.colourBytes(model) : 0, 48, s.readColours, &n);
  if (raw == nullptr) return kRpgCollisionDone;
  if (n < 1) {
    rpgCollisionFree(raw);
    return kRpgCollisionDone;
  }
  // The raw block already holds the records as they stay.
  set->colors = reinterpret_cast<CollisionColor*>(raw);
  set->count = n;
  return kRpgCollisionBuilt;
}

int32_t rpgCollisionLoadSet(CollisionTriangleSet* set, int32_t kind) {
  if (set == nullptr || set->triangles != nullptr) return kRpgCollisionDone;
  if (rpgCoreIsSceneLoading()) return kRpgCollisionLoading;
  if (kind < 0 || kind > 3) return kRpgCollisionDone;
  char name[48];
  std::snprintf(name, sizeof name, kCsKindNames[kind], "RPG_CollisionPos");
  return rpgCollisionReadSet(set, rpgCoreGetPartScene(kind), name);
}

int32_t rpgCollisionLoadColors(CollisionColorSet* set, int32_t kind) {
  if (set == nullptr || set->colors != nullptr) return kRpgCollisionDone;
  if (rpgCoreIsSceneLoading()) return kRpgCollisionLoading;
  if (kind < 0 || kind > 3) return kRpgCollisionDone;
  char name[48];
  std::snprintf(name, sizeof name, kCsKindNames[kind], "RPG_CollisionColor");
  return rpgCollisionReadColors(set, rpgCoreGetPartScene(kind), name);
}

// The blue eleventh that truncates to 1, compared as a float: a file's colour may be anything, and one
// outside the int range (or not a number) must not be converted.
bool rpgCollisionIsClimbMark(const CollisionColor& color) {
  const float eleventh = color.a[2] * 11.0f;
  return eleventh >= 1.0f && eleventh < 2.0f;
}

// ---- Actor position ----

Vector3 rpgCollisionActorPos(const RpgActor* actor) {
  Vector3 p{};
  rpgActorGetPos(actor, &p.x, &p.y, &p.z);
  return p;
}

void rpgCollisionSetActorPos(RpgActor* actor, const Vector3& p) { rpgActorSetPos(actor, p.x, p.y, p.z); }

// ---- Ground ----

int32_t rpgCollisionFindGround(float x, float z, const CollisionTriangle* triangles, int32_t count, float* height) {
  if (triangles == nullptr) return -1;
  const Vector3 p = csV(x, 0.0f, z);
  for (int32_t i = 0; i < count; ++i) {
    Vector3 hit;
    if (rdRayDownTriangle(p, triangles[i], &hit)) {
      if (height != nullptr) *height = hit.y;
      return i;
    }
  }
  return -1;
}

bool rpgCollisionHasGround(float x, float z, const CollisionTriangle* triangles, int32_t count, float* height) {
  return rpgCollisionFindGround(x, z, triangles, count, height) >= 0;
}

bool rpgCollisionSnapToGround(RpgActor* actor, const CollisionTriangle* triangles, int32_t count) {
  if (actor == nullptr || triangles == nullptr || count < 1) return false;
  if (actor->groundIndex >= count || actor->groundIndex < 0) actor->groundIndex = 0;
  const Vector3 p = rpgCollisionActorPos(actor);
  Vector3 hit;
  int32_t found = -1;
  if (rdRayDownTriangle(p, triangles[actor->groundIndex], &hit)) {
    found = actor->groundIndex;
  } else {
    for (int32_t i = 0; i < count && found < 0; ++i) {
      if (rdRayDownTriangle(p, triangles[i], &hit)) found = i;
    }
  }
  if (found < 0) return false;
  rpgCollisionSetActorPos(actor, csV(p.x, hit.y, p.z));
  actor->groundIndex = found;
  return true;
}

bool rpgCollisionTestActorMove(RpgActor* actor, const CollisionTriangle* triangles, int32_t count) {
  if (actor == nullptr) return false;
  if (rpgCollisionSnapToGround(actor, triangles, count)) return true;
  const Vector3 here = rpgCollisionActorPos(actor);
  rpgCollisionSetActorPos(actor, csV(actor->storedPosition[0], actor->storedPosition[1], actor->storedPosition[2]));
  if (rpgCollisionSnapToGround(actor, triangles, count)) return true;
  rpgCollisionSetActorPos(actor, here);
  return false;
}

// ---- Walls ----

bool rpgCollisionSweepSlide(const Vector3& end, const Vector3& start, const Vector3& motion, float radius,
                            const CollisionTriangle* walls, int32_t wallCount, const CollisionTriangle* jumps,
                            int32_t jumpCount, Vector3* out, int32_t depth, bool recursion, float jumpScale) {
  float best = 9999.0f;
  bool hit = false;
  Vector3 hitCentre{};
  Vector3 hitSlid{};
  const auto sweep = [&](const CollisionTriangle* set, int32_t count, float scale) {
    if (set == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
      Vector3 n;
      if (!geoTriangleNormal(set[i], &n)) continue;
      Vector3 centre;
      Vector3 slid;
      float t = 0.0f;
      if (geoSweepSphereTriangle(0, start, end, motion, radius, set[i], n, kRpgCollisionSkin, kGeoSlideHorizontal,
                                 scale, &centre, nullptr, nullptr, &slid, &t) != kGeoContactNone &&
          t < best) {
        best = t;
        hit = true;
        hitCentre = centre;
        hitSlid = slid;
      }
    }
  };
  sweep(walls, wallCount, 1.0f);
  sweep(jumps, jumpCount, jumpScale);
  if (!hit) {
    *out = end;
    return false;
  }
  *out = hitCentre;
  if (depth < kCsSlideDepth && recursion) {
    const float moved = csLen(csSub(hitCentre, start));
    if (moved >= kRpgCollisionSkin || depth == 0) {
      const float len = csLen(motion);
      const float rest = len - moved > 0.0f ? len - moved : 0.0f;
      const Vector3 shorter = len > 0.0f ? csMul(motion, rest / len) : motion;
      rpgCollisionSweepSlide(hitSlid, hitCentre, shorter, radius, walls, wallCount, jumps, jumpCount, out, depth + 1,
                             recursion, jumpScale);
    }
  }
  return true;
}

bool rpgCollisionSlideActor(RpgActor* actor, const CollisionTriangle* walls, int32_t wallCount,
                            const CollisionTriangle* jumps, int32_t jumpCount, bool recursion, float jumpScale) {
  if (actor == nullptr) return false;
  const Vector3 p = rpgCollisionActorPos(actor);
  const Vector3 s = csV(actor->storedPosition[0], p.y, actor->storedPosition[2]);
  const Vector3 m = csV(p.x - s.x, 0.0f, p.z - s.z);
  Vector3 out = p;
  const bool hit =
      rpgCollisionSweepSlide(p, s, m, actor->radius, walls, wallCount, jumps, jumpCount, &out, 0, recursion, jumpScale);
  rpgCollisionSetActorPos(actor, out);
  return hit;
}

bool rpgCollisionSlideActorWalls(RpgActor* actor, const CollisionTriangle* walls, int32_t wallCount, bool recursion,
                                 float jumpScale) {
  return rpgCollisionSlideActor(actor, walls, wallCount, nullptr, 0, recursion, jumpScale);
}

bool rpgCollisionSlideOffSlopes(RpgActor* actor, const CollisionTriangle* walls, int32_t wallCount,
                                const CollisionTriangle* jumps, int32_t jumpCount) {
  if (actor == nullptr || jumps == nullptr || jumpCount < 1) return false;
  const float r = actor->radius;
  Vector3 lastCentre{};
  for (int32_t pass = 0; pass < kCsSlopePasses; ++pass) {
    const Vector3 p = rpgCollisionActorPos(actor);
    const Vector3 start = csV(p.x, actor->storedPosition[1] + kRpgCollisionSkin, p.z);
    const Vector3 d = csSub(p, start);
    float best = 9999.0f;
    int32_t hitIndex = -1;
    Vector3 centre{};
    Vector3 slid{};
    for (int32_t i = 0; i < jumpCount; ++i) {
      Vector3 c;
      Vector3 e;
      float t = 0.0f;
      if (geoSweepSphereTriangle(0, start, p, d, r, jumps[i], jumps[i].n, kRpgCollisionSkin, kGeoSlidePlane, 1.0f, &c,
                                 nullptr, nullptr, &e, &t) != kGeoContactNone &&
          t < best) {
        best = t;
        hitIndex = i;
        centre = c;
        slid = e;
      }
    }
    if (hitIndex < 0) return true;
    lastCentre = centre;
    const CollisionTriangle& tri = jumps[hitIndex];
    Vector3 point = slid;
    Vector3 down = csSub(slid, centre);
    if (down.y != 0.0f) {
      down = csMul(down, std::fabs(1.0f / down.y));
      point = csAdd(centre, csMul(down, csLen(csSub(centre, p))));
      Vector3 x;
      geoClosestPointOnTriangle(point, tri, tri.n, &x);
      const float dist = csLen(csSub(point, x));
      const float flat = csFlatLen(tri.n.x, tri.n.z);
      if (dist < r && flat > 0.0f) {
        const float k = (r - dist) / flat;
        point.x += tri.n.x * k;
        point.z += tri.n.z * k;
      }
    }
    rpgCollisionSetActorPos(actor, csV(point.x, p.y, point.z));
    rpgCollisionSlideActor(actor, walls, wallCount, nullptr, 0, true, 1.0f);
  }
  rpgCollisionSetActorPos(actor, lastCentre);
  return true;
}

// ---- Circles ----

bool rpgCollisionPushCircle(RpgActor* actor, float cx, float cz, float radius, bool push, bool pushBack) {
  if (actor == nullptr) return false;
  const Vector3 p = rpgCollisionActorPos(actor);
  const float sum = actor->radius + radius;
  const float dx = p.x - cx;
  const float dz = p.z - cz;
  if (sum < csFlatLen(dx, dz) + kGeoEpsilon) return false;
  if (!push) return true;
  float ux = dx;
  float uz = dz;
  if (pushBack) {
    ux = actor->storedPosition[0] - cx;
    uz = actor->storedPosition[2] - cz;
  }
  const float l = csFlatLen(ux, uz);
  // No direction (the same centre): the actor goes onto the centre itself.
  const float k = l > 0.0f ? sum / l : 0.0f;
  rpgCollisionSetActorPos(actor, csV(cx + ux * k, p.y, cz + uz * k));
  return true;
}

bool rpgCollisionPushActor(RpgActor* actor, const RpgActor* other, bool push, bool pushBack) {
  if (actor == nullptr || other == nullptr) return false;
  const Vector3 o = rpgCollisionActorPos(other);
  return rpgCollisionPushCircle(actor, o.x, o.z, other->radius, push, pushBack);
}

bool rpgCollisionKeepInCircle(float cx, float cy, float cz, RpgActor* actor, float radius) {
  if (actor == nullptr) return false;
  const Vector3 p = rpgCollisionActorPos(actor);
  const float dx = p.x - cx;
  const float dz = p.z - cz;
  const float d = csFlatLen(dx, dz);
  if (radius >= d + actor->radius) return false;
  const float k = d > 0.0f ? (radius - actor->radius) / d : 0.0f;
  rpgCollisionSetActorPos(actor, csV(cx + dx * k, cy, cz + dz * k));
  return true;
}

// ---- Cut sets ----

void rpgCollisionCutArea(CollisionTriangleSet* out, const CollisionTriangleSet* source, float x, float y, float z,
                         float radius, CollisionColorSet* outColors, const CollisionColorSet* sourceColors) {
  if (out == nullptr) return;
  rpgCollisionFreeSet(out);
  if (outColors != nullptr) rpgCollisionFreeColors(outColors);
  if (source == nullptr || source->triangles == nullptr) return;
  const Vector3 centre = csV(x, y, z);
  const auto within = [&](const Vector3& v) { return csFlatLen(v.x - x, v.z - z) <= radius; };
  int32_t count = 0;
  int32_t capacity = 0;
  for (int32_t i = 0; i < source->count; ++i) {
    const CollisionTriangle& t = source->triangles[i];
    bool take = within(t.a) || within(t.b) || within(t.c);
    if (!take) {
      Vector3 c;
      take = geoClosestPointOnTriangleAuto(centre, t, &c) && within(c);
    }
    if (!take) continue;
    if (count == capacity) {
      const int64_t grown = static_cast<int64_t>(capacity) + kRpgCollisionCutStep;
      auto* tris = static_cast<CollisionTriangle*>(
          rpgCollisionAlloc(grown * static_cast<int64_t>(sizeof(CollisionTriangle)), "RPG_CollisionCutAreaSet"));
      CollisionColor* cols = nullptr;
      if (tris != nullptr && outColors != nullptr) {
        cols = static_cast<CollisionColor*>(
            rpgCollisionAlloc(grown * static_cast<int64_t>(sizeof(CollisionColor)), "RPG_CollisionCutAreaSet"));
        if (cols == nullptr) {
          rpgCollisionFree(tris);
          tris = nullptr;
        }
      }
      if (tris == nullptr) continue;  // cannot grow: keep what was appended
      if (count > 0) std::memcpy(static_cast<void*>(tris), out->triangles, sizeof(CollisionTriangle) * static_cast<size_t>(count));
      rpgCollisionFree(out->triangles);
      out->triangles = tris;
      if (outColors != nullptr) {
        if (count > 0) std::memcpy(static_cast<void*>(cols), outColors->colors, sizeof(CollisionColor) * static_cast<size_t>(count));
        rpgCollisionFree(outColors->colors);
        outColors->colors = cols;
      }
      capacity = static_cast<int32_t>(grown);
    }
    out->triangles[count] = t;
    if (outColors != nullptr) {
      const bool has = sourceColors != nullptr && sourceColors->colors != nullptr && i < sourceColors->count;
      if (has) {
        outColors->colors[count] = sourceColors->colors[i];
      } else {
        std::memset(static_cast<void*>(&outColors->colors[count]), 0, sizeof(CollisionColor));
      }
    }
    ++count;
  }
  out->count = count;
  if (outColors != nullptr) outColors->count = count;
}

void rpgCollisionCutWalls(CollisionTriangleSet* out, const CollisionTriangleSet* source, float x, float y, float z,
                          float radius) {
  rpgCollisionCutArea(out, source, x, y, z, radius, nullptr, nullptr);
}
