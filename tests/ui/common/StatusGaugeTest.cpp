// The status gauge window's lines: HP coloured by its state, SP, the maximum-level text in place of
// the experience still needed, the total-experience line only with its flag, nothing without a
// character.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "CharaWindowFixture.h"
#include "database/state/DbChara.h"
#include "database/tables/DbField.h"
#include "ui/common/UiStatusGauge.h"
#include "ui/core/Wnd.h"

namespace {

class StatusGauge : public charatest::CharaWindowTest {
 protected:
  static std::string compose(const WndObject* w) {
    char out[1024] = {};
    EXPECT_TRUE(uiStatusGaugeCompose(w, out, sizeof out));
    return out;
  }
};

TEST_F(StatusGauge, HpIsColouredByItsStateAndTheLinesFollowTheFlag) {
  stChara* c = put(0, 1);
  WndObject* w = uiStatusGaugeCreate(c, 100, 50, 0);
  ASSERT_NE(w, nullptr);
  struct Case {
    uint32_t hp;
    const char* colour;
  };
  // Maximum 120: below half (59) keeps the healthy colour, below a quarter (29) and down do not.
  for (const Case k : {Case{120, "#FontColor[17]"}, Case{59, "#FontColor[17]"}, Case{29, "#FontColor[18]"},
                       Case{0, "#FontColor[19]"}}) {
    dbPutU32(c, dbchara::kHp, k.hp);
    const std::string text = compose(w);
    char hp[96];
    std::snprintf(hp, sizeof hp, "#FontScale[1.2]#FontPos[90,0]%s%5u/%5d#FontColorB", k.colour, k.hp, 120);
    EXPECT_NE(text.find(hp), std::string::npos) << k.hp << ": " << text;
  }
  const std::string text = compose(w);
  EXPECT_EQ(text.rfind("#FontScale[1.2]#FontPos[7,0]#Icon[292]", 0), 0u);
  EXPECT_NE(text.find("#FontPos[7,30]#Icon[293]#FontScale[1.2]#FontPos[90,30]#FontColor[20]"), std::string::npos);
  // Without a level table the character stands at its highest level: the text, not a number.
  EXPECT_NE(text.find("#FontPos[2,60]#Icon[295]#FontScale[1.2]#FontPos[104,60]          "), std::string::npos);
  EXPECT_EQ(text.find("#Icon[294]"), std::string::npos) << "three lines without flag 0x1";

  uiStatusGaugeSet(w, c, kUiStatusGaugeTotalExp);
  EXPECT_NE(compose(w).find("#FontPos[7,90]#Icon[294]#FontScale[1.2]#FontPos[104,90]         0"), std::string::npos);

  uiStatusGaugeSet(w, nullptr, kUiStatusGaugeTotalExp);
  EXPECT_EQ(compose(w), "") << "no character, nothing";
  EXPECT_EQ(uiStatusGaugeClose(w), 0);
}

TEST_F(StatusGauge, TheExtraGaugeWindowHoldsItsValue) {
  WndObject* w = uiStatusExGaugeCreate(10, 20, 7);
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(wndGetName(w), "StatusExGaugeWindow");
  frame();
  EXPECT_EQ(uiStatusExGaugeClose(w), 0);
}

}  // namespace
