// The projection and model-view stacks, the projection and view builders, and the camera record.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../math/MathExpect.h"
#include "LogCapture.h"
#include "graphics/matrix/CameraView.h"
#include "graphics/matrix/MatrixStack.h"
#include "graphics/matrix/ViewMatrix.h"

namespace {

// Fills storage with a value the stack functions would not write by themselves, so a stray write
// can be seen.
Matrix44 filled(float value) {
  Matrix44 m;
  for (auto& row : m.m)
    for (float& f : row) f = value;
  return m;
}

// Exact comparison of the cells, with no tolerance, for matrices that should be copies or
// untouched.
bool same(const Matrix44& a, const Matrix44& b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (a.m[r][c] != b.m[r][c]) return false;
  return true;
}

// Lends both stacks storage that the fixture owns. The stacks keep pointers into these arrays, so
// the array sizes must match the capacities given in SetUp.
class MatrixStack : public ::testing::Test {
 protected:
  void SetUp() override {
    for (Matrix44& m : projection_) m = filled(-7.0f);
    for (Matrix44& m : modelView_) m = filled(-9.0f);
    // The reset has to come before the setup calls, because it detaches any storage. After setup
    // the first slot reads as identity, which lets a test translate without loading one.
    grMatrixInit();
    grMatrixSetupStack(kGrMatrixProjection, projection_, 8);
    grMatrixSetupStack(kGrMatrixModelView, modelView_, 16);
  }
  // Detaches the stacks before the arrays they point into are destroyed.
  void TearDown() override { grMatrixInit(); }

  Matrix44 projection_[8];
  Matrix44 modelView_[16];
};

TEST_F(MatrixStack, PushStopsAtTheLastSlotAndPopAtTheFirst) {
  GrMatrixStack* stack = grMatrixMode(kGrMatrixProjection);
  ASSERT_NE(stack, nullptr);
  grMatrixTranslate(1, 2, 3);
  // Eight slots allow seven pushes, from index 0 to 7; the eighth is ignored.
  for (int i = 0; i < 8; ++i) grMatrixPush();
  EXPECT_EQ(stack->index, 7);
  EXPECT_EQ(stack->top, &projection_[7]);
  EXPECT_TRUE(same(projection_[7], projection_[0]));
  EXPECT_TRUE(same(modelView_[1], filled(-9.0f)));  // the other stack's storage is untouched

  // Seven pops return to index 0 and the two extra ones change nothing, so the translation made
  // before the pushes is still there.
  for (int i = 0; i < 9; ++i) grMatrixPop();
  EXPECT_EQ(stack->index, 0);
  EXPECT_EQ(stack->top, &projection_[0]);
  Matrix44 top;
  EXPECT_TRUE(vectorNear(apply(*grMatrixGetProjection(&top), {0, 0, 0, 1}), {1, 2, 3, 1}));

  // A pushed copy is changed on its own and the pop brings the saved one back.
  grMatrixPush();
  grMatrixLoadIdentity();
  grMatrixPop();
  EXPECT_TRUE(vectorNear(apply(*grMatrixGetProjection(&top), {0, 0, 0, 1}), {1, 2, 3, 1}));
  // An unknown mode returns null and leaves the current stack selected.
  EXPECT_EQ(grMatrixMode(5), nullptr);
  EXPECT_EQ(grMatrixGetMode(), kGrMatrixProjection);
}

// These calls put the new step before what is on the stack, the opposite of mtxTranslate and
// mtxScale, which act after their input.
TEST_F(MatrixStack, TheOperationNamedLastActsFirst) {
  grMatrixMode(kGrMatrixModelView);
  grMatrixLoadIdentity();
  grMatrixRotateZ(kPi / 2);
  Matrix44 m;
  EXPECT_TRUE(vectorNear(apply(*grMatrixGetModelView(&m), {1, 0, 0, 1}), {0, 1, 0, 1}));

  grMatrixLoadIdentity();
  grMatrixTranslate(10, 0, 0);
  grMatrixRotateZ(kPi / 2);
  grMatrixScale(2, 2, 2);
  // Scaled, then rotated, then translated.
  EXPECT_TRUE(vectorNear(apply(*grMatrixGetModelView(&m), {1, 0, 0, 1}), {10, 2, 0, 1}));
}

TEST_F(MatrixStack, ModelViewProjectionAppliesTheModelViewFirst) {
  grMatrixMode(kGrMatrixModelView);
  grMatrixLoadIdentity();
  grMatrixTranslate(100, 50, 0);
  grMatrixMode(kGrMatrixProjection);
  grMatrixLoadIdentity();
  grMatrixOrtho(0, 200, 0, 100, -1, 1);
  Matrix44 mvp;
  grMatrixGetMVP(&mvp);
  // (0, 0) moves to (100, 50), the middle of the orthographic box.
  EXPECT_TRUE(vectorNear(apply(mvp, {0, 0, 0, 1}), {0, 0, 0, 1}));
  // The point moves to (200, 100), the upper corner of the box. Projecting first would instead add
  // 100 and 50 to clip coordinates.
  EXPECT_TRUE(vectorNear(apply(mvp, {100, 50, 0, 1}), {1, 1, 0, 1}));
}

TEST_F(MatrixStack, ProjectionBuildersMapTheirVolumeOntoClipSpace) {
  Matrix44 p;
  // 90 degrees, aspect 2, depth 1..3: the near plane goes to -1, the far one to 1.
  grMatrixMode(kGrMatrixProjection);
  grMatrixLoadIdentity();
  grMatrixPerspective(90.0f, 2.0f, 1.0f, 3.0f);
  grMatrixGetProjection(&p);
  // At 90 degrees the half-height equals the distance, so at depth 1 the corner is y = 1 and, with
  // aspect 2, x = 2. The result needs dividing by w before it can be compared.
  Vector4 nearCorner = apply(p, {2, 1, -1, 1});
  EXPECT_TRUE(vectorNear(
      {nearCorner.x / nearCorner.w, nearCorner.y / nearCorner.w, nearCorner.z / nearCorner.w, 1}, {1, 1, -1, 1}));
  Vector4 farCentre = apply(p, {0, 0, -3, 1});
  EXPECT_NEAR(farCentre.z / farCentre.w, 1.0f, 1e-5f);

  Matrix44 f;
  mtxFrustum(&f, -2, 2, -1, 1, 1, 3);  // the same volume
  // The second point is the far corner: at depth 3 the near extents 2 and 1 have grown to 6 and 3.
  for (const Vector4& v : {Vector4{2, 1, -1, 1}, Vector4{-6, 3, -3, 1}}) {
    EXPECT_TRUE(vectorNear(apply(f, v), apply(p, v), 1e-4f));
  }

  Matrix44 o;
  mtxOrtho(&o, 10, 20, 0, 5, 1, 11);
  // Near and far are distances along -z, so 1 and 11 stand for z = -1 and z = -11.
  EXPECT_TRUE(vectorNear(apply(o, {10, 0, -1, 1}), {-1, -1, -1, 1}));
  EXPECT_TRUE(vectorNear(apply(o, {20, 5, -11, 1}), {1, 1, 1, 1}));
}

TEST_F(MatrixStack, LookAtPutsTheEyeAtTheOriginLookingDownMinusZ) {
  grMatrixMode(kGrMatrixModelView);
  grMatrixLoadIdentity();
  grMatrixLookAt(3, 4, 5, 3, 4, 0, 0, 1, 0);
  Matrix44 v;
  grMatrixGetModelView(&v);
  EXPECT_TRUE(vectorNear(apply(v, {3, 4, 5, 1}), {0, 0, 0, 1}));
  // The target lies 5 units from the eye and so ends up 5 units down -z.
  EXPECT_TRUE(vectorNear(apply(v, {3, 4, 0, 1}), {0, 0, -5, 1}));
  EXPECT_TRUE(vectorNear(apply(v, {3, 5, 5, 1}), {0, 1, 0, 1}));
}

TEST(MatrixStackWithoutStorage, IgnoresChangesAndReadsAsIdentity) {
  // The capture has to exist before the setup call below that logs the error.
  qvtest::LogCapture log;
  grMatrixInit();
  grMatrixMode(kGrMatrixModelView);
  grMatrixTranslate(1, 2, 3);
  grMatrixPush();
  grMatrixPop();
  Matrix44 m;
  EXPECT_TRUE(vectorNear(apply(*grMatrixGetModelView(&m), {5, 6, 7, 1}), {5, 6, 7, 1}));
  EXPECT_EQ(grMatrixMultiplyTop(m), nullptr);
  grMatrixSetupStack(kGrMatrixModelView, nullptr, 16);
  EXPECT_TRUE(log.contains("grMatrixSetupStack: stack 1 needs storage", qv::LogLevel::Error));
  // Selecting a mode still returns its stack record; only the storage is absent.
  EXPECT_EQ(grMatrixMode(kGrMatrixModelView)->buffer, nullptr);
}

TEST_F(MatrixStack, TheCameraOrbitsAndRebuildsItsProjectionOnlyWhenDirty) {
  CameraView view{};
  camViewInit(&view, 1280, 720);
  EXPECT_FLOAT_EQ(camViewGetAspect(&view), 1280.0f / 720.0f);
  EXPECT_EQ(camViewGetCallbackArg(&view), camViewOrbit());
  camViewUpdate(&view);
  const float s = std::sin(kPi / 4), c = std::cos(kPi / 4);
  // The eye is 5 units from the vertical axis and 5 units up, at 45 degrees around: about (-3.54,
  // 5, -3.54).
  EXPECT_TRUE(vectorNear(*camViewEye(&view), {-5 * s, 5, -5 * c, 1}));
  EXPECT_EQ(view.projectionDirty, 0);
  EXPECT_EQ(grMatrixGetMode(), kGrMatrixModelView);
  Matrix44 m;
  EXPECT_TRUE(vectorNear(apply(*grMatrixGetModelView(&m), {-5 * s, 5, -5 * c, 1}), {0, 0, 0, 1}));

  // Nothing changed: the look-at is rebuilt, the projection is not.
  grMatrixMode(kGrMatrixProjection);
  // Both stacks are overwritten on purpose. After the next update the projection must still be
  // this identity, while the model-view must hold the look-at again.
  grMatrixLoadIdentity();
  grMatrixMode(kGrMatrixModelView);
  grMatrixLoadIdentity();
  camViewUpdate(&view);
  Matrix44 identity;
  mtxIdentity(&identity);
  EXPECT_TRUE(same(*grMatrixGetProjection(&m), identity));
  EXPECT_TRUE(vectorNear(apply(*grMatrixGetModelView(&m), {-5 * s, 5, -5 * c, 1}), {0, 0, 0, 1}));

  // A setter makes it dirty again.
  camViewSetFov(&view, 90.0f);
  camViewUpdate(&view);
  // This call also fills m with the rebuilt projection, which the next line reads.
  EXPECT_FALSE(same(*grMatrixGetProjection(&m), identity));
  EXPECT_FLOAT_EQ(m.m[1][1], 1.0f);  // cot(45 degrees)
}

}  // namespace
