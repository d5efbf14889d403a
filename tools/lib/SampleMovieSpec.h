#pragma once
// What the sample data's movie is. Header-only: qvmovie, which makes the movie at build time, links
// the encoder but not the tools library.

#include <string>

#include "platform/movie/MovieEncoder.h"

namespace qvtools {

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
  doc.toneHz = 440.0;
  doc.amplitude = 0.25;
  doc.audioBitrate = 48000;
  doc.title = "Sample opening movie";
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
  return doc;
}

}  // namespace qvtools
