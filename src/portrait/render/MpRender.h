#pragma once
// The render engine's set-up and release of a face: the host meshes, the tables the drawing reads and
// the draw log. mpPrepareFace runs the set-up once the face data and texture are in place;
// mpDestroyFace runs the release.

#include <cstdint>

struct MpFace;

// 1, or 0 with the error code set.
int32_t prepareRender(MpFace* face, int32_t mode);
// Frees what the set-up made; the face data itself is freed by the face.
void releaseRender(MpFace* face);
