#include "platform/os/hooks.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace platform {
namespace {

struct HookState {
  std::mutex mutex;
  std::function<void()> processMessages;
};

HookState& Hooks() {
  static HookState state;
  return state;
}

// Static initialisation runs on the program's main thread, so that thread is
// the main thread until the application records it explicitly.
std::atomic<std::thread::id> mainThread{std::this_thread::get_id()};

}  // namespace

void SetProcessMessagesHook(std::function<void()> hook) {
  HookState& state = Hooks();
  std::lock_guard guard(state.mutex);
  state.processMessages = std::move(hook);
}

void ProcessMessages() {
  std::function<void()> hook;
  {
    HookState& state = Hooks();
    std::lock_guard guard(state.mutex);
    hook = state.processMessages;
  }
  // Called outside the lock: the hook may itself replace the hook.
  if (hook) hook();
}

void RecordMainThread() { mainThread.store(std::this_thread::get_id()); }

bool IsMainThread() { return mainThread.load() == std::this_thread::get_id(); }

}  // namespace platform
