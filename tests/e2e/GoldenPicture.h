#pragma once
// Program screenshots against the stored references in e2e/golden (made by this project;
// QV_UPDATE_GOLDEN=1 rewrites them). Pictures are compared after shrinking to block means, so a
// half-texel shift under another driver does not count.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "PngRead.h"

namespace qvtest {

// True when any of the colour channels differ by more than `tolerance`.
inline bool colourDiffers(const uint8_t* a, const uint8_t* b, int tolerance) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(a[c] - b[c]) > tolerance) return true;
  return false;
}

// Where a picture differs from its top-left pixel (RGB beyond `tolerance`): the count and the box.
struct DifferingArea {
  size_t pixels = 0;
  uint32_t left = UINT32_MAX, right = 0, top = UINT32_MAX, bottom = 0;
};
inline DifferingArea differingFromCorner(const PngImage& p, int tolerance) {
  DifferingArea a;
  if (p.rgba.size() < 4) return a;
  const uint8_t* corner = p.rgba.data();
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      if (!colourDiffers(&p.rgba[(static_cast<size_t>(y) * p.width + x) * 4], corner, tolerance)) continue;
      ++a.pixels;
      a.left = x < a.left ? x : a.left;
      a.right = x > a.right ? x : a.right;
      a.top = y < a.top ? y : a.top;
      a.bottom = y > a.bottom ? y : a.bottom;
    }
  return a;
}

// The colour that covers most of a box (given in the 960 x 544 design space): the mean of the most
// common colour bucket (16 levels a channel), and the share of the box's pixels within `tolerance` of
// it. One surface filling the box gives a share near 1; a scene with edges or gradients in it, less.
struct DominantColour {
  uint8_t rgb[3] = {0, 0, 0};
  double share = 0.0;
};
inline DominantColour dominantColour(const PngImage& p, double x0, double y0, double x1, double y1, int tolerance) {
  DominantColour d;
  const double sx = p.width / 960.0, sy = p.height / 544.0;
  const uint32_t left = static_cast<uint32_t>(x0 * sx), top = static_cast<uint32_t>(y0 * sy);
  const uint32_t right = std::min(p.width, static_cast<uint32_t>(x1 * sx));
  const uint32_t bottom = std::min(p.height, static_cast<uint32_t>(y1 * sy));
  if (left >= right || top >= bottom || p.rgba.size() < static_cast<size_t>(p.width) * p.height * 4) return d;
  auto pixel = [&](uint32_t x, uint32_t y) { return &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4]; };
  auto bucket = [](const uint8_t* c) { return (c[0] >> 4) << 8 | (c[1] >> 4) << 4 | c[2] >> 4; };
  std::vector<size_t> counts(4096, 0);
  for (uint32_t y = top; y < bottom; ++y)
    for (uint32_t x = left; x < right; ++x) ++counts[bucket(pixel(x, y))];
  const int most = static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
  size_t sum[3] = {0, 0, 0};
  for (uint32_t y = top; y < bottom; ++y)
    for (uint32_t x = left; x < right; ++x) {
      const uint8_t* c = pixel(x, y);
      if (bucket(c) != most) continue;
      for (int k = 0; k < 3; ++k) sum[k] += c[k];
    }
  for (int k = 0; k < 3; ++k) d.rgb[k] = static_cast<uint8_t>(sum[k] / counts[most]);
  size_t near = 0;
  for (uint32_t y = top; y < bottom; ++y)
    for (uint32_t x = left; x < right; ++x) near += colourDiffers(pixel(x, y), d.rgb, tolerance) ? 0 : 1;
  d.share = static_cast<double>(near) / (static_cast<double>(right - left) * (bottom - top));
  return d;
}

// Each `k` by `k` block becomes its mean; blocks with a corner where `skip` holds stay black.
inline PngImage shrinkPicture(const PngImage& full, uint32_t k, bool (*skip)(uint32_t x, uint32_t y) = nullptr) {
  PngImage s;
  s.width = full.width / k;
  s.height = full.height / k;
  s.rgba.assign(static_cast<size_t>(s.width) * s.height * 4, 0);
  for (uint32_t y = 0; y < s.height; ++y)
    for (uint32_t x = 0; x < s.width; ++x) {
      if (skip != nullptr && (skip(x * k, y * k) || skip(x * k + k - 1, y * k + k - 1))) continue;
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (uint32_t dy = 0; dy < k; ++dy)
          for (uint32_t dx = 0; dx < k; ++dx)
            sum += full.rgba[(static_cast<size_t>(y * k + dy) * full.width + x * k + dx) * 4 + c];
        s.rgba[(static_cast<size_t>(y) * s.width + x) * 4 + c] = static_cast<uint8_t>(sum / (k * k));
      }
    }
  return s;
}

inline bool writePng(const std::string& path, const PngImage& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = p.width;
  image.height = p.height;
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, p.rgba.data(), 0, nullptr) != 0;
}

// At most `outliers` (a fraction) of the blocks may differ by more than `tolerance`; on a mismatch this
// run's picture is written to `actual`.
inline ::testing::AssertionResult matchesGolden(const PngImage& picture, const std::string& name, int tolerance,
                                                double outliers, const std::string& actual) {
  const std::string golden = std::string(QV_E2E_GOLDEN_DIR) + "/" + name + ".png";
  const char* update = std::getenv("QV_UPDATE_GOLDEN");
  if (update != nullptr && update[0] == '1') {
    if (!writePng(golden, picture)) return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess();
  }
  PngImage expected;
  if (!readPng(golden, expected)) {
    writePng(actual, picture);
    return ::testing::AssertionFailure() << "no reference " << golden << "; this run's is " << actual;
  }
  if (expected.width != picture.width || expected.height != picture.height)
    return ::testing::AssertionFailure() << name << ": the reference has another size";
  size_t bad = 0;
  for (size_t i = 0; i < picture.rgba.size(); i += 4) bad += colourDiffers(&picture.rgba[i], &expected.rgba[i], tolerance);
  if (bad > static_cast<size_t>(outliers * picture.width * picture.height)) {
    writePng(actual, picture);
    return ::testing::AssertionFailure() << name << ": " << bad << " blocks differ by more than " << tolerance
                                         << "; this run's is " << actual;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace qvtest
