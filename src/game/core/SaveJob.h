#pragma once
// Every save and load of the game goes through a SaveJob: the title's load entry, the system menu, the
// chapter-end saves and the start-up check for existing saves. A job drives the save service's slot
// list from the game's frame and does the file work on a worker thread, so the frame never blocks.
//
// Calling order: start -> each frame saveJobIsBusy until false (or saveJobGetResult until non-zero)
// -> saveJobGetResult once -> saveJobRelease. Main thread only; the workers touch only their job.
//
// The image is copied from the live game state on the main thread when the worker starts, and the
// live state learns of a finished save (slot number, save count) on the main thread as well: the
// frame keeps changing that state while the worker writes.

#include <cstddef>
#include <cstdint>

struct SaveJob;

// Results.
constexpr int32_t kSaveJobNothing = 0;  // still running, or the player backed out
constexpr int32_t kSaveJobDone = 2;
constexpr int32_t kSaveJobNoRoom = 5;
constexpr int32_t kSaveJobFailed = 6;

// Modes of an open slot list.
constexpr int32_t kSaveJobModeSave = 1;
constexpr int32_t kSaveJobModeLoad = 2;
constexpr int32_t kSaveJobModeDelete = 3;

// Worker states.
constexpr int32_t kSaveWorkerNone = 0;
constexpr int32_t kSaveWorkerRequested = 1;
constexpr int32_t kSaveWorkerWorking = 2;
constexpr int32_t kSaveWorkerLoaded = 3;
constexpr int32_t kSaveWorkerFinished = 4;

// Messages of the slot list (logged). A failed save or load (no room, or any other error code) is also
// shown on screen, and the job ends once the player has closed that message (or the program quits).
constexpr int32_t kSaveMsgEmptySlot = 1;
constexpr int32_t kSaveMsgConfirm = 2;
constexpr int32_t kSaveMsgConfirmOverwrite = 3;
constexpr int32_t kSaveMsgWorking = 5;
constexpr int32_t kSaveMsgFinished = 6;
constexpr int32_t kSaveMsgBroken = 8;
constexpr int32_t kSaveMsgNoRoom = 9;
constexpr int32_t kSaveMsgRetryableFull = 11;
constexpr int32_t kSaveMsgErrorCode = 100;

constexpr int32_t kSaveErrStoreFullRetry = static_cast<int32_t>(0x80100604u);

constexpr const char* kSaveJobTitle = "Quorvale";
constexpr const char* kSaveIconPath = "app0:/data/icon.png";
constexpr const char* kSaveEmptyIconPath = "app0:/data/icon_empty.png";
constexpr size_t kSaveSummarySize = 48;

// Applies a loaded image; kind is 1 for a whole-game load. False rejects it (the result becomes 6).
using SaveJobApplyFn = bool (*)(int32_t kind, const uint8_t* image, size_t size);

// Null when the slot list cannot open (nothing is left allocated). While a save or load job runs,
// the game state's notices are held.
SaveJob* saveJobStartSave();
// A null apply means the game state's own: the image replaces the live state with the scenes torn down.
SaveJob* saveJobStartLoad(SaveJobApplyFn apply);
// Looks for any save file on a worker; the answer is saveJobGetExistsResult once the job is done.
SaveJob* saveJobStartExistCheck();
// The store has no size limit of its own to check: done at once.
SaveJob* saveJobStartFreeSpaceCheck();
// No caller deletes saves: done at once.
SaveJob* saveJobStartDelete();

// One dialog step, then whether the job still runs.
bool saveJobIsBusy(SaveJob* job);
// 6 for a null job; 0 while busy; after a finished load, applies the image (once) and turns a
// rejected image into 6.
int32_t saveJobGetResult(SaveJob* job);
// Steps until the job is no longer busy, waits for its worker, frees it. False for a null job.
bool saveJobRelease(SaveJob* job);

// 2 when the existence check found a save, else 0 (also while busy).
int32_t saveJobGetExistsResult(const SaveJob* job);
// 1.0 once done; the file work reports no progress of its own.
float saveJobGetProgress(const SaveJob* job);
int32_t saveJobGetErrorCode(const SaveJob* job);
int32_t saveJobGetNeededSize(const SaveJob* job);
int32_t saveJobGetChosenSlot(const SaveJob* job);
int32_t saveJobGetWorkerState(const SaveJob* job);
// The last message the job asked the list to show (0 before any).
int32_t saveJobGetLastMessage(const SaveJob* job);

// The 48-byte summary of an image kept in the slot record:
//   +0 u32 0, +4 u32 1-based slot, +8 u8 not in the field, +9 u8 has leader, +12 u32 leader's name id,
//   +16 u32 leader's level, +20 u32 location kind, +24 u16 area, +26 town, +28 place, +30 dungeon,
//   +32 u32 clear count, +36/+40/+44 u32 play hours, minutes, seconds.
void saveDataMakeSummary(const uint8_t* image, uint8_t* summary);
// The slot's detail text (at most size - 1 characters) from a summary; false with an empty text when
// the bytes are not a summary (an empty slot, or the text of an older save).
bool saveDataMakeDetail(const uint8_t* summary, char* text, size_t size);

// The slot list's overwrite question: yes (1) and no (2), cursor on yes.
void saveSlotConfirmOpen();
// 0 none open, 1 undecided, 2 yes, 3 no; a decision closes the question.
int32_t saveSlotConfirmPoll();
void saveSlotConfirmClose();
bool saveSlotConfirmIsOpen();

// Makes the detail text the save service's way of describing a slot.
void saveJobRegister();
