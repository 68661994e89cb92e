#pragma once
// A persistent registry store kept as a registry-editor export file
// ("Windows Registry Editor Version 5.00"). The file is the one named by the
// environment variable KOREL_REGISTRY, else $XDG_CONFIG_HOME/korel/registry.reg
// (~/.config/korel/registry.reg when XDG_CONFIG_HOME is unset).
//
// Keys are written as full paths with their root: "HKEY_LOCAL_MACHINE\\Software\\Korel\\Btrieve".
// Names compare ignoring case, as on the system the data comes from.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class RegistryError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class Registry {
public:
  // The store at the default location (see above).
  static Registry Default();
  explicit Registry(std::string file);

  const std::string& File() const { return file_; }

  // Reads: a missing key or value gives nullopt / empty; a value of the wrong
  // type, or a malformed file (with its line), throws RegistryError.
  bool KeyExists(std::string_view key) const;
  std::optional<std::string> ReadString(std::string_view key, std::string_view name) const;
  std::optional<uint32_t> ReadDword(std::string_view key, std::string_view name) const;
  std::vector<std::string> SubKeys(std::string_view key) const;    // direct children, names only
  std::vector<std::string> ValueNames(std::string_view key) const;

  // Writes: each replaces the file atomically under an exclusive lock, so
  // that two writers never lose each other's changes.
  void CreateKey(std::string_view key);
  void DeleteKey(std::string_view key);  // with its sub-keys; missing is not an error
  void WriteString(std::string_view key, std::string_view name, std::string_view value);
  void WriteDword(std::string_view key, std::string_view name, uint32_t value);
  void DeleteValue(std::string_view key, std::string_view name);

private:
  std::string file_;
};

}  // namespace platform
