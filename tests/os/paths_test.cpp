#include "platform/os/paths.h"

#include <gtest/gtest.h>

#include "os_test_support.h"

namespace platform {
namespace {

TEST(PathNames, PathAndCompletePathTests) {
  struct Case {
    const char* name;
    bool isPath;
    bool isComplete;
  };
  const Case cases[] = {
      {"letallsn.dat", false, false},     {"MyAlias", false, false},
      {"C:\\data\\x.dat", true, true},    {"C:x.dat", true, true},
      {"data\\x.dat", true, false},       {"data/x.dat", true, false},
      {"/home/x/data", true, true},       {"\\\\server\\share", true, true},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPath(c.name), c.isPath) << c.name;
    EXPECT_EQ(IsCompletePath(c.name), c.isComplete) << c.name;
  }
}

TEST(PathNames, Parts) {
  struct Case {
    const char* path;
    const char* directory;
    const char* file;
    const char* extension;
  };
  const Case cases[] = {
      {"C:\\old\\letallsn.dat", "C:\\old", "letallsn.dat", ".dat"},
      {"/home/a/b.tar.gz", "/home/a", "b.tar.gz", ".gz"},
      {"mixed/folder\\name", "mixed/folder", "name", ""},
      {"/root.txt", "/", "root.txt", ".txt"},
      {"C:\\x.skn", "C:\\", "x.skn", ".skn"},
      {"C:x.skn", "C:", "x.skn", ".skn"},
      {"plain", "", "plain", ""},
      {"folder.d/plain", "folder.d", "plain", ""},
      {"folder/", "folder", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryPart(c.path), c.directory) << c.path;
    EXPECT_EQ(FileNamePart(c.path), c.file) << c.path;
    EXPECT_EQ(ExtensionPart(c.path), c.extension) << c.path;
  }
}

TEST(PathNames, JoinAndSeparators) {
  EXPECT_EQ(JoinPath("C:\\old", "letallsn.dat"), "C:\\old\\letallsn.dat");
  EXPECT_EQ(JoinPath("C:\\old\\", "letallsn.dat"), "C:\\old\\letallsn.dat");
  EXPECT_EQ(JoinPath("/data/", "x", '/'), "/data/x");
  EXPECT_EQ(JoinPath("/data", "x", '/'), "/data/x");
  EXPECT_EQ(JoinPath("", "x"), "x");
  EXPECT_EQ(ToNativeSeparators("a\\b/c\\"), "a/b/c/");
}

class ResolvePathTest : public ::testing::Test {
protected:
  void SetUp() override {
    os_test::WriteFile(dir / "OLD/LETALLSN.DAT", "x");
    os_test::WriteFile(dir / "OLD/Sub Folder/File.Txt", "y");
    std::filesystem::create_directories(dir.path() / "NEW");
  }
  os_test::TempDir dir;
};

TEST_F(ResolvePathTest, ExactNamesPassThrough) {
  std::string exact = dir / "OLD/LETALLSN.DAT";
  EXPECT_EQ(ResolvePath(exact), exact);
  EXPECT_TRUE(FileExists(exact));
}

TEST_F(ResolvePathTest, EachMissingComponentIsMatchedIgnoringCase) {
  const std::string base = dir.path().string();
  EXPECT_EQ(ResolvePath(base + "\\old\\letallsn.dat"), base + "/OLD/LETALLSN.DAT");
  EXPECT_EQ(ResolvePath(base + "/Old/sub folder/FILE.TXT"), base + "/OLD/Sub Folder/File.Txt");
  EXPECT_TRUE(FileExists(base + "\\old\\LetAllSn.Dat"));
  EXPECT_FALSE(FileExists(base + "\\old"));  // a folder, not a file
  EXPECT_TRUE(DirectoryExists(base + "\\old"));
  EXPECT_TRUE(DirectoryExists(base + "/new/"));
  EXPECT_FALSE(DirectoryExists(base + "/old/letallsn.dat"));
}

TEST_F(ResolvePathTest, MissingTailKeepsTheResolvedFolder) {
  // A file still to be created lands in the folder that exists under another case.
  const std::string base = dir.path().string();
  EXPECT_EQ(ResolvePath(base + "\\old\\new.dat"), base + "/OLD/new.dat");
  EXPECT_EQ(ResolvePath(base + "/none/deeper/x"), base + "/none/deeper/x");
  EXPECT_FALSE(FileExists(base + "/none/deeper/x"));
  EXPECT_FALSE(DirectoryExists(""));
}

TEST_F(ResolvePathTest, SeveralCaseMatchesPickTheFirstInByteOrder) {
  std::filesystem::create_directories(dir.path() / "Twin");
  std::filesystem::create_directories(dir.path() / "TWIN");
  EXPECT_EQ(ResolvePath(dir.path().string() + "/twin"), dir.path().string() + "/TWIN");
}

}  // namespace
}  // namespace platform
