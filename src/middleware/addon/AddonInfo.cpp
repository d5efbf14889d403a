// Add-on information texts: "001,Name", list lines, a ';' line, description lines.

#include <cstring>

#include "middleware/addon/AddonList.h"

namespace {

// Lines of the text. Runs of CR and LF end a line, so empty lines do not exist; a last line without a
// line end counts like the others.
std::vector<std::string_view> splitLines(std::string_view text) {
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<std::string_view> lines;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
    if (i > start) lines.push_back(text.substr(start, std::min(i - start, kAddonLineMax)));
  }
  return lines;
}

}  // namespace

bool addonParseInfoText(std::string_view text, AddonInfo& out) {
  out = AddonInfo{};
  const std::vector<std::string_view> lines = splitLines(text);
  if (lines.empty()) return false;
  const std::string_view first = lines[0];
  int32_t number = 0;
  for (size_t i = 0; i < 3 && i < first.size() && first[i] >= '0' && first[i] <= '9'; ++i)
    number = number * 10 + (first[i] - '0');
  if (number == 0 || first.size() < 4 || first[3] != ',') return false;
  out.number = number;
  out.name = std::string(first.substr(4, kAddonNameMax));
  size_t j = 1;
  for (; j < lines.size() && lines[j][0] != ';'; ++j) out.lines.emplace_back(lines[j]);
  ++j;  // the ';' line
  size_t length = 0;
  for (; j < lines.size() && lines[j][0] != ';'; ++j) {
    length += lines[j].size() + 2;
    if (length > kAddonDescriptionMax) break;
    out.description.append(lines[j]);
    out.description.append("#n");
  }
  const size_t last = out.description.rfind("#n");
  if (last != std::string::npos) out.description.erase(last, 2);
  return true;
}
