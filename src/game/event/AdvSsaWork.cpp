// The SSA work that plays one sprite animation in a scene (SSA effects, the mode icon), the bank
// loader that the icon, captions, the chapter card and the face box share, and the mode icon task.

#include <cstring>

#include "anim2d/ssa/SsaPlayer.h"
#include "anim2d/ssa/SsaResult.h"
#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "game/core/GameCore.h"
#include "game/event/AdvIcon.h"
#include "game/event/AdvManage.h"
#include "game/event/AdvServices.h"
#include "game/event/AdvUtil.h"
#include "graphics/prim/Prim.h"
#include "graphics/sprite/SpriteParam.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/system/System.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

constexpr const char* kAdvSsaDrawName = "AdvSsa-Draw";
constexpr const char* kAdvIconName = "AdvIcon-Work";
constexpr const char* kAdvIconDrawName = "AdvIcon-Draw";
constexpr int32_t kAdvIconBanks = 3;
constexpr int32_t kAdvIconTextures = 1;
constexpr int32_t kAdvIconPathSize = 64;
constexpr int32_t kAdvIconLoadPriority = 3;
// Positions of the two user words. advSsaLoadBank writes them and advSsaLoadBankDone reads them,
// so both sides must agree.
constexpr int32_t kAdvSsaUserPlayer = 0;
constexpr int32_t kAdvSsaUserSlot = 1;

int advSsaWorkDrawTask(PruvTaskManager* tm, int type, PruvTask* task) {
  if (type == kPruvTaskRun) advSsaWorkDraw(static_cast<AdvSsaWork*>(tm->GetTaskWork(task)));
  return kPruvRunChildren;
}

// The create message allocates the icon work, the destroy message releases it, and any other
// message is a run that updates it.
int advIconTask(PruvTaskManager* tm, int type, PruvTask* task) {
  auto* icon = static_cast<AdvIconWork*>(tm->GetTaskWork(task));
  if (type == kPruvTaskCreate) {
    void* block = mlMemory::AllocInterfaceHigh(sizeof(AdvIconWork), kAdvIconName);
    if (block == nullptr) {
      QV_LOG_ERROR("events: no memory for the mode icon");
      return kPruvRunChildren;  // a task without work ends on its first run
    }
    std::memset(block, 0, sizeof(AdvIconWork));
    icon = static_cast<AdvIconWork*>(block);
    advSsaWorkInit(&icon->ssa);
    icon->shownKind = kAdvIconNone;
    // A failed setup does not end the task. The work stays without a player, and advIconLoad,
    // advIconUpdate and advSsaWorkDraw all test for that.
    if (!advSsaBlockSetup(&icon->ssa.block, kAdvIconBanks, kAdvIconTextures))
      QV_LOG_WARN("events: the mode icon has no animation player; it shows nothing");
    tm->SetTaskWork(task, icon);
    return kPruvRunChildren;
  }
  if (type == kPruvTaskDestroy) {
    // The work is detached from the task before it is freed, so the task never points at freed
    // memory.
    tm->SetTaskWork(task, nullptr);
    if (icon != nullptr) {
      icon->ssa.flags &= static_cast<uint8_t>(~kAdvSsaShown);
      // Also kills the icon's draw task, which is kept in the block. This has to happen before the
      // work it draws from is freed on the next line.
      advSsaBlockRelease(&icon->ssa.block);
      mlMemory::FreeInterface(icon);
    }
    return kPruvRunChildren;
  }
  if (icon == nullptr) return kPruvKill;
  advIconUpdate(icon);
  return kPruvRunChildren;
}

}  // namespace

// Sets the table pointers to null without freeing them, so a block that still owns tables must go
// through advSsaBlockRelease first. The block's tasks and player, charaId and the work's own alpha
// keep their values.
void advSsaWorkReset(AdvSsaWork* work) {
  if (work == nullptr) return;
  work->id = -1;
  work->number = 0;
  AdvSsaBlock& b = work->block;
  b.x = b.y = b.z = 0.0f;
  b.rotX = b.rotY = b.rotZ = 0.0f;
  b.scaleX = b.scaleY = 0.0f;
  b.alpha = 0.0f;
  b.banks = nullptr;
  b.bankCount = 0;
  b.textures = nullptr;
  b.textureCount = 0;
  work->offsetX = work->offsetY = work->offsetZ = 0.0f;
  work->x = work->y = work->z = 0.0f;
  for (int i = 0; i < 3; ++i) work->spareA[i] = work->spareB[i] = work->unreadA[i] = work->unreadB[i] = 0.0f;
  work->end = AdvTween{};
  work->flags = 0;
  work->state = kAdvSsaIdle;
}

void advSsaWorkInit(AdvSsaWork* work) {
  if (work == nullptr) return;
  advSsaWorkReset(work);
  // Clears what the reset leaves alone in the block, namely the tasks and the player, so fresh
  // memory can be passed in. It also zeroes scale and alpha, which is why they are set afterwards.
  std::memset(static_cast<void*>(&work->block), 0, sizeof(AdvSsaBlock));
  work->block.scaleX = work->block.scaleY = 1.0f;
  work->block.alpha = 1.0f;
  work->charaId = -1;
  for (int i = 0; i < 3; ++i) {
    work->spareA[i] = 0.0f;
    work->spareB[i] = 1.0f;
    work->unreadA[i] = 1.0f;
    work->unreadB[i] = 1.0f;
  }
  work->alpha = 1.0f;
  work->state = kAdvSsaIdle;
}

int32_t advSsaWorkUpdate(AdvSsaWork* work) {
  if (work == nullptr) return 1;
  switch (work->state) {
    // A work left in this state runs out by itself: the first call moves it to ending, the second
    // to ended, and both return 0; the third call returns 1.
    case kAdvSsaCreated:
      work->state = kAdvSsaEnding;
      return 0;
    case kAdvSsaEnding:
      work->state = kAdvSsaEnded;
      return 0;
    case kAdvSsaLoading:
      // Textures are bound once, on leaving this state, so the wait must cover them all. A texture
      // that failed is settled too and its player entry is simply not set.
      if (advSsaBlockIsLoading(&work->block)) return 0;
      if (SsaPlayer* player = work->block.player; player != nullptr) {
        advSsaBlockBindTextures(&work->block, player);
        player->SetLoop();
        player->SetAnimation(0, false);
      }
      // Reached without a player as well, so a work that has nothing to show still runs and can be
      // ended through its tween.
      work->state = kAdvSsaRunning;
      return 0;
    case kAdvSsaRunning:
      advTweenStep(&work->end);
      // Both conditions are needed. A tween resting at 0, as the reset leaves it, keeps the work
      // running; one that has come to rest at 1 ends it.
      if (!advTweenIsMoving(&work->end) && work->end.current >= 1.0f) {
        work->state = kAdvSsaEnded;
        return 1;
      }
      return 0;
    case kAdvSsaEnded:
      return 1;
    default:
      return 0;
  }
}

bool advSsaAttachDraw(AdvSsaWork* work) { return advSsaAttachDrawNamed(kAdvSsaDrawName, kAdvSsaDrawPriority, work); }

bool advSsaAttachDrawNamed(const char* name, int32_t priority, AdvSsaWork* work) {
  if (work == nullptr) return false;
  // The task is kept in the block so that advSsaBlockRelease can kill it. Attach only after
  // advSsaWorkInit, which would wipe the pointer.
  work->block.drawTask = gameCoreAddDrawScreenTask(name, priority, advSsaWorkDrawTask, work);
  return true;
}

void advSsaWorkDraw(AdvSsaWork* work) {
  if (work == nullptr) return;
  // Runs before the shown test, so a hidden work flushes too.
  primFlush();
  if ((work->flags & kAdvSsaShown) == 0) return;
  AdvSsaBlock& b = work->block;
  // Alpha and position in the block are rewritten on each shown draw, so set them on the work: x
  // 100 with offsetX 20 draws at 120. Rotation and scale have no copy in the work and are set on
  // the block itself.
  b.alpha = work->alpha;
  b.x = work->x + work->offsetX;
  b.y = work->y + work->offsetY;
  b.z = work->z + work->offsetZ;
  SsaPlayer* player = b.player;
  if (player == nullptr) return;
  player->SetRotation(b.rotX, b.rotY, b.rotZ);
  player->SetScale(b.scaleX, b.scaleY);
  player->SetAlpha(b.alpha);
  player->ClearDrawFlag();
  player->Draw(b.x, b.y, b.z);
}

// A bank entry that is not null means a pending load, which relies on advSsaLoadBankDone clearing
// it. Empty entries never hold up the wait.
bool advSsaBlockIsLoading(const AdvSsaBlock* block) {
  if (block == nullptr) return false;
  for (int32_t i = 0; block->textures != nullptr && i < block->textureCount; ++i)
    if (block->textures[i] != nullptr && advTexReadyCode(block->textures[i]) == kTexReadyLoading) return true;
  for (int32_t i = 0; block->banks != nullptr && i < block->bankCount; ++i)
    if (block->banks[i] != nullptr) return true;
  return false;
}

bool advSsaLoadBank(FileLoadRequest** slot, int32_t archive, const char* path, int32_t priority, int32_t bank,
                    SsaPlayer* player) {
  if (slot == nullptr || path == nullptr || player == nullptr || bank < 0) return false;
  FileLoadParams params;
  params.params[0] = bank;
  // The request carries the bare addresses of the player and the slot. Both must stay valid until
  // the completion has run or advSsaBlockRelease has cleared these words.
  params.user[kAdvSsaUserPlayer] = reinterpret_cast<intptr_t>(player);
  params.user[kAdvSsaUserSlot] = reinterpret_cast<intptr_t>(slot);
  params.callback = advSsaLoadBankDone;
  // A request that could not be made leaves the slot null, or advSsaBlockIsLoading would wait for
  // a completion that never comes.
  if (advFileLoadResource(slot, &params, archive, path, priority) != nullptr) return true;
  *slot = nullptr;
  return false;
}

int32_t advSsaLoadBankDone(void* data, FileLoadRequest* request) {
  auto* player = reinterpret_cast<SsaPlayer*>(fsoGetUserData(request, kAdvSsaUserPlayer));
  // The slot is cleared at the end only if it still holds this request, so a newer request stored
  // in the same slot is not lost.
  auto** slot = reinterpret_cast<FileLoadRequest**>(fsoGetUserData(request, kAdvSsaUserSlot));
  const int32_t bank = fsoGetParam(request, 0);
  if (data != nullptr) {
    // LoadBank takes a 32-bit size, so a larger one is capped at UINT32_MAX instead of wrapping
    // round to a small number.
    const uint64_t size = fsoGetLoadedSize(request);
    if (player != nullptr && player->LoadBank(static_cast<uint32_t>(bank), data,
                                              static_cast<uint32_t>(size > UINT32_MAX ? UINT32_MAX : size)) != kSsaDone)
      QV_LOG_WARN("events: an ssa file is not usable for bank %d; the bank stays empty", bank);
    // The file buffer is freed whether or not the player accepted it, so nothing may use it after
    // LoadBank returns.
    advServices().resourceFree(data);
  } else {
    // A failed load can still have a buffer attached to the request, and it is freed here. A null
    // player means the block was released meanwhile, which is no reason for a warning.
    if (void* block = fsoGetData(request); block != nullptr) advServices().resourceFree(block);
    if (player != nullptr) QV_LOG_WARN("events: an ssa bank did not load; bank %d stays empty", bank);
  }
  // The request is over either way: a wait on the block must not outlive it.
  if (slot != nullptr && *slot == request) *slot = nullptr;
  return 1;
}

// ---- The mode icon ----

PruvTask* advIconCreate(PruvTask* parent) {
  PruvTaskManager* tm = gtfGetManager();
  if (tm == nullptr) return nullptr;
  if (parent == nullptr) parent = gtfWork();
  if (parent == nullptr) return nullptr;
  PruvTask* task = tm->CreateTask(parent, 0, kAdvIconName, 0, 0, advIconTask, nullptr);
  // The create message has already run inside CreateTask, so the work can be read at once. If its
  // memory ran short there is no work, and no draw task is attached.
  if (auto* icon = static_cast<AdvIconWork*>(advTaskWork(task)); icon != nullptr)
    advSsaAttachDrawNamed(kAdvIconDrawName, kAdvSsaDrawPriority, &icon->ssa);
  return task;
}

void advIconLoad(AdvIconWork* icon) {
  if (icon == nullptr) return;
  AdvSsaBlock& b = icon->ssa.block;
  using Builder = bool (*)(int32_t*, char*, int32_t);
  // The position in this table is the bank number in the player: 0 for stop, 1 for skip, 2 for
  // auto.
  const Builder banks[kAdvIconBanks] = {pathEventIconEventStopSsa, pathEventIconEventSkipSsa,
                                        pathEventIconEventAutoSsa};
  char path[kAdvIconPathSize];
  int32_t archive = 0;
  if (b.player != nullptr) {
    for (int32_t i = 0; i < kAdvIconBanks; ++i) {
      FileLoadRequest** slot = advSsaBlockBankSlot(&b, i);
      if (slot != nullptr && banks[i](&archive, path, sizeof path) &&
          !advSsaLoadBank(slot, archive, path, kAdvIconLoadPriority, i, b.player))
        QV_LOG_WARN("events: the mode icon's \"%s\" cannot be requested", path);
    }
  }
  if (TextureRecord** t = advSsaBlockTextureSlot(&b, 0);
      t != nullptr && pathEventIconTex00Tid(&archive, path, sizeof path)) {
    *t = gptLoadTid(archive, path, nullptr, kAdvIconLoadPriority, false, false, false);
    if (*t == nullptr) QV_LOG_WARN("events: the mode icon's \"%s\" cannot be requested", path);
  }
  // Set even when some or all requests failed. Only what was really queued is waited for; with
  // nothing pending the next update goes straight to running.
  icon->ssa.state = kAdvSsaLoading;
}

void advIconUpdate(AdvIconWork* icon) {
  if (icon == nullptr) return;
  AdvSsaWork& s = icon->ssa;
  // The state before the step is kept so that the message below is logged once, on the change from
  // loading to running.
  const int8_t before = s.state;
  advSsaWorkUpdate(&s);
  if (before == kAdvSsaLoading && s.state == kAdvSsaRunning) {
    int32_t banks = 0;
    for (int32_t i = 0; s.block.player != nullptr && i < kAdvIconBanks; ++i)
      if (s.block.player->IsBankEmpty(static_cast<uint32_t>(i)) == kSsaDone) ++banks;
    QV_LOG_INFO("events: the mode icon is ready (%d of %d banks)", banks, kAdvIconBanks);
  }
  // The animation advances only while it is shown and not paused, so a hidden icon keeps its
  // frame. It does not advance while loading, because the animation is set only when loading ends.
  if ((s.state == kAdvSsaIdle || s.state == kAdvSsaRunning) && (s.flags & kAdvSsaShown) != 0 &&
      (s.flags & kAdvSsaPaused) == 0 && s.block.player != nullptr)
    s.block.player->Update(sysGetFrameRate());
}
