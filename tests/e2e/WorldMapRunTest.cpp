// The program on the sample data plays a new game to the world map through the scene flow's decision
// walk (after the two opening events), takes a picture of the map with its frame, symbols and cursor,
// opens the camp menu (items, a plan switched on, a save), moves the cursor from one symbol to
// another, talks with the Storyteller (a picture of its talk window, its reward), enters dungeon 1 and comes back (the dungeon stand-in leaves at once) with the cursor on the dungeon's symbol, then leaps to area 1's base through the
// time-leap avatar (a picture of its question, under the place list) and takes a picture there, then of the library's dungeon
// screen with area 1's small map. One run serves every check; the script waits for log lines, never for
// a number of frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "HookLines.h"
#include "LogOrder.h"
#include "NewGameRun.h"
#include "PngRead.h"
#include "SampleArtCheck.h"
#include "SampleProgram.h"

namespace {

using qvtest::inOrder;

// The camp menu from the base's menu button: a picture of the wheel, the items screen by a click on
// its plate (items are refused outside a dungeon), the sword put into hero 1's weapon slot on the
// equipment screen, plan 2 switched on in the library, a save to slot 1 from the system submenu, then
// cancel back to the base.
std::string campScript(const std::string& menuShot, const std::string& equipShot, const std::string& classShot) {
  std::string s = "40 Triangle\nwait main menu: open\n60 shot " + menuShot + "\n";
  s += "70 Click 210 132\nwait items: list open\n40 Circle\nwait cannot be used here\n";
  s += "20 Cross\n60 Down\n80 Circle\nwait equipment: open (mode 0, character 1)\n40 Circle\n70 Circle\n";
  s += "wait equipment: 1 items for slot 0\n40 Circle\nwait equipment: character 1 slot 0 item 101 -> 106\n";
  s += "60 shot " + equipShot + "\n70 Cross\n";
  // The class tab two steps right: hero 1's first class and the second one the sword opened.
  s += "110 Right\n150 Right\nwait equipment: tab 2 shown\nwait equipment: 2 classes for character 1\n";
  s += "40 Circle\nwait equipment: tab 2 entered\n40 Down\n100 shot " + classShot + "\n110 Cross\n150 Cross\n";
  s += "wait equipment: closed\n";
  s += "60 Down\n70 Down\n100 Circle\n";
  s += "wait main menu: command 4\n70 Circle\nwait plans: 2 listed\n40 Down\n50 Circle\n";
  s += "wait plans: plan 2 done\n20 Cross\n60 Cross\n100 Down\n140 Circle\n";
  s += "wait main menu: command 5\n70 Circle\nwait save: the slot list is open for saving\n30 Down\n50 Circle\n";
  s += "wait main menu: save ended\n30 Cross\n70 Cross\nwait main menu: closed\n";
  return s;
}

// Down to the Librarian and right to the Archivist; in the archive the gallery shows entry 1 scrolled to
// its foot (a picture), the sound test plays track 1, the event viewer shows its list (a picture); then
// left and up back to the Timekeeper. The new game's opening event is the viewer's one replay.
std::string archiveScript(const std::string& galleryShot, const std::string& eventsShot) {
  std::string s = "20-44 LStickDown\nwait cursor on \"Librarian\"\n20-36 LStickRight\nwait cursor on \"Archivist\"\n";
  s += "20 Circle\nwait archive: wheel open on command 0\n60 Down\n100 Circle\n";
  s += "wait archive: command 24\nwait gallery: 13 entries on 2 pages\n60 Circle\n";
  s += "wait gallery: picture 1 shown 960 x 1280\n30-130 Down\nwait gallery: picture 1 scrolled to -736\n";
  s += "20 shot " + galleryShot + "\n30 Cross\nwait gallery: back to the cards\n40 Cross\n";
  s += "wait archive: wheel open on command 24\n60 Down\n100 Circle\n";
  s += "wait archive: command 25\nwait sound test: 3 tracks listed\n60 Circle\nwait sound test: track 1 \n";
  s += "40 Cross\nwait sound test: closed with music 1 playing\nwait archive: wheel open on command 25\n";
  // Up twice to the event viewer (a picture of its list), then back out.
  s += "60 Up\n100 Up\n140 Circle\nwait event viewer: 1 events listed\n30 shot " + eventsShot + "\n40 Cross\n";
  s += "wait archive: wheel open on command 23\n60 Cross\nwait world base: back on the map\n";
  s += "30-46 LStickLeft\nwait cursor on \"Librarian\"\n20-44 LStickUp\n";
  return s;
}

// From the Timekeeper up to the Ferryman and left symbol by symbol to the Merchant; one of the first
// item on offer bought, then back the same way to the Timekeeper.
std::string shopScript() {
  std::string s = "20-35 LStickUp\nwait cursor on \"Ferryman\"\n";
  for (const char* name : {"Scholar", "Healer", "Smith", "Merchant"})
    s += std::string("30-37 LStickLeft\nwait cursor on \"") + name + "\"\n";
  s += "20 Circle\nwait shop: open\n60 Circle\nwait shop: command 19\nwait shop: buy list ready\n40 Circle\n";
  s += "wait shop: item \n40 Circle\nwait shop: bought 1 x item\n40 Cross\n80 Cross\nwait shop: closed\n";
  s += "wait world base: back on the map\n";
  for (const char* name : {"Smith", "Healer", "Scholar", "Ferryman"})
    s += std::string("30-37 LStickRight\nwait cursor on \"") + name + "\"\n";
  return s + "20-35 LStickDown\nwait cursor on \"Timekeeper\"\n";
}

std::string worldScript(const std::string& worldShot, const std::string& menuShot, const std::string& equipShot,
                        const std::string& classShot, const std::string& areaShot, const std::string& galleryShot,
                        const std::string& talkShot, const std::string& leapShot, const std::string& listShot,
                        const std::string& eventsShot, const std::string& smallMapShot) {
  std::string s = qvtest::openingEventInput();
  s += "wait world base: world base ready\n20 shot " + worldShot + "\n";
  // The place list (Square) over the map, closed again with cancel.
  s += "30 Square\nwait world base: place list open\n30 shot " + listShot + "\n40 Cross\n";
  s += campScript(menuShot, equipShot, classShot) + "60-75 LStickRight\n";
  s += "wait cursor on \"Timekeeper\"\n" + archiveScript(galleryShot, eventsShot);
  s += "wait cursor on \"Timekeeper\"\n" + shopScript() + "20-35 LStickLeft\n";
  // The Storyteller left of the cave speaks two lines, then hands over guild points.
  s += "wait cursor on \"Sample Cave 1\"\n20-35 LStickLeft\nwait cursor on \"Storyteller\"\n20 Circle\n";
  s += "wait world base: talk line 1 of 2\n40 shot " + talkShot + "\n60 Circle\nwait world base: talk line 2 of 2\n";
  s += "40 Circle\nwait world base: talk reward of 5 guild points\n40-55 LStickRight\n";
  s += "wait cursor on \"Sample Cave 1\"\n20-35 LStickRight\n";
  s += "wait cursor on \"Timekeeper\"\n20 Circle\n";
  s += "wait world base: time leap offers\n30 Circle\n";
  s += "wait world base: time leap to \"\n25 shot " + leapShot + "\n30 Up\n50 Circle\n";
  s += "wait world base: area base ready\n30 shot " + areaShot + "\n";
  // The library's dungeon screen from the area's camp menu, on the dungeon that stands in area 1: its
  // small map.
  s += "40 Triangle\nwait main menu: open (mode 0)\n60 Down\nwait main menu: cursor on command 2\n30 Down\n";
  s += "wait main menu: cursor on command 3\n30 Down\nwait main menu: cursor on command 4\n30 Circle\n";
  s += "wait main menu: command 4\n60 Down\nwait main menu: cursor on command 9\n30 Down\n";
  s += "wait main menu: cursor on command 10\n30 Down\nwait main menu: cursor on command 11\n30 Circle\n";
  s += "wait dungeon information: opened\n60 Down\nwait dungeon information: area map \"/AREA/MINIMAP/001.tid\"\n";
  s += "90 shot " + smallMapShot + "\n91 quit\n";
  return s;
}

// Share of pixels whose colour is within 40 of (r, g, b).
double share(const qvtest::PngImage& img, int r, int g, int b) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < img.rgba.size(); i += 4)
    if (std::abs(img.rgba[i] - r) < 40 && std::abs(img.rgba[i + 1] - g) < 40 && std::abs(img.rgba[i + 2] - b) < 40) ++n;
  return static_cast<double>(n) / static_cast<double>(img.rgba.size() / 4);
}

// Share of pixels whose blue stands at least 20 above their red.
double blueShare(const qvtest::PngImage& img) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < img.rgba.size(); i += 4)
    if (img.rgba[i + 2] > img.rgba[i] + 20) ++n;
  return static_cast<double>(n) / static_cast<double>(img.rgba.size() / 4);
}

// Shares of the tall gallery picture's pixels in the night sky that fills its top (dark blue) and in
// the fields of the village at its foot (green over red and blue).
double nightShare(const qvtest::PngImage& img) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < img.rgba.size(); i += 4)
    if (img.rgba[i] < 45 && img.rgba[i + 1] < 50 && img.rgba[i + 2] > img.rgba[i] + 20) ++n;
  return static_cast<double>(n) / static_cast<double>(img.rgba.size() / 4);
}
double fieldShare(const qvtest::PngImage& img) {
  size_t n = 0;
  for (size_t i = 0; i + 3 < img.rgba.size(); i += 4)
    if (img.rgba[i + 1] > 90 && img.rgba[i + 1] > img.rgba[i] + 10 && img.rgba[i + 1] > img.rgba[i + 2] + 20) ++n;
  return static_cast<double>(n) / static_cast<double>(img.rgba.size() / 4);
}

// Share of the pixels inside a rectangle of the 960 x 544 screen that differ by more than 30 in a
// channel between two pictures of the same size.
double changedShare(const qvtest::PngImage& a, const qvtest::PngImage& b, int x0, int y0, int x1, int y1) {
  if (a.width != b.width || a.height != b.height || a.width == 0) return 0.0;
  const int sx0 = x0 * static_cast<int>(a.width) / 960, sx1 = x1 * static_cast<int>(a.width) / 960;
  const int sy0 = y0 * static_cast<int>(a.height) / 544, sy1 = y1 * static_cast<int>(a.height) / 544;
  size_t n = 0, all = 0;
  for (int y = sy0; y < sy1; ++y) {
    for (int x = sx0; x < sx1; ++x) {
      const size_t i = (static_cast<size_t>(y) * a.width + static_cast<size_t>(x)) * 4;
      ++all;
      for (int c = 0; c < 3; ++c) {
        if (std::abs(a.rgba[i + c] - b.rgba[i + c]) > 30) {
          ++n;
          break;
        }
      }
    }
  }
  return all == 0 ? 0.0 : static_cast<double>(n) / static_cast<double>(all);
}

// Share of the pixels inside a rectangle of the 960 x 544 screen whose colour is within 40 of (r, g, b).
double shareIn(const qvtest::PngImage& img, int r, int g, int b, int x0, int y0, int x1, int y1) {
  if (img.width == 0 || img.height == 0) return 0.0;
  const int sx0 = x0 * static_cast<int>(img.width) / 960, sx1 = x1 * static_cast<int>(img.width) / 960;
  const int sy0 = y0 * static_cast<int>(img.height) / 544, sy1 = y1 * static_cast<int>(img.height) / 544;
  size_t n = 0, all = 0;
  for (int y = sy0; y < sy1; ++y) {
    for (int x = sx0; x < sx1; ++x) {
      const size_t i = (static_cast<size_t>(y) * img.width + static_cast<size_t>(x)) * 4;
      ++all;
      if (std::abs(img.rgba[i] - r) < 40 && std::abs(img.rgba[i + 1] - g) < 40 && std::abs(img.rgba[i + 2] - b) < 40) ++n;
    }
  }
  return all == 0 ? 0.0 : static_cast<double>(n) / static_cast<double>(all);
}

// The mean x (on the 960-wide layout) of the pixels near (r, g, b) in the box; -1 when there are none.
double meanXIn(const qvtest::PngImage& img, int r, int g, int b, int x0, int y0, int x1, int y1) {
  const int sx0 = x0 * static_cast<int>(img.width) / 960, sx1 = x1 * static_cast<int>(img.width) / 960;
  const int sy0 = y0 * static_cast<int>(img.height) / 544, sy1 = y1 * static_cast<int>(img.height) / 544;
  double sum = 0;
  size_t n = 0;
  for (int y = sy0; y < sy1; ++y)
    for (int x = sx0; x < sx1; ++x) {
      const size_t i = (static_cast<size_t>(y) * img.width + static_cast<size_t>(x)) * 4;
      if (std::abs(img.rgba[i] - r) < 40 && std::abs(img.rgba[i + 1] - g) < 40 && std::abs(img.rgba[i + 2] - b) < 40) {
        sum += x * 960.0 / img.width;
        ++n;
      }
    }
  return n == 0 ? -1.0 : sum / static_cast<double>(n);
}

// The key guide's row at the bottom right (its icons and words, 514 .. 540) shows the decide button's
// red ring and the cancel button's blue cross, each with its white word.
void expectGuideButtons(const qvtest::PngImage& img, const char* screen) {
  EXPECT_GT(shareIn(img, 235, 70, 70, 600, 514, 883, 540), 0.004) << screen << ": the decide button's icon";
  EXPECT_GT(shareIn(img, 90, 140, 250, 600, 514, 883, 540), 0.004) << screen << ": the cancel button's icon";
  EXPECT_GT(shareIn(img, 240, 240, 240, 600, 514, 883, 540), 0.02) << screen << ": the buttons' words";
}

// Pixels inside a rectangle of the 960 x 544 screen whose colour is within 40 of (r, g, b).
double pixelsNearIn(const qvtest::PngImage& img, int x0, int y0, int x1, int y1, int r, int g, int b) {
  const int sx0 = x0 * static_cast<int>(img.width) / 960, sx1 = x1 * static_cast<int>(img.width) / 960;
  const int sy0 = y0 * static_cast<int>(img.height) / 544, sy1 = y1 * static_cast<int>(img.height) / 544;
  return shareIn(img, r, g, b, x0, y0, x1, y1) * static_cast<double>((sx1 - sx0) * (sy1 - sy0));
}

class WorldMapRun : public qvtest::SampleDataTest {};

TEST_F(WorldMapRun, ANewGameReachesTheWorldMapUsesTheCampMenuAndLeapsToAnArea) {
  const std::string worldShot = dir_.file("world.png"), menuShot = dir_.file("menu.png"), areaShot = dir_.file("area.png");
  const std::string equipShot = dir_.file("equip.png"), galleryShot = dir_.file("gallery.png");
  const std::string classShot = dir_.file("classes.png"), talkShot = dir_.file("talk.png");
  const std::string leapShot = dir_.file("leap.png"), listShot = dir_.file("list.png");
  const std::string eventsShot = dir_.file("events.png"), smallMapShot = dir_.file("small_map.png");
  const qvtest::ToolResult r = qvtest::runNewGame(
      dir_, data(), "worldmap", 24000,
      worldScript(worldShot, menuShot, equipShot, classShot, areaShot, galleryShot, talkShot, leapShot, listShot,
                  eventsShot, smallMapShot));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(qvtest::unregisteredHookLines(r.err), "") << r.err;
  EXPECT_TRUE(inOrder(r.err, {"title: new game", "scene flow: event 1", "gameChapSave: over; the story goes on by key 1",
                              "world base: world base started (cursor -50, -50)",
                              "world base: map loaded (1024 x 768, 19 symbols)", "world base: \"Sample Cave 1\" appears",
                              "world base: the appear effect runs", "world base: world base ready",
                              "world base: place list open (8 listed)", "main menu: open (mode 0)", "main menu: command 1",
                              "items: list open (mode 0)", "cannot be used here", "main menu: command 2",
                              "equipment: open (mode 0, character 1)", "equipment: slot 0 of character 1",
                              "equipment: character 1 slot 0 item 101 -> 106", "equipment: tab 2 shown",
                              "equipment: tab 2 entered", "equipment: closed", "main menu: command 4",
                              "main menu: command 8", "plans: 2 listed", "plans: plan 2 done", "main menu: command 5",
                              "main menu: command 15", "main menu: save ended with result", "main menu: closed",
                              "world base: cursor on \"Timekeeper\"", "world base: cursor on \"Archivist\"",
                              "archive: opened", "archive: command 24", "gallery: entry 1 in the viewer",
                              "gallery: picture 1 scrolled to -736", "archive: back from command 24", "archive: command 25",
                              "sound test: track 1", "sound test: closed with music 1 playing", "event viewer: 1 events listed",
                              "archive: closed",
                              "world base: back on the map", "world base: cursor on \"Merchant\"", "shop: open",
                              "shop: bought 1 x item 1", "shop: closed", "world base: cursor on \"Timekeeper\"",
                              "world base: cursor on \"Sample Cave 1\"", "world base: cursor on \"Storyteller\"",
                              "world base: talk with \"Storyteller\" (2 lines)", "world base: talk line 1 of 2: The roads",
                              "world base: talk line 2 of 2", "world base: talk reward of 5 guild points",
                              "world base: cursor on \"Sample Cave 1\"", "world base: cursor on \"Timekeeper\"", "world base: time leap offers 1 place",
                              "world base: time leap to \"Sample Plains\"?", "world base: area base started (cursor 639, 470)",
                              "world base: time leap to area 1", "world base: time-leap departure",
                              "world base: world base closed", "world base: area base ready"}))
      << r.err;
  // One item bought from the Merchant: the money fell by its price and one more is held.
  {
    const size_t at = r.err.find("shop: bought 1 x item ");
    ASSERT_NE(at, std::string::npos) << r.err;
    int item = 0, before = 0, after = 0, heldBefore = 0, heldAfter = 0;
    ASSERT_EQ(std::sscanf(r.err.c_str() + at, "shop: bought 1 x item %d (money %d -> %d, held %d -> %d)", &item, &before,
                          &after, &heldBefore, &heldAfter),
              5)
        << r.err.substr(at, 120);
    EXPECT_EQ(item, 1);
    EXPECT_EQ(before - after, 10) << "item 1's price";
    EXPECT_EQ(heldAfter, heldBefore + 1);
  }
  EXPECT_EQ(r.err.find("still waiting for"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("refused"), std::string::npos) << r.err;
  // The camp menu, the equipment screen, the time-leap question and the area base drew interface
  // pieces as what they stand for and showed real sentences.
  {
    size_t pieces = 0, texts = 0;
    for (const std::string& fault : qvtest::sampleArtFaults(r.err, data(), dir_, &pieces, &texts)) ADD_FAILURE() << fault;
    EXPECT_GT(pieces, 40u) << "the pieces the run used are logged";
    EXPECT_GT(texts, 20u) << "the texts the run used are logged";
  }
  EXPECT_EQ(r.err.find("back to the title"), std::string::npos) << r.err;

  // The save made from the menu holds what the menu changed and what the sample's events gave (100
  // money in the opening event, 500 in the second).
  const qvtest::ToolResult dump =
      qvtest::runQvtool("save dump " + qvtest::quoted(dir_.file("store-worldmap/data0001.sav")), dir_);
  EXPECT_EQ(dump.status, 0) << dump.out << dump.err;
  // The sword went onto hero 1 and its old weapon back into the inventory.
  for (const char* line : {"money 600\n", "item 1 count 3\n", "item 2 count 2\n", "plan 2 done\n", "item 101 count 1\n",
                           "member 1 hp"})
    EXPECT_NE(dump.out.find(line), std::string::npos) << line << dump.out;
  EXPECT_EQ(dump.out.find("plan 1 done"), std::string::npos) << dump.out;
  EXPECT_EQ(dump.out.find("item 106 count"), std::string::npos) << dump.out;
  EXPECT_NE(dump.out.find("equip 106,0,0,0,105,"), std::string::npos) << dump.out;
  for (const char* member : {"member 2 hp", "member 3 hp", "member 4 hp"})
    EXPECT_NE(dump.out.find(member), std::string::npos) << member << dump.out;

  qvtest::PngImage world, menu, area, classes, equip;
  ASSERT_TRUE(qvtest::readPng(menuShot, menu));
  ASSERT_TRUE(qvtest::readPng(classShot, classes));
  ASSERT_TRUE(qvtest::readPng(equipShot, equip));
  // The time-leap question stands under the place list (at 307, 185, 171 high): the row it asks about
  // keeps its white name on the cursor bar, and the question's line shows below the list's foot.
  {
    qvtest::PngImage leap;
    ASSERT_TRUE(qvtest::readPng(leapShot, leap));
    EXPECT_GT(pixelsNearIn(leap, 355, 222, 480, 246, 255, 255, 255), 100.0) << "the asked place's name";
    // The bar's right part holds the place's red "!" badge (540 .. 600): the bar is read on both sides of it.
    EXPECT_GT(shareIn(leap, 50, 90, 240, 485, 224, 535, 244), 0.9) << "the cursor bar on its row";
    EXPECT_GT(shareIn(leap, 50, 90, 240, 605, 224, 645, 244), 0.9) << "the cursor bar right of the badge";
    EXPECT_GT(pixelsNearIn(leap, 320, 372, 640, 396, 255, 255, 255), 300.0) << "the question's line under the list";
  }
  // The equipment screen: the pane's experience gauge (yellow) empty, since a new hero has its whole way
  // to level 2 ahead, and its full HP gauge (green); the slot list's cursor bar on the weapon row, and
  // the class tab drawn unlit (its plain plate, not the chosen tab's blue).
  EXPECT_LT(shareIn(equip, 250, 220, 40, 115, 158, 195, 168), 0.05) << "experience gauge";
  EXPECT_GT(shareIn(equip, 40, 220, 60, 115, 182, 195, 192), 0.7) << "HP gauge";
  EXPECT_GT(shareIn(equip, 50, 90, 240, 380, 120, 640, 140), 0.7) << "cursor bar on the weapon row";
  EXPECT_LT(shareIn(equip, 50, 90, 240, 214, 58, 277, 120), 0.05) << "class tab unlit (no blue plate)";
  // The preview at the right holds the sword: its steel blade stands up past the body's top, its gold
  // guard crosses the hand (both lit brighter than their paint).
  EXPECT_GT(shareIn(equip, 0xF4, 0xF4, 0xF4, 690, 80, 770, 140), 0.1) << "the sword's blade in the preview";
  EXPECT_GT(shareIn(equip, 0xF8, 0xF4, 0x50, 690, 180, 780, 290), 0.003) << "the sword's guard in the preview";
  // The figure sways only a little while it idles: the blade stands upright in the hand, its upper
  // and lower stretch at the same place across.
  const double bladeTop = meanXIn(equip, 0xF4, 0xF4, 0xF4, 690, 80, 790, 110);
  const double bladeLow = meanXIn(equip, 0xF4, 0xF4, 0xF4, 690, 140, 790, 175);
  ASSERT_GT(bladeTop, 0.0);
  ASSERT_GT(bladeLow, 0.0);
  EXPECT_LT(std::abs(bladeTop - bladeLow), 5.0) << "the blade leans: " << bladeTop << " over " << bladeLow;
  // The camp menu's and the equipment screen's key guides, over their band.
  expectGuideButtons(menu, "camp menu");
  expectGuideButtons(equip, "equipment screen");
  // The class list: the cursor bar on the second class with the first row bare, and the class tab lit.
  EXPECT_GT(shareIn(classes, 50, 90, 240, 340, 152, 640, 172), 0.7) << "cursor on the second class";
  EXPECT_LT(shareIn(classes, 50, 90, 240, 340, 120, 640, 138), 0.1) << "no bar on the first class";
  EXPECT_GT(shareIn(classes, 50, 90, 240, 214, 58, 277, 120), 0.15) << "class tab lit (its blue plate)";
  ASSERT_TRUE(qvtest::readPng(worldShot, world));
  // The menu's veil tints the screen blue; the map under it is mostly green land.
  EXPECT_GT(blueShare(menu), 0.3) << "veil";
  EXPECT_GT(blueShare(menu), blueShare(world) + 0.1) << "veil";
  ASSERT_TRUE(qvtest::readPng(areaShot, area));
  // The gallery's tall picture scrolled to its foot fills the screen: the village's fields, not the
  // night sky above it.
  qvtest::PngImage gallery;
  ASSERT_TRUE(qvtest::readPng(galleryShot, gallery));
  EXPECT_GT(fieldShare(gallery), 0.15) << "picture foot";
  EXPECT_LT(nightShare(gallery), 0.05) << "picture top";
  // The world map's land and sea, the frame's band, the gold cursor ring.
  EXPECT_GT(share(world, 0x50, 140, 0x40), 0.2) << "land";
  // The land reaches the rows of places, so the sea shows only along the map's edges.
  EXPECT_GT(share(world, 0x28, 0x50, 0xA0), 0.004) << "sea";
  // The frame's corners: gold lines along the screen's bottom edge at both ends, and the map (land or
  // sea) showing through the bottom-right corner, where the time-leap plate can stand.
  const double scale = (world.width / 960.0) * (world.height / 544.0);
  EXPECT_GT(pixelsNearIn(world, 10, 528, 100, 541, 216, 192, 120), 300 * scale) << "the frame's bottom-left corner";
  EXPECT_GT(pixelsNearIn(world, 890, 528, 950, 541, 216, 192, 120), 200 * scale) << "the frame's bottom-right corner";
  EXPECT_GT(shareIn(world, 0x50, 140, 0x40, 700, 440, 940, 510) + shareIn(world, 0x28, 0x50, 0xA0, 700, 440, 940, 510), 0.6)
      << "the map through the bottom-right corner";
  EXPECT_GT(share(world, 0xFF, 0xD0, 0x40), 0.0005) << "cursor";
  // The guild rank (0) at the top right stands in the frame's big digits, over 30 pixels of white
  // from top to bottom, not the small 24-pixel ones.
  {
    int top = -1, bottom = -1;
    for (int y = 0; y < 100; ++y)
      for (int x = 900; x < 960; ++x) {
        const size_t px = static_cast<size_t>(x) * world.width / 960, py = static_cast<size_t>(y) * world.height / 544;
        const uint8_t* c = &world.rgba[(py * world.width + px) * 4];
        if (c[0] < 240 || c[1] < 240 || c[2] < 240) continue;
        top = top < 0 ? y : top;
        bottom = y;
      }
    EXPECT_GE(top, 0) << "the guild rank";
    EXPECT_GT(bottom - top, 30) << "the guild rank's big digit";
  }
  // The place list: its title reads on the light strip at its top, and the names read on their row
  // bars (light letters over the bars of the second to fourth rows, clear of the cursor's row).
  qvtest::PngImage list;
  ASSERT_TRUE(qvtest::readPng(listShot, list));
  // Share of the pixels in a box of the 960 x 544 screen whose channel `c` passes `test`.
  const auto channelShare = [&list](int x0, int y0, int x1, int y1, int c, auto test) {
    size_t hit = 0, all = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x, ++all) {
        const size_t px = static_cast<size_t>(x) * list.width / 960, py = static_cast<size_t>(y) * list.height / 544;
        hit += test(list.rgba[(py * list.width + px) * 4 + static_cast<size_t>(c)]) ? 1 : 0;
      }
    return all == 0 ? 0.0 : static_cast<double>(hit) / static_cast<double>(all);
  };
  EXPECT_GT(channelShare(22, 70, 90, 86, 0, [](uint8_t red) { return red < 150; }), 0.05) << "the list's title";
  EXPECT_GT(channelShare(37, 128, 101, 188, 1, [](uint8_t green) { return green > 170; }), 0.08)
      << "the place names over their bars";
  // The row bars are their own art, a dark band ruled in cyan along its foot: no light outline runs
  // down their left ends (the explanation strip's edge, which they once shared), and their rules show.
  EXPECT_LT(shareIn(list, 200, 200, 210, 23, 110, 27, 260), 0.1) << "an outline down the row bars' left ends";
  EXPECT_GT(shareIn(list, 40, 210, 230, 30, 110, 240, 260), 0.02) << "the row bars' rules";
  // The camp menu's explanation strip keeps its own plain body: no row bar's rule across its middle.
  EXPECT_LT(shareIn(menu, 40, 210, 230, 20, 470, 880, 510), 0.005) << "a cyan rule across the explanation strip";
  // Its outline ends above the key guide's row, whose button icons reach up to 512: below 513 lies the
  // guide's black band, not the strip's body or outline over the icons' tops.
  EXPECT_LT(shareIn(menu, 40, 52, 84, 20, 513, 560, 519) + shareIn(menu, 200, 200, 210, 20, 513, 560, 519), 0.1)
      << "the explanation strip over the key guide's icons";
  // The event viewer's list (its box centred at the top) carries its caption on the light strip.
  qvtest::PngImage events;
  ASSERT_TRUE(qvtest::readPng(eventsShot, events));
  {
    size_t dark = 0, all = 0;
    for (int y = 73; y < 88; ++y)
      for (int x = 255; x < 330; ++x, ++all) {
        const size_t px = static_cast<size_t>(x) * events.width / 960, py = static_cast<size_t>(y) * events.height / 544;
        dark += events.rgba[(py * events.width + px) * 4] < 150 ? 1 : 0;
      }
    EXPECT_GT(static_cast<double>(dark) / static_cast<double>(all), 0.05) << "the event viewer's caption";
    // The opening event, seen in this game, is the list's first row: the cursor bar lights it and its
    // title's white letters stand on the bar.
    size_t blue = 0, white = 0;
    all = 0;
    for (int y = 96; y < 116; ++y)
      for (int x = 260; x < 690; ++x, ++all) {
        const size_t px = static_cast<size_t>(x) * events.width / 960, py = static_cast<size_t>(y) * events.height / 544;
        const uint8_t* p = &events.rgba[(py * events.width + px) * 4];
        blue += p[2] > p[0] + 80 ? 1 : 0;
        white += std::min({p[0], p[1], p[2]}) > 200 ? 1 : 0;
      }
    EXPECT_GT(static_cast<double>(blue) / static_cast<double>(all), 0.5) << "the bar on the event viewer's row";
    EXPECT_GT(static_cast<double>(white) / static_cast<double>(all), 0.03) << "the replay's title on its row";
    // The viewer stands in its own room, a little stage, not the archive's study: the stage's left
    // red curtain below the list.
    size_t red = 0;
    all = 0;
    for (int y = 200; y < 300; ++y)
      for (int x = 340; x < 390; ++x, ++all) {
        const size_t px = static_cast<size_t>(x) * events.width / 960, py = static_cast<size_t>(y) * events.height / 544;
        const uint8_t* p = &events.rgba[(py * events.width + px) * 4];
        red += p[0] > 150 && p[1] < 110 && p[2] < 90 ? 1 : 0;
      }
    EXPECT_GT(static_cast<double>(red) / static_cast<double>(all), 0.4) << "the event viewer's stage curtain";
  }
  // The talk's name plate and message window stand over the map where the world picture shows land.
  qvtest::PngImage talk;
  ASSERT_TRUE(qvtest::readPng(talkShot, talk));
  EXPECT_GT(changedShare(talk, world, 345, 369, 700, 460), 0.05) << "talk window";
  // The light panel lies under the name and the line, whose dark letters show on it; the speaker
  // stands on its backdrop and the gold cursor sits at the panel's lower right.
  EXPECT_GT(shareIn(talk, 240, 230, 204, 320, 364, 780, 450), 0.6) << "the talk panel";
  EXPECT_GT(pixelsNearIn(talk, 345, 404, 700, 432, 28, 26, 40), 150.0) << "the line's letters on the panel";
  // The Storyteller's green badge inside its backdrop (195 .. 339 by 335 .. 479), and nothing of its
  // dark rim below the backdrop's foot.
  EXPECT_GT(pixelsNearIn(talk, 220, 400, 316, 470, 96, 188, 49), 2000.0) << "the speaker's figure on its backdrop";
  EXPECT_LT(pixelsNearIn(talk, 200, 481, 336, 500, 8, 8, 8), 5.0) << "the speaker's figure below its backdrop";
  EXPECT_GT(pixelsNearIn(talk, 741, 445, 761, 465, 255, 208, 64), 20.0) << "the talk cursor";
  // The dungeon pane at the area's left: the dungeon's dark name stands on the light band along the
  // pane's top, none of it above the pane.
  {
    int bandTop = -1;
    for (int y = 150; y < 450 && bandTop < 0; ++y)
      if (shareIn(area, 236, 228, 200, 100, y, 101, y + 1) > 0.5) bandTop = y;
    ASSERT_GE(bandTop, 0) << "the pane's band";
    EXPECT_LT(pixelsNearIn(area, 20, bandTop - 14, 260, bandTop, 40, 45, 100), 5.0) << "the name above the pane";
    EXPECT_GT(pixelsNearIn(area, 20, bandTop + 2, 260, bandTop + 20, 40, 45, 100), 30.0) << "the name on its band";
  }
  // Area 1's map is tinted apart from the world's.
  EXPECT_GT(share(area, 0x90, 100, 0x50), 0.2) << "area land";
  // (Its forests come near the world's meadow colour: about 5% of the picture, the world's land far
  // more.)
  EXPECT_LT(share(area, 0x50, 140, 0x40), 0.08) << "no world land";
  // Area 1's small map on the library's dungeon screen (its pane at the top right, 379 x 251 from
  // (465, 36) of the 960 x 544 screen, inside its frame): the river runs down the map's east side in
  // one stroke, each row it crosses holding one unbroken run of water at about the stroke's width
  // (7.4 pixels), with no notch where two of its pieces meet.
  {
    qvtest::PngImage small;
    ASSERT_TRUE(qvtest::readPng(smallMapShot, small)) << r.err;
    const auto px = [&small](int x) { return static_cast<size_t>(x) * small.width / 960; };
    const auto py = [&small](int y) { return static_cast<size_t>(y) * small.height / 544; };
    const auto water = [&small](size_t x, size_t y) {
      const uint8_t* c = &small.rgba[(y * small.width + x) * 4];
      return c[0] < 130 && c[1] > 95 && c[1] < 170 && c[2] > c[0] + 80;
    };
    const size_t x0 = px(472), x1 = px(838);
    int top = -1, bottom = -1;
    for (size_t y = py(42); y < py(280); ++y)
      for (size_t x = x0; x < x1; ++x)
        if (water(x, y)) {
          top = top < 0 ? static_cast<int>(y) : top;
          bottom = static_cast<int>(y);
          break;
        }
    ASSERT_GT(bottom - top, static_cast<int>(py(120))) << "the river";
    const double stroke = 7.4 * static_cast<double>(small.width) / 960.0;
    for (int y = top + 8; y < bottom - 8; ++y) {
      int runs = 0, length = 0;
      for (size_t x = x0; x < x1; ++x) {
        if (!water(x, static_cast<size_t>(y))) continue;
        runs += x == x0 || !water(x - 1, static_cast<size_t>(y)) ? 1 : 0;
        ++length;
      }
      EXPECT_EQ(runs, 1) << "row " << y;
      EXPECT_GE(length, 0.75 * stroke) << "row " << y;
    }
  }
  // Both maps read as maps: forests (dark crowns) in the open country, and the world's roads between
  // the places: one along the screen's row of the cave, where the cursor stands.
  EXPECT_GT(share(world, 34, 88, 42), 0.01) << "the world's forests";
  EXPECT_GT(share(area, 34, 88, 42), 0.01) << "the area's forests";
  EXPECT_GT(shareIn(world, 212, 190, 136, 400, 302, 600, 330) - shareIn(world, 212, 190, 136, 400, 450, 600, 478), 0.05)
      << "the road past the cave";
}

}  // namespace
