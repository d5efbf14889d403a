// Reads a dungeon part's collision model the way the collision task does: the triangle set and the
// corner colours through the model layer's checked sizes, then what the task builds from them (the
// wall stage of a ground without a wall model, the climbing set from the marked triangles) and the
// queries an actor makes on them. Corners may be anything a file holds (NaN, infinities, huge values).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/Log.h"
#include "game/dungeon/CollisionClimb.h"
#include "game/dungeon/CollisionSet.h"
#include "game/dungeon/CollisionWallBuild.h"
#include "model/file/Ism2Prepare.h"
#include "model/object/IsmObject.h"
#include "model/runtime/Ism2RtGpu.h"
#include "runtime/memory/MlMemory.h"

namespace {

void quiet(qv::LogLevel, const char*, void*) {}

volatile float gSink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool setUp = [] {
    ism2RtSetGpu(ism2RtMemoryOnlyGpu());
    return mlMemory::IsSetUp() || mlMemory::Setup(64u << 20, 256, 64u << 20, 256) == 0;
  }();
  if (!setUp) return 0;
  qv::logSetSink(quiet, nullptr);
  std::vector<uint8_t> bytes(data, data + size);
  if (!ism2FilePrepare(bytes.data(), bytes.size())) return 0;
  IsmObject* model = ism2ObjCreate(Ism2Image{bytes.data(), bytes.size()}, 0, 0, false, false);
  if (model == nullptr) return 0;

  CollisionTriangleSet ground{};
  CollisionColorSet colours{};
  rpgCollisionReadSet(&ground, model, "RPG_CollisionPos Ground");
  rpgCollisionReadColors(&colours, model, "RPG_CollisionColor Ground");
  if (ground.count < 0 || colours.count < 0 || (ground.count > 0) != (ground.triangles != nullptr)) std::abort();

  RdWallStage stage;
  rdCollisionBuildStage(ground.triangles, ground.count, &stage);
  auto climb = std::make_unique<ClimbSet>();
  *climb = ClimbSet{};
  rpgCollisionBuildClimb(climb.get(), &ground, &colours);
  for (int32_t i = 0; i < climb->indexCount; ++i)
    if (climb->indices[i] >= climb->polygonCount) std::abort();
  for (int32_t i = 0; i < climb->polygonCount; ++i)
    for (const ClimbLink& link : climb->polygons[i].links)
      if (link.polygon >= climb->polygonCount || link.edge > 2) std::abort();

  float height = 0.0f;
  const CollisionTriangle* t = ground.triangles;
  if (ground.count > 0) {
    const float x = (t[0].a.x + t[0].b.x + t[0].c.x) / 3.0f, z = (t[0].a.z + t[0].b.z + t[0].c.z) / 3.0f;
    const int32_t found = rpgCollisionFindGround(x, z, t, ground.count, &height);
    if (found >= ground.count) std::abort();
    CollisionTriangleSet cut{};
    CollisionColorSet cutColours{};
    rpgCollisionCutArea(&cut, &ground, x, 0.0f, z, 4.0f, &cutColours, &colours);
    if (cut.count > ground.count) std::abort();
    CollisionTriangleSet walls{};
    if (!stage.walls.empty()) {
      const CollisionTriangleSet built{static_cast<int32_t>(stage.walls.size()), stage.walls.data()};
      rpgCollisionCutWalls(&walls, &built, x, 0.0f, z, 4.0f);
      Vector3 out{};
      rpgCollisionSweepSlide(Vector3{x + 1.0f, height, z + 1.0f}, Vector3{x, height, z}, Vector3{1.0f, 0.0f, 1.0f},
                             0.5f, walls.triangles, walls.count, stage.jumps.data(),
                             static_cast<int32_t>(stage.jumps.size()), &out, 0, true, 1.0f);
      gSink = out.x;
    }
    rpgCollisionFreeSet(&walls);
    rpgCollisionFreeSet(&cut);
    rpgCollisionFreeColors(&cutColours);
  }
  gSink = height;

  rpgCollisionFreeClimb(climb.get());
  rpgCollisionFreeSet(&ground);
  rpgCollisionFreeColors(&colours);
  ism2ObjRelease(model);
  return 0;
}
