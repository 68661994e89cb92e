#pragma once
// Cursors over the databases a session knows: the configured named databases
// (TBaseDBListTable) and, after them, the aliases of the registry
// (TRegDBListTable). Each record is a database description.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base_table.h"
#include "engine/rights_registry.h"
#include "engine/session_records.h"

namespace korel {

class TBaseSession;

class TBaseDBListTable : public TBaseTable {
public:
  // Read-only and exclusive; databaseType (at most 31 characters) is also the table name.
  TBaseDBListTable(TBaseSession& session, std::string_view databaseType, TKorelCollection* collection);
  ~TBaseDBListTable() override;

  std::uint16_t GetPhysRecordSize() override { return sizeof(DBDesc); }
  void NativeToLogical(std::uint16_t localType, std::uint16_t localSize, std::int16_t decimals,
                       std::uint16_t fieldLength, const std::uint8_t* fieldAddress, void* destination,
                       bool& blank) override;
  void SetToBegin() override;
  void GetNextRecord(DBILockType lock, std::uint8_t* recordBuffer, RECProps* properties) override;

protected:
  TBaseSession& Session() const noexcept { return session_; }
  const std::string& DatabaseType() const noexcept { return databaseType_; }

private:
  TBaseSession& session_;
  std::string databaseType_;
  int nodeIndex_ = 0;
};

class TRegDBListTable : public TBaseDBListTable {
public:
  using TBaseDBListTable::TBaseDBListTable;
  ~TRegDBListTable() override;

  void OpenCursor() override;
  void CloseCursor() override;
  void SetToBegin() override;
  void GetNextRecord(DBILockType lock, std::uint8_t* recordBuffer, RECProps* properties) override;

private:
  std::unique_ptr<TRightsRegistry> registry_;
  std::vector<std::string> aliases_;
  std::size_t registryIndex_ = 0;
  bool configuredDone_ = false;
};

}  // namespace korel
