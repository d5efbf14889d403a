// The program on the sample data reaches the title: the opening movie first (skipped by a button),
// then a hero's title call and the title picture with its menu, compared with the reference this
// project keeps; the menu answers scripted buttons, and only a Japanese or Chinese player with a
// controller is asked about swapping decide and cancel. The first two share the title flow run
// (TitleFlowRun.h), which the first test here makes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "E2eRun.h"
#include "GoldenPicture.h"
#include "LogOrder.h"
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
  // The load, settings and exit labels (the cursor stands on new game) in their colours.
  const Rgb load = rowMedian(picture, 606, 352, 500);
  EXPECT_GT(load.b, 200) << "the load label";
  const Rgb settings = rowMedian(picture, 606, 852, 1000);
  EXPECT_GT(settings.g, 200) << "the settings label";
  EXPECT_LT(settings.b, 200) << "the settings label";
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

TEST(TitleRun, OnlyAJapaneseOrChinesePlayerWithAControllerIsAskedAboutTheButtons) {
  qvtest::E2eOwnRun own;
  for (const char* country : {"JP", "TW"}) {
    qvtest::E2eSpec spec;
    spec.country = country;
    spec.args = " --seed 7";
    // English texts, so the sample's archives serve; the region still says Japan or China.
    spec.settings = "[SYSTEM]\nLanguageText = 1\n";
    spec.script = qvtest::e2ePresses("Circle", 4, 3000, 4) + "wait logos: 0 \"/LOGO/logo00.usm\"\n" +
                  qvtest::e2ePresses("Circle", 2, 3000, 4) + "wait title: the opening movie starts\n" +
                  qvtest::e2ePresses("Cross", 10, 3000, 20) +
                  "wait title: asking about the decide and cancel buttons\n0 quit\n";
    const qvtest::E2eRun r = own.run(std::string("ask") + country, spec);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(inOrder(r.err, {"title: menu ready", "title: asking about the decide and cancel buttons"}))
        << country << "\n" << r.err;
  }
}

}  // namespace
