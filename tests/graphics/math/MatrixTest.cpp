/*
 * Checks the 4x4 and 3x3 matrix functions against hand-worked points and against products of
 * simple builders. Points are row vectors, so translation sits in the last row and product(a, b)
 * applies a first. Most cases build a matrix, send a point through it or multiply it by its
 * inverse, and compare with a tolerance; a tolerance of 0 is kept for copies and for calls whose
 * output is also an input. The Matrix33 cases also watch the fourth float of each row, which the
 * functions must not write.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "MathExpect.h"
#include "graphics/math/VectorMath.h"

namespace {

TEST(Matrix44, TranslationLivesInTheLastRowAndMovesPointsOnly) {
  const Matrix44 t = translation(4, 5, 6);
  const float expected[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {4, 5, 6, 1}};
  // A byte comparison pins the storage order too, and is stricter than ==: a -0.0 in a zero cell
  // would fail.
  EXPECT_EQ(std::memcmp(t.m, expected, sizeof expected), 0) << describe(t);
  EXPECT_TRUE(vectorNear(apply(t, Vector4{1, 2, 3, 1}), Vector4{5, 7, 9, 1}));
  // The last row is multiplied by w, so a direction with w = 0 is not moved.
  EXPECT_TRUE(vectorNear(apply(t, Vector4{1, 2, 3, 0}), Vector4{1, 2, 3, 0}));
}

TEST(Matrix44, MultiplyAppliesTheSourceFirst) {
  // this = T(1, 0, 0), source = Rz(90): rotate, then translate.
  const Matrix44 t = translation(1, 0, 0);
  const Matrix44 r = rotZ(kPi / 2);
  Matrix44 m;
  EXPECT_EQ(t.Multiply(&m, r), &m);
  // The rotation takes (1, 0, 0) to (0, 1, 0) and the translation makes it (1, 1, 0). The other
  // order would give (2, 0, 0), then (0, 2, 0).
  EXPECT_TRUE(vectorNear(apply(m, Vector4{1, 0, 0, 1}), Vector4{1, 1, 0, 1}));

  // The destination may be either input.
  Matrix44 a = t, b = r;
  // Here the destination is the left operand, and in the next call it is the source. Writing cells
  // before all inputs are read would spoil later sums, hence the comparison with tolerance 0.
  a.Multiply(&a, r);
  t.Multiply(&b, b);
  EXPECT_TRUE(matrixNear(a, m, 0));
  EXPECT_TRUE(matrixNear(b, m, 0));
}

TEST(Matrix44, RotationsAreRightHanded) {
  struct Case {
    const char* name;
    Matrix44* (*build)(Matrix44*, float);
    Vector4 in, out;
  };
  // Each quarter turn carries one axis to the next in the cycle x, y, z; a left-handed matrix
  // would give the negated axis.
  const Case cases[] = {
      {"X", mtxRotationX, {0, 1, 0, 1}, {0, 0, 1, 1}},
      {"Y", mtxRotationY, {0, 0, 1, 1}, {1, 0, 0, 1}},
      {"Z", mtxRotationZ, {1, 0, 0, 1}, {0, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    Matrix44 m;
    c.build(&m, kPi / 2);
    EXPECT_TRUE(vectorNear(apply(m, c.in), c.out)) << c.name;
    // A pure rotation: nothing in the translation row.
    const Vector4 lastRow{m.m[3][0], m.m[3][1], m.m[3][2], m.m[3][3]};
    EXPECT_TRUE(vectorNear(lastRow, Vector4{0, 0, 0, 1})) << c.name;
  }
}

TEST(Matrix44, RotationXYZTurnsAboutXThenYThenZ) {
  const Vector3 angles[] = {{0.3f, -1.1f, 2.0f}, {kPi / 2, kPi / 2, 0}, {-2.5f, 0.2f, -0.7f}};
  for (const Vector3& a : angles) {
    Matrix44 m;
    mtxRotationXYZ(&m, a);
    EXPECT_TRUE(matrixNear(m, product(product(rotX(a.x), rotY(a.y)), rotZ(a.z))));
  }
  // Order matters: X 90 then Z 90 carries +y to +z and leaves it there; the reverse would not.
  Matrix44 m;
  mtxRotationXYZ(&m, Vector3{kPi / 2, 0, kPi / 2});
  // With the order reversed, Z would take +y to -x, and X would then leave it at -x.
  EXPECT_TRUE(vectorNear(apply(m, Vector4{0, 1, 0, 0}), Vector4{0, 0, 1, 0}));
}

TEST(Matrix44, ComposeTRSScalesRotatesZXYThenTranslates) {
  Matrix44 m;
  // The angles are passed as x, y, z but applied in the order Z, X, Y, after the scale and before
  // the translation.
  mtxComposeTRS(&m, 10, 20, 30, 0.4f, -0.9f, 1.3f, 2, 3, 0.5f);
  const Matrix44 expected =
      product(product(product(product(scaling(2, 3, 0.5f), rotZ(1.3f)), rotX(0.4f)), rotY(-0.9f)),
              translation(10, 20, 30));
  EXPECT_TRUE(matrixNear(m, expected));

  // (1, 0, 0) scaled by 2, turned 90 degrees about Z, moved by (10, 0, 0).
  mtxComposeTRS(&m, 10, 0, 0, 0, 0, kPi / 2, 2, 1, 1);
  // (1, 0, 0) becomes (2, 0, 0), then (0, 2, 0), then (10, 2, 0). Scaling after the turn would
  // leave y at 1.
  EXPECT_TRUE(vectorNear(apply(m, Vector4{1, 0, 0, 1}), Vector4{10, 2, 0, 1}));
}

TEST(Matrix44, IncrementalStepsActAfterTheInput) {
  const Matrix44 in = rotZ(kPi / 2);
  Matrix44 out;
  mtxTranslate(&out, in, 5, 0, 0);
  EXPECT_TRUE(vectorNear(apply(out, Vector4{1, 0, 0, 1}), Vector4{5, 1, 0, 1}));
  mtxScale(&out, in, 3, 1, 1);
  // The turn has already put the point on the y axis, so an x scale of 3 does nothing here, while
  // the y scale of 3 below stretches it to (0, 3, 0).
  EXPECT_TRUE(vectorNear(apply(out, Vector4{1, 0, 0, 1}), Vector4{0, 1, 0, 1}));
  mtxScale(&out, in, 1, 3, 1);
  EXPECT_TRUE(vectorNear(apply(out, Vector4{1, 0, 0, 1}), Vector4{0, 3, 0, 1}));

  // In place: out = in, as callers build chains on one matrix.
  Matrix44 chain = identity();
  mtxRotateX(&chain, chain, 0.5f);
  mtxRotateY(&chain, chain, -0.25f);
  mtxRotateZ(&chain, chain, 1.5f);
  EXPECT_TRUE(matrixNear(chain, product(product(rotX(0.5f), rotY(-0.25f)), rotZ(1.5f))));
}

TEST(Matrix44, FromRowsCopyAndIdentity) {
  Matrix44 m;
  mtxFromRows(&m, Vector4{1, 2, 3, 4}, Vector4{5, 6, 7, 8}, Vector4{9, 10, 11, 12}, Vector4{13, 14, 15, 16});
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i / 4][i % 4], static_cast<float>(i + 1));
  Matrix44 copy;
  EXPECT_EQ(copy.Copy(m), &copy);
  EXPECT_EQ(std::memcmp(&copy, &m, sizeof m), 0);
  EXPECT_EQ(mtxSetIdentity(&copy), &copy);
  EXPECT_TRUE(matrixNear(copy, identity(), 0));
  Matrix44 t;
  mtxTranspose(&t, m);
  EXPECT_EQ(t.m[0][3], 13.0f);
  EXPECT_EQ(t.m[3][0], 4.0f);
  // Transposing in place needs each pair of cells swapped or a temporary; a plain cell-by-cell
  // copy would read values it had already overwritten.
  mtxTranspose(&t, t);
  EXPECT_TRUE(matrixNear(t, m, 0));
}

TEST(Matrix44, InversesRoundTrip) {
  // Rigid: rotation and translation only; both inverses must agree with it.
  Matrix44 rigid;
  // Scales of 1 leave a pure rotation in the upper 3x3, so the rigid and the general inverse have
  // the same answer.
  mtxComposeTRS(&rigid, 3, -4, 12, 0.7f, -1.2f, 2.9f, 1, 1, 1);
  Matrix44 inverse, general;
  mtxInverseRigid(&inverse, rigid);
  EXPECT_TRUE(matrixNear(product(rigid, inverse), identity()));
  EXPECT_TRUE(matrixNear(product(inverse, rigid), identity()));
  // A failed inverse leaves its output as it was, so the test stops here rather than compare
  // leftovers.
  ASSERT_TRUE(mtxInverse(&general, rigid));
  EXPECT_TRUE(matrixNear(general, inverse));
  mtxInverseRigid(&inverse, inverse);
  EXPECT_TRUE(matrixNear(inverse, rigid));

  // General: non-uniform scale and a projective column.
  Matrix44 m;
  mtxComposeTRS(&m, 1, 2, 3, 0.1f, 0.2f, 0.3f, 2, 0.5f, 4);
  // The last column is no longer (0, 0, 0, 1): w becomes 0.25 - z for a point, so an inverse that
  // assumes an affine matrix would fail.
  m.m[2][3] = -1.0f;
  m.m[3][3] = 0.25f;
  ASSERT_TRUE(mtxInverse(&inverse, m));
  EXPECT_TRUE(matrixNear(product(m, inverse), identity(), 1e-4f));
  ASSERT_TRUE(mtxInverse(&m, m));  // in place
  EXPECT_TRUE(matrixNear(m, inverse, 0));
}

TEST(Matrix44, InverseOfASingularMatrixFailsAndLeavesTheOutputAlone) {
  Matrix44 flat = scaling(1, 0, 1);
  Matrix44 nonFinite = identity();
  // A NaN makes the determinant NaN, which a plain comparison with zero does not catch.
  nonFinite.m[1][1] = std::nanf("");
  for (const Matrix44& singular : {flat, nonFinite}) {
    // A recognisable matrix, so that a partial write before the failure is noticed.
    Matrix44 out = translation(7, 8, 9);
    EXPECT_FALSE(mtxInverse(&out, singular));
    EXPECT_TRUE(matrixNear(out, translation(7, 8, 9), 0));
  }
}

// Fourth floats of Matrix33 rows are someone else's data (padding reused by callers).
TEST(Matrix33, LeavesTheFourthFloatOfEachRowUntouched) {
  Matrix33 a, b, out;
  // The values 100, 101 and 102 differ by row and from the -1 and -2 put in the sources, so a
  // copied or misplaced fourth float shows.
  for (int r = 0; r < 3; ++r) out.m[r][3] = 100.0f + r;
  a.SetRows(Vector3{1, 2, 3}, Vector3{4, 5, 6}, Vector3{7, 8, 10});
  for (int r = 0; r < 3; ++r) a.m[r][3] = -1.0f;
  matrix33RotationZ(&b, kPi / 2);
  for (int r = 0; r < 3; ++r) b.m[r][3] = -2.0f;

  auto fourthUntouched = [&](const char* step) {
    for (int r = 0; r < 3; ++r) EXPECT_EQ(out.m[r][3], 100.0f + r) << step;
  };
  out.Copy(a);
  fourthUntouched("Copy");
  EXPECT_EQ(out.m[2][2], 10.0f);
  b.Multiply(&out, a);
  fourthUntouched("Multiply");
  // Rows of a turned by 90 degrees about Z: (x, y, z) -> (-y, x, z).
  EXPECT_TRUE(vectorNear(Vector3{out.m[0][0], out.m[0][1], out.m[0][2]}, Vector3{-2, 1, 3}));
  EXPECT_TRUE(vectorNear(Vector3{out.m[2][0], out.m[2][1], out.m[2][2]}, Vector3{-8, 7, 10}));
  // out is source and destination here. Its first row (-2, 1, 3) turns once more by (x, y) -> (-y,
  // x) and becomes (-1, -2, 3).
  b.Multiply(&out, out);
  fourthUntouched("Multiply in place");
  EXPECT_TRUE(vectorNear(Vector3{out.m[0][0], out.m[0][1], out.m[0][2]}, Vector3{-1, -2, 3}));
  matrix33RotationX(&out, 1.0f);
  fourthUntouched("matrix33RotationX");
  out.SetRows(Vector3{1, 0, 0}, Vector3{0, 1, 0}, Vector3{0, 0, 1});
  fourthUntouched("SetRows");
}

TEST(Matrix33, RotationsMatchTheUpperPartOf4x4AndTransformRowVectors) {
  Matrix33* (*build33[])(Matrix33*, float) = {matrix33RotationX, matrix33RotationY, matrix33RotationZ};
  Matrix44* (*build44[])(Matrix44*, float) = {mtxRotationX, mtxRotationY, mtxRotationZ};
  for (int axis = 0; axis < 3; ++axis) {
    Matrix33 m3;
    Matrix44 m4;
    build33[axis](&m3, 0.8f);
    build44[axis](&m4, 0.8f);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(m3.m[r][c], m4.m[r][c]) << axis;
    Vector3 v;
    m3.Transform(&v, Vector3{1, -2, 3});
    // With w = 0 the 4x4 translation row drops out, leaving the same sum as the 3x3 transform.
    const Vector4 w = apply(m4, Vector4{1, -2, 3, 0});
    EXPECT_TRUE(vectorNear(v, Vector3{w.x, w.y, w.z})) << axis;
  }
}

}  // namespace
