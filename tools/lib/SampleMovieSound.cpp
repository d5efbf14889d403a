#include "SampleMovieSound.h"

#include <cmath>
#include <iterator>

#include "SampleMovieArt.h"

namespace qvtools {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kChord = 0.07f, kTune = 0.3f;

// The opening: A minor, F and C held a second each, the tune falling from E and climbing back.
constexpr SampleMovieNote kOpening[] = {
    {0.0, 1.0, 57, kChord, false},  {0.0, 1.0, 60, kChord, false},  {0.0, 1.0, 64, kChord, false},
    {1.0, 1.0, 53, kChord, false},  {1.0, 1.0, 57, kChord, false},  {1.0, 1.0, 60, kChord, false},
    {2.0, 1.2, 55, kChord, false},  {2.0, 1.2, 60, kChord, false},  {2.0, 1.2, 64, kChord, false},
    {0.05, 0.5, 76, kTune, true},   {0.55, 0.5, 72, kTune, true},   {1.05, 0.5, 69, kTune, true},
    {1.55, 0.5, 72, kTune, true},   {2.05, 0.4, 76, kTune, true},   {2.45, 0.7, 79, kTune, true},
};

// The event movie: D major rising into the light, then G as the river turns.
constexpr SampleMovieNote kEvent[] = {
    {0.0, 1.0, 62, kChord, false}, {0.0, 1.0, 66, kChord, false}, {0.0, 1.0, 69, kChord, false},
    {1.0, 1.2, 55, kChord, false}, {1.0, 1.2, 59, kChord, false}, {1.0, 1.2, 62, kChord, false},
    {0.05, 0.25, 69, kTune, true}, {0.3, 0.25, 74, kTune, true},  {0.55, 0.25, 78, kTune, true},
    {0.8, 0.25, 81, kTune, true},  {1.05, 0.45, 79, kTune, true}, {1.5, 0.5, 74, kTune, true},
};

double frequency(int32_t midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// A plucked note: its overtones die sooner than its fundamental.
double plucked(const SampleMovieNote& n, double t) {
  const double end = n.length + 0.4;
  if (t < 0.0 || t >= end) return 0.0;
  double envelope = (t < 0.008 ? t / 0.008 : std::exp(-(t - 0.008) / 0.45));
  if (t > n.length) envelope *= std::exp(-(t - n.length) / 0.06);
  const double f = frequency(n.midi);
  return envelope * (std::sin(kTwoPi * f * t) + 0.35 * std::exp(-t / 0.2) * std::sin(kTwoPi * 2.0 * f * t) +
                     0.12 * std::exp(-t / 0.1) * std::sin(kTwoPi * 3.0 * f * t));
}

// A chord voice: two slightly detuned sines that swell in and fade out, so the chords overlap.
double held(const SampleMovieNote& n, double t) {
  constexpr double rise = 0.3, fall = 0.4;
  if (t < 0.0 || t >= n.length + fall) return 0.0;
  double envelope = 1.0;
  if (t < rise) envelope = 0.5 - 0.5 * std::cos(kTwoPi * 0.5 * t / rise);
  if (t > n.length) envelope *= 0.5 + 0.5 * std::cos(kTwoPi * 0.5 * (t - n.length) / fall);
  const double f = frequency(n.midi);
  return envelope * (0.5 * std::sin(kTwoPi * f * 1.002 * t) + 0.5 * std::sin(kTwoPi * f * 0.998 * t) +
                     0.25 * std::sin(kTwoPi * 2.0 * f * t));
}

}  // namespace

const SampleMovieNote* sampleMovieNotes(int32_t scene, int32_t& count) {
  if (scene == kSampleMovieOpening) {
    count = static_cast<int32_t>(std::size(kOpening));
    return kOpening;
  }
  if (scene == kSampleMovieEvent) {
    count = static_cast<int32_t>(std::size(kEvent));
    return kEvent;
  }
  count = 0;
  return nullptr;
}

float sampleMovieSound(double seconds, double length, int32_t channel, int32_t scene) {
  if (seconds < 0.0 || seconds >= length) return 0.0f;
  int32_t count = 0;
  const SampleMovieNote* notes = sampleMovieNotes(scene, count);
  double sum = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    const SampleMovieNote& n = notes[i];
    // The tune a little to the right, the chord voices spread by pitch.
    const bool right = n.plucked || n.midi % 2 == 0;
    const double pan = (channel == 1) == right ? 1.0 : 0.8;
    sum += n.level * pan * (n.plucked ? plucked(n, seconds - n.start) : held(n, seconds - n.start));
  }
  // No click at either end.
  const double in = std::fmin(1.0, seconds / 0.02), out = std::fmin(1.0, (length - seconds) / 0.25);
  return static_cast<float>(sum * in * out);
}

}  // namespace qvtools
