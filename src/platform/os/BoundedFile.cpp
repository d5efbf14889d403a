/*
 * Opens a path, checks type and size on the open descriptor, and reads the content into a vector
 * under a byte limit. Both public functions that touch a file go through openChecked, which
 * returns either a descriptor the caller must close or -1 with the status set. The size it reports
 * is only a first guess for the buffer: the read loop finds the real end and applies the limit
 * again.
 */
#include "platform/os/BoundedFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace platform::os {
namespace {

// O_NONBLOCK: opening a FIFO without a writer would wait forever otherwise. The flag has no effect
// on reads of a regular file, and anything else is refused before it is read.
int openChecked(const std::string& path, BoundedReadStatus& status, uint64_t& size) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // On Linux a socket already fails in open with ENXIO. A folder normally opens read-only and is
    // caught by the S_ISREG test below.
    status = errno == ENXIO || errno == EISDIR ? BoundedReadStatus::NotRegular : BoundedReadStatus::CannotOpen;
    return -1;
  }
  // Asking the descriptor, not the path, makes sure the file checked is the file read, even if the
  // path is replaced in between.
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    status = BoundedReadStatus::ReadError;
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    status = BoundedReadStatus::NotRegular;
    return -1;
  }
  size = static_cast<uint64_t>(info.st_size);
  status = BoundedReadStatus::Ok;
  return fd;
}

}  // namespace

BoundedReadStatus regularFileSize(const std::string& path, uint64_t& size) {
  BoundedReadStatus status = BoundedReadStatus::Ok;
  size = 0;
  const int fd = openChecked(path, status, size);
  if (fd >= 0) ::close(fd);
  return status;
}

BoundedReadStatus readBoundedFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>& out) {
  out.clear();
  // The cap keeps the sums below from wrapping: with UINT64_MAX, maxBytes + 1 would be 0.
  maxBytes = std::min<uint64_t>(maxBytes, uint64_t{1} << 62);
  BoundedReadStatus status = BoundedReadStatus::Ok;
  uint64_t size = 0;
  const int fd = openChecked(path, status, size);
  if (fd < 0) return status;
  if (size > maxBytes) {
    ::close(fd);
    return BoundedReadStatus::TooLarge;
  }
  // The file may grow while it is read: read at most one byte past the limit to tell.
  out.resize(static_cast<size_t>(std::min<uint64_t>(size, maxBytes) + 1));
  size_t done = 0;
  for (;;) {
    // A full buffer means the end has not been seen. With a limit of 100, a 100-byte file leaves
    // one of 101 bytes free and the next read returns 0; a file grown to 101 fills it and is
    // TooLarge.
    if (done == out.size()) {
      if (done > maxBytes) {
        status = BoundedReadStatus::TooLarge;
        break;
      }
      // Growth also serves files that report size 0 yet have content, as under /proc: the buffer
      // goes from 1 byte to 4098, then 12292, up to maxBytes + 1.
      out.resize(static_cast<size_t>(std::min<uint64_t>(maxBytes + 1, uint64_t{done} * 2 + 4096)));
    }
    const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      status = BoundedReadStatus::ReadError;
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (status != BoundedReadStatus::Ok) {
    out.clear();
    return status;
  }
  // Cuts off the spare byte, and more if the file shrank after fstat.
  out.resize(done);
  return BoundedReadStatus::Ok;
}

std::string boundedReadReason(BoundedReadStatus status, uint64_t maxBytes) {
  switch (status) {
    case BoundedReadStatus::Ok:
      return "read";
    case BoundedReadStatus::CannotOpen:
      return "cannot open the file";
    case BoundedReadStatus::NotRegular:
      return "is not a regular file";
    case BoundedReadStatus::TooLarge:
      return "is larger than " + std::to_string(maxBytes) + " bytes, more than the format can hold";
    case BoundedReadStatus::ReadError:
      break;
  }
  return "cannot read the file";
}

}  // namespace platform::os
