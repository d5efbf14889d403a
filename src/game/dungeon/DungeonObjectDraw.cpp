// Drawing of the visible dungeon objects: each group (treasure, coins, ex-coins, the break group)
// shares one clone of its world model and draws every placement through a repeated draw; the
// groups' tasks animate them once a frame, RD_ObjectVSShadow lays their blob shadows on the ground
// and the particle task steps and draws the bursts. Object icons and the enemies' reaction icon use
// the same camera-facing sprite.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/Log.h"
#include "database/core/DbShared.h"
#include "database/state/DbDungeon.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/dungeon/DungeonCollision.h"
#include "game/dungeon/DungeonDraw.h"
#include "game/dungeon/DungeonMain.h"
#include "game/dungeon/DungeonMap.h"
#include "game/dungeon/DungeonObjectVS.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgServices.h"
#include "game/rpg/RpgWorld.h"
#include "graphics/prim/Prim.h"
#include "model/object/IsmDraw.h"
#include "model/object/IsmObject.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/system/System.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "ui/sprite/UiSprite.h"

namespace {

// Gives every group its models and instances when RD_ObjectVS first runs, then lets the group
// tasks animate them. The build ties each placement to an instance and to an index in a repeated
// draw. The tasks step the instance, write its draw entry and leave a shadow source and size on
// the placement, which the shadow task later reads without knowing the group. g_rdodWork and
// g_rdodPool hold this state from build to release. The collision must exist before the build,
// since shadows are made from its ground triangles, and the tasks must die before their instances
// are freed.
constexpr int32_t kRdodShadowSprite = 304;
constexpr float kRdodPi = 3.14159265358979f;
// The map loader puts the two chests, then the two coins, after the placed objects; break models
// sit in the placed-object slots by variant.
constexpr int32_t kRdodTreasureSlot = kRpgSlotExtra;
// Counted from kRpgSlotExtra, rdodBuild reads the closed chest at +0, the opened one at +1, the
// coin at +2 and the ex-coin at +3.
constexpr int32_t kRdodCoinSlot = kRpgSlotExtra + 2;

RdObjectVSWork g_rdodWork;
RdParticlePool g_rdodPool;
// True only from the end of a completed build to the release; the getters and the visibility
// switch do nothing useful before that.
bool g_rdodBuilt = false;
// The address of the caller's handle, not the handle itself, so disabling and enabling follow
// whatever the caller's slot holds at that moment.
PruvTask** g_rdodShadowSlot = nullptr;
PruvTask* g_rdodShadowTask = nullptr;

// fmod keeps the sign of its input, so a negative remainder is lifted by a full turn: 725 gives 5,
// and -30 gives 330.
float rdodWrap(float a) {
  a = std::fmod(a, 360.0f);
  return a < 0.0f ? a + 360.0f : a;
}

// Bounds the animation steps of one callback to 1..10. A frame that reports 0 steps still advances
// by one, and a long stall of 25 steps advances by only 10.
int32_t rdodSteps() {
  const int32_t n = sysGetFrameSteps();
  return n < 1 ? 1 : (n > 10 ? 10 : n);
}

// Zero colour and alpha hide the copy while its scale stays 1. The frame functions start from this
// state and fill in position, rotation and colour.
void rdodHidden(IsmRepeatDraw* r) {
  std::memset(r, 0, sizeof *r);
  for (float& s : r->scale) s = 1.0f;
}

// Clones the world model of `slot` with its textures; false when the slot holds no model.
bool rdodMakeSet(RdModelSet* set, int32_t slot, int32_t count) {
  // Cleared before any check, so a failed call leaves an empty set that rdodReleaseSet can take. A
  // set that still owns a model must be released first, or its pointers are lost here.
  std::memset(set, 0, sizeof *set);
  RpgWorld* world = rpgCoreGetWorld();
  if (world == nullptr || slot < 0 || slot >= kRpgWorldSlotCount || count <= 0) return false;
  RpgWorldModelSlot& source = world->slots[slot];
  if (source.model == nullptr) return false;
  set->model = ism2ObjClone(source.model);
  if (set->model == nullptr) return false;
  const RpgServices& sv = rpgServices();
  // Textures beyond kRdModelTextureMax are left out, because the set has no room to remember their
  // references.
  const int32_t n = static_cast<int32_t>(source.textureCount) < kRdModelTextureMax
                        ? static_cast<int32_t>(source.textureCount)
                        : kRdModelTextureMax;
  for (int32_t i = 0; i < n; ++i) {
    if (source.textures[i] == nullptr) continue;
    // The set takes its own reference to each texture, which rdodReleaseSet gives back. This keeps
    // the clone's textures valid even if the world's slot lets go of them first.
    set->textures[i] = sv.addRef(source.textures[i]);
    ism2ObjSetTexture(set->model, i, set->textures[i]);
  }
  // Counts the positions looked at, including null ones that were skipped, so the release loop has
  // to test each entry.
  set->textureCount = n;
  ism2ObjSetCullFace(set->model, false);
  ism2ObjSetRepeatDrawCount(set->model, count);
  IsmRepeatDraw hidden;
  rdodHidden(&hidden);
  // Each copy starts hidden, so nothing shows at the origin before a group task writes its first
  // real entry. Copies that never get an instance stay hidden.
  for (int32_t i = 0; i < count; ++i) ism2ObjSetRepeatDrawMatrix(set->model, i, &hidden);
  ism2ObjStartDraw(set->model, 0, nullptr);
  return true;
}

// Stops the draw before the model is released, then drops the texture references. The final clear
// makes a second call on the same set harmless, and a set that was never filled passes straight
// through.
void rdodReleaseSet(RdModelSet* set) {
  if (set->model != nullptr) {
    ism2ObjStopDraw(set->model);
    // The world's slot usually outlives the clone; when it went first the file comes back here.
    const Ism2Image file = ism2ObjRelease(set->model);
    if (file.data != nullptr) mlMemory::FreeResource(file.data);
  }
  for (int32_t i = 0; i < set->textureCount; ++i) {
    if (set->textures[i] != nullptr) rpgServices().releaseTexture(set->textures[i]);
  }
  std::memset(set, 0, sizeof *set);
}

RdMapTables* rdodTables() { return &rdMapGetState()->tables; }

bool rdodInBattle() { return rpgCoreIsBattleActive(); }

// Null when the open dungeon has no state record; the treasure task then shows its chests as
// closed.
uint8_t* rdodState() {
  DungeonState* s = dbFindDungeonState(rpgCoreGetOpenDungeonId());
  return s != nullptr ? s->raw : nullptr;
}

// Wipes the instance, including any earlier shadow and lid motion, so shadowReady must be set
// after this call. The index is the instance's entry in the set's repeated draw.
void rdodStart(RdObjectInstance* in, RdModelSet* set, int32_t index) {
  std::memset(in, 0, sizeof *in);
  in->set = set;
  in->setIndex = index;
  in->pickState = kRdPickIdle;
}

// ---- Group tasks ----

int rdodTreasureTask(PruvTaskManager*, int type, PruvTask*) {
  RdObjectVSWork& w = g_rdodWork;
  if (type < kPruvTaskRun || w.treasures == nullptr) return kPruvRunChildren;
  const int32_t steps = rdodSteps();
  // The turn is scaled by the frame rate and applied once per callback, unlike the lid, which runs
  // once per step. At 60 frames a second it is 0.01, at 30 it is 0.02, so the speed over time
  // stays the same. A rate of 1 or less counts as 60.
  const float turn = 0.01f * 60.0f / (sysGetFrameRate() > 1.0f ? sysGetFrameRate() : 60.0f);
  PlacementRecord* list = rdPlacementList(rdodTables(), kRdPlaceTreasure);
  for (uint32_t i = 0; list != nullptr && i < kRdPlacementCapacity[kRdPlaceTreasure]; ++i) {
    PlacementRecord& p = list[i];
    auto* in = static_cast<RdObjectInstance*>(p.instance);
    if ((p.flags & 1u) == 0 || in == nullptr) continue;
    for (int32_t s = 0; s < steps; ++s) rdLidBounceStep(&in->lid);
    in->angle = rdodWrap(in->angle + turn);
    IsmRepeatDraw live, hidden;
    float shadow = 0.0f;
    rdTreasureFrame(&p, in, &live, &shadow);
    rdodHidden(&hidden);
    const uint8_t* state = rdodState();
    // The taken bit is read again on every callback, so a chest changes its model as soon as its
    // state changes, with no call from the code that opened it.
    const bool opened = state != nullptr && rdTakenTest(state, kRdTakenTreasure, 32, p.id);
    // The chest owns the same index in both sets: one entry gets the live frame and the other the
    // hidden one. Both must be written each time, or the old model would stay visible after
    // opening.
    ism2ObjSetRepeatDrawMatrix(w.treasure[opened ? 1 : 0].model, in->setIndex, &live);
    ism2ObjSetRepeatDrawMatrix(w.treasure[opened ? 0 : 1].model, in->setIndex, &hidden);
    p.shadowSource = in->shadowReady != 0 ? &in->shadow : nullptr;
    p.shadowSize = shadow;
  }
  return kPruvRunChildren;
}

// Shared by coins and the break group: advances each instance, then writes its draw entry and
// shadow. Coins turn by their own angle, while the break group keeps the yaw of its placement.
void rdodPickGroup(uint32_t type, float shadowScale) {
  const int32_t steps = rdodSteps();
  const bool battle = rdodInBattle();
  PlacementRecord* list = rdPlacementList(rdodTables(), type);
  for (uint32_t i = 0; list != nullptr && i < kRdPlacementCapacity[type]; ++i) {
    PlacementRecord& p = list[i];
    auto* in = static_cast<RdObjectInstance*>(p.instance);
    // Gone is tested before the steps, so an instance that a step turns to Gone still has its
    // final frame written once and is skipped from the next callback on.
    if ((p.flags & 1u) == 0 || in == nullptr || in->set == nullptr || in->pickState == kRdPickGone) continue;
    const bool coin = type == kRdPlaceCoin || type == kRdPlaceExCoin;
    for (int32_t s = 0; s < steps; ++s) {
      if (coin) {
        rdCoinStep(in);
      } else {
        rdBreakStep(in);
      }
    }
    IsmRepeatDraw r;
    float shadow = 0.0f;
    // A break placement whose record asked for no shadow, or whose shadow found no ground, gets
    // scale 0 and thus shadow size 0. Coins keep their scale, but without a ready shadow their
    // source below is null.
    const float scale = coin || p.breakDef == nullptr || in->shadowReady != 0 ? shadowScale : 0.0f;
    rdPickFrame(&p, in, battle, coin ? in->angle : p.yaw, scale, &r, &shadow);
    ism2ObjSetRepeatDrawMatrix(in->set->model, in->setIndex, &r);
    // Points into the instance block, so rdodRelease has to clear it before that block is freed.
    p.shadowSource = in->shadowReady != 0 ? &in->shadow : nullptr;
    p.shadowSize = shadow;
  }
}

int rdodCoinTask(PruvTaskManager*, int type, PruvTask*) {
  if (type >= kPruvTaskRun) rdodPickGroup(kRdPlaceCoin, 0.3f);
  return kPruvRunChildren;
}
int rdodExCoinTask(PruvTaskManager*, int type, PruvTask*) {
  if (type >= kPruvTaskRun) rdodPickGroup(kRdPlaceExCoin, 0.5f);
  return kPruvRunChildren;
}
int rdodBreakTask(PruvTaskManager*, int type, PruvTask*) {
  if (type < kPruvTaskRun) return kPruvRunChildren;
  // The four placement types run through one task because they share the instance block and the
  // per-variant model sets.
  for (uint32_t t : {kRdPlaceGatherA, kRdPlaceGatherB, kRdPlaceBreak, kRdPlaceGimmick}) rdodPickGroup(t, 0.3f);
  return kPruvRunChildren;
}

int rdodParticleTask(PruvTaskManager*, int type, PruvTask*) {
  if (type < kPruvTaskRun) return kPruvRunChildren;
  const int32_t steps = rdodSteps();
  for (RdParticleEmitter& e : g_rdodPool.emitters) {
    // All steps run before the single draw, so a slow frame moves the particles further but does
    // not draw them more than once.
    for (int32_t s = 0; s < steps; ++s) rdParticleStep(&e);
    rdParticleDraw(&e);
  }
  return kPruvRunChildren;
}

// Creates a group's task and enters it in the draw task list; rdodKill undoes both in the reverse
// order. Null means that the group has no running task.
PruvTask* rdodGroupTask(const char* name, int (*cb)(PruvTaskManager*, int, PruvTask*)) {
  PruvTask* t = rdMainAddDrawEffectTask(name, 0, cb, &g_rdodWork);
  if (t != nullptr && !rdDrawAddTask(t)) {
    // Unlisted it would outlive an event scene's pause; the group goes without animation instead.
    gameCoreKillTask(t);
    return nullptr;
  }
  return t;
}

// Builds the coin or ex-coin group over its placement list.
int32_t rdodBuildPicks(uint32_t type, int32_t slot, RdModelSet* set, RdObjectInstance** block, float shadow) {
  // Returns the number of instances made, 0 if there is nothing to draw or a step fails. A set or
  // block made before a failure stays in the work and is freed by rdodRelease.
  RdMapTables* t = rdodTables();
  PlacementRecord* list = rdPlacementList(t, type);
  const int32_t n = static_cast<int32_t>(t->placementCount[type]);
  if (list == nullptr || n < 1 || !rdodMakeSet(set, slot, n)) return 0;
  *block = static_cast<RdObjectInstance*>(std::calloc(static_cast<size_t>(n), sizeof(RdObjectInstance)));
  if (*block == nullptr) return 0;
  int32_t k = 0;
  // Used records may lie anywhere in the table, so the walk goes by capacity while k numbers only
  // the used ones: records 0, 3 and 7 get instances and draw entries 0, 1 and 2. The test of k
  // keeps writes inside the block if the stored count is lower than the records found.
  for (uint32_t i = 0; i < kRdPlacementCapacity[type] && k < n; ++i) {
    PlacementRecord& p = list[i];
    if ((p.flags & 1u) == 0) continue;
    RdObjectInstance* in = &(*block)[k];
    rdodStart(in, set, k);
    in->shadowReady = rdObjectVSInitShadow(&in->shadow, p.position[0], p.position[1], p.position[2], shadow, 1.0f);
    p.instance = in;
    p.instanceIndex = static_cast<uint32_t>(k);
    ++k;
  }
  return k;
}

}  // namespace

// Adds to perVariant without clearing it, so the caller passes 256 zeroed counters. Only used
// records with a variant up to 255 and a database record count, and the total is the number of
// these placements.
int32_t rdCountObjectVariants(const RdMapTables* t, int32_t* perVariant) {
  if (t == nullptr || perVariant == nullptr) return 0;
  int32_t total = 0, missing = 0;
  for (uint32_t type : {kRdPlaceGatherA, kRdPlaceGatherB, kRdPlaceBreak, kRdPlaceGimmick}) {
    const PlacementRecord* list = rdPlacementList(t, type);
    for (uint32_t i = 0; i < kRdPlacementCapacity[type]; ++i) {
      if ((list[i].flags & 1u) == 0) continue;
      if (list[i].variant > 255 || dbSearchDungeonObject(static_cast<int32_t>(list[i].variant)) == nullptr) {
        // Otherwise the map's object is simply not there, and its items with it.
        if (++missing <= 3)
          QV_LOG_WARN("dungeon objects: %s %u names object %u, which has no stDungeonObject record; it is left out",
                      rdPlacementPrefix(type), i, list[i].variant);
        continue;
      }
      ++perVariant[list[i].variant];
      ++total;
    }
  }
  // Only the first three misses are named: five missing records give three detailed lines and one
  // saying that 2 more were left out.
  if (missing > 3) QV_LOG_WARN("dungeon objects: %d more placements name objects without a record", missing - 3);
  return total;
}

namespace {

// Makes all groups anew for the visit. The work is wiped, not released, so an earlier build must
// have gone through rdodRelease first. A group that cannot be made is left without a task, and the
// others are still built.
void rdodBuild() {
  RdObjectVSWork& w = g_rdodWork;
  std::memset(&w, 0, sizeof w);
  std::memset(&g_rdodPool, 0, sizeof g_rdodPool);
  if (rdCollisionGetWork() == nullptr) return;
  RdMapTables* t = rdodTables();
  w.particles = &g_rdodPool;
  w.particleTask = rdodGroupTask("Particle", rdodParticleTask);
  // Treasure: both chest models carry a repeated draw per chest; the chest's state picks the one shown.
  PlacementRecord* chests = rdPlacementList(t, kRdPlaceTreasure);
  const int32_t nChests = static_cast<int32_t>(t->placementCount[kRdPlaceTreasure]);
  // Both chest models are needed, since each chest has an entry in each. If either is lacking, no
  // instances are made and the task is not started.
  if (nChests > 0 && rdodMakeSet(&w.treasure[0], kRdodTreasureSlot, nChests) &&
      rdodMakeSet(&w.treasure[1], kRdodTreasureSlot + 1, nChests)) {
    w.treasures = static_cast<RdObjectInstance*>(std::calloc(static_cast<size_t>(nChests), sizeof(RdObjectInstance)));
    for (uint32_t i = 0; w.treasures != nullptr && i < kRdPlacementCapacity[kRdPlaceTreasure]; ++i) {
      PlacementRecord& p = chests[i];
      if ((p.flags & 1u) == 0 || w.treasureCount >= nChests) continue;
      RdObjectInstance* in = &w.treasures[w.treasureCount];
      // The instance names the closed set only; the treasure task reaches both sets through the
      // work and uses setIndex for either.
      rdodStart(in, &w.treasure[0], w.treasureCount);
      in->shadowReady =
          rdObjectVSInitShadow(&in->shadow, p.position[0], p.position[1] - 1.5f, p.position[2], 1.0f, 1.0f);
      p.instance = in;
      p.instanceIndex = static_cast<uint32_t>(w.treasureCount++);
    }
    if (w.treasureCount > 0) w.treasureTask = rdodGroupTask("Treasure", rdodTreasureTask);
  }
  w.coinCount = rdodBuildPicks(kRdPlaceCoin, kRdodCoinSlot, &w.coin, &w.coins, 0.5f);
  if (w.coinCount > 0) w.coinTask = rdodGroupTask("Coin", rdodCoinTask);
  w.exCoinCount = rdodBuildPicks(kRdPlaceExCoin, kRdodCoinSlot + 1, &w.exCoin, &w.exCoins, 0.5f);
  if (w.exCoinCount > 0) w.exCoinTask = rdodGroupTask("ExCoin", rdodExCoinTask);
  // The break group: one model set per variant its placements use.
  const uint32_t kinds[] = {kRdPlaceGatherA, kRdPlaceGatherB, kRdPlaceBreak, kRdPlaceGimmick};
  int32_t perVariant[256] = {};
  // The total is an upper bound for the block: placements whose model cannot be made are counted
  // here but get no instance below.
  const int32_t total = rdCountObjectVariants(t, perVariant);
  if (total > 0) {
    w.breakInstances = static_cast<RdObjectInstance*>(std::calloc(static_cast<size_t>(total), sizeof(RdObjectInstance)));
    // Each variant in use gets one clone with as many copies as it has placements. If three
    // placements name variant 5, breaks[5] is cloned from slot kRpgSlotPlaced + 5 with three
    // copies. Variant 0 gets no model, so its placements are passed over in the next loop.
    for (int32_t v = 1; v < 256 && w.breakInstances != nullptr; ++v) {
      if (perVariant[v] > 0) rdodMakeSet(&w.breaks[v], kRpgSlotPlaced + v, perVariant[v]);
    }
    for (uint32_t type : kinds) {
      PlacementRecord* list = rdPlacementList(t, type);
      for (uint32_t i = 0; w.breakInstances != nullptr && i < kRdPlacementCapacity[type]; ++i) {
        PlacementRecord& p = list[i];
        if ((p.flags & 1u) == 0 || p.variant > 255 || w.breakCount >= total) continue;
        const stDungeonObject* def = dbSearchDungeonObject(static_cast<int32_t>(p.variant));
        RdModelSet* set = &w.breaks[p.variant];
        if (def == nullptr || set->model == nullptr) continue;
        // The mark belongs to the set, so placements of the other types that use the same variant
        // share it.
        if (type == kRdPlaceGimmick) set->gimmick = 1;
        RdObjectInstance* in = &w.breakInstances[w.breakCount++];
        // The set's count starts at 0 from rdodMakeSet and hands out its draw entries in order,
        // across all four types. The block index and the set index therefore differ as soon as two
        // variants are in use.
        rdodStart(in, set, set->count++);
        // The shadow size is stored low byte first, in hundredths: bytes 150 and 0 give 1.5, and
        // 44 and 1 give 300, thus 3.0. Zero means no shadow.
        const uint16_t size = static_cast<uint16_t>(def->raw[10] | def->raw[11] << 8);
        if (size != 0) {
          in->shadowReady = rdObjectVSInitShadow(&in->shadow, p.position[0], p.position[1], p.position[2],
                                                 static_cast<float>(size) / 100.0f, 1.0f);
        }
        p.instance = in;
        p.instanceIndex = static_cast<uint32_t>(in->setIndex);
        p.breakDef = def->raw;
      }
    }
    if (w.breakCount > 0) w.breakTask = rdodGroupTask("Break", rdodBreakTask);
  }
  g_rdodBuilt = true;
  QV_LOG_INFO("dungeon objects: drawn: %d treasure(s), %d coin(s), %d ex-coin(s), %d of the break group",
              w.treasureCount, w.coinCount, w.exCoinCount, w.breakCount);
}

// The handle is cleared before the kill, so nothing that runs during it finds the dying task in
// the work. The draw list forgets the task first, so that it keeps no pointer to a dead one.
void rdodKill(PruvTask*& t) {
  PruvTask* task = t;
  t = nullptr;
  if (task != nullptr) {
    rdDrawForget(task);
    gameCoreKillTask(task);
  }
}

// The order matters: the tasks go first because their callbacks use the sets and instances, then
// the placements lose their pointers, and only then are models and blocks freed. It also copes
// with a build that never ran or stopped early, as empty sets and null blocks pass through.
void rdodRelease() {
  RdObjectVSWork& w = g_rdodWork;
  for (PruvTask** t : {&w.particleTask, &w.treasureTask, &w.coinTask, &w.exCoinTask, &w.breakTask}) rdodKill(*t);
  // The placements keep no pointer into the freed blocks.
  RdMapTables* t = rdodTables();
  for (uint32_t type = 1; type < kRdPlaceTypeCount; ++type) {
    PlacementRecord* list = rdPlacementList(t, type);
    for (uint32_t i = 0; list != nullptr && i < kRdPlacementCapacity[type]; ++i) {
      list[i].instance = nullptr;
      list[i].shadowSource = nullptr;
      list[i].shadowSize = 0.0f;
    }
  }
  rdodReleaseSet(&w.treasure[0]);
  rdodReleaseSet(&w.treasure[1]);
  rdodReleaseSet(&w.coin);
  rdodReleaseSet(&w.exCoin);
  for (RdModelSet& s : w.breaks) rdodReleaseSet(&s);
  std::free(w.treasures);
  std::free(w.coins);
  std::free(w.exCoins);
  std::free(w.breakInstances);
  std::memset(&w, 0, sizeof w);
  std::memset(&g_rdodPool, 0, sizeof g_rdodPool);
  g_rdodBuilt = false;
}

// Builds on the first run callback, not at creation, and releases on destroy. setUp is set before
// the build, so the build is entered once per work.
int rdodTask(PruvTaskManager* m, int type, PruvTask* task) {
  auto* sub = static_cast<RdSubWork*>(m->GetTaskWork(task));
  if (sub == nullptr) return kPruvRunChildren;
  if (type == kPruvTaskDestroy) {
    rdodRelease();
    // The caller's handle is cleared only while it still names this task, so a newer task stored
    // in the same slot is not lost.
    if (sub->slot != nullptr && *sub->slot == task) *sub->slot = nullptr;
  } else if (type >= kPruvTaskRun && sub->setUp == 0) {
    sub->setUp = 1;
    rdodBuild();
  }
  return kPruvRunChildren;
}

// Switches the models only; the group tasks are not touched, and the placements' shadow values
// stay as they are.
void rdodSetVisible(bool on) {
  if (!g_rdodBuilt) return;
  RdObjectVSWork& w = g_rdodWork;
  for (RdModelSet* s : {&w.treasure[0], &w.treasure[1], &w.coin, &w.exCoin}) ism2ObjSetVisible(s->model, on, 0xFFFFFFFFu);
  for (RdModelSet& s : w.breaks) ism2ObjSetVisible(s.model, on, 0xFFFFFFFFu);
}

int rdodShadowTask(PruvTaskManager*, int type, PruvTask* task) {
  // The slot lives in the visit's work block, freed with the visit: once its task goes, it is
  // forgotten, or the next visit's scene changes would reach into the freed block.
  if (type == kPruvTaskDestroy && task == g_rdodShadowTask) {
    g_rdodShadowSlot = nullptr;
    g_rdodShadowTask = nullptr;
  }
  if (type < kPruvTaskRun) return kPruvRunChildren;
  // Looked up again on each callback, so shadows are simply not drawn while the sprite has no
  // texture.
  const UiSpriteSlot* sprite = uiGetSprite(kRdodShadowSprite);
  if (sprite == nullptr || sprite->texture == nullptr) return kPruvRunChildren;
  RdMapTables* t = rdodTables();
  for (uint32_t type2 = 1; type2 < kRdPlaceTypeCount; ++type2) {
    const PlacementRecord* list = rdPlacementList(t, type2);
    for (uint32_t i = 0; list != nullptr && i < kRdPlacementCapacity[type2]; ++i) {
      const PlacementRecord& p = list[i];
      // Written as a negated comparison so that a size that is not a number is skipped along with
      // sizes of 0.01 or less.
      if ((p.flags & 1u) == 0 || p.shadowSource == nullptr || !(p.shadowSize > 0.01f)) continue;
      rpgShadowRender(static_cast<const RpgShadowProjector*>(p.shadowSource), sprite->texture, p.shadowSize, 0);
    }
  }
  return kPruvRunChildren;
}

}  // namespace

// ---- Frames ----

void rdTreasureFrame(const PlacementRecord* p, const RdObjectInstance* in, IsmRepeatDraw* live, float* shadowSize) {
  // Null input leaves this hidden frame and shadow size 0. The live pointer itself is required,
  // while shadowSize may be null.
  rdodHidden(live);
  if (shadowSize != nullptr) *shadowSize = 0.0f;
  if (p == nullptr || in == nullptr) return;
  live->position[0] = p->position[0];
  live->position[1] = p->position[1] + in->lid.height;
  live->position[2] = p->position[2];
  live->rotation[1] = in->angle;
  for (float& c : live->color) c = 1.0f;
  if (shadowSize != nullptr) *shadowSize = 0.3f;
}

// The shadow size follows the model's alpha, so both fade together: alpha 0.5 with scale 0.3 gives
// 0.15. The rise lifts only the model, as the shadow was laid on the ground when it was set up.
void rdPickFrame(const PlacementRecord* p, const RdObjectInstance* in, bool inBattle, float yaw, float shadowScale,
                 IsmRepeatDraw* out, float* shadowSize) {
  rdodHidden(out);
  if (shadowSize != nullptr) *shadowSize = 0.0f;
  if (p == nullptr || in == nullptr) return;
  const float alpha = rdObjectVSDrawAlpha(in, inBattle);
  out->position[0] = p->position[0];
  out->position[1] = p->position[1] + in->rise;
  out->position[2] = p->position[2];
  out->rotation[1] = yaw;
  out->color[0] = out->color[1] = out->color[2] = 1.0f;
  out->color[3] = alpha;
  if (shadowSize != nullptr) *shadowSize = alpha * shadowScale;
}

// ---- Interfaces ----

PruvTask* rdObjectVSCreate(PruvTask** slot, RdSubWork* work) {
  // The task keeps both pointers, so the work and the slot must outlive it. Clearing setUp is what
  // lets the first run build.
  if (work == nullptr) return nullptr;
  work->slot = slot;
  work->setUp = 0;
  PruvTask* t = rdMainCreateSubTask("RD_ObjectVS", 9000, 9000, rdodTask, work);
  if (slot != nullptr) *slot = t;
  return t;
}

// Null before the build completes and after the release, so callers must test the result at each
// use.
RdObjectVSWork* rdObjectVSGetWork() { return g_rdodBuilt ? &g_rdodWork : nullptr; }
RdParticlePool* rdObjectVSGetParticles() { return g_rdodBuilt ? &g_rdodPool : nullptr; }

void rdObjectVSPause() { rdodSetVisible(false); }
void rdObjectVSResume() { rdodSetVisible(true); }

PruvTask* rdObjectVSShadowCreate(PruvTask** slot) {
  g_rdodShadowSlot = slot;
  PruvTask* t = gameCoreAddPhaseTask(GamePhase::DrawSolid, 0, "RD_ObjectVSShadow", 10, rdodShadowTask, nullptr);
  g_rdodShadowTask = t;
  if (slot != nullptr) *slot = t;
  return t;
}

// Acts through the remembered slot, so it does nothing before the shadow task is created or after
// it is destroyed.
void rdObjectVSShadowDisable() {
  PruvTaskManager* m = gtfGetManager();
  if (m != nullptr && g_rdodShadowSlot != nullptr && *g_rdodShadowSlot != nullptr) m->DisableTask(*g_rdodShadowSlot);
}
void rdObjectVSShadowEnable() {
  PruvTaskManager* m = gtfGetManager();
  if (m != nullptr && g_rdodShadowSlot != nullptr && *g_rdodShadowSlot != nullptr) m->EnableTask(*g_rdodShadowSlot);
}

// Lays the shadow on the ground once, at build time; later frames only change the size it is drawn
// with. The projector is initialised before the checks, so even a false result leaves it in a
// defined state. False means there is no ground data or no triangle was taken, and shadowReady
// then stays off.
bool rdObjectVSInitShadow(RpgShadowProjector* shadow, float x, float y, float z, float size, float depth) {
  if (shadow == nullptr) return false;
  rpgShadowInit(shadow);
  const CollisionWork* c = rdCollisionGetWork();
  if (c == nullptr || c->ground.triangles == nullptr || c->ground.count <= 0) return false;
  rpgShadowSetup(shadow, x, y, z, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, size, size, depth, 0, nullptr);
  // The collision keeps corners and a normal per triangle; the projector takes the corners.
  constexpr int32_t kChunk = 64;
  RpgGroundTriangle chunk[kChunk];
  // Converts the ground in pieces that fit a fixed buffer on the stack: 150 triangles go in as 64,
  // 64 and 22.
  for (int32_t first = 0; first < c->ground.count; first += kChunk) {
    const int32_t n = c->ground.count - first < kChunk ? c->ground.count - first : kChunk;
    for (int32_t k = 0; k < n; ++k) {
      const CollisionTriangle& tri = c->ground.triangles[first + k];
      const Vector3* corners[3] = {&tri.a, &tri.b, &tri.c};
      for (int32_t j = 0; j < 3; ++j) {
        chunk[k].p[j][0] = corners[j]->x;
        chunk[k].p[j][1] = corners[j]->y;
        chunk[k].p[j][2] = corners[j]->z;
      }
    }
    rpgShadowAddTriangles(shadow, size, size, n, chunk);
  }
  if (shadow->vertexCount == 0) return false;
  if (const UiSpriteSlot* sprite = uiGetSprite(kRdodShadowSprite)) {
    for (int32_t i = 0; i < shadow->vertexCount; ++i) {
      RpgShadowVertex& v = shadow->vertices[i];
      // Moves the texture coordinates into the sprite's part of its texture: with uMin 0.25 and
      // uMax 0.5, a u of 0.5 becomes 0.375. This happens once, after all triangles are added; a
      // second pass would shrink them again.
      v.u = sprite->uMin + v.u * (sprite->uMax - sprite->uMin);
      v.v = sprite->vMin + v.v * (sprite->vMax - sprite->vMin);
    }
  }
  return true;
}

// Adds the camera's angles to the sprite's own turn and roll, in radians, so it keeps facing the
// view. False means that nothing was drawn, and rgba must hold four values.
bool rdDrawWorldSprite(int32_t sprite, float x, float y, float z, float scaleX, float scaleY, float turn, float roll,
                       const float rgba[4], int32_t blend) {
  SpriteDrawParam s;
  if (!uiSpriteInit(&s, sprite) || s.texture == nullptr) return false;
  s.scaleX = scaleX;
  s.scaleY = scaleY;
  s.rotationX = gameCoreGetCameraPitch() + kRdodPi;
  s.rotationY = gameCoreGetCameraYaw() + turn;
  s.rotationZ = gameCoreGetCameraRoll() + roll;
  s.r = rgba[0];
  s.g = rgba[1];
  s.b = rgba[2];
  s.a = rgba[3];
  s.blend = blend;
  return primDrawSprite(&s, x, y, z) != 0;
}

void rdParticleDraw(const RdParticleEmitter* em) {
  if (em == nullptr) return;
  bool any = false;
  // An emitter with no visible particle leaves here, which spares the flushes and the state
  // change.
  for (const RdParticle& q : em->particles) any = any || q.alpha > 0.001f;
  if (!any) return;
  primFlush();
  // The flushes on both sides keep this setting to the particles alone. It is switched back on at
  // the end whatever it was before.
  primSetDepthTest(4, false);
  for (const RdParticle& q : em->particles) {
    if (q.alpha <= 0.001f) continue;
    const float a = q.alpha < 1.0f ? q.alpha : 1.0f;
    // Size and spin are converted for the sprite: size 100 gives scale 0.75, and a spin of 90
    // degrees gives a roll of about 1.57.
    const float size = q.size * 0.0075f;
    const float roll = q.spin * kRdodPi / 180.0f;
    int32_t blend = 0;
    switch (q.blend) {
      case 0: blend = 1; break;
      case 2: blend = 3; break;
      case 3: blend = 4; break;
      // Inside the switch this continues the particle loop, so a particle with any other blend
      // value is not drawn at all.
      default: continue;
    }
    if (q.table == 0 && q.blend == 2) {
      // The built-in bursts darken their outline first.
      const float white[4] = {1.0f, 1.0f, 1.0f, a * a * a};
      rdDrawWorldSprite(q.sprite, q.position[0], q.position[1], q.position[2], size, size, 0.0f, roll, white, 4);
    }
    const float rgba[4] = {q.rgb[0] / 255.0f, q.rgb[1] / 255.0f, q.rgb[2] / 255.0f, a};
    rdDrawWorldSprite(q.sprite, q.position[0], q.position[1], q.position[2], size, size, 0.0f, roll, rgba, blend);
  }
  primFlush();
  primSetDepthTest(4, true);
}
