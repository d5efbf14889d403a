// A writer-made movie inside a writer-made MOVIE archive plays into the pool's "movie" texture on the
// headless GL context: each frame's number is read back from the texture, in order. The game clock is
// frame-driven, so every game frame is a 60th of a second of the movie however slow the machine.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../device/DeviceFixture.h"
#include "../gpu/GpuTestWindow.h"
#include "FakeSoundMiddleware.h"
#include "MovieFixture.h"
#include "TempDataFolder.h"
#include "graphics/texture/MovieTexture.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/movie/CriMana.h"
#include "middleware/movie/MmMovie.h"
#include "middleware/sound/MmCore.h"
#include "middleware/sound/MmPlay.h"
#include "middleware/sound/SoundSteps.h"
#include "platform/movie/Graph.h"
#include "platform/movie/MoviePlayer.h"
#include "platform/movie/TestPattern.h"
#include "platform/os/Clock.h"
#include "runtime/memory/LibKelt.h"
#include "runtime/memory/MlMemory.h"

namespace {

class MovieTexture : public devicetest::DeviceTest {
 protected:
  void SetUp() override {
    platform::os::setFrameDrivenClock(true);
    DeviceTest::SetUp();
    ASSERT_TRUE(start());
    ASSERT_TRUE(gptInit(kGptRecordCount, nullptr));
    ASSERT_EQ(mlMemory::Setup(2 << 20, 256, 8 << 20, 256), 0);
    mmSetMovieHandleOps(&mmMovieHandleOps());
    gptRegisterMovieTexture();
    ASSERT_TRUE(data_.writePack("data/MOVIE", {{"/MOVIE/m.usm", qvtest::movieBytes(qvtest::smallMovie())}}));
    ASSERT_TRUE(fsoInit(nullptr, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeMovie, "app0:/data/MOVIE.CPK", 0, 0, 0));
    ASSERT_TRUE(mmCoreInit(mlMemory::GetInterfaceAllocator(), mlMemory::GetResourceAllocator(), nullptr));
  }
  void TearDown() override {
    mmCoreTerm();
    fsoTerm();
    mmMovieSetTextureOps(nullptr);
    mmSetMovieHandleOps(nullptr);
    mlMemory::Release();
    EXPECT_TRUE(gptTerm());
    DeviceTest::TearDown();
    platform::os::setFrameDrivenClock(false);
  }

  // One game frame in the loop's order: finished textures, file completions, the multimedia task;
  // then the frame's time passes and the decoding threads are given what they need to catch up with
  // it. The player's own wait gives up after a few seconds, which a loaded machine can exceed; this one
  // is only a bound on a movie that hangs.
  static void frame() {
    gptUpdate();
    fsoUpdate();
    mmMultimediaFrame(60.0f);
    manaExecuteMain();
    platform::os::advanceFrameDrivenClock(60.0f);
    platform::movie::MoviePlayer* player = manaGetRenderer();
    platform::movie::FilterGraph* graph = player != nullptr ? player->filterGraph() : nullptr;
    if (graph != nullptr) {
      EXPECT_TRUE(graph->catchUp(120000000)) << "the movie's threads hung";
    }
  }

  qvtest::TempDataFolder data_;
  qvtest::FakeSoundMiddleware sound_;
};

TEST_F(MovieTexture, FramesArriveInTheMovieTextureInOrder) {
  mmPlayHandle* h = mmMoviePlay(kFsoVolumeMovie, "/MOVIE/m.usm", -1, 0);
  ASSERT_NE(h, nullptr);
  std::vector<int32_t> seen;
  std::string name;
  // The movie lasts a second; ten seconds of game time only bound a movie that never ends.
  for (int frames = 0; frames < 600 && h->active != 0; ++frames) {
    frame();
    int32_t width = 0, height = 0;
    TextureRecord* r = mmMovieGetFrame(h, &width, &height);
    if (r == nullptr) continue;
    name = r->texture.name;
    ASSERT_EQ(width, 160);
    ASSERT_EQ(height, 96);
    const GpuTexture* gpu = texPoolGetReadyTexture(r);
    ASSERT_NE(gpu, nullptr);
    ASSERT_EQ(gpu->texture->width, 160u);
    ASSERT_EQ(gpu->texture->height, 96u);
    const std::vector<uint8_t> pixels = gputest::readTexture(gpu->texture);
    const int32_t n = platform::movie::readTestPattern(pixels.data(), 160, 96, 160 * 4);
    // Before the first picture the renderer offers its cleared buffer; after it, every look finds one.
    if (seen.empty() && n < 0) continue;
    ASSERT_GE(n, 0) << "the texture holds a whole frame of the pattern";
    if (seen.empty() || seen.back() != n) seen.push_back(n);
  }
  EXPECT_EQ(h->active, 0) << "the movie ended";
  EXPECT_EQ(name, "movie");
  // Two game frames per movie frame: every one of the 30 shows, in order, from the first to the last.
  std::vector<int32_t> all(30);
  for (int32_t i = 0; i < 30; ++i) all[static_cast<size_t>(i)] = i;
  EXPECT_EQ(seen, all);
}

}  // namespace
