#pragma once
// The shared pictures, animations and scripts the database core loads once at start-up for every
// screen: 249 global texture slots (face pictures in several styles, common interface textures),
// the 529 UI sprite slots laid over them, the looping menu-circle and cursor animations, the block of
// battle-interface parts and 13 shared scripts. Read after the database is ready; everything is
// released with the block.

#include <cstdint>

#include "graphics/sprite/SpriteParam.h"  // UiSpriteSlot: the table lives in the database block

class SsaPlayer;
struct FileLoadRequest;
struct Stcm2LoaderSlot;
struct TextureRecord;

constexpr int32_t kDbGlobalTextureCount = 249;
constexpr int32_t kDbUiSpriteCount = 529;
constexpr int32_t kDbGlobalScriptCount = 13;
constexpr int32_t kDbBattlePartWords = 75;

// A word of the battle-part block: a request slot, a player or a texture (dbBattlePartWordKind).
enum class DbBattlePartKind : uint8_t { Request, Player, Texture };
struct DbBattlePartWord {
  FileLoadRequest* request = nullptr;
  SsaPlayer* player = nullptr;
  TextureRecord* texture = nullptr;
};
struct DbBattleParts {
  DbBattlePartWord words[kDbBattlePartWords];
};
DbBattlePartKind dbBattlePartWordKind(int32_t word);

// Slot 0..248; null above, for slots never filled and for textures that failed to load.
TextureRecord* dbGetGlobalTexture(int32_t slot);
UiSpriteSlot* dbGetUiSprite(int32_t slot);  // 0..528
Stcm2LoaderSlot* dbGetGlobalScript(int32_t n);  // 0..12
// Rebuilds the player as a copy of the shared cursor animation; false when either is missing.
bool dbCopyCursorPlayer(SsaPlayer* player);
SsaPlayer* dbGetMenuCirclePlayer();
DbBattleParts* dbGetBattlePartsBlock();

// The path and archive of global texture slot n ("/global/dummy_white.tid" ...); false for slots
// that are never filled.
bool dbGlobalTexturePath(int32_t slot, char* buffer, int32_t size, int32_t* volume);
