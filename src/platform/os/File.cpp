/*
 * Carries out file and folder work with POSIX calls and turns their outcomes into plain results. A
 * File holds at most one descriptor, with -1 meaning closed: both open() forms drop the old one,
 * translate their rules into flags and go through openWith(), after which read(), write() and
 * seek() share the descriptor's position. The free functions start from a path on each call and
 * keep nothing between calls. Reads and writes go on after short transfers and signal
 * interruptions.
 */
#include "platform/os/File.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/Log.h"

namespace platform::os {
namespace {

// Reads errno, so it must be called before another library call can change it.
const char* reason() { return std::strerror(errno); }

// One read() may deliver less than was asked for, so the loop goes on until the buffer is full or
// a 0 marks the end of the file. An error gives -1 even when earlier rounds already stored bytes.
int64_t readAll(int fd, void* buffer, size_t size) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool writeAll(int fd, const void* data, size_t size) {
  const auto* in = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, in + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure too, since retrying it could loop forever.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The folder that holds the path's last name: "save/a.dat" gives "save", "a.dat" gives "." and
// "/a.dat" gives "/".
std::string parentOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

File::~File() { close(); }

// The source is set to -1 so that its destructor does not close the descriptor that now belongs to
// this object.
File::File(File&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  // Without this test a self-move would close the descriptor and then lose it.
  if (this != &other) {
    close();
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

bool File::open(const std::string& path, FileMode mode) {
  close();
  // O_CLOEXEC keeps the descriptor from leaking into a program started later by exec.
  int flags = O_CLOEXEC;
  switch (mode) {
    case FileMode::Read:
      flags |= O_RDONLY;
      break;
    case FileMode::Write:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case FileMode::ReadWrite:
      flags |= O_RDWR | O_CREAT;
      break;
    case FileMode::Append:
      flags |= O_WRONLY | O_CREAT | O_APPEND;
      break;
  }
  return openWith(path, flags);
}

bool File::open(const std::string& path, const FileOpenFlags& rules) {
  close();
  int flags = O_CLOEXEC;
  // Truncate and append are ignored without write, and exclusive without create, because POSIX
  // leaves O_TRUNC on a read-only open and O_EXCL without O_CREAT undefined.
  if (rules.write) {
    flags |= rules.read ? O_RDWR : O_WRONLY;
    if (rules.truncate) flags |= O_TRUNC;
    if (rules.append) flags |= O_APPEND;
  } else {
    flags |= O_RDONLY;
  }
  if (rules.create) flags |= O_CREAT;
  if (rules.create && rules.exclusive) flags |= O_EXCL;
  return openWith(path, flags, rules.regularOnly);
}

bool File::openWith(const std::string& path, int flags, bool regularOnly) {
  // O_NONBLOCK lets the open of a pipe return at once, and O_NOCTTY stops a terminal from becoming
  // the controlling one. The non-blocking flag is taken off again once the file has proved
  // regular.
  if (regularOnly) flags |= O_NONBLOCK | O_NOCTTY;
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) {
    // A missing file is an ordinary answer for readers that probe; only say why at debug level.
    QV_LOG_DEBUG("file: cannot open \"%s\": %s", path.c_str(), reason());
    return false;
  }
  if (regularOnly) {
    struct stat info;
    // fstat() looks at what was actually opened, so a path swapped after the open cannot change
    // the answer.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      QV_LOG_WARN("file: \"%s\" is refused: not a regular file", path.c_str());
      ::close(fd);
      return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  // Members change only on success. Both callers have closed the old file by now, so a failed open
  // leaves the object closed.
  fd_ = fd;
  path_ = path;
  return true;
}

void File::close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

int64_t File::read(void* buffer, size_t size) {
  // A null buffer is accepted only with size 0, which then reads nothing and returns 0.
  if (fd_ < 0 || (buffer == nullptr && size > 0)) return -1;
  const int64_t n = readAll(fd_, buffer, size);
  if (n < 0) QV_LOG_WARN("file: read from \"%s\" failed: %s", path_.c_str(), reason());
  return n;
}

int64_t File::readAt(uint64_t offset, void* buffer, size_t size) {
  if (fd_ < 0 || (buffer == nullptr && size > 0)) return -1;
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < size) {
    // pread() takes its own offset and does not move the shared position, so bytes already
    // received are added to the offset for the next round.
    const ssize_t n = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      QV_LOG_WARN("file: read from \"%s\" at %llu failed: %s", path_.c_str(),
                  static_cast<unsigned long long>(offset), reason());
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t File::write(const void* data, size_t size) {
  if (fd_ < 0 || (data == nullptr && size > 0)) return -1;
  // On failure part of the data may already be in the file, and the position may have moved with
  // it.
  if (!writeAll(fd_, data, size)) {
    QV_LOG_WARN("file: write to \"%s\" failed: %s", path_.c_str(), reason());
    return -1;
  }
  return static_cast<int64_t>(size);
}

int64_t File::seek(int64_t offset, SeekFrom from) {
  if (fd_ < 0) return -1;
  const int whence = from == SeekFrom::Begin ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
  const off_t pos = ::lseek(fd_, static_cast<off_t>(offset), whence);
  return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

int64_t File::tell() const {
  if (fd_ < 0) return -1;
  const off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

int64_t File::size() const {
  struct stat info;
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

bool File::sync() { return fd_ >= 0 && ::fsync(fd_) == 0; }

bool File::realPath(std::string& out) const {
  if (fd_ < 0) return false;
  char link[64];
  // Linux shows each open descriptor as a link under /proc/self/fd, which follows the file even if
  // it was renamed after opening.
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd_);
  char target[4096];
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  // readlink() adds no terminator, so the length comes from its result.
  out.assign(target, static_cast<size_t>(n));
  // Pipes and sockets have link texts such as "pipe:[...]" that are not paths; only an absolute
  // path counts as success.
  return out[0] == '/';
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  File file;
  if (!file.open(path, FileMode::Read)) return false;
  // Read to the end rather than trusting the size: files of /proc report 0, others may grow.
  const int64_t expected = file.size();
  // The extra byte lets an unchanged file finish in one pass: with 100 bytes the chunk is 101, the
  // read returns 100, and a short read means the end.
  size_t chunk = expected > 0 ? static_cast<size_t>(expected) + 1 : 4096;
  for (;;) {
    const size_t used = out.size();
    out.resize(used + chunk);
    const int64_t n = file.read(out.data() + used, chunk);
    if (n < 0) {
      out.clear();
      return false;
    }
    out.resize(used + static_cast<size_t>(n));
    if (static_cast<size_t>(n) < chunk) return true;
    // Reached only when the chunk was filled, so the file has grown or gave no size; at least 4096
    // bytes per round avoids many tiny reads for a small file.
    chunk = std::max<size_t>(chunk, 4096);
  }
}

bool writeWholeFileAtomic(const std::string& path, const void* data, size_t size) {
  if (data == nullptr && size > 0) return false;
  // The temporary file sits beside the target because rename() cannot cross file systems.
  // mkstemp() replaces the six X characters in place with a unique ending.
  std::string temp = path + ".tmpXXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    QV_LOG_WARN("file: cannot create a temporary file beside \"%s\": %s", path.c_str(), reason());
    return false;
  }
  // Keep the permissions of the file being replaced; a new file keeps mkstemp's owner-only mode.
  struct stat old;
  if (::stat(path.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  // The data must reach the device before the rename; otherwise a power loss could leave the new
  // name on incomplete contents.
  const bool written = writeAll(fd, data, size) && ::fsync(fd) == 0;
  // Saved here because close() may overwrite errno before the message is logged.
  const int writeError = errno;
  ::close(fd);
  if (!written) {
    QV_LOG_WARN("file: writing \"%s\" failed: %s", temp.c_str(), std::strerror(writeError));
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    QV_LOG_WARN("file: cannot replace \"%s\": %s", path.c_str(), reason());
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable.
  const int dir = ::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place, so failing to open or sync the folder does not turn the
  // result into a failure.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool listDirectory(const std::string& path, std::vector<DirectoryEntry>& out) {
  out.clear();
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) {
    QV_LOG_DEBUG("file: cannot list \"%s\": %s", path.c_str(), reason());
    return false;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    const std::string full = path + "/" + name;
    // stat() follows links, so a link to a folder is listed as a folder.
    if (::stat(full.c_str(), &info) != 0) continue;  // vanished or a dangling link
    const bool folder = S_ISDIR(info.st_mode);
    out.push_back(DirectoryEntry{name, folder, folder ? 0 : static_cast<uint64_t>(info.st_size)});
  }
  ::closedir(dir);
  // readdir() returns entries in no defined order; sorting by byte value makes the result
  // repeatable.
  std::sort(out.begin(), out.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return true;
}

bool createDirectories(const std::string& path, uint32_t mode, std::string* problem) {
  std::string ignored;
  if (problem == nullptr) problem = &ignored;
  if (path.empty()) {
    *problem = "no folder named";
    return false;
  }
  size_t pos = 0;
  // Each round makes a longer prefix: "a/b/c" tries "a", "a/b" and "a/b/c". Searching from pos + 1
  // skips a leading slash, so "/a" never asks for an empty name. Prefixes that exist already are
  // passed over.
  do {
    pos = path.find('/', pos + 1);
    const std::string part = path.substr(0, pos);
    if (::mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
      *problem = "cannot create folder \"" + part + "\": " + reason();
      QV_LOG_DEBUG("file: %s", problem->c_str());
      return false;
    }
  } while (pos != std::string::npos);
  // EEXIST is also reported when the last name is an ordinary file, so the loop alone does not
  // prove that a folder is there.
  if (!isDirectory(path)) {
    *problem = "\"" + path + "\" is not a folder";
    return false;
  }
  return true;
}

bool makeDirectory(const std::string& path, uint32_t mode) {
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) {
    QV_LOG_DEBUG("file: cannot create folder \"%s\": %s", path.c_str(), reason());
    return false;
  }
  return true;
}

bool resolveRealPath(const std::string& path, std::string& out) {
  // With a null buffer realpath() allocates the result with malloc, hence the free() below. It
  // fails when the path does not exist.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return false;
  out = real;
  std::free(real);
  return true;
}

bool removePath(const std::string& path) {
  if (::remove(path.c_str()) != 0) {
    QV_LOG_DEBUG("file: cannot remove \"%s\": %s", path.c_str(), reason());
    return false;
  }
  return true;
}

bool renamePath(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    QV_LOG_WARN("file: cannot rename \"%s\" to \"%s\": %s", from.c_str(), to.c_str(), reason());
    return false;
  }
  return true;
}

bool pathExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int64_t fileSize(const std::string& path) {
  struct stat info;
  // Folders give -1 as well, so a result of 0 means an empty file and not a folder.
  if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return -1;
  return static_cast<int64_t>(info.st_size);
}

}  // namespace platform::os
