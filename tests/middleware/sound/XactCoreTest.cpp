/*
 * Tests how the sound core turns paths into banks and cues, plays and stops them, and reports
 * their status. The first fixture runs the real engine behind the Atom layer, with the project
 * written into a temporary data folder before the layer starts. The second puts a recording fake
 * in the engine's place, so that tests can set cue states, hold back the streaming banks or make
 * start-up fail, and then read which calls were made. In both, Update is the step that moves the
 * core on: it notices ready banks, timeouts and output changes, and runs the requests held until
 * then.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "ByteWriter.h"
#include "FakeClock.h"
#include "FakeSoundEngine.h"
#include "LogCapture.h"
#include "SoundProjectFixture.h"
#include "XactWriter.h"
#include "middleware/cri/CriFs.h"
#include "middleware/sound/AtomLayer.h"
#include "middleware/sound/XactCore.h"
#include "platform/audio/Audio.h"
#include "platform/os/Clock.h"

namespace {

using platform::audio::kCueCreated;
using platform::audio::kCuePaused;
using platform::audio::kCuePlaying;
using platform::audio::kCuePrepared;
using platform::audio::kCuePreparing;
using platform::audio::kCueStopped;
using platform::audio::kCueStopping;

// The real engine on SDL's dummy driver, with the project in the SOUND archive.
class XactCoreTest : public ::testing::Test {
 protected:
  // Only writes the archive. Each test starts the layer itself, so it can change the data folder
  // first.
  void SetUp() override { ASSERT_TRUE(qvtest::writeSoundArchive(data_)); }
  // Runs even when an ASSERT has ended the test early. Some tests have already stopped the layer
  // by then, so a second stop has to be harmless.
  void TearDown() override { atomLayerStop(); }

  qvtest::TempDataFolder data_;
};

TEST_F(XactCoreTest, PathsPickTheirBankAndCueAndTheFileLayerAsksTheCore) {
  ASSERT_TRUE(atomLayerStart());
  XactCore* core = XactCore::Instance();
  ASSERT_TRUE(core != nullptr && core->IsInitialised());
  struct Case {
    const char* path;
    XactBank bank;
    const char* cue;
    bool exists;
  };
  const Case cases[] = {
      {"/VOICE_EN/EVENT/x.wav", kXactBankUsEvent, "x", true},
      {"/VOICE/EVENT/jp_voice.wav", kXactBankJpEvent, "jp_voice", true},
      {"/VOICE/EVENT/x.wav", kXactBankJpEvent, "x", false},  // the voice language picks the bank
      {"/BGM/music.at9", kXactBankBgm, "music", true},
      {"/JINGLE/fanfare.wav", kXactBankJingle, "fanfare", true},
      {"tone", kXactBankSe, "tone", true},                       // a bare cue name
      {"/VOICE/SYSTEM/tone.a.wav", kXactBankSe, "tone.a", false},  // no class: SE; cut at the last '.'
      {"/VOICE_EN/EVENT/missing.wav", kXactBankUsEvent, "missing", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(xactClassifyPath(c.path), c.bank);
    EXPECT_EQ(xactCueName(c.path), c.cue);
    EXPECT_EQ(core->CueExists(c.path), c.exists);
    XactCueRecord record;
    EXPECT_EQ(core->SetFile(&record, c.path) != kXactNoCue, c.exists);
    // The bank is recorded even when the cue is missing, because it comes from the path alone.
    EXPECT_EQ(record.bank, c.bank);
  }

  // A sound file "exists" in the SOUND archive when its cue does, 1 byte long; lip files are the pack's.
  ASSERT_TRUE(data_.writePack("data/SOUND", [] {
    // Keeps the project's files and adds one lip file. The core was started before this rewrite
    // and goes on answering with the cues it had already loaded.
    qvtest::PackFiles files = qvtest::soundProjectPackFiles();
    files.push_back({"VOICE_EN/EVENT/lip/x.lip", qvtest::bytesOf("lip data")});
    return files;
  }()));
  CriFsBinderHn binder = nullptr;
  uint32_t bindId = 0;
  ASSERT_EQ(binderCreate(&binder), 0);
  ASSERT_EQ(criFsBinder_BindCpk(binder, nullptr, "app0:/data/SOUND.CPK", nullptr, 0, &bindId), 0);
  CriFsBinderFileInfo info{};
  bool found = false;
  binderFindFile(binder, "/VOICE_EN/EVENT/x.wav", &info, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(info.size, 1u);
  // With a running core, a sound path whose cue is missing is reported as not found.
  binderFindFile(binder, "/VOICE_EN/EVENT/missing.wav", &info, &found);
  EXPECT_FALSE(found);
  binderFindFile(binder, "/VOICE_EN/EVENT/lip/x.lip", &info, &found);
  EXPECT_TRUE(found);
  // The real length of "lip data", which shows that the pack answered and not the core.
  EXPECT_EQ(info.size, 8u);
  binderDestroy(binder);
}

TEST_F(XactCoreTest, ACueStartsStopsAndReportsItsStatus) {
  ASSERT_TRUE(atomLayerStart());
  XactCore* core = XactCore::Instance();
  ASSERT_TRUE(core->IsInitialised());
  // The core becomes ready within Update, so waiting without calling it would not help. The loop
  // gives up after 500 rounds of at least 2 ms, about a second.
  for (int i = 0; i < 500 && !core->IsReady(); ++i) {
    core->Update();
    platform::os::sleepMicros(2000);
  }
  ASSERT_TRUE(core->IsReady());
  XactCueRecord record;
  ASSERT_NE(core->SetFile(&record, "/BGM/music.wav"), kXactNoCue);  // from a streaming bank
  core->PlayCue(&record);
  ASSERT_NE(record.cue, nullptr);
  // A streamed cue may still be preparing (1) or already be playing (2), so the test accepts
  // either.
  EXPECT_NE(core->Status(&record), 0);
  core->Pause(&record, 1);
  EXPECT_EQ(core->Status(&record), 2);  // paused counts as playing
  core->Stop(&record, true);
  // An immediate stop also clears the record's cue pointer, and a record without a cue reports 0.
  EXPECT_EQ(record.cue, nullptr);
  EXPECT_EQ(core->Status(&record), 0);
}

// A short run starts and stops the core within a second, with a movie's sound still being fed from
// its own thread: every round must stop cleanly, whatever the engine's threads were doing.
TEST_F(XactCoreTest, TheCoreStartsAndStopsAgainAndAgainWhileAMovieFeedsItsVoice) {
  // 480 stereo frames, 10 ms of sound at 48000 Hz, queued over and over by the feeder.
  const std::vector<int16_t> tone = qvtools::sineTone(440.0f, 0.5f, 48000, 480, 2);
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(atomLayerStart());
    XactCore* core = XactCore::Instance();
    ASSERT_TRUE(core != nullptr && core->IsInitialised());
    platform::audio::PcmStream movie;
    ASSERT_TRUE(movie.open(48000, 2));
    movie.pause(false);
    std::atomic<bool> feeding{true};
    // The thread uses `movie` and `feeding` by reference. No ASSERT may stand between here and the
    // join, since leaving the round with the thread still joinable would end the process.
    std::thread feeder([&] {
      while (feeding.load()) {
        // Keeps about a tenth of a second queued: below 4800 frames it adds 480, so the queue
        // stays under 5280 and does not grow without limit.
        if (movie.queuedFrames() < 4800) movie.queue(tone.data(), 480);
        platform::os::sleepMicros(500);
      }
    });
    XactCueRecord record;
    // Even rounds play from the sound-effect bank and odd ones from the streaming music bank, so
    // both ways of reading waves are stopped midway.
    core->SetFile(&record, round % 2 == 0 ? "/SE/tone_long.wav" : "/BGM/music.wav");
    core->PlayCue(&record);
    // Runs 0 to 4 updates, so in some rounds the core is stopped before its first one. Two cues
    // times five counts give 10 combinations, and 20 rounds go through each twice.
    for (int frame = 0; frame < round % 5; ++frame) {
      core->Update();
      platform::os::sleepMicros(1000);
    }
    atomLayerStop();  // the voice goes silent under the feeder, which keeps queueing
    platform::os::sleepMicros(2000);
    feeding.store(false);
    // The feeder has to finish before the end of the round destroys the stream it queues into.
    feeder.join();
  }
}

TEST_F(XactCoreTest, LooseFilesInTheDataFolderComeBeforeTheArchive) {
  qvtools::SoundProjectDocument loose = qvtest::testSoundProject();
  // Replaces the sounds of the first bank, where bare cue names are looked up, so the loose
  // project lacks "tone".
  loose.banks[0].second = {{"loose_only", 300.0f, 0.5f, 0.2f, 2, false, {}}};
  for (const auto& f : qvtools::writeSoundProject(loose)) data_.writeFile("data/SND/" + f.first, f.second);
  ASSERT_TRUE(atomLayerStart());
  EXPECT_TRUE(XactCore::Instance()->CueExists("loose_only"));
  // "tone" exists in the archive's bank, so its absence shows that a loose file replaces the
  // archived one and the two are not merged.
  EXPECT_FALSE(XactCore::Instance()->CueExists("tone"));
}

// Damaged project files -----------------------------------------------------------------------------

std::vector<uint8_t> soundBank(const qvtools::XsbSound& sound) {
  // Builds a well-formed SE bank whose one cue, "tone", plays the given sound. The damage lies in
  // what the sound refers to, so it comes to light when the bank is checked against the settings
  // and wave banks.
  qvtools::XsbDocument doc;
  doc.bankName = "SE";
  doc.waveBanks = {"SE"};
  doc.sounds = {sound};
  doc.cues = {{"tone", 0}};
  return qvtools::writeXsb(doc);
}

TEST_F(XactCoreTest, DamagedProjectFilesLeaveTheCoreSilentWithAReason) {
  const qvtest::PackFiles good = qvtest::soundProjectPackFiles();
  std::vector<uint8_t> xgs, xsb, xwb, bgm;
  for (const auto& f : good) {
    if (f.first == "SND/SOUND.xgs") xgs = f.second;
    if (f.first == "SND/SE.xsb") xsb = f.second;
    if (f.first == "SND/SE.xwb") xwb = f.second;
    if (f.first == "SND/BGM.xwb") bgm = f.second;
  }
  qvtools::XsbSound farWave;
  farWave.wave = 7;
  qvtools::XsbSound otherCurve;
  otherCurve.curveCodes = {12345};
  qvtools::XsbSound badCategory;
  badCategory.category = 9;
  qvtools::XsbSound loop;
  // A loop count makes the writer produce a sound with tracks and events; a plain sound has no
  // event whose type could be spoiled.
  loop.loopCount = 2;
  std::vector<uint8_t> unknownEvent = soundBank(loop);
  // The offset adds up the bank header (138), one wave bank name (64), the start of the sound (9),
  // the track count (1), one track record (9) and the event count (1), which gives 222. A change
  // to the writer's layout moves it.
  unknownEvent[138 + 64 + 9 + 1 + 9 + 1] = 2;  // the first event's type: 2 is no event
  std::vector<uint8_t> wideWave = xwb;
  // The first entry starts at 52 + 96 = 148 and holds its data length 12 bytes in.
  qvtools::patchU32(wideWave, 148 + 12, 0x7FFFFFFF);  // the first wave's data length
  std::vector<uint8_t> compact = bgm;
  // The bank's flags are a little-endian 32-bit value at 52, so bit 0x02 of byte 54 is 0x00020000
  // in the whole value.
  compact[54] |= 0x02;  // the compact flag

  struct Case {
    const char* what;
    const char* file;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"truncated settings", "SND/SOUND.xgs", std::vector<uint8_t>(xgs.begin(), xgs.begin() + 120), "SOUND.xgs"},
      {"no settings", "SND/SOUND.xgs", {}, "SOUND.xgs"},
      {"truncated sound bank", "SND/SE.xsb", std::vector<uint8_t>(xsb.begin(), xsb.begin() + 210), "SE.xsb"},
      {"wave past the bank", "SND/SE.xsb", soundBank(farWave), "wave 7"},
      {"unknown curve", "SND/SE.xsb", soundBank(otherCurve), "curve 12345"},
      {"unknown category", "SND/SE.xsb", soundBank(badCategory), "category 9"},
      {"unknown event", "SND/SE.xsb", unknownEvent, "unknown type 2"},
      {"wave data outside", "SND/SE.xwb", wideWave, "outside"},
      {"compact streaming bank", "SND/BGM.xwb", compact, "compact"},
      {"not a wave bank", "SND/JINGLE.xwb", qvtest::bytesOf("WBND but nothing more"), "JINGLE.xwb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages a fresh copy of the good project, so faults do not add up from case to
    // case.
    qvtest::PackFiles files = good;
    qvtest::replaceFile(files, c.file, c.bytes);
    ASSERT_TRUE(data_.writePack("data/SOUND", files));
    qvtest::LogCapture log;
    ASSERT_TRUE(atomLayerStart());  // the layer starts; the core stays silent
    XactCore* core = XactCore::Instance();
    EXPECT_FALSE(core->IsInitialised());
    // The warning has to name the file or the reference at fault, so that a silent run can be
    // explained from the log.
    EXPECT_TRUE(log.contains(c.reason, qv::LogLevel::Warn)) << (log.lines().empty() ? "" : log.lines().back());
    // A silent core counts every sound file as there, 1 byte long, so the game plays it without a sound.
    EXPECT_TRUE(core->CueExists("tone"));
    CriFsBinderHn binder = nullptr;
    uint32_t bindId = 0;
    ASSERT_EQ(binderCreate(&binder), 0);
    ASSERT_EQ(criFsBinder_BindCpk(binder, nullptr, "app0:/data/SOUND.CPK", nullptr, 0, &bindId), 0);
    CriFsBinderFileInfo info{};
    bool found = false;
    binderFindFile(binder, "/BGM/001.at9", &info, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(info.size, 1u);
    binderDestroy(binder);
    // A player can still be created, pointed at a cue, started and stopped on a silent core; it
    // just reports status 0 throughout.
    AtomPlayer* p = criAtomExPlayer_Create(nullptr, nullptr, 0);
    criAtomExPlayer_SetFile(p, nullptr, "tone");
    criAtomExPlayer_Start(p);
    EXPECT_EQ(atomPlayerGetStatus(p), 0);
    atomPlayerStop(p);
    criAtomExPlayer_Destroy(p);
    // Stops the layer within the loop, because the project is loaded when the layer starts and the
    // next case has to load its own.
    atomLayerStop();
  }
}

// The core's rules, on a fake engine ---------------------------------------------------------------

class XactCoreRulesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(qvtest::writeSoundArchive(data_)); }
  // The timeout is shared by all cores in the process, so a test that shortens it would otherwise
  // change the tests after it.
  void TearDown() override { XactCore::SetReadyTimeoutMicros(5000000); }

  // A core whose streaming banks have reported ready.
  std::unique_ptr<XactCore> readyCore() {
    // One Update is enough, as the fake reports its streaming banks ready by default. The calls
    // made up to then are dropped, so a test sees just those it causes itself.
    auto core = std::make_unique<XactCore>();
    EXPECT_EQ(core->Init(), 0);
    core->Update();
    EXPECT_TRUE(core->IsReady());
    qvtest::fakeSoundEngine().takeCalls();
    return core;
  }

  qvtest::FakeSoundEngineScope engine_;
  qvtest::TempDataFolder data_;
};

TEST_F(XactCoreRulesTest, StatusFollowsTheCueState) {
  auto core = readyCore();
  struct Case {
    uint32_t state;
    int32_t status;
  };
  const Case cases[] = {
      {kCueCreated, 0},  {kCuePreparing, 1}, {kCuePrepared, 1},          {kCuePlaying, 2},
      {kCueStopping, 2}, {kCueStopped, 0},   {kCuePaused | kCuePlaying, 2}, {kCuePaused, 2},
  };
  XactCueRecord record;
  core->SetFile(&record, "tone");
  core->PlayCue(&record);
  // Each state is set on the existing cue, and Status has to both return the translated value and
  // store it in the record.
  for (const Case& c : cases) {
    qvtest::fakeSoundEngineSetCueStates(c.state);
    EXPECT_EQ(core->Status(&record), c.status) << "state 0x" << std::hex << c.state;
    EXPECT_EQ(record.status, c.status);
  }
  // When the engine cannot tell the cue's state, the status becomes 4, which no cue state in the
  // table above gives.
  qvtest::fakeSoundEngine().cueStateFails = true;
  EXPECT_EQ(core->Status(&record), 4);
  qvtest::fakeSoundEngine().cueStateFails = false;
  core->Stop(&record, false);
  EXPECT_EQ(core->Status(&record), 0);  // no cue
  XactCueRecord missing;
  core->SetFile(&missing, "no_such_cue");
  core->PlayCue(&missing);
  EXPECT_EQ(missing.cue, nullptr);
  EXPECT_EQ(core->Status(&missing), 0);
}

// Vol is (20 log10 v + 96) / 96. Half volume is -6.02 dB, so 89.98 / 96 = 0.93729. A volume of
// 1e-5 is -100 dB and gives -4 / 96 = -0.0417, so the result is not cut off at 0. Zero has no
// logarithm and is mapped to 0 directly.
TEST_F(XactCoreRulesTest, VolMapsThePlayerVolumeToDecibelsAboveMinus96) {
  auto core = readyCore();
  XactCueRecord record;
  core->SetFile(&record, "tone");
  core->PlayCue(&record);
  const float volumes[] = {1.0f, 0.5f, 0.0f, 1.0e-5f};
  const float expected[] = {1.0f, 0.93729f, 0.0f, -0.0417f};
  // Drops what the start of the cue may have set, so that the four calls below leave exactly four
  // values.
  qvtest::fakeSoundEngine().volumes.clear();
  for (float v : volumes) {
    record.volume = v;
    core->SetCueVolume(&record);
  }
  const std::vector<float> seen = qvtest::fakeSoundEngine().volumes;
  ASSERT_EQ(seen.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(seen[i], expected[i], 1e-3) << "volume " << volumes[i];
}

TEST_F(XactCoreRulesTest, RequestsBeforeTheStreamingBanksAreReadyWaitAndRunInOrder) {
  // Holds the streaming banks back before Init, so the core finds them unready from its first
  // Update on.
  qvtest::fakeSoundEngine().prepareStreams = false;
  XactCore core;
  ASSERT_EQ(core.Init(), 0);
  core.Update();
  EXPECT_FALSE(core.IsReady());
  XactCueRecord a, b;
  core.SetFile(&a, "tone");  // lookups answer at once
  core.SetFile(&b, "/BGM/music.wav");
  EXPECT_NE(a.cueIndex, kXactNoCue);
  core.PlayCue(&a);
  core.PlayCue(&b);
  core.Pause(&b, 1);
  core.Stop(&a, true);
  EXPECT_EQ(core.Status(&b), 1) << "a held start reports preparing";
  EXPECT_FALSE(qvtest::fakeSoundEngine().called("play SE/tone"));

  // The frame in which the banks become ready runs every held request, in the order they came.
  qvtest::fakeSoundEngine().takeCalls();
  qvtest::fakeSoundEngine().prepareStreams = true;
  core.Update();
  EXPECT_TRUE(core.IsReady());
  const std::vector<std::string> calls = qvtest::fakeSoundEngine().takeCalls();
  std::vector<std::string> plays;
  // Leaves out the variable and 3D calls that go along with a start, so the comparison covers the
  // order of the requests alone.
  for (const std::string& c : calls)
    if (c.rfind("var", 0) != 0 && c.rfind("3d", 0) != 0) plays.push_back(c);
  // The start of "tone" is not dropped although its stop was already waiting: both reach the
  // engine, with the other cue's calls between them.
  EXPECT_EQ(plays, (std::vector<std::string>{"play SE/tone", "play BGM/music", "pause BGM/music 1",
                                             "stop SE/tone now"}));
  // And requests of later frames run at once.
  core.PlayCue(&a);
  EXPECT_TRUE(qvtest::fakeSoundEngine().called("play SE/tone"));
}

TEST_F(XactCoreRulesTest, BanksThatNeverReportReadyStopHoldingRequestsAfterATimeout) {
  // Set up before Init so that the core measures its whole wait on the fake clock.
  qvtest::FakeClock clock;
  qvtest::fakeSoundEngine().prepareStreams = false;
  XactCore::SetReadyTimeoutMicros(2000000);
  XactCore core;
  ASSERT_EQ(core.Init(), 0);
  XactCueRecord a;
  core.SetFile(&a, "tone");
  core.PlayCue(&a);
  // 1 s is within the limit of 2 s, so the core goes on holding. The next step makes it 2.5 s, and
  // the following Update gives up waiting.
  clock.advanceMillis(1000);
  core.Update();
  EXPECT_FALSE(core.IsReady());
  // Captured from here on, so the warning has to come from the Update that passes the limit.
  qvtest::LogCapture log;
  clock.advanceMillis(1500);
  core.Update();
  EXPECT_TRUE(core.IsReady());
  EXPECT_TRUE(log.contains("reported ready in time", qv::LogLevel::Warn));
  // The held start runs even though the streaming banks never reported ready.
  EXPECT_TRUE(qvtest::fakeSoundEngine().called("play SE/tone"));
}

TEST_F(XactCoreRulesTest, AnOutputChangeOpensTheEngineAgainAndRestartsWhatSounded) {
  auto core = readyCore();
  XactCueRecord a;
  core->SetFile(&a, "/BGM/music.wav");
  core->PlayCue(&a);
  core->GlobalMute(1);
  ASSERT_EQ(qvtest::fakeSoundEngine().created, 1);
  // Clears the first engine's calls, so the mute and the start found below must have been made
  // again on the second one.
  qvtest::fakeSoundEngine().takeCalls();
  // Only notes the change; the engine is opened again inside the next Update.
  platform::audio::noteOutputChanged();
  core->Update();  // re-opens
  core->Update();  // the new banks report ready
  EXPECT_TRUE(core->IsInitialised());
  EXPECT_EQ(qvtest::fakeSoundEngine().created, 2);
  EXPECT_TRUE(qvtest::fakeSoundEngine().called("category Global 0")) << "the mute carries over";
  EXPECT_TRUE(qvtest::fakeSoundEngine().called("play BGM/music"));
  // The record the caller already holds is valid on the new engine, so the caller has nothing to
  // start again.
  EXPECT_EQ(core->Status(&a), 2);
}

TEST_F(XactCoreRulesTest, ACoreThatDidNotStartCountsEverySoundAsThereAndIgnoresRequests) {
  qvtest::fakeSoundEngine().failInitialize = true;
  XactCore core;
  EXPECT_LT(core.Init(), 0);
  EXPECT_FALSE(core.IsInitialised());
  EXPECT_TRUE(core.CueExists("tone")) << "a silent core counts every sound file as there";
  EXPECT_TRUE(core.CueExists("/BGM/none_such.at9"));
  XactCueRecord a;
  // A value that a Status call on a cueless record would replace with 0 on a running core, chosen
  // to show that here it is left alone.
  a.status = 2;
  EXPECT_EQ(core.SetFile(&a, "tone"), kXactNoCue);
  core.PlayCue(&a);
  core.GlobalMute(1);
  EXPECT_EQ(core.Status(&a), 2) << "the stored status stays";
  // Not even the mute may reach an engine that failed to initialize.
  EXPECT_TRUE(qvtest::fakeSoundEngine().takeCalls().empty());
}

// Muting sets the volume of the Global category to 0 and unmuting sets it back to 1, with one
// engine call each.
TEST_F(XactCoreRulesTest, GlobalMuteSetsTheGlobalCategory) {
  auto core = readyCore();
  core->GlobalMute(1);
  core->GlobalMute(0);
  EXPECT_EQ(qvtest::fakeSoundEngine().takeCalls(),
            (std::vector<std::string>{"category Global 0", "category Global 1"}));
}

}  // namespace
