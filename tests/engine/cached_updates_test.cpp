// The cached-updates cursor over a memory table: changes held back, shown
// while navigating, written by prepare, dropped by cancel.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/cached_updates.h"
#include "engine/korel_errors.h"
#include "engine/mem_table.h"

namespace korel {
namespace {

template <class F>
std::uint16_t CodeOf(F&& operation) {
  try {
    operation();
  } catch (const EKorelEngineError& e) {
    return e.Code();
  }
  return 0;
}

// Base cursor: one INT32 field, records 1, 2, 3; the cached-updates cursor over it.
class CachedUpdatesTest : public ::testing::Test {
protected:
  CachedUpdatesTest() {
    FLDDesc code{};
    std::strcpy(code.name, "Code");
    code.fieldType = fldINT32;
    base = TBaseTable::Create<TMemTable>(nullptr, &cursors, "Orders", std::span<const FLDDesc>(&code, 1));
    for (std::int32_t c : {1, 2, 3}) base->AppendRecord(Row(c).data());
    base->SetToBegin();
    TBaseTable* handle = nullptr;
    base->BeginDelayedUpdates(handle);
    cache = dynamic_cast<TBaseCacheTable*>(handle);
  }

  static std::vector<std::uint8_t> Row(std::int32_t code) {
    std::vector<std::uint8_t> r(4);
    std::memcpy(r.data(), &code, 4);
    return r;
  }
  static std::int32_t CodeIn(const std::vector<std::uint8_t>& r) {
    std::int32_t c;
    std::memcpy(&c, r.data(), 4);
    return c;
  }
  static std::vector<std::int32_t> Walk(TBaseTable& cursor) {
    std::vector<std::int32_t> codes;
    std::vector<std::uint8_t> r(4);
    cursor.SetToBegin();
    try {
      for (;;) {
        cursor.GetNextRecord(dbiNOLOCK, r.data(), nullptr);
        codes.push_back(CodeIn(r));
      }
    } catch (const EKorelEOFError&) {
    }
    return codes;
  }
  // Moves the cached-updates cursor onto the record with this code.
  void GoTo(std::int32_t code) {
    std::vector<std::uint8_t> r(4);
    cache->SetToBegin();
    do cache->GetNextRecord(dbiNOLOCK, r.data(), nullptr);
    while (CodeIn(r) != code);
  }
  void ModifyCurrentTo(std::int32_t code) { cache->ModifyRecord(Row(code).data(), true); }
  std::uint32_t CachedCount() {
    std::uint32_t count = 0;
    std::uint16_t length = 0;
    cache->GetProp(kCachePropCachedCount, &count, sizeof count, length);
    return count;
  }

  TKorelCollection cursors;
  TMemTable* base = nullptr;
  TBaseCacheTable* cache = nullptr;
};

TEST_F(CachedUpdatesTest, BeginGivesACursorOwnedBesideTheBase) {
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(&cache->BaseCursor(), base);
  EXPECT_TRUE(cursors.Contains(cache));
  EXPECT_EQ(cache->DisplayOptions(), kDefaultDisplayOptions);
  TBaseTable* again = nullptr;
  EXPECT_EQ(CodeOf([&] { cache->BeginDelayedUpdates(again); }), DBIERR_NOTSUPPORTED);
  EXPECT_EQ(CodeOf([&] { cache->SwitchToIndex("x", "", 0, false); }), DBIERR_NOSUCHINDEX);
  EXPECT_EQ(CodeOf([&] { cache->ApplyDelayedUpdates(7); }), DBIERR_INVALIDPARAM);
}

TEST(CachedUpdatesOwnership, ACursorOfNoCollectionCannotBegin) {
  FLDDesc code{};
  code.fieldType = fldINT32;
  auto table = std::unique_ptr<TMemTable>(
      TBaseTable::Create<TMemTable>(nullptr, nullptr, "T", std::span<const FLDDesc>(&code, 1)));
  TBaseTable* handle = nullptr;
  EXPECT_EQ(CodeOf([&] { table->BeginDelayedUpdates(handle); }), DBIERR_INVALIDPARAM);
  EXPECT_EQ(handle, nullptr);
}

TEST_F(CachedUpdatesTest, ChangesShowWhileNavigatingButStayOutOfTheBase) {
  GoTo(2);
  ModifyCurrentTo(20);
  GoTo(3);
  cache->DeleteRecord(nullptr);
  cache->AppendRecord(Row(4).data());
  EXPECT_EQ(CachedCount(), 3u);
  // Modified shows its cached content, deleted and inserted are not shown.
  EXPECT_EQ(Walk(*cache), (std::vector<std::int32_t>{1, 20}));
  EXPECT_EQ(Walk(*base), (std::vector<std::int32_t>{1, 2, 3}));
}

TEST_F(CachedUpdatesTest, RecordPropertiesComeFromTheCache) {
  GoTo(2);
  ModifyCurrentTo(20);
  std::vector<std::uint8_t> r(4);
  RECProps props{};
  cache->SetToBegin();
  cache->GetNextRecord(dbiNOLOCK, r.data(), &props);
  EXPECT_EQ(+props.status, recstUNMODIFIED);
  cache->GetNextRecord(dbiNOLOCK, r.data(), &props);
  EXPECT_EQ(+props.status, recstMODIFIED);
  cache->GetRecord(dbiNOLOCK, r.data(), &props);
  EXPECT_EQ(CodeIn(r), 20);
}

TEST_F(CachedUpdatesTest, DisplayOptionsChooseWhatIsShown) {
  GoTo(2);
  ModifyCurrentTo(20);
  GoTo(3);
  cache->DeleteRecord(nullptr);
  struct Case {
    std::uint8_t options;
    bool showOld;
    std::vector<std::int32_t> shown;
  };
  const Case cases[] = {
      {kDefaultDisplayOptions, true, {1, 2}},
      {kShowDeleted, false, {3}},
      {kShowModified | kShowDeleted, false, {20, 3}},
      {kShowUnmodified, false, {1}},
      {kDefaultDisplayOptions | kShowDeleted, false, {1, 20, 3}},
  };
  for (const Case& c : cases) {
    cache->SetProp(kCachePropDisplayOptions, c.options);
    cache->SetProp(kCachePropShowOldRecord, c.showOld ? 1 : 0);
    EXPECT_EQ(Walk(*cache), c.shown) << int{c.options} << " " << c.showOld;
  }
  std::uint8_t options = 0;
  std::uint16_t length = 0;
  cache->GetProp(kCachePropDisplayOptions, &options, 1, length);
  EXPECT_EQ(options, kDefaultDisplayOptions | kShowDeleted);
  // A hidden current record cannot be read.
  cache->SetProp(kCachePropDisplayOptions, kShowModified);
  GoTo(20);
  cache->SetProp(kCachePropDisplayOptions, kShowUnmodified);
  std::vector<std::uint8_t> r(4);
  EXPECT_EQ(CodeOf([&] { cache->GetRecord(dbiNOLOCK, r.data(), nullptr); }), DBIERR_NOCURRREC);
}

TEST_F(CachedUpdatesTest, PrepareWritesEveryChangeAndCommitEmptiesTheCache) {
  GoTo(2);
  ModifyCurrentTo(20);
  GoTo(3);
  cache->DeleteRecord(nullptr);
  cache->AppendRecord(Row(4).data());
  cache->InsertRecord(dbiNOLOCK, Row(5).data());
  cache->ApplyDelayedUpdates(dbiDelayedUpdPrepare);
  EXPECT_EQ(Walk(*base), (std::vector<std::int32_t>{1, 20, 5, 4}));
  for (int position = 1; position <= cache->CacheTable().Count(); ++position)
    EXPECT_TRUE(cache->CacheTable().RecordAt(position)->Applied());
  // A second prepare writes nothing twice.
  cache->ApplyDelayedUpdates(dbiDelayedUpdPrepare);
  EXPECT_EQ(Walk(*base), (std::vector<std::int32_t>{1, 20, 5, 4}));
  cache->ApplyDelayedUpdates(dbiDelayedUpdCommit);
  EXPECT_EQ(CachedCount(), 0u);
  EXPECT_EQ(Walk(*cache), (std::vector<std::int32_t>{1, 20, 5, 4}));
}

TEST_F(CachedUpdatesTest, ARecordThatFailsStaysCachedUnapplied) {
  GoTo(2);
  ModifyCurrentTo(20);
  GoTo(3);
  ModifyCurrentTo(30);
  // Record 2 disappears from the base behind the cache's back.
  base->SetToBegin();
  std::vector<std::uint8_t> r(4);
  base->GetNextRecord(dbiNOLOCK, r.data(), nullptr);
  base->GetNextRecord(dbiNOLOCK, r.data(), nullptr);
  base->DeleteRecord(nullptr);
  cache->ApplyDelayedUpdates(dbiDelayedUpdPrepare);
  EXPECT_EQ(Walk(*base), (std::vector<std::int32_t>{1, 30}));
  ASSERT_EQ(cache->CacheTable().Count(), 2);
  EXPECT_FALSE(cache->CacheTable().RecordAt(1)->Applied());
  EXPECT_TRUE(cache->CacheTable().RecordAt(2)->Applied());
}

TEST_F(CachedUpdatesTest, CancelDropsEverythingAndCancelCurrentOneRecord) {
  GoTo(1);
  ModifyCurrentTo(10);
  GoTo(2);
  ModifyCurrentTo(20);
  cache->ApplyDelayedUpdates(dbiDelayedUpdCancelCurrent);
  EXPECT_EQ(Walk(*cache), (std::vector<std::int32_t>{10, 2, 3}));
  // Cancel current with no cached record for the current one changes nothing.
  GoTo(3);
  cache->ApplyDelayedUpdates(dbiDelayedUpdCancelCurrent);
  EXPECT_EQ(CachedCount(), 1u);
  cache->ApplyDelayedUpdates(dbiDelayedUpdCancel);
  EXPECT_EQ(CachedCount(), 0u);
  EXPECT_EQ(Walk(*cache), (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_EQ(Walk(*base), (std::vector<std::int32_t>{1, 2, 3}));
}

TEST_F(CachedUpdatesTest, ModifyingTwiceKeepsOneCachedRecord) {
  GoTo(2);
  ModifyCurrentTo(20);
  GoTo(20);
  ModifyCurrentTo(22);
  EXPECT_EQ(CachedCount(), 1u);
  cache->DeleteRecord(Row(22).data());
  EXPECT_EQ(CachedCount(), 1u);
  EXPECT_EQ(cache->CacheTable().RecordAt(1)->Status(), recstDELETED);
  EXPECT_EQ(+cache->CacheTable().RecordAt(1)->Properties().deleteFlag, 1);
}

TEST_F(CachedUpdatesTest, EndGivesBackTheBaseAndDropsPendingChanges) {
  GoTo(2);
  ModifyCurrentTo(20);
  TBaseTable* handle = cache;
  cache->EndDelayedUpdates(handle);
  EXPECT_EQ(handle, base);
  EXPECT_EQ(cursors.Count(), 1);
  EXPECT_EQ(Walk(*base), (std::vector<std::int32_t>{1, 2, 3}));
}

TEST_F(CachedUpdatesTest, OtherOperationsReachTheBase) {
  std::uint32_t count = 0;
  cache->GetRecordCount(count);
  EXPECT_EQ(count, 3u);
  CURProps props;
  cache->GetCursorProps(props);
  EXPECT_STREQ(props.tableName, "Orders");
  GoTo(3);
  std::uint8_t bookmark[4];
  cache->GetBookmark(bookmark);
  GoTo(1);
  cache->SetToBookmark(bookmark);
  std::vector<std::uint8_t> r(4);
  cache->GetRecord(dbiNOLOCK, r.data(), nullptr);
  EXPECT_EQ(CodeIn(r), 3);
}

}  // namespace
}  // namespace korel
