#pragma once
// Event sound effects: the manager "AdvSeManage", under it one bank task per loaded bank (its work a
// bank record found by key) and under each bank one cue task per playing cue. A bank's image comes
// from the script's data and is copied into a slot of the sound layer; a cue waits for its bank, plays
// once and ends with its sound.

#include <cstdint>

#include "game/event/AdvManage.h"

struct PruvTask;
struct mmPlayHandle;

// A manager walk stops after this many banks.
constexpr int32_t kAdvSeMaxBanks = 256;

// Bank states.
constexpr int32_t kAdvSeBankEmpty = 0;
constexpr int32_t kAdvSeBankLoaded = 1;
constexpr int32_t kAdvSeBankAnyCue = 4;   // its cues play with cue id -1
constexpr int32_t kAdvSeBankFailed = -1;  // the image was refused: its cues end at once

struct AdvSeBank {
  PruvTask* task;
  int32_t slot;  // the bank slot of the sound layer, -1 none
  int32_t key;   // the script's bank number, -1 once released
  int32_t kind;  // the bank group
  int32_t state;
};

// Cue states: 0 idle, 1 waiting for the bank, 2 started, 3 playing, 4 ended, 5 task ends.
struct AdvSeCue {
  mmPlayHandle* handle;
  int32_t slot;
  int32_t cue;  // -1 none
  float volume;
  uint8_t state;
  uint8_t fading;
};

PruvTask* advSeManageCreate(PruvTask* parent);
PruvTask* advSeBankTaskCreate(PruvTask* parent, int32_t slot, int32_t key, int32_t kind);
// The highest bank slot that is neither loaded nor held by a bank task; -1 when none.
int32_t advSeBankFindFreeSlot(const AdvManageWork* manager);
// A bank task for `key` holding a copy of the image; nothing when the key is taken or no slot is
// free. An image the sound layer refuses leaves a failed bank (logged). The bank or null.
AdvSeBank* advSeBankLoadMem(const AdvManageWork* manager, int32_t key, const void* data, uint32_t size, int32_t group);
AdvSeBank* advSeBankFind(const AdvManageWork* manager, int32_t key);
// A cue task under the bank; null when it could not be made.
AdvSeCue* advSeCuePlay(AdvSeBank* bank, int32_t cue, float volume);
// True while a cue of the bank has not started or still sounds.
bool advSeBankIsPlaying(const AdvSeBank* bank);
// With fade the cues fade to silence and end with their sound; without, their players go at once.
void advSeBankStopCues(AdvSeBank* bank, bool fade);
// Stops the cues, releases the slot and kills the bank task.
void advSeBankRelease(AdvSeBank* bank);
// One cue step; false once the cue has ended.
bool advSeCueStep(AdvSeCue* cue, const AdvSeBank* bank);
