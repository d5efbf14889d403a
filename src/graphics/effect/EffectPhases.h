#pragma once
// Stand-in draw phases for a program without a game core: "DrawEffect" and "DrawScreen" under
// gtfRender (priorities -3000 and -5000, so they run after every update and in that order), with the
// game-core hooks of EffectHost.h pointing at them. The DrawScreen phase does what the game core's
// does once the picture is composed: the time-leap effect while it runs, the screen-effect update
// and frame rate, a flushed batcher with its default state and a 2D projection over the screen, so
// that its children (effect tasks, the fade overlay) draw over the finished frame.

#include "runtime/task/PruvTask.h"

// False without the task framework. A second call makes nothing new.
bool effectPhasesCreate();
PruvTask* effectPhasesDrawScreen();
PruvTask* effectPhasesDrawEffect();
// The DrawScreen phase's per-frame work, for a game core that composes its own picture first.
void effectDrawScreenFrame();
