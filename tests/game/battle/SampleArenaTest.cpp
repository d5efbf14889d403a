// The sample's scripted battles and the cave floor's field battle are fought on arenas that hold the
// party board: a hero placed on any cell of the sample's formations stands inside each with its own
// radius to spare, so no turn start drags it onto the rim and into another hero.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "DbTableWriter.h"
#include "SampleDatabase.h"
#include "SampleDungeon.h"
#include "database/core/DbTableSet.h"
#include "database/tables/DbField.h"

namespace {

constexpr float kBattleActorRadius = 1.0f;
constexpr uint32_t kFormationColumns = 164, kFormationRows = 180;

TEST(SampleArena, EveryFormationCellFitsInsideTheScriptedAndTheFieldBattlesArenas) {
  // The scripted battles' marker and the cave floor's slime, whose ground is its battle's arena.
  for (int32_t marker : {qvtools::kSampleArenaMarker, 1}) {
    char name[16];
    std::snprintf(name, sizeof name, "enemy%03d", marker);
    float radius = -1.0f;
    for (const qvtools::DungeonNodeSpec& n : qvtools::sampleDungeonNodes())
      if (n.name == name) radius = n.scale;
    ASSERT_GT(radius, 0.0f) << name << " is on the sample dungeon's ground";

    std::vector<uint8_t> file;
    DbTableSet set;
    for (auto& [path, bytes] : qvtools::sampleDatabaseFiles()) {
      if (path != "database/" + qvtools::dbTablePartName(kDbFormation, 0)) continue;
      file = std::move(bytes);
      ASSERT_TRUE(set.addTablePart(kDbFormation, 0, file.data(), file.size()));
    }
    set.finish();
    ASSERT_FALSE(set.tables[kDbFormation].records.empty());
    for (const uint8_t* f : set.tables[kDbFormation].records) {
      for (uint32_t slot = 0; slot < 4; ++slot) {
        // A slot's cell as the battle places it: (column - 3, row + 1) cells of 1.2 from the centre.
        const float x = static_cast<float>(dbI32(f, kFormationColumns + 4 * slot) - 3) * 1.2f;
        const float z = static_cast<float>(dbI32(f, kFormationRows + 4 * slot) + 1) * 1.2f;
        EXPECT_LT(std::hypot(x, z) + kBattleActorRadius, radius)
            << name << ": formation " << dbI32(f, 0) << ", slot " << slot << " at (" << x << ", " << z << ")";
      }
    }
  }
}

}  // namespace
