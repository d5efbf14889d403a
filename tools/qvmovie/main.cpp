// qvmovie: writes test movies (ASF with WMV video of a numbered test pattern and WMA sound of a tone)
// for fixtures, and the sample data's painted movies as C++ source at build time. Kept apart from
// qvtool so that qvtool loads no codec library.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/movie/MovieEncoder.h"
#include "platform/os/File.h"
#include "SampleMovieSpec.h"

namespace {

// Exit codes: 1 means a movie could not be encoded or a file not written, 2 means the command line
// was wrong.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// The caller picks the stream: help that was asked for goes to stdout, a reminder after a wrong
// command to stderr.
void usage(std::FILE* out) {
  std::fprintf(out,
               "usage: qvmovie write OUT [options]      writes a test movie\n"
               "       qvmovie sample-cpp OUT.cpp        writes the sample data's movies as C++ source\n"
               "options of write:\n"
               "  --size WxH        picture size (even, 16 .. 4096; default 160x96)\n"
               "  --frames N        frames (1 .. 4096; default 30)\n"
               "  --fps N           frames per second (default 30)\n"
               "  --key N           frames between key frames (default 15)\n"
               "  --quality Q       quantiser, 2 best .. 31 worst (default 4)\n"
               "  --wmv1            WMV1 video instead of WMV2\n"
               "  --wma1            WMA1 sound instead of WMA2\n"
               "  --no-audio        no sound stream\n"
               "  --no-video        no video stream\n"
               "  --rate HZ         sample rate (default 22050)\n"
               "  --channels N      1 or 2 (default 2)\n"
               "  --tone HZ         tone frequency (default 440)\n"
               "  --title TEXT      title in the header\n"
               "Each frame shows its number in the top half as 16 black or white cells; the bottom half is\n"
               "red, green and blue bars.\n");
}

// Accepts a decimal number only if it uses up the whole text, so "12x" and an empty string fail.
// strtol returns its extreme values on overflow, and the range test rejects those too. On failure
// the output is left unchanged.
bool parseInt(const char* text, int32_t& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < -1000000 || v > 1000000) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// Reports a failure itself, so callers only need to turn the result into an exit code.
bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (!platform::os::writeWholeFileAtomic(path, bytes.data(), bytes.size())) {
    std::fprintf(stderr, "qvmovie: %s: cannot be written\n", path.c_str());
    return false;
  }
  return true;
}

// Appends the bytes as the body of a C++ array, 24 to a line.
void appendBytes(std::string& text, const std::vector<uint8_t>& bytes) {
  // The longest text is "255," with its terminator, 5 characters.
  char number[8];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(number, sizeof number, "%u,", bytes[i]);
    text += number;
    if (i % 24 == 23) text += '\n';
  }
  text += '\n';
}

// Collects the whole source in memory and writes it in one go at the end, so a movie that fails to
// encode returns before the output file is touched.
int writeCpp(const std::string& path) {
  std::string why;
  std::string text =
      "// Written by qvmovie sample-cpp at build time: the sample data's movies.\n"
      "#include <cstddef>\n#include <cstdint>\n\n";
  // The opening and the event movie, each an array with its size.
  const struct {
    // Used as the array's identifier in the generated source; the size constant adds "Size" to it.
    const char* name;
    platform::movie::TestMovieSpec spec;
  } kMovies[] = {{"kQvSampleMovie", qvtools::sampleMovieSpec()}, {"kQvSampleEventMovie", qvtools::sampleEventMovieSpec()}};
  for (const auto& m : kMovies) {
    std::vector<uint8_t> movie;
    if (!platform::movie::encodeTestMovie(m.spec, movie, why)) {
      std::fprintf(stderr, "qvmovie: %s cannot be made: %s\n", m.spec.title.c_str(), why.c_str());
      return kFailed;
    }
    const std::string name = m.name;
    // The extern declarations are needed: a const at namespace scope has internal linkage in C++,
    // and without them other source files could not link to the array.
    text += "extern const uint8_t " + name + "[];\nextern const size_t " + name + "Size;\nconst uint8_t " + name + "[] = {\n";
    appendBytes(text, movie);
    text += "};\nconst size_t " + name + "Size = " + std::to_string(movie.size()) + ";\n";
  }
  // The start-up logos, one after another in one array, with their sizes.
  std::string sizes;
  text += "extern const uint8_t kQvSampleLogos[];\nextern const size_t kQvSampleLogoSizes[];\nconst uint8_t kQvSampleLogos[] = {\n";
  for (int n = 0; n < qvtools::kSampleLogoCount; ++n) {
    std::vector<uint8_t> logo;
    if (!platform::movie::encodeTestMovie(qvtools::sampleLogoSpec(n), logo, why)) {
      std::fprintf(stderr, "qvmovie: sample logo %d cannot be made: %s\n", n, why.c_str());
      return kFailed;
    }
    // Logos are joined without separators, so a reader finds one by adding up the sizes before it.
    // With sizes 100 and 250 the third logo starts at 350.
    appendBytes(text, logo);
    // The comma left after the last size is allowed in an initialiser list.
    sizes += std::to_string(logo.size()) + ",";
  }
  text += "};\nconst size_t kQvSampleLogoSizes[] = {" + sizes + "};\n";
  return write(path, std::vector<uint8_t>(text.begin(), text.end())) ? kDone : kFailed;
}

// Options start at argv[3], after the command and the output path. They are applied from left to
// right, so a repeated option overrides the earlier one.
int writeMovie(int argc, char** argv) {
  platform::movie::TestMovieSpec spec;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    // Takes the argument after the option and moves i past it, so the loop does not read the value
    // as an option. It prints its own message, and callers just return kUsage.
    auto value = [&](int32_t& out) {
      if (!hasValue || !parseInt(argv[++i], out)) {
        std::fprintf(stderr, "qvmovie: %s needs a number\n", a.c_str());
        return false;
      }
      return true;
    };
    // The lambda fills an int32_t, so the tone passes through this local on its way to toneHz.
    int32_t tone = 0;
    if (a == "--size") {
      // Testing hasValue first keeps sscanf from being given the null pointer that ends argv. Both
      // numbers must be read: "160" alone is refused.
      if (!hasValue || std::sscanf(argv[++i], "%dx%d", &spec.width, &spec.height) != 2) {
        std::fprintf(stderr, "qvmovie: --size needs WxH\n");
        return kUsage;
      }
    } else if (a == "--frames") {
      if (!value(spec.frames)) return kUsage;
    } else if (a == "--fps") {
      if (!value(spec.fps)) return kUsage;
    } else if (a == "--key") {
      if (!value(spec.keyInterval)) return kUsage;
    } else if (a == "--quality") {
      if (!value(spec.quality)) return kUsage;
    } else if (a == "--rate") {
      if (!value(spec.sampleRate)) return kUsage;
    } else if (a == "--channels") {
      if (!value(spec.channels)) return kUsage;
    } else if (a == "--tone") {
      if (!value(tone)) return kUsage;
      spec.toneHz = tone;
    } else if (a == "--title" && hasValue) {
      // Unlike the numeric options, a --title without text fails the condition above and is
      // reported as an unknown option.
      spec.title = argv[++i];
    } else if (a == "--wmv1") {
      spec.videoCodec = platform::movie::TestVideoCodec::Wmv1;
    } else if (a == "--wma1") {
      spec.audioCodec = platform::movie::TestAudioCodec::Wma1;
    } else if (a == "--no-audio") {
      spec.audio = false;
    } else if (a == "--no-video") {
      spec.video = false;
    } else {
      std::fprintf(stderr, "qvmovie: unknown option '%s' (see qvmovie --help)\n", a.c_str());
      return kUsage;
    }
  }
  std::vector<uint8_t> movie;
  std::string why;
  // If the encoder refuses the settings, its reason is printed and nothing is written.
  if (!platform::movie::encodeTestMovie(spec, movie, why)) {
    std::fprintf(stderr, "qvmovie: %s: %s\n", argv[2], why.c_str());
    return kFailed;
  }
  if (!write(argv[2], movie)) return kFailed;
  // Printed only after the file has been written, from the settings as requested.
  std::printf("%s: %zu bytes, %dx%d, %d frames at %d fps%s\n", argv[2], movie.size(), spec.width, spec.height,
              spec.frames, spec.fps, spec.audio ? ", with sound" : "");
  return kDone;
}

}  // namespace

int main(int argc, char** argv) {
  // Checked first, so help works without an output path and counts as success.
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    usage(stdout);
    return kDone;
  }
  // Takes three or more arguments because options may follow the path, while sample-cpp has none
  // and needs exactly three. Anything else falls through to the usage text.
  if (argc >= 3 && std::strcmp(argv[1], "write") == 0) return writeMovie(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "sample-cpp") == 0) return writeCpp(argv[2]);
  usage(stderr);
  return kUsage;
}
