// The sample data's movie: the opening movie the title screen asks for, in the MOVIE archive. Its
// bytes were written when the tools were built (qvmovie sample-cpp), from sampleMovieDocument().

#include <cstddef>
#include <cstdint>

#include "MovieWriter.h"
#include "SampleData.h"
#include "SampleMovieSpec.h"

extern const uint8_t kQvSampleMovie[];
extern const size_t kQvSampleMovieSize;

namespace qvtools {

MovieDocument sampleMovieDocument() { return sampleMovieSpec(); }

const std::vector<uint8_t>& sampleMovieBytes() {
  static const std::vector<uint8_t> bytes(kQvSampleMovie, kQvSampleMovie + kQvSampleMovieSize);
  return bytes;
}

void addMovieSample(SampleArchive& archive) {
  archive.add("MOVIE/game_op.usm", sampleMovieBytes(), "opening movie (ASF: WMV2 320x176, 30 fps, 3 s; WMA2 tone)");
}

}  // namespace qvtools
