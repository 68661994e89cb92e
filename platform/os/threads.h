#pragma once
// The process-wide engine lock: the session component holds it around every
// piece of engine work. Recursive, because engine calls nest.
// The main thread is recorded and tested in hooks.h (RecordMainThread, IsMainThread).
#include <mutex>

namespace platform {

std::recursive_mutex& EngineLock();

// Holds the engine lock for the lifetime of the guard.
using EngineLockGuard = std::lock_guard<std::recursive_mutex>;

}  // namespace platform
