#include "SampleHelp.h"

#include <cstdio>
#include <string>

#include "GstWriter.h"
#include "SampleData.h"
#include "TidWriter.h"
#include "database/tables/DbTableDefs.h"

namespace qvtools {
namespace {

// A help picture: a frame of one colour around a lighter field, filling the screen at twice its size
// (the pages show their pictures whole). Two colours, so it is stored with a palette.
std::vector<uint8_t> helpPicture(uint32_t n, uint8_t r, uint8_t g, uint8_t b) {
  TidDocument doc;
  doc.argb = true;
  doc.palette.assign(256 * 4, 0);
  const auto lift = [](uint8_t c) { return static_cast<uint8_t>(c / 2 + 100); };
  const uint8_t colours[2][3] = {{r, g, b}, {lift(r), lift(g), lift(b)}};
  for (int32_t i = 0; i < 2; ++i) {
    doc.palette[i * 4] = 0xFF;
    for (int32_t c = 0; c < 3; ++c) doc.palette[i * 4 + 1 + c] = colours[i][c];
  }
  TidWriterImage image;
  char name[16];
  std::snprintf(name, sizeof name, "help%04u", n);
  image.name = name;
  image.width = 1920;
  image.height = 1088;
  image.bitDepth = 8;
  image.data.assign(static_cast<size_t>(image.width) * image.height, 1);
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x)
      if (x < 16 || y < 16 || x >= image.width - 16 || y >= image.height - 16) image.data[static_cast<size_t>(y) * image.width + x] = 0;
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

struct SampleText {
  int32_t id;
  const char* text;
};

constexpr SampleText kMenuTexts[] = {
    {15, "Settings"},
    {253, "Sound"}, {254, "Game"}, {428, "Display"}, {429, "Device"}, {430, "Keys"},
    {256, "Music"}, {257, "Effects"}, {258, "Voices"}, {259, "Movies"}, {273, "Voice language"},
    {431, "Text language"}, {260, "Camera left-right"}, {261, "Camera up-down"}, {263, "Camera speed"},
    {265, "Map turns"}, {266, "Message speed"}, {267, "Auto wait"}, {268, "Battle camera"},
    {432, "Window size"}, {433, "Display mode"}, {434, "Input device"},
    {435, "Left stick up"}, {436, "Left stick down"}, {437, "Left stick left"}, {438, "Left stick right"},
    {439, "Right stick up"}, {440, "Right stick down"}, {441, "Right stick left"}, {442, "Right stick right"},
    {443, "Up"}, {444, "Down"}, {445, "Left"}, {446, "Right"}, {447, "Third button"}, {448, "Fourth button"},
    {449, "Decide"}, {450, "Cancel"}, {451, "Left shoulder"}, {452, "Right shoulder"}, {453, "Select"},
    {454, "Start"}, {272, "Restore defaults"},
    {282, "Off"}, {283, "Normal"}, {284, "Inverted"}, {285, "Normal"}, {286, "Inverted"}, {289, "Slow"},
    {290, "Fast"}, {293, "Fixed"}, {294, "Turns"}, {295, "Slow"}, {296, "Normal"}, {297, "Fast"},
    {298, "Instant"}, {299, "Short"}, {300, "Long"}, {301, "Fixed"}, {302, "Follows"},
    {307, "Japanese"}, {308, "English"}, {427, "Chinese"}, {480, "Window"}, {481, "Full screen"},
    {482, "Borderless"},
    {311, "Restore the default settings?"}, {312, "Restore"},
    {318, "The settings have changed."}, {319, "Keep the changes"}, {320, "Discard the changes"},
    {361, "Puts every setting back to its default."},
    // What the explanation strip says of the row under the cursor (for some rows, of its value).
    {324, "Silent."}, {325, "Quiet."}, {326, "Half loud."}, {327, "Loud."},
    {345, "The camera turns the way the stick is pushed."}, {346, "The camera turns against the stick."},
    {347, "The camera tilts the way the stick is pushed."}, {348, "The camera tilts against the stick."},
    {349, "The camera turns slowly."}, {350, "The camera turns at a middle speed."},
    {351, "The camera turns quickly."},
    {343, "The map keeps north at the top."}, {344, "The map turns with the party."},
    {332, "Lines are written slowly."}, {333, "Lines are written at the usual speed."},
    {334, "Lines are written quickly."}, {335, "Lines are shown at once."},
    {336, "How long auto mode waits after a line."},
    {339, "The battle camera keeps its place."}, {340, "The battle camera follows the action."},
    {455, "The language of the game's texts."},
    {456, "This window size does not fit the screen."}, {457, "The size of the game's window."},
    {458, "Shows the game in a window or on the whole screen."}, {459, "The device the game is played with."},
    {483, "The new text language is used from the next start."}, {484, "Press the new input."},
    {485, "%s is in use already. Assign it anyway?"}, {486, "Save over this file?"},
    {376, "Help"}, {377, "No help yet."},
};

// The key rows' explanations (rows 16 to 35 of the settings, in the order of their labels).
constexpr const char* kKeyRowHelp[20] = {
    "Moves up, and walks forward.", "Moves down, and walks back.", "Moves left.", "Moves right.",
    "Turns the camera up.", "Turns the camera down.", "Turns the camera left.", "Turns the camera right.",
    "Moves the cursor up.", "Moves the cursor down.", "Moves the cursor left.", "Moves the cursor right.",
    "Stands for the pad's third button.", "Stands for the pad's fourth button.", "Decides.", "Cancels.",
    "Turns pages and tabs back.", "Turns pages and tabs on.", "Stands for the pad's select button.",
    "Stands for the pad's start button."};

}  // namespace

void addSampleHelp(SampleArchive& archive) {
  static constexpr uint8_t kColours[3][3] = {{40, 90, 200}, {200, 120, 40}, {60, 170, 80}};
  for (uint32_t n = 1; n <= 3; ++n) {
    char path[32];
    std::snprintf(path, sizeof path, "PICTURE/HELP/%04u.tid", n);
    const uint8_t* c = kColours[n - 1];
    archive.add(path, helpPicture(n, c[0], c[1], c[2]), "help page picture (TID)");
  }
}

void addSampleSettingsStrings(int32_t file, GstDocument& doc) {
  if (file != kDbStrMenu) return;
  for (const SampleText& t : kMenuTexts) {
    doc.entries.push_back({"IDS_MENU_" + std::to_string(t.id), t.id, t.text});
  }
  for (int32_t k = 0; k < 20; ++k) doc.entries.push_back({"IDS_MENU_" + std::to_string(460 + k), 460 + k, kKeyRowHelp[k]});
}

}  // namespace qvtools
