// The program on the sample data resumes games saved at the world base. At the Guild's mission counter
// the board takes errand 1 and a save from the camp menu holds it as the active mission. At the
// Librarian the library shows hero 1's picture on the character screen, then the play data. The
// scripts wait for log lines, never for a number of frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "GoldenPicture.h"
#include "HookLines.h"
#include "LogOrder.h"
#include "PngRead.h"
#include "RunQvtool.h"
#include "SavedGameRun.h"
#include "StandInArt.h"

namespace {

using namespace qvtest::saveimg;
using qvtest::inOrder;
using qvtest::quoted;

constexpr uint32_t kMissionStates = 861812;  // 16 bytes a mission, by id; the flags word first
constexpr uint32_t kMissionNewAndOpen = 0x3, kMissionAchieved = 0x10;
constexpr uint32_t kActiveMission = 861808;

// Presses of NAME every `step` frames from `first` to `last`, held 4 frames: taps repeated until the
// wait line below them ends them.
std::string taps(const char* name, int first, int last, int step) {
  std::string out;
  for (int f = first; f <= last; f += step) out += std::to_string(f) + "-" + std::to_string(f + 3) + " " + name + "\n";
  return out;
}

// From the loaded save to the Librarian: right to the Timekeeper, then down.
std::string toLibrarian() {
  return qvtest::loadFromTitleInput() +
         "wait world base: world base ready\n30-45 LStickRight\nwait cursor on \"Timekeeper\"\n20-44 LStickDown\n"
         "wait cursor on \"Librarian\"\n";
}

// From the loaded save to the Guild's counter, its wheel taking input.
std::string toGuild() {
  return toLibrarian() + "30-46 LStickLeft\nwait cursor on \"Guild\"\n20 Circle\nwait mission counter: opened\n"
                         "wait mission counter: wheel on command 26\n";
}

// A box of the 960 x 544 layout, and the pixels of a picture (of any size) inside it that pass.
struct Box {
  uint32_t left, top, right, bottom;
};
const uint8_t* pixel(const qvtest::PngImage& p, uint32_t x, uint32_t y) {
  return &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
}
template <typename Test>
size_t countIn(const qvtest::PngImage& p, const Box& b, Test test) {
  size_t n = 0;
  for (uint32_t y = p.height * b.top / 544; y < p.height * b.bottom / 544; ++y)
    for (uint32_t x = p.width * b.left / 960; x < p.width * b.right / 960; ++x) n += test(pixel(p, x, y), x, y);
  return n;
}
size_t area(const qvtest::PngImage& p, const Box& b) {
  return countIn(p, b, [](const uint8_t*, uint32_t, uint32_t) { return true; });
}
// A room's painted backdrop (warm lamplight, wooden shelves) along the picture's left edge, outside the
// lists, and not the screen window's plain grey-violet fill.
void expectPaintedRoomAlongTheLeftEdge(const qvtest::PngImage& picture, const char* name) {
  const Box edge{0, 40, 30, 480};
  const size_t fill = qvtest::pixelsNear(picture, edge.left, edge.top, edge.right, edge.bottom, 125, 120, 138, 12);
  EXPECT_LT(fill, area(picture, edge) / 10) << name << ": the plain fill";
  const size_t warm = countIn(picture, edge, [](const uint8_t* p, uint32_t, uint32_t) { return p[0] > p[2] + 12; });
  EXPECT_GT(warm, area(picture, edge) / 2) << name << ": the room's warm light";
}

std::string counterScript(const std::string& shot) {
  // The wheel opens on taking a mission.
  std::string s = toGuild() + "20 Circle\nwait mission board: opened in mode 1\n";
  // The question's cursor starts on no: once it takes input, up to yes, then decide.
  s += "60 shot " + shot + "\n90 Circle\nwait mission board: message 0 about mission 1\n";
  s += "wait mission board: question 0 ready\n10 Up\n40 Circle\nwait mission board: took mission 1\n";
  s += taps("Cross", 40, 1500, 40) + "wait mission counter: closed\nwait world base: back on the map\n";
  // A save to slot 1 from the camp menu's system level (the last command: up from the first wraps there).
  s += "40 Triangle\nwait main menu: open (mode 0)\n90 Up\n150 Circle\n";
  s += "wait main menu: command 5\n70 Circle\nwait save: the slot list is open for saving\n30 Down\n50 Circle\n";
  s += "wait main menu: save ended\n30 Cross\n70 Cross\nwait main menu: closed\n30 quit\n";
  return s;
}

// Errand 1 reported: the clear stamp comes down, the rewards are named, errand 2 runs out under the
// banner.
std::string reportScript(const std::string& before, const std::string& stamp, const std::string& banner) {
  std::string s = toGuild() + "20 Down\nwait mission counter: wheel on command 27\n20 Circle\n";
  s += "wait mission board: opened in mode 2\n60 shot " + before + "\n90 Circle\n";
  s += "wait mission board: message 4 about mission 1\nwait mission board: question 4 ready\n10 Up\n40 Circle\n";
  s += "wait mission board: clear stamp on mission 1\n8 shot " + stamp + "\n";
  s += "wait mission board: message 6 about mission 1\n30 Circle\n";
  s += "wait mission board: banner over mission 2\n30 shot " + banner + "\n";
  s += "wait mission board: mission 2 marked failed\n" + taps("Cross", 40, 1500, 40) + "wait mission counter: closed\nwait world base: back on the map\n30 quit\n";
  return s;
}

std::string libraryScript(const std::string& charaShot, const std::string& secondShot, const std::string& playShot,
                          const std::string& archiveShot) {
  std::string s = toLibrarian() + "20 Circle\nwait library: opened\n";
  s += taps("Circle", 40, 1500, 30) + "wait character information: opened\n";
  s += "wait character information: picture \"/PICTURE/CHARA/001.tid\"\n90 shot " + charaShot + "\n100 Down\n";
  s += "wait character information: picture \"/PICTURE/CHARA/002.tid\"\n60 shot " + secondShot + "\n90 Cross\n";
  s += "wait library: back from command 10\n40 Down\n" + taps("Circle", 80, 1500, 30) + "wait play data: opened\n";
  s += "40 shot " + playShot + "\n60 Cross\nwait library: back from command 13\n";
  s += taps("Cross", 40, 1500, 40) + "wait library: closed\nwait world base: back on the map\n";
  // Next door, the archive's wheel over its own backdrop.
  s += "30-46 LStickRight\nwait cursor on \"Archivist\"\n20 Circle\nwait archive: wheel open on command 0\n60 shot " +
       archiveShot + "\n90 quit\n";
  return s;
}

class MissionCounterRun : public qvtest::SavedGameTest {
 protected:
  // Heroes 1 and 2 at the world base with the given system flags and the sample's three errands on
  // the board.
  void putSave(uint32_t systemFlags, void (*more)(qvtools::SaveImageSpec&) = nullptr) {
    qvtools::SaveImageSpec spec;
    spec.sceneMode = 3;
    spec.title = "Guildsman";
    spec.leader = 1;
    qvtest::addRosterHeroes(spec, 2);
    spec.counts32.push_back({kFormationSlots, 1u | (2u << 16)});
    spec.counts32.push_back({kSystemFlags, systemFlags});
    for (uint32_t id = 1; id <= 3; ++id) spec.counts32.push_back({kMissionStates + 16 * id, kMissionNewAndOpen});
    if (more != nullptr) more(spec);
    const qvtest::ToolResult put = putImage(spec);
    ASSERT_EQ(put.status, 0) << put.err;
  }
};

TEST_F(MissionCounterRun, TheGuildsBoardTakesErrandOneAndTheSaveHoldsItAsTheActiveMission) {
  // The camp menu's commands, for the save.
  putSave((1u << 0) | (1u << 7) | (1u << 8) | (1u << 13));
  const std::string shot = dir_.file("board.png");
  const qvtest::ToolResult r = runSaved("counter", counterScript(shot), 15000, true);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(qvtest::unregisteredHookLines(r.err), "") << r.err;
  EXPECT_TRUE(inOrder(r.err, {"world base: cursor on \"Guild\"", "mission counter: opened",
                              "mission board: opened in mode 1", "screenshot: wrote",
                              "mission board: message 0 about mission 1", "mission board: question 0 ready",
                              "mission board: answered yes", "mission board: took mission 1",
                              "mission board: closed", "mission counter: closed", "world base: back on the map",
                              "main menu: open (mode 0)", "main menu: save ended with result", "main menu: closed"}))
      << r.err;
  for (const char* bad : {"still waiting for", "cannot be loaded", "refused", "no block"})
    EXPECT_EQ(r.err.find(bad), std::string::npos) << bad << "\n" << r.err;
  // The board with the three errands, against its reference.
  qvtest::PngImage picture;
  ASSERT_TRUE(qvtest::readPng(shot, picture)) << r.err;
  EXPECT_GT(qvtest::differingFromCorner(picture, 8).pixels, static_cast<size_t>(picture.width) * picture.height / 5);
  // The board hangs in the guild hall's lamplight, beside the errands.
  expectPaintedRoomAlongTheLeftEdge(picture, "board");
  EXPECT_TRUE(qvtest::matchesGolden(qvtest::shrinkPicture(picture, 8), "mission_board_small", 32, 0.1,
                                    dir_.file("mission_board_small.png")));
  {
    // Errand 1's rank star (detail pane at 542, 68; the star's cell at 43, 392 in it) stands inside its
    // dark box: on every row of the star's yellow, the box beside it is darker than the bare pane.
    const double f = picture.width / 960.0;
    const auto at = [&](double x, uint32_t y) {
      return &picture.rgba[(static_cast<size_t>(y) * picture.width + static_cast<uint32_t>(x * f)) * 4];
    };
    const auto sum = [](const uint8_t* p) { return p[0] + p[1] + p[2]; };
    int starRows = 0;
    for (auto y = static_cast<uint32_t>(440 * f); y < static_cast<uint32_t>(496 * f); ++y) {
      const uint8_t* star = at(542 + 59, y);
      if (star[0] < 200 || star[1] < 180 || star[2] > 90) continue;
      ++starRows;
      EXPECT_LT(sum(at(542 + 36, y)) + 20, sum(at(542 + 20, y))) << "the star's box on picture row " << y;
    }
    EXPECT_GE(starRows, static_cast<int>(8 * f)) << "the rank star";
  }

  const qvtest::ToolResult dump = qvtest::runQvtool("save dump " + quoted(store() + "/data0001.sav"), dir_);
  EXPECT_EQ(dump.status, 0) << dump.out << dump.err;
  EXPECT_NE(dump.out.find("active mission 1\n"), std::string::npos) << dump.out;
}

TEST_F(MissionCounterRun, ReportingErrandOneStampsItAndErrandTwoRunsOutUnderTheBanner) {
  // Errand 1 taken and its three defeats counted.
  putSave(0, [](qvtools::SaveImageSpec& save) {
    save.counts32.push_back({kActiveMission, 1});
    save.counts32.push_back({kMissionStates + 16, kMissionNewAndOpen | kMissionAchieved});
    save.counts32.push_back({kMissionStates + 16 + 4, 3});
  });
  const std::string before = dir_.file("before.png"), stamp = dir_.file("stamp.png"), banner = dir_.file("banner.png");
  const qvtest::ToolResult r = runSaved("report", reportScript(before, stamp, banner), 15000, true);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(qvtest::unregisteredHookLines(r.err), "") << r.err;
  EXPECT_TRUE(inOrder(r.err, {"mission counter: wheel on command 27", "mission board: opened in mode 2",
                              "mission board: answered yes", "mission board: clear stamp on mission 1",
                              "mission board: reward 2 x item 1", "mission board: reported mission 1",
                              "mission board: mission 2 ran out of time", "mission board: banner over mission 2",
                              "mission board: mission 2 marked failed",
                              "mission counter: closed"}))
      << r.err;
  for (const char* bad : {"still waiting for", "cannot be loaded", "no block"})
    EXPECT_EQ(r.err.find(bad), std::string::npos) << bad << "\n" << r.err;
  qvtest::PngImage board, stamped, bannered;
  ASSERT_TRUE(qvtest::readPng(before, board)) << r.err;
  ASSERT_TRUE(qvtest::readPng(stamp, stamped)) << r.err;
  ASSERT_TRUE(qvtest::readPng(banner, bannered)) << r.err;
  ASSERT_EQ(stamped.width, board.width);
  ASSERT_EQ(bannered.width, board.width);
  // The stamp comes down at the detail pane's lower right, where the board showed only the pane.
  const Box stampBox{830, 410, 940, 510};
  const size_t changed = countIn(stamped, stampBox, [&](const uint8_t* p, uint32_t x, uint32_t y) {
    return qvtest::colourDiffers(p, pixel(board, x, y), 24);
  });
  EXPECT_GT(changed, area(stamped, stampBox) / 20) << changed;
  EXPECT_EQ(qvtest::primaryDotPixels(stamped, stampBox.left, stampBox.top, stampBox.right, stampBox.bottom), 0u)
      << "stand-in dots for the stamp";
  // It stays inside the pane: nothing changes right of the pane's edge (942) nor on the key guide's
  // band below it (from 496).
  for (const Box& outside : {Box{946, 380, 960, 544}, Box{760, 498, 946, 544}}) {
    const size_t beyond = countIn(stamped, outside, [&](const uint8_t* p, uint32_t x, uint32_t y) {
      return qvtest::colourDiffers(p, pixel(board, x, y), 24);
    });
    EXPECT_LT(beyond, area(stamped, outside) / 50) << "the stamp beyond the pane at x " << outside.left;
  }
  // The question it answered leaves nothing behind: no empty frame of its dialog fading over the list
  // in the screen's middle while the stamp comes down. (The question's dark veil is still fading out
  // then, a shade over the whole board that reaches some 20 levels on the lit backdrop: a frame's edge
  // differs by far more.)
  const Box middle{380, 224, 535, 316};
  const size_t ghost = countIn(stamped, middle, [&](const uint8_t* p, uint32_t x, uint32_t y) {
    return qvtest::colourDiffers(p, pixel(board, x, y), 28);
  });
  EXPECT_LT(ghost, area(stamped, middle) / 50) << "the answered question's frame";
  // The banner's bar lies over errand 2's row, the first (its own text hidden), with the name in light
  // letters; the board had the orange cursor bar there.
  const Box row{76, 117, 420, 147};  // right of the row's type icon
  const uint8_t barColour[3] = {41, 53, 85};
  for (const qvtest::PngImage* picture : {&bannered, &board}) {
    const bool expected = picture == &bannered;
    const size_t bar = countIn(*picture, row, [&](const uint8_t* p, uint32_t, uint32_t) {
      return !qvtest::colourDiffers(p, barColour, 4);
    });
    const size_t letters = countIn(*picture, row, [](const uint8_t* p, uint32_t, uint32_t) {
      return p[0] > 200 && p[1] > 200 && p[2] > 200;
    });
    EXPECT_EQ(bar > area(*picture, row) / 2, expected) << bar;
    EXPECT_EQ(letters > 30, expected) << letters;
  }
}

TEST_F(MissionCounterRun, TheLibrarianShowsHeroOnesPictureOnTheCharacterScreenThenThePlayData) {
  // The library's character and play-data commands only: the wheel holds those two.
  putSave((1u << 21) | (1u << 14));
  const std::string charaShot = dir_.file("chara.png"), secondShot = dir_.file("chara2.png"),
                    playShot = dir_.file("playdata.png"), archiveShot = dir_.file("archive.png");
  const qvtest::ToolResult r =
      runSaved("library", libraryScript(charaShot, secondShot, playShot, archiveShot), 15000, true);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(qvtest::unregisteredHookLines(r.err), "") << r.err;
  EXPECT_TRUE(inOrder(r.err, {"world base: cursor on \"Librarian\"", "library: opened", "library: command 10 opened",
                              "character information: 2 rows",
                              "character information: picture \"/PICTURE/CHARA/001.tid\"", "screenshot: wrote",
                              "character information: closed", "library: back from command 10",
                              "library: command 13 opened", "play data: opened", "screenshot: wrote",
                              "play data: closed", "library: closed", "world base: back on the map",
                              "archive: opened", "archive: wheel open on command 0"}))
      << r.err;
  for (const char* bad : {"still waiting for", "cannot be loaded", "no block"})
    EXPECT_EQ(r.err.find(bad), std::string::npos) << bad << "\n" << r.err;
  // Hero 1's picture stands in the bottom-right corner at half its size (426 x 408 of the 960 x 544
  // layout), the face well above the key guide: the skin between the eyes, the gold arrow of the list
  // cursor by the first name, and none of the loading indicator's dots that once stood in for the
  // background's lights (the corner holds the two looping ones).
  qvtest::PngImage chara;
  ASSERT_TRUE(qvtest::readPng(charaShot, chara)) << r.err;
  const size_t skin = qvtest::pixelsNear(chara, 760, 264, 778, 292, 250, 218, 190, 24);
  const size_t box = qvtest::pixelsWhere(chara, 760, 264, 778, 292, [](const uint8_t*) { return true; });
  EXPECT_GT(skin, box * 3 / 4) << skin << " of " << box;
  EXPECT_EQ(qvtest::primaryDotPixels(chara, 500, 60, 960, 480), 0u) << "stand-in dots behind the picture";
  EXPECT_EQ(qvtest::primaryDotPixels(chara, 0, 0, 40, 40), 0u) << "stand-in dots in the corner";
  // Each hero's profile (the box under the list, its first line from y 372) is its own: hero 2's
  // letters are not hero 1's.
  {
    qvtest::PngImage second;
    ASSERT_TRUE(qvtest::readPng(secondShot, second)) << r.err;
    ASSERT_EQ(second.width, chara.width);
    size_t ink = 0, moved = 0;
    for (int y = 372 * static_cast<int>(chara.height) / 544; y < 410 * static_cast<int>(chara.height) / 544; ++y)
      for (int x = 40 * static_cast<int>(chara.width) / 960; x < 480 * static_cast<int>(chara.width) / 960; ++x) {
        const size_t at = (static_cast<size_t>(y) * chara.width + static_cast<size_t>(x)) * 4;
        const auto light = [at](const qvtest::PngImage& p) {
          return std::min({p.rgba[at], p.rgba[at + 1], p.rgba[at + 2]}) > 200;
        };
        ink += light(chara) ? 1 : 0;
        moved += light(chara) != light(second) ? 1 : 0;
      }
    ASSERT_GT(ink, 200u) << "hero 1's profile";
    EXPECT_GT(static_cast<double>(moved) / static_cast<double>(ink), 0.5) << "hero 2's profile differs from hero 1's";
  }
  // Both rooms stand on their painted study (its warm lamplight and wooden shelves), not on the plain
  // grey-violet fill shown where the backdrop was missing: along the left edge, outside the lists.
  qvtest::PngImage archive;
  ASSERT_TRUE(qvtest::readPng(archiveShot, archive)) << r.err;
  expectPaintedRoomAlongTheLeftEdge(chara, "library");
  expectPaintedRoomAlongTheLeftEdge(archive, "archive");
  // The list's names, the profile and the picture, then the play data's rows, against their references.
  EXPECT_TRUE(qvtest::matchesGolden(qvtest::shrinkPicture(chara, 8), "library_characters_small", 32, 0.1,
                                    dir_.file("library_characters_small.png")));
  qvtest::PngImage play;
  ASSERT_TRUE(qvtest::readPng(playShot, play)) << r.err;
  EXPECT_GT(qvtest::differingFromCorner(play, 8).pixels, static_cast<size_t>(play.width) * play.height / 5);
  EXPECT_TRUE(qvtest::matchesGolden(qvtest::shrinkPicture(play, 8), "library_play_data_small", 32, 0.1,
                                    dir_.file("library_play_data_small.png")));
}

}  // namespace
