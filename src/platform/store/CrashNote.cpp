#include "platform/store/CrashNote.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace platform::store {
namespace {

constexpr char kNoteName[] = "/crash-note.txt";
constexpr int kPathMax = 4096;

// Written before any handler can run; the flag publishes it. Two buffers let a later prepare (the
// store moved) never rewrite the path a handler may be reading.
char g_paths[2][kPathMax];
std::atomic<int> g_current{-1};

}  // namespace

void crashNotePrepare(const char* folder) {
  if (folder == nullptr) return;
  const int next = g_current.load() == 0 ? 1 : 0;
  char* path = g_paths[next];
  int n = 0;
  for (; folder[n] != '\0'; ++n) {
    if (n >= kPathMax - static_cast<int>(sizeof kNoteName)) {
      g_current.store(-1);  // too long to hold: better no note than one in the wrong place
      return;
    }
    path[n] = folder[n];
  }
  for (size_t i = 0; i < sizeof kNoteName; ++i) path[n + static_cast<int>(i)] = kNoteName[i];
  g_current.store(next);
}

bool storeWriteCrashNote(const char* text) {
  const int current = g_current.load();
  if (current < 0 || text == nullptr) return false;
  const int savedErrno = errno;  // the interrupted code may be looking at errno
  const int fd = ::open(g_paths[current], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  if (ok) {
    size_t length = 0;
    while (text[length] != '\0') ++length;
    size_t done = 0;
    while (done < length) {
      const ssize_t n = ::write(fd, text + done, length - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = false;
        break;
      }
      done += static_cast<size_t>(n);
    }
    ::close(fd);
  }
  errno = savedErrno;
  return ok;
}

}  // namespace platform::store
