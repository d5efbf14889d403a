// Draw objects built from evaluated frames: draw order, corners, texture coordinates, colours, batches
// and the buffers in work memory. No GPU: the runtime builds, the GPU tests draw.

#include "anim2d/ssa/SsaDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "SsaFixture.h"
#include "anim2d/ssa/SsaData.h"
#include "anim2d/ssa/SsaEval.h"

namespace {

using qvtools::SsaWriterDocument;
using qvtools::ssaWriterConstant;
using ssatest::SsaRuntime;

// Two overloads let one deleter serve both owning pointer types below. Because the pointers
// release on scope exit, a failed ASSERT that returns early from a test still frees its frame and
// draw object.
struct Released {
  void operator()(SsaAnimData* d) const { ssaDataRelease(d); }
  void operator()(SsaDrawObject* o) const { ssaDrawRelease(o); }
};
using Anim = std::unique_ptr<SsaAnimData, Released>;
using Drawn = std::unique_ptr<SsaDrawObject, Released>;

// Distinct fake texture handles: the build only compares them.
GpuTexture* fakeTexture(int n) { return reinterpret_cast<GpuTexture*>(static_cast<uintptr_t>(0x1000 * n)); }

// The parsed source is released when this returns, so the evaluated frame has to stand on its own.
// The result is null when the frame cannot be evaluated, and callers check for that.
Anim frameOf(const SsaWriterDocument& d, int32_t frame = 0) {
  Anim source(ssatest::parse(d));
  EXPECT_NE(source, nullptr);
  return Anim(ssaDataEvalFrame(source.get(), frame));
}

// The frame is released on return as well, so the draw object outlives the data it was built from.
// A null result also stands for "nothing to draw", which the root cases below rely on.
Drawn build(const SsaWriterDocument& d, const std::vector<SsaTexture>& textures, float spread = 0.0f) {
  Anim f = frameOf(d);
  if (f == nullptr) return nullptr;
  return Drawn(ssaDrawBuild(f.get(), spread, textures.data(), static_cast<uint32_t>(textures.size())));
}

// Follows the list from `first`, so the vector is in draw order. The pointers are borrowed from
// the object and last only as long as it does.
std::vector<const SsaQuad*> quads(const SsaDrawObject& o) {
  std::vector<const SsaQuad*> out;
  for (const SsaQuad* q = o.first; q != nullptr; q = q->next) out.push_back(q);
  return out;
}

// Texture coordinates in these tests come out against half of this size: a source rectangle 64
// wide gives 64 / (256 / 2) = 0.5.
const std::vector<SsaTexture> kOneTexture = {{fakeTexture(1), 256, 128}};

TEST(SsaDrawBuild, LowerPrioritiesDrawFirst) {
  SsaRuntime runtime;
  SsaWriterDocument d = ssatest::flatDocument(4);
  const int32_t priorities[4] = {5, 3, 5, 1};
  // parts[0] is the root, hence the i + 1. The x position doubles as a label: part 3 stores 3000
  // and its quad reports x = 3, so the draw order can be read back from the quads.
  for (int i = 0; i < 4; ++i) {
    d.parts[i + 1].values[kSsaPrio] = ssaWriterConstant(priorities[i] * 1000);
    d.parts[i + 1].values[kSsaPosX] = ssaWriterConstant((i + 1) * 1000);
  }
  Anim f = frameOf(d);
  ASSERT_NE(f, nullptr);
  // Five slots for the root and four parts; the results checked start at slot 1. The ids count
  // from 0 at parts[1], so id 3 is the fourth part.
  int32_t ids[5] = {}, prio[5] = {};
  ssaSortParts(f.get(), ids, prio, 0);
  // Part 4 (priority 1) comes first, then part 2 (priority 3). Parts 1 and 3 tie at 5, and the
  // later one, id 2, sorts ahead of id 0: ties run in reverse document order.
  EXPECT_EQ(ids[1], 3);
  EXPECT_EQ(ids[2], 1);
  EXPECT_EQ(ids[3], 2);
  EXPECT_EQ(ids[4], 0);
  EXPECT_EQ(prio[1], 1000);

  Drawn o = build(d, kOneTexture);
  ASSERT_NE(o, nullptr);
  std::vector<float> order;
  for (const SsaQuad* q : quads(*o)) order.push_back(q->x);
  EXPECT_EQ(order, (std::vector<float>{4, 2, 3, 1})) << "parts 4, 2, 3, 1";

  // Type 3 sorts at 128 stored units whatever its PRIO track says: below priority 1 at scale 1000.
  d.parts[1].type = 3;
  Drawn top = build(d, kOneTexture);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(quads(*top).front()->x, 1.0f);
}

TEST(SsaDrawBuild, CornersAndTextureCoordinatesComeFromTheSourceRectangle) {
  SsaRuntime runtime;
  SsaWriterDocument d = ssatest::flatDocument(1);
  d.parts[1].area = std::array<int32_t, 4>{0, 0, 64, 32};
  d.parts[1].originX = 32;
  d.parts[1].originY = 16;
  Drawn o = build(d, kOneTexture);
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->batchCount, 1);
  const SsaQuad& q = *o->first;
  // Vertices run top-left, top-right, bottom-left, bottom-right. The origin is subtracted from
  // each corner of the rectangle: x is 0 - 32 = -32 and 64 - 32 = 32, y is 0 - 16 = -16 and 32 -
  // 16 = 16.
  const float corners[4][2] = {{-32, -16}, {32, -16}, {-32, 16}, {32, 16}};
  const float uv[4][2] = {{0, 0}, {0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f}};
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(q.position[v][0], corners[v][0]) << v;
    EXPECT_EQ(q.position[v][1], corners[v][1]) << v;
    EXPECT_FLOAT_EQ(q.uv[v][0], uv[v][0]) << v;
    EXPECT_FLOAT_EQ(q.uv[v][1], uv[v][1]) << v;
  }
  EXPECT_EQ(q.texture, fakeTexture(1));

  // Image offsets and enlargements move and widen both; origin offsets shift the corners.
  d.parts[1].values[kSsaImgX] = ssaWriterConstant(8000);
  d.parts[1].values[kSsaImgW] = ssaWriterConstant(16500);
  d.parts[1].values[kSsaOrfY] = ssaWriterConstant(-4000);
  Drawn moved = build(d, kOneTexture);
  const SsaQuad& m = *moved->first;
  // The offset of -4 joins the origin before it is subtracted: 0 - (16 - 4) = -12.
  EXPECT_EQ(m.position[0][1], -12.0f);
  EXPECT_EQ(m.position[1][0], 48.0f) << "64 + 16 (integer part of 16.5) - 32";
  // The left edge moves by the image offset of 8. The right edge adds the widened rectangle to it,
  // 8 + 64 + 16 = 88, whereas the corner at x = 48 has no share of that 8.
  EXPECT_FLOAT_EQ(m.uv[0][0], 8.0f / 128.0f);
  EXPECT_FLOAT_EQ(m.uv[1][0], 88.0f / 128.0f);

  // Both flips turn the picture half a turn inside the same corners.
  d.parts[1].flags[kSsaFlph] = {0, 10000, {{0, 1}}};
  d.parts[1].flags[kSsaFlpv] = {0, 10000, {{0, 1}}};
  Drawn flipped = build(d, kOneTexture);
  const SsaQuad& fl = *flipped->first;
  // Vertices 0 and 3 lie on a diagonal, so a half turn swaps their coordinates.
  EXPECT_FLOAT_EQ(fl.uv[0][0], m.uv[3][0]);
  EXPECT_FLOAT_EQ(fl.uv[0][1], m.uv[3][1]);
  EXPECT_FLOAT_EQ(fl.uv[3][0], m.uv[0][0]);
  EXPECT_EQ(fl.position[0][0], m.position[0][0]);

  // Corner offsets: pairs top-left, top-right, bottom-right, bottom-left.
  d.parts[1].vertex = qvtools::SsaWriterTrack<qvtools::SsaWriterVertexKey>{
      0, 10000, {{0, {1, 2, 3, 4, 5, 6, 7, 8}, 0, {}}}};
  Drawn bent = build(d, kOneTexture);
  const SsaQuad& b = *bent->first;
  // Offsets go round the quad while vertices go row by row, so the last two pairs cross over: the
  // third pair (5, 6) belongs to vertex 3 and the fourth (7, 8) to vertex 2. The flips set above
  // are still on but leave positions alone.
  EXPECT_EQ(b.position[3][0], m.position[3][0] + 5);
  EXPECT_EQ(b.position[2][1], m.position[2][1] + 8);
}

// Red is the lowest byte of a colour and strength the highest, and the base is white. In "multiply
// half" green is 0x80 at strength 0x80: 128 * 128 / 255 gives 64, while full blue gives 128.
// Adding red to white saturates at 1. Kind 2 takes one colour per corner in the order of the
// corner offsets, so vertex 2, bottom-left, gets the fourth colour, black.
TEST(SsaDrawBuild, ColoursAndOpacityGoIntoTheVertices) {
  SsaRuntime runtime;
  const struct {
    const char* name;
    int32_t kind, operation;
    uint32_t colors[4];
    float tl[3], bl[3];
  } cases[] = {
      {"no colour", 0, 0, {0xFF0000FFu, 0, 0, 0}, {1, 1, 1}, {1, 1, 1}},
      {"mix red", 1, 0, {0xFF0000FFu, 0, 0, 0}, {1, 0, 0}, {1, 0, 0}},
      {"add red", 1, 2, {0xFF0000FFu, 0, 0, 0}, {1, 1, 1}, {1, 1, 1}},
      {"multiply half", 1, 1, {0x80FF8000u, 0, 0, 0}, {0, 64.0f / 255, 128.0f / 255}, {0, 64.0f / 255, 128.0f / 255}},
      {"subtract", 1, 3, {0xFF00FF00u, 0, 0, 0}, {1, 0, 1}, {1, 0, 1}},
      {"per corner", 2, 0, {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF000000u}, {1, 0, 0}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SsaWriterDocument d = ssatest::flatDocument(1);
    d.parts[1].values[kSsaTran] = ssaWriterConstant(600);
    qvtools::SsaWriterColorKey key{0, c.kind, c.operation, 0, {}, {}};
    for (int i = 0; i < 4; ++i) key.colors[i] = c.colors[i];
    d.parts[1].color = qvtools::SsaWriterTrack<qvtools::SsaWriterColorKey>{0, 10000, {key}};
    Drawn o = build(d, kOneTexture);
    ASSERT_NE(o, nullptr);
    const SsaQuad& q = *o->first;
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_NEAR(q.color[0][ch], c.tl[ch], 1e-6) << "top-left channel " << ch;
      EXPECT_NEAR(q.color[2][ch], c.bl[ch], 1e-6) << "bottom-left channel " << ch;
    }
    // Vertex alpha is the part's opacity alone, 600 / 1000. The strength byte of the colour is
    // used up in the blend, so the case with 0x80 has the same alpha as the others.
    for (int v = 0; v < 4; ++v) EXPECT_FLOAT_EQ(q.color[v][3], 0.6f);
  }
  EXPECT_EQ(ssaColorApply(0xFFFFFFu, 0xFF123456u, 7), 0xFFFFFFu) << "unknown operations keep the base";
}

TEST(SsaDrawBuild, PartsThatShowNothingAreLeftOut) {
  SsaRuntime runtime;
  SsaWriterDocument d = ssatest::flatDocument(5);
  d.parts[1].values[kSsaScaX] = ssaWriterConstant(0);
  d.parts[2].values[kSsaTran] = ssaWriterConstant(0);
  d.parts[3].flags[kSsaHide] = {0, 10000, {{0, 1}}};
  d.parts[4].texture = 3;  // past the table
  // A negative scale mirrors the part and, unlike zero, does not remove it, so this is the one
  // quad left.
  d.parts[5].values[kSsaScaX] = ssaWriterConstant(-1000);
  d.parts[5].values[kSsaPosX] = ssaWriterConstant(100000);
  Drawn o = build(d, kOneTexture);
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(quads(*o).size(), 1u);
  ASSERT_EQ(o->batchCount, 1);
  // Mirrored by the geometry: x = 100 - corner.
  const auto* v = static_cast<const float*>(o->batches[0].vertices);
  // A vertex is nine floats, so v[0] and v[9] are the x of the first two vertices. Their corners
  // are at 0 and 16, which mirrored about 100 gives 100 and 84.
  EXPECT_FLOAT_EQ(v[0], 100.0f);
  EXPECT_FLOAT_EQ(v[9], 84.0f);

  const struct {
    const char* name;
    void (*change)(SsaWriterDocument&);
  } roots[] = {
      {"transparent root", [](SsaWriterDocument& r) { r.parts[0].values[kSsaTran] = ssaWriterConstant(0); }},
      {"hidden root", [](SsaWriterDocument& r) { r.parts[0].flags[kSsaHide] = {0, 10000, {{0, 1}}}; }},
      {"root without HIDE", [](SsaWriterDocument& r) { r.parts[0].flags.erase(kSsaHide); }},
  };
  for (const auto& r : roots) {
    SCOPED_TRACE(r.name);
    // A new document for each case keeps one change from hiding the effect of the next.
    SsaWriterDocument rd = ssatest::flatDocument(1);
    r.change(rd);
    EXPECT_EQ(build(rd, kOneTexture), nullptr);
  }
}

TEST(SsaDrawBuild, QuadsShareBatchesWhileTextureAndBlendAgree) {
  SsaRuntime runtime;
  SsaWriterDocument d = ssatest::flatDocument(4);
  d.parts[3].texture = 1;
  d.parts[4].blendType = 2;
  // Distinct priorities fix the draw order to the part order. With ties the order would reverse,
  // and so would the batches expected below.
  for (int i = 1; i <= 4; ++i) d.parts[i].values[kSsaPrio] = ssaWriterConstant(i * 1000);
  const std::vector<SsaTexture> textures = {{fakeTexture(1), 64, 64}, {fakeTexture(2), 64, 64}};
  Drawn o = build(d, textures);
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->batchCount, 3);
  // Each quad brings four vertices and six indices. Parts 1 and 2 agree and share a batch of 8 and
  // 12; part 3 changes the texture and part 4 the blend type, so each opens its own.
  const int32_t vertices[3] = {8, 4, 4}, indices[3] = {12, 6, 6};
  const int32_t blends[3] = {0, 0, 2};
  GpuTexture* handles[3] = {fakeTexture(1), fakeTexture(2), fakeTexture(1)};
  for (int b = 0; b < 3; ++b) {
    EXPECT_EQ(o->batches[b].vertexCount, vertices[b]);
    EXPECT_EQ(o->batches[b].indexCount, indices[b]);
    EXPECT_EQ(o->batches[b].blendType, blends[b]);
    EXPECT_EQ(o->batches[b].texture, handles[b]);
  }
  const std::vector<uint16_t> first(o->batches[0].indices, o->batches[0].indices + 12);
  // Indices count from the start of the batch's own vertices: the second quad repeats the pattern
  // 0 1 2, 1 2 3 shifted by 4.
  EXPECT_EQ(first, (std::vector<uint16_t>{0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7}));
  EXPECT_EQ(static_cast<uint8_t*>(static_cast<void*>(o->batches[0].indices)) -
                static_cast<uint8_t*>(o->batches[0].vertices),
            8 * 36) << "indices follow their vertices in the work memory";

  // A batch freed on its own is empty; the object is still released whole afterwards.
  ssaDrawFreeBatch(&o->batches[1]);
  EXPECT_EQ(o->batches[1].vertices, nullptr);
  EXPECT_EQ(o->batches[1].indices, nullptr);
  EXPECT_EQ(o->batches[1].vertexCount, 0);
  EXPECT_EQ(o->batches[1].indexCount, 0);
  // Only the geometry goes: the texture stays readable and the neighbouring batch keeps its
  // vertices.
  EXPECT_EQ(o->batches[1].texture, fakeTexture(2));
  EXPECT_EQ(o->batches[0].vertexCount, 8);
  ssaDrawFreeBatch(nullptr);
}

TEST(SsaDrawBuild, VerticesArePlacedByThePartsPositionScaleAngleAndDepth) {
  SsaRuntime runtime;
  SsaWriterDocument d = ssatest::flatDocument(1);
  d.parts[1].area = std::array<int32_t, 4>{0, 0, 10, 4};
  d.parts[1].values[kSsaPosX] = ssaWriterConstant(100000);
  d.parts[1].values[kSsaPosY] = ssaWriterConstant(50000);
  d.parts[1].values[kSsaScaX] = ssaWriterConstant(2000);
  d.parts[1].values[kSsaAngl] = ssaWriterConstant(1571);  // a quarter turn
  d.parts[1].values[kSsaPrio] = ssaWriterConstant(64000);
  d.parts[1].color = qvtools::SsaWriterTrack<qvtools::SsaWriterColorKey>{
      0, 10000, {{0, 1, 0, 0, {}, {0xFF00FF00u, 0, 0, 0}}}};
  // The texture table is a temporary that dies with this statement, so the build may use it only
  // during the call.
  Drawn o = build(d, {{fakeTexture(1), 20, 8}}, 0.5f);
  ASSERT_NE(o, nullptr);
  const auto* v = static_cast<const float*>(o->batches[0].vertices);
  // Top-right corner (20, 0) after scale 2: turned by -0.25 turns into (0, -20) about (100, 50).
  EXPECT_NEAR(v[9 + 0], 100.0f, 0.02f);
  EXPECT_NEAR(v[9 + 1], 30.0f, 0.02f);
  // Depth is the stored priority, not the one divided by 1000, times 1/128 and the spread: 64000 /
  // 128 * 0.5 = 250. The vertex then continues with four colour floats and two texture
  // coordinates, so offset 4 is green and offset 7 is u.
  EXPECT_FLOAT_EQ(v[9 + 2], 64000 * 0.0078125f * 0.5f);
  EXPECT_FLOAT_EQ(v[9 + 4], 1.0f) << "green";
  EXPECT_FLOAT_EQ(v[9 + 7], 1.0f) << "u at the right edge";
}

}  // namespace
