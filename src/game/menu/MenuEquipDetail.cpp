// The skill detail window beside the equipment screen's skill lists.

#include <algorithm>
#include <cstring>

#include "database/state/DbRecordRules.h"
#include "database/state/DbSkills.h"
#include "database/tables/DbTables.h"
#include "game/menu/MenuEquip.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/sprite/UiDraw.h"
#include "ui/sprite/UiSprite.h"
#include "ui/text/WndText.h"

namespace {

constexpr int32_t kMedLabels = 8;
// One row per language 0 to 2, one x offset per label. The compose code subtracts 10, so language
// 0 puts label 2 at x 2 - 10 = -8.
constexpr int32_t kMedLabelOffsets[3][kMedLabels] = {
    {16, 0, 2, 16, 18, 0, 16, 2}, {18, 18, 18, 0, 0, 15, 18, 0}, {18, 18, 18, 0, 0, 8, 17, 0}};
constexpr int32_t kMedStatusSlots = 22;
// At most two rows of five icons, though up to 22 slots are scanned for them.
constexpr int32_t kMedStatusShown = 10;

// Kept as the panel's user data. The unit, skill and ability pointers are stored as given, so the
// records must outlive the panel or be replaced through menuEquipDetailSet.
struct MenuEquipDetailData {
  float x, y;
  WndObject* panel;
  WndObject* header;
  // Stays 1 once the panel is fully shown; 2 makes the tick fade out and then close.
  int32_t state;  // 1 opening, 2 closing
  float alpha;
  const stChara* unit;
  const stSkill* skill;
  const void* ability;
};

MenuEquipDetailData* medData(const WndObject* win) {
  return win != nullptr ? static_cast<MenuEquipDetailData*>(wndGetUserData(win)) : nullptr;
}

int32_t medLanguage() {
  const UiSpriteHost& host = uiSpriteGetHost();
  return host.textLanguage != nullptr ? host.textLanguage() : 0;
}

void medAdd(char* out, size_t size, const char* text) { uiAppendRaw(out, size, text); }

// Kinds 0 to 3 choose between a plain text and its group 3 form, two entries higher. Kinds 4 to 10
// map straight on, so kind 4 gives 183 and kind 10 gives 189; others fall back to 178.
int32_t medTargetText(const stSkill* skill) {
  const int32_t kind = dbSkillGetTargetType(skill);
  const bool all = dbSkillGetGroup(skill) == 3;
  switch (kind) {
    case 0:
    case 2:
      return all ? 181 : 179;
    case 1:
    case 3:
      return all ? 182 : 180;
    default:
      return kind >= 4 && kind <= 10 ? 179 + kind : 178;
  }
}

int32_t medHeaderProc(WndObject*, uint32_t msg, int32_t, intptr_t b) {
  if (msg == kWndMsgComposeText && b != 0) {
    char line[32];
    wndSprintf(line, "#FontPos[%d,%d]", 16, 1);
    auto* markup = reinterpret_cast<char*>(b);
    uiAppendRaw(markup, kWndMarkupSize, line);
    uiAppendText(markup, kWndMarkupSize, dbGetStrMenu(65));
  }
  return 0;
}

}  // namespace

// Starts from an empty string and appends the labels first, then the values at fixed positions. A
// null skill leaves just the labels, and a value that does not apply leaves its row blank.
void menuEquipDetailCompose(const stChara* unit, const stSkill* skill, int32_t language, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  const int32_t* offsets = kMedLabelOffsets[std::clamp(language, 0, 2)];
  char line[128];
  for (int32_t i = 0; i < kMedLabels; ++i) {
    const char* label = dbGetStrMenu(69 + i);
    // The first missing label ends the column, so later labels are not tried.
    if (label == nullptr || label[0] == '\0') break;
    wndSprintf(line, "#FontPos[%d,%d]%s", offsets[i] - 10, 32 * i + 3, label);
    medAdd(out, size, line);
  }
  if (skill == nullptr) return;
  auto text = [](const char* t) { return t != nullptr ? t : ""; };
  const int32_t type = dbSkillGetType(skill);
  if (type <= 12) {
    wndSprintf(line, "#FontPos[%d,%d]%s", 76, 3, text(dbGetStrSystem(165 + type)));
    medAdd(out, size, line);
  }
  const int32_t element = dbSkillGetElement(skill);
  // The name is looked up for elements up to 4; a higher one still shows the icon with an empty
  // name.
  wndSprintf(line, "#FontPos[%d,%d]#Icon[%d]%s", 71, 35, dbSkillGetIcon(skill), text(element <= 4 ? dbGetStrSystem(48 + element) : nullptr));
  medAdd(out, size, line);
  wndSprintf(line, "#FontPos[%d,%d]%s", 76, 67, text(dbGetStrSystem(medTargetText(skill))));
  medAdd(out, size, line);
  if (dbSkillHasRange(skill)) {
    wndSprintf(line, "#FontPos[%d,%d]%.1f", 76, 99, static_cast<double>(dbCharaGetSkillRange(unit, skill)));
    medAdd(out, size, line);
  }
  // Only the radius form of the scope gives a value; a cell pattern or no area shows nothing.
  DbSkillArea area;
  if (dbCharaGetSkillArea(unit, skill, &area) && area.kind == DbSkillAreaKind::Circle) {
    wndSprintf(line, "#FontPos[%d,%d]%.1f", 76, 131, static_cast<double>(area.radius));
    medAdd(out, size, line);
  }
  wndSprintf(line, "#FontPos[%d,%d]%u", 76, 163, static_cast<unsigned>(dbSkillGetHitCount(skill)));
  medAdd(out, size, line);
  const uint16_t power = dbSkillGetPower(skill);
  if (power != 0) {
    wndSprintf(line, "#FontPos[%d,%d]%u", 76, 195, static_cast<unsigned>(power));
    medAdd(out, size, line);
  }
  // Without a power line the icons begin one row higher, at 195 instead of 227.
  const int32_t top = power != 0 ? 227 : 195;
  int32_t shown = 0;
  for (int32_t slot = 0; slot < kMedStatusSlots && shown < kMedStatusShown; ++slot) {
    const int32_t icon = dbSkillGetStatusIcon(skill, slot);
    if (icon == 0) continue;
    // The position follows the number shown, not the slot, so empty slots leave no gaps. The sixth
    // icon (shown = 5) lands at x 71, y top + 32.
    wndSprintf(line, "#FontPos[%d,%d]#Icon[%u]", 71 + 32 * (shown % 5), top + 32 * (shown / 5), static_cast<unsigned>(icon));
    medAdd(out, size, line);
    ++shown;
  }
}

// Returns null if the block or the panel cannot be made, but a failed header is tolerated and the
// panel runs without it.
WndObject* menuEquipDetailCreate(const stChara* unit, const stSkill* skill, const void* ability, float x, float y) {
  auto* d = static_cast<MenuEquipDetailData*>(uiAllocData(sizeof(MenuEquipDetailData), "Resource"));
  if (d == nullptr) return nullptr;
  *d = MenuEquipDetailData{x, y, nullptr, nullptr, 1, 0.0f, unit, skill, ability};
  const float cell = medLanguage() == 1 ? 16.0f : 18.0f;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "---";
  desc.style = 26;
  desc.frameType = 6;
  desc.x = x;
  desc.y = y;
  desc.w = 254.0f;
  desc.h = 312.0f;
  desc.proc = menuEquipDetailProc;
  desc.transProc = wndTransNone;
  WndObject* panel = wndCreate(&desc);
  if (panel == nullptr) {
    uiFreeData(d);
    return nullptr;
  }
  d->panel = panel;
  wndSetUserData(panel, d);
  wndSetTextColour(panel, 7);
  wndSetFont(panel, 0, cell, 22);
  wndSetEdging(panel, true);
  wndShowCursor(panel);
  wndSetNoCursorPos(panel);
  wndSetText(panel, "", 0.0f, 0.0f, nullptr);
  // The header reuses the descriptor, so it shares the panel's position, width and lack of
  // transition.
  desc.style = 0;
  desc.frameType = 4;
  desc.h = 40.0f;
  desc.proc = medHeaderProc;
  d->header = wndCreate(&desc);
  if (d->header != nullptr) {
    wndSetTextColour(d->header, 13);
    wndSetFont(d->header, 0, cell, 22);
    wndHideCursor(d->header);
    wndSetNoCursorPos(d->header);
    wndSetText(d->header, "", 0.0f, 0.0f, nullptr);
  }
  return panel;
}

// Just starts the fade; the tick closes the window later. The null result lets a caller clear its
// handle in the same assignment.
WndObject* menuEquipDetailClose(WndObject* panel) {
  MenuEquipDetailData* d = medData(panel);
  if (d != nullptr) d->state = 2;
  return nullptr;
}

// Swaps the content in place and leaves the fade state alone, so a closing panel still closes.
bool menuEquipDetailSet(WndObject* panel, const stChara* unit, const stSkill* skill, const void* ability) {
  MenuEquipDetailData* d = medData(panel);
  if (d == nullptr) return false;
  d->unit = unit;
  d->skill = skill;
  d->ability = ability;
  wndInvalidate(panel);
  return true;
}

int32_t menuEquipDetailProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  MenuEquipDetailData* d = medData(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgTick: {
      const float fps = frameRateGet();
      // A full fade takes about six frames at 60 fps. At 30 fps the step is 2 / 6, so it takes
      // about three. A rate of 1 or less is treated like 60.
      const float step = (fps > 1.0f ? 60.0f / fps : 1.0f) / 6.0f;
      if (d->state == 2) {
        d->alpha -= step;
        if (d->alpha < 0.0f) {
          // Closing can release the block through the branch below, so d is not touched after this
          // call.
          wndClose(win);
          return 0;
        }
      } else {
        d->alpha = std::min(1.0f, d->alpha + step);
      }
      const float a = std::clamp(d->alpha, 0.0f, 1.0f);
      wndSetAlpha(win, a);
      if (d->header != nullptr) wndSetAlpha(d->header, a);
      wndInvalidate(win);
      break;
    }
    case kWndMsgDrawAfterBack: {
      float px = 0.0f, py = 0.0f;
      wndGetPos(win, &px, &py);
      const float a = wndGetAlpha(win);
      uiDrawFrame9(px, py + 24.0f, 0.0f, a, 84.0f, 288.0f);
      for (int32_t r = 0; r < 7; ++r) {
        uiDrawBar3Thin(px + 1.0f, py + 54.0f + 32.0f * r, 0.0f, a, 81.0f);
        uiDrawBar3Thin(px + 84.0f, py + 53.0f + 32.0f * r, 0.0f, a, 169.0f);
      }
      break;
    }
    case kWndMsgComposeText:
      if (b != 0) menuEquipDetailCompose(d->unit, d->skill, medLanguage(), reinterpret_cast<char*>(b), kWndMarkupSize);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // The header pointer sits in the block, so it is read before uiCommonRelease.
      if (d->header != nullptr) wndClose(d->header);
      uiCommonRelease(win);
      break;
    default:
      break;
  }
  return 0;
}
