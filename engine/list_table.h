#pragma once
// Read-only cursors over a fixed array of records held in memory: field
// lists, index lists and the like.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/base_table.h"

namespace korel {

class TBaseListTable : public TBaseTable {
public:
  // Copies recordCount records of recordSize bytes each; records may be
  // absent, giving zero-filled records.
  TBaseListTable(TBapiListItem* owner, TKorelCollection* collection, std::uint16_t recordSize,
                 std::uint32_t recordCount, const std::uint8_t* records);

  std::uint16_t GetPhysRecordSize() override { return recordSize_; }
  void SetToBegin() override;
  void GetNextRecord(DBILockType lock, std::uint8_t* recordBuffer, RECProps* properties) override;

  std::uint32_t RecordCount() const noexcept { return count_; }

private:
  std::uint16_t recordSize_;
  std::uint32_t count_;
  std::vector<std::uint8_t> records_;
  std::uint32_t readIndex_ = 0;
};

// One index descriptor per record.
class TIndexListTable : public TBaseListTable {
public:
  TIndexListTable(TBapiListItem* owner, TKorelCollection* collection, std::span<const IDXDesc> descriptors)
      : TBaseListTable(owner, collection, sizeof(IDXDesc), static_cast<std::uint32_t>(descriptors.size()),
                       reinterpret_cast<const std::uint8_t*>(descriptors.data())) {}
};

}  // namespace korel
