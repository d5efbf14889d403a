// The runtime's base: opening with its grid limits, the allocation routine, the error code, the grid
// tables and blink curves, the eases, and the part and draw-log queries of a face.

#include <gtest/gtest.h>

#include <cmath>

#include "PortraitFixture.h"

namespace portraittest {
namespace {

// Each test runs on a counting allocator and opens the runtime itself if it needs it. TearDown
// closes the runtime and then requires that no allocation is left, so a leak in a test's calls
// fails that test.
class Core : public ::testing::Test {
 protected:
  void SetUp() override {
    allocations() = AllocationLog{};
    mpSetAllocator(countingAlloc, countingFree);
  }
  void TearDown() override {
    // The order matters: mpClose gives back the tables before live is checked, and the allocator
    // changes only after that, so blocks are freed by the same pair that allocated them. The last
    // mpGetError clears a code that would otherwise reach the next test.
    mpClose();
    EXPECT_EQ(allocations().live, 0);
    mpSetAllocator(nullptr, nullptr);
    mpGetError();
  }
};

TEST_F(Core, OpeningTakesGridsOfTenToEightyColumnsAndRows) {
  struct Case {
    int32_t columns, rows, result;
  };
  for (const Case& c : {Case{9, 20, 0}, Case{20, 81, 0}, Case{10, 10, 1}, Case{80, 80, 1}, Case{10, 80, 1}}) {
    const MpOpenConfig config{c.columns, c.rows, 0};
    EXPECT_EQ(mpOpen(nullptr, &config), c.result) << c.columns << " x " << c.rows;
    EXPECT_EQ(mpGetError(), c.result == 1 ? MP_ERR_NONE : MP_ERR_ARGUMENT);
    if (c.result == 1) {
      EXPECT_EQ(mpGridColumns(), c.columns);
      // The runtime is closed before the next row, so each accepted size starts from a closed
      // state.
      mpClose();
    }
  }
  // Without a config the grid is 48 by 48 with one blink layer.
  ASSERT_EQ(mpOpen(nullptr, nullptr), 1);
  EXPECT_EQ(mpGridColumns(), 48);
  EXPECT_EQ(mpGridRows(), 48);
  EXPECT_EQ(mpBlinkLayers(), 1);
}

// Sizes are rounded up to a multiple of 4, so 5 asks for 8. A size of 0 still reaches the
// callback, as a request for 0.
TEST_F(Core, AllocationsAskForWholeWords) {
  for (const auto& [size, asked] : {std::pair{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {0, 0}}) {
    allocations().requests.clear();
    mpFree(mpAlloc(size));
    ASSERT_EQ(allocations().requests.size(), 1u);
    EXPECT_EQ(allocations().requests[0], asked) << size;
  }
  allocations().requests.clear();
  auto* zeroed = static_cast<uint8_t*>(mpAllocZero(3, 3));
  ASSERT_NE(zeroed, nullptr);
  // The product is rounded, not the factors: 3 x 3 = 9 bytes become 12.
  EXPECT_EQ(allocations().requests[0], 12);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(zeroed[i], 0);
  mpFree(zeroed);
  // A product past what an allocation can be is refused before the callback hears of it.
  allocations().requests.clear();
  EXPECT_EQ(mpAllocZero(int64_t{1} << 20, int64_t{1} << 20), nullptr);
  EXPECT_EQ(mpAlloc(-4), nullptr);
  EXPECT_TRUE(allocations().requests.empty());
}

TEST_F(Core, TheErrorCodeIsReadOnce) {
  const MpOpenConfig bad{9, 9, 0};
  EXPECT_EQ(mpOpen(nullptr, &bad), 0);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);
  // The first read hands the code over and clears it, so a caller that needs it twice has to keep
  // it.
  EXPECT_EQ(mpGetError(), MP_ERR_NONE);
  // A later success leaves a set code alone; opening clears it.
  EXPECT_EQ(mpGetCount(nullptr, 2), -1);
  EXPECT_EQ(mpGetCount(nullptr, 0), -1);
  ASSERT_EQ(mpOpen(nullptr, nullptr), 1);
  EXPECT_EQ(mpGetError(), MP_ERR_NONE);
}

TEST_F(Core, OpeningAndClosingReportTheTables) {
  // The callback is a lambda without captures, so it can reach this vector only because the vector
  // is static. The clear below it matters when the test is repeated in one process.
  static std::vector<int32_t> reports;
  reports.clear();
  mpSetMemoryCallback([](int32_t delta) {
    reports.push_back(delta);
    return 7;
  });
  const MpOpenConfig config{20, 30, 0};
  ASSERT_EQ(mpOpen(nullptr, &config), 1);
  // mpClose passes on what the memory callback returned, here 7.
  EXPECT_EQ(mpClose(), 7);
  // For 20 by 30 the report is 80 + 120 + 816 = 1016 bytes, positive on opening and negative on
  // closing.
  EXPECT_EQ(reports, (std::vector<int32_t>{4 * 20 + 4 * 30 + 816, -(4 * 20 + 4 * 30 + 816)}));
  mpSetMemoryCallback(nullptr);
  // Closing again is harmless and returns 0, which TearDown relies on.
  EXPECT_EQ(mpClose(), 0);
}

TEST_F(Core, TheGridIsEvenInItsMiddleThirdAndSpreadsOutwards) {
  const MpOpenConfig config{30, 20, 0};
  ASSERT_EQ(mpOpen(nullptr, &config), 1);
  const float* x = mpColumnPositions();
  const float* y = mpRowPositions();
  EXPECT_FLOAT_EQ(x[0], 0.0f);
  EXPECT_FLOAT_EQ(x[30], 1.0f);
  EXPECT_FLOAT_EQ(y[0], 1.0f);
  EXPECT_NEAR(y[20], 0.0f, 1e-6f);
  // Columns 6..24 (d 1..4) lie evenly in 3/9..6/9; the outer steps are wider.
  EXPECT_NEAR(x[6], 3.0f / 9.0f, 1e-6f);
  EXPECT_NEAR(x[24], 6.0f / 9.0f, 1e-6f);
  EXPECT_NEAR(x[15] - x[14], x[7] - x[6], 1e-5f);
  // The first 6 columns share a third of the width, 1/18 or about 0.056 each on average, while the
  // 18 middle ones share the next third at 1/54, about 0.019 each.
  EXPECT_GT(x[1] - x[0], x[7] - x[6]);
  // Rows 5..15 (d 1..3) hold 2/6..4/6, row 0 at the top.
  EXPECT_NEAR(y[15], 2.0f / 6.0f, 1e-6f);
  EXPECT_NEAR(y[5], 4.0f / 6.0f, 1e-6f);
  // Strict order in both directions means that no cell has zero size or is turned over.
  for (int32_t i = 0; i < 30; ++i) EXPECT_LT(x[i], x[i + 1]);
  for (int32_t i = 0; i < 20; ++i) EXPECT_GT(y[i], y[i + 1]);
}

TEST_F(Core, BlinkCurvesCloseAndOpenTheLids) {
  ASSERT_EQ(mpOpen(nullptr, nullptr), 1);
  const float* normal = mpBlinkCurve(0);
  EXPECT_FLOAT_EQ(normal[0], 0.0f);
  EXPECT_FLOAT_EQ(normal[40], 0.5f);
  EXPECT_FLOAT_EQ(normal[85], 1.0f);
  // Entry 210 lies 120 past entry 90 and reads e^-1, about 0.37. At 490 the same decay would still
  // leave e^(-400/120), about 0.04, but the curve is cut to 0 there.
  EXPECT_NEAR(normal[90 + 120], std::exp(-1.0f), 1e-6f);
  EXPECT_FLOAT_EQ(normal[490], 0.0f);
  const float* half = mpBlinkCurve(1);
  EXPECT_FLOAT_EQ(half[200], 0.4f);
  EXPECT_FLOAT_EQ(half[450], 0.2f);
  EXPECT_FLOAT_EQ(half[500], 0.0f);
  const float* twice = mpBlinkCurve(2);
  // This curve closes twice, first to 0.7 and fully open again at 160, then deeper to 0.8.
  EXPECT_FLOAT_EQ(twice[79 + 1], 0.7f);
  EXPECT_FLOAT_EQ(twice[160], 0.0f);
  EXPECT_FLOAT_EQ(twice[245], 0.8f);
  EXPECT_FLOAT_EQ(twice[650], 0.0f);
}

// Input is limited to 0..1. At 0.25 the ease gives 0.5 - 0.5 x 0.7071 = 0.146, and the steeper
// twin applies it again to reach about 0.052.
TEST(CoreEase, TheSineEaseAndItsSteeperTwin) {
  EXPECT_EQ(mpEase(0.5f), 0.5f);
  EXPECT_EQ(mpEase(-1.0f), 0.0f);
  EXPECT_EQ(mpEase(2.0f), 1.0f);
  EXPECT_NEAR(mpEase(0.25f), 0.5f - 0.5f * std::sqrt(0.5f), 1e-6f);
  EXPECT_EQ(mpEase2(0.25f), mpEase(mpEase(0.25f)));
  EXPECT_LT(mpEase2(0.25f), mpEase(0.25f));
}

using CoreFace = RuntimeTest;

TEST_F(CoreFace, PartParametersAreFoundByKey) {
  MpFace* face = make(documentOf(39));
  ASSERT_NE(face, nullptr);
  // The starting -1 is no expected answer, so a call that returned 1 without writing the value
  // would be caught.
  int32_t value = -1;
  EXPECT_EQ(mpGetParam(face, 0, 2, &value), 1);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(mpSetParamEnable(face, 3, 0, 0), 1);
  EXPECT_EQ(mpGetParam(face, 3, 0, &value), 1);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(mpGetParam(face, 3, 1, &value), 1);
  EXPECT_EQ(value, 0);
  // A weight is stored as given, here above 1, while the fade values further down are limited to
  // 0..1.
  EXPECT_EQ(mpSetParamWeight(face, 2, 1, 1.5f), 1);
  float weight = 0;
  EXPECT_EQ(mpGetParamWeight(face, 2, 1, &weight), 1);
  EXPECT_EQ(weight, 1.5f);
  // A key no part has: not found, nothing changes, no error.
  EXPECT_EQ(mpGetParam(face, 9, 0, &value), 0);
  EXPECT_EQ(mpSetParamWeight(face, 9, 1, 0.0f), 0);
  EXPECT_EQ(mpGetError(), MP_ERR_NONE);
  EXPECT_EQ(mpSetParamFade(face, 2, 1, 1.5f, -1.0f), 1);
  // The third argument picks the table: 1 writes fadeOut and 0 writes fadeIn. The values 1.5 and
  // -1 were limited to 1 and 0.
  EXPECT_EQ(face->fadeOut[2][0], 1.0f);
  EXPECT_EQ(face->fadeOut[2][1], 0.0f);
  EXPECT_EQ(mpSetParamFade(face, 3, 0, 0.25f, 0.5f), 1);
  EXPECT_EQ(face->fadeIn[3][1], 0.5f);
  // The fade tables end at key 130.
  EXPECT_EQ(mpSetParamFade(face, 131, 0, 0.5f, 0.5f), 0);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);
  EXPECT_EQ(mpGetCount(face, 0), 1);
  EXPECT_EQ(mpGetCount(face, 1), 16);
  EXPECT_EQ(mpGetCount(face, 2), -1);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);
  mpFreeFaceData(face);

  face = make(documentOf(1));
  ASSERT_NE(face, nullptr);
  value = -1;
  EXPECT_EQ(mpGetParam(face, 0, 2, &value), 1);
  // The key exists in this face as well, but holds 0 where the other document has 3.
  EXPECT_EQ(value, 0);
  mpFreeFaceData(face);
}

TEST_F(CoreFace, TextureSizeComesFromTheFaceData) {
  int32_t w = -1, h = -1;
  // Without a face the call returns 0 yet still fills in 512 by 512, so the sizes are usable even
  // when the result is 0.
  EXPECT_EQ(mpGetTextureSize(nullptr, &w, &h), 0);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 512);
  PortraitFaceDocument d = documentOf(39);
  MpFace* face = make(d);
  EXPECT_EQ(mpGetTextureSize(face, &w, &h), 1);
  EXPECT_EQ(w, 256);
  mpFreeFaceData(face);
  d.texWidth = d.texHeight = 0;
  face = make(d);
  EXPECT_EQ(mpGetTextureSize(face, &w, &h), 0);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  // The table returned is the face's own, not a copy, so it must not be used after the face is
  // freed.
  EXPECT_EQ(mpGetPartTable(face), reinterpret_cast<void* const*>(face->partCur));
  mpFreeFaceData(face);
}

TEST_F(CoreFace, DrawLogQueriesReadTheSlotsTheDrawingRecorded) {
  MpFace* face = make(documentOf(39));
  ASSERT_NE(face, nullptr);
  // Without a draw log every query answers nothing, and slots outside 0..176 never reach one.
  EXPECT_EQ(mpGetSlotMatrix(face, 10), nullptr);
  EXPECT_EQ(mpGetSlotDrawn(face, 10), 0);
  face->drawListCount = 2;
  face->drawList[1] = 30;
  face->drawListCount2 = 5;
  // singlePass chooses which of the two lists the count and list queries read; both have to switch
  // together.
  face->singlePass = 1;
  EXPECT_EQ(mpGetDrawCount(face), 2);
  EXPECT_EQ(mpGetDrawList(face)[1], 30);
  face->singlePass = 0;
  EXPECT_EQ(mpGetDrawCount(face), 5);
  EXPECT_EQ(mpGetDrawList(face), face->drawList2);

  uint8_t drawn[kMpDrawSlots] = {};
  int32_t blend[kMpDrawSlots] = {}, vx[kMpDrawSlots] = {}, vy[kMpDrawSlots] = {}, vw[kMpDrawSlots] = {},
          vh[kMpDrawSlots] = {}, scissor[kMpDrawSlots] = {};
  drawn[176] = 1;
  blend[176] = 2;
  vw[176] = 640;
  scissor[176] = -1;
  face->logDrawn = drawn;
  face->logBlend = blend;
  face->logViewportX = vx;
  face->logViewportY = vy;
  face->logViewportW = vw;
  face->logViewportH = vh;
  face->logScissor = scissor;
  EXPECT_EQ(mpGetSlotDrawn(face, 176), 1);
  EXPECT_EQ(mpGetSlotDrawn(face, 177), 0);
  EXPECT_EQ(mpGetSlotBlend(face, 176), 2);
  int32_t w = 0;
  // The -1 is the slot's scissor entry passed back, not an error; a slot out of range gives 0.
  // Null output pointers are skipped.
  EXPECT_EQ(mpGetSlotViewport(face, 176, nullptr, nullptr, &w, nullptr), -1);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(mpGetSlotViewport(face, -1, nullptr, nullptr, &w, nullptr), 0);
  // The log arrays live on this function's stack, so the face drops its pointers to them before it
  // is used further and freed.
  face->logDrawn = nullptr;
  face->logBlend = face->logViewportX = face->logViewportY = face->logViewportW = face->logViewportH =
      face->logScissor = nullptr;

  // Element textures by drawing style: slot 1 is element 8 on a photo face, 16 on an anime face.
  MpTextureBinding atlas{}, own16{}, own8{};
  mpSetFaceTexture(face, &atlas);
  mpSetElementTexture(face, 16, &own16);
  mpSetElementTexture(face, 8, &own8);
  // An element's own texture goes before the face texture, which fills in where the element has
  // none, as for slot 2.
  EXPECT_EQ(mpGetElementTexture(face, 1), &own16);
  EXPECT_EQ(mpGetElementTexture(face, 161), &own8);
  EXPECT_EQ(mpGetElementTexture(face, 2), &atlas);
  EXPECT_EQ(mpGetElementTexture(face, 15), nullptr);
  // Changing the mode changes which element a slot means: slot 1 moves from element 16 to 8, slot
  // 2 loses its texture and slot 15 gains one.
  face->mode = 0;
  EXPECT_EQ(mpGetElementTexture(face, 1), &own8);
  EXPECT_EQ(mpGetElementTexture(face, 2), nullptr);
  EXPECT_EQ(mpGetElementTexture(face, 15), &atlas);  // element 14 from the face texture
  EXPECT_EQ(mpGetElementTexture(face, 200), nullptr);
  mpFreeFaceData(face);
}

}  // namespace
}  // namespace portraittest
