// Binding sets, their defaults and their exchange with the settings file.

#include "sources/ctrl/Controller/CtrlBindings.h"

#include <climits>
#include <cstdio>
#include <cwchar>

#include "base/Log.h"
#include "sources/ctrl/Controller/Ctrl.h"
#include "sources/ctrl/Controller/CtrlScript.h"
#include "sources/ctrl/CtrlHost.h"
#include "sources/kernel/Kernel.h"

namespace {

struct Sets {
  ARRAY<CtrlBindingSet> list;
  CtrlBindingSet* selected = nullptr;
  CtrlBindingSet* previous = nullptr;
};

// Never destroyed, like the device list the sets point into.
Sets& sets() {
  static Sets* s = new Sets;
  return *s;
}

struct DefaultBinding {
  int32_t type;
  int32_t code;
};

struct InputDefaults {
  DefaultBinding keyboard[2];  // the keyboard-and-mouse set; type 0 = none
  DefaultBinding controller;
};

constexpr InputDefaults kDefaults[kCtrlInputCount] = {
    {{{1, 200}, {0, 0}}, {4, 0}},   // d-pad up: Up / hat up
    {{{1, 208}, {0, 0}}, {4, 1}},   // d-pad down
    {{{1, 203}, {0, 0}}, {4, 2}},   // d-pad left
    {{{1, 205}, {0, 0}}, {4, 3}},   // d-pad right
    {{{1, 37}, {1, 28}}, {3, 0}},   // decide: K, Return
    {{{1, 38}, {1, 14}}, {3, 1}},   // cancel: L, Backspace
    {{{1, 23}, {1, 57}}, {3, 2}},   // third face button: I, Space
    {{{1, 24}, {1, 157}}, {3, 3}},  // fourth face button: O, Right Ctrl
    {{{1, 35}, {0, 0}}, {3, 6}},    // select: H
    {{{1, 15}, {1, 1}}, {3, 7}},    // start: Tab, Escape
    {{{1, 16}, {1, 71}}, {3, 4}},   // left shoulder: Q, Numpad 7
    {{{1, 19}, {1, 73}}, {3, 5}},   // right shoulder: R, Numpad 9
    {{{1, 17}, {0, 0}}, {2, 2}},    // left stick up: W / -Y
    {{{1, 31}, {0, 0}}, {2, 3}},    // left stick down: S / +Y
    {{{1, 30}, {0, 0}}, {2, 0}},    // left stick left: A / -X
    {{{1, 32}, {0, 0}}, {2, 1}},    // left stick right: D / +X
    {{{1, 72}, {0, 0}}, {2, 8}},    // right stick up: Numpad 8 / -Ry
    {{{1, 76}, {1, 82}}, {2, 9}},   // right stick down: Numpad 5, Numpad 0 / +Ry
    {{{1, 75}, {0, 0}}, {2, 6}},    // right stick left: Numpad 4 / -Rx
    {{{1, 77}, {0, 0}}, {2, 7}},    // right stick right: Numpad 6 / +Rx
};

bool usesKeyboardColumn(const prController* device) {
  return device != nullptr && (device == static_cast<const prController*>(ctrlSystemMouse()) ||
                               device == static_cast<const prController*>(ctrlSystemKeyboard()));
}

// Device texts are plain ASCII; the conversion still follows the locale lock like every other.
void toWide(const char* text, wchar_t* out, size_t outSize) {
  KernelLockGuard guard(KernelLock::Locale);
  size_t i = 0;
  for (; text[i] != '\0' && i + 1 < outSize; ++i) {
    out[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
  }
  out[i] = L'\0';
}

void sectionOf(const prController* device, const char* guid, wchar_t (&out)[300]) {
  (void)device;
  wchar_t wide[260];
  toWide(guid, wide, 260);
  std::swprintf(out, 300, L"Controller %ls", wide);
}

// Applies one (type, code) read from the settings file to binding `slot` of input `index`.
void applyStored(CtrlBindingSet& set, int32_t index, int32_t slot, int32_t type, int32_t code) {
  if (type == -1) return;  // absent: the default stays
  if (!ctrlBindingValid(set.device, type, code)) {
    QV_LOG_WARN(
        "ctrl: settings [Controller %s] Input%02d: binding %d (%d,%d) is not an object of \"%s\"; "
        "keeping the default",
        set.device->guidText2, index, slot + 1, type, code, set.device->name);
    return;
  }
  if (type == kCtrlTypeNone) code = 0;
  ctrlInputSetBinding(*set.inputs.items[index], slot, type, code);
}

void loadSet(CtrlBindingSet& set) {
  wchar_t section[300];
  sectionOf(set.device, set.device->guidText2, section);
  for (int32_t i = 0; i < set.inputs.count && i < kCtrlInputCount; ++i) {
    wchar_t key[16];
    std::swprintf(key, 16, L"Input%02d", i);
    wchar_t value[256];
    ctrlHostGetSetting(section, key, L"-1,-1,-1,-1", value, 256);
    int32_t numbers[4];
    ctrlParseBindingValue(value, numbers);
    applyStored(set, i, 0, numbers[0], numbers[1]);
    applyStored(set, i, 1, numbers[2], numbers[3]);
  }
}

// Every write rewrites the whole settings file, so values already stored are left alone.
void writeIfChanged(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
  wchar_t stored[256];
  ctrlHostGetSetting(section, key, L"", stored, 256);
  if (std::wcscmp(stored, value) != 0) ctrlHostSetSetting(section, key, value);
}

void saveSet(const CtrlBindingSet& set) {
  if (set.device == nullptr) return;
  wchar_t section[300];
  sectionOf(set.device, set.device->guidText, section);
  for (int32_t i = 0; i < set.inputs.count && i < kCtrlInputCount; ++i) {
    const STRUCT_ARRAY& b = set.inputs.items[i]->bindings;
    wchar_t key[16];
    wchar_t value[64];
    std::swprintf(key, 16, L"Input%02d", i);
    if (b.count == 0) {
      std::swprintf(value, 64, L"0,0");
    } else if (b.count == 1) {
      std::swprintf(value, 64, L"%d,%d", b.records[0].type, b.records[0].code);
    } else {
      std::swprintf(value, 64, L"%d,%d,%d,%d", b.records[0].type, b.records[0].code, b.records[1].type,
                    b.records[1].code);
    }
    writeIfChanged(section, key, value);
  }
}

}  // namespace

ARRAY<CtrlBindingSet>& ctrlBindingSets() { return sets().list; }
CtrlBindingSet* ctrlGetSelectedSet() { return sets().selected; }
CtrlBindingSet* ctrlGetPreviousSet() { return sets().previous; }

void ctrlSelectSet(CtrlBindingSet* set) {
  Sets& s = sets();
  if (set != nullptr && s.list.IndexOf(set) < 0) return;
  if (set != s.selected) s.previous = s.selected;
  s.selected = set;
}

void ctrlDeleteBindingSets() {
  Sets& s = sets();
  s.list.DeleteFrom(0, s.list.count);
  s.selected = nullptr;
  s.previous = nullptr;
}

CtrlBindingSet* ctrlFindSet(const prController* device) {
  ARRAY<CtrlBindingSet>& list = sets().list;
  for (int32_t i = 0; i < list.count; ++i) {
    if (list.items[i]->device == device) return list.items[i];
  }
  return nullptr;
}

bool ctrlInputAppendBinding(CtrlInput& input, int32_t type, int32_t code) {
  KeyBinding* b = input.bindings.Allocate(1);
  if (b == nullptr) return false;
  b->type = type;
  b->code = code;
  input.value = 0.0f;
  input.state = 0;
  return true;
}

bool ctrlInputSetBinding(CtrlInput& input, int32_t slot, int32_t type, int32_t code) {
  if (slot < 0 || slot > 1) return false;
  while (input.bindings.count <= slot) {
    if (!ctrlInputAppendBinding(input, kCtrlTypeNone, 0)) return false;
  }
  input.bindings.records[slot] = KeyBinding{type, code};
  input.value = 0.0f;
  input.state = 0;
  return true;
}

void ctrlSetDefaultBindings(CtrlBindingSet* set) {
  if (set == nullptr) return;
  set->inputs.DeleteFrom(0, set->inputs.count);
  const bool keyboard = usesKeyboardColumn(set->device);
  for (int32_t i = 0; i < kCtrlInputCount; ++i) {
    CtrlInput* input = new CtrlInput;
    if (!set->inputs.Append(input)) return;
    if (keyboard) {
      for (const DefaultBinding& b : kDefaults[i].keyboard) {
        if (b.type != kCtrlTypeNone) ctrlInputAppendBinding(*input, b.type, b.code);
      }
    } else {
      ctrlInputAppendBinding(*input, kDefaults[i].controller.type, kDefaults[i].controller.code);
    }
    ctrlInputAppendBinding(*input, kCtrlTypeNone, 0);
  }
}

bool ctrlControllerDefault(int32_t input, int32_t& type, int32_t& code) {
  if (input < 0 || input >= kCtrlInputCount) return false;
  type = kDefaults[input].controller.type;
  code = kDefaults[input].controller.code;
  return true;
}

bool ctrlBindingValid(const prController* device, int32_t type, int32_t code) {
  if (device == nullptr) return false;
  const bool mouse = device->kind == kCtrlKindMouse;
  switch (type) {
    case kCtrlTypeNone:
      return true;
    case kCtrlTypeKey:
      return code >= 0 && code < kKeyCount;
    case kCtrlTypeAxis:
      return code >= 0 && code < (mouse ? 6 : 16);
    case kCtrlTypeButton:
      return code >= 0 && code < (mouse ? kCtrlMouseButtons : kCtrlButtonCount);
    case kCtrlTypePov:
      return !mouse && device->kind != kCtrlKindKeyboard && code >= 0 && code < kCtrlPovCount * 4;
    default:
      return false;
  }
}

void ctrlParseBindingValue(const wchar_t* text, int32_t (&out)[4]) {
  for (int32_t& n : out) n = -1;
  if (text == nullptr) return;
  const wchar_t* p = text;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (*p != L',') return;
      ++p;
    }
    while (*p == L' ' || *p == L'\t' || *p == L'\n' || *p == L'\r' || *p == L'\v' || *p == L'\f') ++p;
    bool negative = false;
    if (*p == L'+' || *p == L'-') negative = *p++ == L'-';
    if (*p < L'0' || *p > L'9') return;
    int64_t value = 0;
    while (*p >= L'0' && *p <= L'9') {
      value = value * 10 + (*p++ - L'0');
      if (value > static_cast<int64_t>(INT_MAX) + 1) return;  // no number a binding could use
    }
    if (negative) value = -value;
    if (value > INT_MAX || value < INT_MIN) return;
    out[i] = static_cast<int32_t>(value);
  }
}

void ctrlLoadBindings() {
  ctrlDeleteBindingSets();
  Sets& s = sets();
  ARRAY<prController>& devices = ctrlDeviceList();
  for (int32_t i = 0; i < devices.count; ++i) {
    prController* device = devices.items[i];
    if (device == ctrlSystemKeyboard()) continue;
    CtrlBindingSet* set = new CtrlBindingSet;
    set->device = device;
    if (!s.list.Append(set)) continue;
    ctrlSetDefaultBindings(set);
  }
  for (int32_t i = 0; i < s.list.count; ++i) {
    // The scripted pad always plays with the defaults its script was written for.
    if (!ctrlIsScriptDevice(s.list.items[i]->device)) loadSet(*s.list.items[i]);
  }
  ctrlSelectSet(ctrlFindSet(ctrlSystemMouse()));
  wchar_t chosen[256];
  ctrlHostGetSetting(L"System", L"Controller", L"", chosen, 256);
  if (chosen[0] != L'\0') {
    for (int32_t i = 0; i < s.list.count; ++i) {
      wchar_t guid[256];
      toWide(s.list.items[i]->device->guidText, guid, 256);
      if (std::wcscmp(guid, chosen) == 0) {
        ctrlSelectSet(s.list.items[i]);
        break;
      }
    }
  } else if (s.list.count > 0) {
    ctrlSelectSet(s.list.items[0]);
  }
  if (CtrlBindingSet* script = ctrlFindSet(ctrlScriptDevice())) ctrlSelectSet(script);
  s.previous = nullptr;
}

void ctrlSaveBindings() {
  Sets& s = sets();
  CtrlBindingSet* selected = s.selected;
  // A scripted run must not change which device the player chose.
  if (selected != nullptr && selected->device != nullptr && !ctrlIsScriptDevice(selected->device)) {
    wchar_t guid[256];
    toWide(selected->device->guidText, guid, 256);
    writeIfChanged(L"System", L"Controller", guid);
  }
  // Every device's bindings, so changes made to a device that is not selected are kept as well.
  for (int32_t i = 0; i < s.list.count; ++i) {
    if (!ctrlIsScriptDevice(s.list.items[i]->device)) saveSet(*s.list.items[i]);
  }
}
