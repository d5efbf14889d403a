// The pointer record the window system reads, and the key-guide bar's clickable icons.

#include "sources/ctrl/Controller/CtrlMouseState.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "sources/ctrl/Controller/Ctrl.h"
#include "sources/ctrl/Controller/CtrlScript.h"
#include "sources/ctrl/CtrlHost.h"
#include "sources/ctrl/MouseState.h"
#include "sources/kernel/Kernel.h"

namespace {

constexpr float kLogicalWidth = 960.0f;
constexpr float kLogicalHeight = 544.0f;
constexpr int32_t kWarmUpFrames = 4;
constexpr int32_t kWarmUpLimit = 1000;

// The bar's icons sit in one row near the bottom of the logical screen.
constexpr float kIconTop = 514.0f;
constexpr float kIconBottom = 540.0f;
constexpr float kIconSize = 26.0f;
constexpr float kSecondIconOffset = 32.0f;

// Help id -> kind.
constexpr uint8_t kHelpKinds[kKeyGuideHelpCount] = {
    1,  1,  1,  1,  1,  2,  2,  2,  2,  2,   // 0
    2,  14, 12, 13, 12, 14, 10, 12, 12, 2,   // 10
    0,  14, 3,  3,  3,  0,  0,  4,  5,  6,   // 20
    4,  3,  3,  4,  3,  4,  3,  9,  6,  5,   // 30
    0,  0,  4,  0,  0,  0,  0,  3,  4,  4,   // 40
    4,  0,  18, 15, 16, 17, 6,  3,  14, 17,  // 50
    4,  3,  13, 13, 7,  8,  18, 16, 14, 0,   // 60
    18, 16, 11, 12, 12, 14, 2,  10, 3,  18,  // 70
    17, 6,  4,  1,  1,  1,  1,  10, 10, 10,  // 80
};

// Buttons of kinds 0 .. 11.
constexpr uint32_t kKindButtons[12] = {0,           kPadFaceRight, kPadFaceBottom, kPadFaceLeft,
                                       kPadFaceTop, kPadSelect,    kPadStart,      kPadLeft,
                                       kPadRight,   kPadDown,      kPadL,          kPadL};

std::vector<KeyGuideButton>& guideList() {
  static std::vector<KeyGuideButton> list;
  return list;
}

bool insideOpen(float v, float low, float high) { return v > low && v < high; }

// The direction of a point in an icon split into four triangles by its diagonals.
uint32_t triangleOf(float dx, float dy, bool horizontal, bool vertical) {
  if (std::fabs(dx) > std::fabs(dy)) {
    if (!horizontal) return 0;
    return dx > 0.0f ? kPadRight : kPadLeft;
  }
  if (!vertical || dy == 0.0f) return 0;
  return dy < 0.0f ? kPadUp : kPadDown;
}

uint8_t stickByte(float unit) { return static_cast<uint8_t>(128 + static_cast<int>(127.0f * unit)); }

void applyKind(int32_t kind, float dx, float dy, KeyGuideHit& hit) {
  if (kind >= 0 && kind <= 11) {
    hit.buttons = kKindButtons[kind];
    return;
  }
  const float a = std::atan2(dy, dx);
  switch (kind) {
    case 12:
      hit.buttons = triangleOf(dx, dy, true, false);
      break;
    case 13:
      hit.buttons = triangleOf(dx, dy, false, true);
      break;
    case 14:
      hit.buttons = triangleOf(dx, dy, true, true);
      break;
    case 15:
      hit.rightStick = true;
      hit.stickX = stickByte(std::cos(a));
      break;
    case 16:
      hit.rightStick = true;
      hit.stickY = stickByte(std::sin(a));
      break;
    case 17:
    case 18:
      hit.rightStick = kind == 17;
      hit.stickX = stickByte(std::cos(a));
      hit.stickY = stickByte(std::sin(a));
      break;
    default:
      break;
  }
}

void clearButtons(MouseState& ms) {
  std::memset(ms.down, 0, sizeof ms.down);
  std::memset(ms.up, 0, sizeof ms.up);
  std::memset(ms.click, 0, sizeof ms.click);
}

}  // namespace

bool keyGuideHelp(int32_t helpId, KeyGuideHelp& out) {
  if (helpId < 0 || helpId >= kKeyGuideHelpCount) return false;
  out.kind = kHelpKinds[helpId];
  out.iconWidth = out.kind == 10 ? 64.0f : 32.0f;
  return true;
}

void ctrlKeyGuidePush(float labelWidth, int32_t helpId) {
  KeyGuideHelp help;
  if (!keyGuideHelp(helpId, help)) return;
  guideList().push_back(KeyGuideButton{labelWidth + help.iconWidth, help.kind});
}

void ctrlKeyGuideClear() { guideList().clear(); }
int32_t ctrlKeyGuideCount() { return static_cast<int32_t>(guideList().size()); }

const KeyGuideButton* ctrlKeyGuideAt(int32_t index) {
  const std::vector<KeyGuideButton>& list = guideList();
  return index >= 0 && static_cast<size_t>(index) < list.size() ? &list[index] : nullptr;
}

KeyGuideHit ctrlKeyGuideHitTest(float px, float py, bool english) {
  KeyGuideHit hit;
  const std::vector<KeyGuideButton>& list = guideList();
  if (!insideOpen(py, kIconTop, kIconBottom)) return hit;
  float total = 0.0f;
  for (const KeyGuideButton& b : list) total += b.width;
  // The bar is right-aligned with a margin that depends on the language's label style.
  float x = kLogicalWidth - total - (english ? 76.0f : 20.0f);
  const float cy = kIconTop + kIconSize / 2.0f;
  for (const KeyGuideButton& b : list) {
    if (insideOpen(px, x, x + kIconSize)) {
      hit.hit = true;
      applyKind(b.kind, px - (x + kIconSize / 2.0f), py - cy, hit);
      return hit;
    }
    if (b.kind == 10 && insideOpen(px, x + kSecondIconOffset, x + kSecondIconOffset + kIconSize)) {
      hit.hit = true;
      hit.buttons = kPadR;
      return hit;
    }
    x += b.width;
  }
  return hit;
}

bool ctrlCursorToLogical(float cursorX, float cursorY, float& x, float& y) {
  x = y = -1.0f;
  CtrlPictureRect rect;
  if (!ctrlHostPictureRect(rect)) return false;
  const float lx = (cursorX - rect.x) * kLogicalWidth / rect.width;
  const float ly = (cursorY - rect.y) * kLogicalHeight / rect.height;
  // The bars beside or around the picture are not part of the screen.
  if (!(lx >= 0.0f && lx < kLogicalWidth && ly >= 0.0f && ly < kLogicalHeight)) return false;
  x = lx;
  y = ly;
  return true;
}

static void ctrlMouseKeyGuideClick(MouseState& ms, PadSample& sample);

void ctrlUpdateMouseState(PadSample& sample) {
  MouseState& ms = mouseState();
  float clickX = 0.0f, clickY = 0.0f;
  const bool scripted = ctrlScriptClickDue(&clickX, &clickY);
  if (scripted) {
    // A scripted click: the pointer is at the point and the left button goes down for this frame.
    ms.wheelSteps = 0;
    ms.moved = 1;
    ms.previousX = ms.x = clickX;
    ms.previousY = ms.y = clickY;
    clearButtons(ms);
    std::memset(ms.up, 1, sizeof ms.up);
    ms.click[kMouseButtonLeft] = 1;
    ms.down[kMouseButtonLeft] = 1;
    ms.up[kMouseButtonLeft] = 0;
    ctrlMouseKeyGuideClick(ms, sample);
    return;
  }
  prMouse* mouse = ctrlSystemMouse();
  if (mouse == nullptr) return;
  ms.wheelSteps = 0;
  ms.moved = 0;
  // The warm-up keeps the pointer silent for a few frames after start and after every return to the
  // window, and does not start while the left button that brought the window back is still held.
  if (ms.warmUp == 0) {
    if ((mouse->current.buttons[0] & (kKeyDown | kKeyFlushed)) != kKeyDown) ms.warmUp = 1;
  } else if (ms.warmUp < kWarmUpLimit) {
    ++ms.warmUp;
  }
  const bool active = ctrlHostIsActive();
  if (!active) ms.warmUp = 0;
  if (!active || ms.warmUp < kWarmUpFrames) {
    ms.x = ms.y = -1.0f;
    clearButtons(ms);
    return;
  }

  float px = -1.0f, py = -1.0f;
  const bool fullScreen = ctrlHostIsFullScreen();
  if (fullScreen || (mouse->cursorInWindow && ctrlHostIsForeground())) {
    ctrlCursorToLogical(mouse->cursorX, mouse->cursorY, px, py);
  }
  ms.moved = px != ms.previousX || py != ms.previousY ? 1 : 0;
  ms.previousX = px;
  ms.previousY = py;
  ms.x = px;
  ms.y = py;

  for (int i = 0; i < kMouseButtons; ++i) {
    uint8_t& byte = mouse->current.buttons[i];
    const bool down = (byte & (kKeyDown | kKeyFlushed)) == kKeyDown;
    if (down) {
      ms.click[i] = (byte & kKeyConsumed) == 0 ? 1 : 0;
      byte |= kKeyConsumed;
    } else {
      ms.click[i] = 0;
      byte = 0;
    }
    ms.down[i] = down ? 1 : 0;
    ms.up[i] = down ? 0 : 1;
  }
  ms.rawMotionX = static_cast<float>(mouse->raw.x);
  ms.rawMotionY = static_cast<float>(mouse->raw.y);
  ms.rawLeftDown = mouse->raw.buttons[0] != 0 ? 1 : 0;
  ms.rawRightDown = mouse->raw.buttons[1] != 0 ? 1 : 0;
  if (ms.down[kMouseButtonRight] != 0) sample.buttons |= kPadFaceBottom;
  ms.wheelSteps = mouse->wheelTotalBefore / 256 - mouse->wheelTotal / 256;

  ctrlMouseKeyGuideClick(ms, sample);
}

static void ctrlMouseKeyGuideClick(MouseState& ms, PadSample& sample) {
  if (ms.click[kMouseButtonLeft] == 0 && ms.down[kMouseButtonLeft] == 0) return;
  const KeyGuideHit hit = ctrlKeyGuideHitTest(ms.x, ms.y, kernelGetLanguage() == 1);
  if (!hit.hit) return;
  // A held click keeps a stick icon pushed, but a button icon fires only on the press.
  if (ms.click[kMouseButtonLeft] != 0) sample.buttons |= hit.buttons;
  if (hit.stickX != 128 || hit.stickY != 128) {
    if (hit.rightStick) {
      sample.rightX = hit.stickX;
      sample.rightY = hit.stickY;
    } else {
      sample.leftX = hit.stickX;
      sample.leftY = hit.stickY;
    }
  }
  // The click belongs to the bar: the window system must not see it.
  ms.x = ms.y = -1.0f;
  clearButtons(ms);
}
