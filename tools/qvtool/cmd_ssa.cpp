// qvtool ssa: prints a sprite animation's parts, frames, loop range and user keys; writes the project's
// example; draws one frame through the engine. Drawing needs the display and GPU libraries, which
// qvtool itself never loads: `render` hands its arguments to the helper program qvtool-render that
// lies beside qvtool, which replaces this process. The output format of `info` is fixed, one record
// a line:
//   frames LAST fps FPS scale SCALE parts COUNT
//   loop START END                 (or: loop none)
//   stopped at part P, chunk "TAG" at byte O: REASON     (a chunk that could not be read ended the parse)
//   stopped at the end of the data after part P        (the data ran out before the header's parts)
//   part INDEX "NAME" type=T id=I parent=P texture=X blend=B children=C tracks=TAG:KEYS,...
//   part INDEX not read             (parts after the stop, which the program keeps empty)
//   ukey PART FRAME NUMBER "TEXT"   (user keys of every part, in order)

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "Command.h"
#include "InputFile.h"
#include "PrintableText.h"
#include "SsaWriter.h"
#include "anim2d/ssa/SsaData.h"
#include "anim2d/ssa/SsaSystem.h"
#include "platform/os/Process.h"

namespace {

constexpr const char* kUsage =
    "info FILE | render FILE FRAME OUT.png [--texture TID]... | example OUT.ssa [OUT.tid]";

int info(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!qvtool::loadInput("ssa info", path, bytes)) return qvtool::kExitFailed;
  if (bytes.size() > UINT32_MAX) return qvtool::failWith("ssa info", path, "larger than an animation can be");
  SsaSystemConfig config;
  ssaSystemConfigInit(&config);
  ssaSystemInit(&config);
  qvtool::ReasonCapture reason;
  int32_t status = 0;
  SsaParseEnd end;
  SsaAnimData* data = ssaDataCreate(bytes.data(), static_cast<uint32_t>(bytes.size()), &status, &end);
  if (data == nullptr) {
    ssaSystemTerm();
    const std::string why = !reason.reason().empty() ? reason.reason()
                            : status == kSsaStatusValid ? "ssa: the chunks are damaged"
                                                        : "ssa: not an animation";
    return qvtool::failWith("ssa info", path, why);
  }
  std::printf("frames %u fps %u scale %d parts %u\n", data->frameCount, data->fps, data->scale, data->partCount);
  if (data->loopEnd != data->loopStart)
    std::printf("loop %d %d\n", data->loopStart, data->loopEnd);
  else
    std::printf("loop none\n");
  if (end.stopped) {
    std::printf("stopped at part %d, chunk \"%s\" at byte %u: %s\n", end.part, qvtool::printable(end.tag).c_str(),
                end.offset, end.reason);
  } else if (end.partsRead < data->partCount) {
    std::printf("stopped at the end of the data after part %u\n", end.partsRead - 1);
  }
  // Parts after the stop hold only zeros: they were never read.
  const uint32_t read = end.stopped ? static_cast<uint32_t>(end.part) + 1 : end.partsRead;
  for (uint32_t i = 0; i < data->partCount; ++i) {
    if (i >= read) {
      std::printf("part %u not read\n", i);
      continue;
    }
    const SsaPart& p = data->parts[i];
    std::string tracks;
    for (int32_t t = 0; t < kSsaTrackCount; ++t) {
      if (p.tracks[t].count <= 0) continue;
      tracks += (tracks.empty() ? "" : ",") + std::string(ssaTrackTag(t)) + ":" + std::to_string(p.tracks[t].count);
    }
    std::printf("part %u \"%s\" type=%d id=%d parent=%d texture=%d blend=%d children=%d tracks=%s\n", i,
                qvtool::printable(p.name).c_str(), p.type, p.id, p.parentId, p.texture, p.blendType, p.childCount,
                tracks.empty() ? "-" : tracks.c_str());
  }
  for (uint32_t i = 0; i < data->partCount; ++i) {
    const SsaTrack& t = data->parts[i].tracks[kSsaUdat];
    for (int32_t k = 0; k < t.count; ++k) {
      const SsaUserKey& key = ssaUserKeys(t)[k];
      std::printf("ukey %u %d %d \"%s\"\n", i, key.frame, key.number, qvtool::printable(key.text).c_str());
    }
  }
  ssaDataRelease(data);
  ssaSystemTerm();
  return qvtool::kExitDone;
}

int example(int argc, char** argv) {
  if (argc != 3 && argc != 4) return qvtool::usageError(argv[0], kUsage);
  if (!qvtools::writeFile(argv[2], qvtools::writeSsa(qvtools::ssaExampleAnimation()))) return qvtool::kExitFailed;
  if (argc == 4 && !qvtools::writeFile(argv[3], qvtools::ssaExampleTexture())) return qvtool::kExitFailed;
  return qvtool::kExitDone;
}

int render(int argc, char** argv) {
  if (argc < 5) return qvtool::usageError(argv[0], kUsage);
  int32_t frame = 0;
  const std::string frameText = argv[3];
  const auto parsed = std::from_chars(frameText.data(), frameText.data() + frameText.size(), frame);
  if (parsed.ec != std::errc() || parsed.ptr != frameText.data() + frameText.size() || frame < 0)
    return qvtool::usageError(argv[0], kUsage);
  for (int i = 5; i < argc; i += 2) {
    if (std::string(argv[i]) != "--texture" || i + 1 >= argc) return qvtool::usageError(argv[0], kUsage);
  }
  // qvtool-render [--pack BASE.cpk] FILE FRAME OUT.png [--texture TID]...
  std::vector<std::string> args = {"qvtool-render"};
  if (!qvtool::inputPackIndex().empty()) {
    args.push_back("--pack");
    args.push_back(qvtool::inputPackIndex());
  }
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  std::vector<char*> list;
  for (std::string& a : args) list.push_back(a.data());
  list.push_back(nullptr);
  std::fflush(stdout);
  platform::os::processExecSibling("qvtool-render", list.data());
  std::fprintf(stderr, "qvtool ssa render: the helper qvtool-render cannot be run (it belongs beside qvtool)\n");
  return qvtool::kExitFailed;
}

int run(int argc, char** argv) {
  if (argc < 3) return qvtool::usageError(argv[0], kUsage);
  const std::string action = argv[1];
  if (action == "info" && argc == 3) return info(argv[2]);
  if (action == "example") return example(argc, argv);
  if (action == "render") return render(argc, argv);
  return qvtool::usageError(argv[0], kUsage);
}

}  // namespace

QVTOOL_COMMAND(ssa, "ssa", kUsage,
               "prints a sprite animation's parts, frames, loop range and user keys; draws one frame as PNG\n"
               "(through the engine's GPU path, by the helper qvtool-render); writes the example animation",
               run);
