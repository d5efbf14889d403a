/*
 * Runs the script scheduler without the engine loop: 3 logic steps give two passes with the
 * catch-up flag set, one with it clear, and add 3 to gPasses.
 */
#include "script/host/ScriptHost.h"
#include "script/host/ScriptSteps.h"

namespace {
int64_t gPasses = 0;
}  // namespace

void scriptHostFrame(int logicSteps) {
  ScriptHost* host = stcm2HostGet();
  if (host == nullptr || logicSteps <= 0) return;
  if (logicSteps > 1) {
    stcm2HostSetCatchingUp(true);
    for (int i = 1; i < logicSteps; ++i) stcm2HostSchedule(host);
    stcm2HostSetCatchingUp(false);
  }
  stcm2HostSchedule(host);
  gPasses += logicSteps;
}

int64_t scriptHostPasses() { return gPasses; }
void scriptHostResetPasses() { gPasses = 0; }
