#include "game/rpg/RpgActorStick.h"

#include <cmath>

#include "game/core/GameCore.h"
#include "runtime/pad/Pad.h"

bool rpgActorStickVector(float* x, float* z, float* magnitude) {
  const PadState* pad = padGet(0);
  if (pad == nullptr) return false;
  const float sx = pad->leftValueX;
  const float sy = -pad->leftValueY;  // stick up (a negative value) is forward, down toward the camera
  float m = std::sqrt(sx * sx + sy * sy);
  if (m < 0.01f) return false;
  const float yaw = gameCoreGetCameraYaw();
  // The camera's yaw points from its target to the eye, so forward, where it looks on the ground,
  // is the opposite way; right is a quarter turn clockwise of forward seen from above.
  const float fx = -std::sin(yaw), fz = -std::cos(yaw);
  const float rx = -fz, rz = fx;
  const float wx = (rx * sx + fx * sy) / m, wz = (rz * sx + fz * sy) / m;
  if (m > 1.0f) m = 1.0f;
  if (x != nullptr) *x = wx;
  if (z != nullptr) *z = wz;
  if (magnitude != nullptr) *magnitude = m;
  return true;
}
