// Graphics memory (over a fake kernel that records kinds and sizes and can refuse blocks) and render
// surfaces on the headless Mesa context.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GpuTestWindow.h"
#include "LogCapture.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinInternal.h"
#include "graphics/gpu/LibWinTexture.h"
#include "graphics/gpu/Surface.h"

namespace {

using gputest::GpuTest;

// Blocks live in a map; `refuse` decides per request.
struct FakeKernel {
  // One call to the allocation hook as the memory code made it, with kind and size after its
  // rounding, so tests can check the rounding from here.
  struct Request {
    std::string name;
    uint32_t kind, size;
  };
  std::vector<Request> requests;  // every attempt, refused ones included
  std::vector<int32_t> freed;
  std::map<int32_t, std::unique_ptr<uint8_t[]>> blocks;
  // Ids start at 0 and advance only when a block is granted, so the first block of a fresh kernel
  // has id 0 and a refused request uses up no id.
  int32_t nextId = 0;
  // Reported free memory, 1 GiB unless a test changes it. The allocator chooses kind and rounding
  // from this figure; granting or freeing blocks here does not change it.
  int64_t freeBytes = int64_t{1} << 30;
  // Makes the address lookup fail even for live blocks, while allocation itself still succeeds.
  bool noBase = false;
  std::function<bool(const Request&)> refuse;

  // The hooks below capture nothing, so they find the live instance through this pointer. It holds
  // a single instance: a second FakeKernel alive at the same time would take over the hooks, and
  // its destructor would leave them with null.
  static FakeKernel*& current() {
    static FakeKernel* k = nullptr;
    return k;
  }

  FakeKernel() {
    current() = this;
    // Static, so the table that grMemSetKernel receives by address outlives the constructor. The
    // lambdas must therefore not refer to `this`; they go through current() on every call.
    static const GrMemKernel kernel = {
        [](const char* name, uint32_t kind, uint32_t size) -> int32_t {
          FakeKernel& k = *current();
          // Recorded before `refuse` is asked, so a predicate that looks at requests.size() counts
          // the request being decided: a size of 3 means this is the third one.
          k.requests.push_back({name, kind, size});
          if (k.refuse && k.refuse(k.requests.back())) return -1;
          k.blocks[k.nextId].reset(new uint8_t[size > 0 ? size : 1]);
          return k.nextId++;
        },
        [](int32_t id) -> int32_t {
          FakeKernel& k = *current();
          k.freed.push_back(id);
          // erase returns 1 for a live block and 0 for an id that is unknown or already freed,
          // which is reported as -1. `freed` has noted the id in both cases.
          return k.blocks.erase(id) == 1 ? 0 : -1;
        },
        [](int32_t id, void** out) -> int32_t {
          FakeKernel& k = *current();
          auto it = k.blocks.find(id);
          if (k.noBase || it == k.blocks.end()) return -1;
          *out = it->second.get();
          return 0;
        },
        []() -> int64_t { return current()->freeBytes; },
    };
    grMemSetKernel(&kernel);
    grMemInit();
    // A limit of 0 turns the small-block rule off, so tests start with plain rounding. A test that
    // wants the rule sets its limit after constructing the kernel.
    grMemSetSmallLimit(0);
  }
  // Takes the fake out of the allocator before clearing current(), because the hooks dereference
  // that pointer without a check.
  ~FakeKernel() {
    grMemSetKernel(nullptr);
    grMemSetSmallLimit(0);
    current() = nullptr;
  }
};

// Buffer kind rounds up to 4 KiB and texture kind to 256 KiB: 100000 bytes become 25 * 4096 =
// 102400 as a small block, but 262144 as a texture block. With only 3 MiB reported free, both the
// small rule and the requested buffer kind give way to texture kind, so 5000 bytes also take
// 262144.
TEST(GrMem, KindAndRoundingFollowFreeMemoryAndTheSmallLimit) {
  struct Case {
    int64_t freeBytes;
    uint32_t smallLimit, kind, size, wantKind, wantSize;
  };
  const Case cases[] = {
      {1 << 30, 133120, kGrMemKindTexture, 100000, kGrMemKindBuffer, 102400},  // small: 4 KiB rounding
      {1 << 30, 133120, kGrMemKindTexture, 300000, kGrMemKindTexture, 524288},
      {1 << 30, 0, kGrMemKindTexture, 100000, kGrMemKindTexture, 262144},
      {1 << 30, 0, kGrMemKindBuffer, 5000, kGrMemKindBuffer, 8192},
      {1 << 30, 0, kGrMemKindContiguous, 4096, kGrMemKindContiguous, 4096},
      {0x300000, 0, kGrMemKindBuffer, 5000, kGrMemKindTexture, 262144},  // memory is short
      {0x300000, 133120, kGrMemKindTexture, 100000, kGrMemKindTexture, 262144},
      {int64_t{3} << 30, 0, kGrMemKindBuffer, 10, kGrMemKindTexture, 262144},  // above 2 GiB counts as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    FakeKernel kernel;
    // Counts are compared with a baseline taken here, as the allocator's block count is not tied
    // to the life of one FakeKernel.
    const int32_t blocks = grMemBlockCount();
    kernel.freeBytes = c.freeBytes;
    grMemSetSmallLimit(c.smallLimit);
    int32_t id = -1;
    void* p = grMemAlloc(c.kind, c.size, 3, &id);
    ASSERT_NE(p, nullptr);
    // The kernel is rebuilt for each case, so numbering starts again at 0.
    EXPECT_EQ(id, 0);
    ASSERT_EQ(kernel.requests.size(), 1u);
    EXPECT_EQ(kernel.requests[0].name, "graphic");
    EXPECT_EQ(kernel.requests[0].kind, c.wantKind);
    EXPECT_EQ(kernel.requests[0].size, c.wantSize);
    EXPECT_EQ(grMemBlockCount(), blocks + 1);
    grMemFree(id);
    EXPECT_EQ(grMemBlockCount(), blocks);
  }
}

TEST(GrMem, RefusedBlocksAndMissingAddresses) {
  qvtest::LogCapture log;
  FakeKernel kernel;
  const int32_t blocks = grMemBlockCount();
  // A refused texture-kind block is tried once more as a buffer-kind one.
  kernel.refuse = [](const FakeKernel::Request& r) { return r.kind == kGrMemKindTexture; };
  int32_t id = -1;
  EXPECT_NE(grMemAllocTexture(300000, 3, &id), nullptr);
  ASSERT_EQ(kernel.requests.size(), 2u);
  EXPECT_EQ(kernel.requests[1].kind, kGrMemKindBuffer);
  // The retry rounds again for its new kind: 300000 bytes need 74 pages of 4 KiB, which is 303104,
  // not the 524288 of the texture attempt.
  EXPECT_EQ(kernel.requests[1].size, 303104u);
  grMemFree(id);

  kernel.refuse = [](const FakeKernel::Request&) { return true; };
  // A marker value: a failed allocation must leave the caller's id as it was.
  id = 99;
  EXPECT_EQ(grMemAllocTexture(100, 3, &id), nullptr);
  EXPECT_EQ(grMemAllocBuffer(100, 3, &id), nullptr);
  EXPECT_EQ(id, 99);
  EXPECT_EQ(grMemBlockCount(), blocks);
  EXPECT_TRUE(log.contains("grMem: no block", qv::LogLevel::Error));

  // A block whose address cannot be read is given back.
  kernel.refuse = nullptr;
  kernel.noBase = true;
  // Drops the id recorded by the earlier free, so that the single entry expected below belongs to
  // the block taken and returned inside the failing call.
  kernel.freed.clear();
  EXPECT_EQ(grMemAllocBuffer(100, 3, &id), nullptr);
  EXPECT_EQ(kernel.freed.size(), 1u);
  EXPECT_EQ(grMemBlockCount(), blocks);
}

TEST(GrMem, ProgramCodeBlocksAreNamedBufferBlocks) {
  FakeKernel kernel;
  const int32_t blocks = grMemBlockCount();
  int32_t id = -1;
  // Preset to a nonzero value, so the later check for 0 proves that the call wrote the offset.
  uint32_t offset = 7;
  EXPECT_NE(grMemAllocUsseVertex(5000, &id, &offset), nullptr);
  EXPECT_EQ(offset, 0u);
  EXPECT_NE(grMemAllocUsseFragment(1, &id, &offset), nullptr);
  ASSERT_EQ(kernel.requests.size(), 2u);
  EXPECT_EQ(kernel.requests[0].name, "gr_v_usse");
  EXPECT_EQ(kernel.requests[0].size, 8192u);
  EXPECT_EQ(kernel.requests[1].name, "gr_f_usse");
  EXPECT_EQ(kernel.requests[1].kind, kGrMemKindBuffer);
  EXPECT_EQ(grMemBlockCount(), blocks + 2);
  // Both calls wrote to the same id, so it now names the fragment block; this release brings the
  // count from two above the baseline to one.
  grMemFreeUsseFragment(id);
  EXPECT_EQ(grMemBlockCount(), blocks + 1);
}

TEST(GrMem, DeferredReleasesWaitAFrameAndAFullQueueFreesAtOnce) {
  FakeKernel kernel;
  const int32_t blocks = grMemBlockCount();
  // One more than the queue holds, so the last release meets a full queue.
  std::vector<int32_t> ids(kGrMemDeferredCapacity + 1);
  for (int32_t& id : ids) ASSERT_NE(grMemAllocBuffer(16, 1, &id), nullptr);
  for (int32_t id : ids) grMemFreeDeferred(id);
  // The 2049th release of the frame is immediate.
  ASSERT_EQ(kernel.freed.size(), 1u);
  EXPECT_EQ(kernel.freed[0], ids.back());
  EXPECT_EQ(grMemDeferredCount(), kGrMemDeferredCapacity);
  grMemFrameFlip();  // end of this frame: the blocks may still be read by it
  EXPECT_EQ(kernel.freed.size(), 1u);
  grMemFreeDeferred(-1);  // ignored
  grMemFrameFlip();       // end of the next frame: released
  // The second flip releases the 2048 queued blocks, which with the one freed at once makes 2049.
  // The -1 handed in between added nothing, and the third flip below finds nothing left to free.
  EXPECT_EQ(kernel.freed.size(), static_cast<size_t>(kGrMemDeferredCapacity) + 1);
  EXPECT_EQ(grMemBlockCount(), blocks);
  grMemFrameFlip();
  EXPECT_EQ(kernel.freed.size(), static_cast<size_t>(kGrMemDeferredCapacity) + 1);
}

using Surfaces = GpuTest;

TEST_F(Surfaces, ASceneSizedSurfaceHasItsTextureTargetAndMemory) {
  const int64_t before = grGetSurfaceMemory();
  {
    CSurface s;
    ASSERT_TRUE(s.Create(1, 1, 4, 0, 1920, 1088, 1));
    // 1920 * 1088 pixels at 4 bytes each are 8355840 bytes. The surface total counts these bytes
    // and not the rounding of the block behind them.
    EXPECT_EQ(grGetSurfaceMemory() - before, 8355840);
    EXPECT_EQ(s.GetTotalSize(), 8355840);
    EXPECT_EQ(s.GetCount(), 1);
    EXPECT_EQ(s.GetContents(), 1u);
    GpuTexture* t = s.GetTexture(0);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->texture, nullptr);
    EXPECT_EQ(t->texture->width, 1920u);
    EXPECT_EQ(t->texture->wrapU, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(s.GetColorSurface(0)->texture.texture, t->texture);
    // With a single buffer, index 1 is already out of range. Out-of-range getters answer null, so
    // callers can probe without asking for the count first.
    EXPECT_EQ(s.GetTexture(1), nullptr);
    EXPECT_EQ(s.GetColorSurface(4), nullptr);
    EXPECT_NE(s.GetAddress(0), nullptr);
    EXPECT_EQ(s.GetExtraTexture(8), nullptr);
    ASSERT_NE(s.GetRenderTarget(), nullptr);
    EXPECT_EQ(s.GetRenderTarget()->desc[0], 0u);
    EXPECT_EQ(s.GetRenderTarget()->desc[3], 2u);
    EXPECT_EQ(s.GetDepthStencil(), nullptr);
    EXPECT_EQ(s.Lock(1), nullptr);
    // Unlock hands back the index it was given, even one past the buffer count.
    EXPECT_EQ(s.Unlock(3), 3);

    s.Release();
    EXPECT_TRUE(s.IsReleased());
    EXPECT_EQ(grGetSurfaceMemory(), before);
    EXPECT_EQ(s.GetTexture(0), nullptr);
    // A second Release must do nothing; subtracting the size again would take the global total
    // below the baseline.
    s.Release();
    EXPECT_EQ(grGetSurfaceMemory(), before);
    qvtest::LogCapture log;
    EXPECT_FALSE(s.Create(1, 1, 4, 0, 64, 64, 1));  // released objects are not made again
  }
  // The destructor ran after an explicit Release and must not subtract the memory once more.
  EXPECT_EQ(grGetSurfaceMemory(), before);
}

TEST_F(Surfaces, BufferCountsDepthModesAndTheDepthStencilPair) {
  FakeKernel kernel;
  qvtest::LogCapture log;
  CSurface five;
  EXPECT_FALSE(five.Create(1, 1, 1, 0, 64, 64, 5));
  // The count is checked before any memory is requested, so a refused create has nothing to undo
  // here.
  EXPECT_TRUE(kernel.requests.empty());
  EXPECT_EQ(five.GetCount(), 0);

  CSurface depthOnly;
  // The pair is given before Create, and the render target's description is checked against it
  // below: desc[3] is 1 here, where the colour surface of the previous test has 2.
  depthOnly.SetDepthStencilPair(3, 2);
  ASSERT_TRUE(depthOnly.Create(0, 1, 1, 2, 1000, 1000, 2));
  EXPECT_EQ(depthOnly.GetCount(), 0);
  EXPECT_EQ(depthOnly.GetContents(), 2u);
  ASSERT_EQ(kernel.requests.size(), 1u);
  // Depth dimensions are rounded up before the size is taken: 1000 becomes 1024 both ways, at 4
  // bytes a pixel. Although two buffers were asked for, this is the only request, since a surface
  // without colour makes no colour blocks.
  EXPECT_EQ(kernel.requests[0].size, 1024u * 1024u * 4u);
  EXPECT_EQ(depthOnly.GetTotalSize(), 1024 * 1024 * 4);
  EXPECT_NE(depthOnly.GetDepthStencil(), nullptr);
  EXPECT_EQ(depthOnly.GetDepthTexture()->texture, nullptr);  // depth lives in the renderbuffer
  ASSERT_NE(depthOnly.GetRenderTarget(), nullptr);
  EXPECT_EQ(depthOnly.GetRenderTarget()->desc[0], 0x2302u);
  EXPECT_EQ(depthOnly.GetRenderTarget()->desc[3], 1u);

  // Values without defined codes are refused.
  for (auto bad : {std::vector<int>{3, 1, 1, 0}, {1, 1, 1, 4}, {1, 2, 2, 0}, {1, 3, 1, 0}}) {
    CSurface s;
    // `bad` holds the first four arguments of Create. The size and count are valid, so the refusal
    // has to come from those four values.
    EXPECT_FALSE(s.Create(static_cast<uint8_t>(bad[0]), static_cast<uint8_t>(bad[1]),
                          static_cast<uint8_t>(bad[2]), static_cast<uint8_t>(bad[3]), 16, 16, 1));
  }
  CSurface empty;
  EXPECT_FALSE(empty.Create(1, 1, 1, 0, 0, 16, 1));
}

// A surface without a depth mode draws with no depth buffer at all (depth-tested draws pass, as
// with none on the console); one with a depth mode gets its buffer with the first draw that tests
// depth, not with a bind.
TEST_F(Surfaces, OnlySurfacesWithADepthModeDrawWithADepthBuffer) {
  CSurface colourOnly, withDepth;
  ASSERT_TRUE(colourOnly.Create(1, 1, 1, 0, 64, 32, 1));
  ASSERT_TRUE(withDepth.Create(1, 1, 1, 2, 64, 32, 1));
  LibWinContext* ctx = context();
  // The attachment is what GL should report once a depth-tested draw has been prepared; before
  // that, both surfaces are expected to have none.
  const struct {
    CSurface* surface;
    GLint attachment;
  } cases[] = {{&colourOnly, GL_NONE}, {&withDepth, GL_RENDERBUFFER}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attachment);
    libWinBeginScene(ctx, 0, c.surface->GetRenderTarget(), nullptr, nullptr, nullptr, c.surface->GetColorSurface(0),
                     nullptr);
    libWinApplyRenderTarget(ctx);
    // The plain pass has to come first: preparing a depth draw attaches the buffer and it stays
    // attached, so the reverse order could not show that a bind alone creates nothing.
    for (bool depthDraw : {false, true}) {
      SCOPED_TRACE(depthDraw);
      if (depthDraw) {
        glEnable(GL_DEPTH_TEST);
        libWinPrepareDepthDraw(ctx);
        glDisable(GL_DEPTH_TEST);
      }
      EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
      const GLint want = depthDraw ? c.attachment : GL_NONE;
      GLint type = -1;
      glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                            GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
      EXPECT_EQ(type, want);
      // The library's own answer has to change in step with the GL attachment, false before the
      // depth draw and true after it for the surface with a depth mode.
      EXPECT_EQ(libWinRenderTargetHasDepthStorage(c.surface->GetRenderTarget()), want != GL_NONE);
    }
    libWinEndScene(ctx);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Surfaces, RefusedBlocksOrTexturesFailTheCreateAndReleaseWhatWasMade) {
  qvtest::LogCapture log;
  FakeKernel kernel;
  // Colour blocks become 4 KiB buffer blocks and the 64 x 8 depth buffer an 8 KiB one.
  grMemSetSmallLimit(133120);
  const int64_t before = grGetSurfaceMemory();
  const int32_t blocks = grMemBlockCount();
  // One pixel more than this limit gives a width that GL cannot make a texture for, which fails
  // the create after memory was granted.
  GLint limit = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  struct Case {
    const char* what;
    std::function<bool(const FakeKernel::Request&)> refuse;
    int32_t width, count;
    uint8_t depthMode;
  };
  // Each case stops Create at a different stage. The first grants two colour blocks and refuses
  // the third; the second grants both 4096-byte colour blocks and refuses the 8192-byte depth
  // block, recognised by its size; the last refuses no memory and fails on the texture width.
  const Case cases[] = {
      {"third colour block", [&](const FakeKernel::Request&) { return kernel.requests.size() >= 3; }, 64, 3,
       2},
      {"depth block", [](const FakeKernel::Request& r) { return r.size == 8192; }, 64, 2, 2},
      {"colour texture", nullptr, limit + 1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first predicate counts entries in this list, so leftovers from an earlier case would
    // make it refuse too soon.
    kernel.requests.clear();
    kernel.freed.clear();
    kernel.refuse = c.refuse;
    CSurface s;
    EXPECT_FALSE(s.Create(1, 1, 1, c.depthMode, c.width, 8, c.count));
    // Every block that was handed out went back at once; nothing is counted or kept.
    EXPECT_TRUE(kernel.blocks.empty());
    EXPECT_EQ(grMemBlockCount(), blocks);
    // Blocks of a failed create skip the deferred queue: no frame has used them, so there is
    // nothing to wait for.
    EXPECT_EQ(grMemDeferredCount(), 0);
    EXPECT_EQ(grGetSurfaceMemory(), before);
    EXPECT_EQ(s.GetCount(), 0);
    EXPECT_EQ(s.GetTexture(0), nullptr);
    EXPECT_EQ(s.GetRenderTarget(), nullptr);
    // The surface was left as constructed: it can be made now.
    kernel.refuse = nullptr;
    EXPECT_TRUE(s.Create(1, 1, 1, c.depthMode, 64, 8, c.count));
    s.Release();
    // Release of a finished surface queues its blocks, unlike the failed create above, so two
    // flips must pass before the count is back at the baseline.
    grMemFrameFlip();
    grMemFrameFlip();
    EXPECT_EQ(grMemBlockCount(), blocks);
  }
  EXPECT_TRUE(log.contains("CSurface:", qv::LogLevel::Error));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Surfaces, BindGoesThroughTheDeviceAndBecomesCurrent) {
  struct Calls {
    // Hook names in call order, with their argument appended; comparing the whole list checks
    // order as well as absence of extra calls.
    std::vector<std::string> log;
    LibWinColorSurface* color = nullptr;
    LibWinDepthStencilSurface* depth = nullptr;
    int32_t viewport[4] = {};
  };
  // Static, so the captureless hooks can name it and it remains valid after the test body returns.
  // It is reset just below because its contents would survive a repeated run.
  static Calls calls;
  calls = Calls{};
  GrSurfaceDevice device;
  device.endScene = [] { calls.log.push_back("end"); };
  device.beginScene = [](uint32_t flags) { calls.log.push_back("begin" + std::to_string(flags)); };
  device.setRenderTarget = [](LibWinRenderTarget*, LibWinColorSurface* c, LibWinDepthStencilSurface* d,
                              int32_t k) {
    calls.color = c;
    calls.depth = d;
    calls.log.push_back("target" + std::to_string(k));
  };
  device.selectDefaultTarget = [] { calls.log.push_back("default"); };
  device.setCoordScaling = [](bool on) { calls.log.push_back(on ? "scaling" : "unscaled"); };
  device.setViewport = [](int32_t x, int32_t y, int32_t w, int32_t h) {
    calls.viewport[0] = x;
    calls.viewport[1] = y;
    calls.viewport[2] = w;
    calls.viewport[3] = h;
  };
  device.clear = [](uint32_t flags) { calls.log.push_back("clear" + std::to_string(flags)); };
  grSetSurfaceDevice(device);

  CSurface s;
  ASSERT_TRUE(s.Create(1, 1, 2, 0, 32, 16, 1));
  s.Bind(7, true, 3);  // index past the count: buffer 0; no depth buffer: colour only
  // The open scene ends before the target changes, and the new one begins before viewport and
  // clear are set up. The requested clear flags 3 arrive as 1, since this surface has no depth
  // buffer to clear.
  EXPECT_EQ(calls.log, (std::vector<std::string>{"end", "target0", "begin1", "unscaled", "clear1"}));
  EXPECT_EQ(calls.color, s.GetColorSurface(0));
  EXPECT_EQ(calls.depth, nullptr);
  EXPECT_EQ(std::vector<int32_t>(calls.viewport, calls.viewport + 4), (std::vector<int32_t>{0, 0, 32, 16}));
  EXPECT_EQ(grGetCurrentSurface(), &s);
  EXPECT_EQ(grGetCurrentSurfaceIndex(), 0);

  calls.log.clear();
  grBindBackBuffer(960, 544);
  // The back buffer begins its scene with flags 2 where a surface uses 1, and turns coordinate
  // scaling back on, which a surface bind had switched off.
  EXPECT_EQ(calls.log, (std::vector<std::string>{"end", "default", "begin2", "scaling"}));
  EXPECT_EQ(calls.viewport[2], 960);
  EXPECT_EQ(grGetCurrentSurface(), nullptr);

  s.Bind(0, false, 0);
  calls.log.clear();
  grBindBackBufferNoEnd(960, 544);
  // This variant neither ends nor begins a scene; it only selects the target and restores scaling,
  // leaving the scene calls to its caller.
  EXPECT_EQ(calls.log, (std::vector<std::string>{"default", "scaling"}));

  // The surface the open scene draws into already: its scene goes on; set-up and clear as ever.
  static const LibWinColorSurface* drawn;
  drawn = s.GetColorSurface(0);
  // Matches by colour surface alone. With `drawn` set to null it matches no surface, which brings
  // the full end, target and begin sequence back below.
  device.drawsInto = [](const LibWinRenderTarget*, const LibWinColorSurface* c) { return c == drawn; };
  grSetSurfaceDevice(device);
  calls.log.clear();
  s.Bind(0, true, 1);
  EXPECT_EQ(calls.log, (std::vector<std::string>{"unscaled", "clear1"}));
  EXPECT_EQ(grGetCurrentSurface(), &s);
  drawn = nullptr;
  calls.log.clear();
  s.Bind(0, false, 0);
  EXPECT_EQ(calls.log, (std::vector<std::string>{"end", "target0", "begin1", "unscaled"}));
  // Releasing the bound surface leaves no current surface behind.
  s.Bind(0, false, 0);
  s.Release();
  EXPECT_EQ(grGetCurrentSurface(), nullptr);
}

}  // namespace
