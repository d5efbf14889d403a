/*
 * Keeps the log settings and the log file name, both fixed by the first kernelLogInit, while the
 * print call discards its text. The settings come through a registered reader function, so that
 * must be set before the first init.
 */
#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/os/Clock.h"
#include "sources/kernel/ConsoleServices.h"
#include "sources/kernel/Kernel.h"

namespace {

std::atomic<KernelIniGetLongFn> gIniGetLong{nullptr};
std::once_flag gLogInitOnce;
KernelLogSwitches gSwitches{};
char gLogFileName[64] = {};

int32_t readSwitch(const char* key) {
  // Loaded once, so the null test and the call use the same pointer.
  const KernelIniGetLongFn getter = gIniGetLong.load();
  return getter != nullptr ? getter("SYSTEM", key, 0) : 0;
}

}  // namespace

void kernelLogPrint(const char* format, ...) { (void)format; }

void kernelSetIniGetLong(KernelIniGetLongFn getter) { gIniGetLong.store(getter); }

void kernelLogInit() {
  std::call_once(gLogInitOnce, [] {
    KernelLogSwitches switches;
    switches.allDisable = readSwitch("logAllDisable");
    switches.debugViewDisable = readSwitch("logDebugViewDisable");
    switches.fileWriteDisable = readSwitch("logFileWriteDisable");
    switches.dosWindowDisable = readSwitch("logDosWindowDisable");
    switches.consoleLogDisable = readSwitch("logConsoleLogDisable");
    switches.detail = readSwitch("logDetail");
    const platform::os::LocalTime now = platform::os::localTimeNow();
    // Taken only after the switches are read, so the registered reader runs without the log lock
    // held.
    KernelLockGuard guard(KernelLock::Log);
    gSwitches = switches;
    // Fields are zero-padded to a fixed width: a time of 07:08:09 ends the name in 070809.txt.
    std::snprintf(gLogFileName, sizeof gLogFileName, "LOG/LOG%04d%02d%02d%02d%02d%02d.txt", now.year,
                  now.month, now.day, now.hour, now.minute, now.second);
  });
}

KernelLogSwitches kernelGetLogSwitches() {
  KernelLockGuard guard(KernelLock::Log);
  return gSwitches;
}

const char* kernelGetLogFileName() { return gLogFileName; }
