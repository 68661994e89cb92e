#include "platform/recman/file_lock.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include <cerrno>

namespace recman {
namespace {

bool SetLock(int fd, int64_t offset, short type) {
  struct flock fl{};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = 1;
  fl.l_pid = 0;
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

bool TryLockByte(int fd, int64_t offset, LockKind kind) {
  return SetLock(fd, offset, kind == LockKind::Shared ? F_RDLCK : F_WRLCK);
}

bool LockByteWaiting(int fd, int64_t offset, LockKind kind, int waitMs) {
  if (TryLockByte(fd, offset, kind)) return true;
  // Short sleeps first, so that a lock held only for one commit is taken
  // quickly; then at most 10 ms between attempts.
  long slept_us = 0;
  long step_us = 50;
  while (slept_us < static_cast<long>(waitMs) * 1000) {
    timespec ts{0, step_us * 1000};
    nanosleep(&ts, nullptr);
    slept_us += step_us;
    if (step_us < 10000) step_us *= 2;
    if (TryLockByte(fd, offset, kind)) return true;
  }
  return false;
}

void UnlockByte(int fd, int64_t offset) { SetLock(fd, offset, F_UNLCK); }

void OwnedFd::Reset() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

OwnedFd ReopenDescription(int fd) {
  if (fd < 0) return OwnedFd();
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return OwnedFd();
  // Through the descriptor rather than the name, so that a renamed or
  // replaced file is still the same file.
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  return OwnedFd(open(self.c_str(), (flags & O_ACCMODE) | O_CLOEXEC));
}

}  // namespace recman
