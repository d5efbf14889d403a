/*
 * Runs saves, loads and the check for existing saves as jobs that the caller polls. Each poll of a
 * save or load moves a small stage machine at most one stage: slot list, start of work, wait for
 * the worker, message, end. The file work runs on a kernel thread that shares the job with the
 * main thread and reports through its atomic fields. A loaded image reaches the game state only
 * when the result is asked for after the job has ended. A job lives until it is released, which
 * first runs it to its end. The rest turns a slot's binary summary into the detail text and hands
 * that function to the save host.
 */
#include "game/core/SaveJob.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "base/Log.h"
#include "database/core/DbCore.h"
#include "database/state/DbChara.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "runtime/save/SaveDataService.h"
#include "runtime/save/SaveSlots.h"
#include "runtime/save/SlotFile.h"
#include "runtime/settings/Settings.h"
#include "runtime/window/LibWin.h"
#include "sources/kernel/Kernel.h"
#include "ui/common/UiSaveDialog.h"

// Created by the start functions and deleted by saveJobRelease. The plain fields are not locked:
// the main thread fills them before the worker starts and touches the image again only after it
// has seen a result.
struct SaveJob {
  // Written by the worker, read by the main thread: `result` is stored last, so once it is seen the
  // other words the worker wrote are too.
  std::atomic<int32_t> busy{1};
  std::atomic<int32_t> result{kSaveJobNothing};
  std::atomic<int32_t> existsResult{0};
  std::atomic<int32_t> workerState{kSaveWorkerNone};
  std::atomic<int32_t> errorCode{0};
  std::atomic<int32_t> neededSize{0};
  SaveJobApplyFn applyFn = nullptr;
  int32_t thread = -1;  // the kernel thread to wait for before the job goes
  // 0 idle, 1 list open, 2 start the work, 3 wait for the worker, 4 reopen the list, 5 message, 6
  // end.
  int32_t stage = 0;
  // 0 for jobs without a slot list, which makes step return at once; endJob sets it back to 0.
  int32_t mode = 0;
  // `slot` and `chosenSlot` count from 0 and `slotNumber` from 1, so the first row is slot 0 and
  // number 1.
  int32_t slot = -1;
  int32_t chosenSlot = -1;
  int32_t slotNumber = 0;
  int32_t lastMessage = 0;
  // Keeps repeated calls of saveJobGetResult from applying the same image twice.
  bool applied = false;
  bool worked = false;  // the worker ran to a result
  // The save worker passes a pointer to this record, so it lives in the job and not on the main
  // thread's stack.
  uint8_t info[kSlotInfoSize] = {};
  bool holdsNotices = false;
  bool showsMessage = false;  // a failure message waits for the player (stage 5)
  // Sized once by startListJob. The load worker takes this size as the exact length a valid file
  // must have.
  std::vector<uint8_t> image;
};

namespace {

constexpr int32_t kWorkerPriority = 162;
constexpr int32_t kWorkerStack = 0x8000;
constexpr int32_t kWorkerAffinity = 0x70000;
constexpr int32_t kListFocusLatest = 6;
constexpr int32_t kListFocusFirst = 0;
constexpr uint32_t kReleaseSleepMicros = 100;
constexpr size_t kVoiceLanguageOffset = dbimg::kSettings + 8;

// ---- The slot list ----------------------------------------------------------------------------------

bool openList(int32_t mode, int32_t focus) {
  (void)focus;  // the list puts its cursor on the latest save by itself
  SaveDialogParam param;
  param.displayType = mode;
  return sceSaveDataDialogInit(&param) == kSaveOk;
}

// Records the message and logs it; nothing appears on screen. Failures the player has to see also
// go through showFailure.
void showMessage(SaveJob* job, int32_t message) {
  job->lastMessage = message;
  if (message == kSaveMsgErrorCode)
    QV_LOG_WARN("save: the work on slot %d failed (0x%08x)", job->chosenSlot,
                static_cast<uint32_t>(job->errorCode.load()));
  else if (message == kSaveMsgNoRoom)
    QV_LOG_WARN("save: the store lacks %d bytes for slot %d", job->neededSize.load(), job->chosenSlot);
  else
    QV_LOG_INFO("save: slot list message %d (slot %d)", message, job->chosenSlot);
}

// A failed save or load is shown to the player, who closes the message before the job ends.
void showFailure(SaveJob* job) {
  char text[256];
  uiSaveFailureText(job->mode == kSaveJobModeSave, job->errorCode.load(),
                    static_cast<uint64_t>(job->neededSize.load()), text, sizeof text);
  // If the message cannot be opened the flag stays false, and stage 5 goes on without waiting for
  // the player.
  job->showsMessage = uiSaveMessageOpen(text);
}

// Clearing the flag first makes a second call do nothing, so stage 5 and saveJobRelease can both
// call it.
void closeFailure(SaveJob* job) {
  if (!job->showsMessage) return;
  job->showsMessage = false;
  uiSaveMessageClose();
}

void holdNotices(SaveJob* job, bool hold) {
  // Passes on changes only. endJob and saveJobRelease both let go of the notices, but the database
  // hears of it once.
  if (job->holdsNotices == hold) return;
  job->holdsNotices = hold;
  dbHoldMissionNotice(hold);
}

// ---- Workers ----------------------------------------------------------------------------------------

void finishWorker(SaveJob* job, int32_t code, int32_t state) {
  // Code 0 means success, any other value failure. Stage 3 chooses its branch by this code, so it
  // must be in place before `result`.
  job->errorCode.store(code);
  job->workerState.store(state);
  // Last: the main thread may act on the job as soon as it sees the result.
  job->result.store(code == 0 ? kSaveJobDone : kSaveJobFailed);
}

// The thread's argument block holds the job's address, not the job itself, so the pointer is
// copied out of the bytes.
SaveJob* jobOf(void* argBlock) {
  SaveJob* job = nullptr;
  std::memcpy(&job, argBlock, sizeof job);
  return job;
}

// Call this after the slot number and save count have gone into the image, because the summary is
// made from the image as it will be written.
void fillSlotRecord(SaveJob* job) {
  uint8_t* info = job->info;
  std::memset(info, 0, kSlotInfoSize);
  slotInfoSetText(info, SlotText::Title, kSaveJobTitle);
  // Stored as the game keeps it; the slot reader puts it into the current text language.
  const char* name = dbImageGetSaveTitle(job->image.data());
  slotInfoSetText(info, SlotText::Subtitle, name != nullptr ? name : "");
  uint8_t summary[kSaveSummarySize];
  saveDataMakeSummary(job->image.data(), summary);
  // The summary is binary and starts with a zero word, so it is copied as bytes; a copy as text
  // would end at the first zero.
  std::memcpy(info + slotTextField(SlotText::Detail).offset, summary, sizeof summary);
  slotInfoSetText(info, SlotText::IconPath, kSaveIconPath);
}

int32_t saveWorker(uint32_t, void* argBlock) {
  SaveJob* job = jobOf(argBlock);
  job->workerState.store(kSaveWorkerWorking);
  char name[32];
  // Four digits with leading zeros: slot 7 is written as data0007.sav.
  std::snprintf(name, sizeof name, "%s%04d%s", "data", job->slot, ".sav");
  // A broken slot is replaced whole by the write below; its old files go first.
  if (saveReadSlot(job->slot, nullptr) == SlotState::Damaged) {
    const int32_t removed = sceAppUtilSaveDataDataRemove(job->slot, nullptr, 0, "savedata0");
    // When the old files cannot be removed nothing is written, and the removal's code becomes the
    // job's error.
    if (removed != kSaveOk) {
      finishWorker(job, removed, kSaveWorkerFinished);
      return 0;
    }
  }
  SaveSlotParam param;
  param.slotId = job->slot;
  param.info = job->info;
  SaveDataFile file;
  file.name = name;
  file.data = job->image.data();
  file.size = static_cast<uint32_t>(job->image.size());
  uint64_t needed = 0;
  const int32_t code = saveSvcDataSave(&param, &file, 1, "savedata0", &needed);
  // The 64-bit size is capped to fit the signed field: 3,000,000,000 is stored as 2,147,483,647.
  // It is stored before finishWorker, since stage 3 reads it as soon as it sees the result.
  job->neededSize.store(needed > 0x7fffffffu ? 0x7fffffff : static_cast<int32_t>(needed));
  finishWorker(job, code, kSaveWorkerFinished);
  return 0;
}

int32_t loadWorker(uint32_t, void* argBlock) {
  SaveJob* job = jobOf(argBlock);
  job->workerState.store(kSaveWorkerWorking);
  // Read into a separate buffer, so that the job's image is overwritten only by a file of the
  // right length.
  std::vector<uint8_t> data;
  const SlotState state = saveLoadSlot(job->slot, nullptr, data);
  int32_t code = 0;
  if (state != SlotState::Usable) {
    // A damaged slot shares the code for a failed write; only the log line tells the two apart.
    code = state == SlotState::Missing ? kSaveErrSlotNotFound : kSaveErrWriteFailed;
    QV_LOG_WARN("save: slot %d cannot be read (%s)", job->slot, state == SlotState::Missing ? "missing" : "damaged");
  } else if (data.size() != job->image.size()) {
    // A short or long file is not an image of this game; the byte count read is the code.
    code = data.size() == 0 ? kSaveErrWriteFailed : static_cast<int32_t>(data.size() & 0x7fffffff);
    QV_LOG_WARN("save: slot %d holds %zu bytes, not an image of %zu", job->slot, data.size(), job->image.size());
  } else {
    std::memcpy(job->image.data(), data.data(), data.size());
  }
  // saveJobGetResult applies the image only in the Loaded state, so a save or a failed load is
  // never applied.
  finishWorker(job, code, code == 0 ? kSaveWorkerLoaded : kSaveWorkerFinished);
  return 0;
}

// Looks for the first slot that is not missing. Finding none is an answer, not a failure: `result`
// is Done either way, and `existsResult` and the error code tell the cases apart.
int32_t existWorker(uint32_t, void* argBlock) {
  SaveJob* job = jobOf(argBlock);
  job->workerState.store(kSaveWorkerWorking);
  job->existsResult.store(0);
  int32_t code = kSaveErrSlotNotFound;
  for (int32_t slot = 0; slot < kSaveSlotCount; ++slot) {
    // A damaged slot still shows in the list: the player may overwrite it.
    if (saveReadSlot(slot, nullptr) != SlotState::Missing) {
      job->existsResult.store(kSaveJobDone);
      code = 0;
      break;
    }
  }
  job->errorCode.store(code);
  job->workerState.store(kSaveWorkerFinished);
  job->result.store(kSaveJobDone);
  // There is no stage machine behind this job, so the worker ends it itself. `busy` goes last
  // because the getters look at it before they read the answer.
  job->busy.store(0);
  return 0;
}

bool startWorker(SaveJob* job, const char* name, KernelThreadEntryFn entry) {
  // A job has one thread at a time. waitWorker resets the field, which lets a retry start another.
  if (job->thread >= 0) return false;
  const int32_t thread = kernelCreateThread(name, entry, kWorkerPriority, kWorkerStack, 0, kWorkerAffinity, nullptr);
  if (thread < 0) return false;
  job->thread = thread;
  SaveJob* arg = job;
  if (kernelStartThread(thread, sizeof arg, &arg) < 0) {
    job->thread = -1;
    return false;
  }
  return true;
}

void waitWorker(SaveJob* job) {
  if (job->thread < 0) return;
  // The worker touches nothing of the job after its last word, so the wait is bounded: a slot that
  // ended and was taken by another thread in between must not hold the frame.
  const uint32_t timeout = 1000000;
  kernelWaitThreadEnd(job->thread, nullptr, &timeout);
  job->thread = -1;
}

// ---- Dialog step ------------------------------------------------------------------------------------

void endJob(SaveJob* job) {
  saveDialogTerm();
  job->busy.store(0);
  // With mode and stage at 0 later polls pass straight through step, and the job's result stays as
  // it was.
  job->mode = 0;
  holdNotices(job, false);
  job->stage = 0;
}

void beginWork(SaveJob* job) {
  job->slot = job->chosenSlot;
  job->slotNumber = job->chosenSlot + 1;
  // Cleared before the worker starts; a result left from an earlier try would make stage 3 go on
  // at once.
  job->result.store(kSaveJobNothing);
  if (job->mode == kSaveJobModeSave) {
    // Copied here rather than on the worker: the frame goes on changing the live state.
    if (!dbCopySaveImageForSave(job->image.data(), job->image.size())) {
      QV_LOG_WARN("save: no game state to save");
      // No worker runs in this case. The fields are set as a failed worker would set them, and
      // stage 3 then reports it like any other failure.
      job->errorCode.store(kSaveErrWriteFailed);
      job->workerState.store(kSaveWorkerFinished);
      job->result.store(kSaveJobFailed);
      job->stage = 3;
      return;
    }
    // These two changes go into the copy only. Stage 3 repeats them without an image once the file
    // is written, so a failed save is not counted there.
    dbSetLastSlot(job->image.data(), static_cast<uint16_t>(job->slotNumber));
    dbAddSaveCount(job->image.data(), 1);
    fillSlotRecord(job);
  }
  // Set before the thread starts, so on its own it does not mean success; stage 5 also checks for
  // a Done result.
  job->worked = true;
  showMessage(job, kSaveMsgWorking);
  const bool started = job->mode == kSaveJobModeSave ? startWorker(job, "game save", saveWorker)
                                                      : startWorker(job, "game load", loadWorker);
  if (!started) {
    QV_LOG_WARN("save: no worker thread for slot %d", job->chosenSlot);
    // Without a thread nobody would store a result and stage 3 would wait forever, so the failure
    // is recorded here.
    job->errorCode.store(kSaveErrWriteFailed);
    job->workerState.store(kSaveWorkerFinished);
    job->result.store(kSaveJobFailed);
  }
  job->stage = 3;
}

void writeLastVoice(const SaveJob* job) {
  // The value comes from the saved or loaded image, and anything above 1 is stored as 1: a 3
  // becomes "1".
  const uint32_t voice = dbImageGetU32(job->image.data(), kVoiceLanguageOffset);
  wchar_t text[16];
  std::swprintf(text, 16, L"%d", static_cast<int>(voice > 1 ? 1 : voice));
  if (!iniSetConfigValue(L"SYSTEM", L"LastVoice", text)) QV_LOG_WARN("save: the last voice language was not stored");
}

// Runs one stage and returns; a stage that is still waiting leaves the job unchanged for the next
// poll. Stage changes take effect on the next call, so even a cancelled list needs one more poll
// to end.
void step(SaveJob* job) {
  if (job == nullptr || job->mode == 0 || job->stage == 0) return;
  switch (job->stage) {
    case 1: {  // the list
      saveDialogGetStatus();
      if (saveDialogGetSubStatus() != 2) return;
      uint8_t info[kSlotInfoSize] = {};
      SaveDialogSlotInfo slotInfo;
      slotInfo.info = info;
      SaveDialogResult result;
      result.slotInfo = &slotInfo;
      saveDialogGetResult(&result);
      const bool validSlot = result.slot >= 0 && result.slot < kSaveSlotCount;
      // A list ended by the program quitting reports its starting row as chosen: never save or load
      // on that.
      const bool quitting = libWinIsQuitRequested();
      // `result` keeps kSaveJobNothing here, so a cancelled job ends without a failure. For a
      // load, a nonzero list result is not caught here but gets the empty-slot message further
      // down.
      if (!validSlot || quitting || (result.result != 0 && job->mode == kSaveJobModeSave)) {
        job->workerState.store(kSaveWorkerFinished);
        job->stage = 6;
        break;
      }
      job->chosenSlot = result.slot;
      const SlotState slot = saveReadSlot(job->chosenSlot, nullptr);
      if (job->mode == kSaveJobModeSave) {
        // The list has asked before overwriting a used slot; its row is the yes.
        showMessage(job, slot == SlotState::Missing ? kSaveMsgConfirm : kSaveMsgConfirmOverwrite);
        job->stage = 2;
      } else if (slot == SlotState::Damaged) {
        // Stage 5 shows nothing in this case, since showFailure was not called; the message is
        // only recorded and logged.
        showMessage(job, kSaveMsgBroken);
        job->workerState.store(kSaveWorkerFinished);
        job->stage = 5;
      } else if (slot == SlotState::Missing || result.result != 0) {
        showMessage(job, kSaveMsgEmptySlot);
        job->workerState.store(kSaveWorkerFinished);
        job->stage = 5;
      } else {
        showMessage(job, kSaveMsgConfirm);
        job->stage = 2;
      }
      break;
    }
    case 2:  // confirmed
      beginWork(job);
      break;
    case 3: {  // working
      const int32_t result = job->result.load();
      if (result == kSaveJobNothing) return;
      // Waits for the thread before any branch, so that the thread field is free when a retry
      // comes back to stage 2.
      waitWorker(job);
      const int32_t code = job->errorCode.load();
      if (code == 0) {
        QV_LOG_INFO("save: slot %d %s", job->slot, job->mode == kSaveJobModeSave ? "saved" : "read");
        if (job->mode == kSaveJobModeSave) {
          QV_LOG_INFO("save: slot %d written", job->slotNumber);
          dbSetLastSlot(nullptr, static_cast<uint16_t>(job->slotNumber));
          dbAddSaveCount(nullptr, 1);
        }
        showMessage(job, kSaveMsgFinished);
        job->stage = 5;
      } else if (code == kSaveErrNoSpace) {
        showMessage(job, kSaveMsgNoRoom);
        showFailure(job);
        // Replaces the worker's Failed, so the caller can tell a full store from other errors.
        job->result.store(kSaveJobNoRoom);
        job->stage = 5;
      } else if (code == kSaveErrStoreFullRetry) {
        showMessage(job, kSaveMsgRetryableFull);
        // Puts the job back to its state before the work. The player chooses again, and a save
        // copies the game state afresh.
        job->workerState.store(kSaveWorkerRequested);
        job->result.store(kSaveJobNothing);
        job->stage = 4;
      } else {
        showMessage(job, kSaveMsgErrorCode);
        showFailure(job);
        job->stage = 5;
      }
      break;
    }
    case 4:
      // The old dialog is closed before a new one is opened. If that fails the job ends with
      // kSaveJobNothing.
      saveDialogTerm();
      if (!openList(job->mode, kListFocusFirst)) {
        job->stage = 6;
        break;
      }
      job->stage = 1;
      break;
    case 5:
      if (job->showsMessage) {
        // A program that is quitting does not wait for the player.
        if (!libWinIsQuitRequested() && uiSaveMessagePoll() == 1) return;
        closeFailure(job);
      }
      // Applies to saves and loads alike, but not when the work failed or the list was cancelled.
      if (job->worked && job->result.load() == kSaveJobDone) writeLastVoice(job);
      job->stage = 6;
      break;
    case 6:
      endJob(job);
      break;
    default:
      job->stage = 6;
      break;
  }
}

// Returns null when memory runs out or the list does not open. Mode and stage are set only after
// the list is open, so a job returned here is ready to be polled.
SaveJob* startListJob(int32_t mode, SaveJobApplyFn apply) {
  SaveJob* job = new (std::nothrow) SaveJob;
  if (job == nullptr) return nullptr;
  job->image.resize(kDbSaveImageSize);
  job->applyFn = apply;
  job->workerState.store(kSaveWorkerRequested);
  if (!openList(mode, kListFocusLatest)) {
    job->workerState.store(kSaveWorkerFinished);
    delete job;
    return nullptr;
  }
  job->mode = mode;
  job->stage = 1;
  holdNotices(job, true);
  QV_LOG_INFO("save: the slot list is open for %s", mode == kSaveJobModeSave ? "saving" : "loading");
  return job;
}

// A job that is over from the start: no thread, no list, result Done. The caller must still
// release it.
SaveJob* doneJob() {
  SaveJob* job = new (std::nothrow) SaveJob;
  if (job == nullptr) return nullptr;
  job->workerState.store(kSaveWorkerFinished);
  job->result.store(kSaveJobDone);
  job->busy.store(0);
  return job;
}

bool applyToGameState(int32_t, const uint8_t* image, size_t size) { return dbApplySaveImage(image, size, true); }

// ---- Detail text ------------------------------------------------------------------------------------

uint32_t getU32(const uint8_t* p, size_t offset) {
  // Reads the lowest byte first and byte by byte, so the offset need not be aligned: 2C 01 00 00
  // gives 300.
  return static_cast<uint32_t>(p[offset]) | static_cast<uint32_t>(p[offset + 1]) << 8 |
         static_cast<uint32_t>(p[offset + 2]) << 16 | static_cast<uint32_t>(p[offset + 3]) << 24;
}
uint16_t getU16(const uint8_t* p, size_t offset) {
  return static_cast<uint16_t>(p[offset] | p[offset + 1] << 8);
}

// An empty table text counts as missing, so the fallback appears instead of a blank.
const char* systemText(int32_t id, const char* fallback) {
  const char* s = dbGetStrSystem(id);
  return s != nullptr && s[0] != '\0' ? s : fallback;
}

// The table's numeric directives (%d, %u, %i with flags and width) take the values in turn; "%%" is
// a percent sign and anything else stays as it stands. Table texts are data, never a printf format.
void formatNumbers(const char* pattern, const uint32_t* values, int count, char* out, size_t size) {
  size_t len = 0;
  int next = 0;
  auto put = [&](char c) {
    // Keeps one byte for the terminator and drops what does not fit. The terminator is written
    // regardless, so `size` must be at least 1.
    if (len + 1 < size) out[len++] = c;
  };
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (*p != '%') {
      put(*p);
      continue;
    }
    if (p[1] == '%') {
      put('%');
      ++p;
      continue;
    }
    const char* q = p + 1;
    // Only the zero flag has an effect; the other flags are skipped over. "%02d" with 7 gives
    // "07".
    bool zero = false;
    while (*q == '0' || *q == '-' || *q == '+' || *q == ' ') zero |= *q++ == '0';
    // Digits are taken until the width reaches 20, so a long run in a table text cannot overflow
    // the number.
    int width = 0;
    while (*q >= '0' && *q <= '9' && width < 20) width = width * 10 + (*q++ - '0');
    // A directive with no value left is copied as plain text. Values are printed unsigned, even
    // for %d.
    if ((*q == 'd' || *q == 'u' || *q == 'i') && next < count) {
      char digits[24];
      std::snprintf(digits, sizeof digits, zero ? "%0*u" : "%*u", width, values[next++]);
      for (const char* d = digits; *d != '\0'; ++d) put(*d);
      // `p` now stands on the conversion letter, and the loop's own step moves past it.
      p = q;
    } else {
      // Only the percent sign is copied here; the characters after it pass through the loop as
      // ordinary text.
      put(*p);
    }
  }
  out[len] = '\0';
}

// `text` must already be terminated. The line break is added only between lines, and a line that
// does not fit is cut.
void appendLine(char* text, size_t size, const char* line) {
  size_t len = std::strlen(text);
  if (len > 0 && len + 1 < size) {
    text[len++] = '\n';
    text[len] = '\0';
  }
  for (const char* p = line; *p != '\0' && len + 1 < size; ++p) text[len++] = *p;
  text[len] = '\0';
}

void placeLine(const uint8_t* summary, char* out, size_t size) {
  // The kind picks both the pattern and the table its name comes from; each table has its own
  // 16-bit number in the summary.
  const uint32_t kind = getU32(summary, 20);
  const char* name = nullptr;
  int32_t format = 0;
  switch (kind) {
    case 3:
      std::snprintf(out, size, "%s", systemText(28, "World map"));
      return;
    case 11:
      std::snprintf(out, size, "%s", systemText(441, "Chapter end"));
      return;
    case 4:
      format = 30;
      name = dbAreaGetName(dbSearchArea(getU16(summary, 24)));
      break;
    case 5: {
      format = 31;
      const DbTownRecord* town = dbSearchTown(getU16(summary, 26));
      name = town != nullptr ? dbGetStrTown(static_cast<int32_t>(dbTownGetName(town))) : nullptr;
      break;
    }
    // No name is looked up for this kind, so the pattern is filled with text 35 below.
    case 6:
      format = 32;
      break;
    case 7:
      format = 33;
      name = dbDungeonGetName(dbSearchDungeon(getU16(summary, 30)));
      break;
    default:
      std::snprintf(out, size, "%s", systemText(34, "Unknown place"));
      return;
  }
  if (name == nullptr || name[0] == '\0') name = systemText(35, "Unknown place");
  dbFormatTextPattern(systemText(format, "%s"), name, out, size);
}

}  // namespace

// ---- Jobs -------------------------------------------------------------------------------------------

SaveJob* saveJobStartSave() { return startListJob(kSaveJobModeSave, nullptr); }

SaveJob* saveJobStartLoad(SaveJobApplyFn apply) {
  // A load without a function of its own goes into the live game state.
  return startListJob(kSaveJobModeLoad, apply != nullptr ? apply : applyToGameState);
}

SaveJob* saveJobStartExistCheck() {
  SaveJob* job = new (std::nothrow) SaveJob;
  if (job == nullptr) return nullptr;
  job->workerState.store(kSaveWorkerRequested);
  if (!startWorker(job, "game save exist", existWorker)) {
    QV_LOG_WARN("save: no thread for the save check");
    delete job;
    return nullptr;
  }
  return job;
}

SaveJob* saveJobStartFreeSpaceCheck() { return doneJob(); }

SaveJob* saveJobStartDelete() { return doneJob(); }

// Polling is what drives a save or load, so the caller must keep calling this or saveJobGetResult
// until the job ends.
bool saveJobIsBusy(SaveJob* job) {
  if (job == nullptr) return false;
  step(job);
  return job->busy.load() != 0;
}

int32_t saveJobGetResult(SaveJob* job) {
  if (job == nullptr) return kSaveJobFailed;
  step(job);
  if (job->busy.load() != 0) return kSaveJobNothing;
  int32_t result = job->result.load();
  if (job->applyFn != nullptr && !job->applied && result == kSaveJobDone &&
      job->workerState.load() == kSaveWorkerLoaded) {
    // Set before the call, so a refused image is not tried again; the refusal is stored as Failed,
    // and later calls return that.
    job->applied = true;
    if (!job->applyFn(1, job->image.data(), job->image.size())) {
      QV_LOG_WARN("save: the image of slot %d was refused; the game state is unchanged", job->slot);
      job->result.store(kSaveJobFailed);
      result = kSaveJobFailed;
    } else {
      QV_LOG_INFO("save: slot %d loaded into the game", job->slot);
    }
  }
  return result;
}

bool saveJobRelease(SaveJob* job) {
  if (job == nullptr) return false;
  // The steps below run without frames: no player can close a message then.
  closeFailure(job);
  // Blocks until the job has ended, because a running worker still writes into the memory deleted
  // below.
  while (job->busy.load() != 0) {
    step(job);
    if (job->busy.load() != 0) kernelDelayThread(kReleaseSleepMicros);
  }
  // Stage 3 has already waited for the thread of a save or load; this wait is for the existence
  // check, which has no stages.
  waitWorker(job);
  holdNotices(job, false);
  delete job;
  return true;
}

int32_t saveJobGetExistsResult(const SaveJob* job) {
  return job != nullptr && job->busy.load() == 0 ? job->existsResult.load() : 0;
}
// Either 0 or 1; there are no steps in between.
float saveJobGetProgress(const SaveJob* job) { return job != nullptr && job->busy.load() == 0 ? 1.0f : 0.0f; }
int32_t saveJobGetErrorCode(const SaveJob* job) { return job != nullptr ? job->errorCode.load() : 0; }
int32_t saveJobGetNeededSize(const SaveJob* job) { return job != nullptr ? job->neededSize.load() : 0; }
int32_t saveJobGetChosenSlot(const SaveJob* job) { return job != nullptr ? job->chosenSlot : -1; }
int32_t saveJobGetWorkerState(const SaveJob* job) { return job != nullptr ? job->workerState.load() : 0; }
int32_t saveJobGetLastMessage(const SaveJob* job) { return job != nullptr ? job->lastMessage : 0; }

// ---- Summary and detail -----------------------------------------------------------------------------

bool saveDataMakeDetail(const uint8_t* summary, char* text, size_t size) {
  if (text == nullptr || size == 0) return false;
  // Emptied first, so a refused summary leaves an empty text and not old content.
  text[0] = '\0';
  // A stored summary comes from a file: the zero word and the slot number tell it from older text.
  if (summary == nullptr || getU32(summary, 0) != 0) return false;
  // The summary must hold at least 48 bytes, as the last value read below starts at offset 44.
  const uint32_t slotNumber = getU32(summary, 4);
  if (slotNumber < 1 || slotNumber > static_cast<uint32_t>(kSaveSlotCount)) return false;
  char line[256];
  formatNumbers(systemText(41, "FILE %02d"), &slotNumber, 1, line, sizeof line);
  appendLine(text, size, line);
  // The name and level line is left out unless byte 8 is zero and byte 9 is not.
  if (summary[8] == 0 && summary[9] != 0) {
    const char* name = dbCharaGetName(dbSearchCharaPlayer(static_cast<int32_t>(getU32(summary, 12))));
    const uint32_t level = getU32(summary, 16);
    char levelText[64];
    formatNumbers(systemText(40, "Lv %d"), &level, 1, levelText, sizeof levelText);
    std::snprintf(line, sizeof line, "%s %s", name != nullptr ? name : "", levelText);
    appendLine(text, size, line);
  }
  placeLine(summary, line, sizeof line);
  appendLine(text, size, line);
  if (const uint32_t clears = getU32(summary, 32); clears != 0) {
    formatNumbers(systemText(36, "Cleared %d"), &clears, 1, line, sizeof line);
    appendLine(text, size, line);
  }
  // With the fallback pattern, the values 12, 5 and 9 print as 12:05:09.
  const uint32_t time[3] = {getU32(summary, 36), getU32(summary, 40), getU32(summary, 44)};
  formatNumbers(systemText(37, "%d:%02d:%02d"), time, 3, line, sizeof line);
  appendLine(text, size, line);
  return true;
}

// ---- The overwrite question ---------------------------------------------------------------------------

void saveSlotConfirmOpen() { uiSaveConfirmOpen(); }
int32_t saveSlotConfirmPoll() { return uiSaveConfirmPoll(); }
void saveSlotConfirmClose() { uiSaveConfirmClose(); }
bool saveSlotConfirmIsOpen() { return uiSaveConfirmIsOpen(); }

void saveJobRegister() {
  // The current host is read, changed in one member and written back, so its other members are
  // kept.
  SaveHost host = saveGetHost();
  host.makeDetail = saveDataMakeDetail;
  saveSetHost(host);
}
