/*
 * Checks string tables that are looked up by index or by id, groups of such tables, and the tool
 * command that prints them. Images are built in memory and opened in two ways: gstrOpen makes a
 * handle that gstrClose frees, while gstrAttach fills a handle the caller owns. Either way an
 * index of slots is built beside the image, and id lookups go through it. Groups ask their tables
 * in the order of insertion, and don't own them.
 */
#include "middleware/gst/Gst.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "GstWriter.h"
#include "LogCapture.h"
#include "RunQvtool.h"
#include "TempDir.h"

namespace {

using qvtools::GstDocument;

std::vector<uint8_t> table(const std::vector<qvtools::GstWriterEntry>& entries, char byteOrder = 'L') {
  GstDocument d;
  d.byteOrder = byteOrder;
  d.entries = entries;
  return qvtools::writeGst(d);
}

// Ids 0, 1 and 7 leave gaps, so an index can't be mistaken for an id: id 7 is at index 2.
const std::vector<qvtools::GstWriterEntry> kMenu = {
    {"IDS_NEW_GAME", 0, "New Game"}, {"IDS_CONTINUE", 1, "Continue"}, {"IDS_OPTIONS", 7, "#FontType[0]Options"}};

TEST(Gst, SlotCountIsTheSmallestPrimeNotBelowTheRecordCount) {
  // A count of 8 passes over 9 and 10 to reach 11. Counts 0 and 1 still give 2, so an id can be
  // reduced modulo the slot count even for an empty table.
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {4, 5}, {8, 11}, {9, 11}, {82, 83}, {1000, 1009}};
  for (const auto& [count, slots] : cases) EXPECT_EQ(gstrSlotCount(count), slots) << count;
}

TEST(Gst, OpensAndLooksUpByIndexAndById) {
  // The byte-order mark is not acted on: a table marked 'B' reads as one marked 'L'.
  for (char mark : {'L', 'B'}) {
    const auto bytes = table(kMenu, mark);
    // Starts at 99 so that the check below shows gstrOpen writing the error on success too.
    int error = 99;
    GstHandle* h = gstrOpen(bytes.data(), bytes.size(), &error);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(error, kGstOk);
    EXPECT_EQ(h->slots.size(), 3u);
    EXPECT_EQ(h->lowestId, 0);
    EXPECT_EQ(h->highestId, 7);
    EXPECT_STREQ(gstrGetString(h, 1), "Continue");
    EXPECT_STREQ(gstrGetKey(h, 2), "IDS_OPTIONS");
    EXPECT_EQ(gstrGetId(h, 2), 7);
    EXPECT_STREQ(gstrFindString(h, 7), "#FontType[0]Options");
    EXPECT_EQ(gstrFindIndex(h, 0), 0);
    // Three records fill all three slots, so no empty slot can end the search for a missing id; it
    // must stop by itself after trying them.
    EXPECT_EQ(gstrFindIndex(h, 5), -1);
    EXPECT_EQ(gstrFindString(h, 5), nullptr);
    // One below the first index and one past the last.
    for (int32_t bad : {-1, 3}) {
      EXPECT_EQ(gstrGetString(h, bad), nullptr);
      EXPECT_EQ(gstrGetKey(h, bad), nullptr);
      EXPECT_EQ(gstrGetId(h, bad), -1);
    }
    EXPECT_EQ(gstrClose(h), nullptr);
  }
}

// An id's first slot is the id modulo the slot count: 11 % 5 = 1, the same as for 1 and 6, while 5
// starts at slot 0.
TEST(Gst, CollidingIdsAreFoundByProbing) {
  // Four records get five slots: 1, 6 and 11 share slot 1.
  const auto bytes = table({{"A", 1, "one"}, {"B", 6, "six"}, {"C", 11, "eleven"}, {"D", 5, "five"}});
  GstHandle h;
  ASSERT_NE(gstrAttach(bytes.data(), bytes.size(), &h, nullptr), nullptr);
  ASSERT_EQ(h.slots.size(), 5u);
  EXPECT_STREQ(gstrFindString(&h, 11), "eleven");
  EXPECT_STREQ(gstrFindString(&h, 6), "six");
  EXPECT_STREQ(gstrFindString(&h, 5), "five");
  // 16 also starts at slot 1, so the search passes records with other ids and must compare the ids
  // themselves before it gives up.
  EXPECT_EQ(gstrFindIndex(&h, 16), -1);

  const auto same = table({{"A", 4, "first"}, {"B", 4, "second"}, {"C", 4, "third"}});
  // Attaching again to a used handle replaces its former index. When records share an id, the one
  // with the lowest index answers, in both kinds of lookup.
  ASSERT_NE(gstrAttach(same.data(), same.size(), &h, nullptr), nullptr);
  EXPECT_EQ(gstrFindIndex(&h, 4), 0);
  EXPECT_EQ(gstrSearchIndex(&h, 4), 0);
}

// Two handles may share one image, since opening writes nothing into it; each has its own index
// and finds strings on its own.
TEST(Gst, AnImageOpenedBeforeStillGetsAnIndex) {
  const auto bytes = table(kMenu);
  const auto original = bytes;
  GstHandle attached;
  ASSERT_NE(gstrAttach(bytes.data(), bytes.size(), &attached, nullptr), nullptr);
  int error = 99;
  GstHandle* again = gstrOpen(bytes.data(), bytes.size(), &error);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(error, kGstOk);
  EXPECT_EQ(again->slots.size(), 3u);
  EXPECT_STREQ(gstrFindString(again, 1), "Continue");
  EXPECT_STREQ(gstrFindString(&attached, 1), "Continue");
  EXPECT_EQ(bytes, original);
  EXPECT_EQ(gstrClose(&attached), &attached);  // not owned: nothing freed
  EXPECT_EQ(gstrClose(again), nullptr);

  auto marked = table(kMenu);
  // An image that already carries the mark must not be taken as having an index: the handle is
  // new, so its slots still have to be built.
  marked[6] |= 2;  // the opened mark, as an image kept in memory would carry it
  GstHandle h;
  ASSERT_NE(gstrAttach(marked.data(), marked.size(), &h, nullptr), nullptr);
  EXPECT_STREQ(gstrFindString(&h, 7), "#FontType[0]Options");
}

// A missing image, a missing handle and a damaged table all report kGstNoImage; only a wrong magic
// reports kGstNotGst.
TEST(Gst, ReportsErrorsThroughTheErrorOut) {
  const auto good = table(kMenu);
  int error = 0;
  EXPECT_EQ(gstrOpen(nullptr, 0, &error), nullptr);
  EXPECT_EQ(error, kGstNoImage);
  EXPECT_EQ(gstrAttach(good.data(), good.size(), nullptr, &error), nullptr);
  EXPECT_EQ(error, kGstNoImage);

  auto notGst = good;
  notGst[2] = 'N';
  qvtest::LogCapture log;
  EXPECT_EQ(gstrOpen(notGst.data(), notGst.size(), &error), nullptr);
  EXPECT_EQ(error, kGstNotGst);

  auto damaged = good;
  // This is the low byte of the count, so 3 records become 64.
  damaged[24] = 0x40;  // record count far past the image
  EXPECT_EQ(gstrOpen(damaged.data(), damaged.size(), &error), nullptr);
  EXPECT_EQ(error, kGstNoImage);
  EXPECT_TRUE(log.contains("run past", qv::LogLevel::Warn));

  auto narrow = good;
  narrow[28] = 8;  // records too small for key, id and text
  EXPECT_EQ(gstrOpen(narrow.data(), narrow.size(), &error), nullptr);
  EXPECT_EQ(error, kGstNoImage);
}

// The report function is a plain function pointer and can't capture, so the lines are gathered in
// a global that the test clears before use.
std::vector<std::string> gReports;
void collect(const char* line) { gReports.emplace_back(line); }

TEST(GstGroup, TheTableInsertedFirstAnswers) {
  const auto system = table({{"IDS_A", 10, "system ten"}, {"IDS_B", 11, "system eleven"}});
  const auto game = table({{"G_A", 10, "game ten"}, {"G_B", 12, "game twelve"}});
  GstHandle* a = gstrOpen(system.data(), system.size(), nullptr);
  GstHandle* b = gstrOpen(game.data(), game.size(), nullptr);
  GstGroup* group = gstrGroupCreate();
  gstrGroupInsert(group, a, 0);
  gstrGroupInsert(group, b, 0);
  // Inserting a table the group already holds changes nothing, hence the size of 2 below.
  gstrGroupInsert(group, a, 0);
  EXPECT_EQ(group->tables.size(), 2u);
  EXPECT_STREQ(gstrGroupFindString(group, 10), "system ten");
  EXPECT_STREQ(gstrGroupFindString(group, 12), "game twelve");
  // The index is the position inside the table that answered: id 12 is the second record of its
  // own table.
  EXPECT_EQ(gstrGroupFindIndex(group, 12), 1);
  EXPECT_EQ(gstrGroupFindString(group, 13), nullptr);
  EXPECT_EQ(gstrGroupFindIndex(group, 13), -1);
  // Destroying the group leaves its tables open: both are inserted into a second group below and
  // closed by the test at the end.
  gstrGroupDestroy(group);

  // The duplicate report looks only at older tables whose id range covers the new one.
  const auto inner = table({{"I_A", 11, "inner eleven"}});
  GstHandle* c = gstrOpen(inner.data(), inner.size(), nullptr);
  group = gstrGroupCreate();
  gstrSetReportFunction(collect);
  gReports.clear();
  gstrGroupInsert(group, a, 1);
  gstrGroupInsert(group, c, 1);
  // This table spans ids 10 to 12. Neither 10 to 11 nor 11 to 11 covers that, so the id 10 it
  // shares with the first table goes unreported, and one report remains.
  gstrGroupInsert(group, b, 1);
  // The report function outlives the group, so it is reset here to keep later inserts from
  // reaching this test's list.
  gstrSetReportFunction(nullptr);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0], "gstr duplicate: GroupHandle[system eleven,11], InsertHandle[inner eleven,11]\n");
  gstrGroupDestroy(group);
  gstrClose(a);
  gstrClose(b);
  gstrClose(c);
}

TEST(Gst, TruncatedAndCorruptedTablesNeverReadOutside) {
  const auto good = table(kMenu, 'B');
  qvtest::LogCapture quiet;
  auto walk = [](const std::vector<uint8_t>& bytes) {
    GstHandle h;
    if (gstrAttach(bytes.data(), bytes.size(), &h, nullptr) == nullptr) return;
    size_t sum = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(gstrGetCount(&h)); ++i) {
      if (const char* s = gstrGetString(&h, i)) sum += std::strlen(s);
      if (const char* k = gstrGetKey(&h, i)) sum += std::strlen(k);
      // Looks up the id just read. Damage can make two ids equal, so another record's text may
      // come back; it only has to be readable to its end.
      if (const char* f = gstrFindString(&h, gstrGetId(&h, i))) sum += std::strlen(f);
    }
    (void)sum;
  };
  for (size_t n = 0; n <= good.size(); ++n) walk(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
  for (size_t at = 0; at < good.size(); ++at) {
    for (uint8_t value : {uint8_t{0xFF}, uint8_t{0x80}, uint8_t{0x05}}) {
      auto bad = good;
      bad[at] = value;
      walk(bad);
    }
  }
}

TEST(GstTool, DumpsIdAndTextOnePerLine) {
  qvtest::TempDir dir;
  const std::string file = dir.file("menu.gst");
  auto entries = kMenu;
  entries.push_back({"IDS_TWO_LINES", 9, "first\nsecond \xE2\x98\x85"});
  ASSERT_TRUE(qvtools::writeFile(file, table(entries)));
  auto r = qvtest::runQvtool("gst dump " + qvtest::quoted(file), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // A newline inside a text is printed as a backslash and an n, which keeps each entry on one
  // line; the UTF-8 bytes pass unchanged.
  EXPECT_EQ(r.out, "0\tNew Game\n1\tContinue\n7\t#FontType[0]Options\n9\tfirst\\nsecond \xE2\x98\x85\n");

  auto bytes = table(kMenu);
  bytes.resize(100);
  ASSERT_TRUE(qvtools::writeFile(file, bytes));
  r = qvtest::runQvtool("gst dump " + qvtest::quoted(file), dir);
  EXPECT_NE(r.status, 0);
  // One line only, as the first newline is the last character. The next check also makes sure that
  // the output isn't empty.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_NE(r.err.find("menu.gst"), std::string::npos) << r.err;
}

}  // namespace
