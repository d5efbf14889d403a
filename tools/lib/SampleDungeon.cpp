#include "SampleDungeon.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "Ism2Writer.h"
#include "SampleData.h"
#include "SampleDungeonArt.h"
#include "TidWriter.h"
#include "model/file/Ism2Image.h"

namespace qvtools {
namespace {

struct Quad {
  float p[4][3];
  uint8_t shade;
  const uint8_t* rgb = nullptr;  // its own colour instead of the mesh's
};

// The floor's colour is in its vertices: the plain effect without a texture.
constexpr uint8_t kFloorRgb[3] = {0x70, 0x98, 0x60};

// A dark shade puts the climbing mark into the vertex colour (blue 32 of 255).
constexpr uint8_t kClimbShade = 0x40;

// East of the ramp a floor strip runs up to a climbable face under the ledge. Its corners meet the
// strip's and the ledge's end to end, so it is linked to both.
const Quad kClimbStrip = {{{3, 0, 14}, {3, 0, 20}, {8, 0, 20}, {8, 0, 14}}, 0xC0};
const Quad kClimbFace = {{{3, 0, 20}, {3, 2, 20}, {8, 2, 20}, {8, 0, 20}}, kClimbShade};
// At the ledge's back a second face hangs a unit above it, too high to take hold of from the ledge
// without a jump; its top meets a platform above.
const Quad kRaisedFace = {{{4, 3, 26}, {4, 5, 26}, {8, 5, 26}, {8, 3, 26}}, kClimbShade};
const Quad kRaisedTop = {{{4, 5, 26}, {4, 5, 28}, {8, 5, 28}, {8, 5, 26}}, 0x90};

// Floor, a ramp up to the ledge and the ledge, as quads in counter-clockwise order seen from above.
std::vector<Quad> floorQuads() {
  return {
      {{{-8, 0, -6}, {-8, 0, 14}, {8, 0, 14}, {8, 0, -6}}, 0xC0},
      {{{-3, 0, 14}, {-3, 2, 20}, {3, 2, 20}, {3, 0, 14}}, 0xA0},
      {{{-8, 2, 20}, {-8, 2, 26}, {8, 2, 26}, {8, 2, 20}}, 0x90},
      kClimbStrip,
      kClimbFace,
      kRaisedFace,
      kRaisedTop,
  };
}

// The walkable ground as collision wants it: the floor and the ledge cut where the ramp meets them
// (open edges must meet end to end), and a steep bank on the floor's east side.
std::vector<Quad> groundQuads() {
  std::vector<Quad> q;
  const float cuts[4] = {-8, -3, 3, 8};
  for (int i = 0; i < 3; ++i) q.push_back({{{cuts[i], 0, -6}, {cuts[i], 0, 14}, {cuts[i + 1], 0, 14}, {cuts[i + 1], 0, -6}}, 0xC0});
  q.push_back({{{-3, 0, 14}, {-3, 2, 20}, {3, 2, 20}, {3, 0, 14}}, 0xA0});
  for (int i = 0; i < 3; ++i) q.push_back({{{cuts[i], 2, 20}, {cuts[i], 2, 26}, {cuts[i + 1], 2, 26}, {cuts[i + 1], 2, 20}}, 0x90});
  q.push_back({{{8, 0, -6}, {8, 0, 14}, {10, 4, 14}, {10, 4, -6}}, 0x80});
  q.push_back(kClimbStrip);
  q.push_back(kClimbFace);
  q.push_back(kRaisedFace);
  q.push_back(kRaisedTop);
  return q;
}

// The second part of the cave: one walled hall, entered at its south end, where the scripted battles
// (the boss's among them) are fought in its middle.
constexpr float kHallWest = -8, kHallEast = 8, kHallSouth = -6, kHallNorth = 18, kHallLow = -1, kHallHigh = 7;

std::vector<Quad> hallFloorQuads() {
  return {{{{kHallWest, 0, kHallSouth}, {kHallWest, 0, kHallNorth}, {kHallEast, 0, kHallNorth}, {kHallEast, 0, kHallSouth}},
           0xC0}};
}

// Upright quads round the hall's floor, facing in: its wall model. The drawn rock stands on the same
// four faces, so what stops the leader is what the player sees.
std::vector<Quad> wallQuads() {
  constexpr float w = kHallWest, e = kHallEast, s = kHallSouth, n = kHallNorth, lo = kHallLow, hi = kHallHigh;
  std::vector<Quad> q = {
      {{{w, lo, s}, {w, hi, s}, {e, hi, s}, {e, lo, s}}, 0xA8},
      {{{e, lo, s}, {e, hi, s}, {e, hi, n}, {e, lo, n}}, 0x88},
      {{{e, lo, n}, {e, hi, n}, {w, hi, n}, {w, lo, n}}, 0x98},
      {{{w, lo, n}, {w, hi, n}, {w, hi, s}, {w, lo, s}}, 0xC0},
  };
  for (Quad& wall : q) {
    std::swap(wall.p[0], wall.p[3]);
    std::swap(wall.p[1], wall.p[2]);
  }
  return q;
}

uint32_t quadTint(const Quad& q, const uint8_t* rgb, int c) { return static_cast<uint32_t>(rgb[c] * q.shade / 0xC0); }

// The share of the map's ambient light (its "LightDir" node) that the drawn floor's material takes.
constexpr float kFloorAmbient = 0.15f;

uint32_t floatBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// A picture the mesh repeats over its quads, `tile` units to a repeat, projected along whichever axis
// each quad faces most.
struct MeshPicture {
  CaveSurface surface;
  float tile = 4.0f;
};

// Fills the example model's one mesh with the quads, laid out as the model programs read them. The
// material takes `ambient` of the scene's ambient light on top of its vertex colour; with a picture it
// samples that picture, repeated, and the vertex colour shades it.
void setFloorMesh(Ism2Document& d, const std::vector<Quad>& quads, const uint8_t* rgb = kFloorRgb, float ambient = 0.0f,
                  const MeshPicture* picture = nullptr) {
  d.textures.clear();
  d.materials[0].sets.clear();
  std::vector<Ism2WBinder> binders;
  if (ambient > 0.0f) {
    const uint32_t a = floatBits(ambient);
    binders.push_back({2, 1, {a, a, a, floatBits(1.0f)}});
  }
  if (picture != nullptr) {
    const std::string name = sampleCaveTextureName(picture->surface);
    d.textures = {{1, name, name + ".tid"}};
    // The texture and its repeat on both axes in one nested parameter: addressing applies to the
    // texture bound before it in the same walk.
    Ism2WParam texture;
    texture.kind = 21;
    texture.valueCount = 1;
    texture.arrays = {{1}};
    Ism2WParam repeatU;
    repeatU.kind = 15;
    repeatU.valueCount = 1;
    repeatU.arrays = {{3}};
    Ism2WParam repeatV = repeatU;
    repeatV.kind = 16;
    Ism2WParam nested;
    nested.kind = 2;
    nested.valueCount = 3;
    nested.nested = {texture, repeatU, repeatV};
    d.materials[0].sets = {{{nested}}};
    binders.push_back(Ism2WBinder{3, 2, {0, 8, 0, 0}, {{0, 0, 0}}});
  }
  if (!binders.empty()) d.effects[0].binderLists = {binders};
  std::vector<Ism2WDrawnVertex> vertices;
  Ism2WShape& shape = d.meshes[0].shapes[0];
  shape.indices.clear();
  uint32_t v = 0;
  for (const Quad& q : quads) {
    const float e1[3] = {q.p[1][0] - q.p[0][0], q.p[1][1] - q.p[0][1], q.p[1][2] - q.p[0][2]};
    const float e2[3] = {q.p[2][0] - q.p[0][0], q.p[2][1] - q.p[0][1], q.p[2][2] - q.p[0][2]};
    const float facing[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float n[3] = {std::fabs(facing[0]), std::fabs(facing[1]), std::fabs(facing[2])};
    for (int k = 0; k < 4; ++k) {
      Ism2WDrawnVertex& out = vertices.emplace_back();
      std::memcpy(out.position, q.p[k], sizeof out.position);
      if (picture != nullptr) {
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (len > 0.0f)
          for (int c = 0; c < 3; ++c) out.normal[c] = facing[c] / len;
        const float* p = q.p[k];
        const float t = picture->tile;
        // Down the picture is down a wall and south on the floor.
        if (n[1] >= n[0] && n[1] >= n[2]) {
          out.uv[0] = p[0] / t;
          out.uv[1] = -p[2] / t;
        } else if (n[0] >= n[2]) {
          out.uv[0] = p[2] / t;
          out.uv[1] = -p[1] / t;
        } else {
          out.uv[0] = p[0] / t;
          out.uv[1] = -p[1] / t;
        }
      } else {
        out.uv[0] = k >= 2 ? 1.0f : 0.0f;
        out.uv[1] = (k == 1 || k == 2) ? 1.0f : 0.0f;
      }
      for (int c = 0; c < 3; ++c) out.rgba[c] = static_cast<uint8_t>(quadTint(q, q.rgb != nullptr ? q.rgb : rgb, c));
    }
    shape.indices.insert(shape.indices.end(), {v, v + 1, v + 2, v, v + 2, v + 3});
    v += 4;
  }
  d.meshes[0].streams[0] = ism2DrawnVertexStream(vertices);
}

std::vector<uint8_t> plainTid(const std::string& name, uint8_t r, uint8_t g, uint8_t b) {
  TidDocument doc;
  TidWriterImage image;
  image.name = name;
  image.width = 8;
  image.height = 8;
  for (uint32_t i = 0; i < image.width * image.height; ++i) {
    const bool dark = ((i % 8) / 4 + (i / 8) / 4) % 2 != 0;
    const auto k = [&](uint8_t c) { return static_cast<uint8_t>(dark ? c * 3 / 4 : c); };
    image.data.insert(image.data.end(), {k(r), k(g), k(b), 0xFF});
  }
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

// A box from (x0, y0, z0) to (x1, y1, z1), its faces shaded by their direction.
std::vector<Quad> boxQuads(float x0, float y0, float z0, float x1, float y1, float z1) {
  return {
      {{{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}, 0xC0},
      {{{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}, 0x60},
      {{{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}}, 0x90},
      {{{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}, 0x90},
      {{{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}, 0xA8},
      {{{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}, 0xA8},
  };
}

struct ObjectShape {
  const char* folder;
  float box[6];
  uint8_t rgb[3];
};
// The chests float where the placement was raised, their base 0.2 under it; the opened one is
// lighter and stands taller, its lid up. Coins stand upright, breakables on the floor.
constexpr ObjectShape kObjectShapes[] = {
    {"TREASURE/001", {-0.45f, -0.2f, -0.3f, 0.45f, 0.4f, 0.3f}, {0x8C, 0x50, 0x20}},
    {"TREASURE/002", {-0.45f, -0.2f, -0.3f, 0.45f, 0.9f, 0.3f}, {0xF0, 0xC8, 0x40}},
    // The model programs double the vertex colour: a coin kept this dark shows gold with its shading,
    // where a bright yellow saturated every face to one flat colour and a row of coins to one blob.
    {"COIN/001", {-0.25f, 0.15f, -0.04f, 0.25f, 0.65f, 0.04f}, {0x98, 0x78, 0x18}},
    {"COIN/002", {-0.3f, 0.15f, -0.05f, 0.3f, 0.75f, 0.05f}, {0x38, 0x80, 0x98}},
    {"BREAK/001", {-0.35f, 0.0f, -0.35f, 0.35f, 0.7f, 0.35f}, {0x68, 0x60, 0x58}},
};

// A triangle as a quad whose last corner repeats its third.
Quad triangle(const float a[3], const float b[3], const float c[3], uint8_t shade) {
  Quad q{};
  for (int k = 0; k < 3; ++k) {
    q.p[0][k] = a[k];
    q.p[1][k] = b[k];
    q.p[2][k] = c[k];
    q.p[3][k] = c[k];
  }
  q.shade = shade;
  return q;
}

// Shaded by how much the face looks up and towards the cave's light, so the facets read as stone.
uint8_t facetShade(const float a[3], const float b[3], const float c[3]) {
  const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (len <= 0.0f) return 0x60;
  const float light = std::max(0.0f, (-0.3f * n[0] + 0.85f * n[1] - 0.45f * n[2]) / len);
  return static_cast<uint8_t>(0x50 + 0x70 * light);
}

// A boulder: two uneven rings of stone and a blunt top, its facets each shaded on their own.
std::vector<Quad> rockQuads() {
  constexpr int kSides = 7;
  const float base[kSides] = {0.42f, 0.36f, 0.45f, 0.38f, 0.44f, 0.34f, 0.40f};
  const float mid[kSides] = {0.33f, 0.30f, 0.36f, 0.28f, 0.35f, 0.31f, 0.29f};
  float lower[kSides][3], upper[kSides][3];
  for (int i = 0; i < kSides; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / kSides, b = a + 0.45f;
    lower[i][0] = base[i] * std::cos(a);
    lower[i][1] = 0.0f;
    lower[i][2] = base[i] * std::sin(a);
    upper[i][0] = mid[i] * std::cos(b);
    upper[i][1] = 0.36f + 0.05f * static_cast<float>(i % 3);
    upper[i][2] = mid[i] * std::sin(b);
  }
  const float top[3] = {0.04f, 0.62f, -0.02f};
  std::vector<Quad> q;
  for (int i = 0; i < kSides; ++i) {
    const int j = (i + 1) % kSides;
    // Faces wound clockwise seen from outside, as the box's are.
    q.push_back(triangle(lower[i], upper[i], lower[j], facetShade(lower[i], upper[i], lower[j])));
    q.push_back(triangle(lower[j], upper[i], upper[j], facetShade(lower[j], upper[i], upper[j])));
    q.push_back(triangle(upper[i], top, upper[j], facetShade(upper[i], top, upper[j])));
  }
  return q;
}

// A chest: the box, a darker band where the lid closes and a gold lock plate on its front (-Z).
std::vector<Quad> chestQuads(const float* b) {
  std::vector<Quad> q = boxQuads(b[0], b[1], b[2], b[3], b[4], b[5]);
  const float lid = b[1] + (std::min(b[4], b[1] + 0.6f) - b[1]) * 0.55f;
  for (Quad band : boxQuads(b[0] - 0.015f, lid - 0.035f, b[2] - 0.015f, b[3] + 0.015f, lid + 0.035f, b[5] + 0.015f)) {
    band.shade = static_cast<uint8_t>(band.shade / 2);
    q.push_back(band);
  }
  return q;
}

// A coin: a round plate standing upright in the box, its faces towards -Z and +Z, each with a darker
// band round its edge so coins in a row stay apart, its rim shaded by where it looks.
std::vector<Quad> coinQuads(const float* b) {
  constexpr int kSides = 16;
  constexpr float kInner = 0.78f;  // where the face's band begins, of the radius
  const float cx = (b[0] + b[3]) / 2, cy = (b[1] + b[4]) / 2, r = (b[3] - b[0]) / 2;
  float ring[kSides][2], inner[kSides][2];
  for (int i = 0; i < kSides; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / kSides;
    ring[i][0] = cx + r * std::cos(a);
    ring[i][1] = cy + r * std::sin(a);
    inner[i][0] = cx + kInner * r * std::cos(a);
    inner[i][1] = cy + kInner * r * std::sin(a);
  }
  std::vector<Quad> q;
  for (int i = 0; i < kSides; ++i) {
    const int j = (i + 1) % kSides;
    const float c0[3] = {cx, cy, b[2]}, c1[3] = {cx, cy, b[5]};
    const float i0[3] = {ring[i][0], ring[i][1], b[2]}, j0[3] = {ring[j][0], ring[j][1], b[2]};
    const float i1[3] = {ring[i][0], ring[i][1], b[5]}, j1[3] = {ring[j][0], ring[j][1], b[5]};
    const float n0[3] = {inner[i][0], inner[i][1], b[2]}, m0[3] = {inner[j][0], inner[j][1], b[2]};
    const float n1[3] = {inner[i][0], inner[i][1], b[5]}, m1[3] = {inner[j][0], inner[j][1], b[5]};
    q.push_back(triangle(c0, m0, n0, 0x90));
    q.push_back(triangle(c1, n1, m1, 0x90));
    q.push_back({{{m0[0], m0[1], m0[2]}, {j0[0], j0[1], j0[2]}, {i0[0], i0[1], i0[2]}, {n0[0], n0[1], n0[2]}}, 0x58});
    q.push_back({{{n1[0], n1[1], n1[2]}, {i1[0], i1[1], i1[2]}, {j1[0], j1[1], j1[2]}, {m1[0], m1[1], m1[2]}}, 0x58});
    const float up = std::sin(6.2831853f * (static_cast<float>(i) + 0.5f) / kSides);
    q.push_back({{{j0[0], j0[1], j0[2]}, {j1[0], j1[1], j1[2]}, {i1[0], i1[1], i1[2]}, {i0[0], i0[1], i0[2]}},
                 static_cast<uint8_t>(0x80 + 0x30 * up)});
  }
  return q;
}

std::vector<uint8_t> objectModel(const ObjectShape& shape) {
  Ism2Document d = ism2LargeModel(qv::Endian::Little, 4);
  d.name = "obj";
  const float* b = shape.box;
  const std::string folder = shape.folder;
  if (folder.rfind("BREAK", 0) == 0) {
    setFloorMesh(d, rockQuads(), shape.rgb);
  } else if (folder.rfind("TREASURE", 0) == 0) {
    std::vector<Quad> quads = chestQuads(b);
    // The lock plate, a gold square standing proud of the front under the lid.
    static constexpr uint8_t kGold[3] = {0xE8, 0xC0, 0x40};
    const float cx = (b[0] + b[3]) / 2, top = b[1] + (std::min(b[4], b[1] + 0.6f) - b[1]) * 0.55f;
    for (Quad plate : boxQuads(cx - 0.08f, top - 0.16f, b[2] - 0.04f, cx + 0.08f, top, b[2] + 0.01f)) {
      plate.rgb = kGold;
      quads.push_back(plate);
    }
    setFloorMesh(d, quads, shape.rgb);
  } else if (folder.rfind("COIN", 0) == 0) {
    setFloorMesh(d, coinQuads(b), shape.rgb);
  } else {
    setFloorMesh(d, boxQuads(b[0], b[1], b[2], b[3], b[4], b[5]), shape.rgb);
  }
  return writeIsm2(d);
}

}  // namespace

namespace {

std::vector<uint8_t> groundModel(const std::vector<DungeonNodeSpec>& nodes, const std::vector<Quad>* quads) {
  Ism2Document d = ism2LargeModel(qv::Endian::Little, 4);
  d.name = "col_ground";
  if (quads != nullptr) setFloorMesh(d, *quads);
  for (const DungeonNodeSpec& n : nodes) {
    Ism2WNode node;
    node.name = n.name;
    node.parent = 0;
    std::vector<Ism2WItem> items = {ism2Translation(n.x, n.y, n.z), ism2Scale(n.scale, n.scale, n.scale)};
    if (n.yawDegrees != 0.0f) items.push_back(ism2Angle(94, n.yawDegrees));
    node.transformLists = {items};
    d.nodes.push_back(node);
    d.nodes[0].children.push_back(static_cast<int32_t>(d.nodes.size()) - 1);
  }
  return writeIsm2(d);
}

}  // namespace

std::vector<uint8_t> writeDungeonGround(const std::vector<DungeonNodeSpec>& nodes, bool floor) {
  const std::vector<Quad> quads = groundQuads();
  return groundModel(nodes, floor ? &quads : nullptr);
}

std::vector<uint8_t> writeDungeonGridGround(int32_t columns, int32_t rows) {
  Ism2Document d = ism2LargeModel(qv::Endian::Little, 4);
  d.name = "col_ground";
  std::vector<Quad> quads;
  quads.reserve(static_cast<size_t>(std::max(columns, 0)) * static_cast<size_t>(std::max(rows, 0)));
  for (int32_t z = 0; z < rows; ++z) {
    for (int32_t x = 0; x < columns; ++x) {
      const float x0 = static_cast<float>(x), z0 = static_cast<float>(z);
      quads.push_back({{{x0, 0, z0}, {x0, 0, z0 + 1}, {x0 + 1, 0, z0 + 1}, {x0 + 1, 0, z0}}, 0xC0});
    }
  }
  setFloorMesh(d, quads);
  return writeIsm2(d);
}

std::vector<DungeonNodeSpec> sampleDungeonNodes() {
  return {
      {"in000", 0, 0, 0, 1, 0},
      {"in001", 0, 2, 23, 1, 180},
      {"out000", 0, 0, -5, 1.5f, 180},
      {"out001", 0, 2, 25, 1.5f, 0},
      {"save01", -5, 0, 2, 1, 0},
      {"loc01", 5, 0, 2, 1.5f, 0},
      {"warpA01", -6, 0, 10, 1, 0},
      // The far circle faces back over the chasm: who arrives there looks down the cave.
      {"warpB01", -6, 2, 22, 1, 180},
      {"flag01", 6, 0, 12, 1, 0},
      // The slime's ground is also its battle's arena: it holds the whole party board.
      {"enemy001", 0, 0, 6, kSampleArenaRadius, 0},
      {"enemy002", 4, 2, 23, 2, 0},
      {"enemy009", 0, 0, 6, kSampleArenaRadius, 0},
      {"treas01_001", -1.5f, 0, 2.5f, 1, 90},
      {"coin001_001", 2, 0, 3, 1, 0},
      {"coin002_001", 2.5f, 0, 4, 1, 0},
      {"coin003_001", 3, 0, 5, 1, 0},
      {"coin004_001", 3.5f, 0, 6, 1, 0},
      {"coin005_001", 4, 0, 7, 1, 0},
      {"break001_001", -3, 0, 8, 1, 0},
      {"gatherA001_001", -4, 0, 5, 1, 0},
      {"crawlA01", -7, 0, -4, 1, 0},
      {"crawlB01", -7, 0, 2, 1, 0},
      {"ropeA01", -5, 2.2f, 12, 1, 0},
      {"ropeB01", -5, 3.6f, 21, 1, 0},
      {"LightVec", -0.3f, -0.85f, -0.45f, 1, 0},
      // The cave's ambient light, a pale violet; the floor's material takes a part of it.
      {"LightDir", 0.5f, 0.35f, 0.6f, 1, 0},
      {"Dof", 8, 30, 0, 1, 0},
  };
}

std::vector<DungeonNodeSpec> sampleHallNodes() {
  return {
      {"in000", 0, 0, 0, 1, 0},
      {"in001", 2, 0, 2, 1, 0},
      {"out000", 0, 0, -5, 1.5f, 180},
      {"enemy009", 0, 0, 8, kSampleArenaRadius, 0},
      {"LightVec", -0.3f, -0.85f, -0.45f, 1, 0},
      {"LightDir", 0.5f, 0.35f, 0.6f, 1, 0},
      {"Dof", 8, 30, 0, 1, 0},
  };
}

std::vector<DungeonTriangleSpec> sampleDungeonGroundTriangles() {
  std::vector<DungeonTriangleSpec> out;
  for (const Quad& q : groundQuads()) {
    static constexpr int kHalves[2][3] = {{0, 1, 2}, {0, 2, 3}};  // as setFloorMesh indexes a quad
    for (const auto& t : kHalves) {
      DungeonTriangleSpec tri{};
      for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) tri.corners[k * 3 + c] = q.p[t[k]][c];
      for (int c = 0; c < 3; ++c) tri.rgba[c] = static_cast<uint8_t>(quadTint(q, kFloorRgb, c));
      tri.rgba[3] = 0xFF;
      out.push_back(tri);
    }
  }
  return out;
}

void writeSampleDungeonCollision(const DungeonFileSink& add) {
  add("MODEL/DUNGEON/MAP/0001/001/col_ground.ism2", writeDungeonGround(sampleDungeonNodes(), true),
              "ground collision of dungeon 1 with its markers and placements (ISM2)");
  // The first part has no wall model (its walls are built from the ground's open edges); the camera
  // keeps to the floor. The second part carries a wall model.
  Ism2Document camera = ism2LargeModel(qv::Endian::Little, 4);
  camera.name = "col_camera";
  setFloorMesh(camera, floorQuads());
  add("MODEL/DUNGEON/MAP/0001/001/col_camera.ism2", writeIsm2(camera), "camera collision of dungeon 1 (ISM2)");
  // The second part (Sample Cave 2) is the walled hall; its entrance 1 is where "Go on" from the first cave's
  // ledge arrives, and its exit south of the entrances leads out to the base.
  const std::vector<Quad> hall = hallFloorQuads();
  add("MODEL/DUNGEON/MAP/0001/002/col_ground.ism2", groundModel(sampleHallNodes(), &hall),
      "ground collision of dungeon 1 part 2 (ISM2)");
  Ism2Document wall = ism2LargeModel(qv::Endian::Little, 4);
  wall.name = "col_wall";
  setFloorMesh(wall, wallQuads());
  add("MODEL/DUNGEON/MAP/0001/002/col_wall.ism2", writeIsm2(wall), "wall collision of dungeon 1 part 2 (ISM2)");
}

namespace {

// The drawn stone's vertex colour, doubled by the material: the picture a little dimmed and warmed,
// so that the cave's violet ambient on top tints it without turning it violet.
constexpr uint8_t kDrawnStoneRgb[3] = {0x74, 0x6A, 0x5C};

Quad facingQuad(std::initializer_list<std::array<float, 3>> corners, const std::array<float, 3>& towards, uint8_t shade) {
  Quad q{};
  int k = 0;
  for (const auto& c : corners) {
    for (int i = 0; i < 3; ++i) q.p[k][i] = c[i];
    ++k;
  }
  for (; k < 4; ++k)
    for (int i = 0; i < 3; ++i) q.p[k][i] = q.p[k - 1][i];
  q.shade = shade;
  // Front faces turn (p1 - p0) x (p2 - p0) towards the viewer, as the floor's do seen from above.
  const float e1[3] = {q.p[1][0] - q.p[0][0], q.p[1][1] - q.p[0][1], q.p[1][2] - q.p[0][2]};
  const float e2[3] = {q.p[2][0] - q.p[0][0], q.p[2][1] - q.p[0][1], q.p[2][2] - q.p[0][2]};
  const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  if (n[0] * towards[0] + n[1] * towards[1] + n[2] * towards[2] < 0.0f) {
    std::swap(q.p[0], q.p[3]);
    std::swap(q.p[1], q.p[2]);
    if (std::memcmp(q.p[0], q.p[1], sizeof q.p[0]) == 0) {
      // A triangle kept as a quad must keep its repeated corner last.
      std::swap(q.p[0], q.p[2]);
      std::swap(q.p[1], q.p[3]);
    }
  }
  return q;
}

// The cave's rock round dungeon 1's first part, facing in: walls on all four sides, the chasm west of
// the ramp (the ground has none there; the rope spans it from the floor to the ledge), the ramp's sides
// and the rock behind the ledge up to the raised platform. Walls lit by the cave's light from the
// north-east are lighter than those it leaves in shade; the chasm's sides darken into its depth.
std::vector<Quad> caveRockQuads() {
  constexpr float kLow = -1, kHigh = 7, kWest = -8, kEast = 8, kSouth = -6, kNorth = 28, kDeep = -6;
  return {
      facingQuad({{kWest, kLow, kSouth}, {kWest, kHigh, kSouth}, {kWest, kHigh, kNorth}, {kWest, kLow, kNorth}}, {1, 0, 0}, 0xC0),
      facingQuad({{kEast, kLow, kSouth}, {kEast, kHigh, kSouth}, {kEast, kHigh, kNorth}, {kEast, kLow, kNorth}}, {-1, 0, 0}, 0x88),
      facingQuad({{kWest, kLow, kSouth}, {kWest, kHigh, kSouth}, {kEast, kHigh, kSouth}, {kEast, kLow, kSouth}}, {0, 0, 1}, 0xA8),
      facingQuad({{kWest, kLow, kNorth}, {kWest, kHigh, kNorth}, {kEast, kHigh, kNorth}, {kEast, kLow, kNorth}}, {0, 0, -1}, 0x98),
      // The chasm: under the floor's edge, under the ledge's front, the west wall below the cave's, the
      // ramp's side and the dark bottom.
      facingQuad({{kWest, kDeep, 14}, {kWest, 0, 14}, {-3, 0, 14}, {-3, kDeep, 14}}, {0, 0, 1}, 0x58),
      facingQuad({{kWest, kDeep, 20}, {kWest, 2, 20}, {-3, 2, 20}, {-3, kDeep, 20}}, {0, 0, -1}, 0x70),
      facingQuad({{kWest, kDeep, 14}, {kWest, kLow, 14}, {kWest, kLow, 20}, {kWest, kDeep, 20}}, {1, 0, 0}, 0x60),
      facingQuad({{-3, kDeep, 14}, {-3, 0, 14}, {-3, 2, 20}, {-3, kDeep, 20}}, {-1, 0, 0}, 0x50),
      facingQuad({{kWest, kDeep, 14}, {kWest, kDeep, 20}, {-3, kDeep, 20}, {-3, kDeep, 14}}, {0, 1, 0}, 0x28),
      // The ramp's east side down to the strip beside it.
      facingQuad({{3, 0, 14}, {3, 2, 20}, {3, 0, 20}}, {1, 0, 0}, 0x90),
      // Behind the ledge: rock up to the walls' top, and under the raised platform's face.
      facingQuad({{kWest, 2, 26}, {kWest, kHigh, 26}, {4, kHigh, 26}, {4, 2, 26}}, {0, 0, -1}, 0x98),
      facingQuad({{4, 2, 26}, {4, 3, 26}, {8, 3, 26}, {8, 2, 26}}, {0, 0, -1}, 0x80),
      facingQuad({{4, 5, 26}, {4, kHigh, 26}, {4, kHigh, kNorth}, {4, 5, kNorth}}, {1, 0, 0}, 0xA0),
  };
}

const DungeonNodeSpec* findNode(const std::vector<DungeonNodeSpec>& nodes, const char* name) {
  for (const DungeonNodeSpec& n : nodes)
    if (n.name == name) return &n;
  return nullptr;
}

// A square beam of half width `half` from a to b, its sides shaded by where they look.
std::vector<Quad> beamQuads(const std::array<float, 3>& a, const std::array<float, 3>& b, float half, const uint8_t* rgb) {
  const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  // Two directions across the beam: one level, one the rest of the way round.
  float u[3] = {d[2], 0.0f, -d[0]};
  float ul = std::sqrt(u[0] * u[0] + u[2] * u[2]);
  if (ul <= 0.0f) {
    u[0] = 1.0f;
    ul = 1.0f;
  }
  for (float& c : u) c *= half / ul;
  float v[3] = {d[1] * u[2] - d[2] * u[1], d[2] * u[0] - d[0] * u[2], d[0] * u[1] - d[1] * u[0]};
  const float vl = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (float& c : v) c *= vl > 0.0f ? half / vl : 0.0f;
  const float side[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  std::vector<Quad> q;
  for (int k = 0; k < 4; ++k) {
    const int n = (k + 1) % 4;
    std::array<float, 3> c[4];
    for (int i = 0; i < 3; ++i) {
      c[0][i] = a[i] + side[k][0] * u[i] + side[k][1] * v[i];
      c[1][i] = b[i] + side[k][0] * u[i] + side[k][1] * v[i];
      c[2][i] = b[i] + side[n][0] * u[i] + side[n][1] * v[i];
      c[3][i] = a[i] + side[n][0] * u[i] + side[n][1] * v[i];
    }
    const std::array<float, 3> out = {(side[k][0] + side[n][0]) * u[0] + (side[k][1] + side[n][1]) * v[0],
                                      (side[k][0] + side[n][0]) * u[1] + (side[k][1] + side[n][1]) * v[1],
                                      (side[k][0] + side[n][0]) * u[2] + (side[k][1] + side[n][1]) * v[2]};
    Quad f = facingQuad({c[0], c[1], c[2], c[3]}, out, static_cast<uint8_t>(out[1] > 0.0f ? 0xC0 : out[1] < 0.0f ? 0x70 : 0x98));
    f.rgb = rgb;
    q.push_back(f);
  }
  return q;
}

// A warp circle at (x, y, z): a low round stone, a ring of light round its middle and four small
// crystals standing on its rim.
void addWarpCircle(std::vector<Quad>& q, float x, float y, float z) {
  static constexpr uint8_t kStone[3] = {0x5C, 0x54, 0x6C};
  static constexpr uint8_t kLight[3] = {0x60, 0x7C, 0x80};
  static constexpr uint8_t kCrystal[3] = {0x38, 0x58, 0x80};
  constexpr int kSides = 16;
  constexpr float kRim = 0.95f, kTop = 0.06f, kRingIn = 0.5f, kRingOut = 0.72f;
  const auto at = [&](float r, int i, float h) {
    const float a = 6.2831853f * static_cast<float>(i) / kSides;
    return std::array<float, 3>{x + r * std::cos(a), y + h, z + r * std::sin(a)};
  };
  const std::array<float, 3> middle = {x, y + kTop, z};
  for (int i = 0; i < kSides; ++i) {
    const int j = i + 1;
    Quad top = facingQuad({middle, at(kRingIn, i, kTop), at(kRingIn, j, kTop)}, {0, 1, 0}, 0xB0);
    top.rgb = kStone;
    q.push_back(top);
    Quad ring = facingQuad({at(kRingIn, i, kTop + 0.005f), at(kRingOut, i, kTop + 0.005f), at(kRingOut, j, kTop + 0.005f),
                            at(kRingIn, j, kTop + 0.005f)},
                           {0, 1, 0}, 0xC0);
    ring.rgb = kLight;
    q.push_back(ring);
    Quad outer = facingQuad({at(kRingOut, i, kTop), at(kRim, i, kTop), at(kRim, j, kTop), at(kRingOut, j, kTop)}, {0, 1, 0}, 0xA0);
    outer.rgb = kStone;
    q.push_back(outer);
    const std::array<float, 3> out = at(1.0f, i, 0.0f);
    Quad side = facingQuad({at(kRim, i, 0.0f), at(kRim, i, kTop), at(kRim, j, kTop), at(kRim, j, 0.0f)},
                           {out[0] - x, 0.0f, out[2] - z}, 0x78);
    side.rgb = kStone;
    q.push_back(side);
  }
  // Each crystal a four-sided shaft with a pointed top.
  for (int k = 0; k < 4; ++k) {
    const std::array<float, 3> foot = at(0.84f, k * kSides / 4 + kSides / 8, kTop);
    constexpr float kHalf = 0.07f, kShaft = 0.3f, kPoint = 0.16f;
    const std::array<float, 3> shoulder = {foot[0], foot[1] + kShaft, foot[2]};
    for (const Quad& f : beamQuads(foot, shoulder, kHalf, kCrystal)) q.push_back(f);
    const std::array<float, 3> tip = {foot[0], shoulder[1] + kPoint, foot[2]};
    const float corner[4][2] = {{-kHalf, -kHalf}, {kHalf, -kHalf}, {kHalf, kHalf}, {-kHalf, kHalf}};
    for (int c = 0; c < 4; ++c) {
      const int d = (c + 1) % 4;
      const std::array<float, 3> p0 = {foot[0] + corner[c][0], shoulder[1], foot[2] + corner[c][1]};
      const std::array<float, 3> p1 = {foot[0] + corner[d][0], shoulder[1], foot[2] + corner[d][1]};
      Quad f = facingQuad({p0, p1, tip}, {corner[c][0] + corner[d][0], kHalf, corner[c][1] + corner[d][1]},
                          static_cast<uint8_t>(0xA8 + 0x10 * (c % 2)));
      f.rgb = kCrystal;
      q.push_back(f);
    }
  }
}

}  // namespace

std::vector<uint8_t> sampleDungeonFixtureModel() {
  const std::vector<DungeonNodeSpec> nodes = sampleDungeonNodes();
  std::vector<Quad> q;
  for (const char* warp : {"warpA01", "warpB01"})
    if (const DungeonNodeSpec* n = findNode(nodes, warp)) addWarpCircle(q, n->x, n->y, n->z);
  // The rope, tied to a post short of each end: one on the floor, one on the ledge.
  static constexpr uint8_t kRope[3] = {0x70, 0x58, 0x30};
  static constexpr uint8_t kPost[3] = {0x50, 0x3A, 0x22};
  // The ground under each end: the floor under the low one, the ledge under the high one.
  constexpr float kRopeGround[2] = {0.0f, 2.0f};
  const DungeonNodeSpec* a = findNode(nodes, "ropeA01");
  const DungeonNodeSpec* b = findNode(nodes, "ropeB01");
  if (a != nullptr && b != nullptr) {
    const float dz = b->z > a->z ? 0.25f : -0.25f;
    const std::array<float, 3> posts[2] = {{a->x, a->y + 0.15f, a->z - dz}, {b->x, b->y + 0.15f, b->z + dz}};
    for (const Quad& f : beamQuads(posts[0], posts[1], 0.03f, kRope)) q.push_back(f);
    for (int k = 0; k < 2; ++k) {
      const std::array<float, 3>& p = posts[k];
      constexpr float kHalf = 0.08f;
      const float top = p[1] + 0.2f;
      for (const Quad& f : beamQuads({p[0], kRopeGround[k], p[2]}, {p[0], top, p[2]}, kHalf, kPost)) q.push_back(f);
      Quad cap = facingQuad({{p[0] - kHalf, top, p[2] - kHalf}, {p[0] - kHalf, top, p[2] + kHalf},
                             {p[0] + kHalf, top, p[2] + kHalf}, {p[0] + kHalf, top, p[2] - kHalf}},
                            {0, 1, 0}, 0xC0);
      cap.rgb = kPost;
      q.push_back(cap);
    }
  }
  Ism2Document d = ism2LargeModel(qv::Endian::Little, 4);
  d.name = "model02";
  setFloorMesh(d, q, kDrawnStoneRgb);
  return writeIsm2(d);
}

std::vector<uint8_t> sampleDungeonDrawModel() {
  Ism2Document draw = ism2LargeModel(qv::Endian::Little, 4);
  draw.name = "model00";
  // Its stones about the size of a hero's height, so the battle's high opening shot reads them as a
  // floor and not as boulders.
  const MeshPicture floor{CaveSurface::Floor, 1.6f};
  setFloorMesh(draw, floorQuads(), kDrawnStoneRgb, kFloorAmbient, &floor);
  return writeIsm2(draw);
}

std::vector<uint8_t> sampleDungeonRockModel() {
  Ism2Document draw = ism2LargeModel(qv::Endian::Little, 4);
  draw.name = "model01";
  const MeshPicture rock{CaveSurface::Rock, 4.0f};
  setFloorMesh(draw, caveRockQuads(), kDrawnStoneRgb, kFloorAmbient, &rock);
  return writeIsm2(draw);
}

std::vector<uint8_t> sampleHallDrawModel(bool walls) {
  Ism2Document draw = ism2LargeModel(qv::Endian::Little, 4);
  draw.name = walls ? "model01" : "model00";
  const MeshPicture picture{walls ? CaveSurface::Rock : CaveSurface::Floor, walls ? 4.0f : 1.6f};
  setFloorMesh(draw, walls ? wallQuads() : hallFloorQuads(), kDrawnStoneRgb, kFloorAmbient, &picture);
  return writeIsm2(draw);
}

void addSampleDungeon(SampleArchive& archive) {
  archive.add("MODEL/DUNGEON/MAP/0001/001/model00.ism2", sampleDungeonDrawModel(), "dungeon 1's floor, ramp and ledge (ISM2)");
  archive.add("MODEL/DUNGEON/MAP/0001/001/model01.ism2", sampleDungeonRockModel(), "dungeon 1's rock walls (ISM2)");
  archive.add("MODEL/DUNGEON/MAP/0001/001/model02.ism2", sampleDungeonFixtureModel(), "dungeon 1's warp circles and rope (ISM2)");
  archive.add("MODEL/DUNGEON/MAP/0001/002/model00.ism2", sampleHallDrawModel(false), "dungeon 2's hall floor (ISM2)");
  archive.add("MODEL/DUNGEON/MAP/0001/002/model01.ism2", sampleHallDrawModel(true), "dungeon 2's hall walls (ISM2)");
  for (const CaveSurface surface : {CaveSurface::Floor, CaveSurface::Rock})
    archive.add(std::string("MODEL/DUNGEON/MAP/0001/TEXTURE/") + sampleCaveTextureName(surface) + ".tid",
                sampleCaveTextureTid(surface), "dungeon 1's surface picture (TID)");
  for (const ObjectShape& shape : kObjectShapes) {
    const char* f = shape.folder;
    char path[96];
    std::snprintf(path, sizeof path, "MODEL/DUNGEON/OBJECT/%s/obj.ism2", f);
    archive.add(path, objectModel(shape), "dungeon object model (ISM2)");
    std::snprintf(path, sizeof path, "MODEL/DUNGEON/OBJECT/%s/TEXTURE/ground.tid", f);
    archive.add(path, plainTid("ground", 0xC0, 0xA0, 0x40), "dungeon object texture (TID)");
  }
}

}  // namespace qvtools
