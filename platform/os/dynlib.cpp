#include "platform/os/dynlib.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "platform/os/paths.h"
#include "platform/os/text_case.h"

namespace platform {
namespace {

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && EqualsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string ProgramFolder() {
  std::vector<char> buffer(4096);
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  std::string exe(buffer.data(), static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string DlError() {
  const char* text = ::dlerror();
  return text ? text : "unknown error";
}

}  // namespace

std::string LibraryFileName(std::string_view name) {
  // A name that already is a shared object's file name stays as it is.
  if (EndsWithIgnoringCase(name, ".so") || name.find(".so.") != std::string_view::npos) return std::string(name);
  std::string base = FoldedCopy(name);
  if (EndsWithIgnoringCase(base, ".dll")) base.resize(base.size() - 4);
  return "lib" + base + ".so";
}

DynamicLibrary::~DynamicLibrary() { Unload(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      path_(std::move(other.path_)),
      error_(std::move(other.error_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    Unload();
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
  }
  return *this;
}

bool DynamicLibrary::Load(std::string_view name) {
  Unload();
  error_.clear();
  if (name.empty()) {
    error_ = "no library name";
    return false;
  }

  auto open = [this](const std::string& path) {
    ::dlerror();
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_) {
      path_ = path;
      return true;
    }
    error_ = DlError();
    return false;
  };

  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
    return open(ResolvePath(name));
  }

  const std::string file = LibraryFileName(name);
  const std::string folder = ProgramFolder();
  if (!folder.empty()) {
    for (const std::string& candidate : {folder + "/" + file, folder + "/../lib/" + file}) {
      // A file that is there but cannot be loaded is reported as such rather
      // than silently replaced by another copy from the system.
      if (IsFile(candidate)) return open(candidate);
    }
  }
  if (open(file)) return true;
  error_ = "cannot load " + std::string(name) + " (" + file + "): " + error_;
  return false;
}

void DynamicLibrary::Unload() {
  if (handle_) ::dlclose(handle_);
  handle_ = nullptr;
  path_.clear();
}

void* DynamicLibrary::Symbol(const char* name) const {
  if (!handle_ || !name) return nullptr;
  return ::dlsym(handle_, name);
}

}  // namespace platform
