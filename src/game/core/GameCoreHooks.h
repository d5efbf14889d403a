#pragma once
// What the game core calls in the scene layers built on top of it (world base, RPG core, event
// scenes, the boot's loading indicator, the game-data block). Each may be left empty: the core logs
// the first call of an empty hook and goes on.

#include <cstdint>

struct GameCoreSceneHooks {
  void (*registerBaseCommands)() = nullptr;  // world-map script commands
  void (*slgCoreCreate)() = nullptr;
  void (*slgCoreDestroy)() = nullptr;
  void (*rpgCoreCreate)() = nullptr;
  void (*rpgCoreDestroy)() = nullptr;
  bool (*rpgCoreIsBattleActive)() = nullptr;
  void (*advInit)() = nullptr;
  void (*advShutdown)() = nullptr;
  void (*advStopAutoModes)() = nullptr;  // auto and skip off in the running event scene
  void (*loadingWindowCreate)() = nullptr;
  void (*dbCoreDestroy)() = nullptr;
  void (*bgmHeard)(int32_t id) = nullptr;  // the sound test's record of heard tracks
};

// Copies the record; fields left null stay empty.
void gameCoreSetSceneHooks(const GameCoreSceneHooks& hooks);
const GameCoreSceneHooks& gameCoreGetSceneHooks();
