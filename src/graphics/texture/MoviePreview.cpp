/*
 * Plays one movie full screen by hooking the engine's TaskInit step. moviePreviewRegister stores
 * the path and puts taskInitThenPreview in front of the step already set; when that step runs, it
 * creates a task on the render list. The task starts the movie on its first run with the
 * multimedia core up, draws the current frame on later runs, and kills itself when the handle is
 * no longer active. The path, the player handle and the request flag are file globals, so there is
 * one preview at a time.
 */
#include "graphics/texture/MoviePreview.h"

#include "base/Log.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/prim/Prim.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/movie/MmMovie.h"
#include "middleware/sound/MmCore.h"
#include "middleware/sound/MmPlay.h"
#include "platform/os/Clock.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

constexpr const char* kMoviePreviewTaskName = "MoviePreview";
constexpr uint32_t kPreviewBufferFrames = 25;

std::string gPath;
SysStepFn gMoviePreviewTaskInit = nullptr;
mmPlayHandle* gPlayer = nullptr;
bool gRequested = false;
uint64_t gStartMicros = 0;

void drawFrame(TextureRecord* texture) {
  const float w = 1280.0f, h = 720.0f;
  // Rows of the frame are stored top-down: v = 0 is the picture's top, drawn at y = 0 (y down).
  const PrimVertex quad[4] = {
      {0, 0, 0, 1, 1, 1, 1, 1, 0, 0},
      {w, 0, 0, 1, 1, 1, 1, 1, 1, 0},
      {0, h, 0, 1, 1, 1, 1, 1, 0, 1},
      {w, h, 0, 1, 1, 1, 1, 1, 1, 1},
  };
  // A scene of its own on the back buffer: nothing else draws there yet.
  grBeginScene(2);
  grSetViewport(0, 0, grGetScreenWidth(), grGetScreenHeight());
  primSetScreenOrtho();
  primSetDrawMode(0);
  primSetBlendMode(kPrimBlendReplace);
  primDraw(kPrimTriangleStrip, quad, 2, texture);
  primFlush();
  grEndScene();
}

int previewTask(PruvTaskManager*, int type, PruvTask*) {
  if (type < kPruvTaskRun) return 0;
  if (!gRequested) {
    // The multimedia core starts with the engine; the first frame finds it up.
    if (!mmCoreExists()) return kPruvRunChildren;
    // Set before the attempt, so a movie that cannot be played is tried once and not again on each
    // run.
    gRequested = true;
    // The boot task binds the archives; until it exists the preview binds the movie archive itself.
    const FsoBindResult bound = fsoBindArchiveIfUnbound(kFsoVolumeMovie, "app0:/data/MOVIE.CPK");
    if (bound == FsoBindResult::Absent || bound == FsoBindResult::Failed)
      QV_LOG_WARN("movie preview: the movie archive cannot be bound");
    gPlayer = mmMoviePlay(kFsoVolumeMovie, gPath.c_str(), -1, 0);
    if (gPlayer == nullptr) {
      QV_LOG_WARN("movie preview: \"%s\" cannot be played (see above)", gPath.c_str());
      return kPruvKill;
    }
    mmMovieSetBufferFrames(gPlayer, kPreviewBufferFrames);
    gStartMicros = platform::os::gameMicros();
    QV_LOG_INFO("movie preview: playing \"%s\"", gPath.c_str());
    return kPruvRunChildren;
  }
  if (!mmHandleIsActive(gPlayer)) {
    QV_LOG_INFO("movie preview: \"%s\" ended after %.2f s", gPath.c_str(),
                static_cast<double>(platform::os::gameMicros() - gStartMicros) / 1e6);
    gPlayer = nullptr;
    return kPruvKill;
  }
  int32_t width = 0, height = 0;
  // A null frame means there is no picture to draw on this run; the task simply stays alive.
  if (TextureRecord* texture = mmMovieGetFrame(gPlayer, &width, &height); texture != nullptr) drawFrame(texture);
  return kPruvRunChildren;
}

// The earlier step runs first and its failure is passed on. Trouble with the preview itself is
// only logged and still returns true, so it does not fail the engine's start.
bool taskInitThenPreview(const EngineConfig& config) {
  if (gMoviePreviewTaskInit != nullptr && !gMoviePreviewTaskInit(config)) return false;
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || gtfRender() == nullptr) {
    QV_LOG_WARN("movie preview: no task framework; \"%s\" is not played", gPath.c_str());
    return true;
  }
  if (manager->CreateTask(gtfRender(), 0, kMoviePreviewTaskName, 0, 0, previewTask, nullptr) == nullptr)
    QV_LOG_WARN("movie preview: the %s task could not be made", kMoviePreviewTaskName);
  return true;
}

}  // namespace

void moviePreviewRegister(const std::string& path) {
  if (path.empty()) return;
  gPath = path;
  gRequested = false;
  gPlayer = nullptr;
  // Registering twice must not save this function as its own predecessor, since
  // taskInitThenPreview would then call itself without end. A second call only replaces the path
  // and resets the playback state.
  if (sysGetStep(SysStep::TaskInit) != taskInitThenPreview) {
    gMoviePreviewTaskInit = sysGetStep(SysStep::TaskInit);
    sysSetStep(SysStep::TaskInit, taskInitThenPreview);
  }
}
