/*
 * Answers with the system frame clock's rate and steps unless a source function is installed,
 * which then decides both.
 */
#include "runtime/speed/FrameRateSource.h"

#include "runtime/system/System.h"

namespace {

FrameRateSourceFn gFrameRateSourceSource = nullptr;

}  // namespace

void frameRateSetSource(FrameRateSourceFn source) { gFrameRateSourceSource = source; }

float frameRateGet() { return gFrameRateSourceSource != nullptr ? gFrameRateSourceSource() : sysGetFrameRate(); }

int frameStepsGet() {
  if (gFrameRateSourceSource == nullptr) return sysGetFrameSteps();
  const float rate = gFrameRateSourceSource();
  // Written as a negation so that NaN is caught along with zero and negative rates.
  if (!(rate > 0.0f)) return 1;
  const float steps = 60.0f / rate + 0.5f;
  return steps >= 1000.0f ? 1000 : steps < 1.0f ? 1 : static_cast<int>(steps);
}
