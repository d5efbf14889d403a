// Feeds arbitrary bytes to the ".ffu" font reader and, when it accepts them, runs the glyph cache over
// small CPU atlases of exactly their size: the half-width texture, lookups of the codes the ranges
// name (more than the atlases hold, so slots are reused), draw rectangles, ageing, and decoding of
// text taken from the input itself in every code mode.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Log.h"
#include "ui/font/FfuFile.h"
#include "ui/font/FuzFont.h"

namespace {

constexpr int32_t kSide = 64;
constexpr int32_t kAtlases = 2;

void quiet(qv::LogLevel, const char*, void*) {}

struct Atlases {
  std::vector<uint8_t> pixels[kFuzMaxAtlases + 1];
};

uint8_t* lock(int32_t index, void* user) {
  auto* a = static_cast<Atlases*>(user);
  if (index < 0 || index > kFuzMaxAtlases) __builtin_trap();
  return a->pixels[index].empty() ? nullptr : a->pixels[index].data();
}

void unlock(int32_t, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  const std::vector<uint8_t> file(data, data + size);  // exactly the input: any over-read is caught
  CFuzFont font;
  if (font.Open(file.data(), file.size()) != 0) return 0;
  Atlases atlases;
  font.SetLockCallbacks(lock, &atlases);
  font.SetUnlockCallback(unlock);
  font.SetAtlas(kSide, kSide, 32, kAtlases);
  for (int32_t i = 0; i < kAtlases; ++i) atlases.pixels[i].resize(static_cast<size_t>(kSide) * kSide * 4);
  std::vector<FuzCacheEntry> entries(font.Capacity());
  font.SetEntryBuffer(entries.data());
  const int32_t half = font.MeasureHalf(kSide, 32);
  if (half > 0 && half <= 4096) {
    atlases.pixels[kFuzHalfAtlas].resize(static_cast<size_t>(kSide) * half * 4);
    font.BuildHalf(kAtlases);
  }

  volatile int32_t sink = 0;
  const FfuFont& f = font.File();
  int32_t budget = 4000;
  for (uint32_t r = 0; r < f.rangeCount && budget > 0; ++r) {
    const FfuRange range = ffuRange(f, r);
    for (uint32_t code = range.first; code < range.end && code - range.first < 64 && budget > 0; ++code, --budget) {
      int32_t slot = 0, width = 0;
      font.Lookup(code, &slot, &width);
      FuzDrawInfo info;
      sink = sink + font.GetDrawInfo(code, slot, &info) + info.w + width + font.GlyphWidth(code);
      if ((code & 15) == 0) {
        font.UnlockAtlases();
        font.AgeEntries();
      }
    }
  }
  font.ReleaseCode(f.rangeCount > 0 ? ffuRange(f, 0).first : 0);

  // The input itself, cut at its first zero, as text.
  std::vector<uint8_t> text(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(size, 512)));
  text.push_back(0);
  for (uint8_t mode : {kFuzCodeSjis, kFuzCodeAnyHigh, kFuzCodeSingle}) {
    font.SetCodeMode(mode);
    for (size_t at = 0; at < text.size();) {
      uint32_t code = 0;
      int32_t length = 0;
      const int32_t r = font.DecodeChar(&text[at], &code, &length);
      if (r == 1) break;
      if (length <= 0 || at + static_cast<size_t>(length) > text.size() - 1) __builtin_trap();
      at += static_cast<size_t>(length);
      int32_t slot = 0, width = 0;
      if (r == 0) sink = sink + font.Lookup(code, &slot, &width);
    }
  }
  font.UnlockAtlases();
  return 0;
}
