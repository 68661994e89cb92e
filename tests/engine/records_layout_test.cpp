// The engine records as callers see their bytes, and the list cursors that hand them out.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/list_table.h"
#include "tests/engine/base_table_memory_driver.h"

namespace korel::testing {
namespace {

template <class T>
T At(const void* base, std::size_t offset) {
  T v;
  std::memcpy(&v, static_cast<const std::uint8_t*>(base) + offset, sizeof v);
  return v;
}

TEST(RecordsLayoutTest, FieldDescriptorBytes) {
  OpenedTable opened;
  std::vector<FLDDesc> descs(kAllTypesLayout.size());
  opened.table.GetFieldDescs(descs);
  const FLDDesc& name = descs[1];
  EXPECT_EQ(At<std::uint16_t>(&name, 0), 2);       // field number
  EXPECT_STREQ(reinterpret_cast<const char*>(&name) + 2, "Name");
  EXPECT_EQ(At<std::uint16_t>(&name, 34), fldZSTRING);
  EXPECT_EQ(At<std::uint16_t>(&name, 42), 4);      // offset
  EXPECT_EQ(At<std::uint16_t>(&name, 44), 11);     // logical length
  EXPECT_EQ(At<std::uint16_t>(&name, 58), fldZSTRING);  // local type
  EXPECT_EQ(At<std::uint16_t>(&name, 60), 10);     // local size, the last word
  // A descriptor array is read by callers at a 62-byte stride.
  EXPECT_EQ(At<std::uint16_t>(descs.data(), 62 * 11), 12);
}

TEST(RecordsLayoutTest, IndexListHandsOutDescriptorsInOrder) {
  std::vector<IDXDesc> descs(2);
  std::memset(descs.data(), 0, sizeof(IDXDesc) * 2);
  std::strcpy(descs[0].indexName, "First");
  descs[1].keyFieldCount = 2;
  descs[1].keyFields[1] = 7;
  TIndexListTable list(nullptr, nullptr, descs);
  list.Initialize();
  EXPECT_EQ(list.OpenMode(), dbiREADONLY);
  EXPECT_EQ(list.GetRecordBufferSize(), 893);
  std::vector<std::uint8_t> record(893);
  list.SetToBegin();
  list.GetNextRecord(dbiNOLOCK, record.data(), nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(record.data()), "First");
  list.GetNextRecord(dbiNOLOCK, record.data(), nullptr);
  EXPECT_EQ(At<std::uint16_t>(record.data(), 341), 2);       // number of key fields
  EXPECT_EQ(At<std::uint16_t>(record.data(), 349 + 2), 7);   // second key field number
  EXPECT_EQ(RaisedCode([&] { list.GetNextRecord(dbiNOLOCK, record.data(), nullptr); }), DBIERR_EOF);
  list.SetToBegin();  // starts over
  list.GetNextRecord(dbiNOLOCK, record.data(), nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(record.data()), "First");
}

}  // namespace
}  // namespace korel::testing
