#include "game/rpg/RpgActorStick.h"

#include <cmath>

#include "game/core/GameCore.h"
#include "runtime/pad/Pad.h"

bool rpgActorStickVector(float* x, float* z, float* magnitude) {
  const PadState* pad = padGet(0);
  if (pad == nullptr) return false;
  const float sx = pad->leftValueX;
  const float sy = -pad->leftValueY;  // stick up is forward
  float m = std::sqrt(sx * sx + sy * sy);
  if (m < 0.01f) return false;
  const float yaw = gameCoreGetCameraYaw();
  // Forward is where the camera looks on the ground; right is a quarter turn clockwise of it.
  const float fx = std::sin(yaw), fz = std::cos(yaw);
  const float rx = fz, rz = -fx;
  const float wx = (rx * sx + fx * sy) / m, wz = (rz * sx + fz * sy) / m;
  if (m > 1.0f) m = 1.0f;
  if (x != nullptr) *x = wx;
  if (z != nullptr) *z = wz;
  if (magnitude != nullptr) *magnitude = m;
  return true;
}
