#pragma once
// The road every story test takes: the program on the sample data, the logos and the opening movie
// skipped, and "new game" chosen once the title's menu takes input. What a test adds comes after
// that, with its own `wait` lines (frames count from the frame after the wait).

#include <fstream>
#include <string>

#include "RunQvtool.h"
#include "SampleProgram.h"

namespace qvtest {

// Cancel taps through the boot, the logos and the movie (they never choose a title entry) until the
// menu takes input, however many frames loading takes, then Circle on the first entry.
inline std::string newGameInput(const std::string& after = "") {
  std::string script = "# skip the logos and the opening movie\n";
  for (int frame = 40; frame <= 6000; frame += 20) script += std::to_string(frame) + " Cross\n";
  script += "wait title: the menu takes input\n10 Circle\n";
  return script + after;
}

// The sample's opening event after its first line has passed: Bren's line (typed out, then passed; a
// picture of it when `shot` names a file), the choice list (the first Down only wakes it, the second
// moves to the second answer), the answer's own line, the money line, the yes/no question (Down wakes
// it, Circle takes "Yes"), the three speakers' line passed once it shows whole, and the chapter card dismissed with
// Circle (a picture of it when `cardShot` names a file, and of the caption after it when `captionShot`
// does, and of the three speakers alone on the cleared scene with their line when `speakersShot` does, after pictures
// of the MA speaker's mouth wide open and shut again in their voice's long vowel and rest when
// `mouthOpenShot` and `mouthShutShot` name files, of the question before its first key when
// `questionShot` does, of the choice list before its first key when `choiceShot` does, and of Bren's
// mouth wide open in his line's long vowel when `brenMouthShot` does); the caption
// and the event movie end by themselves.
inline std::string openingEventRest(const std::string& shot = "", const std::string& cardShot = "",
                                    const std::string& captionShot = "", const std::string& speakersShot = "",
                                    const std::string& mouthOpenShot = "", const std::string& mouthShutShot = "",
                                    const std::string& questionShot = "", const std::string& choiceShot = "",
                                    const std::string& brenMouthShot = "") {
  // Each mouth motion is logged as it changes; a picture a frame later still shows the long vowel or
  // the rest.
  const std::string mouth = mouthOpenShot.empty() ? std::string()
                                                  : "wait events: character 1 mouth motion 3\n1 shot " + mouthOpenShot +
                                                        "\nwait events: character 1 mouth motion 0\n1 shot " +
                                                        mouthShutShot + "\n";
  return "wait events: line of -1 (name 2)\n" +
         (brenMouthShot.empty() ? std::string() : "wait events: character 1 mouth motion 3\n1 shot " + brenMouthShot + "\n") +
         (shot.empty() ? std::string() : "140 shot " + shot + "\n") +
         "150 Circle\n200 Circle\n"
         "wait events: choice list of 2\n" + (choiceShot.empty() ? std::string() : "10 shot " + choiceShot + "\n") +
         "30 Down\n45 Down\n60 Circle\n"
         "wait events: line of -1 (name 1)\n150 Circle\n200 Circle\n"
         "wait events: info line\n30 Circle\n"
         "wait events: question\n" + (questionShot.empty() ? std::string() : "20 shot " + questionShot + "\n") +
         "30 Down\n50 Circle\n"
         "wait events: question answered\n" +
         (speakersShot.empty() ? std::string("wait events: the line shows whole\n10 Circle\n")
                               : "wait events: character 3 speaks voice 2\n" + mouth +
                                     "wait events: the line shows whole\n5 shot " + speakersShot + "\n20 Circle\n") +
         "wait events: line passed\n"
         "wait events: the chapter card waits to be dismissed\n" +
         (cardShot.empty() ? std::string() : "10 shot " + cardShot + "\n") + "20 Circle\n" +
         (captionShot.empty() ? std::string() : "wait events: caption row 1 plays\n30 shot " + captionShot + "\n") +
         "wait events: movie 2 ends\n";
}

// The first chapter ends with the camp event: its save prompt (the cursor on "Yes") answered "No", and
// the story goes on at the world base.
inline std::string chapterEndInput() {
  return "wait gameChapSave: started\n30 Down\n50 Circle\nwait gameChapSave: over\n";
}

// The sample's camp event opens the camp menu over itself: cancel asks whether to leave it, up and
// decide answer yes, and the event goes on to the chapter end (answered as chapterEndInput does).
inline std::string campEventMenuInput() {
  return "wait main menu: open (mode 1)\n60 Cross\nwait main menu: asking whether to leave the event's menu\n"
         "40 Up\n60 Circle\nwait main menu: closed\n" + chapterEndInput();
}

// Passes the sample's opening event: its first line once typed out (the text takes a little over 120
// frames), then the rest; and the camp event's menu after it.
inline std::string openingEventInput() {
  return "wait events: line of 3 (name 1)\n200 Circle\n" + openingEventRest() + campEventMenuInput();
}

// Picks "exit" on the title menu once it takes input again (left wraps from new game to exit), so a
// run that comes back to the title ends there.
inline std::string quitAtTitleInput() {
  return "wait title: the menu takes input\n10 Left\n30 Circle\n";
}

// Runs the program with newGameInput(after) for at most `frames` frames; the store and the input
// file are named after `name` inside `dir`. `environment` ("NAME=VALUE ...") is added to the program's.
inline ToolResult runNewGame(const TempDir& dir, const std::string& data, const std::string& name, int frames,
                             const std::string& after = "", const std::string& environment = "") {
  const std::string input = dir.file(name + ".txt");
  std::ofstream(input) << newGameInput(after);
  const std::string unpictured = scriptedRunEnv(newGameInput(after));
  const std::string env = unpictured.empty() ? environment : (environment + " " + unpictured);
  const std::string prefix = env.empty() ? std::string() : "env " + env + " ";
  return runCommand(prefix + headlessProgram() + " --frames " + std::to_string(frames) + " --data " + quoted(data) +
                        " --store " + quoted(dir.file("store-" + name)) + " --seed 7 --input " + quoted(input),
                    dir, name);
}

// From the cave's entrance under the chest ahead of it (treas01_001, floating at (-1.5, 1.9, 2.5)):
// north on the stick to the chest's row, then west, jumping at each of three steps; a jump that starts
// within reach of the chest's column bumps it open. The sample's leader is short, so only a jump out of
// a run (R with the stick for a frame, then Cross) reaches the chest. Each jump waits for its landing;
// a press the leader cannot take yet (its jump motions still loading) is tried again. The last landing
// is short of the save point west of the chest, so walking on shows that point's prompt.
// `afterFirstLanding` is put in after the first jump's landing (the sample's chest opens on it).
inline std::string caveChestInput(const std::string& afterFirstLanding = "") {
  auto runJump = [](int32_t at) {
    const std::string f = std::to_string(at), g = std::to_string(at + 1);
    return f + " R\n" + f + " LStickRight\n" + g + " R\n" + g + " Cross\n";
  };
  auto jumpAndLand = [&](const std::string& before, int32_t first) {
    return before + runJump(first) + runJump(first + 120) + runJump(first + 240) +
           "wait dungeon player: jumps\nwait dungeon player: lands\n";
  };
  std::string s = jumpAndLand("20-40 LStickUp\n60-67 LStickRight\n", 85) + afterFirstLanding;
  for (int32_t i = 0; i < 2; ++i) s += jumpAndLand("10-13 LStickRight\n", 30);
  return s;
}

// The first visit to the sample cave after a new game opens the quick help by itself once DungeonMain
// runs (its "Caves" entry is still unread), and the field holds still until it is closed: put this
// right after the waits on entering the cave, and wait for nothing the field does (a field enemy
// appearing) until it has run. Decide reads the entry, cancel taps close the page and the list.
inline std::string caveQuickHelpInput() {
  std::string s = "wait dungeon: quick help 5 open\n";
  for (int f = 30; f <= 1500; f += 30) s += std::to_string(f) + " Circle\n";
  s += "wait help: entry 3 page 0 of 1 shown\n";
  for (int f = 30; f <= 1500; f += 30) s += std::to_string(f) + " Cross\n";
  return s + "wait dungeon: quick help closed\n";
}

// An input script line that holds `name` for `frames` frames from frame `first` of its part.
inline void holdInput(std::string& s, int32_t first, int32_t frames, const char* name) {
  s += std::to_string(first) + "-" + std::to_string(first + frames - 1) + " " + name + "\n";
}

// From the save point's rebind by the sample cave's entrance, a sweep back and forth over enemy 0's
// territory (the disc of radius 2 around (0, 0, 6)) until its battle starts: to the entrance's line,
// north to the disc's edge, then rows across it, north and back, again and again. The field enemy
// wanders and turns to the leader once it notices it, so a sweep meets it wherever it stands.
inline std::string caveSweepToEnemyInput() {
  std::string s = "10-45 LStickLeft\n50-89 LStickUp\n";
  auto hold = [&s](int32_t first, int32_t frames, const char* name) { holdInput(s, first, frames, name); };
  for (int32_t k = 0, b = 90; k < 20; ++k, b += 250) {
    hold(b, 20, "LStickLeft");
    hold(b + 20, 10, "LStickUp");
    hold(b + 30, 40, "LStickRight");
    hold(b + 70, 10, "LStickUp");
    hold(b + 80, 40, "LStickLeft");
    hold(b + 120, 10, "LStickUp");
    hold(b + 130, 40, "LStickRight");
    hold(b + 170, 20, "LStickLeft");
    hold(b + 190, 40, "LStickDown");
  }
  return s;
}

// From anywhere on the sample cave's floor, to its exit (out000 at (0, 0, -5), south of the entrance)
// until the exit's guide prompt shows: south on the stick to the floor's edge, east to its wall, then
// west along the edge; a walk that passes the exit on the way meets the prompt sooner. Put the wait on
// "dungeon: guide prompt for RD_OUT" right after it.
inline std::string caveExitInput() { return "10-400 LStickDown\n410-600 LStickLeft\n610-3000 LStickRight\n"; }

}  // namespace qvtest
