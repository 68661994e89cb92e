#pragma once
// A registry store of the test's own in a temporary folder, named by
// KOREL_REGISTRY for as long as the object lives.
#include <fstream>
#include <string>

#include "tests/os/os_test_support.h"

namespace korel::testing {

class RegistryFile {
public:
  RegistryFile() : env_("KOREL_REGISTRY", dir_ / "registry.reg") {}

  std::string Path() const { return dir_ / "registry.reg"; }
  // Replaces the store by an export with this body (sections and values).
  void Write(const std::string& body) const {
    std::ofstream(Path(), std::ios::binary | std::ios::trunc) << "Windows Registry Editor Version 5.00\r\n\r\n"
                                                              << body;
  }
  // Replaces the store by text that is not an export at all.
  void WriteRaw(const std::string& text) const {
    std::ofstream(Path(), std::ios::binary | std::ios::trunc) << text;
  }

private:
  os_test::TempDir dir_;
  os_test::ScopedEnv env_;
};

}  // namespace korel::testing
