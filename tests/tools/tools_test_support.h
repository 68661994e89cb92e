#pragma once
// Shared fixture of the tools' tests: a fresh folder per test and the
// record manager loaded for the test's duration.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/common/record_manager.h"

namespace tools_test {

class ToolsTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tools-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    dir_ = buffer.data();
    manager_ = std::make_unique<tools::RecordManager>("wbtrv32.dll", "sync=off");
  }
  void TearDown() override {
    manager_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& content) const { tools::WriteFileOrThrow(Path(name), content); }
  std::string Read(const std::string& name) const { return tools::ReadFileOrThrow(Path(name)); }

  // Runs a tool of the build; returns its exit code and fills output with
  // what it wrote to stdout and stderr.
  int RunTool(const std::string& commandLine, std::string& output) const {
    std::string out = Path("tool-output.txt");
    std::string command = std::string(KOREL_BIN_DIR) + "/" + commandLine + " >" + out + " 2>&1";
    int status = std::system(command.c_str());
    output = tools::ReadFileOrThrow(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const tools::RecordManager& manager() const { return *manager_; }

private:
  std::string dir_;
  std::unique_ptr<tools::RecordManager> manager_;
};

}  // namespace tools_test
