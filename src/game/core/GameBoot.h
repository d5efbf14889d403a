#pragma once
// The game's boot. gameStarterCreate starts the animation runtime and the file-error watcher and
// creates "GameStarter", which binds the archives on its own thread "EntryArchive" (SYSTEM, GAME,
// GAME2, SOUND and MOVIE to volumes 0 to 4, every listed add-on to 5 to 12, PATCH to 13) and loads
// the system font while the window keeps running; then it builds the frame skeleton and starts
// "GameSystemInitialize", which runs the start-up logos, loads the shared window art and the game
// tables and, once they are in and the loading indicator has faded, registers the window art and
// opens the title. Every wait ends on failure as on success: a broken data set is logged and either
// stops the boot with a message or lets play go on without what failed.

#include <atomic>
#include <cstdint>

class PruvTaskManager;
struct PruvTask;

// Screens of the game the boot hands over to. An empty hook is logged once and skipped.
struct GameBootHooks {
  void (*systemLoaderStart)() = nullptr;        // start-up logos and the save check
  bool (*systemLoaderIsRunning)() = nullptr;    // false once they are done
  void (*titleStart)(int32_t mode) = nullptr;   // the title screen
};
void gameBootSetHooks(const GameBootHooks& hooks);
const GameBootHooks& gameBootGetHooks();

// What the archive thread calls; each defaults to the file layer's own. Tests replace some.
struct GameBootServices {
  // 1 bound (or bound before), 0 no such file, -1 the file is there but cannot be bound.
  int32_t (*bindArchive)(int32_t volume, const char* path) = nullptr;
  bool (*addonListDone)() = nullptr;  // the add-on listing has ended (or never started)
  bool (*fileSystemBusy)() = nullptr;
  bool (*loadSystemFont)() = nullptr;
  // The add-on folder that holds an archive file name ("/DL01.CPK"); null when none does.
  const char* (*findAddon)(const char* fileName) = nullptr;
  int32_t (*addonFolderCount)() = nullptr;
  // Thread creation and start; a negative index means no thread.
  int32_t (*createThread)(const char* name, int (*entry)(uint32_t, void*), int32_t priority) = nullptr;
  // Longest wait for the file layer to go idle before the boot goes on without it (microseconds).
  uint64_t idleLimitMicros = 0;
};
// Null fields keep the defaults; a null record restores them all.
void gameBootSetServices(const GameBootServices* services);

// The status the boot shares with its archive thread. Each word has one writer: the thread writes
// `busy` once at its end (and `failed` before it), the boot writes `abort`.
struct ArchiveBinderStatus {
  std::atomic<int32_t> busy{1};
  std::atomic<int32_t> abort{0};
  std::atomic<int32_t> failed{0};  // 1: a required archive is missing, 2: it or the thread is broken
  std::atomic<int32_t> abortSeen{0};
  int32_t thread = -1;
  char missing[160] = {};          // the archive that did not bind (written before `busy` drops)
};

constexpr const char* kGameStarterName = "GameStarter";
constexpr const char* kGameSystemInitializeName = "GameSystemInitialize";
constexpr const char* kEntryArchiveName = "EntryArchive";
constexpr int32_t kEntryArchivePriority = 161;
constexpr int32_t kGameFontAtlasWidth = 512;
constexpr int32_t kGameFontAtlasHeight = 768;
constexpr uint32_t kGameSmallLimit = 112640;

// ssaGameInit, errorCatcherStart and the boot task under gtfWork; null (logged) when the task manager
// is not running.
PruvTask* gameStarterCreate();
// The game's end: the frame skeleton, the watcher and indicator, the animation runtime.
void gameTerminate();

// The boot task's callback and its archive thread (tests drive them).
int gameStarterTask(PruvTaskManager* manager, int type, PruvTask* task);
int entryArchiveThread(uint32_t argSize, void* arg);
// The live status while GameStarter runs (tests), else null.
ArchiveBinderStatus* gameStarterStatus();

// Where the boot stands: 0 binding, 1 GameSystemInitialize waits for the logos, 2 for the tables,
// 3 done (the title was asked for), -1 stopped on an error.
int32_t gameBootGetStage();
// Microseconds from gameStarterCreate to the end of GameSystemInitialize; 0 until then.
uint64_t gameBootElapsedMicros();
// The title calls this each frame it draws; the first call after a boot logs the time since
// gameStarterCreate and the peak resident memory so far (start-up measurements read that line).
void gameBootNoteTitleFrame();

// The program's start and end steps run the boot and the shutdown.
void gameBootRegisterSteps();
