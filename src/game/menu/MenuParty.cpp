/*
 * Runs two menu screens over a shared party board: choosing a formation from a list, and moving
 * characters between the formation and the bench. Each screen is a full-size window whose user
 * data points to its state block. The isOpen functions do more than ask: each call feeds the
 * window input, its proc runs one step of the screen, and a step that returns nonzero marks the
 * window finished. The caller then closes the window, and the closing message releases the block
 * and its child windows. The board is passed in by the caller and is not closed here.
 * menuPartyRegister hooks both screens into the main menu.
 */
#include "game/menu/MenuParty.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "base/Log.h"
#include "database/state/DbChara.h"
#include "database/state/DbParty.h"
#include "database/state/DbProgress.h"
#include "database/state/DbSkills.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "game/menu/MenuEquip.h"
#include "game/menu/MenuPartyGrid.h"
#include "game/menu/MenuSelectList.h"
#include "game/menu/MenuStatusPages.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiMenuFrame.h"
#include "ui/common/UiScreenFade.h"
#include "ui/common/UiText.h"
#include "ui/common/UiTransitions.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiDraw.h"
#include "ui/text/WndText.h"

namespace {

constexpr float kMfRowHeight = 32.0f;
constexpr uint32_t kMfName = 4;  // stFormation text
constexpr int32_t kMpMessageSize = 512;
constexpr uint32_t kMpBenchButton = 0x8000;
constexpr uint32_t kMpStatusButton = 0x1000;
constexpr float kMpStatusPagesY = -28.0f;
constexpr int32_t kMpStatusNames = kMenuSelectItems;
constexpr int32_t kMpNameSize = 64;

// One listed formation. Its address is handed to wndAddLine as the data of its line, so entries
// must stay in place while the list window lives.
struct MenuFormationEntry {
  int32_t id;
};

// State of the formation list window, freed by menuFormationListProc. The window is given pointers
// to rowOffsets, lines and entries inside this block, which is why the proc clears the lines
// before freeing it.
struct MenuFormationListData {
  float rowOffsets[kMenuFormationVisibleRows];
  int32_t rowCount;
  MenuFormationEntry entries[kMenuFormationEntries];
  WndTextLine lines[kMenuFormationEntries];
  int32_t entryCount;
  int32_t visibleRows;
  WndObject* list;
  WndObject* header;
};

// State of the formation screen: 0 sets it up, 1 takes input, and other values close the list and
// end the screen.
struct MenuFormationData {
  int32_t state;
  WndObject* screen;
  WndObject* list;
  MenuFrameSet frames;
  WndObject* grid;
};

// State of the small list of the four formation slots. To dismiss it, an owner sets fade to 2 and
// drops its pointer; the window then fades and closes itself.
struct MenuPartyListData {
  int32_t fade;  // 1 in, 2 out
  float alpha;
  int32_t highlight;
  WndObject* header;
  int32_t cursorSlot;  // the formation slot of the member under the board's cursor, -1 none
};

// State of the arrangement screen. The step pointer selects what runs (arranging, the refusal
// message or the status view), while state belongs to arranging alone and stays at 1 during the
// other two, so coming back does not repeat the setup.
struct MenuPartyArrangeData {
  int32_t state;
  WndObject* screen;
  MenuFrameSet frames;
  WndObject* cover;
  WndObject* grid;
  WndObject* partyList;
  WndObject* pane;
  int32_t guideMode;
  WndObject* message;
  int32_t messageState;
  char messageText[kMpMessageSize];
  // Run once per input message; a nonzero return finishes the whole screen, so steps that merely
  // hand over to another one return 0.
  int32_t (*step)(MenuPartyArrangeData* d);
  // The status view: a select list of the party's members beside the chosen one's status pages.
  WndObject* statusList;
  WndObject* statusPages;
  int32_t statusShown;  // the list index whose pages are shown, -1 none
  int32_t statusCount;
  // Indexed by list row, like statusNames, and not by party position: members that are skipped
  // leave no gap.
  stChara* statusMembers[kMpStatusNames];
  char statusNames[kMpStatusNames][kMpNameSize];
};

// Reads the state block of a window, null for a null window or one whose block was detached. The
// cast is unchecked, so T must be the type that was stored for that window.
template <typename T>
T* mpBlock(const WndObject* win) {
  return win != nullptr ? static_cast<T*>(wndGetUserData(win)) : nullptr;
}

// True when at least one button in the mask was newly pressed on pad 0, so masks can be combined
// with | to accept either button.
bool mpTrigger(uint32_t mask) { return padGetTrigger(padGet(0), mask) != 0; }

void mpGuideIds(WndObject* bar, std::initializer_list<int32_t> ids) {
  ifKeyAssignClear(bar);
  for (int32_t id : ids) ifKeyAssignSetHelp(bar, id);
}

// Creates the full-screen window that carries a screen's block. The block is attached after
// creation, and the procs return early while there is none. On null the caller still owns the
// block and must free it.
WndObject* mpScreen(const char* name, WndProc proc, void* block) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = name;
  desc.frameType = 0;
  desc.w = wndScaleScreenW(1.0f);
  desc.h = wndScaleScreenH(1.0f);
  desc.proc = proc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) return nullptr;
  wndSetUserData(win, block);
  wndSetPlainText(win);
  return win;
}

// Formation list ----------------------------------------------------------------------------------------------

int32_t mfHeaderProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  // On a compose message b is the address of a markup buffer of kWndMarkupSize bytes, to which the
  // text is appended; it can be 0.
  if (msg == kWndMsgComposeText && b != 0) {
    char line[32];
    wndSprintf(line, "#FontPos[%d,%d]", 16, 1);
    auto* markup = reinterpret_cast<char*>(b);
    uiAppendRaw(markup, kWndMarkupSize, line);
    uiAppendText(markup, kWndMarkupSize, dbGetStrMenu(128));
  } else if (msg == kWndMsgTick) {
    wndInvalidate(win);
  }
  return 0;
}

// Writes one list row. Rows count from 1, and the slot on screen is the row's distance from the
// first visible entry. With selection 6 on cursor row 2, the first visible entry is index 3, so
// row 5 lands in slot 1: its offset of 48 gives a text y of 44.
void mfComposeRow(const MenuFormationListData* d, const WndObject* list, int32_t row, char* markup) {
  if (row <= 0 || row > d->entryCount) return;
  const int32_t id = d->entries[row - 1].id;
  const int32_t slot = std::clamp(row - 1 - (wndListGetSelection(list) - 1 - wndListGetIndex(list)), 0,
                                  kMenuFormationVisibleRows - 1);
  const stFormation* f = dbSearchFormation(id);
  const char* name = f != nullptr ? dbRecordText(f, kMfName) : nullptr;
  char line[64];
  // Colour 14 marks the formation in use, 7 the others. The choice is read on each compose, so a
  // new choice recolours the rows without rebuilding the list.
  wndSprintf(line, "#FontPos[%d,%d]#FontColor[%u]", 0, static_cast<int32_t>(d->rowOffsets[slot] - 4.0f),
             id == dbGetFormationChoice() ? 14u : 7u);
  uiAppendRaw(markup, kWndMarkupSize, line);
  // A missing or empty name becomes a single space, so the row still has some text.
  uiAppendText(markup, kWndMarkupSize, name != nullptr && name[0] != '\0' ? name : " ");
}

void mfDraw(WndObject* win, const MenuFormationListData* d) {
  WndRect r{};
  if (d->entryCount <= 0 || !wndGetRect(win, &r)) return;
  const int32_t cursorRow = std::clamp(wndListGetIndex(win), 0, kMenuFormationVisibleRows - 1);
  const float w = r.x1 - r.x0;
  // The bar is 10 units narrower when there are more entries than visible rows.
  uiDrawBar3Std(r.x0, r.y0 + 16.0f + d->rowOffsets[cursorRow], 0.0f, wndGetAlpha(win),
                d->entryCount > d->visibleRows ? w - 10.0f : w);
}

// Formation screen --------------------------------------------------------------------------------------------

int32_t mfStep(MenuFormationData* d) {
  // Advances the formation screen by one step and returns 1 once it has closed its list. Cancel
  // merely moves to state 2; the closing happens on the next call.
  switch (d->state) {
    case 0:
      uiMenuFrameSetTitle(d->frames.frame, 7, false);
      uiMenuFrameSetMode(d->frames.frame, 1, false);
      mpGuideIds(d->frames.keyGuide, {0, 5});
      d->list = menuFormationListCreate();
      d->state = 1;
      return 0;
    case 1: {
      if (mpTrigger(padCancelMask)) {
        wndPlaySystemSound(2);
        d->state = 2;
        return 0;
      }
      // Read before the list handles input, so confirming applies to the entry that was under the
      // cursor when the button was pressed, not to one reached by a move in the same call.
      const int32_t current = d->list != nullptr ? menuFormationListGetCurrent(d->list) : 1;
      if (mpTrigger(padDecideMask) || uiMouseClickedCursorRow(d->list)) {
        mmSePlayUnique(1, 11);
        menuFormationSelect(current);
      }
      menuFormationListInput(d->list);
      if (d->grid != nullptr) {
        // Read again because the input above may have moved the cursor; the board then previews
        // the new entry in the same step. An empty list yields 0, which is replaced by formation
        // 1.
        const int32_t shown = d->list != nullptr ? menuFormationListGetCurrent(d->list) : 1;
        menuPartyGridShowFormation(d->grid, shown != 0 ? shown : 1, false);
      }
      return 0;
    }
    default:
      menuPartyGridShowFormation(d->grid, 0, true);
      if (d->list != nullptr) d->list = wndClose(d->list);
      QV_LOG_INFO("formation: closed");
      return 1;
  }
}

// Party list ----------------------------------------------------------------------------------------------------

int32_t plHeaderProc(WndObject*, uint32_t msg, int32_t, intptr_t b) {
  if (msg == kWndMsgComposeText && b != 0) {
    char line[32];
    wndSprintf(line, "#FontPos[%d,%d]", 16, 1);
    auto* markup = reinterpret_cast<char*>(b);
    uiAppendRaw(markup, kWndMarkupSize, line);
    uiAppendText(markup, kWndMarkupSize, dbGetStrMenu(127));
  }
  return 0;
}

// Draws, fades and tears down the party list. All four rows are composed as one text, with each
// line placed by its own position tag.
int32_t plProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  auto* d = mpBlock<MenuPartyListData>(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgComposeText: {
      if (b == 0) break;
      auto* markup = reinterpret_cast<char*>(b);
      char line[96];
      for (int32_t slot = 0; slot < 4; ++slot) {
        // Rows are 32 apart starting at 12, so slot 2 sits at y 76.
        const int32_t y = 12 + 32 * slot;
        const int32_t id = dbGetFormationMember(slot);
        // The icon and the name get separate colours: the icon keeps 7, while the name turns 14
        // when its character is the highlighted one. The id != 0 test keeps an empty slot from
        // counting as highlighted.
        wndSprintf(line, "#FontColor[%u]#FontPos[%d,%d]#Icon[%u]#FontColor[%u]#FontPos[%d,%d]", 7u, 0, y,
                   static_cast<unsigned>(232 + slot), id != 0 && id == d->highlight ? 14u : 7u, 32, y);
        uiAppendRaw(markup, kWndMarkupSize, line);
        const stChara* c = id != 0 ? dbSearchCharaPlayer(id) : nullptr;
        // An empty slot, or an id with no player record, shows menu text 130 in place of a name.
        const char* name = c != nullptr ? dbCharaGetName(c) : dbGetStrMenu(130);
        uiAppendText(markup, kWndMarkupSize, name != nullptr ? name : "");
      }
      break;
    }
    case kWndMsgDrawAfterBack: {
      // The rows are one text block, so the window's own bar would stay on the first row: the bar is
      // drawn here under the row of the member the board's cursor is on, as the camp lists draw theirs.
      WndRect r{};
      if (d->cursorSlot < 0 || !wndGetRect(win, &r)) break;
      uiDrawBar3Std(r.x0, r.y0 + 32.0f + 32.0f * static_cast<float>(d->cursorSlot), 0.0f, wndGetAlpha(win), r.x1 - r.x0);
      break;
    }
    case kWndMsgTick: {
      const float fps = frameRateGet();
      // Elapsed time in sixtieths of a second, so the fade lasts about a tenth of a second at any
      // frame rate: some six ticks at 60 fps, three at 30 where h is 2. A rate of 1 or less counts
      // as 60.
      const float h = fps > 1.0f ? 60.0f / fps : 1.0f;
      d->alpha += d->fade == 2 ? -h / 6.0f : h / 6.0f;
      // Closing the window tears down its block, so this returns at once and does not touch d
      // again.
      if (d->fade == 2 && d->alpha < 0.0f) {
        wndClose(win);
        return 0;
      }
      d->alpha = std::clamp(d->alpha, 0.0f, 1.0f);
      wndSetAlpha(win, d->alpha);
      // The header is a separate window without a fade of its own and takes its alpha from the
      // list.
      if (d->header != nullptr) wndSetAlpha(d->header, d->alpha);
      wndInvalidate(win);
      break;
    }
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // Either message can arrive first; keeping the result of wndClose in the header pointer
      // stops the header from being closed a second time.
      if (d->header != nullptr) d->header = wndClose(d->header);
      uiCommonRelease(win);
      break;
    default:
      break;
  }
  return 0;
}

// Creates the party list and its header, both fully transparent, with fade 1 so that the ticks
// bring them in. Until the block is attached a failure frees it directly; after that plProc owns
// the release, so a failure closes the window instead.
WndObject* plCreate() {
  auto* d = static_cast<MenuPartyListData*>(uiAllocData(sizeof(MenuPartyListData), "Resource"));
  if (d == nullptr) return nullptr;
  *d = MenuPartyListData{1, 0.0f, -1, nullptr, -1};
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "---";
  desc.style = 18;
  desc.frameType = 6;
  desc.x = 42.0f;
  desc.y = 81.0f;
  desc.w = 290.0f;
  desc.h = 169.0f;
  desc.proc = plProc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    uiFreeData(d);
    return nullptr;
  }
  wndSetUserData(win, d);
  wndSetNoCursorPos(win);
  wndShowCursor(win);
  wndSetTextColour(win, 7);
  wndSetFont(win, 0, 18, 22);
  wndSetEdging(win, true);
  wndSetAlpha(win, 0.0f);
  wndSetText(win, "", 0.0f, 0.0f, nullptr);
  wndDescInit(&desc);
  desc.name = "---";
  desc.frameType = 4;
  desc.x = 42.0f;
  desc.y = 81.0f;
  desc.proc = plHeaderProc;
  desc.transProc = wndTransNone;
  d->header = wndCreate(&desc);
  if (d->header == nullptr) {
    // The list must not outlive its block: it goes with it.
    QV_LOG_WARN("party: the list's header cannot be made");
    wndClose(win);
    return nullptr;
  }
  wndSetTextColour(d->header, 13);
  wndSetFont(d->header, 0, 18, 22);
  wndSetAlpha(d->header, 0.0f);
  wndSetNoCursorPos(d->header);
  wndHideCursor(d->header);
  wndSetText(d->header, "", 0.0f, 0.0f, nullptr);
  wndPlaceAfter(d->header, win);
  return win;
}

// The list's bar follows the board's cursor onto the row of the member under it; a cell without a
// member of the formation leaves no bar.
void plFollowCursor(WndObject* list, const WndObject* grid) {
  auto* d = mpBlock<MenuPartyListData>(list);
  if (d == nullptr) return;
  const int32_t id = menuPartyGridGetCursorChara(grid);
  int32_t row = -1;
  // The id > 0 test is needed because an empty slot holds 0: without it, a cursor on an empty cell
  // could match an empty slot and show the bar there.
  for (int32_t slot = 0; slot < 4 && id > 0; ++slot)
    if (dbGetFormationMember(slot) == id) row = slot;
  if (row != d->cursorSlot) QV_LOG_INFO("party: the list's bar on row %d", row);
  d->cursorSlot = row;
}

// Arrangement screen ------------------------------------------------------------------------------------------

int32_t paStepArrange(MenuPartyArrangeData* d);

// Rebuilds the key guide when the mode changes and does nothing otherwise. Modes 0 to 8 come from
// paGuideMode, 9 is the refusal message and 10 the status view. Setting guideMode to -1 forces the
// next call to rebuild.
void paGuide(MenuPartyArrangeData* d, int32_t mode) {
  if (mode == d->guideMode) return;
  d->guideMode = mode;
  static const std::initializer_list<int32_t> kModes[11] = {{85, 88, 5}, {47, 85, 88, 5}, {88, 5}, {85, 89, 5},
                                                           {89, 5},     {86, 88, 6},     {88, 6}, {86, 89, 6},
                                                           {89, 6},     {0},             {6}};
  mpGuideIds(d->frames.keyGuide, kModes[std::clamp(mode, 0, 10)]);
}

// Maps the board's situation to a guide mode: 0 to 4 with empty hands, 5 to 8 while holding a
// character. Holding one over an unusable cell outside the formation tab gives 8. Mode 1 has the
// same conditions under which paStepArrange accepts the bench button, so the two must change
// together.
int32_t paGuideMode(const MenuPartyArrangeData* d) {
  const bool holding = menuPartyGridIsHolding(d->grid);
  const bool formation = menuPartyGridIsFormationTab(d->grid);
  const bool usable = menuPartyGridIsCellUsable(d->grid);
  if (!holding) {
    if (formation) return !usable ? 2 : (menuPartyGridGetCursorChara(d->grid) > 0 ? 1 : 0);
    return usable ? 3 : 4;
  }
  if (formation) return usable ? 5 : 6;
  return usable ? 7 : 8;
}

// Shows why the screen cannot be left and waits for decide or cancel. The first call builds the
// window without looking at the pad, so the cancel press that led here cannot also dismiss it.
int32_t paStepMessage(MenuPartyArrangeData* d) {
  if (d->messageState == 0) {
    d->cover = uiScreenFadeWindowCreate(0.5f, 0.0f, 0.0f, 0.0f);
    const char* text = dbGetStrMenu(menuPartyRefusalText());
    // Copied into the block, which outlives the message window, and passed as an argument rather
    // than as the format, so percent signs in the text are harmless.
    wndSprintf(d->messageText, "%s", text != nullptr ? text : "");
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.name = "Message";
    desc.style = 0x8001e0;
    desc.frameType = 5;
    desc.x = 0.375f * wndScaleScreenW(1.0f);
    desc.y = 0.375f * wndScaleScreenH(1.0f);
    desc.transProc = wndTransNone;
    d->message = wndCreate(&desc);
    if (d->message != nullptr) {
      wndSetFont(d->message, 0, 18, 22);
      wndSetTextSpacing(d->message, 0.0f, 0.0f);
      wndSetTextColour(d->message, 7);
      wndSetKerning(d->message, true);
      wndSetTextClip(d->message, false);
      wndSetEdging(d->message, false);
      wndSetText(d->message, d->messageText, 0.0f, 0.0f, nullptr);
    }
    QV_LOG_INFO("party: leaving refused (text %d)", menuPartyRefusalText());
    d->messageState = 1;
  } else if (mpTrigger(padDecideMask | padCancelMask)) {
    wndPlaySystemSound(0);
    if (d->message != nullptr) d->message = wndClose(d->message);
    d->cover = uiScreenFadeWindowClose(d->cover);
    // state is still 1, so arranging resumes where it stopped, and its next paGuide call replaces
    // mode 9.
    d->step = paStepArrange;
    return 0;
  }
  paGuide(d, 9);
  return 0;
}

const stChara* paCursorMember(const MenuPartyArrangeData* d) {
  return dbSearchPartyMember(menuPartyGridGetCursorChara(d->grid));
}

// The status view (Triangle): the party's members in a select list, the one under its cursor shown on
// the status pages; cancel goes back to arranging.
void paStatusClose(MenuPartyArrangeData* d) {
  // Resetting the pointers is part of the protocol: paStepStatus takes a null statusList as the
  // sign that the view has to be built, and statusShown at -1 makes the next view create its
  // pages.
  if (d->statusList != nullptr) menuSelectListClose(d->statusList);
  d->statusList = nullptr;
  if (d->statusPages != nullptr) wndClose(d->statusPages);
  d->statusPages = nullptr;
  d->cover = uiScreenFadeWindowClose(d->cover);
  d->statusShown = -1;
}

// Runs the status view. The call that finds no list builds the view and returns; later calls
// handle cancel and swap the pages when the list's index changes.
int32_t paStepStatus(MenuPartyArrangeData* d) {
  if (d->statusList == nullptr) {
    // The arrangement's own list and pane give way to the view.
    if (auto* list = mpBlock<MenuPartyListData>(d->partyList); list != nullptr) list->fade = 2;
    // The fading list closes itself, so the pointer is dropped here to keep this screen from
    // closing it again.
    d->partyList = nullptr;
    d->pane = menuStatusPaneClose(d->pane);
    // The pages' frames let what is under them show: the board goes while they stand over it.
    menuPartyGridSetHidden(d->grid, true);
    d->cover = uiScreenFadeWindowCreate(0.5f, 0.0f, 0.0f, 0.0f);
    d->statusList = menuSelectListCreate(0.0f, 90.0f, 220.0f, 37.0f * kMpStatusNames, 0.0f, 0);
    d->statusCount = 0;
    d->statusShown = -1;
    const int32_t cursorId = menuPartyGridGetCursorChara(d->grid);
    int32_t initial = 0;
    const int32_t n = std::min(dbGetPartyNum(), kMpStatusNames);
    for (int32_t i = 0; i < n; ++i) {
      stChara* member = dbGetPartyMember(i);
      const int32_t id = dbCharaGetId(member);
      // Skipped members take no row, so rows are numbered by statusCount. If party position 1 is
      // skipped, position 2 becomes row 1, and the initial row below has to use the same count.
      if (member == nullptr || id <= 0) continue;
      const stChara* player = dbSearchCharaPlayer(id);
      // The name comes from the player record where there is one, otherwise from the party member
      // itself.
      const char* name = dbCharaGetName(player != nullptr ? player : member);
      wndSprintf(d->statusNames[d->statusCount], "%s", name != nullptr ? name : "");
      if (id == cursorId) initial = d->statusCount;
      d->statusMembers[d->statusCount] = member;
      menuSelectListAddItem(d->statusList, d->statusNames[d->statusCount], id);
      ++d->statusCount;
    }
    menuSelectListSetInitial(d->statusList, initial);
    paGuide(d, 10);
    QV_LOG_INFO("party: status view of %d members", d->statusCount);
    return 0;
  }
  if (mpTrigger(padCancelMask)) {
    wndPlaySystemSound(2);
    paStatusClose(d);
    menuPartyGridSetHidden(d->grid, false);
    // The list and the pane were given up when the view opened, and the setup in state 0 will not
    // run again, so they are created anew here.
    d->partyList = plCreate();
    d->pane = menuStatusPaneCreate(paCursorMember(d), dbCharaGetSkillSet(paCursorMember(d)), 0.0f, 0.0f, 1);
    d->guideMode = -1;
    d->step = paStepArrange;
    return 0;
  }
  int32_t value = 0;
  menuSelectListGetResult(d->statusList, &value);
  const int32_t index = menuSelectListGetIndex(d->statusList);
  // Pages are rebuilt on a change of row, not on each call. The range test also guards
  // statusMembers, of which just the first statusCount entries are filled in for this view.
  if (index >= 0 && index < d->statusCount && index != d->statusShown) {
    if (d->statusPages != nullptr) wndClose(d->statusPages);
    // The pages reach 523 pixels below their origin: raised so the parameter and resistance pages end
    // above the key guide's band (496) while the first page stays under the menu banner (43).
    d->statusPages = menuStatusMainCreate(d->statusMembers[index], 300.0f, kMpStatusPagesY);
    d->statusShown = index;
    QV_LOG_INFO("party: status of character %d shown", dbCharaGetId(d->statusMembers[index]));
  }
  return 0;
}

// The main step of arranging. State 0 sets up the frame, board, list and pane, state 1 handles one
// round of input, and any other state puts the leader right, dismisses the windows and returns 1.
int32_t paStepArrange(MenuPartyArrangeData* d) {
  switch (d->state) {
    case 0:
      uiMenuFrameSetTitle(d->frames.frame, 6, false);
      uiMenuFrameSetMode(d->frames.frame, 1, false);
      menuPartyGridSetActive(d->grid, 1);
      d->partyList = plCreate();
      d->pane = menuStatusPaneCreate(paCursorMember(d), dbCharaGetSkillSet(paCursorMember(d)), 0.0f, 0.0f, 1);
      d->state = 1;
      return 0;
    case 1: {
      const bool holding = menuPartyGridIsHolding(d->grid);
      // A click on the board acts on the cell under the pointer: the pointer's move takes the cursor there first.
      const bool boardClick = uiMouseHitGrid7x3(nullptr, nullptr);
      if (boardClick) menuPartyGridMoveCursor(d->grid);
      // Cancel is tested first and has three outcomes: a held character is released from the
      // cursor, a formation containing character 1 or 6 lets the screen end, and any other
      // formation leads to the refusal message.
      if (mpTrigger(padCancelMask)) {
        if (holding) {
          wndPlaySystemSound(2);
          menuPartyGridCancelHold(d->grid);
        } else if (menuPartyHasMainCharacter()) {
          wndPlaySystemSound(2);
          d->state = 2;
          return 0;
        } else {
          wndPlaySystemSound(6);
          // Must be 0 on each entry, since paStepMessage builds its window in that state; it is
          // still 1 after an earlier refusal.
          d->messageState = 0;
          d->step = paStepMessage;
          return 0;
        }
      } else if ((mpTrigger(padDecideMask) || boardClick) && menuPartyGridIsCellUsable(d->grid)) {
        wndPlaySystemSound(0);
        menuPartyGridPickOrPlace(d->grid);
      } else if (mpTrigger(kMpStatusButton) && !holding && dbGetPartyNum() > 0) {
        wndPlaySystemSound(0);
        d->step = paStepStatus;
        return 0;
      } else if (mpTrigger(kMpBenchButton) && !holding && menuPartyGridIsFormationTab(d->grid) &&
                 menuPartyGridIsCellUsable(d->grid) && menuPartyGridGetCursorChara(d->grid) > 0) {
        wndPlaySystemSound(0);
        menuPartyGridSendToBench(d->grid);
      } else {
        // The cursor moves here when none of the branches above took the input, so a button's
        // action applies to the cell the cursor was already on.
        menuPartyGridMoveCursor(d->grid);
      }
      // Pane, highlight, bar and guide are refreshed after the input, because picking, placing or
      // moving may have changed both the cell's character and the hold.
      menuStatusPaneSetChara(d->pane, paCursorMember(d), dbCharaGetSkillSet(paCursorMember(d)));
      auto* list = mpBlock<MenuPartyListData>(d->partyList);
      if (list != nullptr) list->highlight = menuPartyGridIsHolding(d->grid) ? menuPartyGridGetHeld(d->grid) : -1;
      plFollowCursor(d->partyList, d->grid);
      paGuide(d, paGuideMode(d));
      return 0;
    }
    default:
      // Done on leaving rather than after each move, so a leader who is taken out and put back
      // while arranging keeps the role.
      menuPartyFixLeader();
      if (auto* list = mpBlock<MenuPartyListData>(d->partyList); list != nullptr) list->fade = 2;
      d->partyList = nullptr;
      d->pane = menuStatusPaneClose(d->pane);
      QV_LOG_INFO("party: arranged (leader %d)", dbGetLeader());
      return 1;
  }
}

}  // namespace

// Shared rules ------------------------------------------------------------------------------------------------

bool menuPartyHasMainCharacter() {
  // Looks through the four formation slots for character 1 or 6; one of them is enough. Members on
  // the bench do not count.
  for (int32_t slot = 0; slot < 4; ++slot) {
    const int32_t id = dbGetFormationMember(slot);
    if (id == 1 || id == 6) return true;
  }
  return false;
}

// Picks the menu text for a refused exit from who is in the party, whether placed or not: 132
// without character 1, 133 with both 1 and 6, 131 with 1 but not 6.
int32_t menuPartyRefusalText() {
  // The roster's own ids: the party search would answer for 6 with its partner 1.
  bool one = false, six = false;
  const int32_t n = dbGetPartyNum();
  for (int32_t i = 0; i < n; ++i) {
    const int32_t id = dbCharaGetId(dbGetPartyMember(i));
    one = one || id == 1;
    six = six || id == 6;
  }
  if (!one) return 132;
  return six ? 133 : 131;
}

// Keeps the leader if still placed, otherwise hands the role to whichever of 1 and 6 stands in the
// lowest slot. With slots 3, 6, 1, 0 and leader 5, character 6 takes over. Without 1 or 6 in the
// formation nothing changes.
void menuPartyFixLeader() {
  if (!menuPartyHasMainCharacter()) return;
  const int32_t leader = dbGetLeader();
  for (int32_t slot = 0; slot < 4; ++slot)
    if (leader != 0 && dbGetFormationMember(slot) == leader) return;
  for (int32_t slot = 0; slot < 4; ++slot) {
    const int32_t id = dbGetFormationMember(slot);
    if (id == 1 || id == 6) {
      dbSetLeaderIfPlaced(id, false, false);
      return;
    }
  }
}

// Makes a formation the current one. The id must be 1 to 63, have a record and have bit 0 of its
// first flag byte set; otherwise the choice stays as it was and false is returned. That also
// covers the 0 an empty list reports.
bool menuFormationSelect(int32_t id) {
  if (id < 1 || id >= 64 || dbSearchFormation(id) == nullptr) return false;
  const uint8_t* state = dbGetFormationFlags(id);
  if (state == nullptr || (state[0] & 0x1) == 0) return false;
  dbSetFormationChoice(id);
  QV_LOG_INFO("formation: %d chosen", id);
  return true;
}

// Fills ids in ascending order with the formations menuFormationSelect would accept, stops at n,
// and returns how many were written. The two conditions must stay in step, or the list would offer
// entries that cannot be chosen.
int32_t menuFormationListCollect(int32_t* ids, int32_t n) {
  if (ids == nullptr || n <= 0) return 0;
  int32_t count = 0;
  for (int32_t id = 1; id < 64 && count < n; ++id) {
    const uint8_t* state = dbGetFormationFlags(id);
    if (dbSearchFormation(id) != nullptr && state != nullptr && (state[0] & 0x1) != 0) ids[count++] = id;
  }
  return count;
}

WndObject* menuFormationListCreate() {
  auto* d = static_cast<MenuFormationListData*>(mlMemory::AllocInterface(sizeof(MenuFormationListData), "Resource"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  int32_t ids[kMenuFormationEntries];
  d->entryCount = menuFormationListCollect(ids, kMenuFormationEntries);
  for (int32_t i = 0; i < d->entryCount; ++i) d->entries[i].id = ids[i];
  d->visibleRows = kMenuFormationVisibleRows;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "---";
  desc.style = 26;
  desc.frameType = 6;
  desc.x = 55.0f;
  desc.y = 80.0f;
  desc.w = 280.0f;
  desc.h = kMenuFormationVisibleRows * kMfRowHeight + 40.0f;
  desc.proc = menuFormationListProc;
  desc.transProc = uiTransUnfold;
  WndObject* list = wndCreate(&desc);
  if (list == nullptr) {
    mlMemory::FreeInterface(d);
    return nullptr;
  }
  d->list = list;
  // From here on the proc frees the block when the window goes, so later failures close the window
  // and must not free d themselves.
  wndSetUserData(list, d);
  // The descriptor is reused for the header, which keeps the list's position, width and transition
  // and changes the rest.
  desc.style = 0;
  desc.frameType = 4;
  desc.h = 40.0f;
  desc.proc = mfHeaderProc;
  d->header = wndCreate(&desc);
  if (d->header == nullptr) {
    // The list must not outlive its block: it goes with it.
    QV_LOG_WARN("formation: the list's header cannot be made");
    wndClose(list);
    return nullptr;
  }
  wndSetTextColour(d->header, 13);
  wndSetFont(d->header, 0, 18, 22);
  wndSetNoCursorPos(d->header);
  wndHideCursor(d->header);
  wndSetText(d->header, "", 0.0f, 0.0f, nullptr);
  wndSetNoCursorPos(list);
  wndShowCursor(list);
  wndSetTextColour(list, 7);
  wndSetFont(list, 0, 18, 22);
  wndSetTextSpacing(list, 0.0f, 7.0f);
  wndSetEdging(list, true);
  wndSetMouseHeight(list, kMfRowHeight);
  wndSetMouseOffsetY(list, 8.0f);
  // Offsets run 16, 48, 80 and so on. mfComposeRow and mfDraw read the same table, which keeps
  // text and bar aligned.
  for (int32_t i = 0; i < kMenuFormationVisibleRows; ++i) d->rowOffsets[i] = 16.0f + kMfRowHeight * static_cast<float>(i);
  d->rowCount = kMenuFormationVisibleRows;
  wndListSetVisibleRows(list, kMenuFormationVisibleRows);
  wndListSetRowTable(list, d->rowOffsets, kMenuFormationVisibleRows);
  wndSetText(list, "", 0.0f, 0.0f, nullptr);
  int32_t start = 0;
  for (int32_t i = 0; i < d->entryCount; ++i) {
    wndAddLine(list, &d->lines[i], 0.0f, 0.0f, "", 7, &d->entries[i]);
    // The cursor starts on the formation in use, or on the first entry if that one is not listed.
    if (d->entries[i].id == dbGetFormationChoice()) start = i;
  }
  wndListSetIndex(list, start);
  QV_LOG_INFO("formation: %d listed", d->entryCount);
  return list;
}

// Passes input to the list and reports whether the selection moved; false as well when the window
// has no block.
bool menuFormationListInput(WndObject* list) {
  if (mpBlock<MenuFormationListData>(list) == nullptr) return false;
  const int32_t before = wndListGetSelection(list);
  wndInput(list, nullptr);
  return wndListGetSelection(list) != before;
}

// The selection counts from 1, so selection 3 reads entries[2]; the clamp keeps values outside the
// list in range. Returns 0 for an empty or missing list.
int32_t menuFormationListGetCurrent(const WndObject* list) {
  const auto* d = mpBlock<MenuFormationListData>(list);
  if (d == nullptr || d->entryCount <= 0) return 0;
  return d->entries[std::clamp(wndListGetSelection(list) - 1, 0, d->entryCount - 1)].id;
}

int32_t menuFormationListCount(const WndObject* list) {
  const auto* d = mpBlock<MenuFormationListData>(list);
  return d != nullptr ? d->entryCount : 0;
}

int32_t menuFormationListProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  auto* d = mpBlock<MenuFormationListData>(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgComposeText:
      if (b != 0) mfComposeRow(d, win, wndComposeRow(), reinterpret_cast<char*>(b));
      break;
    case kWndMsgLayoutBegin:
      wndSetItemCount(win, d->entryCount);
      break;
    case kWndMsgDrawAfterBack:
      mfDraw(win, d);
      break;
    case kWndMsgTick:
      wndInvalidate(win);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      if (d->header != nullptr) wndClose(d->header);
      // The lines live inside the block, so they are removed before it is freed. Clearing the user
      // data then makes any later message return at the top of the proc.
      wndClearLines(win);
      wndSetUserData(win, nullptr);
      mlMemory::FreeInterface(d);
      break;
    default:
      break;
  }
  return 0;
}

WndObject* menuFormationOpen(const MenuFrameSet& frames, WndObject* partyGrid) {
  auto* d = static_cast<MenuFormationData*>(mlMemory::AllocInterfaceHigh(sizeof(MenuFormationData), "Resource"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  d->frames = frames;
  d->grid = partyGrid;
  d->screen = mpScreen("MissionMainWindow", menuFormationWindowProc, d);
  if (d->screen == nullptr) {
    mlMemory::FreeInterface(d);
    return nullptr;
  }
  return d->screen;
}

// Polling this is what drives the screen: each call sends the input that runs one mfStep. The
// block is looked up again afterwards because the window may have lost it while handling that
// input.
bool menuFormationIsOpen(WndObject* screen) {
  if (mpBlock<MenuFormationData>(screen) == nullptr) return false;
  wndInput(screen, wndGetDefaultInput());
  return mpBlock<MenuFormationData>(screen) != nullptr && !wndIsFinished(screen);
}

// Closes the window and returns null, so a caller can clear its pointer in the same statement.
WndObject* menuFormationClose(WndObject* screen) {
  if (screen != nullptr) wndClose(screen);
  return nullptr;
}

int32_t menuFormationWindowProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  auto* d = mpBlock<MenuFormationData>(win);
  if (d == nullptr) return 0;
  if (msg == kWndMsgInput) {
    // A finished window takes no more steps but keeps its block until it is closed.
    if (!wndIsFinished(win) && mfStep(d) != 0) wndSetFinished(win);
  } else if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) {
    // Still set if the screen is closed from outside before mfStep reached its last state.
    if (d->list != nullptr) wndClose(d->list);
    wndSetUserData(win, nullptr);
    mlMemory::FreeInterface(d);
  }
  return 0;
}

WndObject* menuPartyArrangeOpen(const MenuFrameSet& frames, WndObject* partyGrid) {
  auto* d = static_cast<MenuPartyArrangeData*>(mlMemory::AllocInterfaceHigh(sizeof(MenuPartyArrangeData), "Resource"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  d->frames = frames;
  d->grid = partyGrid;
  // The zeroed block would otherwise start in mode 0, a real mode, and paGuide would skip filling
  // the guide if that came first.
  d->guideMode = -1;
  d->step = paStepArrange;
  d->screen = mpScreen("MissionMainWindow", menuPartyArrangeProc, d);
  if (d->screen == nullptr) {
    mlMemory::FreeInterface(d);
    return nullptr;
  }
  return d->screen;
}

// Drives the arrangement screen in the same way as menuFormationIsOpen: one step per call, then a
// fresh look at the block.
bool menuPartyArrangeIsOpen(WndObject* screen) {
  if (mpBlock<MenuPartyArrangeData>(screen) == nullptr) return false;
  wndInput(screen, wndGetDefaultInput());
  return mpBlock<MenuPartyArrangeData>(screen) != nullptr && !wndIsFinished(screen);
}

WndObject* menuPartyArrangeClose(WndObject* screen) {
  if (screen != nullptr) wndClose(screen);
  return nullptr;
}

int32_t menuPartyArrangeProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  auto* d = mpBlock<MenuPartyArrangeData>(win);
  if (d == nullptr) return 0;
  if (msg == kWndMsgInput) {
    if (!wndIsFinished(win) && d->step != nullptr && d->step(d) != 0) wndSetFinished(win);
  } else if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) {
    // The screen can be closed during any step, so whatever is still open goes here. The party
    // list is closed at once instead of fading.
    if (d->message != nullptr) wndClose(d->message);
    if (d->statusList != nullptr) menuSelectListClose(d->statusList);
    if (d->statusPages != nullptr) wndClose(d->statusPages);
    uiScreenFadeWindowClose(d->cover);
    if (d->partyList != nullptr) wndClose(d->partyList);
    menuStatusPaneClose(d->pane);
    wndSetUserData(win, nullptr);
    mlMemory::FreeInterface(d);
  }
  return 0;
}

// Registers open, poll and close functions for the two menu commands. Opening without frames gives
// null, since the screens copy the frame set and need its title and key guide.
void menuPartyRegister() {
  MenuScreenOps arrange;
  arrange.open = [](const MenuScreenContext& c) {
    return c.frames != nullptr ? menuPartyArrangeOpen(*c.frames, c.partyGrid) : nullptr;
  };
  arrange.isOpen = menuPartyArrangeIsOpen;
  arrange.close = [](WndObject* w) { menuPartyArrangeClose(w); };
  menuMainSetScreen(kMenuCmdArrange, arrange);
  MenuScreenOps formation;
  formation.open = [](const MenuScreenContext& c) {
    return c.frames != nullptr ? menuFormationOpen(*c.frames, c.partyGrid) : nullptr;
  };
  formation.isOpen = menuFormationIsOpen;
  formation.close = [](WndObject* w) { menuFormationClose(w); };
  menuMainSetScreen(kMenuCmdFormation, formation);
}
