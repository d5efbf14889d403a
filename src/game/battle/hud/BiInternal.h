#pragma once
// Helpers the HUD windows share: fades that head for a value and the task helpers.

#include <cstdint>

#include "runtime/util/Tween.h"

struct PruvTask;
class SsaPlayer;
class PruvTaskManager;

using BiTaskCallback = int (*)(PruvTaskManager* manager, int mode, PruvTask* task);

// Starts a fade from the current value to `end` over `frames` sixtieths.
void biFadeTo(TweenCurve* fade, float end, float frames, uint32_t curve);
// A finished fade at `value`.
void biFadeSet(TweenCurve* fade, float value);
bool biFadeHeadsFor(const TweenCurve& fade, float value);
// A hidden window starts opening (its fade held where it is, or at 0 without a window yet); a shown one
// starts closing. The caller makes the window when there is none.
void biWindowStartOpening(uint32_t* flags, TweenCurve* fade, bool hasWindow);
void biWindowStartClosing(uint32_t* flags, TweenCurve* fade);
bool biFadeDone(const TweenCurve& fade);
void biFadeAdvance(TweenCurve* fade, float frames);
// 60 / frame rate: the sixtieths of a second this frame stands for.
float biFrameScale();

PruvTask* biTaskCreate(PruvTask* parent, const char* name, int32_t priority, BiTaskCallback callback, void* work);
void biTaskKill(PruvTask* task);
void* biTaskWork(PruvTask* task);

// Players copied from the battle-interface parts: null when the part or memory is missing, so every
// user draws nothing in its place.
SsaPlayer* biPartPlayerCopy(int32_t entry, bool loop);
void biPlayerRelease(SsaPlayer** player);
// One step at the frame rate, or a step of nothing while paused (the frame is re-evaluated).
void biPlayerAdvance(SsaPlayer* player, bool paused);
void biPlayerDraw(SsaPlayer* player, float x, float y, float alpha);
