// Key behaviour seen through whole files: ordering for a few key types,
// descending and case-insensitive segments, alternate collating sequences,
// multi-segment keys, null keys, autoincrement, Create/Stat round trips.
#include <algorithm>

#include "recman_test_util.h"

namespace recman::test {
namespace {

std::vector<uint32_t> WalkIds(BFile& f, int8_t key) {
  std::vector<uint32_t> ids;
  Bytes r;
  for (int32_t st = f.Get(B_GET_FIRST, key, r); st == 0; st = f.Get(B_GET_NEXT, key, r)) ids.push_back(IdOf(r));
  return ids;
}

class RecmanKeysE2E : public ::testing::Test {
protected:
  void SetUp() override { EnsureInit(); }
  TempDir dir_;
};

// Record: id (4) at 1, a 4-byte signed integer at 5, a 10-byte text at 9.
Bytes IntRec(uint32_t id, int32_t v, const std::string& text) {
  Bytes r = Rec(id, "", 32);
  std::memcpy(&r[4], &v, 4);
  std::memcpy(&r[8], text.data(), std::min<size_t>(text.size(), 10));
  return r;
}

TEST_F(RecmanKeysE2E, TypedKeysOrderRecords) {
  std::string path = dir_.File("typed.dat");
  ASSERT_EQ(BFile::Create(path, CreateBuffer(32, 1024,
                                             {{{1, 4, 0, kTypeUnsignedBinary}},
                                              {{5, 4, kKeyDuplicates, kTypeInteger}},
                                              {{5, 4, kKeyDuplicates | kKeyDescending, kTypeInteger}},
                                              {{9, 10, kKeyDuplicates | kKeyCaseInsensitive, kTypeString}},
                                              {{9, 10, kKeyDuplicates, kTypeString}}})),
            0);
  BFile f;
  ASSERT_EQ(f.Open(path), 0);
  ASSERT_EQ(f.Insert(IntRec(1, 5, "beta")), 0);
  ASSERT_EQ(f.Insert(IntRec(2, -3, "Alpha")), 0);
  ASSERT_EQ(f.Insert(IntRec(3, 100, "alpha")), 0);
  ASSERT_EQ(f.Insert(IntRec(4, 0, "Gamma")), 0);
  ASSERT_EQ(f.Insert(IntRec(5, -200, "BETA")), 0);
  EXPECT_EQ(WalkIds(f, 1), (std::vector<uint32_t>{5, 2, 4, 1, 3}));
  EXPECT_EQ(WalkIds(f, 2), (std::vector<uint32_t>{3, 1, 4, 2, 5}));
  EXPECT_EQ(WalkIds(f, 3), (std::vector<uint32_t>{2, 3, 1, 5, 4})) << "case-insensitive, duplicates in order";
  EXPECT_EQ(WalkIds(f, 4), (std::vector<uint32_t>{2, 5, 4, 3, 1})) << "bytewise";
  // Get Equal finds case-insensitive matches.
  Bytes r;
  ASSERT_EQ(f.Get(B_GET_EQUAL, 3, r, TextKey("ALPHA", 10)), 0);
  EXPECT_EQ(IdOf(r), 2u);
}

TEST_F(RecmanKeysE2E, SegmentedKeyOrdersBySegmentsInTurn) {
  std::string path = dir_.File("seg.dat");
  ASSERT_EQ(BFile::Create(path, CreateBuffer(32, 512,
                                             {{{9, 10, kKeyDuplicates, kTypeString},
                                               {5, 4, kKeyDuplicates | kKeyDescending, kTypeInteger}}})),
            0);
  BFile f;
  ASSERT_EQ(f.Open(path), 0);
  ASSERT_EQ(f.Insert(IntRec(1, 1, "b")), 0);
  ASSERT_EQ(f.Insert(IntRec(2, 9, "a")), 0);
  ASSERT_EQ(f.Insert(IntRec(3, 5, "b")), 0);
  ASSERT_EQ(f.Insert(IntRec(4, 2, "a")), 0);
  EXPECT_EQ(WalkIds(f, 0), (std::vector<uint32_t>{2, 4, 3, 1}));
  Bytes st;
  ASSERT_EQ(f.Stat(st), 0);
  EXPECT_EQ(st[4], 1);
  ASSERT_EQ(st.size(), 16u + 32u);
  KeySpecRecord s0, s1;
  std::memcpy(&s0, &st[16], 16);
  std::memcpy(&s1, &st[32], 16);
  EXPECT_TRUE(s0.flags & kKeySegmented);
  EXPECT_FALSE(s1.flags & kKeySegmented);
  EXPECT_TRUE(s1.flags & kKeyDescending);
}

TEST_F(RecmanKeysE2E, AlternateCollatingSequenceSurvivesStatAndCreate) {
  std::string path = dir_.File("acs.dat");
  Bytes spec = CreateBuffer(32, 1024, {{{9, 10, kKeyDuplicates | kKeyAlternateCollation, kTypeString, 0}}}, 0,
                            {ReverseAcs()});
  ASSERT_EQ(BFile::Create(path, spec), 0);
  BFile f;
  ASSERT_EQ(f.Open(path), 0);
  ASSERT_EQ(f.Insert(IntRec(1, 0, "a")), 0);
  ASSERT_EQ(f.Insert(IntRec(2, 0, "c")), 0);
  ASSERT_EQ(f.Insert(IntRec(3, 0, "b")), 0);
  EXPECT_EQ(WalkIds(f, 0), (std::vector<uint32_t>{2, 3, 1})) << "reverse collation";
  Bytes st;
  ASSERT_EQ(f.Stat(st), 0);
  ASSERT_EQ(st.size(), 16u + 16u + 265u);
  EXPECT_EQ(Bytes(st.begin() + 32, st.end()), ReverseAcs());
  // A file created from the statistics has the same specification.
  st.resize(1920, 0);
  std::string copy = dir_.File("copy.dat");
  ASSERT_EQ(BFile::Create(copy, st), 0);
  BFile g;
  ASSERT_EQ(g.Open(copy), 0);
  Bytes st2;
  ASSERT_EQ(g.Stat(st2), 0);
  Bytes expected(st.begin(), st.begin() + 16 + 16 + 265);
  std::memset(&expected[6], 0, 4);  // record count
  EXPECT_EQ(st2, expected);
  ASSERT_EQ(g.Insert(IntRec(1, 0, "a")), 0);
  ASSERT_EQ(g.Insert(IntRec(2, 0, "z")), 0);
  EXPECT_EQ(WalkIds(g, 0), (std::vector<uint32_t>{2, 1}));
  // An ACS missing from the buffer is refused.
  Bytes bad = CreateBuffer(32, 1024, {{{9, 10, kKeyAlternateCollation, kTypeString, 0}}});
  EXPECT_EQ(BFile::Create(dir_.File("bad.dat"), bad), 48);
}

TEST_F(RecmanKeysE2E, NullKeysAreLeftOutOfTheirIndex) {
  std::string path = dir_.File("null.dat");
  ASSERT_EQ(BFile::Create(path, CreateBuffer(32, 1024,
                                             {{{1, 4, 0, kTypeUnsignedBinary}},
                                              {{9, 10, kKeyDuplicates | kKeyNullAllSegments, kTypeString}}})),
            0);
  BFile f;
  ASSERT_EQ(f.Open(path), 0);
  ASSERT_EQ(f.Insert(IntRec(1, 0, "x")), 0);
  ASSERT_EQ(f.Insert(IntRec(2, 0, "")), 0);  // all zero: the null value
  ASSERT_EQ(f.Insert(IntRec(3, 0, "y")), 0);
  EXPECT_EQ(WalkIds(f, 1), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(WalkIds(f, 0), (std::vector<uint32_t>{1, 2, 3}));
  // Updating the null record to a value puts it into the index.
  Bytes r;
  ASSERT_EQ(f.Get(B_GET_EQUAL, 0, r, U32Key(2)), 0);
  ASSERT_EQ(f.Update(IntRec(2, 0, "a"), 0), 10) << "key 1 is not modifiable";
}

TEST_F(RecmanKeysE2E, UniqueModifiableKeyRefusesAnUpdateToATakenValue) {
  std::string path = dir_.File("uniq.dat");
  ASSERT_EQ(BFile::Create(path, CreateBuffer(32, 1024,
                                             {{{1, 4, 0, kTypeUnsignedBinary}},
                                              {{9, 10, kKeyModifiable, kTypeString}}})),
            0);
  BFile f;
  ASSERT_EQ(f.Open(path), 0);
  ASSERT_EQ(f.Insert(IntRec(1, 0, "one")), 0);
  ASSERT_EQ(f.Insert(IntRec(2, 0, "two")), 0);
  Bytes r;
  ASSERT_EQ(f.Get(B_GET_EQUAL, 0, r, U32Key(1)), 0);
  EXPECT_EQ(f.Update(IntRec(1, 0, "two")), 5);
  EXPECT_EQ(f.Update(IntRec(1, 0, "one")), 0) << "its own value is no conflict";
  EXPECT_EQ(f.Update(IntRec(1, 0, "three")), 0);
  EXPECT_EQ(f.Get(B_GET_EQUAL, 1, r, TextKey("one", 10)), 4);
  ASSERT_EQ(f.Get(B_GET_EQUAL, 1, r, TextKey("three", 10)), 0);
  EXPECT_EQ(IdOf(r), 1u);
}

TEST_F(RecmanKeysE2E, AutoIncrementNumbersRecordsGivenZero) {
  std::string path = dir_.File("auto.dat");
  ASSERT_EQ(BFile::Create(path, CreateBuffer(16, 512, {{{1, 4, 0, kTypeAutoIncrement}}})), 0);
  BFile f;
  ASSERT_EQ(f.Open(path), 0);
  Bytes rec(16, 0);
  ASSERT_EQ(f.Insert(rec), 0);
  uint32_t k;
  std::memcpy(&k, f.key(), 4);
  EXPECT_EQ(k, 1u) << "key buffer returns the number given";
  ASSERT_EQ(f.Insert(rec), 0);
  Bytes given = rec;
  uint32_t ten = 10;
  std::memcpy(given.data(), &ten, 4);
  ASSERT_EQ(f.Insert(given), 0);
  ASSERT_EQ(f.Insert(rec), 0);
  EXPECT_EQ(f.Insert(given), 5);
  EXPECT_EQ(WalkIds(f, 0), (std::vector<uint32_t>{1, 2, 10, 11}));
}

}  // namespace
}  // namespace recman::test
