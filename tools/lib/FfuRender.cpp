/*
 * Opens the font, walks the text once to fix where each glyph goes, then blends the collected
 * glyphs onto a picture whose size is known only after that walk. The font draws into CPU buffers
 * that it reaches through the lock callback, so the callbacks, atlas sizes and cache entries are
 * set before the first lookup. Placement keeps only atlas coordinates and pen positions; pixels
 * are read from the atlases at the end.
 */
#include "FfuRender.h"

#include <algorithm>

#include "platform/os/CodePage.h"
#include "ui/font/FuzFont.h"

namespace qvtools {
namespace {

constexpr int kAtlasSide = 512;
constexpr int kAtlasCount = 3;
constexpr int kMargin = 4;
constexpr uint8_t kBackground[3] = {32, 32, 40};

struct Atlases {
  std::vector<uint8_t> pixels[kAtlasCount + 1];  // the last one is the half-width texture
};

uint8_t* lockAtlas(int32_t index, void* user) {
  auto* a = static_cast<Atlases*>(user);
  // The half-width texture has its own index constant and is mapped to the extra last buffer. A
  // buffer that has not been sized yet gives null.
  std::vector<uint8_t>& p = a->pixels[index == kFuzHalfAtlas ? kAtlasCount : index];
  return p.empty() ? nullptr : p.data();
}

void unlockAtlas(int32_t, void*) {}

struct Placed {
  int atlas;
  FuzDrawInfo info;
  int x, y;
};

}  // namespace

bool ffuRenderText(const std::vector<uint8_t>& file, const std::string& text, FfuRenderResult& out,
                   std::string& error) {
  // Clearing the result first starts the counters at zero and leaves an empty picture when the
  // font is refused.
  out = FfuRenderResult();
  CFuzFont font;
  if (font.Open(file.data(), file.size()) != 0) {
    error = "not a usable font file";
    return false;
  }
  Atlases atlases;
  font.SetLockCallbacks(lockAtlas, &atlases);
  font.SetUnlockCallback(unlockAtlas);
  font.SetAtlas(kAtlasSide, kAtlasSide, 32, kAtlasCount);
  for (int i = 0; i < kAtlasCount; ++i) atlases.pixels[i].assign(static_cast<size_t>(kAtlasSide) * kAtlasSide * 4, 0);
  std::vector<FuzCacheEntry> entries(font.Capacity());
  font.SetEntryBuffer(entries.data());
  // The result is used as the row count of the half-width texture. With 0 its buffer stays empty
  // and nothing is built.
  const int32_t half = font.MeasureHalf(kAtlasSide, 32);
  if (half != 0) {
    atlases.pixels[kAtlasCount].assign(static_cast<size_t>(kAtlasSide) * half * 4, 0);
    font.BuildHalf(kAtlasCount);
  }

  const int lineHeight = std::max(1, font.LineHeight());
  std::vector<Placed> placed;
  int penX = 0, penY = 0, widest = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(text.c_str());
  for (;;) {
    uint32_t code = 0;
    int32_t length = 0;
    const int32_t r = font.DecodeChar(p, &code, &length);
    // A result of 1 is what ends the loop. A negative one counts as missing, but its length is
    // still skipped so that decoding goes on behind it.
    if (r == 1) break;
    p += length;
    if (r < 0) {
      ++out.missing;
      continue;
    }
    if (code == '\n') {
      penX = 0;
      penY += lineHeight;
      continue;
    }
    int32_t slot = 0, width = 0;
    if (font.Lookup(code, &slot, &width) != 0 || (slot == kFuzSlotHalf && width == 0)) {
      ++out.missing;
      continue;
    }
    FuzDrawInfo info;
    const int32_t atlas = font.GetDrawInfo(code, slot, &info);
    // A character without an atlas is not drawn, yet the pen still moves by its width.
    if (atlas >= 0) placed.push_back(Placed{atlas, info, penX, penY});
    penX += width;
    widest = std::max(widest, penX);
  }

  // At least one pixel column is kept, so an empty text gives a picture 1 + 2 * 4 = 9 pixels wide.
  out.width = std::max(1, widest) + 2 * kMargin;
  out.height = penY + lineHeight + 2 * kMargin;
  out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
  for (size_t i = 0; i < out.rgba.size(); i += 4) {
    out.rgba[i] = kBackground[0];
    out.rgba[i + 1] = kBackground[1];
    out.rgba[i + 2] = kBackground[2];
    out.rgba[i + 3] = 255;
  }
  for (const Placed& g : placed) {
    const std::vector<uint8_t>& src = atlases.pixels[g.atlas];
    for (int y = 0; y < g.info.h; ++y) {
      for (int x = 0; x < g.info.w; ++x) {
        const int sx = g.info.x + x, sy = g.info.y + y;
        const int dx = kMargin + g.x + x, dy = kMargin + g.y + y;
        // A glyph's box may reach past its texture or the picture, so pixels outside either are
        // skipped.
        if (sx >= g.info.texW || sy >= g.info.texH || dx >= out.width || dy >= out.height) continue;
        const uint8_t* s = &src[(static_cast<size_t>(sy) * g.info.texW + sx) * 4];
        uint8_t* d = &out.rgba[(static_cast<size_t>(dy) * out.width + dx) * 4];
        // Blends by the glyph's alpha: white at alpha 128 over 32 gives (255 * 128 + 32 * 127) /
        // 255 = 143. The picture's own alpha stays 255.
        for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>((s[k] * s[3] + d[k] * (255 - s[3])) / 255);
      }
    }
    ++out.drawn;
  }
  return true;
}

bool ffuTextFromUtf8(const std::string& utf8, bool sjis, std::string& out) {
  if (!sjis) {
    out = utf8;
    return true;
  }
  // The first call only measures, the second converts into a buffer with one spare byte.
  size_t need = 0;
  if (platform::os::utf8ToCp932(utf8.c_str(), utf8.size(), nullptr, 0, &need) != platform::os::ConvertStatus::Ok)
    return false;
  std::vector<char> buffer(need + 1);
  size_t written = 0;
  if (platform::os::utf8ToCp932(utf8.c_str(), utf8.size(), buffer.data(), buffer.size(), &written) !=
      platform::os::ConvertStatus::Ok)
    return false;
  out.assign(buffer.data(), written);
  return true;
}

}  // namespace qvtools
