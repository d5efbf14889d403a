// The sample data's movies: the opening movie the title screen asks for and the first event's movie,
// in the MOVIE archive. Their bytes were written when the tools were built (qvmovie sample-cpp), from
// their documents.

#include <cstddef>
#include <cstdint>

#include "MovieWriter.h"
#include "SampleData.h"
#include "SampleMovieSpec.h"

extern const uint8_t kQvSampleMovie[];
extern const size_t kQvSampleMovieSize;
extern const uint8_t kQvSampleEventMovie[];
extern const size_t kQvSampleEventMovieSize;

namespace qvtools {

MovieDocument sampleMovieDocument() { return sampleMovieSpec(); }

const std::vector<uint8_t>& sampleMovieBytes() {
  static const std::vector<uint8_t> bytes(kQvSampleMovie, kQvSampleMovie + kQvSampleMovieSize);
  return bytes;
}

MovieDocument sampleEventMovieDocument() { return sampleEventMovieSpec(); }

const std::vector<uint8_t>& sampleEventMovieBytes() {
  static const std::vector<uint8_t> bytes(kQvSampleEventMovie, kQvSampleEventMovie + kQvSampleEventMovieSize);
  return bytes;
}

void addMovieSample(SampleArchive& archive) {
  archive.add("MOVIE/game_op.usm", sampleMovieBytes(), "opening movie (ASF: WMV2 320x176, 30 fps, 3 s, the valley at dusk; WMA2 chords and a tune)");
}

}  // namespace qvtools
