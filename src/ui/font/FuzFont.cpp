/*
 * Turns text bytes into atlas rectangles: DecodeChar yields a code, Lookup finds or rasterises its
 * glyph and gives a slot, and GetDrawInfo turns the slot into an atlas id and rectangle. Open
 * drops callbacks, atlases and entries, so it comes first; SetAtlas follows, as it needs the cell
 * size, then SetEntryBuffer with an array of EntryBufferSize bytes. MeasureHalf comes before
 * BuildHalf. Slots are cut from rows left to right and later reused by age, which Lookup sets to 3
 * and AgeEntries lowers. UnlockAtlases ends the mappings Lookup opened.
 */
#include "ui/font/FuzFont.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "base/Log.h"
#include "graphics/texture/GlyphConvert.h"

namespace {

constexpr uint8_t kAgeFresh = 3;
constexpr int32_t kMaxAtlasSide = 0xFFFF;  // cache positions are 16-bit
constexpr int32_t kMaxCapacity = 0xFFFF;   // and so is the count of entries in use

int32_t groupOfDepth(int32_t depth) {
  switch (depth) {
    case 32: return kGlyphGroup32;
    case 4: return kGlyphGroup4;
    case 8: return kGlyphGroup8;
    default: return -1;
  }
}

// Bytes 0xA0 to 0xDF are left out because Shift-JIS keeps that gap for single-byte characters such
// as half-width katakana.
bool isSjisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool isSjisTrail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

}  // namespace

int32_t CFuzFont::Open(const uint8_t* data, size_t size) {
  Close();
  FfuFont file;
  if (!ffuOpen(file, data, size)) return -1;
  file_ = file;
  encoding_ = file.textEncoding;
  cellWidth_ = file.cellWidth;
  cellHeight_ = file.cellHeight;
  if ((file.flags & kFfuFlagPalette) != 0) {
    // Only palette 0 is kept for rasterising; without the flag palette_ stays zeroed from Close.
    for (uint32_t i = 0; i < 16; ++i) ffuPaletteColour(file, 0, i, palette_[i]);
  }
  codeMode_ = kFuzCodeSjis;
  trim_ = 1;
  rounding_ = 2;
  evenWidth_ = 0;
  pixelOrder_ = 1;
  return 0;
}

void CFuzFont::Close() {
  file_ = FfuFont();
  encoding_ = 0xFF;
  cellWidth_ = cellHeight_ = 0;
  capacity_ = 0;
  halfWidest_ = halfTallest_ = 0;
  halfCount_ = 0;
  for (int32_t k = 0; k < kFuzMaxAtlases; ++k) {
    atlasIds_[k] = k;
    atlasPixels_[k] = nullptr;
    atlasLocked_[k] = 0;
  }
  atlasW_ = atlasH_ = 0;
  atlasDepth_ = 32;
  atlasCount_ = 1;
  lock_ = nullptr;
  unlock_ = nullptr;
  user_ = nullptr;
  entries_ = nullptr;
  used_ = 0;
  std::memset(rowFree_, 0, sizeof rowFree_);
  rows_ = 0;
  halfId_ = 0;
  halfPresent_ = 0;
  halfW_ = halfH_ = 0;
  halfDepth_ = 32;
  std::fill(std::begin(half_), std::end(half_), FuzHalfGlyph());
  std::memset(palette_, 0, sizeof palette_);
  codeMode_ = kFuzCodeSjis;
  trim_ = 1;
  rounding_ = 2;
  evenWidth_ = 0;
  pixelOrder_ = 1;
  std::memset(damagedSeen_, 0, sizeof damagedSeen_);
  damagedCount_ = 0;
}

bool CFuzFont::FindGlyph(uint32_t code, FfuGlyph& out) const {
  out = FfuGlyph();
  const int32_t index = ffuFindGlyph(file_, code);
  if (index < 0) return false;
  const FfuGlyphStatus status = ffuReadGlyph(file_, static_cast<uint32_t>(index), out);
  if (status == FfuGlyphStatus::Ok) return true;
  // One bit for each glyph index: index 130 is bit 2 of word 2. ffuFindGlyph gives 16-bit indexes,
  // so the word is inside the array.
  uint64_t& word = damagedSeen_[index / 64];
  const uint64_t bit = uint64_t{1} << (index % 64);
  if ((word & bit) == 0) {
    word |= bit;
    ++damagedCount_;
    QV_LOG_WARN("font: glyph %d (code 0x%X) has its %s outside the file; drawn as missing (damaged glyphs met: %d)",
                index, code, status == FfuGlyphStatus::RecordOutside ? "record" : "bitmap", damagedCount_);
  }
  return false;
}

void CFuzFont::SetLockCallbacks(FuzLockFn lock, void* user) {
  lock_ = lock;
  user_ = user;
  // Clearing the marks makes the next Lookup map through the new callback. An atlas still mapped
  // at this point is no longer passed to the unlock callback by UnlockAtlases.
  std::memset(atlasLocked_, 0, sizeof atlasLocked_);
}

void CFuzFont::SetUnlockCallback(FuzUnlockFn unlock) { unlock_ = unlock; }

int32_t CFuzFont::SetAtlas(int32_t width, int32_t height, int32_t depth, int32_t count) {
  atlasCount_ = std::clamp(count, 1, kFuzMaxAtlases);
  atlasW_ = width;
  atlasH_ = height;
  atlasDepth_ = depth;
  if (width <= 0 || height <= 0 || width > kMaxAtlasSide || height > kMaxAtlasSide) {
    capacity_ = 0;
    return 0;
  }
  // An estimate from full-size cells with a one-texel gap: a 512 x 512 atlas with 24 x 24 cells
  // gives 21 rows of 20 columns, 420 entries an atlas. ResetCache opens 20 rows there; the extra
  // row leaves entries to spare for glyphs narrower than the cell. The row layout itself is not
  // touched until ResetCache runs.
  const int64_t rows = height / (cellHeight_ + 1) + 1;
  const int64_t columns = width / (cellWidth_ + 1);
  capacity_ = static_cast<int32_t>(std::min<int64_t>(rows * columns * atlasCount_, kMaxCapacity));
  return capacity_;
}

void CFuzFont::SetAtlasId(int32_t k, int32_t id) {
  if (k >= 0 && k < kFuzMaxAtlases) atlasIds_[k] = id;
}

int32_t CFuzFont::AtlasCountFor(int32_t wanted) const {
  if (atlasW_ <= 0 || atlasH_ <= 0) return 1;
  const int32_t perAtlas = (atlasW_ / (cellWidth_ + 1)) * (atlasH_ / (cellHeight_ + 1));
  if (perAtlas <= 0 || wanted <= 0) return 1;
  // With 100 glyphs an atlas and 270 wanted, count is 2 and rest 70: mode 0 rounds up on any rest
  // and mode 1 from a half, so both give 3; mode 2 rounds up from three quarters and stays at 2.
  // Other modes round down.
  int32_t count = wanted / perAtlas;
  const int32_t rest = wanted % perAtlas;
  if ((rounding_ == 0 && rest > 0) || (rounding_ == 1 && rest * 2 >= perAtlas) ||
      (rounding_ == 2 && rest * 4 >= perAtlas * 3))
    ++count;
  return std::clamp(count, 1, kFuzMaxAtlases);
}

size_t CFuzFont::EntryBufferSize() const {
  return IsOpen() ? static_cast<size_t>(capacity_) * sizeof(FuzCacheEntry) : 0;
}

void CFuzFont::SetEntryBuffer(FuzCacheEntry* entries) {
  entries_ = entries;
  ResetCache();
}

void CFuzFont::ResetCache() {
  // Clears capacity_ entries, so the array must already fit the current SetAtlas result. Slot
  // indexes handed out earlier mean nothing afterwards.
  if (entries_ != nullptr) {
    for (int32_t i = 0; i < capacity_; ++i) entries_[i] = FuzCacheEntry();
  }
  used_ = 0;
  for (auto& atlas : rowFree_)
    for (uint16_t& free : atlas) free = static_cast<uint16_t>(std::clamp(atlasW_, 0, kMaxAtlasSide));
  rows_ = atlasH_ > 0 ? static_cast<uint16_t>(std::min(atlasH_ / (cellHeight_ + 1), kFuzMaxRows)) : 0;
}

int32_t CFuzFont::MeasureHalf(int32_t width, int32_t depth) {
  std::fill(std::begin(half_), std::end(half_), FuzHalfGlyph());
  halfWidest_ = halfTallest_ = 0;
  halfCount_ = 0;
  halfW_ = width;
  halfH_ = 0;
  halfDepth_ = depth;
  if (!IsOpen() || width <= 0 || width > kMaxAtlasSide) return 0;
  FfuGlyph glyphs[256];
  bool present[256] = {};
  for (uint32_t code = 0; code < 256; ++code) {
    // Metrics are gathered over all 256 codes before any layout, because every row is as tall as
    // the tallest glyph.
    if (!FindGlyph(code, glyphs[code])) continue;
    present[code] = true;
    halfWidest_ = std::max(halfWidest_, glyphs[code].width);
    halfTallest_ = std::max(halfTallest_, glyphs[code].height);
    ++halfCount_;
  }
  // A glyph wider than a row would spill into the next one.
  if (halfCount_ == 0 || halfWidest_ == 0 || halfTallest_ == 0 || halfWidest_ + 1 > width) return 0;
  int32_t x = 0, y = 0;
  for (uint32_t code = 0; code < 256; ++code) {
    if (!present[code]) continue;
    const int32_t need = glyphs[code].width + 1;
    // A glyph that would end exactly on the right edge also moves down: at width 256, glyphs 15
    // wide need 16 texels and go 15 to a row. BuildHalf must keep the same test, or its glyphs
    // would outgrow the height returned here.
    if (x + need >= width) {
      y += halfTallest_ + 1;
      x = 0;
    }
    x += need;
  }
  // The last row counts too, with its gap: seven rows of 16 + 1 texels make 119 and fit 128, while
  // eight make 136 and give 256.
  const int32_t total = y + halfTallest_ + 1;
  int32_t height = 128;
  while (height < total) height *= 2;
  halfH_ = height;
  return height;
}

bool CFuzFont::BuildHalf(int32_t atlasId) {
  halfId_ = atlasId;
  halfPresent_ = 0;
  // The texture is the size MeasureHalf gave; the same layout is made again here.
  if (!IsOpen() || lock_ == nullptr || halfW_ <= 0 || halfH_ <= 0 || halfTallest_ == 0) return false;
  int32_t x = 0, y = 0;
  FfuGlyph glyphs[256];
  bool present[256] = {};
  for (uint32_t code = 0; code < 256; ++code) present[code] = FindGlyph(code, glyphs[code]);
  for (uint32_t code = 0; code < 256; ++code) {
    if (!present[code]) continue;
    const int32_t need = glyphs[code].width + 1;
    if (x + need >= halfW_) {
      y += halfTallest_ + 1;
      x = 0;
    }
    // Codes without a glyph keep the zero width MeasureHalf left, which GetDrawInfo takes as
    // nothing to draw.
    half_[code] = FuzHalfGlyph{static_cast<uint16_t>(x), static_cast<uint16_t>(y), glyphs[code].width};
    x += need;
  }
  uint8_t* pixels = lock_(kFuzHalfAtlas, user_);
  if (pixels == nullptr) {
    QV_LOG_WARN("font: the half-width texture cannot be mapped; single-byte glyphs go through the cache");
    // halfPresent_ is still 0 here, so Lookup sends these codes through the atlas cache instead.
    std::fill(std::begin(half_), std::end(half_), FuzHalfGlyph());
    return false;
  }
  const size_t bytes = static_cast<size_t>(halfW_) * static_cast<size_t>(halfH_) * (halfDepth_ / 8);
  for (uint32_t code = 0; code < 256; ++code) {
    if (!present[code]) continue;
    Rasterise(pixels, bytes, halfW_, half_[code].x, half_[code].y, glyphs[code].width + 1, halfTallest_ + 1,
              glyphs[code]);
  }
  if (unlock_ != nullptr) unlock_(kFuzHalfAtlas, user_);
  halfPresent_ = 1;
  return true;
}

int32_t CFuzFont::DecodeChar(const uint8_t* bytes, uint32_t* code, int32_t* length) const {
  uint32_t c = 0;
  int32_t n = 0, result = 0;
  const uint8_t b0 = bytes != nullptr ? bytes[0] : 0;
  if (b0 == 0) {
    result = 1;
  } else if (encoding_ == kFfuTextUtf8) {
    if (b0 <= 0x7F) n = 1;
    else if (b0 >= 0xC2 && b0 <= 0xDF) n = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) n = 3;
    else if (b0 >= 0xF0 && b0 <= 0xF7) n = 4;
    for (int32_t i = 0; i < n; ++i) {
      if (bytes[i] == 0) {  // cut short by the terminator: never read past it
        n = 0;
        break;
      }
      // The code is the raw bytes packed high to low, not the Unicode scalar: C3 A9 becomes
      // 0xC3A9. The font's ranges are searched with this packed value.
      c = (c << 8) | bytes[i];
    }
    if (n == 0) result = -1;
  } else if (encoding_ == kFfuTextSjis) {
    // In Shift-JIS mode a lead byte without a valid trail, even one before the terminator, falls
    // back to a single-byte code. The zero check below therefore matters for the any-high mode,
    // where the second byte is not tested first.
    const bool twoBytes = (codeMode_ == kFuzCodeSjis && isSjisLead(b0) && isSjisTrail(bytes[1])) ||
                          (codeMode_ == kFuzCodeAnyHigh && b0 >= 0x80);
    if (!twoBytes) {
      n = 1;
      c = b0;
    } else if (bytes[1] == 0) {
      result = -1;
    } else {
      n = 2;
      c = (static_cast<uint32_t>(b0) << 8) | bytes[1];
    }
  } else {
    result = -1;
  }
  if (result != 0) {
    c = 0;
    // An undecodable byte still reports length 1, so a caller stepping by the length moves on; the
    // terminator reports 0, so it stays put.
    n = result == 1 ? 0 : 1;
  }
  if (code != nullptr) *code = c;
  if (length != nullptr) *length = n;
  return result;
}

bool CFuzFont::Allocate(uint32_t code, uint8_t glyphWidth, int32_t& index) {
  if (entries_ == nullptr || capacity_ <= 0) return false;
  // The extra texel separates neighbours, so each slot is one wider than its glyph.
  const int32_t need = glyphWidth + 1;
  if (used_ < capacity_) {
    // First fit: the first row with room takes the glyph, starting from atlas 0, so later atlases
    // fill only when earlier ones have no row wide enough.
    for (int32_t a = 0; a < atlasCount_; ++a) {
      for (int32_t r = 0; r < rows_; ++r) {
        uint16_t& free = rowFree_[a][r];
        if (free < need) continue;
        FuzCacheEntry& e = entries_[used_];
        e.code = code;
        e.atlas = static_cast<uint8_t>(a);
        // Rows fill from the left, so the start is what has been used: in a 512 wide atlas a 24
        // wide glyph goes at 0 and leaves 487, and the next one starts at 25.
        e.x = static_cast<uint16_t>(atlasW_ - free);
        e.y = static_cast<uint16_t>(r * (cellHeight_ + 1));
        e.glyphWidth = glyphWidth;
        e.slotWidth = static_cast<uint8_t>(need > 255 ? 255 : need);
        e.age = kAgeFresh;
        free = static_cast<uint16_t>(free - need);
        index = used_++;
        return true;
      }
    }
  }
  // Reuse the oldest wide-enough entry; one looked up this frame is never taken.
  for (uint8_t age = 0; age < kAgeFresh; ++age) {
    for (int32_t i = 0; i < used_; ++i) {
      FuzCacheEntry& e = entries_[i];
      if (e.age != age || e.slotWidth < need) continue;
      // Position and slotWidth stay as first cut, so a wide slot that takes a narrow glyph can
      // later take a wide one again.
      e.code = code;
      e.glyphWidth = glyphWidth;
      e.age = kAgeFresh;
      index = i;
      return true;
    }
  }
  return false;
}

bool CFuzFont::Rasterise(uint8_t* pixels, size_t bytes, int32_t pitch, int32_t x, int32_t y, int32_t cw, int32_t ch,
                         const FfuGlyph& glyph) const {
  const int32_t group = groupOfDepth(atlasDepth_);
  GlyphTarget target;
  target.pixels = pixels;
  target.size = bytes;
  target.pitch = pitch;
  target.x = x;
  target.y = y;
  target.width = cw;
  target.height = ch;
  // The converters work through a grid of 128 x 128; anything of a larger cell beyond it is cleared
  // here so no stale texel of an earlier glyph shows.
  if (group == kGlyphGroup32 && (cw > kGlyphGrid || ch > kGlyphGrid)) {
    for (int32_t r = 0; r < ch; ++r) {
      // The pitch is in texels and this branch has 4 bytes a texel. Each row is checked against
      // the buffer before it is cleared.
      const size_t at = (static_cast<size_t>(y + r) * static_cast<size_t>(pitch) + static_cast<size_t>(x)) * 4;
      const size_t n = static_cast<size_t>(cw) * 4;
      if (at + n <= bytes) std::memset(pixels + at, 0, n);
    }
  }
  GlyphSource source;
  source.data = glyph.bitmap;
  source.size = glyph.size;
  source.glyphWidth = glyph.width;
  source.rows = glyph.height;
  source.byteCount = glyph.size;
  source.fontFlags = file_.flags;
  source.palette = &palette_[0][0];
  source.channelOrder = pixelOrder_;
  return texConvertGlyph(group, file_.pixelEncoding, target, source) == 0;
}

int32_t CFuzFont::Lookup(uint32_t code, int32_t* slot, int32_t* width) {
  auto answer = [&](int32_t s, int32_t w, int32_t result) {
    if (slot != nullptr) *slot = s;
    if (width != nullptr) *width = w;
    return result;
  };
  if (code == 0) return answer(kFuzSlotEnd, 0, 0);
  // A single-byte code without a glyph also succeeds here, with width 0; it never falls through to
  // the cache while the half-width texture exists.
  if (halfPresent_ != 0 && code <= 255) return answer(kFuzSlotHalf, half_[code].width, 0);
  FfuGlyph glyph;
  if (!FindGlyph(code, glyph)) return answer(kFuzSlotMissing, 0, -1);
  // Code 0 was answered above, so entries freed with code 0 cannot match.
  for (int32_t i = 0; i < used_; ++i) {
    if (entries_[i].code == code) {
      entries_[i].age = kAgeFresh;
      return answer(i, entries_[i].glyphWidth, 0);
    }
  }
  int32_t at = 0;
  if (!Allocate(code, glyph.width, at)) return answer(kFuzSlotMissing, 0, -1);
  FuzCacheEntry& e = entries_[at];
  // An atlas is mapped at its first new glyph and stays mapped until UnlockAtlases, so later
  // glyphs share the mapping. A failed lock leaves no mark, and the next new glyph placed there
  // tries again.
  if (atlasLocked_[e.atlas] == 0) {
    atlasPixels_[e.atlas] = lock_ != nullptr ? lock_(e.atlas, user_) : nullptr;
    if (atlasPixels_[e.atlas] != nullptr) atlasLocked_[e.atlas] = 1;
  }
  const size_t bytes = static_cast<size_t>(atlasW_) * static_cast<size_t>(atlasH_) * (atlasDepth_ / 8);
  if (atlasLocked_[e.atlas] == 0 ||
      !Rasterise(atlasPixels_[e.atlas], bytes, atlasW_, e.x, e.y, glyph.width + 1, cellHeight_ + 1, glyph)) {
    // The slot holds nothing usable: free it for the next taker rather than let a later hit draw it.
    e.code = 0;
    e.age = 0;
    return answer(kFuzSlotMissing, 0, -1);
  }
  return answer(at, glyph.width, 0);
}

// Single-byte mode draws full cells even when the file has a valid trim band and trimming is on.
bool CFuzFont::Trimmed() const { return trim_ != 0 && ffuHasTrim(file_) && codeMode_ != kFuzCodeSingle; }

int32_t CFuzFont::GetDrawInfo(uint32_t code, int32_t slot, FuzDrawInfo* out) const {
  FuzDrawInfo info;
  int32_t id = -1;
  if (slot >= 0) {
    if (slot >= used_ || entries_ == nullptr) return -1;
    const FuzCacheEntry& e = entries_[slot];
    // A slot may have been given to another code since the caller got it, and an aged one may be
    // overwritten at the next Lookup. Drawing must therefore come after Lookup and before
    // AgeEntries.
    if (e.age != kAgeFresh || e.code != code) return -1;
    info = FuzDrawInfo{e.x, e.y, e.glyphWidth, cellHeight_, atlasW_, atlasH_};
    id = atlasIds_[e.atlas];
  } else if (slot == kFuzSlotHalf) {
    if (halfPresent_ == 0 || code > 255 || half_[code].width == 0) return -1;
    const FuzHalfGlyph& g = half_[code];
    info = FuzDrawInfo{g.x, g.y, g.width, halfTallest_, halfW_, halfH_};
    id = halfId_;
  } else {
    return -1;
  }
  if (Trimmed()) {
    // With a band from 4 to 28 the rectangle starts 4 rows lower and is 24 high, whatever the
    // height of the glyph or cell.
    info.y += file_.topTrim;
    info.h = file_.bottomTrim - file_.topTrim;
  }
  if (out != nullptr) *out = info;
  return id;
}

int32_t CFuzFont::GetDrawInfoByCode(uint32_t code, FuzDrawInfo* out) const {
  // Nothing is loaded or refreshed here: a cached code gives -1 unless Lookup has made its entry
  // fresh since the last ageing.
  if (halfPresent_ != 0 && code <= 255) return GetDrawInfo(code, kFuzSlotHalf, out);
  for (int32_t i = 0; i < used_; ++i)
    if (entries_[i].code == code) return GetDrawInfo(code, i, out);
  return -1;
}

void CFuzFont::UnlockAtlases() {
  for (int32_t k = 0; k < kFuzMaxAtlases; ++k) {
    if (atlasLocked_[k] == 0) continue;
    if (unlock_ != nullptr) unlock_(k, user_);
    // The mark and pointer go even without an unlock callback, so the next new glyph asks for a
    // fresh mapping.
    atlasLocked_[k] = 0;
    atlasPixels_[k] = nullptr;
  }
}

void CFuzFont::AgeEntries() {
  // Stopping at 0 keeps the byte from wrapping to 255, an age Allocate never searches for. An
  // entry at 3 can be reused after one step, but those at 0 and 1 are taken before it.
  for (int32_t i = 0; i < used_; ++i)
    if (entries_[i].age != 0) --entries_[i].age;
}

int32_t CFuzFont::ReleaseCode(uint32_t code) {
  for (int32_t i = 0; i < used_; ++i) {
    if (entries_[i].code == code && entries_[i].age != 0) {
      // Going from 3 to 2 is enough to make GetDrawInfo refuse the entry and let Allocate reuse
      // it.
      --entries_[i].age;
      return i;
    }
  }
  return -1;
}

FuzCacheEntry* CFuzFont::ReleaseCodeEntry(uint32_t code) {
  const int32_t index = ReleaseCode(code);
  return index >= 0 ? &entries_[index] : nullptr;
}

FuzCacheEntry* CFuzFont::ForgetEntryBuffer() {
  FuzCacheEntry* old = entries_;
  // With no array Allocate refuses, so Lookup reports new glyphs as missing until SetEntryBuffer
  // gives another one and resets the rows.
  entries_ = nullptr;
  used_ = 0;
  return old;
}

bool CFuzFont::LowerAtlasCount(int32_t n) {
  if (n < 1 || n >= atlasCount_) return false;
  // Entries may lie in the atlases given up, so the cache starts again within the smaller capacity
  // (the entry array, sized for the larger one, still holds it).
  UnlockAtlases();
  // Recomputes capacity_ for n atlases, which ResetCache then uses as its bound, so the order
  // matters.
  SetAtlas(atlasW_, atlasH_, atlasDepth_, n);
  ResetCache();
  return true;
}

float CFuzFont::TrimRatio(float a) const {
  if (!ffuHasTrim(file_)) return 0.0f;
  // A letter 30 high with a band from 4 to 28 gives 30 x 4 / 24 = 5. The file's band alone
  // decides; the trim switch and code mode play no part.
  return a * static_cast<float>(file_.topTrim) / static_cast<float>(file_.bottomTrim - file_.topTrim);
}

void CFuzFont::TrimSize(float a, float b, float c, float* outW, float* outH) const {
  float w = 1.0f, h = 1.0f;
  if (ffuHasTrim(file_) && c != 0.0f) {
    // For a = 30, b = 20, c = 32 and a band 24 high, h is 40 and w is 20 x 40 / 32 = 25. A zero c
    // keeps (1, 1), since w divides by it.
    h = a * c / static_cast<float>(file_.bottomTrim - file_.topTrim);
    w = b * h / c;
  }
  if (outW != nullptr) *outW = w;
  if (outH != nullptr) *outH = h;
}

const FuzCacheEntry* CFuzFont::Entry(int32_t index) const {
  // The bound is the capacity, not the entries in use, so slots not yet handed out can be read
  // too.
  if (entries_ == nullptr || index < 0 || index >= capacity_) return nullptr;
  return &entries_[index];
}

int32_t CFuzFont::LineHeight() const { return Trimmed() ? file_.bottomTrim - file_.topTrim : cellHeight_; }

int32_t CFuzFont::HalfMaxHeight() const { return Trimmed() ? file_.bottomTrim - file_.topTrim : halfTallest_; }

int32_t CFuzFont::GlyphWidth(uint32_t code) const {
  FfuGlyph glyph;
  // Read from the file, so it needs no atlas and disturbs no entry's age; a damaged glyph gives
  // -1, like an absent one.
  if (!FindGlyph(code, glyph)) return -1;
  return glyph.width;
}

int32_t CFuzFont::RowFree(int32_t atlas, int32_t row) const {
  // Bounds are those of the array: rows and atlases beyond the ones in use still read as the full
  // width after a reset.
  if (atlas < 0 || atlas >= kFuzMaxAtlases || row < 0 || row >= kFuzMaxRows) return 0;
  return rowFree_[atlas][row];
}
