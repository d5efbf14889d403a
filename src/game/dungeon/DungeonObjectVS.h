#pragma once
// The visible dungeon objects: treasure chests, coins, ex-coins and the break group (gather points,
// breakables, gimmicks) of the map's placement lists. The collision's contact queries call the four
// touch reactions below with the placement the player touched, opened or struck; each gives its
// reward once (items, money, messages, sounds, achievements) and records it in the dungeon's save
// state, so the object stays taken. Animation state lives in the placement's instance record.

#include <cstdint>

#include "game/dungeon/DungeonMarkers.h"
#include "game/rpg/RpgDecal.h"

struct stDungeon;
struct IsmObject;
struct IsmRepeatDraw;
struct PruvTask;
struct RdSubWork;

// ---- Touch reactions (nothing for a null or invalid placement) ----
void rdObjectVSOpenTreasure(PlacementRecord* placement);
void rdObjectVSTakeCoin(PlacementRecord* placement);
void rdObjectVSTakeExCoin(PlacementRecord* placement);
void rdObjectVSBreak(PlacementRecord* placement);

// ---- Animation state of one placement ----
struct RdLidBounce {
  uint8_t active;
  uint8_t landed;
  float velocity;
  float gravity;
  float height;
  int32_t bounces;
  int32_t bouncesAllowed;
};

enum RdPickState : int32_t { kRdPickIdle = 1, kRdPickTaken = 2, kRdPickGone = 3 };

struct RdObjectInstance {
  float angle;
  RdLidBounce lid;     // treasure
  int32_t pickState;   // coins, ex-coins and the break group: RdPickState
  int32_t counter;
  float rise;
  float alpha;
  // Where it is drawn: its model set, the repeated draw it owns there and its blob shadow.
  struct RdModelSet* set;
  int32_t setIndex;
  uint8_t shadowReady;
  RpgShadowProjector shadow;
};

// One logic step of each kind's animation; `inBattle` draws coins and breakables invisible.
void rdLidBounceStart(RdLidBounce* lid, bool first);
void rdLidBounceStep(RdLidBounce* lid);
void rdCoinStep(RdObjectInstance* coin);
void rdBreakStep(RdObjectInstance* obj);
// The alpha a coin, ex-coin or breakable draws and shades with: 0 while a battle runs.
float rdObjectVSDrawAlpha(const RdObjectInstance* obj, bool inBattle);

// ---- Particles ----
constexpr int32_t kRdEmitterCount = 16;
constexpr int32_t kRdParticlesPerEmitter = 64;

struct RdParticle {
  float alpha;  // alive while above 0.001
  float size;
  float position[3];
  float velocity[3];
  float spin;
  float spinSpeed;
  float growth;
  float gravity;
  float drag;
  float alphaStep;
  int32_t delay;
  int32_t sprite;
  int32_t blend;
  uint8_t rgb[3];
  uint8_t table;  // from a particle definition (not a built-in burst)
};

struct RdParticleEmitter {
  const uint8_t* definition;
  RdParticle particles[kRdParticlesPerEmitter];
};

struct RdParticlePool {
  RdParticleEmitter emitters[kRdEmitterCount];
  int32_t next;
};

// A burst of `kind` (101..104 the built-in ones, others from the particle table) in the next
// emitter in turn (the oldest is reused).
void rdParticleEmit(RdParticlePool* pool, int32_t kind, float x, float y, float z);
void rdParticleStep(RdParticleEmitter* emitter);
// A ranged pair {first, second} of a particle definition drawn with `roll`, divided by `scale`; a
// fixed pair gives the smaller value as it stands.
float rdParticlePair(int32_t first, int32_t second, uint32_t roll, float scale);

// What the reactions reach outside the dungeon; empty members use the game's own services.
struct RdObjectVSOps {
  uint8_t* (*state)() = nullptr;             // the open dungeon's save state
  const stDungeon* (*dungeon)() = nullptr;   // the open dungeon's record
  void (*playCue)(int32_t cue) = nullptr;    // sound bank 1
  void (*addMoney)(int32_t amount) = nullptr;
  int32_t (*gameVar)(int32_t n) = nullptr;
  bool (*openMessage)() = nullptr;
  bool (*addItemLine)(int32_t item, int32_t count) = nullptr;  // also adds the item
  bool (*addLine)(const char* text) = nullptr;
  int32_t (*addGuildPoints)(int32_t amount) = nullptr;
  bool (*unlockTrophy)(int32_t id) = nullptr;
  uint32_t (*random)() = nullptr;
  // What chest k (0..9) rolled for this visit: u32 id, u32 count, three {item, count}.
  const uint8_t* (*treasureEntry)(int32_t k) = nullptr;
  // Gather entry i (0..29) of the dungeon's current gather set: {item, chance, minimum, maximum}.
  const uint8_t* (*gatherEntry)(int32_t i) = nullptr;
  // The rare-gather pick replacing a gathered item: -1 when the item has no rare record, else the
  // record's pick (0: none).
  int32_t (*rareGather)(int32_t item) = nullptr;
  // The particle pool bursts go to (null: none).
  RdParticlePool* (*particles)() = nullptr;
};
void rdObjectVSSetOps(const RdObjectVSOps& ops);
const RdObjectVSOps& rdObjectVSGetOps();

// The treasure key a chest id uses: the dungeon's key clamp(id - 1, 0, 9).
int32_t rdTreasureKeyIndex(uint32_t treasureId);
// Money a coin gives at game variable 500's value.
int32_t rdCoinValue(int32_t level);

// ---- Drawing (the RD_ObjectVS task and its groups) ----
constexpr int32_t kRdModelTextureMax = 32;
// One shared model clone drawn once per placement through its repeated draws.
struct RdModelSet {
  IsmObject* model;
  int32_t textureCount;
  TextureRecord* textures[kRdModelTextureMax];
  int32_t count;  // repeated draws
  uint8_t gimmick;
};

struct RdObjectVSWork {
  RdParticlePool* particles;
  PruvTask* particleTask;
  RdModelSet treasure[2];  // closed, opened
  int32_t treasureCount;
  RdObjectInstance* treasures;
  PruvTask* treasureTask;
  RdModelSet coin;
  int32_t coinCount;
  RdObjectInstance* coins;
  PruvTask* coinTask;
  RdModelSet exCoin;
  int32_t exCoinCount;
  RdObjectInstance* exCoins;
  PruvTask* exCoinTask;
  RdModelSet breaks[256];  // by model variant
  int32_t breakCount;
  RdObjectInstance* breakInstances;
  PruvTask* breakTask;
};

// RD_ObjectVS (entry 126): builds the groups on its first frame, releases them when it dies.
PruvTask* rdObjectVSCreate(PruvTask** slot, RdSubWork* work);
RdObjectVSWork* rdObjectVSGetWork();
// The particle pool the touch reactions burst into (null until the groups are built).
RdParticlePool* rdObjectVSGetParticles();
// Hide or show every group's models (event scenes, pauses, the world's visibility).
void rdObjectVSPause();
void rdObjectVSResume();
// RD_ObjectVSShadow (entry 130): the placements' blob shadows.
PruvTask* rdObjectVSShadowCreate(PruvTask** slot);
void rdObjectVSShadowDisable();
void rdObjectVSShadowEnable();
// A ground decal of `size` at the position over the dungeon's ground, mapped into the shadow sprite.
bool rdObjectVSInitShadow(RpgShadowProjector* shadow, float x, float y, float z, float size, float depth);

// What one frame of a group hands its models: the live record of the chest's own model, an
// invisible one for the other model, and the shadow size (placement shadow alpha).
void rdTreasureFrame(const PlacementRecord* p, const RdObjectInstance* in, IsmRepeatDraw* live, float* shadowSize);
// A coin, ex-coin or breakable: its record and shadow size; `shadowScale` 0.3 or 0.5, 0 for none.
void rdPickFrame(const PlacementRecord* p, const RdObjectInstance* in, bool inBattle, float yaw, float shadowScale,
                 IsmRepeatDraw* out, float* shadowSize);

// A camera-facing UI sprite at a world position: scale per axis, extra turn and roll (radians),
// colour, sprite blend selector (1 alpha, 3 add, 4 subtract); false when the sprite has no texture.
bool rdDrawWorldSprite(int32_t sprite, float x, float y, float z, float scaleX, float scaleY, float turn, float roll,
                       const float rgba[4], int32_t blend);
void rdParticleDraw(const RdParticleEmitter* emitter);

// The break group's placements (gather points, breakables, gimmicks) counted per object variant into
// perVariant[256]; returns the total. A placement whose variant has no stDungeonObject record is left
// out with a warning naming it.
int32_t rdCountObjectVariants(const RdMapTables* t, int32_t* perVariant);
