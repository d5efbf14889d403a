#pragma once
// Runs of the program that start from a game saved by the tools: a save image written by
// qvtools::writeSaveImage is put into the store of the test's folder, the title loads it, and the run
// goes on from the scene the save names. Far shorter than playing there from a new game.

#include <fstream>
#include <string>

#include "RunQvtool.h"
#include "SampleProgram.h"
#include "SaveImageWriter.h"

namespace qvtest {

// From the first frame to the loaded save: past the logos and the opening movie, then load from the
// title (the cursor starts on load: decide until the slot list opens; the only save is the first row).
inline std::string loadFromTitleInput() {
  std::string s = "# skip the logos and the opening movie\n";
  for (int f = 40; f <= 3000; f += 20) s += std::to_string(f) + " Cross\n";
  s += "wait title: the menu takes input\n";
  for (int f = 10; f <= 1500; f += 10) s += std::to_string(f) + " Circle\n";
  s += "wait title: load\n";
  for (int f = 30; f <= 1500; f += 10) s += std::to_string(f) + " Circle\n";
  return s;
}

class SavedGameTest : public SampleDataTest {
 protected:
  std::string store() const { return dir_.file("store"); }
  // Writes the described save image into the store's `slot`, under its title.
  ToolResult putImage(const qvtools::SaveImageSpec& spec, int slot = 0) {
    return putSaveImage(qvtools::writeSaveImage(spec), store(), slot, spec.title, dir_.path());
  }
  // The program on the sample data and the store, driven by `script` (kept as NAME.txt) for at most
  // `frames` frames. Runs whose pictures are not checked take the game's smallest window, which costs
  // far less to present.
  ToolResult runSaved(const std::string& name, const std::string& script, int frames, bool smallWindow = false) {
    const std::string input = dir_.file(name + ".txt");
    std::ofstream(input) << script;
    if (smallWindow)
      std::ofstream(store() + "/VelquinVS.ini") << "[GRAPHICS]\nFullScreen = 0\nWidth = 640\nHeight = 360\n";
    return runCommand(headlessProgram() + " --frames " + std::to_string(frames) + " --data " + quoted(data()) +
                          " --store " + quoted(store()) + " --seed 7 --input " + quoted(input),
                      dir_, name);
  }
};

}  // namespace qvtest
