// The program on the sample data resumes a game saved at the entrance of dungeon 1, with hero 2 hurt
// and two recovery items in the bag. The corner mini map shows the explored floor around the leader;
// Start opens the full map (floor, grid, player icon, the fog cleared around the entrance, the name
// plate and the legend) and Cross closes it; the menu button then opens the camp menu, whose items
// screen uses a recovery item on hero 2. The script waits for log lines, never for a number of frames.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "GoldenPicture.h"
#include "HookLines.h"
#include "LogOrder.h"
#include "PngRead.h"
#include "RunQvtool.h"
#include "SavedGameRun.h"
#include "TempDir.h"

namespace {

using namespace qvtest::saveimg;
using qvtest::inOrder;

std::string mapScript(const std::string& cornerShot, const std::string& fullShot) {
  std::string s = qvtest::loadFromTitleInput();
  s += "wait dungeon: DungeonMain state 9\nwait dungeon enemy 0: appeared\n";
  s += "30 shot " + cornerShot + "\n";
  for (int f = 40; f <= 1500; f += 60) s += std::to_string(f) + " Start\n";
  s += "wait dungeon map: the full map is open\n";
  s += "40 shot " + fullShot + "\n50 Cross\nwait dungeon map: the full map is closed\n";
  // The camp menu, its first command (items), the first item on the second member.
  for (int f = 30; f <= 1500; f += 60) s += std::to_string(f) + " Triangle\n";
  s += "wait main menu: open (mode 0)\n70 Circle\nwait items: list open\n40 Circle\n";
  s += "80 Right\n120 Circle\nwait items: item 1 used on character 2\n";
  // Cancel out of the members, the items screen and the menu.
  for (int f = 60; f <= 1500; f += 40) s += std::to_string(f) + " Cross\n";
  s += "wait main menu: closed\n30 quit\n";
  return s;
}

// Pixels inside a box given in fractions of the picture for which `match` (r, g, b) holds.
template <typename Match>
size_t countIn(const qvtest::PngImage& p, float x0, float y0, float x1, float y1, Match match) {
  size_t n = 0;
  for (uint32_t y = static_cast<uint32_t>(y0 * p.height); y < static_cast<uint32_t>(y1 * p.height); ++y) {
    for (uint32_t x = static_cast<uint32_t>(x0 * p.width); x < static_cast<uint32_t>(x1 * p.width); ++x) {
      const uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
      if (match(px[0], px[1], px[2])) ++n;
    }
  }
  return n;
}

bool near(int v, int to, int within) { return v >= to - within && v <= to + within; }
// The maps' frames and plates: a light grey.
bool frameGrey(int r, int g, int b) { return r > 170 && g > 170 && b > 170 && r < 240 && near(r, g, 20) && near(g, b, 25); }
// The panel and the fog over what was never seen.
bool panelBlue(int r, int g, int b) { return near(r, 32, 20) && near(g, 45, 20) && near(b, 130, 25); }
// The floor where the fog is cleared: a much brighter blue.
bool floorBlue(int r, int g, int b) { return r < 110 && g > 90 && b > 180; }
bool white(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }

class DungeonMapRun : public qvtest::SavedGameTest {
 protected:
  // Heroes 1 and 2 in formation slots 0 and 1, hero 2 at 30 of 100 HP, two of item 1 in the bag and the
  // camp menu's items, party, equipment and plan commands unlocked (system flags 0, 7, 8, 13).
  void putSave() {
    qvtools::SaveImageSpec spec;
    spec.sceneMode = 7;
    spec.title = "Mapper";
    spec.roster = {{1, 4, "Ayla"}, {2, 4, "Corin"}};
    spec.leader = 1;
    spec.inventoryCount = 1;
    const uint32_t hero2 = kRoster + kRecordSize;
    spec.counts32 = {{kDungeonEntryWord, 1u << 16},
                     {kRoster + kFaceAndModel, 1u | (1u << 16)},
                     {hero2 + kFaceAndModel, 2u | (2u << 16)},
                     {hero2 + kBaseMaxHp, 100},
                     {hero2 + kHp, 30},
                     {kFormationSlots, 1u | (2u << 16)},
                     {kInventory, 1u | (2u << 16)},
                     {kSystemFlags, (1u << 0) | (1u << 7) | (1u << 8) | (1u << 13)}};
    const qvtest::ToolResult put = putImage(spec);
    ASSERT_EQ(put.status, 0) << put.err;
  }
};

TEST_F(DungeonMapRun, TheCornerMapAndTheFullMapShowThenTheCampMenuHealsTheHurtHero) {
  putSave();
  const std::string corner = dir_.file("corner.png");
  const std::string full = dir_.file("full.png");
  const qvtest::ToolResult r = runSaved("map", mapScript(corner, full), 12000);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(qvtest::unregisteredHookLines(r.err), "") << r.err;
  EXPECT_TRUE(inOrder(r.err, {"dungeon: DungeonMain state 9 (running)", "screenshot: wrote",
                              "dungeon map: preparing the full map", "dungeon map: the fog texture is built",
                              "dungeon map: the full map is open", "screenshot: wrote",
                              "dungeon map: the full map is closed", "main menu: open (mode 0)",
                              "items: list open (mode 0)", "items: item 1 used on character 2 (1 left; hp 30 -> ",
                              "main menu: closed"}))
      << r.err;
  // The recovery item raised hero 2's HP, never past its maximum.
  const size_t used = r.err.find("items: item 1 used on character 2 (1 left; hp 30 -> ");
  ASSERT_NE(used, std::string::npos) << r.err;
  int before = 0, after = 0, max = 0;
  ASSERT_EQ(std::sscanf(r.err.c_str() + used, "items: item 1 used on character 2 (1 left; hp %d -> %d of %d)", &before,
                        &after, &max),
            3);
  EXPECT_GT(after, before);
  EXPECT_LE(after, max);
  qvtest::PngImage cornerPicture, fullPicture;
  ASSERT_TRUE(qvtest::readPng(corner, cornerPicture)) << r.err;
  ASSERT_TRUE(qvtest::readPng(full, fullPicture)) << r.err;
  // The corner map's frame stands top left while the field runs and is gone under the full map.
  EXPECT_GT(countIn(cornerPicture, 0.0f, 0.0f, 0.13f, 0.23f, frameGrey), 2000u);
  EXPECT_LT(countIn(fullPicture, 0.0f, 0.0f, 0.13f, 0.23f, frameGrey), 200u);
  // The full map's panel: mostly the fog's blue, the floor cleared around the entrance where the
  // leader stood, the name plate above it and the legend's labels right of it.
  const size_t panel = countIn(fullPicture, 0.08f, 0.16f, 0.66f, 0.60f, panelBlue);
  EXPECT_GT(panel, static_cast<size_t>(0.5f * 0.58f * 0.44f * fullPicture.width * fullPicture.height)) << panel;
  EXPECT_GT(countIn(fullPicture, 0.08f, 0.16f, 0.66f, 0.60f, floorBlue), 300u);
  EXPECT_LT(countIn(cornerPicture, 0.08f, 0.16f, 0.66f, 0.60f, panelBlue), 1000u) << "no panel in the field";
  EXPECT_GT(countIn(fullPicture, 0.37f, 0.10f, 0.63f, 0.16f, frameGrey), 300u) << "name plate";
  EXPECT_GT(countIn(fullPicture, 0.69f, 0.20f, 0.95f, 0.70f, white), 500u) << "legend labels";
  // The legend's first icon, the player's cyan square, shows whole beside its label: no window frame
  // of the legend's own runs across the icons.
  EXPECT_GT(countIn(fullPicture, 0.625f, 0.194f, 0.825f, 0.375f,
                    [](int r, int g, int b) { return r < 100 && g > 200 && b > 200; }),
            300u)
      << "the legend's player icon";
  // The legend stands right of the panel: the light rim of the panel's right edge (at 871 of 1280)
  // shows along its length, not darkened under the legend's frame nor hidden by its icons.
  EXPECT_GT(countIn(fullPicture, 0.6797f, 0.2f, 0.6813f, 0.6f,
                    [](int r, int g, int b) { return near(r, 164, 16) && near(g, 164, 16) && near(b, 177, 16); }),
            static_cast<size_t>(fullPicture.height / 4))
      << "the panel's right edge";
  EXPECT_TRUE(qvtest::matchesGolden(qvtest::shrinkPicture(fullPicture, 8), "dungeon_full_map", 32, 0.1,
                                    dir_.file("dungeon_full_map.png")));
  for (const char* bad : {"did not load", "cannot be used", "refused", "never finished"})
    EXPECT_EQ(r.err.find(bad), std::string::npos) << bad << "\n" << r.err;
}

}  // namespace
