/*
 * Runs the start-up sequence as a task that makes one step per frame: it opens the achievements,
 * looks for an existing save, starts the achievement thread and plays the logos. A state table
 * does the waiting and starts the first logo; from then on the step itself moves from logo to logo
 * through a replaceable table of player functions. The states can finish while the last logo still
 * shows, so the task ends when both the table and the player are done. The save answer is kept
 * outside the task's state and can be read after the task has ended.
 */
#include "game/core/SystemLoader.h"

#include <cstring>

#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "game/core/GameBoot.h"
#include "game/core/GameCore.h"
#include "game/core/SaveJob.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/datapath/Gdat.h"
#include "middleware/movie/MmMovie.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/system/SysAccessors.h"
#include "runtime/task/PruvTask.h"
#include "runtime/trophy/Trophy.h"
#include "sources/ctrl/MouseState.h"

namespace {

constexpr int32_t kStateCount = 10;
// Equal to kStateCount on purpose: step takes an index past the end of kStates as finished, so the
// two have to change together.
constexpr int32_t kStateDone = 10;
constexpr uint32_t kResultHasSave = 0x2;

// Replaced by a fresh value each time the task is created; g_result and the logo settings stay
// outside so that they survive that.
struct SystemLoader {
  int32_t state = 0;
  uint32_t visited = 0;
  // The next logo to start, so the one on screen is logoIndex - 1. kSystemLoaderLogoCount means
  // that none is left to start.
  int32_t logoIndex = 0;
  float logoTime = 0.0f;
  float waited = 0.0f;  // seconds spent in the current waiting state
  // True from the task's creation until the last logo has ended, even when no logos are shown. It
  // keeps the task going after state reaches kStateDone.
  bool playerAlive = false;
  bool fading = false;
  // Owned here from state 1 until state 2 releases it, or until the task is destroyed in between.
  SaveJob* existJob = nullptr;
};

SystemLoader g_loader;
bool g_running = false;
bool g_showLogos = true;
uint32_t g_result = 0;

// ---- The default logo player ------------------------------------------------------------------------

struct LogoPlayer {
  mmPlayHandle* movie = nullptr;
  TextureRecord* picture = nullptr;
  float shown = 0.0f;        // seconds the current logo has shown
  float fadeLeft = -1.0f;    // seconds left of a skip fade; negative when none runs
  float fadeLength = 0.0f;
  float notDrawn = 0.0f;     // seconds without anything to draw; a logo stuck loading ends
  bool isMovie = false;
};
LogoPlayer g_systemLoaderPlayer;

// Movie frames are written in place each frame; a picture draws once the pool has it ready.
bool drawable(const TextureRecord* texture, bool isMovie) {
  return texture != nullptr && (isMovie || texPoolGetState(texture) == 2);
}

void drawFullScreen(TextureRecord* texture, float alpha) {
  if (texture == nullptr) return;
  const float w = static_cast<float>(grGetScreenWidth());
  const float h = static_cast<float>(grGetScreenHeight());
  // Corner order for a strip: the two triangles share the edge from (w, 0) to (0, h). The alpha in
  // the vertices is what fades the logo.
  const PrimVertex quad[4] = {
      {0, 0, 0, 1, 1, 1, 1, alpha, 0, 0},
      {w, 0, 0, 1, 1, 1, 1, alpha, 1, 0},
      {0, h, 0, 1, 1, 1, 1, alpha, 0, 1},
      {w, h, 0, 1, 1, 1, 1, alpha, 1, 1},
  };
  primSetBlendMode(kPrimBlendAlpha);
  primDraw(kPrimTriangleStrip, quad, 2, texture);
  primFlush();
}

// Can be called repeatedly or with nothing playing, since the pointers are cleared after their
// release. step and the task's destruction both call stop, so a replacement player needs to allow
// the same.
void playerStop() {
  if (g_systemLoaderPlayer.movie != nullptr) {
    mmHandleStop(g_systemLoaderPlayer.movie);
    g_systemLoaderPlayer.movie = nullptr;
  }
  if (g_systemLoaderPlayer.picture != nullptr) {
    gptRelease(g_systemLoaderPlayer.picture);
    g_systemLoaderPlayer.picture = nullptr;
  }
  g_systemLoaderPlayer.fadeLeft = -1.0f;
}

bool playerStart(int32_t, int32_t volume, const char* path, bool isMovie) {
  // Has to come before the reset below, which would otherwise overwrite the old handles without
  // releasing them.
  playerStop();
  g_systemLoaderPlayer = LogoPlayer{};
  g_systemLoaderPlayer.isMovie = isMovie;
  if (isMovie) {
    g_systemLoaderPlayer.movie = mmMoviePlayEx(volume, path, kSystemLoaderMovieVolume, kSystemLoaderMovieVolume, 0, 0, -1);
    return g_systemLoaderPlayer.movie != nullptr;
  }
  g_systemLoaderPlayer.picture = gptLoadTid(volume, path, "LogoPicture", 0, false, false, false);
  return g_systemLoaderPlayer.picture != nullptr;
}

bool playerShowing() {
  // Stopping clears the movie and the picture, so later calls answer false as well, and zeroing
  // the counter keeps the warning to one per logo.
  if (g_systemLoaderPlayer.notDrawn > kSystemLoaderWaitSeconds) {
    QV_LOG_WARN("logos: a logo showed nothing for %.0f s and is passed over", static_cast<double>(kSystemLoaderWaitSeconds));
    playerStop();
    g_systemLoaderPlayer.notDrawn = 0.0f;
    return false;
  }
  if (g_systemLoaderPlayer.isMovie) return g_systemLoaderPlayer.movie != nullptr && mmHandleIsActive(g_systemLoaderPlayer.movie);
  if (g_systemLoaderPlayer.picture == nullptr || gptIsLoadFailed(g_systemLoaderPlayer.picture)) return false;
  return g_systemLoaderPlayer.shown < kSystemLoaderPictureSeconds;
}

void playerFadeOut(float seconds) {
  // A fade that is already running keeps its remaining time; a second call does not restart it.
  if (g_systemLoaderPlayer.fadeLeft >= 0.0f) return;
  g_systemLoaderPlayer.fadeLeft = seconds;
  g_systemLoaderPlayer.fadeLength = seconds;
  if (g_systemLoaderPlayer.movie != nullptr) mmHandleSetVolume(g_systemLoaderPlayer.movie, 0.0f, 1);
}

// Works out this frame's opacity and draws. A picture fades in and out by its own clock, and a
// skip fade multiplies that: a picture at 0.5 with half of the skip fade left is drawn at 0.25.
void playerUpdate(float dt) {
  float alpha = 1.0f;
  TextureRecord* texture = nullptr;
  if (g_systemLoaderPlayer.isMovie) {
    int32_t w = 0, h = 0;
    texture = g_systemLoaderPlayer.movie != nullptr ? mmMovieGetFrame(g_systemLoaderPlayer.movie, &w, &h) : nullptr;
  } else if (g_systemLoaderPlayer.picture != nullptr) {
    // The picture counts its time once it is drawable, so a slow load does not eat its five seconds.
    if (texPoolGetState(g_systemLoaderPlayer.picture) == 2) g_systemLoaderPlayer.shown += dt;
    texture = g_systemLoaderPlayer.picture;
    const float t = g_systemLoaderPlayer.shown;
    const float f = kSystemLoaderPictureFade;
    if (t < f) alpha = t / f;
    else if (t > kSystemLoaderPictureSeconds - f) alpha = (kSystemLoaderPictureSeconds - t) / f;
  }
  const bool ready = drawable(texture, g_systemLoaderPlayer.isMovie);
  g_systemLoaderPlayer.notDrawn = ready ? 0.0f : g_systemLoaderPlayer.notDrawn + dt;
  if (g_systemLoaderPlayer.fadeLeft >= 0.0f) {
    g_systemLoaderPlayer.fadeLeft -= dt;
    // The length test avoids dividing by zero when a fade of 0 seconds is asked for; such a fade
    // ends in this same frame.
    alpha *= g_systemLoaderPlayer.fadeLength > 0.0f && g_systemLoaderPlayer.fadeLeft > 0.0f ? g_systemLoaderPlayer.fadeLeft / g_systemLoaderPlayer.fadeLength : 0.0f;
    if (g_systemLoaderPlayer.fadeLeft <= 0.0f) {
      playerStop();
      // Leaves before the draw, because playerStop has just released the texture.
      return;
    }
  }
  // The frame that carries a picture past its full time makes the fade-out negative: 0.01 s over
  // gives -0.01 / f. It is clamped to 0.
  if (ready) drawFullScreen(texture, alpha < 0.0f ? 0.0f : alpha);
}

const SystemLoaderLogoOps kDefaultOps = {playerStart, playerShowing, playerFadeOut, playerUpdate, playerStop};
SystemLoaderLogoOps g_systemLoaderOps = kDefaultOps;

// ---- States -----------------------------------------------------------------------------------------

float systemLoaderFrameSeconds() {
  const float rate = frameRateGet();
  // A rate of 1 or less, including 0, counts as 60 frames per second, so the result is never a
  // division by zero or a step of a second or more.
  return rate > 1.0f ? 1.0f / rate : 1.0f / 60.0f;
}

// Starts the next logo that can be shown. If none can, the index ends at kSystemLoaderLogoCount
// with nothing playing, which step takes as the end of the logos.
void playNextLogo() {
  while (g_loader.logoIndex < kSystemLoaderLogoCount) {
    const int32_t n = g_loader.logoIndex++;
    g_loader.logoTime = 0.0f;
    g_loader.fading = false;
    const char* path = pathGetLogoPath(n);
    // The last logo is a picture; those before it are movies.
    const bool isMovie = n < kSystemLoaderLogoCount - 1;
    if (path != nullptr && g_systemLoaderOps.start != nullptr && g_systemLoaderOps.start(n, pathGetLogoVolume(n), path, isMovie)) {
      QV_LOG_INFO("logos: %d \"%s\"", n, path);
      return;
    }
    // A logo that cannot show ends at once; the next one starts.
    QV_LOG_WARN("logos: \"%s\" cannot be shown; the next logo follows", path != nullptr ? path : "?");
  }
}

// Adds one frame to the wait on each call, so call it once per frame and only while the awaited
// thing is missing. The callers test it last in their conditions for that reason.
bool waitedTooLong(const char* what) {
  g_loader.waited += systemLoaderFrameSeconds();
  if (g_loader.waited < kSystemLoaderWaitSeconds) return false;
  QV_LOG_WARN("logos: %s did not answer within %.0f s; the start goes on without it", what,
              static_cast<double>(kSystemLoaderWaitSeconds));
  return true;
}

void moveTo(int32_t state) {
  g_loader.state = state;
  // Gives the next state its full waiting time instead of what the previous one left over.
  g_loader.waited = 0.0f;
}

void stateOpenAchievements() {
  // A listing that never started has nothing to wait for.
  if (gdatIsStarted() && !gdatIsReady() && !waitedTooLong("the add-on listing")) return;
  if (CNetTrophy* trophy = trophyGet(); trophy != nullptr) trophy->Open(sysGetTrophySetId(), sysGetTrophyBlob());
  moveTo(1);
}

void stateStartSaveCheck() {
  g_loader.existJob = saveJobStartExistCheck();
  moveTo(2);
}

// A null job, when the check could not start, leaves g_result at 0 and so counts as no save. The
// answer has to be read before the release, which frees the job.
void stateFinishSaveCheck() {
  if (g_loader.existJob != nullptr) {
    if (saveJobIsBusy(g_loader.existJob)) return;
    g_result = static_cast<uint32_t>(saveJobGetExistsResult(g_loader.existJob));
    saveJobRelease(g_loader.existJob);
    g_loader.existJob = nullptr;
  }
  QV_LOG_INFO("logos: save check done (%s)", (g_result & kResultHasSave) != 0 ? "a save exists" : "no save");
  moveTo(4);
}

void stateStartAchievementThread() {
  if (CNetTrophy* trophy = trophyGet(); trophy != nullptr) trophy->StartThread();
  moveTo(5);
}

// The first logo starts here, after the achievement service is ready, absent or has run out of
// time. With logos off, the index jumps to the end, which lets both stateLogos and the player
// finish.
void stateWaitAchievements() {
  CNetTrophy* trophy = trophyGet();
  if (trophy != nullptr && trophy->GetState() != kTrophyStateReady && !waitedTooLong("the achievement service"))
    return;
  if (g_showLogos)
    playNextLogo();
  else
    g_loader.logoIndex = kSystemLoaderLogoCount;
  moveTo(6);
}

// Passes as soon as the last logo has started, not when it has ended; playerAlive covers the rest
// of its showing.
void stateLogos() {
  if (g_loader.logoIndex >= kSystemLoaderLogoCount) moveTo(kStateDone);
}

// States 3, 7, 8 and 9 would offer to delete a damaged store; nothing leads there.
void stateUnused() { moveTo(kStateDone); }

using StateFn = void (*)();
constexpr StateFn kStates[kStateCount] = {stateOpenAchievements, stateStartSaveCheck, stateFinishSaveCheck,
                                          stateUnused,           stateStartAchievementThread, stateWaitAchievements,
                                          stateLogos,            stateUnused, stateUnused, stateUnused};

bool skipPressed() {
  const PadState* pad = padGet(0);
  if (pad != nullptr && padGetTrigger(pad, padDecideMask | padCancelMask | kSystemLoaderStartButton) != 0) return true;
  const MouseState& mouse = mouseState();
  for (int b = 0; b < kMouseButtons; ++b)
    if (mouse.click[b] != 0) return true;
  return false;
}

// Runs the current state, then the player, and returns false when the task should end. Example
// without logos: state 5 moves to 6 and the player ends in the same frame, the next frame moves to
// 10, and the one after returns false.
bool step() {
  bool answer = true;
  if (g_loader.state < kStateCount) {
    g_loader.visited |= 1u << g_loader.state;
    kStates[g_loader.state]();
  } else {
    answer = g_loader.playerAlive;
  }
  if (!g_loader.playerAlive) return answer;
  const bool showing = g_systemLoaderOps.showing != nullptr && g_systemLoaderOps.showing();
  if (!showing) {
    if (g_loader.logoIndex >= kSystemLoaderLogoCount) {
      if (g_systemLoaderOps.stop != nullptr) g_systemLoaderOps.stop();
      g_loader.playerAlive = false;
      // If the states are already done, the task ends in this frame; otherwise it stays for them.
      return g_loader.state < kStateCount;
    }
    // Index 0 means stateWaitAchievements has not started the first logo yet, so nothing may start
    // here.
    if (g_loader.logoIndex > 0) playNextLogo();
    return answer;
  }
  const float dt = systemLoaderFrameSeconds();
  // Starts at 0 for each logo, so it is negative from the first showing frame and a press counts
  // at once.
  g_loader.logoTime -= dt;
  if (g_loader.logoTime < 0.0f && !g_loader.fading && skipPressed()) {
    QV_LOG_INFO("logos: skipped at logo %d", g_loader.logoIndex - 1);
    if (g_systemLoaderOps.fadeOut != nullptr) g_systemLoaderOps.fadeOut(kSystemLoaderSkipFade);
    g_loader.fading = true;
    // A skip drops all the remaining logos, not just this one: when the fade has stopped the
    // player, step finds none left.
    g_loader.logoIndex = kSystemLoaderLogoCount;
  }
  if (g_systemLoaderOps.update != nullptr) g_systemLoaderOps.update(dt);
  return answer;
}

}  // namespace

// Read once, when the achievement wait ends; a change after that has no effect on the current run.
void systemLoaderSetLogosShown(bool shown) { g_showLogos = shown; }

// The table is copied, so the caller need not keep it; null restores the built-in player. Members
// may be null, and without a start function each logo is passed over. Change it between runs, as a
// logo already playing would get its stop from the new table.
void systemLoaderSetLogoOps(const SystemLoaderLogoOps* ops) { g_systemLoaderOps = ops != nullptr ? *ops : kDefaultOps; }

int systemLoaderTask(PruvTaskManager*, int type, PruvTask*) {
  if (type == kPruvTaskCreate) {
    g_loader = SystemLoader{};
    g_loader.playerAlive = true;
    g_running = true;
    return kPruvRunChildren;
  }
  if (type == kPruvTaskDestroy) {
    if (g_systemLoaderOps.stop != nullptr) g_systemLoaderOps.stop();
    // The task can be destroyed while the check still runs; the release then waits for the worker
    // before freeing the job.
    if (g_loader.existJob != nullptr) saveJobRelease(g_loader.existJob);
    g_loader.existJob = nullptr;
    g_loader.playerAlive = false;
    g_running = false;
    gameCoreSetBootStep(3);
    return kPruvRunChildren;
  }
  return step() ? kPruvRunChildren : kPruvKill;
}

int32_t systemLoaderStart() {
  // Clears the answer of an earlier run, so systemLoaderHasSave is false until this run's check is
  // done, and stays false if the task cannot be added.
  g_result = 0;
  if (gameCoreAddDrawScreenTaskFull(kSystemLoaderName, 0, systemLoaderTask, &g_loader) == nullptr)
    QV_LOG_WARN("logos: no DrawScreen phase; the logos and the save check are skipped");
  return 0;
}

bool systemLoaderIsRunning() { return g_running; }
bool systemLoaderHasSave() { return (g_result & kResultHasSave) != 0; }
bool systemLoaderHasDamagedStore() { return (g_result & 0x1) != 0; }
int32_t systemLoaderGetLogoIndex() { return g_running ? g_loader.logoIndex : -1; }
int32_t systemLoaderGetState() { return g_running ? g_loader.state : -1; }

void systemLoaderRegister() {
  // Starts from the hooks already set, so that those of other modules are kept.
  GameBootHooks hooks = gameBootGetHooks();
  hooks.systemLoaderStart = [] { systemLoaderStart(); };
  hooks.systemLoaderIsRunning = systemLoaderIsRunning;
  gameBootSetHooks(hooks);
}
