/*
 * Answers file, texture, model, face and sound calls from in-memory tables, so a test decides what
 * each load delivers and when. The constructor installs static functions as the service calls, and
 * they find their data through one global pointer, so a single layer may exist at a time. A load
 * only queues a request; completeNext later copies the registered bytes into the caller's buffer
 * and runs its callback. The bytes of a model or face are a tag plus a key, which create and
 * faceCreate turn back into the registered spec or name list. Models, textures and load records
 * stay owned by the layer after release, so a test can still inspect them.
 */
#include "FakeModelLayer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "graphics/sprite/SpriteParam.h"
#include "middleware/fileload/FileLoadInternal.h"
#include "middleware/fileload/FileLoadManager.h"
#include "middleware/sound/MmCore.h"
#include "model/object/IsmObject.h"

namespace qvtest {

namespace {
// The service calls are plain function pointers without a context argument, so this is how they
// reach the layer. The constructor sets it and the destructor clears it.
FakeModelLayer* g_fakeModelLayer = nullptr;
// Both tags are arrays, so sizeof counts the closing NUL: sizeof kModelTag - 1 is 11, the length
// of the prefix that create strips.
const char kModelTag[] = "fake-model:";
const char kFaceTag[] = "fake-face:";
// Its address serves as a non-null play handle, and its value is not read.
int g_fakeHandleTag = 0;
}  // namespace

struct FakeModelLayerOps {
  // Dereferences without a check, so the functions that use it may run only while a layer exists.
  static FakeModelLayer& L() { return *g_fakeModelLayer; }
  using Req = FakeModelLayer::Request;

  // An unregistered path gives 0, which a caller can't tell from a registered empty file.
  static uint64_t fileSize(int32_t volume, const char* path) {
    auto it = L().files_.find(FakeModelLayer::keyOf(volume, path));
    return it != L().files_.end() ? it->second.size() : 0;
  }
  // Queues the read and hands the record out through the slot. The buffer stays untouched until
  // completeNext, so it must live until the callback has run.
  static bool load(FileLoadRequest** slot, int32_t volume, const char* path, void* buffer, const FileLoadParams* p,
                   int32_t) {
    // Recorded before the refusal test, so requested() and requestsOf() count refused loads too.
    L().requested_.push_back(path);
    if (L().refuse_) return false;
    auto r = std::make_unique<Req>();
    // Brace initialisation follows the member order of Read, so the two must change together. The
    // size field starts as the buffer's capacity and becomes the delivered size in completeNext.
    // Parameters and user words are copied, so p need not outlive the call.
    r->read = {slot, FakeModelLayer::keyOf(volume, path), buffer,
               std::vector<int32_t>(p->params, p->params + 4), std::vector<intptr_t>(p->user, p->user + 4),
               p->capacity, p->callback, false};
    // Each record is a separate allocation held until the layer is destroyed, so the pointer in
    // the slot survives both growth of the vector and delivery.
    L().records_.push_back(std::make_unique<FileLoadRequest>());
    r->record = L().records_.back().get();
    r->record->inUse = true;
    r->record->archive = volume;
    // This path has no volume prefix, and it is the one completeAllBut compares. A path too long
    // for the array is cut and still terminated.
    std::snprintf(r->record->path, sizeof r->record->path, "%s", path);
    r->record->buffer = buffer;
    r->record->capacity = p->capacity;
    std::memcpy(r->record->params, p->params, sizeof r->record->params);
    std::memcpy(r->record->user, p->user, sizeof r->record->user);
    r->record->callback = p->callback;
    *slot = r->record;
    L().reads_.push_back(std::move(r));
    return true;
  }
  // Marks the read but leaves it queued: it still counts in pending(), and its callback still
  // runs, with null data, when its turn comes.
  static void cancel(FileLoadRequest* request) {
    for (auto& r : L().reads_) {
      if (r->record == request) r->read.cancelled = true;
    }
  }
  // This and the next two pass the record to the file loader's own accessors, which is why load
  // fills a real FileLoadRequest beside the Request.
  static int32_t param(const FileLoadRequest* r, int32_t i) { return fsoGetParam(r, i); }
  static intptr_t user(const FileLoadRequest* r, int32_t i) { return fsoGetUserData(r, i); }
  static uint64_t loadedSize(const FileLoadRequest* r) { return fsoGetLoadedSize(r); }

  // Makes a new texture with one reference on each call, even for a path loaded before. It becomes
  // ready when completeAll or completeAllBut finishes. The returned pointer is really a
  // FakeTexture, so it may be read only through texture().
  static TextureRecord* loadTexture(int32_t, const char* path, int32_t) {
    L().textureLoads_.push_back(path);
    L().textures_.push_back(std::make_unique<FakeTexture>());
    L().textures_.back()->path = path;
    return reinterpret_cast<TextureRecord*>(L().textures_.back().get());
  }
  static TextureRecord* addRef(TextureRecord* t) {
    if (t != nullptr) ++FakeModelLayer::texture(t)->refs;
    return t;
  }
  // A texture with no references left stays in the list, so a surplus release still finds it.
  // After one load, the first release takes refs from 1 to 0 and returns true; a second returns
  // false and raises badReleases_ to 1.
  static bool releaseTexture(TextureRecord* t) {
    if (t == nullptr) return false;
    FakeTexture* f = FakeModelLayer::texture(t);
    if (f->refs <= 0) {
      ++L().badReleases_;
      return false;
    }
    --f->refs;
    return true;
  }
  static int32_t textureReady(const TextureRecord* t) {
    if (t == nullptr) return kTexReadyNull;
    return FakeModelLayer::texture(const_cast<TextureRecord*>(t))->ready ? kTexReadyDone : kTexReadyLoading;
  }
  // No texture counts as usable here, whereas textureReady reports null as a state of its own.
  static bool textureUsable(const TextureRecord* t) {
    return t == nullptr || FakeModelLayer::texture(const_cast<TextureRecord*>(t))->ready;
  }
  static int32_t textureRefs(const TextureRecord* t) {
    return t != nullptr ? FakeModelLayer::texture(const_cast<TextureRecord*>(t))->refs : 0;
  }
  // No GPU behind the fakes, so none ever has a GPU texture.
  static GpuTexture* textureGpu(const TextureRecord*, int32_t*, int32_t*) { return nullptr; }
  static const char* textureName(const TextureRecord* t) {
    return t != nullptr ? FakeModelLayer::texture(const_cast<TextureRecord*>(t))->path.c_str() : nullptr;
  }

  // The cast carries null through unchanged, so callers test for null before they dereference.
  // Dropping const here lets const queries such as nodeLocal update their counters.
  static FakeModel* M(const IsmObject* m) { return FakeModelLayer::model(const_cast<IsmObject*>(m)); }
  // Rebuilds the key from the file's text: "fake-model:2:a.bin" gives "2:a.bin", which selects the
  // spec. Data without the tag, a rejected path or an unknown key gives null, and no model is
  // recorded.
  static IsmObject* create(void* data, size_t size, int32_t motions, int32_t attaches, bool, int32_t) {
    const std::string text(static_cast<const char*>(data), size);
    if (text.rfind(kModelTag, 0) != 0) return nullptr;
    const std::string key = text.substr(sizeof kModelTag - 1);
    // Compares what follows the first colon, so a rejected path is refused in whichever volume it
    // lies.
    if (std::find(L().rejected_.begin(), L().rejected_.end(), key.substr(key.find(':') + 1)) != L().rejected_.end())
      return nullptr;
    auto it = L().specs_.find(key);
    if (it == L().specs_.end()) return nullptr;
    auto m = std::make_unique<FakeModel>();
    m->key = key;
    // The spec is copied, so registering the path again later doesn't alter models already made.
    m->spec = it->second;
    m->motionSlots = motions;
    m->attachSlots = attaches;
    L().models_.push_back(std::move(m));
    return reinterpret_cast<IsmObject*>(L().models_.back().get());
  }
  // Takes the source's key, its spec as it stands now and its motion slot count. Bound motions,
  // textures, attachments and the transform start from the FakeModel defaults.
  static IsmObject* clone(IsmObject* source) {
    if (source == nullptr) return nullptr;
    auto m = std::make_unique<FakeModel>();
    m->key = M(source)->key;
    m->spec = M(source)->spec;
    m->motionSlots = M(source)->motionSlots;
    m->source = M(source);
    L().models_.push_back(std::move(m));
    return reinterpret_cast<IsmObject*>(L().models_.back().get());
  }
  // Only marks the model, which models_ goes on owning. Pointers from models() stay valid, and a
  // second release changes nothing.
  static void* release(IsmObject* m) {
    if (m != nullptr) M(m)->released = true;
    return nullptr;
  }
  static int32_t textureCount(const IsmObject* m) {
    return m != nullptr ? static_cast<int32_t>(M(m)->spec.textures.size()) : 0;
  }
  // A name longer than the buffer is cut and terminated. On failure the buffer is left as it was.
  static bool textureFileName(const IsmObject* m, int32_t i, char* buffer, size_t size) {
    if (m == nullptr || i < 0 || i >= textureCount(m)) return false;
    std::snprintf(buffer, size, "%s", M(m)->spec.textures[static_cast<size_t>(i)].c_str());
    return true;
  }
  // Keeps the readiness seen at this moment, because completeAll later makes the texture ready and
  // would hide a bind that came too early. A null texture is recorded as not read.
  static bool setTexture(IsmObject* m, int32_t i, const TextureRecord* t) {
    if (m == nullptr) return false;
    M(m)->textures[i] = t;
    M(m)->textureReadWhenBound[i] = t != nullptr && FakeModelLayer::texture(const_cast<TextureRecord*>(t))->ready;
    return true;
  }
  static bool nodeLocal(const IsmObject* m, const char* name, float pos[3], float axis[3]) {
    if (m == nullptr || name == nullptr) return false;
    // Counted before the lookup, so queries for missing nodes count as well, as do those that
    // arrive through nodeWorld.
    ++M(m)->nodeLookups;
    auto it = M(m)->spec.nodes.find(name);
    if (it == M(m)->spec.nodes.end()) return false;
    for (int32_t k = 0; k < 3; ++k) {
      pos[k] = it->second.position[static_cast<size_t>(k)];
      axis[k] = it->second.axis[static_cast<size_t>(k)];
    }
    return true;
  }
  // Builds an identity matrix with the translation in elements 12 to 14. The model's rotation and
  // scale don't take part: a node at x 2 on a model at x 5 gives out[12] = 7.
  static bool nodeWorld(const IsmObject* m, const char* name, float out[16]) {
    float pos[3];
    float axis[3];
    if (!nodeLocal(m, name, pos, axis)) return false;
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(out, id, sizeof id);
    for (int32_t k = 0; k < 3; ++k) out[12 + k] = pos[k] + M(m)->position[k];
    return true;
  }
  static bool bounds(const IsmObject* m, float mn[3], float mx[3]) {
    if (m == nullptr) return false;
    for (int32_t k = 0; k < 3; ++k) {
      mn[k] = M(m)->spec.min[static_cast<size_t>(k)];
      mx[k] = M(m)->spec.max[static_cast<size_t>(k)];
    }
    return true;
  }
  static bool altBounds(const IsmObject* m, float mn[3], float mx[3]) {
    if (m == nullptr) return false;
    for (int32_t k = 0; k < 3; ++k) {
      mn[k] = M(m)->spec.altMin[static_cast<size_t>(k)];
      mx[k] = M(m)->spec.altMax[static_cast<size_t>(k)];
    }
    return true;
  }
  // A triangle is nine floats of 4 bytes, 36 in all, so two triangles need 72 bytes.
  static int64_t triangleBytes(const IsmObject* m) {
    return m != nullptr ? static_cast<int64_t>(M(m)->spec.triangles.size()) * 36 : 0;
  }
  // The capacity is in bytes, and -1 skips the check. A buffer too small for the whole list gets
  // nothing and the result is 0; otherwise the result is the number of triangles.
  static int32_t readTriangles(const IsmObject* m, float* out, int64_t capacity) {
    if (m == nullptr || out == nullptr || (capacity != -1 && capacity < triangleBytes(m))) return 0;
    int32_t n = 0;
    // The step is in floats, so the second triangle starts at out + 9.
    for (const auto& t : M(m)->spec.triangles) std::memcpy(out + 9 * n++, t.data(), sizeof(float) * 9);
    return n;
  }
  // Three rgba corners are twelve floats, 48 bytes for each triangle.
  static int64_t colourBytes(const IsmObject* m) {
    return m != nullptr ? static_cast<int64_t>(M(m)->spec.colours.size()) * 48 : 0;
  }
  // Same contract as readTriangles: whole list or nothing, capacity in bytes, -1 for no check.
  static int32_t readColours(const IsmObject* m, float* out, int64_t capacity) {
    if (m == nullptr || out == nullptr || (capacity != -1 && capacity < colourBytes(m))) return 0;
    int32_t n = 0;
    for (const auto& c : M(m)->spec.colours) std::memcpy(out + 12 * n++, c.data(), sizeof(float) * 12);
    return n;
  }
  // Adds the pair to m's list alone and doesn't look for an existing one, so attaching twice
  // leaves two entries.
  static bool attach(IsmObject* m, const char* node, IsmObject* partner, const char*) {
    if (m == nullptr) return false;
    M(m)->attached.emplace_back(node, M(partner));
    return true;
  }
  // Empties m's own list only; entries that partners hold for m stay, unlike in detach.
  static bool detachAll(IsmObject* m) {
    if (m == nullptr) return false;
    M(m)->attached.clear();
    return true;
  }
  static bool setAttachFlags(IsmObject* m, const char* node, uint8_t bits, bool on) {
    if (m == nullptr) return false;
    // A node not seen before starts with flags 0. Only the given bits change: clearing 1 from 5
    // leaves 4.
    uint8_t& f = M(m)->attachFlags[node];
    f = on ? static_cast<uint8_t>(f | bits) : static_cast<uint8_t>(f & ~bits);
    return true;
  }
  // Copies both blocks, so a test can compare them after the caller's buffers are gone. The slot
  // must lie in 0 to motionSlots - 1, binding a slot again replaces its motion, and a null scope
  // is stored as an empty block.
  static bool bindMotion(IsmObject* m, int32_t slot, void* motion, size_t ms, void* scope, size_t ss) {
    if (m == nullptr || slot < 0 || slot >= M(m)->motionSlots) return false;
    auto* a = static_cast<uint8_t*>(motion);
    auto* b = static_cast<uint8_t*>(scope);
    M(m)->motions[slot] = {std::vector<uint8_t>(a, a + ms), b != nullptr ? std::vector<uint8_t>(b, b + ss)
                                                                          : std::vector<uint8_t>()};
    return true;
  }
  // True only if the slot held a motion.
  static bool unbindMotion(IsmObject* m, int32_t slot) { return m != nullptr && M(m)->motions.erase(slot) > 0; }
  // Each call advances the clock, and changing the slot doesn't reset it. The slot need not have a
  // motion bound.
  static bool playMotion(IsmObject* m, int32_t slot, float speed, float blend) {
    if (m == nullptr) return false;
    FakeModel* f = M(m);
    f->playing = slot;
    f->lastSpeed = speed;
    f->lastBlend = blend;
    f->frame += f->frameStep;
    // Wraps by one subtraction, which keeps the remainder: frame 28 with step 5 and count 30
    // reaches 33 and becomes 3. To stay below the count, the step must not exceed it.
    if (f->frameCount > 0.0f && f->frame >= f->frameCount) f->frame -= f->frameCount;
    return true;
  }
  static bool motionFrame(const IsmObject* m, float* frame) {
    if (m == nullptr) return false;
    *frame = M(m)->frame;
    return true;
  }
  // A null model reads as ended, while motionFrame reports failure for it.
  static bool motionEnded(const IsmObject* m) { return m == nullptr || M(m)->ended; }
  static int32_t motionKeyCount(const IsmObject* m) { return m != nullptr ? M(m)->keysPassed : 0; }
  // Only key 1 has a frame; other key numbers give 0.
  static int32_t motionKeyFrame(const IsmObject* m, int32_t n) { return m != nullptr && n == 1 ? M(m)->firstKeyFrame : 0; }
  static mmPlayHandle* seUnique(int32_t slot, int32_t cue) {
    // Slot 3 with cue 45 is logged as 3045. The pair can be read back as long as cues stay within
    // 0 to 999.
    L().sharedCues_.push_back(slot * 1000 + cue);
    return reinterpret_cast<mmPlayHandle*>(&g_fakeHandleTag);
  }
  // Channels 0 and 1 index events, and an entry of 0 means no event. The outputs are written only
  // on success, and both channels share one speed.
  static bool motionEvent(const IsmObject* m, int32_t channel, int32_t* value, float* speed) {
    if (m == nullptr || channel < 0 || channel > 1 || M(m)->events[channel] == 0) return false;
    *value = M(m)->events[channel];
    *speed = M(m)->eventSpeed;
    return true;
  }
  // Removes the link from both lists, but the result tells only whether m's own list held the
  // partner.
  static bool detach(IsmObject* m, IsmObject* partner) {
    if (m == nullptr || partner == nullptr) return false;
    auto& a = M(m)->attached;
    const auto before = a.size();
    a.erase(std::remove_if(a.begin(), a.end(), [&](const auto& e) { return e.second == M(partner); }), a.end());
    auto& b = M(partner)->attached;
    b.erase(std::remove_if(b.begin(), b.end(), [&](const auto& e) { return e.second == M(m); }), b.end());
    return a.size() != before;
  }
  static bool motionSwitch(const IsmObject* m, bool* on) {
    if (m == nullptr || M(m)->motionSwitch < 0) return false;
    *on = M(m)->motionSwitch == 1;
    return true;
  }
  // Counts the call and leaves the frame where it was.
  static bool rewindMotion(IsmObject* m, float) {
    if (m == nullptr) return false;
    ++M(m)->rewinds;
    return true;
  }
  static bool setRotOrder(IsmObject* m, uint32_t order) {
    if (m == nullptr) return false;
    M(m)->rotOrder = order;
    return true;
  }
  static bool isDrawing(const IsmObject* m) { return m != nullptr && M(m)->drawing; }
  // Also makes the model visible, which startDraw doesn't do.
  static bool startDrawUnder(IsmObject* m, bool toon, PruvTask* parent) {
    if (m == nullptr) return false;
    M(m)->drawing = true;
    M(m)->visible = true;
    M(m)->toon = toon;
    M(m)->drawParent = parent;
    return true;
  }
  static bool nodeTransform(const IsmObject* m, const char* name, AdvIsmTransform* out) {
    if (out == nullptr) return false;
    // Done before the other checks, so the caller gets an initialised transform even when the
    // model or node is missing.
    advIsmTransformInit(out);
    if (m == nullptr || name == nullptr) return false;
    // Gives the node's base values without adding the model's transform, and doesn't count in
    // nodeLookups.
    auto it = M(m)->spec.nodes.find(name);
    if (it == M(m)->spec.nodes.end()) return false;
    for (size_t k = 0; k < 3; ++k) {
      out->position[k] = it->second.position[k];
      out->rotation[k] = it->second.rotation[k];
      out->scale[k] = it->second.scale[k];
    }
    return true;
  }
  static bool setCullFace(IsmObject* m, bool on) {
    if (m == nullptr) return false;
    M(m)->cullFace = on ? 1 : 0;
    return true;
  }
  static bool setRenderState(IsmObject* m, uint32_t word) {
    if (m == nullptr) return false;
    M(m)->renderState = word;
    return true;
  }
  static bool setMotionMode(IsmObject* m, int32_t mode) {
    if (m == nullptr) return false;
    M(m)->motionMode = mode;
    return true;
  }
  static bool setTransform(IsmObject* m, const AdvIsmTransform* t) {
    if (m == nullptr || t == nullptr) return false;
    // This position is what nodeWorld later adds to a node's own.
    std::memcpy(M(m)->position, t->position, sizeof M(m)->position);
    std::memcpy(M(m)->rotation, t->rotation, sizeof M(m)->rotation);
    std::memcpy(M(m)->scale, t->scale, sizeof M(m)->scale);
    std::memcpy(M(m)->colour, t->color, sizeof M(m)->colour);
    return true;
  }
  static bool setExtraMatrix(IsmObject* m, const Matrix44* matrix) {
    if (m == nullptr) return false;
    // Passing null clears the flag but leaves the old floats, so extraMatrix means something only
    // while extraMatrixSet is true.
    M(m)->extraMatrixSet = matrix != nullptr;
    if (matrix != nullptr) std::memcpy(M(m)->extraMatrix, &matrix->m[0][0], sizeof M(m)->extraMatrix);
    return true;
  }
  static bool setVisible(IsmObject* m, bool on) {
    if (m == nullptr) return false;
    M(m)->visible = on;
    return true;
  }
  static bool startDraw(IsmObject* m, bool) {
    if (m == nullptr) return false;
    M(m)->drawing = true;
    return true;
  }
  static bool setShadow(IsmObject* m, bool on) {
    if (m == nullptr) return false;
    M(m)->shadow = on;
    return true;
  }
  static bool setShadowPower(IsmObject* m, float) { return m != nullptr; }
  static bool setStencilRef(IsmObject* m, uint32_t ref) {
    if (m == nullptr) return false;
    M(m)->stencil = static_cast<int32_t>(ref);
    return true;
  }
  // These four stand in for setters whose value isn't recorded, one for each argument type; they
  // succeed whenever there is a model.
  static bool yes32(IsmObject* m, uint32_t) { return m != nullptr; }
  static bool yes8(IsmObject* m, uint8_t) { return m != nullptr; }
  static bool yesB(IsmObject* m, bool) { return m != nullptr; }
  static bool yesF(IsmObject* m, float) { return m != nullptr; }
  static bool setBodyFx(IsmObject* m, IsmBodyFx*) { return m != nullptr; }
  static bool setFace(IsmObject* m, void* face, int32_t) {
    if (m == nullptr) return false;
    M(m)->face = face;
    return true;
  }
  static void* getFace(const IsmObject* m) { return m != nullptr ? M(m)->face : nullptr; }
  static bool setFacePattern(IsmObject* m, int32_t pattern) {
    if (m == nullptr) return false;
    M(m)->facePattern = pattern;
    return true;
  }

  // Returns the address of the name list inside faces_. Map entries don't move when others are
  // added, so the handle stays valid, and loading the same face twice gives the same handle.
  // faceRelease therefore has nothing to free.
  static void* faceCreate(const void* data, size_t size) {
    const std::string text(static_cast<const char*>(data), size);
    if (text.rfind(kFaceTag, 0) != 0) return nullptr;
    auto it = L().faces_.find(text.substr(sizeof kFaceTag - 1));
    return it != L().faces_.end() ? &it->second : nullptr;
  }
  static void faceRelease(void*) {}
  static int32_t faceTextureCount(const void* face) {
    return face != nullptr ? static_cast<int32_t>(static_cast<const std::vector<std::string>*>(face)->size()) : 0;
  }
  // The text belongs to faces_, so it lasts until the face is registered again or the layer goes.
  static const char* faceTextureName(const void* face, int32_t i) {
    auto* names = static_cast<const std::vector<std::string>*>(face);
    return face != nullptr && i >= 0 && i < faceTextureCount(face) ? (*names)[static_cast<size_t>(i)].c_str()
                                                                  : nullptr;
  }
  static bool faceSetTexture(void* face, int32_t, TextureRecord*) { return face != nullptr; }
  static bool faceSetEye(void* face, float, float) { return face != nullptr; }
  static bool faceSetLip(void* face, int32_t, int32_t) { return face != nullptr; }
  static bool faceSetPart(void* face, int32_t, bool, int32_t) { return face != nullptr; }

  // Succeeds without building a bank. The null acb does no harm to cuePlay, which ignores the
  // record and logs the cue number.
  static bool bankCreate(mmAcbRecord* record, const void*, uint32_t) {
    record->acb = nullptr;
    return true;
  }
  static void bankRelease(mmAcbRecord*) {}
  static mmPlayHandle* cuePlay(mmAcbRecord*, int32_t cue) {
    L().cues_.push_back(cue);
    return reinterpret_cast<mmPlayHandle*>(&g_fakeHandleTag);
  }
  static mmPlayHandle* voicePlay(int32_t, const char*) { return nullptr; }
  // Wired to both handlePlaying and handleReady, so a handle from cuePlay never reports either
  // state.
  static bool handleNo(mmPlayHandle*) { return false; }
  static void handleVoid(mmPlayHandle*) {}
  static void handlePause(mmPlayHandle*, bool) {}
  static void handlePosition(mmPlayHandle*, float, float, float) {}
  static int64_t voiceTime(const mmPlayHandle*) { return 0; }
  static LipSyncData* lipCreate(const char*, size_t) { return nullptr; }
  static void lipDestroy(LipSyncData*) {}
  static int32_t lipValue(const LipSyncData*, int64_t) { return 0; }
};

FakeModelLayer::FakeModelLayer() {
  g_fakeModelLayer = this;
  using O = FakeModelLayerOps;
  RpgServices& s = services_;
  s.fileSize = O::fileSize;
  s.load = O::load;
  s.cancel = O::cancel;
  s.param = O::param;
  s.user = O::user;
  s.loadedSize = O::loadedSize;
  s.loadTexture = O::loadTexture;
  s.addRef = O::addRef;
  s.releaseTexture = O::releaseTexture;
  s.textureUsable = O::textureUsable;
  s.textureRefs = O::textureRefs;
  s.textureName = O::textureName;
  s.textureGpu = O::textureGpu;
  s.create = O::create;
  s.clone = O::clone;
  s.release = O::release;
  s.textureCount = O::textureCount;
  s.textureFileName = O::textureFileName;
  s.setTexture = O::setTexture;
  s.nodeLocal = O::nodeLocal;
  s.nodeWorld = O::nodeWorld;
  s.bounds = O::bounds;
  s.altBounds = O::altBounds;
  s.triangleBytes = O::triangleBytes;
  s.readTriangles = O::readTriangles;
  s.colourBytes = O::colourBytes;
  s.readColours = O::readColours;
  s.attach = O::attach;
  s.detachAll = O::detachAll;
  s.setAttachFlags = O::setAttachFlags;
  s.bindMotion = O::bindMotion;
  s.unbindMotion = O::unbindMotion;
  s.setMotionMode = O::setMotionMode;
  s.playMotion = O::playMotion;
  s.motionEvent = O::motionEvent;
  s.motionFrame = O::motionFrame;
  s.motionEnded = O::motionEnded;
  s.motionKeyCount = O::motionKeyCount;
  s.motionKeyFrame = O::motionKeyFrame;
  s.motionSwitch = O::motionSwitch;
  // These lambdas capture nothing, so they convert to the plain function pointers the record
  // holds.
  s.clearTrails = [](IsmObject* m) { return m != nullptr; };
  // Fake motions carry no face track or lip pair.
  s.motionValue = [](const IsmObject*, int32_t*) { return false; };
  s.motionPair = [](const IsmObject*, bool*, bool*, float*, float*) { return false; };
  s.seUnique = O::seUnique;
  s.setPowerupFx = [](IsmObject* m, bool) { return m != nullptr; };
  s.setPowerupRim = [](IsmObject* m, const float*, const float*) { return m != nullptr; };
  s.bodyFxFade = [](IsmObject* m, bool, bool) { return m != nullptr; };
  s.setTrail = [](IsmObject* m, float, float, float, float, TextureRecord*, TextureRecord*) { return m != nullptr; };
  s.setTransform = O::setTransform;
  s.setExtraMatrix = O::setExtraMatrix;
  s.setVisible = O::setVisible;
  s.startDraw = O::startDraw;
  s.setShadow = O::setShadow;
  s.setShadowPower = O::yesF;
  s.setStencilRef = O::setStencilRef;
  s.setRenderStateWord = O::setRenderState;
  s.setKindFlag = O::yes8;
  s.setCullFace = O::setCullFace;
  s.setCullRadius = O::yesF;
  s.setNoLod = O::yesB;
  s.setBodyFx = O::setBodyFx;
  s.setFace = O::setFace;
  s.getFace = O::getFace;
  s.setFacePattern = O::setFacePattern;
  s.detach = O::detach;
  s.rewindMotion = O::rewindMotion;
  s.setRotOrder = O::setRotOrder;
  s.isDrawing = O::isDrawing;
  s.startDrawUnder = O::startDrawUnder;
  s.nodeTransform = O::nodeTransform;
  s.faceCreate = O::faceCreate;
  s.faceRelease = O::faceRelease;
  s.faceTextureCount = O::faceTextureCount;
  s.faceTextureName = O::faceTextureName;
  s.faceSetTexture = O::faceSetTexture;
  s.faceSetEye = O::faceSetEye;
  s.faceSetLip = O::faceSetLip;
  s.faceSetPart = O::faceSetPart;
  s.bankCreate = O::bankCreate;
  s.bankRelease = O::bankRelease;
  s.cuePlay = O::cuePlay;
  s.voicePlay = O::voicePlay;
  s.handlePlaying = O::handleNo;
  s.handleReady = O::handleNo;
  s.handleStart = O::handleVoid;
  s.handleRelease = O::handleVoid;
  s.handlePause = O::handlePause;
  s.handlePosition = O::handlePosition;
  s.voiceTime = O::voiceTime;
  s.lipCreate = O::lipCreate;
  s.lipDestroy = O::lipDestroy;
  s.lipShape = O::lipValue;
  s.lipLevel = O::lipValue;
  rpgSetServices(services_);
  // Copies the event record before it is replaced, so the destructor can put it back.
  previousEvent_ = std::make_unique<AdvServices>(advServices());
  // Starts from the current record, so event calls not overridden below keep their earlier
  // targets.
  AdvServices e = advServices();
  e.fileSize = O::fileSize;
  e.fileLoad = O::load;
  e.fileCancel = O::cancel;
  e.textureLoad = O::loadTexture;
  e.textureReady = O::textureReady;
  e.textureRelease = O::releaseTexture;
  advSetServices(&e);
}

// Ends pending loads first, while the services and the global pointer are still in place, because
// a callback may release textures or models through them. A load started by such a callback is
// ended by the same loop.
FakeModelLayer::~FakeModelLayer() {
  // Loads still pending end with null data, as the file manager ends them at shut-down.
  while (!reads_.empty()) {
    std::unique_ptr<Request> r = std::move(reads_.front());
    reads_.pop_front();
    *r->read.slot = nullptr;
    if (r->read.done != nullptr) r->read.done(nullptr, r->record);
  }
  rpgResetServices();
  advSetServices(previousEvent_.get());
  g_fakeModelLayer = nullptr;
}

FakeModelLayer* FakeModelLayer::self() { return g_fakeModelLayer; }

// Volume 2 and "a.bin" give "2:a.bin". Readers split at the first colon, so a path may itself
// contain colons.
std::string FakeModelLayer::keyOf(int32_t volume, const std::string& path) {
  return std::to_string(volume) + ":" + path;
}

// The file holds nothing but the tag and the key: "a.bin" in volume 2 becomes 18 bytes, the size
// fileSize reports. Registering a path again replaces both file and spec.
void FakeModelLayer::addModel(const std::string& path, const FakeModelSpec& spec, int32_t volume) {
  const std::string key = keyOf(volume, path);
  specs_[key] = spec;
  const std::string text = std::string(kModelTag) + key;
  files_[key] = std::vector<uint8_t>(text.begin(), text.end());
}

void FakeModelLayer::addFile(const std::string& path, std::vector<uint8_t> bytes, int32_t volume) {
  files_[keyOf(volume, path)] = std::move(bytes);
}

void FakeModelLayer::addFace(const std::string& path, std::vector<std::string> textures, int32_t volume) {
  const std::string key = keyOf(volume, path);
  faces_[key] = std::move(textures);
  const std::string text = std::string(kFaceTag) + key;
  files_[key] = std::vector<uint8_t>(text.begin(), text.end());
}

// Delivers the oldest read. True means a read was taken off the queue, even if it was cancelled or
// failed and its callback got null.
bool FakeModelLayer::completeNext() {
  if (reads_.empty()) return false;
  std::unique_ptr<Request> r = std::move(reads_.front());
  reads_.pop_front();
  // The request has left the queue and the slot is cleared before the callback runs, so a callback
  // may start a new load through the same slot without losing its record.
  Read& read = r->read;
  *read.slot = nullptr;
  void* data = nullptr;
  // Matches the end of the key, so the volume doesn't matter. A short entry catches more: "a.bin"
  // also fails "2:data.bin".
  const bool fails = std::find_if(failing_.begin(), failing_.end(), [&](const std::string& p) {
                       return read.path.size() >= p.size() && read.path.compare(read.path.size() - p.size(), p.size(), p) == 0;
                     }) != failing_.end();
  auto it = files_.find(read.path);
  // A file larger than the buffer's capacity is delivered as null rather than cut short.
  if (!read.cancelled && !fails && it != files_.end() && it->second.size() <= read.size) {
    std::memcpy(read.buffer, it->second.data(), it->second.size());
    read.size = it->second.size();
    data = read.buffer;
  }
  // Must be set before the callback, which may ask for the loaded size.
  r->record->size = data != nullptr ? read.size : 0;
  if (read.done != nullptr) read.done(data, r->record);
  done_.push_back(std::move(r));
  return true;
}

// The prefix is compared with the path without its volume. Loads queued by callbacks join the same
// loop, and are delivered or held by the same test.
int32_t FakeModelLayer::completeAllBut(const std::string& held) {
  std::deque<std::unique_ptr<Request>> kept;
  int32_t n = 0;
  while (!reads_.empty()) {
    if (std::string(reads_.front()->record->path).rfind(held, 0) == 0) {
      kept.push_back(std::move(reads_.front()));
      reads_.pop_front();
    } else if (completeNext()) {
      ++n;
    }
  }
  // The queue is empty here, so assigning the held reads drops nothing.
  reads_ = std::move(kept);
  // Comes after the deliveries, so textures requested inside callbacks are ready on return, though
  // not while those callbacks run.
  for (auto& t : textures_) t->ready = true;
  return n;
}

// Ends when callbacks stop queuing loads. Cancelled and failed reads are part of the count.
int32_t FakeModelLayer::completeAll() {
  int32_t n = 0;
  while (completeNext()) ++n;
  for (auto& t : textures_) t->ready = true;
  return n;
}

void FakeModelLayer::forEachFile(
    const std::function<void(int32_t, const std::string&, const std::vector<uint8_t>&)>& visit) const {
  // The order is that of the key text, so volume 10 comes before volume 2.
  for (const auto& [key, bytes] : files_) {
    const size_t colon = key.find(':');
    visit(std::stoi(key.substr(0, colon)), key.substr(colon + 1), bytes);
  }
}

// Needs the exact path, and adds up requests from different volumes.
int32_t FakeModelLayer::requestsOf(const std::string& path) const {
  return static_cast<int32_t>(std::count(requested_.begin(), requested_.end(), path));
}

int32_t FakeModelLayer::textureLoadsOf(const std::string& path) const {
  return static_cast<int32_t>(std::count(textureLoads_.begin(), textureLoads_.end(), path));
}

// Counts textures with references left, not the references themselves.
int32_t FakeModelLayer::liveTextures() const {
  int32_t n = 0;
  for (const auto& t : textures_) n += t->refs > 0 ? 1 : 0;
  return n;
}

// Clones count as models of their own.
int32_t FakeModelLayer::liveModels() const {
  int32_t n = 0;
  for (const auto& m : models_) n += m->released ? 0 : 1;
  return n;
}

// In order of creation, released models and clones included. The pointers hold until the layer is
// destroyed.
std::vector<FakeModel*> FakeModelLayer::models() const {
  std::vector<FakeModel*> out;
  for (const auto& m : models_) out.push_back(m.get());
  return out;
}

}  // namespace qvtest
