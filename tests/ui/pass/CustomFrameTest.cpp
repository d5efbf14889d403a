// Custom frames: the 9-slice pieces with the frame record's own margins and texture rectangles, the
// border before or after the contents, tint, the sliding transition, and the scrolling pattern on a
// real texture of the pool.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "../../graphics/prim/PrimFixture.h"
#include "../../graphics/texture/TextureFixtures.h"
#include "../UiFixture.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndSystemWork.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

using uitest::WndTest;

// One recorded prim, with its vertices copied out of the drawing call. The four edge readers take
// vertex 0 as the top-left and vertex 2 as the bottom-right corner, which fits the quads of the
// frame pieces. In an eight-vertex pattern strip vertex 2 belongs to the second column, so tests
// read the strips through v instead.
struct CustomFramePrim {
  int32_t type;
  TextureRecord* texture;
  std::vector<PrimVertex> v;
  float left() const { return v[0].x; }
  float top() const { return v[0].y; }
  float right() const { return v[2].x; }
  float bottom() const { return v[2].y; }
};

// The list is a function-local static shared by both fixtures, so each SetUp empties it.
// References into it last only until the next clear or push.
std::vector<CustomFramePrim>& prims() {
  static std::vector<CustomFramePrim> list;
  return list;
}

// Copies the vertex range, so the record does not depend on the caller's buffer after the call.
// The user pointer is ignored because the list is reached through prims().
void customFrameRecordSink(const WndTextPrim& p, void*) {
  prims().push_back(CustomFramePrim{p.type, p.texture, std::vector<PrimVertex>(p.vertices, p.vertices + p.vertexCount)});
}

// Prims drawn before each draw-sequence message, so a test sees where the pieces fall in the sequence.
std::vector<std::pair<uint32_t, size_t>>& marks() {
  static std::vector<std::pair<uint32_t, size_t>> list;
  return list;
}

// Messages numbered up to kWndMsgDrawBeforeBack are kept; higher ones are dropped. The pair holds
// the number of prims recorded when the message arrives, so a piece counted there was drawn
// earlier in the sequence.
int32_t markingProc(WndObject*, uint32_t msg, int32_t, intptr_t) {
  if (msg <= kWndMsgDrawBeforeBack) marks().emplace_back(msg, prims().size());
  return 0;
}

// Gives the count from the first mark of that message. If the message never came, the result is
// the largest size_t, which matches no expected count and makes the comparison fail.
size_t primsBefore(uint32_t msg) {
  for (const auto& [m, n] : marks())
    if (m == msg) return n;
  return static_cast<size_t>(-1);
}

// Frame type 5 (record 1) on a 64 x 64 sheet stored at twice the layout size: margins 10, 6, 12, 8, the
// 3 x 3 grid over the layout rectangle (0, 0, 24, 24), so each piece is 8 x 8 layout pixels = 0.25 of
// the texture.
class CustomFrame : public WndTest {
 protected:
  void SetUp() override {
    WndTest::SetUp();
    prims().clear();
    marks().clear();
    wndSetTextPrimSink(customFrameRecordSink, nullptr);
    sheet_.texture.width = 64;
    sheet_.texture.height = 64;
    // The registry holds a plain pointer to a member of this fixture, so TearDown has to empty the
    // slot before the fixture is destroyed.
    wndGetWork()->registry.textures[2] = &sheet_;
    ASSERT_TRUE(wndResBindFrameTexture(1, 2, "sheet"));
    // A cell is 8 layout pixels, or 16 stored ones: 16 / 64 = 0.25 of the sheet. The grid ends at
    // 0.75 and leaves the rest of the sheet unused.
    ASSERT_TRUE(wndResSetFrameGrid(1, 0, 0, 24, 24));
    // Left, top, right, bottom. The four values differ, so two swapped margins would show up in
    // the piece rectangles.
    ASSERT_TRUE(wndResSetFrameMargins(1, 10, 6, 12, 8));
  }
  void TearDown() override {
    wndGetWork()->registry.textures[2] = nullptr;
    wndSetTextPrimSink(nullptr, nullptr);
    WndTest::TearDown();
  }
  // Returns the window after one update and without drawing it; the tests start the drawing
  // themselves. Type 5 is what links the window to record 1, because type 4 belongs to record 0.
  WndObject* open(WndTransProc trans = wndTransNone) {
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.name = "custom";
    desc.frameType = 5;
    desc.x = 100;
    desc.y = 50;
    desc.w = 200;
    desc.h = 100;
    desc.proc = markingProc;
    desc.transProc = trans;
    WndObject* win = wndCreate(&desc);
    wndUpdateAll(60.0f);
    return win;
  }
  TextureRecord sheet_;
};

TEST_F(CustomFrame, NineSlicePiecesUseTheRecordsMarginsAndMapTheirRectanglesCornerToCorner) {
  WndObject* win = open();
  wndSetAlpha(win, 0.5f);
  wndDrawAll(60.0f);
  // Nine is asserted, not just expected, because the loops below index the list up to 8.
  ASSERT_EQ(prims().size(), 9u);
  for (const CustomFramePrim& p : prims()) {
    EXPECT_EQ(p.texture, &sheet_);
    EXPECT_FLOAT_EQ(p.v[0].r, 1.0f) << "untinted pieces are white";
    EXPECT_FLOAT_EQ(p.v[0].a, 0.5f);
  }
  // Screen rectangle of a piece and the left and top texture coordinates of its cell. The window
  // covers 100 to 300 by 50 to 150, so the margins put the inner lines at x = 110 and 300 - 12 =
  // 288, and at y = 56 and 150 - 8 = 142.
  struct Want {
    float x0, y0, x1, y1, uL, vT;
  };
  // Centre, then corners top-left, top-right, bottom-right, bottom-left, then edges left, top, right,
  // bottom; the grid's cells start at 0, 0.25 and 0.5 of the sheet.
  const Want want[9] = {{110, 56, 288, 142, 0.25f, 0.25f}, {100, 50, 110, 56, 0, 0},
                        {288, 50, 300, 56, 0.5f, 0},        {288, 142, 300, 150, 0.5f, 0.5f},
                        {100, 142, 110, 150, 0, 0.5f},      {100, 56, 110, 142, 0, 0.25f},
                        {110, 50, 288, 56, 0.25f, 0},       {288, 56, 300, 142, 0.5f, 0.25f},
                        {110, 142, 288, 150, 0.25f, 0.5f}};
  for (int i = 0; i < 9; ++i) {
    const CustomFramePrim& p = prims()[i];
    EXPECT_EQ((std::vector<float>{p.left(), p.top(), p.right(), p.bottom()}),
              (std::vector<float>{want[i].x0, want[i].y0, want[i].x1, want[i].y1}))
        << i;
    EXPECT_FLOAT_EQ(p.v[0].u, want[i].uL) << i;
    EXPECT_FLOAT_EQ(p.v[0].v, want[i].vT) << i;
    // Vertex 2 must lie exactly one cell further on: the right column, for example, runs from u =
    // 0.5 to 0.75 however wide its piece is on screen.
    EXPECT_FLOAT_EQ(p.v[2].u, want[i].uL + 0.25f) << i;
    EXPECT_FLOAT_EQ(p.v[2].v, want[i].vT + 0.25f) << i;
  }
}

TEST_F(CustomFrame, BorderOrderPutsTheBorderBeforeOrAfterTheContentsOrLeavesItOut) {
  struct Case {
    // 0 draws centre and border before the contents, 1 draws the centre first and the eight border
    // pieces after the contents, 2 draws the centre alone.
    uint32_t order;
    size_t beforeContents;  // prims drawn before message 0
    size_t total;
  };
  for (const Case& c : {Case{0, 9, 9}, Case{1, 1, 9}, Case{2, 1, 1}}) {
    // Both lists start empty for each case, since primsBefore() takes the first mark it finds and
    // the counts are absolute.
    prims().clear();
    marks().clear();
    ASSERT_TRUE(wndResSetBorderOrder(1, c.order));
    WndObject* win = open();
    wndDrawAll(60.0f);
    EXPECT_EQ(primsBefore(kWndMsgDrawAfterBack), c.beforeContents) << c.order;
    EXPECT_EQ(primsBefore(kWndMsgDrawLast), c.total) << c.order << ": the border is in before the last message";
    EXPECT_EQ(prims().size(), c.total) << c.order;
    // Without this the next wndDrawAll would draw the old window as well and the totals would
    // grow.
    wndDestroy(win);
  }
}

TEST_F(CustomFrame, TintTakesTheWindowColourAndAFrameWithoutTextureDrawsNothing) {
  // With this parameter at 1 the pieces take the window's frame colour; the nine-slice test leaves
  // it alone and gets white.
  ASSERT_TRUE(wndResSetFrameParam1(1, 1));
  WndObject* win = open();
  wndSetFrameColour(win, 0.2f, 0.4f, 0.6f, 0.5f);
  wndSetAlpha(win, 0.5f);
  wndDrawAll(60.0f);
  ASSERT_FALSE(prims().empty());
  EXPECT_FLOAT_EQ(prims()[0].v[0].g, 0.4f);
  // The colour's alpha is multiplied by the window's: 0.5 * 0.5 = 0.25.
  EXPECT_FLOAT_EQ(prims()[0].v[0].a, 0.25f);

  prims().clear();
  // Slot -1 unbinds the texture, and the call still reports success.
  ASSERT_TRUE(wndResBindFrameTexture(1, -1, "none"));
  wndDrawAll(60.0f);
  EXPECT_TRUE(prims().empty());
  // The result tells whether the type belongs to a custom record, not whether anything was drawn.
  // Types 3 and 0 lie below the custom range, and the last call uses the first type past the final
  // record.
  EXPECT_TRUE(wndDrawFrameBack(win, 5, win->frame)) << "a custom type draws nothing without texture";
  EXPECT_FALSE(wndDrawFrameBack(win, 3, win->frame));
  EXPECT_FALSE(wndDrawFrameBorder(win, 0, win->frame));
  EXPECT_FALSE(wndDrawFrameBack(win, kWndFirstCustomFrame + kWndResFrames, win->frame));
}

TEST_F(CustomFrame, TransitionSlidesInFromTheUpperLeftAndOutToTheLowerRight) {
  WndObject* win = open(wndDefTransition);
  struct Case {
    // 2 is opening and 3 is closing. The offset follows the share of the run that is done: opening
    // at 4.5 of 9 frames is half way, so -10 has shrunk to -5 and alpha is 0.5; closing at 6 of 12
    // gives +5 and 0.5.
    int32_t phase;
    float timer;
    float offset;  // of the centre piece
    float alpha;
  };
  // Opening runs 9 frames, closing 12.
  for (const Case& c : {Case{2, 0, -10, 0}, Case{2, 4.5f, -5, 0.5f}, Case{3, 0, 0, 1}, Case{3, 6, 5, 0.5f},
                        Case{3, 12, 10, 0}}) {
    prims().clear();
    // Setting the timer by hand and calling the procedure directly tests any moment without
    // running frames. The call draws the window itself, which is why nine prims are there straight
    // afterwards.
    win->transTimer = c.timer;
    win->transProc(win, c.phase);
    ASSERT_EQ(prims().size(), 9u) << c.phase << " " << c.timer;
    EXPECT_FLOAT_EQ(prims()[0].left(), 110 + c.offset) << c.phase << " " << c.timer;
    EXPECT_FLOAT_EQ(prims()[0].top(), 56 + c.offset) << c.phase << " " << c.timer;
    EXPECT_FLOAT_EQ(prims()[0].v[0].a, c.alpha) << c.phase << " " << c.timer;
  }
  EXPECT_FLOAT_EQ(win->frame.x, 100) << "the window itself does not move";
}

TEST_F(CustomFrame, TheCustomSequenceOnItsOwnSendsTheDrawMessagesAndDrawsTheFrame) {
  WndObject* plain = create("plain");
  EXPECT_FALSE(wndFrameStyleCustom(plain, 60.0f));
  WndObject* win = open();
  // Emptied after the set-up so that only the one call below is counted.
  prims().clear();
  marks().clear();
  ASSERT_TRUE(wndFrameStyleCustom(win, 60.0f));
  EXPECT_EQ(prims().size(), 9u);
  std::vector<uint32_t> order;
  for (const auto& m : marks()) order.push_back(m.first);
  // The comparison covers the whole list, so an extra, repeated or misplaced draw message fails
  // too.
  EXPECT_EQ(order, (std::vector<uint32_t>{kWndMsgDrawFirst, kWndMsgDrawBeforeBack, kWndMsgDrawAfterBack,
                                          kWndMsgDrawBeforeText, kWndMsgDrawLast}));
}

// Pieces drawn through the batcher, and the pattern, need textures the pool reports ready: these run
// on the headless context.
class CustomFrameOnGl : public primtest::PrimTest {
 protected:
  void SetUp() override {
    PrimTest::SetUp();
    // The window system is built on top of the context from PrimTest::SetUp, and held by pointer
    // so that TearDown can end it before that context goes.
    system_ = std::make_unique<uitest::WindowSystem>();
    ASSERT_TRUE(system_->ok());
    prims().clear();
    wndSetTextPrimSink(customFrameRecordSink, nullptr);
  }
  void TearDown() override {
    wndSetTextPrimSink(nullptr, nullptr);
    // Slots are emptied while the system still exists, then the system ends, then the textures are
    // released, and the context goes last. The slots only borrow the textures; owned_ decides when
    // they are released.
    for (TextureRecord*& t : wndGetWork()->registry.textures) t = nullptr;
    system_.reset();
    for (TextureRecord* t : owned_) gptRelease(t);
    PrimTest::TearDown();
  }
  TextureRecord* sheet(int32_t slot, int32_t w, int32_t h) {
    TextureRecord* t = gptCreateRaw("pattern", w, h, 0, 0x09408060);
    owned_.push_back(t);
    wndGetWork()->registry.textures[slot] = t;
    return t;
  }
  std::unique_ptr<uitest::WindowSystem> system_;
  std::vector<TextureRecord*> owned_;
};

TEST_F(CustomFrameOnGl, PatternMapsScreenPixelsOneToOneOnAWideSheetAndFadesDownToTheInnerBottom) {
  TextureRecord* frame = sheet(1, 64, 64);
  TextureRecord* pattern = sheet(3, 256, 64);  // not square: u must not take the height into account
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(pattern, nullptr);
  ASSERT_TRUE(wndResBindFrameTexture(0, 1, "frame"));
  ASSERT_TRUE(wndResSetFrameMarginsRaw(0, 32, 16, 32, 16));
  ASSERT_TRUE(wndResSetFrameParam2(0, 1, 3));
  // Order 2 leaves out the eight border pieces, so the prims are just the strips and the centre.
  ASSERT_TRUE(wndResSetBorderOrder(0, 2));
  WndFrameParams f;
  f.frameType = 4;
  f.x = 0;
  f.y = 0;
  f.w = 256;
  f.h = 96;
  f.alpha = 0.5f;
  // The pattern's clock moves in the updates, not in the draw call, so the roll needs them to have
  // run.
  for (int i = 0; i < 60; ++i) wndUpdateAll(60.0f);  // one second of the 20-second roll
  ASSERT_TRUE(wndDrawFrameBack(nullptr, 4, f));
  ASSERT_EQ(prims().size(), 3u) << "two pattern strips and the centre";
  // The strips' strongest alpha is the frame's alpha to the fourth power: 0.0625 for 0.5.
  const float a4 = 0.5f * 0.5f * 0.5f * 0.5f;
  // One second of twenty leaves 0.95 as the v coordinate at screen y = 0.
  const float roll = 1.0f - 1.0f / 20.0f;
  for (int band = 0; band < 2; ++band) {
    const CustomFramePrim& s = prims()[band];
    EXPECT_EQ(s.type, kPrimTriangleStrip);
    EXPECT_EQ(s.texture, pattern);
    ASSERT_EQ(s.v.size(), 8u);
    // Columns outer left, inner left (32), inner right (224), outer right; each with its top and bottom.
    EXPECT_FLOAT_EQ(s.v[2].x, 32);
    // 32 / 256 = 0.125. Dividing by the height of 64 would give 0.5 here and 3.5 at the inner
    // right column.
    EXPECT_NEAR(s.v[2].u, 0.125f, 1e-6);
    EXPECT_NEAR(s.v[4].u, 224.0f / 256.0f, 1e-6);
    // v falls by one texture pixel per screen pixel downwards; at y = 80 it is 0.95 - 1.25 = -0.3.
    EXPECT_NEAR(s.v[1].v, roll - s.v[1].y / 64.0f, 1e-5);
    for (int i : {0, 1, 6, 7}) EXPECT_FLOAT_EQ(s.v[i].a, 0.0f) << band << " outer " << i;
  }
  // Both references point into the recorded list and must not be used after the clear further
  // down.
  const CustomFramePrim& top = prims()[0];
  const CustomFramePrim& middle = prims()[1];
  EXPECT_FLOAT_EQ(top.v[2].a, 0.0f);
  EXPECT_FLOAT_EQ(top.v[3].a, a4 * 0.1f);
  // The two bands meet at the same alpha, 0.00625, so no step shows between them.
  EXPECT_FLOAT_EQ(middle.v[2].a, a4 * 0.1f);
  EXPECT_FLOAT_EQ(middle.v[3].a, a4);
  EXPECT_FLOAT_EQ(middle.v[3].y, 80) << "nothing below the inner bottom";

  // An empty pattern slot draws the layer untextured.
  prims().clear();
  // Nothing was put in slot 7. The strips then come with a null texture, while the centre keeps
  // its own sheet.
  ASSERT_TRUE(wndResSetFrameParam2(0, 1, 7));
  ASSERT_TRUE(wndDrawFrameBack(nullptr, 4, f));
  ASSERT_EQ(prims().size(), 3u);
  EXPECT_EQ(prims()[0].texture, nullptr);
  EXPECT_EQ(prims()[2].texture, frame);
}

TEST_F(CustomFrameOnGl, NineSliceFrameShowsEachCellOfItsSheetInItsPlace) {
  // A 48 x 48 sheet (24 x 24 layout pixels) of nine 16 x 16 cells: red grows to the right, green down.
  const std::vector<uint8_t> image = texturetest::directTid(48, 48, false, [](uint32_t x, uint32_t y) {
    // The integer division comes first, so a whole cell has one colour: x = 16 to 31 gives 120 and
    // x = 32 to 47 gives 240, which still fits a byte.
    return std::vector<uint8_t>{static_cast<uint8_t>(x / 16 * 120), static_cast<uint8_t>(y / 16 * 120), 200, 255};
  });
  TextureRecord* art = gptSetupTidFromMemory(nullptr, image.data(), static_cast<uint32_t>(image.size()));
  ASSERT_NE(art, nullptr);
  owned_.push_back(art);
  wndGetWork()->registry.textures[1] = art;
  ASSERT_TRUE(wndResBindFrameTexture(0, 1, "frame"));
  ASSERT_TRUE(wndResSetFrameGrid(0, 0, 0, 24, 24));
  ASSERT_TRUE(wndResSetFrameMargins(0, 8, 8, 8, 8));
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "framed";
  desc.frameType = 4;
  // The window is as large as the canvas, and the probes count on its top-left corner being at 0,
  // 0.
  desc.w = 64;
  desc.h = 48;
  desc.transProc = wndTransNone;
  ASSERT_NE(wndCreate(&desc), nullptr);
  wndUpdateAll(60.0f);

  // Takes the place of the recording sink from SetUp, so the pieces reach the canvas instead of
  // prims().
  wndTextUseBatcher();
  const float black[4] = {0, 0, 0, 1};
  TextureRecord* canvas = beginCanvas(64, 48, black);
  ASSERT_NE(canvas, nullptr);
  wndDrawAll(60.0f);
  endCanvas();
  struct Probe {
    int x, y;   // on the canvas
    int col, row;  // cell of the sheet
  };
  // With margins of 8 the pieces join at x = 8 and 56 and at y = 8 and 40, and the probes keep
  // clear of those lines. The point (60, 3) lies in the top-right corner, cell 2, 0, and must read
  // red 240 and green 0.
  const Probe probes[] = {{3, 3, 0, 0},   {60, 3, 2, 0},  {60, 44, 2, 2}, {3, 44, 0, 2}, {3, 24, 0, 1},
                          {32, 3, 1, 0},  {60, 24, 2, 1}, {32, 44, 1, 2}, {32, 24, 1, 1}};
  for (const Probe& p : probes) {
    const gputest::Rgba px = canvasPixel(canvas, p.x, p.y);
    EXPECT_NEAR(px.r, p.col * 120, 8) << p.x << "," << p.y;
    EXPECT_NEAR(px.g, p.row * 120, 8) << p.x << "," << p.y;
    // Blue is 200 in each cell and 0 on the bare canvas, so this catches a spot that was left
    // unpainted. The tolerance of 8 is far below the step of 120 between cells.
    EXPECT_NEAR(px.b, 200, 8) << p.x << "," << p.y;
  }
  // The canvas is not in owned_, so the test releases it itself.
  gptRelease(canvas);
}

}  // namespace
