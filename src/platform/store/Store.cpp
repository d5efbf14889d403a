#include "platform/store/Store.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/Log.h"
#include "platform/os/BoundedFile.h"
#include "platform/os/File.h"
#include "platform/store/CrashNote.h"

namespace platform::store {
namespace {

constexpr const char* kOwnFiles[] = {"achievements.txt", "crash-note.txt"};

struct StoreState {
  std::mutex mutex;
  std::string chosen;   // set by storeSetFolder; empty means the default
  std::string folder;   // the open folder; empty while closed
  std::string problem;  // why the last storeOpen failed
};

StoreState& state() {
  static StoreState s;
  return s;
}

std::atomic<uint32_t> g_generation{1};

void setProblem(const std::string& problem) {
  std::lock_guard<std::mutex> lock(state().mutex);
  state().problem = problem;
}

// Owner-only folders: the store holds the player's saves. The caller tells the player once why the
// store cannot be used (storeProblem), so the reasons here go to the log only.
bool makeFolders(const std::string& path) {
  std::string problem;
  if (!os::createDirectories(path, 0700, &problem)) {
    setProblem(problem);
    QV_LOG_INFO("store: \"%s\" cannot be used: %s", path.c_str(), problem.c_str());
    return false;
  }
  return true;
}

bool canWriteIn(const std::string& folder) {
  std::string probe = folder + "/.write-probe-XXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) {
    setProblem("cannot write in \"" + folder + "\": " + std::strerror(errno));
    QV_LOG_INFO("store: cannot write in \"%s\"", folder.c_str());
    return false;
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

bool isOwnFile(std::string_view name) {
  for (const char* own : kOwnFiles) {
    if (name == own) return true;
  }
  return false;
}

// "<name>.tmpXXXXXX" of the atomic whole-file write and ".write-probe-XXXXXX" of storeOpen: six
// characters from mkstemp's set.
bool isOwnTemporary(const std::string& name) {
  auto sixRandom = [&name](size_t at) {
    if (name.size() != at + 6) return false;
    for (size_t i = at; i < name.size(); ++i) {
      const char c = name[i];
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
  };
  constexpr std::string_view kProbe = ".write-probe-";
  if (name.compare(0, kProbe.size(), kProbe) == 0) return sixRandom(kProbe.size());
  const size_t tmp = name.rfind(".tmp");
  return tmp != std::string::npos && tmp > 0 && sixRandom(tmp + 4);
}

bool isPlainName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name.front() == '.') return false;
  if (name.find("..") != std::string_view::npos) return false;
  for (const char c : name) {
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  return true;
}

// What stands at a path, the last name looked at itself: a link is Other, whatever it leads to.
StoreEntry entryAt(const std::string& path, const char** what = nullptr) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return StoreEntry::None;
    if (what != nullptr) *what = "something that cannot be looked at";
    return StoreEntry::Other;
  }
  if (S_ISREG(info.st_mode)) return StoreEntry::File;
  if (what != nullptr) {
    *what = S_ISDIR(info.st_mode)    ? "a folder"
            : S_ISFIFO(info.st_mode) ? "a named pipe"
            : S_ISLNK(info.st_mode)  ? "a symbolic link"
            : S_ISSOCK(info.st_mode) ? "a socket"
                                     : "a device";
  }
  return StoreEntry::Other;
}

// True (logged) when something other than a regular file stands at the path: the player or another
// program put it there, and the store neither waits on it nor replaces it.
bool refuseOther(const std::string& path) {
  const char* what = "not a regular file";
  if (entryAt(path, &what) != StoreEntry::Other) return false;
  QV_LOG_WARN("store: \"%s\" is %s, not a regular file; it is left as it is", path.c_str(), what);
  return true;
}

// The full path of a name in the open store, or empty (logged) when there is none.
std::string pathOf(std::string_view name) {
  std::lock_guard<std::mutex> lock(state().mutex);
  if (state().folder.empty()) return {};
  return state().folder + "/" + std::string(name);
}

StoreRead readPath(const std::string& path, std::vector<uint8_t>& out, int64_t maxSize) {
  out.clear();
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return StoreRead::Missing;
    QV_LOG_WARN("store: cannot look at \"%s\": %s", path.c_str(), std::strerror(errno));
    return StoreRead::Unreadable;
  }
  if (!S_ISREG(info.st_mode)) {
    QV_LOG_WARN("store: \"%s\" is not a regular file", path.c_str());
    return StoreRead::NotAFile;
  }
  if (info.st_size > maxSize) {
    QV_LOG_WARN("store: \"%s\" is too large (%lld bytes)", path.c_str(),
                static_cast<long long>(info.st_size));
    return StoreRead::Unreadable;
  }
  // The bounded read opens without blocking and looks again at what it opened: a pipe or device put
  // in place since the look above is refused instead of waited on or read without end.
  const os::BoundedReadStatus read = os::readBoundedFile(path, static_cast<uint64_t>(maxSize), out);
  if (read == os::BoundedReadStatus::Ok) return StoreRead::Ok;
  out.clear();
  QV_LOG_WARN("store: \"%s\" %s", path.c_str(), os::boundedReadReason(read, static_cast<uint64_t>(maxSize)).c_str());
  return read == os::BoundedReadStatus::NotRegular ? StoreRead::NotAFile : StoreRead::Unreadable;
}

// A symbolic link the player put at a name is kept: the file it leads to is the one replaced (its
// temporary beside it), as reads go through the link too. A link to anything but a regular file, or to
// nothing, is left as it is.
bool writePath(const std::string& path, const void* data, size_t size) {
  std::string target = path;
  struct stat link;
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    struct stat info;
    const bool regular = resolved != nullptr && ::stat(resolved, &info) == 0 && S_ISREG(info.st_mode);
    if (resolved != nullptr) target = resolved;
    std::free(resolved);
    if (!regular) {
      QV_LOG_WARN("store: \"%s\" is a symbolic link to %s; it is left as it is", path.c_str(),
                  target == path ? "nothing" : "something other than a regular file");
      return false;
    }
  }
  if (!os::writeWholeFileAtomic(target, data, size)) {
    QV_LOG_WARN("store: cannot write \"%s\"", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

void storeSetFolder(const std::string& folder) {
  storeClose();
  std::lock_guard<std::mutex> lock(state().mutex);
  state().chosen = folder;
  g_generation.fetch_add(1);
}

std::string storeDefaultFolderFor(const char* xdgDataHome, const char* home) {
  // Relative values are invalid for XDG_DATA_HOME and are ignored.
  if (xdgDataHome != nullptr && xdgDataHome[0] == '/') return std::string(xdgDataHome) + "/quorvale";
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/quorvale";
  return {};
}

std::string storeChosenFolder() {
  {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (!state().chosen.empty()) return state().chosen;
  }
  return storeDefaultFolderFor(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

bool storeOpen() {
  std::string folder = storeChosenFolder();
  if (folder.empty()) {
    setProblem("neither XDG_DATA_HOME nor HOME is set");
    QV_LOG_INFO("store: no folder: %s", "neither XDG_DATA_HOME nor HOME is set");
    return false;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!makeFolders(folder) || !canWriteIn(folder)) return false;
  crashNotePrepare(folder.c_str());
  std::lock_guard<std::mutex> lock(state().mutex);
  state().folder = folder;
  g_generation.fetch_add(1);
  QV_LOG_INFO("store: using \"%s\"", folder.c_str());
  return true;
}

void storeClose() {
  std::lock_guard<std::mutex> lock(state().mutex);
  if (state().folder.empty()) return;
  state().folder.clear();
  g_generation.fetch_add(1);
}

std::string storeProblem() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().problem;
}

int32_t storeRemoveStaleTemporaries() {
  const std::string folder = storeFolder();
  if (folder.empty()) return 0;
  std::vector<os::DirectoryEntry> entries;
  if (!os::listDirectory(folder, entries)) return 0;
  int32_t removed = 0;
  for (const os::DirectoryEntry& e : entries) {
    if (e.isDirectory || !isOwnTemporary(e.name)) continue;
    const std::string path = folder + "/" + e.name;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (::unlink(path.c_str()) == 0) {
      QV_LOG_INFO("store: removed \"%s\", left by a write that did not finish", e.name.c_str());
      ++removed;
    }
  }
  return removed;
}

bool storeFileIsReadOnly(std::string_view name) {
  if (!storeIsValidName(name)) return false;
  const std::string path = pathOf(name);
  struct stat info;
  // The owner's write bit, not access(): the superuser may write anywhere, but a player who took the
  // bit away meant the file to stay as it is.
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         (info.st_mode & S_IWUSR) == 0;
}

bool storeIsOpen() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return !state().folder.empty();
}

std::string storeFolder() {
  std::lock_guard<std::mutex> lock(state().mutex);
  return state().folder;
}

uint32_t storeGeneration() { return g_generation.load(); }

bool storeIsValidName(std::string_view name) { return isPlainName(name) && !isOwnFile(name); }

StoreRead storeReadFile(std::string_view name, std::vector<uint8_t>& out) {
  out.clear();
  if (!storeIsValidName(name)) {
    QV_LOG_WARN("store: refused file name \"%.*s\"", static_cast<int>(name.size()), name.data());
    return StoreRead::Missing;
  }
  const std::string path = pathOf(name);
  if (path.empty()) return StoreRead::Missing;
  return readPath(path, out, kStoreMaxFileSize);
}

int64_t storeFileSize(std::string_view name) {
  if (!storeIsValidName(name)) return -1;
  const std::string path = pathOf(name);
  if (path.empty()) return -1;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  if (info.st_size > kStoreMaxFileSize) return -1;
  return static_cast<int64_t>(info.st_size);
}

StoreEntry storeEntryKind(std::string_view name) {
  if (!storeIsValidName(name)) return StoreEntry::None;
  const std::string path = pathOf(name);
  return path.empty() ? StoreEntry::None : entryAt(path);
}

bool storeWriteFile(std::string_view name, const void* data, size_t size) {
  if (!storeIsValidName(name)) {
    QV_LOG_WARN("store: refused file name \"%.*s\"", static_cast<int>(name.size()), name.data());
    return false;
  }
  if (data == nullptr && size > 0) return false;
  const std::string path = pathOf(name);
  if (path.empty()) {
    QV_LOG_WARN("store: not written, no store is open: \"%.*s\"", static_cast<int>(name.size()), name.data());
    return false;
  }
  return writePath(path, data, size);
}

namespace {

StoreWrite writeErrorKind(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG ? StoreWrite::NoSpace : StoreWrite::Failed;
}

void syncFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);  // some file systems refuse to sync a folder; the rename itself still stands
  ::close(dir);
}

// The path of a valid name in the open store, or empty after logging why not.
std::string writablePathOf(std::string_view name) {
  if (!storeIsValidName(name)) {
    QV_LOG_WARN("store: refused file name \"%.*s\"", static_cast<int>(name.size()), name.data());
    return {};
  }
  std::string path = pathOf(name);
  if (path.empty()) {
    QV_LOG_WARN("store: not written, no store is open: \"%.*s\"", static_cast<int>(name.size()), name.data());
  }
  return path;
}

}  // namespace

StoreWrite storeWriteFileSynced(std::string_view name, const void* data, size_t size) {
  if (data == nullptr && size > 0) return StoreWrite::Failed;
  const std::string path = writablePathOf(name);
  if (path.empty()) return StoreWrite::Failed;
  if (refuseOther(path)) return StoreWrite::Failed;
  // Never through a symbolic link (the store writes its own files only), and never waiting: a pipe put
  // in place since the look above would hold a plain open until some reader came. The file is emptied
  // only once it is known to be a regular file.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP || error == ENXIO || error == EISDIR) {
      QV_LOG_WARN("store: \"%s\" is not a regular file; it is left as it is", path.c_str());
      return StoreWrite::Failed;
    }
    QV_LOG_WARN("store: cannot write \"%s\": %s", path.c_str(), std::strerror(error));
    return writeErrorKind(error);
  }
  struct stat opened;
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    QV_LOG_WARN("store: \"%s\" is not a regular file; it is left as it is", path.c_str());
    return StoreWrite::Failed;
  }
  if (::ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    QV_LOG_WARN("store: cannot empty \"%s\": %s", path.c_str(), std::strerror(error));
    ::unlink(path.c_str());
    return writeErrorKind(error);
  }
  const auto* in = static_cast<const uint8_t*>(data);
  size_t done = 0;
  int error = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, in + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) {
      error = ENOSPC;  // a write that makes no progress has run out of room
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error != 0) {
    QV_LOG_WARN("store: writing \"%s\" failed: %s", path.c_str(), std::strerror(error));
    ::unlink(path.c_str());
    return writeErrorKind(error);
  }
  return StoreWrite::Ok;
}

StoreWrite storeRenameFile(std::string_view from, std::string_view to) {
  const std::string source = writablePathOf(from);
  const std::string target = writablePathOf(to);
  if (source.empty() || target.empty()) return StoreWrite::Failed;
  if (refuseOther(source) || refuseOther(target)) return StoreWrite::Failed;
  if (::rename(source.c_str(), target.c_str()) != 0) {
    const int error = errno;
    QV_LOG_WARN("store: cannot rename \"%s\" to \"%s\": %s", source.c_str(), target.c_str(),
                std::strerror(error));
    return writeErrorKind(error);
  }
  syncFolderOf(target);
  return StoreWrite::Ok;
}

bool storeRemoveFile(std::string_view name) {
  const std::string path = writablePathOf(name);
  if (path.empty() || refuseOther(path)) return false;
  if (::unlink(path.c_str()) != 0) {
    if (errno == ENOENT) return true;
    QV_LOG_WARN("store: cannot remove \"%s\": %s", path.c_str(), std::strerror(errno));
    return false;
  }
  syncFolderOf(path);
  return true;
}

StoreRead storeReadOwnFile(std::string_view name, std::vector<uint8_t>& out, size_t maxSize) {
  out.clear();
  if (!isOwnFile(name)) return StoreRead::Missing;
  const std::string path = pathOf(name);
  if (path.empty()) return StoreRead::Missing;
  return readPath(path, out, static_cast<int64_t>(maxSize));
}

bool storeWriteOwnFile(std::string_view name, const void* data, size_t size) {
  if (!isOwnFile(name) || (data == nullptr && size > 0)) return false;
  const std::string path = pathOf(name);
  if (path.empty()) return false;
  return writePath(path, data, size);
}

}  // namespace platform::store
