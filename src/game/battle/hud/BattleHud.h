#pragma once
// The battle interface: a small tree of tasks under BattleMain. BattleInterfaceMainTask owns the block
// in which every HUD task keeps its handle and its work; the turn and the other battle modules reach
// the windows through the rbUi glue, which does nothing while no HUD runs.
//
// Every operation on a task reads its work from the task and ignores a null task or missing work, and
// slot indexes outside their tables (5 command windows) are ignored.

#include <cstdint>

#include "runtime/util/Tween.h"
#include "ui/core/WndTypes.h"

struct PruvTask;
class PruvTaskManager;
struct WndObject;
struct RpgUnit;
struct BattleWork;
class SsaPlayer;
struct TextureRecord;
struct RbCharaWork;

// Open-state flag bits shared by the HUD windows.
constexpr uint32_t kBiHidden = 0x2;
constexpr uint32_t kBiOpening = 0x4;
constexpr uint32_t kBiClosing = 0x8;

struct BattleApGaugeWork {
  WndObject* window;
  TweenCurve baseFade;
  TweenCurve feverFade;
  TweenCurve barFade;
  int32_t windowMade;
  int32_t shownAp;
  int32_t targetAp;  // -1 for none
  int32_t shownAdd;
  int32_t targetAdd;  // -1 for none
  int32_t busyHold;
  int32_t shownFever;
  int32_t targetFever;
  SsaPlayer* baseSsa;   // the gauge base frame
  SsaPlayer* feverSsa;  // the fever ring frame
};

constexpr int32_t kBiSkillBoardTextSize = 32;
struct BattleSkillBoardWork {
  WndObject* window;
  char text[kBiSkillBoardTextSize];
  int32_t windowMade;
  int32_t mode;  // 1: created hidden
  int32_t raised;
  uint32_t flags;
  TweenCurve fade;
};

// Command slot flags.
constexpr uint32_t kBiCmdDisabled = 0x1;
constexpr uint32_t kBiCmdHighlighted = 0x2;
constexpr uint32_t kBiCmdCharge = 0x4;
constexpr uint32_t kBiCmdAltIcon = 0x8;
constexpr int32_t kBiCommandSlots = 5;

struct BattleCommandSlot {
  TweenCurve fade;  // the window alpha
  float delay;      // frames before the fade moves
  uint32_t flags;
  int32_t index;
  int32_t kind;  // selects the label and the mouse button bits
  int32_t colour;
  int32_t type;  // selects the button icon
  float charge;
};

struct BattleCommandWork {
  WndObject* windows[kBiCommandSlots];
  BattleCommandSlot slots[kBiCommandSlots];
  int32_t mode;
  TweenCurve setFade;  // heads for 1 while the command set is shown
  float setDelay;
  float offsetX;
  float offsetY;
  SsaPlayer* chargeSsa[2];  // the charge frame and its marker
};

// ---- Action order ----
constexpr int32_t kBiOrderUnits = 14;
constexpr int32_t kBiOrderSlots = 20;
constexpr int32_t kBiOrderRows = 10;
constexpr int32_t kBiOrderMarkers = 4;

struct stChara;
struct BattleOrderUnit {
  stChara* record;
  uint8_t transformed;
  int32_t cell;
  float windowAlpha;
  float slotAlpha;
  float red, green, blue;
  float flash;
  uint8_t highlight;
  int32_t letter;  // kind number among enemies of one monster; -1 for none
};

// Slot states.
enum BiOrderSlotState : int32_t {
  kBiSlotIdle = 0,
  kBiSlotFadeJump = 1,
  kBiSlotJumpIn = 2,
  kBiSlotSlideIn = 3,
  kBiSlotFadeFree = 4,
  kBiSlotGrowRise = 6,
  kBiSlotMove = 7,
};

struct BattleOrderSlot {
  int32_t key;  // list index, or the landing row of a marker; -1 free
  float alpha;
  TweenCurve tweenA;
  TweenCurve tweenB;
  int32_t state;
  uint8_t setUp;  // the state's tweens are set up
  float scale;
  uint8_t beyond;  // the row lies at or after the landing row
  float x;
  float y;
};

struct BattleOrderWork {
  WndObject* window;
  int32_t redrawToggle;
  uint32_t count;
  BattleOrderUnit units[kBiOrderUnits];
  BattleOrderSlot slots[kBiOrderSlots];
  BattleOrderSlot* preview[kBiOrderRows];
  uint8_t frozen;
  uint8_t blinkOn;
  float blinkValue;
  float blinkSpeed;
  int32_t orderState;  // 0 idle, 1 removing, 2 placing, 3 moving
  int32_t firstIndex;
  int32_t landingIndex;
  int32_t lastCost;
  int32_t lastPredicted;
  int32_t markerRing;
  BattleOrderSlot markers[kBiOrderMarkers];
  SsaPlayer* frameSsa;
  SsaPlayer* feverSsa[kBiOrderMarkers];  // one fever aura per party icon
  uint8_t windowMade;
  int32_t mode;
  uint32_t flags;
  TweenCurve fade;
  PruvTask* textureTask;
};

// The order one frame reads: the list index shown by each preview row (-1 for a unit not listed),
// each row's ordering key, and the first actor's cost and its predicted re-entry cost.
struct BiOrderInput {
  int32_t rows;
  int32_t keys[kBiOrderRows];
  int32_t waits[kBiOrderRows];
  int32_t cost;
  int32_t predicted;
};

// ---- Enemy status plates ----
constexpr int32_t kBiPlates = 7;
constexpr int32_t kBiPlateNameSize = 64;
// The plates look at this many units of the action order.
constexpr int32_t kBiPlatePreview = 11;
// Plate flags.
constexpr uint32_t kBiPlateLocked = 0x2;
constexpr uint32_t kBiPlateMarked = 0x100;
constexpr uint32_t kBiPlateFocused = 0x400;
constexpr uint32_t kBiPlateThirdMark = 0x800;
constexpr uint32_t kBiPlateName = 0x2000;
constexpr uint32_t kBiPlatesRefresh = 0x1000;

struct EnemyPlate {
  RpgUnit* unit;
  stChara* record;
  float x, y;
  float depth;
  float nameWidth;
  uint32_t flags;
  int32_t statusCursor[2];
  char nameText[kBiPlateNameSize];
};

struct EnemyPlaceEntry {
  RpgUnit* unit;
  int32_t order;  // 1-based place in the collection
  float x, y;
  float depth;
  uint32_t flags;
};

struct BattleEnemyStatusWork {
  int32_t count;
  WndObject* windows[kBiPlates];
  EnemyPlate plates[kBiPlates];
  uint8_t enabled[kBiPlates];
  uint8_t windowMade;
  int32_t mode;
  uint32_t flags;
  RpgUnit* enemies[kBiPlates];
  EnemyPlaceEntry entries[kBiPlates];
  EnemyPlaceEntry* sorted[kBiPlates];
  PruvTask* updateTask;
  TweenCurve fade;
  uint8_t frozen;
};

// ---- Party mini status ----
constexpr int32_t kMiniSlots = 4;
// Work flags.
constexpr uint32_t kMiniSlidingIn = 0x4;
constexpr uint32_t kMiniSlidingOut = 0x8;
constexpr uint32_t kMiniHeld = 0x10;
constexpr uint32_t kMiniCompactPending = 0x20;
constexpr uint32_t kMiniRefresh = 0x40;
constexpr uint32_t kMiniFeverAura = 0x80;
// Slot flags.
constexpr uint32_t kMiniSlotCompact = 0x1;
constexpr uint32_t kMiniSlotFirst = 0x2;
constexpr uint32_t kMiniSlotGathered = 0x10;
constexpr uint32_t kMiniSlotInRange = 0x20;

struct MiniStatusSlot {
  int32_t index;
  stChara* record;
  uint8_t transformed;
  int32_t life;  // 1 alive, 2 dead or no member
  int32_t reserved;
  TweenCurve glowFade;
  TweenCurve popFade;
  TweenCurve idleFade;
  TweenCurve shakeFade;
  uint32_t flags;
  float flashValue;
  float flashSpeed;
  int32_t statusCursor[2];
  SsaPlayer* auraPlayer;  // one of the work's aura players, or null
  SsaPlayer* glow;        // the work's glow player
};

struct SimpleUnitStatusWork {
  WndObject* windows[kMiniSlots];
  MiniStatusSlot slots[kMiniSlots];
  int32_t mode;  // 0 slides in, 1 shown at once, 2 starts hidden
  uint32_t flags;
  TweenCurve slide;
  uint8_t compact;
  SsaPlayer* auraPlayers[kMiniSlots];
  SsaPlayer* glowPlayer;
};

// ---- Signal and push windows ----
constexpr int32_t kBiSignals = 6;
constexpr int32_t kBiPushes = 4;

struct BattleSignalSlot {
  TweenCurve fade;
  SsaPlayer* player;
};

struct BattleSignalWork {
  WndObject* windows[kBiSignals];
  BattleSignalSlot slots[kBiSignals];
  uint8_t windowMade;
  int32_t mode;
  uint32_t flags;
};

struct BattlePushPop {
  SsaPlayer* player;
  float x, y;
  int32_t bank;
  uint8_t loop;
};

struct BattlePushSsaWork {
  WndObject* windows[kBiPushes];
  BattlePushPop pops[kBiPushes];
  uint8_t windowMade;
  int32_t next;  // ring index
};

// The battle's item and status menu: kind 0 the carried-item list, 1 and 2 the member's status screen.
struct RbUiMenuWork {
  WndObject* window;  // null while closed
  WndObject* fade;
  int32_t kind;       // the kind opened last
  WndListState selection;
};

// ---- Fever frame and fever time ----
constexpr uint32_t kFeverFrameShown = 0x1;
constexpr uint32_t kFeverActive = 0x1;
constexpr uint32_t kFeverAnimPlaying = 0x2;
constexpr float kFeverMinFrames = 72.0f;  // an end waits until this long after the start

struct BattleFeverFrameWork {
  WndObject* window;
  SsaPlayer* players[2];
  uint32_t flags;
  uint8_t windowMade;
  float alpha;
  float targetAlpha;
};

struct BattleFeverTimeWork {
  WndObject* window;
  TweenCurve animFade;
  TweenCurve flashFade;
  SsaPlayer* player;
  uint32_t flags;
  int32_t windowMade;
  int32_t mode;  // 0 idle, 1 starting, 2 ending
  int32_t step;
  float elapsed;  // frames since the last start
  int32_t savedBgm;
  // Frames the start animation has held the battle: one that never ends lets the battle go on.
  float startWait;
};

// ---- Assist cut-in ----
constexpr int32_t kAssistMembers = 3;
constexpr int32_t kAssistPlayers = 15;  // 0..7 the entry half, 8..14 the exit half
constexpr uint32_t kAssistCutWindowMade = 0x1;
constexpr uint32_t kAssistCutFinish = 0x2;
constexpr uint32_t kAssistCutExitHalf = 0x4;

struct BattleAssistWork {
  PruvTask* task;
  PruvTask* children[kAssistMembers];
  int32_t state;  // 1 start, 2 showing, 3 finishing, 0 done
  int32_t count;
  int32_t slots[kAssistMembers];
  float elapsed;
  RbCharaWork* speaker;
};

struct BattleAssistCutWork {
  WndObject* window;
  SsaPlayer* players[kAssistPlayers];
  uint32_t flags;
  float x;
  int32_t windowMade;
  float elapsed;
  float delay;
  int32_t state;  // 1 created, 2 playing, 4 finishing, 0 done
};

struct BattleHudWork {
  PruvTask** handleSlot;  // the HUD is present only while this is set
  PruvTask* orderTask;
  BattleOrderWork order;
  PruvTask* commandTask;
  BattleCommandWork command;
  PruvTask* enemyStatusTask;
  BattleEnemyStatusWork enemyStatus;
  PruvTask* skillBoardTask;
  BattleSkillBoardWork skillBoard;
  PruvTask* signalTask;
  BattleSignalWork signal;
  PruvTask* pushSsaTask;
  BattlePushSsaWork pushSsa;
  PruvTask* apGaugeTask;
  BattleApGaugeWork apGauge;
  PruvTask* feverTimeTask;
  BattleFeverTimeWork feverTime;
  PruvTask* feverFrameTask;
  BattleFeverFrameWork feverFrame;
  float refreshTimer;  // frame-steps since the last refresh tick
  int32_t refreshCount;
  float bannerFrames;  // frames the skill board still shows the turn's banner
  uint8_t closedLogged;
  PruvTask* commandBaseTask;
  WndObject* commandBaseWindow;
  uint8_t commandsUp;  // the turn's command set is shown
  uint8_t jumping;     // the acting member's jump keeps its look on the command set
  // The command windows' mouse buttons this frame: newly pressed, held and released.
  uint32_t mousePressed, mouseHeld, mouseReleased;
  RbUiMenuWork menu;
};

// ---- Main task ----
PruvTask* biMainCreate(PruvTask** handleSlot, PruvTask* parent, int32_t priority, BattleHudWork* work,
                       int32_t basePriority);
int32_t biMainKill(PruvTask* task);
void biMainOpenAll(PruvTask* task);
void biMainCloseAll(PruvTask* task);
bool biMainAllClosed(PruvTask* task);
int biMainTask(PruvTaskManager* manager, int mode, PruvTask* task);
// Adds `frames` frame-steps to the refresh timer; true when the two-second tick fired.
bool biMainRefreshTick(BattleHudWork* work, float frames);
// Creates the whole HUD tree into the battle's work; false without a battle task.
bool biMainCreateHud(BattleWork* battle);

// ---- Action order ----
PruvTask* biOrderCreate(PruvTask* parent, int32_t mode, BattleOrderWork* work, int32_t priority, int32_t texturePriority);
void biOrderKill(PruvTask* task);
void biOrderOpen(PruvTask* task);
void biOrderClose(PruvTask* task);
bool biOrderIsClosed(PruvTask* task);
void biOrderRefresh(PruvTask* task);
void biOrderSetFrozen(PruvTask* task, bool on);
int32_t biOrderFindUnit(PruvTask* task, const RpgUnit* unit);
// A majesty transformation is due for the character: its icon carries the marker.
bool biOrderMajestyDue(const stChara* record);
void biOrderSetHighlight(PruvTask* task, int32_t index, bool on);
bool biOrderIsBusy(PruvTask* task, uint32_t what);
void biOrderRowPos(int32_t row, bool beyond, float* x, float* y);
int32_t biOrderCostCurve(int32_t v);
int32_t biOrderEffectiveWait(RpgUnit* unit);
// Resets the slots and places the first preview (the window's start).
void biOrderPlaceInitial(BattleOrderWork* work, const BiOrderInput* in);
// One frame of the window: follows `in` (null: no preview), animates slots and markers, `frames`
// sixtieths.
void biOrderStep(BattleOrderWork* work, const BiOrderInput* in, float frames);
// Reads the battle's action order into `in`; false when it is empty.
bool biOrderReadPreview(const BattleOrderWork* work, BiOrderInput* in);
// The top-left corner of face cell `cell` on the interface surface.
void biOrderFaceCellOrigin(int32_t cell, float* x, float* y);
// The part of a face picture a cell shows: texels (u, v, w, h) drawn at `scale`, moved by (dx, dy)
// where the picture ends before the cell's left or top edge.
struct BiFaceRect {
  float u, v, w, h;
  float dx, dy;
  float scale;
};
// False when nothing of the picture falls inside the cell.
bool biOrderFaceRect(float texW, float texH, float slotW, float slotH, float s, float ox, float oy, BiFaceRect* out);
// A cell: the plate sprite at four times its size with the member's menu face over it (colour only).
void biOrderDrawFaceCell(int32_t sprite, const stChara* record, float x, float y, float s, float ox, float oy);

// ---- Enemy status plates ----
PruvTask* biEnemyStatusCreate(PruvTask* parent, int32_t mode, BattleEnemyStatusWork* work, int32_t priority);
void biEnemyStatusKill(PruvTask* task);
void biEnemyStatusOpen(PruvTask* task);
void biEnemyStatusClose(PruvTask* task);
bool biEnemyStatusIsHidden(PruvTask* task);
void biEnemyStatusRequestRefresh(PruvTask* task);
void biEnemySetFrozen(PruvTask* task, bool on);
int32_t biEnemyFindPlate(PruvTask* task, const RpgUnit* unit);
RpgUnit* biEnemyPlateUnit(PruvTask* task, int32_t index);
void biEnemySetMark(PruvTask* task, int32_t plate, bool marked, bool nameShown);
void biEnemySetMarkByUnit(PruvTask* task, const RpgUnit* unit, bool marked, bool nameShown);
void biEnemySetFocus(PruvTask* task, int32_t plate, bool on);
void biEnemySetFocusByUnit(PruvTask* task, const RpgUnit* unit, bool on);
void biEnemySetThirdMark(PruvTask* task, int32_t plate, bool on);
void biEnemySetThirdMarkByUnit(PruvTask* task, const RpgUnit* unit, bool on);
void biEnemySetUnit(PruvTask* task, int32_t plate, RpgUnit* unit);
void biEnemyCollectClones(BattleEnemyStatusWork* work);
// Collects the distinct living enemies of a preview (at most 7) into `enemies`; their number.
int32_t biEnemyCollect(BattleEnemyStatusWork* work, RpgUnit* const* preview, int32_t rows);
// The first kBiPlatePreview units of the action order into `out`; the rows read.
int32_t biEnemyReadPreview(RpgUnit** out);
// Sorts the `count` filled entries by depth (ties keep their order) and hands them to the plates.
void biEnemyAssign(BattleEnemyStatusWork* work, int32_t count);
// The name text of a plate: its font size and drawn width for a name of `n` units.
int32_t biEnemyNameSize(int32_t n);
void biEnemyNameText(const char* name, bool chinese, char* out, int32_t size, float* width);
// Cursor steps of the status-icon rows (every refresh tick).
void biEnemyAdvanceCursors(int32_t cursors[2]);
float biEnemyHeadCorrection(int32_t modelId);
// The status-icon row: group A (slots 0..4) then group B (5..21), one icon of each at a time. Left
// aligned draws rightwards from x and stores the found slots into the cursors; otherwise the row is
// measured first and ends at x.
void biStatusIconRow(int32_t cursors[2], const stChara* record, float x, float y, float alpha, bool leftAligned);
// The first active slot from `cursor` (wrapping inside first..last) drawn at (x, y) unless measuring;
// `width` gets the step taken. Without an active slot: the cursor moved on by the group's size.
int32_t biStatusIconNext(const stChara* record, int32_t cursor, int32_t first, int32_t last, float x, float y,
                         float alpha, bool rightwards, bool measure, float* width);

// ---- AP gauge ----
PruvTask* biApGaugeCreate(PruvTask* parent, BattleApGaugeWork* work, int32_t priority);
void biApGaugeShowBase(PruvTask* task);
void biApGaugeHideBase(PruvTask* task);
void biApGaugeShowFever(PruvTask* task);
void biApGaugeHideFever(PruvTask* task);
void biApGaugeShowBar(PruvTask* task, bool on);
void biApGaugeReset(PruvTask* task);
void biApGaugeSetAp(PruvTask* task, int32_t value, bool atOnce);
void biApGaugeSetAdd(PruvTask* task, int32_t value, bool atOnce);
void biApGaugeSyncFever(PruvTask* task);
bool biApGaugeIsBusy(PruvTask* task);
bool biApGaugeIsAbsent(PruvTask* task);
// One frame of the gauge: `steps` whole logic frames, tweens advanced by `frames` sixtieths.
void biApGaugeUpdate(BattleApGaugeWork* work, int32_t steps, float frames, int32_t feverGauge);
// The ring's filled, pending and added fractions (0..1) as drawn.
void biApGaugeFractions(const BattleApGaugeWork* work, float* filled, float* pending, float* added);

// ---- Skill-name board ----
PruvTask* biSkillBoardCreate(PruvTask* parent, int32_t mode, BattleSkillBoardWork* work, int32_t priority);
void biSkillBoardOpen(PruvTask* task);
void biSkillBoardClose(PruvTask* task);
bool biSkillBoardIsClosed(PruvTask* task);
void biSkillBoardSetText(PruvTask* task, const char* text);
void biSkillBoardSetRaised(PruvTask* task, bool on);
// Copies at most size - 1 bytes of `text` into `out`, never cutting a UTF-8 sequence.
void biCopyTextCut(char* out, int32_t size, const char* text);

// ---- Command windows ----
PruvTask* biCommandCreate(PruvTask* parent, int32_t mode, BattleCommandWork* work, int32_t priority);
void biCommandOpen(PruvTask* task);
void biCommandClose(PruvTask* task, int32_t selected);
void biCommandDecide(PruvTask* task, int32_t chosen);
void biCommandShow(PruvTask* task, int32_t slot, bool show);
void biCommandSetCommand(PruvTask* task, int32_t slot, int32_t kind, int32_t type);
void biCommandSetEnabled(PruvTask* task, int32_t slot, bool enabled, bool highlighted);
void biCommandSetCharge(PruvTask* task, int32_t slot, bool on, float value);
void biCommandSetAltIcon(PruvTask* task, int32_t slot, bool on);
// 3 disabled, 2 heading for shown, 1 otherwise; 0 without work.
int32_t biCommandGetState(PruvTask* task, int32_t slot);
uint32_t biCommandGetFlags(PruvTask* task, int32_t slot);
bool biCommandAllHidden(PruvTask* task);
void biCommandSetOffset(PruvTask* task, float x, float y);
void biCommandSetOffsetSteps(PruvTask* task, int32_t i, int32_t j);
void biCommandGetSetFade(PruvTask* task, float* x, float* y, float* value);
void biCommandGetAnchor(PruvTask* task, int32_t slot, float* x, float* y, float* alpha);
bool biCommandIsShown(PruvTask* task);
// One frame of the command set and its slots (fades and delays), `frames` sixtieths.
void biCommandUpdate(BattleCommandWork* work, float frames);
// Slot i's place on the arc at the right of the screen.
void biCommandArcPos(int32_t slot, float* x, float* y);
// The button bits a press at (x, y) on a window at (wx, wy) of command `kind` stands for; 0 outside.
uint32_t biCommandHitTest(float wx, float wy, float x, float y, int32_t kind);
// The button sprite of a command type (the alternate charge icon for type 4); -1 for none.
int32_t biCommandButtonSprite(int32_t type, bool alt);
// While the left button is held: the button bits of the first shown slot under the pointer (0 for
// none); -1 when the button is not held.
int32_t biCommandMouse(PruvTask* task);

// ---- Signal windows ----
PruvTask* biSignalCreate(PruvTask* parent, int32_t mode, BattleSignalWork* work, int32_t priority);
void biSignalSetAnimation(PruvTask* task, int32_t slot, SsaPlayer* player);
void biSignalShow(PruvTask* task, int32_t slot);
void biSignalSet(PruvTask* task, int32_t slot, bool on);
void biSignalShowAll(PruvTask* task);
void biSignalHideAll(PruvTask* task);
// Slot -1: true when no signal window exists.
bool biSignalIsAbsent(PruvTask* task, int32_t slot);
void biSignalUpdate(BattleSignalWork* work, float frames);

// ---- Push pop-ups ----
PruvTask* biPushSsaCreate(PruvTask* parent, BattlePushSsaWork* work, SsaPlayer* source, int32_t priority);
bool biPushSsaPush(PruvTask* task, float x, float y, int32_t bank, bool loop);
void biPushSsaCloseBank(PruvTask* task, int32_t bank);
bool biPushSsaIsAbsent(PruvTask* task, int32_t index);

// ---- Glue ----
int32_t rbUiCommandSlotOfType(int32_t type);
void rbUiCommandOpen(bool open, int32_t selectedType);
bool rbUiCommandIsShown();
void rbUiCommandSetStandard();
void rbUiCommandSetPair();
void rbUiCommandSetDirection();
void rbUiCommandShowType(PruvTask* task, int32_t type, int32_t kind);
void rbUiCommandEnable(int32_t type);
void rbUiCommandDisable(int32_t type);
void rbUiCommandHighlight(int32_t type);
void rbUiCommandSet(int32_t type, bool enabled, bool highlighted);
void rbUiSkillSetEnabled(bool enabled);
bool rbUiCommandIsEnabled(int32_t type);
bool rbUiSkillIsEnabled();
bool rbUiCommandIsHighlighted(int32_t type);
void rbUiChargeGauge(bool on, float value);
void rbUiChargeAltIcon(bool on);
PruvTask* rbUiCommandTask();
void rbUiCommandReset(PruvTask* task);

struct RbCharaWork;
void rbUiEnemyStatusShow(bool show);
void rbUiEnemyMark(RbCharaWork* actor, bool on, bool nameOn);
void rbUiEnemyMarkAll(bool on, bool nameOn);
void rbUiEnemyFocus(RbCharaWork* actor, bool on);
void rbUiEnemyFocusAll(bool on);
void rbUiEnemyMarksClear();
int32_t rbUiEnemyPlateOfActor(RbCharaWork* actor);
RbCharaWork* rbUiEnemyActorOfPlate(int32_t index);
int32_t rbUiEnemyPlateCount();

// ---- Party mini status (the dungeon creates the task and keeps it) ----
PruvTask* SimpleUnitStatusTask(PruvTask* parent, int32_t mode, SimpleUnitStatusWork* work, bool compact, int32_t priority);
void simpleUnitStatusKill(PruvTask* task);
void simpleUnitStatusShow(PruvTask* task, bool atOnce);
void simpleUnitStatusHide(PruvTask* task, bool atOnce);
bool simpleUnitStatusIsAbsent(PruvTask* task);
void simpleUnitStatusSetCompact(PruvTask* task, bool on);
void simpleUnitStatusSetMarkA(PruvTask* task, int32_t slot, bool on);
void simpleUnitStatusSetMarkB(PruvTask* task, int32_t slot, bool on);
void simpleUnitStatusGetPos(PruvTask* task, int32_t slot, float* x, float* y);
void simpleUnitStatusRequestRefresh(PruvTask* task);
void simpleUnitStatusShake(PruvTask* task, int32_t slot);
void simpleUnitStatusToFront(PruvTask* task);
// With a source: each slot gets a looping fever aura copied from it; null removes the auras.
void simpleUnitStatusSetFever(PruvTask* task, const SsaPlayer* source);
int32_t simpleUnitStatusPartyCount();
// Reads the formation's members into the slots.
void simpleUnitStatusReadMembers(SimpleUnitStatusWork* work);
// x of each present window, in slot order, for `present` windows; the count written.
int32_t simpleUnitStatusLayoutX(int32_t present, bool compact, float* out);
// One frame of the slides and refreshes, `frames` sixtieths.
void simpleUnitStatusStep(SimpleUnitStatusWork* work, float frames);
// Fills the field's mini-status show, compact and absence hooks.
void simpleUnitStatusRegisterHooks();

PruvTask* rbUiSignalTask();
PruvTask* rbUiPushSsaTask();
void rbUiSignalSet(PruvTask* task, bool on, int32_t index);
void rbUiSignalShow(bool on, int32_t index);
void rbUiSignalsShow(bool on);
void rbUiPushSsa(bool show, int32_t type, bool loop);

// Fever frame: the looping frame around the screen while fever lasts.
PruvTask* biFeverFrameCreate(PruvTask* parent, BattleFeverFrameWork* work, int32_t priority);
void biFeverFrameShow(PruvTask* task);
void biFeverFrameHide(PruvTask* task);
void biFeverFrameSetShown(PruvTask* task, bool on);
// Only while shown; the value is clamped to 0..1.
void biFeverFrameSetAlpha(PruvTask* task, float value, bool atOnce);
bool biFeverFrameIsFading(PruvTask* task);
// One frame of the frame's fade: 12 sixtieths for a full fade at any frame rate.
void biFeverFrameStep(BattleFeverFrameWork* work, float frameScale);
// Fever time: the start and end sequences and the fever state itself.
PruvTask* biFeverTimeCreate(PruvTask* parent, BattleFeverTimeWork* work, int32_t priority);
void biFeverStart(PruvTask* task);
// Animated: the end sequence; otherwise fever ends at once.
void biFeverEnd(PruvTask* task, bool animated);
bool biFeverIsBusy(PruvTask* task);
// One frame of the fever time task on its work (frameScale = 60 / frame rate).
void biFeverTimeStep(BattleFeverTimeWork* work, float frameScale);

// Assist cut-in: up to three formation members slide in staggered while one speaks, then leave.
PruvTask* biAssistCreate(PruvTask* parent, int32_t count, const int32_t* charaIds, int32_t priority);
PruvTask* biAssistKill(PruvTask* task);
bool biAssistIsBusy(PruvTask* task);
PruvTask* biAssistCutCreate(PruvTask* parent, int32_t index, TextureRecord* picture, float x, float delay);
void biAssistCutFinish(PruvTask* task);
bool biAssistCutIsDone(PruvTask* task);
// Member i of count: its x offset (280 apart, centred) and the frames before it appears.
float biAssistMemberX(int32_t i, int32_t count);
float biAssistMemberDelay(int32_t i);
// Showing state (2) for one frame: true when the cut-in finishes now. A skip counts only after the
// first frame; without one the exit waits for count x 20 + 100 frames and the speaker's silence.
bool biAssistShowingStep(BattleAssistWork* work, float frameScale, bool skipAsked, bool speakerTalks);
// One frame of a member's cut-in after its window exists or not; flags and state as the task keeps them.
void biAssistCutStep(BattleAssistCutWork* work, float frameScale);

// The element switches of BattleMain: 0 party mini status, 1 enemy plates, 2 action order, 4 the
// skill board (hide only), 6 the command windows, 10 and 11 the AP gauge's base and fever ring, 12 the
// fever frame's fade. False
// without a running interface; other elements report true.
bool biMainHudShow(int32_t element, bool on);
bool biMainHudIsShown(int32_t element);
// The command windows follow one frame of the turn's command input.
struct RbTurnWork;
void biMainCommandFrame(const RbTurnWork* turn);
// Reads the command windows' mouse buttons into the HUD's words (once a frame).
void biMainReadMouse(BattleHudWork* work);

// Voices of a battle actor: nothing for a silenced actor (actor flag 0x4) or while its unit speaks; a
// variant below 0 plays the kind's plain line. Restart stops the unit's voice first.
bool biVoicePlay(RbCharaWork* actor, int32_t kind, int32_t variant);
bool biVoiceRestart(RbCharaWork* actor, int32_t kind, int32_t variant);
bool biVoiceIsPlaying(const RbCharaWork* actor);
void biVoiceStop(RbCharaWork* actor);
bool biVoiceIsSilenced(const RbCharaWork* actor);

// The battle menu: nothing when one is open or the turn has no actor with a record; the list's place
// comes back for the same kind opened again unless `fresh`. Input: 1 decided, 2 cancelled (also
// without a menu or outside the running battle), 0 going on.
struct stItem;
struct stSkill;
RbUiMenuWork* rbUiMenuWork();
bool rbUiMenuOpen(int32_t kind, bool fresh);
int32_t rbUiMenuInput();
void rbUiMenuClose();
const stItem* rbUiMenuGetItem();
const stSkill* rbUiMenuGetEntry();
// The turn's list step on the menu: 1 decided (the skill or item out), -1 cancelled, 0 open.
int32_t biMenuListStep(int32_t kind, RbCharaWork* actor, const stSkill** skill, const stItem** item);
// The menu kind of a turn's command kind (item list 0, skill list 1, second list 2) and its opening.
int32_t biMenuKindOf(int32_t commandKind);
bool biMenuListOpen(int32_t kind, bool fresh);

// Fills BattleMain's HUD parts and the turn's interface seam.
void battleHudRegister();
