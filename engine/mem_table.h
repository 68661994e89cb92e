#pragma once
// TMemTable: a cursor whose records are objects in a list held in memory.
// Databases hand one out for an in-memory table, the session presents
// configuration information through one, and the cached-updates cursor keeps
// its changed records in one (then each record carries the bookmark of the
// base cursor's record it stands for).
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/base_table.h"
#include "engine/collections.h"
#include "engine/engine_records.h"

namespace korel {

class TMemTable;

// A field's bytes handed out as its value, unchanged; a text is cut to end
// inside its field.
void CopyFieldOut(std::uint16_t localType, std::uint16_t fieldLength, const std::uint8_t* field, void* destination);

class TMemTableRecord : public TBapiListItem {
public:
  TMemTableRecord(TMemTable& table, std::uint16_t recordSize, std::uint16_t bookmarkSize);

  RECProps& Properties() noexcept { return properties_; }
  std::span<std::uint8_t> Record() noexcept { return record_; }
  std::span<std::uint8_t> Bookmark() noexcept { return bookmark_; }
  std::uint16_t Status() const noexcept { return properties_.status; }
  void SetStatus(std::uint16_t status) noexcept { properties_.status = status; }
  bool Applied() const noexcept { return applied_; }
  void SetApplied(bool applied) noexcept { applied_ = applied; }
  // Copies length bytes (at most the record size) of the source into the
  // record copy; the rest of the copy is zeroed.
  void SetRecord(const std::uint8_t* source, std::size_t length) noexcept;
  void SetBookmark(const std::uint8_t* source) noexcept;

private:
  RECProps properties_{};
  std::vector<std::uint8_t> record_;
  std::vector<std::uint8_t> bookmark_;
  bool applied_ = false;
};

class TMemTable : public TBaseTable {
public:
  // Field descriptors of length 0 get a length by their type; offsets are
  // laid out consecutively from 0. bookmarkSize 0 means 4. recordSize, when
  // given, is the size of the callers' record buffers instead of the fields'
  // total (the change cache keeps whole records of its base cursor, whose
  // layout is the base cursor's); records are kept at least that large.
  TMemTable(TBapiListItem* owner, TKorelCollection* collection, std::string_view tableName,
            std::span<const FLDDesc> fields, std::uint16_t bookmarkSize = 0, TBaseTable* baseCursor = nullptr,
            std::uint16_t recordSize = 0);
  ~TMemTable() override;

  // The length a field gets when its descriptor gives 0.
  static std::uint16_t DefaultFieldLength(const FLDDesc& field) noexcept;

  std::uint16_t GetBookmarkSize() override { return bookmarkSize_; }
  void PhysFirst() override;
  void PhysLast() override;
  void PhysNext() override;
  void PhysPrior() override;
  void NativeToLogical(std::uint16_t localType, std::uint16_t localSize, std::int16_t decimals,
                       std::uint16_t fieldLength, const std::uint8_t* fieldAddress, void* destination,
                       bool& blank) override;
  void LogicalToNative(std::uint16_t localType, std::uint16_t localSize, std::int16_t decimals,
                       std::uint16_t fieldLength, const void* source, std::uint8_t* fieldAddress) override;
  void OpenCursor() override;
  void SetToBegin() override;
  void SetToEnd() override;
  void GetBookmark(std::uint8_t* bookmark) override;
  void SetToBookmark(const std::uint8_t* bookmark) override;
  void GetRecordAtBookmark(const std::uint8_t* bookmark, std::uint8_t* recordBuffer, DBILockType lock) override;
  void CompareBookmarks(const std::uint8_t* bookmark1, const std::uint8_t* bookmark2, std::int32_t& result) override;
  void FillRecProps(RECProps* properties) override;
  void GetRecord(DBILockType lock, std::uint8_t* recordBuffer, RECProps* properties) override;
  void InsertRecord(DBILockType lock, std::uint8_t* recordBuffer) override;
  void AppendRecord(std::uint8_t* recordBuffer) override;
  void ModifyRecord(std::uint8_t* recordBuffer, bool freeLock) override;
  void DeleteRecord(std::uint8_t* recordBuffer) override;
  void GetSeqNo(std::uint32_t& sequenceNumber) override;
  void SetToSeqNo(std::uint32_t sequenceNumber) override;
  void GetCursorProps(CURProps& properties) override;
  void GetRecordCount(std::uint32_t& count) override;
  void GetExactRecordCount(std::uint32_t& count) override;
  void DeleteAllRecords() override;
  void EmptyTable() override;

  // ---- the change cache of a cached-updates cursor ----------------------------------
  // The record whose bookmark equals the base cursor's bookmark, skipping
  // inserted records; nullptr when none.
  TMemTableRecord* FindCached(const std::uint8_t* bookmark);
  // Caches the content under the bookmark as modified (or deleted), reusing
  // the record already cached for it.
  TMemTableRecord& CacheModified(const std::uint8_t* recordBuffer, const std::uint8_t* bookmark);
  TMemTableRecord& CacheDeleted(const std::uint8_t* recordBuffer, const std::uint8_t* bookmark);
  // Removes and frees one record.
  void FreeRecord(TMemTableRecord* record) noexcept;
  // Removes and frees every record and resets the position.
  void Clear() noexcept;

  TBaseTable* BaseCursor() const noexcept { return baseCursor_; }
  int Count() const noexcept { return records_.Count(); }
  // Record at a 1-based position, nullptr outside 1..Count().
  TMemTableRecord* RecordAt(int position) const noexcept;
  int Current() const noexcept { return current_; }
  // Bytes of a caller's record buffer that a record holds.
  std::uint16_t CopySize() const noexcept { return copySize_; }

private:
  std::unique_ptr<TMemTableRecord> NewRecord(const std::uint8_t* recordBuffer, std::uint16_t status);
  void Read(int position);
  // Whether a record's bookmark equals the bookmark; one that cannot be
  // compared does not.
  bool SameBookmark(const std::uint8_t* recordBookmark, const std::uint8_t* bookmark);
  std::uint32_t NextBookmarkNumber() noexcept;

  TKorelCollection records_;
  int current_ = 0;       // 1-based, 0 = none
  bool crack_ = false;    // the record at current_ replaced a deleted one
  std::uint16_t bookmarkSize_;
  std::uint16_t recordSize_;  // size of each record copy
  std::uint16_t copySize_;    // bytes taken from and given to callers' buffers
  TBaseTable* baseCursor_;
  std::uint32_t lastBookmarkNumber_ = 0;
};

}  // namespace korel
