// Variable-length records, Create/Drop Index on populated files, and the
// percentage operations.
#include <algorithm>

#include "recman_test_util.h"

namespace recman::test {
namespace {

class RecmanVarLen : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureInit();
    path_ = dir_.File("var.dat");
    ASSERT_EQ(BFile::Create(path_, StandardSpec(1024, 0x0001)), 0);
    ASSERT_EQ(f_.Open(path_), 0);
  }
  static Bytes Var(uint32_t id, size_t length) {
    Bytes r = Rec(id, "v" + std::to_string(id), length);
    for (size_t i = 64; i < length; ++i) r[i] = static_cast<uint8_t>(i * 31 + id);
    return r;
  }
  TempDir dir_;
  std::string path_;
  BFile f_;
};

TEST_F(RecmanVarLen, RecordsOfManyLengthsComeBackWhole) {
  const size_t lengths[] = {64, 65, 1000, 4096, 20000, 65535};
  uint32_t id = 1;
  for (size_t len : lengths) ASSERT_EQ(f_.Insert(Var(id++, len)), 0) << len;
  id = 1;
  for (size_t len : lengths) {
    Bytes r;
    ASSERT_EQ(f_.Get(B_GET_EQUAL, 0, r, U32Key(id)), 0);
    EXPECT_EQ(r, Var(id, len)) << len;
    ++id;
  }
  EXPECT_EQ(f_.Insert(Var(99, 65536)), 22) << "beyond the largest record";
  EXPECT_EQ(f_.Insert(Var(99, 63)), 22) << "shorter than the fixed part";
}

TEST_F(RecmanVarLen, UpdateGrowsAndShrinksARecord) {
  ASSERT_EQ(f_.Insert(Var(1, 100)), 0);
  Bytes r;
  ASSERT_EQ(f_.Get(B_GET_FIRST, 0, r), 0);
  ASSERT_EQ(f_.Update(Var(1, 30000)), 0);
  ASSERT_EQ(f_.Get(B_GET_FIRST, 0, r), 0);
  EXPECT_EQ(r, Var(1, 30000));
  ASSERT_EQ(f_.Update(Var(1, 70)), 0);
  ASSERT_EQ(f_.Get(B_GET_FIRST, 0, r), 0);
  EXPECT_EQ(r, Var(1, 70));
  // A short buffer gets the start of the record and status 22.
  ASSERT_EQ(f_.Update(Var(1, 5000)), 0);
  ASSERT_EQ(f_.Get(B_GET_FIRST, 0, r, {}, 100), 22);
  Bytes whole = Var(1, 5000);
  EXPECT_EQ(r, Bytes(whole.begin(), whole.begin() + 100));
}

TEST_F(RecmanVarLen, ManyLargeRecordsInATransactionSurviveAbortAndCommit) {
  uint8_t pos[128] = {}, key[256] = {};
  uint32_t len = 0;
  ASSERT_EQ(BTRCALL(B_BEGIN_TRANSACTION, pos, nullptr, &len, key, 255, 0), 0);
  for (uint32_t i = 1; i <= 200; ++i) ASSERT_EQ(f_.Insert(Var(i, 64 + (i * 997) % 9000)), 0);
  ASSERT_EQ(BTRCALL(B_ABORT_TRANSACTION, pos, nullptr, &len, key, 255, 0), 0);
  Bytes r;
  EXPECT_EQ(f_.Get(B_GET_FIRST, 0, r), 9);
  ASSERT_EQ(BTRCALL(B_BEGIN_TRANSACTION, pos, nullptr, &len, key, 255, 0), 0);
  for (uint32_t i = 1; i <= 200; ++i) ASSERT_EQ(f_.Insert(Var(i, 64 + (i * 997) % 9000)), 0);
  ASSERT_EQ(BTRCALL(B_END_TRANSACTION, pos, nullptr, &len, key, 255, 0), 0);
  uint32_t i = 0;
  for (int32_t st = f_.Get(B_GET_FIRST, 0, r); st == 0; st = f_.Get(B_GET_NEXT, 0, r)) {
    ++i;
    ASSERT_EQ(r, Var(i, 64 + (i * 997) % 9000));
  }
  EXPECT_EQ(i, 200u);
}

class RecmanIndex : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureInit();
    path_ = dir_.File("idx.dat");
    ASSERT_EQ(BFile::Create(path_, CreateBuffer(64, 4096, {{{1, 4, 0, kTypeUnsignedBinary}}})), 0);
    ASSERT_EQ(f_.Open(path_), 0);
    for (uint32_t i = 1; i <= 500; ++i)
      ASSERT_EQ(f_.Insert(Rec(i, "name" + std::to_string((i * 37) % 100))), 0);
  }
  std::vector<uint32_t> Walk(int8_t key) {
    std::vector<uint32_t> ids;
    Bytes r;
    for (int32_t st = f_.Get(B_GET_FIRST, key, r); st == 0; st = f_.Get(B_GET_NEXT, key, r)) ids.push_back(IdOf(r));
    return ids;
  }
  int32_t CreateIndex(const std::vector<SegSpec>& segs, int8_t keyNumber) {
    Bytes spec = CreateBuffer(64, 4096, {segs});
    Bytes data(spec.begin() + 16, spec.end());
    uint32_t len = static_cast<uint32_t>(data.size());
    return f_.Call(B_CREATE_INDEX, data.data(), len, f_.key(), 255, keyNumber);
  }
  int32_t DropIndex(int8_t keyNumber) {
    uint32_t len = 0;
    return f_.Call(B_DROP_INDEX, nullptr, len, f_.key(), 255, keyNumber);
  }
  TempDir dir_;
  std::string path_;
  BFile f_;
};

TEST_F(RecmanIndex, CreateIndexIndexesEveryRecordAndDropRemovesIt) {
  ASSERT_EQ(CreateIndex({{5, 20, kKeyDuplicates, kTypeString}}, 0), 0);
  auto ids = Walk(1);
  ASSERT_EQ(ids.size(), 500u);
  std::vector<std::string> names;
  Bytes r;
  for (int32_t st = f_.Get(B_GET_FIRST, 1, r); st == 0; st = f_.Get(B_GET_NEXT, 1, r))
    names.emplace_back(reinterpret_cast<char*>(&r[4]));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // New records go into the new key too.
  ASSERT_EQ(f_.Insert(Rec(1000, "aaa")), 0);
  ASSERT_EQ(f_.Get(B_GET_FIRST, 1, r), 0);
  EXPECT_EQ(IdOf(r), 1000u);
  Bytes st;
  ASSERT_EQ(f_.Stat(st), 0);
  EXPECT_EQ(st[4], 2);
  ASSERT_EQ(DropIndex(1), 0);
  EXPECT_EQ(f_.Get(B_GET_FIRST, 1, r), 6);
  ASSERT_EQ(f_.Stat(st), 0);
  EXPECT_EQ(st[4], 1);
  EXPECT_EQ(Walk(0).size(), 501u);
}

TEST_F(RecmanIndex, UniqueIndexOverDuplicateValuesIsRefusedWhole) {
  EXPECT_EQ(CreateIndex({{5, 20, 0, kTypeString}}, 0), 5);
  Bytes r;
  EXPECT_EQ(f_.Get(B_GET_FIRST, 1, r), 6);
  Bytes st;
  ASSERT_EQ(f_.Stat(st), 0);
  EXPECT_EQ(st[4], 1);
  EXPECT_EQ(Walk(0).size(), 500u);
}

TEST_F(RecmanIndex, DroppingAKeyRenumbersUnlessAskedToKeepNumbers) {
  ASSERT_EQ(CreateIndex({{5, 20, kKeyDuplicates, kTypeString}}, 0), 0);
  ASSERT_EQ(CreateIndex({{5, 20, kKeyDuplicates | kKeyDescending, kTypeString}}, 0), 0);
  ASSERT_EQ(DropIndex(1), 0);  // key 2 becomes key 1
  Bytes r;
  ASSERT_EQ(f_.Get(B_GET_FIRST, 1, r), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&r[4])), "name99");
  EXPECT_EQ(f_.Get(B_GET_FIRST, 2, r), 6);
  ASSERT_EQ(CreateIndex({{5, 20, kKeyDuplicates, kTypeString}}, static_cast<int8_t>(0x80 | 5)), 0);
  ASSERT_EQ(f_.Get(B_GET_FIRST, 5, r), 0);
  ASSERT_EQ(DropIndex(static_cast<int8_t>(0x80 | 0)), 0);  // keep numbers
  EXPECT_EQ(f_.Get(B_GET_FIRST, 0, r), 6);
  EXPECT_EQ(f_.Get(B_GET_FIRST, 1, r), 0);
  EXPECT_EQ(f_.Get(B_GET_FIRST, 5, r), 0);
}

TEST_F(RecmanIndex, PercentagesRunFromFirstToLast) {
  Bytes r;
  auto byPercentage = [&](int8_t key, uint32_t pct) {
    r.assign(64, 0);
    std::memcpy(r.data(), &pct, 4);
    uint32_t len = 64;
    int32_t st = f_.Call(B_GET_BY_PERCENTAGE, r.data(), len, f_.key(), 255, key);
    return st == 0 ? IdOf(r) : 0u;
  };
  auto findPercentage = [&](int8_t key, uint32_t positionOrZero) {
    uint32_t v = positionOrZero, len = 4;
    int32_t st = f_.Call(B_FIND_PERCENTAGE, &v, len, f_.key(), 255, key);
    return st == 0 ? v : 99999u;
  };
  EXPECT_EQ(byPercentage(0, 0), 1u);
  EXPECT_EQ(byPercentage(0, 10000), 500u);
  EXPECT_EQ(byPercentage(-1, 0), 1u);
  EXPECT_EQ(byPercentage(-1, 10000), 500u);
  uint32_t prev = 0;
  for (uint32_t pct = 0; pct <= 10000; pct += 500) {
    uint32_t id = byPercentage(0, pct);
    EXPECT_GE(id, prev) << pct;
    EXPECT_NEAR(static_cast<double>(id), 1 + pct * 499.0 / 10000, 60.0) << pct;
    prev = id;
    // Find Percentage on that record gives back about the same figure.
    EXPECT_NEAR(static_cast<double>(findPercentage(0, 0)), pct, 1200.0) << pct;
    uint32_t phys = byPercentage(-1, pct);
    EXPECT_NEAR(static_cast<double>(phys), 1 + pct * 499.0 / 10000, 5.0) << pct;
  }
  ASSERT_EQ(f_.Get(B_GET_LAST, 0, r), 0);
  EXPECT_EQ(findPercentage(0, 0), 10000u);
  uint32_t position = 0;
  ASSERT_EQ(f_.Get(B_GET_FIRST, 0, r), 0);
  ASSERT_EQ(f_.Position(position), 0);
  EXPECT_EQ(findPercentage(-1, position), 0u);
  EXPECT_EQ(byPercentage(0, 10001), 0u);
  EXPECT_EQ(byPercentage(3, 100), 0u);
}

}  // namespace
}  // namespace recman::test
