#pragma once
// The one top-level scene at a time: title, world base, an area base, a dungeon (battles inside it),
// the ending or the chapter-end save. These operations close what runs and start the next scene:
// back to the title, resume a loaded game by the scene mode it was saved in, resume where the story's
// decision rules say, and the ending, chapter-end save and game-over roads.
//
// Scenes above the core reach it through a hook record. A start hook left empty is logged once and
// the game goes to the title instead, so play never ends on an empty screen; so does a decision walk
// that finds nothing to act on. Handing play to a scene (world base, area base, dungeon, event)
// resumes the play-time clocks first, so play time counts from there.

#include <cstdint>

struct GameSceneFlowHooks {
  // Closing; each does nothing when its scene is not there.
  void (*endArea)() = nullptr;
  void (*endWorld)() = nullptr;
  void (*leaveDungeonQuietly)() = nullptr;  // also ends a running battle, returns to no base
  void (*stopEventPart)() = nullptr;
  void (*clearEventBacklog)() = nullptr;
  // Starting; false when the scene could not start.
  bool (*startWorld)() = nullptr;
  bool (*startArea)(int32_t areaId) = nullptr;
  bool (*startEvent)(int32_t eventId) = nullptr;
  bool (*enterDungeon)(int32_t dungeonId, int32_t part, int32_t pendingEvent, int32_t flags) = nullptr;
  void (*startEnding)() = nullptr;
  void (*startChapterSave)() = nullptr;
  // Mission notices: blocked (and an open one closed) while the title or a resume runs.
  void (*setNoticeBlock)(bool on) = nullptr;
  // The title; the flow's own title screen unless a test records it.
  void (*startTitle)(int32_t kind) = nullptr;
  // True while the game-over screen runs (empty: never).
  bool (*gameOverActive)() = nullptr;
};

// Copies the record; empty fields stay empty (startTitle empty means the title screen).
void gameSceneFlowSetHooks(const GameSceneFlowHooks& hooks);
// The game core's own part of the record: the mission notices of the game data. The scenes above fill
// the rest with their own register calls.
void gameSceneFlowRegister();
const GameSceneFlowHooks& gameSceneFlowGetHooks();

// The decision walk: the result block of the first applying rule of (kind, key), then of the rule
// after `*cursor`; null at the end. The game data's own walk unless a test gives its own.
using GameDecisionWalk = const uint8_t* (*)(int32_t kind, int32_t key, const void** cursor);
void gameSceneFlowSetDecisionWalk(GameDecisionWalk walk);

// Decision result kinds the flow acts on.
constexpr int32_t kGameDecisionWorld = 1;
constexpr int32_t kGameDecisionArea = 2;
constexpr int32_t kGameDecisionEvent = 5;
constexpr int32_t kGameDecisionDungeon = 6;
constexpr int32_t kGameDecisionTriggerKey = 8;  // rules by key
constexpr int32_t kGameChapterKeyVar = 500;     // game variable: the key after a chapter end

constexpr const char* kGameResumeTaskName = "gtfResetDLC";

// The common closing plus the post-effect switches off. True.
bool gameCoreCloseScenes();
// From world base, area base, dungeon, ending and the in-between modes 5, 6, 9: closes what runs and
// opens the title. False (nothing done) in the title, the chapter-end save and before any scene.
bool gameCoreReturnToTitle();
// After a save image has been applied: music out, scenes closed, then next frame the resume task
// enters the place the saved scene mode names. True.
bool gameCoreResumeLoadedGame();
// The world base as the flow starts it (the title when it cannot start). True when it started.
bool gameCoreStartWorldBase();
bool gameCoreStartEnding();
bool gameCoreStartChapterSave();
// 1 when a rule's result was acted on, 0 when none applied (the title is opened then).
int32_t gameCoreResumeByDecision(int32_t key);
int32_t gameCoreResumeDefault();
// Where a loaded game stands: its saved scene mode and the places that mode needs.
struct GameSavedPlace {
  int32_t sceneMode = 0;
  int32_t areaId = 0;
  bool areaExists = false;
  int32_t dungeonId = 0;
  bool dungeonExists = false;
  int32_t chapterKey = 0;  // game variable 500
};
GameSavedPlace gameCoreReadSavedPlace();
// What the resume task does when it ends: notices allowed again, then the place the mode names.
void gameCoreResumeSavedPlace();
void gameCoreResumeAt(const GameSavedPlace& place);

// Scene starts as the flow makes them, for scenes that end by handing play on (an event's end
// rules): an area or a dungeon that cannot be entered gives the world base, and that the title.
// True when the scene asked for started.
bool gameCoreStartAreaBase(int32_t areaId);
bool gameCoreEnterDungeonWith(int32_t dungeonId, int32_t part, int32_t pendingEvent, int32_t flags);
// The title for a scene that ended with nothing behind it, so play never stops on an empty screen.
void gameCoreFallBackToTitle(const char* why);
bool gameCoreIsGameOverActive();
