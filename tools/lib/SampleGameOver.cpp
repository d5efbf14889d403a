// The game-over screen's files: a dark red picture, four animations over two sheets, and a quiet
// music track, so that a lost battle on the sample data reaches a game-over screen that shows.

#include <cstdio>
#include <string>

#include "SampleData.h"
#include "SsaWriter.h"
#include "TextPicture.h"
#include "TidWriter.h"

namespace qvtools {

namespace {

// A dark red field that brightens toward the middle band, with the words in it.
std::vector<uint8_t> gameOverPicture() {
  TidDocument doc;
  TidWriterImage image;
  image.name = "gameover_bg";
  image.width = 256;
  image.height = 128;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint32_t band = y > 48 && y < 80 ? 60 : 0;
      image.data.insert(image.data.end(), {static_cast<uint8_t>(70 + band + x / 16), 8, 12, 0xFF});
    }
  }
  const char* words = "GAME OVER";
  const int size = 24;
  const int x = (static_cast<int>(image.width) - pictureTextWidth(words, size)) / 2;
  std::string error;
  drawPictureText(image.data, static_cast<int>(image.width), static_cast<int>(image.height), x, 73, size, words,
                  {255, 170, 150}, error);
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

}  // namespace

void addGameOverSample(SampleArchive& archive) {
  archive.add("gameover/bg.tid", gameOverPicture(), "game-over picture (TID)");
  for (const char* sheet : {"tex01", "tex02"})
    archive.add(std::string("gameover/") + sheet + ".tid", ssaExampleTexture(sheet), "game-over animation sheet (TID)");
  char path[48];
  for (unsigned n = 1; n <= 4; ++n) {
    SsaWriterDocument doc = ssaExampleAnimation();
    std::snprintf(path, sizeof path, "gameover/gameover%02u.ssa", n);
    if (!doc.parts.empty()) doc.parts.back().name = path;  // no two files alike
    archive.add(path, writeSsa(doc), "game-over animation (ssa)");
  }
}

}  // namespace qvtools
