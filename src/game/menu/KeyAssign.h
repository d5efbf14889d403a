#pragma once
// The key tab of the settings screen: capturing a new input for one of the 20 game actions of the
// current device, the duplicate test, the names shown in the rows, the device choice, and a snapshot
// of every device's first two bindings that a discarded settings screen puts back.

#include <cstddef>
#include <cstdint>

constexpr int32_t kKeyAssignActions = 20;
constexpr int32_t kKeyAssignSnapshotDevices = 128;
constexpr int32_t kKeyAssignLatches = 2000;

// The action of a key-tab cursor position 0..19 (decide is action 4, cancel action 5); -1 outside.
int32_t keyAssignActionOfCursor(int32_t cursor);

// Binds the captured input to the action of the cursor on the current device: column 0 or 1 is
// overwritten, or the input appended when the action holds fewer bindings. Out-of-range cursors and
// columns change nothing.
void keyAssignSetBinding(int32_t cursor, int32_t column);
// Forgets the captured input, marks every held key as already reported and sets every release latch,
// so only an input pressed after this call can be captured.
void keyAssignResetCapture();
// One scan of the current device and the keyboard; true once an input has been captured. Every action
// of the current device then waits for a release, so the press does not also act in the game.
bool keyAssignCapture();
// The captured input, (0, 0) while nothing has been.
void keyAssignGetCaptured(int32_t* type, int32_t* code);
// Whether the captured input is already any binding of the current device (the slot being replaced
// included).
bool keyAssignIsBound();
// Display names: the captured input's; a row's (16..35) binding column's, "NONE" when it has none.
void keyAssignInputName(char* out, size_t outSize);
void keyAssignBindingName(int32_t row, int32_t column, char* out, size_t outSize);

// The device list is the list of binding sets.
int32_t keyAssignDeviceIndex();  // the current device's position, 0 when not found
int32_t keyAssignDeviceCount();
// The device's name; "None" outside the list.
const char* keyAssignDeviceName(int32_t n);
// Makes device n current (the one before becomes the previous); ignored outside the list.
void keyAssignSelectDevice(int32_t n);

// Snapshot of the first two bindings of every action of every device (at most 128 devices), taken
// when the settings screen opens and after a device change; also forgets the captured input.
void keyAssignSnapshot();
// Whether any snapshotted binding differs from the device's binding now.
bool keyAssignIsChanged();
// Puts the snapshot back into every snapshotted device still present (the bindings are not saved).
void keyAssignRestore();
// Every device back to its default bindings, the keyboard-and-mouse set current.
void keyAssignResetAll();
// The current device is the keyboard-and-mouse set (or there is none).
bool keyAssignIsKeyboardOrMouse();
