// The simple display windows: the text box (placement, fitted width, the cut, the bar), the icon
// window and the face window with the name plate hung beside it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../UiFixture.h"
#include "../sprite/SpriteRecorder.h"
#include "LogCapture.h"
#include "database/state/DbChara.h"
#include "database/tables/DbField.h"
#include "sources/kernel/Kernel.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiNamePlate.h"
#include "ui/common/UiSimpleFace.h"
#include "ui/common/UiSimpleIcon.h"
#include "ui/common/UiSimpleTextBox.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndPass.h"

namespace {

// Each test gets a fresh recorder and a live window system. Tests create windows, run frame(),
// then check either the window state or the sprites the recorder kept, read through drawn() and
// of(n).
class SimpleWindows : public spritetest::SpriteRecorderTest {
 protected:
  void SetUp() override {
    SpriteRecorderTest::SetUp();
    // The window system is built on top of the recorder's setup, and TearDown unwinds in the
    // opposite order. A failed ASSERT here also keeps the test body from running without windows.
    system_ = std::make_unique<uitest::WindowSystem>(true);
    ASSERT_TRUE(system_->ok());
  }
  void TearDown() override {
    // Windows go first, while the system they live in still exists; tests can therefore leave
    // windows open.
    wndDestroyAll();
    system_.reset();
    SpriteRecorderTest::TearDown();
  }
  // One full pass over all windows: tick, update, draw. Tests call it before looking at recorded
  // sprites or at changes that windows pick up only during a pass.
  static void frame() {
    wndTickAll();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
  }
  static WndRect rectOf(const WndObject* win) {
    // ASSERT cannot be used in a function that returns a value, so a failed lookup is reported and
    // the zeroed rectangle is returned.
    WndRect r{};
    EXPECT_TRUE(wndGetRect(win, &r));
    return r;
  }
  std::unique_ptr<uitest::WindowSystem> system_;
};

TEST_F(SimpleWindows, ATextBoxCentresOnTheScreenAndFitsItsText) {
  const uint32_t centred = kWndStyleCentreX | kWndStyleCentreY;
  WndObject* shortBox = uiSimpleTextBoxCreate("Hello", 1, kUiAuto, kUiAuto, kUiAuto, 40, 0, 0, centred, 1);
  WndObject* longBox = uiSimpleTextBoxCreate("Hello there", 1, kUiAuto, kUiAuto, kUiAuto, 40, 0, 0, centred, 1);
  ASSERT_NE(shortBox, nullptr);
  ASSERT_NE(longBox, nullptr);
  frame();
  const WndRect a = rectOf(shortBox), b = rectOf(longBox);
  // The screen is 960 by 544, so its centre is (480, 272).
  EXPECT_FLOAT_EQ((a.x0 + a.x1) / 2.0f, 480.0f);
  EXPECT_FLOAT_EQ((a.y0 + a.y1) / 2.0f, 272.0f);
  // Subtracting the widths cancels whatever margin both boxes share. "Hello there" has 11
  // characters against 5, and six more at 9 pixels each make 54.
  EXPECT_FLOAT_EQ((b.x1 - b.x0) - (a.x1 - a.x0), 6 * 9.0f) << "six more half cells of the 18-pixel font";

  const std::string huge(2000, 'a');
  WndObject* cut = uiSimpleTextBoxCreate(huge.c_str(), 1, 0, 0, 100, 40, 0, 0, 0, 1);
  // Of the 2000 characters, 1023 are kept; the rest is cut off rather than refused.
  EXPECT_EQ(std::strlen(uiSimpleTextBoxGetText(cut)), 1023u);
  uiSimpleTextBoxSetText(cut, nullptr);
  EXPECT_EQ(std::strlen(uiSimpleTextBoxGetText(cut)), 1023u) << "a null text keeps the stored one";
  // The text is treated as a printf-style format, so a literal percent sign must be doubled by the
  // caller.
  uiSimpleTextBoxSetText(cut, "50%% off");
  EXPECT_STREQ(uiSimpleTextBoxGetText(cut), "50% off");
  EXPECT_EQ(uiSimpleTextBoxClose(cut), nullptr);
}

TEST_F(SimpleWindows, TheTextBoxBarUsesItsSpritesAndSitsCentredOnTheBox) {
  struct Case {
    uint32_t flags;
    int32_t first;
  };
  // Flag 0x40 turns the bar on, and 0x80 picks which three sprites it uses: 225 to 227 with it,
  // 228 to 230 without. A first sprite of -1 means no bar is expected.
  for (const Case c : {Case{0x40 | 0x80 | 0x1, 225}, Case{0x40 | 0x1, 228}, Case{0x1, -1}}) {
    // The recorder accumulates, so pieces from the previous case would otherwise be counted again.
    drawn().clear();
    WndObject* box = uiSimpleTextBoxCreate("Bar", 1, 300, 100, 400, 40, 0, 0, 0, c.flags);
    uiSimpleTextBoxSetBarWidth(box, 200);
    frame();
    std::vector<spritetest::Drawn> pieces;
    for (int32_t n : {225, 226, 227, 228, 229, 230}) {
      for (const spritetest::Drawn& d : of(n)) {
        // All six sprites are searched, so a piece from the wrong set fails here instead of going
        // unnoticed.
        EXPECT_TRUE(c.first >= 0 && n >= c.first && n < c.first + 3) << "sprite " << n << " flags " << c.flags;
        pieces.push_back(d);
      }
    }
    // Destroyed before the early continue, so no case leaves its box to draw in the next one. The
    // pieces are copies and stay valid.
    wndDestroy(box);
    if (c.first < 0) {
      EXPECT_TRUE(pieces.empty());
      continue;
    }
    ASSERT_EQ(pieces.size(), 3u) << c.flags;
    float left = 1e9f, right = -1e9f;
    for (const spritetest::Drawn& d : pieces) {
      left = std::min(left, d.left());
      right = std::max(right, d.right());
    }
    // The box starts at 300 and is 400 wide, so its middle is 500; a 200-wide bar then runs from
    // 400 to 600.
    EXPECT_FLOAT_EQ(left, 300 + 200 - 100);
    EXPECT_FLOAT_EQ(right, 300 + 200 + 100);
  }
}

TEST_F(SimpleWindows, TheIconWindowShowsOneIconOrNothing) {
  WndObject* icon = uiSimpleIconCreate(5, kUiAuto, kUiAuto);
  ASSERT_NE(icon, nullptr);
  EXPECT_STREQ(uiSimpleIconGetText(icon), "#Icon[5]");
  EXPECT_STREQ(icon->head.text, "#Icon[5]");
  const WndRect r = rectOf(icon);
  // Automatic placement puts the window's top left corner, not its middle, on the screen centre.
  EXPECT_FLOAT_EQ(r.x0, 480.0f);
  EXPECT_FLOAT_EQ(r.y0, 272.0f);
  uiSimpleIconSetIcon(icon, kUiNoIcon);
  EXPECT_STREQ(uiSimpleIconGetText(icon), "");
  uiSimpleIconSetIcon(icon, 296);
  EXPECT_STREQ(icon->head.text, "#Icon[296]");
  frame();
  EXPECT_STREQ(uiSimpleIconGetText(uiSimpleIconCreate(kUiNoIcon, 10, 10)), "");

  uiSimpleIconSetIcon(nullptr, 3);
  EXPECT_EQ(uiSimpleIconGetText(nullptr), nullptr);
  EXPECT_EQ(uiSimpleIconClose(icon), nullptr);
  // Closing is not expected to take effect at once; the window is given three frames to go away.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FALSE(wndIsAlive(icon));
}

// Face strips come from this texture.
TextureRecord* gFaceTexture = nullptr;
// Answers with the same 256 by 113 area for every character, so any other drawn size comes from
// the window's own scaling.
TextureRecord* faceStrip(const void*, float* x, float* y, float* w, float* h) {
  *x = *y = 0;
  *w = 256;
  *h = 113;
  return gFaceTexture;
}

// Everything except HP and name stays zero. Copying at most kNameSize - 1 bytes leaves the last
// name byte zero, so even an overlong name is terminated.
stChara chara(int32_t hp, const char* name) {
  stChara c{};
  dbPutU32(&c, dbchara::kHp, static_cast<uint32_t>(hp));
  std::strncpy(reinterpret_cast<char*>(c.raw + dbchara::kName), name, dbchara::kNameSize - 1);
  return c;
}

TEST_F(SimpleWindows, TheFaceIsGreyedWhenTheCharacterIsDownAndScaledByFrameType) {
  gFaceTexture = fakeTexture(256, 256);
  host_.charaFaceStrip = faceStrip;
  uiSpriteSetHost(host_);
  struct Case {
    int32_t hp;
    uint8_t flags;
    int32_t frameType;
    float brightness, width;
  };
  // Grey needs both zero HP and the flag: the second case lacks the flag, the third has 40 HP.
  // Frame type 1 scales the strip by 88/113, to about 199.4 pixels wide, while type 4 keeps the
  // full 256.
  const Case cases[] = {
      {0, kUiFaceGreyWhenDown, 1, 0.3f, 256.0f * 88.0f / 113.0f},
      {0, 0, 1, 1.0f, 256.0f * 88.0f / 113.0f},
      {40, kUiFaceGreyWhenDown, 4, 1.0f, 256.0f},
  };
  for (const Case& c : cases) {
    const stChara who = chara(c.hp, "Ash");
    drawn().clear();
    WndObject* face = uiSimpleFaceCreate(&who, 400, 300, c.frameType, c.flags, nullptr);
    ASSERT_NE(face, nullptr);
    frame();
    const spritetest::Drawn* strip = nullptr;
    for (const spritetest::Drawn& d : drawn())
      if (d.texture == gFaceTexture) strip = &d;
    ASSERT_NE(strip, nullptr) << c.hp;
    EXPECT_FLOAT_EQ(strip->v[0].r, c.brightness) << c.hp << " " << int(c.flags);
    EXPECT_FLOAT_EQ(strip->v[0].g, c.brightness);
    EXPECT_NEAR(strip->right() - strip->left(), c.width, 0.01f);
    EXPECT_NEAR((strip->left() + strip->right()) / 2.0f, 400.0f, 0.01f) << "centred on the window";
    EXPECT_NEAR((strip->top() + strip->bottom()) / 2.0f, 300.0f, 0.01f);
    uiSimpleFaceWindowClose(face);
    // The closed face gets its frame while the character record, local to this loop pass, still
    // exists.
    frame();
  }
}

TEST_F(SimpleWindows, TheNamePlateHangsBesideTheFaceAndFollowsIt) {
  // The language is shared by the whole process, so the old value is kept and put back at the end.
  const int32_t language = kernelGetLanguage();
  kernelSetLanguage(2);
  const stChara who = chara(10, "\xe6\xbc\xa2\xe5\xad\x97");  // two characters, six bytes
  const stChara other = chara(10, "Bob");
  struct Case {
    uint8_t faceFlags;
    bool shift;
    uint32_t plateFlags;
    int32_t headColour;
    float x;
  };
  // With the shift, the plate moves left 9 pixels per character: two characters give 400 + 20 - 18
  // = 402, where six bytes would give 366. Without it, plate flag 0x10000 is set. The face's
  // colour flag adds 0x100 and colour 25 in place of 7.
  const Case cases[] = {
      {kUiFacePlateColour25, true, 0x100, 25, 400 + 20 - 18},
      {kUiFacePlateColour25, false, 0x10100, 25, 400 + 20},
      {0, false, 0x10000, 7, 400 + 20},
      {0, true, 0, 7, 400 + 20 - 18},
  };
  for (const Case& c : cases) {
    WndObject* face = uiSimpleFaceCreate(&who, 400, 300, 1, c.faceFlags, nullptr);
    uiSimpleFaceAttachName(face, 20, 50, 9, c.shift);
    WndObject* plate = uiSimpleFacePlate(face);
    ASSERT_NE(plate, nullptr);
    EXPECT_STREQ(wndGetName(plate), "SimpleCharaNameWindow");
    const auto* d = static_cast<const UiSimpleNameData*>(uiCommonData(plate));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->flags, c.plateFlags) << int(c.faceFlags) << " " << c.shift;
    EXPECT_EQ(d->subject, &who);
    EXPECT_EQ(plate->head.colourIndex, c.headColour);
    EXPECT_EQ(wndGetFrameType(plate), 9);
    EXPECT_NE(plate->style & kWndStyleAutoWidth, 0u) << "the plate fits the name";
    // This holds only while the face is the first window, so each case must remove its windows
    // before the next starts.
    EXPECT_EQ(wndGetFirstWindow() == face ? face->next : nullptr, plate) << "linked right after the face";
    WndRect r = rectOf(plate);
    EXPECT_FLOAT_EQ(r.x0, c.x) << "the name shift counts characters, not bytes";
    EXPECT_FLOAT_EQ(r.y0, 350.0f);
    EXPECT_FLOAT_EQ(r.y1 - r.y0, 39.0f);

    wndSetPos(face, 100, 100, true);
    wndSetAlpha(face, 0.5f);
    uiSimpleFaceSetChara(face, &other);
    // The plate catches up with the face's position, alpha and character during this frame. "Bob"
    // has three characters, so the shift grows from 18 to 27.
    frame();
    r = rectOf(plate);
    EXPECT_FLOAT_EQ(r.x0, c.shift ? 500 + 20 - 27 : 500 + 20) << "moved by 100, the shift follows the new name";
    EXPECT_FLOAT_EQ(r.y0, 450.0f);
    EXPECT_FLOAT_EQ(wndGetAlpha(plate), 0.5f);
    EXPECT_EQ(d->subject, &other) << "the plate shows the face's character";

    uiSimpleFaceWindowClose(face);
    frame();
    EXPECT_FALSE(wndIsAlive(plate)) << "the plate goes with the face";
  }
  kernelSetLanguage(language);
}

TEST_F(SimpleWindows, ReattachingReplacesThePlateAndNullWindowsAreIgnored) {
  const stChara who = chara(10, "Ash");
  WndObject* face = uiSimpleFaceCreate(&who, 400, 300, 1, 0, nullptr);
  uiSimpleFaceAttachName(face, 0, 0, 1, false);
  WndObject* first = uiSimpleFacePlate(face);
  uiSimpleFaceAttachName(face, 0, 0, 1, true);
  WndObject* second = uiSimpleFacePlate(face);
  ASSERT_NE(second, nullptr);
  // The old plate must still occupy its place when the new one is made, or both could share an
  // address. It is gone after the next frame.
  EXPECT_NE(first, second);
  frame();
  EXPECT_FALSE(wndIsAlive(first));
  EXPECT_TRUE(wndIsAlive(second));

  // None of these calls may crash on a null window, and closing one returns null as usual.
  uiSimpleFaceSetChara(nullptr, &who);
  uiSimpleFaceAttachName(nullptr, 0, 0, 1, false);
  EXPECT_EQ(uiSimpleFaceWindowClose(nullptr), nullptr);
}

}  // namespace
