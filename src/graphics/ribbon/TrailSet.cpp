/*
 * Runs a set's trails as slots that own pooled ribbons. Starting a slot takes a ribbon, updates
 * feed it points, and a release only marks it; trailSetFrame, run once a frame, requests the
 * samples and later gives the ribbon back. A slot is in use exactly while its ribbon pointer is
 * not null.
 */
#include "graphics/ribbon/TrailSet.h"

#include "graphics/ribbon/WeaponAura.h"

namespace {

TrailSlot* slotOf(TrailSet* set, int32_t slot) {
  return set != nullptr && slot >= 0 && slot < kTrailSlotCount ? &set->slots[slot] : nullptr;
}

void freeSlot(TrailSlot& s) {
  if (s.ribbon != nullptr) weaponAuraFree(s.ribbon);
  s = TrailSlot{0, 0.0f, 0, nullptr};
}

}  // namespace

// Overwrites the slots without freeing their ribbons, so a set in use needs trailSetReleaseAll
// first.
void trailSetInit(TrailSet* set, float r, float g, float b, float a, TextureRecord* core, TextureRecord* outer) {
  if (set == nullptr) return;
  *set = TrailSet{r, g, b, a, core, outer, {}};
}

bool trailSetStart(TrailSet* set, int32_t slot, int32_t length, int32_t key) {
  TrailSlot* s = slotOf(set, slot);
  if (s == nullptr) return false;
  // A trail still running or shrinking here is cut off at once, and its ribbon is back in the pool
  // before the new one is requested.
  if (s->ribbon != nullptr) freeSlot(*s);
  WeaponAuraRibbon* ribbon = weaponAuraAlloc(set->core, set->outer, length);
  if (ribbon == nullptr) return false;
  weaponAuraSetup(ribbon, set->r, set->g, set->b, set->a);
  *s = TrailSlot{kTrailSlotActive, 0.0f, key, ribbon};
  return true;
}

bool trailSetIsActive(const TrailSet* set, int32_t slot) {
  // The cast only serves the shared range check. A released slot still counts until its ribbon is
  // freed.
  return slotOf(const_cast<TrailSet*>(set), slot) != nullptr && set->slots[slot].ribbon != nullptr;
}

bool trailSetUpdate(TrailSet* set, int32_t slot, const Vector3& a, const Vector3& b) {
  if (set == nullptr) return false;
  TrailSlot* s = slotOf(set, slot);
  if (s != nullptr && s->ribbon != nullptr) weaponAuraSetPoints(s->ribbon, a.x, a.y, a.z, b.x, b.y, b.z);
  return true;
}

void trailSetRelease(TrailSet* set, int32_t slot) {
  TrailSlot* s = slotOf(set, slot);
  if (s == nullptr || s->ribbon == nullptr) return;
  // The ribbon stays in the slot, since trailSetFrame must keep sampling it while the tail
  // shrinks.
  s->flags = (s->flags & ~kTrailSlotActive) | kTrailSlotReleaseRequested;
  weaponAuraRequestRelease(s->ribbon);
}

void trailSetFrame(TrailSet* set) {
  if (set == nullptr) return;
  for (TrailSlot& s : set->slots) {
    if (s.ribbon == nullptr) continue;
    if ((s.flags & kTrailSlotActive) != 0) {
      weaponAuraRequestSample(s.ribbon);
    } else if ((s.flags & kTrailSlotReleaseRequested) != 0) {
      // The tail keeps shrinking by one entry per sample while it is let go.
      weaponAuraRequestSample(s.ribbon);
      if (weaponAuraIsReleasing(s.ribbon)) freeSlot(s);
    }
  }
}

void trailSetReleaseAll(TrailSet* set) {
  if (set == nullptr) return;
  for (TrailSlot& s : set->slots) freeSlot(s);
}
