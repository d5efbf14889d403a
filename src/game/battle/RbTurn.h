#pragma once
// Battle turns: the turn manager that picks who acts by the action order and decides victory and
// defeat, the turn of one actor (command, action, settling, acting again), targeting and the turn's
// prepared skill slots, the player's command input and the enemy decision.
//
// Later battle modules plug in through two seams:
// - RbSkillEffectApi: the skill effect that plays an action. Without one an action plays as a skill
//   without script: all its hits as one final pass of the calculation.
// - RbTurnUi: the command window, AP gauge, list windows and HUD marks. Without one the windows are
//   absent: the command buttons are the pad's, a list opens and is cancelled at once, and the gauges
//   and marks show nothing.

#include <cstdint>

#include "game/battle/RbTurnActor.h"

struct PruvTask;
class PruvTaskManager;
struct RbCharaWork;
struct RbCalcResult;
struct RpgUnit;
struct stChara;
struct stSkill;
struct stItem;
struct stBattleAI;
struct DbSkillArea;
struct BattleWork;
struct WndObject;

constexpr int32_t kRbTargetMax = 14;
constexpr int32_t kRbAiTriedMax = 8;
constexpr int32_t kRbAiCandidateMax = 90;
constexpr int32_t kRbSpecialMax = 90;
constexpr int32_t kRbActAgainCost = 750;

// Turn flags.
constexpr uint32_t kRbTurnCameraStarted = 0x1;
constexpr uint32_t kRbTurnTargetFell = 0x2;
constexpr uint32_t kRbTurnTransformCmd = 0x10;
constexpr uint32_t kRbTurnNewList = 0x20;
constexpr uint32_t kRbTurnActAgain = 0x40;
constexpr uint32_t kRbTurnDefends = 0x80;
constexpr uint32_t kRbTurnCanEscape = 0x100;
constexpr uint32_t kRbTurnChainAllowed = 0x400;
constexpr uint32_t kRbTurnChainQueued = 0x800;
constexpr uint32_t kRbTurnSpBonus88 = 0x10000;
constexpr uint32_t kRbTurnRestoreHp84 = 0x20000;

// Turn phases.
enum RbTurnPhase : int32_t {
  kRbPhaseStart = 0,
  kRbPhaseCommand = 1,
  kRbPhasePrepare = 2,
  kRbPhaseAssist = 3,
  kRbPhaseLaunch = 4,
  kRbPhaseRunning = 5,
  kRbPhaseSkipping = 6,
  kRbPhaseAfter = 7,
  kRbPhaseSettle = 8,
  kRbPhaseMessage = 9,
  kRbPhaseMessageWait = 10,
  kRbPhaseEnd = 11,
  kRbPhaseFever = 12,
  kRbPhaseFeverWait = 13,
  kRbPhaseItemList = 14,
  kRbPhaseItemListClose = 15,
};

// Command kinds.
constexpr int32_t kRbCmdCombo = 0;
constexpr int32_t kRbCmdCharge = 1;
constexpr int32_t kRbCmdSkill = 2;
constexpr int32_t kRbCmdItem = 3;
constexpr int32_t kRbCmdSecondList = 4;
constexpr int32_t kRbCmdRevival = 6;

// Command buttons of the command window (bit n of the disabled mask).
constexpr int32_t kRbButtonCombo = 0;
constexpr int32_t kRbButtonSkill = 1;
constexpr int32_t kRbButtonItem = 2;
constexpr int32_t kRbButtonMove = 3;
constexpr int32_t kRbButtonEnd = 4;
constexpr int32_t kRbButtonDecide = 7;

// Pad masks of the battle input.
constexpr uint32_t kRbPadSettings = 0x8;
constexpr uint32_t kRbPadPrevA = 0x10;
constexpr uint32_t kRbPadNextB = 0x20;
constexpr uint32_t kRbPadNextA = 0x40;
constexpr uint32_t kRbPadPrevB = 0x80;
constexpr uint32_t kRbPadSkip = 0x100;
constexpr uint32_t kRbPadEnd = 0x200;
constexpr uint32_t kRbPadSkillList = 0x1000;
constexpr uint32_t kRbPadCombo = 0x2000;
constexpr uint32_t kRbPadJump = 0x4000;
constexpr uint32_t kRbPadItemList = 0x8000;

constexpr int32_t kRbComboHoldFrames = 44;
constexpr int32_t kRbEndHoldFrames = 40;
constexpr int32_t kRbEscapeFrames = 75;

struct RbTargetList {
  int32_t count;
  RpgUnit* units[kRbTargetMax];
};

// One prepared skill effect of the turn.
enum RbSkillSlotState : int32_t { kRbSlotEmpty = 0, kRbSlotReady = 1, kRbSlotStarted = 2, kRbSlotEnded = 3 };
struct RbSkillSlot {
  const stSkill* skill;
  RbCharaWork* user;
  int32_t state;
  void* effect;  // the skill-effect module's own handle
};

struct RbSkillEffectApi {
  // Prepares the effect of `skill` for `user`; false when it cannot play.
  bool (*prepare)(RbSkillSlot* slot) = nullptr;
  void (*start)(RbSkillSlot* slot) = nullptr;
  // One frame of the running action; true once its effect (and its script) has ended.
  bool (*run)(RbSkillSlot* slot, RpgUnit* shooter, const RbTargetList* area, const RbTargetList* targets) = nullptr;
  void (*release)(RbSkillSlot* slot) = nullptr;
  // The character the effect was made for (a partner who plays in it), null for none.
  stChara* (*character)(const RbSkillSlot* slot) = nullptr;
};
void rbSkillEffectSetApi(const RbSkillEffectApi& api);

struct RbTurnWork;
struct RbTurnUi {
  void (*showCost)(RpgUnit* unit, int32_t cost) = nullptr;     // AP gauge preview
  void (*showEscapeGauge)(float share) = nullptr;
  void (*banner)(const char* text, int32_t frames) = nullptr;   // skill-name banner
  bool (*bannerShown)() = nullptr;
  void (*bannerHide)() = nullptr;  // closes the skill board at once
  // A list window of the command kind; returns 1 decided (skill or item out), -1 cancelled, 0 open.
  int32_t (*listStep)(int32_t kind, RbCharaWork* actor, const stSkill** skill, const stItem** item) = nullptr;
  // Opens the list of the command kind: fresh from its top, or where it was left.
  bool (*listOpen)(int32_t kind, bool fresh) = nullptr;
  // The window's virtual button words this frame (0 or a pad mask each).
  void (*virtualButton)(uint32_t* pressed, uint32_t* held, uint32_t* released) = nullptr;
  // After every input frame: the command windows follow the input state, the disabled commands and
  // the charge.
  void (*commandFrame)(const RbTurnWork* turn) = nullptr;
  // The AP gauge starts over when fever begins: no preview, the fever gauge taken as it stands.
  void (*apGaugeRebuild)() = nullptr;
  // Fever time: start, end (animated or at once) and whether a sequence runs.
  void (*feverStart)() = nullptr;
  void (*feverEnd)(bool animated) = nullptr;
  bool (*feverBusy)() = nullptr;
  // The assist cut-in of the given characters; polled until it is done, then killed.
  PruvTask* (*assistCreate)(int32_t count, const int32_t* charaIds) = nullptr;
  bool (*assistBusy)(PruvTask* task) = nullptr;
  void (*assistKill)(PruvTask* task) = nullptr;
  // Status marks: an enemy's plate (marked, its name shown), a party panel's in-range mark by
  // formation slot, the action-order window's entry of a unit, the plate of the enemy in turn.
  void (*markPlate)(RpgUnit* unit, bool marked, bool nameShown) = nullptr;
  void (*markPanel)(int32_t slot, bool on) = nullptr;
  // A party panel's gathered mark (the units the preview may aim at), by formation slot.
  void (*markGathered)(int32_t slot, bool on) = nullptr;
  // A party panel's shake, by formation slot: its member was struck.
  void (*flashPanel)(int32_t slot) = nullptr;
  void (*markOrder)(RpgUnit* unit, bool on) = nullptr;
  void (*markInTurn)(RpgUnit* unit, bool on) = nullptr;
};
void rbTurnSetUi(const RbTurnUi& ui);
// A fever crystal was picked up: the command step of this turn starts the fever. A crystal taken
// while the next turn is still being prepared (its actor drawn onto the arena beside it) is kept for
// that turn, whose set-up clears everything else.
void rbTurnNoteFeverStart();
// The picked crystal has started its fever: nothing is kept (a new turn manager starts without one).
void rbTurnClearFeverPick();
// The members who join a charged attack: the next three of the action order, as long as each is a
// living player character without status 1 and a formation partner of the actor. Their ids go to
// `out`; returns how many.
int32_t rbTurnGatherAssists(const stChara* actor, int32_t out[3]);
// The first command after a fever start: every living formation member with ability 88 gains that
// much SP, shown over it.
void rbInputFeverSpBonus();
const RbTurnUi& rbTurnGetUi();

struct RbAiWork {
  uint32_t flags;
  int32_t attempts;
  RpgUnit* lastTarget;
  int32_t triedCount;
  RpgUnit* tried[kRbAiTriedMax];
  int32_t candidateCount;
  const stSkill* candidates[kRbAiCandidateMax];
  int32_t standPointHex;
  float standPoint[2];
  // The walk.
  int32_t pathIndex;
  float goal[2];
  uint8_t walking;
  float lastPos[2];
  uint8_t walkCovered;  // the walk's jump to its end has its cross-fade
};

// AI flags.
constexpr uint32_t kRbAiHealEntered = 0x1;
constexpr uint32_t kRbAiSupportEntered = 0x2;
constexpr uint32_t kRbAiSupportRolled = 0x4;
constexpr uint32_t kRbAiSpecialPass = 0x8;
constexpr uint32_t kRbAiListPass = 0x10;
constexpr uint32_t kRbAiAttackSet = 0x20;
constexpr uint32_t kRbAiSecondTry = 0x40;
constexpr uint32_t kRbAiIssued = 0x80;
constexpr uint32_t kRbAiWalkFirst = 0x100;

struct RbTurnWork {
  PruvTask** slot;
  int32_t phase;
  int32_t inputState;
  uint32_t flags;
  int32_t effectSlot;
  int32_t skipStep;
  uint8_t isParty;
  int32_t previewSlot;
  RbSkillSlot* effect;
  RbSkillSlot skillSlots[4];
  int32_t specialCount;
  const stSkill* specialSkills[kRbSpecialMax];
  int32_t comboCount;
  int32_t commandKind;
  const stItem* item;
  RbTargetList area;
  RpgUnit* shooter;
  RpgUnit* lastAimed;
  RbTargetList targets;
  RbTargetList previousTargets;
  RbAiWork ai;
  uint8_t settingsScreen;
  WndObject* settingsDim;  // the half-dark cover under the settings screen
  int32_t moved;
  int32_t costAfterMove;
  float startPos[3];
  int32_t holdFrames;
  const stSkill* chargeSkill;
  const stSkill* commandSkill;
  int32_t escapeFrames;
  uint8_t feverBegun;
  // The crystal was tried this turn (a full object pool must not hold the turn); frames its effect ran.
  uint8_t feverSpawnTried;
  float feverWait;
  int32_t savedPhase;
  int32_t assistCount;
  int32_t assistIds[3];
  PruvTask* assistTask;
  int32_t noTarget;
  float chainTimer;
  RpgUnit* reviver;
  // Command buttons disabled (bit n: button n) and the acting actor's move origin.
  uint32_t disabled;
  float moveOrigin[3];
  uint8_t listSkill;  // the preview is a list skill's
  // Frames the current phase has waited for the camera, motions or the interface (bounded).
  float phaseWait;
  // The previewed skill's area covers the whole arena: its ground displays stay where they are.
  uint8_t arenaWide;
};

struct RbTurnManagerWork {
  PruvTask** slot;
  int32_t state;
  uint32_t flags;
  RbCharaWork* current;
  float timer;
  int32_t bonusCount;
  RbCharaWork* bonusActors[4];
  int32_t bonusSp[4];
  uint32_t bonusFlags[4];
  float bonusFocus[3];
  RbCharaWork* reviver;
  // A fever crystal taken and not yet turned into its fever: kept across the set-up of the next turn,
  // whose own work starts cleared.
  uint8_t feverPicked;
};

// ---- Turn manager ----
PruvTask* rbTurnManagerCreate(PruvTask** slot, RbTurnManagerWork* work);
int rbTurnManagerTask(PruvTaskManager* manager, int mode, PruvTask* task);
void rbTurnManagerStart();
RbTurnManagerWork* rbTurnManagerGetWork();
RpgUnit* rbTurnPickUnit();
void rbTurnRepick(RbTurnManagerWork* work);
bool rbSideAllDown(bool party);
int32_t rbBattleOutcome();
RbCharaWork* rbTurnFindReviver();
// The battle's turn works: null outside a battle; a test binds its own.
void rbTurnBindWorks(RbTurnManagerWork* manager, RbTurnWork* turn);
// Fills BattleMain's creators and queries for the turn manager, the turn and the range display.
void rbTurnRegister();

// ---- Turn ----
PruvTask* rbTurnCreate();
PruvTask* rbTurnCreateRevival(RpgUnit* unit);
int rbTurnTask(PruvTaskManager* manager, int mode, PruvTask* task);
RbTurnWork* rbTurnGetWork();
void rbTurnAllowChain(bool on);
// After an action: game and script-model speeds, actor poses, camera and lights, colour balance, the
// screen fade, every screen-effect slot, scene mode and a playing jingle back to the battle's own.
void rbTurnResetPresentation();
// The same after a skipped scene, keeping the turn's own cover slot.
void rbTurnResetAfterSkip();
// Starts the running turn's skip when the player asks for one now (never in a battle that ends with
// its first action); false when none starts. A skip started here outside the action phases runs its
// steps through rbTurnSkipStep.
bool rbTurnAcceptSkip();
void rbTurnSkipStep(RbTurnWork* turn);
// One frame of the running turn (the task's step): the chain check and the phases.
void rbTurnStep(RbTurnWork* turn);
void rbTurnInit(RbTurnWork* turn, RbCharaWork* actor);
void rbTurnExit(RbTurnWork* turn);
// Ends the turn's task (phase 11 done).
void rbTurnKill(RbTurnWork* turn);

// ---- Targeting and slots ----
bool rbTargetSideOk(const stSkill* skill, RpgUnit* unit);
// Neither its side code nor its attack kind lets the skill aim at any unit: it is used without target.
bool rbSkillAimsAtNobody(const stSkill* skill);
bool rbTargetInReach(const stSkill* skill, RpgUnit* unit, float x, float z, float reach);
bool rbTargetInArea(const stSkill* skill, RpgUnit* unit, const uint8_t grid[15][15], float x, float z, float size,
                    float angle);
bool rbTargetInSkillArea(const stSkill* skill, float x, float z, float reach, float angle, RpgUnit* unit);
int32_t rbGatherInCircle(const stSkill* skill, float x, float z, float reach, RbTargetList* list);
int32_t rbGatherInArea(const stSkill* skill, float x, float z, float reach, float angle, RbTargetList* list);
bool rbTargetListAdd(RbTargetList* list, RpgUnit* unit);
bool rbTargetListHas(const RbTargetList* list, const RpgUnit* unit);
void rbTargetListClear(RbTargetList* list);
float rbAimAngle();
bool rbTurnTowardAim(bool instant);
bool rbActorAtArenaEdge();
bool rbPointAtArenaEdge(float x, float z, float radius);
bool rbTargetsHaveBoss();
bool rbTurnCommit(int32_t slot, int32_t kind);
// The character the effect of a turn slot was made for (a partner who plays in it), null for none.
stChara* rbTurnEffectCharacter(const RbSkillSlot* slot);
bool rbTurnSlotReady(int32_t slot);
bool rbTurnPrepareSlot(RbTurnWork* turn, int32_t slot, const stSkill* skill);
void rbTurnPrepareComboSlot(RbTurnWork* turn, int32_t n);
void rbTurnPrepareNextCombos(RbTurnWork* turn);
void rbTurnReleaseSlots(RbTurnWork* turn);
// A skip of the action's scene is under way (its steps, or its cover in the turn's screen-effect slot).
bool rbTurnSkipBusy();
bool rbTurnChainAllowed();
bool rbTurnChainQueued();
void rbTurnSetChainQueued(bool on);
int32_t rbTurnComboSlot();
// The unit's ground position (minus its adjust offset) and radius.
void rbUnitGroundPos(RpgUnit* unit, float* x, float* z);
float rbUnitRadius(RpgUnit* unit);
// Grid cell bounds: cell i of size s spans (i - 7.5) x 2s .. (i - 6.5) x 2s.
void rbGridCellBounds(int32_t i, float s, float* lo, float* hi);
// Vector from (px, pz) to the nearest point of segment a-b; 0 inside, 1 before a, 2 beyond b.
int32_t rbSegmentNearest(float px, float pz, float ax, float az, float bx, float bz, float* vx, float* vz);
// Status marks (shown by the HUD when it exists).
int32_t rbSideIndexOf(bool party, const RpgUnit* unit);
RbCharaWork* rbSideUnitAt(bool party, int32_t index);
int32_t rbSideSize(bool party);
int32_t rbFormationSlotOf(const RpgUnit* unit);
// A party member's panel (mark 0x20) or an enemy's plate; each does nothing for the other side.
void rbMarkInRange(RpgUnit* unit, bool on);
void rbMarkPlate(RpgUnit* unit, bool marked, bool nameShown);
// A party member's gathered mark (nothing for an enemy); the same for every party member; every
// party member's in-range mark; the given marks on every enemy plate.
void rbMarkGathered(RpgUnit* unit, bool on);
void rbMarkAllGathered(bool on);
void rbMarkAllInRange(bool on);
void rbMarkPlates(bool marked, bool nameShown);
// Party true: every panel's in-range mark; false: every plate's marks and the order window's.
void rbMarkClear(bool party);
void rbMarkClearAll();
// Shakes a party member's panel (nothing for an enemy): a blow that took its HP.
void rbMarkFlash(RpgUnit* unit);
// The character's command skills: combo slot n (0..2) and the charge skill (null when none).
const stSkill* rbCharaComboSkill(stChara* chara, int32_t n);
const stSkill* rbCharaChargeSkill(stChara* chara);

// ---- Player input ----
void rbInputDecide(RbTurnWork* turn);
void rbInputPreview(RbTurnWork* turn, const stSkill* skill, bool active);
bool rbInputFreeMove(RbTurnWork* turn, bool fromList, bool active);
bool rbInputIsTransforming(const RbTurnWork* turn);
void rbInputCheckCost(RbTurnWork* turn);
void rbInputUpdateAvailability(RbTurnWork* turn);
void rbInputClearPreview(RbTurnWork* turn, bool keepActor);
// Ends the preview's ground displays: 1 the combo's reach, 2 a list skill's reach, 3 the skill's area.
void rbInputClearGround(RbTurnWork* turn);
// Ends the turn from the command (the short end-turn press): defends at cost 250 or less.
void rbInputEndTurn(RbTurnWork* turn);
// Closes the half-dark cover of the settings screen opened from the command.
void rbInputCloseSettingsDim(RbTurnWork* turn);

// ---- Enemy decision ----
void rbAiDecide(RbTurnWork* turn);
RpgUnit* rbAiPickTarget(RbAiWork* ai);
int32_t rbAiChooseSkill(RbAiWork* ai);
RbSkillSlot* rbAiTryCandidates(RbAiWork* ai, bool ordered);
int32_t rbAiListSkills(RpgUnit* target, int32_t cls, const stSkill** out, int32_t max);
bool rbAiFindStandPoint(RbAiWork* ai, float tx, float tz, float nearD, float farD);
void rbAiAddTried(RbAiWork* ai, RpgUnit* unit);
bool rbAiIsTried(const RbAiWork* ai, const RpgUnit* unit);
RpgUnit* rbAiLastTried(const RbAiWork* ai);
void rbAiClearStage(RbAiWork* ai);
void rbAiAddStatus19Party(RbAiWork* ai);
// Record value n (1..8) of the acting actor's battle-AI record; 0 without one. Out-of-range choice
// and target modes, thresholds and rates read as "defend" (see rbAiRecordValid).
int32_t rbAiValue(int32_t n);
bool rbAiHasNoRecord();
bool rbAiRecordValid(const stBattleAI* record);
void rbAiSetState(RbTurnWork* turn, int32_t state);
void rbAiExit();

// ---- Range display ----
PruvTask* rbRangeCreate(PruvTask** slot);
void rbRangeShow();
void rbRangeHide();
