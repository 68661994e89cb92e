// Navigation of the base cursor: position states, both ends, cracks, relative moves.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/engine/base_table_memory_driver.h"

namespace korel::testing {
namespace {

class NavigationTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (int code : {10, 20, 30}) t.Load(code);
    buffer.assign(t.GetRecordBufferSize(), 0);
  }
  std::int32_t Next() {
    t.GetNextRecord(dbiNOLOCK, buffer.data(), nullptr);
    return TMemoryTable::CodeOf(buffer.data());
  }
  std::int32_t Prior() {
    t.GetPriorRecord(dbiNOLOCK, buffer.data(), nullptr);
    return TMemoryTable::CodeOf(buffer.data());
  }
  OpenedTable opened;
  TMemoryTable& t = opened.table;
  std::vector<std::uint8_t> buffer;
};

TEST(NavigationClosedTest, NewCursorIsClosedAndRefusesEveryMove) {
  TMemoryTable t(nullptr, "Orders");
  t.Initialize();
  t.Load(1);
  std::vector<std::uint8_t> b(t.GetRecordBufferSize());
  EXPECT_EQ(t.Position(), TPosition::Closed);
  EXPECT_EQ(RaisedCode([&] { t.GetNextRecord(dbiNOLOCK, b.data(), nullptr); }), DBIERR_EOF);
  EXPECT_EQ(RaisedCode([&] { t.GetPriorRecord(dbiNOLOCK, b.data(), nullptr); }), DBIERR_BOF);
  EXPECT_EQ(RaisedCode([&] { t.GetRecord(dbiNOLOCK, b.data(), nullptr); }), DBIERR_NOCURRREC);
  EXPECT_EQ(t.Position(), TPosition::Closed);
}

TEST_F(NavigationTest, OpenCursorIsUnpositionedWithoutCurrentRecord) {
  EXPECT_EQ(t.Position(), TPosition::Unpositioned);
  EXPECT_EQ(RaisedCode([&] { t.GetRecord(dbiNOLOCK, buffer.data(), nullptr); }), DBIERR_NOCURRREC);
}

TEST_F(NavigationTest, ForwardWalkEndsWithEofAndKeepsState) {
  EXPECT_EQ(Next(), 10);
  EXPECT_EQ(Next(), 20);
  EXPECT_EQ(Next(), 30);
  EXPECT_EQ(RaisedCode([&] { Next(); }), DBIERR_EOF);
  EXPECT_EQ(t.Position(), TPosition::OnRecord);
  EXPECT_EQ(t.Direction(), TDirection::Forward);
}

TEST_F(NavigationTest, BackwardWalkFromUnpositionedStartsAtLast) {
  EXPECT_EQ(Prior(), 30);
  EXPECT_EQ(Prior(), 20);
  EXPECT_EQ(Prior(), 10);
  EXPECT_EQ(RaisedCode([&] { Prior(); }), DBIERR_BOF);
  EXPECT_EQ(t.Direction(), TDirection::Backward);
  EXPECT_EQ(Next(), 20);
}

TEST_F(NavigationTest, BeginAndEndStates) {
  t.SetToEnd();
  EXPECT_EQ(t.Position(), TPosition::EOF_);
  EXPECT_EQ(RaisedCode([&] { Next(); }), DBIERR_EOF);
  EXPECT_EQ(t.Position(), TPosition::EOF_);
  // The codes of GetRecord are crossed relative to the state.
  EXPECT_EQ(RaisedCode([&] { t.GetRecord(dbiNOLOCK, buffer.data(), nullptr); }), DBIERR_BOF);
  EXPECT_EQ(Prior(), 30);

  t.SetToBegin();
  EXPECT_EQ(t.Position(), TPosition::BOF);
  EXPECT_EQ(RaisedCode([&] { Prior(); }), DBIERR_BOF);
  EXPECT_EQ(RaisedCode([&] { t.GetRecord(dbiNOLOCK, buffer.data(), nullptr); }), DBIERR_EOF);
  EXPECT_EQ(Next(), 10);
}

TEST_F(NavigationTest, EmptyTableGivesEofAndBofWithoutMoving) {
  t.Rows().clear();
  t.SetToBegin();
  EXPECT_EQ(RaisedCode([&] { Next(); }), DBIERR_EOF);
  EXPECT_EQ(t.Position(), TPosition::BOF);
  t.SetToEnd();
  EXPECT_EQ(RaisedCode([&] { Prior(); }), DBIERR_BOF);
  EXPECT_EQ(t.Position(), TPosition::EOF_);
}

TEST_F(NavigationTest, GetRecordRereadsCurrentWithLock) {
  Next();
  Next();
  buffer.assign(buffer.size(), 0);
  t.GetRecord(dbiWRITELOCK, buffer.data(), nullptr);
  EXPECT_EQ(TMemoryTable::CodeOf(buffer.data()), 20);
  ASSERT_EQ(t.rereadLocks.size(), 1u);
  EXPECT_EQ(t.rereadLocks[0], dbiWRITELOCK);
}

TEST_F(NavigationTest, RereadOutsideTheRangeReleasesOnlyAWriteLock) {
  Next();
  Next();
  Next();  // on 30
  std::vector<std::uint8_t> low(kMaxKeySize, 0), high(kMaxKeySize, 0);
  const std::int32_t lowCode = 10, highCode = 20;
  std::memcpy(low.data(), &lowCode, 4);
  std::memcpy(high.data(), &highCode, 4);
  t.SetRange(true, 1, 0, low.data(), true, 1, 0, high.data(), true);
  for (const DBILockType lock : {dbiREADLOCK, dbiNOLOCK, dbiWRITELOCK}) {
    const int before = t.unlockCalls;
    EXPECT_EQ(RaisedCode([&] { t.GetRecord(lock, buffer.data(), nullptr); }), DBIERR_EOF);
    EXPECT_EQ(t.unlockCalls - before, lock == dbiWRITELOCK ? 1 : 0) << lock;
    EXPECT_EQ(t.Position(), TPosition::OnRecord);
  }
}

TEST_F(NavigationTest, DeleteLeavesCrackAndNextContinuesAfterDeletedRecord) {
  Next();
  Next();
  t.DeleteRecord(nullptr);
  EXPECT_EQ(t.Position(), TPosition::Crack);
  EXPECT_EQ(Next(), 30);
  t.DeleteRecord(nullptr);
  EXPECT_EQ(Prior(), 10);
}

TEST_F(NavigationTest, GetRecordOnCrackTakesNextThenPrior) {
  Next();
  Next();
  t.DeleteRecord(nullptr);  // 20 gone: the crack lies before 30
  t.GetRecord(dbiNOLOCK, buffer.data(), nullptr);
  EXPECT_EQ(TMemoryTable::CodeOf(buffer.data()), 30);
  t.DeleteRecord(nullptr);  // 30 gone: nothing after the crack
  t.GetRecord(dbiNOLOCK, buffer.data(), nullptr);
  EXPECT_EQ(TMemoryTable::CodeOf(buffer.data()), 10);
  EXPECT_EQ(t.Position(), TPosition::OnRecord);
}

TEST_F(NavigationTest, SetPropTwentyPutsCursorOnCrack) {
  Next();
  t.SetProp(0x00050014, 0);
  EXPECT_EQ(t.Position(), TPosition::Crack);
  t.SetProp(0x00050013, 0);  // other identifiers are ignored
  EXPECT_EQ(t.Position(), TPosition::Crack);
}

TEST_F(NavigationTest, RelativeMoves) {
  EXPECT_EQ(RaisedCode([&] { t.GetRelativeRecord(0, dbiNOLOCK, buffer.data(), nullptr); }), DBIERR_INVALIDPARAM);
  EXPECT_EQ(t.Position(), TPosition::Unpositioned);

  t.GetRelativeRecord(3, dbiWRITELOCK, buffer.data(), nullptr);
  EXPECT_EQ(TMemoryTable::CodeOf(buffer.data()), 30);
  // Only the last single move carries the lock.
  EXPECT_EQ(t.rereadLocks, std::vector<DBILockType>{dbiWRITELOCK});

  t.GetRelativeRecord(-2, dbiNOLOCK, buffer.data(), nullptr);
  EXPECT_EQ(TMemoryTable::CodeOf(buffer.data()), 10);
  EXPECT_EQ(RaisedCode([&] { t.GetRelativeRecord(-1, dbiNOLOCK, buffer.data(), nullptr); }), DBIERR_BOF);
}

TEST_F(NavigationTest, CloseAndReopen) {
  Next();
  t.CloseCursor();
  EXPECT_EQ(t.Position(), TPosition::Closed);
  t.OpenCursor();
  EXPECT_EQ(Next(), 10);
}

TEST_F(NavigationTest, ReadBlockStoresRecordsUntilTheEnd) {
  const std::size_t slot = t.GetRecordBufferSize();
  std::vector<std::uint8_t> block(slot * 5);
  std::uint32_t count = 2;
  t.ReadBlock(count, block.data());
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(TMemoryTable::CodeOf(block.data() + slot), 20);

  count = 5;
  EXPECT_EQ(RaisedCode([&] { t.ReadBlock(count, block.data()); }), DBIERR_EOF);
  EXPECT_EQ(count, 1u);  // only 30 was left
  EXPECT_EQ(TMemoryTable::CodeOf(block.data()), 30);

  EXPECT_EQ(RaisedCode([&] { t.ReadBlock(count, nullptr); }), DBIERR_INVALIDPARAM);
  EXPECT_EQ(count, 0u);
}

TEST_F(NavigationTest, ReadBlockFetchesOneRecordEvenWhenNoneIsWanted) {
  const std::size_t slot = t.GetRecordBufferSize();
  std::vector<std::uint8_t> block(slot * 2, 0xEE);
  std::uint32_t count = 0;
  t.ReadBlock(count, block.data());
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(TMemoryTable::CodeOf(block.data()), 10);
  EXPECT_EQ(block[slot], 0xEE);  // the second slot is untouched
}

TEST_F(NavigationTest, WriteBlockInsertsEachSlot) {
  const std::size_t slot = t.GetRecordBufferSize();
  std::vector<std::uint8_t> block;
  for (const std::int32_t code : {25, 5, 35}) {
    const auto record = t.MakeRecord(code);
    block.insert(block.end(), record.begin(), record.end());
  }
  ASSERT_EQ(block.size(), slot * 3);
  std::uint32_t count = 3;
  t.WriteBlock(count, block.data());
  EXPECT_EQ(count, 3u);
  t.SetToBegin();
  std::vector<std::int32_t> codes;
  try {
    for (;;) codes.push_back(Next());
  } catch (const EKorelEOFError&) {
  }
  EXPECT_EQ(codes, (std::vector<std::int32_t>{5, 10, 20, 25, 30, 35}));

  count = 0;  // at least one record is written
  t.WriteBlock(count, block.data());
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(t.Rows().size(), 7u);
  count = 2;
  EXPECT_EQ(RaisedCode([&] { t.WriteBlock(count, nullptr); }), DBIERR_INVALIDPARAM);
  EXPECT_EQ(count, 0u);
}

TEST_F(NavigationTest, BookmarkOperations) {
  Next();
  Next();
  TMemoryTable other(nullptr, "Orders");
  other.Initialize();
  EXPECT_EQ(RaisedCode([&] { t.SetToCursor(nullptr); }), DBIERR_INVALIDPARAM);
  // The other cursor shares no rows: the bookmark of 20 is unknown there.
  EXPECT_EQ(RaisedCode([&] { t.SetToCursor(&other); }), DBIERR_RECNOTFOUND);

  std::int32_t result = 5;
  EXPECT_EQ(RaisedCode([&] { t.CompareBookmarks(nullptr, buffer.data(), result); }), DBIERR_INVALIDPARAM);
}

TEST_F(NavigationTest, SetToCursorPositionsTheDestinationOnTheSourceRecord) {
  Next();
  Next();  // on 20
  TMemoryTable other(nullptr, "Orders");
  other.Initialize();
  other.OpenCursor();
  for (int code : {10, 20, 30}) other.Load(code);  // the same row ids
  t.SetToCursor(&other);
  EXPECT_EQ(other.Position(), TPosition::OnRecord);
  std::vector<std::uint8_t> b(other.GetRecordBufferSize());
  other.GetRecord(dbiNOLOCK, b.data(), nullptr);
  EXPECT_EQ(TMemoryTable::CodeOf(b.data()), 20);
  other.GetNextRecord(dbiNOLOCK, b.data(), nullptr);
  EXPECT_EQ(TMemoryTable::CodeOf(b.data()), 30);
  EXPECT_EQ(t.Position(), TPosition::OnRecord);  // the source stays where it was
}

struct BookmarkCompareCase {
  std::int32_t first;
  std::int32_t second;
  std::int32_t expected;
};

TEST_F(NavigationTest, CompareBookmarksBySignOfTheirKeys) {
  // The base compares the keys BookmarkKey gives; here that is the bookmark
  // itself read as the 4-byte Code key.
  for (const BookmarkCompareCase c : {BookmarkCompareCase{7, 9, -1}, BookmarkCompareCase{9, 7, 1},
                                      BookmarkCompareCase{-3, -3, 0}, BookmarkCompareCase{-1, 1, -1}}) {
    std::uint8_t a[4], b[4];
    std::memcpy(a, &c.first, 4);
    std::memcpy(b, &c.second, 4);
    std::int32_t result = 99;
    t.CompareBookmarks(a, b, result);
    EXPECT_EQ(result, c.expected) << c.first << " " << c.second;
  }
}

}  // namespace
}  // namespace korel::testing
