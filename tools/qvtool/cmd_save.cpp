// qvtool save: prints a save slot's fields and whether its digests match, checks every slot of a
// store folder, or writes a slot from an image file through the program's own save path.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Command.h"
#include "InputFile.h"
#include "PrintableText.h"
#include "SlotFileWriter.h"
#include "database/state/DbChara.h"
#include "database/state/DbInventory.h"
#include "database/state/DbMissions.h"
#include "database/state/DbProgress.h"
#include "database/state/DbSaveImage.h"
#include "game/core/SaveJob.h"
#include "platform/os/BoundedFile.h"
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
std::string detailText(const uint8_t* info) {
  const SlotTextField f = slotTextField(SlotText::Detail);
  const std::string text = slotInfoText(info, SlotText::Detail);
  bool isText = !text.empty();
  for (unsigned char c : text) isText = isText && (c >= 0x20 || c == '\n');
  if (isText) return "\"" + qvtool::printable(text.c_str()) + "\"";
  std::string hex = "summary";
  for (size_t i = 0; i < 48; ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, " %02x", info[f.offset + i]);
    hex += byte;
  }
  return hex;
}

// A text field of the slot information, escaped for one line between quotes.
std::string fieldText(const uint8_t* info, SlotText which) {
  return qvtool::printable(slotInfoText(info, which).c_str());
}

// One file of a slot as the game sees it. The game reads an empty file as missing, and never reads,
// waits on or replaces a folder, pipe, device or link at a save file's name.
struct SaveFile {
  enum Kind { Absent, Empty, NotAFile, Unreadable, Ok };
  Kind kind = Absent;
  Bytes bytes;
  std::string name;    // the file name, for messages
  std::string reason;  // for NotAFile and Unreadable: why, after the name
  bool there() const { return kind == Ok; }
};

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Looks at the name itself first (a link is not followed), then reads through the bounded open every
// other command uses: no open waits on a pipe and no read runs on past `limit` bytes.
SaveFile readSaveFile(const std::string& path, uint64_t limit) {
  namespace fs = std::filesystem;
  SaveFile f;
  f.name = baseName(path);
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (status.type() == fs::file_type::not_found) return f;
  if (error) {
    f.kind = SaveFile::Unreadable;
    f.reason = "cannot be looked at: " + error.message();
    return f;
  }
  const char* what = nullptr;
  switch (status.type()) {
    case fs::file_type::regular: break;
    case fs::file_type::directory: what = "a folder"; break;
    case fs::file_type::fifo: what = "a named pipe"; break;
    case fs::file_type::symlink: what = "a symbolic link"; break;
    case fs::file_type::socket: what = "a socket"; break;
    default: what = "a device"; break;
  }
  if (what != nullptr) {
    f.kind = SaveFile::NotAFile;
    f.reason = std::string("is ") + what + ", not a regular file";
    return f;
  }
  const os::BoundedReadStatus read = os::readBoundedFile(path, limit, f.bytes);
  if (read == os::BoundedReadStatus::Ok) {
    f.kind = f.bytes.empty() ? SaveFile::Empty : SaveFile::Ok;
    return f;
  }
  f.kind = read == os::BoundedReadStatus::NotRegular ? SaveFile::NotAFile : SaveFile::Unreadable;
  f.reason = os::boundedReadReason(read, limit);
  return f;
}

// The game reads slot files of any size up to its store's limit and refuses all but 884 bytes; here a
// size says enough up to this much.
constexpr uint64_t kSlotReadLimit = 1 << 20;
constexpr uint64_t kDataReadLimit = static_cast<uint64_t>(platform::store::kStoreMaxFileSize);

// What the game does with a slot one of whose files is not a regular file (SaveSlots.h).
std::string leftAloneText(const SaveFile& f, bool pending) {
  return f.name + " " + f.reason +
         (pending ? ": the game leaves it alone and cannot save to this slot"
                  : ": the game leaves it alone, shows the slot as empty and cannot save to it");
}

int saveInfo(const std::string& path) {
  const SaveFile slotFile = readSaveFile(path, kSlotReadLimit);
  switch (slotFile.kind) {
    case SaveFile::Absent:
      return qvtool::failWith("save info", path, "cannot open the file");
    case SaveFile::NotAFile:
    case SaveFile::Unreadable:
      return qvtool::failWith("save info", path, slotFile.reason);
    case SaveFile::Empty:
    case SaveFile::Ok:
      break;
  }
  const Bytes& slot = slotFile.bytes;
  if (slot.size() != kSlotFileSize) {
    return qvtool::failWith("save info", path,
                            "not a slot file: " + std::to_string(slot.size()) + " bytes (884 expected); damaged");
  }
  const size_t suffix = std::string("slot").size();
  const bool named = path.size() > suffix && path.compare(path.size() - suffix, suffix, "slot") == 0;
  const std::string dataPath = named ? path.substr(0, path.size() - suffix) : std::string();
  const SaveFile data = named ? readSaveFile(dataPath, kDataReadLimit) : SaveFile{};
  const SlotFileCheck check = slotFileCheck(slot.data(), slot.size(), data.bytes.data(), data.bytes.size());
  const uint8_t* infoBytes = slot.data() + kSlotFileInfoOffset;
  std::printf("%s\n", path.c_str());
  std::printf("magic      \"%s\"\n", qvtool::printable(reinterpret_cast<const char*>(slot.data()), 4).c_str());
  if (check.version >= 0) {
    std::printf("version    %d\n", check.version);
  } else {
    std::printf("version    not a number (\"%s\")\n",
                qvtool::printable(reinterpret_cast<const char*>(slot.data() + 4), 4).c_str());
  }
  std::printf("status     %u\n", slotInfoStatus(infoBytes));
  std::printf("title      \"%s\"\n", fieldText(infoBytes, SlotText::Title).c_str());
  std::printf("subtitle   \"%s\"\n", fieldText(infoBytes, SlotText::Subtitle).c_str());
  std::printf("detail     %s\n", detailText(infoBytes).c_str());
  std::printf("icon       \"%s\"\n", fieldText(infoBytes, SlotText::IconPath).c_str());
  std::printf("saved      %s\n", timeText(infoBytes).c_str());
  const bool checked = check.version >= 0;  // magic and version read: the digests were compared
  std::printf("digest A   %s\n", !checked ? "not checked" : check.infoDigestOk ? "matches" : "DIFFERS");
  std::string problem;  // why the game cannot use the slot, when it cannot
  if (!named) {
    std::printf("digest B   not checked: no data file\n");
    problem = "missing its data file";
  } else if (data.kind == SaveFile::Ok) {
    std::printf("digest B   %s (%s, %zu bytes)\n", !checked ? "not checked" : check.dataDigestOk ? "matches" : "DIFFERS",
                dataPath.c_str(), data.bytes.size());
  } else {
    const std::string why = data.kind == SaveFile::Absent ? "there is none"
                            : data.kind == SaveFile::Empty ? "it is empty, which the game reads as missing"
                                                            : data.reason;
    std::printf("digest B   not checked: no data file %s (%s)\n", dataPath.c_str(), why.c_str());
    problem = data.kind == SaveFile::NotAFile ? "not usable: " + leftAloneText(data, false)
              : data.kind == SaveFile::Unreadable ? "not usable: " + data.name + " " + data.reason
                                                  : "missing its data file";
  }
  // The pending names of a save: anything but a regular file there stops every save to the slot.
  bool blocked = false;
  if (named) {
    for (const std::string& pending : {dataPath + ".new", path + ".new"}) {
      const SaveFile f = readSaveFile(pending, 0);
      if (f.kind != SaveFile::NotAFile) continue;
      std::printf("pending    %s\n", leftAloneText(f, true).c_str());
      blocked = true;
    }
  }
  if (!problem.empty()) {
    std::printf("slot       %s\n", problem.c_str());
    return 1;
  }
  std::printf("slot       %s%s\n", check.usable ? "usable" : "damaged: ", check.reason);
  return check.usable && !blocked ? 0 : 1;
}

int check(const std::string& folder) {
  if (!os::isDirectory(folder)) return qvtool::failWith("save check", folder, "not a folder");
  int usable = 0, damaged = 0, empty = 0, blocked = 0;
  for (int32_t n = 0; n < kSaveSlotCount; ++n) {
    std::string dataName, slotName;
    saveGetFileNamesNarrow(n, dataName, slotName);
    const SaveFile slot = readSaveFile(folder + "/" + slotName, kSlotReadLimit);
    const SaveFile data = readSaveFile(folder + "/" + dataName, kDataReadLimit);
    // A pending file is read only when it is a regular file; its size limit is the game's.
    const SaveFile slotPending = readSaveFile(folder + "/" + slotName + ".new", kSlotReadLimit);
    const SaveFile dataPending = readSaveFile(folder + "/" + dataName + ".new", kDataReadLimit);
    if (slot.kind == SaveFile::Absent && data.kind == SaveFile::Absent && slotPending.kind == SaveFile::Absent &&
        dataPending.kind == SaveFile::Absent) {
      ++empty;
      continue;
    }
    // What stands at a pending name and is not a regular file blocks every save to the slot.
    std::string pendingBlock;
    for (const SaveFile* f : {&dataPending, &slotPending}) {
      if (f->kind == SaveFile::NotAFile && pendingBlock.empty()) pendingBlock = leftAloneText(*f, true);
    }
    const Bytes* shown = nullptr;
    std::string state;
    bool ok = false;
    if (data.kind == SaveFile::NotAFile || slot.kind == SaveFile::NotAFile) {
      state = "not usable: " + leftAloneText(data.kind == SaveFile::NotAFile ? data : slot, false);
    } else if (data.kind == SaveFile::Unreadable || slot.kind == SaveFile::Unreadable) {
      const SaveFile& f = data.kind == SaveFile::Unreadable ? data : slot;
      state = "not usable: " + f.name + " " + f.reason;
    } else {
      // Empty files count as missing, as the game reads them.
      const SlotFileCheck main = slotFileCheck(slot.bytes.data(), slot.bytes.size(), data.bytes.data(), data.bytes.size());
      const bool pendingReadable = pendingBlock.empty();
      if (slot.there() && data.there() && main.usable) {
        state = "usable";
        shown = &slot.bytes;
      } else if (slotPending.there() && data.there() &&
                 slotFileCheck(slotPending.bytes.data(), slotPending.bytes.size(), data.bytes.data(), data.bytes.size())
                     .usable) {
        state = "usable (its slot file waits under its pending name)";
        shown = &slotPending.bytes;
      } else if (pendingReadable && slotPending.there() && dataPending.there() &&
                 slotFileCheck(slotPending.bytes.data(), slotPending.bytes.size(), dataPending.bytes.data(),
                               dataPending.bytes.size())
                     .usable) {
        state = "usable once the program starts (a save cut short is finished then)";
        shown = &slotPending.bytes;
      } else if (!slot.there() || !data.there()) {
        const SaveFile& f = !slot.there() ? slot : data;
        const char* which = !slot.there() ? "slot file" : "data file";
        state = std::string("damaged: ") +
                (f.kind == SaveFile::Empty ? std::string("the ") + which + " is empty (the game reads it as missing)"
                                           : std::string("no ") + which);
      } else {
        state = std::string("damaged: ") + main.reason;
      }
      ok = shown != nullptr;
    }
    ok ? ++usable : ++damaged;
    if (!pendingBlock.empty()) {
      state += (ok ? ", but " : "; ") + pendingBlock;
      ++blocked;
    }
    std::printf("slot %02d %s: %s", n, slotName.c_str(), state.c_str());
    if (ok) {
      const uint8_t* infoBytes = shown->data() + kSlotFileInfoOffset;
      std::printf(", saved %s, \"%s\"", timeText(infoBytes).substr(0, 19).c_str(),
                  fieldText(infoBytes, SlotText::Subtitle).c_str());
    }
    std::printf("\n");
  }
  std::printf("%d usable, %d damaged, %d empty", usable, damaged, empty);
  if (blocked > 0) std::printf(", %d that cannot be saved to", blocked);
  std::printf("\n");
  return damaged == 0 && blocked == 0 ? 0 : 1;
}

int put(const std::string& folder, const char* slotText, const std::string& imagePath, const char* subtitle) {
  char* end = nullptr;
  const long slot = std::strtol(slotText, &end, 10);
  if (end == slotText || *end != '\0' || slot < 0 || slot >= kSaveSlotCount)
    return qvtool::failWith("save put", slotText, "not a slot number (0 to 49)");
  Bytes image;
  if (!qvtool::loadInput("save put", imagePath, image)) return 1;
  // A game image gets what the game's save step writes into its copy: the 1-based slot number and one
  // more save; its slot record takes the image's save title as the subtitle and the image's summary.
  // Other bytes are stored as they stand, so damaged data can be tried out.
  const bool gameImage = image.size() == kDbSaveImageSize;
  if (gameImage) {
    dbImageSetLastSlot(image.data(), static_cast<uint16_t>(slot + 1));
    dbImageAddSaveCount(image.data(), 1);
  }
  qvtool::ReasonCapture reason;
  platform::store::storeSetFolder(folder);
  if (!platform::store::storeOpen())
    return qvtool::failWith("save put", folder, reason.reason().empty() ? "the folder cannot be used" : reason.reason());
  qvtools::SlotInfoSpec spec;
  if (subtitle != nullptr) {
    spec.subtitle = subtitle;
  } else if (gameImage) {
    // Read from the image's own field: the game's title getter would bring the live game state in.
    const char* title = reinterpret_cast<const char*>(image.data() + dbimg::kSaveTitle);
    spec.subtitle.assign(title, strnlen(title, dbimg::kSaveTitleSize));
  }
  if (gameImage) {
    // The load screen's detail box is read from the summary, as the game's own save writes it.
    spec.detail.resize(kSaveSummarySize);
    saveDataMakeSummary(image.data(), spec.detail.data());
  }
  const Bytes infoBytes = qvtools::writeSlotInfo(spec);
  const SaveWrite result = saveWriteSlotImage(static_cast<int32_t>(slot), infoBytes.data(), image.data(), image.size());
  platform::store::storeClose();
  switch (result) {
    case SaveWrite::Ok:
      if (gameImage) {
        std::printf("slot %02ld saved (%zu bytes; slot number %u, save count %u)\n", slot, image.size(),
                    dbImageGetU16(image.data(), dbimg::kLastSlot), dbImageGetU32(image.data(), dbimg::kSaveCount));
      } else {
        std::printf("slot %02ld saved (%zu bytes as they stand: not a game image of %zu bytes)\n", slot, image.size(),
                    kDbSaveImageSize);
      }
      return 0;
    case SaveWrite::NoSpace:
      return qvtool::failWith("save put", folder, "not saved, not enough space: " + reason.reason());
    case SaveWrite::WriteFailed:
      return qvtool::failWith("save put", folder, "not saved: " + reason.reason());
    case SaveWrite::BadRequest:
      break;
  }
  return qvtool::failWith("save put", imagePath, "not a save image (it is empty or too large)");
}

// Every warning logged while it lives, in order, without printing them.
class WarningList {
 public:
  WarningList() { previous_ = qv::logSetSink(sink, this, &previousContext_); }
  ~WarningList() { qv::logSetSink(previous_, previousContext_); }
  WarningList(const WarningList&) = delete;
  WarningList& operator=(const WarningList&) = delete;
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  static void sink(qv::LogLevel level, const char* text, void* self) {
    if (level >= qv::LogLevel::Warn) static_cast<WarningList*>(self)->lines_.emplace_back(text);
  }
  std::vector<std::string> lines_;
  qv::LogSink previous_ = nullptr;
  void* previousContext_ = nullptr;
};

// The save image's header words and list counts, then what a load makes of it: taken as it is, taken
// with the repairs the load makes (each listed), or refused.
// What the camp menu changes: money, the inventory, each member's HP, SP and equipment (the maxima are
// the record's own, before equipment and class, which need the game tables), and the plans carried out.
void dumpCamp(const uint8_t* d) {
  std::printf("money %u\n", dbImageGetU32(d, dbimg::kMoney));
  const uint32_t items = std::min<uint32_t>(dbImageGetU16(d, dbimg::kInventoryCount), static_cast<uint32_t>(dbimg::kInventoryCapacity));
  for (uint32_t i = 0; i < items; ++i) {
    const uint8_t* e = d + dbimg::kInventory + dbimg::kInventoryEntrySize * i;
    std::printf("item %u count %u\n", dbImageGetU16(e, 0), e[2]);
  }
  for (int32_t i = 0; i < dbimg::kRosterSize; ++i) {
    const uint8_t* c = d + dbimg::kRoster + dbimg::kCharaSize * static_cast<size_t>(i);
    const uint16_t id = dbImageGetU16(c, dbchara::kId);
    if (id == 0) continue;
    auto param = [&](uint32_t k) {
      return dbImageGetI32(c, dbchara::kBaseParams + 4 * k) + dbImageGetI32(c, dbchara::kBonusParams + 4 * k);
    };
    std::printf("member %u hp %d/%d sp %d/%d equip ", id, dbImageGetI32(c, dbchara::kHp), param(0),
                dbImageGetI32(c, dbchara::kSp), param(2));
    for (int32_t slot = 0; slot < dbchara::kEquipSlots; ++slot)
      std::printf("%s%u", slot == 0 ? "" : ",", dbImageGetU32(c, dbchara::kEquip + 4 * static_cast<uint32_t>(slot)));
    std::printf("\n");
  }
  for (int32_t plan = 0; plan < dbimg::kPlanCount; ++plan)
    if ((d[dbimg::kPlanStates + static_cast<size_t>(plan)] & 0x2) != 0) std::printf("plan %d done\n", plan);
}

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
    std::printf("scene mode     %u\n", dbImageGetU32(d, dbimg::kSceneMode));
    // A scramble with seed 0 changes no byte.
    if (dbImageGetU32(d, dbimg::kScrambleWords) != 0 && dbImageGetU32(d, dbimg::kScrambleSeed) != 0) {
      std::printf("scrambled      yes: the game never unscrambles a save, so it reads the scrambled words below "
                  "as they stand\n");
    }
  }
  if (image.size() >= kDbSaveImageSize) {
    const uint8_t* d = image.data();
    std::printf("title          \"%s\"\n",
                qvtool::printable(reinterpret_cast<const char*>(d + dbimg::kSaveTitle), dbimg::kSaveTitleSize).c_str());
    std::printf("clear count    %u\n", dbImageGetU32(d, dbimg::kCycleCount));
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
      std::printf("roster %02d      id %u \"%s\"%s\n", i, id,
                  qvtool::printable(reinterpret_cast<const char*>(c + dbchara::kName), dbchara::kNameSize).c_str(),
                  (dbImageGetU32(c, dbchara::kFlags) & kCharaAway) != 0 ? " (away)" : "");
      ++members;
    }
    const stChara* leader = dbImageFindLeader(d);
    std::printf("leader         %u%s\n", dbImageGetU32(d, dbimg::kLeader),
                leader == nullptr && dbImageGetU32(d, dbimg::kLeader) != 0 ? " (not in the roster)" : "");
    if (members == 0) std::printf("roster         empty\n");
    dumpCamp(d);
    // Missions: the one taken and every state word that is not zero.
    std::printf("active mission %d\n", dbImageGetI32(d, dbimg::kActiveMission));
    for (int32_t id = 1; id < dbimg::kMissionCount; ++id) {
      const uint32_t state = dbImageGetU32(d, dbimg::kMissionStates + dbimg::kMissionStateSize * static_cast<size_t>(id));
      if (state != 0) std::printf("mission %d state 0x%x\n", id, state);
    }
    // The board's sort order, kept in the first menu-memory word (0 until the board first opens).
    std::printf("mission sort %u\n", dbImageGetU32(d, dbimg::kMissionSortMode));
  }
  char reason[128];
  const DbImageCheck check = dbSaveImageCheck(image.data(), image.size(), reason, sizeof reason);
  if (check == DbImageCheck::kOk) {
    std::printf("check          ok\n");
    return 0;
  }
  if (check == DbImageCheck::kListCount || check == DbImageCheck::kIdRange) {
    // The load takes such an image and repairs it: run the same repairs on a copy and list them.
    Bytes copy = image;
    WarningList repairs;
    const int32_t n = dbSaveImageRepairRanges(copy.data());
    std::printf("check          the game loads it with %d repair%s (first: the %s check: %s)\n", static_cast<int>(n),
                n == 1 ? "" : "s", dbImageCheckName(check), reason);
    for (const std::string& line : repairs.lines()) {
      const std::string prefix = "database: ";
      std::printf("repair         %s\n",
                  (line.compare(0, prefix.size(), prefix) == 0 ? line.substr(prefix.size()) : line).c_str());
    }
    return 0;
  }
  std::printf("check          fails the %s check: %s; the game refuses the image\n", dbImageCheckName(check), reason);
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
               "saves an image into a slot, or dumps a save image and what a load makes of it",
               saveRun);
