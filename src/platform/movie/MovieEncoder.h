#pragma once
// Test movies for fixtures and sample data: an ASF file with WMV video of the test pattern (each
// frame carries its number) or of the frames a painter draws, and WMA sound of a steady tone or of
// the track a sound function gives, encoded by FFmpeg's libavcodec and written by libavformat. Tools
// and tests use it; the game itself never encodes.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::movie {

enum class TestVideoCodec : uint8_t { Wmv1, Wmv2 };
enum class TestAudioCodec : uint8_t { Wma1, Wma2 };

// Draws frame `frame` of `frames` into width x height RGBA pixels, rows top-down; `variant` is the
// movie's `painterVariant`, so one painter can draw several movies.
using TestMoviePainter = void (*)(uint8_t* rgba, int32_t width, int32_t height, int32_t frame, int32_t frames,
                                  int32_t variant);
// The sample `seconds` into a sound track of `length` seconds on `channel`, in -1..1; `variant` is
// the movie's `painterVariant` too, so one function can play several movies.
using TestMovieSound = float (*)(double seconds, double length, int32_t channel, int32_t variant);

struct TestMovieSpec {
  int32_t width = 160;
  int32_t height = 96;
  int32_t frames = 30;
  int32_t fps = 30;
  int32_t keyInterval = 15;  // frames from one key frame to the next
  int32_t quality = 4;       // quantiser: 2 best .. 31 worst
  bool video = true;
  TestVideoCodec videoCodec = TestVideoCodec::Wmv2;
  bool audio = true;
  TestAudioCodec audioCodec = TestAudioCodec::Wma2;
  int32_t sampleRate = 22050;
  int32_t channels = 2;
  double toneHz = 440.0;
  double amplitude = 0.5;  // of full scale
  TestMovieSound sound = nullptr;  // none: the steady tone of toneHz and amplitude
  int32_t audioBitrate = 64000;
  std::string title;
  TestMoviePainter painter = nullptr;  // none: the numbered test pattern
  int32_t painterVariant = 0;
};

// False with the reason when a movie setting is out of range or FFmpeg refuses something.
bool encodeTestMovie(const TestMovieSpec& spec, std::vector<uint8_t>& out, std::string& why);

}  // namespace platform::movie
