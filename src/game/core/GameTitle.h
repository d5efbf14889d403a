#pragma once
// The title screen: one task, "gameTitle", owning one full-screen window. It plays the opening movie,
// then builds the title picture (background, layered animations, randomly placed particles), greets
// the player with a random character's title call and offers four entries: new game, load, settings
// and exit. In Japan and China it asks once whether decide and cancel should be swapped. Left idle on
// the menu for 110 seconds it plays the opening movie again. A new game or a loaded save ends the
// task and starts play through the scene flow.

#include <cstdint>

#include "anim2d/ssa/SsaPlayer.h"

struct WndObject;
struct TextureRecord;
struct stChara;

// What the title asks of screens and services built beside it. The save check and the load use the
// start-up loader and the save jobs unless set; other empty hooks are logged once and leave their
// entry doing nothing.
struct GameTitleHooks {
  bool (*saveExists)() = nullptr;  // the start-up save check found a save
  // Load through the save dialog: a job, or null when none starts; then polled each frame:
  // 0 busy, 2 loaded and applied, anything else cancelled or failed. Released once done.
  void* (*loadStart)() = nullptr;
  int32_t (*loadPoll)(void* job) = nullptr;
  void (*loadRelease)(void* job) = nullptr;
  // The settings screen.
  bool (*settingsOpen)() = nullptr;
  bool (*settingsIsOpen)() = nullptr;
  void (*settingsClose)() = nullptr;
  // The menu voice of a type for a character (its transformed voice with `transformed`); the common
  // menu voice unless set.
  bool (*menuVoicePlay)(const stChara* chara, int32_t type, bool transformed) = nullptr;
  // Controller assignment: keyboard or mouse in use; swap decide and cancel of the controller. The key
  // configuration's unless set.
  bool (*keyboardActive)() = nullptr;
  void (*swapDecideCancel)() = nullptr;
  // The task's follow-ups; the scene flow's unless a test records them.
  void (*newGame)() = nullptr;
  void (*resumeLoaded)() = nullptr;
  // True when every picture and animation bank is in; the files' own state unless a test says.
  bool (*assetsReady)() = nullptr;
};
void gameTitleSetHooks(const GameTitleHooks& hooks);
const GameTitleHooks& gameTitleGetHooks();

enum class TitleInputStep { None, Skip, Ready, Menu, IdleWait, NewGame, LoadWait, SettingsWait, Exit };
enum class TitleDrawStep { None, StartMovie, PlayMovie, Title };

constexpr int32_t kTitleEntryCount = 4;
constexpr int32_t kTitleEntryNewGame = 0;
constexpr int32_t kTitleEntryLoad = 1;
constexpr int32_t kTitleEntrySettings = 2;
constexpr int32_t kTitleEntryExit = 4;
constexpr float kTitleIdleSeconds = 110.0f;
constexpr int32_t kTitleResultNewGame = 2;
constexpr int32_t kTitleResultLoaded = 4;

constexpr int32_t kTitleSparkles = 2;
constexpr int32_t kTitleCubes = 15;
constexpr int32_t kTitleNumbers = 5;

enum TitleTexture {
  kTitleTexBg,
  kTitleTexParts,
  kTitleTexPartsE,
  kTitleTexPartsE2,
  kTitleTexCursor,
  kTitleTexCursorE,
  kTitleTexCursorE2,
  kTitleTexSparkle,
  kTitleTexChara,
  kTitleTexLogo,
  kTitleTexCount
};

enum TitlePlayer {
  kTitleCursor,
  kTitleSparkleSource,
  kTitleSparkle,
  kTitleCube,
  kTitleChara,
  kTitleLogo,
  kTitleUnder,
  kTitleNumber,
  kTitlePlayerCount
};

struct TitleTween {
  int32_t curve = 0;
  float start = 0.0f, end = 0.0f, time = 0.0f, duration = 0.0f;
};
// Moves the tween on by dt and gives its value; curve 2 eases in and out.
float titleTweenStep(TitleTween* t, float dt);
float titleTweenValue(const TitleTween& t);
bool titleTweenDone(const TitleTween& t);
void titleTweenStart(TitleTween* t, float from, float to, float seconds, int32_t curve);

struct TitleParticle {
  float x = 0.0f, y = 0.0f;
  int32_t countdown = 0;
  float scale = 1.0f;
};

// The opening movie: the event scenes' movie player playing it, null when none plays.
struct TitleMovie {
  void* player = nullptr;
  bool fading = false;
};

struct GameTitleData {
  void* loadJob = nullptr;
  bool settingsOpen = false;
  TitleMovie movie;
  int32_t entryCount = kTitleEntryCount;
  int32_t entryKind[kTitleEntryCount] = {kTitleEntryNewGame, kTitleEntryLoad, kTitleEntrySettings, kTitleEntryExit};
  TextureRecord* textures[kTitleTexCount] = {};
  WndObject* questionWindow = nullptr;
  WndObject* keyGuide = nullptr;  // while the menu takes input
  SsaPlayer players[kTitlePlayerCount];
  SsaPlayer sparkles[kTitleSparkles];
  SsaPlayer cubes[kTitleCubes];
  SsaPlayer numbers[kTitleNumbers];
  bool copiesMade = false;
  int32_t cursor = 0;
  TitleTween fade;
  int32_t resultFlags = 0;
  TitleInputStep inputStep = TitleInputStep::None;
  TitleDrawStep drawStep = TitleDrawStep::None;
  TitleParticle sparkleAt[kTitleSparkles];
  TitleParticle cubeAt[kTitleCubes];
  TitleParticle numberAt[kTitleNumbers];
  float reactivateTime = 0.0f;
  float idleTime = 0.0f;
  bool introDone = false, logoDone = false, menuActive = false;
  // The band and the labels fade in once; from then on they follow the title's alpha (which the
  // load and settings screens lower to 0.25), so they never ramp up again over those screens.
  float bandAlpha = 0.0f, labelAlpha = 0.0f;
  bool bandShown = false, labelsShown = false;
  float entryAlpha = 0.0f;  // what the entries and their cursor were drawn at this frame
  float coverAlpha = 0.0f, coverShade = 1.0f;
  float alpha = 0.0f;  // this frame's title alpha
  int32_t openingCount = 0;  // times the opening movie was started
  int32_t readyFrames = 0;   // frames the ready step has waited for the files
};

// The menu's input this frame, from the pad, the keyboard (through the pad) and the mouse.
struct TitleMenuInput {
  bool left = false, right = false;              // newly pressed
  bool leftRepeat = false, rightRepeat = false;  // held and repeating
  int32_t pointerEntry = -1;                     // the tab under the pointer, -1 none
  bool click = false;                            // a click on that tab
  bool decide = false;
};
TitleMenuInput titleReadMenuInput();
// The tab under a point of the 960 x 544 screen, -1 outside the four tabs.
int32_t titleEntryAt(float x, float y);
// The entry the input moves to; newly pressed directions wrap, repeats stop at the ends.
int32_t titleMoveCursor(int32_t cursor, int32_t count, const TitleMenuInput& in);

// Whether the button-layout question is to be asked: not decided yet, Japan or China, a controller
// in use, and never asked before.
bool titleLayoutQuestionWanted(int32_t state, int32_t region, bool keyboardActive, int32_t controllerInitMsg);
int32_t gameTitleGetLayoutQuestionState();
void gameTitleSetLayoutQuestionState(int32_t state);

// Creates the "gameTitle" task under the work root; kind 0 plays the opening first (commands 3 and 4),
// kind 2 starts the title music only. Null when there is no task manager.
WndObject* gameTitleStart(int32_t kind);
int gameTitleTask(class PruvTaskManager* manager, int type, struct PruvTask* task);
int32_t gameTitleWindowProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
// Sends the start command of a kind (as gameTitleStart) to the running title; false without one. It
// acts only while the title has not begun its opening.
bool gameTitleCommand(int32_t kind);
// Draws a 960 by 544 picture with its top left at the window's position.
void gameTitleDrawScreenPicture(WndObject* win, TextureRecord* picture, float alpha);
// The title's window and data while it is up, else null.
WndObject* gameTitleGetWindow();
GameTitleData* gameTitleGetData();
// The number of opening-movie starts since the program began.
int32_t gameTitleOpeningCount();
// The title call: a random playable character's title voice (its transformed one half the time for
// those that have a form), character 2's once eleven tries found no voice; at most 20 tries. True when
// a voice started.
bool gameTitleCall();

// Fills the boot's title hook (keeping its other hooks).
void gameTitleRegister();
