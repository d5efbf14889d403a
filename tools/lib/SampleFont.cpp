#include "SampleFont.h"

#include "FfuTrueType.h"
#include "FfuWriter.h"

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

}  // namespace qvtools
