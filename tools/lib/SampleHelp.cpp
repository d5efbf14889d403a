#include "SampleHelp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "GstWriter.h"
#include "SampleArt.h"
#include "SampleData.h"
#include "TextPicture.h"
#include "TidWriter.h"
#include "database/tables/DbTableDefs.h"

namespace qvtools {
namespace {

// A help page's picture: an illustrated card in the page's colour with its title and a few lines,
// painted at the screen's size, stored at twice it (the pages show their pictures at half size) with a
// palette of 6 x 7 x 6 levels.
struct HelpPage {
  const char* title;
  const char* lines[3];
  ArtColor ground, deep;
};

void helpIllustration(ArtCanvas& c, uint32_t n) {
  if (n == 1) {
    // The world map: an island in a blue sea, the road between the village and the cave, the cursor.
    c.ellipse(250, 300, 190, 130, artRgb(96, 150, 214));
    c.ellipse(250, 300, 150, 100, artRgb(118, 170, 92));
    c.ellipse(300, 250, 60, 40, artRgb(140, 128, 112));
    c.polygon({{270, 250}, {300, 205}, {330, 250}}, artRgb(236, 236, 244));
    c.line(180, 340, 300, 262, 5, artRgb(196, 164, 110));
    c.rect(165, 330, 195, 352, artRgb(236, 220, 190));
    c.polygon({{160, 330}, {180, 314}, {200, 330}}, artRgb(170, 60, 44));
    c.ellipse(300, 262, 12, 10, artRgb(30, 24, 24));
    // One closed stroke: separate segments would leave a notch at every joint of the ring.
    std::vector<std::pair<float, float>> ring;
    for (int i = 0; i <= 96; ++i) {
      const float a = 6.2831853f * static_cast<float>(i % 96) / 96;
      ring.emplace_back(180 + 26 * std::cos(a), 338 + 26 * std::sin(a));
    }
    c.path(ring, 5, artRgb(255, 208, 64));
  } else if (n == 2) {
    // A battle: the order of turns along the top, a hero facing a slime, the command buttons.
    for (int i = 0; i < 5; ++i) c.ellipse(120 + 52.0f * i, 170, 20, 20, i == 0 ? artRgb(255, 220, 120) : artRgb(250, 240, 220, 0.8f));
    c.ellipse(130, 380, 60, 12, artRgb(0, 0, 0, 0.25f));
    c.polygon({{100, 380}, {108, 290}, {152, 290}, {160, 380}}, artRgb(176, 40, 44));
    c.ellipse(130, 272, 22, 24, artRgb(110, 66, 40));
    c.line(160, 300, 220, 250, 5, artRgb(230, 234, 240));
    c.ellipse(330, 380, 60, 12, artRgb(0, 0, 0, 0.25f));
    c.polygon({{272, 380}, {280, 330}, {310, 300}, {350, 300}, {380, 330}, {388, 380}}, artRgb(82, 176, 96));
    for (float ex : {312.0f, 348.0f}) {
      c.ellipse(ex, 338, 8, 10, artRgb(250, 250, 250));
      c.ellipse(ex, 340, 4, 6, artRgb(20, 30, 26));
    }
    c.star(250, 290, 26, 5, artRgb(255, 250, 210));
    for (int i = 0; i < 4; ++i) {  // their words come with the page's text
      const float x = 70 + 90.0f * i;
      c.rect(x, 430, x + 82, 462, artRgb(40, 30, 24, 0.85f));
      c.rect(x, 430, x + 82, 433, artRgb(255, 210, 120));
    }
  } else if (n == 4) {
    // Saving: the save point's violet crystal over its ring of light, and three save slots beside it.
    c.ellipse(210, 390, 90, 22, artRgb(170, 130, 255, 0.45f));
    c.ellipse(210, 390, 64, 14, artRgb(235, 225, 255, 0.6f));
    c.glow(210, 280, 110, artRgb(200, 170, 255, 0.5f));
    c.polygon({{210, 170}, {262, 280}, {210, 360}, {158, 280}}, artRgb(120, 60, 230));
    c.polygon({{210, 170}, {262, 280}, {210, 290}}, artRgb(180, 130, 255));
    c.polygon({{210, 170}, {158, 280}, {210, 290}}, artRgb(150, 95, 245));
    c.star(238, 220, 14, 3, artRgb(255, 255, 255));
    for (int i = 0; i < 3; ++i) {
      const float y = 200 + 66.0f * i;
      c.rect(300, y, 420, y + 54, artRgb(40, 60, 90, 0.85f));
      c.rect(300, y, 420, y + 4, artRgb(150, 210, 255));
      c.ellipse(326, y + 29, 14, 14, i == 0 ? artRgb(255, 220, 120) : artRgb(120, 140, 170));
      c.rect(350, y + 20, 406, y + 26, artRgb(200, 215, 235));
      c.rect(350, y + 34, 390, y + 40, artRgb(150, 165, 190));
    }
  } else if (n == 5) {
    // A cave: the rock's mouth over a stone floor, the leader walking in, a chest and a row of coins.
    c.polygon({{70, 430}, {90, 210}, {170, 150}, {330, 150}, {410, 210}, {430, 430}}, artRgb(96, 84, 80));
    c.polygon({{130, 430}, {150, 260}, {200, 215}, {300, 215}, {350, 260}, {370, 430}}, artRgb(28, 24, 34));
    c.polygon({{130, 430}, {190, 330}, {310, 330}, {370, 430}}, artRgb(112, 108, 100));
    for (int i = 0; i < 4; ++i) c.line(150 + 60.0f * i, 430, 200 + 33.0f * i, 330, 3, artRgb(84, 80, 74));
    c.ellipse(250, 416, 26, 8, artRgb(0, 0, 0, 0.3f));
    c.polygon({{232, 416}, {238, 350}, {262, 350}, {268, 416}}, artRgb(64, 96, 192));
    c.ellipse(250, 336, 15, 16, artRgb(240, 200, 160));
    c.ellipse(250, 328, 16, 10, artRgb(112, 68, 36));
    c.rect(300, 370, 346, 400, artRgb(160, 96, 40));
    c.rect(300, 380, 346, 384, artRgb(90, 54, 22));
    c.rect(318, 376, 328, 388, artRgb(232, 192, 64));
    for (int i = 0; i < 3; ++i) c.ellipse(170 + 20.0f * i, 372 - 8.0f * i, 7, 9, artRgb(228, 180, 36));
  } else {
    // The camp menu: its wheel of command plates round a gold centre.
    for (int i = 0; i < 8; ++i) {
      const float a = 6.2831853f * i / 8 - 1.5708f, x = 250 + 130 * std::cos(a), y = 310 + 130 * std::sin(a);
      c.ellipse(x, y, 38, 38, artRgb(30, 60, 40, 0.85f));
      c.ellipse(x, y, 34, 34, artRgb(90, 160, 100));
      c.star(x, y, 16, 4, artRgb(240, 255, 230));
    }
    c.ellipse(250, 310, 56, 56, artRgb(214, 180, 96));
    c.ellipse(250, 310, 46, 46, artRgb(250, 230, 160));
  }
}

std::vector<uint8_t> helpPicture(uint32_t n) {
  static const HelpPage kPages[5] = {
      {"The world map", {"Move the cursor with the left stick.", "Decide on a place to go there.", "Triangle opens the camp menu."},
       artRgb(153, 212, 255), artRgb(51, 85, 204)},
      {"Battle", {"The order of turns runs along the top.", "Walk up to a foe, decide to attack.", "R ends the turn; held, it flees."},
       artRgb(255, 212, 153), artRgb(204, 127, 51)},
      {"The camp menu", {"Items, equipment, the party and more.", "Turn the wheel to pick a command.", "Save at a save point or the base."},
       artRgb(153, 212, 153), artRgb(51, 127, 51)},
      {"Saving", {"Stand by the crystal, press Circle.", "There the camp menu saves too.", "Load from the title to go on."},
       artRgb(200, 224, 255), artRgb(60, 90, 170)},
      {"Caves", {"Walk with the left stick, run with R.", "Cross jumps; Circle uses what is near.", "Start shows the whole cave's map."},
       artRgb(214, 200, 232), artRgb(96, 70, 140)}};
  const HelpPage& page = kPages[(n - 1) % 5];
  constexpr uint32_t kW = 960, kH = 544;
  ArtCanvas c(kW, kH);
  // Flat colours on the palette's levels: a gradient would band.
  c.rect(0, 0, kW, kH, page.ground);
  // The card's frame, and a soft light across its upper left.
  c.rect(0, 0, kW, 8, page.deep);
  c.rect(0, kH - 8, kW, kH, page.deep);
  c.rect(0, 0, 8, kH, page.deep);
  c.rect(kW - 8, 0, kW, kH, page.deep);
  c.rect(14, 14, kW - 14, 16, artRgb(255, 255, 255, 0.7f));
  c.rect(14, kH - 16, kW - 14, kH - 14, artRgb(255, 255, 255, 0.7f));
  // The title's band, the illustration's round panel on the left.
  c.rect(180, 40, 780, 110, artRgb(255, 255, 255, 0.35f));
  c.rect(180, 106, 780, 110, page.deep);
  c.ellipse(250, 310, 215, 170, artRgb(255, 255, 255, 0.3f));
  helpIllustration(c, n);
  std::vector<uint8_t> px = c.rgba();
  std::string error;
  const TextPictureColor ink{static_cast<uint8_t>(page.deep.r * 90), static_cast<uint8_t>(page.deep.g * 90),
                             static_cast<uint8_t>(page.deep.b * 90)};
  const int titleSize = 48;
  drawPictureText(px, kW, kH, (kW - pictureTextWidth(page.title, titleSize)) / 2, 92, titleSize, page.title, ink, error);
  for (int i = 0; i < 3; ++i) drawPictureText(px, kW, kH, 480, 320 + 50 * i, 22, std::string("- ") + page.lines[i], ink, error);
  if (n == 2) {
    const char* const words[4] = {"Attack", "Skills", "Items", "End Turn"};
    for (int i = 0; i < 4; ++i)
      drawPictureText(px, kW, kH, 70 + 90 * i + (82 - pictureTextWidth(words[i], 16)) / 2, 452, 16, words[i], {250, 240, 220}, error);
  }
  // Twice the size, each channel to its nearest level of the palette.
  TidDocument doc;
  doc.argb = true;
  doc.palette.assign(256 * 4, 0);
  constexpr int kR = 6, kG = 7, kB = 6;
  for (int r = 0; r < kR; ++r)
    for (int g = 0; g < kG; ++g)
      for (int b = 0; b < kB; ++b) {
        const size_t i = static_cast<size_t>((r * kG + g) * kB + b) * 4;
        doc.palette[i] = 0xFF;
        doc.palette[i + 1] = static_cast<uint8_t>(r * 255 / (kR - 1));
        doc.palette[i + 2] = static_cast<uint8_t>(g * 255 / (kG - 1));
        doc.palette[i + 3] = static_cast<uint8_t>(b * 255 / (kB - 1));
      }
  TidWriterImage image;
  char name[16];
  std::snprintf(name, sizeof name, "help%04u", n);
  image.name = name;
  image.width = 2 * kW;
  image.height = 2 * kH;
  image.bitDepth = 8;
  image.data.resize(static_cast<size_t>(image.width) * image.height);
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* p = &px[(static_cast<size_t>(y / 2) * kW + x / 2) * 4];
      // A 2 x 2 ordered dither keeps the gradients from banding.
      const float d = ((x & 1) * 2 + (y & 1) * 3) % 4 / 4.0f - 0.375f;
      const auto level = [&](uint8_t v, int levels) {
        return std::clamp(static_cast<int>(std::lround(v / 255.0f * (levels - 1) + d)), 0, levels - 1);
      };
      image.data[static_cast<size_t>(y) * image.width + x] =
          static_cast<uint8_t>((level(p[0], kR) * kG + level(p[1], kG)) * kB + level(p[2], kB));
    }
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
    // What the explanation strip says of the row under the cursor: what the row sets, and for some
    // rows how it stands (the volume rows share one text per loudness).
    {324, "Sets how loud this sound plays. Now silent."}, {325, "Sets how loud this sound plays. Now quiet."},
    {326, "Sets how loud this sound plays. Now at half volume."}, {327, "Sets how loud this sound plays. Now loud."},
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
  for (uint32_t n = 1; n <= 5; ++n) {
    char path[32];
    std::snprintf(path, sizeof path, "PICTURE/HELP/%04u.tid", n);
    archive.add(path, helpPicture(n), "help page picture (TID)");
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
