// Feeds arbitrary bytes to the portrait motion reader and, when it accepts them, queries the motion
// and plays it on the example face: looping, released, cross-faded from and to nothing, over times
// before, inside and past its frames.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "PortraitFaceWriter.h"
#include "base/Log.h"
#include "portrait/core/MpCore.h"
#include "portrait/face/MpFace.h"
#include "portrait/motion/MpMotion.h"
#include "runtime/memory/MlMemory.h"

namespace {

void quiet(qv::LogLevel, const char*, void*) {}

MpFace* gFace = nullptr;

bool setUp() {
  qv::logSetSink(quiet, nullptr);
  if (!mlMemory::IsSetUp() && mlMemory::Setup(1u << 20, 256, 16u << 20, 256) != 0) return false;
  const MpOpenConfig config{20, 20, 0};
  if (mpOpen(nullptr, &config) != 1) return false;
  const std::vector<uint8_t> face = qvtools::writePortraitFace(qvtools::portraitFaceExample());
  gFace = mpCreateFace(face.data(), static_cast<uint32_t>(face.size()));
  return gFace != nullptr && mpPrepareFace(gFace) == 1;
}

volatile float gSink = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = setUp();
  MpMotion* m = mpLoadMotion(data, size);
  if (m == nullptr) {
    mpGetError();
    return 0;
  }
  for (int32_t type = 0; type < 4; ++type) gSink = gSink + static_cast<float>(mpGetMotionInfo(m, type));
  if (ready) {
    float pose[5] = {};
    uint32_t t = 1000;
    mpStartMotion(gFace, m, t, static_cast<int32_t>(size % 300), static_cast<int32_t>(size & 1));
    for (int32_t i = 0; i < 40; ++i, t += 53) {
      if (i == 20) mpReleaseMotionLoop(gFace);
      if (i == 30) mpStartMotion(gFace, nullptr, t, 100, 0);
      mpUpdateFaceMotion(gFace, t, &pose[0], &pose[1], &pose[2], &pose[3], &pose[4]);
      gSink = gSink + static_cast<float>(mpGetMotionState(gFace)) + pose[0];
    }
    // Nothing may keep the motion once it is freed.
    mpStartMotion(gFace, nullptr, t, 0, 0);
    mpUpdateFaceMotion(gFace, t + 1, &pose[0], &pose[1], &pose[2], &pose[3], &pose[4]);
  }
  mpFreeMotion(m);
  mpGetError();
  return 0;
}
