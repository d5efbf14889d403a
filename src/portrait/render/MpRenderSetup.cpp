// The render set-up's fixed part: the drawing style and the draw state every face starts with. The
// meshes, draw lists and draw log are added by the face drawing.

#include "portrait/face/MpFace.h"
#include "portrait/render/MpRender.h"

int32_t prepareRender(MpFace* face, int32_t mode) {
  if (face == nullptr) {
    mpSetError(MP_ERR_ARGUMENT);
    return 0;
  }
  face->mode = mode;
  face->baseDepthOffset = 0.0f;
  face->singlePass = 1;
  face->partFollowOn = 1;
  const float standard[8] = {0.6f, 0.53f, 0.4f, 0.53f, 0.58f, 0.31f, 0.42f, 0.31f};
  for (int32_t i = 0; i < 8; ++i) face->stdQuad[i] = standard[i];
  face->markerAfterKey = face->eyesAfterKey = 2;
  return 1;
}

void releaseRender(MpFace* face) {
  if (face == nullptr) mpSetError(MP_ERR_ARGUMENT);
}
