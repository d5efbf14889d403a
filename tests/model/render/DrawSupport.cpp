/*
 * Stands in for the GPU when model drawing is tested: a recorder installs a table of functions
 * that note each call's arguments instead of drawing. The functions find the recorder through a
 * static pointer, so one recorder at a time can listen, and it has to live as long as drawing goes
 * on. Two small documents, a skinned strip and a plain quad, give the tests something to draw.
 */
#include "DrawSupport.h"

#include <cstring>

#include "model/file/Ism2Half.h"
#include "model/file/Ism2Image.h"

namespace drawtest {

DrawRecorder* DrawRecorder::current = nullptr;

namespace {

// Copies the floats, since the caller's array may change after the call. The map keeps the last
// value under a name, while writes keeps every write in order, repeats included.
void keep(const char* name, uint32_t count, const float* v) {
  DrawRecorder* r = DrawRecorder::current;
  if (r == nullptr || name == nullptr || v == nullptr) return;
  r->values[name] = std::vector<float>(v, v + count);
  r->writes.emplace_back(name);
}

CIsm2ShaderSet* bindSet(CIsm2ShaderContainer*, int32_t kind, int32_t group, int32_t maskMode, int32_t blendMode) {
  DrawRecorder* r = DrawRecorder::current;
  // Noted before the refusal, so a test also sees the attempt that got no shader set.
  r->binds.push_back({kind, group, maskMode, blendMode});
  if (kind == r->refuseKind) return nullptr;
  r->set.kind = kind;
  return &r->set;
}
void unbindSet(CIsm2ShaderContainer*) {}
void vertexValue(CIsm2ShaderSet*, int32_t, const char* name, uint32_t count, const float* v) { keep(name, count, v); }
void fragmentValue(CIsm2ShaderSet*, int32_t, const char* name, uint32_t count, const float* v) {
  keep(name, count, v);
}
void vertexMatrices(CIsm2ShaderSet*, int32_t, const char* name, const float* m, int32_t count) {
  // A matrix is 16 floats, so two matrices are kept as 32.
  keep(name, static_cast<uint32_t>(16 * count), m);
}
void fragmentTexture(CIsm2ShaderSet*, int32_t, const char* name, uint32_t texture) {
  DrawRecorder::current->textures[name] = texture;
}
void fragmentTextureUnit(CIsm2ShaderSet*, int32_t unit, uint32_t texture) {
  DrawRecorder::current->unitBinds.emplace_back(unit, texture);
}
void textureAddressing(uint32_t, int, uint32_t) {}
void cull(uint32_t code) { DrawRecorder::current->culls.push_back(code); }
void depth(uint32_t, uint32_t) {}
void stencil(uint32_t reference, uint32_t compare, uint32_t op) {
  DrawRecorder::current->stencils.push_back({reference, compare, op});
}
void vertexStream(uint32_t stream, const void* data, uint32_t buffer) {
  // Only the pointer is kept, not the vertices, so it may be followed only while the caller's data
  // lives.
  DrawRecorder::current->streams.push_back({stream, data, buffer});
}
void drawIndices(uint32_t buffer, const void*, uint32_t count, uint32_t) {
  DrawRecorder::current->drawCounts.push_back(count);
  DrawRecorder::current->drawBuffers.push_back(buffer);
}
void drawIndexBuffer32(uint32_t, uint32_t, const void*, uint32_t count) {
  DrawRecorder::current->cellDraws.push_back(count);
}

}  // namespace

DrawRecorder::DrawRecorder() {
  current = this;
  set.valid = true;
  Ism2DrawGpu g;
  g.bindSet = bindSet;
  g.unbindSet = unbindSet;
  g.vertexValue = vertexValue;
  g.fragmentValue = fragmentValue;
  g.vertexMatrices = vertexMatrices;
  g.fragmentTexture = fragmentTexture;
  g.fragmentTextureUnit = fragmentTextureUnit;
  g.textureAddressing = textureAddressing;
  g.cull = cull;
  g.depth = depth;
  g.stencil = stencil;
  g.vertexStream = vertexStream;
  g.drawIndices = drawIndices;
  g.drawIndexBuffer32 = drawIndexBuffer32;
  ism2SetDrawGpu(g);
}

// Puts an empty table back before the pointer is cleared, as most of the functions use it without
// a null check.
DrawRecorder::~DrawRecorder() {
  ism2SetDrawGpu(Ism2DrawGpu{});
  current = nullptr;
}

// Empties the recordings only; refuseKind and the shader set stay as they are, so a refusal set by
// a test goes on.
void DrawRecorder::clear() {
  binds.clear();
  values.clear();
  writes.clear();
  textures.clear();
  unitBinds.clear();
  stencils.clear();
  culls.clear();
  streams.clear();
  drawCounts.clear();
  drawBuffers.clear();
  cellDraws.clear();
}

// Lets floats be compared bit by bit: 1.0f gives 0x3f800000, and 0.0f and -0.0f differ.
uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

qvtools::Ism2Document skinnedStrip(uint32_t rows, float height, float width,
                                   const std::vector<qvtools::Ism2WBinder>& binders) {
  qvtools::Ism2Document d = qvtools::ism2SkinnedStrip(qv::Endian::Little, rows, height, width);
  // An empty list keeps the binders the strip came with.
  if (!binders.empty()) d.effects[0].binderLists = {binders};
  return d;
}

qvtools::Ism2Document plainQuad(const std::vector<qvtools::Ism2WBinder>& binders) {
  using namespace qvtools;
  Ism2Document d;
  d.name = "quad";
  d.effects = {{"plain", 1, {binders}, false, false}};
  // The parts are joined by name: the attachment below asks for body, and body uses the effect
  // plain.
  d.materials = {{"body", "plain", 0, {}}};
  Ism2WNode node;
  node.name = "root";
  node.transformLists = {{ism2Translation(0, 0, 0)}};
  node.attachments = {{77, 1, {{1, "body", {}}}}};
  d.nodes = {node};
  Ism2WStream s;
  s.vertexCount = 4;
  s.stride = 32;
  s.attributes = {ism2FloatAttribute(kIsm2SemanticPosition, 3, 0, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0})};
  Ism2WShape shape;
  shape.bindingKey = 1;
  shape.indexType = kIsm2TypeU16;
  // Two triangles that share the diagonal from corner 0 to corner 2 of the unit square.
  shape.indices = {0, 1, 2, 0, 2, 3};
  Ism2WMesh mesh;
  mesh.key = 1;
  mesh.streams = {s};
  mesh.shapes = {shape};
  d.meshes = {mesh};
  return d;
}

}  // namespace drawtest
