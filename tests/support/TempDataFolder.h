#pragma once
// A fresh game data folder ("app0:") with archives written by the project's pack writer. While it
// lives the kernel's paths lead there, the text language is English and the region is the one set
// here (1 unless changed); everything goes back when it goes.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "PackWriter.h"
#include "TempDir.h"

namespace qvtest {

using PackFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

std::vector<uint8_t> bytesOf(const std::string& text);

class TempDataFolder {
 public:
  TempDataFolder();
  ~TempDataFolder();
  TempDataFolder(const TempDataFolder&) = delete;
  TempDataFolder& operator=(const TempDataFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& relative) const { return path_ + "/" + relative; }

  // Writes "<base>.cpk" and its data files below the folder ("data/SYSTEM" -> data/SYSTEM.cpk ...).
  bool writePack(const std::string& base, const PackFiles& files,
                 const qvtools::PackWriterOptions& options = {});
  void writeFile(const std::string& relative, const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> readFile(const std::string& relative) const;

  // The region the kernel and the file manager see.
  static void setRegion(int32_t region);

 private:
  TempDir dir_;
  std::string path_;
  int32_t savedLanguage_ = 0;
};

}  // namespace qvtest
