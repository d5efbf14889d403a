#pragma once
// The sample data's portrait 1: an anime face on a grid that is dense at the eyes and the mouth, whose
// expressions really move it (the three mouth shapes the lip sync drives, eyes shut, brows, a smile),
// its 512 x 512 texture atlas (transparent around the head, with holes where the eyeballs and the mouth
// interior show through) and its looping motion (a head turn and a blink).

#include <cstdint>
#include <vector>

#include "PortraitFaceWriter.h"
#include "PortraitMotionWriter.h"

namespace qvtools {

// Expressions of the sample face (16 in all); 5, 6 and 7 are the lip sync's I/E, U/O and A.
enum PortraitSampleExpression : int32_t {
  kSampleBrowsUp = 0,
  kSampleBrowsKnit = 1,
  kSampleEyesNarrow = 2,
  kSampleSmile = 3,
  kSampleBreath = 4,
  kSampleMouthI = 5,
  kSampleMouthU = 6,
  kSampleMouthA = 7,
  kSampleHairSway = 8,
  kSampleEyesShut = 9,
  kSampleBrowsAngry = 10,
  kSampleBrowsSad = 11,
  kSampleWinkLeft = 12,
  kSampleWinkRight = 13,
  kSampleSurprise = 14,
  kSamplePout = 15,
};

PortraitFaceDocument portraitSampleFace(qv::Endian endian = qv::Endian::Little);
// The atlas as a TID (clamped at its edges, filtered linearly, bottom row first).
std::vector<uint8_t> portraitSampleTexture();
// Version 5, 120 frames at 30 per second looping over all of them: the head turns right (14 degrees at
// frame 30) and left (frame 89) with the pupils, the brows rise as it turns right, and the eyes shut
// over frames 70 to 78 (fully from 72 to 76). The motion alone moves head, eyes and lids.
PortraitMotionDocument portraitSampleMotion(qv::Endian endian = qv::Endian::Little);

}  // namespace qvtools
