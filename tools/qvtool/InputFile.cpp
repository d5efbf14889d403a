/*
 * Gets input bytes from disk or from a pack and reports failures in one form. takeInputOptions()
 * must run before the first loadInput(), as it stores the pack name that decides where paths are
 * looked up. mountPack() checks the archive's files before the reader opens them, and
 * ReasonCapture collects the log text that explains a failed read.
 */
#include "InputFile.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "PackWriter.h"
#include "middleware/pack/PackFileSystem.h"
#include "platform/os/BoundedFile.h"

namespace qvtool {

// The sink gets this object's address, so a capture must stay where it was built, and nested
// captures must end in reverse order, as locals do, to restore the right sink.
ReasonCapture::ReasonCapture() { previous_ = qv::logSetSink(sink, this, &previousContext_); }

ReasonCapture::~ReasonCapture() { qv::logSetSink(previous_, previousContext_); }

void ReasonCapture::sink(qv::LogLevel level, const char* text, void* self) {
  auto* capture = static_cast<ReasonCapture*>(self);
  // Warnings and errors go to the reason, lesser messages to the note. Only the first of each is
  // kept, so a follow-on message does not replace it.
  std::string& slot = level >= qv::LogLevel::Warn ? capture->reason_ : capture->note_;
  if (slot.empty()) slot = text;
}

namespace {

// The pack named by --pack, or empty.
std::string& inputPack() {
  static std::string base;
  return base;
}

bool loadFromPack(const char* command, const std::string& index, const std::string& path,
                  std::vector<uint8_t>& out) {
  const std::string shown = index + ":" + path;
  // mountPack has a capture of its own and hands its text over in why; this outer one serves
  // LoadFile.
  ReasonCapture reason;
  PackFileSystem fs;
  std::string why;
  if (!mountPack(index, fs, why)) {
    failWith(command, shown, why);
    return false;
  }
  std::unique_ptr<uint8_t[]> bytes;
  uint32_t size = 0;
  if (!fs.LoadFile(path.c_str(), bytes, size)) {
    failWith(command, shown, reason.reasonOrNote());
    return false;
  }
  out.assign(bytes.get(), bytes.get() + size);
  return true;
}

}  // namespace

const std::string& inputPackIndex() { return inputPack(); }

// For qvtext --pack B.cpk F.ffu Hi o.png, argc goes from 6 to 4 and F.ffu moves to argv[1].
// Without --pack nothing changes; -1 means the pack or the path is missing.
int takeInputOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pack") != 0) continue;
    if (i + 2 >= argc) {
      std::fprintf(stderr, "qvtool: --pack needs BASE.cpk and PATH\n");
      return -1;
    }
    inputPack() = argv[i + 1];
    // Drop "--pack BASE.cpk"; PATH stays where the command reads its input file name.
    for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
    return argc - 2;
  }
  return argc;
}

bool loadInput(const char* command, const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  if (!inputPack().empty()) return loadFromPack(command, inputPack(), path, out);
  const platform::os::BoundedReadStatus status = platform::os::readBoundedFile(path, kMaxInputBytes, out);
  if (status != platform::os::BoundedReadStatus::Ok) {
    failWith(command, path, platform::os::boundedReadReason(status, kMaxInputBytes));
    return false;
  }
  return true;
}

bool mountPack(const std::string& index, PackFileSystem& fs, std::string& why) {
  std::string base;
  if (!packBaseOfIndex(index, base)) {
    why = "'" + index + "' is not a .cpk index";
    return false;
  }
  // The pack reader opens these by name; a FIFO or device among them must not stall or flood it.
  using platform::os::BoundedReadStatus;
  uint64_t size = 0;
  const BoundedReadStatus indexStatus = platform::os::regularFileSize(index, size);
  if (indexStatus == BoundedReadStatus::NotRegular) {
    why = "'" + index + "' " + platform::os::boundedReadReason(indexStatus, 0);
    return false;
  }
  // A missing index is left to the reader, which says why it does not open.
  for (uint32_t pack = 0; indexStatus == BoundedReadStatus::Ok; ++pack) {
    const std::string data = qvtools::packDataFileName(base, pack);
    const BoundedReadStatus status = platform::os::regularFileSize(data, size);
    if (status == BoundedReadStatus::CannotOpen) break;  // past the last data file
    if (status != BoundedReadStatus::Ok) {
      why = "'" + data + "' " + platform::os::boundedReadReason(status, 0);
      return false;
    }
  }
  ReasonCapture reason;
  if (!fs.Mount(base.c_str())) {
    why = "cannot read the index '" + index + "'";
    if (!reason.reasonOrNote().empty()) why += " (" + reason.reasonOrNote() + ")";
    return false;
  }
  return true;
}

bool packBaseOfIndex(const std::string& index, std::string& base) {
  const size_t n = index.size();
  // Keeps n - 4 from wrapping round on a short name.
  if (n < 4) return false;
  std::string tail = index.substr(n - 4);
  // The cast matters because tolower is undefined for most negative char values. "data/SYSTEM.CPK"
  // passes and gives the base "data/SYSTEM".
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (tail != ".cpk") return false;
  base = index.substr(0, n - 4);
  return true;
}

// An empty reason prints as "damaged file". The exit code is returned so that a command can report
// and leave in one statement.
int failWith(const char* command, const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "qvtool %s: %s: %s\n", command, path.c_str(), reason.empty() ? "damaged file" : reason.c_str());
  return kExitFailed;
}

int usageError(const char* command, const char* usage) {
  std::fprintf(stderr, "usage: qvtool %s %s\n", command, usage);
  return kExitUsage;
}

}  // namespace qvtool
