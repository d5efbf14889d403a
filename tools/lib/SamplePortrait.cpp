// The portrait stage's files: the example face and its texture atlas where the event scenes look for
// portrait 1.

#include "PortraitFaceWriter.h"
#include "SampleData.h"

namespace qvtools {

void addPortraitSample(SampleArchive& archive) {
  archive.add("EVENT/MP/0001/face.mpb", writePortraitFace(portraitFaceExample()), "portrait face (face data)");
  archive.add("EVENT/MP/0001/tex_all.tid", portraitExampleTexture(), "portrait face texture (TID)");
}

}  // namespace qvtools
