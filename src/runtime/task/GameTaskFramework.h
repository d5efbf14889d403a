#pragma once
// The game's one task manager and its two top-level roots: update work hangs under gtfWork, which
// runs first each frame, drawing under gtfRender.

#include "runtime/task/PruvTaskManager.h"

struct GameTaskFramework {
  PruvTaskManager* manager;
  PruvTask* gtfWork;
  PruvTask* gtfRender;
};

constexpr uint32_t kGtfTaskCount = 512;
constexpr int32_t kGtfRootKey = 80000;

// 0 on success; -1 when the framework already runs or cannot start (nothing is left behind then).
int gtfInit();
void gtfTerm();
// Kills every task, the roots included; gtfWork() and gtfRender() are null afterwards.
void gtfKillAll();

// Null before gtfInit and after gtfTerm.
PruvTaskManager* gtfGetManager();
PruvTask* gtfWork();
PruvTask* gtfRender();
const GameTaskFramework& gtfGetFramework();
