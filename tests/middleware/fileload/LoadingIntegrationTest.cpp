// A whole data folder made by the pack writer: the five game archives, an installed add-on with its
// information text, a loose file and an archive of its own, and a second add-on without a text. The
// archives are bound to their volumes and files are loaded asynchronously, the completions being
// dispatched by the per-frame update as the frame loop does.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TempDataFolder.h"
#include "middleware/addon/AddonList.h"
#include "middleware/datapath/Gdat.h"
#include "middleware/fileload/FileLoadManager.h"
#include "platform/os/Clock.h"

namespace {

using qvtest::bytesOf;

// Results by owner number, copied out of the load buffer because that buffer is handed back after
// the callback. No lock is needed: without callback flags the completions run inside fsoUpdate on
// the test's own thread.
std::map<intptr_t, std::vector<uint8_t>> gLoaded;
std::map<intptr_t, int> gCalls;

// Counts calls with a null buffer too, so a failed load shows up as one call with no data.
// Returning 1 says that the owner is done; 0 would have it called again in a later update.
int32_t keep(void* buffer, FileLoadRequest* request) {
  const intptr_t owner = fsoGetUserData(request, 0);
  ++gCalls[owner];
  if (buffer != nullptr) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    gLoaded[owner].assign(p, p + fsoGetLoadedSize(request));
  }
  return 1;
}

// Sixteen blocks used in turn, enough for the eight loads below. A seventeenth allocation would
// overwrite the first block, so more loads need a larger array.
std::vector<uint8_t> gLoadingIntegrationArena[16];
int gLoadingIntegrationArenaNext = 0;
void* loadingIntegrationAllocate(uint32_t size) {
  std::vector<uint8_t>& block = gLoadingIntegrationArena[gLoadingIntegrationArenaNext++ % 16];
  block.assign(size, 0);
  return block.data();
}
// Nothing to free, as the vectors keep their storage until the block is used again.
void loadingIntegrationRelease(void*) {}

std::vector<uint8_t> font() {
  std::vector<uint8_t> out(300000);
  // Mixes runs of 40 zeros with changing bytes in every 97. Index 39 gives 0, and index 40 gives
  // 520, stored as 8. The result depends on the index alone, so the packed and the expected copy
  // agree.
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>((i % 97) < 40 ? 0 : i * 13);
  return out;
}

TEST(LoadingIntegration, ArchivesAndAddonsLoadThroughTheFrameUpdate) {
  gLoaded.clear();
  gCalls.clear();
  qvtest::TempDataFolder data;
  ASSERT_TRUE(data.writePack("data/SYSTEM", {{"window/font.ffu", font()}, {"system.txt", bytesOf("sys")}}));
  ASSERT_TRUE(data.writePack(
      "data/GAME", {{"event/e001.bin", bytesOf("base event")}, {"event/e002.bin", bytesOf("second event")}}));
  ASSERT_TRUE(data.writePack("data/GAME2", {{"map/m01.bin", bytesOf("map")}}));
  ASSERT_TRUE(data.writePack("data/SOUND", {{"voice/v001.lip", bytesOf("lip")}}));
  ASSERT_TRUE(data.writePack("data/MOVIE", {{"movie/op.wmv", bytesOf("movie")}}));
  // Has the same path as a file in GAME, so that the load for owner 3 can show which of the two
  // wins.
  ASSERT_TRUE(data.writePack("DLC_EN/KORVALDUSTADLC01/DL01", {{"event/e001.bin", bytesOf("add-on event")}}));
  const std::vector<uint8_t> dl01Index = data.readFile("DLC_EN/KORVALDUSTADLC01/DL01.cpk");
  // The first line holds the number and the name, the lines up to the semicolon are read one by
  // one, and those after it form the description, joined with #n.
  const std::string info = "001,First add-on\r\nCostume A\r\n;\r\nNew clothes\r\nfor everyone\r\n";
  ASSERT_TRUE(data.writePack("DLC_EN/KORVALDUSTADLC01/KORVALDUSTADLC01",
                             {{"DLC001.txt", bytesOf(info)},
                              {"DL01.CPK", dl01Index},
                              {"DATABASE/ITEM.GBN", bytesOf("loose table")}}));
  ASSERT_TRUE(
      data.writePack("DLC_EN/KORVALDUSTADLC02/KORVALDUSTADLC02", {{"DATABASE/SKILL.GBN", bytesOf("x")}}));

  // The packs have to be on disk by now, because the add-on checks below follow gdatInit directly,
  // without running a frame.
  ASSERT_TRUE(gdatMountCacheInit());
  ASSERT_TRUE(fsoInit(nullptr, 0));
  ASSERT_TRUE(fsoSetAddonLabel("KORVALDUSTADLC00", kFsoVolumeAddonFirst, kFsoVolumeAddonLast));
  auto work = std::make_unique<uint8_t[]>(gdatGetWorkSize());
  ASSERT_TRUE(gdatInit(work.get(), gdatGetWorkSize(), "TITLE", nullptr, nullptr, ""));

  // The listing read add-on 1's text and registered its files; add-on 2 has no text.
  EXPECT_TRUE(addonIsInfoUsable(1));
  EXPECT_STREQ(addonGetName(1), "First add-on");
  EXPECT_STREQ(addonGetLine(1, 0), "Costume A");
  EXPECT_STREQ(addonGetDescription(1), "New clothes#nfor everyone");
  EXPECT_TRUE(addonHasArchives(1));
  EXPECT_NE(gdatFindPath("/database/item.gbn"), nullptr);
  EXPECT_TRUE(addonIsMounted(2));
  EXPECT_FALSE(addonIsInfoUsable(2));
  EXPECT_EQ(gdatFindPath("/DATABASE/SKILL.GBN"), nullptr);
  EXPECT_FALSE(addonIsMounted(3));

  const char* archives[] = {"SYSTEM", "GAME", "GAME2", "SOUND", "MOVIE"};
  // The index doubles as the volume number, so the names must stay in the order of the volume
  // constants.
  for (int32_t v = 0; v < 5; ++v)
    ASSERT_TRUE(fsoBindArchive(v, ("app0:/data/" + std::string(archives[v]) + ".CPK").c_str(), 0, 0, 0)) << v;
  ASSERT_TRUE(fsoBindArchive(kFsoVolumeAddonFirst, "addcont0:KORVALDUSTADLC01/DL01.CPK", 0, 0, 0));

  struct Load {
    intptr_t owner;
    int32_t archive;
    const char* path;
    std::vector<uint8_t> expected;
  };
  // Owner 3 must get the add-on's file, while owner 4 still gets the one from GAME. Owner 8 asks
  // GAME for a file that only the add-on's own pack holds, which works because its path was
  // registered.
  const std::vector<Load> loads = {
      {1, kFsoVolumeSystem, "/window/font.ffu", font()},
      {2, kFsoVolumeSystem, "/system.txt", bytesOf("sys")},
      {3, kFsoVolumeGame, "/event/e001.bin", bytesOf("add-on event")},
      {4, kFsoVolumeGame, "/event/e002.bin", bytesOf("second event")},
      {5, kFsoVolumeGame2, "/map/m01.bin", bytesOf("map")},
      {6, kFsoVolumeSound, "/voice/v001.lip", bytesOf("lip")},
      {7, kFsoVolumeMovie, "/movie/op.wmv", bytesOf("movie")},
      {8, kFsoVolumeGame, "/DATABASE/ITEM.GBN", bytesOf("loose table")},
  };
  for (const Load& l : loads) {
    FileLoadParams p;
    p.user[0] = l.owner;
    p.callback = keep;
    ASSERT_TRUE(fsoLoadWithAllocator(nullptr, l.archive, l.path, loadingIntegrationAllocate, loadingIntegrationRelease, &p, kFsoDefaultPriority))
        << l.path;
  }
  // After 30 seconds the loop gives up, and the busy check after it reports the stall.
  const uint64_t limit = platform::os::monotonicMicros() + 30000000;
  while (fsoIsBusy() && platform::os::monotonicMicros() < limit) {
    fsoUpdate();
    platform::os::sleepMicros(1000);
  }
  EXPECT_FALSE(fsoIsBusy());
  for (const Load& l : loads) {
    // An owner that was never called reads as 0 calls and empty data here, so a lost completion
    // fails the comparison.
    EXPECT_EQ(gCalls[l.owner], 1) << l.path;
    EXPECT_TRUE(gLoaded[l.owner] == l.expected) << l.path;
  }
  // A read error would have set this flag.
  EXPECT_FALSE(fsoGetStateFlag());

  EXPECT_EQ(gdatTerm(), work.get());
  gdatMountCacheTerm();
  EXPECT_TRUE(fsoTerm());
}

}  // namespace
