// The backlog: its 50 entries across lines, the cuts of long texts, and the window that the player
// scrolls, closes and replays voices from (pad on a fake, windows on the window system).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../ui/UiFixture.h"
#include "EventTestKit.h"
#include "FakeDb.h"
#include "FakePad.h"
#include "game/event/AdvLog.h"
#include "game/event/AdvSystem.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "sources/ctrl/Controller/CtrlMouseState.h"
#include "sources/ctrl/MouseState.h"
#include "sources/ctrl/PadSample.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndPass.h"

namespace {

// Written by the sound hook that SetUp installs. It stands at file scope because that lambda
// captures nothing, and the tests clear it between phases to count the sounds of one phase.
std::vector<int32_t> g_logSounds;

TEST(EventBacklogEntries, TheFiftyFirstLineDropsTheOldestAndEntryZeroIsTheNewest) {
  std::vector<AdvLogEntry> entries(kAdvLogEntries);
  advLogClearEntries(entries.data());
  for (int i = 1; i <= 51; ++i) advLogAppend(entries.data(), ("line " + std::to_string(i)).c_str(), "");
  EXPECT_STREQ(entries[0].text, "line 51");
  EXPECT_STREQ(entries[49].text, "line 2") << "line 1 dropped out";
  EXPECT_EQ(entries[0].voices[0].id, 0);
  EXPECT_EQ(entries[0].voices[0].slot, -1);
}

TEST(EventBacklogEntries, LongTextsAreCutToWholeCharacters) {
  struct Case {
    const char* what;
    std::string text;
    size_t kept;
  };
  const std::string e = "\xC3\xA9";
  // The limit counts bytes, not letters: 511 fit. After 510 letters a two-byte one would end at
  // 512, so it is dropped whole and 510 remain; after 509 it ends exactly at 511 and stays, and
  // the "b" behind it goes.
  const Case cases[] = {
      {"short", "abc", 3},
      {"exactly 511", std::string(511, 'a'), 511},
      {"longer, cut between letters", std::string(600, 'a'), 511},
      {"a two-byte letter over the limit", std::string(510, 'a') + e + "b", 510},
      {"a two-byte letter ending at the limit", std::string(509, 'a') + e + "b", 511},
      {"a three-byte letter across the limit", std::string(509, 'a') + "\xE3\x81\x82", 509},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char out[kAdvLogTextSize];
    advLogCopyText(out, sizeof out, c.text.c_str());
    EXPECT_EQ(std::string(out), c.text.substr(0, c.kept));
  }
}

TEST(EventBacklogEntries, AStagedVoiceIsKeptOnceInTheFirstFreePair) {
  AdvLogEntry staged;
  advLogEntryClear(&staged);
  // The result tells three cases apart: 1 for a newly stored id, 0 for one already held, -1 when
  // all four pairs are taken. The repeated 10 uses up no pair, so 13 still lands in the last one.
  EXPECT_EQ(advLogStageVoice(&staged, 10), 1);
  EXPECT_EQ(advLogStageVoice(&staged, 10), 0);
  EXPECT_EQ(advLogStageVoice(&staged, 11), 1);
  EXPECT_EQ(advLogStageVoice(&staged, 12), 1);
  EXPECT_EQ(advLogStageVoice(&staged, 13), 1);
  EXPECT_EQ(advLogStageVoice(&staged, 14), -1);
  EXPECT_EQ(staged.voices[3].id, 13);
}

TEST(EventBacklogEntries, AClickPicksTheRowAroundTheCursor) {
  struct Case {
    float x, y;
    bool hit;
    int32_t row;
  };
  // Rows count from the cursor's row: positive is older and higher on the screen, negative is
  // newer. Heights 49 and 70 miss because they fall in the gap between two rows. The cursor's own
  // row reaches further left than the others: x 176 hits at height 300, while 204 misses at height
  // 20.
  const Case cases[] = {{400, 20, true, 2},    {400, 100, true, 1},  {180, 270, true, 0},  {700, 270, false, 0},
                        {400, 400, true, -1},  {400, 500, true, -2}, {204, 20, false, 0},  {400, 49, false, 0},
                        {400, 70, false, 0},   {690, 300, true, 0},  {176, 300, true, 0},  {100, 270, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    // No case expects 99, so a hit that leaves the row unwritten fails.
    int32_t row = 99;
    EXPECT_EQ(advLogClickRow(c.x, c.y, &row), c.hit);
    if (c.hit) {
      EXPECT_EQ(row, c.row);
    }
  }
}

class EventBacklog : public eventtest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    windows_ = std::make_unique<uitest::WindowSystem>(false);
    ASSERT_TRUE(windows_->ok());
    db_ = std::make_unique<qvtest::FakeDb>();
    ASSERT_TRUE(db_->bind());
    ASSERT_TRUE(padInit(0, 32));
    frameRateSetSource([] { return 60.0f; });
    g_logSounds.clear();
    wndSetSoundHook([](int32_t id, int32_t) {
      g_logSounds.push_back(id);
      return 0;
    });
    ASSERT_TRUE(advSystemCreate());
    // Points into the event system's work, so it can be taken once advSystemCreate has succeeded,
    // not before.
    log_ = &advGetSystemWork()->log;
    // Wherever the voice archive is found.
    for (int32_t archive = -1; archive <= 13; ++archive) {
      // A size makes voice 77 exist in either language's folder. No other voice gets one, which is
      // how id 78 later counts as missing.
      fake_->setFileSize(archive, "/VOICE/EVENT/00000077.at9", 100);
      fake_->setFileSize(archive, "/VOICE_EN/EVENT/00000077.at9", 100);
    }
  }
  void TearDown() override {
    wndSetSoundHook(nullptr);
    frameRateSetSource(nullptr);
    advShutdown();
    db_.reset();
    EventTest::TearDown();
    padTerm();
    // Made ahead of the event system and dropped last, so the window system still stands while
    // advShutdown runs.
    windows_.reset();
  }
  // One frame of the open backlog with these buttons newly down.
  bool step(uint32_t pressed = 0) {
    pad_.setButtons(pressed);
    padUpdateAll(60.0f, 0);
    const bool open = advLogStep(log_);
    wndTickAll();
    wndUpdateAll(60.0f);
    // A second pad update with nothing held records the release. Without it, the same button in
    // the next step would count as held, not newly down, and repeated presses would not register.
    pad_.setButtons(0);
    padUpdateAll(60.0f, 0);
    return open;
  }
  void lines(int n, int32_t voicedLine = -1) {
    for (int i = 1; i <= n; ++i) {
      if (i == voicedLine) advLogStageVoice(&log_->staged, 77);
      advLogCommitLine(log_, ("line " + std::to_string(i)).c_str(), i == 1 ? "  Ayla  " : "");
    }
  }
  std::unique_ptr<uitest::WindowSystem> windows_;
  std::unique_ptr<qvtest::FakeDb> db_;
  qvtest::FakePad pad_;
  AdvLogWork* log_ = nullptr;
};

TEST_F(EventBacklog, TheCursorStopsAtTheOldestLineAndAtZeroWithoutASound) {
  lines(3);
  // The first step opens the window; no separate call is needed.
  ASSERT_TRUE(step());
  EXPECT_TRUE(advLogIsOpen(log_));
  for (int i = 0; i < 3; ++i) EXPECT_NE(log_->lines[i].body, nullptr) << i;
  EXPECT_EQ(log_->lines[3].body, nullptr);
  EXPECT_NE(log_->lines[2].name, nullptr) << "the first line had a speaker";
  // Four presses with three lines: the cursor moves to 1 and 2, then stays, so two sounds are
  // expected, not four.
  const std::vector<int32_t> expectCursor = {1, 2, 2, 2};
  for (int32_t want : expectCursor) {
    ASSERT_TRUE(step(kPadUp));
    EXPECT_EQ(log_->cursor, want);
  }
  EXPECT_EQ(g_logSounds, (std::vector<int32_t>{3, 3})) << "no sound at the oldest line";
  g_logSounds.clear();
  for (int32_t want : {1, 0, 0}) {
    ASSERT_TRUE(step(kPadDown));
    EXPECT_EQ(log_->cursor, want);
  }
  EXPECT_EQ(g_logSounds, (std::vector<int32_t>{3, 3}));
  g_logSounds.clear();
  // The step that closes the backlog already returns false, and the line windows are gone in that
  // same frame.
  EXPECT_FALSE(step(padCancelMask));
  EXPECT_FALSE(advLogIsOpen(log_));
  for (const AdvLogLine& l : log_->lines) EXPECT_EQ(l.body, nullptr);
  EXPECT_EQ(g_logSounds, std::vector<int32_t>{2});
  EXPECT_STREQ(log_->entries[2].text, "line 1") << "closing keeps the lines";
}

TEST_F(EventBacklog, TheKeyGuideOffersReplayOnlyForAVoicedLineAndDecideReplaysIt) {
  lines(3, 2);  // line 2 (entry 1) has voice 77
  ASSERT_TRUE(step());
  EXPECT_EQ(ctrlKeyGuideCount(), 2) << "entry 0 has no voice";
  ASSERT_TRUE(step(kPadUp));
  EXPECT_EQ(ctrlKeyGuideCount(), 3) << "entry 1 does";
  ASSERT_TRUE(step(padDecideMask));
  // The press just records the entry to replay; the next step takes the request, sets it back to
  // -1 and starts the voice.
  EXPECT_EQ(log_->replayRequest, 1);
  ASSERT_TRUE(step());
  EXPECT_EQ(log_->replayRequest, -1);
  EXPECT_EQ(log_->entries[1].voices[0].slot, 0) << "played from the first free voice slot";
  EXPECT_EQ(log_->entries[1].voices[1].slot, -1);
  log_->entries[1].voices[0].id = 78;  // a voice whose file is missing
  // Moving away and back makes the guide judge entry 1 again with its new voice id. An id alone
  // does not bring the replay item back; the file must be found too.
  ASSERT_TRUE(step(kPadDown));
  ASSERT_TRUE(step(kPadUp));
  EXPECT_EQ(ctrlKeyGuideCount(), 2);
  EXPECT_FALSE(step(kPadFaceTop));
}

// A click on the row two above the cursor replays that older line; one below the newest does nothing.
TEST_F(EventBacklog, ARowClickReplaysTheLineItPointsAt) {
  lines(3, 3);  // line 3 (entry 0) voiced
  ASSERT_TRUE(step());
  auto click = [&](float x, float y) {
    // The whole mouse state is reset before and after the step, so a click lasts one frame and
    // nothing carries over to the next.
    mouseState() = MouseState();
    mouseState().x = x;
    mouseState().y = y;
    mouseState().moved = 1;
    mouseState().click[kMouseButtonLeft] = 1;
    const bool open = step();
    mouseState() = MouseState();
    return open;
  };
  // Height 400 is row -1, and with the cursor at 0 that would be entry -1, so no request is made.
  ASSERT_TRUE(click(400.0f, 400.0f));
  EXPECT_EQ(log_->replayRequest, -1) << "below the newest line";
  ASSERT_TRUE(click(400.0f, 20.0f));
  EXPECT_EQ(log_->replayRequest, 2) << "two rows above the cursor";
  EXPECT_STREQ(log_->entries[2].text, "line 1");
  ASSERT_TRUE(step());
  EXPECT_EQ(log_->replayRequest, -1) << "taken";
  ASSERT_TRUE(click(700.0f, 270.0f));
  EXPECT_EQ(log_->replayRequest, -1) << "beside the rows";
}

}  // namespace
