// The native backend below the call interface: random work against a model,
// with a page cache small enough that transactions spill pages into the file
// before they end, and transactions that end both ways.
#include <map>
#include <random>

#include "platform/recman/native_file.h"
#include "recman_test_util.h"

namespace recman::test {
namespace {

class RecmanStorage : public ::testing::Test {
protected:
  void SetUp() override {
    path_ = dir_.File("store.dat");
    ASSERT_EQ(NativeFile::Create(path_, StandardSpec(4096, 0x0001), false), 0);
    PagerOptions small;
    small.cacheBytes = 64 * 1024;  // 16 pages
    small.sync = false;
    small.lockWaitMs = 100;
    ASSERT_EQ(NativeFile::Open(path_, small, false, file_), 0);
  }

  static Bytes Make(uint32_t id, std::mt19937& rng) {
    size_t len = 64 + rng() % (rng() % 8 == 0 ? 9000 : 200);
    Bytes r = Rec(id, "t" + std::to_string(rng() % 50), len);
    for (size_t i = 64; i < len; ++i) r[i] = static_cast<uint8_t>(rng());
    return r;
  }

  // Everything in the file, by key 0 and by key 1, checked against the model.
  void Verify(const std::map<uint32_t, Bytes>& model) {
    ASSERT_EQ(file_->BeginReadOperation(), 0);
    EXPECT_EQ(file_->RecordCount(), model.size());
    Currency cur;
    auto it = model.begin();
    int st = file_->Seek(0, SeekOp::First, {}, cur);
    for (; st == 0; st = file_->Seek(0, SeekOp::Next, {}, cur), ++it) {
      ASSERT_NE(it, model.end());
      Bytes rec;
      ASSERT_EQ(file_->Read(cur.position, rec), 0);
      EXPECT_EQ(rec, it->second) << it->first;
    }
    EXPECT_EQ(st, 9);
    EXPECT_EQ(it, model.end());
    size_t n = 0;
    std::string last;
    for (st = file_->Seek(1, SeekOp::First, {}, cur); st == 0; st = file_->Seek(1, SeekOp::Next, {}, cur)) {
      std::string text(cur.keyValue.begin(), cur.keyValue.end());
      EXPECT_LE(last, text);
      last = text;
      ++n;
    }
    EXPECT_EQ(n, model.size());
    EXPECT_EQ(file_->EndOperation(false), 0);
  }

  TempDir dir_;
  std::string path_;
  std::unique_ptr<NativeFile> file_;
};

TEST_F(RecmanStorage, RandomWorkMatchesTheModelThroughSpillsCommitsAndRollbacks) {
  std::mt19937 rng(99);
  std::map<uint32_t, Bytes> model;
  std::map<uint32_t, uint32_t> positions;
  for (int txn = 0; txn < 40; ++txn) {
    auto before = model;
    auto beforePositions = positions;
    ASSERT_EQ(file_->BeginTransaction(), 0);
    int ops = 20 + static_cast<int>(rng() % 200);
    for (int i = 0; i < ops; ++i) {
      ASSERT_EQ(file_->BeginWriteOperation(), 0);
      int kind = static_cast<int>(rng() % 10);
      int st = 0;
      if (kind < 6 || model.empty()) {
        uint32_t id = static_cast<uint32_t>(rng() % 5000) + 1;
        Bytes r = Make(id, rng);
        uint32_t pos = 0;
        st = file_->Insert(r, pos);
        if (model.count(id)) {
          EXPECT_EQ(st, 5);
        } else {
          ASSERT_EQ(st, 0);
          model[id] = r;
          positions[id] = pos;
        }
      } else {
        auto it = model.begin();
        std::advance(it, rng() % model.size());
        uint32_t id = it->first;
        if (kind < 8) {
          Bytes r = Make(id, rng);
          st = file_->Update(positions[id], r);
          ASSERT_EQ(st, 0);
          model[id] = r;
        } else {
          st = file_->Delete(positions[id]);
          ASSERT_EQ(st, 0);
          model.erase(id);
          positions.erase(id);
        }
      }
      ASSERT_EQ(file_->EndOperation(st != 0), 0);
    }
    if (rng() % 3 == 0) {
      ASSERT_EQ(file_->Rollback(), 0);
      model = before;
      positions = beforePositions;
    } else {
      ASSERT_EQ(file_->Commit(), 0);
    }
    Verify(model);
  }
  // The same content after the file is opened afresh.
  file_.reset();
  PagerOptions options;
  options.sync = false;
  ASSERT_EQ(NativeFile::Open(path_, options, false, file_), 0);
  Verify(model);
}

TEST_F(RecmanStorage, FailedOperationLeavesNoTrace) {
  std::mt19937 rng(5);
  ASSERT_EQ(file_->BeginWriteOperation(), 0);
  Bytes r = Make(1, rng);
  uint32_t pos;
  ASSERT_EQ(file_->Insert(r, pos), 0);
  ASSERT_EQ(file_->EndOperation(false), 0);
  // An operation that changed pages and then reports failure is undone.
  ASSERT_EQ(file_->BeginWriteOperation(), 0);
  Bytes r2 = Make(2, rng);
  ASSERT_EQ(file_->Insert(r2, pos), 0);
  ASSERT_EQ(file_->EndOperation(true), 0);
  Verify({{1, r}});
}

}  // namespace
}  // namespace recman::test
