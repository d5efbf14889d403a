#pragma once
// Weapon-aura ribbons: swung weapons leave glowing ribbons. While a model's trail slot is active, the
// two node positions it names (blade tip and base) are sampled every frame into a short history, and
// the history is drawn as a smooth, fading, texture-scrolled strip: first darkening with a lightened
// complement of the ribbon colour, then adding the colour itself. Ribbons come from one pool
// ("WEAPON_AURA") whose task under the DrawEffect phase advances and draws every active ribbon. The
// model system owns the slots and takes, feeds, releases and frees ribbons here (TrailSet.h); the
// field hook (WeaponAuraField.h) samples the actors' nodes. No allocation after the pool is set up.
// Main thread only.

#include <cstddef>
#include <cstdint>

#include "graphics/math/VectorMath.h"
#include "runtime/task/PruvTask.h"
#include "runtime/util/NodeList.h"

struct TextureRecord;

constexpr int32_t kWeaponAuraMaxLength = 32;
constexpr int32_t kWeaponAuraMinLength = 3;
constexpr int32_t kWeaponAuraScratchPairs = 1238;
constexpr int32_t kWeaponAuraPoolRibbons = 16;

enum WeaponAuraFlag : uint32_t {
  kWeaponAuraStarted = 0x1,   // the history holds samples
  kWeaponAuraReleasing = 0x2,  // the owner asked for release; the tail shrinks
};

struct WeaponAuraRibbon : ListNode {
  TextureRecord* core;
  TextureRecord* outer;
  uint8_t frozen;         // no sampling and no scrolling while set
  uint8_t samplePending;  // set by the owner each frame the slot is active
  uint32_t flags;
  float interval;  // 1/60 s between history shifts
  float timer;
  int32_t length;  // history entries drawn: 3 .. 32
  float r, g, b, a;
  float coreScroll, outerScroll;
  Vector3 pendingA, pendingB;  // this frame's node positions
  Vector3 historyA[kWeaponAuraMaxLength + 1];  // index 0 is the newest sample
  Vector3 historyB[kWeaponAuraMaxLength + 1];
};

// One pair of the strip: point B, then point A.
struct WeaponAuraPair {
  Vector3 b, a;
};

struct WeaponAuraPool {
  NodeList freeList;
  NodeList activeList;
  WeaponAuraRibbon* ribbons;
  int32_t ribbonCount;
  WeaponAuraPair* scratch;  // refilled for each ribbon drawn
  uint8_t paused;           // no ribbon samples or scrolls
  float speed;              // the game speed
  float coreScrollSpeed;    // texture lengths per 1/60 s
  float outerScrollSpeed;
  PruvTask* task;
};

// Bytes of the caller's memory for a pool of n ribbons.
size_t weaponAuraPoolSize(int32_t n);
// Sets the pool up in the caller's memory (weaponAuraPoolSize(n) bytes) and creates its task under
// DrawEffect. False when a pool is active already, the memory is null or n is below 1.
bool weaponAuraInit(void* memory, int32_t n);
// Every ribbon back to the free list, the task killed; no pool is active afterwards.
void weaponAuraTerm();
WeaponAuraPool* weaponAuraGetPool();

// Null without a pool or a free ribbon. The length is held to 3 .. 32.
WeaponAuraRibbon* weaponAuraAlloc(TextureRecord* core, TextureRecord* outer, int32_t length);
void weaponAuraSetup(WeaponAuraRibbon* ribbon, float r, float g, float b, float a);
void weaponAuraSetPoints(WeaponAuraRibbon* ribbon, float ax, float ay, float az, float bx, float by, float bz);
void weaponAuraRequestSample(WeaponAuraRibbon* ribbon);
void weaponAuraRequestRelease(WeaponAuraRibbon* ribbon);
// Release asked for and the tail shrunk below 4 entries: the owner may free the ribbon now.
bool weaponAuraIsReleasing(const WeaponAuraRibbon* ribbon);
void weaponAuraFree(WeaponAuraRibbon* ribbon);
void weaponAuraSetSpeed(float factor);
float weaponAuraGetSpeed();  // 1.0 without a pool
void weaponAuraSetPaused(bool paused);
bool weaponAuraIsPaused();
void weaponAuraSetFrozen(WeaponAuraRibbon* ribbon, bool frozen);
bool weaponAuraIsFrozen(const WeaponAuraRibbon* ribbon);
void weaponAuraSetScrollSpeeds(float core, float outer);
void weaponAuraGetScrollSpeeds(float* core, float* outer);
void weaponAuraSetTextures(WeaponAuraRibbon* ribbon, TextureRecord* core, TextureRecord* outer);
// The history starts again with the next sample (length held to 3 .. 32).
void weaponAuraResetHistory(WeaponAuraRibbon* ribbon, int32_t length);

// The per-frame work of one ribbon: the pending sample, the scroll and the drawing.
void weaponAuraUpdateAndDraw(WeaponAuraRibbon* ribbon);
// Pushes a sample (A, B) as the frame's update does with the pending points.
void weaponAuraPushSample(WeaponAuraRibbon* ribbon, const Vector3& a, const Vector3& b);
// The smooth strip of the history into `out` (room for `capacity` pairs); the number of pairs.
int32_t weaponAuraBuildStrip(const WeaponAuraRibbon* ribbon, WeaponAuraPair* out, int32_t capacity);
// Depth test "less" without depth writes, no culling.
void weaponAuraSetupDrawState();
