#pragma once
// What a run of the program on the sample showed, as its log lists it when the window system stops
// ("ui sprite: pieces used this run: ...", "window: icons used this run: ...", "database: SYSTEM texts
// used this run: ..."), checked against the sample data set: no interface piece or window icon the
// screens drew is a tile that only carries its number or its colour (`qvtool ui cells`, `qvtool ui icons`), and every
// text they asked for is a sentence of the sample's text tables, present and not a "<TABLE> text N"
// stand-in (`qvtool gst dump`).

#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RunQvtool.h"
#include "TempDir.h"

namespace qvtest {

// The numbers of every "<head>" line of the log, ranges "a-b" spread out.
inline std::set<int> loggedNumbers(const std::string& log, const std::string& head) {
  std::set<int> out;
  for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
    const size_t end = log.find('\n', at);
    std::istringstream words(log.substr(at + head.size(), end == std::string::npos ? std::string::npos : end - at - head.size()));
    std::string word;
    while (words >> word) {
      const size_t dash = word.find('-');
      if (word.empty() || !std::isdigit(static_cast<unsigned char>(word[0]))) continue;
      const int first = std::stoi(word), last = dash == std::string::npos ? first : std::stoi(word.substr(dash + 1));
      for (int n = first; n <= last; ++n) out.insert(n);
    }
  }
  return out;
}

inline bool isStandInText(const std::string& text) {
  const size_t at = text.find(" text ");
  if (at == std::string::npos || at == 0 || at + 6 >= text.size()) return false;
  for (size_t i = 0; i < at; ++i)
    if (!std::isupper(static_cast<unsigned char>(text[i]))) return false;
  for (size_t i = at + 6; i < text.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// One line per fault; empty when the run showed only real art and real texts. `usedPieces` and
// `usedTexts` receive how many were checked, so a caller can tell that the lists were logged at all.
inline std::vector<std::string> sampleArtFaults(const std::string& log, const std::string& data, const TempDir& dir,
                                                size_t* usedPieces = nullptr, size_t* usedTexts = nullptr) {
  std::vector<std::string> faults;
  const std::set<int> pieces = loggedNumbers(log, "ui sprite: pieces used this run:");
  if (usedPieces != nullptr) *usedPieces = pieces.size();
  const ToolResult cells = runQvtool("ui cells", dir);
  if (cells.status != 0) return {"qvtool ui cells failed: " + cells.err};
  std::istringstream lines(cells.out);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t tab = line.rfind('\t');
    if (tab == std::string::npos) continue;
    const int n = std::stoi(line);
    if (pieces.count(n) != 0 && line.substr(tab + 1) == "numbered tile") faults.push_back("piece " + line);
  }
  const std::set<int> icons = loggedNumbers(log, "window: icons used this run:");
  const ToolResult iconMap = runQvtool("ui icons", dir);
  if (iconMap.status != 0) return {"qvtool ui icons failed: " + iconMap.err};
  std::istringstream iconLines(iconMap.out);
  while (std::getline(iconLines, line)) {
    const size_t tab = line.rfind('\t');
    if (tab == std::string::npos) continue;
    const int n = std::stoi(line);
    const std::string art = line.substr(tab + 1);
    if (icons.count(n) != 0 && (art == "numbered tile" || art == "colour tile")) faults.push_back("icon " + line);
  }
  static const std::map<std::string, std::string> kTables = {
      {"SYSTEM", "strsystem"}, {"MENU", "strmenu"},     {"SHOP", "strshop"},   {"BATTLE", "strbattle"},
      {"DUNGEON", "strdungeon"}, {"TOWN", "strtown"}, {"EVENT", "strevent"}, {"HELP", "strsystemhelp"}};
  std::map<std::string, std::map<int, std::string>> tables;
  for (const auto& [name, file] : kTables) {
    const ToolResult dump =
        runQvtool("gst dump --pack " + quoted(data + "/data/SYSTEM.cpk") + " database/" + file + ".gstr", dir);
    if (dump.status != 0) return {"qvtool gst dump of " + file + " failed: " + dump.err};
    std::istringstream rows(dump.out);
    while (std::getline(rows, line)) {
      const size_t tab = line.find('\t');
      if (tab != std::string::npos) tables[name][std::stoi(line)] = line.substr(tab + 1);
    }
  }
  size_t texts = 0;
  for (const auto& [name, file] : kTables) {
    for (const int id : loggedNumbers(log, "database: " + name + " texts used this run:")) {
      ++texts;
      const auto it = tables[name].find(id);
      if (it == tables[name].end()) faults.push_back(name + " text " + std::to_string(id) + " is missing");
      else if (isStandInText(it->second)) faults.push_back(name + " text " + std::to_string(id) + " is \"" + it->second + "\"");
    }
  }
  // Texts looked up in every table at once.
  for (const int id : loggedNumbers(log, "database: any texts used this run:")) {
    ++texts;
    bool found = false;
    for (const auto& [name, rows] : tables) found = found || (rows.count(id) != 0 && !isStandInText(rows.at(id)));
    if (!found) faults.push_back("text " + std::to_string(id) + " is in no table");
  }
  if (usedTexts != nullptr) *usedTexts = texts;
  return faults;
}

}  // namespace qvtest
