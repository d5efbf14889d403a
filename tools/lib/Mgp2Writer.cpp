/*
 * Lays out an MGP2 member as a 1056-byte header followed by the meshes, triangles, positions,
 * per-vertex records and option word. Each table's start is noted as the output reaches it, and
 * the count and offset pairs are patched into the zeroed header last, once they are all known.
 * Gaps inside a record are written as zeros, so every field lands at its fixed offset.
 */
#include "Mgp2Writer.h"

#include "ByteWriter.h"

namespace qvtools {

namespace {
// The header's last word pair (the option word) ends at 1056.
constexpr size_t kMgp2WriterHeaderSize = 1056;
constexpr size_t kMeshSize = 1144;
constexpr size_t kTriangleSize = 152;
constexpr size_t kRecordSize = 64;
}  // namespace

std::vector<uint8_t> writeMgp2(const Mgp2Document& d) {
  ByteWriter w;
  w.bytes("MGP2", 4);
  w.zeros(kMgp2WriterHeaderSize - 4);

  const size_t meshes = w.size();
  for (const Mgp2WriterMesh& m : d.meshes) {
    w.zeros(524);
    w.u32(m.firstTriangle);
    w.u32(m.triangleCount);
    w.zeros(4);                  // 532: the bound object
    w.fixedString(m.path, 534);  // 536
    w.u16(m.cull);               // 1070
    w.zeros(8);
    w.u16(m.blend);              // 1080
    w.zeros(6);
    w.u16(m.depth);              // 1088
    w.u16(m.scroll);             // 1090
    w.f32(m.uPeriod);            // 1092
    w.f32(m.vPeriod);            // 1096
    w.u8(m.flags);               // 1100
    w.zeros(3);
    w.u16(m.shading);            // 1104
    w.zeros(6);
    w.u16(m.kind);               // 1112
    w.zeros(kMeshSize - 1114);
  }
  const size_t triangles = w.size();
  for (const Mgp2WriterTriangle& t : d.triangles) {
    const size_t at = w.size();
    w.zeros(2);
    for (uint16_t c : t.corners) w.u16(c);
    // Two zero bytes and three 16-bit corners end at 8, so this adds 8 more to start the texture
    // coordinates at 16. They end at 40, and the colours start at 44.
    w.zeros(16 - (w.size() - at));
    for (const auto& uv : t.uv) {
      w.f32(uv[0]);
      w.f32(uv[1]);
    }
    w.zeros(44 - (w.size() - at));
    for (const auto& c : t.colour)
      for (float f : c) w.f32(f);
    w.zeros(92 - (w.size() - at));
    for (const auto& n : t.normal)
      for (float f : n) w.f32(f);
    w.zeros(kTriangleSize - (w.size() - at));
  }
  const size_t positions = w.size();
  for (float f : d.positions) w.f32(f);
  const size_t records = w.size();
  for (float shade : d.vertexShades) {
    w.f32(shade);
    w.zeros(kRecordSize - 4);
  }
  const size_t options = w.size();
  if (d.options) w.u32(*d.options);
  // An empty table gets offset 0 instead of the place it would have had. Positions are counted in
  // vertices: 12 floats give a count of 4.
  const auto pair = [&](size_t at, size_t count, size_t offset) {
    w.patchU32(at, static_cast<uint32_t>(count));
    w.patchU32(at + 4, count != 0 ? static_cast<uint32_t>(offset) : 0);
  };
  pair(kMgp2MeshCountAt, d.meshes.size(), meshes);
  pair(kMgp2TriangleCountAt, d.triangles.size(), triangles);
  pair(kMgp2PositionCountAt, d.positions.size() / 3, positions);
  pair(kMgp2RecordCountAt, d.vertexShades.size(), records);
  pair(kMgp2OptionsAt, d.options ? 1 : 0, options);
  return w.take();
}

}  // namespace qvtools
