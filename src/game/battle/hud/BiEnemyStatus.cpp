// Enemy status plates over the heads of up to seven living enemies of the coming order. Placement runs
// in a task under the work root so that the plates follow the enemies while the HUD is paused.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "game/battle/BattleChara.h"
#include "game/battle/RpgActionOrder.h"
#include "game/battle/hud/BattleHud.h"
#include "game/battle/hud/BiInternal.h"
#include "game/core/GameCore.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgUnit.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTask.h"
#include "runtime/task/PruvTaskManager.h"
#include "sources/kernel/Kernel.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/sprite/UiDraw.h"
#include "ui/sprite/UiSprite.h"

namespace {

// Two tasks share one work block owned by the caller. The update task runs biesPlace, which reads
// the coming order, projects each enemy's head to the screen, sorts by depth and fills the plates;
// the status task fades and stacks the windows, whose procedure draws the plates. A plate belongs
// to a place in the depth order and not to an enemy, so an enemy can change plates at any
// placement, and its marks are carried over by unit. Plate indices are therefore good only until
// the next placement.
BattleEnemyStatusWork* biesWork(PruvTask* task) { return static_cast<BattleEnemyStatusWork*>(biTaskWork(task)); }

EnemyPlate* biesPlate(PruvTask* task, int32_t plate) {
  BattleEnemyStatusWork* w = biesWork(task);
  if (w == nullptr || plate < 0 || plate >= kBiPlates) return nullptr;
  return &w->plates[plate];
}

void biesClearPlate(EnemyPlate* p) {
  *p = EnemyPlate{};
  // The two cursors walk separate status ranges, 0 to 4 and 5 to 21, so each starts at the
  // beginning of its own.
  p->statusCursor[0] = 0;
  p->statusCursor[1] = 5;
}

// A mark operation: plates in use and not locked only.
EnemyPlate* biesMarkable(PruvTask* task, int32_t plate) {
  BattleEnemyStatusWork* w = biesWork(task);
  EnemyPlate* p = biesPlate(task, plate);
  // The ByUnit functions hand on the -1 of biEnemyFindPlate for an unknown unit, and that ends
  // here as a null plate.
  if (p == nullptr || plate >= w->count || (p->flags & kBiPlateLocked) != 0) return nullptr;
  return p;
}

void biesSetFlag(EnemyPlate* p, uint32_t bit, bool on) {
  if (p == nullptr) return;
  if (on) {
    p->flags |= bit;
  } else {
    p->flags &= ~bit;
  }
}

void biesDrawPlate(BattleEnemyStatusWork* w, int32_t index, WndObject* win) {
  EnemyPlate& p = w->plates[index];
  const float a = wndGetAlpha(win);
  const EnemyPlaceEntry* e = w->sorted[index];
  // An entry's depth starts at -1 before the projection, and a plate with negative depth is not
  // drawn.
  if (p.unit == nullptr || p.record == nullptr || a <= 0.0f || e == nullptr || e->depth < 0.0f) return;
  const float x = e->x;
  const float y = e->y;
  uiDrawSpriteA(26, x - 24.0f, y - 56.0f, 0.0f, a);
  uiDrawIcon(40 + dbCharaGetCategory(p.record), x - 16.0f, y - 47.0f, 0.0f, a, 1.0f);
  const int32_t maxHp = dbCharaGetMaxHp(p.record);
  // The test avoids a division by zero; without a maximum the gauge is empty.
  const float hp = maxHp > 0 ? static_cast<float>(dbCharaGetHp(p.record)) / static_cast<float>(maxHp) : 0.0f;
  uiDrawGauge32(x - 20.0f, y - 18.0f, 0.0f, a, hp);
  // This also writes the cursors back into the plate, so drawing moves them on to the status
  // actually shown.
  biStatusIconRow(p.statusCursor, p.record, x + 20.0f, y - 20.0f, a, true);
  if (p.unit->kindNumber >= 0) uiDrawSpriteA(33 + p.unit->kindNumber, x - 1.0f, y - 53.0f, 0.0f, a);
  if ((p.flags & kBiPlateName) != 0) {
    // Only the bar behind the name is drawn here. The text belongs to the window and is set in
    // biesPlace, which also measures nameWidth.
    Bar3Record bar;
    if (uiBar3Setup(&bar, 30, 31, 32, x, y, p.nameWidth + 8.0f, 1.0f, 1.0f, 1.0f, a, kBar3CentreX)) uiBar3Draw(&bar);
  }
}

int32_t biesProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  auto* w = static_cast<BattleEnemyStatusWork*>(wndGetUserData(win));
  const int32_t i = wndGetValue(win);
  if (msg == kWndMsgDrawAfterBack && w != nullptr && i >= 0 && i < kBiPlates) biesDrawPlate(w, i, win);
  return wndDefProc(win, msg, a, b);
}

void biesMakeWindows(BattleEnemyStatusWork* w) {
  for (int32_t i = 0; i < kBiPlates; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "EnemyStatus_%d", i + 1);
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.name = name;
    desc.frameType = 0;
    desc.proc = biesProc;
    desc.transProc = wndTransNone;
    w->windows[i] = wndCreate(&desc);
    if (w->windows[i] == nullptr) continue;
    wndSetUserData(w->windows[i], w);
    wndSetValue(w->windows[i], i);
    wndSetAlpha(w->windows[i], 0.0f);
    wndSetEdging(w->windows[i], true);
    wndSetTextColour(w->windows[i], 7);
    wndSetFont(w->windows[i], 0, 18, 22);
  }
  w->windowMade = 1;
}

int biesTask(PruvTaskManager*, int mode, PruvTask* task) {
  BattleEnemyStatusWork* w = biesWork(task);
  if (w == nullptr) return 0;
  if (mode == kPruvTaskCreate) {
    for (int32_t i = 0; i < kBiPlates; ++i) {
      biesClearPlate(&w->plates[i]);
      w->enabled[i] = 1;
    }
    biesMakeWindows(w);
    biFadeSet(&w->fade, 0.0f);
    // In mode 1 the plates stay hidden until biEnemyStatusOpen; otherwise they fade in over 15
    // frames straight away.
    if (w->mode == 1) {
      w->flags |= kBiHidden;
    } else {
      biFadeTo(&w->fade, 1.0f, 15.0f, kTweenEaseOut);
    }
  } else if (mode == kPruvTaskDestroy) {
    for (WndObject*& win : w->windows) {
      if (win != nullptr) wndClose(win);
      win = nullptr;
    }
    // The update task has another parent, so it does not end with this one and would go on using
    // the work block.
    biTaskKill(w->updateTask);
    w->updateTask = nullptr;
  } else if (mode == kPruvTaskRun) {
    biFadeAdvance(&w->fade, biFrameScale());
    const float a = tweenGetValue(w->fade);
    for (WndObject* win : w->windows) {
      if (win != nullptr) wndSetAlpha(win, a);
    }
    if (a != 0.0f) {
      // Enabled plates first, so that plate 0 ends last and draws on top.
      for (int32_t pass = 0; pass < 2; ++pass) {
        // Each window sent to the back goes below those sent before it. The first pass handles the
        // enabled plates and the second the disabled ones, which so end up underneath.
        for (int32_t i = 0; i < kBiPlates; ++i) {
          if (w->windows[i] != nullptr && (w->enabled[i] != 0) == (pass == 0)) wndSendToBack(w->windows[i]);
        }
      }
    }
  }
  return 0;
}

const EnemyPlate* biesPlateOfUnit(const BattleEnemyStatusWork* w, const RpgUnit* unit) {
  for (const EnemyPlate& p : w->plates) {
    // Unused plates hold a null unit, so a null argument must not be allowed to match them.
    if (unit != nullptr && p.unit == unit) return &p;
  }
  return nullptr;
}

void biesPlace(BattleEnemyStatusWork* w) {
  w->count = 0;
  RpgUnit* preview[kBiPlatePreview] = {};
  if (const int32_t rows = biEnemyReadPreview(preview); rows > 0) {
    const int32_t n = biEnemyCollect(w, preview, rows);
    int32_t filled = 0;
    for (int32_t j = 0; j < n; ++j) {
      RpgUnit* u = w->enemies[j];
      RbCharaWork* a = rbCharaFindByUnit(u);
      // An enemy without a battle character is left out, while its rank stays reserved: if the
      // second of three is missing, the entries are packed together but carry orders 1 and 3.
      if (a == nullptr) continue;
      float x = 0.0f, y = 0.0f, z = 0.0f;
      rpgActorGetPos(&a->actor, &x, &y, &z);
      const stChara* record = rpgUnitGetRecord(u);
      float h = a->actor.height + (dbCharaIsTransformed(record) ? 0.45f : 0.0f) +
                biEnemyHeadCorrection(dbCharaGetCurModelId(record));
      // The extra height for a transformed character and the model's correction are added first
      // and the sum is capped: 1.9 + 0.45 = 2.35 becomes 2.2.
      y += std::min(h, 2.2f);
      float sx = 0.0f, sy = 0.0f, depth = -1.0f;
      gameCoreProjectToScreen(x, y, z, &sx, &sy, &depth);
      EnemyPlaceEntry& e = w->entries[filled];
      e.unit = u;
      e.order = j + 1;
      // Converts projected coordinates to those of the HUD: (1280, 720) becomes (960, 544).
      e.x = sx * 0.75f;
      e.y = sy * 0.75555557f;
      e.depth = depth;
      // The marks are fetched by unit while the plates still hold the previous placement. After
      // biEnemyAssign has overwritten them, an enemy that changes plates would lose or swap its
      // marks.
      const EnemyPlate* shown = biesPlateOfUnit(w, u);
      e.flags = shown != nullptr ? shown->flags : 0;
      ++filled;
    }
    biEnemyAssign(w, filled);
  } else {
    // With nobody in the preview all plates are cleared, marks included.
    biEnemyAssign(w, 0);
  }
  const bool chinese = kernelGetLanguage() == 2;
  for (int32_t i = 0; i < kBiPlates; ++i) {
    EnemyPlate& p = w->plates[i];
    WndObject* win = w->windows[i];
    if (win == nullptr) continue;
    if (p.record != nullptr && p.depth >= 0.0f && (p.flags & kBiPlateName) != 0) {
      biEnemyNameText(dbCharaGetName(p.record), chinese, p.nameText, kBiPlateNameSize, &p.nameWidth);
      // Shifting by half the width centres the name on the window position, which is the enemy's
      // projected point.
      wndSetText(win, p.nameText, -p.nameWidth / 2.0f, 0.0f, nullptr);
    } else {
      wndSetText(win, "", 0.0f, 0.0f, nullptr);
    }
    wndInvalidate(win);
    // The icons move on only when a refresh was asked for, and once per request, because the flag
    // is cleared after the loop. While placement is frozen the request stays pending.
    if ((w->flags & kBiPlatesRefresh) != 0) biEnemyAdvanceCursors(p.statusCursor);
  }
  w->flags &= ~kBiPlatesRefresh;
}

int biesUpdateTask(PruvTaskManager*, int mode, PruvTask* task) {
  BattleEnemyStatusWork* w = biesWork(task);
  if (w != nullptr && mode == kPruvTaskRun && w->frozen == 0) biesPlace(w);
  return 0;
}

int32_t biesUtf8Count(const char* s) {
  int32_t n = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so counting the others counts
  // characters.
  for (; *s != '\0'; ++s) n += (static_cast<uint8_t>(*s) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

}  // namespace

PruvTask* biEnemyStatusCreate(PruvTask* parent, int32_t mode, BattleEnemyStatusWork* work, int32_t priority) {
  if (work == nullptr) return nullptr;
  *work = BattleEnemyStatusWork{};
  work->mode = mode;
  PruvTask* task = biTaskCreate(parent, "VsBattleEnemyStatusTask", priority, biesTask, work);
  if (task == nullptr) return nullptr;
  if (PruvTaskManager* m = gtfGetManager(); m != nullptr) {
    work->updateTask = m->CreateTask(gtfWork(), 0, "VsBattleEnemyStatusUpdate", 0, -800, biesUpdateTask, work);
  }
  return task;
}

void biEnemyStatusKill(PruvTask* task) {
  if (BattleEnemyStatusWork* w = biesWork(task)) {
    // The update task goes first and its pointer is cleared, so the destroy branch of biesTask
    // does not kill it a second time.
    biTaskKill(w->updateTask);
    w->updateTask = nullptr;
  }
  biTaskKill(task);
}

void biEnemyStatusOpen(PruvTask* task) {
  BattleEnemyStatusWork* w = biesWork(task);
  if (w == nullptr) return;
  w->flags &= ~kBiHidden;
  // If the plates were still fading out, the new fade rises from the alpha they have reached.
  if (!biFadeHeadsFor(w->fade, 1.0f)) biFadeTo(&w->fade, 1.0f, 15.0f, kTweenEaseOut);
}

void biEnemyStatusClose(PruvTask* task) {
  BattleEnemyStatusWork* w = biesWork(task);
  if (w == nullptr || (w->flags & kBiHidden) != 0) return;
  w->flags |= kBiHidden;
  if (biFadeHeadsFor(w->fade, 1.0f)) biFadeTo(&w->fade, 0.0f, 15.0f, kTweenEaseOut);
}

bool biEnemyStatusIsHidden(PruvTask* task) {
  const BattleEnemyStatusWork* w = biesWork(task);
  // Hidden means asked to close and fully faded, so this stays false during the closing fade. A
  // missing task counts as hidden.
  return w == nullptr || ((w->flags & kBiHidden) != 0 && tweenGetValue(w->fade) == 0.0f);
}

void biEnemyStatusRequestRefresh(PruvTask* task) {
  if (BattleEnemyStatusWork* w = biesWork(task)) w->flags |= kBiPlatesRefresh;
}

void biEnemySetFrozen(PruvTask* task, bool on) {
  // Stops placement only: the plates keep their last positions and go on being faded and drawn.
  if (BattleEnemyStatusWork* w = biesWork(task)) w->frozen = on ? 1 : 0;
}

int32_t biEnemyFindPlate(PruvTask* task, const RpgUnit* unit) {
  const BattleEnemyStatusWork* w = biesWork(task);
  if (w == nullptr || unit == nullptr) return -1;
  for (int32_t i = 0; i < kBiPlates; ++i) {
    if (w->plates[i].unit == unit) return i;
  }
  return -1;
}

RpgUnit* biEnemyPlateUnit(PruvTask* task, int32_t index) {
  const EnemyPlate* p = biesPlate(task, index);
  return p != nullptr ? p->unit : nullptr;
}

void biEnemySetMark(PruvTask* task, int32_t plate, bool marked, bool nameShown) {
  EnemyPlate* p = biesMarkable(task, plate);
  if (p == nullptr) return;
  // The name bit is rebuilt on every call, so marking without nameShown also takes the name away.
  p->flags &= ~kBiPlateName;
  biesSetFlag(p, kBiPlateMarked, marked);
  if (nameShown) p->flags |= kBiPlateName;
}

void biEnemySetMarkByUnit(PruvTask* task, const RpgUnit* unit, bool marked, bool nameShown) {
  biEnemySetMark(task, biEnemyFindPlate(task, unit), marked, nameShown);
}

void biEnemySetFocus(PruvTask* task, int32_t plate, bool on) {
  biesSetFlag(biesMarkable(task, plate), kBiPlateFocused, on);
}
void biEnemySetFocusByUnit(PruvTask* task, const RpgUnit* unit, bool on) {
  biEnemySetFocus(task, biEnemyFindPlate(task, unit), on);
}
void biEnemySetThirdMark(PruvTask* task, int32_t plate, bool on) {
  biesSetFlag(biesMarkable(task, plate), kBiPlateThirdMark, on);
}
void biEnemySetThirdMarkByUnit(PruvTask* task, const RpgUnit* unit, bool on) {
  biEnemySetThirdMark(task, biEnemyFindPlate(task, unit), on);
}

void biEnemySetUnit(PruvTask* task, int32_t plate, RpgUnit* unit) {
  EnemyPlate* p = biesPlate(task, plate);
  if (p == nullptr) return;
  // The next placement fills the plates anew, so this lasts only while placement is frozen.
  p->unit = unit;
  p->record = unit != nullptr ? rpgUnitGetRecord(unit) : nullptr;
  if (WndObject* win = biesWork(task)->windows[plate]; win != nullptr) wndInvalidate(win);
}

void biEnemyCollectClones(BattleEnemyStatusWork* w) {
  if (w == nullptr) return;
  w->count = 0;
  const int32_t n = rpgCoreGetBattleUnitCount();
  for (int32_t i = 0; i < n && w->count < kBiPlates; ++i) {
    RpgUnit* u = rpgCoreGetBattleUnit(i);
    // Takes enemies in battle order and, unlike biEnemyCollect, keeps the dead ones. It gives them
    // no positions.
    if (u == nullptr || rpgUnitIsParty(u)) continue;
    w->plates[w->count].unit = u;
    w->plates[w->count].record = rpgUnitGetRecord(u);
    ++w->count;
  }
}

int32_t biEnemyReadPreview(RpgUnit** out) {
  // The array must hold kBiPlatePreview entries. The rows end at the first null, so anything
  // behind a gap is not counted.
  if (out == nullptr || !rpgCoreGetActionOrderN(out, kBiPlatePreview)) return 0;
  int32_t rows = 0;
  while (rows < kBiPlatePreview && out[rows] != nullptr) ++rows;
  return rows;
}

int32_t biEnemyCollect(BattleEnemyStatusWork* w, RpgUnit* const* preview, int32_t rows) {
  if (w == nullptr) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < rows && n < kBiPlates; ++i) {
    RpgUnit* u = preview[i];
    if (u == nullptr || rpgUnitIsParty(u) || rpgUnitIsDead(u)) continue;
    // An enemy that acts several times in the coming order gets one plate, at its first turn:
    // enemy A, a party member, enemy B and A again give A and B.
    if (std::find(w->enemies, w->enemies + n, u) != w->enemies + n) continue;
    w->enemies[n++] = u;
  }
  for (int32_t i = n; i < kBiPlates; ++i) w->enemies[i] = nullptr;
  return n;
}

void biEnemyAssign(BattleEnemyStatusWork* w, int32_t count) {
  if (w == nullptr) return;
  count = std::clamp(count, 0, kBiPlates);
  // Pointers are sorted and the entries stay in place. Places past the count are null, which
  // biesDrawPlate tests for.
  for (int32_t i = 0; i < kBiPlates; ++i) w->sorted[i] = i < count ? &w->entries[i] : nullptr;
  std::stable_sort(w->sorted, w->sorted + count, [](const EnemyPlaceEntry* a, const EnemyPlaceEntry* b) {
    // The smallest depth comes first and equal depths keep the turn order: depths 5, 2, 5 with
    // orders 1, 2, 3 end up as 2, 1, 3. Entries with a negative depth therefore take the first
    // plates, though they are not drawn.
    return a->depth != b->depth ? a->depth < b->depth : a->order < b->order;
  });
  w->count = count;
  for (int32_t k = 0; k < kBiPlates; ++k) {
    EnemyPlate& p = w->plates[k];
    if (k >= count) {
      // Clearing also resets marks and cursors. Plates in use keep their cursors, which belong to
      // the place and not to the enemy.
      biesClearPlate(&p);
      continue;
    }
    const EnemyPlaceEntry* e = w->sorted[k];
    p.unit = e->unit;
    p.record = e->unit != nullptr ? rpgUnitGetRecord(e->unit) : nullptr;
    p.x = e->x;
    p.y = e->y;
    p.depth = e->depth;
    p.flags = e->flags;
    if (w->windows[k] != nullptr) wndSetPos(w->windows[k], e->x, e->y, false);
  }
}

int32_t biEnemyNameSize(int32_t n) {
  // Names up to 26 units use size 12 and longer ones shrink in proportion, so 52 units give size 6
  // and the name stays within about the same width.
  const float scale = n > 26 ? 26.0f / static_cast<float>(n) : 1.0f;
  return static_cast<int32_t>(12.0f * scale);
}

void biEnemyNameText(const char* name, bool chinese, char* out, int32_t size, float* width) {
  if (name == nullptr) name = "";
  // A unit is half a character wide at the chosen size. Chinese characters count as two units
  // each, other text as one per byte, so four Chinese characters give 8 units, size 12 and a width
  // of 48.
  const int32_t n = chinese ? 2 * biesUtf8Count(name) : static_cast<int32_t>(std::strlen(name));
  const int32_t font = biEnemyNameSize(n);
  char full[256];
  std::snprintf(full, sizeof(full), "#FontSize[%d,15]%s", font, name);
  biCopyTextCut(out, size, full);
  if (width != nullptr) *width = static_cast<float>(font) * static_cast<float>(n) * 0.5f;
}

void biEnemyAdvanceCursors(int32_t cursors[2]) {
  cursors[0] = cursors[0] >= 4 ? 0 : cursors[0] + 1;
  // The second cursor is not wrapped here; biStatusIconNext takes a value beyond 21 back to 5.
  cursors[1] += 1;
}

float biEnemyHeadCorrection(int32_t modelId) {
  switch (modelId) {
    case 324: return 0.3f;
    case 328: return 0.4f;
    case 330: case 351: return 0.1f;
    case 344: return 0.15f;
    case 345: return 0.34f;
    case 349: return -0.05f;
    case 424: return -2.0f;
    default: return 0.0f;
  }
}

int32_t biStatusIconNext(const stChara* record, int32_t cursor, int32_t first, int32_t last, float x, float y,
                         float alpha, bool rightwards, bool measure, float* width) {
  const int32_t size = last - first + 1;
  if (width != nullptr) *width = 0.0f;
  if (cursor < first || cursor > last) cursor = first;
  int32_t slot = cursor;
  // Searches from the cursor once round the range: starting at 20 in 5 to 21 it tries 20, 21, 5
  // and so on, and stops before reaching 20 again.
  for (int32_t n = 0; n < size; ++n, slot = slot == last ? first : slot + 1) {
    if (record == nullptr || !dbCharaHasStatus(record, slot)) continue;
    DbStatusPair pair;
    dbCharaGetStatus(record, slot, &pair);
    SpriteDrawParam sprite{};
    // An active status without an icon is passed over as if it were not set.
    if (!uiSpriteFromIcon(&sprite, dbStatusGetIcon(slot, &pair), alpha, 0.0f, 0.5f)) continue;
    const float step = static_cast<float>(static_cast<int32_t>(sprite.width - 2.0f));
    // With measure set nothing is drawn and only the width is reported, which lets biStatusIconRow
    // align to the right.
    if (!measure) uiDrawPrimSprite(&sprite, rightwards ? x : x - step, y, 0.0f);
    if (width != nullptr) *width = step;
    return slot;
  }
  // No active slot: the cursor comes round to the same slot again.
  return first + (cursor - first + size) % size;
}

void biStatusIconRow(int32_t cursors[2], const stChara* record, float x, float y, float alpha, bool leftAligned) {
  if (cursors == nullptr || record == nullptr) return;
  float wa = 0.0f;
  float wb = 0.0f;
  if (!leftAligned) {
    biStatusIconNext(record, cursors[0], 0, 4, x, y, alpha, true, true, &wa);
    biStatusIconNext(record, cursors[1], 5, 21, x, y, alpha, true, true, &wb);
    // Both icons are measured first and the start is moved left by their sum: widths of 22 and 22
    // at x = 100 start the row at 56, so it ends at 100.
    x -= wa + wb;
  }
  cursors[0] = biStatusIconNext(record, cursors[0], 0, 4, x, y, alpha, true, false, &wa);
  // If the first range has no icon, wa is 0 and the second icon moves up into its place.
  cursors[1] = biStatusIconNext(record, cursors[1], 5, 21, x + wa, y, alpha, true, false, &wb);
}
