// Sound banks that arrive inside CL3 containers, against the recording fake of the sound middleware.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Cl3Writer.h"
#include "FakeSoundMiddleware.h"
#include "middleware/cl3/Cl3Upload.h"
#include "middleware/sound/MmCl3.h"
#include "middleware/sound/MmCore.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/memory/LibDolf.h"
#include "runtime/memory/LibKelt.h"
#include "runtime/memory/MlMemory.h"

namespace {

// No file manager is needed: the container is built in memory, and creating its upload passes each
// sound bank member to the handler registered in SetUp.
class MmCl3 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(2 << 20, 256, 8 << 20, 256), 0);
    ASSERT_TRUE(mmCoreInit(mlMemory::GetInterfaceAllocator(), mlMemory::GetResourceAllocator(), nullptr));
    mmCl3RegisterHandler();
  }
  void TearDown() override {
    // The handler is registered per member type, apart from the core, so it is cleared before the
    // core it works with ends.
    cl3UploadRegisterHandler(kCl3TypeAcb, nullptr);
    mmCoreTerm();
    mlMemory::Release();
  }
  // The cast is unchecked, so callers must pass only names under which sound bank records are
  // registered.
  static mmAcbRecord* find(const char* name, uint32_t key) {
    return static_cast<mmAcbRecord*>(mlMemory::GetResourceRegistry()->FindByNameAndKey(name, key));
  }
  qvtest::FakeSoundMiddleware fake_;
};

TEST_F(MmCl3, AContainersSoundBankIsFoundByNameUnderItsOwnerKeyUntilTheContainerGoes) {
  qvtools::Cl3Document d;
  const std::string bank = "cue sheet bytes";
  d.members.push_back({"se/hit.acb", 0, std::vector<uint8_t>(bank.begin(), bank.end()), {}, {}});
  // The upper-case extension must be recognised too, while the registered name keeps the member's
  // spelling.
  d.members.push_back({"se/other.ACB", 1, std::vector<uint8_t>(bank.begin(), bank.end()), {}, {}});
  const std::vector<uint8_t> image = qvtools::writeCl3(d);
  // 77 is the owner key; the same name looked up under 78 finds nothing.
  Cl3Upload* upload = cl3UploadCreate(image.data(), image.size(), 77, nullptr);
  ASSERT_NE(upload, nullptr);

  mmAcbRecord* hit = find("mmMemAcbPlayWork_se/hit.acb", 77);
  ASSERT_NE(hit, nullptr);
  EXPECT_NE(hit->acb, nullptr);
  EXPECT_EQ(hit->type, kMmTypeAcb);
  EXPECT_NE(find("mmMemAcbPlayWork_se/other.ACB", 77), nullptr);
  EXPECT_EQ(find("mmMemAcbPlayWork_se/hit.acb", 78), nullptr);
  mmPlayHandle* h = mmSePlayAcbSimple(hit, 3, 0, 0, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(mmHandleGetAcb(h), hit->acb);
  // The effect plays from the container's bank, so it is stopped before the release takes that
  // bank away.
  mmCoreStopAll();

  cl3UploadRelease(upload);
  EXPECT_EQ(find("mmMemAcbPlayWork_se/hit.acb", 77), nullptr);
}

}  // namespace
