#pragma once
// The dungeon's small field services: the event-object list (RD_Draw: everything of the field an
// event scene pauses and the dungeon's end releases), the guide message (the action prompt of the
// object the player stands at), the message window's timing, and the two script effects of the
// field enemies: the pop effect (RD_EnemyPop) and the grace period after a battle (RD_EncountOff).

#include <cstdint>

#include "game/dungeon/DungeonMain.h"

struct CwdLoaderSlot;
struct JsWorkRoot;

// ---- Event-object list ----
PruvTask* rdDrawCreate(PruvTask** slot, RdDrawWork* work);
RdDrawWork* rdDrawGetWork();
// Registers an object of a kind; an object already listed keeps its one entry. False when the list
// is full (logged once per list).
bool rdDrawListAdd(RdDrawWork* work, int32_t kind, void* object);
bool rdDrawAddActor(RpgActor* actor);
bool rdDrawAddTask(PruvTask* task);
bool rdDrawAddWorld(void* dungeonWork);
// Registers a CWD scene slot and starts it bound to `binding` (its works' root; null: none).
bool rdDrawAddCwd(CwdLoaderSlot* slot, JsWorkRoot* binding);
// Registers the script and starts a thread at the label; -1 when the list is full or it cannot start.
int32_t rdDrawStartScript(void* script, const char* label, int32_t priority);
// Releases the object by its kind and frees its entry.
void rdDrawForget(void* object);
int32_t rdDrawCount(const RdDrawWork* work);
// One frame of the list's actors (motions, turns, fades): RD_Draw runs it each frame once play starts.
void rdDrawUpdateActors(RdDrawWork* work);
// Hold and release the field around a scene or a pause: the visible objects hide, every listed
// object is counted in (on its first hold: scripts stopped, tasks disabled, actors hidden) and the
// two object-shadow tasks stop; the end undoes each as its count returns to 0. With `global` the
// model scripts, works and weapon auras pause as a whole and script slots are left to that pause.
void rdDrawSceneBegin(bool global);
void rdDrawSceneEnd(bool global);

// ---- Guide message ----
constexpr uint32_t kRdGuideSilent = 0x1;
PruvTask* rdGuideMessageCreate(PruvTask** slot, RdGuideMessageWork* work);
void rdGuideMessageSetObject(RdObjectWork* object);
RdObjectWork* rdGuideMessageGetObject();
WndObject* rdGuideMessageGetWindow();
void rdGuideMessageClose();
void rdGuideMessageSetSilent();
// One frame of the guide (the task's step; exposed for tests): the system sound it played, or -1.
int32_t rdGuideMessageStep(RdGuideMessageWork* work);
// The prompt text of an object kind into out ("#Icon[1]" and the kind's action text).
void rdGuideMessageText(uint32_t kind, char* out, size_t size);

// ---- Message window timing ----
// Advances an open message's time; true when it has passed 180 frames and closed.
bool rdMessageWindowTick(RdMessageWindowWork* record, float step);
// Whether a decide press may dismiss it (open for more than 15 frames).
bool rdMessageWindowCanDismiss(const RdMessageWindowWork* record);

// ---- Enemy pop effect ----
PruvTask* rdEnemyPopCreate(PruvTask** slot, RdEnemyPopWork* work);
RdEnemyPopWork* rdEnemyPopGetWork();
bool rdEnemyPopIsReady();
int32_t rdEnemyPopStart(float x, float y, float z, float radius);
// 1.0 when shown (no work, no phase), 0.0 before the thread runs, else the thread's alpha.
float rdEnemyPopProgress(int32_t thread);
// Whether the thread reports its end (phase 2) or is gone.
bool rdEnemyPopIsFinished(int32_t thread);

// ---- Encounter-off effect ----
PruvTask* rdEncountOffCreate(PruvTask** slot, RdEncountOffWork* work);
bool rdEncountOffIsActive();
// One frame of the grace period; false once it is over (the task then kills itself).
bool rdEncountOffStep(RdEncountOffWork* work, PruvTask* task);

// ---- Flag window ----
// Shows the flag icon while the part has a flag object and the dungeon's flag is held (below the
// notice window while that is open); otherwise closes it and answers false.
bool rdFlagWindowUpdate(RdFlagWindowWork* record);
bool rdFlagWindowUpdate(RdFlagWindowWork* record, bool flagHeld, bool noticeOpen);
void rdFlagWindowDestroy(RdFlagWindowWork* record);
bool rdFlagWindowIsOpen(const RdFlagWindowWork* record);
// Whether the part has a flag object (null: the dungeon's object table); for tests.
void rdFlagWindowSetSource(bool (*hasFlag)());
