// Bank slots loaded through the file manager, and the "Multimedia" task that loads the system bank.

#include <gtest/gtest.h>

#include <string>

#include "FakeSoundMiddleware.h"
#include "TempDataFolder.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/sound/MmCore.h"
#include "middleware/sound/MmInternal.h"
#include "middleware/sound/SoundSteps.h"
#include "platform/os/Clock.h"
#include "runtime/memory/LibKelt.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

// The volume is a real pack written to a temporary folder, so loads take the whole path through
// the file manager. The members' short texts let a test recognise a loaded file by its bytes or
// its size.
class MmBankTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The heap comes first because the core is handed its allocators, and the archive is bound
    // before a test can ask for a file in it.
    ASSERT_EQ(mlMemory::Setup(1 << 20, 256, 4 << 20, 256), 0);
    ASSERT_TRUE(data_.writePack("data/SYSTEM", {{"sound/se/SystemSE.acb", qvtest::bytesOf("system bank")},
                                                {"sound/game.acf", qvtest::bytesOf("settings")},
                                                {"sound/wave/voiceMX.hca", qvtest::bytesOf("wave data")}}));
    ASSERT_TRUE(fsoInit(nullptr, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeSystem, "app0:/data/SYSTEM.CPK", 0, 0, 0));
    ASSERT_TRUE(mmCoreInit(mlMemory::GetInterfaceAllocator(), mlMemory::GetResourceAllocator(), nullptr));
  }
  // Runs in the reverse order of SetUp: the core ends while the file manager can still settle its
  // loads, and the heap goes last.
  void TearDown() override {
    mmCoreTerm();
    fsoTerm();
    mlMemory::Release();
  }
  // Frames until `done` holds (or a generous limit passes).
  template <typename Done>
  static bool frames(Done done) {
    for (int i = 0; i < 2000; ++i) {
      fsoUpdate();
      // There is no task manager until a test calls gtfInit, so the slot test pumps the file
      // manager alone.
      if (gtfGetManager() != nullptr) gtfGetManager()->Run(nullptr, kPruvTaskRun);
      if (done()) return true;
      platform::os::sleepMicros(1000);
    }
    return false;
  }

  qvtest::FakeSoundMiddleware fake_;
  qvtest::TempDataFolder data_;
};

TEST_F(MmBankTest, SlotsLoadCueBanksAndWaveDataThroughTheFileManager) {
  ASSERT_TRUE(mmBankLoadFile(1, kFsoVolumeSystem, "/sound/se/SystemSE.acb", 3));
  ASSERT_TRUE(mmBankLoadFile(7, kFsoVolumeSystem, "/sound/wave/voiceMX.hca", 2));
  EXPECT_FALSE(mmBankIsLoaded(1)) << "loading";
  ASSERT_TRUE(frames([] { return mmBankIsLoaded(1) && mmBankIsLoaded(7); }));
  const mmBankSlot& bank = mmCoreGetBanks()[1];
  EXPECT_EQ(bank.type, kMmTypeAcb);
  ASSERT_NE(bank.acb, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(bank.data), bank.size), "system bank");
  EXPECT_EQ(bank.request, nullptr);
  EXPECT_EQ(mmCoreGetBanks()[7].type, kMmTypeHcaMx);
  EXPECT_EQ(mmBankCountLoaded(), 2);
  // The index counts loaded slots from 0 in slot order: with slots 1 and 7 loaded, index 1 is slot
  // 7.
  EXPECT_EQ(mmBankNthLoaded(1), 7);

  EXPECT_FALSE(mmBankLoadFile(2, kFsoVolumeSystem, "/sound/se/none.acb", 3)) << "no such file";
  EXPECT_FALSE(mmBankLoadFile(256, kFsoVolumeSystem, "/sound/se/SystemSE.acb", 3));
  // A load released while it is under way leaves the slot empty, and its completion harmless.
  ASSERT_TRUE(mmBankLoadFile(3, kFsoVolumeSystem, "/sound/se/SystemSE.acb", 3));
  EXPECT_TRUE(mmBankRelease(3));
  // The result is ignored; the wait only gives a late completion the time to arrive before the
  // slot is checked again.
  frames([] { return !fsoIsBusy(); });
  EXPECT_FALSE(mmBankIsLoaded(3));
  // A load still under way when the core ends.
  ASSERT_TRUE(mmBankLoadFile(4, kFsoVolumeSystem, "/sound/se/SystemSE.acb", 3));
}

TEST_F(MmBankTest, TheMultimediaTaskLoadsTheSystemBankAndTheSettingsAndRunsTheFrame) {
  ASSERT_EQ(gtfInit(), 0);
  ASSERT_NE(mmMultimediaTaskCreate(nullptr), nullptr);
  // The bank and the settings are separate loads, so both must have arrived before either is
  // checked.
  ASSERT_TRUE(frames([] { return mmBankIsLoaded(1) && mmCore()->acfData != nullptr; }));
  EXPECT_EQ(mmCore()->acfSize, 8u);
  EXPECT_FALSE(mmLoadGlobalSettings("again", 5)) << "a second load is refused";
  const int before = fake_.executes;
  gtfGetManager()->Run(nullptr, kPruvTaskRun);
  EXPECT_EQ(fake_.executes, before + 1) << "the middleware's frame step runs each frame";
  // TearDown does not end the task manager, so the test does it here, while the core the task uses
  // still exists.
  gtfTerm();
}

}  // namespace
