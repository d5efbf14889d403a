#pragma once
// Where the screen effects, the fade and the weapon ribbons meet the game core, which is built above
// graphics: it owns the draw phases and registers how a task is hung under its DrawScreen and
// DrawEffect phases. Until a game core registers, effectPhasesCreate (EffectPhases.h) stands in with
// phases of its own. Every adder returns the new task, or null when nothing is registered or the task
// cannot be made.

#include <cstdint>

#include "runtime/task/PruvTask.h"

struct EffectGameCoreHooks {
  // A child of DrawScreen with task flags 24: no creation or destruction call.
  PruvTask* (*addDrawScreenTask)(const char* name, int32_t priority, PruvTaskCallback callback,
                                 void* work) = nullptr;
  // The same with task flags 0: the callback also sees its creation and destruction.
  PruvTask* (*addDrawScreenTaskFull)(const char* name, int32_t priority, PruvTaskCallback callback,
                                     void* work) = nullptr;
  // A child of DrawEffect with task flags 24.
  PruvTask* (*addDrawEffectTask)(const char* name, int32_t priority, PruvTaskCallback callback,
                                 void* work) = nullptr;
};

void effSetGameCoreHooks(const EffectGameCoreHooks& hooks);
const EffectGameCoreHooks& effGetGameCoreHooks();

PruvTask* effAddDrawScreenTask(const char* name, int32_t priority, PruvTaskCallback callback, void* work);
PruvTask* effAddDrawScreenTaskFull(const char* name, int32_t priority, PruvTaskCallback callback, void* work);
PruvTask* effAddDrawEffectTask(const char* name, int32_t priority, PruvTaskCallback callback, void* work);

// The display size (1280 by 720 in the program): the system object's, or the graphics device's
// outside the system object's life.
int32_t effScreenWidth();
int32_t effScreenHeight();

// A task made through the adders may have been killed with its phase and its record reused since:
// true only while `task` is still the live task of that name.
bool effTaskIsLive(const PruvTask* task, const char* name);
