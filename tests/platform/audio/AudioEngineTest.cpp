/*
 * Drives the sound engine through its whole set-up, from a settings image built in memory to
 * speaker levels for a placed source, and checks what callers get when no engine can run. The
 * set-up has an order: initialize comes first, then the mix format and the speed of sound are
 * read, because init3d takes both. The remaining tests cover the plain PCM stream, which works
 * without an engine, and the process-wide count of output changes. The PCM test plays in real
 * time, so it waits on the clock.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "XactWriter.h"
#include "platform/audio/Audio.h"
#include "platform/os/Clock.h"

namespace {

using namespace platform::audio;

// The one public variable is what the engine test reads back and passes to init3d. Its value,
// 343.5, has an exact float form and lies inside the stated range of 0 to 1000000.
std::vector<uint8_t> settings() {
  qvtools::XgsDocument doc;
  doc.categories = {{"Global"}};
  doc.variables = {{"SpeedOfSound", qvtools::kXactVarPublic, 343.5f, 0.0f, 1000000.0f}};
  return qvtools::writeXgs(doc);
}

// Sums of the output matrix per destination channel for a source at `position`.
std::pair<float, float> leftRight(SoundEngine& engine, float x, float z) {
  Listener3d listener;
  Emitter3d emitter;
  emitter.channelCount = 2;
  emitter.position = {x, 0.0f, z};
  Dsp3d dsp;
  dsp.dstChannels = 2;
  EXPECT_TRUE(engine.calculate3d(listener, emitter, dsp));
  float left = 0, right = 0;
  for (uint32_t s = 0; s < dsp.srcChannels; ++s) {
    // The matrix holds one row per destination channel, so an entry is at destination *
    // srcChannels + source. With two source channels, left is entries 0 and 1 and right is entries
    // 2 and 3.
    left += dsp.matrix[0 * dsp.srcChannels + s];
    right += dsp.matrix[1 * dsp.srcChannels + s];
  }
  return {left, right};
}

TEST(AudioEngine, PositionsComeFromTheSpeakerCalculation) {
  std::unique_ptr<SoundEngine> engine = createSoundEngine(Backend::Faudio);
  const std::vector<uint8_t> gs = settings();
  EngineParams params;
  // The parameters hold a bare pointer, so the bytes need a named vector that stays alive during
  // the call.
  params.settings = gs.data();
  params.settingsSize = static_cast<uint32_t>(gs.size());
  ASSERT_TRUE(engine->initialize(params));
  MixFormat mix;
  ASSERT_TRUE(engine->mixFormat(mix));
  float speed = 0;
  ASSERT_TRUE(engine->globalVariable("SpeedOfSound", speed));
  EXPECT_FLOAT_EQ(speed, 343.5f);
  ASSERT_TRUE(engine->init3d(mix.channelMask, speed));

  // The listener faces +z with +y up, so +x is to its right.
  const auto [rightL, rightR] = leftRight(*engine, 10.0f, 0.0f);
  // The added 0.1 rules out silence: with both sides at zero, the factor of two alone would not
  // show that anything was heard.
  EXPECT_GT(rightR, 2.0f * rightL + 0.1f);
  const auto [leftL, leftR] = leftRight(*engine, -10.0f, 0.0f);
  EXPECT_GT(leftL, 2.0f * leftR + 0.1f);
  const auto [frontL, frontR] = leftRight(*engine, 0.0f, 10.0f);
  EXPECT_NEAR(frontL, frontR, 1e-4);

  Listener3d listener;
  Emitter3d tooWide;
  // Nine channels are more than the calculation takes. It must answer false and not write a matrix
  // of that width.
  tooWide.channelCount = 9;
  Dsp3d dsp;
  EXPECT_FALSE(engine->calculate3d(listener, tooWide, dsp));
  engine->shutDown();
}

TEST(AudioEngine, TheNullBackendOpensNothingAndSaysSoOnce) {
  qvtest::LogCapture log;
  std::unique_ptr<SoundEngine> engine = createSoundEngine(Backend::Null);
  EXPECT_EQ(engine->rendererCount(), 0);
  EXPECT_FALSE(engine->initialize(EngineParams{}));
  // One warning covers both calls above, so asking for the renderer count must not add a second.
  EXPECT_EQ(log.count(qv::LogLevel::Warn), 1u);
  EXPECT_EQ(engine->createSoundBank(nullptr, 0), nullptr);
  EXPECT_EQ(engine->playCue(nullptr, 0), nullptr);
  uint32_t state = 0;
  EXPECT_FALSE(engine->cueState(nullptr, state));
}

TEST(AudioEngine, AMachineWithoutAnAudioDriverGetsOneLineAndNoEngine) {
  const char* saved = std::getenv("SDL_AUDIODRIVER");
  // The value is copied because the pointer from getenv may no longer be valid after setenv
  // changes the variable.
  const std::string previous = saved != nullptr ? saved : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  {
    // The inner block destroys the engine and the stream while the bad driver name is still set;
    // the variable is put back only afterwards.
    qvtest::LogCapture log;
    std::unique_ptr<SoundEngine> engine = createSoundEngine(Backend::Faudio);
    const std::vector<uint8_t> gs = settings();
    EngineParams params;
    params.settings = gs.data();
    params.settingsSize = static_cast<uint32_t>(gs.size());
    EXPECT_EQ(engine->rendererCount(), 0);
    EXPECT_FALSE(engine->initialize(params));
    EXPECT_EQ(log.count(qv::LogLevel::Warn), 1u);
    EXPECT_TRUE(log.contains("no audio output", qv::LogLevel::Warn));
    PcmStream stream;
    EXPECT_FALSE(stream.open(48000, 2));
  }
  // A variable that was unset and one that was set but empty both end up unset.
  if (previous.empty())
    unsetenv("SDL_AUDIODRIVER");
  else
    setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
}

TEST(AudioEngine, APlainPcmStreamDrainsThroughTheDevice) {
  PcmStream stream;
  // Zero channels and a rate of 10 Hz are both refused, and the same stream object can still be
  // opened afterwards.
  EXPECT_FALSE(stream.open(48000, 0));
  EXPECT_FALSE(stream.open(10, 2));
  ASSERT_TRUE(stream.open(48000, 2));
  // 4800 frames at 48000 Hz last 100 ms. With two channels the vector holds 9600 values, while
  // queue and queuedFrames count frames.
  std::vector<int16_t> tone = qvtools::sineTone(440.0f, 0.5f, 48000, 4800, 2);
  stream.pause(true);
  ASSERT_TRUE(stream.queue(tone.data(), 4800));
  EXPECT_EQ(stream.queuedFrames(), 4800u);
  // The 150 ms wait is longer than the 100 ms of sound, so a stream that ignored the pause would
  // have run dry by now.
  platform::os::sleepMicros(150000);
  EXPECT_EQ(stream.queuedFrames(), 4800u) << "a paused stream keeps its samples";
  stream.pause(false);
  // The limit of 3 seconds keeps a device that stops taking samples from hanging the test; the
  // check below then fails instead.
  const uint64_t limit = platform::os::monotonicMicros() + 3000000;
  while (stream.queuedFrames() > 0 && platform::os::monotonicMicros() < limit) platform::os::sleepMicros(10000);
  EXPECT_EQ(stream.queuedFrames(), 0u);
  stream.close();
  EXPECT_FALSE(stream.queue(tone.data(), 10));
}

TEST(AudioEngine, AnOutputChangeIsCounted) {
  // The counter belongs to the whole process and other tests may have moved it, so only the
  // difference is checked.
  const uint32_t before = outputGeneration();
  noteOutputChanged();
  EXPECT_EQ(outputGeneration(), before + 1);
}

}  // namespace
