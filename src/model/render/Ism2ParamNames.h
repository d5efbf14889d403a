#pragma once
// The named model shader parameters and their slot codes. A name the draw code sets by a literal is
// resolved as it is compiled (`Ism2ParamName`), so the values every shape sets each frame cost no
// name search.

#include <cstdint>
#include <string_view>

struct Ism2NamedParameter {
  const char* name;
  int32_t code;
};

inline constexpr Ism2NamedParameter kIsm2NamedParameters[] = {
    {"mtxModelViewProjection", 0}, {"mtxModelView", 1}, {"mtxModelWorld", 2}, {"mtxLightViewProjection", 3},
    {"mtxJoint", 4}, {"mtxJoint2", 4}, {"vecEyePos", 6}, {"vecEyeDir", 7}, {"Color", 8},
    {"EdgeOffset", 34}, {"EdgeColor", 34}, {"EdgeParam", 34}, {"albedoTex1", 11}, {"albedoTex2", 11},
    {"normalTex1", 11}, {"specularTex1", 11}, {"emissionTex1", 11}, {"shadowTex", 12}, {"ToonShadowTex", 11},
    {"shadowTexInvSize", 13}, {"lightAmbientColor", 14}, {"shininess", 15}, {"emission", 16},
    {"ambient", 17}, {"lightPosition", 18}, {"lightDirection", 19}, {"lightColor", 20}, {"fogRange", 21},
    {"fogCoord", 22}, {"fogColor", 23}, {"shadowColor", 24}, {"shadowPowerBias", 25}, {"uvOffset", 26},
    {"fColorDepth", 27}, {"fContrast", 28}, {"modColor", 29}, {"modColorChara", 30}, {"modColorBG", 31},
    {"cameraLightFactor", 32}, {"vecToonShadowTexRefOffset", 33}, {"unknown", 34},
};

// Slot codes of the named model parameters; 9 to 12 are samplers; 34 is "found by name".
inline constexpr int32_t kIsm2SlotByName = 34;

consteval int32_t ism2SlotCodeOf(std::string_view name) {
  for (const Ism2NamedParameter& p : kIsm2NamedParameters)
    if (name == p.name) return p.code;
  return kIsm2SlotByName;
}

// A parameter name with its slot code, made from a literal only.
struct Ism2ParamName {
  consteval Ism2ParamName(const char* n) : name(n), slot(ism2SlotCodeOf(n)) {}  // NOLINT: literals convert
  const char* name;
  int32_t slot;
};
