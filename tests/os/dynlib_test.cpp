#include "platform/os/dynlib.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace platform {
namespace {

TEST(LibraryFileName, MapsProgramNamesToSharedObjects) {
  struct Case {
    const char* name;
    const char* file;
  };
  const Case cases[] = {
      {"wbtrv32.dll", "libwbtrv32.so"},   {"WSSQL32.DLL", "libwssql32.so"},
      {"korelc32.dll", "libkorelc32.so"}, {"Plain", "libplain.so"},
      {"libx.so", "libx.so"},             {"libx.so.1", "libx.so.1"},
  };
  for (const Case& c : cases) EXPECT_EQ(LibraryFileName(c.name), c.file) << c.name;
}

using SampleAdd = int (*)(int, int);

TEST(DynamicLibrary, LoadsFromBesideTheProgramByItsProgramName) {
  DynamicLibrary library;
  ASSERT_TRUE(library.Load("KorelSample.DLL")) << library.LastError();
  EXPECT_TRUE(library.IsLoaded());
  EXPECT_EQ(std::filesystem::path(library.LoadedPath()).filename(), "libkorelsample.so");
  auto add = library.Entry<SampleAdd>("KorelSampleAdd");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(40, 2), 42);
  // Entry points are found by their exact name only.
  EXPECT_EQ(library.Symbol("korelsampleadd"), nullptr);
  EXPECT_EQ(library.Symbol("KorelSampleHidden"), nullptr);
  EXPECT_EQ(library.Symbol(nullptr), nullptr);

  library.Unload();
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_EQ(library.Symbol("KorelSampleAdd"), nullptr);
}

TEST(DynamicLibrary, LoadsFromTheLibFolderBesideTheProgramsFolder) {
  // bin/../lib is the build's lib folder; a copy of the sample under its own
  // name is found there and nowhere else.
  const std::filesystem::path libFolder = std::filesystem::path(KOREL_BIN_DIR) / ".." / "lib";
  const std::string name = "korelsample" + std::to_string(::getpid());
  const std::filesystem::path copy = libFolder / ("lib" + name + ".so");
  std::filesystem::create_directories(libFolder);
  std::filesystem::copy_file(std::filesystem::path(KOREL_BIN_DIR) / "libkorelsample.so", copy,
                             std::filesystem::copy_options::overwrite_existing);
  DynamicLibrary library;
  bool loaded = library.Load(name + ".dll");
  std::filesystem::remove(copy);
  ASSERT_TRUE(loaded) << library.LastError();
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(library.LoadedPath()).parent_path(), libFolder));
  EXPECT_NE(library.Symbol("KorelSampleAdd"), nullptr);
}

TEST(DynamicLibrary, NameWithSlashIsAPath) {
  DynamicLibrary first;
  ASSERT_TRUE(first.Load(KOREL_BIN_DIR "/libkorelsample.so")) << first.LastError();
  EXPECT_NE(first.Symbol("KorelSampleAdd"), nullptr);

  // Ownership moves with the object; the moved-from one is empty.
  DynamicLibrary second(std::move(first));
  EXPECT_FALSE(first.IsLoaded());  // NOLINT(bugprone-use-after-move): checking the moved-from state
  ASSERT_TRUE(second.IsLoaded());
  DynamicLibrary third;
  third = std::move(second);
  EXPECT_NE(third.Entry<SampleAdd>("KorelSampleAdd"), nullptr);
}

TEST(DynamicLibrary, FailuresAreReportedNotThrown) {
  const char* names[] = {"no-such-library.dll", "/no/such/folder/libx.so", ""};
  for (const char* name : names) {
    DynamicLibrary library;
    EXPECT_FALSE(library.Load(name)) << name;
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_FALSE(library.LastError().empty()) << name;
    EXPECT_EQ(library.Symbol("anything"), nullptr);
  }
  // A file that exists but is no library.
  DynamicLibrary notALibrary;
  EXPECT_FALSE(notALibrary.Load(KOREL_SOURCE_DIR "/tests/os/data/strings-good.tsv"));
  EXPECT_FALSE(notALibrary.LastError().empty());
}

}  // namespace
}  // namespace platform
