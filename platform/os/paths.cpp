#include "platform/os/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "platform/os/text_case.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Position just past the folder part: after the last separator or drive colon.
size_t NameStart(std::string_view path) {
  size_t pos = path.find_last_of("\\/:");
  return pos == std::string_view::npos ? 0 : pos + 1;
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of the folder whose name equals the given one ignoring case; the
// first in byte order when several do, so that the choice is repeatable.
std::optional<std::string> FindEntryIgnoringCase(const std::string& folder, std::string_view name) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
  if (!dir) return std::nullopt;
  std::optional<std::string> best;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view candidate(entry->d_name);
    if (!EqualsIgnoringCase(candidate, name)) continue;
    if (!best || candidate < *best) best = std::string(candidate);
  }
  return best;
}

}  // namespace

bool IsPath(std::string_view name) { return name.find_first_of(":\\/") != std::string_view::npos; }

bool IsCompletePath(std::string_view path) {
  return path.find(':') != std::string_view::npos || (!path.empty() && IsSeparator(path.front()));
}

std::string ToNativeSeparators(std::string_view path) {
  std::string result(path);
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

std::string DirectoryPart(std::string_view path) {
  size_t start = NameStart(path);
  if (start == 0) return {};
  size_t end = start;
  // Drop the separator, except where it is the root ("/x", "C:\x") or the
  // drive's colon itself ("C:x").
  if (IsSeparator(path[end - 1]) && end - 1 > 0 && path[end - 2] != ':') --end;
  return std::string(path.substr(0, end));
}

std::string FileNamePart(std::string_view path) { return std::string(path.substr(NameStart(path))); }

std::string ExtensionPart(std::string_view path) {
  std::string_view name = path.substr(NameStart(path));
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string JoinPath(std::string_view folder, std::string_view name, char separator) {
  std::string result(folder);
  if (!result.empty() && !IsSeparator(result.back())) result += separator;
  result += name;
  return result;
}

std::string ResolvePath(std::string_view path) {
  std::string native = ToNativeSeparators(path);
  if (native.empty() || PathExists(native)) return native;

  // Walk the components; each one that does not exist is replaced by the
  // folder's entry of the same name ignoring case. From the first component
  // that has no match on, the rest is kept as given.
  std::string resolved = native.front() == '/' ? "/" : "";
  size_t pos = native.front() == '/' ? 1 : 0;
  bool matching = true;
  while (pos <= native.size()) {
    size_t next = native.find('/', pos);
    if (next == std::string::npos) next = native.size();
    std::string_view component(native.data() + pos, next - pos);
    std::string piece(component);
    if (matching && !component.empty() && component != "." && component != "..") {
      std::string candidate = resolved + piece;
      if (!PathExists(candidate)) {
        std::string folder = resolved.empty() ? "." : resolved;
        if (auto match = FindEntryIgnoringCase(folder, component)) {
          piece = *match;
        } else {
          matching = false;
        }
      }
    }
    resolved += piece;
    if (next < native.size()) resolved += '/';
    pos = next + 1;
  }
  return resolved;
}

bool FileExists(std::string_view path) {
  struct stat st {};
  return ::stat(ResolvePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(std::string_view path) {
  struct stat st {};
  return ::stat(ResolvePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform
