// A game controller: axes 0 .. 65536 around 32768, hats as angles, button bytes.

#include "sources/ctrl/Controller/Controller.h"
#include "sources/ctrl/Controller/Ctrl.h"

namespace pi = platform::input;

namespace {

// Hat angle (hundredths of a degree, clockwise from up) to a direction code; diagonals count as up
// or down. -1 when centred.
int32_t povDirection(uint32_t angle) {
  // This test has to come first, because the range tests below turn every remaining value into
  // some direction.
  if (angle == pi::kPovCentred) return -1;
  if (angle == 27000) return 2;
  if (angle == 9000) return 3;
  // Both ends of the circle point up: 4500 and 31500 give 0, while 13500 falls through to 1, down.
  if (angle < 9000 || angle > 27000) return 0;
  return 1;
}

}  // namespace

prJoystick::prJoystick(const pi::DeviceDesc& desc) : prController(desc, kCtrlKindController) {}

// Fails only when the device cannot be created; a failed acquire is reported and still returns
// true.
bool prJoystick::Open() {
  if (device < 0 && !CreateDevice()) return false;
  const int32_t rc = pi::inputAcquire(device);
  if (rc != pi::kInputOk) ctrlReportFailure("acquire", name, rc);
  state = pi::JoystickData{};
  // Rest is the middle of the range: an axis left at 0 would read as fully pushed for its even
  // code.
  for (int i = 0; i <= pi::kAxisRz; ++i) state.axis[i] = 0x8000;
  for (uint32_t& pov : state.pov) pov = pi::kPovCentred;
  return true;
}

void prJoystick::ReadState() {
  available = 1;
  const int32_t rc = device >= 0 ? pi::inputReadJoystick(device, state) : pi::kInputErrNoDevice;
  if (rc == pi::kInputErrLost || rc == pi::kInputErrNotAcquired) {
    // Open puts the state back to rest and nothing is read again here, so input returns with the
    // next successful read.
    Open();
    if (rc == pi::kInputErrNotAcquired) available = 0;
  }
}

float prJoystick::GetValue(int32_t type, int32_t code) {
  switch (type) {
    case kCtrlTypeKey:
      return ctrlKeyValue(code);
    case kCtrlTypeAxis: {
      const int32_t axis = code / 2;
      // Each axis has two codes, even for the lower half and odd for the upper, so code 5 is the
      // upper half of axis 2. The sign is tested separately because -1 / 2 is 0.
      if (code < 0 || axis >= pi::kJoystickAxes || (axisMask & (1u << axis)) == 0) return 0.0f;
      const int32_t value = state.axis[axis];
      const float v = static_cast<float>((code & 1) != 0 ? value - 32768 : 32768 - value);
      // Rescales so that output starts at 0 on the dead zone's edge and still reaches 1. With a
      // dead zone of 0.25, a value of 49152 and an odd code, 0.5 becomes 0.25 / 0.75, about 0.33.
      const float result = (v / 32768.0f - axisDeadZone) / (1.0f - axisDeadZone);
      return result < 0.0f ? 0.0f : (result > 1.0f ? 1.0f : result);
    }
    case kCtrlTypeButton:
      return code >= 0 && code < pi::kJoystickButtons ? static_cast<float>(state.buttons[code]) : 0.0f;
    case kCtrlTypePov: {
      if (code < 0 || code / 4 >= pi::kJoystickPovs) return 0.0f;
      return povDirection(state.pov[code / 4]) == code % 4 ? 1.0f : 0.0f;
    }
    default:
      return 0.0f;
  }
}

void prJoystick::SetCooperativeLevel(int32_t flag) {
  (void)flag;
  if (device < 0) return;
  pi::inputUnacquire(device);
  pi::inputAcquire(device);
}
