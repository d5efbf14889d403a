// Start and stop of the file layer, and the entry points with nothing to do on this platform.

#include <atomic>

#include "middleware/cri/CriFs.h"
#include "middleware/cri/CriTrace.h"
#include "middleware/loader/LkFileSystem.h"
#include "platform/os/Thread.h"
#include "sources/kernel/ConsoleServices.h"

void criTrace(const char* entry) {
  kernelLogPrint("%08lX:FUNC:%s\r\n", static_cast<unsigned long>(platform::os::currentThreadId()), entry);
}

void criErr_SetCallback(CriErrCallback callback) {
  (void)callback;
  criTrace("criErr_SetCallback");
}

void criFs_DetachLogOutput() { criTrace("criFs_DetachLogOutput"); }

int32_t fsLayerExecute() { return 0; }

bool criLayerInit() {
  criTrace("criLayerInit");
  return lkFsInit(LkFsMode::Thread);
}

void criLayerFinal() {
  criTrace("criLayerFinal");
  lkFsTerm();
}

bool criLayerIsRunning() { return lkFsIsRunning(); }
