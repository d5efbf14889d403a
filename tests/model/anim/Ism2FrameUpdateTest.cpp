// The frame start's pose updates on the sample data set's character: its model and motions come out
// of the written archive, several instances cross-fade between the two motions, and the updates run
// on one user-level worker per queued handle (on the calling thread when there is no runtime).

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../runtime/RuntimeSupport.h"
#include "SampleSet.h"
#include "TempDir.h"
#include "graphics/math/VectorMath.h"
#include "middleware/pack/PackFileSystem.h"
#include "model/anim/Ism2Anim.h"
#include "model/anim/Ism2Sampler.h"
#include "model/runtime/Ism2Runtime.h"
#include "model/runtime/Ism2RuntimeDB.h"
#include "script/work/UtyUlthread.h"

namespace {

using ism2test::Bytes;
using ism2test::imageOf;

class Ism2FrameUpdate : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_FALSE(qvtest::sampleSet().empty());
    PackFileSystem pack;
    ASSERT_TRUE(pack.Mount((qvtest::sampleSet() + "/data/GAME").c_str()));
    const char* paths[3] = {"MODEL/CHARA/001/001.ism2", "MODEL/CHARA/001/MOTION/000.ism2",
                            "MODEL/CHARA/001/MOTION/001.ism2"};
    for (int i = 0; i < 3; ++i) {
      std::unique_ptr<uint8_t[]> bytes;
      uint32_t size = 0;
      ASSERT_TRUE(pack.LoadFile(paths[i], bytes, size)) << paths[i];
      files_[i].assign(bytes.get(), bytes.get() + size);
      ASSERT_TRUE(ism2FilePrepare(files_[i].data(), files_[i].size())) << paths[i];
    }
  }

  // A handle playing motion 0, cross-fading to motion 1 after `lead` steps.
  std::unique_ptr<CIsm2RuntimeDB> character(int lead) {
    auto h = std::make_unique<CIsm2RuntimeDB>();
    EXPECT_TRUE(h->Bind(imageOf(files_[0]), 2, false));
    EXPECT_TRUE(h->CreateAnimations(2, false));
    EXPECT_TRUE(h->SetAnimation(0, imageOf(files_[1])));
    EXPECT_TRUE(h->SetAnimation(1, imageOf(files_[2])));
    EXPECT_TRUE(h->PlayBank(0, 60, 0, kIsm2PlayLoop));
    for (int i = 0; i < lead; ++i) h->StepAnimations();
    EXPECT_TRUE(h->PlayBank(1, 60, 8, kIsm2PlayLoop));
    return h;
  }

  static void unbind(CIsm2RuntimeDB& h) {
    if (h.instance != nullptr) {
      h.UnsetAnimation(0);
      h.UnsetAnimation(1);
    }
    h.Unbind();
  }

  rttest::RecordingGpu gpu_;
  static Bytes files_[3];
};

Bytes Ism2FrameUpdate::files_[3];

bool samePalette(const ISM2RUNTIMEJOINT* a, const ISM2RUNTIMEJOINT* b, int slot) {
  return std::memcmp(a->palette[slot], b->palette[slot], sizeof(Matrix44) * a->nodeCount) == 0 &&
         std::memcmp(a->pfNodeMatrix_, b->pfNodeMatrix_, sizeof(Matrix44) * a->nodeCount) == 0;
}

TEST_F(Ism2FrameUpdate, WorkersPoseEachQueuedHandleAsADirectUpdateWould) {
  ASSERT_TRUE(UtyUlthreadRuntime::Initialize(160, 0x70000));
  const uint32_t liveBefore = ism2RtLiveCount();
  // Queued handles and their twins, updated directly; a null entry and a handle without an instance
  // are passed over.
  std::vector<std::unique_ptr<CIsm2RuntimeDB>> queued, twins;
  for (int i = 0; i < 3; ++i) {
    queued.push_back(character(i * 5));
    twins.push_back(character(i * 5));
  }
  EXPECT_EQ(ism2RtLiveCount(), liveBefore + 6);
  CIsm2RuntimeDB empty;
  CIsm2RuntimeDB* queue[5] = {queued[0].get(), nullptr, queued[1].get(), &empty, queued[2].get()};

  int32_t slot = 0;
  std::vector<Matrix44> tipBefore(3);
  for (int frame = 0; frame < 12; ++frame) {
    SCOPED_TRACE(frame);
    slot = (slot + 1) % 3;
    for (int i = 0; i < 3; ++i) {
      queued[i]->StepAnimations();
      twins[i]->StepAnimations();
      ism2RtUpdateAnimation(twins[i].get(), slot);
    }
    EXPECT_EQ(ism2RtRunUpdates(queue, 5, slot), 4u);  // the empty handle's worker finds nothing to do
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(queued[i]->workerHandle, queued[i].get());
      EXPECT_EQ(queued[i]->workerSlot, slot);
      EXPECT_TRUE(samePalette(queued[i]->instance->joints, twins[i]->instance->joints, slot));
      // The motions move the leaf joints from frame to frame.
      Matrix44 tip;
      ASSERT_TRUE(queued[i]->GetNodeAnimMatrix("j011", &tip));
      if (frame > 0) {
        EXPECT_NE(std::memcmp(&tip, &tipBefore[i], sizeof tip), 0);
      }
      tipBefore[i] = tip;
    }
    // Mid-fade the first motion still shows, and the handles started it apart: their poses differ.
    // Once the fades are over all three play the second motion from the same frame.
    const bool same = samePalette(queued[0]->instance->joints, queued[1]->instance->joints, slot);
    if (frame == 3 || frame == 11) {
      EXPECT_EQ(same, frame == 11);
    }
  }
  // A slot outside the three palettes runs nothing.
  EXPECT_EQ(ism2RtRunUpdates(queue, 5, 3), 0u);
  EXPECT_EQ(ism2RtRunUpdates(nullptr, 5, 0), 0u);

  for (auto& h : queued) unbind(*h);
  for (auto& h : twins) unbind(*h);
  EXPECT_EQ(ism2RtLiveCount(), liveBefore);
  EXPECT_EQ(gpu_.liveBlocks(), 0u);
  EXPECT_EQ(UtyUlthreadRuntime::FreeContextCount(), UtyUlthreadRuntime::kContextCount);
  UtyUlthreadRuntime::Finalize();
}

// More handles than the runtime has contexts: batches give every context back before the next.
TEST_F(Ism2FrameUpdate, EveryHandleOfALongQueueIsUpdatedWithOrWithoutTheRuntime) {
  for (const bool runtime : {true, false}) {
    SCOPED_TRACE(runtime ? "user-level threads" : "no runtime");
    if (runtime) {
      ASSERT_TRUE(UtyUlthreadRuntime::Initialize(160, 0x70000));
    }
    std::vector<std::unique_ptr<CIsm2RuntimeDB>> handles;
    std::vector<CIsm2RuntimeDB*> queue;
    for (int i = 0; i < 150; ++i) {
      handles.push_back(character(i % 9));
      queue.push_back(handles.back().get());
    }
    for (CIsm2RuntimeDB* h : queue) h->StepAnimations();
    EXPECT_EQ(ism2RtRunUpdates(queue.data(), static_cast<uint32_t>(queue.size()), 2), 150u);
    const Matrix44 zero{};
    for (CIsm2RuntimeDB* h : queue) {
      EXPECT_EQ(h->workerSlot, 2);
      // The slot's palette was written (a posed joint is not the zero matrix it started as), the
      // others were not.
      const ISM2RUNTIMEJOINT* j = h->instance->joints;
      EXPECT_NE(std::memcmp(&j->palette[2][11], &zero, sizeof zero), 0);
      EXPECT_EQ(std::memcmp(&j->palette[0][11], &zero, sizeof zero), 0);
    }
    for (auto& h : handles) unbind(*h);
    if (runtime) {
      EXPECT_EQ(UtyUlthreadRuntime::FreeContextCount(), UtyUlthreadRuntime::kContextCount);
      UtyUlthreadRuntime::Finalize();
    }
  }
}

}  // namespace
