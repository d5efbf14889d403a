#pragma once
// Checks of the sound project files before the sound engine sees them. The engine walks a global
// settings file, a sound bank or a wave bank header in one pass and trusts every count and offset it
// meets; these checks walk the same structure with a bounded reader, refuse what the walk would read
// outside the bytes (or what the engine later indexes outside its tables: categories, curves, sounds,
// variations, wave banks and waves), and collect what the core and the tools need to know. A refused
// file gets a reason; nothing here can read outside the bytes it is given.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct XactSettingsInfo {
  std::vector<std::string> categories;
  std::vector<std::string> variables;
  std::vector<uint8_t> variableAccess;
  std::vector<uint32_t> curveCodes;      // file offsets of the curves, as sound banks name them
  std::vector<uint32_t> dspPresetCodes;  // the same for DSP presets
};

// Wave format tags of a wave bank entry.
enum class XactWaveFormat : uint8_t { Pcm = 0, Xma = 1, Adpcm = 2, Wma = 3 };

struct XactWaveInfo {
  std::string name;  // empty when the bank keeps no names
  XactWaveFormat format = XactWaveFormat::Pcm;
  uint8_t channels = 0;
  uint32_t sampleRate = 0;
  uint8_t bitsPerSample = 0;  // PCM: 8 or 16
  uint32_t blockAlign = 0;    // bytes per PCM frame or ADPCM block
  uint32_t durationFrames = 0;
  uint32_t offset = 0;  // inside the wave data
  uint32_t length = 0;  // bytes
  uint32_t loopStart = 0;
  uint32_t loopLength = 0;
};

struct XactWaveBankInfo {
  std::string name;
  bool streaming = false;
  uint32_t alignment = 0;
  uint64_t dataOffset = 0;  // the wave data in the file
  uint64_t dataLength = 0;
  std::vector<XactWaveInfo> waves;
};

struct XactWaveRef {
  uint8_t waveBank = 0;  // index into the sound bank's wave bank names
  uint16_t wave = 0;
};

// The one wave a cue plays and how many more times it repeats it (255: endlessly); `single` is false for
// a cue that plays anything else (several waves, a variation table), whose length is not known here.
struct XactCuePlay {
  bool single = false;
  uint8_t waveBank = 0;
  uint16_t wave = 0;
  uint8_t loopCount = 0;
};

struct XactSoundBankInfo {
  std::string name;
  std::vector<std::string> waveBanks;
  std::vector<std::string> cues;  // by cue index
  std::vector<XactCuePlay> cuePlays;  // by cue index
  std::vector<XactWaveRef> waves;        // every wave a sound or variation plays
  std::vector<uint16_t> categories;      // every category a sound names
  std::vector<uint32_t> curveCodes;      // every curve a sound or track names
  std::vector<uint32_t> dspPresetCodes;  // every DSP preset a sound names
  std::vector<uint16_t> variables;       // every variable an interactive variation reads
};

// The part of a wave bank the engine reads before any wave data: header, bank data, entries and
// names. Of a bank of `fileSize` bytes, the first `size` bytes are given (a streaming bank is checked
// from its leading bytes); the wave data must lie inside `fileSize`.
uint64_t xactWaveBankHeaderBytes(const uint8_t* data, size_t size);
bool xactCheckWaveBank(const uint8_t* data, size_t size, uint64_t fileSize, XactWaveBankInfo& out,
                       std::string& why);
bool xactCheckSettings(const uint8_t* data, size_t size, XactSettingsInfo& out, std::string& why);
bool xactCheckSoundBank(const uint8_t* data, size_t size, XactSoundBankInfo& out, std::string& why);

// The references a sound bank makes into the global settings and the wave banks it names. A wave bank
// that is not given is not checked (the engine plays nothing from a bank it does not have).
bool xactCheckSoundBankLinks(const XactSoundBankInfo& bank, const XactSettingsInfo& settings,
                             const std::vector<const XactWaveBankInfo*>& waveBanks, std::string& why);

const char* xactWaveFormatName(XactWaveFormat format);
