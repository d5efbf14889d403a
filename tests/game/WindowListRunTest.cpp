// End to end: the engine's own start-up, frame loop and shutdown, headless, with the scripted pad
// that `quorvale --input` plays. A list window takes the game's pad input every frame; the script
// presses down three times and up once, and the last presented picture shows the cursor bar on
// the third row.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "TempDir.h"
#include "game/core/GameWindowTask.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/device/GraphicsSteps.h"
#include "graphics/prim/PrimSteps.h"
#include "platform/display/Picture.h"
#include "platform/display/Screenshot.h"
#include "runtime/pad/Pad.h"
#include "runtime/system/AppStart.h"
#include "runtime/system/System.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/window/LibWin.h"
#include "sources/ctrl/Controller/Ctrl.h"
#include "sources/ctrl/Controller/CtrlScript.h"
#include "sources/kernel/Kernel.h"
#include "ui/core/WindowSteps.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

constexpr uint64_t kFrames = 40;
constexpr int32_t kItems = 10;
constexpr float kListX = 200.0f, kListY = 100.0f, kListW = 400.0f;
constexpr float kBorder = 8.0f;  // frame type 2
constexpr float kRow = 26.0f;    // cell 24 + 2
constexpr int32_t kRows = 5;
constexpr int32_t kOwnerPriority = -500;  // after the window tick, before the update

struct ListRun {
  WndObject* list = nullptr;
  WndTextLine lines[kItems];
  platform::display::Picture picture;
  bool captured = false;
  int32_t selected = -1;
  int32_t inputFrames = 0;
};

ListRun& run() {
  static ListRun r;
  return r;
}

bool padStart(const EngineConfig& c) { return padInit(c.padMode, c.padDeadZone); }
bool padFrame(const EngineConfig&) {
  padUpdateAll(sysGetFrameRate(), 0);
  return true;
}
bool padStop(const EngineConfig&) {
  padTerm();
  return true;
}

// The owner of the list takes its input once a frame, between the game's window tick and update, as
// a screen's task does.
int ownerTask(PruvTaskManager*, int type, PruvTask*) {
  if (type < kPruvTaskRun) return 0;
  ListRun& r = run();
  wndInput(r.list, nullptr);
  if (wndIsInputTaken(r.list)) ++r.inputFrames;
  r.selected = wndListGetIndex(r.list);
  return 0;
}

bool gameStart(const EngineConfig&) {
  ListRun& r = run();
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "list";
  desc.style = kWndStyleList;
  desc.frameType = 2;
  desc.x = kListX;
  desc.y = kListY;
  desc.w = kListW;
  desc.h = 2.0f * kBorder + kRow * kRows;
  r.list = wndCreate(&desc);
  if (r.list == nullptr) return false;
  wndSetFont(r.list, 0, 24, 24);
  wndSetFrameColour(r.list, 0.0f, 0.0f, 0.5f, 1.0f);
  for (WndTextLine& line : r.lines) wndAddLineText(r.list, &line, "", 0, nullptr);
  PruvTaskManager* manager = gtfGetManager();
  return manager != nullptr &&
         manager->CreateTask(gtfWork(), 0, "ListOwner", 1, kOwnerPriority, ownerTask, nullptr) != nullptr;
}

bool capture(const EngineConfig&) {
  if (libWinGetFrameCount() + 1 < kFrames) return true;
  run().captured = platform::display::readBackBuffer(libWinGetWindow(), run().picture);
  return run().captured;
}

// Mean colour of a box of the picture given in layout pixels (960 x 544 stretched over the window).
struct Rgb {
  double r, g, b;
};
Rgb meanAt(const platform::display::Picture& p, float x0, float y0, float x1, float y1) {
  const double sx = p.width / 960.0, sy = p.height / 544.0;
  Rgb sum{0, 0, 0};
  int n = 0;
  for (int y = static_cast<int>(y0 * sy); y < static_cast<int>(y1 * sy); ++y) {
    for (int x = static_cast<int>(x0 * sx); x < static_cast<int>(x1 * sx); ++x) {
      const uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
      sum.r += px[0];
      sum.g += px[1];
      sum.b += px[2];
      ++n;
    }
  }
  return n > 0 ? Rgb{sum.r / n, sum.g / n, sum.b / n} : sum;
}

TEST(ProgramWindowList, ScriptedButtonsMoveTheListCursorOnThePresentedPicture) {
  qvtest::TempDir dir;
  const std::string script = dir.file("input.txt");
  // Separate presses once the list is open: down three times, then up once.
  std::ofstream(script) << "# down, down, down, up\n14 Down\n18 Down\n22 Down\n26 Up\n";
  ASSERT_TRUE(ctrlLoadScript(script.c_str()));

  sysSetStep(SysStep::PadInit, padStart);
  sysSetStep(SysStep::PadUpdate, padFrame);
  sysSetStep(SysStep::PadTerm, padStop);
  appKernelHooks().inputTerm = ctrlTerm;
  graphicsRegisterSteps();
  primRegisterSteps();
  windowRegisterSteps();
  sysSetStep(SysStep::GameStart, gameStart);
  gameWindowRegisterSteps();  // the game's window tasks come up first and run the passes
  sysSetStep(SysStep::FrameCapture, capture);

  AppOptions options;
  options.storeFolder = dir.file("store");
  options.frames = kFrames;
  const int status = AppStart(options);
  ctrlUnloadScript();  // later tests in this process read their own devices
  ASSERT_EQ(status, kAppExitOk);

  const ListRun& r = run();
  EXPECT_EQ(r.selected, 2);
  EXPECT_GT(r.inputFrames, 10);
  ASSERT_TRUE(r.captured);
  ASSERT_GT(r.picture.width, 0);

  // Each row's middle: the cursor bar's grey-blue on row 2, the frame's dark blue on the others.
  const float cx0 = kListX + kBorder + 20.0f, cx1 = kListX + kListW - kBorder - 20.0f;
  for (int32_t row = 0; row < kRows; ++row) {
    SCOPED_TRACE(row);
    const float top = kListY + kBorder + kRow * static_cast<float>(row);
    const Rgb c = meanAt(r.picture, cx0, top + 6.0f, cx1, top + kRow - 6.0f);
    if (row == 2) {
      EXPECT_NEAR(c.r, 64.0, 4.0);
      EXPECT_NEAR(c.g, 72.0, 4.0);
      EXPECT_NEAR(c.b, 82.0, 4.0);
    } else {
      EXPECT_NEAR(c.r, 0.0, 4.0);
      EXPECT_NEAR(c.b, 128.0, 4.0);
    }
  }
}

}  // namespace
