/*
 * Builds a small sound project in memory, turns it into named pack files and writes them as one
 * archive; replaceFile edits such a file list.
 */
#include "SoundProjectFixture.h"

namespace qvtest {

qvtools::SoundProjectDocument testSoundProject() {
  qvtools::SoundProjectDocument doc;
  doc.banks = {
      {"SE", {{"tone", 440.0f, 0.5f, 1.0f, 2, false, {}}, {"tone_long", 600.0f, 0.5f, 0.5f, 2, true, {}}}},
      {"BGM", {{"music", 300.0f, 0.25f, 0.5f, 2, true, {}}}},
      {"JINGLE", {{"fanfare", 500.0f, 0.25f, 0.3f, 2, false, {}}}},
      {"US_EVENT", {{"x", 200.0f, 0.3f, 0.3f, 2, false, {}}}},
      {"JP_EVENT", {{"jp_voice", 220.0f, 0.3f, 0.3f, 2, false, {}}}},
  };
  return doc;
}

PackFiles soundProjectPackFiles(const qvtools::SoundProjectDocument& doc) {
  PackFiles files;
  for (auto& f : qvtools::writeSoundProject(doc)) files.push_back({"SND/" + f.first, std::move(f.second)});
  return files;
}

bool writeSoundArchive(TempDataFolder& data, const PackFiles& extra, const qvtools::SoundProjectDocument& doc) {
  PackFiles files = soundProjectPackFiles(doc);
  // Extra files go behind the project's own and are not matched against them by name, so a
  // repeated name reaches the pack writer twice.
  files.insert(files.end(), extra.begin(), extra.end());
  return data.writePack("data/SOUND", files);
}

void replaceFile(PackFiles& files, const std::string& name, std::vector<uint8_t> bytes) {
  // A name that is not in the list changes nothing; no file is added.
  for (auto& f : files)
    if (f.first == name) f.second = std::move(bytes);
}

}  // namespace qvtest
