// The runtime context, the work block's bump allocator and the game's bank loader through the file
// manager.

#include "anim2d/ssa/SsaSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "LogCapture.h"
#include "SsaFixture.h"
#include "TempDataFolder.h"
#include "anim2d/ssa/SsaData.h"
#include "anim2d/ssa/SsaGame.h"
#include "anim2d/ssa/SsaPlayer.h"
#include "anim2d/ssa/SsaWork.h"
#include "middleware/fileload/FileLoadManager.h"
#include "platform/os/Clock.h"

namespace {

// Counts calls to counting(). It is global because the allocator hooks are plain function
// pointers, so a test resets it before relying on it.
int gGeneral = 0;
void* counting(size_t size) {
  ++gGeneral;
  return std::calloc(1, size);
}
int32_t plainFree(void* block) {
  std::free(block);
  return 0;
}
// Really frees the block and only reports a failure, so the refusal can be tested without leaking.
int32_t refusingFree(void* block) {
  std::free(block);
  return 3;
}

TEST(SsaSystem, TheContextIsMadeOnceFromAValidConfiguration) {
  EXPECT_EQ(ssaSystemConfigInit(nullptr), kSsaBadArgument);
  EXPECT_EQ(ssaSystemInit(nullptr), kSsaBadArgument);
  SsaSystemConfig config;
  ASSERT_EQ(ssaSystemConfigInit(&config), kSsaDone);
  EXPECT_EQ(config.keyAlloc, nullptr);
  EXPECT_EQ(config.workAlloc, nullptr);
  SsaSystemConfig missing = config;
  missing.free = nullptr;
  EXPECT_EQ(ssaSystemInit(&missing), kSsaBadArgument);
  // Also proves that the refused calls above left no context behind.
  EXPECT_EQ(ssaSystemTerm(), kSsaMissing);

  // Without a key allocator the general one serves the key arrays.
  gGeneral = 0;
  config.alloc = counting;
  config.free = plainFree;
  ASSERT_EQ(ssaSystemInit(&config), kSsaDone);
  // A second context is refused while the first stays in place and usable, as the allocations that
  // follow show.
  EXPECT_EQ(ssaSystemInit(&config), kSsaMissing);
  // Taken after the init, which may use the same allocator itself, so only the key request is
  // measured.
  const int before = gGeneral;
  void* keys = ssaAllocKeys(64);
  EXPECT_EQ(gGeneral, before + 1);
  EXPECT_EQ(ssaFreeAndClear(&keys), 0);
  EXPECT_EQ(keys, nullptr);
  // Freeing an already cleared pointer counts as success, so owners can release twice.
  EXPECT_EQ(ssaFreeAndClear(&keys), 0);
  EXPECT_EQ(ssaWorkAlloc(16), nullptr) << "no work allocator configured";
  EXPECT_EQ(ssaGetGpuContext(), nullptr);
  EXPECT_EQ(ssaSystemTerm(), kSsaDone);
  EXPECT_EQ(ssaGetSystem(), nullptr);

  config.free = refusingFree;
  ASSERT_EQ(ssaSystemInit(&config), kSsaDone);
  // The failed free is reported, but the context is gone all the same, so a caller must not try to
  // end it again.
  EXPECT_EQ(ssaSystemTerm(), kSsaNoMemory);
  EXPECT_EQ(ssaGetSystem(), nullptr);
}

TEST(SsaWork, TheBumpAllocatorWrapsAndRefusesWhatCannotFit) {
  // The trace below, with offsets in the 0x1000 block: 0x100 is taken, then 0xE00 up to 0xF00,
  // then 0x100 up to exactly 0x1000. The next 0x200 goes back to the start and raises the segment
  // to 1.
  ASSERT_TRUE(ssaWorkBlockInit(0x1000, false));
  EXPECT_FALSE(ssaWorkBlockInit(0x1000, false)) << "one block";
  void* start = ssaWorkBlockAlloc(0x100);
  ASSERT_NE(start, nullptr);
  // Starting a frame does not rewind the offset; it only releases the earlier frames' bytes for
  // reuse.
  ssaWorkBlockNextFrame();
  EXPECT_EQ(ssaWorkBlockAlloc(0xE00), static_cast<uint8_t*>(start) + 0x100);
  ssaWorkBlockNextFrame();
  // 0x100 left: a request of exactly that is served where the offset stands, a larger one wraps.
  EXPECT_EQ(ssaWorkBlockAlloc(0x100), static_cast<uint8_t*>(start) + 0xF00);
  EXPECT_EQ(ssaWorkBlockSegment(), 0u);
  ssaWorkBlockNextFrame();
  EXPECT_EQ(ssaWorkBlockAlloc(0x200), start);
  EXPECT_EQ(ssaWorkBlockOffset(), 0x200u);
  EXPECT_EQ(ssaWorkBlockSegment(), 1u);

  qvtest::LogCapture log;
  EXPECT_EQ(ssaWorkBlockAlloc(0x1001), nullptr) << "larger than the block";
  EXPECT_TRUE(log.contains("larger than the whole block", qv::LogLevel::Warn));
  // Without the GPU a wrap over what this frame built is refused, not overwritten.
  EXPECT_NE(ssaWorkBlockAlloc(0xD00), nullptr);
  // 0xF00 + 0x200 exceeds the block, and the start still holds the 0x200 bytes built in this
  // frame. The refusal leaves the offset at 0xF00, so a smaller request could still succeed.
  EXPECT_EQ(ssaWorkBlockAlloc(0x200), nullptr);
  EXPECT_EQ(ssaWorkBlockOffset(), 0xF00u);
  ssaWorkBlockNextFrame();
  EXPECT_EQ(ssaWorkBlockAlloc(0x200), start) << "the next frame may reuse it";
  EXPECT_EQ(ssaWorkBlockFree(start), 0);
  uint32_t buffer = 0, offset = 0;
  EXPECT_FALSE(ssaWorkBlockResolve(1, start, 16, &buffer, &offset)) << "no GPU";
  ssaWorkBlockTerm();
  EXPECT_FALSE(ssaWorkBlockIsUp());
  EXPECT_EQ(ssaWorkBlockAlloc(16), nullptr);
}

class SsaGameLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data_.writePack("data/SYSTEM", {{"anim.ssa", qvtools::writeSsa(qvtools::ssaExampleAnimation())},
                                                {"bad.ssa", qvtest::bytesOf("not an animation at all, sorry")}}));
    ASSERT_TRUE(fsoInit(nullptr, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeSystem, "app0:/data/SYSTEM.CPK", 0, 0, 0));
  }
  void TearDown() override { fsoTerm(); }

  // Pumps the file manager until the bank has either loaded or failed, sleeping a millisecond
  // between rounds, and gives up after 20 seconds. True covers both outcomes, so the caller has to
  // check which one it was.
  static bool runFrames(const SsaPlayer& p, uint32_t bank) {
    const uint64_t limit = platform::os::monotonicMicros() + 20000000;
    while (platform::os::monotonicMicros() < limit) {
      fsoUpdate();
      // IsBankEmpty() answers kSsaDone once the bank is filled and kSsaMissing while it is not,
      // the reverse of what its name suggests.
      if (p.IsBankEmpty(bank) == kSsaDone || p.IsBankFailed(bank)) return true;
      platform::os::sleepMicros(1000);
    }
    return false;
  }

  qvtest::TempDataFolder data_;
};

TEST_F(SsaGameLoad, AFileFillsItsBankWhenItArrives) {
  // Declared before the player so that it is destroyed after it.
  ssatest::SsaRuntime runtime;
  SsaPlayer p;
  ASSERT_EQ(p.Setup(3, 1), kSsaDone);
  EXPECT_FALSE(ssaGameLoadBank(&p, kFsoVolumeSystem, "/missing.ssa", 1)) << "nothing to size";
  EXPECT_FALSE(ssaGameLoadBank(nullptr, kFsoVolumeSystem, "/anim.ssa", 1));
  ASSERT_TRUE(ssaGameLoadBank(&p, kFsoVolumeSystem, "/anim.ssa", 1));
  // A true result only means that the read was started; the bank is filled during a later
  // fsoUpdate().
  EXPECT_EQ(p.IsBankEmpty(1), kSsaMissing) << "not before a later frame";
  ASSERT_TRUE(runFrames(p, 1));
  EXPECT_EQ(p.IsBankEmpty(1), kSsaDone);
  EXPECT_FALSE(p.IsBankFailed(1));
  ASSERT_NE(p.Bank(1), nullptr);
  EXPECT_EQ(p.Bank(1)->partCount, 6u);

  FileLoadRequest* request = nullptr;
  EXPECT_FALSE(uiLoadSsaBank(&request, kFsoVolumeSystem, "/missing.ssa", 0, &p));
  EXPECT_EQ(request, nullptr) << "nothing queued";
  ASSERT_TRUE(uiLoadSsaBank(&request, kFsoVolumeSystem, "/anim.ssa", 0, &p));
  EXPECT_NE(request, nullptr) << "the owner may follow or stop the read";
  ASSERT_TRUE(runFrames(p, 0));
  EXPECT_EQ(p.IsBankEmpty(0), kSsaDone);

  // Data that does not parse leaves the bank empty, says why and marks it failed for its owner.
  qvtest::LogCapture log;
  // Starting the read succeeds even for this file, because its contents are only looked at once
  // they have arrived.
  ASSERT_TRUE(ssaGameLoadBank(&p, kFsoVolumeSystem, "/bad.ssa", 2));
  ASSERT_TRUE(runFrames(p, 2));
  EXPECT_EQ(p.IsBankEmpty(2), kSsaMissing);
  EXPECT_TRUE(p.IsBankFailed(2));
  EXPECT_TRUE(log.contains("bad.ssa", qv::LogLevel::Warn));
}

}  // namespace
