// The program on the sample data resumes a game saved at the world base: a click on the key guide's
// menu icon opens the camp menu; the cursor then goes to the Merchant, whose shop sells two of the
// first item on offer (the quantity raised by one press up), and a save from the camp menu's system
// level holds the purchase. The script waits for log lines, never for a number of frames.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "GoldenPicture.h"
#include "LogOrder.h"
#include "PngRead.h"
#include "RunQvtool.h"
#include "SavedGameRun.h"
#include "TempDir.h"

namespace {

using namespace qvtest::saveimg;
using qvtest::inOrder;
using qvtest::quoted;

std::string shopScript(const std::string& baseShot) {
  std::string s = qvtest::loadFromTitleInput();
  s += "wait world base: world base ready\n20 shot " + baseShot + "\n";
  // The camp menu by a click on the key guide's menu icon (the second of four, bottom right), then
  // closed again.
  s += "40 Click 801 527\nwait main menu: open (mode 0)\n60 Cross\nwait main menu: closed\n";
  // To the Merchant: right to the Timekeeper, up to the Ferryman, then left symbol by symbol.
  s += "30-45 LStickRight\nwait cursor on \"Timekeeper\"\n20-35 LStickUp\nwait cursor on \"Ferryman\"\n";
  for (const char* name : {"Scholar", "Healer", "Smith", "Merchant"})
    s += std::string("30-37 LStickLeft\nwait cursor on \"") + name + "\"\n";
  s += "20 Circle\nwait shop: open\n60 Circle\nwait shop: command 19\nwait shop: buy list ready\n40 Circle\n";
  s += "wait shop: item \n40 Up\n80 Circle\nwait shop: bought 2 x item\n40 Cross\n80 Cross\nwait shop: closed\n";
  s += "wait world base: back on the map\n";
  // A save to slot 1 from the camp menu's system level (the last command: up from the first wraps there).
  s += "40 Triangle\nwait main menu: open (mode 0)\n90 Up\n150 Circle\n";
  s += "wait main menu: command 5\n70 Circle\nwait save: the slot list is open for saving\n30 Down\n50 Circle\n";
  s += "wait main menu: save ended\n30 Cross\n70 Cross\nwait main menu: closed\n30 quit\n";
  return s;
}

class ShopRun : public qvtest::SavedGameTest {
 protected:
  // Heroes 1 to 4 in formation slots 0 to 3, 500 money, three of item 1 and the camp menu's items,
  // party, equipment and plan commands (system flags 0, 7, 8, 13), as the sample's new game leaves them.
  void putSave() {
    qvtools::SaveImageSpec spec;
    spec.sceneMode = 3;
    spec.title = "Shopper";
    spec.leader = 1;
    spec.inventoryCount = 1;
    qvtest::addRosterHeroes(spec, 4);
    spec.counts32.push_back({kFormationSlots, 1u | (2u << 16)});
    spec.counts32.push_back({kFormationSlots + 4, 3u | (4u << 16)});
    spec.counts32.push_back({kInventory, 1u | (3u << 16)});
    spec.counts32.push_back({kMoney, 500});
    spec.counts32.push_back({kSystemFlags, (1u << 0) | (1u << 7) | (1u << 8) | (1u << 13)});
    const qvtest::ToolResult put = putImage(spec);
    ASSERT_EQ(put.status, 0) << put.err;
  }
};

TEST_F(ShopRun, TheKeyGuideOpensTheMenuAndTwoItemsBoughtAtTheMerchantAreInTheSave) {
  putSave();
  const qvtest::ToolResult r = runSaved("shop", shopScript(dir_.file("base.png")), 15000);
  ASSERT_EQ(r.status, 0) << r.err;
  // The world base as the save resumes it, against its reference.
  qvtest::PngImage base;
  ASSERT_TRUE(qvtest::readPng(dir_.file("base.png"), base)) << r.err;
  EXPECT_TRUE(qvtest::matchesGolden(qvtest::shrinkPicture(base, 8), "world_base", 32, 0.1, dir_.file("world_base.png")));
  EXPECT_TRUE(inOrder(r.err, {"world base: world base ready", "main menu: open (mode 0)", "main menu: closed",
                              "world base: cursor on \"Merchant\"", "shop: open", "shop: item 1 chosen",
                              "shop: bought 2 x item 1 (money 500 -> 480, held 3 -> 5)", "shop: closed",
                              "main menu: open (mode 0)", "main menu: command 5", "main menu: command 15",
                              "main menu: save ended with result", "main menu: closed"}))
      << r.err;
  const qvtest::ToolResult dump = qvtest::runQvtool("save dump " + quoted(store() + "/data0001.sav"), dir_);
  EXPECT_EQ(dump.status, 0) << dump.out << dump.err;
  for (const char* line : {"money 480\n", "item 1 count 5\n"})
    EXPECT_NE(dump.out.find(line), std::string::npos) << line << dump.out;
  EXPECT_EQ(r.err.find("refused"), std::string::npos) << r.err;
}

}  // namespace
