// The message window in a running event on the fakes and the window system: how long a line stays by
// play mode and settings (60 frames a second), the text speed, faces and name plates.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../ui/UiFixture.h"
#include "anim2d/ssa/SsaGame.h"
#include "EventTestKit.h"
#include "FakeDb.h"
#include "LogCapture.h"
#include "database/state/DbSettings.h"
#include "database/tables/DbTableDefs.h"
#include "game/event/AdvPart.h"
#include "game/event/AdvResource.h"
#include "game/event/AdvSystem.h"
#include "game/event/AdvTalk.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndPass.h"

namespace {

// Runs the message window of a live event the way a script does: the line command is called each
// frame with the same step variable until that step moves on. SetUp starts a fake script that is
// long enough to outlast the tests, waits for the event part and sets it running by hand. tick()
// runs the task tree before the window passes, so what the tree changes reaches the windows in the
// same frame. At a pinned 60 frames a second the tests read waits as frame counts, while play mode
// and settings vary from case to case.
class EventTalk : public eventtest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    windows_ = std::make_unique<uitest::WindowSystem>(false);
    ASSERT_TRUE(windows_->ok());
    db_ = std::make_unique<qvtest::FakeDb>();
    db_->string(kDbStrSystem, kAdvNameStringBase + 1, "Ayla");
    db_->string(kDbStrSystem, kAdvNameStringBase + 12, "Bren");
    db_->string(kDbStrSystem, kAdvNameStringBase + 399, "Last");
    // Stored on purpose although 400 is no valid name id: a missing plate then comes from the
    // range check and not from a missing string.
    db_->string(kDbStrSystem, kAdvNameStringBase + 400, "Beyond");
    ASSERT_TRUE(db_->bind());
    frameRateSetSource([] { return 60.0f; });
    qvtest::FakeEventScript script;
    script.runFrames = 1000000;
    fake_->addScript(1, script);
    ASSERT_TRUE(advStartEvent(1));
    for (int i = 0; i < 20 && advGetPartWork()->state != kAdvPartWaiting; ++i) tick();
    part_ = advGetPartWork();
    ASSERT_EQ(part_->state, kAdvPartWaiting);
    part_->state = kAdvPartRunning;
    ASSERT_NE(advTalkGetWork(), nullptr);
  }
  void TearDown() override {
    // The part stops while its strings and windows still exist; the window system goes last of
    // all.
    advPartStop();
    db_.reset();
    frameRateSetSource(nullptr);
    EventTest::TearDown();
    windows_.reset();
  }
  // One frame of the game: the task tree, then the window passes.
  void tick() {
    frame();
    wndTickAll();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
  }
  AdvTalkWork* talk() { return advTalkGetWork(); }
  bool textComplete() {
    WndObject* t = advTalkTextWindow(talk());
    // An empty window has no letters pending either, so at least one line must be there before the
    // text counts as complete.
    return t != nullptr && wndCountLines(t, nullptr) > 0 && wndLettersPending(t) == 0;
  }
  // Shows a line and runs frames until it is dismissed: the frames from its last letter to its end,
  // -1 when it never ended.
  int framesAfterText(int32_t* step, int limit = 2000) {
    int complete = -1;
    for (int i = 0; i < limit; ++i) {
      advTalkLine(step, 1, 0, -1, "Dawn.", -1);
      // The step stays at 10 while the line is up. With the last letter at i = 10 and the line
      // seen gone at i = 190, the result is 180. A line that goes before its text was complete
      // also gives -1.
      if (*step != 10) return complete < 0 ? -1 : i - complete;
      tick();
      if (complete < 0 && textComplete()) complete = i;
    }
    return -1;
  }
  std::unique_ptr<uitest::WindowSystem> windows_;
  std::unique_ptr<qvtest::FakeDb> db_;
  AdvPartWork* part_ = nullptr;
};

// Frames at 60 a second from the line's last letter to its end (the frame the line command sees it
// gone, one or two after the input dismissed it), by play mode, auto-wait setting and voice (a voiced
// line's voice has ended as its text completes).
TEST_F(EventTalk, ALineStaysItsWaitAfterItsLastLetter) {
  struct Case {
    const char* what;
    uint32_t modes;
    int32_t autoWait;
    bool voiced;
    int low, high;
  };
  // The ranges are seconds times 60 with a few frames of slack: 3.0 s is 180 and 0.5 s is 30. A
  // setting of 100 adds 10 s to both, giving 780 and 630. Skip's 0.04 s is 2.4 frames, so 3 is the
  // least.
  const Case cases[] = {
      {"auto, unvoiced, wait 0: 3.0 s", kAdvPlayAuto, 0, false, 179, 182},
      {"auto, voiced, wait 0: 0.5 s", kAdvPlayAuto, 0, true, 29, 32},
      {"auto, unvoiced, wait 100: 13.0 s", kAdvPlayAuto, 100, false, 779, 782},
      {"auto, voiced, wait 100: 10.5 s", kAdvPlayAuto, 100, true, 629, 632},
      {"dungeon part, voiced: as its voice ends", kAdvPlayDungeon, 100, true, 0, 2},
      {"dungeon part, unvoiced, wait 0: 3.0 s", kAdvPlayDungeon, 0, false, 179, 182},
      {"skip: at least 0.04 s", kAdvPlaySkip, 100, true, 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears just the three modes under test and keeps the other bits the event has set.
    part_->playMode = (part_->playMode & ~(kAdvPlayAuto | kAdvPlaySkip | kAdvPlayDungeon)) | c.modes;
    ASSERT_TRUE(dbSetConfigAutoWait(c.autoWait));
    // A slot other than -1 marks the line as voiced. It is emptied when the line ends, so each
    // voiced case has to set it again.
    if (c.voiced) talk()->voices[0].slot = 0;
    int32_t step = 0;
    const int n = framesAfterText(&step);
    EXPECT_GE(n, c.low);
    EXPECT_LE(n, c.high);
    EXPECT_EQ(talk()->voices[0].slot, -1) << "the line's voice records are emptied at its end";
  }
}

TEST_F(EventTalk, TextSpeedThreeShowsTheLineWholeAndSkipCompletesIt) {
  struct Case {
    int32_t speed;
    uint32_t modes;
    bool whole;
  };
  for (const Case& c : {Case{3, 0, true}, Case{0, 0, false}, Case{0, kAdvPlaySkip, true}}) {
    SCOPED_TRACE(c.speed);
    part_->playMode = (part_->playMode & ~kAdvPlaySkip) | c.modes;
    ASSERT_TRUE(dbSetConfigTextSpeed(c.speed));
    int32_t step = 0;
    advTalkLine(&step, 1, 0, -1, "A longer line of text.", -1);
    WndObject* text = advTalkTextWindow(talk());
    ASSERT_NE(text, nullptr);
    int i = 0;
    // Stops on the first frame that shows text. Speed 3 and skip have all letters out by then,
    // while speed 0 still has some to come.
    for (; i < 60 && wndCountLines(text, nullptr) == 0; ++i) tick();
    ASSERT_LT(i, 60) << "the frame opens and takes the line";
    EXPECT_EQ(wndLettersPending(text) == 0, c.whole);
    advTalkClearText(talk());
    // With the text cleared, the same step finishes on this call, so the next case starts with no
    // line open.
    EXPECT_EQ(advTalkLine(&step, 1, 0, -1, "", -1), 1);
  }
}

// A scripted run waits on the log for a line's whole text: said once per line, on its last letter.
TEST_F(EventTalk, EachLineSaysOnceThatItShowsWhole) {
  qvtest::LogCapture log;
  const auto said = [&] {
    size_t n = 0;
    for (const std::string& line : log.lines()) n += line.find("events: the line shows whole") != std::string::npos;
    return n;
  };
  // Slow text keeps the last letter well after the first, so a message given too early is caught
  // in the loop below.
  ASSERT_TRUE(dbSetConfigTextSpeed(0));
  for (size_t line = 1; line <= 2; ++line) {
    SCOPED_TRACE(line);
    int32_t step = 0;
    advTalkLine(&step, 1, 0, -1, "A longer line of text.", -1);
    int i = 0;
    for (; i < 600 && !textComplete(); ++i) {
      EXPECT_EQ(said(), line - 1) << "letters still to come at frame " << i;
      tick();
    }
    ASSERT_LT(i, 600);
    // Thirty more frames with the whole text standing would show a message that repeats.
    for (int k = 0; k < 30; ++k) tick();
    EXPECT_EQ(said(), line);
    advTalkClearText(talk());
    advTalkLine(&step, 1, 0, -1, "", -1);
  }
}

TEST_F(EventTalk, ANegativeModeClosesTheWindowAndModeZeroShowsNothing) {
  int32_t step = 0;
  EXPECT_EQ(advTalkLine(&step, 1, 0, -1, "Shown.", -1), 0);
  ASSERT_NE(talk()->frame, nullptr);
  // A step of 0 begins a new command. The close takes effect in the first call and is reported as
  // done by the second, with no frame between them.
  step = 0;
  EXPECT_EQ(advTalkLine(&step, -1, 0, -1, nullptr, -1), 0);
  EXPECT_EQ(talk()->frame, nullptr);
  EXPECT_EQ(advTalkLine(&step, -1, 0, -1, nullptr, -1), 1) << "step 1 is done";
  step = 0;
  EXPECT_EQ(advTalkLine(&step, 0, 0, -1, nullptr, -1), 0);
  EXPECT_EQ(advTalkLine(&step, 0, 0, -1, nullptr, -1), 1) << "mode 0 shows nothing and is done on its second call";
  EXPECT_EQ(talk()->frame, nullptr);
}

TEST_F(EventTalk, FaceIdsPickAPictureOrAnAnimatedFaceAndAChangeUsesTheOtherSlot) {
  ASSERT_TRUE(ssaGameInit());
  struct Case {
    int32_t id;
    const char* texture;
    bool animated;
  };
  // Ids below 1000 name a picture by their number. From 1000 on the face is animated and the
  // texture number starts again at 0, so 1005 asks for 005. Both sides of the border, 999 and
  // 1000, are covered.
  const Case cases[] = {{7, "/EVENT/CHARA/FACE/007.tid", false},
                        {1000, "/SYMBOL/TEXTURE/000.tid", true},
                        {1005, "/SYMBOL/TEXTURE/005.tid", true},
                        {999, "/EVENT/CHARA/FACE/999.tid", false}};
  // Textures stay on their way: a face shows only once its picture is in.
  fake_->textureFrames = 1000;
  // No slot is -1, so the first case passes with either one, and each later case must differ from
  // the one before.
  int32_t lastSlot = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    fake_->textureLoads.clear();
    advTalkSetFace(talk(), c.id);
    ASSERT_EQ(fake_->textureLoads.size(), 1u);
    EXPECT_EQ(fake_->textureLoads[0], c.texture);
    EXPECT_EQ(advTalkFaceIsAnimated(talk()), c.animated);
    int32_t slot = -1;
    tick();
    EXPECT_EQ(advTalkFaceState(talk(), &slot), kAdvFaceLoading);
    EXPECT_NE(slot, lastSlot) << "every change loads into the other slot";
    lastSlot = slot;
  }
  // Lets the pending load finish, so the face loaded last, 999, goes from loading to shown on the
  // next frame.
  fake_->textureFrames = 0;
  tick();
  EXPECT_EQ(advTalkFaceState(talk(), nullptr), kAdvFaceShown) << "the picture is in";
  fake_->textureLoads.clear();
  advTalkSetFace(talk(), 999);
  advTalkSetFace(talk(), 0);
  advTalkSetFace(talk(), 2000);
  EXPECT_TRUE(fake_->textureLoads.empty()) << "the same face again, 0 and ids past 1999 load nothing";
  EXPECT_EQ(talk()->faceId, 999);
  advTalkFaceOff(talk());
  EXPECT_EQ(talk()->faceBox, nullptr);
  EXPECT_EQ(talk()->faceId, 0);
  ssaGameTerm();
}

TEST_F(EventTalk, NameIdsReadTheirSystemStringAndOthersRemoveThePlate) {
  struct Case {
    int32_t id;
    const char* plate;  // null: no plate
  };
  // Ids 0 and 400 each follow a name that has a plate, so a null there means it was removed. Id 5
  // is in range but has no string in the fake tables.
  const Case cases[] = {{1, "  Ayla  "}, {399, "  Last  "}, {0, nullptr}, {12, "  Bren  "}, {400, nullptr}, {5, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    advTalkSetNameId(talk(), c.id);
    if (c.plate == nullptr) {
      EXPECT_EQ(talk()->namePlate, nullptr);
      // Reading the text of no plate is allowed and gives an empty string.
      EXPECT_STREQ(advNamePlateGetText(talk()->namePlate), "");
    } else {
      ASSERT_NE(talk()->namePlate, nullptr);
      EXPECT_STREQ(advNamePlateGetText(talk()->namePlate), c.plate);
    }
  }
}

TEST_F(EventTalk, ALongNameIsCutToWholeCharactersAndTheLineGoesToTheBacklogWithIt) {
  std::string name(120, 'n');
  name += "\xC3\xA9\xC3\xA9";  // two two-byte letters straddling the limit
  advTalkSetNameText(talk(), name.c_str());
  const std::string shown = advNamePlateGetText(talk()->namePlate);
  // Of the 124 bytes given, 122 remain: the second two-byte letter does not fit whole and is
  // dropped whole, not split. The two spaces on each side are added after the cut.
  EXPECT_EQ(shown, "  " + std::string(120, 'n') + "\xC3\xA9" + "  ");
  int32_t step = 0;
  advTalkLine(&step, 1, 0, -1, "With a name.", -1);
  // The entry is there right after the first call, before any frame, and holds the name as the
  // plate shows it, cut and padded.
  const AdvLogEntry& e = advGetSystemWork()->log.entries[0];
  EXPECT_STREQ(e.text, "With a name.");
  EXPECT_EQ(std::string(e.name), shown);
}

}  // namespace
