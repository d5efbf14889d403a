#pragma once
// Render lookups and face output accessors: what the motion playback, the render set-up, the drawing
// and the overlays share. The lookups turn a layer key into that layer's arrays and find the grid cell
// of a face-space point; the accessors read and write the controllers' output record (`out`) through
// which motion data drives a face.
//
// The layer list: with parts, entries 0..partNum - 1 are the part records in order and entry partNum
// is the mouth-interior layer (key 131); without parts the list is empty and keys 0, 131 and 2 are the
// three built-in layers.

#include <cstdint>

struct MpFace;
struct MpGrid;

int32_t layerEntryCount(const MpFace* face);
int32_t layerEntryKey(const MpFace* face, int32_t i);
int32_t layerEntryGrid(const MpFace* face, int32_t i);
int32_t layerEntryMaskBit(const MpFace* face, int32_t i);
int32_t layerEntryDepthMap(const MpFace* face, int32_t i);
int32_t layerEntryWeightMap(const MpFace* face, int32_t i);

// Null when no layer has the key. Counts are the vertices of the key's grid.
float* currentPositions(const MpFace* face, int32_t key, int32_t* count);
float* depthArray(const MpFace* face, int32_t key);
float* rotationWeights(const MpFace* face, int32_t key);
const float* basePositions(const MpFace* face, int32_t key, int32_t* count);
const uint16_t* deformList(const MpFace* face, int32_t key, int32_t* count);
const uint16_t* triangleIndices(const MpFace* face, int32_t key, int32_t* count);
float* displacementTable(const MpFace* face, int32_t key, int32_t* index);
// The grid index of a key's layer (0 when no part has the key).
int32_t layerGridOf(const MpFace* face, int32_t key);

// The column and row of the cell holding a face-space coordinate (limited to 0..1).
int32_t columnOf(const MpGrid* grid, float x);
int32_t rowOf(const MpGrid* grid, float y);
int32_t maxInt(int32_t a, int32_t b);

// Side 0 right, 1 left; another side is error 1 (the float getter then gives -1).
void mpGetGaze(const MpFace* face, int32_t side, float xy[2]);
void mpSetGaze(MpFace* face, int32_t side, const float xy[2]);
void mpGetHeadRotation(const MpFace* face, float xyz[3]);
void mpSetHeadRotation(MpFace* face, const float xyz[3]);
void mpGetBodyMove(const MpFace* face, float xyz[3]);
void mpSetBodyMove(MpFace* face, const float xyz[3]);
void mpGetBlink(const MpFace* face, int32_t side, float level[4], float weight[4]);
// Every value limited to 0..1.
void mpSetBlink(MpFace* face, int32_t side, const float level[4], const float weight[4]);
float mpGetFade(const MpFace* face, int32_t side);
void mpSetFade(MpFace* face, int32_t side, float value);
void mpGetWeights(const MpFace* face, float* weights);
void mpSetWeights(MpFace* face, const float* weights);
