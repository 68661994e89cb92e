// Core operations through the exported call interface: create, open,
// insert, the Get and Step families, update, delete, stat and the statuses
// they answer with.
#include <fstream>

#include "recman_test_util.h"

namespace recman::test {
namespace {

class RecmanBasic : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureInit();
    path_ = dir_.File("basic.dat");
    ASSERT_EQ(BFile::Create(path_, StandardSpec()), 0);
    ASSERT_EQ(f_.Open(path_), 0);
  }
  void Fill(const std::vector<std::pair<uint32_t, std::string>>& rows) {
    for (auto& [id, text] : rows) ASSERT_EQ(f_.Insert(Rec(id, text)), 0) << id;
  }
  std::vector<uint32_t> Walk(uint16_t first, uint16_t next, int8_t key) {
    std::vector<uint32_t> ids;
    Bytes r;
    for (int32_t st = f_.Get(first, key, r); st == 0; st = f_.Get(next, key, r)) ids.push_back(IdOf(r));
    return ids;
  }
  TempDir dir_;
  std::string path_;
  BFile f_;
};

TEST_F(RecmanBasic, InsertedRecordsComeBackInKeyOrderBothWays) {
  Fill({{30, "carol"}, {10, "alice"}, {20, "bob"}, {40, "alice"}});
  EXPECT_EQ(Walk(B_GET_FIRST, B_GET_NEXT, 0), (std::vector<uint32_t>{10, 20, 30, 40}));
  EXPECT_EQ(Walk(B_GET_LAST, B_GET_PREVIOUS, 0), (std::vector<uint32_t>{40, 30, 20, 10}));
  // Duplicates of key 1 in insertion order.
  EXPECT_EQ(Walk(B_GET_FIRST, B_GET_NEXT, 1), (std::vector<uint32_t>{10, 40, 20, 30}));
  // Physical order is insertion order.
  EXPECT_EQ(Walk(B_STEP_FIRST, B_STEP_NEXT, 0), (std::vector<uint32_t>{30, 10, 20, 40}));
  EXPECT_EQ(Walk(B_STEP_LAST, B_STEP_PREVIOUS, 0), (std::vector<uint32_t>{40, 20, 10, 30}));
}

TEST_F(RecmanBasic, WalkEndsWithStatusNine) {
  Fill({{1, "a"}});
  Bytes r;
  ASSERT_EQ(f_.Get(B_GET_FIRST, 0, r), 0);
  EXPECT_EQ(f_.Get(B_GET_NEXT, 0, r), 9);
  EXPECT_EQ(f_.Get(B_STEP_FIRST, 0, r), 0);
  EXPECT_EQ(f_.Get(B_STEP_NEXT, 0, r), 9);
  EXPECT_EQ(f_.Get(B_STEP_PREVIOUS, 0, r), 9);
}

TEST_F(RecmanBasic, EmptyFileAnswersEndOfFile) {
  Bytes r;
  for (uint16_t op : {B_GET_FIRST, B_GET_LAST, B_STEP_FIRST, B_STEP_LAST}) EXPECT_EQ(f_.Get(op, 0, r), 9) << op;
  EXPECT_EQ(f_.Get(B_GET_EQUAL, 0, r, U32Key(5)), 4);
}

struct SearchCase {
  uint16_t op;
  uint32_t probe;
  int32_t status;
  uint32_t found;
};

TEST_F(RecmanBasic, KeySearchesFindTheNearestRecord) {
  Fill({{10, "a"}, {20, "b"}, {30, "c"}});
  const SearchCase cases[] = {
      {B_GET_EQUAL, 20, 0, 20},
      {B_GET_EQUAL, 25, 4, 0},
      {B_GET_GREATER, 20, 0, 30},
      {B_GET_GREATER, 30, 9, 0},
      {B_GET_GREATER_OR_EQUAL, 20, 0, 20},
      {B_GET_GREATER_OR_EQUAL, 21, 0, 30},
      {B_GET_LESS, 20, 0, 10},
      {B_GET_LESS, 10, 9, 0},
      {B_GET_LESS_OR_EQUAL, 20, 0, 20},
      {B_GET_LESS_OR_EQUAL, 19, 0, 10},
  };
  for (const auto& c : cases) {
    Bytes r;
    EXPECT_EQ(f_.Get(c.op, 0, r, U32Key(c.probe)), c.status) << c.op << " " << c.probe;
    if (c.status == 0) {
      EXPECT_EQ(IdOf(r), c.found) << c.op << " " << c.probe;
      uint32_t keyBack;
      std::memcpy(&keyBack, f_.key(), 4);
      EXPECT_EQ(keyBack, c.found) << "key buffer holds the record's key";
    }
  }
}

TEST_F(RecmanBasic, NextAfterSearchContinuesFromTheRecordFound) {
  Fill({{10, "a"}, {20, "b"}, {30, "c"}});
  Bytes r;
  ASSERT_EQ(f_.Get(B_GET_GREATER_OR_EQUAL, 0, r, U32Key(15)), 0);
  ASSERT_EQ(f_.Get(B_GET_NEXT, 0, r), 0);
  EXPECT_EQ(IdOf(r), 30u);
  ASSERT_EQ(f_.Get(B_GET_PREVIOUS, 0, r), 0);
  EXPECT_EQ(IdOf(r), 20u);
}

TEST_F(RecmanBasic, UpdateReplacesTheCurrentRecordAndReordersTheKey) {
  Fill({{1, "zulu"}, {2, "alpha"}});
  Bytes r;
  ASSERT_EQ(f_.Get(B_GET_EQUAL, 0, r, U32Key(1)), 0);
  ASSERT_EQ(f_.Update(Rec(1, "aardvark")), 0);
  EXPECT_EQ(Walk(B_GET_FIRST, B_GET_NEXT, 1), (std::vector<uint32_t>{1, 2}));
  ASSERT_EQ(f_.Get(B_GET_EQUAL, 0, r, U32Key(1)), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&r[4])), "aardvark");
}

TEST_F(RecmanBasic, DeleteRemovesTheRecordAndNextContinuesFromTheGap) {
  Fill({{1, "a"}, {2, "b"}, {3, "c"}});
  Bytes r;
  ASSERT_EQ(f_.Get(B_GET_EQUAL, 0, r, U32Key(2)), 0);
  ASSERT_EQ(f_.Delete(), 0);
  ASSERT_EQ(f_.Get(B_GET_NEXT, 0, r), 0);
  EXPECT_EQ(IdOf(r), 3u);
  EXPECT_EQ(f_.Get(B_GET_EQUAL, 0, r, U32Key(2)), 4);
  EXPECT_EQ(Walk(B_GET_FIRST, B_GET_NEXT, 0), (std::vector<uint32_t>{1, 3}));
  Bytes st;
  ASSERT_EQ(f_.Stat(st), 0);
  uint32_t count;
  std::memcpy(&count, &st[6], 4);
  EXPECT_EQ(count, 2u);
}

TEST_F(RecmanBasic, WriteStatuses) {
  Fill({{1, "a"}, {2, "b"}});
  Bytes r;
  // Duplicate on the unique key 0.
  EXPECT_EQ(f_.Insert(Rec(1, "again")), 5);
  // Changing the non-modifiable key 0.
  ASSERT_EQ(f_.Get(B_GET_EQUAL, 0, r, U32Key(1)), 0);
  EXPECT_EQ(f_.Update(Rec(9, "a")), 10);
  // Record shorter than the fixed length.
  EXPECT_EQ(f_.Insert(Bytes(10, 0)), 22);
  // Nothing changed by the failed calls.
  EXPECT_EQ(Walk(B_GET_FIRST, B_GET_NEXT, 0), (std::vector<uint32_t>{1, 2}));
}

TEST_F(RecmanBasic, PositioningStatuses) {
  Bytes r;
  // No current record yet.
  EXPECT_EQ(f_.Update(Rec(1, "x")), 8);
  EXPECT_EQ(f_.Delete(), 8);
  EXPECT_EQ(f_.Get(B_GET_NEXT, 0, r), 8);
  uint32_t p = 0;
  EXPECT_EQ(f_.Position(p), 8);
  // Invalid key numbers.
  EXPECT_EQ(f_.Get(B_GET_FIRST, 2, r), 6);
  EXPECT_EQ(f_.Get(B_GET_FIRST, -5, r), 6);
  // An unknown operation.
  uint32_t len = 0;
  EXPECT_EQ(f_.Call(99, nullptr, len, f_.key(), 255, 0), 1);
}

TEST_F(RecmanBasic, ShortDataBufferReturnsWhatFits) {
  Fill({{7, "abcdefgh"}});
  Bytes r;
  ASSERT_EQ(f_.Get(B_GET_FIRST, 0, r, {}, 10), 22);
  ASSERT_EQ(r.size(), 10u);
  EXPECT_EQ(IdOf(r), 7u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&r[4]), 6), "abcdef");
  // The currency moved regardless.
  uint32_t p = 0;
  EXPECT_EQ(f_.Position(p), 0);
}

TEST_F(RecmanBasic, PositionAndDirectRead) {
  Fill({{1, "one"}, {2, "two"}, {3, "three"}});
  Bytes r;
  ASSERT_EQ(f_.Get(B_GET_EQUAL, 0, r, U32Key(2)), 0);
  uint32_t p = 0;
  ASSERT_EQ(f_.Position(p), 0);
  ASSERT_EQ(f_.Get(B_GET_FIRST, 0, r), 0);
  ASSERT_EQ(f_.Direct(p, 1, r), 0);
  EXPECT_EQ(IdOf(r), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f_.key()), 3), "two") << "key buffer holds key 1";
  // Currency is on that record in key 1 order: next is "three"... by key 1.
  ASSERT_EQ(f_.Get(B_GET_NEXT, 1, r), 9);  // "two" is the last in text order
  ASSERT_EQ(f_.Get(B_GET_PREVIOUS, 1, r), 0);
  EXPECT_EQ(IdOf(r), 3u);
  EXPECT_EQ(f_.Direct(p + 1000, 0, r), 43);
  EXPECT_EQ(f_.Direct(0, 0, r), 43);
}

TEST_F(RecmanBasic, StatDescribesTheFile) {
  Fill({{1, "a"}, {2, "b"}, {3, "c"}});
  Bytes st;
  ASSERT_EQ(f_.Stat(st), 0);
  ASSERT_EQ(st.size(), 16u + 2 * 16);
  uint16_t recLen, pageSize;
  uint32_t count;
  std::memcpy(&recLen, &st[0], 2);
  std::memcpy(&pageSize, &st[2], 2);
  std::memcpy(&count, &st[6], 4);
  EXPECT_EQ(recLen, 64);
  EXPECT_EQ(pageSize, 4096);
  EXPECT_EQ(st[4], 2);
  EXPECT_EQ(count, 3u);
  KeySpecRecord k0, k1;
  std::memcpy(&k0, &st[16], 16);
  std::memcpy(&k1, &st[32], 16);
  EXPECT_EQ(k0.position, 1);
  EXPECT_EQ(k0.length, 4);
  EXPECT_EQ(k0.extendedType, kTypeUnsignedBinary);
  EXPECT_EQ(k1.position, 5);
  EXPECT_EQ(k1.length, 20);
  EXPECT_TRUE(k1.flags & kKeyDuplicates);
  EXPECT_TRUE(k1.flags & kKeyModifiable);
  EXPECT_EQ(k1.keyNumber, 1);
  // Too short a buffer: 22 with as much as fits.
  Bytes shortStat;
  EXPECT_EQ(f_.Stat(shortStat, 20), 22);
  EXPECT_EQ(shortStat.size(), 20u);
}

TEST_F(RecmanBasic, CloseThenAnyCallAnswersNotOpen) {
  ASSERT_EQ(f_.Close(), 0);
  Bytes r;
  EXPECT_EQ(f_.Get(B_GET_FIRST, 0, r), 3);
  EXPECT_EQ(f_.Insert(Rec(1, "a")), 3);
  EXPECT_EQ(f_.Close(), 3);
  BFile never;
  EXPECT_EQ(never.Get(B_STEP_FIRST, 0, r), 3);
}

TEST_F(RecmanBasic, ReadOnlyOpenRefusesWrites) {
  Fill({{1, "a"}});
  BFile ro;
  ASSERT_EQ(ro.Open(path_, B_OPEN_READ_ONLY), 0);
  Bytes r;
  ASSERT_EQ(ro.Get(B_GET_FIRST, 0, r), 0);
  EXPECT_EQ(ro.Insert(Rec(2, "b")), 46);
  EXPECT_EQ(ro.Update(Rec(1, "c")), 46);
  EXPECT_EQ(ro.Delete(), 46);
}

TEST_F(RecmanBasic, TwoPositionBlocksMoveIndependently) {
  Fill({{1, "a"}, {2, "b"}, {3, "c"}});
  BFile other;
  ASSERT_EQ(other.Open(path_), 0);
  Bytes r;
  ASSERT_EQ(f_.Get(B_GET_FIRST, 0, r), 0);
  ASSERT_EQ(other.Get(B_GET_LAST, 0, r), 0);
  ASSERT_EQ(f_.Get(B_GET_NEXT, 0, r), 0);
  EXPECT_EQ(IdOf(r), 2u);
  ASSERT_EQ(other.Get(B_GET_PREVIOUS, 0, r), 0);
  EXPECT_EQ(IdOf(r), 2u);
  // A record inserted through one block is seen by the other.
  ASSERT_EQ(other.Insert(Rec(4, "d")), 0);
  ASSERT_EQ(f_.Get(B_GET_EQUAL, 0, r, U32Key(4)), 0);
}

TEST_F(RecmanBasic, EmptyingAndRefillingReusesTheSpace) {
  auto cycle = [&](uint32_t base) {
    for (uint32_t i = 0; i < 3000; ++i) ASSERT_EQ(f_.Insert(Rec(base + i, "t" + std::to_string(i % 97))), 0);
    Bytes r;
    for (int32_t st = f_.Get(B_GET_FIRST, 0, r); st == 0; st = f_.Get(B_GET_FIRST, 0, r)) ASSERT_EQ(f_.Delete(), 0);
  };
  cycle(0);
  auto size1 = std::filesystem::file_size(path_);
  cycle(100000);
  cycle(200000);
  EXPECT_LE(std::filesystem::file_size(path_), size1 + 8 * 4096);
  Bytes r;
  EXPECT_EQ(f_.Get(B_STEP_FIRST, 0, r), 9);
  ASSERT_EQ(f_.Insert(Rec(1, "back")), 0);
  EXPECT_EQ(Walk(B_GET_FIRST, B_GET_NEXT, 1), (std::vector<uint32_t>{1}));
}

TEST(RecmanFiles, OpenAndCreateStatuses) {
  EnsureInit();
  TempDir dir;
  BFile f;
  EXPECT_EQ(f.Open(dir.File("missing.dat")), 12);
  EXPECT_EQ(f.Open(""), 11);
  // A file that is not a record file.
  {
    std::ofstream(dir.File("text.dat")) << "this is not a record file, just some text that is long enough";
  }
  EXPECT_EQ(f.Open(dir.File("text.dat")), 30);
  // Create with key number -1 refuses an existing file; 0 replaces it.
  ASSERT_EQ(BFile::Create(dir.File("a.dat"), StandardSpec()), 0);
  EXPECT_EQ(BFile::Create(dir.File("a.dat"), StandardSpec(), -1), 59);
  EXPECT_EQ(BFile::Create(dir.File("a.dat"), StandardSpec(), 0), 0);
  // Create buffers that describe no valid file.
  EXPECT_EQ(BFile::Create(dir.File("b.dat"), StandardSpec(1000)), 24);
  EXPECT_EQ(BFile::Create(dir.File("b.dat"), CreateBuffer(0, 4096, {})), 28);
  EXPECT_EQ(BFile::Create(dir.File("b.dat"), CreateBuffer(10, 4096, {{{9, 4, 0, kTypeUnsignedBinary}}})), 27);
  Bytes truncated = StandardSpec();
  truncated.resize(20);
  EXPECT_EQ(BFile::Create(dir.File("b.dat"), truncated), 22);
  EXPECT_EQ(BFile::Create(dir.File("nofolder/b.dat"), StandardSpec()), 12);
}

TEST(RecmanFiles, NamesUseBackslashesAndIgnoreCase) {
  EnsureInit();
  TempDir dir;
  ASSERT_EQ(BFile::Create(dir.File("MIXED.DAT"), StandardSpec()), 0);
  std::string name = dir.path() + "\\mixed.dat";
  BFile f;
  ASSERT_EQ(f.Open(name), 0);
  EXPECT_EQ(f.Insert(Rec(1, "a")), 0);
}

TEST(RecmanFiles, FileWithoutKeysIsWalkedPhysically) {
  EnsureInit();
  TempDir dir;
  ASSERT_EQ(BFile::Create(dir.File("nokeys.dat"), CreateBuffer(16, 1024, {})), 0);
  BFile f;
  ASSERT_EQ(f.Open(dir.File("nokeys.dat")), 0);
  for (uint32_t i = 1; i <= 5; ++i) ASSERT_EQ(f.Insert(Rec(i, "", 16)), 0);
  Bytes r;
  std::vector<uint32_t> ids;
  for (int32_t st = f.Get(B_STEP_FIRST, 0, r); st == 0; st = f.Get(B_STEP_NEXT, 0, r)) ids.push_back(IdOf(r));
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(f.Get(B_GET_FIRST, 0, r), 6);
  Bytes st;
  ASSERT_EQ(f.Stat(st), 0);
  EXPECT_EQ(st[4], 0);
}

TEST(RecmanFiles, OwnerNameGuardsTheFile) {
  EnsureInit();
  TempDir dir;
  std::string path = dir.File("owned.dat");
  ASSERT_EQ(BFile::Create(path, StandardSpec()), 0);
  {
    BFile f;
    ASSERT_EQ(f.Open(path), 0);
    char owner[] = "SECRET";
    char again[256] = "SECRET";
    uint32_t len = sizeof owner;
    ASSERT_EQ(f.Call(B_SET_OWNER, owner, len, again, 255, 0), 0);
  }
  BFile f;
  EXPECT_EQ(f.Open(path), 51);
  EXPECT_EQ(f.Open(path, 0, "WRONG"), 51);
  EXPECT_EQ(f.Open(path, 0, "SECRET"), 0);
}

TEST(RecmanFiles, NullPointersAreRefusedNotFollowed) {
  EnsureInit();
  TempDir dir;
  ASSERT_EQ(BFile::Create(dir.File("n.dat"), StandardSpec()), 0);
  BFile f;
  ASSERT_EQ(f.Open(dir.File("n.dat")), 0);
  uint32_t len = 100;
  EXPECT_EQ(BTRCALL(B_GET_FIRST, nullptr, nullptr, nullptr, nullptr, 0, 0), 3);
  EXPECT_EQ(BTRCALL(B_INSERT, f.pos(), nullptr, &len, nullptr, 0, 0), 22);
  EXPECT_EQ(BTRCALL(B_GET_EQUAL, f.pos(), nullptr, &len, nullptr, 0, 0), 21);
  EXPECT_EQ(BTRCALL(B_OPEN, nullptr, nullptr, nullptr, nullptr, 0, 0), 1);
  EXPECT_EQ(BTRCALL(B_CREATE, nullptr, nullptr, nullptr, nullptr, 0, 0), 11);
  EXPECT_EQ(BTRCALL(B_GET_DIRECT, f.pos(), nullptr, nullptr, f.key(), 255, 0), 22);
}

}  // namespace
}  // namespace recman::test
