// qvtool cl3: lists a container's sections and members, or writes one member's bytes out.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Command.h"
#include "InputFile.h"
#include "middleware/cl3/Cl3.h"

namespace {

constexpr const char* kUsage = "ls FILE | get FILE MEMBER";

// What the member holds, told from its first bytes or, for sound banks, its name.
std::string memberType(const Cl3FileEntry& e, const uint8_t* p, uint32_t size) {
  // The length is compared first, so a member shorter than the magic, even an empty one, is never
  // read.
  auto starts = [&](const char* magic) { return size >= std::strlen(magic) && std::memcmp(p, magic, std::strlen(magic)) == 0; };
  if (starts("CWDL")) return "CWD";
  if (starts("MGP2")) return "MGP2";
  if (starts("TIB") || starts("TIL")) return "TIB/TIL";
  if (starts("STCM2")) return "STCM2";
  if (starts("TID")) return "TID";
  const size_t dot = e.path.rfind('.');
  // At least three characters must follow the dot: in "a.acb" the size is 5 and the dot is at 1,
  // and 5 - 1 = 4 just passes. Only the first three are compared, in any letter case.
  if (dot != std::string_view::npos && e.path.size() - dot >= 4) {
    std::string ext(e.path.substr(dot + 1, 3));
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext == "ACB") return "ACB";
  }
  // Two bytes match by chance more easily than the longer marks, so this test waits until the name
  // has been tried.
  if (starts("MA")) return "MA";
  return "data";
}

int list(const std::string& path, const Cl3Image& image) {
  std::printf("%s: CL3 %s-endian, version %u, %u sections\n", path.c_str(),
              image.bytes.endian() == qv::Endian::Big ? "big" : "little", cl3GetVersion(image), image.sectionCount);
  for (uint32_t i = 0; i < image.sectionCount; ++i) {
    Cl3Section s;
    // A section that cannot be read is passed over but keeps its number, so the printed numbers
    // may have a gap.
    if (!cl3GetSection(image, i, &s)) continue;
    std::printf("section %u %.*s: count %u, second %u, offset %u\n", i, static_cast<int>(s.name.size()), s.name.data(),
                s.count, s.second, s.offset);
  }
  for (uint32_t i = 0; i < cl3GetFileCount(image); ++i) {
    Cl3FileEntry e;
    cl3GetFileEntry(image, i, &e);
    const std::string type = memberType(e, cl3GetFileData(image, i), e.size);
    // The path is a string_view and need not end in a zero byte, hence the explicit length. A
    // negative link count prints as 0.
    std::printf("member %u %.*s: type %s, id %d, size %u, offset %u, links %d", i, static_cast<int>(e.path.size()),
                e.path.data(), type.c_str(), e.id, e.size, e.dataOffset, e.linkCount > 0 ? e.linkCount : 0);
    Cl3Link link;
    // The loop does not rely on linkCount; it asks for link 0, 1, 2 and so on until cl3FindLink
    // finds no more.
    for (int32_t n = 0; cl3FindLink(image, i, n, &link); ++n)
      std::printf("%s member %u -> slot %u", n == 0 ? ":" : ",", link.target, link.slot);
    std::printf("\n");
  }
  return 0;
}

// An exact name wins over a number: asked for "12", it first looks for a member with that name and
// only then takes member 12. Of several members with the same name, the first is written.
int get(const char* command, const std::string& path, const Cl3Image& image, const std::string& member) {
  // The file count serves as the "not found" value, since valid indexes end one below it.
  uint32_t index = cl3GetFileCount(image);
  for (uint32_t i = 0; i < cl3GetFileCount(image); ++i) {
    Cl3FileEntry e;
    cl3GetFileEntry(image, i, &e);
    if (e.path == member) {
      index = i;
      break;
    }
  }
  if (index == cl3GetFileCount(image) && !member.empty() &&
      member.find_first_not_of("0123456789") == std::string::npos)
    index = static_cast<uint32_t>(std::strtoul(member.c_str(), nullptr, 10));
  if (index >= cl3GetFileCount(image)) return qvtool::failWith(command, path, "no member named or numbered " + member);
  const uint32_t size = cl3GetFileSize(image, index);
  // An empty member skips the write and succeeds with no output.
  if (size > 0 && std::fwrite(cl3GetFileData(image, index), 1, size, stdout) != size)
    return qvtool::failWith(command, path, "cannot write the member to standard output");
  // Buffered bytes may fail only when they are flushed, so the flush decides the exit status.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int run(int argc, char** argv) {
  if (argc < 3) return qvtool::usageError(argv[0], kUsage);
  const std::string action = argv[1], path = argv[2];
  const bool isList = action == "ls" && argc == 3;
  const bool isGet = action == "get" && argc == 4;
  if (!isList && !isGet) return qvtool::usageError(argv[0], kUsage);
  const std::string command = std::string(argv[0]) + " " + action;
  std::vector<uint8_t> bytes;
  if (!qvtool::loadInput(command.c_str(), path, bytes)) return qvtool::kExitFailed;
  // The capture has to exist before cl3Open, because it can report only what is logged during its
  // lifetime.
  qvtool::ReasonCapture reason;
  Cl3Image image;
  if (!cl3Open(image, bytes.data(), bytes.size())) return qvtool::failWith(command.c_str(), path, reason.reason());
  return isList ? list(path, image) : get(command.c_str(), path, image, argv[3]);
}

}  // namespace

QVTOOL_COMMAND(cl3, "cl3", kUsage, "lists a CL3 container's sections and members, or writes a member to stdout",
               run);
