// Transactions, clients, record locks and several processes on one file.
#include <sys/wait.h>
#include <unistd.h>

#include "recman_test_util.h"

namespace recman::test {
namespace {

int32_t Txn(uint16_t op, const uint8_t* client = nullptr) {
  uint8_t pos[128] = {};
  uint8_t key[256] = {};
  uint32_t len = 0;
  if (client) return BTRCALLID(op, pos, nullptr, &len, key, 255, 0, const_cast<uint8_t*>(client));
  return BTRCALL(op, pos, nullptr, &len, key, 255, 0);
}

uint32_t CountRecords(BFile& f) {
  Bytes st;
  if (f.Stat(st) != 0) return ~0u;
  uint32_t n;
  std::memcpy(&n, &st[6], 4);
  return n;
}

class RecmanTxn : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureInit();
    path_ = dir_.File("txn.dat");
    ASSERT_EQ(BFile::Create(path_, StandardSpec()), 0);
  }
  TempDir dir_;
  std::string path_;
  const uint8_t clientA_[16] = {'A'};
  const uint8_t clientB_[16] = {'B'};
};

TEST_F(RecmanTxn, CommitKeepsAndAbortUndoesEveryChange) {
  BFile f(clientA_);
  ASSERT_EQ(f.Open(path_), 0);
  ASSERT_EQ(f.Insert(Rec(1, "kept")), 0);

  ASSERT_EQ(Txn(B_BEGIN_TRANSACTION, clientA_), 0);
  ASSERT_EQ(f.Insert(Rec(2, "two")), 0);
  Bytes r;
  ASSERT_EQ(f.Get(B_GET_EQUAL, 0, r, U32Key(1)), 0);
  ASSERT_EQ(f.Update(Rec(1, "changed")), 0);
  ASSERT_EQ(Txn(B_END_TRANSACTION, clientA_), 0);
  EXPECT_EQ(CountRecords(f), 2u);

  ASSERT_EQ(Txn(B_BEGIN_TRANSACTION + 1000, clientA_), 0);  // concurrent form
  ASSERT_EQ(f.Insert(Rec(3, "three")), 0);
  ASSERT_EQ(f.Get(B_GET_EQUAL, 0, r, U32Key(1)), 0);
  ASSERT_EQ(f.Delete(), 0);
  ASSERT_EQ(f.Get(B_GET_EQUAL, 0, r, U32Key(2)), 0);
  ASSERT_EQ(f.Update(Rec(2, "updated")), 0);
  EXPECT_EQ(CountRecords(f), 2u) << "the transaction sees its own changes";
  ASSERT_EQ(Txn(B_ABORT_TRANSACTION, clientA_), 0);

  EXPECT_EQ(CountRecords(f), 2u);
  ASSERT_EQ(f.Get(B_GET_EQUAL, 0, r, U32Key(1)), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&r[4])), "changed");
  ASSERT_EQ(f.Get(B_GET_EQUAL, 0, r, U32Key(2)), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&r[4])), "two");
  EXPECT_EQ(f.Get(B_GET_EQUAL, 0, r, U32Key(3)), 4);
}

TEST_F(RecmanTxn, AFailedOperationInsideATransactionDoesNotSpoilIt) {
  BFile f(clientA_);
  ASSERT_EQ(f.Open(path_), 0);
  ASSERT_EQ(Txn(B_BEGIN_TRANSACTION, clientA_), 0);
  ASSERT_EQ(f.Insert(Rec(1, "a")), 0);
  EXPECT_EQ(f.Insert(Rec(1, "dup")), 5);
  ASSERT_EQ(f.Insert(Rec(2, "b")), 0);
  ASSERT_EQ(Txn(B_END_TRANSACTION, clientA_), 0);
  EXPECT_EQ(CountRecords(f), 2u);
}

TEST_F(RecmanTxn, TransactionStatuses) {
  EXPECT_EQ(Txn(B_END_TRANSACTION, clientA_), 39);
  EXPECT_EQ(Txn(B_ABORT_TRANSACTION, clientA_), 39);
  ASSERT_EQ(Txn(B_BEGIN_TRANSACTION, clientA_), 0);
  EXPECT_EQ(Txn(B_BEGIN_TRANSACTION, clientA_), 37);
  EXPECT_EQ(Txn(B_BEGIN_TRANSACTION, clientB_), 0) << "clients have their own transactions";
  EXPECT_EQ(Txn(B_END_TRANSACTION, clientA_), 0);
  EXPECT_EQ(Txn(B_ABORT_TRANSACTION, clientB_), 0);
  EXPECT_EQ(Txn(B_BEGIN_TRANSACTION + 1500, clientA_), 0);  // 1519
  EXPECT_EQ(Txn(B_END_TRANSACTION, clientA_), 0);
}

TEST_F(RecmanTxn, ATransactionOverSeveralFilesCommitsAndAbortsThemAll) {
  std::string second = dir_.File("second.dat");
  ASSERT_EQ(BFile::Create(second, StandardSpec()), 0);
  BFile a(clientA_), b(clientA_);
  ASSERT_EQ(a.Open(path_), 0);
  ASSERT_EQ(b.Open(second), 0);
  ASSERT_EQ(Txn(B_BEGIN_TRANSACTION, clientA_), 0);
  ASSERT_EQ(a.Insert(Rec(1, "a")), 0);
  ASSERT_EQ(b.Insert(Rec(1, "b")), 0);
  ASSERT_EQ(Txn(B_ABORT_TRANSACTION, clientA_), 0);
  EXPECT_EQ(CountRecords(a), 0u);
  EXPECT_EQ(CountRecords(b), 0u);
  ASSERT_EQ(Txn(B_BEGIN_TRANSACTION, clientA_), 0);
  ASSERT_EQ(a.Insert(Rec(1, "a")), 0);
  ASSERT_EQ(b.Insert(Rec(1, "b")), 0);
  ASSERT_EQ(Txn(B_END_TRANSACTION, clientA_), 0);
  EXPECT_EQ(CountRecords(a), 1u);
  EXPECT_EQ(CountRecords(b), 1u);
}

TEST_F(RecmanTxn, AnotherClientWaitsOutceUncommittedChanges) {
  BFile a(clientA_), b(clientB_);
  ASSERT_EQ(a.Open(path_), 0);
  ASSERT_EQ(b.Open(path_), 0);
  ASSERT_EQ(a.Insert(Rec(1, "a")), 0);
  ASSERT_EQ(Txn(B_BEGIN_TRANSACTION, clientA_), 0);
  ASSERT_EQ(a.Insert(Rec(2, "b")), 0);
  Bytes r;
  EXPECT_EQ(b.Insert(Rec(3, "c")), 85);
  EXPECT_EQ(b.Get(B_GET_FIRST, 0, r), 85);
  ASSERT_EQ(Txn(B_END_TRANSACTION, clientA_), 0);
  EXPECT_EQ(b.Insert(Rec(3, "c")), 0);
  EXPECT_EQ(CountRecords(b), 3u);
}

TEST_F(RecmanTxn, StopEndsTheClientsTransactionAndClosesItsFiles) {
  BFile a(clientA_), b(clientB_);
  ASSERT_EQ(a.Open(path_), 0);
  ASSERT_EQ(b.Open(path_), 0);
  ASSERT_EQ(Txn(B_BEGIN_TRANSACTION, clientA_), 0);
  ASSERT_EQ(a.Insert(Rec(1, "a")), 0);
  uint8_t pos[128] = {};
  uint8_t scratch[5];
  uint32_t len = 5;
  uint8_t key[4] = {};
  ASSERT_EQ(BTRCALLID(B_STOP, pos, scratch, &len, key, 0, 0, const_cast<uint8_t*>(clientA_)), 0);
  Bytes r;
  EXPECT_EQ(a.Get(B_GET_FIRST, 0, r), 3);
  EXPECT_EQ(b.Get(B_GET_FIRST, 0, r), 9) << "the aborted insert is gone, B's file still open";
  EXPECT_EQ(Txn(B_END_TRANSACTION, clientA_), 39);
}

TEST_F(RecmanTxn, RecordLocksKeepOtherClientsOff) {
  BFile a(clientA_), b(clientB_);
  ASSERT_EQ(a.Open(path_), 0);
  ASSERT_EQ(b.Open(path_), 0);
  ASSERT_EQ(a.Insert(Rec(1, "a")), 0);
  ASSERT_EQ(a.Insert(Rec(2, "b")), 0);
  Bytes r;
  ASSERT_EQ(a.Get(Biased(B_GET_EQUAL, B_SINGLE_NOWAIT_LOCK), 0, r, U32Key(1)), 0);
  EXPECT_EQ(b.Get(Biased(B_GET_EQUAL, B_SINGLE_NOWAIT_LOCK), 0, r, U32Key(1)), 84);
  EXPECT_EQ(b.Get(B_GET_EQUAL, 0, r, U32Key(1)), 0) << "plain reads are not blocked";
  EXPECT_EQ(b.Update(Rec(1, "x")), 84);
  EXPECT_EQ(b.Delete(), 84);
  EXPECT_EQ(b.Get(Biased(B_GET_EQUAL, B_SINGLE_NOWAIT_LOCK), 0, r, U32Key(2)), 0) << "other records are free";
  // A's update releases its single lock.
  ASSERT_EQ(a.Update(Rec(1, "y")), 0);
  EXPECT_EQ(b.Get(Biased(B_GET_EQUAL, B_SINGLE_NOWAIT_LOCK), 0, r, U32Key(1)), 0);
  // Unlock releases; multiple locks accumulate until unlocked.
  uint32_t len = 0;
  ASSERT_EQ(b.Call(B_UNLOCK, nullptr, len, b.key(), 255, 0), 0);
  ASSERT_EQ(a.Get(Biased(B_GET_EQUAL, B_MULTIPLE_NOWAIT_LOCK), 0, r, U32Key(1)), 0);
  ASSERT_EQ(a.Get(Biased(B_GET_EQUAL, B_MULTIPLE_NOWAIT_LOCK), 0, r, U32Key(2)), 0);
  EXPECT_EQ(b.Get(Biased(B_GET_EQUAL, B_SINGLE_NOWAIT_LOCK), 0, r, U32Key(1)), 84);
  EXPECT_EQ(b.Get(Biased(B_GET_EQUAL, B_SINGLE_NOWAIT_LOCK), 0, r, U32Key(2)), 84);
  EXPECT_EQ(a.Get(Biased(B_GET_EQUAL, B_SINGLE_NOWAIT_LOCK), 0, r, U32Key(1)), 93) << "single and multiple do not mix";
  len = 0;
  ASSERT_EQ(a.Call(B_UNLOCK, nullptr, len, a.key(), 255, -2), 0);
  EXPECT_EQ(b.Get(Biased(B_GET_EQUAL, B_SINGLE_NOWAIT_LOCK), 0, r, U32Key(2)), 0);
  // Closing releases everything.
  ASSERT_EQ(b.Close(), 0);
  EXPECT_EQ(a.Get(Biased(B_GET_EQUAL, B_SINGLE_NOWAIT_LOCK), 0, r, U32Key(2)), 0);
  EXPECT_EQ(b.Get(B_GET_FIRST + 500, 0, r), 1) << "not a lock bias";
}

TEST_F(RecmanTxn, ExclusiveOpenKeepsOthersOut) {
  BFile a, b;
  ASSERT_EQ(a.Open(path_, B_OPEN_EXCLUSIVE), 0);
  EXPECT_EQ(b.Open(path_), 85);
  ASSERT_EQ(a.Insert(Rec(1, "a")), 0);
  ASSERT_EQ(a.Close(), 0);
  ASSERT_EQ(b.Open(path_), 0);
  BFile c;
  EXPECT_EQ(c.Open(path_, B_OPEN_EXCLUSIVE), 85);
  Bytes r;
  EXPECT_EQ(b.Get(B_GET_FIRST, 0, r), 0);
}

// Runs fn in a child process; returns its exit code.
template <class Fn>
int InChild(Fn fn) {
  pid_t pid = fork();
  if (pid == 0) {
    int code = fn();
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// Status of a call made in a fresh child process (its own record manager
// state after fork: the parent's open files are not used).
TEST_F(RecmanTxn, TwoProcessesSeeEachOthersCommittedChanges) {
  BFile a;
  ASSERT_EQ(a.Open(path_), 0);
  ASSERT_EQ(a.Insert(Rec(1, "parent")), 0);
  Bytes r;
  ASSERT_EQ(a.Get(B_GET_FIRST, 0, r), 0);  // caches the file's pages
  int code = InChild([&] {
    BFile c;
    if (c.Open(path_) != 0) return 10;
    Bytes rr;
    if (c.Get(B_GET_EQUAL, 0, rr, U32Key(1)) != 0) return 11;
    if (c.Insert(Rec(2, "child")) != 0) return 12;
    return 0;
  });
  ASSERT_EQ(code, 0);
  ASSERT_EQ(a.Get(B_GET_EQUAL, 0, r, U32Key(2)), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&r[4])), "child");
  EXPECT_EQ(CountRecords(a), 2u);
}

TEST_F(RecmanTxn, LocksAndExclusiveOpensHoldAcrossProcesses) {
  BFile a;
  ASSERT_EQ(a.Open(path_), 0);
  ASSERT_EQ(a.Insert(Rec(1, "a")), 0);
  Bytes r;
  ASSERT_EQ(a.Get(Biased(B_GET_EQUAL, B_SINGLE_NOWAIT_LOCK), 0, r, U32Key(1)), 0);
  int code = InChild([&] {
    BFile c;
    if (c.Open(path_) != 0) return 10;
    Bytes rr;
    if (c.Get(Biased(B_GET_EQUAL, B_SINGLE_NOWAIT_LOCK), 0, rr, U32Key(1)) != 84) return 11;
    if (c.Get(B_GET_EQUAL, 0, rr, U32Key(1)) != 0) return 12;
    if (c.Update(Rec(1, "z")) != 84) return 13;
    BFile d;
    if (d.Open(path_, B_OPEN_EXCLUSIVE) != 85) return 14;
    return 0;
  });
  EXPECT_EQ(code, 0);
  // A transaction in the parent keeps the child's writes out, not its reads.
  uint8_t client[16] = {'P'};
  BFile t(client);
  ASSERT_EQ(t.Open(path_), 0);
  ASSERT_EQ(Txn(B_BEGIN_TRANSACTION, client), 0);
  ASSERT_EQ(t.Insert(Rec(5, "uncommitted")), 0);
  code = InChild([&] {
    BFile c;
    if (c.Open(path_) != 0) return 10;
    Bytes rr;
    if (c.Get(B_GET_EQUAL, 0, rr, U32Key(5)) != 4) return 11;  // not visible yet
    if (c.Insert(Rec(6, "x")) != 85) return 12;
    return 0;
  });
  EXPECT_EQ(code, 0);
  ASSERT_EQ(Txn(B_END_TRANSACTION, client), 0);
  code = InChild([&] {
    BFile c;
    if (c.Open(path_) != 0) return 10;
    Bytes rr;
    return c.Get(B_GET_EQUAL, 0, rr, U32Key(5)) == 0 ? 0 : 11;
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace recman::test
