/*
 * Translates between the window system and the game's pad and sound layers. One callback folds pad
 * port 0 into a word of input bits, the other looks a sound id up in a cue table and plays it
 * through whichever player is current, so replacing that player redirects sounds without touching
 * the table.
 */
#include "game/core/GameWindowHooks.h"

#include "middleware/sound/MmPlay.h"
#include "runtime/pad/Pad.h"

namespace {

constexpr int32_t kGameWindowHooksSystemSoundBank = 1;

// A restarted cue gives no new handle, so the unique player counts any call as played.
int32_t playUniqueCue(int32_t bank, int32_t cue) {
  mmSePlayUnique(bank, cue);
  return 1;
}

int32_t playSimpleCue(int32_t bank, int32_t cue) { return mmSePlaySimple(bank, cue, 0, 0, 0) != nullptr ? 1 : 0; }

constexpr GameSystemSoundPlayer kSoundLayer{playUniqueCue, playSimpleCue};
GameSystemSoundPlayer g_player = kSoundLayer;

struct SoundCue {
  bool unique;
  int32_t cue;
};
constexpr SoundCue kSystemCues[8] = {{true, 1}, {true, 2}, {true, 3}, {false, 0},
                                     {false, 7}, {false, 5}, {true, 4}, {true, 5}};

}  // namespace

uint32_t gameCoreWindowPadCallback(WndObject*) {
  const PadState* pad = padGet(0);
  if (pad == nullptr) return 0;
  uint32_t bits = 0;
  if (padGetTrigger(pad, padDecideMask) != 0) bits |= 0x10005;
  if (padGetHold(pad, kPadStart) != 0) bits |= 0x2;
  if (padGetHold(pad, kPadUp) != 0) bits |= 0x8;
  if (padGetHold(pad, kPadDown) != 0) bits |= 0x10;
  if (padGetTrigger(pad, padCancelMask) != 0) bits |= 0x20000;
  // The first-press bit is added only on a repeat frame: a fresh press that also repeats gives
  // 0x4100, later repeats give 0x100.
  if (padGetRepeat(pad, kPadUp) != 0) bits |= padGetTrigger(pad, kPadUp) != 0 ? 0x4100 : 0x100;
  if (padGetRepeat(pad, kPadDown) != 0) bits |= padGetTrigger(pad, kPadDown) != 0 ? 0x8200 : 0x200;
  if (padGetRepeat(pad, kPadLeft) != 0) bits |= 0x1400;
  if (padGetRepeat(pad, kPadRight) != 0) bits |= 0x2800;
  return bits;
}

void gameCoreSetSystemSoundPlayer(const GameSystemSoundPlayer* player) {
  g_player = player != nullptr ? *player : kSoundLayer;
}

int32_t gameCoreWindowSoundCallback(int32_t id, int32_t) {
  if (id < 0 || id > 7) return 0;
  const SoundCue& c = kSystemCues[id];
  // Id 4 selects {false, 7}, so playSimple gets bank 1, cue 7. A custom player with that member
  // null yields 0 here; it does not fall back to the sound layer.
  const auto play = c.unique ? g_player.playUnique : g_player.playSimple;
  return play != nullptr ? play(kGameWindowHooksSystemSoundBank, c.cue) : 0;
}
