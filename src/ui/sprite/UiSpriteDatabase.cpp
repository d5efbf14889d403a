#include "ui/sprite/UiSpriteDatabase.h"

#include "database/core/DbCoreHooks.h"
#include "database/core/DbShared.h"
#include "sources/kernel/Kernel.h"
#include "ui/sprite/UiSprite.h"

namespace {

TextureRecord* battlePartTexture(int32_t entry) {
  if (entry < 0 || entry >= kDbBattlePartWords) return nullptr;
  DbBattleParts* parts = dbGetBattlePartsBlock();
  return parts != nullptr ? parts->words[entry].texture : nullptr;
}

}  // namespace

void uiSpriteRegisterDatabase() {
  UiSpriteHost host = uiSpriteGetHost();
  host.globalTexture = dbGetGlobalTexture;
  host.slot = dbGetUiSprite;
  host.battlePartTexture = battlePartTexture;
  host.textLanguage = kernelGetLanguage;
  uiSpriteSetHost(host);
  DbUiHooks hooks = dbUiHooks();
  hooks.spriteTableInit = uiSpriteTableInit;
  dbSetUiHooks(hooks);
}
