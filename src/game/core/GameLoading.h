#pragma once
// The "Loading" window: a full-screen window that fades the loading animation in once file loading
// has been busy for more than three seconds, and out again when it has stopped. It lives from the
// frame skeleton's set-up to the game's end; the boot waits for it to have faded out before the title.

#include <cstdint>

struct WndObject;

// The indicator's clock, one step per drawn frame.
struct LoadingTimer {
  int32_t shown = 0;
  float alpha = 0.0f;
  float busyTime = 0.0f;  // seconds
  int32_t holdFrames = 0;
};

constexpr float kLoadingShowAfter = 3.0f;  // seconds of busy loading before it shows
constexpr int32_t kLoadingHoldFrames = 3;  // frames without a pending load that still count as busy
constexpr float kLoadingFadeOutRate = 1.4f;

// One frame of `dt` seconds with the file layer busy or not; true when the indicator draws this frame.
bool loadingTimerStep(LoadingTimer* timer, bool busy, float dt);

// Creates the window (once; a second call returns the first) and clears the shown flag.
WndObject* loadingWindowCreate();
WndObject* loadingWindowGet();
// Destroys the window (the game's tear-down).
void loadingWindowDestroy();
// True while the indicator drew this frame.
bool loadingIsShown();
// The window's procedure (tests drive it directly).
int32_t loadingWindowProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
// The file-request priority at and below which a pending load counts as busy; the game core's boot
// step unless a test sets its own source.
void loadingSetBusyPrioritySource(int32_t (*source)());
