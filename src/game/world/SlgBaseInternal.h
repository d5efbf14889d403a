#pragma once
// The work block of a base and the operations its files share. Not for other folders.

#include <cstdint>
#include <initializer_list>

#include "anim2d/ssa/SsaPlayer.h"
#include "script/work/JsWork.h"
#include "ui/core/WndTypes.h"
#include "game/world/SlgBase.h"

struct TextureRecord;
struct FileLoadRequest;
struct CwdLoaderSlot;
struct PruvTask;
struct PadState;

constexpr int32_t kSlgSymbolMax = 160;
constexpr int32_t kSlgListRowsMax = 17;
constexpr int32_t kSlgPlateCount = 9;
constexpr int32_t kSlgNamePlateMax = 16;
constexpr int32_t kSlgBgAnimCount = 20;
constexpr int32_t kSlgTimeLeapPlaces = 5;
constexpr int32_t kSlgRosterMax = 16;
// The cursor, symbols, clicks and the base's windows all live on the 960 x 544 logical screen. Lengths
// the layout gives in 1280 x 720 display pixels are scaled to it by these.
constexpr float kSlgScreenW = 960.0f;
constexpr float kSlgScreenH = 544.0f;
constexpr float kSlgDisplayToScreenX = 0.75f;
constexpr float kSlgDisplayToScreenY = 0.75555557f;
constexpr float kSlgUnset = -50.0f;
constexpr float kSlgSnapDistance = 90.0f;
constexpr float kSlgCursorScaleX = 1.3333334f;
constexpr float kSlgCursorScaleY = 1.3235294f;

// Base flags.
constexpr uint32_t kSlgBaseReady = 0x1;
constexpr uint32_t kSlgBaseDrawn = 0x4;
constexpr uint32_t kSlgBaseFacility = 0x8;
constexpr uint32_t kSlgBaseFromEvent = 0x10;
constexpr uint32_t kSlgBaseRefreshPending = 0x20;
constexpr uint32_t kSlgBaseTalking = 0x100;

// Symbol entry flags.
constexpr uint32_t kSlgEntryNotice = 0x2;
constexpr uint32_t kSlgEntryAppear = 0x4;
constexpr uint32_t kSlgEntryEvent = 0x8;
constexpr uint32_t kSlgEntrySpecial = 0x10;
constexpr uint32_t kSlgEntryMarked = 0x40;
constexpr uint32_t kSlgEntryOwnAnim = 0x80;  // set: new, without its own animation yet
constexpr uint32_t kSlgEntryTalking = 0x100;

// Cursor flags.
constexpr uint32_t kSlgCursorReady = 0x1;
constexpr uint32_t kSlgCursorList = 0x2;
constexpr uint32_t kSlgCursorMoving = 0x4;
constexpr uint32_t kSlgCursorHidden = 0x8;
constexpr uint32_t kSlgCursorSnapping = 0x10;

// Symbol-list flags.
constexpr uint32_t kSlgListSetUp = 0x1;
constexpr uint32_t kSlgListOpen = 0x2;
constexpr uint32_t kSlgListMoved = 0x4;
constexpr uint32_t kSlgListHidden = 0x8;
constexpr uint32_t kSlgListSuspended = 0x20;
constexpr uint32_t kSlgListAvatars = 0x80;

// Exit codes.
constexpr int32_t kSlgExitWorld = 1;
constexpr int32_t kSlgExitArea = 2;
constexpr int32_t kSlgExitPlace = 3;
constexpr int32_t kSlgExitDungeon = 9;
constexpr int32_t kSlgExitStay = 11;

// Sounds of the window system.
constexpr int32_t kSlgSoundDecide = 0;
constexpr int32_t kSlgSoundCancel = 2;
constexpr int32_t kSlgSoundOver = 3;
constexpr int32_t kSlgSoundPage = 4;
constexpr int32_t kSlgSoundRefuse = 6;
constexpr int32_t kSlgSoundListSwitch = 7;
constexpr int32_t kSlgSoundListClose = 8;

struct SlgMapView {
  TextureRecord* texture;
  uint32_t flags;  // 0x1 set up, 0x2 store the view rectangle on the next draw
  float mapW, mapH;
  float extentW, extentH;
  float speedFactor, scale, scale2;
  float viewW, viewH;
  float left, top, right, bottom;
};

struct SlgCursor {
  int32_t mode;  // 0 free, 1 held
  float x, y;
  float centreX, centreY;
  float screenX, screenY;
  float targetX, targetY;
  float vx, vy;
  SsaPlayer* anim;
  TextureRecord* textures[2];
  float fade;
  uint32_t flags;
  int32_t leader, previousLeader;
};

struct SlgSymbolEntry {
  uint32_t flags;
  float x, y;
  float screenX, screenY;
  float width, height;
  SsaPlayer* anim;
  TextureRecord* texture;
  bool unseen;
  SlgMapSymbol* symbol;
  float scale;
  float alpha;
};

struct SlgSymbolTable {
  int32_t count;
  WndObject* listBack;
  WndObject* list;
  const SlgMapSymbol* current;
  const SlgMapSymbol* previous;
  int32_t listRow;
  uint32_t listFlags;
  uint32_t listBits;  // what the list window left of this frame's input
  WndTextLine listLines[kSlgSymbolMax];
  SlgMapSymbol symbols[kSlgSymbolMax];
  SlgSymbolEntry entries[kSlgSymbolMax];
  int32_t oldCount;
  SlgMapSymbol oldSymbols[kSlgSymbolMax];
  SlgSymbolEntry oldEntries[kSlgSymbolMax];
  SsaPlayer* motion;  // shared, 6 banks
  SsaPlayer* effect;  // shared, 10 banks
  TextureRecord* effectTexture;
  TextureRecord* worldName;
  struct {
    int32_t dungeonId;
    TextureRecord* texture;
  } namePlates[kSlgNamePlateMax];
  int32_t namePlateCount;
  TextureRecord* frame;
};

struct SlgCloudLayer {
  TextureRecord* texture;
  float cx, cy, w, h;
  float angle, sine, cosine;
  float alpha, time, duration;
  uint32_t flags;  // 0x1 ready, 0x2 texture shared with layer 0
  int32_t showing;
  int32_t kind;
};

struct SlgBgAnim {
  SsaPlayer* player;
  float x, y;
  int32_t wait;
};

struct SlgMapFrame {
  TextureRecord* texture;
  TextureRecord* bgTexture;
  SsaPlayer* proto;
  WndObject* window;
  SlgBgAnim anims[kSlgBgAnimCount];
  uint32_t flags;  // 0x1 texture ready, 0x2 wanted, 0x4 window up
  int32_t mode;
  bool bgReady;
};

struct SlgAppear {
  SlgSymbolEntry* current;
  int32_t step;
  float timer;
  uint32_t flags;  // 0x2 skip
  bool running;
  bool paused;          // the effect's works held while the system is busy
  int32_t waitFrames;   // frames spent waiting for the effect's scripts to end
  CwdLoaderSlot* slot;  // the appear effect container
  JsWorkRoot root;      // its works stand on the symbol through this transform
};

struct SlgDungeonPane {
  WndObject* main;
  WndObject* name;
  WndObject* caption;
  WndObject* enemies;
  const SlgSymbolEntry* entry;
  const stDungeon* links[8];
  int32_t linkCount;
  int32_t page;
  int32_t pageCount;
  int32_t side;  // 1 left, 0 right
  bool suppressed;
  char nameText[160];
  char enemyText[512];
};

struct SlgTimeLeap {
  WndObject* window;  // "slgTimeLeapWindow": frame and title
  WndObject* select;  // the place list inside it
  WndObject* confirm;
  int32_t placeCount;
  int32_t state;
  const SlgMapSymbol* chosen;
  int32_t selected;  // the place line the list stands on
  bool confirming;
  bool finished;
  uint32_t inputBits;  // what the place list left of this frame's input
  SlgMapSymbol places[kSlgTimeLeapPlaces];
  WndTextLine lines[kSlgTimeLeapPlaces];
  char texts[kSlgTimeLeapPlaces][160];
};

// What every talk window of a base shares: the talk-window frame animation and the talk cursor,
// requested with the base's other resources.
struct SlgTalkRes {
  SsaPlayer* window;  // banks 0 open, 1 close
  TextureRecord* windowTexture;
  SsaPlayer* cursor;
  TextureRecord* cursorTexture;
  SsaPlayer* balloon;  // the symbols' speech balloon
  TextureRecord* balloonTexture;
};

struct SlgTalkRecord;

struct SlgTalk {
  WndObject* window;  // the talk window; null when none is open
  SlgTalkRecord* record;
  SlgTalkRes res;
};

struct SlgBaseSystem;
using SlgState = int32_t (*)(SlgBaseSystem* base, PadState* pad);

struct SlgBaseSystem {
  SlgMapView view;
  SlgCloudLayer clouds[2];
  SlgMapFrame frame;
  SlgSymbolTable table;
  SlgMapSymbol selected;
  SlgCursor cursor;
  SlgDungeonPane pane;
  SlgDecisionQuery query;
  SlgAppear appear;
  TextureRecord* plates[kSlgPlateCount];
  SlgTimeLeap leap;
  SlgTalk talk;
  // Window handles, null when closed.
  WndObject* keyGuide;
  WndObject* confirm;
  WndObject* facility;
  SlgFacilityOps facilityOps;
  uint32_t lastButton;
  SlgState state;
  int32_t mode;  // 3 world, 4 area
  int32_t exitCode;
  uint32_t flags;
  int32_t idleFrames;
  uint8_t voiceUsed[kSlgRosterMax];
  int32_t leaveStep;
  float leaveTimer;
  int32_t eventTries;
  int32_t pendingEvent;
  // Animation bank loads in flight: their completions write into the players, so they are let go of
  // before a player goes.
  FileLoadRequest* loads[16];
  int32_t loadCount;
  PruvTask* task;
  PruvTask* drawTask;
  SlgBaseSystem** handle;
};

// ---- Block (SlgBaseSystem.cpp) ----
SlgBaseSystem* slgWorldBase();
SlgBaseSystem* slgAreaBase();
bool slgBaseStart(SlgBaseSystem** handle, const SlgMapSymbol* entry);
void slgBaseEnd(SlgBaseSystem** handle);
bool slgBaseMoveToPlace(SlgBaseSystem* base);
void slgBaseSuspend(SlgBaseSystem* base);
void slgBaseResume(SlgBaseSystem* base);
bool slgBaseCreateDrawTask(SlgBaseSystem* base);
void slgBasePlaceMusic(SlgBaseSystem* base);
bool slgBaseStartEvent(int32_t id);
bool slgBaseEventRunning();
float slgFrameStep();
// Draws an animation at a logical-screen point.
void slgDrawAnimAt(SsaPlayer* player, float x, float y);
void slgSound(int32_t n);
// Closes each window left in the slots without its user data (a closing window outlives the base block
// that data points into) and clears the slots.
void slgCloseDetached(std::initializer_list<WndObject**> windows);
void slgLeaderVoice(int32_t event);
void slgBaseIdleVoice(SlgBaseSystem* base);
// Requests an animation bank; a bank that cannot be requested is marked failed.
void slgLoadBank(SlgBaseSystem* base, SsaPlayer* player, int32_t volume, const char* path, uint32_t bank);
void slgReleaseLoads(SlgBaseSystem* base);
// Runs one frame of the base as the update task does (tests call it directly).
void slgBaseRunFrame(SlgBaseSystem** handle, PadState* pad);
void slgBaseDrawFrame(SlgBaseSystem* base);

// ---- States (SlgBaseState.cpp) ----
int32_t slgBaseStateInit(SlgBaseSystem* base, PadState* pad);
int32_t slgBaseStateIdle(SlgBaseSystem* base, PadState* pad);
int32_t slgBaseStateLoad(SlgBaseSystem* base, PadState* pad);
void slgBaseBackToIdle(SlgBaseSystem* base);
bool slgBaseLeaveAllowed(const SlgBaseSystem* base);
// Whether a point of the screen lies in the box a click decides the symbol under the cursor in.
bool slgBaseCursorBoxHolds(const SlgBaseSystem* base, float x, float y);
// The time-leap effect's centre for the cursor, measured from the middle of the screen.
void slgBaseTimeLeapFocus(const SlgBaseSystem* base, float* x, float* y);
void slgBaseSetKeyGuide(SlgBaseSystem* base, int32_t mode);
void slgBaseCloseKeyGuide(SlgBaseSystem* base);
const char* slgBaseStateName(SlgState state);

// ---- Small helpers of players and textures (SlgMapView.cpp) ----
SsaPlayer* slgNewPlayer(uint32_t banks, uint32_t textures);
SsaPlayer* slgCopyPlayer(const SsaPlayer* from);
void slgFreePlayer(SsaPlayer*& p);
void slgFreeTexture(TextureRecord*& t);
bool slgTexReady(const TextureRecord* t);
bool slgTexDone(const TextureRecord* t);
bool slgBankDone(const SsaPlayer* p, uint32_t bank);
bool slgBankReady(const SsaPlayer* p, uint32_t bank);
TextureRecord* slgLoadNumbered(bool (*builder)(uint32_t, int32_t*, char*, int32_t), uint32_t n);
// Bank textures come from one sheet.
void slgSetSheet(SsaPlayer* p, TextureRecord* t);
// A texture drawn as a sprite: the rectangle's top left at (x, y), texture rectangle in 0..1.
void slgDrawTexture(TextureRecord* t, float x, float y, float w, float h, float u0, float v0, float u1, float v1,
                    float alpha);

// ---- Map view, cursor and symbols (SlgMapView.cpp) ----
void slgMapViewReset(SlgMapView* view);
bool slgMapViewRequest(SlgBaseSystem* base);
// Sizes from the loaded texture (width, height; 0 for none).
void slgMapViewSetup(SlgBaseSystem* base, int32_t texW, int32_t texH);
void slgMapViewPrepare(SlgBaseSystem* base);
void slgMapViewDraw(SlgBaseSystem* base);
float slgMapToScreenX(const SlgMapView* view, float x);
float slgMapToScreenY(const SlgMapView* view, float y);
void slgCursorReset(SlgCursor* cursor);
void slgCursorEntryPoint(SlgCursor* cursor, const SlgMapSymbol* entry);
bool slgCursorRequest(SlgBaseSystem* base);
bool slgCursorLoaded(const SlgBaseSystem* base);
void slgCursorSetup(SlgBaseSystem* base);
// Stick values -1..1 and the list-mode triggers; returns true when the stick moved the cursor.
bool slgCursorInput(SlgBaseSystem* base, float stickX, float stickY, bool listTrigger);
void slgCursorSnapTo(SlgCursor* cursor, const SlgSymbolEntry* entry);
void slgCursorUpdate(SlgBaseSystem* base);
void slgCursorDraw(SlgBaseSystem* base);
void slgCursorRelease(SlgCursor* cursor);
float slgSymbolHalfHeight(int32_t kind);
void slgBaseBuildSymbols(SlgBaseSystem* base);
void slgBaseLoadSymbols(SlgBaseSystem* base);
bool slgBaseSymbolsLoaded(const SlgBaseSystem* base);
void slgBaseSetupSymbols(SlgBaseSystem* base);
void slgBaseRefreshSymbols(SlgBaseSystem* base);
void slgBaseReleaseSymbols(SlgBaseSystem* base);
void slgBaseDrawSymbols(SlgBaseSystem* base);
// The name strip a dungeon symbol shows: its texture and the cell's top-left pixel; false for none.
bool slgNameStripCell(const SlgSymbolTable& t, const SlgMapSymbol& s, TextureRecord** texture, float* u, float* v);
SlgSymbolEntry* slgBaseSymbolAtCursor(SlgBaseSystem* base);
SlgSymbolEntry* slgBaseNearestSymbol(SlgBaseSystem* base, float distance);
SlgSymbolEntry* slgBaseFindEntry(SlgBaseSystem* base, const SlgMapSymbol* symbol);
SlgSymbolEntry* slgBaseFirstAppearing(SlgBaseSystem* base);
const char* slgBaseSymbolName(const SlgMapSymbol* symbol);
bool slgBaseMakePlaceSymbol(const stArea* area, SlgMapSymbol* out);
bool slgBaseMakeDungeonSymbol(const stDungeon* dungeon, SlgMapSymbol* out);
bool slgBaseMakeAvatarSymbol(const SlgAvatarEntry& avatar, SlgMapSymbol* out);
void slgBaseFillEntry(SlgSymbolEntry* entry, SlgMapSymbol* symbol, bool takeAppear);
bool slgSymbolSame(const SlgMapSymbol& a, const SlgMapSymbol& b);
// Symbol list.
int32_t slgSymbolListRows(int32_t listed);
// The back window's height for that many rows.
float slgSymbolListHeight(int32_t listed);
bool slgSymbolListed(const SlgMapSymbol& symbol, bool avatarList);
bool slgBaseSymbolListWindow(SlgBaseSystem* base);
// True when the list moved this frame.
bool slgBaseSymbolListRun(SlgBaseSystem* base, PadState* pad);
void slgBaseSymbolListHide(SlgBaseSystem* base);
void slgBaseSymbolListReopen(SlgBaseSystem* base);
void slgBaseSymbolListClose(SlgBaseSystem* base);
const SlgMapSymbol* slgBaseListSelection(SlgBaseSystem* base);
const SlgSymbolEntry* slgBaseTargetedEntry(SlgBaseSystem* base);

// ---- Windows (SlgBaseWindows.cpp) ----
// Kind 1 a dungeon (symbol), kind 2 leaving the area.
WndObject* slgBaseConfirmDialog(const SlgMapSymbol* symbol, int32_t kind);
// 0 no answer yet, 1 yes, 2 no.
int32_t slgBaseConfirmAnswer(WndObject* dialog, PadState* pad);
void slgBasePaneUpdate(SlgBaseSystem* base, PadState* pad);
void slgBasePaneSide(SlgBaseSystem* base);
void slgBasePaneFree(SlgBaseSystem* base);
// The page's dungeon, or null.
const stDungeon* slgPaneDungeon(const SlgDungeonPane& pane);
// The name line's font width: 16 shrunk so that a name `width` pixels wide at 16 fits 210.
int32_t slgPaneNameFontWidth(float width);
// Page turn: +1 next, -1 previous; returns the new page.
int32_t slgPaneTurn(int32_t page, int32_t pageCount, int32_t direction);
// ---- Talk window (SlgTalkWindow.cpp) ----
void slgTalkRequest(SlgBaseSystem* base);
// True when every talk and balloon resource has loaded or failed.
bool slgTalkLoaded(const SlgBaseSystem* base);
void slgTalkSetup(SlgBaseSystem* base);
void slgTalkRelease(SlgBaseSystem* base);
bool slgTalkOpen(SlgBaseSystem* base, const SlgSymbolEntry* entry);
bool slgTalkRun(SlgBaseSystem* base, PadState* pad);  // true while it runs
void slgTalkClose(SlgBaseSystem* base);
// The talk record's progress, for tests: name stage, message stage, line index, line count.
struct SlgTalkView {
  int32_t nameStage, messageStage, line, lineCount, voiceId;
  WndObject *name, *message, *reward;
};
bool slgTalkGetView(const SlgBaseSystem* base, SlgTalkView* out);
// The reward window's text for a message set's reward; true when the kind shows one. Applies the
// reward when `give` is set.
bool slgTalkRewardText(int32_t kind, int32_t value, bool give, char* out, int32_t size);
void slgTimeLeapReset(SlgTimeLeap* leap);
int32_t slgTimeLeapFillPlaces(SlgTimeLeap* leap);
bool slgTimeLeapOpen(SlgBaseSystem* base);
bool slgTimeLeapRun(SlgBaseSystem* base, PadState* pad);  // true while it runs
// A place line's text: area icon, name, then the event and chat-notice badges.
void slgTimeLeapLineText(const SlgMapSymbol& place, char* out, int32_t size);
// The pad as the base's lists read it: decide, cancel, up and down with repeats.
uint32_t slgListInput(WndObject* win);
// True while a mission is done but not reported: the special-notice badge.
bool slgHasSpecialNotice();
// True when a chat avatar of the area has a message set not heard yet.
bool slgAreaHasAvatarNotice(int32_t areaId);
void slgTimeLeapClose(SlgBaseSystem* base);

// ---- Decorations (SlgMapFrame.cpp) ----
void slgMapFrameRequest(SlgBaseSystem* base);
bool slgMapFrameLoaded(const SlgBaseSystem* base);
void slgMapFrameSetup(SlgBaseSystem* base);
void slgMapFrameUpdate(SlgBaseSystem* base);
void slgMapFrameRelease(SlgBaseSystem* base);
void slgMapFrameDrawBgAnim(SlgBaseSystem* base);
void slgCloudsReset(SlgBaseSystem* base);
void slgCloudsUpdate(SlgBaseSystem* base);
void slgCloudsDraw(SlgBaseSystem* base);
// The map corners of a cloud's cell (t, i) of its 8 x 8: top left, top right, bottom right, bottom left.
void slgCloudCellCorners(const SlgCloudLayer& cloud, int32_t t, int32_t i, float corners[4][2]);
void slgCloudsRelease(SlgBaseSystem* base);
bool slgAppearStart(SlgBaseSystem* base);
// True when the sequence has finished.
bool slgAppearRun(SlgBaseSystem* base, PadState* pad);
// Holds the effect's works and pauses their sounds while the system is busy.
void slgAppearSetBusy(SlgBaseSystem* base, bool busy);
void slgAppearRelease(SlgBaseSystem* base);
void slgFrameTitleRow(int32_t areaId, int32_t* row);
// The frame's size factor at a transition rate (0 hidden, 1 in place).
float slgMapFrameZoom(float rate);
bool slgMapFrameInTransition(const WndObject* win);

// ---- Commands (SlgBaseCommands.cpp) ----
// Flag mask bits 0..13 to battle flags.
uint32_t slgBaseBattleFlags(uint32_t mask);
