#pragma once
// The pictures of the sample's movies, painted frame by frame: the opening (a pan over the title's
// dusk valley as the moon rises), the event movie (dawn along the river the party follows) and the
// four start-up logos (an emblem growing out of the dark). Plain code with no library, so that
// qvmovie, which encodes them at build time, and the tests, which compare what the decoder gives
// back, paint the same frames.

#include <cstdint>

namespace qvtools {

enum SampleMovieScene : int32_t {
  kSampleMovieOpening = 0,
  kSampleMovieEvent = 1,
  kSampleMovieLogo0 = 2,  // logos 0 .. 3 follow
};

// Frame `frame` of `frames` of the scene into width x height RGBA pixels, rows top-down (a
// platform::movie::TestMoviePainter).
void paintSampleMovieFrame(uint8_t* rgba, int32_t width, int32_t height, int32_t frame, int32_t frames, int32_t scene);

}  // namespace qvtools
