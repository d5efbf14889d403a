// Reads dungeon ground models the way the map loader does: every marker table, the break-variant
// counts, the placements with their grids and the entrance, over images that preparation accepts.
// Names may be anything, so ids, variants and grid lists must stay inside their tables.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/Log.h"
#include "game/dungeon/DungeonMarkers.h"
#include "model/file/Ism2Prepare.h"

namespace {

void quiet(qv::LogLevel, const char*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  std::vector<uint8_t> bytes(data, data + size);
  if (!ism2FilePrepare(bytes.data(), bytes.size())) return 0;
  const Ism2Image image{bytes.data(), bytes.size()};
  const RdGround g = rdGroundOfImage(&image);
  auto tables = std::make_unique<RdMapTables>();
  std::vector<uint8_t> state(kRdStateSize, 0);
  RdMapContext c;
  for (int32_t n = 1; n <= 5; ++n) c.exitTarget[n] = n;
  c.state = state.data();
  rdReadSaveMarkers(tables.get(), g);
  rdReadEntranceMarkers(tables.get(), g);
  rdReadExitMarkers(tables.get(), g, c);
  rdReadLocationMarkers(tables.get(), g, c);
  rdReadWarpMarkers(tables.get(), g);
  rdReadFlagMarkers(tables.get(), g);
  rdReadEffectMarkers(tables.get(), g, [](void*, int32_t) { return true; }, nullptr);
  rdCountBreakVariants(tables.get(), g);
  rdBuildPlacements(tables.get(), g, c);
  for (uint32_t type = 1; type < kRdPlaceTypeCount; ++type) {
    const PlacementGrid& grid = tables->grids[type];
    for (const auto& row : grid.cells) {
      for (const PlacementCell& cell : row) {
        if (cell.count != 0 && static_cast<uint32_t>(cell.first) + cell.count > grid.indexCount) std::abort();
      }
    }
  }
  float pos[3];
  float yaw = 0.0f;
  rdFindEntrance(g, 3, pos, &yaw);
  rdReleasePlacements(tables.get(), c);
  return 0;
}
