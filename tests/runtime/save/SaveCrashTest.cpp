// A save must never lose the previous good one: the program is killed (SIGKILL, in a child process)
// at every stage of a save and at random moments, runs out of space, or finds its store read-only;
// afterwards the slot reads as the old save or the new one, complete.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "SaveTestSupport.h"
#include "SlotFileWriter.h"
#include "TempStore.h"
#include "platform/os/Clock.h"
#include "platform/os/Process.h"
#include "runtime/save/SaveDataService.h"
#include "runtime/save/SaveSlots.h"
#include "runtime/save/SlotFile.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace os = platform::os;

constexpr int kSlot = 5;
constexpr size_t kImageSize = 878576;  // the game's save image

Bytes infoFor(uint32_t sequence) { return savetest::infoWith("Save " + std::to_string(sequence)); }

// The save in the slot: its sequence number, after checking that image and information belong to
// the same save and are complete. -1 when the slot does not hold a usable save.
int64_t savedSequence() {
  Bytes info(kSlotInfoSize), image;
  if (saveLoadSlot(kSlot, info.data(), image) != SlotState::Usable) return -1;
  uint32_t sequence = 0;
  if (!qvtools::readSequencedImage(image, &sequence)) return -2;
  if (slotInfoText(info.data(), SlotText::Subtitle) != "Save " + std::to_string(sequence)) return -3;
  return sequence;
}

SaveWrite saveSequence(uint32_t sequence, size_t size = kImageSize) {
  const Bytes image = qvtools::writeSequencedImage(sequence, size);
  return saveWriteSlotImage(kSlot, infoFor(sequence).data(), image.data(), image.size());
}

struct ChildJob {
  uint32_t sequence = 0;
  size_t size = kImageSize;
  bool killAtStage = false;
  SaveWriteStage stage = SaveWriteStage::Begin;
  uint64_t fileSizeLimit = 0;
  bool dropPrivileges = false;
};

void killAt(SaveWriteStage stage, void* context) {
  if (stage == static_cast<ChildJob*>(context)->stage) os::processKillSelf();
}

// Runs in the child. Exit status 0 saved, 1 no space (reported as such), 2 write failed, 3 other,
// 4 set-up failed.
int childSave(void* context) {
  auto* job = static_cast<ChildJob*>(context);
  if (job->killAtStage) saveSetWriteProbe(killAt, job);
  if (job->fileSizeLimit != 0 && !os::processLimitFileSize(job->fileSizeLimit)) return 4;
  if (job->dropPrivileges && !os::processDropPrivileges()) return 4;
  const Bytes image = qvtools::writeSequencedImage(job->sequence, job->size);
  const Bytes info = infoFor(job->sequence);
  SaveSlotParam param;
  param.info = info.data();
  const std::string name = savetest::dataName(kSlot);
  SaveDataFile file;
  file.name = name.c_str();
  file.data = image.data();
  file.size = static_cast<uint32_t>(image.size());
  uint64_t required = 0;
  qvtest::LogCapture log;
  switch (saveSvcDataSave(&param, &file, 1, "savedata0", &required)) {
    case kSaveOk:
      return 0;
    case kSaveErrNoSpace:
      return required == image.size() + kSlotFileSize && log.contains("not enough space", qv::LogLevel::Warn) ? 1 : 3;
    case kSaveErrWriteFailed:
      return 2;
    default:
      return 3;
  }
}

int runChild(ChildJob& job) {
  const int64_t child = os::processStartChild(childSave, &job);
  if (child < 0) return -1000;
  return os::processWaitChild(child);
}

TEST(SaveCrash, KilledAtEveryStageKeepsTheOldSaveOrTheNewOne) {
  qvtest::TempStore store;
  struct Case {
    SaveWriteStage stage;
    bool newSaveCounts;
  };
  const Case cases[] = {{SaveWriteStage::Begin, false},
                        {SaveWriteStage::DataPending, false},
                        {SaveWriteStage::SlotPending, true},
                        {SaveWriteStage::DataSwitched, true},
                        {SaveWriteStage::Done, true}};
  uint32_t sequence = 1;
  ASSERT_EQ(saveSequence(sequence), SaveWrite::Ok);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.stage));
    ChildJob job;
    job.sequence = sequence + 1;
    job.killAtStage = true;
    job.stage = c.stage;
    ASSERT_EQ(runChild(job), -9);
    const int64_t found = savedSequence();
    EXPECT_EQ(found, c.newSaveCounts ? sequence + 1 : sequence);
    if (found > 0) sequence = static_cast<uint32_t>(found);
    // The reader finished or undid the switch: only the pair is left.
    EXPECT_FALSE(std::filesystem::exists(store.file(savetest::dataName(kSlot) + ".new")));
    EXPECT_FALSE(std::filesystem::exists(store.file(savetest::slotName(kSlot) + ".new")));
  }
  // The first save of a slot, cut short after its commit point, is finished by the service's start.
  ChildJob job;
  job.sequence = 77;
  job.killAtStage = true;
  job.stage = SaveWriteStage::SlotPending;
  std::filesystem::remove(store.file(savetest::dataName(kSlot)));
  std::filesystem::remove(store.file(savetest::slotName(kSlot)));
  ASSERT_EQ(runChild(job), -9);
  EXPECT_EQ(saveSvcInit(), 0);
  EXPECT_EQ(store.get(savetest::slotName(kSlot)).size(), kSlotFileSize);
  EXPECT_EQ(savedSequence(), 77);
}

TEST(SaveCrash, KilledAtRandomMomentsNeverLosesTheSave) {
  qvtest::TempStore store;
  ASSERT_EQ(saveSequence(1), SaveWrite::Ok);
  // How long one save takes here, so the kills spread over the whole of one.
  const uint64_t start = os::monotonicMicros();
  ASSERT_EQ(saveSequence(2), SaveWrite::Ok);
  const uint64_t saveMicros = std::max<uint64_t>(os::monotonicMicros() - start, 200);

  const unsigned seed = static_cast<unsigned>(std::random_device{}());
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<uint64_t> delay(0, saveMicros * 3 / 2);
  uint32_t sequence = 2;
  int interrupted = 0;
  for (int round = 0; round < 60; ++round) {
    ChildJob job;
    job.sequence = sequence + 1;
    const int64_t child = os::processStartChild(childSave, &job);
    ASSERT_GT(child, 0);
    os::sleepMicros(delay(random));
    os::processKillChild(child);
    const int status = os::processWaitChild(child);
    ASSERT_TRUE(status == -9 || status == 0) << status;
    const int64_t found = savedSequence();
    ASSERT_TRUE(found == sequence || found == sequence + 1) << "round " << round << ": " << found;
    if (status == -9 && found == sequence) ++interrupted;
    sequence = static_cast<uint32_t>(found);
  }
  RecordProperty("kills_before_the_new_save_counted", interrupted);
}

TEST(SaveCrash, FullStoreReportsNotEnoughSpaceAndKeepsTheOldSave) {
  qvtest::TempStore store;
  ASSERT_EQ(saveSequence(1, 300), SaveWrite::Ok);
  struct Case {
    size_t imageSize;
    uint64_t limit;  // largest file the child may write
  };
  // The data file does not fit; then the data file fits but the slot file does not.
  const Case cases[] = {{200000, 100000}, {500, 800}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.imageSize);
    ChildJob job;
    job.sequence = 2;
    job.size = c.imageSize;
    job.fileSizeLimit = c.limit;
    EXPECT_EQ(runChild(job), 1);
    EXPECT_EQ(savedSequence(), 1);
    EXPECT_FALSE(std::filesystem::exists(store.file(savetest::dataName(kSlot) + ".new")));
  }
}

TEST(SaveCrash, ReadOnlyStoreReportsAWriteErrorAndKeepsTheOldSave) {
  qvtest::TempStore store;
  ASSERT_EQ(saveSequence(1, 300), SaveWrite::Ok);
  namespace fs = std::filesystem;
  // Permissions bind the super-user only once it gives up its rights: the child does that, and
  // needs to reach the folder as anyone.
  const fs::path folder(store.folder());
  fs::permissions(folder.parent_path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  ChildJob job;
  job.sequence = 2;
  job.size = 300;
  job.dropPrivileges = os::processIsPrivileged();
  const int status = runChild(job);
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(savedSequence(), 1);
}

}  // namespace
