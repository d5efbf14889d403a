#pragma once
// The portrait runtime opened as the program opens it (a 20 x 20 default grid), with allocation
// callbacks that count the blocks the runtime holds, and faces made from writer documents.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PortraitFaceWriter.h"
#include "portrait/core/MpCore.h"
#include "portrait/face/MpFace.h"
#include "portrait/host/MpHost.h"

namespace portraittest {

using qvtools::PortraitFaceDocument;

// Blocks handed out and not yet freed, and the sizes the callback was asked for.
struct AllocationLog {
  int64_t live = 0;
  std::vector<int32_t> requests;
  bool refuse = false;  // the callback answers null
  int64_t refuseFrom = -1;  // from this request on (counted from 0) the callback answers null
};
AllocationLog& allocations();
void* countingAlloc(int32_t size);
void countingFree(void* block);

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 public:
  // A face from a document (ASSERT-style failures are the caller's: null when refused).
  MpFace* make(const PortraitFaceDocument& document);
  MpFace* make(const std::vector<uint8_t>& bytes);

 private:
  bool ownHeaps_ = false;
};

// A document of the version with parts keyed as the test needs (no parts before version 2).
PortraitFaceDocument documentOf(int32_t version, qv::Endian endian = qv::Endian::Little);

}  // namespace portraittest
