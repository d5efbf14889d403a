/*
 * Copies the current hook set, replaces only globalTexture and stores it back, so the other hooks
 * keep their values.
 */
#include "database/core/DbModelHooks.h"

#include "database/core/DbShared.h"
#include "model/object/IsmObjectHooks.h"

void dbRegisterModelHooks() {
  IsmGameCoreHooks hooks = ism2GetGameCoreHooks();
  hooks.globalTexture = dbGetGlobalTexture;
  ism2SetGameCoreHooks(hooks);
}
