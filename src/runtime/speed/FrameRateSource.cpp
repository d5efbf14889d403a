#include "runtime/speed/FrameRateSource.h"

#include "runtime/system/System.h"

namespace {

FrameRateSourceFn gSource = nullptr;

}  // namespace

void frameRateSetSource(FrameRateSourceFn source) { gSource = source; }

float frameRateGet() { return gSource != nullptr ? gSource() : sysGetFrameRate(); }
