// qvtool cwd: prints a CWD work file's canvas, entries with the key count of each track, and
// resources, after the engine's own checks. The output format is fixed, one record a line:
//   canvas WIDTH HEIGHT entries N keys K resources R
//   entry INDEX "NAME" kind=K flags=0xF priority=P layer=L tracks=T:KEYS,...   (track 8: events)
//   resource INDEX "PATH" keep=K

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Command.h"
#include "InputFile.h"
#include "PrintableText.h"
#include "script/cwd/CwdFile.h"

namespace {

constexpr const char* kUsage = "info FILE";

int info(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!qvtool::loadInput("cwd info", path, bytes)) return qvtool::kExitFailed;
  CwdFile file;
  if (const char* why = cwdCheck(bytes.data(), bytes.size(), &file)) return qvtool::failWith("cwd info", path, why);
  std::printf("canvas %g %g entries %u keys %u resources %u\n", static_cast<double>(file.width),
              static_cast<double>(file.height), file.entryCount, file.keyCount, file.resourceCount);
  for (uint32_t n = 0; n < file.entryCount; ++n) {
    CwdEntry entry;
    cwdReadEntry(file, static_cast<int32_t>(n), &entry);
    std::string tracks;
    for (int32_t t = 0; t < kCwdTrackCount; ++t) {
      const int32_t keys = cwdTrackKeyCount(file, entry.firstKey[t]);
      if (keys == 0) continue;
      tracks += (tracks.empty() ? "" : ",") + std::to_string(t) + ":" + std::to_string(keys);
    }
    // Kind, priority and layer are unsigned words in the file.
    std::printf("entry %u \"%s\" kind=%u flags=0x%x priority=%u layer=%u tracks=%s\n", n,
                qvtool::printable(entry.name, kCwdNameSize).c_str(), static_cast<uint32_t>(entry.kind), entry.flags,
                static_cast<uint32_t>(entry.priority), static_cast<uint32_t>(entry.layer),
                tracks.empty() ? "-" : tracks.c_str());
  }
  for (uint32_t n = 0; n < file.resourceCount; ++n) {
    const uint8_t* record = cwdResource(file, static_cast<int32_t>(n));
    uint32_t keep;
    std::memcpy(&keep, record + 580, 4);
    std::printf("resource %u \"%s\" keep=%u\n", n,
                qvtool::printable(reinterpret_cast<const char*>(record + kCwdResourceNameAt), kCwdResourceNameSize).c_str(), keep);
  }
  return qvtool::kExitDone;
}

int run(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "info") == 0) return info(argv[2]);
  return qvtool::usageError(argv[0], kUsage);
}

}  // namespace

QVTOOL_COMMAND(cwd, "cwd", kUsage, "prints a CWD work file's canvas, entries with their tracks' key counts, and resources",
               run);
