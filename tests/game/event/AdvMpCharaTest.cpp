// Portrait event characters over the real file manager and texture pool (headless GL, a game archive
// written by the pack writer): a face file that builds no face ends the character and lets the next
// one start, an expression set before the face is ready shows once it is set up, and the clip-driven
// mouth follows its clip's samples while the voice plays.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "../../graphics/device/DeviceFixture.h"
#include "EventTestKit.h"
#include "FakeDb.h"
#include "FakeEventSound.h"
#include "PortraitFaceWriter.h"
#include "TempDataFolder.h"
#include "database/tables/DbTableDefs.h"
#include "game/event/AdvCharaManage.h"
#include "game/event/AdvManage.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "platform/os/Clock.h"
#include "portrait/control/MpControl.h"
#include "portrait/core/MpCore.h"
#include "portrait/face/MpFace.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

constexpr uint32_t kMpGoodFace = 10;    // expression records of group 1
constexpr uint32_t kMpBrokenFace = 20;  // a texture, and a face file that is no face
constexpr uint32_t kMpUnpreparedFace = 30;  // a face whose preparation fails (a radius of 0)
constexpr const char* kMpClipPath = "/EVENT/MP/0010/lip.clip";

uint64_t g_mpClockUs = 0;
uint64_t mpTestClock() { return g_mpClockUs; }

// Clip data: the rate at byte 28 and the sample count at byte 40 (big-endian), samples from 44; each
// sample's bits 0..1 are the mouth shape and the byte / 255 its loudness.
std::vector<uint8_t> mpClipBytes(uint32_t rate, const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> out(44, 0);
  auto put = [&out](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  put(28, rate);
  put(40, static_cast<uint32_t>(samples.size()));
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}

class EventPortrait : public eventtest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    if (HasFatalFailure()) return;
    frameRateSetSource([] { return 60.0f; });
    // Faces are built and run without the device's drawing: the runtime opens before it.
    ASSERT_FALSE(mpWorkSystemIsOpen());
    ASSERT_TRUE(mpWorkSystemInit());
    g_mpClockUs = 7'000'000'000ull;
    mpWorkSetClock(mpTestClock);
    ASSERT_TRUE(gl_.up());
    ASSERT_TRUE(gptInit(kGptRecordCount, nullptr));

    // Key 3 is off in the file; expression 4 of group 1 turns it on and moves the mouth slots.
    qvtools::PortraitFaceDocument face = qvtools::portraitFaceExample();
    face.parts[2].enabled = 0;
    std::vector<uint8_t> loud;
    for (int i = 0; i < 30; ++i) loud.push_back(0xFC);  // shape A
    for (int i = 0; i < 30; ++i) loud.push_back(0xFD);  // shape I
    qvtools::PortraitFaceDocument flat = qvtools::portraitFaceExample();
    flat.expressions[5].ctrlPoint[0].fx = 0.0f;
    const qvtest::PackFiles files = {
        {"EVENT/MP/0010/tex_all.tid", qvtools::portraitExampleTexture()},
        {"EVENT/MP/0010/face.mpb", qvtools::writePortraitFace(face)},
        {"EVENT/MP/0010/lip.clip", mpClipBytes(30, loud)},
        {"EVENT/MP/0020/tex_all.tid", qvtools::portraitExampleTexture()},
        {"EVENT/MP/0020/face.mpb", qvtest::bytesOf("not a face")},
        {"EVENT/MP/0030/tex_all.tid", qvtools::portraitExampleTexture()},
        {"EVENT/MP/0030/face.mpb", qvtools::writePortraitFace(flat)},
    };
    ASSERT_TRUE(data_.writePack("data/GAME", files));
    ASSERT_TRUE(fsoInit(nullptr, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeGame, "app0:/data/GAME.CPK", 0, 0, 0));

    db_ = std::make_unique<qvtest::FakeDb>();
    qvtools::DbRecordDraft& e = db_->draft(kDbFacePortrait);
    e.set("group", 1, 0).set("key", 4);
    e.setBytes(8, {3, 0});                               // enable key 3
    e.setBytes(24, {5, 0}).setBytes(28, {7, 0}).setBytes(32, {6, 0});  // mouth slots I/E, U/O, A
    ASSERT_TRUE(db_->bind());
    sound_ = std::make_unique<qvtest::FakeEventSound>();
  }
  void TearDown() override {
    sound_.reset();
    db_.reset();
    gptUpdate();
    EXPECT_TRUE(gptTerm());
    fsoTerm();
    gl_.down();
    mpWorkSetClock(nullptr);
    mpWorkSystemTerm();
    frameRateSetSource(nullptr);
    EventTest::TearDown();
  }
  // File completions and finished textures until `done`; false after 10 s (a broken layer, not a slow
  // one). `step` runs once per pass. A pass stands for a frame, so it leaves the loader threads time:
  // at a fifth of a millisecond the record's 600-frame load bound ran out in 120 ms on a busy machine.
  template <typename Step, typename Done>
  bool pump(Step step, Done done) {
    const uint64_t limit = platform::os::monotonicMicros() + 10'000'000;
    while (!done()) {
      if (platform::os::monotonicMicros() > limit) return false;
      gptUpdate();
      fsoUpdate();
      step();
      platform::os::sleepMicros(2000);
    }
    return true;
  }
  // A portrait record loaded to its running state by its own loader; false once the loader reports
  // the end (finished, or released at once when no face was built).
  bool loaded(AdvMpChara& mp, uint32_t faceId) {
    advMpCharaInit(&mp, 880, 880);
    mp.faceId = faceId;
    mp.state = 2;
    int32_t ended = 0;
    EXPECT_TRUE(pump([&] { ended = advMpCharaStep(&mp); },
                     [&] { return ended != 0 || mp.state == kAdvCharaMpRunning; }));
    return ended == 0 && mp.state == kAdvCharaMpRunning;
  }
  static int32_t param(const MpFace* face, int32_t key) {
    int32_t on = -1;
    mpGetParam(face, key, 0, &on);
    return on;
  }

  devicetest::DeviceScope gl_;
  qvtest::TempDataFolder data_;
  std::unique_ptr<qvtest::FakeDb> db_;
  std::unique_ptr<qvtest::FakeEventSound> sound_;
};

// The texture loads, the face file builds nothing: the character ends within the load bound, leaves,
// and the picture made after it starts and settles.
TEST_F(EventPortrait, AFaceThatBuildsNothingEndsTheCharacterAndTheNextStarts) {
  AdvMpChara mp{};
  EXPECT_FALSE(loaded(mp, kMpBrokenFace));
  EXPECT_EQ(mp.state, 0) << "released at once";
  EXPECT_EQ(mp.work.face, nullptr);
  EXPECT_EQ(mp.work.texture, nullptr) << "the texture is released with the portrait";
  EXPECT_EQ(mp.work.motionTable, nullptr);
  advMpCharaRelease(&mp);

  PruvTask* task = advCharaManageCreate(nullptr, 0, 0);
  auto* manager = static_cast<AdvCharaManageWork*>(advTaskWork(task));
  ASSERT_NE(manager, nullptr);
  AdvCharacter* portrait = advCharaCreate(manager, kAdvCharaPortrait, 1, static_cast<int32_t>(kMpBrokenFace), 0);
  AdvCharacter* next = advCharaCreate(manager, kAdvCharaPicture, 2, 0, 0);
  ASSERT_NE(portrait, nullptr);
  ASSERT_NE(next, nullptr);
  advCharaAppear(portrait, 0, 0, 0.0f);
  advCharaAppear(next, 0, 0, 0.0f);
  ASSERT_TRUE(pump([&] { frame(); }, [&] { return next->state == kAdvCharaSettled; }));
  EXPECT_EQ(advCharaFindById(manager, 1), nullptr) << "the portrait left";
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(advCharaManageGetBusy(manager), 0);
  EXPECT_EQ(gtfGetManager()->GetChildCount(task), 1);
  advTaskKill(&task);
}

// A face that is built but cannot be prepared ends the character like one that builds nothing: it is
// released, so nothing ever draws or runs it.
TEST_F(EventPortrait, AFaceThatCannotBePreparedEndsTheCharacter) {
  AdvMpChara mp{};
  EXPECT_FALSE(loaded(mp, kMpUnpreparedFace));
  EXPECT_EQ(mp.state, 0) << "released at once";
  EXPECT_EQ(mp.work.face, nullptr);
  EXPECT_EQ(mp.work.texture, nullptr);
  advMpCharaRelease(&mp);
}

// The expression command before the face exists only stores its key; the set-up applies it: key 3
// on, the face's mouth layers and the lip driver's mouth ids from the record. Key 0 resets them, key 3
// included although the face's keys (0, 2, 3) run past its part count.
TEST_F(EventPortrait, AnExpressionSetBeforeTheFaceIsReadyShowsOnceItIsSetUp) {
  AdvMpChara plain{};
  ASSERT_TRUE(loaded(plain, kMpGoodFace));
  EXPECT_EQ(param(plain.work.face, 3), 0);
  advMpCharaRelease(&plain);

  AdvCharacter c{};
  c.kind = kAdvCharaPortrait;
  AdvMpChara& mp = c.mp;
  advMpCharaInit(&mp, 880, 880);
  mp.faceId = kMpGoodFace;
  mp.state = 2;
  advMpCharaStep(&mp);
  ASSERT_NE(mp.state, kAdvCharaMpRunning);
  EXPECT_EQ(advCharaFace(nullptr, nullptr, &c, 4), 1);
  EXPECT_EQ(mp.expressionKey, 4);
  ASSERT_TRUE(pump([&] { advMpCharaStep(&mp); }, [&] { return mp.state >= kAdvCharaMpRunning; }));
  ASSERT_EQ(mp.state, kAdvCharaMpRunning);
  MpFace* face = mp.work.face;
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(param(face, 3), 1);
  EXPECT_EQ(std::vector<int32_t>(face->clip.layerSlot, face->clip.layerSlot + 3), (std::vector<int32_t>{5, 7, 6}));
  const MpVoiceLip& v = mp.work.lip.voice;
  EXPECT_EQ(std::vector<int32_t>({v.mouthSlot1, v.mouthSlot2, v.mouthSlot3}), (std::vector<int32_t>{5, 7, 6}));

  EXPECT_EQ(advCharaFace(nullptr, nullptr, &c, 0), 1);
  EXPECT_EQ(param(face, 3), 0);
  EXPECT_EQ(std::vector<int32_t>(face->clip.layerSlot, face->clip.layerSlot + 3), (std::vector<int32_t>{5, 6, 7}));
  EXPECT_EQ(std::vector<int32_t>({v.mouthSlot1, v.mouthSlot2, v.mouthSlot3}), (std::vector<int32_t>{5, 6, 7}));
  advMpCharaRelease(&mp);
}

// Lip mode 1: the voice is held until the clip data is there, then the clip drives the mouth layers
// (A on the third, then I on the first) while the voice plays; when both have ended the voice is
// released once and the data freed, and the block is back in mode 0.
TEST_F(EventPortrait, AClipVoiceMovesTheMouthWithItsSamplesAndEndsWithTheVoice) {
  AdvMpChara mp{};
  ASSERT_TRUE(loaded(mp, kMpGoodFace));
  MpFace* face = mp.work.face;
  ASSERT_TRUE(advMpPlayClipVoice(&mp.work, kFsoVolumeGame, kMpClipPath, 2, 1));
  MpClipLip& d = mp.work.lip.clipLip;
  EXPECT_EQ(mp.work.lip.mode, kMpWorkLipClip);
  ASSERT_NE(d.voice, nullptr);
  sound_->player(d.voice).ready = true;
  ASSERT_TRUE(pump([&] { advMpCharaStep(&mp); }, [&] { return d.state == 4; }));
  EXPECT_NE(d.data.block, nullptr);
  EXPECT_EQ(d.started, 1);
  EXPECT_FALSE(sound_->player(d.voice).held) << "the loop ended once the mouth was ready";

  float a = 0.0f, i = 0.0f;
  std::vector<int32_t> states;
  for (int f = 0; f < 200 && d.state == 4; ++f) {
    g_mpClockUs += 16'667;
    advMpCharaStep(&mp);
    const int32_t s = mpGetClipState(face);
    if (states.empty() || states.back() != s) states.push_back(s);
    const float* m = face->clip.lip.mouth;
    if (f < 40) a = std::max(a, m[0]);
    if (f > 70) i = std::max(i, m[1]);
  }
  EXPECT_GT(a, 0.2f) << "shape A opens the mouth in the first second";
  EXPECT_GT(i, 0.2f) << "shape I in the second";
  EXPECT_EQ(states.front(), kMpClipFadingIn);
  EXPECT_NE(std::find(states.begin(), states.end(), kMpClipPlaying), states.end());
  EXPECT_EQ(d.state, 4) << "the voice still plays after the clip";
  mmPlayHandle* voice = d.voice;
  sound_->player(voice).playing = false;
  advMpCharaStep(&mp);
  advMpCharaStep(&mp);
  EXPECT_EQ(d.state, 0);
  EXPECT_TRUE(sound_->player(voice).released);
  EXPECT_EQ(d.voice, nullptr);
  EXPECT_EQ(d.data.block, nullptr);
  EXPECT_EQ(mp.work.lip.mode, kMpWorkLipVoice);

  // Clip data that is not there: the voice plays with the mouth at rest and ends with the voice.
  ASSERT_TRUE(advMpPlayClipVoice(&mp.work, kFsoVolumeGame, "/EVENT/MP/0010/none.clip", 2, 1));
  sound_->player(d.voice).ready = true;
  advMpCharaStep(&mp);
  EXPECT_EQ(d.state, 4);
  EXPECT_EQ(d.started, 0);
  EXPECT_FALSE(mpWorkIsClipActive(face));
  sound_->player(d.voice).playing = false;
  advMpCharaStep(&mp);
  advMpCharaStep(&mp);
  EXPECT_EQ(d.state, 0);
  advMpCharaRelease(&mp);
}

}  // namespace
