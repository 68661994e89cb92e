// Operations on whole files: Open, Close, Create, Stat, directories, owner
// names and indexes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/os/paths.h"
#include "platform/recman/bytes.h"
#include "platform/recman/file_lock.h"
#include "platform/recman/format.h"
#include "platform/recman/native_file.h"
#include "platform/recman/record_manager.h"
#include "platform/recman/status.h"
#include "platform/recman/wbtrv32.h"

#ifndef KOREL_RECMAN_NO_GENUINE
#include "platform/recman/genuine/open_genuine.h"
#define KOREL_RECMAN_GENUINE 1
#endif

namespace recman {

namespace {

constexpr uint8_t kBlockMagic[4] = {'K', 'R', 'P', 'B'};
constexpr size_t kProbeBytes = 4096;

std::string OwnerArgument(const Call& c) {
  if (!c.data) return {};
  size_t n = 0;
  while (n < c.dataLen && c.data[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(c.data), n);
}

}  // namespace

int RecordManager::OpOpen(Call& c) {
  if (!c.pos) return status::kInvalidOperation;
  std::string name = PathArgument(c);
  if (name.empty()) return status::kInvalidFileName;
  const int mode = c.keyNumber;
  if (mode < B_OPEN_EXCLUSIVE || mode > B_OPEN_NORMAL) return status::kInvalidOperation;
  const bool exclusive = mode == B_OPEN_EXCLUSIVE;
  bool readOnly = mode == B_OPEN_READ_ONLY;
  // A position block still in use is closed first, as a new open replaces it.
  if (Handle* old = HandleOf(c.pos)) CloseHandle(old->id);

  std::string path = ResolveFile(c, name);
  struct stat sb{};
  if (::stat(path.c_str(), &sb) != 0) return status::kFileNotFound;
  if (!S_ISREG(sb.st_mode)) return status::kInvalidFileName;

  // The handle's own description of the file carries its open lock and its
  // record locks.
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return status::kFileNotFound;
  if (!TryLockByte(fd, format::kLockOpen, exclusive ? LockKind::Exclusive : LockKind::Shared)) {
    close(fd);
    return status::kFileLocked;
  }

  auto key = std::make_pair(sb.st_dev, sb.st_ino);
  auto it = files_.find(key);
  OpenFile* file;
  if (it != files_.end()) {
    file = it->second.get();
  } else {
    auto f = std::make_unique<OpenFile>();
    f->dev = sb.st_dev;
    f->ino = sb.st_ino;
    f->path = path;
    uint8_t probe[kProbeBytes];
    ssize_t got = pread(fd, probe, sizeof probe, 0);
    std::span<const uint8_t> first(probe, got > 0 ? static_cast<size_t>(got) : 0);
    int st = status::kNotRecordManagerFile;
    if (NativeFile::LooksNative(first)) {
      std::unique_ptr<NativeFile> nf;
      st = NativeFile::Open(path, options_.pager, false, nf);
      if (st == 0) {
        f->native = nf.get();
        f->backend = std::move(nf);
      }
    }
#ifdef KOREL_RECMAN_GENUINE
    else if (genuine::LooksGenuine(first)) {
      f->backend = genuine::Open(path, st);
      if (!f->backend && st == 0) st = status::kNotRecordManagerFile;
    }
#endif
    if (st != 0) {
      close(fd);
      return st;
    }
    file = f.get();
    files_[key] = std::move(f);
  }

  bool ownerReadOnly = false;
  int st = file->backend->Authorize(OwnerArgument(c), ownerReadOnly);
  if (st != 0) {
    close(fd);
    MaybeForget(file);
    return st;
  }
  Handle h;
  h.id = nextHandle_++;
  if (nextHandle_ == 0) nextHandle_ = 1;
  h.file = file;
  h.fd = fd;
  h.readOnly = readOnly || ownerReadOnly || file->backend->ReadOnly();
  h.exclusive = exclusive;
  h.client = c.client;
  ++file->handles;
  if (exclusive) ++file->exclusiveHandles;
  UpdateSoleUse(file);
  std::memset(c.pos, 0, B_POSITION_BLOCK_SIZE);
  std::memcpy(c.pos, kBlockMagic, 4);
  Put32(c.pos + 4, h.id);
  handles_[h.id] = std::move(h);
  if (c.dataLenOut && c.data) *c.dataLenOut = 0;
  return 0;
}

int RecordManager::OpClose(Call& c) {
  Handle* h = HandleOf(c);
  if (!h) return status::kNotOpen;
  CloseHandle(h->id);
  std::memset(c.pos, 0, 8);
  return 0;
}

int RecordManager::OpCreate(Call& c) {
  std::string name = PathArgument(c);
  if (name.empty()) return status::kInvalidFileName;
  if (!c.data) return status::kDataBufferTooShort;
  std::string path = ResolveFile(c, name);
  const bool overwrite = c.keyNumber != -1;
  struct stat sb{};
  if (::stat(path.c_str(), &sb) == 0) {
    if (!overwrite) return status::kFileExists;
    if (!S_ISREG(sb.st_mode)) return status::kInvalidFileName;
    // A file that anyone has open is not replaced under them.
    if (files_.count({sb.st_dev, sb.st_ino})) return status::kFileLocked;
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return status::kAccessDenied;
    bool free = TryLockByte(fd, format::kLockOpen, LockKind::Exclusive);
    close(fd);
    if (!free) return status::kFileLocked;
  }
  return NativeFile::Create(path, {c.data, c.dataLen}, overwrite);
}

int RecordManager::OpStat(Call& c) {
  Handle* h = HandleOf(c.pos);
  FileBackend& b = *h->file->backend;
  int st = b.BeginReadOperation();
  if (st != 0) return st;
  std::vector<uint8_t> out;
  st = b.Stat(out);
  int end = b.EndOperation(st != 0);
  if (end == status::kRetryRead) return end;
  if (st != 0) return st;
  if (!c.data) return status::kDataBufferTooShort;
  return ReturnData(c, out);
}

int RecordManager::OpSetDirectory(Call& c) {
  std::string name = PathArgument(c);
  if (name.empty()) return status::kDirectoryError;
  std::string path = ResolveFile(c, name);
  struct stat sb{};
  if (::stat(path.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode)) return status::kDirectoryError;
  ClientOf(c.client).directory = path;
  return 0;
}

int RecordManager::OpGetDirectory(Call& c) {
  std::string dir = ClientOf(c.client).directory;
  if (dir.empty()) {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return status::kDirectoryError;
    dir = buf;
  }
  if (!c.key || c.keyLen < dir.size() + 1) return status::kKeyBufferTooShort;
  std::memcpy(c.key, dir.c_str(), dir.size() + 1);
  return 0;
}

int RecordManager::OpCreateIndex(Call& c, Handle& h) {
  if (ClientOf(c.client).inTxn) return status::kOperationNotAllowed;
  if (!c.data) return status::kDataBufferTooShort;
  int number = (static_cast<uint8_t>(c.keyNumber) & 0x80) ? (static_cast<uint8_t>(c.keyNumber) & 0x7F) : -1;
  int st = BeginWrite(c, h);
  if (st != 0) return st;
  FileBackend& b = *h.file->backend;
  st = b.CreateIndex(number, {c.data, c.dataLen});
  int end = b.EndOperation(st != 0);
  return st != 0 ? st : end;
}

int RecordManager::OpDropIndex(Call& c, Handle& h) {
  if (ClientOf(c.client).inTxn) return status::kOperationNotAllowed;
  uint8_t raw = static_cast<uint8_t>(c.keyNumber);
  bool keepNumbers = (raw & 0x80) != 0;
  int number = raw & 0x7F;
  int st = BeginWrite(c, h);
  if (st != 0) return st;
  FileBackend& b = *h.file->backend;
  st = b.DropIndex(number, !keepNumbers);
  int end = b.EndOperation(st != 0);
  if (st == 0 && end == 0) {
    for (auto& [id, other] : handles_)
      if (other.file == h.file && other.cur.key >= number) other.cur = Currency{};
  }
  return st != 0 ? st : end;
}

int RecordManager::OpSetOwner(Call& c, Handle& h) {
  if (!h.file->native) return status::kAccessDenied;
  std::string owner = OwnerArgument(c);
  std::string again = PathArgument(c);
  if (owner.empty() || owner != again) return status::kInvalidOwner;
  if (c.keyNumber < 0 || c.keyNumber > 3) return status::kInvalidOperation;
  int st = BeginWrite(c, h);
  if (st != 0) return st;
  st = h.file->native->SetOwner(owner, c.keyNumber == 1 || c.keyNumber == 3);
  int end = h.file->backend->EndOperation(st != 0);
  return st != 0 ? st : end;
}

int RecordManager::OpClearOwner(Call& c, Handle& h) {
  if (!h.file->native) return status::kAccessDenied;
  int st = BeginWrite(c, h);
  if (st != 0) return st;
  st = h.file->native->ClearOwner();
  int end = h.file->backend->EndOperation(st != 0);
  return st != 0 ? st : end;
}

}  // namespace recman
