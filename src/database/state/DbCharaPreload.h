#pragma once
// Character model preload and voice choice. A preload asks the file layer to fetch ahead what a
// character's model needs: the model of its current form; once that model is there, the textures it
// names and the models of its weapon and worn items; once those are there, their textures. The same
// record decides which battle and menu voice cues the character speaks.

#include <cstddef>
#include <cstdint>

#include "database/tables/DbRecords.h"

// One fetch-ahead request as its completion sees it. `extra` carries an item id.
struct DbPrefetchRequest {
  int32_t volume;
  const char* path;
  void* context;
  int32_t extra;
};
// Called with the fetched file (null when it could not be had); 1 when done with it.
using DbPrefetchDoneFn = int32_t (*)(void* data, size_t size, const DbPrefetchRequest* request);
using DbPrefetchFn = void (*)(int32_t volume, const char* path, int32_t flags, DbPrefetchDoneFn done, void* context,
                              int32_t extra);
// Replaces the fetch-ahead service (null: the file layer's).
void dbCharaSetPrefetch(DbPrefetchFn fn);

void dbCharaPreloadModel(const stChara* c, bool transformed);
void dbCharaPreloadMotion(const stChara* c, int32_t motion, bool transformed);

// The voice base of the form the character is in: transformed characters 2 to 5 speak from base + 1000,
// a transformed character 6 from base + 400 + 100 per link value.
uint32_t dbCharaGetFormVoiceBase(const stChara* c);
// A cue id: base x 10000 + category x 100 + variant.
int32_t dbCharaGetBattleVoice(const stChara* c, int32_t category, int32_t variant);
// A random variant (1..9, up to the first that is missing) that exists as a file; 0 when none does.
int32_t dbCharaPickBattleVoice(const stChara* c, int32_t category);
int32_t dbCharaPickBattleVoiceHca(const stChara* c, int32_t category);
// Variants 1..9 that exist, gaps included.
int32_t dbCharaCountBattleVoices(const stChara* c, int32_t category);
// Voice sets use base set x 1000 + the record's voice base, whatever the form.
int32_t dbCharaGetSetVoice(const stChara* c, int32_t set, int32_t category, int32_t variant);
int32_t dbCharaGetMenuVoice(const stChara* c, int32_t variant, int32_t set);
// The file number of the character's battle voice j (1..15) as the library lists it: the first
// variant of category j in the voice set of the form (1 transformed); 0 outside 1..15.
int32_t dbCharaGetBattleVoiceId(const stChara* c, int32_t j, int32_t form);
int32_t dbCharaPickSetVoice(const stChara* c, int32_t set, int32_t category);
int32_t dbCharaPickSetVoiceHca(const stChara* c, int32_t set, int32_t category);
int32_t dbCharaCountSetVoices(const stChara* c, int32_t set, int32_t category);
