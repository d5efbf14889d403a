// Sound, voices, movies and the overlays of an event on the fakes: the sound-effect tree and its
// commands, music, the voice wait, the movie player and the movie command, captions, the chapter
// card and the event frame.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../script/ScriptFixture.h"
#include "../../ui/UiFixture.h"
#include "EventTestKit.h"
#include "FakeEventSound.h"
#include "FakePad.h"
#include "LogCapture.h"
#include "SsaWriter.h"
#include "TempDataFolder.h"
#include "anim2d/ssa/SsaGame.h"
#include "game/core/GameWindowHooks.h"
#include "game/event/AdvCommand.h"
#include "game/event/AdvFrame.h"
#include "game/event/AdvManage.h"
#include "game/event/AdvMoviePlayer.h"
#include "game/event/AdvOverlay.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvResource.h"
#include "game/event/AdvSeManage.h"
#include "game/event/AdvSound.h"
#include "game/event/AdvSsaBlock.h"
#include "game/event/AdvSystem.h"
#include "game/event/AdvTelop.h"
#include "middleware/fileload/FileLoadManager.h"
#include "platform/os/Clock.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/task/GameTaskFramework.h"
#include "sources/ctrl/PadSample.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"

namespace {

// Runs small scripts of event commands against a live event and checks what they ask of the sound,
// window and overlay layers. The fixture starts a fake event, waits until its part is ready and
// sets it running by hand. Each test then steps its own scripts through a VM, with one tick of
// tasks and windows for each yield, so the number of yields tells how long a command held. The
// fake sound layer records calls as text and lets a test decide when banks arrive, players get
// ready and sounds end. A derived fixture swaps the fake files for a real pack.
class EventMedia : public eventtest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    prepareFiles();
    // A failed ASSERT in prepareFiles only leaves that function, so SetUp has to stop by itself.
    if (HasFatalFailure()) return;
    windows_ = std::make_unique<uitest::WindowSystem>(false);
    ASSERT_TRUE(windows_->ok());
    sound_ = std::make_unique<qvtest::FakeEventSound>();
    ASSERT_TRUE(padInit(0, 32));
    wndSetDefaultInput(gameCoreWindowPadCallback);
    frameRateSetSource([] { return 60.0f; });
    qvtest::FakeEventScript script;
    // Long enough that the event's own script does not end while a test is running.
    script.runFrames = 1000000;
    fake_->addScript(1, script);
    ASSERT_TRUE(advStartEvent(1));
    // The part takes a few frames to get ready; the limit of 20 turns a start that hangs into a
    // failed assertion below.
    for (int i = 0; i < 20 && advGetPartWork()->state != kAdvPartWaiting; ++i) tick();
    part_ = advGetPartWork();
    ASSERT_EQ(part_->state, kAdvPartWaiting);
    part_->state = kAdvPartRunning;
    ASSERT_NE(advGetResourceWork(), nullptr);
  }
  void TearDown() override {
    advSetOverlayHooks(nullptr);
    // The event is ended while the fake sound layer still exists, because ending it stops cues and
    // releases banks through that layer. The fake is dropped only after the base fixture has torn
    // down.
    advSoundHandlesClear();
    advShutdown();
    wndSetDefaultInput(nullptr);
    frameRateSetSource(nullptr);
    EventTest::TearDown();
    sound_.reset();
    padTerm();
    windows_.reset();
  }
  void tick() {
    // Tasks run before windows, so a window sees in the same tick what a task has just changed.
    frame();
    wndTickAll();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
  }
  void press(uint32_t buttons) {
    pad_.setButtons(buttons);
    padUpdateAll(60.0f, 0);
    // One tick sees the button down. The release is fed to the pad without a tick, so the next
    // tick already finds it up.
    tick();
    pad_.setButtons(0);
    padUpdateAll(60.0f, 0);
  }
  // Gives the number of frames the script held: 0 means it went through without waiting, and a
  // result equal to the limit means it was still waiting. Such a script keeps its place and can be
  // carried on with more().
  int run(qvtest::VmRunner& r, int limit = 200) {
    advRegisterCommands(r.vm.get());
    EXPECT_TRUE(r.start());
    return more(r, limit);
  }
  int more(qvtest::VmRunner& r, int limit) {
    int yields = 0;
    // A step result of 1 is a yield. The limit is tested first, so a script at its limit is not
    // stepped once more.
    while (yields < limit && r.step() == 1) {
      ++yields;
      tick();
    }
    return yields;
  }
  // Puts shared data around a test's commands. The out variable starts at 7, so a 0 or 1 read back
  // later must have been written by the command. A test's own data goes in before the main label.
  static std::string script(const std::string& data, const std::string& body) {
    return ".export main main\n.export out out\n.data out int = 7\n.data neg int = -1\n.data one float = 1.0\n"
           ".text bank \"BANKIMAGE\"\n" +
           data + "main:\n" + body + "    return\n";
  }
  // Before the event starts: a fixture that reads real files replaces the fakes here.
  virtual void prepareFiles() {}
  const AdvManageWork* se() { return static_cast<const AdvManageWork*>(advTaskWork(advGetResourceWork()->se)); }
  static int out(const qvtest::VmRunner& r) { return r.intAt("out"); }

  std::unique_ptr<uitest::WindowSystem> windows_;
  std::unique_ptr<qvtest::FakeEventSound> sound_;
  qvtest::FakePad pad_;
  AdvPartWork* part_ = nullptr;
};

// ---- Sound effects ----

TEST_F(EventMedia, ABankKeepsItsKeyAndItsCuesWaitForItThenEndWithTheirSound) {
  // The bank's arrival is held back so that the cue is issued first; arrive() delivers it below.
  sound_->bankLoadsAtOnce = false;
  qvtest::VmRunner r(script("", "    cmd 3020 10000, 0, 5, @bank, 2, 0, one, 0\n"
                                "    cmd 3020 10000, 0, 5, @bank, 3, 0, one, 0\n"
                                "    cmd 3020 20000, 0, 5, 3, 0, 0, one, 0\n"));
  EXPECT_EQ(run(r), 0);
  // The first argument of command 3020 picks the action, as these tests use it: 10000 loads a
  // bank, 20000 plays a cue, 30000 waits, 40000 stops and 50000 unloads. The third is the bank's
  // key, here 5.
  AdvSeBank* bank = advSeBankFind(se(), 5);
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->kind, 2) << "a second load with the same key keeps the first bank";
  EXPECT_EQ(bank->slot, 255) << "slots are taken from the top";
  // The 9 is the length of the text BANKIMAGE.
  EXPECT_TRUE(sound_->has("bank 255 9")) << "the image within its stored length";
  for (int i = 0; i < 3; ++i) tick();
  EXPECT_EQ(sound_->playerCount(), 0) << "the cue waits for its bank";
  EXPECT_TRUE(advSeBankIsPlaying(bank)) << "a waiting cue counts as playing";
  // Set before the bank arrives, because the waiting cue gets its player on the next tick and that
  // player must start out unready.
  sound_->cuesReadyAtOnce = false;
  sound_->arrive(255);
  tick();
  ASSERT_EQ(sound_->playerCount(), 1);
  EXPECT_TRUE(sound_->has("cue 255 3 -> 1"));
  for (int i = 0; i < 3; ++i) tick();
  EXPECT_TRUE(sound_->at(1).held) << "held silent while its player prepares";
  sound_->at(1).ready = true;
  tick();
  EXPECT_TRUE(sound_->has("endLoop 1 1"));
  EXPECT_FALSE(sound_->at(1).held);
  sound_->at(1).playing = false;
  // The cue's task has to run again to notice that its sound has ended.
  for (int i = 0; i < 4; ++i) tick();
  EXPECT_TRUE(sound_->at(1).released) << "an ended cue lets its player go";
  EXPECT_TRUE(sound_->has("clearLoop 1"));
  EXPECT_FALSE(advSeBankIsPlaying(bank));
}

TEST_F(EventMedia, StopFadesOrCutsCuesAndEndingABankOrTheManagerEndsThem) {
  qvtest::VmRunner r(script("", "    cmd 3020 10000, 0, 1, @bank, 0, 0, one, 0\n"
                                "    cmd 3020 10000, 0, 2, @bank, 1, 0, one, 0\n"
                                "    cmd 3020 20000, 0, 1, 0, 0, 0, one, 0\n"
                                "    cmd 3020 20000, 0, 2, 0, 0, 0, one, 0\n"));
  // Two banks are loaded, so keys 1 and 2 take slots 255 and 254, and their cues become players 1
  // and 2.
  EXPECT_EQ(run(r), 0);
  for (int i = 0; i < 3; ++i) tick();
  ASSERT_EQ(sound_->playerCount(), 2);
  // The 1 just before the float asks for a fade, and the float is its length in seconds. The
  // handle test below passes 0 there, and the player is released at once.
  qvtest::VmRunner fade(script("", "    cmd 3020 40000, 0, 1, 0, 0, 1, one, 0\n"));
  EXPECT_EQ(run(fade), 0);
  EXPECT_TRUE(sound_->has("volume 1 0.00 1")) << "a fade lowers the cue to silence";
  EXPECT_FALSE(sound_->at(1).released) << "a fading cue keeps its player until its sound ends";
  tick();
  EXPECT_FALSE(sound_->at(1).released);
  qvtest::VmRunner unload(script("", "    cmd 3020 50000, 0, 2, 0, 0, 0, one, 0\n"));
  EXPECT_EQ(run(unload), 0);
  EXPECT_TRUE(sound_->at(2).released) << "unloading a bank ends its cues";
  EXPECT_TRUE(sound_->has("bankRelease 254"));
  EXPECT_EQ(advSeBankFind(se(), 2), nullptr);
  tick();
  // Cue 1 is still fading at this point, so its release can only come from the manager's end,
  // which takes effect in the next tick.
  advTaskKill(&advGetResourceWork()->se);
  tick();
  EXPECT_TRUE(sound_->at(1).released) << "the manager's end stops every cue at once";
  EXPECT_TRUE(sound_->has("bankRelease 255"));
}

TEST_F(EventMedia, ABankTheSoundLayerRefusesEndsItsCuesSoWaitsOnThemEnd) {
  // The script loads, plays and then waits on the same key. A cue that kept waiting for its bank
  // would hold the script up to the limit of 20.
  sound_->bankRefused = true;
  qvtest::LogCapture log;
  qvtest::VmRunner r(script("", "    cmd 3020 10000, 0, 4, @bank, 0, 0, one, 0\n"
                                "    cmd 3020 20000, 0, 4, 1, 0, 0, one, 0\n"
                                "    cmd 3020 30000, 0, 4, 0, 0, 0, one, 0\n"));
  EXPECT_LE(run(r, 20), 3) << "the wait ends once the cue has given up";
  EXPECT_EQ(sound_->playerCount(), 0);
  EXPECT_TRUE(log.contains("sound bank 4"));
}

TEST_F(EventMedia, ScriptHandleIdsNeverReachAPlayerTheTableDidNotHandOut) {
  mmPlayHandle* h = sound_->newPlayer();
  // The table hands out a positive id for the player, and scripts name the player by that id,
  // never by its pointer.
  const int32_t id = advSoundHandleAdd(h);
  ASSERT_GT(id, 0);
  // Ids never handed out, out of range, huge, and one that went stale.
  qvtest::VmRunner r(script(".data huge int = 0x7fffffff\n.data stale int = 0\n",
                            "    cmd 3020 30000, 9, 0, 0, 0, 0, one, 0\n    cmd 3020 40000, 9, 0, 0, 0, 0, one, 0\n"
                            "    cmd 3020 30000, huge, 0, 0, 0, 0, one, 0\n    cmd 3020 40000, huge, 0, 0, 0, 0, one, 0\n"
                            "    cmd 3020 30000, neg, 0, 0, 0, 0, one, 0\n    cmd 3020 40000, neg, 0, 0, 0, 0, one, 0\n"));
  // Waits on unknown ids end at once and stops on them do nothing, so the script never yields and
  // player 1 stays untouched.
  EXPECT_EQ(run(r), 0);
  EXPECT_FALSE(sound_->at(1).released);
  // The handle id goes in the second argument, which is 0 when a command addresses a bank by key.
  qvtest::VmRunner wait(script("", "    cmd 3020 30000, " + std::to_string(id) + ", 0, 0, 0, 0, one, 0\n"));
  EXPECT_EQ(run(wait, 3), 3) << "a known id waits on its player";
  qvtest::VmRunner stop(script("", "    cmd 3020 40000, " + std::to_string(id) + ", 0, 0, 0, 0, one, 0\n"
                                   "    cmd 3020 40000, " + std::to_string(id) + ", 0, 0, 0, 0, one, 0\n"));
  EXPECT_EQ(run(stop), 0);
  EXPECT_EQ(sound_->calls.back(), "release 1") << "released once; the stale id does nothing";
  EXPECT_EQ(advSoundHandleGet(id), nullptr);
}

// ---- Music and voices ----

TEST_F(EventMedia, MusicCommandsAndTheFadeWaitFollowTheMusicPlayers) {
  // The fake reports music as playing until the test says otherwise, which holds the script in its
  // wait.
  sound_->bgmPlaying = 1;
  qvtest::VmRunner r(script(".data half float = 0.5\n", "    cmd 3021 1, 12, 0, one, 0\n    cmd 3026 101, 1, 0, half, 0\n"
                                                       "    cmd 3021 3, 0, 0, one, 0\n"));
  EXPECT_EQ(run(r, 2), 2) << "fade and wait holds while music plays";
  sound_->bgmPlaying = 0;
  // Carries the same script on from its wait; run() would start it again.
  EXPECT_EQ(more(r, 5), 0);
  EXPECT_TRUE(sound_->has("bgm 12"));
  EXPECT_TRUE(sound_->has("bgmVolume 0.50 1"));
  EXPECT_TRUE(sound_->has("bgmStop 1"));
}

TEST_F(EventMedia, TheVoiceWaitHonoursItsDecideFlagAndSlot) {
  sound_->voicePlaying = true;
  qvtest::VmRunner play(script("", "    cmd 3024 1, 2, neg, 0, out\n"));
  EXPECT_EQ(run(play), 0);
  ASSERT_FALSE(sound_->calls.empty());
  // The voice number is written with eight digits in the file name, and the -1 after it is the
  // slot that was asked for.
  EXPECT_NE(sound_->calls.front().find("/EVENT/00000002.at9 -1"), std::string::npos) << "voice 2 on any slot";
  qvtest::VmRunner noCut(script("", "    cmd 3024 3, 0, 0, 0, out\n"));
  EXPECT_EQ(run(noCut, 2), 2);
  // The button is set directly and left down. press() would let go of it before the script's next
  // poll.
  pad_.setButtons(padDecideMask);
  padUpdateAll(60.0f, 0);
  EXPECT_EQ(more(noCut, 2), 2) << "with a3 = 0 decide cannot cut the voice short";
  pad_.setButtons(0);
  padUpdateAll(60.0f, 0);
  sound_->voicePlaying = false;
  EXPECT_EQ(more(noCut, 2), 0);
  // The result is 0 when the voice ended by itself and 1 when decide cut it short.
  EXPECT_EQ(out(noCut), 0);

  sound_->voicePlaying = true;
  // The voice is still playing here, so only the slot number can make this wait return at once.
  qvtest::VmRunner high(script("", "    cmd 3024 3, 0, 7, 1, out\n"));
  EXPECT_EQ(run(high), 0) << "a slot above 3 returns at once";
  EXPECT_EQ(out(high), 0);
  qvtest::VmRunner cut(script("", "    cmd 3024 3, 0, 1, 1, out\n"));
  EXPECT_EQ(run(cut, 2), 2);
  pad_.setButtons(padDecideMask);
  padUpdateAll(60.0f, 0);
  EXPECT_EQ(more(cut, 2), 0);
  pad_.setButtons(0);
  padUpdateAll(60.0f, 0);
  EXPECT_EQ(out(cut), 1) << "cut short";
  EXPECT_TRUE(sound_->has("voiceStop 0 1"));
}

// ---- Movies ----

TEST_F(EventMedia, AMovieFadeLowersAlphaAndVolumeLinearlyThenEndsIt) {
  AdvMoviePlayer player;
  advMoviePlayerInit(&player);
  // Volume 0.8 is the level from which the fade below starts.
  ASSERT_TRUE(advMoviePlay(&player, 4, "/MOVIE/game_event.usm", 0.8f, 0));
  EXPECT_TRUE(advMoviePlay(&player, 4, "/MOVIE/other.usm", 0.8f, 0)) << "a playing player only resumes";
  EXPECT_EQ(sound_->playerCount(), 1);
  EXPECT_TRUE(sound_->has("pause 1 0"));
  EXPECT_TRUE(advMovieUpdate(&player, 0.0f, 1.0f, 1.0f));
  EXPECT_FLOAT_EQ(sound_->at(1).volume, 0.8f);
  advMoviePlayerFadeOrStop(&player, true, 0.4f);
  float last = 0.8f;
  int frames = 0;
  while (advMoviePlayerIsActive(&player) && frames < 100) {
    EXPECT_TRUE(advMovieUpdate(&player, 0.0f, 1.0f, 1.0f));
    ++frames;
    // The update that ends the movie has no volume left to compare, so the loop leaves before the
    // checks.
    if (!advMoviePlayerIsActive(&player)) break;
    // The volume falls in step with the time left. After 12 frames 0.2 of the 0.4 seconds remain,
    // so it is 0.8 * 0.2 / 0.4 = 0.4.
    const float expected = 0.8f * (0.4f - frames / 60.0f) / 0.4f;
    EXPECT_NEAR(sound_->at(1).volume, expected, 1e-4f) << "frame " << frames;
    EXPECT_LT(sound_->at(1).volume, last);
    last = sound_->at(1).volume;
  }
  // 0.4 * 60 is 24 frames; rounding in the summed frame times may cost one more.
  EXPECT_GE(frames, 24) << "0.4 s at 60 frames a second, then the stop";
  EXPECT_LE(frames, 25);
  EXPECT_TRUE(sound_->has("movieStop"));
  EXPECT_FALSE(advMovieUpdate(&player, 0.0f, 1.0f, 1.0f)) << "nothing left to show";
}

TEST_F(EventMedia, TheMovieCommandPlaysTheEventMovieAndSkipsOnlyKnownKinds) {
  qvtest::LogCapture log;
  qvtest::VmRunner r(script("", "    cmd 3029 2, 1\n"));
  // Reaching the limit shows that the command holds the script for as long as the movie plays.
  EXPECT_EQ(run(r, 5), 5);
  EXPECT_TRUE(sound_->has("movie /MOVIE/game_event.usm"));
  EXPECT_TRUE(sound_->has("seStopAll") && sound_->has("voiceStopAll") && sound_->has("bgmStop 0"));
  // The low four lock bits are set while the movie is up and must be clear again after it.
  EXPECT_EQ(part_->inputLocks & 0xFu, 0xFu);
  WndObject* window = nullptr;
  // The command does not hand its window to the test, so it is looked up by name among the open
  // ones.
  for (int32_t i = 0; i < wndCountWindows(); ++i)
    if (std::string(wndGetName(wndGetWindowAt(i))) == "AdvMovie") window = wndGetWindowAt(i);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(advMovieWindowGetSkipButtons(window), padDecideMask | padCancelMask | 0x8u | 0x8000u)
      << "the command adds the skip button";
  // Only this one button is pressed, so the skip cannot come from decide or cancel.
  press(0x8000);
  EXPECT_LE(more(r, 60), 40) << "the skip button fades the movie out and ends it";
  EXPECT_EQ(part_->inputLocks & 0xFu, 0u);
  EXPECT_TRUE(log.contains("events: movie 2 ends"));

  sound_->movieExists = false;
  qvtest::VmRunner missing(script("", "    cmd 3029 2, 0\n"));
  EXPECT_LE(run(missing, 5), 2) << "a missing movie ends on the next tick";
  // Counted after the missing movie has been tried, so the comparison below covers only the two
  // unknown kinds, 3 and -1.
  const int movies = sound_->playerCount();
  qvtest::VmRunner other(script(".data three int = 3\n", "    cmd 3029 three, 0\n    cmd 3029 neg, 0\n"));
  EXPECT_LE(run(other, 5), 2);
  EXPECT_EQ(sound_->playerCount(), movies);
  // This also shows that the window of the movie skipped earlier has closed by now.
  for (int32_t i = 0; i < wndCountWindows(); ++i)
    EXPECT_STRNE(wndGetName(wndGetWindowAt(i)), "AdvMovie") << "other kinds open no window";
}

// ---- Caption ----

TEST_F(EventMedia, DecideVeilsTheCaptionInHalfASecondUnlessItsKeysAreCleared) {
  advOverlayInstall();
  // The first command opens the caption. The second, with -1 for both values, clears the buttons
  // that may dismiss it.
  qvtest::VmRunner open(script("", "    cmd 3265 1, 1, 0\n    cmd 3265 3, neg, neg\n"));
  EXPECT_EQ(run(open), 0);
  AdvTelopData* caption = advTelopGetData();
  ASSERT_NE(caption, nullptr);
  press(padDecideMask);
  // 40 ticks are more than the 30 a veil takes, so a fade started by mistake would have ended by
  // now.
  for (int i = 0; i < 40; ++i) tick();
  EXPECT_EQ(advTelopGetData(), caption) << "with its keys cleared the caption ignores decide";
  EXPECT_EQ(caption->flags & kAdvTelopFading, 0);

  // The buttons are put back by hand, so the same key press now starts the veil.
  caption->skipButtons = padDecideMask;
  press(padDecideMask);
  EXPECT_NE(caption->flags & kAdvTelopFading, 0);
  // press() has already run one tick of the veil, so the count starts at 1.
  int frames = 1;
  while (advTelopGetData() != nullptr && frames < 60) {
    tick();
    ++frames;
  }
  EXPECT_EQ(advTelopGetData(), nullptr);
  // Half a second at 60 frames a second is 30 ticks; the upper bound leaves a few for the caption
  // to end.
  EXPECT_GE(frames, 30) << "the veil takes half a second";
  EXPECT_LE(frames, 33);
}

// The caption's voice holds while the scene is hidden and goes on when it is shown; once the voice has
// ended its player is left alone.
TEST_F(EventMedia, HidingTheScenePausesTheCaptionAndItsVoice) {
  advOverlayInstall();
  sound_->voicePlaying = true;
  qvtest::VmRunner open(script(".data two int = 2\n", "    cmd 3265 1, 1, 0\n    cmd 3265 2, two, 0\n"));
  EXPECT_EQ(run(open), 0);
  AdvTelopData* caption = advTelopGetData();
  ASSERT_NE(caption, nullptr);
  ASSERT_NE(caption->voice, nullptr);
  EXPECT_GE(caption->voiceSlot, 0);
  // The fake's record of this player, whose paused field follows the calls made on the real
  // handle.
  const qvtest::FakeEventPlayer& voice = sound_->player(caption->voice);

  advPartHideScene();
  EXPECT_TRUE(voice.paused);
  EXPECT_NE(caption->flags & kAdvTelopPaused, 0);
  advPartResumeScene();
  EXPECT_FALSE(voice.paused);
  EXPECT_EQ(caption->flags & kAdvTelopPaused, 0);

  sound_->voicePlaying = false;
  // The caption learns that its voice has ended only when it runs, and then gives up its slot
  // number.
  tick();
  EXPECT_LT(caption->voiceSlot, 0) << "the voice has ended";
  // Comparing the number of calls catches any call to the sound layer, whichever it might be.
  const size_t calls = sound_->calls.size();
  advPartHideScene();
  EXPECT_EQ(sound_->calls.size(), calls) << "an ended voice's player is not touched";
  advPartResumeScene();
}

// The busy wait holds on a card that is shown while its title animation still plays, and on a caption
// row whose textures or animation banks are still loading.
AdvChapterWork g_card{};
// Kept global together with the card, since the hooks below are lambdas without captures.
bool g_cardEnded = false;

TEST_F(EventMedia, ABusyWaitHoldsOnTheCardsTitleAndOnACaptionStillLoading) {
  advOverlayInstall();
  qvtest::VmRunner open(script("", "    cmd 3265 1, 1, 0\n"));
  EXPECT_EQ(run(open), 0);
  AdvTelopData* caption = advTelopGetData();
  ASSERT_NE(caption, nullptr);
  // Row 3 with a bank still coming (the test's own table: no animation player is made here).
  static int pending = 0;
  // Only the address matters: an entry that is not null counts as a bank still loading, and null
  // as one that has arrived.
  FileLoadRequest* banks[1] = {reinterpret_cast<FileLoadRequest*>(&pending)};
  AdvSsaBlock& row = caption->rows[3].block;
  row.banks = banks;
  row.bankCount = 1;
  FileLoadRequest** bank = &banks[0];

  // The second argument is a mask of things to ask about, with -1 for all. The third chooses
  // between reporting the busy bits in out (0) and waiting until they are clear (1).
  const std::string all = "    cmd 3005 2, neg, 0, out, 0, 0, 0, 0, 0\n";
  qvtest::VmRunner report(script("", all));
  EXPECT_EQ(run(report), 0);
  // Of the two overlay bits, 0x40 stands for the card and 0x80 for the caption.
  EXPECT_EQ(out(report) & 0xC0, 0x80) << "the caption";
  qvtest::VmRunner waits(script("", "    cmd 3005 2, neg, 1, out, 0, 0, 0, 0, 0\n"));
  EXPECT_EQ(run(waits, 10), 10);
  *bank = nullptr;  // it has arrived
  EXPECT_EQ(more(waits, 10), 0);
  // The table is a local array of this test, so the caption must let go of it before the test
  // returns.
  row.banks = nullptr;
  row.bankCount = 0;

  // The card, through hooks that hold its state.
  AdvOverlayHooks hooks{};
  hooks.chapter = [] { return &g_card; };
  hooks.chapterAnimEnded = [] { return g_cardEnded; };
  advSetOverlayHooks(&hooks);
  struct Case {
    uint8_t state;
    bool ended;
    int32_t bits;
  };
  // Only a shown card whose title has not ended sets 0x40. A dismissed card, or one in another
  // state, is not busy even though its title has not ended.
  for (const Case c : {Case{kAdvChapterShown, false, 0x40}, Case{kAdvChapterShown, true, 0},
                       Case{kAdvChapterDismissed, false, 0}, Case{1, false, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.state));
    g_card.state = c.state;
    g_cardEnded = c.ended;
    qvtest::VmRunner r(script("", all));
    EXPECT_EQ(run(r), 0);
    EXPECT_EQ(out(r) & 0xC0, c.bits);
  }
  g_card.state = kAdvChapterShown;
  g_cardEnded = false;
  // 128 is 0x80, the caption alone. The card is busy here and would hold a wait that asked for
  // 0x40 as well.
  qvtest::VmRunner onlyCaption(script(".data caption int = 128\n", "    cmd 3005 2, caption, 1, out, 0, 0, 0, 0, 0\n"));
  EXPECT_EQ(run(onlyCaption), 0) << "kinds not asked for do not hold it";
}

// ---- Chapter card ----

TEST_F(EventMedia, TheChapterCardLoadsItsChapterWaitsAndIsDismissed) {
  advOverlayInstall();
  qvtest::LogCapture log;
  qvtest::VmRunner open(script(".data seven int = 7\n", "    cmd 3260 seven\n    cmd 3261 seven\n"));
  // The script yields while the card loads; staying under the limit shows that it got through.
  EXPECT_LT(run(open, 50), 50) << "the card loads";
  EXPECT_TRUE(log.contains("/EVENT/CHAPTER/007.tid")) << "the chapter's texture by number";
  ASSERT_NE(advChapterGetWork(), nullptr);
  EXPECT_EQ(advChapterGetWork()->state, kAdvChapterShown);
  EXPECT_NE(fake_->textureLoads.size(), 0u);

  // Auto mode ignores the keys and waits for the animation's end: with no animation loaded (the test
  // has no such file) it counts as ended at once.
  part_->playMode |= kAdvPlayAuto;
  qvtest::VmRunner autoWait(script("", "    cmd 3262 0\n"));
  // The wait yields once and then dismisses the card, since the title counts as ended.
  EXPECT_EQ(run(autoWait, 5), 1);
  EXPECT_EQ(advChapterGetWork()->state, kAdvChapterDismissed);
  part_->playMode &= ~kAdvPlayAuto;

  // Put back by hand, so the same card can serve for the wait without auto.
  advChapterGetWork()->state = kAdvChapterShown;
  qvtest::VmRunner wait(script("", "    cmd 3262 0\n"));
  EXPECT_EQ(run(wait, 4), 4) << "without auto or skip it waits for the player";
  part_->playMode |= kAdvPlaySkip;
  // The waiting script is carried on, so it meets the skip mode in the middle of its wait.
  EXPECT_EQ(more(wait, 4), 1) << "skip dismisses on the first poll";
  part_->playMode &= ~kAdvPlaySkip;
  // Command 3261 with -1 closes the card, whose task is gone after the next tick.
  qvtest::VmRunner close(script("", "    cmd 3261 neg\n"));
  EXPECT_EQ(run(close), 0);
  tick();
  EXPECT_FALSE(advChapterExists());
}

// The card's title animation read from a real file: the busy wait on the card (0x40) and a wait
// command told to wait for the title (3262 with a non-zero argument) both hold until its last frame.
class ChapterCardFiles : public EventMedia {
 protected:
  void prepareFiles() override {
    qvtest::FakeEventServices::Options options;
    options.fakeFiles = false;
    // The old services are destroyed before the new ones are built. A plain assignment would build
    // the new ones first and then run the old destructor after them.
    fake_ = nullptr;
    fake_ = std::make_unique<qvtest::FakeEventServices>(options);
    ASSERT_TRUE(ssaGameInit());
    // Played once, 60 frames at 30 a second: two seconds of 60 game frames each. The event's script is
    // the fakes' and only needs a file to stand for it.
    const std::vector<uint8_t> title = qvtools::wordSsa("title", 256, 64, true, qvtools::WordSsaOptions{60, false, 30, 0});
    // Names in the pack carry no leading slash, so it is cut from the script's path.
    ASSERT_TRUE(data_.writePack("data/GAME", {{"EVENT/CHAPTER/animation.ssa", title},
                                              {qvtest::FakeEventServices::scriptPath(1).substr(1), std::vector<uint8_t>(64, 0)}}));
    ASSERT_TRUE(fsoInit(nullptr, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeGame, "app0:/data/GAME.CPK", 0, 0, 0));
  }
  // The animation system lives in memory the base fixture releases: it goes first.
  void TearDown() override {
    ssaGameTerm();
    fsoTerm();
    EventMedia::TearDown();
  }
  // A frame once every read started so far has completed.
  void step() {
    fsoUpdate();
    // Real reads take real time that game frames do not measure. The cap of 200000 sleeps of 100
    // microseconds, at least 20 seconds, keeps a stuck read from hanging the test.
    for (int i = 0; i < 200000 && fsoIsBusy(); ++i) {
      platform::os::sleepMicros(100);
      fsoUpdate();
    }
    tick();
  }
  // Runs the script a step a frame until it ends; the frames it yielded.
  int runToEnd(qvtest::VmRunner& r, int limit) {
    // Works like more(), but finishes pending reads before each tick, so the frames counted do not
    // depend on the speed of the disk.
    int yields = 0;
    while (yields < limit && r.step() == 1) {
      ++yields;
      step();
    }
    return yields;
  }
  // The ASSERTs here only leave this helper, so a caller has to look at HasFatalFailure before
  // going on.
  void showCard() {
    advOverlayInstall();
    qvtest::VmRunner open(script("", "    cmd 3260 1\n    cmd 3261 1\n"));
    advRegisterCommands(open.vm.get());
    ASSERT_TRUE(open.start());
    ASSERT_LT(runToEnd(open, 400), 400) << "the card loads";
    ASSERT_NE(advChapterGetWork(), nullptr);
    ASSERT_EQ(advChapterGetWork()->state, kAdvChapterShown);
    // The title must still be running, or the waits measured afterwards would end at once.
    ASSERT_FALSE(advChapterAnimEnded()) << "the title has only begun";
  }
  // As a member it outlives TearDown, so the pack stays on disk until the file system has been
  // shut down.
  qvtest::TempDataFolder data_;
};

TEST_F(ChapterCardFiles, TheBusyWaitAndTheTitleWaitHoldUntilTheTitlesLastFrame) {
  struct Case {
    const char* body;
    uint8_t stateAfter;
  };
  // Both commands wait for the same last frame but leave the card differently: the busy wait only
  // watches it, while 3262 also dismisses it.
  for (const Case c : {Case{"    cmd 3005 2, 64, 1, out, 0, 0, 0, 0, 0\n", kAdvChapterShown},
                       Case{"    cmd 3262 1\n", kAdvChapterDismissed}}) {
    SCOPED_TRACE(c.body);
    showCard();
    if (HasFatalFailure()) return;
    qvtest::VmRunner wait(script("", c.body));
    // Started by hand because run() ticks without finishing the file reads.
    advRegisterCommands(wait.vm.get());
    ASSERT_TRUE(wait.start());
    const int frames = runToEnd(wait, 400);
    // The title lasts 120 game frames. The bounds leave room for frames played before the wait
    // began and for a few after the end.
    EXPECT_GE(frames, 110) << "about two seconds of title";
    EXPECT_LT(frames, 130);
    EXPECT_TRUE(advChapterAnimEnded());
    EXPECT_EQ(advChapterGetWork()->state, c.stateAfter);
    qvtest::VmRunner close(script("", "    cmd 3261 neg\n"));
    EXPECT_EQ(run(close), 0);
    step();
    EXPECT_FALSE(advChapterExists());
  }
}

// A card the script never closes goes with the scene.
TEST_F(EventMedia, TheSceneEndClosesACardItsScriptLeftOpen) {
  advOverlayInstall();
  qvtest::VmRunner open(script("", "    cmd 3260 1\n    cmd 3261 1\n"));
  run(open, 50);
  ASSERT_TRUE(advChapterExists());
  // No closing command was run, so the card can only go because the scene's resources are killed.
  advResourceKill();
  tick();
  EXPECT_FALSE(advChapterExists());
}

// ---- Frame ----

TEST_F(EventMedia, TheFrameOpensInHalfASecond) {
  qvtest::VmRunner r(script("", "    cmd 3015 1, 0\n"));
  run(r, 5);
  auto* f = static_cast<AdvFrameWork*>(advTaskWork(advGetResourceWork()->frame));
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f->flags & kAdvFrameVisible, 0u);
  // Half a second is 30 ticks, so after 29 the frame must not be fully open yet.
  for (int i = 0; i < 29; ++i) tick();
  EXPECT_LT(f->alpha.current, 1.0f);
  tick();
  // The second tick gives rounding in the summed steps some room. By then alpha has reached 1 and
  // both insets have reached 0.
  tick();
  EXPECT_FLOAT_EQ(f->alpha.current, 1.0f);
  EXPECT_FLOAT_EQ(f->insetX.current, 0.0f);
  EXPECT_FLOAT_EQ(f->insetY.current, 0.0f);
}

}  // namespace
