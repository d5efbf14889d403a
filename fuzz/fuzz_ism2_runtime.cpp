// Builds model instances from ISM2 images and drives them: animation banks bound, played,
// cross-faded and posed, node, shape and light queries, springs, texture scrolls and texture
// parameters, then the instance destroyed. Inputs patch writer-made images (first byte: which model,
// which image gets the patches, whether the patches land before or after preparation, the grid flag;
// then five bytes per patch: a 16-bit position and a 32-bit value or, for odd positions, one byte).
// Patches after preparation stand for blocks that overlap, whose checked values later writes could
// change.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Ism2Writer.h"
#include "SampleUnits.h"
#include "base/Log.h"
#include "graphics/math/VectorMath.h"
#include "model/anim/Ism2Anim.h"
#include "model/anim/Ism2Sampler.h"
#include "model/file/Ism2Access.h"
#include "model/file/Ism2Prepare.h"
#include "model/runtime/CePhysics.h"
#include "model/runtime/Ism2RtGeometry.h"
#include "model/runtime/Ism2RtGpu.h"
#include "model/runtime/Ism2RtMaterialParams.h"
#include "model/runtime/Ism2RuntimeDB.h"
#include "model/runtime/Ism2Runtime.h"

namespace {

void quiet(qv::LogLevel, const char*, void*) {}

volatile float g_sink;

std::vector<uint8_t> heroBody() {
  std::vector<uint8_t> body;
  qvtools::writeSampleUnitAssets([&body](const std::string& path, const std::vector<uint8_t>& bytes, const std::string&) {
    if (path == "MODEL/CHARA/001/002.ism2") body = bytes;
  });
  return body;
}

const std::vector<uint8_t>& model(uint8_t pick) {
  // The last is the sample hero's closed body on the unit rig, the model the game binds most.
  static const std::vector<uint8_t> models[4] = {
      qvtools::writeIsm2(qvtools::ism2RigModel(qv::Endian::Little, 6)),
      qvtools::writeIsm2(qvtools::ism2RigModel(qv::Endian::Big, 6)),
      qvtools::writeIsm2(qvtools::ism2ExampleModel(qv::Endian::Little)),
      heroBody(),
  };
  return models[pick & 3];
}

const std::vector<uint8_t>& motion() {
  static const std::vector<uint8_t> m = qvtools::writeIsm2(qvtools::ism2RigAnimation(qv::Endian::Little, 6, 1));
  return m;
}

void patch(std::vector<uint8_t>& image, const uint8_t* data, size_t size) {
  for (size_t i = 1; i + 5 <= size; i += 5) {
    const size_t at = (static_cast<size_t>(data[i]) | static_cast<size_t>(data[i + 1]) << 8) % image.size();
    if (at & 1) image[at] = data[i + 2];
    else if (at + 4 <= image.size()) std::memcpy(image.data() + at, data + i + 1, 4);
  }
}

void query(CIsm2RuntimeDB& h) {
  const Ism2Image file = h.GetFile();
  float v[3], t[3], s[3];
  Matrix44 m;
  for (uint32_t i = 0; i < 24; ++i) {
    const char* name = ism2FileGetString(file, i);
    if (name == nullptr) continue;
    if (const Matrix44* p = h.GetNodeMatrix(name)) g_sink = g_sink + p->m[3][0];
    if (const Matrix44* p = h.GetNodeMatrixInWorld(name)) g_sink = g_sink + p->m[3][1];
    if (const Matrix44* p = h.GetNodeWorldMatrix(name)) g_sink = g_sink + p->m[3][2];
    if (h.GetNodeAnimMatrix(name, &m)) g_sink = g_sink + m.m[0][0];
    if (h.GetNodeAnimPose(name, t, v, s)) g_sink = g_sink + t[0] + v[1] + s[2];
    if (h.GetNodeBaseRot(name, v)) g_sink = g_sink + v[0];
    g_sink = g_sink + static_cast<float>(h.GetShapeFlagByMaterial(name));
  }
  for (uint32_t g = 0; g <= h.GetGeometryCount(); ++g) {
    h.GetGeometryBounds(g, v, s);
    for (uint32_t k = 0; k <= h.GetShapeCount(g); ++k) {
      if (const char* name = h.GetShapeMaterialName(g, k)) h.SetShapeFlagByMaterial(name, 1);
      ISM2RUNTIMESHAPE* shape = ism2RtGetInstanceShape(h.instance, g, k);
      if (shape == nullptr) continue;
      ism2RtStepUvScroll(&shape->values, 1.5f);
      // The texture parameters of every group of the shape's material, as a shader set binds them.
      Ism2RtBindState state;
      for (uint32_t set = 0, sets = ism2BlockGetCount(shape->material); set < sets; ++set) {
        const Ism2Block groups = ism2MaterialGetSet(shape->material, set);
        for (uint32_t i = 0, n = groups ? ism2BlockGetCount(groups) : 0; i < n; ++i)
          ism2RtApplyParamGroup(ism2ParamSetGetGroup(groups, i), &state);
      }
      g_sink = g_sink + static_cast<float>(state.slotWord);
    }
  }
  for (uint32_t l = 0; l <= h.GetLightCount(); ++l)
    if (h.GetLightDirection(l, v)) g_sink = g_sink + v[2];
  h.PhysicsStep();
  h.PhysicsReset();
  h.SetDrawPass(2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool setUp = [] {
    ism2RtSetGpu(ism2RtMemoryOnlyGpu());
    return true;
  }();
  (void)setUp;
  qv::logSetSink(quiet, nullptr);
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const bool patchMotion = (mode & 0x04) != 0, afterPrepare = (mode & 0x08) != 0, grid = (mode & 0x10) != 0;
  std::vector<uint8_t> image = model(mode), animation = motion();
  std::vector<uint8_t>& target = patchMotion ? animation : image;
  if (!afterPrepare) patch(target, data, size);
  if (!ism2FilePrepare(image.data(), image.size()) || !ism2FilePrepare(animation.data(), animation.size())) return 0;
  if (afterPrepare) patch(target, data, size);

  CIsm2RuntimeDB h;
  if (!h.Bind(Ism2Image{image.data(), image.size()}, 2, grid)) {
    h.Unbind();
    return 0;
  }
  h.CreateAnimations(3, true);
  h.SetAnimation(1, Ism2Image{animation.data(), animation.size()});
  h.PlayBank(1, 60, 0, kIsm2PlayLoop);
  h.SetPosition(1, 2, 3);
  h.SetRotation(0.1f, 0.2f, 0.3f);
  for (int frame = 0; frame < 6; ++frame) {
    if (frame == 2) h.PlayBank(0, 30, 3, kIsm2PlayPingPong);
    if (frame == 4) ism2RtTransferPhase(h.instance, 1, 0);
    h.StepAnimations();
    CIsm2RuntimeDB* queue[1] = {&h};
    ism2RtRunUpdates(queue, 1, frame % 3);
  }
  query(h);
  h.UnsetAnimation(1);
  h.Unbind();
  return 0;
}
