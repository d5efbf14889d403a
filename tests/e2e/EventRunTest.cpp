// A new game on the sample data plays the opening event from its script to its end, with the player's
// keys: the event commands are registered, the resource root makes its managers and loads the event
// font, frame and cursor before "main" runs, the set-up command readies the scene, the MA speaker
// loads and slides in (its picture is taken), hero 1's model and portrait 1 load and show, the still
// gives way to them and the portrait plays the motion queued without waiting (pictured twice), and the
// line waits for the player; late in the event the background goes, the scene's camera frames the
// model and the three speak voice 2 (the MA speaker's mouth is pictured wide open and shut again, the
// three together after it; the sample's silent voices are played as silence of their length so that
// they last). The choice list is pictured with its question above it, and the yes/no question before its first key (its lit row, the key guide's
// whole icons); the message window closes before the chapter card and the voiced caption. Select turns auto on and off, Triangle opens the backlog over the dimmed scene (its
// picture is taken), Cross closes it, Circle passes the line; Bren's line shows with name plate and face, his figure's mouth opening as he speaks it
// (its picture is taken), the choice list's second answer is picked and branches the script, the money
// line is dismissed, the yes/no question answered, Circle passes the decide wait, and the end
// command hands over to the end rules: the second event plays in the same part and ends the chapter,
// whose save prompt is answered no and whose decision rule hands play to the world base; there the
// Archivist's event viewer replays the opening (its first line, choice, card and two-row caption
// pictured and held against the new game's; the card holds while its title plays), then the cursor
// goes to the sample cave, the player enters it and walks
// east into its location, whose event plays as a dungeon scene (the leader borrowed by a slot, a line
// shown; its picture is taken), and the run quits once the leader is back under control.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "HookLines.h"
#include "LogOrder.h"
#include "NewGameRun.h"
#include "PngRead.h"
#include "PortraitFaceMarks.h"
#include "SampleProgram.h"
#include "StandInArt.h"

namespace {

using qvtest::inOrder;

class EventRun : public qvtest::SampleDataTest {};

// Pixels of the picture's rectangle (in 960 x 544 screen units) brighter than `level` on every channel,
// and those with a strong colour.
struct Counts {
  size_t bright = 0;
  size_t coloured = 0;
};
Counts countIn(const qvtest::PngImage& p, float x0, float y0, float x1, float y1, int level) {
  Counts c;
  const float sx = static_cast<float>(p.width) / 960.0f, sy = static_cast<float>(p.height) / 544.0f;
  for (auto y = static_cast<uint32_t>(y0 * sy); y < static_cast<uint32_t>(y1 * sy) && y < p.height; ++y) {
    for (auto x = static_cast<uint32_t>(x0 * sx); x < static_cast<uint32_t>(x1 * sx) && x < p.width; ++x) {
      const uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
      if (px[0] > level && px[1] > level && px[2] > level) ++c.bright;
      const int hi = std::max({px[0], px[1], px[2]}), lo = std::min({px[0], px[1], px[2]});
      if (hi - lo > 100) ++c.coloured;
    }
  }
  return c;
}

// Pixels of the rectangle within `tolerance` of the colour on every channel.
size_t countNear(const qvtest::PngImage& p, float x0, float y0, float x1, float y1, int r, int g, int b, int tolerance) {
  size_t n = 0;
  const float sx = static_cast<float>(p.width) / 960.0f, sy = static_cast<float>(p.height) / 544.0f;
  for (auto y = static_cast<uint32_t>(y0 * sy); y < static_cast<uint32_t>(y1 * sy) && y < p.height; ++y) {
    for (auto x = static_cast<uint32_t>(x0 * sx); x < static_cast<uint32_t>(x1 * sx) && x < p.width; ++x) {
      const uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
      if (std::abs(px[0] - r) <= tolerance && std::abs(px[1] - g) <= tolerance && std::abs(px[2] - b) <= tolerance) ++n;
    }
  }
  return n;
}

// Pixels of the rectangle where the two pictures differ by more than `by` on some channel.
size_t countChanged(const qvtest::PngImage& a, const qvtest::PngImage& b, float x0, float y0, float x1, float y1,
                    int by) {
  if (a.width != b.width || a.height != b.height) return 0;
  size_t n = 0;
  const float sx = static_cast<float>(a.width) / 960.0f, sy = static_cast<float>(a.height) / 544.0f;
  for (auto y = static_cast<uint32_t>(y0 * sy); y < static_cast<uint32_t>(y1 * sy) && y < a.height; ++y) {
    for (auto x = static_cast<uint32_t>(x0 * sx); x < static_cast<uint32_t>(x1 * sx) && x < a.width; ++x) {
      const size_t i = (static_cast<size_t>(y) * a.width + x) * 4;
      for (int c = 0; c < 3; ++c) {
        if (std::abs(a.rgba[i + c] - b.rgba[i + c]) > by) {
          ++n;
          break;
        }
      }
    }
  }
  return n;
}

// The painted speakers' colours: skin, and the mid green of Bren's coat.
size_t speakerSkin(const qvtest::PngImage& p, float x0, float y0, float x1, float y1) {
  return countNear(p, x0, y0, x1, y1, 242, 204, 172, 14);
}
size_t speakerCoat(const qvtest::PngImage& p, float x0, float y0, float x1, float y1) {
  return countNear(p, x0, y0, x1, y1, 58, 100, 76, 14);
}

// Pixels of the rectangle of the chapter card's night: dark, blue well above red and green.
size_t nightBlue(const qvtest::PngImage& p, double x0, double y0, double x1, double y1) {
  return qvtest::pixelsWhere(p, x0, y0, x1, y1,
                             [](const uint8_t* c) { return c[2] >= 40 && c[2] < 130 && c[2] > c[0] + 25 && c[2] > c[1] + 20; });
}

// Grey pixels of the rectangle (neither dark nor white) with the black ground 3 pixels off on some
// side: a light ring round a figure standing on black.
size_t greyAgainstBlack(const qvtest::PngImage& p, float x0, float y0, float x1, float y1) {
  size_t n = 0;
  const float sx = static_cast<float>(p.width) / 960.0f, sy = static_cast<float>(p.height) / 544.0f;
  const auto at = [&](uint32_t x, uint32_t y) { return &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4]; };
  for (auto y = static_cast<uint32_t>(y0 * sy) + 3; y + 3 < static_cast<uint32_t>(y1 * sy) && y + 3 < p.height; ++y)
    for (auto x = static_cast<uint32_t>(x0 * sx) + 3; x + 3 < static_cast<uint32_t>(x1 * sx) && x + 3 < p.width; ++x) {
      const uint8_t* c = at(x, y);
      const int hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]}), mean = (c[0] + c[1] + c[2]) / 3;
      if (hi - lo >= 14 || mean < 60 || mean > 200) continue;
      for (const uint8_t* o : {at(x - 3, y), at(x + 3, y), at(x, y - 3), at(x, y + 3)})
        if (std::max({o[0], o[1], o[2]}) < 20) {
          ++n;
          break;
        }
    }
  return n;
}

// Pixels of the rectangle whose blue stands well above their red.
size_t countBluish(const qvtest::PngImage& p, float x0, float y0, float x1, float y1) {
  size_t n = 0;
  const float sx = static_cast<float>(p.width) / 960.0f, sy = static_cast<float>(p.height) / 544.0f;
  for (auto y = static_cast<uint32_t>(y0 * sy); y < static_cast<uint32_t>(y1 * sy) && y < p.height; ++y)
    for (auto x = static_cast<uint32_t>(x0 * sx); x < static_cast<uint32_t>(x1 * sx) && x < p.width; ++x) {
      const uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
      if (px[2] > 120 && px[2] > px[0] + 60) ++n;
    }
  return n;
}

// The most pixels brighter than `level` on every channel that one row of the rectangle holds.
size_t brightestRow(const qvtest::PngImage& p, float x0, float y0, float x1, float y1, int level) {
  size_t best = 0;
  const float sx = static_cast<float>(p.width) / 960.0f, sy = static_cast<float>(p.height) / 544.0f;
  for (auto y = static_cast<uint32_t>(y0 * sy); y < static_cast<uint32_t>(y1 * sy) && y < p.height; ++y) {
    size_t n = 0;
    for (auto x = static_cast<uint32_t>(x0 * sx); x < static_cast<uint32_t>(x1 * sx) && x < p.width; ++x) {
      const uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
      if (px[0] > level && px[1] > level && px[2] > level) ++n;
    }
    best = std::max(best, n);
  }
  return best;
}

// The frame from which the input script went on after its first wait for `line` logged at or after
// `from` in the log (which then points past it); -1 when it never did.
int waitEndedAt(const std::string& log, const std::string& line, size_t& from) {
  const std::string seen = "input script: \"" + line + "\" seen; part ";
  const size_t at = log.find(seen, from);
  if (at == std::string::npos) return -1;
  from = at + seen.size();
  const size_t frame = log.find("starts at frame ", at);
  return frame == std::string::npos ? -1 : std::atoi(log.c_str() + frame + 16);
}

// From the Timekeeper down to the Librarian and right to the Archivist, whose archive opens on the
// event viewer; the opening replayed from there (pictures of its first line, its choice, its card while
// the title still fades in and once it waits, and its caption), then back to the Timekeeper. A replay
// hands out no money, so no info line comes.
std::string replayInput(const std::string& line, const std::string& choice, const std::string& cardWait,
                        const std::string& card, const std::string& caption) {
  return "20-44 LStickDown\nwait cursor on \"Librarian\"\n20-36 LStickRight\nwait cursor on \"Archivist\"\n"
         "20 Circle\nwait archive: wheel open on command 0\n60 Circle\nwait event viewer: 1 events listed\n"
         "40 Circle\nwait event viewer: replaying event 1\n"
         "wait events: line of 3 (name 1)\n150 shot " + line + "\n200 Circle\n"
         "wait events: line of -1 (name 2)\n150 Circle\n200 Circle\n"
         "wait events: choice list of 2\n10 shot " + choice + "\n30 Down\n45 Down\n60 Circle\n"
         "wait events: line of -1 (name 1)\n150 Circle\n200 Circle\n"
         "wait events: question\n30 Down\n50 Circle\nwait events: question answered\n"
         "wait events: the line shows whole\n10 Circle\nwait events: line passed\n"
         "wait events: the chapter card shows\n20 shot " + cardWait + "\n"
         "wait events: the chapter card waits to be dismissed\n10 shot " + card + "\n20 Circle\n"
         "wait events: caption row 1 plays\n30 shot " + caption + "\n"
         "wait event viewer: back from the replay\n40 Cross\nwait archive: wheel open on command 23\n60 Cross\n"
         "wait world base: back on the map\n30-46 LStickLeft\nwait cursor on \"Librarian\"\n20-44 LStickUp\n"
         "wait cursor on \"Timekeeper\"\n";
}

// Bright pixels of the caption's rows: the upper row's band, the gap between the rows and the lower
// row's band, each across the middle of the screen.
struct CaptionRows {
  size_t upper, gap, lower;
};
CaptionRows captionRows(const qvtest::PngImage& p) {
  return {countIn(p, 300, 240, 660, 262, 180).bright, countIn(p, 300, 266, 660, 280, 180).bright,
          countIn(p, 300, 284, 660, 306, 180).bright};
}

TEST_F(EventRun, ANewGamePlaysTheOpeningEventsWithThePlayersKeysThenEntersTheCaveFromTheWorldMap) {
  const std::string shot = dir_.file("backlog.png");
  const std::string talk = dir_.file("talk.png");
  const std::string speaker = dir_.file("speaker.png");
  const std::string card = dir_.file("card.png");
  const std::string caption = dir_.file("caption.png");
  const std::string speakers = dir_.file("speakers.png");
  const std::string scene = dir_.file("scene.png");
  const std::string mouthOpen = dir_.file("mouth-open.png");
  const std::string mouthShut = dir_.file("mouth-shut.png");
  const std::string moving1 = dir_.file("portrait-moving-1.png");
  const std::string moving2 = dir_.file("portrait-moving-2.png");
  const std::string question = dir_.file("question.png");
  const std::string choice = dir_.file("choice.png");
  const std::string brenMouth = dir_.file("bren-mouth.png");
  const std::string replayLine = dir_.file("replay-line.png");
  const std::string replayChoice = dir_.file("replay-choice.png");
  const std::string replayCardWait = dir_.file("replay-card-wait.png");
  const std::string replayCard = dir_.file("replay-card.png");
  const std::string replayCaption = dir_.file("replay-caption.png");
  const std::string keys = "wait events: character 1 ready\n"
                           "40 shot " + speaker + "\n"
                           // The motion starts with the first line, in either order.
                           "wait events: character 3 plays portrait motion 1\n"
                           "wait events: line of 3 (name 1): The road north opens at dawn.\n"
                           "2 shot " + moving1 + "\n18 shot " + moving2 + "\n"
                           "20 Select\n"
                           "wait events: auto mode on\n"
                           "5 Select\n"
                           "wait events: auto mode off\n"
                           "10 Triangle\n"
                           "wait events: backlog opened\n"
                           "30 shot " + shot + "\n"
                           "40 Cross\n"
                           "wait events: backlog closed\n"
                           "# by now the line is typed out: one press passes it\n"
                           "120 Circle\n" +
                           qvtest::openingEventRest(talk, card, caption, speakers, mouthOpen, mouthShut, question, choice, brenMouth) +
                           qvtest::campEventMenuInput();
  const qvtest::ToolResult r =
      qvtest::runNewGame(dir_, data(), "newgame", 40000, keys + "wait world base: world base ready\n30-45 LStickRight\n"
                         "wait cursor on \"Timekeeper\"\n" +
                         replayInput(replayLine, replayChoice, replayCardWait, replayCard, replayCaption) +
                         "20-35 LStickLeft\n"
                         "wait cursor on \"Sample Cave 1\"\n20 Circle\n"
                         "wait world base: enter \"Sample Cave 1\"?\n30 Circle\n"
                         "wait dungeon: DungeonMain state 9\n" + qvtest::caveQuickHelpInput() +
                         // East into the cave's location, whose event plays as a dungeon scene.
                         "30-3000 LStickLeft\n"
                         "wait events: line of -1 (name 1): The air turns cold here.\n20 shot " + scene + "\n"
                         "wait event 3: the script has ended\nwait dungeon player: rebound\n30 quit\n",
                         // The sample's silent voices last their length, so the speaker's mouth moves.
                         "QV_VOICE_DECODER=null");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(qvtest::unregisteredHookLines(r.err), "") << r.err;
  EXPECT_TRUE(inOrder(r.err, {"events: the event system is ready", "title: new game", "scene flow: event 1",
                              "event 1: loading \"/EVENT/SCRIPT/0001/main.CL3\"", "event 1: the script runs from \"main\"",
                              "event 1: the scene is set up (part mode 0)", "events: character 1 ready",
                              "events: character 2 ready", "events: character 3 ready",
                              "events: line of 3 (name 1): The road north opens at dawn.", "events: auto mode on",
                              "events: auto mode off", "events: backlog opened", "events: backlog closed",
                              "events: line passed", "events: line of -1 (name 2): Which way do we take?",
                              "events: choice list of 2", "events: choice 2 picked (value 2)",
                              "events: line of -1 (name 1): The river it is, then.", "events: money +100 (now 100)",
                              "events: info line \"100 G received.\"", "events: question \"Rest before leaving?\"",
                              "events: question answered", "events: line passed",
                              "events: chapter card 1 (/EVENT/CHAPTER/001.tid)", "events: the chapter card shows",
                              "events: the chapter card waits to be dismissed", "events: the chapter card is dismissed", "events: a caption opens",
                              "events: caption row 0 plays", "events: caption row 1 plays", "events: movie 2 starts",
                              "events: movie 2 ends", "events: the scene ends",
                              "event 1: the script has ended", "event 1: end rule of kind 5 (2, 0, 0)",
                              "event 1: event 2 follows in the same part",
                              "event 2: loading \"/EVENT/SCRIPT/0002/main.CL3\"", "event 2: the script runs from \"main\"",
                              "events: the chapter save starts", "scene: event 2 ended", "gameChapSave: started",
                              "gameChapSave: no save", "gameChapSave: over; the story goes on by key 1",
                              "world base: world base started", "world base: world base ready",
                              "world base: enter \"Sample Cave 1\"?", "world base: entering dungeon 1",
                              "rpg core: entered dungeon 1", "dungeon: DungeonMain state 9 (running)"}))
      << r.err;
  EXPECT_TRUE(inOrder(r.err, {"events: 23 dungeon scene commands registered", "event 1: loading",
                              "dungeon: DungeonMain state 9 (running)", "dungeon objects: RD_LOCATION", "event 3: loading \"/EVENT/SCRIPT/0003/main.CL3\"",
                              "event 3: the scene is set up (part mode 1)",
                              "events: the dungeon scene takes script model", "events: dungeon scene slot 0 bound (kind 1, key 1)",
                              "events: dungeon scene slot 0 ready", "events: the dungeon scene starts (start value 1)",
                              "events: the dungeon scene plays", "events: dungeon scene slot 0 appears",
                              "events: the scene ends",
                              "event 3: the script has ended", "dungeon player: rebound"}))
      << r.err;
  EXPECT_TRUE(inOrder(r.err, {"events: the dungeon scene starts (start value 1)",
                              "events: line of -1 (name 1): The air turns cold here.", "events: line passed",
                              "events: the scene ends"}))
      << r.err;
  // The scene's curves walk the leader from x 4 to x 6 and then turn the switch on, which ends the
  // scene (not its ten-second limit).
  constexpr const char* kLeaves = "events: dungeon scene slot 0 leaves the scene at (";
  EXPECT_TRUE(inOrder(r.err, {"events: the dungeon scene plays", "events: the dungeon scene switch turns on", kLeaves,
                              "event 3: the script has ended"}))
      << r.err;
  EXPECT_EQ(r.err.find("events: the dungeon scene switch turns off"), std::string::npos) << r.err;
  float leftAt[3] = {0.0f, 0.0f, 0.0f};
  const size_t leaves = r.err.find(kLeaves);
  ASSERT_NE(leaves, std::string::npos);
  const char* numbers = r.err.c_str() + leaves + std::strlen(kLeaves);
  ASSERT_EQ(std::sscanf(numbers, "%f, %f, %f", &leftAt[0], &leftAt[1], &leftAt[2]), 3);
  EXPECT_NEAR(leftAt[0], 6.0f, 0.1f) << "the walk's end, two units east of where it began";
  EXPECT_NEAR(leftAt[2], 1.0f, 0.01f);
  EXPECT_TRUE(inOrder(r.err, {"event 1: the script runs from \"main\"", "events: music 1",
                              "events: sound bank 1 loaded into slot 255", "events: cue 0 of bank 1 starts",
                              "events: character 1 ready", "events: character 1 speaks voice 2",
                              "events: line of -1 (name 2)"}))
      << r.err;
  EXPECT_TRUE(inOrder(r.err, {"events: 55 event commands registered", "event 1: loading",
                              "events: the resource root made 10 of its 10 managers",
                              "events: the resource root is ready (font slot 2, frame, cursor)",
                              "event 1: the script runs from \"main\""}))
      << r.err;
  EXPECT_TRUE(inOrder(r.err, {"events: character 3 ready", "events: character 3 plays portrait motion 1",
                              "events: line of 3 (name 1)"}))
      << r.err;
  EXPECT_TRUE(inOrder(r.err, {"events: a caption opens", "events: voice 2", "events: caption row 0 plays"})) << r.err;
  EXPECT_TRUE(inOrder(r.err, {"events: question answered", "events: character 1 speaks voice 2",
                              "events: character 2 speaks voice 2", "events: character 3 speaks voice 2",
                              "events: line of -1 (name 3): Then we set out at first light.",
                              "events: the line shows whole", "events: line passed"}))
      << r.err;
  for (const char* absent : {"does not play", "no free voice slot", "not built yet", "did not load", "shows nothing", "it leaves", "game core: nothing is registered for the event scenes", "ends without flag",
                             "cannot be requested", "cannot open", "cannot queue", "cannot be created", "cannot be bound"})
    EXPECT_EQ(r.err.find(absent), std::string::npos) << absent << "\n" << r.err;

  EXPECT_EQ(r.err.find("event 3: loading", r.err.find("event 3: the script has ended")), std::string::npos)
      << "the location's event plays once";

  // The cave's scene: its line's light letters over the message frame's band.
  qvtest::PngImage sceneShot;
  ASSERT_TRUE(qvtest::readPng(scene, sceneShot)) << r.err;
  EXPECT_GT(countIn(sceneShot, 185, 402, 495, 411, 180).bright, 20u) << "the scene's line";

  // The MA speaker, slid in at the right slot beside the animated still: Bren's face and his green
  // coat, painted, not the stand-in sheet's blue tiles.
  qvtest::PngImage speakerShot;
  ASSERT_TRUE(qvtest::readPng(speaker, speakerShot)) << r.err;
  EXPECT_GT(speakerSkin(speakerShot, 660, 100, 780, 260), 5000u) << "the speaker's face";
  EXPECT_GT(speakerCoat(speakerShot, 570, 250, 870, 540), 15000u) << "the speaker's coat";
  // (The road's meadow has a few pixels of the coat's green.)
  EXPECT_EQ(speakerSkin(speakerShot, 880, 80, 960, 500), 0u) << "and it ends where its layer does";
  EXPECT_LT(speakerCoat(speakerShot, 880, 80, 960, 500), 1000u) << "and it ends where its layer does";
  EXPECT_LT(countNear(speakerShot, 570, 40, 870, 540, 40, 90, 240, 30) + countNear(speakerShot, 570, 40, 870, 540, 20, 60, 200, 30),
            100u)
      << "the stand-in sheet's blues";

  // The portrait, no longer under the animated still, while its motion 1 (queued without waiting)
  // plays: its face at the left in both pictures.
  for (const std::string& f : {moving1, moving2}) {
    qvtest::PngImage p;
    ASSERT_TRUE(qvtest::readPng(f, p)) << r.err;
    EXPECT_GT(countNear(p, 75, 105, 405, 380, 254, 225, 203, 12), 12000u) << "the portrait's face in " << f;
  }

  // The three speakers alone once the background is gone: the portrait's bust on the left, the MA
  // speaker's figure on the right and the model, framed by the scene's camera, drawn in the 3D
  // phase in the middle where nothing else draws: hero 1's figure, its blue clothes a part of it.
  qvtest::PngImage alone;
  ASSERT_TRUE(qvtest::readPng(speakers, alone)) << r.err;
  EXPECT_GT(countNear(alone, 75, 105, 405, 435, 254, 225, 203, 12), 12000u) << "the portrait's face";
  // Her face on the square canvas has the proportions she was drawn with, not stretched wide.
  const qvtest::PortraitFaceMarks marks = qvtest::portraitFaceMarks(alone, 75, 105, 405, 250);
  ASSERT_GT(marks.lips, 20u);
  EXPECT_NEAR(marks.proportion(), 0.77, 0.04) << "the irises' spacing over the eye line's height above the mouth";
  EXPECT_GT(countNear(alone, 40, 105, 440, 389, 50, 62, 112, 25), 5000u) << "the portrait's shoulders in her navy tunic";
  // Her bust runs on under the message window to the screen's foot, as the MA speaker's figure does.
  EXPECT_GT(countNear(alone, 150, 518, 330, 544, 50, 62, 112, 25), 2500u) << "the portrait's tunic below the message window";
  EXPECT_GT(speakerSkin(alone, 660, 100, 780, 260), 5000u) << "the MA speaker's face";
  EXPECT_GT(speakerCoat(alone, 570, 250, 870, 390), 8000u) << "the MA speaker's coat above the message window";
  EXPECT_GT(countBluish(alone, 420, 140, 550, 380), 2500u) << "the model";
  // Its outline is the models' dark edge colour, as in the cave: no light ring round it on the black.
  EXPECT_LT(greyAgainstBlack(alone, 400, 140, 550, 380), 150u) << "a light outline round the model";
  // Their words stand in the message window under them (right of the face box), not an empty frame.
  EXPECT_GT(countIn(alone, 100, 402, 880, 500, 180).bright, 400u) << "the speakers' line in the message window";
  // All three speak it: the plate names them together ("Everyone", wider than one name's plate) and
  // no single speaker's face stands beside it.
  EXPECT_GT(countNear(alone, 230, 360, 330, 388, 236, 228, 200, 16), 800u) << "the whole company's name plate";
  EXPECT_LT(countNear(alone, 0, 395, 75, 470, 104, 60, 34, 10), 50u) << "no one speaker's face: Ayla's hair";
  // The model lit as the field and the battle light a unit model: its face in the field's skin tone,
  // not washed out to white by the plain program's doubled colour and full ambient light.
  const double aloneArea = (alone.width / 960.0) * (alone.height / 544.0);
  EXPECT_GT(countNear(alone, 420, 140, 550, 380, 240, 200, 160, 20), static_cast<size_t>(450 * aloneArea))
      << "the model's face in its skin tone";
  EXPECT_LT(countIn(alone, 420, 140, 550, 380, 235).bright, static_cast<size_t>(800 * aloneArea))
      << "the model's face and clothes not washed out";

  // The MA speaker's voice: its mouth wide open, then shut, on his face (where its layer puts the
  // sheet's mouth), the rest of his figure above the message window as it was.
  qvtest::PngImage open, shut;
  ASSERT_TRUE(qvtest::readPng(mouthOpen, open)) << r.err;
  ASSERT_TRUE(qvtest::readPng(mouthShut, shut)) << r.err;
  const size_t mouth = countChanged(open, shut, 695, 222, 745, 258, 15);
  EXPECT_GT(mouth, 400u) << "the mouth";
  const auto inside = [](const uint8_t* c) { return c[0] > 70 && c[0] < 150 && c[1] < 70 && c[2] < 80 && c[0] > c[1] + 40; };
  EXPECT_GT(qvtest::pixelsWhere(open, 695, 222, 745, 258, inside), 4 * qvtest::pixelsWhere(shut, 695, 222, 745, 258, inside) + 100)
      << "the open mouth's dark red inside, gone when it shuts";
  EXPECT_EQ(countChanged(open, shut, 570, 40, 870, 380, 15), mouth) << "nothing else on the speaker";

  // The backlog over the dimmed scene: the line's light text in the middle, the key guide at the
  // bottom right.
  qvtest::PngImage picture;
  ASSERT_TRUE(qvtest::readPng(shot, picture)) << r.err;
  EXPECT_GT(countIn(picture, 100, 230, 600, 310, 180).bright, 200u) << "the backlog's line";
  EXPECT_EQ(countIn(picture, 0, 0, 960, 120, 180).bright, 0u) << "nothing bright above it: the scene is dimmed";
  // The key guide: its labels in white beside the pad's icons, the back button's blue cross among them.
  EXPECT_GT(countIn(picture, 600, 496, 960, 544, 180).bright, 600u) << "the key guide's labels and icons";
  EXPECT_GT(countIn(picture, 600, 496, 960, 544, 0).coloured, 100u) << "the key guide's coloured button mark";

  // Bren's line: his face in the face box at the lower left (his skin, his dark hair), the plate's dark letters on
  // its light face over the frame's upper edge, the frame's light outline along its top and bottom,
  // and the line's light letters over the frame's dark band.
  qvtest::PngImage line;
  ASSERT_TRUE(qvtest::readPng(talk, line)) << r.err;
  EXPECT_GT(speakerSkin(line, 0, 395, 75, 470), 600u) << "Bren's face";
  EXPECT_GT(countNear(line, 0, 395, 75, 470, 58, 44, 40, 12), 300u) << "Bren's hair";
  EXPECT_GT(countNear(line, 130, 360, 195, 388, 40, 40, 40, 50), 30u) << "the name plate's letters";
  EXPECT_GT(countNear(line, 100, 355, 230, 390, 236, 228, 200, 16), 3000u) << "the name plate";
  EXPECT_GT(countNear(line, 60, 388, 895, 391, 200, 200, 210, 16), 2000u) << "the talk window's top border";
  EXPECT_GT(countNear(line, 60, 513, 895, 516, 200, 200, 210, 16), 2000u) << "the talk window's bottom border";
  EXPECT_GT(countIn(line, 185, 402, 495, 411, 180).bright, 60u) << "the line's text";
  // His own figure speaks his voiced line: its mouth wide open in the long vowel, shut once it has passed.
  qvtest::PngImage speaking;
  ASSERT_TRUE(qvtest::readPng(brenMouth, speaking)) << r.err;
  const auto mouthInside = [](const uint8_t* c) { return c[0] > 70 && c[0] < 150 && c[1] < 70 && c[2] < 80 && c[0] > c[1] + 40; };
  EXPECT_GT(qvtest::pixelsWhere(speaking, 695, 222, 745, 258, mouthInside),
            4 * qvtest::pixelsWhere(line, 695, 222, 745, 258, mouthInside) + 100)
      << "Bren's mouth open as he speaks";

  // The choice list before its first key: Bren's question on its own dark plate above the rows (left of
  // where they begin), so it still stands there once his line has passed or was skipped.
  qvtest::PngImage pick;
  ASSERT_TRUE(qvtest::readPng(choice, pick)) << r.err;
  EXPECT_GT(countNear(pick, 335, 212, 395, 252, 46, 58, 91, 12), 1500u) << "the question's plate";
  EXPECT_GT(countIn(pick, 335, 212, 395, 252, 180).bright, 150u) << "the question's letters";
  // The answers' plates under the question: the light frame's outermost columns on the second answer's
  // middle row.
  const auto frameSpan = [](const qvtest::PngImage& p, float y) {
    const auto row = static_cast<uint32_t>(y * p.height / 544.0f);
    int32_t lo = -1, hi = -1;
    for (uint32_t x = 0; x < p.width; ++x) {
      const uint8_t* px = &p.rgba[(static_cast<size_t>(row) * p.width + x) * 4];
      if (std::abs(px[0] - 200) <= 20 && std::abs(px[1] - 200) <= 20 && std::abs(px[2] - 210) <= 20) {
        if (lo < 0) lo = static_cast<int32_t>(x);
        hi = static_cast<int32_t>(x);
      }
    }
    return std::pair{lo * 960.0f / p.width, hi * 960.0f / p.width};
  };
  const auto [rowLeft, rowRight] = frameSpan(pick, 335.0f);
  EXPECT_GT(rowRight - rowLeft, 150.0f) << "the second answer's plate";
  // English answers are 50 wider than the list, all to the right of where its rows start.
  EXPECT_NEAR((rowLeft + rowRight) / 2.0f, 505.0f, 4.0f) << "the answers 25 right of the question's middle";

  // The yes/no question before its first key: the row under the cursor ("Yes") on its lit blue plate,
  // the other on a plain one; the key guide's icons whole above the screen's bottom edge.
  qvtest::PngImage ask;
  ASSERT_TRUE(qvtest::readPng(question, ask)) << r.err;
  EXPECT_GT(countNear(ask, 420, 250, 545, 282, 50, 90, 240, 30), 500u) << "the lit \"Yes\"";
  EXPECT_LT(countNear(ask, 420, 284, 545, 314, 50, 90, 240, 30), 50u) << "\"No\" not lit";
  EXPECT_GT(brightestRow(ask, 780, 530, 900, 544, 180), 25u) << "the key guide icon's light lower edge on screen";

  // The chapter card: its night sky over the whole screen (dark blue, stars in it, lighter towards
  // the mountains), the gold strips along the top and bottom edges and the title animation's coloured
  // dots in the middle; the message window, its name plate and face closed before it.
  qvtest::PngImage cardShot;
  ASSERT_TRUE(qvtest::readPng(card, cardShot)) << r.err;
  const int strip[3] = {220, 180, 60};
  EXPECT_GT(nightBlue(cardShot, 0, 60, 960, 480), 300000u) << "the background";
  // The 960 x 544 picture is stretched over the 1280 x 720 screen, so its colour reaches the right edge
  // of the bottom-right quarter too (above the windows the event keeps open there).
  EXPECT_GT(nightBlue(cardShot, 900, 280, 960, 330), 4000u) << "the background covers the bottom-right quarter";
  EXPECT_GT(countIn(cardShot, 0, 40, 600, 180, 120).bright, 20u) << "the stars";
  EXPECT_GT(countNear(cardShot, 0, 40, 960, 60, 14, 18, 53, 6), 20000u) << "the sky's deep top";
  EXPECT_GT(countNear(cardShot, 0, 330, 960, 350, 24, 28, 80, 6), 20000u) << "lighter lower down";
  EXPECT_GT(countNear(cardShot, 0, 0, 960, 32, strip[0], strip[1], strip[2], 12), 25000u) << "the top strip";
  EXPECT_GT(countNear(cardShot, 0, 512, 960, 544, strip[0], strip[1], strip[2], 12), 25000u) << "the bottom strip";
  EXPECT_GT(countIn(cardShot, 400, 200, 560, 344, 0).coloured + countIn(cardShot, 400, 200, 560, 344, 150).bright, 50u)
      << "the title animation";
  EXPECT_GT(nightBlue(cardShot, 60, 392, 890, 505), 150000u) << "no message band";
  EXPECT_EQ(countNear(cardShot, 100, 355, 230, 390, 236, 228, 200, 16), 0u) << "no name plate";
  EXPECT_EQ(speakerSkin(cardShot, 0, 395, 75, 470), 0u) << "no face";
  // The caption's rows over the scene, the card gone.
  qvtest::PngImage captionShot;
  ASSERT_TRUE(qvtest::readPng(caption, captionShot)) << r.err;
  EXPECT_LT(countNear(captionShot, 0, 0, 960, 32, strip[0], strip[1], strip[2], 12), 100u) << "the card is gone";
  EXPECT_GT(countIn(captionShot, 400, 200, 560, 344, 0).coloured + countIn(captionShot, 400, 200, 560, 344, 150).bright,
            50u)
      << "the caption's rows";
  EXPECT_EQ(countIn(captionShot, 60, 392, 890, 505, 30).bright, 0u) << "no message band";
  EXPECT_EQ(countNear(captionShot, 100, 355, 230, 390, 236, 228, 200, 16), 0u) << "no name plate";
  // Two rows, one above the other with dark between them, not one drawn over the other.
  const CaptionRows rows = captionRows(captionShot);
  EXPECT_GT(rows.upper, 200u) << "the upper row";
  EXPECT_GT(rows.lower, 200u) << "the lower row";
  EXPECT_LT(rows.gap, 20u) << "the gap between the rows";

  // The opening replayed from the Archivist's event viewer plays as in the new game: the viewer's fade
  // to black gives way to it, and neither the viewer's room nor the base's map covers it.
  EXPECT_TRUE(inOrder(r.err, {"world base: world base ready", "archive: event viewer open", "event viewer: replaying event 1",
                              "event 1: the script runs from \"main\"", "events: line of 3 (name 1): The road north opens at dawn.",
                              "events: choice list of 2", "events: question answered", "events: the chapter card shows",
                              "events: the chapter card waits to be dismissed", "events: the chapter card is dismissed",
                              "events: caption row 1 plays", "event 1: the script has ended", "event viewer: back from the replay",
                              "archive: back from command 23", "world base: enter \"Sample Cave 1\"?"}))
      << r.err;
  // The card holds while its title plays (2 s) before it waits for decide.
  size_t from = r.err.find("event viewer: replaying event 1");
  ASSERT_NE(from, std::string::npos) << r.err;
  const int cardShown = waitEndedAt(r.err, "events: the chapter card shows", from);
  const int cardWaits = waitEndedAt(r.err, "events: the chapter card waits to be dismissed", from);
  ASSERT_GT(cardShown, 0) << r.err;
  EXPECT_GE(cardWaits - cardShown, 110) << "the title's two seconds";
  EXPECT_LT(cardWaits - cardShown, 140);

  qvtest::PngImage again;
  ASSERT_TRUE(qvtest::readPng(replayLine, again)) << r.err;
  EXPECT_GT(countNear(again, 75, 105, 405, 380, 254, 225, 203, 12), 12000u) << "the portrait's face";
  EXPECT_GT(speakerCoat(again, 570, 250, 870, 380), 8000u) << "Bren's coat";
  EXPECT_GT(countNear(again, 100, 355, 230, 390, 236, 228, 200, 16), 3000u) << "the name plate";
  EXPECT_GT(countIn(again, 185, 402, 495, 411, 180).bright, 60u) << "the line's text";
  EXPECT_GT(qvtest::pixelsWhere(again, 0, 0, 960, 60, [](const uint8_t* c) { return c[2] > 150 && c[2] > c[0] + 40; }),
            20000u)
      << "the sky of the event's background, not the viewer's room or black";

  qvtest::PngImage againPick;
  ASSERT_TRUE(qvtest::readPng(replayChoice, againPick)) << r.err;
  EXPECT_LT(countChanged(pick, againPick, 340, 212, 620, 360, 30), 300u) << "the question and the answers as in the new game";
  EXPECT_GT(countNear(againPick, 335, 212, 395, 252, 46, 58, 91, 12), 1500u) << "the question's plate";

  qvtest::PngImage againCard, cardWaiting;
  ASSERT_TRUE(qvtest::readPng(replayCard, againCard)) << r.err;
  ASSERT_TRUE(qvtest::readPng(replayCardWait, cardWaiting)) << r.err;
  EXPECT_LT(countChanged(cardShot, againCard, 0, 0, 960, 544, 30), 2000u) << "the card as in the new game";
  EXPECT_GT(nightBlue(againCard, 0, 60, 960, 480), 300000u) << "the card's night, not the backdrop's black";
  // A third of a second in, the title is still fading in; once the card waits it shows whole.
  const size_t titleWhole = countIn(againCard, 230, 240, 730, 300, 180).bright;
  EXPECT_GT(titleWhole, 2000u) << "the title";
  EXPECT_LT(countIn(cardWaiting, 230, 240, 730, 300, 180).bright, titleWhole / 10) << "the title while it fades in";
  EXPECT_GT(nightBlue(cardWaiting, 0, 60, 960, 480), 300000u) << "the card while its title plays";

  qvtest::PngImage againCaption;
  ASSERT_TRUE(qvtest::readPng(replayCaption, againCaption)) << r.err;
  const CaptionRows replayed = captionRows(againCaption);
  EXPECT_GT(replayed.upper, 200u);
  EXPECT_GT(replayed.lower, 200u);
  EXPECT_LT(replayed.gap, 20u);
}

}  // namespace
