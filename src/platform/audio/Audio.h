#pragma once
// The sound engine the game's XACT-style core drives: one engine fed with a project's global
// settings, in-memory and streaming wave banks and sound banks, whose cues are found by name, played,
// paused, stopped, given cue variables and positioned in 3D. Backed by FAudio's XACT-compatible
// engine and F3DAudio on SDL2 audio; the null backend stands for a machine without audio output.
//
// The engine parses bank images as they are: callers hand it only images that the middleware's bank
// checks accepted. Handles (SoundBank, WaveBank, Cue) are the engine's own and die with it.
// Engine calls may come from any thread; notices arrive on the engine's own thread.

#include <cstdint>
#include <memory>
#include <string>

namespace platform::audio {

struct SoundBank;
struct WaveBank;
struct Cue;

enum class Backend : uint8_t { Faudio, Null };

// Cue state bits.
constexpr uint32_t kCueCreated = 0x01;
constexpr uint32_t kCuePreparing = 0x02;
constexpr uint32_t kCuePrepared = 0x04;
constexpr uint32_t kCuePlaying = 0x08;
constexpr uint32_t kCueStopping = 0x10;
constexpr uint32_t kCueStopped = 0x20;
constexpr uint32_t kCuePaused = 0x40;

constexpr uint16_t kInvalidIndex = 0xFFFF;

enum class NoticeType : uint8_t {
  CuePrepared = 1,
  CueStop = 3,
  SoundBankDestroyed = 6,
  WaveBankPrepared = 17,
};

struct Notice {
  NoticeType type;
  SoundBank* soundBank = nullptr;
  WaveBank* waveBank = nullptr;
  Cue* cue = nullptr;
  uint16_t cueIndex = kInvalidIndex;
};
using NoticeFn = void (*)(const Notice& notice, void* context);

// An output device the engine can render to.
struct Renderer {
  std::string id;
  std::string name;
  bool isDefault = false;
};

struct MixFormat {
  uint32_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t channelMask = 0;  // speaker bits: 1 front left, 2 front right, 4 front centre ...
};

// Byte source of a streaming wave bank; the engine reads it from its own thread.
class StreamSource {
 public:
  virtual ~StreamSource() = default;
  // Reads up to `length` bytes at `offset`; a read past the end is short. False on an I/O error.
  virtual bool readAt(uint64_t offset, void* buffer, uint32_t length, uint32_t& bytesRead) = 0;
};

struct EngineParams {
  uint32_t lookAheadMs = 250;
  // The global settings image; the engine copies what it keeps.
  const uint8_t* settings = nullptr;
  uint32_t settingsSize = 0;
  NoticeFn notice = nullptr;
  void* noticeContext = nullptr;
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
};

struct Listener3d {
  Vector3 front{0, 0, 1};
  Vector3 top{0, 1, 0};
  Vector3 position;
  Vector3 velocity;
};

// A point source without cone or curves; the engine supplies the default speaker azimuths of its
// channel count and flat distance curves.
struct Emitter3d {
  Vector3 front{0, 0, 1};
  Vector3 top{0, 1, 0};
  Vector3 position;
  Vector3 velocity;
  float innerRadius = 0;
  float innerRadiusAngle = 0;
  uint32_t channelCount = 1;
  float channelRadius = 1.0f;
  float curveDistanceScaler = 1.0f;
  float dopplerScaler = 0;
};

// Result of a 3D calculation: the output matrix (destination-major: matrix[dst * src + s]) and the
// values a positional cue receives as the variables "Distance", "DopplerPitchScalar" and
// "OrientationAngle".
struct Dsp3d {
  float matrix[16] = {};
  float delayTimes[2] = {};
  uint32_t srcChannels = 2;
  uint32_t dstChannels = 2;
  float dopplerFactor = 1.0f;
  float emitterToListenerAngle = 0;  // radians
  float emitterToListenerDistance = 0;
};

class SoundEngine {
 public:
  virtual ~SoundEngine() = default;

  virtual const char* backendName() const = 0;
  virtual int rendererCount() = 0;
  virtual bool renderer(int index, Renderer& out) = 0;
  // Opens the output on the default device with the global settings. False (one logged line) when
  // the settings are refused or no output can be opened; the engine is then unusable.
  virtual bool initialize(const EngineParams& params) = 0;
  virtual void shutDown() = 0;
  virtual void doWork() = 0;
  // Persistent notices of the type for all cues and banks.
  virtual bool registerNotice(NoticeType type) = 0;
  virtual bool mixFormat(MixFormat& out) = 0;
  virtual bool globalVariable(const char* name, float& value) = 0;
  virtual bool setCategoryVolume(const char* category, float volume) = 0;

  // The image must stay valid until the bank is destroyed (the engine reads wave data from it while
  // playing). Null when the engine refuses the image.
  virtual WaveBank* createInMemoryWaveBank(const uint8_t* image, uint32_t size) = 0;
  // The source must outlive the bank. `packetSize` is in 2048-byte sectors.
  virtual WaveBank* createStreamingWaveBank(StreamSource* source, uint16_t packetSize) = 0;
  virtual SoundBank* createSoundBank(const uint8_t* image, uint32_t size) = 0;
  virtual void destroyWaveBank(WaveBank* bank) = 0;
  virtual void destroySoundBank(SoundBank* bank) = 0;

  virtual uint16_t cueIndex(SoundBank* bank, const char* name) = 0;
  // Plays a cue of the bank (the index must be one the bank has). Null when it cannot start.
  virtual Cue* playCue(SoundBank* bank, uint16_t index) = 0;
  virtual void stopCue(Cue* cue, bool immediate) = 0;
  virtual void destroyCue(Cue* cue) = 0;
  virtual void pauseCue(Cue* cue, bool pause) = 0;
  // False when the state cannot be read.
  virtual bool cueState(Cue* cue, uint32_t& state) = 0;
  // False when the cue has no such variable or refuses the value.
  virtual bool setCueVariable(Cue* cue, const char* name, float value) = 0;

  // Positional sound: set up once after initialize with the mix's channel mask and the speed of sound.
  virtual bool init3d(uint32_t channelMask, float speedOfSound) = 0;
  // Fills the matrix, Doppler factor, angle and distance. False for an emitter the calculation
  // cannot take (no channels, more than the matrix holds).
  virtual bool calculate3d(const Listener3d& listener, const Emitter3d& emitter, Dsp3d& dsp) = 0;
  // Hands the matrix and the three cue variables to a playing cue.
  virtual bool apply3d(const Dsp3d& dsp, Cue* cue) = 0;
};

std::unique_ptr<SoundEngine> createSoundEngine(Backend backend);

// Bumped whenever an output device goes away, so owners of an engine know to open a new one on what
// is now the default device. Also callable by hand (tests, a settings change).
uint32_t outputGeneration();
void noteOutputChanged();

struct PcmVoice;

// A plain PCM output stream (movie sound): samples are queued and played in order. Interleaved signed
// 16-bit samples. While a sound engine is running the stream is a voice of the engine's own output,
// so it plays through the same device as the game's sound; otherwise it opens the default device.
class PcmStream {
 public:
  PcmStream() = default;
  ~PcmStream();
  PcmStream(const PcmStream&) = delete;
  PcmStream& operator=(const PcmStream&) = delete;

  // False (reason logged) when no output can be opened or the format is out of range.
  bool open(uint32_t sampleRate, uint32_t channels);
  void close();
  bool isOpen() const { return device_ != 0 || voice_ != nullptr; }
  // Queues whole frames; false when closed or the device refuses them.
  bool queue(const int16_t* samples, uint32_t frames);
  // Frames queued and not yet handed to the device.
  uint32_t queuedFrames() const;
  void clear();
  void pause(bool paused);
  // 0..1, applied to samples queued from now on.
  void setVolume(float volume);
  uint32_t sampleRate() const { return sampleRate_; }
  uint32_t channels() const { return channels_; }

 private:
  uint32_t device_ = 0;
  PcmVoice* voice_ = nullptr;
  uint32_t sampleRate_ = 0;
  uint32_t channels_ = 0;
  float volume_ = 1.0f;
};

}  // namespace platform::audio
