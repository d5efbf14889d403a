/*
 * Answers the save flow's console-style calls by passing slot reads and writes on to the slot
 * files and by keeping a small state machine for the slot list dialog. sceSaveDataDialogInit opens
 * the registered list, saveDialogGetStatus steps it and stores the chosen slot,
 * saveDialogGetSubStatus tells when it has ended, saveDialogGetResult reports the choice and
 * saveDialogTerm closes the list. Dialog state and list host are shared under the save-dialog
 * lock. The host's callbacks run with that lock released, so state is checked again after a step.
 */
#include "runtime/save/SaveDataService.h"

#include <cstring>

#include "base/Log.h"
#include "runtime/save/SlotFile.h"
#include "runtime/window/LibWin.h"
#include "sources/kernel/Kernel.h"

namespace {

constexpr int32_t kStatusRunning = 1;
constexpr int32_t kPhaseList = 1;
constexpr int32_t kPhaseFinished = 2;
constexpr int32_t kRowCancelled = -2;
constexpr int32_t kRowOpen = -1;

// Guarded by the save-dialog lock.
struct DialogState {
  int32_t status = 0;
  int32_t phase = 0;
  SaveDialogMode mode = SaveDialogMode::Save;
  // Zero-based, while the list's rows start at 1; negative means cancelled.
  int32_t chosenSlot = -1;
  // Set when the host's open succeeded, so that saveDialogTerm closes just a list that was really
  // opened.
  bool listOpen = false;
};

DialogState g_dialog;
SaveSlotListHost g_list;
// Limits the warning about a missing list to one per registered host; saveSetSlotListHost rearms
// it.
bool g_noListReported = false;

// Values other than 1 and 3 count as a load, the mode that only reads.
SaveDialogMode modeOf(int32_t displayType) {
  switch (displayType) {
    case 1:
      return SaveDialogMode::Save;
    case 3:
      return SaveDialogMode::Delete;
    default:
      return SaveDialogMode::Load;
  }
}

}  // namespace

int32_t saveSvcInit() {
  // Settles interrupted saves in all slots at once. Reading or writing a slot does the same for
  // that slot, so this is not the only chance.
  const int32_t pending = saveRecoverSlots();
  if (pending > 0) QV_LOG_INFO("save: %d slot(s) had a save cut short; each was finished or undone", pending);
  return kSaveOk;
}

int32_t saveSvcShutdown() { return kSaveOk; }

int32_t saveSvcSlotGetParam(int32_t slot, uint8_t* infoOut, const char* mountPoint) {
  (void)mountPoint;
  uint8_t info[kSlotInfoSize];
  switch (saveReadSlot(slot, info)) {
    case SlotState::Usable:
      if (infoOut != nullptr) std::memcpy(infoOut, info, kSlotInfoSize);
      return kSaveOk;
    case SlotState::Damaged:
      // A damaged slot still returns kSaveOk, so the caller has to look at the status as well as
      // the return value.
      if (infoOut != nullptr) slotInfoSetStatus(infoOut, kSlotStatusDamaged);
      return kSaveOk;
    case SlotState::Missing:
      break;
  }
  if (infoOut != nullptr) slotInfoSetStatus(infoOut, kSlotStatusUsable);
  return kSaveErrSlotNotFound;
}

// Nothing to do here or in saveSvcSlotSetParam: saveSvcDataSave writes the slot information
// together with the data.
int32_t saveSvcSlotCreate(int32_t, const void*, const char*) { return kSaveOk; }

int32_t saveSvcSlotSetParam(int32_t, const void*, const char*) { return kSaveOk; }

int32_t sceAppUtilSaveDataDataRemove(int32_t, const void*, int32_t, const char*) {
  QV_LOG_DEBUG("save: sceAppUtilSaveDataDataRemove (a damaged slot is replaced by the next save)");
  return kSaveOk;
}

int32_t saveSvcDataSave(const SaveSlotParam* slotParam, const SaveDataFile* files, int32_t fileCount,
                        const char* mountPoint, uint64_t* requiredSizeOut) {
  (void)mountPoint;
  // Cleared first, so a value other than 0 afterwards means the store was full.
  if (requiredSizeOut != nullptr) *requiredSizeOut = 0;
  if (slotParam == nullptr || files == nullptr || fileCount < 1) {
    QV_LOG_WARN("save: a data save without slot information or file");
    return kSaveErrWriteFailed;
  }
  switch (saveWriteSlot(*slotParam, files[0])) {
    case SaveWrite::Ok:
      return kSaveOk;
    case SaveWrite::NoSpace:
      QV_LOG_WARN("save: not enough space for %u bytes of save data", files[0].size);
      // Widened to 64 bits before adding, so a size near the 32-bit limit cannot wrap. A file of
      // 1000 bytes needs 1000 + 884 = 1884.
      if (requiredSizeOut != nullptr) *requiredSizeOut = uint64_t{files[0].size} + kSlotFileSize;
      return kSaveErrNoSpace;
    case SaveWrite::WriteFailed:
    case SaveWrite::BadRequest:
      break;
  }
  QV_LOG_WARN("save: the save data could not be written");
  return kSaveErrWriteFailed;
}

int32_t saveSvcFinish() { return kSaveOk; }

int32_t sceAppUtilSystemParamGetInt(int32_t, int32_t* valueOut) {
  if (valueOut != nullptr) *valueOut = 0;
  return kSaveOk;
}

// The slot list dialog -----------------------------------------------------------------------------------

void saveSetSlotListHost(const SaveSlotListHost& host) {
  KernelLockGuard lock(KernelLock::SaveDialog);
  g_list = host;
  g_noListReported = false;
}

int32_t sceSaveDataDialogInit(const SaveDialogParam* param) {
  // Without a parameter block the dialog opens as a load.
  const SaveDialogMode mode = modeOf(param != nullptr ? param->displayType : 2);
  SaveSlotListHost list;
  {
    KernelLockGuard lock(KernelLock::SaveDialog);
    g_dialog = DialogState{};
    g_dialog.status = kStatusRunning;
    g_dialog.phase = kPhaseList;
    g_dialog.mode = mode;
    g_dialog.chosenSlot = 0;
    // The host is copied under the lock and called after it is released, so its code does not run
    // while the dialog state is locked.
    list = g_list;
  }
  // A list that cannot be stepped could not end, so open is not even called without a step
  // function.
  const bool open = list.open != nullptr && list.step != nullptr && list.open(mode == SaveDialogMode::Save);
  KernelLockGuard lock(KernelLock::SaveDialog);
  g_dialog.listOpen = open;
  if (!open && !g_noListReported) {
    g_noListReported = true;
    QV_LOG_WARN("save: no slot list can be shown; the save dialog ends as cancelled");
  }
  // Succeeds even without a list; the cancellation shows up at the first saveDialogGetStatus.
  return kSaveOk;
}

int32_t saveDialogGetStatus() {
  bool stepList = false;
  int32_t (*step)() = nullptr;
  {
    KernelLockGuard lock(KernelLock::SaveDialog);
    // Once the list has ended it is not stepped again.
    if (g_dialog.phase != kPhaseList) return g_dialog.status;
    stepList = g_dialog.listOpen;
    step = g_list.step;
  }
  // Without an open list this counts as cancelled, which ends the dialog on this very call.
  const int32_t row = stepList && step != nullptr ? step() : kRowCancelled;
  KernelLockGuard lock(KernelLock::SaveDialog);
  // Checked again because the lock was free during the step: saveDialogGetSubStatus may have ended
  // the dialog for a quit meanwhile.
  if (g_dialog.phase == kPhaseList && row != kRowOpen) {
    // Row 7 becomes slot 6. A cancel (-2), row 0 or a row past the last slot becomes -1.
    g_dialog.chosenSlot = row >= 1 && row <= kSaveSlotCount ? row - 1 : -1;
    g_dialog.phase = kPhaseFinished;
  }
  return g_dialog.status;
}

int32_t saveDialogGetSubStatus() {
  const bool quitting = libWinIsQuitRequested();
  KernelLockGuard lock(KernelLock::SaveDialog);
  if (quitting) {
    // Stored as well as returned, so saveDialogGetStatus stops stepping the list too.
    g_dialog.phase = kPhaseFinished;
    return kPhaseFinished;
  }
  return g_dialog.phase;
}

int32_t saveDialogGetResult(SaveDialogResult* result) {
  DialogState state;
  {
    KernelLockGuard lock(KernelLock::SaveDialog);
    // Works on a copy so that the lock is not held during the slot read from disk below.
    state = g_dialog;
  }
  if (result == nullptr) return kSaveOk;
  const bool cancelled = state.chosenSlot < 0;
  switch (state.mode) {
    case SaveDialogMode::Save:
      result->result = cancelled ? 1 : 0;
      result->button = cancelled ? 2 : 1;
      result->slot = state.chosenSlot;
      if (result->slotInfo != nullptr) result->slotInfo->flag = 1;
      break;
    case SaveDialogMode::Load: {
      result->slot = state.chosenSlot;
      uint8_t info[kSlotInfoSize];
      // A cancelled dialog skips the disk read. info is filled just for a usable slot, which is
      // why the copy below depends on filled.
      const SlotState slot = cancelled ? SlotState::Missing : saveReadSlot(state.chosenSlot, info);
      // A damaged slot is reported like a cancel, with result 1 and button 2, though slot still
      // names the row chosen.
      const bool refused = cancelled || slot == SlotState::Damaged;
      result->result = refused ? 1 : 0;
      result->button = refused ? 2 : 1;
      // An empty slot is chosen but holds nothing: no information to hand over.
      const bool filled = slot == SlotState::Usable;
      if (result->slotInfo != nullptr) {
        result->slotInfo->flag = filled ? 1 : 0;
        if (filled && result->slotInfo->info != nullptr) std::memcpy(result->slotInfo->info, info, kSlotInfoSize);
      }
      break;
    }
    case SaveDialogMode::Delete:
      break;
  }
  return kSaveOk;
}

int32_t saveDialogContinue(const void*) { return kSaveOk; }

int32_t saveDialogClose(const void*) { return kSaveOk; }

int32_t saveDialogTerm() {
  bool wasOpen = false;
  void (*close)() = nullptr;
  {
    KernelLockGuard lock(KernelLock::SaveDialog);
    wasOpen = g_dialog.listOpen;
    // Cleared under the lock before the call, so a second saveDialogTerm does not close the list
    // twice.
    g_dialog.listOpen = false;
    close = g_list.close;
  }
  if (wasOpen && close != nullptr) close();
  return kSaveOk;
}
