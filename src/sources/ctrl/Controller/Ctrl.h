#pragma once
// The input device list: built from the attached devices by ctrlInit (again on every device change),
// sorted by priority, read once per frame; key and object names for the key-assignment screen.

#include <cstddef>
#include <cstdint>

#include "platform/input/Input.h"
#include "sources/ctrl/Controller/Controller.h"

// Which platform backend ctrlInit starts when none is up yet. Without a call it follows the display:
// SDL when SDL video is up, the null backend otherwise.
void ctrlSetInputOptions(const platform::input::InputOptions& options);

// Releases what a previous call built, lists and opens the devices (dropping those that cannot be
// opened), sorts them by priority, clears the port records and loads the bindings, then saves them
// back. Returns 0.
int32_t ctrlInit();
// The same, returning 1.
int32_t ctrlReinit();
// Unacquires and deletes every device and binding set and takes the platform input down.
void ctrlTerm();
// Between ctrlInit and ctrlTerm.
bool ctrlIsInitialised();

// Update on every device.
void ctrlUpdateDevices();
// Runs the motors of every open controller at `strength` (0..1) for `milliseconds`; how many took
// the request (0 without a pad, or when none has motors).
int32_t ctrlRumble(float strength, uint32_t milliseconds);

ARRAY<prController>& ctrlDeviceList();
int32_t ctrlGetDeviceCount();
prController* ctrlGetDevice(int32_t n);
// Display name of device n; empty outside the list.
const char* ctrlGetDeviceName(int32_t n);
// Hat, axis and button counts of a device (0 for null).
int32_t ctrlGetDeviceInfoA(const prController* device);
int32_t ctrlGetDeviceInfoB(const prController* device);
int32_t ctrlGetDeviceInfoC(const prController* device);
float ctrlGetObjectValue(prController* device, int32_t type, int32_t code);

prKeyboard* ctrlSystemKeyboard();
prMouse* ctrlSystemMouse();
void ctrlSetSystemKeyboard(prKeyboard* keyboard);
void ctrlSetSystemMouse(prMouse* mouse);

// True exactly once per press of a key of the system keyboard.
bool ctrlConsumeKey(int32_t code);

// Name of a key: the character it types under the current layout, else its table name, else empty.
void ctrlGetKeyName(int32_t code, char* out, size_t outSize);
// Display name of a binding of a device: "k Key", "Negative x Axis", "Button 2", "POV 1 Up" ...
void ctrlGetObjectName(const prController* device, int32_t type, int32_t code, char* out, size_t outSize);

// SetCooperativeLevel on the mouse, the keyboard and the device of every binding set.
void ctrlSetCooperativeAll(int32_t flag);

// Reports a failed platform call during device creation or set-up.
void ctrlReportFailure(const char* what, const char* device, int32_t result);
