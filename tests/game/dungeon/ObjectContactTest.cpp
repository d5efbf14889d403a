// Placement contacts: coin pickup, the field attack's reach, push-out (sides, averaging, a treasure
// bumped from below) and standing on placement tops; used-up placements take no part.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/dungeon/ObjectContact.h"

namespace {

// Shape records by kind: radius 0.5, height 1 (the alternative shape the same).
const RdObjectParam kOcParam{1, 50, 100, 1, 50, 100};

class ObjectContacts : public ::testing::Test {
 protected:
  void SetUp() override {
    tables = std::make_unique<RdMapTables>();
    state.assign(kRdStateSize, 0);
    RdContactHooks h;
    h.param = [](uint32_t, const PlacementRecord*) { return &kOcParam; };
    rdCollisionSetContactHooks(h);
  }
  void TearDown() override { rdCollisionSetContactHooks(RdContactHooks{}); }
  // Every placement of a kind listed in the one cell a zero-sized grid has.
  PlacementRecord& place(uint32_t kind, uint32_t id, Vector3 at) {
    PlacementRecord& p = rdPlacementList(tables.get(), kind)[id];
    p = PlacementRecord{};
    p.flags = 1;
    p.type = kind;
    p.id = id;
    p.position[0] = at.x, p.position[1] = at.y, p.position[2] = at.z;
    auto& idx = indices[kind];
    idx.push_back(static_cast<uint16_t>(id));
    PlacementGrid& g = tables->grids[kind];
    g.indices = idx.data();
    g.indexCount = static_cast<uint32_t>(idx.size());
    g.cells[0][0] = {0, static_cast<uint16_t>(idx.size())};
    return p;
  }
  RdContactScene scene() { return {tables.get(), state.data()}; }

  std::unique_ptr<RdMapTables> tables;
  std::vector<uint8_t> state;
  std::vector<uint16_t> indices[kRdPlaceTypeCount];
};

TEST_F(ObjectContacts, CoinsAtTheReachAreCollectedOnce) {
  place(kRdPlaceCoin, 3, {1.25f, 0.5f, 0});   // exactly g + 0.75 from the probe
  place(kRdPlaceCoin, 4, {1.26f, 0.5f, 0.0f});  // just beyond
  place(kRdPlaceCoin, 5, {0, 0.5f, 1.3f});     // beyond
  const Vector3 g{0, 0.5f, 0};
  EXPECT_TRUE(rdContactPickCoins(scene(), kRdPlaceCoin, g, 0.5f));
  EXPECT_TRUE(rdPlacementUsedUp(state.data(), kRdPlaceCoin, 3));
  EXPECT_FALSE(rdPlacementUsedUp(state.data(), kRdPlaceCoin, 4));
  EXPECT_FALSE(rdPlacementUsedUp(state.data(), kRdPlaceCoin, 5));
  int taken = 0;
  RdContactHooks h;
  h.param = [](uint32_t, const PlacementRecord*) { return &kOcParam; };
  static int* counter;
  counter = &taken;
  h.takeCoin = [](uint32_t, PlacementRecord*) { return ++*counter > 0; };
  rdCollisionSetContactHooks(h);
  EXPECT_FALSE(rdContactPickCoins(scene(), kRdPlaceCoin, g, 0.5f));  // a taken coin never again
  EXPECT_EQ(taken, 0);
}

TEST_F(ObjectContacts, AttackHitsOnlyInFrontAndNothingUsedUp) {
  struct Case {
    const char* name;
    Vector3 at;
    bool usedUp;
    bool hit;
  };
  const Case cases[] = {
      {"in front", {0, 0, 1.2f}, false, true},
      {"at the side", {1.2f, 0, 0}, false, true},
      {"behind", {0, 0, -1.2f}, false, false},
      {"out of reach", {0, 0, 1.8f}, false, false},
      {"already broken", {0, 0, 1.2f}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    place(kRdPlaceBreak, 7, c.at);
    if (c.usedUp) rdTakenSet(state.data(), kRdTakenBreak, 128, 7, true);
    EXPECT_EQ(rdContactAttack(scene(), {0, 0, 0}, 0.0f, false), c.hit);
    indices[kRdPlaceBreak].clear();
  }
}

TEST_F(ObjectContacts, PushOutAveragesAndATreasureOpensFromBelow) {
  // Two pillars either side of the actor: pushed both ways, the average stays between them.
  place(kRdPlaceBreak, 1, {-0.6f, 0, 0});
  place(kRdPlaceBreak, 2, {0.6f, 0, 0});
  Vector3 out{};
  EXPECT_TRUE(rdContactPush(scene(), {0, 0, 0}, 1.5f, 0.3f, {0, 0, 0}, &out, nullptr));
  EXPECT_NEAR(out.x, 0.0f, 1e-5f);
  // One pillar, walked into from the side: out onto its circle.
  SetUp();
  for (auto& v : indices) v.clear();
  place(kRdPlaceBreak, 1, {1.0f, 0, 0});
  EXPECT_TRUE(rdContactPush(scene(), {0.5f, 0, 0}, 1.5f, 0.3f, {0.0f, 0, 0}, &out, nullptr));
  EXPECT_NEAR(out.x, 0.2f, 1e-4f);
  EXPECT_FLOAT_EQ(out.y, 0.0f);
  // Broken: no contact.
  rdTakenSet(state.data(), kRdTakenBreak, 128, 1, true);
  EXPECT_FALSE(rdContactPush(scene(), {0.5f, 0, 0}, 1.5f, 0.3f, {0.0f, 0, 0}, &out, nullptr));

  // A treasure (position raised 1.9 at loading) jumped into from below opens and stops the rise.
  SetUp();
  for (auto& v : indices) v.clear();
  place(kRdPlaceTreasure, 4, {0, 3.0f, 0});
  bool stop = false;
  EXPECT_TRUE(rdContactPush(scene(), {0, 1.4f, 0}, 1.5f, 0.3f, {0, 1.2f, 0}, &out, &stop));
  EXPECT_TRUE(stop);
  EXPECT_TRUE(rdTakenTest(state.data(), kRdTakenTreasure, 32, 4));
  EXPECT_NEAR(out.y, 2.8f - 1.5f - 0.01f, 1e-4f);
  // Once the rise has stopped (the same frame's next push-out, at the same height) no bump follows.
  rdTakenSet(state.data(), kRdTakenTreasure, 32, 4, false);
  RdContactScene stopped = scene();
  stopped.rising = false;
  EXPECT_TRUE(rdContactPush(stopped, {0, 1.4f, 0}, 1.5f, 0.3f, {0, 1.2f, 0}, &out, &stop));
  EXPECT_FALSE(rdTakenTest(state.data(), kRdTakenTreasure, 32, 4)) << "only a rising actor opens it";
  EXPECT_NEAR(out.y, 2.8f - 1.5f - 0.01f, 1e-4f) << "but it is still held below";
  // Walked into sideways it only pushes.
  SetUp();
  for (auto& v : indices) v.clear();
  place(kRdPlaceTreasure, 4, {0, 3.0f, 0});
  stop = false;
  EXPECT_TRUE(rdContactPush(scene(), {0.2f, 2.0f, 0}, 1.5f, 0.3f, {0.6f, 2.0f, 0}, &out, &stop));
  EXPECT_FALSE(stop);
  EXPECT_FALSE(rdTakenTest(state.data(), kRdTakenTreasure, 32, 4));
}

TEST_F(ObjectContacts, FloorIsTheHighestTopBelowTheFeet) {
  place(kRdPlaceBreak, 1, {0, 0, 0});      // top 1.0
  place(kRdPlaceGatherA, 2, {0.3f, 0.5f, 0});  // top 1.5
  place(kRdPlaceGatherB, 3, {0, 2.5f, 0});  // top 3.5: above the feet
  float top = 0.0f;
  EXPECT_TRUE(rdContactFloor(scene(), {0, 2.0f, 0}, 0.3f, &top));
  EXPECT_FLOAT_EQ(top, 1.5f);
  rdTakenSet(state.data(), kRdTakenGatherA, 128, 2, true);
  EXPECT_TRUE(rdContactFloor(scene(), {0, 2.0f, 0}, 0.3f, &top));
  EXPECT_FLOAT_EQ(top, 1.0f);
  EXPECT_FALSE(rdContactFloor(scene(), {5, 2.0f, 0}, 0.3f, &top));
}

TEST(ObjectContactGrid, RangeIsClampedAndWalkCoversIt) {
  PlacementGrid g{};
  g.cellX = 1.0f;
  g.cellZ = 2.0f;
  int32_t r[6];
  rdObjectGridRange(g, 5.0f, 0.0f, 5.0f, 1.0f, r);
  EXPECT_EQ(r[0], 4);
  EXPECT_EQ(r[3], 6);
  EXPECT_EQ(r[2], 2);
  EXPECT_EQ(r[5], 3);
  rdObjectGridRange(g, -100.0f, 0.0f, 1e30f, 1.0f, r);
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(r[3], 0);
  EXPECT_EQ(r[5], 31);
  RdGridCursor c{};
  rdObjectGridBegin(&c, g, 5.0f, 0.0f, 5.0f, 1.0f);
  int n = 0;
  while (rdObjectGridNext(&c, g) != nullptr) ++n;
  EXPECT_EQ(n, 3 * 2);
}

}  // namespace
