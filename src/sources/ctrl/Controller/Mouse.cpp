// The mouse: relative motion, wheel and 8 buttons, the cursor in client pixels.

#include <cstring>

#include "sources/ctrl/Controller/Controller.h"
#include "sources/ctrl/Controller/Ctrl.h"
#include "sources/ctrl/CtrlHost.h"

namespace pi = platform::input;

prMouse::prMouse(const pi::DeviceDesc& desc) : prController(desc, kCtrlKindMouse) {}

bool prMouse::Open() {
  if (device < 0) {
    // Creation and registration as the system mouse happen once; a reopen after a loss skips them
    // but still clears both records, and with them every held button and flag.
    if (!CreateDevice()) return false;
    stateSize = 20;  // the 8-button record
    ctrlSetSystemMouse(this);
  }
  current = CtrlMouseRecord{};
  previous = CtrlMouseRecord{};
  const int32_t rc = pi::inputAcquire(device);
  if (rc != pi::kInputOk) ctrlReportFailure("acquire", name, rc);
  return true;
}

void prMouse::ReadState() {
  previous = current;
  pi::MouseData data;
  int32_t rc = device >= 0 ? pi::inputReadMouse(device, data) : pi::kInputErrNoDevice;
  if (rc == pi::kInputErrLost || rc == pi::kInputErrNotAcquired) {
    Open();
    rc = pi::inputReadMouse(device, data);
  }
  // A failed read, or no device at all, counts as an empty record, so old motion is not repeated.
  if (rc != pi::kInputOk) data = pi::MouseData{};
  raw.x = data.x;
  raw.y = data.y;
  raw.wheel = data.wheel;
  std::memcpy(raw.buttons, data.buttons, sizeof raw.buttons);
  cursorX = data.cursorX;
  cursorY = data.cursorY;
  cursorInWindow = data.inWindow;
  // Kept so that the branch for a pointer outside the window can take this frame's wheel steps
  // back out of the total.
  wheelTotalBefore = wheelTotal;
  current.x = raw.x;
  current.y = raw.y;
  current.wheel = raw.wheel;
  wheelTotal += raw.wheel;
  if (!ctrlHostIsFullScreen() && !data.inWindow) {
    // Outside the window the mouse belongs to others: no motion, and the buttons stay as they were.
    current.x = current.y = current.wheel = 0;
    // Only the motion is cleared; the button bytes of both records survive, so a drag that leaves
    // the window stays held.
    previous.x = previous.y = previous.wheel = 0;
    wheelTotal = wheelTotalBefore;
    return;
  }
  for (int i = 0; i < kCtrlMouseButtons; ++i) {
    // The old byte goes in with the raw one because it also carries the flushed and consumed flags
    // that the button queries test.
    current.buttons[i] = ctrlUpdateStateByte(current.buttons[i], raw.buttons[i]);
  }
}

void prMouse::Flush() {
  // Hides held buttons from ButtonDown and ButtonFirstPress; GetValue tests only the down bit and
  // still reports them.
  for (uint8_t& b : current.buttons) b |= kKeyFlushed;
}

float prMouse::GetValue(int32_t type, int32_t code) {
  if (type == kCtrlTypeKey) return ctrlKeyValue(code);
  if (type == kCtrlTypeAxis) {
    float motion = 0.0f;
    switch (code) {
      case 0:
        // Each direction has its own code, and the clamp below drops the opposite one: with x =
        // -10 and a positive sensitivity, code 0 yields a value and code 1 yields 0.
        motion = static_cast<float>(-current.x);
        break;
      case 1:
        motion = static_cast<float>(current.x);
        break;
      case 2:
        motion = static_cast<float>(-current.y);
        break;
      case 3:
        motion = static_cast<float>(current.y);
        break;
      case 4:
        motion = static_cast<float>(-current.wheel);
        break;
      case 5:
        motion = static_cast<float>(current.wheel);
        break;
      default:
        break;
    }
    // There is no upper limit: at sensitivity 1, a motion of 64 gives 0.25 and 512 gives 2.
    const float value = sensitivity * motion / 256.0f;
    return value < 0.0f ? 0.0f : value;
  }
  if (type == kCtrlTypeButton) {
    if (code < 0 || code >= kCtrlMouseButtons) return 0.0f;
    return (current.buttons[code] & kKeyDown) != 0 ? 1.0f : 0.0f;
  }
  return 0.0f;
}

bool prMouse::SetCursorLogical(float x, float y) {
  CtrlPictureRect rect;
  if (!ctrlHostPictureRect(rect)) return false;
  // Scales logical to client pixels: with the picture at x = 100 and 1920 wide, logical 480 lands
  // on 100 + 480 * 1920 / 960 = 1060.
  return pi::inputWarpCursor(rect.x + x * rect.width / 960.0f, rect.y + y * rect.height / 544.0f);
}

bool prMouse::ButtonDown(int32_t button) const {
  if (button < 0 || button >= kCtrlMouseButtons) return false;
  return (current.buttons[button] & (kKeyDown | kKeyFlushed)) == kKeyDown;
}

// Reports a press once: the first successful call sets the consumed flag, so a second caller in
// the same frame gets false.
bool prMouse::ButtonFirstPress(int32_t button) {
  if (!ButtonDown(button) || (current.buttons[button] & kKeyConsumed) != 0) return false;
  current.buttons[button] |= kKeyConsumed;
  return true;
}
