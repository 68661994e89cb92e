// The in-memory table: layout, navigation, record operations, bookmarks and
// the operations it leaves to the base cursor.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/korel_errors.h"
#include "engine/mem_table.h"
#include "tests/engine/base_table_memory_driver.h"

namespace korel {
namespace {

using testing::RaisedCode;

FLDDesc Field(const char* name, std::uint16_t type, std::int16_t units1 = 0, std::uint16_t length = 0,
              std::int16_t units2 = 0) {
  FLDDesc d{};
  std::strncpy(d.name, name, sizeof d.name - 1);
  d.fieldType = type;
  d.units1 = units1;
  d.units2 = units2;
  d.length = length;
  return d;
}

// Code (INT32) and Name (ZSTRING of 10): records of 15 bytes.
class MemTableTest : public ::testing::Test {
protected:
  MemTableTest() {
    const FLDDesc fields[] = {Field("Code", fldINT32), Field("Name", fldZSTRING, 10)};
    table = TBaseTable::Create<TMemTable>(nullptr, &owner, "Orders", fields);
  }

  std::vector<std::uint8_t> Row(std::int32_t code, const char* name = "") {
    std::vector<std::uint8_t> r(table->GetRecordBufferSize(), 0);
    table->PutField(1, r.data(), &code);
    table->PutField(2, r.data(), name);
    return r;
  }
  void Append(std::int32_t code, const char* name = "") {
    auto r = Row(code, name);
    table->AppendRecord(r.data());
  }
  std::int32_t Code(std::vector<std::uint8_t>& r) {
    std::int32_t code = 0;
    table->GetField(1, r.data(), &code, nullptr);
    return code;
  }
  std::vector<std::int32_t> Walk() {
    std::vector<std::int32_t> codes;
    std::vector<std::uint8_t> r(table->GetRecordBufferSize());
    table->SetToBegin();
    try {
      for (;;) {
        table->GetNextRecord(dbiNOLOCK, r.data(), nullptr);
        codes.push_back(Code(r));
      }
    } catch (const EKorelEOFError&) {
    }
    return codes;
  }

  TKorelCollection owner;
  TMemTable* table = nullptr;
};

TEST(MemTableLayout, ZeroLengthsComeFromTheTypeAndOffsetsAreConsecutive) {
  TKorelCollection owner;
  const FLDDesc fields[] = {Field("Id", fldINT32), Field("Name", fldZSTRING, 10)};
  auto* table = TBaseTable::Create<TMemTable>(nullptr, &owner, "T", fields);
  ASSERT_EQ(table->FieldCache().Count(), 2);
  const FLDDesc& id = table->FieldCache().Find(1)->Descriptor();
  const FLDDesc& name = table->FieldCache().Find(2)->Descriptor();
  EXPECT_EQ(id.length, 4);
  EXPECT_EQ(id.offset, 0);
  EXPECT_EQ(name.length, 11);
  EXPECT_EQ(name.offset, 4);
  EXPECT_EQ(name.fieldNumber, 2);
  EXPECT_EQ(table->GetRecordBufferSize(), 15);
}

TEST(MemTableLayout, DefaultLengthByType) {
  struct Case {
    FLDDesc field;
    std::uint16_t length;
  };
  const Case cases[] = {
      {Field("a", fldZSTRING, 31), 32}, {Field("b", fldDATE), 8},   {Field("c", fldFLOAT), 8},
      {Field("d", fldTIME), 8},         {Field("e", fldTIMESTAMP), 8}, {Field("f", fldBOOL), 2},
      {Field("g", fldINT16), 2},        {Field("h", fldUINT16), 2}, {Field("i", fldUINT32), 4},
      {Field("j", fldBCD, 0, 0, -6), 6}, {Field("k", 14), 10},      {Field("l", fldBYTES, 7), 7},
  };
  for (const Case& c : cases) EXPECT_EQ(TMemTable::DefaultFieldLength(c.field), c.length) << c.field.name;
  // A given length is kept.
  TKorelCollection owner;
  const FLDDesc fields[] = {Field("x", fldINT32, 0, 6)};
  EXPECT_EQ(TBaseTable::Create<TMemTable>(nullptr, &owner, "T", fields)->FieldCache().Find(1)->FieldLength(), 6);
}

TEST_F(MemTableTest, EmptyTableRaisesTheBoundaryErrors) {
  std::vector<std::uint8_t> r(table->GetRecordBufferSize());
  table->SetRecordBuffer(r.data());
  EXPECT_EQ(RaisedCode([&] { table->PhysFirst(); }), DBIERR_EOF);
  EXPECT_EQ(RaisedCode([&] { table->PhysLast(); }), DBIERR_BOF);
  EXPECT_EQ(RaisedCode([&] { table->GetNextRecord(dbiNOLOCK, r.data(), nullptr); }), DBIERR_EOF);
  EXPECT_EQ(RaisedCode([&] { table->GetRecord(dbiNOLOCK, r.data(), nullptr); }), DBIERR_EOF);
  std::uint8_t bookmark[4];
  EXPECT_EQ(RaisedCode([&] { table->GetBookmark(bookmark); }), DBIERR_NOCURRREC);
  std::uint32_t count = 99;
  table->GetRecordCount(count);
  EXPECT_EQ(count, 0u);
}

TEST_F(MemTableTest, AppendedRecordsAreWalkedBothWays) {
  for (int code : {10, 20, 30}) Append(code);
  EXPECT_EQ(Walk(), (std::vector<std::int32_t>{10, 20, 30}));
  std::vector<std::uint8_t> r(table->GetRecordBufferSize());
  table->SetToEnd();
  std::vector<std::int32_t> backwards;
  try {
    for (;;) {
      table->GetPriorRecord(dbiNOLOCK, r.data(), nullptr);
      backwards.push_back(Code(r));
    }
  } catch (const EKorelBOFError&) {
  }
  EXPECT_EQ(backwards, (std::vector<std::int32_t>{30, 20, 10}));
  std::uint32_t count = 0;
  table->GetRecordCount(count);
  EXPECT_EQ(count, 3u);
}

TEST_F(MemTableTest, InsertGoesBeforeTheCurrentRecordOrToTheEnd) {
  auto a = Row(1);
  table->InsertRecord(dbiNOLOCK, a.data());  // no current record: to the end
  auto b = Row(2);
  table->InsertRecord(dbiNOLOCK, b.data());
  EXPECT_EQ(Walk(), (std::vector<std::int32_t>{1, 2}));
  std::vector<std::uint8_t> r(table->GetRecordBufferSize());
  table->SetToBegin();
  table->GetNextRecord(dbiNOLOCK, r.data(), nullptr);
  table->GetNextRecord(dbiNOLOCK, r.data(), nullptr);  // on 2
  auto c = Row(3);
  table->InsertRecord(dbiNOLOCK, c.data());
  RECProps props{};
  table->GetRecord(dbiNOLOCK, r.data(), &props);
  EXPECT_EQ(Code(r), 3);
  EXPECT_EQ(+props.status, +recstINSERTED);
  EXPECT_EQ(Walk(), (std::vector<std::int32_t>{1, 3, 2}));
}

TEST_F(MemTableTest, ModifyAndFieldTextRoundTrip) {
  Append(1, "alpha");
  Append(2, "beta");
  std::vector<std::uint8_t> r(table->GetRecordBufferSize());
  table->SetToBegin();
  table->GetNextRecord(dbiNOLOCK, r.data(), nullptr);
  const char longer[] = "a name far longer than ten";
  table->PutField(2, r.data(), longer);
  table->ModifyRecord(r.data(), true);
  std::vector<std::uint8_t> again(table->GetRecordBufferSize());
  RECProps props{};
  table->GetRecord(dbiNOLOCK, again.data(), &props);
  char name[11] = {};
  table->GetField(2, again.data(), name, nullptr);
  EXPECT_STREQ(name, "a name far");
  EXPECT_EQ(+props.status, recstMODIFIED);
  EXPECT_EQ(+props.sequenceNumber, 1u);
}

TEST_F(MemTableTest, DeleteLeavesACrackBetweenTheNeighbours) {
  for (int code : {1, 2, 3}) Append(code);
  std::vector<std::uint8_t> r(table->GetRecordBufferSize());
  table->SetToBegin();
  table->GetNextRecord(dbiNOLOCK, r.data(), nullptr);
  table->GetNextRecord(dbiNOLOCK, r.data(), nullptr);  // on 2
  table->DeleteRecord(nullptr);
  EXPECT_EQ(table->Position(), TPosition::Crack);
  std::uint8_t bookmark[4];
  EXPECT_EQ(RaisedCode([&] { table->GetBookmark(bookmark); }), DBIERR_NOCURRREC);
  EXPECT_EQ(RaisedCode([&] { table->ModifyRecord(r.data(), true); }), DBIERR_NOCURRREC);
  table->GetNextRecord(dbiNOLOCK, r.data(), nullptr);
  EXPECT_EQ(Code(r), 3);
  table->DeleteRecord(nullptr);
  table->GetPriorRecord(dbiNOLOCK, r.data(), nullptr);
  EXPECT_EQ(Code(r), 1);
  EXPECT_EQ(Walk(), (std::vector<std::int32_t>{1}));
}

TEST_F(MemTableTest, BookmarksFindTheirRecordAndAreNeverReused) {
  for (int code : {1, 2, 3}) Append(code);
  std::vector<std::uint8_t> r(table->GetRecordBufferSize());
  table->SetToBegin();
  table->GetNextRecord(dbiNOLOCK, r.data(), nullptr);
  std::uint8_t first[4];
  table->GetBookmark(first);
  table->DeleteRecord(nullptr);
  Append(4);  // the list is as long as before the delete
  std::uint8_t fourth[4];
  table->GetBookmark(fourth);
  std::int32_t compared = 0;
  table->CompareBookmarks(first, fourth, compared);
  EXPECT_LT(compared, 0);
  EXPECT_EQ(RaisedCode([&] { table->SetToBookmark(first); }), DBIERR_EOF);
  table->SetToBookmark(fourth);
  table->GetRecord(dbiNOLOCK, r.data(), nullptr);
  EXPECT_EQ(Code(r), 4);
  std::uint32_t seq = 0;
  table->GetSeqNo(seq);
  EXPECT_EQ(seq, 3u);
  table->SetToSeqNo(1);
  table->GetRecord(dbiNOLOCK, r.data(), nullptr);
  EXPECT_EQ(Code(r), 2);
  EXPECT_EQ(RaisedCode([&] { table->SetToSeqNo(9); }), DBIERR_EOF);
}

TEST_F(MemTableTest, EmptyingRemovesEveryRecord) {
  for (int code : {1, 2}) Append(code);
  table->EmptyTable();
  EXPECT_TRUE(Walk().empty());
  Append(5);
  EXPECT_EQ(Walk(), (std::vector<std::int32_t>{5}));
}

TEST_F(MemTableTest, CursorPropertiesDescribeTheTable) {
  CURProps props;
  table->GetCursorProps(props);
  EXPECT_STREQ(props.tableName, "Orders");
  EXPECT_EQ(+props.fieldCount, 2);
  EXPECT_EQ(+props.recordSize, 15);
  EXPECT_EQ(+props.bookmarkSize, 4);
  std::vector<FLDDesc> descriptors(2);
  table->GetFieldDescs(descriptors);
  EXPECT_STREQ(descriptors[1].name, "Name");
}

TEST_F(MemTableTest, ReadingBeforeTheFirstMoveGivesTheFirstRecord) {
  for (int code : {1, 2}) Append(code);
  table->SetToBegin();
  std::vector<std::uint8_t> r(table->GetRecordBufferSize());
  RECProps props{};
  table->GetRecord(dbiNOLOCK, r.data(), &props);
  EXPECT_EQ(Code(r), 1);
  EXPECT_EQ(+props.sequenceNumber, 1u);
  table->SetToEnd();
  EXPECT_EQ(RaisedCode([&] { table->GetRecord(dbiNOLOCK, r.data(), nullptr); }), DBIERR_EOF);
}

// A base cursor whose bookmarks cannot be compared.
class TRefusingBase : public TMemTable {
public:
  using TMemTable::TMemTable;
  void CompareBookmarks(const std::uint8_t*, const std::uint8_t*, std::int32_t&) override {
    RaiseEngineError(DBIERR_INVALIDBOOKMARK);
  }
};

TEST(MemTableCache, ABookmarkThatCannotBeComparedMatchesNothing) {
  const FLDDesc fields[] = {Field("Code", fldINT32)};
  auto base = std::unique_ptr<TRefusingBase>(TBaseTable::Create<TRefusingBase>(nullptr, nullptr, "B", fields));
  auto cache = std::unique_ptr<TMemTable>(
      TBaseTable::Create<TMemTable>(nullptr, nullptr, "C", fields, 4, base.get()));
  std::int32_t code = 5;
  const std::uint8_t bookmark[4] = {1, 0, 0, 0};
  cache->CacheModified(reinterpret_cast<std::uint8_t*>(&code), bookmark);
  EXPECT_EQ(cache->FindCached(bookmark), nullptr);
  EXPECT_EQ(RaisedCode([&] { cache->SetToBookmark(bookmark); }), DBIERR_EOF);
  cache->CacheModified(reinterpret_cast<std::uint8_t*>(&code), bookmark);
  EXPECT_EQ(cache->Count(), 2);
}

// A memory table has no index: keyed access and ranges have nothing to work on.
TEST_F(MemTableTest, KeysAndRangesAreRefusedWithoutAnIndex) {
  Append(1);
  std::vector<std::uint8_t> r(table->GetRecordBufferSize());
  EXPECT_EQ(RaisedCode([&] { table->SwitchToIndex("Code", "", 0, false); }), DBIERR_NOTSUPPORTED);
  auto key = Row(1);
  EXPECT_EQ(RaisedCode([&] { table->SetToKey(keySEARCHEQ, false, 0, 0, key.data()); }), DBIERR_NA);
  // A limit given as a record has no key to take from it and is dropped...
  table->SetRange(false, 1, 0, key.data(), true, 0, 0, nullptr, true);
  EXPECT_EQ(Walk(), (std::vector<std::int32_t>{1}));
  // ...one given as a key cannot be sought.
  table->SetRange(true, 1, 0, key.data(), true, 0, 0, nullptr, true);
  table->SetToBegin();
  EXPECT_EQ(RaisedCode([&] { table->GetNextRecord(dbiNOLOCK, r.data(), nullptr); }), DBIERR_NA);
  table->ResetRange();
  EXPECT_EQ(Walk(), (std::vector<std::int32_t>{1}));
}

}  // namespace
}  // namespace korel
