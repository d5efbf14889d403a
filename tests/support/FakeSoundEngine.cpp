/*
 * Implements the sound engine interface in memory, handing out pointers to small records or tag
 * integers cast to the opaque bank and cue types. A scope object resets the shared state and
 * installs the factory; engines made from it read their switches there and append text lines to
 * its call list. Cues belong to the engine that played them, while a file-level list lets a test
 * change their states from outside. The state's own mutex guards the call log, and gLiveLock
 * guards the live list.
 */
#include "FakeSoundEngine.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "middleware/sound/XactBankCheck.h"
#include "middleware/sound/XactCore.h"

namespace qvtest {
namespace {

using namespace platform::audio;

// What a SoundBank handle points to; a cue's position in cues is its index for playCue.
struct FakeBank {
  std::string name;
  std::vector<std::string> cues;
};

// What a Cue handle points to; state is a set of bit flags, so paused can be combined with
// playing.
struct FakeCue {
  std::string name;
  uint32_t state;
};

std::mutex gLiveLock;
// Non-owning pointers into the engines' cues_; an entry must leave this list before its cue is
// freed.
std::vector<FakeCue*> gLive;

// Declared separately to carry the format attribute, which lets the compiler check the arguments
// against the format.
std::string text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string text(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  // Text longer than 255 characters is cut to fit the buffer.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// Takes the state's mutex, which is not recursive, so a caller must not already hold it.
void record(const std::string& call) {
  FakeSoundEngineState& s = fakeSoundEngine();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.calls.push_back(call);
}

class FakeEngine final : public SoundEngine {
 public:
  FakeEngine() {
    std::lock_guard<std::mutex> lock(fakeSoundEngine().mutex);
    ++fakeSoundEngine().created;
  }
  ~FakeEngine() override { shutDown(); }

  const char* backendName() const override { return "fake"; }
  int rendererCount() override { return 1; }
  bool renderer(int index, Renderer& out) override {
    if (index != 0) return false;
    out = {"fake", "Fake output", true};
    return true;
  }
  bool initialize(const EngineParams& params) override {
    if (fakeSoundEngine().failInitialize) return false;
    notice_ = params.notice;
    context_ = params.noticeContext;
    up_ = true;
    return true;
  }
  void shutDown() override {
    // Makes a repeated shutdown harmless, as when the destructor runs after an explicit call.
    if (!up_) return;
    // The notices go out while the banks still exist and before gLiveLock is taken, so a callback
    // may call cueState or destroyCue without deadlocking.
    for (auto& b : soundBanks_) {
      if (notice_ != nullptr) {
        Notice n{NoticeType::SoundBankDestroyed};
        n.soundBank = reinterpret_cast<SoundBank*>(b.get());
        notice_(n, context_);
      }
    }
    std::lock_guard<std::mutex> lock(gLiveLock);
    for (auto& c : cues_) gLive.erase(std::remove(gLive.begin(), gLive.end(), c.get()), gLive.end());
    cues_.clear();
    soundBanks_.clear();
    up_ = false;
  }
  void doWork() override {
    if (!up_ || announced_ || !fakeSoundEngine().prepareStreams) return;
    // Set before the notices are sent, so a callback that calls doWork again doesn't announce the
    // banks twice.
    announced_ = true;
    for (size_t i = 0; i < streams_; ++i) {
      Notice n{NoticeType::WaveBankPrepared};
      n.waveBank = reinterpret_cast<WaveBank*>(&streamTags_[i]);
      notice_(n, context_);
    }
  }
  bool registerNotice(NoticeType) override { return up_; }
  bool mixFormat(MixFormat& out) override {
    out = {2, 48000, 3};
    return up_;
  }
  bool globalVariable(const char*, float&) override { return false; }
  bool setCategoryVolume(const char* category, float volume) override {
    record(text("category %s %g", category, static_cast<double>(volume)));
    return true;
  }
  WaveBank* createInMemoryWaveBank(const uint8_t*, uint32_t) override {
    // The tag's address serves as a non-null handle; nothing here reads through it.
    return reinterpret_cast<WaveBank*>(&memoryTag_);
  }
  WaveBank* createStreamingWaveBank(StreamSource*, uint16_t) override {
    // One tag per streaming bank gives each a distinct handle; a ninth request gets null.
    if (streams_ >= 8) return nullptr;
    return reinterpret_cast<WaveBank*>(&streamTags_[streams_++]);
  }
  SoundBank* createSoundBank(const uint8_t* image, uint32_t size) override {
    XactSoundBankInfo info;
    std::string why;
    // The image goes through the same bank check the middleware code provides, so a malformed one
    // yields null, and the cue names come from its result.
    if (!xactCheckSoundBank(image, size, info, why)) return nullptr;
    auto bank = std::make_unique<FakeBank>();
    bank->name = info.name;
    bank->cues = info.cues;
    soundBanks_.push_back(std::move(bank));
    // The vector holds owning pointers, so the bank's address stays the same when the vector
    // grows.
    return reinterpret_cast<SoundBank*>(soundBanks_.back().get());
  }
  void destroyWaveBank(WaveBank*) override {}
  void destroySoundBank(SoundBank*) override {}
  uint16_t cueIndex(SoundBank* bank, const char* name) override {
    auto* b = reinterpret_cast<FakeBank*>(bank);
    // Names must match exactly; for a duplicate name the first index wins.
    for (size_t i = 0; i < b->cues.size(); ++i)
      if (b->cues[i] == name) return static_cast<uint16_t>(i);
    return kInvalidIndex;
  }
  Cue* playCue(SoundBank* bank, uint16_t index) override {
    auto* b = reinterpret_cast<FakeBank*>(bank);
    if (index >= b->cues.size()) return nullptr;
    auto cue = std::make_unique<FakeCue>();
    cue->name = b->name + "/" + b->cues[index];
    // Copied at play time: changing newCueState later affects new cues, while
    // fakeSoundEngineSetCueStates changes those already live.
    cue->state = fakeSoundEngine().newCueState;
    record("play " + cue->name);
    {
      std::lock_guard<std::mutex> lock(gLiveLock);
      gLive.push_back(cue.get());
    }
    cues_.push_back(std::move(cue));
    return reinterpret_cast<Cue*>(cues_.back().get());
  }
  void stopCue(Cue* cue, bool immediate) override {
    auto* c = reinterpret_cast<FakeCue*>(cue);
    record("stop " + c->name + (immediate ? " now" : ""));
    // Replaces the whole flag set, so a paused cue loses its paused bit too.
    c->state = kCueStopped;
  }
  void destroyCue(Cue* cue) override {
    auto* c = reinterpret_cast<FakeCue*>(cue);
    std::lock_guard<std::mutex> lock(gLiveLock);
    // Unlisted and freed under one lock, so fakeSoundEngineSetCueStates can't write to a cue that
    // is gone.
    gLive.erase(std::remove(gLive.begin(), gLive.end(), c), gLive.end());
    cues_.erase(std::remove_if(cues_.begin(), cues_.end(), [c](const auto& p) { return p.get() == c; }), cues_.end());
  }
  void pauseCue(Cue* cue, bool pause) override {
    auto* c = reinterpret_cast<FakeCue*>(cue);
    record("pause " + c->name + (pause ? " 1" : " 0"));
    // Pausing only adds a bit, so playing becomes playing plus paused, and resuming brings back
    // plain playing.
    c->state = pause ? (c->state | kCuePaused) : (c->state & ~kCuePaused);
  }
  bool cueState(Cue* cue, uint32_t& state) override {
    if (fakeSoundEngine().cueStateFails) return false;
    std::lock_guard<std::mutex> lock(gLiveLock);
    state = reinterpret_cast<FakeCue*>(cue)->state;
    return true;
  }
  bool setCueVariable(Cue* cue, const char* name, float value) override {
    FakeSoundEngineState& s = fakeSoundEngine();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Appended directly because record() would lock the mutex already held here; one lock also
    // keeps calls and volumes in step.
    s.calls.push_back(text("var %s %s %.3f", reinterpret_cast<FakeCue*>(cue)->name.c_str(), name,
                           static_cast<double>(value)));
    if (std::string(name) == "Vol") s.volumes.push_back(value);
    return true;
  }
  bool init3d(uint32_t, float) override { return up_; }
  bool calculate3d(const Listener3d&, const Emitter3d&, Dsp3d&) override { return up_; }
  bool apply3d(const Dsp3d&, Cue* cue) override {
    record("3d " + reinterpret_cast<FakeCue*>(cue)->name);
    return true;
  }

 private:
  bool up_ = false;
  bool announced_ = false;
  NoticeFn notice_ = nullptr;
  void* context_ = nullptr;
  int memoryTag_ = 0;
  int streamTags_[8] = {};
  size_t streams_ = 0;
  std::vector<std::unique_ptr<FakeBank>> soundBanks_;
  std::vector<std::unique_ptr<FakeCue>> cues_;
};

}  // namespace

FakeSoundEngineState& fakeSoundEngine() {
  static FakeSoundEngineState s;
  return s;
}

std::vector<std::string> FakeSoundEngineState::takeCalls() {
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<std::string> out;
  // The swap hands over the log and leaves it empty, so the next take returns only later calls.
  out.swap(calls);
  return out;
}

bool FakeSoundEngineState::called(const std::string& call) {
  std::lock_guard<std::mutex> lock(mutex);
  // Compares whole lines: "stop SE/tone" doesn't match a recorded "stop SE/tone now", and lines
  // already taken are not found.
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

std::unique_ptr<SoundEngine> makeFakeSoundEngine() { return std::make_unique<FakeEngine>(); }

void fakeSoundEngineSetCueStates(uint32_t state) {
  std::lock_guard<std::mutex> lock(gLiveLock);
  for (FakeCue* c : gLive) c->state = state;
}

FakeSoundEngineScope::FakeSoundEngineScope() {
  FakeSoundEngineState& s = fakeSoundEngine();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    // Reset field by field because the mutex makes the struct unassignable; a new field needs its
    // own line here.
    s.created = 0;
    s.failInitialize = false;
    s.prepareStreams = true;
    s.newCueState = kCuePlaying;
    s.cueStateFails = false;
    s.calls.clear();
    s.volumes.clear();
  }
  XactCore::SetEngineFactory(makeFakeSoundEngine);
}

FakeSoundEngineScope::~FakeSoundEngineScope() { XactCore::SetEngineFactory(nullptr); }

}  // namespace qvtest
