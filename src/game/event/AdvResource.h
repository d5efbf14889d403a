#pragma once
// The resource root "AdvResource": the task under which an event scene's managers (backgrounds,
// characters, stills, effects, fades, windows, sounds) live, and the shared resources every scene
// uses. The part creates it as a scene's script loads and kills it when the scene ends.
//
// So far it is the root alone: it holds no managers and loads nothing, so it is ready as soon as it
// exists.

#include <cstdint>

struct PruvTask;

// States.
constexpr uint8_t kAdvResourceFresh = 0;
constexpr uint8_t kAdvResourceLoading = 1;
constexpr uint8_t kAdvResourceWaiting = 2;
constexpr uint8_t kAdvResourceReady = 3;
constexpr uint8_t kAdvResourceRelease = 4;

struct AdvResourceWork {
  PruvTask* task;
  uint8_t state;
};

// True when the root exists or could be created (under `parent`, or the work root for null).
bool advResourceCreate(PruvTask* parent);
AdvResourceWork* advGetResourceWork();
bool advHasResource();
// Kills the root with everything under it (its destruction runs at once).
void advResourceKill();
