// Character voices on a recording sound port: a speaker's looping voice is held until ready, its loop
// ended once, the mouth moves while it plays, and the speaker alone releases the player; the message
// window's record of it never acts on a player the speaker has let go.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "EventTestKit.h"
#include "FakeEventSound.h"
#include "LogCapture.h"
#include "SampleEvent.h"
#include "SoundTableWriter.h"
#include "TempDataFolder.h"
#include "game/event/AdvCharaManage.h"
#include "game/event/AdvManage.h"
#include "middleware/fileload/FileLoadManager.h"
#include "platform/os/Clock.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/util/Random.h"

namespace {

// The voice folder follows the voice language; the rest of the path does not.
constexpr const char* kVoice2 = "/EVENT/00000002.at9";
constexpr const char* kLip2 = "/EVENT/lip/00000002.lip";

class EventVoice : public eventtest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    frameRateSetSource([] { return 60.0f; });
    // Draws alternate 1, 2, 0 ...: the flap's coin comes up both ways.
    randSetSource([](void* n) { return (*static_cast<uint32_t*>(n))++ % 3 + 1; }, &draw_);
    sound_ = std::make_unique<qvtest::FakeEventSound>();
    task_ = advCharaManageCreate(nullptr, 0, 0);
    ASSERT_NE(task_, nullptr);
    manager_ = static_cast<AdvCharaManageWork*>(advTaskWork(task_));
    ASSERT_NE(manager_, nullptr);
  }
  void TearDown() override {
    frameRateSetSource(nullptr);
    randSetSource(nullptr, nullptr);
    sound_.reset();
    EventTest::TearDown();
  }
  // A call that starts with `head` and contains `rest` (after the voice folder).
  bool saw(const std::string& head, const std::string& rest) const {
    for (const std::string& c : sound_->calls)
      if (c.rfind(head, 0) == 0 && c.find(rest) != std::string::npos) return true;
    return false;
  }
  int count(const std::string& call) const {
    return static_cast<int>(std::count(sound_->calls.begin(), sound_->calls.end(), call));
  }
  // An MA speaker whose voice 2 plays on slot 1 and is recorded in message-window record 0.
  AdvCharacter* speaking(mmPlayHandle** handle) {
    AdvCharacter* c = advCharaCreate(manager_, kAdvCharaMa, 1, 3, 0);
    EXPECT_NE(c, nullptr);
    bool owned = false, started = false;
    *handle = advCharaVoicePlay(c, 2, 1, &owned, &started);
    EXPECT_NE(*handle, nullptr);
    EXPECT_TRUE(owned);
    EXPECT_TRUE(started);
    slots_[0] = AdvTalkVoice{1, 1, *handle, 1};
    return c;
  }

  // The same with voice 2's lip file holding `lip`: the voice waits for the file, then speaks (state 4).
  AdvCharacter* speakingWithLip(const std::string& lip, qvtest::TempDataFolder& data, mmPlayHandle** handle) {
    const std::vector<uint8_t> bytes = qvtest::bytesOf(lip);
    EXPECT_TRUE(data.writePack("data/SOUND", {{"VOICE/EVENT/lip/00000002.lip", bytes}, {"VOICE_EN/EVENT/lip/00000002.lip", bytes}}));
    EXPECT_TRUE(fsoInit(nullptr, 0));
    EXPECT_TRUE(fsoBindArchive(kFsoVolumeSound, "app0:/data/SOUND.CPK", 0, 0, 0));
    AdvCharacter* c = speaking(handle);
    EXPECT_NE(c->maLip.clip.request, nullptr) << "the lip file is asked for with the voice";
    sound_->player(*handle).ready = true;
    advCharaMaLipStep(c);
    EXPECT_EQ(c->maLip.state, 2) << "the voice waits for its lip file";
    const uint64_t limit = platform::os::monotonicMicros() + 10'000'000;
    while (c->maLip.clip.request != nullptr && platform::os::monotonicMicros() < limit) {
      fsoUpdate();
      platform::os::sleepMicros(200);
    }
    EXPECT_NE(c->maLip.clip.data, nullptr);
    advCharaMaLipStep(c);
    EXPECT_EQ(c->maLip.state, 4);
    EXPECT_EQ(count("endLoop 1 0"), 1);
    return c->maLip.clip.data != nullptr && c->maLip.state == 4 ? c : nullptr;
  }

  uint32_t draw_ = 0;
  std::unique_ptr<qvtest::FakeEventSound> sound_;
  PruvTask* task_ = nullptr;
  AdvCharaManageWork* manager_ = nullptr;
  AdvTalkVoice slots_[kAdvVoiceSlots] = {{-1, -1, nullptr, 0}, {-1, -1, nullptr, 0}, {-1, -1, nullptr, 0},
                                          {-1, -1, nullptr, 0}};
};

TEST_F(EventVoice, AnMaSpeakerHoldsItsVoiceUntilReadyFlapsWhileItPlaysAndReleasesItOnce) {
  mmPlayHandle* h = nullptr;
  AdvCharacter* c = speaking(&h);
  EXPECT_TRUE(saw("voiceLoop ", std::string(kVoice2) + " 1"));
  for (int i = 0; i < 3; ++i) advCharaMaLipStep(c);
  EXPECT_EQ(c->maLip.state, 2) << "waits while the voice prepares";
  EXPECT_EQ(count("endLoop 1 0"), 0);

  sound_->player(h).ready = true;
  advCharaMaLipStep(c);
  EXPECT_EQ(c->maLip.state, 4);
  EXPECT_EQ(count("endLoop 1 0"), 1);
  EXPECT_FALSE(sound_->player(h).held) << "the loop ended: one pass sounds";

  bool open = false, shut = false;
  for (int i = 0; i < 90; ++i) {
    advCharaMaLipStep(c);
    (c->maLip.mouthMotion == 1 ? open : shut) = true;
  }
  EXPECT_TRUE(open && shut) << "the mouth flaps while the voice plays";

  sound_->player(h).playing = false;
  advCharaMaLipStep(c);
  advCharaMaLipStep(c);
  EXPECT_EQ(c->maLip.state, 0);
  EXPECT_EQ(c->maLip.mouthMotion, 0);
  EXPECT_EQ(c->maLip.voice, nullptr);
  EXPECT_EQ(count("release 1"), 1);

  // The player may already sound for another voice: the record must leave it alone.
  const size_t before = sound_->calls.size();
  advVoiceSetPaused(slots_, true, manager_);
  advVoiceStopSlot(slots_, 0, manager_);
  EXPECT_EQ(sound_->calls.size(), before);
  EXPECT_EQ(slots_[0].slot, -1);
}

// With its lip file the MA mouth follows the shapes at the voice's playing time instead of flapping:
// shape A opens the third mouth motion, I the first; the file is freed with the voice.
TEST_F(EventVoice, AnMaSpeakerWithALipFileShowsItsShapesAndWaitsForTheFile) {
  qvtools::LipSyncDocument doc;
  doc.title = "voice 2";
  doc.speaker = "speaker";
  for (int i = 0; i < 30; ++i) doc.frames.push_back({qvtools::LipShape::A, 900, {}});
  for (int i = 0; i < 30; ++i) doc.frames.push_back({qvtools::LipShape::I, 600, {}});
  qvtest::TempDataFolder data;
  mmPlayHandle* h = nullptr;
  AdvCharacter* c = speakingWithLip(qvtools::writeLipSync(doc), data, &h);
  ASSERT_NE(c, nullptr);

  advCharaMaLipStep(c);
  EXPECT_EQ(c->maLip.shape, 0);
  EXPECT_EQ(c->maLip.mouthMotion, 3) << "shape A: the third mouth motion";
  sound_->player(h).timeMs = 600;  // frame 42
  for (int i = 0; i < 20; ++i) {
    advCharaMaLipStep(c);
    EXPECT_EQ(c->maLip.mouthMotion, 1) << "shape I: the first mouth motion, and no flap";
  }
  sound_->player(h).playing = false;
  advCharaMaLipStep(c);
  advCharaMaLipStep(c);
  EXPECT_EQ(c->maLip.state, 0);
  EXPECT_EQ(c->maLip.mouthMotion, 0);
  EXPECT_EQ(c->maLip.clip.data, nullptr);
  EXPECT_EQ(c->maLip.clip.text, nullptr);
  EXPECT_EQ(count("release 1"), 1);
  fsoTerm();
}

// The sample's voice 2: over its length the MA speaker's mouth takes every mouth motion, shut
// between syllables, and changes many times; each change is logged, so a run can wait on it.
TEST_F(EventVoice, TheSampleVoiceMovesAnMaSpeakersMouthThroughEveryShape) {
  qvtest::TempDataFolder data;
  mmPlayHandle* h = nullptr;
  AdvCharacter* c = speakingWithLip(qvtools::sampleEventVoiceLip(), data, &h);
  ASSERT_NE(c, nullptr);
  qvtest::LogCapture log;
  std::set<int32_t> motions;
  int changes = 0;
  int32_t last = c->maLip.mouthMotion;
  for (int64_t ms = 0; ms <= qvtools::kSampleEventVoiceSeconds * 1000; ms += 17) {
    sound_->player(h).timeMs = ms;
    advCharaMaLipStep(c);
    motions.insert(c->maLip.mouthMotion);
    changes += c->maLip.mouthMotion != last;
    last = c->maLip.mouthMotion;
  }
  EXPECT_EQ(motions, (std::set<int32_t>{0, 1, 2, 3}));
  EXPECT_GE(changes, 10);
  EXPECT_EQ(c->maLip.mouthMotion, 0) << "shut at the end";
  std::vector<std::string> told;
  const std::string head = "events: character " + std::to_string(c->id) + " mouth motion ";
  for (const std::string& line : log.lines())
    if (line.find(head) != std::string::npos) told.push_back(line.substr(line.find(head) + head.size()));
  EXPECT_EQ(static_cast<int>(told.size()), changes) << "every change is told, and only a change";
  ASSERT_GE(told.size(), 2u);
  EXPECT_EQ(told[0], "3") << "the long open vowel first";
  EXPECT_EQ(told[1], "0") << "then the long rest";
  advCharaMaVoiceStop(c);
  fsoTerm();
}

TEST_F(EventVoice, StoppingTheLineStopsTheSpeakerThroughItsMouth) {
  mmPlayHandle* h = nullptr;
  AdvCharacter* c = speaking(&h);
  sound_->player(h).ready = true;
  advCharaMaLipStep(c);
  advVoiceSetPaused(slots_, true, manager_);
  EXPECT_TRUE(sound_->player(h).paused) << "held by its speaker, so the record may pause it";
  advVoiceStopSlot(slots_, 0, manager_);
  EXPECT_EQ(count("release 1"), 1);
  EXPECT_EQ(c->maLip.voice, nullptr);
  EXPECT_EQ(c->maLip.state, 0);
  EXPECT_EQ(slots_[0].handle, nullptr);
  advCharaMaVoiceStop(c);
  EXPECT_EQ(count("release 1"), 1) << "released once";
}

TEST_F(EventVoice, EachKindStartsItsOwnVoice) {
  AdvCharacter* picture = advCharaCreate(manager_, kAdvCharaPicture, 1, 0, 0);
  AdvCharacter* portrait = advCharaCreate(manager_, kAdvCharaPortrait, 2, 1, 0);
  AdvCharacter* model = advCharaCreate(manager_, kAdvCharaModel, 3, 1, 0);
  AdvCharacter* ma = advCharaCreate(manager_, kAdvCharaMa, 4, 3, 0);
  ASSERT_TRUE(picture && portrait && model && ma);
  bool owned = true, started = false;

  EXPECT_NE(advCharaVoicePlay(picture, 2, 0, &owned, &started), nullptr);
  EXPECT_TRUE(started);
  EXPECT_FALSE(owned) << "a plain voice belongs to the message window";
  EXPECT_TRUE(saw("voice ", std::string(kVoice2) + " 0"));

  EXPECT_EQ(advCharaVoicePlay(model, 2, 1, &owned, &started), nullptr);
  EXPECT_FALSE(started) << "a model's clip voice is recorded nowhere";
  EXPECT_TRUE(saw("clip ", std::string(kVoice2) + " ") && saw("clip ", std::string(kLip2) + " 1"));

  mmPlayHandle* h = advCharaVoicePlay(portrait, 2, 2, &owned, &started);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(owned && started);
  EXPECT_EQ(portrait->mp.work.lip.voice.state, 2);
  EXPECT_EQ(advCharaSpeakerVoice(portrait), h);
  // A second voice replaces the first, which its speaker releases.
  mmPlayHandle* h2 = advCharaVoicePlay(portrait, 2, 2, &owned, &started);
  EXPECT_NE(h2, h);
  EXPECT_TRUE(sound_->player(h).released);
  advMpVoiceStop(&portrait->mp.work);
  EXPECT_TRUE(sound_->player(h2).released);
  EXPECT_EQ(portrait->mp.work.lip.voice.state, 0);

  sound_->movieExists = false;  // no voice files
  const size_t before = sound_->calls.size();
  EXPECT_EQ(advCharaVoicePlay(ma, 2, 3, &owned, &started), nullptr);
  EXPECT_FALSE(started);
  EXPECT_FALSE(advMpPlayVoice(&portrait->mp.work.lip, 2, 3, 1));
  EXPECT_EQ(sound_->calls.size(), before) << "a missing voice plays nothing";
  EXPECT_EQ(ma->maLip.state, 0);
}

}  // namespace
