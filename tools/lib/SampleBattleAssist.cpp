#include "SampleBattleAssist.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "SampleData.h"
#include "SampleUnitArt.h"
#include "SsaWriter.h"
#include "TextPicture.h"
#include "TidWriter.h"
#include "anim2d/ssa/SsaData.h"
#include "database/paths/DbPaths.h"

namespace qvtools {
namespace {

// The cut-in sheet, in layout pixels (two texels each): a soft disc, a solid square and the word.
constexpr std::array<int32_t, 4> kDisc{0, 0, 32, 32};
constexpr std::array<int32_t, 4> kSquare{32, 0, 48, 16};
constexpr std::array<int32_t, 4> kWord{0, 32, 128, 64};
constexpr int32_t kSheetW = 256, kSheetH = 128;

// The middle member stands at the screen's middle; the others are drawn 280 pixels to each side.
constexpr int32_t kMiddleX = 480;
constexpr int32_t kBandW = 240;
constexpr int32_t kPictureY = 300;  // the picture's middle
// The picture (256 x 512 texels) is drawn at 1.7 times its 128 x 256 layout size.
constexpr int32_t kPictureScale = 1700;

std::vector<uint8_t> sheetTexture(const char* name) {
  std::vector<uint8_t> rgba(static_cast<size_t>(kSheetW) * kSheetH * 4, 0);
  auto put = [&](int32_t x, int32_t y, uint8_t a) {
    uint8_t* p = &rgba[(static_cast<size_t>(y) * kSheetW + x) * 4];
    p[0] = p[1] = p[2] = 255;
    p[3] = a;
  };
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const double r = std::hypot(x + 0.5 - 32.0, y + 0.5 - 32.0) / 31.0;
      put(x, y, r >= 1.0 ? 0 : static_cast<uint8_t>(std::lround(255.0 * (1.0 - r * r))));
    }
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 64; x < 96; ++x) put(x, y, 255);
  // The word, white, with a dark edge drawn first round it.
  std::string error;
  const std::string word = "ASSIST!";
  const int32_t size = 46;
  const int32_t x0 = (kSheetW - pictureTextWidth(word, size)) / 2, base = 64 + 48;
  for (int32_t dy = -2; dy <= 2; dy += 2)
    for (int32_t dx = -2; dx <= 2; dx += 2)
      if (dx != 0 || dy != 0) drawPictureText(rgba, kSheetW, kSheetH, x0 + dx, base + dy, size, word, {40, 20, 90}, error);
  drawPictureText(rgba, kSheetW, kSheetH, x0, base, size, word, {255, 255, 255}, error);
  return writeRgbaTid(name, kSheetW, kSheetH, std::move(rgba));
}

// The member's assist picture: the hero's bust, in the looks of its face, on a clear ground with a
// light edge that lifts it off the field behind. 256 x 512 texels, the head in the upper third.
std::vector<uint8_t> assistPicture(const std::string& name, int32_t chara, bool transformed) {
  constexpr int32_t w = 256, h = 512, edge = 4;
  const std::vector<uint8_t> bust = sampleHeroBustRgba(chara, transformed, w, h, 0.31f);
  std::vector<uint8_t> rgba = bust;
  auto solid = [&](int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < w && y < h && bust[(static_cast<size_t>(y) * w + x) * 4 + 3] >= 128;
  };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      if (p[3] >= 128) continue;
      bool near = false;
      for (int32_t dy = -edge; dy <= edge && !near; ++dy)
        for (int32_t dx = -edge; dx <= edge && !near; ++dx) near = dx * dx + dy * dy <= edge * edge && solid(x + dx, y + dy);
      if (near) p[0] = p[1] = p[2] = 250, p[3] = 255;
    }
  return writeRgbaTid(name, w, h, std::move(rgba));
}

using Keys = std::vector<SsaWriterValueKey>;
SsaWriterTrack<SsaWriterValueKey> track(const Keys& keys) { return {0, 10000, keys}; }
SsaWriterValueKey key(int32_t frame, int32_t value, int32_t interpolation = kSsaLinear) {
  return {frame, value, interpolation, {}};
}

SsaWriterTrack<SsaWriterColorKey> tint(uint32_t colour) {
  return {0, 10000, {{0, 1, 1, kSsaHold, {}, {colour, 0, 0, 0}}}};
}

// A piece of the sheet at (x, y) with its origin in the middle.
SsaWriterPart piece(const char* name, int32_t id, const std::array<int32_t, 4>& area, int32_t x, int32_t y) {
  SsaWriterPart p = ssaWriterPart(name, id, -1, area, (area[2] - area[0]) / 2, (area[3] - area[1]) / 2);
  p.values[kSsaPrio] = ssaWriterConstant(id * 1000);
  p.values[kSsaPosX] = ssaWriterConstant(x * 1000);
  p.values[kSsaPosY] = ssaWriterConstant(y * 1000);
  return p;
}

// A document of `frames` frames at 30 fps; `loops` adds the root's jump back to frame 0.
SsaWriterDocument document(int32_t frames, bool loops) {
  SsaWriterDocument d;
  if (loops) {
    d = ssaWriterLoopingDocument();
    d.parts[0].user->keys[0].frame = frames;
  } else {
    d.parts.push_back(ssaWriterRoot());
  }
  d.frameCount = static_cast<uint32_t>(frames);
  d.fps = 30;
  d.scale = 1000;
  return d;
}

// The band behind the member: a dark violet column the width of the picture. In: it opens from its
// middle line and darkens; out: the reverse.
std::vector<uint8_t> band(bool in) {
  SsaWriterDocument d = document(in ? 8 : 8, false);
  SsaWriterPart p = piece("band", 0, kSquare, kMiddleX, 272);
  const int32_t wide = kBandW * 1000 / 16;
  p.values[kSsaScaX] = in ? track({key(0, 0), key(6, wide, kSsaHold)}) : track({key(0, wide), key(8, 0, kSsaHold)});
  p.values[kSsaScaY] = ssaWriterConstant(544 * 1000 / 16 + 1000);
  p.values[kSsaTran] = in ? track({key(0, 0), key(6, 780, kSsaHold)}) : track({key(0, 780), key(8, 0, kSsaHold)});
  p.color = tint(0xFF501428u);
  d.parts.push_back(p);
  return writeSsa(d);
}

// Glows in the member's light behind the picture, breathing; out: they fade.
std::vector<uint8_t> glows(bool in) {
  SsaWriterDocument d = document(in ? 60 : 8, in);
  for (int32_t i = 0; i < 2; ++i) {
    SsaWriterPart p = piece(i == 0 ? "glow_high" : "glow_low", i, kDisc, kMiddleX, i == 0 ? 190 : 360);
    p.blendType = 2;
    const int32_t s = i == 0 ? 5000 : 6000;
    p.values[kSsaScaX] = in ? track({key(0, s), key(30, s + 800), key(60, s, kSsaHold)}) : ssaWriterConstant(s);
    p.values[kSsaScaY] = p.values[kSsaScaX];
    p.values[kSsaTran] = in ? ssaWriterConstant(420) : track({key(0, 420), key(8, 0, kSsaHold)});
    p.color = tint(i == 0 ? 0xFFFF9050u : 0xFF6040FFu);
    d.parts.push_back(p);
  }
  return writeSsa(d);
}

// The band's light edges: two thin lines down its sides, flickering; out: they fade.
std::vector<uint8_t> edges(bool in) {
  SsaWriterDocument d = document(in ? 20 : 8, in);
  for (int32_t i = 0; i < 2; ++i) {
    SsaWriterPart p = piece(i == 0 ? "edge_left" : "edge_right", i, kSquare, kMiddleX + (i == 0 ? -1 : 1) * kBandW / 2, 272);
    p.values[kSsaScaX] = ssaWriterConstant(3 * 1000 / 16);
    p.values[kSsaScaY] = ssaWriterConstant(544 * 1000 / 16 + 1000);
    p.values[kSsaTran] = in ? track({key(0, 1000), key(10, 550), key(20, 1000, kSsaHold)}) : track({key(0, 1000), key(8, 0, kSsaHold)});
    p.color = tint(0xFFFFE0A0u);
    d.parts.push_back(p);
  }
  return writeSsa(d);
}

// Small squares rising through the band (first set) or sliding across its top and bottom (second
// set); out: they fade where they are.
std::vector<uint8_t> sparks(bool rising, bool in) {
  SsaWriterDocument d = document(in ? 40 : 8, in);
  for (int32_t i = 0; i < 4; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "spark_%d", i);
    const int32_t x = kMiddleX - kBandW / 2 + 30 + i * 60;
    SsaWriterPart p = piece(name, i, kSquare, rising ? x : kMiddleX, rising ? 520 : (i % 2 == 0 ? 40 : 504));
    if (rising) {
      const int32_t start = 560 - i * 130;
      p.values[kSsaPosY] = in ? track({key(0, start * 1000), key(40, (start - 560) * 1000, kSsaHold)})
                              : ssaWriterConstant((start - 280) * 1000);
      p.values[kSsaAngl] = in ? track({key(0, 0), key(40, 6283, kSsaHold)}) : ssaWriterConstant(0);
    } else {
      const int32_t from = kMiddleX - kBandW / 2 + (i / 2) * kBandW / 2, to = from + kBandW / 2;
      p.values[kSsaPosX] = in ? track({key(0, (i % 2 == 0 ? from : to) * 1000), key(40, (i % 2 == 0 ? to : from) * 1000, kSsaHold)})
                              : ssaWriterConstant(kMiddleX * 1000);
    }
    p.values[kSsaScaX] = ssaWriterConstant(rising ? 600 : 400);
    p.values[kSsaScaY] = p.values[kSsaScaX];
    p.values[kSsaTran] = in ? ssaWriterConstant(900) : track({key(0, 900), key(8, 0, kSsaHold)});
    p.color = tint(rising ? 0xFF80F0FFu : 0xFFFFD070u);
    d.parts.push_back(p);
  }
  return writeSsa(d);
}

// The member's picture (texture 0, which the battle sets to the member's own): in, it rises into place
// and brightens; out, it rises on and fades.
std::vector<uint8_t> picture(bool in) {
  SsaWriterDocument d = document(in ? 10 : 10, false);
  SsaWriterPart p = piece("chara", 0, {0, 0, 128, 256}, kMiddleX, kPictureY);
  p.values[kSsaScaX] = ssaWriterConstant(kPictureScale);
  p.values[kSsaScaY] = ssaWriterConstant(kPictureScale);
  p.values[kSsaPosY] = in ? track({key(0, (kPictureY + 90) * 1000), key(8, kPictureY * 1000, kSsaHold)})
                          : track({key(0, kPictureY * 1000), key(10, (kPictureY - 70) * 1000, kSsaHold)});
  p.values[kSsaTran] = in ? track({key(0, 0), key(6, 1000, kSsaHold)}) : track({key(0, 1000), key(10, 0, kSsaHold)});
  d.parts.push_back(p);
  return writeSsa(d);
}

// A burst of light over the member's chest as it appears.
std::vector<uint8_t> burst() {
  SsaWriterDocument d = document(16, false);
  SsaWriterPart p = piece("burst", 0, kDisc, kMiddleX, 330);
  p.blendType = 2;
  p.values[kSsaScaX] = track({key(0, 500), key(16, 9000, kSsaHold)});
  p.values[kSsaScaY] = p.values[kSsaScaX];
  p.values[kSsaTran] = track({key(0, 1000), key(16, 0, kSsaHold)});
  p.color = tint(0xFF80C0FFu);
  d.parts.push_back(p);
  return writeSsa(d);
}

// The word under the picture, white on its dark edge, pulsing; out: it fades.
std::vector<uint8_t> word(bool in) {
  SsaWriterDocument d = document(in ? 30 : 8, in);
  SsaWriterPart p = piece("word", 0, kWord, kMiddleX, 486);
  p.values[kSsaScaX] = in ? track({key(0, 1700), key(15, 1850), key(30, 1700, kSsaHold)}) : ssaWriterConstant(1700);
  p.values[kSsaScaY] = p.values[kSsaScaX];
  p.values[kSsaTran] = in ? ssaWriterConstant(1000) : track({key(0, 1000), key(8, 0, kSsaHold)});
  d.parts.push_back(p);
  return writeSsa(d);
}

}  // namespace

std::vector<uint8_t> sampleAssistCutin(uint32_t part) {
  switch (part) {
    case 0: return band(true);
    case 1: return glows(true);
    case 2: return edges(true);
    case 3: return sparks(true, true);
    case 4: return picture(true);
    case 5: return burst();
    case 6: return sparks(false, true);
    case 7: return word(true);
    case 8: return band(false);
    case 9: return glows(false);
    case 10: return edges(false);
    case 11: return sparks(true, false);
    case 12: return picture(false);
    case 13: return word(false);
    case 14: return sparks(false, false);
    default: return {};
  }
}

std::vector<uint8_t> sampleAssistPicture(int32_t chara, int32_t variant) {
  char path[256];
  int32_t volume = 0;
  if (!pathBattlePartsVsAssistCharaTid(static_cast<uint32_t>(chara), static_cast<uint32_t>(variant), &volume, path,
                                       sizeof path))
    return {};
  return assistPicture(path, chara, variant != 0);
}

void addBattleAssistSample(SampleArchive& archive) {
  char path[256];
  int32_t volume = 0;
  auto inArchive = [](const char* p) { return std::string(p[0] == '/' ? p + 1 : p); };
  for (uint32_t part = 0; part < 15; ++part)
    if (pathBattlePartsVsAssistCutinSsa(part, &volume, path, sizeof path))
      archive.add(inArchive(path), sampleAssistCutin(part), "assist cut-in animation (ssa)");
  if (pathBattlePartsVsAssistTex01Tid(&volume, path, sizeof path))
    archive.add(inArchive(path), sheetTexture("assist_cutin"), "assist cut-in sheet (TID)");
  for (int32_t chara = 1; chara <= 4; ++chara)
    for (int32_t variant = 0; variant < 2; ++variant)
      if (pathBattlePartsVsAssistCharaTid(static_cast<uint32_t>(chara), static_cast<uint32_t>(variant), &volume, path,
                                          sizeof path))
        archive.add(inArchive(path), sampleAssistPicture(chara, variant), "assist cut-in picture of a hero (TID)");
}

}  // namespace qvtools
