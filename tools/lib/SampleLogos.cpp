// The start-up logos of the sample data: four very short movies in /LOGO of the MOVIE archive, each a
// test pattern of its own size and frame count, and the notice picture "/protect/copy.tid" of the
// SYSTEM archive. Small enough that a headless run passes them in a few seconds.

#include <cstdio>
#include <string>

#include "MovieWriter.h"
#include "SampleData.h"
#include "TidWriter.h"

namespace qvtools {

MovieDocument sampleLogoDocument(int n) {
  MovieDocument doc;
  doc.width = 128;
  doc.height = 72;
  doc.frames = 12 + 3 * n;  // under a second each, and each its own length
  doc.fps = 30;
  doc.keyInterval = 6;
  doc.quality = 6;
  doc.audio = false;
  doc.title = "Sample logo " + std::to_string(n);
  return doc;
}

std::vector<uint8_t> sampleNoticePicture() {
  TidDocument doc;
  TidWriterImage image;
  image.name = "copy";
  image.width = 128;
  image.height = 72;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      // A dark field with a light band across the middle, where a notice's text would stand.
      const bool band = y >= 28 && y < 44 && x >= 16 && x < 112;
      image.data.push_back(band ? 0xE0 : 0x18);
      image.data.push_back(band ? 0xE0 : 0x20);
      image.data.push_back(band ? 0xD0 : 0x38);
      image.data.push_back(0xFF);
    }
  }
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

void addLogoMovieSample(SampleArchive& archive) {
  for (int n = 0; n < 4; ++n) {
    char path[32];
    std::snprintf(path, sizeof path, "LOGO/logo%02d.usm", n);
    std::string why;
    const std::vector<uint8_t> bytes = writeMovie(sampleLogoDocument(n), &why);
    if (bytes.empty()) std::fprintf(stderr, "sample: logo %d cannot be encoded: %s\n", n, why.c_str());
    archive.add(path, bytes, "start-up logo movie " + std::to_string(n) + " (ASF: WMV2 128x72, no sound)");
  }
}

void addNoticePictureSample(SampleArchive& archive) {
  archive.add("protect/copy.tid", sampleNoticePicture(), "notice picture after the logos (TID)");
}

}  // namespace qvtools
