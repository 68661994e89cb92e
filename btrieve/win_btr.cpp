#include "btrieve/win_btr.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "btrieve/btrieve_errors.h"
#include "btrieve/record_manager_loader.h"

namespace korel {
namespace {

constexpr uint8_t kKeyLength = 255;

// Restores a member to its saved value when the scope ends, also on a raise.
template <class T>
class TRestore {
public:
  explicit TRestore(T& target) : target_(target), saved_(target) {}
  ~TRestore() { target_ = saved_; }
  TRestore(const TRestore&) = delete;
  TRestore& operator=(const TRestore&) = delete;

private:
  T& target_;
  T saved_;
};

// A path handed to the record manager as its key: zero-terminated and at
// least as long as the key length the call announces.
std::vector<char> PathKey(std::string_view path) {
  std::vector<char> key(std::max<std::size_t>(kBtrKeyBufferSize, path.size() + 1), '\0');
  std::copy(path.begin(), path.end(), key.begin());
  return key;
}

int32_t ReadInt32(const uint8_t* p) noexcept {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

TWinBtr::TWinBtr() = default;

TWinBtr::TWinBtr(std::span<const uint8_t, kBtrClientIdSize> clientId) : hasClientId_(true) {
  std::copy(clientId.begin(), clientId.end(), clientId_.begin());
}

TWinBtr::~TWinBtr() {
  if (!isOpen_) return;
  try {
    Close();
  } catch (...) {
    // A file that cannot be closed is left to the record manager.
  }
}

// --- calls -------------------------------------------------------------------

int16_t TWinBtr::Call(uint16_t operation, void* data, uint32_t* length, void* key, uint8_t keyLength,
                      int8_t keyNumber) {
  const TRecordManagerEntries& entries = RecordManagerEntries();
  int32_t result = kBtrStatusInactive;
  if (hasClientId_) {
    if (entries.BtrCallId) {
      result = entries.BtrCallId(operation, positionBlock_.data(), data, length, key, keyLength, keyNumber,
                                 clientId_.data());
    }
  } else if (entries.BtrCall) {
    result = entries.BtrCall(operation, positionBlock_.data(), data, length, key, keyLength, keyNumber);
  }
  return static_cast<int16_t>(result & 0xFFFF);
}

void TWinBtr::BufferedCall(uint16_t operation) {
  if (operation == B_INSERT || operation == B_UPDATE) {
    dataLength_ = writeLength_;
    writeLength_ = bufferSize_;
  } else {
    dataLength_ = bufferSize_;
  }
  // The record manager may read or write as many bytes as it is told; never
  // more than the data buffer holds.
  uint32_t length = static_cast<uint32_t>(std::clamp<int64_t>(dataLength_, 0, static_cast<int64_t>(dataCapacity_)));
  bool locks = false;
  if (lockBias_ != 0) {
    operation = static_cast<uint16_t>(operation + lockBias_);
    lockBias_ = 0;
    locks = true;
  }
  status_ = Call(operation, dataPointer_, &length, keyBuffer_.data(), kKeyLength, keyNumber_);
  dataLength_ = static_cast<int32_t>(std::min<uint32_t>(length, INT32_MAX));
  if (status_ == kBtrStatusShortBuffer && acceptShortBuffer_) status_ = 0;
  if (status_ != 0) RaiseStatus(status_);

  const std::size_t filled = std::min(static_cast<std::size_t>(bufferSize_), dataCapacity_);
  if (dataPointer_ && static_cast<std::size_t>(dataLength_) < filled) {
    std::memset(static_cast<uint8_t*>(dataPointer_) + dataLength_, 0, filled - static_cast<std::size_t>(dataLength_));
  }
  dataPointer_ = ownBuffer_.get();
  dataCapacity_ = static_cast<std::size_t>(bufferSize_);
  if (locks) lockedPosition_ = GetPosition();
}

uint32_t TWinBtr::DirectCall(uint16_t operation, void* data, uint32_t length) {
  status_ = Call(operation, data, &length, keyBuffer_.data(), kKeyLength, keyNumber_);
  if (status_ == kBtrStatusShortBuffer && acceptShortBuffer_) status_ = 0;
  if (status_ != 0) RaiseStatus(status_);
  return length;
}

// --- buffer control ------------------------------------------------------------

void TWinBtr::FreeBuffer() noexcept {
  ownBuffer_.reset();
  bufferSize_ = 0;
  dataPointer_ = nullptr;
  dataCapacity_ = 0;
}

void TWinBtr::SetBufferSize(int32_t size) {
  status_ = 0;
  if (size == bufferSize_) return;
  FreeBuffer();
  if (size < 0) {
    writeLength_ = 0;
    status_ = kBtrStatusShortBuffer;
    return;
  }
  try {
    ownBuffer_ = std::make_unique<uint8_t[]>(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    writeLength_ = 0;
    status_ = kBtrStatusShortBuffer;
    return;
  }
  bufferSize_ = size;
  writeLength_ = size;
  dataPointer_ = ownBuffer_.get();
  dataCapacity_ = static_cast<std::size_t>(size);
}

void TWinBtr::SetDataPointer(std::span<uint8_t> buffer) noexcept {
  if (buffer.data() == nullptr || buffer.empty()) return;
  dataPointer_ = buffer.data();
  dataCapacity_ = buffer.size();
}

void TWinBtr::ClearKeyBuffer(int length) noexcept {
  if (length > 0 && length <= static_cast<int>(kBtrKeyBufferSize)) {
    std::memset(keyBuffer_.data(), 0, static_cast<std::size_t>(length));
  }
}

void TWinBtr::WriteDataPosition(int32_t value) {
  if (!dataPointer_ || dataCapacity_ < sizeof value) RaiseStatus(kBtrStatusShortBuffer);
  std::memcpy(dataPointer_, &value, sizeof value);
}

// --- files -----------------------------------------------------------------------

void TWinBtr::Open(std::string_view path, std::string_view owner, int8_t mode) {
  if (isOpen_) Close();
  std::string ownerText(owner);
  uint32_t length = owner.empty() ? 0 : static_cast<uint32_t>(owner.size() + 1);
  std::vector<char> pathKey = PathKey(path);
  status_ = Call(B_OPEN, ownerText.data(), &length, pathKey.data(), kKeyLength, mode);
  if (status_ != 0) RaiseStatusWithKey(status_, path);

  isOpen_ = true;
  keyNumber_ = 0;
  const int32_t recordLength = GetRecordLength();
  SetBufferSize(recordLength);
  isOpen_ = status_ == 0;
  if (!isOpen_) {
    // Without a record buffer the file is of no use; do not leave it open
    // inside the record manager.
    uint8_t scratch[4] = {};
    uint32_t scratchLength = sizeof scratch;
    Call(B_CLOSE, scratch, &scratchLength, keyBuffer_.data(), kKeyLength, keyNumber_);
    statBuffer_.fill(0);
    status_ = kBtrStatusShortBuffer;
  }
  noKeys_ = GetKeyCountOrZero() == 0;
}

void TWinBtr::Close() {
  if (!isOpen_) RaiseStatus(kBtrStatusFileNotOpen);
  uint8_t scratch[4] = {};
  DirectCall(B_CLOSE, scratch, sizeof scratch);
  isOpen_ = false;
  FreeBuffer();
  statBuffer_.fill(0);
  lockedPosition_ = 0;  // closing the file releases its locks
}

void TWinBtr::Create(std::string_view path) {
  Stat();
  CreateFromSpec(path, statBuffer_);
}

void TWinBtr::CreateFromSpec(std::string_view path, std::span<const uint8_t> specification) {
  std::vector<uint8_t> spec(specification.begin(), specification.end());
  spec.resize(std::max(spec.size(), kBtrStatBufferSize), 0);
  uint32_t length = static_cast<uint32_t>(std::max(specification.size(), sizeof(TBtrFileSpec)));
  std::vector<char> pathKey = PathKey(path);
  status_ = Call(B_CREATE, spec.data(), &length, pathKey.data(), kKeyLength, kBtrOpenNormal);
  if (status_ != 0) RaiseStatusWithKey(status_, path);
}

void TWinBtr::Stat() {
  TRestore<int8_t> keyGuard(keyNumber_);
  TRestore<bool> shortGuard(acceptShortBuffer_);
  keyNumber_ = -1;
  acceptShortBuffer_ = true;
  DirectCall(B_STAT, statBuffer_.data(), static_cast<uint32_t>(statBuffer_.size()));
}

TBtrFileSpec TWinBtr::FileSpec() const noexcept {
  TBtrFileSpec spec;
  std::memcpy(&spec, statBuffer_.data(), sizeof spec);
  return spec;
}

void TWinBtr::GetStat(std::span<uint8_t> destination) {
  Stat();
  std::copy_n(statBuffer_.data(), std::min(destination.size(), statBuffer_.size()), destination.data());
}

int32_t TWinBtr::GetRecordLength() {
  if (!isOpen_) return 0;
  if (FileSpec().RecordLength == 0) Stat();
  return static_cast<int16_t>(FileSpec().RecordLength);
}

int32_t TWinBtr::GetPageSize() {
  if (!isOpen_) return 0;
  if (FileSpec().PageSize == 0) Stat();
  return static_cast<int16_t>(FileSpec().PageSize);
}

int32_t TWinBtr::GetRecordCount() {
  if (!isOpen_) return 0;
  Stat();
  return static_cast<int32_t>(FileSpec().RecordCount);
}

int32_t TWinBtr::GetRecordCountOrZero() {
  try {
    return GetRecordCount();
  } catch (const EBtrieveEngineError&) {
    return 0;
  }
}

int32_t TWinBtr::GetKeyCount() {
  if (!isOpen_) return 0;
  Stat();
  return FileSpec().KeyCount & 0xFF;
}

int32_t TWinBtr::GetKeyCountOrZero() {
  try {
    return GetKeyCount();
  } catch (const EBtrieveEngineError&) {
    return 0;
  }
}

void TWinBtr::GetKeyAcs(std::span<uint8_t, kBtrAcsSize> destination) {
  const std::size_t keys = FileSpec().KeyCount & 0xFF;
  std::vector<uint8_t> buffer(kBtrStatBufferSize + kBtrAcsSize * keys, 0);
  const int currentKey = keyNumber_;
  uint32_t returned = 0;
  {
    TRestore<int8_t> keyGuard(keyNumber_);
    TRestore<bool> shortGuard(acceptShortBuffer_);
    keyNumber_ = -1;
    acceptShortBuffer_ = true;
    returned = DirectCall(B_STAT, buffer.data(), static_cast<uint32_t>(buffer.size()));
  }
  const std::size_t available = std::min<std::size_t>(returned, buffer.size());
  std::fill(destination.begin(), destination.end(), uint8_t{0});

  // Walk the segments: find the first one of the current key, and the end
  // of the last key, where the sequences begin.
  std::size_t offset = sizeof(TBtrFileSpec);
  std::size_t keysPassed = 0;
  int acsNumber = -1;
  bool atKeyStart = true;
  while (keysPassed < keys && offset + sizeof(TBtrKeySpec) <= available) {
    TBtrKeySpec segment;
    std::memcpy(&segment, buffer.data() + offset, sizeof segment);
    if (atKeyStart && static_cast<int>(keysPassed) == currentKey) acsNumber = segment.AcsNumber;
    offset += sizeof segment;
    atKeyStart = (segment.Flags & kBtrKeySegmented) == 0;
    if (atKeyStart) ++keysPassed;
  }
  if (acsNumber < 0 || keysPassed < keys) return;
  const std::size_t start = offset + kBtrAcsSize * static_cast<std::size_t>(acsNumber);
  if (start + kBtrAcsSize > available) return;
  std::memcpy(destination.data(), buffer.data() + start, kBtrAcsSize);
}

void TWinBtr::CreateIndex(std::span<const TBtrKeySpec> segments, int keyNumber) {
  {
    // The key number names the new key for this one call only.
    TRestore<int8_t> keyGuard(keyNumber_);
    if (keyNumber != 0) keyNumber_ = static_cast<int8_t>(keyNumber | 0x80);
    std::vector<TBtrKeySpec> data(segments.begin(), segments.end());
    DirectCall(B_CREATE_INDEX, data.data(), static_cast<uint32_t>(data.size() * sizeof(TBtrKeySpec)));
  }
  Stat();
}

void TWinBtr::DropIndex(int keyNumber) {
  {
    TRestore<int8_t> keyGuard(keyNumber_);
    keyNumber_ = static_cast<int8_t>(keyNumber);
    BufferedCall(B_DROP_INDEX);
  }
  Stat();
}

// --- positioning -------------------------------------------------------------------

void TWinBtr::GetFirst() { BufferedCall(noKeys_ ? B_STEP_FIRST : B_GET_FIRST); }

void TWinBtr::GetLast() { BufferedCall(noKeys_ ? B_STEP_LAST : B_GET_LAST); }

void TWinBtr::GetNext() { BufferedCall(noKeys_ ? B_STEP_NEXT : B_GET_NEXT); }

void TWinBtr::GetPrevious() { BufferedCall(noKeys_ ? B_STEP_PREVIOUS : B_GET_PREVIOUS); }

void TWinBtr::GetEqual(const void* key, int keyLength, int8_t keyNumber) {
  GetByKey(B_GET_EQUAL, key, keyNumber, keyLength);
}

void TWinBtr::GetByKey(uint16_t operation, const void* key, int8_t keyNumber, int keyLength) {
  if (key == nullptr) RaiseStatus(kBtrStatusInvalidKeyPath);
  keyNumber_ = keyNumber;
  if (keyLength < 0 || keyLength > static_cast<int>(kBtrKeyBufferSize)) RaiseStatus(kBtrStatusInvalidKeyLength);
  std::memmove(keyBuffer_.data(), key, static_cast<std::size_t>(keyLength));
  BufferedCall(operation);
}

int32_t TWinBtr::GetPosition() {
  uint8_t value[4] = {};
  DirectCall(B_GET_POSITION, value, sizeof value);
  dataPointer_ = ownBuffer_.get();
  dataCapacity_ = static_cast<std::size_t>(bufferSize_);
  return ReadInt32(value);
}

void TWinBtr::GetDirect(int32_t position) {
  WriteDataPosition(position);
  BufferedCall(B_GET_DIRECT);
}

void TWinBtr::GetDirectIntoRecord(int32_t position) {
  if (ownBuffer_) std::memset(ownBuffer_.get(), 0, static_cast<std::size_t>(std::min(bufferSize_, 12)));
  dataPointer_ = ownBuffer_.get();
  dataCapacity_ = static_cast<std::size_t>(bufferSize_);
  WriteDataPosition(position);
  BufferedCall(B_GET_DIRECT);
}

void TWinBtr::GetByPercentage(bool byKey, int32_t value) {
  TRestore<int8_t> keyGuard(keyNumber_);
  if (!byKey) keyNumber_ = -1;
  WriteDataPosition(value);
  BufferedCall(B_GET_BY_PERCENTAGE);
}

int32_t TWinBtr::FindPercentage(bool byKey) {
  try {
    const int32_t position = GetPosition();
    uint8_t value[4] = {};
    {
      TRestore<int8_t> keyGuard(keyNumber_);
      if (!byKey) {
        std::memcpy(value, &position, sizeof position);
        keyNumber_ = -1;
      }
      DirectCall(B_FIND_PERCENTAGE, value, sizeof value);
    }
    GetDirect(position);  // back to the record
    return ReadInt32(value);
  } catch (const EKorelEngineError&) {
    return 0;
  }
}

// --- records, locks, transactions -------------------------------------------------

void TWinBtr::Insert() { BufferedCall(B_INSERT); }

void TWinBtr::Update() {
  BufferedCall(B_UPDATE);
  Unlock();
}

void TWinBtr::Delete() { BufferedCall(B_DELETE); }

void TWinBtr::Unlock() {
  if (lockedPosition_ == 0) return;
  uint8_t position[4];
  std::memcpy(position, &lockedPosition_, sizeof position);
  DirectCall(B_UNLOCK, position, sizeof position);
  lockedPosition_ = 0;
}

void TWinBtr::BeginTransaction(bool concurrent) {
  const uint16_t operation =
      concurrent ? static_cast<uint16_t>(B_BEGIN_TRANSACTION + B_CONCURRENT_TRANSACTION_BIAS + kBtrConcurrentTransactionBias)
                 : static_cast<uint16_t>(B_BEGIN_TRANSACTION);
  DirectCall(operation, nullptr, 0);
}

void TWinBtr::EndTransaction() { BufferedCall(B_END_TRANSACTION); }

void TWinBtr::AbortTransaction() { BufferedCall(B_ABORT_TRANSACTION); }

// --- no file needed ----------------------------------------------------------------

void TWinBtr::SetDirectory(std::string_view path) {
  // A path that does not fit the key buffer would name another directory.
  if (path.size() >= kBtrKeyBufferSize) RaiseStatusWithKey(35, path);
  keyBuffer_.fill(0);
  std::copy(path.begin(), path.end(), keyBuffer_.begin());
  BufferedCall(B_SET_DIRECTORY);
}

void TWinBtr::GetDirectory(std::span<char> destination) {
  keyNumber_ = 0;
  ClearKeyBuffer(static_cast<int>(std::min<std::size_t>(destination.size(), INT32_MAX)));
  BufferedCall(B_GET_DIRECTORY);
  if (destination.empty()) return;
  const auto* text = reinterpret_cast<const char*>(keyBuffer_.data());
  const std::size_t n = std::min(strnlen(text, keyBuffer_.size()), destination.size() - 1);
  std::memcpy(destination.data(), text, n);
  destination[n] = '\0';
}

void TWinBtr::Stop() {
  uint8_t data[5] = {};
  uint8_t key[4] = {};
  uint32_t length = sizeof data;
  status_ = Call(B_STOP, data, &length, key, 0, kBtrOpenNormal);
}

}  // namespace korel
