// The script loader on the real file load manager: a script and a container read from a pack
// archive written by the project's writer, their threads run by the work frame, a release while the
// read is still queued, and the pool's shutdown.

#include <gtest/gtest.h>

#include "../ScriptFixture.h"
#include "Cl3Writer.h"
#include "TempDataFolder.h"
#include "middleware/cl3/Cl3Upload.h"
#include "middleware/fileload/FileLoadManager.h"
#include "platform/os/Clock.h"
#include "runtime/memory/MlMemory.h"
#include "script/loader/Stcm2Cl3.h"
#include "script/loader/Stcm2Loader.h"
#include "script/work/JsSchedule.h"
#include "script/work/JsSystem.h"

namespace {

// Each turn of the thread adds one to ticks and yields, so ticks equals the number of frames run.
const char* kScript = R"(
.export main main
.export ticks ticks
.data ticks int = 0
main:
    addto ticks, 1
    yield
    jump @main
)";

// Polls until each slot has settled, or gives up after 20 seconds. The file manager is updated
// before the loader collects, so a read that ends in this round can be picked up in the same
// round. Settled doesn't mean loaded, so callers still check the state.
bool settleAll(std::initializer_list<Stcm2LoaderSlot*> slots) {
  const uint64_t limit = platform::os::monotonicMicros() + 20000000;
  while (platform::os::monotonicMicros() < limit) {
    fsoUpdate();
    stcm2LoaderCollect();
    bool all = true;
    for (Stcm2LoaderSlot* s : slots) all = all && stcm2LoaderIsSettled(s);
    if (all) return true;
    platform::os::sleepMicros(1000);
  }
  return false;
}

TEST(LoaderIntegration, ScriptsAndContainersLoadFromTheArchivesAndRun) {
  qvtest::TempDataFolder data;
  const std::vector<uint8_t> script = qvtest::assembleScript(kScript);
  qvtools::Cl3Document d;
  d.members.push_back({"event/e01.stcm2", 0, script, {}, {}});
  ASSERT_TRUE(data.writePack("data/GAME", {{"script/plain.stcm2", script}, {"event/e01.CL3", qvtools::writeCl3(d)}}));
  ASSERT_EQ(mlMemory::Setup(1 << 20, 256, 16 << 20, 256), 0);
  // Set up from the bottom: memory, file manager, archive, work system, loader. The end of the
  // test takes them down in the opposite order.
  ASSERT_TRUE(fsoInit(nullptr, 0));
  ASSERT_TRUE(fsoBindArchive(kFsoVolumeGame, "app0:/data/GAME.CPK", 0, 0, 0));
  JsInitConfig config;
  config.workCount = 16;
  config.subWorkCount = 32;
  ASSERT_TRUE(JS_Init(config));
  ASSERT_TRUE(stcm2LoaderInit(4, 0, 0, 1));
  stcm2RegisterCl3Handler();

  Stcm2LoaderSlot* plain = stcm2LoaderLoad(kFsoVolumeGame, "script/plain.stcm2", kFsoDefaultPriority, 0);
  Stcm2LoaderSlot* packed = stcm2LoaderLoad(kFsoVolumeGame, "event/e01.CL3", kFsoDefaultPriority, 0);
  // The same path as plain, but with a slot of its own: releasing it must leave plain loading, and
  // the active count ends at 2.
  Stcm2LoaderSlot* dropped = stcm2LoaderLoad(kFsoVolumeGame, "script/plain.stcm2", kFsoDefaultPriority, 0);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(packed, nullptr);
  ASSERT_NE(dropped, nullptr);
  // A path that isn't in the archive is refused at once, without a slot to wait for.
  EXPECT_EQ(stcm2LoaderLoad(kFsoVolumeGame, "script/none.stcm2", kFsoDefaultPriority, 0), nullptr);
  stcm2LoaderRelease(dropped);  // queued still: the manager ends it at once
  ASSERT_TRUE(settleAll({plain, packed}));
  EXPECT_EQ(stcm2LoaderGetState(plain), 1);
  EXPECT_EQ(stcm2LoaderGetState(packed), 1);
  EXPECT_EQ(stcm2LoaderGetActiveCount(), 2);

  ASSERT_GT(stcm2LoaderStartThread(plain, "main", 1), 0);
  ASSERT_GT(stcm2LoaderStartThread(packed, "main", 1), 0);
  for (int i = 0; i < 4; ++i) JS_FrameBegin(1);
  // Both scripts come from the same bytes. Four frames give 4 in each, not 8 in one, so each load
  // counts in its own copy of ticks.
  int32_t ticks = 0;
  std::memcpy(&ticks, stcm2LoaderFindGlobal(packed, "ticks"), 4);
  EXPECT_EQ(ticks, 4);
  std::memcpy(&ticks, stcm2LoaderFindGlobal(plain, "ticks"), 4);
  EXPECT_EQ(ticks, 4);

  // plain and packed are still loaded here, so shutting the pool down has to release them,
  // including the script inside the container.
  stcm2LoaderTerm();
  EXPECT_EQ(stcm2Cl3ScriptCount(), 0);
  JS_Term();
  cl3UploadRegisterHandler(kCl3TypeScript, nullptr);
  stcm2LoaderSetCl3(nullptr);
  fsoTerm();
  mlMemory::Release();
}

}  // namespace
