/*
 * Captures one input from the selected device or the keyboard and binds it to a game action, with
 * a snapshot to undo edits. A single capture state is shared: keyAssignResetCapture arms it,
 * repeated keyAssignCapture calls fill it, and keyAssignIsBound, keyAssignInputName and
 * keyAssignSetBinding read it. The snapshot is separate and serves keyAssignIsChanged and
 * keyAssignRestore. Changes go straight into the live binding sets, so discarding them depends on
 * a snapshot taken beforehand.
 */
#include "game/menu/KeyAssign.h"

#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "sources/ctrl/Controller/Ctrl.h"
#include "sources/ctrl/Controller/CtrlBindings.h"

namespace {

// Key-tab cursor -> action: the stick halves first, then the d-pad, the face and shoulder buttons.
constexpr int32_t kActionOfCursor[kKeyAssignActions] = {12, 13, 14, 15, 16, 17, 18, 19, 0, 1,
                                                        2,  3,  6,  7,  4,  5,  10, 11, 8, 9};

// Type 0 means that nothing has been captured. The latches start out clear, so without a
// keyAssignResetCapture a button already held would be taken at once.
struct CaptureState {
  int32_t type = 0;
  int32_t code = 0;
  // Set: the object has not been seen released since the capture began.
  bool buttonLatch[kKeyAssignLatches] = {};
  bool axisLatch[kKeyAssignLatches] = {};
  bool hatLatch[kKeyAssignLatches] = {};
};

struct SnapshotDevice {
  char identity[256];  // sets are rebuilt on a device change, so they are found again by identity
  // At most two bindings per action are kept; counts tells how many are real, and the unused slots
  // hold (0, 0).
  KeyBinding bindings[kKeyAssignActions][2];
  int32_t counts[kKeyAssignActions];
};

struct Snapshot {
  int32_t count = 0;
  SnapshotDevice devices[kKeyAssignSnapshotDevices];
};

CaptureState& capture() {
  static CaptureState s;
  return s;
}

Snapshot& snapshot() {
  // Made on first use and kept until the program ends.
  static Snapshot* s = new Snapshot;
  return *s;
}

CtrlBindingSet* current() { return ctrlGetSelectedSet(); }

bool isMouseSet(const CtrlBindingSet* set) {
  return set != nullptr && set->device != nullptr &&
         set->device == static_cast<const prController*>(ctrlSystemMouse());
}

// Null when the device is no longer present; the callers then pass over that snapshot entry.
CtrlBindingSet* findByIdentity(const char* identity) {
  ARRAY<CtrlBindingSet>& sets = ctrlBindingSets();
  for (int32_t i = 0; i < sets.count; ++i) {
    const CtrlBindingSet* s = sets.items[i];
    if (s->device != nullptr && std::strcmp(s->device->guidText, identity) == 0) return sets.items[i];
  }
  return nullptr;
}

void copyText(char* out, size_t outSize, const char* text) {
  if (outSize == 0) return;
  std::snprintf(out, outSize, "%s", text);
}

// One kind of device object: the first object pushed past half way that was seen released counts.
void scanObjects(prController* device, int32_t type, int32_t n, bool* latch) {
  CaptureState& c = capture();
  // The latch arrays have a fixed size, so objects beyond it are not scanned.
  if (n > kKeyAssignLatches) n = kKeyAssignLatches;
  for (int32_t k = 0; k < n; ++k) {
    if (ctrlGetObjectValue(device, type, k) > 0.5f) {
      // A latched object is ignored until it has been seen at 0.5 or below. One held at 0.8 since
      // the reset does nothing; after dropping to 0.2 its next push counts. The loop goes on after
      // a hit, so with objects 3 and 7 newly pushed, 7 is what stays.
      if (!latch[k]) {
        c.type = type;
        c.code = k;
      }
    } else {
      latch[k] = false;
    }
  }
}

}  // namespace

// The cursor follows the screen order, not the action numbers: cursor 8 gives action 0 and cursor
// 14 gives action 4.
int32_t keyAssignActionOfCursor(int32_t cursor) {
  return cursor >= 0 && cursor < kKeyAssignActions ? kActionOfCursor[cursor] : -1;
}

void keyAssignSetBinding(int32_t cursor, int32_t column) {
  if (cursor < 0 || cursor >= kKeyAssignActions) {
    QV_LOG_DEBUG("AssignKey: 0>cursol_position || 20<=cursol_position");
    return;
  }
  if (column < 0 || column > 1) {
    QV_LOG_DEBUG("AssignKey: 0>binding || 1<binding");
    return;
  }
  CtrlBindingSet* set = current();
  const int32_t action = kActionOfCursor[cursor];
  CtrlInput* input = set != nullptr ? set->inputs.At(action) : nullptr;
  if (input == nullptr) return;
  const CaptureState& c = capture();
  // The column matters only when both slots are filled. With a single binding, choosing column 0
  // still appends the input as the second one and leaves the first in place. The capture is not
  // tested here, so call this after keyAssignCapture has returned true.
  if (input->bindings.count >= 2) {
    ctrlInputSetBinding(*input, column, c.type, c.code);
  } else {
    ctrlInputAppendBinding(*input, c.type, c.code);
  }
  QV_LOG_DEBUG("AssignKey: SetBinding action=%d, type=%d, offset=%d", action, c.type, c.code);
}

void keyAssignResetCapture() {
  CaptureState& c = capture();
  if (prKeyboard* keyboard = ctrlSystemKeyboard()) {
    for (int32_t k = 0; k < kKeyCount; ++k) keyboard->ConsumeKey(k);
  }
  // Latches everything, held or not; the next scan clears those of the objects at rest.
  for (int32_t k = 0; k < kKeyAssignLatches; ++k) c.buttonLatch[k] = c.axisLatch[k] = c.hatLatch[k] = true;
  c.type = 0;
  c.code = 0;
}

bool keyAssignCapture() {
  CaptureState& c = capture();
  CtrlBindingSet* set = current();
  prController* device = set != nullptr ? set->device : nullptr;
  // Object scans are for other controllers only; with the mouse set or the keyboard selected,
  // input comes from the key loop below.
  if (device != nullptr && !isMouseSet(set) && device != static_cast<prController*>(ctrlSystemKeyboard())) {
    scanObjects(device, kCtrlTypeButton, ctrlGetDeviceInfoC(device), c.buttonLatch);
    if (ctrlGetDeviceInfoB(device) > 0) scanObjects(device, kCtrlTypeAxis, 12, c.axisLatch);
    // Each unit of the count takes four codes, so a count of 2 scans codes 0 to 7. A hit here
    // replaces a button or axis found in the same scan.
    scanObjects(device, kCtrlTypePov, ctrlGetDeviceInfoA(device) * 4, c.hatLatch);
  }
  // The keyboard wins over the device's objects; ConsumeKey lets each press count once.
  if (prKeyboard* keyboard = ctrlSystemKeyboard()) {
    for (int32_t k = 0; k < kKeyCount; ++k) {
      if (!keyboard->IsKeyDown(k)) continue;
      char name[64];
      ctrlGetKeyName(k, name, sizeof name);
      // ConsumeKey stands first so that a key without a name is used up as well; such a key cannot
      // be captured. The loop ends at the first accepted key, so the lowest code wins.
      if (!keyboard->ConsumeKey(k) || name[0] == '\0') continue;
      c.type = kCtrlTypeKey;
      c.code = k;
      break;
    }
  }
  // Done on each scan, not just on a hit, so the actions stay blocked as long as the caller keeps
  // polling.
  if (set != nullptr) {
    for (int32_t i = 0; i < set->inputs.count; ++i) set->inputs.items[i]->state = kCtrlInputBlocked;
  }
  // Stays true on later calls until a reset or a new snapshot clears the type.
  return c.type != 0;
}

void keyAssignGetCaptured(int32_t* type, int32_t* code) {
  if (type != nullptr) *type = capture().type;
  if (code != nullptr) *code = capture().code;
}

// Compares type and code with every binding of the 20 actions, including those past the second.
// Ask only after a capture: an empty one is (0, 0) and would match an empty stored binding.
bool keyAssignIsBound() {
  const CtrlBindingSet* set = current();
  if (set == nullptr) return false;
  const KeyBinding wanted{capture().type, capture().code};
  for (int32_t a = 0; a < kKeyAssignActions; ++a) {
    const CtrlInput* input = set->inputs.At(a);
    if (input == nullptr) continue;
    for (int32_t b = 0; b < input->bindings.count; ++b) {
      if (input->bindings.records[b] == wanted) return true;
    }
  }
  return false;
}

void keyAssignInputName(char* out, size_t outSize) {
  if (outSize == 0) return;
  out[0] = '\0';
  const CtrlBindingSet* set = current();
  ctrlGetObjectName(set != nullptr ? set->device : nullptr, capture().type, capture().code, out, outSize);
}

void keyAssignBindingName(int32_t row, int32_t column, char* out, size_t outSize) {
  if (outSize == 0) return;
  out[0] = '\0';
  const CtrlBindingSet* set = current();
  // Rows start at 16, so row 24 is cursor 8, which is action 0.
  const int32_t action = keyAssignActionOfCursor(row - 16);
  const CtrlInput* input = set != nullptr ? set->inputs.At(action) : nullptr;
  if (input != nullptr && column >= 0 && column < input->bindings.count) {
    const KeyBinding& b = input->bindings.records[column];
    if (b.type != kCtrlTypeNone) ctrlGetObjectName(set->device, b.type, b.code, out, outSize);
  }
  // Covers a missing binding, an empty one, and an object for which no name was written.
  if (out[0] == '\0') copyText(out, outSize, "NONE");
}

int32_t keyAssignDeviceIndex() {
  const CtrlBindingSet* set = current();
  if (set == nullptr || set->device == nullptr) return 0;
  ARRAY<CtrlBindingSet>& sets = ctrlBindingSets();
  for (int32_t i = 0; i < sets.count; ++i) {
    const CtrlBindingSet* s = sets.items[i];
    if (s->device != nullptr && std::strcmp(s->device->guidText, set->device->guidText) == 0) return i;
  }
  return 0;
}

int32_t keyAssignDeviceCount() { return ctrlBindingSets().count; }

const char* keyAssignDeviceName(int32_t n) {
  const CtrlBindingSet* set = ctrlBindingSets().At(n);
  return set != nullptr && set->device != nullptr ? set->device->GetName() : "None";
}

void keyAssignSelectDevice(int32_t n) {
  CtrlBindingSet* set = ctrlBindingSets().At(n);
  // Choosing the device that is already current is skipped, so the remembered previous device is
  // not replaced by the same one.
  if (set != nullptr && set != current()) ctrlSelectSet(set);
}

void keyAssignSnapshot() {
  Snapshot& s = snapshot();
  s.count = 0;
  ARRAY<CtrlBindingSet>& sets = ctrlBindingSets();
  for (int32_t i = 0; i < sets.count && s.count < kKeyAssignSnapshotDevices; ++i) {
    const CtrlBindingSet* set = sets.items[i];
    // Sets without a device have no identity to be found by later, so they take no entry; snapshot
    // positions can therefore differ from set positions.
    if (set->device == nullptr) continue;
    SnapshotDevice& d = s.devices[s.count++];
    copyText(d.identity, sizeof d.identity, set->device->guidText);
    for (int32_t a = 0; a < kKeyAssignActions; ++a) {
      const CtrlInput* input = set->inputs.At(a);
      // Capped at two, and 0 when the action has no input, which also keeps the loop below from
      // reading through a null input.
      d.counts[a] = input != nullptr ? (input->bindings.count < 2 ? input->bindings.count : 2) : 0;
      for (int32_t b = 0; b < 2; ++b) {
        d.bindings[a][b] = b < d.counts[a] ? input->bindings.records[b] : KeyBinding{0, 0};
      }
    }
  }
  capture().type = 0;
  capture().code = 0;
}

// Order counts, so swapping an action's two bindings is a change. A device that has gone is not,
// and neither is a third binding, because both counts are capped at 2.
bool keyAssignIsChanged() {
  const Snapshot& s = snapshot();
  for (int32_t i = 0; i < s.count; ++i) {
    const SnapshotDevice& d = s.devices[i];
    const CtrlBindingSet* set = findByIdentity(d.identity);
    if (set == nullptr) continue;
    for (int32_t a = 0; a < kKeyAssignActions; ++a) {
      const CtrlInput* input = set->inputs.At(a);
      if (input == nullptr) continue;
      const int32_t n = input->bindings.count < 2 ? input->bindings.count : 2;
      if (n != d.counts[a]) return true;
      for (int32_t b = 0; b < n; ++b) {
        if (!(input->bindings.records[b] == d.bindings[a][b])) return true;
      }
    }
  }
  return false;
}

// Writes the recorded slots back, then shortens lists that have grown: with one binding recorded
// and two present, the count returns to 1. A recorded count of 2 is not used for shortening, since
// the action may have held more than two at the time.
void keyAssignRestore() {
  const Snapshot& s = snapshot();
  for (int32_t i = 0; i < s.count; ++i) {
    const SnapshotDevice& d = s.devices[i];
    CtrlBindingSet* set = findByIdentity(d.identity);
    if (set == nullptr) continue;
    for (int32_t a = 0; a < kKeyAssignActions; ++a) {
      CtrlInput* input = set->inputs.At(a);
      if (input == nullptr) continue;
      for (int32_t b = 0; b < d.counts[a]; ++b) ctrlInputSetBinding(*input, b, d.bindings[a][b].type, d.bindings[a][b].code);
      // A binding appended since the snapshot goes again.
      if (input->bindings.count > d.counts[a] && d.counts[a] < 2) input->bindings.count = d.counts[a];
    }
  }
}

// The snapshot is left alone, so keyAssignIsChanged still compares with the earlier bindings and
// keyAssignRestore can bring them back.
void keyAssignResetAll() {
  ARRAY<CtrlBindingSet>& sets = ctrlBindingSets();
  for (int32_t i = 0; i < sets.count; ++i) ctrlSetDefaultBindings(sets.items[i]);
  if (CtrlBindingSet* mouse = ctrlFindSet(ctrlSystemMouse())) ctrlSelectSet(mouse);
}

bool keyAssignIsKeyboardOrMouse() {
  const CtrlBindingSet* set = current();
  return set == nullptr || set->device == nullptr || isMouseSet(set) ||
         set->device == static_cast<const prController*>(ctrlSystemKeyboard());
}
