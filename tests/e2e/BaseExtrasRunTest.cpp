// The program on the sample data resumes a game saved at the world base whose save holds no gallery
// entry: the base's own rules unlock them on arrival. The Painter's symbol opens the gallery directly
// (no archive around it), whose third card is the opening event's animated still: it loads, plays and
// reacts to a decide; cancel leaves the viewer and the gallery. The Trainer's symbol then runs the
// equipment screen in its class-change mode, where hero 1 looks at its second class's skills and takes
// that class. The script waits for log lines, never for a number of frames.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>
#include <string>

#include "GoldenPicture.h"
#include "HookLines.h"
#include "LogOrder.h"
#include "PngRead.h"
#include "SavedGameRun.h"

namespace {

using namespace qvtest::saveimg;
using qvtest::inOrder;

// Cancel taps every 30 frames until the wait line below them ends them.
std::string cancels() {
  std::string s;
  for (int f = 30; f <= 1500; f += 30) s += std::to_string(f) + " Cross\n";
  return s;
}

struct ExtrasShots {
  std::string animation, cards, classSkills, lowerRow;
};

std::string extrasScript(const ExtrasShots& shots) {
  std::string s = qvtest::loadFromTitleInput();
  s += "wait world base: world base ready\n";
  // Right to the Timekeeper, down to the Librarian, then left symbol by symbol to the Painter.
  s += "30-45 LStickRight\nwait cursor on \"Timekeeper\"\n20-44 LStickDown\nwait cursor on \"Librarian\"\n";
  s += "30 shot " + shots.lowerRow + "\n";
  // The facilities stand twice as far apart as the others, so their plates keep clear of each other.
  s += "30-46 LStickLeft\nwait cursor on \"Guild\"\n";
  for (const char* name : {"Gatekeeper", "Elder", "Bard", "Painter"})
    s += std::string("30-37 LStickLeft\nwait cursor on \"") + name + "\"\n";
  s += "20 Circle\nwait gallery: open\nwait gallery: 13 entries on\n35 shot " + shots.cards + "\n";
  // The third card, the opening event's animated still (animation 1): it loads and plays (a picture
  // of it), and a decide makes it react.
  s += "40 Right\n60 Right\n90 Circle\nwait gallery: entry 3 in the viewer\nwait gallery: animation 1 playing\n";
  s += "30 shot " + shots.animation + "\n40 Circle\nwait gallery: animation 1 reacts\n40 Cross\nwait gallery: back to the cards\n";
  s += cancels() + "wait gallery: closed\nwait world base: back on the map\n";
  // Back right to the Librarian, on to the Archivist and up to the Trainer: class change.
  for (const char* name : {"Bard", "Elder", "Gatekeeper", "Guild"})
    s += std::string("30-37 LStickRight\nwait cursor on \"") + name + "\"\n";
  s += "30-46 LStickRight\nwait cursor on \"Librarian\"\n30-46 LStickRight\nwait cursor on \"Archivist\"\n";
  s += "20-44 LStickUp\nwait cursor on \"Trainer\"\n";
  s += "20 Circle\nwait class change: equipment screen open\nwait equipment: open (mode 3\n";
  // Hero 1's second class: a look at its skills (Triangle), back to the classes, then the change and
  // yes to the question (its cursor starts on no).
  s += "wait equipment: 2 classes for character 1\n40 Down\n80 Triangle\nwait equipment: skills of class 4 listed\n";
  s += "60 shot " + shots.classSkills + "\n80 Cross\nwait equipment: 2 classes for character 1\n";
  s += "70 Circle\nwait equipment: class change to 4 asked\n";
  s += "40 Up\n70 Circle\nwait equipment: character 1 class 1 -> 4\n";
  s += cancels() + "wait class change: closed\nwait world base: back on the map\n30 quit\n";
  return s;
}

// Share of the pixels inside a box of the 960 x 544 screen whose colour is within 40 of (r, g, b).
double shareIn(const qvtest::PngImage& img, int r, int g, int b, int x0, int y0, int x1, int y1) {
  const int sx0 = x0 * static_cast<int>(img.width) / 960, sx1 = x1 * static_cast<int>(img.width) / 960;
  const int sy0 = y0 * static_cast<int>(img.height) / 544, sy1 = y1 * static_cast<int>(img.height) / 544;
  size_t n = 0, all = 0;
  for (int y = sy0; y < sy1; ++y) {
    for (int x = sx0; x < sx1; ++x) {
      const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + static_cast<size_t>(x)) * 4];
      ++all;
      if (std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40) ++n;
    }
  }
  return all == 0 ? 0.0 : static_cast<double>(n) / static_cast<double>(all);
}

class BaseExtrasRun : public qvtest::SavedGameTest {
 protected:
  // Heroes 1 and 2 in formation slots 0 and 1 at the world base, with nothing unlocked in the gallery;
  // hero 1 in its first class (1) and owning its second (4).
  void putSave() {
    qvtools::SaveImageSpec spec;
    spec.sceneMode = 3;
    spec.title = "Visitor";
    spec.leader = 1;
    qvtest::addRosterHeroes(spec, 2);
    spec.counts32.push_back({kFormationSlots, 1u | (2u << 16)});
    spec.counts32.push_back({kSystemFlags, (1u << 0) | (1u << 7) | (1u << 8) | (1u << 13)});
    spec.counts32.push_back({kRoster + kIdAndClass, 1u | (1u << 16)});
    for (uint32_t c : {1u, 4u}) {
      spec.counts32.push_back({kClassRecords + kClassRecordSize * c, 1});  // valid
      spec.counts32.push_back({kClassRecords + kClassRecordSize * c + 4, c});
      spec.counts32.push_back({kClassRecords + kClassRecordSize * c + 8, 1});  // level
    }
    const qvtest::ToolResult put = putImage(spec);
    ASSERT_EQ(put.status, 0) << put.err;
  }
};

TEST_F(BaseExtrasRun, ThePaintersSymbolOpensTheGalleryWhoseAnimationPlaysAndTheTrainerRunsClassChange) {
  putSave();
  const std::string shot = dir_.file("animation.png");
  const ExtrasShots shots{shot, dir_.file("cards.png"), dir_.file("class_skills.png"), dir_.file("lower_row.png")};
  // Frames run on while the data loads in the background, so a busy machine spends many of them before
  // the title: the bound only stops a run that is stuck.
  const qvtest::ToolResult r = runSaved("extras", extrasScript(shots), 24000);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(qvtest::unregisteredHookLines(r.err), "") << r.err;
  EXPECT_TRUE(inOrder(r.err, {"world base: world base ready", "world base: cursor on \"Painter\"", "gallery: open",
                              "gallery: 13 entries on 2 pages", "gallery: entry 3 in the viewer (kind 2)",
                              "gallery: animation 1 playing", "gallery: animation 1 reacts", "gallery: back to the cards",
                              "gallery: closed", "world base: back on the map", "world base: cursor on \"Trainer\"",
                              "class change: opened", "class change: equipment screen open (character 1)",
                              "equipment: skills of class 4 listed", "equipment: class change to 4 asked",
                              "equipment: character 1 class 1 -> 4",
                              "class change: closed",
                              "world base: back on the map"}))
      << r.err;
  EXPECT_NE(r.err.find("equipment: open (mode 3, character 1)"), std::string::npos) << r.err;
  // The save held no gallery entry: the base's arrival rules unlocked the eleven of the twelve
  // numbered pictures that are not kept for later.
  const size_t listed = r.err.find("gallery: 13 entries on 2 pages, ");
  ASSERT_NE(listed, std::string::npos) << r.err;
  unsigned complete = 0;
  ASSERT_EQ(std::sscanf(r.err.c_str() + listed, "gallery: 13 entries on 2 pages, %u%% complete", &complete), 1);
  EXPECT_EQ(complete, 11u * 100u / 12u);
  // Opened from its own symbol, not through the archive.
  EXPECT_EQ(r.err.find("archive: opened"), std::string::npos) << r.err;
  // The map's lower row with the cursor on the Librarian: the guild's, the library's and the archive's
  // plates hang side by side across the band under their symbols, each whole (186 pixels of dark
  // plate columns) and apart from the next.
  {
    qvtest::PngImage lower;
    ASSERT_TRUE(qvtest::readPng(shots.lowerRow, lower)) << r.err;
    std::vector<int> runs;
    int run = 0;
    for (int x = 0; x <= 960; ++x) {
      size_t dark = 0, all = 0;
      for (int y = 478; y < 512 && x < 960; ++y, ++all) {
        const size_t px = static_cast<size_t>(x) * lower.width / 960, py = static_cast<size_t>(y) * lower.height / 544;
        const uint8_t* c = &lower.rgba[(py * lower.width + px) * 4];
        dark += c[0] < 80 && c[1] < 65 && c[2] < 50 ? 1 : 0;
      }
      if (all > 0 && dark * 6 > all) {  // the plate's body above and below its light name
        ++run;
      } else if (run > 0) {
        runs.push_back(run);
        run = 0;
      }
    }
    ASSERT_EQ(runs.size(), 3u) << "plates in the band";
    for (int width : runs) EXPECT_NEAR(width, 186, 12) << "a plate's width";
  }
  // The animation shows over the viewer's blackout: far from a single colour.
  qvtest::PngImage picture;
  ASSERT_TRUE(qvtest::readPng(shot, picture)) << r.err;
  EXPECT_GT(qvtest::differingFromCorner(picture, 8).pixels, static_cast<size_t>(picture.width) * picture.height / 20);
  // Drawn at three quarters of its size, it stands in the middle of the screen: along the middle row the
  // first and last pixels that are not the blackout lie as far from the left edge as from the right.
  {
    int first = -1, last = -1;
    for (int x = 0; x < 960; ++x)
      if (shareIn(picture, 0, 0, 0, x, 272, x + 1, 273) < 0.5) {
        if (first < 0) first = x;
        last = x;
      }
    ASSERT_GE(first, 0);
    EXPECT_NEAR((first + last) / 2.0, 480.0, 8.0) << "the animation spans " << first << ".." << last;
  }
  // The gallery's cards under the banner, whose rate plate holds its words: the plate's own colour lies
  // just right of the rate's "%", the rightmost of the light letters on the plate's row.
  qvtest::PngImage cards;
  ASSERT_TRUE(qvtest::readPng(shots.cards, cards)) << r.err;
  int lastLetter = -1;
  for (int x = 752; x < 958; ++x)
    if (shareIn(cards, 240, 240, 240, x, 16, x + 1, 36) > 0.1) lastLetter = x;
  ASSERT_GT(lastLetter, 793) << "the rate's words";
  EXPECT_GT(shareIn(cards, 40, 52, 84, lastLetter + 3, 16, lastLetter + 9, 36), 0.6) << "the plate behind the \"%\"";
  // Each card of the first page but the hole (the last of the second row) shows a painted picture, not
  // a flat tile: many colours inside its frame.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) {
      if (row == 1 && col == 3) continue;
      const int x = 90 + 200 * col - (col > 1 ? 1 : 0), y = 135 + 120 * row;
      std::set<int> colours;
      const double sx = cards.width / 960.0, sy = cards.height / 544.0;
      for (int py = static_cast<int>((y + 8) * sy); py < static_cast<int>((y + 97) * sy); ++py)
        for (int px = static_cast<int>((x + 8) * sx); px < static_cast<int>((x + 176) * sx); ++px) {
          const uint8_t* c = &cards.rgba[(static_cast<size_t>(py) * cards.width + static_cast<size_t>(px)) * 4];
          colours.insert((c[0] >> 4) << 8 | (c[1] >> 4) << 4 | (c[2] >> 4));
        }
      EXPECT_GT(colours.size(), 25u) << "card in row " << row << ", column " << col;
    }
  // The page markers (17 x 22 at x 53 and 878, y 297) point the way their page turns go: each is
  // widest, and so most yellow, at the end away from its point.
  const auto yellow = [&](int x0, int x1) { return shareIn(cards, 250, 220, 40, x0, 297, x1, 319); };
  EXPECT_GT(yellow(62, 70), 1.5 * yellow(53, 61) + 0.05) << "the previous-page marker points left";
  EXPECT_GT(yellow(878, 886), 1.5 * yellow(887, 895) + 0.05) << "the next-page marker points right";
  // Class change's key guide, over its band, shows its cancel button (blue cross) and word.
  qvtest::PngImage classSkills;
  ASSERT_TRUE(qvtest::readPng(shots.classSkills, classSkills)) << r.err;
  EXPECT_GT(shareIn(classSkills, 90, 140, 250, 600, 514, 883, 540), 0.004) << "the cancel button's icon";
  EXPECT_GT(shareIn(classSkills, 240, 240, 240, 600, 514, 883, 540), 0.01) << "its word";
  // Between the title and the panels the trainer's hall shows under its lamp, not a black screen.
  EXPECT_LT(shareIn(classSkills, 0, 0, 0, 330, 46, 650, 80), 0.3) << "the hall behind the screen";
  for (const char* bad : {"still waiting for", "cannot be requested", "could not be loaded", "refused", "no block"})
    EXPECT_EQ(r.err.find(bad), std::string::npos) << bad << "\n" << r.err;
}

}  // namespace
