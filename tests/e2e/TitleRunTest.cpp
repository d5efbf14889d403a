// The program on the sample data reaches the title: the opening movie first (skipped by a button),
// then a hero's title call and the title picture with its menu, compared with the reference this
// project keeps; the menu answers scripted buttons, and only a Japanese or Chinese player with a
// controller is asked about swapping decide and cancel. The first two share the title flow run
// (TitleFlowRun.h), which the first test here makes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "E2eRun.h"
#include "GoldenPicture.h"
#include "HookLines.h"
#include "LogOrder.h"
#include "StandInArt.h"
#include "TitleFlowRun.h"

namespace {

using qvtest::inOrder;

constexpr uint32_t kShrink = 16;  // the reference keeps every 16 by 16 block as its mean

struct Rgb {
  int r, g, b;
};

// The median colour of row y between x0 and x1: a particle crossing it does not move it.
Rgb rowMedian(const qvtest::PngImage& p, uint32_t y, uint32_t x0, uint32_t x1) {
  std::vector<int> c[3];
  for (uint32_t x = x0; x < x1; ++x)
    for (int k = 0; k < 3; ++k) c[k].push_back(p.rgba[(static_cast<size_t>(y) * p.width + x) * 4 + k]);
  for (auto& v : c) std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return {c[0][c[0].size() / 2], c[1][c[1].size() / 2], c[2][c[2].size() / 2]};
}

// First: under ctest it makes the shared run for the tests that read it.
TEST(TitleRun, TheSharedRunEndsBeforeItsFrameLimit) {
  const qvtest::E2eRun& r = qvtest::titleFlowRun(true);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(qvtest::unregisteredHookLines(r.err), "") << r.err;
  EXPECT_TRUE(r.endedBeforeItsLimit()) << "the title's exit ends it\n" << r.err;
}

TEST(TitleRun, TheBootReachesTheTitleWhosePictureShowsTheBackgroundAndTheMenu) {
  const qvtest::E2eRun& r = qvtest::titleFlowRun();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(inOrder(r.err, {"title: started", "title: the opening movie starts",
                              "title: the opening movie is skipped", "title: title call by character",
                              "title: menu ready, cursor on entry 0", "screenshot: wrote"}))
      << r.err;
  EXPECT_EQ(r.err.find("asking about the decide and cancel"), std::string::npos) << "not outside Japan and China";
  EXPECT_EQ(r.err.find("title files are missing"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("model shaders: the first model draw builds its sets"), std::string::npos)
      << "the title draws no model, so no model program is compiled";
  qvtest::PngImage picture;
  ASSERT_TRUE(qvtest::readPng(r.file("title.png"), picture));
  ASSERT_EQ(picture.width, 1280u);
  ASSERT_EQ(picture.height, 720u);
  // The particles drift over the whole screen, and the reference was taken at another moment: it is
  // compared block by block with room for them (a black or misplaced picture still differs in most
  // blocks), and the background and the menu row are checked on their own.
  EXPECT_TRUE(qvtest::matchesGolden(qvtest::shrinkPicture(picture, kShrink), "title", 32, 0.3,
                                    r.file("title.actual.png")));
  const Rgb sky = rowMedian(picture, 60, 0, 1280);
  EXPECT_GT(sky.b, sky.r + 40) << "a blue sky at the top";
  const Rgb horizon = rowMedian(picture, 520, 0, 1280);
  EXPECT_GT(horizon.r, horizon.b + 60) << "an orange horizon";
  // The cursor stands on new game: its label shows lit, a light plate where its strip lies.
  const Rgb chosen = rowMedian(picture, 606, 60, 300);
  EXPECT_GT(chosen.r, 220) << "the chosen entry's label";
  EXPECT_GT(chosen.g, 200) << "the chosen entry's label";
  // The load, settings and exit labels (the cursor stands on new game) in their colours.
  const Rgb load = rowMedian(picture, 606, 352, 500);
  EXPECT_GT(load.b, 200) << "the load label";
  const Rgb settings = rowMedian(picture, 606, 852, 1000);
  EXPECT_GT(settings.g, 200) << "the settings label";
  EXPECT_LT(settings.b, 200) << "the settings label";
  // The exit label's plate ends inside the screen: the row's last pixels are the strip's dark ground.
  const Rgb edge = rowMedian(picture, 606, 1268, 1280);
  EXPECT_LT(edge.r, 150) << "the exit label's plate stays inside the screen";
  // Above the menu the title's own art: the pale moon high on the right and the gold logo letters in
  // the middle, and none of the loading indicator's coloured dots that once stood in for particles.
  EXPECT_EQ(qvtest::primaryDotPixels(picture, 0, 0, 960, 400), 0u) << "stand-in dots over the title";
  EXPECT_GT(qvtest::pixelsNear(picture, 760, 86, 780, 106, 248, 242, 222, 20), 150u) << "the moon";
  EXPECT_GT(qvtest::pixelsNear(picture, 230, 80, 710, 180, 250, 214, 110, 30), 3000u) << "the logo's letters";
}

TEST(TitleRun, TheMenuMovesWithTheButtonsAndItsEntriesAnswer) {
  // Right twice, left three times wraps from the first entry to exit, which quits the program. The
  // moves wait for the menu to take input, however long loading takes.
  const qvtest::E2eRun& r = qvtest::titleFlowRun();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(inOrder(r.err, {"title: menu ready", "title: the menu takes input", "title: cursor on entry 1",
                              "title: cursor on entry 2", "title: cursor on entry 1", "title: cursor on entry 0",
                              "title: cursor on entry 3", "title: exit", "title: quitting"}))
      << r.err;
}

// The white ink of the question's text and choices in a picture of 1280 x 720: 255 where every
// channel is at least 240, else 0. The strokes of glyphs are thin; the cubes drifting behind the text
// can be white too, so ink near any solid 7 x 7 patch is left out.
qvtest::PngImage questionInk(const qvtest::PngImage& p) {
  constexpr int x0 = 216, y0 = 160, w = 848, h = 392;
  std::vector<uint8_t> ink(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* c = &p.rgba[(static_cast<size_t>(y0 + y) * p.width + x0 + x) * 4];
      ink[static_cast<size_t>(y) * w + x] = std::min({c[0], c[1], c[2]}) >= 240 ? 1 : 0;
    }
  const auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h; };
  const auto inkAt = [&](int x, int y) { return inside(x, y) && ink[static_cast<size_t>(y) * w + x] != 0; };
  std::vector<uint8_t> drop(ink.size(), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int n = 0;
      for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) n += inkAt(x + dx, y + dy) ? 1 : 0;
      if (n < 40) continue;
      for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
          if (inside(x + dx, y + dy)) drop[static_cast<size_t>(y + dy) * w + x + dx] = 1;
    }
  qvtest::PngImage out;
  out.width = w;
  out.height = h;
  out.rgba.assign(static_cast<size_t>(w) * h * 4, 255);
  for (size_t i = 0; i < ink.size(); ++i) {
    const uint8_t v = ink[i] != 0 && drop[i] == 0 ? 255 : 0;
    out.rgba[i * 4] = out.rgba[i * 4 + 1] = out.rgba[i * 4 + 2] = v;
  }
  return out;
}

// The ink of the reference in e2e/golden (QV_UPDATE_GOLDEN=1 rewrites it) must be ink in this run too,
// all but a `slack` share of it; ink the reference lacks is not counted, as a pale particle may make
// some. On a mismatch this run's ink is written to `actual`.
::testing::AssertionResult inkMatches(const qvtest::PngImage& ink, const std::string& name, double slack,
                                      const std::string& actual) {
  const std::string golden = std::string(QV_E2E_GOLDEN_DIR) + "/" + name + ".png";
  const char* update = std::getenv("QV_UPDATE_GOLDEN");
  if (update != nullptr && update[0] == '1') {
    if (!qvtest::writePng(golden, ink)) return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess();
  }
  qvtest::PngImage expected;
  if (!qvtest::readPng(golden, expected) || expected.width != ink.width || expected.height != ink.height) {
    qvtest::writePng(actual, ink);
    return ::testing::AssertionFailure() << "no reference of this size at " << golden << "; this run's is " << actual;
  }
  size_t inked = 0, missing = 0;
  for (size_t i = 0; i < ink.rgba.size(); i += 4) {
    if (expected.rgba[i] == 0) continue;
    ++inked;
    missing += ink.rgba[i] == 0;
  }
  if (inked == 0 || static_cast<double>(missing) > slack * static_cast<double>(inked)) {
    qvtest::writePng(actual, ink);
    return ::testing::AssertionFailure() << name << ": " << missing << " of " << inked
                                         << " ink pixels are missing; this run's is " << actual;
  }
  return ::testing::AssertionSuccess();
}

TEST(TitleRun, OnlyAJapaneseOrChinesePlayerWithAControllerIsAskedAboutTheButtons) {
  qvtest::E2eOwnRun own;
  for (const char* country : {"JP", "TW"}) {
    qvtest::E2eSpec spec;
    spec.country = country;
    spec.args = " --seed 7";
    // English texts, so the sample's archives serve; the region still says Japan or China. The texts
    // are then Shift-JIS, into which the question is converted.
    spec.settings = "[SYSTEM]\nLanguageText = 1\n";
    spec.smallWindow = std::string(country) != "JP";  // the Japanese picture is compared at 1280 x 720
    // A second with no press once it is asked: it waits for one; the Japanese picture is taken then.
    spec.script = qvtest::e2ePresses("Circle", 4, 3000, 4) + "wait logos: 0 \"/LOGO/logo00.usm\"\n" +
                  qvtest::e2ePresses("Circle", 2, 3000, 4) + "wait title: the opening movie starts\n" +
                  qvtest::e2ePresses("Cross", 10, 3000, 20) +
                  "wait title: asking about the decide and cancel buttons\n" +
                  (std::string(country) == "JP" ? "60 shot @/ask.png\n60 quit\n" : "60 quit\n");
    const qvtest::E2eRun r = own.run(std::string("ask") + country, spec);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(inOrder(r.err, {"title: menu ready", "title: asking about the decide and cancel buttons"}))
        << country << "\n" << r.err;
    EXPECT_EQ(r.err.find("title: the button question was answered"), std::string::npos) << "it waits for a press";
    if (std::string(country) != "JP") continue;
    // The sample font draws each Japanese character as a picture of its own Shift-JIS code, so the
    // reference shows that every character reached the font as its code.
    EXPECT_EQ(r.err.find("without a code page 932 code"), std::string::npos) << r.err;
    qvtest::PngImage picture;
    ASSERT_TRUE(qvtest::readPng(r.file("ask.png"), picture)) << r.err;
    ASSERT_EQ(picture.width, 1280u);
    EXPECT_TRUE(inkMatches(questionInk(picture), "title_question", 0.08, r.file("title_question.actual.png")));
  }
}

}  // namespace
