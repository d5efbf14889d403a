// Save jobs over the save service with a scripted slot list: saves that load back identical, the work
// on a worker thread while the frame goes on, the failure roads, the existence check and the slot
// detail text made from the save summary.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../ui/UiFixture.h"
#include "FakeDbFiles.h"
#include "GstWriter.h"
#include "SampleTexts.h"
#include "FakePad.h"
#include "MustReturn.h"
#include "TempStore.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/state/DbChara.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbState.h"
#include "game/core/SaveJob.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/save/SaveDataService.h"
#include "runtime/save/SaveSlots.h"
#include "runtime/save/SlotFile.h"
#include "ui/common/UiSaveDialog.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndPass.h"

namespace {

// Steps frames while the condition holds. The worker's speed depends on the machine's load, so the
// bound is a generous time, not a frame count; false if it never ended.
template <typename Cond>
bool stepWhile(Cond cond) {
  // The condition is tested before the clock, so one that is already false returns true without
  // any sleep. Code that steps a job can therefore sit inside the condition itself.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (cond()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

using Bytes = std::vector<uint8_t>;

// Read by the scene mode source at the moment it is called, so a test may change it after SetUp
// and the next save stores the new value.
int32_t gSceneMode = 0;

// The slot list: answers the scripted row (1 to 50, or -2 for a cancel) after `openFor` steps.
struct ScriptedList {
  // Rows count from 1 while the slot functions count from 0: row 5 is slot 4, whose file is
  // data0004.sav.
  static inline int32_t row = -2;
  static inline int openFor = 0;
  static inline int opened = 0;
  static bool open(bool) {
    ++opened;
    return true;
  }
  // With openFor at 2 the answers are -1, -1 and then the row. The counter goes on below zero, so
  // every later step answers the row at once until a test sets openFor again.
  static int32_t step() { return openFor-- > 0 ? -1 : row; }
  static void close() {}
};

class SaveJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    dbHookMissingReset();
    dbStateRegisterHooks();
    // The lambda captures nothing and reads the global, so the source stays valid for the whole
    // test. TearDown takes it out again.
    dbSetSceneModeSource([] { return gSceneMode; });
    ASSERT_TRUE(dbCoreCreate());
    SaveSlotListHost host;
    host.open = ScriptedList::open;
    host.step = ScriptedList::step;
    host.close = ScriptedList::close;
    saveSetSlotListHost(host);
    ScriptedList::opened = 0;
    gSceneMode = 4;
  }
  void TearDown() override {
    // The probe of the worker test holds a pointer to a local of that test, so it must be gone
    // before a later test saves.
    saveSetWriteProbe(nullptr, nullptr);
    saveSetSlotListHost(SaveSlotListHost{});
    dbCoreDestroy();
    files_.completeAll();
    dbSetSceneModeSource(nullptr);
    dbSetStateHooks({});
    mlMemory::Release();
  }

  // Runs the job frame by frame as a screen does; the result once it is done.
  static int32_t finish(SaveJob* job) {
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    EXPECT_TRUE(stepWhile([job] { return saveJobIsBusy(job); })) << "the job never ended";
    return saveJobGetResult(job);
  }
  // Saves through the whole job with the list open for two steps. The result is read before the
  // release, because the job may not be used afterwards.
  static int32_t saveTo(int32_t row) {
    ScriptedList::row = row;
    ScriptedList::openFor = 2;
    SaveJob* job = saveJobStartSave();
    EXPECT_NE(job, nullptr);
    const int32_t result = finish(job);
    EXPECT_TRUE(saveJobRelease(job));
    return result;
  }
  // The counterpart of saveTo. A null apply leaves the job to its own way of applying the image,
  // while a test can pass a function that refuses it.
  static int32_t loadFrom(int32_t row, SaveJobApplyFn apply = nullptr, int32_t* message = nullptr) {
    ScriptedList::row = row;
    ScriptedList::openFor = 2;
    SaveJob* job = saveJobStartLoad(apply);
    EXPECT_NE(job, nullptr);
    const int32_t result = finish(job);
    if (message != nullptr) *message = saveJobGetLastMessage(job);
    EXPECT_TRUE(saveJobRelease(job));
    return result;
  }
  // Takes the slot counted from 0, so the save made by saveTo(3) is read back with storedImage(2).
  static Bytes storedImage(int32_t slot) {
    Bytes image;
    EXPECT_EQ(saveLoadSlot(slot, nullptr, image), SlotState::Usable);
    return image;
  }
  static Bytes liveCopy() {
    Bytes image(kDbSaveImageSize);
    EXPECT_TRUE(dbCopySaveImageForSave(image.data(), image.size()));
    return image;
  }

  // Members are built before SetUp and destroyed after TearDown, so the store is still there while
  // TearDown takes the database down.
  qvtest::TempStore store_;
  qvtest::FakeDbFiles files_;
  qvtest::FakeDbTextures textures_;
};

TEST_F(SaveJobTest, ASaveLoadsBackIdenticalAfterThePlayHasMovedOn) {
  dbSetGameVar(17, -45);
  dbSetGameFlag(300, 1);
  dbSetSaveTitle("Rhen");
  ASSERT_EQ(saveTo(3), kSaveJobDone);

  const Bytes saved = storedImage(2);
  ASSERT_EQ(saved.size(), kDbSaveImageSize);
  EXPECT_EQ(dbImageGetLastSlot(saved.data()), 3) << "the 1-based slot is stamped into the file";
  EXPECT_EQ(dbImageGetLastSlot(nullptr), 3) << "and the live state learns it";
  EXPECT_EQ(dbImageGetI32(saved.data(), dbimg::kSceneMode), 4);
  uint8_t info[kSlotInfoSize];
  ASSERT_EQ(saveReadSlot(2, info), SlotState::Usable);
  EXPECT_EQ(slotInfoText(info, SlotText::Title), kSaveJobTitle);
  EXPECT_EQ(slotInfoText(info, SlotText::IconPath), kSaveIconPath);

  // Both values are moved away from the saved ones, so a load that reported success without
  // applying anything would be caught.
  dbSetGameVar(17, 99);
  dbSetGameFlag(300, 0);
  ASSERT_EQ(loadFrom(3), kSaveJobDone);
  EXPECT_EQ(dbGetGameVar(17), -45);
  EXPECT_EQ(dbGetGameFlag(300), 1);
  EXPECT_EQ(liveCopy(), saved) << "the whole loaded state is the saved one";
}

TEST_F(SaveJobTest, EachSaveIntoTheFirstSlotRaisesTheSaveCountByOne) {
  // The count is taken from the live state before the first save. If it is 0, the three stored
  // images must hold 1, 2 and 3, which shows that the raised count carries over from one save to
  // the next.
  const uint32_t before = dbImageGetU32(liveCopy().data(), dbimg::kSaveCount);
  for (uint32_t n = 1; n <= 3; ++n) {
    ASSERT_EQ(saveTo(1), kSaveJobDone);
    const Bytes saved = storedImage(0);
    EXPECT_EQ(dbImageGetLastSlot(saved.data()), 1);
    EXPECT_EQ(dbImageGetU32(saved.data(), dbimg::kSaveCount), before + n);
  }
}

// While the store is slow, the frame keeps stepping the job and each step returns at once.
TEST_F(SaveJobTest, TheWriteRunsOnAWorkerWhileTheFrameGoesOn) {
  // The writer's id needs no atomic: the worker stores it before it sets entered, and the test
  // reads it only after it has seen entered as true.
  struct Gate {
    std::atomic<bool> open{false};
    std::atomic<bool> entered{false};
    std::thread::id writer;
  } gate;
  saveSetWriteProbe(
      [](SaveWriteStage stage, void* context) {
        auto* g = static_cast<Gate*>(context);
        // Only the first stage is held. Later stages pass straight through, so opening the gate
        // once lets the whole write finish.
        if (stage != SaveWriteStage::Begin) return;
        g->writer = std::this_thread::get_id();
        g->entered = true;
        while (!g->open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      &gate);
  ScriptedList::row = 5;
  // The list answers on its first step, so the job gets to the write without waiting frames.
  ScriptedList::openFor = 0;
  SaveJob* job = saveJobStartSave();
  ASSERT_NE(job, nullptr);
  bool stillBusy = true;
  // Each turn steps the job until the worker reaches the gate. If the job ends first, stillBusy
  // turns false and stops the loop too. The two asserts below tell these endings apart, so the
  // return value is not needed.
  stepWhile([&] { return !gate.entered && (stillBusy = saveJobIsBusy(job)); });
  ASSERT_TRUE(stillBusy);
  ASSERT_TRUE(gate.entered) << "the write never started";
  // A hundred frames while the write is held: every one runs and the job stays busy.
  const auto start = std::chrono::steady_clock::now();
  // The gate opens only after this loop. A step that waited for the worker would never return, as
  // the worker is itself waiting for this thread.
  for (int i = 0; i < 100; ++i) {
    EXPECT_TRUE(saveJobIsBusy(job));
    EXPECT_EQ(saveJobGetResult(job), kSaveJobNothing);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_NE(gate.writer, std::this_thread::get_id());
  EXPECT_EQ(saveJobGetWorkerState(job), kSaveWorkerWorking);
  gate.open = true;
  EXPECT_EQ(finish(job), kSaveJobDone);
  EXPECT_FLOAT_EQ(saveJobGetProgress(job), 1.0f);
  EXPECT_TRUE(saveJobRelease(job));
  EXPECT_EQ(saveReadSlot(4, nullptr), SlotState::Usable);
}

TEST_F(SaveJobTest, ACancelledListEndsWithNothingWritten) {
  EXPECT_EQ(saveTo(-2), kSaveJobNothing);
  // Looks at all slots and not just one, since a cancel carries no row that could tell where a
  // wrong write would land.
  for (int32_t slot = 0; slot < kSaveSlotCount; ++slot) EXPECT_EQ(saveReadSlot(slot, nullptr), SlotState::Missing);
  EXPECT_EQ(loadFrom(-2), kSaveJobNothing);
}

TEST_F(SaveJobTest, LoadsThatCannotApplyLeaveTheGameStateUntouched) {
  ASSERT_EQ(saveTo(1), kSaveJobDone);
  // Set after the save, so the slot holds another value. As long as 1234 is still there, no load
  // has been applied.
  dbSetGameVar(3, 1234);

  int32_t message = 0;
  // Row 9 was never written. That counts as nothing done and not as a failure, and only the
  // message tells the player why.
  EXPECT_EQ(loadFrom(9, nullptr, &message), kSaveJobNothing) << "an empty slot loads nothing";
  EXPECT_EQ(message, kSaveMsgEmptySlot);

  // Row 1 holds a good save here, so the refusal by the apply function is the only reason for the
  // job to fail.
  EXPECT_EQ(loadFrom(1, [](int32_t, const uint8_t*, size_t) { return false; }), kSaveJobFailed)
      << "a refused image is a failure";
  EXPECT_EQ(dbGetGameVar(3), 1234);

  // A slot whose checked file is not an image of this game.
  const Bytes small(100, 0);
  uint8_t info[kSlotInfoSize] = {};
  // Slot 6 is row 7 in the list. The image goes through the normal writer, so the file matches its
  // digest, and the load can fail only later, on its 100 bytes.
  ASSERT_EQ(saveWriteSlotImage(6, info, small.data(), small.size()), SaveWrite::Ok);
  EXPECT_EQ(loadFrom(7), kSaveJobFailed);
  EXPECT_EQ(dbGetGameVar(3), 1234);

  // A damaged slot: the data file no longer matches its digest.
  store_.put("data0000.sav", std::string(kDbSaveImageSize, 'x'));
  // The replaced file has the full image size, so its length gives nothing away and only the
  // content is wrong. The damage is found while reading, which ends as nothing done with a
  // message, unlike the refused images above.
  EXPECT_EQ(loadFrom(1, nullptr, &message), kSaveJobNothing);
  EXPECT_EQ(message, kSaveMsgBroken);
  EXPECT_EQ(dbGetGameVar(3), 1234);
}

TEST_F(SaveJobTest, TheExistenceCheckFindsASaveInAnySlot) {
  // Runs one check job from start to release, so that the same steps can be made before and after
  // the save.
  auto check = [] {
    SaveJob* job = saveJobStartExistCheck();
    EXPECT_NE(job, nullptr);
    EXPECT_TRUE(stepWhile([job] { return saveJobIsBusy(job); }));
    const int32_t exists = saveJobGetExistsResult(job);
    EXPECT_TRUE(saveJobRelease(job));
    return exists;
  };
  EXPECT_EQ(check(), 0);
  // Row 50 is the last one, so a check that stopped early would not find this save.
  ASSERT_EQ(saveTo(50), kSaveJobDone);
  EXPECT_EQ(check(), kSaveJobDone);
}

// The player sees a failed save: the job shows the store-error result on screen and ends only once the
// message is closed. A release while it shows does not wait for a player who cannot answer.
TEST_F(SaveJobTest, AFailedSaveIsShownUntilThePlayerClosesTheMessage) {
  uitest::WindowSystem windows;
  ASSERT_TRUE(windows.ok());
  ASSERT_TRUE(padInit(0, 32));
  qvtest::FakePad pad;
  // A folder at the pending name: the store cannot write the save and leaves the folder alone.
  std::filesystem::create_directory(store_.file("data0004.sav.new"));
  // One frame of a screen. The pad is read first, so buttons set before the call already count in
  // this frame, and the job is stepped between the window tick and the window update.
  auto frame = [](SaveJob* job) {
    padUpdateAll(60.0f, 0);
    wndTickAll();
    const bool busy = saveJobIsBusy(job);
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
    return busy;
  };
  // Stops when the message opens or when the job ends without one. The asserts return from this
  // lambda only, so the test body goes on after a failure here.
  auto untilShown = [&](SaveJob* job) {
    bool busy = true;
    stepWhile([&] { return !uiSaveMessageIsOpen() && (busy = frame(job)); });
    ASSERT_TRUE(busy);
    ASSERT_TRUE(uiSaveMessageIsOpen()) << "no message";
  };

  // Row 5 writes slot 4, the slot whose pending name is taken by the folder.
  ScriptedList::row = 5;
  ScriptedList::openFor = 0;
  SaveJob* job = saveJobStartSave();
  ASSERT_NE(job, nullptr);
  untilShown(job);
  EXPECT_EQ(saveJobGetErrorCode(job), kSaveErrWriteFailed);
  EXPECT_EQ(saveJobGetLastMessage(job), kSaveMsgErrorCode);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(frame(job)) << "the job waits for the player";
  // The button is down for one frame and then let go. The message may take some frames to close,
  // so up to ten more are run before the job must have ended.
  pad.setButtons(padDecideMask);
  bool busy = frame(job);
  pad.setButtons(0);
  for (int i = 0; i < 10 && busy; ++i) busy = frame(job);
  EXPECT_FALSE(busy);
  EXPECT_FALSE(uiSaveMessageIsOpen());
  EXPECT_EQ(saveJobGetResult(job), kSaveJobFailed);
  EXPECT_TRUE(saveJobRelease(job));

  // The list is not set up again: openFor is already below zero, so it answers row 5 at once and
  // the write fails on the same folder.
  job = saveJobStartSave();
  ASSERT_NE(job, nullptr);
  untilShown(job);
  // No frame runs from here on and no button is pressed, so the release has to close the message
  // by itself.
  EXPECT_TRUE(qvtest::mustReturn("saveJobRelease", [job] { return saveJobRelease(job); }));
  EXPECT_FALSE(uiSaveMessageIsOpen());
  EXPECT_TRUE(std::filesystem::is_directory(store_.file("data0004.sav.new")));
  EXPECT_EQ(saveReadSlot(4, nullptr), SlotState::Missing);
  wndDestroyAll();
  padTerm();
}

// The detail text of a slot -----------------------------------------------------------------------------

struct SummaryCase {
  // The name becomes part of the test's name, so it may hold only letters and digits.
  const char* name;
  uint32_t kind;
  uint8_t notInField;
  bool leaderLine;
};

class SaveDetail : public ::testing::TestWithParam<SummaryCase> {};

// Builds a summary by hand at fixed offsets, so the text tests need no save image. The slot counts
// from 1 as the player sees it, and byte 9 is set to say that there is a leader to show.
Bytes summaryOf(uint32_t slot, uint32_t kind, uint8_t notInField, uint32_t clears) {
  Bytes s(kSaveSummarySize, 0);
  auto put = [&](size_t at, uint32_t v) {
    // Stores the lowest byte first: 42 becomes 2A 00 00 00.
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(4, slot);
  s[8] = notInField;
  s[9] = 1;
  put(12, 0);
  put(16, 42);
  put(20, kind);
  put(32, clears);
  // Hours, minutes and seconds of play, which the detail text shows as 12:03:07.
  put(36, 12);
  put(40, 3);
  put(44, 7);
  return s;
}

TEST_P(SaveDetail, TheLeaderLineShowsOnlyForSavesInTheField) {
  const SummaryCase& c = GetParam();
  char text[512];
  ASSERT_TRUE(saveDataMakeDetail(summaryOf(12, c.kind, c.notInField, 0).data(), text, sizeof text));
  const std::string detail = text;
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(detail.rfind("FILE 12\n", 0), 0u) << detail;
  // The leader byte is set in all four cases, so the line can be left out only because the save
  // was not made in the field.
  EXPECT_EQ(detail.find("Lv 42") != std::string::npos, c.leaderLine) << detail;
  EXPECT_NE(detail.find("12:03:07"), std::string::npos) << detail;
  EXPECT_EQ(detail.find("Cleared"), std::string::npos) << "no clear line before the first clear";
}

INSTANTIATE_TEST_SUITE_P(Places, SaveDetail,
                         ::testing::Values(SummaryCase{"WorldBase", 3, 0, true}, SummaryCase{"Dungeon", 7, 0, true},
                                           SummaryCase{"ChapterEnd", 11, 1, false},
                                           SummaryCase{"Title", 2, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A world base save shows the system text that also heads the base's place list as its place: in the
// sample game it names the world map as its plate does, not the list ("Places").
TEST(SaveDetailSample, AWorldBaseSaveNamesTheWorldMap) {
  qvtools::GstDocument doc;
  qvtools::addSampleInterfaceTexts(kDbStrSystem, doc);
  const auto place = std::find_if(doc.entries.begin(), doc.entries.end(), [](const auto& e) { return e.id == 28; });
  // Must come before the next line, which reads through the iterator.
  ASSERT_NE(place, doc.entries.end());
  EXPECT_EQ(place->text, qvtools::sampleRowText(kDbStrTown, 0));
}

TEST(SaveSummary, AnAwayLeaderGivesNoLeaderLine) {
  Bytes image(kDbSaveImageSize, 0);
  // The third roster record gets the number 3, and the leader field names 3, so the summary finds
  // a leader. Everything else in the image stays zero.
  uint8_t* hero = image.data() + dbimg::kRoster + 2 * dbimg::kCharaSize;
  dbImageSetU16(hero, 8, 3);
  dbImageSetU32(image.data(), dbimg::kLeader, 3);
  dbImageSetI32(image.data(), dbimg::kSceneMode, 3);
  uint8_t summary[kSaveSummarySize];
  saveDataMakeSummary(image.data(), summary);
  EXPECT_EQ(summary[9], 1);
  EXPECT_EQ(summary[12], 3);
  // The away flag is the only change between the two summaries. The same buffer is used again, so
  // the 0 expected in byte 12 also shows that the old leader number is overwritten.
  dbImageSetU32(hero, dbchara::kFlags, kCharaAway);
  saveDataMakeSummary(image.data(), summary);
  EXPECT_EQ(summary[9], 0) << "a leader who is away is not shown";
  EXPECT_EQ(summary[12], 0);
}

TEST(SaveDetailText, BytesThatAreNoSummaryGiveNoText) {
  // Starts with text in it, so the empty string expected below proves that a refusal clears the
  // buffer.
  char text[64] = "stale";
  Bytes zeroSlot = summaryOf(0, 3, 0, 0);
  EXPECT_FALSE(saveDataMakeDetail(zeroSlot.data(), text, sizeof text));
  EXPECT_STREQ(text, "");
  // Slots run from 1 to 50, so 0 and 51 are the nearest values outside on either side.
  Bytes pastLast = summaryOf(51, 3, 0, 0);
  EXPECT_FALSE(saveDataMakeDetail(pastLast.data(), text, sizeof text));
  Bytes oldText(kSaveSummarySize, 0);
  // Copies the 16 letters without an end mark. Read as a slot number, the four bytes at offset 4,
  // "d at", give 0x74612064, far beyond 50.
  std::memcpy(oldText.data(), "Saved at the inn", 16);
  EXPECT_FALSE(saveDataMakeDetail(oldText.data(), text, sizeof text)) << "an older save's text detail";

  char small[12];
  // A text that does not fit still counts as made. The temporary summary lives until the end of
  // the full statement, so its pointer holds for the call.
  ASSERT_TRUE(saveDataMakeDetail(summaryOf(3, 7, 0, 2).data(), small, sizeof small));
  EXPECT_LT(std::strlen(small), sizeof small) << "the text is cut to the buffer";
  char full[512];
  ASSERT_TRUE(saveDataMakeDetail(summaryOf(3, 7, 0, 2).data(), full, sizeof full));
  EXPECT_NE(std::string(full).find("Cleared 2"), std::string::npos) << full;
}

TEST_F(SaveJobTest, TheSummaryOfASaveTellsWhereAndWhenItWasMade) {
  // Changed after SetUp, so the save is stamped as made in a dungeon instead of with the default
  // 4.
  gSceneMode = 7;
  ASSERT_EQ(saveTo(4), kSaveJobDone);
  uint8_t info[kSlotInfoSize];
  ASSERT_EQ(saveReadSlot(3, info), SlotState::Usable);
  uint8_t summary[kSaveSummarySize];
  saveDataMakeSummary(storedImage(3).data(), summary);
  // The lowest byte of the slot number, counted from 1: the save in slot 3 calls itself 4.
  EXPECT_EQ(summary[4], 4);
  EXPECT_EQ(summary[8], 0) << "a dungeon is in the field";
  EXPECT_EQ(summary[20], 7);
  // The slot reader turned the stored summary into the detail text.
  saveJobRegister();
  ASSERT_EQ(saveReadSlot(3, info), SlotState::Usable);
  EXPECT_EQ(slotInfoText(info, SlotText::Detail).rfind("FILE 04", 0), 0u) << slotInfoText(info, SlotText::Detail);
  // The registration is global and would outlast this test. Only the detail function is taken out,
  // and the host's other entries are put back as they were.
  SaveHost host = saveGetHost();
  host.makeDetail = nullptr;
  saveSetHost(host);
}

}  // namespace
