#pragma once
// The base's archive and class change facilities. The archive is a small command wheel that opens the
// event viewer, the gallery or the sound test and comes back to its wheel, cursor on the chosen
// command, when that screen closes. The class change puts up the menu furniture and runs the
// equipment screen in its class-change mode for the first party member; camera and lights are put
// back as they were when it opened, whatever the unit preview changed.
//
// Both follow the camp screens' pattern: open, poll IsOpen once per frame, Close when it answers false.

#include <cstdint>

#include "ui/core/WndTypes.h"

constexpr int32_t kArchiveCmdEventViewer = 23;
constexpr int32_t kArchiveCmdGallery = 24;
constexpr int32_t kArchiveCmdSoundTest = 25;

WndObject* ArchiveMainWindow();
// False once the archive has finished (also for a null window or one that had no block).
bool ArchiveMainWindowIsOpen(WndObject* win);
WndObject* ArchiveMainWindowClose(WndObject* win);  // always null

WndObject* ClassChangeMainWindow();
bool ClassChangeMainWindowIsOpen(WndObject* win);
WndObject* ClassChangeMainWindowClose(WndObject* win);  // always null

// For tests and the log: the menu state (0 set-up, 1 set-up after a screen, 2 choosing, 3 closing;
// -1 without a block), the running child state (0 open, 1 running, 2 finished; -1 in the menu), the
// wheel, the child screen, the menu frame, the help bar under the wheel, the running screen's own
// backdrop and the last decided command.
int32_t archiveMainGetState(const WndObject* win);
int32_t archiveMainGetChildState(const WndObject* win);
WndObject* archiveMainGetWheel(const WndObject* win);
WndObject* archiveMainGetChild(const WndObject* win);
WndObject* archiveMainGetFrame(const WndObject* win);
WndObject* archiveMainGetHelpBar(const WndObject* win);
WndObject* archiveMainGetScreenBackground(const WndObject* win);
int32_t archiveMainGetLastCommand(const WndObject* win);
// The class change's state (0 set-up, 1 equipment screen running, 2 closing; -1 without a block) and
// its equipment screen.
int32_t classChangeGetState(const WndObject* win);
WndObject* classChangeGetEquip(const WndObject* win);

// Puts both behind the bases' archive and class-change symbols.
void archiveRegister();
