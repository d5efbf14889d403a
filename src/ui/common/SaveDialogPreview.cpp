/*
 * Opens the save or load slot list right after the game starts, as chosen by a command-line
 * switch, and carries out the player's choice. Registration wraps the GameStart step; the wrapper
 * runs the former step and then creates a task. That task waits for the windows and their art,
 * opens the list, polls it, and on a choice saves or loads the slot. Mode and progress live in one
 * global record, so there is one preview at a time.
 */
#include "ui/common/SaveDialogPreview.h"

#include <cstring>
#include <vector>

#include "base/Log.h"
#include "database/core/DbCore.h"
#include "database/state/DbSaveImage.h"
#include "runtime/save/SaveDataService.h"
#include "runtime/save/SaveSlots.h"
#include "runtime/save/SlotFile.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTask.h"
#include "ui/common/UiSaveDialog.h"
#include "ui/core/Wnd.h"

namespace {

constexpr int32_t kPreviewTaskKey = 80000;
// After the window tick, before the window update: the list takes its input in between.
constexpr int32_t kPreviewPriority = -2;
constexpr int32_t kWaitFrames = 600;

// Runs from Waiting to Open to Done; Message comes between the last two when a failure text is on
// screen.
enum class Phase { Waiting, Open, Message, Done };

struct Preview {
  SaveDialogMode mode = SaveDialogMode::Save;
  Phase phase = Phase::Waiting;
  int32_t waited = 0;
};

Preview g_preview;
// The step that was registered before this one, called first by gameStart; null if there was none.
SysStepFn g_gameStart = nullptr;

// The player sees the failure as the game's save front end shows it, until closing the message.
void showFailure(bool isSave, int32_t code, uint64_t required) {
  char text[256];
  uiSaveFailureText(isSave, code, required, text, sizeof text);
  // If the message cannot open, the phase stays at the Done that finish() has set and the task
  // simply ends.
  if (uiSaveMessageOpen(text)) g_preview.phase = Phase::Message;
}

void saveSlot(int32_t slot) {
  std::vector<uint8_t> image(dbGetSaveImageSizeForSave());
  if (!dbCoreExists() || !dbCopySaveImageForSave(image.data(), image.size())) {
    QV_LOG_WARN("save dialog preview: no game data to save; slot %d is left as it was", slot);
    return;
  }
  // Slot numbers are stored from 1, so slot 0 is written as 1. These two changes go into the
  // copied image, which is what gets saved.
  dbSetLastSlot(image.data(), static_cast<uint16_t>(slot + 1));
  dbAddSaveCount(image.data(), 1);
  uint8_t info[kSlotInfoSize] = {};
  slotInfoSetText(info, SlotText::Title, "quorvale");
  const char* title = dbImageGetSaveTitle(image.data());
  slotInfoSetText(info, SlotText::Subtitle, title != nullptr && title[0] != '\0' ? title : "Development save");
  slotInfoSetText(info, SlotText::Detail, "Saved from the save dialog switch");
  slotInfoSetText(info, SlotText::IconPath, "app0:/data/icon.png");
  char name[32];
  // Four digits with leading zeros: slot 3 is "data0003.sav".
  std::snprintf(name, sizeof name, "data%04d.sav", slot);
  SaveSlotParam param;
  param.info = info;
  SaveDataFile file;
  file.name = name;
  file.data = image.data();
  file.size = static_cast<uint32_t>(image.size());
  uint64_t required = 0;
  const int32_t result = saveSvcDataSave(&param, &file, 1, "savedata0", &required);
  if (result != kSaveOk) {
    QV_LOG_WARN("save dialog preview: slot %d was not saved (0x%08x)", slot, static_cast<uint32_t>(result));
    showFailure(true, result, required);
    return;
  }
  // The same two changes are repeated without the image only after the save has succeeded, so a
  // failed save does not count.
  dbSetLastSlot(nullptr, static_cast<uint16_t>(slot + 1));
  dbAddSaveCount(nullptr, 1);
  QV_LOG_INFO("save dialog preview: slot %d saved (%s, %zu bytes)", slot, name, image.size());
}

void loadSlot(int32_t slot) {
  uint8_t info[kSlotInfoSize];
  std::vector<uint8_t> image;
  const SlotState state = saveLoadSlot(slot, info, image);
  if (state != SlotState::Usable) {
    QV_LOG_WARN("save dialog preview: slot %d cannot be loaded", slot);
    showFailure(false, state == SlotState::Missing ? kSaveErrSlotNotFound : kSaveErrWriteFailed, 0);
    return;
  }
  if (!dbApplySaveImage(image.data(), image.size(), true)) {
    QV_LOG_WARN("save dialog preview: slot %d holds no usable game image", slot);
    return;
  }
  QV_LOG_INFO("save dialog preview: slot %d loaded (%zu bytes)", slot, image.size());
}

void finish() {
  SaveDialogResult result;
  saveDialogGetResult(&result);
  saveDialogTerm();
  // Must be set before saving or loading, because showFailure may move the phase on to Message and
  // a later Done would cut that message off.
  g_preview.phase = Phase::Done;
  if (result.result != 0 || result.slot < 0) {
    QV_LOG_INFO("save dialog preview: cancelled (result %d, button %d, slot %d)", result.result, result.button,
                result.slot);
    return;
  }
  if (g_preview.mode == SaveDialogMode::Save)
    saveSlot(result.slot);
  else
    loadSlot(result.slot);
}

int previewTask(PruvTaskManager*, int type, PruvTask*) {
  if (type < kPruvTaskRun) return kPruvRunChildren;
  switch (g_preview.phase) {
    case Phase::Waiting: {
      // As the game's own flow opens it: once the window art is registered, which the boot does after
      // the game data is in (the key guide's words); the frames' margins lay the windows out. Data
      // without them opens the list after a while all the same.
      const bool ready = dbCoreExists() && saveDialogUiArtReady();
      // Without the window system the wait has no limit and is not counted. Once it is up, each
      // run without data or art counts, and the list opens on the 600th.
      if (!wndIsInitialised() || (!ready && ++g_preview.waited < kWaitFrames)) return kPruvRunChildren;
      SaveDialogParam param;
      param.displayType = static_cast<int32_t>(g_preview.mode);
      sceSaveDataDialogInit(&param);
      g_preview.phase = Phase::Open;
      QV_LOG_INFO("save dialog preview: the slot list is open for %s",
                  g_preview.mode == SaveDialogMode::Save ? "saving" : "loading");
      return kPruvRunChildren;
    }
    case Phase::Open:
      saveDialogGetStatus();
      if (saveDialogGetSubStatus() == 2) finish();
      // After finish() the phase is Done, which ends the task, or Message, which keeps it alive
      // until the message is closed.
      return g_preview.phase == Phase::Done ? kPruvKill : kPruvRunChildren;
    case Phase::Message:
      if (uiSaveMessagePoll() == 1) return kPruvRunChildren;
      g_preview.phase = Phase::Done;
      return kPruvKill;
    case Phase::Done:
      break;
  }
  return kPruvKill;
}

bool gameStart(const EngineConfig& config) {
  // The former step's result is what this step returns. A preview task that cannot be created is
  // just logged and does not stop the game from starting.
  const bool ok = g_gameStart == nullptr || g_gameStart(config);
  PruvTaskManager* manager = gtfGetManager();
  // Reset at each start, so a second game start in the same process opens the list again.
  g_preview.phase = Phase::Waiting;
  g_preview.waited = 0;
  if (manager == nullptr || gtfWork() == nullptr ||
      manager->CreateTask(gtfWork(), 0, "SaveDialogPreview", kPreviewTaskKey, kPreviewPriority, previewTask,
                          nullptr) == nullptr)
    QV_LOG_WARN("save dialog preview: no task; the slot list is not opened");
  return ok;
}

}  // namespace

bool saveDialogPreviewRegister(const std::string& mode, std::string& error) {
  // An empty mode means the switch was not given: nothing is hooked and this counts as success.
  if (mode.empty()) return true;
  if (mode != "save" && mode != "load") {
    error = "--save-dialog takes save or load, not \"" + mode + "\"";
    return false;
  }
  g_preview.mode = mode == "save" ? SaveDialogMode::Save : SaveDialogMode::Load;
  // Hooks in once. On a second call gameStart would otherwise be stored as its own predecessor and
  // call itself without end; the mode is still updated.
  if (sysGetStep(SysStep::GameStart) != gameStart) {
    g_gameStart = sysGetStep(SysStep::GameStart);
    sysSetStep(SysStep::GameStart, gameStart);
  }
  return true;
}
