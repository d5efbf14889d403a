// The title's settings entry on the sample data: the script opens the settings screen, turns to the
// display tab, changes the display mode, cancels and stores. The settings file then holds the new
// mode while a hand-written comment and a key the game does not know keep their bytes.

#include <gtest/gtest.h>

#include <string>

#include "E2eRun.h"
#include "LogOrder.h"

namespace {

using qvtest::inOrder;

TEST(SettingsRun, TheTitleOpensTheSettingsAndAStoredDisplayModeReachesTheFile) {
  qvtest::E2eOwnRun own;
  qvtest::E2eSpec spec;
  spec.args = " --seed 7";
  spec.settings = std::string("; kept by hand\n[SYSTEM]\nLanguageText = 1\nUnknownKey = stays   \n") +
                  qvtest::kE2eSmallWindow;
  spec.script = qvtest::e2ePresses("Circle", 4, 3000, 4) + "wait logos: 0 \"/LOGO/logo00.usm\"\n" +
                qvtest::e2ePresses("Circle", 2, 3000, 4) + "wait title: the opening movie starts\n" +
                qvtest::e2ePresses("Cross", 10, 3000, 20) +
                "wait title: the menu takes input\n"
                "10 Right\n20 Right\n"
                "wait title: cursor on entry 2\n"
                "10 Circle\n"
                "wait settings: the screen is open\n"
                "10 R\n20 R\n"
                "wait settings: tab 3\n"
                "10 Down\n20 Right\n30 Right\n40 Cross\n"
                "wait settings: asking whether to store\n"
                "20 Up\n30 Up\n40 Circle\n"
                "wait settings: the screen closes\n"
                "30 quit\n";
  const qvtest::E2eRun r = own.run("settings", spec);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.endedBeforeItsLimit()) << r.err;
  EXPECT_TRUE(inOrder(r.err, {"settings: the screen is open", "settings: tab 3", "settings: asking whether to store",
                              "settings: stored (display mode 2", "settings: the screen closes"}))
      << r.err;
  const std::string ini = qvtest::readWholeFile(r.store() + "/VelquinVS.ini");
  EXPECT_NE(ini.find("FullScreen = 2\n"), std::string::npos) << ini;
  EXPECT_EQ(ini.rfind("; kept by hand\n", 0), 0u) << ini;
  EXPECT_NE(ini.find("UnknownKey = stays   \n"), std::string::npos) << ini;
}

}  // namespace
