// Where the settings screen and the help browser are opened from: the title, the event scenes and
// the camp menu.

#include "game/core/GameTitle.h"
#include "game/event/AdvPart.h"
#include "game/library/HelpWnd.h"
#include "game/menu/Config.h"
#include "game/menu/MenuScreens.h"
#include "game/rpg/RpgField.h"

namespace {

WndObject* g_titleSettings = nullptr;

// A screen that could not be made counts as closed at once: the title goes back to its menu.
bool titleSettingsOpen() {
  g_titleSettings = Config(MenuFrameSet{});
  return true;
}
bool titleSettingsIsOpen() { return ConfigIsOpen(g_titleSettings); }
void titleSettingsClose() { g_titleSettings = ConfigClose(g_titleSettings); }

WndObject* advOpenSettings() { return Config(MenuFrameSet{}); }
void advCloseSettings(WndObject* screen) { ConfigClose(screen); }
bool advHelpFinished(WndObject* help) { return uiHelpTopicIsFinished(uiHelpWndGetTopicWindow(help)); }
void advCloseHelp(WndObject* help) { uiHelpWndClose(help); }

WndObject* menuOpenSettings(const MenuScreenContext& context) {
  return Config(context.frames != nullptr ? *context.frames : MenuFrameSet{});
}
// The browser closes the menu's banner and key guide while a page shows and makes them again, writing
// the new handles into the menu's own frame set.
WndObject* menuOpenHelp(const MenuScreenContext& context) {
  MenuFrameSet* frames = context.frames;
  return uiHelpWndOpenFromMenu(frames != nullptr ? &frames->frame : nullptr,
                               frames != nullptr ? &frames->keyGuide : nullptr);
}
void menuCloseScreen(WndObject* screen) { ConfigClose(screen); }
void menuCloseHelp(WndObject* screen) { uiHelpWndClose(screen); }
void fieldCloseHelp(WndObject* help) { uiHelpWndClose(help); }

}  // namespace

void configRegister() {
  GameTitleHooks title = gameTitleGetHooks();
  title.settingsOpen = titleSettingsOpen;
  title.settingsIsOpen = titleSettingsIsOpen;
  title.settingsClose = titleSettingsClose;
  gameTitleSetHooks(title);

  AdvScreenHooks screens = advScreenHooks();
  screens.openSettings = advOpenSettings;
  screens.settingsRunning = ConfigIsOpen;
  screens.closeSettings = advCloseSettings;
  screens.openHelp = uiHelpWndOpenTopic;
  screens.helpTopicFinished = advHelpFinished;
  screens.helpRunning = uiHelpWndIsOpen;
  screens.closeHelp = advCloseHelp;
  advSetScreenHooks(&screens);

  MenuScreenOps settings;
  settings.open = menuOpenSettings;
  settings.isOpen = ConfigIsOpen;
  settings.close = menuCloseScreen;
  menuMainSetScreen(kMenuCmdSettings, settings);
  MenuScreenOps help;
  help.open = menuOpenHelp;
  help.isOpen = uiHelpWndIsOpen;
  help.close = menuCloseHelp;
  menuMainSetScreen(kMenuCmdHelp, help);

  // The quick help of the dungeon and the battle.
  RpgFieldHooks field = rpgFieldGetHooks();
  field.helpOpenList = uiHelpWndOpenList;
  field.helpClose = fieldCloseHelp;
  field.helpIsOpen = uiHelpWndIsOpen;
  rpgFieldSetHooks(field);
}
