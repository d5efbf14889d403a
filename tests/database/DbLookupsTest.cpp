// Icon, motion and tier lookups and the item-drop roll (scripted random numbers, a small item and
// plan table, a fake plan state).

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DbTableWriter.h"
#include "FakeRandom.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/paths/DbLookups.h"
#include "database/state/DbCharaHooks.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"

namespace {

// The cases sit at the edges of runs with a constant offset: 56 to 116 gives 201 to 261, 117 to
// 177 gives 301 to 361, and 184 to 283 gives 901 to 1000. An index below 0 or above 283 gives 0.
TEST(DbLookups, MotionFileNumbers) {
  const struct {
    int32_t index, file;
  } cases[] = {{0, 0},     {3, 4},     {55, 173},  {56, 201},   {116, 261}, {117, 301}, {177, 361},
               {178, 401}, {179, 402}, {180, 501}, {181, 502},  {182, 801}, {183, 802}, {184, 901},
               {283, 1000}, {284, 0},  {300, 0},   {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(dbGetMotionFileNo(c.index), c.file) << "motion " << c.index;
}

TEST(DbLookups, IconNumbersAndTheirFallbacks) {
  const struct {
    // A function pointer per row lets lookups with different fallbacks share one loop. Category 52
    // gives 139 + 52 = 191, while 53 and -1 fall back to 139; the other lookups have their own
    // limits, such as 240 for dbGetIcon236.
    int32_t (*fn)(int32_t);
    int32_t in, out;
  } cases[] = {{dbGetItemCategoryIcon, 0, 139},  {dbGetItemCategoryIcon, 52, 191}, {dbGetItemCategoryIcon, 53, 139},
               {dbGetItemCategoryIcon, -1, 139}, {dbGetItemListKindIcon, 12, 217}, {dbGetItemListKindIcon, 13, 139},
               {dbGetIcon223, 5, 228},           {dbGetIcon223, 6, 227},           {dbGetIcon236, 4, 240},
               {dbGetIcon236, 5, 240},           {dbGetIcon236, 0, 236}};
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.in;
  EXPECT_EQ(dbGetItemListKindName(13), nullptr);

  // The icon can depend on the sign of the value: status 7 gives 124 for -3, 110 for 2 and none
  // for 0, whereas status 4 has an icon even at 0. An inactive state gives 0.
  const struct {
    int32_t status, value;
    bool active;
    int32_t icon;
  } status[] = {{7, -3, true, 124}, {7, 0, true, 0},   {7, 2, true, 110},   {7, 2, false, 0},
                {4, 0, true, 107},  {19, 0, true, 136}, {21, -1, true, 138}, {22, 1, true, 0}};
  for (const auto& s : status) {
    const DbStatusIconState state{s.value, s.active};
    EXPECT_EQ(dbGetStatusIcon(s.status, &state), s.icon) << s.status << " " << s.value;
  }
  EXPECT_EQ(dbGetStatusIcon(0, nullptr), 0);
}

TEST(DbLookups, TiersCodesAndIds) {
  // Tiers form the bands 2 to 11, 12 to 20 and 21 to 49. A step that would leave its band is
  // refused, not clamped: 10 + 2 stays 10, and 21 + 29 stays 21 though 21 + 28 reaches 49.
  const struct {
    int32_t a, b, advanced;
  } advance[] = {{10, 1, 11}, {10, 2, 10}, {12, 8, 20}, {21, 29, 21}, {21, 28, 49}, {1, 0, 1}, {1, 1, 1}, {12, -1, 12}};
  for (const auto& c : advance) EXPECT_EQ(dbTierAdvance(c.a, c.b), c.advanced) << c.a << " + " << c.b;
  const struct {
    // Counts the tiers left in the band, including the current one: 12 gives 20 - 12 + 1 = 9.
    // Values outside the bands give 1.
    int32_t a, remaining;
  } remaining[] = {{2, 10}, {11, 1}, {12, 9}, {20, 1}, {21, 29}, {49, 1}, {1, 1}, {50, 1}};
  for (const auto& c : remaining) EXPECT_EQ(dbTierRemaining(c.a), c.remaining) << c.a;

  char code[8] = "unset";
  EXPECT_TRUE(dbFormatCharaCode(7, code, sizeof code));
  EXPECT_STREQ(code, "C007");
  EXPECT_FALSE(dbFormatCharaCode(321, code, sizeof code));
  EXPECT_STREQ(code, "C007") << "untouched";
  // The return value speaks for the number only, so a caller cannot take true as proof that text
  // was written.
  EXPECT_TRUE(dbFormatCharaCode(8, code, 6)) << "the number is valid, the buffer is too small";
  EXPECT_STREQ(code, "C007");
  EXPECT_TRUE(dbFormatModelCode(320, code, sizeof code));
  EXPECT_STREQ(code, "C320");
  EXPECT_FALSE(dbFormatModelCode(4000000000u, code, sizeof code)) << "a model id that does not fit three digits";
  EXPECT_STREQ(code, "C320");
  // 3 * 10000 + 45 * 100 + 6.
  EXPECT_EQ(dbComposeId3(3, 45, 6), 34506);
}

constexpr int32_t kHerb = 4;
// Read by the planDone hook, so a test can switch the bonus on midway; SetUp resets it because it
// outlives each fixture.
bool gPlan18Done = false;

// Binds a table set with one known item and one plan whose value is the drop bonus, and lets tests
// write raw drop entries into table_.
class Drops : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtools::DbRecordDraft herb = qvtools::dbDraft(kDbItem);
    herb.set("id", kHerb);
    add(kDbItem, {qvtools::dbDraft(kDbItem), herb});
    qvtools::DbRecordDraft plan = qvtools::dbDraft(kDbPlan);
    plan.set("id", 18).set("value", 30, 0);
    add(kDbPlan, {qvtools::dbDraft(kDbPlan), plan});
    set_.finish();
    dbTablesBind(&set_);
    DbCharaHooks hooks;
    hooks.planDone = [](int32_t plan) { return plan == 18 && gPlan18Done; };
    dbSetCharaHooks(hooks);
    gPlan18Done = false;
    std::memset(table_, 0, sizeof table_);
  }
  // Detaches the hooks and tables while set_ still exists, since members are destroyed after this.
  void TearDown() override {
    dbSetCharaHooks({});
    dbTablesBind(nullptr);
  }
  void add(int32_t table, const std::vector<qvtools::DbRecordDraft>& records) {
    // files_ keeps the bytes alive for the whole test. When the outer vector grows, the inner ones
    // are moved, so the data pointers handed out earlier stay valid.
    files_.push_back(qvtools::writeDbTable(table, records));
    ASSERT_TRUE(set_.addTablePart(table, 0, files_.back().data(), files_.back().size()));
  }
  // Entries of 16 bytes follow a 4-byte head; three of them fill the 52 bytes of table_.
  uint8_t* entry(int32_t i) { return table_ + 4 + 16 * i; }
  void setEntry(int32_t i, int32_t item, int32_t chance, int32_t lo, int32_t hi) {
    const int32_t words[4] = {item, chance, lo, hi};
    for (uint32_t k = 0; k < 4; ++k) dbPutU32(entry(i), 4 * k, static_cast<uint32_t>(words[k]));
  }

  std::vector<std::vector<uint8_t>> files_;
  DbTableSet set_;
  uint8_t table_[52];
};

TEST_F(Drops, AChanceOfZeroNeverDropsEvenWithThePlanBonus) {
  setEntry(0, kHerb, 0, 1, 1);
  EXPECT_FALSE(dbDropEntryIsValid(entry(0)));
  EXPECT_FALSE(dbDropTableHasEntries(table_));
  // With the bonus added, a chance of 0 would become 30 and the scripted roll of 0 would win, so
  // this fails if zero is not ruled out first.
  gPlan18Done = true;
  qvtest::FakeRandom random({0});
  DbDrop drop{9, 9};
  EXPECT_EQ(dbRollDrop(entry(0), &drop), 0);
  EXPECT_EQ(drop.item, 0);
  EXPECT_EQ(drop.count, 0);
}

TEST_F(Drops, ThePlanBonusRaisesAChanceAndTheRollMustBeBelowIt) {
  setEntry(0, kHerb, 20, 2, 4);
  ASSERT_TRUE(dbDropEntryIsValid(entry(0)));
  qvtest::FakeRandom random({120, 1});  // 120 % 100 = 20: not below 20
  DbDrop drop;
  EXPECT_EQ(dbRollDrop(entry(0), &drop), 0);
  gPlan18Done = true;  // 20 + 30
  // The first scripted number decides the chance and the second the count. With the bonus the
  // limit is 50, so 49 drops and 50 does not.
  random.script({49, 1});
  EXPECT_EQ(dbRollDrop(entry(0), &drop), 3) << "2 + 1 % 3";
  EXPECT_EQ(drop.item, kHerb);
  random.script({50, 1});
  EXPECT_EQ(dbRollDrop(entry(0), &drop), 0);
}

TEST_F(Drops, OnlyDropsOfKnownItemsStandAndTheyFillTheResultInOrder) {
  setEntry(0, 77, 100, 1, 1);     // no such item
  setEntry(1, kHerb, 100, 5, 5);
  setEntry(2, kHerb, 100, 0, 0);  // a count of 0
  qvtest::FakeRandom random({0});
  DbDrop out[3] = {{1, 1}, {1, 1}, {1, 1}};
  EXPECT_EQ(dbRollDrops(table_, out, 3), 1);
  EXPECT_EQ(out[0].item, kHerb);
  EXPECT_EQ(out[0].count, 5);
  EXPECT_EQ(out[1].item, 0) << "cleared first";

  // Now entries 0 and 1 both drop, so a result of 1 can only come from the limit n.
  setEntry(0, kHerb, 100, 1, 1);
  EXPECT_EQ(dbRollDrops(table_, out, 1), 1) << "stops at n";
  EXPECT_EQ(out[0].count, 1);

  // Eight words: one left to the caller, the number of drops, then three pairs of item and count
  // starting at offset 8. The filler shows which words were written.
  uint8_t result[32];
  std::memset(result, 0xEE, sizeof result);
  EXPECT_EQ(dbRollDropsInto(table_, result), 2);
  EXPECT_EQ(dbU32(result, 0), 0xEEEEEEEEu) << "the first word belongs to the caller";
  EXPECT_EQ(dbU32(result, 4), 2u);
  EXPECT_EQ(dbU32(result, 8), static_cast<uint32_t>(kHerb));
  EXPECT_EQ(dbU32(result, 12), 1u);
  EXPECT_EQ(dbU32(result, 20), 5u);
  EXPECT_EQ(dbU32(result, 24), 0u);
  EXPECT_EQ(dbU32(result, 28), 0u);
  EXPECT_EQ(dbRollDropsInto(nullptr, result), 0);
  EXPECT_EQ(dbU32(result, 4), 0u) << "no table: nothing drawn";
}

}  // namespace
