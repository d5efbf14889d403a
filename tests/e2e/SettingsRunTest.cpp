// The title's settings entry on the sample data: the script opens the settings screen, meets each of
// its questions, changes the text language and the display mode, cancels and stores. The settings
// file then holds the new values while a hand-written comment and a key the game does not know keep
// their bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "E2eRun.h"
#include "HookLines.h"
#include "LogOrder.h"
#include "PngRead.h"
#include "SampleArtCheck.h"

namespace {

using qvtest::inOrder;

// Share of the pixels inside a box of the 960 x 544 screen that are light (every channel above 200):
// letters on a dialog's dark ground.
double lightShareIn(const qvtest::PngImage& img, int x0, int y0, int x1, int y1) {
  if (img.width == 0 || img.height == 0) return 0.0;
  const int sx0 = x0 * static_cast<int>(img.width) / 960, sx1 = x1 * static_cast<int>(img.width) / 960;
  const int sy0 = y0 * static_cast<int>(img.height) / 544, sy1 = y1 * static_cast<int>(img.height) / 544;
  size_t light = 0, all = 0;
  for (int y = sy0; y < sy1; ++y) {
    for (int x = sx0; x < sx1; ++x) {
      const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + static_cast<size_t>(x)) * 4];
      ++all;
      if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++light;
    }
  }
  return all == 0 ? 0.0 : static_cast<double>(light) / static_cast<double>(all);
}

// The four questions of the settings screen, each with its text above its answers: whether to store
// the changes (asked on cancel, answered "stay"), whether to restore the defaults (answered "stay"),
// whether to bind a button that already has an action (answered "no"), and the notice that a new text
// language needs a restart, which follows storing one.
TEST(SettingsRun, TheTitleOpensTheSettingsAndAStoredDisplayModeReachesTheFile) {
  qvtest::E2eOwnRun own;
  qvtest::E2eSpec spec;
  spec.args = " --seed 7";
  spec.smallWindow = false;  // the questions' pictures are looked at
  spec.settings = std::string("; kept by hand\n[SYSTEM]\nLanguageText = 1\nUnknownKey = stays   \n") +
                  "[GRAPHICS]\nFullScreen = 0\nWidth = 1280\nHeight = 720\n";
  const std::string storeShot = own.folder("settings") + "/store.png", defaultsShot = own.folder("settings") + "/defaults.png";
  const std::string keyShot = own.folder("settings") + "/key.png", noticeShot = own.folder("settings") + "/notice.png";
  const std::string soundShot = own.folder("settings") + "/sound.png";
  const std::string tabShotA = own.folder("settings") + "/keysA.png", tabShotB = own.folder("settings") + "/keysB.png";
  const std::string scrolledShot = own.folder("settings") + "/keysScrolled.png";
  spec.script = qvtest::e2ePresses("Circle", 4, 3000, 4) + "wait logos: 0 \"/LOGO/logo00.usm\"\n" +
                qvtest::e2ePresses("Circle", 2, 3000, 4) + "wait title: the opening movie starts\n" +
                qvtest::e2ePresses("Cross", 10, 3000, 20) +
                "wait title: the menu takes input\n"
                "10 Right\n20 Right\n"
                "wait title: cursor on entry 2\n"
                "10 Circle\n"
                "wait settings: the screen is open\n"
                "10 shot " + soundShot + "\n"
                // The music one step louder, then cancel: the question, answered with its third choice.
                "20 Right\n40 Cross\n"
                "wait settings: asking whether to store\n"
                "30 shot " + storeShot + "\n40 Circle\n"
                // Up from the first row reaches the defaults button: its question, answered "stay".
                "80 Up\n100 Circle\n"
                "wait settings: asking whether to restore the defaults\n"
                "30 shot " + defaultsShot + "\n40 Circle\n"
                // Back to the rows, then the key tab: the first key row waits for a button; the decide
                // button is decide's already.
                "80 Down\n100 R\n110 R\n120 R\n130 R\n"
                "wait settings: tab 5\n"
                "10 shot " + tabShotA + "\n15 shot " + tabShotB + "\n"
                "20 Circle\n"
                "wait settings: waiting for a key\n"
                "90-93 Circle\n"
                "wait is bound already; asking\n"
                "30 shot " + keyShot + "\n40 Down\n60 Circle\n"
                "wait settings: the duplicate question was answered 2\n"
                // Ten rows down the key tab: the names scroll by three.
                + qvtest::e2ePresses("Down", 40, 130, 10) + "160 shot " + scrolledShot + "\n" +
                // The text language (tab 1, sixth row) and the display mode (tab 3), stored.
                "180 L\n190 L\n200 L\n210 L\n"
                "wait settings: tab 1\n"
                "20 Down\n30 Down\n40 Down\n50 Down\n60 Down\n80 Right\n"
                "100 R\n110 R\n"
                "wait settings: tab 3\n"
                "10 Down\n20 Right\n30 Right\n40 Cross\n"
                "wait settings: asking whether to store\n"
                "20 Up\n30 Up\n40 Circle\n"
                "wait settings: the text language changes at the next start\n"
                "30 shot " + noticeShot + "\n40 Circle\n"
                "wait settings: the screen closes\n"
                "30 quit\n";
  const qvtest::E2eRun r = own.run("settings", spec);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.endedBeforeItsLimit()) << r.err;
  EXPECT_TRUE(inOrder(r.err, {"settings: the screen is open", "settings: asking whether to store",
                              "settings: asking whether to restore the defaults", "settings: tab 5",
                              "is bound already; asking", "settings: the duplicate question was answered 2",
                              "settings: tab 3", "settings: asking whether to store", "settings: stored (display mode 2",
                              "settings: the text language changes at the next start", "settings: the screen closes"}))
      << r.err;
  EXPECT_EQ(r.err.find("defaults shown"), std::string::npos) << r.err;
  const std::string ini = qvtest::readWholeFile(r.store() + "/VelquinVS.ini");
  EXPECT_NE(ini.find("FullScreen = 2\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("LanguageText = 0"), std::string::npos) << ini;
  EXPECT_EQ(ini.rfind("; kept by hand\n", 0), 0u) << ini;
  EXPECT_NE(ini.find("UnknownKey = stays   \n"), std::string::npos) << ini;
  EXPECT_EQ(qvtest::unregisteredHookLines(r.err), "") << r.err;
  // The explanation strip reads a real sentence for every row and value the run stood on, and the
  // screen's pieces and icons are drawn as what they stand for.
  {
    qvtest::TempDir scratch;
    size_t texts = 0;
    for (const std::string& fault : qvtest::sampleArtFaults(r.err, r.file("data"), scratch, nullptr, &texts))
      ADD_FAILURE() << fault;
    EXPECT_GT(texts, 20u) << "the texts the run used are logged";
    // On a volume row the strip says what the row sets, not only how loud it is now: each of the
    // loudness texts (menu texts 324 to 327) the run showed is a sentence of several words.
    const qvtest::ToolResult menu = qvtest::runQvtool(
        "gst dump --pack " + qvtest::quoted(r.file("data") + "/data/SYSTEM.cpk") + " database/strmenu.gstr", scratch);
    ASSERT_EQ(menu.status, 0) << menu.err;
    const std::set<int> used = qvtest::loggedNumbers(r.err, "database: MENU texts used this run:");
    size_t volumeTexts = 0;
    for (int id = 324; id <= 327; ++id) {
      if (used.count(id) == 0) continue;
      ++volumeTexts;
      const size_t at = menu.out.find("\n" + std::to_string(id) + "\t");
      ASSERT_NE(at, std::string::npos) << id;
      const std::string text = menu.out.substr(at + 5, menu.out.find('\n', at + 1) - at - 5);
      EXPECT_GE(std::count(text.begin(), text.end(), ' '), 3) << "menu text " << id << ": \"" << text << "\"";
    }
    EXPECT_GT(volumeTexts, 0u) << "the sound tab's strip was shown";
  }
  // Each question's text is the dialog's top line, a little above its first answer; the dialogs stand
  // in the middle of the screen, taller with more answers.
  struct Question {
    const std::string& shot;
    int x0, y0, x1, y1;
  };
  const auto blueShareIn = [](const qvtest::PngImage& img, int x0, int y0, int x1, int y1) {
    size_t blue = 0, all = 0;
    for (int y = y0 * static_cast<int>(img.height) / 544; y < y1 * static_cast<int>(img.height) / 544; ++y)
      for (int x = x0 * static_cast<int>(img.width) / 960; x < x1 * static_cast<int>(img.width) / 960; ++x, ++all) {
        const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + static_cast<size_t>(x)) * 4];
        blue += p[2] > p[0] + 80 ? 1 : 0;
      }
    return all == 0 ? 0.0 : static_cast<double>(blue) / static_cast<double>(all);
  };
  // The tab plates (from x 161, 111 high) hide the title's logo behind them: the ends of the plates of
  // the tabs not chosen, clear of their words, show the plates' own body colour and nothing of the logo.
  {
    qvtest::PngImage img;
    ASSERT_TRUE(qvtest::readPng(soundShot, img)) << soundShot;
    size_t body = 0, all = 0;
    for (const auto& [x0, x1] : {std::pair{326, 340}, {390, 402}, {412, 420}, {481, 489}, {498, 520}, {626, 648},
                                 {658, 680}, {786, 808}})
      for (int y = 95 * static_cast<int>(img.height) / 544; y < 107 * static_cast<int>(img.height) / 544; ++y)
        for (int x = x0 * static_cast<int>(img.width) / 960; x < x1 * static_cast<int>(img.width) / 960; ++x, ++all) {
          const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + static_cast<size_t>(x)) * 4];
          body += std::abs(p[0] - 40) + std::abs(p[1] - 52) + std::abs(p[2] - 84) <= 8 ? 1 : 0;
        }
    EXPECT_GT(static_cast<double>(body) / static_cast<double>(all), 0.95) << "the tab plates' body";
  }
  // The sound tab's volume rows (from y 121, 29 apart): each row's blue "lower" icon (x 528..560)
  // stands beside its own text, and the fourth row's stays out of the voice-language row below it.
  {
    qvtest::PngImage img;
    ASSERT_TRUE(qvtest::readPng(soundShot, img)) << soundShot;
    for (int row = 0; row < 4; ++row)
      EXPECT_GT(blueShareIn(img, 532, 127 + 29 * row, 556, 143 + 29 * row), 0.3) << "the icon beside row " << row;
    EXPECT_LT(blueShareIn(img, 528, 246, 560, 262), 0.05) << "the voice-language row is clear of the icon above";
    // Between one row's icon and the next a line across the icons' width holds none of their blue:
    // the icons do not touch. (The window is see-through, so the title's art behind it may show there.)
    const auto groundLine = [&img](int y, int x0, int x1) {
      const int py = y * static_cast<int>(img.height) / 544;
      for (int x = x0 * static_cast<int>(img.width) / 960; x < x1 * static_cast<int>(img.width) / 960; ++x) {
        const uint8_t* p = &img.rgba[(static_cast<size_t>(py) * img.width + static_cast<size_t>(x)) * 4];
        if (p[2] > p[0] + 80) return false;
      }
      return true;
    };
    for (int row = 0; row < 3; ++row) {
      bool gap = false;
      for (int y = 147 + 29 * row; y <= 161 + 29 * row && !gap; ++y) gap = groundLine(y, 538, 550);
      EXPECT_TRUE(gap) << "a gap below the icon of row " << row;
    }
  }
  // Once the settings screen is up the title behind it stays dimmed: its yellow "new game" banner,
  // which the help strip's translucent ground shows, does not fade in again.
  for (const std::string& shot : {tabShotA, tabShotB}) {
    qvtest::PngImage img;
    ASSERT_TRUE(qvtest::readPng(shot, img)) << shot;
    double red = 0.0;
    size_t all = 0;
    for (int y = 443 * static_cast<int>(img.height) / 544; y < 452 * static_cast<int>(img.height) / 544; ++y)
      for (int x = 40 * static_cast<int>(img.width) / 960; x < 240 * static_cast<int>(img.width) / 960; ++x, ++all)
        red += img.rgba[(static_cast<size_t>(y) * img.width + static_cast<size_t>(x)) * 4];
    EXPECT_LT(all == 0 ? 0.0 : red / static_cast<double>(all), 110.0) << "the title's banner stays dim in " << shot;
  }
  // The title's menu entries (y 442 to 474) would stand half above the help strip (from y 456) and
  // half through it: over the settings screen the title leaves them out, so the row above the strip
  // shows only the title's dark ground. (Left of x 420 the defaults button's foot comes down to 450.)
  for (const std::string& shot : {soundShot, tabShotA}) {
    qvtest::PngImage img;
    ASSERT_TRUE(qvtest::readPng(shot, img)) << shot;
    size_t lit = 0, all = 0;
    for (int y = 448 * static_cast<int>(img.height) / 544; y < 455 * static_cast<int>(img.height) / 544; ++y)
      for (int x = 420 * static_cast<int>(img.width) / 960; x < 940 * static_cast<int>(img.width) / 960; ++x, ++all) {
        const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + static_cast<size_t>(x)) * 4];
        lit += std::max({p[0], p[1], p[2]}) > 40 ? 1 : 0;
      }
    EXPECT_LT(all == 0 ? 1.0 : static_cast<double>(lit) / static_cast<double>(all), 0.05)
        << "no title entry above the help strip in " << shot;
  }
  // Scrolled three rows down the key tab, the bindings' names (x 440 to 620 of the value column) move
  // with the row names: the letters there are others than at the top of the list.
  {
    qvtest::PngImage top, scrolled;
    ASSERT_TRUE(qvtest::readPng(tabShotA, top)) << tabShotA;
    ASSERT_TRUE(qvtest::readPng(scrolledShot, scrolled)) << scrolledShot;
    ASSERT_EQ(top.width, scrolled.width);
    size_t moved = 0, ink = 0;
    for (int y = 121 * static_cast<int>(top.height) / 544; y < 377 * static_cast<int>(top.height) / 544; ++y)
      for (int x = 440 * static_cast<int>(top.width) / 960; x < 620 * static_cast<int>(top.width) / 960; ++x) {
        const size_t at = (static_cast<size_t>(y) * top.width + static_cast<size_t>(x)) * 4;
        const auto light = [&](const qvtest::PngImage& p) {
          return std::min({p.rgba[at], p.rgba[at + 1], p.rgba[at + 2]}) > 200;
        };
        const auto dark = [&](const qvtest::PngImage& p) {
          return std::max({p.rgba[at], p.rgba[at + 1], p.rgba[at + 2]}) < 120;
        };
        ink += light(top) ? 1 : 0;
        moved += (light(top) && dark(scrolled)) || (dark(top) && light(scrolled)) ? 1 : 0;
      }
    ASSERT_GT(ink, 500u) << "the bindings' names at the top of the list";
    EXPECT_GT(static_cast<double>(moved) / static_cast<double>(ink), 0.3) << "the bindings scrolled with their rows";
  }
  // The cursor's bar lies under the first row name (at 161, 111), not also on the defaults button
  // below the list, which only shows its bar once the cursor moves onto it.
  {
    qvtest::PngImage img;
    ASSERT_TRUE(qvtest::readPng(storeShot, img)) << storeShot;
    EXPECT_GT(blueShareIn(img, 185, 122, 370, 140), 0.5) << "the bar under the first row";
    EXPECT_LT(blueShareIn(img, 185, 408, 370, 428), 0.1) << "no bar on the defaults button";
  }
  for (const Question& q : {Question{storeShot, 380, 217, 580, 233}, Question{defaultsShot, 380, 233, 580, 249},
                            Question{keyShot, 300, 233, 660, 249}, Question{noticeShot, 280, 249, 680, 265}}) {
    qvtest::PngImage img;
    ASSERT_TRUE(qvtest::readPng(q.shot, img)) << q.shot;
    EXPECT_GT(lightShareIn(img, q.x0, q.y0, q.x1, q.y1), 0.04) << "the question's text in " << q.shot;
  }
}

}  // namespace
