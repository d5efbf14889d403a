// The result screen's windows: five count-up rows with their plates, icons and record marks, the list
// of items won, the key guide, and the level-up page (face with levels, parameter changes, skills
// learned).

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "anim2d/ssa/SsaGame.h"
#include "anim2d/ssa/SsaPlayer.h"
#include "anim2d/ssa/SsaResult.h"
#include "base/Log.h"
#include "database/paths/DbLookups.h"
#include "database/state/DbChara.h"
#include "database/state/DbGrowth.h"
#include "database/state/DbRecordRules.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbCalc.h"
#include "game/battle/RbResult.h"
#include "graphics/prim/Prim.h"
#include "graphics/sprite/SpriteParam.h"
#include "graphics/texture/TexturePool.h"
#include "ui/common/UiCharaChangeStatus.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/sprite/UiDraw.h"
#include "ui/text/WndText.h"

// brWndOpenRows fills itemLines without a bounds check of its own. It stops at kRbDropListSize
// entries, so this assertion is what keeps the writes inside the array.
static_assert(kBrItemLineMax >= kRbDropListSize, "one line per reward row");

namespace {

constexpr float kBrRowX = 619.0f;
constexpr float kBrVictoryX = 0.0f;
constexpr float kBrVictoryY = 8.0f;
// Row r stands at 80 + 40 * r, which puts the five rows at 80, 120, 160, 200 and 240.
constexpr float kBrRowY = 80.0f;
constexpr float kBrRowGap = 40.0f;
// The row labels are consecutive battle strings: row r uses 22 + r, so the five rows take 22 to
// 26.
constexpr int32_t kBrFirstLabel = 22;
constexpr int32_t kBrItemCaption = 31;
constexpr int32_t kBrItemListText = 32;
constexpr int32_t kBrSkillCaption = 33;
constexpr int32_t kBrSkillListText = 34;
constexpr uint32_t kBrFrameStyle = 2056;
constexpr uint32_t kBrListStyle = 2050;
// The captions stand on the light band at the frame's top, where the light list colour would vanish.
constexpr int32_t kBrCaptionColour = 13;

// Finds a row by its window handle. A message that arrives before brWndOpenRows has stored the
// handle, or after it was cleared, gets -1 and brRowProc ignores it.
int32_t brRowIndex(const BattleResultWork* w, const WndObject* win) {
  for (int32_t r = 0; r < kBrRowCount; ++r)
    if (w->rows[r].window == win) return r;
  return -1;
}

// Works the number out afresh each time a row composes its text. The choice of value per row must
// stay the same as in brRowValue, which feeds the log.
uint32_t brRowShownValue(const BattleResultWork* w, int32_t r) {
  const RbBattleRewards* rec = rbMainGetResultRecord();
  uint32_t value = 0;
  switch (r) {
    case 0: value = rec != nullptr ? rec->experience : 0; break;
    case 1: value = rec != nullptr ? rec->classExperience : 0; break;
    case 2: value = rec != nullptr ? rec->money : 0; break;
    case 3: value = static_cast<uint32_t>(std::max(rbCalcGetBestDamage(), 0)); break;
    default: value = static_cast<uint32_t>(std::max(rbCalcGetBestCombo(), 0)); break;
  }
  const TweenCurve& c = w->rows[r].countUp;
  // A curve without a duration counts as complete, which also avoids dividing by zero. At time 15
  // of 30 the rate is 0.5, so a reward of 1000 shows as 500.
  const float rate = c.duration > 0.0f ? c.time / c.duration : 1.0f;
  return brCountShown(value, w->rows[r].done != 0 ? 1.0f : rate);
}

// Only damage and combo can carry a record mark. They are compared with the bests stored in the
// reward record under the start fields, so without a record there is no mark.
bool brRowRecord(int32_t r) {
  const RbBattleRewards* rec = rbMainGetResultRecord();
  if (rec == nullptr) return false;
  if (r == 3) return brRecordBeaten(rbCalcGetBestDamage(), rec->startBestDamage);
  if (r == 4) return brRecordBeaten(rbCalcGetBestCombo(), rec->startBestCombo);
  return false;
}

void brRowDraw(const BattleResultWork* w, WndObject* win, int32_t r) {
  float px = 0.0f, py = 0.0f;
  // Everything except the banner is placed relative to the window's current position, and the
  // sprites take its alpha, so they follow the window when it moves or fades.
  if (!wndGetPos(win, &px, &py)) return;
  const float a = wndGetAlpha(win);
  // The first row carries the banner: its plate and the victory animation go with the rows.
  if (r == 0) {
    uiDrawSpriteA(287, 616.0f, 0.0f, 0.0f, a);
    if (w->victory != nullptr && w->victory->IsBankEmpty(0) == kSsaDone)
      ssaGameDrawOnScreen(w->victory, kBrVictoryX, kBrVictoryY);
  }
  uiDrawSpriteA(136, px - 2.0f, py, 0.0f, a);
  // Drawn after the plate, since the mark begins 74 units left of the window and reaches up 7
  // units above it.
  if (brRowRecord(r)) uiDrawSpriteA(137, px - 74.0f, py - 7.0f, 0.0f, a);
  static constexpr int32_t kIcons[kBrRowCount] = {138, 138, 139, 140, 141};
  uiDrawSpriteA(kIcons[r], px + 290.0f, py + 12.0f, 0.0f, a);
}

// Window procedure shared by the five rows. The user data leads to the work, and the handle tells
// which row is meant.
int32_t brRowProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  auto* w = static_cast<BattleResultWork*>(wndGetUserData(win));
  const int32_t r = w != nullptr ? brRowIndex(w, win) : -1;
  if (r < 0) return 0;
  switch (msg) {
    case kWndMsgComposeText:
      // For this message b carries the address of the markup buffer, taken to hold kWndMarkupSize
      // bytes. The label and number are appended to what it already contains.
      if (b != 0) {
        char text[256];
        brRowText(text, sizeof text, dbGetStrBattle(kBrFirstLabel + r), brRowShownValue(w, r));
        uiAppendRaw(reinterpret_cast<char*>(b), kWndMarkupSize, text);
      }
      break;
    case kWndMsgDrawAfterBack:
      brRowDraw(w, win, r);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // Both links are cut: the work forgets the window, so refreshing skips it, and the window
      // forgets the work. If the second of the two messages follows, it finds null user data and
      // returns at the top.
      w->rows[r].window = nullptr;
      wndSetUserData(win, nullptr);
      break;
    default:
      break;
  }
  return 0;
}

WndObject* brMake(const char* name, uint32_t style, int32_t frame, float x, float y, float wd, float h, WndProc proc,
                  void* user) {
  // A failed creation is logged and returned as null. Callers carry on without that window, so
  // each handle has to be tested before use.
  WndObject* win = wndCreateBox(name, style, frame, x, y, wd, h, proc, wndDefTransition, user);
  if (win == nullptr) QV_LOG_WARN("battle result: window \"%s\" cannot be made", name);
  return win;
}

// A frame with its caption above and a list inside it whose lines are the given texts.
void brMakeList(const char* name, float x, float y, float wd, float h, int32_t caption, int32_t listText,
                float rowHeight, BrLine* lines, int32_t count, BrListTexts* texts, WndObject** frameOut,
                WndObject** listOut) {
  // The texts are kept in the caller's BrListTexts, so the pointers given to the windows refer to
  // the work record and not to a local buffer.
  uiCopyText(texts->caption, sizeof texts->caption, dbGetStrBattle(caption));
  uiCopyText(texts->empty, sizeof texts->empty, dbGetStrBattle(listText));
  WndObject* frame = brMake(name, kBrFrameStyle, 6, x, y, wd, h, nullptr, nullptr);
  *frameOut = frame;
  if (frame != nullptr) {
    wndSetFont(frame, 0, 18, 22);
    wndSetTextColour(frame, kBrCaptionColour);
    wndSetText(frame, texts->caption, 0.0f, -23.0f, nullptr);
  }
  // If the frame could not be made, the list takes the outer rectangle instead and still shows its
  // lines. With a frame it fills the client area less 5 units of width.
  const float lx = frame != nullptr ? wndGetClientX(frame) : x;
  const float ly = frame != nullptr ? wndGetClientY(frame) : y;
  const float lw = frame != nullptr ? wndGetClientW(frame) - 5.0f : wd;
  const float lh = frame != nullptr ? wndGetClientH(frame) : h;
  WndObject* list = brMake(name, kBrListStyle, 4, lx, ly, lw, lh, nullptr, nullptr);
  *listOut = list;
  // Both output handles are set by now, so brCloseList can still close a frame whose list failed.
  if (list == nullptr) return;
  wndSetFontF(list, 0, 18.0f, rowHeight);
  wndSetTextColour(list, 7);
  wndSetTextSpacing(list, 0.0f, 8.0f);
  wndSetKerning(list, false);
  wndSetNoCursorPos(list);
  wndHideCursor(list);
  // The replacement text appears only for an empty list; otherwise the text is blank and the lines
  // below provide the content.
  wndSetText(list, count > 0 ? "" : texts->empty, 0.0f, 0.0f, nullptr);
  // The line nodes live inside the caller's BrLine array, and each is also passed as its own user
  // pointer. The array must therefore stay in place and unchanged in layout until brCloseList has
  // cleared the lines.
  for (int32_t i = 0; i < count; ++i) wndAddLine(list, &lines[i].line, 0.0f, 0.0f, lines[i].text, 7, &lines[i]);
  wndListSetIndex(list, 0);
  // The scroll bar link and the ordering need both windows, so they come last and are skipped
  // without a frame.
  if (frame != nullptr) {
    wndLinkScrollBar(frame, list);
    wndPlaceAfter(list, frame);
  }
}

void brCloseList(WndObject** frame, WndObject** list) {
  // The lines are taken out before the window closes, because their nodes belong to the work
  // record and are filled again for the next list or page.
  if (*list != nullptr) wndClearLines(*list);
  *list = wndClose(*list);
  *frame = wndClose(*frame);
}

// The member's menu face, a 136 x 165 cut starting 11 units down (a unit is two texels).
void brDrawFace(const stChara* c, float x, float y, float a) {
  float fx = 0.0f, fy = 0.0f, fw = 0.0f, fh = 0.0f;
  TextureRecord* face = c != nullptr ? dbCharaGetFaceMenu(c, &fx, &fy, &fw, &fh) : nullptr;
  // The face may still be loading when the page opens. Until its state is 2 nothing is drawn, and
  // a later draw picks it up.
  if (face == nullptr || texPoolGetState(face) != 2) return;
  const int32_t tw = gptGetWidth(face), th = gptGetHeight(face);
  // The rectangle is in texels, so the 11 units skipped at the top become 22.
  const int32_t u = static_cast<int32_t>(fx), v = static_cast<int32_t>(fy) + 22;
  // 136 x 165 units are 272 x 330 texels, limited to what the texture has left. With u at 0 in a
  // texture 256 wide, the cut is 256 texels, or 128 units on screen.
  const int32_t cw = std::min(272, tw - u), ch = std::min(330, th - v);
  if (cw <= 0 || ch <= 0) return;
  SpriteDrawParam sp{};
  sprDrawParamInit(&sp, static_cast<float>(cw), static_cast<float>(ch));
  sprDrawParamSetTexture(&sp, face, u, v, cw, ch);
  // Brings the cut from texels back to screen units, two texels to one unit.
  sp.scaleX = sp.scaleY = 0.5f;
  sp.a = a;
  uiDrawPrimSprite(&sp, x, y, 0.0f);
}

// Procedure of the page's upper window: the text message writes the member's name and class name,
// and the draw message paints the face between two sprites and then both level pairs.
int32_t brFaceProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  auto* w = static_cast<BattleResultWork*>(wndGetUserData(win));
  if (w == nullptr) return 0;
  const BrLevelUpPage& page = w->levelUpPage;
  switch (msg) {
    case kWndMsgComposeText:
      if (b != 0) {
        char name[96] = {};
        uiCopyText(name, sizeof name, dbCharaGetName(page.member));
        char text[192];
        std::snprintf(text, sizeof text, "#FontColor[%d]#FontPos[%d,%d]%s", 7, 144, 16, name);
        uiAppendRaw(reinterpret_cast<char*>(b), kWndMarkupSize, text);
        // The class name is optional. Without a member or a class header, a null text is handed to
        // uiCopyText in its place.
        const stClassHeader* header = page.member != nullptr ? dbCharaGetClassHeader(page.member) : nullptr;
        uiCopyText(name, sizeof name, header != nullptr ? dbRecordText(header, 4) : nullptr);
        std::snprintf(text, sizeof text, "#FontColor[%d]#FontPos[%d,%d]%s", 7, 144, 107, name);
        uiAppendRaw(reinterpret_cast<char*>(b), kWndMarkupSize, text);
      }
      break;
    case kWndMsgDrawAfterBack: {
      float px = 0.0f, py = 0.0f;
      if (!wndGetPos(win, &px, &py)) break;
      const float a = wndGetAlpha(win);
      uiDrawSpriteA(289, px, py, 0.0f, a);
      // The order matters: sprite 289 lies beneath the face and sprite 288 is drawn over it.
      brDrawFace(page.member, px + 67.0f, py + 88.0f, a);
      uiDrawSpriteA(288, px, py, 0.0f, a);
      // Row 0 is the character level and row 1 the class level, drawn 91 units lower. Each pair is
      // old then new.
      const int32_t levels[2][2] = {{page.oldLevel, page.newLevel}, {page.oldClassLevel, page.newClassLevel}};
      for (int32_t k = 0; k < 2; ++k) {
        const float dy = 91.0f * static_cast<float>(k);
        uiDrawSpriteA(249, px + 160.0f, py + 44.0f + dy, 0.0f, a);
        uiDrawDigits3(levels[k][0], px + 212.0f, py + 56.0f + dy, 0.0f, a);
        // Zero means that this level did not rise, so only the old number appears. A member going
        // from 12 to 13 with an unchanged class level gets sprite 290 and a second number in the
        // upper row alone.
        if (levels[k][1] != 0) {
          uiDrawSpriteA(290, px + 250.0f, py + 39.0f + dy, 0.0f, a);
          uiDrawDigits3(levels[k][1], px + 292.0f, py + 56.0f + dy, 0.0f, a);
        }
      }
      break;
    }
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // Forgetting the handle here keeps brWndClosePage from closing a window that has already
      // gone.
      w->levelUpPage.face = nullptr;
      wndSetUserData(win, nullptr);
      break;
    default:
      break;
  }
  return 0;
}

// Builds one learned line as icon markup plus name. A negative icon is written as 0, since the
// markup prints it unsigned, and the name is cut to the local copy before formatting.
void brIconLine(BrLine* line, int32_t icon, const char* name) {
  char copy[128] = {};
  uiCopyText(copy, sizeof copy, name);
  std::snprintf(line->text, sizeof line->text, "#Icon[%u]%s", static_cast<uint32_t>(std::max(icon, 0)), copy);
}

}  // namespace

// Composes one row: label in the small font, then the number at a fixed position in a larger one.
// The number is padded to ten places, so 500 gets seven leading spaces and the width of the field
// does not change while it counts. Ten places hold the largest 32-bit value.
void brRowText(char* out, size_t size, const char* label, uint32_t shown) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  uiAppendRaw(out, size, "#EdgingOff#FontSize[18,22]");
  uiAppendText(out, size, label);
  char value[96];
  std::snprintf(value, sizeof value, "#FontPos[%d,%d]#FontColor[%d]#EdgingOn#FontSize[22,25]%10u", 174, 5, 7, shown);
  uiAppendRaw(out, size, value);
}

void brItemLineText(char* out, size_t size, int32_t icon, const char* name, uint32_t count) {
  if (out == nullptr || size == 0) return;
  char copy[128] = {};
  uiCopyText(copy, sizeof copy, name);
  // The width follows the length of the copied name in bytes, so a name cut to fit the copy is
  // measured as cut. A length of 30 gives 15, and the size is set back to 18 before the count is
  // written.
  const int32_t width = brItemFontWidth(static_cast<int32_t>(std::strlen(copy)));
  // A line longer than the caller's buffer is cut; a failed format leaves it empty.
  if (std::snprintf(out, size, "#Icon[%u]#FontSize[%d,22]%s#FontSize[18,22]#FontPos[%d,0]%2u",
                    static_cast<uint32_t>(std::max(icon, 0)), width, copy, 260, count) < 0)
    out[0] = '\0';
}

// Opens the five rows, the item list and the key guide. The work must already have its curves
// reset by brOpenRows, as the rows read them when they compose their text.
void brWndOpenRows(BattleResultWork* w) {
  if (w == nullptr) return;
  for (int32_t r = 0; r < kBrRowCount; ++r) {
    WndObject* win = brMake("BR_OneLineWnd", 64, 0, kBrRowX, kBrRowY + kBrRowGap * static_cast<float>(r), 341.0f,
                            38.0f, brRowProc, w);
    // brRowProc identifies a row by this handle. A null is stored as well, so a failed row is
    // skipped by refresh and close.
    w->rows[r].window = win;
    if (win == nullptr) continue;
    wndSetFont(win, 0, 18, 22);
    wndSetTextColour(win, 13);
    wndSetText(win, "", 22.0f, 11.0f, nullptr);
  }
  const RbBattleRewards* rec = rbMainGetResultRecord();
  const int32_t items = rec != nullptr ? std::clamp(rec->drop, 0, kRbDropListSize) : 0;
  w->itemLineCount = 0;
  for (int32_t i = 0; i < items; ++i) {
    const DbSpoil& s = rec->dropList[i];
    // Stops at the same empty entry as brHandOut, so the list shows what is handed out.
    if (s.itemId == 0) break;
    const stItem* item = dbSearchItemRaw(static_cast<int32_t>(s.itemId));
    // An id without an item record falls back to the icon of category 0.
    const int32_t icon = dbGetItemCategoryIcon(item != nullptr ? dbItemGetCategory(item) : 0);
    BrLine& line = w->itemLines[w->itemLineCount++];
    brItemLineText(line.text, sizeof line.text, icon, dbItemGetName(item), s.count);
  }
  brMakeList("BR_ItemList", 619.0f, 308.0f, 327.0f, 203.0f, kBrItemCaption, kBrItemListText, 33.0f, w->itemLines,
             w->itemLineCount, &w->itemTexts, &w->itemFrame, &w->itemList);
  // The guide is not closed with the rows. It stays up through the level-up pages until
  // brWndCloseAll.
  w->keyGuide = ifKeyAssignCreateDefault(0.0f, 0.0f);
  if (w->keyGuide != nullptr) ifKeyAssignSetHelp(w->keyGuide, 2);
}

void brWndRefreshRows(BattleResultWork* w) {
  if (w == nullptr) return;
  // A row does not store its number, so it has to be invalidated for the moving counter to reach
  // the screen.
  for (BrRow& row : w->rows)
    if (row.window != nullptr) wndInvalidate(row.window);
  // An empty list holds just the replacement text and has no line to select.
  if (w->itemList != nullptr && w->itemLineCount > 0) wndListSetIndexQuiet(w->itemList, w->itemTop);
}

void brWndCloseRows(BattleResultWork* w) {
  if (w == nullptr) return;
  for (BrRow& row : w->rows) {
    WndObject* win = row.window;
    // The handle and the user data are cleared before the close, so brRowProc ignores whatever
    // messages the closing sends. The row's sprites, and with row 0 the victory animation,
    // therefore stop being drawn at once.
    row.window = nullptr;
    if (win != nullptr) {
      wndSetUserData(win, nullptr);
      wndClose(win);
    }
  }
  brCloseList(&w->itemFrame, &w->itemList);
  w->itemLineCount = 0;
}

// Expects brApplyGains to have filled the page for the current member, including both parameter
// sets and the learned entries.
void brWndOpenPage(BattleResultWork* w) {
  if (w == nullptr) return;
  BrLevelUpPage& page = w->levelUpPage;
  page.face = brMake("BattleResultFaceWindow", 0, 0, 312.0f, 130.0f, 424.0f, 176.0f, brFaceProc, w);
  if (page.face != nullptr) {
    wndSetFont(page.face, 0, 18, 22);
    wndSetText(page.face, "", 0.0f, 0.0f, nullptr);
  }
  page.change = uiCharaLevelChangeStatusCreate(page.before, page.after, 110.0f, 316.0f, 0);
  // These defaults repeat the position asked for above and the usual size, so the learned list
  // still has a place if the change window could not be made.
  float cx = 110.0f, cy = 316.0f, cw = kUiStatusWidth, ch = kUiStatusHeight;
  if (page.change != nullptr) {
    wndGetPos(page.change, &cx, &cy);
    wndGetSize(page.change, &cw, &ch);
  }
  page.lineCount = 0;
  page.lineTop = 0;
  // Skills come first and abilities after them, together at most kBrLearnMax lines. The counter is
  // reset for each page, so lines of the previous member are overwritten.
  for (int32_t i = 0; i < page.skillCount && page.lineCount < kBrLearnMax; ++i)
    brIconLine(&page.lines[page.lineCount++], dbSkillGetIcon(page.skills[i]), dbSkillGetName(page.skills[i]));
  for (int32_t i = 0; i < page.abilityCount && page.lineCount < kBrLearnMax; ++i)
    brIconLine(&page.lines[page.lineCount++], dbAbilityGetIcon(page.abilities[i]), dbItemGetName(page.abilities[i]));
  // The learned list ends level with the change window beside it, above the key guide at the
  // screen's foot; longer lists scroll.
  brMakeList("BR_SkillList", cx + cw + 16.0f, 316.0f, 316.0f, cy + ch - 316.0f, kBrSkillCaption, kBrSkillListText, 31.0f,
             page.lines, page.lineCount, &page.listTexts, &page.skillFrame, &page.skillList);
}

void brWndClosePage(BattleResultWork* w) {
  if (w == nullptr) return;
  BrLevelUpPage& page = w->levelUpPage;
  if (page.face != nullptr) {
    // Cleared first for the same reason as in brWndCloseRows: brFaceProc then does nothing while
    // the window closes.
    wndSetUserData(page.face, nullptr);
    page.face = wndClose(page.face);
  }
  page.change = uiCharaChangeStatusClose(page.change);
  brCloseList(&page.skillFrame, &page.skillList);
  // With no lines left, brWndScrollPage has nothing to select until the next page opens.
  page.lineCount = 0;
}

void brWndScrollPage(BattleResultWork* w) {
  if (w == nullptr) return;
  BrLevelUpPage& page = w->levelUpPage;
  // The top line is changed by brStep; this only passes it on to the list window.
  if (page.skillList != nullptr && page.lineCount > 0) wndListSetIndexQuiet(page.skillList, page.lineTop);
}

// Called from brRelease in whatever state the task ends, so rows or page may be open, closed
// already or never opened. The handles tell which, because the work starts zeroed and closing
// resets them.
void brWndCloseAll(BattleResultWork* w) {
  if (w == nullptr) return;
  brWndCloseRows(w);
  brWndClosePage(w);
  w->keyGuide = wndClose(w->keyGuide);
}
