// Getters and setters of the controllers' output record.

#include <cstring>

#include "portrait/face/MpFace.h"
#include "portrait/render/MpLookup.h"

namespace mp_face_output {

// Copies gaze, head rotation, body move, blink, fade and expression weights between callers'
// arrays and the face's `out` record. Accessors check their arguments first through sideOk or
// faceOk, which raise the argument error, and a refused getter leaves the caller's array
// untouched. Blink, fade and expression weights pass through limit01 when written, which also
// turns not-a-number into 0; gaze, rotation and body move are stored as given.
float limit01(float v) { return v > 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f); }

bool sideOk(const MpFace* face, int32_t side) {
  if (face == nullptr || (side != 0 && side != 1)) {
    mpSetError(MP_ERR_ARGUMENT);
    return false;
  }
  return true;
}

bool faceOk(const MpFace* face, const void* values) {
  if (face == nullptr || values == nullptr) {
    mpSetError(MP_ERR_ARGUMENT);
    return false;
  }
  return true;
}

}  // namespace mp_face_output

using namespace mp_face_output;

void mpGetGaze(const MpFace* face, int32_t side, float xy[2]) {
  // The side check runs first and raises the error; a null xy on its own just returns.
  if (!sideOk(face, side) || xy == nullptr) return;
  const float* e = side == 0 ? face->out.eyeR : face->out.eyeL;
  xy[0] = e[0];
  xy[1] = e[1];
}

void mpSetGaze(MpFace* face, int32_t side, const float xy[2]) {
  if (!sideOk(face, side) || xy == nullptr) return;
  float* e = side == 0 ? face->out.eyeR : face->out.eyeL;
  e[0] = xy[0];
  e[1] = xy[1];
}

void mpGetHeadRotation(const MpFace* face, float xyz[3]) {
  // Twelve bytes are the three floats of the vector.
  if (faceOk(face, xyz)) std::memcpy(xyz, face->out.headRot, 12);
}

void mpSetHeadRotation(MpFace* face, const float xyz[3]) {
  if (faceOk(face, xyz)) std::memcpy(face->out.headRot, xyz, 12);
}

void mpGetBodyMove(const MpFace* face, float xyz[3]) {
  if (faceOk(face, xyz)) std::memcpy(xyz, face->out.bodyMove, 12);
}

void mpSetBodyMove(MpFace* face, const float xyz[3]) {
  if (faceOk(face, xyz)) std::memcpy(face->out.bodyMove, xyz, 12);
}

void mpGetBlink(const MpFace* face, int32_t side, float level[4], float weight[4]) {
  if (!sideOk(face, side) || level == nullptr || weight == nullptr) return;
  // Sixteen bytes are four floats, so both of the caller's arrays need room for four.
  std::memcpy(level, side == 0 ? face->out.blinkR : face->out.blinkL, 16);
  std::memcpy(weight, side == 0 ? face->out.blinkWR : face->out.blinkWL, 16);
}

void mpSetBlink(MpFace* face, int32_t side, const float level[4], const float weight[4]) {
  if (!sideOk(face, side) || level == nullptr || weight == nullptr) return;
  float* l = side == 0 ? face->out.blinkR : face->out.blinkL;
  float* w = side == 0 ? face->out.blinkWR : face->out.blinkWL;
  for (int32_t i = 0; i < 4; ++i) {
    l[i] = limit01(level[i]);
    w[i] = limit01(weight[i]);
  }
}

// The -1 cannot be mistaken for a fade stored by mpSetFade, which keeps its values in 0..1.
float mpGetFade(const MpFace* face, int32_t side) { return sideOk(face, side) ? face->out.fade[side] : -1.0f; }

void mpSetFade(MpFace* face, int32_t side, float value) {
  if (sideOk(face, side)) face->out.fade[side] = limit01(value);
}

void mpGetWeights(const MpFace* face, float* weights) {
  if (!faceOk(face, weights) || face->out.weights == nullptr) return;
  // The caller's array must hold numExpr floats. A face without a weight array leaves it unchanged
  // and raises no error here.
  std::memcpy(weights, face->out.weights, static_cast<size_t>(face->numExpr) * 4);
}

void mpSetWeights(MpFace* face, const float* weights) {
  if (!faceOk(face, weights) || face->out.weights == nullptr) return;
  for (int32_t i = 0; i < face->numExpr; ++i) face->out.weights[i] = limit01(weights[i]);
}
