// A full screen of window text with the sample system font over CPU atlases: laying it out (the
// composition, tags and letters of a rebuild) and a frame of it (glyph refresh, letter clocks and the
// letters' quads into a sink that only counts them). Items are letters; one 16.7 ms frame affords
// letters = items per second x 0.0167.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SampleFont.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndSystemWork.h"
#include "ui/text/WndText.h"

namespace {

// 24 lines of 78 characters make 1,872 characters on the screen, not counting the tags and line
// ends.
constexpr int kLines = 24;
constexpr int kColumns = 78;
constexpr int kAtlas = 512;

// The window system and the font slot are given pointers into this object, so it must stay in
// place until its destructor has detached them.
struct TextBenchStage {
  std::unique_ptr<uint8_t[]> block;
  std::vector<uint8_t> font;
  std::vector<uint8_t> pixels[4];
  std::vector<FuzCacheEntry> entries;
  std::string text;
  WndObject* win = nullptr;
  int64_t quads = 0;

  TextBenchStage() {
    block.reset(new uint8_t[wndGetWorkSize() + 64]);
    WndInitParams params;
    // Rounds the address up to a multiple of 64, which can skip up to 63 bytes; the 64 spare bytes
    // allocated above cover that. An address ending in 0x10 moves on to one ending in 0x40.
    params.block = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(block.get()) + 63) & ~uintptr_t{63});
    params.size = wndGetWorkSize();
    if (!wndInit(params)) return;
    std::string error;
    qvtools::sampleSystemFont(font, error);
    WndFontSlot& s = wndGetWork()->fonts[0];
    s.font.Open(font.data(), font.size());
    // Index 8 is served from the fourth buffer and any other index from the buffer of that number.
    // The address is looked up at each call, so the buffers may be sized after this registration.
    s.font.SetLockCallbacks([](int32_t i, void* u) { return static_cast<TextBenchStage*>(u)->pixels[i == 8 ? 3 : i].data(); },
                            this);
    s.font.SetAtlas(kAtlas, kAtlas, 32, 3);
    for (auto& p : pixels) p.assign(kAtlas * kAtlas * 4, 0);
    // The division rounds down, so one more entry covers a remainder.
    entries.resize(s.font.EntryBufferSize() / sizeof(FuzCacheEntry) + 1);
    s.font.SetEntryBuffer(entries.data());
    if (s.font.MeasureHalf(kAtlas, 32) != 0) s.font.BuildHalf(3);
    s.file = font.data();
    s.atlasCount = 3;
    wndSetTextPrimSink([](const WndTextPrim&, void* u) { ++static_cast<TextBenchStage*>(u)->quads; }, this);
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.frameType = 0;
    desc.w = 960;
    desc.h = 544;
    desc.style = kWndStyleWrapText;
    win = wndCreate(&desc);
    wndSetFont(win, 0, 0, 0);
    wndSetKerning(win, true);
    wndSetShadow(win, true);
    for (int line = 0; line < kLines; ++line) {
      text += line % 3 == 0 ? "#FontColor[2]" : "#FontColor[0]";
      // The 58 characters run from 'A' to 'z' and leave out '#', so no letter can be taken for the
      // start of a tag.
      for (int c = 0; c < kColumns; ++c) text += static_cast<char>('A' + (line * 7 + c) % 58);
      text += "#FontColorB\n";
    }
  }
  // The sink goes first because it holds this object's address. The slot's file pointer is cleared
  // before wndTerm because the bytes belong to the font vector.
  ~TextBenchStage() {
    wndSetTextPrimSink(nullptr, nullptr);
    if (WndSystemWork* w = wndGetWork()) {
      w->fonts[0].font.Close();
      w->fonts[0].file = nullptr;
    }
    wndTerm();
  }
};

void BM_TextLayoutFullScreen(benchmark::State& state) {
  TextBenchStage s;
  int64_t letters = 0;
  for (auto _ : state) {
    wndSetText(s.win, s.text.c_str(), 0, 0, nullptr);
    wndLayoutText(s.win, 1.0f);
    // Marks the text as laid out before the reflow, since the layout was called directly here.
    s.win->state &= ~kWndStateTextDirty;
    wndReflowText(s.win);
    letters += wndCountLetters(s.win);
  }
  state.SetItemsProcessed(letters);
}
BENCHMARK(BM_TextLayoutFullScreen)->Unit(benchmark::kMicrosecond);

void BM_TextFrameFullScreen(benchmark::State& state) {
  TextBenchStage s;
  wndSetText(s.win, s.text.c_str(), 0, 0, nullptr);
  // Lays the text out before timing starts, so the loop measures only the work of a frame whose
  // text does not change.
  wndTextUpdate(s.win, 60.0f);
  const int32_t count = wndCountLetters(s.win);
  for (auto _ : state) {
    wndRefreshGlyphs(s.win);
    wndUpdateLetters(s.win, 60.0f);
    wndTextDraw(s.win);
    wndGetWork()->fonts[0].font.AgeEntries();
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["letters"] = count;
  // Each run builds a new stage, so quads starts at zero and dividing by the iterations gives the
  // average per frame.
  state.counters["quads/frame"] = static_cast<double>(s.quads) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TextFrameFullScreen)->Unit(benchmark::kMicrosecond);

}  // namespace
