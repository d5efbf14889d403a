/*
 * Shows a yes/no save prompt as a window whose behaviour sits in two function pointers: the input
 * step, run on input messages, and the draw step, run on draw messages. A start call opens the
 * window and hands it to a task; on each run the task passes input to the window, then asks
 * command 0 whether the prompt is over. The input step moves from asking to waiting on a save job,
 * and back to asking unless the job reports done. When the prompt is over, the task destroys the
 * window and sends the game to the title or on to the next decision. The kind reaches a new window
 * through a file-level variable, so it must be set before the window is created.
 */
#include "game/world/GameEnding.h"

#include <cstring>

#include "base/Log.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/core/GameSceneFlow.h"
#include "game/core/SaveJob.h"
#include "game/event/AdvMoviePlayer.h"
#include "graphics/effect/ScreenFade.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "ui/common/UiBelt.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

struct PromptKindInfo {
  const char* taskName;
  const char* dataTag;
  const char* questionName;
  int32_t questionText;
  int32_t sceneMode;
};

// The row order is fixed by infoOf: row 0 is the ending, row 1 the chapter save.
constexpr PromptKindInfo kPromptInfo[2] = {
    {"gameEnding", "GameEndingData", "CheckedClearSave", 17, kGameSceneEnding},
    {"gameChapSave", "GameChapSaveData", "CheckedChapSave", 440, kGameSceneChapterSave},
};
constexpr int32_t kPromptYesText = 19;
constexpr int32_t kPromptNoText = 20;
constexpr int32_t kPromptRowColour = 7;

// Each kind other than Ending takes row 1, so a new kind needs both a row and a change here.
const PromptKindInfo& infoOf(GamePromptKind kind) { return kPromptInfo[kind == GamePromptKind::Ending ? 0 : 1]; }

// The window most recently opened by gamePromptOpen. Those that clear it compare first, so an
// older window going away does not wipe the pointer to a newer one.
WndObject* g_promptWindow = nullptr;
// The kind the next created window takes (window creation cannot carry it).
GamePromptKind g_creatingKind = GamePromptKind::Ending;

// A missing text becomes an empty string, so the callers can pass the result on without a null
// check.
const char* systemText(int32_t id) {
  const char* s = dbGetStrSystem(id);
  return s != nullptr ? s : "";
}

// A non-null pointer is not enough, since the dialog can die while d still points to it.
bool questionOpen(const GamePromptData* d) { return d->dialog != nullptr && wndIsAlive(d->dialog); }

// On failure d->dialog stays null, which makes askStep try again on its next call.
void openQuestion(GamePromptData* d) {
  const PromptKindInfo& info = infoOf(d->kind);
  d->dialog = uiBeltWindowCreate(info.questionName, systemText(info.questionText), 0.5f);
  if (d->dialog == nullptr) {
    QV_LOG_WARN("%s: the question cannot be opened", info.taskName);
    return;
  }
  wndSetFrameColour(d->dialog, 0.15f, 0.15f, 0.15f, 0.7f);
  d->choices = uiAttachBeltSelect(d->dialog);
  if (d->choices == nullptr) return;
  // The same two rows are used each time the question reopens, so they are blanked before they are
  // filled again.
  for (WndTextLine& row : d->rows) row = WndTextLine{};
  // The answer travels in the row's user pointer. askStep reads back 1 or 2 from the selected row
  // and so does not depend on the row order.
  wndAddLineText(d->choices, &d->rows[0], systemText(kPromptYesText), kPromptRowColour,
                 reinterpret_cast<void*>(static_cast<intptr_t>(kGamePromptYes)));
  wndAddLineText(d->choices, &d->rows[1], systemText(kPromptNoText), kPromptRowColour,
                 reinterpret_cast<void*>(static_cast<intptr_t>(kGamePromptNo)));
}

// Both pointers are cleared even if the dialog is already dead, so a second call does nothing. The
// choice list is given up together with its dialog.
void closeQuestion(GamePromptData* d) {
  if (questionOpen(d)) wndClose(d->dialog);
  d->dialog = nullptr;
  d->choices = nullptr;
}

void waitStep(WndObject* win, GamePromptData* d);

// A call that finds no open question only opens one and returns, so a press in that same step is
// not taken as an answer. Otherwise the dialog gets its input first, and the selection is read
// after it.
void askStep(WndObject*, GamePromptData* d) {
  if (!questionOpen(d)) {
    openQuestion(d);
    return;
  }
  wndInput(d->dialog, nullptr);
  const PadState* pad = padGet(0);
  if (pad == nullptr || padGetTrigger(pad, padDecideMask) == 0 || d->choices == nullptr || !wndIsAlive(d->choices))
    return;
  const auto value = static_cast<int32_t>(reinterpret_cast<intptr_t>(wndGetLineUser(d->choices, wndListGetSelection(d->choices))));
  const char* name = infoOf(d->kind).taskName;
  if (value == kGamePromptNo) {
    QV_LOG_INFO("%s: no save", name);
    wndPlaySystemSound(0);
    // The question goes before the save job starts. If no job comes back it is opened again at
    // once, and the input step is still askStep.
    closeQuestion(d);
    d->finished = 1;
  } else if (value == kGamePromptYes) {
    wndPlaySystemSound(0);
    closeQuestion(d);
    d->job = saveJobStartSave();
    if (d->job != nullptr) {
      QV_LOG_INFO("%s: the slot list opens", name);
      d->inputStep = waitStep;
    } else {
      QV_LOG_WARN("%s: the slot list cannot open; asking again", name);
      openQuestion(d);
    }
  }
}

// Polls the save job without blocking. The result has to be read before the job is released, and
// d->job is nulled so that destroyed does not release it a second time. A result other than
// kSaveJobDone leads back to the question.
void waitStep(WndObject*, GamePromptData* d) {
  if (saveJobIsBusy(d->job)) return;
  const int32_t result = saveJobGetResult(d->job);
  saveJobRelease(d->job);
  d->job = nullptr;
  const char* name = infoOf(d->kind).taskName;
  if (result == kSaveJobDone) {
    QV_LOG_INFO("%s: saved", name);
    if (d->kind == GamePromptKind::Ending) wndPlaySystemSound(0);
    closeQuestion(d);
    d->finished = 1;
    return;
  }
  QV_LOG_INFO("%s: not saved (result %d); asking again", name, result);
  openQuestion(d);
  d->inputStep = askStep;
}

// The draw step for the times when no movie plays.
void noStep(WndObject*, GamePromptData*) {}

constexpr int32_t kPromptEndingMovie = 1;  // the movie kind of the ending
constexpr float kPromptMovieFadeSeconds = 0.3f;
constexpr uint32_t kPromptMovieSkipButton = 0x8;

// A press only asks the player to fade or stop. The steps stay as they are until movieDrawStep
// sees that the movie has ended.
void movieInputStep(WndObject*, GamePromptData* d) {
  const PadState* pad = padGet(0);
  if (pad == nullptr || padGetTrigger(pad, padDecideMask | padCancelMask | kPromptMovieSkipButton) == 0) return;
  advMoviePlayerFadeOrStop(d->movie, true, kPromptMovieFadeSeconds);
}

// While advMovieUpdate returns true the movie is still running. Afterwards both steps are switched
// together, and askStep opens the question on the next input message.
void movieDrawStep(WndObject*, GamePromptData* d) {
  if (advMovieUpdate(d->movie, 0.0f, 1.0f, 1.0f)) return;
  QV_LOG_INFO("%s: the movie is over", infoOf(d->kind).taskName);
  d->inputStep = askStep;
  d->drawStep = noStep;
}

// Gives null for a null or dead window, and also for one whose data could not be allocated;
// callers need no separate check for these cases.
GamePromptData* dataOf(WndObject* win) {
  return win != nullptr && wndIsAlive(win) ? static_cast<GamePromptData*>(wndGetUserData(win)) : nullptr;
}

// Builds the window's data during creation, taking the kind from g_creatingKind. If the allocation
// fails, the user data is left unset and dataOf returns null from then on.
void created(WndObject* win) {
  wndSetFont(win, 0, 0, 0);
  wndSetKerning(win, true);
  wndSetEdging(win, true);
  wndSetTextClip(win, false);
  wndSetLetterInterval(win, 0);
  wndSetLetterFade(win, 0.1f);
  const GamePromptKind kind = g_creatingKind;
  const PromptKindInfo& info = infoOf(kind);
  void* block = mlMemory::AllocInterface(sizeof(GamePromptData), info.dataTag);
  if (block == nullptr) {
    // Command 0 reports the prompt over, so the story does not stop on an empty screen.
    QV_LOG_ERROR("%s: no memory for the prompt; it ends unasked", info.taskName);
    return;
  }
  // Zeroing gives null pointers and finished = 0, which closeQuestion, destroyed and command 0
  // rely on.
  std::memset(block, 0, sizeof(GamePromptData));
  auto* d = static_cast<GamePromptData*>(block);
  d->kind = kind;
  if (kind == GamePromptKind::Ending) {
    // The clear data is prepared before the question can open, so a save chosen there comes after
    // it.
    dbPrepareClearData();
    d->movie = advMoviePlayerInit(static_cast<AdvMoviePlayer*>(mlMemory::AllocInterface(sizeof(AdvMoviePlayer), "AdvMoviePlayer")));
  }
  d->inputStep = askStep;
  d->drawStep = noStep;
  wndSetUserData(win, d);
  gameCoreEndColorOverlay();
  ScreenFade_Set(0.0f, 0.0f, 0.0f, 0.0f);
  mmBgmStopAll(0);
}

// Runs for both the unlinked and the closing message. Detaching the user data first makes the
// second call return early instead of freeing twice. A job still held at this point is released
// here.
void destroyed(WndObject* win) {
  GamePromptData* d = static_cast<GamePromptData*>(wndGetUserData(win));
  if (d == nullptr) return;
  wndSetUserData(win, nullptr);
  if (d->job != nullptr) saveJobRelease(d->job);
  d->job = nullptr;
  closeQuestion(d);
  advMoviePlayerDestroy(d->movie, 1);
  d->movie = nullptr;
  mlMemory::FreeInterface(d);
}

int32_t promptProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  switch (msg) {
    case kWndMsgCreated:
      created(win);
      break;
    case kWndMsgInput:
      if (GamePromptData* d = dataOf(win); d != nullptr && d->inputStep != nullptr) d->inputStep(win, d);
      break;
    case kWndMsgDrawBeforeBack:
      if (GamePromptData* d = dataOf(win); d != nullptr && d->drawStep != nullptr) d->drawStep(win, d);
      break;
    // Commands return directly and skip wndDefProc, so its result cannot replace the answer. A
    // window without data answers 1, meaning over.
    case kWndMsgCommand:
      if (a == 0) {
        const GamePromptData* d = dataOf(win);
        return d == nullptr ? 1 : d->finished;
      }
      return 0;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      destroyed(win);
      if (win == g_promptWindow) g_promptWindow = nullptr;
      break;
    default:
      break;
  }
  return wndDefProc(win, msg, a, b);
}

// Given to wndInput for the prompt window. askStep and movieInputStep read the pad themselves.
uint32_t noInput(WndObject*) { return 0; }

// The create call has nothing to do, because startPrompt already made the window and passed it as
// the task's work. A window that died by other means ends the task without any change of scene.
int promptTask(PruvTaskManager*, int type, PruvTask* task) {
  auto* win = static_cast<WndObject*>(task->work);
  if (type == kPruvTaskCreate) return kPruvRunChildren;
  if (type == kPruvTaskDestroy) {
    if (win != nullptr && wndIsAlive(win)) wndDestroy(win);
    if (win == g_promptWindow) g_promptWindow = nullptr;
    task->work = nullptr;
    return kPruvRunChildren;
  }
  if (win == nullptr || !wndIsAlive(win)) return kPruvKill;
  const GamePromptData* d = dataOf(win);
  // Copied before wndDestroy, because closing the window frees d. Without data, the kind last
  // asked for decides where the game goes.
  const GamePromptKind kind = d != nullptr ? d->kind : g_creatingKind;
  wndInput(win, noInput);
  if (wndSendCommand(win, 0, 0) != 1) return kPruvRunChildren;
  wndDestroy(win);
  if (win == g_promptWindow) g_promptWindow = nullptr;
  task->work = nullptr;
  if (kind == GamePromptKind::Ending) {
    QV_LOG_INFO("gameEnding: over; to the title");
    if (!gameCoreReturnToTitle()) gameCoreFallBackToTitle("the ending outside a scene");
  } else {
    QV_LOG_INFO("gameChapSave: over; the story goes on by key %d", dbGetGameVar(kGameChapterKeyVar));
    gameCoreResumeByDecision(dbGetGameVar(kGameChapterKeyVar));
  }
  return kPruvKill;
}

// The window comes before the task that owns it, so a failed CreateTask has to destroy it again.
// The scene mode changes only after both exist.
WndObject* startPrompt(GamePromptKind kind) {
  PruvTaskManager* manager = gtfGetManager();
  const PromptKindInfo& info = infoOf(kind);
  if (manager == nullptr || gtfWork() == nullptr) {
    QV_LOG_ERROR("%s: no task manager", info.taskName);
    return nullptr;
  }
  WndObject* win = gamePromptOpen(kind);
  if (win == nullptr) {
    QV_LOG_ERROR("%s: the window cannot be made", info.taskName);
    return nullptr;
  }
  PruvTask* task = manager->CreateTask(gtfWork(), 0, info.taskName, 0, 0, promptTask, win);
  if (task == nullptr) {
    wndDestroy(win);
    return nullptr;
  }
  gameCoreSetSceneMode(info.sceneMode);
  QV_LOG_INFO("%s: started", info.taskName);
  return win;
}

}  // namespace

WndObject* gamePromptOpen(GamePromptKind kind) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = infoOf(kind).dataTag;
  desc.style = 0;
  desc.frameType = 0;
  desc.x = 0.0f;
  desc.y = 0.0f;
  desc.w = 960.0f;
  desc.h = 544.0f;
  desc.proc = promptProc;
  desc.transProc = wndTransNone;
  // Must precede wndCreate, since created reads it while handling the creation message.
  g_creatingKind = kind;
  WndObject* win = wndCreate(&desc);
  if (win != nullptr) g_promptWindow = win;
  return win;
}

// A null or dead window counts as over, so a caller polling for 1 does not wait forever.
int32_t gamePromptCommand0(WndObject* win) { return win != nullptr && wndIsAlive(win) ? wndSendCommand(win, 0, 0) : 1; }

void gamePromptSetAskStep(WndObject* win) {
  if (GamePromptData* d = dataOf(win)) d->inputStep = askStep;
}

// Changes the input step only; waitStep then polls whatever job d->job already holds.
void gamePromptSetWaitStep(WndObject* win) {
  if (GamePromptData* d = dataOf(win)) d->inputStep = waitStep;
}

GamePromptData* gamePromptGetData(WndObject* win) { return dataOf(win); }

// The question and steps stay untouched until advMoviePlay succeeds. The question is then closed,
// because movieInputStep does not pass input to it.
bool gamePromptStartMovie(WndObject* win) {
  GamePromptData* d = dataOf(win);
  if (d == nullptr || d->movie == nullptr) return false;
  int32_t archive = 0;
  const char* path = nullptr;
  if (!advMoviePath(kPromptEndingMovie, &archive, &path) || !advMoviePlay(d->movie, archive, path, 1.0f, 0)) {
    QV_LOG_WARN("%s: the ending movie cannot play", infoOf(d->kind).taskName);
    return false;
  }
  QV_LOG_INFO("%s: the ending movie plays", infoOf(d->kind).taskName);
  closeQuestion(d);
  d->inputStep = movieInputStep;
  d->drawStep = movieDrawStep;
  return true;
}

WndObject* gamePromptGetWindow() { return g_promptWindow != nullptr && wndIsAlive(g_promptWindow) ? g_promptWindow : nullptr; }

WndObject* gameEndingStart() { return startPrompt(GamePromptKind::Ending); }
WndObject* gameChapSaveStart() { return startPrompt(GamePromptKind::ChapterSave); }

// Reads the current hooks, changes two and writes the set back, so the other hooks keep their
// values.
void gameEndingRegister() {
  GameSceneFlowHooks flow = gameSceneFlowGetHooks();
  flow.startEnding = [] { gameEndingStart(); };
  flow.startChapterSave = [] { gameChapSaveStart(); };
  gameSceneFlowSetHooks(flow);
}
