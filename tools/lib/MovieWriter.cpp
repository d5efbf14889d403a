/*
 * Encodes a movie document through the platform layer, dropping partial output and passing on the
 * reason on failure.
 */
#include "MovieWriter.h"

namespace qvtools {

std::vector<uint8_t> writeMovie(const MovieDocument& doc, std::string* why) {
  std::vector<uint8_t> out;
  std::string reason;
  if (!platform::movie::encodeTestMovie(doc, out, reason)) {
    out.clear();
    if (why != nullptr) *why = reason;
  }
  return out;
}

}  // namespace qvtools
