// The key-guide bar: items composed from the guide table and the system text, the right edge per
// text language, what the pad layer may click, the command that fills and empties the bar, and the
// band under it.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../UiFixture.h"
#include "../sprite/SpriteRecorder.h"
#include "GstWriter.h"
#include "database/core/DbTableSet.h"
#include "database/tables/DbTables.h"
#include "sources/ctrl/Controller/CtrlMouseState.h"
#include "sources/kernel/Kernel.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

// The system texts a test needs, bound as the loaded string table.
class GuideTexts {
 public:
  // The texts are bound for as long as this object lives. Building a second one while the first is
  // alive goes wrong: the first one's destructor would then unbind the second's texts.
  explicit GuideTexts(std::vector<qvtools::GstWriterEntry> entries) {
    qvtools::GstDocument doc;
    doc.entries = std::move(entries);
    file_ = qvtools::writeGst(doc);
    ok_ = set_.addStrings(kDbStrSystem, file_.data(), file_.size());
    set_.finish();
    dbTablesBind(&set_);
  }
  ~GuideTexts() { dbTablesBind(nullptr); }
  bool ok() const { return ok_; }

 private:
  // Declared before set_, so the bytes of the string file outlive the set made from them.
  std::vector<uint8_t> file_;
  DbTableSet set_;
  bool ok_ = false;
};

class KeyAssign : public ::testing::Test {
 protected:
  void SetUp() override {
    // The language is a global setting, saved here and put back in TearDown so that tests which
    // change it don't affect later ones.
    language_ = kernelGetLanguage();
    kernelSetLanguage(0);
    system_ = std::make_unique<uitest::WindowSystem>(true);
    ASSERT_TRUE(system_->ok());
    // Texts by help id: 0 uses 350, 5 uses 355, 22 uses 372 and 89 uses 439.
    texts_ = std::make_unique<GuideTexts>(std::vector<qvtools::GstWriterEntry>{
        {"A", 350, "Decide"}, {"B", 355, "Back"}, {"C", 439, "Rotate"}, {"D", 372, "100%% %s %d"}});
    ASSERT_TRUE(texts_->ok());
  }
  void TearDown() override {
    wndDestroyAll();
    texts_.reset();
    system_.reset();
    // The clickable items are held outside the window system, so destroying the windows is not
    // relied on to empty them.
    ctrlKeyGuideClear();
    kernelSetLanguage(language_);
  }
  // No font is installed here: fixed cells give the labels their widths.
  static WndObject* measured(WndObject* bar) {
    // With kerning off each character takes a fixed cell: 8.5 for a letter such as those in
    // "Decide", 17 for a full-width character.
    wndSetKerning(bar, false);
    return bar;
  }
  static void frame() {
    wndTickAll();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
  }
  // What the bar hands the text layout.
  static std::string composed(WndObject* bar) {
    std::vector<char> markup(kWndMarkupSize, '\0');
    wndSendMessage(bar, kWndMsgComposeText, 0, reinterpret_cast<intptr_t>(markup.data()));
    return markup.data();
  }
  static float rightEdge(const WndObject* bar) {
    WndRect r{};
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    // On failure the zeroed rectangle gives an edge of 0.
    EXPECT_TRUE(wndGetRect(bar, &r));
    return r.x1;
  }

  int32_t language_ = 0;
  std::unique_ptr<uitest::WindowSystem> system_;
  std::unique_ptr<GuideTexts> texts_;
};

TEST_F(KeyAssign, TheGuideTableCoversEveryHelpIdWithOneOrTwoIcons) {
  for (int32_t id = 0; id < kKeyAssignHelpCount; ++id) {
    const KeyGuideEntry* e = uiKeyAssignEntry(id);
    ASSERT_NE(e, nullptr) << id;
    EXPECT_TRUE(e->iconCount == 1 || e->iconCount == 2) << id;
    // The second icon and the count must agree: a second icon with a count of 1, or a count of 2
    // without one, fails.
    EXPECT_EQ(e->icon2 != 0, e->iconCount == 2) << id;
    EXPECT_GE(e->icon1, 1) << id;
    EXPECT_LE(e->icon1, 27) << id;
  }
  EXPECT_EQ(uiKeyAssignEntry(-1), nullptr);
  EXPECT_EQ(uiKeyAssignEntry(90), nullptr);
}

TEST_F(KeyAssign, ItemsComposeIconsThenTheirSystemTextAndTheLastIdIsEightyNine) {
  WndObject* bar = measured(ifKeyAssignCreate(0, 0, true));
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(ifKeyAssignSetHelp(bar, 89));
  EXPECT_EQ(composed(bar), "#Icon[11]#Icon[12]Rotate");
  EXPECT_FALSE(ifKeyAssignSetHelp(bar, 90));
  EXPECT_FALSE(ifKeyAssignSetHelp(bar, -1));
  EXPECT_FALSE(ifKeyAssignSetHelp(nullptr, 0));
  EXPECT_EQ(composed(bar), "#Icon[11]#Icon[12]Rotate") << "refused ids leave the bar as it was";
  // Help 89 has two icons but registers one button, and the refused ids registered none.
  EXPECT_EQ(ctrlKeyGuideCount(), 1);

  ifKeyAssignClear(bar);
  EXPECT_TRUE(ifKeyAssignSetHelp(bar, 0));
  EXPECT_TRUE(ifKeyAssignSetHelp(bar, 5));
  EXPECT_EQ(composed(bar), "#Icon[1]Decide#Icon[2]Back") << "side by side, no separator";
  ASSERT_EQ(ctrlKeyGuideCount(), 2);
  // "Decide" has six letters, so 32 + 6 * 8.5 = 83.
  EXPECT_FLOAT_EQ(ctrlKeyGuideAt(0)->width, 32.0f + 6 * 8.5f) << "the icon's width and the label's";
  EXPECT_EQ(ctrlKeyGuideAt(1)->kind, 2) << "registered in bar order: the cancel item second";

  // Game text is copied, never formatted: "%%" is the tables' percent sign, the rest stays.
  ifKeyAssignClear(bar);
  ifKeyAssignSetHelp(bar, 22);
  EXPECT_EQ(composed(bar), "#Icon[5]100% %s %d");
}

TEST_F(KeyAssign, TheBarKeepsItsRightEndAtTheLanguagesEdgeAsItGrows) {
  struct Case {
    int32_t language;
    float edge;
  };
  for (const Case c : {Case{0, 940.8f}, Case{1, 883.2f}, Case{2, 940.8f}}) {
    kernelSetLanguage(c.language);
    WndObject* bar = measured(ifKeyAssignCreateDefault(0, 0));
    ASSERT_NE(bar, nullptr);
    ifKeyAssignSetHelp(bar, 0);
    // The bar's size and place follow its text over the next frames, so a few run before
    // measuring.
    for (int i = 0; i < 3; ++i) frame();
    float w1 = 0, h = 0;
    wndGetSize(bar, &w1, &h);
    EXPECT_NEAR(rightEdge(bar), c.edge, 0.01f) << c.language;
    ifKeyAssignSetHelp(bar, 5);
    for (int i = 0; i < 3; ++i) frame();
    float w2 = 0;
    wndGetSize(bar, &w2, &h);
    EXPECT_GT(w2, w1) << "the second item widens the bar";
    EXPECT_NEAR(rightEdge(bar), c.edge, 0.01f) << "it grows leftwards";
    // The line is centred on the row where the pad layer finds the icons (514 .. 540), so 32-pixel
    // icons centred on it stay on screen.
    WndRect r{};
    wndGetRect(bar, &r);
    // The middle of 514 and 540 is 527. Half an icon below that is 527 + 16 = 543, just inside the
    // 544-pixel screen.
    EXPECT_FLOAT_EQ((r.y0 + r.y1) * 0.5f, 527.0f);
    EXPECT_LE((r.y0 + r.y1) * 0.5f + 16.0f, 544.0f) << "an icon's bottom";
    EXPECT_GE(r.y0, 496.0f) << "inside the band";
    // The next language gets a bar of its own, created after the switch.
    wndDestroy(bar);
  }
}

TEST_F(KeyAssign, SwitchingTheLanguageMovesTheEdgeButKeepsTheCell) {
  WndObject* bar = ifKeyAssignCreateDefault(0, 0);
  ifKeyAssignSetHelp(bar, 0);
  for (int i = 0; i < 3; ++i) frame();
  kernelSetLanguage(1);
  // The bar is not told of the switch. It has to pick up the new edge by itself during these
  // frames.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_NEAR(rightEdge(bar), 883.2f, 0.01f);
  float w = 0, h = 0;
  ASSERT_TRUE(wndGetFontCell(bar, &w, &h));
  EXPECT_FLOAT_EQ(w, 17.0f) << "the cell chosen at creation stays";
  EXPECT_FLOAT_EQ(h, 21.0f);
}

TEST_F(KeyAssign, ClearingEmptiesTheBarAndTheClickableListButANullBarTouchesNothing) {
  WndObject* bar = ifKeyAssignCreate(0, 0, false);
  ifKeyAssignSetHelp(bar, 0);
  ifKeyAssignSetHelp(bar, 5);
  ASSERT_EQ(ctrlKeyGuideCount(), 2);
  // A null bar must leave the shared clickable list alone, or it would disable the buttons of a
  // bar still on screen.
  ifKeyAssignClear(nullptr);
  EXPECT_EQ(ctrlKeyGuideCount(), 2);
  ifKeyAssignClear(bar);
  EXPECT_EQ(ctrlKeyGuideCount(), 0);
  EXPECT_EQ(composed(bar), "");

  ifKeyAssignSetHelp(bar, 0);
  ASSERT_EQ(ctrlKeyGuideCount(), 1);
  // The first bar still shows its item, but the clickable list is shared and creating a bar
  // empties it.
  WndObject* second = ifKeyAssignCreate(0, 0, false);
  EXPECT_EQ(ctrlKeyGuideCount(), 0) << "every new bar starts with nothing clickable";
  wndDestroy(second);
}

TEST_F(KeyAssign, OnlyItemsTheBarShowsAreClickable) {
  WndObject* bar = ifKeyAssignCreate(0, 0, false);
  const std::string filler(1000, 'x');
  EXPECT_EQ(wndSendCommand(bar, 0, reinterpret_cast<intptr_t>(filler.c_str())), 1);
  // "#Icon[1]Decide" is 14 bytes, so the string grows from 1,000 to 1,014. "#Icon[2]Back" would
  // add 12 more and is left out whole.
  EXPECT_TRUE(ifKeyAssignSetHelp(bar, 0)) << "1,014 bytes: still fits";
  EXPECT_EQ(ctrlKeyGuideCount(), 1);
  // True here means that the help id is known, not that the item was added. The text and button
  // count below show that it was dropped.
  EXPECT_TRUE(ifKeyAssignSetHelp(bar, 5)) << "1,024 bytes would not";
  EXPECT_EQ(composed(bar), filler + "#Icon[1]Decide");
  EXPECT_EQ(ctrlKeyGuideCount(), 1) << "the dropped item registers no button";
}

TEST_F(KeyAssign, ALongLabelIsCutWholeToTheItemAndMeasuredAsShown) {
  kernelSetLanguage(2);  // UTF-8 text
  std::string label;
  for (int i = 0; i < 30; ++i) label += "\xe6\xbc\xa2";  // 90 bytes, three per character
  // The old texts must go first. With a plain assignment the new object would bind its table and
  // the old one's destructor would then unbind it.
  texts_.reset();
  texts_ = std::make_unique<GuideTexts>(std::vector<qvtools::GstWriterEntry>{{"A", 350, label}});
  WndObject* bar = measured(ifKeyAssignCreate(0, 0, false));
  ASSERT_TRUE(ifKeyAssignSetHelp(bar, 0));
  const std::string item = composed(bar);
  ASSERT_EQ(item.rfind("#Icon[1]", 0), 0u);
  // The tag takes 8 of the 63 bytes and leaves 55. 55 / 3 gives 18 whole characters, 54 bytes, and
  // the byte left over stays unused rather than holding part of a character.
  EXPECT_EQ(item.size(), 8u + 18u * 3u) << "63 bytes hold the tag and 18 whole characters";
  EXPECT_EQ(item.substr(8), label.substr(0, 54));
  const KeyGuideButton* b = ctrlKeyGuideAt(0);
  ASSERT_NE(b, nullptr);
  EXPECT_FLOAT_EQ(b->width, 32.0f + 18 * 17.0f) << "18 characters of a full cell, not 54 bytes";
}

TEST_F(KeyAssign, TheBarSurvivesCloseAllAndFreesItsStringWhenClosed) {
  WndObject* bar = ifKeyAssignCreate(0, 0, true);
  ifKeyAssignSetHelp(bar, 0);
  wndCloseAll();
  // Long enough for a closing transition to end, so a bar that had obeyed wndCloseAll would be
  // gone by now.
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_TRUE(wndIsAlive(bar));
  EXPECT_EQ(composed(bar), "#Icon[1]Decide");
  wndClose(bar);
  for (int i = 0; i < 60 && wndIsAlive(bar); ++i) frame();
  EXPECT_FALSE(wndIsAlive(bar));
  // The same command returns 1 on a live bar. Here 0 shows that the closed bar is refused and the
  // text is not stored.
  EXPECT_EQ(wndSendCommand(bar, 0, reinterpret_cast<intptr_t>("late")), 0) << "no string, nothing done";
}

TEST(FadeTextWindow, ShowsItsOwnCopyOfTheText) {
  uitest::WindowSystem system(true);
  ASSERT_TRUE(system.ok());
  char text[] = "Chapter One";
  WndObject* win = uiFadeTextWindowCreate(text, 64.0f, 0);
  ASSERT_NE(win, nullptr);
  // Overwriting the caller's buffer after creation shows whether the window kept a pointer to it:
  // both the name and the shown text must still read as before.
  std::strcpy(text, "changed");
  EXPECT_STREQ(wndGetName(win), "Chapter One");
  float w = 0, h = 0;
  wndGetSize(win, &w, &h);
  EXPECT_FLOAT_EQ(w, 576.0f);
  EXPECT_FLOAT_EQ(h, 128.0f);
  EXPECT_STREQ(win->head.text, "Chapter One");
  wndDestroyAll();
}

class KeyAssignBand : public spritetest::SpriteRecorderTest {};

TEST_F(KeyAssignBand, TheBandCoversTheBottomStripAndFadesWithTheBar) {
  // The band can be drawn without any bar or window, and the argument comes back as the alpha of
  // its vertices.
  ifKeyAssignDrawBand(0.5f);
  const std::vector<spritetest::Drawn> band = of(kKeyAssignBandSprite);
  ASSERT_EQ(band.size(), 1u);
  EXPECT_FLOAT_EQ(band[0].left(), 0.0f);
  EXPECT_FLOAT_EQ(band[0].right(), 960.0f);
  EXPECT_FLOAT_EQ(band[0].top(), 496.0f);
  EXPECT_FLOAT_EQ(band[0].bottom(), 544.0f);
  EXPECT_FLOAT_EQ(band[0].v[0].a, 0.5f);
}

// The window pass's depth test keeps what is drawn later only where it lies no nearer than what is
// there: the band, drawn before the bar's icons and words, takes the depth every window primitive
// takes, or it would hide them.
TEST_F(KeyAssignBand, TheBandLiesAtTheDepthOfTheWindowsPrimitivesSoTheBarShowsOverIt) {
  uitest::WindowSystem system(true);
  ASSERT_TRUE(system.ok());
  std::vector<float> windowDepths;
  // The sink collects the depth of every vertex the windows draw. The lambda captures nothing, so
  // the vector reaches it through the user pointer.
  wndSetTextPrimSink(
      [](const WndTextPrim& p, void* user) {
        for (int32_t i = 0; i < p.vertexCount; ++i) static_cast<std::vector<float>*>(user)->push_back(p.vertices[i].z);
      },
      &windowDepths);
  ASSERT_NE(ifKeyAssignCreate(0.0f, 0.0f, true), nullptr);
  // A framed window drawn after the bar, as the screens' windows are.
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "after";
  desc.frameType = 1;
  desc.x = 100.0f;
  // From 480 down to 540, so this window overlaps the band, which covers 496 to 544.
  desc.y = 480.0f;
  desc.w = 200.0f;
  desc.h = 60.0f;
  ASSERT_NE(wndCreate(&desc), nullptr);
  // Opening (the transition draws the band) and open (the bar's own draw does).
  for (int frame = 0; frame < 40; ++frame) {
    wndTickAll();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
  }
  // Removed before the vector goes out of scope, since the sink holds its address.
  wndSetTextPrimSink(nullptr, nullptr);
  const std::vector<spritetest::Drawn> band = of(kKeyAssignBandSprite);
  // More than half of the 40 frames must have drawn the band, so that the depth check below covers
  // more than a frame or two.
  ASSERT_GT(band.size(), 20u);
  ASSERT_FALSE(windowDepths.empty());
  // First all window depths are shown to be equal. Only then can the first stand for all of them
  // in the comparison with the band.
  for (const float z : windowDepths) ASSERT_FLOAT_EQ(z, windowDepths[0]);
  for (const spritetest::Drawn& d : band)
    for (const PrimVertex& v : d.v) EXPECT_FLOAT_EQ(v.z, windowDepths[0]);
  wndDestroyAll();
}

}  // namespace
