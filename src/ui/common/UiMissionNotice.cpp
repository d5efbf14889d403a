/*
 * Puts a notice window behind the three progress hooks that open, poll and close it. The text and
 * the running time are kept by the mission database: the window asks it for its markup when
 * composing, and hands it the frame rate on each input message. The window closes when the
 * database says the time is up or when the close hook is called, and reports its unlinking back.
 */
#include "ui/common/UiMissionNotice.h"

#include <cstdint>

#include "database/state/DbMissions.h"
#include "database/state/DbProgress.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"

namespace {

constexpr uint32_t kNoticeStyle = 4456672;
constexpr int32_t kNoticeFrame = 5;
constexpr int32_t kNoticeTextColour = 7;
constexpr int32_t kNoticeSound = 25;
constexpr int32_t kFontWidth = 18;
constexpr int32_t kFontHeight = 22;

int32_t noticeProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  switch (msg) {
    case kWndMsgCreated:
      wndSetKerning(win, true);
      wndSetEdging(win, true);
      wndSetTextClip(win, false);
      wndSetLetterInterval(win, 0);
      wndSetLetterFade(win, 1.0f);
      wndSetTextColour(win, kNoticeTextColour);
      wndSetValue(win, 0);
      wndSetFont(win, 0, kFontWidth, kFontHeight);
      wndPlaySystemSound(kNoticeSound);
      break;
    case kWndMsgComposeText:
      // The markup buffer is the window's text; composing it again needs no further rebuild.
      if (b != 0) dbMissionNoticeText(reinterpret_cast<char*>(b), kWndMarkupSize);
      break;
    case kWndMsgInput:
      // The time on screen advances only with input messages, so the window has to be polled to
      // close by itself.
      if (dbMissionNoticeFrame(frameRateGet())) wndClose(win);
      break;
    case kWndMsgUnlinked:
      dbMissionNoticeUnlinked();
      break;
    default:
      break;
  }
  return 0;
}

void* openNotice() {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "MissionClearAnnounce";
  desc.style = kNoticeStyle;
  desc.frameType = kNoticeFrame;
  desc.x = 480.0f;
  desc.y = 16.0f;
  desc.w = 0.0f;
  desc.h = 0.0f;
  desc.proc = noticeProc;
  desc.transProc = wndDefTransition;
  return wndCreate(&desc);
}

}  // namespace

void uiMissionNoticeRegister() {
  // The hooks in force are read first and written back whole, so the ones not set here keep their
  // values.
  DbProgressHooks hooks = dbProgressHooks();
  hooks.openNotice = openNotice;
  hooks.closeNotice = [](void* window) { wndClose(static_cast<WndObject*>(window)); };
  hooks.noticeInput = [](void* window) { wndInput(static_cast<WndObject*>(window), nullptr); };
  dbSetProgressHooks(hooks);
}
