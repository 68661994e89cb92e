// The library as the program reaches it: loaded by the platform loader under
// "wbtrv32.dll", entry points by name, and the initialisation statuses.
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/dynlib.h"
#include "recman_test_util.h"

namespace recman::test {
namespace {

TEST(RecmanLoader, EntryPointsAreFoundByNameAndWork) {
  platform::DynamicLibrary lib;
  ASSERT_TRUE(lib.Load("wbtrv32.dll")) << lib.LastError();
  auto btrcall = lib.Entry<BTRCALL_FN>("BTRCALL");
  auto btrcallid = lib.Entry<BTRCALLID_FN>("BTRCALLID");
  auto init = lib.Entry<WBTRVINIT_FN>("WBTRVINIT");
  auto stop = lib.Entry<WBTRVSTOP_FN>("WBTRVSTOP");
  ASSERT_TRUE(btrcall && btrcallid && init && stop);
  int32_t st = init("");
  EXPECT_TRUE(st == 0 || st == 1016) << st;
  EXPECT_EQ(init(""), 1016);

  TempDir dir;
  std::string path = dir.File("loaded.dat");
  Bytes spec = StandardSpec();
  uint8_t pos[128] = {};
  char key[256] = {};
  std::strncpy(key, path.c_str(), 255);
  uint32_t len = static_cast<uint32_t>(spec.size());
  ASSERT_EQ(btrcall(B_CREATE, pos, spec.data(), &len, key, 255, 0), 0);
  len = 0;
  uint8_t client[16] = {'L'};
  ASSERT_EQ(btrcallid(B_OPEN, pos, nullptr, &len, key, 255, 0, client), 0);
  Bytes rec = Rec(42, "loaded");
  len = static_cast<uint32_t>(rec.size());
  ASSERT_EQ(btrcallid(B_INSERT, pos, rec.data(), &len, key, 255, 0, client), 0);
  Bytes back(64);
  len = 64;
  ASSERT_EQ(btrcallid(B_GET_FIRST, pos, back.data(), &len, key, 255, 0, client), 0);
  EXPECT_EQ(back, rec);
  ASSERT_EQ(btrcallid(B_CLOSE, pos, back.data(), &len, key, 255, 0, client), 0);
}

// Initialisation states are process-wide, so they are tried in a child.
TEST(RecmanLoader, InitialisationStatuses) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    WBTRVSTOP();
    uint8_t pos[128] = {};
    uint8_t key[256] = {};
    uint32_t len = 0;
    if (BTRCALL(B_GET_FIRST, pos, nullptr, &len, key, 255, 0) != 20) _exit(1);
    if (WBTRVINIT("cache=banana") != 1008) _exit(2);
    if (WBTRVINIT("colour=blue") != 1008) _exit(3);
    if (BTRCALL(B_GET_FIRST, pos, nullptr, &len, key, 255, 0) != 20) _exit(4);
    if (WBTRVINIT("cache=1024; sync=off /m:64") != 0) _exit(5);
    if (WBTRVINIT("") != 1016) _exit(6);
    if (BTRCALL(B_GET_FIRST, pos, nullptr, &len, key, 255, 0) != 3) _exit(7);
    if (WBTRVSTOP() != 0) _exit(8);
    if (BTRCALL(B_GET_FIRST, pos, nullptr, &len, key, 255, 0) != 20) _exit(9);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "first failing check in the child";
}

TEST(RecmanLoader, DirectoriesAreKeptPerClient) {
  EnsureInit();
  TempDir dir;
  uint8_t pos[128] = {};
  uint8_t a[16] = {'D', 'A'}, b[16] = {'D', 'B'};
  char key[256] = {};
  std::strncpy(key, dir.path().c_str(), 255);
  uint32_t len = 0;
  ASSERT_EQ(BTRCALLID(B_SET_DIRECTORY, pos, nullptr, &len, key, 255, 0, a), 0);
  char out[256] = {};
  ASSERT_EQ(BTRCALLID(B_GET_DIRECTORY, pos, nullptr, &len, out, 255, 0, a), 0);
  EXPECT_EQ(std::string(out), dir.path());
  char other[256] = {};
  ASSERT_EQ(BTRCALLID(B_GET_DIRECTORY, pos, nullptr, &len, other, 255, 0, b), 0);
  EXPECT_NE(std::string(other), dir.path());
  // Relative names are taken from the client's directory.
  ASSERT_EQ(BFile::Create(dir.File("rel.dat"), StandardSpec()), 0);
  BFile f(a);
  EXPECT_EQ(f.Open("rel.dat"), 0);
  char missing[256] = "/no/such/folder";
  EXPECT_EQ(BTRCALLID(B_SET_DIRECTORY, pos, nullptr, &len, missing, 255, 0, a), 35);
}

}  // namespace
}  // namespace recman::test
