// Kill test, short form (the long one runs under the "slow" label).
#include "recman_crash_util.h"

namespace recman::test {
namespace {

TEST(RecmanCrash, KilledWriterLeavesEveryReportedChangeAndNothingHalfDone) {
  RunCrashRounds(8, 60, 20261212u);
}

}  // namespace
}  // namespace recman::test

namespace recman::test {
namespace {

std::set<uint32_t> Ids(const std::string& path) {
  std::set<uint32_t> ids;
  BFile f;
  EXPECT_EQ(f.Open(path), 0);
  Bytes r;
  for (int32_t st = f.Get(B_GET_FIRST, 0, r); st == 0; st = f.Get(B_GET_NEXT, 0, r)) ids.insert(IdOf(r));
  return ids;
}

// Each transaction inserts the same records into two files: a kill at any
// moment leaves both files with the same records, all reported ones among them.
TEST(RecmanCrash, TransactionOverTwoFilesIsAllOrNothing) {
  EnsureInit();
  TempDir dir;
  std::string a = dir.File("a.dat"), b = dir.File("b.dat");
  std::mt19937 rng(77);
  for (int round = 0; round < 6; ++round) {
    ASSERT_EQ(BFile::Create(a, StandardSpec()), 0);
    ASSERT_EQ(BFile::Create(b, StandardSpec()), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      WBTRVSTOP();
      if (WBTRVINIT("sync=off cache=64") != 0) _exit(20);
      BFile fa, fb;
      if (fa.Open(a) != 0 || fb.Open(b) != 0) _exit(21);
      uint8_t pos[128] = {}, key[256] = {};
      for (uint32_t t = 0;; ++t) {
        uint32_t len = 0;
        if (BTRCALL(B_BEGIN_TRANSACTION, pos, nullptr, &len, key, 255, 0) != 0) _exit(22);
        for (uint32_t i = 0; i < 20; ++i) {
          uint32_t id = t * 20 + i + 1;
          if (fa.Insert(Rec(id, "a" + std::to_string(id), 64)) != 0) _exit(23);
          if (fb.Insert(Rec(id, "b" + std::to_string(id), 64)) != 0) _exit(24);
        }
        len = 0;
        if (BTRCALL(B_END_TRANSACTION, pos, nullptr, &len, key, 255, 0) != 0) _exit(25);
        if (write(fds[1], &t, sizeof t) != sizeof t) _exit(26);
      }
    }
    close(fds[1]);
    usleep(1000 * std::uniform_int_distribution<int>(5, 80)(rng));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << WEXITSTATUS(status);
    uint32_t t = 0, reported = 0;
    while (read(fds[0], &t, sizeof t) == sizeof t) reported = t + 1;
    close(fds[0]);
    auto ia = Ids(a), ib = Ids(b);
    EXPECT_EQ(ia, ib) << "round " << round;
    EXPECT_GE(ia.size(), reported * 20u) << "round " << round;
    EXPECT_EQ(ia.size() % 20, 0u) << "round " << round << ": a transaction was cut in half";
  }
}

}  // namespace
}  // namespace recman::test
