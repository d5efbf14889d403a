// The meshes of the sample's unit bodies and weapons as the files hold them: closed, light enough for a
// battle of nine units, and shaped so that the outline pass, which pushes every vertex out along its
// normal, rings them without gaps.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "SampleUnitArt.h"
#include "SampleUnits.h"
#include "model/file/Ism2Access.h"
#include "model/file/Ism2Half.h"
#include "model/file/Ism2Image.h"
#include "model/file/Ism2Prepare.h"

namespace {

struct MeshVertex {
  float position[3];
  float normal[3];
};

struct Mesh {
  std::vector<MeshVertex> vertices;
  std::vector<uint32_t> indices;
};

// The first shape of the first mesh, with the vertices of its vertex-data stream.
Mesh readMesh(std::vector<uint8_t> bytes) {
  Mesh out;
  if (!ism2FilePrepare(bytes.data(), bytes.size())) {
    ADD_FAILURE() << "not a model";
    return out;
  }
  const Ism2Image image{bytes.data(), bytes.size()};
  const Ism2Block mesh = ism2FileGetMesh(image, 0);
  const Ism2Block stream = ism2MeshFindStream(mesh, kIsm2StreamVertexData, 0);
  const Ism2Block position = ism2StreamFindAttribute(stream, kIsm2SemanticPosition);
  const Ism2Block normal = ism2StreamFindAttribute(stream, 2);
  const Ism2Block ib = ism2ShapeGetIndexBuffer(ism2MeshGetShape(mesh, 0));
  if (!position || !normal || !ib) {
    ADD_FAILURE() << "no positions, normals or indices";
    return out;
  }
  const uint8_t* indexData = ism2IndexBufferGetData(ib);
  for (uint32_t i = 0; i < ib.count(); ++i) {
    uint32_t v = 0;
    if (ib.u32(12) == kIsm2TypeU16) {
      uint16_t s;
      std::memcpy(&s, indexData + 2ull * i, 2);
      v = s;
    } else {
      std::memcpy(&v, indexData + 4ull * i, 4);
    }
    out.indices.push_back(v);
  }
  uint32_t bytesHeld = 0;
  ism2StreamGetData(stream, &bytesHeld);
  const uint32_t stride = stream.u32(20);
  for (uint32_t v = 0; stride > 0 && v < bytesHeld / stride; ++v) {
    MeshVertex& m = out.vertices.emplace_back();
    std::memcpy(m.position, image.data + position.u32(20) + static_cast<uint64_t>(v) * stride + position.u32(16), 12);
    for (int k = 0; k < 3; ++k) {
      uint16_t h;
      std::memcpy(&h, image.data + normal.u32(20) + static_cast<uint64_t>(v) * stride + normal.u32(16) + 2 * k, 2);
      m.normal[k] = ism2HalfToFloat(h);
    }
  }
  return out;
}

// A vertex's place, to a thousandth of a cell, so that vertices written from the same corner match.
std::tuple<long, long, long> placeOf(const float p[3]) {
  const auto q = [](float f) { return std::lround(f * 32000.0f); };
  return {q(p[0]), q(p[1]), q(p[2])};
}

class SampleModelMesh : public testing::Test {
 protected:
  void SetUp() override {
    qvtools::writeSampleUnitAssets(
        [&](const std::string& path, const std::vector<uint8_t>& bytes, const std::string&) { files_[path] = bytes; });
  }

  // Every unit body file and the unit whose art it wears.
  std::vector<std::pair<std::string, int32_t>> bodies() const {
    std::vector<std::pair<std::string, int32_t>> out{{"MODEL/CHARA/001/001.ism2", 1}};
    for (const auto& [path, bytes] : files_)
      if (path.starts_with("MODEL/CHARA/") && path.ends_with("/002.ism2")) out.emplace_back(path, std::stoi(path.substr(12, 3)));
    return out;
  }

  std::map<std::string, std::vector<uint8_t>> files_;
};

// A battle draws nine bodies in its toon, outline and shadow passes, through a driver that shades every
// vertex on the main thread: each body is some hundreds of triangles, not thousands. Fewer triangles must still close the
// body (every edge met by as many running the other way: no cracks where a large triangle meets small
// ones; where the halves meet flat at the outline both run there) and cover just the figure's cells,
// seen from the front.
TEST_F(SampleModelMesh, EveryUnitBodyIsAClosedFigureOfHundredsOfTriangles) {
  const auto list = bodies();
  ASSERT_EQ(list.size(), 9u) << "eight units and hero 1's event body";
  for (const auto& [path, unit] : list) {
    SCOPED_TRACE(path);
    const Mesh m = readMesh(files_.at(path));
    const size_t triangles = m.indices.size() / 3;
    EXPECT_LE(triangles, 850u);
    std::map<std::pair<std::tuple<long, long, long>, std::tuple<long, long, long>>, int> edges;
    double frontArea = 0.0;
    for (size_t t = 0; t < triangles; ++t) {
      const float* p[3];
      for (int k = 0; k < 3; ++k) p[k] = m.vertices.at(m.indices[3 * t + k]).position;
      for (int k = 0; k < 3; ++k) ++edges[{placeOf(p[k]), placeOf(p[(k + 1) % 3])}];
      const double z = (static_cast<double>(p[1][0]) - p[0][0]) * (p[2][1] - p[0][1]) -
                       (static_cast<double>(p[1][1]) - p[0][1]) * (p[2][0] - p[0][0]);
      if (z > 0) frontArea += z / 2;
    }
    size_t open = 0;
    for (const auto& [edge, count] : edges) {
      const auto back = edges.find({edge.second, edge.first});
      if (back == edges.end() || back->second != count) ++open;
    }
    EXPECT_EQ(open, 0u) << "edges without their partners";
    const qvtools::UnitArt art = qvtools::sampleUnitArt(unit);
    size_t cells = 0;
    for (const bool c : art.cells) cells += c ? 1 : 0;
    const double cell = 1.0 / qvtools::UnitArt::kCells;
    EXPECT_NEAR(frontArea, static_cast<double>(cells) * cell * cell, 1e-4) << "the figure's cells from the front";
  }
}

// The outline pass pushes every vertex out along its normal. Where two vertices share a place (the
// body's halves along the figure's outline, and the cut between hero 3's staff and its tunic) but not a
// normal, they part, and the outline shows a seam there; the shading breaks there too. Where a body's
// halves meet their normal lies in the figure's plane, so that the shading of either half runs on into
// the other.
TEST_F(SampleModelMesh, VerticesThatShareAPlaceShareTheirNormal) {
  std::vector<std::string> models;
  for (const auto& [path, unit] : bodies()) models.push_back(path);
  for (const std::string& path : models) {
    SCOPED_TRACE(path);
    const Mesh m = readMesh(files_.at(path));
    std::map<std::tuple<long, long, long>, const float*> normalAt;
    size_t parted = 0, halvesMeet = 0, tilted = 0;
    for (const MeshVertex& v : m.vertices) {
      const auto [it, first] = normalAt.emplace(placeOf(v.position), v.normal);
      if (first) continue;
      const float* n = it->second;
      if (std::fabs(n[0] - v.normal[0]) + std::fabs(n[1] - v.normal[1]) + std::fabs(n[2] - v.normal[2]) > 2e-3f) ++parted;
      if (v.position[2] != 0.0f) continue;
      ++halvesMeet;
      if (std::fabs(v.normal[2]) > 1e-3f) ++tilted;
    }
    EXPECT_GT(halvesMeet, 40u) << "the halves meet along the outline";
    EXPECT_EQ(parted, 0u) << "places whose vertices part in the outline pass";
    EXPECT_EQ(tilted, 0u) << "normals where the halves meet that lean to one of them";
  }
}

// The heroes hold the weapon model in their right hand (at x -0.3): a sword painted into the figure
// as well would stand beside or behind it. Above the hand, in the weapon's column, a sword-holding
// hero's body has nothing (hero 3 holds a painted staff there).
TEST_F(SampleModelMesh, NoHeroCarriesAPaintedSwordBesideTheWeaponModel) {
  for (const char* path : {"MODEL/CHARA/001/001.ism2", "MODEL/CHARA/001/002.ism2", "MODEL/CHARA/002/002.ism2",
                           "MODEL/CHARA/004/002.ism2", "MODEL/CHARA/012/002.ism2"}) {
    SCOPED_TRACE(path);
    const Mesh m = readMesh(files_.at(path));
    ASSERT_FALSE(m.vertices.empty());
    size_t above = 0;
    for (const MeshVertex& v : m.vertices)
      if (v.position[0] > -0.36f && v.position[0] < -0.24f && v.position[1] > 0.7f) ++above;
    EXPECT_EQ(above, 0u) << "vertices over the hand";
  }
}

// Each piece of a weapon (blade, fuller, guard, grip, pommel) is one closed surface over shared
// corners: every place holds one vertex and every edge between two is met by one running back. Pushed
// out along their normals in the outline pass, its faces stay joined instead of parting into slabs.
TEST_F(SampleModelMesh, EachWeaponPieceIsOneSurfaceOverSharedCorners) {
  int checked = 0;
  for (const auto& [path, bytes] : files_) {
    if (!path.starts_with("MODEL/WEAPON/") || !path.ends_with(".ism2")) continue;
    SCOPED_TRACE(path);
    const Mesh m = readMesh(bytes);
    std::map<std::tuple<long, long, long>, int> vertices;
    for (const MeshVertex& v : m.vertices) ++vertices[placeOf(v.position)];
    size_t shared = 0;
    for (const auto& [place, count] : vertices) shared += count > 1 ? 1 : 0;
    EXPECT_EQ(shared, 0u) << "places holding more than one vertex";
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3)
      for (int k = 0; k < 3; ++k) ++edges[{m.indices[t + k], m.indices[t + (k + 1) % 3]}];
    size_t open = 0;
    for (const auto& [edge, count] : edges) {
      const auto back = edges.find({edge.second, edge.first});
      if (count != 1 || back == edges.end() || back->second != 1) ++open;
    }
    EXPECT_EQ(open, 0u) << "edges of one face only";
    ++checked;
  }
  EXPECT_EQ(checked, 2) << "the plain weapon and the better sword";
}

}  // namespace
