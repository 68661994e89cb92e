// The final copy: whole files, an untouched destination on every failure,
// and "in use" through open-file-description locks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/conversion/copy_file.h"
#include "conversion_fixture.h"

namespace conversion::testing {
namespace {

namespace fs = std::filesystem;

class CopyFileTest : public ::testing::Test {
protected:
  CopyFileTest() : source(folder.path() / "letallsn.skn"), destination(folder.path() / "new" / "letallsn.dat") {
    fs::create_directories(destination.parent_path());
  }

  // Entries of the destination folder, to see that no partial file is left.
  std::vector<std::string> DestinationEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(destination.parent_path())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TemporaryFolder folder;
  fs::path source;
  fs::path destination;
};

TEST_F(CopyFileTest, CopiesEveryByteOverAnExistingFile) {
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>(i * 7));
  WriteFileBytes(source, bytes);
  WriteFileBytes(destination, std::string(300000, 'x'));  // longer than the source
  ::chmod(destination.c_str(), 0640);
  CopyFile(source.string(), destination.string());
  EXPECT_EQ(ReadFileBytes(destination), bytes);
  struct stat info {};
  ASSERT_EQ(::stat(destination.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(DestinationEntries(), std::vector<std::string>{"letallsn.dat"});
}

TEST_F(CopyFileTest, CreatesAMissingDestinationAndCopiesAnEmptyFile) {
  WriteFileBytes(source, "");
  CopyFile(source.string(), destination.string());
  ASSERT_TRUE(fs::exists(destination));
  EXPECT_EQ(fs::file_size(destination), 0u);
}

TEST_F(CopyFileTest, BackslashesAndCaseDifferencesReachTheFilesOnDisk) {
  WriteFileBytes(source, "new bytes");
  const fs::path upper = destination.parent_path() / "LETALLSN.DAT";
  WriteFileBytes(upper, "old bytes");
  const std::string sourceName = folder.path().string() + "\\LetAllSn.SKN";
  const std::string destinationName = destination.parent_path().string() + "\\letallsn.dat";
  CopyFile(sourceName, destinationName);
  EXPECT_EQ(ReadFileBytes(upper), "new bytes");
  EXPECT_EQ(DestinationEntries(), std::vector<std::string>{"LETALLSN.DAT"});
}

struct FailureCase {
  const char* name;
  bool sourceExists;
  bool destinationHeld;
  bool folderExists;
  bool sourceHeld = false;
};

class CopyFileFailureTest : public CopyFileTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CopyFileFailureTest, RaisesAndLeavesTheDestinationWhole) {
  const FailureCase& c = GetParam();
  if (c.sourceExists) WriteFileBytes(source, "skeleton");
  fs::path target = destination;
  if (!c.folderExists) target = folder.path() / "missing" / "letallsn.dat";
  WriteFileBytes(destination, "the company's data");
  std::optional<HeldFile> held;
  if (c.destinationHeld) {
    held.emplace(destination);
    ASSERT_TRUE(held->locked());
  }
  std::optional<HeldFile> heldSource;
  if (c.sourceHeld) {
    heldSource.emplace(source);
    ASSERT_TRUE(heldSource->locked());
  }
  EXPECT_THROW(CopyFile(source.string(), target.string()), FileCopyError);
  EXPECT_EQ(ReadFileBytes(destination), "the company's data");
  EXPECT_EQ(DestinationEntries(), std::vector<std::string>{"letallsn.dat"});
  EXPECT_FALSE(fs::exists(folder.path() / "missing"));
}

INSTANTIATE_TEST_SUITE_P(Failures, CopyFileFailureTest,
                         ::testing::Values(FailureCase{"SourceMissing", false, false, true},
                                           FailureCase{"SourceMissingDestinationHeld", false, true, true},
                                           FailureCase{"DestinationHeld", true, true, true},
                                           FailureCase{"FolderMissing", true, false, false},
                                           FailureCase{"SourceHeld", true, false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CopyFileTest, ASourceFolderIsNotCopied) {
  fs::create_directories(source);
  EXPECT_THROW(CopyFile(source.string(), destination.string()), FileCopyError);
  EXPECT_FALSE(fs::exists(destination));
}

}  // namespace
}  // namespace conversion::testing
