/*
 * Keeps one set of screen functions per command id; a lookup outside the range answers a shared
 * empty entry, so the reference is always valid.
 */
#include "game/menu/MenuScreens.h"

namespace {

MenuScreenOps g_menuScreens[kMenuCmdCount];

}  // namespace

void menuMainSetScreen(int32_t command, const MenuScreenOps& ops) {
  if (command <= 0 || command >= kMenuCmdCount) return;
  g_menuScreens[command] = ops;
}

const MenuScreenOps& menuMainGetScreen(int32_t command) {
  static const MenuScreenOps kNone{};
  if (command <= 0 || command >= kMenuCmdCount) return kNone;
  return g_menuScreens[command];
}
