#include "SampleUnits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "Cl3Writer.h"
#include "FaceAnimeWriter.h"
#include "Ism2Writer.h"
#include "SampleBodyMesh.h"
#include "SampleData.h"
#include "SampleDungeon.h"
#include "SampleRig.h"
#include "SampleUnitArt.h"
#include "SdhWriter.h"
#include "TidWriter.h"
#include "database/paths/DbLookups.h"
#include "model/file/Ism2Image.h"

namespace qvtools {
namespace {

// 12 is hero 2's transformed form.
constexpr int32_t kUnitIds[] = {1, 2, 3, 4, 12, 101, 102, 103};
// The motion numbers the sample's units have, and what each plays.
constexpr std::pair<int32_t, SampleMotion> kSampleMotions[] = {
    {1, SampleMotion::Stand},     {2, SampleMotion::Walk},      {3, SampleMotion::Run},        {4, SampleMotion::Rise},
    {5, SampleMotion::Fall},      {6, SampleMotion::Landing},   {7, SampleMotion::Swing},      {8, SampleMotion::Swing},
    {9, SampleMotion::Ready},     {10, SampleMotion::Walk},     {11, SampleMotion::Rise},      {12, SampleMotion::Fall},
    {13, SampleMotion::Landing},  {14, SampleMotion::Charge},   {17, SampleMotion::Weak},      {22, SampleMotion::Hit},
    {23, SampleMotion::HeavyHit}, {24, SampleMotion::Down},     {25, SampleMotion::GetUp},     {26, SampleMotion::Guard},
    {27, SampleMotion::Guard},    {28, SampleMotion::Hit},      {46, SampleMotion::CrawlIn},   {48, SampleMotion::Crawl},
    {50, SampleMotion::CrawlOut}, {56, SampleMotion::Swing},    {182, SampleMotion::VictoryGood}, {183, SampleMotion::VictoryHard},
};
// The weapon model the heroes' weapons name (items 101..104).
constexpr uint32_t kSampleWeaponModel = 1;
// The better sword's own model (item 106), painted as a sword, which pictures tell from the plain weapon.
constexpr uint32_t kSampleSwordModel = 2;
// The head piece hero 1 wears (item 105).
constexpr uint32_t kSampleHeadModel = 1;
// The weapon models' blade ends.
constexpr const char* kBladeBase = "blade_base";
constexpr const char* kBladeTip = "blade_tip";

std::string unitPath(const char* format, uint32_t a, uint32_t b = 0) {
  char path[96];
  std::snprintf(path, sizeof path, format, a, b);
  return path;
}

std::vector<uint8_t> plainTexture(const std::string& name, uint8_t r, uint8_t g, uint8_t b) {
  TidDocument doc;
  TidWriterImage image;
  image.name = name;
  image.width = 8;
  image.height = 8;
  for (uint32_t i = 0; i < image.width * image.height; ++i) image.data.insert(image.data.end(), {r, g, b, 0xFF});
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

// The units' toon ramp: the lit share of the light (left to right) picks a shade, sampled in the
// ramp's top band. Surfaces turned from the light fall into the shade, turned to it take the full
// colour, with a short soft step between; every band holds the same ramp.
std::vector<uint8_t> toonRamp() {
  constexpr uint32_t kWidth = 64, kHeight = 32;
  std::vector<uint8_t> rgba;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const float p = (static_cast<float>(x) + 0.5f) / static_cast<float>(kWidth);
      const float t = std::clamp((p - kSampleToonStep) / 0.08f + 0.5f, 0.0f, 1.0f);
      const auto level = static_cast<uint8_t>(std::lround(255.0f * (kSampleToonShade + (1.0f - kSampleToonShade) * t)));
      rgba.insert(rgba.end(), {level, level, level, 0xFF});
    }
  return writeRgbaTid("toon_shadow", kWidth, kHeight, std::move(rgba));
}

Ism2WNode markerNode(const std::string& name, float x, float y, float z, float scale) {
  Ism2WNode n;
  n.name = name;
  n.parent = 0;
  n.transformLists = {{ism2Translation(x, y, z), ism2Scale(scale, scale, scale)}};
  return n;
}

// The body's depth at each corner of the figure's cells: a pillow over the figure's outline, thin at
// its edge and swelling inward, so that limbs come out round and the torso and head about as deep as
// they are wide. Past kPillowRadius cells from the edge the body is flat-fronted; a slime is wider than
// that and comes out a thick lens.
constexpr float kPillowRadius = 8.0f;

std::vector<float> pillowDepths(const UnitArt& art) {
  constexpr uint32_t n = UnitArt::kCells;
  const float cell = 1.0f / static_cast<float>(n);
  std::vector<float> depth(static_cast<size_t>(n + 1) * (n + 1), 0.0f);
  for (uint32_t cy = 0; cy <= n; ++cy)
    for (uint32_t cx = 0; cx <= n; ++cx) {
      // Distance (in cells) from the corner to the nearest cell the figure leaves out, the picture's
      // border counting as left out.
      float nearest = static_cast<float>(std::min(std::min(cx, n - cx), std::min(cy, n - cy)));
      for (uint32_t y = 0; y < n && nearest > 0.0f; ++y)
        for (uint32_t x = 0; x < n; ++x) {
          if (art.cells[y * n + x]) continue;
          const float dx = std::max({static_cast<float>(x) - static_cast<float>(cx), 0.0f, static_cast<float>(cx) - static_cast<float>(x + 1)});
          const float dy = std::max({static_cast<float>(y) - static_cast<float>(cy), 0.0f, static_cast<float>(cy) - static_cast<float>(y + 1)});
          nearest = std::min(nearest, std::sqrt(dx * dx + dy * dy));
        }
      const float d = std::min(nearest, kPillowRadius);
      depth[cy * (n + 1) + cx] = 0.6f * (d + std::sqrt(d)) * cell;
    }
  return depth;
}

// The outward normal, in the figure's plane, at corner (cx, cy) of its outline: away from the swell,
// or where the swell gives no way (a strip a cell thin), away from the figure's cells round it.
void outlineNormal(const UnitArt& art, int32_t cx, int32_t cy, float sx, float sy, float normal[3]) {
  constexpr auto n = static_cast<int32_t>(UnitArt::kCells);
  float ox = -sx, oy = -sy;
  if (ox * ox + oy * oy < 1e-6f) {
    ox = oy = 0.0f;
    for (const int32_t dy : {-1, 0})
      for (const int32_t dx : {-1, 0}) {
        const int32_t x = cx + dx, y = cy + dy;
        if (x < 0 || y < 0 || x >= n || y >= n || !art.cells[static_cast<size_t>(y) * n + static_cast<size_t>(x)]) continue;
        ox -= static_cast<float>(dx) + 0.5f;
        oy += static_cast<float>(dy) + 0.5f;  // rows run downward
      }
  }
  const float len = std::sqrt(ox * ox + oy * oy);
  if (len < 1e-6f) return;  // cells meeting at a point only: keep the half's own normal
  normal[0] = ox / len;
  normal[1] = oy / len;
  normal[2] = 0.0f;
}

// How far the body's thinned surface may stray from the swell: a quarter of a cell in depth (in model
// units), and in its normals what keeps the toon ramp's shade where it was.
constexpr float kBodyTolerance = 0.25f / static_cast<float>(UnitArt::kCells);
constexpr float kBodyNormalTolerance = 0.2f;
// How far the thinned surface's blend of skin weights may stray from a corner's own.
constexpr float kBodyWeightTolerance = 0.4f;

// The body skinned to the sample rig, with a weapon node in the right hand and its textures: the face
// texture the face animation covers, a body and the toon ramp that shades it. The figure stands on its origin, centred across it as every model of a
// unit is: the previews and cameras that frame a unit aim at its origin. A form's body may tint its
// vertices. A hero's battle body also carries its own camera, which films its victory pose: EYE in
// front of it, up and to its right, LOOK at its right edge, so that the figure stands whole in the left
// of the picture and the level-up page's figures beside it stand over the ground.
std::vector<uint8_t> unitBody(const UnitArt& art, bool hero, const uint8_t* tint = nullptr, bool camera = false) {
  const bool creature = !hero;
  Ism2Document d;
  d.name = "rig";
  d.effects = {{"plain", 1, {}, false, false}};
  d.materials = {{"body", "plain", 0, {}}};
  addSampleRig(d, creature);
  // A closed body over the figure's cells: a front face swelling toward the viewer with the figure's
  // front spread over it, a back face swelling away with its back, the two meeting at the outline.
  // Seen from the side the figure keeps its depth; its normals follow the swell, so the toon ramp
  // shades its sides, and the outline pass, which draws the faces turned away, rings it. The surface
  // keeps only the triangles its shape needs: every pass of a battle's nine bodies goes through a
  // driver that may shade vertices on the main thread.
  constexpr uint32_t n = UnitArt::kCells;
  const float cell = 1.0f / static_cast<float>(n);
  const std::vector<float> depth = pillowDepths(art);
  const auto depthAt = [&](int32_t cx, int32_t cy) {
    if (cx < 0 || cy < 0 || cx > static_cast<int32_t>(n) || cy > static_cast<int32_t>(n)) return 0.0f;
    return depth[static_cast<size_t>(cy) * (n + 1) + static_cast<size_t>(cx)];
  };
  // The front's normals, which follow the swell's slope across and up the picture (rows run downward).
  std::vector<float> normals(3 * static_cast<size_t>(n + 1) * (n + 1));
  for (int32_t iy = 0; iy <= static_cast<int32_t>(n); ++iy)
    for (int32_t ix = 0; ix <= static_cast<int32_t>(n); ++ix) {
      const float sx = (depthAt(ix + 1, iy) - depthAt(ix - 1, iy)) / (2.0f * cell);
      const float sy = (depthAt(ix, iy - 1) - depthAt(ix, iy + 1)) / (2.0f * cell);
      const float len = std::sqrt(sx * sx + sy * sy + 1.0f);
      float* normal = &normals[3 * (static_cast<size_t>(iy) * (n + 1) + static_cast<size_t>(ix))];
      normal[0] = -sx / len;
      normal[1] = -sy / len;
      normal[2] = 1.0f / len;
      // Where the halves meet the surface turns straight out, the same for both: their shading runs on
      // across the join and the outline pass pushes both out to one place, so no seam opens there.
      if (depthAt(ix, iy) == 0.0f) outlineNormal(art, ix, iy, sx, sy, normal);
    }
  // Each corner's skin weights, which the thinned surface keeps as it keeps the swell: once for the
  // body and once for what the hand holds. The surface is cut where the two meet (hero 3's staff
  // touches the tunic's hem), so that the hand lifts the staff's corners there and leaves the hem's.
  std::vector<SampleSkinWeights> cornerWeights;
  std::vector<float> jointWeights;
  for (const bool held : {false, true})
    for (uint32_t cy = 0; cy <= n; ++cy)
      for (uint32_t cx = 0; cx <= n; ++cx) {
        const SampleSkinWeights w = sampleSkinWeights(2.0f * static_cast<float>(cx), 2.0f * static_cast<float>(cy), creature, held);
        cornerWeights.push_back(w);
        std::array<float, kSampleJointCount> dense{};
        for (size_t k = 0; k < 4; ++k) dense[w.joint[k]] += w.weight[k];
        jointWeights.insert(jointWeights.end(), dense.begin(), dense.end());
      }
  const std::vector<uint8_t> parts(art.held.begin(), art.held.end());
  const BodySurface surface = thinBodySurface(art.cells, n, depth, normals, kBodyTolerance, kBodyNormalTolerance, jointWeights,
                                              kSampleJointCount, kBodyWeightTolerance, parts, 2);
  std::vector<Ism2WDrawnVertex> vertices;
  std::vector<SampleSkinWeights> weights;
  std::vector<uint32_t> indices;
  float deepest = 0.0f;
  for (const float side : {1.0f, -1.0f}) {
    const auto first = static_cast<uint32_t>(vertices.size());
    for (size_t i = 0; i < surface.corners.size(); ++i) {
      const auto [cx, cy] = surface.corners[i];
      Ism2WDrawnVertex& out = vertices.emplace_back();
      const float x = static_cast<float>(cx) * cell, y = 1.0f - static_cast<float>(cy) * cell;
      const float h = depthAt(static_cast<int32_t>(cx), static_cast<int32_t>(cy));
      deepest = std::max(deepest, h);
      out.position[0] = x - 0.5f;
      out.position[1] = y;
      out.position[2] = h * side;
      const float* normal = &normals[3 * (static_cast<size_t>(cy) * (n + 1) + cx)];
      out.normal[0] = normal[0];
      out.normal[1] = normal[1];
      out.normal[2] = normal[2] * side;
      // The front takes the picture's left square, the back its right one.
      out.uv[0] = x * 0.5f + (side > 0 ? 0.0f : 0.5f);
      out.uv[1] = 1.0f - y;
      if (tint != nullptr) std::copy(tint, tint + 3, out.rgba);
      // Both halves of a corner follow the same joints, so the outline where they meet stays closed.
      weights.push_back(cornerWeights[(static_cast<size_t>(surface.parts[i]) * (n + 1) + cy) * (n + 1) + cx]);
    }
    for (size_t t = 0; t + 2 < surface.indices.size(); t += 3) {
      const uint32_t a = first + surface.indices[t], b = first + surface.indices[t + 1], c = first + surface.indices[t + 2];
      if (side > 0) indices.insert(indices.end(), {a, b, c});
      else indices.insert(indices.end(), {a, c, b});
    }
  }
  Ism2WShape shape;
  shape.bindingKey = 1;
  shape.indices = indices;
  Ism2WMesh mesh;
  mesh.key = 1;
  mesh.streams = {ism2DrawnVertexStream(vertices), sampleSkinStream(weights)};
  mesh.shapes = {shape};
  d.meshes = {mesh};
  d.textures = {{1, "face_c01", "face_c01.tid"}, {2, "body", "body.tid"}, {3, "toon_shadow", "toon_shadow.tid"}};
  // The body material samples the body texture as its albedo.
  Ism2WParam bodyTexture;
  bodyTexture.kind = 21;
  bodyTexture.valueCount = 1;
  bodyTexture.arrays = {{2}};
  d.materials[0].sets = {{{bodyTexture}}};
  d.effects[0].binderLists = {{Ism2WBinder{3, 2, {0, 8, 0, 0}, {{0, 0, 0}}}}};
  // The box spans the whole picture, as the card did, so the previews frame the figure as before.
  d.meshes[0].bounds = Ism2WBounds{{-0.5f, 0, -deepest}, {0.5f, 1, deepest}};
  if (hero) {
    // The weapon is held at the hand, at a fifth of the figure's width and 0.6 of its height, and moves
    // with the forearm; its own matrix slot gives it the posed forearm's place.
    const std::array<float, 3> forearm = sampleJointRest(kJointRightForearm, false);
    Ism2WNode weapon = markerNode("R_weapon", -0.3f - forearm[0], 0.6f - forearm[1], -forearm[2], 1.0f);
    weapon.parent = kJointRightForearm;
    weapon.matrixSlot = static_cast<int32_t>(d.nodes.size());
    d.nodes.push_back(weapon);
    d.nodes[kJointRightForearm].children.push_back(static_cast<int32_t>(d.nodes.size()) - 1);
  }
  if (hero && camera) {
    for (const Ism2WNode& n : {markerNode("EYE", 1.7f, 1.25f, 2.4f, 1.0f), markerNode("LOOK", 0.5f, 0.5f, 0.0f, 1.0f)}) {
      d.nodes.push_back(n);
      d.nodes[0].children.push_back(static_cast<int32_t>(d.nodes.size()) - 1);
    }
  }
  return writeIsm2(d);
}

// A sword standing up from the hand, facing the way the body does, about half the figure's height: a blade with width and thickness
// and a raised fuller down both faces, narrowing to a point, over a guard, a grip in the hand and a
// pommel. Every piece is a closed solid with flat faces, so it keeps its shape seen edge-on, and is
// coloured by its vertices, as the unit body is.
struct SwordPalette {
  std::array<uint8_t, 3> blade, fuller, guard, grip;
};
constexpr SwordPalette kSampleBronzeSword{{0xC8, 0x8C, 0x50}, {0x8A, 0x5A, 0x30}, {0x70, 0x70, 0x78}, {0x4A, 0x30, 0x20}};
constexpr SwordPalette kSampleSteelSword{{0xD8, 0xDC, 0xE4}, {0x8C, 0x94, 0xA4}, {0xE0, 0xB0, 0x30}, {0x6A, 0x40, 0x20}};

// Without `top` the box is open at the top, for a piece set on it to close.
void addBox(std::vector<Ism2WDrawnVertex>& out, std::vector<uint32_t>& indices, const float lo[3], const float hi[3],
            const std::array<uint8_t, 3>& rgb, bool top = true) {
  // Each face: its axis, its side, and the two axes its corners run along (counter-clockwise seen
  // from outside).
  for (int axis = 0; axis < 3; ++axis)
    for (const float side : {-1.0f, 1.0f}) {
      if (!top && axis == 1 && side > 0) continue;
      const int u = side > 0 ? (axis + 1) % 3 : (axis + 2) % 3, w = side > 0 ? (axis + 2) % 3 : (axis + 1) % 3;
      const auto base = static_cast<uint32_t>(out.size());
      for (const auto& [cu, cw] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 1}, std::pair{0, 1}}) {
        Ism2WDrawnVertex& v = out.emplace_back();
        v.position[axis] = side > 0 ? hi[axis] : lo[axis];
        v.position[u] = cu ? hi[u] : lo[u];
        v.position[w] = cw ? hi[w] : lo[w];
        v.normal[0] = v.normal[1] = v.normal[2] = 0.0f;
        v.normal[axis] = side;
        std::copy(rgb.begin(), rgb.end(), v.rgba);
      }
      indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
}

// The blade's point: four faces from the top of its box to the tip, closing the box.
void addPoint(std::vector<Ism2WDrawnVertex>& out, std::vector<uint32_t>& indices, float halfWidth, float halfDepth,
              float y0, float tip, const std::array<uint8_t, 3>& rgb) {
  const float corners[4][2] = {{-halfWidth, halfDepth}, {halfWidth, halfDepth}, {halfWidth, -halfDepth}, {-halfWidth, -halfDepth}};
  for (int i = 0; i < 4; ++i) {
    const float* a = corners[i];
    const float* b = corners[(i + 1) % 4];
    const float p[3][3] = {{a[0], y0, a[1]}, {b[0], y0, b[1]}, {0.0f, tip, 0.0f}};
    const float e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const float e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const auto base = static_cast<uint32_t>(out.size());
    for (const auto& q : p) {
      Ism2WDrawnVertex& v = out.emplace_back();
      std::copy(q, q + 3, v.position);
      for (int k = 0; k < 3; ++k) v.normal[k] = n[k] / len;
      std::copy(rgb.begin(), rgb.end(), v.rgba);
    }
    indices.insert(indices.end(), {base, base + 1, base + 2});
  }
}

// Makes the faces of each piece share their corners: the outline pass pushes every vertex out along
// its normal, and a piece whose faces each kept their own corners would part into loose slabs there.
// A corner's normal becomes the mean of its faces' own; the pieces are lit through a white ramp, so the
// flat faces still show flat. Corners of different colours stay apart.
void weldCorners(std::vector<Ism2WDrawnVertex>& vertices, std::vector<uint32_t>& indices) {
  std::vector<Ism2WDrawnVertex> welded;
  std::vector<std::vector<std::array<float, 3>>> faceNormals;
  std::vector<uint32_t> to(vertices.size());
  for (size_t i = 0; i < vertices.size(); ++i) {
    const Ism2WDrawnVertex& v = vertices[i];
    size_t at = 0;
    while (at < welded.size() && !(std::equal(v.position, v.position + 3, welded[at].position) &&
                                   std::equal(v.rgba, v.rgba + 4, welded[at].rgba)))
      ++at;
    if (at == welded.size()) {
      welded.push_back(v);
      faceNormals.emplace_back();
    }
    const std::array<float, 3> n{v.normal[0], v.normal[1], v.normal[2]};
    // Each face counts once, however many of its triangles meet at the corner.
    if (std::find(faceNormals[at].begin(), faceNormals[at].end(), n) == faceNormals[at].end()) faceNormals[at].push_back(n);
    to[i] = static_cast<uint32_t>(at);
  }
  for (size_t i = 0; i < welded.size(); ++i) {
    float sum[3] = {0, 0, 0};
    for (const auto& n : faceNormals[i])
      for (int k = 0; k < 3; ++k) sum[k] += n[k];
    const float len = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    for (int k = 0; k < 3; ++k) welded[i].normal[k] = len > 0.0f ? sum[k] / len : 0.0f;
  }
  for (uint32_t& index : indices) index = to[index];
  vertices = std::move(welded);
}

std::vector<uint8_t> weaponModel(const SwordPalette& colours) {
  Ism2Document d = ism2LargeModel(qv::Endian::Little, 4);
  d.name = "weapon";
  d.textures = {{1, "blade", "blade.tid"}};
  // The ends of the blade, which the victory poses' weapon trail runs between.
  for (const Ism2WNode& n : {markerNode(kBladeBase, 0.0f, 0.0f, 0.0f, 1.0f), markerNode(kBladeTip, 0.0f, 0.56f, 0.0f, 1.0f)}) {
    d.nodes.push_back(n);
    d.nodes[0].children.push_back(static_cast<int32_t>(d.nodes.size()) - 1);
  }
  std::vector<Ism2WDrawnVertex> vertices;
  std::vector<uint32_t> indices;
  struct Box {
    float lo[3], hi[3];
    const std::array<uint8_t, 3>* rgb;
    bool top = true;
  };
  const Box boxes[] = {{{-0.025f, -0.16f, -0.025f}, {0.025f, 0.0f, 0.025f}, &colours.grip},
                       {{-0.045f, -0.21f, -0.04f}, {0.045f, -0.16f, 0.04f}, &colours.guard},
                       {{-0.05f, 0.06f, -0.016f}, {0.05f, 0.46f, 0.016f}, &colours.blade, false},
                       {{-0.012f, 0.08f, -0.019f}, {0.012f, 0.40f, 0.019f}, &colours.fuller},
                       {{-0.16f, 0.0f, -0.035f}, {0.16f, 0.06f, 0.035f}, &colours.guard}};
  for (const Box& b : boxes) addBox(vertices, indices, b.lo, b.hi, *b.rgb, b.top);
  addPoint(vertices, indices, 0.05f, 0.016f, 0.46f, 0.56f, colours.blade);
  weldCorners(vertices, indices);
  d.meshes[0].streams[0] = ism2DrawnVertexStream(vertices);
  d.meshes[0].shapes[0].indices = indices;
  d.meshes[0].bounds = Ism2WBounds{{-0.16f, -0.21f, -0.04f}, {0.16f, 0.56f, 0.04f}};
  return writeIsm2(d);
}

// Key frames at 0 and 15; with `weaponSwitch` the weapons are also switched on from frame 0, with
// `bladeTrail` the blade leaves a ribbon from frame 1 to 12, and with `loop` the motion's last ten
// frames repeat: the pose counts as ended once it reaches them (frame 50), which is when the victory
// freezes its picture for the result screen.
std::vector<uint8_t> scopeData(bool weaponSwitch = false, bool bladeTrail = false, bool loop = false,
                               int16_t endFrame = 0) {
  SdhDocument doc;
  SdhSection keys;
  keys.key = 3;
  SdhEntry first;
  SdhEntry last;
  last.a = 15;
  keys.entries = {first, last};
  doc.sections = {keys};
  if (weaponSwitch) {
    SdhSection switches;
    switches.key = 6;
    SdhEntry on;
    on.b = 1;
    switches.entries = {on};
    doc.sections.push_back(switches);
  }
  if (bladeTrail) {
    SdhSection trails;
    trails.key = 5;
    SdhEntry trail;
    trail.a = 1;
    trail.b = 12;
    trail.nameA = kBladeTip;
    trail.nameB = kBladeBase;
    trails.entries = {trail};
    doc.sections.push_back(trails);
  }
  if (loop) {
    SdhSection loops;
    loops.key = 1;
    SdhEntry back;
    back.a = 60;
    back.b = 50;
    loops.entries = {back};
    doc.sections.push_back(loops);
  } else if (endFrame > 0) {
    // A motion played once: its loop entry returns to itself, and the motion counts as ended there.
    SdhSection loops;
    loops.key = 1;
    SdhEntry end;
    end.a = endFrame;
    end.b = endFrame;
    loops.entries = {end};
    doc.sections.push_back(loops);
  }
  return writeSdh(doc);
}

// A motion of the sample rig with its scope. One that plays once (a swing, a landing, a hit, going into
// or out of a crawl) ends at its last pose: the field and the battle wait for these to end. The
// standing motion turns the weapon on; a victory pose also draws a ribbon along the blade and loops its
// last ten frames.
std::vector<uint8_t> motionContainer(SampleMotion motion, bool creature, bool weaponSwitch = false) {
  const bool victory = motion == SampleMotion::VictoryGood || motion == SampleMotion::VictoryHard;
  Cl3Document doc;
  doc.members.push_back({"motion.ism2", 0, writeIsm2(sampleMotionDocument(motion, creature)), {}, {}});
  doc.members.push_back(
      {"scope.bin", 1, scopeData(weaponSwitch || victory, victory, victory, sampleMotionEnd(motion)), {}, {}});
  return writeCl3(doc);
}

std::vector<uint8_t> headModel() {
  Ism2Document d = ism2LargeModel(qv::Endian::Little, 2);
  d.name = "head";
  d.textures = {{1, "hat", "hat.tid"}};
  return writeIsm2(d);
}

}  // namespace

std::vector<uint8_t> sampleMotionContainer(uint32_t variant) {
  return motionContainer(variant == 0 ? SampleMotion::Stand : SampleMotion::Walk, false);
}

void addSampleUnitAssets(SampleArchive& archive) {
  writeSampleUnitAssets([&](const std::string& path, const std::vector<uint8_t>& bytes, const std::string& what) {
    archive.add(path, bytes, what);
  });
}

void writeSampleUnitAssets(const SampleUnitFileSink& add) {
  struct {
    const SampleUnitFileSink& sink;
    void add(const std::string& path, const std::vector<uint8_t>& bytes, const std::string& what) const {
      sink(path, bytes, what);
    }
  } archive{add};
  const auto faceTextures = faceAnimeExampleTextures();
  const std::vector<uint8_t> face = writeFaceAnime(faceAnimeExampleDocument());
  const std::vector<uint8_t> ramp = toonRamp();
  // Each motion is written once for heroes and once for creatures, whichever ids play it.
  std::map<std::tuple<SampleMotion, bool, bool>, std::vector<uint8_t>> motions;
  const auto motionFile = [&](SampleMotion kind, bool creature, bool weaponSwitch) -> const std::vector<uint8_t>& {
    std::vector<uint8_t>& bytes = motions[{kind, creature, weaponSwitch}];
    if (bytes.empty()) bytes = motionContainer(kind, creature, weaponSwitch);
    return bytes;
  };
  for (int32_t id : kUnitIds) {
    const auto u = static_cast<uint32_t>(id);
    const bool hero = id < 100;
    const UnitArt art = sampleUnitArt(id);
    archive.add(unitPath("MODEL/CHARA/%03u/002.ism2", u), unitBody(art, hero, id == 12 ? kSampleFormBody : nullptr, true),
                "unit body on the sample rig (ISM2)");
    archive.add(unitPath("MODEL/CHARA/%03u/TEXTURE/000/body.tid", u), sampleUnitArtTid(art, "body"), "unit body texture (TID)");
    archive.add(unitPath("MODEL/CHARA/%03u/TEXTURE/000/toon_shadow.tid", u), ramp, "unit toon ramp (TID)");
    archive.add(unitPath("MODEL/CHARA/%03u/face.anm", u), face, "unit face animation");
    for (const auto& [name, bytes] : faceTextures)
      archive.add(unitPath("MODEL/CHARA/%03u/TEXTURE/000/", u) + name + ".tid", bytes, "unit face texture (TID)");
    // The motions as the units ask for them: the field's 1..8 (stand, walk, run, rising, falling, the
    // landing and the field action, 8 in the air), the standing motion 9 with its weapon switch, which
    // the battle stands in too, the battle's walk, jump, charge, weakness, hits, fall and rise and guard,
    // and the skill motion 56 that every sample skill plays. Heroes also crawl (into a passage 46,
    // along it 48, out of it 50) and have their victory poses: 182 after an easy win, 183 after a hard
    // one.
    for (const auto& [motion, kind] : kSampleMotions) {
      if (!hero && (motion == 46 || motion == 48 || motion == 50 || motion == 182 || motion == 183)) continue;
      archive.add(unitPath("MODEL/CHARA/%03u/MOTION/%03u.cl3", u, static_cast<uint32_t>(dbGetMotionFileNo(motion))),
                  motionFile(kind, !hero, motion == 9), "unit motion with its scope (CL3)");
    }
  }
  // Hero 1's special form wears model 101 in texture set 2: a golden body and its own face textures.
  archive.add(unitPath("MODEL/CHARA/%03u/TEXTURE/002/body.tid", 101), sampleUnitArtTid(sampleUnitArt(101, true), "body"),
              "special form body texture (TID)");
  archive.add(unitPath("MODEL/CHARA/%03u/TEXTURE/002/toon_shadow.tid", 101), ramp, "special form toon ramp (TID)");
  for (const auto& [name, bytes] : faceTextures)
    archive.add(unitPath("MODEL/CHARA/%03u/TEXTURE/002/", 101) + name + ".tid", bytes, "special form face texture (TID)");
  // Hero 1 also stands in events as a model character: the event body (variant 1) and its first event
  // motion, the idle one.
  archive.add(unitPath("MODEL/CHARA/%03u/%03u.ism2", 1, 1), unitBody(sampleUnitArt(1), true), "event model character body (ISM2)");
  archive.add(unitPath("MODEL/CHARA/%03u/MOTION/%03u.cl3", 1, static_cast<uint32_t>(dbGetMotionFileNo(184))),
              motionFile(SampleMotion::Idle, false, false), "event model character idle motion (CL3)");
  Cl3Document weaponMotion;
  weaponMotion.members.push_back({"swing.ism2", 1, writeIsm2(ism2RigAnimation(qv::Endian::Little, kSampleJointCount, 0)), {}, {}});
  weaponMotion.members.push_back({"swing.bin", 1, scopeData(), {}, {}});
  const std::vector<uint8_t> weaponMotions = writeCl3(weaponMotion);
  // The heroes' plain bronze sword and the better steel one; their textures stay white so the
  // vertices' paint shows as it is.
  for (const auto& [model, colours] : {std::pair{kSampleWeaponModel, kSampleBronzeSword}, std::pair{kSampleSwordModel, kSampleSteelSword}}) {
    archive.add(unitPath("MODEL/WEAPON/%03u/R_weapon.ism2", model), weaponModel(colours), "weapon model (ISM2)");
    archive.add(unitPath("MODEL/WEAPON/%03u/TEXTURE/000/blade.tid", model), plainTexture("blade", 0xFF, 0xFF, 0xFF),
                "weapon texture (TID)");
    archive.add(unitPath("MODEL/WEAPON/%03u/R_Motion.cl3", model), weaponMotions, "weapon attachment motions (CL3)");
  }
  writeSampleDungeonCollision(add);
  archive.add(unitPath("MODEL/ACCESSORY/%03u/head.ism2", kSampleHeadModel), headModel(), "head piece model (ISM2)");
  archive.add(unitPath("MODEL/ACCESSORY/%03u/TEXTURE/000/hat.tid", kSampleHeadModel), plainTexture("hat", 0xE0, 0x40, 0x40),
              "head piece texture (TID)");
}

}  // namespace qvtools
