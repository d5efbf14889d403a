#pragma once
// The battle's fixed parts under "/BATTLE/PARTS", loaded by a part kind (scripts, work files,
// textures) or an animation kind (sprite-animation banks read into a buffer and handed to a player),
// and the globals by which battle code talks to the effect scripts it starts: the end flag, the camera
// id and three unit lists (who shoots, who is hit, who is present), each a count and an array of the
// actors' script thread ids.

#include <cstddef>
#include <cstdint>

struct FileLoadRequest;
struct RbCharaWork;
class SsaPlayer;
struct Stcm2LoaderSlot;

enum RbPartLoader : int32_t {
  kRbPartNone = 0,
  kRbPartScript = 1,
  kRbPartWork = 2,
  kRbPartTexture = 3,
};

constexpr int32_t kRbPartKindCount = 31;
constexpr int32_t kRbAnimKindCount = 11;

// Which loader a part kind uses; kRbPartNone for an unlisted kind.
RbPartLoader rbPartLoaderOf(int32_t kind);
// The path of part kind `kind` with `value` into `buffer`; false for an unlisted kind or a value out of
// its range. `volume` receives the archive volume.
bool rbPartPath(int32_t kind, int32_t value, int32_t* volume, char* buffer, size_t size);
bool rbAnimPath(int32_t kind, int32_t index, int32_t* volume, char* buffer, size_t size);

// Starts the load: a Stcm2LoaderSlot*, a CwdLoaderSlot* or a TextureRecord* by rbPartLoaderOf; null for
// an unlisted kind, a path that cannot be built or a failed start.
void* rbLoadParts(int32_t kind, int32_t value);
// Reads the animation file into a buffer and hands it to `player` as `bank` when it arrives. False for
// an unlisted kind or index, a missing file or no memory.
bool rbLoadAnim(FileLoadRequest** request, int32_t kind, int32_t bank, SsaPlayer* player, int32_t index);
int32_t rbLoadAnimDone(void* data, FileLoadRequest* request);

// ---- Effect-script globals ----
enum RbFxList : int32_t { kRbFxShoot = 0, kRbFxHit = 1, kRbFxAll = 2 };
// The count and array globals of list 0..2; false when either is missing. `capacity` is the array's
// element count as the script exports it.
bool rbFxUnitList(Stcm2LoaderSlot* script, int32_t list, int32_t** count, int32_t** array, int32_t* capacity);
// The actor's position in the list, appending it when absent; -1 when the globals are missing or the
// array is full.
// The same on a bare list: `count` is bounded by `capacity` whatever it holds.
int32_t rbFxListAdd(int32_t* count, int32_t* array, int32_t capacity, int32_t id);
int32_t rbFxAddUnit(Stcm2LoaderSlot* script, const RbCharaWork* actor, int32_t list);
void rbFxClearList(Stcm2LoaderSlot* script, int32_t list);
void rbFxFillAll(Stcm2LoaderSlot* script);
void rbFxReset(Stcm2LoaderSlot* script);
bool rbFxIsDone(Stcm2LoaderSlot* script);
