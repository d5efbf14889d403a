// The game-over screen's files: a dark red picture, four animations over two sheets of their own
// (the bars, caption and embers; the shock ring and flash), and a quiet music track, so that a lost
// battle on the sample data reaches a game-over screen that shows.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "SampleArt.h"
#include "SampleBattleHudArt.h"
#include "SampleData.h"
#include "SsaWriter.h"
#include "TextPicture.h"
#include "TidWriter.h"
#include "anim2d/ssa/SsaData.h"

namespace qvtools {

namespace {

// A dark red field that brightens toward the middle band, with the words in it. Painted at the
// screen's own size, which the picture fills, so the words stay sharp.
std::vector<uint8_t> gameOverPicture() {
  TidDocument doc;
  TidWriterImage image;
  image.name = "gameover_bg";
  image.width = 960;
  image.height = 544;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint32_t band = y > 204 && y < 340 ? 60 : 0;
      image.data.insert(image.data.end(), {static_cast<uint8_t>(70 + band + x * 16 / image.width), 8, 12, 0xFF});
    }
  }
  const char* words = "GAME OVER";
  const int size = 90;
  const int x = (static_cast<int>(image.width) - pictureTextWidth(words, size)) / 2;
  std::string error;
  drawPictureText(image.data, static_cast<int>(image.width), static_cast<int>(image.height), x, 310, size, words,
                  {255, 170, 150}, error);
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

// The shock sheet (tex02): the ring painted at the size it spreads to across the screen, so it is
// never drawn much larger than its texels, and beside it a soft disc for the flash. Both have soft
// edges and the sheet is filtered linearly, so neither shows steps however far it is scaled.
constexpr int32_t kShockSheet = 512, kFlashSize = 64;
constexpr std::array<int32_t, 4> kShockRing{0, 0, kShockSheet / 2, kShockSheet / 2};  // sheet units
constexpr std::array<int32_t, 4> kShockFlash{kShockSheet / 2, 0, (kShockSheet + kFlashSize) / 2, kFlashSize / 2};

std::vector<uint8_t> gameOverShockSheet() {
  ArtCanvas c(kShockSheet + kFlashSize, kShockSheet);
  const float mid = kShockSheet / 2.0f, outer = mid - 8.0f, inner = outer * 0.55f;
  c.shadeRect(0, 0, kShockSheet, kShockSheet, [&](uint32_t x, uint32_t y) {
    const float r = std::hypot(x + 0.5f - mid, y + 0.5f - mid);
    // Brightest at its front, fading toward the middle it came from; the front itself is a soft
    // wave edge over a dozen texels.
    const float body = std::clamp((r - inner) / (outer - inner), 0.0f, 1.0f);
    const float front = std::clamp((outer - r) / 12.0f, 0.0f, 1.0f);
    return artRgb(255, 255, 255, std::min(body * body, front));
  });
  c.glow(kShockSheet + kFlashSize / 2.0f, kFlashSize / 2.0f, kFlashSize / 2.0f - 1.0f, artRgb(255, 255, 255), 1.5f);
  TidDocument doc;
  doc.linearFilter = true;
  TidWriterImage image;
  image.name = "gameover_tex02";
  image.width = kShockSheet + kFlashSize;
  image.height = kShockSheet;
  image.data = c.rgba();
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

// The main sheet (tex01): the bars' solid square, an ember and the caption, each painted at the
// size it is drawn (two texels a unit at scale 2) and the sheet filtered linearly, so neither the
// caption nor the small embers show their texels as steps.
constexpr int32_t kMainWidth = 512, kMainHeight = 128, kCaptionWidth = 320, kCaptionHeight = 48, kEmber = 12;
constexpr std::array<int32_t, 4> kMainSquare{0, 0, 16, 16};  // sheet units
constexpr std::array<int32_t, 4> kMainEmber{24, 0, 24 + kEmber / 2, kEmber / 2};
constexpr std::array<int32_t, 4> kMainCaption{0, 20, kCaptionWidth / 2, 20 + kCaptionHeight / 2};
constexpr int32_t kDrawnScale = 2000;  // a texel to a pixel

std::vector<uint8_t> gameOverMainSheet() {
  ArtCanvas c(kMainWidth, kMainHeight);
  // The square runs past its cell, so the filter never mixes the ground into the bars' edges.
  c.rect(0, 0, 36, 36, artRgb(255, 255, 255));
  // The ember: a soft diamond, brightest in its middle.
  const float mid = 48.0f + kEmber / 2.0f;
  c.shadeRect(48, 0, 48 + kEmber, kEmber, [&](uint32_t x, uint32_t y) {
    const float d = (std::abs(x + 0.5f - mid) + std::abs(y + 0.5f - kEmber / 2.0f)) / (kEmber / 2.0f);
    const float a = std::clamp(1.0f - d, 0.0f, 1.0f);
    return artRgb(255, 255, 255, std::min(1.0f, a * 1.6f));
  });
  std::vector<uint8_t> px = c.rgba();
  // The caption: white with a dark edge, as large as its cell takes it.
  const std::string words = "Fallen in battle";
  int size = 34;
  while (size > 10 && pictureTextWidth(words, size) > kCaptionWidth - 16) --size;
  const int x = (kCaptionWidth - pictureTextWidth(words, size)) / 2, base = 40 + kCaptionHeight / 2 + size * 7 / 20;
  std::string error;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      if (dx != 0 || dy != 0) drawPictureText(px, kMainWidth, kMainHeight, x + dx, base + dy, size, words, {30, 20, 40}, error);
  drawPictureText(px, kMainWidth, kMainHeight, x, base, size, words, {255, 255, 255}, error);
  TidDocument doc;
  doc.linearFilter = true;
  TidWriterImage image;
  image.name = "gameover_tex01";
  image.width = kMainWidth;
  image.height = kMainHeight;
  image.data = std::move(px);
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

// The four animations, drawn from (35, 35): the screen closes in between dark bars, a dark red
// shock spreads from the middle, then the caption fades in under the words while embers drift up
// for as long as the screen stays.
SsaWriterDocument gameOverAnimation(unsigned n) {
  constexpr float kX = -35.0f, kY = -35.0f;  // the screen's corner, from where they are drawn
  if (n == 1) {
    SsaWriterDocument d = artOnceDocument(40);
    for (int32_t i = 0; i < 2; ++i) {
      const float rest = i == 0 ? 20.0f : 524.0f, from = i == 0 ? -20.0f : 564.0f;
      SsaWriterPart bar = sampleHudPiece("bar", i, kMainSquare, 480 + kX, rest + kY, 0x3A0006, 0);
      bar.values[kSsaPosY] = artKeys({{0, static_cast<int32_t>((from + kY) * 1000)}, {30, static_cast<int32_t>((rest + kY) * 1000)}});
      bar.values[kSsaScaX] = artKeys({{0, 60000}});
      bar.values[kSsaScaY] = artKeys({{0, 2500}});
      bar.values[kSsaTran] = artKeys({{0, 800}});
      d.parts.push_back(bar);
    }
    return d;
  }
  if (n == 2) {
    SsaWriterDocument d = artOnceDocument(45);
    // From 16 pixels across to 640, fading as it goes.
    SsaWriterPart ring = sampleHudPiece("shock", 0, kShockRing, 480 + kX, 272 + kY, 0xA01818, 1);
    ring.values[kSsaScaX] = artKeys({{0, 63}, {45, 2500}});
    ring.values[kSsaScaY] = ring.values[kSsaScaX];
    ring.values[kSsaTran] = artKeys({{0, 900}, {45, 0}});
    d.parts.push_back(ring);
    SsaWriterPart flash = sampleHudPiece("flash", 1, kShockFlash, 480 + kX, 272 + kY, 0xFF6040, 2);
    flash.blendType = 2;
    flash.values[kSsaScaX] = artKeys({{0, 2000}, {30, 25000}});
    flash.values[kSsaScaY] = artKeys({{0, 2000}, {30, 15000}});
    flash.values[kSsaTran] = artKeys({{0, 600}, {30, 0}});
    d.parts.push_back(flash);
    return d;
  }
  if (n == 3) {
    SsaWriterDocument d = artOnceDocument(60);
    SsaWriterPart caption = sampleHudPiece("caption", 0, kMainCaption, 480 + kX, 392 + kY, 0xFFC8B8, 1);
    caption.values[kSsaScaX] = artKeys({{0, kDrawnScale}});
    caption.values[kSsaScaY] = artKeys({{0, kDrawnScale}});
    caption.values[kSsaPosY] = artKeys({{0, static_cast<int32_t>((404 + kY) * 1000)}, {40, static_cast<int32_t>((392 + kY) * 1000)}});
    caption.values[kSsaTran] = artKeys({{0, 0}, {40, 1000}});
    d.parts.push_back(caption);
    return d;
  }
  SsaWriterDocument d = ssaWriterLoopingDocument();
  d.frameCount = 120;
  d.parts[0].user->keys[0].frame = 120;
  for (int32_t i = 0; i < 8; ++i) {
    const float x = 90.0f + 110.0f * static_cast<float>(i) + (i % 2 == 0 ? 0.0f : 30.0f);
    const int32_t start = (i * 37) % 120, drift = (i % 3 - 1) * 30;
    SsaWriterPart ember = sampleHudPiece("ember", i, kMainEmber, x + kX, 560 + kY, 0xFF8030, 1);
    ember.blendType = 2;
    // Each ember rises over the loop from its own start, wrapping round at the loop's end.
    const auto at = [&](int32_t f) { return (f - start + 120) % 120; };
    const auto y = [&](int32_t age) { return static_cast<int32_t>((560.0f - 2.4f * static_cast<float>(age) + kY) * 1000); };
    const auto xs = [&](int32_t age) { return static_cast<int32_t>((x + drift * age / 120.0f + kX) * 1000); };
    const int32_t wrap = 120 - start;  // the frame where it starts again from the bottom
    if (start == 0) {
      ember.values[kSsaPosY] = artKeys({{0, y(0)}, {120, y(120)}});
      ember.values[kSsaPosX] = artKeys({{0, xs(0)}, {120, xs(120)}});
      ember.values[kSsaTran] = artKeys({{0, 0}, {20, 900}, {100, 500}, {120, 0}});
    } else {
      ember.values[kSsaPosY] = artKeys({{0, y(at(0))}, {wrap - 1, y(119)}, {wrap, y(0)}, {120, y(at(120) == 0 ? 120 : at(120))}});
      ember.values[kSsaPosX] = artKeys({{0, xs(at(0))}, {wrap - 1, xs(119)}, {wrap, xs(0)}, {120, xs(at(120) == 0 ? 120 : at(120))}});
      ember.values[kSsaTran] = artKeys({{0, 500}, {wrap - 1, 0}, {wrap, 0}, {wrap + 20 > 120 ? 120 : wrap + 20, 900}, {120, 700}});
    }
    // From 8 to 11 pixels across: at or a little under the size painted.
    ember.values[kSsaScaX] = artKeys({{0, 1400 + 160 * (i % 4)}});
    ember.values[kSsaScaY] = ember.values[kSsaScaX];
    d.parts.push_back(ember);
  }
  return d;
}

}  // namespace

void addGameOverSample(SampleArchive& archive) {
  archive.add("gameover/bg.tid", gameOverPicture(), "game-over picture (TID)");
  archive.add("gameover/tex01.tid", gameOverMainSheet(), "game-over bars, caption and embers sheet (TID, linear filter)");
  archive.add("gameover/tex02.tid", gameOverShockSheet(), "game-over shock ring and flash sheet (TID, linear filter)");
  char path[48];
  for (unsigned n = 1; n <= 4; ++n) {
    std::snprintf(path, sizeof path, "gameover/gameover%02u.ssa", n);
    archive.add(path, writeSsa(gameOverAnimation(n)), "game-over animation (ssa)");
  }
}

}  // namespace qvtools
