#pragma once
// The console controller's button word and one controller sample, as the pad emulation produces
// them and the pad layer reads them.

#include <cstdint>

// PadButtons bits.
constexpr uint32_t kPadSelect = 0x1;
constexpr uint32_t kPadStart = 0x8;
constexpr uint32_t kPadUp = 0x10;
constexpr uint32_t kPadRight = 0x20;
constexpr uint32_t kPadDown = 0x40;
constexpr uint32_t kPadLeft = 0x80;
constexpr uint32_t kPadL = 0x100;
constexpr uint32_t kPadR = 0x200;
constexpr uint32_t kPadFaceTop = 0x1000;
constexpr uint32_t kPadFaceRight = 0x2000;   // the default decide button
constexpr uint32_t kPadFaceBottom = 0x4000;  // the default cancel button
constexpr uint32_t kPadFaceLeft = 0x8000;
constexpr uint32_t kPadIntercepted = 0x10000;  // the system took the input; the pad record resets

// Stick bytes: 0 full left or up, 255 full right or down.
constexpr uint8_t kStickRest = 0x7F;

struct PadSample {
  uint64_t timeStamp = 0;  // not filled
  uint32_t buttons = 0;
  uint8_t leftX = kStickRest;
  uint8_t leftY = kStickRest;
  uint8_t rightX = kStickRest;
  uint8_t rightY = kStickRest;
  uint8_t pressure[16] = {};  // not filled
};
