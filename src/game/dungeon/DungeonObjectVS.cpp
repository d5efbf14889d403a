/*
 * Runs the touch reactions, animations and particle bursts of a dungeon's chests, coins, ex coins,
 * gather spots and breakable objects. A touch tests the object's bit in the open dungeon's state
 * bytes, starts the animation and bursts, handles the reward and then sets the bit, which is what
 * stops a second reward. Touches only set up the motion; the step functions must be called
 * repeatedly afterwards to carry it on. State, random numbers, sound, messages and rewards go
 * through one shared hook table, where a null hook means the engine's own function is used.
 */
#include "game/dungeon/DungeonObjectVS.h"

#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbInventory.h"
#include "database/state/DbProgress.h"
#include "database/state/DbSaveImage.h"
#include "database/core/DbCore.h"
#include "database/tables/DbTables.h"
#include "game/dungeon/DungeonMain.h"
#include "game/rpg/RpgCore.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/util/Random.h"

namespace {

constexpr float kRdvPi = 3.14159265358979f;
constexpr uint16_t kRdvAllCoinsFlag = 0x200;
constexpr int32_t kRdvExCoinItem = 210;

RdObjectVSOps g_rdvOps;

// Builds the value byte by byte as little-endian, so records can be read at unaligned offsets and
// on any host byte order.
uint32_t rdvU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
int32_t rdvI32(const uint8_t* p) { return static_cast<int32_t>(rdvU32(p)); }
uint16_t rdvU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Null when the open dungeon has no state; the touch reactions then do nothing. A state hook that
// returns null is taken at its word, with no second lookup.
uint8_t* rdvState() {
  if (g_rdvOps.state != nullptr) return g_rdvOps.state();
  DungeonState* s = dbFindDungeonState(rpgCoreGetOpenDungeonId());
  return s != nullptr ? s->raw : nullptr;
}
const stDungeon* rdvDungeon() {
  return g_rdvOps.dungeon != nullptr ? g_rdvOps.dungeon() : dbSearchDungeon(rpgCoreGetOpenDungeonId());
}
void rdvCue(int32_t cue) {
  if (g_rdvOps.playCue != nullptr) {
    g_rdvOps.playCue(cue);
  } else {
    mmSePlayUnique(1, cue);
  }
}
bool rdvOpenMessage() { return g_rdvOps.openMessage != nullptr ? g_rdvOps.openMessage() : rdMainOpenMessage(); }
void rdvItemLine(int32_t item, int32_t count) {
  if (g_rdvOps.addItemLine != nullptr) {
    g_rdvOps.addItemLine(item, count);
  } else {
    rdMainAddItemMessage(item, count);
  }
}
void rdvLine(const char* text) {
  if (text == nullptr) return;
  if (g_rdvOps.addLine != nullptr) {
    g_rdvOps.addLine(text);
  } else {
    rdMainAddMessageLine(text);
  }
}
void rdvTrophy(int32_t id) {
  if (g_rdvOps.unlockTrophy != nullptr) {
    g_rdvOps.unlockTrophy(id);
  } else {
    dbUnlockTrophy(id);
  }
}
uint32_t rdvRandom() { return g_rdvOps.random != nullptr ? g_rdvOps.random() : randGet(); }
void rdvBurst(int32_t kind, const float* pos, float dy) {
  RdParticlePool* pool = g_rdvOps.particles != nullptr ? g_rdvOps.particles() : rdObjectVSGetParticles();
  if (pool != nullptr) rdParticleEmit(pool, kind, pos[0], pos[1] + dy, pos[2]);
}

RdObjectInstance* rdvInstance(PlacementRecord* p) { return static_cast<RdObjectInstance*>(p->instance); }
bool rdvValid(const PlacementRecord* p) { return p != nullptr && (p->flags & 1u) != 0; }

// Counts the dungeon states whose flags have `mask`, and the set bits of the ex-coin bitmaps.
int32_t rdvCountStatesWithFlag(uint16_t mask) {
  int32_t n = 0;
  // The walk ends at the first index that returns null, so the states must be numbered without
  // gaps.
  for (int32_t i = 0; DungeonState* s = dbGetDungeonStateAt(i); ++i) {
    if ((dbDungeonStateGetFlags(s) & mask) != 0) ++n;
  }
  return n;
}
int32_t rdvCountExCoins() {
  int32_t n = 0;
  for (int32_t i = 0; DungeonState* s = dbGetDungeonStateAt(i); ++i) {
    for (uint32_t b = 0; b < 32; ++b) n += rdTakenTest(s->raw, kRdTakenExCoin, 32, b) ? 1 : 0;
  }
  return n;
}

// Plan 18 adds its value to every gather chance once carried out.
int32_t rdvGatherBonus() {
  if (!dbIsPlanDone(18)) return 0;
  const stPlan* plan = dbSearchPlan(18);
  return plan != nullptr ? rdvI32(plan->raw + 40) : 0;
}

// Rolls one gather entry {item, chance, minimum, maximum}; false when it yields nothing.
bool rdvRollGather(const uint8_t* e, int32_t bonus, int32_t* item, int32_t* count) {
  // The outputs are written only on success. An id of zero or less returns before any random
  // number is drawn.
  const int32_t id = rdvI32(e);
  const int32_t chance = rdvI32(e + 4) + bonus;
  int32_t lo = rdvI32(e + 8);
  int32_t hi = rdvI32(e + 12);
  // The roll is 0 to 99, so a chance of 20 with a bonus of 5 succeeds on 0 to 24, and a total of
  // 100 or more cannot fail.
  if (id <= 0 || static_cast<int32_t>(rdvRandom() % 100u) >= chance) return false;
  // Raising hi to lo keeps the modulus below at 1 or more. With lo 2 and hi 4 the modulus is 3,
  // giving 2, 3 or 4.
  if (hi < lo) hi = lo;
  const int32_t n = lo + static_cast<int32_t>(rdvRandom() % static_cast<uint32_t>(hi - lo + 1));
  if (n <= 0) return false;
  *item = id;
  *count = n;
  return true;
}

const uint8_t* rdvGatherEntry(const stDungeon* d, int32_t i) {
  if (g_rdvOps.gatherEntry != nullptr) return g_rdvOps.gatherEntry(i);
  return d != nullptr ? dbDungeonGetEntry5216(d, i, dbIsDungeonPlan31Done(d) ? 1 : 0) : nullptr;
}

// A result of -1 means the item has no rare record and is an ordinary one; zero or more is the
// pick, which rdObjectVSBreak handles separately.
int32_t rdvRarePick(int32_t item) {
  if (g_rdvOps.rareGather != nullptr) return g_rdvOps.rareGather(item);
  const stRandomItem* rare = dbFindRareGather(item);
  return rare != nullptr ? dbPickRandomItem(rare) : -1;
}

// An entry with a zero in any of its four words counts as unused.
bool rdvEntryFull(const uint8_t* e) {
  return rdvI32(e) != 0 && rdvI32(e + 4) != 0 && rdvI32(e + 8) != 0 && rdvI32(e + 12) != 0;
}

}  // namespace

// Replaces the whole table by copy, so a hook left null in the new set goes back to the engine
// function.
void rdObjectVSSetOps(const RdObjectVSOps& ops) { g_rdvOps = ops; }
const RdObjectVSOps& rdObjectVSGetOps() { return g_rdvOps; }

// Maps ids 1 to 10 onto 0 to 9; id 0 also gives 0 and larger ids give 9. The subtraction is done
// in 64 bits so that id 0 becomes -1 instead of wrapping to a huge value.
int32_t rdTreasureKeyIndex(uint32_t treasureId) {
  const int64_t k = static_cast<int64_t>(treasureId) - 1;
  return k < 0 ? 0 : (k > 9 ? 9 : static_cast<int32_t>(k));
}

// The level is held to 1 to 10, so a coin is worth 100 to 1000.
int32_t rdCoinValue(int32_t level) { return 100 * (level < 1 ? 1 : (level > 10 ? 10 : level)); }

// ---- Animation ----

void rdLidBounceStart(RdLidBounce* lid, bool first) {
  if (lid == nullptr) return;
  lid->active = 1;
  lid->landed = 0;
  lid->height = 0.0f;
  lid->bounces = 0;
  lid->velocity = first ? 0.28f : 0.14f;
  lid->gravity = first ? -0.05f : -0.03f;
  lid->bouncesAllowed = first ? 2 : 3;
}

void rdLidBounceStep(RdLidBounce* lid) {
  if (lid == nullptr || lid->active == 0) return;
  // On a first opening the height goes 0.14, 0.255, 0.345 and peaks at 0.465 on the sixth step,
  // because velocity drops by 0.05 after each step in the air.
  lid->height += lid->velocity * 0.5f;
  if (lid->height < 0.0f) {
    ++lid->bounces;
    lid->landed = 1;
    lid->height = 0.0f;
    // The landing is counted before this test, so with two bounces allowed the third landing is
    // the one that stops the lid. The negative factor turns the fall into a weaker rise: -0.32
    // becomes 0.072.
    if (lid->bounces <= lid->bouncesAllowed) {
      lid->velocity *= -0.225f;
    } else {
      lid->active = 0;
      lid->velocity = 0.0f;
    }
  } else {
    lid->velocity += lid->gravity;
  }
}

void rdCoinStep(RdObjectInstance* c) {
  if (c == nullptr) return;
  if (c->pickState == kRdPickIdle) {
    // Adding 360 before the fmod keeps the angle from going negative.
    c->angle = std::fmod(c->angle - 0.05f + 360.0f, 360.0f);
    c->alpha = c->alpha + 0.1f > 1.0f ? 1.0f : c->alpha + 0.1f;
  } else if (c->pickState == kRdPickTaken) {
    c->angle = std::fmod(c->angle - 0.3f + 360.0f, 360.0f);
    // Covers an eighth of the remaining distance per step, so the coin rises quickly at first (0.1
    // on the first step) and settles towards 0.8.
    c->rise += (0.8f - c->rise) / 8.0f;
    // The coin stays visible for 30 steps, then fades. From full alpha the fade takes seven steps,
    // so it is gone on step 37. This relies on the touch code having reset counter to zero.
    if (++c->counter > 30) {
      c->alpha -= 0.15f;
      if (c->alpha < 0.0f) {
        c->alpha = 0.0f;
        c->pickState = kRdPickGone;
      }
    }
  }
}

void rdBreakStep(RdObjectInstance* o) {
  if (o == nullptr) return;
  if (o->pickState == kRdPickIdle) {
    o->alpha = o->alpha + 0.1f > 1.0f ? 1.0f : o->alpha + 0.1f;
    ++o->counter;
  } else if (o->pickState == kRdPickTaken) {
    // Unlike a coin, a broken object starts to fade at once, and counter advances only while it is
    // idle.
    o->alpha -= 0.2f;
    if (o->alpha < 0.0f) {
      o->alpha = 0.0f;
      o->pickState = kRdPickGone;
    }
  }
}

float rdObjectVSDrawAlpha(const RdObjectInstance* o, bool inBattle) {
  if (o == nullptr || inBattle || o->pickState == kRdPickGone) return 0.0f;
  return o->alpha;
}

// ---- Touch reactions ----

void rdObjectVSOpenTreasure(PlacementRecord* p) {
  uint8_t* state = rdvState();
  if (!rdvValid(p) || state == nullptr || p->id >= 32) return;
  // Must be read before the bit is set at the end, since it decides the lid motion, the burst, the
  // sound and whether items are listed. A chest can be opened again, but only for the show.
  const bool first = !rdTakenTest(state, kRdTakenTreasure, 32, p->id);
  if (RdObjectInstance* in = rdvInstance(p)) rdLidBounceStart(&in->lid, first);
  rdvBurst(first ? 101 : 102, p->position, 0.5f);
  if (first) {
    // The visit record holds what each of the dungeon's ten chests rolled when the visit began.
    const int32_t k = rdTreasureKeyIndex(p->id);
    const uint8_t* entry = g_rdvOps.treasureEntry != nullptr ? g_rdvOps.treasureEntry(k) : dbGetTreasureEntry(k);
    // The entry holds its item count at offset 4 and then {item, count} pairs of 8 bytes from
    // offset 8. The cap of three bounds the reads; a missing entry counts as empty and opens no
    // message.
    uint32_t n = entry != nullptr ? rdvU32(entry + 4) : 0;
    if (n > 3) n = 3;
    if (n > 0) {
      rdvCue(12);
      rdvOpenMessage();
      for (uint32_t i = 0; i < n; ++i) {
        const int32_t item = rdvI32(entry + 8 + 8 * i);
        const int32_t count = rdvI32(entry + 12 + 8 * i);
        if (item > 0 && count > 0) rdvItemLine(item, count);
      }
    }
  } else {
    rdvCue(41);
  }
  rdTakenSet(state, kRdTakenTreasure, 32, p->id, true);
  QV_LOG_INFO("dungeon objects: treasure %u opened%s", p->id, first ? "" : " again");
}

void rdObjectVSTakeCoin(PlacementRecord* p) {
  uint8_t* state = rdvState();
  // A bit that is already set ends the call here, so touching the coin again during its fade pays
  // nothing.
  if (!rdvValid(p) || state == nullptr || p->id >= 256 || rdTakenTest(state, kRdTakenCoin, 256, p->id)) return;
  if (RdObjectInstance* in = rdvInstance(p)) {
    in->pickState = kRdPickTaken;
    in->counter = 0;
    in->rise = 0.0f;
  }
  rdvBurst(103, p->position, 0.0f);
  const int32_t level = g_rdvOps.gameVar != nullptr ? g_rdvOps.gameVar(500) : dbGetGameVar(500);
  if (g_rdvOps.addMoney != nullptr) {
    g_rdvOps.addMoney(rdCoinValue(level));
  } else {
    dbAddMoney(rdCoinValue(level));
  }
  rdvCue(44);
  rdTakenSet(state, kRdTakenCoin, 256, p->id, true);
  // The coin just taken is already marked, so the scan gets past this loop only when all 256 bits
  // are set.
  for (uint32_t b = 0; b < 256; ++b) {
    if (!rdTakenTest(state, kRdTakenCoin, 256, b)) return;
  }
  const uint16_t flags = rdvU16(state);
  // The first two state bytes are the flags. This bit records that the completion bonus was paid,
  // so the guild points cannot be given twice.
  if ((flags & kRdvAllCoinsFlag) != 0) return;
  rdvCue(25);
  rdvOpenMessage();
  rdvLine(dbGetStrSystem(294));
  if (g_rdvOps.addGuildPoints != nullptr) {
    g_rdvOps.addGuildPoints(5);
  } else {
    dbAddGuildPoints(5);
  }
  const uint16_t set = flags | kRdvAllCoinsFlag;
  state[0] = static_cast<uint8_t>(set);
  state[1] = static_cast<uint8_t>(set >> 8);
  // The flag is stored before counting so that the current dungeon is included; the trophy needs
  // 43 flagged states.
  if (rdvCountStatesWithFlag(kRdvAllCoinsFlag) > 42) rdvTrophy(23);
}

void rdObjectVSTakeExCoin(PlacementRecord* p) {
  uint8_t* state = rdvState();
  if (!rdvValid(p) || state == nullptr || p->id >= 32 || rdTakenTest(state, kRdTakenExCoin, 32, p->id)) return;
  if (RdObjectInstance* in = rdvInstance(p)) {
    in->pickState = kRdPickTaken;
    in->counter = 0;
    in->rise = 0.0f;
  }
  rdvBurst(104, p->position, 0.0f);
  rdvCue(25);
  rdvOpenMessage();
  rdvItemLine(kRdvExCoinItem, 1);
  // Set before rdvCountExCoins runs, so that the total includes this coin. Trophy 28 is requested
  // on each pickup, trophy 29 from a total of 42.
  rdTakenSet(state, kRdTakenExCoin, 32, p->id, true);
  rdvTrophy(28);
  if (rdvCountExCoins() > 41) rdvTrophy(29);
}

void rdObjectVSBreak(PlacementRecord* p) {
  uint8_t* state = rdvState();
  if (!rdvValid(p) || state == nullptr) return;
  size_t bitmap = 0;
  // The three types keep separate bitmaps, so equal ids of different types do not clash. Other
  // types are ignored.
  switch (p->type) {
    case kRdPlaceGatherA: bitmap = kRdTakenGatherA; break;
    case kRdPlaceGatherB: bitmap = kRdTakenGatherB; break;
    case kRdPlaceBreak: bitmap = kRdTakenBreak; break;
    default: return;
  }
  if (p->id >= 128 || rdTakenTest(state, bitmap, 128, p->id)) return;
  if (RdObjectInstance* in = rdvInstance(p)) in->pickState = kRdPickTaken;
  const auto* def = static_cast<const uint8_t*>(p->breakDef);
  const stDungeonObjectEffect* effect = def != nullptr ? dbSearchDungeonObjectEffect(rdvU16(def + 24)) : nullptr;
  if (effect != nullptr) {
    // The field is a signed 16-bit number of hundredths, and half of it is used as the vertical
    // offset: 120 gives 0.6.
    const float dy = def != nullptr ? static_cast<float>(static_cast<int16_t>(rdvU16(def + 22))) / 100.0f * 0.5f : 0.0f;
    // The effect row has six burst slots from offset 8; a slot of zero or less is empty.
    for (int32_t k = 0; k < 6; ++k) {
      const int32_t kind = rdvI32(effect->raw + 8 + 4 * k);
      if (kind > 0) rdvBurst(kind, p->position, dy);
    }
  }
  // Items: gatherA always rolls the first fifteen entries; gatherB only on its own chance, and then
  // the second fifteen when the set has any.
  const stDungeon* dungeon = rdvDungeon();
  // Plain breakables get no bonus and leave first at -1, so they skip the item rolls altogether.
  const int32_t bonus = p->type != kRdPlaceBreak ? rdvGatherBonus() : 0;
  int32_t first = -1;
  if (p->type == kRdPlaceGatherA) {
    first = 0;
  } else if (p->type == kRdPlaceGatherB &&
             static_cast<int32_t>(rdvRandom() % 100u) <= 10 + bonus) {
    first = 0;
    for (int32_t i = 15; i < 30; ++i) {
      const uint8_t* e = rdvGatherEntry(dungeon, i);
      if (e != nullptr && rdvEntryFull(e)) first = 15;
    }
  }
  if (first >= 0) {
    bool opened = false;
    // The fifteen entries roll independently, so one touch can yield several items or none.
    for (int32_t i = first; i < first + 15; ++i) {
      const uint8_t* e = rdvGatherEntry(dungeon, i);
      int32_t item = 0, count = 0;
      if (e == nullptr || !rdvRollGather(e, bonus, &item, &count)) continue;
      // A rare item comes once a visit, as its record's pick; otherwise it is dropped.
      if (const int32_t rare = rdvRarePick(item); rare >= 0) {
        // The byte lives in the dungeon state, so it is shared by all gather spots. A pick of zero
        // is dropped without using up the visit's rare item.
        if (state[kRdVisitBonusByte] != 0 || rare == 0) continue;
        state[kRdVisitBonusByte] = 1;
        item = rare;
      }
      // The message opens at the first item actually won, so an empty gather shows and plays
      // nothing here.
      if (!opened) {
        rdvCue(12);
        rdvOpenMessage();
        opened = true;
      }
      rdvItemLine(item, count);
    }
  }
  int32_t cue = 45;
  if (effect != nullptr) {
    const int32_t kind = rdvI32(effect->raw + 4);
    // Kinds 2 to 5 select cues 46 to 49; other kinds, or no effect row, keep cue 45.
    if (kind >= 2 && kind <= 5) cue = 44 + kind;
  }
  rdvCue(cue);
  rdTakenSet(state, bitmap, 128, p->id, true);
}

// ---- Particles ----

float rdParticlePair(int32_t first, int32_t second, uint32_t roll, float scale) {
  const int32_t lo = first < second ? first : second;
  if (second <= lo) return static_cast<float>(lo);
  // Works in tenths and then drops the fraction, so the upper bound is not reached. For 100 and
  // 200 with scale 100 the span is 1000; a roll of 257 gives 25, then 125, and the result is 1.25.
  const int64_t span = (static_cast<int64_t>(second) - lo) * 10;
  const int64_t v = lo + static_cast<int64_t>(roll % static_cast<uint64_t>(span)) / 10;
  // A zero or broken scale leaves the lower value rather than dividing by it.
  if (!(scale != 0.0f) || !std::isfinite(scale)) return static_cast<float>(lo);
  return static_cast<float>(v) / scale;
}

namespace {

void rdvBuiltIn(RdParticleEmitter* em, int32_t burst, float x, float y, float z) {
  // Not clamped here, so an emitter must have room for at least 32 particles.
  const int32_t count = burst == 1002 ? 32 : 8;
  for (int32_t i = 0; i < count; ++i) {
    RdParticle& q = em->particles[i];
    q = RdParticle{};
    q.position[0] = x;
    q.position[1] = y;
    q.position[2] = z;
    q.blend = 2;
    // Starting at 2 and losing 0.06 a step, the particle lasts 34 steps.
    q.alpha = 2.0f;
    q.alphaStep = -0.06f;
    q.gravity = -0.003f;
    // A random heading around the vertical axis; sine and cosine split the horizontal speed h
    // between components 0 and 2.
    const float dir = static_cast<float>(rdvRandom() % 360u) * kRdvPi / 180.0f;
    if (burst == 1003) {
      q.sprite = 286;
      q.size = 0.15f;
      q.rgb[0] = 195;
      q.rgb[1] = 166;
      q.rgb[2] = 207;
      const float h = static_cast<float>(30 + rdvRandom() % 50u) / 1000.0f;
      q.velocity[0] = std::sin(dir) * h;
      q.velocity[2] = std::cos(dir) * h;
      q.velocity[1] = static_cast<float>(30 + rdvRandom() % 30u) / 1000.0f;
      continue;
    }
    q.sprite = rdvRandom() % 100u < 51u ? 286 : 285;
    q.size = static_cast<float>(30 + rdvRandom() % 70u) / 100.0f * (q.sprite == 285 ? 0.72f : 0.5f);
    q.spin = static_cast<float>(rdvRandom() % 360u);
    static const uint8_t kColours[4][3] = {{255, 150, 150}, {150, 255, 150}, {150, 150, 255}, {255, 255, 150}};
    std::memcpy(q.rgb, kColours[rdvRandom() % 4u], 3);
    float h = static_cast<float>(40 + rdvRandom() % 55u) / 1000.0f;
    float v = static_cast<float>(20 + rdvRandom() % 20u) / 1000.0f;
    if (burst == 1002) {
      h *= 2.0f;
      v *= 1.05f;
    }
    q.velocity[0] = std::sin(dir) * h;
    q.velocity[2] = std::cos(dir) * h;
    q.velocity[1] = v;
    // The roll gives -99 to 100 before the division, so particles spin either way, at -19.8 to 20
    // degrees a step.
    q.spinSpeed = static_cast<float>(100 - static_cast<int32_t>(rdvRandom() % 200u)) / 5.0f;
  }
}

// The row holds fourteen {first, second} pairs from offset 12, so it must be at least 124 bytes
// long. Each use of pair draws a new random number, which makes the particles differ from one
// another.
void rdvFromTable(RdParticleEmitter* em, const uint8_t* def, float x, float y, float z) {
  auto pair = [def](int32_t k, float scale) {
    return rdParticlePair(rdvI32(def + 12 + 8 * k), rdvI32(def + 16 + 8 * k), rdvRandom(), scale);
  };
  int32_t count = static_cast<int32_t>(pair(0, 1.0f));
  // Only the upper end needs a limit; a count of zero or less simply skips the loop.
  if (count > kRdParticlesPerEmitter) count = kRdParticlesPerEmitter;
  for (int32_t i = 0; i < count; ++i) {
    RdParticle& q = em->particles[i];
    q = RdParticle{};
    q.table = 1;
    q.sprite = rdvI32(def + 4) + 161;
    q.blend = rdvI32(def + 8);
    q.delay = static_cast<int32_t>(pair(1, 1.0f));
    const int32_t fade = static_cast<int32_t>(pair(2, 1.0f));
    // Spreads the fade over the rolled number of steps: 20 gives -0.05 a step. Zero or less fades
    // the particle out in a single step and avoids a division by zero.
    q.alphaStep = fade > 0 ? -1.0f / static_cast<float>(fade) : -1.0f;
    q.alpha = 1.0f;
    q.rgb[0] = q.rgb[1] = q.rgb[2] = 255;
    q.position[0] = x + pair(3, 100.0f);
    q.position[1] = y + pair(4, 100.0f);
    q.position[2] = z + pair(5, 100.0f);
    q.size = pair(6, 10000.0f);
    q.growth = pair(7, 10000.0f);
    q.spin = pair(8, 100.0f);
    q.spinSpeed = pair(9, 100.0f);
    q.velocity[1] = pair(10, 1000.0f);
    q.gravity = pair(11, 1000.0f);
    const float dir = static_cast<float>(rdvRandom() % 360u) * kRdvPi / 180.0f;
    const float h = pair(12, 1000.0f);
    q.velocity[0] = std::sin(dir) * h;
    q.velocity[2] = std::cos(dir) * h;
    q.drag = pair(13, 100.0f);
  }
}

}  // namespace

void rdParticleEmit(RdParticlePool* pool, int32_t kind, float x, float y, float z) {
  if (pool == nullptr) return;
  int32_t burst = 0;
  const uint8_t* def = nullptr;
  switch (kind) {
    case 101: burst = 1001; break;
    case 102: burst = 1003; break;
    case 103:
    case 104: burst = 1002; break;
    default: {
      // Kinds outside the built-in four are looked up as table rows. An unknown kind returns
      // before an emitter is claimed, so it does not disturb a running burst.
      const stDungeonObjectEmit* e = kind >= 0 && kind <= 255 ? dbSearchDungeonObjectEmit(kind) : nullptr;
      if (e == nullptr) return;
      def = e->raw;
    }
  }
  if (pool->next < 0 || pool->next >= kRdEmitterCount) pool->next = 0;
  // Emitters are reused in a ring, so a new burst replaces whatever is still running in the next
  // slot.
  RdParticleEmitter* em = &pool->emitters[pool->next];
  pool->next = (pool->next + 1) % kRdEmitterCount;
  // A new burst may fill only part of the array; zero alpha marks the rest as dead, so the
  // previous burst's particles do not carry on.
  for (RdParticle& q : em->particles) q.alpha = 0.0f;
  // Borrows the table row without owning it, so the row must outlive the burst. It is null for the
  // built-in bursts.
  em->definition = def;
  if (def != nullptr) {
    rdvFromTable(em, def, x, y, z);
  } else {
    rdvBuiltIn(em, burst, x, y, z);
  }
}

void rdParticleStep(RdParticleEmitter* em) {
  if (em == nullptr) return;
  for (RdParticle& q : em->particles) {
    // Alpha doubles as the alive mark; a particle at or near zero is skipped until a new burst
    // refills it.
    if (q.alpha <= 0.001f) continue;
    // The inner fmod can be negative; adding 360 and wrapping again brings it into range, so -30
    // becomes 330.
    q.spin = std::fmod(std::fmod(q.spin + q.spinSpeed, 360.0f) + 360.0f, 360.0f);
    // Position moves with the old velocity; drag and gravity take effect from the next step.
    for (int k = 0; k < 3; ++k) q.position[k] += q.velocity[k];
    if (q.table != 0) {
      q.size += q.growth;
      q.size = q.size < 0.0f ? 0.0f : (q.size > 10.0f ? 10.0f : q.size);
      q.velocity[0] *= 1.0f - q.drag;
      q.velocity[2] *= 1.0f - q.drag;
      q.velocity[1] += q.gravity;
      // A delayed particle already moves, grows and spins; only its fade waits.
      if (q.delay > 0) {
        --q.delay;
        continue;
      }
    } else {
      q.velocity[0] *= 0.875f;
      q.velocity[2] *= 0.875f;
      q.velocity[1] += q.gravity;
    }
    q.alpha += q.alphaStep;
    if (q.alpha < 0.0f) q.alpha = 0.0f;
  }
}
