#pragma once
// Builds MGP2 geometry members (as found in CL3 containers): the table words of the header (meshes,
// triangles, vertex positions, per-vertex records) and the fields of those records the upload reads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvtools {

struct Mgp2WriterMesh {
  std::string path;  // at 536 of the mesh record
  uint32_t firstTriangle = 0;
  uint32_t triangleCount = 0;
  uint16_t shading = 0;  // 1: shade is the mean colour, 2: from the per-vertex records
  // What the effect-model draw reads (the path is cut to 533 characters so these fit after it).
  uint16_t cull = 0;       // 0 culls back faces
  uint16_t blend = 0;      // 0 to 7
  uint16_t depth = 0;      // 1 turns the depth test off
  uint16_t scroll = 0;     // 1 scrolls the texture
  float uPeriod = 0.0f;
  float vPeriod = 0.0f;
  uint8_t flags = 1;       // bit 0 visible
  uint16_t kind = 0;       // 1 and 2 screen distortion
};

struct Mgp2WriterTriangle {
  uint16_t corners[3] = {0, 0, 0};  // indices into the positions
  float uv[3][2] = {};
  float colour[3][3] = {};
  float normal[3][3] = {};
};

struct Mgp2Document {
  std::vector<Mgp2WriterMesh> meshes;
  std::vector<Mgp2WriterTriangle> triangles;
  std::vector<float> positions;       // x, y, z per vertex
  std::vector<float> vertexShades;    // the first float of each 64-byte per-vertex record; none: no table
  std::optional<uint32_t> options;    // the option word (bit 0: perspective scaling of 2D meshes); none: absent
};

std::vector<uint8_t> writeMgp2(const Mgp2Document& document);

// Offsets of the header words, for fixtures that damage them.
constexpr size_t kMgp2MeshCountAt = 568;
constexpr size_t kMgp2TriangleCountAt = 600;
constexpr size_t kMgp2PositionCountAt = 632;
constexpr size_t kMgp2RecordCountAt = 1016;
constexpr size_t kMgp2OptionsAt = 1048;

}  // namespace qvtools
