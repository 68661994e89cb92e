// Fetches by position in random order, the way a walk in the order of a key
// makes them, over a page cache that holds the whole file, with changes made
// through this handle and through a second one (its own file description and
// cache, as another process would have) between the fetches. Every fetch must
// answer exactly what the file holds at that moment. Records average some
// 400 bytes, so the record tree is three levels deep.
#include <algorithm>
#include <map>
#include <random>

#include "platform/recman/native_file.h"
#include "platform/recman/status.h"
#include "recman_test_util.h"

namespace recman::test {
namespace {

class RecmanFetch : public ::testing::Test {
protected:
  void SetUp() override {
    path_ = dir_.File("fetch.dat");
    ASSERT_EQ(NativeFile::Create(path_, StandardSpec(4096, 0x0001), false), 0);
    PagerOptions options;
    options.sync = false;
    options.lockWaitMs = 100;
    ASSERT_EQ(NativeFile::Open(path_, options, false, a_), 0);
    ASSERT_EQ(NativeFile::Open(path_, options, false, b_), 0);
  }

  static Bytes Make(uint32_t id, std::mt19937& rng) {
    Bytes r = Rec(id, "f" + std::to_string(id % 97), 64 + rng() % 700);
    for (size_t i = 24; i < r.size(); ++i) r[i] = static_cast<uint8_t>(rng());
    return r;
  }

  void InsertMany(NativeFile& f, uint32_t from, uint32_t count, std::mt19937& rng) {
    ASSERT_EQ(f.BeginTransaction(), 0);
    for (uint32_t id = from; id < from + count; ++id) {
      ASSERT_EQ(f.BeginWriteOperation(), 0);
      Bytes r = Make(id, rng);
      uint32_t pos = 0;
      ASSERT_EQ(f.Insert(r, pos), 0);
      ASSERT_EQ(f.EndOperation(false), 0);
      ASSERT_EQ(model_.count(pos), 0u);
      model_[pos] = r;
    }
    ASSERT_EQ(f.Commit(), 0);
  }

  // Every position from 1 to past the highest, in random order, one read
  // operation each: held positions give their record, others status 43.
  void FetchAll(NativeFile& f, std::mt19937& rng) {
    const uint32_t top = model_.empty() ? 10 : model_.rbegin()->first + 10;
    std::vector<uint32_t> order(top);
    for (uint32_t i = 0; i < top; ++i) order[i] = i + 1;
    std::shuffle(order.begin(), order.end(), rng);
    for (uint32_t pos : order) {
      ASSERT_EQ(f.BeginReadOperation(), 0);
      Bytes rec;
      int st = f.Read(pos, rec);
      ASSERT_EQ(f.EndOperation(false), 0);
      auto it = model_.find(pos);
      if (it == model_.end()) {
        ASSERT_EQ(st, status::kInvalidRecordAddress) << pos;
      } else {
        ASSERT_EQ(st, 0) << pos;
        ASSERT_EQ(rec, it->second) << pos;
      }
    }
  }

  // Deletes about one record in `every`, updates as many (with new lengths,
  // so leaves split and merge).
  void Churn(NativeFile& f, int every, std::mt19937& rng) {
    ASSERT_EQ(f.BeginTransaction(), 0);
    std::vector<uint32_t> held;
    for (const auto& [pos, rec] : model_) held.push_back(pos);
    for (uint32_t pos : held) {
      const auto roll = rng() % static_cast<unsigned>(every);
      if (roll > 1) continue;
      ASSERT_EQ(f.BeginWriteOperation(), 0);
      if (roll == 0) {
        ASSERT_EQ(f.Delete(pos), 0);
        model_.erase(pos);
      } else {
        Bytes r = Make(IdOf(model_[pos]), rng);
        r.resize(64 + rng() % 900);
        ASSERT_EQ(f.Update(pos, r), 0);
        model_[pos] = r;
      }
      ASSERT_EQ(f.EndOperation(false), 0);
    }
    ASSERT_EQ(f.Commit(), 0);
  }

  TempDir dir_;
  std::string path_;
  std::unique_ptr<NativeFile> a_, b_;
  std::map<uint32_t, Bytes> model_;  // position -> record
};

TEST_F(RecmanFetch, RandomFetchesFollowChangesMadeThroughTheSameHandle) {
  std::mt19937 rng(7);
  InsertMany(*a_, 1, 4000, rng);
  FetchAll(*a_, rng);
  Churn(*a_, 5, rng);
  FetchAll(*a_, rng);
  InsertMany(*a_, 5000, 1500, rng);
  FetchAll(*a_, rng);
}

TEST_F(RecmanFetch, RandomFetchesFollowChangesMadeThroughAnotherHandle) {
  std::mt19937 rng(11);
  InsertMany(*b_, 1, 4000, rng);
  FetchAll(*a_, rng);
  Churn(*b_, 4, rng);
  FetchAll(*a_, rng);
  InsertMany(*b_, 5000, 1500, rng);
  Churn(*b_, 3, rng);
  FetchAll(*a_, rng);
  FetchAll(*b_, rng);
}

TEST_F(RecmanFetch, RandomFetchesAfterARollbackSeeTheOldRecords) {
  std::mt19937 rng(13);
  InsertMany(*a_, 1, 3000, rng);
  FetchAll(*a_, rng);
  const auto kept = model_;
  ASSERT_EQ(a_->BeginTransaction(), 0);
  for (auto& [pos, rec] : model_) {
    if (pos % 3 != 0) continue;
    ASSERT_EQ(a_->BeginWriteOperation(), 0);
    ASSERT_EQ(a_->Delete(pos), 0);
    ASSERT_EQ(a_->EndOperation(false), 0);
  }
  // Inside the transaction the deleted records are gone...
  for (uint32_t pos = 3; pos <= 3000; pos += 300) {
    ASSERT_EQ(a_->BeginReadOperation(), 0);
    Bytes rec;
    EXPECT_EQ(a_->Read(pos, rec), status::kInvalidRecordAddress) << pos;
    ASSERT_EQ(a_->EndOperation(false), 0);
  }
  // ... and back after the rollback.
  ASSERT_EQ(a_->Rollback(), 0);
  model_ = kept;
  FetchAll(*a_, rng);
}

}  // namespace
}  // namespace recman::test
