// Mount names to host paths: language and region variants, the folder each mount may not leave, and
// letter case matched the way the data's original file system did (without regard to case).

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/Utf8.h"
#include "platform/os/CodePage.h"
#include "platform/os/File.h"
#include "platform/store/Store.h"
#include "sources/kernel/DataFolder.h"
#include "sources/kernel/Kernel.h"
#include "sources/kernel/KernelFile.h"
#include "sources/kernel/KernelFileInternal.h"

namespace {

// The app mount's prefix includes its slash, while the other two stop at the colon. Text such as
// "app0:data/x" therefore matches no prefix and is refused by the colon test in
// kernelTranslateParts.
constexpr char kApp[] = "app0:/";
constexpr char kAddon[] = "addcont0:";
constexpr char kSave[] = "savedata0:";
constexpr char kAddonPackPrefix[] = "addcont0:KORVALDUSTADLC";
constexpr const char* kMovies[] = {"game_op.usm", "game_ed.usm", "game_event.usm"};

// Atomic because it may be replaced while another thread translates a path. Null means no source
// is set, and kernelGetRegion then answers 1.
std::atomic<KernelRegionFn> gRegionSource{nullptr};

bool startsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The length is tested first: with a tail longer than the text, the unsigned subtraction would
// wrap to a huge position and compare would throw.
bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A language other than 0 and 2 maps to EN. The add-on folder needs a suffix for whatever language
// is set, while the CPK names take one just for 0 and 2.
const char* languageSuffix(int32_t language) {
  if (language == 0) return "JP";
  if (language == 2) return "CN";
  return "EN";
}

// Compares the whole name with regard to case, so "GAME_OP.USM" or a name with a folder in front
// gets no movie variant.
bool isMovie(const std::string& name) {
  for (const char* m : kMovies)
    if (name == m) return true;
  return false;
}

// The movie folder of a language in a region; null when the plain folder serves.
const char* movieVariant(int32_t language, int32_t region) {
  // The region is tested before the language, so region 3 gives MOVIE_EU even when the language is
  // 0 or 2.
  if (region == 3) return "MOVIE_EU";
  if (language == 0) return "MOVIE_JP";
  if (language == 2) return "MOVIE_CN";
  return nullptr;
}

// '\' separators become '/', except the second byte of a double-byte character.
std::string slashes(const std::string& path) {
  std::string out = path;
  for (size_t i = 0; i < out.size(); ++i) {
    // In code page 932 the second byte of a character may be 0x5C, the code of '\': the pair 0x83
    // 0x5C is one katakana. Both bytes are skipped so that the character survives. A lead byte at
    // the very end has no partner and is treated like an ordinary byte.
    if (platform::os::isCp932LeadByte(static_cast<uint8_t>(out[i])) && i + 1 < out.size()) {
      ++i;
      continue;
    }
    if (out[i] == '\\') out[i] = '/';
  }
  return out;
}

// A path that stays inside its folder: relative, and no component "..".
bool staysInside(const std::string& relative, const char* consolePath) {
  // Separators are unified first, so a ".." followed by '\' is caught just like "../".
  const std::string path = slashes(relative);
  if (!path.empty() && path[0] == '/') {
    QV_LOG_WARN("kernel: \"%s\" is refused: an absolute path leaves its mount's folder", consolePath);
    return false;
  }
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    // Whole components are compared: "a..b" passes, while "a/../b" is refused although it would
    // end up inside the folder.
    if (path.compare(start, end - start, "..") == 0) {
      QV_LOG_WARN("kernel: \"%s\" is refused: \"..\" leaves its mount's folder", consolePath);
      return false;
    }
    start = end + 1;
  }
  return true;
}

// root + "/" + relative, each missing component replaced by an existing name that differs only in
// letter case (the data was made for a file system that ignores case).
std::string matchCase(const std::string& root, const std::string& relative) {
  const std::string exact = relative.empty() ? root : root + "/" + relative;
  // The exact path costs one existence test; the folder listings below are read just when it
  // fails.
  if (relative.empty() || platform::os::pathExists(exact)) return exact;
  std::string current = root;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    std::string part = relative.substr(start, end - start);
    // With "MOVIE" on disk and "movie" asked for, the listing of the folder reached so far
    // supplies "MOVIE". If several names differ only in case, the first one listed wins. Without a
    // match the part stays as asked, so the result may name a path that does not exist.
    if (!part.empty() && !platform::os::pathExists(current + "/" + part)) {
      std::vector<platform::os::DirectoryEntry> entries;
      if (platform::os::listDirectory(current, entries)) {
        for (const auto& e : entries) {
          if (kernelStricmp(e.name.c_str(), part.c_str()) == 0) {
            part = e.name;
            break;
          }
        }
      }
    }
    if (!part.empty()) current += "/" + part;
    start = end + 1;
  }
  return current;
}

// Both resolved: `real` is `root` or lies below it.
bool liesInside(const std::string& real, const std::string& root) {
  if (real == root) return true;
  // The character after the root must be a slash, otherwise "/data2/x" would count as lying in
  // "/data". The root "/" is exempt because it ends in its own slash.
  return real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
         (root == "/" || real[root.size()] == '/');
}

// True when the deepest existing part of `path` resolves (links followed) inside `root`.
bool resolvesInside(const std::string& root, const std::string& path, const char* consolePath) {
  std::string realRoot;
  if (!platform::os::resolveRealPath(root, realRoot)) return true;  // nothing there to lead out
  std::string probe = path, real;
  // A path that does not exist cannot be resolved, so its last component is dropped until one
  // does. For "/d/new/file" with just "/d" present, "/d/new" fails too and "/d" is compared with
  // the root.
  while (!platform::os::resolveRealPath(probe, real)) {
    const size_t slash = probe.find_last_of('/');
    if (slash == std::string::npos || probe.size() <= root.size()) return true;
    probe.resize(slash);
  }
  if (liesInside(real, realRoot)) return true;
  QV_LOG_WARN("kernel: \"%s\" is refused: it leads out of its mount's folder through a link", consolePath);
  return false;
}

// char may be signed, which makes bytes from 0x80 up negative, hence the cast. The two conversions
// below copy text that passes this test unchanged.
bool isAscii(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

using Converter = platform::os::ConvertStatus (*)(const char*, size_t, char*, size_t, size_t*);

// Works in two passes: the first has no output buffer and yields the size, the second fills a
// buffer one byte larger, and the last resize drops what was not written. When this returns false,
// out may already have been overwritten.
bool convertWhole(Converter convert, const std::string& in, std::string& out) {
  size_t needed = 0;
  if (convert(in.data(), in.size(), nullptr, 0, &needed) != platform::os::ConvertStatus::Ok) return false;
  out.assign(needed + 1, '\0');
  size_t written = 0;
  if (convert(in.data(), in.size(), out.data(), out.size(), &written) != platform::os::ConvertStatus::Ok)
    return false;
  out.resize(written);
  return true;
}

}  // namespace

bool kernelCp932ToHost(const std::string& cp932, std::string& host) {
  if (isAscii(cp932)) {
    host = cp932;
    return true;
  }
  return convertWhole(platform::os::cp932ToUtf8, cp932, host);
}

bool kernelHostToCp932(const std::string& host, std::string& cp932) {
  if (isAscii(host)) {
    cp932 = host;
    return true;
  }
  return convertWhole(platform::os::utf8ToCp932, host, cp932);
}

// The buffer at out must hold kKernelWideNameSize bytes. A value that is no Unicode character, or
// a failed conversion, gives the empty string; a name that is merely too long is kept in its cut
// form.
char* kernelWideToCp932(char* out, const wchar_t* wideText) {
  if (out == nullptr) return out;
  out[0] = '\0';
  if (wideText == nullptr) return out;
  std::string utf8;
  // A character takes at most four bytes in UTF-8 and at least one in the output, so four times
  // the output size is enough text to fill it. Longer input is not read further.
  for (const wchar_t* w = wideText; *w != 0 && utf8.size() < 4 * kKernelWideNameSize; ++w) {
    const uint32_t c = static_cast<uint32_t>(*w);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return out;  // no character: no name
    qv::utf8Append(utf8, c);
  }
  const platform::os::ConvertStatus status =
      platform::os::utf8ToCp932(utf8.data(), utf8.size(), out, kKernelWideNameSize, nullptr);
  if (status != platform::os::ConvertStatus::Ok && status != platform::os::ConvertStatus::Truncated)
    out[0] = '\0';
  return out;
}

void kernelSetRegionSource(KernelRegionFn source) { gRegionSource.store(source); }

KernelRegionFn kernelGetRegionSource() { return gRegionSource.load(); }

int32_t kernelGetRegion() {
  // Loaded once, so that the pointer tested is the pointer called even if the source is replaced
  // in between.
  const KernelRegionFn source = gRegionSource.load();
  return source != nullptr ? source() : 1;
}

// Works on the text alone and looks at no file. `inside` is what followed the mount name,
// `relative` is the host-side path with the language and region variants applied, and `confine` is
// set just for add-ons. An unknown mount returns false with out already reset.
bool kernelTranslateParts(const char* consolePath, KernelTranslation& out) {
  if (consolePath == nullptr) return false;
  const int32_t language = kernelGetLanguage();
  const std::string path = consolePath;
  out = KernelTranslation{};
  if (startsWith(consolePath, kAddon)) {
    out.kind = KernelMount::Addon;
    // For language 2, "addcont0:x/a.bin" gives confine "DLC_CN" and relative "DLC_CN/x/a.bin".
    out.confine = std::string("DLC_") + languageSuffix(language);
    out.inside = path.substr(std::strlen(kAddon));
    out.relative = out.confine + "/" + out.inside;
    return true;
  }
  if (startsWith(consolePath, kApp)) {
    out.kind = KernelMount::App;
    out.inside = path.substr(std::strlen(kApp));
    std::string rest = out.inside;
    // The last four characters, ".CPK", are cut and put back behind the suffix: for language 0,
    // "data/GAME.CPK" becomes "data/GAME_JP.CPK". Languages other than 0 and 2 keep the plain
    // file.
    if (rest == "data/GAME.CPK" || rest == "data/SYSTEM.CPK") {
      if (language == 0 || language == 2)
        rest = rest.substr(0, rest.size() - 4) + "_" + languageSuffix(language) + ".CPK";
    } else if (startsWith(rest.c_str(), "data/MOVIE/MOVIE/") && isMovie(rest.substr(17))) {
      // 17 is the length of "data/MOVIE/MOVIE/". With language 0 and region 1,
      // "data/MOVIE/MOVIE/game_op.usm" becomes "data/MOVIE/MOVIE_JP/game_op.usm".
      if (const char* folder = movieVariant(language, kernelGetRegion()))
        rest = std::string("data/MOVIE/") + folder + "/" + rest.substr(17);
    }
    out.relative = rest;
    return true;
  }
  if (startsWith(consolePath, kSave)) {
    out.kind = KernelMount::Save;
    out.inside = path.substr(std::strlen(kSave));
    out.relative = out.inside;
    return true;
  }
  // A colon left at this point means a mount name that matched no prefix; text without one is
  // taken as a relative path.
  if (path.find(':') != std::string::npos) return false;
  out.kind = KernelMount::Relative;
  out.inside = path;
  out.relative = path;
  // Here the movie folder may lie at any depth: for language 2 outside region 3,
  // "x/MOVIE/game_ed.usm" becomes "x/MOVIE_CN/game_ed.usm". The tail starts with a slash, so a
  // bare "MOVIE/game_ed.usm" is left alone.
  for (const char* m : kMovies) {
    const std::string tail = std::string("/MOVIE/") + m;
    if (!endsWith(path, tail)) continue;
    if (const char* folder = movieVariant(language, kernelGetRegion()))
      out.relative = path.substr(0, path.size() - tail.size()) + "/" + folder + "/" + m;
    break;
  }
  return true;
}

bool kernelTranslatePath(const char* consolePath, std::string* out) {
  KernelTranslation t;
  if (!kernelTranslateParts(consolePath, t)) return false;
  if (out != nullptr) *out = t.relative;
  return true;
}

// Opens first and then checks where the opened file really lies, so the answer concerns this very
// file and not whatever the name leads to at another moment.
bool kernelOpenDataFile(const std::string& hostPath, const platform::os::FileOpenFlags& flags,
                        platform::os::File& file) {
  platform::os::FileOpenFlags rules = flags;
  rules.regularOnly = true;
  if (!file.open(hostPath, rules)) return false;
  const std::string data = kernelGetDataFolder();
  if (data.empty() || hostPath.size() <= data.size() + 1 || hostPath.compare(0, data.size(), data) != 0 ||
      hostPath[data.size()] != '/')
    return true;  // not the game's data: only the file kind matters
  std::string root = data;
  const size_t start = data.size() + 1;
  const size_t end = hostPath.find('/', start);
  // Inside an add-on folder the limit narrows from the data folder to that folder, so a link from
  // one "DLC_" folder into another is refused. Case is ignored because matchCase may have taken
  // the folder's spelling from the disk.
  if (end != std::string::npos && kernelStricmp(hostPath.substr(start, 4).c_str(), "DLC_") == 0)
    root = hostPath.substr(0, end);
  std::string realRoot, real;
  // A path that cannot be resolved is refused as well, since nothing then shows that it lies
  // inside.
  if (!platform::os::resolveRealPath(root, realRoot) || !file.realPath(real) || !liesInside(real, realRoot)) {
    QV_LOG_WARN("kernel: \"%s\" is refused: it leads out of \"%s\" through a link", hostPath.c_str(),
                root.c_str());
    file.close();
    return false;
  }
  return true;
}

bool kernelStoreName(const std::string& cp932, std::string& name, const char* consolePath) {
  // Conversion comes first because the store's name rule is applied to the host spelling.
  if (!kernelCp932ToHost(cp932, name)) {
    QV_LOG_WARN("kernel: \"%s\" is refused: the name is not code page 932 text", consolePath);
    return false;
  }
  if (!platform::store::storeIsValidName(name)) {
    QV_LOG_WARN("kernel: \"%s\" is refused: not a plain file name of the store", consolePath);
    return false;
  }
  return true;
}

bool kernelHostPath(const char* consolePath, std::string& out) {
  KernelTranslation t;
  if (!kernelTranslateParts(consolePath, t)) {
    QV_LOG_WARN("kernel: \"%s\" has no known mount name", consolePath != nullptr ? consolePath : "(null)");
    return false;
  }
  // A save name is a single file in the store folder, so kernelStoreName takes the place of the
  // folder and link checks used for the other mounts.
  if (t.kind == KernelMount::Save) {
    std::string name;
    if (!kernelStoreName(t.relative, name, consolePath)) return false;
    const std::string folder = platform::store::storeFolder();
    if (folder.empty()) {
      QV_LOG_WARN("kernel: \"%s\": no store folder is open", consolePath);
      return false;
    }
    out = folder + "/" + name;
    return true;
  }
  // `inside` is checked rather than `relative`: behind the "DLC_" folder, the leading slash of
  // "addcont0:/x" would no longer be at the start and would pass.
  if (!staysInside(t.inside, consolePath)) return false;
  const std::string data = kernelGetDataFolder();
  // For an add-on the language folder becomes the root, so the link check below holds the path to
  // that folder and not merely to the data folder.
  const std::string root = t.confine.empty() ? data : matchCase(data, t.confine);
  std::string relative;
  // Separators are replaced before the conversion because slashes() knows double-byte characters
  // by their code page 932 lead bytes. An add-on uses `inside`, as its root already contains the
  // "DLC_" folder.
  if (!kernelCp932ToHost(slashes(t.kind == KernelMount::Addon ? t.inside : t.relative), relative)) {
    QV_LOG_WARN("kernel: \"%s\" is refused: the path is not code page 932 text", consolePath);
    return false;
  }
  while (!relative.empty() && relative.back() == '/') relative.pop_back();
  out = matchCase(root, relative);
  return resolvesInside(root, out, consolePath);
}

int32_t kernelParseAddonPath(const char* consolePath) {
  size_t digits = 0;
  const int32_t slot = kernelAddonPathNumber(consolePath, &digits);
  return slot >= 0 && slot < kKernelAddonSlots ? slot : -1;
}

int32_t kernelAddonPathNumber(const char* consolePath, size_t* end) {
  if (consolePath == nullptr || !startsWith(consolePath, kAddonPackPrefix)) return -1;
  const size_t start = std::strlen(kAddonPackPrefix);
  int64_t value = 0;
  size_t i = start;
  // At most nine digits are read, so the value stays below 2^31. "addcont0:KORVALDUSTADLC0012/x"
  // gives 12 and sets *end to 27, the index of the slash; a tenth digit would be left at *end.
  while (i < start + 9 && consolePath[i] >= '0' && consolePath[i] <= '9')
    value = value * 10 + (consolePath[i++] - '0');
  if (i == start) return -1;
  if (end != nullptr) *end = i;
  return value > 0x7fffffff ? -1 : static_cast<int32_t>(value);
}
