// The gallery on a small gallery table without picture files: the grid is reached, a locked card is
// refused, a viewer opens on an unlocked one (clearing its new mark and taking the caller's windows),
// L and R in the viewer jump between unlocked entries with wrap-around, cancel returns to the cards
// with the caller's frame made again, and a second cancel finishes with the completion stored.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../graphics/device/DeviceFixture.h"
#include "../../graphics/texture/TextureFixtures.h"
#include "../../ui/UiFixture.h"
#include "FakeDb.h"
#include "LogCapture.h"
#include "MaWriter.h"
#include "TempDataFolder.h"
#include "FakePad.h"
#include "database/state/DbUnlocks.h"
#include "database/tables/DbTableDefs.h"
#include "game/core/GameWindowHooks.h"
#include "game/library/GalleryWnd.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "platform/os/Clock.h"
#include "ui/pass/WndList.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "sources/ctrl/MouseState.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiMenuFrame.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndPass.h"

namespace {

// The sound hook installed in SetUp appends each id it is given. SetUp also empties the list, so a
// test sees just its own sounds.
std::vector<int32_t> gGallerySounds;

// Runs the gallery on a table of twelve records with a fake pad. Tests open entries through the
// unlock state, call UiGallery, and then advance it frame by frame with tick, press and settle.
class GalleryScreen : public ::testing::Test {
 protected:
  // mlMemory comes first here and is released last in TearDown. A failed ASSERT skips the test
  // body, but googletest still calls TearDown, which is why that one checks frame_ for null.
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(4u << 20, 256, 8u << 20, 256), 0);
    windows_ = std::make_unique<uitest::WindowSystem>(false);
    ASSERT_TRUE(windows_->ok());
    db_ = std::make_unique<qvtest::FakeDb>();
    db_->draft(kDbGallery);  // the table's first record is never shown
    // Numbers 1..13 with a hole at 8: two pages.
    for (int n = 1; n <= 13; ++n) {
      // Leaves 12 records over 13 numbers. The completion rates expected below divide by 12: three
      // open entries give 25, six give 50.
      if (n == 8) continue;
      // Every record names picture 1, which has no file unless a test packs
      // PICTURE/PRIVILEGE/0001.tid itself.
      qvtools::DbRecordDraft& r = db_->draft(kDbGallery).setText("title", "Picture").set("id", n).set("kind", 0).set("picture", 1);
      // Eight lines are more than the five that the detail window shows at once, so its height
      // limit is put to the test.
      if (n == 2) r.setText("caption", "One\nTwo\nThree\nFour\nFive\nSix\nSeven\nEight");
      // Number 44 leads to EVENT/MA/0044/main.MA, the path under which the animation test packs
      // its file.
      if (n == 3) r.set("kind", 2).set("maNumber", 44);  // an animation
    }
    ASSERT_TRUE(db_->bind());
    ASSERT_TRUE(padInit(0, 32));
    // A fixed rate, the same 60 that tick passes on, makes one tick one frame, so that frame
    // counts do not depend on the speed of the machine.
    frameRateSetSource([] { return 60.0f; });
    wndSetDefaultInput(gameCoreWindowPadCallback);
    gGallerySounds.clear();
    wndSetSoundHook([](int32_t id, int32_t) {
      gGallerySounds.push_back(id);
      return 0;
    });
  }
  // The gallery is closed first, while the windows, the pad and the tables it works on still
  // exist.
  void TearDown() override {
    if (frame_ != nullptr) frame_ = UiGalleryClose(frame_);
    wndSetSoundHook(nullptr);
    frameRateSetSource(nullptr);
    wndSetDefaultInput(nullptr);
    padTerm();
    db_.reset();
    windows_.reset();
    mlMemory::Release();
  }
  // Runs one frame: sample the pad, then tick, update and draw the windows. The result is read
  // before the windows tick, so it tells whether the gallery was still open when the frame began;
  // a close caused by this frame shows in the next call's result.
  bool tick(uint32_t buttons = 0) {
    pad_.setButtons(buttons);
    padUpdateAll(60.0f, 0);
    const bool running = UiGalleryIsOpen(frame_);
    wndTickAll();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
    return running;
  }
  // One frame with the buttons down and one with them up, so that the same button counts as a new
  // press next time. tick() stands left of && because it must run even when the first frame
  // returned false.
  bool press(uint32_t buttons) {
    const bool a = tick(buttons);
    return tick() && a;
  }
  // Lets fades and slides run out without input. The results of the ticks are dropped, so a
  // gallery that closes meanwhile goes unnoticed here.
  void settle(int frames = 40) {
    for (int i = 0; i < frames; ++i) tick();
  }
  // Gives -1 when nothing has sounded. The list is not emptied between presses, so an old sound is
  // returned if the latest press was silent.
  int32_t lastSound() const { return gGallerySounds.empty() ? -1 : gGallerySounds.back(); }

  std::unique_ptr<uitest::WindowSystem> windows_;
  std::unique_ptr<qvtest::FakeDb> db_;
  qvtest::FakePad pad_;
  WndObject* frame_ = nullptr;
};

// Follows one visit from start to end with entries 1, 5 and 13 open. The caller's windows are
// passed by address, since the gallery sets both pointers to null when a viewer opens and fills in
// the frame again when it closes.
TEST_F(GalleryScreen, ViewerBrowsesUnlockedEntriesAndGivesTheCallersWindowsBack) {
  for (int n : {1, 5, 13}) ASSERT_TRUE(dbSetGalleryOpen(n, true));
  // Opening an entry leaves it marked as new. Without this check, the mark found cleared after the
  // viewer opens would prove nothing.
  ASSERT_TRUE(dbIsGalleryNew(5));
  WndObject* menu = uiMenuFrameCreate(0, 1);
  WndObject* guide = ifKeyAssignCreate(0.0f, 0.0f, true);
  frame_ = UiGallery(&menu, &guide);
  ASSERT_NE(frame_, nullptr);
  EXPECT_EQ(uiMenuFrameGetTitle(menu), 18);
  settle();
  EXPECT_EQ(dbGetCompletionRate(), 25u);  // 3 of 12 records

  press(kPadRight);  // card 2: locked
  // Cursor indices count from 0 and entries from 1, so index 1 is entry 2. A viewer entry of 0
  // means that no viewer is open.
  ASSERT_EQ(uiGalleryGetCursorIndex(frame_), 1);
  press(padDecideMask);
  EXPECT_EQ(lastSound(), 6);
  EXPECT_EQ(uiGalleryGetViewerEntry(frame_), 0);

  press(kPadLeft);
  // A row holds four cards, so one step down from index 0 lands on index 4, which is entry 5.
  press(kPadDown);  // card 5
  ASSERT_EQ(uiGalleryGetCursorIndex(frame_), 4);
  press(padDecideMask);
  EXPECT_EQ(lastSound(), 0);
  EXPECT_EQ(uiGalleryGetViewerEntry(frame_), 5);
  EXPECT_FALSE(dbIsGalleryNew(5));
  EXPECT_EQ(menu, nullptr);
  EXPECT_EQ(guide, nullptr);
  settle();  // an entry without a picture still fades in and takes input

  struct Step {
    uint32_t button;
    int32_t entry;
  } steps[] = {{kPadR, 13}, {kPadR, 1}, {kPadL, 13}, {kPadL, 5}};
  for (const Step& s : steps) {
    press(s.button);
    settle(25);  // each new viewer takes input once half faded in
    EXPECT_EQ(uiGalleryGetViewerEntry(frame_), s.entry);
  }
  // The cards behind the viewer follow its entry. Entry 5 has index 4, on page 0 of twelve cards;
  // entry 13 has index 12, the first card of page 1.
  EXPECT_EQ(uiGalleryGetPage(frame_), 0);
  press(kPadR);
  EXPECT_EQ(uiGalleryGetPage(frame_), 1);  // entry 13 sits on card 1 of page 2
  EXPECT_EQ(uiGalleryGetCursorIndex(frame_), 12);

  settle();
  // With a viewer open, cancel closes just the viewer, so the gallery itself still reports that it
  // is running.
  EXPECT_TRUE(press(padCancelMask));
  EXPECT_EQ(uiGalleryGetViewerEntry(frame_), 0);
  ASSERT_NE(menu, nullptr);  // made again for the cards
  EXPECT_EQ(uiMenuFrameGetTitle(menu), 18);
  EXPECT_EQ(uiGalleryGetCursorIndex(frame_), 12);

  settle();
  bool running = press(padCancelMask);
  // Closing may take some frames after the press. The bound of 60 turns a gallery that never
  // finishes into a failed check instead of an endless loop.
  for (int i = 0; i < 60 && running; ++i) running = tick();
  EXPECT_FALSE(running);
  // The frame made again belongs to the caller, who has to close it.
  if (menu != nullptr) menu = uiMenuFrameClose(menu);
}

// Finds the first window with this name in the window system's list, or null. The tests use null
// as proof that a window is gone.
WndObject* galleryWindow(const char* name) {
  for (WndObject* w = wndGetFirstWindow(); w != nullptr; w = w->next)
    if (std::strcmp(wndGetName(w), name) == 0) return w;
  return nullptr;
}

TEST_F(GalleryScreen, TheProgramsRegistrationShowsTheStoredCompletionOnTheMenuFrame) {
  // Starts with no hooks on the menu frame, so the percentage read below has to come through what
  // galleryRegister installs.
  uiMenuFrameSetHooks({});
  galleryRegister();
  for (int n : {1, 2, 3, 4, 5, 6}) ASSERT_TRUE(dbSetGalleryOpen(n, true));
  frame_ = UiGallery(nullptr, nullptr);
  ASSERT_NE(frame_, nullptr);
  settle();
  EXPECT_EQ(dbGetCompletionRate(), 50u);  // 6 of 12 records
  EXPECT_EQ(uiMenuFrameGalleryPercent(), 50);
  // TearDown does not touch these hooks, so they are removed here to keep them out of the tests
  // that follow.
  uiMenuFrameSetHooks({});
}

// Measures the plate under the cards for an open and a locked entry, then the detail window of
// entry 2, which has both a title and a long caption.
TEST_F(GalleryScreen, TheNamePlateFitsItsTextAndTheDetailWindowStandsAtTheBottomWithItsTitleRuled) {
  for (int n : {1, 2}) ASSERT_TRUE(dbSetGalleryOpen(n, true));
  frame_ = UiGallery(nullptr, nullptr);
  ASSERT_NE(frame_, nullptr);
  settle();
  float border = 0.0f, borderH = 0.0f;
  ASSERT_TRUE(wndGetFrameBorderSize(5, &border, &borderH));
  auto plateWidth = [&](const char* text) {
    WndObject* plate = galleryWindow("uiGalleryName");
    WndObject* name = galleryWindow("UiGalleryNameText");
    // A fatal googletest assertion cannot be used in a lambda that returns a value. The -1 makes
    // the caller's EXPECT_GT fail instead.
    if (plate == nullptr || name == nullptr) return -1.0f;
    EXPECT_STREQ(wndGetLine(name, 0)->text, text);
    EXPECT_FLOAT_EQ(wndGetAlpha(plate), 1.0f) << "laid out";
    float w = 0.0f, h = 0.0f, tw = 0.0f, th = 0.0f;
    wndGetSize(plate, &w, &h);
    wndGetSize(name, &tw, &th);
    EXPECT_GT(tw, 1.0f);
    // The plate is as wide as its text plus the frame's border and 20 more, so a different title
    // has to give a different width.
    EXPECT_FLOAT_EQ(w, border + tw + 20.0f);
    EXPECT_FLOAT_EQ(h, 40.0f);
    EXPECT_NEAR(wndGetClientX(plate) + wndGetClientW(plate) * 0.5f, 480.0f, 0.5f) << "centred";
    return w;
  };
  EXPECT_GT(plateWidth("Picture"), 0.0f);
  press(kPadRight);
  press(kPadRight);  // card 3: locked
  settle(3);
  EXPECT_GT(plateWidth("???"), 0.0f);

  press(kPadLeft);  // card 2: a title and eight lines of detail
  press(padDecideMask);
  ASSERT_EQ(uiGalleryGetViewerEntry(frame_), 2);
  settle();
  WndObject* detail = galleryWindow("UiGalleryDetail");
  WndObject* text = galleryWindow("UiGalleryDetailText");
  ASSERT_NE(detail, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(wndGetLine(detail, 0)->text, "Picture#-") << "a title over a text is ruled";
  EXPECT_NE(std::strstr(wndGetLine(text, 0)->text, "Eight"), nullptr);
  float w = 0.0f, h = 0.0f, tw = 0.0f, th = 0.0f;
  wndGetSize(detail, &w, &h);
  wndGetSize(text, &tw, &th);
  EXPECT_GT(th, 0.0f);
  EXPECT_LE(th, 110.0f) << "five lines show; the rest pages";
  // At most the border, 30 above the text and the 110 allowed for the text itself.
  EXPECT_LE(h, borderH + 30.0f + 110.0f);
  float x = 0.0f, y = 0.0f;
  wndGetPos(detail, &x, &y);
  // The position is the top edge, so a taller window has to start higher for the sum to remain
  // 513.
  EXPECT_NEAR(y + h, 513.0f, 0.5f) << "its foot stays put whatever its height";
  EXPECT_NEAR(wndGetClientY(text) + th, wndGetClientY(detail) + wndGetClientH(detail), 0.5f)
      << "the text sits at the bottom of the client area";
  EXPECT_FLOAT_EQ(wndGetAlpha(text), wndGetAlpha(detail));
  press(padCancelMask);
  settle(3);
  EXPECT_EQ(galleryWindow("UiGalleryDetail"), nullptr);
  EXPECT_EQ(galleryWindow("UiGalleryDetailText"), nullptr);
}

TEST_F(GalleryScreen, ThePointerMovesTheCursorDecidesOnItsCardAndTurnsPages) {
  for (int n : {1, 7}) ASSERT_TRUE(dbSetGalleryOpen(n, true));
  frame_ = UiGallery(nullptr, nullptr);
  ASSERT_NE(frame_, nullptr);
  settle();
  // Feeds one frame of mouse input from a blank state. The movement and click flags are taken back
  // after the tick, or later ticks would see the same click again.
  auto pointer = [&](float x, float y, bool click) {
    mouseState() = MouseState();
    mouseState().x = x;
    mouseState().y = y;
    mouseState().moved = 1;
    mouseState().click[kMouseButtonLeft] = click ? 1 : 0;
    tick();
    mouseState().moved = 0;
    mouseState().click[kMouseButtonLeft] = 0;
  };
  // Row 1, column 2 is index 1 x 4 + 2 = 6, which is entry 7, one of the two that are open.
  pointer(580.0f, 300.0f, false);  // over column 2, row 1
  EXPECT_EQ(uiGalleryGetCursorIndex(frame_), 6);
  pointer(580.0f, 300.0f, true);
  EXPECT_EQ(uiGalleryGetViewerEntry(frame_), 7);
  settle();
  press(padCancelMask);
  settle();
  pointer(884.0f, 306.0f, true);  // the right marker
  EXPECT_EQ(uiGalleryGetPage(frame_), 1);
  settle(20);
  pointer(400.0f, 300.0f, false);  // an empty card of page 2 keeps the cursor
  EXPECT_EQ(uiGalleryGetCursorIndex(frame_), 12);
  // The mouse state outlives the test and TearDown leaves it alone, so it is blanked here for the
  // next one.
  mouseState() = MouseState();
}

// An animation entry (its file in a game archive, no part textures): a click plays the reaction once,
// a drag moves the view the other way within the content, a press-and-hold that has not moved 5 pixels
// moves nothing.
TEST_F(GalleryScreen, AClickMakesTheAnimationReactAndADragPansIt) {
  qvtools::MaWriterDocument ma;
  qvtools::MaWriterGroup group;
  // Large enough to pan both ways: drawn at 0.75 by 0.7556 it covers about 1500 x 907 pixels of a
  // 960 x 544 screen. Content smaller than the screen would be centred and would not move.
  group.layers.push_back(qvtools::maGridLayer("body", 2, 2, 2000, 1200));
  ma.groups.push_back(group);
  qvtest::TempDataFolder data;
  ASSERT_TRUE(data.writePack("data/GAME", {{"EVENT/MA/0044/main.MA", qvtools::writeMa(ma)}}));
  ASSERT_TRUE(fsoInit(nullptr, 0));
  ASSERT_TRUE(fsoBindArchive(kFsoVolumeGame, "app0:/data/GAME.CPK", 0, 0, 0));
  ASSERT_TRUE(dbSetGalleryOpen(3, true));
  // Capturing starts before the gallery opens, so the line that reports the animation playing
  // cannot be missed.
  qvtest::LogCapture log;
  // Counts over the whole log, so a total that stays at 1 after a second click means that this
  // click caused no reaction.
  auto reactions = [&log] {
    int n = 0;
    for (const std::string& line : log.lines()) n += line.find("gallery: animation 44 reacts") != std::string::npos;
    return n;
  };
  frame_ = UiGallery(nullptr, nullptr);
  ASSERT_NE(frame_, nullptr);
  settle();
  // The cursor stops on locked cards too, so it takes two steps to get from card 1 past card 2 to
  // card 3.
  press(kPadRight);
  press(kPadRight);
  press(padDecideMask);
  ASSERT_EQ(uiGalleryGetViewerEntry(frame_), 3);
  // The file loads in real time rather than in ticks, so the wait is limited by the clock. The
  // ASSERT after the loop tells success from running out of time.
  const uint64_t limit = platform::os::monotonicMicros() + 10'000'000;
  while (!log.contains("gallery: animation 44 playing") && platform::os::monotonicMicros() < limit) {
    fsoUpdate();
    tick();
    platform::os::sleepMicros(200);
  }
  ASSERT_TRUE(log.contains("gallery: animation 44 playing"));
  settle(30);  // faded in: the viewer takes input
  // The view need not start at 0, so the checks below compare the differences from this position.
  float x0 = 0.0f, y0 = 0.0f;
  ASSERT_TRUE(uiGalleryGetViewerPan(frame_, &x0, &y0));

  // The state is kept between calls, unlike in the pointer test: the button stays down until a
  // call lifts it, while movement and click last one frame.
  auto mouse = [&](float x, float y, bool down, bool click) {
    MouseState& m = mouseState();
    m.x = x;
    m.y = y;
    m.moved = 1;
    m.down[kMouseButtonLeft] = down ? 1 : 0;
    m.click[kMouseButtonLeft] = click ? 1 : 0;
    tick();
    m.moved = 0;
    m.click[kMouseButtonLeft] = 0;
  };
  mouse(480.0f, 272.0f, true, true);
  EXPECT_EQ(reactions(), 1);
  mouse(478.0f, 270.0f, true, false);  // within 5 pixels of the press
  float x = 0.0f, y = 0.0f;
  uiGalleryGetViewerPan(frame_, &x, &y);
  EXPECT_FLOAT_EQ(x, x0);
  EXPECT_FLOAT_EQ(y, y0);
  // Now 20 and 22 pixels from the press, beyond the limit of 5. The step counts from the last
  // position (478, 270), so the first 2 pixels are never made up.
  mouse(460.0f, 250.0f, true, false);  // the drag starts, 18 and 20 pixels up and left of the last
  mouse(440.0f, 240.0f, true, false);
  uiGalleryGetViewerPan(frame_, &x, &y);
  // The pan is in the animation's own units, drawn at 960/1280 by 544/720: the picture follows the pointer.
  EXPECT_FLOAT_EQ((x - x0) * 0.75f, 18.0f + 20.0f);
  EXPECT_NEAR((y - y0) * 0.7555557f, 20.0f + 10.0f, 1e-4f);
  // Lifting the button ends the drag, so the next call is a new press and click.
  mouse(440.0f, 240.0f, false, false);
  mouse(440.0f, 240.0f, true, true);
  EXPECT_EQ(reactions(), 1) << "within 90 frames of the first";
  mouseState() = MouseState();
  fsoTerm();
}

// A picture 960 x 1280 once scaled: a drag scrolls it with the pointer (after 5 pixels), within 0 and
// -736.
TEST_F(GalleryScreen, ADragScrollsATallPictureWithinItsLimits) {
  // This test needs a real texture, so it brings up the graphics device and the texture pool that
  // the other tests do without.
  devicetest::DeviceScope gl;
  ASSERT_TRUE(gl.up());
  ASSERT_TRUE(gptInit(kGptRecordCount, nullptr));
  qvtest::TempDataFolder data;
  // The file name matches picture 1. Scaled to the screen's width of 960, 240 x 320 grows four
  // times to 960 x 1280.
  ASSERT_TRUE(data.writePack("data/GAME", {{"PICTURE/PRIVILEGE/0001.tid", texturetest::solidTid(240, 320, {90, 120, 200, 255})}}));
  ASSERT_TRUE(fsoInit(nullptr, 0));
  ASSERT_TRUE(fsoBindArchive(kFsoVolumeGame, "app0:/data/GAME.CPK", 0, 0, 0));
  ASSERT_TRUE(dbSetGalleryOpen(1, true));
  qvtest::LogCapture log;
  frame_ = UiGallery(nullptr, nullptr);
  ASSERT_NE(frame_, nullptr);
  settle();
  press(padDecideMask);
  ASSERT_EQ(uiGalleryGetViewerEntry(frame_), 1);
  const uint64_t limit = platform::os::monotonicMicros() + 10'000'000;
  while (!log.contains("gallery: picture 1 shown 960 x 1280") && platform::os::monotonicMicros() < limit) {
    // The texture pool and the file manager both have to be updated along with the windows for the
    // picture to arrive.
    gptUpdate();
    fsoUpdate();
    tick();
    platform::os::sleepMicros(200);
  }
  ASSERT_TRUE(log.contains("gallery: picture 1 shown 960 x 1280"));
  settle(30);
  EXPECT_FLOAT_EQ(uiGalleryGetViewerScroll(frame_), 0.0f);

  auto mouse = [&](float y, bool down, bool click) {
    MouseState& m = mouseState();
    m.x = 480.0f;
    m.y = y;
    m.moved = 1;
    m.down[kMouseButtonLeft] = down ? 1 : 0;
    m.click[kMouseButtonLeft] = click ? 1 : 0;
    tick();
    m.moved = 0;
    m.click[kMouseButtonLeft] = 0;
  };
  mouse(300.0f, true, true);
  mouse(297.0f, true, false);
  EXPECT_FLOAT_EQ(uiGalleryGetViewerScroll(frame_), 0.0f) << "not yet a drag";
  mouse(290.0f, true, false);  // 10 pixels from the press: the drag moves by what moved since the last frame
  // From 297 to 290 and on to 200 makes 7 + 90 = 97; the 3 pixels moved before the drag began are
  // left out.
  mouse(200.0f, true, false);
  EXPECT_FLOAT_EQ(uiGalleryGetViewerScroll(frame_), -97.0f);
  mouse(400.0f, true, false);
  EXPECT_FLOAT_EQ(uiGalleryGetViewerScroll(frame_), 0.0f) << "no further than the top";
  // One stroke cannot cover the 736 pixels of scroll on a screen 544 high. This one moves 400, and
  // after letting go a second from 540 to 100 adds 440; the sum of 840 is held at -736.
  mouse(0.0f, true, false);
  mouse(0.0f, false, false);
  mouse(540.0f, true, true);
  mouse(100.0f, true, false);
  EXPECT_FLOAT_EQ(uiGalleryGetViewerScroll(frame_), 544.0f - 1280.0f) << "no further than the bottom";
  mouseState() = MouseState();
  // The gallery and its windows go before the texture pool ends, and the device that the pool was
  // set up on goes last.
  frame_ = UiGalleryClose(frame_);
  wndDestroyAll();
  gptUpdate();
  EXPECT_TRUE(gptTerm());
  fsoTerm();
  gl.down();
}

TEST_F(GalleryScreen, ASingleUnlockedEntryTurnsNowhereAndTheBaseOpensItWithoutSlots) {
  ASSERT_TRUE(dbSetGalleryOpen(1, true));
  frame_ = UiGallery(nullptr, nullptr);
  ASSERT_NE(frame_, nullptr);
  settle();
  press(padDecideMask);
  ASSERT_EQ(uiGalleryGetViewerEntry(frame_), 1);
  settle();
  // Drops the sound of the viewer opening, so that the list shows whether L and R made any.
  gGallerySounds.clear();
  press(kPadL);
  press(kPadR);
  // With no other open entry there is nowhere to turn: the viewer stays on entry 1 and no sound is
  // played.
  EXPECT_EQ(uiGalleryGetViewerEntry(frame_), 1);
  EXPECT_TRUE(gGallerySounds.empty());
  EXPECT_TRUE(press(padCancelMask));
  settle();
  // Page turns wrap: left from page 1 shows page 2.
  press(kPadL);
  // Page 2 holds just entry 13, which is locked here. Pages turn regardless of what is open,
  // unlike the viewer's L and R.
  EXPECT_EQ(uiGalleryGetPage(frame_), 1);
  EXPECT_EQ(lastSound(), 4);
}

}  // namespace
