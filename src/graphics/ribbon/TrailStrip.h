#pragma once
// A trail strip: a flat ribbon following a moving point in the XY plane (a cursor sweeping across the
// screen). Its head sits at the point across the direction of travel, and its body keeps the
// positions of the last n steps and fades towards the tail. The record is the caller's, over a buffer
// the caller provides: edge A [n + 1] then edge B [n + 1], entry 0 the head. Null strips make every
// operation do nothing.

#include <cstdint>

#include "graphics/math/VectorMath.h"

constexpr uint32_t kTrailMaxSegments = 128;

struct TrailStrip {
  uint32_t interval;  // frames between two shifts of the body
  uint32_t counter;   // 0 empty, else 1 .. interval: frames since the last shift
  uint32_t segments;  // n, at most 128
  float halfWidth;
  float reserved[2];  // cleared on every update
  float heading;      // radians counter-clockwise from +X
  float x, y, z;      // the head
  uint32_t bufferSize;  // bytes the buffer needs: (n x 3 + 3) x 8
  Vector3* buffer;      // caller memory; null for none
};

// Receives one quad of the strip: corners A, B, B', A' with their colours and texture coordinates.
using TrailQuadFn = void (*)(int32_t unused, int32_t triangles, const float colors[4][4], const Vector3 corners[4],
                             const float texcoords[4][2], void* argument);

// The buffer size the strip needs (0 for a null strip); no buffer is bound yet.
uint32_t trailInit(TrailStrip* strip, uint32_t interval, uint32_t segments, float width);
// Binds a buffer when none is bound and size covers the need; true on success.
bool trailSetBuffer(TrailStrip* strip, void* buffer, uint32_t size);
// Clears the record; returns the buffer that was bound, for the caller to free.
void* trailTerm(TrailStrip* strip);
// The next point starts the trail again.
void trailReset(TrailStrip* strip);
// Starts the trail at a point: the whole body at the head.
void trailAddPoint(TrailStrip* strip, float heading, float x, float y, float z);
// Moves the head. Once started, the heading follows the direction of travel (the given one is used
// only for the first point); with `mitre`, a turn sharper than 22.5 degrees moves the first body
// entry of each edge to the corner where the old and new edge lines meet.
void trailUpdate(TrailStrip* strip, float x, float y, float z, float heading, uint8_t mitre);
// One callback per segment, the body sliding smoothly towards the head between shifts.
void trailDraw(const TrailStrip* strip, TrailQuadFn quad, void* argument);
// trailDraw with yellow untextured quads through the primitive batcher.
void trailDrawDefault(float first, float second, const TrailStrip* strip);
// Edge A and edge B (n + 1 entries each); null without a buffer.
const Vector3* trailEdgeA(const TrailStrip* strip);
const Vector3* trailEdgeB(const TrailStrip* strip);
