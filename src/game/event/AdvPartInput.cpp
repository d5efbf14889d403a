// The player's keys during an event (backlog, settings screen, hide, auto, skip, advancing lines)
// arrive with the event windows; until then a running event takes no input and its script alone
// decides when it ends.

#include "game/event/AdvPart.h"

void advPartInput(AdvPartWork*) {}
