#include "platform/os/hooks.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/os/threads.h"

namespace platform {
namespace {

TEST(ProcessMessagesHook, CallsTheHookThatIsSet) {
  ProcessMessages();  // without a hook: nothing happens
  int calls = 0;
  SetProcessMessagesHook([&] { ++calls; });
  ProcessMessages();
  ProcessMessages();
  EXPECT_EQ(calls, 2);
  SetProcessMessagesHook(nullptr);
  ProcessMessages();
  EXPECT_EQ(calls, 2);
}

TEST(ProcessMessagesHook, HookMayReplaceItself) {
  int first = 0;
  int second = 0;
  SetProcessMessagesHook([&] {
    ++first;
    SetProcessMessagesHook([&] { ++second; });
  });
  ProcessMessages();
  ProcessMessages();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  SetProcessMessagesHook(nullptr);
}

TEST(MainThread, RecordedThreadIsTheMainThread) {
  RecordMainThread();
  EXPECT_TRUE(IsMainThread());
  bool otherIsMain = true;
  std::thread([&] { otherIsMain = IsMainThread(); }).join();
  EXPECT_FALSE(otherIsMain);
}

TEST(EngineLock, IsOneRecursiveLockForTheProcess) {
  EXPECT_EQ(&EngineLock(), &EngineLock());
  EngineLockGuard outer(EngineLock());
  {
    EngineLockGuard inner(EngineLock());  // the same thread may take it again
  }
  bool otherGotIt = true;
  std::thread([&] { otherGotIt = EngineLock().try_lock(); }).join();
  EXPECT_FALSE(otherGotIt);
}

}  // namespace
}  // namespace platform
