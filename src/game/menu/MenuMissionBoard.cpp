#include "game/menu/MenuMissionBoard.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "anim2d/menu/UiMenuDetail.h"
#include "base/Log.h"
#include "database/core/DbCore.h"
#include "database/state/DbInventory.h"
#include "database/state/DbMissions.h"
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "ui/common/UiAnswerCheck.h"
#include "ui/common/UiBgWindow.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiMenuCommand.h"
#include "ui/common/UiMenuFrame.h"
#include "ui/common/UiMissionSortList.h"
#include "ui/common/UiText.h"
#include "ui/common/UiUnderExp.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

constexpr int32_t kMbVisibleRows = 12;
constexpr int32_t kMbRowText = 160;
constexpr float kMbRowPitch = 32.0f;
constexpr float kMbAuto = -9999.0f;
constexpr int32_t kMbClearedAchievement = 24;
constexpr uint32_t kMbInspectButton = 0x1000;
constexpr uint32_t kMbSortButton = 0x8;

int32_t g_mbSortType = 0;

enum MbFlow : int32_t { kMbMain = 0, kMbTakeFlow, kMbFinishFlow, kMbMessageFlow };

struct MissionBoardRow {
  WndTextLine line;
  const stMission* record;
  int32_t id;
  char text[kMbRowText];
};

struct MissionBoardData {
  int32_t mode;
  int32_t step;
  WndObject* frame;
  WndObject* owner;
  WndObject* menuFrame;
  WndObject* underExp;
  WndObject* keyGuide;
  WndObject* list;
  WndObject* detail;
  WndObject* rankWindow;
  WndObject* question;
  WndObject* message;
  int32_t messageKind;
  int32_t messageMission;
  int32_t flow;
  int32_t returnFlow;
  int32_t flowStep;
  bool finishReport;
  int32_t guide;
  int32_t rankBefore;
  int32_t current;
  int32_t detailId;
  int32_t rowCount;
  float rowOffsets[kMbVisibleRows];
  char messageText[kMissionBoardMessageSize];
  char detailText[kMissionBoardMessageSize];
  char rankText[kMissionBoardMessageSize];
  const stMission* missions[kMissionBoardMaxRows];
  MissionBoardRow rows[kMissionBoardMaxRows];
};

MissionBoardData* mbData(const WndObject* w) {
  return w != nullptr ? static_cast<MissionBoardData*>(wndGetUserData(w)) : nullptr;
}

const char* mbName(const stMission* m) {
  const char* n = m != nullptr ? dbRecordText(m, 0) : nullptr;
  return n != nullptr ? n : "";
}
const char* mbMenu(int32_t id) {
  const char* t = dbGetStrMenu(id);
  return t != nullptr ? t : "";
}
uint32_t mbTypeIcon(int32_t id) { return static_cast<uint32_t>(dbGetMissionCategoryText(id)); }

// Rows ----------------------------------------------------------------------------------------------------

int32_t mbNameColour(const MissionBoardData* d, int32_t id) {
  const int32_t active = dbGetActiveMission();
  if (d->mode == kMissionBoardView) return id == active ? 14 : 7;
  if (d->mode == kMissionBoardTake && active == 0) return 7;
  return id == active ? 14 : 12;
}

void mbRowText(const MissionBoardData* d, MissionBoardRow& r) {
  const uint32_t flags = dbGetMissionFlags(r.id);
  char status[48] = "";
  if ((flags & kMissionAchieved) != 0) {
    std::snprintf(status, sizeof status, "#FontPos[%d,@]#Icon[%u]", 374, 301u);
  } else if ((flags & (kMissionNew | kMissionViewed)) == kMissionNew) {
    std::snprintf(status, sizeof status, "#FontPos[%d,@]#Icon[%u]", 398, 296u);
  }
  char time[48] = "";
  const int32_t left = dbGetMissionTimeLeft(r.id);
  if (left > 1) {
    std::snprintf(time, sizeof time, "#FontPos[%d,@]#FontColor[%u]%2u", 434, 7u, static_cast<unsigned>(left));
  } else if (left == 1) {
    std::snprintf(time, sizeof time, "#FontPos[%d,@]#Icon[%u]", 428, 326u);
  }
  std::snprintf(r.text, sizeof r.text, "#Icon[%u]#FontColor[%u]%s%s%s", mbTypeIcon(r.id),
                static_cast<unsigned>(mbNameColour(d, r.id)), mbName(r.record), status, time);
}

int32_t mbListInnerProc(WndObject* w, uint32_t msg, int32_t, intptr_t b) {
  MissionBoardData* d = mbData(w);
  if (d == nullptr) return 0;
  if (msg == kWndMsgComposeText && b != 0) {
    const int32_t row = wndComposeRow();
    if (row < 1 || row > d->rowCount) return 0;
    const int32_t top = wndListGetSelection(w) - 1 - wndListGetIndex(w);
    const int32_t slot = row - 1 - (top > 0 ? top : 0);
    if (slot < 0 || slot >= kMbVisibleRows) return 0;
    char pos[64];
    wndSprintf(pos, "#FontPos[%d,%d]", 4, static_cast<int32_t>(d->rowOffsets[slot]));
    auto* markup = reinterpret_cast<char*>(b);
    uiAppendRaw(markup, kWndMarkupSize, pos);
    uiAppendText(markup, kWndMarkupSize, d->rows[row - 1].text);
  }
  if (msg == kWndMsgLayoutBegin) wndSetItemCount(w, d->rowCount);
  if (msg == kWndMsgTick) wndInvalidate(w);
  return 0;
}

void mbBuildRows(MissionBoardData* d, int32_t keepId) {
  const int32_t n = d->mode == kMissionBoardView ? dbListBoardMissions(d->missions, kMissionBoardMaxRows)
                                                 : dbListAvailableMissions(d->missions, kMissionBoardMaxRows);
  uiMissionListSort(menuMissionBoardSortType(), d->missions, n);
  if (d->list != nullptr) wndClearLines(d->list);
  d->rowCount = 0;
  int32_t keep = 0;
  for (int32_t i = 0; i < n && i < kMissionBoardMaxRows; ++i) {
    MissionBoardRow& r = d->rows[d->rowCount];
    r = MissionBoardRow{};
    r.record = d->missions[i];
    r.id = dbMissionGetId(r.record);
    mbRowText(d, r);
    if (r.id == keepId) keep = d->rowCount;
    ++d->rowCount;
  }
  if (d->list == nullptr) return;
  wndSetText(d->list, d->rowCount == 0 ? mbMenu(83) : "", d->rowCount == 0 ? 24.0f : 0.0f, d->rowCount == 0 ? 12.0f : 0.0f, nullptr);
  for (int32_t i = 0; i < d->rowCount; ++i) wndAddLine(d->list, &d->rows[i].line, 0.0f, 0.0f, "", 7, &d->rows[i]);
  wndSetItemCount(d->list, d->rowCount);
  wndListSetIndex(d->list, keep);
  if (d->rowCount == 0) wndHideCursor(d->list);
}

WndObject* mbListCreate(MissionBoardData* d) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "---";
  desc.frameType = 6;
  desc.style = 0x100012;
  desc.x = 22.0f;
  desc.y = 82.0f;
  desc.w = 500.0f;
  desc.h = kMbVisibleRows * kMbRowPitch + 41.0f;
  desc.proc = mbListInnerProc;
  desc.transProc = wndDefTransition;
  WndObject* list = wndCreate(&desc);
  if (list == nullptr) return nullptr;
  wndSetUserData(list, d);
  wndSetFont(list, 0, 18, 22);
  wndSetTextSpacing(list, 7.0f, 0.0f);
  wndSetTextColour(list, 7);
  wndSetEdging(list, true);
  wndSetNoCursorPos(list);
  wndShowCursor(list);
  wndSetMouseHeight(list, kMbRowPitch);
  for (int32_t i = 0; i < kMbVisibleRows; ++i) d->rowOffsets[i] = 16.0f + kMbRowPitch * static_cast<float>(i);
  wndListSetVisibleRows(list, kMbVisibleRows);
  wndListSetRowTable(list, d->rowOffsets, kMbVisibleRows);
  return list;
}

int32_t mbSelected(const MissionBoardData* d) {
  if (d->list == nullptr || d->rowCount <= 0) return 0;
  int32_t i = wndListGetSelection(d->list) - 1;
  if (i < 0) i = 0;
  return i < d->rowCount ? d->rows[i].id : 0;
}

// Detail pane -------------------------------------------------------------------------------------------

void mbSetDetail(MissionBoardData* d, int32_t id) {
  d->detailId = id;
  const stMission* m = dbSearchMission(id);
  if (m == nullptr) {
    d->detail = wndClose(d->detail);
    return;
  }
  dbMarkMissionViewed(id);
  if (d->detail == nullptr) {
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.name = "---";
    desc.frameType = 4;
    desc.x = 542.0f;
    desc.y = 68.0f;
    desc.w = 400.0f;
    desc.h = 440.0f;
    desc.transProc = wndDefTransition;
    d->detail = wndCreate(&desc);
    if (d->detail == nullptr) return;
    wndSetPlainText(d->detail);
    wndSetFont(d->detail, 0, 18, 22);
    wndSetTextColour(d->detail, 7);
  }
  const int32_t type = dbGetMissionCategoryText(id) - 328;
  const int32_t label = type >= 1 && type <= 4 ? 84 + type : 84;
  wndSnprintf(d->detailText, static_cast<int32_t>(sizeof d->detailText), "#FontPos[%d,%d]%s\n#FontPos[%d,%d]#Icon[%u]%s", 23, 17, mbName(m), 23, 50,
              mbTypeIcon(id), mbMenu(label));
  wndSetText(d->detail, d->detailText, 0.0f, 0.0f, nullptr);
}

// Messages ------------------------------------------------------------------------------------------------

void mbComposeMessage(MissionBoardData* d, int32_t kind, int32_t id) {
  static const int32_t kTexts[6][2] = {{89, 90}, {92, 93}, {94, 95}, {96, 97}, {98, 99}, {100, 101}};
  const stMission* m = dbSearchMission(id);
  if (kind < 0 || kind > 5) {
    d->messageText[0] = '\0';
    return;
  }
  wndSnprintf(d->messageText, static_cast<int32_t>(sizeof d->messageText), "%s#Icon[%u]%s%s", mbMenu(kTexts[kind][0]), mbTypeIcon(id), mbName(m),
              mbMenu(kTexts[kind][1]));
}

bool mbIsQuestion(int32_t kind) { return kind == 0 || kind == 1 || kind == 4; }

// Opens message `kind`; the flow continues in `back` once it closes. Refusals come with sound 6.
void mbOpenMessage(MissionBoardData* d, int32_t kind, int32_t id, int32_t back) {
  mbComposeMessage(d, kind, id);
  d->messageKind = kind;
  d->messageMission = id;
  d->returnFlow = back;
  d->flow = kMbMessageFlow;
  if (mbIsQuestion(kind)) {
    d->question = uiAnswerCheckWindowCreate(d->messageText, kMbAuto, kMbAuto, kMbAuto, kMbAuto, 0.0f, 0.0f);
    uiAnswerCheckWindowAddChoice(d->question, dbGetStrSystem(1), 1);
    uiAnswerCheckWindowAddChoice(d->question, dbGetStrSystem(2), 0);
    uiAnswerCheckWindowSetCursor(d->question, 1);
  } else {
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.name = "Message";
    desc.frameType = 5;
    desc.style = 0x1e0u | (kind == 2 || kind == 3 || kind == 5 ? 0x800000u : 0u);
    desc.x = wndScaleScreenW(0.5f);
    desc.y = wndScaleScreenH(0.5f);
    desc.transProc = wndDefTransition;
    d->message = wndCreate(&desc);
    if (d->message != nullptr) {
      wndSetPlainText(d->message);
      wndSetFont(d->message, 0, 18, 22);
      wndSetTextColour(d->message, 7);
      wndSetKerning(d->message, true);
      wndSetText(d->message, d->messageText, 0.0f, 0.0f, nullptr);
    }
    if (kind == 2 || kind == 3 || kind == 5) wndPlaySystemSound(6);
  }
  QV_LOG_INFO("mission board: message %d about mission %d", kind, id);
}

// 1 yes, 0 no or closed, -1 still open.
int32_t mbMessageResult(MissionBoardData* d) {
  const PadState* pad = padGet(0);
  if (d->question != nullptr) {
    if (!uiAnswerCheckWindowIsReady(d->question)) return -1;
    int32_t value = 0;
    if (padGetTrigger(pad, padCancelMask) != 0) {
      value = 0;
    } else if (!uiAnswerCheckWindowGetResult(d->question, &value)) {
      return -1;
    }
    d->question = uiAnswerCheckWindowClose(d->question);
    wndPlaySystemSound(value == 1 ? 0 : 2);
    return value == 1 ? 1 : 0;
  }
  if (d->message != nullptr) {
    if (padGetTrigger(pad, padDecideMask | padCancelMask) == 0) return -1;
    d->message = wndClose(d->message);
    wndPlaySystemSound(0);
  }
  return 0;
}

// Flows ---------------------------------------------------------------------------------------------------

void mbGuide(MissionBoardData* d, int32_t set) {
  if (set == d->guide) return;
  d->guide = set;
  ifKeyAssignClear(d->keyGuide);
  if (set >= 2) ifKeyAssignSetHelp(d->keyGuide, 0);
  ifKeyAssignSetHelp(d->keyGuide, 29);
  ifKeyAssignSetHelp(d->keyGuide, 5);
}

int32_t mbMainFlow(MissionBoardData* d) {
  const PadState* pad = padGet(0);
  switch (d->step) {
    case 0:
      if (menuMissionBoardSortType() == 0) menuMissionBoardSetSortType(1);
      d->list = mbListCreate(d);
      mbBuildRows(d, 0);
      d->current = mbSelected(d);
      if (d->current != 0) mbSetDetail(d, d->current);
      d->step = 1;
      break;
    case 1: {
      d->current = mbSelected(d);
      const int32_t id = d->current;
      const int32_t active = dbGetActiveMission();
      const bool decide = padGetTrigger(pad, padDecideMask) != 0 || uiMouseClickedCursorRow(d->list);
      if (padGetTrigger(pad, padCancelMask) != 0) {
        wndPlaySystemSound(2);
        d->step = 2;
        break;
      }
      if (decide && d->mode == kMissionBoardTake) {
        if (id != 0 && active == 0) {
          wndPlaySystemSound(0);
          d->flow = kMbTakeFlow;
          d->flowStep = 0;
        } else {
          wndPlaySystemSound(6);
        }
      } else if (decide && d->mode == kMissionBoardReport) {
        if (id != 0 && id == active) {
          if (dbCheckMissionGoal(id, -1) && dbIsMissionAchieved(id)) {
            wndPlaySystemSound(0);
            d->flow = kMbFinishFlow;
            d->finishReport = true;
            d->flowStep = 0;
          } else {
            mbOpenMessage(d, 5, id, kMbMain);
          }
        } else {
          wndPlaySystemSound(6);
        }
      } else if (decide && d->mode == kMissionBoardGiveUp) {
        if (id != 0 && id == active && dbSearchMission(id) != nullptr) {
          if (dbIsMissionAchieved(id)) {
            mbOpenMessage(d, 3, id, kMbMain);
          } else {
            wndPlaySystemSound(0);
            d->flow = kMbFinishFlow;
            d->finishReport = false;
            d->flowStep = 0;
          }
        } else {
          wndPlaySystemSound(6);
        }
      } else if (d->list != nullptr && padGetTrigger(pad, kMbInspectButton | kMbSortButton) == 0) {
        wndInput(d->list, wndGetDefaultInput());
      }
      mbGuide(d, d->mode == kMissionBoardView ? 1 : 2);
      const int32_t now = mbSelected(d);
      if (now != d->detailId && now != 0) mbSetDetail(d, now);
      break;
    }
    case 2:
      d->list = wndClose(d->list);
      d->step = 3;
      break;
    default:
      d->detail = wndClose(d->detail);
      QV_LOG_INFO("mission board: closed");
      return 1;
  }
  return 0;
}

void mbTakeFlow(MissionBoardData* d) {
  if (d->flowStep == 0) {
    d->flowStep = 1;
    mbOpenMessage(d, 0, d->current, kMbTakeFlow);
    return;
  }
  if (d->messageKind == 0 && d->flowStep == 2) {
    if (dbTakeMission(d->messageMission)) QV_LOG_INFO("mission board: took mission %d", d->messageMission);
    mbBuildRows(d, d->messageMission);
  }
  d->flow = kMbMain;
}

// Missions the report ran out of time (or the one given up) are marked failed one after another.
void mbMarkFailures(MissionBoardData* d, bool report) {
  int32_t marked = 0;
  if (report) {
    for (int32_t i = 0; i < d->rowCount; ++i) {
      const int32_t id = d->rows[i].id;
      if (dbIsMissionFailed(id) || dbGetMissionTimeLeft(id) != 0) continue;
      dbMarkMissionFailed(id);
      QV_LOG_INFO("mission board: mission %d ran out of time", id);
      ++marked;
    }
  } else if (dbMarkMissionFailed(d->messageMission)) {
    ++marked;
  }
  if (marked == 0) return;
  mbBuildRows(d, d->messageMission);
  const int32_t rank = dbGetBossPowerUpIndex();
  if (rank == d->rankBefore) return;
  const int32_t lo = rank < d->rankBefore ? rank : d->rankBefore;
  const int32_t hi = rank < d->rankBefore ? d->rankBefore : rank;
  wndSnprintf(d->rankText, static_cast<int32_t>(sizeof d->rankText), "%s", mbMenu(rank > d->rankBefore ? 110 : 111));
  for (int32_t n = lo; n < hi && n < lo + 10; ++n) {
    char line[64];
    wndSnprintf(line, static_cast<int32_t>(sizeof line), "\n#Icon[%u]%d", 0u, n + 1);
    uiAppendRaw(d->rankText, sizeof d->rankText, line);
  }
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "---";
  desc.frameType = 6;
  desc.x = 322.0f;
  desc.y = 250.0f - (static_cast<float>(hi - lo) * 32.0f + 40.0f) * 0.5f;
  desc.w = 316.0f;
  desc.h = static_cast<float>(hi - lo > 10 ? 10 : hi - lo) * 32.0f + 40.0f;
  desc.transProc = wndDefTransition;
  d->rankWindow = wndCreate(&desc);
  if (d->rankWindow != nullptr) {
    wndSetPlainText(d->rankWindow);
    wndSetTextSpacing(d->rankWindow, 7.0f, 0.0f);
    wndSetEdging(d->rankWindow, true);
    wndSetText(d->rankWindow, d->rankText, 4.0f, 0.0f, nullptr);
  }
  QV_LOG_INFO("mission board: rank %d -> %d", d->rankBefore, rank);
}

void mbFinishFlow(MissionBoardData* d) {
  const PadState* pad = padGet(0);
  switch (d->flowStep) {
    case 0:
      d->rankBefore = dbGetBossPowerUpIndex();
      d->flowStep = 1;
      mbOpenMessage(d, d->finishReport ? 4 : 1, d->current, kMbFinishFlow);
      break;
    case 2: {  // yes
      const int32_t id = d->messageMission;
      if (d->finishReport) {
        dbReportMission(id);
        if (dbCountReportedMissions() > 99) dbUnlockTrophy(kMbClearedAchievement);
        dbAddMissionCount(1);
        QV_LOG_INFO("mission board: reported mission %d", id);
      }
      mbMarkFailures(d, d->finishReport);
      d->flowStep = 4;
      break;
    }
    case 4:
      if (d->rankWindow != nullptr) {
        if (padGetTrigger(pad, padDecideMask | padCancelMask) == 0) break;
        d->rankWindow = wndClose(d->rankWindow);
        wndPlaySystemSound(0);
      }
      if (!d->finishReport) {
        dbCancelMission(d->messageMission);
        QV_LOG_INFO("mission board: gave up mission %d", d->messageMission);
      }
      mbBuildRows(d, d->messageMission);
      mbSetDetail(d, mbSelected(d));
      d->flow = kMbMain;
      break;
    default:  // no
      d->flow = kMbMain;
      break;
  }
}

void mbMessageFlow(MissionBoardData* d) {
  const int32_t result = mbMessageResult(d);
  if (result < 0) return;
  d->flow = d->returnFlow;
  // The flow that asked goes on at step 2 on yes, 3 on no.
  if (mbIsQuestion(d->messageKind)) d->flowStep = result == 1 ? 2 : 3;
}

int32_t mbStep(MissionBoardData* d) {
  switch (d->flow) {
    case kMbTakeFlow:
      mbTakeFlow(d);
      return 0;
    case kMbFinishFlow:
      mbFinishFlow(d);
      return 0;
    case kMbMessageFlow:
      mbMessageFlow(d);
      return 0;
    default:
      return mbMainFlow(d);
  }
}

int32_t mbFrameProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  MissionBoardData* d = mbData(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgInput:
      if (mbStep(d) != 0) wndSetFinished(win);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      dbClearViewedMissionMarks();
      if (d->list != nullptr) {
        wndClearLines(d->list);
        wndSetUserData(d->list, nullptr);
      }
      for (WndObject* w : {d->list, d->detail, d->rankWindow, d->message}) wndClose(w);
      uiAnswerCheckWindowClose(d->question);
      wndSetUserData(win, nullptr);
      mlMemory::FreeInterface(d);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

int32_t menuMissionBoardSortType() { return g_mbSortType == 0 ? 1 : g_mbSortType; }
void menuMissionBoardSetSortType(int32_t type) { g_mbSortType = type; }

WndObject* menuMissionBoardOpen(WndObject* owner, const MenuFrameSet& frames, int32_t mode) {
  if (mode < kMissionBoardView || mode > kMissionBoardGiveUp) mode = kMissionBoardView;
  auto* d = static_cast<MissionBoardData*>(mlMemory::AllocInterfaceHigh(sizeof(MissionBoardData), "Resource"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  d->mode = mode;
  d->owner = owner;
  d->menuFrame = frames.frame;
  d->underExp = frames.underExp;
  d->keyGuide = frames.keyGuide;
  static const int32_t kTitles[4] = {9, 21, 22, 23};
  uiMenuFrameSetMode(d->menuFrame, 1, false);
  uiMenuFrameSetTitle(d->menuFrame, kTitles[mode], false);
  WndObject* win = wndCreateScreen("MenuStatusMainWindow", mbFrameProc);
  if (win == nullptr) {
    mlMemory::FreeInterface(d);
    return nullptr;
  }
  d->frame = win;
  wndSetUserData(win, d);
  wndSetPlainText(win);
  QV_LOG_INFO("mission board: opened in mode %d", mode);
  return win;
}

bool menuMissionBoardIsOpen(WndObject* board) {
  if (board == nullptr) return false;
  wndInput(board, wndGetDefaultInput());
  return mbData(board) != nullptr && !wndIsFinished(board);
}

void menuMissionBoardClose(WndObject* board) {
  if (board != nullptr) wndClose(board);
}

int32_t missionBoardRowCount(const WndObject* board) {
  const MissionBoardData* d = mbData(board);
  return d != nullptr ? d->rowCount : 0;
}
int32_t missionBoardRowId(const WndObject* board, int32_t row) {
  const MissionBoardData* d = mbData(board);
  return d != nullptr && row >= 0 && row < d->rowCount ? d->rows[row].id : 0;
}
const char* missionBoardRowText(const WndObject* board, int32_t row) {
  const MissionBoardData* d = mbData(board);
  return d != nullptr && row >= 0 && row < d->rowCount ? d->rows[row].text : nullptr;
}
int32_t missionBoardCurrent(const WndObject* board) {
  const MissionBoardData* d = mbData(board);
  return d != nullptr ? d->current : 0;
}
WndObject* missionBoardQuestion(const WndObject* board) {
  const MissionBoardData* d = mbData(board);
  return d != nullptr ? d->question : nullptr;
}
WndObject* missionBoardMessage(const WndObject* board) {
  const MissionBoardData* d = mbData(board);
  return d != nullptr ? d->message : nullptr;
}
const char* missionBoardMessageText(const WndObject* board) {
  const MissionBoardData* d = mbData(board);
  return d != nullptr ? d->messageText : nullptr;
}
WndObject* missionBoardRankWindow(const WndObject* board) {
  const MissionBoardData* d = mbData(board);
  return d != nullptr ? d->rankWindow : nullptr;
}

// Base mission window ----------------------------------------------------------------------------------------

namespace {

struct MissionBaseData {
  int32_t step;
  int32_t boardStep;
  int32_t lastCommand;
  WndObject* frame;
  WndObject* keyGuide;
  WndObject* menuFrame;
  WndObject* underExp;
  WndObject* wheel;
  WndObject* detail;
  WndObject* background;
  WndObject* board;
  int32_t boardMode;  // 0 while the wheel runs
};

MissionBaseData* mbBase(const WndObject* w) {
  return w != nullptr ? static_cast<MissionBaseData*>(wndGetUserData(w)) : nullptr;
}

int32_t mbBaseMain(MissionBaseData* d) {
  const PadState* pad = padGet(0);
  switch (d->step) {
    case 0:
    case 1:
      if (!uiBgWindowIsReady(d->background)) break;
      if (d->menuFrame != nullptr) {
        uiMenuFrameSetTitle(d->menuFrame, 20, false);
        uiMenuFrameSetMode(d->menuFrame, 1, false);
      } else {
        d->menuFrame = uiMenuFrameCreate(20, 1);
      }
      if (d->keyGuide == nullptr) d->keyGuide = ifKeyAssignCreate(0.0f, 0.0f, true);
      ifKeyAssignClear(d->keyGuide);
      ifKeyAssignSetHelp(d->keyGuide, 0);
      ifKeyAssignSetHelp(d->keyGuide, 5);
      if (d->underExp == nullptr) d->underExp = uiUnderExpCreate("", nullptr, 10, 480.0f, 488.0f);
      if (d->detail == nullptr) {
        d->detail = uiMenuDetailCreate();
        if (d->detail != nullptr) wndPlaceAfter(d->detail, d->background);
      }
      if (d->wheel == nullptr) {
        d->wheel = uiMenuCommandCreate();
        uiMenuCommandClear(d->wheel);
        for (int32_t id = 26; id <= 28; ++id)
          if (uiMenuCommandIsUnlocked(id)) uiMenuCommandAdd(d->wheel, id);
        uiMenuCommandOpen(d->wheel, d->lastCommand != 0 ? d->lastCommand : 26, d->step == 0);
        if (d->detail != nullptr) wndPlaceAfter(d->wheel, d->detail);
      }
      d->step = 2;
      break;
    case 2:
      if (padGetTrigger(pad, padCancelMask) != 0) {
        wndPlaySystemSound(2);
        d->step = 3;
        break;
      }
      if (d->wheel != nullptr && uiMenuCommandInput(d->wheel)) {
        const int32_t command = uiMenuCommandGetCurrent(d->wheel);
        if (command >= 26 && command <= 28) {
          d->lastCommand = command;
          d->boardMode = command - 25;
          d->boardStep = 0;
          d->step = 1;
          wndPlaySystemSound(1);
        }
      }
      uiMenuCommandShowDetail(d->wheel, d->underExp);
      break;
    default:
      d->menuFrame = uiMenuFrameClose(d->menuFrame);
      d->keyGuide = wndClose(d->keyGuide);
      d->underExp = uiUnderExpClose(d->underExp);
      d->detail = uiMenuDetailClose(d->detail);
      d->wheel = uiMenuCommandCloseAnim(d->wheel, true);
      QV_LOG_INFO("mission counter: closed");
      return 1;
  }
  return 0;
}

void mbBaseBoard(MissionBaseData* d) {
  switch (d->boardStep) {
    case 0:
      d->detail = uiMenuDetailClose(d->detail);
      d->wheel = uiMenuCommandCloseAnim(d->wheel, false);
      d->underExp = uiUnderExpClose(d->underExp);
      d->board = menuMissionBoardOpen(d->frame, MenuFrameSet{d->menuFrame, nullptr, d->keyGuide}, d->boardMode);
      d->boardStep = 1;
      break;
    case 1:
      if (!menuMissionBoardIsOpen(d->board)) d->boardStep = 2;
      break;
    default:
      menuMissionBoardClose(d->board);
      d->board = nullptr;
      d->boardMode = 0;
      break;
  }
}

int32_t mbBaseProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  if (msg == kWndMsgCreated) {
    wndSetPlainText(win);
    auto* d = static_cast<MissionBaseData*>(mlMemory::AllocInterfaceHigh(sizeof(MissionBaseData), "Resource"));
    if (d == nullptr) {
      QV_LOG_WARN("mission counter: no block; the window closes");
      wndClose(win);
      return 0;
    }
    std::memset(static_cast<void*>(d), 0, sizeof(*d));
    d->frame = win;
    wndSetUserData(win, d);
    d->background = uiBgWindowCreate(2, 0.0f, 0.0f);
    return 0;
  }
  MissionBaseData* d = mbBase(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgInput:
      if (d->boardMode != 0) {
        mbBaseBoard(d);
      } else if (mbBaseMain(d) != 0) {
        wndSetFinished(win);
      }
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      if (d->background != nullptr) wndClose(d->background);
      wndSetUserData(win, nullptr);
      mlMemory::FreeInterface(d);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

WndObject* menuMissionBaseOpen() {
  WndObject* win = wndCreateScreen("MissionMainWindow", mbBaseProc);
  if (win != nullptr) QV_LOG_INFO("mission counter: opened");
  return win;
}

bool menuMissionBaseIsOpen(WndObject* base) {
  // A window that closed itself for want of its block has finished.
  if (base == nullptr || !wndIsAlive(base) || mbBase(base) == nullptr) return false;
  wndInput(base, wndGetDefaultInput());
  return mbBase(base) != nullptr && !wndIsFinished(base);
}

int32_t menuMissionBaseClose(WndObject* base) {
  if (base != nullptr && wndIsAlive(base)) wndClose(base);
  return 0;
}

int32_t missionBaseStep(const WndObject* base) {
  const MissionBaseData* d = mbBase(base);
  return d != nullptr ? d->step : -1;
}
WndObject* missionBaseWheel(const WndObject* base) {
  const MissionBaseData* d = mbBase(base);
  return d != nullptr ? d->wheel : nullptr;
}
WndObject* missionBaseBoard(const WndObject* base) {
  const MissionBaseData* d = mbBase(base);
  return d != nullptr ? d->board : nullptr;
}
