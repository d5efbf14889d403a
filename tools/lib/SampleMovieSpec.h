#pragma once
// What the sample data's movies are. Header-only: qvmovie, which makes the movies at build time, links
// the encoder but not the tools library (it compiles the painter, SampleMovieArt.cpp, and the music,
// SampleMovieSound.cpp, itself).

#include <string>

#include "SampleMovieArt.h"
#include "SampleMovieSound.h"
#include "platform/movie/MovieEncoder.h"

namespace qvtools {

// The opening movie: the title's valley at dusk, with its music.
inline platform::movie::TestMovieSpec sampleMovieSpec() {
  platform::movie::TestMovieSpec doc;
  doc.width = 320;
  doc.height = 176;
  doc.frames = 90;
  doc.fps = 30;
  doc.keyInterval = 30;
  doc.quality = 5;
  doc.sampleRate = 22050;
  doc.channels = 2;
  doc.sound = sampleMovieSound;
  doc.audioBitrate = 48000;
  doc.title = "Sample opening movie";
  doc.painter = paintSampleMovieFrame;
  doc.painterVariant = kSampleMovieOpening;
  return doc;
}

// The movie the first event plays: dawn along the river, shorter than the opening.
inline platform::movie::TestMovieSpec sampleEventMovieSpec() {
  platform::movie::TestMovieSpec doc = sampleMovieSpec();
  doc.frames = 60;
  doc.title = "Sample event movie";
  doc.painterVariant = kSampleMovieEvent;
  return doc;
}

// The start-up logos: four very short movies without sound, each of its own length.
constexpr int kSampleLogoCount = 4;
inline platform::movie::TestMovieSpec sampleLogoSpec(int n) {
  platform::movie::TestMovieSpec doc;
  doc.width = 128;
  doc.height = 72;
  doc.frames = 12 + 3 * n;
  doc.fps = 30;
  doc.keyInterval = 6;
  doc.quality = 6;
  doc.audio = false;
  doc.title = "Sample logo " + std::to_string(n);
  doc.painter = paintSampleMovieFrame;
  doc.painterVariant = kSampleMovieLogo0 + n;
  return doc;
}

}  // namespace qvtools
