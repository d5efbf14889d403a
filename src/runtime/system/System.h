#pragma once
// System start-up, the frame loop and shutdown, and the frame clock every per-frame advance is based
// on (animation, timers and tweens move by 60 / sysGetFrameRate() a frame).

#include <cstdint>

#include "runtime/system/EngineConfig.h"

// Creates the system object (null config: the defaults) and starts every engine service in a fixed
// order. The first required step that fails returns false and leaves what was started running.
bool SystemInitialize(const char* name, const EngineConfig* config);
// Runs frames on the calling (main) thread until the window asks to quit.
void SystemMainLoop();
// Takes the services down again and frees the system object. The window system, the loader pools and
// the two heaps stay: the process ends next.
bool SystemFinalize();

// The frame clock of the system object. Outside its life the rate reads 60 and the steps 1.
float sysGetFrameRate();
int32_t sysGetFrameSteps();
void sysSetFrameRate(float rate);
void sysSetFixedFramePeriod(float rate);
bool sysIsFixedFramePeriod();
float sysGetFixedFrameRate();
// A byte flag of the system object that holds timed notices (the message belt's count-down) while
// set; clear outside its life.
bool sysGetFlag78();
void sysSetFlag78(bool set);
// A pair around long blocking work (the boot task's start-up), so that its time does not count as
// one long frame.
void sysStartStopwatch();
uint64_t sysAddStopwatch();

// Whether the loop waits out the rest of the target period after a frame that was presented faster
// (a swap that does not wait for the display, as headless); on by default.
void sysSetFramePacing(bool enabled);
bool sysGetFramePacing();

// Every `frames` presented frames (0: never, the default) the loop logs the main thread's CPU time a
// frame over them, the part of it spent inside the GL driver's calls (platform/gpu/GlDriverTime.h) and
// the peak resident memory, as "frame cost: ..." info lines.
void sysSetFrameCostPeriod(int32_t frames);
// Asked before every frame whether the frame is drawn; a false answer keeps its draws and clears from
// the driver while the frame runs as ever. Null (the default) draws every frame.
void sysSetFrameDrawCheck(bool (*drawn)());
