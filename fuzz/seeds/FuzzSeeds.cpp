// Writes the seed corpus of every fuzz target: valid inputs made by the project's own writers (and,
// for the text formats, the texts the program itself reads), so a run starts from the shapes the
// readers accept instead of from nothing. Run by the build: fuzz_seeds OUT_DIR TARGET...; writes
// OUT_DIR/TARGET/NAME for each target and fails when a target has no seeds here.

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "At9Writer.h"
#include "ByteWriter.h"
#include "base/Log.h"
#include "Cl3Writer.h"
#include "CwdWriter.h"
#include "FaceAnimeWriter.h"
#include "FfuWriter.h"
#include "GbnWriter.h"
#include "GstWriter.h"
#include "HuffmanEncoder.h"
#include "MaWriter.h"
#include "Ism2Writer.h"
#include "Mgp2Writer.h"
#include "MovieWriter.h"
#include "PackWriter.h"
#include "PortraitFaceWriter.h"
#include "PortraitMotionWriter.h"
#include "SampleDatabase.h"
#include "SampleDungeon.h"
#include "SampleUnits.h"
#include "SdhWriter.h"
#include "SlotFileWriter.h"
#include "DbTableWriter.h"
#include "SoundTableWriter.h"
#include "SsaWriter.h"
#include "SampleEvent.h"
#include "Stcm2Assembler.h"
#include "SystemTextDocument.h"
#include "TiTableWriter.h"
#include "TidWriter.h"
#include "XactWriter.h"
#include "anim2d/ma/MawData.h"
#include "graphics/texture/DxtCodec.h"
#include "middleware/pack/PackPath.h"
#include "graphics/texture/GlyphConvert.h"
#include "graphics/texture/Tid.h"
#include "database/tables/DbTableDefs.h"
#include "platform/movie/Asf.h"
#include "platform/os/CodePage.h"
#include "platform/os/Md5.h"
#include "runtime/save/SlotFile.h"
#include "runtime/settings/IniDocument.h"
#include "script/vm/Stcm2Image.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Some seeds are made by trying (a text without a code page 932 form is skipped): no log lines.
void quiet(qv::LogLevel, const char*, void*) {}
using Seeds = std::map<std::string, Bytes>;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Inputs of targets that read their choices with FuzzedDataProvider: raw bytes are taken from the
// front, numbers from the back, the first number from the very last bytes, most significant first.
class ProviderInput {
 public:
  void bytes(const Bytes& b) { front_.insert(front_.end(), b.begin(), b.end()); }
  // A value for ConsumeIntegralInRange(min, max): as many bytes as the range needs.
  void number(uint64_t value, uint64_t min, uint64_t max) {
    const uint64_t range = max - min, v = value - min;
    int count = 0;
    for (int shift = 0; shift < 64 && (range >> shift) != 0; shift += 8) ++count;
    for (int i = count - 1; i >= 0; --i) back_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void flag(bool value) { number(value ? 1 : 0, 0, 255); }
  Bytes take() const {
    Bytes out = front_;
    out.insert(out.end(), back_.rbegin(), back_.rend());
    return out;
  }
  size_t backSize() const { return back_.size(); }

 private:
  Bytes front_;
  Bytes back_;  // in the order the target reads them
};

qvtools::TidWriterImage tidImage(const char* name, uint32_t w, uint32_t h, uint32_t bits, Bytes data) {
  qvtools::TidWriterImage image;
  image.name = name;
  image.width = w;
  image.height = h;
  image.bitDepth = bits;
  image.data = std::move(data);
  return image;
}

Bytes rgbaGradient(uint32_t w, uint32_t h) {
  Bytes out;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) out.insert(out.end(), {uint8_t(x * 16), uint8_t(y * 16), 0x80, 0xFF});
  return out;
}

// The byte-order mark only: the words are little-endian either way.
char markOf(qv::Endian endian) { return endian == qv::Endian::Big ? 'B' : 'L'; }

qvtools::GbnDocument itemTable(qv::Endian endian) {
  qvtools::GbnDocument d;
  d.byteOrder = markOf(endian);
  d.fields = {{5, 0}, {0, 4}, {2, 8}, {3, 12}};
  d.records = {{"Potion", 50, 1, 7u}, {"Ether", -5, 2, 0xFFFFFFFFu}, {"", 0, 0, 0u}};
  return d;
}

Bytes gst(qv::Endian endian) {
  qvtools::GstDocument d;
  d.byteOrder = markOf(endian);
  d.entries = {{"IDS_YES", 1, "Yes"}, {"IDS_NO", 2, "No"}, {"IDS_LINES", 3, "two\nlines"}};
  return qvtools::writeGst(d);
}

Bytes cl3(qv::Endian endian) {
  qvtools::Cl3Document d;
  d.endian = endian;
  d.version = 3;
  d.members.push_back({"text/a.gst", 1, gst(endian), {{1, 0}}, std::nullopt});
  d.members.push_back({"data/b.gbn", 2, qvtools::writeGbn(itemTable(endian)), {}, std::nullopt});
  d.members.push_back({"empty", 3, {}, {{0, 1}, {1, 2}}, std::nullopt});
  return qvtools::writeCl3(d);
}

void tidSeeds(Seeds& s) {
  for (qv::Endian endian : {qv::Endian::Little, qv::Endian::Big}) {
    qvtools::TidDocument d;
    d.endian = endian;
    d.images.push_back(tidImage("rgba", 8, 8, 32, rgbaGradient(8, 8)));
    s[endian == qv::Endian::Big ? "rgba32_big.tid" : "rgba32.tid"] = qvtools::writeTid(d);
  }
  qvtools::TidDocument swizzled;
  swizzled.swizzled = true;
  swizzled.argb = true;
  const Bytes texels = rgbaGradient(8, 8);
  swizzled.images.push_back(tidImage("swz", 8, 8, 32, qvtools::swizzleTexels(texels.data(), 8, 8, 4)));
  s["swizzled.tid"] = qvtools::writeTid(swizzled);

  qvtools::TidDocument paletted;
  for (int i = 0; i < 16; ++i) paletted.palette.insert(paletted.palette.end(), {uint8_t(i * 16), 0, 0, 0xFF});
  paletted.images.push_back(tidImage("pal4", 4, 2, 4, {0x10, 0x32, 0x54, 0x76}));
  s["palette4.tid"] = qvtools::writeTid(paletted);

  for (int32_t format : {kTidDxt1, kTidDxt5}) {
    qvtools::TidDocument dxt;
    dxt.extended = true;
    const Bytes rgba = rgbaGradient(8, 8);
    Bytes blocks(format == kTidDxt1 ? 32 : 64);
    uint32_t size = 0;
    const int rc = format == kTidDxt1 ? texFastDxt1(rgba.data(), blocks.data(), 8, 8, &size)
                                      : texFastDxt5(rgba.data(), blocks.data(), 8, 8, &size);
    if (rc < 0) continue;
    blocks.resize(size);
    qvtools::TidWriterImage image = tidImage("dxt", 8, 8, 0, blocks);
    image.pixelFormatFlags = kTidPfDxt;
    image.fourCC = format == kTidDxt1 ? tidFourCC('D', 'X', 'T', '1') : tidFourCC('D', 'X', 'T', '5');
    dxt.images.push_back(image);
    s[format == kTidDxt1 ? "dxt1.tid" : "dxt5.tid"] = qvtools::writeTid(dxt);
  }
}

Bytes glyphSeed(int group, int mode, uint16_t width, uint16_t rows, const Bytes& glyph, uint8_t flags) {
  qvtools::ByteWriter w;
  w.u8(static_cast<uint8_t>(group));
  w.u8(static_cast<uint8_t>(mode));
  w.u16(width);
  w.u16(rows);
  w.u16(static_cast<uint16_t>(glyph.size()));
  w.u8(flags);
  w.u8(0);   // background
  w.u8(0);   // channel order
  w.u16(160);  // target pitch
  w.u8(2);   // x / 2
  w.u8(2);   // y / 2
  w.u16(width);
  w.u16(rows);
  w.zeros(1);
  Bytes out = w.take();
  out.insert(out.end(), glyph.begin(), glyph.end());
  return out;
}

// A pack whose data file 0 holds "f0" .. "f7", stored and coded, as the pack targets expect.
qvtools::PackWriter eightFiles() {
  qvtools::PackWriter writer;
  for (int i = 0; i < 8; ++i) {
    Bytes bytes;
    for (int k = 0; k < 40 * (i + 1); ++k) bytes.push_back(static_cast<uint8_t>(i % 2 == 0 ? k % 7 : k * 37));
    writer.addFile("f" + std::to_string(i), bytes.data(), bytes.size(),
                   i % 3 == 0 ? qvtools::PackCoding::Huffman : qvtools::PackCoding::Auto);
  }
  return writer;
}

std::string iniText() {
  IniDocument doc(true, false, false);
  doc.SetValue(L"GRAPHICS", L"Width", L"1280");
  doc.SetValue(L"GRAPHICS", L"Height", L"720");
  doc.SetValue(L"GRAPHICS", L"FullScreen", L"0");
  doc.SetValue(L"SYSTEM", L"LanguageText", L"1");
  doc.SetValue(L"KEYBOARD", L"Circle", L"1,44,0,0");
  std::string out;
  doc.Save(out, false);
  return "; settings\n" + out;
}

// Small fonts: single-byte glyphs for the half-width texture and two-byte ones for the cache (more
// than the fuzz target's atlases hold), in both text encodings, with a palette and a trim band.
void ffuSeeds(Seeds& s) {
  for (int variant = 0; variant < 3; ++variant) {
    qvtools::FfuDocument doc;
    doc.cellWidth = 12;
    doc.cellHeight = 14;
    doc.textEncoding = variant == 1 ? 1 : 0;
    if (variant == 2) {
      doc.palette = true;
      doc.palettes[0][15][0] = 200;
      doc.palettes[0][15][3] = 255;
      doc.topTrim = 2;
      doc.bottomTrim = 12;
    }
    for (uint32_t c = 'A'; c <= 'H'; ++c) doc.glyphs.push_back(qvtools::ffuSolidGlyph(c, 7, 12, 15));
    const uint32_t wide = variant == 1 ? 0xE38182 : 0x82A0;
    for (uint32_t i = 0; i < 40; ++i)
      doc.glyphs.push_back(qvtools::ffuSolidGlyph(wide + i, static_cast<uint8_t>(6 + i % 7), 14, 9));
    s[variant == 0 ? "sjis.ffu" : variant == 1 ? "utf8.ffu" : "palette_trim.ffu"] = qvtools::writeFfu(doc);
  }
  // Damaged glyphs the reader refuses alone, and damaged records no code reaches: a glyph whose bitmap
  // or record lies outside the file, a glyph table past the end, a second range behind one with the
  // same first code, a range out of order.
  const std::vector<uint8_t>& base = s["sjis.ffu"];
  const uint32_t ranges = qv::loadU32(&base[20], qv::Endian::Little);
  const uint32_t glyphs = qv::loadU32(&base[24], qv::Endian::Little);
  const auto damaged = [&](const char* name, std::initializer_list<std::pair<size_t, uint32_t>> words,
                           uint16_t secondGlyph) {
    std::vector<uint8_t> bytes = base;
    for (const auto& [at, value] : words) qvtools::patchU32(bytes, at, value);
    if (secondGlyph != 0) {
      bytes[ranges + 12 + 8] = static_cast<uint8_t>(secondGlyph);
      bytes[ranges + 12 + 9] = static_cast<uint8_t>(secondGlyph >> 8);
    }
    s[name] = bytes;
  };
  damaged("damaged_bitmap.ffu", {{glyphs + 8 * 10 + 4, 0xFFFF0000u}}, 0);
  damaged("damaged_record.ffu", {}, 0x7000);
  damaged("damaged_glyph_table.ffu", {{24, static_cast<uint32_t>(base.size())}}, 0);
  damaged("unreached_shared_first.ffu", {{ranges + 12, 'A'}, {ranges + 16, 'B'}}, 0x7000);
  damaged("unreached_out_of_order.ffu", {{ranges + 12, 0x20}, {ranges + 16, 0x21}}, 0x7000);
}


// Scripts for the script targets. Code comes first so an image's body starts at "main".
const char* const kLoopScript = R"(
.export main main
.export n n
main:
    local 0, 1
    set L0, 3
again:
    addto n, 1
    mul n, n, L0
    yield
    jump @again
.data n int = 0
)";

const char* const kThreadScript = R"(
.export main main
.export child child
.export r r
main:
    thread r[0]
    spawn @child, minus1, r[1]
    setvar r[1], 2, 77
    getvar r[1], 2, r[2]
    yield
    kill r[1]
    return
child:
    addto r[3], 1
    yield
    jump @child
.data r int = 0, 0, 0, 0
.data minus1 int = -1
)";

const char* const kMixedScript = R"(
.export main main
.export "two words" table
.export table table
.resource tex "chara/face.tid"
main:
    local 1, 4
    set L0[2], fl
    add table[1][1], table[L0], T3
    call sub table[P0], @@msg, $tex
    spawn @sub, 3, T0
    return
sub:
    iff P0, 2, fl[1], @done
    addto P0, 1
done:
    return
.data table int row 2 = 1, -2, 3, 0x7fffffff
.data fl float = 0.1, -0, 1e+20, 0x7fc00001
.text msg "hi\x82\xa0\n" 12
.align 8
.bytes 01 02 03
)";

const char* const kBigEndianScript = R"(
.endian B
.export main main
.export v v
main:
    sub v[1], v[0], 7
    shl v[2], v[1], 2
    return
.data v int = 40, 0, 0
)";

// A global exported under two names beside a resource table, whose header reads as a call into the
// file header (type 1 is the call flag, row length 2 the target): the image loads, and no label can
// name that target.
const char* const kCallIntoHeaderScript = R"(
.export main main
.export "two words" table
.export table table
.resource tex "chara/face.tid"
main:
    return
.data table float row 2 = 1, 2, 3, 4
)";

// A global that reads as a call to the unexported instruction at 96, which calls into the header;
// the export table's unread words are set and the global's spare word too.
const char* const kOddTablesScript = R"(
.export_table exports 3
main:
    return
.data h float row 96 = 1, 2, 3, 4
.bytes 01 00 00 00 0a 00 00 00 00 00 00 00 10 00 00 00
.data g 2130706688 spare 3735928559 = 1, 2
exports:
.bytes 05 00 00 00 6d 61 69 6e 00 00 00 00 00 00 00 00
.bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
.bytes 00 00 00 00 30 00 00 00 00 00 00 00 68 00 00 00
.bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
.bytes 00 00 00 00 00 00 00 00 00 00 00 00 40 00 00 00
.bytes 00 00 00 00 67 00 00 00 00 00 00 00 00 00 00 00
.bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
.bytes 00 00 00 00 70 00 00 00
)";

Bytes assemble(const char* source) {
  Bytes out;
  std::string error;
  if (!qvtools::stcm2Assemble(source, out, error)) {
    std::fprintf(stderr, "fuzz_seeds: a seed script does not assemble: %s\n", error.c_str());
    out.clear();
  }
  return out;
}

void addIfAny(Seeds& s, const std::string& name, Bytes bytes) {
  if (!bytes.empty()) s[name] = std::move(bytes);
}

// A loop script and a helper member linked to it, as event containers hold them.
Bytes scriptContainer(qv::Endian endian) {
  qvtools::Cl3Document d;
  d.endian = endian;
  d.members.push_back({"event/main.stcm2", 0, assemble(kLoopScript), {{1, 0}}, std::nullopt});
  d.members.push_back({"event/helper.stcm2", 1, assemble(kThreadScript), {}, std::nullopt});
  return qvtools::writeCl3(d);
}

// Two triangles over four positions, with per-vertex shades.
qvtools::Mgp2Document mgp2Quad(uint16_t shading) {
  qvtools::Mgp2Document d;
  d.meshes.push_back({"parts/wall.mgp", 0, 2, shading});
  d.meshes.push_back({"parts/door.mgp", 1, 1, 0});
  d.positions = {0, 0, 1, 10, 0, 2, 0, 10, 3, 10, 10, 4};
  d.vertexShades = {0.1f, 0.2f, 0.3f, 0.4f};
  const uint16_t corners[2][3] = {{0, 1, 2}, {2, 1, 3}};
  for (const auto& c : corners) {
    qvtools::Mgp2WriterTriangle t;
    for (int j = 0; j < 3; ++j) {
      t.corners[j] = c[j];
      t.uv[j][0] = 0.25f * static_cast<float>(j);
      t.colour[j][1] = 0.5f;
      t.normal[j][2] = 1.0f;
    }
    d.triangles.push_back(t);
  }
  return d;
}

Bytes tiTable(bool big, std::vector<std::string> names) {
  qvtools::TiTableDocument d;
  d.bigEndian = big;
  d.entryNames = std::move(names);
  return qvtools::writeTiTable(d);
}

void cl3UploadSeeds(Seeds& s) {
  // First byte even: the rest is the container as it stands.
  const auto raw = [](const qvtools::Cl3Document& d) {
    Bytes out{0};
    const Bytes image = qvtools::writeCl3(d);
    out.insert(out.end(), image.begin(), image.end());
    return out;
  };
  qvtools::Cl3Document geometry;
  geometry.members.push_back({"room/walls.mgp2", 0, qvtools::writeMgp2(mgp2Quad(2)), {{1, 0}, {1, 1}}, std::nullopt});
  geometry.members.push_back({"room/tex.til", 1, tiTable(false, {"tex/wall.tid", "tex/door.tid"}), {}, std::nullopt});
  s["mgp2_til"] = raw(geometry);

  qvtools::Cl3Document tables;
  tables.endian = qv::Endian::Big;
  tables.members.push_back({"a.tib", 0, tiTable(true, {"s0", "s1", "s2"}), {{1, 0}, {1, 2}}, std::nullopt});
  tables.members.push_back({"b.til", 1, tiTable(false, {"x"}), {}, std::nullopt});
  tables.members.push_back({"c.mgp2", 2, qvtools::writeMgp2(mgp2Quad(1)), {{0, 1}}, std::nullopt});
  s["tables_big"] = raw(tables);

  qvtools::Cl3Document mixed;
  mixed.members.push_back({"m.mgp2", 0, qvtools::writeMgp2(mgp2Quad(0)), {}, std::nullopt});
  mixed.members.push_back({"script.stcm2", 1, assemble(kLoopScript), {}, std::nullopt});
  mixed.members.push_back({"empty.mgp2", 2, qvtools::writeMgp2({}), {}, std::nullopt});
  s["mixed"] = raw(mixed);

  // Near-valid: a triangle count past the triangles written.
  Bytes damaged = qvtools::writeMgp2(mgp2Quad(2));
  qvtools::patchU32(damaged, qvtools::kMgp2TriangleCountAt, 9);
  qvtools::Cl3Document bad;
  bad.members.push_back({"bad.mgp2", 0, damaged, {{0, 5}}, std::nullopt});
  s["mgp2_count_past_end"] = raw(bad);

  // First byte odd: members described by the provider's bytes (and numbers from the end).
  Bytes described{1};
  for (int i = 0; i < 48; ++i) described.push_back(static_cast<uint8_t>(i * 29 + 3));
  s["described"] = described;
}

// Cue tables as the fuzz target cuts them: two 16-bit sizes (index, digest list), then the three
// files. The target's index is at most 65535 bytes, so the banks are ones whose digests start low.
Bytes cueInput(const qvtools::CueTableFiles& f, size_t indexBytes, size_t namesBytes) {
  Bytes out{static_cast<uint8_t>(indexBytes >> 8), static_cast<uint8_t>(indexBytes),
            static_cast<uint8_t>(f.hashList.size() >> 8), static_cast<uint8_t>(f.hashList.size())};
  out.insert(out.end(), f.hashIndex.begin(), f.hashIndex.begin() + static_cast<std::ptrdiff_t>(indexBytes));
  out.insert(out.end(), f.hashList.begin(), f.hashList.end());
  out.insert(out.end(), f.wavNameList.begin(), f.wavNameList.begin() + static_cast<std::ptrdiff_t>(namesBytes));
  return out;
}

void cueTableSeeds(Seeds& s) {
  std::vector<qvtools::CueTableBank> banks;
  for (int i = 0; banks.size() < 4 && i < 1000; ++i) {
    const std::vector<std::string> cues = {"se_" + std::to_string(i), "se_long_" + std::to_string(i), "voice"};
    Bytes bank = qvtools::writeStandInAcb("Bank" + std::to_string(i), cues);
    if (platform::os::md5(bank.data(), bank.size())[0] < 0x20) banks.push_back({std::move(bank), cues});
  }
  const qvtools::CueTableFiles files = qvtools::writeCueTables(banks);
  const size_t index = 2 * 0x2000;  // every prefix below 0x2000
  if (files.hashIndex.size() < index) return;
  s["four_banks"] = cueInput(files, index, files.wavNameList.size());
  const qvtools::CueTableFiles one = qvtools::writeCueTables({banks.front()});
  s["one_bank"] = cueInput(one, index, one.wavNameList.size());
  // Near-valid: the index stops short of the digests and the last name is cut.
  s["short_index"] = cueInput(files, 64, files.wavNameList.size() - 10);
}

Bytes lipSync(int frames, float rate, bool damaged) {
  qvtools::LipSyncDocument d;
  d.title = "v" + std::to_string(frames);
  d.speaker = "hero";
  d.rate = rate;
  d.startTime[1] = 12;
  d.note = "note";
  for (int f = 0; f < frames; ++f) {
    qvtools::LipSyncFrame frame;
    frame.shape = static_cast<qvtools::LipShape>(f % 6);
    frame.level = 37 * f;
    if (damaged && f == frames / 2) frame.shapeText = "  X";
    d.frames.push_back(frame);
  }
  if (damaged) d.declaredCount = frames + 5;
  return text(qvtools::writeLipSync(d));
}

// The slot's files as the save slot target reads them: a mask of the present files (slot file, data
// file, their pending copies), then each as a 16-bit length and its bytes.
Bytes slotFiles(const std::vector<std::pair<int, Bytes>>& files) {
  Bytes out{0};
  for (const auto& [which, bytes] : files) {
    out[0] = static_cast<uint8_t>(out[0] | 1 << which);
    out.push_back(static_cast<uint8_t>(bytes.size()));
    out.push_back(static_cast<uint8_t>(bytes.size() >> 8));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

Bytes slotInfo(const char* title, uint8_t summary) {
  qvtools::SlotInfoSpec spec;
  spec.title = title;
  spec.subtitle = "Chapter 2";
  spec.detail = {summary, 1, 2, 3};
  spec.year = 2025;
  spec.month = 6;
  spec.day = 30;
  spec.hour = 23;
  spec.minute = 59;
  return qvtools::writeSlotInfo(spec);
}

void saveSlotSeeds(Seeds& s) {
  const Bytes data = qvtools::writeSequencedImage(7, 600), newer = qvtools::writeSequencedImage(8, 640);
  const Bytes slot = qvtools::writeSlotFile(slotInfo("Harbour", 0), data);
  const Bytes pending = qvtools::writeSlotFile(slotInfo("Harbour", 1), newer, 2);
  s["pair"] = slotFiles({{0, slot}, {1, data}});
  s["version0"] = slotFiles({{0, qvtools::writeSlotFile(slotInfo("Old", 0), data, 0)}, {1, data}});
  s["pending_pair"] = slotFiles({{0, slot}, {1, data}, {2, pending}, {3, newer}});
  s["pending_slot_only"] = slotFiles({{0, slot}, {1, data}, {2, pending}});
  // Near-valid: the data file no longer matches its digest.
  Bytes changed = data;
  changed[100] ^= 0x5A;
  s["data_changed"] = slotFiles({{0, slot}, {1, changed}});
}

void slotFileSeeds(Seeds& s) {
  const auto joined = [](Bytes slot, const Bytes& data) {
    slot.insert(slot.end(), data.begin(), data.end());
    return slot;
  };
  const Bytes data = qvtools::writeSequencedImage(3, 256);
  s["v1"] = joined(qvtools::writeSlotFile(slotInfo("Harbour", 0), data), data);
  s["v0"] = joined(qvtools::writeSlotFile(slotInfo("Old save", 0), data, 0), data);
  s["v2_empty_data"] = qvtools::writeSlotFile(slotInfo("Newer", 1), {}, 2);
  qvtools::SlotInfoSpec full;
  full.title = std::string(200, 'T');
  full.subtitle = std::string(200, 'S');
  full.detail = Bytes(512, 'd');
  full.iconPath = std::string(200, 'p');
  s["long_texts"] = joined(qvtools::writeSlotFile(qvtools::writeSlotInfo(full), data), data);
  // Near-valid: one byte of the digest changed.
  Bytes damaged = joined(qvtools::writeSlotFile(slotInfo("Harbour", 0), data), data);
  damaged[8] ^= 0xFF;
  s["digest_changed"] = damaged;
}

// MA pictures the program uses although they point outside the data where nothing reads: tables of no
// records with far offsets, and texture pairs in the global and a bone's motion set.
Bytes maUnreadOffsets() {
  qvtools::MaWriterDocument d;
  d.textures.push_back({"face.png", 256, 256});
  qvtools::MaWriterGroup g;
  g.layers.push_back(qvtools::maGridLayer("grid", 2, 2, 64, 64));
  qvtools::MaWriterLayer empty;
  empty.name = "empty";
  g.layers.push_back(empty);
  d.groups.push_back(g);
  qvtools::MaWriterKey paired;
  paired.value = {0.5f, 0, 0, 0};
  paired.texturePair = std::array<int32_t, 2>{0, 1};
  qvtools::MaWriterMotion motion;
  motion.tracks = {{}, {}, {}, {}, {}, {paired}};
  qvtools::MaWriterMotionSet set;
  set.channels.resize(6);
  set.motions.push_back(motion);
  d.global = set;
  qvtools::MaWriterBone bone;
  bone.motions = set;
  d.bones.push_back(bone);
  Bytes b = qvtools::writeMa(d);
  const uint8_t* data = b.data();
  const auto at = [&](const uint8_t* p) { return static_cast<uint32_t>(p - data); };
  const auto pairKey = [](const uint8_t* s) {
    return s + mawWord(s + mawWord(mawMotionGet(s, 0), 0) + 5 * kMawTrackSize, 0);
  };
  const uint8_t* grid = mawDataFindLayer(data, "grid");
  const uint8_t* none = mawDataFindLayer(data, "empty");
  const uint32_t words[] = {at(none) + 300, at(none) + 312, at(grid) + 324, at(grid) + 376,
                            at(pairKey(mawDataGlobalMotionSet(data))) + 28,
                            at(pairKey(mawBoneMotionSet(data, mawDataGetBone(data, 0)))) + 28};
  for (uint32_t w : words) qvtools::patchU32(b, w, 0xFFFFFF00u);
  return b;
}

// A type-3 part's child chunk, which is skipped unread: of size 0 before more chunks, and as the last
// chunk of a file cut right after its count (refused: skipping it runs past the end).
void ssaChildChunkSeeds(Seeds& s) {
  qvtools::SsaWriterDocument d;
  d.frameCount = 10;
  d.parts.push_back(qvtools::ssaWriterRoot());
  d.parts.push_back(qvtools::ssaWriterPart("top", 0, -1, {0, 0, 16, 16}, 0, 0));
  d.parts.push_back(qvtools::ssaWriterPart("next", 1, -1, {0, 0, 16, 16}, 0, 0));
  d.parts[1].type = 3;
  d.parts[1].extra.push_back({"CHID", {}, {}});
  d.parts[1].extra.push_back({"MYID", {7, 0, 0, 0}, {}});
  s["child_chunk_type3.ssa"] = qvtools::writeSsa(d);
  d.parts.pop_back();
  d.parts[1].extra = {{"CHID", {1, 0, 0, 0}, 8u}};
  d.padEnd = false;
  s["child_chunk_cut.ssa"] = qvtools::writeSsa(d);
}

void soundBankSeeds(Seeds& s) {
  // The target supplies the signature from its first byte: 0 settings, 1 sound bank, 2 wave bank.
  const auto kind = [](uint8_t k, const Bytes& file) {
    Bytes out{k};
    if (file.size() > 4) out.insert(out.end(), file.begin() + 4, file.end());
    return out;
  };
  qvtools::XgsDocument settings;
  settings.categories = {{"Global"}, {"Default"}, {"Music"}};
  settings.categories[1].parent = 0;
  settings.categories[2].parent = 0;
  settings.variables = {{"Vol", qvtools::kXactVarPublic, 1, 0, 1}, {"Distance", qvtools::kXactVarCue, 0, 0, 100}};
  settings.curves = {{0, qvtools::kXactParamVolume, {{0, -9600}, {1, 0}}}, {1, qvtools::kXactParamPitch, {{0, 0}, {100, -1200}}}};
  std::vector<uint32_t> codes;
  s["settings"] = kind(0, qvtools::writeXgs(settings, &codes));
  s["settings_empty"] = kind(0, qvtools::writeXgs({}));

  qvtools::XsbDocument bank;
  bank.bankName = "SE";
  bank.waveBanks = {"SE"};
  bank.sounds = {{0, qvtools::kXactUnityVolume, 0, 0, 0, 0, {}, 0}, {1, 150, -200, 1, 0, 2, {}, 3}};
  bank.cues = {{"tone", 0}, {"tone_loop", 1}, {"tone_again", 0}};
  s["sound_bank"] = kind(1, qvtools::writeXsb(bank));
  bank.sounds[1].loopCount = 255;
  bank.sounds[0].curveCodes = codes;
  s["sound_bank_curves"] = kind(1, qvtools::writeXsb(bank));

  qvtools::XwbDocument waves;
  waves.bankName = "SE";
  waves.waves.push_back({"a", 1, 22050, qvtools::sineTone(440, 0.5f, 22050, 64, 1), 0, 0});
  waves.waves.push_back({"b", 2, 48000, qvtools::sineTone(220, 0.3f, 48000, 32, 2), 8, 16});
  s["wave_bank"] = kind(2, qvtools::writeXwb(waves));
  waves.streaming = true;
  waves.withNames = false;
  s["wave_bank_streaming"] = kind(2, qvtools::writeXwb(waves));
}

void ism2Seeds(Seeds& s) {
  for (qv::Endian e : {qv::Endian::Little, qv::Endian::Big}) {
    const std::string order = e == qv::Endian::Big ? "_big" : "_little";
    s["model" + order + ".ism2"] = qvtools::writeIsm2(qvtools::ism2ExampleModel(e));
    s["animation" + order + ".ism2"] = qvtools::writeIsm2(qvtools::ism2ExampleAnimation(e));
    s["mesh" + order + ".ism2"] = qvtools::writeIsm2(qvtools::ism2LargeModel(e, 12));
  }
  // Patches of the writer-made bases: the first byte picks the base, then position (16 bits) and value.
  s["patch_model"] = {0, 0x40, 0x00, 0xFF, 0xFF, 0x7F};
  s["patch_animation_big"] = {3, 0x61, 0x00, 0x09, 0x00, 0x00, 0x80, 0x00, 0x10, 0x00, 0x00};
  // Lists that name one block 250 times over, 4 KiB (a fuzz finding: preparing a larger one took
  // minutes; this one took seconds, where the work budget now refuses it at once).
  s["shared_material_blocks.ism2"] = qvtools::ism2SharedMaterialImage(250);
  // The sample's own unit models: a hero's and a monster's closed body on the unit rig, and a weapon.
  qvtools::writeSampleUnitAssets([&s](const std::string& path, const Bytes& bytes, const std::string&) {
    if (path == "MODEL/CHARA/001/002.ism2") s["hero_body.ism2"] = bytes;
    if (path == "MODEL/CHARA/101/002.ism2") s["monster_body.ism2"] = bytes;
    if (path == "MODEL/WEAPON/001/R_weapon.ism2") s["weapon.ism2"] = bytes;
  });
}

void sdhSeeds(Seeds& s) {
  const auto entry = [](int16_t a, int16_t b, float f = 0, int32_t i1 = 0, int32_t i2 = 0) {
    qvtools::SdhEntry e;
    e.a = a;
    e.b = b;
    e.f1 = f;
    e.f2 = f * 2;
    e.i1 = i1;
    e.i2 = i2;
    return e;
  };
  qvtools::SdhDocument d;
  qvtools::SdhEntry trail = entry(5, 20);
  trail.nameA = "hand";
  trail.nameB = "weapon_tip";
  d.sections = {{1, {entry(60, 20)}}, {2, {entry(40, 5, 50)}}, {3, {entry(10, 0), entry(20, 0)}},
                {4, {entry(12, 30, 0.5f)}}, {5, {trail}}, {6, {entry(10, 1), entry(30, 2)}},
                {7, {entry(4, 3, 0.5f)}}, {8, {entry(7, 0, 0, 11)}}, {9, {entry(10, 0, 0, 4, 9)}}};
  s["all_keys.sdh"] = qvtools::writeSdh(d);
  d.endian = qv::Endian::Little;
  d.marker = 1;
  s["converted_little.sdh"] = qvtools::writeSdh(d);
  qvtools::SdhDocument few;
  few.sections = {{8, {entry(0, 0, 0, 1), entry(30, 0, 0, 2), entry(60, 0, 0, 3)}}, {77, {entry(1, 2)}}};
  s["values.sdh"] = qvtools::writeSdh(few);
  // Near-valid: a count past the entries written.
  few.sections[0].countOverride = 40;
  s["count_past_end.sdh"] = qvtools::writeSdh(few);
  // A patch of the target's own base: three bytes per patch.
  s["patch"] = {0x10, 0x00, 0x7F, 0x23, 0x00, 0x00};
}

void stcm2Seeds(Seeds& s) {
  addIfAny(s, "loop.stcm2", assemble(kLoopScript));
  addIfAny(s, "threads.stcm2", assemble(kThreadScript));
  addIfAny(s, "mixed.stcm2", assemble(kMixedScript));
  addIfAny(s, "big.stcm2", assemble(kBigEndianScript));
  addIfAny(s, "call_into_header.stcm2", assemble(kCallIntoHeaderScript));
  addIfAny(s, "odd_tables.stcm2", assemble(kOddTablesScript));
}

// The body of an image (header and export table cut off), as the VM target wraps it again.
Bytes scriptBody(const char* source) {
  const Bytes image = assemble(source);
  if (image.size() < kStcm2HeaderSize + 4) return {};
  const uint32_t table = qv::loadU32(image.data() + 32, qv::Endian::Little);
  if (table <= kStcm2HeaderSize || table > image.size()) return {};
  return Bytes(image.begin() + kStcm2HeaderSize, image.begin() + table);
}

std::map<std::string, std::function<void(Seeds&)>> makers() {
  std::map<std::string, std::function<void(Seeds&)>> m;
  m["fuzz_achievements"] = [](Seeds& s) {
    s["names.txt"] = text("ACH_FIRST_STEP\nACH_CHAPTER_1\n\nACH_ALL_ITEMS\n");
    s["crlf.txt"] = text("ACH_A\r\nACH_B\r\nACH_A\r\n");
  };
  m["fuzz_addon_info"] = [](Seeds& s) {
    s["full.txt"] = text("001,Extra Pack\r\nGAME\r\nSOUND\r\n;\r\nLine one\r\nLine two\r\n;\r\n");
    s["name_only.txt"] = text("012,Alone");
  };
  m["fuzz_battle_case"] = [](Seeds& s) {
    s["attack.txt"] = text(
        "battle fever\nunit hero party player\nhp 120 120\nparam 3 0x20\nability 82 50\nstatus 7 20 2\n"
        "unit slime enemy boss last\nhp 60 60\nparam 4 10\n"
        "skill group 0 type 0 kind 0 element 1 category 2 hits 2 power 150 althits 1 altpower 80\n"
        "skillstatus 0 -3 60\ncombo 3\naction hero slime:2 slime:1  # twice\n");
    s["heal.txt"] = text(
        "battle\nunit a party player\nhp 40 120\nsp 2 30\n"
        "skill group 0 type 12 kind 4 element 0 category 0 hits 1 power 0 hp 30 hppct sp 5 wait -5\naction a a\n");
  };
  m["fuzz_byte_reader"] = [](Seeds& s) {
    // A table's bytes, then a run of every fixed-size read (steps 0 to 9) in both byte orders.
    const Bytes table = qvtools::writeGbn(itemTable(qv::Endian::Little));
    for (bool big : {false, true}) {
      ProviderInput in;
      in.bytes(table);
      const size_t steps = 40;
      // The size is read over the whole input; its byte count depends on that length.
      size_t sizeBytes = 1;
      while ((table.size() + sizeBytes + 1 + steps) >> (8 * sizeBytes) != 0) ++sizeBytes;
      const uint64_t total = table.size() + sizeBytes + 1 + steps;
      in.number(table.size(), 0, total);
      in.flag(big);
      for (size_t i = 0; i < steps; ++i) in.number(i % 10, 0, 21);
      s[big ? "reads_big" : "reads_little"] = in.take();
    }
  };
  m["fuzz_cl3"] = [](Seeds& s) {
    s["little.cl3"] = cl3(qv::Endian::Little);
    s["big.cl3"] = cl3(qv::Endian::Big);
  };
  m["fuzz_cl3_upload"] = cl3UploadSeeds;
  m["fuzz_cue_tables"] = cueTableSeeds;
  m["fuzz_cwd"] = [](Seeds& s) {
    qvtools::CwdDocument d;
    qvtools::CwdWriterEntry e;
    e.name = "node";
    e.flags = 1;
    e.tracks[0] = {{0, {0, 0, 0}, 0}, {10, {100, 50, 0}, 1}, {20, {0, 0, 0}, 2}};
    e.tracks[3] = {{0, {1, 0, 0}, 0}};
    e.events.push_back({5, 2, qvtools::CwdEventArgs{}.i32(0, 0).i32(4, 1).i32(16, 3)});
    e.events.push_back({6, 5, qvtools::CwdEventArgs{}.i32(0, 0x69).i32(4, 2).i32(12, 4).i32(16, 9).size(64)});
    e.events.push_back({7, 7, qvtools::CwdEventArgs{}.i32(4, 1).f32(36, 8.0f)});
    e.events.push_back({8, 13, qvtools::CwdEventArgs{}.i32(0, 0x31).i32(16, 10).size(40)});
    d.entries.push_back(e);
    s["scene.cwd"] = qvtools::writeCwd(d);
    qvtools::CwdWriterEntry camera;
    camera.kind = 2;
    camera.name = "camera";
    camera.flags = 1 | 8;
    camera.tracks[2] = {{0, {1, 1, 1}, 0}};
    d.entries.push_back(camera);
    d.resources.push_back({"fx/spark.mgp2", 0});
    s["camera.cwd"] = qvtools::writeCwd(d);
    s["empty.cwd"] = qvtools::writeCwd(qvtools::CwdDocument{});
  };
  m["fuzz_ism2"] = ism2Seeds;
  m["fuzz_mgp2"] = [](Seeds& s) {
    qvtools::Mgp2Document d;
    qvtools::Mgp2WriterMesh mesh;
    mesh.triangleCount = 2;
    mesh.shading = 2;
    mesh.scroll = 1;
    mesh.uPeriod = 2.0f;
    d.meshes.push_back(mesh);
    mesh.firstTriangle = 1;
    mesh.triangleCount = 1;
    mesh.kind = 2;
    mesh.blend = 1;
    d.meshes.push_back(mesh);
    qvtools::Mgp2WriterTriangle t;
    t.corners[1] = 1;
    t.corners[2] = 2;
    t.colour[0][0] = 1.0f;
    t.normal[0][2] = 1.0f;
    d.triangles = {t, t};
    d.positions = {0, 0, 0, 10, 0, 0, 0, 10, 0};
    d.vertexShades = {0.5f, 1.0f, 0.25f};
    s["two_meshes.mgp2"] = qvtools::writeMgp2(d);
    d.triangles[1].corners[2] = 60000;  // a corner past the positions
    s["corner_past_end.mgp2"] = qvtools::writeMgp2(d);
  };
  m["fuzz_dungeon_markers"] = [](Seeds& s) {
    s["sample_ground.ism2"] = qvtools::writeDungeonGround(qvtools::sampleDungeonNodes(), true);
    s["capacities.ism2"] = qvtools::writeDungeonGround(
        {{"treas40_001", 0, 0, 0}, {"coin300_001", 1, 0, 1}, {"break009_999", 2, 0, 2}, {"gimmick2", 0, 0, 0},
         {"coin-01_-02", 3, 0, 3}, {"warpA01", 0, 0, 0}, {"effect01_001", 0, 0, 0}},
        false);
  };
  m["fuzz_collision_sets"] = [](Seeds& s) {
    // The sample cave's collision models (ground with its climbing marks, camera, walls) and a grid.
    qvtools::writeSampleDungeonCollision([&s](const std::string& path, const Bytes& file, const std::string&) {
      std::string name = path.substr(path.find("MAP/") + 4);
      std::replace(name.begin(), name.end(), '/', '_');
      s[name] = file;
    });
    s["grid_4x3.ism2"] = qvtools::writeDungeonGridGround(4, 3);
  };
  m["fuzz_ism2_runtime"] = [](Seeds& s) {
    // First byte: model (low two bits), motion patched, patches after preparation, grid; five bytes a patch.
    s["rig_little"] = Bytes{0x00};
    s["hero_body"] = Bytes{0x03};
    s["hero_body_grid_after_prepare"] = Bytes{0x1B, 0x40, 0x00, 0xFF, 0xFF, 0xFF, 0x7F};
    s["rig_big_grid"] = Bytes{0x11};
    s["example"] = Bytes{0x02};
    s["motion_patched"] = Bytes{0x04, 0x20, 0x00, 0x00, 0x00, 0x80, 0x3F};
    s["model_after_prepare"] = Bytes{0x08, 0x40, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x81, 0x00, 0x07, 0x00, 0x00, 0x00};
  };
  m["fuzz_at9"] = [](Seeds& s) {
    qvtools::At9Draft mono;
    mono.totalSamples = 3000;
    mono.blocks = 3;
    s["mono.at9"] = qvtools::writeAt9(mono);
    qvtools::At9Draft stereo = mono;
    stereo.channels = 2;
    stereo.channelConfig = 2;
    stereo.frameBytes = 256;
    stereo.superframeIndex = 1;
    stereo.delaySamples = 256;
    stereo.filler = 0x5A;
    s["stereo.at9"] = qvtools::writeAt9(stereo);
    qvtools::At9Draft bare = mono;
    bare.writeFact = false;
    s["nofact.at9"] = qvtools::writeAt9(bare);
  };
  m["fuzz_lip_sync"] = [](Seeds& s) {
    s["short.lip"] = lipSync(12, 60.0f, false);
    s["ntsc.lip"] = lipSync(90, 59.94f, false);
    s["slow.lip"] = lipSync(30, 30.0f, false);
    s["empty.lip"] = lipSync(0, 60.0f, false);
    s["damaged.lip"] = lipSync(20, 60.0f, true);
  };
  m["fuzz_save_slot"] = saveSlotSeeds;
  m["fuzz_sdh"] = sdhSeeds;
  m["fuzz_save_image"] = [](Seeds& s) {
    // (offset, value) edits of a sound image: none, a dungeon count past 60, a leader past 1024.
    auto edits = [](std::initializer_list<uint32_t> words) {
      Bytes b;
      for (uint32_t w : words) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(w >> (8 * i)));
      }
      return b;
    };
    s["none"] = Bytes{};
    s["dungeon_count"] = edits({310448, 61});
    s["leader_and_inventory"] = edits({69168, 5000, 69180, 0xFFFF});
    // Character 7 in roster entry 3 leads; the image was saved in a dungeon and in an area base.
    s["leader_in_dungeon"] = edits({4016 + 1528 * 3 + 8, 7, 69168, 7, 24, 7, 878204, 0x00030000});
    s["area_base"] = edits({24, 4, 878196, 2});
  };
  m["fuzz_slot_file"] = slotFileSeeds;
  m["fuzz_sound_banks"] = soundBankSeeds;
  m["fuzz_stcm2_image"] = stcm2Seeds;
  m["fuzz_stcm2_loader"] = [](Seeds& s) {
    // After an odd first byte the target wraps the rest in a container; images and containers stand.
    s["little.cl3"] = scriptContainer(qv::Endian::Little);
    s["big.cl3"] = scriptContainer(qv::Endian::Big);
    for (const auto& [name, source] : {std::pair{"wrapped_threads", kThreadScript}, {"wrapped_mixed", kMixedScript}}) {
      Bytes image = assemble(source);
      if (image.empty()) continue;
      image.insert(image.begin(), 1);
      s[name] = image;
    }
    addIfAny(s, "plain.stcm2", assemble(kLoopScript));
  };
  m["fuzz_stcm2_vm"] = [](Seeds& s) {
    stcm2Seeds(s);
    addIfAny(s, "body_loop", scriptBody(kLoopScript));
    addIfAny(s, "body_threads", scriptBody(kThreadScript));
  };
  m["fuzz_event_commands"] = [](Seeds& s) {
    addIfAny(s, "opening.stcm2", assemble(qvtools::sampleOpeningEventScript(2).c_str()));
    addIfAny(s, "plain.stcm2", assemble(qvtools::sampleEventScript(2).c_str()));
    addIfAny(s, "lines.gbn", qvtools::sampleLineTable());
  };
  m["fuzz_codepage"] = [](Seeds& s) {
    // The built-in system text holds English, Japanese and Korean: UTF-8 as it is, code page 932
    // as converted.
    int n = 0;
    for (const auto& e : qvtools::systemTextDocument().entries) {
      if (n >= 6 || e.text.empty()) continue;
      s["utf8_" + std::to_string(n)] = text(e.text);
      std::vector<char> cp(e.text.size() * 2 + 1);
      size_t written = 0;
      if (platform::os::utf8ToCp932(e.text.data(), e.text.size(), cp.data(), cp.size(), &written) ==
          platform::os::ConvertStatus::Ok)
        s["cp932_" + std::to_string(n)] = Bytes(cp.begin(), cp.begin() + static_cast<std::ptrdiff_t>(written));
      ++n;
    }
  };
  m["fuzz_db_tables"] = [](Seeds& s) {
    // Chunks {kind, index, part, u32 length, bytes}: each sample file alone, and the whole sample.
    auto chunk = [](Bytes& out, uint8_t kind, uint8_t index, uint8_t part, const Bytes& file) {
      out.insert(out.end(), {kind, index, part});
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(file.size() >> (8 * i)));
      out.insert(out.end(), file.begin(), file.end());
    };
    Bytes all;
    int n = 0;
    for (const auto& [path, file] : qvtools::sampleDatabaseFiles()) {
      const std::string name = path.substr(path.find('/') + 1);
      uint8_t kind = 0, index = 0, part = 0;
      if (name.rfind("stCharaLevelUp", 0) == 0) {
        kind = 1;
        index = static_cast<uint8_t>(std::stoi(name.substr(14, 2)) - 1);
      } else if (name.rfind("stLvCap", 0) == 0) {
        kind = 2;
        index = static_cast<uint8_t>(std::stoi(name.substr(7, 2)) - 1);
        part = static_cast<uint8_t>(std::stoi(name.substr(9, 2)) - 1);
      } else if (name.rfind("stClassParameter", 0) == 0) {
        kind = name.size() > 24 ? 4 : 3;
        index = static_cast<uint8_t>(std::stoi(name.substr(16, 3)));
        if (kind == 4) part = static_cast<uint8_t>(std::stoi(name.substr(19, 2)));
      } else if (name.rfind("str", 0) == 0) {
        kind = 5;
        for (int32_t k = 0; k < kDbStringFileCount; ++k)
          if (name == dbStringFileName(k)) index = static_cast<uint8_t>(k);
      } else {
        index = static_cast<uint8_t>(dbTableByName(name.substr(0, name.find('.')).c_str()));
      }
      Bytes one;
      chunk(one, kind, index, part, file);
      if (kind == 0 && n < 40) s["table_" + std::to_string(n)] = one;
      chunk(all, kind, index, part, file);
      ++n;
    }
    s["sample_database"] = all;
    // A second avatar part marked 'B' (little-endian like every table), which joins the first.
    qvtools::DbTableImageOptions marked;
    marked.byteOrder = 'B';
    qvtools::DbRecordDraft avatar = qvtools::dbDraft(kDbAvatar);
    avatar.set("id", 2);
    Bytes parts;
    chunk(parts, 0, static_cast<uint8_t>(kDbAvatar), 0, qvtools::writeDbTable(kDbAvatar, {qvtools::dbDraft(kDbAvatar)}));
    chunk(parts, 0, static_cast<uint8_t>(kDbAvatar), 1, qvtools::writeDbTable(kDbAvatar, {avatar}, marked));
    s["table_mark_b"] = parts;
  };
  m["fuzz_world_records"] = [](Seeds& s) {
    // Chunks {kind (even: table part, odd: strings), index, part, u32 length, bytes}: the sample's
    // world tables alone, its library tables with the strings, and the whole sample database.
    auto chunk = [](Bytes& out, uint8_t kind, uint8_t index, uint8_t part, const Bytes& file) {
      out.insert(out.end(), {kind, index, part});
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(file.size() >> (8 * i)));
      out.insert(out.end(), file.begin(), file.end());
    };
    Bytes world, library, all;
    for (const auto& [path, file] : qvtools::sampleDatabaseFiles()) {
      const std::string name = path.substr(path.find('/') + 1);
      if (name.rfind("str", 0) == 0) {
        for (int32_t k = 0; k < kDbStringFileCount; ++k) {
          if (name != dbStringFileName(k)) continue;
          chunk(all, 1, static_cast<uint8_t>(k), 0, file);
          chunk(library, 1, static_cast<uint8_t>(k), 0, file);
        }
        continue;
      }
      const int32_t table = dbTableByName(name.substr(0, name.find('.')).c_str());
      if (table < 0) continue;
      chunk(all, 0, static_cast<uint8_t>(table), 0, file);
      if (table == kDbArea || table == kDbDungeon || table == kDbAvatar || table == kDbAvtDec ||
          table == kDbAvtMsg || table == kDbDecision || table == kDbCharaMonster)
        chunk(world, 0, static_cast<uint8_t>(table), 0, file);
      if (table == kDbGallery || table == kDbHelp || table == kDbVideo || table == kDbMuseum || table == kDbDungeon ||
          table == kDbCharaMonster)
        chunk(library, 0, static_cast<uint8_t>(table), 0, file);
    }
    s["world_tables"] = world;
    s["library_tables"] = library;
    s["sample_database"] = all;
  };
  m["fuzz_face_anime"] = [](Seeds& s) {
    qvtools::FaceAnimeDocument d = qvtools::faceAnimeExampleDocument();
    s["example.anm"] = qvtools::writeFaceAnime(d);
    d.endian = qv::Endian::Big;
    s["example_big.anm"] = qvtools::writeFaceAnime(d);
    // Pupils clipped against both eyes, a non-looping overlay following a pupil, an index past the table.
    d = qvtools::faceAnimeExampleDocument();
    d.endian = qv::Endian::Little;
    d.overlays[0].loop = 0;
    d.overlays[0].slotIndex = 1;
    d.overlays[0].followX = d.overlays[0].followY = 1;
    d.patterns[1].overlays[1] = 1;
    d.patterns[0].parts[6] = 40;
    s["edges.anm"] = qvtools::writeFaceAnime(d);
  };
  m["fuzz_portrait_face"] = [](Seeds& s) {
    s["example.mpb"] = qvtools::writePortraitFace(qvtools::portraitFaceExample());
    s["example_big.mpb"] = qvtools::writePortraitFace(qvtools::portraitFaceExample(qv::Endian::Big));
    // Older layouts: no parts and the default grid (1), old part records and settings (19), no grid
    // sharing of the base layer (31), one turn buffer per grid (36).
    for (int32_t version : {1, 19, 31, 36}) {
      qvtools::PortraitFaceDocument d = qvtools::portraitFaceExample(version % 2 == 0 ? qv::Endian::Big : qv::Endian::Little);
      d.version = version;
      if (version < 2) d.parts.clear();
      if (version < 18)
        for (MpTexRect& t : d.texRects) t.id &= 0xFF;
      s["version" + std::to_string(version) + ".mpb"] = qvtools::writePortraitFace(d);
    }
    // A mesh block for the example's four buffers, sub-mesh lists with extras and a second grid.
    qvtools::PortraitFaceDocument d = qvtools::portraitFaceExample();
    qvtools::PortraitMeshBlockDoc m;
    m.mapWidth = m.mapHeight = 4;
    m.baseDepth.assign(81, 0.1f);
    m.frontDepth.assign(81, 0.2f);
    m.displacement.assign(4, std::vector<float>(81 * 16 * 2, 0.001f));
    m.turn.assign(1, std::vector<float>(81, 1.0f));
    m.depths = {{0, std::vector<float>(81, 0.3f)}};
    d.meshBlock = m;
    s["mesh_block.mpb"] = qvtools::writePortraitFace(d);
    d = qvtools::portraitFaceExample();
    d.mode = 0;
    d.grids.push_back(qvtools::portraitGrid(3, 2));
    d.grids[1].extra = {std::vector<int32_t>{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    d.parts[2].gridIndex = 1;
    d.subMeshes[0].vertex = {30, 31, 39, 40};
    d.subMeshes[0].tri = {0, 2, 1, 1, 2, 3};
    d.subMeshes[0].extra = {std::vector<int32_t>{9}, {9}, {9}, {9}, {9}};
    s["photo_grids.mpb"] = qvtools::writePortraitFace(d);
  };
  m["fuzz_portrait_motion"] = [](Seeds& s) {
    s["example.amb"] = qvtools::writePortraitMotion(qvtools::portraitMotionExample());
    s["example_big.amb"] = qvtools::writePortraitMotion(qvtools::portraitMotionExample(qv::Endian::Big));
    // Every older layout: all-float tracks (0, 1), the short settings block (2, 3), no pose 4 (4).
    for (int32_t version = 0; version <= 4; ++version) {
      qvtools::PortraitMotionDocument d =
          qvtools::portraitMotionDocument(version, 8, 5, 6, version % 2 == 0 ? qv::Endian::Big : qv::Endian::Little);
      if (version >= 2) d.settings = qvtools::portraitDefaultSettings();
      for (size_t t = 0; t < d.tracks.size(); ++t)
        for (size_t f = 0; f < d.tracks[t].size(); ++f) d.tracks[t][f] = 0.1f * static_cast<float>(t + f);
      s["version" + std::to_string(version) + ".amb"] = qvtools::writePortraitMotion(d);
    }
    // A loop whose stored end is the lowest integer (once one below it overflowed).
    qvtools::PortraitMotionDocument lowest = qvtools::portraitMotionExample();
    lowest.loopStart = lowest.loopEnd = INT32_MIN;
    s["loop_end_lowest.amb"] = qvtools::writePortraitMotion(lowest);
  };
  m["fuzz_ffu"] = ffuSeeds;
  m["fuzz_gbn"] = [](Seeds& s) {
    s["little.gbn"] = qvtools::writeGbn(itemTable(qv::Endian::Little));
    s["mark_b.gbn"] = qvtools::writeGbn(itemTable(qv::Endian::Big));
  };
  m["fuzz_glyph"] = [](Seeds& s) {
    Bytes nibbles(8 * 16 / 2), bytes8(8 * 16), bytes32(8 * 16 * 4);
    for (size_t i = 0; i < bytes32.size(); ++i) bytes32[i] = static_cast<uint8_t>(i * 13);
    for (size_t i = 0; i < bytes8.size(); ++i) bytes8[i] = static_cast<uint8_t>(i * 5);
    for (size_t i = 0; i < nibbles.size(); ++i) nibbles[i] = static_cast<uint8_t>(i * 3);
    for (int mode = 0; mode < kGlyphModes; ++mode) {
      s["g32_" + std::to_string(mode)] = glyphSeed(kGlyphGroup32, mode, 8, 16, nibbles, 0);
      s["g4_" + std::to_string(mode)] = glyphSeed(kGlyphGroup4, mode, 8, 16, nibbles, 1);
      s["g8_" + std::to_string(mode)] = glyphSeed(kGlyphGroup8, mode, 8, 16, bytes8, 0);
    }
    s["g32_wide"] = glyphSeed(kGlyphGroup32, 0, 8, 16, bytes32, 0);
  };
  m["fuzz_gst"] = [](Seeds& s) {
    s["little.gst"] = gst(qv::Endian::Little);
    s["mark_b.gst"] = gst(qv::Endian::Big);
    s["system_text.gst"] = qvtools::writeGst(qvtools::systemTextDocument());
  };
  m["fuzz_huffman"] = [](Seeds& s) {
    const Bytes plain = text(std::string(300, 'a') + "a small, repetitive text for the coder; " + std::string(80, 'z'));
    for (int mode = 0; mode < 3; ++mode) {
      ProviderInput in;
      Bytes stream = qvtools::divideHuffmanEncode(plain.data(), plain.size(), mode == 1 ? 0x10000 : 128);
      if (mode == 1) stream.erase(stream.begin(), stream.begin() + 16 + 12);  // one bare chunk: no stream header or descriptor
      in.number(plain.size(), 0, 1 << 16);
      in.number(static_cast<uint64_t>(mode), 0, 2);
      in.bytes(mode == 2 ? plain : stream);
      s["mode" + std::to_string(mode)] = in.take();
    }
  };
  m["fuzz_input_text"] = [](Seeds& s) {
    s["script.txt"] = text("# walk, then confirm\n0-29 Up\n30 Cross\n40-45 LStickLeft R\n60 start select\n");
    s["binding"] = text("1,44,0,0");
  };
  m["fuzz_kelt_heap"] = [](Seeds& s) {
    // The choices in the order the target reads them: the heap, then one operation after another.
    for (int mode = 0; mode < 2; ++mode) {
      constexpr uint64_t kArea = 4096;
      ProviderInput in;
      in.flag(mode == 1);
      in.number(0, 0, 2);  // 16-byte granules
      in.number(kArea, 256, 1 << 15);
      size_t live = 0;
      auto alloc = [&](uint64_t direction, bool movable, uint64_t alignmentChoice, uint64_t bytes) {
        in.number(0, 0, 9);
        in.number(direction, 0, 3);
        in.flag(movable);
        in.number(direction == 1 ? 0 : 1, 0, 7);  // zero-fill now and then
        in.number(alignmentChoice == 0 ? 0 : 1, 0, 5);
        if (alignmentChoice == 0) in.number(1, 0, 3);  // 64-byte alignment
        in.number(bytes, 1, kArea / 2);
        ++live;
      };
      alloc(0, false, 1, 100);
      alloc(2, true, 1, 40);
      alloc(3, false, 1, 16);
      alloc(1, true, 0, 200);
      alloc(0, false, 1, 33);
      in.number(5, 0, 9);  // free the second block
      in.number(1, 0, live - 1);
      --live;
      in.number(8, 0, 9);  // resize the first, moving it to the top
      in.number(0, 0, live - 1);
      in.flag(true);
      in.flag(true);
      in.number(300, 1, kArea / 2);
      in.number(9, 0, 9);  // compact
      alloc(3, false, 1, 64);
      s[mode == 1 ? "handles" : "pointers"] = in.take();
    }
  };
  m["fuzz_kernel_path"] = [](Seeds& s) {
    const char* paths[] = {"app0:/data/GAME.CPK", "app0:/data/SYSTEM.CPK", "app0:/data/MOVIE/MOVIE/game_op.usm",
                           "addcont0:KORVALDUSTADLC03/a.txt", "savedata0:/slot00.dat", "app0:data/../x"};
    int n = 0;
    for (const char* p : paths) {
      Bytes b{static_cast<uint8_t>(n % 3)};
      const Bytes t = text(p);
      b.insert(b.end(), t.begin(), t.end());
      s["path" + std::to_string(n++)] = b;
    }
  };
  m["fuzz_pack_data"] = [](Seeds& s) {
    for (const uint32_t seed : {0x00012345u, 0xA8012345u}) {  // where the partial reads start; the second lists
      ProviderInput in;
      in.flag(false);  // the data file as it stands
      in.number(seed, 0, 0xFFFFFFFF);
      in.bytes(eightFiles().buildDataFile(0));
      s[seed >> 26 == 0x2A ? "p00000_listed.pac" : "p00000.pac"] = in.take();
    }
  };
  m["fuzz_pack_index"] = [](Seeds& s) {
    ProviderInput in;
    in.flag(false);  // a whole index file
    in.bytes(eightFiles().buildIndex());
    s["p.cpk"] = in.take();
    ProviderInput sample;
    qvtools::PackWriter named;
    const Bytes one{1, 2, 3};
    for (const char* path : {"system/system_text.gst", "database/item.gbn", "texture/a.tid", "Sub\\Deep\\b.bin"})
      named.addFile(path, one);
    sample.flag(false);
    sample.bytes(named.buildIndex());
    s["paths.cpk"] = sample.take();
    // A described table, the form most inputs take: the paths as the index stores them, each ended by
    // a backslash and another character, with its file id; no edits; the table's own size.
    ProviderInput described;
    described.flag(true);
    const std::vector<std::pair<const char*, uint32_t>> entries = {
        {"system/system_text.gst", 0}, {"database/item.gbn", 1}, {"texture/a.tid", 2}, {"Sub/Deep/b.bin", 3}};
    described.number(entries.size(), 0, 12);
    for (const auto& [path, id] : entries) {
      char normalized[kPackPathMax];
      packNormalizePath(path, normalized, sizeof normalized);
      std::string escaped;
      for (const char* c = normalized; *c != '\0'; ++c) {
        escaped += *c;
        if (*c == '\\') escaped += '\\';
      }
      described.bytes(text(escaped + "\\;"));
      described.number(id, 0, 0xFFFFFFFF);
    }
    described.number(0, 0, 8);
    described.flag(true);
    s["described"] = described.take();
    // The same with two folders to list after it: one of the index and the root.
    described.bytes(text("SYSTEM/\\;/"));
    s["described_listed"] = described.take();
  };
  m["fuzz_movie"] = [](Seeds& s) {
    qvtools::MovieDocument small;
    small.width = 32;
    small.height = 16;
    small.frames = 6;
    small.keyInterval = 3;
    small.sampleRate = 8000;
    small.channels = 1;
    small.audioBitrate = 24000;  // the least the sound encoder takes
    const Bytes both = qvtools::writeMovie(small);
    s["tone_and_picture.asf"] = both;
    // A header whose preroll, in milliseconds, overflows 100-ns units (a fuzz finding): refused.
    Bytes preroll = both;
    const uint8_t fileProperties[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                        0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
    const auto at = std::search(preroll.begin(), preroll.end(), std::begin(fileProperties), std::end(fileProperties));
    if (at != preroll.end()) {
      const size_t field = static_cast<size_t>(at - preroll.begin()) + 24 + 16 + 8 * 5;
      for (int i = 0; i < 8 && field + 8 <= preroll.size(); ++i)
        preroll[field + i] = static_cast<uint8_t>(4251398048237751324ull >> (8 * i));
      s["preroll_overflow.asf"] = preroll;
    }
    // An index object after the data whose size field says 0, less than its own header (a fuzz
    // finding: the reader asked for a read of 0 bytes into no buffer).
    for (size_t i = both.size() >= 24 ? both.size() - 24 : 0; i > 0; --i) {
      if (!platform::movie::asfIsSimpleIndex(both.data() + i, both.size() - i)) continue;
      Bytes empty = both;
      std::fill(empty.begin() + static_cast<std::ptrdiff_t>(i) + 16, empty.begin() + static_cast<std::ptrdiff_t>(i) + 24, 0);
      s["index_of_size_0.asf"] = empty;
      break;
    }
    // Shaped like the sample's movies: their picture and their stereo chords and tune, a few frames.
    qvtools::MovieDocument scene = qvtools::sampleEventMovieDocument();
    scene.width = 32;
    scene.height = 16;
    scene.frames = 6;
    scene.keyInterval = 3;
    s["sample_scene.asf"] = qvtools::writeMovie(scene);
    small.audio = false;
    small.videoCodec = platform::movie::TestVideoCodec::Wmv1;
    s["picture_only.asf"] = qvtools::writeMovie(small);
    small.audio = true;
    small.video = false;
    small.audioCodec = platform::movie::TestAudioCodec::Wma1;
    s["tone_only.asf"] = qvtools::writeMovie(small);
  };
  m["fuzz_ma"] = [](Seeds& s) {
    s["picture.ma"] = qvtools::writeMa(qvtools::maSamplePicture());
    qvtools::MaWriterDocument d = qvtools::maSamplePicture(1);
    d.groups[1].layers[0].kind = 5;
    d.groups[1].layers[0].hits = qvtools::MaWriterHitTable{{{7, 0, {0, 1, 2, 13}}, {8, 1, {5}}}, {20, 21}};
    d.groups[0].layers[1].sequences = {{{0, {{1, 3, -1, {0.1f, 0, 0, 0}}, {0, 2, 0, {0.2f, 0, 0, 0}}}}}};
    s["hits_and_sequences.ma"] = qvtools::writeMa(d);
    s["unread_offsets.ma"] = maUnreadOffsets();
  };
  m["fuzz_settings"] = [](Seeds& s) { s["settings.ini"] = text(iniText()); };
  m["fuzz_ssa"] = [](Seeds& s) {
    s["example.ssa"] = qvtools::writeSsa(qvtools::ssaExampleAnimation());
    qvtools::SsaWriterDocument d = qvtools::ssaExampleAnimation();
    d.padEnd = false;
    d.parts[2].palette = qvtools::SsaWriterTrack<qvtools::SsaWriterPaletteKey>{0, 10000, {{0, 1, 2, 3, 1, {}}}};
    d.parts[2].vertex = qvtools::SsaWriterTrack<qvtools::SsaWriterVertexKey>{0, 10000, {{0, {1, 2, 3, 4, 5, 6, 7, 8}, 3, {}}}};
    s["unpadded.ssa"] = qvtools::writeSsa(d);
    ssaChildChunkSeeds(s);
  };
  m["fuzz_tid"] = tidSeeds;
  m["fuzz_unit_motions"] = [](Seeds& s) {
    s["motion.cl3"] = qvtools::sampleMotionContainer(0);
    // The sample weapon's attachment motions: pairs of motion and scope entries.
    qvtools::writeSampleUnitAssets([&s](const std::string& path, const Bytes& bytes, const std::string&) {
      const std::string tail = "R_Motion.cl3";
      if (path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0)
        s["r_motion.cl3"] = bytes;
    });
  };
  m["fuzz_text_layout"] = [](Seeds& s) {
    s["tags"] = text(std::string("\x01") + "#FontColor[2]Gold #FontColorD[1,0,0.5]x#FontColorB#n#FontPos[@,12.5]" +
                     "#Num[-120]#Icon[3]#FontScale[@0.5]#LetterSpeed[2]##ab\tc #KerningOn#ShadowOff#-");
    s["cut"] = text(std::string("\x28") + "\xE3\x81\x82\xC3 #FontPos[10" + "#FontColor[");
    s["sjis"] = text(std::string("\x02") + "\x82\xA0\x81\x40\x82#FontSize[@,@]#FontType[9]\n\n\x82");
  };
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fuzz_seeds OUT_DIR TARGET...\n");
    return 2;
  }
  qv::logSetSink(quiet, nullptr);
  const std::filesystem::path root = argv[1];
  const auto all = makers();
  int missing = 0;
  for (int i = 2; i < argc; ++i) {
    const auto maker = all.find(argv[i]);
    Seeds seeds;
    if (maker != all.end()) maker->second(seeds);
    if (seeds.empty()) {
      std::fprintf(stderr, "fuzz_seeds: no seeds for %s: add them in fuzz/seeds/FuzzSeeds.cpp\n", argv[i]);
      ++missing;
      continue;
    }
    std::error_code ec;
    const std::filesystem::path folder = root / argv[i];
    std::filesystem::create_directories(folder, ec);
    for (const auto& [name, bytes] : seeds) {
      if (!qvtools::writeFile((folder / name).string(), bytes)) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", (folder / name).c_str());
        return 1;
      }
    }
  }
  return missing == 0 ? 0 : 1;
}
