// The game's window hooks: the input word windows read from pad port 0, and the system sound ids
// mapped to cues of bank 1.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "FakePad.h"
#include "game/core/GameWindowHooks.h"
#include "runtime/pad/Pad.h"

namespace {

// Each test drives the pad layer frame by frame: pad_ supplies the held buttons, padUpdateAll
// works out presses and repeats from the frame before, and the window callback turns them into
// bits. The fake is a member, so it exists before SetUp and outlives TearDown.
class WindowPad : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(padInit(0, 32)); }
  void TearDown() override { padTerm(); }
  // One frame with these buttons held; the word the windows would read.
  uint32_t frame(uint32_t held) {
    pad_.setButtons(held);
    padUpdateAll(60.0f, 0);
    return gameCoreWindowPadCallback(nullptr);
  }
  qvtest::FakePad pad_;
};

TEST_F(WindowPad, PressesHoldsAndRepeatsBecomeWindowInputBits) {
  const uint32_t decide = padDecideMask, cancel = padCancelMask;
  EXPECT_EQ(frame(0), 0u);
  EXPECT_EQ(frame(decide), 0x10005u);
  EXPECT_EQ(frame(decide), 0u) << "only the first frame of a press decides";
  EXPECT_EQ(frame(0), 0u);
  // 0x10005 from the new decide press joined with 0x2 from button 0x8. The next frame keeps 0x2,
  // since that bit follows the held button and not its press.
  EXPECT_EQ(frame(decide | 0x8), 0x10007u);
  EXPECT_EQ(frame(0x8), 0x2u);
  EXPECT_EQ(frame(cancel), 0x20000u);
  EXPECT_EQ(frame(0x10), 0x8u | 0x100u | 0x4000u) << "up: held, repeat and first press";
  EXPECT_EQ(frame(0x10), 0x8u) << "held, before the repeat starts";
  EXPECT_EQ(frame(0x40), 0x10u | 0x200u | 0x8000u);
  EXPECT_EQ(frame(0x80), 0x1400u);
  EXPECT_EQ(frame(0x20), 0x2800u);
  // Held long enough, up repeats without the first-press bit.
  EXPECT_EQ(frame(0x10), 0x8u | 0x100u | 0x4000u);
  uint32_t bits = 0;
  // Stops at the first frame with the repeat bit. If none came within 40 frames, bits would keep
  // the last word and the check below would fail.
  for (int i = 0; i < 40 && (bits & 0x100u) == 0; ++i) bits = frame(0x10);
  EXPECT_EQ(bits, 0x8u | 0x100u);
}

std::vector<std::pair<int32_t, int32_t>> g_unique, g_simple;

TEST(WindowSound, SystemSoundIdsPlayCuesOfBankOne) {
  GameSystemSoundPlayer player;
  player.playUnique = [](int32_t bank, int32_t cue) {
    g_unique.emplace_back(bank, cue);
    return 1;
  };
  player.playSimple = [](int32_t bank, int32_t cue) {
    g_simple.emplace_back(bank, cue);
    return 2;
  };
  EXPECT_EQ(gameCoreWindowSoundCallback(0, 1), 1) << "the sound layer's restart-or-play (no sound core here)";
  EXPECT_EQ(gameCoreWindowSoundCallback(4, 0), 0) << "the sound layer plays nothing without its core";
  gameCoreSetSystemSoundPlayer(&player);
  // Ten ids go in and eight cues come out, five through playUnique and three through playSimple,
  // so two ids reach neither function.
  for (int32_t id = -1; id <= 8; ++id) gameCoreWindowSoundCallback(id, 0);
  EXPECT_EQ(g_unique, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}}));
  EXPECT_EQ(g_simple, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {1, 7}, {1, 5}}));
  EXPECT_EQ(gameCoreWindowSoundCallback(4, 0), 2);
  gameCoreSetSystemSoundPlayer(nullptr);
  EXPECT_EQ(gameCoreWindowSoundCallback(4, 0), 0) << "back to the sound layer";
  EXPECT_EQ(gameCoreWindowSoundCallback(8, 0), 0) << "ids above 7 play nothing";
}

}  // namespace
