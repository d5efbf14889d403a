#pragma once
// Writes portrait motion files (magic "BMAM", either byte order, versions 0..5, with or without a
// settings block, extras from version 5). A document holds the header values and the tracks as the
// file stores them, track after track; the ten variant tracks of version 2 and later are written as
// integers. The project's example motion is made here too.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/ByteReader.h"
#include "portrait/motion/MpMotion.h"

namespace qvtools {

struct PortraitMotionDocument {
  qv::Endian endian = qv::Endian::Little;
  int32_t version = 5;
  float rate = 30.0f;
  int32_t exprTracks = 32;  // written from version 2
  int32_t partTracks = 35;  // written from version 3
  int32_t frameNum = 2;
  int32_t loopStart = 0;  // as the file stores them (the end is one past the last loop frame)
  int32_t loopEnd = 0;
  std::optional<MpSettings> settings;  // from version 2
  float extra[4] = {0.0f, 0.0f, 0.5f, 0.5f};
  std::vector<std::vector<float>> tracks;  // trackCount(), frameNum values each
  // Written in place of the real values when set (damaged fixtures).
  std::optional<uint32_t> magicField;
  std::optional<int32_t> trackNumField;
  std::optional<int32_t> frameNumField;
};

// The track count a version's layout needs: 12 + E + P + 3 (+ 1 from version 5) (+ 14 from version 2).
int32_t portraitMotionTrackCount(int32_t version, int32_t exprTracks, int32_t partTracks);
// Track numbers in a document's layout.
int32_t portraitMotionExprTrack(const PortraitMotionDocument& d, int32_t expr);
int32_t portraitMotionPartTrack(const PortraitMotionDocument& d, int32_t part);
int32_t portraitMotionPoseTrack(const PortraitMotionDocument& d, int32_t pose);  // 0..3
int32_t portraitMotionVariantTrack(const PortraitMotionDocument& d, int32_t kind);
// 0 pose mix, 1 eye mix, 2 closure mix, 3 expression mix (file order).
int32_t portraitMotionMixTrack(const PortraitMotionDocument& d, int32_t mix);

// A document with every track present and 0 (mixes 0).
PortraitMotionDocument portraitMotionDocument(int32_t version, int32_t exprTracks, int32_t partTracks,
                                              int32_t frameNum, qv::Endian endian = qv::Endian::Little);
std::vector<uint8_t> writePortraitMotion(const PortraitMotionDocument& document);

// The project's example motion: version 5, 60 frames at 30 per second, loop section 10 to 19, a head
// turn and nod, the eyes looking right, shut over frames 36..44, a smile rising, the face's own pose
// kept at half and its blinks kept.
PortraitMotionDocument portraitMotionExample(qv::Endian endian = qv::Endian::Little);

}  // namespace qvtools
