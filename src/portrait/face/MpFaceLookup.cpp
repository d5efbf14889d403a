// Lookups of a face's records by key and id, shared by the face data and the queries.

#include "portrait/face/MpFace.h"

// Resolves keys and ids to parts, grids and textures, giving null or grid 0 when nothing fits.
// Part lookup is a linear scan in which the first matching key wins, and mpKeyGrid builds on it.
// The texture lookups use texMode to choose between the face's one shared texture and a separate
// one, and eyeAreaTexture falls back to element 0.
MpPart* mpFindPart(const MpFace* face, int32_t key) {
  if (face == nullptr || face->part == nullptr) return nullptr;
  for (int32_t i = 0; i < face->partNum; ++i)
    if (face->part[i].key == key) return &face->part[i];
  return nullptr;
}

int32_t mpKeyGrid(const MpFace* face, int32_t key) {
  const MpPart* p = mpFindPart(face, key);
  return p != nullptr && p->gridIndex >= 0 && p->gridIndex < face->gridNum ? p->gridIndex : 0;
}

MpTexture elementTexture(const MpFace* face, int32_t id) {
  if (face == nullptr || id < 0 || id >= kMpElementTextures) return nullptr;
  return face->texMode != nullptr && face->texMode[id] == 1 ? face->texture : face->elemTexture[id];
}

MpTexture layerTexture(const MpFace* face, int32_t key) {
  if (face == nullptr || key < 0 || key >= kMpPartKeys) return nullptr;
  // Layer modes start at entry 30; with partCount 5, keys 0 to 5 have one and higher keys count as
  // mode 0.
  const int32_t mode = face->texMode != nullptr && 30 + key < face->partCount + 31 ? face->texMode[30 + key] : 0;
  return mode == 1 ? face->texture : face->partTexture[key];
}

MpTexture eyeAreaTexture(const MpFace* face, int32_t side) {
  if (face == nullptr || (face->mode & 1) != 0 || (side != 0 && side != 1)) return nullptr;
  MpTexture own = elementTexture(face, side == 0 ? 14 : 15);
  return own != nullptr ? own : elementTexture(face, 0);
}
