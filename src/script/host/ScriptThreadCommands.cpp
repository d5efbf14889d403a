// Thread control for scripts (opcodes 200 to 206 and 210 to 213): start, kill and enumerate threads,
// set priorities, and read or write another thread's variables. Thread arguments take -1 for the
// running slot and group arguments -1 for its owner key, except where a kill would hit the caller.

#include <cstring>

#include "script/host/ScriptHost.h"

namespace {

int cmdCurrentThread(Stcm2Vm* vm) {
  stcm2SetArgInt(vm, 0, stcm2GetCurrentThread(vm));
  return kStcm2ResultAdvance;
}

// Argument 2 returns the new slot number, or -1 on failure. The thread runs in the caller's own
// image and inherits its current priority; only the owner key can be chosen.
int cmdStartThread(Stcm2Vm* vm) {
  ScriptHost* host = stcm2HostGet();
  const int64_t entry = stcm2ArgImageOffset(vm, 0);
  int32_t key = stcm2ArgInt(vm, 1);
  if (key < 0) key = stcm2GetCurrentGroup(vm);
  const int32_t n = stcm2HostAllocThread(host);
  if (n < 0) {
    stcm2SetArgInt(vm, 2, -1);
    return kStcm2ResultAdvance;
  }
  // The sign test must come before the cast, or an offset of -1 would become 4294967295. The slot
  // is already allocated here, so a failed start has to give it back.
  if (entry < 0 ||
      !stcm2HostStartAt(host, n, vm->thread->image, static_cast<uint32_t>(entry), key, stcm2GetCurrentPriority(vm))) {
    stcm2HostReleaseSlot(host, n);
    stcm2SetArgInt(vm, 2, -1);
    stcm2Fault(vm, "thread start: the label argument names no instruction");
    return kStcm2ResultAdvance;
  }
  stcm2SetArgInt(vm, 2, n);
  return kStcm2ResultAdvance;
}

// The number is read with stcm2ArgInt, not stcm2ArgThread, so -1 reaches the host as it is instead
// of becoming the calling thread.
int cmdKillThread(Stcm2Vm* vm) {
  stcm2HostKillThread(stcm2HostGet(), stcm2ArgInt(vm, 0));
  return kStcm2ResultAdvance;
}

int cmdKillGroup(Stcm2Vm* vm) {
  stcm2HostKillGroup(stcm2HostGet(), stcm2ArgInt(vm, 0));
  return kStcm2ResultAdvance;
}

int cmdSetPriority(Stcm2Vm* vm) {
  stcm2HostSetPriority(stcm2ArgThread(vm, 0), stcm2ArgInt(vm, 1));
  return kStcm2ResultAdvance;
}

// Argument 1 is both cursor and result, so a script walks a group by calling again with what it
// got. If the group owns slots 2 and 5, a cursor of -1 gives 2, then 5, then -1.
int cmdFindGroupThread(Stcm2Vm* vm) {
  ScriptHost* host = stcm2HostGet();
  const int32_t key = stcm2ArgGroup(vm, 0);
  const int32_t cursor = stcm2ArgInt(vm, 1);
  // Widened to 64 bits so that a cursor of 2147483647 cannot overflow when 1 is added; the loop
  // then simply finds nothing.
  const int64_t first = cursor < 0 ? 0 : static_cast<int64_t>(cursor) + 1;
  int32_t found = -1;
  for (int64_t n = first; n < stcm2HostThreadCount(host); ++n) {
    const auto slot = static_cast<int32_t>(n);
    if (stcm2HostIsBound(host, slot) && stcm2HostOwnerKey(host, slot) == key) {
      found = slot;
      break;
    }
  }
  stcm2SetArgInt(vm, 1, found);
  return kStcm2ResultAdvance;
}

int cmdGetPriority(Stcm2Vm* vm) {
  const int32_t n = stcm2ArgThread(vm, 0);
  // A number outside the thread table leaves argument 1 as it was.
  if (n >= 0 && n < stcm2HostThreadCount(stcm2HostGet())) stcm2SetArgInt(vm, 1, stcm2HostGetPriority(n));
  return kStcm2ResultAdvance;
}

// Thread variables 0..3 hold integers and 4..7 floats; each command reaches only its own half.
uint32_t* threadVar(Stcm2Vm* vm, bool floats) {
  const int32_t index = stcm2ArgInt(vm, 1);
  // Null makes the calling command do nothing: a set is dropped and a get leaves argument 2
  // unchanged.
  if (floats ? (index < 4 || index > 7) : (index < 0 || index > 3)) return nullptr;
  return stcm2HostGetThreadVar(stcm2HostGet(), stcm2ArgThread(vm, 0), index);
}

int cmdSetVarInt(Stcm2Vm* vm) {
  if (uint32_t* v = threadVar(vm, false)) *v = static_cast<uint32_t>(stcm2ArgInt(vm, 2));
  return kStcm2ResultAdvance;
}

int cmdSetVarFloat(Stcm2Vm* vm) {
  if (uint32_t* v = threadVar(vm, true)) {
    const float f = stcm2ArgFloat(vm, 2);
    // The bits are copied, not converted: 1.0 is stored as 0x3f800000, where a plain assignment
    // would store 1.
    std::memcpy(v, &f, 4);
  }
  return kStcm2ResultAdvance;
}

int cmdGetVarInt(Stcm2Vm* vm) {
  if (const uint32_t* v = threadVar(vm, false)) stcm2SetArgInt(vm, 2, static_cast<int32_t>(*v));
  return kStcm2ResultAdvance;
}

int cmdGetVarFloat(Stcm2Vm* vm) {
  if (const uint32_t* v = threadVar(vm, true)) {
    float f;
    std::memcpy(&f, v, 4);
    stcm2SetArgFloat(vm, 2, f);
  }
  return kStcm2ResultAdvance;
}

}  // namespace

void stcm2RegisterThreadCommands(Stcm2Vm* vm) {
  stcm2RegisterCommand(vm, 200, cmdCurrentThread);
  stcm2RegisterCommand(vm, 201, cmdStartThread);
  stcm2RegisterCommand(vm, 202, cmdKillThread);
  stcm2RegisterCommand(vm, 203, cmdKillGroup);
  stcm2RegisterCommand(vm, 204, cmdSetPriority);
  stcm2RegisterCommand(vm, 205, cmdFindGroupThread);
  stcm2RegisterCommand(vm, 206, cmdGetPriority);
  // 210 pairs with 212 and 211 with 213; both of a pair must pass threadVar the same flag.
  stcm2RegisterCommand(vm, 210, cmdSetVarInt);
  stcm2RegisterCommand(vm, 211, cmdSetVarFloat);
  stcm2RegisterCommand(vm, 212, cmdGetVarInt);
  stcm2RegisterCommand(vm, 213, cmdGetVarFloat);
}
