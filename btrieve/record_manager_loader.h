#pragma once
// The process-wide binding of the record manager library ("wbtrv32.dll",
// served by libwbtrv32.so): loading, initialising, stopping and unloading, and
// the four entry points every record-manager call goes through.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/recman/wbtrv32.h"

namespace korel {

// Handle value of the library while it is not loaded; any value up to 32
// counts as not loaded.
constexpr uintptr_t kRecordManagerNotLoaded = 32;
constexpr const char* kDefaultRecordManagerName = "wbtrv32.dll";

struct TRecordManagerEntries {
  BTRCALL_FN BtrCall = nullptr;
  BTRCALLID_FN BtrCallId = nullptr;
  WBTRVINIT_FN Init = nullptr;
  WBTRVSTOP_FN Stop = nullptr;
};

// Loads the library when it is not loaded yet (libraryName, or "wbtrv32.dll"
// when empty) and calls WBTRVINIT with the option text. Returns that status,
// or 20 when the library cannot be loaded or lacks one of its entry points
// (RecordManagerLoadError() then tells why). A second call loads nothing
// again but initialises again.
int32_t LoadRecordManager(std::string_view options, std::string_view libraryName);

// Calls WBTRVSTOP and unloads the library when it is loaded; the handle is
// "not loaded" afterwards in every case. 0 when nothing was loaded.
int32_t UnloadRecordManager();

// The library handle as a number: kRecordManagerNotLoaded when not loaded.
uintptr_t RecordManagerHandle();
bool IsRecordManagerLoaded();
// The entry points; all nullptr while the library is not loaded.
const TRecordManagerEntries& RecordManagerEntries();
// Why the last LoadRecordManager could not load the library; "" after a success.
const std::string& RecordManagerLoadError();
// How often the library has been loaded in this process.
int RecordManagerLoadCount();

}  // namespace korel
