// The portrait stage's files: the example face, its texture atlas and its motion where the event
// scenes look for portrait 1.

#include "PortraitFaceWriter.h"
#include "PortraitMotionWriter.h"
#include "SampleData.h"

namespace qvtools {

void addPortraitSample(SampleArchive& archive) {
  archive.add("EVENT/MP/0001/face.mpb", writePortraitFace(portraitFaceExample()), "portrait face (face data)");
  archive.add("EVENT/MP/0001/tex_all.tid", portraitExampleTexture(), "portrait face texture (TID)");
  archive.add("EVENT/MP/0001/anm/0001.amb", writePortraitMotion(portraitMotionExample()), "portrait motion");
}

}  // namespace qvtools
