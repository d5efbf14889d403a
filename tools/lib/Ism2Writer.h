#pragma once
// Builds ISM2 model and animation files in either byte order from a plain description: nodes with
// transform lists and attachments, meshes with vertex streams, shapes and index buffers, strings,
// textures, skins, materials with parameters, effects with binders, lights, an animation list and
// raw extra sections. Names are interned into the string table as they are met (string 0 and the
// model's name, string 1, come first). Words the format stores unswapped are written as 0, so one
// description written in both orders prepares to the same bytes but for the flag byte.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/ByteReader.h"

namespace qvtools {

struct Ism2WItem {
  uint32_t kind = 0;
  std::vector<uint32_t> words;  // the body after the 8-byte head
};
Ism2WItem ism2Translation(float x, float y, float z);
Ism2WItem ism2Scale(float x, float y, float z);
// Items 93 to 95 and 103 to 105: three zero floats, then the angle in degrees.
Ism2WItem ism2Angle(uint32_t kind, float degrees);
// A spring item (112 to 126) with one value.
Ism2WItem ism2Spring(uint32_t kind, float value);

struct Ism2WBinding {
  uint32_t key = 0;
  std::string material;  // the material's name
  std::vector<std::vector<std::array<uint32_t, 4>>> inputLists;
};

struct Ism2WAttachment {
  uint32_t kind = 77;  // 76 skinned mesh, 77 mesh, 120 light, anything else a bare 12-byte block
  uint32_t key = 0;    // mesh key, skin key or light index
  std::vector<Ism2WBinding> bindings;
};

struct Ism2WNode {
  std::string name;
  std::string second;
  uint32_t kind = 4;
  int32_t parent = -1;            // position in the node list, -1 for a root
  std::vector<int32_t> children;  // written as the node's child list when not empty
  std::vector<std::vector<Ism2WItem>> transformLists;
  std::vector<Ism2WAttachment> attachments;
  int32_t matrixSlot = -1;
  int32_t index = -1;  // node index (+52); -1 writes the node's position
};

// One attribute of a vertex stream: values[v * components + k] is component k of vertex v as its
// stored bits (float bits for type 12, half bits for 18, the integer for the others).
struct Ism2WAttribute {
  uint32_t semantic = 0;
  uint32_t components = 3;
  uint32_t type = 12;
  uint32_t offset = 0;  // within a vertex
  std::vector<uint32_t> values;
};
Ism2WAttribute ism2FloatAttribute(uint32_t semantic, uint32_t components, uint32_t offset,
                                  const std::vector<float>& values);

struct Ism2WStream {
  uint32_t kind = 1;
  uint16_t set = 0;
  uint32_t vertexCount = 0;
  uint32_t stride = 0;
  std::vector<Ism2WAttribute> attributes;
};

struct Ism2WBounds {
  float min[3] = {0, 0, 0};
  float max[3] = {0, 0, 0};
};

struct Ism2WShape {
  uint32_t bindingKey = 0;
  uint32_t indexType = 5;
  uint32_t alignment = 16;
  std::vector<uint32_t> indices;
  std::optional<Ism2WBounds> bounds;
};

struct Ism2WMesh {
  uint32_t key = 0;
  std::vector<Ism2WStream> streams;
  std::vector<Ism2WShape> shapes;
  std::optional<Ism2WBounds> bounds;
};

struct Ism2WTexture {
  uint32_t key = 0;
  std::string name;
  std::string file;
};

struct Ism2WDataArray {
  uint32_t kind = 0;
  uint32_t type = 12;
  uint32_t perElement = 1;
  uint32_t alignment = 16;
  std::vector<uint32_t> values;  // stored bits, as for attributes
};
Ism2WDataArray ism2FloatArray(uint32_t perElement, const std::vector<float>& values);

struct Ism2WSkinPart {
  uint32_t meshKey = 0;
  std::array<float, 16> matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::vector<Ism2WDataArray> arrays;
};

struct Ism2WSkin {
  uint32_t key = 0;
  std::vector<Ism2WSkinPart> parts;
};

struct Ism2WCurve {
  uint32_t interpolation = 0;
  uint32_t components = 1;
  uint32_t targetType = 0;
  std::vector<Ism2WDataArray> keys;  // one array is stored in place, several by offset
};

// A linear translation curve through points (frame, x, y, z). Each row holds, per component, the
// values at both ends of the segment it starts (time, x0, x1, y0, y1, z0, z1); the last row repeats
// its own values, so a frame past it holds there.
Ism2WCurve ism2LinearTranslationCurve(const std::vector<std::array<float, 4>>& points);

struct Ism2WChannel {
  std::string target;
  std::vector<Ism2WCurve> curves;
};

struct Ism2WAnimation {
  float start = 0;
  float end = 0;
  float rate = 1;
  std::vector<Ism2WChannel> channels;
};

struct Ism2WParam {
  uint32_t kind = 0;
  uint32_t valueCount = 0;
  uint32_t valueWord = 0;
  std::vector<Ism2WParam> nested;             // kinds 2 and 6
  std::vector<std::vector<uint32_t>> arrays;  // value kinds: each an array of valueCount words
};

struct Ism2WMaterial {
  std::string name;
  std::string effect;  // the effect's name
  uint32_t word16 = 0;
  std::vector<std::vector<std::vector<Ism2WParam>>> sets;  // sets of groups of parameters
};

// A material parameter group named by its place in the document: materials[material].sets[set][group].
struct Ism2WGroupRef {
  uint32_t material = 0;
  uint32_t set = 0;
  uint32_t group = 0;
};

struct Ism2WBinder {
  uint32_t kind = 0;
  uint32_t valueKind = 1;
  std::vector<uint32_t> words;
  // Value kind 2: the parameter groups of the textures. The first goes at +12; with more than four
  // words, group k also goes into texture entry k (the entry's third word).
  std::vector<Ism2WGroupRef> groups = {};
};

struct Ism2WEffect {
  std::string name;
  uint32_t apply = 1;
  std::vector<std::vector<Ism2WBinder>> binderLists;
  bool withTable = false;  // a kind-57 table with a variable list and a value list
  bool withState = false;  // a kind-59 state block
};

struct Ism2WLightParam {
  uint32_t key = 0;
  std::vector<uint32_t> values;
};

struct Ism2WLight {
  uint32_t type = 0;
  std::vector<Ism2WLightParam> params;
};

struct Ism2WRawSection {
  uint32_t kind = 0;
  std::vector<uint8_t> bytes;
};

struct Ism2Document {
  qv::Endian endian = qv::Endian::Little;
  std::array<uint8_t, 4> version = {1, 0, 0, 0};
  std::string string0;
  std::string name = "model";
  std::vector<std::string> extraStrings;
  std::vector<Ism2WNode> nodes;
  std::vector<Ism2WMesh> meshes;
  std::vector<Ism2WTexture> textures;
  std::vector<Ism2WSkin> skins;
  std::vector<Ism2WMaterial> materials;
  std::vector<Ism2WEffect> effects;
  std::vector<Ism2WLight> lights;
  std::optional<Ism2WAnimation> animation;
  std::vector<Ism2WRawSection> extraSections;
  // The effect list is written whenever there are materials or effects, unless this is false.
  bool writeEffectList = true;
};

// Where the writer put things, for tests that damage a file on purpose.
struct Ism2Layout {
  uint32_t sectionTable = 0;
  std::vector<uint32_t> nodes, transformLists, attachments, bindings, meshes, streams, attributes, shapes, indexBuffers,
      textures, materials, params, effects, lights, channels, curves;
};

std::vector<uint8_t> writeIsm2(const Ism2Document& document, Ism2Layout* layout = nullptr);

// A small model that uses every section: a three-node skeleton with translation, rotation and
// orientation items, a mesh of two shapes with positions and half-float colours, a skinned mesh
// with bind matrices, textures referred to by material parameters, effects with binders, lights.
Ism2Document ism2ExampleModel(qv::Endian endian);
// An animation for that model: channels for its nodes, a material and a name it lacks.
Ism2Document ism2ExampleAnimation(qv::Endian endian);
// One vertex as the model programs read it from a 32-byte vertex after the load's re-pack.
struct Ism2WDrawnVertex {
  float position[3] = {0, 0, 0};
  float normal[3] = {0, 1, 0};
  float tangent[3] = {1, 0, 0};
  float uv[2] = {0, 0};
  uint8_t rgba[4] = {255, 255, 255, 255};
};
// A vertex-data stream of those: positions (floats at 0), the normal (halves at 12) with u as its
// fourth component, the tangent (halves at 20) with v as its fourth, and the 8-bit colour at 28. The
// re-pack brings u and v together at 18; any other placement of the colour is not where the programs
// look for it.
Ism2WStream ism2DrawnVertexStream(const std::vector<Ism2WDrawnVertex>& vertices);
// A model of one mesh with `vertices` vertices (positions, normals, colours, texture coordinates)
// and a triangle strip's worth of indices, for throughput measurements.
Ism2Document ism2LargeModel(qv::Endian endian, uint32_t vertices);
// A skinned model of `joints` joints ("j000", "j001" ...; joint i hangs under joint (i - 1) / 2) with
// one small mesh bound to a skin of `joints` bind matrices.
Ism2Document ism2RigModel(qv::Endian endian, uint32_t joints);
// A strip of `rows` quads from y = 0 to y = height, `width` wide, skinned to two joints: "j0" at the
// root and "j1" at height / 2. Vertices below the middle follow j0, those above j1, the middle row
// both by half; 32-byte vertices with positions, half-float normals (-+0.6, 0, 0.8) leaning outward and white colours at
// byte 28, and a skin-weight stream of four joint bytes and four float weights. Material "body" of
// effect "plain".
Ism2Document ism2SkinnedStrip(qv::Endian endian, uint32_t rows, float height, float width);
// A 60-frame motion for that rig: every joint turns about X (cubic, float keys), Y (cubic, half keys)
// and Z (linear) and moves (linear, three components), keyed every 5 frames; `variant` shifts the
// values so two motions differ.
Ism2Document ism2RigAnimation(qv::Endian endian, uint32_t joints, uint32_t variant);

// A little-endian model of one material whose material list names it n times, whose n parameter sets
// are one set, whose n groups are one group and whose n parameters are one parameter: 16n bytes of
// offsets that a walk following every one of them visits n^4 times.
std::vector<uint8_t> ism2SharedMaterialImage(uint32_t n);

}  // namespace qvtools
