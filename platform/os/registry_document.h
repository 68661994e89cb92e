#pragma once
// The registry's content in memory, read from and written as a registry-editor
// export file. Key paths are full paths with their root key; names compare
// ignoring case. Text passes through as the file's bytes (UTF-8; a UTF-16 LE
// file with a byte-order mark is converted to UTF-8 when read).
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/registry.h"
#include "platform/os/text_case.h"

namespace platform {

struct RegistryValue {
  std::string name;  // "" for the key's default value (written as @)
  RegistryValueType type = RegistryValueType::String;
  std::string text;     // String
  uint32_t number = 0;  // Dword
  std::string raw;      // Other: the data as written after '=' ("hex(2):41,00,...")
};

struct RegistryKey {
  std::string path;
  std::vector<RegistryValue> values;

  const RegistryValue* Find(std::string_view name) const;
  void Set(RegistryValue value);
  void Remove(std::string_view name);
};

// The key path in its canonical form: the root's full name, components joined
// by single backslashes, no leading or trailing backslash. Abbreviated roots
// (HKLM, HKCU, ...) are accepted. Throws RegistryError for an empty path or an
// unknown root.
std::string CanonicalKeyPath(std::string_view key);

class RegistryDocument {
public:
  // Throws RegistryError naming the file and the line for malformed content.
  static RegistryDocument Parse(std::string_view content, std::string_view fileName);
  std::string Serialize() const;

  const RegistryKey* Find(std::string_view canonicalPath) const;
  // The key, created with its missing parents (the bare root is not written).
  RegistryKey& Create(std::string_view canonicalPath);
  // The key and its sub-keys.
  void Delete(std::string_view canonicalPath);
  // True when the key was written or has a sub-key.
  bool Exists(std::string_view canonicalPath) const;
  std::vector<std::string> SubKeys(std::string_view canonicalPath) const;

private:
  std::map<std::string, RegistryKey, LessIgnoringCase> keys_;
};

}  // namespace platform
