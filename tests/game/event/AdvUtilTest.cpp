// Event file loads size their buffer to the file and bound the read by it; a missing, empty or
// oversized file allocates nothing, and a load that cannot be queued gives its buffer back.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../../model/runtime/RuntimeSupport.h"
#include "FakeEventServices.h"
#include "Ism2Writer.h"
#include "game/event/AdvServices.h"
#include "game/event/AdvUtil.h"
#include "middleware/fileload/FileLoadManager.h"
#include "model/file/Ism2Prepare.h"
#include "model/object/IsmObject.h"
#include "model/render/Ism2Draw.h"

namespace {

TEST(EventFiles, ALoadIsSizedAndBoundedByTheFile) {
  qvtest::FakeEventServices fake;
  fake.setFileSize(1, "/EVENT/BG/0001.tid", 300);
  FileLoadRequest* request = nullptr;
  FileLoadParams params;
  params.capacity = 1u << 30;  // the caller's bound gives way to the buffer's
  EXPECT_TRUE(advFileLoadHeap(&request, &params, 1, "/EVENT/BG/0001.tid", 3));
  EXPECT_EQ(fake.loads(), 1);
  EXPECT_EQ(fake.lastCapacity, 300u);
  EXPECT_EQ(fake.lastPriority, 3);
  EXPECT_EQ(fake.heapBlocks(), 1) << "the completion owns the buffer now";
  advFree(fake.lastBuffer);  // as the completion would
  EXPECT_EQ(fake.heapBlocks(), 0);

  void* block = advFileLoadResourceLow(&request, nullptr, 1, "/EVENT/BG/0001.tid");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(fake.lastCapacity, 300u);
  EXPECT_EQ(fake.lastPriority, 2);
  EXPECT_EQ(fake.resourceBlocks(), 1);
  advServices().resourceFree(block);
}

TEST(EventFiles, MissingEmptyOrOversizedFilesAllocateNothing) {
  qvtest::FakeEventServices fake;
  fake.setFileSize(1, "/empty", 0);
  fake.setFileSize(1, "/huge", 0x100000000ull);
  FileLoadRequest* request = nullptr;
  for (const char* path : {"/missing", "/empty", "/huge"}) {
    EXPECT_FALSE(advFileLoadHeap(&request, nullptr, 1, path, 2)) << path;
    EXPECT_EQ(advFileLoadResource(&request, nullptr, 1, path, 2), nullptr) << path;
    IsmObject* model = nullptr;
    EXPECT_FALSE(advIsmLoadModelLow(&request, 1, path, &model, 4, 1)) << path;
  }
  EXPECT_EQ(fake.heapAllocations(), 0);
  EXPECT_EQ(fake.resourceBlocks(), 0);
  EXPECT_EQ(fake.loads(), 0);
}

TEST(EventFiles, ALoadThatCannotBeQueuedGivesItsBufferBack) {
  qvtest::FakeEventServices fake;
  fake.setFileSize(1, "/file", 64);
  fake.refuseLoads = true;
  FileLoadRequest* request = nullptr;
  EXPECT_FALSE(advFileLoadHeap(&request, nullptr, 1, "/file", 2));
  EXPECT_EQ(advFileLoadResource(&request, nullptr, 1, "/file", 2), nullptr);
  EXPECT_EQ(fake.heapAllocations(), 1);
  EXPECT_EQ(fake.heapBlocks(), 0);
  EXPECT_EQ(fake.resourceBlocks(), 0);
}

}  // namespace

// Model objects: the model file of a freed object goes back to the resource heap; an object whose
// release is refused (a motion still bound) stays in its slot, so it can be freed once the motions
// are unbound.
TEST(EventModels, AModelStaysInItsSlotUntilItsMotionsAreUnbound) {
  qvtest::FakeEventServices fake;
  rttest::RecordingGpu gpu;
  rttest::RecordingHeap heap;
  ASSERT_TRUE(CIsm2Runtime::InitializeWithoutShaders(4));
  const std::vector<uint8_t> modelBytes = qvtools::writeIsm2(qvtools::ism2ExampleModel(qv::Endian::Little));
  const std::vector<uint8_t> motionBytes = qvtools::writeIsm2(qvtools::ism2ExampleAnimation(qv::Endian::Little));
  auto* model = static_cast<uint8_t*>(advServices().resourceAllocHigh(modelBytes.size(), "model"));
  auto* motion = static_cast<uint8_t*>(advServices().resourceAllocHigh(motionBytes.size(), "motion"));
  std::memcpy(model, modelBytes.data(), modelBytes.size());
  std::memcpy(motion, motionBytes.data(), motionBytes.size());
  ASSERT_TRUE(ism2FilePrepare(motion, motionBytes.size()));
  IsmObject* slot = ism2ObjCreate(Ism2Image{model, modelBytes.size()}, 2, 1, false, false);
  ASSERT_NE(slot, nullptr);
  ASSERT_TRUE(ism2ObjBindMotion(slot, 1, Ism2Image{motion, motionBytes.size()}, nullptr, 0));

  advIsmObjFree(&slot);
  EXPECT_NE(slot, nullptr) << "the refused release keeps the object reachable";
  EXPECT_EQ(fake.resourceBlocks(), 2);
  advIsmObjUnbindMotions(slot, 2);
  EXPECT_EQ(fake.resourceBlocks(), 1) << "the motion's block went back";
  advIsmObjFree(&slot);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(fake.resourceBlocks(), 0) << "and the model file's";
  advIsmObjFree(&slot);  // an empty slot is left alone
  CIsm2Runtime::Finalize();
}
