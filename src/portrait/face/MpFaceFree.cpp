// Freeing everything a face owns; null-safe on every member, so it also undoes a creation that
// stopped half way.

#include "portrait/face/MpFace.h"

namespace mp_face_free {

// Tears a face down from the inside out: leaf blocks first, then the arrays that hold them, and
// the MpFace record last. freeTable handles an array of pointers and release a single block; both
// take the pointer by reference and null it afterwards. mpFreeFaceData reads the row counts and
// record arrays from the face itself, so these must still match what was allocated when it runs.
template <typename T>
void freeTable(T**& table, int32_t count) {
  if (table == nullptr) return;
  for (int32_t i = 0; i < count; ++i) mpFree(table[i]);
  mpFree(table);
  table = nullptr;
}

template <typename T>
void release(T*& block) {
  mpFree(block);
  block = nullptr;
}

}  // namespace mp_face_free

using namespace mp_face_free;

void mpFreeFaceData(MpFace* face) {
  if (face == nullptr) return;
  release(face->fallbackVerts);
  release(face->part);
  release(face->layerMesh);
  freeTable(face->layerTexcoord, face->layerTableNum);
  // With no parts the table is freed as three rows whatever currentNum says; with partNum 4 and
  // currentNum 6 it is freed as six. depth below follows the same rule.
  freeTable(face->current, face->partNum == 0 ? 3 : face->currentNum);
  freeTable(face->turnWeight, face->turnBuffers);
  freeTable(face->exprDisp, face->exprDispNum);
  release(face->exprWork);
  freeTable(face->depth, face->partNum == 0 ? 3 : face->depthNum);
  release(face->expr);
  freeTable(face->exprMask, face->exprMaskNum);
  release(face->exprEffect);
  release(face->texRect);
  release(face->texRectFile);
  release(face->texMode);
  release(face->variantRect);
  release(face->variantMode);
  release(face->variantData);
  // The blocks inside each preset go before the array, since their pointers live in it.
  if (face->presetRow != nullptr) {
    for (int32_t i = 0; i < face->presetNum; ++i) {
      MpPreset& p = face->presetRow[i];
      release(p.index);
      release(p.endWeights);
      release(p.startWeights);
      for (uint32_t*& kept : p.kept2) release(kept);
    }
    release(face->presetRow);
  }
  if (face->grid != nullptr) {
    for (int32_t i = 0; i < face->gridTableNum; ++i) {
      MpGrid& g = face->grid[i];
      release(g.pos);
      release(g.list);
      release(g.tri);
      for (int32_t*& extra : g.extra) release(extra);
      release(g.colIndex);
      release(g.rowIndex);
    }
    release(face->grid);
  }
  // The sub-meshes sit inside the face record, so just their blocks are released here.
  for (MpSubMesh& s : face->subMesh) {
    release(s.vertex);
    release(s.tri);
    for (int32_t*& extra : s.extra) release(extra);
  }
  release(face->scratchWeights);
  release(face->scratchWeights2);
  release(face->activeExpr);
  release(face->activeExpr2);
  release(face->scratchUv);
  release(face->scratchUv2);
  release(face->scratchColor);
  mpFree(face);
}
