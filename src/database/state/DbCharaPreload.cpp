/*
 * Requests a character's model, texture and motion files ahead of use, and works out the numbers
 * of its voice files. A model request starts a chain: each completion callback prepares the
 * fetched model in place, requests the textures it names and, for a body, requests the models of
 * the equipped items, whose callbacks do the same for their textures. The character pointer
 * travels through the chain as context and the item id as the extra value, so the record must stay
 * valid until the last callback has run. The voice functions combine a base, a category and a
 * variant into one number and probe file sizes to choose among variants or count them.
 */
#include "database/state/DbCharaPreload.h"

#include <cstring>

#include "database/paths/DbPaths.h"
#include "database/state/DbChara.h"
#include "database/tables/DbTables.h"
#include "middleware/fileload/FileLoadManager.h"
#include "model/file/Ism2Access.h"
#include "model/file/Ism2Prepare.h"
#include "model/object/IsmObject.h"
#include "runtime/util/Random.h"

namespace {

constexpr int32_t kPathSize = 128;
constexpr int32_t kVoiceVariants = 9;
constexpr int32_t kMenuVoiceCategory = 78;

// The file layer's fetch-ahead loads nothing and never calls back, so only the first request of a
// chain is ever made through it.
void filePrefetch(int32_t volume, const char* path, int32_t flags, DbPrefetchDoneFn, void* context, int32_t extra) {
  fsoPrefetch(volume, path, flags, nullptr, context, extra);
}

// Never null: it starts with the default and dbCharaSetPrefetch turns null back into it, so
// prefetch calls it without a check.
DbPrefetchFn gPrefetch = filePrefetch;

// The const cast only fits the callback type; recordOf restores the const when the pointer comes
// back.
void prefetch(int32_t volume, const char* path, DbPrefetchDoneFn done, const void* context, int32_t extra) {
  gPrefetch(volume, path, 0, done, const_cast<void*>(context), extra);
}

const stChara* recordOf(const DbPrefetchRequest* request) {
  return request != nullptr ? static_cast<const stChara*>(request->context) : nullptr;
}

// The request carries an item id rather than a pointer, so the item is looked up afresh when the
// file arrives.
const stItem* itemOf(const DbPrefetchRequest* request) {
  return request != nullptr ? dbSearchItemRaw(request->extra) : nullptr;
}

// The fetched file prepared in place; empty when it is not a model the accessors can read.
Ism2Image preparedModel(void* data, size_t size) {
  const Ism2Image image{static_cast<uint8_t*>(data), size};
  // All failures give an empty image, so callers need to test only its data pointer.
  if (data == nullptr) return {};
  // A fetched file's header may claim it is prepared; prepare then only checks it.
  if (!ism2FilePrepare(image)) return {};
  return image;
}

using TexturePath = bool (*)(int32_t model, int32_t set, const char* file, int32_t* archive, char* buffer, int32_t size);

// Requests every texture the model names, on the archive the path builder reports.
void requestTextures(Ism2Image model, int32_t modelId, int32_t set, TexturePath build, bool skipFaces) {
  const int32_t count = static_cast<int32_t>(ism2FileGetTextureCount(model));
  char name[kPathSize];
  char path[kPathSize];
  for (int32_t i = 0; i < count; ++i) {
    // A texture whose name cannot be read is left out without stopping the others.
    if (!ism2FileGetTextureFileName(model, i, name, sizeof name, ".tid")) continue;
    // Face textures come with the face animation, not with the body.
    if (skipFaces && std::strncmp(name, "face_c", 6) == 0) continue;
    // Reset on each pass because the path builder may change it, and one texture's archive must
    // not carry over to the next.
    int32_t archive = kFsoVolumeGame2;
    if (build(modelId, set, name, &archive, path, kPathSize)) prefetch(archive, path, nullptr, nullptr, 0);
  }
}

// This adapter and the three after it give the path builders one common signature, so
// requestTextures can serve every kind of model.
bool charaTexture(int32_t model, int32_t set, const char* file, int32_t* archive, char* buffer, int32_t size) {
  return pathModelCharaTexture(model, static_cast<uint32_t>(set), file, archive, buffer, size);
}
bool weaponTexture(int32_t model, int32_t set, const char* file, int32_t* archive, char* buffer, int32_t size) {
  return pathModelWeaponTexture(static_cast<uint32_t>(model), static_cast<uint32_t>(set), file, archive, buffer, size);
}
bool processorTexture(int32_t model, int32_t set, const char* file, int32_t* archive, char* buffer, int32_t size) {
  return pathModelProcessorTexture(static_cast<uint32_t>(model), static_cast<uint32_t>(set), file, archive, buffer,
                                   size);
}
bool accessoryTexture(int32_t model, int32_t set, const char* file, int32_t* archive, char* buffer, int32_t size) {
  return pathModelAccessoryTexture(static_cast<uint32_t>(model), static_cast<uint32_t>(set), file, archive, buffer,
                                   size);
}

using ModelPath = bool (*)(uint32_t model, const char* name, int32_t* archive, char* buffer, int32_t size);

// Passes the item's id as the extra value, which itemOf needs in the callback. No request is made
// when the path cannot be built.
void requestPart(ModelPath build, int32_t model, const char* name, DbPrefetchDoneFn done, const stChara* context,
                 const stItem* item) {
  char path[kPathSize];
  int32_t archive = kFsoVolumeGame2;
  if (build(static_cast<uint32_t>(model), name, &archive, path, kPathSize))
    prefetch(archive, path, done, context, dbItemGetId(item));
}

int32_t weaponDone(void* data, size_t size, const DbPrefetchRequest* request) {
  const Ism2Image model = preparedModel(data, size);
  if (model.data == nullptr) return 1;
  const stItem* item = itemOf(request);
  int32_t id = dbItemGetModelId(item), set = dbItemGetTextureId(item);
  // A record is present only when the transformed body asked for the weapon; the ids are then
  // those chosen for that character. For the normal body the context is null and the item's own
  // ids stand.
  if (const stChara* c = recordOf(request)) dbCharaGetItemModel(c, item, &id, &set);
  requestTextures(model, id, set, weaponTexture, false);
  return 1;
}

int32_t processorDone(void* data, size_t size, const DbPrefetchRequest* request) {
  const Ism2Image model = preparedModel(data, size);
  if (model.data == nullptr) return 1;
  int32_t id = 0, set = 0;
  // Processor parts are requested only by transModelDone, which passes the character, so the ids
  // always come from the record and item together.
  dbCharaGetItemModel(recordOf(request), itemOf(request), &id, &set);
  requestTextures(model, id, set, processorTexture, false);
  return 1;
}

int32_t accessoryDone(void* data, size_t size, const DbPrefetchRequest* request) {
  const Ism2Image model = preparedModel(data, size);
  if (model.data == nullptr) return 1;
  const stItem* item = itemOf(request);
  // The item's own ids are used although the request also carries the character.
  requestTextures(model, dbItemGetModelId(item), dbItemGetTextureId(item), accessoryTexture, false);
  return 1;
}

const stItem* weaponOf(const stChara* c) {
  const stItem* item = dbCharaGetEquipItem(c, 0);
  // An empty weapon slot falls back to the item found under id 0, so the weapon request is still
  // attempted.
  return item != nullptr ? item : dbSearchItemRaw(0);
}

// Runs once the normal body has arrived. Without a record or a readable model the chain ends here,
// and no equipment is requested.
int32_t normalModelDone(void* data, size_t size, const DbPrefetchRequest* request) {
  const stChara* c = recordOf(request);
  const Ism2Image model = preparedModel(data, size);
  if (c == nullptr || model.data == nullptr) return 1;
  requestTextures(model, dbCharaGetModelId(c), dbCharaGetTextureId(c), charaTexture, true);
  const stItem* weapon = weaponOf(c);
  for (const char* name : {"R_weapon", "L_weapon"})
    requestPart(pathModelWeaponIsm2, dbItemGetModelId(weapon), name, weaponDone, nullptr, weapon);
  if (const stItem* head = dbCharaGetEquipItem(c, 4))
    for (const char* name : {"head", "EQUIP_06"})
      requestPart(pathModelAccessoryIsm2, dbItemGetModelId(head), name, accessoryDone, c, head);
  return 1;
}

int32_t itemModelFor(const stChara* c, const stItem* item) {
  int32_t model = 0;
  dbCharaGetItemModel(c, item, &model, nullptr);
  return model;
}

// The counterpart for the transformed body: item models are resolved through the character, and
// the character goes along as context so that the callbacks resolve the same ids for the textures.
int32_t transModelDone(void* data, size_t size, const DbPrefetchRequest* request) {
  const stChara* c = recordOf(request);
  const Ism2Image model = preparedModel(data, size);
  if (c == nullptr || model.data == nullptr) return 1;
  requestTextures(model, dbCharaGetTransModelId(c), dbCharaGetTransTextureId(c), charaTexture, true);
  const stItem* weapon = weaponOf(c);
  for (const char* name : {"R_weapon", "L_weapon"})
    requestPart(pathModelWeaponIsm2, itemModelFor(c, weapon), name, weaponDone, c, weapon);
  // Names beyond those listed for a slot are null, and the loop below skips them. One item can
  // thus cover up to four model files, as slot 10 does.
  struct Part {
    int32_t slot;
    const char* names[4];
  };
  static const Part kParts[] = {
      {6, {"head"}},
      {8, {"EQUIP_02_R", "EQUIP_02_L"}},
      {9, {"EQUIP_03_R", "EQUIP_03_L"}},
      {7, {"EQUIP_04_R", "EQUIP_04_L"}},
      {10, {"R_foot_01", "L_foot_01", "R_leg_02", "L_leg_02"}},
  };
  for (const Part& part : kParts) {
    const stItem* item = dbCharaGetEquipItem(c, part.slot);
    // Unlike the weapon, an empty part slot has no fallback and requests nothing.
    if (item == nullptr) continue;
    for (const char* name : part.names)
      if (name != nullptr) requestPart(pathModelProcessorIsm2, itemModelFor(c, item), name, processorDone, c, item);
  }
  return 1;
}

// Base 12, category 78 and variant 3 give 120000 + 7800 + 3 = 127803. Category and variant must
// stay below 100, or they spill into the digits of the next field.
int32_t cue(uint32_t base, int32_t category, int32_t variant) {
  // Unsigned arithmetic: a damaged base wraps instead of overflowing.
  return static_cast<int32_t>(base * 10000u + static_cast<uint32_t>(category) * 100u + static_cast<uint32_t>(variant));
}

using VoicePath = bool (*)(uint32_t n, int32_t* archive, char* buffer, int32_t size);

uint64_t voiceSize(VoicePath build, int32_t id) {
  char path[kPathSize];
  int32_t archive = kFsoVolumeSound;
  // UINT64_MAX marks a path that could not be built and keeps it apart from size 0, which callers
  // take as a missing file.
  if (!build(static_cast<uint32_t>(id), &archive, path, kPathSize)) return UINT64_MAX;
  return fsoGetFileSizeInVolume(archive, path);
}

// Returns a random one of the variants found, or 0 when there are none. If variants 1 to 3 have
// files and 4 has size 0, the choice is among the first three.
int32_t pickVoice(uint32_t base, int32_t category, VoicePath build) {
  int32_t candidates[kVoiceVariants];
  int32_t n = 0;
  for (int32_t variant = 1; variant <= kVoiceVariants; ++variant) {
    const int32_t id = cue(base, category, variant);
    const uint64_t size = voiceSize(build, id);
    // Having no path says nothing about later variants, so only this one is passed over.
    if (size == UINT64_MAX) continue;
    // Variants are numbered without gaps; the first missing one ends the list.
    if (size == 0) break;
    candidates[n++] = id;
  }
  return n == 0 ? 0 : candidates[randGetRange(0, n - 1)];
}

// Probes all nine variants instead of stopping at the first missing one, and looks only at the
// files that pathVoiceBattleHca names.
int32_t countVoices(uint32_t base, int32_t category) {
  int32_t n = 0;
  for (int32_t variant = 1; variant <= kVoiceVariants; ++variant) {
    const uint64_t size = voiceSize(pathVoiceBattleHca, cue(base, category, variant));
    if (size != 0 && size != UINT64_MAX) ++n;
  }
  return n;
}

// Each set lies 1000 above the one before: set 2 with voice base 5 gives 2005.
uint32_t setBase(const stChara* c, int32_t set) {
  return static_cast<uint32_t>(set) * 1000u + dbCharaGetVoiceBase(c);
}

}  // namespace

// Install a prefetcher that calls back before preloading a model; without one, only the body file
// is requested. Null restores the default.
void dbCharaSetPrefetch(DbPrefetchFn fn) { gPrefetch = fn != nullptr ? fn : filePrefetch; }

// The argument chooses the body, whatever form the record is in at the moment. The record is
// passed on as context, so it must outlive the callbacks.
void dbCharaPreloadModel(const stChara* c, bool transformed) {
  if (c == nullptr) return;
  char path[kPathSize];
  int32_t archive = kFsoVolumeGame2;
  const int32_t model = transformed ? dbCharaGetTransModelId(c) : dbCharaGetModelId(c);
  if (pathModelCharaIsm2(static_cast<uint32_t>(model), 2, &archive, path, kPathSize))
    prefetch(kFsoVolumeGame2, path, transformed ? transModelDone : normalModelDone, c, 0);
}

// Motion files lead to no further requests, so neither a callback nor a context is given.
void dbCharaPreloadMotion(const stChara* c, int32_t motion, bool transformed) {
  if (c == nullptr) return;
  char path[kPathSize];
  int32_t archive = kFsoVolumeGame2;
  const int32_t model = transformed ? dbCharaGetTransModelId(c) : dbCharaGetModelId(c);
  if (pathModelCharaMotionCl3(static_cast<uint32_t>(model), static_cast<uint32_t>(motion), &archive, path, kPathSize))
    prefetch(kFsoVolumeGame2, path, nullptr, nullptr, 0);
}

// The base follows the character's current form; untransformed, it is the plain voice base. The
// effective id decides the offset, and transformed ids other than 2 to 6 add nothing.
uint32_t dbCharaGetFormVoiceBase(const stChara* c) {
  uint32_t base = dbCharaGetVoiceBase(c);
  if (!dbCharaIsTransformed(c)) return base;
  const int32_t id = dbCharaGetEffectiveId(c);
  if (id >= 2 && id <= 5) base += 1000;
  // Link value 7 adds 700 + 400 = 1100, so each link value has its own block of 100 bases.
  if (id == 6) base += dbCharaGetLinkValue(c) * 100u + 400u;
  return base;
}

int32_t dbCharaGetBattleVoice(const stChara* c, int32_t category, int32_t variant) {
  return cue(dbCharaGetFormVoiceBase(c), category, variant);
}

// Differs from the Hca variant below only in which files are probed; the number returned is built
// in the same way.
int32_t dbCharaPickBattleVoice(const stChara* c, int32_t category) {
  return pickVoice(dbCharaGetFormVoiceBase(c), category, pathVoiceBattleAt9);
}

int32_t dbCharaPickBattleVoiceHca(const stChara* c, int32_t category) {
  return pickVoice(dbCharaGetFormVoiceBase(c), category, pathVoiceBattleHca);
}

// The count covers the same files as dbCharaPickBattleVoiceHca, not those probed by
// dbCharaPickBattleVoice.
int32_t dbCharaCountBattleVoices(const stChara* c, int32_t category) {
  return countVoices(dbCharaGetFormVoiceBase(c), category);
}

// The caller names the set here, so the character's current form plays no part, unlike in
// dbCharaGetBattleVoice.
int32_t dbCharaGetSetVoice(const stChara* c, int32_t set, int32_t category, int32_t variant) {
  return cue(setBase(c, set), category, variant);
}

// The variant comes before the set in this parameter list, the reverse of dbCharaGetSetVoice.
// Variant 2 of set 1 with voice base 3 gives 10037802.
int32_t dbCharaGetMenuVoice(const stChara* c, int32_t variant, int32_t set) {
  return dbCharaGetSetVoice(c, set, kMenuVoiceCategory, variant);
}

// The form serves as the set number and the variant is fixed at 1. A null record or a category
// outside 1..15 gives 0, the same answer the pick functions use for no voice.
int32_t dbCharaGetBattleVoiceId(const stChara* c, int32_t j, int32_t form) {
  return c != nullptr && j >= 1 && j <= 15 ? dbCharaGetSetVoice(c, form, j, 1) : 0;
}

int32_t dbCharaPickSetVoice(const stChara* c, int32_t set, int32_t category) {
  return pickVoice(setBase(c, set), category, pathVoiceBattleAt9);
}

int32_t dbCharaPickSetVoiceHca(const stChara* c, int32_t set, int32_t category) {
  return pickVoice(setBase(c, set), category, pathVoiceBattleHca);
}

// Pairs with dbCharaPickSetVoiceHca, since both probe the same kind of file.
int32_t dbCharaCountSetVoices(const stChara* c, int32_t set, int32_t category) {
  return countVoices(setBase(c, set), category);
}
