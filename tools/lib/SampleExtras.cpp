#include "SampleExtras.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "DbTableWriter.h"
#include "SampleArt.h"
#include "SampleData.h"
#include "SampleMenuArt.h"
#include "SsaWriter.h"
#include "TextPicture.h"
#include "TidWriter.h"
#include "anim2d/ssa/SsaData.h"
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

namespace {

// The clear stamp: "CLEAR" in red ink inside a double rounded border, a little worn.
std::vector<uint8_t> clearStampSheet() {
  ArtCanvas c(256, 128);
  const ArtColor ink = artRgb(214, 36, 40, 0.92f);
  const auto rounded = [&](float x0, float y0, float x1, float y1, float r, ArtColor k) {
    c.rect(x0 + r, y0, x1 - r, y1, k);
    c.rect(x0, y0 + r, x0 + r, y1 - r, k);
    c.rect(x1 - r, y0 + r, x1, y1 - r, k);
    for (const auto& [cx, cy] : {std::pair{x0 + r, y0 + r}, {x1 - r, y0 + r}, {x0 + r, y1 - r}, {x1 - r, y1 - r}})
      c.ellipse(cx, cy, r, r, k);
  };
  rounded(4, 4, 252, 124, 18, ink);
  std::vector<uint8_t> px = c.rgba();
  // Cut the border's inside out (the canvas only blends over), leaving a 7-texel band, then a thin
  // second line inside it.
  const auto inside = [](float x, float y, float x0, float y0, float x1, float y1, float r) {
    const float qx = std::max(std::max(x0 + r - x, x - (x1 - r)), 0.0f), qy = std::max(std::max(y0 + r - y, y - (y1 - r)), 0.0f);
    return x > x0 && x < x1 && y > y0 && y < y1 && qx * qx + qy * qy < r * r;
  };
  for (int32_t y = 0; y < 128; ++y)
    for (int32_t x = 0; x < 256; ++x) {
      const float fx = x + 0.5f, fy = y + 0.5f;
      uint8_t* p = &px[(static_cast<size_t>(y) * 256 + static_cast<size_t>(x)) * 4];
      if (inside(fx, fy, 11, 11, 245, 117, 12) && !(inside(fx, fy, 15, 15, 241, 113, 10) && !inside(fx, fy, 18, 18, 238, 110, 8)))
        p[3] = 0;
      // Worn ink: a few speckles where the stamp did not take.
      const uint32_t h = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u);
      if (p[3] > 0 && h % 29 == 0) p[3] = static_cast<uint8_t>(p[3] / 3);
    }
  std::string error;
  const int size = 64, wide = pictureTextWidth("CLEAR", size);
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      drawPictureText(px, 256, 128, (256 - wide) / 2 + dx, 86 + dy, size, "CLEAR", {214, 36, 40}, error);
  return writeRgbaTid("mission_stamp", 256, 128, std::move(px));
}

// The stamp comes down tilted from above the pane, lands with a small bounce and a ring of ink dust,
// and stays. It lands centred 35 above the pane's foot and 70 left of its right edge, so it keeps to
// less than half its sheet's size there.
SsaWriterDocument clearStampSsa() {
  SsaWriterDocument d = artOnceDocument(20);
  SsaWriterPart stamp = ssaWriterPart("mission_clear", 0, -1, {0, 0, 128, 64}, 64, 32);
  stamp.values[kSsaPrio] = ssaWriterConstant(1);
  stamp.values[kSsaAngl] = ssaWriterConstant(-220);
  stamp.values[kSsaScaX] = artKeys({{0, 1170}, {6, 396}, {9, 468}, {12, 450}});
  stamp.values[kSsaScaY] = stamp.values[kSsaScaX];
  stamp.values[kSsaTran] = artKeys({{0, 0}, {5, 1000}});
  d.parts.push_back(stamp);
  return d;
}

}  // namespace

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
  archive.add("MISSION/tex01.tid", clearStampSheet(), "mission clear stamp sheet (TID)");
  archive.add("MISSION/mission_clear.ssa", writeSsa(clearStampSsa()), "mission clear stamp (ssa)");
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
