#include "FakeDungeon.h"

#include <cstdio>

#include "game/core/GameCore.h"
#include "database/tables/DbTables.h"
#include "game/rpg/RpgWorld.h"
#include "runtime/task/PruvTask.h"

namespace qvtest {

namespace {
FakeDungeon* g_fakeDungeon = nullptr;

int fakeDungeonMain(PruvTaskManager*, int, PruvTask*) { return kPruvRunChildren; }
}  // namespace

FakeDungeon* FakeDungeon::self() { return g_fakeDungeon; }

FakeDungeon::FakeDungeon() {
  g_fakeDungeon = this;
  RpgDungeonOps o;
  o.workCreate = [] {
    self()->calls.push_back("work");
    // The work is a block inside this object, so "free work" only clears the pointer and work()
    // shows whether it is held.
    self()->work_ = self()->workBlock_;
    return self()->work_;
  };
  o.workDestroy = [](void*) {
    self()->calls.push_back("free work");
    self()->work_ = nullptr;
  };
  o.mainCreate = [](void* work) {
    self()->calls.push_back("main");
    return gameCoreCreateRootTask(0, "DungeonMain", 0, 10, fakeDungeonMain, work);
  };
  o.loadGround = [](int32_t id) {
    self()->calls.push_back("ground " + std::to_string(id));
    return self()->groundExists;
  };
  o.loadModels = [](RpgWorld* world, int32_t mode, int32_t id, int32_t part, uint32_t flags) {
    char text[96];
    // Dungeon 3, part 0, mode 1 is noted as "load 3 0 mode 1 flags 0x200000" when that flag is
    // set.
    std::snprintf(text, sizeof text, "load %d %d mode %d flags 0x%x", id, part, mode, flags);
    self()->calls.push_back(text);
    // The world is filled in even when partLoads is false; the dungeon record comes from the bound
    // database.
    if (world != nullptr) {
      world->dungeonId = id;
      world->partIndex = part;
      world->dungeon = dbSearchDungeon(id);
    }
    return self()->partLoads;
  };
  o.isSceneLoading = [](const RpgWorld* world) { return rpgWorldIsSceneLoading(world); };
  o.placeObjects = [](RpgWorld* world) {
    // Placement is done in a single call, without real objects.
    if (world != nullptr) world->state |= kRpgWorldPlaced;
    return false;
  };
  o.readEnemyMarkers = [](RpgWorld*) { self()->calls.push_back("markers"); };
  o.playBgm = [] { self()->calls.push_back("bgm"); };
  o.miniMapCreate = []() -> PruvTask* {
    self()->calls.push_back("minimap");
    return nullptr;
  };
  o.isPartReady = [] { return self()->partReady; };
  o.encounterPos = [] { return &self()->encounter; };
  o.groundHeight = [](float, float, float* y) {
    *y = self()->groundY;
    return true;
  };
  rpgSetDungeonOps(o);
}

FakeDungeon::~FakeDungeon() {
  rpgSetDungeonOps(rpgDungeonStandInOps());
  g_fakeDungeon = nullptr;
}

int32_t FakeDungeon::count(const std::string& prefix) const {
  int32_t n = 0;
  // This matches the start of the text, so "ground 3" also counts "ground 30"; a full "load 3 0 "
  // with its space is exact.
  for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

}  // namespace qvtest
