// The 2D interface: matrix set-ups, the sprite quad and the forwards into the batcher.

#include "graphics/prim/Prim.h"

#include <cmath>
#include <cstring>

#include "graphics/device/GrFunctions.h"
#include "graphics/matrix/MatrixStack.h"
#include "graphics/prim/PrimBatcher.h"
#include "graphics/prim/PrimInternal.h"
#include "graphics/texture/TexturePool.h"

namespace {

// The braces zero the matrix, so only the non-zero entries are written. Depth runs from -1 at z =
// -n to 1 at z = -f.
Matrix44 orthographic(float l, float r, float b, float t, float n, float f) {
  Matrix44 m{};
  m.m[0][0] = 2.0f / (r - l);
  m.m[1][1] = 2.0f / (t - b);
  m.m[2][2] = 2.0f / (n - f);
  m.m[3][0] = -(r + l) / (r - l);
  m.m[3][1] = -(t + b) / (t - b);
  m.m[3][2] = (n + f) / (n - f);
  m.m[3][3] = 1.0f;
  return m;
}

Matrix44 perspective(float fovY, float aspect, float n, float f) {
  // This is the cotangent of half the angle, which is in radians: a field of pi/2 gives s = 1.
  const float s = mathTan(3.14159265358979f / 2.0f - fovY / 2.0f);
  const float e = 1.0f / (n - f);
  Matrix44 m{};
  m.m[0][0] = s / aspect;
  m.m[1][1] = s;
  m.m[2][2] = (n + f) * e;
  m.m[2][3] = -1.0f;
  m.m[3][2] = 2.0f * n * f * e;
  return m;
}

// Ortho over a rectangle with the matrix stacks set to match, after clearing depth and stencil.
void setOrthoEverywhere(const Matrix44& projection) {
  // Flushing comes first so that vertices already queued are drawn under the matrices they were
  // meant for, and before the clear.
  primFlush();
  grClear(2);
  // The selected stack is remembered and restored, because loading both stacks changes the
  // selection the caller may rely on.
  const int32_t mode = grMatrixGetMode();
  grMatrixMode(kGrMatrixProjection);
  grMatrixLoad(projection);
  grMatrixMode(kGrMatrixModelView);
  grMatrixLoadIdentity();
  grMatrixMode(mode);
  PrimContext* c = primContext();
  if (c == nullptr) return;
  c->projection = projection;
  // With an identity view the combined matrix equals the projection, which matches what was just
  // loaded on the stacks.
  mtxIdentity(&c->view);
  c->projection.Multiply(&c->mvp, c->view);
  // mvpData is a second copy of the same floats, so it has to be refreshed wherever mvp changes.
  std::memcpy(c->mvpData, c->mvp.m, sizeof c->mvpData);
}

// Column-vector rotations of the sprite plane: Rz first, then Rx, then Ry.
void rotate(const PrimSprite& s, float& x, float& y, float& z) {
  // Angles are in radians, and a zero angle skips its step. A rotationZ of pi/2 takes (1, 0) to
  // (0, 1).
  if (s.rotationZ != 0.0f) {
    const float c = std::cos(s.rotationZ), n = std::sin(s.rotationZ);
    // Both results are computed before either is stored, since the second formula still needs the
    // old x.
    const float nx = x * c - y * n, ny = x * n + y * c;
    x = nx;
    y = ny;
  }
  if (s.rotationX != 0.0f) {
    const float c = std::cos(s.rotationX), n = std::sin(s.rotationX);
    const float ny = y * c - z * n, nz = y * n + z * c;
    y = ny;
    z = nz;
  }
  if (s.rotationY != 0.0f) {
    const float c = std::cos(s.rotationY), n = std::sin(s.rotationY);
    // The signs differ from the X and Z steps: a positive angle turns +z towards +x, so pi/2 takes
    // (0, 0, 1) to (1, 0, 0).
    const float nx = x * c + z * n, nz = -x * n + z * c;
    x = nx;
    z = nz;
  }
}

}  // namespace

// Matrices and viewport ---------------------------------------------------------------------------------------

void primSetScreenSize(int32_t width, int32_t height, float nearZ, float farZ) {
  PrimContext* c = primContext();
  if (c == nullptr) return;
  // The size and depth range are only recorded; a projection already built from them stays as it
  // was until primSetScreenOrtho is called again.
  c->screenWidth = static_cast<uint32_t>(width);
  c->screenHeight = static_cast<uint32_t>(height);
  c->screenNear = nearZ;
  c->screenFar = farZ;
}

int32_t primGetScreenWidth() { return primContext() != nullptr ? static_cast<int32_t>(primContext()->screenWidth) : 0; }

int32_t primGetScreenHeight() {
  return primContext() != nullptr ? static_cast<int32_t>(primContext()->screenHeight) : 0;
}

void primSetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  PrimContext* c = primContext();
  if (c == nullptr) return;
  // Pending vertices are flushed before the rectangle changes, so they are drawn with the old one.
  primFlush();
  c->viewportX = x;
  c->viewportY = y;
  c->viewportWidth = static_cast<uint32_t>(width);
  c->viewportHeight = static_cast<uint32_t>(height);
}

void primSetProjectionMatrix(const float* matrix, bool update) {
  PrimContext* c = primContext();
  if (c == nullptr || matrix == nullptr) return;
  // The caller must supply sixteen floats in row-major order.
  std::memcpy(c->projection.m, matrix, sizeof c->projection.m);
  // Passing false for the first of two matrix changes and true for the second costs one flush and
  // one product instead of two.
  if (update) primUpdateMvp();
}

void primSetViewMatrix(const float* matrix, bool update) {
  PrimContext* c = primContext();
  if (c == nullptr || matrix == nullptr) return;
  std::memcpy(c->view.m, matrix, sizeof c->view.m);
  if (update) primUpdateMvp();
}

void primSetPerspective(float fovY, float aspect, float nearZ, float farZ) {
  // Only the projection is replaced. As with primSetOrtho, primSetLookAt and primSetViewIdentity,
  // the combined matrix keeps its old value until primUpdateMvp runs.
  if (PrimContext* c = primContext()) c->projection = perspective(fovY, aspect, nearZ, farZ);
}

void primSetOrtho(float left, float right, float bottom, float top, float nearZ, float farZ) {
  if (PrimContext* c = primContext()) c->projection = orthographic(left, right, bottom, top, nearZ, farZ);
}

void primSetLookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ, float upX,
                   float upY, float upZ) {
  PrimContext* c = primContext();
  if (c == nullptr) return;
  const Vector3 eye{eyeX, eyeY, eyeZ}, target{targetX, targetY, targetZ}, up{upX, upY, upZ};
  Vector3 z, x, y, d;
  // The z axis points from the target back to the eye, and d is scratch space for the unnormalised
  // vectors. For eye (0, 0, 5), target at the origin and up (0, 1, 0), the axes come out as the
  // standard x, y and z, and the view translation is (0, 0, -5).
  eye.Subtract(&d, target);
  vector3NormalizeTo(&z, d);
  rpgVectorCross(&d, up, z);
  vector3NormalizeTo(&x, d);
  rpgVectorCross(&y, z, x);
  Matrix44 camera;
  mtxFromRows(&camera, {x.x, x.y, x.z, 0.0f}, {y.x, y.y, y.z, 0.0f}, {z.x, z.y, z.z, 0.0f}, {eyeX, eyeY, eyeZ, 1.0f});
  // The rigid inverse turns the camera's placement into the view; it relies on the three axes
  // being perpendicular unit vectors.
  mtxInverseRigid(&c->view, camera);
}

void primSetViewIdentity() {
  if (PrimContext* c = primContext()) mtxIdentity(&c->view);
}

void primUpdateMvp() {
  PrimContext* c = primContext();
  if (c == nullptr) return;
  // Queued vertices belong to the old product, so they go out before mvp and mvpData are
  // overwritten.
  primFlush();
  // Row vectors: the view applies first, then the projection.
  c->projection.Multiply(&c->mvp, c->view);
  std::memcpy(c->mvpData, c->mvp.m, sizeof c->mvpData);
}

void primLoadMatricesFromStack() {
  PrimContext* c = primContext();
  if (c == nullptr) return;
  // These are copies of the stack tops, so later stack changes do not reach the 2D matrices until
  // this is called again. A stack without storage yields identity.
  grMatrixGetProjection(&c->projection);
  grMatrixGetModelView(&c->view);
  primUpdateMvp();
}

void primSetViewportOrtho() {
  PrimContext* c = primContext();
  if (c == nullptr) return;
  // Bottom is 0 and top is the height, so y grows upwards from the lower edge.
  setOrthoEverywhere(orthographic(0.0f, static_cast<float>(c->viewportWidth), 0.0f,
                                  static_cast<float>(c->viewportHeight), c->viewportNear, c->viewportFar));
}

void primSetScreenOrtho() {
  PrimContext* c = primContext();
  if (c == nullptr) return;
  // Bottom and top are swapped compared with primSetViewportOrtho, so y grows downwards: for a
  // height of 480, y = 0 maps to clip 1 and y = 480 to -1.
  setOrthoEverywhere(orthographic(0.0f, static_cast<float>(c->screenWidth), static_cast<float>(c->screenHeight),
                                  0.0f, c->screenNear, c->screenFar));
}

bool primGetMvpMatrix(float* buffer, size_t size) {
  PrimContext* c = primContext();
  // The size is in bytes and must be at least 64. The matrix returned is the last combined one, so
  // changes not yet followed by primUpdateMvp do not show.
  if (c == nullptr || buffer == nullptr || size < sizeof c->mvp.m) return false;
  std::memcpy(buffer, c->mvp.m, sizeof c->mvp.m);
  return true;
}

// Drawing ---------------------------------------------------------------------------------------------------------

bool primDraw(int32_t type, const PrimVertex* vertices, int32_t count, TextureRecord* texture) {
  // The false flag marks the plain vertex layout; the two Ex variants pass true for theirs.
  return primBatcherAppend(type, vertices, count, texture, false, nullptr);
}

bool primDrawEx(int32_t type, const PrimVertexEx* vertices, int32_t count, TextureRecord* texture) {
  return primBatcherAppend(type, vertices, count, texture, true, nullptr);
}

bool primDrawEx2(int32_t type, const PrimVertexEx* vertices, int32_t count, TextureRecord* texture,
                 TextureRecord* second) {
  return primBatcherAppend(type, vertices, count, texture, true, second);
}

void primSpriteBuildQuad(const PrimSprite* sprite, float x, float y, float z, PrimVertex out[4]) {
  if (sprite == nullptr || out == nullptr) return;
  const PrimSprite& s = *sprite;
  // Corners are measured from the pivot and listed in strip order, the second row after the first.
  // A 100 by 50 sprite with pivot (50, 25) spans -50 to 50 and -25 to 25.
  const float corners[4][2] = {{-s.pivotX, -s.pivotY},
                               {s.width - s.pivotX, -s.pivotY},
                               {-s.pivotX, s.height - s.pivotY},
                               {s.width - s.pivotX, s.height - s.pivotY}};
  for (int i = 0; i < 4; ++i) {
    // Scaling and rotation happen while the pivot is still at the origin, so the sprite turns
    // about its pivot, which then lands on (x, y, z).
    float px = s.scaleX * corners[i][0], py = s.scaleY * corners[i][1], pz = 0.0f;
    rotate(s, px, py, pz);
    out[i] = {px + x, py + y, pz + z, 1.0f, s.r, s.g, s.b, s.a, 0.0f, 0.0f};
  }
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
  if (s.texcoordMode == 1) {
    // In mode 1 the four values are the left, top, right and bottom coordinates, used as they are.
    left = s.texcoord[0];
    top = s.texcoord[1];
    right = s.texcoord[2];
    bottom = s.texcoord[3];
  } else if (s.texcoordMode == 2) {
    // In mode 2 they are left, top, width and height in texture units: {32, 0, 64, 64} on a 256 by
    // 128 texture gives u from 0.125 to 0.375 and v from 0 to 0.5.
    float tw = static_cast<float>(gptGetWidth(s.texture)), th = static_cast<float>(gptGetHeight(s.texture));
    if (s.halfSize == 1) {
      // Halving the divisor doubles the coordinates: 32 on a 256 wide texture becomes 32 / 128 =
      // 0.25.
      tw *= 0.5f;
      th *= 0.5f;
    }
    // This prevents a division by zero. Positions and colours are already written, and u and v
    // stay 0, as they do for an unknown mode.
    if (tw <= 0.0f || th <= 0.0f) return;
    left = s.texcoord[0] / tw;
    right = (s.texcoord[0] + s.texcoord[2]) / tw;
    top = s.texcoord[1] / th;
    bottom = (s.texcoord[1] + s.texcoord[3]) / th;
  } else {
    return;
  }
  out[0].u = out[2].u = left;
  out[1].u = out[3].u = right;
  out[0].v = out[1].v = top;
  out[2].v = out[3].v = bottom;
}

int32_t primDrawSprite(const PrimSprite* sprite, float x, float y, float z) {
  if (sprite == nullptr) return 0;
  const PrimSprite& s = *sprite;
  // A textured sprite is skipped unless its texture is a render surface or its pool state is 2;
  // the state is not queried for render surfaces. Sprites without a texture pass.
  if (s.texture != nullptr && !gptIsRenderSurface(s.texture) && texPoolGetState(s.texture) != 2) return 0;
  PrimVertex v[4];
  primSpriteBuildQuad(sprite, x, y, z, v);
  // Sprite values 1 to 5 select blend modes 0 to 4; other values leave the current mode in force.
  if (s.blend >= 1 && s.blend <= 5) primSetBlendMode(s.blend - 1);
  // The count is in primitives: the four strip vertices form 2 triangles.
  return primDraw(kPrimTriangleStrip, v, 2, s.texture) ? 1 : 0;
}

bool primReserve(uint32_t kind, int32_t vertexCount, int32_t indexCount, TextureRecord* texture, void** vertices,
                 uint16_t** indices) {
  // The true flag marks a textured request even when the texture is null, whereas
  // primReserveUntextured passes false.
  return primBatcherReserve(kind, vertexCount, indexCount, texture, true, vertices, indices);
}

bool primReserveUntextured(uint32_t kind, int32_t vertexCount, int32_t indexCount, void** vertices,
                           uint16_t** indices) {
  return primBatcherReserve(kind, vertexCount, indexCount, nullptr, false, vertices, indices);
}

bool primReserveRaw(uint32_t bytes, int32_t indexCount, void** memory, uint16_t** indices) {
  // Space is requested here as a byte count, not as a vertex kind and count.
  return primBatcherReserveRaw(bytes, indexCount, memory, indices);
}

bool primRingBufferAt(const void* memory, uint32_t bytes, bool indices, uint32_t* buffer, uint32_t* offset) {
  return primBatcherRingBufferAt(memory, bytes, indices, buffer, offset);
}
