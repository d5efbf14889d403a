#pragma once
// Writes the sound project files the sound core opens: global settings (".xgs": categories, variables
// and the curves that map variables to sound parameters), wave banks (".xwb", 16-bit PCM, in memory
// or streaming) and sound banks (".xsb": sounds, cues and their names). Only the parts the game's
// sound needs are written; every file is laid out as the sound engine reads it, field by field in
// little-endian order.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qvtools {

// The volume byte of 0 dB in categories, sounds and tracks.
constexpr uint8_t kXactUnityVolume = 180;
constexpr uint16_t kXactNoParent = 0xFFFF;

// Variable access bits.
constexpr uint8_t kXactVarPublic = 0x01;
constexpr uint8_t kXactVarReadOnly = 0x02;
constexpr uint8_t kXactVarCue = 0x04;  // one value per cue instead of one for the engine

// Curve targets.
constexpr uint16_t kXactParamVolume = 0;  // y in hundredths of a decibel
constexpr uint16_t kXactParamPitch = 1;

struct XgsCategory {
  std::string name;
  uint8_t instanceLimit = 0xFF;
  uint16_t fadeInMs = 0;
  uint16_t fadeOutMs = 0;
  uint8_t instanceFlags = 0;
  uint16_t parent = kXactNoParent;
  uint8_t volume = kXactUnityVolume;
  uint8_t visibility = 1;
};

struct XgsVariable {
  std::string name;
  uint8_t access = kXactVarPublic;
  float initial = 0;
  float minimum = 0;
  float maximum = 1;
};

struct XgsCurvePoint {
  float x = 0;
  float y = 0;
  uint8_t shape = 0;  // 0 linear
};

struct XgsCurve {
  uint16_t variable = 0;  // index into the variables
  uint16_t parameter = kXactParamVolume;
  std::vector<XgsCurvePoint> points;
};

struct XgsDocument {
  std::vector<XgsCategory> categories;
  std::vector<XgsVariable> variables;
  std::vector<XgsCurve> curves;
};

// `curveCodes` receives the code (file offset) of each curve, which sound banks use to name it.
std::vector<uint8_t> writeXgs(const XgsDocument& document, std::vector<uint32_t>* curveCodes = nullptr);

struct XwbWave {
  std::string name;
  uint16_t channels = 1;
  uint32_t sampleRate = 48000;
  std::vector<int16_t> samples;  // interleaved
  uint32_t loopStart = 0;        // in frames
  uint32_t loopLength = 0;
};

struct XwbDocument {
  std::string bankName;
  bool streaming = false;  // wave data on 2048-byte sectors, read from the file while playing
  bool withNames = true;
  std::vector<XwbWave> waves;
};

std::vector<uint8_t> writeXwb(const XwbDocument& document);

struct XsbSound {
  uint16_t category = 0;
  uint8_t volume = kXactUnityVolume;
  int16_t pitch = 0;
  uint8_t priority = 0;
  uint8_t waveBank = 0;  // index into the sound bank's wave bank names
  uint16_t wave = 0;     // index into that wave bank
  std::vector<uint32_t> curveCodes;  // curves of the global settings applied to the sound
  // 0 plays the wave once; otherwise the sound plays it through a track event that repeats it this
  // many more times (255: endlessly).
  uint8_t loopCount = 0;
};

struct XsbCue {
  std::string name;
  uint16_t sound = 0;
};

struct XsbDocument {
  std::string bankName;
  std::vector<std::string> waveBanks;
  std::vector<XsbSound> sounds;
  std::vector<XsbCue> cues;
};

std::vector<uint8_t> writeXsb(const XsbDocument& document);

// A whole project as the sound core opens it from "data/SND": "SOUND.xgs", the in-memory "SE.xwb",
// the six streaming banks and the seven sound banks, each sound bank playing from the wave bank of its
// own name. The global settings hold the categories "Global", "Default", "Music" and "Voice", the
// variables the core and the 3D code set ("SpeedOfSound", "Vol", "Distance", "DopplerPitchScalar",
// "OrientationAngle") and the curve that takes "Vol" from -96 dB at 0 to 0 dB at 1.
struct SoundProjectTone {
  std::string cue;
  float frequency = 440.0f;
  float amplitude = 0.5f;  // of full scale
  float seconds = 1.0f;
  uint16_t channels = 2;
  bool loop = false;  // repeats endlessly
  std::vector<std::string> extraCues;  // further cue names that play the same sound
  uint32_t sampleRate = 0;             // of its wave; 0: the project's
};

struct SoundProjectDocument {
  // Keyed by bank name: "SE", "BGM", "JINGLE", "JP_BATTLE", "JP_EVENT", "US_BATTLE", "US_EVENT".
  std::vector<std::pair<std::string, std::vector<SoundProjectTone>>> banks;
  uint32_t sampleRate = 48000;
  // Cue name -> interleaved samples (of the tone's channel count) played instead of its sine tone.
  std::map<std::string, std::vector<int16_t>> recorded;
};

using NamedFile = std::pair<std::string, std::vector<uint8_t>>;

// The 14 files by file name ("SOUND.xgs", "SE.xwb", "SE.xsb" ...).
std::vector<NamedFile> writeSoundProject(const SoundProjectDocument& document);

// The seven sound bank names in the core's order.
const std::vector<std::string>& soundProjectBankNames();

// A sine tone as 16-bit samples, the same on every channel.
std::vector<int16_t> sineTone(float frequency, float amplitude, uint32_t sampleRate, uint32_t frames,
                              uint16_t channels);

}  // namespace qvtools
