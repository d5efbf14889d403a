// qvtool save: prints a save slot's fields and whether its digests match, checks every slot of a
// store folder, or writes a slot from an image file through the program's own save path.

#include <cctype>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Command.h"
#include "InputFile.h"
#include "SlotFileWriter.h"
#include "database/state/DbChara.h"
#include "database/state/DbSaveImage.h"
#include "platform/os/File.h"
#include "platform/store/Store.h"
#include "runtime/save/SaveSlots.h"
#include "runtime/save/SlotFile.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace os = platform::os;

constexpr const char* kSaveUsage = "info FILE.savslot | check DIR | put DIR SLOT IMAGE [SUBTITLE] | dump FILE.sav";

std::string timeText(const uint8_t* saveInfo) {
  const KernelDateTime t = slotInfoSaveTime(saveInfo);
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%06u", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.microsecond);
  return text;
}

// The detail field holds the game's save summary (binary) or, in an old file, text.
std::string detailText(const uint8_t* saveInfo) {
  const SlotTextField f = slotTextField(SlotText::Detail);
  const std::string text = slotInfoText(saveInfo, SlotText::Detail);
  bool printable = !text.empty();
  for (unsigned char c : text) printable = printable && (c >= 0x20 || c == '\n');
  if (printable) return "\"" + text + "\"";
  std::string hex = "summary";
  for (size_t i = 0; i < 48; ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, " %02x", saveInfo[f.offset + i]);
    hex += byte;
  }
  return hex;
}

bool readIfThere(const std::string& path, Bytes& out) { return os::pathExists(path) && os::readWholeFile(path, out); }

int saveInfo(const std::string& path) {
  Bytes slot;
  if (!qvtool::loadInput("save info", path, slot)) return 1;
  if (slot.size() != kSlotFileSize) {
    return qvtool::failWith("save info", path,
                            "not a slot file: " + std::to_string(slot.size()) + " bytes (884 expected); damaged");
  }
  const size_t suffix = std::string("slot").size();
  const bool named = path.size() > suffix && path.compare(path.size() - suffix, suffix, "slot") == 0;
  const std::string dataPath = named ? path.substr(0, path.size() - suffix) : std::string();
  Bytes data;
  const bool haveData = named && readIfThere(dataPath, data);
  const SlotFileCheck check = slotFileCheck(slot.data(), slot.size(), data.data(), data.size());
  const uint8_t* infoBytes = slot.data() + kSlotFileInfoOffset;
  std::printf("%s\n", path.c_str());
  std::printf("magic      %.4s\n", reinterpret_cast<const char*>(slot.data()));
  if (check.version >= 0) {
    std::printf("version    %d\n", check.version);
  } else {
    std::printf("version    not a number (\"%.4s\")\n", reinterpret_cast<const char*>(slot.data() + 4));
  }
  std::printf("status     %u\n", slotInfoStatus(infoBytes));
  std::printf("title      \"%s\"\n", slotInfoText(infoBytes, SlotText::Title).c_str());
  std::printf("subtitle   \"%s\"\n", slotInfoText(infoBytes, SlotText::Subtitle).c_str());
  std::printf("detail     %s\n", detailText(infoBytes).c_str());
  std::printf("icon       \"%s\"\n", slotInfoText(infoBytes, SlotText::IconPath).c_str());
  std::printf("saved      %s\n", timeText(infoBytes).c_str());
  const bool checked = check.version >= 0;  // magic and version read: the digests were compared
  std::printf("digest A   %s\n", !checked ? "not checked" : check.infoDigestOk ? "matches" : "DIFFERS");
  if (!haveData) {
    std::printf("digest B   not checked: no data file%s%s\n", named ? " " : "", named ? dataPath.c_str() : "");
  } else {
    std::printf("digest B   %s (%s, %zu bytes)\n", !checked ? "not checked" : check.dataDigestOk ? "matches" : "DIFFERS",
                dataPath.c_str(), data.size());
  }
  if (!haveData) {
    std::printf("slot       missing its data file\n");
    return 1;
  }
  std::printf("slot       %s%s\n", check.usable ? "usable" : "damaged: ", check.reason);
  return check.usable ? 0 : 1;
}

int check(const std::string& folder) {
  if (!os::isDirectory(folder)) return qvtool::failWith("save check", folder, "not a folder");
  int usable = 0, damaged = 0, empty = 0;
  for (int32_t n = 0; n < kSaveSlotCount; ++n) {
    std::string dataName, slotName;
    saveGetFileNamesNarrow(n, dataName, slotName);
    Bytes slot, data, slotPending, dataPending;
    const bool haveSlot = readIfThere(folder + "/" + slotName, slot);
    const bool haveData = readIfThere(folder + "/" + dataName, data);
    const bool haveSlotPending = readIfThere(folder + "/" + slotName + ".new", slotPending);
    const bool haveDataPending = readIfThere(folder + "/" + dataName + ".new", dataPending);
    if (!haveSlot && !haveData && !haveSlotPending && !haveDataPending) {
      ++empty;
      continue;
    }
    const SlotFileCheck main = slotFileCheck(slot.data(), slot.size(), data.data(), data.size());
    const Bytes* shown = &slot;
    std::string state;
    if (haveSlot && haveData && main.usable) {
      state = "usable";
    } else if (haveSlotPending && haveData &&
               slotFileCheck(slotPending.data(), slotPending.size(), data.data(), data.size()).usable) {
      state = "usable (its slot file waits under its pending name)";
      shown = &slotPending;
    } else if (haveSlotPending && haveDataPending &&
               slotFileCheck(slotPending.data(), slotPending.size(), dataPending.data(), dataPending.size()).usable) {
      state = "usable once the program starts (a save cut short is finished then)";
      shown = &slotPending;
    } else if (!haveSlot || !haveData) {
      state = !haveSlot ? "damaged: no slot file" : "damaged: no data file";
    } else {
      state = std::string("damaged: ") + main.reason;
    }
    const bool ok = state.rfind("usable", 0) == 0;
    ok ? ++usable : ++damaged;
    std::printf("slot %02d %s: %s", n, slotName.c_str(), state.c_str());
    if (ok) {
      const uint8_t* infoBytes = shown->data() + kSlotFileInfoOffset;
      std::printf(", saved %s, \"%s\"", timeText(infoBytes).substr(0, 19).c_str(),
                  slotInfoText(infoBytes, SlotText::Subtitle).c_str());
    }
    std::printf("\n");
  }
  std::printf("%d usable, %d damaged, %d empty\n", usable, damaged, empty);
  return damaged == 0 ? 0 : 1;
}

int put(const std::string& folder, const char* slotText, const std::string& imagePath, const char* subtitle) {
  char* end = nullptr;
  const long slot = std::strtol(slotText, &end, 10);
  if (end == slotText || *end != '\0' || slot < 0 || slot >= kSaveSlotCount)
    return qvtool::failWith("save put", slotText, "not a slot number (0 to 49)");
  Bytes image;
  if (!qvtool::loadInput("save put", imagePath, image)) return 1;
  qvtool::ReasonCapture reason;
  platform::store::storeSetFolder(folder);
  if (!platform::store::storeOpen())
    return qvtool::failWith("save put", folder, reason.reason().empty() ? "the folder cannot be used" : reason.reason());
  qvtools::SlotInfoSpec spec;
  spec.subtitle = subtitle != nullptr ? subtitle : "";
  const Bytes infoBytes = qvtools::writeSlotInfo(spec);
  const SaveWrite result = saveWriteSlotImage(static_cast<int32_t>(slot), infoBytes.data(), image.data(), image.size());
  platform::store::storeClose();
  switch (result) {
    case SaveWrite::Ok:
      std::printf("slot %02ld saved (%zu bytes)\n", slot, image.size());
      return 0;
    case SaveWrite::NoSpace:
      return qvtool::failWith("save put", folder, "not enough space");
    case SaveWrite::WriteFailed:
      return qvtool::failWith("save put", folder, "write error: " + reason.reason());
    case SaveWrite::BadRequest:
      break;
  }
  return qvtool::failWith("save put", imagePath, "not a save image (it is empty or too large)");
}

// The save image's header words and list counts, then the first check a damaged image fails.
int dump(const std::string& path) {
  Bytes image;
  if (!qvtool::loadInput("save dump", path, image)) return 1;
  std::printf("%s (%zu bytes)\n", path.c_str(), image.size());
  if (image.size() >= dbimg::kHeaderSize + 4) {
    const uint8_t* d = image.data();
    std::printf("status         %u\n", dbImageGetU16(d, dbimg::kStatus));
    std::printf("last slot      %u\n", dbImageGetU16(d, dbimg::kLastSlot));
    std::printf("scramble seed  %u\n", dbImageGetU32(d, dbimg::kScrambleSeed));
    std::printf("scramble words %u\n", dbImageGetU32(d, dbimg::kScrambleWords));
    std::printf("save count     %u\n", dbImageGetU32(d, dbimg::kSaveCount));
    std::printf("second counter %u\n", dbImageGetU32(d, dbimg::kSecondCounter));
    std::printf("size word      %u\n", dbImageGetU32(d, dbimg::kImageSize));
    std::printf("scene mode     %d\n", dbImageGetI32(d, dbimg::kSceneMode));
  }
  if (image.size() >= kDbSaveImageSize) {
    const uint8_t* d = image.data();
    const char* title = reinterpret_cast<const char*>(d + dbimg::kSaveTitle);
    std::printf("title          \"%.*s\"\n", static_cast<int>(strnlen(title, dbimg::kSaveTitleSize)), title);
    int32_t count = 0;
    const DbImageList* lists = dbImageLists(&count);
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t n =
          lists[i].count16 ? dbImageGetU16(d, lists[i].countOffset) : dbImageGetU32(d, lists[i].countOffset);
      std::printf("%-22s %u / %u\n", lists[i].name, n, lists[i].capacity);
    }
    // The roster: the characters the image holds and who leads.
    int32_t members = 0;
    for (int32_t i = 0; i < dbimg::kRosterSize; ++i) {
      const uint8_t* c = d + dbimg::kRoster + dbimg::kCharaSize * static_cast<size_t>(i);
      const uint16_t id = dbImageGetU16(c, dbchara::kId);
      if (id == 0) continue;
      const char* name = reinterpret_cast<const char*>(c + dbchara::kName);
      std::printf("roster %02d      id %u \"%.*s\"%s\n", i, id, static_cast<int>(strnlen(name, dbchara::kNameSize)), name,
                  (dbImageGetU32(c, dbchara::kFlags) & kCharaAway) != 0 ? " (away)" : "");
      ++members;
    }
    const stChara* leader = dbImageFindLeader(d);
    std::printf("leader         %u%s\n", dbImageGetU32(d, dbimg::kLeader),
                leader == nullptr && dbImageGetU32(d, dbimg::kLeader) != 0 ? " (not in the roster)" : "");
    if (members == 0) std::printf("roster         empty\n");
  }
  char reason[128];
  const DbImageCheck check = dbSaveImageCheck(image.data(), image.size(), reason, sizeof reason);
  if (check == DbImageCheck::kOk) {
    std::printf("check          ok\n");
    return 0;
  }
  std::printf("check          fails the %s check: %s\n", dbImageCheckName(check), reason);
  return 1;
}

int saveRun(int argc, char** argv) {
  if (argc < 3) return qvtool::usageError(argv[0], kSaveUsage);
  const std::string action = argv[1];
  if (action == "info" && argc == 3) return saveInfo(argv[2]);
  if (action == "check" && argc == 3) return check(argv[2]);
  if (action == "dump" && argc == 3) return dump(argv[2]);
  if (action == "put" && (argc == 5 || argc == 6)) return put(argv[2], argv[3], argv[4], argc == 6 ? argv[5] : nullptr);
  return qvtool::usageError(argv[0], kSaveUsage);
}

}  // namespace

QVTOOL_COMMAND(save, "save", kSaveUsage,
               "prints a save slot file and whether its digests match, checks the 50 slots of a store folder, "
               "saves an image into a slot, or dumps a save image and the check it fails",
               saveRun);
