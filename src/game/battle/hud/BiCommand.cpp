// The five command windows on an arc at the right of the screen: a label, the pad button that
// triggers the command, a disabled and a highlighted look, and the charge gauge on the fifth.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/battle/hud/BattleHud.h"
#include "game/battle/hud/BiInternal.h"
#include "anim2d/ssa/SsaPlayer.h"
#include "runtime/task/PruvTask.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/UiMouse.h"
#include "ui/sprite/UiDraw.h"
#include "ui/sprite/UiSprite.h"

namespace {

// Shows the battle commands from a work block that the caller owns. The biCommand setters only
// write flags, values and fade targets into that block. On each run of the task biCommandUpdate
// advances the fades and copies alpha and position to the windows, and the window procedure then
// draws from the slots. Each slot has its own fade, which alone gives its window's alpha; the set
// fade is a separate value for callers that ask whether the commands are up. biCommandMouse turns
// a press on a label into the matching pad bits.
constexpr float kBicFade = 15.0f;
// On closing, the selected slot holds for 12 frames before its 15 frame fade, so it is gone after
// about 27 frames and the others after 15.
constexpr float kBicSelectedDelay = 12.0f;

BattleCommandWork* bicWork(PruvTask* task) { return static_cast<BattleCommandWork*>(biTaskWork(task)); }

// The common guard of the slot functions: a missing task, a task without work and an index out of
// range all give null, and the callers then do nothing.
BattleCommandSlot* bicSlot(PruvTask* task, int32_t slot) {
  BattleCommandWork* w = bicWork(task);
  if (w == nullptr || slot < 0 || slot >= kBiCommandSlots) return nullptr;
  return &w->slots[slot];
}

// The label sprite of a command kind; -1 for kinds drawn without one.
int32_t bicLabelSprite(int32_t kind) {
  switch (kind) {
    case 1: return 110;
    case 2: return 109;
    case 5: return 108;
    case 6: return 107;
    case 12: return 105;
    case 17: return 106;
    default: return -1;
  }
}

void bicDrawSlot(const BattleCommandWork* w, const BattleCommandSlot& s, WndObject* win) {
  const float alpha = wndGetAlpha(win);
  if (alpha <= 0.01f) return;
  const bool disabled = (s.flags & kBiCmdDisabled) != 0;
  const bool highlighted = (s.flags & kBiCmdHighlighted) != 0;
  // A disabled command is darkened through its colour, not its alpha, so it still fades in and out
  // like the others.
  const float c = disabled ? 0.5f : 1.0f;
  const float x = wndGetClientX(win);
  const float y = wndGetClientY(win);
  if ((s.flags & kBiCmdCharge) != 0 && !disabled) {
    if (SsaPlayer* p = w->chargeSsa[0]) {
      p->SetAlpha(alpha);
      p->Draw(0.0f, 0.0f, 0.0f);
    }
    if (SsaPlayer* p = w->chargeSsa[1]) {
      p->SetAlpha(alpha);
      // The second animation rides on the end of the gauge: a charge of 0.5 puts it at x - 22 +
      // 43.5, which is 21.5 to the right of the window.
      p->Draw(x - 22.0f + 87.0f * s.charge, y + 43.0f, 0.0f);
    }
    uiDrawGauge87(x - 30.0f, y + 41.0f, 0.0f, alpha, s.charge);
  }
  uiDrawSpriteColor(highlighted ? 112 : 111, x, y, 0.0f, c, c, c, alpha);
  const int32_t label = bicLabelSprite(s.kind);
  if (const UiSpriteSlot* slot = uiGetSprite(label); label >= 0 && slot != nullptr) {
    // Labels are aligned at their right edge, so the start moves with the sprite's width; label
    // 105 sits one unit further left.
    const float right = x + 112.0f - (label == 105 ? 1.0f : 0.0f);
    uiDrawSpriteColor(label, right - slot->width, y + 4.0f, 0.0f, c, c, c, alpha);
  }
  const int32_t button = biCommandButtonSprite(s.type, (s.flags & kBiCmdAltIcon) != 0);
  // The highlighted form of a button lies nine sprites after the plain one, so 117 becomes 126.
  if (button >= 0) uiDrawSpriteColor(button + (highlighted ? 9 : 0), x + 8.0f, y + 4.0f, 0.0f, c, c, c, alpha);
}

int32_t bicProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  auto* w = static_cast<BattleCommandWork*>(wndGetUserData(win));
  const int32_t i = wndGetValue(win);
  if (w != nullptr && i >= 0 && i < kBiCommandSlots) {
    if (msg == kWndMsgDrawAfterBack) {
      bicDrawSlot(w, w->slots[i], win);
    } else if (msg == kWndMsgTick && i == kBiCommandSlots - 1 && (w->slots[i].flags & kBiCmdCharge) != 0) {
      // Only the last slot's window does this. Both animations are shared through the work block
      // and would run several times too fast if every window advanced them.
      for (SsaPlayer* p : w->chargeSsa) biPlayerAdvance(p, false);
    }
  }
  return wndDefProc(win, msg, a, b);
}

void bicMakeWindows(BattleCommandWork* w) {
  for (int32_t i = 0; i < kBiCommandSlots; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "BattleCommandWindow_%d", i + 1);
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.name = name;
    desc.style = 0x40;
    desc.frameType = 0;
    biCommandArcPos(i, &desc.x, &desc.y);
    desc.w = 96.0f;
    desc.h = 64.0f;
    desc.proc = bicProc;
    desc.transProc = wndTransNone;
    w->windows[i] = wndCreate(&desc);
    // A window that could not be made stays null; the update, mouse and anchor functions each test
    // for that.
    if (w->windows[i] == nullptr) continue;
    wndSetUserData(w->windows[i], w);
    wndSetValue(w->windows[i], i);
    // The windows start invisible and appear only when biCommandUpdate copies a rising slot fade
    // into them.
    wndSetAlpha(w->windows[i], 0.0f);
  }
}

int bicTask(PruvTaskManager*, int mode, PruvTask* task) {
  BattleCommandWork* w = bicWork(task);
  if (w == nullptr) return 0;
  if (mode == kPruvTaskCreate) {
    biFadeSet(&w->setFade, 0.0f);
    for (int32_t i = 0; i < kBiCommandSlots; ++i) {
      BattleCommandSlot& s = w->slots[i];
      s = {};
      biFadeSet(&s.fade, 0.0f);
      s.index = i;
      s.charge = -1.0f;
      s.colour = 7;
    }
    bicMakeWindows(w);
    if (w->mode == 1) {
      for (BattleCommandSlot& s : w->slots) biFadeSet(&s.fade, 0.0f);
    }
    w->chargeSsa[0] = biPartPlayerCopy(13, true);
    w->chargeSsa[1] = biPartPlayerCopy(14, true);
  } else if (mode == kPruvTaskDestroy) {
    // The pointers are cleared because the work block belongs to the caller and remains after the
    // task. The block itself is not freed here.
    for (WndObject*& win : w->windows) {
      if (win != nullptr) wndClose(win);
      win = nullptr;
    }
    for (SsaPlayer*& p : w->chargeSsa) biPlayerRelease(&p);
  } else if (mode == kPruvTaskRun) {
    biCommandUpdate(w, biFrameScale());
    for (WndObject* win : w->windows) {
      if (win != nullptr) wndSendToBack(win);
    }
  }
  return 0;
}

void bicSlotFadeOut(BattleCommandSlot* s, float frames, float delay) {
  // The fade is set up at once from the current value, but biCommandUpdate does not advance it
  // until the delay has run out, so the slot holds its present alpha meanwhile.
  biFadeTo(&s->fade, 0.0f, frames, kTweenEaseOut);
  s->delay = delay;
}

}  // namespace

// The slots lie 21 degrees apart on a circle of radius 114 around (856, 256), on its left side.
// Slot 2 is the middle at (742, 256); slot 0 is 42 degrees above it, at about (771, 180), and slot
// 4 mirrors it at about (771, 332).
void biCommandArcPos(int32_t slot, float* x, float* y) {
  const float a = static_cast<float>(2 - slot) * 21.0f * 3.14159265f / 180.0f;
  if (x != nullptr) *x = 856.0f - 114.0f * std::cos(a);
  if (y != nullptr) *y = 256.0f - 114.0f * std::sin(a);
}

// Tests a box 88 wide and 20 high whose centre is 68 right of and 16 below the window position;
// the edges themselves do not count. The result is 0 both for a miss and for a kind without a
// button.
uint32_t biCommandHitTest(float wx, float wy, float x, float y, int32_t kind) {
  const float cx = wx + 68.0f;
  const float cy = wy + 16.0f;
  if (!(x > cx - 44.0f && x < cx + 44.0f && y > cy - 10.0f && y < cy + 10.0f)) return 0;
  switch (kind) {
    case 1: case 3: return 0x2000;
    case 2: case 4: return 0x4000;
    case 5: return 0x8000;
    case 6: return 0x1000;
    case 12: return 0x200;
    case 18: case 22: return 0x20;
    case 19: return 0x10;
    case 20: return 0x40;
    case 21: return 0x80;
    case 17: {
      // Four triangles between the box's diagonals.
      const float dx = x - (cx - 44.0f) - 75.0f;
      const float dy = y - (cy - 10.0f) - 10.0f;
      // The two 45 degree lines cross 75 right of the box's left edge at mid height. A press at
      // the box's centre gives dx = -31 and dy = 0, so a is true and b false, and the result is
      // 128, the left triangle.
      const bool a = dx - dy < 0.0f;
      const bool b = -dx - dy < 0.0f;
      if (a && b) return 64;
      if (!a && b) return 32;
      if (a && !b) return 128;
      return 16;
    }
    default: return 0;
  }
}

int32_t biCommandButtonSprite(int32_t type, bool alt) {
  switch (type) {
    case 0: return 117;
    case 1: return 116;
    case 2: return 113;
    case 3: return 114;
    case 4: return alt ? 118 : 119;
    case 6: return 115;
    case 7: return 120;
    case 8: return 121;
    default: return -1;
  }
}

// Returns -1 when the mouse is not held, 0 when it is held but hits no command, and otherwise the
// pad bits. Callers must keep -1 apart from a bit mask.
int32_t biCommandMouse(PruvTask* task) {
  const BattleCommandWork* w = bicWork(task);
  float x = 0.0f;
  float y = 0.0f;
  if (!uiMouseHeld(0, &x, &y)) return -1;
  if (w == nullptr) return 0;
  for (int32_t i = 0; i < kBiCommandSlots; ++i) {
    const BattleCommandSlot& s = w->slots[i];
    WndObject* win = w->windows[i];
    // Only slots that have completely faded out are passed over, so a command still on its way out
    // can be hit.
    if (win == nullptr || (biFadeHeadsFor(s.fade, 0.0f) && biFadeDone(s.fade))) continue;
    float wx = 0.0f;
    float wy = 0.0f;
    wndGetPos(win, &wx, &wy);
    if (const uint32_t bits = biCommandHitTest(wx, wy, x, y, s.kind); bits != 0) return static_cast<int32_t>(bits);
  }
  return 0;
}

PruvTask* biCommandCreate(PruvTask* parent, int32_t mode, BattleCommandWork* work, int32_t priority) {
  if (work == nullptr) return nullptr;
  *work = {};
  // The mode is stored before the task is made, since the create branch reads it. The work block
  // must outlive the task.
  work->mode = mode;
  PruvTask* task = biTaskCreate(parent, "BattleCommandSelectTask", priority, bicTask, work);
  return task;
}

void biCommandOpen(PruvTask* task) {
  BattleCommandWork* w = bicWork(task);
  // A set that already heads for full is left alone, so repeated calls do not restart the fade.
  // The slots are not touched; biCommandShow brings them in.
  if (w == nullptr || biFadeHeadsFor(w->setFade, 1.0f)) return;
  biFadeTo(&w->setFade, 1.0f, kBicFade, kTweenEaseOut);
  w->setDelay = 0.0f;
}

void biCommandClose(PruvTask* task, int32_t selected) {
  BattleCommandWork* w = bicWork(task);
  if (w == nullptr) return;
  for (int32_t i = 0; i < kBiCommandSlots; ++i) {
    BattleCommandSlot& s = w->slots[i];
    // Slots that already head for zero keep their running fade instead of starting a new one.
    if (biFadeHeadsFor(s.fade, 1.0f)) bicSlotFadeOut(&s, kBicFade, i == selected ? kBicSelectedDelay : 0.0f);
  }
  if (biFadeHeadsFor(w->setFade, 1.0f)) biFadeTo(&w->setFade, 0.0f, kBicFade, kTweenEaseOut);
}

void biCommandDecide(PruvTask* task, int32_t chosen) {
  BattleCommandWork* w = bicWork(task);
  if (w == nullptr) return;
  for (int32_t i = 0; i < kBiCommandSlots; ++i) {
    BattleCommandSlot& s = w->slots[i];
    if (i == chosen) {
      // The chosen slot fades over 30 frames whatever it was doing before, and the set fade takes
      // as long, while the others are gone after 15.
      bicSlotFadeOut(&s, 30.0f, 0.0f);
    } else if (biFadeHeadsFor(s.fade, 1.0f)) {
      bicSlotFadeOut(&s, kBicFade, 0.0f);
    }
  }
  biFadeTo(&w->setFade, 0.0f, 30.0f, kTweenEaseOut);
}

void biCommandShow(PruvTask* task, int32_t slot, bool show) {
  BattleCommandWork* w = bicWork(task);
  BattleCommandSlot* s = bicSlot(task, slot);
  if (s == nullptr) return;
  const float end = show ? 1.0f : 0.0f;
  if (!biFadeHeadsFor(s->fade, end)) {
    biFadeTo(&s->fade, end, kBicFade, kTweenEaseOut);
    s->delay = 0.0f;
  }
  // The set fade follows the latest call for any slot, in both directions, and biCommandIsShown
  // answers from it.
  if (!biFadeHeadsFor(w->setFade, end)) biFadeTo(&w->setFade, end, kBicFade, kTweenEaseOut);
}

void biCommandSetCommand(PruvTask* task, int32_t slot, int32_t kind, int32_t type) {
  BattleCommandSlot* s = bicSlot(task, slot);
  if (s == nullptr) return;
  s->kind = kind;
  s->type = type;
}

void biCommandSetEnabled(PruvTask* task, int32_t slot, bool enabled, bool highlighted) {
  BattleCommandSlot* s = bicSlot(task, slot);
  if (s == nullptr) return;
  if (enabled) {
    s->flags &= ~kBiCmdDisabled;
    s->colour = 7;
  } else {
    s->flags |= kBiCmdDisabled;
    s->colour = 12;
  }
  if (highlighted) {
    s->flags |= kBiCmdHighlighted;
  } else {
    s->flags &= ~kBiCmdHighlighted;
  }
}

void biCommandSetCharge(PruvTask* task, int32_t slot, bool on, float value) {
  BattleCommandSlot* s = bicSlot(task, slot);
  if (s == nullptr) return;
  if (!on) {
    s->flags &= ~kBiCmdCharge;
    s->charge = 0.0f;
    return;
  }
  BattleCommandWork* w = bicWork(task);
  const bool wasOff = (s->flags & kBiCmdCharge) == 0;
  // Switching the gauge on restarts both animations, so that they begin from their first frame.
  if (wasOff && w->chargeSsa[0] != nullptr) {
    w->chargeSsa[0]->SetFrame(0.0f);
    w->chargeSsa[0]->SetLoop();
  }
  // A charge that drops to zero restarts the second animation alone, and only once: 0.6 to 0 does,
  // 0 to 0 does not. The test needs the old charge, so it must come before the new value is
  // stored.
  if ((wasOff || (value == 0.0f && s->charge != 0.0f)) && w->chargeSsa[1] != nullptr) {
    w->chargeSsa[1]->SetFrame(0.0f);
    w->chargeSsa[1]->SetLoop();
  }
  s->flags |= kBiCmdCharge;
  s->charge = value;
}

void biCommandSetAltIcon(PruvTask* task, int32_t slot, bool on) {
  BattleCommandSlot* s = bicSlot(task, slot);
  if (s == nullptr) return;
  if (on) {
    s->flags |= kBiCmdAltIcon;
  } else {
    s->flags &= ~kBiCmdAltIcon;
  }
}

int32_t biCommandGetState(PruvTask* task, int32_t slot) {
  const BattleCommandSlot* s = bicSlot(task, slot);
  if (s == nullptr) return 0;
  // Disabled takes precedence over visibility. Otherwise 2 means shown or fading in, 1 hidden or
  // fading out, and 0 that there is no such slot.
  if ((s->flags & kBiCmdDisabled) != 0) return 3;
  return biFadeHeadsFor(s->fade, 1.0f) ? 2 : 1;
}

uint32_t biCommandGetFlags(PruvTask* task, int32_t slot) {
  const BattleCommandSlot* s = bicSlot(task, slot);
  return s != nullptr ? s->flags : 0;
}

bool biCommandAllHidden(PruvTask* task) {
  const BattleCommandWork* w = bicWork(task);
  if (w == nullptr) return true;
  for (const BattleCommandSlot& s : w->slots) {
    // Both tests are needed: a slot that has just begun to fade out already heads for zero but is
    // still visible.
    if (!biFadeHeadsFor(s.fade, 0.0f) || !biFadeDone(s.fade)) return false;
  }
  return true;
}

void biCommandSetOffset(PruvTask* task, float x, float y) {
  BattleCommandWork* w = bicWork(task);
  if (w == nullptr) return;
  w->offsetX = x;
  w->offsetY = y;
}

void biCommandSetOffsetSteps(PruvTask* task, int32_t i, int32_t j) {
  // One step of each moves the set 16 to the left and 28 down; biCommandUpdate applies it on its
  // next run.
  biCommandSetOffset(task, static_cast<float>(i) * -16.0f, static_cast<float>(j) * 28.0f);
}

void biCommandGetSetFade(PruvTask* task, float* x, float* y, float* value) {
  const BattleCommandWork* w = bicWork(task);
  if (x != nullptr) *x = 0.0f;
  if (y != nullptr) *y = 0.0f;
  if (value != nullptr) *value = w != nullptr ? tweenGetValue(w->setFade) : 0.0f;
}

void biCommandGetAnchor(PruvTask* task, int32_t slot, float* x, float* y, float* alpha) {
  const BattleCommandWork* w = bicWork(task);
  // On a bad slot the outputs are left as they were, so the caller must set them beforehand.
  if (w == nullptr || slot < 0 || slot >= kBiCommandSlots) return;
  float ax = 0.0f;
  float ay = 0.0f;
  float aa = 0.0f;
  if (WndObject* win = w->windows[slot]; win != nullptr) {
    wndGetPos(win, &ax, &ay);
    // Half the window height of 64 is added, which gives the middle of the window's left edge.
    // Without a window the plain arc position is returned with alpha 0.
    ay += 32.0f;
    aa = wndGetAlpha(win);
  } else {
    biCommandArcPos(slot, &ax, &ay);
  }
  if (x != nullptr) *x = ax;
  if (y != nullptr) *y = ay;
  if (alpha != nullptr) *alpha = aa;
}

bool biCommandIsShown(PruvTask* task) {
  const BattleCommandWork* w = bicWork(task);
  // The target decides, not the current value: this is true from the start of the opening fade and
  // false as soon as the closing one begins.
  return w != nullptr && biFadeHeadsFor(w->setFade, 1.0f);
}

void biCommandUpdate(BattleCommandWork* w, float frames) {
  if (w == nullptr) return;
  if (w->setDelay > 0.0f) {
    // The step that uses up the delay does not advance the fade, and any remainder is dropped; the
    // fade starts on the next update.
    w->setDelay = w->setDelay > frames ? w->setDelay - frames : 0.0f;
  } else {
    biFadeAdvance(&w->setFade, frames);
  }
  for (int32_t i = 0; i < kBiCommandSlots; ++i) {
    BattleCommandSlot& s = w->slots[i];
    if (s.delay > 0.0f) {
      s.delay = s.delay > frames ? s.delay - frames : 0.0f;
    } else {
      biFadeAdvance(&s.fade, frames);
    }
    if (WndObject* win = w->windows[i]; win != nullptr) {
      float x = 0.0f;
      float y = 0.0f;
      biCommandArcPos(i, &x, &y);
      wndSetAlpha(win, tweenGetValue(s.fade));
      wndSetPos(win, x + w->offsetX, y + w->offsetY, false);
    }
  }
}
