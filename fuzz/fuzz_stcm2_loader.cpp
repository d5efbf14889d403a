// Feeds arbitrary bytes to the script loader as a file it read (an image or a CL3 container as it
// stands; otherwise, after an odd first byte, the rest as the one member of a container written
// around it), runs the threads of every code export of whatever script it set up for a few work
// frames, and releases the slot, so the sanitizers see the set-up, the container upload of scripts
// and the unload.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Cl3Writer.h"
#include "base/Log.h"
#include "runtime/memory/MlMemory.h"
#include "script/host/ScriptHost.h"
#include "script/loader/Stcm2Cl3.h"
#include "script/loader/Stcm2Loader.h"
#include "script/vm/Stcm2Image.h"
#include "script/work/JsSchedule.h"
#include "script/work/JsSystem.h"

namespace {

void quiet(qv::LogLevel, const char*, void*) {}

bool setUp() {
  if (mlMemory::Setup(4 << 20, 256, 32 << 20, 256) != 0) return false;
  JsInitConfig config;
  config.workCount = 16;
  config.subWorkCount = 64;
  config.priorityCount = 64;
  if (!JS_Init(config) || !stcm2LoaderInit(4, 0, 0, 1)) return false;
  stcm2RegisterCl3Handler();
  stcm2HostGetVm(stcm2HostGet())->stepLimit = 4000;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(quiet, nullptr);
  static const bool ready = setUp();
  if (!ready) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  // An odd first byte wraps the rest in a container; an image or a container is used as it stands.
  const bool whole = (size >= 3 && std::memcmp(data, "CL3", 3) == 0) || (size >= 5 && std::memcmp(data, "STCM2", 5) == 0);
  if (size > 0 && (data[0] & 1) != 0 && !whole) {
    qvtools::Cl3Document d;
    d.members.push_back({"fuzz/main.stcm2", 0, std::vector<uint8_t>(data + 1, data + size), {{0, 0}}, {}});
    bytes = qvtools::writeCl3(d);
  }
  Stcm2LoaderSlot* slot = stcm2LoaderLoadFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
  stcm2LoaderCollect();
  if (slot == nullptr) return 0;
  if (Stcm2Image* image = stcm2LoaderGetImage(slot)) {
    for (int32_t n = 0, started = 0; n < image->exportCount() && started < 3; ++n) {
      if (!image->isCodeEntry(n)) continue;
      stcm2LoaderStartThread(slot, image->exportName(n), n * 5);
      ++started;
    }
    for (int frame = 0; frame < 4; ++frame) JS_FrameBegin(1 + (frame == 1));
  }
  stcm2LoaderRelease(slot);
  stcm2LoaderCollect();
  return 0;
}
