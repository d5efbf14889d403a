// The sample data's battle road (quorvale --scene /script/sample_battle.CL3): the script puts three
// heroes in the formation and starts a battle against two slimes; the battle comes up in a
// battle-only dungeon with its encounter cue and its entry blur, makes and places every actor and is
// fought to its end with the camera following the unit about to act, each action staged as a scene
// of the control script: the slimes act on their own, the first hero holds end-turn until the escape is rolled (it fails
// with this seed), and the heroes' strikes win the battle, hero 2 walking up to the second slime
// first (the strikes reach only a slime beside the striker); the result screen counts the rewards up and
// each hero, lifted to level 2, gets a level-up page; the script then reads the win. A run cut while
// the actors still load ends as cleanly as one cut in the running battle.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "BattleWalk.h"
#include "E2eRun.h"
#include "GoldenPicture.h"
#include "LogOrder.h"
#include "NewGameRun.h"
#include "SavedGameRun.h"
#include "StandInArt.h"

namespace {

// The seed decides every roll of the battle: the escape, the hits, the gems on the arena.
qvtest::E2eSpec battleSpec(const std::string& script, int seed = 2) {
  qvtest::E2eSpec spec;
  spec.args = " --scene /script/sample_battle.CL3 --seed " + std::to_string(seed);
  spec.frameLimit = 6000;
  spec.script = script;
  return spec;
}

// Presses of the combo button every 12 frames, held 4 frames each: short presses that attack.
std::string comboPresses(int32_t count) {
  std::string out;
  for (int32_t i = 0; i < count; ++i) out += std::to_string(20 + 12 * i) + "-" + std::to_string(23 + 12 * i) + " Circle\n";
  return out;
}

// A pixel of the cave's lit stone, floor or wall: a grey (warm or violet), neither dark nor bright.
bool caveStone(const uint8_t* p) {
  const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
  return lo >= 45 && hi <= 215 && hi - lo < 60;
}

// A pixel under the scenes' amber veil: red over green over blue, well apart.
bool amberVeiled(const uint8_t* p) { return p[0] > p[1] + 30 && p[1] > p[2] + 20; }

// The scenes' amber veil (1, 0.6, 0.1) at its full 0.35.
constexpr double kVeilAlpha = 0.35;
constexpr double kVeil[3] = {255.0, 153.0, 25.0};

// The mean of (r + g + b) / 3 over a rectangle given in the 960 x 544 design space; with `skipFloor`,
// over the pixels there that are not the lit stone (the figures standing on it), told apart under
// the scenes' full veil when `veiled`.
double meanBrightness(const qvtest::PngImage& img, double x0, double y0, double x1, double y1, bool skipFloor = false,
                      bool veiled = false) {
  const double sx = img.width / 960.0, sy = img.height / 544.0;
  double sum = 0.0;
  size_t n = 0;
  for (uint32_t y = static_cast<uint32_t>(y0 * sy); y < static_cast<uint32_t>(y1 * sy) && y < img.height; ++y)
    for (uint32_t x = static_cast<uint32_t>(x0 * sx); x < static_cast<uint32_t>(x1 * sx) && x < img.width; ++x) {
      const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
      uint8_t bare[3] = {p[0], p[1], p[2]};
      if (veiled)
        for (int c = 0; c < 3; ++c)
          bare[c] = static_cast<uint8_t>(std::clamp((p[c] - kVeilAlpha * kVeil[c]) / (1.0 - kVeilAlpha), 0.0, 255.0));
      if (skipFloor && caveStone(bare)) continue;
      sum += (p[0] + p[1] + p[2]) / 3.0;
      ++n;
    }
  return n > 0 ? sum / static_cast<double>(n) : 0.0;
}

// Share of the pixels in a rectangle of the 960 x 544 design space where the brightness (r + g + b)
// jumps by more than 60 to the pixel two to the right: the joints between the floor's flagstones,
// many for small stones and few for large ones.
double jointShare(const qvtest::PngImage& img, double x0, double y0, double x1, double y1) {
  const double sx = img.width / 960.0, sy = img.height / 544.0;
  const auto sum = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
    return p[0] + p[1] + p[2];
  };
  size_t joints = 0, all = 0;
  for (uint32_t y = static_cast<uint32_t>(y0 * sy); y < static_cast<uint32_t>(y1 * sy) && y < img.height; ++y)
    for (uint32_t x = static_cast<uint32_t>(x0 * sx); x + 2 < static_cast<uint32_t>(x1 * sx) && x + 2 < img.width; ++x, ++all)
      joints += std::abs(sum(x + 2, y) - sum(x, y)) > 60 ? 1 : 0;
  return all > 0 ? static_cast<double>(joints) / static_cast<double>(all) : 0.0;
}

// A full fever gauge (5,000) spent by defences of 250 each.
constexpr int kDefencesToEmptyTheFever = 20;

// Decide presses 60 frames apart: through the result screen's counts, its hand-out and its pages.
std::string decidePresses(int32_t count) {
  std::string out;
  for (int32_t i = 0; i < count; ++i) out += std::to_string(60 + 60 * i) + "-" + std::to_string(63 + 60 * i) + " Circle\n";
  return out;
}

// Pixels within `tolerance` of (r, g, b) in a rectangle given in the 960 x 544 design space.
size_t countColour(const qvtest::PngImage& img, double x0, double y0, double x1, double y1, int r, int g, int b,
                   int tolerance) {
  const double sx = img.width / 960.0, sy = img.height / 544.0;
  size_t n = 0;
  for (uint32_t y = static_cast<uint32_t>(y0 * sy); y < static_cast<uint32_t>(y1 * sy) && y < img.height; ++y)
    for (uint32_t x = static_cast<uint32_t>(x0 * sx); x < static_cast<uint32_t>(x1 * sx) && x < img.width; ++x) {
      const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
      const bool near = std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
                        (b < 0 || std::abs(p[2] - b) <= tolerance);
      n += near ? 1 : 0;
    }
  return n;
}

TEST(BattleRun, TheSampleBattleIsFoughtToVictoryThroughTheTurns) {
  qvtest::E2eOwnRun own;
  // Pictures early in the first command, then 5 and 17 frames after hero 2's first blow lands its first
  // pass: the control script's camera thread veils each scene from its start, over 10 frames, so the
  // blow's pictures are veiled in full however long the scenes before it ran. The presses resume
  // after each picture.
  const qvtest::E2eRun r =
      own.run("battle", battleSpec(std::string("wait player command for\n0-119 R\n1 shot @/battle.png\n") +
                                   "40 shot @/command.png\n100 shot @/escape.png\nwait escape roll\n" + comboPresses(150) +
                                   "wait battle: hit count\n5 shot @/hits.png\n17 shot @/action.png\n" +
                                   comboPresses(150) + "wait player command for Corin (cost 400)\n" +
                                   qvtest::walkIntoReach("Corin", "LStickLeft LStickUp") + comboPresses(150) +
                                   "wait player command for Bren\n20-23 R\nwait battle: Bren defends\n" +
                                   "wait player command for Bren\n20-23 R\nwait player command for Ayla\n" +
                                   comboPresses(150) + "wait the leader's own camera films its pose\n" +
                                   "wait battle result: experience\n40 shot @/result.png\n" +
                                   decidePresses(2) + "wait battle result: level-up page of member 0\n" +
                                   "40 shot @/levelup.png\n" + decidePresses(8) +
                                   "wait the script reads battle result\n5 quit\n"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(qvtest::inOrder(r.err, {"world map: battle in dungeon 1 at marker 9",
                                       "battle: BattleMain starts in a battle-only dungeon",
                                       "rpg core: battle started at marker 9 (flags 0x0000, cue 30)",
                                       "battle: entry blur in screen-effect slots 0 and 1",
                                       "battle: state 2", "battle: state 3", "battle: 3 party and 2 enemy actors",
                                       "battle: placed 3 party and 2 enemy actors", "battle: state 4",
                                       "battle: state 5", "battle: state 6"}))
      << r.err;
  EXPECT_EQ(r.err.find("gave up waiting"), std::string::npos) << "nothing held the bring-up\n" << r.err;
  // The opening scene of a plain encounter plays its script and the main hero's opening line; the
  // interface waits for the scene's end.
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle: opening kind 0", "battle: state 4", "battle: opening voice 55",
                                       "battle: state 5", "battle: state 6"}))
      << r.err;
  EXPECT_EQ(r.err.find("opening script 0 did not load"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("never set \"EndFlag\""), std::string::npos) << r.err;
  // The field's ground is cut from the dungeon's collision around the arena.
  EXPECT_TRUE(qvtest::inOrder(r.err, {"dungeon collision: built", "battle collision: set 0 holds",
                                       "battle collision: set 1 holds"}))
      << r.err;
  EXPECT_EQ(r.err.find("battle collision: set 0 holds 0 triangles"), std::string::npos) << r.err;
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle: state 6", "battle camera: follows character"})) << r.err;
  // The faster slimes act first, on their own; then the heroes by the action order.
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle: the turn loop starts", "battle: turn of Cave Slime (enemy",
                                       "battle: Cave Slime chooses Slime Bump against", "battle: turn of Moss Slime (enemy",
                                       "battle: turn of Ayla (party", "battle: player command for Ayla"}))
      << r.err;
  // A 120-frame end-turn hold rolls the escape; it fails, costs 300 and ends the turn.
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle: player command for Ayla", "battle: escape roll fails",
                                       "battle: turn of Corin (party"}))
      << r.err;
  // The interface comes up with the battle and every window has closed before the battle ends.
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle: state 5", "battle: interface up", "battle: state 6",
                                       "battle: interface closed", "battle: exit with result 0"}))
      << r.err;
  // Hero 2 strikes the slime that bumped it until it falls, then walks up to the other one, which
  // bumped hero 1, and strikes it; hero 1 ends it in the next round.
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle: player command for Corin (cost 400)", "battle: Corin moves from (-0.0, -1.2)",
                                       "battle: Corin's combo reaches Moss Slime", "battle: Corin attacks (combo 5)",
                                       "battle: Ayla attacks (combo 1)"}))
      << r.err;
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle: Corin attacks (combo 1)", "battle: Corin uses Strike on",
                                       "battle: Corin acts again (cost 100)", "battle: every enemy is down",
                                       "battle: exit with result 0", "rpg core: battle ended with result 0"}))
      << r.err;
  // Each action plays its skill's effect script, whose hit passes land as pop-ups over the actors.
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle: Corin uses Strike on",
                                       "battle: pop-up style 0 value", "battle: skill effect pass 1:",
                                       "battle: skill effect 1 finished after 2 passes"}))
      << r.err;
  // The control script's camera thread runs and each action is staged as a script scene, whose
  // camera thread veils the screen and clears it again (after its hold, or at once as the next scene
  // starts its own).
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle script: control script ready, camera thread", "battle: state 6",
                                       "battle script: scene mode on",
                                       "battle script: fade to (1.00, 0.60, 0.10, 0.35) over 10 frames",
                                       "battle script: fade to (1.00, 0.60, 0.10, 0.00) over",
                                       "battle script: scene mode off", "rpg core: battle ended with result 0"}))
      << r.err;
  // The win goes through the victory sequence and the result screen, which hands out the rewards.
  // From the close-up on, the leader's own camera films its pose, whose blade trails a ribbon.
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle: every enemy is down", "battle result: victory motion",
                                       "battle result: close-up camera",
                                       "battle result: the leader's own camera films its pose",
                                       "weapon aura: a ribbon follows the trail nodes of an actor",
                                       "battle result: experience",
                                       "battle result: handed out money", "battle result: finished",
                                       "battle result: victory sequence done", "rpg core: battle ended with result 0"}))
      << r.err;
  // The battle's script, which waited for the battle to run out, goes on and reads the win.
  EXPECT_TRUE(qvtest::inOrder(r.err, {"rpg core: battle ended with result 0", "world map: the script reads battle result 0"}))
      << r.err;
  // The two slimes give 40 experience and 30 money, which reach the game state.
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle result: experience 40, class experience 20, money 30",
                                       "battle result: handed out money 30, experience 40, money now",
                                       "battle result: finished"}))
      << r.err;
  // 40 experience lift every level-1 hero to level 2: one page each, in party order, after the hand-out.
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle result: handed out money",
                                       "battle result: level-up page of member 0, level 1 -> 2",
                                       "battle result: level-up voice 16901",
                                       "battle result: level-up page of member 1, level 1 -> 2",
                                       "battle result: level-up page of member 2, level 1 -> 2",
                                       "battle result: finished"}))
      << r.err;
  EXPECT_EQ(r.err.find("window \"BR_OneLineWnd\" cannot be made"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("the pose or its camera did not settle"), std::string::npos) << r.err;
  EXPECT_TRUE(r.endedBeforeItsLimit()) << r.err;

  // The whole first command's scene against its reference: field, actors, plates and windows.
  qvtest::PngImage commandShot;
  ASSERT_TRUE(qvtest::readPng(r.file("command.png"), commandShot)) << r.err;
  EXPECT_TRUE(qvtest::matchesGolden(qvtest::shrinkPicture(commandShot, 8), "battle_command_small", 32, 0.1,
                                    r.file("battle_command_small.png")));

  // The first command's picture shows the field and the actors on it, not an empty or blank frame.
  qvtest::PngImage shot;
  ASSERT_TRUE(qvtest::readPng(r.file("battle.png"), shot));
  const qvtest::DifferingArea field = qvtest::differingFromCorner(shot, 8);
  EXPECT_GT(field.pixels, static_cast<size_t>(shot.width) * shot.height / 10) << "the ground";
  EXPECT_LT(field.left, shot.width / 2);
  EXPECT_GT(field.right, shot.width / 2);
  // The script scene's warm light and veil tint them, so light means bright overall, not white.
  size_t bright = 0;
  for (size_t i = 0; i < shot.rgba.size(); i += 4)
    bright += shot.rgba[i] + shot.rgba[i + 1] + shot.rgba[i + 2] > 560 ? 1 : 0;
  EXPECT_GT(bright, 0u) << "the actors in their light colours";
  {
    // The slimes ahead in their greens (the glow over them greys one a little), not white and not the
    // stone floor; hero 1 in front as its figure: its blue clothes and its skin, not a flat card.
    const double sx = shot.width / 960.0, sy = shot.height / 544.0;
    const auto area = sx * sy;
    auto count = [&](double x0, double y0, double x1, double y1, auto keep) {
      size_t n = 0;
      for (uint32_t y = static_cast<uint32_t>(y0 * sy); y < static_cast<uint32_t>(y1 * sy); ++y)
        for (uint32_t x = static_cast<uint32_t>(x0 * sx); x < static_cast<uint32_t>(x1 * sx); ++x)
          n += keep(&shot.rgba[(static_cast<size_t>(y) * shot.width + x) * 4]) ? 1 : 0;
      return n;
    };
    auto slime = [](const uint8_t* p) { return p[1] > p[0] + 10 && p[1] > p[2] + 20 && p[0] < 150; };
    // Its tunic from before, its cape (the tunic's blue darkened) from behind: the texture's 64, 96,
    // 192 and 51, 70, 136 raised a tenth by the character channel of the battle's dungeon map, which
    // the skinned programs apply, under the scene's warm veil.
    auto clothes = [](const uint8_t* p) {
      return (std::abs(p[0] - 70) <= 14 && std::abs(p[1] - 106) <= 14 && std::abs(p[2] - 211) <= 14) ||
             (std::abs(p[0] - 56) <= 12 && std::abs(p[1] - 77) <= 12 && std::abs(p[2] - 150) <= 12);
    };
    auto skin = [](const uint8_t* p) { return p[0] > 200 && p[1] > 160 && p[1] < 220 && p[2] > 120 && p[2] < 190; };
    EXPECT_GT(count(500, 150, 800, 260, slime), static_cast<size_t>(1500 * area)) << "the slimes in green";
    EXPECT_GT(count(380, 220, 540, 360, clothes), static_cast<size_t>(300 * area)) << "hero 1's clothes";
    // (the sword's grip and its dark outline cover part of the hand that holds it)
    EXPECT_GT(count(380, 220, 540, 360, skin), static_cast<size_t>(70 * area)) << "hero 1's face and hands";
    // Hero 1's bronze sword stands up from its hand beside its head: a blade with body, not a line.
    auto bronze = [](const uint8_t* p) {
      return p[0] > 150 && p[0] > p[1] + 40 && p[1] > 100 && p[1] < 180 && p[1] > p[2] + 25 && p[2] > 40;
    };
    EXPECT_GT(count(495, 150, 540, 300, bronze), static_cast<size_t>(150 * area)) << "hero 1's sword";
  }

  // The interface over the field: the order column down the left edge, the command windows on their
  // arc at the right and the party's mini status along the bottom with its green HP gauges.
  const double sx = shot.width / 960.0, sy = shot.height / 544.0;
  auto lit = [&](double x0, double y0, double x1, double y1, bool (*keep)(const uint8_t*)) {
    size_t n = 0;
    for (uint32_t y = static_cast<uint32_t>(y0 * sy); y < static_cast<uint32_t>(y1 * sy) && y < shot.height; ++y)
      for (uint32_t x = static_cast<uint32_t>(x0 * sx); x < static_cast<uint32_t>(x1 * sx) && x < shot.width; ++x)
        n += keep(&shot.rgba[(static_cast<size_t>(y) * shot.width + x) * 4]) ? 1 : 0;
    return n;
  };
  auto notBlack = [](const uint8_t* p) { return p[0] + p[1] + p[2] > 60; };
  auto gaugeGreen = [](const uint8_t* p) { return p[1] > 180 && p[0] < 100 && p[2] < 120; };
  EXPECT_GT(lit(0, 0, 40, 200, notBlack), 200u) << "the action-order column";
  // The heroes' faces fill their cells of the column (whichever rows they hold this frame), each
  // painted over a light shade of its outfit: the first hero's blue and the third's green, each over
  // an eighth of a 0.6-scale cell at least (a face drawn at its 16-pixel sprite size would not).
  auto heroOneBackdrop = [](const uint8_t* p) { return p[2] > p[0] + 40 && p[2] > p[1] + 30 && p[0] > 90; };
  auto heroThreeBackdrop = [](const uint8_t* p) { return p[1] > p[0] + 25 && p[1] > p[2] + 12 && p[0] > 80; };
  const size_t cellPixels = static_cast<size_t>(58 * sx * 40 * sy);
  EXPECT_GT(lit(0, 0, 100, 220, heroOneBackdrop), cellPixels / 8) << "the first hero's face in the order column";
  EXPECT_GT(lit(0, 0, 100, 220, heroThreeBackdrop), cellPixels / 8) << "the third hero's face in the order column";
  EXPECT_GT(lit(730, 160, 900, 370, notBlack), 2000u) << "the command windows";
  EXPECT_GT(lit(120, 440, 840, 544, gaugeGreen), 300u) << "the mini status's HP gauges";

  // 40 frames into the first command the camera has settled behind hero 1 and the slimes' veil has
  // cleared. The interface and the cursor draw unlit, so the sample's own colours stand in the picture.
  qvtest::PngImage command;
  ASSERT_TRUE(qvtest::readPng(r.file("command.png"), command));
  const double area = sx * sy;  // picture pixels per design pixel
  // The selection cursor over the acting unit: the flat square in the cursor part's yellow, near the
  // middle where the camera keeps the unit (the damage digits' yellow is another).
  EXPECT_GT(countColour(command, 360, 100, 600, 340, 255, 229, 51, 4), static_cast<size_t>(90 * area))
      << "the cursor over hero 1";
  // The order column's coming slimes: monster categories 1 and 2 draw icons 51 and 52.
  EXPECT_GT(countColour(command, 0, 0, 100, 270, 240, 40, 205, 8), static_cast<size_t>(150 * area))
      << "the first slime's icon in the order column";
  EXPECT_GT(countColour(command, 0, 0, 100, 270, 240, 60, 40, 8), static_cast<size_t>(150 * area))
      << "the second slime's icon in the order column";
  // A slime's status plate over the field: its red-edged plate and its full green HP bar (the party's
  // green gauges stand below y 440).
  EXPECT_GT(countColour(command, 100, 0, 720, 420, 240, 50, 40, 8), static_cast<size_t>(300 * area))
      << "the enemy plate";
  EXPECT_GT(countColour(command, 100, 0, 720, 420, 40, 220, 60, 8), static_cast<size_t>(200 * area))
      << "the enemy plate's HP bar";
  // Each slime has a plate of its own, told apart by the category icon inside it (green for the
  // first slime's category, cyan for the second's; neither colour stands anywhere else). Each slime
  // has walked up to the hero it bumped: the first beside hero 2, its plate just left of the command
  // windows (from x 770), the second behind hero 1.
  EXPECT_GT(countColour(command, 100, 0, 770, 420, 55, 240, 40, 8), static_cast<size_t>(150 * area))
      << "the first slime's plate";
  EXPECT_GT(countColour(command, 100, 0, 770, 420, 40, 240, 210, 8), static_cast<size_t>(200 * area))
      << "the second slime's plate";
  // The slimes' blows left their damage over the heroes: hero 1's number in the damage digits' yellow,
  // over the cursor's square, as its command begins (the turn waits for the camera and the interface
  // first, so 40 frames on the number has gone).
  EXPECT_GT(countColour(shot, 420, 170, 540, 260, 250, 220, 40, 8), static_cast<size_t>(80 * area))
      << "the damage number over hero 1";
  // Hero 3, struck too, stands out of the view at the left: its element mark stays out of the picture
  // with it, not in the top-left corner over the order column.
  EXPECT_EQ(countColour(shot, 0, 0, 120, 60, 40, 210, 230, 8), 0u) << "a mark in the top-left corner";
  // (A few pixels of the darkened heroes' hair come near the veil's colour over the dark; the dial's
  // square at the right edge is left out, as its violet glow over the floor comes near it too.)
  const size_t veilColoured = countColour(command, 0, 0, 832, 544, 89, 53, -1, 3) +
                              countColour(command, 832, 0, 960, 145, 89, 53, -1, 3) +
                              countColour(command, 832, 401, 960, 544, 89, 53, -1, 3);
  EXPECT_LT(veilColoured, static_cast<size_t>(100 * area)) << "no veil outside a scene";
  // 60 frames into the escape hold (R held past its 40 frames) the end-turn window at the bottom of
  // the arc fills its cyan gauge with the escape's share.
  qvtest::PngImage escape;
  ASSERT_TRUE(qvtest::readPng(r.file("escape.png"), escape));
  EXPECT_GT(countColour(escape, 700, 360, 860, 400, 40, 210, 230, 12), static_cast<size_t>(250 * area))
      << "the escape gauge";
  EXPECT_EQ(countColour(command, 700, 360, 860, 400, 40, 210, 230, 12), 0u) << "no gauge as the hold begins";
  // Each hero's HP and SP figures stand on the mini status window's dark panel, not on the floor.
  for (const double x : {156.5, 387.5, 618.5}) {
    size_t dark = 0, all = 0;
    for (uint32_t y = static_cast<uint32_t>(475 * sy); y < static_cast<uint32_t>(525 * sy); ++y)
      for (uint32_t px = static_cast<uint32_t>((x + 150) * sx); px < static_cast<uint32_t>((x + 220) * sx); ++px, ++all) {
        const uint8_t* p = &command.rgba[(static_cast<size_t>(y) * command.width + px) * 4];
        dark += p[0] + p[1] + p[2] < 300 ? 1 : 0;
      }
    EXPECT_GT(dark, all / 2) << "the panel of the window at " << x;
    // The gauges start 74 pixels into the window, over the face picture's right part: the hero's face
    // keeps left of them, no skin under the gauges and their label tabs.
    EXPECT_EQ(countColour(command, x + 74, 441, x + 112, 530, 240, 200, 160, 20), 0u) << "the face under the gauges at " << x;
  }
  // The figures read at their 14-pixel cells' size: each digit's ink fills at least 12 of the cell's
  // 14 columns, so hero 1's HP (60, white or its full mint) and SP (5) cover as many picture columns.
  {
    auto inkColumns = [&](double x0, double x1, double y0, double y1) {
      size_t n = 0;
      for (uint32_t px = static_cast<uint32_t>(x0 * sx); px < static_cast<uint32_t>(x1 * sx); ++px) {
        bool ink = false;
        for (uint32_t y = static_cast<uint32_t>(y0 * sy); y < static_cast<uint32_t>(y1 * sy) && !ink; ++y) {
          const uint8_t* p = &command.rgba[(static_cast<size_t>(y) * command.width + px) * 4];
          ink = p[0] > 150 && p[1] > 200 && p[2] > 200;
        }
        n += ink ? 1 : 0;
      }
      return n;
    };
    const double gaugeX = 156.5 + 74, hpY = 441 + 48, spY = 441 + 76;
    EXPECT_GE(inkColumns(gaugeX + 30, gaugeX + 112, hpY - 14, hpY - 1), static_cast<size_t>(2 * 12 * sx))
        << "hero 1's HP figure";
    EXPECT_GE(inkColumns(gaugeX + 30, gaugeX + 112, spY - 14, spY - 1), static_cast<size_t>(12 * sx))
        << "hero 1's SP figure";
  }
  // Hero 1's move range glows on the ground: the sample ring is added onto the stone floor, its rim's
  // purple (0.7, 0.35, 0.9) lifting the grey to a colour the cave's stone never has.
  auto rangeRim = [](const uint8_t* p) { return p[2] > p[1] + 40 && p[0] > p[1] + 30 && p[2] > 150; };
  EXPECT_GT(lit(0, 0, 960, 440, rangeRim), static_cast<size_t>(1200 * area)) << "the move range on the ground";
  // The field is the cave's stone, floor and walls, in their pictures.
  EXPECT_GT(lit(0, 0, 960, 440, caveStone), static_cast<size_t>(960 * 440 * 0.6 * area))
      << "the cave's stone round the actors";

  // Hero 2's first blow, 17 frames after its first pass: the control script's camera thread has veiled
  // the screen in its amber (1, 0.6, 0.1) at 0.35, which turns the cave's grey stone, floor and walls
  // alike, to a warm orange; the interface draws over the veil, with the AP ring in the sample's dial
  // green on the half dial round the middle of the screen's right edge.
  qvtest::PngImage action;
  ASSERT_TRUE(qvtest::readPng(r.file("action.png"), action));
  const size_t actionPixels = static_cast<size_t>(action.width) * action.height;
  const auto veiled = [](const qvtest::PngImage& img, double x0, double y0, double x1, double y1) {
    return qvtest::pixelsWhere(img, x0, y0, x1, y1, amberVeiled);
  };
  EXPECT_GT(veiled(action, 0, 0, 960, 544), actionPixels / 2) << "the scene's veil on the floor";
  EXPECT_GT(veiled(action, 100, 0, 960, 60), static_cast<size_t>(860 * 60 * 0.7 * area)) << "the scene's veil over the walls";
  EXPECT_LT(veiled(command, 0, 0, 960, 544), actionPixels / 20) << "no veil on the floor outside a scene";
  EXPECT_GT(countColour(action, 832, 145, 960, 401, 60, 230, 90, 6), static_cast<size_t>(1000 * area))
      << "the AP ring";
  // The blow's first pass, 5 frames after it landed: the hit count at the top right in its reddened
  // white over the chain damage in the yellow digits, and the element marks (the element's name in cyan
  // with a cyan arrow down: resisted) over the target the camera keeps in the middle.
  qvtest::PngImage hits;
  ASSERT_TRUE(qvtest::readPng(r.file("hits.png"), hits));
  EXPECT_GT(countColour(hits, 900, 5, 960, 45, 255, 150, 135, 45), static_cast<size_t>(150 * area))
      << "the hit count";
  EXPECT_GT(countColour(hits, 860, 50, 960, 95, 250, 220, 40, 8), static_cast<size_t>(200 * area))
      << "the chain damage";
  {
    // Its two digits (14) pulse one after the other, the units digit first: the grown digit pushes the
    // tens aside instead of covering it, so clear columns stay between them (at rest, three of this
    // picture's; one when the units digit grew over the tens).
    const double hx = hits.width / 960.0, hy = hits.height / 544.0;
    std::vector<int> inked;
    for (uint32_t x = static_cast<uint32_t>(860 * hx); x < static_cast<uint32_t>(960 * hx); ++x) {
      bool ink = false;
      for (uint32_t y = static_cast<uint32_t>(50 * hy); y < static_cast<uint32_t>(95 * hy) && !ink; ++y) {
        const uint8_t* p = &hits.rgba[(static_cast<size_t>(y) * hits.width + x) * 4];
        ink = std::abs(p[0] - 250) <= 8 && std::abs(p[1] - 220) <= 8 && std::abs(p[2] - 40) <= 8;
      }
      if (ink) inked.push_back(static_cast<int>(x));
    }
    int widestGap = 0;
    for (size_t i = 1; i < inked.size(); ++i) widestGap = std::max(widestGap, inked[i] - inked[i - 1] - 1);
    EXPECT_GE(widestGap, static_cast<int>(3 * hx)) << "a gap between the chain damage's digits";
  }
  EXPECT_GT(countColour(hits, 150, 100, 760, 300, 40, 210, 230, 8), static_cast<size_t>(500 * area))
      << "the element marks over the target";
  // The mark pops up at twice its size over the struck slime, which the camera keeps in the middle:
  // the blow reaches only that slime, and the other one, standing beside hero 1 at the left, gets no
  // mark. So the columns the cyan covers make one run (a mark's badge and arrow count as one) about
  // the middle. A mark is a word and an arrow, with no white number in it that would read as the unit's
  // place in the action order.
  {
    std::vector<std::pair<int, int>> runs;
    for (int x = 150; x < 760; ++x) {
      if (countColour(hits, x, 100, x + 1, 300, 40, 210, 230, 8) == 0) continue;
      if (runs.empty() || x > runs.back().second + 14) runs.emplace_back(x, x);
      runs.back().second = x;
    }
    ASSERT_EQ(runs.size(), 1u) << "one mark, over the struck slime";
    EXPECT_LT(std::abs((runs[0].first + runs[0].second) / 2 - 480), 80) << "the mark about the middle";
    for (const auto& [x0, x1] : runs) {
      // The strike's element 0 is named on its mark ("Neutral" and the arrow, about 100 pixels at this
      // point of the pop-up), not a four-letter word for no element (about 76).
      EXPECT_GE(x1 - x0, 90) << "the mark's word at x " << x0;
      int y0 = 300, y1 = 100;
      for (int y = 100; y < 300; ++y)
        if (countColour(hits, x0, y, x1 + 1, y + 1, 40, 210, 230, 8) > 0) {
          y0 = std::min(y0, y);
          y1 = std::max(y1, y);
        }
      ASSERT_LT(y0, y1);
      EXPECT_EQ(countColour(hits, x0, y0, x1 + 1, y1 + 1, 255, 255, 255, 30), 0u)
          << "no white figure in the mark at x " << x0;
    }
  }
  // The two heroes the blow does not involve stand aside darkened, left and right of the striking
  // hero, whose lit back stands in the middle beside the struck slime. The scene's veil, which each
  // scene starts from clear, is full by then.
  const double striker = meanBrightness(hits, 370, 260, 470, 340, true, true);
  const double left = meanBrightness(hits, 80, 260, 170, 340, true, true),
               right = meanBrightness(hits, 670, 260, 760, 340, true, true);
  EXPECT_LT(left, 0.75 * striker) << "the hero standing aside on the left";
  EXPECT_LT(right, 0.75 * striker) << "the hero standing aside on the right";
  // Its damage number in the digits' yellow over the struck slime, whose plate is gone for the scene
  // and would draw under the number anyway; it still stands 12 frames later, in the veiled picture.
  for (const qvtest::PngImage* shot : {&hits, &action})
    EXPECT_GT(countColour(*shot, 300, 60, 720, 300, 250, 220, 40, 8), static_cast<size_t>(60 * area))
        << "the damage number over the slime in " << (shot == &hits ? "hits.png" : "action.png");

  // The result screen: the five row plates with their counted-up values down the right.
  qvtest::PngImage result;
  ASSERT_TRUE(qvtest::readPng(r.file("result.png"), result));
  const double rx = result.width / 960.0, ry = result.height / 544.0;
  auto litIn = [&](const qvtest::PngImage& img, double x0, double y0, double x1, double y1, bool (*keep)(const uint8_t*)) {
    size_t n = 0;
    for (uint32_t y = static_cast<uint32_t>(y0 * ry); y < static_cast<uint32_t>(y1 * ry) && y < img.height; ++y)
      for (uint32_t x = static_cast<uint32_t>(x0 * rx); x < static_cast<uint32_t>(x1 * rx) && x < img.width; ++x)
        n += keep(&img.rgba[(static_cast<size_t>(y) * img.width + x) * 4]) ? 1 : 0;
    return n;
  };
  auto white = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
  // Each row's value column (x 793 .. 960 in the row) holds lettering once its count is up.
  for (int32_t row = 0; row < 5; ++row) {
    const double y0 = 80 + 40 * row;
    EXPECT_GT(litIn(result, 619, y0, 960, y0 + 38, notBlack), 400u) << "row " << row << " plate";
  }
  // The plates are light across the rows to the panel's right edge (beyond the row marks, which end at
  // 945), and each record mark (rows 3 and 4, whose bests beat the records) reaches onto its row's plate.
  auto light = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 170; };
  auto markBody = [](const uint8_t* p) { return p[0] < 120 && p[1] < 120 && p[2] < 160; };
  for (int32_t row = 0; row < 5; ++row) {
    const double y0 = 80 + 40 * row;
    EXPECT_GT(litIn(result, 947, y0 + 4, 956, y0 + 34, light), static_cast<size_t>(9 * 30 * rx * ry * 0.8))
        << "row " << row << " plate at the panel's right";
  }
  for (int32_t row = 3; row < 5; ++row) {
    const double y0 = 80 + 40 * row;
    EXPECT_GT(litIn(result, 617, y0 - 3, 633, y0 + 16, markBody), static_cast<size_t>(16 * 19 * rx * ry * 0.3))
        << "row " << row << " record mark on its plate";
  }
  EXPECT_GT(litIn(result, 790, 80, 960, 118, white), 10u) << "the experience value";
  EXPECT_GT(litIn(result, 790, 160, 960, 198, white), 10u) << "the money value";
  // The items frame's caption in dark letters on the light band at its top.
  auto letter = [](const uint8_t* p) { return p[0] < 110 && p[1] < 110 && p[2] < 130; };
  EXPECT_GT(litIn(result, 625, 309, 760, 327, letter), static_cast<size_t>(60 * rx * ry)) << "the items caption";
  // Left of the rows, the leader's own camera holds its pose close: its figure takes a good part of the
  // box over the lit floor, and the dark beyond the floor shows hardly anywhere (the fixed close-up,
  // which a leader without camera nodes gets, shows the dark cave there).
  {
    size_t dark = 0, figure = 0, all = 0;
    for (uint32_t y = static_cast<uint32_t>(90 * ry); y < static_cast<uint32_t>(440 * ry); ++y)
      for (uint32_t x = static_cast<uint32_t>(40 * rx); x < static_cast<uint32_t>(300 * rx); ++x, ++all) {
        const uint8_t* p = &result.rgba[(static_cast<size_t>(y) * result.width + x) * 4];
        const bool isDark = p[0] + p[1] + p[2] < 40, floor = p[0] > 170 && p[1] > 200 && p[2] > 150;
        dark += isDark ? 1 : 0;
        figure += !isDark && !floor ? 1 : 0;
      }
    EXPECT_LT(dark, all / 7) << "the dark beyond the floor beside the rows";
    EXPECT_GT(figure, all / 5) << "the leader's figure beside the rows";
  }

  // Hero 1's level-up page: the face cut under its window, the name and the class beside it, the old
  // level with the new one after the arrow, and the class level alone (it did not rise).
  qvtest::PngImage page;
  ASSERT_TRUE(qvtest::readPng(r.file("levelup.png"), page));
  EXPECT_GT(litIn(page, 320, 240, 430, 290, notBlack), litIn(page, 320, 240, 430, 290, [](const uint8_t*) { return true; }) / 2)
      << "the face";
  EXPECT_GT(litIn(page, 450, 145, 520, 170, white), 5u) << "the name";
  EXPECT_GT(litIn(page, 450, 235, 520, 262, white), 5u) << "the class name";
  EXPECT_GT(litIn(page, 510, 165, 570, 205, white), 5u) << "the old level";
  EXPECT_GT(litIn(page, 590, 165, 650, 205, white), 5u) << "the new level";
  EXPECT_GT(litIn(page, 510, 256, 570, 296, white), 5u) << "the class level";
  EXPECT_EQ(litIn(page, 590, 256, 650, 296, white), 0u) << "no new class level";
  EXPECT_GT(litIn(page, 548, 316, 680, 334, letter), static_cast<size_t>(60 * rx * ry)) << "the skill list's caption";
  // The skill list ends with the parameter changes beside it (at y 509), above the key guide: its dark
  // blue body shows above that foot and none of it below, where the lit floor is.
  auto panel = [](const uint8_t* p) { return p[2] > p[0] + 30 && p[0] < 90; };
  EXPECT_GT(litIn(page, 560, 480, 840, 500, panel), static_cast<size_t>(280 * 20 * rx * ry / 2)) << "the skill list's body";
  EXPECT_LT(litIn(page, 560, 520, 760, 544, panel), static_cast<size_t>(200 * 24 * rx * ry / 20))
      << "nothing of the skill list under its foot";
  // The page's plate lies under the name and the levels (the face window is 424 x 176 at (312, 130)):
  // none of the lit floor shows between them.
  auto floor = [](const uint8_t* p) { return p[0] > 170 && p[1] > 200 && p[2] > 150; };
  EXPECT_LT(litIn(page, 460, 140, 730, 300, floor), static_cast<size_t>(270 * 160 * rx * ry / 50)) << "the page's plate";
}

TEST(BattleRun, ARunCutWhileTheActorsStillLoadEndsCleanly) {
  qvtest::E2eOwnRun own;
  const qvtest::E2eRun r = own.run("battle-cut", battleSpec("wait battle: state 3\n0 quit\n"));
  ASSERT_EQ(r.status, 0) << r.err;
  // The game data goes before the core: the battle is cut off, not judged a defeat from it.
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle: state 3", "rpg core: the battle is cut off by the shutdown"})) << r.err;
  EXPECT_EQ(r.err.find("battle: ended"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("battle: state 6"), std::string::npos) << "cut before the battle ran\n" << r.err;
}

// Hero 2 opens its skill list, decides its form (the list's first row) and confirms it on itself: the
// transformation sequence runs to its end and the alternate model set is loaded and drawn in place of
// the normal one. With seed 23 two gems stand on the arena, shown with their shadows in the opening.
TEST(BattleRun, HeroTwoDecidesItsFormFromTheSkillListAndTransforms) {
  qvtest::E2eOwnRun own;
  qvtest::E2eSpec spec = battleSpec("wait battle: opening voice\n45 shot @/opening.png\n"
                                    "wait player command for Ayla\n10-20 R\nwait player command for Corin\n"
                                    "5 shot @/before.png\n20-23 Triangle\n80-83 Circle\n120-123 Circle\n"
                                    "wait Corin uses Blaze Form\nwait its transformation\n60 shot @/form.png\n"
                                    "65 quit\n",
                                    23);
  spec.frameLimit = 1500;
  const qvtest::E2eRun r = own.run("battle-form", spec);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle: gem of kind 4 at (2, 2)", "battle: gem of kind 0 at (-1, -1)",
                                       "battle: turn of Ayla", "battle: player command for Ayla",
                                       "battle: turn of Corin"}))
      << r.err;
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle: player command for Corin", "battle: Corin uses Blaze Form",
                                       "battle: actor 2 starts to transform", "(alternate set) loaded",
                                       "battle: actor 2 ends its transformation"}))
      << r.err;
  EXPECT_TRUE(r.endedBeforeItsLimit()) << r.err;

  // Halfway through the opening scene, whose script hangs the camera on its rig high over the party,
  // looking down on the arena: the stone floor fills even the top of the picture, where the dungeon's
  // own view shows the rock beyond the arena. The two gems float over the ground in their blue (one
  // alone covers about 130 pixels from this height), the first with its blob shadow, a dark patch
  // (78, 64, 61, a little lighter or darker over the flagstones' joints), on the floor under it.
  qvtest::PngImage opening;
  ASSERT_TRUE(qvtest::readPng(r.file("opening.png"), opening));
  const double openingArea = (opening.width / 960.0) * (opening.height / 544.0);
  EXPECT_GT(qvtest::pixelsWhere(opening, 0, 0, 960, 100, caveStone), static_cast<size_t>(960 * 100 * 0.9 * openingArea))
      << "the arena framed from above by the opening script's camera";
  EXPECT_GT(countColour(opening, 0, 0, 720, 440, 0, 128, 255, 30), static_cast<size_t>(200 * openingArea))
      << "the gems' models";
  EXPECT_GT(countColour(opening, 345, 130, 420, 215, 78, 64, 61, 12), static_cast<size_t>(250 * openingArea))
      << "the first gem's shadow";
  // From that height the floor still reads as flagstones, each about a hero's height across, not as
  // boulders twice the heroes' size: their joints run thick over the picture's top.
  EXPECT_GT(jointShare(opening, 0, 0, 960, 100), 0.045) << "the flagstones' joints from the opening's camera";

  // The form's armour (model 12) draws its orange texture under its magenta vertex colour, a red without
  // green (232, 0, 33), which no other body, the arena or the slimes' glow takes, nor the plates' red
  // edges (240, 50, 40), which fade back in as a command starts; the status along the bottom is left out.
  // Hero 2's first command, in its normal form, shows none of it. Its sides turned from the light take
  // the toon ramp's shade of that red.
  qvtest::PngImage before, form;
  ASSERT_TRUE(qvtest::readPng(r.file("before.png"), before));
  ASSERT_TRUE(qvtest::readPng(r.file("form.png"), form));
  const double area = (form.width / 960.0) * (form.height / 544.0);
  // The form's red at every shade the toon ramp gives a posed body: no green, its blue a seventh of
  // its red.
  const auto formRed = [](const qvtest::PngImage& p) {
    const double sx = p.width / 960.0, sy = p.height / 544.0;
    size_t n = 0;
    for (uint32_t y = 0; y < static_cast<uint32_t>(440 * sy) && y < p.height; ++y)
      for (uint32_t x = 0; x < static_cast<uint32_t>(720 * sx) && x < p.width; ++x) {
        const uint8_t* c = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
        n += c[0] > 130 && c[1] <= 9 && std::abs(c[2] * 7 - c[0]) <= 25 ? 1 : 0;
      }
    return n;
  };
  EXPECT_LT(formRed(before), static_cast<size_t>(100 * area)) << "the normal form";
  // Hero 2 commands after both slimes have acted: their scenes hid the gems, and the commands show them
  // again, floating in their blue.
  EXPECT_GT(countColour(before, 0, 0, 720, 440, 0, 128, 255, 30), static_cast<size_t>(200 * area))
      << "the gems after the enemies' actions";
  EXPECT_GT(formRed(form), static_cast<size_t>(1000 * area)) << "the transformed hero 2 in its new form (its armour and legs)";
  // Its scene hid the order column and the party's status; commanding again, hero 2 has them back:
  // the column's slime icons at the left edge and the status's green HP gauges along the bottom.
  EXPECT_GT(countColour(form, 0, 0, 100, 270, 240, 40, 205, 8) + countColour(form, 0, 0, 100, 270, 240, 60, 40, 8),
            static_cast<size_t>(150 * area))
      << "the order column back after the transformation";
  // Its cell at the column's top, hero 2 acting again, shows the new form's face with the flames behind
  // the horned helm: the cell is drawn afresh when the form changes, on a frame whose picture this run
  // skips, and must not keep the face of before. The cell is opaque, so the flames keep their painted
  // orange.
  EXPECT_GT(countColour(form, 0, 0, 72, 70, 224, 80, 32, 16), static_cast<size_t>(200 * area))
      << "the transformed hero 2's face in the order column";
  // Hero 2's place in the status row (its face at 393, 442) shows its face in its new form, the skin of
  // its face under the horned helm, where no face of the form was drawn before.
  EXPECT_GT(countColour(form, 393, 442, 457, 532, 240, 200, 160, 30), static_cast<size_t>(300 * area))
      << "the transformed hero 2's face in its status";
  size_t gauges = 0;
  for (uint32_t y = static_cast<uint32_t>(440 * form.height / 544.0); y < form.height; ++y)
    for (uint32_t x = static_cast<uint32_t>(120 * form.width / 960.0); x < static_cast<uint32_t>(840 * form.width / 960.0); ++x) {
      const uint8_t* c = &form.rgba[(static_cast<size_t>(y) * form.width + x) * 4];
      gauges += c[1] > 180 && c[0] < 100 && c[2] < 120 ? 1 : 0;
    }
  EXPECT_GT(gauges, static_cast<size_t>(300 * area)) << "the party's status back after the transformation";
}

// Both slimes walk up to hero 2; hero 1 walks up to them, and its two strikes on both fill the fever
// gauge (its blows count 1,250 each). The crystal comes out before its next command, near the arena's
// middle, beside the slimes: ahead of hero 2 and to its right, where hero 2 walks at its command and the fever
// starts. Then the party only ends its turns: a member ending an unspent turn defends, at 250 from the
// gauge, so the twentieth defence empties it and the next command ends the fever.
TEST(BattleRun, HeroOneStartsTheFeverOnTheCrystalAndThePartysDefencesRunItDry) {
  qvtest::E2eOwnRun own;
  std::string script = "wait player command for Ayla\n5-8 Circle\n" +
                       qvtest::walkIntoReach("Ayla", "LStickUp LStickRight", 20) +
                       "20-23 Circle\nwait player command for Ayla (cost 300)\n20-23 Circle\n"
                       "wait fever crystal appears\nwait player command for Ayla (cost 400)\n"
                       "1 shot @/before.png\n50 shot @/crystal1.png\n100 shot @/crystal2.png\n110-113 R\n"
                       "wait player command for Corin\n20-60 LStickUp\n20-60 LStickRight\n"
                       "wait battle: fever starts\nwait battle: the fever start is over\n30 shot @/fever.png\n"
                       "40-43 R\n";
  for (int i = 1; i < kDefencesToEmptyTheFever; ++i) script += "wait player command for\n20-23 R\n";
  script += "wait battle: fever ends\n150 shot @/after.png\n155 quit\n";
  // A seed whose slimes both bump hero 2 and stand close: hero 1, walked up, strikes both twice.
  qvtest::E2eSpec spec = battleSpec(script, 35);
  spec.frameLimit = 2500;
  const qvtest::E2eRun r = own.run("battle-fever", spec);
  ASSERT_EQ(r.status, 0) << r.err;
  // Hero 1's press before it walks is refused (no slime in its reach); it walks into reach and strikes.
  // Its walk and strikes leave it too spent to defend.
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle: player command for Ayla (cost 0)", "battle: Ayla moves from (2.4, -1.2)",
                                       "battle: Ayla's combo reaches", "battle: Ayla attacks (combo 1)"}))
      << r.err;
  EXPECT_TRUE(qvtest::inOrder(r.err, {"battle: Ayla uses Strike on 2 targets", "battle: Ayla uses Strike on 2 targets",
                                       "battle: the fever crystal appears at", "battle: player command for Ayla (cost 400)",
                                       "battle: Ayla ends the turn", "battle: turn of Corin",
                                       "battle: fever crystal picked up by Corin", "battle: fever starts",
                                       "battle: the fever start is over", "battle: Corin defends",
                                       "battle: Bren defends", "battle: Ayla defends", "battle: fever ends"}))
      << r.err;
  // Under fever the slimes are held back: only the party acts until the fever is over.
  const size_t start = r.err.find("battle: fever starts"), end = r.err.find("battle: fever ends");
  ASSERT_NE(end, std::string::npos) << r.err;
  EXPECT_EQ(r.err.substr(start, end - start).find("(enemy"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("the fever animation did not end"), std::string::npos) << r.err;
  EXPECT_TRUE(r.endedBeforeItsLimit()) << r.err;

  // The fever frame: an orange border (255, 120, 0), 10 pixels deep, round the screen while the fever
  // lasts, and not before it nor once it is over. The frame stays behind every window, so each strip
  // is read where no window of the interface reaches the edge.
  qvtest::PngImage before, fever, after;
  ASSERT_TRUE(qvtest::readPng(r.file("before.png"), before));
  ASSERT_TRUE(qvtest::readPng(r.file("fever.png"), fever));
  ASSERT_TRUE(qvtest::readPng(r.file("after.png"), after));
  const double area = (fever.width / 960.0) * (fever.height / 544.0);
  struct Strip {
    const char* name;
    double x0, y0, x1, y1;
  };
  for (const Strip& s : {Strip{"top", 100, 1, 860, 9}, Strip{"bottom", 20, 535, 150, 543},
                         Strip{"left", 1, 230, 9, 520}, Strip{"right", 951, 400, 959, 520}}) {
    const size_t full = static_cast<size_t>((s.x1 - s.x0) * (s.y1 - s.y0) * area);
    EXPECT_LT(countColour(before, s.x0, s.y0, s.x1, s.y1, 255, 120, 0, 20), full / 20) << s.name << " strip before the fever";
    EXPECT_GT(countColour(fever, s.x0, s.y0, s.x1, s.y1, 255, 120, 0, 20), full * 9 / 10) << s.name << " strip";
    EXPECT_LT(countColour(after, s.x0, s.y0, s.x1, s.y1, 255, 120, 0, 20), full / 20) << s.name << " strip after the fever";
  }
  // The crystal floats far beyond hero 1 at the top right of the picture, under the fading counters,
  // turning and pulsing: its pink shows in both pictures, 50 frames apart, and a part of its pink
  // changes between them (a crystal held still changes none; the counters' fading is gold, not pink),
  // while the floor beside the party stays as it was.
  {
    qvtest::PngImage c1, c2;
    ASSERT_TRUE(qvtest::readPng(r.file("crystal1.png"), c1));
    ASSERT_TRUE(qvtest::readPng(r.file("crystal2.png"), c2));
    bool (*pink)(const uint8_t*) = [](const uint8_t* p) { return p[0] > 200 && p[2] > 150 && p[1] < 140; };
    EXPECT_GT(qvtest::pixelsWhere(c1, 750, 30, 800, 90, pink), static_cast<size_t>(150 * area)) << "the crystal";
    EXPECT_GT(qvtest::pixelsWhere(c2, 750, 30, 800, 90, pink), static_cast<size_t>(150 * area)) << "the crystal";
    // Pixels that change by more than 24 in a channel, among those `only` keeps in either picture.
    const auto changed = [&](double x0, double y0, double x1, double y1, bool (*only)(const uint8_t*)) {
      size_t n = 0;
      const double sx = c1.width / 960.0, sy = c1.height / 544.0;
      for (uint32_t y = static_cast<uint32_t>(y0 * sy); y < static_cast<uint32_t>(y1 * sy); ++y)
        for (uint32_t x = static_cast<uint32_t>(x0 * sx); x < static_cast<uint32_t>(x1 * sx); ++x) {
          const uint8_t* a = &c1.rgba[(static_cast<size_t>(y) * c1.width + x) * 4];
          const uint8_t* b = &c2.rgba[(static_cast<size_t>(y) * c2.width + x) * 4];
          const bool kept = only == nullptr || only(a) || only(b);
          n += kept && std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])}) > 24 ? 1 : 0;
        }
      return n;
    };
    EXPECT_GT(changed(750, 30, 800, 90, pink), static_cast<size_t>(40 * area)) << "the crystal turns and pulses";
    EXPECT_LT(changed(100, 300, 400, 420, nullptr), static_cast<size_t>(300 * area)) << "the camera held still";
  }
  // The fever dial's percentage (100 in the fever look's orange digits) stands whole at the right edge:
  // the frame leaves the dial's corner free.
  EXPECT_GT(countColour(fever, 950, 266, 960, 290, 240, 140, 20, 12), static_cast<size_t>(15 * area))
      << "the percentage's units digit at the edge";
  // Its "FEVER" label stands whole between its spot and the screen's edge, in the fever look's orange.
  EXPECT_GT(countColour(fever, 915, 246, 956, 266, 240, 140, 20, 12), static_cast<size_t>(40 * area)) << "the label";
  EXPECT_EQ(countColour(fever, 956, 244, 960, 268, 240, 140, 20, 12), 0u) << "the label cut at the edge";
  // The interface's animations are its own: the hit count stands on its gold-rimmed plate, and no
  // stand-in dots circle the counters, the acting hero's panel, the order icons or the fever frame.
  // The field between them is left out: a targeted enemy's outline is drawn in its pure red rim (the
  // slimes that walked up to the heroes stand low in the picture, their rims down to the top row of
  // the party's panels at y 441, and reach x 760 beside the command windows).
  EXPECT_GT(countColour(before, 820, 10, 960, 40, 255, 216, 80, 30), static_cast<size_t>(200 * area)) << "hit plate";
  for (const qvtest::PngImage* shot : {&before, &fever}) {
    size_t dots = 0;
    for (const Strip& s : {Strip{"top", 0, 0, 960, 120}, Strip{"bottom", 0, 443, 960, 544}, Strip{"left", 0, 120, 150, 420},
                           Strip{"right", 765, 120, 960, 420}})
      dots += qvtest::primaryDotPixels(*shot, s.x0, s.y0, s.x1, s.y1);
    EXPECT_EQ(dots, 0u) << (shot == &before ? "before.png" : "fever.png");
  }
}

// The cave's field battle, from a game saved with the four heroes in formation "Line" (by the cave's
// save point, or at the world base): a sweep over the slime's ground starts it.
class FieldBattleRun : public qvtest::SavedGameTest {
 protected:
  static constexpr uint32_t kFormationChoice = 81220, kFormationFlags = 81224;  // u32; u32 per formation
  void putSave(bool inCave = true) {
    using namespace qvtest::saveimg;
    qvtools::SaveImageSpec spec;
    spec.sceneMode = inCave ? 7 : 3;
    spec.title = "Field";
    qvtest::addRosterHeroes(spec, 4);
    spec.leader = 1;
    for (uint16_t id = 1; id <= 4; ++id) qvtest::armRosterHero(spec, id - 1u, id, 300);
    spec.counts32.push_back({kFormationSlots, 1u | (2u << 16)});
    spec.counts32.push_back({kFormationSlots + 4, 3u | (4u << 16)});
    // Formation 1, "Line", chosen and open, as a new game has it.
    spec.counts32.push_back({kFormationChoice, qvtools::kSampleLineFormation});
    spec.counts32.push_back({kFormationFlags + 4 * qvtools::kSampleLineFormation, 1});
    // The camp menu's items, equipment and party commands.
    spec.counts32.push_back({kSystemFlags, (1u << 0) | (1u << 7) | (1u << 8)});
    if (inCave) {
      spec.counts32.push_back({kDungeonEntryWord, 1u << 16});
      const float at[4] = {-5.0f, 0.0f, 2.0f, 0.0f};
      qvtest::putLeaderSpot(spec, at, 4);
    }
    const qvtest::ToolResult put = putImage(spec);
    ASSERT_EQ(put.status, 0) << put.err;
  }
  // Where each hero stands when the battle has placed them, from the battle's log.
  struct Spot {
    std::string name;
    float x, z, radius;
  };
  static std::vector<Spot> spots(const std::string& log) {
    std::vector<Spot> out;
    for (size_t at = log.find("info: battle: "); at != std::string::npos; at = log.find("info: battle: ", at + 1)) {
      char name[32] = {};
      Spot s{};
      if (std::sscanf(log.c_str() + at, "info: battle: %31s stands at (%f, %f), radius %f", name, &s.x, &s.z, &s.radius) == 4) {
        s.name = name;
        out.push_back(s);
      }
    }
    return out;
  }
  // Each hero on its own cell of the board, none standing in another, and no one drawn onto the
  // arena's rim: the whole board lies inside it.
  static void expectApart(const std::string& log) {
    const std::vector<Spot> at = spots(log);
    ASSERT_EQ(at.size(), 4u) << log;
    for (size_t i = 0; i < at.size(); ++i)
      for (size_t k = i + 1; k < at.size(); ++k)
        EXPECT_GE(std::hypot(at[i].x - at[k].x, at[i].z - at[k].z), at[i].radius + at[k].radius)
            << at[i].name << " and " << at[k].name;
    EXPECT_EQ(log.find("drawn onto"), std::string::npos) << log;
  }
};

TEST_F(FieldBattleRun, TheCavesFieldBattleHoldsTheWholePartyApart) {
  putSave();
  std::string script = qvtest::loadFromTitleInput();
  script += "wait dungeon: DungeonMain state 9\nwait dungeon enemy 0: appeared\n";
  script += qvtest::caveSweepToEnemyInput() + "wait battle: started (formation\n";
  script += "wait player command for\n30 shot " + dir_.file("field.png") + "\n40 quit\n";
  const qvtest::ToolResult r = runSaved("field", script, 9000);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(qvtest::inOrder(r.err, {"rpg core: battle started at marker 1", "battle: 4 party and",
                                       "battle: placed 4 party", "battle: player command for"}))
      << r.err;
  expectApart(r.err);
  // The floor under the acting hero (its feet at about (480, 350) of the 960 x 544 design space) is its
  // lit stone: nothing light blue lies on it.
  qvtest::PngImage shot;
  ASSERT_TRUE(qvtest::readPng(dir_.file("field.png"), shot));
  const double area = (shot.width / 960.0) * (shot.height / 544.0);
  const size_t blue = qvtest::pixelsWhere(shot, 400, 330, 560, 420, [](const uint8_t* p) {
    return p[2] > 180 && p[2] > p[0] + 60 && p[1] > p[0] + 20;
  });
  EXPECT_LT(blue, static_cast<size_t>(40 * area)) << "a light-blue shape under the hero";
}

// At the world base the Storyteller speaks its first set, then, heard again, teaches the wedge; the
// camp menu's formation screen lists it beside the line, and chosen there it stands the party for the
// cave's field battle, every hero on a cell of its own. Pictures of the reward, the list and the battle.
TEST_F(FieldBattleRun, TheStorytellerTeachesTheWedgeWhichThePartyStandsInForTheCavesBattle) {
  putSave(false);
  const std::string rewardShot = dir_.file("wedge_reward.png"), listShot = dir_.file("wedge_list.png"),
                    battleShot = dir_.file("wedge_battle.png");
  // Taps of `name` every 30 frames until the wait line after them.
  const auto taps = [](const char* name) {
    std::string out;
    for (int f = 30; f <= 1500; f += 30) out += std::to_string(f) + " " + name + "\n";
    return out;
  };
  std::string script = qvtest::loadFromTitleInput();
  script += "wait world base: world base ready\n30-45 LStickLeft\nwait cursor on \"Storyteller\"\n";
  for (const char* reward : {"talk reward of 5 guild points", "talk reward of kind 8"})
    script += taps("Circle") + "wait world base: talk line 1 of 2\n60 Circle\nwait world base: talk line 2 of 2\n" +
              "60 Circle\nwait world base: " + reward + "\n";
  script += "40 shot " + rewardShot + "\n60 Circle\n";
  // The camp menu's wheel, turned until the party's plate comes under the cursor.
  script += taps("Triangle") + "wait main menu: open (mode 0)\n" + taps("Down");
  script += "wait main menu: cursor on command 3\n30 Circle\nwait main menu: command 3\n";
  script += "wait main menu: cursor on command 6\n30 Down\nwait main menu: cursor on command 7\n30 Circle\n";
  script += "wait formation: 2 listed\n40 Down\n70 shot " + listShot + "\n80 Circle\nwait formation: 2 chosen\n";
  script += taps("Cross") + "wait menu: closed\n40-55 LStickRight\nwait cursor on \"Sample Cave 1\"\n20 Circle\n";
  script += "wait world base: enter \"Sample Cave 1\"?\n30 Circle\nwait dungeon: DungeonMain state 9\n";
  script += "wait dungeon enemy 0: appeared\n30-3000 LStickRight\nwait dungeon: guide prompt for RD_SAVE\n";
  script += qvtest::caveSweepToEnemyInput() + "wait battle: started (formation\nwait player command for\n1 shot " + battleShot +
            "\n10 quit\n";
  const qvtest::ToolResult r = runSaved("wedge", script, 14000);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(qvtest::inOrder(r.err, {"world base: talk reward of 5 guild points", "world base: talk line 1 of 2: Slimes",
                                       "world base: talk reward of kind 8 (2)", "formation: 2 listed", "formation: 2 chosen",
                                       "scene: dungeon 1 entered", "battle: started (formation", "battle: placed 4 party"}))
      << r.err;
  expectApart(r.err);
  qvtest::PngImage reward, list, battle;
  ASSERT_TRUE(qvtest::readPng(rewardShot, reward));
  ASSERT_TRUE(qvtest::readPng(listShot, list));
  ASSERT_TRUE(qvtest::readPng(battleShot, battle));
  // The reward's line in light letters on its dark window in the middle of the map.
  const double area = (reward.width / 960.0) * (reward.height / 544.0);
  EXPECT_GT(qvtest::pixelsWhere(reward, 330, 250, 630, 292, [](const uint8_t* p) { return p[0] > 180 && p[1] > 180 && p[2] > 180; }),
            static_cast<size_t>(300 * area))
      << "the reward's line";
}

}  // namespace
