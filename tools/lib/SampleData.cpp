#include "SampleData.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "GstWriter.h"
#include "PackWriter.h"
#include "SampleDatabase.h"
#include "TidWriter.h"

namespace qvtools {
namespace {

std::vector<uint8_t> gradientTexture() {
  TidDocument doc;
  TidWriterImage image;
  image.name = "sample_gradient";
  image.width = 64;
  image.height = 64;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      image.data.push_back(static_cast<uint8_t>(x * 4));
      image.data.push_back(static_cast<uint8_t>(y * 4));
      image.data.push_back(0x80);
      image.data.push_back(0xFF);
    }
  }
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

std::vector<uint8_t> sampleTexts(const char* volume) {
  GstDocument doc;
  doc.entries.push_back({"IDS_SAMPLE_VOLUME", 0, volume});
  doc.entries.push_back({"IDS_SAMPLE_NOTE", 1, "Written by qvtool sample."});
  return writeGst(doc);
}

// What each stage of the engine reads from one archive of the set.
bool addSampleArchiveFiles(const std::string& volume, PackWriter& pack) { return addSampleDatabase(volume, pack); }

}  // namespace

bool writeSampleDataSet(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(folder) / "data", ec);
  if (ec) {
    std::fprintf(stderr, "cannot create %s/data: %s\n", folder.c_str(), ec.message().c_str());
    return false;
  }
  for (const char* volume : {"SYSTEM", "GAME", "GAME2", "SOUND", "MOVIE"}) {
    PackWriter pack;
    if (!pack.addFile("sample/texts.gst", sampleTexts(volume)) ||
        !pack.addFile("sample/gradient.tid", gradientTexture())) {
      std::fprintf(stderr, "sample archive %s: %s\n", volume, pack.error().c_str());
      return false;
    }
    if (!addSampleArchiveFiles(volume, pack)) return false;
    if (!pack.write(folder + "/data/" + volume)) return false;
  }
  return true;
}

}  // namespace qvtools
