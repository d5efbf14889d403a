/*
 * Wraps the POSIX calls that fork, kill, await and replace processes and that restrict what the
 * current one may do. A child's id from processStartChild is what processKillChild and
 * processWaitChild take, and a killed child still has to be waited for, or it stays a zombie. The
 * limits and the dropped rights apply to the calling process itself and cannot be undone by it
 * once it is unprivileged.
 */
#include "platform/os/Process.h"

#include <errno.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "base/Log.h"

namespace platform::os {
namespace {

constexpr uid_t kNobody = 65534;

}  // namespace

int64_t processStartChild(int (*body)(void* context), void* context) {
  if (body == nullptr) return -1;
  const pid_t pid = ::fork();
  if (pid < 0) {
    QV_LOG_WARN("process: cannot start a child: %s", std::strerror(errno));
    return -1;
  }
  // An exit status holds eight bits, so a body that returns 256 reads as 0 and one that returns -1
  // reads as 255.
  if (pid == 0) _exit(body(context) & 0xff);
  return pid;
}

// kill() takes zero or a negative id as a process group or as every process, so such ids must
// never reach it.
bool processKillChild(int64_t child) { return child > 0 && ::kill(static_cast<pid_t>(child), SIGKILL) == 0; }

int processWaitChild(int64_t child) {
  // -1000 lies outside both result ranges: exit statuses are 0 to 255, and a signal gives a small
  // negative number such as -9 for SIGKILL.
  if (child <= 0) return -1000;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(static_cast<pid_t>(child), &status, 0);
    if (done == static_cast<pid_t>(child)) break;
    if (done < 0 && errno == EINTR) continue;
    return -1000;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return -1000;
}

void processKillSelf() {
  ::kill(::getpid(), SIGKILL);
  for (;;) ::pause();
}

bool processExecSibling(const char* program, char* const argv[]) {
  if (program == nullptr || argv == nullptr || std::strchr(program, '/') != nullptr) return false;
  char self[4096];
  // readlink writes no terminator, so one byte is kept back for it.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    QV_LOG_WARN("process: cannot tell this program's folder: %s", std::strerror(errno));
    return false;
  }
  self[n] = '\0';
  char* slash = std::strrchr(self, '/');
  if (slash == nullptr) return false;
  const size_t folder = static_cast<size_t>(slash - self) + 1;
  const size_t length = std::strlen(program);
  if (folder + length >= sizeof self) return false;
  // Overwrites the file name after the last slash, terminator included: /opt/app/game with program
  // "tool" becomes /opt/app/tool.
  std::memcpy(slash + 1, program, length + 1);
  ::execv(self, argv);
  QV_LOG_WARN("process: cannot run %s: %s", self, std::strerror(errno));
  return false;
}

bool processLimitFileSize(uint64_t bytes) {
  // Without this the first write past the limit would end the process (SIGXFSZ).
  ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit;
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  limit.rlim_max = static_cast<rlim_t>(bytes);
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
    QV_LOG_WARN("process: cannot limit the file size: %s", std::strerror(errno));
    return false;
  }
  return true;
}

bool processIsPrivileged() { return ::geteuid() == 0; }

bool processDropPrivileges() {
  if (!processIsPrivileged()) return true;
  // The order matters: setuid comes last because the groups can no longer be changed once the
  // super-user's id is gone.
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
    QV_LOG_WARN("process: cannot give up the super-user's rights: %s", std::strerror(errno));
    return false;
  }
  return !processIsPrivileged();
}

}  // namespace platform::os
