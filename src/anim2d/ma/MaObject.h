#pragma once
// The game-side owner of one MA picture: loads the file through the file manager into a named
// resource block, builds the play work, loads up to ten part textures named by the data, reports when
// all of it is ready, and draws the layers as textured triangles with their blend modes, an object
// colour, position, scale and origin. Event scenes and the gallery embed it in their own records; it
// is not a task. Main thread only.

#include <cstddef>
#include <cstdint>

#include "anim2d/ma/MawPlay.h"

struct Cl3MemberCopy;
struct FileLoadRequest;
struct TextureRecord;

constexpr int32_t kMaObjTextureSlots = 10;
constexpr size_t kMaObjPathMax = 128;

struct MaObject {
  int32_t fileVolume;
  char filePath[kMaObjPathMax];
  FileLoadRequest* request;
  void* loadBuffer;  // the plain buffer a queued load reads into
  int32_t textureVolume;
  char textureDirectory[kMaObjPathMax];
  bool loadTexturesAfter;  // the combined load asks for the textures once the file arrived
  TextureRecord* ownTextures[kMaObjTextureSlots];
  int32_t textureCount;
  uint8_t* data;
  uint32_t dataSize;
  bool ownsData;
  void* workBlock;
  MawPlayWork* work;
  TextureRecord* drawTextures[kMaObjTextureSlots];
  float rect[4];  // min x, min y, max x, max y of the first layer
  float position[3];
  float scale[3];
  float origin[2];
  float color[4];
};

// What the object asks of the texture pool and the resource heap; tests replace it.
struct MaObjHost {
  TextureRecord* (*loadTexture)(int32_t volume, const char* path, int32_t priority);
  void (*releaseTexture)(TextureRecord* texture);
  int32_t (*textureState)(const TextureRecord* texture);  // 2 when drawable
  int32_t (*textureWidth)(const TextureRecord* texture);
  int32_t (*textureHeight)(const TextureRecord* texture);
  void* (*alloc)(size_t bytes, const char* name);  // zero-filled, 16-byte aligned; null on failure
  void (*free)(void* block);
};
// Null restores the texture pool and the resource heap.
void maObjSetHost(const MaObjHost* host);

void maObjInit(MaObject* object);
// Queues the file; false when it is absent, empty or cannot be queued.
bool maObjLoad(MaObject* object, int32_t volume, const char* path, int32_t priority);
bool maObjLoadDefault(MaObject* object, int32_t volume, const char* path);
// Loads the file named in the object and, once it has arrived, every texture from the object's
// texture volume and directory.
bool maObjLoadWithTextures(MaObject* object, int32_t priority);
// What the completion does with the file's bytes: copy them into a named block, build the play
// work, update once and measure. False when the image is refused or memory cannot be had.
bool maObjAcceptFile(MaObject* object, const void* bytes, uint64_t size, const char* name);
// Caller-owned data (it must outlive the object); builds the play work.
bool maObjSetData(MaObject* object, const uint8_t* data, uint32_t size);
bool maObjBuildWork(MaObject* object);
// An MA member of a CL3 container (MaCl3.h): its bytes as caller-owned data, and the textures its
// slots hold (the first ten) as draw textures.
bool maObjSetCl3Copy(MaObject* object, const Cl3MemberCopy* copy);

// Texture i (0 to 9) of the data, as "<directory>/<name with its extension replaced by .tid>".
// Names with "/" or "..", or paths that do not fit, are refused.
bool maObjLoadTexture(MaObject* object, int32_t i, int32_t volume, const char* directory, int32_t priority);
int32_t maObjLoadTextures(MaObject* object, int32_t volume, const char* directory, int32_t priority);
int32_t maObjLoadTexturesDefault(MaObject* object, int32_t volume, const char* directory);

// -1 neither a load nor data, 0 not ready yet, 1 ready.
int32_t maObjGetState(const MaObject* object);
// True once a requested file has come back without a usable play work (missing, short or refused).
bool maObjIsLoadFailed(const MaObject* object);
// The largest width and height among the part textures (0 without any); null outputs are skipped.
void maObjGetMaxTextureSize(const MaObject* object, float* width, float* height);
// Places layer 0 by force point 0: a pull of (a, b) from the middle of the widest part texture, so a
// jump of the picture's anchor or position is taken up by the layer rather than snapping it.
void maObjFitScreen(MaObject* object, float a, float b);
void maObjRelease(MaObject* object);
void maObjFreePlayWork(MaObject* object);
void maObjReleaseTextures(MaObject* object);
bool maObjSetDrawTexture(MaObject* object, int32_t i, TextureRecord* texture);

void maObjSetForceX(MaObject* object, float x);
void maObjSetForceY(MaObject* object, float y);
void maObjSetForce(MaObject* object, float x, float y, float forceX, float forceY, float radius);
void maObjSetMoveForce(MaObject* object, float forceX, float forceY, float radius);
void maObjSetMoveForceFar(MaObject* object, float forceX, float forceY);

// Bounds of the first layer's output vertices (min 9999 and max -9999 when it has none).
void maObjCalcRect(const MaObject* object, float out[4]);
void maObjDraw(const MaObject* object);
// Opaque black bands over the screen outside the picture rectangle (texture pixels).
void maObjDrawMask(const MaObject* object, float x0, float y0, float x1, float y1);
void maObjDrawMaskWhole(const MaObject* object);
