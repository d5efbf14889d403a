/*
 * Stands in for the GPU and the heap under the model runtime and builds the small documents its
 * tests load. Constructing a recorder installs its functions as the runtime's hooks, and
 * destroying it takes them out again. The hooks note each block and buffer they hand out, can
 * refuse a request after a set number of grants, and report a wrong release as a test failure. The
 * document builders at the end use fixed numbers that tests compare against.
 */
#include "RuntimeSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "model/runtime/Ism2RtMemory.h"

namespace rttest {

// The hooks are free functions without a context argument and find their recorder through these
// pointers. Keep one recorder of each kind alive at a time: a second would take over the pointer
// and leave it null when destroyed.
RecordingGpu* RecordingGpu::current = nullptr;
RecordingHeap* RecordingHeap::current = nullptr;

namespace {

// An allowance of 0 refuses, a positive one counts down with each grant, and a negative one never
// runs out. Handles are 100 plus the position in the list (100, 101 and so on) and stay unique
// because records are never removed.
void* gpuAlloc(uint32_t bytes, int32_t* handle) {
  RecordingGpu* g = RecordingGpu::current;
  if (g->allowBlocks == 0) return nullptr;
  if (g->allowBlocks > 0) --g->allowBlocks;
  GpuBlock b;
  b.handle = static_cast<int32_t>(g->blocks.size()) + 100;
  b.bytes = bytes;
  b.data = static_cast<uint8_t*>(std::calloc(1, bytes));
  // Garbage where the caller must write zeros itself.
  std::memset(b.data, 0xA5, bytes);
  g->blocks.push_back(b);
  if (handle != nullptr) *handle = b.handle;
  return b.data;
}

// Frees the memory at once but keeps the record marked as freed, so a second free of the same
// handle matches nothing and is reported. Clearing the pointer also keeps the destructor from
// freeing it again.
void gpuFree(int32_t handle) {
  for (GpuBlock& b : RecordingGpu::current->blocks)
    if (b.handle == handle && !b.freed) {
      b.freed = true;
      std::free(b.data);
      b.data = nullptr;
      return;
    }
  ADD_FAILURE() << "free of unknown GPU block " << handle;
}

// Copies the data, so a test can inspect it after the caller's memory is gone. Vertex and index
// buffers share one run of names starting at 1, so 0 is never given out.
bool createBuffer(bool index, const void* data, uint32_t size, uint32_t count, uint32_t* name) {
  RecordingGpu* g = RecordingGpu::current;
  GpuBuffer b;
  b.name = static_cast<uint32_t>(g->buffers.size()) + 1;
  b.index = index;
  b.elementSize = size;
  b.count = count;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  b.bytes.assign(p, p + static_cast<size_t>(size) * count);
  g->buffers.push_back(b);
  *name = b.name;
  return true;
}

// The kind must match as well as the name: deleting an index buffer through the vertex call is
// reported as a failure.
bool deleteBuffer(bool index, uint32_t name) {
  for (GpuBuffer& b : RecordingGpu::current->buffers)
    if (b.name == name && b.index == index && !b.deleted) {
      b.deleted = true;
      return true;
    }
  ADD_FAILURE() << "delete of unknown buffer " << name;
  return false;
}

void* heapAlloc(size_t bytes, const char* tag);

void* heapAligned(size_t alignment, size_t bytes, const char* tag) {
  RecordingHeap* h = RecordingHeap::current;
  // Noted before the allowance is checked, so the list also names requests that were refused.
  h->tags.push_back(tag != nullptr ? tag : "");
  if (h->allow == 0) return nullptr;
  if (h->allow > 0) --h->allow;
  if (alignment < 16) alignment = 16;
  // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 20 bytes
  // at alignment 16 take 32.
  void* block = std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
  std::memset(block, 0, bytes);
  h->blocks[block] = tag != nullptr ? tag : "";
  return block;
}

void* heapAlloc(size_t bytes, const char* tag) { return heapAligned(16, bytes, tag); }

void heapFree(void* block) {
  RecordingHeap* h = RecordingHeap::current;
  const auto it = h->blocks.find(block);
  if (it == h->blocks.end()) {
    ADD_FAILURE() << "free of a block the hooks did not give";
    return;
  }
  h->blocks.erase(it);
  std::free(block);
}

}  // namespace

RecordingGpu::RecordingGpu() {
  current = this;
  Ism2RtGpu g;
  g.allocBuffer = gpuAlloc;
  g.freeDeferred = gpuFree;
  // The lambdas only fix the index flag, so that both kinds of buffer go through the same two
  // functions.
  g.createVertexBuffer = [](const void* d, uint32_t s, uint32_t c, uint32_t* n) { return createBuffer(false, d, s, c, n); };
  g.deleteVertexBuffer = [](uint32_t n) { return deleteBuffer(false, n); };
  g.createIndexBuffer = [](const void* d, uint32_t s, uint32_t c, uint32_t* n) { return createBuffer(true, d, s, c, n); };
  g.deleteIndexBuffer = [](uint32_t n) { return deleteBuffer(true, n); };
  ism2RtSetGpu(g);
}

RecordingGpu::~RecordingGpu() {
  for (GpuBlock& b : blocks) std::free(b.data);
  ism2RtSetGpu(Ism2RtGpu{});
  current = nullptr;
}

size_t RecordingGpu::liveBlocks() const {
  size_t n = 0;
  for (const GpuBlock& b : blocks) n += b.freed ? 0 : 1;
  return n;
}

size_t RecordingGpu::liveBuffers() const {
  size_t n = 0;
  for (const GpuBuffer& b : buffers) n += b.deleted ? 0 : 1;
  return n;
}

// Deleted buffers are included, in order of creation. The pointers lead into the recorder's
// vector, so creating another buffer can invalidate them.
std::vector<const GpuBuffer*> RecordingGpu::indexBuffers() const {
  std::vector<const GpuBuffer*> out;
  for (const GpuBuffer& b : buffers)
    if (b.index) out.push_back(&b);
  return out;
}

std::vector<const GpuBuffer*> RecordingGpu::vertexBuffers() const {
  std::vector<const GpuBuffer*> out;
  for (const GpuBuffer& b : buffers)
    if (!b.index) out.push_back(&b);
  return out;
}

RecordingHeap::RecordingHeap() {
  current = this;
  ism2RtSetMemoryHooks(heapAlloc, heapAligned, heapFree);
}

// Blocks still held are freed without a report, so a test that cares about leaks must check live()
// first.
RecordingHeap::~RecordingHeap() {
  for (auto& [block, tag] : blocks) std::free(block);
  ism2RtResetMemoryHooks();
  current = nullptr;
}

// Looks only at blocks held now; the tag of a freed block no longer counts.
bool RecordingHeap::holdsTag(const std::string& tag) const {
  for (const auto& [block, t] : blocks)
    if (t == tag) return true;
  return false;
}

namespace {

uint32_t bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

}  // namespace

// A chain of three joints (root, spine, tip), a separate bounds node, one skinned triangle and one
// light. Parents are indices into d.nodes, so the order of the nodes there matters.
qvtools::Ism2Document rigDocument() {
  using namespace qvtools;
  Ism2Document d;
  d.name = "rig";
  d.extraStrings = {"body"};
  d.effects = {{"fx", 1, {}, false, false}};
  d.materials = {{"skin", "fx", 2, {}}};

  Ism2WNode root;
  root.name = "root";
  root.kind = 5;
  root.matrixSlot = 0;
  root.transformLists = {{ism2Translation(0, 0, 0)}};
  // The light's attachment, 120, stays last because a test removes it with pop_back.
  root.attachments = {{76, 3, {{1, "skin", {}}}}, {120, 0, {}}};
  Ism2WNode spine;
  spine.name = "spine";
  spine.kind = 5;
  spine.parent = 0;
  spine.matrixSlot = 1;
  spine.transformLists = {{ism2Translation(0, 1, 0)}};
  Ism2WNode tip;
  tip.name = "tip";
  tip.kind = 5;
  tip.parent = 1;
  tip.matrixSlot = 2;
  tip.transformLists = {{ism2Translation(0, 1, 0)}};
  Ism2WNode bound;
  bound.name = "bounds";
  bound.second = "BoundNode";
  bound.transformLists = {{ism2Translation(5, 2, 3)}};
  d.nodes = {root, spine, tip, bound};

  Ism2WStream s;
  s.vertexCount = 3;
  s.stride = 32;
  Ism2WAttribute packed;
  packed.semantic = 5;
  packed.components = 4;
  packed.type = kIsm2TypeU16;
  packed.offset = 20;
  // Four components for each of three vertices. At two bytes each they fill bytes 20 to 27 of the
  // 32-byte stride, clear of the position in bytes 0 to 11.
  packed.values = {0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0x8888, 1, 2, 3, 4};
  s.attributes = {ism2FloatAttribute(kIsm2SemanticPosition, 3, 0, {0, 0, 0, 1, 0, 0, 0, 1, 0}), packed};
  Ism2WShape shape;
  shape.bindingKey = 1;
  shape.indices = {0, 1, 2};
  shape.bounds = Ism2WBounds{{0, 0, 0}, {1, 1, 0}};
  Ism2WMesh mesh;
  mesh.key = 9;
  mesh.streams = {s};
  mesh.shapes = {shape};
  mesh.bounds = Ism2WBounds{{-1, -1, -1}, {1, 1, 1}};
  d.meshes = {mesh};

  Ism2WSkinPart part;
  part.meshKey = 9;
  std::vector<float> bind;
  // Each matrix undoes its joint's rest height: the tip stands at 1 + 1 = 2, so matrix 2 moves by
  // -2 in y.
  for (int m = 0; m < 3; ++m) {
    // Column-major in the file: the translation (0, -m, 0) sits in the last column.
    const float one[16] = {1, 0, 0, 0, 0, 1, 0, static_cast<float>(-m), 0, 0, 1, 0, 0, 0, 0, 1};
    bind.insert(bind.end(), one, one + 16);
  }
  part.arrays = {ism2FloatArray(16, bind)};
  d.skins = {{3, {part}}};
  // Light values are stored as raw 32-bit words, hence the bit copies of the floats.
  d.lights = {{2, {{1, {bits(0.5f), bits(0.25f), bits(1.0f)}}, {2, {bits(7.0f)}}, {10, {bits(9.0f)}}}}};
  return d;
}

// One unskinned mesh under a single node, without lights. Positions are flat x, y, z triples, so 9
// floats make 3 vertices; the indices are not checked against that count.
qvtools::Ism2Document gridDocument(const std::vector<float>& positions, const std::vector<uint32_t>& indices,
                                   uint32_t indexType) {
  using namespace qvtools;
  Ism2Document d;
  d.name = "map";
  d.effects = {{"fx", 1, {}, false, false}};
  d.materials = {{"ground", "fx", 0, {}}};
  Ism2WNode node;
  node.name = "root";
  node.transformLists = {{ism2Translation(0, 0, 0)}};
  node.attachments = {{77, 1, {{1, "ground", {}}}}};
  d.nodes = {node};
  Ism2WStream s;
  s.vertexCount = static_cast<uint32_t>(positions.size() / 3);
  s.stride = 32;
  s.attributes = {ism2FloatAttribute(kIsm2SemanticPosition, 3, 0, positions)};
  Ism2WShape shape;
  shape.bindingKey = 1;
  shape.indexType = indexType;
  shape.indices = indices;
  Ism2WMesh mesh;
  mesh.key = 1;
  mesh.streams = {s};
  mesh.shapes = {shape};
  d.meshes = {mesh};
  return d;
}

// Makes a curve with a single key array, whose flat values are read in rows of valuesPerRow;
// fields not set here keep their defaults.
qvtools::Ism2WCurve floatCurve(uint32_t interpolation, uint32_t targetType, uint32_t components,
                               uint32_t valuesPerRow, const std::vector<float>& values) {
  qvtools::Ism2WCurve c;
  c.interpolation = interpolation;
  c.targetType = targetType;
  c.components = components;
  c.keys = {qvtools::ism2FloatArray(valuesPerRow, values)};
  return c;
}

}  // namespace rttest
