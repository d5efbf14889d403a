/*
 * Keeps a flat ribbon behind a moving head as two rows of edge points and hands it out as quads.
 * The caller sizes it with trailInit, lends the memory through trailSetBuffer and gets it back
 * from trailTerm. Each trailUpdate moves entry 0 with the head, and every `interval` updates the
 * rows shift one entry towards the tail. The counter ties the two together: 0 means nothing to
 * draw, and otherwise trailDraw turns it into the fraction that makes the tail glide between
 * shifts.
 */
#include "graphics/ribbon/TrailStrip.h"

#include <cmath>

#include "graphics/prim/Prim.h"

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kMitreTurn = 0.3926991f;  // pi / 8

// The buffer holds segments + 1 points of edge A, then as many of edge B.
Vector3* edgeA(TrailStrip& s) { return s.buffer; }
Vector3* edgeB(TrailStrip& s) { return s.buffer + s.segments + 1; }

// The head's two edge points: local (0, -w) and (0, +w) turned by the heading about Z and moved to
// the head.
void headEdges(const TrailStrip& s, float heading, float x, float y, float z, Vector3* a, Vector3* b) {
  Matrix44 rotation;
  mtxRotationZ(&rotation, heading);
  const float ax = 0.0f, ay = -s.halfWidth;
  a->x = ax * rotation.m[0][0] + ay * rotation.m[1][0] + x;
  a->y = ax * rotation.m[0][1] + ay * rotation.m[1][1] + y;
  a->z = z;
  // The second point is the first mirrored through the head, which saves a second rotation.
  b->x = -a->x + 2.0f * x;
  b->y = -a->y + 2.0f * y;
  b->z = z;
}

float travelHeading(float dx, float dy) {
  if (dx == 0.0f && dy == 0.0f) return 0.0f;
  float h = std::atan2(dy, dx);
  if (h < 0.0f) h += kTwoPi;
  // Adding the full turn to a tiny negative angle can round to exactly kTwoPi; this keeps the
  // result below it. Travel (0, -1) gives -pi/2 and so 3pi/2.
  if (h >= kTwoPi) h -= kTwoPi;
  return h;
}

// Entry 1 of an edge to the meeting point of the lines through head + o1 and head + o2, each
// perpendicular to its offset.
void mitreEntry(Vector3& entry, float headX, float headY, float o1x, float o1y, float o2x, float o2y) {
  // Solves p.o1 = l1 and p.o2 = l2 for p relative to the head. Offsets (0, -1) and (1, 0) give det
  // = 1 and p = (1, -1), the outer corner of a right-angled turn. The entry stays as it is when an
  // offset is zero or the two are parallel.
  const float l1 = o1x * o1x + o1y * o1y, l2 = o2x * o2x + o2y * o2y;
  if (l1 == 0.0f || l2 == 0.0f) return;
  const float det = o1x * o2y - o1y * o2x;
  // Dividing det by both lengths gives the sine of the angle between the offsets, so the limit
  // does not depend on the ribbon's width.
  if (std::fabs(det) < 1e-6f * std::sqrt(l1 * l2)) return;  // parallel
  entry.x = headX + (l1 * o2y - l2 * o1y) / det;
  entry.y = headY + (o1x * l2 - o2x * l1) / det;
}

Vector3 mix(const Vector3& p, const Vector3& q, float f, float g) {
  return Vector3{p.x * f + q.x * g, p.y * f + q.y * g, p.z * f + q.z * g};
}

void yellowQuad(int32_t, int32_t, const float colors[4][4], const Vector3 corners[4], const float texcoords[4][2],
                void*) {
  PrimVertex v[4];
  for (int i = 0; i < 4; ++i) {
    // Only the alpha of the given colours is used; it carries the fade to the tail.
    v[i] = {corners[i].x, corners[i].y, corners[i].z, 1.0f, 1.0f, 1.0f, 0.0f, colors[i][3], texcoords[i][0],
            texcoords[i][1]};
  }
  primDraw(kPrimTriangleFan, v, 2, nullptr);
}

}  // namespace

uint32_t trailInit(TrailStrip* strip, uint32_t interval, uint32_t segments, float width) {
  if (strip == nullptr) return 0;
  *strip = TrailStrip{};
  strip->interval = interval;
  strip->counter = 0;
  strip->segments = segments < kTrailMaxSegments ? segments : kTrailMaxSegments;
  strip->halfWidth = width * 0.5f;
  strip->buffer = nullptr;
  // Two rows of segments + 1 points at 12 bytes each: 4 segments need (4 * 3 + 3) * 8 = 120 bytes,
  // which is 10 points.
  strip->bufferSize = (strip->segments * 3 + 3) * 8;
  return strip->bufferSize;
}

bool trailSetBuffer(TrailStrip* strip, void* buffer, uint32_t size) {
  // A buffer is accepted once, after trailInit; replacing it takes trailTerm and a new trailInit.
  if (strip == nullptr || buffer == nullptr || strip->buffer != nullptr || strip->bufferSize == 0 ||
      size < strip->bufferSize)
    return false;
  strip->buffer = static_cast<Vector3*>(buffer);
  return true;
}

void* trailTerm(TrailStrip* strip) {
  if (strip == nullptr) return nullptr;
  void* buffer = strip->buffer;
  *strip = TrailStrip{};
  return buffer;
}

void trailReset(TrailStrip* strip) {
  // The points stay in the buffer, but nothing is drawn and the next trailUpdate lays the whole
  // strip at its new head.
  if (strip != nullptr) strip->counter = 0;
}

void trailAddPoint(TrailStrip* strip, float heading, float x, float y, float z) {
  if (strip == nullptr || strip->buffer == nullptr) return;
  TrailStrip& s = *strip;
  s.heading = heading;
  s.x = x;
  s.y = y;
  s.z = z;
  s.reserved[0] = s.reserved[1] = 0.0f;
  Vector3 a, b;
  headEdges(s, heading, x, y, z, &a, &b);
  // Every entry gets the head's edge, so the strip starts with no length and no line back to an
  // older place.
  for (uint32_t i = 0; i <= s.segments; ++i) {
    edgeA(s)[i] = a;
    edgeB(s)[i] = b;
  }
  s.counter = 1;
}

void trailUpdate(TrailStrip* strip, float x, float y, float z, float heading, uint8_t mitre) {
  if (strip == nullptr || strip->buffer == nullptr) return;
  TrailStrip& s = *strip;
  const uint32_t n = s.segments;
  const bool started = s.counter != 0;
  if (started) {
    s.counter += 1;
    // With an interval of 3 the counter runs 1, 2, 3, and the next update shifts and sets it to 1
    // again.
    if (s.counter > s.interval) {
      s.counter = 1;
      // Goes from the tail down, so each entry is copied before it is overwritten.
      for (uint32_t i = n; i >= 1; --i) {
        edgeA(s)[i] = edgeA(s)[i - 1];
        edgeB(s)[i] = edgeB(s)[i - 1];
      }
    }
    // Once started, the direction of travel replaces the heading passed in, which counts only for
    // the first update.
    heading = travelHeading(x - s.x, y - s.y);
    float turn = std::fabs(heading - s.heading);
    // Takes the shorter way round: headings 6.2 and 0.1 differ by about 0.18, not 6.1.
    if (turn > kTwoPi / 2.0f) turn = kTwoPi - turn;
    // Has to run before the head is stored below, as it needs the previous position and heading.
    if (mitre != 0 && n >= 1 && turn > kMitreTurn) {
      Vector3 a, b;
      headEdges(s, heading, s.x, s.y, s.z, &a, &b);
      mitreEntry(edgeA(s)[1], s.x, s.y, edgeA(s)[1].x - s.x, edgeA(s)[1].y - s.y, a.x - s.x, a.y - s.y);
      mitreEntry(edgeB(s)[1], s.x, s.y, edgeB(s)[1].x - s.x, edgeB(s)[1].y - s.y, b.x - s.x, b.y - s.y);
    }
  }
  s.heading = heading;
  s.x = x;
  s.y = y;
  s.z = z;
  s.reserved[0] = s.reserved[1] = 0.0f;
  headEdges(s, heading, x, y, z, &edgeA(s)[0], &edgeB(s)[0]);
  if (!started) {
    s.counter = 1;
    for (uint32_t i = 1; i <= n; ++i) {
      edgeA(s)[i] = edgeA(s)[0];
      edgeB(s)[i] = edgeB(s)[0];
    }
  }
}

void trailDraw(const TrailStrip* strip, TrailQuadFn quad, void* argument) {
  if (strip == nullptr || strip->buffer == nullptr || strip->counter == 0 || quad == nullptr || strip->interval == 0)
    return;
  const TrailStrip& s = *strip;
  const uint32_t n = s.segments;
  const Vector3* a = s.buffer;
  const Vector3* b = s.buffer + n + 1;
  // Runs from 0 just after a shift to (interval - 1) / interval. At 0 each blended point lies on
  // the older entry, which is where it had been heading before the shift, so the motion has no
  // jump.
  const float f = static_cast<float>(s.counter - 1) / static_cast<float>(s.interval);
  const float g = 1.0f - f;
  for (uint32_t l = 0; l < n; ++l) {
    Vector3 corners[4];
    // The first quad begins at the unblended head, which keeps the ribbon attached to it; later
    // quads begin where the one before ended.
    if (l == 0) {
      corners[0] = a[0];
      corners[1] = b[0];
      corners[2] = mix(b[0], b[1], f, g);
      corners[3] = mix(a[0], a[1], f, g);
    } else {
      corners[0] = mix(a[l - 1], a[l], f, g);
      corners[1] = mix(b[l - 1], b[l], f, g);
      corners[2] = mix(b[l], b[l + 1], f, g);
      corners[3] = mix(a[l], a[l + 1], f, g);
    }
    // With 4 segments, quad 1 spans texture rows 0.25 to 0.5 and fades from alpha 0.75 to 0.5; the
    // last quad ends at alpha 0.
    const float near = static_cast<float>(l) / static_cast<float>(n);
    const float far = static_cast<float>(l + 1) / static_cast<float>(n);
    const float texcoords[4][2] = {{0.0f, near}, {1.0f, near}, {1.0f, far}, {0.0f, far}};
    const float colors[4][4] = {
        {1, 1, 1, 1.0f - near}, {1, 1, 1, 1.0f - near}, {1, 1, 1, 1.0f - far}, {1, 1, 1, 1.0f - far}};
    quad(0, 2, colors, corners, texcoords, argument);
  }
}

void trailDrawDefault(float first, float second, const TrailStrip* strip) {
  float values[2] = {first, second};
  trailDraw(strip, yellowQuad, values);
}

const Vector3* trailEdgeA(const TrailStrip* strip) { return strip != nullptr ? strip->buffer : nullptr; }

const Vector3* trailEdgeB(const TrailStrip* strip) {
  // The buffer is tested here because an offset from a null pointer would not be null.
  return strip != nullptr && strip->buffer != nullptr ? strip->buffer + strip->segments + 1 : nullptr;
}
