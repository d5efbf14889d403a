// The program on the sample data resumes a game saved at the world base: a click on the key guide's
// menu icon opens the camp menu, and once it closes the key guide is back; the cursor then goes to
// the Merchant, whose shop sells two of the first item on offer (the quantity raised by one press up);
// back on the map the key guide shows again and its menu icon opens the camp menu once more, where a
// save from the system level holds the purchase. The script waits for log lines, never for a number
// of frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "GoldenPicture.h"
#include "HookLines.h"
#include "LogOrder.h"
#include "PngRead.h"
#include "RunQvtool.h"
#include "SavedGameRun.h"
#include "StandInArt.h"
#include "TempDir.h"

namespace {

using namespace qvtest::saveimg;
using qvtest::inOrder;
using qvtest::quoted;

// Pictures of the map: as the base is ready, after the camp menu, at the Merchant, after its shop; of
// the shop: its wheel, the count window, the empty tab; and of the save slot list.
struct ShopShots {
  std::string base, menuBack, merchant, shopBack, count, weapons, empty, wheel, slots, equipWeapon, equipArmour;
};

std::string shopScript(const ShopShots& shots) {
  std::string s = qvtest::loadFromTitleInput();
  s += "wait world base: world base ready\n20 shot " + shots.base + "\n";
  // The camp menu by a click on the key guide's menu icon (the second of four, bottom right; the labels
  // right of it decide where it stands), then closed again.
  s += "40 Click 556 527\nwait main menu: open (mode 0)\n60 Cross\nwait main menu: closed\n";
  s += "wait world base: back on the map\n30 shot " + shots.menuBack + "\n";
  // To the Merchant: right to the Timekeeper, up to the Ferryman, then left symbol by symbol (the stick
  // after the picture, which shows the map as the menu left it).
  s += "40-55 LStickRight\nwait cursor on \"Timekeeper\"\n20-35 LStickUp\nwait cursor on \"Ferryman\"\n";
  for (const char* name : {"Scholar", "Healer", "Smith", "Merchant"})
    s += std::string("30-37 LStickLeft\nwait cursor on \"") + name + "\"\n";
  s += "60 shot " + shots.merchant + "\n70 Circle\nwait shop: open\n45 shot " + shots.wheel + "\n60 Circle\n";
  s += "wait shop: command 19\n";
  // The weapons tab (the Merchant's sword) and a tab with nothing on offer, then back to the first to buy.
  s += "wait shop: buy list ready\n40 R\n100 shot " + shots.weapons + "\n110 R\n120 R\n180 shot " + shots.empty +
       "\n190 L\n200 L\n210 L\n270 Circle\n";
  s += "wait shop: item \n40 Up\n60 shot " + shots.count + "\n80 Circle\nwait shop: bought 2 x item\n40 Cross\n";
  // Buy and equip (two down the wheel from buy): the weapon slot's list offers the sword, the shield
  // slot's the shield; cancel leaves the lists, the screen and the shop.
  s += "wait shop: back at the wheel\n40 Down\n70 Down\n100 Circle\nwait shop: command 21\n";
  s += "wait equipment: open (mode 2\n60 Circle\nwait equipment: 1 items for slot 0\n60 shot " + shots.equipWeapon +
       "\n80 Cross\n120 Down\n160 Circle\nwait equipment: 1 items for slot 1\n60 shot " + shots.equipArmour +
       "\n80 Cross\n120 Cross\nwait shop: back at the wheel\n40 Cross\nwait shop: closed\n";
  s += "wait world base: back on the map\n30 shot " + shots.shopBack + "\n";
  // A save to slot 1 from the camp menu's system level (the last command: up from the first wraps
  // there); the menu opens from the key guide again.
  s += "40 Click 556 527\nwait main menu: open (mode 0)\n90 Up\n150 Circle\n";
  s += "wait main menu: command 5\n70 Circle\nwait save: the slot list is open for saving\n20 shot " + shots.slots + "\n30 Down\n50 Circle\n";
  s += "wait main menu: save ended\n30 Cross\n70 Cross\nwait main menu: closed\n30 quit\n";
  return s;
}

// The key guide's light letters and button marks (pale grey) inside a box of the 960 x 544 screen of
// `before`: how many there are, and the share of them that `after` shows alike.
std::pair<size_t, double> guideKeptIn(const qvtest::PngImage& before, const qvtest::PngImage& after, int x0, int y0,
                                      int x1, int y1) {
  if (before.width != after.width || before.height != after.height || before.width == 0) return {0, 0.0};
  const int sx0 = x0 * static_cast<int>(before.width) / 960, sx1 = x1 * static_cast<int>(before.width) / 960;
  const int sy0 = y0 * static_cast<int>(before.height) / 544, sy1 = y1 * static_cast<int>(before.height) / 544;
  size_t light = 0, kept = 0;
  for (int y = sy0; y < sy1; ++y) {
    for (int x = sx0; x < sx1; ++x) {
      const size_t i = (static_cast<size_t>(y) * before.width + static_cast<size_t>(x)) * 4;
      const uint8_t* p = &before.rgba[i];
      const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
      if (lo < 190 || hi - lo > 30) continue;
      ++light;
      if (!qvtest::colourDiffers(p, &after.rgba[i], 24)) ++kept;
    }
  }
  return {light, light == 0 ? 0.0 : static_cast<double>(kept) / static_cast<double>(light)};
}

// Share of the pixels inside a box of the 960 x 544 screen that differ by more than 30 in a channel
// between two pictures of the same size.
double changedShareIn(const qvtest::PngImage& a, const qvtest::PngImage& b, int x0, int y0, int x1, int y1) {
  if (a.width != b.width || a.height != b.height || a.width == 0) return 1.0;
  const int sx0 = x0 * static_cast<int>(a.width) / 960, sx1 = x1 * static_cast<int>(a.width) / 960;
  const int sy0 = y0 * static_cast<int>(a.height) / 544, sy1 = y1 * static_cast<int>(a.height) / 544;
  size_t changed = 0, all = 0;
  for (int y = sy0; y < sy1; ++y) {
    for (int x = sx0; x < sx1; ++x) {
      const size_t i = (static_cast<size_t>(y) * a.width + static_cast<size_t>(x)) * 4;
      ++all;
      if (qvtest::colourDiffers(&a.rgba[i], &b.rgba[i], 30)) ++changed;
    }
  }
  return all == 0 ? 1.0 : static_cast<double>(changed) / static_cast<double>(all);
}

class ShopRun : public qvtest::SavedGameTest {
 protected:
  // Heroes 1 to 4 in formation slots 0 to 3 (hero 1 suited to swords), 500 money, three of item 1 and
  // the camp menu's items, party, equipment and plan commands (system flags 0, 7, 8, 13), as the
  // sample's new game leaves them.
  void putSave() {
    qvtools::SaveImageSpec spec;
    spec.sceneMode = 3;
    spec.title = "Shopper";
    spec.leader = 1;
    spec.inventoryCount = 1;
    qvtest::addRosterHeroes(spec, 4);
    spec.counts32.push_back({kRoster + kWeaponMask, 0x1});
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
  const ShopShots shots{dir_.file("base.png"),      dir_.file("menu_back.png"),    dir_.file("merchant.png"),
                        dir_.file("shop_back.png"), dir_.file("count.png"),        dir_.file("weapons.png"),
                        dir_.file("empty.png"),     dir_.file("wheel.png"),        dir_.file("slots.png"),
                        dir_.file("equip_weapon.png"), dir_.file("equip_armour.png")};
  const qvtest::ToolResult r = runSaved("shop", shopScript(shots), 15000);
  ASSERT_EQ(r.status, 0) << r.err;
  // The world base as the save resumes it, against its reference.
  qvtest::PngImage base, menuBack, merchant, shopBack;
  ASSERT_TRUE(qvtest::readPng(shots.base, base)) << r.err;
  ASSERT_TRUE(qvtest::readPng(shots.menuBack, menuBack)) << r.err;
  ASSERT_TRUE(qvtest::readPng(shots.merchant, merchant)) << r.err;
  ASSERT_TRUE(qvtest::readPng(shots.shopBack, shopBack)) << r.err;
  // Back from the camp menu and from the shop, the key guide (bottom right) shows as it did before.
  for (const auto& [before, after, what] : {std::tuple{&base, &menuBack, "key guide after the camp menu"},
                                            std::tuple{&merchant, &shopBack, "key guide after the shop"}}) {
    const auto [light, kept] = guideKeptIn(*before, *after, 420, 514, 886, 540);
    EXPECT_GT(light, 1000u) << what << ": its letters before";
    EXPECT_GT(kept, 0.9) << what;
  }
  // The camp menu opened and closed from the key guide leaves the map where it stood: the cursor does not
  // move by itself (only its symbols' small motions differ).
  EXPECT_LT(changedShareIn(base, menuBack, 0, 100, 960, 440), 0.02) << "the map as the camp menu found it";
  EXPECT_TRUE(qvtest::matchesGolden(qvtest::shrinkPicture(base, 8), "world_base", 32, 0.1, dir_.file("world_base.png")));
  EXPECT_TRUE(inOrder(r.err, {"world base: world base ready", "main menu: open (mode 0)", "main menu: closed",
                              "world base: cursor on \"Merchant\"", "shop: open", "shop: item 1 chosen",
                              "shop: bought 2 x item 1 (money 500 -> 480, held 3 -> 5)", "shop: back at the wheel",
                              "shop: command 21", "equipment: open (mode 2, character 1)",
                              "equipment: 1 items for slot 0", "equipment: 1 items for slot 1", "shop: closed",
                              "main menu: open (mode 0)", "main menu: command 5", "main menu: command 15",
                              "main menu: save ended with result", "main menu: closed"}))
      << r.err;
  const qvtest::ToolResult dump = qvtest::runQvtool("save dump " + quoted(store() + "/data0001.sav"), dir_);
  EXPECT_EQ(dump.status, 0) << dump.out << dump.err;
  for (const char* line : {"money 480\n", "item 1 count 5\n"})
    EXPECT_NE(dump.out.find(line), std::string::npos) << line << dump.out;
  EXPECT_EQ(r.err.find("refused"), std::string::npos) << r.err;
  EXPECT_EQ(qvtest::unregisteredHookLines(r.err), "") << r.err;
  // The shop's wheel: the Buy icon (on the chosen plate, at 95, 139) is an orange purse with a gold coin
  // on it, the Sell icon (at 115, 200) gold coins over a light hand.
  {
    qvtest::PngImage wheel;
    ASSERT_TRUE(qvtest::readPng(shots.wheel, wheel)) << r.err;
    EXPECT_GT(qvtest::pixelsNear(wheel, 99, 143, 137, 181, 240, 140, 20, 30), 300u) << "the purse";
    EXPECT_GT(qvtest::pixelsNear(wheel, 99, 143, 137, 181, 250, 220, 40, 30), 60u) << "the purse's coin";
    EXPECT_GT(qvtest::pixelsNear(wheel, 119, 204, 157, 242, 250, 220, 40, 30), 80u) << "the coins";
    EXPECT_GT(qvtest::pixelsNear(wheel, 119, 204, 157, 242, 236, 228, 200, 30), 150u) << "the hand";
  }
  // The save slot list's scroll bar (its upper cap at 729 to 741, its top edge at y 76) shows a whole
  // light edge along the top of its cap, with no notch of another piece in it.
  {
    qvtest::PngImage slots;
    ASSERT_TRUE(qvtest::readPng(shots.slots, slots)) << r.err;
    const auto dim = [](const uint8_t* c) { return std::min({c[0], c[1], c[2]}) <= 180; };
    EXPECT_EQ(qvtest::pixelsWhere(slots, 729, 76, 741, 76.5, dim), 0u) << "the scroll bar cap's top edge";
  }
  // The buy list (at 32, 82): its weapons tab offers the sword in its first row; the fourth tab offers
  // nothing and says so there.
  {
    const auto white = [](const uint8_t* c) { return std::min({c[0], c[1], c[2]}) > 200; };
    qvtest::PngImage weapons, empty;
    ASSERT_TRUE(qvtest::readPng(shots.weapons, weapons)) << r.err;
    ASSERT_TRUE(qvtest::readPng(shots.empty, empty)) << r.err;
    EXPECT_GT(qvtest::pixelsWhere(weapons, 45, 108, 300, 140, white), 150u) << "the sword's row";
    EXPECT_LT(qvtest::pixelsWhere(weapons, 45, 150, 300, 180, white), 20u) << "one weapon on offer";
    EXPECT_GT(qvtest::pixelsWhere(empty, 45, 108, 300, 140, white), 150u) << "the empty list's words";
    // Above the list, the chosen category (weapons, the second tab, its cell from x 168 to 208) stands
    // on its lit plate, which shows on both sides of its icon rather than as a dot at its top left.
    const auto cyan = [](const uint8_t* c) { return c[0] < 90 && c[1] > 180 && c[2] > 200; };
    EXPECT_GT(qvtest::pixelsWhere(weapons, 163, 58, 174, 86, cyan), 80u) << "the chosen tab's plate, left of its icon";
    EXPECT_GT(qvtest::pixelsWhere(weapons, 200, 58, 211, 86, cyan), 80u) << "the chosen tab's plate, right of its icon";
  }
  // Buy and equip: the weapon slot's list (at 310, 83) offers the sword and the shield slot's the
  // shield, each in the list's first row.
  for (const std::string& shot : {shots.equipWeapon, shots.equipArmour}) {
    qvtest::PngImage list;
    ASSERT_TRUE(qvtest::readPng(shot, list)) << r.err;
    const auto white = [](const uint8_t* c) { return std::min({c[0], c[1], c[2]}) > 200; };
    EXPECT_GT(qvtest::pixelsWhere(list, 330, 100, 600, 140, white), 150u) << "the offered piece's row in " << shot;
  }
  // The count window (at 387, 191) marks its number with a yellow triangle pointing up above it (at
  // 479, 232) and one pointing down below it (at 479, 278): wider at the bottom, then at the top.
  qvtest::PngImage count;
  ASSERT_TRUE(qvtest::readPng(shots.count, count)) << r.err;
  const auto yellowRows = [&count](int x0, int y0, int y1) {
    size_t n = 0;
    for (int y = y0 * static_cast<int>(count.height) / 544; y < y1 * static_cast<int>(count.height) / 544; ++y)
      for (int x = x0 * static_cast<int>(count.width) / 960; x < (x0 + 16) * static_cast<int>(count.width) / 960; ++x) {
        const uint8_t* p = &count.rgba[(static_cast<size_t>(y) * count.width + static_cast<size_t>(x)) * 4];
        n += p[0] > 200 && p[1] > 170 && p[2] < 100 ? 1 : 0;
      }
    return n;
  };
  const size_t upTop = yellowRows(479, 232, 240), upBottom = yellowRows(479, 240, 248);
  const size_t downTop = yellowRows(479, 278, 286), downBottom = yellowRows(479, 286, 294);
  EXPECT_GT(upBottom, 20u) << "the mark above the count";
  EXPECT_LT(upTop * 10, upBottom * 7) << "it points up";
  EXPECT_GT(downTop, 20u) << "the mark below the count";
  EXPECT_LT(downBottom * 10, downTop * 7) << "it points down";
  // The total's row (y 296 .. 330): its figure stands right-aligned inside the window (right edge 574),
  // as far from that edge as the label from the left one: white letters before x 556, none after.
  const auto whiteIn = [&count](int x0, int x1) {
    size_t n = 0;
    for (int y = 296 * static_cast<int>(count.height) / 544; y < 330 * static_cast<int>(count.height) / 544; ++y)
      for (int x = x0 * static_cast<int>(count.width) / 960; x < x1 * static_cast<int>(count.width) / 960; ++x) {
        const uint8_t* p = &count.rgba[(static_cast<size_t>(y) * count.width + static_cast<size_t>(x)) * 4];
        n += std::min({p[0], p[1], p[2]}) > 200 ? 1 : 0;
      }
    return n;
  };
  EXPECT_GT(whiteIn(500, 556), 50u) << "the total's figure";
  EXPECT_EQ(whiteIn(556, 570), 0u) << "nothing of the total near the window's right edge";
  // Beside the list, the item's large picture (at 616, 159): the red draught in its round flask over the
  // shop (all of it dimmed behind the count window), not a plate of one colour.
  EXPECT_LT(qvtest::dominantColour(count, 620, 165, 850, 390, 24).share, 0.7) << "a picture, not a plate";
  const auto draught = [](const uint8_t* c) { return c[0] > 90 && c[0] > 2 * c[1] && c[0] > 2 * c[2]; };
  EXPECT_GT(qvtest::pixelsWhere(count, 640, 290, 830, 390, draught), 3000u) << "the potion's draught";
  // The money shows once, on the banner plate at the top right: no money window of the shop's own
  // stands right of the list's foot (its grey letters would be the only light there over the dark room).
  const auto grey = [](const uint8_t* c) { return std::min({c[0], c[1], c[2]}) > 90; };
  EXPECT_LT(qvtest::pixelsWhere(count, 500, 408, 700, 440, grey), 20u) << "a second money line";
  EXPECT_GT(qvtest::pixelsWhere(count, 800, 12, 900, 40, grey), 50u) << "the banner's money figure";
  // Behind the windows the shop's own room, not the world map: its wooden counter shows between the
  // count window and the item's picture.
  const auto wood = [](const uint8_t* c) { return c[0] > c[1] && c[1] > c[2] && c[0] > c[2] + 20; };
  const size_t counter = qvtest::pixelsWhere(count, 580, 320, 610, 380, wood);
  EXPECT_GT(counter * 10, qvtest::pixelsWhere(count, 580, 320, 610, 380, [](const uint8_t*) { return true; }) * 8)
      << "the shop's counter";
}

}  // namespace
