#pragma once
// BattleMain: the root task of one battle. The RPG core's battle start allocates the battle work
// ("memBattle") and creates it; BattleMain brings its sub-tasks up in a fixed order, hands over to the
// turn manager, pauses the battle while the system is busy or the quick help is open, and leaves
// through its exits into the RPG core's battle end. Battle modules reach their works and their siblings
// only through the table of 70 sub-task handles and the accessors below.
//
// Sub-tasks of later modules are created through registered creators (BattleParts); a slot without a
// creator stays empty and is skipped, and a missing module's queries give its own neutral answer.

#include <cstdint>

#include "game/battle/BattleChara.h"
#include "game/battle/RbTurn.h"
#include "game/battle/hud/BattleHud.h"
#include "game/rpg/RpgField.h"
#include "model/object/IsmObjectHooks.h"

struct PruvTask;
class PruvTaskManager;
struct PadState;
class SsaPlayer;
struct RpgUnit;
struct TextureRecord;
struct RbBattleRewards;
struct Stcm2LoaderSlot;
struct FileLoadRequest;

constexpr int32_t kRbSubTaskCount = 70;

// Sub-task table indices.
enum RbSubTask : int32_t {
  kRbTaskBattleStart = 0,
  kRbTaskTurnManager = 1,
  kRbTaskTurn = 2,
  kRbTaskScriptControl = 3,
  kRbTaskCharaManager = 4,
  kRbTaskActorFirst = 5,  // to 26
  kRbTaskSkillEffectFirst = 27,  // to 42
  kRbTaskSkillName = 43,
  kRbTaskScreenEffect = 44,
  kRbTaskGroundArea = 45,
  kRbTaskCamera = 46,
  kRbTaskCollision = 47,
  kRbTaskRangeCheck = 48,
  kRbTaskDamage = 49,
  kRbTaskMakerAura = 50,
  kRbTaskHud = 51,
  kRbTaskHit = 52,
  kRbTaskTotalDamage = 53,
  kRbTaskResult = 54,
  kRbTaskDraw = 55,
  kRbTaskCursor = 56,
  kRbTaskObjectCore = 57,
  kRbTaskObjectFirst = 58,  // to 69
};
constexpr int32_t kRbSkillEffectMax = 16;
constexpr int32_t kRbObjectMax = 12;

// Request flag bits.
constexpr uint32_t kRbKeepPostEffect = 0x1;
constexpr uint32_t kRbKeepLights = 0x2;
constexpr uint32_t kRbQuickHelpOpen = 0x4;

// States.
enum RbMainState : int32_t {
  kRbMainScreenEffect = 1,
  kRbMainFirstTasks = 2,
  kRbMainWaitSuspended = 3,
  kRbMainPlace = 4,
  kRbMainHud = 5,
  kRbMainRun = 6,
  kRbMainPauseFirst = 7,
  kRbMainPaused = 8,
  kRbMainCoreSkillEnd = 9,
  kRbMainCoreSkillWait = 10,
  kRbMainEnd = 11,
  kRbMainGone = 12,
};

// One of the battle's own 2D animations ("Escape", "EXasine", "Hit", "Push"): a player with its banks
// and the one texture they draw from.
struct RbAnimSet {
  SsaPlayer* player;
  TextureRecord* texture;
  FileLoadRequest* requests[3];
  uint8_t bound;
};
constexpr int32_t kRbAnimSets = 4;

struct BattleWork {
  PruvTask* task;
  int32_t state;
  int32_t resumeState;
  uint32_t requestFlags;
  PruvTask* subTasks[kRbSubTaskCount];
  PruvTask* coreSkillEndTask;
  PruvTask* objectShadowTask;
  RbCharaMgrWork charaMgr;
  RbCharaWork actors[kRbActorMax];
  RbTurnManagerWork turnMgr;
  RbTurnWork turn;
  int32_t entryBlur[2];
  int32_t pauseStep;
  PruvTask* pauseEffect;
  int32_t savedTaskStates[kRbSubTaskCount];
  // The assist picture of each formation slot's member (none for an empty slot).
  TextureRecord* assistTextures[4];
  PruvTask* toonTask;
  IsmDeferredToonList toonList;  // what the toon task draws; units toon-drawn elsewhere leave it empty
  // Frames waited in state 5, for its time-out.
  float loadWait;
  uint8_t loadTimedOut;
  // The menu close and the ribbon release of the battle's end ran (once, whichever way it ends).
  uint8_t endPrepared;
  // An event battle's win was handed to the result sequence; the bring-up waits for it from then on.
  uint8_t eventWon;
  // The transformation ("STrans") and aura ("STransMaker") scripts.
  Stcm2LoaderSlot* transScripts[2];
  RbAnimSet animSets[kRbAnimSets];
  BattleHudWork hud;
  // Its pop-up holds the pause (request bit 0x4) while open.
  QuickHelp quickHelp;
};

// What later battle modules register. Empty entries keep their module's neutral answer: a slot
// without a creator stays empty, a readiness test without a module is ready, an action does nothing.
struct BattleParts {
  PruvTask* (*create[kRbSubTaskCount])(BattleWork* work, PruvTask** slot) = {};
  bool (*groundIsReady)() = nullptr;
  bool (*startIsDone)() = nullptr;
  void (*startPublish)(RbCharaWork* actor) = nullptr;
  void (*turnManagerStart)() = nullptr;
  RbCharaWork* (*turnCurrentActor)() = nullptr;
  void (*turnForget)(RbCharaWork* actor) = nullptr;
  bool (*hudCreate)(BattleWork* work) = nullptr;
  bool (*hudAllClosed)() = nullptr;
  void (*hudCloseAll)() = nullptr;
  // Closes the battle's item or skill list if one is open.
  void (*menuClose)() = nullptr;
  // The interface's element switches; false without a running interface.
  bool (*hudShow)(int32_t element, bool on) = nullptr;
  bool (*hudIsShown)(int32_t element) = nullptr;
  bool (*miniStatusIdle)() = nullptr;
  bool (*resultIsClosing)() = nullptr;
  // Ends the fever time display at once (the battle stops its actions).
  void (*feverEndNow)() = nullptr;
  bool (*resultCreate)(BattleWork* work) = nullptr;
  void (*drawBeginScene)() = nullptr;
  void (*drawEndScene)() = nullptr;
  void (*drawSetVisible)(bool on) = nullptr;
  void (*drawAdd)(RbCharaWork* actor) = nullptr;
  void (*drawRemove)(RbCharaWork* actor) = nullptr;
  bool (*drawContains)(const RbCharaWork* actor) = nullptr;
  // Height of the battle ground under (x, z); false off the ground.
  bool (*ground)(float x, float z, float* y) = nullptr;
  bool (*pushActors)(RbCharaWork* actor, bool clamped) = nullptr;
  bool (*testAt)(RbCharaWork* actor, float x, float y, float z) = nullptr;
  void (*groundShowCircle)(float x, float y, float z, float radius) = nullptr;
  bool (*turnIsParty)() = nullptr;
  uint32_t* (*turnFlags)() = nullptr;
  void (*dropItemShow)(RbCharaWork* actor) = nullptr;
  bool (*scriptIsLoaded)() = nullptr;
  // The battle script was asked for and has not settled yet.
  bool (*scriptIsLoading)() = nullptr;
  int32_t (*scriptStartThread)() = nullptr;
  void (*scriptSetThreadVar)(int32_t thread, int32_t var, int32_t value) = nullptr;
  void (*sceneMode)(int32_t mode) = nullptr;
  RpgUnit* (*actingUnit)() = nullptr;
  void (*jumpCommandUi)() = nullptr;
  // Scene mode of the battle script: the field leaves the camera and the actors to the script.
  bool (*isSceneMode)() = nullptr;
  // The turn's target list (at most `max` actors into `out`); the count.
  int32_t (*turnTargets)(RbCharaWork** out, int32_t max) = nullptr;
  // The field script that fallen enemies bind to, and its entry in the draw list's scene objects
  // (so a battle scene holds it with the rest).
  Stcm2LoaderSlot* (*fieldScript)() = nullptr;
  bool (*drawAddScript)(Stcm2LoaderSlot* script) = nullptr;
};
void rbMainSetParts(const BattleParts& parts);
const BattleParts& rbMainGetParts();

// ---- Creation and control ----
PruvTask* rbMainCreate(void* work);
int rbMainTask(PruvTaskManager* manager, int mode, PruvTask* task);
void rbMainKeepPostEffect();
void rbMainKeepLights();
void rbMainShowActors(bool show);
void rbMainStopActions(bool keepDraw);
void rbMainEntryBlurStart();
void rbMainEntryBlurUpdate();
void rbMainEntryBlurEnd();

// ---- Exits ----
void rbMainWin();
void rbMainLose();
// What the end needs while the sub-tasks still live (the list's close, the weapon ribbons' release);
// once a battle, however it ends: the RPG core calls it before it kills BattleMain.
void rbMainBeforeEnd();
void rbMainEscape();
// The player of animation set 0..3 (Escape, EXasine, Hit, Push); null outside a battle or before state 4.
SsaPlayer* rbMainGetAnimSet(int32_t set);
void rbMainWinWithResult();
void rbMainRequestExit(int32_t state);
// Codes 0..3 only; anything else is refused and logged.
bool rbMainSetResult(int32_t code);
void rbMainEventBattleWin();

// ---- Small operations ----
BattleWork* rbMainGetWork();
void rbMainSetFlag4(uint32_t* word, bool on);
void* rbMainAlloc(uint32_t size, const char* tag);
// A cleared sprite-animation player on the heap; null when out of memory.
SsaPlayer* rbMainNewSsaPlayer();
void rbMainFreeSsaPlayer(SsaPlayer* player);
// Scale and strength of a zoom blur at once.
void rbMainSetBlur(PruvTask* task, float value);
void rbMainClearToonList();

// Cut-ins (fever start, assist) stop the battle: every sub-task's state is saved and the task disabled;
// thawing enables those that were running or empty.
void rbMainFreezeSubTasks();
void rbMainThawSubTasks();

// ---- Accessors (null or 0 without a battle) ----
PruvTask** rbMainGetSubTasks();
PruvTask** rbMainGetExtraTasks();
PadState* rbMainGetPad();  // only while the battle runs its main state
IsmDeferredToonList* rbMainGetToonList();
bool rbMainHasLeadEnemy();
void rbMainStopUnitVoice(const stChara* chara);
const RbBattleRewards* rbMainGetResultRecord();
QuickHelp* rbMainGetQuickHelp();
// The shared battle scripts: gem i (0..5), the gem effect and the fever effect; null when not loaded.
void* rbMainGetGemScript(int32_t i);
void* rbMainGetGemEffectScript();
void* rbMainGetFeverEffectScript();
// The works of the turn, the opening scene, the pop-up pools, the interface, the aura and the
// transformation parts; null outside a battle or before the module's task exists.
void* rbMainGetTurnWork();
void* rbMainGetStartWork();
void* rbMainGetDamagePool();
void* rbMainGetDropPool();
void* rbMainGetHitPool();
void* rbMainGetTotalDamagePool();
void* rbMainGetHud();
PruvTask* rbMainGetHudActionOrder();
PruvTask* rbMainGetHudEnemyStatus();
PruvTask* rbMainGetHudSkillBoard();
PruvTask* rbMainGetHudApGauge();
PruvTask* rbMainGetHudFeverTime();
PruvTask* rbMainGetHudFeverFrame();
void* rbMainGetAuraWork();
void* rbMainGetGlueWork();
void* rbMainGetTransParts(int32_t which);
bool rbMainHudShow(int32_t element, bool on);
bool rbMainHudIsShown(int32_t element);

// Fills the RPG core's battle hooks, the footstep ground source and the battle-start commands.
void battleRegister();
