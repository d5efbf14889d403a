#pragma once
// Shared between the game core's own files: the block, the phase callbacks and the camera matrices
// the model layer reads.

#include <cstdint>

#include "game/core/GameCore.h"

struct Matrix44;

GameCore* gameCoreBlock();
// The model, effect and face layers hang their tasks under the core's phases through these records.
void gameCoreRegisterLayerHooks();

int gameCorePhaseIsmAnmStart(PruvTaskManager* manager, int type, PruvTask* task);
int gameCorePhaseIsmAnmEnd(PruvTaskManager* manager, int type, PruvTask* task);
int gameCorePhaseFaceAnmEnd(PruvTaskManager* manager, int type, PruvTask* task);
int gameCorePhaseDrawShadow(PruvTaskManager* manager, int type, PruvTask* task);
int gameCorePhaseDrawSolidEdge(PruvTaskManager* manager, int type, PruvTask* task);
int gameCorePhaseDrawSolidBG(PruvTaskManager* manager, int type, PruvTask* task);
int gameCorePhaseDrawSolidDungeon(PruvTaskManager* manager, int type, PruvTask* task);
int gameCorePhaseDrawMode5(PruvTaskManager* manager, int type, PruvTask* task);
int gameCorePhaseDrawSolid(PruvTaskManager* manager, int type, PruvTask* task);
int gameCorePhaseDrawPostEffect(PruvTaskManager* manager, int type, PruvTask* task);
int gameCorePhaseDrawScreen(PruvTaskManager* manager, int type, PruvTask* task);
// Whether the screen phase composes the scene through the post chain: a first bloom value below 1
// with the renderer's glare bit set, or always for the alternate (double-size) surface.
bool gameCoreScreenUsesPostChain(float firstBloom, uint32_t renderFlagBit1, bool altSurface);

// The last camera update's matrices (row vectors).
const Matrix44* gameCoreViewMatrix();
const Matrix44* gameCoreViewProjectionMatrix();

// When the running jingle has ended: the music back to full volume, the handle forgotten.
void gameCoreCheckJingleEnd();
// The sound state of a block that goes away.
void gameCoreForgetSound();

GameFrustum* gameCoreFrustumRecord();
// The work system's camera-set hook (it returns nothing).
void gameCoreCameraSetCallbackHook(const float* target, const float* angles, const float* extra);
