// TMemTable: layout, navigation, bookmarks and record operations.
#include "engine/mem_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/korel_errors.h"
#include "engine/session_records.h"

namespace korel {
namespace {

constexpr std::uint16_t kDefaultBookmarkSize = 4;

std::int32_t FirstWord(const std::uint8_t* bookmark, std::size_t size) {
  std::int32_t word = 0;
  std::memcpy(&word, bookmark, std::min(size, sizeof word));
  return word;
}

}  // namespace

void CopyFieldOut(std::uint16_t localType, std::uint16_t fieldLength, const std::uint8_t* field, void* destination) {
  if (!field || !destination || fieldLength == 0) return;
  auto* out = static_cast<std::uint8_t*>(destination);
  std::memcpy(out, field, fieldLength);
  if (localType == fldZSTRING) out[fieldLength - 1] = 0;
}

// ---- records ----------------------------------------------------------------------------

TMemTableRecord::TMemTableRecord(TMemTable& table, std::uint16_t recordSize, std::uint16_t bookmarkSize)
    : TBapiListItem(&table, nullptr), record_(recordSize, 0), bookmark_(bookmarkSize, 0) {}

void TMemTableRecord::SetRecord(const std::uint8_t* source, std::size_t length) noexcept {
  if (!source) return;
  const std::size_t n = std::min(length, record_.size());
  std::memcpy(record_.data(), source, n);
  std::fill(record_.begin() + static_cast<std::ptrdiff_t>(n), record_.end(), std::uint8_t{0});
}

void TMemTableRecord::SetBookmark(const std::uint8_t* source) noexcept {
  if (source && !bookmark_.empty()) std::memcpy(bookmark_.data(), source, bookmark_.size());
}

// ---- layout -------------------------------------------------------------------------------

std::uint16_t TMemTable::DefaultFieldLength(const FLDDesc& field) noexcept {
  switch (field.fieldType) {
    case fldZSTRING:
      return static_cast<std::uint16_t>(std::max<int>(field.units1, 0) + 1);
    case fldDATE:
    case fldFLOAT:
    case fldTIME:
    case fldTIMESTAMP:
      return 8;
    case fldBOOL:
    case fldINT16:
    case fldUINT16:
      return 2;
    case fldINT32:
    case fldUINT32:
      return 4;
    case fldBCD:
      return static_cast<std::uint16_t>(std::abs(int{field.units2}));
    case 14:
      return 10;
    default:
      return static_cast<std::uint16_t>(std::max<int>(field.units1, 0));
  }
}

TMemTable::TMemTable(TBapiListItem* owner, TKorelCollection* collection, std::string_view tableName,
                     std::span<const FLDDesc> fields, std::uint16_t bookmarkSize, TBaseTable* baseCursor,
                     std::uint16_t recordSize)
    : TBaseTable(owner, collection, tableName, "", dbiREADWRITE, dbiOPENSHARED),
      bookmarkSize_(bookmarkSize == 0 ? kDefaultBookmarkSize : bookmarkSize),
      recordSize_(0),
      copySize_(0),
      baseCursor_(baseCursor) {
  std::uint32_t offset = 0;
  for (const FLDDesc& field : fields) {
    FLDDesc d = field;
    if (d.length == 0) d.length = DefaultFieldLength(d);
    if (offset + d.length > 0xFFFF) RaiseEngineError(DBIERR_INVALIDRECSTRUCT);
    d.offset = static_cast<std::uint16_t>(offset);
    d.nullOffset = 0;
    d.localType = d.fieldType;
    d.localSize = d.length;
    offset += d.length;
    FieldCache().Append(d);
  }
  copySize_ = recordSize != 0 ? recordSize : static_cast<std::uint16_t>(offset);
  recordSize_ = std::max<std::uint16_t>(static_cast<std::uint16_t>(offset), copySize_);
  SetPhysRecordSize(recordSize_);
  SetPosition(TPosition::Unpositioned);
}

TMemTable::~TMemTable() { Finalize(); }

// ---- navigation ---------------------------------------------------------------------------

TMemTableRecord* TMemTable::RecordAt(int position) const noexcept {
  return static_cast<TMemTableRecord*>(records_.Items(position - 1));
}

void TMemTable::Read(int position) {
  current_ = position;
  crack_ = false;
  if (std::uint8_t* buffer = GetRecordBuffer()) {
    std::memcpy(buffer, RecordAt(position)->Record().data(), copySize_);
  }
}

void TMemTable::PhysFirst() {
  if (Count() == 0) RaiseEOF();
  Read(1);
}

void TMemTable::PhysLast() {
  if (Count() == 0) RaiseBOF();
  Read(Count());
}

void TMemTable::PhysNext() {
  const int next = crack_ ? current_ : current_ + 1;
  if (next < 1 || next > Count()) RaiseEOF();
  Read(next);
}

void TMemTable::PhysPrior() {
  const int prior = std::min(current_, Count() + 1) - 1;
  if (prior < 1) RaiseBOF();
  Read(prior);
}

void TMemTable::OpenCursor() {
  TBaseTable::OpenCursor();
  current_ = 0;
  crack_ = false;
}

void TMemTable::SetToBegin() {
  TBaseTable::SetToBegin();
  current_ = 0;
  crack_ = false;
}

void TMemTable::SetToEnd() {
  TBaseTable::SetToEnd();
  current_ = Count() + 1;
  crack_ = false;
}

void TMemTable::FillRecProps(RECProps* properties) {
  if (!properties) return;
  TMemTableRecord* record = RecordAt(current_);
  if (!record) {
    std::memset(properties, 0, sizeof *properties);
    return;
  }
  *properties = record->Properties();
  properties->sequenceNumber = static_cast<std::uint32_t>(current_);
}

void TMemTable::GetRecord(DBILockType /*lock*/, std::uint8_t* recordBuffer, RECProps* properties) {
  if (Count() == 0 || current_ > Count()) RaiseEOF();
  if (current_ == 0) current_ = 1;
  TMemTableRecord* record = RecordAt(current_);
  if (recordBuffer) std::memcpy(recordBuffer, record->Record().data(), copySize_);
  crack_ = false;
  SetPosition(TPosition::OnRecord);
  FillRecProps(properties);
}

// ---- field values are the record's bytes -----------------------------------------------------

void TMemTable::NativeToLogical(std::uint16_t localType, std::uint16_t /*localSize*/, std::int16_t /*decimals*/,
                                std::uint16_t fieldLength, const std::uint8_t* fieldAddress, void* destination,
                                bool& blank) {
  blank = false;
  CopyFieldOut(localType, fieldLength, fieldAddress, destination);
}

void TMemTable::LogicalToNative(std::uint16_t localType, std::uint16_t /*localSize*/, std::int16_t /*decimals*/,
                                std::uint16_t fieldLength, const void* source, std::uint8_t* fieldAddress) {
  std::memset(fieldAddress, 0, fieldLength);
  if (!source || fieldLength == 0) return;
  if (localType == fldZSTRING) {
    // Only the text is read from the caller: its buffer may be shorter than the field.
    const std::size_t n = strnlen(static_cast<const char*>(source), fieldLength - 1u);
    std::memcpy(fieldAddress, source, n);
    return;
  }
  std::memcpy(fieldAddress, source, fieldLength);
}

// ---- bookmarks and sequence numbers ----------------------------------------------------------

void TMemTable::GetBookmark(std::uint8_t* bookmark) {
  CheckObject(bookmark);
  TMemTableRecord* record = crack_ ? nullptr : RecordAt(current_);
  if (!record || Position() != TPosition::OnRecord) RaiseEngineError(DBIERR_NOCURRREC);
  std::memcpy(bookmark, record->Bookmark().data(), bookmarkSize_);
}

void TMemTable::SetToBookmark(const std::uint8_t* bookmark) {
  CheckObject(bookmark);
  for (int position = 1; position <= Count(); ++position) {
    TMemTableRecord* record = RecordAt(position);
    // Records inserted into a change cache carry no bookmark of the base cursor.
    if (baseCursor_ && record->Status() == recstINSERTED) continue;
    if (SameBookmark(record->Bookmark().data(), bookmark)) {
      current_ = position;
      crack_ = false;
      SetPosition(TPosition::OnRecord);
      return;
    }
  }
  RaiseEOF();
}

void TMemTable::GetRecordAtBookmark(const std::uint8_t* bookmark, std::uint8_t* recordBuffer, DBILockType lock) {
  SetToBookmark(bookmark);
  GetRecord(lock, recordBuffer, nullptr);
}

void TMemTable::CompareBookmarks(const std::uint8_t* bookmark1, const std::uint8_t* bookmark2, std::int32_t& result) {
  CheckObject(bookmark1);
  CheckObject(bookmark2);
  if (baseCursor_) {
    baseCursor_->CompareBookmarks(bookmark1, bookmark2, result);
    return;
  }
  const std::int32_t a = FirstWord(bookmark1, bookmarkSize_);
  const std::int32_t b = FirstWord(bookmark2, bookmarkSize_);
  result = a < b ? -1 : (a > b ? 1 : 0);
}

bool TMemTable::SameBookmark(const std::uint8_t* recordBookmark, const std::uint8_t* bookmark) {
  std::int32_t compared = 1;
  try {
    CompareBookmarks(recordBookmark, bookmark, compared);
  } catch (const EKorelEngineError&) {
    return false;  // a bookmark the comparison refuses counts as greater
  }
  return compared == 0;
}

void TMemTable::GetSeqNo(std::uint32_t& sequenceNumber) {
  if (!RecordAt(current_)) RaiseEngineError(DBIERR_NOCURRREC);
  sequenceNumber = static_cast<std::uint32_t>(current_);
}

void TMemTable::SetToSeqNo(std::uint32_t sequenceNumber) {
  if (sequenceNumber < 1 || sequenceNumber > static_cast<std::uint32_t>(Count())) RaiseEOF();
  current_ = static_cast<int>(sequenceNumber);
  crack_ = false;
  SetPosition(TPosition::OnRecord);
}

// ---- record operations ------------------------------------------------------------------------

std::uint32_t TMemTable::NextBookmarkNumber() noexcept {
  // The list size + 1 on a table that never lost a record; never a number
  // handed out before, so that a bookmark names one record only.
  lastBookmarkNumber_ = std::max<std::uint32_t>(lastBookmarkNumber_ + 1, static_cast<std::uint32_t>(Count()) + 1);
  return lastBookmarkNumber_;
}

std::unique_ptr<TMemTableRecord> TMemTable::NewRecord(const std::uint8_t* recordBuffer, std::uint16_t status) {
  auto record = std::make_unique<TMemTableRecord>(*this, recordSize_, bookmarkSize_);
  record->SetRecord(recordBuffer, copySize_);
  record->SetStatus(status);
  record->Properties().physicalRecordNumber = static_cast<std::uint32_t>(Count());
  const std::uint32_t number = NextBookmarkNumber();
  std::memcpy(record->Bookmark().data(), &number, std::min<std::size_t>(sizeof number, bookmarkSize_));
  return record;
}

void TMemTable::InsertRecord(DBILockType /*lock*/, std::uint8_t* recordBuffer) {
  CheckObject(recordBuffer);
  auto record = NewRecord(recordBuffer, recstINSERTED);
  if (Count() == 0 || crack_ || !RecordAt(current_)) {
    // Without a current record the new one goes to the end and the position
    // stays: rows inserted one after another keep their order.
    records_.Add(record.get());
    record.release();
    return;
  }
  // In front of the current record, which it becomes.
  records_.Insert(current_ - 1, record.get());
  record.release();
  SetPosition(TPosition::OnRecord);
}

void TMemTable::AppendRecord(std::uint8_t* recordBuffer) {
  CheckObject(recordBuffer);
  auto record = NewRecord(recordBuffer, recstINSERTED);
  records_.Add(record.get());
  record.release();
  current_ = Count();
  crack_ = false;
  SetPosition(TPosition::OnRecord);
}

void TMemTable::ModifyRecord(std::uint8_t* recordBuffer, bool /*freeLock*/) {
  CheckObject(recordBuffer);
  TMemTableRecord* record = crack_ ? nullptr : RecordAt(current_);
  if (!record) RaiseEngineError(DBIERR_NOCURRREC);
  record->SetRecord(recordBuffer, copySize_);
  record->SetStatus(recstMODIFIED);
}

void TMemTable::DeleteRecord(std::uint8_t* /*recordBuffer*/) {
  TMemTableRecord* record = crack_ ? nullptr : RecordAt(current_);
  if (!record) RaiseEngineError(DBIERR_NOCURRREC);
  FreeRecord(record);
  // The following record moved into the deleted one's place.
  crack_ = true;
  SetPosition(TPosition::Crack);
}

void TMemTable::GetCursorProps(CURProps& properties) {
  TBaseTable::GetCursorProps(properties);
  CopyText(properties.tableName, GetTableName());
  properties.recordSize = recordSize_;
  properties.recordBufferSize = recordSize_;
  properties.bookmarkStable = 1;
  properties.sequenceNumbers = 1;
  properties.temporaryTable = 1;
}

void TMemTable::GetRecordCount(std::uint32_t& count) { count = static_cast<std::uint32_t>(Count()); }
void TMemTable::GetExactRecordCount(std::uint32_t& count) { GetRecordCount(count); }
void TMemTable::DeleteAllRecords() { Clear(); }
void TMemTable::EmptyTable() { Clear(); }

// ---- change cache -------------------------------------------------------------------------------

TMemTableRecord* TMemTable::FindCached(const std::uint8_t* bookmark) {
  CheckObject(bookmark);
  for (int position = 1; position <= Count(); ++position) {
    TMemTableRecord* record = RecordAt(position);
    if (record->Status() == recstINSERTED) continue;
    if (SameBookmark(record->Bookmark().data(), bookmark)) return record;
  }
  return nullptr;
}

TMemTableRecord& TMemTable::CacheModified(const std::uint8_t* recordBuffer, const std::uint8_t* bookmark) {
  CheckObject(recordBuffer);
  TMemTableRecord* record = FindCached(bookmark);
  if (!record) {
    // Added behind the others without moving the cache's position, so that
    // records inserted later still go in front of the current one.
    auto added = NewRecord(recordBuffer, recstMODIFIED);
    added->SetBookmark(bookmark);
    records_.Add(added.get());
    record = added.release();
  }
  record->SetRecord(recordBuffer, copySize_);
  record->SetStatus(recstMODIFIED);
  record->SetApplied(false);
  return *record;
}

TMemTableRecord& TMemTable::CacheDeleted(const std::uint8_t* recordBuffer, const std::uint8_t* bookmark) {
  TMemTableRecord& record = CacheModified(recordBuffer, bookmark);
  record.SetStatus(recstDELETED);
  record.Properties().deleteFlag = 1;
  return record;
}

void TMemTable::FreeRecord(TMemTableRecord* record) noexcept {
  const int index = records_.IndexOf(record);
  if (index < 0) return;
  if (index + 1 < current_) --current_;
  records_.FreeItem(record);
}

void TMemTable::Clear() noexcept {
  records_.FreeAll();
  current_ = 0;
  crack_ = false;
  if (Position() != TPosition::Closed) SetPosition(TPosition::BOF);
}

}  // namespace korel
