#pragma once
// One Btrieve file as the record manager sees it: position block, record
// buffer, key buffer, key number and the status of the last call, with one
// method per record-manager operation the driver uses. Every non-zero status
// is raised as a Btrieve status error (status 9 as the end-of-file error).
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/korel_object.h"
#include "platform/recman/wbtrv32.h"

namespace korel {

constexpr std::size_t kBtrKeyBufferSize = 256;
constexpr std::size_t kBtrStatBufferSize = B_STAT_BUFFER_SIZE;  // 1920
constexpr std::size_t kBtrAcsSize = B_ACS_SIZE;                  // 265
constexpr std::size_t kBtrClientIdSize = B_CLIENT_ID_SIZE;       // 16

constexpr int8_t kBtrOpenNormal = B_OPEN_NORMAL;
constexpr int8_t kBtrOpenReadOnly = B_OPEN_READ_ONLY;
constexpr int8_t kBtrOpenExclusive = B_OPEN_EXCLUSIVE;
constexpr int16_t kBtrSingleNoWaitLockBias = 200;
constexpr uint16_t kBtrConcurrentTransactionBias = 500;
// A percentage of 100 % is this value.
constexpr int32_t kBtrPercentageScale = 10000;

// Segment flags of a key specification.
constexpr uint16_t kBtrKeyDuplicates = 0x0001;
constexpr uint16_t kBtrKeyModifiable = 0x0002;
constexpr uint16_t kBtrKeyBinary = 0x0004;
constexpr uint16_t kBtrKeySegmented = 0x0010;  // another segment of the key follows
constexpr uint16_t kBtrKeyAcs = 0x0020;
constexpr uint16_t kBtrKeyDescending = 0x0040;
constexpr uint16_t kBtrKeyExtendedType = 0x0100;  // ExtendedType holds the key type
constexpr uint16_t kBtrKeyCaseInsensitive = 0x0400;

#pragma pack(push, 1)
// Head of the stat buffer (the file specification).
struct TBtrFileSpec {
  uint16_t RecordLength;
  uint16_t PageSize;
  uint16_t KeyCount;  // the number of keys is the low byte
  uint32_t RecordCount;
  uint16_t FileFlags;
  uint8_t Reserved[4];
};
static_assert(sizeof(TBtrFileSpec) == 16, "file specification layout");

// One key segment specification; all segments of key 0 first, then key 1, ...
struct TBtrKeySpec {
  uint16_t Position;  // counted from 1
  uint16_t Length;
  uint16_t Flags;
  uint32_t UniqueCount;
  uint8_t ExtendedType;
  uint8_t NullValue;
  uint8_t Reserved[2];
  uint8_t KeyNumber;
  uint8_t AcsNumber;
};
static_assert(sizeof(TBtrKeySpec) == 16, "key segment specification layout");
#pragma pack(pop)

using TBtrClientId = std::array<uint8_t, kBtrClientIdSize>;
using TBtrStatBuffer = std::array<uint8_t, kBtrStatBufferSize>;

class TWinBtr : public TObject {
public:
  // Without a client id calls go through BTRCALL, with one through BTRCALLID.
  TWinBtr();
  explicit TWinBtr(std::span<const uint8_t, kBtrClientIdSize> clientId);
  // Closes an open file; a closed object makes no call.
  ~TWinBtr() override;

  // --- state -------------------------------------------------------------
  int16_t Status() const noexcept { return status_; }
  int32_t BufferSize() const noexcept { return bufferSize_; }
  int32_t WriteLength() const noexcept { return writeLength_; }
  int32_t DataLength() const noexcept { return dataLength_; }
  uint8_t* OwnBuffer() noexcept { return ownBuffer_.get(); }
  const uint8_t* OwnBuffer() const noexcept { return ownBuffer_.get(); }
  void* DataPointer() const noexcept { return dataPointer_; }
  bool IsOpen() const noexcept { return isOpen_; }
  std::array<uint8_t, kBtrKeyBufferSize>& KeyBuffer() noexcept { return keyBuffer_; }
  const std::array<uint8_t, B_POSITION_BLOCK_SIZE>& PositionBlock() const noexcept { return positionBlock_; }
  const TBtrStatBuffer& StatBuffer() const noexcept { return statBuffer_; }
  int8_t KeyNumber() const noexcept { return keyNumber_; }
  void SetKeyNumber(int8_t keyNumber) noexcept { keyNumber_ = keyNumber; }
  int16_t LockBias() const noexcept { return lockBias_; }
  int32_t LockedPosition() const noexcept { return lockedPosition_; }
  bool NoKeys() const noexcept { return noKeys_; }
  const TBtrClientId& ClientId() const noexcept { return clientId_; }
  bool HasClientId() const noexcept { return hasClientId_; }
  bool AcceptShortBuffer() const noexcept { return acceptShortBuffer_; }

  // --- buffer control ----------------------------------------------------
  // Replaces the owned record buffer (zeroed); Status 22 and no buffer when
  // the memory cannot be had.
  void SetBufferSize(int32_t size);
  // The data buffer of the next buffered call; an empty span is ignored. The
  // record manager is never told a length beyond the buffer's size.
  void SetDataPointer(std::span<uint8_t> buffer) noexcept;
  void SetWriteLength(int32_t length) noexcept { writeLength_ = length; }
  // Zeroes the first `length` bytes of the key buffer when 0 < length <= 256.
  void ClearKeyBuffer(int length) noexcept;

  // --- files ---------------------------------------------------------------
  void Open(std::string_view path, std::string_view owner, int8_t mode);
  // Status 3 when the file is not open.
  void Close();
  // Creates an empty file with the same file layout (record length, page size, keys) as the open file.
  void Create(std::string_view path);
  // Creates an empty file from a specification the caller built (a stat
  // buffer: file specification, key segments, alternate collating sequences).
  void CreateFromSpec(std::string_view path, std::span<const uint8_t> specification);
  void Stat();
  void GetStat(std::span<uint8_t> destination);
  int32_t GetRecordLength();
  int32_t GetPageSize();
  int32_t GetRecordCount();
  // As GetRecordCount, 0 on a Btrieve status error.
  int32_t GetRecordCountOrZero();
  int32_t GetKeyCount();
  // As GetKeyCount, 0 on a Btrieve status error.
  int32_t GetKeyCountOrZero();
  // The 265-byte alternate collating sequence of the current key; zeros when
  // the file carries no such sequence.
  void GetKeyAcs(std::span<uint8_t, kBtrAcsSize> destination);
  // Adds a key; key number 0 lets the record manager choose.
  void CreateIndex(std::span<const TBtrKeySpec> segments, int keyNumber);
  void DropIndex(int keyNumber);

  // --- positioning -----------------------------------------------------------
  void GetFirst();
  void GetLast();
  void GetNext();
  void GetPrevious();
  void GetEqual(const void* key, int keyLength, int8_t keyNumber);
  void GetByKey(uint16_t operation, const void* key, int8_t keyNumber, int keyLength);
  int32_t GetPosition();
  void GetDirect(int32_t position);
  void GetDirectIntoRecord(int32_t position);
  void GetByPercentage(bool byKey, int32_t value);
  // Percentage (0..10000) of the current record; 0 on a Btrieve status error.
  int32_t FindPercentage(bool byKey);

  // --- records, locks, transactions ---------------------------------------
  void Insert();
  // Replaces the current record, then releases a lock taken by LockNext.
  void Update();
  void Delete();
  // The next buffered call reads and locks its record (single no-wait lock).
  void LockNext() noexcept { lockBias_ = kBtrSingleNoWaitLockBias; }
  void Unlock();
  void BeginTransaction(bool concurrent);
  void EndTransaction();
  void AbortTransaction();

  // --- no file needed -------------------------------------------------------
  void SetDirectory(std::string_view path);
  // Copies the current directory into destination (zero-terminated, cut).
  void GetDirectory(std::span<char> destination);
  void Stop();

private:
  int16_t Call(uint16_t operation, void* data, uint32_t* length, void* key, uint8_t keyLength, int8_t keyNumber);
  void BufferedCall(uint16_t operation);
  // Returns the data length the record manager reported.
  uint32_t DirectCall(uint16_t operation, void* data, uint32_t length);
  void FreeBuffer() noexcept;
  void WriteDataPosition(int32_t value);
  TBtrFileSpec FileSpec() const noexcept;

  int16_t status_ = 0;
  int32_t bufferSize_ = 0;
  int32_t writeLength_ = 0;
  int32_t dataLength_ = 0;
  std::unique_ptr<uint8_t[]> ownBuffer_;
  void* dataPointer_ = nullptr;
  std::size_t dataCapacity_ = 0;  // size of the buffer at dataPointer_
  bool isOpen_ = false;
  std::array<uint8_t, kBtrKeyBufferSize> keyBuffer_{};
  std::array<uint8_t, B_POSITION_BLOCK_SIZE> positionBlock_{};
  TBtrStatBuffer statBuffer_{};
  int8_t keyNumber_ = 0;
  int16_t lockBias_ = 0;
  int32_t lockedPosition_ = 0;
  bool noKeys_ = false;
  TBtrClientId clientId_{};
  bool hasClientId_ = false;
  bool acceptShortBuffer_ = false;
};

}  // namespace korel
