// The program on the sample data resumes a game saved inside dungeon 1: the save is put into the
// store by `qvtool save put`, loaded from the title, and the game opens the sample dungeon: its
// ground's markers are read, its collision is built (walls from the wall thread) with the leader on
// the floor, the field enemies stand at their markers, and DungeonMain reaches its running state. The
// leader then jumps under the floating chest, which opens in a burst of sparkles and gives its item,
// walks on to the save point (a floating crystal), whose prompt shows and whose Circle starts a save,
// and on into the field enemy, whose battle is won; back on the field the enemy is gone and the
// encounter-off effect runs its course. Other runs climb onto the ledge, and leave the cave through
// its exit for the world map. The scripts wait for log lines, never for a number of frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "GoldenPicture.h"
#include "HookLines.h"
#include "LogOrder.h"
#include "NewGameRun.h"
#include "PngRead.h"
#include "RunQvtool.h"
#include "SavedGameRun.h"
#include "TempDir.h"

namespace {

using namespace qvtest::saveimg;
using qvtest::inOrder;
using qvtest::loadFromTitleInput;
using qvtest::quoted;

constexpr int kSlot = 0;
constexpr uint32_t kHeroFaceAndModel = 4076;    // roster record 0: u16 face id, u16 model id
constexpr uint32_t kTreasureEntry0 = 878228;    // key, items drawn, three {item, count}

struct ResumeShots {
  std::string chest, sparkles, opened, save, afterBattle;
};

std::string resumeScript(const ResumeShots& shots) {
  std::string s = loadFromTitleInput();
  s += "wait dungeon: DungeonMain state 9\nwait dungeon enemy 0: appeared\n";
  // Ahead of the leader the chest floats: a picture of it and its shadow.
  s += "5 shot " + shots.chest + "\n";
  // Under the chest a jump bumps it open: a picture of its sparkles as the leader lands, and of the
  // opened chest.
  s += qvtest::caveChestInput("1 shot " + shots.sparkles + "\n20 shot " + shots.opened + "\n");
  // Walk to the save point (west of the entrance: right on the stick) until its prompt shows, and save there.
  s += "90-3000 LStickRight\nwait dungeon: guide prompt for RD_SAVE\n5 shot " + shots.save + "\n";
  // The first decide may only close the message of the chest's item.
  s += "10 Circle\n40 Circle\n70 Circle\nwait dungeon player: uses RD_SAVE\nwait save: the slot list is open for saving\n";
  for (int f = 30; f <= 1500; f += 20) s += std::to_string(f) + " Cross\n";
  s += "wait dungeon player: rebound\n";
  // The rebind keeps the leader by the save point: sweep enemy001's territory until its battle starts.
  s += qvtest::caveSweepToEnemyInput() + "wait battle: BattleMain starts\n";
  // The faster slimes bump the hero first and stay in its reach: combo presses through the turns, the
  // victory and the result screen.
  s += "wait player command for\n";
  for (int f = 10; f <= 6000; f += 12) s += std::to_string(f) + "-" + std::to_string(f + 3) + " Circle\n";
  s += "wait battle: ended (\nwait dungeon player: rebound\n20 shot " + shots.afterBattle + "\n";
  s += "wait dungeon: the encounter-off effect ends\n30 quit\n";
  return s;
}

// The sample's models show their vertex colours doubled by the default material (clipped at 255):
// the closed chest's front and sides. The cave's floor and walls are stone pictures, which show in
// many colours, none of them far from grey.
struct CaveColour {
  int r, g, b;
};
constexpr CaveColour kChestFront{210, 120, 48};
constexpr CaveColour kChestSide{244, 140, 56};
// Hero 1's face in the party status at the bottom: its skin and its brown hair.
constexpr CaveColour kLeaderSkin{240, 200, 160};
constexpr CaveColour kLeaderHair{112, 68, 36};
// The skinned figures show their texture's colours raised by the character channel, which the cave
// sets to 1.1 (a dungeon map's default) and the skinned programs alone apply.
constexpr CaveColour lit(int r, int g, int b) {
  return {(r * 11 + 5) / 10, (g * 11 + 5) / 10, (b * 11 + 5) / 10};
}
// The leader's own body, hero 1's figure, standing in front of the camera: its tunic (64, 96, 192 in
// the texture) from before, its cape (the tunic's blue darkened) from behind.
constexpr CaveColour kLeaderBody = lit(64, 96, 192);
constexpr CaveColour kLeaderCape = lit(51, 70, 136);
// The field enemy, a slime, its body in its texture's colour so raised: the toon programs take no
// light without a ramp of the model's own.
constexpr CaveColour kFieldEnemy = lit(48, 160, 64);
// The coins' faces under the cave's light, gold, and the darker band round each face's edge, which
// keeps the coins of a row apart.
constexpr CaveColour kCoinFace{228, 180, 36};
constexpr CaveColour kCoinRim{138, 110, 22};

bool caveIsNear(const uint8_t* px, CaveColour c, int tolerance) {
  return std::abs(px[0] - c.r) <= tolerance && std::abs(px[1] - c.g) <= tolerance && std::abs(px[2] - c.b) <= tolerance;
}

// Pixels within `tolerance` of the colour inside a box given in fractions of the picture.
size_t caveCountNear(const qvtest::PngImage& p, float x0, float y0, float x1, float y1, CaveColour c, int tolerance = 8) {
  size_t n = 0;
  for (uint32_t y = static_cast<uint32_t>(y0 * p.height); y < static_cast<uint32_t>(y1 * p.height); ++y) {
    for (uint32_t x = static_cast<uint32_t>(x0 * p.width); x < static_cast<uint32_t>(x1 * p.width); ++x)
      if (caveIsNear(&p.rgba[(static_cast<size_t>(y) * p.width + x) * 4], c, tolerance)) ++n;
  }
  return n;
}

// The field enemy's green, lit or in its toon shade: green well over red and blue.
size_t caveCountSlimeGreen(const qvtest::PngImage& p, float x0, float y0, float x1, float y1) {
  size_t n = 0;
  for (uint32_t y = static_cast<uint32_t>(y0 * p.height); y < static_cast<uint32_t>(y1 * p.height); ++y)
    for (uint32_t x = static_cast<uint32_t>(x0 * p.width); x < static_cast<uint32_t>(x1 * p.width); ++x) {
      const uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
      n += px[1] > px[0] + 50 && px[1] > px[2] + 50 ? 1 : 0;
    }
  return n;
}

// Pixels inside the box in a tint neither the cave's stone (greys, warm or violet) nor its chest
// (yellow or orange) has: only a burst's sparkles (pink, green, blue) count.
size_t caveCountTinted(const qvtest::PngImage& p, float x0, float y0, float x1, float y1) {
  size_t n = 0;
  for (uint32_t y = static_cast<uint32_t>(y0 * p.height); y < static_cast<uint32_t>(y1 * p.height); ++y) {
    for (uint32_t x = static_cast<uint32_t>(x0 * p.width); x < static_cast<uint32_t>(x1 * p.width); ++x) {
      const uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
      const int r = px[0], g = px[1], b = px[2];
      if (g - std::max(r, b) > 25 || b - std::max(r, g) > 30 || std::min(r, b) - g > 50) ++n;
    }
  }
  return n;
}

// The lit stone of the cave's floor (or walls) inside the box: the share of its pixels that are a
// stone grey, neither dark nor bright nor strongly tinted, and how many colours they come in (a
// floor drawn without its picture is one colour).
struct CaveStone {
  double share = 0;
  size_t colours = 0;
  double level = 0;  // the mean of (r + g + b) / 3
};
CaveStone caveStone(const qvtest::PngImage& p, float x0, float y0, float x1, float y1) {
  CaveStone out;
  size_t n = 0, stone = 0;
  std::set<uint32_t> colours;
  for (uint32_t y = static_cast<uint32_t>(y0 * p.height); y < static_cast<uint32_t>(y1 * p.height); ++y)
    for (uint32_t x = static_cast<uint32_t>(x0 * p.width); x < static_cast<uint32_t>(x1 * p.width); ++x, ++n) {
      const uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
      const int lo = std::min({px[0], px[1], px[2]}), hi = std::max({px[0], px[1], px[2]});
      if (lo >= 45 && hi <= 215 && hi - lo < 60) {
        ++stone;
        colours.insert(static_cast<uint32_t>(px[0] << 16 | px[1] << 8 | px[2]));
      }
      out.level += (px[0] + px[1] + px[2]) / 3.0;
    }
  if (n > 0) {
    out.share = static_cast<double>(stone) / static_cast<double>(n);
    out.level /= static_cast<double>(n);
  }
  out.colours = colours.size();
  return out;
}

// The box shows the lit stone floor: nearly all of it stone, in many colours.
void expectCaveFloor(const qvtest::PngImage& p, float x0, float y0, float x1, float y1, const char* what, double share = 0.9) {
  const CaveStone floor = caveStone(p, x0, y0, x1, y1);
  EXPECT_GT(floor.share, share) << what;
  EXPECT_GT(floor.colours, 60u) << what << ": its stone picture, not one flat colour";
}

size_t caveBoxArea(const qvtest::PngImage& p, float x0, float y0, float x1, float y1) {
  return static_cast<size_t>((x1 - x0) * p.width) * static_cast<size_t>((y1 - y0) * p.height);
}

// Hero 1's figure stands in the box around it: its clothes (tunic or cape) cover a part of it, but not
// all of it, as a card in one flat colour would.
void expectLeaderFigure(const qvtest::PngImage& p, float x0, float y0, float x1, float y1, const char* what) {
  const size_t clothes = caveCountNear(p, x0, y0, x1, y1, kLeaderBody) +
                         caveCountNear(p, x0, y0, x1, y1, kLeaderCape);
  const size_t box = caveBoxArea(p, x0, y0, x1, y1);
  EXPECT_GT(clothes, box / 12) << what;
  EXPECT_LT(clothes, box * 3 / 4) << what << ": a figure, not a flat card";
}

// Hero 1's painted face in the party status: its skin and its brown hair each take a part of the box.
void expectLeaderFace(const qvtest::PngImage& p) {
  const size_t box = caveBoxArea(p, 0.40f, 0.84f, 0.52f, 0.97f);
  EXPECT_GT(caveCountNear(p, 0.40f, 0.84f, 0.52f, 0.97f, kLeaderSkin, 12), box / 12) << "the leader's face: its skin";
  EXPECT_GT(caveCountNear(p, 0.40f, 0.84f, 0.52f, 0.97f, kLeaderHair, 12), box / 30) << "the leader's face: its hair";
}

class DungeonResumeRun : public qvtest::SavedGameTest {
 protected:
  // With `at` (x, y, z, yaw) the save records the leader's spot in the dungeon; without it the spot is
  // the origin, where the entrance is.
  void putDungeonSave(const std::vector<float>& at = {}) {
    qvtools::SaveImageSpec spec;
    spec.sceneMode = 7;
    spec.title = "Delver";
    spec.roster = {{1, 4, "Ayla"}};
    spec.leader = 1;
    // Hero 1 wears its face and model 1 and stands in formation slot 0; the visit's first chest
    // rolled one of item 1 (treasure key 1001), as entering the cave records it.
    spec.counts32 = {{kDungeonEntryWord, 1u << 16},  {kHeroFaceAndModel, 1u | (1u << 16)}, {kFormationSlots, 1},
                     {kTreasureEntry0, 1001},        {kTreasureEntry0 + 4, 1},             {kTreasureEntry0 + 8, 1},
                     {kTreasureEntry0 + 12, 1}};
    qvtest::armRosterHero(spec, 0, 1, 300);
    qvtest::putLeaderSpot(spec, at.data(), at.size());
    const qvtest::ToolResult put = putImage(spec, kSlot);
    ASSERT_EQ(put.status, 0) << put.err;
  }
};

TEST_F(DungeonResumeRun, ASaveInsideDungeonOneOpensTheSampleDungeonWithItsMarkers) {
  putDungeonSave();
  const std::string chest = dir_.file("chest.png");
  const std::string opened = dir_.file("opened.png");
  const std::string sparkles = dir_.file("sparkles.png");
  const std::string save = dir_.file("save.png");
  const std::string afterBattle = dir_.file("after-battle.png");
  const qvtest::ToolResult r = runSaved("resume", resumeScript({chest, sparkles, opened, save, afterBattle}), 30000);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(qvtest::unregisteredHookLines(r.err), "") << r.err;
  EXPECT_TRUE(inOrder(r.err, {"rpg core: ready with 68 units",
                              "scene flow: the loaded game resumes by scene mode 7",
                              "rpg world: loading collision model \"/MODEL/DUNGEON/MAP/0001/001/col_ground.ism2\"",
                              "rpg core: entered dungeon 1 part 0 resuming a save",
                              "dungeon: DungeonMain state 2",
                              "dungeon: DungeonMain state 4",
                              "dungeon map: dungeon 1 markers: save 1, entrance 2, exit 2, location 1, warp 2, flag 1; "
                              "8 placements",
                              "dungeon: DungeonMain state 5",
                              "dungeon: DungeonMain state 7",
                              "dungeon map: 2 field enemies placed",
                              "dungeon: DungeonMain state 8",
                              "dungeon: DungeonMain state 9 (running)"}))
      << r.err;
  // A jump under the chest opens it once and hands over the item its visit rolled.
  EXPECT_TRUE(inOrder(r.err, {"dungeon: DungeonMain state 9 (running)", "dungeon: message \"#Icon[",
                              "]Healing Potion!\"", "dungeon: item 1 x1 received",
                              "dungeon objects: treasure 1 opened", "screenshot: wrote",
                              "dungeon: guide prompt for RD_SAVE"}))
      << r.err;
  {
    // One bump opens it once: the push-out runs many times a frame, yet the jump that opened the
    // chest lands without opening it again (a later jump under it may).
    const size_t opened = r.err.find("dungeon objects: treasure 1 opened");
    ASSERT_NE(opened, std::string::npos) << r.err;
    const size_t landed = r.err.find("dungeon player: lands", opened);
    ASSERT_NE(landed, std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(opened, landed - opened).find("opened again"), std::string::npos) << r.err;
  }
  // The save point's prompt, the save it starts, then the touched enemy's battle.
  EXPECT_TRUE(inOrder(r.err, {"dungeon: DungeonMain state 9 (running)", "dungeon: guide prompt for RD_SAVE",
                              "dungeon player: uses RD_SAVE", "save: the slot list is open for saving",
                              "dungeon collision: field enemy", "battle: BattleMain starts"}))
      << r.err;
  // The battle is won, and back on the field the touched enemy is gone: the field script flattens it
  // away while the encounter-off effect follows the leader for its grace period.
  EXPECT_TRUE(inOrder(r.err, {"battle: BattleMain starts", "battle: Ayla's combo reaches",
                              "battle: Ayla attacks (combo 1)", "battle: every enemy is down", "battle: ended (victory)",
                              "dungeon enemy 0: defeated; the field script takes it", "dungeon enemy 0: vanished"}))
      << r.err;
  EXPECT_TRUE(inOrder(r.err, {"battle: ended (victory)", "dungeon: the encounter-off effect runs",
                              "dungeon: the encounter-off effect ends"}))
      << r.err;
  {
    const size_t won = r.err.find("info: battle: ended (victory)");
    ASSERT_NE(won, std::string::npos) << r.err;
    const std::string after = r.err.substr(won, r.err.find("info: dungeon enemy 0: vanished", won) - won);
    EXPECT_EQ(after.find("dungeon enemy 0: appeared"), std::string::npos) << after;
    EXPECT_EQ(after.find("dungeon collision: field enemy"), std::string::npos) << after;
  }
  // The save mode's end rebinds the leader where it stood, by the save point at (-5, 0, 2), not
  // at the entrance.
  {
    const size_t at = r.err.find("dungeon player: rebound at (");
    ASSERT_NE(at, std::string::npos) << r.err;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ASSERT_EQ(std::sscanf(r.err.c_str() + at, "dungeon player: rebound at (%f, %f, %f)", &x, &y, &z), 3);
    EXPECT_LT(std::hypot(x + 5.0f, z - 2.0f), 3.0f) << r.err.substr(at, 80);
  }
  // The collision builds before the field resumes: part 1 has no wall model, so the wall thread
  // rims the ground's open edges and collects the steep bank and the climbable faces; each face is
  // linked over its diagonal, the lower one with an exit to the ledge above and the strip below, the
  // raised one with an exit to the platform above; the crawl passage
  // and the rope come from their node pairs.
  EXPECT_TRUE(inOrder(r.err, {"dungeon: DungeonMain state 2",
                              "dungeon collision: 4 climbable face(s), 2 top and 1 bottom exit(s)",
                              "dungeon collision: wall thread started on 24 ground triangles",
                              "dungeon collision: wall thread: 22 open edges, 44 wall triangles, jump set 6",
                              "dungeon collision: 1 crawl passage(s)", "dungeon collision: 1 rope(s)",
                              "dungeon collision: built: ground 24, wall 44, roof 0, camera 14, jump 6, colours 24",
                              "dungeon collision: leader on the floor at (0.00, 0.00, 0.00)",
                              "dungeon: DungeonMain state 5"}))
      << r.err;
  EXPECT_EQ(r.err.find("stand-in"), std::string::npos) << "the dungeon replaced the stand-in";
  // While the map is closed the explored area around the leader is marked for the maps' fog.
  EXPECT_NE(r.err.find("dungeon map: marking the explored area from (0.0, 0.0), view"), std::string::npos) << r.err;
  // The chest floats ahead of the entrance, drawn from its shared model, with its blob shadow on
  // the floor below it.
  EXPECT_TRUE(inOrder(r.err, {"dungeon objects: drawn: 1 treasure(s), 5 coin(s), 0 ex-coin(s), 2 of the break group",
                              "screenshot: wrote"}))
      << r.err;
  qvtest::PngImage picture;
  ASSERT_TRUE(qvtest::readPng(chest, picture)) << r.err;
  EXPECT_GT(caveCountNear(picture, 0.61f, 0.07f, 0.74f, 0.23f, kChestFront) +
                caveCountNear(picture, 0.61f, 0.07f, 0.74f, 0.23f, kChestSide),
            4000u)
      << "the chest against the dark";
  EXPECT_LT(caveStone(picture, 0.62f, 0.53f, 0.70f, 0.555f).level, 0.85 * caveStone(picture, 0.62f, 0.58f, 0.70f, 0.605f).level)
      << "its shadow, darker than the floor in front of it";
  // The camera stands behind the leader (at the bottom of the picture) over the floor, which shows
  // lit by the cave's light beside the leader and ahead of it.
  expectCaveFloor(picture, 0.20f, 0.80f, 0.40f, 0.98f, "the floor beside the leader");
  expectCaveFloor(picture, 0.52f, 0.60f, 0.72f, 0.78f, "the floor ahead of the leader");
  // The leader stands at the entrance in front of the camera, in the middle of the picture, where the
  // camera aims: its figure stands centred on the unit's place.
  expectLeaderFigure(picture, 0.43f, 0.43f, 0.58f, 0.69f, "the leader");
  // The leader's face in the status; ahead on the floor stand enemy001 at its home (0, 0, 6) and the
  // row of coins to the east (on the left).
  expectLeaderFace(picture);
  // (The slime's body takes only part of its box, and the leader's raised sword stands over it.)
  EXPECT_GT(caveCountSlimeGreen(picture, 0.42f, 0.32f, 0.51f, 0.46f), caveBoxArea(picture, 0.42f, 0.32f, 0.51f, 0.46f) / 12)
      << "the field enemy";
  EXPECT_GT(caveCountNear(picture, 0.22f, 0.35f, 0.33f, 0.51f, kCoinFace), caveBoxArea(picture, 0.22f, 0.35f, 0.33f, 0.51f) / 10)
      << "the coins' faces";
  EXPECT_GT(caveCountNear(picture, 0.22f, 0.35f, 0.33f, 0.51f, kCoinRim), caveBoxArea(picture, 0.22f, 0.35f, 0.33f, 0.51f) / 20)
      << "the coins' rims";
  // Just after the chest opened the leader, which turns as it runs west, stands under it: the chest's
  // blob shadow lies on the floor before the camera, above the party's panel.
  qvtest::PngImage openedPicture;
  ASSERT_TRUE(qvtest::readPng(opened, openedPicture)) << r.err;
  EXPECT_LT(caveStone(openedPicture, 0.53f, 0.67f, 0.61f, 0.72f).level, 0.85 * caveStone(openedPicture, 0.53f, 0.74f, 0.61f, 0.79f).level)
      << "the opened chest's shadow under the leader, darker than the floor before it";
  // The message of the chest's item begins with the icon of the item's kind, a green tile left of its
  // name in the window.
  {
    size_t icon = 0;
    const auto w = openedPicture.width, h = openedPicture.height;
    for (auto y = static_cast<uint32_t>(0.47f * h); y < static_cast<uint32_t>(0.525f * h); ++y)
      for (auto x = static_cast<uint32_t>(0.41f * w); x < static_cast<uint32_t>(0.445f * w); ++x) {
        const uint8_t* px = &openedPicture.rgba[(static_cast<size_t>(y) * w + x) * 4];
        icon += px[1] > px[0] + 100 && px[1] > px[2] + 60 ? 1 : 0;
      }
    EXPECT_GT(icon, 300u) << "the item's icon in its message";
  }
  // Just after the chest opened, its burst's sparkles fly around it against the dark.
  qvtest::PngImage sparklesPicture;
  ASSERT_TRUE(qvtest::readPng(sparkles, sparklesPicture)) << r.err;
  EXPECT_GE(caveCountTinted(sparklesPicture, 0.5f, 0.0f, 0.8f, 0.23f), 8u) << "the opening's sparkles";
  // By the save point, whose prompt shows: the leader has turned west toward it (beside the camera's
  // view north), the field enemy stands ahead in its territory.
  qvtest::PngImage savePicture;
  ASSERT_TRUE(qvtest::readPng(save, savePicture)) << r.err;
  EXPECT_GT(caveCountNear(savePicture, 0.15f, 0.25f, 0.40f, 0.50f, kFieldEnemy), 500u) << "the field enemy";
  expectLeaderFace(savePicture);
  {
    // Walking across the view the leader shows its side, a body with depth: its tunic and cape still
    // cover a good part of what they cover from behind, not a card seen on its edge.
    const size_t side = caveCountNear(savePicture, 0.44f, 0.40f, 0.56f, 0.72f, kLeaderBody) +
                        caveCountNear(savePicture, 0.44f, 0.40f, 0.56f, 0.72f, kLeaderCape);
    const size_t back = caveCountNear(picture, 0.44f, 0.40f, 0.56f, 0.72f, kLeaderBody) +
                        caveCountNear(picture, 0.44f, 0.40f, 0.56f, 0.72f, kLeaderCape);
    EXPECT_GT(side, back / 5) << "the leader's side: " << side << ", its back: " << back;
  }
  {
    // Five frames into its opening the prompt's word already shows, light in the fading box.
    size_t light = 0;
    const auto w = savePicture.width, h = savePicture.height;
    for (auto y = static_cast<uint32_t>(0.745f * h); y < static_cast<uint32_t>(0.78f * h); ++y)
      for (auto x = static_cast<uint32_t>(0.495f * w); x < static_cast<uint32_t>(0.535f * w); ++x) {
        const uint8_t* px = &savePicture.rgba[(static_cast<size_t>(y) * w + x) * 4];
        light += std::min({px[0], px[1], px[2]}) > 150 ? 1 : 0;
      }
    EXPECT_GT(light, 40u) << "the prompt's text";
  }
  // After the battle won on the field the cave's floor shows again, lit by its light, beside the
  // leader back where it fought.
  qvtest::PngImage afterPicture;
  ASSERT_TRUE(qvtest::readPng(afterBattle, afterPicture)) << r.err;
  expectCaveFloor(afterPicture, 0.62f, 0.56f, 0.95f, 0.78f, "the lit floor after the battle");
  // Walking there with the stick left the camera at its distance: the leader stands before it as
  // small as at the entrance, not filling a third of the picture.
  EXPECT_LT(caveCountNear(afterPicture, 0.0f, 0.0f, 1.0f, 1.0f, kLeaderBody),
            caveBoxArea(afterPicture, 0.0f, 0.0f, 1.0f, 1.0f) / 10)
      << "the leader close before the camera";
  for (const char* bad : {"did not load", "cannot be used", "refused", "no body model", "never finished"})
    EXPECT_EQ(r.err.find(bad), std::string::npos) << bad << "\n" << r.err;
}

// A game saved on the cave's strip in front of the climbable face resumes there, the camera behind
// the leader looking north; stick up walks north into the face until the leader takes hold, climbs it
// and gets over its top onto the ledge. `approach` is the input that brings the leader to take hold.
std::string climbScript(const std::string& shot, const std::string& approach = "30-3000 LStickUp\n") {
  std::string s = loadFromTitleInput();
  s += "wait dungeon: DungeonMain state 9\nwait dungeon player: in control\n";
  s += approach + "wait dungeon player: climbs a wall\n";
  s += "40 shot " + shot + "\n41-3000 LStickUp\nwait dungeon player: is on foot again\n10 quit\n";
  return s;
}

TEST_F(DungeonResumeRun, AGameSavedBeforeTheClimbableFaceResumesThereAndTheLeaderClimbsOntoTheLedge) {
  putDungeonSave({7.0f, 0.0f, 18.8f, 0.0f});
  const std::string shot = dir_.file("climb.png");
  const qvtest::ToolResult r = runSaved("climb", climbScript(shot), 12000);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(qvtest::unregisteredHookLines(r.err), "") << r.err;
  EXPECT_TRUE(inOrder(r.err, {"rpg core: entered dungeon 1 part 0 resuming a save",
                              "dungeon map: the party arrives at (7.00, 0.00, 18.80)",
                              "dungeon: DungeonMain state 9 (running)", "dungeon player: climbs a wall at (7.00, 0.00, ",
                              "screenshot: wrote", "dungeon player: is on foot again at ("}))
      << r.err;
  // Taken hold below the ledge at z = 20, off on top of it.
  float x = 0.0f, y = 0.0f, z = 0.0f;
  const size_t hold = r.err.find("dungeon player: climbs a wall at (");
  ASSERT_NE(hold, std::string::npos);
  ASSERT_EQ(std::sscanf(r.err.c_str() + hold, "dungeon player: climbs a wall at (%f, %f, %f)", &x, &y, &z), 3);
  EXPECT_NEAR(y, 0.0f, 0.05f);
  EXPECT_LT(z, 20.0f);
  const size_t off = r.err.find("dungeon player: is on foot again at (");
  ASSERT_NE(off, std::string::npos);
  ASSERT_EQ(std::sscanf(r.err.c_str() + off, "dungeon player: is on foot again at (%f, %f, %f)", &x, &y, &z), 3);
  EXPECT_NEAR(y, 2.0f, 0.05f) << "on the ledge";
  EXPECT_GT(z, 20.0f);
  // Hanging on the face, the camera faces the wall from the leader's side: the climbing leader stands
  // in the middle of the picture against the face, the floor it left below.
  qvtest::PngImage picture;
  ASSERT_TRUE(qvtest::readPng(shot, picture)) << r.err;
  expectLeaderFigure(picture, 0.43f, 0.35f, 0.59f, 0.63f, "the climbing leader");
  expectCaveFloor(picture, 0.70f, 0.78f, 0.98f, 0.98f, "the floor below", 0.5);
}

// A game saved on the ledge before the face that hangs above it (from y 3 to 5 at z = 26) resumes
// there facing it: standing still, the leader jumps up to take hold, then stick up climbs the face and
// over its top onto the platform above.
TEST_F(DungeonResumeRun, AGameSavedUnderTheRaisedFaceResumesThereAndTheLeaderJumpsToItAndClimbsOver) {
  putDungeonSave({6.0f, 2.0f, 25.2f, 0.0f});
  const std::string shot = dir_.file("raised.png");
  const qvtest::ToolResult r = runSaved("raised", climbScript(shot, ""), 12000);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(qvtest::unregisteredHookLines(r.err), "") << r.err;
  // Under the player's control the leader takes hold at once, where it stands.
  EXPECT_TRUE(inOrder(r.err, {"dungeon map: the party arrives at (6.00, 2.00, 25.20)", "dungeon player: in control",
                              "dungeon player: climbs a wall at (6.00, 2.00, ", "screenshot: wrote",
                              "dungeon player: is on foot again at ("}))
      << r.err;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  const size_t off = r.err.find("dungeon player: is on foot again at (");
  ASSERT_NE(off, std::string::npos);
  ASSERT_EQ(std::sscanf(r.err.c_str() + off, "dungeon player: is on foot again at (%f, %f, %f)", &x, &y, &z), 3);
  EXPECT_NEAR(y, 5.0f, 0.05f) << "on the platform above the face";
  EXPECT_GT(z, 26.0f);
}

// A game saved west of the save point (-5, 0, 2), in the open field north of the crawl passage
// (crawlB01 at (-7, 0, 2)), facing south, the camera behind the leader. Decide there swings, and the
// swing ends by the frames the program runs (the leader's motions advance in the field's event-object
// list); stick up walks on, away from the camera, into the passage, and the leader crawls through it
// and comes out at its south end. The camera then looks back north along it: right walks east, down
// (toward the camera) north, to the save point, whose prompt shows; the camp menu opened there keeps
// its save command, and the system level saves to the second slot, with neither the prompt nor the
// party's panels under the menu or the slot list. Back in the field both show again.
std::string fieldScript(const std::string& menuShot, const std::string& listShot, const std::string& backShot) {
  std::string s = loadFromTitleInput();
  s += "wait dungeon: DungeonMain state 9\nwait dungeon player: in control\n";
  s += "20 Circle\nwait dungeon player: swings at (\nwait dungeon player: the swing ends\n";
  s += "10-600 LStickUp\nwait dungeon player: crawls into a passage\nwait dungeon player: is on foot again\n";
  s += "10-38 LStickRight\n39-1500 LStickDown\nwait dungeon: guide prompt for RD_SAVE\n";
  s += "30 Triangle\nwait main menu: open (mode 0)\n60 shot " + menuShot + "\n90 Up\n150 Circle\n";
  s += "wait main menu: command 5\n70 Circle\nwait save: the slot list is open for saving\n40 shot " + listShot + "\n";
  s += "60 Down\n90 Circle\nwait save: slot 2 written\nwait main menu: save ended\n30 Cross\n70 Cross\n";
  s += "wait main menu: closed\nwait dungeon player: rebound\nwait dungeon: guide prompt for RD_SAVE\n30 shot " + backShot + "\n40 quit\n";
  return s;
}

TEST_F(DungeonResumeRun, DecideSwingsInTheOpenFieldTheLeaderCrawlsThroughAndSavesFromTheCampMenuAtTheSavePoint) {
  putDungeonSave({-8.0f, 0.0f, 5.0f, 3.14159265f});
  const std::string menu = dir_.file("menu.png");
  const std::string list = dir_.file("list.png");
  const std::string back = dir_.file("back.png");
  const qvtest::ToolResult r = runSaved("field", fieldScript(menu, list, back), 20000);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(inOrder(r.err, {"dungeon: DungeonMain state 9 (running)", "dungeon player: in control",
                              "dungeon player: swings at (", "dungeon player: the swing ends",
                              "dungeon player: crawls into a passage", "dungeon player: is on foot again",
                              "dungeon: guide prompt for RD_SAVE", "main menu: open (mode 0)",
                              "save: the slot list is open for saving", "save: slot 2 written", "main menu: closed",
                              "dungeon player: rebound"}))
      << r.err;
  // Out at the passage's south end, 1.5 past crawlA01 at (-7, 0, -4).
  const size_t out = r.err.find("dungeon player: is on foot again at (");
  ASSERT_NE(out, std::string::npos) << r.err;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  ASSERT_EQ(std::sscanf(r.err.c_str() + out, "dungeon player: is on foot again at (%f, %f, %f)", &x, &y, &z), 3);
  EXPECT_NEAR(x, -7.0f, 0.1f);
  EXPECT_NEAR(z, -5.5f, 0.1f);
  for (const char* bad : {"did not load", "cannot be used", "refused", "never finished"})
    EXPECT_EQ(r.err.find(bad), std::string::npos) << bad << "\n" << r.err;
  qvtest::PngImage menuPicture, listPicture, backPicture;
  ASSERT_TRUE(qvtest::readPng(menu, menuPicture)) << r.err;
  ASSERT_TRUE(qvtest::readPng(list, listPicture)) << r.err;
  ASSERT_TRUE(qvtest::readPng(back, backPicture)) << r.err;
  // The party's panels (the leader's face at the bottom) show in the field, not under the menu or
  // the slot list.
  expectLeaderFace(backPicture);
  for (const qvtest::PngImage* p : {&menuPicture, &listPicture})
    EXPECT_LT(caveCountNear(*p, 0.40f, 0.84f, 0.52f, 0.97f, kLeaderSkin, 12), caveBoxArea(*p, 0.40f, 0.84f, 0.52f, 0.97f) / 20)
        << "no party panel under the menu";
}

// A game saved at the cave's entrance resumes there. East of it the location's event plays as a
// dungeon scene, its line over the message band without the party's panels, and walks the leader two
// units east, where it stays. South of the entrance lies the exit. Its prompt starts on "no", so a
// plain decide stays in the cave; up and decide leave it for the world map.
std::string exitScript(const std::string& sceneShot, const std::string& promptShot, const std::string& worldShot) {
  std::string s = loadFromTitleInput();
  s += "wait dungeon: DungeonMain state 9\nwait dungeon player: in control\n";
  s += "30-3000 LStickLeft\nwait events: line of -1 (name 1): The air turns cold here.\n20 shot " + sceneShot + "\n";
  s += "wait event 3: the script has ended\nwait dungeon player: rebound\n";
  // From where the event left the leader, (6, 0, 1), south-west straight at the exit (0, 0, -5).
  s += "10-150 LStickDown LStickRight\n";
  s += qvtest::caveExitInput() + "wait dungeon: guide prompt for RD_OUT\n10 Circle\n";
  s += "wait dungeon player: exit prompt open\n30 shot " + promptShot + "\n40 Circle\n";
  s += "wait dungeon player: exit prompt answered no\nwait dungeon: guide prompt for RD_OUT\n10 Circle\n";
  s += "wait dungeon player: exit prompt open\n40 Up\n70 Circle\n";
  s += "wait scene: dungeon 1 left\nwait world base: world base ready\n20 shot " + worldShot + "\n30 quit\n";
  return s;
}

TEST_F(DungeonResumeRun, TheExitPromptStartsOnNoAndItsYesLeavesTheCaveForTheWorldMap) {
  putDungeonSave();
  const std::string scene = dir_.file("scene.png");
  const std::string prompt = dir_.file("prompt.png");
  const std::string world = dir_.file("world.png");
  const qvtest::ToolResult r = runSaved("exit", exitScript(scene, prompt, world), 16000);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(qvtest::unregisteredHookLines(r.err), "") << r.err;
  // The event's walk stands: the leader is rebound where the scene left it, two units east.
  {
    EXPECT_TRUE(inOrder(r.err, {"events: dungeon scene slot 0 leaves the scene at (", "event 3: the script has ended",
                                "dungeon player: rebound at ("}))
        << r.err;
    const size_t at = r.err.find("dungeon player: rebound at (");
    ASSERT_NE(at, std::string::npos) << r.err;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ASSERT_EQ(std::sscanf(r.err.c_str() + at, "dungeon player: rebound at (%f, %f, %f)", &x, &y, &z), 3);
    EXPECT_NEAR(x, 6.0f, 0.2f) << r.err.substr(at, 80);
    EXPECT_NEAR(z, 1.0f, 0.2f) << r.err.substr(at, 80);
  }
  // During the scene the party's panels are gone from under the message band.
  {
    qvtest::PngImage picture;
    ASSERT_TRUE(qvtest::readPng(scene, picture)) << r.err;
    EXPECT_LT(caveCountNear(picture, 0.40f, 0.84f, 0.52f, 0.97f, kLeaderSkin, 12), caveBoxArea(picture, 0.40f, 0.84f, 0.52f, 0.97f) / 20)
        << "no party panel under the scene's message band";
  }
  EXPECT_TRUE(inOrder(r.err, {"dungeon: DungeonMain state 9 (running)", "dungeon: guide prompt for RD_OUT_DUNGEON",
                              "dungeon player: uses RD_OUT_DUNGEON", "dungeon player: exit prompt open",
                              "dungeon player: exit prompt answered no", "dungeon player: exit prompt open",
                              "dungeon player: exit prompt answered yes", "dungeon: leaving through exit 0",
                              "scene: dungeon 1 left", "scene: world base", "world base: world base ready"}))
      << r.err;
  // Each change once (the input script's own lines quote what it waits for).
  for (const char* once : {"info: scene: dungeon 1 left", "info: dungeon: leaving through exit", "info: scene: world base"})
    EXPECT_EQ(r.err.find(once), r.err.rfind(once)) << once << "\n" << r.err;
  // The prompt starts on "No": its answer is lit, "Yes" above it is not.
  {
    qvtest::PngImage picture;
    ASSERT_TRUE(qvtest::readPng(prompt, picture)) << r.err;
    constexpr CaveColour kLitAnswer{50, 90, 240};
    EXPECT_GT(caveCountNear(picture, 0.46f, 0.535f, 0.54f, 0.57f, kLitAnswer, 20), caveBoxArea(picture, 0.46f, 0.535f, 0.54f, 0.57f) / 2)
        << "the lit \"No\"";
    EXPECT_LT(caveCountNear(picture, 0.46f, 0.475f, 0.54f, 0.515f, kLitAnswer, 20), 50u) << "the plain \"Yes\"";
  }
  // The prompt's box over the cave, and the world map after it: pictures that show something.
  for (const std::string& shot : {prompt, world}) {
    qvtest::PngImage picture;
    ASSERT_TRUE(qvtest::readPng(shot, picture)) << r.err;
    ASSERT_GT(picture.width, 0u);
    EXPECT_GT(qvtest::differingFromCorner(picture, 8).pixels, static_cast<size_t>(picture.width) * picture.height / 20)
        << shot;
  }
}

// A game saved on the cave's floor by the warp circle, facing up the cave (+z): ahead stand the circle,
// the rope over the chasm between its two posts, and the ledge with the second circle. Decide at the
// circle takes the leader to the second one, where it looks back down the cave, the dungeon's exit
// mark in the distance. The maps' north is the way the unturned full map's top lies, the cave's mouth
// with its exit: the full map's marker points up, and the corner map, which turns with the camera,
// turns its marker along, down while the camera looks up the cave and up when it looks back.
std::string warpScript(const std::string& viewShot, const std::string& arrivedShot, const std::string& fullShot) {
  std::string s = loadFromTitleInput();
  s += "wait dungeon: DungeonMain state 9\nwait dungeon player: in control\n30 shot " + viewShot + "\n";
  s += "40-3000 LStickUp\nwait dungeon: guide prompt for RD_WARP\n10 Circle\n";
  s += "wait dungeon player: warped to (\n60 shot " + arrivedShot + "\n";
  for (int f = 70; f <= 1500; f += 60) s += std::to_string(f) + " Start\n";
  s += "wait dungeon map: the full map is open\n40 shot " + fullShot + "\n50 quit\n";
  return s;
}

// The warp circles in their own colours: the ring of light, the stone round it, the blue crystals.
constexpr CaveColour kWarpRing{192, 248, 255};
constexpr CaveColour kWarpStone{168, 154, 198};
// The rope's posts.
constexpr CaveColour kRopePost{126, 90, 52};
// What stood over the exit before it had its mark: a flat tile in one cyan-green.
constexpr CaveColour kStandInTile{40, 240, 180};
// The maps' north marker (its yellow arrow and white letter) and the exit's orange icon on the maps.
bool markerArrow(const uint8_t* p) { return p[0] > 200 && p[1] > 170 && p[2] < 100; }
bool markerLetter(const uint8_t* p) { return p[0] > 220 && p[1] > 220 && p[2] > 220; }
bool exitIcon(const uint8_t* p) { return p[0] > 200 && p[1] > 80 && p[1] < 130 && p[2] < 80; }

// The mean row of the pixels in the box (in 1280 x 720 units) that `match` takes; -1 for none.
template <typename Match>
double meanRow(const qvtest::PngImage& p, int x0, int y0, int x1, int y1, Match match) {
  double sum = 0;
  size_t n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const size_t px = static_cast<size_t>(x) * p.width / 1280, py = static_cast<size_t>(y) * p.height / 720;
      if (match(&p.rgba[(py * p.width + px) * 4])) {
        sum += y;
        ++n;
      }
    }
  return n == 0 ? -1.0 : sum / static_cast<double>(n);
}

TEST_F(DungeonResumeRun, TheWarpCirclesAndTheRopeStandInTheCaveACircleWarpsAndTheNorthMarkerPointsToTheMouth) {
  putDungeonSave({-6.0f, 0.0f, 6.0f, 0.0f});
  const std::string view = dir_.file("view.png");
  const std::string arrived = dir_.file("arrived.png");
  const std::string full = dir_.file("full.png");
  const qvtest::ToolResult r = runSaved("warp", warpScript(view, arrived, full), 12000);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(qvtest::unregisteredHookLines(r.err), "") << r.err;
  EXPECT_TRUE(inOrder(r.err, {"dungeon: DungeonMain state 9 (running)", "dungeon: guide prompt for RD_WARP",
                              "dungeon player: uses RD_WARP", "dungeon player: warped to (-6.00, 2.00, 21.00)",
                              "dungeon map: the full map is open"}))
      << r.err;
  qvtest::PngImage viewPicture, arrivedPicture, fullPicture;
  ASSERT_TRUE(qvtest::readPng(view, viewPicture)) << r.err;
  ASSERT_TRUE(qvtest::readPng(arrived, arrivedPicture)) << r.err;
  ASSERT_TRUE(qvtest::readPng(full, fullPicture)) << r.err;
  // Ahead of the leader the circle (its ring and stone either side of the leader, its crystals) and
  // the post at the rope's low end behind it.
  EXPECT_GT(caveCountNear(viewPicture, 0.39f, 0.44f, 0.62f, 0.53f, kWarpRing, 14), 200u) << "the circle's ring";
  EXPECT_GT(caveCountNear(viewPicture, 0.39f, 0.44f, 0.62f, 0.53f, kWarpStone, 14), 80u) << "the circle's stone";
  EXPECT_GT(caveCountNear(viewPicture, 0.40f, 0.08f, 0.48f, 0.47f, kRopePost, 14), 2000u) << "the rope's post";
  // Arrived at the second circle, the leader stands in it looking down the cave: the circle in the
  // foreground, the rope's high post beside it, and no flat tile anywhere over the exit or elsewhere.
  EXPECT_GT(caveCountNear(arrivedPicture, 0.28f, 0.69f, 0.72f, 1.0f, kWarpRing, 14), 3000u) << "the second circle";
  EXPECT_GT(caveCountNear(arrivedPicture, 0.65f, 0.05f, 0.73f, 0.75f, kRopePost, 14), 10000u) << "the rope's high post";
  EXPECT_EQ(caveCountNear(arrivedPicture, 0.12f, 0.0f, 1.0f, 0.8f, kStandInTile, 40), 0u) << "a stand-in tile";
  // The north marker beside the corner map (its cell at 77..109, 18..50) and the full map's (in the
  // panel's lower right corner).
  const double viewArrow = meanRow(viewPicture, 77, 12, 110, 56, [](const uint8_t* p) { return markerArrow(p); });
  const double viewLetter = meanRow(viewPicture, 77, 12, 110, 56, [](const uint8_t* p) { return markerLetter(p); });
  const double backArrow = meanRow(arrivedPicture, 77, 12, 110, 56, [](const uint8_t* p) { return markerArrow(p); });
  const double backLetter = meanRow(arrivedPicture, 77, 12, 110, 56, [](const uint8_t* p) { return markerLetter(p); });
  ASSERT_GT(viewArrow, 0.0);
  ASSERT_GT(viewLetter, 0.0);
  ASSERT_GT(backArrow, 0.0);
  ASSERT_GT(backLetter, 0.0);
  EXPECT_GT(viewLetter, viewArrow) << "looking up the cave the marker points down";
  EXPECT_LT(backLetter, backArrow) << "looking back to the mouth it points up";
  // The corner map shows the exit on the side the marker points to.
  const double viewExit = meanRow(viewPicture, 23, 30, 131, 138, [](const uint8_t* p) { return exitIcon(p); });
  const double backExit = meanRow(arrivedPicture, 23, 30, 131, 138, [](const uint8_t* p) { return exitIcon(p); });
  EXPECT_GT(viewExit, 84.0) << "the exit below the middle of the corner map";
  EXPECT_GT(backExit, 0.0);
  EXPECT_LT(backExit, 84.0) << "the exit above the middle of the corner map";
  const double fullArrow = meanRow(fullPicture, 830, 400, 872, 448, [](const uint8_t* p) { return markerArrow(p); });
  const double fullLetter = meanRow(fullPicture, 830, 400, 872, 448, [](const uint8_t* p) { return markerLetter(p); });
  ASSERT_GT(fullArrow, 0.0);
  ASSERT_GT(fullLetter, 0.0);
  EXPECT_LT(fullLetter, fullArrow) << "the full map's marker points up";
  const double fullExit = meanRow(fullPicture, 90, 106, 870, 446, [](const uint8_t* p) { return exitIcon(p); });
  const double fullYou = meanRow(fullPicture, 90, 106, 870, 446, [](const uint8_t* p) { return p[0] < 100 && p[1] > 200 && p[2] > 200; });
  EXPECT_LT(fullExit, fullYou) << "the exit lies up the full map from the leader on the ledge";
  for (const char* bad : {"did not load", "cannot be used", "refused", "never finished"})
    EXPECT_EQ(r.err.find(bad), std::string::npos) << bad << "\n" << r.err;
}

// Quitting while the cave still loads (its set-up state, the part's files in flight) shuts down
// cleanly: every load that was still out ends or is cancelled once, and no heap is handed a block
// twice.
TEST_F(DungeonResumeRun, QuittingWhileTheCaveLoadsShutsDownCleanly) {
  putDungeonSave();
  std::string s = loadFromTitleInput();
  s += "wait dungeon: DungeonMain state 4\n1 quit\n";
  const qvtest::ToolResult r = runSaved("quit", s, 12000);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(inOrder(r.err, {"rpg core: entered dungeon 1 part 0 resuming a save", "dungeon: DungeonMain state 4"}))
      << r.err;
  EXPECT_EQ(r.err.find("dungeon: DungeonMain state 9"), std::string::npos) << "quit before the cave was ready";
  for (const char* bad : {"which is not an allocated block", "double free", "never finished"})
    EXPECT_EQ(r.err.find(bad), std::string::npos) << bad << "\n" << r.err;
}

}  // namespace
