#include "SampleExtras.h"

#include <cstdio>
#include <string>

#include "DbTableWriter.h"
#include "SampleData.h"
#include "SampleMenuArt.h"
#include "SsaWriter.h"
#include "TidWriter.h"
#include "database/tables/DbTableDefs.h"

namespace qvtools {
namespace sample_extras {

constexpr int32_t kGalleryUnlockRule = 14;  // the decision result that unlocks a gallery number

using Texel = uint32_t (*)(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t seed);

std::vector<uint8_t> tid(const std::string& name, uint32_t w, uint32_t h, Texel texel, uint32_t seed) {
  TidDocument doc;
  TidWriterImage image;
  image.name = name;
  image.width = w;
  image.height = h;
  image.data.reserve(static_cast<size_t>(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t c = texel(x, y, w, h, seed);
      image.data.insert(image.data.end(), {static_cast<uint8_t>(c >> 24), static_cast<uint8_t>(c >> 16),
                                           static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
    }
  }
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

// Bands that change colour from top to bottom, so a screenshot shows how far a picture scrolled.
uint32_t pictureTexel(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t seed) {
  const uint32_t band = y * 8 / h;
  const uint32_t r = 40 + band * 26, g = 60 + ((seed * 70) & 0x7F), b = 220 - band * 22;
  const bool frame = x < 4 || y < 4 || x + 4 >= w || y + 4 >= h;
  const bool stripe = ((x + y) / 12) % 2 == 0;
  if (frame) return 0xF0F0F0FFu;
  return ((stripe ? r : r / 2) << 24) | (g << 16) | (b << 8) | 0xFFu;
}

uint32_t thumbTexel(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t seed) {
  const uint32_t r = 60 + (seed * 37) % 160, g = 90 + (seed * 53) % 140;
  const bool frame = x < 3 || y < 3 || x + 3 >= w || y + 3 >= h;
  return frame ? 0xE8E8E8FFu : (r << 24) | (g << 16) | ((40 + y * 150 / h) << 8) | 0xFFu;
}

// Top half: the cursor ring; bottom half: the card frame.
uint32_t partsTexel(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t) {
  const uint32_t half = h / 2;
  const uint32_t yy = y % half;
  const bool edge = x < 6 || yy < 6 || x + 6 >= w || yy + 6 >= half;
  if (!edge) return 0x00000000u;
  return y < half ? 0xFFD040FFu : 0x707890FFu;
}

// The mission board's pictures, kept at twice their drawn size: a framed panel, a frame edge for the
// 9-slice box, words as light bars on dark.
uint32_t boardTexel(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t seed) {
  const bool edge = x < 4 || y < 4 || x + 4 >= w || y + 4 >= h;
  if (edge) return 0xC8A860FFu;
  if (seed >= 3 && seed <= 4) return (y / 4) % 2 == 0 ? 0xF0E0B0FFu : 0x20201880u;
  return seed == 1 ? 0xFFE08060u : 0x18243CE0u;
}

}  // namespace sample_extras

void addSampleGalleryRecords(std::vector<std::vector<DbRecordDraft>>& tables) {
  static const char* const kTitles[] = {"First picture", "The long road",  "Harbour at dusk", "Cave mouth",
                                        "The old keep",  "Market day",     "Night watch",     "",
                                        "Festival",      "Snowfall",       "The tower",       "Homecoming",
                                        "Last light"};
  // The first record of the table is never shown.
  tables[kDbGallery].push_back(dbDraft(kDbGallery));
  for (int32_t n = 1; n <= kSampleGalleryLast; ++n) {
    if (n == kSampleGalleryHole) continue;
    DbRecordDraft g = dbDraft(kDbGallery);
    // Number 2 is the wide picture, number 3 the event's animated still 1 (an MA); the others share
    // the tall picture.
    g.setText("title", kTitles[n - 1]).set("id", n).set("kind", n == 3 ? 2 : 0).set("picture", n == 2 ? 2 : 1);
    if (n == 1) g.setText("caption", "The start of it all.");
    tables[kDbGallery].push_back(g);
    if (n <= 12) {
      DbRecordDraft r = dbDraft(kDbDecision);
      r.set("trigger", 1).set("key", 0).set("condKind", 0, 0).set("resultKind", sample_extras::kGalleryUnlockRule);
      r.set("result", n, 0);
      tables[kDbDecision].push_back(r);
    }
  }
}

void addGallerySample(SampleArchive& archive) {
  using namespace sample_extras;
  archive.add("PICTURE/PRIVILEGE/0001.tid", tid("privilege1", 240, 320, pictureTexel, 1),
              "tall gallery picture, 960 x 1280 shown (TID)");
  archive.add("PICTURE/PRIVILEGE/0002.tid", tid("privilege2", 240, 100, pictureTexel, 2),
              "wide gallery picture, 960 x 400 shown (TID)");
  archive.add("ARCHIVE/parts00.tid", tid("parts00", 184, 220, partsTexel, 0), "gallery card frame and cursor (TID)");
  // The mission board: pane frame (shown at half size from y 68, so it ends where the key guide's
  // band starts), failure highlight, 9-slice box (an 8 x 8 image), two words, and the clear stamp
  // with its sheet.
  const struct {
    const char* path;
    uint32_t w, h;
  } board[] = {{"MISSION/mission_frame00.tid", 800, 856}, {"MISSION/mission_frame01_.tid", 256, 64},
               {"MISSION/window01.tid", 16, 16},          {"MISSION/word01.tid", 160, 48},
               {"MISSION/word02.tid", 160, 48}};
  for (uint32_t i = 0; i < 5; ++i)
    archive.add(board[i].path, tid(board[i].path, board[i].w, board[i].h, boardTexel, i), "mission board picture (TID)");
  archive.add("MISSION/tex01.tid", ssaExampleTexture("mission_stamp"), "mission clear stamp sheet (TID)");
  SsaWriterDocument stamp = ssaExampleAnimation();
  if (!stamp.parts.empty()) stamp.parts.back().name = "mission_clear";
  archive.add("MISSION/mission_clear.ssa", writeSsa(stamp), "mission clear stamp (ssa)");
  // The library: the character screen's four background animations on one sheet (the first two play
  // once and wait to reappear elsewhere, so they run at different speeds), and area 1's small map for
  // the dungeon screen.
  for (uint32_t n = 1; n <= 4; ++n) {
    char path[64];
    std::snprintf(path, sizeof path, "MENU/LIB/CHARA/BG_ANIME/bg_anime%02u.ssa", n);
    archive.add(path, sampleLibraryBackgroundSsa(n), "library character screen background animation (ssa)");
  }
  archive.add("MENU/LIB/CHARA/BG_ANIME/tex01.tid", sampleLibraryBackgroundSheet("lib_bg_tex01"),
              "library character screen animation sheet (TID)");
  archive.add("AREA/MINIMAP/001.tid", tid("minimap001", 128, 96, thumbTexel, 5), "area 1 small map (TID)");
  for (uint32_t n = 1; n <= static_cast<uint32_t>(kSampleGalleryLast); ++n) {
    if (n == static_cast<uint32_t>(kSampleGalleryHole)) continue;
    char path[64];
    std::snprintf(path, sizeof path, "ARCHIVE/thum/%03u.tid", n);
    archive.add(path, tid(path, 184, 110, thumbTexel, n), "gallery card thumbnail (TID)");
  }
}

}  // namespace qvtools
