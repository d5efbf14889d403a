// Feeds arbitrary bytes to the checks the sound core runs before the sound engine reads a project file:
// the first byte picks the kind (global settings, sound bank, wave bank) and the rest follows its
// signature; accepted files go on to the link checks.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "middleware/sound/XactBankCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kMagic[3] = {"XGSF", "SDBK", "WBND"};
  std::vector<uint8_t> file(kMagic[data[0] % 3], kMagic[data[0] % 3] + 4);
  file.insert(file.end(), data + 1, data + size);
  std::string why;
  XactSettingsInfo settings;
  XactSoundBankInfo bank;
  XactWaveBankInfo waves;
  switch (data[0] % 3) {
    case 0:
      xactCheckSettings(file.data(), file.size(), settings, why);
      break;
    case 1:
      if (xactCheckSoundBank(file.data(), file.size(), bank, why)) {
        settings.categories = {"Global", "Default"};
        settings.variables = {"Vol"};
        waves.name = bank.waveBanks.empty() ? std::string() : bank.waveBanks[0];
        waves.waves.resize(3);
        xactCheckSoundBankLinks(bank, settings, {&waves}, why);
      }
      break;
    default: {
      const uint64_t head = xactWaveBankHeaderBytes(file.data(), file.size());
      xactCheckWaveBank(file.data(), file.size(), file.size(), waves, why);
      if (head < file.size()) xactCheckWaveBank(file.data(), static_cast<size_t>(head), file.size(), waves, why);
      break;
    }
  }
  return 0;
}
