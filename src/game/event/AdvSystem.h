#pragma once
// The event scenes as the rest of the game sees them: start an event (or replay one), stop the
// running one, ask whether one runs, and empty the backlog. The persistent task "AdvSystem" outlives
// every event: it keeps the backlog (the last 50 lines) and a word of mode requests. One event part
// (AdvPart.h) plays at a time.

#include <cstdint>

#include "game/event/AdvLog.h"
#include "game/event/AdvPartySnapshot.h"

struct PruvTask;
struct AdvPartWork;

// Request bits.
constexpr uint32_t kAdvRequestAuto = 0x1;
constexpr uint32_t kAdvRequestSkip = 0x2;

// Task states.
constexpr uint8_t kAdvSystemReleased = 0;
constexpr uint8_t kAdvSystemRunning = 1;
constexpr uint8_t kAdvSystemCreated = 2;
constexpr uint8_t kAdvSystemKill = 3;

struct AdvSystemWork {
  PruvTask* task;
  AdvLogWork log;  // the backlog
  AdvPartySnapshot snapshot;  // the formation the script put aside; kept between events until restored
  uint32_t requests;
  uint8_t state;
};

// The game core's set-up and tear-down.
void advInit();
void advShutdown();

// Event ids are 1..9999 (the script path has four digits).
constexpr int32_t kAdvEventIdMax = 9999;

// True when the event started, or a part waiting for its go-ahead (state 5) was let go on, or a
// part running with input (state 6) was found. False for an id out of range, a script that is not
// there or cannot be requested, or no part.
bool advStartEvent(int32_t eventId);
// The same event as a replay: flags, rules and the backlog are left as they were.
bool advStartEventReplay(int32_t eventId);
bool advPartStartEx(int32_t eventId, bool replay);
bool advPartStart(int32_t eventId);
// Kills the running part (its destruction runs at once).
void advPartStop();
// The same for the scene flow, which closes the event to hand over to another scene: a running event
// is logged as ended.
void advPartStopForScene();
// True while a part exists and has not reached its end state.
bool advIsEventRunning();
// Empties the 50 stored lines when the system exists.
void advClearBacklog();
AdvPartWork* advGetPartWork();
// The in-event menu opens over a scene that plays on its own: auto, skip, hidden and suspended
// off. Nothing without a part.
void advClearPlayModesForMenu();

// The system task.
bool advSystemCreate();
bool advSystemExists();
AdvSystemWork* advGetSystemWork();
void advSystemClearRequests();
// The first voice slot 0..3 that is not playing and that the pending backlog line does not claim;
// -1 when all four are taken.
int32_t advFindFreeVoiceSlot();

// Fills the game core's, the scene flow's and the game data's hooks with the event scenes.
void advRegister();
