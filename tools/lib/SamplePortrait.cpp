// The portrait stage's files: the sample face, its texture atlas and its motion where the event
// scenes look for portrait 1.

#include "PortraitFaceWriter.h"
#include "PortraitMotionWriter.h"
#include "PortraitSampleFace.h"
#include "SampleData.h"

namespace qvtools {

void addPortraitSample(SampleArchive& archive) {
  archive.add("EVENT/MP/0001/face.mpb", writePortraitFace(portraitSampleFace()), "portrait face (face data)");
  archive.add("EVENT/MP/0001/tex_all.tid", portraitSampleTexture(), "portrait face texture (TID)");
  archive.add("EVENT/MP/0001/anm/0001.amb", writePortraitMotion(portraitSampleMotion()), "portrait motion");
}

}  // namespace qvtools
