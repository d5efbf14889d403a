// The per-frame passes: tick, update (ordering, transitions, layout messages) and draw (sequence
// messages, built-in frames, transition frames), driven frame by frame as the game's tasks do.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../UiFixture.h"
#include "graphics/prim/Prim.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

using uitest::messagesOf;
using uitest::WndTest;

// Runs small windows through the tick, update and draw passes and checks what comes out. Two logs
// are compared: the messages that the recording window procedure stores, and the primitives that
// the sink copies into this record. Most tests run whole frames in that order; a few call the
// passes apart to look at state between them. The draw pass clears the per-frame bits, so it has
// to run before the next frame can start afresh. Windows made with wndTransNone are open at once,
// while those without a transition procedure take the default opening first.
struct Recorded {
  std::vector<std::vector<PrimVertex>> prims;
};

void recordSink(const WndTextPrim& p, void* user) {
  // Copies the vertices, so the record stays valid after the primitive is gone.
  static_cast<Recorded*>(user)->prims.emplace_back(p.vertices, p.vertices + p.vertexCount);
}

class WndPassTest : public WndTest {
 protected:
  void SetUp() override {
    WndTest::SetUp();
    wndSetTextPrimSink(recordSink, &rec_);
  }
  void TearDown() override {
    // The sink holds a pointer to this fixture's record, so it is taken out before the fixture
    // goes away.
    wndSetTextPrimSink(nullptr, nullptr);
    WndTest::TearDown();
  }
  void frame(float fps) {
    wndTickAll();
    wndUpdateAll(fps);
    wndDrawAll(fps);
  }
  // A null trans picks the default transition. The message log works through recordingProc, so a
  // window made with another procedure has to call it itself.
  WndObject* createWith(const char* name, WndTransProc trans, uint32_t style = 0, int32_t frameType = 1) {
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.name = name;
    desc.style = style;
    desc.w = 100;
    desc.h = 50;
    desc.frameType = frameType;
    desc.proc = uitest::recordingProc;
    desc.transProc = trans;
    return wndCreate(&desc);
  }
  // Frames drawn with the window in its opening transition, until it is open.
  int openingFrames(WndObject* win, float fps) {
    int n = 0;
    for (int i = 0; i < 100; ++i) {
      wndTickAll();
      wndUpdateAll(fps);
      // Looks between update and draw, so the frame in which the window is found open is not
      // counted. A window that is still opening after 100 frames gives -1.
      if ((win->style & kWndStyleInTransition) == 0) return n;
      ++n;
      wndDrawAll(fps);
    }
    return -1;
  }
  Recorded rec_;
};

TEST_F(WndPassTest, DefaultOpeningLastsNineFramesAt60FiveAt30AndFollowsTheOpenTime) {
  // The counts fit a time of 0.15 seconds: 9 frames at 60, and 4.5 rounded up to 5 at 30.
  EXPECT_EQ(openingFrames(createWith("a", nullptr), 60.0f), 9);
  EXPECT_EQ(openingFrames(createWith("b", nullptr), 30.0f), 5);
  ASSERT_TRUE(wndSetOpenTime(0.5f));
  // Half a second at 60 frames a second is 30 frames.
  EXPECT_EQ(openingFrames(createWith("c", nullptr), 60.0f), 30);
  WndObject* none = createWith("d", wndTransNone);
  EXPECT_EQ(openingFrames(none, 60.0f), 0);
}

TEST_F(WndPassTest, OpeningDrawsOnlyTheFrameAndTransCheckDrawsNothing) {
  WndObject* def = createWith("def", nullptr);
  WndObject* check = createWith("check", wndTransCheck);
  // Full alpha here, so the transparent first frame further down can come from the transition
  // alone.
  wndSetFrameColour(def, 1.0f, 1.0f, 1.0f, 1.0f);
  for (int i = 0; i < 9; ++i) frame(60.0f);
  // Only the default one drew, and only its frame: no draw-sequence messages for either.
  EXPECT_EQ(rec_.prims.size(), 9u);
  for (uint32_t m : {kWndMsgDrawFirst, kWndMsgDrawLast}) {
    for (WndObject* w : {def, check}) {
      const auto got = messagesOf(w);
      EXPECT_EQ(std::count(got.begin(), got.end(), m), 0) << w->name;
    }
  }
  // The first opening frame is 20 pixels wider and fully transparent.
  EXPECT_FLOAT_EQ(rec_.prims[0][0].x, -10.0f);
  EXPECT_FLOAT_EQ(rec_.prims[0][0].a, 0.0f);
  rec_.prims.clear();
  // The tenth frame finds both windows open, and the normal draw sequence starts for both.
  frame(60.0f);
  for (WndObject* w : {def, check}) {
    const auto got = messagesOf(w);
    EXPECT_EQ(std::count(got.begin(), got.end(), kWndMsgDrawFirst), 1) << w->name;
  }
}

TEST_F(WndPassTest, DrawSequenceSendsItsMessagesInOrder) {
  WndObject* win = createWith("w", wndTransNone);
  frame(60.0f);
  // Keeps the draw messages by their value: the filter relies on their numbers not lying above
  // kWndMsgDrawBeforeBack.
  std::vector<uint32_t> draw;
  for (uint32_t m : messagesOf(win))
    if (m <= kWndMsgDrawBeforeBack) draw.push_back(m);
  EXPECT_EQ(draw, (std::vector<uint32_t>{kWndMsgDrawFirst, kWndMsgDrawBeforeBack, kWndMsgDrawAfterBack,
                                         kWndMsgDrawBeforeText, kWndMsgDrawLast}));
  const auto all = messagesOf(win);
  // Gives the place of a message's first arrival, so the checks below compare order and not count.
  const auto at = [&](uint32_t m) { return std::find(all.begin(), all.end(), m) - all.begin(); };
  EXPECT_LT(at(kWndMsgTick), at(kWndMsgLayoutBegin));
  EXPECT_LT(at(kWndMsgLayoutBegin), at(kWndMsgLayoutEnd));
  EXPECT_LT(at(kWndMsgLayoutEnd), at(kWndMsgDrawFirst));
  // The per-frame bits are cleared after drawing, so the next frame ticks again.
  EXPECT_EQ(wndTestState(win, kWndStateTicked | kWndStateUpdated | kWndStateOrdered), 0u);
}

// Layout ends (message 21) whenever layout is pending after the text step, also when the step
// itself made it pending by composing the text; the pending bit lasts until the window is drawn.
TEST_F(WndPassTest, LayoutEndsAfterEveryTextBuildAndStaysPendingUntilTheDraw) {
  WndObject* win = createWith("w", wndTransNone);
  // A first full frame uses up the layout work left from creation; without it the "nothing" case
  // would not be quiet.
  frame(60.0f);
  const auto count = [&](uint32_t m) {
    const auto got = messagesOf(win);
    return std::count(got.begin(), got.end(), m);
  };
  struct Change {
    const char* what;
    void (*apply)(WndObject*);
    long begins;  // layout was pending before the text step
    bool changed;
  };
  // The colour case sends a layout end without a begin, because the text step itself made layout
  // pending. The size case sends both, since layout was pending beforehand.
  const Change changes[] = {
      {"nothing", [](WndObject*) {}, 0, false},
      {"a text colour (text only)", [](WndObject* w) { wndSetTextColour(w, 2); }, 0, true},
      {"a size (layout)", [](WndObject* w) { wndSetSize(w, 120.0f, 60.0f); }, 1, true},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    uitest::messages().clear();
    c.apply(win);
    // Tick, update and draw are called apart here because the pending bit has to be read between
    // the last two.
    wndTickAll();
    wndUpdateAll(60.0f);
    EXPECT_EQ(count(kWndMsgLayoutBegin), c.begins);
    EXPECT_EQ(count(kWndMsgLayoutEnd), c.changed ? 1 : 0);
    EXPECT_EQ(wndTestState(win, kWndStateLayoutDirty) != 0, c.changed) << "still pending after the update";
    wndDrawAll(60.0f);
    EXPECT_EQ(wndTestState(win, kWndStateLayoutDirty), 0u) << "cleared at the end of the draw";
  }
}

TEST_F(WndPassTest, PriorityWindowsEndBehindOthersInPriorityOrder) {
  WndObject* p3 = createWith("p3", wndTransNone, kWndStylePriority);
  WndObject* p0 = createWith("p0", wndTransNone, kWndStylePriority);
  WndObject* plain = createWith("plain", wndTransNone);
  wndSetPriority(p3, 3);
  wndSetPriority(p0, 0);
  wndUpdateAll(60.0f);
  // The plain window comes first although it was created last. Among priority windows the higher
  // number stands earlier, so priority 0 is at the end.
  EXPECT_EQ(wndGetWindowAt(0), plain);
  EXPECT_EQ(wndGetWindowAt(1), p3);
  EXPECT_EQ(wndGetWindowAt(2), p0);

  // Out-of-range priorities are clamped: 15 acts as 10 and -2 as 0, after the one at 3.
  wndDrawAll(60.0f);
  // The draw just before cleared the ordered bit along with the other per-frame bits, so the
  // coming update sorts again with the new values.
  wndSetPriority(p3, -2);
  wndSetPriority(p0, 15);
  wndUpdateAll(60.0f);
  EXPECT_EQ(wndGetWindowAt(1), p0);
  EXPECT_EQ(wndGetWindowAt(2), p3);
}

// The procedure compares against this pointer. It is null until wndCreate has returned, so no
// message sent during creation can set off the destroy.
WndObject* g_selfDestroy = nullptr;
int32_t destroyOnTick(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  uitest::recordingProc(win, msg, a, b);
  // Recording comes first, because the window must not be used once it is destroyed.
  if (msg == kWndMsgTick && win == g_selfDestroy) wndDestroy(win);
  return 0;
}

TEST_F(WndPassTest, AWindowDestroyingItselfInItsTickIsSkippedAndTheNextStillUpdates) {
  WndObject* first = createWith("first", wndTransNone);
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "gone";
  desc.proc = destroyOnTick;
  desc.transProc = wndTransNone;
  g_selfDestroy = wndCreate(&desc);
  ASSERT_NE(g_selfDestroy, nullptr);
  // Kept for the wndIsAlive question after the global is cleared; the pointer is not followed.
  WndObject* gone = g_selfDestroy;
  WndObject* after = createWith("after", wndTransNone);
  frame(60.0f);
  g_selfDestroy = nullptr;
  EXPECT_FALSE(wndIsAlive(gone));
  // The neighbours on both sides must have had exactly one layout and one draw: none lost and none
  // done twice when the list changed in the middle of the pass.
  for (WndObject* w : {first, after}) {
    const auto got = messagesOf(w);
    EXPECT_EQ(std::count(got.begin(), got.end(), kWndMsgLayoutBegin), 1) << w->name;
    EXPECT_EQ(std::count(got.begin(), got.end(), kWndMsgDrawFirst), 1) << w->name;
  }
  EXPECT_EQ(wndCountWindows(), 2);
}

WndObject* g_victim = nullptr;
int32_t destroyVictimWhenDrawn(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  uitest::recordingProc(win, msg, a, b);
  // Runs inside the draw pass, in the last draw message of the window ahead, so the victim
  // vanishes just before its own turn.
  if (msg == kWndMsgDrawLast && g_victim != nullptr) g_victim = wndDestroy(g_victim);
  return 0;
}

TEST_F(WndPassTest, AWindowDestroyedByTheOneBeforeItWhileDrawingIsSkippedAndTheRestStillDraw) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "killer";
  desc.proc = destroyVictimWhenDrawn;
  desc.transProc = wndTransNone;
  ASSERT_NE(wndCreate(&desc), nullptr);
  g_victim = createWith("victim", wndTransNone);
  WndObject* last = createWith("last", wndTransNone);
  // A second copy, since the procedure overwrites g_victim during the frame.
  WndObject* victim = g_victim;
  frame(60.0f);
  EXPECT_FALSE(wndIsAlive(victim));
  const auto got = messagesOf(last);
  EXPECT_EQ(std::count(got.begin(), got.end(), kWndMsgDrawLast), 1);
  EXPECT_EQ(wndTestState(last, kWndStateTicked | kWndStateUpdated), 0u) << "its frame bits were cleared";
}

TEST_F(WndPassTest, ClosingRunsTwelveFramesThenUnlinks) {
  WndObject* win = createWith("w", nullptr);
  // Nine frames finish the opening, so the close starts from a fully open window.
  for (int i = 0; i < 9; ++i) frame(60.0f);
  wndClose(win);
  int frames = 0;
  // The limit of 100 ends the test with a wrong count instead of an endless loop if the window
  // does not go away.
  while (wndCountWindows() > 0 && frames < 100) {
    frame(60.0f);
    ++frames;
  }
  // Twelve drawn closing frames; the thirteenth update finds it done.
  EXPECT_EQ(frames, 13);
}

TEST_F(WndPassTest, BuiltInFramesShadeFromTheFrameColour) {
  WndObject* soft = createWith("soft", wndTransNone, 0, 2);
  wndSetPos(soft, 100, 100, false);
  wndSetFrameColour(soft, 0.5f, 0.5f, 0.5f, 0.8f);
  wndSetAlpha(soft, 0.5f);
  frame(60.0f);
  // Fill and four feathered edges: inner vertices at a x A, outer ones transparent.
  ASSERT_EQ(rec_.prims.size(), 5u);
  EXPECT_FLOAT_EQ(rec_.prims[0][0].x, 108.0f);
  EXPECT_FLOAT_EQ(rec_.prims[0][0].a, 0.4f);
  EXPECT_FLOAT_EQ(rec_.prims[1][0].y, 100.0f);
  EXPECT_FLOAT_EQ(rec_.prims[1][0].a, 0.0f);
  EXPECT_FLOAT_EQ(rec_.prims[1][2].y, 108.0f);
  EXPECT_FLOAT_EQ(rec_.prims[1][2].a, 0.4f);

  rec_.prims.clear();
  wndSetFrameType(soft, 3);
  wndSetAlpha(soft, 1.0f);
  // Three different channels tell the shades apart: red 0.5 x 1.4 = 0.7 fits, green 0.8 x 1.4 =
  // 1.12 has to be cut to 1, and blue 0.2 x 0.7 = 0.14.
  wndSetFrameColour(soft, 0.5f, 0.8f, 0.2f, 1.0f);
  frame(60.0f);
  ASSERT_EQ(rec_.prims.size(), 3u);
  const auto& grad = rec_.prims[0];
  EXPECT_FLOAT_EQ(grad[1].r, 0.7f);         // top right c1 = 1.4c
  EXPECT_FLOAT_EQ(grad[1].g, 1.0f);         // clamped
  EXPECT_FLOAT_EQ(grad[0].r, 0.7f * 0.3f);  // top left c1 x 0.3
  EXPECT_FLOAT_EQ(grad[2].b, 0.14f);        // bottom right c2 = 0.7c
  // The top border runs from its outer edge at y 100 to its inner edge at 108, with vertices 0 and
  // 1 on the outside.
  const auto& top = rec_.prims[1];
  EXPECT_FLOAT_EQ(top[1].r, 0.75f);  // outer top right c3 = 1.5c
  EXPECT_FLOAT_EQ(top[0].y, 100.0f);
  EXPECT_FLOAT_EQ(top[3].y, 108.0f);
}

int32_t g_soundId = -1;
int32_t soundHook(int32_t id, int32_t arg) {
  // Adding the argument shows that a system sound passes 0 for it: the sum stays 3.
  g_soundId = id + arg;
  return 7;
}

TEST_F(WndPassTest, BlinkClockAndSoundHook) {
  // Without a hook the call gives 0; with one it hands back the hook's own result, 7.
  EXPECT_EQ(wndPlaySystemSound(3), 0);
  wndSetSoundHook(soundHook);
  EXPECT_EQ(wndPlaySystemSound(3), 7);
  EXPECT_EQ(g_soundId, 3);
  EXPECT_FLOAT_EQ(wndGetBlinkLevel(), 0.0f);
  wndUpdateAll(30.0f);
  // The clock moves by 5 degrees for a sixtieth of a second, so one update at 30 frames a second
  // counts double: 10 degrees, in radians.
  EXPECT_NEAR(wndGetBlinkPhase(), 2 * 0.0872664675f, 1e-6);
  EXPECT_FLOAT_EQ(wndGetBlinkLevel(), 1.0f);
  // 72 more steps of 5 degrees are a full turn, which takes the phase to 370 degrees and forces it
  // to wrap below two pi.
  for (int i = 0; i < 72; ++i) wndUpdateAll(60.0f);
  EXPECT_GE(wndGetBlinkPhase(), 0.0f);
  EXPECT_LT(wndGetBlinkPhase(), 6.2831853f);
  EXPECT_NEAR(wndGetBlinkRatio(), wndGetBlinkPhase() / 6.2831853f, 1e-6);
}

}  // namespace
