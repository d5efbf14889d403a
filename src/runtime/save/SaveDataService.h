#pragma once
// The console-style save-data service the game's save flow calls: slot parameters, the data save, the
// slot list dialog's state, and the calls that have nothing to do here. Results are the console's
// codes. The slot list itself (the window that lists the 50 slots) belongs to the window framework,
// which registers it; until then the dialog ends as cancelled at its first step, so the save flow
// never waits on a list that cannot appear.

#include <cstdint>

#include "runtime/save/SaveSlots.h"

constexpr int32_t kSaveOk = 0;
constexpr int32_t kSaveErrSlotNotFound = static_cast<int32_t>(0x80100641u);
constexpr int32_t kSaveErrNoSpace = static_cast<int32_t>(0x80100643u);
// Any other failed write (a read-only store, a device error): the console's read-or-write failure.
constexpr int32_t kSaveErrWriteFailed = static_cast<int32_t>(0x80010009u);

int32_t saveSvcInit();
int32_t saveSvcShutdown();
// Fills infoOut (844 bytes) from the slot: kSaveErrSlotNotFound (status 0) when it is missing;
// otherwise 0 with status 1 when it is damaged (the rest of infoOut untouched) and 0 when usable.
int32_t saveSvcSlotGetParam(int32_t slot, uint8_t* infoOut, const char* mountPoint);
int32_t saveSvcSlotCreate(int32_t slot, const void* param, const char* mountPoint);
int32_t saveSvcSlotSetParam(int32_t slot, const void* param, const char* mountPoint);
// Does nothing: a damaged slot is replaced whole by the next save.
int32_t sceAppUtilSaveDataDataRemove(int32_t slot, const void* files, int32_t count, const char* mountPoint);
// Saves the first file with the slot information. kSaveErrNoSpace with *requiredSizeOut = the file's
// size + 884 when the store is full, kSaveErrWriteFailed for other write errors (also for a request
// without slot information, file or data); the previous save of the slot is kept in both cases.
int32_t saveSvcDataSave(const SaveSlotParam* slotParam, const SaveDataFile* files, int32_t fileCount,
                        const char* mountPoint, uint64_t* requiredSizeOut);
int32_t saveSvcFinish();
int32_t sceAppUtilSystemParamGetInt(int32_t id, int32_t* valueOut);

// The slot list dialog -----------------------------------------------------------------------------------
enum class SaveDialogMode : int32_t { Save = 1, Load = 2, Delete = 3 };

struct SaveDialogParam {
  int32_t displayType = 1;  // 1 save, 2 load, 3 delete
};

struct SaveDialogSlotInfo {
  int32_t flag = 0;          // 1 when the slot information was filled (always in save mode)
  uint8_t* info = nullptr;   // the caller's 844 bytes, filled in load mode
};

struct SaveDialogResult {
  int32_t result = 0;  // 0 chosen, 1 cancelled
  int32_t button = 0;  // 1 decide, 2 cancel
  int32_t slot = -1;
  SaveDialogSlotInfo* slotInfo = nullptr;
};

// The window framework's slot list.
struct SaveSlotListHost {
  bool (*open)(bool isSave) = nullptr;  // titled "SAVE" for a save, "LOAD" otherwise
  int32_t (*step)() = nullptr;          // the chosen row 1..50, -2 when cancelled, -1 while open
  void (*close)() = nullptr;
};
void saveSetSlotListHost(const SaveSlotListHost& host);

int32_t sceSaveDataDialogInit(const SaveDialogParam* param);
// Steps the slot list while it is open; always 1 (running).
int32_t saveDialogGetStatus();
// 2 once the list has ended or the program is quitting, else the phase (1).
int32_t saveDialogGetSubStatus();
int32_t saveDialogGetResult(SaveDialogResult* result);
int32_t saveDialogContinue(const void* param);
int32_t saveDialogClose(const void* param);
int32_t saveDialogTerm();
