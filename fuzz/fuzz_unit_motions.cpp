// Feeds arbitrary bytes to the unit's motion-container and attachment-motion splitters, as a motion
// file or a weapon's "R_Motion"/"L_Motion" file would reach them, so the sanitizers see any read past
// the container or write past the sixteen attachment entries.

#include <cstddef>
#include <cstdint>

#include "base/Log.h"
#include "game/rpg/RpgUnit.h"
#include "runtime/memory/MlMemory.h"

namespace {
void quiet(qv::LogLevel, const char*, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  if (!mlMemory::IsSetUp() && mlMemory::Setup(1u << 20, 256, 64u << 20, 256) != 0) return 0;
  uint8_t* motion = nullptr;
  uint8_t* scope = nullptr;
  uint32_t motionSize = 0;
  uint32_t scopeSize = 0;
  if (rpgSplitMotionFile(data, size, &motion, &motionSize, &scope, &scopeSize)) {
    volatile uint32_t sum = motion[0] + motion[motionSize - 1] + (scope != nullptr ? scope[scopeSize - 1] : 0u);
    (void)sum;
    mlMemory::FreeResource(motion);
    if (scope != nullptr) mlMemory::FreeResource(scope);
  }
  static RpgUnitModelPart part;
  part = RpgUnitModelPart{};
  rpgFillAttachMotions(&part, data, size);
  for (uint32_t i = 0; i < part.attachMotionCount; ++i) {
    const RpgAttachMotion& a = part.attachMotions[i];
    volatile uint32_t sum = (a.motionSize > 0 ? a.motion[a.motionSize - 1] : 0u) +
                            (a.scopeSize > 0 ? a.scope[a.scopeSize - 1] : 0u);
    (void)sum;
    mlMemory::FreeResource(a.motion);
  }
  return 0;
}
