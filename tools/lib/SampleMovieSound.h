#pragma once
// The sound tracks of the sample's movies: soft chords under a plucked tune, each note rising and
// dying away on its own, the opening in A minor for the dusk valley and the event movie in D major for
// the dawn. Plain code like the painter, so that qvmovie, which encodes them at build time, and the
// tests, which compare what the decoder and the game's output give back, hear the same track.

#include <cstdint>

namespace qvtools {

// One note of a track: when it starts and how long it is held (seconds), its MIDI note number, its
// peak level, and whether it is plucked (a quick rise and a long fall) or a held chord voice.
struct SampleMovieNote {
  double start;
  double length;
  int32_t midi;
  float level;
  bool plucked;
};

// The notes of a scene's track (kSampleMovieOpening or kSampleMovieEvent; other scenes have none).
const SampleMovieNote* sampleMovieNotes(int32_t scene, int32_t& count);

// The sample `seconds` into the scene's track of `length` seconds on `channel` (0 left, 1 right), in
// -1..1 (a platform::movie::TestMovieSound). The track fades out over its last quarter second.
float sampleMovieSound(double seconds, double length, int32_t channel, int32_t scene);

}  // namespace qvtools
