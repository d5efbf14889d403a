#pragma once
// The game's side of the window system's two hooks: the window input word built from pad port 0 (the
// windows' default input function) and the system sounds windows ask for (ids 0 to 7), played as
// cues of sound bank 1 through the sound layer's effect players. The game core's window task installs
// both.

#include <cstdint>

struct WndObject;

// Decide 0x10005 (0x10007 with pad button 0x8 held), button 0x8 held 0x2, up held 0x8, down held
// 0x10, cancel 0x20000, up and down repeats 0x100 and 0x200 (with 0x4000 and 0x8000 on the first
// press), left repeat 0x1400, right repeat 0x2800. 0 without a pad.
uint32_t gameCoreWindowPadCallback(WndObject* win);

// Cue players: restart-or-play, and play once at full volume and pitch; nonzero when played.
struct GameSystemSoundPlayer {
  int32_t (*playUnique)(int32_t bank, int32_t cue) = nullptr;
  int32_t (*playSimple)(int32_t bank, int32_t cue) = nullptr;
};
// Copies the player (tests hear the cues this way); null goes back to the sound layer's players
// (mmSePlayUnique, mmSePlaySimple), which are used from the start.
void gameCoreSetSystemSoundPlayer(const GameSystemSoundPlayer* player);

// Ids 0, 1, 2, 6, 7 restart cues 1, 2, 3, 4, 5 of bank 1; ids 3, 4, 5 play cues 0, 7, 5 once; other
// ids play nothing. Returns the player's result, 0 when nothing was played.
int32_t gameCoreWindowSoundCallback(int32_t id, int32_t arg);
