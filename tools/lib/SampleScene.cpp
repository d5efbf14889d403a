#include "SampleScene.h"

#include <cmath>
#include <string>

#include "Cl3Writer.h"
#include "CwdWriter.h"
#include "Mgp2Writer.h"
#include "Stcm2Assembler.h"

namespace qvtools {

namespace {

const char* kSampleSceneScript = R"(
.export main main
.data at float = 0.0, 0.0, 0.0
main:
    cmd 285 @scene, at[0], at[1], at[2]
idle:
    yield
    jump @idle
.text scene "sample_scene.CWD"
)";

std::vector<uint8_t> square() {
  Mgp2Document d;
  Mgp2WriterMesh mesh;
  mesh.triangleCount = 2;
  mesh.cull = 1;  // drawn whichever way it faces
  d.meshes.push_back(mesh);
  const float h = kSampleSceneHalfSize;
  d.positions = {-h, -h, 0, h, -h, 0, h, h, 0, -h, h, 0};
  for (const auto& corners : {std::vector<uint16_t>{0, 1, 2}, std::vector<uint16_t>{0, 2, 3}}) {
    Mgp2WriterTriangle t;
    for (int j = 0; j < 3; ++j) {
      t.corners[j] = corners[static_cast<size_t>(j)];
      t.colour[j][0] = 1.0f;
      t.colour[j][1] = 0.8f;
      t.colour[j][2] = 0.2f;
      t.normal[j][2] = 1.0f;
    }
    d.triangles.push_back(t);
  }
  return writeMgp2(d);
}

// The event effect's model: a four-pointed sparkle, white at its heart and gold at its tips, the size
// of the square.
std::vector<uint8_t> sparkle() {
  Mgp2Document d;
  Mgp2WriterMesh mesh;
  mesh.triangleCount = 8;
  mesh.cull = 1;
  d.meshes.push_back(mesh);
  d.positions = {0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    const float r = i % 2 == 0 ? kSampleSceneHalfSize : kSampleSceneHalfSize * 0.28f, a = static_cast<float>(i) * 0.78539816f;
    d.positions.insert(d.positions.end(), {r * std::sin(a), r * std::cos(a), 0});
  }
  for (uint16_t i = 0; i < 8; ++i) {
    Mgp2WriterTriangle t;
    const uint16_t corners[3] = {0, static_cast<uint16_t>(1 + i), static_cast<uint16_t>(1 + (i + 1) % 8)};
    for (int j = 0; j < 3; ++j) {
      t.corners[j] = corners[j];
      const bool tip = j > 0 && (corners[j] - 1) % 2 == 0;
      t.colour[j][0] = 1.0f;
      t.colour[j][1] = j == 0 ? 1.0f : (tip ? 0.78f : 0.9f);
      t.colour[j][2] = j == 0 ? 0.92f : (tip ? 0.3f : 0.6f);
      t.normal[j][2] = 1.0f;
    }
    d.triangles.push_back(t);
  }
  return writeMgp2(d);
}

std::vector<uint8_t> scene() {
  CwdDocument d;
  CwdWriterEntry e;
  e.kind = 1;  // 2D node
  e.name = "sprite";
  e.flags = 1;  // start-up entry
  CwdWriterKey from, to;
  from.frame = 0;
  from.values[0] = kSampleSceneStartX;
  to.frame = kSampleSceneFrames;
  to.values[0] = kSampleSceneEndX;
  e.tracks[0] = {from, to};
  // Event 3 at frame 0: attach resource 0 (the effect model) to joint 7.
  e.events.push_back({0, 3, CwdEventArgs{}.i32(60, 0).i32(64, 0)});
  d.entries.push_back(e);
  d.resources.push_back({"effect/sample_square.mgp2", 0});
  return writeCwd(d);
}

// The event effect's course, for a sparkle linked to the speaker standing at the right: such an
// effect is placed at the speaker's screen position without the screen-centre shift the 2D node
// keeps, so the course reaches back from that point (1600, 700 from the centre's view) to circle the
// speaker's head: up past the left shoulder, over the hair, down the right side, turning, swelling
// and fading out as the effect's two seconds end.
std::vector<uint8_t> effectScene() {
  CwdDocument d;
  CwdWriterEntry e;
  e.kind = 1;
  e.name = "sparkle";
  e.flags = 1;
  const auto key = [](int32_t frame, float x, float y, float z = 0.0f) {
    CwdWriterKey k;
    k.frame = frame;
    k.values[0] = x;
    k.values[1] = y;
    k.values[2] = z;
    k.flags = 1;  // a smooth curve through the keys
    return k;
  };
  constexpr float kFromX = -1600.0f, kFromY = -700.0f;  // the speaker's point seen from the centre
  e.tracks[0] = {key(0, kFromX + 850, kFromY + 360), key(30, kFromX + 880, kFromY + 200),
                 key(60, kFromX + 970, kFromY + 130), key(90, kFromX + 1060, kFromY + 180),
                 key(120, kFromX + 1090, kFromY + 300)};
  e.tracks[1] = {key(0, 0, 0, 0), key(120, 0, 0, 270)};
  e.tracks[2] = {key(0, 0.3f, 0.3f, 1), key(20, 0.8f, 0.8f, 1), key(60, 0.55f, 0.55f, 1), key(90, 0.8f, 0.8f, 1),
                 key(120, 0.2f, 0.2f, 1)};
  CwdWriterKey in, out, fade;
  in.frame = 0;
  in.values[0] = 0.0f;
  out.frame = 12;
  out.values[0] = 1.0f;
  fade.frame = 120;
  fade.values[0] = 0.0f;
  e.tracks[4] = {in, out, key(96, 1.0f, 0.0f), fade};
  e.events.push_back({0, 3, CwdEventArgs{}.i32(60, 0).i32(64, 0)});
  d.entries.push_back(e);
  d.resources.push_back({"effect/sample_square.mgp2", 0});
  return writeCwd(d);
}

}  // namespace

std::vector<uint8_t> sampleSceneContainer() {
  std::vector<uint8_t> script;
  std::string error;
  if (!stcm2Assemble(kSampleSceneScript, script, error)) return {};
  Cl3Document c;
  c.members.push_back({"script/main.stcm2", 0, script, {}, {}});
  c.members.push_back({"scene/sample_scene.cwd", 1, scene(), {{2, 0}}, {}});
  c.members.push_back({"effect/sample_square.mgp2", 2, square(), {}, {}});
  return writeCl3(c);
}

std::vector<uint8_t> sampleEffectContainer() {
  Cl3Document c;
  c.members.push_back({"scene/sample_scene.cwd", 1, effectScene(), {{1, 0}}, {}});
  c.members.push_back({"effect/sample_square.mgp2", 2, sparkle(), {}, {}});
  return writeCl3(c);
}

}  // namespace qvtools
