// The cached-updates cursor over a memory table: changes held back, shown
// while navigating, written by prepare, dropped by cancel.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/cached_updates.h"
#include "engine/korel_errors.h"
#include "engine/mem_table.h"
#include "tests/engine/base_table_memory_driver.h"

namespace korel {
namespace {

using testing::RaisedCode;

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
  EXPECT_EQ(RaisedCode([&] { cache->BeginDelayedUpdates(again); }), DBIERR_NOTSUPPORTED);
  EXPECT_EQ(RaisedCode([&] { cache->SwitchToIndex("x", "", 0, false); }), DBIERR_NOSUCHINDEX);
  EXPECT_EQ(RaisedCode([&] { cache->ApplyDelayedUpdates(7); }), DBIERR_INVALIDPARAM);
}

TEST(CachedUpdatesOwnership, ACursorOfNoCollectionCannotBegin) {
  FLDDesc code{};
  code.fieldType = fldINT32;
  auto table = std::unique_ptr<TMemTable>(
      TBaseTable::Create<TMemTable>(nullptr, nullptr, "T", std::span<const FLDDesc>(&code, 1)));
  TBaseTable* handle = nullptr;
  EXPECT_EQ(RaisedCode([&] { table->BeginDelayedUpdates(handle); }), DBIERR_INVALIDPARAM);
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
  EXPECT_EQ(RaisedCode([&] { cache->GetRecord(dbiNOLOCK, r.data(), nullptr); }), DBIERR_NOCURRREC);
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

TEST_F(CachedUpdatesTest, BackwardMovesAndFirstAndLastSkipHiddenRecords) {
  GoTo(1);
  cache->DeleteRecord(nullptr);
  GoTo(3);
  ModifyCurrentTo(30);
  std::vector<std::int32_t> backwards;
  std::vector<std::uint8_t> r(4);
  cache->SetToEnd();
  try {
    for (;;) {
      cache->GetPriorRecord(dbiNOLOCK, r.data(), nullptr);
      backwards.push_back(CodeIn(r));
    }
  } catch (const EKorelBOFError&) {
  }
  EXPECT_EQ(backwards, (std::vector<std::int32_t>{30, 2}));
  cache->SetRecordBuffer(r.data());
  cache->GetFirst();
  EXPECT_EQ(CodeIn(r), 2);
  GoTo(2);
  cache->DeleteRecord(nullptr);
  cache->GetLast();
  EXPECT_EQ(CodeIn(r), 30);
  EXPECT_EQ(RaisedCode([&] { cache->GetFirst(); }), 0);
  EXPECT_EQ(CodeIn(r), 30);
}

TEST_F(CachedUpdatesTest, ShowOldRecordKeepsTheBaseContentWithTheCachedProperties) {
  GoTo(2);
  ModifyCurrentTo(20);
  cache->SetProp(kCachePropShowOldRecord, 1);
  std::uint8_t show = 0;
  std::uint16_t length = 0;
  cache->GetProp(kCachePropShowOldRecord, &show, 1, length);
  EXPECT_EQ(show, 1);
  std::vector<std::uint8_t> r(4);
  RECProps props{};
  GoTo(2);
  cache->GetRecord(dbiNOLOCK, r.data(), &props);
  EXPECT_EQ(CodeIn(r), 2);
  EXPECT_EQ(+props.status, recstMODIFIED);
}

// A base cursor that notes which of its operations were called.
class TRecordingBase : public TMemTable {
public:
  using TMemTable::TMemTable;
  std::vector<std::string> called;
  void AcqTableLock(DBILockType) override { called.push_back("AcqTableLock"); }
  void RelTableLock(bool, DBILockType) override { called.push_back("RelTableLock"); }
  void AddFilter(std::uint32_t, std::uint16_t, bool, const void*, TFilterCallback, TFilterListItem*& filter) override {
    filter = nullptr;
    called.push_back("AddFilter");
  }
  void ActivateFilter(TFilterListItem*) override { called.push_back("ActivateFilter"); }
  void SeekKey(std::uint16_t, bool, std::uint16_t, std::uint16_t, const std::uint8_t*, std::uint8_t*) override {
    called.push_back("SeekKey");
  }
  void AddIndex(const IDXDesc&, std::string_view) override { called.push_back("AddIndex"); }
  void DeleteIndex(std::string_view, std::string_view, std::uint16_t) override { called.push_back("DeleteIndex"); }
  void GetPhysicalPosition(std::uint32_t& position) override {
    position = 0;
    called.push_back("GetPhysicalPosition");
  }
};

TEST(CachedUpdatesForwarding, OperationsWithoutACachedFormGoToTheBase) {
  TKorelCollection cursors;
  FLDDesc code{};
  code.fieldType = fldINT32;
  auto* base = TBaseTable::Create<TRecordingBase>(nullptr, &cursors, "T", std::span<const FLDDesc>(&code, 1));
  TBaseTable* handle = nullptr;
  base->BeginDelayedUpdates(handle);
  ASSERT_NE(handle, nullptr);
  TBaseTable& cache = *handle;
  TFilterListItem* filter = nullptr;
  std::uint32_t position = 0;
  const IDXDesc descriptor{};
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"AcqTableLock", [&] { cache.AcqTableLock(dbiWRITELOCK); }},
      {"RelTableLock", [&] { cache.RelTableLock(true, dbiWRITELOCK); }},
      {"AddFilter", [&] { cache.AddFilter(0, 0, false, nullptr, nullptr, filter); }},
      {"ActivateFilter", [&] { cache.ActivateFilter(nullptr); }},
      {"SeekKey", [&] { cache.SeekKey(0, false, 0, 0, nullptr, nullptr); }},
      {"AddIndex", [&] { cache.AddIndex(descriptor, ""); }},
      {"DeleteIndex", [&] { cache.DeleteIndex("x", "", 0); }},
      {"GetPhysicalPosition", [&] { cache.GetPhysicalPosition(position); }},
  };
  for (const auto& [name, run] : cases) {
    base->called.clear();
    EXPECT_EQ(RaisedCode(run), 0) << name;
    EXPECT_EQ(base->called, std::vector<std::string>{name}) << name;
  }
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
