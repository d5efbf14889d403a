#include "SampleFont.h"

#include <cstdio>

#include "FfuTrueType.h"
#include "FfuWriter.h"
#include "SampleData.h"

namespace qvtools {

bool sampleSystemFont(std::vector<uint8_t>& out, std::string& error) {
  FfuFromFontOptions options;
  options.pixelHeight = 22;
  options.textEncoding = 0;
  FfuDocument doc;
  if (!ffuFromTrueType(kFfuSampleFontPath, options, doc, error)) {
    error += " (the sample font comes from the package fonts-dejavu-core)";
    return false;
  }
  out = writeFfu(doc, &error);
  return !out.empty();
}

void addSampleSystemFont(SampleArchive& archive) {
  std::vector<uint8_t> font;
  std::string error;
  if (!sampleSystemFont(font, error)) std::fprintf(stderr, "sample system font: %s\n", error.c_str());
  archive.add(kSampleSystemFontPath, font, "system font (ffu)");
}

}  // namespace qvtools
