#pragma once
// Services battle and dungeon share around their scenes: the field yes/no prompt kept in the
// dungeon's prompt slot, the quick-help pop-up with its dimming background, the glue that shows and
// hides the party mini status through the dungeon, and thin task wrappers.
//
// The dungeon, the help browser and the mini status come from other layers; they register what these
// services ask of them in RpgFieldHooks. Every operation does nothing without them (the prompt poll
// answers 2, the mini-status idle test true).

#include <cstdint>

#include "runtime/util/Tween.h"
#include "ui/core/WndTypes.h"

class PruvTaskManager;
struct PruvTask;

struct RpgFieldHooks {
  // The dungeon's yes/no dialog slot; null without a dungeon.
  WndObject** (*promptSlot)() = nullptr;
  // The dungeon's unit-status layer.
  bool (*unitStatusEnabled)() = nullptr;
  void (*unitStatusSetHidden)(bool hide) = nullptr;
  void (*unitStatusCloseWindow)() = nullptr;
  PruvTask* (*unitStatusTask)() = nullptr;
  // The party mini status the dungeon keeps.
  void (*miniStatusShow)(PruvTask* task, bool show, bool atOnce) = nullptr;
  void (*miniStatusSetCompact)(PruvTask* task, bool compact) = nullptr;
  bool (*miniStatusIsAbsent)(PruvTask* task) = nullptr;
  // The help browser's list for a category (null when it cannot open), its close and open state.
  WndObject* (*helpOpenList)(int32_t category) = nullptr;
  void (*helpClose)(WndObject* help) = nullptr;
  bool (*helpIsOpen)(WndObject* help) = nullptr;
};
void rpgFieldSetHooks(const RpgFieldHooks& hooks);
const RpgFieldHooks& rpgFieldGetHooks();

// ---- Field prompt ----
constexpr float kRpgPromptDefaultPos = 9999.0f;
void rpgPromptOpen(const char* text);
// x above 9990 puts the dialog at its default place.
void rpgPromptOpenAt(const char* text, float x, float y);
void rpgPromptSetCursorSecond();
void rpgPromptSetCursorFirst();
void rpgPromptDismiss();
void rpgPromptClose();
// 1 yes, 2 no or cancelled (also without a dialog), 0 undecided.
int32_t rpgPromptPoll();
bool rpgPromptIsOpen();

// ---- Quick help ----
struct QuickHelp {
  PruvTask* task;
  WndObject* helpWindow;
  int32_t category;
  TweenCurve dim;
  WndObject* background;
};
PruvTask* rpgQuickHelpCreate(QuickHelp* record, PruvTask* parent, int32_t priority);
PruvTask* rpgQuickHelpCreateTask(QuickHelp* record, PruvTask* parent, int32_t priority);
// 1 when open.
int32_t rpgQuickHelpOpen(QuickHelp* record, int32_t category, bool dim);
void rpgQuickHelpClose(QuickHelp* record);
void rpgQuickHelpDestroy(QuickHelp* record);
bool rpgQuickHelpIsOpen(const QuickHelp* record);
// The pad's quick-help request; the game answers false, so the pop-up stays closed. Tests may ask.
void rpgQuickHelpSetRequestHook(bool (*hook)());

// ---- Party mini status ----
void rpgMiniStatusShow(bool show, bool atOnce);
void rpgMiniStatusShowKeep(bool show, bool atOnce);
// Slides the party mini status in for the unit (1 the leader) where the dungeon's unit status allows.
void rpgMiniStatusSetUnit(int32_t unit);
void rpgMiniStatusSetHidden(bool hide);
void rpgMiniStatusHideAndSetCompact(bool compact);
bool rpgMiniStatusIsIdle();

// ---- Task wrappers ----
using RpgFieldTaskCallback = int (*)(PruvTaskManager* manager, int type, PruvTask* task);
PruvTask* rpgTaskCreate(PruvTask* parent, uint32_t flags, const char* name, int32_t id, int32_t priority,
                        RpgFieldTaskCallback callback, void* work);
void rpgTaskKill(PruvTask* task);
void rpgTaskEnable(PruvTask* task);
void rpgTaskDisable(PruvTask* task);
void* rpgFieldIdentity(void* value);
void rpgFieldCopyFiveWords(uint32_t* out, const uint32_t* in);
void rpgFieldNothing();
