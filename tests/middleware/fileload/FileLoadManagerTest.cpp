#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "TempDataFolder.h"
#include "middleware/fileload/FileLoadManager.h"
#include "platform/os/Clock.h"

namespace {

using qvtest::bytesOf;

// What the completion callbacks saw, in order.
struct Completion {
  intptr_t owner;
  bool hadData;
  std::string data;
  std::thread::id thread;
  bool insideUpdate;
  int update;  // which update ran it
};

std::mutex gMutex;
std::vector<Completion> gCompletions;
std::vector<std::string> gEvents;  // allocations, frees and callbacks, in order
std::atomic<bool> gInsideUpdate{false};
std::atomic<int> gUpdate{0};
std::atomic<int> gAskAgain{0};  // how many more calls answer "not done"

void event(const std::string& e) {
  std::lock_guard<std::mutex> lock(gMutex);
  gEvents.push_back(e);
}

int32_t record(void* buffer, FileLoadRequest* request) {
  Completion c{
      fsoGetUserData(request, 0), buffer != nullptr, {}, std::this_thread::get_id(), gInsideUpdate.load(),
      gUpdate.load()};
  if (buffer != nullptr) c.data.assign(static_cast<const char*>(buffer), fsoGetLoadedSize(request));
  std::lock_guard<std::mutex> lock(gMutex);
  gEvents.push_back("callback " + std::to_string(c.owner));
  gCompletions.push_back(c);
  if (buffer != nullptr && gAskAgain > 0) {
    --gAskAgain;
    return 0;
  }
  return 1;
}

std::vector<uint8_t> gArena[8];
int gArenaNext = 0;

void* allocate(uint32_t size) {
  gArena[gArenaNext].assign(size, 0);
  void* p = gArena[gArenaNext].data();
  event("allocate " + std::to_string(size));
  gArenaNext = (gArenaNext + 1) % 8;
  return p;
}

void release(void*) { event("free"); }

FileLoadParams paramsFor(intptr_t owner) {
  FileLoadParams p;
  p.user[0] = owner;
  p.callback = record;
  return p;
}

class FileLoadManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> lock(gMutex);
      gCompletions.clear();
      gEvents.clear();
    }
    gAskAgain = 0;
    qvtools::PackWriterOptions coded;
    coded.coding = qvtools::PackCoding::Huffman;
    std::vector<uint8_t> noisy(6000);
    for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = static_cast<uint8_t>((i * 131) ^ (i >> 3));
    // Several read units long, so a load of it is still running a few milliseconds after it starts.
    std::vector<uint8_t> big(12u << 20, 0x5A);
    ASSERT_TRUE(data_.writePack("data/SYSTEM", {{"sys.bin", bytesOf("system")},
                                                {"y.txt", bytesOf("base")},
                                                {"zero.bin", {}},
                                                {"a.bin", bytesOf("A")},
                                                {"b.bin", bytesOf("BB")},
                                                {"c.bin", bytesOf("CCC")},
                                                {"d.bin", bytesOf("DDDD")},
                                                {"big.bin", big}}));
    ASSERT_TRUE(
        data_.writePack("data/GAME", {{"x.txt", bytesOf("plain")}, {"_EU/GAME/x.txt", bytesOf("europe")}}));
    ASSERT_TRUE(data_.writePack("data/GAME2", {{"bad.bin", noisy}}, coded));
    ASSERT_TRUE(data_.writePack("data/DL01", {{"y.txt", bytesOf("addon")}}));
    // Damage the coded file's data after its stream header, so it opens but does not decode.
    std::vector<uint8_t> pac = data_.readFile("data/GAME200000.pac");
    for (size_t i = 20 + 288 + 30; i < pac.size(); ++i) pac[i] = static_cast<uint8_t>(i * 31);
    data_.writeFile("data/GAME200000.pac", pac);

    ASSERT_TRUE(fsoInit(nullptr, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeSystem, "app0:/data/SYSTEM.CPK", 0, 0, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeGame, "app0:/data/GAME.CPK", 0, 0, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeGame2, "app0:/data/GAME2.CPK", 0, 0, 0));
    ASSERT_TRUE(fsoBindArchive(kFsoVolumeAddonFirst, "app0:/data/DL01.CPK", 0, 0, 0));
    ASSERT_TRUE(fsoSetAddonLabel("KORVALDUSTADLC00", kFsoVolumeAddonFirst, kFsoVolumeAddonLast));
  }
  void TearDown() override { fsoTerm(); }

  // Runs frames until `done` holds (or a generous limit passes); completions run inside them.
  static bool runFrames(const std::function<bool()>& done) {
    const uint64_t limit = platform::os::monotonicMicros() + 20000000;
    while (platform::os::monotonicMicros() < limit) {
      gInsideUpdate = true;
      ++gUpdate;
      fsoUpdate();
      gInsideUpdate = false;
      if (done()) return true;
      platform::os::sleepMicros(1000);
    }
    return false;
  }
  static size_t completions() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gCompletions.size();
  }
  static bool idle() { return !fsoIsBusy(); }

  qvtest::TempDataFolder data_;
};

TEST_F(FileLoadManagerTest, EqualPrioritiesKeepOrderAndAMoreUrgentOneOvertakes) {
  // The files differ in size, so the allocations tell the order in which loads start.
  FileLoadParams p = paramsFor(1);
  const char* equal[] = {"/a.bin", "/b.bin", "/c.bin", "/d.bin"};
  for (const char* path : equal) {
    ASSERT_TRUE(fsoLoadWithAllocator(nullptr, 0, path, allocate, release, &p, 2));
    ++p.user[0];
  }
  ASSERT_TRUE(fsoLoadWithAllocator(nullptr, 0, "/sys.bin", allocate, release, &p, 1));
  // Three slots: the urgent one and the first two of equal priority start; the others wait in order.
  fsoUpdate();
  // A fast read may already have completed inside the same update and its slot taken the next one;
  // only the order of the starts matters here.
  EXPECT_LE(fsoGetQueuedCount(), 2);
  {
    std::lock_guard<std::mutex> lock(gMutex);
    std::vector<std::string> started;
    for (const std::string& e : gEvents)
      if (e.rfind("allocate", 0) == 0) started.push_back(e);
    started.resize(std::min<size_t>(started.size(), 3));
    EXPECT_EQ(started, (std::vector<std::string>{"allocate 6", "allocate 1", "allocate 2"}));
  }
  ASSERT_TRUE(runFrames([] { return completions() == 5 && idle(); }));
  std::lock_guard<std::mutex> lock(gMutex);
  std::vector<std::string> allocations;
  for (const std::string& e : gEvents)
    if (e.rfind("allocate", 0) == 0) allocations.push_back(e);
  EXPECT_EQ(allocations,
            (std::vector<std::string>{"allocate 6", "allocate 1", "allocate 2", "allocate 3", "allocate 4"}));
  ASSERT_EQ(gCompletions.size(), 5u);
  std::vector<std::string> data;
  for (const Completion& c : gCompletions) data.push_back(c.data);
  std::sort(data.begin(), data.end());
  EXPECT_EQ(data, (std::vector<std::string>{"A", "BB", "CCC", "DDDD", "system"}));
}

TEST_F(FileLoadManagerTest, LeastUrgentLoadsLeaveSlotsFree) {
  FileLoadParams p = paramsFor(1);
  // Owners that are not done with their data at first, so both slots stay busy through the update
  // however fast the reads are.
  gAskAgain = 2;
  for (const char* path : {"/a.bin", "/b.bin"}) {
    fsoLoadWithAllocator(nullptr, 0, path, allocate, release, &p, 2);
    ++p.user[0];
  }
  fsoLoadWithAllocator(nullptr, 0, "/c.bin", allocate, release, &p, 3);
  fsoLoadWithAllocator(nullptr, 0, "/d.bin", allocate, release, &p, 3);
  ++gUpdate;
  fsoUpdate();
  EXPECT_EQ(fsoGetQueuedCount(), 2);  // two slots busy: priority 3 waits
  EXPECT_TRUE(fsoIsLoading(3));        // queued requests count as loading
  ASSERT_TRUE(runFrames([] { return completions() == 6 && idle(); }));
  EXPECT_FALSE(fsoIsLoading(4));
  // An owner that is not done is asked again in a later update, never twice in one.
  std::lock_guard<std::mutex> lock(gMutex);
  for (intptr_t owner : {1, 2}) {
    std::vector<int> updates;
    for (const Completion& c : gCompletions)
      if (c.owner == owner) updates.push_back(c.update);
    for (size_t i = 1; i < updates.size(); ++i) EXPECT_LT(updates[i - 1], updates[i]) << owner;
  }
}

TEST_F(FileLoadManagerTest, ASlotACompletionFreesTakesTheNextRequestInTheSameUpdate) {
  FileLoadParams p = paramsFor(1);
  for (const char* path : {"/a.bin", "/b.bin", "/c.bin", "/d.bin"})
    ASSERT_TRUE(fsoLoadWithAllocator(nullptr, 0, path, allocate, release, &p, 2));
  fsoUpdate();
  // Give the loader thread time to finish the three small reads.
  platform::os::sleepMicros(200000);
  fsoUpdate();
  ASSERT_GE(completions(), 3u);
  EXPECT_EQ(fsoGetQueuedCount(), 0);  // the fourth started before the update returned
  ASSERT_TRUE(runFrames([] { return completions() == 4 && idle(); }));
}

TEST_F(FileLoadManagerTest, CompletionsRunOnTheMainThreadInsideTheUpdate) {
  std::vector<uint8_t> buffer(16);
  FileLoadRequest* handle = nullptr;
  FileLoadParams p = paramsFor(7);
  ASSERT_TRUE(fsoLoad(&handle, kFsoVolumeSystem, "/sys.bin", buffer.data(), &p, 2));
  EXPECT_NE(handle, nullptr);
  EXPECT_EQ(completions(), 0u);
  ASSERT_TRUE(runFrames([] { return completions() == 1 && idle(); }));
  std::lock_guard<std::mutex> lock(gMutex);
  EXPECT_TRUE(gCompletions[0].hadData);
  EXPECT_EQ(gCompletions[0].data, "system");
  EXPECT_EQ(gCompletions[0].thread, std::this_thread::get_id());
  EXPECT_TRUE(gCompletions[0].insideUpdate);
  EXPECT_EQ(handle, nullptr);
}

TEST_F(FileLoadManagerTest, CallbackThatIsNotDoneIsCalledAgainWithTheSameData) {
  gAskAgain = 2;
  std::vector<uint8_t> buffer(16);
  FileLoadRequest* handle = nullptr;
  FileLoadParams p = paramsFor(1);
  ASSERT_TRUE(fsoLoad(&handle, 0, "/y.txt", buffer.data(), &p, 2));
  ASSERT_TRUE(runFrames([] { return completions() == 3 && idle(); }));
  std::lock_guard<std::mutex> lock(gMutex);
  for (const Completion& c : gCompletions) EXPECT_EQ(c.data, "addon");
  EXPECT_EQ(handle, nullptr);
}

TEST_F(FileLoadManagerTest, ReleasingAQueuedRequestCallsItsCallbackOnceWithNull) {
  std::vector<uint8_t> buffer(16);
  FileLoadRequest* handle = nullptr;
  FileLoadParams p = paramsFor(5);
  ASSERT_TRUE(fsoLoad(&handle, 0, "/sys.bin", buffer.data(), &p, 2));
  EXPECT_EQ(fsoRelease(handle, false), nullptr);
  EXPECT_EQ(handle, nullptr);
  EXPECT_FALSE(fsoIsBusy());
  for (int i = 0; i < 5; ++i) fsoUpdate();
  std::lock_guard<std::mutex> lock(gMutex);
  ASSERT_EQ(gCompletions.size(), 1u);
  EXPECT_FALSE(gCompletions[0].hadData);
  EXPECT_EQ(gCompletions[0].owner, 5);
}

TEST_F(FileLoadManagerTest, ReleasingALoadingRequestEndsItWithNullOnALaterFrame) {
  FileLoadRequest* handle = nullptr;
  FileLoadParams p = paramsFor(6);
  ASSERT_TRUE(fsoLoadWithAllocator(&handle, 0, "/big.bin", allocate, release, &p, 2));
  fsoUpdate();  // now active; the loader pauses between read units, so it is still reading
  {
    std::lock_guard<std::mutex> lock(gMutex);
    ASSERT_TRUE(gCompletions.empty());
  }
  EXPECT_EQ(fsoRelease(handle, false), nullptr);
  EXPECT_EQ(handle, nullptr);
  ASSERT_TRUE(runFrames([] { return idle(); }));
  std::lock_guard<std::mutex> lock(gMutex);
  ASSERT_EQ(gCompletions.size(), 1u);
  EXPECT_FALSE(gCompletions[0].hadData);
  // The buffer went back before the owner heard of the end.
  EXPECT_EQ(gEvents, (std::vector<std::string>{"allocate " + std::to_string(12u << 20), "free", "callback 6"}));
}

TEST_F(FileLoadManagerTest, AllocatedBufferIsFreedRightAfterTheCallback) {
  FileLoadParams p = paramsFor(9);
  ASSERT_TRUE(fsoLoadWithAllocator(nullptr, 0, "/sys.bin", allocate, release, &p, 2));
  ASSERT_TRUE(runFrames([] { return idle(); }));
  std::lock_guard<std::mutex> lock(gMutex);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"allocate 6", "callback 9", "free"}));
  EXPECT_EQ(gCompletions[0].data, "system");
  EXPECT_FALSE(fsoLoadWithAllocator(nullptr, 0, "/sys.bin", allocate, nullptr, &p, 2));
}

TEST_F(FileLoadManagerTest, ReadErrorReachesTheOwnersCallback) {
  qvtest::LogCapture log;
  std::vector<uint8_t> buffer(8000);
  FileLoadRequest* handle = nullptr;
  FileLoadParams p = paramsFor(3);
  EXPECT_FALSE(fsoGetStateFlag());
  ASSERT_TRUE(fsoLoad(&handle, kFsoVolumeGame2, "/bad.bin", buffer.data(), &p, 2));
  ASSERT_TRUE(runFrames([] { return completions() == 1 && idle(); }));
  for (int i = 0; i < 5; ++i) fsoUpdate();
  std::lock_guard<std::mutex> lock(gMutex);
  ASSERT_EQ(gCompletions.size(), 1u);
  EXPECT_FALSE(gCompletions[0].hadData);
  EXPECT_EQ(handle, nullptr);
  EXPECT_TRUE(fsoGetStateFlag());
  EXPECT_TRUE(log.contains("read error", qv::LogLevel::Error));
}

TEST_F(FileLoadManagerTest, ParameterWordsAreTheCallersAndOnlyAnExplicitCapacityBoundsTheBuffer) {
  // Callers put a bank index or a slot number in the words and size their buffer by the file's size:
  // the load reads the whole file, and the words come back untouched.
  std::vector<uint8_t> buffer(8, 0xEE);
  FileLoadParams p = paramsFor(4);
  p.params[0] = 2;  // e.g. a sprite bank index
  p.params[1] = -7;
  FileLoadRequest* handle = nullptr;
  ASSERT_TRUE(fsoLoad(&handle, 0, "/sys.bin", buffer.data(), &p, 2));
  EXPECT_EQ(fsoGetParam(handle, 0), 2);
  EXPECT_EQ(fsoGetParam(handle, 1), -7);
  ASSERT_TRUE(runFrames([] { return completions() == 1 && idle(); }));
  {
    std::lock_guard<std::mutex> lock(gMutex);
    ASSERT_TRUE(gCompletions[0].hadData);
    EXPECT_EQ(gCompletions[0].data, "system");
  }
  // A caller that states a capacity too small for the file gets a failed load and an untouched buffer.
  std::fill(buffer.begin(), buffer.end(), 0xEE);
  p.user[0] = 5;
  p.capacity = 3;
  ASSERT_TRUE(fsoLoad(nullptr, 0, "/sys.bin", buffer.data(), &p, 2));
  ASSERT_TRUE(runFrames([] { return completions() == 2 && idle(); }));
  std::lock_guard<std::mutex> lock(gMutex);
  EXPECT_FALSE(gCompletions[1].hadData);
  for (uint8_t b : buffer) EXPECT_EQ(b, 0xEE);
}

TEST_F(FileLoadManagerTest, ResolutionOrder) {
  // An add-on archive's file replaces the base archive's.
  EXPECT_EQ(fsoGetFileSize(kFsoVolumeSystem, "/y.txt"), 5u);
  // The European overlay in GAME wins in region 3 only.
  EXPECT_EQ(fsoGetFileSize(kFsoVolumeGame, "/x.txt"), 5u);
  qvtest::TempDataFolder::setRegion(3);
  EXPECT_EQ(fsoGetFileSize(kFsoVolumeGame, "/x.txt"), 6u);
  std::vector<uint8_t> buffer(16);
  FileLoadParams p = paramsFor(1);
  ASSERT_TRUE(fsoLoad(nullptr, kFsoVolumeGame, "/x.txt", buffer.data(), &p, 2));
  p.user[0] = 2;
  ASSERT_TRUE(fsoLoad(nullptr, kFsoVolumeSystem, "/y.txt", buffer.data() + 8, &p, 2));
  ASSERT_TRUE(runFrames([] { return completions() == 2 && idle(); }));
  {
    std::lock_guard<std::mutex> lock(gMutex);
    for (const Completion& c : gCompletions) EXPECT_EQ(c.data, c.owner == 1 ? "europe" : "addon");
  }
  // Empty and missing files count as absent: nothing is queued.
  qvtest::LogCapture log;
  EXPECT_EQ(fsoGetFileSize(kFsoVolumeSystem, "/zero.bin"), 0u);
  EXPECT_FALSE(fsoLoad(nullptr, kFsoVolumeSystem, "/zero.bin", buffer.data(), &p, 2));
  EXPECT_EQ(fsoCreateRequest(kFsoVolumeSystem, "/none.bin", buffer.data(), &p, 2), nullptr);
  EXPECT_TRUE(log.contains("not found", qv::LogLevel::Warn));
  EXPECT_EQ(fsoGetQueuedCount(), 0);
}

TEST_F(FileLoadManagerTest, VolumesAndNames) {
  EXPECT_STREQ(fsoGetVolumeName(kFsoVolumeSystem), "SYSTEM");
  EXPECT_STREQ(fsoGetVolumeName(kFsoVolumeAddonFirst), "DL01");
  EXPECT_EQ(fsoGetVolumeName(kFsoVolumeMovie), nullptr);
  EXPECT_EQ(fsoGetFileSizeInVolume(kFsoVolumeSystem, "/y.txt"), 4u);
  EXPECT_FALSE(fsoBindArchive(kFsoVolumeMovie, "app0:/data/MOVIE.CPK", 0, 0, 0));
  EXPECT_TRUE(fsoUnbindArchive(kFsoVolumeAddonFirst));
  EXPECT_EQ(fsoGetFileSize(kFsoVolumeSystem, "/y.txt"), 4u);
  char name[24];
  fsoGetAddonMountName(name, sizeof name, 3);
  EXPECT_STREQ(name, "KORVALDUSTADLC03");
  fsoFormatVolumeName(4, name, sizeof name);
  EXPECT_STREQ(name, "VOL4");
  EXPECT_EQ(fsoGetPriority(nullptr), kFsoDefaultPriority);
  int32_t config[10];
  fsoGetFsConfig(nullptr, config);
  EXPECT_EQ(std::vector<int32_t>(config, config + 10),
            (std::vector<int32_t>{0, 32, 13, 2, 16, 0, 32, 32, 256, 0x2600400}));
}

TEST_F(FileLoadManagerTest, CallbackMayRunOnAThreadOfItsOwn) {
  std::vector<uint8_t> buffer(16);
  FileLoadRequest* handle = nullptr;
  FileLoadParams p = paramsFor(8);
  p.callbackFlags = kFsoCallbackOnThread;
  ASSERT_TRUE(fsoLoad(&handle, 0, "/sys.bin", buffer.data(), &p, 2));
  ASSERT_TRUE(runFrames([&] { return handle == nullptr; }));
  std::lock_guard<std::mutex> lock(gMutex);
  ASSERT_EQ(gCompletions.size(), 1u);
  EXPECT_EQ(gCompletions[0].data, "system");
  EXPECT_NE(gCompletions[0].thread, std::this_thread::get_id());
}

TEST_F(FileLoadManagerTest, TermEndsQueuedRequestsWithNull) {
  std::vector<uint8_t> buffer(16);
  FileLoadParams p = paramsFor(2);
  FileLoadRequest* handle = nullptr;
  ASSERT_TRUE(fsoLoad(&handle, 0, "/sys.bin", buffer.data(), &p, 2));
  fsoTerm();
  EXPECT_EQ(handle, nullptr);
  std::lock_guard<std::mutex> lock(gMutex);
  ASSERT_EQ(gCompletions.size(), 1u);
  EXPECT_FALSE(gCompletions[0].hadData);
}

}  // namespace
