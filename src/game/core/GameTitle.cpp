/*
 * Runs the title screen as a task that owns one window: on each run the task sends the window
 * input, asks it for a result and acts on a finished choice. The window's proc drives two step
 * machines over one shared GameTitleData, the input step on input messages and the draw step on
 * draw messages, and each moves the other forward. An opening command starts the movie; when it
 * ends, the files requested at window creation are awaited, the title fades in and the menu opens.
 * New game and a loaded save end the title through result flags. Hooks can replace the outside
 * calls.
 */
#include "game/core/GameTitle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <new>

#include "base/Log.h"
#include "database/state/DbChara.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbSettings.h"
#include "database/tables/DbTables.h"
#include "game/core/GameBoot.h"
#include "game/core/GameCore.h"
#include "game/core/GameSceneFlow.h"
#include "game/core/GameTitleText.h"
#include "game/core/SaveJob.h"
#include "game/core/SystemLoader.h"
#include "game/menu/KeyConfig.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/effect/ScreenFade.h"
#include "graphics/matrix/MatrixStack.h"
#include "graphics/prim/Prim.h"
#include "graphics/sprite/SpriteParam.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "game/core/GameCoreHooks.h"
#include "middleware/sound/MmCore.h"
#include "middleware/sound/MmPlay.h"
#include "anim2d/ssa/SsaGame.h"
#include "runtime/pad/Pad.h"
#include "runtime/settings/Settings.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/store/Region.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "runtime/util/Random.h"
#include "runtime/window/LibWin.h"
#include "sources/ctrl/MouseState.h"
#include "sources/kernel/Kernel.h"
#include "sources/kernel/KernelFile.h"
#include "ui/common/UiAnswerCheck.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiMenuVoice.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiDraw.h"

namespace {

constexpr const char* kTaskName = "gameTitle";
constexpr int32_t kTitleMovieKind = 0;  // the opening movie of the movie player's table
constexpr int32_t kTitleVolume = kFsoVolumeGame;
constexpr float kGameTitleScreenW = 960.0f;
constexpr float kGameTitleScreenH = 544.0f;
constexpr int32_t kTitleBgm = 1;
constexpr float kMovieFadeSeconds = 0.3f;
constexpr uint32_t kSkipButton = 0x8;
constexpr int32_t kTitleCallTries = 20;
// Attempts 0 to 10 of the title call draw a random character; attempts 11 to 19 ask for the fixed
// one.
constexpr int32_t kTitleCallFallbackTry = 11;
constexpr int32_t kTitleCallChara = 2;
constexpr int32_t kTitleVoiceType = 1;

constexpr const char* kTexturePaths[kTitleTexCount] = {
    "/TITLE/bg01.tid",         "/TITLE/parts00.tid",        "/TITLE/parts00_e.tid",
    "/TITLE/parts00_e2.tid",   "/TITLE/parts/tex02.tid",    "/TITLE/parts/tex02_e.tid",
    "/TITLE/parts/tex02_e2.tid", "/TITLE/parts/tex01.tid",  "/TITLE/parts/tex03.tid",
    "/TITLE/parts/tex04.tid",
};

struct PlayerFiles {
  const char* pattern;  // %02u takes the file number
  uint32_t banks;
  uint32_t first;  // number of the first file
};
// Bank b loads file number b + first, so bank 0 of the cube player is title_cube01.ssa. Patterns
// without %02u ignore the number. The cursor's banks 5 to 9 are named separately in loadAssets.
constexpr PlayerFiles kPlayerFiles[kTitlePlayerCount] = {
    {"/TITLE/parts/title_cursor%02u.ssa", 10, 1},  {"/TITLE/parts/title_wa01.ssa", 1, 0},
    {"/TITLE/parts/title_wa02.ssa", 1, 0},         {"/TITLE/parts/title_cube%02u.ssa", 4, 1},
    {"/TITLE/parts/title_chara01.ssa", 1, 0},      {"/TITLE/parts/title_logo%02u.ssa", 1, 1},
    {"/TITLE/parts/title_shitaji01.ssa", 1, 0},    {"/TITLE/parts/title_number%02u.ssa", 4, 1},
};
// Follows the order of kPlayerFiles: entry p is the sheet readyStep gives to player p. The
// cursor's sheet is chosen again in showCursor.
constexpr int32_t kPlayerSheet[kTitlePlayerCount] = {kTitleTexCursor, kTitleTexSparkle, kTitleTexCursor,
                                                     kTitleTexCursor, kTitleTexChara,   kTitleTexLogo,
                                                     kTitleTexCursor, kTitleTexCursor};

// The four menu strips: x from, x to, and the label row (v) on their sheet.
struct EntryStrip {
  float x0, x1, v0, v1;
  int32_t sheet;
};
// Indexed by menu position. Neighbouring strips overlap, for example the second runs to 889 while
// the third starts at 479, which is why titleEntryAt searches from the right.
constexpr EntryStrip kStrips[kTitleEntryCount] = {
    {29.0f, 669.0f, 0.0f, 0.25f, kTitleTexParts},
    {261.0f, 889.0f, 0.25f, 0.5f, kTitleTexParts},
    {479.0f, 1109.0f, 0.5f, 0.75f, kTitleTexParts},
    {774.0f, 1404.0f, 0.5f, 0.75f, kTitleTexPartsE2},
};
constexpr int32_t kTitleGuideDecide = 0;  // key-guide item
constexpr float kStripTop = 442.0f;
constexpr float kStripBottom = 474.0f;

enum Warn { kWarnSettings, kWarnAssets, kWarnCount };

// Lives for the whole run, longer than a single title. The data pointer is borrowed: the block
// belongs to the window and is freed in destroyed.
struct TitleState {
  GameTitleHooks hooks;
  WndObject* window = nullptr;
  GameTitleData* data = nullptr;
  PruvTask* task = nullptr;
  // 0 when not asked, 1 when the question is due, 2 once it has been put. Being kept here rather
  // than in the window's data, it stays at 2 when the title is opened again.
  int32_t layoutQuestion = 0;
  // The question's cancel choice in the windows' encoding; the dialog keeps only the pointer.
  char questionCancel[32] = {};
  int32_t openings = 0;
  bool warned[kWarnCount] = {};
};

TitleState& st() {
  static TitleState s;
  return s;
}

void warnOnce(Warn w, const char* what) {
  if (st().warned[w]) return;
  st().warned[w] = true;
  QV_LOG_WARN("title: %s", what);
}

// A rate of zero or less falls back to a sixtieth of a second, which avoids a division by zero and
// keeps the timers moving.
float gameTitleFrameSeconds() {
  const float rate = frameRateGet();
  return rate > 0.0f ? 1.0f / rate : 1.0f / 60.0f;
}

float frameRate() {
  const float rate = frameRateGet();
  return rate > 0.0f ? rate : 60.0f;
}

int32_t soundTo(int32_t id) { return wndPlaySystemSound(id); }

// ---- Movie ----

void movieStart(TitleMovie& m) {
  m.fading = false;
  const GameCoreSceneHooks& h = gameCoreGetSceneHooks();
  // Without the hook or a player the movie counts as already over, so drawStep goes on to the
  // ready step in the same draw.
  m.player = h.moviePlay != nullptr ? h.moviePlay(kTitleMovieKind) : nullptr;
  if (m.player == nullptr) QV_LOG_WARN("title: the opening movie cannot be played; the title shows at once");
}

bool moviePlaying(const TitleMovie& m) { return m.player != nullptr; }

void movieFadeOut(TitleMovie& m, float seconds) {
  const GameCoreSceneHooks& h = gameCoreGetSceneHooks();
  // A second request while fading is ignored. With no fade hook the flag stays clear and the movie
  // simply runs to its end.
  if (!moviePlaying(m) || m.fading || h.movieFadeOut == nullptr) return;
  m.fading = true;
  h.movieFadeOut(m.player, seconds);
}

// Also clears the state when nothing was playing, so both movieUpdate and the window's teardown
// can call it without checking first.
void movieStop(TitleMovie& m) {
  const GameCoreSceneHooks& h = gameCoreGetSceneHooks();
  if (m.player != nullptr && h.movieRelease != nullptr) h.movieRelease(m.player);
  m.player = nullptr;
  m.fading = false;
}

// Advances the fade and draws the newest frame over the screen; the player goes once the movie is over.
void movieUpdate(TitleMovie& m) {
  if (m.player == nullptr) return;
  const GameCoreSceneHooks& h = gameCoreGetSceneHooks();
  if (h.movieUpdate == nullptr || !h.movieUpdate(m.player)) movieStop(m);
}

// ---- Drawing ----

bool textureReady(const TextureRecord* t) { return t != nullptr && texPoolGetState(t) == 2; }

// The corners are screen coordinates with the pivot at the top left. The texture's left edge is
// fixed at 0 and u1 sets the right one; shade darkens all three colours alike. Alpha is capped at
// 1 because the cover's alpha is raised step by step without a limit of its own.
void drawPicture(TextureRecord* t, float x0, float y0, float x1, float y1, float v0, float v1, float u1, float shade,
                 float alpha) {
  if (!textureReady(t) || alpha <= 0.0f) return;
  SpriteDrawParam s;
  sprDrawParamInit(&s, x1 - x0, y1 - y0);
  s.texture = t;
  s.texcoordMode = 1;
  s.texcoord[0] = 0.0f;
  s.texcoord[1] = v0;
  s.texcoord[2] = u1;
  s.texcoord[3] = v1;
  s.pivotX = 0.0f;
  s.pivotY = 0.0f;
  s.r = s.g = s.b = shade;
  s.a = std::min(alpha, 1.0f);
  uiDrawPrimSprite(&s, x0, y0, 0.0f);
}

// In spite of the name IsBankEmpty, kSsaDone is taken here to mean that the bank holds an
// animation. The ready check and all playback rest on this reading, so do not invert it.
bool hasBank(const SsaPlayer& p, uint32_t bank) { return p.IsBankEmpty(bank) == kSsaDone; }

bool ssaUsable(const SsaPlayer& p) {
  uint32_t bank = 0;
  return p.GetAnimation(&bank) == kSsaDone && hasBank(p, bank);
}

void ssaDraw(SsaPlayer& p, float x, float y, float scale, float alpha) {
  if (!ssaUsable(p)) return;
  p.SetRotation(0.0f, 0.0f, 0.0f);
  p.SetScale(scale, scale);
  p.SetColor(1.0f, 1.0f, 1.0f);
  p.SetAlpha(std::min(alpha, 1.0f));
  ssaGameDrawOnScreen(&p, x, y);
}

// A player whose state cannot be read counts as ended, so nothing waits on an animation that is
// not there.
bool ssaEnded(const SsaPlayer& p) {
  uint8_t end = 1;
  return p.IsEnd(&end) != kSsaDone || end != 0;
}

float ssaFrame(const SsaPlayer& p) {
  float f = 0.0f;
  p.GetFrame(&f);
  return f;
}

// Gives 0 when no animation is set; the exit step relies on that to avoid waiting for a cursor
// animation that cannot play.
float ssaFrameCount(const SsaPlayer& p) {
  uint32_t bank = 0;
  float n = 0.0f;
  if (p.GetAnimation(&bank) == kSsaDone) p.GetFrameCount(bank, &n);
  return n;
}

// A texture that is missing or still loading leaves the player's present sheet in place.
void setSheet(SsaPlayer& p, TextureRecord* t) {
  if (!textureReady(t)) return;
  const TextureObject& o = t->texture;
  p.SetTexture(0, grTextureGetGpu(&o), o.width, o.height);
}

// A missing bank leaves the player as it was, with its current animation and loop setting.
// Otherwise the loop is cleared explicitly, since the same player may have been looping before.
void playOnce(SsaPlayer& p, uint32_t bank) {
  if (!hasBank(p, bank)) return;
  p.SetAnimation(bank, false);
  p.ClearLoop();
  p.SetFrame(0.0f);
}

void playLooping(SsaPlayer& p, uint32_t bank) {
  if (!hasBank(p, bank)) return;
  p.SetAnimation(bank, false);
  p.SetLoop();
  p.SetFrame(0.0f);
}

// ---- Particles ----

void placeSparkle(TitleParticle& at, SsaPlayer& p) {
  at.x = randLookRangeF(0.0f, kGameTitleScreenW);
  at.y = randLookRangeF(0.0f, kGameTitleScreenH);
  // Countdowns are counted in drawn frames, not seconds, and start running only after the
  // animation has ended.
  at.countdown = randLookRange(200, 500);
  playOnce(p, 0);
}

// Cubes appear only in the lowest third of the screen: 544 × 2 / 3 is about 362.67. One of three
// sizes and one of the player's four banks are drawn each time.
void placeCube(TitleParticle& at, SsaPlayer& p) {
  at.x = randLookRangeF(0.0f, kGameTitleScreenW);
  at.y = randLookRangeF(362.67f, kGameTitleScreenH);
  at.countdown = randLookRange(10, 80);
  const int32_t s = randLookRange(0, 2);
  at.scale = s == 0 ? 1.0f : (s == 1 ? 1.5f : 2.0f);
  playOnce(p, static_cast<uint32_t>(randLookRange(0, 3)));
}

void placeNumber(TitleParticle& at, SsaPlayer& p) {
  at.x = randLookRangeF(0.0f, kGameTitleScreenW);
  at.y = randLookRangeF(0.0f, kGameTitleScreenH);
  at.countdown = randLookRange(20, 80);
  playOnce(p, static_cast<uint32_t>(randLookRange(0, 3)));
}

// An ended copy waits out its countdown, then starts again somewhere else; a playing one is drawn.
template <size_t N>
void particles(SsaPlayer (&players)[N], TitleParticle (&at)[N], void (*place)(TitleParticle&, SsaPlayer&),
               float alpha, float fps) {
  for (size_t i = 0; i < N; ++i) {
    if (!ssaUsable(players[i])) continue;
    if (ssaEnded(players[i])) {
      // With a countdown of 20, the copy stays hidden for 20 draws and is placed anew on the
      // twentieth; it is drawn from the next one. The place function also sets a new countdown, so
      // a copy whose bank is missing waits again instead of being placed on every draw.
      if (--at[i].countdown <= 0) place(at[i], players[i]);
      continue;
    }
    players[i].Update(fps);
    ssaDraw(players[i], at[i].x, at[i].y, at[i].scale, alpha);
  }
}

// ---- Assets ----

void loadAssets(GameTitleData* d) {
  for (int32_t i = 0; i < kTitleTexCount; ++i) {
    d->textures[i] = gptLoad(kTitleVolume, kTexturePaths[i], nullptr, 2, false, false);
    if (d->textures[i] == nullptr) QV_LOG_WARN("title: \"%s\" cannot be requested", kTexturePaths[i]);
  }
  for (int32_t p = 0; p < kTitlePlayerCount; ++p) {
    const PlayerFiles& f = kPlayerFiles[p];
    if (d->players[p].Setup(f.banks, 1) != kSsaDone) {
      QV_LOG_WARN("title: no animation player for \"%s\"", f.pattern);
      continue;
    }
    for (uint32_t b = 0; b < f.banks; ++b) {
      char path[96];
      // Banks 0 to 4 take title_cursor01 to 05 through the pattern, and banks 5 to 9 take
      // title_cursor01ok to 05ok. The second group is what decide plays when an entry is chosen.
      if (p == kTitleCursor && b >= 5)
        std::snprintf(path, sizeof path, "/TITLE/parts/title_cursor%02uok.ssa", b - 5 + 1);
      else
        std::snprintf(path, sizeof path, f.pattern, b + f.first);
      // Marking the refused bank lets assetsState count it as missing; unmarked, it would look as
      // if it were still loading and hold the title back.
      if (!ssaGameLoadBank(&d->players[p], kTitleVolume, path, b)) d->players[p].MarkBankFailed(b);
    }
  }
}

// 0 still loading, 1 all in, 2 settled with something missing (logged; the title goes on without it).
int32_t assetsState(const GameTitleData* d) {
  if (st().hooks.assetsReady != nullptr) return st().hooks.assetsReady() ? 1 : 0;
  bool missing = false;
  // The first item still loading ends the check with 0, so "missing" is reported only after
  // everything else has settled.
  for (const TextureRecord* t : d->textures) {
    if (t == nullptr || gptIsLoadFailed(t)) {
      missing = true;
      continue;
    }
    if (texPoolGetState(t) != 2) return 0;
  }
  for (int32_t p = 0; p < kTitlePlayerCount; ++p) {
    for (uint32_t b = 0; b < kPlayerFiles[p].banks; ++b) {
      if (d->players[p].IsBankFailed(b)) {
        missing = true;
        continue;
      }
      if (!hasBank(d->players[p], b)) return 0;
    }
  }
  return missing ? 2 : 1;
}

// Copies go before the players they were made from, and the textures last, so no player outlives a
// sheet it was given.
void releaseAssets(GameTitleData* d) {
  for (SsaPlayer& p : d->sparkles) p.Release();
  for (SsaPlayer& p : d->cubes) p.Release();
  for (SsaPlayer& p : d->numbers) p.Release();
  for (SsaPlayer& p : d->players) p.Release();
  for (TextureRecord*& t : d->textures) {
    if (t != nullptr) gptRelease(t);
    t = nullptr;
  }
}

// ---- Steps ----

void startOpening(GameTitleData* d) {
  mmBgmStop(0, 0);
  gameCoreSetDofEnable(false);
  gameCoreSetBloomEnable(false);
  gameCoreSetGlareEnable(false);
  gameCoreSetPostFlag100(false);
  gameCoreSetPostFlag200(false);
  d->inputStep = TitleInputStep::Skip;
  d->drawStep = TitleDrawStep::StartMovie;
}

// Looks at fresh presses, not held buttons, so a button still held from the scene before does not
// skip the movie.
bool newlyPressedAny(const PadState* pad) {
  if (padGetTrigger(pad, padDecideMask | padCancelMask | kSkipButton) != 0) return true;
  const MouseState& m = mouseState();
  for (int i = 0; i < kMouseButtons; ++i)
    if (m.click[i] != 0) return true;
  return false;
}

void skipStep(GameTitleData* d) {
  // Only begins the fade. The step stays at Skip until drawStep sees that the player is gone, and
  // the fading flag stops further presses from starting another fade.
  if (moviePlaying(d->movie) && !d->movie.fading && newlyPressedAny(padGet(0))) {
    QV_LOG_INFO("title: the opening movie is skipped");
    movieFadeOut(d->movie, kMovieFadeSeconds);
  }
}

int32_t readControllerInitMsg() {
  // A missing setting reads as "0", and text that is not a number parses to 0 too; both count as a
  // question not yet put.
  wchar_t buffer[16] = {};
  iniGetConfigString(L"SYSTEM", L"ControllerInitMsg", L"0", buffer, 16);
  return static_cast<int32_t>(std::wcstol(buffer, nullptr, 10));
}

bool keyboardActive() {
  return st().hooks.keyboardActive != nullptr ? st().hooks.keyboardActive() : keyConfigIsKeyboardActive();
}

bool menuVoice(const stChara* c, bool transformed) {
  if (st().hooks.menuVoicePlay != nullptr) return st().hooks.menuVoicePlay(c, kTitleVoiceType, transformed);
  return uiMenuVoicePlay(c, kTitleVoiceType, transformed ? 1 : 0);
}

// The bank is the cursor's position, while the sheet depends on the kind of entry there. Called on
// every cursor move, since both may change, and again when the title is made ready.
void showCursor(GameTitleData* d) {
  SsaPlayer& p = d->players[kTitleCursor];
  const bool exit = d->entryKind[d->cursor] == kTitleEntryExit;
  setSheet(p, d->textures[exit ? kTitleTexCursorE2 : kTitleTexCursor]);
  playLooping(p, static_cast<uint32_t>(d->cursor));
}

// Names what the ready step still waits for, once it has waited long.
void logPending(const GameTitleData* d) {
  for (int32_t i = 0; i < kTitleTexCount; ++i) {
    const TextureRecord* t = d->textures[i];
    if (t != nullptr && !gptIsLoadFailed(t) && texPoolGetState(t) != 2)
      QV_LOG_WARN("title: still waiting for \"%s\"", kTexturePaths[i]);
  }
  for (int32_t p = 0; p < kTitlePlayerCount; ++p)
    for (uint32_t b = 0; b < kPlayerFiles[p].banks; ++b)
      if (!d->players[p].IsBankFailed(b) && !hasBank(d->players[p], b))
        QV_LOG_WARN("title: still waiting for bank %u of \"%s\"", b, kPlayerFiles[p].pattern);
}

// The key guide shows while the menu takes input; the screens the menu opens bring their own.
void showKeyGuide(GameTitleData* d, bool shown) {
  // Asking for the state it is already in does nothing, so callers need not track it. When hiding,
  // the window may have been closed already, so it is checked before use; the pointer is cleared
  // either way, so that the next show makes a new guide.
  if (shown && d->keyGuide == nullptr) {
    d->keyGuide = ifKeyAssignCreateDefault(0.0f, 0.0f);
    ifKeyAssignSetHelp(d->keyGuide, kTitleGuideDecide);
  } else if (!shown && d->keyGuide != nullptr) {
    if (wndIsAlive(d->keyGuide)) {
      ifKeyAssignClear(d->keyGuide);
      wndClose(d->keyGuide);
    }
    d->keyGuide = nullptr;
  }
}

// Called on each input message until the files have settled, then sets up the whole title in one
// go. It runs again after an idle replay of the movie, so everything here must be repeatable.
void readyStep(GameTitleData* d) {
  const int32_t state = assetsState(d);
  if (state == 0) {
    // The equality test logs the list once, after 300 waiting calls, or about five seconds at 60 a
    // second.
    if (++d->readyFrames == 300) logPending(d);
    return;
  }
  if (state == 2) warnOnce(kWarnAssets, "some title files are missing or broken; the title shows without them");
  for (int32_t p = 0; p < kTitlePlayerCount; ++p) setSheet(d->players[p], d->textures[kPlayerSheet[p]]);
  // The copies are made from the loaded source players on the first pass only. Later passes reuse
  // them and just renew their sheets, places and animations.
  if (!d->copiesMade) {
    for (SsaPlayer& p : d->sparkles) p.CopyFrom(&d->players[kTitleSparkle]);
    for (SsaPlayer& p : d->cubes) p.CopyFrom(&d->players[kTitleCube]);
    for (SsaPlayer& p : d->numbers) p.CopyFrom(&d->players[kTitleNumber]);
    d->copiesMade = true;
  }
  for (SsaPlayer& p : d->sparkles) setSheet(p, d->textures[kTitleTexCursor]);
  for (SsaPlayer& p : d->cubes) setSheet(p, d->textures[kTitleTexCursor]);
  for (SsaPlayer& p : d->numbers) setSheet(p, d->textures[kTitleTexCursor]);
  for (int32_t i = 0; i < kTitleSparkles; ++i) placeSparkle(d->sparkleAt[i], d->sparkles[i]);
  for (int32_t i = 0; i < kTitleCubes; ++i) placeCube(d->cubeAt[i], d->cubes[i]);
  for (int32_t i = 0; i < kTitleNumbers; ++i) placeNumber(d->numberAt[i], d->numbers[i]);
  playLooping(d->players[kTitleSparkleSource], 0);
  playOnce(d->players[kTitleChara], 0);
  playOnce(d->players[kTitleLogo], 0);
  playOnce(d->players[kTitleUnder], 0);
  showCursor(d);

  // The setting is written as soon as the question becomes due, before it is shown or answered, so
  // a later run does not ask again.
  if (titleLayoutQuestionWanted(st().layoutQuestion, kernelGetRegion(), keyboardActive(), readControllerInitMsg())) {
    st().layoutQuestion = 1;
    iniSetConfigValue(L"SYSTEM", L"ControllerInitMsg", L"1");
  }
  gameTitleCall();
  d->idleTime = kTitleIdleSeconds;
  // Starts the picture from nothing to full over one second. The draw step set below is what makes
  // this tween advance.
  titleTweenStart(&d->fade, 0.0f, 1.0f, 1.0f, 2);
  d->reactivateTime = 1.0f;
  d->inputStep = TitleInputStep::Menu;
  d->drawStep = TitleDrawStep::Title;
  showKeyGuide(d, true);
  QV_LOG_INFO("title: menu ready, cursor on entry %d", d->cursor);
}

// True while the question is shown, the frame it is answered included: the press that answers it
// must not also choose a menu entry.
bool questionStep(GameTitleData* d) {
  // The question waits until drawTitle has opened the menu, so it does not appear over the movie
  // or the fade-in.
  if (st().layoutQuestion == 1 && d->questionWindow == nullptr && d->menuActive) {
    const bool japan = kernelGetRegion() == kRegionJapan;
    // The texts are held in UTF-8; the windows draw Shift-JIS unless the text language is Chinese.
    char text[512];
    uiTextFromUtf8(text, sizeof text, japan ? kTitleQuestionJapan : kTitleQuestionChina);
    uiTextFromUtf8(st().questionCancel, sizeof st().questionCancel,
                   japan ? kTitleQuestionCancelJapan : kTitleQuestionCancelChina);
    d->questionWindow = uiAnswerCheckWindowCreate(text, 480.0f, 272.0f, kUiAuto, kUiAuto, 0, 0);
    if (d->questionWindow != nullptr) {
      uiAnswerCheckWindowAddChoice(d->questionWindow, "OK", 1);
      uiAnswerCheckWindowAddChoice(d->questionWindow, st().questionCancel, 2);
      // A pending cursor keeps the dialog unready until its rows are listed, so a decide before the
      // choices exist is no answer.
      uiAnswerCheckWindowSetCursor(d->questionWindow, 0);
    }
    // Set even if the window could not be made, so the question is tried once and the menu is not
    // blocked by it.
    st().layoutQuestion = 2;
    QV_LOG_INFO("title: asking about the decide and cancel buttons");
    return d->questionWindow != nullptr;
  }
  if (d->questionWindow == nullptr) return false;
  if (!uiAnswerCheckWindowIsReady(d->questionWindow)) return true;
  int32_t answer = 0;
  if (!uiAnswerCheckWindowGetResult(d->questionWindow, &answer)) return true;
  QV_LOG_INFO("title: the button question was answered %d", answer);
  // Only the OK answer swaps the buttons; any other answer keeps them as they are.
  if (answer == 1) {
    soundTo(1);
    if (st().hooks.swapDecideCancel != nullptr)
      st().hooks.swapDecideCancel();
    else
      keyConfigSwapDecideCancel();
  } else {
    soundTo(2);
  }
  d->questionWindow = uiAnswerCheckWindowClose(d->questionWindow);
  return true;
}

// The load goes through the save front end's job unless a test stands in for it.
void* startLoad() {
  if (st().hooks.loadStart != nullptr) return st().hooks.loadStart();
  return saveJobStartLoad(nullptr);
}

constexpr int32_t kTitleLoadCancelled = -1;  // a finished load job that loaded nothing

// 0 while busy, then the job's result; a list the player backed out of ends with the job's 0, which
// must not read as still busy.
int32_t pollLoad(void* job) {
  if (st().hooks.loadPoll != nullptr) return st().hooks.loadPoll(job);
  auto* j = static_cast<SaveJob*>(job);
  if (saveJobIsBusy(j)) return 0;
  const int32_t result = saveJobGetResult(j);
  return result == kSaveJobNothing ? kTitleLoadCancelled : result;
}

void releaseLoadJob(GameTitleData* d) {
  if (d->loadJob != nullptr) {
    if (st().hooks.loadRelease != nullptr)
      st().hooks.loadRelease(d->loadJob);
    else if (st().hooks.loadStart == nullptr)
      saveJobRelease(static_cast<SaveJob*>(d->loadJob));
  }
  d->loadJob = nullptr;
}

bool openSettings() {
  if (st().hooks.settingsOpen == nullptr) {
    warnOnce(kWarnSettings, "the settings screen is not built yet; choosing settings stays on the menu");
    return false;
  }
  return st().hooks.settingsOpen();
}

// Each entry plays its chosen form on the cursor: bank 5 for new game, 6 for load, 7 for settings
// and 9 for exit. New game returns early because its own cover darkens the screen, while the
// others share the dimming at the end. If the load or the settings cannot start, the function
// returns before any change, and the menu carries on.
void decide(GameTitleData* d) {
  SsaPlayer& cursor = d->players[kTitleCursor];
  switch (d->entryKind[d->cursor]) {
    case kTitleEntryNewGame:
      playOnce(cursor, 5);
      soundTo(1);
      showKeyGuide(d, false);
      d->inputStep = TitleInputStep::NewGame;
      QV_LOG_INFO("title: new game");
      return;
    case kTitleEntryLoad:
      d->loadJob = startLoad();
      if (d->loadJob == nullptr) return;
      playOnce(cursor, 6);
      d->inputStep = TitleInputStep::LoadWait;
      QV_LOG_INFO("title: load");
      break;
    case kTitleEntrySettings:
      if (!openSettings()) return;
      d->settingsOpen = true;
      playOnce(cursor, 7);
      d->inputStep = TitleInputStep::SettingsWait;
      break;
    case kTitleEntryExit:
      playOnce(cursor, 9);
      d->inputStep = TitleInputStep::Exit;
      QV_LOG_INFO("title: exit");
      break;
    default:
      return;
  }
  // Starts from the present value, so a choice made during another fade does not make the picture
  // jump. The title stays visible at a quarter strength behind the opened screen.
  titleTweenStart(&d->fade, titleTweenValue(d->fade), 0.25f, 1.0f, 2);
  soundTo(0);
  showKeyGuide(d, false);
}

void menuStep(GameTitleData* d, float dt) {
  const bool question = questionStep(d);
  d->reactivateTime -= dt;
  d->idleTime -= dt;
  // Both timers must have run out. A cursor move resets only reactivateTime, so one made just
  // before the idle time ends holds the movie back for a second and does not restart the full
  // wait. An open question holds it back too.
  if (d->reactivateTime <= 0.0f && d->idleTime <= 0.0f && !question) {
    QV_LOG_INFO("title: idle; the opening movie plays again");
    mmBgmStop(1, 0);
    movieFadeOut(d->movie, kMovieFadeSeconds);
    // The picture takes the sound layer's fade time so that it goes out together with the music,
    // or one second when that time is not positive.
    const float fade = mmGetFadeTime();
    titleTweenStart(&d->fade, titleTweenValue(d->fade), 0.0f, fade > 0.0f ? fade : 1.0f, 2);
    showKeyGuide(d, false);
    d->inputStep = TitleInputStep::IdleWait;
    return;
  }
  if (!d->menuActive || question) return;
  const TitleMenuInput in = titleReadMenuInput();
  const int32_t next = titleMoveCursor(d->cursor, d->entryCount, in);
  if (next != d->cursor) {
    d->cursor = next;
    QV_LOG_INFO("title: cursor on entry %d", next);
    d->reactivateTime = 1.0f;
    soundTo(3);
    showCursor(d);
  }
  // Compared after the move: a click on the third tab first brings the cursor there and then
  // chooses it in the same call. If a key moved the cursor elsewhere in that call, the click
  // chooses nothing.
  const bool clicked = in.click && in.pointerEntry == d->cursor;
  // Choices are held back until the labels have fully faded in, although the cursor can already be
  // moved.
  if (d->labelsShown && (in.decide || clicked)) decide(d);
}

void musicOn() {
  // The waiting steps call this on every input message, so it must not disturb music that is
  // already playing.
  if (!gameCoreIsBgmPlaying()) gameCorePlayBgm(kTitleBgm);
}

void backToMenu(GameTitleData* d) {
  d->idleTime = kTitleIdleSeconds;
  d->reactivateTime = 1.0f;
  titleTweenStart(&d->fade, titleTweenValue(d->fade), 1.0f, 1.0f, 2);
  d->inputStep = TitleInputStep::Menu;
  showKeyGuide(d, true);
}

void inputStep(GameTitleData* d) {
  const float dt = gameTitleFrameSeconds();
  switch (d->inputStep) {
    case TitleInputStep::None:
      break;
    case TitleInputStep::Skip:
      skipStep(d);
      break;
    case TitleInputStep::Ready:
      readyStep(d);
      break;
    case TitleInputStep::Menu:
      menuStep(d, dt);
      break;
    case TitleInputStep::IdleWait:
      // The fade and the movie must both be over. The tween advances only in drawTitle, so the
      // draw step has to stay at Title until then; switching it earlier would leave this wait
      // stuck.
      if (titleTweenDone(d->fade) && !moviePlaying(d->movie)) {
        d->inputStep = TitleInputStep::Skip;
        d->drawStep = TitleDrawStep::StartMovie;
      }
      break;
    case TitleInputStep::NewGame:
      musicOn();
      // Input and drawing share the cover: alpha rises and shade falls by 0.05 a call, so after
      // about 20 calls the screen is black and the result is set. The task then takes the title
      // down behind a black picture.
      d->coverAlpha += 0.05f;
      d->coverShade -= 0.05f;
      if (d->coverShade <= 0.0f) d->resultFlags = kTitleResultNewGame;
      break;
    case TitleInputStep::LoadWait: {
      musicOn();
      // A lost job reads as ended without a save, so the wait cannot last for ever.
      const int32_t r = d->loadJob != nullptr ? pollLoad(d->loadJob) : -1;
      if (r == 0) {
        d->reactivateTime = 1.0f;
        break;
      }
      releaseLoadJob(d);
      if (r == kSaveJobDone) {
        d->resultFlags = kTitleResultLoaded;
        QV_LOG_INFO("title: a save was loaded");
      } else {
        QV_LOG_INFO("title: the load ended without a save (%d); back to the menu", r);
      }
      // Done after a successful load as well: the task asks for the result right after this input
      // message and removes the window, so the menu does not come back into use.
      backToMenu(d);
      break;
    }
    case TitleInputStep::SettingsWait:
      musicOn();
      // With no hook to ask, the settings count as closed and the menu returns at once.
      if (st().hooks.settingsIsOpen != nullptr && st().hooks.settingsIsOpen()) break;
      if (st().hooks.settingsClose != nullptr) st().hooks.settingsClose();
      d->settingsOpen = false;
      playOnce(d->players[kTitleCursor], 2);
      backToMenu(d);
      break;
    case TitleInputStep::Exit: {
      musicOn();
      d->coverAlpha += 0.025f;
      d->coverShade -= 0.025f;
      SsaPlayer& c = d->players[kTitleCursor];
      const float n = ssaFrameCount(c);
      // The cover takes about 40 calls, and the cursor's animation must also be 99 percent
      // through, for example frame 99 of 100. A missing or empty animation counts as played, so
      // quitting cannot hang on it.
      const bool played = !ssaUsable(c) || n <= 0.0f || ssaFrame(c) >= n * 0.99f || ssaEnded(c);
      if (played && d->coverShade <= 0.0f) {
        QV_LOG_INFO("title: quitting");
        libWinRequestQuit();
        // Leaving the step at None means the quit is requested only once, however many input
        // messages still arrive.
        d->inputStep = TitleInputStep::None;
      }
      break;
    }
  }
}

// The title appears in stages, each opened by the one before: a full fade-in starts the character,
// the character 80 frames before its end starts the logo and the part under it, and that part 170
// frames before its end opens the menu. A stage without a usable animation lets the next begin at
// once. The flags are not cleared here, so a later dimming does not hide what has already
// appeared.
void drawTitle(GameTitleData* d) {
  const float dt = gameTitleFrameSeconds();
  const float fps = frameRate();
  // This is the only place where the fade advances, so its time passes only while the title is
  // being drawn.
  const float a = titleTweenStep(&d->fade, dt);
  d->alpha = a;
  movieUpdate(d->movie);
  drawPicture(d->textures[kTitleTexBg], 0.0f, 0.0f, kGameTitleScreenW, kGameTitleScreenH, 0.0f, 1.0f, 1.0f, 1.0f, a);
  if (a >= 1.0f) d->introDone = true;

  particles(d->sparkles, d->sparkleAt, placeSparkle, a, fps);
  SsaPlayer& source = d->players[kTitleSparkleSource];
  source.Update(fps);
  ssaDraw(source, 0.0f, 0.0f, 1.0f, a);
  particles(d->numbers, d->numberAt, placeNumber, a, fps);

  if (d->introDone) {
    SsaPlayer& chara = d->players[kTitleChara];
    chara.Update(fps);
    ssaDraw(chara, 0.0f, 0.0f, 1.0f, a);
    if (!ssaUsable(chara) || ssaFrame(chara) >= ssaFrameCount(chara) - 80.0f || ssaEnded(chara)) d->logoDone = true;
  }
  particles(d->cubes, d->cubeAt, placeCube, a, fps);

  if (d->logoDone) {
    SsaPlayer& under = d->players[kTitleUnder];
    under.Update(fps);
    ssaDraw(under, 0.0f, 0.0f, 1.0f, a);
    if (!d->menuActive && (!ssaUsable(under) || ssaFrame(under) >= ssaFrameCount(under) - 170.0f || ssaEnded(under))) {
      d->menuActive = true;
      QV_LOG_INFO("title: the menu takes input");
    }
    // The band rises by 0.1 a draw until it is full, then follows the screen's own fade for good.
    // The labels below work the same way.
    d->bandAlpha = d->bandShown ? a : std::min(d->bandAlpha + 0.1f, 1.0f);
    d->bandShown = d->bandShown || d->bandAlpha >= 1.0f;
    TextureRecord* parts = d->textures[kTitleTexParts];
    // Draws the left half of the sheet, hence the 0.5 for the right texture edge. The width is 0
    // until the sheet is loaded, but drawPicture skips it then anyway.
    const float half = textureReady(parts) ? static_cast<float>(gptGetWidth(parts)) * 0.5f : 0.0f;
    drawPicture(parts, 167.0f, 505.0f, 167.0f + half, 529.0f, 0.76f, 0.97f, 0.5f, 1.0f, d->bandAlpha);
  }
  if (d->menuActive) {
    d->labelAlpha = d->labelsShown ? a : std::min(d->labelAlpha + 0.1f, 1.0f);
    d->labelsShown = d->labelsShown || d->labelAlpha >= 1.0f;
    // The settings screen's help strip runs across the entries: over it they would show cut in half.
    d->entryAlpha = d->settingsOpen ? 0.0f : d->labelAlpha;
    for (int32_t i = 0; i < d->entryCount; ++i) {
      // The entry under the cursor is left out because the cursor's animation is drawn in its
      // place just after this loop.
      if (i == d->cursor) continue;
      const EntryStrip& s = kStrips[i];
      drawPicture(d->textures[s.sheet], s.x0, kStripTop, s.x1, kStripBottom, s.v0, s.v1, 1.0f, 1.0f, d->entryAlpha);
    }
    SsaPlayer& cursor = d->players[kTitleCursor];
    cursor.Update(fps);
    const bool exit = d->entryKind[d->cursor] == kTitleEntryExit;
    ssaDraw(cursor, exit ? 170.0f : -125.0f, 0.0f, 1.0f, d->entryAlpha);
  }
  if (d->logoDone) {
    SsaPlayer& logo = d->players[kTitleLogo];
    logo.Update(fps);
    if (kernelGetLanguage() == 1)
      ssaDraw(logo, -40.0f, -30.0f, 1.1f, a);
    else
      ssaDraw(logo, 0.0f, 0.0f, 1.0f, a);
  }
  // The cover is the background picture again, laid over everything else, so it must stay last.
  // Its alpha is 0 until new game or exit raises it, and until then the call draws nothing.
  drawPicture(d->textures[kTitleTexBg], 0.0f, 0.0f, kGameTitleScreenW, kGameTitleScreenH, 0.0f, 1.0f, 1.0f, d->coverShade,
              d->coverAlpha);
}

void drawStep(GameTitleData* d) {
  switch (d->drawStep) {
    case TitleDrawStep::None:
      break;
    case TitleDrawStep::StartMovie:
      ++st().openings;
      ++d->openingCount;
      QV_LOG_INFO("title: the opening movie starts");
      movieStart(d->movie);
      d->drawStep = TitleDrawStep::PlayMovie;
      // Going straight on draws the first frame in the same message. It also lets a movie that
      // could not start hand over to the ready step without an empty draw in between.
      [[fallthrough]];
    case TitleDrawStep::PlayMovie:
      movieUpdate(d->movie);
      if (moviePlaying(d->movie)) return;
      musicOn();
      // Nothing is drawn by this step while the files are awaited: the draw step rests at None
      // until readyStep sets it to Title.
      d->inputStep = TitleInputStep::Ready;
      d->drawStep = TitleDrawStep::None;
      break;
    case TitleDrawStep::Title:
      drawTitle(d);
      break;
  }
}

void gameTitleCreated(WndObject* win) {
  wndSetFont(win, 0, 0, 0);
  wndSetKerning(win, true);
  wndSetEdging(win, true);
  wndSetTextClip(win, false);
  wndSetLetterInterval(win, 0);
  wndSetLetterFade(win, 0.1f);
  void* block = uiAllocData(sizeof(GameTitleData), "GameTitleData");
  if (block == nullptr) {
    // The window stays without user data, and the message handlers test for that before they touch
    // it.
    QV_LOG_ERROR("title: no memory for the title; it stays empty");
    return;
  }
  // Built in place in a block from the UI allocator, so destroyed must call the destructor by hand
  // and give the block back with uiFreeData.
  auto* d = new (block) GameTitleData();
  wndSetUserData(win, d);
  st().data = d;
  loadAssets(d);
  const bool save = st().hooks.saveExists != nullptr ? st().hooks.saveExists() : systemLoaderHasSave();
  // The menu opens on load when there is a save and on new game otherwise.
  d->cursor = save ? kTitleEntryLoad : kTitleEntryNewGame;
  d->coverShade = 1.0f;
  d->coverAlpha = 0.0f;
  gameCoreEndColorOverlay();
  // Whatever faded the screen out before the title (a scene left for the title, a game over) must not
  // hide it: the title brings its own fade-in.
  ScreenFade_StartAlpha(0.0f, 0.0f, 0, 0);
}

void destroyed(WndObject* win) {
  auto* d = static_cast<GameTitleData*>(wndGetUserData(win));
  if (d == nullptr) return;
  // Two window messages lead here. Clearing the user data first makes the second call return at
  // once, so nothing is released twice.
  wndSetUserData(win, nullptr);
  releaseLoadJob(d);
  if (d->settingsOpen && st().hooks.settingsClose != nullptr) st().hooks.settingsClose();
  if (d->questionWindow != nullptr) d->questionWindow = uiAnswerCheckWindowClose(d->questionWindow);
  showKeyGuide(d, false);
  releaseAssets(d);
  movieStop(d->movie);
  // The shared pointer is cleared only if it still names this block; a newer title may have put
  // its own there.
  if (st().data == d) st().data = nullptr;
  d->~GameTitleData();
  uiFreeData(d);
}

uint32_t noInputBits(WndObject*) { return 0; }

int32_t commandResult(const GameTitleData* d) {
  // New game is tested first, so it wins if both flags should be set.
  if ((d->resultFlags & kTitleResultNewGame) != 0) return kTitleResultNewGame;
  if ((d->resultFlags & kTitleResultLoaded) != 0) return kTitleResultLoaded;
  if ((d->resultFlags & 0x10) != 0) return 8;
  return 0;
}

void newGameDefault() {
  dbNewGame();
  gameCoreResumeDefault();
}

// Ends in its first frame; play starts as it goes.
int newGameTask(PruvTaskManager*, int type, PruvTask*) {
  if (type == kPruvTaskCreate) return kPruvRunChildren;
  // The work is done on the way out: the update call answers with a kill, and the destroy call
  // that follows allows mission notices again before it starts play, so the first scene can show
  // them.
  if (type == kPruvTaskDestroy) {
    const GameSceneFlowHooks& flow = gameSceneFlowGetHooks();
    if (flow.setNoticeBlock != nullptr) flow.setNoticeBlock(false);
    gameCoreResumeDefault();
    return kPruvRunChildren;
  }
  return kPruvKill;
}

void voiceLanguageFromSettings() {
  wchar_t buffer[16] = {};
  iniGetConfigString(L"SYSTEM", L"LastVoice", L"1", buffer, 16);
  // The clamp keeps the result at 0 or 1: a stored "5" gives 1, "-1" gives 0, text gives 0, and a
  // missing setting takes the default 1.
  const long v = std::wcstol(buffer, nullptr, 10);
  dbSetConfigVoiceLanguage(static_cast<int32_t>(std::clamp(v, 0L, 1L)));
}

}  // namespace

// ---- Public ----

void gameTitleSetHooks(const GameTitleHooks& hooks) {
  st().hooks = hooks;
  // A new record may lack other things than the old one, so each warning is allowed to appear once
  // more.
  for (bool& w : st().warned) w = false;
}

const GameTitleHooks& gameTitleGetHooks() { return st().hooks; }

void titleTweenStart(TitleTween* t, float from, float to, float seconds, int32_t curve) {
  t->curve = curve;
  t->start = from;
  t->end = to;
  t->time = 0.0f;
  t->duration = seconds;
}

float titleTweenValue(const TitleTween& t) {
  // A duration of zero or less gives the end value at once, which also keeps the division below
  // from being reached.
  if (t.duration <= 0.0f || t.time >= t.duration) return t.end;
  float k = std::clamp(t.time / t.duration, 0.0f, 1.0f);
  // Curve 2 eases in and out; other values run straight. A quarter of the way, k becomes 0.0625 ×
  // 2.5 = 0.15625, so a fade from 0 to 1 stands near 0.16 instead of 0.25.
  if (t.curve == 2) k = k * k * (3.0f - 2.0f * k);
  return t.start + (t.end - t.start) * k;
}

float titleTweenStep(TitleTween* t, float dt) {
  // Time is held at the duration, so titleTweenDone turns true exactly when the end value is
  // reached and stays so.
  if (t->time < t->duration) t->time = std::min(t->time + dt, t->duration);
  return titleTweenValue(*t);
}

bool titleTweenDone(const TitleTween& t) { return t.time >= t.duration; }

int32_t titleEntryAt(float x, float y) {
  if (y < kStripTop || y >= kStripBottom || x < kStrips[0].x0) return -1;
  // Strips overlap to the right; each tab runs to where the next begins.
  for (int32_t i = kTitleEntryCount - 1; i >= 0; --i) {
    // At x = 500 the fourth strip (774) is too far right and the third (479) matches, so the
    // answer is 2 even though the second strip also covers that point. Anything from 960 on is
    // outside the screen.
    if (x >= kStrips[i].x0) return x < kGameTitleScreenW ? i : -1;
  }
  return -1;
}

TitleMenuInput titleReadMenuInput() {
  TitleMenuInput in;
  const PadState* pad = padGet(0);
  if (pad != nullptr) {
    in.left = padGetTrigger(pad, kPadLeft) != 0;
    in.right = padGetTrigger(pad, kPadRight) != 0;
    in.leftRepeat = padGetRepeat(pad, kPadLeft) != 0;
    in.rightRepeat = padGetRepeat(pad, kPadRight) != 0;
    // Only the pad's own decide: a list-row click is not a title tab.
    in.decide = (pad->trigger & padDecideMask) != 0;
  }
  const MouseState& m = mouseState();
  in.click = m.click[kMouseButtonLeft] != 0;
  // The pointer picks a tab when it moves or clicks, so a resting pointer does not fight the keys.
  if (m.moved != 0 || in.click) in.pointerEntry = titleEntryAt(m.x, m.y);
  // A click away from the tabs is dropped here, so menuStep cannot take it for a choice.
  if (in.pointerEntry < 0) in.click = false;
  return in;
}

// A fresh press wraps round while a repeat stops at the ends: with four entries, left from 0 goes
// to 3, but holding left stays at 0. The order matters, since a press may also be reported as a
// repeat; the pointer counts only when no key moves the cursor.
int32_t titleMoveCursor(int32_t cursor, int32_t count, const TitleMenuInput& in) {
  if (count <= 0) return cursor;
  if (in.left) return cursor > 0 ? cursor - 1 : count - 1;
  if (in.right) return cursor < count - 1 ? cursor + 1 : 0;
  if (in.leftRepeat) return std::max(cursor - 1, 0);
  if (in.rightRepeat) return std::min(cursor + 1, count - 1);
  if (in.pointerEntry >= 0 && in.pointerEntry < count) return in.pointerEntry;
  return cursor;
}

// All conditions must hold: not asked in this run, a region that is given the question, no
// keyboard in use, and no mark in the settings from an earlier run.
bool titleLayoutQuestionWanted(int32_t state, int32_t region, bool keyboard, int32_t controllerInitMsg) {
  return state == 0 && (region == kRegionJapan || region == kRegionChinese) && !keyboard && controllerInitMsg == 0;
}

int32_t gameTitleGetLayoutQuestionState() { return st().layoutQuestion; }
void gameTitleSetLayoutQuestionState(int32_t state) { st().layoutQuestion = state; }

int32_t gameTitleWindowProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  switch (msg) {
    case kWndMsgCreated:
      gameTitleCreated(win);
      break;
    case kWndMsgInput:
      if (auto* d = static_cast<GameTitleData*>(wndGetUserData(win))) inputStep(d);
      break;
    case kWndMsgDrawBeforeBack:
      if (auto* d = static_cast<GameTitleData*>(wndGetUserData(win))) drawStep(d);
      // Counted even when the title has no data, so boot learns of the frame although the window
      // stays empty.
      gameBootNoteTitleFrame();
      break;
    case kWndMsgCommand: {
      auto* d = static_cast<GameTitleData*>(wndGetUserData(win));
      if (d == nullptr) return 0;
      // Command 0 is the task's question for a result. The start commands, 3 and 4 for the movie
      // and 5 for music alone, act only while the input step is None, so sending one again does
      // not disturb a running title.
      if (a == 0) return commandResult(d);
      if ((a == 3 || a == 4) && d->inputStep == TitleInputStep::None) startOpening(d);
      if (a == 5 && d->inputStep == TitleInputStep::None) gameCorePlayBgm(kTitleBgm);
      return 0;
    }
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      destroyed(win);
      // Only a pointer to this very window is cleared, so the late end of an old window does not
      // lose a newer one.
      if (win == st().window) st().window = nullptr;
      break;
    default:
      break;
  }
  return wndDefProc(win, msg, a, b);
}

int gameTitleTask(PruvTaskManager* manager, int type, PruvTask* task) {
  TitleState& s = st();
  if (type == kPruvTaskCreate) {
    gameCoreSetBootStep(2);
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.name = kTaskName;
    desc.style = 0;
    desc.frameType = 0;
    desc.w = kGameTitleScreenW;
    desc.h = kGameTitleScreenH;
    desc.proc = gameTitleWindowProc;
    desc.transProc = wndTransNone;
    s.window = wndCreate(&desc);
    if (s.window == nullptr) QV_LOG_ERROR("title: the window cannot be made; the title stays empty");
    voiceLanguageFromSettings();
    gameCoreSetSceneMode(kGameSceneTitle);
    return kPruvRunChildren;
  }
  if (type == kPruvTaskDestroy) {
    // A task that handed over has let its window go already; a newer title may own the current one.
    if (s.task == task) {
      if (s.window != nullptr && wndIsAlive(s.window)) wndDestroy(s.window);
      s.window = nullptr;
      s.task = nullptr;
    }
    return kPruvRunChildren;
  }
  // A task that is no longer the current one ends itself without touching the shared window.
  if (s.task != task) return kPruvKill;
  if (s.window == nullptr || !wndIsAlive(s.window)) return kPruvRunChildren;
  wndInput(s.window, noInputBits);
  // Asked after the input has been handled, so a choice completed by that input is acted on in the
  // same run.
  const int32_t result = wndSendCommand(s.window, 0, 0);
  if (result == kTitleResultNewGame || result == kTitleResultLoaded) {
    // The title is gone before what follows may ask for it again.
    if (wndIsAlive(s.window)) wndDestroy(s.window);
    s.window = nullptr;
    s.task = nullptr;
  }
  if (result == kTitleResultNewGame) {
    if (s.hooks.newGame != nullptr) {
      s.hooks.newGame();
    } else {
      dbNewGame();
      // Play starts from a small task of its own, which outlasts this one. If it cannot be made,
      // play is started directly.
      if (manager->CreateTask(gtfWork(), 0, "uiVsTitleStartDLC", 0, 0, newGameTask, nullptr) == nullptr)
        newGameDefault();
    }
    return kPruvKill;
  }
  if (result == kTitleResultLoaded) {
    if (s.hooks.resumeLoaded != nullptr)
      s.hooks.resumeLoaded();
    else
      gameCoreResumeLoadedGame();
    return kPruvKill;
  }
  return kPruvRunChildren;
}

namespace {

// Kind 0 and 1 start the opening movie, 2 only the title music.
int32_t startCommandOf(int32_t kind) { return kind == 0 ? 3 : (kind == 1 ? 4 : 5); }

}  // namespace

WndObject* gameTitleStart(int32_t kind) {
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || gtfWork() == nullptr) {
    QV_LOG_ERROR("title: no task manager; no title");
    return nullptr;
  }
  // A living title is handed back as it is: no command is sent, so the kind asked for has no
  // effect then.
  if (st().task != nullptr && st().window != nullptr && wndIsAlive(st().window)) return st().window;
  st().task = manager->CreateTask(gtfWork(), 0, kTaskName, 0, 0, gameTitleTask, nullptr);
  // The window is made in the task's create call, so this check expects that call to have run
  // before CreateTask returned.
  if (st().task == nullptr || st().window == nullptr) return nullptr;
  QV_LOG_INFO("title: started");
  QV_LOG_INFO("scene: title");
  wndSendCommand(st().window, startCommandOf(kind), 0);
  return st().window;
}

bool gameTitleCommand(int32_t kind) {
  WndObject* win = gameTitleGetWindow();
  if (win == nullptr) return false;
  wndSendCommand(win, startCommandOf(kind), 0);
  return true;
}

void gameTitleDrawScreenPicture(WndObject* win, TextureRecord* picture, float alpha) {
  float x = 0.0f, y = 0.0f;
  // A window whose position cannot be read draws nothing. Otherwise the picture starts at the
  // window's corner and covers 960 by 544, whatever the window's size.
  if (win == nullptr || !wndGetPos(win, &x, &y)) return;
  drawPicture(picture, x, y, x + kGameTitleScreenW, y + kGameTitleScreenH, 0.0f, 1.0f, 1.0f, 1.0f, alpha);
}

WndObject* gameTitleGetWindow() {
  // A window that has died but is still noted here reads as null, so callers need no check of
  // their own.
  return st().window != nullptr && wndIsAlive(st().window) ? st().window : nullptr;
}

GameTitleData* gameTitleGetData() { return gameTitleGetWindow() != nullptr ? st().data : nullptr; }

int32_t gameTitleOpeningCount() { return st().openings; }

// Tries characters until one has a voice to play. The same character may be drawn more than once,
// so the random tries can miss one that would work; the fixed character is the fallback. With no
// player characters it fails at once, which also keeps the random range below from becoming empty.
bool gameTitleCall() {
  const uint32_t count = dbGetCharaPlayerNum();
  if (count == 0) return false;
  for (int32_t attempt = 0; attempt < kTitleCallTries; ++attempt) {
    const stChara* c = nullptr;
    bool transformed = false;
    if (attempt >= kTitleCallFallbackTry) {
      c = dbSearchCharaPlayer(kTitleCallChara);
    } else {
      c = dbGetCharaPlayer(static_cast<uint32_t>(randGetRange(0, static_cast<int32_t>(count) - 1)));
      // A character that can transform speaks in that form about half the time; the fallback
      // character never does.
      transformed = c != nullptr && dbCharaCanTransform(c) && randGetRange(0, 1) == 1;
    }
    if (c != nullptr && menuVoice(c, transformed)) {
      QV_LOG_INFO("title: title call by character %d%s", dbCharaGetId(c), transformed ? " (transformed)" : "");
      return true;
    }
  }
  QV_LOG_INFO("title: no character has a title voice; the title call is silent");
  return false;
}

namespace {
void bootTitleStart(int32_t kind) { gameTitleStart(kind); }
}  // namespace

void gameTitleRegister() {
  // The current record is copied, changed in one field and written back, so hooks registered by
  // others are kept.
  GameBootHooks hooks = gameBootGetHooks();
  hooks.titleStart = bootTitleStart;
  gameBootSetHooks(hooks);
}
