// The shared pictures, animations and scripts of the core: which file goes into which slot, the three
// loading stages (run on the main thread once the loader posts them), when they count as in, how the
// textures are bound to the animation players after loading, and their release. A texture that fails
// or a file that is missing leaves its slot empty and is never waited for.

#include <cstdio>

#include "base/Log.h"
#include "database/core/DbCoreBlock.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbCoreServices.h"

namespace {

constexpr int32_t kGameVolume = 1;

// Face picture runs: slot = base + id for ids first..last, in the order the loader asks for them.
struct FaceRun {
  const char* format;
  int32_t base;
  int32_t first;
  int32_t last;
};
// The slot ranges must not overlap, or one picture would overwrite another's pointer. The first
// run fills slots 2..25 and the second 35..58; the slots between them stay null.
constexpr FaceRun kFaceRuns[] = {
    {"/global/face/mini/%03u_00.tid", 1, 1, 24},  {"/global/face/mini/%03u_01.tid", 34, 1, 24},
    {"/global/face/menu/%03u.tid", 67, 1, 24},     {"/global/face/party/%03u.tid", 134, 0, 23},
    {"/global/face/menu/trans/%03u.tid", 100, 1, 24}, {"/global/face/battle/%03u.tid", 166, 1, 32},
    {"/global/face/battle/trans/%03u.tid", 199, 1, 32},
};

struct NamedSlot {
  int32_t slot;
  const char* path;
  int32_t volume;
};
// Slots 0, 1, 233 and 234 are also spelled out in the common stage of dbSharedRunStage, so a
// changed path must be changed there too. Rows from 235 up are loaded straight from this table.
constexpr NamedSlot kNamedSlots[] = {
    {0, "/global/dummy_white.tid", 0},         {1, "/global/dummy_black.tid", 0},
    {233, "/global/FOS01.tid", 0},             {234, "/global/FOS02.tid", 0},
    {235, "/global/parts00.tid", 0},           {236, "/global/parts01.tid", 0},
    {237, "/global/aura_parts00.tid", 0},      {238, "/global/aura_parts01.tid", 0},
    {239, "/global/aura_parts02.tid", 0},      {240, "/global/wave_mask.tid", 0},
    {241, "/global/wave_mask_b.tid", 0},       {242, "/PARTY/party_frame01.tid", kGameVolume},
    {243, "/global/dungeon_particle.tid", 0},  {244, "/global/menu_grid.tid", 0},
    {245, "/window/line.tid", 0},              {246, "/global/menu_title.tid", 0},
    {247, "/global/menu_command.tid", 0},      {248, "/global/menu_icon.tid", 0},
};

struct ScriptFile {
  const char* path;
  int32_t volume;
};
// The row number is the script number that dbGetGlobalScript takes, so reordering rows changes
// what callers get.
constexpr ScriptFile kScripts[kDbGlobalScriptCount] = {
    {"/global/script/EnemyPop/main.CL3", 0},       {"/global/script/EnemyDestroy/main.CL3", 0},
    {"/global/script/EncountOff/main.CL3", 0},     {"/global/script/Object/Save/main.CL3", 0},
    {"/global/script/Object/Location/main.CL3", 0}, {"/BATTLE/PARTS/VS/SGem01/main.CL3", kGameVolume},
    {"/BATTLE/PARTS/VS/SGem02/main.CL3", kGameVolume}, {"/BATTLE/PARTS/VS/SGem03/main.CL3", kGameVolume},
    {"/BATTLE/PARTS/VS/SGem04/main.CL3", kGameVolume}, {"/BATTLE/PARTS/VS/SGem05/main.CL3", kGameVolume},
    {"/BATTLE/PARTS/VS/SGem06/main.CL3", kGameVolume}, {"/BATTLE/PARTS/VS/SGemEffect/main.CL3", kGameVolume},
    {"/BATTLE/PARTS/VS/SFeverEffect/main.CL3", kGameVolume},
};

// The battle-part block, in loading order: a texture of a kind into a word, or an animation part of
// a kind into a request word, fed to the player in `player`'s bank.
struct PartStep {
  // Texture steps leave player and bank at 0, and those zeros mean nothing.
  bool texture;
  int32_t kind;
  int32_t index;
  // Where the result goes in the block: the loaded texture, or the request slot of an animation
  // read.
  int32_t word;
  int32_t player;
  int32_t bank;
};
// The row {false, 5, 2, 7, 9, 2} reads index 2 of kind 5 through request word 7 into bank 2 of the
// player in word 9. Kind 5 is the one kind whose parts share a player. Every player needs a bank-0
// row, because dbSharedCreatePlayers makes it from that row.
constexpr PartStep kPartSteps[] = {
    {true, 21, 0, 4, 0, 0},
    {false, 4, 0, 0, 2, 0}, {false, 4, 1, 1, 3, 0},
    {true, 22, 0, 10, 0, 0},
    {false, 5, 0, 5, 9, 0}, {false, 5, 1, 6, 9, 1}, {false, 5, 2, 7, 9, 2}, {false, 5, 3, 8, 9, 3},
    {true, 23, 0, 15, 0, 0}, {true, 23, 1, 16, 0, 0},
    {false, 6, 0, 11, 13, 0}, {false, 6, 1, 12, 14, 0},
    {true, 24, 0, 21, 0, 0}, {true, 24, 1, 22, 0, 0},
    {false, 7, 0, 17, 19, 0}, {false, 7, 1, 18, 20, 0},
    {true, 25, 0, 27, 0, 0},
    {false, 8, 0, 23, 25, 0}, {false, 8, 1, 24, 26, 0},
    {true, 26, 0, 28, 0, 0}, {true, 26, 1, 29, 0, 0}, {true, 27, 0, 30, 0, 0}, {true, 27, 1, 31, 0, 0},
    {true, 28, 0, 42, 0, 0}, {true, 28, 1, 43, 0, 0},
    {false, 9, 0, 32, 37, 0}, {false, 9, 1, 33, 38, 0}, {false, 9, 2, 34, 39, 0}, {false, 9, 3, 35, 40, 0},
    {false, 9, 4, 36, 41, 0},
    {true, 29, 0, 74, 0, 0},
    {false, 10, 0, 44, 59, 0}, {false, 10, 1, 45, 60, 0}, {false, 10, 2, 46, 61, 0}, {false, 10, 3, 47, 62, 0},
    {false, 10, 4, 48, 63, 0}, {false, 10, 5, 49, 64, 0}, {false, 10, 6, 50, 65, 0}, {false, 10, 7, 51, 66, 0},
    {false, 10, 8, 52, 67, 0}, {false, 10, 9, 53, 68, 0}, {false, 10, 10, 54, 69, 0}, {false, 10, 11, 55, 70, 0},
    {false, 10, 12, 56, 71, 0}, {false, 10, 13, 57, 72, 0}, {false, 10, 14, 58, 73, 0},
};

// Texture word -> player word, each bound as the player's texture record 0.
struct PartBinding {
  int32_t texture;
  int32_t player;
};
// One texture may serve several players: word 43 feeds players 38 to 41, and word 74 feeds the
// fifteen players 59 to 73.
constexpr PartBinding kPartBindings[] = {
    {4, 2},   {4, 3},   {10, 9},  {15, 13}, {16, 14}, {21, 19}, {22, 20}, {27, 25}, {27, 26},
    {42, 37}, {43, 38}, {43, 39}, {43, 40}, {43, 41}, {74, 59}, {74, 60}, {74, 61}, {74, 62},
    {74, 63}, {74, 64}, {74, 65}, {74, 66}, {74, 67}, {74, 68}, {74, 69}, {74, 70}, {74, 71},
    {74, 72}, {74, 73},
};

DbBattlePartKind kindOfWord(int32_t word) {
  for (const PartStep& s : kPartSteps) {
    if (s.word == word) return s.texture ? DbBattlePartKind::Texture : DbBattlePartKind::Request;
    // Texture steps are excluded because their player field is a filler 0. Without that test word
    // 0, a request slot, would match the very first row and be reported as a player.
    if (!s.texture && s.player == word) return DbBattlePartKind::Player;
  }
  // The steps cover words 0..74, so only an index outside the block ends up here.
  return DbBattlePartKind::Request;
}

TextureRecord* loadTexture(int32_t volume, const char* path) { return dbCoreTextures().load(volume, path); }

// Releases a failed texture (the slot reads null afterwards); true while it still loads.
bool stillLoading(TextureRecord*& texture) {
  // An empty slot counts as finished, which keeps missing files from holding up readiness.
  if (texture == nullptr) return false;
  const DbCoreTextures& t = dbCoreTextures();
  // Failure is tested before readiness, because a failed load may never report ready and would be
  // waited for without end.
  if (t.isFailed(texture)) {
    t.release(texture);
    texture = nullptr;
    return false;
  }
  return !t.isReady(texture);
}

void releaseTexture(TextureRecord*& texture) {
  if (texture != nullptr) dbCoreTextures().release(texture);
  // Cleared so that a second release finds nothing to do.
  texture = nullptr;
}

// The completion still comes, at once or later, and frees the read's buffer itself; only the
// reference is dropped here.
void cancelRequest(FileLoadRequest*& request) {
  if (request != nullptr) dbCoreFiles().cancel(request);
  request = nullptr;
}

// A missing hook gives null without setting *failed, so the core can run without animations. A
// create call that returns null does count as a failure. *failed is never reset here, which lets
// one flag collect several calls.
SsaPlayer* makePlayer(int32_t banks, int32_t textures, bool* failed) {
  const DbAnimHooks& h = dbAnimHooks();
  if (h.create == nullptr) {
    dbHookMissing("the sprite-animation players");
    return nullptr;
  }
  SsaPlayer* p = h.create(banks, textures);
  if (p == nullptr) *failed = true;
  return p;
}

void destroyPlayer(SsaPlayer*& player) {
  if (player != nullptr && dbAnimHooks().destroy != nullptr) dbAnimHooks().destroy(player);
  // The pointer is dropped even when no destroy hook is set.
  player = nullptr;
}

void bind(SsaPlayer* player, TextureRecord* texture) {
  const DbAnimHooks& h = dbAnimHooks();
  // Either side may be null after a failed load or a missing hook; the pair is then skipped
  // quietly.
  if (player == nullptr || texture == nullptr) return;
  if (h.setTexture == nullptr) {
    dbHookMissing("the sprite-animation players");
    return;
  }
  const DbCoreTextures& t = dbCoreTextures();
  // Width and height are read at this moment, so the texture must have finished loading before it
  // is bound.
  h.setTexture(player, 0, texture, t.width(texture), t.height(texture));
}

void bindLooping(DbSharedAnim& anim) {
  bind(anim.player, anim.texture);
  // Looping starts even when the texture is missing, since bind just skips a null one.
  if (anim.player != nullptr && dbAnimHooks().startLooping != nullptr) dbAnimHooks().startLooping(anim.player);
}

// Needs the players from dbSharedCreatePlayers, because each animation read is given the player it
// will fill.
void loadBattleParts(DataBaseCore* db) {
  const DbBattlePartHooks& h = dbBattlePartHooks();
  if (h.loadTexture == nullptr || h.loadAnim == nullptr) {
    dbHookMissing("the battle-interface part loaders");
    return;
  }
  DbBattlePartWord* w = db->battleParts.words;
  for (const PartStep& s : kPartSteps) {
    if (s.texture) {
      // A null result leaves the word empty, and dbSharedIsReady passes over it.
      w[s.word].texture = h.loadTexture(s.kind, s.index);
    } else if (w[s.player].player != nullptr) {
      // Skipped without a player, so the request word stays null and nothing waits for it.
      h.loadAnim(&w[s.word].request, s.kind, s.bank, w[s.player].player, s.index);
    }
  }
}

void loadScripts(DataBaseCore* db) {
  const DbScriptHooks& h = dbScriptHooks();
  if (h.load == nullptr) {
    dbHookMissing("the script loader");
    return;
  }
  for (int32_t n = 0; n < kDbGlobalScriptCount; ++n) db->globalScripts[n] = h.load(kScripts[n].volume, kScripts[n].path, 3, 2);
}

}  // namespace

DbBattlePartKind dbBattlePartWordKind(int32_t word) { return kindOfWord(word); }

// Looks in the named slots first, then in the face runs, without touching any loaded texture. The
// volume pointer may be null, and a path longer than the buffer is cut off.
bool dbGlobalTexturePath(int32_t slot, char* buffer, int32_t size, int32_t* volume) {
  if (buffer == nullptr || size <= 0) return false;
  for (const NamedSlot& n : kNamedSlots) {
    if (n.slot != slot) continue;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", n.path);
    if (volume != nullptr) *volume = n.volume;
    return true;
  }
  for (const FaceRun& r : kFaceRuns) {
    // Undoes slot = base + id. Slot 36 gives id 35 in the first run, above its last id of 24, then
    // id 2 in the second, so the path is /global/face/mini/002_01.tid.
    const int32_t id = slot - r.base;
    if (id < r.first || id > r.last) continue;
    std::snprintf(buffer, static_cast<size_t>(size), r.format, static_cast<unsigned>(id));
    if (volume != nullptr) *volume = 0;
    return true;
  }
  return false;
}

// Carries on after a failure and reports it at the end, so the players that could be made are in
// their slots for dbSharedRelease to destroy.
bool dbSharedCreatePlayers(DataBaseCore* db) {
  bool failed = false;
  db->menuCircle.player = makePlayer(4, 2, &failed);
  db->cursor.player = makePlayer(4, 2, &failed);
  for (const PartStep& s : kPartSteps) {
    if (s.texture || s.bank != 0) continue;  // each player once, from its bank-0 part
    // Kind 5 feeds banks 0 to 3 of a single player and so needs four; the other kinds use bank 0
    // alone.
    const int32_t banks = s.kind == 5 ? 4 : 1;
    const int32_t textures = s.kind == 9 ? 2 : 1;
    db->battleParts.words[s.player].player = makePlayer(banks, textures, &failed);
  }
  return !failed;
}

// Works like requestFile in the loader but does not touch db->pending. The outstanding read shows
// only in *slot, which the file service clears on completion and dbSharedIsReady checks. False
// means nothing was queued.
bool dbSsaRequest(DataBaseCore* db, FileLoadRequest** slot, int32_t volume, const char* path, int32_t bank,
                  int32_t which) {
  const DbCoreFiles& files = dbCoreFiles();
  const uint64_t size = files.fileSize(volume, path);
  if (size == 0) return false;
  void* buffer = files.allocBuffer(size, path);
  if (buffer == nullptr) return false;
  // Same layout as pack in the loader, with which in the a field and bank in the b field.
  const intptr_t user[3] = {static_cast<intptr_t>((static_cast<uint32_t>(kDbLoadSsa) << 24) |
                                                  (static_cast<uint32_t>(which) << 12) | static_cast<uint32_t>(bank)),
                            reinterpret_cast<intptr_t>(buffer), static_cast<intptr_t>(db->generation)};
  if (!files.load(slot, volume, path, buffer, size, 2, dbCoreLoadDone, user)) {
    // No completion follows a refused read, so the buffer would have no other owner.
    files.freeBuffer(buffer);
    return false;
  }
  return true;
}

// Starts the loads of one stage and returns without waiting. Running a stage twice would overwrite
// texture pointers that were never released; dbCorePump guards against that.
void dbSharedRunStage(DataBaseCore* db, uint32_t stage) {
  char path[64];
  if (stage == kDbStageFaces) {
    for (const FaceRun& r : kFaceRuns) {
      for (int32_t id = r.first; id <= r.last; ++id) {
        std::snprintf(path, sizeof path, r.format, static_cast<unsigned>(id));
        db->globalTextures[r.base + id] = loadTexture(0, path);
      }
    }
  } else if (stage == kDbStageCommon) {
    db->globalTextures[0] = loadTexture(0, "/global/dummy_white.tid");
    db->globalTextures[1] = loadTexture(0, "/global/dummy_black.tid");
    // The last argument picks the player on completion: 0 here for the menu circle, 1 below for
    // the cursor. The result is ignored, since a missing file leaves the request null and is not
    // waited for.
    dbSsaRequest(db, &db->menuCircle.request, 0, "/global/menu_circle/menu_circle.ssa", 0, 0);
    db->menuCircle.texture = loadTexture(0, "/global/menu_circle/tex00.tid");
    dbSsaRequest(db, &db->cursor.request, 0, "/global/cursor/a00.ssa", 0, 1);
    db->cursor.texture = loadTexture(0, "/global/cursor/t00.tid");
    db->globalTextures[233] = loadTexture(0, "/global/FOS01.tid");
    db->globalTextures[234] = loadTexture(0, "/global/FOS02.tid");
  } else if (stage == kDbStageRest) {
    for (const NamedSlot& n : kNamedSlots)
      if (n.slot >= 235) db->globalTextures[n.slot] = loadTexture(n.volume, n.path);
    loadBattleParts(db);
    loadScripts(db);
  }
}

// Polls every slot and releases failed textures on the way, so it changes the block. Empty slots
// count as finished, so it also returns true before any stage has run; the stages must have been
// run first for the answer to mean anything.
bool dbSharedIsReady(DataBaseCore* db) {
  bool ready = true;
  // Does not stop at the first unfinished texture, so one call clears every failed global texture.
  for (TextureRecord*& t : db->globalTextures)
    if (stillLoading(t)) ready = false;
  for (DbSharedAnim* anim : {&db->menuCircle, &db->cursor}) {
    if (anim->request != nullptr || stillLoading(anim->texture)) ready = false;
  }
  for (int32_t word = 0; word < kDbBattlePartWords; ++word) {
    DbBattlePartWord& w = db->battleParts.words[word];
    // A word uses just one of its members; the unused ones are null and pass the test.
    if (w.request != nullptr || stillLoading(w.texture)) ready = false;
  }
  return ready;
}

// Call it after dbSharedIsReady has returned true: the sizes are read while binding, and failed
// textures have been nulled by then.
void dbSharedBind(DataBaseCore* db) {
  if (dbUiHooks().spriteTableInit != nullptr)
    dbUiHooks().spriteTableInit();
  else
    dbHookMissing("the UI sprite table");
  bindLooping(db->menuCircle);
  bindLooping(db->cursor);
  for (const PartBinding& b : kPartBindings)
    bind(db->battleParts.words[b.player].player, db->battleParts.words[b.texture].texture);
}

void dbSharedAfterReady(DataBaseCore* db) {
  // Word 43 is the texture shared by players 38 to 41. It is null when the load failed.
  TextureRecord* t = db->battleParts.words[43].texture;
  if (t != nullptr) dbCoreTextures().clampWrap(t);
}

// Leaves the global textures alone; dbSharedReleaseTextures drops those. Every pointer is nulled,
// so a second call does nothing.
void dbSharedRelease(DataBaseCore* db) {
  const DbScriptHooks& scripts = dbScriptHooks();
  for (Stcm2LoaderSlot*& s : db->globalScripts) {
    if (s != nullptr && scripts.release != nullptr) scripts.release(s);
    s = nullptr;
  }
  // Requests first: a completion that comes inside the cancel still finds its player.
  for (DbBattlePartWord& w : db->battleParts.words) cancelRequest(w.request);
  cancelRequest(db->menuCircle.request);
  cancelRequest(db->cursor.request);
  // Each texture word has a higher number than the players bound to it, for example 27 after 25
  // and 26. Going up through the words therefore destroys every player before its texture is
  // released; new rows must keep that order.
  for (DbBattlePartWord& w : db->battleParts.words) {
    destroyPlayer(w.player);
    releaseTexture(w.texture);
  }
  for (DbSharedAnim* anim : {&db->menuCircle, &db->cursor}) {
    // Player first here too, as it may still refer to the texture.
    destroyPlayer(anim->player);
    releaseTexture(anim->texture);
  }
}

void dbSharedReleaseTextures(DataBaseCore* db) {
  // Nulls each slot as well, so dbGetGlobalTexture returns null afterwards.
  for (TextureRecord*& t : db->globalTextures) releaseTexture(t);
}

// The caller borrows the texture and must not release it. Before the core is ready the texture may
// still be loading.
TextureRecord* dbGetGlobalTexture(int32_t slot) {
  DataBaseCore* db = dbCore();
  return db != nullptr && slot >= 0 && slot < kDbGlobalTextureCount ? db->globalTextures[slot] : nullptr;
}

UiSpriteSlot* dbGetUiSprite(int32_t slot) {
  DataBaseCore* db = dbCore();
  // Points into the database block itself, so the address is good only while that block exists.
  return db != nullptr && slot >= 0 && slot < kDbUiSpriteCount ? &db->uiSprites[slot] : nullptr;
}

Stcm2LoaderSlot* dbGetGlobalScript(int32_t n) {
  DataBaseCore* db = dbCore();
  return db != nullptr && n >= 0 && n < kDbGlobalScriptCount ? db->globalScripts[n] : nullptr;
}

bool dbCopyCursorPlayer(SsaPlayer* player) {
  DataBaseCore* db = dbCore();
  if (db == nullptr || player == nullptr || db->cursor.player == nullptr) return false;
  if (dbAnimHooks().copy == nullptr) {
    dbHookMissing("the sprite-animation players");
    return false;
  }
  // The cursor's player is only the source; the caller keeps its own player and may animate it
  // separately.
  return dbAnimHooks().copy(player, db->cursor.player);
}

SsaPlayer* dbGetMenuCirclePlayer() {
  DataBaseCore* db = dbCore();
  // Returns the shared player itself, not a copy, so changes made to it show for every user. It is
  // null without a block or when no player could be made.
  return db != nullptr ? db->menuCircle.player : nullptr;
}

DbBattleParts* dbGetBattlePartsBlock() {
  DataBaseCore* db = dbCore();
  // Also a pointer into the block, not to be kept past its release.
  return db != nullptr ? &db->battleParts : nullptr;
}
