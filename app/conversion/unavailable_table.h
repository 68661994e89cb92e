#pragma once
// A table that stands in while no table component is built into the program:
// every operation that would touch data raises "table component not available".
#include <stdexcept>

#include "app/conversion/table.h"

namespace conversion {

class TableComponentUnavailable : public std::runtime_error {
public:
  TableComponentUnavailable() : std::runtime_error("table component not available") {}
};

class UnavailableTable final : public Table {
public:
  void SetDatabaseName(std::string_view) override {}
  void SetTableName(std::string_view) override {}
  void EmptyTable() override { throw TableComponentUnavailable(); }
  void Open() override { throw TableComponentUnavailable(); }
  void Close() override {}  // never open
  int32_t RecordCount() override { throw TableComponentUnavailable(); }
  bool Eof() override { throw TableComponentUnavailable(); }
  void Next() override { throw TableComponentUnavailable(); }
  void Insert() override { throw TableComponentUnavailable(); }
  void Post() override { throw TableComponentUnavailable(); }
  DatasetState State() const override { return DatasetState::Inactive; }
  std::vector<std::string> FieldList() override { throw TableComponentUnavailable(); }
  Field& FieldByName(std::string_view) override { throw TableComponentUnavailable(); }
};

}  // namespace conversion
