// The glyph cache as the window update uses it, over CPU atlases: a frame of 300 letters whose
// glyphs are all cached (lookup, draw rectangle, ageing), and first-time rasterisation of glyphs into
// a cleared cache. The letter count a frame affords follows from the first.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "FfuWriter.h"
#include "ui/font/FuzFont.h"

namespace {

constexpr int kLetters = 300;
constexpr int kDistinct = 120;

struct Stage {
  std::vector<uint8_t> file;
  std::vector<uint8_t> pixels[3];
  std::vector<FuzCacheEntry> entries;
  CFuzFont font;

  Stage() {
    qvtools::FfuDocument doc;
    doc.cellWidth = doc.cellHeight = 22;
    for (int i = 0; i < 600; ++i) doc.glyphs.push_back(qvtools::ffuSolidGlyph(0x8140 + i, 21, 22, 9));
    file = qvtools::writeFfu(doc);
    font.Open(file.data(), file.size());
    font.SetLockCallbacks(
        [](int32_t index, void* user) { return static_cast<Stage*>(user)->pixels[index].data(); }, this);
    font.SetAtlas(512, 512, 32, 2);
    pixels[0].resize(512 * 512 * 4);
    pixels[1].resize(512 * 512 * 4);
    entries.resize(font.Capacity());
    font.SetEntryBuffer(entries.data());
  }
};

void BM_FrameOfCachedLetters(benchmark::State& state) {
  Stage s;
  for (auto _ : state) {
    int32_t drawn = 0;
    for (int i = 0; i < kLetters; ++i) {
      const uint32_t code = 0x8140 + static_cast<uint32_t>(i % kDistinct);
      int32_t slot = 0, width = 0;
      s.font.Lookup(code, &slot, &width);
      FuzDrawInfo info;
      drawn += s.font.GetDrawInfo(code, slot, &info) >= 0 ? 1 : 0;
    }
    s.font.UnlockAtlases();
    s.font.AgeEntries();
    benchmark::DoNotOptimize(drawn);
  }
  state.SetItemsProcessed(state.iterations() * kLetters);
}
BENCHMARK(BM_FrameOfCachedLetters);

void BM_RasteriseNewGlyphs(benchmark::State& state) {
  Stage s;
  for (auto _ : state) {
    s.font.ResetCache();
    for (int i = 0; i < kDistinct; ++i) {
      int32_t slot = 0, width = 0;
      s.font.Lookup(0x8140 + static_cast<uint32_t>(i), &slot, &width);
    }
    s.font.UnlockAtlases();
  }
  state.SetItemsProcessed(state.iterations() * kDistinct);
}
BENCHMARK(BM_RasteriseNewGlyphs);

}  // namespace
