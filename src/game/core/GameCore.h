#pragma once
// The game's frame-level block: the task skeleton under gtfWork (window, sound, work-system and loader
// tasks and the thirteen draw phases every game object hangs its draw work under), the scene camera,
// lights and post-effect switches, the current music and jingle, the scene mode and the two counters
// that let the draw phases skip 3D work on screens without models.
//
// Every accessor reads the block; outside gameCoreSetup .. gameCoreTerminate they return neutral
// values (0, false, null) instead of touching freed memory.

#include <cstddef>
#include <cstdint>

class PruvTaskManager;
struct PruvTask;

using GameTaskCallback = int (*)(PruvTaskManager* manager, int type, PruvTask* task);

// Scene modes.
constexpr int32_t kGameSceneSetUp = 0;
constexpr int32_t kGameSceneTornDown = 1;
constexpr int32_t kGameSceneTitle = 2;
constexpr int32_t kGameSceneWorldBase = 3;
constexpr int32_t kGameSceneAreaBase = 4;
constexpr int32_t kGameSceneDungeon = 7;
constexpr int32_t kGameSceneEnding = 10;
constexpr int32_t kGameSceneChapterSave = 11;

// Post-effect switch bits of GameCamera::postFlags.
constexpr uint32_t kGamePostBloom = 0x1;
constexpr uint32_t kGamePostGlare = 0x2;
constexpr uint32_t kGamePostDof = 0x10;
constexpr uint32_t kGamePostFlag100 = 0x100;
constexpr uint32_t kGamePostFlag200 = 0x200;
constexpr uint32_t kGamePostFlag400 = 0x400;

constexpr int32_t kGameCoreTaskKey = 80000;
constexpr int32_t kGameCorePhaseKey = 70000;

// Draw phases, in the block's order (creation order as well).
enum class GamePhase : int32_t {
  IsmAnmStart,
  IsmAnmEnd,
  FaceAnmStart,
  FaceAnmEnd,
  DrawShadow,
  DrawSolidBG,
  DrawSolidEdge,
  DrawSolidDungeon,
  DrawPreEffect,
  DrawSolid,
  DrawEffect,
  DrawPostEffect,
  DrawScreen,
  Count
};
constexpr int32_t kGamePhaseCount = static_cast<int32_t>(GamePhase::Count);

struct GameVec4 {
  float x, y, z, w;
};

struct GameCamera {
  float viewProj[16];  // row vector (x, y, z, 1) times this gives clip coordinates
  uint32_t screenWidth;
  uint32_t screenHeight;
  float target[3];
  float pitch, yaw, roll;
  float distance;
  float fovDeg;
  float nearClip, farClip;
  float aspect;
  float spareFactor;
  float listenerFactor;
  uint32_t postFlags;
  float dofFocus, dofRange;
  float bloom[5];
  float glare;
  GameVec4 basis[4];  // eye, up, forward, left
  float cullOrigin[3];
  float projOffset[3];  // x, y as fractions of the screen
};

struct GameLightBlock {
  float lightColour[4];  // r, g, b, intensity
  float ambientColour[4];
  float shadowColour[4];
  float lightDir[3];
  float shadowBox[4];  // half width, half height, depth, far
};

struct GameFrustum {
  GameVec4 basis[4];
  float nearClip, farClip;
  float fovRad;  // vertical field of view times the caller's factor
  float aspect;
  float aspectTanHalf;
  float tanHalf;
};

struct GameCore {
  GameCamera camera;
  GameLightBlock lights;
  int32_t sceneMode;
  int32_t bgmId;
  void* jingle;  // the jingle's player, null when none
  PruvTask* phaseTask[kGamePhaseCount];
  PruvTask* backdropTask;
  int32_t bootStep;
  int32_t shadowCasterCount;
  int32_t modelCount;
};

// ---- Set-up, tear-down and the skeleton ----

// False when the block exists already or cannot be allocated; true when it exists after the call.
bool gameCoreSetup();
// False when there is no block.
bool gameCoreTerminate();
// Null before set-up and after tear-down.
GameCore* gameCoreGet();

// Root tasks the boot creates before gameCoreSetup; each false when the task manager is not running
// or the task runs already.
bool gameCoreStartWindowTask();
bool gameCoreStartMultimediaTask();
bool gameCoreStartChronoWaveLoader();
bool gameCoreStartScriptLoader();
// MgsCoreStart, MgsCoreEnd, MgsCoreSound and the work system's draw-row tasks under the phases.
bool gameCoreStartMgsTasks();

// Until the boot sequence drives it, the game's start and end steps set up and tear down the core.
void gameCoreRegisterSteps();

// ---- Task operations ----

PruvTask* gameCoreCreateTask(PruvTask* parent, uint32_t flags, const char* name, int32_t key, int32_t priority,
                             GameTaskCallback callback, void* work);
PruvTask* gameCoreCreateRootTask(uint32_t flags, const char* name, int32_t key, int32_t priority,
                                 GameTaskCallback callback, void* work);
PruvTask* gameCoreCreateRootDrawTask(const char* name, int32_t priority, GameTaskCallback callback);
void gameCoreKillTask(PruvTask* task);
void gameCoreKillAllTasks();
void* gameCoreAlloc(size_t size, const char* tag);

PruvTask* gameCoreGetPhaseTask(GamePhase phase);
// Adds a task under a phase (key 0); null without the phase.
PruvTask* gameCoreAddPhaseTask(GamePhase phase, uint32_t flags, const char* name, int32_t priority,
                               GameTaskCallback callback, void* work);

// Flags 24: the callback sees only the per-frame calls.
PruvTask* gameCoreAddIsmAnmStartTask(const char* name, int32_t priority, GameTaskCallback callback, void* work);
PruvTask* gameCoreAddIsmAnmEndTask(const char* name, int32_t priority, GameTaskCallback callback, void* work);
PruvTask* gameCoreAddFaceAnmStartTask(const char* name, int32_t priority, GameTaskCallback callback, void* work);
PruvTask* gameCoreAddFaceAnmEndTask(const char* name, int32_t priority, GameTaskCallback callback, void* work);
PruvTask* gameCoreAddDrawShadowTask(const char* name, int32_t priority, GameTaskCallback callback, void* work);
PruvTask* gameCoreAddDrawSolidBGTask(const char* name, int32_t priority, GameTaskCallback callback, void* work);
PruvTask* gameCoreAddDrawSolidEdgeTask(const char* name, int32_t priority, GameTaskCallback callback, void* work);
PruvTask* gameCoreAddDrawSolidDungeonTask(const char* name, int32_t priority, GameTaskCallback callback,
                                          void* work);
PruvTask* gameCoreAddDrawPreEffectTask(const char* name, int32_t priority, GameTaskCallback callback, void* work);
PruvTask* gameCoreAddDrawSolidTask(const char* name, int32_t priority, GameTaskCallback callback, void* work);
PruvTask* gameCoreAddDrawEffectTask(const char* name, int32_t priority, GameTaskCallback callback, void* work);
PruvTask* gameCoreAddDrawScreenTask(const char* name, int32_t priority, GameTaskCallback callback, void* work);
// Flags 0: the callback sees creation and destruction too.
PruvTask* gameCoreAddDrawPostEffectTaskFull(const char* name, int32_t priority, GameTaskCallback callback,
                                            void* work);
PruvTask* gameCoreAddDrawScreenTaskFull(const char* name, int32_t priority, GameTaskCallback callback, void* work);

PruvTask* gameCoreGetDrawShadowTask();
PruvTask* gameCoreGetDrawSolidBGTask();
PruvTask* gameCoreGetDrawSolidEdgeTask();
PruvTask* gameCoreGetDrawPreEffectTask();
PruvTask* gameCoreGetDrawSolidTask();
PruvTask* gameCoreGetDrawEffectTask();
PruvTask* gameCoreGetDrawPostEffectTask();
PruvTask* gameCoreGetDrawScreenTask();
PruvTask* gameCoreGetDrawSolidDungeonTask();

// ---- State words ----

// Returns the previous mode.
int32_t gameCoreSetSceneMode(int32_t mode);
int32_t gameCoreGetSceneMode();
void gameCoreSetBootStep(int32_t step);
int32_t gameCoreGetBootStep();

void gameCoreResetDrawCounts();
int32_t gameCoreGetShadowCasterCount();
int32_t gameCoreGetModelCount();
// Add and clamp at 0.
void gameCoreAddShadowCasterCount(int32_t delta);
void gameCoreAddModelCount(int32_t delta);

bool gameCoreNoOp();
// With a false flag, turns off the auto and skip modes of the running event scene.
void gameCoreStopAdvAutoModes(bool flag);

// ---- Camera ----

bool gameCoreSaveCamera(GameCamera* buffer);
bool gameCoreRestoreCamera(const GameCamera* buffer);
void gameCoreResetCamera();
void gameCoreSetScreenSize(uint32_t width, uint32_t height);
uint32_t gameCoreGetScreenWidth();
uint32_t gameCoreGetScreenHeight();
void gameCoreSetFov(float degrees);
float gameCoreGetFov();
// Field of view whose projection scale (1 / tan(fov / 2)) is `scale`.
void gameCoreSetFovFromScale(float scale);
float gameCoreGetProjectionScale();
void gameCoreSetCameraTarget(float x, float y, float z);
float gameCoreGetCameraTargetX();
float gameCoreGetCameraTargetY();
float gameCoreGetCameraTargetZ();
void gameCoreSetCameraPitch(float radians);
void gameCoreSetCameraYaw(float radians);
void gameCoreSetCameraRoll(float radians);
float gameCoreGetCameraPitch();
float gameCoreGetCameraYaw();
float gameCoreGetCameraRoll();
void gameCoreSetCameraDistance(float distance);
float gameCoreGetCameraDistance();
void gameCoreSetNearClip(float value);
float gameCoreGetNearClip();
void gameCoreSetFarClip(float value);
float gameCoreGetFarClip();
void gameCoreGetCameraEye(float* x, float* y, float* z);
void gameCoreGetAnglesToPoint(float x, float y, float z, float* pitch, float* yaw);
void gameCoreProjectNormalized(float x, float y, float z, float* outX, float* outY, float* outZ);
// Screen pixels of the system screen; visible when inside the view and between the clip distances.
bool gameCoreProjectToScreen(float x, float y, float z, float* outX, float* outY, float* outDepth);
void gameCoreSetSceneCenter(float x, float y, float z);
void gameCoreSetProjectionOffset(float x, float y, float z);
void gameCoreBuildFrustum(GameFrustum* record, float factor);
const GameFrustum* gameCoreGetFrustum();
// Rebuilds the matrices, basis, listener and viewProj from the camera's values.
void gameCoreUpdateCamera();
bool gameCoreFreeCameraControl(float frameRate);
// Work-system camera hooks: eye and angles out; target, angles and distance (extra[2], at least 0.01) in.
bool gameCoreCameraAnglesCallback(float* eye, float* angles);
bool gameCoreCameraSetCallback(const float* target, const float* angles, const float* extra);

// ---- Post effects ----

void gameCoreSetDofFocus(float value);
float gameCoreGetDofFocus();
void gameCoreSetDofRange(float value);
float gameCoreGetDofRange();
void gameCoreSetBloom(float a, float b, float c, float d, float e);
float gameCoreGetBloomParam0();
float gameCoreGetBloomParam1();
float gameCoreGetBloomParam2();
float gameCoreGetBloomParam3();
float gameCoreGetBloomParam4();
void gameCoreSetGlare(float value);
float gameCoreGetGlare();
void gameCoreSetDofEnable(bool on);
void gameCoreSetBloomEnable(bool on);
void gameCoreSetGlareEnable(bool on);
void gameCoreSetPostFlag100(bool on);
void gameCoreSetPostFlag200(bool on);
void gameCoreSetPostFlag400(bool on);
void gameCoreEnableDof();
void gameCoreEnableBloom();
void gameCoreEnableGlare();
void gameCoreDisableDof();
void gameCoreDisableBloom();
void gameCoreDisableGlare();
int32_t gameCoreIsDofEnabled();
int32_t gameCoreIsBloomEnabled();
int32_t gameCoreIsGlareEnabled();
int32_t gameCoreIsPostFlag100();
int32_t gameCoreIsPostFlag200();
int32_t gameCoreIsPostFlag400();
uint32_t gameCoreGetPostFlags();
void gameCoreSetSpareFactor(float value);
float gameCoreGetSpareFactor();
void gameCoreSetListenerFactor(float value);
float gameCoreGetListenerFactor();

// ---- Lights ----

void gameCoreInitLights();
bool gameCoreSaveLights(GameLightBlock* record);
bool gameCoreRestoreLights(const GameLightBlock* record);
void gameCoreSetLightColor(float r, float g, float b, float intensity);
void gameCoreGetLightColor(float* r, float* g, float* b, float* intensity);
void gameCoreGetLightColorScaled(float* r, float* g, float* b);
void gameCoreSetAmbientColor(float r, float g, float b, float intensity);
void gameCoreGetAmbientColor(float* r, float* g, float* b, float* intensity);
void gameCoreGetAmbientColorScaled(float* r, float* g, float* b);
// Stored normalised; a zero vector is kept as it is.
void gameCoreSetLightDirection(float x, float y, float z);
void gameCoreGetLightDirection(float* x, float* y, float* z);
void gameCoreSetShadowBox(float halfWidth, float halfHeight, float depth, float farDistance);
void gameCoreGetShadowBox(float* halfWidth, float* halfHeight, float* depth, float* farDistance);

// ---- Backdrop ----

void gameCoreStartColorOverlay(float r, float g, float b);
void gameCoreStartColorOverlayFast(float r, float g, float b);
void gameCoreEndColorOverlay();
void gameCoreEndColorOverlayNow();
void gameCoreDropColorOverlay();
bool gameCoreIsColorOverlayIdle();

// ---- Music, jingles and system sounds ----

bool gameCorePlayBgm(int32_t id);
bool gameCoreIsBgmPlaying();
int32_t gameCoreGetBgmId();
// False for a cue above 38.
bool gameCorePlaySystemSe(uint32_t cue);
bool gameCorePlayCancelSe();
bool gameCorePlayJingle(int32_t id);
bool gameCorePauseJingle(bool pause);
bool gameCoreIsJinglePlaying();
bool gameCoreStopJingle();

// A preview of one scene (no game flow sets a camera) frames a figure standing at the origin from
// close by instead of the default view, once the core is set up.
void gameCoreSetPreviewFraming(bool on);
