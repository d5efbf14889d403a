/*
 * Points the kernel at a fresh folder for the lifetime of the object and reads and writes files
 * below it. The constructor keeps the old language and then sets language, region source and data
 * folder; the destructor undoes this before the TempDir member removes the files. The region is
 * shared by the process and the data folder goes back to empty rather than to an earlier one, so
 * two of these objects must not overlap.
 */
#include "TempDataFolder.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sources/kernel/Kernel.h"
#include "sources/kernel/KernelFile.h"

namespace qvtest {
namespace {

// The kernel is given a plain function, which cannot reach an object, so the value lives here.
std::atomic<int32_t> gRegion{1};
int32_t region() { return gRegion.load(); }

}  // namespace

std::vector<uint8_t> bytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

TempDataFolder::TempDataFolder() : path_(dir_.file("data-root")) {
  std::filesystem::create_directories(path_);
  savedLanguage_ = kernelGetLanguage();
  kernelSetLanguage(1);
  gRegion = 1;
  kernelSetRegionSource(region);
  kernelSetDataFolder(path_);
}

TempDataFolder::~TempDataFolder() {
  kernelSetDataFolder("");
  kernelSetRegionSource(nullptr);
  kernelSetLanguage(savedLanguage_);
}

bool TempDataFolder::writePack(const std::string& base, const PackFiles& files,
                               const qvtools::PackWriterOptions& options) {
  const std::filesystem::path target(file(base));
  std::filesystem::create_directories(target.parent_path());
  qvtools::PackWriter writer(options);
  for (const auto& [name, bytes] : files)
    if (!writer.addFile(name, bytes)) return false;
  return writer.write(target.string());
}

void TempDataFolder::writeFile(const std::string& relative, const std::vector<uint8_t>& bytes) {
  const std::filesystem::path target(file(relative));
  std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> TempDataFolder::readFile(const std::string& relative) const {
  // A file that cannot be opened gives an empty vector, the same as an empty file.
  std::ifstream in(file(relative), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void TempDataFolder::setRegion(int32_t value) { gRegion = value; }

}  // namespace qvtest
