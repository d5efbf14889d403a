// Model sets of a unit: the body, equipment and motion requests, their completions, the attach step
// that puts a loaded set together, and the release of sets and of the whole unit.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "database/paths/DbLookups.h"
#include "database/paths/DbPaths.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/tables/DbTables.h"
#include "game/battle/RpgBattleQueries.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgServices.h"
#include "middleware/cl3/Cl3.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/memory/MlMemory.h"

namespace {

// Passed to the path builders as the size of the caller's buffer, so each path array here must
// have this length.
constexpr int32_t kRuaPathMax = 128;

// Decides which family of paths a part uses and how its model is found from the equipped item.
enum class RuaPartKind { Body, Weapon, Accessory, Equipment };

// Where a part belongs: its set, the body node it hangs on, the equipment slot its item comes from
// (-1 for a body) and its kind.
struct RuaPartDef {
  int32_t set;
  const char* node;
  int32_t equipSlot;
  RuaPartKind kind;
};

// The row number is the part number used everywhere else. Loops and tests name parts by number (1
// to 4, 6 and 7, 8 to 18, 19 and 20), so moving a row means changing those as well. Left and right
// parts share one slot, which is how one item gives two models.
const RuaPartDef kRuaParts[kRpgUnitPartCount] = {
    {0, nullptr, -1, RuaPartKind::Body},
    {0, "R_weapon", 0, RuaPartKind::Weapon},
    {0, "L_weapon", 0, RuaPartKind::Weapon},
    {0, "head", 4, RuaPartKind::Accessory},
    {0, "EQUIP_06", 4, RuaPartKind::Accessory},
    {1, nullptr, -1, RuaPartKind::Body},
    {1, "R_weapon", 0, RuaPartKind::Weapon},
    {1, "L_weapon", 0, RuaPartKind::Weapon},
    {1, "head", 6, RuaPartKind::Equipment},
    {1, "EQUIP_02_R", 8, RuaPartKind::Equipment},
    {1, "EQUIP_02_L", 8, RuaPartKind::Equipment},
    {1, "EQUIP_03_R", 9, RuaPartKind::Equipment},
    {1, "EQUIP_03_L", 9, RuaPartKind::Equipment},
    {1, "EQUIP_04_R", 7, RuaPartKind::Equipment},
    {1, "EQUIP_04_L", 7, RuaPartKind::Equipment},
    {1, "R_foot_01", 10, RuaPartKind::Equipment},
    {1, "L_foot_01", 10, RuaPartKind::Equipment},
    {1, "R_leg_02", 10, RuaPartKind::Equipment},
    {1, "L_leg_02", 10, RuaPartKind::Equipment},
    {1, "head", 4, RuaPartKind::Accessory},
    {1, "EQUIP_06", 4, RuaPartKind::Accessory},
};

RpgUnitModelPart& ruaBody(RpgUnit* u, int32_t set) { return u->parts[5 * (set & 1)]; }

void* ruaAlloc(uint64_t size, const char* tag) {
  // Nothing is allocated for a size of 0 or from 2 GiB up; callers take the null as a failed load.
  return size > 0 && size < (1ull << 31) ? mlMemory::AllocResourceHigh(static_cast<size_t>(size), tag) : nullptr;
}
void ruaFree(void* p) {
  if (p != nullptr) mlMemory::FreeResource(p);
}

// A request with its buffer; false (buffer freed) when the file is absent or cannot be queued.
bool ruaRequest(FileLoadRequest** slot, void** buffer, int32_t volume, const char* path, FsoCompletionFn done,
                const int32_t params[4], RpgUnit* unit, int32_t priority, bool* absent = nullptr) {
  const RpgServices& s = rpgServices();
  const uint64_t size = s.fileSize(volume, path);
  // Lets the caller tell a missing file from one that could not be queued.
  if (absent != nullptr) *absent = size == 0;
  if (size == 0) return false;
  void* b = ruaAlloc(size, path);
  if (b == nullptr) {
    QV_LOG_WARN("rpg unit: no buffer for \"%s\"", path);
    return false;
  }
  FileLoadParams p;
  for (int32_t i = 0; i < 4; ++i) p.params[i] = params[i];
  // The completion gets the unit and the buffer back. The buffer doubles as a ticket: if the slot
  // no longer holds this pointer, the request has been given up and the completion only frees it.
  p.user[0] = reinterpret_cast<intptr_t>(unit);
  p.user[1] = reinterpret_cast<intptr_t>(b);
  p.capacity = size;
  p.callback = done;
  // The slot's buffer is filled in after load returns. A completion run from inside load would
  // find no match and throw the file away.
  if (!s.load(slot, volume, path, b, &p, priority)) {
    ruaFree(b);
    *slot = nullptr;
    return false;
  }
  *buffer = b;
  return true;
}

bool ruaStartsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

void ruaDropTextures(TextureRecord** textures, uint32_t* count) {
  const RpgServices& s = rpgServices();
  // Goes over all eight entries and not just the count, since gaps between textures are normal.
  for (int32_t i = 0; i < kRpgUnitTextureMax; ++i) {
    if (textures[i] != nullptr) s.releaseTexture(textures[i]);
    textures[i] = nullptr;
  }
  *count = 0;
}

// The item of an equipment part and its model and texture ids; false when it has none.
bool ruaPartItem(RpgUnit* u, int32_t part, int32_t* model, int32_t* texture) {
  stChara* r = rpgUnitGetRecord(u);
  // Parts 0 and 5 are bodies and wear no item.
  if (r == nullptr || part <= 0 || part >= kRpgUnitPartCount || part == 5) return false;
  const RuaPartDef& d = kRuaParts[part];
  const stItem* item = nullptr;
  const bool special = dbCharaHasSpecialForm(r);
  if (special && u->charId == 6 && d.set == 1 && (part == 6 || part == 7 || part == 19 || part == 20)) {
    // The sixth character's special form wears its linked record's weapon and accessory.
    const stChara* linked = dbSearchCharaPlayer(static_cast<int32_t>(dbCharaGetLinkValue(r)));
    // Parts 6 and 7 take the linked record's slot 0, parts 19 and 20 its slot 4. Without a linked
    // record the part counts as empty.
    item = linked != nullptr ? dbCharaGetEquipItem(linked, part <= 7 ? 0 : 4) : nullptr;
  } else {
    item = dbCharaGetEquipItem(r, d.equipSlot);
  }
  if (item == nullptr || dbItemIsEmpty(item)) return false;
  // For this kind the record takes part in the lookup, so one item can give different models;
  // weapons and accessories carry their ids in the item.
  if (d.kind == RuaPartKind::Equipment) {
    dbCharaGetItemModel(r, item, model, texture);
  } else {
    *model = dbItemGetModelId(item);
    *texture = dbItemGetTextureId(item);
  }
  return *model > 0;
}

bool ruaPartModelPath(int32_t part, int32_t model, int32_t* volume, char* path) {
  const RuaPartDef& d = kRuaParts[part];
  switch (d.kind) {
    case RuaPartKind::Weapon:
      return pathModelWeaponIsm2(static_cast<uint32_t>(model), d.node, volume, path, kRuaPathMax);
    case RuaPartKind::Accessory:
      return pathModelAccessoryIsm2(static_cast<uint32_t>(model), d.node, volume, path, kRuaPathMax);
    case RuaPartKind::Equipment:
      return pathModelProcessorIsm2(static_cast<uint32_t>(model), d.node, volume, path, kRuaPathMax);
    default:
      // Bodies end up here: their path is built in rpgUnitLoadModel.
      return false;
  }
}

bool ruaTexturePath(int32_t part, int32_t model, int32_t variant, const char* name, int32_t* volume, char* path) {
  switch (kRuaParts[part].kind) {
    case RuaPartKind::Body:
      return pathModelCharaTexture(model, static_cast<uint32_t>(variant), name, volume, path, kRuaPathMax);
    case RuaPartKind::Weapon:
      return pathModelWeaponTexture(static_cast<uint32_t>(model), static_cast<uint32_t>(variant), name, volume, path,
                                    kRuaPathMax);
    case RuaPartKind::Accessory:
      return pathModelAccessoryTexture(static_cast<uint32_t>(model), static_cast<uint32_t>(variant), name, volume,
                                       path, kRuaPathMax);
    case RuaPartKind::Equipment:
      return pathModelProcessorTexture(static_cast<uint32_t>(model), static_cast<uint32_t>(variant), name, volume,
                                       path, kRuaPathMax);
  }
  return false;
}

// Loads the model's textures (at most 8); a body texture named "face_c..." only marks where the face
// animation draws.
void ruaLoadPartTextures(RpgUnit* u, int32_t part, int32_t priority) {
  const RpgServices& s = rpgServices();
  RpgUnitModelPart& p = u->parts[part];
  // Also runs when only the variant changes, so the old textures have to be given back first.
  ruaDropTextures(p.textures, &p.textureCount);
  const bool body = kRuaParts[part].kind == RuaPartKind::Body;
  if (body) u->face[part == 0 ? 0 : 1].faceTextureIndex = 0;
  // Textures past the eighth are not loaded.
  const int32_t n = std::min(s.textureCount(p.model), kRpgUnitTextureMax);
  for (int32_t i = 0; i < n; ++i) {
    char name[64];
    if (!s.textureFileName(p.model, i, name, sizeof name)) continue;
    if (body && ruaStartsWith(name, "face_c")) {
      u->face[part == 0 ? 0 : 1].faceTextureIndex = i;
      // The entry stays null on purpose, and rpgUnitAttachEquipment leaves that slot to the face
      // animation.
      continue;
    }
    // The name comes out of the model file and becomes part of a path. A refused one leaves its
    // entry null and the rest still load.
    if (!rpgIsSafeTextureName(name)) {
      QV_LOG_WARN("rpg unit: texture name \"%s\" of model %d refused", name, p.modelId);
      continue;
    }
    int32_t volume = 0;
    char path[kRuaPathMax];
    if (ruaTexturePath(part, p.modelId, p.variant, name, &volume, path))
      p.textures[i] = s.loadTexture(volume, path, priority);
  }
  // Counts the gaps too: entry i must stay texture i of the model, because the attach step passes
  // the index straight to setTexture.
  p.textureCount = static_cast<uint32_t>(n);
  // Without this the attach step would take a body as done and never give it the new textures.
  p.flags &= ~kRpgPartAttached;
}

void ruaReadAdjust(RpgUnitModelPart& p) {
  const RpgServices& s = rpgServices();
  float pos[3];
  float axis[3];
  if (s.nodeLocal(p.model, "adjust", pos, axis)) {
    p.adjustX = pos[0];
    p.adjustY = pos[1];
    p.adjustZ = pos[2];
    // The length of the node's axis is the scale, so a turned node still gives the right number:
    // an axis of (0, 0, 2) gives 2.
    p.adjustScale = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  } else {
    // No such node means no correction. The scale has to be 1 here, as the unit's scale is
    // multiplied by it.
    p.adjustX = p.adjustY = p.adjustZ = 0.0f;
    p.adjustScale = 1.0f;
  }
  // Only the presence of this node matters; the position and axis it returns are not used.
  s.setCullFace(p.model, !s.nodeLocal(p.model, "cullFaceOff", pos, axis));
}

void ruaSetCullRadius(RpgUnitModelPart& p) {
  float mn[3] = {0, 0, 0};
  float mx[3] = {0, 0, 0};
  if (!rpgServices().bounds(p.model, mn, mx)) return;
  const float dx = mx[0] - mn[0];
  const float dy = mx[1] - mn[1];
  const float dz = mx[2] - mn[2];
  // Twice the diagonal of the box: sides of 3, 4 and 0 give a diagonal of 5 and a radius of 10. A
  // model without bounds keeps the radius it has.
  rpgServices().setCullRadius(p.model, 2.0f * std::sqrt(dx * dx + dy * dy + dz * dz));
}

void ruaReleaseMotionSlot(RpgUnit* u, int32_t set, int32_t id) {
  RpgUnitMotionSlot* bank = u->motions[set & 1];
  if (bank == nullptr) return;
  RpgUnitMotionSlot& m = bank[id];
  if (m.request != nullptr) {
    // The slot is emptied before the cancel, so that a completion finds a different buffer pointer
    // and takes the cancelled path.
    FileLoadRequest* r = m.request;
    m.buffer = nullptr;  // its completion frees it
    m.request = nullptr;
    rpgServices().cancel(r);
  }
  // The model still points into these blocks, so it has to let go before they are freed. This
  // needs the body to exist, which is why rpgUnitReleasePart empties the bank before it releases a
  // body.
  if (m.motionData != nullptr || m.scopeData != nullptr) rpgServices().unbindMotion(ruaBody(u, set).model, id);
  ruaFree(m.buffer);
  ruaFree(m.motionData);
  ruaFree(m.scopeData);
  m = RpgUnitMotionSlot{};
}

void ruaReleaseMotionBank(RpgUnit* u, int32_t set) {
  for (int32_t i = 0; i < kRpgUnitMotionCount; ++i) ruaReleaseMotionSlot(u, set, i);
}

void ruaReleaseAttachMotions(RpgUnitModelPart& p) {
  if (p.attachRequest != nullptr) {
    FileLoadRequest* r = p.attachRequest;
    p.attachBuffer = nullptr;  // its completion frees it
    p.attachRequest = nullptr;
    rpgServices().cancel(r);
  }
  p.attachRequest = nullptr;
  ruaFree(p.attachBuffer);
  p.attachBuffer = nullptr;
  for (uint32_t i = 0; i < p.attachMotionCount && i < kRpgAttachMotionMax; ++i) {
    // Bound under 1-based numbers by rpgUnitAttachEquipment, so entry 0 is motion 1.
    if (p.model != nullptr) rpgServices().unbindMotion(p.model, static_cast<int32_t>(i) + 1);
    ruaFree(p.attachMotions[i].motion);  // the scope lives in the same block
    p.attachMotions[i] = RpgAttachMotion{};
  }
  p.attachMotionCount = 0;
  p.attachMotionFlags = 0;
  p.attachMotionIndex = 0;
}

const char* ruaSetName(int32_t set) { return set == 0 ? "normal" : "alternate"; }

}  // namespace

// ---- Helpers shared with the voice file ----

bool rpgIsSafeTextureName(const char* name) {
  if (name == nullptr || name[0] == '\0' || name[0] == '/' || name[0] == '\\') return false;
  if (std::strchr(name, ':') != nullptr) return false;
  // Looks at each piece between slashes of either kind. "a/../b" is refused for its middle piece,
  // while "a..b" passes because that piece is four characters long.
  for (const char* p = name; *p != '\0';) {
    const char* end = p;
    while (*end != '\0' && *end != '/' && *end != '\\') ++end;
    if (end - p == 2 && p[0] == '.' && p[1] == '.') return false;
    p = *end != '\0' ? end + 1 : end;
  }
  return true;
}

bool rpgSplitMotionFile(const uint8_t* data, size_t size, uint8_t** motion, uint32_t* motionSize, uint8_t** scope,
                        uint32_t* scopeSize) {
  Cl3Image image;
  if (data == nullptr || !cl3Open(image, data, size) || cl3GetFileCount(image) < 2) return false;
  const uint32_t ms = cl3GetFileSize(image, 0);
  const uint32_t ss = cl3GetFileSize(image, 1);
  const uint8_t* md = cl3GetFileData(image, 0);
  const uint8_t* sd = cl3GetFileData(image, 1);
  // The motion is required; an empty scope is accepted and comes back as null with size 0.
  if (md == nullptr || ms == 0) return false;
  // Both entries are copied into blocks of their own, so the caller may free the container
  // straight afterwards.
  auto* m = static_cast<uint8_t*>(ruaAlloc(ms, "ism2Motion"));
  auto* s = ss > 0 && sd != nullptr ? static_cast<uint8_t*>(ruaAlloc(ss, "ism2Scope")) : nullptr;
  // All or nothing: if either copy fails both are freed, and the outputs are not written.
  if (m == nullptr || (ss > 0 && sd != nullptr && s == nullptr)) {
    ruaFree(m);
    ruaFree(s);
    return false;
  }
  std::memcpy(m, md, ms);
  if (s != nullptr) std::memcpy(s, sd, ss);
  *motion = m;
  *motionSize = ms;
  *scope = s;
  *scopeSize = s != nullptr ? ss : 0;
  return true;
}

bool rpgFillAttachMotions(RpgUnitModelPart* part, const uint8_t* data, size_t size) {
  Cl3Image image;
  if (part == nullptr || data == nullptr || !cl3Open(image, data, size)) return false;
  const uint32_t entries = cl3GetFileCount(image);
  if (entries % 2 != 0) {
    QV_LOG_WARN("rpg unit: an attachment motion file holds an odd number of entries (%u)", entries);
    return false;
  }
  uint32_t pairs = entries / 2;
  if (pairs > kRpgAttachMotionMax) {
    QV_LOG_WARN("rpg unit: an attachment motion file holds %u pairs; the first %d are used", pairs,
                kRpgAttachMotionMax);
    pairs = kRpgAttachMotionMax;
  }
  // The scopes start at half of all entries, not after the pairs that are used. With 40 entries
  // there are 20 pairs, 16 are kept, and the scope of motion 0 is still entry 20.
  const uint32_t half = entries / 2;
  for (uint32_t i = 0; i < pairs; ++i) {
    const uint32_t ms = cl3GetFileSize(image, i);
    const uint32_t ss = cl3GetFileSize(image, i + half);
    const uint8_t* md = cl3GetFileData(image, i);
    const uint8_t* sd = cl3GetFileData(image, i + half);
    // A skipped pair closes up the list, so a position in the list need not match the entry in the
    // file. Motions are therefore found by key.
    if (md == nullptr || sd == nullptr) continue;
    // Rounds up to the next multiple of 128, so the scope starts at such an offset in the shared
    // block: 130 bytes of motion put it at 256.
    const uint32_t rounded = (ms + 127u) & ~127u;
    auto* block = static_cast<uint8_t*>(ruaAlloc(static_cast<uint64_t>(rounded) + ss, "ism2AttachMotion"));
    // Out of memory keeps the pairs read so far, and the file still counts as loaded.
    if (block == nullptr) break;
    std::memcpy(block, md, ms);
    std::memcpy(block + rounded, sd, ss);
    // Adds after the present count, so the part must come in with a count of 0 or the list could
    // run past its end.
    RpgAttachMotion& a = part->attachMotions[part->attachMotionCount++];
    a.key = cl3GetFileId(image, i);
    a.motion = block;
    a.motionSize = ms;
    a.scope = block + rounded;
    a.scopeSize = ss;
  }
  part->attachMotionFlags = (part->attachMotionFlags | 0x1u) & ~0x2u;
  return true;
}

// ---- Body ----

bool rpgUnitLoadModel(RpgUnit* u, int32_t set, int32_t modelId, int32_t variant, int32_t loadFlags, int32_t priority) {
  if (u == nullptr) return false;
  set &= 1;
  // Set even when the body is already there: this is the set the attach step will switch to.
  u->loadingSet = static_cast<uint32_t>(set);
  RpgUnitModelPart& body = ruaBody(u, set);
  if ((body.flags & kRpgPartUsed) != 0) {
    // For a used set the ids passed in are ignored and the record's are taken. The refresh comes
    // back here only once the used flag is clear, so the two do not call each other without end.
    rpgUnitRefreshSet(u, set, loadFlags, priority);
    return true;
  }
  int32_t volume = 0;
  char path[kRuaPathMax];
  u->loadState = kRpgUnitHasSet | kRpgUnitSetLoading;
  if (modelId <= 0 || !pathModelCharaIsm2(static_cast<uint32_t>(modelId), 2, &volume, path, kRuaPathMax)) {
    u->loadState = 0;
    return false;
  }
  body.modelId = modelId;
  body.variant = variant;
  body.flags = kRpgPartUsed | kRpgPartLoading;
  // The completion reads these back: parameter 0 the motion groups, parameter 1 the set.
  const int32_t params[4] = {loadFlags, set, 0, 0};
  bool absent = false;
  if (!ruaRequest(&body.request, &body.fileBuffer, volume, path, rpgUnitBodyLoaded, params, u, priority, &absent)) {
    if (absent) QV_LOG_WARN("rpg unit: no body model \"%s\"", path);
    // Undone so that rpgUnitIsLoading does not wait for a body that was never queued.
    body.flags = 0;
    u->loadState = 0;
    return false;
  }
  return true;
}

int32_t rpgUnitBodyLoaded(void* data, FileLoadRequest* request) {
  const RpgServices& s = rpgServices();
  auto* u = reinterpret_cast<RpgUnit*>(s.user(request, 0));
  void* buffer = reinterpret_cast<void*>(s.user(request, 1));
  const int32_t loadFlags = s.param(request, 0);
  const int32_t set = s.param(request, 1) & 1;
  // The live test comes first, because a unit whose pool is gone must not be read. A different
  // buffer means that the slot was released or given to a newer request while this one was
  // running.
  if (!rpgUnitIsLive(u) || ruaBody(u, set).fileBuffer != buffer) {
    ruaFree(buffer);  // a load given up: its buffer came back with it
    return 1;
  }
  RpgUnitModelPart& body = ruaBody(u, set);
  body.request = nullptr;
  // Null data means that the read failed; it then takes the same way out as a file that gives no
  // model.
  if (data != nullptr)
    body.model = s.create(data, static_cast<size_t>(s.loadedSize(request)), kRpgUnitBodyMotionSlots,
                          kRpgUnitAttachSlots, false, 0);
  if (body.model == nullptr) {
    // A body that will never come must not keep the unit loading.
    QV_LOG_WARN("rpg unit %d: the %s body of model %d did not load", u->poolIndex, ruaSetName(set), body.modelId);
    ruaFree(buffer);
    body.fileBuffer = nullptr;
    body.flags = 0;
    u->loadState &= ~kRpgUnitSetLoading;
    // With no body in the other set either, the unit has nothing at all. Otherwise it still counts
    // as having a set and carries on with the old one.
    if (ruaBody(u, set ^ 1).model == nullptr) u->loadState = 0;
    return 1;
  }
  // What follows is requested at this fixed priority, not at the body's own.
  const int32_t priority = 3;
  // Offset by the pool index so that units in different slots get different values: slot 0 gets
  // 10, slot 5 gets 15.
  s.setStencilRef(body.model, static_cast<uint32_t>(u->poolIndex + 10));
  if (body.modelId >= 241 && body.modelId <= 250) s.setRenderStateWord(body.model, 3);
  s.setBodyFx(body.model, &u->bodyFx);
  ruaLoadPartTextures(u, 5 * set, priority);
  ruaReadAdjust(body);
  // Motions, and the parts further down, can be asked for only now: both give up while the body
  // has no model.
  rpgUnitLoadMotionsByFlags(u, set, loadFlags, priority);
  rpgUnitLoadFace(u, set, body.modelId, body.variant, priority);
  stChara* r = rpgUnitGetRecord(u);
  if (set == 0) {
    for (int32_t p = 1; p <= 4; ++p) rpgUnitLoadPart(u, p, priority);
    // Bank 2 goes with the normal set: loaded with it here and released with it in
    // rpgUnitReleaseSet.
    rpgUnitLoadSoundBank(u, 2, 0, priority);
  } else if (r != nullptr && dbCharaHasSpecialForm(r)) {
    // A special form wears only weapons and accessories; any other alternate form takes weapons
    // and equipment and no accessory.
    for (int32_t p : {6, 7, 19, 20}) rpgUnitLoadPart(u, p, priority);
  } else {
    for (int32_t p = 6; p <= 18; ++p) rpgUnitLoadPart(u, p, priority);
  }
  rpgUnitLoadSoundBank(u, set, body.modelId, priority);
  ruaSetCullRadius(body);
  // Textures, parts and face can still be on their way. rpgUnitIsLoading tests each of them
  // itself.
  body.flags &= ~kRpgPartLoading;
  QV_LOG_INFO("rpg unit %d: body of model %d (%s set) loaded", u->poolIndex, body.modelId, ruaSetName(set));
  return 1;
}

void rpgUnitRefreshSet(RpgUnit* u, int32_t set, int32_t loadFlags, int32_t priority) {
  stChara* r = rpgUnitGetRecord(u);
  if (u == nullptr || r == nullptr) return;
  set &= 1;
  RpgUnitModelPart& body = ruaBody(u, set);
  if ((body.flags & kRpgPartUsed) == 0) {
    rpgUnitLoadModel(u, set, set == 0 ? dbCharaGetModelId(r) : dbCharaGetTransModelId(r),
                     set == 0 ? dbCharaGetTextureId(r) : dbCharaGetTransTextureId(r), loadFlags, priority);
    return;
  }
  const int32_t model = set == 0 ? dbCharaGetModelId(r) : dbCharaGetTransModelId(r);
  const int32_t texture = set == 0 ? dbCharaGetTextureId(r) : dbCharaGetTransTextureId(r);
  if (model == body.modelId) {
    if (texture != body.variant) {
      body.variant = texture;
      // If the body is still loading, the new variant is enough: its completion loads the textures
      // with whatever variant is stored by then.
      if (body.model != nullptr) ruaLoadPartTextures(u, 5 * set, priority);
      rpgUnitReleaseFace(u, set);
      rpgUnitLoadFace(u, set, model, texture, priority);
    }
    bool again = false;
    if (set == 0) {
      // The call stands before the ||, so each part is loaded even after one has asked for an
      // attach. The other way round the first true would skip the rest.
      for (int32_t p = 1; p <= 4; ++p) again = rpgUnitLoadPart(u, p, priority) || again;
      rpgUnitLoadSoundBank(u, 2, 0, priority);
    } else {
      for (int32_t p = 6; p <= 18; ++p) again = rpgUnitLoadPart(u, p, priority) || again;
    }
    rpgUnitLoadSoundBank(u, set, model, priority);
    // Makes the next attach step hang the changed equipment on the body.
    if (again) body.flags &= ~kRpgPartAttached;
    // A body still loading asks for its motions in its completion, with the flags of its own
    // request.
    if ((body.flags & kRpgPartLoading) == 0) rpgUnitLoadMotionsByFlags(u, set, loadFlags, priority);
    return;
  }
  // Another model: its body (with the motions bound to it), face and sound bank go; the equipment
  // stays and is attached to the new body. Character 6's form also drops its form parts; any other
  // alternate set lets the normal body go as well, and both motion banks.
  rpgUnitReleasePart(u, 5 * set);
  rpgUnitReleaseFace(u, set);
  rpgUnitReleaseSoundBank(u, set);
  if (set == 1 && u->charId == 6) {
    for (int32_t p : {6, 7, 19, 20}) rpgUnitReleasePart(u, p);
    ruaReleaseMotionBank(u, 1);
  } else if (set == 1) {
    rpgUnitReleasePart(u, 0);
    ruaReleaseMotionBank(u, 0);
    ruaReleaseMotionBank(u, 1);
  }
  // The release above cleared the used flag, so this starts a fresh load and does not return to
  // the refresh.
  rpgUnitLoadModel(u, set, model, texture, loadFlags, priority);
}

bool rpgUnitCopyModel(RpgUnit* u, RpgUnit* source, int32_t set, int32_t loadFlags) {
  // Returns true only when the copy was made now. False covers both waiting for the source and
  // falling back to the file.
  if (u == nullptr || source == nullptr) return false;
  set &= 1;
  RpgUnitModelPart& body = ruaBody(u, set);
  RpgUnitModelPart& from = ruaBody(source, set);
  if (rpgUnitIsLoading(source) || from.model == nullptr) {
    // Remembers what was asked for. rpgUnitIsLoading follows cloneSource, and once the source is
    // done rpgUnitAttachEquipment calls this function again with the stored set and flags.
    u->cloneSource = source;
    u->cloneSet = set;
    u->cloneFlags = loadFlags;
    u->loadState = kRpgUnitHasSet | kRpgUnitSetLoading;
    // Marked as used although no request exists, so that the set is counted and not loaded a
    // second time.
    body.flags = kRpgPartUsed | kRpgPartLoading;
    body.modelId = from.modelId;
    body.variant = from.variant;
    // A source that failed for good is not waited for: load from file instead.
    if ((from.flags & kRpgPartUsed) == 0 && from.model == nullptr && !rpgUnitIsLoading(source)) {
      u->cloneSource = nullptr;
      body.flags = 0;
      // The load is wanted for its effect only; the answer stays false because no copy was made.
      return rpgUnitLoadModel(u, set, from.modelId, from.variant, loadFlags, 3) && false;
    }
    return false;
  }
  const RpgServices& s = rpgServices();
  body.model = s.clone(from.model);
  body.modelId = from.modelId;
  body.variant = from.variant;
  body.flags = kRpgPartUsed;
  // Every unit gives back its own textures on release, so the copy needs a reference of its own to
  // each.
  for (int32_t i = 0; i < kRpgUnitTextureMax; ++i)
    body.textures[i] = from.textures[i] != nullptr ? s.addRef(from.textures[i]) : nullptr;
  body.textureCount = from.textureCount;
  u->face[set].faceTextureIndex = source->face[set].faceTextureIndex;
  ruaReadAdjust(body);
  // Motions, face, equipment and sound are not shared through the clone; each unit loads its own.
  rpgUnitLoadMotionsByFlags(u, set, loadFlags, 3);
  rpgUnitLoadFace(u, set, body.modelId, body.variant, 3);
  if (set == 0) {
    for (int32_t p = 1; p <= 4; ++p) rpgUnitLoadPart(u, p, 3);
    rpgUnitLoadSoundBank(u, 2, 0, 3);
  } else {
    for (int32_t p = 6; p <= 18; ++p) rpgUnitLoadPart(u, p, 3);
  }
  rpgUnitLoadSoundBank(u, set, body.modelId, 3);
  // Ends the wait: from here the unit is judged by its own parts, and it can serve as a source
  // itself.
  u->cloneSource = nullptr;
  u->cloneSet = 0;
  u->cloneFlags = 0;
  if (set == 0) s.setBodyFx(body.model, &u->bodyFx);
  ruaSetCullRadius(body);
  body.flags &= ~kRpgPartLoading;
  u->loadingSet = static_cast<uint32_t>(set);
  return true;
}

void rpgUnitLoadNormalModel(RpgUnit* u, int32_t loadFlags, int32_t priority) {
  stChara* r = rpgUnitGetRecord(u);
  // Only a unit whose wanted set is the alternate one has anything to do here.
  if (u == nullptr || r == nullptr || (u->kind != kRpgUnitParty && u->kind != kRpgUnitEnemy) || u->loadingSet == 0)
    return;
  rpgWorldApplyModelBudget();
  rpgUnitLoadModel(u, 0, dbCharaGetModelId(r), dbCharaGetTextureId(r), loadFlags, priority);
}

void rpgUnitLoadAlternateModel(RpgUnit* u, int32_t priority) {
  stChara* r = rpgUnitGetRecord(u);
  if (u == nullptr || r == nullptr || u->kind != kRpgUnitParty || u->loadingSet == 1) return;
  // A special form is named by the link value its form command set.
  const bool linkedForm = dbCharaHasSpecialForm(r) && dbCharaGetLinkValue(r) != 0;
  // Any one of the three is enough to allow the form.
  if (!dbCharaCanTransform(r) && !dbCharaCanTransformAny(r) && !linkedForm) return;
  rpgWorldApplyModelBudget();
  // Only the basic motion group is requested for this set; field motions have to be asked for
  // separately.
  rpgUnitLoadModel(u, 1, dbCharaGetTransModelId(r), dbCharaGetTransTextureId(r), kRpgLoadBasicMotions, priority);
}

// ---- Equipment ----

bool rpgUnitLoadPart(RpgUnit* u, int32_t part, int32_t priority) {
  if (u == nullptr || part <= 0 || part >= kRpgUnitPartCount || part == 5) return false;
  const RuaPartDef& d = kRuaParts[part];
  RpgUnitModelPart& body = ruaBody(u, d.set);
  // The nodes cannot be checked without a body. Nothing is lost, since the body's completion asks
  // for the parts again.
  if (body.model == nullptr) return false;
  const RpgServices& s = rpgServices();
  int32_t model = 0;
  int32_t texture = 0;
  float pos[3];
  float axis[3];
  if (!s.nodeLocal(body.model, d.node, pos, axis) || !ruaPartItem(u, part, &model, &texture)) return true;
  int32_t volume = 0;
  char path[kRuaPathMax];
  RpgUnitModelPart& p = u->parts[part];
  // A part whose new model has no file is taken off, so that the old item does not stay visible.
  if (!ruaPartModelPath(part, model, &volume, path) || s.fileSize(volume, path) == 0) {
    if ((p.flags & kRpgPartUsed) != 0) rpgUnitReleasePart(u, part);
    return false;
  }
  if ((p.flags & kRpgPartUsed) != 0) {
    // Three cases: same model and texture needs nothing, another texture swaps textures only, and
    // another model releases the part and loads it anew.
    if (p.modelId == model) {
      if (p.variant == texture) return false;
      p.variant = texture;
      // When the part's own model is still loading, its completion picks up the variant stored
      // above.
      if (p.model != nullptr) ruaLoadPartTextures(u, part, priority);
      return true;
    }
    rpgUnitReleasePart(u, part);
  }
  p.modelId = model;
  p.variant = texture;
  p.flags = kRpgPartUsed | kRpgPartLoading;
  p.adjustScale = 1.0f;
  const int32_t params[4] = {part, 0, 0, 0};
  if (!ruaRequest(&p.request, &p.fileBuffer, volume, path, rpgUnitPartLoaded, params, u, priority)) {
    // Cleared so that the loading test does not wait for this part.
    p.flags = 0;
    return false;
  }
  return true;
}

int32_t rpgUnitPartLoaded(void* data, FileLoadRequest* request) {
  const RpgServices& s = rpgServices();
  auto* u = reinterpret_cast<RpgUnit*>(s.user(request, 0));
  void* buffer = reinterpret_cast<void*>(s.user(request, 1));
  const int32_t part = s.param(request, 0);
  // The part number is checked before it is used as an index, and the buffer last, to drop a
  // request that was replaced.
  if (!rpgUnitIsLive(u) || part <= 0 || part >= kRpgUnitPartCount || part == 5 || u->parts[part].fileBuffer != buffer) {
    ruaFree(buffer);
    return 1;
  }
  RpgUnitModelPart& p = u->parts[part];
  p.request = nullptr;
  if (data != nullptr)
    p.model = s.create(data, static_cast<size_t>(s.loadedSize(request)), kRpgUnitPartMotionSlots, kRpgUnitAttachSlots,
                       false, 0);
  if (p.model == nullptr) {
    // Dropped so the body attaches without it instead of waiting for ever.
    QV_LOG_WARN("rpg unit %d: equipment part %d (model %d) did not load", u->poolIndex, part, p.modelId);
    ruaFree(buffer);
    p.fileBuffer = nullptr;
    p.flags = 0;
    return 1;
  }
  ruaLoadPartTextures(u, part, 3);
  if (kRuaParts[part].kind == RuaPartKind::Weapon) {
    // Parts 1 and 6 are the right hands of the two sets, 2 and 7 the left ones.
    const char* bank = part == 1 || part == 6 ? "R_Motion" : "L_Motion";
    int32_t volume = 0;
    char path[kRuaPathMax];
    const int32_t params[4] = {part, 0, 0, 0};
    if (pathModelWeaponCl3(static_cast<uint32_t>(p.modelId), bank, &volume, path, kRuaPathMax) &&
        s.fileSize(volume, path) > 0) {
      // Set before the request so that rpgUnitIsLoading waits for the motions too, and taken back
      // if the request cannot be made.
      p.attachMotionFlags = 0x2;
      if (!ruaRequest(&p.attachRequest, &p.attachBuffer, volume, path, rpgUnitAttachMotionLoaded, params, u, 3))
        p.attachMotionFlags = 0;
    }
  }
  ruaSetCullRadius(p);
  p.flags &= ~kRpgPartLoading;
  return 1;
}

int32_t rpgUnitAttachMotionLoaded(void* data, FileLoadRequest* request) {
  const RpgServices& s = rpgServices();
  auto* u = reinterpret_cast<RpgUnit*>(s.user(request, 0));
  void* buffer = reinterpret_cast<void*>(s.user(request, 1));
  const int32_t part = s.param(request, 0);
  if (rpgUnitIsLive(u) && part > 0 && part < kRpgUnitPartCount && u->parts[part].attachBuffer == buffer) {
    RpgUnitModelPart& p = u->parts[part];
    p.attachRequest = nullptr;
    // The slot lets go first, because the buffer is freed below whether it was accepted or not:
    // rpgFillAttachMotions has copied what it needs. On failure the cleared flags make the attach
    // and play steps pass over this part's motions.
    p.attachBuffer = nullptr;
    if (data == nullptr ||
        !rpgFillAttachMotions(&p, static_cast<const uint8_t*>(data), static_cast<size_t>(s.loadedSize(request))))
      p.attachMotionFlags = 0;
  }
  ruaFree(buffer);
  return 1;
}

void rpgUnitReleasePart(RpgUnit* u, int32_t part) {
  // Bodies are allowed here, unlike in rpgUnitLoadPart.
  if (u == nullptr || part < 0 || part >= kRpgUnitPartCount) return;
  const RpgServices& s = rpgServices();
  RpgUnitModelPart& p = u->parts[part];
  if (p.request != nullptr) {
    FileLoadRequest* r = p.request;
    // Cleared before the cancel, like the motion slots, so that the completion sees a mismatch.
    p.fileBuffer = nullptr;  // its completion frees it
    p.request = nullptr;
    s.cancel(r);
  }
  p.request = nullptr;
  ruaDropTextures(p.textures, &p.textureCount);
  if (part == 0 || part == 5) {
    // Has to come before the model is released, because unbinding a motion needs the model.
    ruaReleaseMotionBank(u, part == 0 ? 0 : 1);
  } else {
    ruaReleaseAttachMotions(p);
  }
  if (p.model != nullptr) {
    // The effect block lies inside the unit, and a model shared with a copy can outlive this unit,
    // so the pointer is taken away first.
    s.setBodyFx(p.model, nullptr);
    s.detachAll(p.model);
    void* file = s.release(p.model);
    // A shared model's file goes with its last user; the first loader owns the buffer.
    if (file != nullptr && file != p.fileBuffer) ruaFree(file);
    // Null means that another user still needs the file: it is forgotten here, not freed. When the
    // file comes back as this part's own buffer, the free below handles it once.
    if (file == nullptr) p.fileBuffer = nullptr;
  }
  ruaFree(p.fileBuffer);
  p = RpgUnitModelPart{};
  // The reset leaves 0, which would scale the unit to nothing.
  p.adjustScale = 1.0f;
}

void rpgUnitReleaseSet(RpgUnit* u, int32_t set) {
  if (u == nullptr) return;
  set &= 1;
  stChara* r = rpgUnitGetRecord(u);
  if (set == 0) {
    // Equipment goes before the body it hangs on.
    for (int32_t p = 4; p >= 0; --p) rpgUnitReleasePart(u, p);
    rpgUnitReleaseSoundBank(u, 2);
  } else {
    const bool special = r != nullptr && dbCharaHasSpecialForm(r);
    for (int32_t p = 20; p >= 6; --p) {
      // In a special form only weapons and accessories belong to the set; parts 8 to 18 are left
      // as they are.
      if (!special || p == 6 || p == 7 || p == 19 || p == 20) rpgUnitReleasePart(u, p);
    }
    rpgUnitReleasePart(u, 5);
  }
  // The body's release has already emptied this bank. A second pass does no harm, as an empty slot
  // has nothing to unbind or free.
  ruaReleaseMotionBank(u, set);
  rpgUnitReleaseFace(u, set);
  rpgUnitReleaseSoundBank(u, set);
}

bool rpgUnitReleaseInactiveSet(RpgUnit* u) {
  // Refused while a change of set is under way, because the other set is then the one being
  // loaded.
  if (u == nullptr || u->currentSet != u->loadingSet) return false;
  const int32_t other = static_cast<int32_t>(u->currentSet & 1u) ^ 1;
  if ((ruaBody(u, other).flags & kRpgPartUsed) == 0 && ruaBody(u, other).model == nullptr) return false;
  rpgUnitReleaseSet(u, other);
  return true;
}

// ---- Attach step ----

bool rpgUnitAttachEquipment(RpgUnit* u) {
  if (u == nullptr) return false;
  // Asked again and again until it gives true: false means that the set is not ready yet, or that
  // there is nothing to show.
  if (rpgUnitIsLoading(u)) return false;
  if (u->cloneSource != nullptr) {
    // A finished copy still has its own motions and face to load and its body to attach: the owner
    // comes back for the attach instead of taking the bare copy as complete.
    rpgUnitCopyModel(u, u->cloneSource, u->cloneSet, u->cloneFlags);
    return false;
  }
  const RpgServices& s = rpgServices();
  const int32_t set = static_cast<int32_t>(u->loadingSet & 1u);
  RpgUnitModelPart& body = ruaBody(u, set);
  // Loading has ended without a body, so it failed. The answer then tells whether the unit still
  // has a set to go on with.
  if (body.model == nullptr) {
    u->loadState &= ~kRpgUnitSetLoading;
    return (u->loadState & kRpgUnitHasSet) != 0;
  }
  RpgUnitFace& face = u->face[set];
  // Skipped for a set already put together, so switching back to one still in memory runs only the
  // part below.
  if ((body.flags & kRpgPartAttached) == 0) {
    if (!s.bounds(body.model, body.boundsMin, body.boundsMax)) {
      // Stands in for missing bounds with a box from 0 to 1, which gives a radius of 0.5 and a
      // height of 1 before adjustScale, not zero sizes.
      for (int32_t i = 0; i < 3; ++i) {
        body.boundsMin[i] = 0.0f;
        body.boundsMax[i] = 1.0f;
      }
    }
    const bool hasFace = face.faceAnime != nullptr;
    for (uint32_t i = 0; i < body.textureCount && i < kRpgUnitTextureMax; ++i) {
      // This slot is drawn by the face animation, and a plain texture would cover it.
      if (hasFace && static_cast<int32_t>(i) == face.faceTextureIndex) continue;
      if (body.textures[i] != nullptr) s.setTexture(body.model, static_cast<int32_t>(i), body.textures[i]);
    }
    if (hasFace) face.faceModel = body.model;
    if (u->kind != kRpgUnitModelOnly) {
      s.startDraw(body.model, true);
      if (u->kind == kRpgUnitEnemy) s.setKindFlag(body.model, 1);
      // The face is set once per model; a second attach of the same body keeps the one it has.
      if (hasFace && s.getFace(body.model) == nullptr) {
        s.setFace(body.model, face.faceAnime, face.faceTextureIndex);
        for (uint32_t i = 0; i < face.textureCount && i < kRpgUnitTextureMax; ++i)
          s.faceSetTexture(face.faceAnime, static_cast<int32_t>(i), face.textures[i]);
        s.setFacePattern(body.model, 0);
      }
    } else {
      s.startDraw(body.model, false);
    }
    s.setShadow(body.model, true);
    s.setShadowPower(body.model, 0.0f);
    stChara* r = rpgUnitGetRecord(u);
    const bool special = r != nullptr && dbCharaHasSpecialForm(r);
    for (int32_t p = 1; p < kRpgUnitPartCount; ++p) {
      RpgUnitModelPart& part = u->parts[p];
      // Parts of the other set are passed over, since both sets can be in memory together.
      if (p == 5 || kRuaParts[p].set != set || (part.flags & kRpgPartUsed) == 0 || part.model == nullptr) continue;
      for (uint32_t i = 0; i < part.textureCount && i < kRpgUnitTextureMax; ++i) {
        if (part.textures[i] != nullptr) s.setTexture(part.model, static_cast<int32_t>(i), part.textures[i]);
      }
      if ((part.attachMotionFlags & 0x1u) != 0) {
        for (uint32_t i = 0; i < part.attachMotionCount; ++i) {
          const RpgAttachMotion& a = part.attachMotions[i];
          // Numbered from 1, because an attachMotionIndex of 0 means that no motion is chosen.
          s.bindMotion(part.model, static_cast<int32_t>(i) + 1, a.motion, a.motionSize, a.scope, a.scopeSize);
        }
        part.attachMotionIndex = part.attachMotionCount > 0 ? 1 : 0;
      }
    }
    // Takes everything off before hanging the parts on again, so a repeated attach does not add a
    // part twice or keep an old one.
    s.detachAll(body.model);
    char code[16] = {};
    // Only the alternate set passes the character code to attach; the normal set passes null.
    if (set == 1) dbFormatCharaCode(static_cast<uint32_t>(body.modelId), code, sizeof code);
    auto attachPart = [&](int32_t p) {
      RpgUnitModelPart& part = u->parts[p];
      if ((part.flags & kRpgPartUsed) == 0 || part.model == nullptr) return;
      s.attach(body.model, kRuaParts[p].node, part.model, set == 1 && code[0] != '\0' ? code : nullptr);
      s.setShadowPower(part.model, 0.0f);
      part.flags |= kRpgPartAttached;
    };
    if (set == 0) {
      for (int32_t p = 1; p <= 4; ++p) attachPart(p);
    } else {
      attachPart(6);
      attachPart(7);
      // The same split as when the parts were requested in rpgUnitBodyLoaded.
      if (special) {
        attachPart(19);
        attachPart(20);
      } else {
        for (int32_t p = 8; p <= 18; ++p) attachPart(p);
      }
    }
    body.flags |= kRpgPartAttached;
  }
  if (u->kind != kRpgUnitModelOnly) {
    // Must come before currentSet changes, as this is the last moment at which the old body can be
    // found through it.
    s.setVisible(ruaBody(u, static_cast<int32_t>(u->currentSet & 1u)).model, false);
    u->currentSet = u->loadingSet;
    stChara* r = rpgUnitGetRecord(u);
    if (r != nullptr) {
      if (set == 1 && dbCharaGetAbility(r, 92) != 0) dbCharaClearHarmfulStatus(r);
      if (!dbCharaHasSpecialForm(r)) {
        // Keeps the record in step with the shown set; rpgUnitInit reads this state to choose the
        // set for a new unit.
        dbCharaSetTransformed(r, set == 1);
      } else if (set == 1) {
        // A special form is a battle transformation of the record itself, undone with its normal set.
        rpgUnitBackupForBattle(u);
      } else {
        rpgUnitRestoreAfterBattle(u);
      }
    }
    // Weapons start out hidden after each change of set, until rpgUnitSetWeaponsVisible turns them
    // on.
    s.setAttachFlags(body.model, "R_weapon", kIsmAttachHidden, true);
    s.setAttachFlags(body.model, "L_weapon", kIsmAttachHidden, true);
    // Scale and colour start afresh with the new body, while position and rotation carry over from
    // the old one.
    u->requestedScale[0] = u->requestedScale[1] = u->requestedScale[2] = 1.0f;
    u->scale[0] = u->scale[1] = u->scale[2] = body.adjustScale;
    u->colour[0] = u->colour[1] = u->colour[2] = u->colour[3] = 1.0f;
    // Comes after currentSet has changed, because the transform goes to the body that is shown.
    rpgUnitApplyTransform(u);
  }
  u->loadState &= ~kRpgUnitSetLoading;
  return true;
}

// ---- Motions ----

bool rpgUnitLoadMotion(RpgUnit* u, int32_t motionId, int32_t set, int32_t priority) {
  if (u == nullptr || motionId < 0 || motionId >= kRpgUnitMotionCount) return false;
  set = set == 2 ? static_cast<int32_t>(u->currentSet & 1u) : set & 1;
  const int32_t fileNo = dbGetMotionFileNo(motionId);
  RpgUnitModelPart& body = ruaBody(u, set);
  // Needs the body both for the model id in the path and for the binding later, so a call made
  // before the body has loaded does nothing.
  if (fileNo == 0 || body.model == nullptr || u->motions[set] == nullptr) return false;
  RpgUnitMotionSlot& m = u->motions[set][motionId];
  // Already requested or bound counts as success, which lets the overlapping motion groups be
  // asked for together.
  if ((m.state & (kRpgMotionRequested | kRpgMotionLoading | kRpgMotionBound)) != 0) return true;
  int32_t volume = 0;
  char path[kRuaPathMax];
  if (!pathModelCharaMotionCl3(static_cast<uint32_t>(body.modelId), static_cast<uint32_t>(fileNo), &volume, path,
                               kRuaPathMax))
    return false;
  const int32_t params[4] = {motionId, set, 0, 0};
  bool absent = false;
  // When the request fails the state stays 0, so it can be tried again, but the function still
  // returns true. Use rpgUnitIsMotionReady to learn whether a motion can be played.
  if (ruaRequest(&m.request, &m.buffer, volume, path, rpgUnitMotionLoaded, params, u, priority, &absent)) {
    m.state = kRpgMotionRequested | kRpgMotionLoading;
  }
  return true;
}

int32_t rpgUnitMotionLoaded(void* data, FileLoadRequest* request) {
  const RpgServices& s = rpgServices();
  auto* u = reinterpret_cast<RpgUnit*>(s.user(request, 0));
  void* buffer = reinterpret_cast<void*>(s.user(request, 1));
  const int32_t id = s.param(request, 0);
  const int32_t set = s.param(request, 1) & 1;
  if (!rpgUnitIsLive(u) || id < 0 || id >= kRpgUnitMotionCount || u->motions[set] == nullptr ||
      u->motions[set][id].buffer != buffer) {
    ruaFree(buffer);
    return 1;
  }
  RpgUnitMotionSlot& m = u->motions[set][id];
  m.request = nullptr;
  m.buffer = nullptr;
  // Reset before the data is looked at, so a bad file leaves the slot neither loading nor bound.
  m.state = 0;
  if (data != nullptr &&
      rpgSplitMotionFile(static_cast<const uint8_t*>(data), static_cast<size_t>(s.loadedSize(request)), &m.motionData,
                         &m.motionSize, &m.scopeData, &m.scopeSize)) {
    // A refused bind may still hold the scope: the blocks stay with the slot until it is released.
    if (s.bindMotion(ruaBody(u, set).model, id, m.motionData, m.motionSize, m.scopeData, m.scopeSize))
      m.state = kRpgMotionBound;
  } else if (data != nullptr) {
    QV_LOG_WARN("rpg unit %d: motion %d is not a motion container with its scope", u->poolIndex, id);
  }
  // The motion and scope were copied out, so the container is no longer needed.
  ruaFree(buffer);
  return 1;
}

void rpgUnitLoadBasicMotions(RpgUnit* u, int32_t set, int32_t priority) {
  if (u == nullptr) return;
  if (u->kind == kRpgUnitParty) {
    for (int32_t id = 11; id <= 15; ++id) rpgUnitLoadMotion(u, id, set, priority);
  }
  // Loaded for every kind of unit; party members get 11 to 15 on top.
  for (int32_t id : {9, 10, 17, 24}) rpgUnitLoadMotion(u, id, set, priority);
}

void rpgUnitLoadAllMotions(RpgUnit* u, int32_t set, int32_t priority) {
  for (int32_t id = 9; id <= 55; ++id) rpgUnitLoadMotion(u, id, set, priority);
}

void rpgUnitLoadMotionsByFlags(RpgUnit* u, int32_t set, int32_t loadFlags, int32_t priority) {
  // The groups can be combined. They overlap (41 to 55 is in the field and the full group), and
  // rpgUnitLoadMotion skips what is already there.
  if ((loadFlags & kRpgLoadFieldMotions) != 0) {
    for (int32_t id = 1; id <= 8; ++id) rpgUnitLoadMotion(u, id, set, priority);
    for (int32_t id = 41; id <= 55; ++id) rpgUnitLoadMotion(u, id, set, priority);
  }
  if ((loadFlags & kRpgLoadBasicMotions) != 0) rpgUnitLoadBasicMotions(u, set, priority);
  if ((loadFlags & kRpgLoadAllMotions) != 0) rpgUnitLoadAllMotions(u, set, priority);
}

bool rpgUnitIsMotionRequested(const RpgUnit* u, int32_t id, int32_t set) {
  if (u == nullptr) return false;
  set = set == 2 ? static_cast<int32_t>(u->currentSet & 1u) : set & 1;
  const RpgUnitMotionSlot* bank = u->motions[set];
  if (bank == nullptr) return false;
  // An id outside the bank, such as -1, asks whether anything in the set is still loading.
  if (id >= 0 && id < kRpgUnitMotionCount) return (bank[id].state & (kRpgMotionRequested | kRpgMotionLoading)) != 0;
  for (int32_t i = 0; i < kRpgUnitMotionCount; ++i) {
    if ((bank[i].state & (kRpgMotionRequested | kRpgMotionLoading)) != 0) return true;
  }
  return false;
}

bool rpgUnitIsMotionReady(const RpgUnit* u, int32_t id, int32_t set) {
  if (u == nullptr || id < 0 || id >= kRpgUnitMotionCount) return false;
  set = set == 2 ? static_cast<int32_t>(u->currentSet & 1u) : set & 1;
  // Ready means bound to the body, not merely loaded: a file whose binding was refused stays not
  // ready.
  return u->motions[set] != nullptr && (u->motions[set][id].state & kRpgMotionBound) != 0;
}

void rpgUnitReleaseMotion(RpgUnit* u, int32_t id, int32_t set) {
  if (u == nullptr || id < 0 || id >= kRpgUnitMotionCount) return;
  set = set == 2 ? static_cast<int32_t>(u->currentSet & 1u) : set & 1;
  ruaReleaseMotionSlot(u, set, id);
}

bool rpgUnitPlayMotion(RpgUnit* u, int32_t id, int32_t mode, float speed, float blend) {
  IsmObject* body = rpgUnitGetModel(u, 2);
  if (body == nullptr) return false;
  const RpgServices& s = rpgServices();
  s.setMotionMode(body, mode);
  s.playMotion(body, id, speed, blend);
  const int32_t set = static_cast<int32_t>(u->currentSet & 1u);
  const int32_t right = set == 0 ? 1 : 6;
  const int32_t left = set == 0 ? 2 : 7;
  float weaponSpeed[kRpgUnitPartCount];
  // Every part starts with the body's speed; only an event below replaces it.
  for (float& w : weaponSpeed) w = speed;
  for (int32_t channel = 0; channel < 2; ++channel) {
    int32_t value = 0;
    float eventSpeed = speed;
    // No event on this channel leaves the weapon with the motion chosen before.
    if (!s.motionEvent(body, channel, &value, &eventSpeed)) continue;
    RpgUnitModelPart& w = u->parts[channel == 1 ? right : left];
    for (uint32_t i = 0; i < w.attachMotionCount; ++i) {
      // The event's value is matched against the keys. With keys 5 and 7, a value of 7 on channel
      // 1 chooses motion 2 of the right weapon, played at the event's speed. If a key occurs
      // twice, the last one counts.
      if (w.attachMotions[i].key == value) {
        w.attachMotionIndex = static_cast<int32_t>(i) + 1;
        weaponSpeed[channel == 1 ? right : left] = eventSpeed;
      }
    }
  }
  for (int32_t p = 1; p < kRpgUnitPartCount; ++p) {
    RpgUnitModelPart& part = u->parts[p];
    // Passes over the bodies, the other set, and parts that have no motions loaded or none chosen.
    if (p == 5 || kRuaParts[p].set != set || (part.attachMotionFlags & 0x1u) == 0 || part.attachMotionIndex <= 0)
      continue;
    s.playMotion(part.model, part.attachMotionIndex, weaponSpeed[p], blend);
  }
  return true;
}

// ---- Release of the whole unit ----

void rpgUnitRelease(RpgUnit* u) {
  if (u == nullptr) return;
  rpgUnitStopVoice(u);
  if (u->kind == kRpgUnitModelOnly) {
    rpgUnitReleasePart(u, 0);
  } else {
    // Counts down so that equipment goes before the body of its set, part 5 after 6 to 20 and part
    // 0 last.
    for (int32_t p = kRpgUnitPartCount - 1; p >= 0; --p) rpgUnitReleasePart(u, p);
  }
  ruaReleaseMotionBank(u, 0);
  ruaReleaseMotionBank(u, 1);
  // The two copies belong to the unit and are freed; the record itself is only forgotten below.
  if (u->recordCopy != nullptr) mlMemory::FreeInterface(u->recordCopy);
  if (u->backupRecord != nullptr) mlMemory::FreeInterface(u->backupRecord);
  u->recordCopy = u->backupRecord = nullptr;
  rpgUnitReleaseFace(u, 0);
  rpgUnitReleaseFace(u, 1);
  for (int32_t b = 0; b < 3; ++b) rpgUnitReleaseSoundBank(u, b);
  u->loadState = 0;
  u->kind = kRpgUnitFree;
  // With charId back at 0, rpgUnitInit accepts the unit again.
  u->charId = 0;
  u->fieldIndex = 0;
  u->fieldData = nullptr;
  u->cloneSource = nullptr;
  u->record = nullptr;
}
