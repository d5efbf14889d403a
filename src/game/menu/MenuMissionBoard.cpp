/*
 * Runs two screens: a board listing missions to view, take, report or give up, and a counter whose
 * command wheel opens that board in one of three modes. Both are polled: the caller's "is open"
 * call sends the window its input message, and the window procedure advances one state machine
 * step from it. On the board, mbRun picks the flow for the frame. Questions and messages borrow
 * control and hand it back through returnFlow and flowStep. The flows share one zeroed data block
 * hung on the window as user data, and closing clears that pointer before freeing the block, so
 * the accessors at the end answer with empty values afterwards. Mission state lives in the
 * database, and rows are rebuilt from it after each change.
 */
#include "game/menu/MenuMissionBoard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <new>
#include <vector>

#include "anim2d/menu/UiMenuDetail.h"
#include "anim2d/ssa/SsaGame.h"
#include "anim2d/ssa/SsaPlayer.h"
#include "base/Log.h"
#include "database/core/DbCore.h"
#include "database/paths/DbLookups.h"
#include "database/state/DbChara.h"
#include "database/state/DbInventory.h"
#include "database/state/DbMissions.h"
#include "database/state/DbParty.h"
#include "database/state/DbProgress.h"
#include "database/state/DbSkills.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "graphics/prim/Prim.h"
#include "graphics/sprite/SpriteParam.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/system/System.h"
#include "runtime/util/CrtRandom.h"
#include "sources/kernel/Kernel.h"
#include "ui/common/UiAnswerCheck.h"
#include "ui/common/UiBgWindow.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiHeaderedList.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiMenuCommand.h"
#include "ui/common/UiMenuFrame.h"
#include "ui/common/UiMissionSortList.h"
#include "ui/common/UiScreenFade.h"
#include "ui/common/UiText.h"
#include "ui/common/UiUnderExp.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiDraw.h"
#include "ui/text/WndText.h"

namespace {

// Eleven rows: a twelfth would end under the key guide's band (the list stands at y 82).
constexpr int32_t kMbVisibleRows = 11;
// Bytes for one row's markup. The status and time parts come last, so a name that overfills the
// buffer costs the row its icons first.
constexpr int32_t kMbRowText = 160;
// Eleven rows of 32 plus 41 for the frame make the list 393 high, from y 82 to y 475.
constexpr float kMbRowPitch = 32.0f;
constexpr float kMbAuto = -9999.0f;
// Unlocked in the finish flow once more than 99 missions have been reported, so the hundredth
// report sets it off.
constexpr int32_t kMbClearedAchievement = 24;
// Pad bit with three uses: it starts target inspection from the list, opens the acquisition window
// from a target row, and closes that window again.
constexpr uint32_t kMbInspectButton = 0x1000;
constexpr uint32_t kMbSortButton = 0x8;
constexpr uint32_t kMbPadUp = 0x10;
constexpr uint32_t kMbPadDown = 0x40;
constexpr int32_t kMbSortTypes = 8;
// Later records are still counted in rankRows, but neither their text nor extra window height is
// added.
constexpr int32_t kMbRankRowsShown = 10;

// Selects the handler mbRun calls each frame. The main flow must stay 0, because a new board gets
// its first flow from the zeroed block.
enum MbFlow : int32_t { kMbMain = 0, kMbTakeFlow, kMbFinishFlow, kMbMessageFlow, kMbSortFlow, kMbInspectFlow };

// The list window is given the address of line, so a row has to stay where it is while linked.
// mbBuildRows unlinks the lines before it overwrites the rows.
struct MissionBoardRow {
  WndTextLine line;
  const stMission* record;
  int32_t id;
  char text[kMbRowText];
};

// alpha climbs to 1 by speed per frame step, then falls at the same rate. At 0 the slot stops
// being live and can be taken by a new sparkle.
struct MbSparkle {
  float x, y, alpha, speed;
  int32_t sprite;
  bool fadingOut;
  bool live;
};

// The failure banner: a bar that sweeps back over the mission's name, one glyph window per character.
struct MbBanner {
  int32_t step;  // 0 idle, 1..7 running, 8 done
  // progress runs from 1 down to 0 and scales the bar's 430-pixel width. tick gathers frame steps
  // towards the next sound, 16 apart.
  float x, y, progress, alpha, tick;
  bool fast;
  int32_t glyphCount;
  WndObject* glyphs[kMissionBannerGlyphs];
  // Offsets from the banner's own x, not screen positions. mbBannerTick compares them with the
  // bar's edge to fade each glyph.
  float glyphLeft[kMissionBannerGlyphs];
  float glyphWidth[kMissionBannerGlyphs];
  char glyphText[kMissionBannerGlyphs][24];
  int32_t soundTicks;
  // The last sound started, kept so that a new one begins only after it has stopped playing.
  mmPlayHandle* sound;
  MbSparkle sparkles[kMissionBannerSparkles];
};

// The failure animation over the missions a report ran out of time or the one given up.
struct MbFailAnim {
  // The steps do not run in numeric order: 0, 3, 4, then 1 picks a mission, 2 walks the cursor to
  // it, 5 and 6 run the banner, 7 marks it failed and returns to 1. With no mission left, 1 goes
  // to 9, which fades out and ends at -1.
  int32_t step;  // -1 idle
  int32_t ids[kMissionBoardMaxRows];
  int32_t count;
  int32_t index;
  int32_t targetRow;
  float highlightAlpha;
  // Follows the cursor row by easing rather than jumping, so it lags behind while the cursor
  // walks.
  float highlightY;
  float firstOffset;
  float timer;
};

constexpr int32_t kMbTextures = 6;
const char* const kMbTexturePaths[kMbTextures] = {"/MISSION/mission_frame00.tid", "/MISSION/mission_frame01_.tid",
                                                  "/MISSION/window01.tid",       "/MISSION/word01.tid",
                                                  "/MISSION/word02.tid",         "/MISSION/tex01.tid"};

// The clear stamp and the board's pictures; a load that fails counts as settled and draws nothing.
struct MbResources {
  SsaPlayer* stamp;
  FileLoadRequest* stampRequest;
  TextureRecord* textures[kMbTextures];
  // Set once loading has settled, so the stamp gets its texture and starting pose a single time
  // although mbResourcesReady is polled every frame.
  bool stampBound;
  // Whether the detail pane should draw the stamp. It can be true with no stamp loaded, which is
  // why drawing also asks mbStampPlaying.
  bool stampShown;
};

struct MissionBoardData {
  int32_t mode;
  // Progress of the main flow alone: 0 builds the list, 1 takes input, 2 closes the list, 3 closes
  // the detail pane and ends the board.
  int32_t step;
  MbResources res;
  WndObject* frame;
  WndObject* owner;
  WndObject* menuFrame;
  WndObject* underExp;
  WndObject* keyGuide;
  WndObject* list;
  WndObject* listHeader;
  WndObject* detail;
  WndObject* rankWindow;
  WndObject* rankHeader;
  WndObject* rankHelp;
  WndObject* question;
  WndObject* message;
  WndObject* fade;
  WndObject* sortList;
  WndObject* acquire;   // the acquisition window of the inspected target
  int32_t targetCursor;  // the inspected target, -1 when not inspecting
  float pointerPhase;    // degrees of the target pointer's sway
  int32_t messageKind;
  int32_t messageMission;
  bool questionReady;  // logged once per question, for scripted input
  int32_t flow;
  // The flow mbMessageFlow restores when the question or message has closed.
  int32_t returnFlow;
  // Its meaning belongs to the running flow: the finish flow reads it as MbFinishStep, the take
  // flow as 0 ask, 1 asked, 2 yes, 3 no. Both rely on 2 and 3 being the answers mbMessageFlow
  // writes.
  int32_t flowStep;
  // Reporting and giving up share the finish flow. True means a report, false a give-up.
  bool finishReport;
  // Latched by decide or cancel during the failure animation and held until that animation ends,
  // so one press speeds up all the remaining missions.
  bool fastAnim;
  // Number of the guide set on show, 0 for none. mbGuideSet does nothing when asked for the same
  // number again.
  int32_t guide;
  int32_t guideIds[4];  // the help ids of the guide set, for inspection
  int32_t guideCount;
  // The rank index taken before the question is asked, which gives the finish flow something to
  // compare with after missions have been marked failed.
  int32_t rankBefore;
  int32_t current;
  // The mission the detail pane was last set to. It trails the cursor until mbMainFlow sees the
  // difference and refreshes the pane.
  int32_t detailId;
  int32_t rowCount;
  int32_t stars;
  // Counts all the records found between the two ranks, including those past the ten that are
  // shown.
  int32_t rankRows;
  float rowOffsets[kMbVisibleRows];
  char messageText[kMissionBoardMessageSize];
  char detailText[kMissionBoardMessageSize];
  char rankText[kMissionBoardMessageSize];
  char listHead[160];  // the list head's markup (the window keeps a pointer to it)
  // Working array that the database fills and the sort reorders before the rows are made from it.
  const stMission* missions[kMissionBoardMaxRows];
  MissionBoardRow rows[kMissionBoardMaxRows];
  MbFailAnim anim;
  MbBanner banner;
};

// Null for a null window and for a board that has closed, since closing clears the user data.
// Callers test for null instead of tracking the board's lifetime.
MissionBoardData* mbData(const WndObject* w) {
  return w != nullptr ? static_cast<MissionBoardData*>(wndGetUserData(w)) : nullptr;
}

// Gives an empty string for a missing record or text, so callers can measure and print the result
// directly.
const char* mbName(const stMission* m) {
  const char* n = m != nullptr ? dbRecordText(m, 0) : nullptr;
  return n != nullptr ? n : "";
}
const char* mbText(const char* t) { return t != nullptr ? t : ""; }
const char* mbMenu(int32_t id) { return mbText(dbGetStrMenu(id)); }
uint32_t mbTypeIcon(int32_t id) { return static_cast<uint32_t>(dbGetMissionCategoryText(id)); }
// Animation steps are scaled by this. A zero or negative frame step counts as one frame, so no
// animation stalls or runs backwards.
float mbStep() { return uiFrameStep() > 0.0f ? uiFrameStep() : 1.0f; }

// The buffer must already hold a terminated string. Text that does not fit is cut at the end, and
// a full buffer is left as it is.
void mbAppend(char* buffer, size_t size, const char* text) {
  const size_t used = std::strlen(buffer);
  if (used + 1 < size) std::snprintf(buffer + used, size - used, "%s", text);
}

// Resources -----------------------------------------------------------------------------------------------

bool mbTexReady(const TextureRecord* t) { return t != nullptr && texPoolGetState(t) == 2; }
// Missing, loaded and failed all count as settled. Only a texture still loading holds the board
// back.
bool mbTexSettled(const TextureRecord* t) { return t == nullptr || mbTexReady(t) || gptIsLoadFailed(t); }

// Starts the loads without waiting for them; mbResourcesReady tells when they are over. Failing to
// get the stamp leaves a null player, which the later steps accept as nothing to show.
void mbResourcesLoad(MbResources& r) {
  for (int32_t i = 0; i < kMbTextures; ++i) r.textures[i] = gptLoadTid(1, kMbTexturePaths[i], nullptr, 2, false, true, false);
  r.stamp = new (std::nothrow) SsaPlayer();
  if (r.stamp == nullptr) return;
  if (r.stamp->Setup(1, 1) != kSsaDone) {
    QV_LOG_WARN("mission board: no player for the clear stamp; it is not shown");
    delete r.stamp;
    r.stamp = nullptr;
    return;
  }
  if (!uiLoadSsaBank(&r.stampRequest, 1, "/MISSION/mission_clear.ssa", 0, r.stamp)) {
    QV_LOG_WARN("mission board: the clear stamp cannot be loaded; it is not shown");
    // With the bank marked failed, mbResourcesReady stops waiting for data that will not arrive.
    r.stamp->MarkBankFailed(0);
  }
}

// Polled before the board does any work. It stays false while the stamp's bank or a texture is
// pending, and the first call that gets past both checks also prepares the stamp. The code reads
// kSsaDone from IsBankEmpty as the bank being usable.
bool mbResourcesReady(MbResources& r) {
  if (r.stamp != nullptr && r.stamp->IsBankEmpty(0) != kSsaDone && !r.stamp->IsBankFailed(0)) return false;
  for (const TextureRecord* t : r.textures)
    if (!mbTexSettled(t)) return false;
  if (!r.stampBound && r.stamp != nullptr) {
    r.stampBound = true;
    TextureRecord* t = r.textures[5];
    // Texture 5 is the stamp's picture. If it failed to load, the stamp still gets its pose and
    // animation, only without this texture.
    if (mbTexReady(t)) r.stamp->SetTexture(0, texPoolGetReadyTexture(t), gptGetWidth(t), gptGetHeight(t));
    r.stamp->ClearLoop();
    r.stamp->SetRotation(0.0f, 0.0f, 0.0f);
    r.stamp->SetColor(1.0f, 1.0f, 1.0f);
    r.stamp->SetScale(1.0f, 1.0f);
    r.stamp->SetAlpha(1.0f);
    if (r.stamp->IsBankEmpty(0) == kSsaDone) r.stamp->SetAnimation(0, false);
  }
  return true;
}

// Each pointer is cleared as it is released, so a second call finds nothing to do.
void mbResourcesRelease(MbResources& r) {
  if (r.stampRequest != nullptr) {
    // The completion must no longer reach the player, which goes below.
    fsoSetUserData(r.stampRequest, 0, 0);
    fsoRelease(r.stampRequest, false);
    r.stampRequest = nullptr;
  }
  delete r.stamp;
  r.stamp = nullptr;
  for (TextureRecord*& t : r.textures) {
    if (t != nullptr) gptRelease(t);
    t = nullptr;
  }
}

// Tells whether the stamp is loaded and can be used, not whether its animation is still moving.
// mbStampDone answers that.
bool mbStampPlaying(const MbResources& r) { return r.stamp != nullptr && r.stamp->IsBankEmpty(0) == kSsaDone; }

// Restarts the stamp (a report) or puts it at its end (a mission cleared before).
void mbStampStart(MbResources& r, bool atEnd) {
  r.stampShown = true;
  // stampShown is set before this test, so the wish to show the stamp is recorded even when there
  // is nothing to play.
  if (!mbStampPlaying(r)) return;
  r.stamp->SetAnimation(0, false);
  r.stamp->SetFrameRatio(atEnd ? 1.0f : 0.0f);
}

// Without a usable stamp the ratio keeps its starting value of 1 and the stamp counts as done, so
// a report does not wait on a picture that failed to load. The margin lets a ratio of 0.99 pass as
// the end.
bool mbStampDone(const MbResources& r) {
  float ratio = 1.0f;
  if (mbStampPlaying(r)) r.stamp->GetFrameRatio(&ratio);
  return ratio + 0.01f >= 1.0f;
}

// Board sprite 100 x texture + n: n 1 is the whole texture; texture 2 is a 9-slice of an 8 x 8 image.
// Rectangles are in half the stored size, the pictures being kept at twice their drawn size.
void mbDrawTex(const MbResources& r, int32_t texture, float rx, float ry, float rw, float rh, float x, float y, float w,
               float h, float alpha) {
  TextureRecord* t = texture >= 0 && texture < kMbTextures ? r.textures[texture] : nullptr;
  if (!mbTexReady(t) || alpha <= 0.0f) return;
  // A texture stored as 16 x 16 gives hw and hh of 8, so a slice with rx 3 and rw 2 maps to
  // texture coordinates 0.375 to 0.625.
  const float hw = static_cast<float>(gptGetWidth(t)) * 0.5f, hh = static_cast<float>(gptGetHeight(t)) * 0.5f;
  if (hw <= 0.0f || hh <= 0.0f) return;
  SpriteDrawParam s;
  sprDrawParamInit(&s, w, h);
  sprDrawParamSetTexture(&s, t, 0, 0, 0, 0);
  s.texcoordMode = 1;
  s.texcoord[0] = rx / hw;
  s.texcoord[1] = ry / hh;
  s.texcoord[2] = (rx + rw) / hw;
  s.texcoord[3] = (ry + rh) / hh;
  s.pivotX = 0.0f;
  s.pivotY = 0.0f;
  s.r = s.g = s.b = 1.0f;
  s.a = alpha;
  primDrawSprite(&s, x, y, 0.0f);
}

// scale enlarges only the drawn size; the source rectangle stays the whole picture. The highlight
// uses this at scale 4.
void mbDrawWhole(const MbResources& r, int32_t texture, float x, float y, float scale, float alpha) {
  TextureRecord* t = texture >= 0 && texture < kMbTextures ? r.textures[texture] : nullptr;
  if (!mbTexReady(t)) return;
  const float w = static_cast<float>(gptGetWidth(t)) * 0.5f, h = static_cast<float>(gptGetHeight(t)) * 0.5f;
  mbDrawTex(r, texture, 0.0f, 0.0f, w, h, x, y, w * scale, h * scale, alpha);
}

// Corners keep their 3 pixels and only the middle stretches: a 372 x 80 box has a 366 x 74 centre.
// Width and height should be at least 6, or the middle slices get a negative size.
void mbDrawBox(const MbResources& r, float x, float y, float w, float h, float alpha) {
  // Start and length of the slices, 3 + 2 + 3 over the 8-pixel image. One table serves both axes
  // because the image is square.
  const float cols[3][2] = {{0, 3}, {3, 2}, {5, 3}};
  const float xs[3] = {x, x + 3.0f, x + w - 3.0f}, ws[3] = {3.0f, w - 6.0f, 3.0f};
  const float ys[3] = {y, y + 3.0f, y + h - 3.0f}, hs[3] = {3.0f, h - 6.0f, 3.0f};
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t col = 0; col < 3; ++col)
      mbDrawTex(r, 2, cols[col][0], cols[row][0], cols[col][1], cols[row][1], xs[col], ys[row], ws[col], hs[row], alpha);
}

// Rows ----------------------------------------------------------------------------------------------------

int32_t mbNameColour(const MissionBoardData* d, int32_t id) {
  const int32_t active = dbGetActiveMission();
  if (d->mode == kMissionBoardView) return id == active ? 14 : 7;
  if (d->mode == kMissionBoardTake && active == 0) return 7;
  return id == active ? 14 : 12;
}

// Builds the row once, when the list is rebuilt, so a change in flags or time left shows only
// after the next mbBuildRows.
void mbRowText(const MissionBoardData* d, MissionBoardRow& r) {
  const uint32_t flags = dbGetMissionFlags(r.id);
  char status[48] = "";
  // One status icon at most, by priority: an achieved mission shows that even if it is repeatable
  // or new.
  if ((flags & kMissionAchieved) != 0) {
    std::snprintf(status, sizeof status, "#FontPos[%d,@]#Icon[%u]", 374, 301u);
  } else if (dbMissionIsRepeatable(r.record)) {
    std::snprintf(status, sizeof status, "#FontPos[%d,@]#Icon[%u]", 374, 303u);
  } else if ((flags & (kMissionNew | kMissionViewed)) == kMissionNew) {
    // Testing both bits together limits the icon to missions that are new and have not been
    // viewed.
    std::snprintf(status, sizeof status, "#FontPos[%d,@]#Icon[%u]", 398, 296u);
  }
  char time[48] = "";
  // Above 1 the number is printed, exactly 1 gets an icon in its place, and 0 or less leaves the
  // column empty. With 5 left the row ends in " 5" at x 434.
  const int32_t left = dbGetMissionTimeLeft(r.id);
  if (left > 1) {
    std::snprintf(time, sizeof time, "#FontPos[%d,@]#FontColor[%u]%2u", 434, 7u, static_cast<unsigned>(left));
  } else if (left == 1) {
    std::snprintf(time, sizeof time, "#FontPos[%d,@]#Icon[%u]", 428, 326u);
  }
  std::snprintf(r.text, sizeof r.text, "#Icon[%u]#FontColor[%u]%s%s%s", mbTypeIcon(r.id),
                static_cast<unsigned>(mbNameColour(d, r.id)), mbName(r.record), status, time);
}

// The row the banner sweeps hides its own text while the bar shrinks.
bool mbRowHidden(const MissionBoardData* d, int32_t row) {
  // Until step 4 the glyph windows are still fading in over the row's own text. From step 4 they
  // alone carry the name, so that it can vanish letter by letter.
  return d->banner.step >= 4 && d->banner.step < 8 && row == d->anim.targetRow;
}

// The lines were added with empty text. Their markup is supplied here at compose time, because the
// position must follow the scroll and the text must disappear while the banner covers the row.
int32_t mbListInnerProc(WndObject* w, uint32_t msg, int32_t, intptr_t b) {
  MissionBoardData* d = mbData(w);
  if (d == nullptr) return 0;
  if (msg == kWndMsgComposeText && b != 0) {
    const int32_t row = wndComposeRow();
    if (row < 1 || row > d->rowCount || mbRowHidden(d, row - 1)) return 0;
    // The selection counts from 1. With selection 15 and index 10, top is 4, so row 7 lands in
    // slot 2, whose offset is 16 + 2 x 32 = 80.
    const int32_t top = wndListGetSelection(w) - 1 - wndListGetIndex(w);
    const int32_t slot = row - 1 - (top > 0 ? top : 0);
    // Rows scrolled out of view have no entry in rowOffsets, so they get no text.
    if (slot < 0 || slot >= kMbVisibleRows) return 0;
    // The bar is drawn 16 below the row's offset from the window's top, whose frame puts the client
    // area 24 lower: a 22-pixel line 3 above the offset has its middle on the bar's middle, so the
    // row's icons and letters stand centred on it.
    char pos[64];
    wndSprintf(pos, "#FontPos[%d,%d]", 4, static_cast<int32_t>(d->rowOffsets[slot] - 3.0f));
    auto* markup = reinterpret_cast<char*>(b);
    uiAppendRaw(markup, kWndMarkupSize, pos);
    uiAppendText(markup, kWndMarkupSize, d->rows[row - 1].text);
  }
  if (msg == kWndMsgLayoutBegin) wndSetItemCount(w, d->rowCount);
  // Composing afresh each tick lets scrolling and the hidden banner row show without anyone asking
  // for a redraw.
  if (msg == kWndMsgTick) wndInvalidate(w);
  // The cursor bar (UI bar 500..502) under the cursor row, narrower beside a scroll bar.
  if (msg == kWndMsgDrawAfterBack)
    uiHeaderedListDrawCursorBar(w, d->rowOffsets, kMbVisibleRows, d->rowCount, d->rowCount > kMbVisibleRows);
  return 0;
}

// Gives -1 for a mission that is not listed. The failure animation then marks it failed without a
// banner.
int32_t mbRowOf(const MissionBoardData* d, int32_t id) {
  for (int32_t i = 0; i < d->rowCount; ++i)
    if (d->rows[i].id == id) return i;
  return -1;
}

// Reads the missions again, sorts them and relinks the list, leaving the cursor on keepId wherever
// it now stands. If that mission is gone, or keepId is 0, the cursor goes to the first row.
// Viewing lists the board's missions; the other modes list the available ones.
void mbBuildRows(MissionBoardData* d, int32_t keepId) {
  const int32_t n = d->mode == kMissionBoardView ? dbListBoardMissions(d->missions, kMissionBoardMaxRows)
                                                 : dbListAvailableMissions(d->missions, kMissionBoardMaxRows);
  uiMissionListSort(menuMissionBoardSortType(), d->missions, n);
  // Must come before the rows are rewritten, since the list still points at their line members.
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
  // The rows are filled even without a window, so the row accessors and mbRowOf keep working.
  if (d->list == nullptr) return;
  // An empty list shows a notice as the window's own text, and a filled one clears it again.
  wndSetText(d->list, d->rowCount == 0 ? mbMenu(83) : "", d->rowCount == 0 ? 24.0f : 0.0f, d->rowCount == 0 ? 12.0f : 0.0f, nullptr);
  for (int32_t i = 0; i < d->rowCount; ++i) wndAddLine(d->list, &d->rows[i].line, 0.0f, 0.0f, "", 7, &d->rows[i]);
  wndSetItemCount(d->list, d->rowCount);
  wndListSetIndex(d->list, keep);
  if (d->rowCount == 0) wndHideCursor(d->list);
}

// Creates the list and its head, and fills rowOffsets, which the compose, cursor and banner code
// all read. The rows themselves come later, from mbBuildRows.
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
  wndSetTextSpacing(list, 0.0f, 7.0f);
  wndSetTextColour(list, 7);
  wndSetEdging(list, true);
  wndSetNoCursorPos(list);
  wndShowCursor(list);
  wndSetMouseHeight(list, kMbRowPitch);
  list->cursorSpriteOffset[1] = -3.0f;
  // Gives 16, 48, 80 and so on up to 336 for the eleventh slot.
  for (int32_t i = 0; i < kMbVisibleRows; ++i) d->rowOffsets[i] = 16.0f + kMbRowPitch * static_cast<float>(i);
  wndListSetVisibleRows(list, kMbVisibleRows);
  wndListSetRowTable(list, d->rowOffsets, kMbVisibleRows);
  // The list's head, on the band at the top of its frame.
  desc.style = 0;
  desc.frameType = 4;
  desc.h = 40.0f;
  desc.proc = nullptr;
  // The descriptor keeps the list's x, y and width, so the head lies over the top of the list. It
  // has no procedure and no cursor.
  d->listHeader = wndCreate(&desc);
  if (d->listHeader != nullptr) {
    wndSetFont(d->listHeader, 0, 18, 22);
    wndSetTextColour(d->listHeader, 13);
    wndHideCursor(d->listHeader);
    wndSetNoCursorPos(d->listHeader);
    wndSprintf(d->listHead, "#FontPos[%d,%d]", 16, 1);
    uiAppendText(d->listHead, sizeof d->listHead, mbMenu(82));
    wndSetText(d->listHeader, d->listHead, 0.0f, 0.0f, nullptr);
  }
  return list;
}

// Turns the list's selection, which counts from 1, into a row index that is valid for rows. It is
// -1 when there is no list or nothing in it.
int32_t mbSelectedRow(const MissionBoardData* d) {
  if (d->list == nullptr || d->rowCount <= 0) return -1;
  const int32_t i = wndListGetSelection(d->list) - 1;
  return std::clamp(i, 0, d->rowCount - 1);
}

// The fixed offset of the row in view that holds the cursor (the list keeps no cursor position of its
// own).
float mbCursorRowOffset(const MissionBoardData* d) {
  if (d->list == nullptr) return d->rowOffsets[0];
  WndListState state;
  wndListGetState(d->list, &state);
  // What counts is the distance from the top item: a selection two below it gives slot 2 and
  // offset 80. The clamp keeps the lookup inside the table.
  return d->rowOffsets[std::clamp(state.selected - state.topItem, 0, kMbVisibleRows - 1)];
}

// 0 stands for no selection, and the flows treat it as no mission.
int32_t mbSelected(const MissionBoardData* d) {
  const int32_t row = mbSelectedRow(d);
  return row >= 0 ? d->rows[row].id : 0;
}

// Detail pane -------------------------------------------------------------------------------------------

int32_t mbTargetCount(const stMission* m) {
  int32_t n = 0;
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t id = dbI32(m, 28 + 8 * static_cast<uint32_t>(k));
    const int32_t count = dbI32(m, 32 + 8 * static_cast<uint32_t>(k));
    if (id > 0 && count >= 1) ++n;
  }
  return n;
}

// One target row of a mission not yet cleared, appended to the pane's text.
void mbTargetRow(MissionBoardData* d, const stMission* m, int32_t id, int32_t k) {
  const int32_t target = dbI32(m, 28 + 8 * static_cast<uint32_t>(k));
  const int32_t need = dbI32(m, 32 + 8 * static_cast<uint32_t>(k));
  const int32_t kind = dbI32(m, 24);
  // The rows stand at y 251, 283 and 315, the same pitch of 32 as the bars mbDetailProc draws
  // behind them.
  const int32_t y = 251 + 32 * k;
  char line[192] = "";
  // The tick is written as a line of its own in front of the target's text. It appears when this
  // one goal is met, or when the whole mission is already achieved.
  if (dbCheckMissionGoal(id, k) || dbIsMissionAchieved(id)) {
    wndSnprintf(line, static_cast<int32_t>(sizeof line), "\n#FontPos[%d,%d]#Icon[%u]", 18, y, 307u);
    mbAppend(d->detailText, sizeof d->detailText, line);
  }
  if (kind == 1) {
    const stChara* monster = dbSearchCharaMonster(target);
    wndSnprintf(line, static_cast<int32_t>(sizeof line), "\n#FontPos[%d,%d]#Icon[%u]%s\n#FontPos[%d,%d]%2d/%2d", 51, y,
                static_cast<unsigned>(dbCharaGetCategoryIcon(monster)), mbText(dbCharaGetName(monster)), 326, y,
                dbGetMissionProgress(id, k), need);
  } else if (kind == 2) {
    const stItem* item = dbSearchItemRaw(target);
    // Holding more than needed still reads as complete: 8 held of 5 needed shows 5/5.
    const int32_t held = std::min(dbGetItemCount(target), need);
    wndSnprintf(line, static_cast<int32_t>(sizeof line), "\n#FontPos[%d,%d]#Icon[%u]%s\n#FontPos[%d,%d]%2d/%2d", 51, y,
                static_cast<unsigned>(dbGetItemCategoryIcon(dbItemGetCategory(item))), mbText(dbItemGetName(item)), 326, y,
                held, need);
  } else {
    // Other kinds have no counter, so the mission's title text stands in for the target.
    wndSnprintf(line, static_cast<int32_t>(sizeof line), "\n#FontPos[%d,%d]%s", 51, y, mbText(dbGetMissionTitleText(id)));
  }
  mbAppend(d->detailText, sizeof d->detailText, line);
}

// Writes the pane's whole markup into detailText, then appends either the cleared text or the
// target rows. It also sets stars, which mbDetailProc draws as sprites instead of text.
void mbComposeDetail(MissionBoardData* d, int32_t id) {
  const stMission* m = dbSearchMission(id);
  const int32_t type = dbGetMissionCategoryText(id) - 328;
  // Category values 329 to 332 select labels 85 to 88. Anything else, 328 included, falls back to
  // label 84.
  const int32_t label = type >= 1 && type <= 4 ? 84 + type : 84;
  // Centres the name by taking 9 pixels a byte: 12 bytes are 108 wide, so the text starts at 207 -
  // 54 = 153. A long name stops at the left edge instead of going negative.
  const int32_t nameX = std::max(0, 207 - 9 * static_cast<int32_t>(std::strlen(mbName(m))) / 2);
  char head[96];
  wndSnprintf(head, static_cast<int32_t>(sizeof head), "#Icon[%u]%s", mbTypeIcon(id), mbMenu(label));
  // Centred in the same way, then moved 16 further left to make room for the icon: a label of 10
  // bytes starts at 199 - 45 - 16 = 138.
  const int32_t typeX = std::max(0, 199 - 9 * static_cast<int32_t>(std::strlen(mbMenu(label))) / 2 - 16);
  wndSnprintf(d->detailText, static_cast<int32_t>(sizeof d->detailText), "#FontPos[%d,%d]%s\n#FontPos[%d,%d]%s\n#FontPos[%d,%d]%s",
              nameX, 17, mbName(m), typeX, 50, head, 23, 131, mbText(dbMissionGetDescription(m)));
  if (dbIsMissionReported(id)) {
    char cleared[320];
    wndSnprintf(cleared, static_cast<int32_t>(sizeof cleared), "\n#FontPos[%d,%d]%s", 23, 258, mbText(dbMissionGetClearedText(m)));
    mbAppend(d->detailText, sizeof d->detailText, cleared);
  } else {
    const int32_t targets = mbTargetCount(m);
    for (int32_t k = 0; k < targets; ++k) mbTargetRow(d, m, id, k);
  }
  d->stars = missionBoardStarCount(dbMissionGetPoints(m));
}

// Draws behind the pane's text, so the order of calls is the stacking order: the backing, the
// heading picture, the box or target bars, and the stamp and stars. The choice between the cleared
// and target layouts must match the one in mbComposeDetail.
int32_t mbDetailProc(WndObject* w, uint32_t msg, int32_t, intptr_t) {
  MissionBoardData* d = mbData(w);
  if (d == nullptr || msg != kWndMsgDrawAfterBack) return 0;
  float x = 0.0f, y = 0.0f;
  wndGetPos(w, &x, &y);
  const float a = wndGetAlpha(w);
  mbDrawWhole(d->res, 0, x, y, 1.0f, a);
  if (dbIsMissionReported(d->detailId)) {
    mbDrawWhole(d->res, 4, x + 13.0f, y + 220.0f, 1.0f, a);
    mbDrawBox(d->res, x + 13.0f, y + 251.0f, 372.0f, 80.0f, a);
  } else {
    mbDrawWhole(d->res, 3, x + 13.0f, y + 220.0f, 1.0f, a);
  }
  if (d->res.stampShown && mbStampPlaying(d->res)) {
    d->res.stamp->SetAlpha(a);
    // Flushed first so that the pictures queued above lie beneath the stamp, which draws itself.
    primFlush();
    d->res.stamp->Draw(x + 330.0f, y + 390.0f, 0.0f);
  }
  for (int32_t i = 0; i < d->stars; ++i) uiDrawSpriteA(517, x + 43.0f + 40.0f * static_cast<float>(i), y + 392.0f, 0.0f, a);
  if (!dbIsMissionReported(d->detailId)) {
    const int32_t targets = mbTargetCount(dbSearchMission(d->detailId));
    for (int32_t k = 0; k < targets; ++k)
      uiDrawBar3(506, 507, 508, x + 12.0f, y + 275.0f + 32.0f * static_cast<float>(k), 0.0f, a, 374.0f);
    // The inspected target's row carries the swaying cursor, hidden while its acquisition window is open.
    if (d->targetCursor >= 0 && d->targetCursor < targets && d->acquire == nullptr) {
      // Moves the bar up to 3 pixels either way; a phase of 90 degrees puts it 3 to the right.
      const float sway = 3.0f * std::sin(d->pointerPhase * 3.14159265f / 180.0f);
      uiDrawBar3Std(x + 12.0f + sway, y + 275.0f + 32.0f * static_cast<float>(d->targetCursor), 0.0f, a, 374.0f);
    }
  }
  return 0;
}

// Points the pane at a mission, creating the window on first use and keeping it for later ones. An
// unknown id closes the pane, which is how an empty list clears it.
void mbSetDetail(MissionBoardData* d, int32_t id) {
  d->detailId = id;
  const stMission* m = dbSearchMission(id);
  if (m == nullptr) {
    d->detail = wndClose(d->detail);
    return;
  }
  // Showing a mission is what counts as viewing it. The row's new icon stays until the rows are
  // next rebuilt.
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
    desc.proc = mbDetailProc;
    desc.transProc = wndDefTransition;
    d->detail = wndCreate(&desc);
    if (d->detail == nullptr) return;
    wndSetUserData(d->detail, d);
    wndSetPlainText(d->detail);
    wndSetFont(d->detail, 0, 18, 22);
    wndSetTextColour(d->detail, 7);
  }
  mbComposeDetail(d, id);
  wndSetText(d->detail, d->detailText, 0.0f, 0.0f, nullptr);
  // A stamp left from the previous mission must not stay on this one. A reported mission gets its
  // stamp back at once, already at its end frame.
  d->res.stampShown = false;
  if (dbIsMissionReported(id)) mbStampStart(d->res, true);
}

// Messages ------------------------------------------------------------------------------------------------

// The rewards of a report: a line per reward, or one line with the closing text; a first reward that
// opens a class or a character's plan names what it gives instead.
void mbComposeRewards(MissionBoardData* d, const stMission* m) {
  char* out = d->messageText;
  const size_t size = sizeof d->messageText;
  out[0] = '\0';
  int32_t count0 = 0;
  // Only the first reward is checked for a plan. If it is one of kinds 5 to 7, the message names
  // what it opens and the other rewards are not listed.
  const int32_t first = dbMissionGetReward(m, 0, &count0);
  const stPlan* plan = dbSearchPlanByItem(first);
  const int32_t planKind = plan != nullptr ? dbPlanGetKind(plan) : 0;
  if (planKind >= 5 && planKind <= 7) {
    const int32_t target = dbPlanGetTarget(plan, 0);
    if (planKind == 5) {
      const stClassHeader* cls = dbSearchClassHeader(target);
      // For kind 5 the plan's target is a class, and the character is found through the class
      // record. For kinds 6 and 7 the target is the character itself.
      const stChara* chara = dbSearchCharaPlayer(dbClassHeaderGetCharaKey(cls));
      wndSnprintf(out, static_cast<int32_t>(size), "%s%s%s%s", mbText(dbCharaGetName(chara)), mbMenu(104),
                  mbText(dbRecordText(cls, 4)), mbMenu(105));
    } else {
      wndSnprintf(out, static_cast<int32_t>(size), "%s%s", mbText(dbCharaGetName(dbSearchCharaPlayer(target))),
                  mbMenu(planKind == 6 ? 106 : 108));
    }
    return;
  }
  int32_t n = 0;
  // Only rewards that name an existing item count. The total decides the layout, so it has to be
  // known before the first line is written.
  for (int32_t k = 0; k < 3; ++k)
    if (dbSearchItemRaw(dbMissionGetReward(m, k, nullptr)) != nullptr) ++n;
  for (int32_t k = 0, shown = 0; k < 3 && shown < 3; ++k) {
    int32_t count = 0;
    const stItem* item = dbSearchItemRaw(dbMissionGetReward(m, k, &count));
    if (item == nullptr) continue;
    ++shown;
    const unsigned icon = static_cast<unsigned>(dbGetItemCategoryIcon(dbItemGetCategory(item)));
    char line[160];
    const char* name = mbText(dbItemGetName(item));
    // With two or more rewards each has a line, and the closing text follows after a blank one. A
    // single reward shares its line with the closing text. A count below 2 is left out, so one
    // item shows no "x1".
    if (n >= 2) {
      if (count < 2) wndSnprintf(line, static_cast<int32_t>(sizeof line), "#Icon[%u]%s\n", icon, name);
      else wndSnprintf(line, static_cast<int32_t>(sizeof line), "#Icon[%u]%sx%d\n", icon, name, count);
    } else if (count < 2) {
      wndSnprintf(line, static_cast<int32_t>(sizeof line), "#Icon[%u]%s %s", icon, name, mbMenu(102));
    } else {
      wndSnprintf(line, static_cast<int32_t>(sizeof line), "#Icon[%u]%sx%d %s", icon, name, count, mbMenu(102));
    }
    mbAppend(out, size, line);
  }
  if (n >= 2) {
    mbAppend(out, size, "\n");
    mbAppend(out, size, mbMenu(102));
  }
}

// Kinds as the flows use them: 0 asks about taking, 1 about giving up, 4 about reporting; 2
// refuses to give up a mission that forbids it, 3 refuses for one already achieved, 5 says the
// goals are not met, and 6 lists rewards.
void mbComposeMessage(MissionBoardData* d, int32_t kind, int32_t id) {
  // Text ids placed before and after the mission's icon and name, indexed by kind.
  static const int32_t kTexts[6][2] = {{89, 90}, {92, 93}, {94, 95}, {96, 97}, {98, 99}, {100, 101}};
  const stMission* m = dbSearchMission(id);
  if (kind == 6) {
    mbComposeRewards(d, m);
    return;
  }
  if (kind < 0 || kind > 5) {
    d->messageText[0] = '\0';
    return;
  }
  // Taking a mission that cannot be given up adds a warning line in colour 11, and the markup then
  // returns to colour 7.
  if (kind == 0 && dbMissionForbidsGiveUp(m)) {
    wndSnprintf(d->messageText, static_cast<int32_t>(sizeof d->messageText), "%s#Icon[%u]%s%s\n#FontColor[%u]%s#FontColor[%u]",
                mbMenu(89), mbTypeIcon(id), mbName(m), mbMenu(90), 11u, mbMenu(91), 7u);
    return;
  }
  wndSnprintf(d->messageText, static_cast<int32_t>(sizeof d->messageText), "%s#Icon[%u]%s%s", mbMenu(kTexts[kind][0]), mbTypeIcon(id), mbName(m),
              mbMenu(kTexts[kind][1]));
}

// Questions have a yes or no answer that moves flowStep; the other kinds only need to be
// dismissed.
bool mbIsQuestion(int32_t kind) { return kind == 0 || kind == 1 || kind == 4; }

// The set number alone decides whether anything changes, so each list of ids needs a number of its
// own. The early return lets callers ask every frame without rebuilding the guide.
void mbGuideSet(MissionBoardData* d, int32_t set, std::initializer_list<int32_t> ids) {
  if (set == d->guide) return;
  d->guide = set;
  ifKeyAssignClear(d->keyGuide);
  d->guideCount = 0;
  for (int32_t id : ids) {
    ifKeyAssignSetHelp(d->keyGuide, id);
    // Ids past the fourth are still shown but not recorded for missionBoardGuideIds.
    if (d->guideCount < static_cast<int32_t>(std::size(d->guideIds))) d->guideIds[d->guideCount++] = id;
  }
}

// Opens message `kind`; the flow continues in `back` once it closes. Refusals come with sound 6.
void mbOpenMessage(MissionBoardData* d, int32_t kind, int32_t id, int32_t back) {
  // messageText has to be composed first, because both kinds of window take it. Setting flow here
  // overrides the caller's flow from the next frame on, so a caller that wants to resume at a
  // given step sets flowStep itself.
  mbComposeMessage(d, kind, id);
  d->messageKind = kind;
  d->messageMission = id;
  d->questionReady = false;
  d->returnFlow = back;
  d->flow = kMbMessageFlow;
  d->fade = uiScreenFadeWindowCreate(0.5f, 0.0f, 0.0f, 0.0f);
  if (mbIsQuestion(kind)) {
    d->question = uiAnswerCheckWindowCreate(d->messageText, kMbAuto, kMbAuto, kMbAuto, kMbAuto, 0.0f, 0.0f);
    // The values are what mbMessageResult receives: 1 for the first choice, 0 for the second.
    uiAnswerCheckWindowAddChoice(d->question, dbGetStrSystem(1), 1);
    uiAnswerCheckWindowAddChoice(d->question, dbGetStrSystem(2), 0);
    uiAnswerCheckWindowSetCursor(d->question, 1);
    mbGuideSet(d, 3, {0, 5});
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
    mbGuideSet(d, 4, {0});
  }
  QV_LOG_INFO("mission board: message %d about mission %d", kind, id);
}

// 1 yes, 0 no or closed, -1 still open.
int32_t mbMessageResult(MissionBoardData* d) {
  const PadState* pad = padGet(0);
  if (d->question != nullptr) {
    if (!uiAnswerCheckWindowIsReady(d->question)) return -1;
    if (!d->questionReady) QV_LOG_INFO("mission board: question %d ready", d->messageKind);
    d->questionReady = true;
    int32_t value = 0;
    // Cancel is checked before the chosen answer and counts as no, even if a choice was made in
    // the same frame.
    if (padGetTrigger(pad, padCancelMask) != 0) {
      value = 0;
    } else if (!uiAnswerCheckWindowGetResult(d->question, &value)) {
      return -1;
    }
    d->question = uiAnswerCheckWindowClose(d->question);
    d->fade = uiScreenFadeWindowClose(d->fade);
    wndPlaySystemSound(value == 1 ? 0 : 2);
    QV_LOG_INFO("mission board: answered %s", value == 1 ? "yes" : "no");
    return value == 1 ? 1 : 0;
  }
  if (d->message != nullptr) {
    if (padGetTrigger(pad, padDecideMask | padCancelMask) == 0) return -1;
    d->message = wndClose(d->message);
    wndPlaySystemSound(0);
  }
  // Also reached when neither window could be created. The result is then 0, so the flow goes on
  // instead of waiting for a window that does not exist.
  d->fade = uiScreenFadeWindowClose(d->fade);
  return 0;
}

// Banner --------------------------------------------------------------------------------------------------

void mbBannerClose(MbBanner& b) {
  for (int32_t i = 0; i < b.glyphCount; ++i) b.glyphs[i] = wndClose(b.glyphs[i]);
  b.glyphCount = 0;
  b.step = 0;
}

// Starts fully transparent; mbBannerTick sets the alpha from the first frame on. A null result is
// kept in the array and skipped there.
WndObject* mbGlyphWindow(float x, float y, float w, const char* text) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "---";
  desc.frameType = 4;
  desc.x = x;
  desc.y = y;
  desc.w = w;
  desc.h = kMbRowPitch;
  WndObject* g = wndCreate(&desc);
  if (g == nullptr) return nullptr;
  wndSetPlainText(g);
  wndSetFont(g, 0, 18, 22);
  wndSetTextColour(g, 7);
  wndSetEdging(g, true);
  wndSetText(g, text, 0.0f, 0.0f, nullptr);
  wndSetAlpha(g, 0.0f);
  return g;
}

void mbBannerOpen(MbBanner& b, int32_t id, float x, float y, bool fast) {
  // The old glyph windows must be closed before the reset on the next line, which drops their
  // pointers.
  mbBannerClose(b);
  b = MbBanner{};
  b.step = 1;
  b.x = x;
  b.y = y;
  b.fast = fast;
  // Glyph 0 is the type icon, 32 wide, so the name's first letter starts at 32.
  std::snprintf(b.glyphText[0], sizeof b.glyphText[0], "#Icon[%u]", mbTypeIcon(id));
  b.glyphWidth[0] = 32.0f;
  b.glyphCount = 1;
  // Characters step by the text language's encoding; a wide one takes two columns.
  const bool utf8 = wndTextIsUtf8();
  const char* p = mbName(dbSearchMission(id));
  float left = 32.0f;
  // A longer name is cut at the number of glyph slots.
  while (*p != '\0' && b.glyphCount < kMissionBannerGlyphs) {
    const int32_t n = wndCharBytes(p, utf8);
    if (n <= 0) break;
    const int32_t i = b.glyphCount++;
    std::memcpy(b.glyphText[i], p, static_cast<size_t>(n));
    b.glyphText[i][n] = '\0';
    b.glyphLeft[i] = left;
    // A one-byte character followed by a wide one gets lefts 32 and 41, and the next would start
    // at 59.
    b.glyphWidth[i] = n == 1 ? 9.0f : 18.0f;
    left += b.glyphWidth[i];
    p += n;
  }
  for (int32_t i = 0; i < b.glyphCount; ++i)
    b.glyphs[i] = mbGlyphWindow(x + b.glyphLeft[i], y, b.glyphWidth[i] + 4.0f, b.glyphText[i]);
  QV_LOG_INFO("mission board: banner over mission %d (%d glyphs) at %d,%d", id, b.glyphCount, static_cast<int>(x),
              static_cast<int>(y));
}

// Adds 0 to 3 sparkles for a frame step of 1: a random 250 gives 2.5, cut to 2. They appear within
// 60 pixels behind the bar's right edge, so they follow it as it shrinks.
void mbSparkleSpawn(MbBanner& b, float step) {
  const int32_t n = static_cast<int32_t>(step * static_cast<float>(crtRand() % 400) / 100.0f);
  const float width = 430.0f * b.progress;
  for (int32_t k = 0; k < n; ++k) {
    // Takes the first free slot. When all are live the new sparkle is dropped.
    for (MbSparkle& s : b.sparkles) {
      if (s.live) continue;
      static const int32_t kSprites[3] = {521, 522, 523};
      s = MbSparkle{};
      s.live = true;
      s.sprite = kSprites[crtRand() % 3];
      // From 1/10 to 1/29, so fading in takes 10 to 29 frames and fading out the same.
      s.speed = 1.0f / static_cast<float>(10 + crtRand() % 20);
      s.x = b.x + std::max(0.0f, width - static_cast<float>(crtRand() % 60));
      s.y = b.y + static_cast<float>(crtRand() % 32);
      break;
    }
  }
}

void mbSparklesTick(MbBanner& b, float step) {
  for (MbSparkle& s : b.sparkles) {
    if (!s.live) continue;
    // Rise and fade share one speed, so each sparkle climbs about 20 pixels fading in and 20
    // fading out, however fast it is.
    s.y -= s.speed * 20.0f * step;
    if (!s.fadingOut) {
      s.alpha += s.speed * step;
      if (s.alpha >= 1.0f) {
        s.alpha = 1.0f;
        s.fadingOut = true;
      }
    } else {
      s.alpha -= s.speed * step;
      if (s.alpha <= 0.0f) s.live = false;
    }
  }
}

// One frame of the banner; true once it is done.
bool mbBannerTick(MbBanner& b) {
  const float step = mbStep();
  const float speed = b.fast ? 2.0f : 1.0f;
  switch (b.step) {
    case 1:
      b.progress = 1.0f;
      b.step = 2;
      break;
    case 2:
    case 3:
      b.alpha = std::min(1.0f, b.alpha + 0.05f * step * speed);
      if (b.alpha >= 1.0f) b.step = 4;
      break;
    case 4:
    case 5:
      b.progress = std::max(0.0f, b.progress - step * speed / 180.0f);
      mbSparkleSpawn(b, step);
      b.tick += step;
      // Subtracting 16 rather than zeroing keeps the remainder, so the rhythm holds with uneven
      // frame steps.
      if (b.tick >= 16.0f) {
        b.tick -= 16.0f;
        if (b.sound == nullptr || !mmHandleIsPlaying(b.sound)) b.sound = mmSePlaySimple(1, 59, 0, 0, 0);
      }
      if (b.progress <= 0.0f) b.step = 6;
      break;
    case 6:
    case 7:
      b.alpha = std::max(0.0f, b.alpha - step / 60.0f);
      if (b.alpha <= 0.0f) b.step = 8;
      break;
    default:
      break;
  }
  // Runs in all the steps, so sparkles born during the sweep go on fading after it has ended.
  mbSparklesTick(b, step);
  const float edge = 430.0f * b.progress - 32.0f;
  for (int32_t i = 0; i < b.glyphCount; ++i) {
    // Each glyph fades across its own width as the edge passes. For left 41 and width 9 it is full
    // at edge 41, half at 36.5 and gone at 32. Widths are 9, 18 or 32, so the division is never by
    // zero.
    const float shown = std::clamp((edge - b.glyphLeft[i]) / b.glyphWidth[i] + 1.0f, 0.0f, 1.0f);
    if (b.glyphs[i] != nullptr) wndSetAlpha(b.glyphs[i], shown * b.alpha);
  }
  return b.step >= 8;
}

void mbBannerDraw(const MbBanner& b) {
  if (b.step == 0) return;
  const float width = 430.0f * b.progress;
  // Below 111 pixels the bar also fades with its width, so at 55.5 it has half its alpha and does
  // not end abruptly.
  const float alpha = width < 111.0f ? b.alpha * width / 111.0f : b.alpha;
  if (width > 0.0f) uiDrawBar3(518, 519, 520, b.x - 2.0f, b.y - 4.0f, 0.0f, alpha, width);
  for (const MbSparkle& s : b.sparkles)
    if (s.live) uiDrawSpriteA(s.sprite, s.x, s.y, 0.0f, s.alpha);
}

// Failure animation ---------------------------------------------------------------------------------------

void mbAnimStart(MissionBoardData* d) {
  d->anim.step = 0;
  d->anim.index = 0;
  d->anim.timer = 0.0f;
  d->anim.highlightAlpha = 0.0f;
  ifKeyAssignClear(d->keyGuide);
  d->guide = 0;
  d->guideCount = 0;
}

// One frame of the failure animation; true once every mission is marked and the highlight is gone.
bool mbAnimTick(MissionBoardData* d) {
  MbFailAnim& a = d->anim;
  const float step = mbStep();
  const float speed = d->fastAnim ? 2.0f : 1.0f;
  // Closes a quarter of the remaining gap each frame. The cap at 1 stops a long frame from
  // overshooting.
  if (d->list != nullptr) a.highlightY += (mbCursorRowOffset(d) - a.highlightY) * std::min(1.0f, 0.25f * step);
  switch (a.step) {
    case 0:
      // The rows are rebuilt first, because a report has changed the database since they were last
      // made.
      mbBuildRows(d, d->current);
      mbSetDetail(d, mbSelected(d));
      a.step = 3;
      break;
    case 3:
      a.firstOffset = d->rowOffsets[0];
      a.step = 4;
      break;
    case 4:
      a.highlightAlpha = std::min(1.0f, a.highlightAlpha + step * speed / 60.0f);
      if (a.highlightAlpha >= 1.0f) a.step = 1;
      break;
    case 1:
      if (a.index >= a.count) {
        a.step = 9;
        break;
      }
      a.targetRow = mbRowOf(d, a.ids[a.index]);
      a.timer = 0.0f;
      // A mission that is no longer listed has no row to sweep, so it goes straight to being
      // marked.
      a.step = a.targetRow >= 0 ? 2 : 7;
      break;
    case 2: {
      const int32_t row = mbSelectedRow(d);
      // An empty list gives row -1, which has to end the walk too, as the cursor could not reach
      // the target.
      if (row == a.targetRow || row < 0) {
        a.step = 5;
        break;
      }
      a.timer += step;
      if (a.timer >= (d->fastAnim ? 5.0f : 10.0f)) {
        a.timer = 0.0f;
        // The cursor goes one row every 10 frames, or 5 when fast: from row 2 to row 5 takes three
        // moves.
        wndListSetIndex(d->list, row + (a.targetRow > row ? 1 : -1));
      }
      break;
    }
    case 5:
      // x 42 is 20 inside the list's left edge. For the first slot, offset 16 puts the banner at y
      // 118.
      mbBannerOpen(d->banner, a.ids[a.index], 42.0f, mbCursorRowOffset(d) + 102.0f, d->fastAnim);
      a.step = 6;
      break;
    case 6:
      d->banner.fast = d->fastAnim;
      if (mbBannerTick(d->banner)) {
        mbBannerClose(d->banner);
        a.step = 7;
      }
      break;
    case 7:
      // Marked only after the banner, so the row is still in its old state while it is swept. The
      // rebuild puts the cursor back on the current mission, and the next walk starts from there.
      dbMarkMissionFailed(a.ids[a.index]);
      QV_LOG_INFO("mission board: mission %d marked failed", a.ids[a.index]);
      mbBuildRows(d, d->current);
      mbSetDetail(d, mbSelected(d));
      ++a.index;
      a.step = 1;
      break;
    case 9:
      a.highlightAlpha = std::max(0.0f, a.highlightAlpha - step * speed / 60.0f);
      if (a.highlightAlpha <= 0.0f) a.step = -1;
      break;
    default:
      return true;
  }
  return a.step == -1;
}

// Rank window ---------------------------------------------------------------------------------------------

void mbOpenRankWindow(MissionBoardData* d, int32_t rank) {
  // The records cover lo up to but not including hi, whichever way the rank moved. From 3 to 5 and
  // from 5 to 3 both list records 3 and 4, and only the heading differs.
  const int32_t lo = std::min(rank, d->rankBefore), hi = std::max(rank, d->rankBefore);
  d->rankText[0] = '\0';
  d->rankRows = 0;
  for (int32_t n = lo; n < hi && n < lo + kMissionBoardMaxRows; ++n) {
    const stBossPowerUp* p = dbGetBossPowerUp(n);
    if (p == nullptr) continue;
    const stAbility* ability = dbSearchAbility(dbI32(p, 4));
    char line[160];
    // Lines stand 32 apart from y 12. The row number is capped at the last visible one, which
    // matters only for records that are counted but not appended.
    wndSnprintf(line, static_cast<int32_t>(sizeof line), "%s#FontPos[%d,%d]#Icon[%u]#FontColor[%u]%s", d->rankRows == 0 ? "" : "\n", 4,
                static_cast<int32_t>(kMbRowPitch) * std::min(d->rankRows, kMbRankRowsShown - 1) + 16 - 4,
                static_cast<unsigned>(dbAbilityGetIcon(ability)), 7u, mbText(dbItemGetName(ability)));
    if (d->rankRows < kMbRankRowsShown) mbAppend(d->rankText, sizeof d->rankText, line);
    ++d->rankRows;
  }
  const float shown = static_cast<float>(std::min(d->rankRows, kMbRankRowsShown));
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "---";
  desc.frameType = 6;
  desc.style = 26;
  desc.x = 322.0f;
  // Centres the window on y 250: two rows make it 104 high, starting at y 198.
  desc.y = 250.0f - (shown * kMbRowPitch + 40.0f) * 0.5f;
  desc.w = 316.0f;
  desc.h = shown * kMbRowPitch + 40.0f;
  desc.transProc = wndDefTransition;
  d->fade = uiScreenFadeWindowCreate(0.5f, 0.0f, 0.0f, 0.0f);
  d->rankHelp = uiUnderExpCreate("", nullptr, 10, 480.0f, 488.0f);
  d->rankWindow = wndCreate(&desc);
  if (d->rankWindow != nullptr) {
    wndSetPlainText(d->rankWindow);
    wndSetTextSpacing(d->rankWindow, 0.0f, 7.0f);
    wndSetEdging(d->rankWindow, true);
    wndSetText(d->rankWindow, d->rankText, 0.0f, 0.0f, nullptr);
  }
  WndCreateDesc head;
  wndDescInit(&head);
  head.name = "---";
  head.frameType = 4;
  head.x = desc.x;
  head.y = desc.y - kMbRowPitch;
  head.w = desc.w;
  head.h = kMbRowPitch;
  d->rankHeader = wndCreate(&head);
  if (d->rankHeader != nullptr) {
    wndSetPlainText(d->rankHeader);
    wndSetFont(d->rankHeader, 0, kernelGetLanguage() == 1 ? 15 : 18, 22);
    wndSetTextColour(d->rankHeader, 13);
    wndSetText(d->rankHeader, mbMenu(rank > d->rankBefore ? 110 : 111), 0.0f, 0.0f, nullptr);
  }
  mbGuideSet(d, 5, {0});
  QV_LOG_INFO("mission board: rank %d -> %d (%d records)", d->rankBefore, rank, d->rankRows);
}

// All four were opened together. The fade is the one pointer the board also uses for messages,
// sorting and the acquisition window, so it must be closed here before another of them opens.
void mbCloseRankWindow(MissionBoardData* d) {
  d->rankWindow = wndClose(d->rankWindow);
  d->rankHeader = wndClose(d->rankHeader);
  d->rankHelp = uiUnderExpClose(d->rankHelp);
  d->fade = uiScreenFadeWindowClose(d->fade);
}

// Sort order ----------------------------------------------------------------------------------------------

void mbOpenSort(MissionBoardData* d) {
  MissionSortRequest request;
  request.current = menuMissionBoardSortType();
  for (int32_t t = 1; t <= kMbSortTypes; ++t) request.types[request.count++] = t;
  d->fade = uiScreenFadeWindowCreate(0.5f, 0.0f, 0.0f, 0.0f);
  d->sortList = uiMissionSortListCreate(&request);
  d->flow = kMbSortFlow;
  mbGuideSet(d, 6, {0, 5});
  QV_LOG_INFO("mission board: sort order open on %d", request.current);
}

void mbSortFlow(MissionBoardData* d) {
  const PadState* pad = padGet(0);
  // If the sort window could not be created, the flow falls through to the closing lines and
  // returns to the list.
  bool leave = d->sortList == nullptr;
  if (!leave && padGetTrigger(pad, padCancelMask) != 0) {
    wndPlaySystemSound(2);
    leave = true;
  } else if (!leave && (padGetTrigger(pad, padDecideMask) != 0 || uiMouseClickedCursorRow(d->sortList))) {
    const int32_t type = uiMissionSortListGetCurrent(d->sortList);
    if (type >= 1) {
      menuMissionBoardSetSortType(type);
      // Done before the rebuild, so that both the sort and the rows' icons see the changed marks.
      if (type == kMissionSortNewFirst) dbClearViewedMissionMarks();
      // The mission is remembered by id, because its row number changes with the order.
      const int32_t keep = mbSelected(d);
      mbBuildRows(d, keep);
      d->current = mbSelected(d);
      QV_LOG_INFO("mission board: sorted by %d", type);
    }
    wndPlaySystemSound(0);
    leave = true;
  } else if (!leave) {
    uiMissionSortListInput(d->sortList);
  }
  if (!leave) return;
  d->sortList = uiMissionSortListClose(d->sortList);
  d->fade = uiScreenFadeWindowClose(d->fade);
  d->flow = kMbMain;
}

// Target inspection -------------------------------------------------------------------------------------

// A mission not yet cleared whose targets are monsters (kind 1) or items (kind 2) can be inspected.
bool mbCanInspect(int32_t id) {
  const stMission* m = dbSearchMission(id);
  // A mission without targets is refused here, as mbInspectFlow takes the cursor modulo the target
  // count.
  if (m == nullptr || dbIsMissionReported(id) || mbTargetCount(m) == 0) return false;
  const int32_t kind = dbI32(m, 24);
  return kind == 1 || kind == 2;
}

void mbOpenInspect(MissionBoardData* d) {
  d->flow = kMbInspectFlow;
  d->targetCursor = 0;
  d->pointerPhase = 0.0f;
  QV_LOG_INFO("mission board: inspecting the targets of mission %d", d->current);
}

// The target row under the pointer (x 566..916, three rows from y 314), -1 none.
int32_t mbTargetUnderPointer(float x, float y, int32_t targets) {
  static constexpr float kTop[4] = {314.0f, 344.0f, 377.0f, 408.0f};
  if (x < 566.0f || x >= 916.0f) return -1;
  // Row k spans kTop[k] up to kTop[k + 1], so y 350 is row 1. Three rows use all four bounds, and
  // the limit of 3 keeps the lookup inside the table.
  for (int32_t k = 0; k < std::min(targets, 3); ++k)
    if (y >= kTop[k] && y < kTop[k + 1]) return k;
  return -1;
}

// Has two levels. While the acquisition window is open it alone gets input, and closing it returns
// to the target rows. Cancel on the rows returns to the list.
void mbInspectFlow(MissionBoardData* d) {
  const PadState* pad = padGet(0);
  // 5 degrees a frame gives one full sway in 72 frames. The remainder keeps the phase small
  // however long the inspection lasts.
  d->pointerPhase = std::fmod(d->pointerPhase + 5.0f * mbStep(), 360.0f);
  if (d->acquire != nullptr) {
    if (padGetTrigger(pad, padCancelMask | kMbInspectButton) != 0) {
      wndPlaySystemSound(2);
      d->acquire = missionAcquireClose(d->acquire);
      d->fade = uiScreenFadeWindowClose(d->fade);
    } else {
      missionAcquireInput(d->acquire);
    }
    mbGuideSet(d, 10, {5});
    return;
  }
  const stMission* m = dbSearchMission(d->current);
  const int32_t targets = mbTargetCount(m);
  // Leaving on zero targets also protects the modulo below from dividing by zero.
  if (padGetTrigger(pad, padCancelMask) != 0 || targets == 0) {
    wndPlaySystemSound(2);
    d->targetCursor = -1;
    d->flow = kMbMain;
    return;
  }
  float mx = 0.0f, my = 0.0f;
  bool moved = false;
  const bool clicked = uiMouseGetState(0, &mx, &my, &moved);
  const int32_t hovered = mbTargetUnderPointer(mx, my, targets);
  int32_t next = d->targetCursor;
  // A fresh press wraps round, so up from row 0 of 3 gives (0 + 2) % 3 = 2. A held key stops at
  // the ends. Presses are tested first so that they take the wrapping path.
  if (padGetTrigger(pad, kMbPadUp) != 0) {
    next = (next + targets - 1) % targets;
  } else if (padGetTrigger(pad, kMbPadDown) != 0) {
    next = (next + 1) % targets;
  } else if (padGetRepeat(pad, kMbPadUp) != 0) {
    next = std::max(0, next - 1);
  } else if (padGetRepeat(pad, kMbPadDown) != 0) {
    next = std::min(targets - 1, next + 1);
  } else if (moved && hovered >= 0) {
    next = hovered;
  }
  if (next != d->targetCursor) {
    d->targetCursor = next;
    wndPlaySystemSound(3);
  }
  const bool open = padGetTrigger(pad, padDecideMask | kMbInspectButton) != 0 || (clicked && hovered >= 0);
  const int32_t kind = dbI32(m, 24);
  const int32_t target = dbI32(m, 28 + 8 * static_cast<uint32_t>(d->targetCursor));
  if (open && (kind == 1 || kind == 2) && target > 0) {
    wndPlaySystemSound(0);
    d->fade = uiScreenFadeWindowCreate(0.5f, 0.0f, 0.0f, 0.0f);
    d->acquire = missionAcquireOpen(kind == 1 ? kMissionAcquireMonster : kMissionAcquireItem, target);
  }
  mbGuideSet(d, 9, {0, 5});
}

// Flows ---------------------------------------------------------------------------------------------------

int32_t mbMainFlow(MissionBoardData* d) {
  const PadState* pad = padGet(0);
  switch (d->step) {
    case 0:
      // Stores the default order when none has been saved, before mbBuildRows sorts by it.
      if (dbGetMenuMemory(0) == 0) menuMissionBoardSetSortType(1);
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
      // Checked before decide, so cancel wins when both come in one frame.
      if (padGetTrigger(pad, padCancelMask) != 0) {
        wndPlaySystemSound(2);
        d->step = 2;
        break;
      }
      if (decide && d->mode == kMissionBoardTake) {
        // Only one mission can be active, so with one already taken this gives the refusal sound.
        if (id != 0 && active == 0) {
          wndPlaySystemSound(0);
          d->flow = kMbTakeFlow;
          d->flowStep = 0;
        } else {
          wndPlaySystemSound(6);
        }
      } else if (decide && d->mode == kMissionBoardReport) {
        if (id != 0 && id == active) {
          // Reporting needs the goals met and the mission flagged as achieved. If either is
          // missing, message 5 explains and returns to the list.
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
        const stMission* m = dbSearchMission(id);
        if (id != 0 && id == active && m != nullptr) {
          // Tested before the ban on giving up, so an achieved mission gets message 3 even if it
          // also forbids giving up.
          if (dbIsMissionAchieved(id)) {
            mbOpenMessage(d, 3, id, kMbMain);
          } else if (dbMissionForbidsGiveUp(m)) {
            mbOpenMessage(d, 2, id, kMbMain);
          } else {
            wndPlaySystemSound(0);
            d->flow = kMbFinishFlow;
            d->finishReport = false;
            d->flowStep = 0;
          }
        } else {
          wndPlaySystemSound(6);
        }
      } else if (padGetTrigger(pad, kMbInspectButton) != 0 && mbCanInspect(id)) {
        wndPlaySystemSound(0);
        mbOpenInspect(d);
        break;
      } else if (padGetTrigger(pad, kMbSortButton) != 0) {
        wndPlaySystemSound(0);
        mbOpenSort(d);
        break;
      } else if (d->list != nullptr && padGetTrigger(pad, kMbInspectButton) == 0) {
        // The list gets the cursor keys only when no button was used this frame, so a press does
        // not both act on a row and move away from it.
        wndInput(d->list, wndGetDefaultInput());
      }
      // A message opened above has set its own flow and guide, which this must not overwrite.
      if (d->flow == kMbMain) {
        const bool inspect = mbCanInspect(mbSelected(d));
        if (d->mode == kMissionBoardView) {
          if (inspect) mbGuideSet(d, 7, {29, 82, 5});
          else mbGuideSet(d, 1, {29, 5});
        } else {
          if (inspect) mbGuideSet(d, 8, {0, 29, 82, 5});
          else mbGuideSet(d, 2, {0, 29, 5});
        }
      }
      const int32_t now = mbSelected(d);
      // Refreshes the pane only when the cursor reaches another mission, so the text is not
      // composed every frame.
      if (now != d->detailId && now != 0) mbSetDetail(d, now);
      break;
    }
    case 2:
      d->list = wndClose(d->list);
      d->listHeader = wndClose(d->listHeader);
      d->step = 3;
      break;
    default:
      d->detail = wndClose(d->detail);
      QV_LOG_INFO("mission board: closed");
      return 1;
  }
  return 0;
}

// Runs twice per attempt: first to open the question, then after the answer. Only a yes, step 2,
// takes the mission; a no goes straight back to the list.
void mbTakeFlow(MissionBoardData* d) {
  if (d->flowStep == 0) {
    d->flowStep = 1;
    mbOpenMessage(d, 0, d->current, kMbTakeFlow);
    return;
  }
  if (d->messageKind == 0 && d->flowStep == 2) {
    if (dbTakeMission(d->messageMission)) QV_LOG_INFO("mission board: took mission %d", d->messageMission);
    // Runs even if the take was refused, so the list shows what the database now holds. After a
    // success the names change colour, as a mission is active.
    mbBuildRows(d, d->messageMission);
  }
  d->flow = kMbMain;
}

// The missions to animate: the one given up, or those the report ran out of time.
void mbCollectFailures(MissionBoardData* d) {
  d->anim.count = 0;
  if (!d->finishReport) {
    d->anim.ids[d->anim.count++] = d->messageMission;
    return;
  }
  // The rows still date from before the report, so this checks the missions that were listed then.
  for (int32_t i = 0; i < d->rowCount && d->anim.count < kMissionBoardMaxRows; ++i) {
    const int32_t id = d->rows[i].id;
    // Those already marked failed are left out, so no mission is swept twice.
    if (dbIsMissionFailed(id) || dbGetMissionTimeLeft(id) != 0) continue;
    QV_LOG_INFO("mission board: mission %d ran out of time", id);
    d->anim.ids[d->anim.count++] = id;
  }
}

// Slots without a known item or with no positive count are skipped. The party's skill sets are
// applied again only if something was added.
void mbGrantRewards(const stMission* m) {
  bool any = false;
  for (int32_t k = 0; k < 3; ++k) {
    int32_t count = 0;
    const int32_t item = dbMissionGetReward(m, k, &count);
    if (dbSearchItemRaw(item) == nullptr || count <= 0) continue;
    dbAddItem(item, count, true);
    QV_LOG_INFO("mission board: reward %d x item %d", count, item);
    any = true;
  }
  if (!any) return;
  for (int32_t i = 0; i < dbGetPartyNum(); ++i) {
    stChara* member = dbGetPartyMember(i);
    uint8_t* set = member != nullptr ? dbCharaGetSkillSet(member) : nullptr;
    if (set != nullptr) dbCharaApplySkillSet(member, set);
  }
}

// Yes and no must keep the values 2 and 3: mbMessageFlow writes them for the take flow too, which
// compares with a plain 2. A report passes ask, yes, stamp, report, animate, rank and done. A
// give-up goes from yes straight to animate.
enum MbFinishStep : int32_t {
  kMbFinAsk = 0,
  kMbFinAsked = 1,
  kMbFinYes = 2,
  kMbFinNo = 3,
  kMbFinRewards = 4,
  kMbFinReport = 5,
  kMbFinAnimate = 6,
  kMbFinRank = 7,
  kMbFinDone = 8,
  kMbFinStamp = 9,
};

void mbFinishFlow(MissionBoardData* d) {
  const PadState* pad = padGet(0);
  switch (d->flowStep) {
    case kMbFinAsk:
      // Taken before the question, as later steps change the state the index is read from.
      d->rankBefore = dbGetBossPowerUpIndex();
      d->flowStep = kMbFinAsked;
      mbOpenMessage(d, d->finishReport ? 4 : 1, d->current, kMbFinishFlow);
      break;
    case kMbFinYes:
      // Giving up has no stamp, reward or report step. The mission itself is swept as the failure.
      if (!d->finishReport) {
        d->flowStep = kMbFinAnimate;
        break;
      }
      // The clear stamp comes down first; decide or cancel jumps it to its end.
      mbStampStart(d->res, false);
      mmSePlaySimple(0, 25, 0, 0, 0);
      QV_LOG_INFO("mission board: clear stamp on mission %d", d->messageMission);
      d->flowStep = kMbFinStamp;
      break;
    case kMbFinStamp: {
      const bool skip = padGetTrigger(pad, padDecideMask | padCancelMask) != 0;
      if (!mbStampDone(d->res) && !skip) break;
      if (mbStampPlaying(d->res)) d->res.stamp->SetFrameRatio(1.0f);
      const int32_t id = d->messageMission;
      int32_t count = 0;
      if (dbMissionGetReward(dbSearchMission(id), 0, &count) != 0) {
        // Set before the message opens. Message 6 is not a question, so flowStep is left alone and
        // the flow resumes here when it closes.
        d->flowStep = kMbFinReport;
        mbOpenMessage(d, 6, id, kMbFinishFlow);
        d->messageMission = id;
      } else {
        d->flowStep = kMbFinReport;
      }
      break;
    }
    case kMbFinReport: {
      const int32_t id = d->messageMission;
      // The rewards are handed over after the message about them has closed and just before the
      // mission is recorded as reported.
      mbGrantRewards(dbSearchMission(id));
      d->res.stampShown = false;
      dbReportMission(id);
      if (dbCountReportedMissions() > 99) dbUnlockTrophy(kMbClearedAchievement);
      dbAddMissionCount(1);
      QV_LOG_INFO("mission board: reported mission %d", id);
      d->flowStep = kMbFinAnimate;
      break;
    }
    case kMbFinAnimate:
      mbCollectFailures(d);
      // With no mission to sweep, the animation and the rank comparison are both skipped.
      if (d->anim.count == 0) {
        d->flowStep = kMbFinDone;
        break;
      }
      mbAnimStart(d);
      d->flowStep = kMbFinRank;
      break;
    case kMbFinRank:
      // The step stays here while the rank window is open. The animation then rests at -1, so this
      // block is passed over and only the key press is awaited.
      if (d->anim.step != -1) {
        d->fastAnim = d->fastAnim || padGetTrigger(pad, padDecideMask | padCancelMask) != 0;
        if (!mbAnimTick(d)) break;
        d->fastAnim = false;
        // The rank is compared only after missions were marked failed.
        const int32_t rank = dbGetBossPowerUpIndex();
        if (rank != d->rankBefore) mbOpenRankWindow(d, rank);
      }
      if (d->rankWindow != nullptr) {
        if (padGetTrigger(pad, padDecideMask | padCancelMask) == 0) break;
        mbCloseRankWindow(d);
        wndPlaySystemSound(0);
      }
      d->flowStep = kMbFinDone;
      break;
    case kMbFinDone:
      if (!d->finishReport) {
        // Cancelled only after the animation, so the mission is still the active one while its
        // name is swept away.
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

// Holds the board until the window is answered, then gives control back to the flow that opened
// it.
void mbMessageFlow(MissionBoardData* d) {
  const int32_t result = mbMessageResult(d);
  if (result < 0) return;
  d->flow = d->returnFlow;
  // The flow that asked goes on at step 2 on yes, 3 on no; after a message it goes on where it was.
  if (mbIsQuestion(d->messageKind)) d->flowStep = result == 1 ? kMbFinYes : kMbFinNo;
}

// Only the main flow can end the board. The others return 0 and must first go back to it.
int32_t mbRun(MissionBoardData* d) {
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
    case kMbSortFlow:
      mbSortFlow(d);
      return 0;
    case kMbInspectFlow:
      mbInspectFlow(d);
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
      // Nothing runs until the loads have settled, and the list is first created after that.
      if (!mbResourcesReady(d->res)) break;
      if (mbStampPlaying(d->res)) d->res.stamp->Update(sysGetFrameRate());
      if (mbRun(d) != 0) wndSetFinished(win);
      break;
    case kWndMsgDrawAfterBack:
      if (d->anim.highlightAlpha > 0.0f)
        mbDrawWhole(d->res, 1, 0.0f, d->anim.highlightY - 430.0f, 4.0f, d->anim.highlightAlpha);
      mbBannerDraw(d->banner);
      break;
    case kWndMsgUnlinked:
    // Either message may come first. Cleanup clears the user data, so the other finds no block and
    // returns early, and the block is freed once.
    case kWndMsgClosing:
      dbClearViewedMissionMarks();
      if (d->list != nullptr) {
        wndClearLines(d->list);
        // The children use the same block. Cutting their pointer first makes their procedures
        // return early on messages that arrive while they close.
        wndSetUserData(d->list, nullptr);
      }
      if (d->detail != nullptr) wndSetUserData(d->detail, nullptr);
      mbBannerClose(d->banner);
      mbResourcesRelease(d->res);
      // The menu frame, key guide and caption window are not closed here, as they came from the
      // caller in MenuFrameSet.
      for (WndObject* w : {d->list, d->listHeader, d->detail, d->rankWindow, d->rankHeader, d->message}) wndClose(w);
      uiUnderExpClose(d->rankHelp);
      uiMissionSortListClose(d->sortList);
      missionAcquireClose(d->acquire);
      uiScreenFadeWindowClose(d->fade);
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

// A stored 0 means no order has been saved, and reads as order 1.
int32_t menuMissionBoardSortType() {
  const uint32_t t = dbGetMenuMemory(0);
  return t == 0 ? 1 : static_cast<int32_t>(t);
}
// Negative values are stored as 0, which the getter above turns back into order 1.
void menuMissionBoardSetSortType(int32_t type) { dbSetMenuMemory(0, static_cast<uint32_t>(std::max(type, 0))); }

// Ten points to a star: 10 gives 1, 11 gives 2, and anything above 40 gives 5. Zero or less still
// gives one star.
int32_t missionBoardStarCount(int32_t points) {
  if (points <= 10) return 1;
  if (points <= 20) return 2;
  if (points <= 30) return 3;
  if (points <= 40) return 4;
  return 5;
}

// Starts the loads and returns at once; the list appears on a later frame. The result is null if
// the block or the window cannot be made, with the block freed again in the second case.
WndObject* menuMissionBoardOpen(WndObject* owner, const MenuFrameSet& frames, int32_t mode) {
  // An unknown mode falls back to viewing. The title lookup below depends on this range.
  if (mode < kMissionBoardView || mode > kMissionBoardGiveUp) mode = kMissionBoardView;
  auto* d = static_cast<MissionBoardData*>(mlMemory::AllocInterfaceHigh(sizeof(MissionBoardData), "Resource"));
  if (d == nullptr) return nullptr;
  // All-zero is the starting state of the flows and pointers. The two fields whose idle value is
  // -1 are set after it.
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  d->targetCursor = -1;
  d->mode = mode;
  d->owner = owner;
  d->menuFrame = frames.frame;
  d->underExp = frames.underExp;
  d->keyGuide = frames.keyGuide;
  d->anim.step = -1;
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
  mbResourcesLoad(d->res);
  QV_LOG_INFO("mission board: opened in mode %d", mode);
  return win;
}

// Also drives the board: each call sends it one round of input, so it should be called once a
// frame. When it turns false, the caller still has to call menuMissionBoardClose.
bool menuMissionBoardIsOpen(WndObject* board) {
  if (board == nullptr) return false;
  wndInput(board, wndGetDefaultInput());
  // Looked up again after the input, which may have finished or closed the board.
  return mbData(board) != nullptr && !wndIsFinished(board);
}

void menuMissionBoardClose(WndObject* board) {
  if (board != nullptr) wndClose(board);
}

std::vector<int32_t> missionBoardGuideIds(const WndObject* board) {
  const MissionBoardData* d = mbData(board);
  if (d == nullptr) return {};
  return std::vector<int32_t>(d->guideIds, d->guideIds + d->guideCount);
}

int32_t missionBoardTargetCursor(const WndObject* board) {
  const MissionBoardData* d = mbData(board);
  return d != nullptr && d->flow == kMbInspectFlow ? d->targetCursor : -1;
}

WndObject* missionBoardAcquireWindow(const WndObject* board) {
  const MissionBoardData* d = mbData(board);
  return d != nullptr ? d->acquire : nullptr;
}

int32_t missionBoardRowCount(const WndObject* board) {
  const MissionBoardData* d = mbData(board);
  return d != nullptr ? d->rowCount : 0;
}
int32_t missionBoardRowId(const WndObject* board, int32_t row) {
  const MissionBoardData* d = mbData(board);
  return d != nullptr && row >= 0 && row < d->rowCount ? d->rows[row].id : 0;
}
// The pointer leads into the board's own rows, so the text changes with the next mbBuildRows and
// is gone once the board closes.
const char* missionBoardRowText(const WndObject* board, int32_t row) {
  const MissionBoardData* d = mbData(board);
  return d != nullptr && row >= 0 && row < d->rowCount ? d->rows[row].text : nullptr;
}
// The mission under the cursor when the main flow last ran. During other flows it keeps its value,
// and they act on it.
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
// The text of the last message stays readable after its window has closed.
const char* missionBoardMessageText(const WndObject* board) {
  const MissionBoardData* d = mbData(board);
  return d != nullptr ? d->messageText : nullptr;
}
WndObject* missionBoardRankWindow(const WndObject* board) {
  const MissionBoardData* d = mbData(board);
  return d != nullptr ? d->rankWindow : nullptr;
}
WndObject* missionBoardListWindow(const WndObject* board) {
  const MissionBoardData* d = mbData(board);
  return d != nullptr ? d->list : nullptr;
}
const char* missionBoardRankText(const WndObject* board) {
  const MissionBoardData* d = mbData(board);
  return d != nullptr ? d->rankText : nullptr;
}
const char* missionBoardDetailText(const WndObject* board) {
  const MissionBoardData* d = mbData(board);
  // detailText outlives the pane's window, so the window is checked to avoid returning a stale
  // text.
  return d != nullptr && d->detail != nullptr ? d->detailText : nullptr;
}
int32_t missionBoardDetailStars(const WndObject* board) {
  const MissionBoardData* d = mbData(board);
  return d != nullptr && d->detail != nullptr ? d->stars : 0;
}
WndObject* missionBoardSortList(const WndObject* board) {
  const MissionBoardData* d = mbData(board);
  return d != nullptr ? d->sortList : nullptr;
}
int32_t missionBoardBannerGlyphs(const WndObject* board) {
  const MissionBoardData* d = mbData(board);
  return d != nullptr && d->banner.step != 0 ? d->banner.glyphCount : 0;
}
// Can be lower than missionBoardBannerGlyphs, as a glyph whose window could not be created still
// has its text and its place.
int32_t missionBoardBannerWindows(const WndObject* board) {
  const MissionBoardData* d = mbData(board);
  int32_t n = 0;
  if (d != nullptr && d->banner.step != 0)
    for (int32_t i = 0; i < d->banner.glyphCount; ++i) n += d->banner.glyphs[i] != nullptr ? 1 : 0;
  return n;
}
const char* missionBoardBannerGlyph(const WndObject* board, int32_t i) {
  const MissionBoardData* d = mbData(board);
  return d != nullptr && d->banner.step != 0 && i >= 0 && i < d->banner.glyphCount ? d->banner.glyphText[i] : nullptr;
}
float missionBoardBannerY(const WndObject* board) {
  const MissionBoardData* d = mbData(board);
  return d != nullptr && d->banner.step != 0 ? d->banner.y : 0.0f;
}

// Base mission window ----------------------------------------------------------------------------------------

namespace {

struct MissionBaseData {
  // 0 is the first opening and 1 a return from the board; both build what is missing. 2 takes
  // input, and 3 closes.
  int32_t step;
  // 0 opens the board, 1 runs it, 2 closes it and returns to the wheel.
  int32_t boardStep;
  // Keeps the last choice so that the rebuilt wheel opens on it.
  int32_t lastCommand;
  WndObject* frame;
  // The key guide and menu frame stay open while the board runs and are lent to it.
  WndObject* keyGuide;
  WndObject* menuFrame;
  WndObject* underExp;
  WndObject* wheel;
  WndObject* detail;
  WndObject* background;
  WndObject* board;
  int32_t boardMode;  // 0 while the wheel runs
  int32_t shownCommand;  // the wheel's command last logged; 0 while the wheel is away
};

MissionBaseData* mbBase(const WndObject* w) {
  return w != nullptr ? static_cast<MissionBaseData*>(wndGetUserData(w)) : nullptr;
}

// Returns 1 once closed. Steps 0 and 1 create only what is null, since the menu frame and key
// guide survive a visit to the board while the wheel, detail and caption do not.
int32_t mbBaseMain(MissionBaseData* d) {
  const PadState* pad = padGet(0);
  switch (d->step) {
    case 0:
    case 1:
      // Nothing is built until the background is ready, so the windows placed after it have
      // something to stand on.
      if (!uiBgWindowIsReady(d->background)) break;
      if (d->menuFrame != nullptr) {
        uiMenuFrameSetTitle(d->menuFrame, 20, false);
        uiMenuFrameSetMode(d->menuFrame, 1, false);
      } else {
        d->menuFrame = uiMenuFrameCreate(20, 1);
      }
      if (d->keyGuide == nullptr) d->keyGuide = ifKeyAssignCreate(0.0f, 0.0f, true);
      // The board leaves its own help entries in the shared guide, so the entries are set again on
      // each return.
      ifKeyAssignClear(d->keyGuide);
      ifKeyAssignSetHelp(d->keyGuide, 0);
      ifKeyAssignSetHelp(d->keyGuide, 5);
      if (d->underExp == nullptr) d->underExp = uiUnderExpCreate("", nullptr, 10, 480.0f, 488.0f);
      if (d->detail == nullptr) {
        d->detail = uiMenuDetailCreate();
        // Together with the wheel's placement below, this fixes the stacking order as background,
        // detail, wheel.
        if (d->detail != nullptr) wndPlaceAfter(d->detail, d->background);
      }
      if (d->wheel == nullptr) {
        d->wheel = uiMenuCommandCreate();
        uiMenuCommandClear(d->wheel);
        for (int32_t id = 26; id <= 28; ++id)
          if (uiMenuCommandIsUnlocked(id)) uiMenuCommandAdd(d->wheel, id);
        // The wheel opens on the last command, or on 26 at the first visit. The final argument is
        // true only for that first opening.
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
          // Commands 26, 27 and 28 give board modes 1, 2 and 3. Being non-zero, the mode sends the
          // next frames to mbBaseBoard.
          d->boardMode = command - 25;
          d->boardStep = 0;
          // Step 1 rather than 0, so that coming back counts as a return and not as a first
          // opening.
          d->step = 1;
          d->shownCommand = 0;
          wndPlaySystemSound(1);
        }
      }
      // The wheel takes input from here on: scripts wait for this line before they turn it.
      if (d->step == 2 && d->wheel != nullptr && uiMenuCommandGetCurrent(d->wheel) != d->shownCommand) {
        d->shownCommand = uiMenuCommandGetCurrent(d->wheel);
        QV_LOG_INFO("mission counter: wheel on command %d", d->shownCommand);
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

// Runs in place of the wheel while boardMode is set. Resetting boardMode at the end hands control
// back to mbBaseMain, whose step already asks for a rebuild.
void mbBaseBoard(MissionBaseData* d) {
  switch (d->boardStep) {
    case 0:
      // The pointers take the close calls' results, and mbBaseMain later recreates those that are
      // null.
      d->detail = uiMenuDetailClose(d->detail);
      d->wheel = uiMenuCommandCloseAnim(d->wheel, false);
      d->underExp = uiUnderExpClose(d->underExp);
      d->board = menuMissionBoardOpen(d->frame, MenuFrameSet{d->menuFrame, nullptr, d->keyGuide}, d->boardMode);
      d->boardStep = 1;
      break;
    case 1:
      // This call also feeds the board its input. If the board could not be opened the pointer is
      // null, so the answer is false and the wheel returns.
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
  // The block is allocated while the window is being created, so there is no user data before this
  // message.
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
      // The wheel and the board never run in the same frame.
      if (d->boardMode != 0) {
        mbBaseBoard(d);
      } else if (mbBaseMain(d) != 0) {
        wndSetFinished(win);
      }
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      if (d->background != nullptr) wndClose(d->background);
      // As on the board, clearing the pointer first means a second closing message finds nothing
      // and frees nothing.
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

// Like its counterpart for the board, this drives the window by sending one round of input per
// call.
bool menuMissionBaseIsOpen(WndObject* base) {
  // A window that closed itself for want of its block has finished.
  if (base == nullptr || !wndIsAlive(base) || mbBase(base) == nullptr) return false;
  wndInput(base, wndGetDefaultInput());
  // The input may have closed the window, so the block is looked up again before asking whether it
  // has finished.
  return mbBase(base) != nullptr && !wndIsFinished(base);
}

int32_t menuMissionBaseClose(WndObject* base) {
  if (base != nullptr && wndIsAlive(base)) wndClose(base);
  return 0;
}

// Gives -1 once the window or its block is gone, which no running step uses.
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
