/*
 * Lays out marked-up text in a temporary window and paints the primitives the engine emits into an
 * RGBA picture on the CPU. Session brings the window system up over its own memory and takes it
 * down again, with the font's atlases held in plain vectors. renderMarkup() lays the text out
 * twice, counts its letters, sizes the picture and then draws, which makes the engine call sink()
 * for each primitive; sink() samples the atlases and passes every pixel to blend(). The window
 * system, the sink and the language are global state, so the order of setup and teardown matters.
 */
#include "TextRender.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "graphics/prim/Prim.h"
#include "sources/kernel/Kernel.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndSystemWork.h"
#include "ui/font/FuzFont.h"
#include "ui/text/WndText.h"

namespace qvtools {
namespace {

constexpr int kTextRenderAtlasSide = 512;
constexpr int kTextRenderAtlasCount = 3;
constexpr int kTextRenderMargin = 4;
// Side of the window for the first layout, when the size of the text is not yet known.
constexpr float kPage = 4096.0f;
constexpr uint8_t kTextRenderBackground[3] = {32, 32, 40};

struct TextRenderAtlases {
  std::vector<uint8_t> pixels[kTextRenderAtlasCount + 1];  // the last one is the half-width texture
  int height[kTextRenderAtlasCount + 1] = {};
};

// Both kFuzHalfAtlas and the index just past the ordinary atlases lead to the half-width buffer.
// An atlas without memory gives null.
uint8_t* textRenderLockAtlas(int32_t index, void* user) {
  auto* a = static_cast<TextRenderAtlases*>(user);
  std::vector<uint8_t>& p = a->pixels[index == kFuzHalfAtlas || index == kTextRenderAtlasCount ? kTextRenderAtlasCount : index];
  return p.empty() ? nullptr : p.data();
}

// Nothing to do: the glyph pixels are written straight into the memory that sink() reads.
void textRenderUnlockAtlas(int32_t, void*) {}

// Borrows both objects; they must stay alive for as long as the sink is registered and text is
// drawn.
struct Canvas {
  TextRenderResult* out;
  TextRenderAtlases* atlases;
};

void blend(Canvas& c, int x, int y, const float rgba[4]) {
  TextRenderResult& o = *c.out;
  if (x < 0 || y < 0 || x >= o.width || y >= o.height || rgba[3] <= 0.0f) return;
  uint8_t* d = &o.rgba[(static_cast<size_t>(y) * o.width + x) * 4];
  const float a = std::min(1.0f, rgba[3]);
  for (int k = 0; k < 3; ++k)
    d[k] = static_cast<uint8_t>(std::lround(std::clamp(rgba[k], 0.0f, 1.0f) * 255.0f * a + d[k] * (1.0f - a)));
}

// Quads are axis-aligned fans (top left, top right, bottom right, bottom left); lines are rules.
void sink(const WndTextPrim& p, void* user) {
  Canvas& c = *static_cast<Canvas*>(user);
  const PrimVertex* v = p.vertices;
  // A rule is one pixel high, at the height of each segment's left vertex, and is drawn from left
  // to right. Alpha fades between the two ends while the colour comes from the first: from alpha 1
  // at x = 0 to 0 at x = 10, x = 5 gets 0.5.
  if (p.type == kPrimLineStrip) {
    for (int32_t i = 0; i + 1 < p.vertexCount; ++i) {
      const int y = static_cast<int>(v[i].y) + kTextRenderMargin;
      for (int x = static_cast<int>(v[i].x); x < static_cast<int>(v[i + 1].x); ++x) {
        const float t = (static_cast<float>(x) - v[i].x) / std::max(1.0f, v[i + 1].x - v[i].x);
        const float rgba[4] = {v[i].r, v[i].g, v[i].b, v[i].a + (v[i + 1].a - v[i].a) * t};
        blend(c, x + kTextRenderMargin, y, rgba);
      }
    }
    return;
  }
  if (p.type != kPrimTriangleFan || p.vertexCount != 4) return;
  const std::vector<uint8_t>* tex = nullptr;
  int texW = 0, texH = 0;
  // The upper bound is inclusive because the half-width atlas sits one past the ordinary ones. A
  // quad with neither a font atlas nor a texture falls through and is filled with its vertex
  // colours.
  if (p.fontSlot >= 0 && p.atlas >= 0 && p.atlas <= kTextRenderAtlasCount) {
    tex = &c.atlases->pixels[p.atlas];
    texW = kTextRenderAtlasSide;
    texH = c.atlases->height[p.atlas];
    if (tex->empty() || texH <= 0) return;
  } else if (p.texture != nullptr) {
    return;  // a texture this picture does not have
  }
  const float x0 = v[0].x, y0 = v[0].y, x1 = v[2].x, y1 = v[2].y;
  // Drops empty and mirrored quads, which also keeps the divisions below away from zero.
  if (x1 <= x0 || y1 <= y0) return;
  for (int y = static_cast<int>(std::floor(y0)); y < static_cast<int>(std::ceil(y1)); ++y) {
    // Samples at the pixel centre, hence the 0.5. On a partly covered edge pixel the centre can
    // lie just outside the quad, so ty can fall slightly below 0 or above 1.
    const float ty = (static_cast<float>(y) + 0.5f - y0) / (y1 - y0);
    for (int x = static_cast<int>(std::floor(x0)); x < static_cast<int>(std::ceil(x1)); ++x) {
      const float tx = (static_cast<float>(x) + 0.5f - x0) / (x1 - x0);
      // Colour runs from the top left vertex to the bottom left one only, so a vertical gradient
      // shows and a horizontal one would not.
      float rgba[4] = {v[0].r + (v[3].r - v[0].r) * ty, v[0].g + (v[3].g - v[0].g) * ty,
                       v[0].b + (v[3].b - v[0].b) * ty, v[0].a + (v[3].a - v[0].a) * ty};
      if (tex != nullptr) {
        const float u = v[0].u + (v[1].u - v[0].u) * tx, w = v[0].v + (v[3].v - v[0].v) * ty;
        // Nearest texel, without filtering: u = 0.25 on a 512 wide atlas reads column 128. The
        // clamp keeps u = 1 on the last column.
        const int sx = std::clamp(static_cast<int>(u * static_cast<float>(texW)), 0, texW - 1);
        const int sy = std::clamp(static_cast<int>(w * static_cast<float>(texH)), 0, texH - 1);
        const uint8_t* s = &(*tex)[(static_cast<size_t>(sy) * texW + sx) * 4];
        for (int k = 0; k < 4; ++k) rgba[k] *= static_cast<float>(s[k]) / 255.0f;
      }
      blend(c, x + kTextRenderMargin, y + kTextRenderMargin, rgba);
    }
  }
}

// The window system in a block of its own, with the font in slot 0 over CPU atlases.
class Session {
 public:
  // Unhooks the sink first, as its canvas belongs to a call that is ending. The font slot points
  // into the caller's file and into entries_, so it is closed and cleared before wndTerm(); block_
  // is released only after this body has run.
  ~Session() {
    wndSetTextPrimSink(nullptr, nullptr);
    if (!started_) return;
    if (WndSystemWork* w = wndGetWork()) {
      w->fonts[0].font.Close();
      w->fonts[0].file = nullptr;
      w->fonts[0].entries = nullptr;
    }
    wndTerm();
  }
  bool start(const std::vector<uint8_t>& font, std::string& error) {
    // The 64 spare bytes leave room to round the start up to a multiple of 64: 0x1008 becomes
    // 0x1040, and the full work size still fits behind it.
    block_.reset(new uint8_t[wndGetWorkSize() + 64]);
    auto base = reinterpret_cast<uintptr_t>(block_.get());
    WndInitParams params;
    params.block = reinterpret_cast<void*>((base + 63) & ~uintptr_t{63});
    params.size = wndGetWorkSize();
    // A window system that is already running is refused and, as started_ stays false, is not shut
    // down by the destructor.
    if (wndIsInitialised() || !wndInit(params)) {
      error = "the window system cannot be set up";
      return false;
    }
    // Set before the font is opened, so a refused font still leads to wndTerm().
    started_ = true;
    WndFontSlot& s = wndGetWork()->fonts[0];
    if (s.font.Open(font.data(), font.size()) != 0) {
      error = "not a usable font file";
      return false;
    }
    // The font keeps the address of atlases. That holds because a Session can be neither copied
    // nor moved, given its unique_ptr member and declared destructor.
    s.font.SetLockCallbacks(textRenderLockAtlas, &atlases);
    s.font.SetUnlockCallback(textRenderUnlockAtlas);
    s.font.SetAtlas(kTextRenderAtlasSide, kTextRenderAtlasSide, 32, kTextRenderAtlasCount);
    for (int i = 0; i < kTextRenderAtlasCount; ++i) {
      atlases.pixels[i].assign(static_cast<size_t>(kTextRenderAtlasSide) * kTextRenderAtlasSide * 4, 0);
      atlases.height[i] = kTextRenderAtlasSide;
      s.font.SetAtlasId(i, i);
    }
    // The extra entry covers the remainder when the byte size is not a multiple of the entry size.
    entries_.resize(s.font.EntryBufferSize() / sizeof(FuzCacheEntry) + 1);
    s.font.SetEntryBuffer(entries_.data());
    const int32_t half = s.font.MeasureHalf(kTextRenderAtlasSide, 32);
    if (half != 0) {
      atlases.pixels[kTextRenderAtlasCount].assign(static_cast<size_t>(kTextRenderAtlasSide) * half * 4, 0);
      atlases.height[kTextRenderAtlasCount] = half;
      // A half-width texture that could not be built gets height 0, so sink() leaves its quads
      // out.
      if (!s.font.BuildHalf(kTextRenderAtlasCount)) atlases.height[kTextRenderAtlasCount] = 0;
    }
    // Borrowed, not copied: the font bytes must outlive the session.
    s.file = font.data();
    s.fileSize = font.size();
    s.atlasCount = kTextRenderAtlasCount;
    s.entries = entries_.data();
    return true;
  }
  TextRenderAtlases atlases;

 private:
  std::unique_ptr<uint8_t[]> block_;
  std::vector<FuzCacheEntry> entries_;
  bool started_ = false;
};

}  // namespace

bool renderMarkup(const std::vector<uint8_t>& font, const std::string& text, TextRenderResult& out,
                  std::string& error) {
  out = TextRenderResult();
  Session session;
  if (!session.start(font, error)) return false;
  const bool utf8 = wndGetWork()->fonts[0].font.TextEncoding() == kFfuTextUtf8;
  const int32_t language = kernelGetLanguage();
  // The language follows the font's encoding, 2 for UTF-8 and 1 otherwise, and is set before the
  // text is handed over. It changes only once the session has started, so the early return above
  // has nothing to restore.
  kernelSetLanguage(utf8 ? 2 : 1);
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "qvtool";
  desc.frameType = 0;
  desc.w = desc.h = kPage;
  WndObject* win = wndCreate(&desc);
  wndSetFont(win, 0, 0, 0);
  wndSetKerning(win, true);
  wndSetText(win, text.c_str(), 0, 0, nullptr);
  wndTextUpdate(win, 60.0f);
  // Again at the size of the text, so rules and centred lines span the picture.
  wndSetSize(win, std::max(1.0f, std::ceil(win->text.textWidth)), std::max(1.0f, std::ceil(win->text.textHeight)));
  wndSetState(win, kWndStateRebuild);
  wndTextUpdate(win, 60.0f);
  for (WndLetter* l = wndGetLetter(win, 1); l != nullptr; l = l->next) {
    if ((l->flags & kWndLetterSpecial) != 0) continue;  // spaces count: their glyph moves the pen
    if (l->slot == kFuzSlotMissing || l->glyphWidth <= 0)
      ++out.missing;
    else
      ++out.drawn;
  }
  // Sized from the second layout, with the margin on both sides: a text width of 100.3 gives 101 +
  // 8 = 109. The minimum of 1 gives text of no size a 9 x 9 picture.
  out.width = std::max(1, static_cast<int>(std::ceil(win->text.textWidth))) + 2 * kTextRenderMargin;
  out.height = std::max(1, static_cast<int>(std::ceil(win->text.textHeight))) + 2 * kTextRenderMargin;
  out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
  for (size_t i = 0; i < out.rgba.size(); i += 4) {
    std::copy(kTextRenderBackground, kTextRenderBackground + 3, &out.rgba[i]);
    out.rgba[i + 3] = 255;
  }
  Canvas canvas{&out, &session.atlases};
  // Registered only now, after the picture has its final size and background, because blend()
  // writes straight into out.rgba.
  wndSetTextPrimSink(sink, &canvas);
  wndTextDraw(win);
  wndDestroy(win);
  kernelSetLanguage(language);
  return true;
}

}  // namespace qvtools
