// Checks a CWD file and, when it is accepted, plays every entry of it as works through many frames:
// the keyframe player walks the key lists and runs the event handlers on the payloads, so the
// sanitizers see any read outside the file and a walk that does not end shows as a timeout. Inputs
// that do not start with "CWD" patch a writer-made scene (two bytes of position, one of value per
// patch).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "CwdWriter.h"
#include "base/Log.h"
#include "script/cwd/CwdPlayer.h"
#include "script/cwd/CwdSteps.h"
#include "script/work/JsJointRun.h"
#include "script/work/JsSystem.h"

namespace {

void quiet(qv::LogLevel, const char*, void*) {}

std::vector<uint8_t> base() {
  static const std::vector<uint8_t> bytes = [] {
    qvtools::CwdDocument d;
    qvtools::CwdWriterEntry e;
    e.name = "node";
    e.flags = 1 | 8;
    e.tracks[0] = {{0, {0, 0, 0}, 0}, {5, {1, 2, 3}, 1}, {9, {4, 5, 6}, 2}};
    e.tracks[4] = {{0, {1, 0, 0}, 0}, {8, {0, 0, 0}, 0}};
    e.events.push_back({2, 2, qvtools::CwdEventArgs{}.i32(0, 0).i32(4, 1).i32(8, 0).i32(12, 1).i32(16, 2)});
    e.events.push_back({3, 14, qvtools::CwdEventArgs{}.i32(4, 1).i32(8, 3).i32(12, 1).i32(16, 4)});
    e.events.push_back({4, 1, qvtools::CwdEventArgs{}.i32(64, 1).i32(68, 0x7f)});
    e.events.push_back({6, 13, qvtools::CwdEventArgs{}.i32(0, 3).size(40)});
    d.entries.push_back(e);
    qvtools::CwdWriterEntry v;
    v.name = "view";
    v.kind = 3;
    v.tracks[0] = {{0, {0.5f, 0.5f, 0}, 0}};
    d.entries.push_back(v);
    d.resources.push_back({"a/b.mgp2", 1});
    return qvtools::writeCwd(d);
  }();
  return bytes;
}

bool setUp() {
  qv::logSetSink(quiet, nullptr);
  JS_SetExtensionHooks(cwdExtensionHooks());
  JS_SetJointRunThreads(false);
  JsInitConfig config;
  config.workCount = 32;
  config.subWorkCount = 256;
  return JS_Init(config);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = setUp();
  if (!ready) return 0;
  std::vector<uint8_t> bytes;
  if (size >= 3 && std::memcmp(data, "CWD", 3) == 0) {
    bytes.assign(data, data + size);
  } else {
    bytes = base();
    for (size_t i = 0; i + 3 <= size; i += 3) bytes[(data[i] | data[i + 1] << 8) % bytes.size()] = data[i + 2];
  }
  CwFileWork fw;
  if (!cwpFileWorkInit(0, JS_CwpHandlers(), &fw, bytes.data(), static_cast<uint32_t>(bytes.size()), 11, nullptr))
    return 0;
  for (uint32_t e = 0; e < fw.file.entryCount && e < 64; ++e) {
    CwdPlayer p;
    cwpPlayerInit(&p, &fw, static_cast<int32_t>(e));
    float out[kCwdOutputFloats];
    for (int i = 0; i < 40; ++i) cwpPlayerStep(&p, out, -1, 0.75f, 1, i % 3 == 0 ? 0 : (i % 3 == 1 ? 2 : 3));
  }
  cwpSpawn(0, &fw, 11, nullptr, nullptr, nullptr, -1);
  for (int frame = 0; frame < 30; ++frame)
    for (int32_t n = 0; n < JS_GetWorkCount(); ++n)
      if (JS_WorkIsLive(n) && JS_WorkGetOwnerKey(n) == 11) JS_WorkUpdate(n);
  JS_WorkKillByOwner(11);
  return 0;
}
