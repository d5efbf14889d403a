/*
 * Converts between a list of achievement names and newline-separated text, and moves that text
 * through the store's own-file calls, so loading and saving both need an open store.
 */
#include "platform/store/AchievementFile.h"

#include <algorithm>
#include <string_view>

#include "base/Log.h"

namespace platform::store {
namespace {

constexpr const char* kFileName = "achievements.txt";
// Far more than any real list; a larger file is not ours.
constexpr size_t kMaxFileSize = 64 * 1024;
constexpr size_t kMaxNameLength = 128;

std::string_view trimmed(std::string_view line) {
  // Counting '\r' as blank lets a file with CRLF line ends give the same names.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  return line;
}

}  // namespace

void storeParseAchievements(std::string_view text, std::vector<std::string>& names) {
  names.clear();
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = trimmed(text.substr(0, end));
    // A last line without a newline makes find return npos; the empty view then ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty()) continue;
    if (line.size() > kMaxNameLength || line.find('\0') != std::string_view::npos) {
      QV_LOG_WARN("store: ignored a malformed line in %s", kFileName);
      continue;
    }
    // The first occurrence keeps its place: "A\nB\nA" gives A, B.
    if (std::find(names.begin(), names.end(), line) == names.end()) names.emplace_back(line);
  }
}

StoreRead storeLoadAchievements(std::vector<std::string>& names) {
  names.clear();
  std::vector<uint8_t> bytes;
  const StoreRead result = storeReadOwnFile(kFileName, bytes, kMaxFileSize);
  // The list is already empty here, so only the result tells a missing file from an unreadable
  // one.
  if (result != StoreRead::Ok) return result;
  storeParseAchievements(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), names);
  return StoreRead::Ok;
}

bool storeSaveAchievements(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    // A line break inside a name would make it read back as two.
    if (name.empty() || name.find_first_of("\r\n") != std::string::npos) continue;
    text += name;
    text += '\n';
  }
  return storeWriteOwnFile(kFileName, text.data(), text.size());
}

}  // namespace platform::store
