// End to end through the real sound engine: SDL's "disk" driver writes the mixed output to a file,
// which the test reads back to check what was heard.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ScopedEnv.h"
#include "SoundProjectFixture.h"
#include "TempDir.h"
#include "middleware/sound/Atom3d.h"
#include "middleware/sound/AtomLayer.h"
#include "platform/os/Clock.h"
#include "platform/os/File.h"

namespace {

struct Level {
  float left;
  float right;
};

// RMS per channel in windows of `window` frames of interleaved float samples.
std::vector<Level> levels(const std::vector<uint8_t>& raw, uint32_t channels, uint32_t window) {
  std::vector<Level> out;
  const size_t frames = raw.size() / (4 * channels);
  const auto* s = reinterpret_cast<const float*>(raw.data());
  for (size_t start = 0; start + window <= frames; start += window) {
    double l = 0, r = 0;
    for (size_t i = start; i < start + window; ++i) {
      l += double(s[i * channels]) * s[i * channels];
      r += double(s[i * channels + 1]) * s[i * channels + 1];
    }
    out.push_back({static_cast<float>(std::sqrt(l / window)), static_cast<float>(std::sqrt(r / window))});
  }
  return out;
}

// The first window at or after `from` where `match` holds, or -1.
int find(const std::vector<Level>& w, int from, const std::function<bool(const Level&)>& match) {
  for (int i = std::max(from, 0); i < static_cast<int>(w.size()); ++i)
    if (match(w[static_cast<size_t>(i)])) return i;
  return -1;
}

bool near(float value, float expected) { return std::fabs(value - expected) < 0.1f * expected; }

// Runs the middleware's frame steps for a while, as the game's frames would.
void frames(int milliseconds) {
  const uint64_t end = platform::os::monotonicMicros() + uint64_t(milliseconds) * 1000;
  while (platform::os::monotonicMicros() < end) {
    atomExecuteMain();
    platform::os::sleepMicros(10000);
  }
}

TEST(SoundOutput, ACueByNameSoundsAtItsLevelFollowsVolAndPositionAndStops) {
  qvtest::TempDir tmp;
  const std::string output = tmp.file("mix.raw");
  // A later test in the same process must not write its sound into this test's file.
  const qvtest::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  const qvtest::ScopedEnv file("SDL_DISKAUDIOFILE", output.c_str());
  qvtest::TempDataFolder data;
  ASSERT_TRUE(qvtest::writeSoundArchive(data));

  ASSERT_TRUE(atomLayerStart());
  XactCore* core = XactCore::Instance();
  ASSERT_NE(core, nullptr);
  ASSERT_TRUE(core->IsInitialised());
  platform::audio::MixFormat mix;
  ASSERT_TRUE(core->engine()->mixFormat(mix));
  ASSERT_GE(mix.channels, 2u);
  for (int i = 0; i < 300 && !core->IsReady(); ++i) frames(10);
  ASSERT_TRUE(core->IsReady());

  AtomPlayer* player = criAtomExPlayer_Create(nullptr, nullptr, 0);
  ASSERT_NE(player, nullptr);
  criAtomExPlayer_SetFile(player, nullptr, "/SE/tone_long.wav");
  ASSERT_NE(player->xact.cueIndex, kXactNoCue);
  atomPlayerSetWord32(player, 1.0f);
  criAtomExPlayer_Start(player);
  frames(400);
  EXPECT_EQ(atomPlayerGetStatus(player), kAtomStatusPlaying);
  atomPlayerSetWord32(player, 0.5f);
  atomPlayerUpdateVolume(player);
  frames(400);
  atomPlayerSetWord32(player, 0.0f);
  atomPlayerUpdateVolume(player);
  frames(400);
  // Back to full volume, placed to the listener's right.
  Atom3dListener* listener = atom3dListenerCreate();
  Atom3dSource* source = atom3dSourceCreate();
  source->position = {10.0f, 0.0f, 0.0f};
  atomPlayerSet3d(player, listener, source);
  atomPlayerSetWord32(player, 1.0f);
  atom3dListenerUpdate(listener);
  atom3dSourceUpdate(source);
  atomPlayerUpdateVolume(player);
  frames(400);
  atomPlayerStop(player);
  frames(400);
  criAtomExPlayer_Destroy(player);
  atom3dSourceDestroy(source);
  atom3dListenerDestroy(listener);
  atomLayerStop();  // closes the device, so the driver has written everything

  std::vector<uint8_t> raw;
  ASSERT_TRUE(platform::os::readWholeFile(output, raw));
  const std::vector<Level> w = levels(raw, mix.channels, mix.sampleRate / 50);
  ASSERT_GT(w.size(), 50u);
  const float full = 0.5f / std::sqrt(2.0f);  // the tone's amplitude is half of full scale
  const int loud = find(w, 0, [&](const Level& l) { return near(l.left, full) && near(l.right, full); });
  ASSERT_GE(loud, 0) << "the tone never reached its level";
  // "Vol" = (20 log10 0.5 + 96) / 96 lowers it by 6 dB, to half.
  const int half = find(w, loud, [&](const Level& l) { return near(l.left, full / 2) && near(l.right, full / 2); });
  ASSERT_GT(half, loud);
  const int quiet = find(w, half, [](const Level& l) { return l.left < 0.002f && l.right < 0.002f; });
  ASSERT_GT(quiet, half);
  const int placed = find(w, quiet, [](const Level& l) { return l.right > 0.1f; });
  ASSERT_GT(placed, quiet);
  EXPECT_GT(w[static_cast<size_t>(placed) + 3].right, 2.0f * w[static_cast<size_t>(placed) + 3].left)
      << "a source to the right is louder in the right channel";
  const int stopped = find(w, placed, [](const Level& l) { return l.left < 0.002f && l.right < 0.002f; });
  ASSERT_GT(stopped, placed);
  for (size_t i = static_cast<size_t>(stopped); i < w.size(); ++i)
    ASSERT_LT(std::max(w[i].left, w[i].right), 0.002f) << "sound after the stop, window " << i;
}

}  // namespace
