/*
 * Supplies the upload handlers for two kinds of CL3 member. A TID member becomes a texture as soon
 * as it is probed. An MGP2 member is first copied; its upload then builds buffers for mesh 0 and
 * hangs them on the copy's extra pointer, from which cl3Mgp2GetGeometry reads them and mgp2Release
 * frees them. Objects are tied to the copy's slots afterwards by mesh name.
 */
#include "graphics/cl3/GraphicsCl3.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/ByteReader.h"
#include "base/Log.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/cl3/Cl3Upload.h"
#include "runtime/memory/LibDolf.h"
#include "runtime/memory/MlMemory.h"

namespace {

constexpr uint32_t kRecordFlags = 0x1a;  // fixed, high end, zero-filled
constexpr uint32_t kMgp2HeaderSize = 1024;
constexpr uint32_t kPositionSize = 12;
constexpr uint32_t kVertexRecordSize = 64;
constexpr uint32_t kMeshPathOffset = 536;
constexpr uint32_t kMeshPathLength = 1100 - kMeshPathOffset;

// A read past the end gives 0, which the callers take as an empty table.
uint32_t u32(const uint8_t* data, uint32_t size, size_t at) {
  return at + 4 <= size ? qv::loadU32(data + at, qv::Endian::Little) : 0;
}

float f32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A table of `count` records of `recordSize` bytes at `offset`, when it lies inside the image.
struct Table {
  const uint8_t* base = nullptr;
  uint32_t count = 0;
};

// The record count is at countAt and the table's offset in the four bytes after it. An empty table
// is accepted with a null base, and its offset is not looked at.
bool tableAt(const uint8_t* data, uint32_t size, size_t countAt, uint32_t recordSize, Table* out, const char* what) {
  const uint32_t count = u32(data, size, countAt), offset = u32(data, size, countAt + 4);
  *out = Table{};
  if (count == 0) return true;
  // Worked out in 64 bits, because the product can wrap in 32: 0x10000000 records of 64 bytes
  // would come to 0 and pass.
  if (static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) * recordSize > size) {
    QV_LOG_WARN("cl3: MGP2 %s table (%u of %u bytes at %u) runs past its %u bytes", what, count, recordSize,
                offset, size);
    return false;
  }
  *out = {data + offset, count};
  return true;
}

// TID ------------------------------------------------------------------------------------------------------

void* tidProbe(Cl3Upload* handle, Cl3UploadEntry*, const Cl3UploadMember& member) {
  char candidate[256];
  cl3StripExtension(std::string(member.path).c_str(), candidate, sizeof candidate);
  const char* name = cl3UploadAddName(handle, candidate);
  return gptSetupTidFromMemory(name, member.data, member.size);
}

void tidRelease(Cl3Upload*, Cl3UploadEntry* entry) { gptRelease(static_cast<TextureRecord*>(entry->object)); }

const Cl3UploadHandler kTidHandler = {tidProbe, nullptr, tidRelease, nullptr};

// MGP2 -----------------------------------------------------------------------------------------------------

// Mesh 0's triangles as an index and vertex buffer; counts 0 and no buffer without triangles. False
// (logged) when the image's tables do not hold what mesh 0 names.
bool buildGeometry(const Cl3MemberCopy& copy, Mgp2Geometry* out) {
  *out = Mgp2Geometry{nullptr, -1, 0, nullptr, 0};
  const uint8_t* data = copy.bytes;
  const uint32_t size = copy.size;
  Table meshes, triangles, positions, records;
  // The header must be whole first: the last count and offset pair starts at 1016 and ends exactly
  // at 1024.
  if (size < kMgp2HeaderSize || !tableAt(data, size, 568, kMgp2MeshSize, &meshes, "mesh") ||
      !tableAt(data, size, 600, kMgp2TriangleSize, &triangles, "triangle") ||
      !tableAt(data, size, 632, kPositionSize, &positions, "position") ||
      !tableAt(data, size, 1016, kVertexRecordSize, &records, "vertex record"))
    return false;
  if (meshes.count == 0) {
    QV_LOG_WARN("cl3: an MGP2 member without meshes has no geometry");
    return false;
  }
  const uint8_t* mesh = meshes.base;
  const uint32_t first = qv::loadU32(mesh + 524, qv::Endian::Little);
  const uint32_t n = qv::loadU32(mesh + 528, qv::Endian::Little);
  const uint16_t shading = qv::loadU16(mesh + 1104, qv::Endian::Little);
  // A mesh without triangles is valid: the result is true, with the empty geometry set at the top.
  if (n == 0) return true;
  if (static_cast<uint64_t>(first) + n > triangles.count) {
    QV_LOG_WARN("cl3: MGP2 mesh 0 names triangles %u..%u of %u", first, first + n - 1, triangles.count);
    return false;
  }
  // Indices are 16-bit: 0 .. 3n - 1 must fit.
  if (static_cast<uint64_t>(n) * 3 > 65536) {
    QV_LOG_WARN("cl3: MGP2 mesh 0 has %u triangles, more than 16-bit indices reach", n);
    return false;
  }
  const uint32_t corners = 3 * n;
  // Rounded up to 16 bytes so that the vertices behind the indices start on a multiple of 16
  // within the block: one triangle needs 6 bytes and takes 16, three need 18 and take 32.
  const uint32_t indexBytes = (corners * 2 + 15) / 16 * 16;
  const uint32_t vertexBytes = corners * kMgp2VertexFloats * 4;
  int32_t block = -1;
  auto* memory = static_cast<uint8_t*>(grMemAllocBuffer(indexBytes + vertexBytes, 1, &block));
  if (memory == nullptr) return false;
  auto* indices = reinterpret_cast<uint16_t*>(memory);
  auto* vertices = reinterpret_cast<float*>(memory + indexBytes);
  std::memset(memory, 0, indexBytes);
  bool outside = false;
  for (uint32_t t = 0; t < n; ++t) {
    const uint8_t* tri = triangles.base + static_cast<size_t>(first + t) * kMgp2TriangleSize;
    for (uint32_t j = 0; j < 3; ++j) {
      const uint32_t k = 3 * t + j;
      // Indices simply count up. Corners are not shared between triangles, because each has its
      // own normal, colour and texture coordinates.
      indices[k] = static_cast<uint16_t>(k);
      float* v = vertices + static_cast<size_t>(k) * kMgp2VertexFloats;
      const uint16_t corner = qv::loadU16(tri + 2 + 2 * j, qv::Endian::Little);
      if (corner < positions.count) {
        const uint8_t* p = positions.base + static_cast<size_t>(corner) * kPositionSize;
        v[0] = f32(p);
        v[1] = f32(p + 4);
        // Positions are mirrored in z. Normals get the same mirroring and are then reversed, which
        // leaves x and y negated and z as stored; the two must be changed together.
        v[2] = -f32(p + 8);
      } else {
        outside = true;
        v[0] = v[1] = v[2] = 0.0f;
      }
      v[3] = 1.0f;
      const uint8_t* normal = tri + 92 + 12 * j;
      v[4] = -f32(normal);
      v[5] = -f32(normal + 4);
      v[6] = f32(normal + 8);
      v[7] = 1.0f;
      const uint8_t* colour = tri + 44 + 12 * j;
      v[8] = f32(colour);
      v[9] = f32(colour + 4);
      v[10] = f32(colour + 8);
      // The twelfth float depends on the mesh's shading value: 1 takes the mean of the colour
      // (0.3, 0.6, 0.9 gives about 0.6), 2 takes the first float of the corner's vertex record,
      // and the rest, or a corner past those records, gives 1.
      if (shading == 1)
        v[11] = (v[8] + v[9] + v[10]) * 0.33333f;
      else if (shading == 2 && records.count != 0 && corner < records.count)
        v[11] = f32(records.base + static_cast<size_t>(corner) * kVertexRecordSize);
      else
        v[11] = 1.0f;
      v[12] = f32(tri + 16 + 8 * j);
      v[13] = f32(tri + 20 + 8 * j);
      v[14] = v[15] = 0.0f;
    }
  }
  if (outside) QV_LOG_WARN("cl3: MGP2 triangles name vertices past the %u positions; those corners are 0", positions.count);
  *out = {indices, block, corners, vertices, corners};
  return true;
}

void* mgp2Probe(Cl3Upload* handle, Cl3UploadEntry* entry, const Cl3UploadMember& member) {
  char candidate[kCl3NameFieldSize];
  cl3PathBaseNameUpperExtension(member.path, candidate, sizeof candidate);
  const char* name = cl3UploadAddName(handle, candidate);
  // The copy gets one slot for each mesh that really fits in the member, not for each one the
  // header claims.
  return cl3UploadCopyMember(member, name, entry->ownerKey, cl3Mgp2MeshCount(member.data, member.size));
}

void mgp2Upload(Cl3Upload* handle, Cl3UploadEntry* entry, uint32_t ownerKey, uint32_t memberIndex) {
  auto* copy = static_cast<Cl3MemberCopy*>(entry->object);
  // Stays null when the registry, the record or the geometry cannot be had; the slots are filled
  // all the same.
  copy->extra = nullptr;
  if (CLibDolfAm* registry = mlMemory::GetResourceRegistry()) {
    auto* record = static_cast<Mgp2Geometry*>(registry->Register(entry->name, ownerKey, kRecordFlags, sizeof(Mgp2Geometry)));
    if (record != nullptr) {
      if (buildGeometry(*copy, record)) {
        copy->extra = record;
      } else {
        // buildGeometry fails only before it holds a buffer, so the record is all there is to give
        // back.
        registry->Free(record);
      }
    }
  }
  cl3UploadFillSlots(handle, memberIndex, copy, true);
}

void mgp2Release(Cl3Upload*, Cl3UploadEntry* entry) {
  auto* copy = static_cast<Cl3MemberCopy*>(entry->object);
  if (copy == nullptr) return;
  if (auto* geometry = static_cast<Mgp2Geometry*>(copy->extra)) {
    // The block goes first, then the record that names it, then the copy through which the record
    // is reached.
    grMemFreeDeferred(geometry->memBlock);
    if (CLibDolfAm* registry = mlMemory::GetResourceRegistry()) registry->Free(geometry);
  }
  cl3UploadFreeCopy(copy);
}

const Cl3UploadHandler kMgp2Handler = {mgp2Probe, mgp2Upload, mgp2Release, nullptr};

}  // namespace

void graphicsCl3RegisterHandlers() {
  cl3UploadRegisterHandler(kCl3TypeTid, &kTidHandler);
  cl3UploadRegisterHandler(kCl3TypeMgp2, &kMgp2Handler);
}

// Null means that no geometry was built; a mesh without triangles gives a record with counts of 0
// instead.
Mgp2Geometry* cl3Mgp2GetGeometry(const Cl3MemberCopy* mgp2) {
  return mgp2 != nullptr ? static_cast<Mgp2Geometry*>(mgp2->extra) : nullptr;
}

uint32_t cl3Mgp2MeshCount(const uint8_t* data, uint32_t size) {
  const uint32_t count = u32(data, size, 568), offset = u32(data, size, 572);
  if (count == 0 || offset > size) return 0;
  // Counts whole records only: a header that claims 10 meshes with room for 3 and a half gives 3.
  return std::min<uint32_t>(count, (size - offset) / kMgp2MeshSize);
}

int32_t cl3Mgp2BindByName(Cl3MemberCopy* mgp2, const char* name, void* object) {
  if (mgp2 == nullptr || name == nullptr) return 0;
  const uint32_t offset = u32(mgp2->bytes, mgp2->size, 572);
  int32_t bound = 0;
  // The mesh records are read without another range test, so slotCount must stay within what
  // cl3Mgp2MeshCount allows.
  for (uint32_t i = 0; i < mgp2->slotCount; ++i) {
    const auto* text = reinterpret_cast<const char*>(mgp2->bytes + offset + static_cast<size_t>(i) * kMgp2MeshSize +
                                                     kMeshPathOffset);
    // A path may fill all 564 bytes of its field without a terminator, so the length is limited to
    // the field.
    const void* nul = std::memchr(text, 0, kMeshPathLength);
    const size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text) : kMeshPathLength;
    char meshName[512];
    cl3PathToName(std::string_view(text, length), meshName, sizeof meshName);
    // The search does not stop at the first match: every mesh with this name gets the object, and
    // the number bound is returned.
    if (std::strcmp(meshName, name) != 0) continue;
    mgp2->slots[i].object = object;
    mgp2->slots[i].bound |= 1;
    ++bound;
  }
  return bound;
}
