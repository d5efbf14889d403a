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
  // The event scenes' movie player, which the title's opening movie (kind 0) plays through: a player
  // playing the kind (null when it cannot), one frame updated and drawn (false once the movie is
  // over), a fade-out that ends it, and the player stopped and freed.
  void* (*moviePlay)(int32_t kind) = nullptr;
  bool (*movieUpdate)(void* player) = nullptr;
  void (*movieFadeOut)(void* player, float seconds) = nullptr;
  void (*movieRelease)(void* player) = nullptr;
};

// Copies the record; fields left null stay empty.
void gameCoreSetSceneHooks(const GameCoreSceneHooks& hooks);
const GameCoreSceneHooks& gameCoreGetSceneHooks();
