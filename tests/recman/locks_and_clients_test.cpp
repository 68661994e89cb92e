// Record locks across position blocks, clients, transactions and processes,
// and which client may use a position block.
#include <sys/wait.h>
#include <unistd.h>

#include "recman_test_util.h"

namespace recman::test {
namespace {

int32_t Txn(uint16_t op, const uint8_t* client) {
  uint8_t pos[128] = {};
  uint8_t key[256] = {};
  uint32_t len = 0;
  return BTRCALLID(op, pos, nullptr, &len, key, 255, 0, const_cast<uint8_t*>(client));
}

// Runs fn in a child process; returns its exit code.
template <class Fn>
int InChild(Fn fn) {
  pid_t pid = fork();
  if (pid == 0) _exit(fn());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

class LocksAndClients : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureInit();
    path_ = dir_.File("locks.dat");
    ASSERT_EQ(BFile::Create(path_, StandardSpec()), 0);
    ASSERT_EQ(a_.Open(path_), 0);
    ASSERT_EQ(b_.Open(path_), 0);
    for (uint32_t id : {1u, 2u, 3u}) ASSERT_EQ(a_.Insert(Rec(id, "r")), 0) << id;
  }
  static int32_t Lock(BFile& f, uint32_t id, int bias) {
    Bytes r;
    return f.Get(Biased(B_GET_EQUAL, bias), 0, r, U32Key(id));
  }
  static int32_t Unlock(BFile& f, int8_t keyNumber, uint32_t position = 0) {
    uint32_t len = 4;
    return f.Call(B_UNLOCK, &position, len, f.key(), 255, keyNumber);
  }
  static uint32_t PositionOf(BFile& f, uint32_t id) {
    Bytes r;
    uint32_t p = 0;
    if (f.Get(B_GET_EQUAL, 0, r, U32Key(id)) != 0 || f.Position(p) != 0) return 0;
    return p;
  }
  const uint8_t clientA_[16] = {'l', 'a'};
  const uint8_t clientB_[16] = {'l', 'b'};
  TempDir dir_;
  std::string path_;
  BFile a_{clientA_}, b_{clientB_};
};

TEST_F(LocksAndClients, DeleteReleasesTheLockOfTheDeletedRecordOfEitherKind) {
  for (int bias : {B_SINGLE_NOWAIT_LOCK, B_MULTIPLE_NOWAIT_LOCK}) {
    SCOPED_TRACE(bias);
    ASSERT_EQ(Lock(a_, 3, bias), 0);
    EXPECT_EQ(Lock(b_, 3, bias), 84);
    ASSERT_EQ(a_.Delete(), 0);
    // No lock is left behind: the other kind may be taken at once.
    const int other = bias == B_SINGLE_NOWAIT_LOCK ? B_MULTIPLE_NOWAIT_LOCK : B_SINGLE_NOWAIT_LOCK;
    EXPECT_EQ(Lock(a_, 2, other), 0);
    EXPECT_EQ(Unlock(a_, other == B_SINGLE_NOWAIT_LOCK ? 0 : -2), 0);
    ASSERT_EQ(a_.Insert(Rec(3, "again")), 0);
  }
}

TEST_F(LocksAndClients, EndAndAbortReleaseTheLocksTakenInTheTransaction) {
  struct Case {
    uint16_t begin;
    int bias;
    uint16_t end;
  };
  for (Case k : {Case{1019, B_SINGLE_NOWAIT_LOCK, B_END_TRANSACTION},
                 Case{19, B_MULTIPLE_NOWAIT_LOCK, B_END_TRANSACTION},
                 Case{1019, B_MULTIPLE_NOWAIT_LOCK, B_ABORT_TRANSACTION},
                 Case{19, B_SINGLE_NOWAIT_LOCK, B_ABORT_TRANSACTION}}) {
    SCOPED_TRACE(testing::Message() << k.begin << " " << k.bias << " " << k.end);
    ASSERT_EQ(Txn(k.begin, clientA_), 0);
    ASSERT_EQ(Lock(a_, 1, k.bias), 0);
    EXPECT_EQ(Lock(b_, 1, B_SINGLE_NOWAIT_LOCK), 84);
    ASSERT_EQ(Txn(k.end, clientA_), 0);
    EXPECT_EQ(Lock(b_, 1, B_SINGLE_NOWAIT_LOCK), 0);
    ASSERT_EQ(Unlock(b_, 0), 0);
  }
}

TEST_F(LocksAndClients, LocksTakenBeforeTheTransactionOutliveIt) {
  ASSERT_EQ(Lock(a_, 1, B_MULTIPLE_NOWAIT_LOCK), 0);
  ASSERT_EQ(Txn(19, clientA_), 0);
  ASSERT_EQ(Lock(a_, 2, B_MULTIPLE_NOWAIT_LOCK), 0);
  ASSERT_EQ(Txn(B_END_TRANSACTION, clientA_), 0);
  EXPECT_EQ(Lock(b_, 1, B_SINGLE_NOWAIT_LOCK), 84);
  EXPECT_EQ(Lock(b_, 2, B_SINGLE_NOWAIT_LOCK), 0);
}

TEST_F(LocksAndClients, APositionBlockAnswersOnlyToTheClientThatOpenedIt) {
  uint8_t other[16] = {'l', 'c'};
  uint8_t buf[64];
  uint8_t key[256] = {};
  uint32_t len = sizeof buf;
  EXPECT_EQ(BTRCALLID(B_GET_FIRST, a_.pos(), buf, &len, key, 255, 0, other), 3);
  len = sizeof buf;
  EXPECT_EQ(BTRCALL(B_GET_FIRST, a_.pos(), buf, &len, key, 255, 0), 3) << "the all-zero client";
  len = sizeof buf;
  EXPECT_EQ(BTRCALLID(B_CLOSE, a_.pos(), buf, &len, key, 255, 0, other), 3);
  Bytes r;
  EXPECT_EQ(a_.Get(B_GET_FIRST, 0, r), 0) << "the owner still uses it";
  // And a block opened through BTRCALL is not another client's.
  BFile plain;
  ASSERT_EQ(plain.Open(path_), 0);
  len = sizeof buf;
  EXPECT_EQ(BTRCALLID(B_GET_FIRST, plain.pos(), buf, &len, key, 255, 0, const_cast<uint8_t*>(clientA_)), 3);
  EXPECT_EQ(plain.Get(B_GET_FIRST, 0, r), 0);
}

TEST_F(LocksAndClients, BlocksOfOneClientShareARecordLockUntilAllUnlock) {
  BFile a2{clientA_};
  ASSERT_EQ(a2.Open(path_), 0);
  struct Case {
    int first, second;
    int8_t unlockFirst, unlockSecond;
  };
  for (Case k : {Case{B_SINGLE_NOWAIT_LOCK, B_SINGLE_NOWAIT_LOCK, 0, 0},
                 Case{B_MULTIPLE_NOWAIT_LOCK, B_MULTIPLE_NOWAIT_LOCK, -2, -2},
                 Case{B_SINGLE_NOWAIT_LOCK, B_MULTIPLE_NOWAIT_LOCK, 0, -2}}) {
    SCOPED_TRACE(testing::Message() << k.first << " " << k.second);
    ASSERT_EQ(Lock(a_, 1, k.first), 0);
    EXPECT_EQ(Lock(a2, 1, k.second), 0) << "same client, second block";
    EXPECT_EQ(Lock(b_, 1, B_SINGLE_NOWAIT_LOCK), 84);
    EXPECT_EQ(InChild([&] {
                BFile child{clientA_};
                if (child.Open(path_) != 0) return 1;
                return Lock(child, 1, B_SINGLE_NOWAIT_LOCK) == 84 ? 0 : 2;
              }),
              0)
        << "another process conflicts";
    ASSERT_EQ(Unlock(a_, k.unlockFirst), 0);
    EXPECT_EQ(Lock(b_, 1, B_SINGLE_NOWAIT_LOCK), 84) << "the second block still holds it";
    Bytes r;
    ASSERT_EQ(b_.Get(B_GET_EQUAL, 0, r, U32Key(1)), 0) << "plain reads are not blocked";
    EXPECT_EQ(b_.Update(Rec(1, "x")), 84);
    ASSERT_EQ(Unlock(a2, k.unlockSecond), 0);
    EXPECT_EQ(Lock(b_, 1, B_SINGLE_NOWAIT_LOCK), 0);
    ASSERT_EQ(Unlock(b_, 0), 0);
  }
  // Closing one block leaves the other's hold in place.
  ASSERT_EQ(Lock(a_, 2, B_SINGLE_NOWAIT_LOCK), 0);
  ASSERT_EQ(Lock(a2, 2, B_SINGLE_NOWAIT_LOCK), 0);
  ASSERT_EQ(a2.Close(), 0);
  EXPECT_EQ(Lock(b_, 2, B_SINGLE_NOWAIT_LOCK), 84);
  ASSERT_EQ(a_.Close(), 0);
  EXPECT_EQ(Lock(b_, 2, B_SINGLE_NOWAIT_LOCK), 0);
}

TEST_F(LocksAndClients, UnlockOfALockThatIsNotThereAnswers81AndKeepsTheLocks) {
  const uint32_t p1 = PositionOf(a_, 1), p2 = PositionOf(a_, 2);
  ASSERT_TRUE(p1 && p2);
  // A single lock is not released by the multiple form.
  ASSERT_EQ(Lock(a_, 1, B_SINGLE_NOWAIT_LOCK), 0);
  EXPECT_EQ(Unlock(a_, -1, p1), 81);
  EXPECT_EQ(Lock(b_, 1, B_SINGLE_NOWAIT_LOCK), 84) << "the single lock stays";
  ASSERT_EQ(Unlock(a_, 0), 0);
  // The multiple form with a position that is not multiple-locked.
  ASSERT_EQ(Lock(a_, 1, B_MULTIPLE_NOWAIT_LOCK), 0);
  EXPECT_EQ(Unlock(a_, -1, p2), 81);
  EXPECT_EQ(Unlock(a_, 0, p1), 81) << "a multiple lock is not released by the single form";
  EXPECT_EQ(Lock(b_, 1, B_SINGLE_NOWAIT_LOCK), 84) << "the multiple lock stays";
  EXPECT_EQ(Unlock(a_, -1, p1), 0);
  EXPECT_EQ(Unlock(a_, -1, p1), 81) << "already released";
  EXPECT_EQ(Lock(b_, 1, B_SINGLE_NOWAIT_LOCK), 0);
}

}  // namespace
}  // namespace recman::test
