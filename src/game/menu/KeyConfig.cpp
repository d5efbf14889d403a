#include "game/menu/KeyConfig.h"

#include "base/Log.h"
#include "sources/ctrl/Controller/Ctrl.h"
#include "sources/ctrl/Controller/CtrlBindings.h"
#include "sources/ctrl/Controller/CtrlScript.h"

namespace {

// Binding-set inputs of the decide and cancel buttons.
constexpr int32_t kInputDecide = 4;
constexpr int32_t kInputCancel = 5;
// Button objects of a game controller, by index.
constexpr int32_t kButtonFirst = 0;
constexpr int32_t kButtonSecond = 1;

CtrlBindingSet* selectedController() {
  if (!ctrlIsInitialised()) return nullptr;
  CtrlBindingSet* set = ctrlGetSelectedSet();
  if (set == nullptr || set->device == nullptr || set->device->kind != kCtrlKindController) return nullptr;
  return set;
}

}  // namespace

bool keyConfigIsKeyboardActive() {
  const CtrlBindingSet* set = selectedController();
  return set == nullptr || set->device->available == 0;
}

bool keyConfigSwapDecideCancel() {
  CtrlBindingSet* set = selectedController();
  // A scripted run keeps the meaning its script was written for.
  if (set == nullptr || ctrlIsScriptDevice(set->device)) return false;
  CtrlInput* decide = set->inputs.At(kInputDecide);
  CtrlInput* cancel = set->inputs.At(kInputCancel);
  if (decide == nullptr || cancel == nullptr) return false;
  // Only the first bindings change: decide goes to the second face button and cancel to the first;
  // whatever else the player bound stays where it was.
  if (!ctrlInputSetBinding(*decide, 0, kCtrlTypeButton, kButtonSecond) ||
      !ctrlInputSetBinding(*cancel, 0, kCtrlTypeButton, kButtonFirst))
    return false;
  // The button that answered is still down: neither input may fire until it is let go.
  for (CtrlInput* input : {decide, cancel}) {
    input->value = 0.0f;
    input->state = kCtrlInputBlocked;
  }
  ctrlSaveBindings();
  QV_LOG_INFO("key configuration: decide and cancel swapped on \"%s\"", set->name);
  return true;
}
