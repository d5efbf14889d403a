/*
 * Wraps SsaPlayer calls in plain functions and hands them to the database core in one DbAnimHooks
 * record, so that the core can work with players through the record alone. The wrappers check for
 * null players and negative indices before using them and reduce the player's status codes to a
 * bool, or to a null pointer when creating.
 */
#include "anim2d/ssa/SsaDatabase.h"

#include <cstdint>
#include <new>

#include "anim2d/ssa/SsaPlayer.h"
#include "anim2d/ssa/SsaResult.h"
#include "database/core/DbCoreHooks.h"
#include "graphics/texture/TexturePool.h"

namespace {

SsaPlayer* create(int32_t banks, int32_t textures) {
  if (banks <= 0 || textures < 0) return nullptr;
  auto* player = new (std::nothrow) SsaPlayer();
  if (player == nullptr) return nullptr;
  // A player whose Setup fails is deleted here, so the caller gets either a set-up player or null.
  if (player->Setup(static_cast<uint32_t>(banks), static_cast<uint32_t>(textures)) != kSsaDone) {
    delete player;
    return nullptr;
  }
  return player;
}

void destroy(SsaPlayer* player) { delete player; }

bool loadBank(SsaPlayer* player, int32_t bank, const void* data, uint64_t size) {
  // The 64-bit size is checked against UINT32_MAX first, because the cast below would silently
  // shorten a larger one.
  if (player == nullptr || bank < 0 || size == 0 || size > UINT32_MAX) return false;
  return player->LoadBank(static_cast<uint32_t>(bank), data, static_cast<uint32_t>(size)) == kSsaDone;
}

void setTexture(SsaPlayer* player, int32_t index, TextureRecord* texture, int32_t width, int32_t height) {
  if (player == nullptr || index < 0) return;
  player->SetTexture(static_cast<uint32_t>(index), texPoolGetReadyTexture(texture), width, height);
}

void startLooping(SsaPlayer* player) {
  if (player == nullptr) return;
  player->SetSpeed(1.0f);
  player->SetLoop();
  player->ClearDrawFlag();
  player->SetRotation(0.0f, 0.0f, 0.0f);
  player->SetScale(1.0f, 1.0f);
}

bool copy(SsaPlayer* to, const SsaPlayer* from) {
  return to != nullptr && from != nullptr && to->CopyFrom(from) == kSsaDone;
}

}  // namespace

void ssaRegisterDatabaseHooks() {
  DbAnimHooks hooks;
  hooks.create = create;
  hooks.destroy = destroy;
  hooks.loadBank = loadBank;
  hooks.setTexture = setTexture;
  hooks.startLooping = startLooping;
  hooks.copy = copy;
  dbSetAnimHooks(hooks);
}
