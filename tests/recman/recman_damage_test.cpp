// Damaged and foreign files: whatever the bytes, calls answer with a status
// and never crash or loop.
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "recman_test_util.h"

namespace recman::test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

const std::set<int32_t> kReadStatuses = {0, 2, 4, 6, 8, 9, 22, 43, 54};

// Walks a damaged file every way; returns false when a walk did not end.
// A damaged link may lead into another tree of the file, so a walk may
// be longer than the file has records, but never endless.
bool WalkEverything(BFile& f, size_t limit) {
  Bytes r;
  const std::pair<uint16_t, uint16_t> walks[] = {
      {B_STEP_FIRST, B_STEP_NEXT}, {B_STEP_LAST, B_STEP_PREVIOUS}, {B_GET_FIRST, B_GET_NEXT}, {B_GET_LAST, B_GET_PREVIOUS}};
  for (int8_t key : {0, 1}) {
    for (auto [first, next] : walks) {
      size_t n = 0;
      int32_t st = f.Get(first, key, r);
      while (st == 0 && n++ < limit) st = f.Get(next, key, r);
      EXPECT_TRUE(kReadStatuses.count(st)) << "status " << st;
      if (n > limit) {
        ADD_FAILURE() << "walk " << first << "/" << next << " on key " << int{key} << " did not end";
        return false;
      }
    }
    for (uint32_t id : {1u, 50u, 150u}) {
      int32_t st = f.Get(B_GET_EQUAL, key, r, U32Key(id));
      EXPECT_TRUE(kReadStatuses.count(st)) << "status " << st;
    }
  }
  Bytes st;
  int32_t s = f.Stat(st);
  EXPECT_TRUE(s == 0 || s == 2) << s;
  return true;
}

class RecmanDamage : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureInit();
    good_ = dir_.File("good.dat");
    ASSERT_EQ(BFile::Create(good_, StandardSpec(1024, 0x0001)), 0);
    BFile f;
    ASSERT_EQ(f.Open(good_), 0);
    for (uint32_t i = 1; i <= 300; ++i) {
      Bytes r = Rec(i, "n" + std::to_string(i % 17), 64 + (i % 10 == 0 ? 9000 : i));
      ASSERT_EQ(f.Insert(r), 0);
    }
    ASSERT_EQ(f.Close(), 0);
    bytes_ = ReadAll(good_);
    ASSERT_GT(bytes_.size(), 8192u);
  }
  TempDir dir_;
  std::string good_;
  std::string bytes_;
};

TEST_F(RecmanDamage, RandomlyChangedBytesNeverCrash) {
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    std::string bad = bytes_;
    int changes = 1 + static_cast<int>(rng() % 40);
    for (int i = 0; i < changes; ++i) {
      // Half the damage lands in the header and the first pages.
      size_t at = (rng() % 2) ? rng() % 8192 : rng() % bad.size();
      bad[at] = static_cast<char>(rng());
    }
    std::string path = dir_.File("bad" + std::to_string(round) + ".dat");
    WriteAll(path, bad);
    BFile f;
    int32_t st = f.Open(path);
    ASSERT_TRUE(st == 0 || st == 2 || st == 30) << "round " << round << " open status " << st;
    if (st == 0) {
      EXPECT_TRUE(WalkEverything(f, 3000)) << "round " << round << " walked in circles";
    }
  }
}

TEST_F(RecmanDamage, TruncatedFilesAreRefused) {
  for (size_t len : {size_t{0}, size_t{7}, size_t{100}, size_t{4095}, size_t{4096}, size_t{6000}, bytes_.size() / 2,
                     bytes_.size() - 1}) {
    std::string path = dir_.File("cut" + std::to_string(len) + ".dat");
    WriteAll(path, bytes_.substr(0, len));
    BFile f;
    int32_t st = f.Open(path);
    EXPECT_TRUE(st == 2 || st == 30) << len << ": " << st;
  }
}

TEST_F(RecmanDamage, AGarbageJournalIsIgnored) {
  WriteAll(good_ + "-journal", std::string(10000, '\x5a'));
  BFile f;
  ASSERT_EQ(f.Open(good_), 0);
  EXPECT_TRUE(WalkEverything(f, 3000));
  Bytes r;
  size_t n = 0;
  for (int32_t st = f.Get(B_GET_FIRST, 0, r); st == 0; st = f.Get(B_GET_NEXT, 0, r)) ++n;
  EXPECT_EQ(n, 300u);
}

}  // namespace
}  // namespace recman::test
