#pragma once
// The event managers as the commands reach them: a manager is a task whose work begins with the task
// whose children are its objects (characters, stills, backgrounds, effects, info windows, sound
// banks); each object is a child task whose work is its record, found by the id it was created with.
// Here are the child walks and lookups, the operations on every object of a manager at once (flags,
// suspension, removal, busy tests), the tween groups and the small per-frame steps the character and
// still commands share.
//
// Lookups return the first match in child order and stop at the first child without work.

#include <cstdint>

#include "game/event/AdvTween.h"

struct AdvBgRecord;
struct AdvCharaManageWork;
struct AdvCharacter;
struct AdvEffectRecord;
struct AdvIconWork;
struct AdvInfo;
struct AdvResourceWork;
struct AdvSsaWork;
struct AdvStillRecord;
struct PruvTask;

struct AdvManageWork {
  PruvTask* task;  // the task whose children are the manager's objects
};

// A manager task with a zeroed work of `bytes` (at least an AdvManageWork) holding the task, under
// `parent` (the work root for null); null when it could not be made.
PruvTask* advManageCreate(PruvTask* parent, const char* name, int32_t bytes);
// The work of a live task; null for null, dead or foreign tasks.
void* advTaskWork(PruvTask* task);
void advTaskKill(PruvTask** task);

// ---- Lookups ----
// The first child whose record starts with `id`; true with the task and record.
bool advManageFindById(const AdvManageWork* manager, int32_t id, PruvTask** task, void** work);
// The first child whose first word (stills, effects, info windows) or whose word after the leading task
// handle (a background's key, a sound bank's slot) is the key; null when none.
PruvTask* advChildFindByWord0(const AdvManageWork* manager, int32_t key);
PruvTask* advChildFindByWord1(const AdvManageWork* manager, int32_t key);
// The first of at most 256 sound banks with that key.
PruvTask* advSeBankFindByKey(const AdvManageWork* manager, int32_t key);
AdvCharacter* advCharaFindById(AdvCharaManageWork* manager, int32_t id);
AdvEffectRecord* advEffectFindById(const AdvManageWork* manager, int32_t id, PruvTask** task);
AdvInfo* advInfoFindById(const AdvManageWork* manager, int32_t id);

// ---- Removal ----
// Stops an effect's content (a container's works frozen and silenced, an SSA effect paused), then
// kills its task.
void advEffectRelease(PruvTask* task);
void advEffectKill(const AdvManageWork* manager, int32_t id);
void advEffectKillAll(const AdvManageWork* manager);
// Key -1: every effect linked to a character; else every effect linked to that character. A child
// without work goes too.
void advEffectKillKeyed(const AdvManageWork* manager, int32_t key);
// Every effect that follows the message window.
void advEffectKillLinked(const AdvManageWork* manager);
// With seconds > 0 a background fades out (key -1, state 5); otherwise it is killed.
void advBgClose(PruvTask* task, float seconds);
void advBgCloseAll(const AdvManageWork* manager, float seconds);
void advStillClose(PruvTask* task, float seconds);
void advStillCloseAll(const AdvManageWork* manager, float seconds);
// Every info window destroyed and its record reset.
void advInfoCloseAll(const AdvManageWork* manager);

// ---- Busy tests (true while something moves) ----
bool advBgIsBusy(const AdvManageWork* manager);
bool advBgShakeIsBusy(const AdvManageWork* manager);
// The still bits: 0x1 a tween moves, kAdvStillBusyState a state byte is busy; 0 idle.
uint32_t advStillGetBusy(const AdvStillRecord* still);
bool advStillIsBusy(const AdvManageWork* manager);
bool advEffectIsBusy(const AdvManageWork* manager);

// ---- Tween groups ----
// Each tween toward its own target over one shared time; the Set forms jump at once.
void advVec3Tween(AdvTween* xyz, float x, float y, float z, float seconds);
void advVec3Set(AdvTween* xyz, float x, float y, float z);
void advPairTween(AdvTween* a, AdvTween* b, float x, float y, float seconds);
void advTripleTween(AdvTween* r, AdvTween* g, AdvTween* b, float x, float y, float z, float seconds);

// ---- Manager-wide operations ----
// Mode > 0 sets the bits, < 0 clears them, 0 assigns them.
void advCharaSetFlagsAll(AdvCharaManageWork* manager, uint8_t bits, int32_t mode);
void advCharaUpdateFlags(AdvCharacter* chara, uint8_t bits, int32_t mode);
void advCharaClearSkipFlag(AdvCharaManageWork* manager);
// Mode > 0 sets, < 0 clears, 0 leaves every still as it is.
void advStillSetFlagsAll(const AdvManageWork* manager, uint32_t bits, int32_t mode);
void advStillSetSkip(const AdvManageWork* manager, bool on);
// Containers get run flags (a, b) and their sounds paused (c) or resumed; SSA effects stop running
// with a and pause with b.
void advEffectSetSuspended(const AdvManageWork* manager, bool a, bool b, bool c);
void advEffectSetSuspendedOne(AdvEffectRecord* effect, bool a, bool b, bool c);
// Every cue of every bank (at most 256) paused or resumed.
void advSeSetPaused(const AdvManageWork* manager, bool pause);
void advInfoSetSuspended(const AdvManageWork* manager, bool on);
void advInfoSetAlpha(const AdvManageWork* manager, float alpha);
// The icon at (1220, 56) with the kind's bank (0 stop, 1 skip, 2 auto) from its start, advanced once
// when it was hidden and is not paused; shown.
void advIconShow(AdvIconWork* icon, int32_t kind);
void advIconHide(AdvResourceWork* resource);

// ---- Character and still steps (1 done, 0 wait; stills: -1 no still) ----
int32_t advCharaShowAt(int32_t id, int32_t slot, int32_t pattern, float seconds);
// Kills the effects linked to the id (-1: every character), then removes it (or all) with the exit
// code once it (or every character) has stopped moving.
int32_t advCharaLeave(int32_t* step, int32_t id, int32_t exitCode, float seconds);
int32_t advCharaMotionStep(int32_t* step, AdvCharacter* chara, int32_t motion, int32_t value);
int32_t advCharaEyeTweenStep(int32_t* step, AdvCharacter* chara, float x, float y, float seconds);
int32_t advCharaFaceStep(int32_t* step, AdvCharacter* chara, int32_t pattern);
int32_t advStillFadeIn(AdvStillRecord* still, float seconds);

// ---- MA and SSA steps ----
void advMaPlay(AdvCharacter* chara, int32_t motion);
void advMaPlayLip(AdvCharacter* chara, int32_t motion);
void advMaStopLip(AdvCharacter* chara);
void advSsaUpdate(AdvSsaWork* effect, float frameRate);
