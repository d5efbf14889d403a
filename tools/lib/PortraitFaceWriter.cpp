/*
 * Serialises a portrait face document in the layout of its version and builds an example face to
 * go with it. writePortraitFace runs through the blocks in file order, and each block's version
 * test decides whether it is present. Most single values take a 16-byte unit, arrays carry their
 * own padding, and records sit in slots of fixed size, all kept by UnitWriter. The example
 * document and the example texture share one atlas layout and one face geometry, so they have to
 * change together. A separate writer puts expressions into a line-based text form.
 */
#include "PortraitFaceWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ByteWriter.h"
#include "TidWriter.h"

namespace qvtools {
namespace portrait_writer {

// One word for the point count, then x and y for each point the segment has room for.
constexpr int32_t kSegmentWords = 1 + 2 * kMpSegmentPoints;

uint32_t bitsOf(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// Reads a record as a row of 32-bit words, so the member order of the struct is the file layout.
// Inserting, widening or moving a member of a record written this way shifts the words after it.
// The index must stay inside the record.
template <typename T>
uint32_t wordOf(const T& record, int32_t index) {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&record) + 4 * index, 4);
  return v;
}

// Puts values in the file's byte order and keeps the alignment rules. A unit is one 32-bit value
// followed by 12 zero bytes. padSlot needs the content written since its start to fit the slot,
// because it subtracts unsigned sizes.
class UnitWriter {
 public:
  explicit UnitWriter(qv::Endian endian) : w_(endian) {}
  ByteWriter& raw() { return w_; }
  void unit(uint32_t v) {
    w_.u32(v);
    w_.zeros(12);
  }
  void unitI(int32_t v) { unit(static_cast<uint32_t>(v)); }
  void unitF(float v) { unit(bitsOf(v)); }
  // Pads what was written since `start` to a slot of `slot` bytes.
  void padSlot(size_t start, size_t slot) { w_.zeros(start + slot - w_.size()); }
  // After an array of n bytes: the padding of the array rule.
  void padArray(size_t n) { w_.zeros(n / 16 * 16 + 16 - n); }
  // A word as a little-endian machine holds it, whatever the file's order.
  void rawWord(uint32_t v) {
    // The bytes are split by hand, lowest first, so that the writer's own byte order has no say in
    // them.
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    w_.bytes(b, 4);
  }
  // The element type picks the width on file: one byte, two bytes, a float, or otherwise a 32-bit
  // word. No length is written, so callers put a count in front where the format has one.
  template <typename T>
  void array(const std::vector<T>& values) {
    for (const T& v : values) {
      if constexpr (sizeof(T) == 1) w_.u8(static_cast<uint8_t>(v));
      else if constexpr (sizeof(T) == 2) w_.u16(static_cast<uint16_t>(v));
      else if constexpr (std::is_same_v<T, float>) w_.f32(v);
      else w_.u32(static_cast<uint32_t>(v));
    }
    // The padding is never zero: 20 bytes get 12 more, but 16 bytes get a further 16, and an empty
    // array still produces 16 bytes. That last case is why several callers skip the call for empty
    // lists.
    padArray(values.size() * sizeof(T));
  }
  std::vector<uint8_t> take() { return w_.take(); }

 private:
  ByteWriter w_;
};

// Writes the count and then the whole point capacity, used or not. In the two fine eye segments
// only the used points and the range of value words follow the file's byte order, and the
// remaining words stay little-endian. With 8 points, words 1 to 16 are converted, then the value
// words. The difference shows only in big-endian files.
void writeSegment(UnitWriter& u, const MpSegment& s, int32_t index) {
  const bool fine = index == kMpSegRightEyeFine || index == kMpSegLeftEyeFine;
  u.raw().i32(s.num);
  for (int32_t w = 1; w < kSegmentWords; ++w) {
    const uint32_t v = bitsOf(s.v[w - 1]);
    const bool converted =
        !fine || w <= 2 * s.num || (w >= kMpFineFirstValueWord && w < kMpFineFirstValueWord + kMpFineValueWords);
    if (converted) u.raw().u32(v);
    else u.rawWord(v);
  }
}

// From version 32 the segments are written straight through. Older files hold segments 0 to 15
// followed by the two fine eye contours, in a smaller slot, so the order here differs from the
// order in memory.
void writeChara(UnitWriter& u, const PortraitFaceDocument& d) {
  const size_t start = u.raw().size();
  const int32_t v = d.version;
  const int32_t segments = v >= 32 ? kMpCharaSegments : 16;
  for (int32_t i = 0; i < segments; ++i) writeSegment(u, d.chara.segment[i], i);
  if (v < 32) {
    writeSegment(u, d.chara.segment[kMpSegRightEyeFine], kMpSegRightEyeFine);
    writeSegment(u, d.chara.segment[kMpSegLeftEyeFine], kMpSegLeftEyeFine);
  }
  // The closing floats are taken in sequence from rEyeCenter onwards, so the order of the members
  // after it in MpChara matters. Versions before 20 have 14 of them, later ones 16.
  const float* tail = d.chara.rEyeCenter;
  for (int32_t i = 0; i < (v < 20 ? 14 : 16); ++i) u.raw().f32(tail[i]);
  u.padSlot(start, v >= 32 ? 5280 : 4752);
}

// Stands in for effects that the document does not list. The kept words are raw, so 1.0 is stored
// there as its bit pattern.
MpExprEffect defaultEffect() {
  MpExprEffect e{0, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0, {}};
  e.kept[0] = e.kept[1] = bitsOf(1.0f);
  return e;
}

// Three layouts share the first five words and differ in the middle. From version 37, words 5 to
// 20 follow unchanged, 84 bytes in a slot of 96. Versions 7 to 36 put four named fields in place
// of words 5 to 11, which makes 72 bytes in 80. Before 7 a single zero word stands there, which
// makes 60 bytes in 64. The enabled flag is one byte and three zeros, so byte order does not
// affect it.
void writePart(UnitWriter& u, const MpPart& p, int32_t v) {
  const size_t start = u.raw().size();
  u.raw().u8(static_cast<uint8_t>(p.enabled));
  u.raw().zeros(3);
  for (int32_t w = 1; w <= 4; ++w) u.raw().u32(wordOf(p, w));
  if (v >= 37) {
    for (int32_t w = 5; w <= 20; ++w) u.raw().u32(wordOf(p, w));
    u.padSlot(start, 96);
    return;
  }
  if (v >= 7) {
    u.raw().f32(p.weight);
    u.raw().i32(p.markerAfter);
    u.raw().i32(p.eyesAfter);
    u.raw().f32(p.plateau);
  } else {
    u.raw().u32(0);
  }
  for (int32_t w = 12; w <= 20; ++w) u.raw().u32(wordOf(p, w));
  u.padSlot(start, v >= 7 ? 80 : 64);
}

// Before version 18 the id is a single byte, so a larger one loses its high bits: 300 would be
// written as 44. Later versions have 16 bits. The twelve rectangle words start at offset 4 in
// both.
void writeTexRect(UnitWriter& u, const MpTexRect& t, int32_t v) {
  const size_t start = u.raw().size();
  if (v < 18) {
    u.raw().u8(static_cast<uint8_t>(t.id));
    u.raw().zeros(3);
  } else {
    u.raw().u16(static_cast<uint16_t>(t.id));
    u.raw().zeros(2);
  }
  for (int32_t w = 1; w <= 12; ++w) u.raw().u32(wordOf(t, w));
  u.padSlot(start, 64);
}

void writeSettings(UnitWriter& u, const MpSettings& s, int32_t v) {
  const size_t start = u.raw().size();
  if (v >= 36) {
    for (int32_t w = 0; w < kMpSettingsCount; ++w) u.raw().u32(wordOf(s, w));
  } else {
    // The older block lacks setting 20 (it repeats setting 16 when read).
    for (int32_t w = 0; w < 19; ++w) u.raw().u32(wordOf(s, w));
    // Words count from zero here, so the one left out is word 19. The 21 words written take 84 of
    // the slot's 96 bytes.
    u.raw().u32(wordOf(s, 20));
    u.raw().u32(wordOf(s, 21));
  }
  u.padSlot(start, 96);
}

// The head holds integers and floats alike as one unit each, the floats as their bit patterns. One
// count, taken from the index list, covers the index and both weight lists, so the three must have
// equal lengths. The second group likewise takes its count from its first list. Arrays are written
// here even when empty and then leave only their padding. The tail must fit 32 bytes.
void writePreset(UnitWriter& u, const PortraitPresetDoc& p) {
  const int32_t head[9] = {p.unused,
                           p.startLead,
                           p.endLead,
                           static_cast<int32_t>(bitsOf(p.weight)),
                           p.duration,
                           static_cast<int32_t>(bitsOf(p.startWeight)),
                           p.startDuration,
                           static_cast<int32_t>(bitsOf(p.endWeight)),
                           p.endDuration};
  for (int32_t x : head) u.unitI(x);
  u.unitI(static_cast<int32_t>(p.index.size()));
  u.array(p.index);
  u.array(p.endWeights);
  u.array(p.startWeights);
  u.unitI(static_cast<int32_t>(p.second[0].size()));
  for (const std::vector<uint32_t>& s : p.second) u.array(s);
  const size_t start = u.raw().size();
  u.raw().bytes(p.tail.data(), p.tail.size());
  u.padSlot(start, 32);
}

// The count of the extra lists comes second in the record although the lists come near the end,
// and all of them must be as long as the first. Positions are x and y pairs, so 162 floats give 81
// vertices. Those 648 bytes are padded to 656.
void writeGrid(UnitWriter& u, const PortraitGridDoc& g) {
  const int32_t extraNum = static_cast<int32_t>(g.extra[0].size());
  u.unitI(g.id);
  u.unitI(extraNum);
  u.unitI(g.cols);
  u.unitI(g.rows);
  u.unitI(g.field[0]);
  u.unitI(g.field[1]);
  u.unitI(g.vertexNumField.value_or(static_cast<int32_t>(g.pos.size() / 2)));
  u.array(g.pos);
  u.unitI(static_cast<int32_t>(g.list.size()));
  // An empty list leaves no bytes at all after its count, not even the padding array would add.
  if (!g.list.empty()) u.array(g.list);
  u.unitI(static_cast<int32_t>(g.tri.size()));
  if (!g.tri.empty()) u.array(g.tri);
  u.unitI(g.field2[0]);
  u.unitI(g.field2[1]);
  if (extraNum != 0)
    for (const std::vector<int32_t>& e : g.extra) u.array(e);
  // The index tables are single bytes without a count, each in a slot of 112.
  for (const auto* table : {&g.colIndex, &g.rowIndex}) {
    const size_t start = u.raw().size();
    u.raw().bytes(table->data(), table->size());
    u.padSlot(start, 112);
  }
}

// Similar to a grid, but the count of the extra lists stands directly before them, after the plain
// values, and there are no index tables.
void writeSubMesh(UnitWriter& u, const PortraitSubMeshDoc& s) {
  u.unitI(s.cols);
  u.unitI(s.rows);
  u.unitI(static_cast<int32_t>(s.vertex.size()));
  if (!s.vertex.empty()) u.array(s.vertex);
  u.unitI(static_cast<int32_t>(s.tri.size()));
  if (!s.tri.empty()) u.array(s.tri);
  const int32_t extraNum = static_cast<int32_t>(s.extra[0].size());
  for (int32_t x : s.value) u.unitI(x);
  u.unitI(extraNum);
  if (extraNum != 0)
    for (const std::vector<int32_t>& e : s.extra) u.array(e);
}

// Unlike the other blocks this one is tightly packed: no units, no slots and no array padding. The
// lengths of the tables are not written, so they have to agree with what a reader expects. Only
// the list of extra depth maps has a count, and each of its entries starts with its number.
void writeMeshBlock(ByteWriter& w, const PortraitMeshBlockDoc& m) {
  w.i32(m.mapWidth);
  w.i32(m.mapHeight);
  auto floats = [&w](const std::vector<float>& values) {
    for (float f : values) w.f32(f);
  };
  floats(m.baseDepth);
  floats(m.frontDepth);
  for (const std::vector<float>& t : m.displacement) floats(t);
  for (const std::vector<float>& t : m.turn) floats(t);
  w.i32(static_cast<int32_t>(m.depths.size()));
  for (const auto& [number, values] : m.depths) {
    w.i32(number);
    floats(values);
  }
}

}  // namespace portrait_writer

using namespace portrait_writer;

// Values after the last point are left alone, so a segment can carry other data there. The caller
// must not pass more points than the segment holds.
void portraitSetPoints(MpSegment& s, std::initializer_list<std::pair<float, float>> points) {
  s.num = static_cast<int32_t>(points.size());
  int32_t i = 0;
  for (const auto& [x, y] : points) {
    s.v[2 * i] = x;
    s.v[2 * i + 1] = y;
    ++i;
  }
}

// The blocks stand in file order, not in order of the version that brought them in, so the tests
// must not be sorted. A version 38 file, for example, has the mouth depth, skips the eye depth
// after it and then goes on to the look limits from version 19. The optional count fields replace
// only the number written and not the records that follow, so a file can state a count that its
// content does not match.
std::vector<uint8_t> writePortraitFace(const PortraitFaceDocument& d) {
  UnitWriter u(d.endian);
  const int32_t v = d.version;
  u.unit(d.magicField.value_or(kMpFaceMagic));
  u.unitI(v);
  if (v > 24) {
    for (int32_t x : {d.memSize, d.memBase, d.scratchUvSize, d.scratchColorSize}) u.unitI(x);
  }
  u.unitI(d.mode);
  if (v > 23) u.unitI(d.simpleEye);
  writeChara(u, d);
  const int32_t numExpr = static_cast<int32_t>(d.expressions.size());
  u.unitI(d.numExprField.value_or(numExpr));
  size_t start = u.raw().size();
  for (float x : d.animRect) u.raw().f32(x);
  u.padSlot(start, 48);
  for (const MpExpr& e : d.expressions) {
    start = u.raw().size();
    // These 130 words are 520 bytes, padded to 528.
    for (int32_t w = 0; w < 130; ++w) u.raw().u32(wordOf(e, w));
    u.padSlot(start, 528);
  }
  if (v > 15) {
    // The loop uses the real number of expressions, not the overriding count field. Effects are
    // one flat list with a fixed number for each expression, and a list that is too short is
    // filled up with defaults.
    for (int32_t e = 0; e < numExpr; ++e) {
      start = u.raw().size();
      for (int32_t k = 0; k < kMpEffectsPerExpr; ++k) {
        const size_t i = static_cast<size_t>(e * kMpEffectsPerExpr + k);
        const MpExprEffect effect = i < d.effects.size() ? d.effects[i] : defaultEffect();
        for (int32_t w = 0; w < 14; ++w) u.raw().u32(wordOf(effect, w));
      }
      u.padSlot(start, 464);
    }
  }
  if (v >= 2) {
    u.unitI(d.partNumField.value_or(static_cast<int32_t>(d.parts.size())));
    for (const MpPart& p : d.parts) writePart(u, p, v);
  }
  if (v >= 3) {
    u.unitI(d.texRectNumField.value_or(static_cast<int32_t>(d.texRects.size())));
    for (const MpTexRect& t : d.texRects) writeTexRect(u, t, v);
  }
  if (v > 4) u.unitI(d.defaultTableNum);
  if (v > 5) writeSettings(u, d.settings, v);
  if (v > 7) {
    start = u.raw().size();
    for (const MpPartAnimEntry& e : d.partAnim)
      for (int32_t w = 0; w < 4; ++w) u.raw().u32(wordOf(e, w));
    u.padSlot(start, 112);
  }
  if (v > 21) {
    u.unitF(d.fileDepthMax);
    u.unitF(d.fileDepthMin);
  }
  if (v > 37) u.unitF(d.mouthDepth);
  if (v > 38) u.unitF(d.fileEyeDepth);
  if (v > 18)
    for (float x : d.lookLimit) u.unitF(x);
  if (v > 20) {
    u.unitI(d.presetNumField.value_or(static_cast<int32_t>(d.presets.size())));
    for (const PortraitPresetDoc& p : d.presets) writePreset(u, p);
  }
  if (v >= 23) {
    u.unitI(d.texWidth);
    u.unitI(d.texHeight);
  }
  if (v > 8) {
    u.unitI(d.gridUnused);
    u.unitI(d.gridNumField.value_or(static_cast<int32_t>(d.grids.size())));
    for (const PortraitGridDoc& g : d.grids) writeGrid(u, g);
    // The sub-meshes have no count of their own and follow after all grids, so without a grid they
    // must be absent too.
    if (!d.grids.empty())
      for (const PortraitSubMeshDoc& s : d.subMeshes) writeSubMesh(u, s);
  }
  if (v > 16) {
    u.unitI(d.exprMaskNumField.value_or(static_cast<int32_t>(d.exprMasks.size())));
    // A mask has no length on file. The example's masks of 16 bytes take 32 each, because a full
    // row gets another 16 bytes of padding.
    for (const std::vector<uint8_t>& m : d.exprMasks) u.array(m);
  }
  if (v > 3) {
    u.unitI(d.meshBlock.has_value() ? 1 : 0);
    if (d.meshBlock.has_value()) writeMeshBlock(u.raw(), *d.meshBlock);
  }
  return u.take();
}

MpSettings portraitDefaultSettings() {
  return MpSettings{{1, 1, 1}, {1, 1, 1}, {6, 6, 6}, 1, 1.0f, {5, 1, 1}, 1, 1.0f, 0.1f, 0.05f, 1, 1, 1.0f, 1.0f};
}

// A control point with mask 0 and no displacement serves as an unused entry. It still has a
// central position and radii of 0.1, and the factor stays 0.
MpExpr portraitEmptyExpression() {
  MpExpr e{};
  e.iType = INTERPOLATE_NORMAL;
  for (MpCtrlPoint& p : e.ctrlPoint) p = MpCtrlPoint{0, 0.5f, 0.5f, 0, 0, 0.1f, 0.1f, 0};
  return e;
}

// Starts as a part that covers the whole picture at full weight: centre 0.5, size 1. Members not
// set here are zero.
MpPart portraitPart(int32_t key, int32_t maskBit) {
  MpPart p{};
  p.enabled = 1;
  p.key = key;
  p.maskBit = maskBit;
  p.weight = 1.0f;
  p.turn = 1.0f;
  p.centerX = p.centerY = 0.5f;
  p.width = p.height = 1.0f;
  return p;
}

MpTexRect portraitTexRect(int32_t id, std::array<float, 4> src, std::array<float, 4> atlas) {
  return MpTexRect{id, {src[0], src[1], src[2], src[3]}, {atlas[0], atlas[1], atlas[2], atlas[3]}, {0, 0, 1, 1}};
}

// Evenly spaced lines, one more than there are quads in each direction. With 4 columns x is 0,
// 0.25, 0.5, 0.75 and 1, while y runs from 1 down to 0, so row 0 is the top. Both arguments must
// be positive, since they are divisors.
PortraitGridDoc portraitGrid(int32_t cols, int32_t rows) {
  std::vector<float> xs, ys;
  for (int32_t j = 0; j <= cols; ++j) xs.push_back(static_cast<float>(j) / static_cast<float>(cols));
  for (int32_t i = 0; i <= rows; ++i) ys.push_back(1.0f - static_cast<float>(i) / static_cast<float>(rows));
  return portraitGridAt(xs, ys);
}

// The x values must ascend and the y values descend, because the index tables below search them in
// that order. Vertices are numbered row by row in 16 bits, which limits the grid to 65,536 of
// them.
PortraitGridDoc portraitGridAt(const std::vector<float>& xs, const std::vector<float>& ys) {
  PortraitGridDoc g;
  const auto cols = static_cast<int32_t>(xs.size()) - 1, rows = static_cast<int32_t>(ys.size()) - 1;
  g.cols = cols;
  g.rows = rows;
  for (int32_t i = 0; i <= rows; ++i) {
    for (int32_t j = 0; j <= cols; ++j) {
      g.pos.push_back(xs[static_cast<size_t>(j)]);
      g.pos.push_back(ys[static_cast<size_t>(i)]);
    }
  }
  const int32_t count = (cols + 1) * (rows + 1);
  for (int32_t i = 0; i < count; ++i) g.list.push_back(static_cast<uint16_t>(i));
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < cols; ++j) {
      const int32_t a = (cols + 1) * i + j, b = (cols + 1) * (i + 1) + j;
      // Each quad becomes two triangles that share the edge from a + 1 to b. In a 2 by 2 grid the
      // first quad has a = 0 and b = 3 and gives 0, 3, 1 and 1, 3, 4.
      for (int32_t n : {a, b, a + 1, a + 1, b, b + 1}) g.tri.push_back(static_cast<uint16_t>(n));
    }
  }
  for (int32_t i = 0; i < kMpGridIndexEntries; ++i) {
    const float at = static_cast<float>(i) / 100.0f;
    // Finds the first vertical line beyond the position; the column is the one before it. With 8
    // columns, entry 30 stands for 0.3, the line at 0.375 is number 3 and the column is 2. At or
    // past the right edge no line qualifies, j stops at 8 and the last column, 7, results.
    int32_t j = 0;
    while (j < cols && !(g.pos[2 * j] > at)) ++j;
    g.colIndex[i] = static_cast<uint8_t>(std::max(j - 1, 0));
    int32_t l = 0;
    for (int32_t row = rows; row >= 1; --row) {
      if (g.pos[2 * row * (cols + 1) + 1] > at) {
        l = row;
        break;
      }
    }
    g.rowIndex[i] = static_cast<uint8_t>(std::max(l - 1, 0));
  }
  return g;
}

namespace portrait_writer {

// An eye outline of six points: corners 0 and 3, upper 1 and 2, lower 4 and 5.
void eyeOutline(MpSegment& s, float cx, float cy) {
  portraitSetPoints(s, {{cx - 0.05f, cy}, {cx - 0.02f, cy + 0.025f}, {cx + 0.02f, cy + 0.025f}, {cx + 0.05f, cy},
                {cx + 0.02f, cy - 0.02f}, {cx - 0.02f, cy - 0.02f}});
}

// The fine contour: four upper lid points, then four lower ones; then the eye's values.
void eyeFine(MpSegment& s, float cx, float cy) {
  portraitSetPoints(s, {{cx - 0.05f, cy}, {cx - 0.02f, cy + 0.028f}, {cx + 0.02f, cy + 0.028f}, {cx + 0.05f, cy},
                {cx - 0.05f, cy}, {cx - 0.02f, cy - 0.022f}, {cx + 0.02f, cy - 0.022f}, {cx + 0.05f, cy}});
  // The eight points took v[0] to v[15]. The eye's values live in the same array, and writeSegment
  // picks them out by their word range.
  s.v[kMpFineLidNear] = 0.1f;
  s.v[kMpFineLidFar] = 0.12f;
  s.v[kMpFineIrisColor] = 0.25f;
  s.v[kMpFineIrisColor + 1] = 0.35f;
  s.v[kMpFineIrisColor + 2] = 0.7f;
  s.v[kMpFineTone] = 40.0f / 255.0f;
  s.v[kMpFineEyeColor] = 80.0f / 255.0f;
  s.v[kMpFineEyeColor + 1] = 40.0f / 255.0f;
  s.v[kMpFineEyeColor + 2] = 10.0f / 255.0f;
  s.v[kMpFinePupilScale] = 0.43f;
}

// One radius serves both axes, and the angle is 0.
MpCtrlPoint point(int32_t mask, float x, float y, float dx, float dy, float radius) {
  return MpCtrlPoint{mask, x, y, dx, dy, radius, radius, 0.0f};
}

}  // namespace portrait_writer

// Coordinates run from 0 to 1 with y upwards: the mouth is near 0.33, the eyes at 0.55 and the
// hair line at 0.8 and above. The right eye is the one at x 0.6. These places match the features
// painted by portraitExampleTexture.
MpChara portraitExampleChara() {
  MpChara c{};
  eyeOutline(c.segment[0], 0.6f, 0.55f);
  eyeOutline(c.segment[1], 0.4f, 0.55f);
  portraitSetPoints(c.segment[2], {{0.3f, 0.8f}, {0.5f, 0.85f}, {0.7f, 0.8f}});  // hair line
  portraitSetPoints(c.segment[kMpSegMouthLine], {{0.44f, 0.33f}, {0.47f, 0.325f}, {0.5f, 0.322f}, {0.53f, 0.325f}, {0.56f, 0.33f}});
  portraitSetPoints(c.segment[4], {{0.25f, 0.6f}, {0.3f, 0.3f}, {0.5f, 0.15f}, {0.7f, 0.3f}, {0.75f, 0.6f}});  // jaw
  portraitSetPoints(c.segment[kMpSegFeature], {{0.4f, 0.55f}, {0.6f, 0.55f}, {0.5f, 0.45f}, {0.5f, 0.4f}, {0.44f, 0.33f}, {0.56f, 0.33f}});
  c.segment[16].num = 1;
  for (int32_t i = 0; i < 2 * kMpSegmentPoints; ++i) c.segment[16].v[i] = c.segment[17].v[i] = 0.5f;
  eyeFine(c.segment[kMpSegRightEyeFine], 0.6f, 0.55f);
  eyeFine(c.segment[kMpSegLeftEyeFine], 0.4f, 0.55f);
  c.rEyeCenter[0] = 0.6f;
  c.rEyeCenter[1] = 0.55f;
  c.lEyeCenter[0] = 0.4f;
  c.lEyeCenter[1] = 0.55f;
  c.mouthCenter[0] = 0.5f;
  c.mouthCenter[1] = 0.32f;
  // Left, top, right and bottom with y upwards, so the second value is the larger y. The box
  // encloses the mouth line, which spans x 0.44 to 0.56 and y 0.322 to 0.33.
  const float mouth[4] = {0.42f, 0.36f, 0.58f, 0.28f};
  std::memcpy(c.mouthRect, mouth, sizeof mouth);
  c.rEyeShade = c.lEyeShade = 35.0f;
  c.rEyeSize = c.lEyeSize = 0.01f;
  c.mouthScale[0] = c.mouthScale[1] = 1.0f;
  return c;
}

// Atlas rectangles of the example texture in picture coordinates (y down from the top), as the file
// stores them.
namespace portrait_writer {

std::array<float, 4> atlas(float u0, float v0, float u1, float v1) { return {u0, v0, u1, v1}; }

}  // namespace portrait_writer

PortraitFaceDocument portraitFaceExample(qv::Endian endian) {
  PortraitFaceDocument d;
  d.endian = endian;
  d.version = kMpFaceVersionMax;
  d.memSize = 0x20000;
  d.memBase = kMpFaceMemBase;
  // 81 is the number of vertices in the 8 by 8 grid added below, 9 times 9. Both sizes have to
  // follow if that grid changes.
  d.scratchUvSize = 81 * 8;
  d.scratchColorSize = 81 * 16;
  d.mode = 1;
  d.chara = portraitExampleChara();
  d.settings = portraitDefaultSettings();
  d.texWidth = d.texHeight = 256;

  // Expressions: brows, eyes, smile, breath, the three mouth shapes, then small extras. Mask bit 0
  // moves the base layer, bit 1 the mouth interior, bit 2 the front layer.
  d.expressions.assign(16, portraitEmptyExpression());
  // Fills the control points from the first one on and leaves the rest as the unused entries of
  // the empty expression.
  auto set = [&d](int32_t e, float factor, std::initializer_list<MpCtrlPoint> points) {
    d.expressions[static_cast<size_t>(e)].factor = factor;
    int32_t k = 0;
    for (const MpCtrlPoint& p : points) d.expressions[static_cast<size_t>(e)].ctrlPoint[k++] = p;
  };
  set(0, 0.0f, {point(1, 0.4f, 0.62f, 0, 0.02f, 0.06f), point(1, 0.6f, 0.62f, 0, 0.02f, 0.06f)});
  set(1, 0.0f, {point(1, 0.42f, 0.62f, 0.01f, -0.01f, 0.05f), point(1, 0.58f, 0.62f, -0.01f, -0.01f, 0.05f)});
  set(2, 0.0f, {point(1, 0.4f, 0.57f, 0, -0.01f, 0.04f), point(1, 0.6f, 0.57f, 0, -0.01f, 0.04f)});
  set(3, 0.0f, {point(3, 0.44f, 0.32f, -0.005f, 0.01f, 0.04f), point(3, 0.56f, 0.32f, 0.005f, 0.01f, 0.04f)});
  set(4, 0.0f, {point(1, 0.5f, 0.2f, 0, -0.005f, 0.1f)});
  set(5, 0.3f, {point(3, 0.44f, 0.32f, -0.015f, 0, 0.04f), point(3, 0.56f, 0.32f, 0.015f, 0, 0.04f)});
  set(6, 0.5f, {point(3, 0.44f, 0.32f, 0.01f, 0, 0.04f), point(3, 0.56f, 0.32f, -0.01f, 0, 0.04f),
                point(3, 0.5f, 0.3f, 0, -0.015f, 0.04f)});
  set(7, 1.0f, {point(3, 0.5f, 0.3f, 0, -0.03f, 0.05f)});
  set(8, 0.0f, {point(5, 0.5f, 0.75f, 0, 0.01f, 0.1f)});
  set(9, 0.0f, {point(1, 0.35f, 0.4f, -0.01f, 0, 0.06f), point(1, 0.65f, 0.4f, 0.01f, 0, 0.06f)});
  set(10, 0.0f, {point(1, 0.5f, 0.45f, 0, 0.005f, 0.03f)});
  set(11, 0.2f, {point(3, 0.5f, 0.3f, 0.01f, -0.01f, 0.05f)});
  set(12, 0.0f, {point(1, 0.4f, 0.55f, 0, 0.005f, 0.03f)});
  set(13, 0.0f, {point(1, 0.6f, 0.55f, 0, 0.005f, 0.03f)});
  set(14, 0.0f, {point(4, 0.5f, 0.85f, 0.01f, 0, 0.1f)});
  set(15, 0.0f, {point(1, 0.5f, 0.15f, 0, 0.01f, 0.08f)});
  d.expressions[4].iType = INTERPOLATE_OFF;

  MpPart base = portraitPart(0, 0);
  MpPart front = portraitPart(2, 2);
  front.markerAfter = front.eyesAfter = 1;
  front.depthMapIndex = 2;
  // The ribbon has mask bit 0 and so moves with the base layer. Its centre (0.72, 0.8) and size
  // 0.2 describe the same area as the source rectangle of entry 33 below, x 0.62 to 0.82 and y 0.7
  // to 0.9.
  MpPart ribbon = portraitPart(3, 0);
  ribbon.centerX = 0.72f;
  ribbon.centerY = 0.8f;
  ribbon.width = ribbon.height = 0.2f;
  ribbon.turn = 0.5f;
  d.parts = {base, front, ribbon};

  const std::array<float, 4> whole = {0, 0, 1, 1};
  // Atlas values times 256 are the pixels painted by portraitExampleTexture. Entry 16, for
  // example, covers x 0 to 64 and y 128 to 192, and its disc is centred at (32, 160). Entries 0
  // and 1 share one area.
  d.texRects = {
      portraitTexRect(0, whole, atlas(0, 0, 0.5f, 0.5f)),                            // face skin
      portraitTexRect(1, whole, atlas(0, 0, 0.5f, 0.5f)),                            // second face image
      portraitTexRect(2, whole, atlas(0.5f, 0.75f, 0.75f, 1)),                       // strip gradient
      portraitTexRect(3, {0.45f, 0.29f, 0.55f, 0.35f}, atlas(0.5f, 0.5f, 0.75f, 0.75f)),   // mouth interior
      portraitTexRect(4, {0.45f, 0.29f, 0.55f, 0.35f}, atlas(0.75f, 0.5f, 1, 0.75f)),
      portraitTexRect(5, whole, atlas(0.5f, 0, 1, 0.25f)),                           // front layer
      portraitTexRect(16, {0.55f, 0.52f, 0.65f, 0.58f}, atlas(0, 0.5f, 0.25f, 0.75f)),  // eye white
      portraitTexRect(17, {0.55f, 0.52f, 0.65f, 0.58f}, atlas(0.25f, 0.5f, 0.5f, 0.75f)),  // ring and pupil
      portraitTexRect(18, {0.55f, 0.52f, 0.65f, 0.58f}, atlas(0, 0.75f, 0.25f, 1)),  // iris
      portraitTexRect(19, {0.55f, 0.52f, 0.65f, 0.58f}, atlas(0.25f, 0.75f, 0.5f, 1)),  // highlight
      portraitTexRect(20, whole, atlas(0.75f, 0.75f, 0.875f, 1)),                    // lid shade
      portraitTexRect(33, {0.62f, 0.7f, 0.82f, 0.9f}, atlas(0.5f, 0.25f, 1, 0.5f)),  // ribbon layer
      portraitTexRect(201, {0.55f, 0.52f, 0.65f, 0.58f}, atlas(0.875f, 0.75f, 1, 1)),  // right iris variant
  };
  d.partAnim[0] = MpPartAnimEntry{8, 500, 1.0f, 0.5f};
  d.fileDepthMax = 0.6f;
  d.fileDepthMin = -0.6f;
  d.mouthDepth = 0.4f;
  d.fileEyeDepth = 0.3f;

  PortraitPresetDoc smile;
  // These are positions in the expression list, 3 for the smile and 7 for the open mouth, and each
  // needs a weight in both lists below.
  smile.index = {3, 7};
  smile.endWeights = {1.0f, 0.2f};
  smile.startWeights = {0.5f, 0.5f};
  d.presets = {smile};

  d.grids = {portraitGrid(8, 8)};
  // One byte for each of the 16 expressions: the mouth mask marks shapes 5 to 7, the brow mask
  // expressions 0 and 1.
  std::vector<uint8_t> mouth(16, 0), brows(16, 0);
  mouth[5] = mouth[6] = mouth[7] = 1;
  brows[0] = brows[1] = 1;
  d.exprMasks = {mouth, brows};
  return d;
}

// Paints the atlas with y downwards and flips it at the end. Later shapes overwrite earlier ones,
// so the order of the calls matters, and pixels never painted stay transparent.
std::vector<uint8_t> portraitExampleTexture() {
  constexpr uint32_t kSize = 256;
  std::vector<uint8_t> rgba(kSize * kSize * 4, 0);
  auto put = [&rgba](uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = &rgba[(y * kSize + x) * 4];
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
  };
  // An ellipse of a colour inside a rectangle of the atlas (pixels).
  auto ellipse = [&put](float cx, float cy, float rx, float ry, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    for (int32_t y = static_cast<int32_t>(cy - ry); y <= static_cast<int32_t>(cy + ry); ++y)
      for (int32_t x = static_cast<int32_t>(cx - rx); x <= static_cast<int32_t>(cx + rx); ++x) {
        const float dx = (static_cast<float>(x) - cx) / rx, dy = (static_cast<float>(y) - cy) / ry;
        // Coordinates are tested while still signed; a negative one would turn into a huge index
        // after the cast.
        if (dx * dx + dy * dy <= 1.0f && x >= 0 && y >= 0 && x < 256 && y < 256)
          put(static_cast<uint32_t>(x), static_cast<uint32_t>(y), r, g, b, a);
      }
  };
  // Face skin (top left quarter): background, face, brows, nose, eyes and mouth as painted.
  for (uint32_t y = 0; y < 128; ++y)
    for (uint32_t x = 0; x < 128; ++x) put(x, y, 200, 215, 235, 255);
  // The face fills a quarter of 128 pixels, so a feature at pixel (51, 58) lies at x 0.40 and y 1
  // - 0.45 = 0.55, which is the left eye's centre in the outline.
  ellipse(64, 70, 42, 52, 250, 222, 200, 255);
  ellipse(51, 50, 8, 2, 110, 80, 60, 255);
  ellipse(77, 50, 8, 2, 110, 80, 60, 255);
  ellipse(51, 58, 6, 4, 60, 50, 60, 255);
  ellipse(77, 58, 6, 4, 60, 50, 60, 255);
  ellipse(64, 70, 2, 3, 230, 190, 170, 255);
  ellipse(64, 86, 8, 2, 190, 90, 90, 255);
  // Front layer (hair fringe) and the ribbon layer (top right quarter).
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 128; x < 256; ++x)
      if (y < 24 + 10 * std::sin(static_cast<float>(x) * 0.2f)) put(x, y, 90, 60, 40, 255);
  ellipse(192, 96, 28, 20, 220, 40, 60, 255);
  // Eye quads (bottom left quarter): white, ring with pupil, iris, highlight.
  ellipse(32, 160, 30, 30, 250, 250, 250, 255);
  ellipse(96, 160, 30, 30, 30, 30, 40, 255);
  // The pupil must come after the larger disc that it covers in the middle.
  ellipse(96, 160, 12, 12, 0, 0, 0, 255);
  ellipse(32, 224, 30, 30, 60, 90, 180, 255);
  ellipse(96, 224, 10, 10, 255, 255, 255, 255);
  // Mouth interiors, strip gradient, lid shade and the iris variant (bottom right quarter).
  ellipse(160, 160, 30, 20, 120, 30, 40, 255);
  ellipse(224, 168, 24, 12, 230, 120, 130, 255);
  // Alpha falls from 255 in the first row to 3 in the last, 63 rows on, so it stays within a byte.
  // The next strip rises from 0 to 189.
  for (uint32_t y = 192; y < 256; ++y)
    for (uint32_t x = 128; x < 192; ++x) put(x, y, 40, 30, 30, static_cast<uint8_t>(255 - (y - 192) * 4));
  for (uint32_t y = 192; y < 256; ++y)
    for (uint32_t x = 192; x < 224; ++x) put(x, y, 120, 80, 90, static_cast<uint8_t>((y - 192) * 3));
  ellipse(240, 224, 14, 28, 60, 160, 90, 255);

  TidDocument doc;
  TidWriterImage image;
  image.name = "tex_all";
  image.width = image.height = kSize;
  // A portrait texture holds the bottom row of its picture first (v 0).
  image.data.resize(rgba.size());
  for (uint32_t y = 0; y < kSize; ++y)
    std::memcpy(&image.data[static_cast<size_t>(y) * kSize * 4], &rgba[static_cast<size_t>(kSize - 1 - y) * kSize * 4],
                kSize * 4);
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

// Version 0 has neither the heading nor a count, version 1 adds both, and version 2 also puts a
// name before each expression. A missing name becomes "expr" and the position, such as expr3. The
// expression's type is not part of the text.
std::string writeFaceAnimText(const FaceAnimTextDocument& d) {
  std::string out;
  char line[256];
  const std::string& end = d.lineEnd;
  // An override changes only the printed number; the loop below still writes every expression.
  const int32_t count = d.countField.value_or(static_cast<int32_t>(d.expressions.size()));
  if (d.version >= 1) {
    std::snprintf(line, sizeof line, "faceanim:%d", d.version);
    out += line + end;
    out += std::to_string(count) + end;
  }
  for (float x : d.rect) {
    std::snprintf(line, sizeof line, "%.6f", static_cast<double>(x));
    out += line + end;
  }
  for (size_t e = 0; e < d.expressions.size(); ++e) {
    const MpExpr& x = d.expressions[e];
    if (d.version >= 2) out += (e < d.names.size() ? d.names[e] : "expr" + std::to_string(e)) + end;
    std::snprintf(line, sizeof line, "%.6f", static_cast<double>(x.factor));
    out += line + end;
    for (const MpCtrlPoint& p : x.ctrlPoint) {
      std::snprintf(line, sizeof line, "%d %.6f %.6f %.6f %.6f %.6f %.6f %.6f", p.mask, static_cast<double>(p.x),
                    static_cast<double>(p.y), static_cast<double>(p.dx), static_cast<double>(p.dy),
                    static_cast<double>(p.fx), static_cast<double>(p.fy), static_cast<double>(p.angle));
      out += line + end;
    }
  }
  return out;
}

}  // namespace qvtools
