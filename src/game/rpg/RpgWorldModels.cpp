// The loaded part's models: collision models, object groups and effect works, the one completion
// every world model goes through, the shared texture table, the world's release and its display.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "database/tables/DbRecords.h"
#include "game/core/GameCore.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgDungeon.h"
#include "game/rpg/RpgServices.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/memory/MlMemory.h"
#include "script/cwd/CwdLoader.h"

namespace {

constexpr int32_t kRwmPathMax = 128;
const char* const kRwmCollisionNames[kRpgCollisionSlots] = {"col_ground", "col_wall", "col_roof", "col_camera"};

void rwmFree(void* p) {
  if (p != nullptr) mlMemory::FreeResource(p);
}

// Scale and colour must be 1 after the clearing, because a model with zero scale and colour would
// not show.
void rwmInitTransform(AdvIsmTransform& t) {
  std::memset(&t, 0, sizeof t);
  for (int32_t i = 0; i < 3; ++i) t.scale[i] = 1.0f;
  for (float& c : t.color) c = 1.0f;
}

// Looks the number up among nine values of the dungeon record. Without a record nothing is listed.
bool rwmIsListedModel(const stDungeon* d, int32_t number) {
  for (int32_t i = 0; i < 9; ++i) {
    if (d != nullptr && dbDungeonGetValue38(d, i) == number) return true;
  }
  return false;
}

// Empties a slot at any stage of its load. The buffer pointer is cleared before the cancel, so
// that the completion sees a slot that no longer wants the file and frees the block itself.
void rwmReleaseSlot(RpgWorldModelSlot& s, bool textures) {
  const RpgServices& sv = rpgServices();
  if (s.request != nullptr) {
    FileLoadRequest* r = s.request;
    s.fileBuffer = nullptr;  // its completion frees it
    s.request = nullptr;
    sv.cancel(r);
  }
  s.request = nullptr;
  if (textures) {
    for (uint32_t i = 0; i < s.textureCount && i < static_cast<uint32_t>(kRpgSlotTextureMax); ++i) {
      if (s.textures[i] != nullptr) sv.releaseTexture(s.textures[i]);
      s.textures[i] = nullptr;
    }
    s.textureCount = 0;
  }
  if (s.model != nullptr) {
    void* file = sv.release(s.model);
    // The model layer hands back the file block it used. If that is the slot's own buffer, it is
    // left for the common free below, so that it is freed once and not twice.
    if (file != nullptr && file != s.fileBuffer) rwmFree(file);
    if (file == nullptr) s.fileBuffer = nullptr;  // still used by a clone; its owner frees it
  }
  rwmFree(s.fileBuffer);
  s.model = nullptr;
  s.fileBuffer = nullptr;
  s.flags = 0;
  s.serial = 0;
}

// Gives texture i of the slot its own reference, either from the shared table or by a new load.
// False means the model gets no texture at this index; the remaining textures are still tried.
bool rwmLoadTexture(RpgWorld* w, RpgWorldModelSlot& slot, int32_t i, int32_t kind, int32_t number) {
  const RpgServices& sv = rpgServices();
  char name[64];
  if (!sv.textureFileName(slot.model, i, name, sizeof name)) return false;
  if (!rpgIsSafeTextureName(name)) {
    QV_LOG_WARN("rpg world: texture name \"%s\" refused", name);
    return false;
  }
  if (kind == kRpgWorldKindMap) {
    TextureRecord* shared = rpgWorldFindSharedTexture(w, name);
    if (shared != nullptr) {
      // The slot takes a reference of its own, since rwmReleaseSlot drops one for each texture it
      // holds, apart from the one the table keeps.
      slot.textures[i] = sv.addRef(shared);
      return true;
    }
  }
  int32_t volume = 0;
  char path[kRwmPathMax];
  int n = -1;
  switch (kind) {
    case kRpgWorldKindMap:
      if (!pathModelDungeonMapTexture(w->dungeon, name, &volume, path, kRwmPathMax)) return false;
      n = 0;
      break;
    case kRpgWorldKindAction:
      n = std::snprintf(path, sizeof path, "/MODEL/DUNGEON/ACTION_OBJECT/%03d/TEXTURE/%s", number, name);
      break;
    case kRpgWorldKindTreasure:
      // Treasure and coin folders count from 1, so number 0 reads from folder 001. Action and
      // break objects use their number unchanged.
      n = std::snprintf(path, sizeof path, "/MODEL/DUNGEON/OBJECT/TREASURE/%03d/TEXTURE/%s", number + 1, name);
      break;
    case kRpgWorldKindCoin:
      n = std::snprintf(path, sizeof path, "/MODEL/DUNGEON/OBJECT/COIN/%03d/TEXTURE/%s", number + 1, name);
      break;
    case kRpgWorldKindBreak:
      n = std::snprintf(path, sizeof path, "/MODEL/DUNGEON/OBJECT/BREAK/%03d/TEXTURE/%s", number, name);
      break;
    default:
      return false;
  }
  // A path cut off by the buffer would name another file, so it is refused. Map textures passed
  // their own check and come here with 0.
  if (n < 0 || n >= static_cast<int>(sizeof path)) return false;
  if (kind != kRpgWorldKindMap) volume = kFsoVolumeGame2;
  slot.textures[i] = sv.loadTexture(volume, path, 2);
  // A second reference is taken for the table, so a map texture outlives the model that first
  // loaded it and later models can find it by name.
  if (kind == kRpgWorldKindMap && slot.textures[i] != nullptr)
    rpgWorldShareTexture(w, name, sv.addRef(slot.textures[i]) != nullptr ? slot.textures[i] : nullptr);
  return slot.textures[i] != nullptr;
}

RpgWorld* rwmWorld() { return rpgCoreGetWorld(); }

// Changes the transform of every loaded map model and hands it to the model layer.
template <typename Change>
void rwmEachMapModel(RpgWorld* w, Change change) {
  const RpgServices& sv = rpgServices();
  for (int32_t i = 0; i < kRpgMapModelSlots; ++i) {
    RpgWorldModelSlot& s = w->slots[i];
    if (s.model == nullptr) continue;
    // The slot keeps the whole transform, so a change of position leaves the colour as it was, and
    // the other way round.
    change(s.transform);
    sv.setTransform(s.model, &s.transform);
  }
}

}  // namespace

// Replaces whatever the slot holds, but only once the new file is known to have a usable size; a
// missing file leaves the old model in place. Kind, number and slot travel with the request, and
// rpgWorldModelLoaded does the rest.
bool rpgWorldLoadModel(RpgWorld* w, int32_t slot, int32_t kind, int32_t number, int32_t volume, const char* path,
                       int32_t priority) {
  if (w == nullptr || slot < 0 || slot >= kRpgWorldSlotCount || path == nullptr) return false;
  const RpgServices& sv = rpgServices();
  const uint64_t size = sv.fileSize(volume, path);
  if (size == 0 || size >= (1ull << 31)) return false;
  RpgWorldModelSlot& s = w->slots[slot];
  rwmReleaseSlot(s, true);
  void* buffer = mlMemory::AllocResourceHigh(static_cast<size_t>(size), path);
  if (buffer == nullptr) return false;
  // Marked used and loading before the request goes out, so rpgWorldIsLoading counts the slot from
  // then on. A refused load clears both bits again.
  s.flags = 0x3;
  FileLoadParams p;
  p.params[0] = kind;
  p.params[1] = number;
  p.params[2] = slot;
  p.user[0] = reinterpret_cast<intptr_t>(w);
  p.user[1] = reinterpret_cast<intptr_t>(buffer);
  p.capacity = size;
  p.callback = rpgWorldModelLoaded;
  if (!sv.load(&s.request, volume, path, buffer, &p, priority)) {
    rwmFree(buffer);
    s.request = nullptr;
    s.flags = 0;
    return false;
  }
  // The completion compares this pointer with its own block to tell a wanted file from one the
  // slot has given up.
  s.fileBuffer = buffer;
  return true;
}

// Requests ground, wall, roof and camera collision for slots 50 to 53. A part need not have all
// four: a missing file is passed over and the result is still true.
bool rpgWorldLoadCollisionModels(RpgWorld* w, int32_t volume, const char* folder, bool checkOnly) {
  if (w == nullptr || folder == nullptr || checkOnly) return true;
  for (int32_t i = 0; i < kRpgCollisionSlots; ++i) {
    char path[kRwmPathMax];
    const int n = std::snprintf(path, sizeof path, "%s/%s.ism2", folder, kRwmCollisionNames[i]);
    if (n < 0 || n >= static_cast<int>(sizeof path)) continue;
    if (rpgWorldLoadModel(w, kRpgSlotCollision + i, kRpgWorldKindCollision, i, volume, path, 2))
      QV_LOG_INFO("rpg world: loading collision model \"%s\"", path);
  }
  return true;
}

// Groups load under the map kind, so they share textures with the map models. Group 5, for
// example, goes to slot 35.
bool rpgWorldLoadObjectGroup(RpgWorld* w, int32_t i) {
  if (w == nullptr || i < 0 || i >= kRpgObjectGroupSlots) return false;
  int32_t volume = 0;
  char path[kRwmPathMax];
  if (!pathModelDungeonMapObjectMobjIsm2(w->dungeon, static_cast<uint32_t>(i), &volume, path, kRwmPathMax))
    return false;
  return rpgWorldLoadModel(w, kRpgSlotObjectGroup + i, kRpgWorldKindMap, i, volume, path, 2);
}

bool rpgWorldLoadEffectWork(RpgWorld* w, int32_t i) {
  if (w == nullptr || i < 0 || i >= kRpgEffectWorks) return false;
  int32_t volume = 0;
  char path[kRwmPathMax];
  // The file is checked first, so that an effect already in this place is released only when there
  // is another to load.
  if (!pathModelDungeonMapEffect(w->dungeon, static_cast<uint32_t>(i), &volume, path, kRwmPathMax) ||
      rpgServices().fileSize(volume, path) == 0)
    return false;
  if (w->effects[i].work != nullptr) cwlRelease(w->effects[i].work);
  w->effects[i].work = cwlLoad(volume, path, 2, false);
  w->effects[i].running = true;
  return w->effects[i].work != nullptr;
}

// Turns a loaded file into the slot's model, gives it a fresh transform and binds its textures.
// The ground model also decides what else the part loads: its nodes name the object groups and
// effects to start.
int32_t rpgWorldModelLoaded(void* data, FileLoadRequest* request) {
  const RpgServices& sv = rpgServices();
  auto* w = reinterpret_cast<RpgWorld*>(sv.user(request, 0));
  void* buffer = reinterpret_cast<void*>(sv.user(request, 1));
  const int32_t kind = sv.param(request, 0);
  const int32_t number = sv.param(request, 1);
  const int32_t slotIndex = sv.param(request, 2);
  // After a release or a reload of the slot, its buffer pointer differs from this one. The block
  // then has no other owner and is freed here.
  if (w == nullptr || w != rpgCoreGetWorld() || slotIndex < 0 || slotIndex >= kRpgWorldSlotCount ||
      w->slots[slotIndex].fileBuffer != buffer) {
    rwmFree(buffer);
    return 1;
  }
  RpgWorldModelSlot& s = w->slots[slotIndex];
  s.request = nullptr;
  if (data == nullptr) {
    rwmFree(buffer);
    s.fileBuffer = nullptr;
    s.flags = 0;
    return 1;
  }
  int32_t user = 0;
  // The model layer gets 1 for a map or collision model whose number is not among the dungeon's
  // nine listed values, and 0 for every other model.
  if ((kind == kRpgWorldKindMap || kind == kRpgWorldKindCollision) && !rwmIsListedModel(w->dungeon, number)) user = 1;
  s.model = sv.create(data, static_cast<size_t>(sv.loadedSize(request)), 2, 0, false, user);
  static uint32_t models = 0;
  // A new number for each model lets rpgWorldFindEnemyMarker notice a reload even if the new
  // ground model lands at the old address.
  s.serial = ++models;
  if (s.model == nullptr) {
    QV_LOG_WARN("rpg world: the model of slot %d cannot be used", slotIndex);
    rwmFree(buffer);
    s.fileBuffer = nullptr;
    s.flags = 0;
    return 1;
  }
  rwmInitTransform(s.transform);
  sv.setTransform(s.model, &s.transform);
  if (kind == kRpgWorldKindCollision) {
    // These loads start before the ground's own loading bit is cleared below, so rpgWorldIsLoading
    // does not report the world ready between the ground and its object groups.
    if (slotIndex == kRpgSlotGround) {
      float pos[3];
      float axis[3];
      char node[32];
      for (int32_t i = 0; i < kRpgObjectGroupSlots; ++i) {
        std::snprintf(node, sizeof node, "mobj%02d_001", i);
        // Only the node's existence counts; position and axis are not used. Group 7 is wanted when
        // the ground has a node "mobj07_001".
        if (sv.nodeLocal(s.model, node, pos, axis)) rpgWorldLoadObjectGroup(w, i);
      }
      for (int32_t i = 0; i < kRpgEffectWorks; ++i) {
        std::snprintf(node, sizeof node, "effect%02d_001", i);
        if (sv.nodeLocal(s.model, node, pos, axis)) rpgWorldLoadEffectWork(w, i);
      }
    }
  } else {
    const int32_t n = sv.textureCount(s.model);
    // The slot has room for 32 textures; further ones of the model are not loaded here.
    const int32_t kept = n < kRpgSlotTextureMax ? n : kRpgSlotTextureMax;
    for (int32_t i = 0; i < kept; ++i) {
      if (rwmLoadTexture(w, s, i, kind, number)) sv.setTexture(s.model, i, s.textures[i]);
    }
    s.textureCount = static_cast<uint32_t>(kept);
  }
  // Cleared last, since rpgWorldGetPartScene hands out the model as soon as this bit is gone.
  s.flags &= ~0x2u;
  QV_LOG_INFO("rpg world: model of slot %d loaded", slotIndex);
  return 1;
}

// ---- Shared textures ----

TextureRecord* rpgWorldFindSharedTexture(RpgWorld* w, const char* name) {
  if (w == nullptr || name == nullptr) return nullptr;
  for (const RpgSharedTexture& t : w->sharedTextures) {
    if (t.texture != nullptr && std::strncmp(t.name, name, sizeof t.name) == 0) return t.texture;
  }
  return nullptr;
}

// Takes over the caller's reference to the texture. It goes into the first free entry, or into one
// whose texture nobody else uses any more; when there is neither, the reference is released and
// the slot's own one keeps the texture alive.
bool rpgWorldShareTexture(RpgWorld* w, const char* name, TextureRecord* texture) {
  if (w == nullptr || name == nullptr || texture == nullptr) return false;
  const RpgServices& sv = rpgServices();
  RpgSharedTexture* entry = nullptr;
  for (RpgSharedTexture& t : w->sharedTextures) {
    if (t.texture == nullptr) {
      entry = &t;
      break;
    }
  }
  if (entry == nullptr) {
    // Only a texture the table alone still holds may make room; one whose count reads 0 or below is
    // in no state to be released again.
    for (RpgSharedTexture& t : w->sharedTextures) {
      // The search above found no empty entry, so every entry holds a texture at this point.
      if (sv.textureRefs(t.texture) == 1) {
        sv.releaseTexture(t.texture);
        t.texture = nullptr;
        entry = &t;
        break;
      }
    }
  }
  if (entry == nullptr) {
    sv.releaseTexture(texture);  // the reference meant for the table
    return false;
  }
  entry->texture = texture;
  std::snprintf(entry->name, sizeof entry->name, "%s", name);
  return true;
}

int32_t rpgWorldGetSharedTextureCount(const RpgWorld* w) {
  int32_t n = 0;
  if (w != nullptr) {
    for (const RpgSharedTexture& t : w->sharedTextures) n += t.texture != nullptr ? 1 : 0;
  }
  return n;
}

// Counts filled entries, not places in the table: with entries 0 and 2 filled, i = 1 gives entry
// 2. An index can therefore mean another texture once the table has changed.
TextureRecord* rpgWorldGetSharedTexture(const RpgWorld* w, int32_t i) {
  if (w == nullptr || i < 0) return nullptr;
  for (const RpgSharedTexture& t : w->sharedTextures) {
    if (t.texture != nullptr && i-- == 0) return t.texture;
  }
  return nullptr;
}

// ---- Accessors ----

int32_t rpgWorldGetMapModelCount(const RpgWorld* w) {
  if (w == nullptr || rpgWorldIsLoading(w)) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < kRpgMapModelSlots; ++i) n += w->slots[i].model != nullptr ? 1 : 0;
  return n;
}

RpgWorldModelSlot* rpgWorldGetMapModel(RpgWorld* w, int32_t i) {
  if (w == nullptr || i < 0 || rpgWorldIsLoading(w)) return nullptr;
  // Empty slots are skipped in the count: with models in slots 0 and 3, i = 1 returns slot 3.
  for (int32_t k = 0; k < kRpgMapModelSlots; ++k) {
    if (w->slots[k].model != nullptr && i-- == 0) return &w->slots[k];
  }
  return nullptr;
}

IsmObject* rpgWorldGetPartScene(const RpgWorld* w, int32_t i) {
  if (w == nullptr || i < 0 || i >= kRpgCollisionSlots) return nullptr;
  const RpgWorldModelSlot& s = w->slots[kRpgSlotCollision + i];
  // The model is set some steps before its load is complete; the loading bit keeps it hidden until
  // then.
  return (s.flags & 0x2u) == 0 ? s.model : nullptr;
}

int32_t rpgWorldSlotIndex(const RpgWorld* w, const RpgWorldModelSlot* slot) {
  if (w == nullptr || slot < w->slots || slot >= w->slots + kRpgWorldSlotCount) return -1;
  return static_cast<int32_t>(slot - w->slots);
}

// Looks at the four collision slots alone, so it can turn false while the object groups started by
// the ground are still loading.
bool rpgWorldIsSceneLoading(const RpgWorld* w) {
  if (w == nullptr) return false;
  for (int32_t i = 0; i < kRpgCollisionSlots; ++i) {
    if ((w->slots[kRpgSlotCollision + i].flags & 0x2u) != 0) return true;
  }
  return false;
}

// True while a slot's file, a texture of an arrived model or a unit on one of the five lists is
// still loading. Textures that were refused are null and do not hold the world up. Units on the
// free list are not asked.
bool rpgWorldIsLoading(const RpgWorld* w) {
  if (w == nullptr) return false;
  const RpgServices& sv = rpgServices();
  for (const RpgWorldModelSlot& s : w->slots) {
    if ((s.flags & 0x2u) != 0) return true;
    // A model binds its textures as it arrives, when they are mostly still being read: it is not
    // ready to draw until they are, and the map binds them again then.
    for (uint32_t i = 0; s.model != nullptr && sv.textureUsable != nullptr && i < s.textureCount && i < static_cast<uint32_t>(kRpgSlotTextureMax); ++i)
      if (s.textures[i] != nullptr && !sv.textureUsable(s.textures[i])) return true;
  }
  for (const NodeList* list : {&w->partyList, &w->fieldList, &w->objectList, &w->battleList, &w->extraList}) {
    for (ListNode* n = list->GetHead(); n != nullptr; n = n->next) {
      if (rpgUnitIsLoading(rpgUnitOf(n))) return true;
    }
  }
  return false;
}

// Finds the node of an enemy marker on the ground model and remembers the last answer. Position
// and radius are written only on success.
bool rpgWorldFindEnemyMarker(const RpgWorld* w, int32_t n, float pos[3], float* radius) {
  IsmObject* ground = rpgWorldGetPartScene(w, 0);
  if (ground == nullptr || n < 1 || n > 999) return false;
  RpgEnemyMarkerCache& c = w->enemyMarker;
  const uint32_t serial = w->slots[kRpgSlotCollision].serial;
  // The entry holds for one ground model and one number; a change of either leads to a new search.
  if (c.serial != serial || c.model != ground || c.number != n) {
    char node[16];
    std::snprintf(node, sizeof node, "enemy%03d", n);
    RpgEnemyMarkerCache fresh{serial, ground, n, false, {}, 0.0f};
    float axis[3];
    // A miss is stored too, so asking again for a marker the part lacks does not search the model
    // each time.
    fresh.found = rpgServices().nodeLocal(ground, node, fresh.position, axis);
    // The radius is the length of the node's axis vector: (3, 0, 4) gives 5.
    if (fresh.found) fresh.radius = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    c = fresh;
  }
  if (!c.found) return false;
  std::memcpy(pos, c.position, sizeof c.position);
  if (radius != nullptr) *radius = c.radius;
  return true;
}

// ---- Release ----

void rpgWorldRelease(RpgWorld* w) {
  if (w == nullptr) return;
  // Collision slots load no textures, so only model and file are released. The two loops after
  // this cover slots 0 to 49 and 54 to 313.
  for (int32_t i = 0; i < kRpgCollisionSlots; ++i) rwmReleaseSlot(w->slots[kRpgSlotCollision + i], false);
  for (int32_t i = 0; i < kRpgSlotCollision; ++i) rwmReleaseSlot(w->slots[i], true);
  for (int32_t i = kRpgSlotPlaced; i < kRpgWorldSlotCount; ++i) rwmReleaseSlot(w->slots[i], true);
  for (RpgWorldEffect& e : w->effects) {
    if (e.work != nullptr) cwlRelease(e.work);
    e = RpgWorldEffect{};
  }
  const RpgServices& sv = rpgServices();
  // The slots have given up their own references by now; this drops the one the table holds for
  // each texture.
  for (RpgSharedTexture& t : w->sharedTextures) {
    if (t.texture != nullptr) sv.releaseTexture(t.texture);
    t = RpgSharedTexture{};
  }
  for (NodeList* list : {&w->partyList, &w->fieldList, &w->objectList, &w->battleList, &w->extraList})
    rpgWorldReturnList(w, list);
  w->state = 0;
  w->dungeonId = 0;
  w->partIndex = 0;
  w->fieldEnemyCount = 0;
  std::memset(w->markerCount, 0, sizeof w->markerCount);
  rdMapClearTables(w);
  w->dungeon = nullptr;
}

// ---- Display ----

bool rpgCoreSetWorldVisible(bool on) {
  RpgWorld* w = rwmWorld();
  if (w == nullptr || rpgWorldIsLoading(w)) return false;
  const RpgServices& sv = rpgServices();
  for (int32_t i = 0; i < kRpgMapModelSlots; ++i) sv.setVisible(w->slots[i].model, on);
  for (ListNode* n = w->objectList.GetHead(); n != nullptr; n = n->next) sv.setVisible(rpgUnitGetModel(rpgUnitOf(n), 2), on);
  for (RpgWorldEffect& e : w->effects) {
    if (e.work == nullptr) continue;
    e.running = on;
    cwlSetRunFlags(e.work, !on, !on);
    cwlPauseSounds(e.work, !on, 0xFFFFFFFFu);
  }
  // A battle that keeps its own post effects or lights has them left alone either way.
  const RpgCoreHooks& hooks = rpgCoreGetHooks();
  // Bit 0 keeps the battle's post effects, bit 1 its lights. Outside a battle, or without the
  // hook, nothing is kept.
  const uint32_t keep = rpgCoreIsBattleActive() && hooks.battleKeeps != nullptr ? hooks.battleKeeps() : 0u;
  if (on) {
    if ((keep & 0x1u) == 0) rdMainApplyPartPostEffect();
    if ((keep & 0x2u) == 0) rdMainApplyPartLight();
    rpgCoreSetColorBalanceFromPart();
  } else {
    if ((keep & 0x1u) == 0) {
      gameCoreSetDofEnable(false);
      gameCoreSetBloomEnable(false);
      gameCoreSetGlareEnable(false);
    }
    // Hiding returns the colour balance to neutral whatever the battle keeps; showing reads it
    // from the part again.
    rpgCoreSetColorBalance(1.0f, 1.0f, 1.0f);
  }
  // During a battle the player's object and the companion are left as they are.
  if (!rpgCoreIsBattleActive()) {
    rdPlayerObjectShow(on);
    rdCompanionTaskActive(on);
  }
  return true;
}

// The offset is absolute and does not add up over calls. An object unit with home x 10 stands at
// 15 after an offset of 5 and is back at 10 after an offset of 0.
bool rpgCoreSetWorldOffset(float x, float y, float z) {
  RpgWorld* w = rwmWorld();
  if (w == nullptr || rpgWorldIsLoading(w)) return false;
  rwmEachMapModel(w, [&](auto& t) {
    t.position[0] = x;
    t.position[1] = y;
    t.position[2] = z;
  });
  // Object units and effect markers keep their place in the part: the offset moves them from it.
  for (ListNode* n = w->objectList.GetHead(); n != nullptr; n = n->next) {
    RpgUnit* u = rpgUnitOf(n);
    rpgUnitSetPosition(u, u->homeX + x, u->homeY + y, u->homeZ + z);
  }
  rdMapOffsetEffects(x, y, z);
  return true;
}

// Tints map models, object units and effects alike. Alpha is set to 1, so an earlier transparency
// does not survive.
bool rpgCoreSetWorldColor(float r, float g, float b) {
  RpgWorld* w = rwmWorld();
  if (w == nullptr || rpgWorldIsLoading(w)) return false;
  rwmEachMapModel(w, [&](auto& t) {
    t.color[0] = r;
    t.color[1] = g;
    t.color[2] = b;
    t.color[3] = 1.0f;
  });
  for (ListNode* n = w->objectList.GetHead(); n != nullptr; n = n->next) rpgUnitSetColor(rpgUnitOf(n), r, g, b, 1.0f);
  for (RpgWorldEffect& e : w->effects) {
    e.colour[0] = r;
    e.colour[1] = g;
    e.colour[2] = b;
  }
  return true;
}

// The position of the node "CBUnit" on the ground model is read as three colour factors. A part
// without the node gets the neutral 1, 1, 1.
bool rpgCoreSetColorBalanceFromPart() {
  RpgWorld* w = rwmWorld();
  if (w == nullptr || rpgWorldIsLoading(w)) return false;
  float pos[3];
  float axis[3];
  IsmObject* ground = rpgWorldGetPartScene(w, 0);
  if (ground != nullptr && rpgServices().nodeLocal(ground, "CBUnit", pos, axis)) {
    rpgCoreSetColorBalance(pos[0], pos[1], pos[2]);
  } else {
    rpgCoreSetColorBalance(1.0f, 1.0f, 1.0f);
  }
  return true;
}

bool rpgCoreIsSceneLoading() { return rpgWorldIsSceneLoading(rwmWorld()); }
bool rpgCoreIsWorldLoading() { return rpgWorldIsLoading(rwmWorld()); }
IsmObject* rpgCoreGetPartScene(int32_t i) { return rpgWorldGetPartScene(rwmWorld(), i); }
bool rpgCoreCheckDungeon(int32_t) { return true; }

// Needs only the collision models, so it can run while the other models of the part are still
// loading.
bool rpgCorePlaceFieldEnemies() {
  RpgWorld* w = rwmWorld();
  if (w == nullptr || rpgWorldIsSceneLoading(w)) return false;
  rdMapReadEnemyMarkers(w);
  return true;
}

// Prepares map models and object groups, slots 0 to 49, for drawing. Collision models and placed
// objects come after that range and are not touched.
bool rpgCoreSetupPartDraw() {
  RpgWorld* w = rwmWorld();
  if (w == nullptr || rpgWorldIsLoading(w)) return false;
  const RpgServices& sv = rpgServices();
  for (int32_t i = 0; i < kRpgSlotCollision; ++i) {
    RpgWorldModelSlot& s = w->slots[i];
    if (s.model == nullptr) continue;
    // A model binds its textures as it arrives, mostly before they are read; the field binds them
    // again as it sets the map up, but an entry event or its battle draws the part before that.
    for (uint32_t t = 0; t < s.textureCount && t < static_cast<uint32_t>(kRpgSlotTextureMax); ++t)
      if (s.textures[t] != nullptr) sv.setTexture(s.model, static_cast<int32_t>(t), s.textures[t]);
    sv.startDraw(s.model, false);
    sv.setShadow(s.model, true);
  }
  return true;
}
