#pragma once
// The CL3 upload's graphics rows: TID members become texture-pool records (released with the handle),
// MGP2 members become copies with triangle geometry built into graphics memory. Other subsystems read
// MGP2 objects (Cl3MemberCopy of middleware/cl3/Cl3Upload.h) through the accessors here: slot i of the
// copy is mesh i's bound object.

#include <cstdint>

struct Cl3MemberCopy;

// What an MGP2 member's mesh 0 draws: 3n 16-bit indices 0, 1, 2 ... and 3n vertices of 16 floats
// (position x, y, -z, 1; normal -x, -y, z, 1; three colour floats and a shade; u, v, 0, 0), both in
// one buffer of graphics memory. Counts 0 and no buffer for a mesh without triangles.
struct Mgp2Geometry {
  uint16_t* indices;
  int32_t memBlock;
  uint32_t indexCount;
  float* vertices;
  uint32_t vertexCount;
};

constexpr uint32_t kMgp2MeshSize = 1144;
constexpr uint32_t kMgp2TriangleSize = 152;
constexpr uint32_t kMgp2VertexFloats = 16;

// Registers the TID (6) and MGP2 (2) handlers with the CL3 upload.
void graphicsCl3RegisterHandlers();

Mgp2Geometry* cl3Mgp2GetGeometry(const Cl3MemberCopy* mgp2);
// Binds the object into every mesh whose path (at 536) names `name`; the number bound.
int32_t cl3Mgp2BindByName(Cl3MemberCopy* mgp2, const char* name, void* object);
// The meshes of an MGP2 image that lie inside it (its slot count).
uint32_t cl3Mgp2MeshCount(const uint8_t* data, uint32_t size);
