// qvtool sound: lists what a sound project file holds: the cues of a sound bank, the waves of a wave
// bank, the categories and variables of the global settings.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Command.h"
#include "InputFile.h"
#include "middleware/sound/XactBankCheck.h"

namespace {

// Loads the whole file into memory, chooses one of three checkers by the first four bytes, and
// prints what that checker filled in as tab-separated records, one a line. The file's extension
// plays no part in the choice. Each branch returns 0 after its list, or passes the checker's
// reason to failWith before anything is printed, so a refused file yields no partial list.
constexpr const char* kSoundUsage = "ls FILE";

// Only PCM is shown with its bit depth: 16 bits, 2 channels and 48000 Hz give "PCM 16-bit, 2
// channels, 48000 Hz".
std::string waveFormat(const XactWaveInfo& w) {
  char text[96];
  if (w.format == XactWaveFormat::Pcm) {
    std::snprintf(text, sizeof text, "PCM %u-bit, %u channel%s, %u Hz", w.bitsPerSample, w.channels,
                  w.channels == 1 ? "" : "s", w.sampleRate);
  } else {
    std::snprintf(text, sizeof text, "%s, %u channel%s, %u Hz", xactWaveFormatName(w.format), w.channels,
                  w.channels == 1 ? "" : "s", w.sampleRate);
  }
  return text;
}

int soundRun(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "ls") return qvtool::usageError(argv[0], kSoundUsage);
  const std::string path = argv[2];
  std::vector<uint8_t> bytes;
  if (!qvtool::loadInput("sound ls", path, bytes)) return 1;
  std::string why;
  // The size test must come first, since memcmp would read past the end of a file shorter than
  // four bytes. Such a file falls through to the last message.
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "SDBK", 4) == 0) {
    XactSoundBankInfo info;
    if (!xactCheckSoundBank(bytes.data(), bytes.size(), info, why)) return qvtool::failWith("sound ls", path, why);
    for (size_t i = 0; i < info.cues.size(); ++i) std::printf("%zu\t%s\n", i, info.cues[i].c_str());
    return 0;
  }
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "WBND", 4) == 0) {
    XactWaveBankInfo info;
    if (!xactCheckWaveBank(bytes.data(), bytes.size(), bytes.size(), info, why))
      return qvtool::failWith("sound ls", path, why);
    for (size_t i = 0; i < info.waves.size(); ++i) {
      const XactWaveInfo& w = info.waves[i];
      // 72000 frames at 48000 Hz give 1.500 s. A sample rate of 0 shows as 0.000 s instead of
      // dividing by zero.
      const double seconds = w.sampleRate != 0 ? static_cast<double>(w.durationFrames) / w.sampleRate : 0.0;
      std::printf("%zu\t%s\t%.3f s (%u frames)%s%s\n", i, waveFormat(w).c_str(), seconds, w.durationFrames,
                  w.name.empty() ? "" : "\t", w.name.c_str());
    }
    return 0;
  }
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "XGSF", 4) == 0) {
    XactSettingsInfo info;
    if (!xactCheckSettings(bytes.data(), bytes.size(), info, why)) return qvtool::failWith("sound ls", path, why);
    for (size_t i = 0; i < info.categories.size(); ++i) std::printf("category\t%zu\t%s\n", i, info.categories[i].c_str());
    // variableAccess runs parallel to variables, so one index serves both. Only bit 0x04 decides
    // the word: access 0x05 prints "cue", 0x01 prints "global".
    for (size_t i = 0; i < info.variables.size(); ++i)
      std::printf("variable\t%zu\t%s\t%s\n", i, info.variables[i].c_str(),
                  (info.variableAccess[i] & 0x04) != 0 ? "cue" : "global");
    return 0;
  }
  return qvtool::failWith("sound ls", path, "not a sound bank, wave bank or global settings file");
}

}  // namespace

QVTOOL_COMMAND(sound, "sound", kSoundUsage,
               "lists the cues of a sound bank (.xsb), the waves of a wave bank (.xwb) or the categories and "
               "variables of global settings (.xgs)",
               soundRun);
