// qvtool movie info: what a movie file holds, read by the program's own demultiplexer: its streams
// with their codecs, sizes and counts, the size, the duration and the frame rate.

#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "InputFile.h"
#include "PrintableText.h"
#include "platform/movie/Asf.h"

namespace {

// Runs asfInspect over the whole file and prints what it gathered: file-wide values first, then
// one line for each stream, joining the header's description with the statistics kept under the
// same stream number. Damage is judged last, so a file that is readable but incomplete still gets
// its full listing before the command reports failure. The text in why comes from asfInspect and
// is used both when it fails outright and for the later damage reports.
constexpr const char* kUsage = "info FILE";

using platform::movie::AsfFileInfo;
using platform::movie::AsfStreamInfo;
using platform::movie::AsfStreamKind;
using platform::movie::AsfStreamStats;

// The cast comes before the division, so the fraction survives for the three decimals printed.
double seconds(int64_t units) { return static_cast<double>(units) / platform::movie::kMovieUnitsPerSecond; }

int run(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "info") return qvtool::usageError(argv[0], kUsage);
  const std::string path = argv[2];
  std::vector<uint8_t> bytes;
  if (!qvtool::loadInput("movie info", path, bytes)) return qvtool::kExitFailed;
  AsfFileInfo info;
  std::string why;
  if (!platform::movie::asfInspect(bytes.data(), bytes.size(), info, why))
    return qvtool::failWith("movie info", path, why);
  const auto& h = info.header;
  std::printf("size: %zu bytes\n", bytes.size());
  std::printf("duration: %.3f s\n", seconds(h.duration()));
  const double fps = info.frameRate();
  // A rate of zero or less is treated as unknown and shown as a dash.
  if (fps > 0)
    std::printf("frame rate: %.3f fps\n", fps);
  else
    std::printf("frame rate: -\n");
  // The casts match %llu exactly, since printf does not convert its arguments to the type the
  // format names.
  std::printf("packets: %llu of %u bytes (preroll %llu ms)\n", static_cast<unsigned long long>(info.packetsRead),
              h.packetSize, static_cast<unsigned long long>(h.prerollMs));
  std::printf("index: %s\n", info.hasIndex ? "yes" : "no");
  if (!h.title.empty()) std::printf("title: \"%s\"\n", qvtool::printable(h.title).c_str());
  for (const AsfStreamInfo& s : h.streams) {
    // A stream without an entry in info.stats keeps these default values, and is still listed. The
    // search does not stop at a match, so the last entry with the number would win.
    AsfStreamStats stats;
    for (const auto& [number, st] : info.stats)
      if (number == s.number) stats = st;
    std::printf("stream %u: %s %s", s.number, platform::movie::asfStreamKindName(s.kind),
                platform::movie::asfCodecName(s).c_str());
    if (s.kind == AsfStreamKind::Video) {
      std::printf(" %ux%u, %u frames (%u key)", s.width, s.height, stats.objects, stats.keyFrames);
    } else if (s.kind == AsfStreamKind::Audio) {
      // Bytes a second become kilobits in whole numbers: 16000 * 8 / 1000 gives 128. Multiplying
      // first matters, as 1999 gives 15 this way but 8 if divided first.
      std::printf(", %u channel%s, %u Hz, %u kbit/s, %u objects", s.type.audio.channels,
                  s.type.audio.channels == 1 ? "" : "s", s.type.audio.samplesPerSec,
                  s.type.audio.avgBytesPerSec * 8 / 1000, stats.objects);
    } else {
      std::printf(", %u objects", stats.objects);
    }
    std::printf(", largest %u bytes", stats.largest);
    if (!s.name.empty()) std::printf(", named \"%s\"", qvtool::printable(s.name).c_str());
    if (s.encrypted) std::printf(", encrypted");
    std::printf("\n");
  }
  // Missing packets end the command here, so the damage line below is not printed for such a file
  // even if it also has bad packets.
  if (info.missingPackets > 0) return qvtool::failWith("movie info", path, why);
  if (info.badPackets > 0 || info.droppedObjects > 0) {
    std::printf("damaged: %llu packet%s, %u object%s lost\n", static_cast<unsigned long long>(info.badPackets),
                info.badPackets == 1 ? "" : "s", info.droppedObjects, info.droppedObjects == 1 ? "" : "s");
    // Lost objects can be counted without any text in why, hence the fallback message.
    return qvtool::failWith("movie info", path, why.empty() ? "objects of the streams are lost" : why);
  }
  return qvtool::kExitDone;
}

}  // namespace

QVTOOL_COMMAND(movie, "movie", kUsage,
               "lists a movie's streams (codec, picture size, sound format, counts), its size, duration and\n"
               "frame rate, and whether any of its data is damaged",
               run);
