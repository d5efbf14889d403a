/*
 * Answers pad reads from static callbacks that find the current instance through a file-level
 * pointer: queued batches go first, one per read, then the held state as a single sample.
 */
#include "FakePad.h"

#include "runtime/pad/Pad.h"
#include "sources/ctrl/CtrlHost.h"

namespace qvtest {
namespace {

FakePad* gCurrent = nullptr;

}  // namespace

FakePad::FakePad() {
  gCurrent = this;
  sample_.leftX = sample_.rightX = 128;
  sample_.leftY = sample_.rightY = 127;
  PadSampleSource source;
  source.setSamplingMode = &FakePad::setMode;
  source.read = &FakePad::read;
  padSetSampleSource(&source);
  // An empty host keeps padInit from wiring the real settings file and window.
  if (!ctrlHasHost()) {
    ctrlSetHost(CtrlHost{});
    ownsHost_ = true;
  }
}

FakePad::~FakePad() {
  // The pad layer ends while its sample source and gCurrent are still in place.
  padTerm();
  padSetSampleSource(nullptr);
  if (ownsHost_) ctrlClearHost();
  gCurrent = nullptr;
}

int32_t FakePad::setMode(int32_t) { return 0; }

int32_t FakePad::read(int32_t, PadSample* buffer, int32_t count) {
  FakePad* self = gCurrent;
  if (self == nullptr || buffer == nullptr || count <= 0) return 0;
  ++self->reads_;
  if (!self->queued_.empty()) {
    const std::vector<PadSample> samples = self->queued_.front();
    self->queued_.pop_front();
    int32_t n = 0;
    for (const PadSample& s : samples) {
      // Samples beyond count are dropped with their batch: five queued and count 3 deliver the
      // oldest three, and the next read takes the next batch.
      if (n == count) break;
      buffer[n++] = s;
    }
    return n;
  }
  buffer[0] = self->sample_;
  return 1;
}

}  // namespace qvtest
