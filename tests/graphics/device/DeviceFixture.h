#pragma once
// The graphics device brought up on the headless Mesa context as the start-up does it (graphics
// memory, grInit with a 1920 by 1088 back buffer and the 1280 by 720 display, grSetupRenderer), and
// helpers that read pixels back from textures and surfaces.

#include <gtest/gtest.h>

#include <cstdint>

#include "../gpu/GpuTestWindow.h"
#include "graphics/gpu/LibWinTypes.h"

class CSurface;

namespace devicetest {

using gputest::Rgba;

class DeviceTest : public gputest::GpuTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // grInit (back buffer, display 1280 by 720) and grSetupRenderer; false on a failure.
  bool start(int32_t backWidth = 1920, int32_t backHeight = 1088);
};

// A GL fixture run as a member of a test whose own base is another fixture: up() from the owner's
// SetUp, down() from its TearDown.
template <class Fixture>
class Scope : public Fixture {
 public:
  bool up() {
    this->SetUp();
    return !::testing::Test::HasFatalFailure();
  }
  void down() { this->TearDown(); }
  void TestBody() override {}
};

// The headless device, started.
class DeviceScope : public Scope<DeviceTest> {
 public:
  bool up() { return Scope<DeviceTest>::up() && start(); }
};

// Pixel (x, y) of a texture, rows counted from the bottom.
Rgba texel(const LibWinTexture* texture, int x, int y);
// The four corners and the centre of a texture all within `tolerance` of `want`.
::testing::AssertionResult coveredWith(const LibWinTexture* texture, Rgba want, int tolerance = 2);
// Component n of a float uniform (vector or scalar) as its program holds it now.
float uniformValue(const LibWinParameter* parameter, int n = 0);
// Fills buffer 0 of the surface with a colour through the device's clear.
void fillSurface(CSurface& surface, const float color[4]);
// The current back buffer filled with a colour through the device's clear.
void fillBackBuffer(const float color[4]);

}  // namespace devicetest
