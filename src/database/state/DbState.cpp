#include "database/state/DbState.h"

#include "database/core/DbCoreHooks.h"
#include "database/state/DbSaveImage.h"

void dbStateRegisterHooks() {
  DbStateHooks hooks = dbStateHooks();
  hooks.clearSaveData = dbClearSaveData;
  dbSetStateHooks(hooks);
}
