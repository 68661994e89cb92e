// TBaseTable: construction, buffers and names, and the navigation state machine.
#include "engine/base_table.h"

#include <algorithm>
#include <cstring>

#include "engine/korel_errors.h"

namespace korel {
namespace {

std::string Cut(std::string_view text, std::size_t max) { return std::string(text.substr(0, std::min(text.size(), max))); }

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

TBaseTable::TBaseTable(TBapiListItem* owner, TKorelCollection* collection, std::string_view tableName,
                       std::string_view indexName, std::uint32_t openMode, std::uint32_t shareMode)
    : TBapiListItem(owner, collection),
      unidirectional_(true),
      openMode_(openMode),
      shareMode_(shareMode),
      fieldCache_(this),
      indexNameAtOpen_(Cut(indexName, kMaxTablePath)),
      pendingTableName_(tableName) {}

TBaseTable::~TBaseTable() { Finalize(); }

void TBaseTable::Initialize() {
  if (initialized_) return;
  initialized_ = true;
  SetTableName(pendingTableName_.c_str());
  pendingTableName_.clear();
  if (const std::uint16_t size = GetDriverInfoSize(); size > 0) driverInfo_.assign(size, 0);
  CreateDriverObjects();
}

void TBaseTable::Finalize() noexcept {
  if (finalized_ || !initialized_) return;
  finalized_ = true;
  try {
    DestroyDriverObjects();
  } catch (...) {
    // Destruction goes on: a driver that cannot close its file cleanly
    // must not keep the cursor alive.
  }
}

std::uint16_t TBaseTable::GetDriverInfoSize() { return 0; }
std::uint8_t* TBaseTable::GetRecordBuffer() { return recordBuffer_; }
void TBaseTable::SetRecordBuffer(std::uint8_t* buffer) { recordBuffer_ = buffer; }
std::uint8_t* TBaseTable::GetClientBuffer() { return clientBuffer_; }
void TBaseTable::SetClientBuffer(std::uint8_t* buffer) { clientBuffer_ = buffer; }
std::string TBaseTable::GetTableName() { return tableName_; }

void TBaseTable::SetTableName(const char* name) {
  if (name) tableName_ = Cut(name, kMaxTablePath);
}

std::string TBaseTable::GetFileName() { return fileName_; }
void TBaseTable::SetFileName(std::string_view name) { fileName_ = Cut(Trimmed(name), kMaxFileName); }
std::uint16_t TBaseTable::GetPhysRecordSize() { return physRecordSize_; }

std::uint16_t TBaseTable::GetRecordBufferSize() {
  const std::uint32_t size = GetPhysRecordSize();
  if (!HasNullFlags()) return static_cast<std::uint16_t>(size);
  const std::uint32_t withFlags = size + kNullAreaBytesPerField * static_cast<std::uint32_t>(fieldCache_.Count()) + 1;
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(withFlags, 0xFFFF));
}

std::uint16_t TBaseTable::GetBookmarkSize() { return kBaseBookmarkSize; }
void TBaseTable::CreateDriverObjects() {}
void TBaseTable::DestroyDriverObjects() {}
void TBaseTable::PhysFirst() { RaiseBOF(); }
void TBaseTable::PhysLast() { RaiseEOF(); }
void TBaseTable::PhysNext() { RaiseEOF(); }
void TBaseTable::PhysPrior() { RaiseBOF(); }
bool TBaseTable::HasNullFlags() { return false; }

void TBaseTable::OpenCursor() { position_ = TPosition::Unpositioned; }
void TBaseTable::CloseCursor() { position_ = TPosition::Closed; }
void TBaseTable::SetToBegin() { position_ = TPosition::BOF; }
void TBaseTable::SetToEnd() { position_ = TPosition::EOF_; }

// ---- navigation ---------------------------------------------------------------

bool TBaseTable::RecordPassesFilters(std::uint8_t* /*recordBuffer*/) {
  // Every active filter of the list must accept the record. Filter objects
  // cannot be added yet, so the list holds none and every record passes.
  return true;
}

void TBaseTable::FetchCheck(std::uint8_t* recordBuffer) {
  if (!recordBuffer) return;
  CheckRange(recordBuffer);
  while (filtersActive_ && !RecordPassesFilters(recordBuffer)) {
    SetRecordBuffer(recordBuffer);
    if (direction_ == TDirection::Backward)
      PhysPrior();
    else
      PhysNext();
    CheckRange(recordBuffer);
  }
}

void TBaseTable::FillRecProps(RECProps* /*properties*/) {}

void TBaseTable::Move(TDirection direction, DBILockType lock, std::uint8_t* recordBuffer, RECProps* properties) {
  const bool forward = direction == TDirection::Forward;
  direction_ = direction;
  SetRecordBuffer(recordBuffer);
  switch (position_) {
    case TPosition::Unpositioned:
      forward ? GetFirst() : GetLast();
      break;
    case TPosition::BOF:
      forward ? GetFirst() : RaiseBOF();
      break;
    case TPosition::EOF_:
      forward ? RaiseEOF() : GetLast();
      break;
    case TPosition::OnRecord:
    case TPosition::Crack:
      forward ? PhysNext() : PhysPrior();
      break;
    case TPosition::Closed:
      forward ? RaiseEOF() : RaiseBOF();
  }
  FetchCheck(recordBuffer);
  position_ = TPosition::OnRecord;
  if (lock != dbiNOLOCK)
    GetRecord(lock, recordBuffer, properties);
  else
    FillRecProps(properties);
}

void TBaseTable::GetNextRecord(DBILockType lock, std::uint8_t* recordBuffer, RECProps* properties) {
  Move(TDirection::Forward, lock, recordBuffer, properties);
}

void TBaseTable::GetPriorRecord(DBILockType lock, std::uint8_t* recordBuffer, RECProps* properties) {
  Move(TDirection::Backward, lock, recordBuffer, properties);
}

void TBaseTable::GetRecord(DBILockType lock, std::uint8_t* recordBuffer, RECProps* properties) {
  switch (position_) {
    case TPosition::OnRecord:
      RereadRecord(lock, recordBuffer);
      try {
        FetchCheck(recordBuffer);
      } catch (const EKorelEngineError&) {
        if (rereadRequested_) {
          rereadRequested_ = false;
          position_ = TPosition::Unpositioned;
          GetNextRecord(lock, recordBuffer, properties);
          return;
        }
        if (lock == dbiWRITELOCK) RelRecordLock(false);
        throw;
      }
      FillRecProps(properties);
      return;
    case TPosition::BOF:
      RaiseEOF();
    case TPosition::EOF_:
      RaiseBOF();
    case TPosition::Crack:
      try {
        GetNextRecord(lock, recordBuffer, properties);
      } catch (const EKorelEngineError&) {
        try {
          GetPriorRecord(lock, recordBuffer, properties);
        } catch (const EKorelEngineError&) {
          position_ = TPosition::Unpositioned;
          GetNextRecord(lock, recordBuffer, properties);
        }
      }
      return;
    case TPosition::Unpositioned:
    case TPosition::Closed:
      RaiseEngineError(DBIERR_NOCURRREC);
  }
}

void TBaseTable::GetRelativeRecord(std::int32_t offset, DBILockType lock, std::uint8_t* recordBuffer,
                                   RECProps* properties) {
  if (offset == 0) RaiseEngineError(DBIERR_INVALIDPARAM);
  const bool forward = offset > 0;
  const std::int64_t steps = forward ? std::int64_t{offset} : -std::int64_t{offset};
  for (std::int64_t i = 1; i <= steps; ++i) {
    const DBILockType stepLock = i == steps ? lock : dbiNOLOCK;
    if (forward)
      GetNextRecord(stepLock, recordBuffer, properties);
    else
      GetPriorRecord(stepLock, recordBuffer, properties);
  }
}

void TBaseTable::RereadRecord(DBILockType lock, std::uint8_t* recordBuffer) {
  std::vector<std::uint8_t> bookmark(GetBookmarkSize());
  GetBookmark(bookmark.data());
  GetRecordAtBookmark(bookmark.data(), recordBuffer, lock);
}

void TBaseTable::ForceReread() { rereadRequested_ = true; }

void TBaseTable::ForceRecordReread(std::uint8_t* recordBuffer) {
  ForceReread();
  GetRecord(dbiNOLOCK, recordBuffer, nullptr);
}

}  // namespace korel
