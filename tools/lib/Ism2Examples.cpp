// Ready-made ISM2 descriptions for tests, fuzz seeds, samples and benchmarks.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ByteWriter.h"
#include "Ism2Writer.h"
#include "model/file/Ism2Half.h"
#include "model/file/Ism2Image.h"

namespace qvtools {

namespace {

// Copies the float's bit pattern into a word, since attribute, parameter and light values are held
// as raw words whatever their type; memcpy does it without breaking the aliasing rules. 1.0f gives
// 0x3F800000.
uint32_t bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// `values` holds one word per component, vertex after vertex, already in the encoding of `type`: a
// half goes in as its 16-bit pattern, not as a number to convert.
Ism2WAttribute raw(uint32_t semantic, uint32_t components, uint32_t type, uint32_t offset,
                   std::vector<uint32_t> values) {
  return Ism2WAttribute{semantic, components, type, offset, std::move(values)};
}

// Takes the value count from the first array alone, so further arrays are expected to have the
// same length. {{999, 0}, {102, 0}} gives two arrays and a count of 2; no arrays give 0.
Ism2WParam valueParam(uint32_t kind, std::vector<std::vector<uint32_t>> arrays) {
  Ism2WParam p;
  p.kind = kind;
  p.valueCount = arrays.empty() ? 0 : static_cast<uint32_t>(arrays[0].size());
  p.arrays = std::move(arrays);
  return p;
}

}  // namespace

// Builds a small model that exercises many optional parts at once. Its records refer to each other
// by key, name or list position, and nothing here checks those links, so a changed key has to be
// changed at both ends.
Ism2Document ism2ExampleModel(qv::Endian endian) {
  Ism2Document d;
  d.endian = endian;
  d.name = "hero";
  d.textures = {{100, "skin", "skin.tid"}, {101, "face", "face.png"}, {102, "cloth", "cloth.tid"}};

  Ism2WEffect toon;
  toon.name = "toon";
  toon.binderLists = {{{1, 1, {bits(1.0f), bits(0.5f), bits(0.25f), bits(1.0f)}}, {5, 1, {bits(12.0f)}}},
                      {{3, 2, {0, 9, 0, 0}}}};
  toon.withTable = true;
  toon.withState = true;
  Ism2WEffect plain;
  plain.name = "plain";
  plain.apply = 0;
  d.effects = {toon, plain};

  // body: a texture, a scalar and a nested pair of texture references whose last key wins.
  Ism2WParam nested;
  // This parameter has no arrays of its own, only one child parameter. Key 102 is the cloth
  // texture above, while 999 matches no texture in the list.
  nested.kind = 2;
  nested.valueCount = 1;
  nested.nested = {valueParam(21, {{999, 0}, {102, 0}})};
  // The nesting is sets, then groups, then parameters. The first material has one set with one
  // group of three parameters, the second one set with two groups of one, and the third has no
  // sets.
  d.materials = {
      {"body", "toon", 5, {{{valueParam(21, {{100}}), valueParam(29, {{bits(2.0f)}}), nested}}}},
      {"face", "plain", 0, {{{valueParam(21, {{101}})}, {valueParam(30, {{1, 2, 3}})}}}},
      {"trim", "plain", 0, {}},
  };

  Ism2WNode root;
  root.name = "root";
  root.transformLists = {{ism2Translation(0, 1, 0), ism2Scale(1, 1, 1)}};
  // Key 7 is the key of the first mesh below, and binding keys 1 and 2 are the bindingKey values
  // of its two shapes.
  root.attachments = {{77, 7, {{1, "body", {{{0, 0, 0, 0}, {0, 0, 1, 0}}}}, {2, "face", {}}}}};
  // Children and parents are positions in d.nodes: root 0, spine 1, head 2. The writer stores the
  // two directions separately, so both have to be set and have to agree.
  root.children = {1};
  Ism2WNode spine;
  spine.name = "spine";
  spine.kind = 5;
  spine.parent = 0;
  spine.matrixSlot = 0;
  spine.children = {2};
  spine.transformLists = {
      {ism2Translation(0, 2, 0), ism2Angle(93, 90), ism2Angle(94, 0), ism2Angle(95, 0), ism2Angle(104, 45)}};
  // Key 3 is the key of the skin near the end, which in turn names the mesh with key 9.
  spine.attachments = {{76, 3, {{1, "trim", {}}}}};
  Ism2WNode head;
  head.name = "head";
  head.second = "BoundNode";
  head.kind = 5;
  head.parent = 1;
  head.matrixSlot = 1;
  // Two transform lists on one node, so the order of the lists can be exercised as well as that of
  // the items within one.
  head.transformLists = {{ism2Translation(0, 0.5f, 0), ism2Scale(2, 2, 2)},
                         {ism2Translation(1, 0, 0), ism2Spring(114, 1.0f), ism2Spring(123, 2.5f)}};
  // An attachment with key 0 and no bindings, beside the two above that carry them.
  head.attachments = {{120, 0, {}}};
  d.nodes = {root, spine, head};

  Ism2WMesh body;
  body.key = 7;
  Ism2WStream vertices;
  vertices.vertexCount = 4;
  // The attributes fill the stride without a gap: 12 bytes of floats at 0, four halves at 12, two
  // halves at 20 and four bytes at 24 make 28.
  vertices.stride = 28;
  vertices.attributes = {
      ism2FloatAttribute(kIsm2SemanticPosition, 3, 0, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0.5f}),
      raw(kIsm2SemanticColour, 4, kIsm2TypeHalf, 12,
          {0x3C00, 0x3800, 0x0000, 0x3C00, 0xC000, 0x3C00, 0x3555, 0x3C00, 0x3800, 0x3800, 0x3800, 0x3800, 0x8000,
           0x0000, 0x7BFF, 0x3C00}),
      raw(kIsm2SemanticTexCoord, 2, kIsm2TypeHalf, 20, {0, 0, 0x3C00, 0, 0x3C00, 0x3C00, 0, 0x3C00}),
      raw(5, 4, kIsm2TypeU8, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
  };
  // The second stream describes the same four vertices, so its vertex count has to match the
  // first. Two floats per vertex give the stride of 8.
  Ism2WStream uv;
  uv.kind = kIsm2StreamTexCoords;
  uv.set = 1;
  uv.vertexCount = 4;
  uv.stride = 8;
  uv.attributes = {ism2FloatAttribute(kIsm2SemanticTexCoord, 2, 0, {0, 0, 1, 0, 1, 1, 0, 1})};
  body.streams = {vertices, uv};
  Ism2WShape front;
  front.bindingKey = 1;
  front.indices = {0, 1, 2, 0, 2, 3};
  // The exact box of the four positions above, whose last vertex has z 0.5. Bounds are stored as
  // given and not computed from the vertices.
  front.bounds = Ism2WBounds{{0, 0, 0}, {1, 1, 0.5f}};
  Ism2WShape back;
  back.bindingKey = 2;
  back.indexType = kIsm2TypeU32;
  // Alignment 0 makes the writer skip the padding, so the indices begin directly after the 20-byte
  // head of the index buffer.
  back.alignment = 0;
  back.indices = {3, 2, 1};
  body.shapes = {front, back};
  // Wider than the shape's own box, so a reader that mixes up the two levels of bounds gets a
  // different answer.
  body.bounds = Ism2WBounds{{-1, -1, -1}, {2, 2, 2}};

  Ism2WMesh skinned;
  // The skin part below finds this mesh by key 9.
  skinned.key = 9;
  Ism2WStream skinVertices;
  skinVertices.vertexCount = 3;
  skinVertices.stride = 12;
  skinVertices.attributes = {ism2FloatAttribute(kIsm2SemanticPosition, 3, 0, {0, 0, 0, 0, 1, 0, 1, 1, 0})};
  skinned.streams = {skinVertices};
  Ism2WShape skinShape;
  skinShape.bindingKey = 1;
  skinShape.indices = {0, 1, 2};
  skinned.shapes = {skinShape};
  d.meshes = {body, skinned};

  Ism2WSkinPart part;
  part.meshKey = 9;
  Ism2WDataArray weights;
  weights.type = kIsm2TypeU16;
  weights.perElement = 2;
  // Six values at two per element give three elements, as many as the mesh has vertices.
  weights.values = {0, 1, 1, 0, 0, 1};
  // The 32 floats at 16 per element are two matrices, one for each of the matrix slots 0 and 1 set
  // on the nodes above.
  part.arrays = {weights, ism2FloatArray(16, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0,  0, 1,  //
                                              1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -2, 0, 1})};
  d.skins = {{3, {part}}};

  d.lights = {{1, {{1, {bits(1.0f), bits(0.9f), bits(0.8f)}}, {2, {bits(0.5f)}}}}};
  // The writer copies these bytes as they are, without byte swapping, under the section kind 200.
  d.extraSections = {{200, {'R', 'A', 'W', '!'}}};
  return d;
}

// Builds an animation without nodes or meshes: its channels reach their targets by name only. Two
// of the names are nodes of the example model, so the pair can be played together.
Ism2Document ism2ExampleAnimation(qv::Endian endian) {
  Ism2Document d;
  d.endian = endian;
  d.name = "hero_walk";
  Ism2WAnimation a;
  a.start = 0;
  a.end = 30;
  a.rate = 1;
  // A Bezier turn: each row is the time and the segment's four control values.
  Ism2WCurve rotate;
  rotate.interpolation = 2;
  rotate.components = 1;
  rotate.targetType = 3;
  // Five values per row and two rows: from time 0 the value runs 0, 2, 8, 10, and the row at time
  // 30 holds 10 throughout.
  rotate.keys = {ism2FloatArray(5, {0, 0, 2, 8, 10, 30, 10, 10, 10, 10})};
  // The head's sway, its rows stored as halves, with a second key array so the curve holds its
  // arrays by offset rather than in place.
  Ism2WCurve move = ism2LinearTranslationCurve({{0, 1, 2, 3}, {15, -1, 0.5f, 0.25f}});
  Ism2WDataArray halves;
  halves.type = kIsm2TypeHalf;
  halves.perElement = move.keys[0].perElement;
  halves.alignment = 4;
  // The words are float bit patterns, so each goes back to a float before the conversion;
  // narrowing the word itself would keep only its low bits.
  for (uint32_t b : move.keys[0].values) {
    float f;
    std::memcpy(&f, &b, 4);
    halves.values.push_back(ism2FloatToHalf(f));
  }
  // Has to follow the loop, which still reads the float keys replaced here. The second array
  // repeats the key times 0 and 15, and two arrays make the writer use an offset table.
  move.keys = {halves, ism2FloatArray(1, {0, 15})};
  // Covers a channel without curves and one whose target, ghost, is no node, material or effect of
  // the example model.
  a.channels = {{"spine", {rotate}}, {"head", {move}}, {"body", {}}, {"toon", {}}, {"ghost", {rotate}}};
  d.animation = a;
  return d;
}

// Packs drawn vertices into 32 bytes: position at 0, normal at 12, tangent at 20 and colour at 28.
// The texture coordinate has no attribute of its own: u travels as the fourth component of the
// normal and v as that of the tangent. An empty list gives a stream of zero vertices that still
// has its four attributes.
Ism2WStream ism2DrawnVertexStream(const std::vector<Ism2WDrawnVertex>& vertices) {
  Ism2WStream s;
  s.vertexCount = static_cast<uint32_t>(vertices.size());
  s.stride = 32;
  // Normal and tangent codes are the file's own; the runtime reads neither by its descriptor.
  Ism2WAttribute position = raw(kIsm2SemanticPosition, 3, kIsm2TypeF32, 0, {});
  Ism2WAttribute normal = raw(2, 4, kIsm2TypeHalf, 12, {});
  Ism2WAttribute tangent = raw(6, 4, kIsm2TypeHalf, 20, {});
  Ism2WAttribute colour = raw(kIsm2SemanticColour, 4, kIsm2TypeU8, 28, {});
  const auto half = [](float f) { return static_cast<uint32_t>(ism2FloatToHalf(f)); };
  for (const Ism2WDrawnVertex& v : vertices) {
    for (float f : v.position) position.values.push_back(bits(f));
    // Four values have to be added per vertex, because the writer finds a component at vertex x 4
    // + component.
    normal.values.insert(normal.values.end(), {half(v.normal[0]), half(v.normal[1]), half(v.normal[2]), half(v.uv[0])});
    tangent.values.insert(tangent.values.end(),
                          {half(v.tangent[0]), half(v.tangent[1]), half(v.tangent[2]), half(v.uv[1])});
    colour.values.insert(colour.values.end(), v.rgba, v.rgba + 4);
  }
  s.attributes = {position, normal, tangent, colour};
  return s;
}

// Builds a model whose size grows with `vertices`. The values come from the vertex number alone,
// so equal arguments give an equal document.
Ism2Document ism2LargeModel(qv::Endian endian, uint32_t vertices) {
  Ism2Document d;
  d.endian = endian;
  d.name = "large";
  d.textures = {{1, "ground", "ground.tid"}};
  d.effects = {{"plain", 1, {}, false, false}};
  d.materials = {{"ground", "plain", 0, {{{valueParam(21, {{1}})}}}}};
  Ism2WNode node;
  node.name = "root";
  node.transformLists = {{ism2Translation(0, 0, 0)}};
  node.attachments = {{77, 1, {{1, "ground", {{{0, 0, 0, 0}}}}}}};
  d.nodes = {node};

  Ism2WStream s;
  s.vertexCount = vertices;
  s.stride = 32;
  Ism2WAttribute position = raw(kIsm2SemanticPosition, 3, kIsm2TypeF32, 0, {});
  Ism2WAttribute normal = raw(2, 4, kIsm2TypeHalf, 12, {});
  Ism2WAttribute colour = raw(kIsm2SemanticColour, 4, kIsm2TypeU8, 20, {});
  Ism2WAttribute uv = raw(kIsm2SemanticTexCoord, 2, kIsm2TypeHalf, 24, {});
  Ism2WAttribute extra = raw(9, 1, kIsm2TypeF32, 28, {});
  for (uint32_t v = 0; v < vertices; ++v) {
    // Lays the vertices out in rows of 1024: vertex 1025 lands at x 1, z 1.
    const float x = static_cast<float>(v % 1024), z = static_cast<float>(v / 1024);
    position.values.insert(position.values.end(), {bits(x), bits(0.0f), bits(z)});
    normal.values.insert(normal.values.end(), {0, 0x3C00, 0, 0});
    colour.values.insert(colour.values.end(), {v & 0xFFu, 0x80, 0x40, 0xFF});
    // These are raw half patterns, not converted numbers. The masks keep them below 0x400, so each
    // is a tiny finite value and cannot be an infinity or a NaN.
    uv.values.insert(uv.values.end(), {v & 0x3FFu, v >> 10 & 0x3FFu});
    extra.values.push_back(bits(1.0f));
  }
  s.attributes = {position, normal, colour, uv, extra};
  Ism2WShape shape;
  shape.bindingKey = 1;
  // Vertex numbers pass 65535 in larger models, which 16-bit indices could not hold.
  shape.indexType = kIsm2TypeU32;
  // Slides a window of three over the vertices: four vertices give (0, 1, 2) and (1, 2, 3).
  // Writing the test as t + 2 < vertices avoids the unsigned wrap of vertices - 2, so fewer than
  // three vertices give no indices.
  for (uint32_t t = 0; t + 2 < vertices; ++t) shape.indices.insert(shape.indices.end(), {t, t + 1, t + 2});
  Ism2WMesh mesh;
  mesh.key = 1;
  mesh.streams = {s};
  mesh.shapes = {shape};
  d.meshes = {mesh};
  return d;
}

namespace {

// The rig model and the rig animation both take their names from here, which is what makes the
// channels match the nodes. Joint 7 is j007 and joint 1000 is j1000; the longest 32-bit number
// needs 12 characters with the terminator, so 16 suffice.
std::string jointName(uint32_t i) {
  char name[16];
  std::snprintf(name, sizeof name, "j%03u", i);
  return name;
}

}  // namespace

// Builds a joint tree with one skinned quad. The animation from ism2RigAnimation fits it when both
// get the same `joints`.
Ism2Document ism2RigModel(qv::Endian endian, uint32_t joints) {
  Ism2Document d;
  d.endian = endian;
  d.name = "rig";
  d.effects = {{"plain", 1, {}, false, false}};
  d.materials = {{"body", "plain", 0, {}}};
  std::vector<float> bind;
  for (uint32_t i = 0; i < joints; ++i) {
    Ism2WNode n;
    n.name = jointName(i);
    n.kind = 5;
    n.matrixSlot = static_cast<int32_t>(i);
    // Parents follow the binary heap rule: joints 1 and 2 hang from 0, joints 3 and 4 from 1. A
    // parent therefore comes before its children in the list. Joint 0 is handled apart because i -
    // 1 would wrap.
    n.parent = i == 0 ? -1 : static_cast<int32_t>((i - 1) / 2);
    n.transformLists = {{ism2Translation(0, i == 0 ? 0.0f : 0.1f, 0), ism2Angle(93, 0), ism2Angle(94, 0),
                         ism2Angle(95, 0)}};
    // Only the root carries the mesh. Key 1 is the key of the skin below and binding key 1 that of
    // its shape.
    if (i == 0) n.attachments = {{76, 1, {{1, "body", {}}}}};
    d.nodes.push_back(n);
    // Stored transposed: the inverse rest translation sits in the last column.
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, -0.1f * static_cast<float>(i), 0, 0, 1, 0, 0, 0, 0, 1};
    bind.insert(bind.end(), m, m + 16);
  }
  Ism2WStream s;
  s.vertexCount = 4;
  s.stride = 32;
  // White vertex colours: the programs multiply the model colour by them, so zero bytes would draw
  // the quad black and fully transparent.
  Ism2WAttribute colour;
  colour.semantic = kIsm2SemanticColour;
  colour.components = 4;
  colour.type = kIsm2TypeU8;
  colour.offset = 28;
  colour.values.assign(4 * 4, 255);
  s.attributes = {ism2FloatAttribute(kIsm2SemanticPosition, 3, 0, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}), colour};
  Ism2WShape shape;
  shape.bindingKey = 1;
  shape.indices = {0, 1, 2, 0, 2, 3};
  Ism2WMesh mesh;
  mesh.key = 1;
  mesh.streams = {s};
  mesh.shapes = {shape};
  mesh.bounds = Ism2WBounds{{0, 0, 0}, {1, 1, 0}};
  d.meshes = {mesh};
  Ism2WSkinPart part;
  part.meshKey = 1;
  part.arrays = {ism2FloatArray(16, bind)};
  d.skins = {{1, {part}}};
  return d;
}

// Gives each joint three one-component curves and one translation curve, in different storage
// forms. `variant` shifts the starting angle and the phase, so different variants give different
// motions for the same rig.
Ism2Document ism2RigAnimation(qv::Endian endian, uint32_t joints, uint32_t variant) {
  Ism2Document d;
  d.endian = endian;
  d.name = "rig_motion";
  Ism2WAnimation a;
  a.start = 0;
  a.end = 60;
  a.rate = 1;
  // 13 rows at steps of 5 run from time 0 to 60, which is a.end.
  constexpr uint32_t kRows = 13;
  for (uint32_t i = 0; i < joints; ++i) {
    const float base = static_cast<float>((i * 7 + variant * 13) % 40) - 20.0f;
    // The first term lies between -20 and 19, and the sine adds at most 15 either way. angle(row +
    // 1) is also the start of the next row, so neighbouring segments of the angle curves meet.
    auto angle = [&](uint32_t row) { return base + 15.0f * std::sin(0.5f * static_cast<float>(row + variant)); };
    std::vector<float> cubic, linear, move;
    std::vector<uint32_t> halves;
    for (uint32_t row = 0; row < kRows; ++row) {
      const float t = 5.0f * static_cast<float>(row);
      const float a0 = angle(row), a1 = angle(row + 1);
      // The inner control values sit at thirds of the way, which makes the cubic a straight line:
      // from 0 to 3 they are 1 and 2.
      cubic.insert(cubic.end(), {t, a0, a0 + (a1 - a0) / 3, a1 - (a1 - a0) / 3, a1});
      // Here the inner control values repeat the ends, so the curve eases in and out. The times
      // are multiples of 5 up to 60, which a half holds exactly.
      for (float v : {t, -a0, -a0, -a1, -a1}) halves.push_back(ism2FloatToHalf(v));
      linear.insert(linear.end(), {t, a0 * 0.5f, a1 * 0.5f});
      // The time comes first, then a start and an end value for x, y and z in turn, seven values
      // in all.
      move.insert(move.end(), {t, 0, 0, 0.1f, 0.1f + 0.01f * a0, 0, 0});
    }
    Ism2WCurve rx{2, 1, 2, {ism2FloatArray(5, cubic)}};
    Ism2WDataArray half;
    half.type = kIsm2TypeHalf;
    half.perElement = 5;
    half.alignment = 4;
    half.values = halves;
    Ism2WCurve ry{2, 1, 3, {half}};
    Ism2WCurve rz{1, 1, 4, {ism2FloatArray(3, linear)}};
    Ism2WCurve tr{1, 3, 1, {ism2FloatArray(7, move)}};
    a.channels.push_back({jointName(i), {rx, ry, rz, tr}});
  }
  d.animation = a;
  return d;
}

namespace {

Ism2WNode stripJoint(const char* name, int32_t parent, int32_t slot, float y) {
  Ism2WNode n;
  n.name = name;
  n.kind = 5;
  n.parent = parent;
  n.matrixSlot = slot;
  n.transformLists = {{ism2Translation(0, y, 0)}};
  return n;
}

}  // namespace

// Builds a flat strip of `rows` quads on two joints, the second at half the height. `rows` must be
// at least 1, because the height of a row divides by it, and at most 32767, because the last
// index, 2 * rows + 1, is stored in 16 bits.
Ism2Document ism2SkinnedStrip(qv::Endian endian, uint32_t rows, float height, float width) {
  Ism2Document d;
  d.endian = endian;
  d.name = "strip";
  d.effects = {{"plain", 1, {}, false, false}};
  d.materials = {{"body", "plain", 0, {}}};
  Ism2WNode root = stripJoint("j0", -1, 0, 0);
  root.attachments = {{76, 1, {{1, "body", {}}}}};
  d.nodes = {root, stripJoint("j1", 0, 1, height * 0.5f)};

  const uint32_t vertices = 2 * (rows + 1);
  std::vector<float> positions;
  std::vector<uint32_t> normals, colours, joints, weights;
  for (uint32_t row = 0; row <= rows; ++row) {
    const float y = height * static_cast<float>(row) / static_cast<float>(rows);
    const float t = static_cast<float>(row) / static_cast<float>(rows);
    for (int side = 0; side < 2; ++side) {
      positions.insert(positions.end(), {side == 0 ? -width * 0.5f : width * 0.5f, y, 0.0f});
      // Normals lean outward, as on a slice of a cylinder, so shading and outlines see the edges.
      normals.insert(normals.end(),
                     {ism2FloatToHalf(side == 0 ? -0.6f : 0.6f), ism2FloatToHalf(0), ism2FloatToHalf(0.8f)});
      colours.insert(colours.end(), {255, 255, 255, 255});
      // The lower half follows joint 0 and the upper half joint 1. Only a row exactly in the
      // middle is shared, so with 4 rows it is row 2, and an odd number of rows has none.
      const float w1 = t < 0.5f ? 0.0f : (t == 0.5f ? 0.5f : 1.0f);
      if (w1 == 0.0f) joints.insert(joints.end(), {0, 0, 0, 0});
      else if (w1 == 1.0f) joints.insert(joints.end(), {1, 0, 0, 0});
      else joints.insert(joints.end(), {0, 1, 0, 0});
      // The first weight belongs to the first joint index. Away from the middle that is the single
      // joint at 1.0; in the middle both get 0.5, so the weights sum to 1.
      const float first = w1 == 0.0f || w1 == 1.0f ? 1.0f : 0.5f, second = w1 == 0.5f ? 0.5f : 0.0f;
      for (float w : {first, second, 0.0f, 0.0f}) weights.push_back(bits(w));
    }
  }
  Ism2WStream s;
  s.vertexCount = vertices;
  s.stride = 32;
  Ism2WAttribute normal;
  normal.semantic = 2;
  normal.components = 3;
  normal.type = kIsm2TypeHalf;
  normal.offset = 12;
  normal.values = normals;
  Ism2WAttribute colour;
  colour.semantic = kIsm2SemanticColour;
  colour.components = 4;
  colour.type = kIsm2TypeU8;
  colour.offset = 28;
  colour.values = colours;
  s.attributes = {ism2FloatAttribute(kIsm2SemanticPosition, 3, 0, positions), normal, colour};
  Ism2WStream skin;
  skin.kind = kIsm2StreamSecond;
  skin.vertexCount = vertices;
  // The four index bytes and four float weights use 20 bytes; the writer leaves the other 12 of
  // each vertex zero.
  skin.stride = 32;
  Ism2WAttribute indices;
  indices.semantic = 7;
  indices.components = 4;
  indices.type = kIsm2TypeU8;
  indices.offset = 0;
  indices.values = joints;
  Ism2WAttribute weight;
  weight.semantic = 1;
  weight.components = 4;
  weight.type = kIsm2TypeF32;
  weight.offset = 4;
  weight.values = weights;
  skin.attributes = {indices, weight};

  Ism2WShape shape;
  shape.bindingKey = 1;
  shape.indexType = kIsm2TypeU16;
  for (uint32_t row = 0; row < rows; ++row) {
    // Each row adds two vertices, left then right. Row 0 gives (0, 1, 3) and (0, 3, 2), both with
    // the same winding.
    const uint32_t a = 2 * row;
    shape.indices.insert(shape.indices.end(), {a, a + 1, a + 3, a, a + 3, a + 2});
  }
  Ism2WMesh mesh;
  mesh.key = 1;
  mesh.streams = {s, skin};
  mesh.shapes = {shape};
  mesh.bounds = Ism2WBounds{{-width, 0, 0}, {width, height, 0}};
  d.meshes = {mesh};

  Ism2WSkinPart part;
  part.meshKey = 1;
  std::vector<float> bind;
  for (int j = 0; j < 2; ++j) {
    // Stored transposed: the inverse rest translation in the last column.
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, j == 0 ? 0.0f : -height * 0.5f, 0, 0, 1, 0, 0, 0, 0, 1};
    bind.insert(bind.end(), m, m + 16);
  }
  part.arrays = {ism2FloatArray(16, bind)};
  d.skins = {{1, {part}}};
  return d;
}

// Builds a file in which n materials share one material, its n sets one set, and so on down to one
// parameter. The file grows by only 16 bytes per n, but a walk that follows each offset meets the
// parameter n^4 times, 10000 for n = 10.
std::vector<uint8_t> ism2SharedMaterialImage(uint32_t n) {
  Ism2Document d;
  d.name = "shared";
  Ism2WEffect effect;
  effect.name = "plain";
  d.effects = {effect};
  Ism2WMaterial one;
  one.name = "m";
  one.effect = "plain";
  one.sets = {{{Ism2WParam{}}}};
  d.materials = {one};
  Ism2Layout layout;
  std::vector<uint8_t> bytes = writeIsm2(d, &layout);
  // Reads little-endian, so the document has to be written in that order too.
  const auto word = [&](uint32_t at) { return qv::loadU32(bytes.data() + at, qv::Endian::Little); };
  uint32_t entry = 0;
  // The section count lies at +20 of the header, and a section entry is 8 bytes, its kind and then
  // its offset.
  for (uint32_t i = 0, sections = word(20); i < sections; ++i)
    if (word(kIsm2HeaderSize + 8 * i) == kIsm2SectionMaterials) entry = kIsm2HeaderSize + 8 * i;
  // Each block again at the end with n offsets, all to the next block down: a material list of n
  // entries, then a material of n sets, a set of n groups, a group of n parameters.
  const uint32_t material = layout.materials[0];
  const uint32_t set = word(material + 28);
  const uint32_t group = word(set + 12);
  const struct {
    // `head` is the length of the fixed part before the offset table, and must match what the
    // writer puts out for that block.
    uint32_t block, head;
  } levels[] = {{word(entry + 4), 12}, {material, 28}, {set, 12}, {group, 20}};
  std::vector<uint32_t> copies;
  for (const auto& level : levels) {
    copies.push_back(static_cast<uint32_t>(bytes.size()));
    // Copied out first, because inserting a vector's own range into itself is not allowed. The
    // offsets in the file are absolute, so a head can move without changes.
    const std::vector<uint8_t> head(bytes.begin() + level.block, bytes.begin() + level.block + level.head);
    bytes.insert(bytes.end(), head.begin(), head.end());
    // The third word of each of these heads is the count.
    patchU32(bytes, copies.back() + 8, n);
    bytes.resize(bytes.size() + 4ull * n);
  }
  // Level k points at the copy one level down, and the last level at the one original parameter.
  // This needs a second loop because the copies' offsets are known only after the first.
  const uint32_t targets[] = {copies[1], copies[2], copies[3], layout.params[0]};
  for (size_t k = 0; k < 4; ++k) {
    const uint32_t at = copies[k] + levels[k].head;
    for (uint32_t i = 0; i < n; ++i) patchU32(bytes, at + 4 * i, targets[k]);
  }
  // Switches the section to the new list; the original blocks stay in the file.
  patchU32(bytes, entry + 4, copies[0]);
  return bytes;
}

}  // namespace qvtools
