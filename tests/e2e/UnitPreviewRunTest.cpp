// The unit preview started from the command line (--preview) on the sample data: hero 1 wearing its
// weapon and head piece while the input script moves the sticks; monster 101 in the library viewer;
// the item window with a head piece whose second part has no file, which is logged while the program
// goes on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "E2eRun.h"
#include "GoldenPicture.h"
#include "RunQvtool.h"

namespace {

qvtest::E2eRun previewRun(qvtest::E2eOwnRun& own, const std::string& target, const std::string& script) {
  qvtest::E2eSpec spec;
  spec.args = " --preview " + target;
  spec.frameLimit = 3000;
  spec.script = script;
  return own.run(target.substr(0, target.find(':')), spec);
}

TEST(UnitPreviewRun, HeroOneIsShownWearingItsWeaponAndHeadPieceWhileTheSticksMove) {
  qvtest::E2eOwnRun own;
  const qvtest::E2eRun r = previewRun(own, "chara:1",
                                      "wait unit preview: chara 1 shown\n"
                                      "10 shot @/before.png\n"
                                      "20-80 RStickRight LStickRight LStickUp\n"
                                      "90 shot @/after.png\n"
                                      "100 quit\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.endedBeforeItsLimit()) << r.err;
  const size_t opened = r.err.find("unit preview: chara 1 opened");
  const size_t worn = r.err.find("unit preview: body model 1 wears 2 attachments");
  const size_t shown = r.err.find("unit preview: chara 1 shown");
  ASSERT_NE(opened, std::string::npos) << r.err;
  ASSERT_NE(worn, std::string::npos) << "the weapon and the head piece" << r.err;
  ASSERT_NE(shown, std::string::npos) << r.err;
  EXPECT_LT(opened, worn);
  EXPECT_FALSE(qvtest::readWholeFile(r.file("after.png")).empty());
  // The picture of the off-screen pass shows the body: it stands right of the middle (the preview's
  // projection offset), its top in the upper half, on an otherwise empty screen.
  qvtest::PngImage before;
  ASSERT_TRUE(qvtest::readPng(r.file("before.png"), before));
  const qvtest::DifferingArea body = qvtest::differingFromCorner(before, 8);
  ASSERT_GT(body.pixels, 0u) << "the model is drawn into the preview's picture";
  EXPECT_GT(body.left, before.width / 2);
  EXPECT_LT(body.top, before.height / 2);
  // The camera frames the body from its head to its feet and from side to side: it touches no edge.
  EXPECT_GT(body.top, 0u) << "the body's head is in the picture";
  EXPECT_LT(body.bottom, before.height - 1) << "the body's feet are in the picture";
  EXPECT_LT(body.right, before.width - 1) << "the body's far side is in the picture";
  // The picture fills the window, not its 960 x 544 top-left corner.
  EXPECT_GT(body.right, before.width * 3 / 4) << "the picture is drawn at the window's scale";
  // Over the hero's hand stands the bronze blade of the weapon model, and no steel-white sword painted
  // into the figure beside it.
  size_t bronze = 0, steel = 0, box = 0;
  for (auto y = static_cast<uint32_t>(0.10 * before.height); y < static_cast<uint32_t>(0.42 * before.height); ++y)
    for (auto x = static_cast<uint32_t>(0.70 * before.width); x < static_cast<uint32_t>(0.79 * before.width); ++x, ++box) {
      const uint8_t* px = &before.rgba[(static_cast<size_t>(y) * before.width + x) * 4];
      bronze += px[0] > 150 && px[1] > 90 && px[1] < 170 && px[2] < 110 && px[0] - px[2] > 80 ? 1 : 0;
      steel += std::min({px[0], px[1], px[2]}) > 150 && std::abs(px[0] - px[2]) < 40 ? 1 : 0;
    }
  EXPECT_GT(bronze, box / 20) << "the weapon model's blade";
  EXPECT_LT(steel, box / 100) << "a painted sword beside it";
}

TEST(UnitPreviewRun, TheMonsterAndTheItemWindowShowTheirModelsAndAMissingFileIsOnlyLogged) {
  qvtest::E2eOwnRun own;
  const qvtest::E2eRun monster = previewRun(own, "monster:101", "wait unit preview: monster 101 shown\n5 quit\n");
  ASSERT_EQ(monster.status, 0) << monster.err;
  EXPECT_TRUE(monster.endedBeforeItsLimit()) << monster.err;

  const qvtest::E2eRun item = previewRun(own, "item:105", "wait unit preview: item 105 shown\n5 quit\n");
  ASSERT_EQ(item.status, 0) << item.err;
  EXPECT_TRUE(item.endedBeforeItsLimit()) << item.err;
  EXPECT_NE(item.err.find("unit preview: no file \"/MODEL/ACCESSORY/001/EQUIP_06.ism2\""), std::string::npos)
      << item.err;
}

// A run started to show one thing that is not there ends at once with its own status, instead of
// idling to its frame limit as if it had shown it.
TEST(UnitPreviewRun, AStartOptionNamingWhatCannotBeShownQuitsWithStatusFour) {
  qvtest::E2eOwnRun own;
  const qvtest::E2eRun unit = previewRun(own, "monster:9999", "");
  EXPECT_EQ(unit.status, 4) << unit.err;
  EXPECT_TRUE(unit.endedBeforeItsLimit()) << unit.err;
  EXPECT_NE(unit.err.find("unit preview: monster 9999 cannot be shown"), std::string::npos) << unit.err;

  qvtest::E2eSpec spec;
  spec.args = " --scene /script/none.CL3";
  spec.frameLimit = 3000;
  const qvtest::E2eRun scene = own.run("scene", spec);
  EXPECT_EQ(scene.status, 4) << scene.err;
  EXPECT_TRUE(scene.endedBeforeItsLimit()) << scene.err;
  EXPECT_NE(scene.err.find("scene preview: \"/script/none.CL3\" cannot be loaded"), std::string::npos) << scene.err;
}

}  // namespace
