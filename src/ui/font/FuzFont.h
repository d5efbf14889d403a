#pragma once
// The glyph cache of one font slot: decodes characters of the font's text encoding, finds their
// glyphs and rasterises them on demand into RGBA atlases through lock callbacks, keeping each glyph
// in a cache slot while it is drawn. The 256 single-byte codes go once into a half-width texture.
// The cache owns no memory: the caller hands it the font file, the entry array and the atlas pixels.
// Main thread only.

#include <cstddef>
#include <cstdint>

#include "ui/font/FfuFile.h"

constexpr int32_t kFuzMaxAtlases = 8;
constexpr int32_t kFuzMaxRows = 32;
constexpr int32_t kFuzHalfAtlas = 8;  // the lock index of the half-width texture

// Lookup results.
constexpr int32_t kFuzSlotEnd = -1;      // code 0
constexpr int32_t kFuzSlotMissing = -2;  // no glyph, or no cache slot to be had
constexpr int32_t kFuzSlotHalf = -3;     // a single-byte code drawn from the half-width texture

// Code modes of Shift-JIS text.
constexpr uint8_t kFuzCodeSjis = 0;       // Shift-JIS lead bytes
constexpr uint8_t kFuzCodeAnyHigh = 1;    // every byte of 0x80 or more leads two bytes
constexpr uint8_t kFuzCodeSingle = 2;     // single bytes only

// Pixel pointer of atlas `index` (8 = the half-width texture), or null when it cannot be mapped.
using FuzLockFn = uint8_t* (*)(int32_t index, void* user);
using FuzUnlockFn = void (*)(int32_t index, void* user);

struct FuzCacheEntry {
  uint32_t code = 0;
  uint8_t atlas = 0;
  uint16_t x = 0;
  uint16_t y = 0;
  uint8_t glyphWidth = 0;
  uint8_t slotWidth = 0;  // the width cut for the slot
  uint8_t age = 0;        // 3 = looked up since the last ageing step
};

struct FuzDrawInfo {
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
  int32_t texW = 0;
  int32_t texH = 0;
};

struct FuzHalfGlyph {
  uint16_t x = 0;
  uint16_t y = 0;
  uint8_t width = 0;
};

class CFuzFont {
 public:
  CFuzFont() = default;
  virtual ~CFuzFont() = default;
  CFuzFont(const CFuzFont&) = delete;
  CFuzFont& operator=(const CFuzFont&) = delete;

  // 0, or -1 for null data or a file that ffuOpen refuses (the cache is then left without a font).
  int32_t Open(const uint8_t* data, size_t size);
  // Forgets the font, the callbacks, the atlases and the entry array.
  void Close();
  bool IsOpen() const { return file_.data != nullptr; }
  const FfuFont& File() const { return file_; }

  void SetLockCallbacks(FuzLockFn lock, void* user);
  void SetUnlockCallback(FuzUnlockFn unlock);
  // Count clamped to 1..8; returns the entry capacity.
  int32_t SetAtlas(int32_t width, int32_t height, int32_t depth, int32_t count);
  void SetAtlasId(int32_t k, int32_t id);
  // Atlases for about `wanted` glyphs, rounded by the rounding mode and clamped to 1..8.
  int32_t AtlasCountFor(int32_t wanted) const;
  int32_t Capacity() const { return capacity_; }
  size_t EntryBufferSize() const;
  // The array must hold EntryBufferSize() bytes; the cache resets.
  void SetEntryBuffer(FuzCacheEntry* entries);
  FuzCacheEntry* EntryBuffer() const { return entries_; }
  void ResetCache();

  // Height of the half-width texture for these single-byte glyphs laid out `width` texels wide (a
  // power of two, at least 128); 0 when there is nothing to draw or a glyph would not fit a row.
  int32_t MeasureHalf(int32_t width, int32_t depth);
  // Rasterises the single-byte glyphs into the half-width texture; false (no half-width texture)
  // when it cannot be mapped.
  bool BuildHalf(int32_t atlasId);
  bool HasHalf() const { return halfPresent_ != 0; }

  // 0 with the code and its byte length, 1 at the terminating zero (code 0, length 0), -1 for an
  // undecodable character (code 0, length 1; also a sequence cut short by the terminator).
  int32_t DecodeChar(const uint8_t* bytes, uint32_t* code, int32_t* length) const;
  // 0 with a cache slot (>= 0) or kFuzSlotHalf / kFuzSlotEnd; -1 with kFuzSlotMissing.
  int32_t Lookup(uint32_t code, int32_t* slot, int32_t* width);
  // The atlas id to draw the slot from and its rectangle, or -1 (an entry not looked up this frame).
  int32_t GetDrawInfo(uint32_t code, int32_t slot, FuzDrawInfo* out) const;
  // Maps the code to its slot first (without rasterising).
  int32_t GetDrawInfoByCode(uint32_t code, FuzDrawInfo* out) const;

  // Per frame: unmaps the atlases written since the last call; ages every entry by one.
  void UnlockAtlases();
  void AgeEntries();
  // The first entry of the code that is still aged loses one; its index or -1.
  int32_t ReleaseCode(uint32_t code);
  FuzCacheEntry* ReleaseCodeEntry(uint32_t code);
  const FuzCacheEntry* Entry(int32_t index) const;
  // Hands the entry array back without freeing it (the cache is then empty); the old pointer.
  FuzCacheEntry* ForgetEntryBuffer();
  // Uses fewer atlases than SetAtlas gave (1 or more): the capacity shrinks and the cache resets.
  // False when n is not below the current count.
  bool LowerAtlasCount(int32_t n);
  int32_t EntriesInUse() const { return used_; }

  // Metrics.
  int32_t CellWidth() const { return cellWidth_; }
  int32_t CellHeight() const { return cellHeight_; }
  int32_t LineHeight() const;
  int32_t HalfMaxWidth() const { return halfWidest_; }
  int32_t HalfMaxHeight() const;  // the tallest single-byte glyph, trimmed like LineHeight
  int32_t HalfTallest() const { return halfTallest_; }  // rows of the tallest single-byte glyph
  int32_t HalfCount() const { return halfCount_; }
  int32_t HalfWidth() const { return halfW_; }
  int32_t HalfHeight() const { return halfH_; }
  int32_t GlyphWidth(uint32_t code) const;
  // Glyph records met so far that lie outside the file (each is drawn as missing and logged once).
  int32_t DamagedGlyphs() const { return damagedCount_; }
  const FuzHalfGlyph& HalfGlyph(uint8_t code) const { return half_[code]; }
  int32_t AtlasWidth() const { return atlasW_; }
  int32_t AtlasHeight() const { return atlasH_; }
  int32_t AtlasDepth() const { return atlasDepth_; }
  int32_t AtlasCount() const { return atlasCount_; }
  int32_t RowsPerAtlas() const { return rows_; }
  int32_t RowFree(int32_t atlas, int32_t row) const;
  // Colour i of palette p as R, G, B, A; false without the palette flag.
  bool PaletteColour(uint32_t p, uint32_t i, uint8_t rgba[4]) const { return ffuPaletteColour(file_, p, i, rgba); }

  // Header values as stored; without a font the pixel encoding reads 6, value 11 reads 3 and the
  // text encoding 4 (none a font can be drawn with).
  int32_t RangeCount() const { return file_.rangeCount; }
  uint32_t Value4() const { return file_.value4; }
  int32_t PixelEncoding() const { return IsOpen() ? file_.pixelEncoding : 6; }
  int32_t Value11() const { return IsOpen() ? file_.value11 : 3; }
  int32_t TextEncoding() const { return IsOpen() ? file_.textEncoding : 4; }
  int32_t TopTrim() const { return file_.topTrim; }
  int32_t BottomTrim() const { return file_.bottomTrim; }
  uint32_t Value16() const { return file_.value16; }
  // a x top / (bottom - top): the part of a letter a high that lies above the visible band; 0 without
  // a valid band.
  float TrimRatio(float a) const;
  // Scales a size to the visible band: a' = a x c / (bottom - top) in *outH and b x a' / c in *outW;
  // (1, 1) without a valid band.
  void TrimSize(float a, float b, float c, float* outW, float* outH) const;

  void SetCodeMode(uint8_t mode) { codeMode_ = mode; }
  // Any byte of 0x80 or more leads a two-byte character (on), or Shift-JIS lead bytes (off).
  void SetAnyHighLeads(bool on) { codeMode_ = on ? kFuzCodeAnyHigh : kFuzCodeSjis; }
  // Single bytes only (on), or Shift-JIS lead bytes (off).
  void SetSingleBytesOnly(bool on) { codeMode_ = on ? kFuzCodeSingle : kFuzCodeSjis; }
  uint8_t CodeMode() const { return codeMode_; }
  void SetTrimEnable(bool on) { trim_ = on ? 1 : 0; }
  void SetRoundingMode(uint8_t mode) { rounding_ = mode; }
  void SetEvenWidthMode(uint8_t mode) { evenWidth_ = mode; }
  void SetPixelOrder(uint8_t order) { pixelOrder_ = order; }

 private:
  bool Trimmed() const;
  // The code's glyph through the range walk; a damaged record is noted and counts as no glyph.
  bool FindGlyph(uint32_t code, FfuGlyph& out) const;
  bool Allocate(uint32_t code, uint8_t glyphWidth, int32_t& index);
  bool Rasterise(uint8_t* pixels, size_t bytes, int32_t pitch, int32_t x, int32_t y, int32_t cw, int32_t ch,
                 const FfuGlyph& glyph) const;

  FfuFont file_;
  uint8_t encoding_ = 0xFF;
  uint8_t cellWidth_ = 0;
  uint8_t cellHeight_ = 0;
  int32_t capacity_ = 0;
  uint8_t halfWidest_ = 0;
  uint8_t halfTallest_ = 0;
  uint16_t halfCount_ = 0;
  int32_t atlasIds_[kFuzMaxAtlases] = {0, 1, 2, 3, 4, 5, 6, 7};
  uint8_t* atlasPixels_[kFuzMaxAtlases] = {};
  uint8_t atlasLocked_[kFuzMaxAtlases] = {};
  int32_t atlasW_ = 0;
  int32_t atlasH_ = 0;
  int32_t atlasDepth_ = 32;
  int32_t atlasCount_ = 1;
  FuzLockFn lock_ = nullptr;
  FuzUnlockFn unlock_ = nullptr;
  void* user_ = nullptr;
  FuzCacheEntry* entries_ = nullptr;
  uint16_t used_ = 0;
  uint16_t rowFree_[kFuzMaxAtlases][kFuzMaxRows] = {};
  uint16_t rows_ = 0;
  int32_t halfId_ = 0;
  uint8_t halfPresent_ = 0;
  int32_t halfW_ = 0;
  int32_t halfH_ = 0;
  int32_t halfDepth_ = 32;
  FuzHalfGlyph half_[256] = {};
  uint8_t palette_[16][4] = {};
  uint8_t codeMode_ = kFuzCodeSjis;
  uint8_t trim_ = 1;
  uint8_t rounding_ = 2;
  uint8_t evenWidth_ = 0;
  uint8_t pixelOrder_ = 1;
  // Which of the 65536 glyph indexes were found damaged: a glyph looked up every frame is logged once.
  mutable uint64_t damagedSeen_[0x10000 / 64] = {};
  mutable int32_t damagedCount_ = 0;
};
