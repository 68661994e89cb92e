#include "app/conversion/copy_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/os/paths.h"

namespace conversion {
namespace {

[[noreturn]] void Fail(std::string_view what, const std::string& path, int error) {
  std::string message(what);
  message.append(" ").append(path);
  if (error != 0) message.append(": ").append(std::strerror(error));
  throw FileCopyError(message);
}

class FileDescriptor {
public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

private:
  int fd_;
};

// A new file that is removed again unless it was moved into place.
class TemporaryFile {
public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  void Adopt(std::string path) { path_ = std::move(path); }
  void Release() { path_.clear(); }
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

// An open-file-description lock on the whole file; fails at once when another
// open of the file holds a conflicting lock.
bool TryLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// True when another open of the file holds any lock on it, as the record
// manager does on every file it has open. Asking needs no write access.
bool LockedElsewhere(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return ::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int CreateUniqueFile(const std::string& folder, const std::string& name, TemporaryFile& file) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = folder + "/." + name + ".copy-" + std::to_string(::getpid()) + "-" +
                       std::to_string(counter.fetch_add(1));
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      file.Adopt(std::move(path));
      return fd;
    }
    if (errno != EEXIST) Fail("cannot create a file in", folder, errno);
  }
  Fail("cannot create a file in", folder, EEXIST);
}

void WriteAll(int fd, const char* data, size_t size, const std::string& path) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write", path, errno);
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
}

void CopyBytes(int from, const std::string& fromPath, int to, const std::string& toPath, off_t size) {
  std::array<char, 64 * 1024> buffer;
  off_t remaining = size;
  while (remaining > 0) {
    const size_t wanted = static_cast<size_t>(std::min<off_t>(remaining, static_cast<off_t>(buffer.size())));
    const ssize_t got = ::read(from, buffer.data(), wanted);
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail("cannot read", fromPath, errno);
    }
    if (got == 0) Fail("unexpected end of", fromPath, 0);
    WriteAll(to, buffer.data(), static_cast<size_t>(got), toPath);
    remaining -= got;
  }
}

}  // namespace

void CopyFile(std::string_view source, std::string_view destination) {
  const std::string sourcePath = platform::ResolvePath(source);
  FileDescriptor in(::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) Fail("cannot open", sourcePath, errno);
  struct stat sourceInfo {};
  if (::fstat(in.get(), &sourceInfo) != 0) Fail("cannot read", sourcePath, errno);
  if (!S_ISREG(sourceInfo.st_mode)) Fail("not a file:", sourcePath, 0);
  // Read without sharing: the shared lock keeps writers out while the bytes
  // are copied, and a file that another program has open is in use.
  if (!TryLock(in.get(), F_RDLCK) || LockedElsewhere(in.get())) Fail("in use:", sourcePath, 0);
  const off_t size = sourceInfo.st_size;  // taken once, before copying

  const std::string destinationPath = platform::ResolvePath(destination);
  // An existing destination stays open and locked until it has been replaced.
  FileDescriptor existing(::open(destinationPath.c_str(), O_RDWR | O_CLOEXEC));
  mode_t keepMode = 0;
  if (existing.valid()) {
    struct stat info {};
    if (::fstat(existing.get(), &info) != 0) Fail("cannot read", destinationPath, errno);
    if (!S_ISREG(info.st_mode)) Fail("not a file:", destinationPath, 0);
    if (!TryLock(existing.get(), F_WRLCK)) Fail("in use:", destinationPath, 0);
    keepMode = info.st_mode & 07777;
  } else if (errno != ENOENT) {
    Fail("cannot open", destinationPath, errno);
  }

  const std::string folder = FolderOf(destinationPath);
  TemporaryFile temporary;
  FileDescriptor out(CreateUniqueFile(folder, NameOf(destinationPath), temporary));
  if (!TryLock(out.get(), F_WRLCK)) Fail("in use:", temporary.path(), 0);
  if (existing.valid() && ::fchmod(out.get(), keepMode) != 0) Fail("cannot set the mode of", temporary.path(), errno);

  CopyBytes(in.get(), sourcePath, out.get(), temporary.path(), size);
  if (::fsync(out.get()) != 0) Fail("cannot flush", temporary.path(), errno);
  if (::rename(temporary.path().c_str(), destinationPath.c_str()) != 0) Fail("cannot replace", destinationPath, errno);
  temporary.Release();

  // Make the new name durable too; the copy is already complete if this fails.
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.valid()) ::fsync(directory.get());
}

}  // namespace conversion
