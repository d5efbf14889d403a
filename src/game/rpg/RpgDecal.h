#pragma once
// Ground decals and small 3D guide primitives of the field layer. A shadow projector clips the ground
// triangles under an object to a box around it and draws the kept polygons with a texture mapped across
// the box (blob shadows and markers of battle and dungeon objects). The sector fan draws view cones,
// the arrows and dashed lines draw guides. Everything has fixed storage: polygons that do not fit are
// dropped, nothing is allocated.

#include <cstdint>

#include "graphics/math/HalfFloat.h"  // floatToHalf4, which the decal colours use

struct TextureRecord;

constexpr int32_t kRpgShadowVertexMax = 32;
constexpr int32_t kRpgShadowIndexMax = 96;
constexpr int32_t kRpgShadowClipMax = 10;

struct RpgShadowVertex {
  float u, v;
  float x, y, z;
};

struct RpgShadowProjector {
  // Inside a plane: normal . p + d >= 0. Order: +right, -right, +up, -up, +direction, -direction.
  float planes[6][4];
  float centre[3];
  float direction[3];  // the projection axis (up for a ground decal)
  float right[3];
  float up[3];
  float width, height;
  int32_t vertexCount;
  int32_t indexCount;
  RpgShadowVertex vertices[kRpgShadowVertexMax];
  uint16_t indices[kRpgShadowIndexMax];
};

// A ground face as the collisions keep it: three points of three floats.
struct RpgGroundTriangle {
  float p[3][3];
};

void rpgShadowInit(RpgShadowProjector* projector);
// Builds the box (width across `right`, height across `up`, 2 x depth along the direction) around the
// centre, `up` = normalise(direction x reference), and clips the triangles into it; true when any
// polygon was kept.
bool rpgShadowSetup(RpgShadowProjector* projector, float cx, float cy, float cz, float dx, float dy, float dz,
                    float rx, float ry, float rz, float width, float height, float depth, int32_t count,
                    const RpgGroundTriangle* triangles);
// Clips and adds triangles to a set-up projector; the number of polygons kept.
int32_t rpgShadowAddTriangles(RpgShadowProjector* projector, float width, float height, int32_t count,
                              const RpgGroundTriangle* triangles);
// Clips a polygon of at most 10 points (three floats each, overwritten) by plane 0..5; the new count.
int32_t rpgShadowClipPolygon(const RpgShadowProjector* projector, int32_t plane, int32_t count, float (*points)[3]);
// Draws the kept polygons (white vertices for blend mode 3, black otherwise) unless the decal lies
// outside the game camera's view.
void rpgShadowRender(const RpgShadowProjector* projector, TextureRecord* texture, float alpha, int32_t blend);

// Rim point i (0..n) of a sector fan: angle heading - halfAngle + i x 2 halfAngle / n.
void rpgBeamRimPoint(int32_t n, int32_t i, float cx, float cy, float cz, float heading, float halfAngle, float radius,
                     float out[3]);
// A flat fan of n segments around (cx, cy, cz), graded from the centre alpha to the rim alpha.
bool rpgDrawBeam(int32_t n, float cx, float cy, float cz, float heading, float halfAngle, float radius, float red,
                 float green, float blue, float centreAlpha, float rimAlpha);


void rpgVectorScale(const float* vector, float factor, float* out);
void rpgVectorCross(float* out, const float* a, const float* b);
void rpgVectorAdd(float* vector, const float* other);
float rpgFloatAt(const float* array, int32_t index);

// ---- Guides ----
struct RpgGuideColour {
  int32_t blend;
  uint32_t colour[3];  // red, green, blue 0..255
  int32_t fadeCurve;
};

struct RpgGuideLine {
  float start[3];
  float direction[3];
  float endDistance;
  float startDistance;
  float width;
  RpgGuideColour first;
  float scale;
  RpgGuideColour second;
  bool hasSecond;
};

// Draws one piece of a dashed line: its start, direction, length, width, colour and alpha.
using RpgDashPieceFn = void (*)(const float* from, const float* direction, float length, float width,
                                const RpgGuideColour* colour, float alpha);

// The outline of a flat arrow from p to q in the x-z plane: the shaft's corners (from p's left round
// to its right) and the head's base corners round its tip at q. A shaft ratio other than 1 narrows the
// shaft to width x ratio, pulls both ends in by width x (1 - ratio) / 2 and makes the head as wide as
// headLength x ratio on each side (else headLength). False when the arrow is no longer than its head.
struct RpgArrowShape {
  float shaft[4][3];
  float head[3][3];
};
bool rpgArrowShape(const float* p, const float* q, float width, float headLength, float shaftRatio,
                   RpgArrowShape* out);
// A flat arrow (quad shaft and triangle head in the x-z plane) from p to q.
void rpgDrawArrow(const float* p, const float* q, const float* rgba, float width, float headLength, float shaftRatio,
                  int32_t blend);
void rpgDrawArrowPair(const float* p, const float* q, const float* rgbaOuter, const float* rgbaInner, float width,
                      float headLength, float shaftRatio, int32_t blend);
void rpgDrawDashTriangles(const RpgGuideLine* line, int32_t count, float time);
void rpgDrawDashQuads(const RpgGuideLine* line, int32_t count, float time);
// Piece count from the line's spacing when `count` is 0 or less.
int32_t rpgDashCount(const RpgGuideLine* line, float spacing);
void rpgDrawDashedLine(RpgDashPieceFn piece, float pieceLength, const RpgGuideLine* line, int32_t count, float time);
