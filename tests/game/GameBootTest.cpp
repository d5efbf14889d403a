// The boot's archive thread against a data folder written by the pack writer: the five game archives
// on volumes 0 to 4, listed add-ons on 5 onward, a missing archive named; and the boot task around it:
// killed while the thread binds, without a thread, and handing over to GameSystemInitialize.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../ui/UiFixture.h"
#include "Eventually.h"
#include "LogCapture.h"
#include "TempDataFolder.h"
#include "game/core/GameBoot.h"
#include "game/core/GameLoading.h"
#include "middleware/datapath/Gdat.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/util/Random.h"

namespace {

using qvtest::bytesOf;

// The archive thread runs the two service functions below while the test thread reads their
// counts, so both counters are atomic.
std::atomic<int> g_fontLoads{0};
std::atomic<int> g_listPolls{0};

bool countFontLoad() {
  ++g_fontLoads;
  return true;
}

// The add-on listing never ends: the thread sits in its abort-tested wait.
bool listingNeverEnds() {
  ++g_listPolls;
  return false;
}

// Answers a thread request with -1, as a system that can give no thread would; the starter then
// has nothing to wait for.
int32_t noThread(const char*, int32_t (*)(uint32_t, void*), int32_t) { return -1; }

class GameBoot : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fontLoads = 0;
    g_listPolls = 0;
    // Only the font loader is replaced here; a test that needs another service builds its own
    // block and sets it after this one.
    GameBootServices services;
    services.loadSystemFont = countFontLoad;
    gameBootSetServices(&services);
  }
  // Undoes the layers in the reverse of the order the tests start them: tasks, data path, file
  // system, mount cache. The first two are guarded because the binding-only tests never call
  // gtfInit, and a test may stop before gdatInit.
  void TearDown() override {
    if (gtfGetManager() != nullptr) gtfTerm();
    if (gdatIsStarted()) gdatTerm();
    fsoTerm();
    gdatMountCacheTerm();
    gameBootSetServices(nullptr);
  }

  // Writes one pack per archive with a probe.txt that holds the archive's own name, so a file size
  // shows which archive sits on a volume: SYSTEM gives 6 bytes, GAME gives 4. Names in skip stay
  // unwritten and play the missing archive.
  void writeGameArchives(const std::vector<std::string>& skip = {}) {
    for (const char* name : {"SYSTEM", "GAME", "GAME2", "SOUND", "MOVIE"}) {
      if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
      ASSERT_TRUE(data_.writePack(std::string("data/") + name, {{"probe.txt", bytesOf(name)}}));
    }
  }
  // An installed add-on n with its information text and one archive "DLnn.CPK".
  void writeAddon(int n) {
    char folder[40], archive[16];
    std::snprintf(folder, sizeof folder, "KORVALDUSTADLC%02d", n);
    std::snprintf(archive, sizeof archive, "DL%02d", n);
    const std::string base = std::string("DLC_EN/") + folder + "/";
    ASSERT_TRUE(data_.writePack(base + archive, {{"event/e001.bin", bytesOf("add-on event")}}));
    // The inner archive has to be written first: its .cpk bytes are read back here and packed
    // again beside the information text in the add-on's own pack.
    const std::vector<uint8_t> index = data_.readFile(base + archive + ".cpk");
    char info[64];
    // For add-on 1 the first line reads "001,Add-on 1" and the entry below is named DLC001.txt;
    // lines end in CR LF and a lone semicolon divides the two parts.
    std::snprintf(info, sizeof info, "%03d,Add-on %d\r\nLine\r\n;\r\nText\r\n", n, n);
    char text[32];
    std::snprintf(text, sizeof text, "DLC%03d.txt", n);
    ASSERT_TRUE(data_.writePack(base + folder, {{text, bytesOf(info)}, {std::string(archive) + ".CPK", index}}));
  }
  void startFileLayer() {
    ASSERT_TRUE(gdatMountCacheInit());
    ASSERT_TRUE(fsoInit(nullptr, 0));
    ASSERT_TRUE(fsoSetAddonLabel("KORVALDUSTADLC00", kFsoVolumeAddonFirst, kFsoVolumeAddonLast));
    // The data path works inside this buffer until gdatTerm, so it is a member: it outlives the
    // test body and is released after TearDown.
    work_ = std::make_unique<uint8_t[]>(gdatGetWorkSize());
    ASSERT_TRUE(gdatInit(work_.get(), gdatGetWorkSize(), "TITLE", nullptr, nullptr, ""));
  }
  // Runs the archive thread's work on this thread.
  void bindAll(ArchiveBinderStatus& status) {
    // The thread entry takes the size and address of an argument block. The block's content is the
    // pointer to the status, hence the address of p and not of the status itself.
    ArchiveBinderStatus* p = &status;
    EXPECT_EQ(entryArchiveThread(sizeof p, &p), 0);
    EXPECT_EQ(status.busy.load(), 0);
  }
  // Looks at volumes up to and including the patch volume, so a binding in an unexpected place
  // shows up in the comparison too.
  std::vector<int32_t> boundVolumes() {
    std::vector<int32_t> out;
    for (int32_t v = 0; v <= kFsoVolumePatch; ++v)
      if (fsoIsVolumeBound(v)) out.push_back(v);
    return out;
  }
  // Needs gtfInit first. The starter's status exists as soon as this returns, before any frame has
  // run.
  PruvTask* createStarter() {
    return gtfGetManager()->CreateTask(gtfWork(), 0, kGameStarterName, 0, 0, gameStarterTask, nullptr);
  }
  void frame() { gtfGetManager()->Run(nullptr, kPruvTaskRun); }

  qvtest::TempDataFolder data_;
  std::unique_ptr<uint8_t[]> work_;
};

TEST_F(GameBoot, BindsTheFiveArchivesAndLeavesTheAddonVolumesFreeWithoutAddons) {
  writeGameArchives();
  startFileLayer();
  ArchiveBinderStatus status;
  bindAll(status);
  EXPECT_EQ(status.failed.load(), 0);
  EXPECT_EQ(boundVolumes(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  const uint64_t sizes[] = {6, 4, 5, 5, 5};  // each archive holds its own name
  for (int32_t v = 0; v < 5; ++v) EXPECT_EQ(fsoGetFileSize(v, "/probe.txt"), sizes[v]) << v;
  EXPECT_EQ(g_fontLoads.load(), 1);
}

TEST_F(GameBoot, ListedAddonsBindToVolumesFiveOnward) {
  writeGameArchives();
  writeAddon(1);
  writeAddon(2);
  startFileLayer();
  ArchiveBinderStatus status;
  bindAll(status);
  EXPECT_EQ(status.failed.load(), 0);
  EXPECT_EQ(boundVolumes(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
  // The volume carries the name of the inner archive, not that of the add-on's folder.
  EXPECT_STREQ(fsoGetVolumeName(5), "DL01");
  EXPECT_STREQ(fsoGetVolumeName(6), "DL02");
}

TEST_F(GameBoot, AMissingArchiveStopsTheBindingAndIsNamed) {
  writeGameArchives({"GAME2"});
  startFileLayer();
  ArchiveBinderStatus status;
  bindAll(status);
  EXPECT_EQ(status.failed.load(), 1);
  EXPECT_STREQ(status.missing, "app0:/data/GAME2.CPK");
  // SYSTEM and GAME are bound before the gap is met. SOUND and MOVIE exist on disk but stay
  // unbound, and the font is not loaded either.
  EXPECT_EQ(boundVolumes(), (std::vector<int32_t>{0, 1})) << "nothing after the missing one";
  EXPECT_EQ(g_fontLoads.load(), 0);
}

TEST_F(GameBoot, KillingTheStarterMidBindWaitsUntilTheThreadHasSeenAbort) {
  writeGameArchives();
  startFileLayer();
  GameBootServices services;
  services.loadSystemFont = countFontLoad;
  services.addonListDone = listingNeverEnds;
  gameBootSetServices(&services);
  uitest::WindowSystem windows;
  ASSERT_EQ(gtfInit(), 0);
  PruvTask* starter = createStarter();
  ASSERT_NE(starter, nullptr);
  ASSERT_NE(gameStarterStatus(), nullptr);
  // The thread keeps polling, so the count may have passed 1 before it is looked at; a larger
  // count proves just as well that the wait was reached.
  ASSERT_TRUE(qvtest::eventually(g_listPolls, 1) || g_listPolls.load() > 1) << "the thread reached its wait";
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_NE(gameStarterStatus(), nullptr) << "still binding: the starter waits";

  // The thread works on the status that the starter frees, so the kill may return only after the
  // thread has ended.
  gtfGetManager()->KillTask(starter);
  EXPECT_EQ(gameStarterStatus(), nullptr) << "the status is freed once the thread let go of it";
  const int polls = g_listPolls.load();
  // A thread that was still alive would poll again within this pause and change the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(g_listPolls.load(), polls) << "the thread ended before the destruction returned";
  EXPECT_EQ(g_fontLoads.load(), 0);
  EXPECT_EQ(gameBootGetStage(), 0) << "the game did not go on";
}

TEST_F(GameBoot, WithoutItsThreadTheBootStopsWithAReasonInsteadOfWaiting) {
  writeGameArchives();
  startFileLayer();
  GameBootServices services;
  services.createThread = noThread;
  gameBootSetServices(&services);
  uitest::WindowSystem windows;
  ASSERT_EQ(gtfInit(), 0);
  // The capture has to be open before the starter is created, or a message logged during its
  // creation would be missed.
  qvtest::LogCapture log;
  ASSERT_NE(createStarter(), nullptr);
  // The limit of ten frames turns a starter that waits forever into a failed check instead of a
  // hanging test.
  for (int i = 0; i < 10 && gameStarterStatus() != nullptr; ++i) frame();
  EXPECT_EQ(gameBootGetStage(), -1);
  EXPECT_EQ(gameStarterStatus(), nullptr);
  EXPECT_TRUE(fsoGetStateFlag()) << "the file-error watcher shows the message";
  EXPECT_TRUE(log.contains("the archive thread \"EntryArchive\" cannot be started"));
}

TEST_F(GameBoot, AfterTheArchivesTheStarterEndsAndGameSystemInitializeRuns) {
  writeGameArchives();
  startFileLayer();
  uitest::WindowSystem windows;
  ASSERT_EQ(gtfInit(), 0);
  PruvTask* starter = createStarter();
  ASSERT_NE(starter, nullptr);
  // The binding runs on a real thread, so frames are spaced by a millisecond: the thread gets at
  // least two seconds in all before the test gives up.
  for (int i = 0; i < 2000 && gameStarterStatus() != nullptr; ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(gameStarterStatus(), nullptr);
  EXPECT_EQ(gameBootGetStage(), 1) << "GameSystemInitialize was created and waits for the logos";
  EXPECT_EQ(boundVolumes(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_NE(loadingWindowGet(), nullptr) << "the loading indicator's window came with the frame skeleton";
  // The loading window outlives the starter, so the test has to remove it by itself.
  loadingWindowDestroy();
}

// A fixed seed makes a run repeat: the starter's warm-up of the generator by the clock leaves it alone.
TEST_F(GameBoot, WithAFixedSeedTheStarterLeavesTheGeneratorWhereTheSeedPutIt) {
  writeGameArchives();
  startFileLayer();
  uitest::WindowSystem windows;
  ASSERT_EQ(gtfInit(), 0);
  ASSERT_TRUE(randInit(0));
  randSeed(77);
  std::vector<uint32_t> expected;
  // Records the first four numbers after seed 77. Fixing the same seed then puts the generator
  // back at that start, so a single number drawn by the starter would shift the later sequence and
  // break the comparison.
  for (int i = 0; i < 4; ++i) expected.push_back(randGet());
  randFixSeed(77);
  ASSERT_NE(createStarter(), nullptr);
  for (int i = 0; i < 2000 && gameStarterStatus() != nullptr; ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(gameStarterStatus(), nullptr);
  std::vector<uint32_t> drawn;
  for (int i = 0; i < 4; ++i) drawn.push_back(randGet());
  EXPECT_EQ(drawn, expected);
  loadingWindowDestroy();
}

}  // namespace
