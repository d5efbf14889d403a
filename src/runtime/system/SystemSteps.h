#pragma once
// The seam between the engine's start-up, frame and shutdown and the services they bring up. Every
// call the engine makes into a subsystem built above the runtime (graphics, files, sound, windows,
// scripts, the game) or into a service not yet started by the runtime itself is a named step that
// its owner registers at start-up. A step with nothing registered is skipped (logged at debug level)
// and counts as success. The runtime fills its own steps; tests may replace any of those. The order
// in which the steps run lives in one place: the tables at the top of System.cpp.

#include <cstdint>

struct EngineConfig;

enum class SysStep : uint8_t {
  // SystemInitialize
  RandInit,          // runtime: the random generator, seed 0
  WorkCreate,        // the system object with its configuration copy and name (not replaceable)
  SystemTextOpen,    // the built-in system text through the registered reader (not replaceable)
  AddonFolders,      // the add-on folder names, when the configuration has any (not replaceable)
  StrConvInit,       // runtime: code-page conversion
  MatrixInit,        // grMatrixInit and the two matrix stacks over the system object's storage
  ModuleLoad,        // runtime: console module 7 (nothing to do)
  SaveDataStart,     // application utility start-up of the save-data service
  GraphicsMemoryInit,  // grMemInit: the deferred-release queues
  GraphicsInit,      // grInit with the render and display sizes
  RendererSetup,     // grSetupRenderer, 60 frames per second, clear colour, compression threads
  PrimBatcherInit,   // primBatcherInit and primSetScreenSize
  HeapSetup,         // runtime: mlMemory "memInterface" and "memResource"
  MountCacheInit,    // gdatMountCacheInit
  SoundCoreInit,     // fsoGetFsConfig and mmCoreInit
  FileManagerInit,   // fsoInit
  FileAddonLabel,    // fsoSetAddonLabel, when the configuration has a label
  DataPathInit,      // gdatInit with its work from "memInterface"
  WindowSystemInit,  // wndInit with its work from "memResource"
  ScriptLoaderInit,  // stcm2LoaderInit and cwlInit
  PadInit,           // padInit (pad mode, dead zone)
  TaskInit,          // runtime: gtfInit
  UserThreadInit,    // UtyUlthreadRuntime::Initialize
  TrophyCreate,      // trophyCreate
  TouchInit,         // touchInit

  // GameRun
  GraphicsSmallLimit,  // grMemSetSmallLimit
  GameStart,           // gameStarterCreate: the boot task
  GameTerminate,       // gameTerminate

  // One frame of SystemMainLoop
  PadUpdate,           // padUpdateAll with the measured rate, port 0
  TouchUpdate,         // touchUpdate, and touchUpdateGestures when it reports touches
  FrameSetup,          // grSetFrameFlag, grSetCoordScaling, grSetViewport
  TextureUpdate,       // gptUpdate: finished texture loads
  FileUpdate,          // fsoUpdate: load dispatch and completion callbacks
  WindowClear,         // runtime: libWinClear
  TaskRun,             // runtime: one pass over the whole task tree
  PrimFlush,           // primFlush
  EndScene,            // grEndScene
  TrophyUpdate,        // trophyUpdate
  CommonDialog,        // runtime: the frame-buffer record to commonDialogUpdate
  FrameEnd,            // grFrameEnd
  FrameCapture,        // the last picture before it is presented (the program's --screenshot)
  SwapBuffers,         // runtime: libWinSwapBuffers
  PrimNextFrame,       // primBatcherNextFrame
  GraphicsMemoryFlip,  // grMemFrameFlip: deferred frees of the other frame
  CountFrame,          // runtime: libWinCountFrame
  StoreCallbacks,      // runtime: steamRunCallbacks

  // SystemFinalize
  TrophyDestroy,
  TouchTerm,
  UserThreadTerm,    // UtyUlthreadRuntime::Finalize
  TaskTerm,          // runtime: gtfTerm
  PadTerm,
  WindowSystemTerm,  // wndTerm, freeing its work (fonts unloaded first)
  SoundStopAll,      // mmCoreStopAll: waits until every player is idle
  DataPathTerm,      // gdatTerm, freeing its work
  PrimBatcherTerm,
  MountCacheTerm,
  GraphicsTerm,      // grTerm
  ModuleUnload,      // runtime: console modules 7, 10, 5 and 9 (nothing to do)
  StrConvTerm,       // runtime
  AddonFoldersFree,  // (not replaceable)
  SystemTextClose,   // (not replaceable)
  WorkFree,          // the system object (not replaceable)
  FileManagerTerm,   // fsoTerm
  SoundCoreTerm,     // mmCoreTerm
  RandTerm,          // runtime

  Count
};

// A step's work. The configuration is the system object's copy (GameRun's record before it exists).
// False reports failure; only the steps that the start-up order marks as required stop it.
using SysStepFn = bool (*)(const EngineConfig& config);

// Registers the function for a step; null leaves the step empty. False (nothing changes) for the
// steps the system object does itself.
bool sysSetStep(SysStep step, SysStepFn fn);
SysStepFn sysGetStep(SysStep step);
// Forgets every registration and puts the runtime's own steps back.
void sysResetSteps();
const char* sysStepName(SysStep step);

// Runs one step: its function, or nothing (success) when none is registered.
bool sysRunStep(SysStep step, const EngineConfig& config);

// Sees every step just before it runs, registered or not (tests, tracing). Null stops it.
using SysStepTraceFn = void (*)(SysStep step, void* context);
void sysSetStepTrace(SysStepTraceFn trace, void* context);
