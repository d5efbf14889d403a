#pragma once
// The RPG core on fakes, for the RPG and battle tests: the heaps, the task framework, a FakeDb, a
// FakeModelLayer with the sample-like dungeon 1 (its ground collision model with an "enemy001" marker)
// and the RPG core block. Tests draft their records on `db` and call bindDb() before they use them.

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <memory>

#include "FakeDb.h"
#include "FakeModelLayer.h"
#include "game/rpg/BattleParam.h"

namespace qvtest {

class RpgTestWorld : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Binds the drafted tables (dungeon 1 is drafted by SetUp) and makes the RPG core block.
  void bindDb();
  // Runs the task tree once.
  void frame();
  // A dungeon-1 ground model with these markers ("enemy001" at (1, 0, 2) with radius 3 by default).
  FakeModelSpec groundSpec() const;
  static constexpr const char* kGroundPath = "/MODEL/DUNGEON/MAP/0001/001/col_ground.ism2";

  std::unique_ptr<FakeDb> db;
  std::unique_ptr<FakeModelLayer> models;
  bool ownsMemory = false;
};

// An encounter record: slots of (monster, min, max, flags).
BattleParam makeEncounter(std::initializer_list<std::array<uint16_t, 4>> slots, uint16_t flags = 0,
                          uint16_t minSlots = 0);

}  // namespace qvtest
