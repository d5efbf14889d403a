#pragma once
// Binding sets: every device but the keyboard owns 20 inputs (12 buttons, 8 stick half-axes), each
// bound to up to two device objects. The selected set is evaluated once per frame; the sets live in
// the settings file, section "Controller <device identity>", keys "Input00" .. "Input19" holding
// "type,code" or "type,code,type,code", and section "System" key "Controller" names the selected
// device.

#include <cstdint>

#include "sources/ctrl/Controller/Controller.h"
#include "sources/ctrl/StructArray.h"

constexpr int32_t kCtrlInputCount = 20;

// Input states.
constexpr int32_t kCtrlInputDown = 0x80;
constexpr int32_t kCtrlInputBlocked = 2;  // waits for a release before it can be down again

struct CtrlInput {
  float value = 0.0f;  // 0 .. 1
  int32_t state = 0;
  STRUCT_ARRAY bindings;     // (type, code) pairs; the first two are stored and edited
  uint32_t releaseTime = 0;  // tick (ms) of the last evaluation that found the input up
};

struct CtrlBindingSet {
  CtrlBindingSet() { inputs.SetName("NO NAME"); }
  prController* device = nullptr;
  ARRAY<CtrlInput> inputs;
  char name[256] = "NO NAME";
};

ARRAY<CtrlBindingSet>& ctrlBindingSets();
CtrlBindingSet* ctrlGetSelectedSet();
// Selects a set (null for none); the one selected before is remembered for the key assignment.
void ctrlSelectSet(CtrlBindingSet* set);
CtrlBindingSet* ctrlGetPreviousSet();
void ctrlDeleteBindingSets();
CtrlBindingSet* ctrlFindSet(const prController* device);

// Appends a binding and clears the input's value and state; false when memory ran out.
bool ctrlInputAppendBinding(CtrlInput& input, int32_t type, int32_t code);
// Writes binding 0 or 1 (appending when the input has fewer), clearing the input's value and state.
bool ctrlInputSetBinding(CtrlInput& input, int32_t slot, int32_t type, int32_t code);

// Refills the set's 20 inputs with the defaults of its device: keys for the mouse and keyboard,
// hat, buttons and axes for a game controller. Every input ends with an empty (0, 0) binding.
void ctrlSetDefaultBindings(CtrlBindingSet* set);

// The game-controller default binding of an input (0 .. 19); false outside.
bool ctrlControllerDefault(int32_t input, int32_t& type, int32_t& code);

// Whether (type, code) names an object the device can have: keys 0..255 everywhere; mouse axis
// halves 0..5 and buttons 0..7; controller axis halves 0..15, buttons 0..31, hat directions 0..15.
bool ctrlBindingValid(const prController* device, int32_t type, int32_t code);
// Reads up to four comma-separated whole numbers as a C scanner would; numbers not present are -1.
void ctrlParseBindingValue(const wchar_t* text, int32_t (&out)[4]);

// Rebuilds the sets for the current devices with their defaults, applies the settings file's values
// (dropping bad ones with a logged reason) and selects the device the settings name.
void ctrlLoadBindings();
// Writes every set's bindings and the selected device's name to the settings file (values already
// stored are not written again).
void ctrlSaveBindings();
