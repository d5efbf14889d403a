#pragma once
// Stand-in game-core phases for model objects, used until a game core registers its own hooks:
// "IsmAnmStart" and "IsmAnmEnd" under gtfWork (priorities -5 and -8: before the face phases; the end
// runs the queued pose updates so faces and draws see this frame's pose), "DrawShadow",
// "DrawSolidDungeon", "DrawSolid" and "DrawSolidEdge" under gtfRender (-1000 to -2500, before the
// effect and screen phases), a fixed camera that callers may move, and the two counters.

#include <cstdint>

// False without the task framework. A second call makes nothing new. Installs the hooks.
bool ismPhasesCreate();
// The stand-in camera: eye, target and vertical field of view (radians).
void ismPhasesSetCamera(const float eye[3], const float target[3], float fovY);
int32_t ismPhasesModelCount();
int32_t ismPhasesShadowCasterCount();
