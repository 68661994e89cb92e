#pragma once
// The tools' client of the record manager: the library "wbtrv32.dll" loaded
// at run time and reached only through its call interface, and one open
// file per BtrFile object.
//
// Failures are BtrError exceptions that name the file and carry the status
// with its text from the string table.
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/dynlib.h"
#include "platform/recman/wbtrv32.h"

namespace tools {

// Operations the call header leaves out.
inline constexpr uint16_t kOpSetOwner = 29;
inline constexpr int kStatusEndOfFile = 9;
inline constexpr int kStatusDataBufferTooShort = 22;
inline constexpr int kStatusAlreadyInitialized = 1016;

// "<text of the status>" or, when the string table has none, "Btrieve Error <n>.".
std::string StatusText(int status);

class BtrError : public std::runtime_error {
public:
  BtrError(std::string file, std::string operation, int status);
  int status() const { return status_; }
  const std::string& file() const { return file_; }

private:
  std::string file_;
  int status_;
};

class RecordManager {
public:
  // Loads the library and initialises it; std::runtime_error when the
  // library or one of its entry points cannot be found.
  explicit RecordManager(std::string_view library = "wbtrv32.dll", const char* options = "");
  ~RecordManager();  // stops the record manager
  RecordManager(const RecordManager&) = delete;
  RecordManager& operator=(const RecordManager&) = delete;

  int Call(uint16_t operation, void* positionBlock, void* data, uint32_t* dataLength, void* key,
           uint8_t keyLength, int8_t keyNumber) const;

private:
  platform::DynamicLibrary library_;
  BTRCALL_FN call_ = nullptr;
  WBTRVSTOP_FN stop_ = nullptr;
};

// The largest record the tools read (fixed and variable part).
inline constexpr uint32_t kMaxRecordBytes = 4u << 20;

class BtrFile {
public:
  BtrFile(const RecordManager& manager, std::string path);
  ~BtrFile();  // closes the file when open
  BtrFile(const BtrFile&) = delete;
  BtrFile& operator=(const BtrFile&) = delete;

  // Creates the file from a create buffer (file specification block).
  // replace: an existing file is overwritten; else status 59 is an error.
  static void Create(const RecordManager& manager, const std::string& path, std::span<const uint8_t> spec,
                     bool replace);

  void Open(int8_t mode = B_OPEN_NORMAL, std::string_view owner = {});
  void Close();
  bool IsOpen() const { return open_; }
  const std::string& path() const { return path_; }

  // The file specification block as Stat returns it.
  std::vector<uint8_t> Stat();
  uint32_t RecordCount();
  // Sets the owner name. mode: 0 the name is needed for any access,
  // 1 reading is allowed without it.
  void SetOwner(std::string_view owner, int8_t mode);

  void Insert(std::span<const uint8_t> record);
  // Reads the first or next record in the order of a key (key >= 0) or in
  // physical order (key < 0). False at the end of the file.
  bool First(int key, std::vector<uint8_t>& record);
  bool Next(std::vector<uint8_t>& record);
  // Deletes the record the last read stood on.
  void DeleteCurrent();
  // Deletes every record.
  void DeleteAll();

private:
  int Get(uint16_t operation, std::vector<uint8_t>& record);
  [[noreturn]] void Fail(std::string_view operation, int status) const;

  const RecordManager& manager_;
  std::string path_;
  bool open_ = false;
  int key_ = -1;
  std::array<uint8_t, B_POSITION_BLOCK_SIZE> position_{};
  std::array<uint8_t, 256> keyBuffer_{};
  std::vector<uint8_t> buffer_;
};

}  // namespace tools
