/*
 * Tests a moving actor against the objects placed in a dungeon: it collects coins, strikes
 * objects, pushes the actor out of them and finds a top to stand on. The rdCollision functions
 * read the actor's probes, build a scene from the current map and dungeon state, and hand both to
 * the rdContact functions. These visit nearby placements through a cell grid and take their shapes
 * from rdObjectShape. Hooks supply object sizes and may replace the effect of a contact. Push-out
 * and floor reach the movement controller only after rdCollisionRegisterContacts.
 */
#include "game/dungeon/ObjectContact.h"

#include <cmath>

#include "base/Log.h"
#include "database/state/DbChara.h"
#include "database/state/DbDungeon.h"
#include "game/dungeon/CollisionGeometry.h"
#include "game/dungeon/CollisionSet.h"
#include "game/dungeon/DungeonMap.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgMove.h"
#include "game/rpg/RpgUnit.h"
#include "game/rpg/RpgWorld.h"

namespace objcontact {

// Each pointer may be null. The contact code then marks the placement as taken by itself, or
// treats the object as having no parameters.
RdContactHooks g_hooks;

// Indexed by placement kind. Entry 0 is a filler, since kinds start at 1.
constexpr size_t kTakenOf[kRdPlaceTypeCount] = {0,           kRdTakenTreasure, kRdTakenGatherA, kRdTakenGatherB,
                                                kRdTakenBreak, kRdTakenCoin,     kRdTakenExCoin,  kRdTakenGimmick};

// Leaves height out, because the shapes are upright columns whose vertical extent is tested
// separately.
float horizontal(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}
float dist3(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Walks every valid placement of a kind listed in the cells around (p) +- reach.
template <typename F>
void forEachNear(const RdContactScene& s, uint32_t kind, const Vector3& p, float reach, F&& f) {
  // The walk does not filter repeats: an id listed in several cells reaches f once for each
  // listing. Callers that must act once per object keep a mark in its flags.
  if (s.tables == nullptr || kind < 1 || kind >= kRdPlaceTypeCount) return;
  const PlacementGrid& g = s.tables->grids[kind];
  PlacementRecord* list = rdPlacementList(s.tables, kind);
  if (g.indices == nullptr || list == nullptr) return;
  RdGridCursor c{};
  rdObjectGridBegin(&c, g, p.x, p.y, p.z, reach);
  while (const PlacementCell* cell = rdObjectGridNext(&c, g)) {
    for (uint32_t k = 0; k < cell->count; ++k) {
      const uint32_t at = static_cast<uint32_t>(cell->first) + k;
      // The rest of the cell's run lies past the end as well, so the loop stops instead of
      // skipping one entry.
      if (at >= g.indexCount) break;
      const uint16_t id = g.indices[at];
      // Only valid placements of the list are walked.
      if (id >= kRdPlacementCapacity[kind] || (list[id].flags & 1u) == 0) continue;
      f(list[id], static_cast<uint32_t>(id));
    }
  }
}

Vector3 posOf(const PlacementRecord& p) { return {p.position[0], p.position[1], p.position[2]}; }

// Either pointer may be null when no map or dungeon state exists, and the rdContact functions
// check for what they need. The rising flag is left for rdCollisionPushFromObjects to fill in.
RdContactScene currentScene() {
  RdContactScene s{};
  RdMapState* m = rdMapGetState();
  s.tables = m != nullptr ? &m->tables : nullptr;
  const RpgWorld* w = rpgCoreGetWorld();
  DungeonState* d = w != nullptr ? dbGetDungeonState(w->dungeonId) : nullptr;
  s.state = d != nullptr ? d->raw : nullptr;
  return s;
}

}  // namespace objcontact

void rdCollisionSetContactHooks(const RdContactHooks& hooks) { objcontact::g_hooks = hooks; }
const RdContactHooks& rdCollisionGetContactHooks() { return objcontact::g_hooks; }

bool rdObjectParamRead(const void* definition, RdObjectParam* out) {
  if (definition == nullptr || out == nullptr) return false;
  // Six signed 16-bit values, low byte first, begin at byte 12, so the definition must have at
  // least 24 readable bytes. Joining single bytes avoids any need for alignment: 0x2C, 0x01 reads
  // as 300, which rdObjectShape turns into 3.0 for a radius or height.
  const auto* b = static_cast<const uint8_t*>(definition) + 12;
  auto at = [b](int i) { return static_cast<int16_t>(static_cast<uint16_t>(b[2 * i] | (b[2 * i + 1] << 8))); };
  *out = RdObjectParam{at(0), at(1), at(2), at(3), at(4), at(5)};
  return true;
}

// Fills three parallel arrays, each needing room for capacity entries, and returns how many were
// written. It walks the whole list instead of the grid because no position limits the search.
int32_t rdContactStandingGimmicks(Vector3* base, float* radius, float* height, int32_t capacity) {
  const RdContactScene s = objcontact::currentScene();
  PlacementRecord* list = s.tables != nullptr ? rdPlacementList(s.tables, kRdPlaceGimmick) : nullptr;
  int32_t n = 0;
  for (uint32_t i = 0; list != nullptr && i < kRdPlacementCapacity[kRdPlaceGimmick] && n < capacity; ++i) {
    float r = 0.0f, h = 0.0f;
    Vector3 b{};
    if ((list[i].flags & 1u) == 0 || !rdObjectShape(&list[i], &b, &r, &h, false, kRdPlaceGimmick, s.state)) continue;
    // Without parameters a gimmick has no size and cannot stand in the camera's way.
    if (r <= 0.0f || h <= 0.0f) continue;
    base[n] = b;
    radius[n] = r;
    height[n] = h;
    ++n;
  }
  return n;
}

bool rdPlacementUsedUp(const uint8_t* state, uint32_t kind, uint32_t id) {
  if (kind < 1 || kind >= kRdPlaceTypeCount) return false;
  return rdTakenTest(state, objcontact::kTakenOf[kind], kRdPlacementCapacity[kind], id);
}

// Gives the object's upright column as base, radius and height, each output being optional. They
// are written even when the result is false, so callers must check the result first. The attack
// asks for the alternative size, while push-out and floor use the normal one.
bool rdObjectShape(const PlacementRecord* p, Vector3* base, float* radius, float* height, bool alternative,
                   uint32_t kind, const uint8_t* state) {
  if (p == nullptr) return false;
  Vector3 b = objcontact::posOf(*p);
  float r = 0.0f, h = 0.0f;
  bool enabled = true;
  // A chest does not look at its taken bit, so an opened one keeps its shape and still blocks the
  // actor.
  if (kind == kRdPlaceTreasure) {
    // The treasure's position was raised at loading; its column reaches well above the lid.
    b.y -= 0.2f;
    r = 0.08f;
    h = 10.4f;
  } else if (kind >= kRdPlaceGatherA && kind <= kRdPlaceGimmick) {
    // Without parameters the size stays 0 and the object still counts as enabled. Sizes are stored
    // in hundredths: 150 becomes 1.5.
    const RdObjectParam* q = objcontact::g_hooks.param != nullptr ? objcontact::g_hooks.param(kind, p) : nullptr;
    if (q != nullptr) {
      const int16_t en = alternative ? q->altEnable : q->enable;
      enabled = !rdPlacementUsedUp(state, kind, p->id) && en != 0;
      r = static_cast<float>(alternative ? q->altRadius : q->radius) / 100.0f;
      h = static_cast<float>(alternative ? q->altHeight : q->height) / 100.0f;
    }
  }
  if (base != nullptr) *base = b;
  if (radius != nullptr) *radius = r;
  if (height != nullptr) *height = h;
  return enabled;
}

// Writes the lowest x, y and z cells, then the highest. With a minimum of 0 and cells of 10, x =
// 28 and reach 4 give 2.4 and 3.2, so cells 2 to 3. Positions outside the grid fall to its border
// cells.
void rdObjectGridRange(const PlacementGrid& g, float x, float y, float z, float reach, int32_t out[6]) {
  const float v[3] = {x, y, z};
  const float size[3] = {g.cellX, g.cellHeight, g.cellZ};
  // The grid has a single layer in height, so its y range is held at 0.
  const int32_t hi[3] = {kRdGridCells - 1, 0, kRdGridCells - 1};
  for (int32_t k = 0; k < 3; ++k) {
    int32_t lo = 0, up = 0;
    if (size[k] > 0.0f) {
      const float a = (v[k] - reach - g.min[k]) / size[k];
      const float b = (v[k] + reach - g.min[k]) / size[k];
      // Converting a float that does not fit an int32_t is undefined, so the value is limited
      // first, and an infinity or NaN becomes cell 0.
      lo = std::isfinite(a) ? static_cast<int32_t>(std::fmax(std::fmin(a, 1e6f), -1e6f)) : 0;
      up = std::isfinite(b) ? static_cast<int32_t>(std::fmax(std::fmin(b, 1e6f), -1e6f)) : 0;
    }
    out[k] = lo < 0 ? 0 : (lo > hi[k] ? hi[k] : lo);
    out[3 + k] = up < 0 ? 0 : (up > hi[k] ? hi[k] : up);
  }
}

void rdObjectGridBegin(RdGridCursor* c, const PlacementGrid& g, float x, float y, float z, float reach) {
  int32_t r[6];
  rdObjectGridRange(g, x, y, z, reach, r);
  *c = RdGridCursor{r[0], r[1], r[2], r[0], r[1], r[2], r[3], r[4], r[5]};
}

// Steps z first, then y, then x, and returns null once x has passed its last cell. As y is held at
// 0, the row index is simply x.
const PlacementCell* rdObjectGridNext(RdGridCursor* c, const PlacementGrid& g) {
  if (c->x > c->maxX) return nullptr;
  const PlacementCell* cell = &g.cells[c->x + c->y][c->z];
  if (++c->z > c->maxZ) {
    c->z = c->minZ;
    if (++c->y > c->maxY) {
      c->y = c->minY;
      ++c->x;
    }
  }
  return cell;
}

bool rdContactPickCoins(const RdContactScene& s, uint32_t kind, const Vector3& centre, float radius) {
  using namespace objcontact;
  if (s.state == nullptr || (kind != kRdPlaceCoin && kind != kRdPlaceExCoin)) return false;
  bool any = false;
  forEachNear(s, kind, centre, radius, [&](PlacementRecord& p, uint32_t id) {
    // The taken test also deals with repeats: once a coin is marked, a second listing of it is
    // skipped. The distance includes height, and a radius of 0.5 collects up to 1.25 away.
    if (rdPlacementUsedUp(s.state, kind, id) || dist3(posOf(p), centre) > radius + 0.75f) return;
    bool taken = false;
    if (g_hooks.takeCoin != nullptr) {
      taken = g_hooks.takeCoin(kind, &p);
    } else {
      rdTakenSet(s.state, kTakenOf[kind], kRdPlacementCapacity[kind], id, true);
      QV_LOG_INFO("dungeon contact: %s %u collected", kind == kRdPlaceCoin ? "coin" : "ex-coin", id);
      taken = true;
    }
    any = any || taken;
  });
  return any;
}

bool rdContactAttack(const RdContactScene& s, const Vector3& w, float yaw, bool longReach) {
  using namespace objcontact;
  if (s.state == nullptr) return false;
  // The three samples lie at 0, 0.4 and 0.8 ahead with long reach, and at about 0, 0.13 and 0.27
  // without.
  const float step = longReach ? 0.4f : 0.4f / 3.0f;
  Vector3 samples[3];
  for (int32_t i = 0; i < 3; ++i)
    samples[i] = {w.x + std::sin(yaw) * step * static_cast<float>(i), 0.0f, w.z + std::cos(yaw) * step * static_cast<float>(i)};
  bool any = false;
  for (uint32_t kind = kRdPlaceGatherA; kind <= kRdPlaceBreak; ++kind) {
    // Marks from an earlier call are cleared in a pass of their own. Clearing them during the hit
    // pass would let an object listed in two cells be struck twice.
    forEachNear(s, kind, w, 4.0f, [](PlacementRecord& p, uint32_t) { p.flags &= ~kRdPlaceHit; });
    forEachNear(s, kind, w, 4.0f, [&](PlacementRecord& p, uint32_t id) {
      if ((p.flags & kRdPlaceHit) != 0) return;
      Vector3 base{};
      float r = 0.0f;
      if (!rdObjectShape(&p, &base, &r, nullptr, true, kind, s.state)) return;
      for (const Vector3& q : samples) {
        // An object of radius 0.5 is reached up to 1.4 from a sample.
        if (horizontal(q, base) > r + 0.4f + 0.5f) continue;
        // Only in front: more than 135 degrees off the facing is out.
        if (!(geoFacingCosine(q, base, yaw) > -0.70710678f)) continue;
        if (g_hooks.hit != nullptr) {
          g_hooks.hit(kind, &p);
        } else {
          rdTakenSet(s.state, kTakenOf[kind], kRdPlacementCapacity[kind], id, true);
          QV_LOG_INFO("dungeon contact: placement %u of kind %u hit", id, kind);
        }
        p.flags |= kRdPlaceHit;
        any = true;
        // One sample is enough, so the remaining ones are not tried on this object.
        break;
      }
    });
  }
  return any;
}

// Moves an actor of height h and radius r out of the objects it overlaps at W, having come from S.
// Each object proposes a position and the result is their average. With no contact it returns
// false and leaves both outputs untouched.
bool rdContactPush(const RdContactScene& s, const Vector3& W, float h, float r, const Vector3& S, Vector3* out,
                   bool* stopRise) {
  using namespace objcontact;
  if (s.tables == nullptr) return false;
  const Vector3 d{W.x - S.x, W.y - S.y, W.z - S.z};
  const float moved = dist3(W, S);
  const bool moving = moved > 0.0f;
  const float up = moving ? d.y / moved : 0.0f;
  // Searching around the midpoint, with the whole path length added to the reach, covers both ends
  // of a fast move.
  const Vector3 mid{(W.x + S.x) * 0.5f, (W.y + S.y) * 0.5f, (W.z + S.z) * 0.5f};
  const float reach = moved + 5.0f;
  Vector3 sum{0.0f, 0.0f, 0.0f};
  int32_t count = 0;
  const uint32_t kinds[] = {kRdPlaceTreasure, kRdPlaceGatherA, kRdPlaceGatherB, kRdPlaceBreak, kRdPlaceGimmick};
  for (uint32_t kind : kinds) {
    forEachNear(s, kind, mid, reach, [](PlacementRecord& p, uint32_t) { p.flags &= ~kRdPlacePushed; });
    forEachNear(s, kind, mid, reach, [&](PlacementRecord& p, uint32_t) {
      if ((p.flags & kRdPlacePushed) != 0) return;
      Vector3 c{};
      float cr = 0.0f, ch = 0.0f;
      if (!rdObjectShape(&p, &c, &cr, &ch, false, kind, s.state)) return;
      if (W.y > c.y + ch || W.y + h < c.y) return;
      const float reach2 = cr + r;
      if (horizontal(W, c) > reach2) return;
      Vector3 res = W;
      // The position before the move tells the direction of contact. If the actor already
      // overlapped in height, or was outside the circle, it came from the side. If it was inside
      // the circle but above or below, it hit the bottom or the top.
      const bool sideVertical = !(S.y > c.y + ch || S.y + h < c.y);
      const bool sideWithin = horizontal(S, c) <= reach2;
      if (!moving || !sideWithin || sideVertical) {
        // From the side: out to the circle, through the midpoint with where the actor came from.
        float dx = W.x - c.x, dz = W.z - c.z;
        float l = std::sqrt(dx * dx + dz * dz);
        // An actor exactly on the axis has no direction outwards, so +x is used and the division
        // by zero is avoided.
        if (!(l > 0.0f)) dx = 1.0f, dz = 0.0f, l = 1.0f;
        const float px = c.x + dx / l * (reach2 + 0.01f), pz = c.z + dz / l * (reach2 + 0.01f);
        // Averaging with the old position makes the actor slide along the circle. For a centre at
        // 0, reach2 of 1, W at x = 0.5 and S at x = 2, the midpoint is 1.505 and the result x = 1.
        float mx = (px + S.x) * 0.5f - c.x, mz = (pz + S.z) * 0.5f - c.z;
        float ml = std::sqrt(mx * mx + mz * mz);
        if (!(ml > 0.0f)) mx = dx / l, mz = dz / l, ml = 1.0f;
        res = {c.x + mx / ml * reach2, W.y, c.z + mz / ml * reach2};
      } else if (up >= 0.0f) {
        // Bumped from below.
        res.y = c.y - h - 0.01f;
        // Bumping a chest opens it only while the actor rises. The rise is stopped even if the
        // chest was already open.
        if (kind == kRdPlaceTreasure && s.rising) {
          if (g_hooks.openTreasure != nullptr) {
            g_hooks.openTreasure(&p);
          } else if (s.state != nullptr && !rdTakenTest(s.state, kRdTakenTreasure, 32, p.id)) {
            rdTakenSet(s.state, kRdTakenTreasure, 32, p.id, true);
            QV_LOG_INFO("dungeon contact: treasure %u opened from below", p.id);
          }
          if (stopRise != nullptr) *stopRise = true;
        }
      } else {
        res.y = c.y + ch;
      }
      sum = {sum.x + res.x, sum.y + res.y, sum.z + res.z};
      ++count;
      p.flags |= kRdPlacePushed;
    });
  }
  if (count == 0) return false;
  if (out != nullptr) {
    const float k = 1.0f / static_cast<float>(count);
    *out = {sum.x * k, sum.y * k, sum.z * k};
  }
  return true;
}

// Finds the highest top strictly below W.y among the columns the actor overlaps sideways. With
// tops at 1.0 and 2.5 and W.y at 2.0 the answer is 1.0. Gimmicks are not in the list, so they give
// no floor. Without a match the output stays unchanged.
bool rdContactFloor(const RdContactScene& s, const Vector3& W, float r, float* out) {
  using namespace objcontact;
  float best = -10000.0f;
  bool found = false;
  const uint32_t kinds[] = {kRdPlaceTreasure, kRdPlaceGatherA, kRdPlaceGatherB, kRdPlaceBreak, kRdPlaceExCoin};
  for (uint32_t kind : kinds) {
    forEachNear(s, kind, W, 2.0f * r, [&](PlacementRecord& p, uint32_t) {
      Vector3 c{};
      float cr = 0.0f, ch = 0.0f;
      if (!rdObjectShape(&p, &c, &cr, &ch, false, kind, s.state)) return;
      if (horizontal(W, c) > cr + r) return;
      const float top = c.y + ch;
      if (top < W.y && top > best) {
        best = top;
        found = true;
      }
    });
  }
  if (found && out != nullptr) *out = best;
  return found;
}

// ---- Actor forms ----

namespace objcontact {

bool wallProbe(const RpgActor* a, Vector3* w, float* h) {
  float p[3], size = 0.0f, half = 0.0f;
  if (a == nullptr || !rpgActorGetWallProbe(a, p, &size, &half)) return false;
  *w = {p[0], p[1], p[2]};
  *h = size;
  return true;
}

// Uses the ground probe, whose half size serves as the collecting radius, rather than the wall
// probe of the other contacts.
bool pickOf(RpgActor* a, uint32_t kind) {
  if (a == nullptr) return false;
  float p[3], half = 0.0f;
  if (!rpgActorGetGroundProbe(a, p, &half)) return false;
  return rdContactPickCoins(currentScene(), kind, {p[0], p[1], p[2]}, half);
}

}  // namespace objcontact

bool rdCollisionPickCoins(RpgActor* a) { return objcontact::pickOf(a, kRdPlaceCoin); }
bool rdCollisionPickExCoins(RpgActor* a) { return objcontact::pickOf(a, kRdPlaceExCoin); }

bool rdCollisionAttackObjects(RpgActor* a) {
  if (a == nullptr || !rpgActorIsInActionHitWindow(a)) return false;
  Vector3 w{};
  float h = 0.0f;
  if (!objcontact::wallProbe(a, &w, &h)) return false;
  float rx = 0.0f, yaw = 0.0f, rz = 0.0f;
  rpgActorGetRot(a, &rx, &yaw, &rz);
  // The character with id 6 has the long reach. An actor without a record gets the short one.
  const stChara* record = rpgActorGetRecord(a);
  return rdContactAttack(objcontact::currentScene(), w, yaw, record != nullptr && dbCharaGetId(record) == 6);
}

bool rdCollisionPushFromObjects(RpgActor* a, float out[3]) {
  Vector3 w{};
  float h = 0.0f;
  if (a == nullptr || !objcontact::wallProbe(a, &w, &h)) return false;
  // The position stored before this frame's movement, so it must be written before the movement
  // update runs, as rdplMoveStep does.
  const Vector3 s{a->storedPosition[0], a->storedPosition[1], a->storedPosition[2]};
  Vector3 res{};
  bool stop = false;
  RdContactScene scene = objcontact::currentScene();
  // An actor without a move state counts as rising, so it can still open a chest from below.
  scene.rising = a->moveStateRef == nullptr || a->moveStateRef->vy > 0.0f;
  if (!rdContactPush(scene, w, h, a->radius, s, &res, &stop)) return false;
  // Without this the upward speed would carry the actor into the object again on the next frame.
  if (stop && a->moveStateRef != nullptr) a->moveStateRef->vy = 0.0f;
  if (out != nullptr) {
    out[0] = res.x;
    out[1] = res.y;
    out[2] = res.z;
  }
  return true;
}

bool rdCollisionObjectFloor(RpgActor* a, float* out) {
  Vector3 w{};
  float h = 0.0f;
  if (a == nullptr || !objcontact::wallProbe(a, &w, &h)) return false;
  return rdContactFloor(objcontact::currentScene(), w, a->radius, out);
}

void rdCollisionRegisterContacts() {
  // The current table is read, changed and written back, so the controller's other operations are
  // kept.
  RpgMoveOps ops = rpgMoveGetOps();
  ops.pushOut = rdCollisionPushFromObjects;
  ops.floorAbove = rdCollisionObjectFloor;
  rpgMoveSetOps(ops);
}
