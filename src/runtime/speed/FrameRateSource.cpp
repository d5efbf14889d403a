#include "runtime/speed/FrameRateSource.h"

#include "runtime/system/System.h"

namespace {

FrameRateSourceFn gFrameRateSourceSource = nullptr;

}  // namespace

void frameRateSetSource(FrameRateSourceFn source) { gFrameRateSourceSource = source; }

float frameRateGet() { return gFrameRateSourceSource != nullptr ? gFrameRateSourceSource() : sysGetFrameRate(); }
