// The crash path: a fault on any thread leaves a note in the store folder, tells the player in the
// text language and ends the process with status -1.

#include "base/Log.h"
#include "platform/os/CrashSignals.h"
#include "platform/store/CrashNote.h"
#include "runtime/system/AppStart.h"
#include "sources/kernel/Kernel.h"

namespace {

// Runs inside the signal handler: one atomic read.
int crashLanguage() {
  const int32_t language = kernelGetLanguage();
  return language == 0 || language == 2 ? language : 1;
}

}  // namespace

bool appInstallCrashPath(const char* program, const char* windowOption) {
  // A debugger must see the fault where it happens.
  if (kernelIsDebuggerPresent()) {
    QV_LOG_INFO("crash: a debugger is attached; no crash handler");
    return false;
  }
  platform::os::CrashHandlerConfig config;
  config.writeNote = platform::store::storeWriteCrashNote;
  config.language = crashLanguage;
  for (int language = 0; language < 3; ++language) {
    const AppMessage message = appCrashMessage(language);
    config.text[language] = message.text;
    config.caption[language] = message.caption;
  }
  config.noteTitle = "Quorvale [REV: 187]";
  config.windowProgram = program;
  config.windowOption = windowOption;
  config.exitStatus = 255;  // -1
  return platform::os::installCrashHandler(config);
}
