#pragma once
// What the boot asks of the game core and the model renderer, in one place.

#include <cstdint>

// Window, Multimedia, ChronoWaveLoader and ScriptLoader, in that order.
void gameBootCoreStartRootTasks();
bool gameBootCoreSetup();
void gameBootCoreTerminate();
void gameBootCoreSetBootStep(int32_t step);
int32_t gameBootCoreGetBootStep();
// Global textures 0 and 1 become the model renderer's albedo and normal stand-ins once both are in.
void gameBootSetModelOverrideTextures();
