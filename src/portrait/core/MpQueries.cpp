// The read-only queries of a face, its part parameters by key and its draw log.

#include "portrait/face/MpFace.h"

namespace mp_queries {

// The null test comes first, and callers join this with && or return early, so the face's fields
// are read after it has passed.
bool validSlot(const MpFace* face, int32_t slot) { return face != nullptr && slot >= 0 && slot < kMpDrawSlots; }

// Element n of the slot table for the face's drawing style: photo, anime.
MpTexture styled(const MpFace* face, int32_t photo, int32_t anime) {
  // Bit 0 of the mode selects the style. A negative id means that the style has no texture for the
  // element: with -1 and 17, an even mode gives null and an odd one element 17.
  const int32_t id = (face->mode & 1) != 0 ? anime : photo;
  return id >= 0 ? elementTexture(face, id) : nullptr;
}

// The current mesh of a part kind (a variant once switched), else the element's own.
MpMeshRecord* kindMesh(const MpFace* face, int32_t kind, MpMeshRecord* own) {
  // The ten kinds 0..9 are each tied to one element in mpGetElementMesh, so a switched variant
  // shows up in every slot that draws that element.
  return face->partCur[kind] != nullptr ? face->partCur[kind] : own;
}

// The table's length comes from the face, so a key that is valid as a slot can still lie beyond it
// and gives null.
MpMeshRecord* layerMeshOf(const MpFace* face, int32_t key) {
  if (face->layerMesh == nullptr || key < 0 || key >= face->layerTableNum) return nullptr;
  return face->layerMesh[key];
}

}  // namespace mp_queries

using namespace mp_queries;

int32_t mpGetCount(const MpFace* face, int32_t kind) {
  if (face != nullptr && kind == 0) return face->mode;
  if (face != nullptr && kind == 1) return face->numExpr;
  // Reached by a null face as well as by an unknown kind.
  mpSetError(MP_ERR_ARGUMENT);
  return -1;
}

int32_t mpGetParam(const MpFace* face, int32_t key, int32_t mode, int32_t* out) {
  if (face == nullptr || out == nullptr) {
    mpSetError(MP_ERR_ARGUMENT);
    return 0;
  }
  // Answered before the lookup, so the key is not used in this mode.
  if (mode == 2) {
    *out = face->partNum;
    return 1;
  }
  const MpPart* p = mpFindPart(face, key);
  // An absent key leaves the output untouched, unlike an unknown mode, which writes 0.
  if (p == nullptr) return 0;
  *out = mode == 0 ? p->enabled : 0;
  return 1;
}

int32_t mpSetParamEnable(MpFace* face, int32_t key, int32_t mode, int32_t value) {
  MpPart* p = mpFindPart(face, key);
  if (p == nullptr) return 0;
  // The result tells whether the key was found, not whether something was stored: a mode other
  // than 0 changes nothing and still returns 1.
  if (mode == 0) p->enabled = value;
  return 1;
}

int32_t mpGetParamWeight(const MpFace* face, int32_t key, int32_t mode, float* out) {
  const MpPart* p = mpFindPart(face, key);
  if (p == nullptr) return 0;
  // Weights answer to mode 1, while the enabled value answers to mode 0. With another mode the
  // output is not written although the result is 1, so the caller should give it a value
  // beforehand.
  if (mode == 1 && out != nullptr) *out = p->weight;
  return 1;
}

int32_t mpSetParamWeight(MpFace* face, int32_t key, int32_t mode, float weight) {
  MpPart* p = mpFindPart(face, key);
  if (p == nullptr) return 0;
  // The weight is stored as given; unlike the fades below, it is not limited to 0..1.
  if (mode == 1) p->weight = weight;
  return 1;
}

int32_t mpSetParamFade(MpFace* face, int32_t key, int32_t which, float length, float delay) {
  // The fade tables hold keys 0..130 only.
  if (face == nullptr || key < 0 || key >= kMpPartKeys) {
    mpSetError(MP_ERR_ARGUMENT);
    return 0;
  }
  // A key inside the tables still needs a part on this face, otherwise nothing is stored.
  if (mpFindPart(face, key) == nullptr) return 0;
  length = length < 0.0f ? 0.0f : length > 1.0f ? 1.0f : length;
  delay = delay < 0.0f ? 0.0f : delay > 1.0f ? 1.0f : delay;
  // Each entry is the pair length, delay. A length of 1.5 with a delay of -0.2 is stored as 1 and
  // 0. Any other selector stores nothing but still returns 1.
  float* entry = which == 0 ? face->fadeIn[key] : which == 1 ? face->fadeOut[key] : nullptr;
  if (entry != nullptr) {
    entry[0] = length;
    entry[1] = delay;
  }
  return 1;
}

int32_t mpGetTextureSize(const MpFace* face, int32_t* width, int32_t* height) {
  int32_t w = 512, h = 512, found = 0;
  if (face != nullptr) {
    // One non-zero side is enough to count as given: 256 by 0 returns 1 with 256 and 0 written.
    found = face->texWidth != 0 || face->texHeight != 0 ? 1 : 0;
    w = found != 0 ? face->texWidth : 0;
    h = found != 0 ? face->texHeight : 0;
  }
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  return found;
}

// Hands out the face's own array rather than a copy, so later variant switches are seen through
// the same pointer.
void* const* mpGetPartTable(const MpFace* face) {
  if (face == nullptr || face->variantNum <= 0) return nullptr;
  return reinterpret_cast<void* const*>(face->partCur);
}

int32_t mpGetDrawCount(const MpFace* face) {
  if (face == nullptr) return 0;
  // The same test as in mpGetDrawList; the two have to agree, or the count would belong to the
  // other list.
  return face->singlePass == 1 ? face->drawListCount : face->drawListCount2;
}

const int32_t* mpGetDrawList(const MpFace* face) {
  if (face == nullptr) return nullptr;
  return face->singlePass == 1 ? face->drawList : face->drawList2;
}

// Slots 161..174 repeat the element of the slot 160 lower, so 163 gives the mesh of slot 3. Slots
// 162, 164, 167 and 169 have no such twin and give null, as do 26..29.
MpMeshRecord* mpGetElementMesh(const MpFace* face, int32_t slot) {
  if (!validSlot(face, slot)) return nullptr;
  switch (slot) {
    case 0: return face->mouthRegionMesh;
    case 1: case 161: return kindMesh(face, 4, face->eyeQuad[0][0]);
    // Slots 2, 4, 7 and 9 have no part kind, so variants do not affect them.
    case 2: return face->eyeQuad[0][1];
    case 3: case 163: return kindMesh(face, 2, face->eyeQuad[0][2]);
    case 4: return face->eyeQuad[0][3];
    case 5: case 165: return kindMesh(face, 6, face->eyeQuad[0][4]);
    case 6: case 166: return kindMesh(face, 5, face->eyeQuad[1][0]);
    case 7: return face->eyeQuad[1][1];
    case 8: case 168: return kindMesh(face, 3, face->eyeQuad[1][2]);
    case 9: return face->eyeQuad[1][3];
    case 10: case 170: return kindMesh(face, 7, face->eyeQuad[1][4]);
    case 11: case 171: return face->eyeLidMesh[0];
    case 13: case 173: return face->eyeLidMesh[1];
    case 12: case 172: return face->eyeCoverMesh[0];
    case 14: case 174: return face->eyeCoverMesh[1];
    case 15: return kindMesh(face, 8, face->eyeAreaMesh[0]);
    case 16: return kindMesh(face, 9, face->eyeAreaMesh[1]);
    case 17: return kindMesh(face, 1, face->mouthMesh[0]);
    case 18: return kindMesh(face, 0, face->mouthMesh[1]);
    case 19: case 20: return face->lashStrip[slot - 19];
    case 21: return face->mouthLineMesh;
    case 22: case 23: return face->lidLineStrip[slot - 22];
    case 24: case 25: return face->lidShadeMesh[slot - 24];
    // The same layer as slot 30, key 0, under a second slot.
    case 175: return layerMeshOf(face, 0);
    case 176: return face->markerQuad;
    default: break;
  }
  // Layer slots are the part key plus 30: slot 30 is key 0 and slot 160 is key 130.
  return slot >= 30 && slot <= 160 ? layerMeshOf(face, slot - 30) : nullptr;
}

// Slots 1..10 follow the face's drawing style, while their twins 161..170 use the photo texture
// whatever the style is: on an anime face slot 3 gives element 18 and slot 163 gives element 6.
MpTexture mpGetElementTexture(const MpFace* face, int32_t slot) {
  if (!validSlot(face, slot)) return nullptr;
  switch (slot) {
    case 0: return elementTexture(face, 1);
    case 1: return styled(face, 8, 16);
    case 161: return elementTexture(face, 8);
    // These four have a texture in the anime style only.
    case 2: case 4: case 7: case 9: return styled(face, -1, 17);
    case 3: return styled(face, 6, 18);
    case 163: return elementTexture(face, 6);
    case 5: return styled(face, 10, 19);
    case 165: return elementTexture(face, 10);
    case 6: return styled(face, 9, 16);
    case 166: return elementTexture(face, 9);
    case 8: return styled(face, 7, 18);
    case 168: return elementTexture(face, 7);
    case 10: return styled(face, 11, 19);
    case 170: return elementTexture(face, 11);
    case 11: case 171: case 13: case 173: return elementTexture(face, 0);
    case 12: case 172: case 14: case 174: return elementTexture(face, 1);
    case 15: case 16: return eyeAreaTexture(face, slot - 15);
    case 17: return elementTexture(face, 4);
    case 18: return elementTexture(face, 3);
    case 19: case 20: case 21: case 22: case 23: return elementTexture(face, 2);
    case 24: case 25: return elementTexture(face, 20);
    // Keys 0 to 2 (slots 30..32) take fixed element textures, which is why the layer lookup below
    // starts at slot 33.
    case 30: case 31: case 175: return elementTexture(face, 0);
    case 32: case 176: return elementTexture(face, 5);
    default: break;
  }
  return slot >= 33 && slot <= 160 ? layerTexture(face, slot - 30) : nullptr;
}

const float* mpGetSlotMatrix(const MpFace* face, int32_t slot) {
  return validSlot(face, slot) ? face->logMatrix[slot] : nullptr;
}

float mpGetSlotDepth(const MpFace* face, int32_t slot) {
  // A 0 can be a recorded offset or the answer for a bad slot or a log that is not made; the same
  // holds for the number queries below.
  return validSlot(face, slot) && face->logDepthOffset != nullptr ? face->logDepthOffset[slot] : 0.0f;
}

int32_t mpGetSlotParam(const MpFace* face, int32_t slot) {
  return validSlot(face, slot) && face->logParam != nullptr ? face->logParam[slot] : 0;
}

int32_t mpGetSlotMaskMode(const MpFace* face, int32_t slot) {
  return validSlot(face, slot) && face->logMaskMode != nullptr ? face->logMaskMode[slot] : 0;
}

int32_t mpGetSlotBlend(const MpFace* face, int32_t slot) {
  return validSlot(face, slot) && face->logBlend != nullptr ? face->logBlend[slot] : 0;
}

int32_t mpGetSlotViewport(const MpFace* face, int32_t slot, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
  // This one test stands for all four viewport arrays, so they have to be made together.
  if (!validSlot(face, slot) || face->logViewportX == nullptr) return 0;
  if (x != nullptr) *x = face->logViewportX[slot];
  if (y != nullptr) *y = face->logViewportY[slot];
  if (width != nullptr) *width = face->logViewportW[slot];
  if (height != nullptr) *height = face->logViewportH[slot];
  // The result is the slot's scissor value, not a success flag: 0 can come back with the rectangle
  // filled in. After the early return above, the outputs are unwritten.
  return face->logScissor != nullptr ? face->logScissor[slot] : 0;
}

uint8_t mpGetSlotDrawn(const MpFace* face, int32_t slot) {
  return validSlot(face, slot) && face->logDrawn != nullptr ? face->logDrawn[slot] : 0;
}
