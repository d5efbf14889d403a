#pragma once
// The event viewer: the story events unlocked for replay, newest marks shown; deciding on one replays
// it through the event scenes behind a fade to black, closing the archive's frame and key guide, and
// afterwards the frame comes back and the music that played at opening plays again (also on leaving).

#include <cstdint>

#include "ui/core/WndTypes.h"

// `background` is the archive's background window, hidden during a replay; any argument may be null.
WndObject* uiEventViewer(WndObject** menuFrameSlot, WndObject** keyGuideSlot, WndObject* background);
bool uiEventViewerIsOpen(WndObject* win);
int32_t uiEventViewerClose(WndObject* win);  // always 0
WndObject* uiEventViewerGetList(WndObject* win);
// The black the viewer's fades drew in the last frame (0 to 1).
float uiEventViewerCoverLevel(WndObject* win);

// What a replay goes through; empty: the event scenes' own.
struct EventViewerHooks {
  bool (*startReplay)(int32_t eventId) = nullptr;
  bool (*eventRunning)() = nullptr;
};
void eventViewerSetHooks(const EventViewerHooks& hooks);
