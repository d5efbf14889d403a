#pragma once
// An eye's fine contour as the eye meshes read it: `count` upper points (the upper lid, left to right
// as stored) and as many lower points, and the lid extensions of the face's style.

#include <cstdint>

struct MpFace;

struct MpEyeContour {
  int32_t count;
  float upper[12][2];
  float lower[12][2];
  int32_t rows;     // rows of the lid and cover meshes
  float farExt;     // A: above the upper lid
  float nearExt;    // B
  float lowerExt;   // X: below the lower lid, in eye heights
};

// False (error 1 for a side other than 0 or 1, error 2 for fewer than minPoints points or more than
// the segment holds).
bool mpEyeContour(const MpFace* face, int32_t side, int32_t minPoints, MpEyeContour& out);
// The point of mesh row r (0..rows - 1) in column j for the upper row lying `hi` and the lower row
// `lo` of the way across the eye (both 0: the rest geometry).
void mpEyeRowPoint(const MpEyeContour& c, int32_t r, int32_t j, float hi, float lo, float out[2]);
