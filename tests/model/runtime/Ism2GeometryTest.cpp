#include <gtest/gtest.h>

#include <cstring>

#include "LogCapture.h"
#include "RuntimeSupport.h"
#include "model/runtime/Ism2RtGeometry.h"
#include "model/runtime/Ism2RtMemory.h"
#include "model/runtime/Ism2Runtime.h"

namespace {

using ism2test::Bytes;
using ism2test::imageOf;
using qvtools::Ism2Document;

// Gives the bit pattern of a float, because material parameters hold their values as 32-bit words.
uint32_t bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// The offset is in bytes and need not be aligned, hence the copy. The caller keeps at + 2 within
// the vector.
uint16_t u16At(const std::vector<uint8_t>& bytes, size_t at) {
  uint16_t v;
  std::memcpy(&v, bytes.data() + at, 2);
  return v;
}

// Owns one instance at a time together with the bytes it was made from. TearDown releases the
// instance while the recording GPU and heap still exist to take the memory back.
class Ism2Geometry : public ::testing::Test {
 protected:
  void TearDown() override { release(); }
  ISM2RUNTIME* build(const Ism2Document& d, bool grid) {
    // The old instance goes before bytes_ is replaced, because an instance still reads from its
    // file image, for example when a vertex stream is refilled. Pointers into the old instance are
    // invalid after this call.
    release();
    bytes_ = ism2test::prepared(d);
    EXPECT_FALSE(bytes_.empty());
    instance_ = ism2RtCreate(imageOf(bytes_), 2, grid);
    return instance_;
  }
  // Destroy comes before free. Clearing the pointer lets a test release early and TearDown call
  // this again without effect.
  void release() {
    if (instance_ == nullptr) return;
    ism2RtDestroy(instance_);
    ism2RtFree(instance_);
    instance_ = nullptr;
  }
  ISM2RUNTIMESHAPE* shape(uint32_t g = 0, uint32_t s = 0) { return ism2RtGetInstanceShape(instance_, g, s); }

  rttest::RecordingGpu gpu_;
  rttest::RecordingHeap heap_;
  Bytes bytes_;
  ISM2RUNTIME* instance_ = nullptr;
};

// A triangle with its centroid at (x, 0, z).
void addTriangle(std::vector<float>& positions, std::vector<uint32_t>& indices, float x, float z) {
  // Three floats make a vertex, so this is the number of vertices already there and the new
  // triangle's first index. The corners x - 1, x + 1 and x average to x. All share one z, so the
  // triangle has no area; only its centroid matters here.
  const uint32_t base = static_cast<uint32_t>(positions.size() / 3);
  positions.insert(positions.end(), {x - 1, 0, z, x + 1, 0, z, x, 0, z});
  indices.insert(indices.end(), {base, base + 1, base + 2});
}

TEST_F(Ism2Geometry, VerticesAreCopiedRepackedAndUploaded) {
  ASSERT_NE(build(rttest::rigDocument(), false), nullptr);
  const ISM2RUNTIMEVERTEXSTREAM* vs = ism2RtGetGeometry(instance_, 0)->ptVertexStream_;
  ASSERT_NE(vs, nullptr);
  EXPECT_EQ(vs->ready, 1);
  EXPECT_EQ(vs->vertexBytes, 96u);
  const auto vbos = gpu_.vertexBuffers();
  ASSERT_EQ(vbos.size(), 1u);
  EXPECT_EQ(vbos[0]->elementSize, 32u);
  EXPECT_EQ(vbos[0]->count, 3u);
  // Bytes 20..27 holding A, B, C, D go up as D, A, B, C; the rest as stored.
  const std::vector<uint8_t> up = vbos[0]->bytes;
  // One row for each vertex. The third is stored as 1, 2, 3, 4 and goes up as 4, 1, 2, 3.
  const uint16_t expected[3][4] = {{0x4444, 0x1111, 0x2222, 0x3333}, {0x8888, 0x5555, 0x6666, 0x7777}, {4, 1, 2, 3}};
  for (int v = 0; v < 3; ++v)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(u16At(up, 32 * v + 20 + 2 * k), expected[v][k]) << v << "," << k;
  // Offset 32 is the start of the second vertex, outside the rotated bytes, so its x must come
  // through unchanged.
  float x;
  std::memcpy(&x, up.data() + 32, 4);
  EXPECT_FLOAT_EQ(x, 1.0f);
  EXPECT_EQ(std::memcmp(vs->vertexCopy, up.data(), up.size()), 0);
  // The copy's slack is cleared although the GPU block came dirty.
  for (uint32_t i = 96; i < 96 + 4096; ++i) ASSERT_EQ(vs->vertexCopy[i], 0) << i;
  // Refilling restores the copy from the file and makes a new buffer object.
  ISM2RUNTIMEGEOMETRY* g = ism2RtGetGeometry(instance_, 0);
  // Byte 20 lies in the rotated range. The refill has to start from the file's bytes: rotating the
  // copy a second time would give C, D, A, B and fail the comparison below.
  g->ptVertexStream_->vertexCopy[20] = 0xEE;
  g->ptVertexStream_->ready = 0;
  ASSERT_TRUE(ism2RtRefillVertexStream(g));
  EXPECT_EQ(vs->ready, 1);
  EXPECT_EQ(std::memcmp(vs->vertexCopy, up.data(), up.size()), 0);
  // This list also counts deleted buffers, so it shows two. The live count of two includes the
  // index buffer, which proves that the first vertex buffer was deleted.
  EXPECT_EQ(gpu_.vertexBuffers().size(), 2u);
  EXPECT_EQ(gpu_.liveBuffers(), 2u);  // the new vertex buffer and the index buffer

  // An ordinary index copy of 16-bit indices with its buffer object.
  const ISM2RUNTIMESHAPE* s = shape();
  ASSERT_NE(s->indexCopy, nullptr);
  EXPECT_EQ(s->m_pFrustumInfo, nullptr);
  const auto ibos = gpu_.indexBuffers();
  ASSERT_EQ(ibos.size(), 1u);
  EXPECT_EQ(ibos[0]->elementSize, 2u);
  EXPECT_EQ(ibos[0]->count, 3u);
  // Byte 4 is the third 16-bit index.
  EXPECT_EQ(u16At(ibos[0]->bytes, 4), 2);
  bool sized = false;
  // The index copy needs 6 bytes and gets 2048 more as slack. One recorded block of 2054 bytes is
  // enough, whatever its place in the list.
  for (const rttest::GpuBlock& b : gpu_.blocks) sized |= b.bytes == 3 * 2 + 2048;
  EXPECT_TRUE(sized);
}

TEST_F(Ism2Geometry, OtherStridesAreUploadedAsStored) {
  // The grid flag is on, so it is the model and not the flag that keeps cell lists away.
  ASSERT_NE(build(qvtools::ism2ExampleModel(qv::Endian::Little), true), nullptr);
  // The example's body mesh has 28-byte vertices: nothing is rotated, and no cell lists are made.
  const ISM2RUNTIMEVERTEXSTREAM* vs = ism2RtGetGeometry(instance_, 0)->ptVertexStream_;
  EXPECT_EQ(std::memcmp(vs->vertexCopy, vs->vertexSource, vs->vertexBytes), 0);
  EXPECT_EQ(shape(0, 0)->m_pFrustumInfo, nullptr);
  EXPECT_NE(shape(0, 0)->indexCopy, nullptr);
  // The second shape has 32-bit indices.
  EXPECT_EQ(shape(0, 1)->indexSize, 4u);
}

TEST_F(Ism2Geometry, GridModelsGetCellLists) {
  std::vector<float> positions;
  std::vector<uint32_t> indices;
  addTriangle(positions, indices, 0, 0);         // cell (16, 16)
  addTriangle(positions, indices, 1000, -1000);  // outside: the nearest border cell (31, 0)
  addTriangle(positions, indices, 2, 1);         // cell (16, 16) again
  ASSERT_NE(build(rttest::gridDocument(positions, indices), true), nullptr);
  const ISM2RUNTIMESHAPE* s = shape();
  ASSERT_NE(s->m_pFrustumInfo, nullptr);
  EXPECT_EQ(s->indexCopy, nullptr);
  EXPECT_EQ(s->cellCount, 1024u);
  // Cells are numbered x * 32 + z. With cells 28 wide starting at -448, a centroid at 0 falls in
  // (0 + 448) / 28 = 16, giving cell 528; the border cell is 992 and so comes later in the shared
  // buffer.
  const Ism2RtCell& centre = s->m_pFrustumInfo[16 * 32 + 16];
  const Ism2RtCell& border = s->m_pFrustumInfo[31 * 32 + 0];
  EXPECT_EQ(centre.indexCount, 6u);
  EXPECT_EQ(border.indexCount, 3u);
  ASSERT_NE(border.indices, nullptr);
  // A cell keeps its triangles in file order with their original vertex numbers. The border cell
  // starts with the second triangle, and the centre's second entry is the third triangle.
  EXPECT_EQ(border.indices[0], 3u);
  EXPECT_EQ(centre.indices[3], 6u);
  uint32_t filled = 0;
  for (uint32_t c = 0; c < 1024; ++c) filled += s->m_pFrustumInfo[c].indexCount > 0 ? 1 : 0;
  EXPECT_EQ(filled, 2u);
  // One index buffer holds the lists cell after cell, so neighbouring cells can be drawn as one range.
  const auto ibos = gpu_.indexBuffers();
  ASSERT_EQ(ibos.size(), 1u);
  EXPECT_EQ(s->cellIndexBuffer, ibos[0]->name);
  EXPECT_EQ(ibos[0]->elementSize, 4u);
  ASSERT_EQ(ibos[0]->count, 9u);
  // The centre's six indices come first, so the border's list starts at 6. These are positions in
  // indices, not bytes.
  EXPECT_EQ(centre.first, 0u);
  EXPECT_EQ(border.first, 6u);
  std::vector<uint32_t> held(9);
  std::memcpy(held.data(), ibos[0]->bytes.data(), 36);
  EXPECT_EQ(held, (std::vector<uint32_t>{0, 1, 2, 6, 7, 8, 3, 4, 5}));

  // Without the grid flag the same model is drawn from an ordinary index buffer.
  ASSERT_NE(build(rttest::gridDocument(positions, indices), false), nullptr);
  // The shape is fetched again because the second build released the instance that s, centre and
  // border point into.
  EXPECT_EQ(shape()->m_pFrustumInfo, nullptr);
  EXPECT_NE(shape()->indexCopy, nullptr);

  // Each point is passed as all three corners, so the centroid is the point itself. Unclamped,
  // -1000 would give a cell near -20 and 1000 one near 51; they end at 0 and 31.
  const float below[3] = {-1000, -1000, -1000}, above[3] = {1000, 1000, 1000};
  int32_t cell[3];
  Ism2GridCellOf(below, below, below, cell);
  EXPECT_EQ(cell[0], 0);
  EXPECT_EQ(cell[2], 0);
  Ism2GridCellOf(above, above, above, cell);
  EXPECT_EQ(cell[0], 31);
  // Height does not choose a cell: y stays 0 even for 1000.
  EXPECT_EQ(cell[1], 0);
  EXPECT_EQ(cell[2], 31);
}

TEST_F(Ism2Geometry, CellListsFitTheirMemoryWhenEveryCellIsFull) {
  // Three triangles in each of the 1024 cells: each list is 36 bytes, padded to 48.
  std::vector<float> positions;
  std::vector<uint32_t> indices;
  // Each centroid sits 14 from its cell's edges, running from -434 to 434, so rounding cannot move
  // one to a neighbour.
  for (int x = 0; x < 32; ++x)
    for (int z = 0; z < 32; ++z)
      for (int k = 0; k < 3; ++k) addTriangle(positions, indices, -448 + 28 * x + 14, -448 + 28 * z + 14);
  ASSERT_NE(build(rttest::gridDocument(positions, indices), true), nullptr);
  const ISM2RUNTIMESHAPE* s = shape();
  ASSERT_NE(s->m_pFrustumInfo, nullptr);
  const rttest::GpuBlock* memory = nullptr;
  // The block is found by its address, since the instance creates others as well.
  for (const rttest::GpuBlock& b : gpu_.blocks)
    if (b.data == s->cellMemory) memory = &b;
  ASSERT_NE(memory, nullptr);
  EXPECT_GE(memory->bytes, 48u * 1024);
  for (uint32_t c = 0; c < 1024; ++c) {
    const Ism2RtCell& cell = s->m_pFrustumInfo[c];
    ASSERT_EQ(cell.indexCount, 9u) << c;
    // This is one past the last index, so it may equal the end of the block but not exceed it.
    const uint8_t* end = reinterpret_cast<const uint8_t*>(cell.indices + cell.indexCount);
    ASSERT_LE(end, memory->data + memory->bytes);
  }
}

TEST_F(Ism2Geometry, ShapesPastTheCellLimitsGetOrdinaryIndexBuffers) {
  struct Case {
    const char* name;
    uint32_t triangles;
    bool twoCells;  // the last triangle goes to another cell
    bool cells;
  };
  // What decides these cases is the fullest cell: 65,535 triangles still fit and 65,536 do not. In
  // the last row 65,536 stay in the first cell after one triangle has gone elsewhere.
  const Case cases[] = {
      {"65,536 in one cell", 65536, false, false},
      {"65,535 in one cell and one more elsewhere", 65536, true, true},
      {"65,537 triangles", 65537, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, so a message from an earlier case cannot satisfy this one.
    qvtest::LogCapture log;
    std::vector<float> positions;
    std::vector<uint32_t> unused;
    // Two triangles supply all six vertices and the index list repeats them. At 300 the cell is
    // 748 / 28 = 26, well away from 16. The indices made here are dropped.
    addTriangle(positions, unused, 0, 0);
    addTriangle(positions, unused, 300, 300);
    std::vector<uint32_t> indices;
    indices.reserve(3ull * c.triangles);
    // Stops one short; the last triangle is added below, in the cell the case asks for.
    for (uint32_t t = 0; t + 1 < c.triangles; ++t) indices.insert(indices.end(), {0, 1, 2});
    if (c.twoCells) indices.insert(indices.end(), {3, 4, 5});
    else indices.insert(indices.end(), {0, 1, 2});
    ASSERT_NE(build(rttest::gridDocument(positions, indices), true), nullptr);
    EXPECT_EQ(shape()->m_pFrustumInfo != nullptr, c.cells);
    EXPECT_EQ(shape()->indexCopy != nullptr, !c.cells);
    EXPECT_EQ(log.contains("too many triangles for cell lists"), !c.cells);
    // Released inside the loop so that the block count can be checked for each case.
    release();
    EXPECT_EQ(gpu_.liveBlocks(), 0u);
  }
}

TEST_F(Ism2Geometry, IndicesAreCheckedAgainstTheVerticesBeforeUpload) {
  for (bool grid : {false, true}) {
    SCOPED_TRACE(grid ? "cell lists" : "index buffer");
    qvtools::Ism2Layout layout;
    qvtest::LogCapture log;
    std::vector<float> positions;
    std::vector<uint32_t> indices;
    addTriangle(positions, indices, 0, 0);
    // Written without the usual helper because the layout is needed to find the index buffer in
    // the bytes.
    Bytes bytes = qvtools::writeIsm2(rttest::gridDocument(positions, indices), &layout);
    ASSERT_TRUE(ism2FilePrepare(bytes.data(), bytes.size()));
    // A write after preparation (overlapping blocks) turns an index into one past the vertices.
    const Ism2Block ib{imageOf(bytes), layout.indexBuffers[0]};
    uint32_t* data = reinterpret_cast<uint32_t*>(ism2IndexBufferGetData(ib));
    // With three vertices the valid indices are 0 to 2, so 3 is the smallest bad one.
    data[1] = 3;
    // Created directly and not through build(), so the fixture has nothing to release. A refused
    // creation must itself give back what it had allocated, which the two counts check.
    EXPECT_EQ(ism2RtCreate(imageOf(bytes), 2, grid), nullptr);
    EXPECT_TRUE(log.contains("past the 3 vertices"));
    EXPECT_EQ(heap_.live(), 0u);
    EXPECT_EQ(gpu_.liveBlocks(), 0u);
  }
  // Indices of a width the draw cannot use are refused.
  qvtest::LogCapture log;
  Ism2Document d = rttest::gridDocument({0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 1, 2}, kIsm2TypeU8);
  Bytes bytes = ism2test::prepared(d);
  // Preparation accepts 8-bit indices; the refusal comes only when the instance is created.
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(ism2RtCreate(imageOf(bytes), 2, false), nullptr);
  EXPECT_TRUE(log.contains("neither 16 nor 32 bits"));
}

TEST_F(Ism2Geometry, TextureInputsCopyTheirCoordinateSets) {
  Ism2Document d = rttest::gridDocument({0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 1, 2});
  qvtools::Ism2WStream uv1, uv2;
  uv1.kind = uv2.kind = kIsm2StreamTexCoords;
  uv1.set = 1;
  uv2.set = 2;
  uv1.vertexCount = uv2.vertexCount = 3;
  // Two half floats of 2 bytes each make the stride.
  uv1.stride = uv2.stride = 4;
  qvtools::Ism2WAttribute a;
  a.semantic = kIsm2SemanticTexCoord;
  a.components = 2;
  a.type = kIsm2TypeHalf;
  a.values = {0x3C00, 0, 0, 0x3C00, 0x3800, 0x3800};
  uv1.attributes = {a};
  // uv1 already holds its own copy of the attribute, so the values can be replaced for uv2. The
  // plain numbers 1 to 6 only show which stream was copied.
  a.values = {1, 2, 3, 4, 5, 6};
  uv2.attributes = {a};
  d.meshes[0].streams.push_back(uv1);
  d.meshes[0].streams.push_back(uv2);
  // The second record repeats the first one's set and gets nothing; the third a set of its own.
  d.nodes[0].attachments[0].bindings[0].inputLists = {{{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 0x70002, 0}}, {}};
  ASSERT_NE(build(d, false), nullptr);
  const ISM2RUNTIMESHAPE* s = shape();
  ASSERT_TRUE(ism2RtShapeHasVertexInputs(s));
  ASSERT_EQ(s->vertexInputCount, 2u);
  const ISM2RUNTIMEVERTEXINPUT& in = s->ptVertexInputs_[0];
  ASSERT_EQ(in.count, 3u);
  ASSERT_NE(in.ppvRenderTextureStreams_[0], nullptr);
  // Code that walks the inputs must expect null entries: a repeated set keeps its place in the
  // list but has no stream.
  EXPECT_EQ(in.ppvRenderTextureStreams_[1], nullptr);
  // The set number is in the low 16 bits, so 0x70002 finds set 2 despite the 7 above it.
  ASSERT_NE(in.ppvRenderTextureStreams_[2], nullptr);
  EXPECT_EQ(in.pptTextureComponents_[0].u32(24) & 0xFFFF, 1u);
  uint16_t h[6];
  std::memcpy(h, in.ppvRenderTextureStreams_[2], sizeof h);
  EXPECT_EQ(h[0], 1);
  EXPECT_EQ(h[5], 6);
  // An empty list still has an entry, which keeps the inputs in step with the lists.
  EXPECT_EQ(s->ptVertexInputs_[1].count, 0u);
}

TEST_F(Ism2Geometry, MaterialValuesFromParameters) {
  // Makes a parameter with one value array and a matching count. Floats must be passed through
  // bits().
  auto param = [](uint32_t kind, std::vector<uint32_t> values) {
    qvtools::Ism2WParam p;
    p.kind = kind;
    p.valueCount = static_cast<uint32_t>(values.size());
    p.arrays = {values};
    return p;
  };
  Ism2Document d = rttest::gridDocument({0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 1, 2});
  d.extraStrings = {"hair"};
  d.materials[0].word16 = 2;
  // Kind 29 appears twice to show which one wins, and kind 30 gives two of its three values so
  // that the third falls back to its default.
  d.materials[0].sets = {{{param(28, {5}), param(29, {bits(2.5f)}), param(29, {bits(3.0f)}),
                           param(30, {bits(0.1f), bits(0.2f)}), param(31, {bits(0.9f)}), param(38, {bits(4.0f)}),
                           param(43, {bits(-1.0f), bits(1.0f), bits(0.25f)}), param(44, {1}), param(45, {1}),
                           param(50, {bits(0.5f)}), param(54, {bits(2.0f)}), param(47, {9})}}};
  ASSERT_NE(build(d, false), nullptr);
  const Ism2RtMaterialValues& v = shape()->values;
  EXPECT_EQ(v.value28, 5u);
  EXPECT_FLOAT_EQ(v.value29, 3.0f);  // the later one
  EXPECT_FLOAT_EQ(v.value30[0], 0.1f);
  EXPECT_FLOAT_EQ(v.value30[1], 0.2f);
  EXPECT_FLOAT_EQ(v.value30[2], 40.0f / 255.0f);  // default past the value count
  // Kind 31 fills both start and value of channel u. Channel v gets limits, step and modes from
  // kinds 43 to 45 but stays inactive.
  EXPECT_EQ(v.u.active, 1u);
  EXPECT_FLOAT_EQ(v.u.start, 0.9f);
  EXPECT_FLOAT_EQ(v.u.value, 0.9f);
  EXPECT_FLOAT_EQ(v.u.period, 4.0f);
  EXPECT_EQ(v.v.active, 0u);
  EXPECT_FLOAT_EQ(v.v.minimum, -1.0f);
  EXPECT_FLOAT_EQ(v.v.maximum, 1.0f);
  EXPECT_FLOAT_EQ(v.v.step, 0.25f);
  EXPECT_EQ(v.v.wrapMode, 1u);
  EXPECT_EQ(v.v.advanceMode, 1u);
  // Kind 50 is kept as raw bits, unlike kind 54, which is read as a float.
  EXPECT_EQ(v.value50, bits(0.5f));
  EXPECT_FLOAT_EQ(v.value54, 2.0f);
  EXPECT_EQ(v.shapeFlag, 1u);
  EXPECT_EQ(shape()->drawOrderCursor, -1);
  EXPECT_STREQ(ism2RtGetShapeMaterialName(instance_, 0, 0), "hair");

  // An empty block has no parameters, so what remains are the defaults.
  Ism2RtMaterialValues defaults;
  ism2RtReadMaterialValues(Ism2Block{}, &defaults);
  EXPECT_FLOAT_EQ(defaults.value29, 1.6f);
  EXPECT_FLOAT_EQ(defaults.value30[0], 48.0f / 255.0f);
  EXPECT_FLOAT_EQ(defaults.value54, 1.0f);
  EXPECT_EQ(defaults.shapeFlag, 1u);
}

TEST(Ism2UvScroll, StepTable) {
  struct Case {
    const char* name;
    uint16_t wrap, advance;
    float value, step, minimum, maximum, period, s;
    float expected;
    uint32_t active;
  };
  // Clamp ends the scroll: 0.9 + 0.2 passes 1, so the value becomes 1 - 0.2 = 0.8 and the channel
  // turns inactive. Wrap carries the excess over: 1.1 comes back as 0.1, and 0.1 - 0.3 = -0.2 as
  // 0.8. Continuous mode moves by step / period * s, 0.5 / 2 * 1 = 0.25, and a period of 0 leaves
  // the value alone.
  const Case cases[] = {
      {"clamp: past the maximum ends one step below it", 0, 0, 0.9f, 0.2f, 0, 1, 1, 1, 0.8f, 0},
      {"clamp: below the minimum stops there", 0, 0, 0.1f, -0.2f, 0, 1, 1, 1, 0.0f, 0},
      {"stepped: not before a whole period", 0, 0, 0.5f, 0.2f, 0, 1, 2, 1, 0.5f, 1},
      {"wrap: past the maximum by 0.1", 1, 0, 0.9f, 0.2f, 0, 1, 1, 1, 0.1f, 1},
      {"wrap: below the minimum", 1, 0, 0.1f, -0.3f, 0, 1, 1, 1, 0.8f, 1},
      {"continuous: step / period per unit", 1, 1, 0.0f, 0.5f, 0, 1, 2, 1, 0.25f, 1},
      {"continuous without a period stays", 1, 1, 0.3f, 0.5f, 0, 1, 0, 1, 0.3f, 1},
      {"unknown wrap mode has no limits", 7, 0, 0.9f, 0.2f, 0, 1, 1, 1, 1.1f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Zeroed, so channel v is inactive and must still be 0 after the step.
    Ism2RtMaterialValues v{};
    Ism2RtUvChannel& u = v.u;
    u.active = 1;
    u.wrapMode = c.wrap;
    u.advanceMode = c.advance;
    u.value = c.value;
    u.step = c.step;
    u.minimum = c.minimum;
    u.maximum = c.maximum;
    u.period = c.period;
    ism2RtStepUvScroll(&v, c.s);
    // Sums such as 0.9 + 0.2 - 1 are not exact in floats, so a small difference is allowed.
    EXPECT_NEAR(u.value, c.expected, 1e-6f);
    EXPECT_EQ(u.active, c.active);
    EXPECT_EQ(v.v.value, 0.0f);  // inactive: untouched
  }
}

}  // namespace
