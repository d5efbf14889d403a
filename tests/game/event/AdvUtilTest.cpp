// Event file loads size their buffer to the file and bound the read by it; a missing, empty or
// oversized file allocates nothing, and a load that cannot be queued gives its buffer back.

#include <gtest/gtest.h>

#include "FakeEventServices.h"
#include "game/event/AdvServices.h"
#include "game/event/AdvUtil.h"
#include "middleware/fileload/FileLoadManager.h"
#include "model/object/IsmObject.h"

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
