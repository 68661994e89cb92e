// The binding against the project's record manager (libwbtrv32.so).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "btrieve/btrieve_errors.h"
#include "btrieve/record_manager_loader.h"
#include "btrieve/win_btr.h"
#include "status_of.h"

namespace korel {
namespace {

using testing::StatusOf;

constexpr uint8_t kTypeInteger = 1;

#pragma pack(push, 1)
struct TItem {
  int32_t Id;
  char Name[28];
};
#pragma pack(pop)
static_assert(sizeof(TItem) == 32);

// Record of 32 bytes; key 0: the integer id (unique), key 1: the name
// (duplicates allowed, modifiable). keyCount 0 gives a file without keys.
std::vector<uint8_t> ItemFileSpec(int keyCount) {
  std::vector<uint8_t> spec(16, 0);
  TBtrFileSpec file{};
  file.RecordLength = sizeof(TItem);
  file.PageSize = 4096;
  file.KeyCount = static_cast<uint16_t>(keyCount);
  std::memcpy(spec.data(), &file, sizeof file);
  TBtrKeySpec id{};
  id.Position = 1;
  id.Length = 4;
  id.Flags = kBtrKeyExtendedType;
  id.ExtendedType = kTypeInteger;
  TBtrKeySpec name{};
  name.Position = 5;
  name.Length = 28;
  name.Flags = kBtrKeyDuplicates | kBtrKeyModifiable;
  std::vector<TBtrKeySpec> keys{id, name};
  keys.resize(static_cast<std::size_t>(keyCount));
  for (const TBtrKeySpec& k : keys) {
    const auto* p = reinterpret_cast<const uint8_t*>(&k);
    spec.insert(spec.end(), p, p + sizeof k);
  }
  return spec;
}

TItem Item(int32_t id, const char* name) {
  TItem item{};
  item.Id = id;
  std::strncpy(item.Name, name, sizeof item.Name - 1);
  return item;
}

class WinBtrRecordManager : public ::testing::Test {
protected:
  void SetUp() override {
    UnloadRecordManager();
    const int32_t status = LoadRecordManager("", "wbtrv32.dll");
    ASSERT_EQ(status, 0) << RecordManagerLoadError();
    char pattern[] = "/tmp/winbtr-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    UnloadRecordManager();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string PathOf(const char* name) const { return dir_ + "/" + name; }

  // Creates and opens a file of TItem records holding the given ids.
  void OpenItems(TWinBtr& btr, const char* name, int keyCount, std::initializer_list<int32_t> ids) {
    const std::string path = PathOf(name);
    TWinBtr creator;
    creator.CreateFromSpec(path, ItemFileSpec(keyCount));
    btr.Open(path, "", kBtrOpenNormal);
    ASSERT_TRUE(btr.IsOpen());
    for (int32_t id : ids) Put(btr, Item(id, ("item" + std::to_string(id)).c_str()));
  }
  static void Put(TWinBtr& btr, const TItem& item) {
    std::memcpy(btr.OwnBuffer(), &item, sizeof item);
    btr.Insert();
  }
  static TItem Current(const TWinBtr& btr) {
    TItem item;
    std::memcpy(&item, btr.OwnBuffer(), sizeof item);
    return item;
  }
  // Walks from one end to the other; the end-of-file error ends the walk.
  static std::vector<int32_t> Walk(TWinBtr& btr, bool forward) {
    std::vector<int32_t> ids;
    try {
      forward ? btr.GetFirst() : btr.GetLast();
      for (;;) {
        ids.push_back(Current(btr).Id);
        forward ? btr.GetNext() : btr.GetPrevious();
      }
    } catch (const EKorelEOFError&) {
    }
    return ids;
  }

  std::string dir_;
};

TEST_F(WinBtrRecordManager, CreatedFileReportsItsSpecification) {
  TWinBtr btr;
  OpenItems(btr, "spec.dat", 2, {});
  EXPECT_EQ(btr.GetRecordLength(), 32);
  EXPECT_EQ(btr.BufferSize(), 32);
  EXPECT_EQ(btr.GetPageSize(), 4096);
  EXPECT_EQ(btr.GetKeyCount(), 2);
  EXPECT_EQ(btr.GetRecordCount(), 0);
  EXPECT_FALSE(btr.NoKeys());
  TBtrStatBuffer stat{};
  btr.GetStat(stat);
  TBtrKeySpec second{};
  std::memcpy(&second, stat.data() + 16 + 16, sizeof second);
  EXPECT_EQ(second.Position, 5);
  EXPECT_EQ(second.Length, 28);
  EXPECT_TRUE(second.Flags & kBtrKeyDuplicates);
  btr.Close();
  EXPECT_EQ(StatusOf([&] { btr.Close(); }), 3);
}

TEST_F(WinBtrRecordManager, OpeningAMissingFileCarriesThePath) {
  TWinBtr btr;
  const std::string path = PathOf("missing.dat");
  try {
    btr.Open(path, "", kBtrOpenNormal);
    FAIL();
  } catch (const EBtrieveEngineError& e) {
    EXPECT_EQ(e.Status(), 12);
    EXPECT_EQ(e.Code(), DBIERR_NOSUCHFILE);
    EXPECT_EQ(e.KeyText(), path);
  }
  EXPECT_FALSE(btr.IsOpen());
}

TEST_F(WinBtrRecordManager, WalksInKeyOrderBothWaysAndEndsWithEndOfFile) {
  TWinBtr btr;
  OpenItems(btr, "walk.dat", 2, {5, 3, 1, 4, 2});
  EXPECT_EQ(btr.GetRecordCount(), 5);
  EXPECT_EQ(Walk(btr, true), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(Walk(btr, false), (std::vector<int32_t>{5, 4, 3, 2, 1}));
  EXPECT_EQ(btr.Status(), 9);
}

TEST_F(WinBtrRecordManager, FileWithoutKeysIsWalkedInPhysicalOrder) {
  TWinBtr btr;
  OpenItems(btr, "nokeys.dat", 0, {7, 9, 8});
  EXPECT_TRUE(btr.NoKeys());
  const std::vector<int32_t> forward = Walk(btr, true);
  EXPECT_EQ(std::multiset<int32_t>(forward.begin(), forward.end()), (std::multiset<int32_t>{7, 8, 9}));
  std::vector<int32_t> backward = Walk(btr, false);
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, forward);
}

TEST_F(WinBtrRecordManager, KeySearchesUpdateAndDelete) {
  TWinBtr btr;
  OpenItems(btr, "edit.dat", 2, {10, 20, 30});
  int32_t key = 20;
  btr.GetEqual(&key, 4, 0);
  EXPECT_EQ(Current(btr).Id, 20);
  EXPECT_STREQ(Current(btr).Name, "item20");
  EXPECT_EQ(btr.DataLength(), 32);

  key = 21;
  btr.GetByKey(B_GET_GREATER_OR_EQUAL, &key, 0, 4);
  EXPECT_EQ(Current(btr).Id, 30);
  btr.GetByKey(B_GET_LESS, &key, 0, 4);
  EXPECT_EQ(Current(btr).Id, 20);

  TItem changed = Current(btr);
  std::strcpy(changed.Name, "renamed");
  std::memcpy(btr.OwnBuffer(), &changed, sizeof changed);
  btr.Update();
  key = 20;
  btr.GetEqual(&key, 4, 0);
  EXPECT_STREQ(Current(btr).Name, "renamed");

  char name[28] = "renamed";
  btr.GetEqual(name, sizeof name, 1);
  EXPECT_EQ(Current(btr).Id, 20);
  EXPECT_EQ(btr.KeyNumber(), 1);

  btr.Delete();
  EXPECT_EQ(btr.GetRecordCount(), 2);
  key = 20;
  try {
    btr.GetEqual(&key, 4, 0);
    FAIL();
  } catch (const EBtrieveEngineError& e) {
    EXPECT_EQ(e.Status(), 4);
    EXPECT_EQ(e.Code(), DBIERR_RECNOTFOUND);
  }
}

TEST_F(WinBtrRecordManager, DuplicateUniqueKeyIsRefused) {
  TWinBtr btr;
  OpenItems(btr, "dup.dat", 2, {1});
  try {
    Put(btr, Item(1, "again"));
    FAIL();
  } catch (const EBtrieveEngineError& e) {
    EXPECT_EQ(e.Status(), 5);
    EXPECT_EQ(e.Code(), DBIERR_NOUNIQUERECS);
  }
  EXPECT_EQ(btr.GetRecordCount(), 1);
}

TEST_F(WinBtrRecordManager, PositionsAndDirectReads) {
  TWinBtr btr;
  OpenItems(btr, "direct.dat", 2, {1, 2, 3});
  int32_t key = 2;
  btr.GetEqual(&key, 4, 0);
  const int32_t position = btr.GetPosition();
  EXPECT_NE(position, 0);
  btr.GetFirst();
  btr.GetDirectIntoRecord(position);
  EXPECT_EQ(Current(btr).Id, 2);
  btr.GetNext();  // currency follows the direct read
  EXPECT_EQ(Current(btr).Id, 3);
}

TEST_F(WinBtrRecordManager, PercentagesFindAndReachRecords) {
  TWinBtr btr;
  OpenItems(btr, "pct.dat", 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  btr.GetFirst();
  const int32_t first = btr.FindPercentage(true);
  btr.GetLast();
  const int32_t last = btr.FindPercentage(true);
  EXPECT_GE(first, 0);
  EXPECT_LE(last, kBtrPercentageScale);
  EXPECT_LT(first, last);
  EXPECT_EQ(Current(btr).Id, 10);  // back on the record after the look-up
  const int32_t physical = btr.FindPercentage(false);
  EXPECT_GE(physical, 0);
  EXPECT_LE(physical, kBtrPercentageScale);

  btr.GetByPercentage(true, 0);
  EXPECT_EQ(Current(btr).Id, 1);
  btr.GetByPercentage(true, kBtrPercentageScale);
  EXPECT_EQ(Current(btr).Id, 10);
  EXPECT_EQ(btr.KeyNumber(), 0);
}

TEST_F(WinBtrRecordManager, TransactionsCommitOrRollBack) {
  TWinBtr btr;
  OpenItems(btr, "txn.dat", 2, {1});
  TWinBtr control;
  control.BeginTransaction(false);
  Put(btr, Item(2, "two"));
  control.AbortTransaction();
  EXPECT_EQ(btr.GetRecordCount(), 1);

  control.BeginTransaction(true);
  Put(btr, Item(3, "three"));
  control.EndTransaction();
  EXPECT_EQ(btr.GetRecordCount(), 2);
  EXPECT_EQ(Walk(btr, true), (std::vector<int32_t>{1, 3}));

  EXPECT_NE(StatusOf([&] { control.EndTransaction(); }), 0);  // none active
}

TEST_F(WinBtrRecordManager, LockedReadIsReleasedByUpdate) {
  TWinBtr btr;
  OpenItems(btr, "lock.dat", 2, {1, 2});
  btr.LockNext();
  int32_t key = 1;
  btr.GetEqual(&key, 4, 0);
  EXPECT_NE(btr.LockedPosition(), 0);
  EXPECT_EQ(btr.LockBias(), 0);
  btr.Update();
  EXPECT_EQ(btr.LockedPosition(), 0);
}

TEST_F(WinBtrRecordManager, CreateCopiesTheSpecificationOfAnOpenFile) {
  TWinBtr btr;
  OpenItems(btr, "source.dat", 2, {1, 2});
  btr.Create(PathOf("copy.dat"));
  TWinBtr copy;
  copy.Open(PathOf("copy.dat"), "", kBtrOpenNormal);
  EXPECT_EQ(copy.GetRecordLength(), 32);
  EXPECT_EQ(copy.GetKeyCount(), 2);
  EXPECT_EQ(copy.GetRecordCount(), 0);
}

TEST_F(WinBtrRecordManager, IndexesCanBeAddedAndDropped) {
  TWinBtr btr;
  OpenItems(btr, "index.dat", 1, {3, 1, 2});
  TBtrKeySpec name{};
  name.Position = 5;
  name.Length = 28;
  name.Flags = kBtrKeyDuplicates | kBtrKeyModifiable;
  btr.CreateIndex(std::span<const TBtrKeySpec>(&name, 1), 0);
  EXPECT_EQ(btr.GetKeyCount(), 2);
  btr.SetKeyNumber(1);
  EXPECT_EQ(Walk(btr, true), (std::vector<int32_t>{1, 2, 3}));  // "item1" < "item2" < "item3"
  btr.DropIndex(1);
  EXPECT_EQ(btr.GetKeyCount(), 1);
}

TEST_F(WinBtrRecordManager, DirectoryFollowsTheClient) {
  TBtrClientId id{};
  id[0] = 7;
  TWinBtr btr(id);
  btr.SetDirectory(dir_);
  char out[260] = {};
  btr.GetDirectory(out);
  EXPECT_EQ(std::filesystem::canonical(out), std::filesystem::canonical(dir_));
  EXPECT_EQ(StatusOf([&] { btr.SetDirectory(PathOf("no-such-dir")); }), 35);
  btr.Stop();
}

}  // namespace
}  // namespace korel
