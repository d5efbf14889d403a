// qvtool db: what the game database would load from a data folder, read through the program's own
// pack reader and table loader: every table with its parts, records and record size, or one record's
// fields by name.

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"
#include "InputFile.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbInventory.h"
#include "database/state/DbMissions.h"
#include "database/state/DbProgress.h"
#include "database/tables/DbLayouts.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "middleware/pack/PackFileSystem.h"
#include "platform/os/File.h"

namespace {

constexpr const char* kUsage = "ls DIR | get DIR TABLE ID";

// The data folder's archives that hold the database, read directly by the pack reader (the tool needs
// no file manager): the patch archive first, as the program's file layer resolves it, then SYSTEM.
class DataFolder {
 public:
  // Succeeds when at least one archive could be mounted. An index that is absent or refused is
  // passed over, and the order of the names here becomes the search order of read and size.
  bool open(const std::string& dir) {
    if (!platform::os::isDirectory(dir)) {
      std::fprintf(stderr, "qvtool db: %s: not a folder\n", dir.c_str());
      return false;
    }
    qvtool::ReasonCapture quiet;
    std::string why;
    for (const char* name : {"PATCH", "SYSTEM"}) {
      const std::string index = dir + "/data/" + name + ".cpk";
      if (!platform::os::pathExists(index)) continue;
      auto fs = std::make_unique<PackFileSystem>();
      if (qvtool::mountPack(index, *fs, why)) packs_.push_back(std::move(fs));
    }
    if (packs_.empty()) std::fprintf(stderr, "qvtool db: %s: no data/SYSTEM.cpk to read the database from\n", dir.c_str());
    return !packs_.empty();
  }

  // The whole file; false when no archive holds it or the read fails.
  bool read(const std::string& path, std::vector<uint8_t>& out) {
    for (const auto& fs : packs_) {
      std::unique_ptr<uint8_t[]> buffer;
      uint32_t size = 0;
      // An archive that fails to load the file does not end the search; the next one is tried.
      if (!fs->LoadFile(path.c_str(), buffer, size)) continue;
      out.assign(buffer.get(), buffer.get() + size);
      return true;
    }
    return false;
  }
  // The size the program's file layer reports (the first archive holding the file); 0 when absent.
  // The program requests no file of size 0, so such a file counts as absent.
  uint32_t size(const std::string& path) {
    // The first archive that opens the file decides, even if its size is 0 or cannot be told. An
    // empty file in PATCH therefore hides a filled one of the same name in SYSTEM, whereas read
    // moves on only when a load fails.
    for (const auto& fs : packs_) {
      int32_t handle = -1;
      if (!fs->Open(path.c_str(), handle)) continue;
      uint32_t bytes = 0;
      if (!fs->GetSize(handle, bytes)) bytes = 0;
      fs->Close(handle);
      return bytes;
    }
    return 0;
  }

 private:
  std::vector<std::unique_ptr<PackFileSystem>> packs_;
};

// Files read into the set stay here while it is in use.
struct Loaded {
  std::vector<std::vector<uint8_t>> files;
  // Takes over the bytes and returns their address for the table set. The address stays valid as
  // more files are added: when the outer vector grows, the inner vectors are moved and their heap
  // blocks stay where they are.
  uint8_t* keep(std::vector<uint8_t> bytes) {
    files.push_back(std::move(bytes));
    return files.back().data();
  }
};

struct TableLoad {
  uint32_t found = 0;    // part files present (a 0-byte file is never requested, so it is absent)
  uint32_t dropped = 0;  // present but refused
};

// Adds each part file of one table to the set and counts the outcome. A missing or refused part
// does not stop the later ones. The caller must call set.finish() after its last table and keep
// loaded alive while the set is in use.
TableLoad loadTable(DataFolder& folder, DbTableSet& set, Loaded& loaded, int32_t table) {
  TableLoad r;
  const DbTableDef* def = dbTableDef(table);
  // extraParts counts the files beyond the first, so the bound is inclusive: with 2 extra parts,
  // stItem would be read from stItem.gbin, stItem01.gbin and stItem02.gbin.
  for (uint32_t part = 0; part <= def->extraParts; ++part) {
    char name[64];
    if (part == 0)
      std::snprintf(name, sizeof name, "/database/%s.gbin", def->name);
    else
      std::snprintf(name, sizeof name, "/database/%s%02u.gbin", def->name, part);
    std::vector<uint8_t> bytes;
    // size is asked first because it applies the rule that an empty file in the first archive
    // counts as absent; read alone could reach a later archive's copy.
    if (folder.size(name) == 0 || !folder.read(name, bytes) || bytes.empty()) continue;
    ++r.found;
    // Taken before the call because the order in which arguments are evaluated is not fixed, and
    // the vector is empty once moved.
    const uint64_t size = bytes.size();
    if (!set.addTablePart(table, part, loaded.keep(std::move(bytes)), size)) ++r.dropped;
  }
  return r;
}

// Loads all the tables into one set and prints a line for each, then the counts of the files kept
// outside these tables. Dropped or missing parts are only noted; the status is 1 just when the
// folder cannot be opened.
int list(const std::string& dir) {
  DataFolder folder;
  if (!folder.open(dir)) return 1;
  DbTableSet set;
  Loaded loaded;
  TableLoad loads[kDbTableCount];
  {
    qvtool::ReasonCapture reasons;  // the reasons are told per table below
    for (int32_t t = 0; t < kDbTableCount; ++t) loads[t] = loadTable(folder, set, loaded, t);
    // Runs once, after the last part has been added and before records or index are read.
    set.finish();
  }
  std::printf("%-3s %-22s %6s %8s %7s\n", "no", "table", "parts", "records", "size");
  for (int32_t t = 0; t < kDbTableCount; ++t) {
    const DbTableDef* def = dbTableDef(t);
    std::string note;
    if (loads[t].dropped > 0) note += "  " + std::to_string(loads[t].dropped) + " part(s) dropped";
    if (loads[t].found == 0) note += "  no file";
    if (t == kDbItem && !set.tables[t].records.empty()) {
      // The records are sorted, so the first one carries the lowest id. If that is 1, for example,
      // the note says that ids past the index find id 1.
      const int32_t lowest = dbKeyRead(set.tables[t].records.front(), def->indexKey);
      if (lowest != 0) note += "  no id-0 record: ids past the index find id " + std::to_string(lowest);
    }
    // Dropped parts are also counted as found, so the difference is the number accepted: 3 found
    // with 1 dropped prints 2.
    std::printf("%-3d %-22s %6u %8zu %7u%s\n", t, def->name, loads[t].found - loads[t].dropped,
                set.tables[t].records.size(), def->recordSize, note.c_str());
  }
  int32_t levels = 0, classes = 0, headers = 0, unread = 0, strings = 0;
  for (int32_t n = 0; n < kDbLevelTablesLoaded; ++n) {
    char name[64];
    // The files are numbered from 01 while the loop counts from 0.
    std::snprintf(name, sizeof name, "/database/stCharaLevelUp%02d.gbin", n + 1);
    levels += folder.size(name) != 0 ? 1 : 0;
  }
  // The program asks for the parameter file of a class only when the class has a header.
  const std::vector<const uint8_t*>& classIndex = set.tables[kDbClassHeader].index;
  for (int32_t c = 1; c < kDbClassSlots; ++c) {
    char name[64];
    std::snprintf(name, sizeof name, "/database/stClassParameter%03d.gbin", c);
    // The index may be shorter than the number of class slots, so its length is checked before the
    // entry; a null entry means the class has no header.
    const bool header = static_cast<size_t>(c) < classIndex.size() && classIndex[static_cast<size_t>(c)] != nullptr;
    const bool present = folder.size(name) != 0;
    headers += header ? 1 : 0;
    // A class with a header but no file raises only headers, so the summary shows the shortfall. A
    // file without a header goes to unread and stays out of both numbers.
    classes += header && present ? 1 : 0;
    unread += !header && present ? 1 : 0;
  }
  for (int32_t k = 0; k < kDbStringFileCount; ++k)
    strings += folder.size(std::string("/database/") + dbStringFileName(k)) != 0 ? 1 : 0;
  std::printf("level-up files %d of %d, class parameter files %d of %d classes with a header, string files %d of %d\n",
              levels, kDbLevelTablesLoaded, classes, headers, strings, kDbStringFileCount);
  if (unread > 0) std::printf("%d class parameter file(s) of classes without a header are not read\n", unread);
  return 0;
}

// Prints one line per field in layout order: a plain value, or a bracketed list for an array.
void printRecord(const DbLayout& layout, const uint8_t* record) {
  for (size_t i = 0; i < layout.fieldCount; ++i) {
    const DbFieldDef& f = layout.fields[i];
    // Text and byte fields are formatted in one call whatever their count, as that count is their
    // length and not a number of separate values.
    const bool whole = f.type == DbFieldType::Chars || f.type == DbFieldType::Bytes;
    if (whole || f.count == 1) {
      std::printf("  %-16s %s\n", f.name, dbFieldFormat(f, record, 0, dbRecordText).c_str());
      continue;
    }
    // Arrays without their trailing zeros.
    std::vector<std::string> values;
    // All the elements are formatted first, then zeros and empty strings are cut from the end
    // only: 5, 0, 3, 0, 0 prints as [5, 0, 3], and an array of zeros prints as []. Zeros in the
    // middle stay, so each value keeps its position.
    for (uint32_t k = 0; k < f.count; ++k) values.push_back(dbFieldFormat(f, record, k, dbRecordText));
    while (!values.empty() && (values.back() == "0" || values.back() == "\"\"")) values.pop_back();
    std::string joined;
    for (size_t k = 0; k < values.size(); ++k) joined += (k > 0 ? ", " : "") + values[k];
    std::printf("  %-16s [%s]\n", f.name, joined.c_str());
  }
}

// The lookup the game makes for an id of a table, where it has one of its own.
struct GameLookup {
  const char* name;
  // Null for a table without a lookup of its own, which sends get to the general search.
  const uint8_t* (*find)(int32_t id);
};

// Brings the differently typed results of the lookups to one pointer type, so they fit a single
// function pointer. A null record stays null.
template <typename T>
const uint8_t* bytesOf(const T* record) {
  return reinterpret_cast<const uint8_t*>(record);
}

// The lambdas capture nothing, which is what lets them convert to the plain pointer in GameLookup.
// They search the bound table set, so get must have bound one before calling find.
GameLookup gameLookup(int32_t table) {
  switch (table) {
    case kDbCharaPlayer: return {"dbSearchCharaPlayer", [](int32_t id) { return bytesOf(dbSearchCharaPlayer(id)); }};
    case kDbCharaMonster: return {"dbSearchCharaMonster", [](int32_t id) { return bytesOf(dbSearchCharaMonster(id)); }};
    case kDbDungeon: return {"dbSearchDungeon", [](int32_t id) { return bytesOf(dbSearchDungeon(id)); }};
    case kDbItem: return {"dbSearchItem", [](int32_t id) { return bytesOf(dbSearchItemRaw(id)); }};
    case kDbAbility: return {"dbSearchAbility", [](int32_t id) { return bytesOf(dbSearchAbility(id)); }};
    case kDbTreasure: return {"dbSearchTreasure", [](int32_t id) { return bytesOf(dbSearchTreasure(id)); }};
    case kDbAvatar: return {"dbSearchAvatar", [](int32_t id) { return bytesOf(dbSearchAvatar(id)); }};
    case kDbSkill: return {"dbSearchSkill", [](int32_t id) { return bytesOf(dbSearchSkill(id)); }};
    case kDbSkillScope: return {"dbSearchSkillScope", [](int32_t id) { return bytesOf(dbSearchSkillScope(id)); }};
    case kDbBattleAI: return {"dbSearchBattleAI", [](int32_t id) { return bytesOf(dbSearchBattleAI(id)); }};
    case kDbGallery: return {"dbSearchGallery", [](int32_t id) { return bytesOf(dbSearchGallery(id)); }};
    case kDbAvtMsg: return {"dbSearchAvtMsg", [](int32_t id) { return bytesOf(dbSearchAvtMsg(id)); }};
    case kDbHelp: return {"dbSearchHelp", [](int32_t id) { return bytesOf(dbSearchHelp(id)); }};
    case kDbVideo: return {"dbSearchVideo", [](int32_t id) { return bytesOf(dbSearchVideo(id)); }};
    case kDbArea: return {"dbSearchArea", [](int32_t id) { return bytesOf(dbSearchArea(id)); }};
    case kDbDungeonObject:
      return {"dbSearchDungeonObject", [](int32_t id) { return bytesOf(dbSearchDungeonObject(id)); }};
    case kDbDungeonObjectEffect:
      return {"dbSearchDungeonObjectEffect", [](int32_t id) { return bytesOf(dbSearchDungeonObjectEffect(id)); }};
    case kDbDungeonObjectEmit:
      return {"dbSearchDungeonObjectEmit", [](int32_t id) { return bytesOf(dbSearchDungeonObjectEmit(id)); }};
    case kDbFormation: return {"dbSearchFormation", [](int32_t id) { return bytesOf(dbSearchFormation(id)); }};
    case kDbClassHeader: return {"dbSearchClassHeader", [](int32_t id) { return bytesOf(dbSearchClassHeader(id)); }};
    case kDbClassExp: return {"dbSearchClassExp", [](int32_t id) { return bytesOf(dbSearchClassExp(id)); }};
    case kDbPlan: return {"dbSearchPlan", [](int32_t id) { return bytesOf(dbSearchPlan(id)); }};
    case kDbMission: return {"dbSearchMission", [](int32_t id) { return bytesOf(dbSearchMission(id)); }};
    case kDbScenarioTitle:
      return {"dbSearchScenarioTitle", [](int32_t id) { return bytesOf(dbSearchScenarioTitle(id)); }};
    case kDbRandomItem: return {"dbSearchRandomItem", [](int32_t id) { return bytesOf(dbSearchRandomItem(id)); }};
    case kDbVornakTransSkill:
      return {"dbSearchTransSkill", [](int32_t id) { return bytesOf(dbSearchTransSkill(id)); }};
    // get then searches by key, or by position if the table has no search key.
    default: return {nullptr, nullptr};
  }
}

// Where a record lies in the table's (sorted) order; -1 when it is none of its records.
int64_t positionOf(int32_t table, const uint8_t* record) {
  // Compares addresses, not contents, so the record must point into the bound set. The walk is
  // linear, which is fine for the single message that needs it.
  for (uint32_t i = 0; i < dbTableGetNum(table); ++i)
    if (dbTableGet(table, i) == record) return i;
  return -1;
}

void printHeader(const DbTableDef* def, const char* how, long long id) {
  std::printf("%s %s %lld (%u bytes)\n", def->name, how, id, def->recordSize);
}

// By the game's own lookup where the table has one: the record it gives, and what it gives instead
// when the table lacks the id (null, or a stand-in record). 0 when the id is found, 1 otherwise.
int getByGameLookup(int32_t table, const GameLookup& lookup, long long id) {
  const DbTableDef* def = dbTableDef(table);
  // Meaningful only when id fits in 32 bits. Each use is guarded by a range test, since 4294967297
  // would otherwise be cut to 1 and find the wrong record.
  const auto key = static_cast<int32_t>(id);
  const uint8_t* record = nullptr;
  {
    qvtool::ReasonCapture quiet;  // the lookups' own "(id) : NULL!" lines
    record = id >= INT32_MIN && id <= INT32_MAX ? lookup.find(key) : nullptr;
  }
  // id stays in its wide type here, so a value cut down to 32 bits cannot pass as a match.
  if (record != nullptr && dbKeyRead(record, def->searchKey) == id) {
    printHeader(def, "id", id);
    printRecord(*dbTableLayout(table), record);
    return 0;
  }
  std::string why;
  // This search goes around the game's lookup, so a record found here exists in the table even
  // though the lookup did not return it.
  const uint8_t* byKey = id >= INT32_MIN && id <= INT32_MAX ? dbTableSearchWalk(table, key) : nullptr;
  // An index size of 0 means the table has no index and skips this reason. With 1000 entries the
  // valid ids are 0 to 999, so both 1000 and -1 are told as lying past it.
  if (def->indexSize != 0 && (id < 0 || id >= static_cast<long long>(def->indexSize)))
    why = "it lies past the " + std::to_string(def->indexSize) + "-entry id index";
  else if (byKey != nullptr)
    why = "the lookup does not reach the record that carries it";
  else
    why = "no record carries it";
  if (byKey != nullptr && byKey != record)
    why += " (a record with that id is at position " + std::to_string(positionOf(table, byKey)) + ")";
  if (record == nullptr) {
    std::fprintf(stderr, "qvtool db get: %s has no record with id %lld: %s; the game's %s gives null\n", def->name,
                 id, why.c_str(), lookup.name);
    return 1;
  }
  const int32_t standIn = dbKeyRead(record, def->searchKey);
  std::fprintf(stderr, "qvtool db get: %s has no record with id %lld: %s; the game's %s gives the record with id %d instead\n",
               def->name, id, why.c_str(), lookup.name, standIn);
  std::printf("%s id %lld gives id %d (%u bytes)\n", def->name, id, standIn, def->recordSize);
  printRecord(*dbTableLayout(table), record);
  return 1;
}

// Checks the table and the id before opening any archive, so a mistyped argument gives status 2 at
// once. Status 1 means that the folder or the record was not found.
int get(const std::string& dir, const std::string& tableName, const std::string& idText) {
  char* end = nullptr;
  int32_t table = static_cast<int32_t>(std::strtol(tableName.c_str(), &end, 10));
  // Text that is not wholly a number is taken as a table name: "12" selects table 12, while
  // "stItem" goes to dbTableByName. The check that follows covers unknown names and numbers out of
  // range alike.
  if (end == tableName.c_str() || *end != '\0') table = dbTableByName(tableName.c_str());
  if (dbTableDef(table) == nullptr) {
    std::fprintf(stderr, "qvtool db get: no table '%s' (a name such as stItem, or 0..31)\n", tableName.c_str());
    return 2;
  }
  // Read as 64 bits so that an id beyond the 32-bit range is reported as typed instead of being
  // cut to another id.
  const long long id = std::strtoll(idText.c_str(), &end, 10);
  if (end == idText.c_str() || *end != '\0') {
    std::fprintf(stderr, "qvtool db get: '%s' is not a number\n", idText.c_str());
    return 2;
  }
  DataFolder folder;
  if (!folder.open(dir)) return 1;
  DbTableSet set;
  Loaded loaded;
  {
    qvtool::ReasonCapture reasons;
    // Only the requested table is loaded; the others stay empty in this set.
    loadTable(folder, set, loaded, table);
    set.finish();
  }
  // The lookups and dbTable functions below take no set and work on the bound one. Nothing returns
  // between here and the rebinding, so the earlier set is put back on every path.
  const DbTableSet* previous = dbTablesBind(&set);
  const DbTableDef* def = dbTableDef(table);
  int status = 0;
  const GameLookup lookup = gameLookup(table);
  if (lookup.find != nullptr) {
    status = getByGameLookup(table, lookup, id);
  } else {
    // Tables the game walks by position (rules, museum) or reads through others: by key, else by position.
    const uint8_t* record = nullptr;
    const char* how = "position";
    // A table with no search key is addressed by position, and how records which of the two was
    // used for the messages.
    if (def->searchKey.kind != DbKeyKind::None) {
      record = id >= INT32_MIN && id <= INT32_MAX ? dbTableSearch(table, static_cast<int32_t>(id)) : nullptr;
      how = "key";
    } else if (id >= 0 && id <= UINT32_MAX) {
      record = dbTableGet(table, static_cast<uint32_t>(id));
    }
    if (record == nullptr) {
      std::fprintf(stderr, "qvtool db get: %s has no record with %s %lld\n", def->name, how, id);
      status = 1;
    } else {
      printHeader(def, how, id);
      printRecord(*dbTableLayout(table), record);
    }
  }
  // Rebinding comes before the release, and loaded is destroyed only on return, so the bytes
  // outlast the set's use of them.
  dbTablesBind(previous);
  set.release(nullptr);
  return status;
}

// The argument counts must match exactly, so a missing or surplus argument prints the usage line.
int run(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "ls") return list(argv[2]);
  if (argc == 5 && std::string(argv[1]) == "get") return get(argv[2], argv[3], argv[4]);
  return qvtool::usageError(argv[0], kUsage);
}

}  // namespace

QVTOOL_COMMAND(db, "db", kUsage, "lists the game tables a data folder holds, or prints one record by id", run);
