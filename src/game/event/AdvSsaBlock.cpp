/*
 * Builds and tears down the block that ties one SsaPlayer to its bank requests and textures. Setup
 * gathers both tables and the player in local variables and hands them to the block only when all
 * have succeeded. Loaders then reach the table entries through the two slot functions, and binding
 * passes the textures that are ready on to the player. Release undoes this in a fixed order: tasks
 * that use the player, requests that point at it, the player itself, then the textures.
 */
#include "game/event/AdvSsaBlock.h"

#include <cstring>
#include <new>

#include "anim2d/ssa/SsaPlayer.h"
#include "graphics/sprite/SpriteParam.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

constexpr const char* kAdvSsaPlayerName = "AdvSsa";
constexpr const char* kAdvSsaBankName = "ADV_SSA_BANK";
constexpr const char* kAdvSsaTextureName = "ADV_SSA_TEXTURE";
// advSsaLoadBank keeps the player and the slot address in user words 0 and 1. Release clears all
// four, so a late completion reads null for both and writes to neither.
constexpr int32_t kAdvSsaUserWords = 4;

// The memory comes back zeroed, which is what makes each entry of a new bank or texture table read
// as an empty slot.
void* advSsaAlloc(size_t bytes, const char* name) {
  void* block = mlMemory::AllocInterface(bytes, name);
  if (block != nullptr) std::memset(block, 0, bytes);
  return block;
}

void advSsaFree(void* block) {
  if (block != nullptr) mlMemory::FreeInterface(block);
}

// Takes the pointer by reference and clears it even when nothing was killed, so the block keeps no
// link to a task that is dead or belongs to another manager.
void advSsaKillTask(PruvTask*& task) {
  PruvTaskManager* manager = gtfGetManager();
  if (manager != nullptr && task != nullptr && manager->Owns(task) && !manager->IsDead(task)) manager->KillTask(task);
  task = nullptr;
}

// The player is built by placement new in a block from advSsaAlloc, so it needs an explicit
// destructor call before the memory is given back; delete would not match.
void advSsaFreePlayer(SsaPlayer*& player) {
  if (player == nullptr) return;
  player->~SsaPlayer();
  advSsaFree(player);
  player = nullptr;
}

}  // namespace

bool advSsaBlockSetup(AdvSsaBlock* block, int32_t bankCount, int32_t textureCount) {
  // The counts must be checked before the casts to size_t below, where a negative count would turn
  // into a huge size.
  if (block == nullptr || bankCount < 1 || bankCount > kAdvSsaMaxBanks || textureCount < 0 ||
      textureCount > kAdvSsaMaxTextures)
    return false;
  auto* banks =
      static_cast<FileLoadRequest**>(advSsaAlloc(sizeof(FileLoadRequest*) * static_cast<size_t>(bankCount), kAdvSsaBankName));
  auto* textures = textureCount > 0 ? static_cast<TextureRecord**>(advSsaAlloc(
                                          sizeof(TextureRecord*) * static_cast<size_t>(textureCount), kAdvSsaTextureName))
                                    : nullptr;
  void* place = advSsaAlloc(sizeof(SsaPlayer), kAdvSsaPlayerName);
  // A null texture table is a failure only if textures were asked for. The player is not
  // constructed yet, so its memory is freed here without a destructor call.
  if (banks == nullptr || (textureCount > 0 && textures == nullptr) || place == nullptr) {
    advSsaFree(banks);
    advSsaFree(textures);
    advSsaFree(place);
    return false;
  }
  auto* player = new (place) SsaPlayer();
  if (player->Setup(static_cast<uint32_t>(bankCount), static_cast<uint32_t>(textureCount)) != kSsaDone) {
    advSsaFreePlayer(player);
    advSsaFree(banks);
    advSsaFree(textures);
    return false;
  }
  // The block is first written here, so each false return leaves it as it was. Any player or
  // tables it already held would be overwritten, so release such a block before setting it up
  // again.
  block->player = player;
  block->banks = banks;
  block->bankCount = bankCount;
  block->textures = textures;
  block->textureCount = textureCount;
  return true;
}

// The counts matter only when there is no player yet. An existing player keeps its own counts,
// loop, rotation and scale.
bool advSsaBlockEnsure(AdvSsaBlock* block, int32_t bankCount, int32_t textureCount) {
  if (block == nullptr) return false;
  if (block->player == nullptr && advSsaBlockSetup(block, bankCount, textureCount)) {
    block->player->ClearLoop();
    block->player->SetRotation(0.0f, 0.0f, 0.0f);
    block->player->SetScale(1.0f, 1.0f);
  }
  return block->player != nullptr;
}

void advSsaBlockBindTextures(AdvSsaBlock* block, SsaPlayer* player) {
  if (block == nullptr || player == nullptr || block->textures == nullptr) return;
  for (int32_t i = 0; i < block->textureCount; ++i) {
    TextureRecord* t = block->textures[i];
    // An entry that is not ready is skipped without shifting the others: table index i always goes
    // to player entry i.
    if (advTexReadyCode(t) != kTexReadyDone) continue;
    player->SetTexture(static_cast<uint32_t>(i), texPoolGetReadyTexture(t), gptGetWidth(t), gptGetHeight(t));
  }
}

void advSsaBlockRelease(AdvSsaBlock* block) {
  if (block == nullptr) return;
  // The tasks go first because the draw task uses the player that is freed further down.
  advSsaKillTask(block->drawTask);
  advSsaKillTask(block->task2);
  if (block->banks != nullptr) {
    for (int32_t i = 0; i < block->bankCount; ++i) {
      FileLoadRequest* request = block->banks[i];
      block->banks[i] = nullptr;
      if (request == nullptr) continue;
      // The completion must no longer reach the player, which goes below.
      for (int32_t w = 0; w < kAdvSsaUserWords; ++w) fsoSetUserData(request, w, 0);
      fsoRelease(request, false);
    }
    // The requests held addresses of entries in this table, so it may be freed only after the loop
    // above has detached them.
    advSsaFree(block->banks);
  }
  advSsaFreePlayer(block->player);
  if (block->textures != nullptr) {
    for (int32_t i = 0; i < block->textureCount; ++i)
      if (block->textures[i] != nullptr) gptRelease(block->textures[i]);
    advSsaFree(block->textures);
  }
  // After this a second release finds only null pointers. Scale and alpha are 0 as well, not 1.
  std::memset(static_cast<void*>(block), 0, sizeof(AdvSsaBlock));
}

// Returns the address of the entry, so the loader can store a request there and the completion can
// clear it. The address is valid until the block is released.
FileLoadRequest** advSsaBlockBankSlot(AdvSsaBlock* block, int32_t i) {
  if (block == nullptr || block->banks == nullptr || i < 0 || i >= block->bankCount) return nullptr;
  return &block->banks[i];
}

TextureRecord** advSsaBlockTextureSlot(AdvSsaBlock* block, int32_t i) {
  if (block == nullptr || block->textures == nullptr || i < 0 || i >= block->textureCount) return nullptr;
  return &block->textures[i];
}

bool advSsaIsFinished(const SsaPlayer* player) {
  if (player == nullptr) return true;
  float ratio = 0.0f;
  player->GetFrameRatio(&ratio);
  // Written as a negation so that a ratio that is not a number also counts as finished. 0.5 is
  // still running and 1.0 is finished.
  return !(ratio < 1.0f);
}
