#pragma once
// The console pad emulation: once per frame the selected binding set is evaluated into an internal
// pad word and stick values, kept in four port records, and handed to the pad layer as one console
// sample, together with the mouse's contribution (right button = cancel, key-guide icon clicks).

#include <cstdint>

#include "sources/ctrl/PadSample.h"

// The internal state of one evaluation: sticks -32767 .. 32767, y positive = up.
struct CtrlRawState {
  uint16_t pad = 0;
  uint8_t rightTrigger = 0;  // never filled
  uint8_t leftTrigger = 0;
  int16_t leftX = 0;
  int16_t leftY = 0;
  int16_t rightX = 0;
  int16_t rightY = 0;
};

struct CtrlPortRecord {
  uint32_t pad = 0;              // internal pad word
  uint16_t rightX = kStickRest;  // stick bytes
  uint16_t rightY = kStickRest;
  uint16_t leftX = kStickRest;
  uint16_t leftY = kStickRest;
  uint32_t newly = 0;
  uint32_t repeat = 0;
  uint32_t previous = 0;
  uint16_t status = 0;  // 0x8000: skip the next evaluation
  uint16_t preserved = 0;
  float accumulator = 0.0f;
  float heldFrames = 0.0f;
  float curve[3] = {1.0f, 0.5f, 0.25f};
};

constexpr int kCtrlPortCount = 4;
constexpr uint16_t kCtrlPortSkip = 0x8000;

// The PadButtons bit of an internal pad bit (0 for bits that have none).
uint32_t ctrlInternalToPadButtons(uint32_t internal);

void ctrlClearPorts();
CtrlPortRecord* ctrlGetPort(int32_t port);

// Evaluates the selected set (falling back to the keyboard-and-mouse set while a selected game
// controller cannot be read) and updates its inputs' states.
void ctrlEvaluate(CtrlRawState& out);

// The accelerating repeat of a record: accumulator += c0 + c1 n + c2 n^2 per held frame n, a repeat
// when it reaches 100.
void ctrlRepeatStep(uint32_t held, uint32_t& previous, uint32_t& newly, uint32_t& repeat, float& accumulator,
                    float& count, const float (&curve)[3]);

// Writes the console-call trace and rebuilds the devices (ctrlInit); the mode is not used.
int32_t sceCtrlSetSamplingMode(int32_t mode);
// Reads the devices and fills buffer[0]; returns 1 (0 without a buffer).
int32_t ctrlReadPad(int32_t port, PadSample* buffer, int32_t count);
