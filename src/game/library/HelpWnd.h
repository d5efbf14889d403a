#pragma once
// The help browser: the list of every help entry the player has unlocked and, for a chosen entry, its
// pages (a full-screen picture each, with a text box under it) turned with decide, the arrows or the
// mouse. List mode comes from the camp menu, the event viewer and the quick help; topic mode, from an
// event command, shows one entry's pages at once and unlocks the entry. Callers poll
// uiHelpWndIsOpen every frame and call uiHelpWndClose once it answers false.

#include <cstddef>
#include <cstdint>

#include "ui/core/WndTypes.h"

// Topic mode on an entry (key 0 opens the list); sets system flag 22.
WndObject* uiHelpWndOpenTopic(int32_t key);
// List mode with the caller's menu frame and key guide: the slots hold the caller's windows, which
// the browser closes while a page is shown and makes again on the way back to the list (a slot that
// was empty at opening stays empty). Either slot may be null. Sets system flag 22.
WndObject* uiHelpWndOpenFromMenu(WndObject** menuFrameSlot, WndObject** keyGuideSlot);
// List mode for the event viewer (dimmed behind with `dim`) and the quick help. The list holds every
// unlocked entry whatever the category; the cursor starts on the category's first unread entry, else
// on its first.
WndObject* uiHelpWndOpenCategory(int32_t category, bool dim);
WndObject* uiHelpWndOpenList(int32_t category);
// Runs the browser's input this frame; false for null and once it has finished.
bool uiHelpWndIsOpen(WndObject* frame);
WndObject* uiHelpWndClose(WndObject* frame);  // always null
WndObject* uiHelpWndGetTopicWindow(WndObject* frame);
// True when the page window shows its entry's last page.
bool uiHelpTopicIsFinished(const WndObject* page);

// For tests and the log: the page shown (-1 without a page window), the entry's page count, the list
// window (null while a page is shown) and the list's cursor index.
int32_t uiHelpPageGetIndex(const WndObject* page);
int32_t uiHelpPageGetCount(const WndObject* page);
WndObject* uiHelpWndGetList(WndObject* frame);
int32_t uiHelpWndGetListIndex(WndObject* frame);
// The markup a visible row of the list composes (false when the row shows no entry), and where the
// cursor bar is drawn (the window's corner, 16 below it plus the cursor row's offset).
bool uiHelpListRowMarkup(WndObject* frame, int32_t slot, char* out, size_t size);
bool uiHelpListCursorBar(WndObject* frame, float* x, float* y, float* w);
