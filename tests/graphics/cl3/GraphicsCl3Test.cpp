// The CL3 upload's graphics rows: TID members become pool textures released with the handle, MGP2
// members get their triangle geometry in graphics memory and their meshes bound by link or by name.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../device/DeviceFixture.h"
#include "../texture/TextureFixtures.h"
#include "ByteWriter.h"
#include "Cl3Writer.h"
#include "LogCapture.h"
#include "Mgp2Writer.h"
#include "SampleBattleParts.h"
#include "TiTableWriter.h"
#include "graphics/cl3/GraphicsCl3.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/cl3/Cl3Upload.h"
#include "runtime/memory/MlMemory.h"

namespace {

using qvtools::Cl3Document;
using qvtools::Mgp2Document;

// Two triangles over four positions: (0, 1, 2) and (2, 1, 3).
Mgp2Document twoTriangles(uint16_t shading) {
  Mgp2Document d;
  // Mesh 0 owns both triangles and carries the shading under test. Mesh 1 is empty and serves the
  // binding tests, where the capital in its name matters.
  d.meshes.push_back({"parts/wall.mgp", 0, 2, shading});
  d.meshes.push_back({"parts/Door.mgp", 0, 0, 0});
  // Each position's z is its index plus 1, so a vertex in the result can be traced to its source:
  // z 4 means position 3.
  d.positions = {0, 0, 1, 10, 0, 2, 0, 10, 3, 10, 10, 4};
  // There is one shade for each position, and shading 2 takes its value from here.
  d.vertexShades = {0.1f, 0.2f, 0.3f, 0.4f};
  for (int t = 0; t < 2; ++t) {
    qvtools::Mgp2WriterTriangle tri;
    const uint16_t corners[2][3] = {{0, 1, 2}, {2, 1, 3}};
    for (int j = 0; j < 3; ++j) {
      tri.corners[j] = corners[t][j];
      // u tells the corner and v the triangle: corner 2 of triangle 1 gets (0.2, 1.5).
      tri.uv[j][0] = 0.1f * j;
      tri.uv[j][1] = 0.5f + t;
      tri.colour[j][0] = 0.3f;
      tri.colour[j][1] = 0.6f;
      tri.colour[j][2] = 0.9f;
      tri.normal[j][0] = 1.0f;
      tri.normal[j][1] = 2.0f;
      tri.normal[j][2] = 3.0f;
    }
    d.triangles.push_back(tri);
  }
  return d;
}

class GraphicsCl3 : public devicetest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // The device comes first, then the memory, then the texture pool; the handlers are registered
    // last because uploads reach the pool and graphics memory through them.
    ASSERT_TRUE(start());
    ASSERT_EQ(mlMemory::Setup(0x100000, 256, 0x800000, 256), 0);
    ASSERT_TRUE(gptInit(kGptRecordCount, nullptr));
    graphicsCl3RegisterHandlers();
  }
  void TearDown() override {
    // The handlers are removed before the pool they feed is closed, and the rest goes down in the
    // reverse order of SetUp.
    cl3UploadRegisterHandler(kCl3TypeTid, nullptr);
    cl3UploadRegisterHandler(kCl3TypeMgp2, nullptr);
    gptTerm();
    mlMemory::Release();
    DeviceTest::TearDown();
  }

  // Frames until set-up threads are done and released records are destroyed.
  static void settle() {
    // The round limit makes a stuck thread end in a failed expectation in the caller instead of a
    // hang; with 100 microseconds of sleep a round, that is at least a second of waiting.
    for (int i = 0; i < 10000 && (gptGetListCount(GptList::Loading) != 0 || gptGetListCount(GptList::Release) != 0);
         ++i) {
      gptUpdate();
      // The lists are checked again after the update, so no time is slept away once both are
      // empty.
      if (gptGetListCount(GptList::Loading) != 0 || gptGetListCount(GptList::Release) != 0)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }

  Cl3Upload* make(const Cl3Document& d) {
    // The image is destroyed when this returns, so the handle's later use depends on the upload
    // holding its own copy of the member data.
    const std::vector<uint8_t> image = qvtools::writeCl3(d);
    return cl3UploadCreate(image.data(), image.size(), 5, nullptr);
  }
};

// Use this only for members whose object is a Cl3MemberCopy, such as MGP2 ones; the object of an
// uploaded TID member is a TextureRecord, and the cast would not notice.
Cl3MemberCopy* copyOf(Cl3Upload* handle, uint32_t i) {
  return static_cast<Cl3MemberCopy*>(cl3UploadGetMember(handle, i)->object);
}

TEST_F(GraphicsCl3, AnMgp2MemberGetsMeshZerosTrianglesAsGeometry) {
  for (uint16_t shading : {0, 1, 2}) {
    SCOPED_TRACE(shading);
    Cl3Document d;
    d.members.push_back({"room/walls.mgp2", 0, qvtools::writeMgp2(twoTriangles(shading)), {}, {}});
    Cl3Upload* handle = make(d);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(cl3UploadGetMember(handle, 0)->type, kCl3TypeMgp2);
    // The folder is dropped and the extension put in capitals, whereas a TID member keeps its
    // folder and loses its extension.
    EXPECT_STREQ(cl3UploadGetMember(handle, 0)->name, "walls.MGP2");
    const Mgp2Geometry* g = cl3Mgp2GetGeometry(copyOf(handle, 0));
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->indexCount, 6u);
    // Corners are not shared: two triangles give six vertices although there are only four
    // positions, and the indices simply count up.
    ASSERT_EQ(g->vertexCount, 6u);
    ASSERT_GE(g->memBlock, 0);
    for (uint16_t i = 0; i < 6; ++i) EXPECT_EQ(g->indices[i], i);
    // Corner 2 of triangle 1 is position 3 (10, 10, 4).
    const float* v = g->vertices + 5 * kMgp2VertexFloats;
    // The order is position, normal, colour, texture coordinates and two zeros. The position's z
    // and the normal's x and y change sign, so (10, 10, 4) becomes (10, 10, -4). The fourth colour
    // word depends on the shading: 1 gives the mean of the colour, 1.8 / 3 or about 0.6; 2 gives
    // the vertex shade of position 3, 0.4; 0 gives 1.
    const float want[16] = {10, 10, -4, 1, -1, -2, 3, 1, 0.3f, 0.6f, 0.9f,
                            shading == 1 ? 1.8f * 0.33333f : shading == 2 ? 0.4f : 1.0f,
                            0.2f, 1.5f, 0, 0};
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(v[k], want[k], 1e-5f) << "word " << k;
    cl3UploadRelease(handle);
  }
}

// The battle's ground display rings are added over the floor they are centred on; in the floor's own
// plane they would share its depth and flicker with it in streaks, so every vertex stands above it.
TEST_F(GraphicsCl3, TheSampleGroundRingsFloatAboveTheirGround) {
  // A fatal assertion inside the lambda leaves only the lambda, so the second rim is still checked
  // when the first one fails.
  const auto check = [&](const float(&rim)[3]) {
    Cl3Document d;
    d.members.push_back({"effect/ground_ring.mgp2", 0, qvtools::sampleGroundRing(rim, qvtools::kSampleGroundFill), {}, {}});
    Cl3Upload* handle = make(d);
    ASSERT_NE(handle, nullptr);
    const Mgp2Geometry* g = cl3Mgp2GetGeometry(copyOf(handle, 0));
    ASSERT_NE(g, nullptr);
    // The minimum count keeps the loop below from passing on an empty or nearly empty ring.
    ASSERT_GT(g->vertexCount, 100u);
    for (uint32_t i = 0; i < g->vertexCount; ++i) ASSERT_GT(g->vertices[i * kMgp2VertexFloats + 1], 0.01f) << i;
    cl3UploadRelease(handle);
  };
  check(qvtools::kSampleGroundRim);
  check(qvtools::kSampleSkillRim);
}

// The arena-edge marker is set where a hero stands by the edge: it rises from the ground there as a
// curtain, and no part of it lies in the floor's plane, where it would flicker with the floor under
// the hero.
TEST_F(GraphicsCl3, TheSampleArenaEdgeMarkerStandsUpFromTheGround) {
  Cl3Document d;
  d.members.push_back({"effect/area_max.mgp2", 0, qvtools::sampleArenaEdgeMarker(), {}, {}});
  Cl3Upload* handle = make(d);
  ASSERT_NE(handle, nullptr);
  const Mgp2Geometry* g = cl3Mgp2GetGeometry(copyOf(handle, 0));
  ASSERT_NE(g, nullptr);
  ASSERT_GT(g->indexCount, 0u);
  // Writing t + 2 < indexCount avoids the unsigned wrap that indexCount - 2 would have for tiny
  // counts, and keeps the reads inside the last full triangle.
  for (uint32_t t = 0; t + 2 < g->indexCount; t += 3) {
    float low = 1e9f, high = -1e9f;
    for (uint32_t k = 0; k < 3; ++k) {
      const float y = g->vertices[g->indices[t + k] * kMgp2VertexFloats + 1];
      low = std::min(low, y);
      high = std::max(high, y);
    }
    // The foot of the curtain may touch height 0 but not go below it. Each triangle must also span
    // more than 0.5 in height: one from 0 to 0.4 would fail as lying flat.
    EXPECT_GE(low, 0.0f) << "triangle " << t / 3 << " under the ground";
    EXPECT_GT(high - low, 0.5f) << "triangle " << t / 3 << " lies flat";
  }
  cl3UploadRelease(handle);
}

TEST_F(GraphicsCl3, AnMgp2WithoutTrianglesGetsCountsOfZero) {
  Mgp2Document empty = twoTriangles(0);
  // The triangle records stay in the file, but mesh 0 claims none of them. The geometry then
  // exists with zero counts and no memory block, unlike the null geometry that damaged tables
  // give.
  empty.meshes[0].triangleCount = 0;
  Cl3Document d;
  d.members.push_back({"e.mgp2", 0, qvtools::writeMgp2(empty), {}, {}});
  Cl3Upload* handle = make(d);
  const Mgp2Geometry* g = cl3Mgp2GetGeometry(copyOf(handle, 0));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->indexCount, 0u);
  EXPECT_EQ(g->vertexCount, 0u);
  EXPECT_EQ(g->indices, nullptr);
  EXPECT_EQ(g->memBlock, -1);
  cl3UploadRelease(handle);
}

TEST_F(GraphicsCl3, DamagedMgp2TablesBuildNothingOutsideThem) {
  qvtest::LogCapture log;
  const struct {
    const char* name;
    size_t at;
    uint32_t value;
    // True where the member should still get geometry in spite of the damage.
    bool geometry;
  } cases[] = {
      {"triangles past the end", qvtools::kMgp2TriangleCountAt, 100000, false},
      {"positions past the end", qvtools::kMgp2PositionCountAt, 0x10000000, false},
      {"fewer positions than the corners name", qvtools::kMgp2PositionCountAt, 2, true},
      {"no meshes", qvtools::kMgp2MeshCountAt, 0, false},
      {"meshes past the end", qvtools::kMgp2MeshCountAt, 50, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = qvtools::writeMgp2(twoTriangles(2));
    // The count is changed after writing, so the tables keep their real size and only the number
    // is wrong.
    qvtools::patchU32(bytes, c.at, c.value);
    Cl3Document d;
    d.members.push_back({"m.mgp2", 0, bytes, {}, {}});
    Cl3Upload* handle = make(d);
    ASSERT_NE(handle, nullptr);
    // The member keeps its type even when its tables are refused; only the geometry is missing.
    EXPECT_EQ(cl3UploadGetMember(handle, 0)->type, kCl3TypeMgp2);
    EXPECT_EQ(cl3Mgp2GetGeometry(copyOf(handle, 0)) != nullptr, c.geometry);
    cl3UploadRelease(handle);
  }
  EXPECT_TRUE(log.contains("runs past"));
  EXPECT_TRUE(log.contains("those corners are 0"));
}

TEST_F(GraphicsCl3, MeshesAreBoundByLinkAndByName) {
  Cl3Document d;
  // Link {1, 1} ties mesh 1 to member 1. In {1, 9} the 9 is out of range for both the two meshes
  // and the two members, so that link must be ignored without disturbing the first.
  d.members.push_back({"m.mgp2", 0, qvtools::writeMgp2(twoTriangles(0)), {{1, 1}, {1, 9}}, {}});
  d.members.push_back({"t.til", 0, [] {
                         qvtools::TiTableDocument t;
                         t.entryNames = {"a"};
                         return qvtools::writeTiTable(t);
                       }(), {}, {}});
  Cl3Upload* handle = make(d);
  Cl3MemberCopy* mgp2 = copyOf(handle, 0);
  ASSERT_EQ(mgp2->slotCount, 2u);
  EXPECT_EQ(mgp2->slots[1].object, copyOf(handle, 1));
  EXPECT_EQ(mgp2->slots[1].bound, 1u);
  EXPECT_EQ(mgp2->slots[0].object, nullptr);
  int object = 0;
  // "wall" finds "parts/wall.mgp", so folder and extension do not count; the result is the number
  // of meshes bound.
  EXPECT_EQ(cl3Mgp2BindByName(mgp2, "wall", &object), 1);
  EXPECT_EQ(mgp2->slots[0].object, &object);
  EXPECT_EQ(mgp2->slots[0].bound & 1u, 1u);
  EXPECT_EQ(cl3Mgp2BindByName(mgp2, "door", &object), 0) << "names compare exactly";
  cl3UploadRelease(handle);
}

TEST_F(GraphicsCl3, TidMembersBecomePoolTexturesReleasedWithTheHandle) {
  Cl3Document d;
  d.members.push_back({"tex/solid.tid", 0, texturetest::solidTid(4, 4, {1, 2, 3, 255}, "solid"), {}, {}});
  d.members.push_back({"tex/pal.tid", 0,
                       texturetest::paletteTid(8, 8, 8, true, std::vector<uint8_t>(64, 2), texturetest::rampPalette(256)),
                       {}, {}});
  // This name repeats that of member 0, so the upload appends "_(1)" to keep the two apart in the
  // pool.
  d.members.push_back({"tex/solid.tid", 0, texturetest::solidTid(2, 2, {9, 9, 9, 9}), {}, {}});
  Cl3Upload* handle = make(d);
  ASSERT_NE(handle, nullptr);
  EXPECT_STREQ(cl3UploadGetMember(handle, 0)->name, "tex/solid");
  EXPECT_STREQ(cl3UploadGetMember(handle, 2)->name, "tex/solid_(1)");
  auto* solid = static_cast<TextureRecord*>(cl3UploadGetMember(handle, 0)->object);
  auto* pal = static_cast<TextureRecord*>(cl3UploadGetMember(handle, 1)->object);
  ASSERT_NE(solid, nullptr);
  ASSERT_NE(pal, nullptr);
  // The solid texture is ready when the upload returns, while the palette one is checked only
  // after settle because its set-up may still be running on a thread.
  EXPECT_EQ(texPoolGetState(solid), 2);
  EXPECT_STREQ(solid->texture.name, "solid");
  settle();
  EXPECT_EQ(texPoolGetState(pal), 2);
  EXPECT_EQ(cl3UploadGetMainIndex(handle), 0);
  cl3UploadRelease(handle);
  // Releasing the handle only queues its three textures; the updates in settle destroy them and
  // return the records to the free list.
  EXPECT_EQ(gptGetListCount(GptList::Release), 3);
  settle();
  EXPECT_EQ(gptGetListCount(GptList::Free), kGptRecordCount);
}

TEST_F(GraphicsCl3, AThousandUnpackAndReleaseCyclesLeaveNothingBehind) {
  qvtest::LogCapture quiet;  // the script member is kept for want of a handler, every time
  Cl3Document d;
  d.members.push_back({"a.tid", 0, texturetest::solidTid(8, 8, {1, 2, 3, 4}), {}, {}});
  d.members.push_back({"p.tid", 0, texturetest::paletteTid(8, 8, 4, false, std::vector<uint8_t>(32, 0x12),
                                                           texturetest::rampPalette(16)), {}, {}});
  d.members.push_back({"m.mgp2", 0, qvtools::writeMgp2(twoTriangles(1)), {{0, 0}}, {}});
  qvtools::TiTableDocument t;
  t.entryNames = {"a", "p"};
  d.members.push_back({"t.til", 0, qvtools::writeTiTable(t), {{0, 0}, {1, 1}}, {}});
  d.members.push_back({"s.stcm2", 0, {'S', 'T', 'C', 'M', '2', 'L'}, {}, {}});
  const std::vector<uint8_t> image = qvtools::writeCl3(d);
  // Frees that still wait for a frame flip must land before the baseline is taken; the same two
  // flips follow the loop so that both counts are taken in the same condition.
  grMemFrameFlip();
  grMemFrameFlip();
  const int32_t blocks = grMemBlockCount();
  const size_t interfaceFree = mlMemory::GetInterfaceFree(), resourceFree = mlMemory::GetResourceFree();
  for (int i = 0; i < 1000; ++i) {
    Cl3Upload* handle = nullptr;
    ASSERT_EQ(cl3UnpackFile(image.data(), image.size(), static_cast<uint32_t>(i), nullptr, &handle), 1);
    // One kept member means that the other four were handled; more would point to a handler that
    // stopped working.
    ASSERT_EQ(cl3UploadGetKeptCount(handle), 1u);
    // Loading must finish before the release, so that each cycle covers a complete set-up and not
    // an interrupted one.
    settle();
    cl3UploadRelease(handle);
    gptUpdate();
    grMemFrameFlip();
  }
  settle();
  grMemFrameFlip();
  grMemFrameFlip();
  // A loss too small to see in one cycle adds up here: one block a cycle would show as 1000.
  EXPECT_EQ(gptGetListCount(GptList::Free), kGptRecordCount);
  EXPECT_EQ(grMemBlockCount(), blocks);
  EXPECT_EQ(mlMemory::GetInterfaceFree(), interfaceFree);
  EXPECT_EQ(mlMemory::GetResourceFree(), resourceFree);
}

}  // namespace
