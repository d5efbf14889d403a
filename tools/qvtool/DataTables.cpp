/*
 * Finds database files in the archives of a data folder and feeds a table's parts into a table
 * set. open() must succeed first, since it fills the archive list that read() and size() walk in
 * order; loadTable() then asks for each part by name and counts what it found and what the set
 * refused.
 */
#include "DataTables.h"

#include <cstdio>

#include "InputFile.h"
#include "database/core/DbTableSet.h"
#include "database/tables/DbTableDefs.h"
#include "middleware/pack/PackFileSystem.h"
#include "platform/os/File.h"

namespace qvtool {

DataFolder::DataFolder() = default;
DataFolder::~DataFolder() = default;

bool DataFolder::open(const std::string& dir, const char* command) {
  if (!platform::os::isDirectory(dir)) {
    std::fprintf(stderr, "%s: %s: not a folder\n", command, dir.c_str());
    return false;
  }
  qvtool::ReasonCapture quiet;
  std::string why;
  // The patch archive is listed first because later lookups stop at the first hit.
  for (const char* name : {"PATCH", "SYSTEM"}) {
    const std::string index = dir + "/data/" + name + ".cpk";
    if (!platform::os::pathExists(index)) continue;
    auto fs = std::make_unique<PackFileSystem>();
    if (qvtool::mountPack(index, *fs, why)) packs_.push_back(std::move(fs));
  }
  if (packs_.empty()) std::fprintf(stderr, "%s: %s: no data/SYSTEM.cpk to read the database from\n", command, dir.c_str());
  return !packs_.empty();
}

bool DataFolder::read(const std::string& path, std::vector<uint8_t>& out) {
  for (const auto& fs : packs_) {
    std::unique_ptr<uint8_t[]> buffer;
    uint32_t size = 0;
    if (!fs->LoadFile(path.c_str(), buffer, size)) continue;
    out.assign(buffer.get(), buffer.get() + size);
    return true;
  }
  return false;
}

uint32_t DataFolder::size(const std::string& path) {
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

TableLoad loadTable(DataFolder& folder, DbTableSet& set, Loaded& loaded, int32_t table) {
  TableLoad r;
  const DbTableDef* def = dbTableDef(table);
  // With two extra parts the names end in .gbin, 01.gbin and 02.gbin; a missing part is skipped,
  // not an error.
  for (uint32_t part = 0; part <= def->extraParts; ++part) {
    char name[64];
    if (part == 0)
      std::snprintf(name, sizeof name, "/database/%s.gbin", def->name);
    else
      std::snprintf(name, sizeof name, "/database/%s%02u.gbin", def->name, part);
    std::vector<uint8_t> bytes;
    if (folder.size(name) == 0 || !folder.read(name, bytes) || bytes.empty()) continue;
    ++r.found;
    // Read before the move: argument order is unspecified, so taking it inside the call could give
    // 0.
    const uint64_t size = bytes.size();
    if (!set.addTablePart(table, part, loaded.keep(std::move(bytes)), size)) ++r.dropped;
  }
  return r;
}

}  // namespace qvtool
