#pragma once
// Model objects of scripts: up to 12 script models in a table, their current motions played once per
// frame by the task "WorkIsm2Script", released when the script group that made them is unloaded, and
// the model (1801 to 1843) and camera (1850 to 1866) command sets.
//
// Script words never hold pointers. An object or a file that a script names by a word is a handle
// into one table of live entries (IsmHandleTable): 1826 hands out the handle of a script model, game
// code registers its own objects and files, and a handle that outlived its entry or was made up is
// refused. A model or motion file may also be given as data inside the script image itself.

#include <cstdint>

#include "model/object/IsmObject.h"

struct Stcm2Vm;
struct Stcm2LoaderSlot;

constexpr int32_t kIsm2ScriptSlots = 12;
constexpr int32_t kIsm2ScriptMotionBits = 48;
constexpr uint32_t kIsm2ScriptModelBase = 1800;
constexpr uint32_t kIsm2ScriptCameraBase = 1850;

struct Ism2ScriptModel {
  int32_t slotIndex;
  IsmObject* object;  // null marks a free slot
  int32_t ownerGroup;
  uint64_t boundMotions;  // bit i: the script bound motion slot i
  int32_t motionSlotCount;
  int32_t cameraFlag;
  int32_t motionSlot;
  float speed;
  float crossFade;
  int32_t playedFlag;
  int32_t handle;  // the object's script handle
};

// Sets up the table, the global speed factor and the task, registers both command sets with `vm`
// and the unload callback with the script loader. Does nothing more once set up. False when the
// memory or the task cannot be had.
bool ism2ScriptInit(Stcm2Vm* vm);
void ism2ScriptTerm(Stcm2Vm* vm);
bool ism2ScriptIsInitialised();
void ism2ScriptPause();
void ism2ScriptResume();
void ism2ScriptSetSpeed(float factor);
float ism2ScriptGetSpeed();
IsmObject* ism2ScriptGetObject(int32_t slot);
const Ism2ScriptModel* ism2ScriptGetModel(int32_t slot);
// Releases every script model of the group (the loader's unload callback does this).
void ism2ScriptUnloadGroup(int32_t group);
void ism2ScriptOnUnload(Stcm2LoaderSlot* slot);

// ---- Handles ----------------------------------------------------------------------------------------------
// A handle for an object or a file (the Ism2Image record must outlive the handle); -1 when the table
// is full or the entry is null.
int32_t ism2ScriptAddObjectHandle(IsmObject* obj);
int32_t ism2ScriptAddFileHandle(const Ism2Image* file);
// Forgets a handle; false for one that is not live.
bool ism2ScriptRemoveHandle(int32_t handle);
IsmObject* ism2ScriptFindObject(int32_t handle);
const Ism2Image* ism2ScriptFindFile(int32_t handle);

// ---- For command handlers --------------------------------------------------------------------------------
// Argument n as a model or motion file: ISM2 data at the argument's address (bounded by what the
// argument covers), else the file its word names as a handle; empty when neither.
Ism2Image ism2ScriptArgFile(Stcm2Vm* vm, int n);
// Argument n as side data: none when its first word is 0.
Ism2SideData ism2ScriptArgSideData(Stcm2Vm* vm, int n);

// Hooks the command sets into the script VM's start (quorvale); the object system's start calls
// ism2ScriptInit itself.
void ism2ScriptRegisterSteps();
// Models made by 1801 are drawn at once instead of waiting for game code to show them. The scene
// preview sets it: it runs a script without the game flow that would turn its models on.
void ism2ScriptShowCreatedModels(bool on);
