#include <gtest/gtest.h>

#include <cmath>

#include "game/battle/RbHexGrid.h"
#include "sources/kernel/Kernel.h"

namespace {

bool keepAll(const HexCell*, void*) { return true; }

class HexGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    kernelInit();
    ASSERT_TRUE(hexListCreate());
  }
  void TearDown() override { rbHexWaitIdle(); }
  // A grid built on this thread, as the worker would build it.
  static void build(float radius, float d) {
    hexListBuild(0.0f, 0.0f, radius, d);
    hexListFilter(keepAll, nullptr, nullptr);
    hexListResetCosts();
  }
  static int32_t cellAt(float x, float z) {
    for (int32_t i = 0; i < hexListCount(); ++i) {
      if (hexPointInCell(hexListCell(i), x, z)) return i;
    }
    return -1;
  }
};

TEST_F(HexGrid, CellsTileTheDiscAndNeighboursShareTheirEdges) {
  build(4.0f, 1.0f);
  ASSERT_GT(hexListCount(), 30);
  for (int32_t i = 0; i < hexListCount(); ++i) {
    const HexCell* c = hexListCell(i);
    EXPECT_LT(std::hypot(c->centre[0], c->centre[2]), 4.0f);
    for (int32_t k = 0; k < 6; ++k) {
      const HexCell* n = hexListCell(c->neighbours[k]);
      if (n == nullptr) continue;
      // Neighbour k's edge (k + 4, k + 3) is this cell's edge (k, k + 1).
      EXPECT_NEAR(n->corners[(k + 4) % 6][0], c->corners[k][0], 1e-4f);
      EXPECT_NEAR(n->corners[(k + 4) % 6][2], c->corners[k][2], 1e-4f);
      EXPECT_NEAR(n->corners[(k + 3) % 6][0], c->corners[(k + 1) % 6][0], 1e-4f);
      EXPECT_NEAR(std::hypot(n->centre[0] - c->centre[0], n->centre[2] - c->centre[2]), 1.0f, 1e-4f);
    }
  }
  // An inner cell has all six neighbours.
  const HexCell* centre = hexListCell(cellAt(0.0f, 0.0f));
  ASSERT_NE(centre, nullptr);
  for (int32_t n : centre->neighbours) EXPECT_GE(n, 0);
}

TEST_F(HexGrid, PathsCountCellsAndAvoidBlockedCellsUpToThirtyCellsOfDetour) {
  build(6.0f, 1.0f);
  EXPECT_EQ(hexListFindPath(0.1f, 0.1f, -0.1f, -0.1f), 0) << "start and goal in one cell";
  EXPECT_EQ(hexListFindPath(0.0f, 0.0f, 3.0f, 0.0f), 3);
  EXPECT_EQ(hexListGetPathCell(0), hexListCell(cellAt(0.0f, 0.0f)));
  EXPECT_EQ(hexListGetPathCell(3), hexListCell(cellAt(3.0f, 0.0f)));
  EXPECT_EQ(hexListGetPathCell(4), nullptr);
  EXPECT_EQ(hexListFindPath(0.0f, 0.0f, 50.0f, 0.0f), 0) << "a goal outside every cell";

  // A cheap detour around one blocked cell is taken: the path grows by one cell, not by the block.
  hexListBlockCircle(1.0f, 0.0f, 0.1f);
  EXPECT_EQ(hexListFindPath(0.0f, 0.0f, 2.0f, 0.0f), 3);
  for (int32_t i = 0; i <= 3; ++i) EXPECT_NE(hexListGetPathCell(i)->cost, kHexCostBlocked) << i;
}

TEST_F(HexGrid, AWallIsCrossedOnlyWhenEveryDetourCostsMoreThanThirtyCells) {
  // Row z = 0 from x = -5.5 to 5.5 is blocked except where a gap is left; the wall spans the grid.
  build(12.0f, 1.0f);
  auto wall = [](float gapX) {
    hexListResetCosts();
    for (int32_t i = 0; i < hexListCount(); ++i) {
      const HexCell* c = hexListCell(i);
      if (std::fabs(c->centre[2]) < 0.1f && std::fabs(c->centre[0] - gapX) > 0.1f) hexListBlockCircle(c->centre[0], 0.0f, 0.1f);
    }
  };
  auto crossesWall = [](int32_t len) {
    for (int32_t i = 0; i <= len; ++i) {
      if (hexListGetPathCell(i)->cost == kHexCostBlocked) return true;
    }
    return false;
  };
  wall(3.0f);  // a gap 3 cells aside: the detour is a few cells
  int32_t len = hexListFindPath(0.0f, -1.7f, 0.0f, 1.7f);
  ASSERT_GT(len, 0);
  EXPECT_FALSE(crossesWall(len));
  wall(100.0f);  // no gap: the one blocked cell (30 cells' cost) is paid
  len = hexListFindPath(0.0f, -1.7f, 0.0f, 1.7f);
  ASSERT_GT(len, 0);
  EXPECT_TRUE(crossesWall(len));
  wall(11.0f);  // a gap about 11 cells aside costs about 20 cells more: cheaper than crossing
  len = hexListFindPath(0.0f, -1.7f, 0.0f, 1.7f);
  ASSERT_GT(len, 0);
  EXPECT_FALSE(crossesWall(len));
}

TEST_F(HexGrid, StartClampsItsRequestAndRefusesWhileTheWorkerRuns) {
  struct Case {
    float radius, d, arena;
    float wantRadius, wantD;
  };
  const Case cases[] = {
      {100.0f, 1.0f, 5.0f, 11.0f, 1.0f},  // cut to twice the arena plus 1
      {3.0f, 0.1f, 5.0f, 3.0f, 0.25f},    // cell size raised to 0.25
      {0.5f, 1.0f, 5.0f, 1.0f, 1.0f},     // radius raised to the cell size
  };
  // A large grid keeps the worker busy long enough to see it refuse: every query answers nothing.
  ASSERT_EQ(rbHexStartInArena(0.0f, 0.0f, 41.0f, 0.25f, 20.0f), 0);
  ASSERT_TRUE(rbHexIsBusy());
  EXPECT_EQ(rbHexStartInArena(0.0f, 0.0f, 1.0f, 1.0f, 5.0f), 1);
  EXPECT_EQ(rbHexFindPath(0.0f, 0.0f, 1.0f, 0.0f), 0);
  EXPECT_EQ(rbHexGetPathPoint(0, false), nullptr);
  rbHexJoinWorker();
  EXPECT_FALSE(rbHexIsBusy());
  EXPECT_GT(rbHexFindPath(0.0f, 0.0f, 1.0f, 0.0f), 0);
  for (const Case& c : cases) {
    ASSERT_EQ(rbHexStartInArena(0.0f, 0.0f, c.radius, c.d, c.arena), 0);
    rbHexJoinWorker();
    EXPECT_FLOAT_EQ(rbHexRequestRadius(), c.wantRadius);
    EXPECT_FLOAT_EQ(rbHexRequestCellSize(), c.wantD);
    for (int32_t i = 0; i < hexListCount(); ++i) {
      const HexCell* cell = hexListCell(i);
      EXPECT_LE(std::hypot(cell->centre[0], cell->centre[2]), c.arena + 1e-4f) << "kept inside the arena";
      EXPECT_EQ(cell->cost, kHexCostNormal);
    }
  }
  ASSERT_EQ(rbHexStartInArena(0.0f, 0.0f, 4.0f, 1.0f, 5.0f), 0);
  rbHexJoinWorker();
  const int32_t len = rbHexFindPath(0.0f, 0.0f, 2.0f, 0.0f);
  ASSERT_EQ(len, 2);
  EXPECT_NE(rbHexGetPathPoint(len, false), nullptr);
  EXPECT_EQ(rbHexGetPathPoint(len, true), nullptr) << "strict never gives the goal cell";
  EXPECT_EQ(rbHexGetPathPoint(-1, false), nullptr);
}

}  // namespace
