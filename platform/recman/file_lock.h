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

}  // namespace recman
