// qvtool stcm2: disassembles and assembles compiled scripts, and runs one on the script host the way
// the game does (standard and thread commands only), printing chosen data exports afterwards.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "Command.h"
#include "InputFile.h"
#include "Stcm2Assembler.h"
#include "script/host/ScriptHost.h"
#include "script/host/ScriptSteps.h"
#include "script/vm/Stcm2Image.h"

namespace {

// Turns a compiled script into text on stdout, turns text into a compiled script file, or runs a
// script and prints data from its image. Disassembling and running both load through openImage,
// which leaves the bytes and the image with the caller. A run keeps a fixed order: read all
// arguments, open the image, create the host, start the entry threads, step the frames, print the
// dumps, end the host. Once the host exists, a failure sets status instead of returning, which
// skips the remaining stages but still reaches the host's shutdown.
constexpr const char* kStcm2Usage =
    "dis FILE | asm IN.txt OUT | run FILE ENTRY[:PRIORITY]... [--frames N] [--dump NAME]... | syntax";

constexpr int32_t kRunOwnerKey = 1;
// Used for an entry given without ":PRIORITY".
constexpr int32_t kRunPriority = 100;
constexpr int kRunFrames = 10;

// Opens an image for a command; on refusal prints the reader's reason as one line.
bool openImage(const char* command, const std::string& path, std::vector<uint8_t>& bytes, Stcm2Image& image) {
  if (!qvtool::loadInput(command, path, bytes)) return false;
  // The capture has to exist before open runs, because the refusal message below is taken from it.
  qvtool::ReasonCapture reason;
  const int r = image.open(bytes.data(), bytes.size());
  if (r == 0) return true;
  // A positive result gets the fixed text; a negative one is explained by the captured reason.
  qvtool::failWith(command, path, r > 0 ? "not an STCM2 script" : reason.reason());
  return false;
}

int disassemble(const std::string& path) {
  std::vector<uint8_t> bytes;
  Stcm2Image image;
  // Opening the image serves here only as a check that can refuse the file; the disassembler works
  // from the raw bytes.
  if (!openImage("stcm2 dis", path, bytes, image)) return 1;
  std::string text, error;
  if (!qvtools::stcm2Disassemble(bytes, text, error)) return qvtool::failWith("stcm2 dis", path, error);
  std::fputs(text.c_str(), stdout);
  return 0;
}

int assemble(const std::string& in, const std::string& out) {
  std::ifstream file(in, std::ios::binary);
  if (!file) return qvtool::failWith("stcm2 asm", in, "cannot open the file");
  std::stringstream text;
  // For an empty file this insertion sets failbit on the stringstream, yet str() still returns an
  // empty text, so the assembler decides what to do with it.
  text << file.rdbuf();
  std::vector<uint8_t> image;
  std::string error;
  if (!qvtools::stcm2Assemble(text.str(), image, error)) return qvtool::failWith("stcm2 asm", in, error);
  return qvtools::writeFile(out, image) ? 0 : 1;
}

std::string elementText(uint32_t type, uint32_t word) {
  char buf[48];
  // Only the low byte of the type counts: 1 means float, anything else prints as a signed integer.
  // Word 0x3f800000 prints "1" as a float, and 0xffffffff prints "-1" as an integer.
  if ((type & 0xffu) == 1) {
    float f;
    std::memcpy(&f, &word, 4);
    // to_chars writes no terminator, so one byte of the buffer is held back for it.
    auto r = std::to_chars(buf, buf + sizeof buf - 1, f);
    *r.ptr = '\0';
  } else {
    std::snprintf(buf, sizeof buf, "%d", static_cast<int32_t>(word));
  }
  return buf;
}

int runScript(int argc, char** argv) {
  const std::string path = argv[2];
  std::vector<std::string> entries, dumps;
  long frames = kRunFrames;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--frames" || a == "--dump") {
      if (i + 1 >= argc) return qvtool::usageError(argv[0], kStcm2Usage);
      const std::string v = argv[++i];
      if (a == "--dump") {
        dumps.push_back(v);
        continue;
      }
      char* end = nullptr;
      frames = std::strtol(v.c_str(), &end, 10);
      // strtol stops at the first character it cannot use, so "12x" fails the end test. The empty
      // text needs its own test, as it would otherwise pass as 0.
      if (v.empty() || *end != '\0' || frames < 0 || frames > 100000000) return qvtool::usageError(argv[0], kStcm2Usage);
      continue;
    }
    entries.push_back(a);
  }
  std::vector<uint8_t> bytes;
  // The host's threads are started with a pointer to this image, so it must stay alive until
  // stcm2HostTerm has run.
  Stcm2Image image;
  if (!openImage("stcm2 run", path, bytes, image)) return 1;
  if (!stcm2HostInit(Stcm2HostConfig{})) return qvtool::failWith("stcm2 run", path, "cannot create the script host");
  ScriptHost* host = stcm2HostGet();
  int status = 0;
  for (const std::string& e : entries) {
    std::string label = e;
    long priority = kRunPriority;
    // The last colon splits the entry: "a:b:50" gives label "a:b" and priority 50. A label that
    // itself holds a colon therefore needs an explicit priority.
    const size_t colon = e.rfind(':');
    if (colon != std::string::npos) {
      label = e.substr(0, colon);
      char* end = nullptr;
      priority = std::strtol(e.c_str() + colon + 1, &end, 10);
      // Refuses "main:" as well, where strtol would quietly give 0.
      if (colon + 1 == e.size() || *end != '\0') {
        status = qvtool::failWith("stcm2 run", path, "bad priority in '" + e + "'");
        break;
      }
    }
    qvtool::ReasonCapture reason;
    if (stcm2HostStartThread(host, &image, label.c_str(), kRunOwnerKey, static_cast<int32_t>(priority)) < 0) {
      status = qvtool::failWith("stcm2 run", path, "cannot start '" + label + "': " + reason.reason());
      break;
    }
  }
  // All entries are started before the first frame. With --frames 0 no frame is stepped and the
  // dumps follow directly.
  for (long f = 0; status == 0 && f < frames; ++f) scriptHostFrame(1);
  for (const std::string& name : dumps) {
    if (status != 0) break;
    const int32_t n = image.findExport(name.c_str());
    uint32_t type = 0, length = 0;
    // The order matters: exportOffset is asked only for an index that isDataExport has accepted.
    if (!image.isDataExport(n) || !image.dataObject(image.exportOffset(n), &type, nullptr, &length)) {
      status = qvtool::failWith("stcm2 run", path, "no data export '" + name + "'");
      break;
    }
    std::string line = name + ":";
    const uint32_t first = image.exportOffset(n) + kStcm2DataHeader;
    // length counts bytes and the elements are four-byte words after the header, so a length of 10
    // prints two elements and leaves out the last two bytes.
    for (uint32_t i = 0; i < length / 4; ++i) line += " " + elementText(type, image.word(first + 4 * i));
    std::printf("%s\n", line.c_str());
  }
  stcm2HostTerm();
  return status;
}

int stcm2Run(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "syntax") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::printf("usage: qvtool stcm2 %s\n\n", kStcm2Usage);
    std::fputs(qvtools::stcm2AssemblerSyntax(), stdout);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "dis") == 0) return disassemble(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "asm") == 0) return assemble(argv[2], argv[3]);
  if (argc >= 3 && std::strcmp(argv[1], "run") == 0) return runScript(argc, argv);
  return qvtool::usageError(argv[0], kStcm2Usage);
}

}  // namespace

QVTOOL_COMMAND(stcm2, "stcm2", kStcm2Usage,
               "disassembles, assembles (syntax: qvtool stcm2 syntax) or runs an STCM2 script", stcm2Run);
