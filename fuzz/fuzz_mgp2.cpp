// Walks the triangles an MGP2 effect model draws, in 2D and in 3D, with every render-flag choice:
// each table offset and count, mesh triangle range and vertex index of the data must be checked
// before it is used. The triangles go to a sink that only touches them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Log.h"
#include "graphics/cl3/GraphicsCl3.h"
#include "graphics/prim/Prim.h"
#include "middleware/cl3/Cl3Upload.h"
#include "script/cwd/WorkEffects.h"

namespace {

void quiet(qv::LogLevel, const char*, void*) {}
volatile float g_sink;

void triangle(const PrimVertex* v, TextureRecord*, void*) { g_sink = g_sink + v[0].x + v[1].y + v[2].u + v[2].a; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  if (size > (1u << 24)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  Cl3MemberCopy copy{};
  copy.bytes = bytes.data();
  copy.size = static_cast<uint32_t>(bytes.size());
  copy.slotCount = cl3Mgp2MeshCount(copy.bytes, copy.size);
  std::vector<Cl3Slot> slots(copy.slotCount);
  copy.slots = slots.data();
  Matrix44 m;
  mtxIdentity(&m);
  const float colour[3] = {1.0f, 0.5f, 0.25f};
  const float alpha = 1.0f;
  const float tex[2] = {0.1f, 0.2f};
  const WorkModelSink sink = {nullptr, triangle, nullptr, nullptr};
  for (int32_t flags : {-1, 0x6, 0x20182}) {
    const JsDrawRecord record = {&m, colour, &alpha, tex, nullptr, 0, flags};
    workModelWalk(&copy, &record, true, 12.5f, sink);
    workModelWalk(&copy, &record, false, 12.5f, sink);
  }
  return 0;
}
