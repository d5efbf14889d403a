/*
 * Runs the movie layer against textures that are plain heap memory, so a test can look at the
 * pixels written into them. SetUp prepares the clock, the memory and the operation tables, start()
 * binds the archive and brings up the core, and frame() then steps the layers before time moves
 * on. The three flags record how far the bring-up got, and TearDown undoes those steps in reverse.
 * The texture list is shared by the callbacks and the tests until TearDown empties it.
 */
#include "MovieLayerFixture.h"

#include "middleware/fileload/FileLoadManager.h"
#include "middleware/movie/CriMana.h"
#include "middleware/sound/MmCore.h"
#include "middleware/sound/MmPlay.h"
#include "middleware/sound/SoundSteps.h"
#include "platform/movie/TestPattern.h"
#include "platform/os/Clock.h"
#include "runtime/memory/LibKelt.h"
#include "runtime/memory/MlMemory.h"

namespace movietest {
namespace {

TextureRecord* fakeCreate(const char* name, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  auto* t = new FakeTexture();
  t->name = name;
  t->width = width;
  t->height = height;
  // Four bytes a pixel, all zero at first: 16 x 8 gives 512 bytes. The cast comes first so that
  // the product is computed in size_t, not int32_t.
  t->pixels.assign(static_cast<size_t>(width) * height * 4, 0);
  fakeTextures().push_back(t);
  return reinterpret_cast<TextureRecord*>(t);
}

uint8_t* fakeLock(TextureRecord* texture, int32_t* width, int32_t* height) {
  auto* t = reinterpret_cast<FakeTexture*>(texture);
  if (t->released) return nullptr;
  *width = t->width;
  *height = t->height;
  return t->pixels.data();
}

void fakeUnlock(TextureRecord* texture) { ++reinterpret_cast<FakeTexture*>(texture)->uploads; }
// Only marks the texture. The object stays in the list until TearDown deletes it, so pointers a
// test holds remain valid, while fakeLock refuses it from now on.
void fakeRelease(TextureRecord* texture) { reinterpret_cast<FakeTexture*>(texture)->released = true; }

constexpr MmMovieTextureOps kFakeOps = {fakeCreate, fakeLock, fakeUnlock, fakeRelease};

}  // namespace

std::vector<FakeTexture*>& fakeTextures() {
  static std::vector<FakeTexture*> all;
  return all;
}

const MmMovieTextureOps& fakeTextureOps() { return kFakeOps; }

void MovieLayerTest::SetUp() {
  platform::os::setFrameDrivenClock(true);
  ASSERT_EQ(mlMemory::Setup(2 << 20, 256, 8 << 20, 256), 0);
  // Set only once Setup has succeeded: a failed ASSERT returns before this line, and TearDown,
  // which still runs, then skips the memory release.
  memory_ = true;
  mmSetMovieHandleOps(&mmMovieHandleOps());
  mmMovieSetTextureOps(&kFakeOps);
}

void MovieLayerTest::TearDown() {
  // The core goes first, while the archive, the texture operations and the memory it was started
  // on are still there.
  if (core_) mmCoreTerm();
  EXPECT_FALSE(manaLayerExists()) << "the core's end finalises the movie layer";
  if (files_) fsoTerm();
  mmMovieSetTextureOps(nullptr);
  mmSetMovieHandleOps(nullptr);
  if (memory_) mlMemory::Release();
  for (FakeTexture* t : fakeTextures()) delete t;
  fakeTextures().clear();
  platform::os::setFrameDrivenClock(false);
}

void MovieLayerTest::useRealTime() { platform::os::setFrameDrivenClock(false); }

void MovieLayerTest::start(const qvtest::PackFiles& files) {
  ASSERT_TRUE(data_.writePack("data/MOVIE", files));
  ASSERT_TRUE(fsoInit(nullptr, 0));
  files_ = true;
  ASSERT_TRUE(fsoBindArchive(kFsoVolumeMovie, "app0:/data/MOVIE.CPK", 0, 0, 0));
  ASSERT_TRUE(mmCoreInit(mlMemory::GetInterfaceAllocator(), mlMemory::GetResourceAllocator(), nullptr));
  core_ = true;
  ASSERT_TRUE(manaLayerExists());
}

void MovieLayerTest::frame(bool sleep) {
  fsoUpdate();
  mmMultimediaFrame(60.0f);
  // The fake sound middleware's step does not reach the movie layer's; the real one does.
  manaExecuteMain();
  if (platform::os::frameDrivenClock())
    platform::os::advanceFrameDrivenClock(60.0f);
  else if (sleep)
    platform::os::sleepMicros(16000);
}

bool MovieLayerTest::framesUntil(const std::function<bool()>& done, double seconds) {
  // The limit is in game microseconds, so 10.0 seconds is 10,000,000. Since `done` is asked before
  // the first frame, a condition that already holds costs no frame.
  const uint64_t limit = platform::os::gameMicros() + static_cast<uint64_t>(seconds * 1e6);
  while (!done()) {
    if (platform::os::gameMicros() > limit) return false;
    frame();
  }
  return true;
}

void MovieLayerTest::framesFor(double seconds) {
  const uint64_t end = platform::os::gameMicros() + static_cast<uint64_t>(seconds * 1e6);
  while (platform::os::gameMicros() < end) frame();
}

MmMoviePlayer* MovieLayerTest::player(int32_t index) { return &mmCoreGetMoviePlayers()[index]; }

int32_t MovieLayerTest::shownFrame(int32_t index) {
  int32_t width = 0, height = 0;
  TextureRecord* record = mmMovieGetFrame(player(index), &width, &height);
  // A missing frame and a picture without a readable pattern both come out as -1, so a test cannot
  // tell them apart by this value.
  if (record == nullptr) return -1;
  const auto* t = reinterpret_cast<const FakeTexture*>(record);
  return platform::movie::readTestPattern(t->pixels.data(), t->width, t->height, static_cast<size_t>(t->width) * 4);
}

}  // namespace movietest
