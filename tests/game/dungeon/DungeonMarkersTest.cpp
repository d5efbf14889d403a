// Markers and placements read from writer-made ground models: names to ids and variants, the
// capacities that bound them, the taken bitmaps, warp pairs and exits, the entrance fallbacks and
// the placement grid's index list.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DbTableWriter.h"
#include "LogCapture.h"
#include "RunQvtool.h"
#include "SampleDungeon.h"
#include "database/core/DbTableSet.h"
#include "database/tables/DbTables.h"
#include "game/dungeon/DungeonMarkers.h"
#include "game/dungeon/DungeonObjectVS.h"
#include "model/file/Ism2Prepare.h"

namespace {

using qvtools::DungeonNodeSpec;

// A prepared ground image and its view.
struct Ground {
  // The image points into this object's own bytes, and the view is made from the member image. A
  // copied Ground would therefore still refer to the original's buffer, so tests keep one in place
  // and pass pointers to it. Preparing comes before the view is taken.
  explicit Ground(const std::vector<DungeonNodeSpec>& nodes) : bytes(qvtools::writeDungeonGround(nodes, false)) {
    prepared = ism2FilePrepare(bytes.data(), bytes.size());
    image = Ism2Image{bytes.data(), bytes.size()};
    view = rdGroundOfImage(&image);
  }
  std::vector<uint8_t> bytes;
  bool prepared = false;
  Ism2Image image;
  RdGround view;
};

struct Tables {
  Tables() : t(std::make_unique<RdMapTables>()) {}
  // Releases the placement storage while the tables still exist, since the destructor body runs
  // before t is freed. Tests declare their Ground first, so these tables are released before the
  // ground bytes go away.
  ~Tables() { rdReleasePlacements(t.get(), RdMapContext{}); }
  std::unique_ptr<RdMapTables> t;
};

// Filled by the skipped callback below, which captures nothing and so needs file scope to store
// its names. The test clears it before building.
std::vector<std::string> g_skipped;

TEST(DungeonMarkers, BoundedDigitsParseLikeAShortNumber) {
  struct Case {
    const char* text;
    size_t width;
    int32_t value;
  };
  // The width counts characters, not digits: "12345" at width 3 stops after 123, and in "-02" the
  // sign uses one of the three. A letter ends the number, so "0a1" reads 0, and empty text reads 0
  // as well.
  for (const Case& c : {Case{"005", 3, 5}, Case{"12345", 3, 123}, Case{"-02", 3, -2}, Case{"0a1", 3, 0},
                        Case{"", 3, 0}, Case{"99", 2, 99}, Case{"7", 3, 7}}) {
    EXPECT_EQ(rdParseBounded(c.text, c.width), c.value) << c.text;
  }
  EXPECT_EQ(rdPlacementTypeOf("treas01_001"), kRdPlaceTreasure);
  // This name also contains "coin", so a search anywhere in the text could mistake it for the
  // plain coin type checked next.
  EXPECT_EQ(rdPlacementTypeOf("ex_coin001_001"), kRdPlaceExCoin);
  EXPECT_EQ(rdPlacementTypeOf("coin001_001"), kRdPlaceCoin);
  EXPECT_EQ(rdPlacementTypeOf("enemy001"), kRdPlaceNone);
}

TEST(DungeonMarkers, PlacementsTakeIdAndVariantFromTheNameWithinTheirCapacities) {
  // A node is a name and a position, optionally followed by a size and a turn in degrees. The list
  // mixes names that are placed with names over capacity, already taken, too short, or with an
  // oversized variant.
  Ground g({{"treas05_002", 1, 2, 3, 1, 90},
            {"treas40_001", 0, 0, 0},
            {"coin300_001", 0, 0, 0},
            {"coin007_003", 4, 0, 4},
            {"gatherA003_001", 5, 0, 5},
            {"gatherA004_001", 6, 0, 6},
            {"treas06_001", 7, 0, 7},
            {"break009_999", 8, 0, 8},
            {"gimmick2", 9, 0, 9}});
  ASSERT_TRUE(g.prepared);
  Tables tables;
  std::vector<uint8_t> state(kRdStateSize, 0);
  rdTakenSet(state.data(), kRdTakenGatherA, 128, 4, true);  // gatherA 4 taken
  rdTakenSet(state.data(), kRdTakenGatherA, 128, 6, true);  // ... which also hides treasure 6
  rdTakenSet(state.data(), kRdTakenTreasure, 32, 5, true);  // an opened treasure is still placed
  RdMapContext c;
  c.state = state.data();
  g_skipped.clear();
  c.skipped = [](void*, const char* name, const char*) { g_skipped.push_back(name); };
  qvtest::LogCapture log;
  // The build uses the state in both directions. Bits set above decide which placements are left
  // out, and coins absent from the map are then marked as taken, so the bits must be in place
  // before this call.
  rdBuildPlacements(tables.t.get(), g.view, c);

  // The list is indexed by id rather than by order of discovery, so treasure 5 sits in slot 5 and
  // unused slots have flag bit 0 clear.
  const PlacementRecord& t5 = rdPlacementList(tables.t.get(), kRdPlaceTreasure)[5];
  ASSERT_EQ(t5.flags & 1u, 1u);
  EXPECT_EQ(t5.id, 5u);
  EXPECT_EQ(t5.variant, 2u);
  EXPECT_NEAR(t5.position[1], 2.0f + 1.9f, 1e-5f) << "a treasure stands 1.9 above its node";
  // The yaw must agree with the axis stored in the same record: the negated angle of axis x
  // against negated axis z.
  EXPECT_NEAR(t5.yaw, -std::atan2(t5.axis[0], -t5.axis[2]), 1e-6f);
  EXPECT_EQ(tables.t->placementCount[kRdPlaceTreasure], 1u) << "treasure 6 hides behind gatherA bit 6";
  // Of the two gatherA nodes, 3 is placed and 4 is held back by its own taken bit.
  EXPECT_EQ(tables.t->placementCount[kRdPlaceGatherA], 1u);
  EXPECT_EQ(tables.t->placementCount[kRdPlaceCoin], 1u);
  EXPECT_EQ(rdPlacementList(tables.t.get(), kRdPlaceBreak)[9].variant, 255u) << "variants stop at 255";
  EXPECT_EQ(tables.t->placementCount[kRdPlaceGimmick], 0u) << "a name too short for its id is ignored";
  // Names arrive in node order. Treasure 6 and gatherA 4 are missing here because being hidden by
  // a taken bit is normal and is not reported as a skip.
  EXPECT_EQ(g_skipped, (std::vector<std::string>{"treas40_001", "coin300_001", "gimmick2"}));
  EXPECT_TRUE(log.contains("treas40_001"));
  // Coins the map lacks count as collected; the one it holds does not.
  EXPECT_FALSE(rdTakenTest(state.data(), kRdTakenCoin, 256, 7));
  // Ids 0 and 255 are the two ends of the coin bitmap, so the marking has to cover the whole range
  // around coin 7.
  EXPECT_TRUE(rdTakenTest(state.data(), kRdTakenCoin, 256, 0));
  EXPECT_TRUE(rdTakenTest(state.data(), kRdTakenCoin, 256, 255));
  EXPECT_FALSE(rdTakenTest(state.data(), kRdTakenCoin, 256, 300)) << "out of range reads as not taken";
}

TEST(DungeonMarkers, TheGridListsEachPlacementInTheCellsItsMarginReaches) {
  std::vector<DungeonNodeSpec> nodes;
  // Ids are padded to three digits, giving coin000_001 to coin019_001, because a shorter id would
  // be rejected as in the gimmick2 case.
  for (int i = 0; i < 20; ++i) nodes.push_back({"coin" + std::string(i < 10 ? "00" : "0") + std::to_string(i) + "_001", 0, 0, 0});
  nodes.push_back({"break001_001", 0, 0, 0});
  nodes.push_back({"break002_001", 32, 0, 32});
  Ground g(nodes);
  Tables tables;
  qvtest::LogCapture log;
  rdBuildPlacements(tables.t.get(), g.view, RdMapContext{});
  // Twenty coins at one point: no extent, so each lies in all 1024 cells, past the old scratch.
  const PlacementGrid& coins = tables.t->grids[kRdPlaceCoin];
  // 20 coins times 32 by 32 cells gives the 20480 entries that the log line names.
  EXPECT_EQ(coins.indexCount, 20u * 1024u);
  EXPECT_TRUE(log.contains("coin grid lists 20480 entries"));
  EXPECT_EQ(coins.cells[31][31].count, 20u);
  // Two breakables 32 apart: cell size 1, margin 3.
  const PlacementGrid& br = tables.t->grids[kRdPlaceBreak];
  EXPECT_FLOAT_EQ(br.cellX, 1.0f);
  // Breakable 1 at 0 with margin 3 spans -3 to 3, which after clipping covers cells 0 to 3 on both
  // axes.
  EXPECT_EQ(br.cells[0][0].count, 1u);
  // The index list stores placement ids, and first is the cell's starting offset in that list.
  EXPECT_EQ(br.indices[br.cells[0][0].first], 1u);
  EXPECT_EQ(br.cells[3][3].count, 1u);
  EXPECT_EQ(br.cells[4][4].count, 0u) << "past the margin";
  // Breakable 2 at 32 reaches down to 29 and is clipped at cell 31, so it fills 3 by 3 cells. With
  // the 4 by 4 cells of breakable 1 the grid lists 25 entries.
  EXPECT_EQ(br.cells[29][29].count, 1u);
  EXPECT_EQ(br.indices[br.cells[29][29].first], 2u);
  uint32_t listed = 0;
  for (const auto& row : br.cells)
    for (const PlacementCell& cell : row) listed += cell.count;
  EXPECT_EQ(listed, br.indexCount);
}

// Every cell lists exactly the placements whose margin reaches it on x and z and whose height span
// meets the grid's, in id order: placements spread over the map, an outlier that stretches the cells,
// spans that stop exactly on a cell border, and placements at differing heights (the one layer of
// cells is as tall as the map, so each reaches it).
TEST(DungeonMarkers, EachCellListsThePlacementsItsDefinitionGives) {
  struct Case {
    const char* what;
    uint32_t type;
    float margin;
    std::vector<DungeonNodeSpec> nodes;
  };
  std::vector<DungeonNodeSpec> spread, outlier, borders, heights;
  for (int i = 0; i < 40; ++i) {
    const std::string id = (i < 10 ? "00" : "0") + std::to_string(i);
    // The multipliers share no factor with their moduli, so the 40 coins get distinct x values
    // within -30 to 30 and distinct z values within 0 to 46, in no sorted order.
    spread.push_back({"coin" + id + "_001", static_cast<float>((i * 37) % 61) - 30.0f, 0, static_cast<float>((i * 53) % 47)});
    // Heights cycle through 0, 2 and 4 while x rises and z falls, so neighbours on the ground
    // differ in height.
    heights.push_back({"coin" + id + "_001", static_cast<float>(i), static_cast<float>(i % 3) * 2.0f, static_cast<float>(40 - i)});
  }
  for (int i = 1; i <= 6; ++i) outlier.push_back({"break00" + std::to_string(i) + "_001", static_cast<float>(i), 0, 0});
  // The x extent becomes 99999, making a cell about 3125 wide. The six near breakables then share
  // the first column and this one lands in the last.
  outlier.push_back({"break007_001", 100000.0f, 0, -3.0f});
  // 64 wide: cells of 2, margin 3, so spans start and end on odd cell borders.
  for (int i = 0; i <= 8; ++i) borders.push_back({"break00" + std::to_string(i + 1) + "_001", i * 8.0f, 0, 64.0f - i * 8.0f});
  for (const Case& c : {Case{"spread coins", kRdPlaceCoin, 1.0f, spread}, Case{"far outlier", kRdPlaceBreak, 3.0f, outlier},
                        Case{"on cell borders", kRdPlaceBreak, 3.0f, borders},
                        Case{"differing heights", kRdPlaceCoin, 1.0f, heights}}) {
    SCOPED_TRACE(c.what);
    Ground g(c.nodes);
    ASSERT_TRUE(g.prepared);
    Tables tables;
    rdBuildPlacements(tables.t.get(), g.view, RdMapContext{});
    const PlacementGrid& grid = tables.t->grids[c.type];
    const PlacementRecord* list = rdPlacementList(tables.t.get(), c.type);
    // The reference rule for one axis: cell k is covered when it lies between the floored cells of
    // both span ends. For p 8, margin 3, min 0 and cell 2, the ends 5 and 11 give cells 2 to 5. A
    // cell size of 0 means no extent, so every cell counts and nothing is divided by zero.
    const auto covers = [](float p, float m, float min, float cell, int32_t k) {
      return cell == 0.0f ||
             (std::floor((p - m - min) / cell) <= static_cast<float>(k) && static_cast<float>(k) <= std::floor((p + m - min) / cell));
    };
    uint32_t listed = 0;
    for (int32_t cx = 0; cx < kRdGridCells; ++cx) {
      for (int32_t cz = 0; cz < kRdGridCells; ++cz) {
        std::vector<uint16_t> want;
        // Scanning by rising id makes the expected list ordered, so the comparison below checks
        // the order as well as the contents.
        for (uint32_t i = 0; i < 256; ++i) {
          const PlacementRecord& r = list[i];
          if ((r.flags & 1u) == 0 || !covers(r.position[0], c.margin, grid.min[0], grid.cellX, cx) ||
              !covers(r.position[2], c.margin, grid.min[2], grid.cellZ, cz))
            continue;
          // There is a single layer, index 0, so the span must start below layer 1 and end at
          // layer 0 or higher. With a height of 4, a coin at y 4 and margin 1 spans 3 to 5, which
          // floors to layers 0 and 1 and is kept. A flat map has height 0 and skips the division.
          if (grid.cellHeight != 0.0f && !(std::floor((r.position[1] - c.margin - grid.min[1]) / grid.cellHeight) < 1.0f &&
                                           std::floor((r.position[1] + c.margin - grid.min[1]) / grid.cellHeight) >= 0.0f))
            continue;
          want.push_back(static_cast<uint16_t>(i));
        }
        const PlacementCell& cell = grid.cells[cx][cz];
        // An empty cell's first is not relied on: both ends collapse to the start of the list when
        // the count is 0.
        const std::vector<uint16_t> got(grid.indices + (cell.count != 0 ? cell.first : 0),
                                        grid.indices + (cell.count != 0 ? cell.first + cell.count : 0));
        ASSERT_EQ(got, want) << "cell " << cx << ", " << cz;
        listed += cell.count;
      }
    }
    EXPECT_EQ(listed, grid.indexCount);
    // Without this, a build that placed nothing would pass, because the expected and the listed
    // ids would both be empty.
    EXPECT_GT(listed, 0u);
  }
}

TEST(DungeonMarkers, WarpPairsStopAtTheFirstMissingBAndExitsNeedALinkedDungeon) {
  Ground g({{"warpA01", 1, 0, 0},
            {"warpB01", 2, 0, 0},
            {"warpA02", 3, 0, 0},
            {"warpB02", 4, 0, 0},
            {"warpA03", 5, 0, 0},
            {"warpA04", 7, 0, 0},
            {"warpB04", 8, 0, 0},
            {"out000", 0, 0, 0},
            {"out001", 0, 0, 1},
            {"out002", 0, 0, 2},
            {"save02", 0, 0, 0},
            {"loc03", 0, 0, 0, 2},
            {"flag02", 0, 0, 0}});
  Tables tables;
  RdMapTables* t = tables.t.get();
  // Pairs 1 and 2 give four records. warpA03 has no B, so reading ends there and the complete pair
  // 4 is never reached.
  EXPECT_EQ(rdReadWarpMarkers(t, g.view), 4u);
  // Records lie in A, B order. Slot 2 is warpA02 with its pair number in data, and slot 3 is
  // warpB02 at x 4 with extra set to 1.
  EXPECT_EQ(t->warp[2].data, 2u);
  EXPECT_EQ(t->warp[3].extra, 1u);
  EXPECT_FLOAT_EQ(t->warp[3].position[0], 4.0f);
  RdMapContext c;
  c.exitTarget[1] = 7;  // exit 2's dungeon has no record: 0
  c.locationEvent = [](void*, int32_t n) { return n == 3 ? 44 : 0; };
  // Exit 0 is kept although its target is 0, exit 1 has target 7, and exit 2 is dropped for lack
  // of a target.
  ASSERT_EQ(rdReadExitMarkers(t, g.view, c), 2u);
  EXPECT_EQ(t->exit[0].data, 0u);
  // The low 16 bits hold the exit number and the high 16 bits the target dungeon.
  EXPECT_EQ(t->exit[1].data, 1u | (7u << 16));
  // A save marker numbered 2 is read without a number 1 before it, unlike the flag marker at the
  // end of this test.
  ASSERT_EQ(rdReadSaveMarkers(t, g.view), 1u);
  EXPECT_EQ(t->save[0].data, 2u);
  ASSERT_EQ(rdReadLocationMarkers(t, g.view, c), 1u);
  EXPECT_EQ(t->location[0].extra, 44u);
  EXPECT_FLOAT_EQ(t->location[0].size, 2.0f);
  EXPECT_EQ(rdReadFlagMarkers(t, g.view), 0u) << "flags stop at the first missing number";
}

TEST(DungeonMarkers, TheEntranceFallsBackToIn000ThenToAFixedPoint) {
  Ground both({{"in000", 1, 0, 1}, {"in001", 2, 0, 2, 1, 90}});
  Ground none({{"in004", 5, 0, 5}});
  struct Case {
    // Held by pointer so that the view inside keeps referring to the Ground it was built from.
    const Ground* g;
    int32_t entrance;
    int32_t which;
    float x;
  };
  // Results are 0 for the entrance asked for, 1 for the fallback to in000 and 2 for the fixed
  // point at x 66. Numbers 3 and 9 do not exist and -1 is no valid number, so all three land on
  // in000.
  for (const Case& c : {Case{&both, 1, 0, 2}, Case{&both, 3, 1, 1}, Case{&both, 9, 0, 1}, Case{&both, -1, 0, 1},
                        Case{&none, 0, 2, 66}}) {
    float pos[3];
    float yaw = -1;
    EXPECT_EQ(rdFindEntrance(c.g->view, c.entrance, pos, &yaw), c.which) << c.entrance;
    EXPECT_FLOAT_EQ(pos[0], c.x) << c.entrance;
    if (c.which == 2) {
      EXPECT_FLOAT_EQ(yaw, 0.0f);
    }
  }
  float pos[3];
  float yaw = 0;
  rdFindEntrance(both.view, 1, pos, &yaw);
  // The absolute value leaves the direction of the turn open and pins just its size.
  EXPECT_NEAR(std::fabs(yaw), 3.14159265f / 2, 1e-4f) << "a node turned a quarter faces sideways";
}

TEST(DungeonMarkers, BreakVariantCountsFallBackToVariantOne) {
  Ground g({{"break001_003", 0, 0, 0}, {"break002_003", 0, 0, 0}, {"coin001", 0, 0, 0}, {"treas01_000", 0, 0, 0},
            {"gimmick001_700", 0, 0, 0}});
  Tables tables;
  rdCountBreakVariants(tables.t.get(), g.view);
  EXPECT_EQ(tables.t->breakCounts[3], 2u);
  // coin001 has no variant part and treas01_000 has variant 0. Both land in slot 1, so the counts
  // take in more placement types than breakables.
  EXPECT_EQ(tables.t->breakCounts[1], 2u) << "a short name and variant 0 count as 1";
  // Variant 700 is capped at 255, the last slot of the array.
  EXPECT_EQ(tables.t->breakCounts[255], 1u);
  EXPECT_EQ(tables.t->breakCounts[0], 0u);
}

TEST(DungeonMarkers, PlacementsOfObjectsWithoutARecordAreLeftOutByName) {
  Ground g({{"gatherA001_003", 0, 0, 0}, {"gatherA002_004", 1, 0, 1}, {"break005_003", 2, 0, 2},
            {"break006_999", 3, 0, 3}});
  ASSERT_TRUE(g.prepared);
  Tables tables;
  rdBuildPlacements(tables.t.get(), g.view, RdMapContext{});
  // The table holds a single object, id 3, so variants 4 and 255 have nothing to match.
  std::vector<uint8_t> objects = qvtools::writeDbTable(kDbDungeonObject, {qvtools::dbDraft(kDbDungeonObject).set("id", 3)});
  DbTableSet set;
  ASSERT_TRUE(set.addTablePart(kDbDungeonObject, 0, objects.data(), objects.size()));
  set.finish();
  // The set is local to this test, so the earlier binding is kept and put back before the set is
  // destroyed.
  const DbTableSet* previous = dbTablesBind(&set);
  int32_t perVariant[256] = {};
  qvtest::LogCapture log;
  // The result counts placements, not distinct objects: gatherA 1 and break 5 both use object 3.
  EXPECT_EQ(rdCountObjectVariants(tables.t.get(), perVariant), 2);
  dbTablesBind(previous);
  EXPECT_EQ(perVariant[3], 2);
  EXPECT_EQ(perVariant[4], 0);
  EXPECT_TRUE(log.contains("dungeon objects: gatherA 2 names object 4, which has no stDungeonObject record", qv::LogLevel::Warn));
  EXPECT_TRUE(log.contains("break 6 names object 255", qv::LogLevel::Warn)) << "a variant past the table's ids";
}

}  // namespace

namespace {

TEST(DungeonMarkersTool, ListsAGroundsMarkersAndNamesItsSkippedPlacements) {
  qvtest::TempDir dir;
  const std::string file = dir.file("col_ground.ism2");
  {
    // The inner scope closes the stream, so the file is fully written before the tool opens it.
    std::ofstream out(file, std::ios::binary);
    const auto bytes = qvtools::writeDungeonGround(
        {{"in000", 0, 0, 0}, {"save01", 1, 0, 0}, {"enemy002", 2, 0, 0, 3}, {"treas01_002", 3, 0, 0},
         {"treas40_001", 0, 0, 0}, {"coin300_001", 0, 0, 0}},
        false);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const qvtest::ToolResult r = qvtest::runCommand(std::string(QV_QVTOOL_PATH) + " dungeon markers " + qvtest::quoted(file),
                                                  dir, "markers");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("skipped treas40_001: id 40 is at or over the treas capacity 32"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("skipped coin300_001: id 300 is at or over the coin capacity 256"), std::string::npos);
  EXPECT_NE(r.out.find("placement treas 1 variant=2 3 1.9 0"), std::string::npos);
  EXPECT_NE(r.out.find("enemy 2 2 0 0 radius=3"), std::string::npos);
  // Of the three placement nodes, the two over capacity are skipped, which leaves one in the
  // count.
  EXPECT_NE(r.out.find("counts save=1 entrance=1 exit=0 location=0 warp=0 flag=0 enemy=1 placements=1"),
            std::string::npos);
  // Leaving out the ground file is a usage error and exits with 2.
  EXPECT_EQ(qvtest::runCommand(std::string(QV_QVTOOL_PATH) + " dungeon markers", dir, "usage").status, 2);
}

}  // namespace

namespace {

// The sample dungeon's collision models, written as the sample writes them, summarised by the tool:
// part 1 has no wall model but a steep bank and a camera model; part 2 has a wall model.
TEST(DungeonMarkersTool, CollisionSummaryOfTheSampleParts) {
  qvtest::TempDir dir;
  qvtools::writeSampleDungeonCollision(
      [&](const std::string& path, const std::vector<uint8_t>& bytes, const std::string&) {
        // "MAP/0001/" is 9 characters long, so what remains starts with the three-digit part
        // folder, such as 001/col_ground.ism2. The folder is created from those three characters.
        const std::string name = path.substr(path.find("MAP/0001/") + 9);
        std::filesystem::create_directories(dir.file(name.substr(0, 3)));
        // The temporary stream closes at the end of the statement, so the file is complete when
        // the callback returns.
        std::ofstream(dir.file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      });
  const std::string tool = std::string(QV_QVTOOL_PATH) + " dungeon markers --collision ";
  // Just the ground path is passed, yet the summary covers the wall, roof and camera models too;
  // they are found beside it in the part's folder.
  const qvtest::ToolResult one = qvtest::runCommand(tool + qvtest::quoted(dir.file("001/col_ground.ism2")), dir, "one");
  ASSERT_EQ(one.status, 0) << one.err;
  // The newline in each expected text stops a count such as 24 from matching the start of a longer
  // number.
  for (const char* line : {"collision ground triangles=24\n", "collision wall triangles=0\n", "collision roof triangles=0\n",
                           "collision camera triangles=14\n", "collision ground open-edges=22 walls=44 steep=6\n"})
    EXPECT_NE(one.out.find(line), std::string::npos) << line << one.out;
  const qvtest::ToolResult two = qvtest::runCommand(tool + qvtest::quoted(dir.file("002/col_ground.ism2")), dir, "two");
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_NE(two.out.find("collision wall triangles=8\n"), std::string::npos) << two.out;
}

}  // namespace
