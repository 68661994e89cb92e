#include "platform/os/threads.h"

namespace platform {

std::recursive_mutex& EngineLock() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace platform
