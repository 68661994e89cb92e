#pragma once
// Dynamic libraries by the names the program uses ("wbtrv32.dll" and so on):
// the file lib<name lower-cased, without ".dll">.so, looked for beside the
// running program, then in ../lib from it, then on the system library path.
// A name containing '/' is used as a path.
#include <string>
#include <string_view>

namespace platform {

class DynamicLibrary {
public:
  DynamicLibrary() = default;
  ~DynamicLibrary();  // unloads
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

  // Loads the library; false (with LastError()) when it cannot be found or loaded.
  bool Load(std::string_view name);
  void Unload();
  bool IsLoaded() const { return handle_ != nullptr; }

  // The entry point of that exact name, or nullptr.
  void* Symbol(const char* name) const;
  template <class Fn>
  Fn Entry(const char* name) const { return reinterpret_cast<Fn>(Symbol(name)); }

  const std::string& LastError() const { return error_; }
  const std::string& LoadedPath() const { return path_; }

private:
  void* handle_ = nullptr;
  std::string path_;
  std::string error_;
};

// The file name a library name maps to: "wbtrv32.dll" -> "libwbtrv32.so".
std::string LibraryFileName(std::string_view name);

}  // namespace platform
