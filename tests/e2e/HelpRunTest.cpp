// The camp menu's library on the sample data: a save made at the world base with help entries 1 and 2
// unlocked, monsters 101 and 102 met and the flags that show the library's bestiary, play-data and
// help commands is loaded from the title; the menu opens at the world base, its library level opens
// the bestiary (the first monster on its first tab) first, then play data and, after cancel, help,
// whose list's first entry shows page 0 with its picture.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "E2eRun.h"
#include "HookLines.h"
#include "LogOrder.h"
#include "PngRead.h"
#include "SaveImageWriter.h"

namespace {

using qvtest::inOrder;
using qvtest::quoted;

// Save-image places of the unlock list and the system flags.
constexpr uint32_t kSystemFlagsAt = 3584;
constexpr uint32_t kHelpCountAt = 811332;
constexpr uint32_t kHelpEntriesAt = 811336;  // {byte flags (1: new), byte key}
constexpr uint32_t kMonsterCountAt = 812620;
constexpr uint32_t kMonsterEntriesAt = 812624;  // {u16 id, u16 flags, u32 defeats}

std::string helpScript() {
  std::string s = qvtest::e2ePresses("Cross", 40, 3000, 20) + "wait title: the menu takes input\n" +
                  qvtest::e2ePresses("Circle", 10, 1500, 10) + "wait title: load\n" +
                  qvtest::e2ePresses("Circle", 70, 1500, 10) + "wait save: slot list message 5\n" +
                  "wait world base: world base ready\n30 Triangle\nwait main menu: open\n" +
                  "# decide through the wheels (library, then monster information) until the bestiary opens\n" +
                  qvtest::e2ePresses("Circle", 60, 3000, 30) + "wait monster information: opened\n" +
                  "# the first tab holds the sample's first monster\n" +
                  "wait monster information: monster 101 shown\n40 shot @/monsters.png\n50 Cross\n" +
                  "wait monster information: closed\n30 Down\n" + qvtest::e2ePresses("Circle", 60, 3000, 30) +
                  "wait play data: opened\n" +
                  "40 shot @/playdata.png\n50 Cross\nwait play data: closed\n" +
                  "# held down to help (repeats stop at the wheel's end), then decide until its list opens\n" +
                  "30-200 Down\n" + qvtest::e2ePresses("Circle", 230, 3000, 30) + "wait help: the list is open\n" +
                  "30 Circle\nwait help: entry 1 page 0 of 3 shown\n45 shot @/help.png\n50 Cross\n" +
                  "wait help: back from the pages\n30 Down\n60 Circle\nwait help: entry 2 page 0 of 1 shown\n" +
                  "45 shot @/saving.png\n50 quit\n";
  return s;
}

TEST(HelpRun, TheCampMenusLibraryShowsPlayDataThenHelpsFirstPageWithItsPicture) {
  qvtest::E2eOwnRun own;
  ASSERT_TRUE(qvtest::writeSampleData(own.folder("run")));
  const std::string store = own.folder("run") + "/store";
  std::filesystem::create_directories(store);
  qvtools::SaveImageSpec save;
  save.sceneMode = 3;
  save.title = "Reader";
  // Monsters 101 (new, drop 0 obtained, defeated twice) and 102 met.
  save.counts32 = {{kSystemFlagsAt, (1u << 22) | (1u << 20) | (1u << 14)}, {kHelpCountAt, 2}, {kHelpEntriesAt, 0x02010101u},
                   {kMonsterCountAt, 2}, {kMonsterEntriesAt, 101u | (5u << 16)}, {kMonsterEntriesAt + 4, 2},
                   {kMonsterEntriesAt + 8, 102u | (1u << 16)}, {kMonsterEntriesAt + 12, 1}};
  const qvtest::ToolResult put =
      qvtest::putSaveImage(qvtools::writeSaveImage(save), store, 0, "Reader", own.folder("run"));
  ASSERT_EQ(put.status, 0) << put.err;
  qvtest::E2eSpec spec;
  spec.args = " --seed 7";
  spec.frameLimit = 12000;
  spec.script = helpScript();
  spec.smallWindow = false;  // the page's picture is looked at closely
  const qvtest::E2eRun r = qvtest::runProgramIn(own.folder("run"), spec);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(qvtest::unregisteredHookLines(r.err), "") << r.err;
  ASSERT_TRUE(inOrder(r.err, {"world base: world base ready", "main menu: open", "monster information: opened with 2 monsters",
                              "monster information: monster 101 shown",
                              "screenshot: wrote", "monster information: closed", "play data: opened", "screenshot: wrote",
                              "play data: closed", "help: the list is open",
                              "help: entry 1 opened from the list", "help: entry 1 page 0 of 3 shown with its picture",
                              "screenshot: wrote", "help: back from the pages", "help: entry 2 opened from the list",
                              "help: entry 2 page 0 of 1 shown with its picture", "screenshot: wrote"}))
      << r.err;
  // The monster's detail panels (right of x 629, stacked up from y 410) show their own ground under
  // their words: the words' windows lay no plain grey box over the panels' right part.
  {
    qvtest::PngImage monsters;
    ASSERT_TRUE(qvtest::readPng(r.file("monsters.png"), monsters));
    size_t grey = 0, all = 0;
    for (uint32_t y = 360; y < 405; ++y)
      for (uint32_t x = 730; x < 920; ++x, ++all) {
        const uint8_t* p = &monsters.rgba[(static_cast<size_t>(y * monsters.height / 544) * monsters.width +
                                           x * monsters.width / 960) * 4];
        grey += std::abs(p[0] - 125) < 20 && std::abs(p[1] - 120) < 20 && std::abs(p[2] - 138) < 20 ? 1 : 0;
      }
    EXPECT_LT(static_cast<double>(grey) / static_cast<double>(all), 0.2) << "a plain box over the monster's detail";
    // Each panel's head ("Defeated", "Found in", "Drops") stands in white letters at its left.
    for (const auto& [top, bottom] : {std::pair<uint32_t, uint32_t>{352, 369}, {379, 397}, {406, 427}}) {
      size_t letters = 0;
      for (uint32_t y = top; y < bottom; ++y)
        for (uint32_t x = 640; x < 705; ++x) {
          const uint8_t* p = &monsters.rgba[(static_cast<size_t>(y * monsters.height / 544) * monsters.width +
                                             x * monsters.width / 960) * 4];
          letters += p[0] > 215 && p[1] > 215 && p[2] > 215 ? 1 : 0;
        }
      EXPECT_GT(letters, 10u) << "the head of the detail panel at y " << top;
    }
  }
  qvtest::PngImage picture;
  ASSERT_TRUE(qvtest::readPng(r.file("help.png"), picture));
  // The page picture, shown at half its stored size, fills the screen: inside its frame it is a light
  // blue near the top left corner and across at the right.
  for (const auto& [px, py] : {std::pair<uint32_t, uint32_t>{90, 20}, {800, 200}}) {
    const uint32_t x = picture.width * px / 960, y = picture.height * py / 544;
    const uint8_t* c = &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
    EXPECT_GT(c[2], c[0] + 50) << px << "," << py << ": rgb " << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
    EXPECT_GT(c[2], 150) << px << "," << py;
  }
  // The picture is an illustrated page, not a plain field: its left half (the drawing) holds many
  // colours.
  {
    std::vector<bool> seen(4096, false);
    size_t colours = 0;
    for (uint32_t y = picture.height * 130 / 544; y < picture.height * 470 / 544; ++y)
      for (uint32_t x = picture.width * 40 / 960; x < picture.width * 460 / 960; ++x) {
        const uint8_t* c = &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
        const int key = (c[0] >> 4) << 8 | (c[1] >> 4) << 4 | (c[2] >> 4);
        if (!seen[static_cast<size_t>(key)]) {
          seen[static_cast<size_t>(key)] = true;
          ++colours;
        }
      }
    EXPECT_GT(colours, 8u) << "a drawing on the page's picture";
  }
  // Under the picture the page's text box (from y 441) says in a sentence what the picture shows: its
  // first line's letters run on well past a word or two (beyond x 330).
  {
    size_t letters = 0;
    for (uint32_t y = 450; y < 480; ++y)
      for (uint32_t x = 330; x < 600; ++x) {
        const uint8_t* p = &picture.rgba[(static_cast<size_t>(y * picture.height / 544) * picture.width +
                                          x * picture.width / 960) * 4];
        letters += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
      }
    EXPECT_GT(letters, 20u) << "the page's sentence";
  }
  // The world map's cursor ring in the drawing (centre 180, 338, radius 26, 5 wide) is one smooth
  // stroke: gold all round a band just inside its outer edge, with no notch where pieces meet.
  {
    size_t band = 0, notched = 0;
    for (uint32_t y = picture.height * 300 / 544; y < picture.height * 376 / 544; ++y)
      for (uint32_t x = picture.width * 142 / 960; x < picture.width * 218 / 960; ++x) {
        const double lx = (x + 0.5) * 960.0 / picture.width, ly = (y + 0.5) * 544.0 / picture.height;
        const double d = std::hypot(lx - 180.0, ly - 338.0);
        if (d < 26.6 || d > 27.6) continue;
        ++band;
        notched += picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4] < 235 ? 1 : 0;
      }
    EXPECT_GT(band, 100u);
    EXPECT_EQ(notched, 0u) << "of " << band << " pixels along the ring";
  }
  // Only the next-page marker shows on the first page (17 x 22 at 860, 477): it points right, so its
  // yellow lies mostly in its left half, where the arrow is widest.
  const auto yellowIn = [&](uint32_t x0, uint32_t x1) {
    int n = 0;
    for (uint32_t yy = 477; yy < 499; ++yy)
      for (uint32_t xx = x0; xx < x1; ++xx) {
        const uint8_t* p = &picture.rgba[(static_cast<size_t>(yy * picture.height / 544) * picture.width +
                                          xx * picture.width / 960) * 4];
        n += p[0] > 180 && p[1] > 160 && p[2] < 100 ? 1 : 0;
      }
    return n;
  };
  EXPECT_GT(yellowIn(860, 868), 2 * yellowIn(869, 877) + 5) << "the next-page marker points right";
  // The "Saving" entry shows a card of its own, not the battle's or the camp menu's: its pale blue
  // ground, and the save point's violet crystal in the drawing.
  qvtest::PngImage saving;
  ASSERT_TRUE(qvtest::readPng(r.file("saving.png"), saving));
  {
    const uint8_t* c = &saving.rgba[(static_cast<size_t>(saving.height * 20 / 544) * saving.width + saving.width * 90 / 960) * 4];
    EXPECT_GT(c[0], 170) << "the card's ground: rgb " << int(c[0]) << "," << int(c[1]) << "," << int(c[2]);
    EXPECT_GT(c[2], 230);
    size_t crystal = 0;
    for (uint32_t y = saving.height * 180 / 544; y < saving.height * 360 / 544; ++y)
      for (uint32_t x = saving.width * 150 / 960; x < saving.width * 270 / 960; ++x) {
        const uint8_t* p = &saving.rgba[(static_cast<size_t>(y) * saving.width + x) * 4];
        crystal += p[2] > 180 && p[2] > p[1] + 90 && p[0] > p[1] + 20 ? 1 : 0;
      }
    EXPECT_GT(crystal, static_cast<size_t>(saving.width * saving.height / 400)) << "the save point's crystal";
  }
}

}  // namespace
