// The glyph cache over CPU atlases with writer-made fonts: the file checks, character decoding,
// lookups and their slots, slot cutting and reuse, rasterised pixels, the half-width texture and the
// draw rectangles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "FfuWriter.h"
#include "LogCapture.h"
#include "ui/font/FfuFile.h"
#include "ui/font/FuzFont.h"

namespace {

using qvtools::FfuDocument;
using qvtools::ffuSolidGlyph;
using qvtools::writeFfu;

// Exercises the glyph cache without a graphics device: fonts are written in memory, atlases are
// plain byte arrays, and the cache reaches them through lock callbacks. A lookup finds the code's
// glyph, takes a slot by cutting row space or reusing an aged entry, and rasterises into the
// mapped atlas; single-byte codes answer from the half-width texture when one was built.
// UnlockAtlases ends the drawing of a frame and AgeEntries makes entries older, so where they
// stand between lookups decides what may be reused. Pixel checks compare all four channels
// exactly.
struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
std::ostream& operator<<(std::ostream& out, const Rgba& c) {
  return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// A cache over CPU atlases; lock calls are counted and can be made to fail.
class Cache {
 public:
  // The order of calls matters: SetAtlas sizes the cache from the open font, Capacity then gives
  // the entry count for those atlases, and MeasureHalf gives the height to allocate before
  // BuildHalf draws. The file is copied first because tests pass temporaries. Atlases start as
  // 0xAB so that pixels the cache did not write can be told apart. A failed open is kept in opened
  // for the test to judge.
  Cache(const std::vector<uint8_t>& file, int width, int height, int count, bool half = true) : file_(file) {
    opened = font.Open(file_.data(), file_.size());
    font.SetLockCallbacks(lock, this);
    font.SetUnlockCallback(unlock);
    font.SetAtlas(width, height, 32, count);
    for (int i = 0; i < count; ++i) atlases[i].assign(static_cast<size_t>(width) * height * 4, 0xAB);
    entries.resize(font.Capacity());
    font.SetEntryBuffer(entries.data());
    if (half) {
      halfHeight = font.MeasureHalf(width, 32);
      // Zero means that no half-width texture can be made, either for want of single-byte glyphs
      // or because a glyph is wider than a row.
      if (halfHeight != 0) {
        atlases[kFuzHalfAtlas].assign(static_cast<size_t>(width) * halfHeight * 4, 0xAB);
        // The number given here is the id that GetDrawInfo later returns for half-width glyphs.
        font.BuildHalf(count);
      }
    }
    width_ = width;
  }

  Rgba pixel(int atlas, int x, int y) const {
    const uint8_t* p = &atlases[atlas][(static_cast<size_t>(y) * width_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  // Counts as a use of the glyph, so a repeated call renews the entry's age. The result code is
  // dropped, as the slot alone tells a miss by kFuzSlotMissing.
  int32_t slotOf(uint32_t code) {
    int32_t slot = 0, width = 0;
    font.Lookup(code, &slot, &width);
    return slot;
  }

  CFuzFont font;
  int32_t opened = -1;
  int32_t halfHeight = 0;
  std::vector<uint8_t> atlases[kFuzMaxAtlases + 1];
  std::vector<FuzCacheEntry> entries;
  int locks = 0;
  int unlocks = 0;
  bool failLocks = false;

 private:
  // The call is counted even when it fails. Null, for a forced failure or an atlas that was not
  // allocated, tells the cache that it cannot draw.
  static uint8_t* lock(int32_t index, void* user) {
    auto* c = static_cast<Cache*>(user);
    ++c->locks;
    if (c->failLocks) return nullptr;
    std::vector<uint8_t>& p = c->atlases[index];
    return p.empty() ? nullptr : p.data();
  }
  static void unlock(int32_t, void* user) { ++static_cast<Cache*>(user)->unlocks; }
  std::vector<uint8_t> file_;
  int width_ = 0;
};

// A Shift-JIS font of 10 x 10 cells: ASCII 'A'..'C' and the two-byte 0x82A0..0x82A2.
std::vector<uint8_t> smallFont(bool palette = false, uint8_t topTrim = 0, uint8_t bottomTrim = 0) {
  FfuDocument doc;
  doc.cellWidth = 10;
  doc.cellHeight = 10;
  doc.topTrim = topTrim;
  doc.bottomTrim = bottomTrim;
  doc.palette = palette;
  if (palette) {
    doc.palettes[0][15][0] = 10;
    doc.palettes[0][15][1] = 20;
    doc.palettes[0][15][2] = 30;
    doc.palettes[0][15][3] = 200;
  }
  for (uint32_t c = 'A'; c <= 'C'; ++c) doc.glyphs.push_back(ffuSolidGlyph(c, 6, 10, 15));
  // Nine wide and eight high in a cell of ten: the missing column and rows let tests see how the
  // rest of a slot is filled.
  for (uint32_t c = 0x82A0; c <= 0x82A2; ++c) doc.glyphs.push_back(ffuSolidGlyph(c, 9, 8, 15));
  return writeFfu(doc);
}

// Two-byte glyphs only, each `width` wide, codes 0x8140 + i.
std::vector<uint8_t> wideFont(int count, uint8_t width, uint8_t cell = 10) {
  FfuDocument doc;
  doc.cellWidth = cell;
  doc.cellHeight = cell;
  for (int i = 0; i < count; ++i) doc.glyphs.push_back(ffuSolidGlyph(0x8140 + i, width, cell, 15));
  return writeFfu(doc);
}

// Damage to the header or the range table refuses the font; a damaged glyph record or bitmap is
// refused alone, when the range walk reaches it, and a record the walk never reaches is never read.
TEST(FfuFile, HeaderDamageRefusesTheFontAndGlyphDamageOnlyThatGlyph) {
  const std::vector<uint8_t> good = smallFont();
  FfuFont f;
  ASSERT_TRUE(ffuOpen(f, good.data(), good.size()));
  EXPECT_EQ(ffuNamedGlyphCount(f), 6u);
  EXPECT_EQ(f.rangeCount, 2u);

  const uint32_t ranges = f.rangeOffset, glyphs = f.glyphOffset, bitmaps = f.bitmapOffset;
  const uint32_t size = static_cast<uint32_t>(good.size());
  struct Patch {
    size_t offset;
    uint32_t value;
    int width;  // bytes patched
  };
  const std::vector<uint32_t> all = {'A', 'B', 'C', 0x82A0, 0x82A1, 0x82A2};
  struct Damage {
    const char* what;
    std::vector<Patch> patches;
    bool opens;
    std::vector<uint32_t> drawn;  // every other code of `all` is missing
    int32_t damaged;
  };
  // Header fields patched here: range count at 2, palette flag at 15, and the offsets of ranges,
  // glyphs and bitmaps at 20, 24 and 28. A range is 12 bytes (first code, exclusive end, glyph
  // index at 8) and a glyph record 8 bytes (bitmap size at 2, bitmap offset at 4). Record 5 is
  // 0x82A2: its offset is moved to leave 2 bytes, too few for 9 x 8 pixels of 4 bits. Damage
  // counts follow the records reached, so the last three cases lose glyphs but count 0.
  const Damage cases[] = {
      {"signature", {{0, 0x4656, 2}}, false, {}, 0},
      {"range count past the file", {{2, 0xFFFF, 2}}, false, {}, 0},
      {"range table offset", {{20, size - 4, 4}}, false, {}, 0},
      {"bitmap area offset", {{28, size + 1, 4}}, false, {}, 0},
      {"palette flag without palettes", {{15, 1, 1}}, false, {}, 0},
      {"bitmap offset of one glyph", {{glyphs + 8 * 5 + 4, size - bitmaps - 2, 4}}, true,
       {'A', 'B', 'C', 0x82A0, 0x82A1}, 1},
      {"bitmap size of one glyph", {{glyphs + 8 * 1 + 2, 0xFFFF, 2}}, true, {'A', 'C', 0x82A0, 0x82A1, 0x82A2}, 1},
      {"glyph index of a range past the records", {{ranges + 12 + 8, 0x7000, 2}}, true, {'A', 'B', 'C'}, 3},
      {"glyph table past the file", {{24, size, 4}}, true, {}, 6},
      // Unreached records: a range behind another with the same first code, a range out of order,
      // an empty range. Their glyph indexes name records far outside the file.
      {"a range sharing its first code", {{ranges + 12, 'A', 4}, {ranges + 16, 'B', 4}, {ranges + 20, 0x7000, 2}},
       true, {'A', 'B', 'C'}, 0},
      {"a range out of order", {{ranges + 12, 0x20, 4}, {ranges + 16, 0x21, 4}, {ranges + 20, 0x7000, 2}},
       true, {'A', 'B', 'C'}, 0},
      {"an empty range", {{ranges + 16, 0x82A0, 4}, {ranges + 20, 0x7000, 2}}, true, {'A', 'B', 'C'}, 0},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    std::vector<uint8_t> bad = good;
    for (const Patch& p : d.patches)
      for (int i = 0; i < p.width; ++i) bad[p.offset + i] = static_cast<uint8_t>(p.value >> (8 * i));
    FfuFont g;
    EXPECT_EQ(ffuOpen(g, bad.data(), bad.size()), d.opens);
    Cache c(bad, 64, 64, 1);
    EXPECT_EQ(c.opened, d.opens ? 0 : -1);
    if (!d.opens) {
      EXPECT_FALSE(c.font.IsOpen());
      continue;
    }
    qvtest::LogCapture log;
    for (int frame = 0; frame < 2; ++frame) {  // a damaged glyph is counted and logged once
      for (uint32_t code : all) {
        const bool drawn = std::find(d.drawn.begin(), d.drawn.end(), code) != d.drawn.end();
        int32_t slot = 0, width = 0;
        c.font.Lookup(code, &slot, &width);
        EXPECT_EQ(width > 0, drawn) << std::hex << code;
        // A single byte without a glyph still answers kFuzSlotHalf with width 0, so the slot alone
        // does not tell; a two-byte code gives kFuzSlotMissing.
        EXPECT_EQ(slot != kFuzSlotMissing && (slot != kFuzSlotHalf || width > 0), drawn) << std::hex << code;
        EXPECT_EQ(c.font.GlyphWidth(code) > 0, drawn) << std::hex << code;
      }
      c.font.UnlockAtlases();
      c.font.AgeEntries();
    }
    EXPECT_EQ(c.font.DamagedGlyphs(), d.damaged);
    // The single-byte ones were met when the half-width texture was built, before the capture.
    size_t logged = 0;
    for (const std::string& line : log.lines()) logged += line.find("drawn as missing") != std::string::npos;
    const int32_t singleByte = static_cast<int32_t>(std::count_if(all.begin(), all.begin() + 3, [&](uint32_t code) {
      return std::find(d.drawn.begin(), d.drawn.end(), code) == d.drawn.end();
    }));
    // With the glyph table past the file, 6 glyphs are damaged, 3 of them single-byte, so 3 lines
    // are logged; with just 'B' damaged the count is 1 - 1 = 0.
    EXPECT_EQ(static_cast<int32_t>(logged), d.damaged - (d.damaged > 0 ? singleByte : 0));
  }
  for (size_t cut : {size_t{0}, size_t{39}}) {
    FfuFont g;
    EXPECT_FALSE(ffuOpen(g, good.data(), cut)) << cut;
  }
  EXPECT_FALSE(ffuOpen(f, nullptr, 100));
  // A file cut inside the bitmap area keeps every glyph whose bitmap it still holds.
  Cache cut(std::vector<uint8_t>(good.begin(), good.end() - 1), 64, 64, 1);
  ASSERT_EQ(cut.opened, 0);
  EXPECT_GT(cut.font.GlyphWidth(0x82A1), 0);
  // The last byte belongs to the bitmap of 0x82A2, the final glyph written, so that one alone is
  // lost.
  EXPECT_EQ(cut.font.GlyphWidth(0x82A2), -1);
  EXPECT_EQ(cut.font.DamagedGlyphs(), 1);
}

TEST(FuzFont, CharactersDecodeByTheFontsEncoding) {
  const std::vector<uint8_t> sjis = smallFont();
  FfuDocument utf8Doc;
  utf8Doc.cellWidth = utf8Doc.cellHeight = 10;
  utf8Doc.textEncoding = 1;
  utf8Doc.glyphs.push_back(ffuSolidGlyph(0xE38182, 9, 9, 15));
  const std::vector<uint8_t> utf8 = writeFfu(utf8Doc);
  CFuzFont s, u;
  ASSERT_EQ(s.Open(sjis.data(), sjis.size()), 0);
  ASSERT_EQ(u.Open(utf8.data(), utf8.size()), 0);

  // The code is the character's bytes joined, first byte highest: E3 81 82 becomes 0xE38182.
  // Result 1 marks the terminator with length 0; -1 marks bytes that form no character, with code
  // 0 and length 1 so that a caller can step past. In UTF-8, 0x80 is a lone continuation byte,
  // 0xC1 could only begin an overlong form and 0xF8 begins nothing. In Shift-JIS, 0xB1 is a whole
  // character while 0xE0 is a lead byte.
  const struct {
    CFuzFont* font;
    std::string bytes;
    int32_t result;
    uint32_t code;
    int32_t length;
  } cases[] = {
      {&s, "\x82\xA0", 0, 0x82A0, 2},
      {&s, "\x82\x7F", 0, 0x82, 1},  // 0x7F is no trail byte: two single bytes
      {&s, "\xB1", 0, 0xB1, 1},
      {&s, "\xE0\x40", 0, 0xE040, 2},
      {&s, "\x82", 0, 0x82, 1},  // a lead byte before the terminator stays single
      {&s, "", 1, 0, 0},
      {&u, "\xE3\x81\x82", 0, 0xE38182, 3},
      {&u, "A", 0, 'A', 1},
      {&u, "\xC3\xA9", 0, 0xC3A9, 2},
      {&u, "\xF0\x9F\x98\x80", 0, 0xF09F9880, 4},
      {&u, "\x80", -1, 0, 1},
      {&u, "\xC1\x81", -1, 0, 1},
      {&u, "\xF8", -1, 0, 1},
      {&u, "\xE3\x81", -1, 0, 1},  // cut short by the terminator: nothing read past it
  };
  for (const auto& c : cases) {
    uint32_t code = 99;
    int32_t length = 99;
    EXPECT_EQ(c.font->DecodeChar(reinterpret_cast<const uint8_t*>(c.bytes.c_str()), &code, &length), c.result)
        << c.bytes;
    EXPECT_EQ(code, c.code) << c.bytes;
    EXPECT_EQ(length, c.length) << c.bytes;
  }
  uint32_t code = 0;
  int32_t length = 0;
  s.SetCodeMode(kFuzCodeAnyHigh);
  // In this mode a byte such as 0xB1, single in Shift-JIS, takes the next byte with it; at the end
  // of the string there is none, hence the -1 below.
  EXPECT_EQ(s.DecodeChar(reinterpret_cast<const uint8_t*>("\xB1\x41"), &code, &length), 0);
  EXPECT_EQ(code, 0xB141u);
  EXPECT_EQ(s.DecodeChar(reinterpret_cast<const uint8_t*>("\xB1"), &code, &length), -1);
  s.SetCodeMode(kFuzCodeSingle);
  EXPECT_EQ(s.DecodeChar(reinterpret_cast<const uint8_t*>("\x82\xA0"), &code, &length), 0);
  EXPECT_EQ(length, 1);

  std::vector<uint8_t> other = sjis;
  // Byte 12 holds the text encoding. Opening does not judge it; an unknown value is refused by
  // DecodeChar instead.
  other[12] = 7;
  CFuzFont o;
  ASSERT_EQ(o.Open(other.data(), other.size()), 0);
  EXPECT_EQ(o.DecodeChar(reinterpret_cast<const uint8_t*>("A"), &code, &length), -1) << "unknown text encoding";
  CFuzFont none;
  EXPECT_EQ(none.DecodeChar(reinterpret_cast<const uint8_t*>("A"), &code, &length), -1);
}

TEST(FuzFont, LookupsGiveTheirSlotKinds) {
  Cache c(smallFont(), 64, 64, 1);
  ASSERT_EQ(c.opened, 0);
  int32_t slot = 0, width = 0;
  EXPECT_EQ(c.font.Lookup(0, &slot, &width), 0);
  EXPECT_EQ(slot, kFuzSlotEnd);
  EXPECT_EQ(c.font.Lookup('B', &slot, &width), 0);
  EXPECT_EQ(slot, kFuzSlotHalf);
  EXPECT_EQ(width, 6);
  EXPECT_EQ(c.font.Lookup('z', &slot, &width), 0) << "a single byte without a glyph still answers from the half";
  EXPECT_EQ(slot, kFuzSlotHalf);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(c.font.Lookup(0x8100, &slot, &width), -1) << "below the first two-byte range";
  EXPECT_EQ(slot, kFuzSlotMissing);
  EXPECT_EQ(c.font.Lookup(0x82A3, &slot, &width), -1);
  EXPECT_EQ(c.font.Lookup(0x82A1, &slot, &width), 0);
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(width, 9);
  EXPECT_EQ(c.font.Lookup(0x82A1, &slot, &width), 0);
  EXPECT_EQ(slot, 0) << "a hit";
  EXPECT_EQ(c.font.EntriesInUse(), 1);
  EXPECT_EQ(c.font.GlyphWidth(0x82A2), 9);
  EXPECT_EQ(c.font.GlyphWidth(0x9999), -1);

  // Without a half-width texture single bytes go through the cache.
  Cache plain(smallFont(), 64, 64, 1, false);
  EXPECT_EQ(plain.slotOf('A'), 0);
  EXPECT_EQ(plain.slotOf('z'), kFuzSlotMissing);
}

TEST(FuzFont, PixelsAreWhiteLevelsOrPaletteColours) {
  Cache plain(smallFont(), 64, 64, 1, false);
  ASSERT_EQ(plain.slotOf(0x82A0), 0);
  // The slot is 10 x 11 texels: glyph width 9 plus one, cell height 10 plus one. Drawing fills the
  // whole slot, which overwrites what it held before, and level 0 is white with zero alpha, so
  // just the alpha differs between ink and empty texels. Column 11 lies outside and keeps the 0xAB
  // fill.
  const FuzCacheEntry* e = plain.font.Entry(0);
  EXPECT_EQ(plain.pixel(0, e->x, e->y), (Rgba{255, 255, 255, 255})) << "level 15 without palette";
  EXPECT_EQ(plain.pixel(0, e->x + 9, e->y), (Rgba{255, 255, 255, 0})) << "the spare column: level 0";
  EXPECT_EQ(plain.pixel(0, e->x + 2, e->y + 9), (Rgba{255, 255, 255, 0})) << "rows past the glyph: level 0";
  EXPECT_EQ(plain.pixel(0, e->x, e->y + 10), (Rgba{255, 255, 255, 0})) << "the spare row";
  EXPECT_EQ(plain.pixel(0, e->x + 11, e->y), (Rgba{0xAB, 0xAB, 0xAB, 0xAB})) << "nothing outside the slot";

  Cache palette(smallFont(true), 64, 64, 1, false);
  ASSERT_EQ(palette.slotOf(0x82A0), 0);
  EXPECT_EQ(palette.pixel(0, 0, 0), (Rgba{10, 20, 30, 200}));
  uint8_t rgba[4];
  ASSERT_TRUE(palette.font.PaletteColour(0, 15, rgba));
  EXPECT_EQ(rgba[2], 30);
  EXPECT_FALSE(plain.font.PaletteColour(0, 15, rgba));
}

TEST(FuzFont, AGlyphThatFillsARowExactlyFitsAndOneColumnMoreGoesToTheNext) {
  // Rows of 20 texels, 9-wide glyphs need 10: two fill a row exactly.
  Cache c(wideFont(4, 9), 20, 44, 1, false);
  ASSERT_EQ(c.font.RowsPerAtlas(), 4);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(c.slotOf(0x8140 + i), i);
  EXPECT_EQ(c.font.Entry(1)->x, 10);
  EXPECT_EQ(c.font.Entry(1)->y, 0);
  // 20 - 10 - 10 = 0 texels are left, so the third glyph opens row 1 at y 11.
  EXPECT_EQ(c.font.RowFree(0, 0), 0);
  EXPECT_EQ(c.font.Entry(2)->x, 0);
  EXPECT_EQ(c.font.Entry(2)->y, 11);

  Cache d(wideFont(2, 10), 21, 44, 1, false);  // need 11 and a row of 21: the second does not fit
  ASSERT_EQ(d.slotOf(0x8140), 0);
  ASSERT_EQ(d.slotOf(0x8141), 1);
  EXPECT_EQ(d.font.Entry(1)->x, 0);
  EXPECT_EQ(d.font.Entry(1)->y, 11);
}

TEST(FuzFont, ReuseTakesTheOldestWideEnoughEntryAndNeverOneUsedThisFrame) {
  // One row of three 10-texel slots.
  Cache c(wideFont(8, 9), 30, 11, 1, false);
  ASSERT_EQ(c.font.Capacity(), 4);  // (11 / 11 + 1) x (30 / 11); only one row exists
  for (int i = 0; i < 3; ++i) ASSERT_EQ(c.slotOf(0x8140 + i), i);
  // A lookup sets an entry's age to 3, and an entry still at 3 belongs to the current frame, so it
  // is not given away; with no row space left the new glyph is missing.
  EXPECT_EQ(c.slotOf(0x8143), kFuzSlotMissing) << "all three were looked up this frame";
  c.font.UnlockAtlases();
  c.font.AgeEntries();
  c.font.AgeEntries();
  // Ages are now 1, 1, 1; touching slot 0 makes it 3, and two more ageing steps give 1, 0, 0.
  EXPECT_EQ(c.slotOf(0x8140), 0);
  c.font.AgeEntries();
  c.font.AgeEntries();
  EXPECT_EQ(c.font.Entry(0)->age, 1);
  EXPECT_EQ(c.font.Entry(1)->age, 0);
  EXPECT_EQ(c.slotOf(0x8144), 1) << "the lowest index among the oldest";
  EXPECT_EQ(c.slotOf(0x8145), 2);
  EXPECT_EQ(c.slotOf(0x8146), 0) << "then the next age";
  EXPECT_EQ(c.slotOf(0x8147), kFuzSlotMissing);
  EXPECT_EQ(c.font.Entry(0)->code, 0x8146u);
  FuzDrawInfo info;
  EXPECT_EQ(c.font.GetDrawInfo(0x8140, 0, &info), -1) << "the slot belongs to another code now";
  EXPECT_EQ(c.font.GetDrawInfo(0x8146, 0, &info), 0);

  // A narrower slot is passed over by a wider glyph.
  FfuDocument doc;
  doc.cellWidth = doc.cellHeight = 10;
  doc.glyphs.push_back(ffuSolidGlyph(0x8140, 4, 10, 15));
  doc.glyphs.push_back(ffuSolidGlyph(0x8141, 9, 10, 15));
  doc.glyphs.push_back(ffuSolidGlyph(0x8142, 9, 10, 15));
  const std::vector<uint8_t> mixed = writeFfu(doc);
  Cache m(mixed, 15, 11, 1, false);
  ASSERT_EQ(m.slotOf(0x8140), 0);  // 5 wide
  ASSERT_EQ(m.slotOf(0x8141), 1);  // 10 wide
  m.font.AgeEntries();
  m.font.AgeEntries();
  m.font.AgeEntries();
  // Both entries are at age 0 and slot 0 has the lower index, but its 5 texels cannot hold the 10
  // this glyph needs.
  EXPECT_EQ(m.slotOf(0x8142), 1);
}

TEST(FuzFont, AnAtlasIsMappedOnceAFrameAndAFailedMappingDrawsNothing) {
  Cache c(wideFont(5, 9), 64, 64, 1, false);
  for (int i = 0; i < 4; ++i) c.slotOf(0x8140 + i);
  EXPECT_EQ(c.locks, 1);
  c.font.UnlockAtlases();
  EXPECT_EQ(c.unlocks, 1);
  c.font.UnlockAtlases();
  EXPECT_EQ(c.unlocks, 1) << "nothing mapped, nothing unmapped";
  c.slotOf(0x8140);
  EXPECT_EQ(c.locks, 1) << "hits map nothing";

  c.failLocks = true;
  // The slot is cut before the mapping is tried: with four 10-wide slots in the row, this takes
  // texels 40 to 49 as slot 4 and then drops it. The retry finds 50 to 59 free in the 64-wide row
  // and becomes slot 5.
  EXPECT_EQ(c.slotOf(0x8144), kFuzSlotMissing);
  c.failLocks = false;
  FuzDrawInfo info;
  EXPECT_EQ(c.font.GetDrawInfoByCode(0x8144, &info), -1) << "the slot was never drawn into";
  EXPECT_EQ(c.slotOf(0x8144), 5) << "row space is cut before the dropped slot is reused";
  EXPECT_EQ(c.font.GetDrawInfoByCode(0x8144, &info), 0);
}

TEST(FuzFont, TheHalfWidthTextureIsAPowerOfTwoAtLeast128High) {
  Cache c(smallFont(), 64, 64, 1);
  // Three glyphs of 6 + 1 take 21 of 64 texels, one row of 11, which is raised to the minimum of
  // 128.
  EXPECT_EQ(c.halfHeight, 128) << "one short row";
  EXPECT_TRUE(c.font.HasHalf());
  EXPECT_EQ(c.font.HalfCount(), 3);
  EXPECT_EQ(c.font.HalfMaxWidth(), 6);
  EXPECT_EQ(c.font.HalfGlyph('B').x, 7);
  FuzDrawInfo info;
  EXPECT_EQ(c.font.GetDrawInfo('B', kFuzSlotHalf, &info), 1) << "the id BuildHalf was given";
  EXPECT_EQ(info.x, 7);
  EXPECT_EQ(info.w, 6);
  EXPECT_EQ(info.h, 10);
  EXPECT_EQ(info.texH, 128);
  EXPECT_EQ(c.pixel(kFuzHalfAtlas, 7, 0), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(c.font.GetDrawInfo('z', kFuzSlotHalf, &info), -1);

  // 200 single-byte glyphs 20 wide in rows of 64: three a row, 67 rows of 21 = 1407 -> 2048.
  FfuDocument doc;
  doc.cellWidth = doc.cellHeight = 20;
  for (uint32_t b = 0x20; b < 0x20 + 200; ++b) doc.glyphs.push_back(ffuSolidGlyph(b, 20, 20, 8));
  CFuzFont tall;
  const std::vector<uint8_t> tallFile = writeFfu(doc);
  ASSERT_EQ(tall.Open(tallFile.data(), tallFile.size()), 0);
  tall.SetAtlas(64, 64, 32, 1);
  EXPECT_EQ(tall.MeasureHalf(64, 32), 2048);
  EXPECT_EQ(tall.MeasureHalf(20, 32), 0) << "a glyph wider than a row";

  Cache none(wideFont(2, 9), 64, 64, 1);
  EXPECT_EQ(none.halfHeight, 0) << "no single-byte glyphs";
  EXPECT_FALSE(none.font.HasHalf());
}

TEST(FuzFont, TrimmedFontsDrawTheirVisibleBand) {
  Cache c(smallFont(false, 2, 8), 64, 64, 1);
  // Trims are rows of the cell: the band runs from 2 up to 8, giving a line height of 8 - 2 = 6.
  // Slot 0 sits at y 0, so info.y below is the top trim itself.
  EXPECT_EQ(c.font.LineHeight(), 6);
  ASSERT_EQ(c.slotOf(0x82A0), 0);
  FuzDrawInfo info;
  EXPECT_EQ(c.font.GetDrawInfo(0x82A0, 0, &info), 0);
  EXPECT_EQ(info.y, 2);
  EXPECT_EQ(info.h, 6);
  EXPECT_EQ(c.font.GetDrawInfo('A', kFuzSlotHalf, &info), 1);
  EXPECT_EQ(info.h, 6);
  EXPECT_FLOAT_EQ(c.font.TrimRatio(12.0f), 4.0f) << "12 x top 2 / band 6";
  float w = 0, h = 0;
  c.font.TrimSize(6.0f, 10.0f, 10.0f, &w, &h);
  EXPECT_FLOAT_EQ(h, 10.0f) << "6 x 10 / band 6";
  EXPECT_FLOAT_EQ(w, 10.0f);
  c.font.SetTrimEnable(false);
  EXPECT_EQ(c.font.LineHeight(), 10);
  Cache bad(smallFont(false, 8, 2), 64, 64, 1);
  EXPECT_EQ(bad.font.LineHeight(), 10) << "a band whose bottom is above its top is not used";
  EXPECT_FLOAT_EQ(bad.font.TrimRatio(12.0f), 0.0f);
  bad.font.TrimSize(6.0f, 10.0f, 10.0f, &w, &h);
  // With an unusable band the ratio is 0 and the size 1 x 1, fixed answers that do not depend on
  // the band's height of 2 - 8 = -6.
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(1.0f, 1.0f));
}

TEST(FuzFont, HeaderValuesAndAFewerAtlasesRestartTheCache) {
  CFuzFont closed;
  EXPECT_EQ(closed.PixelEncoding(), 6);
  EXPECT_EQ(closed.Value11(), 3);
  EXPECT_EQ(closed.TextEncoding(), 4);
  Cache c(smallFont(false, 2, 8), 22, 22, 3, false);
  EXPECT_EQ(c.font.PixelEncoding(), 3);
  EXPECT_EQ(c.font.TextEncoding(), 0);
  EXPECT_EQ(c.font.RangeCount(), 2);
  EXPECT_EQ(std::make_pair(c.font.TopTrim(), c.font.BottomTrim()), std::make_pair(2, 8));

  // Two 10-wide glyphs a row, two rows an atlas: the fifth glyph lands in atlas 1.
  for (uint32_t code : {0x82A0u, 0x82A1u, 0x82A2u, 0x41u, 0x42u}) ASSERT_GE(c.slotOf(code), 0);
  EXPECT_EQ(c.font.Entry(4)->atlas, 1);
  EXPECT_FALSE(c.font.LowerAtlasCount(3));
  EXPECT_FALSE(c.font.LowerAtlasCount(0));
  const int32_t capacity = c.font.Capacity();
  ASSERT_TRUE(c.font.LowerAtlasCount(1));
  EXPECT_EQ(c.font.AtlasCount(), 1);
  EXPECT_EQ(c.font.Capacity(), capacity / 3);
  EXPECT_EQ(c.font.EntriesInUse(), 0) << "entries of the atlases given up are gone";
  for (uint32_t code : {0x82A0u, 0x82A1u, 0x82A2u, 0x41u}) EXPECT_GE(c.slotOf(code), 0);
  EXPECT_EQ(c.font.Entry(3)->atlas, 0);
  EXPECT_EQ(c.slotOf('B'), kFuzSlotMissing) << "one atlas holds four, all used this frame";

  EXPECT_EQ(c.font.ReleaseCodeEntry(0x82A1), c.font.Entry(1));
  EXPECT_EQ(c.font.ReleaseCodeEntry(0x9999), nullptr);
  // The buffer belongs to the caller; the font hands back the pointer and lets go of it, after
  // which lookups have nowhere to record a glyph.
  EXPECT_EQ(c.font.ForgetEntryBuffer(), c.entries.data());
  EXPECT_EQ(c.font.EntryBuffer(), nullptr);
  EXPECT_EQ(c.slotOf(0x82A0), kFuzSlotMissing) << "no cache without its entries";
}

TEST(FuzFont, FontsThatCannotBeRasterisedDrawNothingAndCapacitiesStayBounded) {
  std::vector<uint8_t> file = smallFont();
  // Byte 8 is the pixel encoding; Open accepts the value and the refusal comes at lookup.
  file[8] = 5;  // run-length pixels: not for RGBA atlases
  Cache c(file, 64, 64, 1, false);
  ASSERT_EQ(c.opened, 0);
  EXPECT_EQ(c.slotOf(0x82A0), kFuzSlotMissing);
  EXPECT_EQ(c.slotOf(0x82A0), kFuzSlotMissing) << "no hit on a slot that was never drawn";

  CFuzFont f;
  const std::vector<uint8_t> small = smallFont();
  ASSERT_EQ(f.Open(small.data(), small.size()), 0);
  // 512 / 11 = 46, so an atlas allows 47 x 46 = 2162 entries, and eight allow 17296. Further down,
  // a count of 0 is raised to 1, and a width out of range gives 0.
  EXPECT_EQ(f.SetAtlas(512, 512, 32, 12), (512 / 11 + 1) * (512 / 11) * 8) << "count clamped to 8";
  EXPECT_EQ(f.AtlasCount(), 8);
  EXPECT_EQ(f.SetAtlas(512, 512, 32, 0), (512 / 11 + 1) * (512 / 11));
  EXPECT_EQ(f.SetAtlas(-5, 512, 32, 1), 0);
  EXPECT_EQ(f.SetAtlas(70000, 512, 32, 1), 0);
  f.SetAtlas(110, 110, 32, 1);
  EXPECT_EQ(f.AtlasCountFor(100), 1);
  // A 110 x 110 atlas holds 10 x 10 = 100 cells. 175 glyphs leave 75 over, which earns a second
  // atlas; 174 leave 74 and stay with one.
  EXPECT_EQ(f.AtlasCountFor(100 + 75), 2) << "a remainder of three quarters adds an atlas";
  EXPECT_EQ(f.AtlasCountFor(100 + 74), 1);
  CFuzFont closed;
  EXPECT_EQ(closed.EntryBufferSize(), 0u);
  int32_t slot = 0, width = 0;
  EXPECT_EQ(closed.Lookup('A', &slot, &width), -1);
}

}  // namespace
