// pack, ls, cat and unpack: build a pack archive from a folder and look inside one (or take it apart)
// through the engine's reader.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "Command.h"
#include "InputFile.h"
#include "PackWriter.h"
#include "middleware/pack/PackFileSystem.h"
#include "platform/os/BoundedFile.h"
#include "platform/os/File.h"

namespace {

// " (reason)" from the engine's log lines, or nothing.
std::string suffix(const qvtool::ReasonCapture& reason) {
  // The bracketed reason is optional, so a caller can append the result to any message without
  // testing it first: a captured "bad index" becomes " (bad index)", and no text leaves the
  // message as it was.
  const std::string& text = reason.reasonOrNote();
  return text.empty() ? std::string() : " (" + text + ")";
}

// The command's registration and its argument check share this text, so a new option has to be
// added here as well as in the loop of runPack.
constexpr char kPackUsage[] = "SRC_DIR BASE [--store|--huffman] [--chunk BYTES] [--max-pack BYTES]";
constexpr char kPackSummary[] =
    "packs every file under SRC_DIR into BASE.cpk and BASE00000.pac ...\n"
    "By default each file is coded on its own and stored coded only when that makes it smaller;\n"
    "--store stores every file as it is, --huffman codes every file. --chunk sets the coded chunk\n"
    "size (default 65536), --max-pack the size at which a new data file starts.";

// The work failed (exit 1).
int fail(const char* command, const std::string& message) {
  std::fprintf(stderr, "qvtool %s: %s\n", command, message.c_str());
  // Returning the exit code lets a caller report and leave in one statement.
  return qvtool::kExitFailed;
}

// The command line is wrong (exit 2).
int badUsage(const char* command, const std::string& message) {
  std::fprintf(stderr, "qvtool %s: %s\n", command, message.c_str());
  return qvtool::kExitUsage;
}

// Stored paths keep the pack's backslashes; they are shown with "/", as cat and --pack take them.
std::string shownPath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// Base 0 takes decimal, 0x hex and leading-zero octal: "65536" and "0x10000" give the same size,
// while "010" gives 8. The whole text must be a number, so "64k" stops at the k and is refused. A
// leading minus is tested separately because strtoull would accept it and wrap the value. `out` is
// written only on success.
bool parseSize(const char* text, uint64_t& out) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 0);
  if (end == text || *end != '\0' || text[0] == '-') return false;
  out = v;
  return true;
}

// Every file below `dir`, as paths relative to `root` with '/' separators, in name order.
bool collect(const std::string& root, const std::string& relative, std::vector<std::string>& out) {
  // Recursion goes depth first and carries only the relative part: with root "src", the folder
  // "tex" is listed as "src/tex" and its file "a.bin" is kept as "tex/a.bin". Empty folders add
  // nothing to the list. One folder that cannot be listed fails the whole walk, so the caller must
  // not use a partial `out`.
  std::vector<platform::os::DirectoryEntry> entries;
  if (!platform::os::listDirectory(relative.empty() ? root : root + "/" + relative, entries)) return false;
  for (const auto& e : entries) {
    const std::string path = relative.empty() ? e.name : relative + "/" + e.name;
    if (e.isDirectory) {
      if (!collect(root, path, out)) return false;
    } else {
      out.push_back(path);
    }
  }
  return true;
}

// Options are checked first, then the whole tree is listed, then each file is read and added, and
// the archive is written last. An input that cannot be listed, read or added therefore ends the
// command before write() is called.
int runPack(int argc, char** argv) {
  if (argc < 3) return qvtool::usageError("pack", kPackUsage);
  const std::string source = argv[1];
  const std::string base = argv[2];
  qvtools::PackWriterOptions options;
  // options.coding keeps just the last choice, so these flags remember whether both were given, in
  // either order.
  bool store = false, huffman = false;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    uint64_t value = 0;
    if (arg == "--store") {
      store = true;
      options.coding = qvtools::PackCoding::Store;
    } else if (arg == "--huffman") {
      huffman = true;
      options.coding = qvtools::PackCoding::Huffman;
    } else if ((arg == "--chunk" || arg == "--max-pack") && i + 1 < argc && parseSize(argv[i + 1], value)) {
      // Skips the value that parseSize has just taken. A missing or malformed value fails the
      // condition above and ends in the "incomplete option" message.
      ++i;
      if (arg == "--max-pack") {
        options.maxPackBytes = value;
      } else if (value == 0 || value > kPackChunkSizeMax) {
        return badUsage("pack", "chunk size must be 1.." + std::to_string(kPackChunkSizeMax));
      } else {
        options.chunkSize = static_cast<uint32_t>(value);
      }
    } else {
      return badUsage("pack", "unknown or incomplete option '" + arg + "'");
    }
  }
  if (store && huffman) return badUsage("pack", "--store and --huffman exclude each other");
  if (!platform::os::isDirectory(source)) return fail("pack", "'" + source + "' is not a folder");
  std::vector<std::string> paths;
  if (!collect(source, "", paths)) return fail("pack", "cannot list '" + source + "'");
  qvtool::ReasonCapture reason;
  qvtools::PackWriter writer(options);
  for (const std::string& path : paths) {
    std::vector<uint8_t> bytes;
    const std::string file = source + "/" + path;
    const auto status = platform::os::readBoundedFile(file, qvtool::kMaxInputBytes, bytes);
    if (status != platform::os::BoundedReadStatus::Ok)
      return fail("pack", "'" + file + "' " + platform::os::boundedReadReason(status, qvtool::kMaxInputBytes));
    // The path relative to the source folder is what goes into the pack, so the place the folder
    // was packed from is not part of the name.
    if (!writer.addFile(path, bytes)) return fail("pack", "cannot add '" + file + "': " + writer.error());
  }
  if (!writer.write(base))
    return fail("pack", "cannot write '" + base + ".cpk' and its data files" + suffix(reason));
  std::printf("%zu files in %s.cpk and %u data file(s)\n", writer.fileCount(), base.c_str(),
              writer.dataFileCount());
  return 0;
}

int runLs(int argc, char** argv) {
  if (argc != 2) return qvtool::usageError("ls", "BASE.cpk");
  qvtool::ReasonCapture reason;
  PackFileSystem fs;
  std::string why;
  if (!qvtool::mountPack(argv[1], fs, why)) return fail("ls", why);
  std::vector<std::string> paths;
  fs.ListEntries(paths);
  std::sort(paths.begin(), paths.end());
  for (const std::string& path : paths) {
    int32_t h = -1;
    uint32_t size = 0;
    // The lookup uses the path just as ListEntries gave it; the separators are changed for
    // printing only.
    if (!fs.Open(path.c_str(), h) || !fs.GetSize(h, size))
      return fail("ls", "cannot open '" + path + "'" + suffix(reason));
    fs.Close(h);
    std::printf("%s\t%u\n", shownPath(path).c_str(), size);
  }
  return 0;
}

int runCat(int argc, char** argv) {
  if (argc != 3) return qvtool::usageError("cat", "BASE.cpk PATH");
  qvtool::ReasonCapture reason;
  PackFileSystem fs;
  std::string why;
  if (!qvtool::mountPack(argv[1], fs, why)) return fail("cat", why);
  int32_t h = -1;
  if (!fs.Open(argv[2], h))
    return fail("cat", std::string("cannot open '") + argv[2] + "'" + suffix(reason));
  // No larger than the file: a zero-filled megabyte would cost a small file's cat more than the read.
  uint32_t size = 0;
  if (!fs.GetSize(h, size)) return fail("cat", std::string("cannot read '") + argv[2] + "'" + suffix(reason));
  // The lower bound of 1 matters for an empty file: a zero-length buffer would give Read no room
  // and no valid data pointer. A 3 MiB file gets a 1 MiB buffer and is copied in several rounds.
  std::vector<uint8_t> buffer(std::clamp<uint32_t>(size, 1, 1 << 20));
  for (;;) {
    uint32_t got = 0;
    if (!fs.Read(h, buffer.data(), static_cast<uint32_t>(buffer.size()), got))
      return fail("cat", std::string("cannot read '") + argv[2] + "'" + suffix(reason));
    // A successful read of zero bytes marks the end; a short read is simply written out and the
    // loop goes on.
    if (got == 0) break;
    if (std::fwrite(buffer.data(), 1, got, stdout) != got)
      return fail("cat", "cannot write to standard output");
  }
  fs.Close(h);
  // stdout is buffered, so a full disk or closed pipe may show up only at the flush. Without this
  // check the command could report success for output that never arrived.
  return std::fflush(stdout) == 0 ? 0 : fail("cat", "cannot write to standard output");
}

// A stored path as a path below the output folder, or empty when it would leave it.
std::string safeRelative(const std::string& stored) {
  const std::string path = shownPath(stored);
  if (path.empty() || path.front() == '/') return {};
  size_t at = 0;
  // The bound is <= so that the empty part after a trailing slash is seen too: "a/" gives "a",
  // then "" at position 2, and is refused. "a/b" ends with `at` at 4, past its size of 3. Refusing
  // empty parts also rejects "a//b".
  while (at <= path.size()) {
    const size_t slash = std::min(path.find('/', at), path.size());
    const std::string part = path.substr(at, slash - at);
    if (part.empty() || part == "." || part == "..") return {};
    at = slash + 1;
  }
  return path;
}

int runUnpack(int argc, char** argv) {
  if (argc != 3) return qvtool::usageError("unpack", "BASE.cpk DIR");
  qvtool::ReasonCapture reason;
  PackFileSystem fs;
  std::string why;
  if (!qvtool::mountPack(argv[1], fs, why)) return fail("unpack", why);
  const std::string out = argv[2];
  std::vector<std::string> paths;
  fs.ListEntries(paths);
  std::sort(paths.begin(), paths.end());
  // Files are written one by one, so a failure part-way leaves the earlier ones in the output
  // folder.
  for (const std::string& path : paths) {
    const std::string relative = safeRelative(path);
    if (relative.empty()) return fail("unpack", "'" + shownPath(path) + "' would leave '" + out + "'");
    int32_t h = -1;
    uint32_t size = 0;
    if (!fs.Open(path.c_str(), h) || !fs.GetSize(h, size))
      return fail("unpack", "cannot open '" + shownPath(path) + "'" + suffix(reason));
    std::vector<uint8_t> bytes(size);
    uint32_t got = 0;
    // An empty file needs no read, and its vector may have no data pointer. Otherwise one call
    // must deliver the full size; fewer bytes count as a failure.
    const bool read = size == 0 || (fs.Read(h, bytes.data(), size, got) && got == size);
    // Closing before the result is tested releases the handle on the failed path as well.
    fs.Close(h);
    if (!read) return fail("unpack", "cannot read '" + shownPath(path) + "'" + suffix(reason));
    const std::string file = out + "/" + relative;
    // The slash joined in above means one is always found: "out/tex/a.bin" gives "out/tex", and a
    // top-level file gives the output folder itself.
    const std::string folder = file.substr(0, file.find_last_of('/'));
    std::string problem;
    if (!platform::os::createDirectories(folder, 0755, &problem))
      return fail("unpack", "cannot make '" + folder + "': " + problem);
    if (!qvtools::writeFile(file, bytes)) return fail("unpack", "cannot write '" + file + "'");
  }
  std::printf("%zu files in %s\n", paths.size(), out.c_str());
  return 0;
}

}  // namespace

QVTOOL_COMMAND(pack, "pack", kPackUsage, kPackSummary, runPack);
// The usage text is repeated in the function's own argument check, here and for cat and unpack, so
// the two must be changed together.
QVTOOL_COMMAND(ls, "ls", "BASE.cpk", "lists every path of a pack (with \"/\", as cat takes it) and its unpacked size",
               runLs);
QVTOOL_COMMAND(cat, "cat", "BASE.cpk PATH", "writes one file of a pack to standard output", runCat);
QVTOOL_COMMAND(unpack, "unpack", "BASE.cpk DIR",
               "writes every file of a pack below DIR (paths as ls prints them), the form pack takes back", runUnpack);
