#pragma once
// A model object's weapon-trail set: the colour and the two textures of its trails and eight slots,
// each holding a ribbon of the pool (WeaponAura.h) while its trail runs. The model system embeds one
// per model object and drives it from its motions: a slot starts when the motion's side data names a
// trail, takes the node positions the field hook finds each frame, and is released when the trail
// ends; its ribbon goes back to the pool once the tail has shrunk away.

#include <cstdint>

#include "graphics/math/VectorMath.h"

struct TextureRecord;
struct WeaponAuraRibbon;

constexpr int32_t kTrailSlotCount = 8;

enum TrailSlotFlag : uint32_t {
  kTrailSlotActive = 0x1,
  kTrailSlotReleaseRequested = 0x2,
};

struct TrailSlot {
  uint32_t flags;
  float value;
  int32_t key;
  WeaponAuraRibbon* ribbon;
};

struct TrailSet {
  float r, g, b, a;
  TextureRecord* core;
  TextureRecord* outer;
  TrailSlot slots[kTrailSlotCount];
};

void trailSetInit(TrailSet* set, float r, float g, float b, float a, TextureRecord* core, TextureRecord* outer);
// Takes a ribbon of `length` entries with the set's textures and colour; false without a pool, a free
// ribbon or a valid slot (the slot then has no ribbon).
bool trailSetStart(TrailSet* set, int32_t slot, int32_t length, int32_t key);
// The slot holds a ribbon (false for a null set or a slot outside 0..7).
bool trailSetIsActive(const TrailSet* set, int32_t slot);
// This frame's two node positions for the slot's ribbon; true for a non-null set.
bool trailSetUpdate(TrailSet* set, int32_t slot, const Vector3& a, const Vector3& b);
// The trail ends: its tail shrinks away over the next frames.
void trailSetRelease(TrailSet* set, int32_t slot);
// The per-frame step: active slots ask for a sample; released ones whose tail is gone are freed.
void trailSetFrame(TrailSet* set);
// Frees every slot's ribbon at once and clears the slots (null-safe).
void trailSetReleaseAll(TrailSet* set);
