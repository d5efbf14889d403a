#pragma once
// The dungeon event-scene block that the resource root carries: the state of an event playing inside
// a running dungeon with the dungeon's units as actors. The character slots, the per-frame driver and
// the dungeon-scene commands (2001..2056) come with the event characters; until then the block only
// keeps its scene state and its command range stays empty.

#include <cstdint>

struct PruvTask;
struct Stcm2Vm;

constexpr int32_t kAdvDungeonEffects = 99;

struct AdvDungeonScene {
  int32_t state;  // 0 none, 1 prepared, 2 started, 3 playing, 4 restoring forms
  uint8_t sceneSwitch;
  int32_t pauseDepth;
  PruvTask* pauseEffect;
  PruvTask* skipEffect;
  int32_t curveModel;  // -1 none
  int32_t voiceSlot;   // -1 none
  int32_t startValue;
  float savedSpeed;
  float vibrationTrigger;
};

// Null unless the resource root exists.
AdvDungeonScene* advDungeonGetWork();
// Prepares the block (state 1); false without the resource root.
bool advDungeonInit();
// Empties the block (state 0).
bool advDungeonShutdown();
bool advDungeonIsVoiceSet();
// Plays the keyed character's scene voice; false when none could start.
bool advDungeonPlayVoice(int32_t key, int32_t voice);
// The dungeon-scene commands.
void advDungeonRegister(Stcm2Vm* vm);
