// Portrait motion files from documents.

#include "PortraitMotionWriter.h"

#include <cmath>
#include <cstring>

#include "ByteWriter.h"

namespace qvtools {

namespace {

// Copies the 4-byte word at index w out of the struct as raw bits, so float and integer settings
// go through the same path unconverted. This relies on MpSettings laying out its fields as 4-byte
// words in file order; w must stay inside the struct.
uint32_t settingsWord(const MpSettings& s, int32_t w) {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&s) + 4 * w, 4);
  return v;
}

// First track after the pose tracks. With version 5, 16 expression and 3 part tracks it is 12 + 16
// + 3 + 3 + 1 = 35, so the variants take 35..44 and the mixes 45..48.
int32_t variantFirst(const PortraitMotionDocument& d) {
  return 12 + d.exprTracks + d.partTracks + 3 + (d.version >= 5 ? 1 : 0);
}

}  // namespace

// Must agree with variantFirst: from version 2 the last 14 tracks are ten variants and four mixes.
// Version 5 with 16 and 3 gives 49.
int32_t portraitMotionTrackCount(int32_t version, int32_t exprTracks, int32_t partTracks) {
  return 12 + exprTracks + partTracks + 3 + (version >= 5 ? 1 : 0) + (version >= 2 ? 14 : 0);
}

int32_t portraitMotionExprTrack(const PortraitMotionDocument&, int32_t expr) { return 12 + expr; }
int32_t portraitMotionPartTrack(const PortraitMotionDocument& d, int32_t part) { return 12 + d.exprTracks + part; }
// Pose 3 exists only from version 5; before that its number is the one variantFirst returns.
int32_t portraitMotionPoseTrack(const PortraitMotionDocument& d, int32_t pose) {
  return 12 + d.exprTracks + d.partTracks + pose;
}
// Valid from version 2; in earlier layouts the result lies past the last track.
int32_t portraitMotionVariantTrack(const PortraitMotionDocument& d, int32_t kind) { return variantFirst(d) + kind; }
int32_t portraitMotionMixTrack(const PortraitMotionDocument& d, int32_t mix) { return variantFirst(d) + 10 + mix; }

PortraitMotionDocument portraitMotionDocument(int32_t version, int32_t exprTracks, int32_t partTracks,
                                              int32_t frameNum, qv::Endian endian) {
  PortraitMotionDocument d;
  d.endian = endian;
  d.version = version;
  // Older headers have no field for these counts, so the arguments are ignored and fixed counts
  // apply: version 1 gets 12 + 32 + 35 + 3 = 82 tracks.
  d.exprTracks = version >= 2 ? exprTracks : 32;
  d.partTracks = version >= 3 ? partTracks : 35;
  d.frameNum = frameNum;
  d.loopStart = 0;
  d.loopEnd = frameNum - 1;
  const int32_t count = portraitMotionTrackCount(version, d.exprTracks, d.partTracks);
  // A negative frameNum gives empty tracks, while d.frameNum keeps the value passed in.
  d.tracks.assign(static_cast<size_t>(count), std::vector<float>(static_cast<size_t>(frameNum > 0 ? frameNum : 0), 0.0f));
  return d;
}

// The header's frame count comes from frameNum, not from the track lengths, so a caller who
// resizes tracks must keep both in step.
std::vector<uint8_t> writePortraitMotion(const PortraitMotionDocument& d) {
  ByteWriter w(d.endian);
  w.u32(d.magicField.value_or(kMpMotionMagic));
  w.i32(d.version);
  w.f32(d.rate);
  w.i32(d.trackNumField.value_or(static_cast<int32_t>(d.tracks.size())));
  if (d.version >= 2) w.i32(d.exprTracks);
  if (d.version >= 3) w.i32(d.partTracks);
  w.i32(d.frameNumField.value_or(d.frameNum));
  if (d.version >= 2) {
    w.i32(d.loopStart);
    w.i32(d.loopEnd);
    w.i32(d.settings.has_value() ? 1 : 0);
    if (d.settings.has_value()) {
      if (d.version >= 4) {
        for (int32_t i = 0; i < kMpSettingsCount; ++i) w.u32(settingsWord(*d.settings, i));
      } else {
        // The 84-byte block has no word for setting 20.
        for (int32_t i = 0; i < 19; ++i) w.u32(settingsWord(*d.settings, i));
        // Index 19 is skipped: words 0..18 plus these two make 21 words, or 84 bytes.
        w.u32(settingsWord(*d.settings, 20));
        w.u32(settingsWord(*d.settings, 21));
      }
    }
  }
  if (d.version >= 5)
    for (float x : d.extra) w.f32(x);
  // -1 makes every track of versions 0 and 1 a float track.
  const int32_t firstVariant = d.version >= 2 ? variantFirst(d) : -1;
  for (size_t t = 0; t < d.tracks.size(); ++t) {
    const bool integer = firstVariant >= 0 && static_cast<int32_t>(t) >= firstVariant &&
                         static_cast<int32_t>(t) < firstVariant + kMpPartKinds;
    for (float v : d.tracks[t]) {
      // The cast drops the fraction, so 2.9 is stored as 2.
      if (integer)
        w.i32(static_cast<int32_t>(v));
      else
        w.f32(v);
    }
  }
  return w.take();
}

PortraitMotionDocument portraitMotionExample(qv::Endian endian) {
  PortraitMotionDocument d = portraitMotionDocument(5, 16, 3, 60, endian);
  d.loopStart = 10;
  d.loopEnd = 20;
  MpSettings s{};
  s.swayEnabled[0] = s.swayEnabled[1] = s.swayEnabled[2] = 1;
  s.swayIntervalScale[0] = s.swayIntervalScale[1] = s.swayIntervalScale[2] = 1.0f;
  s.swayAmplitude[0] = s.swayAmplitude[1] = s.swayAmplitude[2] = 3.0f;
  s.blinkEnabled = 1;
  s.blinkIntervalScale = 1.0f;
  s.blinkKindWeight[0] = 5;
  s.blinkKindWeight[1] = s.blinkKindWeight[2] = 1;
  s.gazeEnabled = 0;
  s.gazeIntervalScale = 1.0f;
  s.gazeLimitX = 0.1f;
  s.gazeLimitY = 0.05f;
  s.idleOn = 1;
  s.idleBreathOn = 1;
  s.idleSpeedDiv = 1.0f;
  s.idleBreathDiv = 1.0f;
  d.settings = s;
  d.extra[0] = 0.25f;
  d.extra[1] = 0.75f;
  for (int32_t f = 0; f < d.frameNum; ++f) {
    // Runs from 0 at frame 0 to exactly 1 at frame 59, so the turn makes one full sine cycle and
    // the nod two.
    const float x = static_cast<float>(f) / static_cast<float>(d.frameNum - 1);
    const size_t i = static_cast<size_t>(f);
    d.tracks[1][i] = 12.0f * std::sin(6.2831853f * x);  // head turn
    d.tracks[0][i] = 4.0f * std::sin(12.566371f * x);   // nod
    d.tracks[6][i] = d.tracks[8][i] = 0.5f;              // both pupils to the right
    const float shut = f >= 36 && f <= 44 ? 1.0f : 0.0f;
    d.tracks[10][i] = d.tracks[11][i] = shut;
    d.tracks[static_cast<size_t>(portraitMotionExprTrack(d, 5))][i] = x;  // a smile rising
    // Tracks start at 0, so the part tracks need an explicit 1 on each frame.
    for (int32_t p = 0; p < d.partTracks; ++p) d.tracks[static_cast<size_t>(portraitMotionPartTrack(d, p))][i] = 1.0f;
    d.tracks[static_cast<size_t>(portraitMotionPoseTrack(d, 2))][i] = 1.0f;  // the wrapper's scale
    d.tracks[static_cast<size_t>(portraitMotionMixTrack(d, 0))][i] = 0.5f;   // pose
    d.tracks[static_cast<size_t>(portraitMotionMixTrack(d, 1))][i] = 0.0f;   // eyes
    // Drops to 0 on the frames where tracks 10 and 11 hold 1.
    d.tracks[static_cast<size_t>(portraitMotionMixTrack(d, 2))][i] = 1.0f - shut;  // closure
    d.tracks[static_cast<size_t>(portraitMotionMixTrack(d, 3))][i] = 1.0f;   // expressions
  }
  return d;
}

}  // namespace qvtools
