#pragma once
// Hooks that the application fills in at start so that the layers below can
// reach the window system without depending on it. Tests replace them.
#include <functional>
#include <string>

namespace platform {

// Processes pending window messages inside long engine loops.
void SetProcessMessagesHook(std::function<void()> hook);
void ProcessMessages();  // calls the hook when one is set

// The main thread is recorded at start; a library may be loaded or unloaded only there.
void RecordMainThread();
bool IsMainThread();

}  // namespace platform
