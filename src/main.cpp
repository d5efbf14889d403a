// The program's entry: reads the command line, registers the services that exist with the engine's
// start-up, installs the crash path and runs the application.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "anim2d/face/FaceAnimeModel.h"
#include "anim2d/face/FaceAnimeSteps.h"
#include "anim2d/ma/MaCl3.h"
#include "anim2d/ssa/SsaDatabase.h"
#include "anim2d/ssa/SsaGame.h"
#include "database/core/DbCore.h"
#include "database/core/DbModelHooks.h"
#include "database/core/DbSteps.h"
#include "database/state/DbState.h"
#include "game/core/GameBoot.h"
#include "game/core/GameCore.h"
#include "game/core/GameTitle.h"
#include "game/core/SaveJob.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbCalc.h"
#include "game/dungeon/DungeonMain.h"
#include "game/rpg/RpgCore.h"
#include "game/world/GameEnding.h"
#include "game/world/GameOver.h"
#include "game/world/SlgBase.h"
#include "game/core/SystemLoader.h"
#include "game/event/AdvSystem.h"
#include "game/library/ArchiveMain.h"
#include "game/library/GalleryWnd.h"
#include "game/library/LibraryMain.h"
#include "game/library/PreviewStart.h"
#include "game/library/SoundTest.h"
#include "game/event/AdvPortraitStart.h"
#include "game/menu/Config.h"
#include "game/menu/MenuListCursorHooks.h"
#include "game/menu/MenuMain.h"
#include "graphics/device/GraphicsSteps.h"
#include "graphics/effect/EffectSteps.h"
#include "graphics/prim/PrimSteps.h"
#include "graphics/texture/MoviePreview.h"
#include "graphics/texture/MovieTexture.h"
#include "middleware/fileload/FileSystemSteps.h"
#include "middleware/gst/Gst.h"
#include "middleware/movie/MovieSteps.h"
#include "middleware/sound/SoundSteps.h"
#include "model/object/IsmScript.h"
#include "model/runtime/ModelSteps.h"
#include "platform/os/MessageBox.h"
#include "runtime/pad/Pad.h"
#include "runtime/pad/Touch.h"
#include "runtime/speed/SpeedWork.h"
#include "runtime/system/AppStart.h"
#include "runtime/system/SysAccessors.h"
#include "runtime/system/System.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/trophy/Trophy.h"
#include "script/cwd/CwdSteps.h"
#include "script/host/ScriptSteps.h"
#include "script/work/JsSchedule.h"
#include "sources/ctrl/Controller/Ctrl.h"
#include "sources/ctrl/Controller/CtrlScript.h"
#include "sources/kernel/Kernel.h"
#include "ui/common/SaveDialogPreview.h"
#include "ui/common/UiSaveDialog.h"
#include "ui/core/WindowSteps.h"
#include "ui/common/UiMissionNotice.h"
#include "ui/sprite/UiSpriteDatabase.h"

// The built-in system text table, written at build time (qvtool systext).
extern const uint8_t kQvSystemTextImage[];
extern const size_t kQvSystemTextImageSize;

namespace {

// The crash handler shows its message window by starting this program again with this option and the
// text language; not for players.
constexpr const char* kCrashWindowOption = "--crash-window";

void* openSystemText(const void* image, size_t size) {
  int error = 0;
  return gstrOpen(image, size, &error);
}

void closeSystemText(void* table) { gstrClose(static_cast<GstHandle*>(table)); }

const char* findSystemText(const void* table, int32_t id) {
  return gstrFindString(static_cast<const GstHandle*>(table), id);
}

bool padStart(const EngineConfig& c) { return padInit(c.padMode, c.padDeadZone); }
bool padFrame(const EngineConfig&) {
  padUpdateAll(sysGetFrameRate(), 0);
  return true;
}
bool padStop(const EngineConfig&) {
  padTerm();
  return true;
}
bool touchStart(const EngineConfig&) { return touchInit(); }
bool touchFrame(const EngineConfig&) {
  if (touchUpdate()) touchUpdateGestures();
  return true;
}
bool touchStop(const EngineConfig&) { return touchTerm(); }

// Every service the engine's start-up, frame and shutdown reach outside the runtime's own is
// registered here as it comes into being; steps with nothing registered are skipped.
void registerServices() {
  SysTextReader reader;
  reader.open = openSystemText;
  reader.close = closeSystemText;
  reader.find = findSystemText;
  sysSetTextReader(reader);
  sysSetSystemTextImage(kQvSystemTextImage, kQvSystemTextImageSize);

  sysSetStep(SysStep::PadInit, padStart);
  sysSetStep(SysStep::PadUpdate, padFrame);
  sysSetStep(SysStep::PadTerm, padStop);
  sysSetStep(SysStep::TouchInit, touchStart);
  sysSetStep(SysStep::TouchUpdate, touchFrame);
  sysSetStep(SysStep::TouchTerm, touchStop);
  appKernelHooks().inputTerm = ctrlTerm;
  // No boot sequence opens the trophy service yet, so it is opened and its thread started at creation.
  trophyRegisterSteps(true);
  fileSystemRegisterSteps();
  soundRegisterSteps();
  movieRegisterSteps();
  gptRegisterMovieTexture();
  graphicsRegisterSteps();
  primRegisterSteps();
  scriptRegisterSteps();
  cwdRegisterSteps();
  ism2ScriptRegisterSteps();  // after the work hooks: chains the model and camera commands onto them
  modelRegisterSteps();
  effectRegisterSteps();
  // The game speed reaches the work system's time scale.
  speedWorkSetConsumer(SpeedConsumer::WorkTimeScale, JS_SetTimeScale);
  windowRegisterSteps();
  gameCoreRegisterSteps();  // the frame skeleton, its draw phases and the window tasks
  gameBootRegisterSteps();  // then the boot owns the game's start and end and sets the core up itself
  saveJobRegister();        // slot details from the save summary
  rpgCoreRegister();        // the RPG core block, the dungeon entries and the battle start
  battleRegister();         // BattleMain for that start, and the battle-start script commands
  rbCalcRegister();         // the battle's action calculation, created and freed with each battle
  rdRegister();             // the dungeon behind the RPG core's dungeon seam
  slgRegister();            // world and area bases: the scene flow's bases, the return from a dungeon
  gameOverRegister();       // a wiped party ends in the game-over screen
  gameEndingRegister();     // the ending and chapter-end save prompts
  advRegister();            // event scenes: the core's set-up, the scene flow's event hooks
  systemLoaderRegister();   // start-up logos and the save check between the boot and the title
  ssaRegisterSteps();
  faceAnimeRegisterSteps();
  faceAnimeRegisterModelFace();  // model objects show faces through it
  ssaRegisterDatabaseHooks();
  maCl3RegisterHandler();
  uiSpriteRegisterDatabase();
  dbStateRegisterHooks();
  dbRegisterModelHooks();
  uiMissionNoticeRegister();
  databaseRegisterSteps();  // the shared scripts load through the script loader
  saveDialogUiRegister();   // the save service's slot list
  menuRegisterListCursorHooks();
  menuMainRegister();  // the camp menu behind the bases' menu button, the in-event menu and the dungeon
  configRegister();    // settings and help: the title, events and the camp menu open them
  galleryRegister();   // the bases' gallery symbol
  soundTestRegister(); // and their sound-test symbol
  archiveRegister();   // the archive and class-change symbols
  libraryMainRegister();  // the library facility, its screens and the camp menu's play data
}

int showCrashWindow(const char* language) {
  const AppMessage message = appCrashMessage(std::atoi(language));
  platform::os::showMessageBox(platform::os::MessageBoxKind::Error, message.caption, message.text);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kCrashWindowOption) == 0) return showCrashWindow(argv[2]);
  // First: a stop signal during the rest of start-up must end the program the ordinary way.
  appInstallStopSignals();

  AppOptions options;
  std::string error;
  switch (appParseCommandLine(argc, argv, options, error)) {
    case AppParse::Help:
      std::fputs(appUsage(), stdout);
      return 0;
    case AppParse::Version:
      std::printf("quorvale [REV: %d]\n", kAppRevision);
      return 0;
    case AppParse::Error:
      std::fprintf(stderr, "quorvale: %s\n%s", error.c_str(), appUsage());
      return 2;
    case AppParse::Run:
      break;
  }
  if (!options.inputScript.empty() && !ctrlLoadScript(options.inputScript.c_str())) {
    std::fprintf(stderr, "quorvale: the input script \"%s\" cannot be used (see the reason above)\n",
                 options.inputScript.c_str());
    return 2;
  }
  registerServices();
  // A preview shows one thing: no start-up logos and no title over it.
  const bool preview = !options.moviePath.empty() || !options.scenePath.empty() || !options.saveDialogMode.empty() ||
                       !options.previewTarget.empty() || options.portraitId != 0;
  systemLoaderSetLogosShown(!preview);
  if (!preview) gameTitleRegister();  // the boot opens the title screen
  moviePreviewRegister(options.moviePath);
  scenePreviewRegister(options.scenePath);
  scenePreviewSetReadyCheck(dbCoreIsReady);  // a scene's script may use game data from its first line
  ism2ScriptShowCreatedModels(!options.scenePath.empty());
  gameCoreSetPreviewFraming(!options.scenePath.empty());
  if (!saveDialogPreviewRegister(options.saveDialogMode, error)) {
    std::fprintf(stderr, "quorvale: %s\n", error.c_str());
    return 2;
  }
  if (!unitPreviewStartRegister(options.previewTarget, error)) {
    std::fprintf(stderr, "quorvale: %s\n", error.c_str());
    return 2;
  }
  advPortraitStartRegister(options.portraitId);
  appInstallCrashPath("/proc/self/exe", kCrashWindowOption);
  return AppStart(options);
}
