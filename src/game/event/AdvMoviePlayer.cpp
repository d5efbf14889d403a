// The movie player and the event movie window.

#include "game/event/AdvMoviePlayer.h"

#include <cstring>

#include "base/Log.h"
#include "game/core/GameCore.h"
#include "game/core/GameCoreHooks.h"
#include "game/core/GameSceneFlow.h"
#include "game/event/AdvServices.h"
#include "game/event/AdvSound.h"
#include "game/rpg/RpgCore.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/prim/Prim.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/system/System.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/UiMouse.h"

namespace {

// A 1280 x 720 picture fills the 960 x 544 logical screen.
constexpr float kMovScaleX = 0.75f;
// The scales are the logical screen over the picture: 960 / 1280 = 0.75 across and 544 / 720 =
// 0.7555556 down, so the picture is stretched slightly taller to leave no bars.
constexpr float kMovScaleY = 0.7555556f;
constexpr float kMovCentreX = 480.0f;
constexpr float kMovCentreY = 272.0f;
constexpr uint32_t kMovPadSkipBit = 0x8;

// Indexed by movie kind; advMoviePath checks the range before reading it.
const char* const kMovPaths[kAdvMovieKinds] = {"/MOVIE/game_op.usm", "/MOVIE/game_ed.usm", "/MOVIE/game_event.usm"};

// The window's user data, which owns the player. Step 0 waits to open the movie, 1 watches it
// play, 2 means over.
struct ScriptMovieState {
  AdvMoviePlayer* player;
  int32_t kind;
  uint32_t skipMask;
  uint8_t step;
};

// A frame rate of zero or less counts as 60 fps, which keeps the division valid and a fade moving.
float movFrameSeconds() {
  const float fps = sysGetFrameRate();
  return fps > 0.0f ? 1.0f / fps : 1.0f / 60.0f;
}

// True once the movie is over.
bool movScriptTick(ScriptMovieState* s) {
  // Opening waits for the first tick because advMovieWindowCreate stores the kind only after
  // wndCreate has returned; during creation it is still 0.
  if (s->step == 0) {
    int32_t archive = 0;
    const char* path = nullptr;
    // A size of 0 counts as missing. The path is tested first, so fileSize never gets the null
    // path of an unknown kind.
    if (!advMoviePath(s->kind, &archive, &path) || advSound().fileSize(archive, path) == 0) {
      QV_LOG_WARN("events: movie %d is missing", s->kind);
      s->step = 2;
      return true;
    }
    if (advServices().getSceneMode() == kGameSceneDungeon) rpgCoreLeaveDungeon(true);
    QV_LOG_INFO("events: movie %d starts", s->kind);
    // The result is not needed: if opening fails the player stays inactive, and the step 1 block
    // below, reached in this same tick, ends the movie at once.
    advMoviePlay(s->player, archive, path, 1.0f, 0);
    s->step = 1;
  }
  if (s->step == 1) {
    const PadState* pad = padGet(0);
    const bool skip = (pad != nullptr && padGetTrigger(pad, s->skipMask) != 0) ||
                      uiMouseGetState(0, nullptr, nullptr, nullptr);
    // A skip only starts the fade. The movie keeps playing until advMovieUpdate, called from the
    // draw message, runs the fade out and stops it; the ticks until then return false below.
    if (skip && advMoviePlayerIsActive(s->player) && s->player->fading == 0)
      advMoviePlayerFadeOrStop(s->player, true, kAdvMovieSkipFadeSeconds);
    if (advMoviePlayerIsActive(s->player)) return false;
    QV_LOG_INFO("events: movie %d ends", s->kind);
    s->step = 2;
  }
  return true;
}

// Reached from both the unlinked and the closing message. Clearing the user data first makes a
// second call find null and return, so nothing is freed twice.
void movStateFree(WndObject* win) {
  auto* s = static_cast<ScriptMovieState*>(wndGetUserData(win));
  if (s == nullptr) return;
  wndSetUserData(win, nullptr);
  advMoviePlayerDestroy(s->player, 1);
  mlMemory::FreeInterface(s);
}

int32_t movScriptProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  auto* s = static_cast<ScriptMovieState*>(wndGetUserData(win));
  switch (msg) {
    case kWndMsgCreated: {
      // If either allocation fails, the user data stays unset, which is how advMovieWindowCreate
      // learns of the failure.
      s = static_cast<ScriptMovieState*>(mlMemory::AllocInterfaceHigh(sizeof(ScriptMovieState), wndGetName(win)));
      if (s == nullptr) return 0;
      auto* player = static_cast<AdvMoviePlayer*>(mlMemory::AllocInterfaceHigh(sizeof(AdvMoviePlayer), "ScriptMovie"));
      if (player == nullptr) {
        mlMemory::FreeInterface(s);
        return 0;
      }
      *s = ScriptMovieState{advMoviePlayerInit(player), 0, padDecideMask | padCancelMask | kMovPadSkipBit, 0};
      wndSetUserData(win, s);
      return 0;
    }
    case kWndMsgDrawBeforeBack:
      // Drawing also drives the player: fades advance and a finished movie is closed here, not in
      // the tick.
      if (s != nullptr) advMovieUpdate(s->player, 0.0f, 1.0f, 1.0f);
      return 0;
    case kWndMsgTick:
      if (s == nullptr || movScriptTick(s)) wndSetFinished(win);
      return 0;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      movStateFree(win);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

// The old contents are overwritten without a stop, so a player that still holds a movie must be
// stopped first or its handle is lost.
AdvMoviePlayer* advMoviePlayerInit(AdvMoviePlayer* player) {
  if (player == nullptr) return nullptr;
  std::memset(static_cast<void*>(player), 0, sizeof(AdvMoviePlayer));
  return player;
}

bool advMoviePlayerIsActive(const AdvMoviePlayer* player) { return player != nullptr && player->movie != nullptr; }

bool advMoviePlay(AdvMoviePlayer* player, int32_t archive, const char* path, float volume, int32_t flags) {
  (void)flags;
  if (player == nullptr) return false;
  // Resuming keeps the volume and any running fade as they were; the new volume is ignored too.
  if (player->movie != nullptr) {
    advSound().pause(player->movie, 0);
    return true;
  }
  sprDrawParamInit(&player->picture, static_cast<float>(primGetScreenWidth()), static_cast<float>(primGetScreenHeight()));
  player->movie = path != nullptr ? advSound().moviePlay(archive, path) : nullptr;
  player->fading = 0;
  player->fadeLength = 0.0f;
  player->fadeLeft = 0.0f;
  player->volume = volume;
  return player->movie != nullptr;
}

bool advMovieUpdate(AdvMoviePlayer* player, float reserved, float colour, float alpha) {
  (void)reserved;
  if (!advMoviePlayerIsActive(player)) return false;
  if (player->fading != 0) {
    // The fade counts nominal frame times, not measured ones. At 60 fps a 0.4 second fade has 0.2
    // left after 12 updates, giving alpha 0.5.
    player->fadeLeft -= movFrameSeconds();
    if (player->fadeLeft < 0.0f) {
      player->fadeLeft = 0.0f;
      advMoviePlayerStop(player);
      return true;
    }
    alpha = player->fadeLength > 0.0f ? player->fadeLeft / player->fadeLength : 0.0f;
  }
  // A movie that reached its own end is closed here, which is what turns the player inactive for
  // those polling it.
  if (!advSound().isPlaying(player->movie)) {
    advMoviePlayerStop(player);
    return false;
  }
  // Set before the frame is fetched, so the sound follows the fade even when there is no picture.
  // A volume of 0.8 at alpha 0.5 plays at 0.4.
  advSound().setVolume(player->movie, player->volume * alpha, 0);
  TextureRecord* frame = advSound().movieFrame(player->movie);
  // No frame to draw does not end the movie; the player stays active and tries again on the next
  // update.
  if (frame == nullptr) return true;
  SpriteDrawParam& s = player->picture;
  sprDrawParamSetTexture(&s, frame, 0, 0, 0, 0);
  s.r = s.g = s.b = colour;
  s.a = alpha;
  s.texcoordMode = 1;
  s.texcoord[0] = 0.0f;
  s.texcoord[1] = 0.0f;
  s.texcoord[2] = 1.0f;
  s.texcoord[3] = 1.0f;
  // With coordinate scaling on, the sprite goes unscaled to the middle of the reported screen;
  // otherwise it is scaled to fit the 960 x 544 layout.
  if (grGetCoordScaling() != 0) {
    primDrawSprite(&s, static_cast<float>(primGetScreenWidth()) * 0.5f, static_cast<float>(primGetScreenHeight()) * 0.5f,
                   0.0f);
  } else {
    s.scaleX = kMovScaleX;
    s.scaleY = kMovScaleY;
    primDrawSprite(&s, kMovCentreX, kMovCentreY, 0.0f);
  }
  primFlush();
  return true;
}

void advMoviePause(AdvMoviePlayer* player, bool pause) {
  if (advMoviePlayerIsActive(player)) advSound().pause(player->movie, pause ? 1 : 0);
}

void advMoviePlayerStop(AdvMoviePlayer* player) {
  if (!advMoviePlayerIsActive(player)) return;
  player->fading = 0;
  // movieStop takes no handle, so the active test above keeps an idle player from stopping a movie
  // it did not open.
  advSound().movieStop();
  player->movie = nullptr;
}

void advMoviePlayerFadeOrStop(AdvMoviePlayer* player, bool fade, float seconds) {
  if (!advMoviePlayerIsActive(player)) return;
  if (!fade) {
    advMoviePlayerStop(player);
    return;
  }
  // A second request neither restarts nor shortens a running fade. A length of 0 ends the movie on
  // the next update.
  if (player->fading != 0) return;
  player->fading = 1;
  player->fadeLength = seconds;
  player->fadeLeft = seconds;
}

void advMoviePlayerDestroy(AdvMoviePlayer* player, uint32_t flags) {
  if (player == nullptr) return;
  advMoviePlayerStop(player);
  // Bit 0 is only for players allocated from the interface heap; the caller's pointer is dead
  // afterwards.
  if ((flags & 1u) != 0) mlMemory::FreeInterface(player);
}

// For an unknown kind the outputs are left untouched; either output may be null when not wanted.
bool advMoviePath(int32_t kind, int32_t* archive, const char** path) {
  if (kind < 0 || kind >= kAdvMovieKinds) return false;
  if (archive != nullptr) *archive = kFsoVolumeMovie;
  if (path != nullptr) *path = kMovPaths[kind];
  return true;
}

WndObject* advMovieWindowCreate(int32_t kind) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "AdvMovie";
  desc.frameType = 0;
  desc.w = kMovCentreX * 2.0f;
  desc.h = kMovCentreY * 2.0f;
  desc.proc = movScriptProc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) return nullptr;
  auto* s = static_cast<ScriptMovieState*>(wndGetUserData(win));
  // The creation message has already run inside wndCreate, so missing user data means its
  // allocations failed.
  if (s == nullptr) {
    wndDestroy(win);
    return nullptr;
  }
  s->kind = kind;
  return win;
}

namespace {

// The name is the only check before the user data is cast to ScriptMovieState, so it must match
// the one given in advMovieWindowCreate and no other kind of window may use it.
bool movIsMovieWindow(const WndObject* win) {
  const char* name = win != nullptr && wndIsAlive(win) ? wndGetName(win) : nullptr;
  return name != nullptr && std::strcmp(name, "AdvMovie") == 0;
}

}  // namespace

void advMovieWindowAddSkipButtons(WndObject* win, uint32_t buttons) {
  if (!movIsMovieWindow(win)) return;
  if (auto* s = static_cast<ScriptMovieState*>(wndGetUserData(win)); s != nullptr) s->skipMask |= buttons;
}

uint32_t advMovieWindowGetSkipButtons(WndObject* win) {
  if (!movIsMovieWindow(win)) return 0;
  const auto* s = static_cast<const ScriptMovieState*>(wndGetUserData(win));
  return s != nullptr ? s->skipMask : 0;
}

// ---- The title's opening movie (through the game core's hooks) ----

namespace {

// The caller owns the returned player and hands it back through advMovieHookRelease; on failure
// nothing stays allocated.
void* advMovieHookPlay(int32_t kind) {
  int32_t archive = 0;
  const char* path = nullptr;
  if (!advMoviePath(kind, &archive, &path)) return nullptr;
  auto* player = static_cast<AdvMoviePlayer*>(mlMemory::AllocInterfaceHigh(sizeof(AdvMoviePlayer), "TitleMovie"));
  if (player == nullptr) return nullptr;
  advMoviePlayerInit(player);
  if (!advMoviePlay(player, archive, path, 1.0f, 0)) {
    advMoviePlayerDestroy(player, 1);
    return nullptr;
  }
  return player;
}

bool advMovieHookUpdate(void* player) {
  auto* p = static_cast<AdvMoviePlayer*>(player);
  advMovieUpdate(p, 0.0f, 1.0f, 1.0f);
  // Asks the player rather than using the update's result, which is still true on the call where a
  // fade finishes.
  return advMoviePlayerIsActive(p);
}

void advMovieHookFadeOut(void* player, float seconds) {
  advMoviePlayerFadeOrStop(static_cast<AdvMoviePlayer*>(player), true, seconds);
}

void advMovieHookRelease(void* player) { advMoviePlayerDestroy(static_cast<AdvMoviePlayer*>(player), 1); }

}  // namespace

void advMovieRegisterHooks() {
  // Starts from the current hooks and replaces only the four movie entries, so hooks registered by
  // others survive.
  GameCoreSceneHooks core = gameCoreGetSceneHooks();
  core.moviePlay = advMovieHookPlay;
  core.movieUpdate = advMovieHookUpdate;
  core.movieFadeOut = advMovieHookFadeOut;
  core.movieRelease = advMovieHookRelease;
  gameCoreSetSceneHooks(core);
}
