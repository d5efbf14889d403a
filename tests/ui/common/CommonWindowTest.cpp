// The common window pattern: automatic positions and sizes, the data block's life with its window,
// close returning null, neutral answers once the block is gone, and the shared transitions.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "../UiFixture.h"
#include "graphics/prim/Prim.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/common/UiCommon.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

// These tests build small windows through uiCommonCreate, each with an allocated block as its
// data, and check what creation, closing, release and the shared transition procedures leave
// behind. SetUp starts a fresh window system for each test, and make() hands a new Block over with
// the descriptor. commonProc gives that block back on the unlink message, after closing the child
// recorded in it. The transition test calls the procedures directly and reads the quads that
// recordSink puts in g_prims, which has to be emptied before each measured call.
struct Block {
  int32_t value;
  WndObject* child;
};

// A minimal common window: releases its child and block when it is unlinked.
int32_t commonProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  if (msg == kWndMsgUnlinked) {
    // The child is closed while the block can still be read, since the release on the next line
    // gives the block up. uiCommonClose returns null, so the same statement also clears the field.
    if (auto* b = static_cast<Block*>(uiCommonData(win))) b->child = uiCommonClose(b->child);
    uiCommonRelease(win);
  }
  return 0;
}

class CommonWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = std::make_unique<uitest::WindowSystem>(true);
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a window system
    // that did not start.
    ASSERT_TRUE(system_->ok());
  }
  void TearDown() override { system_.reset(); }
  WndObject* make(float x, float y, float w, float h, WndTransProc trans = wndTransNone) {
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.name = "common";
    desc.x = x;
    desc.y = y;
    desc.w = w;
    desc.h = h;
    desc.proc = commonProc;
    desc.transProc = trans;
    // The block's ownership passes with the call: if no window can be made, the create call frees
    // the block itself, so there is nothing to clean up here.
    return uiCommonCreate(&desc, uiAllocData(sizeof(Block), "UI_CommonWindowData"), kUiCreateStdFont);
  }
  std::unique_ptr<uitest::WindowSystem> system_;
};

TEST_F(CommonWindow, AutomaticPositionsCentreAndAutomaticSizesFitTheText) {
  struct Case {
    float x, y, w, h;
    float wantX, wantY, wantW, wantH;
    uint32_t wantStyle;
  };
  // Positions are automatic only on an exact match, sizes from -9999 downwards: -10000 stays a
  // position in the second row but becomes size 0 with the auto style in the third, while -9998 is
  // kept as a width.
  const Case cases[] = {
      {kUiAuto, kUiAuto, 100, 50, 480, 272, 100, 50, 0},
      {-9998, -10000, 100, 50, -9998, -10000, 100, 50, 0},  // only exactly -9999 is a position
      {10, 20, -10000, kUiAuto, 10, 20, 0, 0, kWndStyleAutoWidth | kWndStyleAutoHeight},
      {10, 20, -9998, 50, 10, 20, -9998, 50, 0},
  };
  for (const Case& c : cases) {
    WndObject* win = make(c.x, c.y, c.w, c.h);
    ASSERT_NE(win, nullptr);
    EXPECT_FLOAT_EQ(win->frame.x, c.wantX) << c.x;
    EXPECT_FLOAT_EQ(win->frame.y, c.wantY) << c.y;
    EXPECT_FLOAT_EQ(win->frame.w, c.wantW) << c.w;
    EXPECT_FLOAT_EQ(win->frame.h, c.wantH) << c.h;
    EXPECT_EQ(win->style & (kWndStyleAutoWidth | kWndStyleAutoHeight), c.wantStyle) << c.w << " " << c.h;
    wndDestroy(win);
  }
}

TEST_F(CommonWindow, CreateAttachesTheBlockWithTheCommonTextSettingsAndFreesItOnFailure) {
  // Taken once the window system is up, so its own allocations do not count as a leak.
  const size_t free0 = mlMemory::GetInterfaceFree();
  WndObject* win = make(0, 0, 100, 50);
  ASSERT_NE(win, nullptr);
  ASSERT_NE(uiCommonData(win), nullptr);
  EXPECT_EQ(win->head.colourIndex, 7);
  ASSERT_NE(win->head.text, nullptr);
  EXPECT_STREQ(win->head.text, "");
  EXPECT_EQ(win->text.fontSlot, 0);
  EXPECT_FLOAT_EQ(win->text.cellWidth, 18);
  EXPECT_NE(win->text.options & kWndTextEdging, 0u);
  wndDestroy(win);
  EXPECT_EQ(mlMemory::GetInterfaceFree(), free0) << "the block went with the window";

  // A full pool: the block is freed again and the create call answers null.
  std::vector<WndObject*> all;
  WndCreateDesc plain;
  wndDescInit(&plain);
  while (WndObject* w = wndCreate(&plain)) all.push_back(w);
  // Measured again with the pool full, as the plain windows may have used interface memory too.
  const size_t free1 = mlMemory::GetInterfaceFree();
  EXPECT_EQ(make(0, 0, 10, 10), nullptr);
  EXPECT_EQ(mlMemory::GetInterfaceFree(), free1);
  for (WndObject* w : all) wndDestroy(w);

  WndCreateDesc desc;
  wndDescInit(&desc);
  EXPECT_EQ(uiCommonCreate(&desc, nullptr, 0), nullptr) << "the heap refused the block";
  EXPECT_EQ(wndCountWindows(), 0);
}

TEST_F(CommonWindow, CloseReturnsNullAndADeadWindowAnswersNeutrally) {
  EXPECT_EQ(uiCommonClose(nullptr), nullptr);
  EXPECT_EQ(uiCommonData(nullptr), nullptr);
  uiCommonRelease(nullptr);

  WndObject* parent = make(0, 0, 100, 50, wndDefTransition);
  WndObject* child = make(0, 0, 50, 20, wndDefTransition);
  // Storing the child here makes commonProc responsible for closing it when the parent is
  // unlinked.
  static_cast<Block*>(uiCommonData(parent))->child = child;
  WndObject* handle = uiCommonClose(parent);
  EXPECT_EQ(handle, nullptr);
  EXPECT_NE(uiCommonData(parent), nullptr) << "the block lives through the close transition";
  // The loop ends when the closing transition has finished; the limit of 20 keeps a window that
  // never dies from hanging the test.
  for (int i = 0; i < 20 && wndIsAlive(parent); ++i) {
    wndTickAll();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
  }
  EXPECT_FALSE(wndIsAlive(parent));
  EXPECT_EQ(uiCommonData(parent), nullptr);
  // The child starts to close only when the parent is unlinked, so it may be halfway through its
  // own transition or already gone.
  EXPECT_TRUE(wndTestState(child, kWndStateClosing) != 0 || !wndIsAlive(child)) << "its child closes with it";
  uiCommonRelease(parent);  // a second teardown does nothing
  EXPECT_EQ(uiCommonData(parent), nullptr);
}

TEST_F(CommonWindow, FrameStepFollowsTheMeasuredRateDownToThreeFramesPerSecond) {
  // Static, because a lambda without captures can still read it.
  static float rate = 60.0f;
  frameRateSetSource([] { return rate; });
  // The step is 60 divided by the rate: 30 gives 2. A rate of 1 would give 60 but is held at 3
  // frames per second, so 60 / 3 = 20.
  for (const auto& [r, step] : {std::pair{60.0f, 1.0f}, std::pair{30.0f, 2.0f}, std::pair{1.0f, 20.0f}}) {
    rate = r;
    EXPECT_FLOAT_EQ(uiFrameStep(), step) << r;
  }
  frameRateSetSource(nullptr);
}

struct Prim {
  float x0, y0, x1, y1, a;
};
std::vector<Prim> g_prims;
void recordSink(const WndTextPrim& p, void*) {
  // Vertices 0 and 2 are opposite corners, enough to describe the upright rectangle.
  g_prims.push_back(Prim{p.vertices[0].x, p.vertices[0].y, p.vertices[2].x, p.vertices[2].y, p.vertices[0].a});
}

TEST_F(CommonWindow, SharedTransitionsFadeAndStretchTheFrameByTheProgress) {
  wndSetTextPrimSink(recordSink, nullptr);
  struct Case {
    WndTransProc proc;
    float x0, y0, x1, y1;  // the flat fill of a 200 x 100 frame at (100, 50) half-way open
  };
  // Half of 200 is 100: centred it spans 150 to 250, held at the left edge 100 to 200, at the
  // right edge 200 to 300. Heights work alike, with 50 of 100 left.
  const Case cases[] = {
      {wndTransFade, 100, 50, 300, 150},          {wndTransStretchX, 150, 50, 250, 150},
      {wndTransStretchXLeft, 100, 50, 200, 150},  {wndTransStretchXRight, 200, 50, 300, 150},
      {wndTransStretchY, 100, 75, 300, 125},      {wndTransStretchYTop, 100, 50, 300, 100},
      {wndTransStretchYBottom, 100, 100, 300, 150},
  };
  for (const Case& c : cases) {
    WndObject* win = make(100, 50, 200, 100, c.proc);
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(c.proc(win, 0), 0);
    win->transTimer = 4.5f;  // half of the 9 opening frames
    // Only the quad of the next call may be counted.
    g_prims.clear();
    EXPECT_EQ(c.proc(win, 2), 0);
    ASSERT_EQ(g_prims.size(), 1u);
    const Prim& p = g_prims[0];
    EXPECT_EQ((std::vector<float>{p.x0, p.y0, p.x1, p.y1}), (std::vector<float>{c.x0, c.y0, c.x1, c.y1}));
    EXPECT_FLOAT_EQ(p.a, 0.5f);
    EXPECT_FLOAT_EQ(win->frame.w, 200) << "the window keeps its size";
    // At the full 9 frames message 0 answers 1 for finished, where it answered 0 at the start.
    win->transTimer = 9.0f;
    EXPECT_EQ(c.proc(win, 0), 1);
    EXPECT_EQ(c.proc(win, 1), 0);
    EXPECT_EQ(c.proc(win, 4), 0);
    wndDestroy(win);
  }
  wndSetTextPrimSink(nullptr, nullptr);
}

}  // namespace
