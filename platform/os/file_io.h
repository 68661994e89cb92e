#pragma once
// Small file helpers for stores that are replaced atomically under a lock.
#include <string>

namespace platform {

// Reads the whole file. False with an empty error when it does not exist;
// false with the reason for any other failure.
bool ReadWholeFile(const std::string& path, std::string& content, std::string& error);

// Creates the folders above the file (like mkdir -p).
bool CreateFoldersFor(const std::string& path, std::string& error);

// Writes the content to a temporary file beside the target, flushes it to
// disk and renames it over the target, keeping the target's permissions.
bool ReplaceFile(const std::string& path, const std::string& content, std::string& error);

// An exclusive open-file-description lock on a lock file, held until the
// object goes away; waits for other holders.
class FileLock {
public:
  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool Acquire(const std::string& lockFile, std::string& error);

private:
  int fd_ = -1;
};

}  // namespace platform
