#pragma once
// The services units and world models use (files, textures, model objects, faces, sound) with the
// timing and the models in the test's hands. Files are registered by path; a model file carries a key
// naming a FakeModelSpec (named nodes such as "enemy%03u", "EYE"/"LOOK", "adjust", "CBUnit", texture
// names, bounds), so the model made from it answers node, texture and bounds queries as its FakeModelSpec says.
// Loads stay pending until delivered; motions bound to a model, frame marks and every texture load and
// release are recorded. While one exists it is the RPG layer's service record and the event layer's
// file and texture calls.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/event/AdvServices.h"
#include "game/rpg/RpgServices.h"

struct PruvTask;

namespace qvtest {

struct FakeNode {
  std::array<float, 3> position{};
  std::array<float, 3> axis{0, 0, 1};
  std::array<float, 3> rotation{0, 0, 0};  // base transform, as the node-transform query reads it
  std::array<float, 3> scale{1, 1, 1};
};

struct FakeModelSpec {
  std::map<std::string, FakeNode> nodes;
  std::vector<std::string> textures;  // names as the model lists them ("body.tid")
  std::array<float, 3> min{0, 0, 0};
  std::array<float, 3> max{1, 1, 1};
  std::array<float, 3> altMin{0, 0, 0};  // the alternate box
  std::array<float, 3> altMax{1, 1, 1};
  // Frame marks of the motions, by motion slot: the frames at which a key passes.
  std::map<int32_t, std::vector<int32_t>> frameMarks;
  // Collision export: triangle corners (x y z three times) and corner colours (rgba three times).
  std::vector<std::array<float, 9>> triangles;
  std::vector<std::array<float, 12>> colours;
};

struct FakeModel {
  std::string key;
  FakeModelSpec spec;
  int32_t motionSlots = 0;
  int32_t attachSlots = 0;
  FakeModel* source = nullptr;  // a clone's original
  std::map<int32_t, std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> motions;  // slot: motion, scope
  std::vector<std::pair<std::string, FakeModel*>> attached;  // node, partner
  std::map<std::string, uint8_t> attachFlags;
  std::map<int32_t, const void*> textures;  // texture entry: record bound
  // Texture entry: whether its record was read when it was bound (the real layer binds what is read
  // by then, and nothing for a record still being read).
  std::map<int32_t, bool> textureReadWhenBound;
  void* face = nullptr;
  int32_t playing = -1;
  float position[3] = {0, 0, 0};
  float colour[4] = {1, 1, 1, 1};
  bool visible = false;
  bool drawing = false;
  bool shadow = false;
  bool released = false;
  int32_t stencil = 0;
  // The node override the unit layer installed (row-major), while set.
  bool extraMatrixSet = false;
  float extraMatrix[16] = {};
  int32_t events[2] = {0, 0};  // weapon events of the current motion (0 none)
  // The current motion's clock: each play call moves the frame by frameStep, wrapping at frameCount
  // when that is set; ended, loops and keysPassed are the test's to set.
  float frame = 0.0f;
  float frameStep = 0.0f;
  float frameCount = 0.0f;
  float lastSpeed = 0.0f;
  float lastBlend = 0.0f;
  bool ended = false;
  int32_t keysPassed = 0;
  int32_t firstKeyFrame = 0;  // frame of key 1; 0 for a motion without keys
  float eventSpeed = 1.0f;
  // The current motion's switch: none (-1), off (0) or on (1).
  int32_t motionSwitch = -1;
  int32_t rewinds = 0;
  int32_t nodeLookups = 0;  // node position queries by name
  int32_t motionMode = -1;
  uint32_t rotOrder = 0;
  int32_t cullFace = -1;    // -1 never set
  int32_t facePattern = -1;
  uint32_t renderState = 1;
  float rotation[3] = {0, 0, 0};
  float scale[3] = {1, 1, 1};
  bool toon = false;
  PruvTask* drawParent = nullptr;
};

struct FakeTexture {
  std::string path;
  int32_t refs = 1;
  bool ready = false;
};

class FakeModelLayer {
 public:
  FakeModelLayer();
  ~FakeModelLayer();
  FakeModelLayer(const FakeModelLayer&) = delete;
  FakeModelLayer& operator=(const FakeModelLayer&) = delete;

  // A model file at the path whose model follows `spec`.
  void addModel(const std::string& path, const FakeModelSpec& spec, int32_t volume = 2);
  // Any other file (motion containers, faces, sound banks).
  void addFile(const std::string& path, std::vector<uint8_t> bytes, int32_t volume = 2);
  // Every file registered, for serving them from another file manager.
  void forEachFile(const std::function<void(int32_t volume, const std::string& path,
                                            const std::vector<uint8_t>& bytes)>& visit) const;
  // A face animation file whose face names these textures.
  void addFace(const std::string& path, std::vector<std::string> textures, int32_t volume = 2);
  void setRefuseLoads(bool refuse) { refuse_ = refuse; }
  // Reads of this path deliver null (a failed read).
  void failPath(const std::string& path) { failing_.push_back(path); }
  // Models of this path cannot be made from their data.
  void rejectModel(const std::string& path) { rejected_.push_back(path); }

  bool completeNext();
  // Delivers until nothing is pending; also makes every texture ready. Returns the count delivered.
  int32_t completeAll();
  // As completeAll, but reads whose path starts with `held` stay pending, in their order.
  int32_t completeAllBut(const std::string& held);
  int32_t pending() const { return static_cast<int32_t>(reads_.size()); }
  const std::vector<std::string>& requested() const { return requested_; }
  int32_t requestsOf(const std::string& path) const;

  const std::vector<std::string>& textureLoads() const { return textureLoads_; }
  int32_t textureLoadsOf(const std::string& path) const;
  int32_t liveTextures() const;
  int32_t badReleases() const { return badReleases_; }
  int32_t liveModels() const;
  static FakeModel* model(IsmObject* object) { return reinterpret_cast<FakeModel*>(object); }
  static FakeTexture* texture(TextureRecord* record) { return reinterpret_cast<FakeTexture*>(record); }
  std::vector<FakeModel*> models() const;
  // Cues played from unit sound banks, in order.
  const std::vector<int32_t>& cuesPlayed() const { return cues_; }
  // Shared system cues (slot * 1000 + cue), in order.
  const std::vector<int32_t>& sharedCuesPlayed() const { return sharedCues_; }

 private:
  struct Read {
    FileLoadRequest** slot;
    std::string path;
    void* buffer;
    std::vector<int32_t> params;
    std::vector<intptr_t> user;
    uint64_t size;
    int32_t (*done)(void*, FileLoadRequest*);
    bool cancelled;
  };
  struct Request {
    Read read;
    FileLoadRequest* record;  // what the reader's accessors see: parameters, user words, loaded size
  };
  static std::string keyOf(int32_t volume, const std::string& path);
  static FakeModelLayer* self();

  RpgServices services_;
  std::map<std::string, std::vector<uint8_t>> files_;
  std::map<std::string, FakeModelSpec> specs_;
  std::map<std::string, std::vector<std::string>> faces_;
  std::vector<std::string> failing_;
  std::vector<std::string> rejected_;
  std::deque<std::unique_ptr<Request>> reads_;
  std::vector<std::unique_ptr<Request>> done_;
  std::vector<std::unique_ptr<FileLoadRequest>> records_;
  std::unique_ptr<AdvServices> previousEvent_;
  std::vector<std::string> requested_;
  std::vector<std::unique_ptr<FakeModel>> models_;
  std::vector<std::unique_ptr<FakeTexture>> textures_;
  std::vector<std::string> textureLoads_;
  std::vector<int32_t> cues_;
  std::vector<int32_t> sharedCues_;
  bool refuse_ = false;
  int32_t badReleases_ = 0;

  friend struct FakeModelLayerOps;
};

}  // namespace qvtest
