// The title screen driven frame by frame without pictures: the opening movie first, the menu's four
// entries moved by pad and mouse, the entry the cursor starts on, the button-layout question only in
// Japan and China and only once, the replay after 110 idle seconds, and the new-game and load
// results handed on.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DbTableWriter.h"
#include "FakePad.h"
#include "LogCapture.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbChara.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/core/GameCoreHooks.h"
#include "game/core/GameTitle.h"
#include "graphics/effect/ScreenFade.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/settings/Settings.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "sources/ctrl/MouseState.h"
#include "sources/kernel/KernelFile.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndPass.h"

namespace {

struct Record {
  int newGames = 0;
  int resumes = 0;
  int loadStarts = 0;
  int loadPolls = 0;
  int loadReleases = 0;
  int32_t loadAnswer = 0;  // what the poll says once it is no longer busy
  int busyPolls = 0;
  bool saveExists = false;
  bool keyboard = true;
} g_rec;

int32_t g_region = 1;
int32_t region() { return g_region; }
int g_job = 0;

GameTitleHooks testHooks() {
  GameTitleHooks h;
  h.saveExists = [] { return g_rec.saveExists; };
  h.loadStart = []() -> void* {
    ++g_rec.loadStarts;
    return &g_job;
  };
  h.loadPoll = [](void*) -> int32_t {
    ++g_rec.loadPolls;
    return g_rec.loadPolls <= g_rec.busyPolls ? 0 : g_rec.loadAnswer;
  };
  h.loadRelease = [](void*) { ++g_rec.loadReleases; };
  h.keyboardActive = [] { return g_rec.keyboard; };
  h.newGame = [] { ++g_rec.newGames; };
  h.resumeLoaded = [] { ++g_rec.resumes; };
  h.assetsReady = [] { return true; };
  return h;
}

class TitleScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    g_rec = Record{};
    g_region = 1;
    if (!mlMemory::IsSetUp()) {
      ASSERT_EQ(mlMemory::Setup(4u << 20, 256, 4u << 20, 256), 0);
      ownsMemory_ = true;
    }
    storage_.reset(new uint8_t[wndGetWorkSize() + 64]);
    WndInitParams params;
    params.block = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(storage_.get()) + 63) & ~uintptr_t{63});
    params.size = wndGetWorkSize();
    ASSERT_TRUE(wndInit(params));
    ASSERT_EQ(gtfInit(), 0);
    ASSERT_TRUE(gameCoreSetup());
    pad_ = std::make_unique<qvtest::FakePad>();
    ASSERT_TRUE(padInit(0, 32));
    kernelSetRegionSource(region);
    gameTitleSetHooks(testHooks());
    gameTitleSetLayoutQuestionState(0);
    mouseState() = MouseState{};
  }
  void TearDown() override {
    gameCoreTerminate();
    gtfTerm();
    wndTerm();
    if (ownsMemory_) mlMemory::Release();
    padTerm();
    pad_.reset();
    kernelSetRegionSource(nullptr);
    gameTitleSetHooks(GameTitleHooks{});
  }

  // One frame: the pad, the title task (input and its result), then the window's draw step.
  void tick(uint32_t held = 0) {
    pad_->setButtons(held);
    padUpdateAll(60.0f, 0);
    gtfGetManager()->Run(nullptr, kPruvTaskRun);
    // What the window pass does each frame: the draw step, then the frame's state bits cleared.
    if (WndObject* w = gameTitleGetWindow()) {
      wndSendMessage(w, kWndMsgDrawBeforeBack, 0, 0);
      wndClearState(w, kWndStateFrameBits);
    }
    mouseState().click[kMouseButtonLeft] = 0;
    mouseState().moved = 0;
  }
  void press(uint32_t button) {
    tick(button);
    tick();
  }
  GameTitleData* startToMenu() {
    if (gameTitleStart(0) == nullptr) return nullptr;
    GameTitleData* d = gameTitleGetData();
    for (int i = 0; i < 200 && d != nullptr && !(d->menuActive && d->labelAlpha >= 1.0f); ++i) tick();
    return d;
  }

  // One frame with the window passes around the title task, as the game runs them: the tick, the
  // task, the update; the per-frame state bits are cleared as the draw would.
  void windowFrame(uint32_t held = 0) {
    pad_->setButtons(held);
    padUpdateAll(60.0f, 0);
    wndTickAll();
    gtfGetManager()->Run(nullptr, kPruvTaskRun);
    if (WndObject* w = gameTitleGetWindow()) wndSendMessage(w, kWndMsgDrawBeforeBack, 0, 0);
    wndUpdateAll(60.0f);
    for (int32_t i = 0; i < wndCountWindows(); ++i) wndClearState(wndGetWindowAt(i), kWndStateFrameBits);
  }

  std::unique_ptr<uint8_t[]> storage_;
  bool ownsMemory_ = false;
  std::unique_ptr<qvtest::FakePad> pad_;
};

TEST_F(TitleScreen, TheOpeningMoviePlaysFirstThenTheMenuWithTheCursorOnLoadWhenASaveExists) {
  for (bool save : {false, true}) {
    g_rec.saveExists = save;
    const int32_t openings = gameTitleOpeningCount();
    ASSERT_NE(gameTitleStart(0), nullptr);
    GameTitleData* d = gameTitleGetData();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(gameCoreGetSceneMode(), kGameSceneTitle);
    EXPECT_EQ(d->inputStep, TitleInputStep::Skip);
    EXPECT_EQ(d->drawStep, TitleDrawStep::StartMovie);
    tick();
    EXPECT_EQ(gameTitleOpeningCount(), openings + 1);
    for (int i = 0; i < 100; ++i) tick();
    EXPECT_EQ(d->inputStep, TitleInputStep::Menu);
    EXPECT_TRUE(d->menuActive);
    EXPECT_EQ(d->cursor, save ? kTitleEntryLoad : kTitleEntryNewGame);
    // A second start while the title runs gives the same screen.
    EXPECT_EQ(gameTitleStart(0), gameTitleGetWindow());
    gameCoreTerminate();
    gtfTerm();
    EXPECT_EQ(gameTitleGetWindow(), nullptr);
    ASSERT_EQ(gtfInit(), 0);
    ASSERT_TRUE(gameCoreSetup());
  }
}

// The opening movie plays through the scene layer's movie player: kind 0 asked for, drawn each frame,
// a key fades it out, and the player is released once it reports the movie over.
struct MovieCalls {
  std::vector<int32_t> kinds;
  int updates = 0, releases = 0;
  float fade = -1.0f;
  int framesLeft = 1000;
};
MovieCalls g_movie;
int g_moviePlayer = 0;

TEST_F(TitleScreen, TheOpeningMoviePlaysThroughTheSceneMoviePlayerUntilAKeyFadesItOut) {
  const GameCoreSceneHooks saved = gameCoreGetSceneHooks();
  g_movie = MovieCalls{};
  GameCoreSceneHooks h = saved;
  h.moviePlay = [](int32_t kind) -> void* {
    g_movie.kinds.push_back(kind);
    return &g_moviePlayer;
  };
  h.movieUpdate = [](void*) {
    ++g_movie.updates;
    return --g_movie.framesLeft > 0;
  };
  h.movieFadeOut = [](void*, float seconds) {
    g_movie.fade = seconds;
    g_movie.framesLeft = 3;
  };
  h.movieRelease = [](void* p) { g_movie.releases += p == &g_moviePlayer ? 1 : 100; };
  gameCoreSetSceneHooks(h);
  ASSERT_NE(gameTitleStart(0), nullptr);
  GameTitleData* d = gameTitleGetData();
  for (int i = 0; i < 30; ++i) tick();
  EXPECT_EQ(g_movie.kinds, std::vector<int32_t>({0}));
  EXPECT_GE(g_movie.updates, 29);
  EXPECT_EQ(d->inputStep, TitleInputStep::Skip) << "the menu waits for the movie";
  press(padDecideMask);
  EXPECT_FLOAT_EQ(g_movie.fade, 0.3f);
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_EQ(g_movie.releases, 1) << "released once, when it reports the movie over";
  EXPECT_EQ(d->movie.player, nullptr);
  for (int i = 0; i < 100; ++i) tick();
  EXPECT_EQ(d->inputStep, TitleInputStep::Menu);
  gameCoreSetSceneHooks(saved);
}

TEST_F(TitleScreen, ALaterStartCommandPlaysTheOpeningOnlyBeforeItBegan) {
  EXPECT_FALSE(gameTitleCommand(0)) << "no title to send it to";
  ASSERT_NE(gameTitleStart(2), nullptr);  // the title music only
  GameTitleData* d = gameTitleGetData();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->inputStep, TitleInputStep::None);
  const int32_t openings = gameTitleOpeningCount();
  ASSERT_TRUE(gameTitleCommand(1));
  EXPECT_EQ(d->inputStep, TitleInputStep::Skip);
  tick();
  EXPECT_EQ(gameTitleOpeningCount(), openings + 1);
  // Once the opening has begun a second command changes nothing.
  ASSERT_TRUE(gameTitleCommand(0));
  tick();
  EXPECT_EQ(gameTitleOpeningCount(), openings + 1);
}

TEST_F(TitleScreen, LeftAndRightWrapOnAPressAndStopAtTheEndsWhenHeld) {
  GameTitleData* d = startToMenu();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->cursor, 0);
  press(kPadLeft);
  EXPECT_EQ(d->cursor, 3) << "left on the first entry wraps to exit";
  press(kPadRight);
  EXPECT_EQ(d->cursor, 0) << "right on exit wraps to the first";
  press(kPadRight);
  press(kPadRight);
  EXPECT_EQ(d->cursor, 2);
  // Held right: repeats carry the cursor to exit and no further.
  for (int i = 0; i < 120; ++i) tick(kPadRight);
  EXPECT_EQ(d->cursor, 3);
  tick();
  for (int i = 0; i < 120; ++i) tick(kPadLeft);
  EXPECT_EQ(d->cursor, 0);
}

TEST_F(TitleScreen, ThePointerPicksATabAndAClickDecidesIt) {
  struct Case {
    float x;
    int32_t entry;
  };
  for (const Case& c : {Case{100, 0}, Case{300, 1}, Case{600, 2}, Case{900, 3}}) EXPECT_EQ(titleEntryAt(c.x, 458), c.entry);
  EXPECT_EQ(titleEntryAt(300, 430), -1);
  EXPECT_EQ(titleEntryAt(10, 458), -1);

  GameTitleData* d = startToMenu();
  ASSERT_NE(d, nullptr);
  MouseState& m = mouseState();
  m.x = 300;
  m.y = 458;
  m.moved = 1;
  tick();
  EXPECT_EQ(d->cursor, kTitleEntryLoad);
  // A resting pointer does not pull the cursor back from the keys.
  press(kPadRight);
  EXPECT_EQ(d->cursor, kTitleEntrySettings);
  // A click both picks the tab and decides it.
  m.click[kMouseButtonLeft] = 1;
  tick();
  EXPECT_EQ(d->cursor, kTitleEntryLoad);
  EXPECT_EQ(g_rec.loadStarts, 1);
  EXPECT_EQ(d->inputStep, TitleInputStep::LoadWait);
}

TEST_F(TitleScreen, NewGameFadesOutThenHandsOverAndTheTitleIsGone) {
  GameTitleData* d = startToMenu();
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->keyGuide, nullptr) << "the menu shows its key guide";
  EXPECT_STREQ(wndGetName(d->keyGuide), "ifKeyAssign");
  press(kPadFaceRight);
  EXPECT_EQ(d->inputStep, TitleInputStep::NewGame);
  EXPECT_EQ(d->keyGuide, nullptr) << "and takes it away once an entry is chosen";
  for (int i = 0; i < 30 && g_rec.newGames == 0; ++i) tick();
  EXPECT_EQ(g_rec.newGames, 1);
  tick();
  EXPECT_EQ(gameTitleGetWindow(), nullptr);
  EXPECT_EQ(g_rec.newGames, 1);
}

TEST_F(TitleScreen, ALoadWaitsForTheJobAndOnlyALoadedSaveLeavesTheTitle) {
  g_rec.saveExists = true;
  GameTitleData* d = startToMenu();
  ASSERT_NE(d, nullptr);
  // Cancelled: back to the menu, faded in again, the idle count restarted.
  g_rec.busyPolls = 5;
  g_rec.loadAnswer = 1;
  press(kPadFaceRight);
  EXPECT_EQ(d->inputStep, TitleInputStep::LoadWait);
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_EQ(g_rec.loadReleases, 1);
  EXPECT_EQ(d->inputStep, TitleInputStep::Menu);
  EXPECT_GT(d->idleTime, kTitleIdleSeconds - 0.2f) << "restarted when the job ended";
  EXPECT_EQ(g_rec.resumes, 0);

  g_rec.loadPolls = 0;
  g_rec.busyPolls = 2;
  g_rec.loadAnswer = 2;
  press(kPadFaceRight);
  for (int i = 0; i < 6; ++i) tick();
  EXPECT_EQ(g_rec.loadReleases, 2);
  EXPECT_EQ(g_rec.resumes, 1);
  EXPECT_EQ(gameTitleGetWindow(), nullptr);
}

// Over the load list the title stays dimmed: its menu band and entry labels, faded in once, keep to
// the title's lowered alpha instead of fading in again, frame after frame.
TEST_F(TitleScreen, TheMenuStaysDimmedUnderTheScreenItOpens) {
  g_rec.saveExists = true;
  g_rec.busyPolls = 1000;
  GameTitleData* d = startToMenu();
  ASSERT_NE(d, nullptr);
  press(kPadFaceRight);
  ASSERT_EQ(d->inputStep, TitleInputStep::LoadWait);
  for (int i = 0; i < 90; ++i) tick();
  for (int i = 0; i < 30; ++i) {
    tick();
    EXPECT_NEAR(d->alpha, 0.25f, 0.01f);
    EXPECT_NEAR(d->labelAlpha, d->alpha, 0.01f) << "frame " << i;
    EXPECT_NEAR(d->bandAlpha, d->alpha, 0.01f) << "frame " << i;
  }
}

// The settings screen's help strip runs across the menu's entries: while the screen is up the title
// leaves its entries and their cursor out (the rest of it stays dimmed behind), and brings them back,
// dimmed, once the screen has closed.
TEST_F(TitleScreen, TheSettingsScreenHidesTheMenuEntriesItsHelpStripWouldCut) {
  static bool settingsUp = false;
  GameTitleHooks h = testHooks();
  h.settingsOpen = [] { return settingsUp = true; };
  h.settingsIsOpen = [] { return settingsUp; };
  h.settingsClose = [] { settingsUp = false; };
  gameTitleSetHooks(h);
  settingsUp = false;
  GameTitleData* d = startToMenu();
  ASSERT_NE(d, nullptr);
  EXPECT_FLOAT_EQ(d->entryAlpha, 1.0f);
  press(kPadRight);
  press(kPadRight);
  press(kPadFaceRight);
  ASSERT_EQ(d->inputStep, TitleInputStep::SettingsWait);
  for (int i = 0; i < 90; ++i) {
    tick();
    EXPECT_EQ(d->entryAlpha, 0.0f) << "frame " << i;
  }
  EXPECT_NEAR(d->alpha, 0.25f, 0.01f) << "the title itself stays dimmed";
  settingsUp = false;
  tick();
  tick();
  EXPECT_EQ(d->inputStep, TitleInputStep::Menu);
  EXPECT_GT(d->entryAlpha, 0.2f);
  EXPECT_NEAR(d->entryAlpha, d->alpha, 0.01f) << "back with the title's alpha as it fades in";
}

TEST_F(TitleScreen, EntriesWithoutTheirScreenDoNothing) {
  GameTitleHooks h = testHooks();
  h.loadStart = []() -> void* { return nullptr; };  // the slot list did not open
  gameTitleSetHooks(h);
  GameTitleData* d = startToMenu();
  ASSERT_NE(d, nullptr);
  press(kPadRight);
  press(kPadFaceRight);
  EXPECT_EQ(d->inputStep, TitleInputStep::Menu) << "load without a job";
  press(kPadRight);
  qvtest::LogCapture log;
  for (int i = 0; i < 2; ++i) {
    press(kPadFaceRight);
    EXPECT_EQ(d->inputStep, TitleInputStep::Menu) << "settings without a settings screen";
    EXPECT_EQ(d->cursor, kTitleEntrySettings);
  }
  EXPECT_EQ(log.count(qv::LogLevel::Warn), 1u) << "the missing screen is named once";
  EXPECT_TRUE(log.contains("settings screen is not built yet", qv::LogLevel::Warn));
}

TEST_F(TitleScreen, ItClearsTheScreenFadeAtOnceAndGreetsWithOneTitleCall) {
  // Two heroes in the player table; the voice is what the hook says.
  std::vector<qvtools::DbRecordDraft> heroes;
  for (int32_t id : {1, 2}) heroes.push_back(qvtools::dbDraft(kDbCharaPlayer).set("flags", 4).set("charaId", id));
  std::vector<uint8_t> table = qvtools::writeDbTable(kDbCharaPlayer, heroes);
  DbTableSet set;
  ASSERT_TRUE(set.addTablePart(kDbCharaPlayer, 0, table.data(), table.size()));
  set.finish();
  dbTablesBind(&set);
  static std::vector<int32_t> calls;
  calls.clear();
  GameTitleHooks h = testHooks();
  h.menuVoicePlay = [](const stChara* c, int32_t type, bool) {
    calls.push_back(type);
    return dbCharaGetId(c) == 2;
  };
  gameTitleSetHooks(h);

  // Whatever left the screen faded to black, the title shows at once.
  ScreenFade_Set(0.0f, 0.0f, 0.0f, 1.0f);
  ASSERT_NE(gameTitleStart(0), nullptr);
  EXPECT_EQ(ScreenFade_GetAlpha(), 0.0f);
  EXPECT_FALSE(ScreenFade_IsVisible());
  EXPECT_TRUE(calls.empty()) << "no call over the opening movie";
  GameTitleData* d = startToMenu();
  ASSERT_NE(d, nullptr);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), 1) << "menu voice 1, the title call";
  const size_t made = calls.size();
  for (int i = 0; i < 30; ++i) tick();
  EXPECT_EQ(calls.size(), made) << "one call per showing of the title";
  dbTablesBind(nullptr);
}

TEST_F(TitleScreen, IdleForAHundredAndTenSecondsReplaysTheOpening) {
  GameTitleData* d = startToMenu();
  ASSERT_NE(d, nullptr);
  const int32_t openings = gameTitleOpeningCount();
  // Moving the cursor holds the replay off for a second but does not restart the count.
  EXPECT_GT(d->idleTime, kTitleIdleSeconds - 2.0f);
  while (d->idleTime > 0.5f) tick();
  press(kPadRight);
  for (int i = 0; i < 40; ++i) tick();
  EXPECT_EQ(d->inputStep, TitleInputStep::Menu);
  for (int i = 0; i < 30; ++i) tick();
  EXPECT_NE(d->inputStep, TitleInputStep::Menu);
  for (int i = 0; i < 200 && gameTitleOpeningCount() == openings; ++i) tick();
  EXPECT_EQ(gameTitleOpeningCount(), openings + 1);
  for (int i = 0; i < 60; ++i) tick();
  EXPECT_EQ(d->inputStep, TitleInputStep::Menu) << "the menu comes back after the replay";
}

TEST_F(TitleScreen, TheButtonQuestionIsArmedOnlyInJapanAndChinaWithAControllerAndOnlyOnce) {
  struct Case {
    int32_t state, region;
    bool keyboard;
    int32_t asked;
    bool wanted;
  };
  const Case cases[] = {
      {0, 0, false, 0, true},  {0, 2, false, 0, true},  {0, 1, false, 0, false}, {0, 3, false, 0, false},
      {0, 0, true, 0, false},  {0, 0, false, 1, false}, {2, 0, false, 0, false}, {1, 2, false, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(titleLayoutQuestionWanted(c.state, c.region, c.keyboard, c.asked), c.wanted)
        << c.state << " " << c.region << " " << c.keyboard << " " << c.asked;

  g_region = 0;
  g_rec.keyboard = false;
  iniSetConfigValue(L"SYSTEM", L"ControllerInitMsg", L"0");
  ASSERT_NE(startToMenu(), nullptr);
  EXPECT_NE(gameTitleGetLayoutQuestionState(), 0);
  wchar_t value[8] = {};
  iniGetConfigString(L"SYSTEM", L"ControllerInitMsg", L"0", value, 8);
  EXPECT_EQ(std::wstring(value), L"1");
}

std::vector<int32_t> g_sounds;
int g_swaps = 0;

// The question is ready only once its choices are listed: a decide in the frame it appears is no
// answer (it used to read as the negative choice), and one after that takes the choice under the cursor.
TEST_F(TitleScreen, ADecideAsTheButtonQuestionOpensIsNoAnswer) {
  g_region = 0;
  g_rec.keyboard = false;
  g_swaps = 0;
  g_sounds.clear();
  iniSetConfigValue(L"SYSTEM", L"ControllerInitMsg", L"0");
  GameTitleHooks hooks = testHooks();
  hooks.swapDecideCancel = [] { ++g_swaps; };
  gameTitleSetHooks(hooks);
  wndSetSoundHook([](int32_t id, int32_t) {
    g_sounds.push_back(id);
    return 0;
  });
  ASSERT_NE(gameTitleStart(0), nullptr);
  GameTitleData* d = gameTitleGetData();
  ASSERT_NE(d, nullptr);
  for (int i = 0; i < 300 && d->questionWindow == nullptr; ++i) windowFrame();
  ASSERT_NE(d->questionWindow, nullptr);
  g_sounds.clear();
  windowFrame(kPadFaceRight);  // the frame its children appear
  windowFrame();
  EXPECT_NE(d->questionWindow, nullptr) << "still asking";
  EXPECT_EQ(g_swaps, 0);
  EXPECT_TRUE(g_sounds.empty());
  windowFrame(kPadFaceRight);
  EXPECT_EQ(d->questionWindow, nullptr);
  EXPECT_EQ(g_swaps, 1) << "the cursor starts on OK";
  EXPECT_EQ(g_sounds, std::vector<int32_t>{1});
  EXPECT_EQ(d->inputStep, TitleInputStep::Menu) << "the press that answered chose no menu entry";
  windowFrame();
  EXPECT_EQ(d->inputStep, TitleInputStep::Menu);
  wndSetSoundHook(nullptr);
}

}  // namespace
