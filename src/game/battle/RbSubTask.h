#pragma once
// What the battle's field sub-tasks share: a work block from the interface heap that begins with the
// address of the sub-task's slot in BattleMain's table, created with its task and freed when the task
// ends (the task writes null into its slot then).

#include <cstddef>
#include <cstdint>

#include "runtime/task/PruvTask.h"

struct BattleWork;

// Creates the task under BattleMain with a zeroed work of `size` bytes whose first field is the slot
// address; null (nothing made) when there is no battle, no memory or no task.
PruvTask* rbSubTaskCreate(BattleWork* battle, PruvTask** slot, const char* name, int32_t key, int32_t priority,
                          PruvTaskCallback callback, size_t size);
// The same under another task of the battle (the interface's pop-ups stand under the HUD task), or
// under BattleMain when `parent` is null.
PruvTask* rbSubTaskCreateUnder(PruvTask* parent, BattleWork* battle, PruvTask** slot, const char* name, int32_t key,
                               int32_t priority, PruvTaskCallback callback, size_t size);
// The work of sub-task `index` of the running battle, null without it.
void* rbSubTaskWork(int32_t index);
// The work of a task as its callback sees it.
void* rbSubTaskWorkOf(PruvTaskManager* manager, PruvTask* task);
// Mode 1: clears the slot (when it still names this task) and frees the work.
void rbSubTaskEnd(PruvTask* task, void* work);
void rbSubTaskSetEnabled(PruvTask* task, bool on);
// 60 / measured frame rate.
float rbFrameStep();
