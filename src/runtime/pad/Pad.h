#pragma once
// The pad as every screen reads it: the PadState of port 0 with the buttons held, newly pressed,
// released and auto-repeated this frame, long and double presses, and both sticks as -1 .. 1 after
// the dead zone. It is fed once per frame (padUpdateAll, with the measured frame rate) from the
// PadRecord, the sampled controller record, which the pad emulation's samples fill.
// Main thread only.

#include <cstdint>

#include "sources/ctrl/PadSample.h"

// Sampled controller record of one port.
struct PadRecord {
  uint32_t buttons = 0;          // OR of the last read's samples
  uint16_t rightX = kStickRest;  // averages of the last read's stick bytes
  uint16_t rightY = kStickRest;
  uint16_t leftX = kStickRest;
  uint16_t leftY = kStickRest;
  uint32_t lastSample = 0;  // buttons of the newest sample (the "previous" of the next read)
  uint32_t edges = 0;       // up -> down between consecutive samples of the last read
  uint32_t repeat = 0;      // accelerating repeat (padRecordRepeatStep)
  uint32_t repeatPrevious = 0;
  uint16_t hold16 = 0;  // compact words: low byte bits 0..7, high byte bits 16..23
  uint16_t trigger16 = 0;
  uint16_t repeat16 = 0;
  uint16_t status = 0;   // kPadRecordIntercepted
  uint16_t options = 0;  // survives resets
  float accumulator = 0.0f;
  int32_t heldFrames = 0;
  float curve[3] = {1.0f, 0.5f, 0.25f};  // survive resets
};

constexpr uint16_t kPadRecordIntercepted = 0x8000;
constexpr int kPadPortCount = 4;
constexpr int kPadSampleBufferSize = 64;

// Stick modes of a PadState: which stick also drives the d-pad bits.
constexpr int32_t kPadModeDigital = 0;
constexpr int32_t kPadModeRightStick = 1;
constexpr int32_t kPadModeLeftStick = 2;

struct PadTimers {
  float hold = 0.0f;          // seconds held
  float countdown = 0.0f;     // seconds to the next repeat
  float doubleWindow = 0.0f;  // seconds in which a new press is a double press
};

struct PadState {
  int32_t mode = kPadModeLeftStick;
  int32_t connected = 0;
  int32_t toggle = 0;  // which raw word is this frame's
  uint32_t raw[2] = {};
  uint32_t repeatOwner = 0;  // 0 or the one button allowed to repeat
  uint32_t held = 0;
  uint32_t trigger = 0;
  uint32_t repeat = 0;
  uint32_t released = 0;
  uint32_t longPress = 0;
  uint32_t doublePress = 0;
  uint32_t digital = 0;  // held without the stick-made d-pad bits
  PadTimers timers[32];
  float firstRepeatDelay = 0.3f;
  float repeatInterval = 0.05f;
  float longPressTime = 1.0f;
  float doublePressTime = 0.15f;
  uint8_t rightX = kStickRest;
  uint8_t rightY = kStickRest;
  float rightValueX = 0.0f;
  float rightValueY = 0.0f;
  uint8_t leftX = kStickRest;
  uint8_t leftY = kStickRest;
  float leftValueX = 0.0f;
  float leftValueY = 0.0f;
};

// Decide and cancel buttons that every screen passes to padGetTrigger.
extern uint32_t padDecideMask;
extern uint32_t padCancelMask;
// Stick byte -> value after the dead zone; and the byte's direction (0 none, 1 low, 2 high).
extern float padStickTable[256];
extern const uint8_t (&padStickDirTable)[256];

// Where samples come from: the pad emulation (sceCtrlSetSamplingMode, ctrlReadPad) unless a test
// installs its own. Null restores the emulation.
struct PadSampleSource {
  int32_t (*setSamplingMode)(int32_t mode) = nullptr;
  int32_t (*read)(int32_t port, PadSample* buffer, int32_t count) = nullptr;
};
void padSetSampleSource(const PadSampleSource* source);

// Life cycle ------------------------------------------------------------------------------------------
// Starts sampling, resets the masks, builds the dead-zone table and creates port 0's PadState
// (mode 2). False, leaving the pad layer uninitialised, when sampling cannot start.
bool padInit(int32_t samplingMode, int32_t deadZone);
// One frame of port `port` at the measured frame rate (frames per second).
void padUpdateAll(float frameRate, int32_t port);
void padTerm();

// Queries -----------------------------------------------------------------------------------------------
PadState* padGet(int32_t port);
// Clears buttons, timers and sticks and marks the pad connected; keeps mode, toggle and times.
void padClear(PadState* pad);
uint32_t padGetHold(const PadState* pad, uint32_t mask);
// trigger & mask; a list row clicked with the mouse counts as the decide button.
uint32_t padGetTrigger(const PadState* pad, uint32_t mask);
uint32_t padGetRepeat(const PadState* pad, uint32_t mask);
uint32_t padGetRelease(const PadState* pad, uint32_t mask);
// Held buttons without the stick-made d-pad bits.
uint32_t padGetHoldMasked(const PadState* pad);
uint32_t padGetLongPress(const PadState* pad, uint32_t mask);
uint32_t padGetDoublePress(const PadState* pad, uint32_t mask);
uint32_t padGetHoldBits(const PadState* pad);
uint32_t padGetTriggerBits(const PadState* pad);
uint32_t padGetRepeatBits(const PadState* pad);
uint32_t padGetReleaseBits(const PadState* pad);
uint32_t padGetLongPressBits(const PadState* pad);
uint32_t padGetDoublePressBits(const PadState* pad);
// Buttons held longer than the long-press time; buttons whose double-press window is open.
uint32_t padGetLongHeld(const PadState* pad);
uint32_t padGetDoubleWindow(const PadState* pad);
// Stick 0 right, 1 left; axis 0 x, 1 y; 0 for anything else.
float padGetAnalog(const PadState* pad, int32_t stick, int32_t axis);
// Whole part of (hold time of bit number `button`) x scale.
int32_t padGetHoldTimeScaled(const PadState* pad, float scale, int32_t button);
int32_t padGetMode(const PadState* pad);
void padSetMode(PadState* pad, int32_t mode);
void padSetLongPressTime(PadState* pad, float seconds);
void padSetRepeatTimes(PadState* pad, float firstDelay, float interval);
void padSetDoublePressTime(PadState* pad, float seconds);
void padSetDecideMask(uint32_t mask);
void padSetCancelMask(uint32_t mask);
void padResetButtonMasks();

// Building blocks of the update, open for tests.
void padBuildDeadZoneTable(int32_t deadZone);
float padStickToDpad(PadState* pad, int32_t historyIndex);
void padUpdate(PadState* pad, float frameRate, int32_t port);

// Sampling layer ------------------------------------------------------------------------------------
int32_t padSamplingInit(int32_t mode);
void padSamplingRead(int32_t port);
PadRecord* padRecordGet(int32_t port);
uint32_t padRecordGetButtons(int32_t port);
uint32_t padRecordGetEdges(int32_t port);
void padRecordGetRightStick(int32_t port, uint8_t* x, uint8_t* y);
void padRecordGetLeftStick(int32_t port, uint8_t* x, uint8_t* y);
void padRecordGetRightStick16(int32_t port, uint16_t* x, uint16_t* y);
void padRecordGetLeftStick16(int32_t port, uint16_t* x, uint16_t* y);
// status & mask; mask 0 means every bit.
uint16_t padRecordGetStatus(int32_t port, uint16_t mask);
void padRecordSetOptions(int32_t port, uint16_t bits);
void padRecordClearOption8(int32_t port);
void padRecordSetRepeatCurve(int32_t port, float constant, float linear, float quadratic);
uint32_t padRecordGetRepeat(int32_t port);
uint16_t padRecordGetHold16(int32_t port);
uint16_t padRecordGetTrigger16(int32_t port);
uint16_t padRecordGetRepeat16(int32_t port);
bool padRecordCopy(int32_t port, PadRecord* out);
void padRecordRepeatStep(PadRecord* record);
