/*
 * Connects the sprite table and the database in both directions. The table pulls textures, slots
 * and game state through the host's function pointers, while the database calls back through its
 * hooks to fill the table and to fetch face pictures. Each set of pointers is copied, changed and
 * stored again, so members not named here keep their values.
 */
#include "ui/sprite/UiSpriteDatabase.h"

#include "database/core/DbCoreHooks.h"
#include "database/core/DbShared.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaHooks.h"
#include "database/state/DbInventory.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbTables.h"
#include "sources/kernel/Kernel.h"
#include "ui/sprite/UiSprite.h"

namespace {

TextureRecord* battlePartTexture(int32_t entry) {
  // The bound is the block's word count, and the block itself may be absent; either case answers
  // null.
  if (entry < 0 || entry >= kDbBattlePartWords) return nullptr;
  DbBattleParts* parts = dbGetBattlePartsBlock();
  return parts != nullptr ? parts->words[entry].texture : nullptr;
}

// The host passes records as untyped pointers, so the caller must hand in a real stChara; the cast
// checks nothing.
TextureRecord* charaFaceMini2(const void* chara, float* x, float* y, float* w, float* h) {
  return dbCharaGetFaceMini2(static_cast<const stChara*>(chara), x, y, w, h);
}

TextureRecord* charaFaceMiniAlt(const void* chara, float* x, float* y, float* w, float* h) {
  return dbCharaGetFaceMiniAlt(static_cast<const stChara*>(chara), x, y, w, h);
}

}  // namespace

void uiSpriteRegisterDatabase() {
  UiSpriteHost host = uiSpriteGetHost();
  host.globalTexture = dbGetGlobalTexture;
  host.slot = dbGetUiSprite;
  host.battlePartTexture = battlePartTexture;
  host.textLanguage = kernelGetLanguage;
  host.feverGaugeMax = dbGetFeverGaugeMax;
  host.currentAreaId = [] { return static_cast<int32_t>(dbGetCurrentAreaId()); };
  // Reduces the search's pointer to a yes or no, so the host needs no database type.
  host.areaExists = [](int32_t id) { return dbSearchArea(id) != nullptr; };
  host.charaFaceMini2 = charaFaceMini2;
  host.charaFaceMiniAlt = charaFaceMiniAlt;
  // The face strip has no picture set of its own: it stays empty and draws nothing.
  uiSpriteSetHost(host);
  DbUiHooks hooks = dbUiHooks();
  // This stores the function without running it; the host is already set by then, so a later fill
  // finds its getters.
  hooks.spriteTableInit = uiSpriteTableInit;
  dbSetUiHooks(hooks);
  // The character record's face pictures come from this table's picture sets.
  DbCharaHooks faces = dbCharaHooks();
  // These getters read through the host's globalTexture and answer null until a picture is ready.
  faces.faceIcon = uiCharaFaceIconTex;
  faces.faceIconAlt = uiCharaFaceIconTexAlt;
  faces.bust = uiCharaBustTex;
  faces.bustAlt = uiCharaBustTexAlt;
  faces.bust2 = uiCharaBustTex2;
  faces.bust2Alt = uiCharaBustTex2Alt;
  dbSetCharaHooks(faces);
}
