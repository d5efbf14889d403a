/*
 * Holds one program-wide hook set, replaced whole and handed out by reference.
 */
#include "database/state/DbCharaHooks.h"

namespace {
DbCharaHooks gHooks;
}

void dbSetCharaHooks(const DbCharaHooks& hooks) { gHooks = hooks; }
const DbCharaHooks& dbCharaHooks() { return gHooks; }
