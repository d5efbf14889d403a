// The backdrop behind the command wheel: it plays bank 0 of the shared menu animation, looping, fades
// in over 20 frames and out over 10 before it closes itself; without an animation it stays empty.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "../ssa/SsaFixture.h"
#include "LogCapture.h"
#include "SsaWriter.h"
#include "anim2d/menu/UiMenuDetail.h"
#include "anim2d/ssa/SsaPlayer.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndPass.h"

namespace {

// Both the frame rate source and the update and draw calls take this value, so the two agree;
// SetUp puts it back to 60.
float g_rate = 60.0f;
float rate() { return g_rate; }

class MenuDetail : public ::testing::Test {
 protected:
  void SetUp() override {
    // The heaps must exist before wndInit, which is handed both of them; TearDown therefore
    // releases them last.
    ASSERT_EQ(mlMemory::Setup(4u << 20, 256, 8u << 20, 256), 0);
    const size_t size = wndGetWorkSize();
    // The 64 spare bytes let the block be rounded up to a 64-byte boundary: an address ending in
    // 0x10 moves to 0x40, and since the shift is at most 63, `size` bytes still fit behind it.
    storage_.reset(new uint8_t[size + 64]);
    WndInitParams params;
    params.block = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(storage_.get()) + 63) & ~uintptr_t{63});
    params.size = size;
    params.interfaceHeap = mlGetInterfaceHeap();
    params.resourceHeap = mlGetResourceHeap();
    ASSERT_TRUE(wndInit(params));
    g_rate = 60.0f;
    frameRateSetSource(rate);
    qvtools::SsaWriterDocument doc = ssatest::flatDocument(1, 30);
    // At 60 fps and a rate of 60 one tick is one animation frame, which is why 20 ticks later end
    // on frame 20.
    doc.fps = 60;
    bytes_ = qvtools::writeSsa(doc);
    ASSERT_EQ(player_.Setup(1, 1), kSsaDone);
    ASSERT_EQ(player_.LoadBank(0, bytes_.data(), static_cast<uint32_t>(bytes_.size())), kSsaDone);
    uiMenuDetailSetPlayer(&player_);
  }
  void TearDown() override {
    // The menu's pointer is cleared before the player it points to is released.
    uiMenuDetailSetPlayer(nullptr);
    frameRateSetSource(nullptr);
    wndTerm();
    player_.Release();
    mlMemory::Release();
  }
  // Ticks are taken once per drawn frame.
  static void frame() {
    wndTickAll();
    wndUpdateAll(g_rate);
    wndDrawAll(g_rate);
  }
  static float progress(const WndObject* w) { return uiMenuDetailGetResource(w)->progress; }
  static float frameOf(const SsaPlayer& p) {
    float f = -1.0f;
    p.GetFrame(&f);
    return f;
  }

  // Members are destroyed in reverse order, so this outlives the player and its bytes.
  ssatest::SsaRuntime runtime_;
  std::unique_ptr<uint8_t[]> storage_;
  std::vector<uint8_t> bytes_;
  SsaPlayer player_;
};

TEST_F(MenuDetail, FadesInOverTwentyFramesAndOutOverTenThenCloses) {
  WndObject* w = uiMenuDetailCreate();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(uiMenuDetailGetResource(w)->state, kMenuDetailOpen);
  int opening = 0;
  // The limit of 100 ends the loop with a failed count if the fade stalls, instead of hanging the
  // test.
  while (progress(w) < 1.0f && opening < 100) {
    frame();
    ++opening;
  }
  EXPECT_EQ(opening, 20);
  EXPECT_FLOAT_EQ(frameOf(player_), 20.0f) << "the animation runs with the ticks";
  // It loops: past its 30 frames it starts again.
  for (int i = 0; i < 15; ++i) frame();
  // 20 + 15 = 35 ticks lie past the end, so a frame below 30 means the animation wrapped.
  EXPECT_LT(frameOf(player_), 30.0f);

  EXPECT_EQ(uiMenuDetailClose(w), nullptr);
  int closing = 0;
  // Closing starts the fade out, and the window stays alive until that has run, so its life is
  // what the loop counts.
  while (wndIsAlive(w) && closing < 100) {
    frame();
    ++closing;
  }
  EXPECT_EQ(closing, 10);
}

TEST_F(MenuDetail, WithoutAnAnimationTheBackdropStaysEmpty) {
  uiMenuDetailSetPlayer(nullptr);
  // The capture has to be in place before the window is created, because the message is logged
  // during creation.
  qvtest::LogCapture log;
  WndObject* w = uiMenuDetailCreate();  // no database: no shared animation
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(log.contains("not loaded"));
  for (int i = 0; i < 3; ++i) {
    frame();
  }
  // The fade advances even though there is nothing to draw.
  EXPECT_GT(progress(w), 0.0f);
  EXPECT_EQ(uiMenuDetailClose(nullptr), nullptr);
}

}  // namespace
