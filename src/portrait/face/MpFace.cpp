// Preparing, texturing, switching parts of and destroying a face, and its plain setters.

#include <initializer_list>

#include "portrait/face/MpFace.h"

#include "portrait/control/MpControl.h"
#include "portrait/render/MpRender.h"

namespace mp_face {

// The first variant id of each part kind; a kind has room for 20 variants.
constexpr int32_t kFirstVariantId[kMpPartKinds] = {161, 181, 201, 221, 241, 261, 281, 301, 321, 341};
// Matches the spacing of the first ids above. Variant 20 of kind 0 has id 180, and a 21st would be
// taken for variant 1 of kind 1.
constexpr int32_t kVariantsPerKind = 20;

// Returns an index into variantRect, which refreshParts also uses for variantData, or -1. Kind 2,
// variant 3 looks for id 201 + 3 - 1 = 203. The caller must have checked kind.
int32_t findVariant(const MpFace* face, int32_t kind, int32_t n) {
  if (n < 1 || n > kVariantsPerKind) return -1;
  const int32_t id = kFirstVariantId[kind] + n - 1;
  for (int32_t i = 0; i < face->variantNum; ++i)
    if (face->variantRect[i].id == id) return i;
  return -1;
}

// Changes only the chosen number; refreshParts must follow for partCur to change. A kind without
// its own mesh is skipped, and a variant the face lacks leaves the current choice in place.
void setPartKind(MpFace* face, int32_t kind, int32_t n) {
  if (face->partDefault[kind] == nullptr) return;
  if (n == 0) {
    face->partVariant[kind] = 0;
    return;
  }
  if (findVariant(face, kind, n) >= 0) face->partVariant[kind] = n;
}

void refreshParts(MpFace* face) {
  for (int32_t k = 0; k < kMpPartKinds; ++k) {
    MpMeshRecord* mesh = face->partDefault[k];
    // partVariant holds the variant number and not an index, so it is looked up again here. A
    // variant without a mesh falls back to the part's own one.
    const int32_t i = face->partVariant[k] != 0 ? findVariant(face, k, face->partVariant[k]) : -1;
    if (i >= 0 && face->variantData != nullptr && face->variantData[i] != nullptr) mesh = face->variantData[i];
    face->partCur[k] = mesh;
  }
}

}  // namespace mp_face

using namespace mp_face;

int32_t mpPrepareFace(MpFace* face) {
  if (face == nullptr) {
    mpSetError(MP_ERR_ARGUMENT);
    return 0;
  }
  // Both steps that can fail come first, and prepared is set only at the very end, so a failure
  // returns before the face is marked ready to draw.
  if (prepareRender(face, face->mode) == 0) return 0;
  if (!mpInitControllers(face)) return 0;
  mpSetLayerSlots(face, 5, 6, 7);
  mpApplySettings(face);
  mpSetPartAnimTable(face, face->partAnimTable);
  if (face->lookLimitOn != 0) {
    const float* l = face->lookLimit;
    // Three of the stored limits become symmetric pairs and the fourth is passed on as it is: 10,
    // 20, 30, 5 gives 10, -10, 20, -20, 30, -30, 5.
    const float limits[7] = {l[0], -l[0], l[1], -l[1], l[2], -l[2], l[3]};
    mpSetLookLimits(face, limits);
  }
  face->prepared = 1;
  return 1;
}

void mpSetFaceTexture(MpFace* face, MpTexture texture) {
  if (face == nullptr || face->texMode == nullptr) return;
  // Mode 1 draws from the face texture. This overwrites modes set earlier for single elements and
  // parts, so set their own textures after this call.
  for (int32_t i = 0; i < kMpElementTextures; ++i) face->texMode[i] = 1;
  // Part modes share the array with element modes and start at entry 30.
  for (int32_t i = 0; i < face->partCount; ++i) face->texMode[30 + i] = 1;
  face->texture = texture;
}

void mpSetPart(MpFace* face, int32_t kind, int32_t variant) {
  if (face == nullptr) return;
  if (kind == kMpPartKindAllEyes) {
    for (int32_t k = 2; k <= 7; ++k) setPartKind(face, k, variant);
  } else if (kind >= 0 && kind < kMpPartKinds) {
    setPartKind(face, kind, variant);
  }
  refreshParts(face);
}

// Zero stands for the part's own mesh as well as for a null face or a bad kind; only the bad kind
// sets an error here.
int32_t mpGetPartVariant(const MpFace* face, int32_t kind) {
  if (face == nullptr) return 0;
  if (kind < 0 || kind >= kMpPartKinds) {
    mpSetError(MP_ERR_ARGUMENT);
    return 0;
  }
  return face->partVariant[kind];
}

void mpDestroyFace(MpFace* face) {
  if (face == nullptr) return;
  // Own meshes back first, so no variant is taken for a part's own mesh by the release.
  for (int32_t kind : {kMpPartKindAllEyes, 8, 9, 0, 1}) mpSetPart(face, kind, 0);
  // Takes the face's size off the reported memory, while memSize can still be read.
  mpReportMemory(-face->memSize);
  mpReleaseControllers(face);
  releaseRender(face);
  // Must come last, because it frees the face itself, which the two releases before it still take.
  mpFreeFaceData(face);
}

// Mode 0 shows the whole element texture; the variant below sets mode 2, which goes through
// ownRect.
void mpSetElementTexture(MpFace* face, int32_t id, MpTexture texture) {
  if (face == nullptr || face->texMode == nullptr || id < 0 || id >= kMpElementTextures) {
    mpSetError(MP_ERR_ARGUMENT);
    return;
  }
  face->elemTexture[id] = texture;
  face->texMode[id] = 0;
}

void mpSetElementOwnTexture(MpFace* face, int32_t id, MpTexture texture) {
  if (face == nullptr || face->texMode == nullptr || id < 0 || id >= kMpElementTextures) {
    mpSetError(MP_ERR_ARGUMENT);
    return;
  }
  face->elemTexture[id] = texture;
  face->texMode[id] = 2;
}

namespace mp_face {

// Keys 0..partCount address the texture modes; the texture table itself ends at key 130.
bool partTextureKey(const MpFace* face, int32_t key) {
  if (face == nullptr || face->texMode == nullptr || key < 0 || key > face->partCount || key >= kMpPartKeys) {
    mpSetError(MP_ERR_ARGUMENT);
    return false;
  }
  return true;
}

}  // namespace mp_face

// The key indexes partTexture directly, but its mode sits 30 entries further on: key 5 uses
// texMode[35].
void mpSetPartTexture(MpFace* face, int32_t key, MpTexture texture) {
  if (!partTextureKey(face, key)) return;
  face->partTexture[key] = texture;
  face->texMode[30 + key] = 0;
}

void mpSetPartOwnTexture(MpFace* face, int32_t key, MpTexture texture) {
  if (!partTextureKey(face, key)) return;
  face->partTexture[key] = texture;
  face->texMode[30 + key] = 2;
}

void mpSetPivot(MpFace* face, float x, float y, float z) {
  if (face == nullptr) return;
  // Maps 0..1 to -2..2, so 0.5 becomes 0. mpGetPivot applies the inverse, and the two must change
  // together. z is stored unscaled.
  face->pivotX = 4.0f * x - 2.0f;
  face->pivotY = 4.0f * y - 2.0f;
  face->depthMin = z;
}

void mpGetPivot(const MpFace* face, float* x, float* y, float* z) {
  if (face == nullptr) return;
  if (x != nullptr) *x = (face->pivotX + 2.0f) / 4.0f;
  if (y != nullptr) *y = (face->pivotY + 2.0f) / 4.0f;
  if (z != nullptr) *z = face->depthMin;
}

void mpSetIrisColor(MpFace* face, const float rgb[3]) {
  if (face == nullptr || rgb == nullptr) return;
  // Both eye-fine segments get the colour, in v[51] to v[53].
  for (int32_t s : {kMpSegRightEyeFine, kMpSegLeftEyeFine})
    for (int32_t c = 0; c < 3; ++c) face->chara.segment[s].v[kMpFineIrisColor + c] = rgb[c];
}

// Kind 0 is the base depth map, 1 the base weight map and 2 depth map 2. The pointers are stored
// without copying the pixels, and one width and height serves them all.
void mpSetDepthMaps(MpFace* face, int32_t n, const int32_t* kinds, int32_t width, int32_t height,
                    uint8_t* const* maps) {
  if (face == nullptr || n < 0 || n > 3 || width < 1 || height < 1 || (n > 0 && (kinds == nullptr || maps == nullptr))) {
    mpSetError(MP_ERR_ARGUMENT);
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    // Kinds are checked one at a time, so a bad one returns with earlier entries already in
    // defaultMap but the maps in use and the size unchanged.
    if (kinds[i] < 0 || kinds[i] > 2) {
      mpSetError(MP_ERR_ARGUMENT);
      return;
    }
    face->defaultMap[kinds[i]] = maps[i];
  }
  // Runs even for n = 0, and so puts the defaults back over maps set singly at these indexes.
  face->depthMap[0] = face->defaultMap[0];
  face->depthMap[2] = face->defaultMap[2];
  face->weightMap[0] = face->defaultMap[1];
  face->mapWidth = width;
  face->mapHeight = height;
}

void mpSetDepthMap(MpFace* face, int32_t index, uint8_t* map) {
  if (face == nullptr || index < 0 || index > 33) {
    mpSetError(MP_ERR_ARGUMENT);
    return;
  }
  // The stored size is not changed, so a map for index 0 must have the current mapWidth and
  // mapHeight, by which mpBaseDepthAt addresses it.
  face->depthMap[index] = map;
}

void mpSetWeightMap(MpFace* face, int32_t index, uint8_t* map) {
  if (face == nullptr || index < 0 || index > 32) {
    mpSetError(MP_ERR_ARGUMENT);
    return;
  }
  face->weightMap[index] = map;
}
