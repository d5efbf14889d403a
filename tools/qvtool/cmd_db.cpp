// qvtool db: what the game database would load from a data folder, read through the program's own
// pack reader and table loader: every table with its parts, records and record size, or one record's
// fields by name.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"
#include "InputFile.h"
#include "database/core/DbTableSet.h"
#include "database/tables/DbLayouts.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "middleware/pack/PackFileSystem.h"
#include "platform/os/File.h"

namespace {

constexpr const char* kDbUsage = "ls DIR | get DIR TABLE ID";

// The data folder's archives that hold the database, read directly by the pack reader (the tool needs
// no file manager): the patch archive first, as the program's file layer resolves it, then SYSTEM.
class DataFolder {
 public:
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
      if (!fs->LoadFile(path.c_str(), buffer, size)) continue;
      out.assign(buffer.get(), buffer.get() + size);
      return true;
    }
    return false;
  }
  bool exists(const std::string& path) {
    for (const auto& fs : packs_) {
      int32_t handle = -1;
      if (!fs->Open(path.c_str(), handle)) continue;
      fs->Close(handle);
      return true;
    }
    return false;
  }

 private:
  std::vector<std::unique_ptr<PackFileSystem>> packs_;
};

// Files read into the set stay here while it is in use.
struct Loaded {
  std::vector<std::vector<uint8_t>> files;
  uint8_t* keep(std::vector<uint8_t> bytes) {
    files.push_back(std::move(bytes));
    return files.back().data();
  }
};

struct TableLoad {
  uint32_t found = 0;    // part files present
  uint32_t dropped = 0;  // present but refused
};

TableLoad loadTable(DataFolder& folder, DbTableSet& set, Loaded& loaded, int32_t table) {
  TableLoad r;
  const DbTableDef* def = dbTableDef(table);
  for (uint32_t part = 0; part <= def->extraParts; ++part) {
    char name[64];
    if (part == 0)
      std::snprintf(name, sizeof name, "/database/%s.gbin", def->name);
    else
      std::snprintf(name, sizeof name, "/database/%s%02u.gbin", def->name, part);
    std::vector<uint8_t> bytes;
    if (!folder.read(name, bytes)) continue;
    ++r.found;
    const uint64_t size = bytes.size();
    if (!set.addTablePart(table, part, loaded.keep(std::move(bytes)), size)) ++r.dropped;
  }
  return r;
}

int list(const std::string& dir) {
  DataFolder folder;
  if (!folder.open(dir)) return 1;
  DbTableSet set;
  Loaded loaded;
  TableLoad loads[kDbTableCount];
  {
    qvtool::ReasonCapture reasons;  // the reasons are told per table below
    for (int32_t t = 0; t < kDbTableCount; ++t) loads[t] = loadTable(folder, set, loaded, t);
    set.finish();
  }
  std::printf("%-3s %-22s %6s %8s %7s\n", "no", "table", "parts", "records", "size");
  for (int32_t t = 0; t < kDbTableCount; ++t) {
    const DbTableDef* def = dbTableDef(t);
    std::string note;
    if (loads[t].dropped > 0) note += "  " + std::to_string(loads[t].dropped) + " part(s) dropped";
    if (set.tables[t].refused) note += "  refused: no id-0 first record";
    if (loads[t].found == 0) note += "  no file";
    std::printf("%-3d %-22s %6u %8zu %7u%s\n", t, def->name, loads[t].found - loads[t].dropped,
                set.tables[t].records.size(), def->recordSize, note.c_str());
  }
  int32_t levels = 0, classes = 0, strings = 0;
  for (int32_t n = 0; n < kDbLevelTablesLoaded; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, "/database/stCharaLevelUp%02d.gbin", n + 1);
    levels += folder.exists(name) ? 1 : 0;
  }
  for (int32_t c = 1; c < kDbClassSlots; ++c) {
    char name[64];
    std::snprintf(name, sizeof name, "/database/stClassParameter%03d.gbin", c);
    classes += folder.exists(name) ? 1 : 0;
  }
  for (int32_t k = 0; k < kDbStringFileCount; ++k)
    strings += folder.exists(std::string("/database/") + dbStringFileName(k)) ? 1 : 0;
  std::printf("level-up files %d of %d, class parameter files %d, string files %d of %d\n", levels,
              kDbLevelTablesLoaded, classes, strings, kDbStringFileCount);
  return 0;
}

void printRecord(const DbLayout& layout, const uint8_t* record) {
  for (size_t i = 0; i < layout.fieldCount; ++i) {
    const DbFieldDef& f = layout.fields[i];
    const bool whole = f.type == DbFieldType::Chars || f.type == DbFieldType::Bytes;
    if (whole || f.count == 1) {
      std::printf("  %-16s %s\n", f.name, dbFieldFormat(f, record, 0, dbRecordText).c_str());
      continue;
    }
    // Arrays without their trailing zeros.
    std::vector<std::string> values;
    for (uint32_t k = 0; k < f.count; ++k) values.push_back(dbFieldFormat(f, record, k, dbRecordText));
    while (!values.empty() && (values.back() == "0" || values.back() == "\"\"")) values.pop_back();
    std::string joined;
    for (size_t k = 0; k < values.size(); ++k) joined += (k > 0 ? ", " : "") + values[k];
    std::printf("  %-16s [%s]\n", f.name, joined.c_str());
  }
}

int get(const std::string& dir, const std::string& tableName, const std::string& idText) {
  char* end = nullptr;
  int32_t table = static_cast<int32_t>(std::strtol(tableName.c_str(), &end, 10));
  if (end == tableName.c_str() || *end != '\0') table = dbTableByName(tableName.c_str());
  if (dbTableDef(table) == nullptr) {
    std::fprintf(stderr, "qvtool db get: no table '%s' (a name such as stItem, or 0..31)\n", tableName.c_str());
    return 2;
  }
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
    loadTable(folder, set, loaded, table);
    set.finish();
  }
  const DbTableSet* previous = dbTablesBind(&set);
  const DbTableDef* def = dbTableDef(table);
  // By the id index, else by the table's key, else by position.
  const uint8_t* record = nullptr;
  const char* how = "position";
  if (def->indexSize != 0) {
    record = dbTableIndex(table, static_cast<int32_t>(id));
    how = "id";
  } else if (def->searchKey.kind != DbKeyKind::None) {
    record = dbTableSearch(table, static_cast<int32_t>(id));
    how = "key";
  } else if (id >= 0) {
    record = dbTableGet(table, static_cast<uint32_t>(id));
  }
  int status = 0;
  if (record == nullptr) {
    std::fprintf(stderr, "qvtool db get: %s has no record with %s %lld\n", def->name, how, id);
    status = 1;
  } else {
    std::printf("%s %s %lld (%u bytes)\n", def->name, how, id, def->recordSize);
    printRecord(*dbTableLayout(table), record);
  }
  dbTablesBind(previous);
  set.release(nullptr);
  return status;
}

int dbRun(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "ls") return list(argv[2]);
  if (argc == 5 && std::string(argv[1]) == "get") return get(argv[2], argv[3], argv[4]);
  return qvtool::usageError(argv[0], kDbUsage);
}

}  // namespace

QVTOOL_COMMAND(db, "db", kDbUsage, "lists the game tables a data folder holds, or prints one record by id", dbRun);
