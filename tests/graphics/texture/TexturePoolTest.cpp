// The texture pool on the headless GL context with the file manager over archives written by the
// pack writer: asynchronous loads through the per-frame steps, references, names, failed loads,
// palette expansion, creation calls and the render-target stack.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../device/DeviceFixture.h"
#include "../gpu/GpuTestWindow.h"
#include "TempDataFolder.h"
#include "TextureFixtures.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/Surface.h"
#include "graphics/sprite/SpriteParam.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "platform/os/Clock.h"
#include "sources/kernel/Kernel.h"

namespace {

// True while the id still names a kernel thread, i.e. nobody has joined it.
bool threadStillKept(int32_t id) {
  // A timeout of zero makes the wait a poll, so a thread that is still running cannot block the
  // test.
  const uint32_t noWait = 0;
  return kernelWaitThreadEnd(id, nullptr, &noWait) == 0;
}

using texturetest::paletteTid;
using texturetest::rampPalette;
using texturetest::solidTid;

// Runs the pool on a started device with its full set of records free. Tests that load from files
// mount an archive first and then pump frames() until a record changes state; the others do
// without the file manager.
class TexturePool : public devicetest::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(start());
    ASSERT_TRUE(gptInit(kGptRecordCount, nullptr));
  }
  void TearDown() override {
    // The pool closes first, while the file manager and the device it uses still exist. Several
    // tests leave records unreleased, so gptTerm has to succeed with records still held.
    EXPECT_TRUE(gptTerm());
    if (files_) fsoTerm();
    DeviceTest::TearDown();
  }

  // SYSTEM.cpk with these files, bound as volume 0.
  void mountSystem(const qvtest::PackFiles& files) {
    ASSERT_TRUE(data_.writePack("data/SYSTEM", files));
    ASSERT_TRUE(fsoInit(nullptr, 0));
    // Set as soon as the manager has started and before the bind, so that a failed bind still gets
    // its fsoTerm.
    files_ = true;
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeSystem, "app0:/data/SYSTEM.CPK", 0, 0, 0));
  }

  // Frames of the loop's order (finished textures, then file completions) until `done`. The loads run
  // on threads a loaded machine can starve for long, so the limit only catches one that never ends.
  template <typename F>
  bool frames(F done) {
    // The limit is 120 seconds of real time.
    const uint64_t limit = platform::os::monotonicMicros() + 120000000;
    // The condition is tested before any work, so one that already holds runs no frame, and the
    // updates stop as soon as it becomes true.
    while (!done()) {
      if (platform::os::monotonicMicros() > limit) return false;
      gptUpdate();
      fsoUpdate();
      // The pause gives the loading threads processor time; without it this loop would spin
      // against them.
      platform::os::sleepMicros(200);
    }
    return true;
  }

  qvtest::TempDataFolder data_;
  bool files_ = false;
};

TEST_F(TexturePool, ATidInAPackGoesFromLoadingToReady) {
  mountSystem({{"chara/face/f01.tid", solidTid(4, 4, {10, 20, 30, 255}, "stored_name")}});
  const int32_t free = gptGetListCount(GptList::Free);
  // The path and the given name differ from the name stored in the image, so the checks can tell
  // which one the record took.
  TextureRecord* r = gptLoadTid(kFsoVolumeSystem, "/chara/face/f01.tid", "chara/face/f01.tid", 2, false, false, false);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->texture.name, "f01.tid");
  EXPECT_EQ(gptGetListCount(GptList::Loading), 1);
  EXPECT_EQ(gptGetListCount(GptList::Free), free - 1);
  // State 1 is a record still loading and 2 a ready one. Until then there is no texture to draw,
  // and callers must expect null.
  EXPECT_EQ(texPoolGetState(r), 1);
  EXPECT_EQ(texPoolGetReadyTexture(r), nullptr);
  ASSERT_TRUE(frames([&] { return texPoolGetState(r) == 2; }));
  EXPECT_EQ(gptGetReadyCount(), 1);
  // The ready records are indexed from 0 and an index past the last gives null.
  EXPECT_EQ(gptGetReadyAt(0), r);
  EXPECT_EQ(gptGetReadyAt(1), nullptr);
  EXPECT_EQ(r->request, nullptr) << "the finished request let go of the record";
  GpuTexture* texture = texPoolGetReadyTexture(r);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(devicetest::texel(texture->texture, 3, 3), (gputest::Rgba{10, 20, 30, 255}));
  EXPECT_STREQ(r->texture.name, "f01.tid") << "a given name is kept";
  EXPECT_TRUE(gptRelease(r));
}

TEST_F(TexturePool, ARecordLoadedWithoutANameTakesTheImagesName) {
  mountSystem({{"a.tid", solidTid(2, 2, {1, 2, 3, 4}, "from_the_image")}});
  TextureRecord* r = gptLoad(kFsoVolumeSystem, "/a.tid", nullptr, 2, false, false);
  ASSERT_NE(r, nullptr);
  // The name is unknown until the image has been read, so the record cannot be found by it while
  // it loads.
  EXPECT_STREQ(r->texture.name, "");
  ASSERT_TRUE(frames([&] { return texPoolGetState(r) == 2; }));
  EXPECT_STREQ(r->texture.name, "from_the_image");
  EXPECT_EQ(gptFind("from_the_image"), r);
}

TEST_F(TexturePool, NamesAreTheFilePartOfWhatIsGiven) {
  mountSystem({{"a.tid", solidTid(2, 2, {1, 2, 3, 4})}});
  // Taking the trail byte for a separator would cut the character in half and leave x.tid as the
  // name.
  const std::string cp932 = std::string("\x83\x5C", 2) + "x.tid";  // a trail byte equal to '\'
  const struct {
    std::string given;
    std::string stored;
  } cases[] = {
      {"chara/face/f01.tid", "f01.tid"},
      {"chara\\face\\f02.tid", "f02.tid"},
      {"/a.tid", "/a.tid"},
      {"dir/" + cp932, cp932},
      {"dir/0123456789012345678901234567890.tid", ""},  // 35 bytes: too long, the name stays empty
      {"dir/0123456789012345678901234567890", "0123456789012345678901234567890"},
  };
  // The file is the same in each round and only the name varies. A separator in first place does
  // not cut, so /a.tid stays whole. The two long names mark the limit: 31 characters fit, 35 leave
  // the name empty rather than shortened.
  for (const auto& c : cases) {
    TextureRecord* r = gptLoadTid(kFsoVolumeSystem, "/a.tid", c.given.c_str(), 2, false, false, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r->texture.name), c.stored) << c.given;
    gptRelease(r);
  }
}

TEST_F(TexturePool, FindPrefersALoadingRecordAndReferencesNeedTheirReleases) {
  mountSystem({{"x.tid", solidTid(2, 2, {5, 5, 5, 5})}});
  const std::vector<uint8_t> image = solidTid(2, 2, {9, 9, 9, 9}, "x");
  // For an image handed over in memory the name inside the image wins over the one passed in. A
  // direct-colour image set up on the main thread is ready at once, without a frame.
  TextureRecord* ready = gptSetupTidFromMemory("ignored", image.data(), static_cast<uint32_t>(image.size()));
  ASSERT_NE(ready, nullptr);
  EXPECT_STREQ(ready->texture.name, "x");
  EXPECT_EQ(texPoolGetState(ready), 2);
  TextureRecord* loading = gptLoadTid(kFsoVolumeSystem, "/x.tid", "x", 2, false, false, false);
  ASSERT_NE(loading, nullptr);

  // A find is also a claim: each hit adds a reference. Two finds bring refCount to 2, and the
  // load's own hold comes on top, hence the three releases below.
  EXPECT_EQ(gptFind("x"), loading);
  EXPECT_EQ(gptFind("x"), loading);
  EXPECT_EQ(loading->refCount, 2);
  EXPECT_EQ(gptFind("y"), nullptr);
  // The name is checked against the record, and a mismatch returns null without adding a
  // reference. This protects a holder whose record has since been reused for another texture.
  EXPECT_EQ(gptAddRef(ready, "other"), nullptr);
  EXPECT_EQ(gptAddRef(ready, "x"), ready);
  EXPECT_TRUE(gptRelease(ready));  // the added reference
  EXPECT_EQ(gptGetListCount(GptList::Release), 0);

  // Found twice: three releases, and drawable until the update after the last.
  ASSERT_TRUE(frames([&] { return texPoolGetState(loading) == 2; }));
  const int32_t free = gptGetListCount(GptList::Free);
  EXPECT_TRUE(gptRelease(loading));
  EXPECT_TRUE(gptRelease(loading));
  EXPECT_EQ(gptGetListCount(GptList::Release), 0);
  EXPECT_TRUE(gptRelease(loading));
  // The last release only queues the record. Its texture stays drawable until gptUpdate, so a draw
  // already set up in this frame still finds it.
  EXPECT_EQ(gptGetListCount(GptList::Release), 1);
  EXPECT_NE(texPoolGetReadyTexture(loading), nullptr);
  gptUpdate();
  EXPECT_EQ(gptGetListCount(GptList::Release), 0);
  EXPECT_EQ(gptGetListCount(GptList::Free), free + 1);
  EXPECT_EQ(texPoolGetReadyTexture(loading), nullptr);
  EXPECT_FALSE(gptRelease(loading)) << "a free record is not released again";
  EXPECT_FALSE(gptRelease(nullptr));
}

TEST_F(TexturePool, AMissingFileTakesNoRecord) {
  mountSystem({{"a.tid", solidTid(2, 2, {1, 2, 3, 4})}});
  const int32_t free = gptGetListCount(GptList::Free);
  // The missing file is noticed in the call itself, so the caller gets null and has nothing to
  // release.
  EXPECT_EQ(gptLoadTid(kFsoVolumeSystem, "/missing.tid", "m", 2, false, false, false), nullptr);
  EXPECT_EQ(gptGetListCount(GptList::Free), free);
}

TEST_F(TexturePool, ALoadThatCannotMakeATextureIsMarkedFailedUntilReleased) {
  mountSystem({{"bad.tid", qvtest::bytesOf("not a texture at all")}, {"good.tid", solidTid(2, 2, {1, 2, 3, 4})}});
  TextureRecord* bad = gptLoadTid(kFsoVolumeSystem, "/bad.tid", "bad", 2, false, false, false);
  ASSERT_NE(bad, nullptr);
  ASSERT_TRUE(frames([&] { return gptIsLoadFailed(bad); }));
  // Further updates must not reclaim the failed record, because its owner still has the pointer.
  for (int i = 0; i < 3; ++i) gptUpdate();
  EXPECT_EQ(gptGetListCount(GptList::Loading), 1) << "the owner still holds it";
  // The state stays at 1 after a failure, so waiting for 2 alone would not end; gptIsLoadFailed is
  // what tells the two apart.
  EXPECT_EQ(texPoolGetState(bad), 1);
  EXPECT_TRUE(gptRelease(bad));
  gptUpdate();
  // The same record, reused for a good load, does not report the old failure.
  TextureRecord* good = nullptr;
  // The pool chooses which free record it hands out, so good loads are made and given back until
  // the failed one comes round again, at most once per record in the pool.
  for (int i = 0; i < kGptRecordCount && good != bad; ++i) {
    good = gptLoadTid(kFsoVolumeSystem, "/good.tid", "good", 2, false, false, false);
    ASSERT_NE(good, nullptr);
    if (good != bad) {
      gptRelease(good);
      gptUpdate();
    }
  }
  ASSERT_EQ(good, bad);
  EXPECT_FALSE(gptIsLoadFailed(good));
  ASSERT_TRUE(frames([&] { return texPoolGetState(good) == 2; }));
}

// The readiness code that drawers wait on tells a failed load apart from one still on its way, so no
// wait on a broken file lasts for ever; a record is sized from its texture only once it is drawable.
TEST_F(TexturePool, ReadinessCodesAndRecordsTakenFromATexture) {
  mountSystem({{"bad.tid", qvtest::bytesOf("not a texture at all")}, {"good.tid", solidTid(8, 4, {1, 2, 3, 4})}});
  EXPECT_EQ(advTexReadyCode(nullptr), kTexReadyNull);
  TextureRecord* bad = gptLoadTid(kFsoVolumeSystem, "/bad.tid", "bad", 2, false, false, false);
  TextureRecord* good = gptLoadTid(kFsoVolumeSystem, "/good.tid", "good", 2, false, false, false);
  ASSERT_NE(bad, nullptr);
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(advTexReadyCode(good), kTexReadyLoading);

  // The fields get values that a reset must change, apart from texcoord[1], which it must leave
  // alone.
  SpriteDrawParamTex s{};
  s.param.texcoord[1] = 7;
  s.param.width = 99;
  s.param.blend = 4;
  s.candidate = good;
  sprDrawParamReset(&s);
  EXPECT_EQ(s.candidate, nullptr);
  EXPECT_FLOAT_EQ(s.param.width, 0);
  EXPECT_FLOAT_EQ(s.param.scaleY, 1);
  EXPECT_FLOAT_EQ(s.param.a, 1);
  EXPECT_EQ(s.param.blend, 1);
  EXPECT_FLOAT_EQ(s.param.texcoord[1], 7) << "the rectangle words stay";

  s.candidate = good;
  // This form takes the record from the candidate field, the other one from its second argument.
  // Both return the readiness code, and the parameters are filled only when it is kTexReadyDone.
  EXPECT_EQ(sprDrawParamFromTexture(&s), kTexReadyLoading);
  EXPECT_FLOAT_EQ(s.param.width, 0) << "nothing changes while it loads";
  // Waits for both outcomes, the good texture and the failure, so the codes below are final.
  ASSERT_TRUE(frames([&] { return advTexReadyCode(good) == kTexReadyDone && gptIsLoadFailed(bad); }));
  EXPECT_EQ(advTexReadyCode(bad), kTexReadyFailed);
  EXPECT_EQ(sprDrawParamFromTexture(&s.param, bad), kTexReadyFailed);
  EXPECT_EQ(sprDrawParamFromTexture(&s.param, nullptr), kTexReadyNull);
  ASSERT_EQ(sprDrawParamFromTexture(&s), kTexReadyDone);
  // Sizes come from the 8 x 4 texture: width 8, and a pivot in the middle, so pivotY is 4 / 2 = 2.
  EXPECT_FLOAT_EQ(s.param.width, 8);
  EXPECT_FLOAT_EQ(s.param.pivotY, 2);
  EXPECT_EQ(s.param.texture, good);
  EXPECT_EQ(s.param.texcoordMode, 1);
  EXPECT_FLOAT_EQ(s.param.texcoord[2], 1);
  gptRelease(bad);
  gptRelease(good);
}

TEST_F(TexturePool, AReleasedLoadIgnoresItsLateCompletion) {
  mountSystem({{"a.tid", solidTid(64, 64, {1, 2, 3, 4})}});
  TextureRecord* r = gptLoadTid(kFsoVolumeSystem, "/a.tid", "a", 2, false, false, false);
  ASSERT_NE(r, nullptr);
  fsoUpdate();  // the read starts
  // The record is given up while its read is in flight and may be free before the data arrives.
  // The completion must then leave it alone, or it would mark or fill a record that could belong
  // to someone else.
  EXPECT_TRUE(gptRelease(r));
  gptUpdate();
  // Waits for the file manager to go idle, so the late completion has really been delivered before
  // the record is checked.
  ASSERT_TRUE(frames([] { return !fsoIsBusy(); }));
  EXPECT_FALSE(gptIsLoadFailed(r));
  EXPECT_EQ(gptGetListCount(GptList::Free), kGptRecordCount);
}

// Holds every set-up thread at its start until the test lets it go.
std::atomic<bool> gHoldSetup{false};
// Runs on the set-up thread itself. The flag is atomic because the test thread opens the gate
// while this loop polls it.
void holdSetupThread(TextureRecord*) {
  while (gHoldSetup.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(TexturePool, APaletteLoadAskedForAThreadIsFreedOnlyAfterTheThreadEnds) {
  mountSystem({{"big.tid", paletteTid(256, 256, 8, true, std::vector<uint8_t>(256 * 256, 5), rampPalette(256))}});
  // The gate closes before the load starts; closed later, the thread could already have slipped
  // past it.
  gHoldSetup.store(true);
  gptSetSetupThreadHook(holdSetupThread);
  // Opens the gate however the body is left, also by a failed ASSERT, and before TearDown closes
  // the pool. Otherwise the set-up thread would stay in its loop while the pool shuts down.
  struct Unhook {
    ~Unhook() {
      gHoldSetup.store(false);
      gptSetSetupThreadHook(nullptr);
    }
  } unhook;
  TextureRecord* r = gptLoad(kFsoVolumeSystem, "/big.tid", nullptr, 2, true, false);
  ASSERT_NE(r, nullptr);
  // A failed load ends the wait too, so it shows up at the next check and not after the full time
  // limit.
  ASSERT_TRUE(frames([&] { return (r->flags.load() & kGptFlagSetupThread) != 0 || gptIsLoadFailed(r); }));
  ASSERT_NE(r->texture.mapped, nullptr) << "the thread expands into the mapped pixel buffer";
  // The id is copied now because the record is recycled before the last check needs it.
  const int32_t thread = r->setupThread;
  EXPECT_TRUE(gptRelease(r));
  for (int i = 0; i < 3; ++i) gptUpdate();
  EXPECT_NE(r->flags.load() & kGptFlagSetupThread, 0u);
  EXPECT_EQ(gptGetListCount(GptList::Release), 1) << "kept while its thread runs";
  EXPECT_FALSE(r->texture.running.load()) << "the expansion was asked to stop";
  gHoldSetup.store(false);
  // No gptUpdate runs in this wait, so the flag can be cleared only by the thread itself. The
  // single update that follows is then enough to free the record.
  for (int i = 0; i < 10000 && (r->flags.load() & kGptFlagSetupThread) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(r->flags.load() & kGptFlagSetupThread, 0u);
  EXPECT_EQ(r->imageCopy, nullptr) << "the thread freed its copy";
  gptUpdate();
  EXPECT_EQ(gptGetListCount(GptList::Release), 0);
  EXPECT_EQ(gptGetListCount(GptList::Free), kGptRecordCount);
  EXPECT_EQ(r->texture.mapped, nullptr) << "the pixel buffer went with its texture, never uploaded";
  EXPECT_EQ(r->texture.gpu, nullptr);
  EXPECT_FALSE(threadStillKept(thread)) << "the ended set-up thread is joined when its record goes";
}

TEST_F(TexturePool, APaletteImageFromMemoryIsReadyAfterItsThread) {
  const std::vector<uint8_t> palette = rampPalette(256);
  const std::vector<uint8_t> image = paletteTid(16, 16, 8, true, std::vector<uint8_t>(256, 3), palette, "pal");
  TextureRecord* r = gptSetupTidFromMemory(nullptr, image.data(), static_cast<uint32_t>(image.size()));
  ASSERT_NE(r, nullptr);
  // A palette image gets a set-up thread even when it comes from memory. The id is taken before
  // the first frame, since a later update joins the thread.
  const int32_t thread = r->setupThread;
  ASSERT_GE(thread, 0);
  ASSERT_TRUE(frames([&] { return texPoolGetState(r) == 2; }));
  EXPECT_FALSE(threadStillKept(thread)) << "the update that readies the texture joins its thread";
  EXPECT_STREQ(r->texture.name, "pal");
  // Entry 3 is stored as 3, 252, 1, 203 in the order A, R, G, B, so the texel reads back as 252,
  // 1, 203 with alpha 3.
  EXPECT_EQ(devicetest::texel(texPoolGetReadyTexture(r)->texture, 5, 5),
            (gputest::Rgba{palette[13], palette[14], palette[15], palette[12]}));
  EXPECT_EQ(r->imageCopy, nullptr) << "the thread freed its copy";
  // Bytes that are no complete image, and a null pointer, are refused without a record.
  EXPECT_EQ(gptSetupTidFromMemory(nullptr, "TIDxxxx", 7), nullptr);
  EXPECT_EQ(gptSetupTidFromMemory(nullptr, nullptr, 0), nullptr);
}

TEST_F(TexturePool, ImagesHandedInOnALoaderThreadAreBuiltByTheNextUpdate) {
  const std::vector<uint8_t> solid = solidTid(2, 2, {7, 8, 9, 255}, "solid");
  const std::vector<uint8_t> palette = paletteTid(4, 4, 8, true, std::vector<uint8_t>(16, 1), rampPalette(256), "pal");
  TextureRecord* records[3] = {};
  // The thread only hands images in and stores the results; the assertions wait until it has been
  // joined, which also makes the array safe to read here.
  std::thread loader([&] {
    for (int i = 0; i < 3; ++i) {
      const std::vector<uint8_t>& image = i == 1 ? palette : solid;
      records[i] = gptSetupTidFromMemory(nullptr, image.data(), static_cast<uint32_t>(image.size()));
    }
  });
  loader.join();
  for (TextureRecord* r : records) {
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r->flags.load() & kGptFlagBuildPending, 0u);
    EXPECT_EQ(r->texture.gpu, nullptr) << "no GPU work off the main thread";
    EXPECT_EQ(texPoolGetState(r), 1);
  }
  // The find added a reference, which the next line gives back so that one release at the end is
  // enough.
  EXPECT_EQ(gptFind("pal"), records[1]) << "found by name while it waits";
  gptRelease(records[1]);
  // This record has no texture yet, so the update must drop it without building it. The wait for a
  // full free list at the end shows that it came back.
  EXPECT_TRUE(gptRelease(records[2]));  // released before it was ever built
  ASSERT_TRUE(frames([&] { return texPoolGetState(records[0]) == 2 && texPoolGetState(records[1]) == 2; }));
  EXPECT_EQ(devicetest::texel(texPoolGetReadyTexture(records[0])->texture, 1, 1), (gputest::Rgba{7, 8, 9, 255}));
  // The image uses entry 1 throughout; byte 5 of the palette is that entry's red, 254.
  EXPECT_EQ(devicetest::texel(texPoolGetReadyTexture(records[1])->texture, 0, 0).r, rampPalette(256)[5]);
  gptRelease(records[0]);
  gptRelease(records[1]);
  // Releases take effect in the updates, so the count is reached by running frames and is not
  // checked at once.
  ASSERT_TRUE(frames([] { return gptGetListCount(GptList::Free) == kGptRecordCount; }));
}

TEST_F(TexturePool, CreationsThatFailTakeNoRecord) {
  const int32_t free = gptGetListCount(GptList::Free);
  // One bad argument per call: a side of 250 that is no power of two, a width of 0, and a last
  // argument of 5 where the targets made elsewhere use 1 or 2.
  EXPECT_EQ(gptCreateCompressed("bad", 250, 128, 7, nullptr), nullptr);
  EXPECT_EQ(gptCreateRenderTarget("bad", 1, 1, 1, 0, 0, 64, 1), nullptr);
  EXPECT_EQ(gptCreateRenderTarget("bad", 1, 1, 1, 0, 64, 64, 5), nullptr);
  EXPECT_EQ(gptGetListCount(GptList::Free), free);
  TextureRecord* dxt = gptCreateCompressed("dxt", 256, 128, 7, nullptr);
  ASSERT_NE(dxt, nullptr);
  // Created textures skip the loading state and are ready without a frame.
  EXPECT_EQ(texPoolGetState(dxt), 2);
  TextureRecord* raw = gptCreateRaw("raw", 8, 4, 0, kGrMemKindBuffer);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(gptGetWidth(raw), 8);
  const std::vector<uint8_t> white(8 * 4 * 4, 255);
  EXPECT_TRUE(gptCopyPixels(raw, static_cast<uint32_t>(white.size()), white.data()));
  EXPECT_EQ(devicetest::texel(texPoolGetReadyTexture(raw)->texture, 7, 3), (gputest::Rgba{255, 255, 255, 255}));
  EXPECT_EQ(gptGetReadyCount(), 2);
}

TEST_F(TexturePool, RenderTargetsNestFourDeep) {
  TextureRecord* plain = gptCreateRaw("plain", 4, 4, 0, kGrMemKindTexture);
  // A plain texture has no surface to draw into, so the push is refused and the depth stays 0.
  EXPECT_EQ(gptPushRenderTarget(plain, 0, false, 0), nullptr);
  EXPECT_EQ(gptGetRenderTargetDepth(), 0);
  EXPECT_FALSE(gptPopRenderTarget()) << "a pop without a push is refused";

  TextureRecord* targets[5];
  for (int i = 0; i < 5; ++i) {
    // Widths run from 16 to 20, so a mixed-up record shows in its size: number 2 must be 18 wide.
    targets[i] = gptCreateRenderTarget(("rt" + std::to_string(i)).c_str(), 1, 1, 1, 0, 16 + i, 16, 2);
    ASSERT_NE(targets[i], nullptr);
    EXPECT_TRUE(gptIsRenderSurface(targets[i]));
    EXPECT_EQ(texPoolGetState(targets[i]), 2);
  }
  EXPECT_EQ(gptGetWidth(targets[2]), 18);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(gptPushRenderTarget(targets[i], 1, true, 1), targets[i]);
    EXPECT_EQ(grGetCurrentSurface(), targets[i]->surface);
    EXPECT_EQ(grGetCurrentSurfaceIndex(), 1);
  }
  // The refused push must leave the fourth target current, and the caller must not pop for it.
  EXPECT_EQ(gptPushRenderTarget(targets[4], 0, false, 0), nullptr) << "a fifth level is refused";
  EXPECT_EQ(grGetCurrentSurface(), targets[3]->surface);
  // Each pop brings back the target below, from targets[2] down to targets[0]. The pop after the
  // loop empties the stack.
  for (int i = 3; i > 0; --i) {
    EXPECT_TRUE(gptPopRenderTarget());
    EXPECT_EQ(grGetCurrentSurface(), targets[i - 1]->surface);
  }
  EXPECT_TRUE(gptPopRenderTarget());
  EXPECT_EQ(grGetCurrentSurface(), nullptr) << "back to the back buffer";
  EXPECT_FALSE(gptPopRenderTarget());

  // The drawable texture of a surface record is its chosen colour buffer.
  targets[0]->surfaceIndex = 1;
  EXPECT_EQ(texPoolGetReadyTexture(targets[0]), targets[0]->surface->GetTexture(1));
}

TEST_F(TexturePool, TheLinearFilterIsKeptForATextureStillLoading) {
  mountSystem({{"a.tid", solidTid(4, 4, {1, 2, 3, 4})}});
  TextureRecord* r = gptLoadTid(kFsoVolumeSystem, "/a.tid", "a", 2, false, false, false);
  ASSERT_NE(r, nullptr);
  // The result 1 says that the filter was not applied yet. The wish is kept as a flag on the
  // record and reaches the texture when the load completes.
  EXPECT_EQ(texPoolSetLinearFilter(r, true), 1) << "no GPU texture yet";
  EXPECT_NE(r->flags.load() & kGptFlagLinear, 0u);
  ASSERT_TRUE(frames([&] { return texPoolGetState(r) == 2; }));
  EXPECT_EQ(r->texture.linearFilter, 1);
  // With a texture present the change is made at once and returns 0, and the flag follows it.
  EXPECT_EQ(gptSetLinearFilter(r, false), 0);
  EXPECT_EQ(r->flags.load() & kGptFlagLinear, 0u);
  TextureRecord* target = gptCreateRenderTarget("rt", 1, 1, 1, 0, 8, 8, 1);
  EXPECT_EQ(texPoolSetLinearFilter(target, true), 0);
}

TEST_F(TexturePool, AThousandLoadAndReleaseCyclesLeaveNothingBehind) {
  mountSystem({{"a.tid", solidTid(16, 16, {1, 2, 3, 4})},
               {"p.tid", paletteTid(16, 16, 8, true, std::vector<uint8_t>(256, 1), rampPalette(256))}});
  gptUpdate();
  // The baseline is taken after an update and two flips, so blocks still waiting to be freed from
  // the start are not counted. The end of the test does the same before it compares.
  grMemFrameFlip();
  grMemFrameFlip();
  const int32_t blocks = grMemBlockCount();
  for (int i = 0; i < 1000; ++i) {
    // Even rounds load the direct image and odd ones the palette image, while the fifth argument
    // changes every third round. Six rounds cover the four combinations.
    TextureRecord* r = gptLoadTid(kFsoVolumeSystem, i % 2 == 0 ? "/a.tid" : "/p.tid", "t", 2, i % 3 == 0, false, false);
    ASSERT_NE(r, nullptr) << i;
    ASSERT_TRUE(frames([&] { return texPoolGetState(r) == 2; })) << i;
    ASSERT_TRUE(gptRelease(r));
    // The update returns the record to the free list and the flip moves graphics memory on by a
    // frame, so what a round frees can be reclaimed during the run and does not pile up.
    gptUpdate();
    grMemFrameFlip();
  }
  grMemFrameFlip();
  grMemFrameFlip();
  EXPECT_EQ(gptGetListCount(GptList::Free), kGptRecordCount);
  // An equal block count shows that neither textures nor pixel buffers were left behind; the free
  // list alone would show only the records.
  EXPECT_EQ(grMemBlockCount(), blocks);
}

}  // namespace
