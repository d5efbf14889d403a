// The settings screen driven frame by frame on the null display, the null input backend and a store
// of its own: leaving untouched writes nothing, discarding puts back what the player heard and saw,
// defaults can be thrown away, the language notice, the greyed window sizes, and the key capture's
// duplicate question.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "../../ui/UiFixture.h"
#include "../../ui/sprite/SpriteRecorder.h"
#include "FakeDb.h"
#include "FakeInputHost.h"
#include "FakePad.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "database/state/DbSettings.h"
#include "database/tables/DbTableDefs.h"
#include "game/menu/Config.h"
#include "game/menu/KeyAssign.h"
#include "middleware/sound/MmCore.h"
#include "platform/display/NullDisplay.h"
#include "platform/input/NullInput.h"
#include "platform/store/Store.h"
#include "runtime/memory/LibKelt.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/settings/Settings.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/window/LibWin.h"
#include "sources/ctrl/Controller/Ctrl.h"
#include "sources/ctrl/Controller/CtrlBindings.h"
#include "sources/ctrl/MouseState.h"
#include "sources/ctrl/PadSample.h"
#include "game/core/GameWindowHooks.h"
#include "ui/common/UiAnswerCheck.h"
#include "ui/common/UiCommon.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndRes.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"

namespace {

namespace pi = platform::input;

void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

CtrlBindingSet* controllerSet() {
  for (int32_t i = 0; i < ctrlBindingSets().count; ++i) {
    if (ctrlBindingSets().At(i)->device->kind == kCtrlKindController) return ctrlBindingSets().At(i);
  }
  return nullptr;
}

constexpr char kIni[] =
    "; written by hand\n"
    "[SYSTEM]\n"
    "LanguageText = 1\n"
    "LastVoice = 1\n"
    "Mystery = keep me\n"
    "[GRAPHICS]\n"
    "FullScreen = 0\n"
    "Width = 1280\n"
    "Height = 720\n";

// The sprite recorder tells UI sprites (quads) from icons (sprite records) by number.
class ConfigScreen : public spritetest::SpriteRecorderTest {
 protected:
  void SetUp() override {
    SpriteRecorderTest::SetUp();
    ASSERT_EQ(mlMemory::Setup(4u << 20, 256, 8u << 20, 256), 0);
    ASSERT_TRUE(mmCoreInit(mlMemory::GetInterfaceAllocator(), mlMemory::GetResourceAllocator(), nullptr));
    platform::store::storeSetFolder(store_.path());
    ASSERT_TRUE(platform::store::storeOpen());
    writeFile(store_.file("VelquinVS.ini"), kIni);
    iniDropCache();
    configTextLanguageForget();
    platform::display::setNullDisplayConfig({});
    platform::display::VideoOptions o;
    o.backend = platform::display::Backend::Null;
    libWinSetVideoOptions(o);
    libWinSetAppParams(nullptr, L"", 10, 101, L"Quorvale");
    ASSERT_TRUE(libWinGraphicsInit(1280.0f, 720.0f, 1280.0f, 720.0f));
    windows_ = std::make_unique<uitest::WindowSystem>(false);
    ASSERT_TRUE(windows_->ok());
    db_ = std::make_unique<qvtest::FakeDb>();
    // Three-byte characters, so a cut value text shows whether it splits one; and a question whose
    // format asks for more than the input's name.
    db_->string(kDbStrMenu, 308, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e");
    db_->string(kDbStrMenu, 484, "Press the new input.");
    db_->string(kDbStrMenu, 485, "%s is bound to %s");
    ASSERT_TRUE(db_->bind());
    dbResetSettings();
    input_ = std::make_unique<qvtest::FakeInputHost>();
    pi::nullInputAttach(controller_);
    ctrlInit();
    ASSERT_TRUE(padInit(0, 32));
    frameRateSetSource([] { return 60.0f; });
    wndSetDefaultInput(gameCoreWindowPadCallback);
    before_ = readFile(store_.file("VelquinVS.ini"));
  }
  void TearDown() override {
    if (frame_ != nullptr) frame_ = ConfigClose(frame_);
    frameRateSetSource(nullptr);
    wndSetDefaultInput(nullptr);
    padTerm();
    input_.reset();
    db_.reset();
    windows_.reset();
    libWinGraphicsExit();
    libWinSetVideoOptions({});
    platform::store::storeClose();
    platform::store::storeSetFolder("");
    iniDropCache();
    configTextLanguageForget();
    mmCoreTerm();
    mlMemory::Release();
    SpriteRecorderTest::TearDown();
  }

  void open() {
    frame_ = Config(MenuFrameSet{});
    ASSERT_NE(frame_, nullptr);
    tick();
    tick();
  }
  // One frame of the screen as its caller drives it; false once it has finished.
  bool tick(uint32_t buttons = 0) {
    pad_.setButtons(buttons);
    padUpdateAll(60.0f, 0);
    ctrlUpdateDevices();
    const bool running = ConfigIsOpen(frame_);
    wndTickAll();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
    return running;
  }
  bool press(uint32_t buttons) {
    const bool a = tick(buttons);
    const bool b = tick();
    return a && b;
  }
  // Lets a dialog build, then moves its cursor up n times and decides.
  bool answer(int ups) {
    for (int i = 0; i < 5; ++i) tick();
    for (int i = 0; i < ups; ++i) press(kPadUp);
    return press(padDecideMask);
  }
  bool runsOn() {
    for (int i = 0; i < 5; ++i) {
      if (!tick()) return false;
    }
    return true;
  }
  ConfigData* data() { return configGetData(frame_); }
  // A question's text starts inside its message window, where the player reads it.
  static void expectQuestionTextShown(WndObject* dialog) {
    const auto* q = static_cast<const AnswerCheckData*>(uiCommonData(dialog));
    ASSERT_NE(q, nullptr);
    ASSERT_NE(q->messageWindow, nullptr);
    float w = 0.0f, h = 0.0f;
    wndGetSize(q->messageWindow, &w, &h);
    EXPECT_GE(q->messageWindow->head.x, 0.0f);
    EXPECT_LT(q->messageWindow->head.x, w);
    EXPECT_GE(q->messageWindow->head.y, 0.0f);
    EXPECT_LT(q->messageWindow->head.y, h);
  }

  qvtest::TempDir store_;
  std::unique_ptr<uitest::WindowSystem> windows_;
  std::unique_ptr<qvtest::FakeDb> db_;
  std::unique_ptr<qvtest::FakeInputHost> input_;
  pi::DeviceDesc controller_ = pi::nullInputController("Pad", 31);
  qvtest::FakePad pad_;
  WndObject* frame_ = nullptr;
  std::string before_;
};

TEST_F(ConfigScreen, CancelRightAfterOpeningLeavesAtOnceAndWritesNothing) {
  qvtest::LogCapture log;
  open();
  press(padCancelMask);
  EXPECT_FALSE(runsOn());
  EXPECT_FALSE(log.contains("asking whether to store"));
  frame_ = ConfigClose(frame_);
  EXPECT_EQ(readFile(store_.file("VelquinVS.ini")), before_);
}

TEST_F(ConfigScreen, DiscardingAVolumePutsItBackInTheSoundLayerToo) {
  dbSetConfigBgmVolume(40);
  dbApplySettings();
  open();
  press(kPadRight);
  press(kPadRight);
  EXPECT_EQ(data()->rows[0].value, 42);
  EXPECT_FLOAT_EQ(mmGetBgmVolume(), 0.42f);  // heard while editing
  press(padCancelMask);
  for (int i = 0; i < 5; ++i) tick();
  ASSERT_NE(data()->dialog, nullptr);
  expectQuestionTextShown(data()->dialog);
  EXPECT_FALSE(answer(1));  // the second choice: discard
  EXPECT_EQ(dbGetConfigBgmVolume(), 40);
  EXPECT_FLOAT_EQ(mmGetBgmVolume(), 0.40f);
}

TEST_F(ConfigScreen, DefaultsThenDiscardRestoresRowsDisplayAndBindings) {
  dbSetConfigSeVolume(12);
  dbSetConfigTextSpeed(3);
  ASSERT_TRUE(libWinChangeDisplayMode(2));
  float w = 0, h = 0;
  ASSERT_TRUE(libWinGetWindowSize(2, &w, &h, false));
  libWinSetWindowSize(w, h, true);
  CtrlBindingSet* padSet = controllerSet();
  ASSERT_NE(padSet, nullptr);
  ctrlSelectSet(padSet);
  ctrlInputSetBinding(*padSet->inputs.At(4), 0, kCtrlTypeButton, 9);

  open();
  int32_t rowsBefore[kConfigRows];
  for (int32_t r = 0; r < kConfigRows; ++r) rowsBefore[r] = data()->rows[r].value;
  press(kPadUp);  // onto the defaults button
  press(padDecideMask);
  for (int i = 0; i < 5; ++i) tick();
  ASSERT_NE(data()->dialog, nullptr);
  expectQuestionTextShown(data()->dialog);
  ASSERT_TRUE(answer(1));  // "restore defaults"
  EXPECT_EQ(data()->rows[1].value, 50);
  EXPECT_EQ(libWinGetFullScreenMode(), 0);
  EXPECT_EQ(padSet->inputs.At(4)->bindings.records[0].code, 0);
  EXPECT_TRUE(configIsChanged(data()));

  press(padCancelMask);
  EXPECT_FALSE(answer(1));
  EXPECT_EQ(dbGetConfigSeVolume(), 12);
  EXPECT_EQ(dbGetConfigTextSpeed(), 3);
  EXPECT_EQ(libWinGetFullScreenMode(), 2);
  EXPECT_EQ(libWinNearestWindowSize(libWinGetConfigWidth(), libWinGetConfigHeight()), rowsBefore[13]);
  EXPECT_EQ(padSet->inputs.At(4)->bindings.records[0], (KeyBinding{kCtrlTypeButton, 9}));
}

TEST_F(ConfigScreen, StoringANewTextLanguageShowsTheNoticeAndTheSameLanguageNone) {
  struct Case {
    bool changeLanguage;
    const wchar_t* stored;
  };
  for (const Case& c : {Case{false, L"1"}, Case{true, L"0"}}) {
    SCOPED_TRACE(c.changeLanguage);
    qvtest::LogCapture log;
    open();
    // Row 5 is the text language (English first); otherwise only the music volume changes.
    if (c.changeLanguage) {
      for (int i = 0; i < 5; ++i) press(kPadDown);
    }
    press(kPadRight);
    press(padCancelMask);
    const bool running = answer(2);  // the first choice: store
    EXPECT_EQ(log.contains("the text language changes"), c.changeLanguage);
    if (c.changeLanguage) {
      EXPECT_TRUE(running);
      for (int i = 0; i < 5; ++i) tick();
      ASSERT_NE(data()->notice, nullptr);
      expectQuestionTextShown(data()->notice);
      EXPECT_FALSE(answer(0));  // the notice's only choice
    } else {
      EXPECT_FALSE(running && runsOn());
    }
    wchar_t text[8] = {};
    iniGetConfigString(L"SYSTEM", L"LanguageText", L"", text, 8);
    EXPECT_STREQ(text, c.stored);
    frame_ = ConfigClose(frame_);
  }
}

TEST_F(ConfigScreen, AnUnusableWindowSizeShowsGreyAndIsStoredAsTheLargestUsable) {
  open();
  const int32_t usable = libWinGetWindowSizeCount();
  ASSERT_GT(usable, 0);
  ASSERT_LT(usable, kConfigWindowSizes);
  ASSERT_TRUE(configSetRowValue(data(), kConfigRowWindowSize, kConfigWindowSizes - 1));
  char text[kConfigValueTextSize];
  configRowValueText(data(), kConfigRowWindowSize, text, sizeof text);
  EXPECT_NE(std::strstr(text, "#FontColor[12]3840x2160"), nullptr) << text;
  configApply(data());
  float w = 0, h = 0;
  ASSERT_TRUE(libWinGetWindowSize(usable - 1, &w, &h, true));
  EXPECT_EQ(iniGetConfigNumber(L"GRAPHICS", L"Width", L"0"), static_cast<long>(w));
  // The hand-written lines keep their bytes.
  const std::string after = readFile(store_.file("VelquinVS.ini"));
  EXPECT_NE(after.find("; written by hand\n"), std::string::npos);
  EXPECT_NE(after.find("Mystery = keep me\n"), std::string::npos);
}

TEST_F(ConfigScreen, ADuplicateKeyAsksFirstAndTheSecondAnswerChangesNothing) {
  qvtest::LogCapture log;
  CtrlBindingSet* padSet = controllerSet();
  ASSERT_NE(padSet, nullptr);
  ctrlSelectSet(padSet);
  open();
  for (int i = 0; i < 4; ++i) press(kPadR);  // the key tab
  press(padDecideMask);                       // key row 16: the left stick's up
  ASSERT_NE(data()->keyAssign, nullptr);
  const KeyBinding before = padSet->inputs.At(12)->bindings.records[0];
  for (int i = 0; i < 40 && !log.contains("waiting"); ++i) tick();
  for (int i = 0; i < 30; ++i) tick();
  // Button 1 is cancel's: already bound.
  pi::nullInputSetButton(controller_.instance, 1, true);
  for (int i = 0; i < 5 && data()->dialog == nullptr; ++i) tick();
  pi::nullInputSetButton(controller_.instance, 1, false);
  ASSERT_NE(data()->dialog, nullptr);
  EXPECT_TRUE(log.contains("is bound already"));
  // The question's format asks for two names: the input's name is shown alone.
  const auto* question = static_cast<const AnswerCheckData*>(uiCommonData(data()->dialog));
  ASSERT_NE(question, nullptr);
  char name[128];
  keyAssignInputName(name, sizeof name);
  EXPECT_STREQ(question->text, name);
  for (int i = 0; i < 5; ++i) tick();
  expectQuestionTextShown(data()->dialog);
  ASSERT_NE(data()->keyAssign, nullptr);
  const char* prompt = data()->keyAssign->head.text;
  EXPECT_STREQ(prompt != nullptr ? prompt : "", "") << "the prompt's words under the question show through it";
  for (int i = 0; i < 5; ++i) tick();
  press(kPadDown);  // the second answer
  press(padDecideMask);
  EXPECT_EQ(data()->dialog, nullptr);
  EXPECT_EQ(padSet->inputs.At(12)->bindings.records[0], before);
}

// One of the three columns of the list by its window name.
WndObject* configColumn(const char* name) {
  for (int32_t i = 0; i < wndCountWindows(); ++i) {
    WndObject* w = wndGetWindowAt(i);
    if (std::strcmp(wndGetName(w), name) == 0) return w;
  }
  return nullptr;
}

TEST_F(ConfigScreen, TheVolumeAndArrowRowsDrawIconsNotTheSpritesOfTheSameNumbers) {
  for (int32_t n : {298, 299, 352, 353})
    *wndResIconRec(n) = WndIconRes{fakeTexture(32, 32), static_cast<float>(n), 0.0f, static_cast<float>(n) + 0.5f, 1.0f, 16.0f, 16.0f, {}};
  const auto count = [&](int32_t n, bool icon) {
    int32_t c = 0;
    for (const spritetest::Drawn& d : drawn()) c += d.isSprite == icon && d.slot() == n ? 1 : 0;
    return c;
  };
  // The list columns' frame (type 5) with the game's borders, so their client area lies inside.
  ASSERT_TRUE(wndResSetFrameMargins(1, 16.0f, 10.0f, 16.0f, 10.0f));
  open();
  drawn().clear();
  tick();
  EXPECT_EQ(count(298, true), 4) << "the four volume rows";
  EXPECT_EQ(count(299, true), 4);
  EXPECT_EQ(count(298, false) + count(299, false), 0);
  // Each row's icons start where its text starts, a few pixels into the row, not half a row lower
  // where a 32-pixel icon would reach into the next row.
  WndObject* values = configColumn("UiConfigListContent");
  ASSERT_NE(values, nullptr);
  const float rowsTop = wndGetClientY(values), rowHeight = static_cast<float>(values->list.rowHeight);
  ASSERT_GT(rowHeight, 20.0f);
  std::vector<float> tops;
  for (const spritetest::Drawn& d : drawn())
    if (d.isSprite && d.slot() == 298) tops.push_back(d.y);
  std::sort(tops.begin(), tops.end());
  for (size_t i = 0; i < tops.size(); ++i) {
    const float intoRow = tops[i] - (rowsTop + rowHeight * static_cast<float>(i));
    EXPECT_GE(intoRow, -4.0f) << "row " << i;
    EXPECT_LE(intoRow, 6.0f) << "row " << i;
  }
  // Tab 3: the window size row shows its arrows by its value.
  press(kPadR);
  press(kPadR);
  ASSERT_EQ(data()->tab, 3);
  ASSERT_TRUE(configSetRowValue(data(), kConfigRowWindowSize, 1));
  drawn().clear();
  tick();
  EXPECT_EQ(count(353, true), 1) << "left arrow above 0";
  EXPECT_EQ(count(352, true), 1) << "right arrow below the last size";
  EXPECT_EQ(count(352, false) + count(353, false), 0);
  for (int32_t n : {298, 299, 352, 353}) *wndResIconRec(n) = WndIconRes{};
  wndResSetFrameMargins(1, 0.0f, 0.0f, 0.0f, 0.0f);
}

// Only the focused column shows the cursor's bar (the list pass draws none for a window without a
// cursor position): the row names at first, the defaults button once the cursor moves onto it, and the
// row names again when it comes back.
TEST_F(ConfigScreen, OnlyTheFocusedColumnShowsTheCursorBar) {
  open();
  WndObject* names = configColumn("UiConfigListSelect");
  WndObject* defaults = configColumn("UiConfigListDefault");
  ASSERT_NE(names, nullptr);
  ASSERT_NE(defaults, nullptr);
  const auto barOn = [](const WndObject* w) { return (w->style & kWndStyleNoCursorPos) == 0; };
  EXPECT_TRUE(barOn(names));
  EXPECT_FALSE(barOn(defaults));
  press(kPadUp);  // onto the defaults button
  EXPECT_FALSE(barOn(names));
  EXPECT_TRUE(barOn(defaults));
  press(kPadDown);
  EXPECT_TRUE(barOn(names));
  EXPECT_FALSE(barOn(defaults));
}

TEST_F(ConfigScreen, AClickOnARowNameMovesTheCursorAndOnTheDefaultsButtonAsks) {
  open();
  WndObject* names = configColumn("UiConfigListSelect");
  WndObject* defaults = configColumn("UiConfigListDefault");
  ASSERT_NE(names, nullptr);
  ASSERT_NE(defaults, nullptr);
  MouseState& m = mouseState();
  const auto click = [&](float x, float y) {
    m.x = x;
    m.y = y;
    m.moved = 0;
    m.click[kMouseButtonLeft] = 1;
    m.down[kMouseButtonLeft] = 1;
    tick();
    m.click[kMouseButtonLeft] = 0;
    m.down[kMouseButtonLeft] = 0;
    tick();
  };
  WndRect r{};
  ASSERT_TRUE(wndGetClientRect(names, &r));
  const float row = static_cast<float>(wndListGetRowHeight(names));
  click(r.x0 + 40.0f, r.y0 + row * 2.5f);
  EXPECT_EQ(wndListGetIndex(names), 2) << "the third row name";
  EXPECT_EQ(data()->dialogKind, 0) << "a volume row opens nothing";
  ASSERT_TRUE(wndGetClientRect(defaults, &r));
  click((r.x0 + r.x1) / 2.0f, (r.y0 + r.y1) / 2.0f);
  EXPECT_EQ(data()->dialogKind, 2) << "the defaults question";
  EXPECT_TRUE(answer(0)) << "no keeps the screen";
  EXPECT_EQ(data()->dialogKind, 0);
  // With the defaults button in focus a click on a row name brings the cursor back there.
  ASSERT_TRUE(wndGetClientRect(names, &r));
  click(r.x0 + 40.0f, r.y0 + row * 1.5f);
  EXPECT_EQ(wndListGetIndex(names), 1);
  EXPECT_EQ(wndGetValue(configColumn("UiConfigList")), 1) << "row 1 is the selected row";
  m = MouseState{};
}

TEST_F(ConfigScreen, TheMouseClicksAnOptionAndDragsASlider) {
  open();
  WndObject* content = nullptr;
  for (int32_t i = 0; i < wndCountWindows(); ++i) {
    WndObject* w = wndGetWindowAt(i);
    if (std::strcmp(wndGetName(w), "UiConfigListContent") == 0) content = w;
  }
  ASSERT_NE(content, nullptr);
  WndRect r{};
  ASSERT_TRUE(wndGetClientRect(content, &r));
  const float row = static_cast<float>(wndListGetRowHeight(content));
  // The pad fake leaves the mouse record to the test.
  MouseState& m = mouseState();
  const auto pointAt = [&](int index, float across) {
    m.x = r.x0 + across * (r.x1 - r.x0);
    m.y = r.y0 + row * (static_cast<float>(index) + 0.5f);
  };
  const auto button = [&](bool down, bool click) {
    m.down[kMouseButtonLeft] = down ? 1 : 0;
    m.click[kMouseButtonLeft] = click ? 1 : 0;
  };
  // The voice language: a click on the right half picks the second option.
  pointAt(4, 0.9f);
  tick();
  EXPECT_EQ(data()->rows[4].value, 0) << "moving the pointer alone changes nothing";
  button(true, true);
  tick();
  button(false, false);
  tick();
  EXPECT_EQ(data()->rows[4].value, 1);
  // The music slider follows the held button: a third across is near its left end.
  button(true, true);
  pointAt(0, 0.33f);
  tick();
  button(true, false);
  pointAt(0, 0.34f);
  tick();
  button(false, false);
  tick();
  EXPECT_LE(data()->rows[0].value, 5);
  EXPECT_NEAR(mmGetBgmVolume(), static_cast<float>(data()->rows[0].value) * 0.01f, 1e-4);
  m = MouseState{};
}

// A tab with more rows than the list shows scrolls its row names, and each value stays beside its
// own name: the sound tab's ninth row and the key tab's rows further down.
TEST_F(ConfigScreen, TheValuesScrollWithTheRowNames) {
  open();
  WndObject* names = configColumn("UiConfigListSelect");
  WndObject* values = configColumn("UiConfigListContent");
  ASSERT_NE(names, nullptr);
  ASSERT_NE(values, nullptr);
  const auto shownRows = [](WndObject* w) {
    std::vector<intptr_t> rows;
    wndForEachVisibleRow(
        w,
        [](const WndRowDraw& r, void* user) {
          static_cast<std::vector<intptr_t>*>(user)->push_back(reinterpret_cast<intptr_t>(r.line->user));
        },
        &rows);
    return rows;
  };
  struct Case {
    int tabPresses, downs;
    intptr_t lastShown;
  };
  for (const Case& c : {Case{0, 8, 8}, Case{4, 13, 29}}) {
    for (int i = 0; i < c.tabPresses; ++i) press(kPadR);
    names = configColumn("UiConfigListSelect");
    values = configColumn("UiConfigListContent");
    for (int i = 0; i < c.downs; ++i) press(kPadDown);
    const std::vector<intptr_t> shown = shownRows(names);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), c.lastShown) << "the names scrolled to the cursor";
    EXPECT_EQ(shownRows(values), shown) << "tab " << data()->tab << ": the values beside their names";
  }
}

TEST_F(ConfigScreen, ACutValueTextNeverSplitsACharacter) {
  open();
  for (size_t size : {size_t{29}, size_t{30}, size_t{31}, size_t{40}}) {
    char text[kConfigValueTextSize];
    std::memset(text, 'x', sizeof text);
    configRowValueText(data(), 4, text, size);
    const size_t n = std::strlen(text);
    ASSERT_LT(n, size);
    // The text ends on a character boundary: its last lead byte has all its continuation bytes.
    size_t i = n;
    while (i > 0 && (static_cast<unsigned char>(text[i - 1]) & 0xC0) == 0x80) --i;
    if (i > 0 && (static_cast<unsigned char>(text[i - 1]) & 0x80) != 0) {
      EXPECT_EQ(n - i, 2u) << "size " << size;
    }
  }
}

TEST_F(ConfigScreen, ALongDeviceNameIsShortenedToFitItsRow) {
  const std::string name(60, 'W');
  pi::nullInputAttach(pi::nullInputController(name, 41));
  ctrlInit();
  open();
  int32_t index = -1;
  for (int32_t i = 0; i < keyAssignDeviceCount(); ++i) {
    if (name == keyAssignDeviceName(i)) index = i;
  }
  ASSERT_GE(index, 0);
  data()->rows[kConfigRowDevice].value = index;
  char text[kConfigValueTextSize];
  configRowValueText(data(), kConfigRowDevice, text, sizeof text);
  const std::string shown(text);
  EXPECT_NE(shown.find("WWW..."), std::string::npos) << shown;
  EXPECT_EQ(shown.find(name), std::string::npos) << shown;
}

TEST_F(ConfigScreen, ADisplayWithoutUsableSizesKeepsTheWindowAsItIs) {
  libWinGraphicsExit();
  platform::display::NullDisplayConfig small;
  small.desktop = {600, 300, 60, 32};
  small.modes = {{600, 300, 60, 32}};
  platform::display::setNullDisplayConfig(small);
  ASSERT_TRUE(libWinGraphicsInit(600.0f, 300.0f, 600.0f, 300.0f));
  ASSERT_EQ(libWinGetWindowSizeCount(), 0);
  const float width = libWinGetConfigWidth();
  open();
  EXPECT_EQ(data()->rows[kConfigRowWindowSize].value, 0);
  configApply(data());
  EXPECT_EQ(libWinGetConfigWidth(), width);
}

}  // namespace
