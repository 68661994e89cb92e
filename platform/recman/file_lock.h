#pragma once
// Byte-range locks owned by an open file description (F_OFD_SETLK), so that
// two opens of one file conflict even inside one process.
#include <cstdint>

namespace recman {

enum class LockKind : uint8_t { Shared, Exclusive };

// True when the lock was taken.
bool TryLockByte(int fd, int64_t offset, LockKind kind);
// Retries for up to waitMs milliseconds; true when the lock was taken.
bool LockByteWaiting(int fd, int64_t offset, LockKind kind, int waitMs);
void UnlockByte(int fd, int64_t offset);

// A file descriptor that is closed with its owner.
class OwnedFd {
public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() { Reset(); }
  OwnedFd(OwnedFd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  OwnedFd& operator=(OwnedFd&& o) noexcept {
    if (this != &o) {
      Reset();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void Reset();

private:
  int fd_ = -1;
};

// A new open file description of the file open on fd, with the same access
// mode: its locks are its own. Invalid when the file cannot be opened again.
OwnedFd ReopenDescription(int fd);

}  // namespace recman
