/*
 * Turns raw touch reads into one record per panel and works out press, release and hold by
 * comparing it with the record of the update before. touchInit has to succeed first: it measures
 * the panels and creates the gesture recognisers. Each frame, touchUpdate clears and refills the
 * records, then feeds the same reads to the recognisers and steps them. touchUpdateGestures must
 * follow it, because the clearing also empties the gesture slots. gSetup keeps what lasts between
 * frames, while gPanels is what callers see.
 */
#include "runtime/pad/Touch.h"

#include <cstring>

#include "sources/kernel/ConsoleServices.h"

namespace {

// Recogniser kinds of the gesture service.
constexpr uint32_t kGestureTap = 1;
constexpr uint32_t kGestureDrag = 2;
constexpr uint32_t kGestureHold = 4;
constexpr uint32_t kGesturePinch = 8;
constexpr uint32_t kGestureRotation = 16;

// Filled by gestureGetEvent through a pointer, so the layout must stay as it is: 24 bytes of
// fields and 40 reserved, 64 in total.
struct GestureEvent {
  uint32_t eventId;
  uint32_t kind;
  float x;
  float y;
  float deltaX;
  float deltaY;
  uint8_t reserved[40];
};

struct PanelSetup {
  TouchPanelInfo info{};
  uint16_t rect[4] = {};  // x origin, y origin, width, height
  float inverseWidth = 0.0f;
  float inverseHeight = 0.0f;
  float inverseForceRange = 0.0f;
  uint8_t minForce = 0;
  uint8_t maxForce = 0;
  uint8_t forceRange = 0;
  uint8_t enabled = 0;
  TouchData buffer{};
  bool read = false;
  // Work memory of the recognisers, one block per gesture slot. The gesture service keeps its
  // state here between frames.
  uint8_t recognizers[kTouchGestureSlots][256] = {};
};

PanelSetup gSetup[kTouchPanelCount];
TouchPanelRecord gPanels[kTouchPanelCount];

// An empty or negative range gives 0, so positions on such a panel scale to 0 instead of dividing
// by zero.
float inverse(int value) { return value > 0 ? 1.0f / static_cast<float>(value) : 0.0f; }

// Checks the panel but not the slot, which must be 0 to 5; the accessors below pass constants.
const TouchGestureSlot* slotOf(int32_t panel, int slot) {
  return panel >= 0 && panel < kTouchPanelCount ? &gPanels[panel].gestures[slot] : nullptr;
}

}  // namespace

bool touchInit() {
  for (uint32_t p = 0; p < kTouchPanelCount; ++p) {
    PanelSetup& s = gSetup[p];
    s = PanelSetup{};
    if (sceTouchGetPanelInfo(p, &s.info) < 0) return false;
    if (sceTouchSetSamplingState(p, 1) < 0) return false;
    if (sceTouchEnableTouchForce(p) < 0) return false;
    // Computed as int so that a maximum below the minimum shows up as negative and is clamped to 0
    // below, rather than wrapping to a large unsigned width.
    const int width = s.info.maxActiveX - s.info.minActiveX;
    const int height = s.info.maxActiveY - s.info.minActiveY;
    s.rect[0] = s.info.minActiveX;
    s.rect[1] = s.info.minActiveY;
    s.rect[2] = static_cast<uint16_t>(width > 0 ? width : 0);
    s.rect[3] = static_cast<uint16_t>(height > 0 ? height : 0);
    s.minForce = s.info.minForce;
    s.maxForce = s.info.maxForce;
    s.forceRange = static_cast<uint8_t>(s.maxForce > s.minForce ? s.maxForce - s.minForce : 0);
    s.inverseWidth = inverse(width);
    s.inverseHeight = inverse(height);
    s.inverseForceRange = inverse(s.forceRange);
    // Set last: a panel whose setup failed half-way stays disabled and touchUpdate skips it.
    s.enabled = 1;
  }
  if (sceSystemGestureInitializePrimitiveTouchRecognizer(nullptr) < 0) return false;
  struct Recognizer {
    uint32_t kind;
    uint32_t parameter;  // 0 = none
  };
  // The order here fixes the slot numbers that the accessors at the end of the file use: the tap
  // with parameter 2 is slot 1, which touchGetDoubleTap returns.
  constexpr Recognizer kRecognizers[kTouchGestureSlots] = {
      {kGestureTap, 0},  {kGestureTap, 2},   {kGestureHold, 125},
      {kGestureDrag, 0}, {kGesturePinch, 0}, {kGestureRotation, 0},
  };
  for (int p = 0; p < kTouchPanelCount; ++p) {
    for (int r = 0; r < kTouchGestureSlots; ++r) {
      const uint32_t parameter = kRecognizers[r].parameter;
      if (sceSystemGestureCreateTouchRecognizer(gSetup[p].recognizers[r], kRecognizers[r].kind,
                                                static_cast<uint8_t>(p), gSetup[p].rect,
                                                parameter != 0 ? &parameter : nullptr) < 0) {
        return false;
      }
    }
  }
  return true;
}

bool touchTerm() {
  for (uint32_t p = 0; p < kTouchPanelCount; ++p) sceTouchSetSamplingState(p, 0);
  return true;
}

bool touchUpdate() {
  TouchPanelRecord remembered[kTouchPanelCount];
  for (int p = 0; p < kTouchPanelCount; ++p) {
    // The old record is kept because the edges, held frames and press start below are derived from
    // it.
    remembered[p] = gPanels[p];
    gPanels[p] = TouchPanelRecord{};
  }
  bool anyRead = false;
  for (uint32_t p = 0; p < kTouchPanelCount; ++p) {
    PanelSetup& s = gSetup[p];
    s.read = false;
    if (s.enabled == 0) continue;
    // A panel that gives no read counts as untouched if the other one was read, so a touch held on
    // it ends with a release.
    if (touchReadPanel(p, &s.buffer, 1) <= 0) continue;
    s.read = true;
    anyRead = true;
    TouchPanelRecord& r = gPanels[p];
    const uint32_t reports =
        s.buffer.reportCount < kTouchMaxReports ? s.buffer.reportCount : kTouchMaxReports;
    // Each report overwrites the one before, so with several fingers down the last report is the
    // one kept.
    for (uint32_t i = 0; i < reports; ++i) {
      const TouchReport& report = s.buffer.report[i];
      r.touching = 1;
      r.id = static_cast<float>(report.id);
      r.force = static_cast<float>(report.force) / 255.0f;
      r.x = static_cast<float>(report.x) * s.inverseWidth;
      r.y = static_cast<float>(report.y) * s.inverseHeight;
    }
  }
  // Nothing read: the records stay cleared, edge tracking included, so the next read starts afresh.
  if (!anyRead) return false;
  for (int p = 0; p < kTouchPanelCount; ++p) {
    TouchPanelRecord& r = gPanels[p];
    const TouchPanelRecord& old = remembered[p];
    r.touchingNow = r.touching != 0 ? 1 : 0;
    r.touchingBefore = old.touchingNow;
    r.pressed = r.touchingNow != 0 && r.touchingBefore == 0 ? 1 : 0;
    r.released = r.touchingBefore != 0 && r.touchingNow == 0 ? 1 : 0;
    // Counts 1 on the frame of the press, stops at the limit so it cannot overflow, and drops to 0
    // when the finger lifts.
    r.heldFrames =
        r.touchingNow != 0 ? (old.heldFrames < kTouchHeldLimit ? old.heldFrames + 1 : kTouchHeldLimit) : 0;
    // The start position is carried on after a release and stays readable until the next press
    // replaces it; pressActive alone tells whether the press is still going on.
    r.pressActive = old.pressActive;
    r.pressStartX = old.pressStartX;
    r.pressStartY = old.pressStartY;
    if (r.pressed != 0) {
      r.pressStartX = r.x;
      r.pressStartY = r.y;
      r.pressActive = 1;
    } else if (r.released != 0 || r.touchingNow == 0) {
      r.pressActive = 0;
    }
  }
  // The reads must be handed over before the recognisers are stepped. Null stands for a panel that
  // was not read in this update.
  gestureFeedTouchReads(gSetup[0].read ? &gSetup[0].buffer : nullptr,
                        gSetup[1].read ? &gSetup[1].buffer : nullptr);
  for (PanelSetup& s : gSetup) {
    for (auto& work : s.recognizers) {
      // On failure the remaining recognisers are not stepped, but the touch records above are
      // already complete.
      if (gestureUpdateRecognizer(work) < 0) return false;
    }
  }
  return true;
}

bool touchUpdateGestures() {
  for (int p = 0; p < kTouchPanelCount; ++p) {
    for (int r = 0; r < kTouchGestureSlots; ++r) {
      // With several events in one frame, the one at count - 1 is kept. Without one, the slot
      // stays invalid as touchUpdate left it.
      const int32_t count = gestureCountEvents(gSetup[p].recognizers[r]);
      if (count <= 0) continue;
      GestureEvent event{};
      if (gestureGetEvent(gSetup[p].recognizers[r], static_cast<uint32_t>(count - 1), &event) < 0) continue;
      TouchGestureSlot& slot = gPanels[p].gestures[r];
      slot.valid = 1;
      slot.eventId = event.eventId;
      slot.kind = event.kind;
      slot.x = event.x * gSetup[p].inverseWidth;
      slot.y = event.y * gSetup[p].inverseHeight;
      slot.deltaX = event.deltaX * gSetup[p].inverseWidth;
      slot.deltaY = event.deltaY * gSetup[p].inverseHeight;
    }
  }
  return true;
}

// Points into live data that the next touchUpdate overwrites, and the slot accessors below do the
// same; copy what has to outlast the frame.
TouchPanelRecord* touchGetPanel(int32_t panel) {
  return panel >= 0 && panel < kTouchPanelCount ? &gPanels[panel] : nullptr;
}

TouchPanelRecord* touchGetPanelRecord(int32_t panel) { return touchGetPanel(panel); }

const TouchGestureSlot* touchGetSingleTap(int32_t panel) { return slotOf(panel, 0); }
const TouchGestureSlot* touchGetDoubleTap(int32_t panel) { return slotOf(panel, 1); }
const TouchGestureSlot* touchGetHold(int32_t panel) { return slotOf(panel, 2); }
const TouchGestureSlot* touchGetDrag(int32_t panel) { return slotOf(panel, 3); }
const TouchGestureSlot* touchGetPinch(int32_t panel) { return slotOf(panel, 4); }
const TouchGestureSlot* touchGetRotation(int32_t panel) { return slotOf(panel, 5); }

// With a minimum of 10 and a maximum of 210, force 60 gives 50 / 200 = 0.25. Force above the
// maximum gives more than 1, and a panel without a force range gives 0.
float touchPressure(uint8_t force, int32_t panel) {
  if (panel < 0 || panel >= kTouchPanelCount) return 0.0f;
  const PanelSetup& s = gSetup[panel];
  const int above = force > s.minForce ? force - s.minForce : 0;
  return static_cast<float>(above) * s.inverseForceRange;
}
