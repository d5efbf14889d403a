// Info lines and the money window.

#include <cstdio>
#include <cstring>
#include <string>

#include "base/Log.h"
#include "database/paths/DbLookups.h"
#include "database/state/DbChara.h"
#include "database/state/DbInventory.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "game/event/AdvInfoManage.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/task/GameTaskFramework.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

// The frame type serves both kinds of window and is also what wndGetFrameBorderSize is asked
// about, so the initial sizes match the frame that is drawn.
constexpr int32_t kInfoFrameType = 5;
constexpr uint32_t kInfoLineStyle = 0x800060;
constexpr uint32_t kInfoCentred = kWndStyleCentreX | kWndStyleCentreY;
constexpr float kInfoCentreX = 480.0f;
constexpr float kInfoCentreY = 272.0f;
constexpr float kInfoCellW = 18.0f;
constexpr float kInfoCellH = 22.0f;
constexpr int32_t kInfoTextColour = 7;
constexpr uint32_t kInfoMoneyStart = 99999999;
constexpr int32_t kInfoMoneyTextSize = 32;
constexpr float kInfoMoneyGap = 4.0f;

// Turns a missing string into an empty one, since the results go into %s arguments, where null is
// not allowed.
const char* infoStr(const char* s) { return s != nullptr ? s : ""; }
const char* infoEvent(int32_t id) { return infoStr(dbGetStrEvent(id)); }

// Null unless the record found carries exactly the id asked for, so a lookup that answers with
// another record cannot put a wrong name in a line. The callers differ on null: a join line drops
// the name part, an equip line is not shown, a Bond line reads it as empty.
const char* infoCharaName(int32_t id) {
  const stChara* c = id > 0 ? dbSearchCharaPlayer(id) : nullptr;
  return c != nullptr && dbCharaGetId(c) == id ? infoStr(dbCharaGetName(c)) : nullptr;
}

const stItem* infoItem(int32_t id) { return id > 0 && id <= 65535 ? dbSearchItemRaw(id) : nullptr; }

// Never leaves half of a multi-byte character at the end.
void infoCopyCut(char* out, int32_t size, const std::string& text) {
  if (out == nullptr || size <= 0) return;
  // One byte of size is kept for the terminator.
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  // When the text is cut, text[n] is the first byte left out. If it is a UTF-8 continuation byte
  // (10xxxxxx), n moves back to the start of that character. With bytes 61 C3 A9 and size 3, n
  // starts at 2 on A9, stops at 1 on C3, and only 61 is copied. An uncut text skips this, as
  // text[n] would be past its last character.
  if (n < text.size())
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0u) == 0x80u) --n;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

void infoSetLineFont(WndObject* win) {
  wndSetFontF(win, 0, kInfoCellW, kInfoCellH);
  wndSetTextColour(win, kInfoTextColour);
}

// Creates an empty window in the middle of the screen, no larger than its frame border. The
// callers set the text afterwards, and the size follows from extraStyle or a later wndSetSize.
WndObject* infoWindowCreate(uint32_t extraStyle) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "AdvWndInfo";
  desc.style = extraStyle | kInfoCentred;
  desc.frameType = kInfoFrameType;
  desc.x = kInfoCentreX;
  desc.y = kInfoCentreY;
  float bw = 0.0f, bh = 0.0f;
  wndGetFrameBorderSize(kInfoFrameType, &bw, &bh);
  desc.w = bw;
  desc.h = bh;
  desc.transProc = wndDefTransition;
  WndObject* win = wndCreate(&desc);
  if (win != nullptr) infoSetLineFont(win);
  return win;
}

// The last step of every advInfoShow line opener: record->text must already hold the line. The new
// window replaces the record's pointer without closing what was there, so an earlier line has to
// be closed first. On failure the window and flags keep their values.
bool infoOpenLine(AdvInfo* record) {
  if (record == nullptr) return false;
  WndObject* win = infoWindowCreate(kInfoLineStyle);
  if (win == nullptr) return false;
  record->window = win;
  record->flags |= kAdvInfoOpened;
  wndSetText(win, record->text, 0.0f, 0.0f, nullptr);
  wndInvalidate(win);
  QV_LOG_INFO("events: info line \"%s\"", record->text);
  return true;
}

// ---- The money window ----

struct InfoMoney {
  // Label and amount are windows of their own, placed and faded by the money window's tick. Either
  // can be null if its creation failed, or die earlier than the money window, hence the alive
  // checks before use.
  WndObject* label;
  WndObject* amount;
  char amountText[kInfoMoneyTextSize];
  // The amount last written to amountText; the text is rebuilt only when the money differs from
  // it.
  uint32_t last;
};

WndObject* infoMoneyChild(const char* text) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "AdvWndInfo";
  desc.style = kWndStyleAutoWidth | kWndStyleAutoHeight;
  desc.frameType = 0;
  // A negative x marks the child as not placed yet. infoMoneyTick relies on this to tell the first
  // layout from later frames.
  desc.x = -1.0f;
  desc.transProc = wndDefTransition;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) return nullptr;
  // Hidden until it has been placed; the tick then copies the money window's alpha to it.
  wndSetAlpha(win, 0.0f);
  infoSetLineFont(win);
  wndSetText(win, text, 0.0f, 0.0f, nullptr);
  return win;
}

// Waits until both children have a measured width, then sizes the window once and right-aligns
// label and amount on every tick. With a label 20 wide, an amount 100 wide and the gap of 4, the
// client width becomes 124, the label sits at 104 and the amount at 0. If the amount later shrinks
// to 30, it moves to 70 and the label stays.
void infoMoneyTick(WndObject* win, InfoMoney* m) {
  float lw = 0.0f, lh = 0.0f, lx = 0.0f, ly = 0.0f;
  if (m->label == nullptr || !wndIsAlive(m->label)) return;
  wndGetSize(m->label, &lw, &lh);
  if (lw < 1.0f) return;  // not laid out yet
  wndGetPos(m->label, &lx, &ly);
  float total = lw;
  // Still at -1 on the first pass, so the label stays hidden until the tick after its placement.
  if (lx >= 0.0f) wndSetAlpha(m->label, wndGetAlpha(win));
  if (m->amount == nullptr || !wndIsAlive(m->amount)) return;
  float aw = 0.0f, ah = 0.0f, ax = 0.0f, ay = 0.0f;
  wndGetSize(m->amount, &aw, &ah);
  if (aw < 1.0f) return;
  wndGetPos(m->amount, &ax, &ay);
  // The amount counts towards the width only before its first placement. Later total is the label
  // alone, which fits the client area, so the resize below does not run again.
  if (ax < 0.0f) {
    total += aw;
  } else {
    wndSetAlpha(m->amount, wndGetAlpha(win));
  }
  // The width measured above belongs to the old text for this tick; the next tick measures and
  // aligns the new one. On the first pass the amount is still hidden, so the starting digits are
  // not seen.
  if (const uint32_t money = advInfoMoneyShown(); money != m->last) {
    m->last = money;
    std::snprintf(m->amountText, sizeof m->amountText, "%u", money);
    wndSetText(m->amount, m->amountText, 0.0f, 0.0f, nullptr);
    wndInvalidate(m->amount);
  }
  if (lh > 0.0f && total > wndGetClientW(win)) {
    float bw = 0.0f, bh = 0.0f;
    wndGetBorderSize(win, &bw, &bh);
    wndSetSize(win, total + kInfoMoneyGap + bw, lh + bh);
    wndSetAlpha(win, 1.0f);
    // Set to 0 at creation and to 1 here, once the window has its real size and becomes visible.
    wndSetValue(win, 1);
  }
  const float cx = wndGetClientX(win), cy = wndGetClientY(win);
  const float labelX = cx + wndGetClientW(win) - lw;
  wndSetPos(m->label, labelX, cy, false);
  wndSetPos(m->amount, labelX - kInfoMoneyGap - aw, cy, false);
}

// Owns the InfoMoney block: creation allocates it and stores it as user data, ticks use it, and
// unlinking or closing frees it together with the two children.
int32_t infoMoneyProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  switch (msg) {
    case kWndMsgCreated: {
      wndSetAlpha(win, 0.0f);
      infoSetLineFont(win);
      wndSetTextSpacing(win, 0.0f, 0.0f);
      wndSetLetterInterval(win, 0);
      wndSetKerning(win, true);
      wndSetTextClip(win, true);
      wndSetEdging(win, true);
      wndSetShadow(win, false);
      wndSetValue(win, 0);
      auto* m = static_cast<InfoMoney*>(mlMemory::AllocInterfaceHigh(sizeof(InfoMoney), wndGetName(win)));
      if (m == nullptr) return 0;
      std::memset(static_cast<void*>(m), 0, sizeof(InfoMoney));
      // Must match the text written next. Were it 0, a player without money would keep seeing the
      // starting digits, because the tick would find no change.
      m->last = kInfoMoneyStart;
      std::snprintf(m->amountText, sizeof m->amountText, "%u", kInfoMoneyStart);
      m->amount = infoMoneyChild(m->amountText);
      m->label = infoMoneyChild(infoStr(dbGetStrSystem(kAdvInfoSystemCurrency)));
      wndSetUserData(win, m);
      return 0;
    }
    case kWndMsgTick:
      if (auto* m = static_cast<InfoMoney*>(wndGetUserData(win)); m != nullptr) infoMoneyTick(win, m);
      return 0;
    case kWndMsgUnlinked:
    case kWndMsgClosing: {
      auto* m = static_cast<InfoMoney*>(wndGetUserData(win));
      if (m == nullptr) return 0;
      // Cleared before anything is destroyed, so the second of the unlinked and closing messages,
      // or a late tick, finds null and does not touch the freed block.
      wndSetUserData(win, nullptr);
      for (WndObject* child : {m->label, m->amount})
        if (child != nullptr && wndIsAlive(child)) wndDestroy(child);
      mlMemory::FreeInterface(m);
      return 0;
    }
    default:
      return 0;
  }
}

WndObject* infoMoneyWindowCreate() {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "AdvWndInfoMoney";
  desc.frameType = kInfoFrameType;
  float bw = 0.0f, bh = 0.0f;
  wndGetFrameBorderSize(kInfoFrameType, &bw, &bh);
  // No client width at first: that makes the first complete layout wider than the window and
  // triggers the resize in infoMoneyTick.
  desc.w = bw;
  desc.h = bh + kInfoCellH;
  desc.x = wndScaleScreenW(1.0f);
  desc.y = wndScaleScreenH(1.0f);
  desc.proc = infoMoneyProc;
  desc.transProc = wndTransNone;
  return wndCreate(&desc);
}

// ---- The info task ----

int infoTask(PruvTaskManager* tm, int type, PruvTask* task) {
  auto* info = static_cast<AdvInfo*>(tm->GetTaskWork(task));
  if (type == kPruvTaskCreate) {
    if (info == nullptr) {
      info = static_cast<AdvInfo*>(mlMemory::AllocInterfaceHigh(sizeof(AdvInfo), "ADV_INFO"));
      if (info == nullptr) return kPruvKill;
      tm->SetTaskWork(task, info);
    }
    advInfoRecordReset(info);
    return kPruvRunChildren;
  }
  if (type == kPruvTaskDestroy) {
    // The task lets go of the record before its window is destroyed and its memory freed, so
    // advInfoTaskRecord cannot hand out a dying record.
    tm->SetTaskWork(task, nullptr);
    if (info != nullptr) {
      advInfoRecordRelease(info);
      mlMemory::FreeInterface(info);
    }
    return kPruvRunChildren;
  }
  // A record that has no window yet also ends the task, so the window must be opened after
  // creation and before the first step.
  if (info == nullptr || info->window == nullptr || !wndIsAlive(info->window)) return kPruvKill;
  return kPruvRunChildren;
}

}  // namespace

// Builds the whole text first and cuts it once at the end. Inserted names are not scanned again,
// so a percent sign in a name stays as it is. With names A and B, "%s, %s, %s" gives "A, B, %s".
void advInfoFormatNames(char* out, int32_t size, const char* pattern, const char* const* names, int32_t count) {
  if (out == nullptr || size <= 0) return;
  std::string text;
  int32_t used = 0;
  for (const char* p = pattern != nullptr ? pattern : ""; *p != '\0';) {
    // Tested before "%s", so "%%s" yields a literal "%s" and uses up no name. A single percent
    // sign at the end is fine too, as p[1] is then the terminator.
    if (p[0] == '%' && p[1] == '%') {
      text.push_back('%');
      p += 2;
    } else if (p[0] == '%' && p[1] == 's' && used < count) {
      text += names != nullptr && names[used] != nullptr ? names[used] : "";
      ++used;
      p += 2;
    } else {
      text.push_back(*p++);
    }
  }
  infoCopyCut(out, size, text);
}

// The sign only selects the ending: none for 0, lost below 0, gained above. The amount is printed
// as given, so callers pass it without its minus, as advInfoShowMoneyDelta does.
bool advInfoTextMoney(char* out, int32_t size, int64_t amount, int32_t sign) {
  if (out == nullptr || size <= 0) return false;
  const std::string n = std::to_string(amount);
  const char* currency = infoStr(dbGetStrSystem(kAdvInfoSystemCurrency));
  if (sign == 0) {
    wndSnprintf(out, size, "%s %s", n.c_str(), currency);
  } else {
    wndSnprintf(out, size, "%s %s%s", n.c_str(), currency,
                infoEvent(sign < 0 ? kAdvInfoTextMoneyLost : kAdvInfoTextMoneyGained));
  }
  return true;
}

bool advInfoTextItem(char* out, int32_t size, int32_t itemId, int32_t sign) {
  if (out == nullptr || size <= 0 || (sign != 1 && sign != -1)) return false;
  char head[kAdvInfoHeadSize] = {};
  // An unknown item leaves the head empty, and the line then consists of the gained or lost text
  // alone.
  if (const stItem* item = infoItem(itemId); item != nullptr)
    wndSnprintf(head, sizeof head, "%s#Icon[%d]%s%s", infoEvent(kAdvInfoTextHead),
                dbGetItemCategoryIcon(dbItemGetCategory(item)), infoStr(dbItemGetName(item)),
                infoEvent(kAdvInfoTextHeadEnd));
  wndSnprintf(out, size, "%s%s", head, infoEvent(sign > 0 ? kAdvInfoTextGained : kAdvInfoTextGained + 1));
  return true;
}

// The kind is checked before anything is written. An unknown member still gives a line, made of
// the ending only; kAdvJoinedAgain, for example, ends with event text 77.
bool advInfoTextJoin(char* out, int32_t size, int32_t charaId, int32_t kind) {
  int32_t tail = 0;
  switch (kind) {
    case kAdvJoined: tail = kAdvInfoTextJoined; break;
    case kAdvJoinedGuest: tail = kAdvInfoTextJoined + 1; break;
    case kAdvJoinedAgain: tail = kAdvInfoTextJoined + 2; break;
    case kAdvLeft: tail = kAdvInfoTextJoined + 3; break;
    default: return false;
  }
  if (out == nullptr || size <= 0) return false;
  char head[kAdvInfoHeadSize] = {};
  if (const char* name = infoCharaName(charaId); name != nullptr)
    wndSnprintf(head, sizeof head, "%s%s%s", infoEvent(kAdvInfoTextHead), name, infoEvent(kAdvInfoTextHeadEnd));
  wndSnprintf(out, size, "%s%s", head, infoEvent(tail));
  return true;
}

bool advInfoTextEquip(char* out, int32_t size, int32_t charaId, int32_t itemId) {
  const char* name = infoCharaName(charaId);
  const stItem* item = infoItem(itemId);
  // Unlike the item and join lines, this one needs both names, so a single unknown id suppresses
  // it.
  if (out == nullptr || size <= 0 || name == nullptr || item == nullptr) return false;
  const char* names[] = {name, infoStr(dbItemGetName(item))};
  advInfoFormatNames(out, size, infoEvent(kAdvInfoTextEquip), names, 2);
  return true;
}

// Only the sign of the change matters: above 0 uses text 92, below 0 text 93, and the amount is
// not shown.
bool advInfoTextBond(char* out, int32_t size, int32_t charaA, int32_t charaB, int32_t change) {
  if (out == nullptr || size <= 0 || change == 0) return false;
  const char* names[] = {infoStr(infoCharaName(charaA)), infoStr(infoCharaName(charaB))};
  advInfoFormatNames(out, size, infoEvent(change > 0 ? kAdvInfoTextBondUp : kAdvInfoTextBondUp + 1), names, 2);
  return true;
}

bool advInfoTextSkill(char* out, int32_t size, const stChara* member, const stSkill* skill) {
  if (out == nullptr || size <= 0) return false;
  const char* names[] = {infoStr(dbCharaGetName(member)), infoStr(skill != nullptr ? dbSkillGetName(skill) : nullptr)};
  // The names go through the pattern into this buffer first; event text 84 is then appended as
  // plain text and is not searched for directives.
  char head[kAdvInfoTextSize] = {};
  advInfoFormatNames(head, sizeof head, infoEvent(kAdvInfoTextSkill), names, 2);
  wndSnprintf(out, size, "%s%s", head, infoEvent(kAdvInfoTextSkill + 1));
  return true;
}

// The checks run in order, so no window is opened unless the text was made. The other openers
// below work the same way.
bool advInfoShowMoney(AdvInfo* record, int64_t amount, int32_t sign) {
  return record != nullptr && advInfoTextMoney(record->text, kAdvInfoTextSize, amount, sign) && infoOpenLine(record);
}

// A delta of -300 becomes amount 300 with sign -1. A delta of 0 counts as gained and still shows a
// line, so callers that want none must test for it.
bool advInfoShowMoneyDelta(AdvInfo* record, int64_t delta) {
  return advInfoShowMoney(record, delta < 0 ? -delta : delta, delta < 0 ? -1 : 1);
}

bool advInfoShowItem(AdvInfo* record, int32_t itemId, int32_t sign) {
  return record != nullptr && advInfoTextItem(record->text, kAdvInfoTextSize, itemId, sign) && infoOpenLine(record);
}

bool advInfoShowJoin(AdvInfo* record, int32_t charaId, int32_t kind) {
  return record != nullptr && advInfoTextJoin(record->text, kAdvInfoTextSize, charaId, kind) && infoOpenLine(record);
}

bool advInfoShowEquip(AdvInfo* record, int32_t charaId, int32_t itemId) {
  return record != nullptr && advInfoTextEquip(record->text, kAdvInfoTextSize, charaId, itemId) &&
         infoOpenLine(record);
}

bool advInfoShowBond(AdvInfo* record, int32_t charaA, int32_t charaB, int32_t change) {
  return record != nullptr && advInfoTextBond(record->text, kAdvInfoTextSize, charaA, charaB, change) &&
         infoOpenLine(record);
}

bool advInfoShowSkill(AdvInfo* record, const stChara* member, const stSkill* skill) {
  return record != nullptr && advInfoTextSkill(record->text, kAdvInfoTextSize, member, skill) && infoOpenLine(record);
}

// Width and height are handled separately: 300 by 0 fixes the width and lets the height follow the
// text. No record keeps this window, so the caller has to hold on to the result and close it.
WndObject* advInfoShowText(const char* text, float width, float height) {
  uint32_t style = 0;
  if (width <= 0.0f) style |= kWndStyleAutoWidth;
  if (height <= 0.0f) style |= kWndStyleAutoHeight;
  WndObject* win = infoWindowCreate(style);
  if (win == nullptr) return nullptr;
  if (width > 0.0f || height > 0.0f) {
    float w = 0.0f, h = 0.0f;
    wndGetSize(win, &w, &h);
    // wndSetSize takes both dimensions, so the automatic one is passed its present value.
    wndSetSize(win, width > 0.0f ? width : w, height > 0.0f ? height : h);
  }
  wndSetText(win, text != nullptr ? text : "", 0.0f, 0.0f, nullptr);
  wndInvalidate(win);
  return win;
}

// Set record->x and record->y before the call; they are read once here. The text and flags are not
// changed, so kAdvInfoOpened is not set for this window.
bool advInfoShowMoneyWindow(AdvInfo* record) {
  if (record == nullptr) return false;
  WndObject* win = infoMoneyWindowCreate();
  if (win == nullptr) return false;
  wndSetPos(win, record->x, record->y, false);
  record->window = win;
  return true;
}

uint32_t advInfoMoneyShown() {
  const int32_t money = dbGetMoney();
  // Without the test a negative amount would wrap on conversion: -1 would show as 4294967295.
  return money > 0 ? static_cast<uint32_t>(money) : 0u;
}

bool advInfoDecide(bool playSound) {
  const PadState* pad = padGet(0);
  // A missing pad does not block the answer, as the mouse is then still asked.
  const bool decide = (pad != nullptr && padGetTrigger(pad, padDecideMask) != 0) ||
                      uiMouseGetState(0, nullptr, nullptr, nullptr);
  if (decide && playSound) wndPlaySystemSound(0);
  return decide;
}

int32_t advInfoPollClose(AdvInfo* record, bool playSound) {
  if (record == nullptr || record->window == nullptr || !wndIsAlive(record->window)) return -1;
  // Suspension is tested first, so a suspended line neither reads the input nor plays the sound.
  if ((record->flags & kAdvInfoSuspended) != 0 || !advInfoDecide(playSound)) return 0;
  wndClose(record->window);
  // The pointer is dropped as soon as closing begins. The record therefore counts as closed at
  // once, a further poll returns -1 and not 1 again, and an info task holding this record ends at
  // its next step. The flags keep their values.
  record->window = nullptr;
  record->text[0] = '\0';
  return 1;
}

bool advInfoIsClosed(const AdvInfo* record) {
  // A null record counts as closed, so code waiting for a line that was never opened does not wait
  // forever.
  return record == nullptr || record->window == nullptr || !wndIsAlive(record->window);
}

PruvTask* advInfoTaskCreate(PruvTask* parent, const char* name) {
  PruvTaskManager* tm = gtfGetManager();
  if (tm == nullptr) return nullptr;
  // Without a parent the task goes under the framework's own work task.
  if (parent == nullptr) parent = gtfWork();
  if (parent == nullptr) return nullptr;
  return tm->CreateTask(parent, 0, name != nullptr ? name : "ADV_INFO", 0, 0, infoTask, nullptr);
}

AdvInfo* advInfoTaskRecord(PruvTask* task) {
  PruvTaskManager* tm = gtfGetManager();
  // Ownership is checked before the state, so a task the manager does not own reaches neither
  // IsDead nor GetTaskWork.
  if (tm == nullptr || task == nullptr || !tm->Owns(task) || tm->IsDead(task)) return nullptr;
  return static_cast<AdvInfo*>(tm->GetTaskWork(task));
}
