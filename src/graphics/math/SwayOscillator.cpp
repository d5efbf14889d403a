/*
 * Turns the chosen amplitude and the three phases into a sine offset per axis, or into one clamped
 * strength.
 */
#include "graphics/math/SwayOscillator.h"

#include <cmath>

bool swayOscillatorEval(int32_t flags, const float amplitudes[3], const float phases[3], const float randomFactors[3],
                        int32_t index, Vector3* out) {
  if (out == nullptr) return false;
  // Cleared before the checks so that a false result still leaves a usable zero offset.
  out->Set(0.0f, 0.0f, 0.0f);
  if ((flags & kSwayActive) == 0 || index < 0 || index > 2 || amplitudes == nullptr || phases == nullptr) return false;
  const float a = amplitudes[index];
  float ax = a, ay = a, az = a;
  if ((flags & kSwayRandomAxes) != 0 && randomFactors != nullptr) {
    ax *= randomFactors[0];
    ay *= randomFactors[1];
    az *= randomFactors[2];
  }
  if (ax < 0.001f && ay < 0.001f && az < 0.001f) return false;
  if (index == 2) {
    // Uses the X amplitude alone, with its random factor if enabled; the phases play no part.
    out->x = ax < 0.0f ? 0.0f : (ax > 1.0f ? 1.0f : ax);
    return true;
  }
  out->Set(std::sin(phases[0]) * ax, std::sin(phases[1]) * ay, std::sin(phases[2]) * az);
  return true;
}
