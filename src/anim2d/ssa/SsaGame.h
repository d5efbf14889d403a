#pragma once
// The game's set-up of the sprite-animation runtime and its bank loader. The game's boot runs
// ssaGameInit before its first task and ssaGameTerm at its end: named zero-filled allocations from the
// resource heap ("ssaAlloc"), the 0x80000-byte work block mirrored into streamed GPU buffers, and the
// graphics device's context and program registry. Main thread only.

#include <cstdint>

class SsaPlayer;
struct FileLoadRequest;

// True when the runtime is ready (also when it was set up already).
bool ssaGameInit();
// Releases the runtime and the work block.
void ssaGameTerm();

// Queues a load of an ".ssa" file into an empty bank of the player, which must stay alive and set up
// until the completion has run on a later frame. False (nothing queued, nothing allocated) when the
// file manager does not find the file or memory is short. A load that fails or data that does not
// parse leaves the bank empty, logs why and marks the bank failed (SsaPlayer::IsBankFailed).
bool ssaGameLoadBank(SsaPlayer* player, int32_t volume, const char* path, uint32_t bank);
// The same, handing out the request; the file is read into a resource-heap block named after it.
bool uiLoadSsaBank(FileLoadRequest** request, int32_t archive, const char* path, uint32_t bank, SsaPlayer* player);

// Draws the player's current frame at x, y of the game's 960 by 544 screen, between window drawing:
// what the primitive batcher holds goes first, and the projection is the one the windows draw with
// (the screen's size over the window pass's viewport), so a unit is a window pixel.
void ssaGameDrawOnScreen(SsaPlayer* player, float x, float y);

// The runtime's per-frame step; called once by the program before the start-up.
void ssaRegisterSteps();
