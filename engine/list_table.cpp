#include "engine/list_table.h"

#include <cstring>

#include "engine/korel_errors.h"

namespace korel {

TBaseListTable::TBaseListTable(TBapiListItem* owner, TKorelCollection* collection, std::uint16_t recordSize,
                               std::uint32_t recordCount, const std::uint8_t* records)
    : TBaseTable(owner, collection, "", "", dbiREADONLY, dbiOPENSHARED),
      recordSize_(recordSize),
      count_(recordCount),
      records_(std::size_t{recordSize} * recordCount, 0) {
  if (records && !records_.empty()) std::memcpy(records_.data(), records, records_.size());
}

void TBaseListTable::SetToBegin() {
  TBaseTable::SetToBegin();
  readIndex_ = 0;
}

void TBaseListTable::GetNextRecord(DBILockType /*lock*/, std::uint8_t* recordBuffer, RECProps* /*properties*/) {
  if (readIndex_ >= count_) RaiseEOF();
  CheckObject(recordBuffer);
  std::memcpy(recordBuffer, records_.data() + std::size_t{recordSize_} * readIndex_, recordSize_);
  ++readIndex_;
  SetPosition(TPosition::OnRecord);
}

}  // namespace korel
