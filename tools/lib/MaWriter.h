#pragma once
// Writes MA layered-animation files: the 48-byte header, the texture, group and bone tables, then
// each layer's vertices, quads, edges, vertex sequences, hit groups and motion set, then the bones'
// motion sets and the global one. Little-endian; offsets inside a motion set count from the set.
// Fields the document leaves at their defaults are written as a plain picture expects them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvtools {

struct MaWriterKey {
  int32_t frame = 0;
  std::array<float, 4> value{};
  uint32_t flags = 0;  // 0x1 curve, 0x2 step (for the segment ending here)
  std::vector<float> morph;  // x, y, z per vertex (track 4 of a layer's set)
  std::optional<std::array<int32_t, 2>> texturePair;  // track 5: textures of slots A and B
};

struct MaWriterMotion {
  std::vector<std::vector<MaWriterKey>> tracks;  // track i animates channel i
  int32_t loopEnd = -1;
  int32_t loopStart = 0;
  uint32_t flags = 0;
};

struct MaWriterChannel {
  uint8_t flags = 0;  // 0x2 cross-fades
  float defaultValue = 0;
};

struct MaWriterMotionSet {
  std::vector<MaWriterMotion> motions;
  std::vector<MaWriterChannel> channels;
  uint32_t channelStride = 0;  // 0 writes 256-byte descriptors
};

struct MaWriterVertex {
  float x = 0, y = 0, z = 0;  // texture space, 0..1
  float weight = 0;           // physics weight
  std::vector<std::pair<uint8_t, float>> bones;  // up to eight (index, weight)
};

struct MaWriterSequenceFrame {
  uint32_t flags = 0;  // 0x1 interpolate towards the next frame
  int32_t duration = 0;
  int32_t next = -1;
  std::array<float, 4> value{};
};

struct MaWriterSequenceChannel {
  uint32_t target = 0;  // 0 texture offset, 1 amplitude, 2 force offset
  std::vector<MaWriterSequenceFrame> frames;
};

struct MaWriterHitEntry {
  int32_t id = 0;
  uint32_t flags = 0;
  std::vector<int32_t> vertices;
};

struct MaWriterHitTable {
  std::vector<MaWriterHitEntry> entries;
  std::vector<int32_t> freeVertices;
};

struct MaWriterLayer {
  std::string name;
  float depthScale = 0;
  float amplitude = 1;
  uint32_t kind = 0;
  float stiffness = 0, damping = 0, gravity = 0;  // also the wave's phase steps and y frequency
  float frequencyX = 0, amplitudeX = 0, amplitudeY = 0;
  std::vector<MaWriterVertex> vertices;
  std::vector<std::array<uint32_t, 4>> quads;
  std::vector<std::array<uint32_t, 2>> edges;
  uint32_t flags = 0;
  float scrollU = 0, scrollV = 0;
  std::array<float, 3> offset{};
  std::array<float, 2> scale{1, 1};  // texture space to pixels
  std::vector<std::vector<MaWriterSequenceChannel>> sequences;
  float maxForce = 1000;
  std::optional<MaWriterMotionSet> motions;
  uint32_t blend = 0;
  std::optional<MaWriterHitTable> hits;
};

struct MaWriterGroup {
  uint32_t kind = 0;
  uint32_t texture = 0;
  std::vector<MaWriterLayer> layers;
};

struct MaWriterBone {
  std::array<float, 3> pivot{};
  int32_t parent = -1;
  uint8_t flags = 0;  // 0x1 scale and breathing, 0x2 swing
  std::optional<MaWriterMotionSet> motions;
};

struct MaWriterTexture {
  std::string name;
  uint32_t width = 0, height = 0;
};

struct MaWriterDocument {
  char byteOrder = 'L';
  std::vector<MaWriterTexture> textures;
  std::vector<MaWriterGroup> groups;
  std::vector<MaWriterBone> bones;
  std::optional<MaWriterMotionSet> global;
};

std::vector<uint8_t> writeMa(const MaWriterDocument& document);

// A mesh of columns x rows quads over the whole texture (vertices row by row), scaled to width x
// height pixels; edges along every quad side when `edges` is set.
MaWriterLayer maGridLayer(const std::string& name, uint32_t columns, uint32_t rows, float width, float height,
                          bool edges = false);

// A picture of realistic size: a body on a bone chain with breathing, a swaying hair layer of
// springs, a cloth cape, a waving ribbon, a scrolling glow and a keyed face, on `textures` textures
// of 512 x 512.
MaWriterDocument maSamplePicture(uint32_t textures = 3);

}  // namespace qvtools
