// The camp menu a new game reaches on the sample data: the camp event after the opening opens the camp
// menu over itself (its in-event mode); there the equipment screen's skill candidates show Venom
// Edge's detail with its status icon, the formation screen shows the formation's four positions, the
// party arrangement shows a member's status pages (Triangle), and the library level opens its five
// screens (missions, character, dungeon and monster information, play data) and the help list.
// Leaving the menu answers its question with yes and the event goes on to the world base, whose
// archive opens the sound test. Pictures of the skill detail, the formation, the party order with the
// board's cursor on the second member, the status pages, the mission board, the character screen, the
// dungeon list, the monster list, the play data, the library wheel on help, the help list and the
// sound test; no "nothing is registered" line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "E2eRun.h"
#include "LogOrder.h"
#include "NewGameRun.h"
#include "PngRead.h"
#include "SampleArtCheck.h"
#include "StandInArt.h"

namespace {

using qvtest::inOrder;

// Down on a command wheel from command `from` to `to`, each step waiting for the cursor's line, then
// decide; `first` is the frame of the first press.
std::string wheel(int32_t from, int32_t to, int32_t first = 60) {
  std::string s;
  for (int32_t c = from + 1; c <= to; ++c, first = 30)
    s += std::to_string(first) + " Down\nwait main menu: cursor on command " + std::to_string(c) + "\n";
  return s + std::to_string(first) + " Circle\nwait main menu: command " + std::to_string(to) + "\n";
}

// One library screen: the next command of the wheel, the screen's opening line, cancel and its closing.
std::string libraryScreen(int32_t command, const std::string& opened, const std::string& closed,
                          const std::string& shot = "") {
  return wheel(command - 1, command) + "wait " + opened + "\n" + (shot.empty() ? "" : "90 shot " + shot + "\n") +
         "120 Cross\nwait " + closed + "\n";
}

std::string campScript() {
  std::string s = "wait events: line of 3 (name 1)\n200 Circle\n" + qvtest::openingEventRest();
  s += "wait main menu: open (mode 1)\nwait main menu: cursor on command 1\n";
  // Equipment: the first skill slot's candidates, down to Venom Edge, whose detail shows its status icon.
  s += wheel(1, 2) + "wait equipment: open\n60 Right\nwait equipment: tab 1 shown\n40 Circle\n";
  s += "wait equipment: tab 1 entered\n30 shot @/slots.png\n60 Circle\nwait equipment: skill slot 0 of character 1\n";
  s += "60 Down\n100 Down\n140 Down\n180 Down\n220 Down\nwait equipment: candidate skill 15 under the cursor\n";
  s += "60 shot @/venom.png\n80 Cross\n120 Cross\n160 Cross\nwait equipment: closed\n";
  s += "90 Down\nwait main menu: cursor on command 3\n30 Circle\nwait main menu: command 3\n";
  // The party level: the formation screen, then the arrangement with a member's status.
  s += "wait main menu: cursor on command 6\n" + wheel(6, 7);
  s += "wait formation: 1 listed\n60 shot @/formation.png\n80 Cross\nwait formation: closed\n";
  s += "60 Up\nwait main menu: cursor on command 6\n30 Circle\nwait main menu: command 6\n";
  // The party list's bar follows the board's cursor onto the second member's row, and back.
  s += "wait party: the list's bar on row 0\n30 Right\n60 Right\nwait party: the list's bar on row 1\n";
  s += "40 shot @/order.png\n50 Left\n80 Left\nwait party: the list's bar on row 0\n";
  s += "30 Triangle\nwait party: status of character 1 shown\n60 shot @/status.png\n80 Cross\n140 Cross\n";
  s += "wait party: arranged\n60 Cross\nwait main menu: cursor on command 3\n";
  // The library level: its five screens from the mission board on, then help.
  s += wheel(3, 4) + "wait main menu: cursor on command 8\n";
  s += libraryScreen(9, "mission board: opened in mode 0", "mission board: closed", "@/missions.png");
  s += libraryScreen(10, "character information: opened", "character information: closed", "@/chara.png");
  s += libraryScreen(11, "dungeon information: opened", "dungeon information: closed", "@/dungeons.png");
  s += libraryScreen(12, "monster information: opened", "monster information: closed", "@/monsters.png");
  s += libraryScreen(13, "play data: opened", "play data: closed", "@/playdata.png");
  // The library wheel with its seventh plate, help, under the cursor.
  s += "60 Down\nwait main menu: cursor on command 14\n20 shot @/library.png\n30 Circle\nwait main menu: command 14\n";
  s += "wait help: the list is open\n60 shot @/help.png\n80 Cross\nwait help: the browser closes\n";
  // Out of the menu: the event goes on to the chapter end and the world base.
  s += "60 Cross\n120 Cross\nwait main menu: asking whether to leave the event's menu\n40 Up\n60 Circle\n";
  s += "wait main menu: closed\n" + qvtest::chapterEndInput() + "wait world base: world base ready\n";
  // The archive's sound test.
  s += "60-75 LStickRight\nwait cursor on \"Timekeeper\"\n20-44 LStickDown\nwait cursor on \"Librarian\"\n";
  s += "20-36 LStickRight\nwait cursor on \"Archivist\"\n20 Circle\nwait archive: wheel open on command 0\n";
  s += "60 Down\n100 Down\n140 Circle\nwait sound test: 3 tracks listed\n60 shot @/soundtest.png\n80 Cross\n";
  s += "wait sound test: closed\n60 quit\n";
  return s;
}

// The colour at a point of the 960 x 544 screen in a picture of any size.
struct Rgb {
  int r = 0, g = 0, b = 0;
};
Rgb colourAt(const qvtest::PngImage& p, int x, int y) {
  const size_t px = static_cast<size_t>(x) * p.width / 960, py = static_cast<size_t>(y) * p.height / 544;
  const uint8_t* c = &p.rgba[(py * p.width + px) * 4];
  return Rgb{c[0], c[1], c[2]};
}
int distance(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

// A list's rows stand 32 pixels apart from `firstY` (the middle of the first row, where the cursor
// bar lies), and the bar is under the selected first row only: at `x`, clear of the rows' texts, the
// first row's colour differs from the second's, and the second and third look alike.
void expectBarOnFirstRow(const std::string& file, int x, int firstY) {
  qvtest::PngImage picture;
  ASSERT_TRUE(qvtest::readPng(file, picture)) << file;
  const Rgb first = colourAt(picture, x, firstY), second = colourAt(picture, x, firstY + 32),
            third = colourAt(picture, x, firstY + 64);
  EXPECT_GT(distance(first, second), 60) << file << ": the bar lies on the first row";
  EXPECT_LT(distance(second, third), 30) << file << ": no bar on the rows below";
}

// The cursor bar of a list's selected row (between y0 and y1, its blue fill seen at `barX`) is a plate
// whose fill spans most of the row's 32 pixels, and the row's letters (between textX0 and textX1) stand
// in its middle: as much of the fill shows above them as below, within `tolerance` pixels.
void expectLettersMidBar(const std::string& file, int barX, int textX0, int textX1, int y0, int y1, int tolerance = 4) {
  qvtest::PngImage picture;
  ASSERT_TRUE(qvtest::readPng(file, picture)) << file;
  const auto blue = [](Rgb c) { return c.b > 200 && c.r < 90 && c.g < 130; };
  int first = -1, last = -1;
  for (int y = y0; y < y1; ++y) {
    if (!blue(colourAt(picture, barX, y))) continue;
    if (first < 0) first = y;
    last = y;
  }
  ASSERT_GE(first, 0) << file << ": the cursor bar";
  EXPECT_GE(last - first, 22) << file << ": the bar's fill spans its row";
  int inkTop = -1, inkBottom = -1;
  for (int y = first; y <= last; ++y)
    for (int x = textX0; x < textX1; ++x) {
      const Rgb c = colourAt(picture, x, y);
      if (blue(c) || std::min({c.r, c.g, c.b}) <= 150) continue;
      if (inkTop < 0) inkTop = y;
      inkBottom = y;
      break;
    }
  ASSERT_GE(inkTop, 0) << file << ": the row's letters";
  EXPECT_NEAR(inkTop - first, last - inkBottom, tolerance) << file << ": the letters in the bar's middle (fill " << first
                                                   << " to " << last << ", letters " << inkTop << " to " << inkBottom << ")";
}

// Share of the pixels in a box of the 960 x 544 screen whose colour passes `is`.
template <typename Is>
double shareIn(const qvtest::PngImage& p, int x0, int y0, int x1, int y1, Is is) {
  size_t hit = 0, all = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x, ++all) hit += is(colourAt(p, x, y)) ? 1 : 0;
  return all == 0 ? 0.0 : static_cast<double>(hit) / static_cast<double>(all);
}
// Whether the column at x of the 960 x 544 screen holds a window's light rim between y0 and y1: the
// foot of a window that ends there.
bool rimIn(const qvtest::PngImage& p, int x, int y0, int y1) {
  for (int y = y0; y < y1; ++y) {
    const Rgb c = colourAt(p, x, y);
    if (std::min({c.r, c.g, c.b}) > 170 && std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) < 40) return true;
  }
  return false;
}

bool isGreen(Rgb c) { return c.g > 170 && c.r < 110 && c.b < 120; }
bool isOrange(Rgb c) { return c.r > 200 && c.g > 100 && c.g < 180 && c.b < 70; }
bool isGold(Rgb c) { return c.r > 180 && c.g > 130 && c.g < c.r - 20 && c.b < 110; }
bool isWhite(Rgb c) { return c.r > 215 && c.g > 215 && c.b > 215; }
bool isLight(Rgb c) { return c.r > 190 && c.g > 185 && c.b > 160; }

// Share of the pixels in a box of the 960 x 544 screen that are orange-red (red well above green and
// blue), as the sample's status icons are and the detail window's rows are not.
double warmShareIn(const qvtest::PngImage& p, int x0, int y0, int x1, int y1) {
  size_t warm = 0, all = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const Rgb c = colourAt(p, x, y);
      ++all;
      if (c.r > c.g + 60 && c.r > c.b + 60) ++warm;
    }
  }
  return all == 0 ? 0.0 : static_cast<double>(warm) / static_cast<double>(all);
}

TEST(CampMenuRun, ANewGamesCampEventOpensTheCampMenuWhoseLibraryOpensEveryScreen) {
  qvtest::E2eOwnRun own;
  qvtest::E2eSpec spec;
  spec.args = " --seed 7";
  spec.frameLimit = 60000;
  spec.smallWindow = false;  // the pictures are looked at
  spec.script = qvtest::newGameInput(campScript());
  const qvtest::E2eRun r = own.run("camp", spec);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.endedBeforeItsLimit()) << r.err;
  EXPECT_TRUE(inOrder(r.err, {"scene: event 2 started", "main menu: open (mode 1)", "main menu: command 2",
                              "equipment: candidate skill 15 under the cursor", "equipment: closed", "main menu: command 3",
                              "main menu: command 7", "formation: 1 listed", "formation: closed", "main menu: command 6",
                              "party: the list's bar on row 1", "party: the list's bar on row 0", "party: status view of 4 members", "party: status of character 1 shown",
                              "party: arranged", "main menu: command 4", "main menu: command 9",
                              "mission board: opened in mode 0", "mission board: closed", "main menu: command 10",
                              "character information: opened", "character information: closed",
                              "main menu: command 11", "dungeon information: opened", "dungeon information: closed",
                              "main menu: command 12", "monster information: opened", "monster information: closed",
                              "main menu: command 13", "play data: opened", "play data: closed",
                              "main menu: command 14", "help: the list is open", "help: the browser closes",
                              "main menu: asking whether to leave the event's menu", "main menu: closed",
                              "scene: event 2 ended", "world base: world base ready", "sound test: 3 tracks listed",
                              "sound test: closed"}))
      << r.err;
  EXPECT_EQ(r.err.find("nothing is registered"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("not available yet"), std::string::npos) << r.err;
  // Every screen the run opened drew its pieces as what they stand for and read real sentences; the
  // skill detail (its head, row labels, and the skill's type, element and target), the formation
  // board and the library's play data and dungeon list among them.
  {
    qvtest::TempDir scratch;
    size_t pieces = 0, texts = 0;
    for (const std::string& fault : qvtest::sampleArtFaults(r.err, r.file("data"), scratch, &pieces, &texts))
      ADD_FAILURE() << fault;
    EXPECT_GT(pieces, 40u) << "the pieces the run used are logged";
    EXPECT_GT(texts, 20u) << "the texts the run used are logged";
    const std::set<int> menu = qvtest::loggedNumbers(r.err, "database: MENU texts used this run:");
    for (const int id : {65, 69, 70, 71, 72, 73, 74, 75, 76}) EXPECT_EQ(menu.count(id), 1u) << "menu text " << id;
    const std::set<int> system = qvtest::loggedNumbers(r.err, "database: SYSTEM texts used this run:");
    EXPECT_EQ(system.count(165), 1u) << "the skill type's name";
    EXPECT_EQ(system.count(179), 1u) << "Venom Edge's target";
    for (const int id : {20, 25, 189, 220}) EXPECT_EQ(menu.count(id), 1u) << "menu text " << id;
    EXPECT_EQ(system.count(45), 1u) << "the play time's format";
    const std::set<int> used = qvtest::loggedNumbers(r.err, "ui sprite: pieces used this run:");
    for (const int n : {154, 156, 159, 517}) EXPECT_EQ(used.count(n), 1u) << "piece " << n;
    const std::set<int> icons = qvtest::loggedNumbers(r.err, "window: icons used this run:");
    EXPECT_EQ(icons.count(313), 1u) << "the formation's link badge";
  }
  // Help (list at 286, 70), the sound test (the box centred at 70) and the missions (list at 22, 82).
  // The skill slots (list at 330, 83): the class skill's section bar (y 186 of the list) is a light band
  // under its dark head, not the blue of the cursor's row.
  {
    qvtest::PngImage slots;
    ASSERT_TRUE(qvtest::readPng(r.file("slots.png"), slots));
    EXPECT_GT(shareIn(slots, 420, 272, 640, 286, isLight), 0.5) << "the class skill's section band";
  }
  // Venom Edge's detail (at 663, 83): under its power line, the first status icon at (750, 328).
  qvtest::PngImage venom;
  ASSERT_TRUE(qvtest::readPng(r.file("venom.png"), venom));
  EXPECT_GT(warmShareIn(venom, 750, 328, 782, 358), 0.3) << "the status icon row";
  // The tabs' cursor (at 132, 75 on the skills tab) is the menus' gold arrow pointing at its tab, not
  // the loading indicator's coloured squares that once stood in for it.
  EXPECT_EQ(qvtest::primaryDotPixels(venom, 80, 20, 190, 130), 0u) << "stand-in squares over the tabs";
  EXPECT_GT(qvtest::pixelsNear(venom, 110, 60, 160, 110, 250, 200, 70, 40), 10u) << "the tabs' cursor";
  // The status pane (its status part at 32, 124): the HP label keeps below the EXP label's row and the
  // SP label below the HP gauge, so neither label's rim shows above its own tab.
  EXPECT_GT(shareIn(venom, 85, 178, 111, 190, isGreen), 0.03) << "the HP label's tab";
  EXPECT_LT(shareIn(venom, 85, 160, 117, 177, isGreen), 0.005) << "nothing of the HP label over the EXP label";
  EXPECT_GT(shareIn(venom, 85, 198, 111, 210, isOrange), 0.03) << "the SP label's tab";
  EXPECT_LT(shareIn(venom, 85, 183, 117, 197, isOrange), 0.005) << "nothing of the SP label over the HP gauge";
  // The parameter and resistance rows (parts at 32, 312 and 228, 312) are named by their icons: the
  // attack badge and the fire resistance's mark are warm, where the panel behind them is dark blue.
  EXPECT_GT(warmShareIn(venom, 36, 316, 62, 336), 0.3) << "the attack row's badge";
  EXPECT_GT(warmShareIn(venom, 232, 316, 258, 336), 0.3) << "the first resistance's mark";
  // The second row's ability mark keeps a gap before its name (which starts at x 370): the window's
  // ground shows between them.
  {
    bool clear = true;
    for (int y = 148; y < 174; ++y)
      for (int x = 367; x < 369; ++x) clear = clear && distance(colourAt(venom, x, y), Rgb{36, 49, 84}) < 45;
    EXPECT_TRUE(clear) << "a gap between the skill list's mark and its name";
  }
  // The detail pane's eight labels stand centred in their column (x 664 to 746), each on its own
  // indent: the middles of their letters line up.
  {
    std::vector<double> middles;
    for (int i = 0; i < 8; ++i) {
      int left = 960, right = -1;
      for (int y = 113 + 32 * i; y < 128 + 32 * i; ++y)
        for (int x = 664; x < 746; ++x)
          if (isWhite(colourAt(venom, x, y))) left = std::min(left, x), right = std::max(right, x);
      ASSERT_GE(right, left) << "label " << i;
      middles.push_back((left + right) * 0.5);
    }
    std::vector<double> sorted = middles;
    std::sort(sorted.begin(), sorted.end());
    const double median = (sorted[3] + sorted[4]) * 0.5;
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(middles[i], median, 7.0) << "the middle of label " << i;
  }
  // The formation board: the link between the first two members shows the gold link badge with the
  // bond level on it.
  qvtest::PngImage formation;
  ASSERT_TRUE(qvtest::readPng(r.file("formation.png"), formation));
  EXPECT_GT(shareIn(formation, 562, 260, 586, 284, isGold), 0.1) << "the link badge";
  // Each member stands on the board as its chip: hero 1's cell (at 454, 233) shows its face, not a
  // blank white square.
  EXPECT_LT(shareIn(formation, 462, 262, 526, 300, isWhite), 0.05) << "hero 1's chip";
  EXPECT_GT(shareIn(formation, 462, 262, 526, 300, [](Rgb c) { return distance(c, Rgb{240, 200, 160}) < 45; }), 0.2)
      << "hero 1's chip: its painted face's skin";
  // Its list (at 55, 80) writes its dark head on the light band at the top of its frame.
  EXPECT_GT(shareIn(formation, 200, 84, 320, 100, isLight), 0.8) << "the list's head band";
  // The list ends above the key-guide band (from y 496): its foot's rim shows, and below the band's
  // top rule nothing of the list's body or edge.
  EXPECT_TRUE(rimIn(formation, 200, 440, 496)) << "the formation list's foot";
  EXPECT_GT(shareIn(formation, 60, 499, 330, 510, [](Rgb c) { return c.r < 30 && c.g < 30 && c.b < 30; }), 0.98)
      << "nothing of the list under the band";
  // The party order screen with the board's cursor on the second member: the party list's bar (the
  // list at 42, 81) lies under the second row alone, clear of the heading and the other rows.
  {
    qvtest::PngImage order;
    ASSERT_TRUE(qvtest::readPng(r.file("order.png"), order));
    const auto barBlue = [](Rgb c) { return c.b > 200 && c.r < 90 && c.g < 130; };
    EXPECT_GT(shareIn(order, 230, 152, 320, 166, barBlue), 0.8) << "the bar on the second member's row";
    EXPECT_LT(shareIn(order, 230, 100, 320, 142, barBlue), 0.02) << "nothing of it on the heading or the first row";
    EXPECT_LT(shareIn(order, 230, 180, 320, 240, barBlue), 0.02) << "nor on the rows below";
  }
  // The library wheel's seventh plate, help, under the cursor, ends above the explanation strip (from y
  // 456): its cyan rim shows whole along its foot.
  {
    qvtest::PngImage library;
    ASSERT_TRUE(qvtest::readPng(r.file("library.png"), library));
    const auto cyan = [](Rgb c) { return c.r < 90 && c.g > 180 && c.b > 200; };
    bool rim = false;
    for (int y = 436; y < 456 && !rim; ++y) rim = shareIn(library, 100, y, 240, y + 1, cyan) > 0.9;
    EXPECT_TRUE(rim) << "the help plate's foot above the strip";
  }
  // The status pages (at 300, -28): the first page writes "EXP" before the experience gauge, whose bar
  // (at 553, 125) carries no level label above it; the parameter page's attack badge is orange under
  // its word.
  qvtest::PngImage status;
  ASSERT_TRUE(qvtest::readPng(r.file("status.png"), status));
  EXPECT_LT(shareIn(status, 553, 110, 583, 123, [](Rgb c) { return isGreen(c) || isWhite(c); }), 0.01)
      << "nothing over the experience gauge";
  EXPECT_GT(shareIn(status, 356, 384, 378, 399, isOrange), 0.25) << "the attack badge";
  // The NEXT figure and the resistance figures end short of the pages' right rim (at 636): nothing of
  // their letters in the last strip before it.
  EXPECT_LT(shareIn(status, 622, 90, 632, 118, isWhite), 0.01) << "the NEXT figure by the rim";
  EXPECT_LT(shareIn(status, 622, 370, 632, 490, isWhite), 0.01) << "the resistance figures by the rim";
  // A new game's hero has all of its way to level 2 ahead: its experience gauge is empty.
  EXPECT_LT(shareIn(status, 558, 128, 612, 137, isGreen), 0.1) << "the experience gauge of a level-1 hero";
  // The library's windows and the status pages end above the key-guide band rather than under it: the
  // feet of the parameter and ability pages, the play data's table, the monster list and the mission
  // list show above it.
  EXPECT_TRUE(rimIn(status, 390, 460, 496)) << "the parameter page's foot";
  EXPECT_TRUE(rimIn(status, 800, 460, 496)) << "the ability page's foot";
  // Under its heading the ability page names the hero's ability (its first class's), in white.
  EXPECT_GT(shareIn(status, 670, 92, 800, 116, isWhite), 0.01) << "the ability page's first line";
  // The member list's cursor by the first name is the same gold arrow.
  EXPECT_EQ(qvtest::primaryDotPixels(status, 30, 60, 140, 160), 0u) << "stand-in squares by the list";
  EXPECT_GT(qvtest::pixelsNear(status, 60, 95, 110, 130, 250, 200, 70, 40), 10u) << "the list's cursor";
  // The play data lists its rows' words under the cursor bar; the rows keep inside their table, so no
  // row stands on the frame's last 30 pixels, against the key guide.
  qvtest::PngImage playData;
  ASSERT_TRUE(qvtest::readPng(r.file("playdata.png"), playData));
  EXPECT_GT(shareIn(playData, 245, 150, 700, 400, isWhite), 0.005) << "the rows' words";
  EXPECT_LT(shareIn(playData, 245, 474, 700, 494, isWhite), 0.002) << "no row at the table's foot";
  EXPECT_TRUE(rimIn(playData, 480, 460, 496)) << "the play data table's foot";
  // The monster list (at 35, 83) of a new game has met no monster: its one row says so.
  qvtest::PngImage monsters;
  ASSERT_TRUE(qvtest::readPng(r.file("monsters.png"), monsters));
  EXPECT_GT(shareIn(monsters, 45, 88, 380, 130, isWhite), 0.005) << "the empty list's row";
  EXPECT_TRUE(rimIn(monsters, 200, 460, 496)) << "the monster list's foot";
  // The dungeon list (frame at 95, 70) of a new game knows no dungeon: its one row says so on the
  // frame's plain ground, with no highlight bar under it.
  qvtest::PngImage dungeons;
  ASSERT_TRUE(qvtest::readPng(r.file("dungeons.png"), dungeons));
  EXPECT_GT(shareIn(dungeons, 300, 97, 430, 136, [](Rgb c) { return distance(c, Rgb{40, 52, 84}) < 12; }), 0.98)
      << "no highlight bar on the empty dungeon list";
  qvtest::PngImage chara;
  ASSERT_TRUE(qvtest::readPng(r.file("chara.png"), chara));
  EXPECT_TRUE(rimIn(chara, 200, 460, 496)) << "the character description's foot";
  qvtest::PngImage missions;
  ASSERT_TRUE(qvtest::readPng(r.file("missions.png"), missions));
  EXPECT_TRUE(rimIn(missions, 300, 440, 496)) << "the mission list's foot";
  expectBarOnFirstRow(r.file("help.png"), 660, 114);
  expectBarOnFirstRow(r.file("soundtest.png"), 660, 114);
  // The sound test stands in its own music room, not the archive's study: the organ's gold pipes below
  // the list.
  qvtest::PngImage soundTest;
  ASSERT_TRUE(qvtest::readPng(r.file("soundtest.png"), soundTest));
  EXPECT_GT(shareIn(soundTest, 400, 215, 560, 265, [](Rgb c) { return c.r > 230 && c.g > 180 && c.b < 160; }), 0.35)
      << "the organ's pipes";
  expectBarOnFirstRow(r.file("missions.png"), 300, 126);
  // The formation list (at 55, 80), help and the missions: the selected row's letters stand in the
  // middle of the cursor bar under them.
  expectLettersMidBar(r.file("formation.png"), 300, 60, 200, 100, 160);
  expectLettersMidBar(r.file("help.png"), 660, 290, 500, 90, 150);
  // The mission names are capitals, digits and letters without descenders: their ink is as high as
  // the letter cell's middle part, so it stands evenly in the bar.
  expectLettersMidBar(r.file("missions.png"), 400, 100, 300, 100, 160, 1);
}

}  // namespace
