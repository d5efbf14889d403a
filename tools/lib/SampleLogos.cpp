// The start-up logos of the sample data: four very short movies in /LOGO of the MOVIE archive, each an
// emblem of its own growing out of the dark over its own frame count, and the notice picture
// "/protect/copy.tid" of the SYSTEM archive. Small enough that a headless run passes them in a few
// seconds.

#include <cstdio>
#include <string>

#include "SampleData.h"
#include "SampleMovieSpec.h"
#include "TidWriter.h"

// Made at build time with the sample movie (qvmovie sample-cpp), so qvtool needs no codec library.
extern const uint8_t kQvSampleLogos[];
extern const size_t kQvSampleLogoSizes[];

namespace qvtools {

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
  size_t at = 0;
  for (int n = 0; n < kSampleLogoCount; ++n) {
    char path[32];
    std::snprintf(path, sizeof path, "LOGO/logo%02d.usm", n);
    const size_t size = kQvSampleLogoSizes[n];
    archive.add(path, std::vector<uint8_t>(kQvSampleLogos + at, kQvSampleLogos + at + size),
                "start-up logo movie " + std::to_string(n) + " (ASF: WMV2 128x72, an emblem, no sound)");
    at += size;
  }
}

void addNoticePictureSample(SampleArchive& archive) {
  archive.add("protect/copy.tid", sampleNoticePicture(), "notice picture after the logos (TID)");
}

}  // namespace qvtools
