#pragma once
// Scripted controller samples for the pad layer: while a FakePad exists, padInit and padUpdateAll
// read what the test holds instead of the devices (no device list, settings or window involved).
// Typical use: FakePad pad; padInit(0, 32); pad.hold(kPadFaceRight); padUpdateAll(60.0f, 0); ...

#include <cstdint>
#include <deque>
#include <vector>

#include "sources/ctrl/PadSample.h"

namespace qvtest {

class FakePad {
 public:
  FakePad();
  ~FakePad();
  FakePad(const FakePad&) = delete;
  FakePad& operator=(const FakePad&) = delete;

  // Buttons held in every read from now on.
  void hold(uint32_t buttons) { sample_.buttons |= buttons; }
  void release(uint32_t buttons) { sample_.buttons &= ~buttons; }
  void setButtons(uint32_t buttons) { sample_.buttons = buttons; }
  void setLeftStick(uint8_t x, uint8_t y) {
    sample_.leftX = x;
    sample_.leftY = y;
  }
  void setRightStick(uint8_t x, uint8_t y) {
    sample_.rightX = x;
    sample_.rightY = y;
  }
  // The next read delivers exactly these samples (oldest first) instead of the held state.
  void queueRead(const std::vector<PadSample>& samples) { queued_.push_back(samples); }
  // The held state as one sample.
  const PadSample& sample() const { return sample_; }
  int reads() const { return reads_; }

 private:
  static int32_t setMode(int32_t mode);
  static int32_t read(int32_t port, PadSample* buffer, int32_t count);

  PadSample sample_;
  std::deque<std::vector<PadSample>> queued_;
  int reads_ = 0;
  bool ownsHost_ = false;
};

}  // namespace qvtest
