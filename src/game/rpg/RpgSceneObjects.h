#pragma once
// The scene object list: a small registry of what a battle or dungeon scene owns (script slots, work
// slots, the field world, tasks, actors), so that the scene can suspend and hide all of it at once
// around an event scene, resume it, advance the registered actors each frame and release everything
// at its end. The owner provides the entry array; suspensions nest (two begins need two ends).

#include <cstdint>

struct RpgActor;
struct RpgWorld;
struct Stcm2LoaderSlot;
struct CwdLoaderSlot;
struct PruvTask;

enum RpgSceneObjectKind : int32_t {
  kRpgSceneScript = 1,    // a script loader slot
  kRpgSceneWork = 2,      // a work-file loader slot
  kRpgSceneWorld = 3,     // the field world
  kRpgSceneTask = 4,      // a task handle (pointer to the task pointer)
  kRpgSceneActor = 5,     // an RpgActor
  kRpgSceneActorRef = 6,  // a record holding an RpgActor after its first three words
};

struct RpgSceneObjectEntry {
  int32_t suspendCount;  // 0 = running
  int32_t kind;
  void* object;  // null: a free entry
  uint8_t paused;
};

struct RpgSceneObjectList {
  int32_t count;
  RpgSceneObjectEntry* entries;
};

// Binds the list to the caller's array and clears it.
void rpgEventObjectsInit(RpgSceneObjectList* list, RpgSceneObjectEntry* entries, int32_t count);

// Registration: true when registered (or already there); false when the list is full.
bool rpgEventObjectsAddScene(RpgSceneObjectList* list, Stcm2LoaderSlot* slot);
// Registers the slot and starts a thread at the label: the thread id, or -1.
int32_t rpgEventStartThread(RpgSceneObjectList* list, Stcm2LoaderSlot* slot, const char* label, int32_t priority);
// Registers the slot and starts its works with `data` as their root transform (may be null).
bool rpgEventObjectsAddCwd(RpgSceneObjectList* list, CwdLoaderSlot* slot, void* data);
bool rpgEventObjectsAddWorld(RpgSceneObjectList* list, RpgWorld* world);
bool rpgEventObjectsAddTask(RpgSceneObjectList* list, PruvTask** handle);
bool rpgEventObjectsAddActor(RpgSceneObjectList* list, RpgActor* actor);
// `record` holds its RpgActor after its first three words (a battle actor's work).
bool rpgEventObjectsAddActorRef(RpgSceneObjectList* list, void* record);

bool rpgEventObjectsContains(const RpgSceneObjectList* list, const void* object);
RpgSceneObjectEntry* rpgEventObjectsFind(RpgSceneObjectList* list, const void* object);
// The object's release action, then its entry is freed.
void rpgEventObjectsForget(RpgSceneObjectList* list, const void* object);
void rpgEventObjectsRelease(RpgSceneObjectList* list);

// With `global` the model scripts, works and weapon auras pause as a whole and script and work
// slots are left to that pause.
void rpgEventSceneBegin(RpgSceneObjectList* list, bool global);
void rpgEventSceneEnd(RpgSceneObjectList* list, bool global);
// Holds or releases one object as a scene's first hold or last release does, for lists kept
// elsewhere (a task is named by its handle; script and work slots are stopped and muted).
void rpgEventObjectHold(int32_t kind, void* object, bool hold);
void rpgEventObjectsSuspendOne(RpgSceneObjectList* list, const void* object);
void rpgEventObjectsResumeOne(RpgSceneObjectList* list, const void* object);
void rpgEventObjectsSetRunFlags(RpgSceneObjectList* list, bool global);

// Advances every registered actor by one frame.
void rpgEventObjectsUpdate(RpgSceneObjectList* list);
void rpgEventActorUpdate(RpgActor* actor, float step);
