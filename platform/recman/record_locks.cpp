// Record locks: single and multiple locks of a position block, shared by
// the blocks of one client (RecordManager::ClientLocks).
#include "platform/recman/bytes.h"
#include "platform/recman/file_lock.h"
#include "platform/recman/format.h"
#include "platform/recman/record_manager.h"
#include "platform/recman/status.h"
#include "platform/recman/wbtrv32.h"

namespace recman {

namespace {

int64_t RecordLockByte(uint32_t position) { return format::kLockRecords + position; }

}  // namespace

// Takes the record for h's client: the lock byte only when no other block
// of the client holds the record already.
int RecordManager::AcquireRecordLock(Handle& h, uint32_t position, bool wait) {
  ClientLocks& mine = h.file->clientLocks[h.client];
  auto held = mine.holders.find(position);
  if (held != mine.holders.end()) {
    ++held->second;
    return 0;
  }
  if (!mine.fd.valid()) mine.fd = ReopenDescription(h.fd);
  int st = 0;
  if (!mine.fd.valid()) {
    st = status::kIoError;
  } else {
    const int64_t at = RecordLockByte(position);
    bool got = wait ? LockByteWaiting(mine.fd.get(), at, LockKind::Exclusive, options_.pager.lockWaitMs)
                    : TryLockByte(mine.fd.get(), at, LockKind::Exclusive);
    if (got) mine.holders[position] = 1;
    else st = status::kRecordLocked;
  }
  if (mine.holders.empty()) h.file->clientLocks.erase(h.client);
  return st;
}

// Gives up one block's hold on the record; the last one unlocks it.
void RecordManager::DropRecordLock(Handle& h, uint32_t position) {
  auto mine = h.file->clientLocks.find(h.client);
  if (mine == h.file->clientLocks.end()) return;
  auto held = mine->second.holders.find(position);
  if (held == mine->second.holders.end()) return;
  if (--held->second > 0) return;
  mine->second.holders.erase(held);
  UnlockByte(mine->second.fd.get(), RecordLockByte(position));
  if (mine->second.holders.empty()) h.file->clientLocks.erase(mine);
}

int RecordManager::LockRead(Call& c, Handle& h, uint32_t position) {
  if (c.bias == 0) return 0;
  const bool single = c.bias == B_SINGLE_WAIT_LOCK || c.bias == B_SINGLE_NOWAIT_LOCK;
  const bool wait = c.bias == B_SINGLE_WAIT_LOCK || c.bias == B_MULTIPLE_WAIT_LOCK;
  if (single ? !h.multiLocks.empty() : h.singleLock != 0) return status::kIncompatibleLock;
  if (single ? h.singleLock == position : h.multiLocks.count(position) > 0) return 0;
  int st = AcquireRecordLock(h, position, wait);
  if (st != 0) return st;
  if (single) {
    if (h.singleLock != 0) DropRecordLock(h, h.singleLock);
    h.singleLock = position;
  } else {
    h.multiLocks.insert(position);
  }
  Client& cl = ClientOf(h.client);
  if (cl.inTxn) cl.txnLocks.emplace_back(h.id, position);
  return 0;
}

// Update and Delete may change a record that no other client holds.
int RecordManager::CheckRecordFree(Handle& h, uint32_t position) {
  auto mine = h.file->clientLocks.find(h.client);
  if (mine != h.file->clientLocks.end() && mine->second.holders.count(position)) return 0;
  const int64_t at = RecordLockByte(position);
  if (!TryLockByte(h.fd, at, LockKind::Exclusive)) return status::kRecordLocked;
  UnlockByte(h.fd, at);
  return 0;
}

void RecordManager::ReleaseRecordLock(Handle& h, uint32_t position) {
  if (h.singleLock == position && position != 0) {
    DropRecordLock(h, position);
    h.singleLock = 0;
  }
  if (h.multiLocks.erase(position)) DropRecordLock(h, position);
}

void RecordManager::ReleaseAllLocks(Handle& h) {
  if (h.singleLock) DropRecordLock(h, h.singleLock);
  h.singleLock = 0;
  for (uint32_t p : h.multiLocks) DropRecordLock(h, p);
  h.multiLocks.clear();
}

void RecordManager::ReleaseTransactionLocks(Client& cl) {
  std::vector<std::pair<uint32_t, uint32_t>> locks;
  locks.swap(cl.txnLocks);
  for (auto [id, position] : locks) {
    auto it = handles_.find(id);
    if (it != handles_.end()) ReleaseRecordLock(it->second, position);
  }
}

// Key number -2 releases every multiple lock, -1 the multiple lock of the
// position in the data buffer, anything else the single lock. A form that
// matches no lock of its kind answers 81 and leaves every lock in place.
int RecordManager::OpUnlock(Call& c, Handle& h) {
  if (c.keyNumber == -2) {
    for (uint32_t p : h.multiLocks) DropRecordLock(h, p);
    h.multiLocks.clear();
    return 0;
  }
  if (c.keyNumber == -1) {
    if (c.dataLen < 4) return status::kDataBufferTooShort;
    const uint32_t p = Get32(c.data);
    if (!h.multiLocks.count(p)) return status::kLockError;
    ReleaseRecordLock(h, p);
    return 0;
  }
  if (h.singleLock == 0) return h.multiLocks.empty() ? 0 : status::kLockError;
  ReleaseRecordLock(h, h.singleLock);
  return 0;
}

}  // namespace recman
