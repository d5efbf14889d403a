#pragma once
// The game tables of a data folder, read by the pack reader the way the program's file layer resolves
// them (the patch archive first, then SYSTEM), for the commands that look into the database.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DbTableSet;
class PackFileSystem;

namespace qvtool {

class DataFolder {
 public:
  DataFolder();
  ~DataFolder();
  // False (reason printed after `command`) when the folder holds no archive with the database.
  bool open(const std::string& dir, const char* command = "qvtool db");
  // The whole file; false when no archive holds it or the read fails.
  bool read(const std::string& path, std::vector<uint8_t>& out);
  // The size the program's file layer reports (the first archive holding the file); 0 when absent.
  // The program requests no file of size 0, so such a file counts as absent.
  uint32_t size(const std::string& path);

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
  uint32_t found = 0;    // part files present (a 0-byte file is never requested, so it is absent)
  uint32_t dropped = 0;  // present but refused
};

TableLoad loadTable(DataFolder& folder, DbTableSet& set, Loaded& loaded, int32_t table);

}  // namespace qvtool
