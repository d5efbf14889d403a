/*
 * Presents the mouse as a touch panel and answers the gesture calls without recognising anything.
 * A panel read takes the current mouse state and turns it into one report, using the same force
 * limit that the panel description gives. The gesture calls keep no state, so feeding touches or
 * updating a recogniser has no effect on the event count.
 */
#include <cstring>

#include "sources/ctrl/MouseState.h"
#include "sources/kernel/ConsoleServices.h"

namespace {

constexpr uint16_t kPanelWidth = 960;
constexpr uint16_t kPanelHeight = 544;
// Serves both as the panel's stated maximum and as the force of a pressed finger, so the two
// agree.
constexpr uint8_t kMaxForce = 128;

// Truncates toward zero; a value outside the 16-bit range (or not a number) must not reach the cast.
int16_t toCoordinate(float value) {
  // The test is negated so that a NaN, which fails both comparisons, is caught too. 40000 gives
  // 32767, while -40000 and NaN give -1; 12.9 passes and becomes 12.
  if (!(value > -32768.0f && value < 32768.0f)) return value > 0.0f ? 32767 : -1;
  return static_cast<int16_t>(value);
}

}  // namespace

int32_t sceTouchGetPanelInfo(uint32_t port, TouchPanelInfo* info) {
  (void)port;  // both panels look the same
  if (info == nullptr) return -1;
  *info = TouchPanelInfo{0, 0, kPanelWidth, kPanelHeight, 0, 0, kPanelWidth, kPanelHeight, 0, kMaxForce};
  return 0;
}

int32_t touchReadPanel(uint32_t port, TouchData* buffers, uint32_t count) {
  (void)port;
  // The result is the number of buffers filled, so a count of 4 still gives 1.
  if (buffers == nullptr || count == 0) return 0;
  const MouseState& mouse = mouseState();
  const bool touching = mouse.down[kMouseButtonMiddle] != 0;
  TouchData& data = buffers[0];
  // Clears the unused reports and reserved bytes, so no old contents of the caller's buffer
  // remain.
  std::memset(&data, 0, sizeof data);
  data.timeStamp = 0;
  data.status = 0x10000;
  data.reportCount = touching ? 1 : 0;
  // Filled even when no finger is down, with force 0 and the mouse position; reportCount tells
  // whether it counts as a touch.
  TouchReport& report = data.report[0];
  report.id = 0;
  report.force = touching ? kMaxForce : 0;
  report.x = toCoordinate(mouse.x);
  report.y = toCoordinate(mouse.y);
  report.info = 1;
  return 1;
}

int32_t sceTouchSetSamplingState(uint32_t port, uint32_t state) {
  (void)port;
  (void)state;
  return 0;
}

int32_t sceTouchEnableTouchForce(uint32_t port) {
  (void)port;
  return 0;
}

int32_t sceSystemGestureInitializePrimitiveTouchRecognizer(const void* parameter) {
  (void)parameter;
  return 0;
}

int32_t sceSystemGestureCreateTouchRecognizer(void* recognizer, uint32_t kind, uint8_t port,
                                              const void* rectangle, const void* parameter) {
  (void)recognizer;
  (void)kind;
  (void)port;
  (void)rectangle;
  (void)parameter;
  return 0;
}

int32_t gestureFeedTouchReads(const TouchData* front, const TouchData* back) {
  (void)front;
  (void)back;
  return 0;
}

int32_t gestureUpdateRecognizer(void* recognizer) {
  (void)recognizer;
  return 0;
}

int32_t gestureCountEvents(const void* recognizer) {
  (void)recognizer;
  return 0;
}

// Returns 0 without writing eventOut, so callers must go by the event count and not by this
// result.
int32_t gestureGetEvent(const void* recognizer, uint32_t index, void* eventOut) {
  (void)recognizer;
  (void)index;
  (void)eventOut;
  return 0;
}

int32_t gestureReleaseEvent(void* event) {
  (void)event;
  return 0;
}
