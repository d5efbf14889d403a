// Runs fuzzed event scripts on a VM with the event commands registered, over an event part whose
// line-table holder takes whatever table a script hands it, and feeds the input itself to the holder
// as a table: no argument count, data length, table offset or key may make a command read or write
// outside what it was given.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/Log.h"
#include "game/event/AdvBin.h"
#include "game/event/AdvCommand.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"
#include "script/vm/Stcm2Image.h"
#include "script/vm/Stcm2Vm.h"

namespace {

void quiet(qv::LogLevel, const char*, void*) {}

int32_t lineOp(int32_t* step, int32_t, int32_t, const char* text, int32_t) {
  // Every byte of the text must be readable up to its end inside the table.
  volatile size_t n = std::strlen(text);
  (void)n;
  return (*step)++ < 1 ? 0 : 1;
}

void frames(int n) {
  for (int i = 0; i < n; ++i) gtfGetManager()->Run(nullptr, kPruvTaskRun);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  static bool ready = [] {
    if (mlMemory::Setup(16u << 20, 256, 4u << 20, 256) != 0 || gtfInit() != 0) return false;
    AdvBinOps ops{};
    ops.line = lineOp;
    advBinSetOps(&ops);
    return true;
  }();
  if (!ready) return 0;

  // The input as a table handed over.
  const std::vector<uint8_t> bytes(data, data + size);
  if (PruvTask* bin = advBinCreate(nullptr, 1); AdvBinWork* w = advBinGetWork(bin)) {
    advBinHandOver(w, 1, bytes.data(), static_cast<uint32_t>(bytes.size()), 1);
    for (int32_t key : {0, 1, 2, -1, 7}) advBinStartProc(w, 1, key, (key & 1) != 0);
    frames(4);
    advBinReleaseTable(w);
    gtfGetManager()->KillTask(bin);
    frames(1);
  }

  // The input as a script on the event commands.
  std::vector<uint8_t> image = bytes;
  Stcm2Image script;
  if (script.open(image.data(), image.size()) != 0) return 0;
  auto vm = std::make_unique<Stcm2Vm>();
  stcm2VmInit(vm.get());
  vm->stepLimit = 4000;
  advRegisterCommands(vm.get());
  auto thread = std::make_unique<Stcm2Thread>();
  for (int32_t n = 0, started = 0; n < script.exportCount() && started < 2; ++n) {
    if (!script.isCodeEntry(n)) continue;
    std::memset(static_cast<void*>(thread.get()), 0, sizeof(Stcm2Thread));
    stcm2ThreadReset(thread.get());
    if (stcm2ThreadStartLabel(thread.get(), &script, script.exportName(n)) != 0) continue;
    ++started;
    for (int frame = 0; frame < 6 && stcm2Run(vm.get(), thread.get(), 1) == 1; ++frame) frames(1);
  }
  return 0;
}
