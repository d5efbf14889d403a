#pragma once
// Hooks the CWD scenes and work effects into the engine: the work command set, the work shaders, the
// CWD event handlers, the sway step, the child-tree spawn and the keyframe player go to the work
// system (before it starts); the CWD member row to the CL3 upload; the CWD loader pool starts with
// the script loader and its collection runs every frame in the task "ChronoWaveLoader". The program
// calls it once before the start-up runs.

#include <string>

#include "script/work/JsSystem.h"

void cwdRegisterSteps();
// What the keyframe and effects layer gives the work system.
JsExtensionHooks cwdExtensionHooks();

// Starts a script of the GAME archive (an STCM2 file or a CL3 container holding one, with the CWD
// scenes and effects it uses) at its label "main" once the engine runs (`quorvale --scene PATH`), so
// a scene can be looked at without the game flow that would start it. An empty path does nothing.
void scenePreviewRegister(const std::string& path);
// A scene whose script needs game data waits for this before it starts (null: starts once loaded).
void scenePreviewSetReadyCheck(bool (*ready)());
