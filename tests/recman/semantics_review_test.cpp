// Operation semantics at the edges: currency after Get Equal on duplicates,
// after Delete and after Get Direct; searches at both ends of a key; the key
// buffer after each Get; variable-length data lengths and short buffers;
// key flags (modifiable, autoincrement, null, descending, case-insensitive);
// record locks between clients; transactions; directories per client;
// owner names and read-only opens.
#include <sys/stat.h>
#include <unistd.h>

#include "recman_test_util.h"

namespace recman::test {
namespace {

std::string TextAt(const Bytes& r, size_t at, size_t n) {
  if (r.size() < at + n) return {};
  std::string s(reinterpret_cast<const char*>(r.data() + at), n);
  return s.substr(0, s.find('\0'));
}

int32_t NoFileCall(uint16_t op, const uint8_t* client, char* key = nullptr, uint8_t keyLen = 0) {
  uint8_t pos[128] = {};
  uint8_t scratch[256] = {};
  uint32_t len = 0;
  void* k = key ? static_cast<void*>(key) : static_cast<void*>(scratch);
  uint8_t kl = key ? keyLen : 255;
  if (client) return BTRCALLID(op, pos, nullptr, &len, k, kl, 0, const_cast<uint8_t*>(client));
  return BTRCALL(op, pos, nullptr, &len, k, kl, 0);
}

class SemanticsReview : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureInit();
    path_ = dir_.File("review.dat");
    ASSERT_EQ(BFile::Create(path_, StandardSpec()), 0);
    ASSERT_EQ(f_.Open(path_), 0);
  }
  void Fill(BFile& f, const std::vector<std::pair<uint32_t, std::string>>& rows) {
    for (auto& [id, text] : rows) ASSERT_EQ(f.Insert(Rec(id, text)), 0) << id;
  }
  std::vector<uint32_t> Walk(BFile& f, uint16_t first, uint16_t next, int8_t key) {
    std::vector<uint32_t> ids;
    Bytes r;
    for (int32_t st = f.Get(first, key, r); st == 0; st = f.Get(next, key, r)) ids.push_back(IdOf(r));
    return ids;
  }
  uint32_t PositionOf(BFile& f, uint32_t id) {
    Bytes r;
    uint32_t p = 0;
    if (f.Get(B_GET_EQUAL, 0, r, U32Key(id)) != 0 || f.Position(p) != 0) return 0;
    return p;
  }
  TempDir dir_;
  std::string path_;
  BFile f_;
};

// ---- currency ----------------------------------------------------------------

// Key 1 holds "bob" three times; each row names the Get that follows a Get
// Equal on "bob" and the record it must bring.
struct AfterEqualCase {
  uint16_t op;
  uint32_t expected;  // 0: end of file
};

TEST_F(SemanticsReview, GetEqualOnDuplicatesStartsAtTheFirstInsertedAndWalksInInsertionOrder) {
  Fill(f_, {{5, "carl"}, {3, "bob"}, {1, "bob"}, {4, "al"}, {2, "bob"}});
  const AfterEqualCase cases[] = {{B_GET_NEXT, 1}, {B_GET_PREVIOUS, 4}};
  for (const auto& c : cases) {
    Bytes r;
    ASSERT_EQ(f_.Get(B_GET_EQUAL, 1, r, TextKey("bob", 20)), 0);
    EXPECT_EQ(IdOf(r), 3u) << "Get Equal finds the first of the duplicates";
    ASSERT_EQ(f_.Get(c.op, 1, r), 0) << c.op;
    EXPECT_EQ(IdOf(r), c.expected) << c.op;
  }
  Bytes r;
  ASSERT_EQ(f_.Get(B_GET_EQUAL, 1, r, TextKey("bob", 20)), 0);
  std::vector<uint32_t> ids{IdOf(r)};
  while (f_.Get(B_GET_NEXT, 1, r) == 0) ids.push_back(IdOf(r));
  EXPECT_EQ(ids, (std::vector<uint32_t>{3, 1, 2, 5}));
  // Get Less or Equal and Get Less on duplicates land on the last inserted.
  ASSERT_EQ(f_.Get(B_GET_LESS_OR_EQUAL, 1, r, TextKey("bob", 20)), 0);
  EXPECT_EQ(IdOf(r), 2u);
  ASSERT_EQ(f_.Get(B_GET_LESS, 1, r, TextKey("carl", 20)), 0);
  EXPECT_EQ(IdOf(r), 2u);
  ASSERT_EQ(f_.Get(B_GET_GREATER, 1, r, TextKey("al", 20)), 0);
  EXPECT_EQ(IdOf(r), 3u);
}

struct DeleteCase {
  uint32_t deleted;
  uint16_t op;
  int32_t status;
  uint32_t expected;
};

TEST_F(SemanticsReview, NextAndPreviousAfterDeletingTheCurrentRecord) {
  const DeleteCase cases[] = {
      {2, B_GET_NEXT, 0, 3}, {2, B_GET_PREVIOUS, 0, 1}, {3, B_GET_NEXT, 9, 0},
      {1, B_GET_PREVIOUS, 9, 0}, {1, B_GET_NEXT, 0, 2},
  };
  for (const auto& c : cases) {
    TempDir dir;
    BFile f;
    ASSERT_EQ(BFile::Create(dir.File("d.dat"), StandardSpec()), 0);
    ASSERT_EQ(f.Open(dir.File("d.dat")), 0);
    Fill(f, {{1, "a"}, {2, "b"}, {3, "c"}});
    Bytes r;
    ASSERT_EQ(f.Get(B_GET_EQUAL, 0, r, U32Key(c.deleted)), 0);
    ASSERT_EQ(f.Delete(), 0);
    uint32_t p = 0;
    EXPECT_EQ(f.Position(p), 8) << "no current record after a Delete";
    EXPECT_EQ(f.Update(Rec(c.deleted, "x")), 8);
    EXPECT_EQ(f.Get(c.op, 0, r), c.status) << c.deleted << " " << c.op;
    if (c.status == 0) {
      EXPECT_EQ(IdOf(r), c.expected) << c.deleted << " " << c.op;
    }
  }
}

TEST_F(SemanticsReview, NextAfterDeletingADuplicateGoesOnToTheFollowingDuplicate) {
  Fill(f_, {{1, "x"}, {2, "x"}, {3, "x"}, {4, "y"}});
  Bytes r;
  ASSERT_EQ(f_.Get(B_GET_EQUAL, 1, r, TextKey("x", 20)), 0);
  ASSERT_EQ(f_.Get(B_GET_NEXT, 1, r), 0);
  ASSERT_EQ(IdOf(r), 2u);
  ASSERT_EQ(f_.Delete(1), 0);
  ASSERT_EQ(f_.Get(B_GET_NEXT, 1, r), 0);
  EXPECT_EQ(IdOf(r), 3u);
  ASSERT_EQ(f_.Get(B_GET_PREVIOUS, 1, r), 0);
  EXPECT_EQ(IdOf(r), 1u);
}

TEST_F(SemanticsReview, GetDirectMakesTheRecordCurrentInTheGivenKey) {
  Fill(f_, {{1, "delta"}, {2, "alpha"}, {3, "charlie"}, {4, "bravo"}});
  const uint32_t p3 = PositionOf(f_, 3);
  ASSERT_NE(p3, 0u);
  struct Case {
    int8_t key;
    uint32_t next, previous;
  } const cases[] = {{0, 4, 2}, {1, 1, 4}};
  for (const auto& c : cases) {
    Bytes r;
    ASSERT_EQ(f_.Get(B_GET_FIRST, 0, r), 0);
    ASSERT_EQ(f_.Direct(p3, c.key, r), 0);
    EXPECT_EQ(IdOf(r), 3u);
    if (c.key == 1) {
      EXPECT_EQ(TextAt(Bytes(f_.key(), f_.key() + 20), 0, 20), "charlie");
    }
    if (c.key == 0) {
      uint32_t k;
      std::memcpy(&k, f_.key(), 4);
      EXPECT_EQ(k, 3u);
    }
    ASSERT_EQ(f_.Get(B_GET_NEXT, c.key, r), 0);
    EXPECT_EQ(IdOf(r), c.next) << int(c.key);
    ASSERT_EQ(f_.Direct(p3, c.key, r), 0);
    ASSERT_EQ(f_.Get(B_GET_PREVIOUS, c.key, r), 0);
    EXPECT_EQ(IdOf(r), c.previous) << int(c.key);
  }
}

TEST_F(SemanticsReview, DeletedRecordHasNoValidAddress) {
  Fill(f_, {{1, "a"}, {2, "b"}});
  const uint32_t p1 = PositionOf(f_, 1);
  ASSERT_NE(p1, 0u);
  Bytes r;
  ASSERT_EQ(f_.Get(B_GET_EQUAL, 0, r, U32Key(1)), 0);
  ASSERT_EQ(f_.Delete(), 0);
  EXPECT_EQ(f_.Direct(p1, 0, r), 43);
  EXPECT_EQ(f_.Direct(p1, -1, r), 43);
  // A new record does not take the old address.
  ASSERT_EQ(f_.Insert(Rec(3, "c")), 0);
  uint32_t p3 = 0;
  ASSERT_EQ(f_.Position(p3), 0);
  EXPECT_NE(p3, p1);
  EXPECT_EQ(f_.Direct(p1, 0, r), 43);
}

TEST_F(SemanticsReview, StepOperationsSkipDeletedRecords) {
  Fill(f_, {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}});
  Bytes r;
  for (uint32_t id : {1u, 3u, 5u}) {
    ASSERT_EQ(f_.Get(B_GET_EQUAL, 0, r, U32Key(id)), 0);
    ASSERT_EQ(f_.Delete(), 0);
  }
  EXPECT_EQ(Walk(f_, B_STEP_FIRST, B_STEP_NEXT, 0), (std::vector<uint32_t>{2, 4}));
  EXPECT_EQ(Walk(f_, B_STEP_LAST, B_STEP_PREVIOUS, 0), (std::vector<uint32_t>{4, 2}));
  // Step Next right after deleting the current record continues physically.
  ASSERT_EQ(f_.Get(B_STEP_FIRST, 0, r), 0);
  ASSERT_EQ(IdOf(r), 2u);
  ASSERT_EQ(f_.Delete(), 0);
  ASSERT_EQ(f_.Get(B_STEP_NEXT, 0, r), 0);
  EXPECT_EQ(IdOf(r), 4u);
  ASSERT_EQ(f_.Delete(), 0);
  EXPECT_EQ(f_.Get(B_STEP_FIRST, 0, r), 9);
  EXPECT_EQ(f_.Get(B_STEP_LAST, 0, r), 9);
}

// ---- searches and the key buffer ------------------------------------------

struct EndCase {
  uint16_t op;
  uint32_t probe;
  int32_t status;
  uint32_t found;
};

TEST_F(SemanticsReview, SearchesAtBothEndsOfTheKey) {
  Fill(f_, {{20, "b"}, {10, "a"}, {30, "c"}});
  const EndCase cases[] = {
      {B_GET_GREATER, 0, 0, 10},         {B_GET_GREATER, 29, 0, 30},
      {B_GET_GREATER, 30, 9, 0},         {B_GET_GREATER, 0xFFFFFFFF, 9, 0},
      {B_GET_GREATER_OR_EQUAL, 30, 0, 30}, {B_GET_GREATER_OR_EQUAL, 31, 9, 0},
      {B_GET_GREATER_OR_EQUAL, 0, 0, 10},  {B_GET_LESS, 10, 9, 0},
      {B_GET_LESS, 0, 9, 0},             {B_GET_LESS, 11, 0, 10},
      {B_GET_LESS, 0xFFFFFFFF, 0, 30},   {B_GET_LESS_OR_EQUAL, 10, 0, 10},
      {B_GET_LESS_OR_EQUAL, 9, 9, 0},    {B_GET_LESS_OR_EQUAL, 0xFFFFFFFF, 0, 30},
      {B_GET_EQUAL, 0, 4, 0},            {B_GET_EQUAL, 0xFFFFFFFF, 4, 0},
  };
  for (const auto& c : cases) {
    Bytes r;
    ASSERT_EQ(f_.Get(B_GET_FIRST, 0, r), 0);
    EXPECT_EQ(f_.Get(c.op, 0, r, U32Key(c.probe)), c.status) << c.op << " " << c.probe;
    if (c.status != 0) continue;
    EXPECT_EQ(IdOf(r), c.found) << c.op << " " << c.probe;
    uint32_t k;
    std::memcpy(&k, f_.key(), 4);
    EXPECT_EQ(k, c.found) << "key buffer after " << c.op;
  }
}

TEST_F(SemanticsReview, KeyBufferHoldsTheKeyOfEveryRecordReturned) {
  Fill(f_, {{3, "mike"}, {1, "zed"}, {2, "alice"}});
  struct Case {
    uint16_t op;
    const char* probe;
    const char* key;
  } const cases[] = {
      {B_GET_FIRST, "", "alice"},       {B_GET_NEXT, "", "mike"},  {B_GET_NEXT, "", "zed"},
      {B_GET_PREVIOUS, "", "mike"},     {B_GET_LAST, "", "zed"},   {B_GET_GREATER, "b", "mike"},
      {B_GET_GREATER_OR_EQUAL, "mike", "mike"}, {B_GET_LESS, "mike", "alice"},
      {B_GET_LESS_OR_EQUAL, "zzz", "zed"},
  };
  for (const auto& c : cases) {
    Bytes r;
    Bytes probe = *c.probe ? TextKey(c.probe, 20) : Bytes{};
    ASSERT_EQ(f_.Get(c.op, 1, r, probe), 0) << c.op << " " << c.probe;
    EXPECT_EQ(TextAt(Bytes(f_.key(), f_.key() + 20), 0, 20), c.key) << c.op << " " << c.probe;
    EXPECT_EQ(TextAt(r, 4, 20), c.key) << "record and key agree";
  }
  // After an Insert the key buffer holds the new record's key in the key used.
  ASSERT_EQ(f_.Insert(Rec(9, "nina"), 1), 0);
  EXPECT_EQ(TextAt(Bytes(f_.key(), f_.key() + 20), 0, 20), "nina");
  Bytes r;
  ASSERT_EQ(f_.Get(B_GET_NEXT, 1, r), 0) << "Insert made the new record current in key 1";
  EXPECT_EQ(IdOf(r), 1u);
}

// ---- variable-length records ----------------------------------------------

TEST_F(SemanticsReview, VariableLengthRecordsReportTheirOwnLengthAndShortBuffersGetWhatFits) {
  const std::string path = dir_.File("var.dat");
  ASSERT_EQ(BFile::Create(path, CreateBuffer(16, 4096, {{{1, 4, 0, kTypeUnsignedBinary}}}, 0x0001)), 0);
  BFile f;
  ASSERT_EQ(f.Open(path), 0);
  const size_t lengths[] = {16, 40, 300, 9000};
  for (uint32_t i = 0; i < 4; ++i) {
    Bytes rec(lengths[i]);
    for (size_t j = 0; j < rec.size(); ++j) rec[j] = static_cast<uint8_t>(j * 7 + i);
    std::memcpy(rec.data(), &i, 4);
    ASSERT_EQ(f.Insert(rec), 0) << lengths[i];
  }
  for (uint32_t i = 0; i < 4; ++i) {
    Bytes r;
    ASSERT_EQ(f.Get(B_GET_EQUAL, 0, r, U32Key(i)), 0);
    ASSERT_EQ(r.size(), lengths[i]) << "data length is the record's own length";
    EXPECT_EQ(r[lengths[i] - 1], static_cast<uint8_t>((lengths[i] - 1) * 7 + i));
  }
  struct Case {
    uint32_t id;
    uint32_t buffer;
    int32_t status;
  } const cases[] = {{2, 300, 0}, {2, 299, 22}, {2, 100, 22}, {3, 8999, 22}, {1, 4000, 0}, {0, 16, 0}};
  for (const auto& c : cases) {
    Bytes r;
    ASSERT_EQ(f.Get(B_GET_FIRST, 0, r), 0);
    ASSERT_EQ(f.Get(B_GET_EQUAL, 0, r, U32Key(c.id), c.buffer), c.status) << c.id << " " << c.buffer;
    ASSERT_EQ(r.size(), std::min<size_t>(c.buffer, lengths[c.id])) << "length returned";
    for (size_t j = 4; j < r.size(); ++j)
      ASSERT_EQ(r[j], static_cast<uint8_t>(j * 7 + c.id)) << "byte " << j << " of the part that fit";
    // The short read still made the record current.
    Bytes next;
    int32_t st = f.Get(B_GET_NEXT, 0, next);
    if (c.id == 3) {
      EXPECT_EQ(st, 9);
    } else {
      ASSERT_EQ(st, 0);
      EXPECT_EQ(IdOf(next), c.id + 1);
    }
  }
  // An update may change the length either way.
  Bytes r;
  ASSERT_EQ(f.Get(B_GET_EQUAL, 0, r, U32Key(3)), 0);
  Bytes shorter(r.begin(), r.begin() + 20);
  ASSERT_EQ(f.Update(shorter), 0);
  ASSERT_EQ(f.Get(B_GET_EQUAL, 0, r, U32Key(3)), 0);
  EXPECT_EQ(r, shorter);
  // A record shorter than the fixed part is refused.
  EXPECT_EQ(f.Insert(Bytes(15, 1)), 22);
}

// ---- key flags ----------------------------------------------------------------

TEST_F(SemanticsReview, UpdateOfKeysFollowsTheModifiableFlag) {
  Fill(f_, {{1, "alpha"}, {2, "bravo"}, {3, "charlie"}});
  Bytes r;
  ASSERT_EQ(f_.Get(B_GET_EQUAL, 0, r, U32Key(2)), 0);
  EXPECT_EQ(f_.Update(Rec(7, "bravo")), 10) << "key 0 is not modifiable";
  EXPECT_EQ(f_.Get(B_GET_EQUAL, 0, r, U32Key(7)), 4) << "the refused update left nothing";
  ASSERT_EQ(f_.Get(B_GET_EQUAL, 0, r, U32Key(2)), 0);
  ASSERT_EQ(f_.Update(Rec(2, "zulu"), 1), 0) << "key 1 is modifiable";
  EXPECT_EQ(Walk(f_, B_GET_FIRST, B_GET_NEXT, 1), (std::vector<uint32_t>{1, 3, 2}));
  EXPECT_EQ(f_.Get(B_GET_EQUAL, 1, r, TextKey("bravo", 20)), 4);
  // The update kept the currency on the record, now last in key 1.
  ASSERT_EQ(f_.Get(B_GET_EQUAL, 0, r, U32Key(2)), 0);
  ASSERT_EQ(f_.Update(Rec(2, "aaron"), 1), 0);
  EXPECT_EQ(f_.Get(B_GET_PREVIOUS, 1, r), 9) << "after the update the record is first in key 1";
}

TEST_F(SemanticsReview, AutoIncrementNumbersZeroAndKeepsGivenValues) {
  const std::string path = dir_.File("auto.dat");
  ASSERT_EQ(BFile::Create(path, CreateBuffer(32, 4096, {{{1, 4, 0, kTypeAutoIncrement}}})), 0);
  BFile f;
  ASSERT_EQ(f.Open(path), 0);
  struct Case {
    uint32_t given;
    int32_t status;
    uint32_t stored;
  } const cases[] = {{0, 0, 1}, {0, 0, 2}, {10, 0, 10}, {0, 0, 11}, {10, 5, 0}, {5, 0, 5}, {0, 0, 12}, {2, 5, 0}};
  for (const auto& c : cases) {
    Bytes rec = Rec(c.given, "row", 32);
    uint32_t len = 32;
    ASSERT_EQ(f.Call(B_INSERT, rec.data(), len, f.key(), 255, 0), c.status) << c.given;
    if (c.status != 0) continue;
    EXPECT_EQ(IdOf(rec), c.stored) << "the given buffer receives the value";
    Bytes r;
    ASSERT_EQ(f.Get(B_GET_EQUAL, 0, r, U32Key(c.stored)), 0);
  }
  EXPECT_EQ(Walk(f, B_GET_FIRST, B_GET_NEXT, 0), (std::vector<uint32_t>{1, 2, 5, 10, 11, 12}));
}

TEST_F(SemanticsReview, RecordsWithANullKeyAreAbsentFromThatKeyOnly) {
  const std::string path = dir_.File("null.dat");
  ASSERT_EQ(BFile::Create(path, CreateBuffer(64, 4096,
                                             {{{1, 4, 0, kTypeUnsignedBinary}},
                                              {{5, 8, kKeyDuplicates | kKeyModifiable | kKeyNullAllSegments,
                                                kTypeString}}})),
            0);
  BFile f;
  ASSERT_EQ(f.Open(path), 0);
  Fill(f, {{1, "bb"}, {2, ""}, {3, "aa"}, {4, ""}});
  EXPECT_EQ(Walk(f, B_GET_FIRST, B_GET_NEXT, 1), (std::vector<uint32_t>{3, 1}));
  EXPECT_EQ(Walk(f, B_GET_LAST, B_GET_PREVIOUS, 1), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(Walk(f, B_GET_FIRST, B_GET_NEXT, 0), (std::vector<uint32_t>{1, 2, 3, 4}));
  Bytes r;
  EXPECT_EQ(f.Get(B_GET_EQUAL, 1, r, TextKey("", 8)), 4);
  // A record that gains a value joins the key; one that loses it leaves.
  ASSERT_EQ(f.Get(B_GET_EQUAL, 0, r, U32Key(2)), 0);
  ASSERT_EQ(f.Update(Rec(2, "cc")), 0);
  ASSERT_EQ(f.Get(B_GET_EQUAL, 0, r, U32Key(1)), 0);
  ASSERT_EQ(f.Update(Rec(1, "")), 0);
  EXPECT_EQ(Walk(f, B_GET_FIRST, B_GET_NEXT, 1), (std::vector<uint32_t>{3, 2}));
  // Deleting a record without an entry leaves the key alone.
  ASSERT_EQ(f.Get(B_GET_EQUAL, 0, r, U32Key(4)), 0);
  ASSERT_EQ(f.Delete(), 0);
  EXPECT_EQ(Walk(f, B_GET_FIRST, B_GET_NEXT, 1), (std::vector<uint32_t>{3, 2}));
}

struct FlagWalkCase {
  uint16_t flags;
  std::vector<std::string> texts;  // inserted with ids 1, 2, ...
  std::vector<uint32_t> order;
};

TEST_F(SemanticsReview, DescendingAndCaseInsensitiveWalks) {
  const FlagWalkCase cases[] = {
      {kKeyDuplicates | kKeyDescending, {"b", "c", "a", "c"}, {2, 4, 1, 3}},
      {kKeyDuplicates | kKeyCaseInsensitive, {"Bob", "alice", "BOB", "Carl", "ALICE"}, {2, 5, 1, 3, 4}},
      {kKeyDuplicates, {"Bob", "alice", "BOB", "Carl"}, {3, 1, 4, 2}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = dir_.File("flags" + std::to_string(n++) + ".dat");
    ASSERT_EQ(BFile::Create(path, CreateBuffer(64, 4096, {{{5, 10, c.flags, kTypeString}}})), 0);
    BFile f;
    ASSERT_EQ(f.Open(path), 0);
    for (size_t i = 0; i < c.texts.size(); ++i) ASSERT_EQ(f.Insert(Rec(static_cast<uint32_t>(i + 1), c.texts[i])), 0);
    EXPECT_EQ(Walk(f, B_GET_FIRST, B_GET_NEXT, 0), c.order) << c.flags;
    std::vector<uint32_t> back(c.order.rbegin(), c.order.rend());
    // Duplicates come back in insertion order both ways, so only keys
    // without equal values reverse exactly.
    if (!(c.flags & kKeyCaseInsensitive) && !(c.flags & kKeyDescending)) {
      EXPECT_EQ(Walk(f, B_GET_LAST, B_GET_PREVIOUS, 0), back) << c.flags;
    }
  }
  // Case-insensitive search finds either spelling; descending Get Greater
  // goes toward smaller values.
  {
    const std::string path = dir_.File("ci.dat");
    ASSERT_EQ(BFile::Create(path, CreateBuffer(64, 4096, {{{5, 10, kKeyCaseInsensitive, kTypeString}}})), 0);
    BFile f;
    ASSERT_EQ(f.Open(path), 0);
    Fill(f, {{1, "Mixed"}});
    Bytes r;
    EXPECT_EQ(f.Get(B_GET_EQUAL, 0, r, TextKey("mIXED", 10)), 0);
    EXPECT_EQ(f.Insert(Rec(2, "MIXED")), 5) << "unique ignoring case";
  }
  {
    const std::string path = dir_.File("desc.dat");
    ASSERT_EQ(BFile::Create(path, CreateBuffer(64, 4096, {{{1, 4, kKeyDescending, kTypeUnsignedBinary}}})), 0);
    BFile f;
    ASSERT_EQ(f.Open(path), 0);
    Fill(f, {{10, "a"}, {20, "b"}, {30, "c"}});
    Bytes r;
    ASSERT_EQ(f.Get(B_GET_GREATER, 0, r, U32Key(20)), 0);
    EXPECT_EQ(IdOf(r), 10u);
    ASSERT_EQ(f.Get(B_GET_LESS, 0, r, U32Key(20)), 0);
    EXPECT_EQ(IdOf(r), 30u);
    EXPECT_EQ(f.Get(B_GET_GREATER, 0, r, U32Key(10)), 9);
  }
}

// ---- locks ----------------------------------------------------------------------

class SemanticsLocks : public SemanticsReview {
protected:
  void SetUp() override {
    SemanticsReview::SetUp();
    ASSERT_EQ(a_.Open(path_), 0);
    ASSERT_EQ(b_.Open(path_), 0);
    Fill(a_, {{1, "a"}, {2, "b"}, {3, "c"}});
  }
  int32_t Lock(BFile& f, uint32_t id, int bias) {
    Bytes r;
    return f.Get(Biased(B_GET_EQUAL, bias), 0, r, U32Key(id));
  }
  int32_t Unlock(BFile& f, int8_t keyNumber, uint32_t position = 0) {
    uint32_t len = 4;
    return f.Call(B_UNLOCK, &position, len, f.key(), 255, keyNumber);
  }
  const uint8_t clientA_[16] = {'r', 'a'};
  const uint8_t clientB_[16] = {'r', 'b'};
  BFile a_{clientA_}, b_{clientB_};
};

TEST_F(SemanticsLocks, SingleLockMovesWithTheNextLockingRead) {
  ASSERT_EQ(Lock(a_, 1, B_SINGLE_NOWAIT_LOCK), 0);
  EXPECT_EQ(Lock(b_, 1, B_SINGLE_NOWAIT_LOCK), 84);
  EXPECT_EQ(Lock(b_, 1, B_MULTIPLE_NOWAIT_LOCK), 84);
  ASSERT_EQ(Lock(a_, 2, B_SINGLE_NOWAIT_LOCK), 0);
  EXPECT_EQ(Lock(b_, 1, B_SINGLE_NOWAIT_LOCK), 0) << "A's lock moved to record 2";
  EXPECT_EQ(Lock(b_, 2, B_SINGLE_NOWAIT_LOCK), 84);
  // A plain read keeps the lock where it is.
  Bytes r;
  ASSERT_EQ(a_.Get(B_GET_EQUAL, 0, r, U32Key(3)), 0);
  EXPECT_EQ(Lock(b_, 2, B_SINGLE_NOWAIT_LOCK), 84);
  // Unlock with a key number of zero or more releases the single lock.
  ASSERT_EQ(Unlock(a_, 0), 0);
  EXPECT_EQ(Lock(b_, 2, B_SINGLE_NOWAIT_LOCK), 0);
  // B's delete of its locked record releases the lock with the record.
  ASSERT_EQ(b_.Delete(), 0);
  EXPECT_EQ(Lock(a_, 1, B_SINGLE_NOWAIT_LOCK), 0);
}

TEST_F(SemanticsLocks, MultipleLocksAreReleasedOneByOneOrAllTogether) {
  const uint32_t p1 = PositionOf(a_, 1), p2 = PositionOf(a_, 2), p3 = PositionOf(a_, 3);
  ASSERT_TRUE(p1 && p2 && p3);
  for (uint32_t id : {1u, 2u, 3u}) ASSERT_EQ(Lock(a_, id, B_MULTIPLE_NOWAIT_LOCK), 0);
  for (uint32_t id : {1u, 2u, 3u}) EXPECT_EQ(Lock(b_, id, B_MULTIPLE_NOWAIT_LOCK), 84) << id;
  EXPECT_EQ(Lock(a_, 1, B_SINGLE_NOWAIT_LOCK), 93) << "no single lock while multiple locks are held";
  ASSERT_EQ(Unlock(a_, -1, p2), 0);
  EXPECT_EQ(Lock(b_, 2, B_MULTIPLE_NOWAIT_LOCK), 0);
  EXPECT_EQ(Lock(b_, 1, B_MULTIPLE_NOWAIT_LOCK), 84) << "-1 released record 2 only";
  // B may not update or delete what A holds, but may read it.
  Bytes r;
  ASSERT_EQ(b_.Get(B_GET_EQUAL, 0, r, U32Key(3)), 0);
  EXPECT_EQ(b_.Update(Rec(3, "x")), 84);
  EXPECT_EQ(b_.Delete(), 84);
  ASSERT_EQ(Unlock(a_, -2), 0);
  EXPECT_EQ(Lock(b_, 1, B_MULTIPLE_NOWAIT_LOCK), 0);
  EXPECT_EQ(Lock(b_, 3, B_MULTIPLE_NOWAIT_LOCK), 0);
  // Once its multiple locks are gone A may take a single lock again.
  ASSERT_EQ(Unlock(b_, -2), 0);
  EXPECT_EQ(Lock(a_, 1, B_SINGLE_NOWAIT_LOCK), 0);
}

TEST_F(SemanticsLocks, CloseReleasesThePositionBlocksLocks) {
  ASSERT_EQ(Lock(a_, 1, B_SINGLE_NOWAIT_LOCK), 0);
  ASSERT_EQ(Lock(b_, 2, B_MULTIPLE_NOWAIT_LOCK), 0);
  ASSERT_EQ(Lock(b_, 3, B_MULTIPLE_NOWAIT_LOCK), 0);
  EXPECT_EQ(Lock(b_, 1, B_MULTIPLE_NOWAIT_LOCK), 84);
  EXPECT_EQ(Lock(a_, 3, B_SINGLE_NOWAIT_LOCK), 84);
  ASSERT_EQ(a_.Close(), 0);
  EXPECT_EQ(Lock(b_, 1, B_MULTIPLE_NOWAIT_LOCK), 0) << "Close released A's lock";
  ASSERT_EQ(b_.Close(), 0);
  ASSERT_EQ(a_.Open(path_), 0);
  EXPECT_EQ(Lock(a_, 3, B_SINGLE_NOWAIT_LOCK), 0) << "Close released B's locks";
  EXPECT_EQ(Lock(a_, 2, B_SINGLE_NOWAIT_LOCK), 0);
}

TEST_F(SemanticsLocks, StopReleasesTheClientsLocks) {
  ASSERT_EQ(Lock(a_, 1, B_MULTIPLE_NOWAIT_LOCK), 0);
  ASSERT_EQ(Lock(a_, 2, B_MULTIPLE_NOWAIT_LOCK), 0);
  EXPECT_EQ(Lock(b_, 1, B_SINGLE_NOWAIT_LOCK), 84);
  ASSERT_EQ(NoFileCall(B_STOP, clientA_), 0);
  EXPECT_EQ(Lock(b_, 1, B_SINGLE_NOWAIT_LOCK), 0);
  EXPECT_EQ(Lock(b_, 2, B_SINGLE_NOWAIT_LOCK), 0);
  Bytes r;
  EXPECT_EQ(a_.Get(B_GET_FIRST, 0, r), 3) << "Stop closed A's file";
}

// ---- transactions ----------------------------------------------------------

TEST_F(SemanticsReview, TransactionSeesItsOwnChangesAndAbortRestoresEverything) {
  Fill(f_, {{1, "one"}, {2, "two"}});
  for (uint16_t begin : {uint16_t{19}, uint16_t{1019}, uint16_t{1519}}) {
    ASSERT_EQ(NoFileCall(begin, nullptr), 0) << begin;
    EXPECT_EQ(NoFileCall(begin, nullptr), 37) << "Begin twice";
    ASSERT_EQ(f_.Insert(Rec(3, "three")), 0);
    Bytes r;
    ASSERT_EQ(f_.Get(B_GET_EQUAL, 0, r, U32Key(1)), 0);
    ASSERT_EQ(f_.Update(Rec(1, "uno")), 0);
    ASSERT_EQ(f_.Get(B_GET_EQUAL, 0, r, U32Key(2)), 0);
    ASSERT_EQ(f_.Delete(), 0);
    EXPECT_EQ(Walk(f_, B_GET_FIRST, B_GET_NEXT, 0), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(Walk(f_, B_GET_FIRST, B_GET_NEXT, 1), (std::vector<uint32_t>{3, 1}));
    ASSERT_EQ(NoFileCall(B_ABORT_TRANSACTION, nullptr), 0);
    EXPECT_EQ(Walk(f_, B_GET_FIRST, B_GET_NEXT, 0), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(Walk(f_, B_GET_FIRST, B_GET_NEXT, 1), (std::vector<uint32_t>{1, 2}));
    ASSERT_EQ(f_.Get(B_GET_EQUAL, 0, r, U32Key(1)), 0);
    EXPECT_EQ(TextAt(r, 4, 20), "one");
  }
  EXPECT_EQ(NoFileCall(B_END_TRANSACTION, nullptr), 39);
  EXPECT_EQ(NoFileCall(B_ABORT_TRANSACTION, nullptr), 39);
  // A committed transaction keeps its changes.
  ASSERT_EQ(NoFileCall(B_BEGIN_TRANSACTION, nullptr), 0);
  ASSERT_EQ(f_.Insert(Rec(4, "four")), 0);
  ASSERT_EQ(NoFileCall(B_END_TRANSACTION, nullptr), 0);
  EXPECT_EQ(Walk(f_, B_GET_FIRST, B_GET_NEXT, 0), (std::vector<uint32_t>{1, 2, 4}));
  EXPECT_EQ(NoFileCall(B_END_TRANSACTION, nullptr), 39);
}

TEST_F(SemanticsReview, TransactionsOfClientsAreSeparate) {
  const uint8_t a[16] = {'t', 'a'}, b[16] = {'t', 'b'};
  ASSERT_EQ(NoFileCall(B_BEGIN_TRANSACTION, a), 0);
  EXPECT_EQ(NoFileCall(B_END_TRANSACTION, b), 39) << "B has none";
  ASSERT_EQ(NoFileCall(B_BEGIN_TRANSACTION, b), 0) << "B may have its own";
  ASSERT_EQ(NoFileCall(B_ABORT_TRANSACTION, b), 0);
  ASSERT_EQ(NoFileCall(B_END_TRANSACTION, a), 0);
  EXPECT_EQ(NoFileCall(B_END_TRANSACTION, a), 39);
}

// ---- directories, owners, opens, create, stat -------------------------------

TEST_F(SemanticsReview, DirectoryIsKeptPerClientAndResolvesRelativeNames) {
  const uint8_t a[16] = {'d', 'a'}, b[16] = {'d', 'b'};
  const std::string da = dir_.File("ca"), db = dir_.File("cb");
  ASSERT_EQ(mkdir(da.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(db.c_str(), 0755), 0);
  char key[256] = {};
  std::strncpy(key, da.c_str(), 255);
  ASSERT_EQ(NoFileCall(B_SET_DIRECTORY, a, key, 255), 0);
  std::strncpy(key, db.c_str(), 255);
  ASSERT_EQ(NoFileCall(B_SET_DIRECTORY, b, key, 255), 0);
  for (auto [client, want] : {std::pair{a, da}, std::pair{b, db}}) {
    char out[256] = {};
    ASSERT_EQ(NoFileCall(B_GET_DIRECTORY, client, out, 255), 0);
    EXPECT_EQ(std::string(out), want);
  }
  // The same relative name makes a file in each client's directory.
  for (const uint8_t* client : {a, b}) {
    uint8_t pos[128] = {};
    Bytes spec = StandardSpec();
    uint32_t len = static_cast<uint32_t>(spec.size());
    char name[256] = "rel.dat";
    ASSERT_EQ(BTRCALLID(B_CREATE, pos, spec.data(), &len, name, 255, 0, const_cast<uint8_t*>(client)), 0);
  }
  EXPECT_EQ(access((da + "/rel.dat").c_str(), F_OK), 0);
  EXPECT_EQ(access((db + "/rel.dat").c_str(), F_OK), 0);
  BFile fa(a);
  ASSERT_EQ(fa.Open("rel.dat"), 0);
  ASSERT_EQ(fa.Insert(Rec(1, "in a")), 0);
  BFile fb(b);
  ASSERT_EQ(fb.Open("rel.dat"), 0);
  Bytes r;
  EXPECT_EQ(fb.Get(B_GET_FIRST, 0, r), 9) << "B's file is another file";
  std::strncpy(key, dir_.File("missing").c_str(), 255);
  EXPECT_EQ(NoFileCall(B_SET_DIRECTORY, a, key, 255), 35);
  char out[256] = {};
  ASSERT_EQ(NoFileCall(B_GET_DIRECTORY, a, out, 255), 0);
  EXPECT_EQ(std::string(out), da) << "a failed Set Directory keeps the old one";
}

TEST_F(SemanticsReview, OwnerNameAndReadOnlyOpens) {
  Fill(f_, {{1, "a"}});
  char owner[] = "SECRET";
  uint32_t len = sizeof owner;
  ASSERT_EQ(f_.Call(B_SET_OWNER, owner, len, owner, sizeof owner, 0), 0);
  struct Case {
    const char* owner;
    int8_t mode;
    int32_t open;
  } const cases[] = {{"", 0, 51}, {"WRONG", 0, 51}, {"secret", 0, 51}, {"SECRET", 0, 0}, {"SECRET", -2, 0}};
  for (const auto& c : cases) {
    BFile g;
    EXPECT_EQ(g.Open(path_, c.mode, c.owner), c.open) << c.owner;
  }
  BFile ro;
  ASSERT_EQ(ro.Open(path_, B_OPEN_READ_ONLY, "SECRET"), 0);
  Bytes r;
  ASSERT_EQ(ro.Get(B_GET_FIRST, 0, r), 0);
  EXPECT_EQ(ro.Insert(Rec(2, "b")), 46);
  EXPECT_EQ(ro.Update(Rec(1, "z")), 46);
  EXPECT_EQ(ro.Delete(), 46);
  EXPECT_EQ(Walk(f_, B_GET_FIRST, B_GET_NEXT, 1), (std::vector<uint32_t>{1}));
  ASSERT_EQ(f_.Get(B_GET_FIRST, 0, r), 0);
  EXPECT_EQ(TextAt(r, 4, 20), "a");
}

TEST_F(SemanticsReview, CreateDoesNotReplaceAnOpenFile) {
  Fill(f_, {{1, "a"}});
  EXPECT_NE(BFile::Create(path_, StandardSpec()), 0);
  EXPECT_EQ(BFile::Create(path_, StandardSpec(), -1), 59);
  Bytes r;
  ASSERT_EQ(f_.Get(B_GET_FIRST, 0, r), 0) << "the open file is untouched";
  EXPECT_EQ(IdOf(r), 1u);
  ASSERT_EQ(f_.Close(), 0);
  ASSERT_EQ(BFile::Create(path_, StandardSpec()), 0) << "once closed it may be replaced";
  ASSERT_EQ(f_.Open(path_), 0);
  EXPECT_EQ(f_.Get(B_GET_FIRST, 0, r), 9);
}

TEST_F(SemanticsReview, StatIntoAShortBufferGivesWhatFits) {
  Bytes full;
  ASSERT_EQ(f_.Stat(full), 0);
  ASSERT_EQ(full.size(), 16u + 2 * 16u) << "header and two segments";
  for (uint32_t size : {0u, 4u, 16u, 47u}) {
    Bytes part;
    EXPECT_EQ(f_.Stat(part, size), 22) << size;
    ASSERT_EQ(part.size(), size);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), full.begin())) << size;
  }
  Bytes exact;
  EXPECT_EQ(f_.Stat(exact, 48), 0);
  EXPECT_EQ(exact, full);
}

TEST_F(SemanticsReview, StatListsTheAlternateCollatingSequenceAfterTheSegments) {
  const std::string path = dir_.File("acs.dat");
  ASSERT_EQ(BFile::Create(path, CreateBuffer(64, 4096,
                                             {{{1, 4, 0, kTypeUnsignedBinary}},
                                              {{5, 10, kKeyDuplicates | kKeyAlternateCollation, kTypeString, 0}}},
                                             0, {ReverseAcs()})),
            0);
  BFile f;
  ASSERT_EQ(f.Open(path), 0);
  Bytes st;
  ASSERT_EQ(f.Stat(st), 0);
  ASSERT_EQ(st.size(), 16u + 2 * 16u + 265u);
  EXPECT_EQ(st[4], 2);
  EXPECT_EQ(Bytes(st.begin() + 48, st.end()), ReverseAcs());
  Fill(f, {{1, "a"}, {2, "c"}, {3, "b"}});
  EXPECT_EQ(Walk(f, B_GET_FIRST, B_GET_NEXT, 1), (std::vector<uint32_t>{2, 3, 1}));
}

}  // namespace
}  // namespace recman::test
