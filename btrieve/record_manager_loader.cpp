#include "btrieve/record_manager_loader.h"

#include "platform/os/dynlib.h"

namespace korel {
namespace {

// The loader state exists once per process; loading and unloading happen on
// the main thread only (the driver session sees to that).
struct TLoaderState {
  platform::DynamicLibrary Library;
  TRecordManagerEntries Entries;
  std::string LoadError;
  int LoadCount = 0;
};

TLoaderState& State() {
  static TLoaderState state;
  return state;
}

constexpr int32_t kStatusInactive = 20;

bool BindEntries(TLoaderState& s) {
  TRecordManagerEntries e;
  e.BtrCall = s.Library.Entry<BTRCALL_FN>("BTRCALL");
  e.BtrCallId = s.Library.Entry<BTRCALLID_FN>("BTRCALLID");
  e.Init = s.Library.Entry<WBTRVINIT_FN>("WBTRVINIT");
  e.Stop = s.Library.Entry<WBTRVSTOP_FN>("WBTRVSTOP");
  const char* missing = !e.BtrCall ? "BTRCALL" : !e.BtrCallId ? "BTRCALLID" : !e.Init ? "WBTRVINIT" : !e.Stop ? "WBTRVSTOP" : nullptr;
  if (missing) {
    s.LoadError = s.Library.LoadedPath() + " has no entry point " + missing;
    return false;
  }
  s.Entries = e;
  return true;
}

}  // namespace

int32_t LoadRecordManager(std::string_view options, std::string_view libraryName) {
  TLoaderState& s = State();
  int32_t result = kStatusInactive;
  if (!s.Library.IsLoaded()) {
    s.LoadError.clear();
    const std::string_view name = libraryName.empty() ? std::string_view(kDefaultRecordManagerName) : libraryName;
    if (!s.Library.Load(name)) {
      s.LoadError = s.Library.LastError();
    } else if (!BindEntries(s)) {
      // A library without the full call interface is not used at all.
      s.Library.Unload();
    } else {
      ++s.LoadCount;
    }
  }
  if (s.Library.IsLoaded()) {
    const std::string text(options);
    result = s.Entries.Init(text.c_str());
  }
  return result;
}

int32_t UnloadRecordManager() {
  TLoaderState& s = State();
  int32_t result = 0;
  if (s.Library.IsLoaded()) {
    result = s.Entries.Stop();
    s.Library.Unload();
  }
  s.Entries = {};
  return result;
}

uintptr_t RecordManagerHandle() {
  // The handle itself is private to the platform library; an address inside
  // the loaded image stands for it (always above the "not loaded" mark).
  const TLoaderState& s = State();
  return s.Library.IsLoaded() ? reinterpret_cast<uintptr_t>(s.Entries.Init) : kRecordManagerNotLoaded;
}

bool IsRecordManagerLoaded() { return State().Library.IsLoaded(); }

const TRecordManagerEntries& RecordManagerEntries() { return State().Entries; }

const std::string& RecordManagerLoadError() { return State().LoadError; }

int RecordManagerLoadCount() { return State().LoadCount; }

}  // namespace korel
