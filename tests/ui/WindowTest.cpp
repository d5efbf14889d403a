// Window objects: the pool and caller-owned windows, creation state and messages, closing and
// destroying, the order of the window list, geometry of centred windows and frame borders, and the
// accessors owners poll.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndTransition.h"

namespace {

using uitest::messages;
using uitest::messagesOf;
using uitest::WndTest;

// The bits of a window that is in the list. Tests that overwrite win->state keep them so that the
// window still counts as linked, and mask them off to compare the rest.
constexpr uint32_t kLinkedBits = kWndStateLinked | kWndStateWasLinked;

// Names run from the first window to the last, and the last is the one in front: wndBringToFront
// moves a window to the end.
std::vector<std::string> order() {
  std::vector<std::string> names;
  for (WndObject* w = wndGetFirstWindow(); w != nullptr; w = w->next) names.push_back(w->name);
  return names;
}

TEST_F(WndTest, ThePoolHolds96WindowsAndAFreedRecordIsTakenAgain) {
  std::vector<WndObject*> windows;
  for (int i = 0; i < kWndPoolSize; ++i) {
    windows.push_back(create(("w" + std::to_string(i)).c_str()));
    ASSERT_NE(windows.back(), nullptr) << i;
  }
  EXPECT_EQ(create("one too many"), nullptr);
  EXPECT_EQ(wndCountWindows(), kWndPoolSize);
  int32_t stats[6];
  wndGetPoolStats(stats);
  // Two groups of three: 96 window records, 96 used, none free; then the same for letters, with
  // none used.
  EXPECT_EQ((std::vector<int32_t>(stats, stats + 6)),
            (std::vector<int32_t>{96, 96, 0, kWndLetterPoolSize, 0, kWndLetterPoolSize}));

  EXPECT_EQ(wndDestroy(windows[40]), nullptr);
  // The pointer still names a record of the pool, which lies in the system's block and stays there
  // after the window is destroyed.
  EXPECT_FALSE(wndIsAlive(windows[40]));
  WndObject* again = create("again");
  EXPECT_EQ(again, windows[40]) << "the record that left the list is reused";
  EXPECT_STREQ(wndGetName(again), "again");
  EXPECT_EQ(wndGetWindowAt(kWndPoolSize - 1), again) << "linked last";
}

TEST_F(WndTest, ACallerOwnedWindowIsUsedInPlaceAndCannotBeCreatedTwice) {
  WndObject mine;
  WndCreateDesc desc;
  wndDescInit(&desc);
  EXPECT_EQ(desc.frameType, 1);
  desc.object = &mine;
  desc.style = 0xFFFFFFFFu;
  ASSERT_EQ(wndCreate(&desc), &mine);
  EXPECT_EQ(mine.style, kWndStyleDescMask) << "a descriptor cannot set the pooled bit or the locked bits";
  EXPECT_STREQ(mine.name, "unknown");
  EXPECT_EQ(wndCreate(&desc), nullptr) << "the object is linked already";
  EXPECT_EQ(wndCountWindows(), 1);
  wndDestroy(&mine);  // the storage is the caller's and ends here
  EXPECT_EQ(wndCountWindows(), 0);
}

// A window procedure is a plain function pointer and cannot capture, so the probe reports through
// a global.
uint32_t g_stateAtCreated = 0;

TEST_F(WndTest, CreationLinksFirstThenSendsCreatedAndMarksTextAndLayout) {
  struct Probe {
    static int32_t proc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
      if (msg == kWndMsgCreated) g_stateAtCreated = win->state;
      return uitest::recordingProc(win, msg, a, b);
    }
  };
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "probe";
  desc.proc = Probe::proc;
  desc.style = kWndStyleRules | kWndStyleCentreY;
  // With centring on y this is the middle, so the top edge is 100 - 40 / 2 = 80.
  desc.y = 100.0f;
  desc.h = 40.0f;
  WndObject* win = wndCreate(&desc);
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(messagesOf(win), std::vector<uint32_t>{kWndMsgCreated});
  // The state afterwards, 0x24B, is this one plus bit 0x8, so that bit is set only once the
  // procedure has returned from the message.
  EXPECT_EQ(g_stateAtCreated, 0x243u) << "linked before message 12";
  EXPECT_EQ(win->state, 0x24Bu);
  EXPECT_EQ(win->pending, kWndStateRebuild);
  EXPECT_FLOAT_EQ(win->frame.y, 80.0f);
  EXPECT_FLOAT_EQ(win->frame.baseHeight, 40.0f);
  EXPECT_FLOAT_EQ(win->frame.alpha, 1.0f);
  EXPECT_FLOAT_EQ(win->text.lineGap, 1.0f) << "style 0x8000000 starts with a line gap of 1";
  EXPECT_EQ(win->list.requestedRows, -1);
  EXPECT_EQ(win->transProc, wndDefTransition);
  EXPECT_FLOAT_EQ(win->text.cellWidth, 22.0f);
  EXPECT_FLOAT_EQ(win->text.cellHeight, 22.0f);
  float r, g, b, a;
  ASSERT_TRUE(wndGetColourA(0, &r, &g, &b, &a));
  EXPECT_FLOAT_EQ(win->frame.frameColour[0], r);
  EXPECT_EQ(win->head.colourIndex, 0);
  EXPECT_EQ(create("custom", 0, 0, 0, 10, 10, 5)->head.colourIndex, 7) << "custom frames start with text colour 7";
}

TEST_F(WndTest, NamesAreCutTo31Characters) {
  const std::string longName(40, 'n');
  WndObject* win = create(longName.c_str());
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(std::string(wndGetName(win)), std::string(31, 'n'));
  // A name of exactly 31 characters fits and must not lose one.
  EXPECT_STREQ(wndGetName(create(std::string(31, 'k').c_str())), std::string(31, 'k').c_str());
}

TEST_F(WndTest, ACentredWindowKeepsItsCentreAndSizesStopAtTheBorders) {
  // With centring, x names the middle: 480 - 200 / 2 = 380. Reading the position gives 480 again,
  // and the later size change keeps that middle and moves the edge to 480 - 100 / 2 = 430.
  WndObject* win = create("centred", kWndStyleCentreX, 480.0f, 100.0f, 200.0f, 60.0f);
  ASSERT_NE(win, nullptr);
  EXPECT_FLOAT_EQ(win->frame.x, 380.0f);
  float x = 0, y = 0;
  ASSERT_TRUE(wndGetPos(win, &x, &y));
  EXPECT_FLOAT_EQ(x, 480.0f);
  EXPECT_FLOAT_EQ(y, 100.0f) << "y is not centred without style 0x100";
  wndSetSize(win, 100.0f, 60.0f);
  EXPECT_FLOAT_EQ(win->frame.x, 430.0f);
  EXPECT_NE(win->state & kWndStateLayoutDirty, 0u);
  EXPECT_FLOAT_EQ(win->frame.baseHeight, 60.0f) << "the base height stays";
  wndSetPos(win, 300.0f, 10.0f, false);
  EXPECT_FLOAT_EQ(win->frame.x, 250.0f);
  // The last argument makes the move relative: 250 + 5 = 255 and 10 + 5 = 15.
  wndSetPos(win, 5.0f, 5.0f, true);
  EXPECT_FLOAT_EQ(win->frame.x, 255.0f);
  EXPECT_FLOAT_EQ(win->frame.y, 15.0f);

  WndObject* framed = create("framed", 0, 0, 0, 100, 100, 2);
  // Frame type 2 has borders of 8 on each side, so the size stops at 8 + 8 = 16 and the client
  // area shrinks to zero but never goes negative.
  wndSetSize(framed, 3.0f, 1.0f);
  float w = 0, h = 0;
  wndGetSize(framed, &w, &h);
  EXPECT_FLOAT_EQ(w, 16.0f);
  EXPECT_FLOAT_EQ(h, 16.0f);
  wndSetPos(framed, 10.0f, 20.0f, false);
  WndRect client{};
  ASSERT_TRUE(wndGetClientRect(framed, &client));
  EXPECT_FLOAT_EQ(client.x0, 18.0f);
  EXPECT_FLOAT_EQ(client.y1, 28.0f);
  EXPECT_FLOAT_EQ(wndGetClientW(framed), 0.0f);
  // Type 3 has borders only at top and bottom: the client x is the window's own 10, while y is 20
  // + 8 = 28.
  wndSetFrameType(framed, 3);
  EXPECT_FLOAT_EQ(wndGetClientX(framed), 10.0f);
  EXPECT_FLOAT_EQ(wndGetClientY(framed), 28.0f);

  // A frame type past the tables has no borders rather than reading beyond them.
  wndSetFrameType(framed, 9999);
  EXPECT_FLOAT_EQ(wndGetClientW(framed), 16.0f);
  // Starting at -1 shows that both values are really written for a type below the tables, where
  // the call still succeeds.
  float bh = -1, bv = -1;
  EXPECT_TRUE(wndGetFrameBorderSize(-3, &bh, &bv));
  EXPECT_FLOAT_EQ(bh + bv, 0.0f);
}

TEST_F(WndTest, AScreenWindowCoversTheScreenWithTheFrameThatDrawsNothing) {
  // A filled frame here would hide the room's backdrop, which is made before the screen.
  WndObject* screen = wndCreateScreen("screen", wndDefProc);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(wndGetFrameType(screen), 0);
  float w = 0, h = 0;
  wndGetSize(screen, &w, &h);
  EXPECT_FLOAT_EQ(w, wndScaleScreenW(1.0f));
  EXPECT_FLOAT_EQ(h, wndScaleScreenH(1.0f));
  EXPECT_FLOAT_EQ(wndGetClientX(screen), 0.0f);
  EXPECT_FLOAT_EQ(wndGetClientY(screen), 0.0f);
}

TEST_F(WndTest, ValueAndUserDataSendTheirMessagesOnlyWhenTheyChange) {
  WndObject* win = create("data");
  messages().clear();
  // The setter returns the previous value. A new window holds 0, so this is no change and sends
  // nothing.
  EXPECT_EQ(wndSetValue(win, 0), 0);
  EXPECT_EQ(wndSetValue(win, 7), 0);
  EXPECT_EQ(wndSetValue(win, 7), 7);
  int block = 0;
  // User data follows the same rule, but its message carries the pointer in the last parameter,
  // where a value travels in a.
  EXPECT_EQ(wndSetUserData(win, &block), nullptr);
  EXPECT_EQ(wndSetUserData(win, &block), &block);
  ASSERT_EQ(messages().size(), 2u);
  EXPECT_EQ(messages()[0], (uitest::Message{win, kWndMsgValueChanged, 7, 0}));
  EXPECT_EQ(messages()[1], (uitest::Message{win, kWndMsgUserDataChanged, 0, reinterpret_cast<intptr_t>(&block)}));
  EXPECT_EQ(wndSetUserData(nullptr, &block), nullptr);
  EXPECT_EQ(wndGetValue(nullptr), 0);
}

TEST_F(WndTest, CommandsAndUserMessagesReachTheProcedureInTheirRange) {
  struct Echo {
    // Packs the message number and the first parameter into one figure, so the result proves what
    // arrived.
    static int32_t proc(WndObject*, uint32_t msg, int32_t a, intptr_t) { return static_cast<int32_t>(msg) * 1000 + a; }
  };
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.proc = Echo::proc;
  WndObject* win = wndCreate(&desc);
  // A command is message 26 with the command number in a: 26 x 1000 + 5 = 26005.
  EXPECT_EQ(wndSendCommand(win, 5, 0), 26005);
  EXPECT_EQ(wndSendUserMessage(win, 65535, 1, 0), 65535001);
  // User numbers must lie above 25 and within 16 bits. The -1 shows that the procedure was not
  // called, since Echo would have returned 25001.
  EXPECT_EQ(wndSendUserMessage(win, 25, 1, 0), -1);
  EXPECT_EQ(wndSendUserMessage(win, 65536, 1, 0), -1);
  EXPECT_EQ(wndSendCommand(nullptr, 5, 0), -1);
  // The descriptor forms find their window through desc.object and keep the same number limits.
  desc.object = win;
  EXPECT_EQ(wndDescSendCommand(&desc, 3, 0), 26003);
  EXPECT_EQ(wndDescSendUserMessage(&desc, 30, 3, 0), 30003);
  EXPECT_EQ(wndDescSendUserMessage(&desc, 12, 3, 0), -1);
}

TEST_F(WndTest, OnlyPooledWindowsAnimateTheirClosing) {
  WndObject* pooled = create("pooled");
  WndObject owned;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "owned";
  desc.object = &owned;
  desc.proc = uitest::recordingProc;
  // Even with a transition procedure given, a caller-owned window leaves the list at once.
  desc.transProc = wndDefTransition;
  ASSERT_EQ(wndCreate(&desc), &owned);
  messages().clear();

  EXPECT_EQ(wndClose(&owned), nullptr);
  EXPECT_FALSE(wndIsAlive(&owned));
  EXPECT_EQ(messagesOf(&owned), (std::vector<uint32_t>{kWndMsgClosing, kWndMsgUnlinked}));

  // The line is linked by hand in both directions behind the window's head line. It lives in the
  // fixture's store, which outlasts the windows.
  WndTextLine& line = stableLines(1)[0];
  line.text = "line";
  line.prev = &pooled->head;
  pooled->head.next = &line;
  // Not zero, so that the close can be seen to restart the timer.
  pooled->transTimer = 5.0f;
  EXPECT_EQ(wndClose(pooled), nullptr);
  EXPECT_TRUE(wndIsAlive(pooled)) << "stays in the list until its transition reports the closing done";
  EXPECT_NE(pooled->state & kWndStateClosing, 0u);
  EXPECT_NE(pooled->style & kWndStyleInTransition, 0u);
  EXPECT_EQ(pooled->state & kWndStateRebuild, 0u);
  EXPECT_FLOAT_EQ(pooled->transTimer, 0.0f);
  EXPECT_EQ(line.prev, nullptr) << "its added lines are removed";
  EXPECT_EQ(messagesOf(pooled), (std::vector<uint32_t>{kWndMsgClosing, kWndMsgLineRemove}));
  wndClose(pooled);
  EXPECT_EQ(messagesOf(pooled).size(), 2u) << "a second close does nothing while closing";

  EXPECT_FALSE(wndIsTransitionDone(pooled, 1));
  // The timer is moved forward instead of running frames; at 12 the default transition answers 1,
  // closing done.
  pooled->transTimer = 12.0f;
  EXPECT_EQ(wndDefTransition(pooled, 1), 1);
  wndDestroy(pooled);
  EXPECT_EQ(messagesOf(pooled).back(), kWndMsgUnlinked) << "no second message 14 for a closing window";
  EXPECT_EQ(messagesOf(pooled).size(), 3u);
  wndDestroy(pooled);
  EXPECT_EQ(messagesOf(pooled).size(), 3u) << "destroying a window that left the list does nothing";
}

TEST_F(WndTest, CloseAllAndDestroyAllPassOverKeptAndClosingWindows) {
  WndObject* kept = create("kept", kWndStyleKeepOpen);
  WndObject* closing = create("closing");
  wndClose(closing);
  WndObject owned;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "owned";
  desc.object = &owned;
  wndCreate(&desc);
  create("plain");
  // The windows kept and closing are left as they are, plain starts closing but stays linked, and
  // owned goes at once because it has no closing animation.
  wndCloseAll();
  EXPECT_EQ(order(), (std::vector<std::string>{"kept", "closing", "plain"}));
  EXPECT_NE(wndGetWindowAt(2)->state & kWndStateClosing, 0u);
  EXPECT_EQ(messagesOf(closing).size(), 2u) << "created and one closing message";

  // This takes windows that are still closing as well; here only the keep-open style spares one.
  wndDestroyAll();
  EXPECT_EQ(order(), std::vector<std::string>{"kept"});
  EXPECT_TRUE(wndIsAlive(kept));
}

TEST_F(WndTest, TheListCanBeReorderedWithoutMessages) {
  WndObject* a = create("a");
  WndObject* b = create("b");
  WndObject* c = create("c");
  messages().clear();
  wndBringToFront(a);
  EXPECT_EQ(order(), (std::vector<std::string>{"b", "c", "a"}));
  // The call returns the moved window, or null when it refuses, as for a window placed after
  // itself; the order is then untouched.
  EXPECT_EQ(wndPlaceAfter(a, b), a);
  EXPECT_EQ(order(), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(wndSendToBack(c), c);
  EXPECT_EQ(order(), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(wndPlaceAfter(b, b), nullptr);
  EXPECT_EQ(wndPlaceAfter(nullptr, b), nullptr);
  EXPECT_EQ(order(), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_TRUE(messages().empty());

  // Where wndPlaceAfter moves a window silently, linking again runs c's procedure with the
  // unlinked message before c gets its new place.
  wndLinkAfter(c, a);  // a full unlink first
  EXPECT_EQ(order(), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(messagesOf(c), std::vector<uint32_t>{kWndMsgUnlinked});
  // A null neighbour links the window first, giving c b a; linking b last then gives c a b.
  wndLinkAfter(c, nullptr);
  wndLinkLast(b);
  EXPECT_EQ(order(), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(wndGetWindowAt(3), nullptr);
  EXPECT_EQ(wndGetWindowAt(-1), nullptr);

  // The first window's neighbours: cutting it out moves the head.
  wndDestroy(c);
  EXPECT_EQ(wndGetFirstWindow(), a);
  EXPECT_EQ(order(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(WndTest, AProcedureMayBuildChildrenAndDestroyItselfInItsMessages) {
  struct Parent {
    static int32_t proc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
      if (msg == kWndMsgCreated) {
        WndCreateDesc desc;
        wndDescInit(&desc);
        desc.name = "child";
        WndObject* child = wndCreate(&desc);
        // The parent is already in the list when it gets its created message, so the child can be
        // placed behind it.
        wndPlaceAfter(child, win);
      }
      // The window leaves the list while its own procedure is running, so wndSendCommand must not
      // rely on it being linked after the call.
      if (msg == kWndMsgCommand) wndDestroy(win);
      return 0;
    }
  };
  create("first");
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "parent";
  desc.proc = Parent::proc;
  WndObject* parent = wndCreate(&desc);
  create("last");
  EXPECT_EQ(order(), (std::vector<std::string>{"first", "parent", "child", "last"}));
  wndSendCommand(parent, 0, 0);
  // The child stays: destroying a window does not take the ones it created.
  EXPECT_EQ(order(), (std::vector<std::string>{"first", "child", "last"}));
}

TEST_F(WndTest, StateStyleAndTextSettersDoWhatOwnersPollFor) {
  WndObject* win = create("setters", kWndStylePage);
  // Drops what creation left set, so that the checks see only bits set by the calls that follow.
  win->state = kLinkedBits;
  EXPECT_EQ(wndSetState(win, kWndStateFinished), kWndStateFinished);
  EXPECT_TRUE(wndIsFinished(win));
  wndClearState(win, kWndStateFinished);
  EXPECT_FALSE(wndIsFinished(win));
  wndInvalidate(win);
  EXPECT_EQ(win->state & ~kLinkedBits, kWndStateRebuild);
  EXPECT_FALSE(wndIsCursorMoved(nullptr));
  EXPECT_FALSE(wndIsInputTaken(nullptr));
  wndLockInput(win);
  EXPECT_FALSE(wndIsInputUnlocked(win));
  wndUnlockInput(win);
  EXPECT_TRUE(wndIsInputUnlocked(win));
  EXPECT_TRUE(wndIsPageMode(win));
  EXPECT_FALSE(wndIsList(win));
  wndSetOwnerFlag(win, 0);
  EXPECT_EQ(win->ownerFlag, 1u);

  win->state = kLinkedBits;
  const char* text = "hello";
  EXPECT_EQ(wndSetText(win, text, 3.0f, 4.0f, nullptr), text);
  EXPECT_EQ(win->state & ~kLinkedBits, kWndStateRebuild);
  EXPECT_FLOAT_EQ(win->text.marqueeWait, 60.0f);
  win->state = kLinkedBits;
  // A colour change asks only for composing the text again, not for the rebuild that new text
  // needs.
  wndSetTextColour(win, 3);
  EXPECT_EQ(win->state & ~kLinkedBits, kWndStateTextDirty);
  EXPECT_EQ(wndLettersPending(win), 1) << "text waiting to be composed";
  // The step is held between 0.001 and 1; a step of 0 would never finish the fade.
  wndSetLetterFade(win, 5.0f);
  EXPECT_FLOAT_EQ(win->text.fadeStep, 1.0f);
  wndSetLetterFade(win, 0.0f);
  EXPECT_FLOAT_EQ(win->text.fadeStep, 0.001f);
  // Both options share one field, so clearing the shadow must leave the clip bit set.
  wndSetShadow(win, true);
  wndSetTextClip(win, true);
  wndSetShadow(win, false);
  EXPECT_EQ(win->text.options, kWndTextClip);

  WndParseHook hook = [](const char*, WndObject*) { return 0; };
  wndSetParseHook(win, hook);
  EXPECT_EQ(win->text.parseHook, hook);
  WndObject* plain = create("plain");
  wndSetParseHook(plain, hook);
  EXPECT_EQ(plain->text.parseHook, nullptr) << "only page-mode windows take a parse hook";

  // Without an installed font slot 0 is used, with the cell given.
  wndSetFont(win, 2, 30, 28);
  EXPECT_EQ(win->text.fontSlot, 0);
  float cw = 0, ch = 0;
  wndGetFontCell(win, &cw, &ch);
  EXPECT_FLOAT_EQ(cw, 30.0f);
  EXPECT_FLOAT_EQ(ch, 28.0f);
}

TEST_F(WndTest, LinesAreCountedVisitedAndRemovedWithTheirMessages) {
  WndObject* win = create("lines");
  WndTextLine lines[3];
  WndTextLine* prev = &win->head;
  for (WndTextLine& l : lines) {
    l.prev = prev;
    prev->next = &l;
    prev = &l;
  }
  lines[1].user = &lines[1];
  EXPECT_EQ(wndCountLines(win, nullptr), 3);
  // The walk ends when the visitor returns false.
  EXPECT_EQ(wndCountLines(win, [](WndTextLine*, int32_t n) { return n < 2; }), 2);
  EXPECT_EQ(wndGetLine(win, 0), &win->head);
  EXPECT_EQ(wndGetLine(win, 3), &lines[2]);
  EXPECT_EQ(wndGetLine(win, 4), nullptr);
  EXPECT_EQ(wndGetLineUser(win, 2), &lines[1]);
  messages().clear();
  win->state = kLinkedBits;
  wndDestroy(win);
  EXPECT_EQ(messagesOf(win), (std::vector<uint32_t>{kWndMsgClosing, kWndMsgLineRemove, kWndMsgLineRemove,
                                                    kWndMsgLineRemove, kWndMsgUnlinked}));
  EXPECT_EQ(messages()[1].b, reinterpret_cast<intptr_t>(&lines[0])) << "first to last";
  // Both links are cleared, so the lines no longer point at each other or at the destroyed window.
  for (const WndTextLine& l : lines) EXPECT_TRUE(l.prev == nullptr && l.next == nullptr);
}

TEST(WindowSystemLife, InitRefusesASecondStartAndABadBlockAndTermDestroysEveryWindow) {
  uitest::messages().clear();
  EXPECT_FALSE(wndInit(WndInitParams{}));
  std::vector<uint8_t> small(64);
  WndInitParams params;
  params.block = small.data();
  params.size = small.size();
  EXPECT_FALSE(wndInit(params));
  {
    uitest::WindowSystem system;
    ASSERT_TRUE(system.ok());
    // One system runs at a time: the second has a block of its own and is still refused.
    uitest::WindowSystem second;
    EXPECT_FALSE(second.ok());
    float seconds = 0;
    ASSERT_TRUE(wndGetOpenTime(&seconds));
    EXPECT_FLOAT_EQ(seconds, 0.15f);
    EXPECT_FLOAT_EQ(wndGetDepthNear(), 0.5f);
    EXPECT_FLOAT_EQ(wndGetDepthMid(), 0.35f);
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.proc = uitest::recordingProc;
    // The keep-open style holds against wndDestroyAll but not against wndTerm, which destroys both
    // windows.
    desc.style = kWndStyleKeepOpen;
    WndObject* a = wndCreate(&desc);
    WndObject* b = wndCreate(&desc);
    ASSERT_NE(wndTerm(), nullptr);
    EXPECT_EQ(uitest::messagesOf(a), (std::vector<uint32_t>{kWndMsgCreated, kWndMsgClosing, kWndMsgUnlinked}));
    EXPECT_EQ(uitest::messagesOf(b).size(), 3u);
    EXPECT_FALSE(wndIsInitialised());
    // Once the system has ended, setters and wndCreate report failure.
    EXPECT_FALSE(wndSetOpenTime(1.0f));
    EXPECT_EQ(wndCreate(&desc), nullptr);
    EXPECT_TRUE(wndInit(WndInitParams{}) == false);
    // Destructors run in reverse order, so this one ends first and the first system then calls
    // wndTerm with nothing running; that call has to stay harmless.
    uitest::WindowSystem again;  // the block of the first is free to be set up afresh
    EXPECT_TRUE(again.ok());
  }
}

}  // namespace
